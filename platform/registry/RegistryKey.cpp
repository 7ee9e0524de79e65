/*
 * Wraps the win::Reg* calls around one held handle, m_hKey, using m_access for every open. Open
 * sets m_hKey to the root first and replaces it only with a handle that opened or was created.
 * Close closes m_hKey unless it is null or a predefined root, and is called by the destructor, by
 * move assignment and by Receive. Moves hand the handle over and leave the source null, so only
 * one object ever closes it. The string calls convert between wide text and the little-endian
 * UTF-16 bytes the Reg* calls store.
 */
#include "platform/registry/RegistryKey.h"

#include <cstdint>
#include <cstring>
#include <utility>

// Nulling the source's handle leaves its destructor with nothing to close.
CRegistryKey::CRegistryKey(CRegistryKey&& other) noexcept
    : m_access(other.m_access), m_hKey(std::exchange(other.m_hKey, nullptr)), m_strPath(std::move(other.m_strPath)) {}

CRegistryKey& CRegistryKey::operator=(CRegistryKey&& other) noexcept {
  if (this != &other) {
    // The handle held so far is closed before the other's is taken, so it is not leaked.
    Close();
    m_access = other.m_access;
    m_hKey = std::exchange(other.m_hKey, nullptr);
    m_strPath = std::move(other.m_strPath);
  }
  return *this;
}

bool CRegistryKey::IsRoot(HKEY key) {
  // The predefined roots live at 0x80000000..0x800000FF; they are never closed by us.
  const auto v = reinterpret_cast<std::uintptr_t>(key);
  return v >= 0x80000000u && v <= 0x800000FFu;
}

BOOL CRegistryKey::Open(HKEY root, BOOL createIfMissing, const std::wstring& subKey) {
  // On failure m_hKey stays the root, so Handle() returns it and IsOpen() is true; Close leaves a
  // predefined root open.
  m_hKey = root;
  m_strPath = subKey;
  HKEY opened = nullptr;
  if (win::RegOpenKeyEx(root, subKey.c_str(), 0, m_access, &opened) == ERROR_SUCCESS) {
    m_hKey = opened;
    return TRUE;
  }
  // Only the exact mask KEY_READ blocks creation; KEY_READ | KEY_WOW64_64KEY, for example, still
  // creates.
  if (!createIfMissing || m_access == KEY_READ) return FALSE;
  DWORD disposition = 0;
  if (win::RegCreateKeyEx(root, subKey.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, m_access, nullptr, &opened,
                          &disposition) != ERROR_SUCCESS)
    return FALSE;
  m_hKey = opened;
  return TRUE;
}

void CRegistryKey::Close() {
  if (m_hKey != nullptr && !IsRoot(m_hKey)) win::RegCloseKey(m_hKey);
  m_hKey = nullptr;
}

BOOL CRegistryKey::ReadString(const std::wstring& valueName, std::wstring& out) const {
  DWORD type = 0, size = 0;
  if (win::RegQueryValueEx(m_hKey, valueName.c_str(), nullptr, &type, nullptr, &size) != ERROR_SUCCESS)
    return FALSE;
  if (type != REG_SZ && type != REG_EXPAND_SZ) return FALSE;
  // Room for size bytes plus a guaranteed terminator, whatever the stored length.
  std::vector<BYTE> buffer((static_cast<size_t>(size) + 1) * 2, 0);
  DWORD cb = size;
  if (win::RegQueryValueEx(m_hKey, valueName.c_str(), nullptr, &type, buffer.data(), &cb) == ERROR_SUCCESS &&
      (type == REG_SZ || type == REG_EXPAND_SZ)) {
    std::wstring text;
    for (size_t i = 0; i + 1 < buffer.size(); i += 2) {
      // Units are assembled low byte first, as the bytes are stored.
      const wchar_t unit = static_cast<wchar_t>(buffer[i] | (buffer[i + 1] << 8));
      if (unit == 0) break;
      text.push_back(unit);
    }
    out = std::move(text);
  }
  return TRUE;
}

BOOL CRegistryKey::WriteString(const std::wstring& valueName, const std::wstring& text, BOOL expand) {
  // The two extra bytes stay zero and are the stored terminator: "abc" gives 8 bytes.
  std::vector<BYTE> bytes((text.size() + 1) * 2, 0);
  for (size_t i = 0; i < text.size(); ++i) {
    // Low byte first, whatever the host's byte order.
    bytes[2 * i] = static_cast<BYTE>(text[i] & 0xFF);
    bytes[2 * i + 1] = static_cast<BYTE>((text[i] >> 8) & 0xFF);
  }
  return win::RegSetValueEx(m_hKey, valueName.c_str(), 0, expand ? REG_EXPAND_SZ : REG_SZ, bytes.data(),
                            static_cast<DWORD>(bytes.size())) == ERROR_SUCCESS;
}

BOOL CRegistryKey::ReadDWORD(const std::wstring& valueName, DWORD& out) const {
  DWORD type = 0, value = 0, cb = sizeof(value);
  // cb = 4 admits only four bytes: a longer value fails the query, and out is left unchanged on
  // any failure.
  if (win::RegQueryValueEx(m_hKey, valueName.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(&value), &cb) !=
          ERROR_SUCCESS ||
      type != REG_DWORD)
    return FALSE;
  out = value;
  return TRUE;
}

BOOL CRegistryKey::WriteDWORD(DWORD value, const std::wstring& valueName) {
  // The DWORD's bytes are passed in the host's order.
  return win::RegSetValueEx(m_hKey, valueName.c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value),
                            sizeof(value)) == ERROR_SUCCESS;
}

BOOL CRegistryKey::GetValueNames(const std::wstring& subKey, std::vector<std::wstring>& out) const {
  HKEY sub = nullptr;
  // The sub-key opens with m_access, so the default read-write mask needs write rights here too.
  if (win::RegOpenKeyEx(m_hKey, subKey.c_str(), 0, m_access, &sub) != ERROR_SUCCESS) return FALSE;
  BOOL result = FALSE;
  DWORD count = 0;
  if (win::RegQueryInfoKey(sub, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &count, nullptr, nullptr,
                           nullptr, nullptr) == ERROR_SUCCESS) {
    // out is cleared only once the count is known: a failed open leaves it as it was, and a failed
    // step leaves the names read so far.
    out.clear();
    result = TRUE;
    for (DWORD i = 0; i < count; ++i) {
      wchar_t name[512];
      // cch goes in as the buffer's room in characters and comes back as the name's length without
      // its null, which sizes the string.
      DWORD cch = 512, type = 0;
      if (win::RegEnumValue(sub, i, name, &cch, nullptr, &type, nullptr, nullptr) != ERROR_SUCCESS) {
        result = FALSE;
        break;
      }
      out.emplace_back(name, cch);
    }
  }
  win::RegCloseKey(sub);
  return result;
}

BOOL UserRegValueExists(const std::wstring& subKey, const std::wstring& valueName) {
  CRegistryKey key(HKEY_CURRENT_USER);
  // KEY_READ also keeps Open from creating the key.
  key.m_access = KEY_READ;
  if (!key.Open(HKEY_CURRENT_USER, FALSE, subKey)) return FALSE;
  DWORD type = 0, cb = 0;
  // Null data asks only whether the value is there and how large it is.
  return win::RegQueryValueEx(key.Handle(), valueName.c_str(), nullptr, &type, nullptr, &cb) == ERROR_SUCCESS;
}
