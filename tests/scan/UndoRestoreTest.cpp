// A repair on the worker and its undo through the registry editor, on a copy of the sample prefix; and the
// restore of damaged undo archives.
#include <gtest/gtest.h>
#include <minizip/zip.h>
#include <sys/resource.h>

#include <chrono>
#include <cwchar>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "app/AppSettings.h"
#include "app/LocalizedStrings.h"
#include "platform/base/FileIO.h"
#include "platform/base/Text.h"
#include "platform/registry/Registry.h"
#include "platform/registry/RegistryControl.h"
#include "platform/system/Module.h"
#include "platform/system/Process.h"
#include "platform/win/MessageBox.h"
#include "scan/Backup.h"
#include "scan/BackupSession.h"
#include "scan/BackupZip.h"
#include "scan/CleanThread.h"
#include "scan/ScanManager.h"
#include "scan/UndoRestore.h"
#include "scan/categories/Startup.h"
#include "scan/support/CategoryTestUtil.h"
#include "scan/support/EngineTestSupport.h"
#include "scan/support/RegistryDump.h"
#include "scan/support/RegistryProbe.h"
#include "support/TestPrefix.h"
#include "ui/EngineMessages.h"
#include "ui/ScreenScanObserver.h"

namespace {

using mxtest::Arch;
using mxtest::TestPrefix;
using enginetest::KeyExists;
using enginetest::StringValue;

// Every key and value under a root in one view, one line each, the product key left out (the repair writes
// its counter there). Key names compare without case, as the registry does.
using mxtest::DumpRegistry;

// Zero-pads to eight digits with "%.8d", so 1 becomes "00000001" and 12 becomes "00000012". These
// are the names the tests give records, archives and archive entries.
std::wstring EightDigits(int number) {
  wchar_t text[16];
  std::swprintf(text, 16, L"%.8d", number);
  return text;
}

// Each test works on a fresh copy of the sample prefix with the program's data folder added. The
// language reader is loaded so that GetLocalizedString returns the texts the undo code shows, and
// answers collects the texts that were shown so tests can compare them.
class UndoTest : public ::testing::Test {
 protected:
  // The data folder is added before the language file is read from the program folder. TearDown
  // resets the reader so that no test sees another test's language state.
  void SetUp() override {
    enginetest::AddDataFolder(prefix);
    InitLanguageReader(mx::ProgramWinDir() + L"\\eng_kvt.ini");
  }
  void TearDown() override { ResetLanguageReader(); }

  TestPrefix prefix = TestPrefix::FromFixture();
  win::ScopedAnswers answers;
  CScreenScanObserver boxes;  // tells the user as the undo page does
};

// Pumps the test thread's messages until the log holds the event, or a generous time has passed.
bool WaitForEvent(const enginetest::EventLog& log, const std::string& event) {
  // The events arrive as window messages and reach the log only while messages are pumped. Each
  // round scans the whole log for an exact match and then pauses 5 ms.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (std::chrono::steady_clock::now() < deadline) {
    enginetest::PumpPending();
    for (const auto& e : log.Events())
      if (e == event) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return false;
}

TEST_F(UndoTest, RepairOnTheWorkerThenUndoAllBringsBackBothViews) {
  // Two Run values, one per view, for the startup category. The other keys and values are the ones
  // the stub category's problems point at.
  prefix.import(LR"(
[HKEY_LOCAL_MACHINE\Software\Microsoft\Windows\CurrentVersion\Run]
"QzxAgent"="\"C:\\Qzx\\agent.exe\" /tray"
[HKEY_CURRENT_USER\Software\QzxA\Gone]
"x"="1"
[HKEY_CURRENT_USER\Software\QzxB\Shown]
[HKEY_CURRENT_USER\Software\QzxB\Real\Sub]
"deep"=dword:00000007
[HKEY_CURRENT_USER\Software\QzxMru]
"MRUList"="cab"
"a"="C:\\a.txt"
"b"="C:\\b.txt"
"c"="C:\\gone.txt"
[HKEY_CURRENT_USER\Software\QzxE]
"Blank"="old"
)");
  // import32 writes the 32-bit view: a second Run value, and the QzxW key that the last stub
  // problem names with its final argument 1.
  prefix.import32(LR"(
[HKEY_LOCAL_MACHINE\Software\Microsoft\Windows\CurrentVersion\Run]
"QzxAgent32"="C:\\Qzx\\agent32.exe"
[HKEY_LOCAL_MACHINE\Software\QzxW\Inner]
"bin"=hex:01,02,03
)");
  // The baseline dump is taken after the flush, so the comparison after the undo covers exactly
  // this sample.
  ASSERT_EQ(prefix.flush(), ERROR_SUCCESS);
  const auto before = DumpRegistry();

  CScanManager manager;
  // The startup flag gets the real category, which finds the two Run values. Every other flag gets
  // a stub that reports six fixed problems. The MRU problem names value "c", whose letter the
  // repair must drop from MRUList. The empty-key problem carries QzxB\Real as its detail, and the
  // checks below expect that key, not Shown, to be deleted.
  manager.m_categoryFactory = [](DWORD flag) -> std::unique_ptr<CCategory> {
    if (flag == CATEGORY_STARTUP) return std::make_unique<CStartup>();
    return std::make_unique<mxtest::StubCategory>([](mxtest::StubCategory& c) {
      c.AddProblem(EntryType::MissingClassFile, L"HKEY_CURRENT_USER\\Software\\QzxA\\Gone", L"", L"", L"", 0);
      c.AddProblem(EntryType::EmptyKey, L"HKEY_CURRENT_USER\\Software\\QzxB\\Shown", L"", L"",
                   L"HKEY_CURRENT_USER\\Software\\QzxB\\Real", 0);
      c.AddProblem(EntryType::MissingFileDialogHistoryFile, L"HKEY_CURRENT_USER\\Software\\QzxMru", L"c",
                   L"C:\\gone.txt", L"", 0);
      c.AddProblem(EntryType::MissingSoundFile, L"HKEY_CURRENT_USER\\Software\\QzxE", L"Blank", L"old", L"", 0);
      c.AddProblem(EntryType::MissingSoundFile, L"HKEY_CURRENT_USER\\Software\\QzxE", L"Fresh", L"", L"", 0);
      c.AddProblem(EntryType::UnregisteredClassTypeLib, L"HKEY_LOCAL_MACHINE\\Software\\QzxW", L"", L"", L"", 1);
      return 1;
    });
  };
  manager.CreateCategories(CATEGORY_STARTUP | CATEGORY_SOFTWARE, 2);
  mxtest::ScanSettings settings;
  auto startup = mxtest::RunCategoryScan(*manager.GetCategory(CATEGORY_STARTUP), settings);
  auto others = mxtest::RunCategoryScan(*manager.GetCategory(CATEGORY_SOFTWARE), settings);
  // Two come from the startup category (one Run value per view) and six from the stub.
  ASSERT_EQ(startup.size(), 2u);
  ASSERT_EQ(others.size(), 6u);

  enginetest::EventLog log;
  enginetest::RecordingWindow page(L"QzxRepairPage", &log, "page");
  enginetest::RecordingWindow bar(L"QzxRepairBar", &log, "bar");
  // The observer sends page notifications to the page window and progress to the bar window; each
  // is recorded in log with its tag.
  ASSERT_TRUE(StartRepairRun(manager, std::make_shared<CScreenScanObserver>(page.GetSafeHwnd(), &bar)));
  // 0x407 is the message the failure text names WM_CLEAN_COMPLETED; both of its parameters are
  // zero.
  ASSERT_TRUE(WaitForEvent(log, "page 0x407 0x0 0x0")) << "WM_CLEAN_COMPLETED";
  // The worker is joined before the session ends, so every repair has written its backup before
  // the run's record is closed.
  manager.StopWorkerAndWait();
  EndBackupSession(manager.m_pBackupHolder);

  EXPECT_EQ(manager.GetProblemCount(), 0) << "every problem was fixed";
  std::string lastBarPosition;
  // rfind at position 0 is a prefix test, so the loop keeps the last progress message the bar
  // received. Its first parameter is expected to be 0xd.
  for (const auto& e : log.Events())
    if (e.rfind("bar 0x402 ", 0) == 0) lastBarPosition = e;
  EXPECT_EQ(lastBarPosition, "bar 0x402 0xd 0x0");

  const REGSAM v64 = KEY_WOW64_64KEY, v32 = KEY_WOW64_32KEY;
  const wchar_t* run = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";
  // Each repair kind is checked in its own view. Both Run values are gone, and QzxA went with Gone
  // once it was emptied. The detail key QzxB\Real was deleted while Shown stayed, and the MRU list
  // "cab" lost its "c". Blank was emptied, Fresh was created empty, and QzxW left the 32-bit view.
  EXPECT_EQ(StringValue(HKEY_LOCAL_MACHINE, run, L"QzxAgent", v64), "<no value>");
  EXPECT_EQ(StringValue(HKEY_LOCAL_MACHINE, run, L"QzxAgent32", v32), "<no value>");
  EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, L"Software\\QzxA", v64)) << "the emptied parent went too";
  EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, L"Software\\QzxB\\Real", v64));
  EXPECT_TRUE(KeyExists(HKEY_CURRENT_USER, L"Software\\QzxB\\Shown", v64));
  EXPECT_EQ(StringValue(HKEY_CURRENT_USER, L"Software\\QzxMru", L"MRUList", v64), "ab");
  EXPECT_EQ(StringValue(HKEY_CURRENT_USER, L"Software\\QzxMru", L"c", v64), "<no value>");
  EXPECT_EQ(StringValue(HKEY_CURRENT_USER, L"Software\\QzxE", L"Blank", v64), "");
  EXPECT_EQ(StringValue(HKEY_CURRENT_USER, L"Software\\QzxE", L"Fresh", v64), "");
  EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, L"Software\\QzxW", v32));
  EXPECT_NE(DumpRegistry(), before);

  // Archive(FALSE) reads the record at m_strRecordPath. The repair run left one operation per view
  // in it.
  CBackup record;
  record.m_strRecordPath = record.m_strFolder + L"00000001.rmx";
  ASSERT_EQ(record.Archive(FALSE), 1);
  ASSERT_EQ(record.m_arrOperations.size(), 2u);
  EXPECT_EQ(record.m_strDescription, GetLocalizedString(L"AFX_IDS_APP_TITLE"));
  // The text of the latest restore point contains the partial-backup string.
  EXPECT_NE(StrLatestRestorePoint.find(GetLocalizedString(L"IDS_STR_PARTIAL_BACKUP")), std::wstring::npos);
  // On failure the registry's last error is printed with the assertion.
  ASSERT_EQ(record.UndoAll(&boxes), 1) << mx::WideToUtf8(mx::reg::LastRegistryError());
  // A successful undo shows no message at all.
  EXPECT_TRUE(answers.answers.texts().empty());
  // The whole dump, both views included, must equal the one taken before the repair.
  EXPECT_EQ(DumpRegistry(), before);
  // The entries taken out of the archive for import are gone once the undo ends.
  EXPECT_FALSE(std::filesystem::exists(prefix.hostPath(record.m_strFolder + L"00000001.reg")));
  EXPECT_FALSE(std::filesystem::exists(prefix.hostPath(record.m_strFolder + L"00000002.reg")));
}

// A record whose archive lacks an entry, names an entry outside its folder, or has no archive at all: nothing
// of it is restored.
TEST_F(UndoTest, DamagedArchivesFailTheRestoreAndChangeNothing) {
  // The current value is "now" and every archive entry holds "then". Any import that went through
  // would therefore show in the check at the end of each case.
  prefix.import(LR"(
[HKEY_CURRENT_USER\Software\Qzx]
"v"="now"
)");
  // Only the default backup folder is taken from this record.
  CBackup probe;
  const std::wstring folder = probe.m_strFolder;
  // The entry text is UTF-16LE behind the FF FE byte-order mark, the form of a registry editor
  // file of version 5.00.
  const std::string regText = std::string("\xFF\xFE", 2) + mx::WideToUtf16Le(L"Windows Registry Editor Version 5.00\r\n"
                                                                           L"\r\n[HKEY_CURRENT_USER\\Software\\Qzx]\r\n"
                                                                           L"\"v\"=\"then\"\r\n");
  // Writes a record with one key-tree operation per entry, each naming an archive entry and its
  // view. With zipName set, the archive holds a single entry under that name; with nullptr, no
  // archive is written. Archive(TRUE) stores the record, and the lambda returns the record's path.
  auto writeRun = [&](int number, std::vector<std::pair<std::wstring, BYTE>> entries, const wchar_t* zipName) {
    CBackup run(L"Mx");
    run.m_strArchivePath = folder + EightDigits(number) + L".rxb";
    for (auto& [name, view] : entries) {
      auto op = std::make_unique<COperation>();
      op->m_nType = kOpDeleteKeyTree;
      op->m_arrStrings = {L"waste", name};
      op->m_arrInts = {1};
      op->m_b64BitView = view;
      run.m_arrOperations.push_back(std::move(op));
    }
    if (zipName) {
      BackupZipWriter zip;
      EXPECT_TRUE(zip.Add(zipName, regText));
      std::string bytes;
      EXPECT_TRUE(zip.Finish(bytes));
      EXPECT_TRUE(mx::WriteFileAtomic(prefix.hostPath(run.m_strArchivePath), bytes));
    }
    EXPECT_EQ(run.Archive(TRUE), 1);
    return run.m_strRecordPath;
  };
  struct Case {
    int number;
    std::vector<std::pair<std::wstring, BYTE>> entries;
    const wchar_t* zipName;
    std::vector<std::wstring> messages;
  };
  const std::wstring unzip = GetLocalizedString(L"IDS_UNZIP_ERR");
  const std::wstring failed = GetLocalizedString(L"IDS_STR_UNDO_FAILED");
  const std::wstring damaged = GetLocalizedString(L"IDS_BACKUP_DAMAGED");
  ASSERT_FALSE(unzip.empty());
  ASSERT_FALSE(damaged.empty());
  // Case 2 names an entry in the parent folder, in both the record and the archive. Case 3's
  // record names a plain entry, but the archive holds it under a parent-folder name. Case 4 has no
  // archive, so it expects the unzip message and then the undo-failed one instead of the damaged
  // one.
  const Case kCases[] = {
      {1, {{L"00000001.reg", 0}, {L"00000002.reg", 1}}, L"00000001.reg", {damaged}},  // entry 2 is missing
      {2, {{L"..\\x.reg", 1}}, L"..\\x.reg", {damaged}},
      {3, {{L"00000001.reg", 1}}, L"..\\00000001.reg", {damaged}},
      {4, {{L"00000001.reg", 1}}, nullptr, {unzip, failed}},
      // entry 1 is missing: entry 2, imported first, would have restored half the run
      {5, {{L"00000001.reg", 0}, {L"00000002.reg", 1}}, L"00000002.reg", {damaged}},
  };
  for (const auto& c : kCases) {
    // Messages are collected per case, so each case is compared on its own.
    answers.answers.clear();
    const std::wstring recordPath = writeRun(c.number, c.entries, c.zipName);
    // The flush writes the record and the archive before they are read back.
    ASSERT_EQ(prefix.flush(), ERROR_SUCCESS);
    CBackup record;
    record.m_strRecordPath = recordPath;
    ASSERT_EQ(record.Archive(FALSE), 1);
    // UndoAll returns 0 for every damaged case.
    EXPECT_EQ(record.UndoAll(&boxes), 0) << c.number;
    EXPECT_EQ(answers.answers.texts(), c.messages) << c.number;
    EXPECT_EQ(StringValue(HKEY_CURRENT_USER, L"Software\\Qzx", L"v", KEY_WOW64_64KEY), "now") << c.number;
    // The parent-folder names must not lead to a file being written beside the backup folder.
    EXPECT_FALSE(std::filesystem::exists(prefix.hostPath(folder).parent_path() / "x.reg"));
  }
}

// An archive of under a megabyte whose entry inflates to 900 MB is refused from the zip's directory before
// any of it is inflated: at once, without the memory it asks for, and nothing is imported.
TEST_F(UndoTest, AnArchiveBombIsRefusedBeforeItIsInflated) {
  // 900 << 20 is 943,718,400 bytes, written below as 900 chunks of one MiB.
  constexpr std::uint64_t kBombBytes = 900ull << 20;
  ASSERT_LT(UndoEntryBound(), kBombBytes) << "the sample registry's bound lies far below the bomb";
  prefix.import(LR"(
[HKEY_CURRENT_USER\Software\Qzx]
"v"="now"
)");
  ASSERT_EQ(prefix.flush(), ERROR_SUCCESS);
  CBackup run(L"Mx");
  run.m_strArchivePath = run.m_strFolder + L"00000001.rxb";
  // Views 0 and 1 get entries 00000001.reg and 00000002.reg, from EightDigits(view + 1).
  for (BYTE view : {0, 1}) {
    auto op = std::make_unique<COperation>();
    op->m_nType = kOpDeleteKeyTree;
    op->m_arrStrings = {L"waste", EightDigits(view + 1) + L".reg"};
    op->m_arrInts = {1};
    op->m_b64BitView = view;
    run.m_arrOperations.push_back(std::move(op));
  }
  const auto archive = prefix.hostPath(run.m_strArchivePath);
  {
    // A small, whole entry 2 (imported first), and entry 1 of zeros, deflated a megabyte at a time.
    zipFile zip = zipOpen64(archive.c_str(), APPEND_STATUS_CREATE);
    ASSERT_NE(zip, nullptr);
    zip_fileinfo info{};
    const std::string small = std::string("\xFF\xFE", 2) + mx::WideToUtf16Le(L"Windows Registry Editor Version 5.00\r\n\r\n"
                                                                             L"[HKEY_CURRENT_USER\\Software\\Qzx]\r\n"
                                                                             L"\"v\"=\"then\"\r\n");
    // Entry 2 is added first, deflated at level 9.
    ASSERT_EQ(zipOpenNewFileInZip64(zip, "00000002.reg", &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED, 9, 0), ZIP_OK);
    ASSERT_EQ(zipWriteInFileInZip(zip, small.data(), static_cast<unsigned>(small.size())), ZIP_OK);
    ASSERT_EQ(zipCloseFileInZip(zip), ZIP_OK);
    ASSERT_EQ(zipOpenNewFileInZip64(zip, "00000001.reg", &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED, 9, 0), ZIP_OK);
    const std::string zeros(1 << 20, '\0');
    // Zeros deflate to very little, so the archive stays small while its entry inflates to the
    // full 900 MiB.
    for (std::uint64_t written = 0; written < kBombBytes; written += zeros.size())
      ASSERT_EQ(zipWriteInFileInZip(zip, zeros.data(), static_cast<unsigned>(zeros.size())), ZIP_OK);
    ASSERT_EQ(zipCloseFileInZip(zip), ZIP_OK);
    ASSERT_EQ(zipClose(zip, nullptr), ZIP_OK);
  }
  // The archive is under 2 MiB on disk, against 900 MiB inflated.
  ASSERT_LT(std::filesystem::file_size(archive), 2u << 20);
  ASSERT_EQ(run.Archive(TRUE), 1);

  CBackup record;
  record.m_strRecordPath = run.m_strRecordPath;
  ASSERT_EQ(record.Archive(FALSE), 1);
  // ru_maxrss is the peak resident size in KiB on Linux, so the difference is how far the undo
  // raised the peak. 100 * 1024 KiB is 100 MiB, far below what the entry inflates to.
  struct rusage before {};
  ::getrusage(RUSAGE_SELF, &before);
  EXPECT_EQ(record.UndoAll(&boxes), 0);
  struct rusage after {};
  ::getrusage(RUSAGE_SELF, &after);
  EXPECT_LT(after.ru_maxrss - before.ru_maxrss, 100 * 1024) << "peak memory grew by that many KiB";
  // A single damaged-backup message is shown. Entry 2 is whole but was not imported either, since
  // the value is still "now".
  EXPECT_EQ(answers.answers.texts(), std::vector<std::wstring>{GetLocalizedString(L"IDS_BACKUP_DAMAGED")});
  EXPECT_EQ(StringValue(HKEY_CURRENT_USER, L"Software\\Qzx", L"v", KEY_WOW64_64KEY), "now");
}

// On 32-bit Windows one view, one entry, one editor: the deleted key and the changed value come back, the
// value the repair created goes.
TEST(UndoOn32Bit, OneEntryRestoresTheOnlyView) {
  // A 32-bit machine has one registry view, so the run's record holds a single operation.
  TestPrefix prefix(Arch::Win32);
  enginetest::AddDataFolder(prefix);
  prefix.import(LR"(
[HKEY_CURRENT_USER\Software\Qzx\Gone]
"x"=dword:00000001
[HKEY_CURRENT_USER\Software\Qzx]
"v"="then"
)");
  ASSERT_EQ(prefix.flush(), ERROR_SUCCESS);
  const auto before = DumpRegistry();
  // Backups are recorded for four changes: the key deletion, a changed value, a new value, and a
  // value inside two keys that did not exist.
  BackupHolder holder;
  ASSERT_TRUE(BeginBackupSession(&holder));
  const std::wstring folder = holder.m_pCurrentRun->m_strFolder;
  EXPECT_EQ(DeleteKeyWithBackup(&holder, 1, L"Software\\Qzx\\Gone", TRUE, 0), 1);
  EXPECT_EQ(SetValueWithBackup(&holder, 1, L"Software\\Qzx", L"v", L"now", 0), 1);
  EXPECT_EQ(SetValueWithBackup(&holder, 1, L"Software\\Qzx", L"created", L"", 0), 1);
  EXPECT_EQ(SetValueWithBackup(&holder, 1, L"Software\\Qzx\\New\\Deeper", L"y", L"", 0), 1);
  EndBackupSession(&holder);
  EXPECT_NE(DumpRegistry(), before);

  CBackup record;
  record.m_strRecordPath = folder + L"00000001.rmx";
  ASSERT_EQ(record.Archive(FALSE), 1);
  ASSERT_EQ(record.m_arrOperations.size(), 1u);
  ASSERT_EQ(record.UndoAll(), 1);
  // The dump equals the baseline after the undo, so the created value and the two new keys went
  // too.
  EXPECT_EQ(DumpRegistry(), before);
}

// Values whose lines in user.reg hold bytes that are no UTF-8, which Wine drops as it reads them: a repair that
// deletes one and changes the other, undone, puts both lines back byte for byte, and the key's other lines
// with them.
TEST(UndoOfBytesBeyondUtf8, PutsBackTheLinesTheRepairTook) {
  TestPrefix prefix(Arch::Win64);
  enginetest::AddDataFolder(prefix);
  prefix.import(LR"(
[HKEY_CURRENT_USER\Software\Qzx]
"keep"="1"
)");
  ASSERT_EQ(prefix.flush(), ERROR_SUCCESS);
  // The bytes \xe9\xff are not valid UTF-8. The value named by the first line reads back as
  // "gname" once they are dropped, and the second line uses the str(2) type form.
  const std::string gone = "\"g\xe9\xffname\"=\"C:\\\\g\xe9\xffne.exe\"\n";
  const std::string changed = "\"other\"=str(2):\"%Q\xff%\\\\x.exe\"\n";
  {
    // The lines are appended straight to user.reg with a key header and a #time line, so their
    // bytes reach the file unchanged. ResetRegistry then makes the registry read the file again.
    std::ofstream(prefix.root() / "user.reg", std::ios::app)
        << "\n[Software\\\\QzxRaw] 1796903971\n#time=1dd889dea935fcc\n" << gone << changed;
  }
  mx::reg::ResetRegistry();
  std::string before;
  ASSERT_TRUE(mx::ReadWholeFile(prefix.root() / "user.reg", before));
  // The invalid bytes are dropped on read: both name and data come back without them.
  ASSERT_EQ(StringValue(HKEY_CURRENT_USER, L"Software\\QzxRaw", L"gname", KEY_WOW64_64KEY), "C:\\gne.exe");

  BackupHolder holder;
  ASSERT_TRUE(BeginBackupSession(&holder));
  const std::wstring folder = holder.m_pCurrentRun->m_strFolder;
  EXPECT_EQ(DeleteValueWithBackup(&holder, 1, L"Software\\QzxRaw", L"gname", 1), 1);
  EXPECT_EQ(SetValueWithBackup(&holder, 1, L"Software\\QzxRaw", L"other", L"now", 1), 1);
  EndBackupSession(&holder);
  // The flush makes the repair visible in user.reg, where neither original line may remain.
  ASSERT_EQ(mx::reg::FlushRegistry(), ERROR_SUCCESS);
  std::string repaired;
  ASSERT_TRUE(mx::ReadWholeFile(prefix.root() / "user.reg", repaired));
  EXPECT_EQ(repaired.find(gone), std::string::npos);
  EXPECT_EQ(repaired.find(changed), std::string::npos);

  CBackup record;
  record.m_strRecordPath = folder + L"00000001.rmx";
  ASSERT_EQ(record.Archive(FALSE), 1);
  ASSERT_EQ(record.UndoAll(), 1) << mx::WideToUtf8(mx::reg::LastRegistryError());
  std::string undone;
  ASSERT_TRUE(mx::ReadWholeFile(prefix.root() / "user.reg", undone));
  // Finds the key's header, then the line after its #time line, where the values start. Both
  // original lines must sit there, in order and byte for byte.
  const size_t key = undone.find("\n[Software\\\\QzxRaw] ");
  ASSERT_NE(key, std::string::npos) << undone;
  const size_t values = undone.find('\n', undone.find("#time=", key)) + 1;
  EXPECT_EQ(undone.substr(values, gone.size() + changed.size()), gone + changed) << undone;
}

// An editor stand-in that appends its arguments to a log and ends with a chosen status.
class FakeEditor {
 public:
  // The script appends each argument and a space to calls.txt, then a newline, so each run becomes
  // one line. Owner permissions make it executable, and SetRegeditBinary makes the program run it
  // in place of the editor.
  explicit FakeEditor(int status) {
    const auto script = dir_.path() / "regedit";
    log_ = dir_.path() / "calls.txt";
    std::string body = "#!/bin/sh\nfor a in \"$@\"; do printf '%s ' \"$a\" >> '" + log_.string() +
                       "'; done\necho >> '" + log_.string() + "'\nexit " + std::to_string(status) + "\n";
    EXPECT_TRUE(mx::WriteFileAtomic(script, body));
    std::filesystem::permissions(script, std::filesystem::perms::owner_all);
    mx::SetRegeditBinary(script);
  }
  ~FakeEditor() { mx::SetRegeditBinary({}); }
  // Splits the log on '\n'; only lines ended by a newline are returned, so an empty log gives no
  // calls.
  std::vector<std::string> Calls() const {
    std::string text;
    mx::ReadWholeFile(log_, text);
    std::vector<std::string> lines;
    for (size_t start = 0, end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
      lines.push_back(text.substr(start, end - start));
    return lines;
  }

 private:
  mxtest::TempDir dir_;
  std::filesystem::path log_;
};

TEST_F(UndoTest, NewestEntryFirstEachByTheEditorOfItsView) {
  // The session is begun and ended at once. The record read back from its folder holds two
  // operations.
  BackupHolder holder;
  ASSERT_TRUE(BeginBackupSession(&holder));
  const std::wstring folder = holder.m_pCurrentRun->m_strFolder;
  EndBackupSession(&holder);

  CBackup record;
  record.m_strRecordPath = folder + L"00000001.rmx";
  ASSERT_EQ(record.Archive(FALSE), 1);
  ASSERT_EQ(record.m_arrOperations.size(), 2u);
  {
    // With exit status 0 there are two calls: the 64-bit view with the newer entry 00000002.reg
    // first, then the 32-bit view with 00000001.reg.
    FakeEditor editor(0);
    EXPECT_EQ(record.UndoAll(&boxes), 1);
    const auto calls = editor.Calls();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_NE(calls[0].find("--view=64"), std::string::npos) << calls[0];
    EXPECT_NE(calls[0].find("00000002.reg"), std::string::npos) << calls[0];
    EXPECT_NE(calls[1].find("--view=32"), std::string::npos) << calls[1];
    EXPECT_NE(calls[1].find("00000001.reg"), std::string::npos) << calls[1];
  }
  {
    // With exit status 1 the first call fails and the second is never made. UndoAll returns 0 and
    // shows one undo-failed message.
    FakeEditor editor(1);
    EXPECT_EQ(record.UndoAll(&boxes), 0) << "an editor that fails fails the restore";
    EXPECT_EQ(editor.Calls().size(), 1u);
    EXPECT_EQ(answers.answers.texts(), std::vector<std::wstring>{GetLocalizedString(L"IDS_STR_UNDO_FAILED")});
  }
  // The extracted entry is removed even after the failed call.
  EXPECT_FALSE(std::filesystem::exists(prefix.hostPath(folder + L"00000002.reg")));
}

}  // namespace
