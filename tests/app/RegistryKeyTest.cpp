/*
 * Exercises CRegistryKey against a fresh test prefix per test: opening with and without the right
 * to create, writing and tolerantly reading strings and DWORDs, listing value names, and owning a
 * raw handle. StoredSize reads the byte count and type straight from the registry, so what the
 * class writes is checked without relying on its own reads. All tests work under kKey.
 */
#include "platform/registry/RegistryKey.h"

#include <gtest/gtest.h>

#include "AppTestPrefix.h"

namespace {

constexpr const wchar_t* kKey = L"Software\\Qzx\\Test";

// Returns 0xFFFFFFFF when the key cannot be opened or the value cannot be sized, a count no test
// value reaches, so a missing value fails every size check.
DWORD StoredSize(const wchar_t* key, const wchar_t* value, DWORD* type = nullptr) {
  HKEY h = nullptr;
  if (win::RegOpenKeyEx(HKEY_CURRENT_USER, key, 0, KEY_READ, &h) != ERROR_SUCCESS) return 0xFFFFFFFF;
  DWORD t = 0, cb = 0;
  const LONG rc = win::RegQueryValueEx(h, value, nullptr, &t, nullptr, &cb);
  win::RegCloseKey(h);
  if (type) *type = t;
  return rc == ERROR_SUCCESS ? cb : 0xFFFFFFFF;
}

bool KeyExists(const wchar_t* key) { return apptest::KeyExists(HKEY_CURRENT_USER, key); }

TEST(RegistryKey, ReadOnlyOpenNeverCreatesButReadWriteDoes) {
  mxtest::TestPrefix prefix;
  CRegistryKey reader;
  reader.m_access = KEY_READ;
  // With KEY_READ, Open must not create the key even though its second argument is TRUE; a key
  // left at its default access does.
  EXPECT_FALSE(reader.Open(HKEY_CURRENT_USER, TRUE, kKey));
  EXPECT_FALSE(KeyExists(kKey));

  CRegistryKey writer;
  EXPECT_TRUE(writer.Open(HKEY_CURRENT_USER, TRUE, kKey));
  EXPECT_TRUE(KeyExists(kKey));
}

TEST(RegistryKey, StringsKeepTheirTerminatorAndReadTolerantly) {
  mxtest::TestPrefix prefix;
  prefix.import(LR"(
[HKEY_CURRENT_USER\Software\Qzx\Test]
"Empty"=""
"Bin"=hex:61,00,62,00
"Odd"=hex(1):61,00,62,00,63,00,00
"NoNull"=hex(1):61,00,62,00
"Four"=hex:04,00,00,00
"Dword"=dword:00000007
)");
  CRegistryKey key;
  ASSERT_TRUE(key.Open(HKEY_CURRENT_USER, FALSE, kKey));
  ASSERT_TRUE(key.WriteString(L"Three", L"abc"));
  // Three wide characters plus the terminator make 8 bytes.
  EXPECT_EQ(StoredSize(kKey, L"Three"), 8u);

  std::wstring text = L"unchanged";
  // A REG_BINARY value is refused as a string, and the output keeps its earlier text.
  EXPECT_FALSE(key.ReadString(L"Bin", text));
  EXPECT_EQ(text, L"unchanged");
  EXPECT_TRUE(key.ReadString(L"Empty", text));
  EXPECT_EQ(text, L"");
  // Seven bytes, an odd count, still read as "abc" with the lone last byte ignored; NoNull shows a
  // string without a terminator is read too.
  EXPECT_TRUE(key.ReadString(L"Odd", text));
  EXPECT_EQ(text, L"abc");
  EXPECT_TRUE(key.ReadString(L"NoNull", text));
  EXPECT_EQ(text, L"ab");

  DWORD value = 0;
  // Four bytes of REG_BINARY are refused as a DWORD; only REG_DWORD is read.
  EXPECT_FALSE(key.ReadDWORD(L"Four", value));
  EXPECT_TRUE(key.ReadDWORD(L"Dword", value));
  EXPECT_EQ(value, 7u);
  ASSERT_TRUE(key.WriteDWORD(9, L"New"));
  DWORD type = 0;
  EXPECT_EQ(StoredSize(kKey, L"New", &type), 4u);
  EXPECT_EQ(type, REG_DWORD);
}

TEST(RegistryKey, ValueNamesOfAKeyWithAndWithoutValues) {
  mxtest::TestPrefix prefix;
  prefix.import(LR"(
[HKEY_CURRENT_USER\Software\Qzx\Test\Empty]
[HKEY_CURRENT_USER\Software\Qzx\Test\Two]
"a"="1"
"b"=dword:00000002
)");
  CRegistryKey key;
  ASSERT_TRUE(key.Open(HKEY_CURRENT_USER, FALSE, kKey));
  // The stale entry shows that GetValueNames clears the vector before filling it, so a key without
  // values leaves it empty.
  std::vector<std::wstring> names{L"stale"};
  EXPECT_TRUE(key.GetValueNames(L"Empty", names));
  EXPECT_TRUE(names.empty());
  EXPECT_TRUE(key.GetValueNames(L"Two", names));
  EXPECT_EQ(names, (std::vector<std::wstring>{L"a", L"b"}));
  EXPECT_FALSE(key.GetValueNames(L"Missing", names));
  EXPECT_TRUE(UserRegValueExists(L"Software\\Qzx\\Test\\Two", L"b"));
  EXPECT_FALSE(UserRegValueExists(L"Software\\Qzx\\Test\\Two", L"c"));
}

TEST(RegistryKey, OwnsAReceivedKeyOnceAndClosesItWhenTheLastOwnerGoes) {
  mxtest::TestPrefix prefix;
  prefix.import(LR"(
[HKEY_CURRENT_USER\Software\Qzx\Test]
"Dword"=dword:00000007
)");
  HKEY raw = nullptr;
  {
    // Built from nullptr the key owns nothing until Receive hands RegOpenKeyEx the slot to fill.
    CRegistryKey first(nullptr);
    EXPECT_FALSE(first.IsOpen());
    ASSERT_EQ(win::RegOpenKeyEx(HKEY_CURRENT_USER, kKey, 0, KEY_READ, first.Receive()), ERROR_SUCCESS);
    raw = first.Handle();
    CRegistryKey second = std::move(first);
    EXPECT_FALSE(first.IsOpen());  // NOLINT(bugprone-use-after-move): the moved-from key must not close it too
    DWORD value = 0;
    EXPECT_TRUE(second.ReadDWORD(L"Dword", value));
    EXPECT_EQ(value, 7u);
  }
  DWORD type = 0, cb = 0;
  // Once the last owner left scope the handle was closed, so querying through it now fails with
  // ERROR_INVALID_HANDLE.
  EXPECT_EQ(win::RegQueryValueEx(raw, L"Dword", nullptr, &type, nullptr, &cb), ERROR_INVALID_HANDLE);
}

}  // namespace
