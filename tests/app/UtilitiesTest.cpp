// Shared utilities: paths and folders, tokens, version resources, the recycle bin, system questions and the
// bounded message pump.
#include <gtest/gtest.h>

#include <filesystem>

#include "AppTestPrefix.h"
#include "app/AppPaths.h"
#include "app/DrawingUtils.h"
#include "app/FileVersionInfo.h"
#include "app/SplitPath.h"
#include "app/StringTokens.h"
#include "app/SystemUtils.h"
#include "app/WindowUtils.h"
#include "platform/base/FileIO.h"
#include "platform/fs/FileApi.h"
#include "platform/fs/WinPath.h"
#include "platform/gdi/Gdi.h"
#include "platform/registry/RegistryControl.h"
#include "platform/shell/RecycleBin.h"
#include "platform/system/Wow64Redirection.h"
#include "platform/win/Message.h"
#include "platform/win/Wnd.h"
#include "support/TestPaths.h"

namespace {

namespace fs = std::filesystem;

// AppendPath keeps exactly one backslash at the join when the path ends or the part starts with
// one. An empty side adds nothing. Only one leading backslash of the part is merged, so "\\\\b"
// keeps its second.
TEST(AppendPath, OneBackslashBetween) {
  struct Case {
    const wchar_t* path;
    const wchar_t* part;
    const wchar_t* result;
  };
  const Case kCases[] = {
      {L"C:\\a", L"b", L"C:\\a\\b"},   {L"C:\\a\\", L"\\b", L"C:\\a\\b"}, {L"", L"\\b", L"\\b"},
      {L"C:\\a", L"", L"C:\\a"},       {L"C:\\a", L"\\\\b", L"C:\\a\\\\b"},
  };
  for (const auto& c : kCases) {
    std::wstring path = c.path;
    AppendPath(path, c.part);
    EXPECT_EQ(path, c.result);
  }
}

// n separators give n+1 tokens, with empty tokens kept between adjacent separators. An empty text
// is one empty token.
TEST(StringTokens, SeparatorsGiveOneMoreToken) {
  struct Case {
    const wchar_t* text;
    const wchar_t* separator;
    std::vector<std::wstring> tokens;
  };
  const Case kCases[] = {
      {L"1.2.3.4", L".", {L"1", L"2", L"3", L"4"}},
      {L"1..2", L".", {L"1", L"", L"2"}},
      {L"", L".", {L""}},
      {L"a.b", L"..", {L""}},
  };
  for (const auto& c : kCases) {
    CStringTokens tokens(c.text, c.separator);
    ASSERT_EQ(tokens.GetCount(), static_cast<int>(c.tokens.size()));
    for (int i = 0; i < tokens.GetCount(); ++i) EXPECT_EQ(tokens.GetToken(i), c.tokens[i]);
  }
  // An index above the last token, or a negative one, returns an empty string.
  EXPECT_EQ(CStringTokens(L"1.2.3.4", L".").GetToken(5), L"");
  EXPECT_EQ(CStringTokens(L"1.2.3.4", L".").GetToken(-1), L"");
}

// Only the last dot starts the extension, so agent.tar.gz splits into agent.tar and .gz. The
// directory keeps its leading and trailing backslashes.
TEST(SplitPath, DriveFolderNameExtension) {
  CSplitPath split;
  split.Split(L"C:\\Program Files\\Qzx\\agent.tar.gz");
  EXPECT_EQ(split.GetDrive(), L"C:");
  EXPECT_EQ(split.GetDirectory(), L"\\Program Files\\Qzx\\");
  EXPECT_EQ(split.GetFileName(), L"agent.tar");
  EXPECT_EQ(split.GetExtension(), L".gz");
}

// The first call creates the folder and caches its path. Later calls return the cached path even
// after the shell's AppData value changes.
TEST(Folders, DataFolderIsMadeOnceAndCached) {
  apptest::AppPrefix prefix;
  wchar_t buffer[MAX_PATH] = {};
  ASSERT_TRUE(GetAppDataFolder(buffer));
  EXPECT_STREQ(buffer, apptest::kDataFolder);
  EXPECT_TRUE(fs::is_directory(prefix.hostPath(apptest::kDataFolder)));
  // The shell's answer no longer matters once the folder is known.
  prefix.import(LR"(
[HKEY_CURRENT_USER\Software\Microsoft\Windows\CurrentVersion\Explorer\Shell Folders]
"AppData"="C:\\elsewhere"
)");
  wchar_t again[MAX_PATH] = {};
  ASSERT_TRUE(GetAppDataFolder(again));
  EXPECT_STREQ(again, apptest::kDataFolder);
}

// Wine finds drive paths in any case, so a folder it (or a user) made in another case is the program's folder:
// every folder and file the program makes in the prefix is found there, never made a second time beside it.
TEST(Folders, WhatTheProgramMakesIsFoundInAnyCaseAndNeverDoubled) {
  apptest::AppPrefix prefix;
  const fs::path c = prefix.driveC();
  const fs::path roaming = prefix.hostPath(apptest::kAppData);
  // These folders and the file exist beforehand in other letter cases. The before/after snapshots
  // prove nothing new is added beside them.
  fs::create_directories(roaming / "TARVOLEN" / "mendrix" / "VERSION 1.0" / "partial backups");
  fs::create_directories(c / "windows" / "system32" / "CONFIG" / "twqbakup");
  fs::create_directories(c / "windows" / "syswow64" / "Config" / "TwqBakup");
  prefix.createFile(L"C:\\windows\\system32\\zsnqzset.bin", "old");
  // A sorted listing of every entry under drive C, compared before and after.
  auto tree = [&] {
    std::vector<std::string> out;
    for (const auto& e : fs::recursive_directory_iterator(c)) out.push_back(e.path().string());
    std::sort(out.begin(), out.end());
    return out;
  };
  const auto before = tree();

  wchar_t data[MAX_PATH] = {};
  ASSERT_TRUE(GetAppDataFolder(data));
  const auto resolved = mx::ResolveWinPath(data);
  ASSERT_TRUE(resolved);
  // The data folder resolves to the differently cased folder that already existed.
  EXPECT_EQ(fs::canonical(resolved->host), fs::canonical(roaming / "TARVOLEN" / "mendrix" / "VERSION 1.0"));
  const std::wstring folders[] = {
      std::wstring(data) + L"\\Partial Backups",     // the partial backups
      L"C:\\windows\\system32\\config\\TWQBakup",  // the analysis copies of the hives
      L"C:\\WINDOWS\\SYSWOW64",                     // the DLL installer's system folders
      L"C:\\Windows\\System32",
  };
  // Each folder already exists in another case, so CreateDirectoryPath succeeds without adding an
  // entry.
  for (const auto& folder : folders) EXPECT_TRUE(CreateDirectoryPath(folder)) << folder;
  {
    void* redirection = nullptr;  // the boot-time compaction's parameter file lives in the native system folder
    // Redirection is off so the open in system32 reaches the native folder. It is reverted right
    // after.
    ASSERT_TRUE(win::Wow64DisableWow64FsRedirection(&redirection));
    mx::WinFile parameters;
    // kCreateAlways on a name differing only in case overwrites the existing zsnqzset.bin, as the
    // read below shows.
    EXPECT_EQ(parameters.Open(L"C:\\windows\\system32\\ZSNQZSet.bin", mx::WinFile::kWrite, mx::WinFile::kCreateAlways),
              ERROR_SUCCESS);
    EXPECT_EQ(parameters.Write("new", 3), ERROR_SUCCESS);
    EXPECT_EQ(parameters.Close(), ERROR_SUCCESS);
    win::Wow64RevertWow64FsRedirection(redirection);
  }
  std::string bytes;
  ASSERT_TRUE(mx::ReadWholeFile(c / "windows" / "system32" / "zsnqzset.bin", bytes));
  EXPECT_EQ(bytes, "new");
  EXPECT_EQ(tree(), before);
}

// A trailing backslash is accepted, and a hidden folder still counts as a folder. A regular file
// at the path makes the call fail. FileExists is true for files and folders, and false for empty
// or missing paths.
TEST(Folders, CreateDirectoryPathCountsAFolderByItsDirectoryBit) {
  apptest::AppPrefix prefix;
  EXPECT_TRUE(CreateDirectoryPath(L"C:\\qzx\\a\\b\\"));
  EXPECT_TRUE(fs::is_directory(prefix.hostPath(L"C:\\qzx\\a\\b")));
  mx::SetAttributeOverlay(L"C:\\qzx\\a\\b", FILE_ATTRIBUTE_HIDDEN);
  EXPECT_TRUE(CreateDirectoryPath(L"C:\\qzx\\a\\b")) << "a hidden folder is still a folder";
  prefix.createFile(L"C:\\qzx\\file");
  EXPECT_FALSE(CreateDirectoryPath(L"C:\\qzx\\file"));
  EXPECT_TRUE(FileExists(L"C:\\qzx\\file"));
  EXPECT_TRUE(FileExists(L"C:\\qzx\\a"));
  EXPECT_FALSE(FileExists(L""));
  EXPECT_FALSE(FileExists(L"C:\\qzx\\none"));
}

TEST(Files, RecycleBinTakesTheFileAndRefusesOverlongPaths) {
  apptest::AppPrefix prefix;
  prefix.createFile(L"C:\\qzx\\old.txt", "x");
  const std::wstring path = L"C:\\qzx\\old.txt";
  // The call takes the length and then the pointer. Success removes the file and adds one recycled
  // item.
  EXPECT_TRUE(MoveFileToRecycleBin(path.size(), path.c_str()));
  EXPECT_FALSE(FileExists(path));
  EXPECT_EQ(mx::RecycledItems().size(), 1u);
  // Three characters of "C:\\" plus 517 give a 520-character path, which the call refuses.
  const std::wstring overlong = L"C:\\" + std::wstring(517, L'a');
  EXPECT_FALSE(MoveFileToRecycleBin(overlong.size(), overlong.c_str()));
}

// The first file's fixed version reads as four comma-separated parts and as a three-part dotted
// string. Loading the second fails and leaves the version empty and the translation 0.
TEST(Files, VersionResourcesOfRealFiles) {
  apptest::AppPrefix prefix;
  const fs::path files = mxtest::FixtureDir() / "drive_c-files" / "windows" / "system32";
  std::string bytes;
  ASSERT_TRUE(mx::ReadWholeFile(files / "olepro32.dll", bytes));
  prefix.createFile(L"C:\\qzx\\olepro32.dll", bytes);
  ASSERT_TRUE(mx::ReadWholeFile(files / "msxml2.dll", bytes));
  prefix.createFile(L"C:\\qzx\\msxml2.dll", bytes);

  CFileVersionInfo info;
  ASSERT_TRUE(info.Load(L"C:\\qzx\\olepro32.dll"));
  EXPECT_EQ(info.GetFixedFileVersion(), L"5,0,4522,0");
  EXPECT_EQ(info.QueryFileVersion(), L"5.0.4522");
  EXPECT_FALSE(info.Load(L"C:\\qzx\\msxml2.dll"));
  EXPECT_EQ(info.GetFixedFileVersion(), L"");
  EXPECT_EQ(info.GetTranslation(), 0u);
}

// In a 64-bit prefix IsWow64 is true and redirection can be switched off and back. In a 32-bit
// prefix both fail. IsUserAdmin follows SetUserIsAdmin.
TEST(System, WowAndAdministratorFollowTheMachine) {
  {
    mxtest::TestPrefix prefix(mxtest::Arch::Win64);
    EXPECT_TRUE(IsWow64());
    mx::reg::SetUserIsAdmin(false);
    EXPECT_FALSE(IsUserAdmin());
    void* old = nullptr;
    EXPECT_TRUE(DisableWow64Redirection(&old));
    RevertWow64Redirection(old);
    mx::reg::SetUserIsAdmin(true);
    EXPECT_TRUE(IsUserAdmin());
  }
  mxtest::TestPrefix prefix(mxtest::Arch::Win32);
  EXPECT_FALSE(IsWow64());
  void* old = nullptr;
  EXPECT_FALSE(DisableWow64Redirection(&old));
}

TEST(MessagePump, ElevenMessagesPerCall) {
  class Counter : public win::CWnd {
   public:
    int count = 0;
    LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override {
      if (msg == WM_APP + 1) ++count;
      return CWnd::WindowProc(msg, wParam, lParam);
    }
  } wnd;
  ASSERT_TRUE(wnd.CreateEx(0, L"#32770", L"pump", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr));
  // ctest runs each test in its own process, so the pump's count starts at 0 here.
  ASSERT_EQ(PumpedMessageCount(), 0);
  for (int i = 0; i < 12; ++i) wnd.PostMessage(WM_APP + 1);
  // The pump handles at most eleven messages per call, and its count is back to 0 after each call.
  // Twelve posts leave one for the second call.
  PumpMessages();
  ASSERT_EQ(PumpedMessageCount(), 0);
  EXPECT_EQ(wnd.count, 11);
  PumpMessages();
  EXPECT_EQ(wnd.count, 12);
}

TEST(Drawing, TextFitsWhileSixPixelsAreLeft) {
  // With width 0 the result is the text width plus 9, so subtracting 9 gives the measured width.
  const int measured = GetTextFitWidth(nullptr, nullptr, L"Scan now", 0) - 9;
  ASSERT_GT(measured, 0);
  // A width with at least 6 pixels to spare is returned unchanged. With 5 spare, text width plus 9
  // comes back instead: for a text width of 50, 56 stays 56 and 55 gives 59.
  EXPECT_EQ(GetTextFitWidth(nullptr, nullptr, L"Scan now", measured + 6), measured + 6);
  EXPECT_EQ(GetTextFitWidth(nullptr, nullptr, L"Scan now", measured + 5), measured + 9);
  LOGFONTW big{};
  big.lfHeight = -40;
  // A 40-pixel font measures wider than the default one.
  EXPECT_GT(GetTextFitWidthWithFont(nullptr, L"Scan now", &big, 0) - 9, measured);
}

TEST(Drawing, BitmapsAreCopiedAndStretched) {
  const DWORD red = 0x000000FF;  // 0x00BBGGRR
  const DWORD pixel = 0x00FF0000;  // the same red as 32-bit BGRA bits
  HBITMAP source = win::CreateBitmap(1, 1, 1, 32, &pixel);
  HDC target = win::CreateCompatibleDC(nullptr);
  HBITMAP canvas = win::CreateBitmap(8, 8, 1, 32, nullptr);
  HGDIOBJ old = win::SelectObject(target, canvas);
  // Stretches the 1x1 source into the 4x4 square at (2,2), covering pixels 2 to 5. So (5,5) is red
  // and (6,6) lies outside.
  StretchDrawBitmap(source, target, 2, 2, 4, 4, 1, 1);
  EXPECT_EQ(win::GetPixel(target, 5, 5), red);
  EXPECT_NE(win::GetPixel(target, 6, 6), red);
  // A 1x1 copy to the origin with SRCCOPY puts the source pixel at (0,0).
  DrawBitmap(source, target, 0, 0, 1, 1, SRCCOPY);
  EXPECT_EQ(win::GetPixel(target, 0, 0), red);
  win::SelectObject(target, old);
  win::DeleteObject(canvas);
  win::DeleteObject(source);
  win::DeleteDC(target);
  EXPECT_NE(GetDialogBrush(), nullptr);
}

}  // namespace
