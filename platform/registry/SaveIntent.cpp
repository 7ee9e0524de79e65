/*
 * Lets staged registry files replace their targets in a way that can be finished after an
 * interruption. RecordSaveIntent atomically writes one "temporary<TAB>target" line for each file.
 * FinishSaveIntent repeats those renames, syncs the folder and removes the record, returning the
 * targets it replaced. RemoveStaleTemporaries then deletes leftover temporaries of the listed
 * targets and of the record itself.
 */
#include "platform/registry/SaveIntent.h"

#include <cstdio>

#include "platform/base/FileIO.h"
#include "platform/base/WriteFolder.h"

namespace mx::reg {

namespace {

constexpr const char* kIntentName = ".registry.intent";

bool IsPlainName(const std::string& name) {
  // A target must be a single entry of the prefix folder, so a line of the record can never rename
  // into another folder.
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos;
}

bool IsTemporaryOf(const std::string& name, const std::string& target) {
  const std::string stem = "." + target + ".tmp";
  // For target "user.reg" the stem is ".user.reg.tmp" (13 characters), so only 19-character names
  // that begin with it match.
  return name.size() == stem.size() + 6 && name.compare(0, stem.size(), stem) == 0;
}

}  // namespace

std::filesystem::path SaveIntentFile(const std::filesystem::path& prefix) { return prefix / kIntentName; }

bool RecordSaveIntent(const std::filesystem::path& prefix, const std::vector<StagedFile>& files,
                      std::error_code* ec) {
  std::string text;
  for (const auto& f : files) text += f.temp.filename().string() + "\t" + f.target.filename().string() + "\n";
  return WriteFileAtomic(SaveIntentFile(prefix), text, ec);
}

void DropSaveIntent(const std::filesystem::path& prefix) {
  std::error_code ec;
  RemoveFile(SaveIntentFile(prefix), ec);
  SyncFolder(prefix);
}

std::vector<std::string> FinishSaveIntent(const std::filesystem::path& prefix) {
  std::vector<std::string> replaced;
  std::string text;
  if (!ReadWholeFile(SaveIntentFile(prefix), text, nullptr, kSmallFileLimit)) return replaced;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string::npos) break;  // an intent is written whole or not at all; a cut line is not ours
    std::string line = text.substr(pos, end - pos);
    pos = end + 1;
    size_t tab = line.find('\t');
    if (tab == std::string::npos) continue;
    std::string temp = line.substr(0, tab), target = line.substr(tab + 1);
    // A line with a bad target or an unexpected temporary name is skipped, not renamed.
    if (!IsPlainName(target) || !IsTemporaryOf(temp, target)) continue;
    // A temporary that is gone was renamed before the interruption.
    std::error_code ec;
    if (RenameEntry(prefix / temp, prefix / target, ec)) replaced.push_back(target);
  }
  // The renames are made durable before the record goes, so a crash never leaves them lost with no
  // record to redo them.
  SyncFolder(prefix);
  DropSaveIntent(prefix);
  return replaced;
}

void RemoveStaleTemporaries(const std::filesystem::path& prefix, const std::vector<std::string>& targets) {
  std::error_code ec;
  for (std::filesystem::directory_iterator it(prefix, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name.empty() || name[0] != '.') continue;
    // Names shaped like temporaries of the record file are removed along with those of the
    // targets.
    bool stale = IsTemporaryOf(name, kIntentName);
    for (const auto& t : targets) stale = stale || IsTemporaryOf(name, t);
    std::error_code removed;
    if (stale) RemoveFile(it->path(), removed);
  }
}

}  // namespace mx::reg
