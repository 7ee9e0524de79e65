// The exclusion-list page and its add-entry dialog, headless: what an entry becomes, what is refused, deleting,
// the list file after each change, and a scan that no longer reports the excluded key.
#include <optional>

#include "mainwnd/DlgAddEntry.h"
#include "mainwnd/DlgPrefExcludeList.h"
#include "app/AppPaths.h"
#include "platform/base/Text.h"
#include "scan/categories/Startup.h"
#include "SettingsTestSupport.h"
#include "ui/ScanEngineHooks.h"

using namespace settingstest;

namespace {

// Each test drives one exclusion-list page created inside the fixture's frame.
class ExcludeListPageTest : public SettingsTest {
 protected:
  void Open() {
    ASSERT_TRUE(page.Create(IDD_EXCLUDE_LIST_PAGE, &frame));
    // Pumps messages after creation so the page has filled its list and set its controls' states
    // before the test reads them.
    Pump();
  }
  // The add-entry dialog as the user fills it: a root key row, a path, then OK (and Cancel when OK leaves the
  // dialog open).
  void Add(int root, const std::wstring& path) {
    // The root is a combo index: as the tests below show, index 1 gives HKEY_CURRENT_USER and
    // index 0 gives HKEY_LOCAL_MACHINE.
    answers.answers.OnDialog(L"", [root, path](HWND dialog) -> std::optional<int> {
      win::SendMessage(win::GetDlgItem(dialog, IDC_COMBO_ROOT), CB_SETCURSEL, static_cast<WPARAM>(root), 0);
      win::SetWindowText(win::GetDlgItem(dialog, IDC_EDIT_KEY), path.c_str());
      win::SendMessage(win::GetDlgItem(dialog, IDOK), BM_CLICK, 0, 0);
      // When OK refuses the entry, the dialog shows a message and stays open. Cancel then closes
      // it so the modal loop returns.
      if (win::IsWindow(dialog) && win::IsWindowVisible(dialog)) win::SendMessage(win::GetDlgItem(dialog, IDCANCEL), BM_CLICK, 0, 0);
      return std::nullopt;
    });
    Click(page.GetDlgItem(IDC_BTN_ADD_ENTRY));
  }
  std::vector<std::wstring> Rows() {
    std::vector<std::wstring> rows;
    for (int i = 0; i < page.m_list.GetItemCount(); ++i) rows.push_back(page.m_list.GetItemText(i, 0));
    return rows;
  }
  // Reads the list back from the file in the app-data folder, so the assertions check what was
  // written to disk, not only what is in memory.
  std::vector<std::wstring> ListFile() {
    std::vector<std::wstring> saved;
    std::wstring path = GetAppDataFolderPath();
    AppendPath(path, kExcludeListFile);
    LoadKeyListFile(path, saved);
    return saved;
  }

  CDlgPrefExcludeList page;
};

}  // namespace

TEST_F(ExcludeListPageTest, AddsUpperCaseTrimmedKeysAndRefusesEmptyAndRepeatedOnes) {
  Open();
  EXPECT_TRUE(Rows().empty());
  EXPECT_FALSE(page.m_btnDeleteEntry.IsWindowEnabled()) << "nothing to delete";

  // The path is trimmed, upper-cased and prefixed with the chosen root, giving
  // HKEY_CURRENT_USER\SOFTWARE\TEST.
  Add(1, L"  software\\test  ");
  const std::vector<std::wstring> one = {L"HKEY_CURRENT_USER\\SOFTWARE\\TEST"};
  EXPECT_EQ(Rows(), one);
  EXPECT_EQ(app->m_arrExcludeList, one);
  EXPECT_EQ(ListFile(), one) << "saved at once, not only at exit";
  EXPECT_TRUE(page.m_btnDeleteEntry.IsWindowEnabled());

  struct Case {
    int root;
    const wchar_t* path;
    const wchar_t* message;
  };
  // A repeat is matched without regard to case: "Software\Test" collides with the stored
  // upper-case entry. Both an empty path and a whitespace-only path are refused as empty.
  const Case kRefused[] = {{1, L"Software\\Test", L"IDS_ITEM_ALREADY_EXIST"},
                           {1, L"   ", L"IDS_NOEMPTY_KEY"},
                           {1, L"", L"IDS_NOEMPTY_KEY"}};
  for (const Case& c : kRefused) {
    // Clearing the recorded answers makes `Shown().front()` this attempt's message.
    answers.answers.clear();
    Add(c.root, c.path);
    EXPECT_EQ(Shown().front(), Text(c.message)) << mx::WideToUtf8(c.path);
    EXPECT_EQ(Rows(), one);
  }
  Add(0, L"Software\\Qzx");
  EXPECT_EQ(ListFile(), (std::vector<std::wstring>{L"HKEY_CURRENT_USER\\SOFTWARE\\TEST", L"HKEY_LOCAL_MACHINE\\SOFTWARE\\QZX"}));
}

TEST_F(ExcludeListPageTest, DeletesTheSelectedEntryAfterAskingAndSavesTheList) {
  // Loaded entries keep their case; only entries added through the dialog are upper-cased.
  app->m_arrExcludeList = {L"HKEY_LOCAL_MACHINE\\SOFTWARE\\QZX", L"HKEY_CURRENT_USER\\Software\\Kept"};
  Open();
  EXPECT_EQ(Rows(), app->m_arrExcludeList);

  // With no row selected, the page only asks for a selection and deletes nothing.
  Click(page.GetDlgItem(IDC_BTN_DELETE_ENTRY));
  EXPECT_EQ(Shown().back(), Text(L"IDS_SELECT_DELETE_ITEM"));

  page.m_list.SetItemState(1, LVIS_SELECTED, LVIS_SELECTED);
  answers.answers.Expect(Text(L"IDS_SELECT_DELETE_ENTRY"), IDNO);
  Click(page.GetDlgItem(IDC_BTN_DELETE_ENTRY));
  EXPECT_EQ(Rows().size(), 2u) << "No keeps the entry";

  answers.answers.Expect(Text(L"IDS_SELECT_DELETE_ENTRY"), IDYES);
  Click(page.GetDlgItem(IDC_BTN_DELETE_ENTRY));
  const std::vector<std::wstring> left = {L"HKEY_LOCAL_MACHINE\\SOFTWARE\\QZX"};
  EXPECT_EQ(Rows(), left);
  EXPECT_EQ(app->m_arrExcludeList, left);
  EXPECT_EQ(ListFile(), left);
  // After a deletion, a remaining row is selected, so another Delete needs no new selection.
  EXPECT_EQ(page.m_list.GetItemState(0, LVIS_SELECTED), LVIS_SELECTED);

  answers.answers.Expect(Text(L"IDS_SELECT_DELETE_ENTRY"), IDYES);
  Click(page.GetDlgItem(IDC_BTN_DELETE_ENTRY));
  EXPECT_TRUE(Rows().empty());
  EXPECT_TRUE(ListFile().empty());
  EXPECT_FALSE(page.m_btnDeleteEntry.IsWindowEnabled());
  // Deleting the last row leaves no selection and disables the Delete button.
  EXPECT_EQ(page.m_list.GetNextItem(-1, LVNI_SELECTED), -1);
}

TEST_F(ExcludeListPageTest, SkipOptionsTakeEffectAtOnceAndAnExcludedKeyIsNotReported) {
  // The imported Run value gives the startup category exactly one problem to report.
  prefix.import(LR"(
[HKEY_CURRENT_USER\Software\Microsoft\Windows\CurrentVersion\Run]
"QzxUser"="C:\\QzxUser\\user.exe /s"
)");
  Open();
  EXPECT_EQ(page.m_chkRemovableMedia.GetCheck(), BST_CHECKED);
  EXPECT_EQ(page.m_chkSkipEmptyKeys.GetCheck(), BST_CHECKED);
  Click(page.GetDlgItem(IDC_CHK_SKIP_EMPTY_KEYS));
  Click(page.GetDlgItem(IDC_CHK_SKIP_REMOVABLE));
  // Each click writes its setting at once, with no Apply step.
  EXPECT_EQ(SetChkSkipEmptyKeys, 0u);
  EXPECT_EQ(SetChkREmovableMedia, 0u);
  EXPECT_EQ(page.m_chkSkipEmptyKeys.GetCheck(), BST_UNCHECKED);
  Click(page.GetDlgItem(IDC_CHK_SKIP_EMPTY_KEYS));
  EXPECT_EQ(SetChkSkipEmptyKeys, 1u);

  // Builds a startup scan from the settings as they stand now and returns how many problems it
  // found.
  auto reported = [] {
    // the settings a scan screen hands the next scan
    const EngineSettings settings = CurrentEngineSettings();
    CStartup category;
    category.m_pSettings = &settings;
    category.Scan();
    return category.m_arrProblems.size();
  };
  EXPECT_EQ(reported(), 1u);
  // Excluding the Run key under HKEY_CURRENT_USER suppresses its value, so the same scan now
  // reports nothing.
  Add(1, L"Software\\Microsoft\\Windows\\CurrentVersion\\Run");
  EXPECT_EQ(reported(), 0u);
}
