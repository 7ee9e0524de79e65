/*
 * Does the boot-time compaction of the Wine prefix's registry files listed in a parameter file.
 * RunBootCompaction reads and parses the file and acts only when its status word says pending. It
 * then holds the registry exclusively, refuses while Wine runs on the prefix, removes its own
 * BootExecute entry and resets the registry's in-memory copy. Next it stages a rewritten copy of
 * each listed system.reg, user.reg or userdef.reg, and renames them into place only after all were
 * written. Finally it writes the outcome into the parameter file's status word.
 */
#include "tools/BootCompactor.h"

#include <unistd.h>

#include <cerrno>
#include <set>
#include <vector>

#include "platform/base/FileIO.h"
#include "platform/base/Prefix.h"
#include "platform/base/Text.h"
#include "platform/base/WriteFolder.h"
#include "platform/fs/WinPath.h"
#include "platform/registry/Registry.h"
#include "platform/registry/RegistryControl.h"
#include "platform/registry/WineRegFile.h"
#include "platform/system/Wow64Redirection.h"
#include "tools/HiveOptimizer.h"
#include "tools/RegCompact.h"

namespace {

namespace fs = std::filesystem;

// Caps on the parameter file's size (16 MiB) and on one string's length in UTF-16 units.
constexpr size_t kMaxFile = 16u << 20;
constexpr std::uint32_t kMaxChars = 32767;

struct Entry {
  std::wstring name, ntPath;
};

// A registry file's compacted form, written beside it and not yet renamed over it.
struct Staged {
  fs::path file, temp;
};

// Little-endian: bytes 01 02 00 00 give 0x0201, which is 513. The caller keeps pos + 4 within b.
std::uint32_t U32At(const std::string& b, size_t pos) {
  std::uint32_t v = 0;
  for (int i = 0; i < 4; ++i) v |= static_cast<std::uint32_t>(static_cast<unsigned char>(b[pos + i])) << (8 * i);
  return v;
}

// Layout: count at byte 0, status at byte 8, entries from byte 12. Each entry is a 16-byte header
// with the name's length at +0 and the NT path's at +4, followed by the name and the path as
// little-endian UTF-16. A count of 1 with lengths 2 and 3 needs 12 + 16 + 4 + 6 = 38 bytes.
bool ParseEntries(const std::string& b, std::vector<Entry>& out) {
  if (b.size() < 12) return false;
  std::uint32_t count = U32At(b, 0);
  size_t pos = 12;
  // Each entry takes at least 16 bytes, so a count larger than the rest can hold is rejected
  // before the loop.
  if (count > (b.size() - pos) / 16) return false;
  auto text = [&](std::uint32_t chars, std::wstring& s) {
    // Dividing the rest by 2, instead of doubling chars, keeps the check free of overflow.
    if (chars > kMaxChars || (b.size() - pos) / 2 < chars) return false;
    for (std::uint32_t i = 0; i < chars; ++i, pos += 2)
      s += static_cast<wchar_t>(static_cast<unsigned char>(b[pos]) | static_cast<unsigned char>(b[pos + 1]) << 8);
    return true;
  };
  for (std::uint32_t i = 0; i < count; ++i) {
    if (b.size() - pos < 16) return false;
    std::uint32_t a = U32At(b, pos), bl = U32At(b, pos + 4);
    pos += 16;
    Entry e;
    if (!text(a, e.name) || !text(bl, e.ntPath)) return false;
    out.push_back(std::move(e));
  }
  return true;
}

bool SetStatus(const fs::path& file, std::string bytes, std::uint32_t status) {
  // bytes is a copy: only the four status bytes at offset 8 change, written little-endian.
  for (int i = 0; i < 4; ++i) bytes[8 + i] = static_cast<char>((status >> (8 * i)) & 0xFF);
  return mx::WriteFileAtomic(file, bytes);
}

// A compaction that did not happen: the parameter file says so, and the summary after the restart shows
// nothing compacted.
BootCompactionResult Failed(const fs::path& parameterFile, const std::string& bytes, const std::wstring& why) {
  BootCompactionResult result;
  result.exitCode = 4;
  result.message = why;
  if (!SetStatus(parameterFile, bytes, kBootStatusFailed))
    result.message += L"; the parameter file could not be marked as failed either";
  return result;
}

// Takes our entries out of BootExecute, so the compaction runs once.
LONG RemoveOurBootEntry() {
  HKEY key = nullptr;
  // KEY_WOW64_64KEY opens the 64-bit view of the key.
  if (LONG rc = win::RegOpenKeyEx(HKEY_LOCAL_MACHINE, kSessionManagerKey, 0, KEY_ALL_ACCESS | KEY_WOW64_64KEY, &key);
      rc != ERROR_SUCCESS)
    return rc;
  DWORD type = 0, size = 0;
  std::vector<BYTE> data;
  // The first query only learns the size; with no value, data stays empty.
  if (win::RegQueryValueEx(key, L"BootExecute", nullptr, &type, nullptr, &size) == ERROR_SUCCESS) {
    data.resize(size);
    win::RegQueryValueEx(key, L"BootExecute", nullptr, &type, data.data(), &size);
  }
  std::vector<std::wstring> kept;
  for (const auto& s : ParseMultiString(data)) {
    std::wstring upper;
    for (wchar_t c : s) upper += mx::ToUpperChar(c);
    // The match ignores case. An entry is ours when it is exactly QZBOOT or QZBOOT64, or one of
    // them followed by a space and arguments; every other entry is kept in order.
    if (upper.rfind(L"QZBOOT ", 0) == 0 || upper.rfind(L"QZBOOT64 ", 0) == 0 || upper == L"QZBOOT" || upper == L"QZBOOT64")
      continue;
    kept.push_back(s);
  }
  std::vector<BYTE> value = MakeMultiString(kept);
  LONG rc = win::RegSetValueEx(key, L"BootExecute", 0, REG_MULTI_SZ, value.data(), static_cast<DWORD>(value.size()));
  win::RegCloseKey(key);
  // A failed write is returned as is; otherwise the function returns the result of flushing the
  // registry.
  return rc != ERROR_SUCCESS ? rc : mx::reg::FlushRegistry();
}

}  // namespace

BootCompactionResult RunBootCompaction(const std::wstring& argument) {
  BootCompactionResult result;
  // A native program: the system folder is the real one.
  mx::ScopedFsRedirectionOff redirection;
  std::wstring path = argument.rfind(L"\\??\\", 0) == 0 ? argument.substr(4) : argument;
  auto resolved = mx::ResolveWinPath(path);
  std::string bytes;
  std::error_code ec;
  std::vector<Entry> entries;
  // Exit codes: 2 for a missing or unparsable file, 1 when already handled, 3 when busy, when Wine
  // is running or when the boot entry stays, and 4 for a failed compaction or a status that could
  // not be marked processed.
  if (!resolved || !resolved->exists || !mx::ReadWholeFile(resolved->host, bytes, &ec, kMaxFile) ||
      !ParseEntries(bytes, entries)) {
    result.exitCode = 2;
    result.message = L"the parameter file " + path + L" is missing or damaged; nothing was changed";
    return result;
  }
  if (U32At(bytes, 8) != kBootStatusPending) {
    result.exitCode = 1;
    result.message = L"the parameter file was processed before; nothing to do";
    return result;
  }
  const fs::path prefix = mx::PrefixDir();
  // The files are rewritten whole below the registry: no other program of ours may save between our read
  // and our rename, or one of the two writes would be lost.
  mx::reg::ExclusiveRegistry exclusive;
  if (!exclusive.held()) {
    result.exitCode = 3;
    result.message = L"the registry is busy: no registry file was compacted (" + mx::reg::LastRegistryError() + L")";
    return result;
  }
  // Only a refusal because of Wine marks the parameter file; a busy registry leaves it pending.
  if (mx::reg::WineServerRunning(prefix)) {
    result.exitCode = 3;
    result.message = L"Wine is running on the prefix: no registry file was compacted";
    if (!SetStatus(resolved->host, bytes, kBootStatusRefused))
      result.message += L"; the parameter file could not be marked as refused";
    return result;
  }
  // The entry goes before any file is touched, so even a compaction that fails below does not
  // start again at the next boot.
  if (LONG rc = RemoveOurBootEntry(); rc != ERROR_SUCCESS) {
    result.exitCode = 3;
    result.message = L"the boot entry could not be removed (error " + std::to_wstring(rc) + L"): " +
                     mx::reg::LastRegistryError();
    return result;
  }
  // The files are rewritten below the registry's in-memory copy: it reads them afresh afterwards.
  mx::reg::ResetRegistry();
  std::set<fs::path> done;
  std::vector<Staged> staged;
  std::wstring failure;
  for (const Entry& e : entries) {
    std::wstring form;
    std::optional<fs::path> listed;
    const auto toDrive = [](std::wstring& path) { return !(path = DevicePathToDosPath(path)).empty(); };
    if (HiveFileForm(e.ntPath, toDrive, form)) listed = HostFileOfHiveForm(form);
    // Entries whose path maps to no regular file are skipped without counting as a failure.
    if (!listed || !fs::is_regular_file(*listed, ec)) continue;
    fs::path host = fs::weakly_canonical(*listed, ec);
    // Only the prefix's own registry files, each once.
    std::string leaf = host.filename().string();
    // Canonical paths make a file listed twice under different spellings count once.
    if (ec || host.parent_path() != fs::weakly_canonical(prefix, ec) ||
        (leaf != "system.reg" && leaf != "user.reg" && leaf != "userdef.reg") || !done.insert(host).second)
      continue;
    std::string text;
    mx::reg::WineRegFile parsed;
    std::wstring error;
    std::error_code io;
    // The first file that cannot be read, parsed or staged stops the loop.
    if (!mx::ReadWholeFile(host, text, &io, mx::kHiveFileLimit)) {
      failure = mx::Utf8ToWide(leaf) + L" could not be read (" + mx::Utf8ToWide(io.message()) + L")";
      break;
    }
    if (!parsed.Parse(text, mx::Utf8ToWide(leaf), nullptr, nullptr, &error)) {
      failure = mx::Utf8ToWide(leaf) + L" could not be read (" + error + L")";
      break;
    }
    fs::path temp;
    if (!parsed.Stage(host, &temp, &io)) {
      failure = mx::Utf8ToWide(leaf) + L" could not be written (" + mx::Utf8ToWide(mx::WriteErrorMessage(io)) + L")";
      break;
    }
    staged.push_back({host, temp});
  }
  // Every file is written in full before the first one replaces its original: a full disk or any other
  // failed write leaves every registry file as it was.
  if (!failure.empty()) {
    std::error_code ec;
    // Only temporary copies are removed; no original has been replaced yet.
    for (const Staged& s : staged) mx::RemoveFile(s.temp, ec);
    return Failed(resolved->host, bytes, failure + L"; no registry file was compacted");
  }
  for (size_t i = 0; i < staged.size(); ++i) {
    std::error_code ec;
    // Renames before i already replaced their originals. With three staged files and the second
    // failing, the message says 1 file was compacted, and the temps of the second and third are
    // removed.
    if (!mx::RenameEntry(staged[i].temp, staged[i].file, ec)) {
      failure = mx::Utf8ToWide(staged[i].file.filename().string()) + L" could not be replaced (" +
                mx::Utf8ToWide(mx::WriteErrorMessage(ec)) + L"); " + std::to_wstring(i) +
                L" registry file(s) were compacted before it";
      for (size_t j = i; j < staged.size(); ++j) mx::RemoveFile(staged[j].temp, ec);
      mx::SyncFolder(prefix);
      return Failed(resolved->host, bytes, failure);
    }
    ++result.filesRewritten;
  }
  // The prefix folder is synced before the status turns to processed.
  mx::SyncFolder(prefix);
  if (!SetStatus(resolved->host, bytes, kBootStatusProcessed)) {
    result.exitCode = 4;
    result.message = L"compacted " + std::to_wstring(result.filesRewritten) +
                     L" registry file(s), but the parameter file could not be marked as processed";
    return result;
  }
  result.message = L"compacted " + std::to_wstring(result.filesRewritten) + L" registry file(s)";
  return result;
}
