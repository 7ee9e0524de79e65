/*
 * Keeps each scheduled task as one file in the prefix's task folder, found whatever the case of
 * the folder's and the file's names. Loading decodes a file in UTF-16LE with its byte-order mark,
 * or in UTF-8 with or without one, into a task. Saving writes UTF-16LE atomically, removes an
 * older file whose name differs only in case, then mirrors the task on the host. Deleting removes
 * the mirror even when no file is found. A fault code set by tests, held in two atomics, makes
 * saves, and deletes unless the fault is for saves only, fail before the disk is touched.
 */
#include "platform/taskschd/TaskStore.h"

#include <atomic>
#include <cerrno>

#include "platform/base/FileIO.h"
#include "platform/base/Prefix.h"
#include "platform/base/Text.h"
#include "platform/base/WriteFolder.h"
#include "platform/fs/CaseBlindPath.h"
#include "platform/taskschd/HostScheduler.h"

namespace mx {

namespace fs = std::filesystem;

namespace {

// Wine makes the folder as "tasks": it is the same folder, and ours must be that one.
constexpr const char* kTaskFolderInDrive = "windows/system32/Tasks";

fs::path DriveC() { return PrefixDir() / "drive_c"; }

// Zero means normal; any other value is returned by SaveTask, and by DeleteTask too unless
// g_faultSavesOnly is set.
std::atomic<LONG> g_fault{0};
std::atomic<bool> g_faultSavesOnly{false};

LONG FromErrorCode(const std::error_code& ec) {
  if (ec == std::errc::permission_denied || ec == std::errc::operation_not_permitted) return ERROR_ACCESS_DENIED;
  if (ec == std::errc::read_only_file_system) return ERROR_WRITE_PROTECT;
  if (ec == std::errc::no_space_on_device) return ERROR_DISK_FULL;
  if (ec == WriteRefusal::LinkLeavesPrefix) return ERROR_STOPPED_ON_SYMLINK;
  // A file where the task folder (or one above it) belongs.
  if (ec == std::errc::not_a_directory || ec == std::errc::file_exists) return ERROR_PATH_NOT_FOUND;
  // Any error not matched above, such as an I/O error, reports as a write fault.
  return ERROR_WRITE_FAULT;
}

// The file holding the task of that name, whatever the case of its file name; empty when there is none.
fs::path FindTaskFile(const std::wstring& name) {
  std::error_code ec;
  const fs::path folder = TaskFolder();
  const fs::path exact = folder / WideToUtf8(name);
  // The folder is scanned only when no file has exactly that name; a folder that cannot be read
  // ends the scan, and the result is empty.
  if (fs::is_regular_file(exact, ec)) return exact;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
    if (it->is_regular_file(ec) && EqualsNoCase(Utf8ToWide(it->path().filename().string()), name)) return it->path();
  return {};
}

std::wstring DecodeFile(const std::string& bytes) {
  // A file starting with the UTF-16LE mark, as SaveTask writes it, is decoded without the mark;
  // anything else is read as UTF-8, with a leading UTF-8 mark dropped.
  if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFF && static_cast<unsigned char>(bytes[1]) == 0xFE)
    return Utf16LeToWide(std::string_view(bytes).substr(2));
  if (bytes.size() >= 3 && bytes.compare(0, 3, "\xEF\xBB\xBF") == 0) return Utf8ToWide(std::string_view(bytes).substr(3));
  return Utf8ToWide(bytes);
}

}  // namespace

fs::path TaskFolder() { return CaseBlindPath(DriveC(), kTaskFolderInDrive); }

bool IsValidTaskName(std::wstring_view name) {
  if (name.empty() || name.size() > 238 || name == L"." || name == L"..") return false;
  for (wchar_t c : name)
    if (c < 0x20 || std::wstring_view(L"\\/:*?\"<>|").find(c) != std::wstring_view::npos) return false;
  // A trailing dot or blank is refused, so "Backup." and "Backup " are invalid names.
  return name.back() != L'.' && name.back() != L' ';
}

LONG LoadTask(const std::wstring& name, StoredTask& out) {
  if (!IsValidTaskName(name)) return ERROR_INVALID_NAME;
  const fs::path file = FindTaskFile(name);
  if (file.empty()) return ERROR_FILE_NOT_FOUND;
  std::string bytes;
  // A file that was found but then could not be read is reported as no task at all.
  if (!ReadWholeFile(file, bytes, nullptr, kSmallFileLimit)) return ERROR_FILE_NOT_FOUND;
  auto task = TaskFromXml(DecodeFile(bytes), Utf8ToWide(file.filename().string()));
  if (!task) return ERROR_BAD_FORMAT;
  out = std::move(*task);
  return ERROR_SUCCESS;
}

bool TaskExists(const std::wstring& name) { return IsValidTaskName(name) && !FindTaskFile(name).empty(); }

LONG SaveTask(const StoredTask& task) {
  if (!IsValidTaskName(task.name)) return ERROR_INVALID_NAME;
  // The fault is checked before any folder is made, so a refusing machine is left unchanged.
  if (const LONG fault = g_fault.load()) return fault;
  std::error_code ec;
  const fs::path folder = CreateFoldersCaseBlind(DriveC(), kTaskFolderInDrive, ec);
  if (ec) return FromErrorCode(ec);
  // The old file is looked up before the write, so that saving "Backup" over a stored "backup" can
  // remove "backup" once the new file is in place. A failed write keeps the old task, and a failed
  // removal is ignored.
  const fs::path old = FindTaskFile(task.name);
  const fs::path file = folder / WideToUtf8(task.name);
  // Windows keeps task files in UTF-16 with a byte-order mark.
  const std::string bytes = "\xFF\xFE" + WideToUtf16Le(TaskToXml(task));
  if (!WriteFileAtomic(file, bytes, &ec)) return FromErrorCode(ec);
  if (!old.empty() && old != file) RemoveFile(old, ec);
  // The save has already succeeded at this point; the mirror's outcome does not change the result.
  MirrorTask(task);
  return ERROR_SUCCESS;
}

LONG DeleteTask(const std::wstring& name) {
  if (!IsValidTaskName(name)) return ERROR_INVALID_NAME;
  if (const LONG fault = g_fault.load(); fault && !g_faultSavesOnly) return fault;
  const fs::path file = FindTaskFile(name);
  // The mirror is removed first, under the stored file's name when there is one, so that a mirror
  // left behind by an earlier run goes even when no file remains.
  RemoveTaskMirror(file.empty() ? name : Utf8ToWide(file.filename().string()));
  if (file.empty()) return ERROR_FILE_NOT_FOUND;
  std::error_code ec;
  if (!RemoveFile(file, ec))
    return ec == std::errc::no_such_file_or_directory ? ERROR_FILE_NOT_FOUND : FromErrorCode(ec);
  return ERROR_SUCCESS;
}

std::vector<std::wstring> TaskNames() {
  std::vector<std::wstring> names;
  std::error_code ec;
  for (fs::directory_iterator it(TaskFolder(), ec), end; !ec && it != end; it.increment(ec))
    if (it->is_regular_file(ec)) names.push_back(Utf8ToWide(it->path().filename().string()));
  return names;
}

void SetTaskStoreFault(LONG error, bool savesOnly) {
  // The flag is stored before the error, so code that sees the new error in g_fault also sees its
  // matching flag.
  g_faultSavesOnly = savesOnly;
  g_fault = error;
}

}  // namespace mx
