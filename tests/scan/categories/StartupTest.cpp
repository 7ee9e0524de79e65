/*
 * Tests the startup category: Run keys of the machine and the user, including the Run- keys, are
 * imported into a test prefix, the scan runs, and each problem is cut down to its value name, key
 * and 32-bit flag for comparison. Summary also checks the fields that every startup problem is
 * expected to share. The tests cover both registry views, which value types and lengths are read,
 * the default value, the stop event and a 32-bit prefix.
 */
#include "scan/categories/Startup.h"

#include <gtest/gtest.h>

#include "platform/base/Text.h"
#include "platform/win/Sync.h"
#include "scan/support/CategoryTestUtil.h"
#include "support/TestPrefix.h"

namespace {

constexpr const wchar_t* kMachineRun = L"HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion\\Run";
constexpr const wchar_t* kUserRun = L"HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Run";
// The Run- key of the user; the tests expect its values to be checked like those of Run.
constexpr const wchar_t* kUserRunDisabled = L"HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Run-";

// The part of a problem the tests compare; the defaulted == compares all three fields.
struct Reported {
  std::wstring valueName;
  std::wstring key;
  int is32Bit;
  bool operator==(const Reported&) const = default;
};

// Checks the type, the empty alternate key and the single detail of every problem, and keeps the
// rest in the scan's order.
std::vector<Reported> Summary(const std::vector<CProblem>& problems) {
  std::vector<Reported> out;
  for (const CProblem& p : problems) {
    EXPECT_EQ(p.EntryType, EntryType::InvalidStartupEntry);
    EXPECT_EQ(p.AlternateKey, L"");
    EXPECT_EQ(p.m_arrDetails, std::vector<std::wstring>{p.ValueName}) << "detail 0 is the value's name";
    out.push_back({p.ValueName, p.Key, p.m_n32BitEntry});
  }
  return out;
}

// Lets googletest print a readable entry when two lists differ.
std::ostream& operator<<(std::ostream& os, const Reported& r) {
  return os << mx::WideToUtf8(r.valueName) << " @ " << mx::WideToUtf8(r.key) << " 32:" << r.is32Bit;
}

}  // namespace

TEST(StartupEntries, ReportsEachMissingProgramOnceInItsViewAndNothingOnTheUntouchedFixture) {
  mxtest::TestPrefix prefix = mxtest::TestPrefix::FromFixture();
  // The sample fixture alone must give no problems before the import.
  EXPECT_TRUE(mxtest::ScanCategory<CStartup>().empty());

  prefix.import(LR"(
[HKEY_LOCAL_MACHINE\Software\Microsoft\Windows\CurrentVersion\Run]
"QzxAgent"="\"C:\\Qzx\\agent.exe\" /tray"
"Installer"="C:\\windows\\system32\\msiexec.exe /q"
[HKEY_CURRENT_USER\Software\Microsoft\Windows\CurrentVersion\Run]
"QzxUser"="C:\\QzxUser\\user.exe /s"
"Help"="\"C:\\windows\\hh.exe\" start"
[HKEY_CURRENT_USER\Software\Microsoft\Windows\CurrentVersion\Run-]
"QzxOld"=""
)");
  // QzxTray in the 32-bit view is reported with flag 1; the quoted msiexec command there, like the
  // unquoted one and hh.exe in the native view, is not expected as a problem.
  prefix.import32(LR"(
[HKEY_LOCAL_MACHINE\Software\Microsoft\Windows\CurrentVersion\Run]
"QzxTray"="C:\\Qzx32\\tray.exe -min"
"Installer32"="\"C:\\windows\\system32\\msiexec.exe\" /q"
)");
  int result = 0;
  const auto problems = Summary(mxtest::ScanCategory<CStartup>({}, &result));
  // The empty QzxOld value of Run- is reported as well.
  EXPECT_EQ(result, 1);
  // Sorted by detail 0, the value's name.
  const std::vector<Reported> expected = {
      {L"QzxAgent", kMachineRun, 0},
      {L"QzxOld", kUserRunDisabled, 0},
      {L"QzxTray", kMachineRun, 1},
      {L"QzxUser", kUserRun, 0},
  };
  EXPECT_EQ(problems, expected);
}

TEST(StartupEntries, ReadsOnlyStringsThatFitTheBufferAndTestsTheDefaultValue) {
  mxtest::TestPrefix prefix(mxtest::Arch::Win64);
  prefix.createFile(L"C:\\Qzx\\present.exe");
  // Missing programs of 259 and 260 characters, as .reg text ("C:\\" escaped).
  const std::wstring missing259 = L"C:\\\\" + std::wstring(252, L'q') + L".exe";
  const std::wstring missing260 = L"C:\\\\" + std::wstring(253, L'q') + L".exe";
  // The string holds one more character than the path, the doubled backslash, so 260 - 1 = 259.
  ASSERT_EQ(missing259.size() - 1, 259u);
  prefix.import(LR"(
[HKEY_LOCAL_MACHINE\Software\Microsoft\Windows\CurrentVersion\Run]
@="C:\\Qzx\\default.exe"
"Present"="\"C:\\Qzx\\present.exe\" /x"
"Multi"=hex(7):43,00,3a,00,5c,00,00,00,00,00
"Binary"=hex:01,02
"Number"=dword:00000001
"Fits"=")" + missing259 + LR"("
"TooLong"=")" + missing260 + LR"("
)");
  // The default value comes first with an empty name; the 260-character path, the present program,
  // and the multi-string, binary and DWORD values are not reported.
  std::vector<std::wstring> names;
  for (const CProblem& p : mxtest::ScanCategory<CStartup>()) names.push_back(p.ValueName);
  EXPECT_EQ(names, (std::vector<std::wstring>{L"", L"Fits"}));
}

TEST(StartupEntries, AStopRequestEndsTheScanWithTwo) {
  mxtest::TestPrefix prefix(mxtest::Arch::Win64);
  prefix.import(LR"(
[HKEY_LOCAL_MACHINE\Software\Microsoft\Windows\CurrentVersion\Run]
"QzxAgent"="C:\\Qzx\\agent.exe"
)");
  // Created signalled, so the scan stops at once, records nothing and returns 2.
  win::UniqueHandle stop(win::CreateEvent(nullptr, TRUE, TRUE, nullptr));
  HANDLE stopHandle = stop.get();
  CStartup category;
  category.m_pStopEvent = &stopHandle;
  int result = 0;
  EXPECT_TRUE(mxtest::RunCategoryScan(category, {}, &result).empty());
  EXPECT_EQ(result, 2);
}

// On a 32-bit prefix each key is read in one view only, so every problem has the flag 0, including
// the machine's Run- key.
TEST(StartupEntries, OnA32BitSystemEachKeyIsReadOnceInTheNativeView) {
  mxtest::TestPrefix prefix(mxtest::Arch::Win32);
  prefix.import(LR"(
[HKEY_LOCAL_MACHINE\Software\Microsoft\Windows\CurrentVersion\Run-]
"QzxOff"="C:\\Qzx\\off.exe"
[HKEY_CURRENT_USER\Software\Microsoft\Windows\CurrentVersion\Run]
"QzxUser"="C:\\Qzx\\user.exe"
)");
  const std::vector<Reported> expected = {
      {L"QzxOff", L"HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion\\Run-", 0},
      {L"QzxUser", kUserRun, 0},
  };
  EXPECT_EQ(Summary(mxtest::ScanCategory<CStartup>()), expected);
}
