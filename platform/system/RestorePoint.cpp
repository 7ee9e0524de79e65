/*
 * Snapshots the prefix's registry hives as restore points under restorepoints/RP<n>. A point is
 * started by SRSetRestorePoint with BEGIN_SYSTEM_CHANGE, which copies each hive file and a
 * RestorePoint.txt record into a scratch folder and renames it into place. It is then closed by
 * END_SYSTEM_CHANGE, which marks it completed or, on cancel, deletes it. One mutex covers every
 * call and the failure code. A nonzero code set through SetRestorePointFailure makes each later
 * call fail with it without touching the disk.
 */
#include "platform/system/RestorePoint.h"

#include <algorithm>
#include <mutex>
#include <sstream>

#include "platform/base/Clock.h"
#include "platform/base/FileIO.h"
#include "platform/base/Prefix.h"
#include "platform/base/Text.h"
#include "platform/base/WriteFolder.h"
#include "platform/registry/RegistryControl.h"

namespace mx {

namespace {

namespace fs = std::filesystem;

std::mutex g_mutex;
DWORD g_failure = 0;
// A hive file missing from the prefix is skipped, so a point may hold fewer than these three.
const char* const kHives[] = {"system.reg", "user.reg", "userdef.reg"};
const char* const kInfoFile = "RestorePoint.txt";

fs::path PointDir(std::int64_t sequence) { return RestorePointsDir() / ("RP" + std::to_string(sequence)); }

// Writes one Key=value line per field, which ReadInfo parses back.
std::string InfoText(const RestorePointRecord& r) {
  std::string description = WideToUtf8(r.description);
  // Line breaks become spaces so a description cannot start a line of its own that ReadInfo would
  // take as another key.
  std::replace(description.begin(), description.end(), '\n', ' ');
  std::replace(description.begin(), description.end(), '\r', ' ');
  std::ostringstream out;
  out << "Description=" << description << "\n"
      << "Created=" << r.createdFileTime << "\n"
      << "Type=" << r.type << "\n"
      << "Completed=" << (r.completed ? 1 : 0) << "\n";
  return out.str();
}

// Only an unreadable info file gives false. Lines without "=", unknown keys and damaged numbers
// are passed over, and a repeated key overrides the earlier one.
bool ReadInfo(const fs::path& folder, std::int64_t sequence, RestorePointRecord& r) {
  std::string text;
  if (!ReadWholeFile(folder / kInfoFile, text, nullptr, kSmallFileLimit)) return false;
  r = RestorePointRecord{};
  r.sequence = sequence;
  r.folder = folder;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    auto eq = line.find('=');
    if (eq == std::string::npos) continue;
    std::string key = line.substr(0, eq), value = line.substr(eq + 1);
    try {
      if (key == "Description") r.description = Utf8ToWide(value);
      if (key == "Created") r.createdFileTime = std::stoull(value);
      if (key == "Type") r.type = static_cast<DWORD>(std::stoul(value));
      if (key == "Completed") r.completed = value == "1";
    } catch (...) {
      // a damaged field keeps its default
    }
  }
  return true;
}

// "RP12" gives 12, while "RP", "RP1x", ".new-RP5" and a number that would overflow give 0, which
// callers treat as no point. The guard is checked before each multiply.
std::int64_t SequenceOf(const fs::path& folder) {
  std::string name = folder.filename().string();
  if (name.size() < 3 || name.rfind("RP", 0) != 0) return 0;
  std::int64_t n = 0;
  for (size_t i = 2; i < name.size(); ++i) {
    if (name[i] < '0' || name[i] > '9' || n > (INT64_MAX - 9) / 10) return 0;
    n = n * 10 + (name[i] - '0');
  }
  return n;
}

DWORD Begin(const RESTOREPOINTINFOW& info, std::int64_t& sequence) {
  // The snapshot must hold what the program has changed so far.
  if (reg::FlushRegistry() != ERROR_SUCCESS) return ERROR_WRITE_FAULT;
  std::error_code ec;
  if (!MakeFolders(RestorePointsDir(), ec))
    return ec == WriteRefusal::LinkLeavesPrefix ? ERROR_STOPPED_ON_SYMLINK : ERROR_ACCESS_DENIED;
  std::int64_t next = 1;
  // Counting bare RP folders too, even ones without a readable info file, keeps a new point off
  // any existing name. With RP1 listed and an empty RP4 folder, next is 5.
  for (const auto& r : ListRestorePoints()) next = std::max(next, r.sequence + 1);
  for (auto& entry : fs::directory_iterator(RestorePointsDir(), ec)) next = std::max(next, SequenceOf(entry.path()) + 1);
  // Build the point in a scratch folder and rename it into place, so a crash never leaves half a point.
  fs::path scratch = RestorePointsDir() / (".new-RP" + std::to_string(next));
  // A scratch folder of the same number left by an earlier crash is removed first.
  if (!RemoveTree(scratch, ec) || !MakeFolder(scratch, ec)) return ERROR_ACCESS_DENIED;
  for (const char* hive : kHives) {
    fs::path from = PrefixDir() / hive;
    if (!fs::exists(from, ec)) continue;
    std::string bytes;
    if (!ReadWholeFile(from, bytes) || !WriteFileAtomic(scratch / hive, bytes)) {
      RemoveTree(scratch, ec);
      return ERROR_WRITE_FAULT;
    }
  }
  RestorePointRecord record;
  record.sequence = next;
  size_t len = 0;
  while (len < MAX_DESC - 1 && info.szDescription[len]) ++len;
  record.description.assign(info.szDescription, len);
  record.createdFileTime = GetClock().NowFileTime();
  record.type = info.dwRestorePtType;
  if (!WriteFileAtomic(scratch / kInfoFile, InfoText(record))) {
    RemoveTree(scratch, ec);
    return ERROR_WRITE_FAULT;
  }
  if (!RenameEntry(scratch, PointDir(next), ec)) {
    RemoveTree(scratch, ec);
    return ERROR_WRITE_FAULT;
  }
  // The caller's sequence changes only on success.
  sequence = next;
  return ERROR_SUCCESS;
}

DWORD End(const RESTOREPOINTINFOW& info) {
  fs::path folder = PointDir(info.llSequenceNumber);
  RestorePointRecord record;
  // Reading the info file also proves the point exists. Sequence 0 or a negative one is refused
  // outright.
  if (info.llSequenceNumber <= 0 || !ReadInfo(folder, info.llSequenceNumber, record)) return ERROR_INVALID_DATA;
  std::error_code ec;
  if (info.dwRestorePtType == CANCELLED_OPERATION) {
    return RemoveTree(folder, ec) ? ERROR_SUCCESS : ERROR_ACCESS_DENIED;
  }
  record.completed = true;
  return WriteFileAtomic(folder / kInfoFile, InfoText(record)) ? ERROR_SUCCESS : ERROR_WRITE_FAULT;
}

}  // namespace

std::filesystem::path RestorePointsDir() { return PrefixDir() / "restorepoints"; }

// An unreadable folder yields an empty list. Entries whose names give no sequence or whose info
// cannot be read are left out, and the rest are sorted by ascending sequence.
std::vector<RestorePointRecord> ListRestorePoints() {
  std::vector<RestorePointRecord> out;
  std::error_code ec;
  for (auto& entry : fs::directory_iterator(RestorePointsDir(), ec)) {
    std::int64_t seq = SequenceOf(entry.path());
    RestorePointRecord r;
    if (seq > 0 && ReadInfo(entry.path(), seq, r)) out.push_back(std::move(r));
  }
  std::sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.sequence < b.sequence; });
  return out;
}

// Setting 0 restores normal operation.
void SetRestorePointFailure(DWORD error) {
  std::lock_guard lock(g_mutex);
  g_failure = error;
}

}  // namespace mx

namespace win {

BOOL SRSetRestorePoint(const RESTOREPOINTINFOW* info, STATEMGRSTATUS* status) {
  if (!info || !status) {
    if (status) status->nStatus = ERROR_INVALID_PARAMETER;
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // Holding the lock through Begin keeps two callers from picking the same next sequence.
  std::lock_guard lock(mx::g_mutex);
  DWORD rc = mx::g_failure;
  std::int64_t sequence = info->llSequenceNumber;
  if (rc == ERROR_SUCCESS) {
    try {
      if (info->dwEventType == BEGIN_SYSTEM_CHANGE)
        rc = mx::Begin(*info, sequence);
      else if (info->dwEventType == END_SYSTEM_CHANGE)
        rc = mx::End(*info);
      else
        rc = ERROR_INVALID_PARAMETER;
    } catch (...) {
      // Any exception, such as from a filesystem call, is reported as a write fault.
      rc = ERROR_WRITE_FAULT;
    }
  }
  status->nStatus = rc;
  // On failure the returned sequence is 0.
  status->llSequenceNumber = rc == ERROR_SUCCESS ? sequence : 0;
  if (rc != ERROR_SUCCESS) {
    SetLastError(rc);
    return FALSE;
  }
  return TRUE;
}

}  // namespace win
