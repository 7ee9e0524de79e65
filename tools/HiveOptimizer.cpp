/*
 * Sets up the boot-time compaction of the registry hives and reads back what the boot program
 * left. Install runs the chain: BuildHiveList gathers the listed hives through ReadHiveList and
 * measures each file, WriteParameterFile packs them into the parameter file in the system folder,
 * and SetBootExecute merges the boot program's entry into Session Manager's BootExecute before a
 * restart is started or recorded. After the restart ReadResults parses the same file; the set-up
 * writes its third header word as 2, and ReadResults takes 8 as processed. ToDrivePath relies on
 * the drive-device map the constructor fills, and WOW64 redirection stays off for the object's
 * whole life.
 */
#include "tools/HiveOptimizer.h"

#include "app/AppLog.h"
#include "app/LocalizedStrings.h"
#include "app/SystemUtils.h"
#include "platform/base/SafeFormat.h"
#include "platform/base/SystemErrors.h"
#include "platform/base/Text.h"
#include "platform/fs/DosDevices.h"
#include "platform/fs/Drives.h"
#include "platform/fs/FileApi.h"
#include "platform/fs/PathApi.h"
#include "platform/registry/Registry.h"
#include "platform/shell/ShellExecute.h"
#include "platform/system/RestartRequest.h"
#include "platform/win/Message.h"
#include "platform/win/MessageBox.h"
#include "platform/win/Window.h"
#include "tools/RegCompact.h"

namespace {

// Opened in BootRegView; each value's name is a hive's registry path and its data the NT path of
// the hive's file.
constexpr const wchar_t* kHiveListKey = L"SYSTEM\\CurrentControlSet\\Control\\hivelist";
// Longer texts than any registry name or path can be are damage, not data.
constexpr DWORD kMaxEntryChars = 32767;

// A string shorter than the prefix never matches, so substr is never cut short.
bool StartsWithNoCase(const std::wstring& s, const std::wstring& prefix) {
  return s.size() >= prefix.size() && mx::CompareNoCase(s.substr(0, prefix.size()), prefix) == 0;
}

// Lowest byte first: 0x12345678 gives 78 56 34 12, the order the u32 reader in ReadResults puts
// back together.
void PutU32(std::string& out, DWORD v) {
  for (int i = 0; i < 4; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
}

// Each UTF-16 unit goes low byte first, with no terminator; the length written before the text
// tells the reader where it ends.
void PutText(std::string& out, const std::wstring& s) {
  for (wchar_t c : s) {
    out += static_cast<char>(c & 0xFF);
    out += static_cast<char>((c >> 8) & 0xFF);
  }
}

// The first call asks only for type and size, the second fills a buffer of that size. A zero-byte
// value succeeds with empty data, and the final resize keeps only the bytes the second call
// reports.
bool ReadValue(HKEY key, const wchar_t* name, DWORD& type, std::vector<BYTE>& data) {
  DWORD size = 0;
  if (win::RegQueryValueEx(key, name, nullptr, &type, nullptr, &size) != ERROR_SUCCESS) return false;
  data.assign(size, 0);
  if (size && win::RegQueryValueEx(key, name, nullptr, &type, data.data(), &size) != ERROR_SUCCESS) return false;
  data.resize(size);
  return true;
}

// Little-endian UTF-16 up to the first NUL or the end; a lone odd last byte is dropped. Bytes 43
// 00 3A 00 00 00 give "C:".
std::wstring TextOf(const std::vector<BYTE>& data) {
  std::wstring s;
  for (size_t i = 0; i + 1 < data.size(); i += 2) {
    wchar_t c = static_cast<wchar_t>(data[i] | data[i + 1] << 8);
    if (!c) break;
    s += c;
  }
  return s;
}

// The size of a listed hive's file and where it lies: its drive path, or for a file no drive reaches, Wine's name
// of it on the host. 0 when it cannot be named or measured.
DWORD SizeOfHiveFile(const HiveOptimizer& optimizer, const std::wstring& ntPath, std::wstring& where) {
  // ToDrivePath gets a copy of the path, so the string it reads is not the one it writes its
  // answer into.
  const auto toDrive = [&](std::wstring& path) { return optimizer.ToDrivePath(std::wstring(path), path) != FALSE; };
  return HiveFileForm(ntPath, toDrive, where) ? SizeOfHiveForm(where) : 0;
}

void ShowError(const std::wstring& text) {
  win::MessageBox(nullptr, text.c_str(), GetAppTitle().c_str(), MB_ICONERROR);
}

}  // namespace

// Chosen by IsWow64, so a 32-bit process on a 64-bit system names the 64-bit boot program and
// opens both keys in the 64-bit view.
std::wstring BootProgramName() { return IsWow64() ? L"QZBoot64" : L"QZBoot"; }
DWORD BootRegView() { return IsWow64() ? KEY_WOW64_64KEY : 0; }

// Each NUL unit closes a string and the first empty string ends the list, so "a\0b\0\0" gives {a,
// b}. A last string with no NUL after it is still kept.
std::vector<std::wstring> ParseMultiString(const std::vector<BYTE>& data) {
  std::vector<std::wstring> out;
  std::wstring current;
  for (size_t i = 0; i + 1 < data.size(); i += 2) {
    wchar_t c = static_cast<wchar_t>(data[i] | data[i + 1] << 8);
    if (c) {
      current += c;
    } else {
      if (current.empty()) break;
      out.push_back(current);
      current.clear();
    }
  }
  if (!current.empty()) out.push_back(current);
  return out;
}

// The reverse of ParseMultiString: each string followed by one NUL unit, then one more NUL closing
// the list, so {a, b} gives "a\0b\0\0".
std::vector<BYTE> MakeMultiString(const std::vector<std::wstring>& strings) {
  std::vector<BYTE> data;
  for (const auto& s : strings) {
    for (wchar_t c : s) {
      data.push_back(static_cast<BYTE>(c & 0xFF));
      data.push_back(static_cast<BYTE>((c >> 8) & 0xFF));
    }
    data.push_back(0);
    data.push_back(0);
  }
  data.push_back(0);
  data.push_back(0);
  return data;
}

std::vector<std::wstring> MergeBootExecute(const std::vector<std::wstring>& current, const std::wstring& ourEntry) {
  std::vector<std::wstring> out;
  bool autocheck = false;
  for (const auto& s : current) {
    // Either of our boot programs (a machine's view may have changed) is ours to replace.
    if (StartsWithNoCase(s, L"QZBoot ") || StartsWithNoCase(s, L"QZBoot64 ") || mx::CompareNoCase(s, L"QZBoot") == 0 ||
        mx::CompareNoCase(s, L"QZBoot64") == 0)
      continue;
    // Only the first autocheck entry stays, where it stood; later duplicates are dropped.
    if (mx::CompareNoCase(s, kAutocheckEntry) == 0) {
      if (autocheck) continue;
      autocheck = true;
    }
    out.push_back(s);
  }
  // With no autocheck entry one is put first, ahead of every kept entry.
  if (!autocheck) out.insert(out.begin(), kAutocheckEntry);
  out.push_back(ourEntry);
  return out;
}

bool IsOwnBootEntry(const std::wstring& entry) {
  const std::wstring parameters = HiveOptimizer::ParameterFilePath();
  if (parameters.empty()) return false;
  for (const wchar_t* program : {L"QZBoot", L"QZBoot64"})
    if (mx::CompareNoCase(entry, std::wstring(program) + L" \\??\\" + parameters) == 0) return true;
  return false;
}

// Code 0 means the thread's last error, and if that is 0 too the text is "Unknown error". Code 5
// gives "Error code 0x05." and a line break before the system's text.
std::wstring FormatSystemError(DWORD code) {
  if (code == 0) code = win::GetLastError();
  if (code == 0) return L"Unknown error";
  const wchar_t* text = mx::SystemErrorText(code);
  wchar_t head[32];
  std::swprintf(head, 32, L"Error code 0x%02x.\r\n", code);
  return std::wstring(head) + (text ? text : L"");
}

HiveOptimizer::HiveOptimizer() {
  if (IsWow64()) m_redirectionOff = DisableWow64Redirection(&m_redirection);
  // Only fixed drives are mapped, a letter such as "C:" to its device name.
  wchar_t drives[256] = {};
  DWORD n = win::GetLogicalDriveStrings(256, drives);
  // A result above the buffer size means the list did not fit; the map then stays empty and
  // ToDrivePath can turn no device path into a drive path.
  if (n == 0 || n > 256) return;
  // The list is NUL-separated strings, closed by an empty one.
  for (const wchar_t* d = drives; *d; d += wcslen(d) + 1) {
    if (win::GetDriveType(d) != DRIVE_FIXED) continue;
    wchar_t letter[3] = {d[0], L':', 0};
    wchar_t device[256] = {};
    if (win::QueryDosDevice(letter, device, 256)) m_mapDriveDevices[letter] = device;
  }
}

// Redirection is restored only if the constructor turned it off.
HiveOptimizer::~HiveOptimizer() {
  if (m_redirectionOff) RevertWow64Redirection(m_redirection);
}

// Empty when the system folder cannot be had or would not fit in MAX_PATH; WriteParameterFile then
// fails and IsOwnBootEntry answers false.
std::wstring HiveOptimizer::ParameterFilePath() {
  wchar_t system[MAX_PATH] = {};
  UINT n = win::GetSystemDirectory(system, MAX_PATH);
  if (n == 0 || n >= MAX_PATH) return {};
  return std::wstring(system) + L"\\" + kParameterFileName;
}

// A path holding ':' is taken as a drive path already and passes through unchanged.
BOOL HiveOptimizer::ToDrivePath(const std::wstring& ntPath, std::wstring& drivePath) const {
  if (ntPath.find(L':') != std::wstring::npos) {
    drivePath = ntPath;
    return TRUE;
  }
  // \Device\HarddiskVolume1 \rest
  size_t third = ntPath.find(L'\\', 1);
  // In \Device\HarddiskVolume1\Windows\x the device is \Device\HarddiskVolume1 and rest is
  // Windows\x, giving C:\Windows\x when C: maps to that device. With no second backslash the whole
  // path is the device and rest is empty.
  third = third == std::wstring::npos ? third : ntPath.find(L'\\', third + 1);
  std::wstring device = ntPath.substr(0, third);
  std::wstring rest = third == std::wstring::npos ? L"" : ntPath.substr(third + 1);
  for (const auto& [drive, name] : m_mapDriveDevices) {
    if (mx::CompareNoCase(name, device) == 0) {
      drivePath = drive + L"\\" + rest;
      return TRUE;
    }
  }
  // drivePath is left untouched when no mapped device matches.
  return FALSE;
}

// kinds is a bit set: 0x04 SAM, 0x08 SECURITY, 0x20 SOFTWARE, 0x10 SYSTEM, 0x02 the users' hives,
// 0x40 COMPONENTS. names and files grow pair by pair in that order, and a value that cannot be
// read is left out of both.
BOOL HiveOptimizer::ReadHiveList(std::vector<std::wstring>& names, std::vector<std::wstring>& files, DWORD kinds) {
  HKEY key = nullptr;
  if (win::RegOpenKeyEx(HKEY_LOCAL_MACHINE, kHiveListKey, 0, KEY_READ | BootRegView(), &key) != ERROR_SUCCESS)
    return FALSE;
  auto add = [&](const wchar_t* name) {
    DWORD type = 0;
    std::vector<BYTE> data;
    if (!ReadValue(key, name, type, data)) return;
    names.push_back(name);
    files.push_back(TextOf(data));
  };
  if (kinds & 0x04) add(L"\\REGISTRY\\MACHINE\\SAM");
  if (kinds & 0x08) add(L"\\REGISTRY\\MACHINE\\SECURITY");
  // SOFTWARE is left out under WOW64 on a system of version 6.0, even when asked for.
  if ((kinds & 0x20) && !(IsWow64() && GetOSMajorVersion() == 6 && GetOSMinorVersion() == 0))
    add(L"\\REGISTRY\\MACHINE\\SOFTWARE");
  if (kinds & 0x10) add(L"\\REGISTRY\\MACHINE\\SYSTEM");
  if (kinds & 0x02) {
    for (DWORD i = 0;; ++i) {
      wchar_t name[1024];
      DWORD cch = 1024, type = 0;
      BYTE data[1024];
      DWORD cb = sizeof(data);
      // Any failure ends the enumeration, including a name over 1024 characters or data over 1024
      // bytes, so no later value is read.
      if (win::RegEnumValue(key, i, name, &cch, nullptr, &type, data, &cb) != ERROR_SUCCESS) break;
      std::wstring n(name, cch);
      std::wstring file = TextOf(std::vector<BYTE>(data, data + cb));
      // \REGISTRY\USER\<sid>: the third component is USER; the default user's hive is left alone.
      size_t second = n.find(L'\\', 1);
      if (file.empty() || second == std::wstring::npos) continue;
      std::wstring third = n.substr(second + 1);
      // Only a third component of exactly USER, followed by a backslash or nothing, passes:
      // \REGISTRY\USER\<sid> is kept, while the machine hives added above are not taken twice.
      if (!StartsWithNoCase(third, L"USER") || mx::ToUpperChar(third.size() > 4 ? third[4] : L'\\') != L'\\') continue;
      std::wstring upper;
      for (wchar_t c : third) upper += mx::ToUpperChar(c);
      // Compared in upper case, so .Default in any case is skipped.
      if (upper.find(L"\\.DEFAULT") != std::wstring::npos) continue;
      names.push_back(n);
      files.push_back(file);
    }
  }
  if (kinds & 0x40) add(L"\\REGISTRY\\MACHINE\\COMPONENTS");
  // Every path after the key is opened reaches this close.
  win::RegCloseKey(key);
  return TRUE;
}

// Appends without clearing list. FALSE when the hivelist key cannot be read or names no wanted
// hive; hives whose file cannot be named or measured are dropped, so TRUE can come with nothing
// added.
BOOL HiveOptimizer::BuildHiveList(DWORD kinds, std::vector<SHiveInfoParams>& list) {
  std::vector<std::wstring> names, files;
  if (!ReadHiveList(names, files, kinds) || names.size() != files.size() || names.empty()) return FALSE;
  for (size_t i = 0; i < names.size(); ++i) {
    std::wstring drive;
    const DWORD size = SizeOfHiveFile(*this, files[i], drive);
    if (size == 0) continue;
    list.push_back({names[i], files[i], drive, m_nEntryFlag, size, 0});
  }
  return TRUE;
}

BOOL HiveOptimizer::WriteParameterFile(const std::vector<SHiveInfoParams>& list, std::wstring& argument) {
  std::wstring path = ParameterFilePath();
  std::string bytes;
  // Header: entry count, the system's major version, then status 2, which ReadResults takes to
  // mean the boot program has not run yet.
  PutU32(bytes, static_cast<DWORD>(list.size()));
  PutU32(bytes, GetOSMajorVersion());
  PutU32(bytes, 2);
  // Each entry: name and path lengths in UTF-16 units, file size, flag, then both texts without
  // terminators; the drive path is not written.
  for (const auto& e : list) {
    PutU32(bytes, static_cast<DWORD>(e.strRegistryName.size()));
    PutU32(bytes, static_cast<DWORD>(e.strNtPath.size()));
    PutU32(bytes, e.dwFileSize);
    PutU32(bytes, static_cast<DWORD>(e.nFlag));
    PutText(bytes, e.strRegistryName);
    PutText(bytes, e.strNtPath);
  }
  // Written whole or not at all: a half file would send the boot program wrong entries.
  if (path.empty() || mx::WriteWinFile(path, bytes) != ERROR_SUCCESS) {
    m_strError = mx::SafeFormat(L"Install failed!\r\nFailed to create parameter file2.\r\n%s", {FormatSystemError(0)});
    return FALSE;
  }
  argument = L"\\??\\" + path;
  return TRUE;
}

// 0 on success, -1 when the Session Manager key cannot be opened, -3 when writing or flushing
// fails, with the message in m_strError.
int HiveOptimizer::SetBootExecute(const std::wstring& argument) {
  HKEY key = nullptr;
  LONG rc = win::RegOpenKeyEx(HKEY_LOCAL_MACHINE, kSessionManagerKey, 0, KEY_ALL_ACCESS | BootRegView(), &key);
  if (rc != ERROR_SUCCESS) {
    m_strError = mx::SafeFormat(L"Install failed!\r\nFailed to open registry key1\r\n%s",
                                {FormatSystemError(static_cast<DWORD>(rc))});
    return -1;
  }
  DWORD type = 0;
  std::vector<BYTE> data;
  std::vector<std::wstring> current;
  if (ReadValue(key, L"BootExecute", type, data)) {
    // A plain or expandable string is taken as one entry; a missing value or any other type starts
    // from an empty list.
    if (type == REG_MULTI_SZ) current = ParseMultiString(data);
    else if (type == REG_SZ || type == REG_EXPAND_SZ) current = {TextOf(data)};
  }
  std::vector<BYTE> value = MakeMultiString(MergeBootExecute(current, BootProgramName() + L" " + argument));
  rc = win::RegSetValueEx(key, L"BootExecute", 0, REG_MULTI_SZ, value.data(), static_cast<DWORD>(value.size()));
  // Flushed so the value is on disk before a restart is offered.
  if (rc == ERROR_SUCCESS) rc = win::RegFlushKey(key);
  win::RegCloseKey(key);
  if (rc != ERROR_SUCCESS) {
    m_strError = mx::SafeFormat(L"Install failed!\r\nFailed to write registry key1\r\n%s",
                                {FormatSystemError(static_cast<DWORD>(rc))});
    return -3;
  }
  return 0;
}

int HiveOptimizer::Install() {
  std::vector<SHiveInfoParams> list;
  // 0x3E asks for every kind but COMPONENTS; with nothing measured the file still carries its
  // header, with a count of 0.
  BuildHiveList(0x3E, list);
  std::wstring argument;
  if (!WriteParameterFile(list, argument)) {
    if (m_strError.empty())
      m_strError = mx::SafeFormat(L"Install failed!\r\nCannot create parameter file.\r\n%s", {FormatSystemError(0)});
    ShowError(m_strError);
    return 0;
  }
  if (SetBootExecute(argument) != 0) {
    // Nothing may wait for a restart that no boot entry would act on.
    win::DeleteFile(ParameterFilePath().c_str());
    if (m_strError.empty())
      m_strError = mx::SafeFormat(L"Install failed!\r\nCannot setup boot defragger.\r\n%s", {FormatSystemError(0)});
    ShowError(m_strError);
    return 0;
  }
  const bool now = win::MessageBox(nullptr, GetLocalizedString(L"IDS_OPT_AT_NEXT_RESTART").c_str(),
                                   GetAppTitle().c_str(), MB_YESNO | MB_ICONQUESTION | MB_TASKMODAL) == IDYES;
  const std::wstring text = GetLocalizedString(L"IDS_SHUTDOWN_MSG_DEFRAG");
  bool arranged = false;
  if (now) {
    // -r restarts, -t 60 waits sixty seconds, -c shows the localized text; run hidden with the
    // system folder as its working folder.
    std::wstring parameters = L"-r -t 60 -c \"" + text + L"\"";
    wchar_t system[260] = {};
    win::GetSystemDirectory(system, 259);
    // ShellExecute reports success with a value above 32.
    arranged = win::ShellExecute(nullptr, L"open", L"shutdown.exe", parameters.c_str(), system, SW_HIDE) > 32;
  } else {
    // The boot entry waits for whatever restart comes next; for the prefix that is before the next start.
    arranged = mx::RecordRestartRequest(mx::RestartWhen::BeforeNextStart, L"registry optimization put off");
  }
  if (!arranged) {
    // The entry stays for a later restart the user asks for; the set-up itself has not done what it says.
    const std::filesystem::path file = mx::RestartRequestFile();
    m_strError = L"Install failed!\r\nCannot arrange the restart that runs the optimization.\r\n" +
                 (file.empty() ? std::wstring(L"No folder of the user's own keeps the request (the state folder is "
                                              L"missing, or others may write to its mendrix folder).")
                               : L"The request could not be written to " + mx::Utf8ToWide(file.string()) + L".");
    WriteLogLine(m_strError);
    ShowError(m_strError);
    return 0;
  }
  // The program quits only when the restart was started now; a restart put off leaves it running.
  if (now) {
    WriteLogLine(L"PostQuitMessage : " + text);
    win::PostQuitMessage(0);
  }
  return 1;
}

// -1 for no file, -2 for no header, 1 while status is still 2, -3 for a damaged entry, 0 for
// status 8, 2 for any other status. m_arrResults is cleared first, so a missing file leaves no
// entries.
int HiveOptimizer::ReadResults() {
  m_arrResults.clear();
  std::string bytes;
  if (mx::ReadWinFile(ParameterFilePath(), bytes, 16u << 20) != ERROR_SUCCESS) return -1;
  size_t pos = 0;
  // Each reader checks the bytes left before it moves pos, so a file cut short ends the parse
  // without reading past its end.
  auto u32 = [&](DWORD& v) {
    if (bytes.size() - pos < 4) return false;
    v = 0;
    for (int i = 0; i < 4; ++i) v |= static_cast<DWORD>(static_cast<unsigned char>(bytes[pos + i])) << (8 * i);
    pos += 4;
    return true;
  };
  auto text = [&](DWORD chars, std::wstring& out) {
    // A length above kMaxEntryChars or beyond the bytes left counts as damage.
    if (chars > kMaxEntryChars || (bytes.size() - pos) / 2 < chars) return false;
    out.clear();
    for (DWORD i = 0; i < chars; ++i, pos += 2)
      out += static_cast<wchar_t>(static_cast<unsigned char>(bytes[pos]) | static_cast<unsigned char>(bytes[pos + 1]) << 8);
    return true;
  };
  if (!u32(m_Header[0]) || !u32(m_Header[1]) || !u32(m_Header[2])) return -2;
  // Status 2 is still the set-up's own, so no entries are read.
  if (m_Header[2] == 2) return 1;
  bool failed = false;
  // A damaged entry stops the loop; entries read before it stay in m_arrResults.
  for (DWORD i = 0; i < m_Header[0]; ++i) {
    DWORD a = 0, b = 0, c = 0, d = 0;
    std::wstring name, ntPath, drive;
    // Name first, then the path, as the set-up writes them.
    if (!u32(a) || !u32(b) || !u32(c) || !u32(d) || !text(a, name) || !text(b, ntPath)) {
      failed = true;
      break;
    }
    // Nothing beside the hive files is the boot program's: whatever lies there (a user's own ".bak") stays.
    const DWORD size = SizeOfHiveFile(*this, ntPath, drive);
    // c is the size the set-up recorded. Recorded 4000000 and now 3000000 give larger 4000000 and
    // now 3000000; a file not found gives 4000000, 4000000 and 0.
    m_arrResults.push_back({name, c, size ? std::max(c, size) : c, size, drive});
  }
  if (failed) return -3;
  return m_Header[2] == 8 ? 0 : 2;
}
