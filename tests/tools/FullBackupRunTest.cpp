// Full backups end to end: the wait dialog's workers run the registry editor on the sample prefix.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

#include "BackupTestSupport.h"
#include "app/AppPaths.h"
#include "app/AppSettings.h"
#include "app/IniReader.h"
#include "app/LocalizedStrings.h"
#include "app/WriteFailures.h"
#include "platform/base/Prefix.h"
#include "platform/base/Sha256.h"
#include "platform/base/Text.h"
#include "platform/controls/Menu.h"
#include "platform/controls/WindowDC.h"
#include "platform/gdi/Surface.h"
#include "platform/registry/RegistryControl.h"
#include "platform/registry/WineServer.h"
#include "scan/support/RegistryDump.h"
#include "support/PlantedLinks.h"
#include "support/TestPaths.h"
#include "tools/DlgBackupRegistry.h"
#include "tools/DlgRegBackupShow.h"
#include "tools/FullBackupCheck.h"
#include "tools/FullBackups.h"
#include "ui/ModalOverlay.h"

namespace {

using backuptest::BackupTest;
using backuptest::FakeEditor;

// A window of the UI thread that counts the messages it answered while the restore's editor ran.
class Probe : public CDialog {
 public:
  std::atomic<bool>* editorRunning = nullptr;
  std::atomic<int> answeredDuringImport{0};

 protected:
  LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override {
    if (msg == WM_APP + 7) {
      if (editorRunning && *editorRunning) ++answeredDuringImport;
      return 0;
    }
    return CDialog::WindowProc(msg, wParam, lParam);
  }
};

int RunWaitDialog(win::CWnd* main, CDlgRegBackupShow& dialog) {
  RunModalWithOverlay(main, &dialog, IDD_REG_BACKUP_SHOW);
  return dialog.m_nOutcome;
}

std::vector<std::wstring> Backups() {
  std::vector<std::wstring> out;
  ListFullBackups(out);
  return out;
}

TEST_F(BackupTest, FullBackupThenDamageThenRestoreGivesTheBackedUpRegistryInBothViews) {
  ASSERT_EQ(prefix.flush(), ERROR_SUCCESS);
  const auto before = mxtest::DumpRegistry();

  CDlgRegBackupShow backup(&main);
  LetOverlaysRun(1, [&](HWND) {
    EXPECT_TRUE(gdi::SaveWindowPng(backup.m_hWnd, backuptest::RenderingPath("backup-wait-dialog.png")));
  });
  LetOverlaysRun(1);
  ASSERT_EQ(RunWaitDialog(&main, backup), CDlgRegBackupShow::kDone);
  EXPECT_EQ(CheckFullBackup(backup.m_strFile), "");
  EXPECT_EQ(Backups(), std::vector<std::wstring>{backup.m_strFile});

  prefix.import(LR"(
[-HKEY_LOCAL_MACHINE\Software\Microsoft\Windows\CurrentVersion\Uninstall]
[HKEY_LOCAL_MACHINE\Software\Microsoft\Windows NT\CurrentVersion]
"CSDVersion"="damaged"
[HKEY_CURRENT_USER\Control Panel\Desktop]
"BlockSendInputResets"="1"
)");
  prefix.import32(LR"(
[-HKEY_LOCAL_MACHINE\Software\Microsoft\Windows\CurrentVersion\URL\DefaultPrefix]
[HKEY_LOCAL_MACHINE\Software\Microsoft\Windows\CurrentVersion\URL\Prefixes]
"www"="gopher://"
)");
  ASSERT_EQ(prefix.flush(), ERROR_SUCCESS);
  ASSERT_NE(mxtest::DumpRegistry(), before);

  Probe probe;
  ASSERT_TRUE(probe.Create(uitest::kEmptyPopup));
  CDlgRegBackupShow restore(&main);
  restore.m_bRestore = TRUE;
  restore.m_strFile = backup.m_strFile;
  probe.editorRunning = &restore.m_bEditorRunning;
  std::atomic<bool> done{false};
  std::thread poster([&] {
    while (!done) {
      win::PostMessage(probe.m_hWnd, WM_APP + 7, 0, 0);
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  });
  const int outcome = RunWaitDialog(&main, restore);
  done = true;
  poster.join();
  EXPECT_EQ(outcome, CDlgRegBackupShow::kDone);
  EXPECT_GT(probe.answeredDuringImport, 0) << "the UI thread answered while the editor imported";
  EXPECT_EQ(mxtest::DumpRegistry(), before);
  EXPECT_TRUE(Messages().empty());
}

// A backup cut short or changed since it was made is refused before the editor starts: the user is told and
// the registry stays as it was. One that is whole restores, with its record or without.
TEST_F(BackupTest, ADamagedBackupIsRefusedBeforeAnythingIsImported) {
  ASSERT_EQ(prefix.flush(), ERROR_SUCCESS);
  LetOverlaysRun();
  CDlgRegBackupShow backup(&main);
  ASSERT_EQ(RunWaitDialog(&main, backup), CDlgRegBackupShow::kDone);
  std::string whole, record;
  ASSERT_TRUE(mx::ReadWholeFile(prefix.hostPath(backup.m_strFile), whole));
  ASSERT_TRUE(mx::ReadWholeFile(prefix.hostPath(FullBackupRecordPath(backup.m_strFile)), record));
  EXPECT_EQ(record, "size " + std::to_string(whole.size()) + "\nsha256 " + mx::Sha256Hex(whole) + "\n");

  prefix.import(LR"(
[HKEY_CURRENT_USER\Control Panel\Desktop]
"BlockSendInputResets"="1"
)");
  ASSERT_EQ(prefix.flush(), ERROR_SUCCESS);
  const auto changed = mxtest::DumpRegistry();

  // A cut after a whole line: the text still parses, it only ends too early.
  const size_t lineEnd = whole.find(std::string("\r\0\n\0", 4), whole.size() / 10) + 4;
  std::string flipped = whole;
  flipped[whole.size() / 2] ^= 1;
  const std::string header = std::string("\xFF\xFE", 2) + mx::WideToUtf16Le(L"Windows Registry Editor Version 5.00\r\n\r\n");
  struct Case {
    const char* what;
    std::string bytes;
    bool recorded;
    int outcome;
  };
  const Case kCases[] = {
      {"cut at a tenth", whole.substr(0, whole.size() / 10), true, CDlgRegBackupShow::kBackupDamaged},
      {"cut after a line", whole.substr(0, lineEnd), true, CDlgRegBackupShow::kBackupDamaged},
      {"one byte changed", flipped, true, CDlgRegBackupShow::kBackupDamaged},
      {"the header only", header, true, CDlgRegBackupShow::kBackupDamaged},
      {"cut after a line, without a record", whole.substr(0, lineEnd), false, CDlgRegBackupShow::kBackupDamaged},
      {"the header only, without a record", header, false, CDlgRegBackupShow::kBackupDamaged},
      {"whole, without a record", whole, false, CDlgRegBackupShow::kDone},
  };
  int number = 1000;
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    answers.answers.clear();
    LetOverlaysRun();
    const std::wstring copy = GetAppDataFolderPath() + L"\\" + std::to_wstring(++number) + L".reg";
    ASSERT_TRUE(mx::WriteFileAtomic(prefix.hostPath(copy), c.bytes));
    if (c.recorded) {
      ASSERT_TRUE(mx::WriteFileAtomic(prefix.hostPath(FullBackupRecordPath(copy)), record));
    }
    CDlgRegBackupShow restore(&main);
    restore.m_bRestore = TRUE;
    restore.m_strFile = copy;
    EXPECT_EQ(RunWaitDialog(&main, restore), c.outcome);
    if (c.outcome == CDlgRegBackupShow::kDone) {
      EXPECT_TRUE(Messages().empty());
      EXPECT_NE(mxtest::DumpRegistry(), changed);
    } else {
      EXPECT_EQ(Messages(), std::vector<std::wstring>{Text(L"IDS_BACKUP_DAMAGED")});
      EXPECT_EQ(mxtest::DumpRegistry(), changed);
    }
  }
}

// The restore's wait window draws what it is (no window manager frames it): the program's title on its band
// with the icon, and the restore's text whole on a white body, in English, German and Japanese.
TEST_F(BackupTest, TheRestoreWindowDrawsItsTitleBandAndItsTextInEachLanguage) {
  ASSERT_EQ(prefix.flush(), ERROR_SUCCESS);
  LetOverlaysRun();
  CDlgRegBackupShow backup(&main);
  ASSERT_EQ(RunWaitDialog(&main, backup), CDlgRegBackupShow::kDone);
  mxtest::TempDir signals;
  for (const auto& [code, ini] : {std::pair<const char*, const wchar_t*>{"en", L"eng_kvt.ini"},
                                  {"de", L"German_kvt.ini"}, {"ja", L"Japanese_kvt.ini"}}) {
    SCOPED_TRACE(code);
    ResetIniCache();
    ResetLanguageReader();
    InitLanguageReader(mx::ProgramWinDir() + L"\\" + ini);
    answers.answers.clear();
    // The editor runs until the window has been looked at.
    const auto looked = signals.path() / code;
    FakeEditor editor(backuptest::ShellWaitFor(looked) + "; exit 0");
    CDlgRegBackupShow restore(&main);
    restore.m_bRestore = TRUE;
    restore.m_strFile = backup.m_strFile;
    bool shown = false;
    LetOverlaysRun(1, [&](HWND) {
      shown = true;
      for (int waited = 0; !restore.m_bEditorRunning && waited < 1000; ++waited)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      EXPECT_TRUE(restore.m_bEditorRunning) << "the window is looked at while the editor runs";
      wchar_t title[256] = {}, text[512] = {};
      restore.GetWindowText(title, 256);
      EXPECT_EQ(std::wstring(title), Text(L"AFX_IDS_APP_TITLE"));
      win::GetWindowText(restore.m_stProgress.m_hWnd, text, 512);
      std::wstring info = Text(L"IDC_RESTORE_INFO");
      for (size_t at = 0; (at = info.find(L"\\n", at)) != std::wstring::npos;) info.replace(at, 2, L"\n");
      EXPECT_EQ(std::wstring(text), info);
      // The text lies inside the body, under the band.
      RECT client{}, box{};
      restore.GetClientRect(&client);
      win::GetWindowRect(restore.m_stProgress.m_hWnd, &box);
      win::MapWindowPoints(nullptr, restore.m_hWnd, reinterpret_cast<POINT*>(&box), 2);
      EXPECT_GE(box.top, kWaitCaptionHeight);
      EXPECT_LE(box.right, client.right);
      EXPECT_LE(box.bottom, client.bottom);
      // Drawn: the band's blue at its right end, white under the text.
      const auto png = backuptest::RenderingPath((std::string("full-restore-window-") + code + ".png").c_str());
      ASSERT_TRUE(gdi::SaveWindowPng(restore.m_hWnd, png));
      HWND top = win::GetAncestor(restore.m_hWnd, win::GA_ROOT);
      POINT origin{0, 0};
      win::MapWindowPoints(restore.m_hWnd, top, &origin, 1);
      const auto surface = gdi::WindowSurface(top);
      ASSERT_TRUE(surface);
      EXPECT_EQ(surface->GetPixel(origin.x + client.right - 4, origin.y + 4), kWaitCaptionColour) << "the band";
      EXPECT_EQ(surface->GetPixel(origin.x + client.right - 4, origin.y + client.bottom - 4), RGB(255, 255, 255))
          << "the body";
      EXPECT_EQ(surface->GetPixel(origin.x + box.right - 3, origin.y + box.bottom - 3), RGB(255, 255, 255))
          << "the text's background";
      mx::WriteFileAtomic(looked, "");
    });
    EXPECT_EQ(RunWaitDialog(&main, restore), CDlgRegBackupShow::kDone);
    EXPECT_TRUE(shown);
  }
}

// Enter, Esc and a close request do not end the dialog while its worker still reports to it.
TEST_F(BackupTest, TheWaitDialogOutlivesItsWorker) {
  mxtest::TempDir signals;
  const auto tried = signals.path() / "tried";
  FakeEditor slow(backuptest::ShellWaitFor(tried) + "; exit 1");  // fails only once the dialog has been tried
  CDlgRegBackupShow dialog(&main);
  bool stayed = false;
  LetOverlaysRun(1, [&](HWND) {
    EXPECT_EQ(win::GetMenuState(win::GetSystemMenu(dialog.m_hWnd, FALSE), SC_CLOSE, MF_BYCOMMAND) & MF_GRAYED, MF_GRAYED);
    dialog.SendMessage(WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
    dialog.SendMessage(WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
    dialog.SendMessage(WM_CLOSE);
    stayed = win::IsWindow(dialog.m_hWnd) && dialog.m_nOutcome == CDlgRegBackupShow::kPending;
    mx::WriteFileAtomic(tried, "");
  });
  EXPECT_EQ(RunWaitDialog(&main, dialog), CDlgRegBackupShow::kEditorFailed);
  EXPECT_TRUE(stayed);
  EXPECT_TRUE(Backups().empty()) << "the claimed name is given back";
}

// Every way an export can fail leaves no backup and no latest restore point, and the user is told.
TEST_F(BackupTest, AFailedExportRecordsNothingAndSaysSo) {
  CDlgBackupRegistry screen;
  ASSERT_TRUE(screen.Create(&main, 752, 440));
  screen.CreatePages();
  const std::wstring folder = GetAppDataFolderPath();
  const auto hostFolder = prefix.hostPath(folder);
  struct Case {
    const char* what;
    const char* editor;  // shell body of the editor, nullptr for the real one
    bool readOnlyFolder;
  };
  const Case kCases[] = {
      {"read-only data folder", nullptr, true},
      {"editor ends with an error", "exit 1", false},
      {"editor ends well but writes nothing", "exit 0", false},
      {"editor is stopped by a signal", "kill -9 $$", false},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    StrLatestRestorePoint = L"earlier";
    answers.answers.clear();
    LetOverlaysRun();
    std::optional<FakeEditor> editor;
    if (c.editor) editor.emplace(c.editor);
    if (c.readOnlyFolder)
      std::filesystem::permissions(hostFolder, std::filesystem::perms::owner_write, std::filesystem::perm_options::remove);
    screen.OnTakeFullBackup();
    std::filesystem::permissions(hostFolder, std::filesystem::perms::owner_write, std::filesystem::perm_options::add);
    EXPECT_EQ(StrLatestRestorePoint, L"earlier");
    EXPECT_TRUE(Backups().empty());
    EXPECT_EQ(Messages(), std::vector<std::wstring>{Text(L"IDS_FULL_BACKUP_FAILED")});
  }
}

// A backup the data folder refuses names the file it would have been and why: a link on the folder's way that
// leads outside the prefix (named, with where it leads), a folder its owner may not write in.
TEST_F(BackupTest, ARefusedFullBackupNamesItsFileAndWhy) {
  CDlgBackupRegistry screen;
  ASSERT_TRUE(screen.Create(&main, 752, 440));
  screen.CreatePages();
  const std::wstring folder = GetAppDataFolderPath();
  const auto hostFolder = prefix.hostPath(folder);
  mxtest::TempDir outside;
  for (const bool linked : {false, true}) {
    SCOPED_TRACE(linked ? "linked outside" : "read-only");
    ClearWriteFailures();
    LetOverlaysRun();
    if (linked)
      mxtest::PlantLink(prefix.root(), hostFolder, true, true, outside.path());
    else
      std::filesystem::permissions(hostFolder, std::filesystem::perms::owner_write, std::filesystem::perm_options::remove);
    screen.OnTakeFullBackup();
    if (!linked)
      std::filesystem::permissions(hostFolder, std::filesystem::perms::owner_write, std::filesystem::perm_options::add);
    EXPECT_TRUE(Backups().empty());
    const std::vector<WriteFailure> failures = WriteFailures();
    ASSERT_EQ(failures.size(), 1u);
    const std::string told = mx::WideToUtf8(DescribeWriteFailure(failures[0]));
    EXPECT_EQ(told.rfind("The registry backup could not be written to " + mx::WideToUtf8(folder) + "\\", 0), 0u) << told;
    EXPECT_NE(told.find(".reg: "), std::string::npos) << told;
    const std::string why = linked ? hostFolder.string() + " leads outside the prefix, to " : "the folder is read-only";
    EXPECT_NE(told.find(why), std::string::npos) << told;
  }
}

// Wine's server marks a prefix it holds with a lock that another process owns.
class WineHolder {
 public:
  explicit WineHolder(const std::filesystem::path& prefixDir) : dir_(mx::reg::WineServerDir(prefixDir)) {
    std::filesystem::create_directories(dir_);
    const std::string lock = (dir_ / "lock").string();
    int ready[2];
    EXPECT_EQ(::pipe(ready), 0);
    pid_ = ::fork();
    if (pid_ == 0) {
      int fd = ::open(lock.c_str(), O_RDWR | O_CREAT, 0600);
      struct flock l {};
      l.l_type = F_WRLCK;
      l.l_whence = SEEK_SET;
      ::fcntl(fd, F_SETLKW, &l);
      char c = 1;
      (void)::write(ready[1], &c, 1);
      for (;;) ::pause();
    }
    char c = 0;
    (void)::read(ready[0], &c, 1);
    ::close(ready[0]);
    ::close(ready[1]);
  }
  ~WineHolder() {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
    std::filesystem::remove_all(dir_);
  }

 private:
  std::filesystem::path dir_;
  pid_t pid_ = -1;
};

TEST_F(BackupTest, ARestoreWhileWineHoldsThePrefixChangesNothingAndSaysWhy) {
  ASSERT_EQ(prefix.flush(), ERROR_SUCCESS);
  LetOverlaysRun(2);
  CDlgRegBackupShow backup(&main);
  ASSERT_EQ(RunWaitDialog(&main, backup), CDlgRegBackupShow::kDone);
  prefix.import(LR"(
[HKEY_CURRENT_USER\Control Panel\Desktop]
"BlockSendInputResets"="1"
)");
  ASSERT_EQ(prefix.flush(), ERROR_SUCCESS);
  const auto damaged = mxtest::DumpRegistry();
  {
    WineHolder wine(mx::PrefixDir());
    CDlgRegBackupShow restore(&main);
    restore.m_bRestore = TRUE;
    restore.m_strFile = backup.m_strFile;
    EXPECT_EQ(RunWaitDialog(&main, restore), CDlgRegBackupShow::kWineHoldsRegistry);
  }
  EXPECT_EQ(mxtest::DumpRegistry(), damaged);
  EXPECT_EQ(Messages(), std::vector<std::wstring>{Text(L"IDS_WINE_HOLDS_REGISTRY")});

  // a backup that went missing in between is named as such, also when the worker reports only after the
  // overlay's loop has begun (as it does when the disk is slow)
  answers.answers.clear();  // the overlay rules go with the records: the dialog's own is queued again
  LetOverlaysRun();
  const auto uiThread = std::this_thread::get_id();
  auto held = std::make_shared<std::atomic<bool>>(false);
  clock.AddListener([this, uiThread, held] {
    if (std::this_thread::get_id() == uiThread || held->exchange(true)) return;
    const auto overlayAsked = [this] {
      for (const auto& r : answers.answers.records())
        if (r.prompt.kind == win::PromptKind::Dialog) return true;
      return false;
    };
    for (int i = 0; i < 3000 && !overlayAsked(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  });
  CDlgRegBackupShow missing(&main);
  missing.m_bRestore = TRUE;
  missing.m_strFile = backup.m_strFile + L".gone";
  EXPECT_EQ(RunWaitDialog(&main, missing), CDlgRegBackupShow::kFileMissing);
  EXPECT_EQ(Messages(), std::vector<std::wstring>{Text(L"IDC_STR_BACKUP_FILE_MISSING")});
}

}  // namespace
