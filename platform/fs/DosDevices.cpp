#include "platform/fs/DosDevices.h"

#include <algorithm>
#include <cwctype>

#include "platform/base/FileIO.h"
#include "platform/base/Prefix.h"
#include "platform/base/Text.h"
#include "platform/fs/Drives.h"
#include "platform/fs/WinPath.h"
#include "platform/registry/HiveList.h"
#include "platform/registry/KeySave.h"
#include "platform/registry/RegistryControl.h"
#include "platform/system/Privileges.h"

namespace {

// Walks the letters from A up to the one asked, counting present drives: CD-ROMs number from 0,
// all others from 1. With C a disk, D a CD-ROM and E a disk, C is HarddiskVolume1, D CdRom0, E
// HarddiskVolume2.
std::optional<std::wstring> DeviceOfLetter(wchar_t letter) {
  letter = static_cast<wchar_t>(std::towupper(letter));
  // Letters outside A-Z (after upper-casing) and drives without a host root have no device.
  if (letter < L'A' || letter > L'Z' || !mx::DriveHostRoot(letter)) return std::nullopt;
  int volume = 0, cdrom = 0;
  for (wchar_t c = L'A'; c <= letter; ++c) {
    if (!mx::DriveHostRoot(c)) continue;
    wchar_t root[] = {c, L':', L'\\', 0};
    bool isCd = win::GetDriveType(root) == DRIVE_CDROM;
    if (c == letter)
      return isCd ? L"\\Device\\CdRom" + std::to_wstring(cdrom) : L"\\Device\\HarddiskVolume" + std::to_wstring(volume + 1);
    (isCd ? cdrom : volume)++;
  }
  return std::nullopt;
}

}  // namespace

namespace win {

DWORD QueryDosDevice(LPCWSTR deviceName, LPWSTR target, DWORD max) {
  std::wstring name = deviceName ? deviceName : L"";
  std::optional<std::wstring> device;
  // Only a two-character "X:" name is looked up; anything else, an empty or null name included, is
  // not found.
  if (name.size() == 2 && name[1] == L':') device = DeviceOfLetter(name[0]);
  if (!device) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return 0;
  }
  // Room for the name plus two nulls: "\Device\CdRom0" is 14 characters, so 16 are needed and
  // returned.
  DWORD needed = static_cast<DWORD>(device->size() + 2);
  if (!target || max < needed) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  device->copy(target, device->size());
  target[device->size()] = 0;
  target[device->size() + 1] = 0;
  return needed;
}

LONG RegSaveKey(HKEY key, LPCWSTR file, void*) {
  // Checks run in order: parameter, privilege, path, then existence, so a non-administrator gets
  // ERROR_PRIVILEGE_NOT_HELD even for a bad path.
  if (!file || !*file) return ERROR_INVALID_PARAMETER;
  if (!mx::reg::UserIsAdmin()) return ERROR_PRIVILEGE_NOT_HELD;
  LONG error = ERROR_SUCCESS;
  auto resolved = mx::ResolveWinPath(file, &error);
  if (!resolved) return error;
  // A device path counts as existing and is refused the same way.
  if (resolved->exists || resolved->device) return ERROR_ALREADY_EXISTS;
  std::string text;
  // The tree is formatted in full before anything is written, so a failed format leaves no file.
  if (LONG rc = mx::reg::FormatKeyTree(key, text); rc != ERROR_SUCCESS) return rc;
  std::error_code ec;
  if (!mx::WriteFileAtomic(resolved->host, text, &ec)) {
    if (ec == std::errc::no_space_on_device) return ERROR_DISK_FULL;
    // A symbolic link that would lead the write outside the prefix maps to
    // ERROR_STOPPED_ON_SYMLINK; other write failures map to ERROR_WRITE_FAULT.
    return ec == mx::WriteRefusal::LinkLeavesPrefix ? ERROR_STOPPED_ON_SYMLINK : ERROR_WRITE_FAULT;
  }
  return ERROR_SUCCESS;
}

}  // namespace win

namespace mx {

std::optional<std::wstring> NtPathOfHostFile(const std::filesystem::path& host) {
  auto win = HostToWinPath(host);
  // Only Windows paths starting "X:" qualify; C:\x\y becomes the drive's device name followed by
  // \x\y.
  if (!win || win->size() < 2 || (*win)[1] != L':') return std::nullopt;
  auto device = DeviceOfLetter((*win)[0]);
  if (!device) return std::nullopt;
  return *device + win->substr(2);
}

namespace {
constexpr std::wstring_view kUnixNtRoot = L"\\??\\unix";
}  // namespace

std::wstring UnixNtPath(const std::filesystem::path& host) {
  std::wstring nt(kUnixNtRoot);
  for (const auto& part : host.relative_path()) nt += L'\\' + Utf8ToWide(part.string());
  return nt;
}

std::optional<std::filesystem::path> HostFileOfUnixNtPath(std::wstring_view nt) {
  // The prefix, matched in any case, must be followed by a backslash and at least one more
  // character.
  if (nt.size() <= kUnixNtRoot.size() + 1 || !StartsWithNoCase(nt, kUnixNtRoot) || nt[kUnixNtRoot.size()] != L'\\')
    return std::nullopt;
  std::filesystem::path host = "/";
  // Running to start == size lets the last component, and a trailing empty one, be read; empty and
  // "." parts are skipped, and any ".." rejects the whole name.
  for (size_t start = kUnixNtRoot.size() + 1; start <= nt.size();) {
    size_t end = std::min(nt.find(L'\\', start), nt.size());
    const std::wstring_view part = nt.substr(start, end - start);
    if (part == L"..") return std::nullopt;
    if (!part.empty() && part != L".") host /= WideToUtf8(part);
    start = end + 1;
  }
  return host;
}

size_t PublishHiveList() {
  std::vector<reg::HiveListEntry> entries;
  for (const auto& [name, file] : reg::HiveNamesOfPrefix()) {
    const std::filesystem::path host = PrefixDir() / file;
    // Falls back to the Unix NT name when no drive reaches the hive's file.
    entries.push_back({name, NtPathOfHostFile(host).value_or(UnixNtPath(host))});
  }
  size_t count = entries.size();
  reg::SetHiveList(std::move(entries));
  return count;
}

}  // namespace mx
