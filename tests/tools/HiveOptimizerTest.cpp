// The boot-time set-up: the parameter file, BootExecute, the restart offer, and reading the outcome back.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "app/LocalizedStrings.h"
#include "platform/base/FileIO.h"
#include "platform/base/Text.h"
#include "platform/registry/RegistryControl.h"
#include "platform/system/LaunchRecord.h"
#include "platform/system/Module.h"
#include "platform/system/Privileges.h"
#include "platform/system/RestartRequest.h"
#include "platform/win/Message.h"
#include "platform/win/MessageBox.h"
#include "tools/HiveOptimizer.h"
#include "tools/ToolsTestPrefix.h"
#include "support/ScopedEnv.h"
#include "support/TestPaths.h"

namespace {

namespace fs = std::filesystem;

// The four bytes of v, lowest first, matching the little-endian words of the parameter file.
std::string Le32(std::uint32_t v) {
  return std::string{static_cast<char>(v & 0xFF), static_cast<char>(v >> 8 & 0xFF), static_cast<char>(v >> 16 & 0xFF),
                     static_cast<char>(v >> 24)};
}

// Two bytes per wchar_t, low byte first. Only the low 16 bits of each character are kept, so this
// equals UTF-16 only for characters below U+10000.
std::string Utf16(const std::wstring& s) {
  std::string out;
  for (wchar_t c : s) {
    out += static_cast<char>(c & 0xFF);
    out += static_cast<char>(c >> 8 & 0xFF);
  }
  return out;
}

// One per test: a tools prefix, scripted message-box answers, the English strings loaded so
// expected texts match, and launch records cleared so counts start from zero. ParameterFile is the
// file that Install writes and ReadResults reads, under the prefix's C drive.
struct OptimizerWorld {
  toolstest::ToolsPrefix prefix;
  win::ScopedAnswers answers;
  OptimizerWorld() {
    InitLanguageReader(mx::ProgramWinDir() + L"\\eng_kvt.ini");
    mx::ClearRecordedLaunches();
  }
  fs::path ParameterFile() const { return prefix.driveC() / "windows" / "system32" / "ZSNQZSet.bin"; }
};

}  // namespace

TEST(HiveOptimizer, BootExecuteKeepsOtherEntriesAndPutsAutocheckBeforeOurs) {
  struct Case {
    const char* what;
    std::vector<std::wstring> current, expected;
  };
  const std::wstring ours = L"QZBoot64 \\??\\C:\\windows\\system32\\ZSNQZSet.bin";
  // Together the cases show the merge: other programs' entries stay in order, entries starting
  // "QZBoot" in either case are dropped, "autocheck autochk *" is put first when absent, and ours
  // always ends the list.
  const Case kCases[] = {
      {"missing value", {}, {L"autocheck autochk *", ours}},
      {"the usual value", {L"autocheck autochk *"}, {L"autocheck autochk *", ours}},
      {"another program kept", {L"autocheck autochk *", L"otherboot \\??\\C:\\x"},
       {L"autocheck autochk *", L"otherboot \\??\\C:\\x", ours}},
      {"our earlier entries dropped", {L"QZBoot \\??\\C:\\old.bin", L"autocheck autochk *", L"qzboot64 \\??\\x"},
       {L"autocheck autochk *", ours}},
      {"autocheck missing comes first", {L"otherboot"}, {L"autocheck autochk *", L"otherboot", ours}},
  };
  for (const auto& c : kCases) EXPECT_EQ(MergeBootExecute(c.current, ours), c.expected) << c.what;
  // A list survives MakeMultiString followed by ParseMultiString.
  EXPECT_EQ(ParseMultiString(MakeMultiString({L"a", L"bc"})), (std::vector<std::wstring>{L"a", L"bc"}));
}

TEST(HiveOptimizer, InstallWritesTheParameterFileAndTheBootEntryAndRecordsTheRestart) {
  OptimizerWorld world;
  // Starts from an existing BootExecute value; the check on the entries below expects what it held
  // to stay ahead of ours.
  world.prefix.import(LR"(
[HKEY_LOCAL_MACHINE\SYSTEM\CurrentControlSet\Control\Session Manager]
"BootExecute"=hex(7):61,00,75,00,74,00,6f,00,63,00,68,00,65,00,63,00,6b,00,20,00,61,00,75,00,74,00,6f,00,63,00,68,00,6b,00,20,00,2a,00,00,00,6f,00,74,00,68,00,65,00,72,00,00,00,00,00
)");
  // Yes to the restart question should lead to exactly one recorded shutdown launch.
  world.answers.answers.Expect(L"restarts", IDYES);
  HiveOptimizer optimizer;
  // SOFTWARE and SYSTEM (both in system.reg) and the user's hive; never the default user's.
  std::vector<SHiveInfoParams> list;
  // BuildHiveList fills list apart from Install; the test uses that list to build the bytes it
  // expects in the parameter file.
  ASSERT_TRUE(optimizer.BuildHiveList(0x3E, list));
  ASSERT_EQ(optimizer.Install(), 1) << mx::WideToUtf8(optimizer.m_strError);

  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[0].strRegistryName, L"\\REGISTRY\\MACHINE\\SOFTWARE");
  EXPECT_EQ(list[1].strRegistryName, L"\\REGISTRY\\MACHINE\\SYSTEM");
  EXPECT_EQ(list[2].strRegistryName, L"\\REGISTRY\\USER\\S-1-5-21-0-0-0-1000");
  // The recorded size is the host file's size at set-up time.
  EXPECT_EQ(list[2].dwFileSize, fs::file_size(world.prefix.root() / "user.reg"));
  EXPECT_EQ(list[2].strDosPath.substr(0, 3), L"Z:\\");

  std::string bytes;
  ASSERT_TRUE(mx::ReadWholeFile(world.ParameterFile(), bytes));
  // The header's first word equals the number of hives listed (3), followed by 6 and 2. Each entry
  // then gives four words: name length and NT-path length, both in characters since they are
  // wstring sizes, the file size, and 1. The two strings follow in UTF-16 without terminators.
  std::string expected = Le32(3) + Le32(6) + Le32(2);
  for (const auto& e : list)
    expected += Le32(static_cast<DWORD>(e.strRegistryName.size())) + Le32(static_cast<DWORD>(e.strNtPath.size())) +
                Le32(e.dwFileSize) + Le32(1) + Utf16(e.strRegistryName) + Utf16(e.strNtPath);
  EXPECT_EQ(bytes, expected);

  // The value's earlier entries stay, and ours comes last.
  EXPECT_EQ(toolstest::BootExecuteEntries(), (std::vector<std::wstring>{L"autocheck autochk *", L"other",
                                                      L"QZBoot64 \\??\\C:\\windows\\system32\\ZSNQZSet.bin"}));
  auto launches = mx::RecordedLaunches();
  ASSERT_EQ(launches.size(), 1u);
  EXPECT_EQ(launches[0].file, L"shutdown.exe");
  // The restart runs through shutdown.exe with a 60-second delay and the localized notice as its
  // comment.
  EXPECT_EQ(launches[0].parameters, L"-r -t 60 -c \"Your computer will restart in one minute to optimize the registry.\"");

  // A second set-up replaces our entry instead of adding one.
  world.answers.answers.Expect(L"restarts", IDNO);
  // No to the question this time: the entry count staying at 3 shows our entry was replaced, and
  // the launch count stays at 1.
  ASSERT_EQ(optimizer.Install(), 1);
  EXPECT_EQ(toolstest::BootExecuteEntries().size(), 3u);
  EXPECT_EQ(mx::RecordedLaunches().size(), 1u) << "declined: no restart";
}

TEST(HiveOptimizer, AFailedBootEntryLeavesNoParameterFile) {
  OptimizerWorld world;
  world.prefix.import(L"[HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Control\\Session Manager]\n\"X\"=\"1\"\n");
  // A read-only Session Manager key makes the write open fail with code 5, which the error text
  // quotes.
  ASSERT_EQ(mx::reg::SetKeyAccess(HKEY_LOCAL_MACHINE, kSessionManagerKey, KEY_WOW64_64KEY, mx::reg::KeyAccess::ReadOnly),
            ERROR_SUCCESS);
  world.answers.answers.Expect(L"Install failed", IDOK);
  HiveOptimizer optimizer;
  EXPECT_EQ(optimizer.Install(), 0);
  // rfind with position 0 only matches at the start, so this checks the error begins with that
  // text.
  EXPECT_EQ(optimizer.m_strError.rfind(L"Install failed!\r\nFailed to open registry key1\r\nError code 0x05.", 0), 0u);
  EXPECT_EQ(world.answers.answers.pending(), 0u) << "the failure was shown";
  // A failed boot entry must leave neither the parameter file nor a restart behind.
  EXPECT_FALSE(fs::exists(world.ParameterFile()));
  EXPECT_TRUE(mx::RecordedLaunches().empty());
}

// A restart that cannot be arranged (no folder of the user's own keeps the request) fails the set-up, said and
// shown, whether the user asked for the restart now or put it off; nothing restarts and the program goes on.
TEST(HiveOptimizer, ARestartThatCannotBeArrangedFailsTheSetUp) {
  // Each answer gets a fresh world, so one pass cannot leave records or files for the other.
  for (const int answer : {IDYES, IDNO}) {
    SCOPED_TRACE(answer == IDYES ? "restart now" : "put off");
    OptimizerWorld world;
    world.prefix.import(L"[HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Control\\Session Manager]\n\"X\"=\"1\"\n");
    mxtest::TempDir state;
    fs::create_directory(state.path() / "mendrix");
    // A state folder anyone may write to does not count as the user's own, so the restart request
    // cannot be kept there; the test expects it left empty.
    fs::permissions(state.path() / "mendrix", fs::perms::all);  // others may write to it: none of ours
    // Points XDG_STATE_HOME at the temporary folder for this pass only.
    mxtest::ScopedEnv stateHome("XDG_STATE_HOME", state.path().string());
    world.answers.answers.Expect(L"restarts", answer);
    world.answers.answers.Expect(L"Install failed", IDOK);
    // Drains any WM_QUIT already queued, so the last check of this pass sees only what this set-up
    // posted.
    MSG msg{};
    while (win::PeekMessage(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) {
    }  // an earlier test's restart ended its loop so
    HiveOptimizer optimizer;
    EXPECT_EQ(optimizer.Install(), 0);
    EXPECT_EQ(optimizer.m_strError.rfind(L"Install failed!\r\nCannot arrange the restart", 0), 0u)
        << mx::WideToUtf8(optimizer.m_strError);
    EXPECT_EQ(world.answers.answers.pending(), 0u) << "the failure was shown";
    // No restart is requested, whether the answer was now or later.
    EXPECT_EQ(mx::RequestedRestart(), mx::RestartWhen::None);
    EXPECT_TRUE(fs::is_empty(state.path() / "mendrix"));
    EXPECT_FALSE(win::PeekMessage(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) << "the program goes on";
  }
}

// The set-up's failures name any code the platform returns, not only the most common few.
TEST(HiveOptimizer, FormatSystemErrorNamesEveryCodeOfThePlatform) {
  struct Case {
    DWORD code;
    const wchar_t* text;
  };
  // Codes print as lowercase hex without leading zeros, with the platform's text on the next line.
  // A full HRESULT keeps all 32 bits, and an unknown code such as 0x1234 gets an empty second
  // line.
  const Case kCases[] = {
      {ERROR_ACCESS_DENIED, L"Error code 0x05.\r\nAccess is denied."},
      {ERROR_CANTWRITE, L"Error code 0x3f5.\r\nThe configuration registry key could not be written."},
      {ERROR_PRIVILEGE_NOT_HELD, L"Error code 0x522.\r\nA required privilege is not held by the client."},
      {static_cast<DWORD>(HRESULT_FROM_WIN32(ERROR_DISK_FULL)),
       L"Error code 0x80070070.\r\nThere is not enough space on the disk."},
      {0x1234, L"Error code 0x1234.\r\n"},
  };
  for (const Case& c : kCases) EXPECT_EQ(FormatSystemError(c.code), c.text) << c.code;
}

TEST(HiveOptimizer, ReadResultsReadsNameThenPathAndRefusesDamage) {
  OptimizerWorld world;
  HiveOptimizer optimizer;
  // With no parameter file yet, the result is -1.
  EXPECT_EQ(optimizer.ReadResults(), -1);
  // Dereferenced directly because the prefix's user.reg exists, so its NT path is expected to be
  // found.
  std::wstring nt = *mx::NtPathOfHostFile(world.prefix.root() / "user.reg");
  auto entry = [&](DWORD a, DWORD b, DWORD size, const std::wstring& name, const std::wstring& path) {
    return Le32(a) + Le32(b) + Le32(size) + Le32(1) + Utf16(name) + Utf16(path);
  };
  const std::wstring name = L"\\REGISTRY\\USER\\S-1-5-21-0-0-0-1000";
  struct Case {
    const char* what;
    std::string bytes;
    int code;
  };
  // The third word picks the outcome: 2 reads as not run yet (1), 8 as processed (0), and other
  // values give 2. A header shorter than three words gives -2, and a name length past the end of
  // the file gives -3.
  const Case kCases[] = {
      {"not run yet", Le32(1) + Le32(6) + Le32(2), 1},
      {"processed", Le32(1) + Le32(6) + Le32(8) + entry(DWORD(name.size()), DWORD(nt.size()), 5, name, nt), 0},
      {"cut header", Le32(1) + Le32(6), -2},
      {"a length past the file", Le32(1) + Le32(6) + Le32(8) + entry(0x7FFFFFFF, DWORD(nt.size()), 5, name, nt), -3},
      {"another status", Le32(0) + Le32(6) + Le32(5), 2},
  };
  for (const auto& c : kCases) {
    ASSERT_TRUE(mx::WriteFileAtomic(world.ParameterFile(), c.bytes));
    EXPECT_EQ(optimizer.ReadResults(), c.code) << c.what;
  }
  // Puts back the processed file, since the loop left the last case's bytes in place.
  ASSERT_TRUE(mx::WriteFileAtomic(world.ParameterFile(), kCases[1].bytes));
  world.prefix.createFile(L"C:\\dummy");  // keeps drive_c in use
  // Files beside the hive that the boot program never makes: a user's own, kept.
  fs::path leftover = world.prefix.root() / "user.reg.sav.log", backup = world.prefix.root() / "user.reg.bak";
  { std::ofstream(leftover) << "x"; }
  { std::ofstream(backup) << "x"; }
  // The results hold the recorded size 5 read from the file, and as dwLargerSize the hive's
  // current size on disk; files the boot program did not make are left alone.
  ASSERT_EQ(optimizer.ReadResults(), 0);
  ASSERT_EQ(optimizer.m_arrResults.size(), 1u);
  EXPECT_EQ(optimizer.m_arrResults[0].strName, name);
  EXPECT_EQ(optimizer.m_arrResults[0].dwRecordedSize, 5u);
  EXPECT_EQ(optimizer.m_arrResults[0].dwLargerSize, fs::file_size(world.prefix.root() / "user.reg"));
  EXPECT_TRUE(fs::exists(leftover));
  EXPECT_TRUE(fs::exists(backup));
}
