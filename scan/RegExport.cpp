/*
 * Builds the registry editor's import text for the keys and values an undo run is about to change.
 * ExportKey and ExportValue open keys with a read mask chosen by view. They append text pieces to
 * m_pieces and note what they covered in lower-case sets, so a later capture of the same key or
 * value is skipped. WriteKey collects each key's values and subkey names before committing
 * anything and recurses depth first. ExportKey rolls back a failed capture by trimming m_pieces to
 * a mark and erasing the set entries listed in m_addedKeys and m_addedValues. GetText joins the
 * pieces in order, and SaveToFile writes them as UTF-16LE after a byte-order mark.
 */
#include "scan/RegExport.h"

#include <cstdio>

#include "app/AppLog.h"
#include "app/AppPaths.h"
#include "app/SystemUtils.h"
#include "app/WriteFailures.h"
#include "platform/regedit/RegFileWriter.h"
#include "platform/registry/RegistryKey.h"
#include "platform/registry/ValueLine.h"
#include "platform/base/Text.h"
#include "platform/fs/FileApi.h"

namespace {

// The constructor makes this the first piece, so every text starts with the format line and
// rollbacks to a mark never remove it.
constexpr const wchar_t* kHeader = L"Windows Registry Editor Version 5.00\r\n";

// Only backslash and double quote get a backslash in front, so C:\a"b becomes C:\\a\"b; other
// characters pass through unchanged.
std::wstring Escape(const std::wstring& text) {
  std::wstring out;
  out.reserve(text.size() + 8);
  for (wchar_t c : text) {
    if (c == L'\\' || c == L'"') out += L'\\';
    out += c;
  }
  return out;
}

bool HasLineBreak(const std::wstring& text) { return text.find_first_of(L"\r\n") != std::wstring::npos; }

// A value really named "@" is quoted (the bare @ is the default value); a line break or a NUL in a name is escaped.
std::wstring NamePart(const std::wstring& name) { return mx::RegValueNameText(name); }

// A value read from a line of its registry file with bytes that its text does not hold (bytes that are no
// UTF-8): that line, for the restore to write back as it was; nothing for any other value.
std::wstring RawLinePart(HKEY key, const std::wstring& name) {
  std::string line;
  return mx::reg::QueryValueLine(key, name, &line) == ERROR_SUCCESS ? mx::RegRawLineText(line) : std::wstring();
}

// The key part arrives already lower-cased and the value name is lowered here, so value lookups
// ignore case; the newline keeps a key "a\b" with value "c" apart from key "a" with value "b\c".
std::wstring ValueKey(const std::wstring& lowerFullName, const std::wstring& valueName) {
  return lowerFullName + L'\n' + mx::ToLower(valueName);
}

// "Software\X\" and "Software\X" must give the same full name, or the captured sets would treat
// them as two keys.
std::wstring StripTrailingBackslashes(std::wstring path) {
  while (!path.empty() && path.back() == L'\\') path.pop_back();
  return path;
}

std::wstring FullKeyName(const std::wstring& rootName, const std::wstring& keyPath) {
  std::wstring full = rootName;
  AppendPath(full, keyPath);
  return full;
}

// Keys under Wow6432Node belong to the other view; their text would import into the wrong place.
bool IsUnderWow6432Node(const std::wstring& lowerFullName) {
  const size_t at = lowerFullName.find(L"\\wow6432node");
  return at != std::wstring::npos && at > 0;
}

}  // namespace

// Any other root yields an empty name, which makes ExportKey and ExportValue return Failed.
std::wstring RegExportRootName(HKEY root) {
  if (root == HKEY_CLASSES_ROOT) return L"HKEY_CLASSES_ROOT";
  if (root == HKEY_CURRENT_USER) return L"HKEY_CURRENT_USER";
  if (root == HKEY_LOCAL_MACHINE) return L"HKEY_LOCAL_MACHINE";
  if (root == HKEY_USERS) return L"HKEY_USERS";
  return {};
}

// Both buffers are allocated once here and reused by every WriteKey and WriteValue call; the name
// buffer is counted in wide characters, the data buffer in bytes.
CRegExport::CRegExport() : m_nameBuffer(kNameBufferUnits, 0), m_dataBuffer(kDataBufferSize, 0) {
  m_pieces.emplace_back(kHeader);
}

CRegExport::~CRegExport() = default;

// When IsWow64 reports true, the flag picks the 64-bit or 32-bit view; otherwise plain KEY_READ is
// used.
REGSAM CRegExport::ReadMask(BYTE view64) const {
  REGSAM mask = KEY_READ;
  if (IsWow64()) mask |= view64 ? KEY_WOW64_64KEY : KEY_WOW64_32KEY;
  return mask;
}

// Walks up one path component at a time. For "hklm\a\b" it checks "hklm\a\b", then "hklm\a", then
// "hklm", and returns the length of the first name in m_capturedKeys. A full name is never empty,
// so 0 only means none.
size_t CRegExport::CapturedAncestor(const std::wstring& lowerFullName) const {
  for (std::wstring name = lowerFullName;;) {
    if (m_capturedKeys.count(name)) return name.size();
    const size_t slash = name.rfind(L'\\');
    if (slash == std::wstring::npos) return 0;
    name.resize(slash);
  }
}

void CRegExport::AppendKeyHeader(const std::wstring& fullName) { m_pieces.push_back(L"\r\n[" + fullName + L"]\r\n"); }

CaptureResult CRegExport::ExportKey(HKEY root, const std::wstring& keyPath, BYTE view64) {
  const std::wstring path = StripTrailingBackslashes(keyPath);
  const std::wstring rootName = RegExportRootName(root);
  if (path.empty() || rootName.empty()) return CaptureResult::Failed;
  const std::wstring fullName = FullKeyName(rootName, path);
  // The key or an ancestor was already captured whole, so its original state is already earlier in
  // the text.
  if (CapturedAncestor(mx::ToLower(fullName))) return CaptureResult::Recorded;

  const REGSAM mask = ReadMask(view64);
  CRegistryKey key(nullptr);
  const LONG rc = win::RegOpenKeyEx(root, path.c_str(), 0, mask, key.Receive());
  if (rc == ERROR_FILE_NOT_FOUND) return CaptureResult::Absent;
  if (rc != ERROR_SUCCESS) return CaptureResult::Failed;
  // A key that fails half-way adds nothing: the change it guards will be refused.
  const size_t mark = m_pieces.size();
  // Cleared here so the lists hold only what this capture adds; nested WriteKey calls append to
  // the same lists.
  m_addedKeys.clear();
  m_addedValues.clear();
  const CaptureResult result = WriteKey(key.Handle(), fullName, mask);
  if (result == CaptureResult::Failed) {
    // Set iterators stay valid across later insertions, so each listed entry can still be erased
    // here.
    m_pieces.resize(mark);
    for (const auto& added : m_addedValues) m_capturedValues.erase(added);
    for (const auto& added : m_addedKeys) m_capturedKeys.erase(added);
  }
  m_addedKeys.clear();
  m_addedValues.clear();
  return result;
}

// Only names that were new are listed, so a rollback never removes an entry that an earlier
// capture added.
void CRegExport::NoteCaptured(Captured& names, std::vector<Captured::iterator>& added, std::wstring name) {
  const auto [at, isNew] = names.insert(std::move(name));
  if (isNew) added.push_back(at);
}

CaptureResult CRegExport::WriteKey(HKEY key, const std::wstring& fullName, REGSAM mask) {
  const std::wstring lowerName = mx::ToLower(fullName);
  // A name containing \wow6432node after its root is refused, as is a subkey of that name found
  // during enumeration below.
  if (IsUnderWow6432Node(lowerName)) return CaptureResult::Failed;

  DWORD subKeyCount = 0, maxValueNameLen = 0, maxValueLen = 0;
  if (win::RegQueryInfoKey(key, nullptr, nullptr, nullptr, &subKeyCount, nullptr, nullptr, nullptr, &maxValueNameLen,
                           &maxValueLen, nullptr, nullptr) != ERROR_SUCCESS)
    return CaptureResult::Failed;
  // RegQueryInfoKey reports the longest value name without its terminator, hence >= against the
  // buffer; value sizes are in bytes.
  if (maxValueLen > kDataBufferSize || maxValueNameLen >= kNameBufferUnits) return CaptureResult::Failed;

  // This level's text is held locally and committed only after every value and subkey name was
  // read, so a failure here leaves m_pieces untouched.
  std::vector<std::wstring> pieces;
  std::vector<std::wstring> values;
  pieces.push_back(L"\r\n[" + fullName + L"]\r\n");
  for (DWORD index = 0;; ++index) {
    // RegEnumValue writes the actual lengths back, so both limits must be reset on each iteration.
    DWORD nameLen = kNameBufferUnits;
    DWORD dataLen = kDataBufferSize;
    DWORD type = 0;
    m_nameBuffer[0] = 0;
    const LONG rc = win::RegEnumValue(key, index, m_nameBuffer.data(), &nameLen, nullptr, &type, m_dataBuffer.data(),
                                      &dataLen);
    if (rc == ERROR_NO_MORE_ITEMS) break;
    if (rc != ERROR_SUCCESS) return CaptureResult::Failed;  // too large, or unreadable: not complete
    const std::wstring name(m_nameBuffer.data(), nameLen);
    // A value captured earlier in the run already holds its original state.
    if (m_capturedValues.count(ValueKey(lowerName, name))) continue;
    pieces.push_back(RawLinePart(key, name) + FormatValue(name, type, m_dataBuffer.data(), dataLen));
    values.push_back(name);
  }

  std::vector<std::wstring> subKeys;
  for (DWORD index = 0; index < subKeyCount; ++index) {
    wchar_t name[520] = {};
    if (win::RegEnumKey(key, index, name, 520) != ERROR_SUCCESS) return CaptureResult::Failed;
    // The other view's keys cannot be captured here, and deleting the key would take them along.
    if (mx::EqualsNoCase(name, L"wow6432node")) return CaptureResult::Failed;
    subKeys.emplace_back(name);
  }

  // Values go in before subkeys, so each key's header and values come before its children in the
  // text.
  m_pieces.insert(m_pieces.end(), pieces.begin(), pieces.end());
  for (const auto& v : values) NoteCaptured(m_capturedValues, m_addedValues, ValueKey(lowerName, v));
  for (const auto& name : subKeys) {
    const std::wstring subFull = fullName + L"\\" + name;
    // A subkey captured whole earlier already has its original state in the text; capturing it
    // again would record the current state instead.
    if (CapturedAncestor(mx::ToLower(subFull))) continue;
    CRegistryKey sub(nullptr);
    if (win::RegOpenKeyEx(key, name.c_str(), 0, mask, sub.Receive()) != ERROR_SUCCESS ||
        WriteKey(sub.Handle(), subFull, mask) == CaptureResult::Failed)
      return CaptureResult::Failed;  // ExportKey takes back what this capture added
  }
  // The key is noted only after its whole subtree was written; noting it earlier would make the
  // check above skip every subkey.
  NoteCaptured(m_capturedKeys, m_addedKeys, lowerName);
  return CaptureResult::Recorded;
}

CaptureResult CRegExport::ExportValue(HKEY root, const std::wstring& keyPath, const std::wstring& valueName,
                                      BYTE view64) {
  const std::wstring path = StripTrailingBackslashes(mx::Trim(keyPath));
  const std::wstring rootName = RegExportRootName(root);
  if (path.empty() || rootName.empty()) return CaptureResult::Failed;
  const std::wstring fullName = FullKeyName(rootName, path);
  const std::wstring lowerName = mx::ToLower(fullName);
  if (IsUnderWow6432Node(lowerName)) return CaptureResult::Failed;
  // A value already captured keeps its first recorded state.
  if (m_capturedValues.count(ValueKey(lowerName, valueName))) return CaptureResult::Recorded;

  const REGSAM mask = ReadMask(view64);
  if (const size_t at = CapturedAncestor(lowerName)) {
    // The key or an ancestor was captured before: whatever it did not hold then did not exist.
    if (m_absentKeys.count(lowerName.substr(0, at))) return CaptureResult::Recorded;
    // The key itself was captured whole, and this value is not among its captured values, so it
    // did not exist then and is recorded as deleted.
    if (at == lowerName.size()) {
      AppendKeyHeader(fullName);
      m_pieces.push_back(FormatDeletedValue(valueName));
      m_capturedValues.insert(ValueKey(lowerName, valueName));
    } else {
      // Only an ancestor was captured, so the ancestor's child on this path did not exist then.
      // With the ancestor "hklm\a" and the key "hklm\a\b\c", this yields "HKLM\a\b", recorded as a
      // key to remove.
      const size_t end = lowerName.find(L'\\', at + 1);
      const std::wstring created = fullName.substr(0, end == std::wstring::npos ? fullName.size() : end);
      m_pieces.push_back(L"\r\n[-" + created + L"]\r\n");
      m_capturedKeys.insert(mx::ToLower(created));
      m_absentKeys.insert(mx::ToLower(created));
    }
    return CaptureResult::Recorded;
  }

  CRegistryKey key(nullptr);
  const LONG rc = win::RegOpenKeyEx(root, path.c_str(), 0, mask, key.Receive());
  // A missing key is still Recorded: its highest missing ancestor goes into the text as a key to
  // remove.
  if (rc == ERROR_FILE_NOT_FOUND) return RecordMissingKey(root, rootName, path, mask);
  if (rc != ERROR_SUCCESS) return CaptureResult::Failed;
  return WriteValue(key.Handle(), fullName, valueName);
}

CaptureResult CRegExport::WriteValue(HKEY key, const std::wstring& fullName, const std::wstring& valueName) {
  DWORD type = 0;
  DWORD dataLen = kDataBufferSize;
  const LONG rc = win::RegQueryValueEx(key, valueName.c_str(), nullptr, &type, m_dataBuffer.data(), &dataLen);
  std::wstring line;
  // A value that does not exist yet gets "name"=-, so a restore deletes whatever the repair
  // creates.
  if (rc == ERROR_FILE_NOT_FOUND) {
    line = FormatDeletedValue(valueName);
  } else if (rc == ERROR_SUCCESS) {
    line = RawLinePart(key, valueName) + FormatValue(valueName, type, m_dataBuffer.data(), dataLen);
  } else {
    return CaptureResult::Failed;
  }
  // The header is repeated for every single value, so the line lands under its own key wherever it
  // falls in the text.
  AppendKeyHeader(fullName);
  m_pieces.push_back(std::move(line));
  m_capturedValues.insert(ValueKey(mx::ToLower(fullName), valueName));
  return CaptureResult::Recorded;
}

CaptureResult CRegExport::RecordMissingKey(HKEY root, const std::wstring& rootName, const std::wstring& keyPath,
                                           REGSAM mask) {
  // The change will create the key and perhaps some of its parents: the highest missing one is what a
  // restore must remove.
  std::wstring missing = keyPath;
  // Climbs while the parent is also missing. For "A\B\C" with "A" present and "A\B" missing, it
  // records [-ROOT\A\B]. A path without a backslash is recorded as it is.
  for (;;) {
    const size_t slash = missing.rfind(L'\\');
    if (slash == std::wstring::npos) break;
    const std::wstring parent = missing.substr(0, slash);
    CRegistryKey key(nullptr);
    const LONG rc = win::RegOpenKeyEx(root, parent.c_str(), 0, mask, key.Receive());
    if (rc == ERROR_SUCCESS) break;
    if (rc != ERROR_FILE_NOT_FOUND) return CaptureResult::Failed;
    missing = parent;
  }
  const std::wstring fullName = FullKeyName(rootName, missing);
  m_pieces.push_back(L"\r\n[-" + fullName + L"]\r\n");
  m_capturedKeys.insert(mx::ToLower(fullName));
  m_absentKeys.insert(mx::ToLower(fullName));
  return CaptureResult::Recorded;
}

std::wstring CRegExport::FormatStringValue(const std::wstring& name, const std::wstring& data) {
  return NamePart(name) + L"=\"" + Escape(data) + L"\"\r\n";
}

std::wstring CRegExport::FormatDwordValue(const std::wstring& name, DWORD value) {
  wchar_t digits[9];
  // The buffer holds 8 hex digits plus the terminator: 255 becomes 000000ff.
  std::swprintf(digits, 9, L"%08x", static_cast<unsigned>(value));
  return NamePart(name) + L"=dword:" + digits + L"\r\n";
}

std::wstring CRegExport::FormatBinaryValue(const std::wstring& name, const BYTE* data, DWORD length, DWORD type) {
  std::wstring line = NamePart(name);
  if (type == REG_BINARY) {
    line += L"=hex:";
  } else {
    wchar_t prefix[24];
    // Other types put the type number in hex in the prefix: type 2 gives =hex(2):.
    std::swprintf(prefix, 24, L"=hex(%x):", static_cast<unsigned>(type));
    line += prefix;
  }
  static const wchar_t kHex[] = L"0123456789abcdef";
  // Each byte becomes two lowercase digits, with commas between bytes and none after the last.
  for (DWORD i = 0; i < length; ++i) {
    line += kHex[data[i] >> 4];
    line += kHex[data[i] & 0xF];
    if (i + 1 == length) break;
    line += L',';
    // The editor's own line limit: continue once the line reaches a multiple of 77 characters.
    if (line.size() % 77 <= 2) line += L"\\\r\n  ";
  }
  line += L"\r\n";
  return line;
}

std::wstring CRegExport::FormatDeletedValue(const std::wstring& name) { return NamePart(name) + L"=-\r\n"; }

std::wstring CRegExport::FormatValue(const std::wstring& name, DWORD type, const BYTE* data, DWORD length) {
  // Six bytes a,0,b,0,0,0 give "name"="ab". Data without the trailing zero pair, or with an inner
  // NUL or line break, falls through to the hex(1) form.
  if (type == REG_SZ && length >= 2 && length % 2 == 0) {
    // The plain form reads back as the text plus one terminator: use it only when that is exactly the data.
    const std::wstring text = mx::Utf16LeToWide(std::string_view(reinterpret_cast<const char*>(data), length - 2));
    const bool terminated = data[length - 2] == 0 && data[length - 1] == 0;
    if (terminated && text.find(L'\0') == std::wstring::npos && !HasLineBreak(text))
      return FormatStringValue(name, text);
  }
  if (type == REG_DWORD && length == 4) {
    // The value is assembled from little-endian bytes, so it does not depend on the buffer's
    // alignment.
    const DWORD value = static_cast<DWORD>(data[0]) | static_cast<DWORD>(data[1]) << 8 |
                        static_cast<DWORD>(data[2]) << 16 | static_cast<DWORD>(data[3]) << 24;
    return FormatDwordValue(name, value);
  }
  return FormatBinaryValue(name, data, length, type);
}

// The pieces are joined in capture order, and the import applies them top to bottom.
std::wstring CRegExport::GetText() const {
  std::wstring text;
  for (const auto& piece : m_pieces) text += piece;
  return text;
}

bool CRegExport::SaveToFile(const std::wstring& path, LONG* error) const {
  WriteLogLine(L"Export  Reg To FileName " + path);
  // The bytes FF FE are the UTF-16LE byte-order mark; the text follows in that encoding.
  std::string bytes("\xFF\xFE", 2);
  bytes += mx::WideToUtf16Le(GetText());
  if (const LONG rc = mx::WriteWinFile(path, bytes); rc != ERROR_SUCCESS) {
    // *error is set only on failure; on success it is left as the caller had it.
    if (error) *error = rc;
    WriteLogLine(L"Failed to export : " + path);
    // The undo run's folder reached through a link that leads outside the prefix: the link is named.
    if (rc == ERROR_STOPPED_ON_SYMLINK) WriteLogLine(WriteErrorText(rc));
    return false;
  }
  WriteLogLine(L"Done writing Unicode sign" + path);
  WriteLogLine(L"Sucessfully wrote to : " + path);
  return true;
}
