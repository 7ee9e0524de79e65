/*
 * Lists UserAssist value names from two count keys in the user hive and keeps those whose decoded
 * name starts with a given prefix. IsUserAssistEncoded reads a settings DWORD to decide whether
 * the stored names are ROT13-encoded. ReadKey turns one count key's values into stored and decoded
 * name pairs. CollectUserAssistEntries runs these steps on a local CUserAssSpy and copies the
 * matching pairs into the caller's two lists; the encoding flag must be set before ReadKey runs,
 * because ReadKey reads it.
 */
#include "scan/categories/UserAssSpy.h"

#include <cstdint>
#include <cstring>

#include "platform/base/WinTypes.h"
#include "platform/registry/RegistryKey.h"
#include "platform/registry/Registry.h"

namespace {

constexpr DWORD kNameChars = 512;  // terminator included
// Values with more data than this are skipped before their data is read into the buffer of
// kDataBufferBytes.
constexpr DWORD kMaxDataBytes = 2045;
constexpr DWORD kDataBufferBytes = 2048;
constexpr DWORD kNoEncryptBufferBytes = 80;

// Matches on the decoded name: an empty prefix copies every pair, and a name shorter than the
// prefix never matches.
void CopyMatching(const std::vector<ValuePair>& pairs, const std::wstring& prefix, std::vector<ValuePair>& out) {
  for (const ValuePair& pair : pairs)
    if (pair.decoded.compare(0, prefix.size(), prefix) == 0) out.push_back(pair);
}

}  // namespace

// Any failure counts as encoded; only a REG_DWORD of at least four bytes with a nonzero value
// turns decoding off.
bool IsUserAssistEncoded() {
  CRegistryKey key(nullptr);
  if (win::RegOpenKeyEx(HKEY_CURRENT_USER, kUserAssistSettingsKey, 0, KEY_QUERY_VALUE, key.Receive()) != ERROR_SUCCESS)
    return true;
  unsigned char buffer[kNoEncryptBufferBytes] = {};
  DWORD type = REG_NONE;
  DWORD size = sizeof buffer;
  if (win::RegQueryValueEx(key.Handle(), kUserAssistNoEncryptValue, nullptr, &type, buffer, &size) != ERROR_SUCCESS)
    return true;
  // only a whole DWORD decides; a shorter or other value leaves the names encoded
  if (type != REG_DWORD || size < sizeof(std::uint32_t)) return true;
  std::uint32_t word = 0;
  std::memcpy(&word, buffer, sizeof word);
  return word == 0;
}

// Rotates ASCII letters by 13, so "Ebbg" becomes "Root" and a second call restores the text;
// digits and all other characters stay unchanged.
void Rot13InPlace(std::wstring& text) {
  for (wchar_t& c : text) {
    if (c >= L'a' && c <= L'z')
      c = static_cast<wchar_t>(L'a' + (c - L'a' + 13) % 26);
    else if (c >= L'A' && c <= L'Z')
      c = static_cast<wchar_t>(L'A' + (c - L'A' + 13) % 26);
  }
}

// Clears target first, so a key that does not open, or cannot be queried, yields an empty list.
void CUserAssSpy::ReadKey(const std::wstring& countKeyPath, std::vector<ValuePair>& target) const {
  target.clear();
  CRegistryKey key(nullptr);
  if (win::RegOpenKeyEx(HKEY_CURRENT_USER, countKeyPath.c_str(), 0, KEY_ENUMERATE_SUB_KEYS | KEY_QUERY_VALUE,
                        key.Receive()) != ERROR_SUCCESS)
    return;
  DWORD count = 0;
  // The value count is read once; if values disappear during the loop, ERROR_NO_MORE_ITEMS ends it
  // early.
  if (win::RegQueryInfoKey(key.Handle(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &count, nullptr, nullptr,
                           nullptr, nullptr) != ERROR_SUCCESS)
    return;
  std::vector<wchar_t> name(kNameChars);
  std::vector<BYTE> data(kDataBufferBytes);
  for (DWORD i = 0; i < count; ++i) {
    DWORD nameChars = kNameChars;
    // Passing no data buffer with a zero size asks RegEnumValue for the data size only.
    DWORD size = 0;
    const LONG rc = win::RegEnumValue(key.Handle(), i, name.data(), &nameChars, nullptr, nullptr, nullptr, &size);
    if (rc == ERROR_NO_MORE_ITEMS) break;
    if (rc != ERROR_SUCCESS || size > kMaxDataBytes) continue;
    ValuePair pair;
    // On success nameChars holds the length without the terminator.
    pair.stored.assign(name.data(), nameChars);
    DWORD bytes = kDataBufferBytes;
    // The data only confirms that the value can be read; a failed read drops the pair, and the
    // bytes are not kept.
    if (win::RegQueryValueEx(key.Handle(), pair.stored.c_str(), nullptr, nullptr, data.data(), &bytes) != ERROR_SUCCESS)
      continue;
    pair.decoded = pair.stored;
    if (m_bNamesEncoded) Rot13InPlace(pair.decoded);
    target.push_back(std::move(pair));
  }
}

void CollectUserAssistEntries(const std::wstring& prefix, std::vector<ValuePair>& listA,
                              std::vector<ValuePair>& listB) {
  CUserAssSpy spy;
  // This must be set before the two ReadKey calls, which decode according to this flag.
  spy.m_bNamesEncoded = IsUserAssistEncoded() ? 1 : 0;
  spy.ReadKey(kUserAssistCountKeyA, spy.m_arrFirst);
  spy.ReadKey(kUserAssistCountKeyB, spy.m_arrSecond);
  listA.clear();
  listB.clear();
  CopyMatching(spy.m_arrFirst, prefix, listA);
  CopyMatching(spy.m_arrSecond, prefix, listB);
}
