// The general settings page, headless: the stored values and their types, the start with Windows that could
// not be set, and the language change with its relaunch.
#include "mainwnd/DlgLangSettings.h"
#include "mainwnd/ProgramRelaunch.h"
#include "app/AppPaths.h"
#include "app/LanguageTable.h"
#include "app/LogonStart.h"
#include "platform/registry/RegistryKey.h"
#include "platform/base/FileIO.h"
#include "platform/controls/Menu.h"
#include "platform/gdi/Surface.h"
#include "platform/system/LaunchRecord.h"
#include "platform/system/Module.h"
#include "platform/system/SystemInfo.h"
#include "platform/taskschd/TaskStore.h"
#include "SettingsTestSupport.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "support/TestPaths.h"

using namespace settingstest;

namespace {

// The per-user settings key. Its LANG sub-key, kLang, holds LangID and LangCode in both hives.
constexpr const wchar_t* kProduct = L"Software\\Tarvolen\\Mendrix\\Version 1.0";
constexpr const wchar_t* kLang = L"Software\\Tarvolen\\Mendrix\\Version 1.0\\LANG";

class GeneralPageTest : public SettingsTest {
 protected:
  // Each test starts with no recorded launches and the OS version pinned to 6.1. The program host
  // folder holds a shell script named mendrix that writes its arguments to seen.
  GeneralPageTest() {
    mx::ClearRecordedLaunches();
    mx::PinOsVersion(6, 1);
    // The program started again is a stand-in that writes down its word.
    seen = program.path() / "seen";
    std::ofstream(program.path() / "mendrix") << "#!/bin/sh\necho \"$@\" > '" << seen.string() << "'\n";
    // owner_all gives the script its execute bit; without it, the relaunch could not start it.
    std::filesystem::permissions(program.path() / "mendrix", std::filesystem::perms::owner_all);
    mx::SetProgramHostDir(program.path());
  }
  // Undoes the exit hook, the host folder and the pinned version, so no later test inherits them.
  ~GeneralPageTest() override {
    SetRelaunchExitHook(nullptr);
    mx::SetProgramHostDir({});
    mx::PinOsVersion(0, 0);
  }
  // Pumps messages after creating the page so its start-up work is done before the test reads its
  // controls.
  void Open() {
    ASSERT_TRUE(page.Create(IDD_GENERAL_PAGE, &frame));
    Pump();
  }
  // SetCurSel sends no CBN_SELCHANGE to the parent, so the notification is sent by hand as a
  // user's choice would send it.
  void Select(CComboBox& combo, int row) {
    combo.SetCurSel(row);
    win::SendMessage(page.m_hWnd, WM_COMMAND, MAKEWPARAM(combo.GetDlgCtrlID(), CBN_SELCHANGE),
                     reinterpret_cast<LPARAM>(combo.m_hWnd));
  }
  // Reads read-only. It returns "(none)" when the key or value is missing, which keeps an absent
  // code apart from an empty one.
  std::wstring LangCode(HKEY root) {
    CRegistryKey key(root);
    key.m_access = KEY_READ;
    std::wstring code;
    if (!key.Open(root, FALSE, kLang) || !key.ReadString(L"LangCode", code)) return L"(none)";
    return code;
  }

  mxtest::TempDir program;
  std::filesystem::path seen;
  CDlgLangSettings page;
};

}  // namespace

// The language list opens under its box and as wide as it (general-page-language-list.png).
TEST_F(GeneralPageTest, TheLanguageListOpensAsWideAsItsBox) {
  Open();
  std::vector<gdi::MenuPrompt> shown;
  auto previous = gdi::SetMenuChooser(gdi::ChooseById(0, &shown));
  // A left click at (20, 5) inside the box opens the list. The chooser records each menu shown and
  // picks item 0.
  page.m_comboLanguage.SendMessage(WM_LBUTTONDOWN, 0x0001, MAKELPARAM(20, 5));
  // Restored before the asserts, so a failing assert does not leave the recording chooser
  // installed.
  gdi::SetMenuChooser(previous);
  ASSERT_EQ(shown.size(), 1u);
  ASSERT_TRUE(shown[0].picture);
  RECT box{};
  page.m_comboLanguage.GetWindowRect(&box);
  // The list's top-left is the box's bottom-left, in screen coordinates.
  EXPECT_EQ(shown[0].pt, (POINT{box.left, box.bottom}));
  EXPECT_EQ(shown[0].picture->width(), box.right - box.left);
  EXPECT_GT(box.right - box.left, 400) << "the page's wide box";
  const auto out = std::filesystem::path(MX_BINARY_DIR) / "ui-renderings";
  std::filesystem::create_directories(out);
  EXPECT_TRUE(shown[0].picture->SavePng(out / "general-page-language-list.png"));
}

TEST_F(GeneralPageTest, ApplyStoresTheCloseActionAndReportsAStartWithWindowsThatCouldNotBeSet) {
  // Close-action rows run opposite to the stored value: GoToSystemTrayOnClose 1 shows row 0, and
  // row 1 is later stored as 0.
  GoToSystemTrayOnClose = 1;
  StartWhenWinBoots = 0;
  Open();
  EXPECT_EQ(page.m_comboLanguage.GetCount(), kLanguageCount);
  EXPECT_EQ(page.m_comboLanguage.GetCurSel(), 0);
  EXPECT_EQ(page.m_comboCloseAction.GetCurSel(), 0);
  EXPECT_EQ(page.m_chkStartWithWindows.GetCheck(), BST_UNCHECKED);
  EXPECT_FALSE(page.m_btnApply.IsWindowEnabled());

  Select(page.m_comboLanguage, 0);
  EXPECT_FALSE(page.m_btnApply.IsWindowEnabled()) << "the language in use is no change";
  Select(page.m_comboCloseAction, 1);
  EXPECT_TRUE(page.m_btnApply.IsWindowEnabled());
  // A task folder that cannot be written: the logon entry cannot be made.
  const auto blocker = prefix.createFile(L"C:\\windows\\system32\\Tasks");
  Click(page.m_chkStartWithWindows.m_hWnd);
  Click(page.GetDlgItem(IDC_BTN_APPLY));

  // Preset to 7, so a read that leaves the variables untouched cannot pass as 0 or 1.
  DWORD tray = 7, boots = 7;
  ASSERT_TRUE(ReadDword(HKEY_CURRENT_USER, kProduct, L"GoToSystemTrayOnClose", tray));
  ASSERT_TRUE(ReadDword(HKEY_CURRENT_USER, kProduct, L"StartWhenWinBoots", boots));
  EXPECT_EQ(tray, 0u);
  // The user hears so, and the box shows what is in force.
  EXPECT_EQ(boots, 0u);
  EXPECT_EQ(page.m_chkStartWithWindows.GetCheck(), BST_UNCHECKED);
  // The failure is shown before the saved notice.
  EXPECT_EQ(Shown(), (std::vector<std::wstring>{Text(L"IDS_STARTUP_ENTRY_FAILED"), Text(L"IDS_SETTINGS_SAVED")}));
  EXPECT_FALSE(page.m_btnApply.IsWindowEnabled());

  std::filesystem::remove(blocker);
  // Cleared, so answers queued earlier do not carry into the second apply.
  answers.answers.clear();
  Click(page.m_chkStartWithWindows.m_hWnd);
  Click(page.GetDlgItem(IDC_BTN_APPLY));
  ASSERT_TRUE(ReadDword(HKEY_CURRENT_USER, kProduct, L"StartWhenWinBoots", boots));
  EXPECT_EQ(boots, 1u);
  // With the folder free, one task exists, named kReminderEntryName.
  EXPECT_EQ(mx::TaskNames(), std::vector<std::wstring>{kReminderEntryName});
  EXPECT_EQ(Shown(), std::vector<std::wstring>{Text(L"IDS_SETTINGS_SAVED")});

  // the next start shows what was stored
  page.DestroyWindow();
  // Defaults first, then the stored values, so the reopened page shows what storage holds and not
  // what the old page held.
  ApplyDefaultSettings();
  LoadSettings();
  Open();
  EXPECT_EQ(page.m_comboCloseAction.GetCurSel(), 1);
  EXPECT_EQ(page.m_chkStartWithWindows.GetCheck(), BST_CHECKED);

  // Enter and Esc never end the page
  page.SendMessage(WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
  page.SendMessage(WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
  Pump();
  // The page still exists after both commands.
  EXPECT_TRUE(win::IsWindow(page.m_hWnd));
}

TEST_F(GeneralPageTest, LanguageChangeStoresTheRowForBothHivesSavesAndRelaunches) {
  Open();
  // Row 5 is stored as LangID 5 with the code "de".
  Select(page.m_comboLanguage, 5);
  answers.answers.Expect(Text(L"IDS_LANG_CHANGE_PROMPT"), IDNO);
  Click(page.GetDlgItem(IDC_BTN_APPLY));
  // Declining the prompt writes no language, and the row stays chosen.
  EXPECT_EQ(LangCode(HKEY_CURRENT_USER), L"(none)") << "No leaves the language alone";
  EXPECT_EQ(page.m_comboLanguage.GetCurSel(), 5);
  EXPECT_TRUE(mx::RecordedLaunches().empty());

  // Yes: stored for the machine and the user; the lists are saved before the launch is tried.
  app->m_arrExcludeList = {L"HKEY_LOCAL_MACHINE\\SOFTWARE\\QZX"};
  bool ended = false;
  // The hook takes the place of the process exit, and ended records that it ran.
  SetRelaunchExitHook([&] { ended = true; });
  page.m_btnApply.EnableWindow(TRUE);
  answers.answers.Expect(Text(L"IDS_LANG_CHANGE_PROMPT"), IDYES);
  Click(page.GetDlgItem(IDC_BTN_APPLY));
  // Both hives get the same row and code.
  for (HKEY root : {HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER}) {
    DWORD id = 0;
    ASSERT_TRUE(ReadDword(root, kLang, L"LangID", id));
    EXPECT_EQ(id, 5u);
    EXPECT_EQ(LangCode(root), L"de");
  }
  std::vector<std::wstring> saved;
  std::wstring list = GetAppDataFolderPath();
  AppendPath(list, kExcludeListFile);
  ASSERT_TRUE(LoadKeyListFile(list, saved));
  EXPECT_EQ(saved, app->m_arrExcludeList);

  // The program beside this one is started again with the word, and only then does this one end.
  const auto launches = mx::RecordedLaunches();
  ASSERT_EQ(launches.size(), 1u);
  EXPECT_EQ(launches[0].file, mx::ProgramWinPath());
  EXPECT_EQ(launches[0].parameters, L"-changelang");
  EXPECT_TRUE(launches[0].started);
  EXPECT_TRUE(ended);
  std::string words;
  // The stand-in runs on its own: give it a moment to write.
  for (int i = 0; i < 500 && !(mx::ReadWholeFile(seen, words) && !words.empty()); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  // echo ends its output with a newline.
  EXPECT_EQ(words, "-changelang\n");
}

TEST_F(GeneralPageTest, ARelaunchThatCannotStartIsReportedAndTheProgramGoesOn) {
  // A folder that does not exist, so the relaunch cannot start.
  mx::SetProgramHostDir(program.path() / "nothing-here");
  Open();
  Select(page.m_comboLanguage, 5);
  bool ended = false;
  SetRelaunchExitHook([&] { ended = true; });
  answers.answers.Expect(Text(L"IDS_LANG_CHANGE_PROMPT"), IDYES);
  Click(page.GetDlgItem(IDC_BTN_APPLY));
  EXPECT_EQ(LangCode(HKEY_CURRENT_USER), L"de") << "the choice is kept for the next start";
  // The exit hook never ran: the program goes on after the failed relaunch.
  EXPECT_FALSE(ended);
  EXPECT_EQ(Shown().back(), Text(L"IDS_RESTART_FAILED"));
  EXPECT_TRUE(win::IsWindow(page.m_hWnd));
}

TEST_F(GeneralPageTest, TheMachinesSwitchLocksTheLanguage) {
  // The machine-wide DontShowLangButton set to 1 disables the language box.
  prefix.import32(LR"([HKEY_LOCAL_MACHINE\Software\Tarvolen\Mendrix\Version 1.0]
"DontShowLangButton"=dword:00000001
)");
  Open();
  EXPECT_FALSE(page.m_comboLanguage.IsWindowEnabled());
}
