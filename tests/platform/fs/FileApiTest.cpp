/*
 * Tests the Windows-style file calls on a Win64 test prefix, whose C: paths map to host files.
 * Each failure must leave the error code Windows would set. Find walks FindFirstFile and
 * FindNextFile and checks that the walk ends normally; names are compared in the order returned.
 * The cases cover attributes taken from host permissions, lookups and renames that ignore case,
 * writes that replace a file only when closed, modes under the umask, and refusal to read devices
 * and pipes.
 */
#include "platform/fs/FileApi.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "platform/base/FileIO.h"
#include "platform/base/Text.h"
#include "platform/fs/Drives.h"
#include "support/TestPrefix.h"

namespace {

namespace fs = std::filesystem;

// Names come in the order the find calls return them. When attributes is given, entry i there
// belongs to name i. A failed first call returns an empty list and skips the end check.
std::vector<std::wstring> Find(const wchar_t* pattern, std::vector<DWORD>* attributes = nullptr) {
  std::vector<std::wstring> names;
  WIN32_FIND_DATAW data;
  mx::FindPtr find(win::FindFirstFile(pattern, &data));
  if (!find) return names;
  do {
    names.emplace_back(data.cFileName);
    if (attributes) attributes->push_back(data.dwFileAttributes);
  } while (win::FindNextFile(find.get(), &data));
  // The loop ends only when FindNextFile fails, so the error must be the normal end of the list,
  // not a failure part way.
  EXPECT_EQ(win::GetLastError(), static_cast<DWORD>(ERROR_NO_MORE_FILES));
  return names;
}

class FileApi : public ::testing::Test {
 protected:
  // gtest makes a new fixture for each test, so each test starts with its own prefix.
  mxtest::TestPrefix prefix{mxtest::Arch::Win64};
};

TEST_F(FileApi, AttributesFollowWindows) {
  prefix.createFile(L"C:\\Data\\plain.txt", "x");
  prefix.createFile(L"C:\\Data\\locked.txt", "x");
  // Taking away the owner's write bit on the host is what makes the file read-only to the Windows
  // calls.
  fs::permissions(prefix.hostPath(L"C:\\Data\\locked.txt"), fs::perms::owner_read | fs::perms::group_read);
  EXPECT_EQ(win::GetFileAttributes(L"C:\\data"), FILE_ATTRIBUTE_DIRECTORY);  // exactly, callers compare
  EXPECT_EQ(win::GetFileAttributes(L"C:\\DATA\\PLAIN.TXT"), FILE_ATTRIBUTE_ARCHIVE);
  EXPECT_EQ(win::GetFileAttributes(L"C:\\Data\\locked.txt"), FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_READONLY);
  // A missing file in an existing folder gives ERROR_FILE_NOT_FOUND, while a missing folder gives
  // ERROR_PATH_NOT_FOUND.
  EXPECT_EQ(win::GetFileAttributes(L"C:\\Data\\none.txt"), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(win::GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  EXPECT_EQ(win::GetFileAttributes(L"C:\\None\\none.txt"), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(win::GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));

  // ARCHIVE stays set, and SYSTEM and READONLY are added to it.
  ASSERT_TRUE(win::SetFileAttributes(L"C:\\Data\\plain.txt", FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_READONLY));
  EXPECT_EQ(win::GetFileAttributes(L"C:\\Data\\plain.txt"),
            FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_READONLY);
  // The read-only bit makes DeleteFile fail with access denied.
  EXPECT_FALSE(win::DeleteFile(L"C:\\Data\\plain.txt"));
  EXPECT_EQ(win::GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  // NORMAL clears the bits set above, leaving ARCHIVE. On a folder it leaves exactly DIRECTORY.
  ASSERT_TRUE(win::SetFileAttributes(L"C:\\Data\\plain.txt", FILE_ATTRIBUTE_NORMAL));
  EXPECT_EQ(win::GetFileAttributes(L"C:\\Data\\plain.txt"), FILE_ATTRIBUTE_ARCHIVE);
  ASSERT_TRUE(win::SetFileAttributes(L"C:\\Data", FILE_ATTRIBUTE_NORMAL));
  EXPECT_EQ(win::GetFileAttributes(L"C:\\Data"), FILE_ATTRIBUTE_DIRECTORY);
}

TEST_F(FileApi, CreateDeleteCopyMoveGiveWindowsErrors) {
  EXPECT_TRUE(win::CreateDirectory(L"C:\\New", nullptr));
  // The name differs only in case, so it already exists.
  EXPECT_FALSE(win::CreateDirectory(L"c:\\new", nullptr));
  EXPECT_EQ(win::GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
  EXPECT_FALSE(win::CreateDirectory(L"C:\\Missing\\New", nullptr));
  EXPECT_EQ(win::GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));

  prefix.createFile(L"C:\\New\\a.txt", "alpha");
  prefix.createFile(L"C:\\New\\b.txt", "beta");
  EXPECT_FALSE(win::RemoveDirectory(L"C:\\New"));
  EXPECT_EQ(win::GetLastError(), static_cast<DWORD>(ERROR_DIR_NOT_EMPTY));
  // DeleteFile on a folder gives access denied, not a not-found error.
  EXPECT_FALSE(win::DeleteFile(L"C:\\New"));
  EXPECT_EQ(win::GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  EXPECT_FALSE(win::DeleteFile(L"C:\\New\\none.txt"));
  EXPECT_EQ(win::GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));

  // B.TXT names the existing b.txt, so with fail-if-exists TRUE the copy is refused. With FALSE it
  // overwrites b.txt with a.txt's bytes.
  EXPECT_FALSE(win::CopyFile(L"C:\\New\\a.txt", L"C:\\New\\B.TXT", TRUE));
  EXPECT_EQ(win::GetLastError(), static_cast<DWORD>(ERROR_FILE_EXISTS));
  EXPECT_TRUE(win::CopyFile(L"C:\\New\\a.txt", L"C:\\New\\B.TXT", FALSE));
  std::string bytes;
  EXPECT_EQ(mx::ReadWinFile(L"c:\\new\\b.txt", bytes), ERROR_SUCCESS);
  EXPECT_EQ(bytes, "alpha");

  // MoveFile does not replace an existing target. MoveFileEx with MOVEFILE_REPLACE_EXISTING does.
  EXPECT_FALSE(win::MoveFile(L"C:\\New\\a.txt", L"C:\\New\\b.txt"));
  EXPECT_EQ(win::GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
  EXPECT_TRUE(win::MoveFile(L"C:\\New\\a.txt", L"C:\\New\\c.txt"));
  EXPECT_TRUE(win::MoveFileEx(L"C:\\New\\c.txt", L"C:\\New\\b.txt", MOVEFILE_REPLACE_EXISTING));
  EXPECT_TRUE(win::MoveFile(L"C:\\New\\b.txt", L"C:\\New\\B.txt"));  // a change of case only
  // Only the new spelling is listed, so the case-only rename left one entry.
  EXPECT_EQ(Find(L"C:\\New\\*.txt"), std::vector<std::wstring>{L"B.txt"});
  // The old spelling still finds B.txt. Deleting it empties the folder, so RemoveDirectory
  // succeeds.
  EXPECT_TRUE(win::DeleteFile(L"C:\\New\\b.txt"));
  EXPECT_TRUE(win::RemoveDirectory(L"C:\\New"));
  EXPECT_FALSE(win::MoveFile(L"C:\\Gone.txt", L"C:\\x.txt"));
  EXPECT_EQ(win::GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
}

TEST_F(FileApi, FindListsFoldersAndMatchesPatternsWithoutCase) {
  prefix.createFile(L"C:\\Logs\\b.LOG", "1");
  prefix.createFile(L"C:\\Logs\\a.log", "22");
  prefix.createFile(L"C:\\Logs\\readme", "");
  prefix.createFile(L"C:\\Logs\\Sub\\x.log", "");
  std::vector<DWORD> attributes;
  // The dot entries come first, then the rest in order ignoring case, so Sub is last at index 5
  // and has only the folder attribute.
  EXPECT_EQ(Find(L"C:\\logs\\*", &attributes),
            (std::vector<std::wstring>{L".", L"..", L"a.log", L"b.LOG", L"readme", L"Sub"}));
  EXPECT_EQ(attributes[5], FILE_ATTRIBUTE_DIRECTORY);
  EXPECT_EQ(Find(L"C:\\Logs\\*.log"), (std::vector<std::wstring>{L"a.log", L"b.LOG"}));
  EXPECT_EQ(Find(L"C:\\Logs\\?.LOG"), (std::vector<std::wstring>{L"a.log", L"b.LOG"}));
  // *. matches names with no extension, which includes the dot entries and the folder.
  EXPECT_EQ(Find(L"C:\\Logs\\*."), (std::vector<std::wstring>{L".", L"..", L"readme", L"Sub"}));
  EXPECT_EQ(Find(L"C:\\Logs\\*.*").size(), 6u);
  EXPECT_EQ(Find(L"C:\\*"), (std::vector<std::wstring>{L"Logs", L"windows"}));  // a root has no dot entries
  // A plain path finds that one entry, a folder's own entry exactly FILE_ATTRIBUTE_DIRECTORY.
  attributes.clear();
  EXPECT_EQ(Find(L"c:\\LOGS\\sub", &attributes), std::vector<std::wstring>{L"Sub"});
  EXPECT_EQ(attributes, std::vector<DWORD>{FILE_ATTRIBUTE_DIRECTORY});
  WIN32_FIND_DATAW data;
  // A path ending in a backslash finds nothing.
  EXPECT_EQ(win::FindFirstFile(L"C:\\Logs\\Sub\\", &data), INVALID_FIND_HANDLE);
  // A pattern matching nothing gives ERROR_FILE_NOT_FOUND. A missing folder gives
  // ERROR_PATH_NOT_FOUND.
  EXPECT_EQ(win::FindFirstFile(L"C:\\Logs\\*.txt", &data), INVALID_FIND_HANDLE);
  EXPECT_EQ(win::GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  EXPECT_EQ(win::FindFirstFile(L"C:\\Nope\\*", &data), INVALID_FIND_HANDLE);
  EXPECT_EQ(win::GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
  mx::FindPtr find(win::FindFirstFile(L"C:\\Logs\\a.log", &data));
  ASSERT_TRUE(find);
  // a.log holds the 2 bytes of "22". The write time's high part is nonzero for any time after
  // 1601.
  EXPECT_EQ(data.nFileSizeLow, 2u);
  EXPECT_NE(data.ftLastWriteTime.dwHighDateTime, 0u);
}

TEST_F(FileApi, NewFilesReplaceTheOldOnlyWhenComplete) {
  // Written first, so the create-always open below replaces an existing file.
  ASSERT_EQ(mx::WriteWinFile(L"C:\\windows\\list.kvt", "old"), ERROR_SUCCESS);
  {
    mx::WinFile file;
    // The path differs in case from the one written above but names the same file.
    ASSERT_EQ(file.Open(L"C:\\WINDOWS\\LIST.KVT", mx::WinFile::kWrite, mx::WinFile::kCreateAlways), ERROR_SUCCESS);
    ASSERT_EQ(file.Write("new content", 11), ERROR_SUCCESS);
    std::string during;
    mx::ReadWinFile(L"C:\\windows\\list.kvt", during);
    // Before Close, the old bytes are still what a reader sees.
    EXPECT_EQ(during, "old");
    EXPECT_EQ(file.Close(), ERROR_SUCCESS);
  }
  std::string after;
  mx::ReadWinFile(L"C:\\windows\\list.kvt", after);
  EXPECT_EQ(after, "new content");
  EXPECT_EQ(Find(L"C:\\windows\\*").size(), 5u) << "no temporary file left beside it";

  // Appending in place, reading, and the read-only and missing cases.
  mx::WinFile log;
  // Open-always keeps the existing bytes, so SeekToEnd and Write append. Two rounds give "ab".
  ASSERT_EQ(log.Open(L"C:\\windows\\app.log", mx::WinFile::kWrite, mx::WinFile::kOpenAlways), ERROR_SUCCESS);
  log.SeekToEnd();
  log.Write("a", 1);
  log.Close();
  ASSERT_EQ(log.Open(L"C:\\windows\\app.log", mx::WinFile::kWrite, mx::WinFile::kOpenAlways), ERROR_SUCCESS);
  log.SeekToEnd();
  log.Write("b", 1);
  log.Close();
  mx::WinFile reader;
  ASSERT_EQ(reader.Open(L"C:\\windows\\app.log", mx::WinFile::kRead, mx::WinFile::kOpenExisting), ERROR_SUCCESS);
  char buffer[8];
  DWORD read = 0;
  EXPECT_EQ(reader.Read(buffer, sizeof buffer, &read), ERROR_SUCCESS);
  EXPECT_EQ(std::string(buffer, read), "ab");
  // Once read-only, opening for writing and WriteWinFile both give access denied.
  win::SetFileAttributes(L"C:\\windows\\app.log", FILE_ATTRIBUTE_READONLY);
  mx::WinFile denied;
  EXPECT_EQ(denied.Open(L"C:\\windows\\app.log", mx::WinFile::kWrite, mx::WinFile::kOpenExisting),
            ERROR_ACCESS_DENIED);
  EXPECT_EQ(denied.Open(L"C:\\windows\\none.log", mx::WinFile::kWrite, mx::WinFile::kOpenExisting),
            ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(win::GetFileAttributes(L"C:\\windows\\none.log"), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(mx::WriteWinFile(L"C:\\windows\\app.log", "x"), ERROR_ACCESS_DENIED);
  EXPECT_EQ(mx::WriteWinFile(L"C:\\no\\folder.txt", "x"), ERROR_PATH_NOT_FOUND);
}

// The program's files made through the Windows calls (results, lists, logs) get 0666 less the umask, as open
// gives it; one rewritten whole keeps its mode.
TEST_F(FileApi, NewFilesFollowTheUmask) {
  // For each mask, one file is made by create-always and one by open-always. Both should get 0666
  // less the mask; for 0022 that is 0644.
  for (const mode_t mask : {0077, 0022, 0002}) {
    SCOPED_TRACE(testing::Message() << "umask " << std::oct << mask);
    const mode_t old = ::umask(mask);
    const std::wstring tag = std::to_wstring(mask);
    mx::WinFile list, log;
    const LONG listMade = list.Open(L"C:\\list" + tag + L".kvt", mx::WinFile::kWrite, mx::WinFile::kCreateAlways);
    const LONG logMade = log.Open(L"C:\\app" + tag + L".log", mx::WinFile::kWrite, mx::WinFile::kOpenAlways);
    list.Close();
    log.Close();
    ::umask(old);
    ASSERT_EQ(listMade, ERROR_SUCCESS);
    ASSERT_EQ(logMade, ERROR_SUCCESS);
    for (const std::wstring& made : {L"C:\\list" + tag + L".kvt", L"C:\\app" + tag + L".log"}) {
      struct stat st {};
      ASSERT_EQ(::stat(prefix.hostPath(made).c_str(), &st), 0);
      // Only the permission bits (07777) are compared; the file type bits are masked out.
      EXPECT_EQ(st.st_mode & 07777, 0666 & ~mask) << mx::WideToUtf8(made);
    }
  }
  // to_wstring(0077) gives "63", the decimal value of the octal literal, matching the tag used in
  // the loop.
  const std::wstring again = L"C:\\list" + std::to_wstring(0077) + L".kvt";
  const fs::path kept = prefix.hostPath(again);
  // A mode other than the umask default, so a rewrite that did not keep the mode would show.
  fs::permissions(kept, static_cast<fs::perms>(0640));
  ASSERT_EQ(mx::WriteWinFile(again, "again"), ERROR_SUCCESS);
  EXPECT_EQ(fs::status(kept).permissions(), static_cast<fs::perms>(0640));
}

TEST_F(FileApi, HostDevicesAndPipesAreNeverReadAsFiles) {
  // z: links to the host's root, so Z:\dev\zero reaches the host device.
  std::filesystem::create_directory_symlink("/", prefix.root() / "dosdevices" / "z:");
  mx::ResetDrives();
  // A FIFO at C:\pipe. Reading it would wait for a writer.
  ASSERT_EQ(::mkfifo(prefix.hostPath(L"C:\\pipe").c_str(), 0600), 0);
  std::string bytes;
  // Each of these would block or never end if it were read.
  for (const wchar_t* path : {L"Z:\\dev\\zero", L"C:\\pipe"}) {
    EXPECT_EQ(mx::ReadWinFile(path, bytes), ERROR_ACCESS_DENIED) << mx::WideToUtf8(path);
    mx::WinFile file;
    EXPECT_EQ(file.Open(path, mx::WinFile::kRead, mx::WinFile::kOpenExisting), ERROR_ACCESS_DENIED);
    EXPECT_FALSE(win::CopyFile(path, L"C:\\copy", FALSE));
  }
  prefix.createFile(L"C:\\big.bin", std::string(100, 'x'));
  // The third argument caps the size: 100 bytes exceed 99 but not 100.
  EXPECT_EQ(mx::ReadWinFile(L"C:\\big.bin", bytes, 99), ERROR_FILE_TOO_LARGE);
  EXPECT_EQ(mx::ReadWinFile(L"C:\\big.bin", bytes, 100), ERROR_SUCCESS);
}

}  // namespace
