/*
 * Tests the backup machinery: how a run picks the number of its next record, how the last file
 * write sets the run's write error, the byte layout of a record and reading it back, sessions that
 * capture registry changes of each view into a numbered zip archive, the logging of repairs a
 * later registry flush saves, and the zip reader's refusal of damaged input. Most tests build
 * their own prefix with a data folder, which is where a CBackup finds its folder. A BackupHolder
 * carries the open run from BeginBackupSession to EndBackupSession, and the change functions act
 * only while a run is open.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/AppLog.h"
#include "app/AppPaths.h"
#include "app/WriteFailures.h"
#include "platform/base/FileIO.h"
#include "platform/base/Text.h"
#include "platform/registry/Registry.h"
#include "platform/registry/RegistryControl.h"
#include "scan/Backup.h"
#include "scan/BackupSession.h"
#include "scan/BackupZip.h"
#include "scan/support/EngineTestSupport.h"
#include "scan/support/RegistryProbe.h"
#include "support/FakeWineServer.h"
#include "support/TestPrefix.h"

namespace {

using mxtest::Arch;
using mxtest::TestPrefix;

// The run's folder is in the program's own path form, so it is mapped through the prefix to reach
// the files on the host.
std::filesystem::path HostFolder(const TestPrefix& prefix, const CBackup& run) {
  return prefix.hostPath(run.m_strFolder);
}

TEST(Backup, NextNumberFollowsTheHighestRecord) {
  TestPrefix prefix(Arch::Win32);
  enginetest::AddDataFolder(prefix);
  CBackup run;
  ASSERT_FALSE(run.m_strFolder.empty());
  // An empty folder has no records, so numbering starts at 00000001.
  EXPECT_EQ(run.GetNextBackupPath(), run.m_strFolder + L"00000001");
  const auto folder = HostFolder(prefix, run);
  // Only 00000003 and 00000010 count here: the uppercase extension, the .bak and .rxb suffixes,
  // the malformed names and the folder at 305 are all ignored, so the next number is 10 + 1 =
  // 00000011 and the gap below 10 is never filled.
  for (const char* name : {"00000003.rmx", "00000010.rmx", "abc.rmx", "00000050.rmx.bak", "00000060.RMX",
                           "00000080.rxb", "00000090rmx.rmx"})
    ASSERT_TRUE(mx::WriteFileAtomic(folder / name, "x"));
  std::filesystem::create_directory(folder / "00000070.rmx");
  EXPECT_EQ(run.GetNextBackupPath(), run.m_strFolder + L"00000011");
}

// The last write of the run's files decides what the run says of them: a failure names its file and reason, and
// a write that succeeds after it leaves no failure behind in any of the three.
TEST(Backup, TheLastWriteDecidesTheRunsWriteError) {
  TestPrefix prefix(Arch::Win32);
  enginetest::AddDataFolder(prefix);
  CBackup run;
  // A failed write returns false and stores the code, the file and the code's text; the success at
  // 319 clears all three.
  EXPECT_FALSE(run.Written(L"C:\\a.rxb", ERROR_DISK_FULL));
  EXPECT_EQ(run.m_lWriteError, ERROR_DISK_FULL);
  EXPECT_EQ(run.m_strWriteErrorFile, L"C:\\a.rxb");
  EXPECT_EQ(run.m_strWriteErrorText, WriteErrorText(ERROR_DISK_FULL));
  EXPECT_TRUE(run.Written(L"C:\\a.rmx", ERROR_SUCCESS));
  EXPECT_EQ(run.m_lWriteError, ERROR_SUCCESS);
  EXPECT_EQ(run.m_strWriteErrorFile, L"");
  EXPECT_EQ(run.m_strWriteErrorText, L"");
}

TEST(Backup, RecordBytesAndTheirReading) {
  TestPrefix prefix(Arch::Win32);
  enginetest::AddDataFolder(prefix);
  CBackup run(L"Mx");
  // Every byte differs, so the encoding shows the low half 0x05060708 written before the high half
  // 0x01020304.
  run.m_tTime = 0x0102030405060708;
  run.m_nEntryCount = 2;
  for (BYTE view : {0, 1}) {
    auto op = std::make_unique<COperation>();
    op->m_nType = kOpDeleteKeyTree;
    op->m_arrStrings = {L"waste", view ? L"00000002.reg" : L"00000001.reg"};
    op->m_arrInts = {1};
    op->m_b64BitView = view;
    run.m_arrOperations.push_back(std::move(op));
  }
  // A string in record form: the bytes FF FE FF, one byte holding the character count, then each
  // character as two bytes, low first; "Mx" becomes FF FE FF 02 4D 00 78 00.
  auto str = [](const std::string& ascii) {
    std::string out = "\xFF\xFE\xFF";
    out += static_cast<char>(ascii.size());
    for (char c : ascii) out += std::string{c, '\0'};
    return out;
  };
  // Little-endian: 0x8000000A becomes 0A 00 00 80.
  auto i32 = [](std::uint32_t v) {
    return std::string{static_cast<char>(v), static_cast<char>(v >> 8), static_cast<char>(v >> 16),
                       static_cast<char>(v >> 24)};
  };
  // The header ends with the marker word and the 64-bit time as two 32-bit halves, low half first.
  std::string expected = str("Mx") + i32(2) + i32(0) + i32(2) + i32(0x8000000A) + i32(0x05060708) + i32(0x01020304);
  for (int view : {0, 1})
    expected += i32(6) + i32(2) + str("waste") + str(view ? "00000002.reg" : "00000001.reg") + i32(1) + i32(1) +
                i32(0) + i32(0) + i32(view);
  // Each operation's last word is its view, so the two operations differ only there and in their
  // file name.
  EXPECT_EQ(run.EncodeRecord(), expected);

  // Writing picks the next free number, 00000001 in this empty folder, and stores the path in
  // m_strRecordPath.
  ASSERT_EQ(run.Archive(TRUE), 1);
  EXPECT_EQ(run.m_strRecordPath, run.m_strFolder + L"00000001.rmx");
  std::string onDisk;
  ASSERT_TRUE(mx::ReadWholeFile(prefix.hostPath(run.m_strRecordPath), onDisk));
  EXPECT_EQ(onDisk, expected);

  {
    CBackup loaded;
    loaded.m_strRecordPath = run.m_strRecordPath;
    ASSERT_EQ(loaded.Archive(FALSE), 1);
    EXPECT_EQ(loaded.m_strDescription, L"Mx");
    EXPECT_EQ(loaded.m_tTime, 0x0102030405060708);
    ASSERT_EQ(loaded.m_arrOperations.size(), 2u);
    EXPECT_EQ(loaded.m_arrOperations[1]->m_arrStrings[1], L"00000002.reg");
    EXPECT_EQ(loaded.m_arrOperations[1]->m_b64BitView, 1);
    // The loaded copy is changed before it leaves scope, so any write on destruction would show in
    // the file read at 372.
    loaded.m_strDescription = L"changed";
  }
  ASSERT_TRUE(mx::ReadWholeFile(prefix.hostPath(run.m_strRecordPath), onDisk));
  EXPECT_EQ(onDisk, expected) << "a record read back is never written again";

  // The older form keeps a 32-bit time where the marker would be.
  CBackup old;
  // No marker follows the three zero words, so the word 1234 is read as a 32-bit time.
  std::string oldForm = str("Mx") + i32(0) + i32(0) + i32(0) + i32(1234);
  EXPECT_TRUE(old.DecodeRecord(oldForm));
  EXPECT_EQ(old.m_tTime, 1234);

  // Every cut of the record, and absurd counts, fail cleanly.
  for (size_t cut = 0; cut < expected.size(); ++cut) {
    CBackup damaged;
    EXPECT_FALSE(damaged.DecodeRecord(expected.substr(0, cut))) << cut;
  }
  CBackup huge;
  EXPECT_FALSE(huge.DecodeRecord(str("Mx") + i32(0x7FFFFFFF) + i32(0) + i32(0) + i32(1)));
  std::string bigStrings = expected;
  // 8 bytes of description plus 24 of header plus 4 of the first operation's type lands on that
  // operation's string count, replaced by 0x10000000.
  bigStrings.replace(str("Mx").size() + 24 + 4, 4, i32(0x10000000));
  CBackup manyStrings;
  EXPECT_FALSE(manyStrings.DecodeRecord(bigStrings));
}

TEST(Backup, SessionCapturesEachViewIntoItsOwnEntry) {
  TestPrefix prefix(Arch::Win64);
  enginetest::AddDataFolder(prefix);
  // The same key holds a different value in each view: Wide in the 64-bit one, Narrow in the
  // 32-bit one.
  prefix.import(LR"(
[HKEY_LOCAL_MACHINE\Software\Qzx]
"Wide"="64"
)");
  prefix.import32(LR"(
[HKEY_LOCAL_MACHINE\Software\Qzx]
"Narrow"="32"
)");
  BackupHolder holder;
  // With no run open this returns without touching the holder.
  EndBackupSession(&holder);  // nothing open: nothing happens
  ASSERT_TRUE(BeginBackupSession(&holder));
  CBackup* open = holder.m_pCurrentRun;
  ASSERT_NE(open, nullptr);
  EXPECT_FALSE(BeginBackupSession(&holder)) << "a live run is never replaced";
  EXPECT_EQ(holder.m_pCurrentRun, open);

  // Root 2 is the local machine here, and the last argument picks the view: 0 the 32-bit one, 1
  // the 64-bit one, as the reads at 418 and 419 confirm.
  EXPECT_EQ(DeleteValueWithBackup(&holder, 2, L"Software\\Qzx", L"Narrow", 0), 1);
  EXPECT_EQ(SetValueWithBackup(&holder, 2, L"Software\\Qzx", L"Wide", L"new", 1), 1);
  // Deleting a value or key that is already absent counts as success; an unknown root counts as
  // failure.
  EXPECT_EQ(DeleteValueWithBackup(&holder, 2, L"Software\\Qzx", L"Missing", 1), 1) << "already gone: as wanted";
  EXPECT_EQ(DeleteKeyWithBackup(&holder, 2, L"Software\\NotThere", TRUE, 1), 1);
  EXPECT_EQ(DeleteKeyWithBackup(&holder, 7, L"Software\\Qzx", TRUE, 1), 0) << "no such root";
  EXPECT_EQ(enginetest::StringValue(HKEY_LOCAL_MACHINE, L"Software\\Qzx", L"Narrow", KEY_WOW64_32KEY), "<no value>");
  EXPECT_EQ(enginetest::StringValue(HKEY_LOCAL_MACHINE, L"Software\\Qzx", L"Wide", KEY_WOW64_64KEY), "new");

  // The folder is read before EndBackupSession, which clears the holder's run.
  const std::wstring folder = open->m_strFolder;
  EndBackupSession(&holder);
  EXPECT_EQ(holder.m_pCurrentRun, nullptr);
  EXPECT_EQ(DeleteValueWithBackup(&holder, 2, L"Software\\Qzx", L"Wide", 1), 0) << "no run, no change";

  // The session's record takes number 00000001 in the fresh folder and holds one operation per
  // view, the 32-bit one first.
  CBackup record;
  record.m_strRecordPath = folder + L"00000001.rmx";
  ASSERT_EQ(record.Archive(FALSE), 1);
  ASSERT_EQ(record.m_arrOperations.size(), 2u);
  EXPECT_EQ(record.m_nEntryCount, 2);
  EXPECT_EQ(record.m_arrOperations[0]->m_b64BitView, 0);
  EXPECT_EQ(record.m_arrOperations[1]->m_b64BitView, 1);
  // Ending the session leaves no temporary file behind.
  EXPECT_FALSE(std::filesystem::exists(prefix.hostPath(folder + kBackupTempFile)));

  std::string archive;
  ASSERT_TRUE(mx::ReadWholeFile(prefix.hostPath(folder + L"00000001.rxb"), archive));
  BackupZipReader zip;
  ASSERT_TRUE(zip.Open(archive));
  std::vector<std::wstring> names;
  ASSERT_TRUE(zip.EntryNames(names));
  // One .reg entry per view, numbered in the order the operations were recorded.
  EXPECT_EQ(names, (std::vector<std::wstring>{L"00000001.reg", L"00000002.reg"}));
  std::string entry;
  ASSERT_TRUE(zip.Extract(L"00000001.reg", entry));
  // The entry is UTF-16LE with its byte-order mark and restores Narrow's earlier value in the
  // 32-bit view.
  EXPECT_EQ(entry, std::string("\xFF\xFE", 2) + mx::WideToUtf16Le(L"Windows Registry Editor Version 5.00\r\n"
                                                                  L"\r\n[HKEY_LOCAL_MACHINE\\Software\\Qzx]\r\n"
                                                                  L"\"Narrow\"=\"32\"\r\n"));
  ASSERT_TRUE(zip.Extract(L"00000002.reg", entry));
  // The two-byte byte-order mark is skipped before decoding; the 64-bit entry keeps Wide's old
  // value and records Missing as absent.
  const std::wstring wide = mx::Utf16LeToWide(std::string_view(entry).substr(2));
  EXPECT_NE(wide.find(L"\"Wide\"=\"64\"\r\n"), std::wstring::npos) << mx::WideToUtf8(wide);
  EXPECT_NE(wide.find(L"\"Missing\"=-\r\n"), std::wstring::npos) << mx::WideToUtf8(wide);
}

// A recorded run whose changes the registry could not save (Wine held the prefix) is logged not fixed, as it is
// on the disk; the later save that puts the changes there logs each entry fixed then, and the run's write
// failure is withdrawn.
TEST(BackupSession, RepairsKeptInMemoryAreLoggedFixedWhenALaterSaveLandsThem) {
  TestPrefix prefix(Arch::Win64);
  enginetest::AddDataFolder(prefix);
  prefix.import(LR"(
[HKEY_CURRENT_USER\Software\Qzx]
"Gone"="C:\\gone.exe"
)");
  const auto logged = [&] { return mx::WideToUtf8(enginetest::LoggedText(prefix)); };
  CloseAppLog();  // an earlier test in this process may hold the day's log open in its own prefix
  ClearWriteFailures();
  BackupHolder holder;
  ASSERT_TRUE(BeginBackupSession(&holder));
  ASSERT_EQ(DeleteValueWithBackup(&holder, 1, L"Software\\Qzx", L"Gone", 1), 1);
  LogRepairInRun(&holder, L"Attempting to fix Entry: Qzx Gone");
  // The fake server holds the prefix, so the registry cannot save the deletion while the session
  // ends.
  auto wine = std::make_unique<mxtest::FakeWineServer>(prefix.root());
  EXPECT_TRUE(EndBackupSession(&holder)) << "the record landed";
  std::string log = logged();
  const size_t attempt = log.find("Attempting to fix Entry: Qzx Gone");
  ASSERT_NE(attempt, std::string::npos) << log;
  // The attempt line is followed by the not-fixed line, and no fixed line appears anywhere yet.
  EXPECT_NE(log.find(mx::WideToUtf8(kEntryNotFixedLine), attempt), std::string::npos) << log;
  EXPECT_EQ(log.find(mx::WideToUtf8(kEntryFixedLine)), std::string::npos) << log;
  ASSERT_EQ(WriteFailures().size(), 1u);
  EXPECT_EQ(WriteFailures()[0].what, L"The repairs");

  // With the prefix released, the flush saves the change, then logs the saved notice and the
  // attempt again followed by the fixed line.
  wine.reset();
  EXPECT_EQ(mx::reg::FlushRegistry(), ERROR_SUCCESS);
  log = logged();
  const size_t saved = log.find("The repairs kept in memory are saved to the registry now");
  ASSERT_NE(saved, std::string::npos) << log;
  const size_t again = log.find("Attempting to fix Entry: Qzx Gone", saved);
  ASSERT_NE(again, std::string::npos) << log;
  EXPECT_NE(log.find(mx::WideToUtf8(kEntryFixedLine), again), std::string::npos) << log;
  EXPECT_TRUE(WriteFailures().empty()) << "the registry is written after all";
  // After the reset the value is still absent, so the deletion reached the disk.
  mx::reg::ResetRegistry();
  EXPECT_EQ(enginetest::StringValue(HKEY_CURRENT_USER, L"Software\\Qzx", L"Gone", KEY_WOW64_64KEY), "<no value>")
      << "on the disk";

  // A second flush with nothing left to save must not repeat the notice.
  EXPECT_EQ(mx::reg::FlushRegistry(), ERROR_SUCCESS);
  EXPECT_EQ(logged().find("The repairs kept in memory are saved to the registry now", saved + 1), std::string::npos)
      << "told once";
}

TEST(BackupZip, DamagedArchivesAreRefused) {
  BackupZipWriter writer;
  ASSERT_TRUE(writer.Add(L"00000001.reg", std::string(5000, 'a')));
  std::string archive;
  ASSERT_TRUE(writer.Finish(archive));
  // Once Finish has run, the writer accepts no more entries.
  EXPECT_FALSE(writer.Add(L"late.reg", "x"));

  BackupZipReader reader;
  EXPECT_FALSE(reader.Open("not a zip"));
  ASSERT_TRUE(reader.Open(archive));
  std::string content;
  // The limit of 100 bytes is below the entry's 5000, so extraction is refused.
  EXPECT_FALSE(reader.Extract(L"00000001.reg", content, 100)) << "larger than allowed";
  EXPECT_FALSE(reader.Extract(L"00000002.reg", content));
  // A flipped byte in the compressed data shows as a damaged entry, never as content.
  std::string flipped = archive;
  flipped[50] = static_cast<char>(flipped[50] ^ 0x55);
  BackupZipReader damaged;
  // The flipped archive may already be refused by Open; only if it opens must extraction fail.
  if (damaged.Open(flipped)) {
    EXPECT_FALSE(damaged.Extract(L"00000001.reg", content));
  }
}

TEST(Backup, EntryNamesAreOnlyOurOwnForm) {
  // Accepted names are exactly eight digits followed by a lowercase .reg, with no path part,
  // padding or other character.
  for (const wchar_t* good : {L"00000001.reg", L"12345678.reg"}) EXPECT_TRUE(IsValidArchiveEntryName(good)) << good;
  for (const wchar_t* bad : {L"..\\x.reg", L"0000001.reg", L"00000001.REG", L"a/000001.reg", L"00000001.reg ",
                             L"0000000x.reg", L""})
    EXPECT_FALSE(IsValidArchiveEntryName(bad)) << mx::WideToUtf8(bad);
}

}  // namespace
