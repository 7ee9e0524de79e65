// The problems view over the scan engine's categories: rows and checks against the problems' selection, the
// select-all box, the context menu per kind of problem, the exclusion list and what closing does, Esc, the
// modal count while it runs, and the list's drawing.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/AppPaths.h"
#include "app/CategoryTexts.h"
#include "app/ExclusionLists.h"
#include "app/ZUNApp.h"
#include "mainwnd/ProblemsView.h"
#include "mainwnd/TestTopWindow.h"
#include "platform/base/FileIO.h"
#include "platform/base/Text.h"
#include "platform/controls/Clipboard.h"
#include "platform/gdi/DC.h"
#include "platform/gdi/Gdi.h"
#include "platform/controls/Menu.h"
#include "platform/controls/WindowDC.h"
#include "platform/gdi/Surface.h"
#include "platform/win/Message.h"
#include "platform/win/MessageBox.h"
#include "platform/win/Window.h"
#include "scan/ProblemTexts.h"
#include "scan/ScanManager.h"
#include "scan/support/CategoryTestUtil.h"
#include "scan/support/EngineTestSupport.h"
#include "scan/support/EnglishTexts.h"
#include "ui/MainWindowLinks.h"
#include "ui/InputApi.h"

namespace {

namespace fs = std::filesystem;

// The main window as the view meets it: it records the commands posted to it.
class CommandRecorder : public screentest::TestTopWindow {
 public:
  // Open makes this window the view's parent and passes its handle as m_hMainWindow, so whatever
  // the view sends to the main window lands in this recorder.
  CommandRecorder() : TestTopWindow(L"QzxProblemsMain") {}
  // Command ids in arrival order. MainCommands pumps pending messages before reading it, so posted
  // commands are counted too.
  std::vector<UINT> commands;

 protected:
  LRESULT WindowProc(UINT msg, WPARAM w, LPARAM l) override {
    // Only WM_COMMAND is kept, and only the low word of wParam, which holds the command id; the
    // notification code in the high word is dropped.
    if (msg == WM_COMMAND) commands.push_back(LOWORD(w));
    // Every message, recorded or not, still reaches the base procedure, so the window behaves as
    // any other test top window.
    return TestTopWindow::WindowProc(msg, w, l);
  }
};

// Problem keys given to Add. The exclusion test relies on kFontsKey being a prefix of the "\\Sub"
// key, so that one entry covers both.
constexpr const wchar_t* kFontsKey = L"HKEY_LOCAL_MACHINE\\Software\\Qzx\\Fonts";
constexpr const wchar_t* kRunKey = L"HKEY_CURRENT_USER\\Software\\Qzx\\Run";

class ProblemsViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The data folder goes into the prefix first; the exclusion test later reads ExcludeList.kvt
    // from GetAppDataFolderPath inside this prefix.
    enginetest::AddDataFolder(prefix);
    LoadCategoryStrings();
    // The app reaches this fixture's manager through this pointer. TearDown clears it before the
    // manager member is destroyed.
    scope.app().m_pScanManager = &manager;
    // Emptied so that entries added by one test do not hide another test's problems.
    scope.app().m_arrExcludeList.clear();
    manager.m_categoryFactory = enginetest::StubFactory(nullptr);
    // Only these three categories are created, so GetCategory finds one for each flag the tests
    // pass to Add.
    manager.CreateCategories(CATEGORY_FONTS | CATEGORY_SHORTCUTS | CATEGORY_STARTUP, 3);
  }
  void TearDown() override {
    // The window is destroyed while the parent and the manager still exist; view is the last
    // member declared, so it would go first anyway, but this ends it before the global state below
    // is reset.
    if (view) view->DestroyWindow();
    view.reset();
    scope.app().m_pScanManager = nullptr;
    // Undoes the Esc test's key source, so a key held down there cannot reach later tests.
    ui::SetAsyncKeyStateSource(nullptr);
    // A global flag: the drawing test turns it on, and this puts it back even when that test stops
    // early.
    g_bShowBitnessIcons = 0;
  }

  // Adds the problem to its category's list and returns it. selected defaults to 1, so problems
  // start checked. is32Bit decides which view mark the drawing test expects. Detail 0 is the row's
  // first drawn line.
  CProblem& Add(DWORD flag, int type, const std::wstring& key, const std::wstring& value,
                std::vector<std::wstring> details, int selected = 1, int is32Bit = 0) {
    auto& problems = manager.GetCategory(flag)->m_arrProblems;
    problems.push_back(enginetest::MakeProblem(type, key, value, L"", is32Bit));
    problems.back()->m_arrDetails = std::move(details);
    problems.back()->m_nSelected = selected;
    return *problems.back();
  }
  // The usual three: two font values (the second unchecked) and a start-up value; the view lists start-up
  // first, as later categories go in above earlier ones.
  void Usual() {
    Add(CATEGORY_FONTS, 2, kFontsKey, L"Gone", {L"Gone (C:\\Qzx\\gone.ttf)", L"C:\\Qzx\\gone.ttf"});
    Add(CATEGORY_FONTS, 2, kFontsKey, L"Lost", {L"Lost (C:\\Qzx\\lost.ttf)", L"C:\\Qzx\\lost.ttf"}, 0);
    Add(CATEGORY_STARTUP, 20, kRunKey, L"A", {L"A", L"a.exe"});
  }
  void Open() {
    // m_hMainWindow is set before Create; the close and exclusion tests expect the view's commands
    // to reach main through this handle.
    view = std::make_unique<CProblemsView>(L"Registry error details", &main);
    view->m_hMainWindow = main.GetSafeHwnd();
    // A fatal assertion in a helper returns only from Open, not from the test, so tests go on to
    // use view after a failed Create.
    ASSERT_TRUE(view->Create(IDD_PROBLEMS_VIEW, &main));
  }
  // Each row's item data is the address of its CProblem, so rows can be checked against the
  // problems the manager holds.
  CProblem* Row(int row) const { return reinterpret_cast<CProblem*>(view->m_list.GetItemData(row)); }
  // Draws the first rows of the list into hdc, each rowHeight high and width wide, as the list asks its owner to.
  void DrawRows(HDC hdc, int rows, int width, int rowHeight, int selected = -1) {
    for (int row = 0; row < rows; ++row) {
      DRAWITEMSTRUCT dis;
      dis.CtlType = ODT_LISTVIEW;
      dis.CtlID = IDC_LIST_PROBLEMS;
      dis.itemID = static_cast<UINT>(row);
      dis.itemAction = ODA_DRAWENTIRE;
      // The default of -1 matches no row, so every row is drawn unselected unless a row index is
      // given.
      dis.itemState = row == selected ? ODS_SELECTED | ODS_FOCUS : 0;
      dis.hwndItem = view->m_list.m_hWnd;
      dis.hDC = hdc;
      // Rows stack down the DC: with rowHeight 36, row 2 spans y 72 to 108.
      dis.rcItem = RECT{0, row * rowHeight, width, (row + 1) * rowHeight};
      // The problem pointer comes from the list itself, so the draw code sees the same item data
      // the list would pass.
      dis.itemData = view->m_list.GetItemData(row);
      view->m_list.DrawItem(&dis);
    }
  }
  // State and mask both carry the two flags, so the row becomes selected and focused; commands
  // acting on "this item" use that row.
  void Select(int row) { view->m_list.SetItemState(row, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED); }
  // Sent, not posted, so the view has handled the command when this returns.
  void Command(UINT id) { view->SendMessage(WM_COMMAND, id, 0); }
  std::vector<UINT> MainCommands() {
    // Commands the view posts to main only arrive once the queue is pumped.
    enginetest::PumpPending();
    return main.commands;
  }
  // Clicks the drawn check box of a row, as the mouse would.
  void ClickBox(int row) {
    RECT bounds{};
    view->m_list.GetItemRect(row, &bounds, LVIR_BOUNDS);
    // x 10 and top+12 fall inside the drawn box, which the drawing test finds at x 5 to 20 and y 9
    // to 24 of its row. The down carries MK_LBUTTON (1); the up carries none.
    view->m_list.SendMessage(WM_LBUTTONDOWN, 1, MAKELPARAM(10, bounds.top + 12));
    view->m_list.SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(10, bounds.top + 12));
  }

  // Member order matters: they are destroyed in reverse, so the view goes before main, main before
  // manager, and the text and answer scopes outlive them all.
  mxtest::TestPrefix prefix{mxtest::Arch::Win64};
  mxtest::ScanSettingsScope scope{mxtest::ScanSettings{}};
  mxtest::EnglishTextsScope english;
  // Records each message box the view shows and gives it the answers queued with Expect or
  // OnDialog.
  win::ScopedAnswers answers;
  CScanManager manager;
  CommandRecorder main;
  std::unique_ptr<CProblemsView> view;
};

TEST_F(ProblemsViewTest, RowsListLaterCategoriesFirstAndChecksFollowTheProblems) {
  Usual();
  Open();
  ASSERT_EQ(view->m_list.GetItemCount(), 3);
  EXPECT_EQ(Row(0)->ValueName, L"A");
  EXPECT_EQ(Row(1)->ValueName, L"Gone");
  EXPECT_EQ(Row(2)->ValueName, L"Lost");
  // Row 1 is Gone, added checked; Lost, added with 0, is row 2.
  EXPECT_TRUE(view->m_list.GetCheck(1));
  EXPECT_FALSE(view->m_list.GetCheck(2)) << "the unchecked problem shows unchecked";

  ClickBox(2);  // the drawn box checks it, and the problem is marked for repair
  EXPECT_EQ(Row(2)->m_nSelected, 1);
  // The start-up row was checked, so the click unchecks it.
  ClickBox(0);
  EXPECT_EQ(Row(0)->m_nSelected, 0);
  view->m_list.SendMessage(WM_LBUTTONDOWN, 1, MAKELPARAM(200, 12));  // on the text: no flip
  EXPECT_EQ(Row(0)->m_nSelected, 0);

  Select(1);
  // Toggle flips only the selected row: Gone goes from 1 to 0.
  Command(ID_PROBLEM_TOGGLE);
  EXPECT_EQ(Row(1)->m_nSelected, 0);
  // Before the invert the rows are 0, 0, 1 (A unchecked by the click, Gone by the toggle, Lost by
  // the click), so inverting gives 1, 1, 0.
  Command(ID_PROBLEM_INVERT);
  EXPECT_EQ((std::vector<int>{Row(0)->m_nSelected, Row(1)->m_nSelected, Row(2)->m_nSelected}),
            (std::vector<int>{1, 1, 0}));
}

TEST_F(ProblemsViewTest, SelectAllBoxHasThreeStates) {
  Usual();
  Open();
  // Two of the three rows are checked, so the box is neither checked nor unchecked.
  EXPECT_EQ(view->m_btnSelectAll.GetCheck(), BST_INDETERMINATE) << "one of three unchecked";
  EXPECT_EQ(view->m_bAllSelected, 0);
  // Checking Lost makes all three rows checked, so the box shows checked without any select-all
  // command.
  ClickBox(2);
  EXPECT_EQ(view->m_btnSelectAll.GetCheck(), BST_CHECKED) << "every row checked one by one";
  ClickBox(0);
  EXPECT_EQ(view->m_btnSelectAll.GetCheck(), BST_INDETERMINATE);
  Command(ID_PROBLEM_UNSELECT_ALL);
  EXPECT_EQ(view->m_btnSelectAll.GetCheck(), BST_UNCHECKED);
  EXPECT_EQ(manager.GetSelectedProblemCount(), 0);

  // The box itself: all checked, then none, as it was last (the view's state, not the box's cycle).
  view->SendMessage(WM_COMMAND, MAKEWPARAM(IDC_CHK_SELECT_ALL, BN_CLICKED), 0);
  // After Deselect all, the first click on the box checks every row.
  EXPECT_EQ(manager.GetSelectedProblemCount(), 3);
  EXPECT_EQ(view->m_btnSelectAll.GetCheck(), BST_CHECKED);
  view->SendMessage(WM_COMMAND, MAKEWPARAM(IDC_CHK_SELECT_ALL, BN_CLICKED), 0);
  EXPECT_EQ(manager.GetSelectedProblemCount(), 0);
  EXPECT_EQ(view->m_btnSelectAll.GetCheck(), BST_UNCHECKED);
}

WNDPROC g_boxBase = nullptr;
int g_boxSets = 0;
// A subclass procedure counts every BM_SETCHECK and hands each message, counted or not, on to the
// box's own procedure. The state lives in globals because a WNDPROC cannot capture.
LRESULT CountBoxSets(HWND hwnd, UINT msg, WPARAM w, LPARAM l) {
  if (msg == BM_SETCHECK) ++g_boxSets;
  return win::CallWindowProc(g_boxBase, hwnd, msg, w, l);
}

// A change of every row at once (the fill, select all, invert, the box) sets the select-all box once, not once
// a row: each setting looks at every row, so a list of thousands of problems took seconds for each such change.
TEST_F(ProblemsViewTest, AChangeOfEveryRowSetsTheSelectAllBoxOnce) {
  // i % 2 alternates 0 and 1, so 100 of the 200 rows start checked and the box starts
  // indeterminate.
  for (int i = 0; i < 200; ++i)
    Add(CATEGORY_FONTS, 2, kFontsKey, L"F" + std::to_wstring(i), {L"F", L"C:\\Qzx\\f.ttf"}, i % 2);
  Open();
  const HWND box = view->m_btnSelectAll.GetSafeHwnd();
  // The hook goes on after Open, so only the settings made by the fill below and the later
  // commands are counted.
  g_boxSets = 0;
  g_boxBase = reinterpret_cast<WNDPROC>(
      win::SetWindowLongPtr(box, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&CountBoxSets)));
  view->FillList();
  EXPECT_EQ(view->m_btnSelectAll.GetCheck(), BST_INDETERMINATE);
  Command(ID_PROBLEM_SELECT_ALL);
  EXPECT_EQ(view->m_btnSelectAll.GetCheck(), BST_CHECKED);
  Command(ID_PROBLEM_INVERT);
  EXPECT_EQ(view->m_btnSelectAll.GetCheck(), BST_UNCHECKED);
  view->SendMessage(WM_COMMAND, MAKEWPARAM(IDC_CHK_SELECT_ALL, BN_CLICKED), 0);
  // The original procedure goes back before the assertions, so the box no longer calls the counter
  // once the test may stop.
  win::SetWindowLongPtr(box, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(g_boxBase));
  EXPECT_EQ(manager.GetSelectedProblemCount(), 0) << "the box was last all checked: it unchecks every row";
  // Four whole-list changes plus the click give at most 5. Setting the box once a row would give
  // hundreds for 200 rows.
  EXPECT_LE(g_boxSets, 5) << "once for each change, and once more by the box's own click";
}

TEST_F(ProblemsViewTest, AnEmptyListShowsTheBoxChecked) {
  Open();
  EXPECT_EQ(view->m_list.GetItemCount(), 0);
  EXPECT_EQ(view->m_btnSelectAll.GetCheck(), BST_CHECKED);
  // With no row the view returns no menu, so the caller must handle nullptr.
  EXPECT_EQ(view->BuildContextMenu(), nullptr) << "no row, no menu";
  // With no row, the copied text is just the separator line between two newlines.
  EXPECT_EQ(view->BuildCopyText(), L"\n----------------------------\n");
}

TEST_F(ProblemsViewTest, ContextMenuTextsAndGreyedItemsByKindOfProblem) {
  // A problem with neither key nor value name, from the shortcuts category.
  Add(CATEGORY_SHORTCUTS, 34, L"", L"", {L"Gone.lnk", L"C:\\users\\qzx\\Desktop\\Gone.lnk"});
  Add(CATEGORY_FONTS, 2, kFontsKey, L"Gone", {L"Gone", L"C:\\Qzx\\gone.ttf"}, 0);
  // A font problem with no key; its menu's fifth item reads "Go to Key" rather than "Go to
  // registry key".
  Add(CATEGORY_FONTS, 2, L"", L"", {L"odd", L"nowhere"});
  Open();
  struct Case {
    int row;
    int kind;
    const wchar_t* first;
    const wchar_t* fifth;
    bool ignoreGreyed;
  };
  // rows: the shortcut (category 0x80), then the two font problems in their order
  const Case kCases[] = {
      {0, 2, L"Unselect this item", L"File properties", true},
      {1, 1, L"Select this item", L"Go to registry key", false},
      {2, 0, L"Unselect this item", L"Go to Key", false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.row);
    Select(c.row);
    EXPECT_EQ(view->GetProblemKind(), c.kind);
    HMENU menu = view->BuildContextMenu();
    ASSERT_NE(menu, nullptr);
    auto text = [&](UINT position) {
      wchar_t buffer[128] = {};
      // Items are read by position; position 4 is left out of the checks.
      win::GetMenuString(menu, position, buffer, 128, MF_BYPOSITION);
      return std::wstring(buffer);
    };
    EXPECT_EQ(text(0), c.first);
    EXPECT_EQ(text(1), L"Select all");
    EXPECT_EQ(text(2), L"Deselect all");
    EXPECT_EQ(text(3), L"Invert selection");
    EXPECT_EQ(text(5), c.fifth);
    EXPECT_EQ(text(6), L"Copy details");
    EXPECT_EQ(text(7), L"Add to exclusion list");
    // Only the shortcut row, kind 2, has its exclusion item greyed.
    EXPECT_EQ((win::GetMenuState(menu, 7, MF_BYPOSITION) & MF_GRAYED) != 0, c.ignoreGreyed);
    // The fifth item keeps the same command id for every kind; only its text changes.
    EXPECT_EQ(win::GetMenuItemID(menu, 5), ID_PROBLEM_GO_TO_KEY);
    // Each call builds a new menu and the caller owns it, hence one DestroyMenu per case.
    win::DestroyMenu(menu);
  }

  // A right click shows it at the cursor and the chosen command reaches the view.
  std::vector<gdi::MenuPrompt> shown;
  // The chooser picks the Copy item without user input and records each menu prompt in shown.
  gdi::SetMenuChooser(gdi::ChooseById(ID_PROBLEM_COPY, &shown));
  Select(1);
  NMITEMACTIVATE click;
  click.hdr.hwndFrom = view->m_list.m_hWnd;
  click.hdr.idFrom = IDC_LIST_PROBLEMS;
  click.hdr.code = NM_RCLICK;
  // Sent to the view as the list control would notify its parent of a right click.
  view->SendMessage(WM_NOTIFY, IDC_LIST_PROBLEMS, reinterpret_cast<LPARAM>(&click));
  enginetest::PumpPending();
  // Cleared so later menus are not answered automatically.
  gdi::SetMenuChooser(nullptr);
  ASSERT_EQ(shown.size(), 1u);
  // Unlike the empty list's text, this has the row's value name ("Gone") before the separator and
  // its description after it.
  EXPECT_EQ(gdi::ClipboardText().value_or(L""),
            L"Gone\n----------------------------\n" + GetProblemDescription(Row(1)));
}

TEST_F(ProblemsViewTest, GoToKeyWithoutAdministratorRightsOnlySaysSo) {
  Usual();
  mxtest::ScanSettings notAdmin;
  notAdmin.admin = false;
  // The inner scope sets up its own settings, so its app needs the manager pointer as well.
  mxtest::ScanSettingsScope user{notAdmin};
  user.app().m_pScanManager = &manager;
  Open();
  Select(0);
  Command(ID_PROBLEM_GO_TO_KEY);
  // No other message appears: the command stops at this notice.
  EXPECT_EQ(answers.answers.texts(), (std::vector<std::wstring>{L"You need administrator rights to do this."}));
}

// The entry is the clicked row's key, and a scan hides every problem whose key holds it: the view drops all of
// them at once, and asks first, with their number, when that is more than the clicked row.
TEST_F(ProblemsViewTest, AddedKeyHidesEveryRowItCoversAfterTheUserAgreedToTheirNumber) {
  Usual();
  // The start-up rows list first: A, Fonts key, Below and Other, then Gone and Lost. Fonts key,
  // Below, Gone and Lost are under kFontsKey, which gives the 4 in the prompt.
  Add(CATEGORY_STARTUP, 3, kFontsKey, L"", {L"Fonts key"});  // the same key in another category
  Add(CATEGORY_STARTUP, 3, L"HKEY_LOCAL_MACHINE\\Software\\Qzx\\Fonts\\Sub", L"", {L"Below"});
  Add(CATEGORY_STARTUP, 3, L"HKEY_LOCAL_MACHINE\\Software\\Qzx\\Other", L"", {L"Other"});
  Open();
  int refills = 0;
  // Counts how often the view reports a changed exclusion list; a No answer must leave it at 0.
  view->m_onExclusionListChanged = [&] { ++refills; };
  ASSERT_EQ(view->m_list.GetItemCount(), 6);
  Select(4);  // the first font value
  ASSERT_EQ(Row(4)->Key, kFontsKey);

  // Queues No as the answer to the next message box.
  answers.answers.Expect(L"", IDNO);
  Command(ID_PROBLEM_ADD_TO_IGNORE);
  ASSERT_EQ(answers.answers.records().size(), 1u);
  EXPECT_EQ(answers.answers.records()[0].prompt.text,
            L"This key holds 4 problems of the list. Adding it to the exclusion list hides all of them, now and in "
            L"later scans. Add it?");
  // The low four bits of a message box type select its buttons.
  EXPECT_EQ(answers.answers.records()[0].prompt.type & 0xF, MB_YESNO);
  EXPECT_EQ(view->m_list.GetItemCount(), 6) << "No leaves everything as it was";
  EXPECT_TRUE(scope.app().m_arrExcludeList.empty());
  EXPECT_EQ(refills, 0);

  answers.answers.Expect(L"", IDYES);
  Select(4);
  Command(ID_PROBLEM_ADD_TO_IGNORE);
  // 6 rows minus the 4 under kFontsKey leave 2.
  ASSERT_EQ(view->m_list.GetItemCount(), 2);
  std::vector<std::wstring> rows;
  for (int r = 0; r < 2; ++r) rows.push_back(Row(r)->Key);
  EXPECT_EQ(rows, (std::vector<std::wstring>{kRunKey, L"HKEY_LOCAL_MACHINE\\Software\\Qzx\\Other"}));
  EXPECT_EQ(refills, 1);
  EXPECT_EQ(scope.app().m_arrExcludeList, (std::vector<std::wstring>{kFontsKey}));
  std::string bytes;
  std::vector<std::wstring> stored;
  // The list is also written to ExcludeList.kvt under the app data folder, and the decoded file
  // must equal the list in memory.
  ASSERT_TRUE(mx::ReadWholeFile(prefix.hostPath(GetAppDataFolderPath() + L"\\ExcludeList.kvt"), bytes));
  ASSERT_TRUE(DecodeKeyList(bytes, stored));
  EXPECT_EQ(stored, scope.app().m_arrExcludeList);

  // A row that is alone under its key goes without a question.
  Select(0);
  Command(ID_PROBLEM_ADD_TO_IGNORE);
  EXPECT_EQ(answers.answers.records().size(), 2u);
  EXPECT_EQ(view->m_list.GetItemCount(), 1);

  Command(IDC_LNK_CLOSE_VIEW);
  std::vector<std::wstring> left;
  for (DWORD flag : {CATEGORY_FONTS, CATEGORY_STARTUP})
    for (const auto& p : manager.GetCategory(flag)->m_arrProblems) left.push_back(p->Key + L"|" + p->ValueName);
  EXPECT_EQ(left, (std::vector<std::wstring>{L"HKEY_LOCAL_MACHINE\\Software\\Qzx\\Other|"}))
      << "what the list shows is what is left, and what a scan would find";
  // Closing with problems left sends ID_CMD_SCAN_DONE; the next test shows IDC_BTN_HOME when none
  // are left.
  EXPECT_EQ(MainCommands(), (std::vector<UINT>{ID_CMD_SCAN_DONE}));
}

TEST_F(ProblemsViewTest, AddingTheLastKeyClosesTheViewAndGoesHome) {
  Add(CATEGORY_FONTS, 2, kFontsKey, L"Gone", {L"Gone"});
  Open();
  Select(0);
  Command(ID_PROBLEM_ADD_TO_IGNORE);
  enginetest::PumpPending();  // the view's own close command
  // Adding the key removes the only problem from the manager, not just from the list.
  EXPECT_EQ(manager.GetProblemCount(), 0);
  EXPECT_EQ(MainCommands(), (std::vector<UINT>{IDC_BTN_HOME}));
}

TEST_F(ProblemsViewTest, EscDoesNotCloseIt) {
  Usual();
  Open();
  // The high bit 0x8000 is the GetAsyncKeyState "key is down" bit, here set only for Escape.
  ui::SetAsyncKeyStateSource([](int vk) -> SHORT { return vk == VK_ESCAPE ? static_cast<SHORT>(0x8000) : 0; });
  // While Esc reads as down, the view ignores the Cancel command.
  view->SendMessage(WM_COMMAND, IDCANCEL, 0);
  EXPECT_TRUE(MainCommands().empty());
  ui::SetAsyncKeyStateSource(nullptr);
  view->SendMessage(WM_COMMAND, IDCANCEL, 0);
  EXPECT_EQ(MainCommands().size(), 1u) << "with the key up, Cancel closes";
}

TEST_F(ProblemsViewTest, WhileItRunsItCountsAsAModalWindow) {
  Usual();
  const int before = ModalWindowCount();
  int during = -1;
  // The callback runs while the view's dialog is up; returning IDOK ends it, so Run returns.
  answers.answers.OnDialog(L"", [&](HWND) -> std::optional<int> {
    during = ModalWindowCount();
    return IDOK;
  });
  CProblemsView::Run(&main, main.GetSafeHwnd(), L"Registry error details");
  EXPECT_EQ(during, before + 1) << "no scan or repair request replaces the problems it shows";
  // The count falls back once Run returns.
  EXPECT_EQ(ModalWindowCount(), before);
}

TEST_F(ProblemsViewTest, ListRowsAreDrawnOnTwoLinesWithBoxIconsAndAlternatingColours) {
  g_bShowBitnessIcons = 1;
  Usual();
  // Row 1 is this 32-bit start-up problem with an empty first detail; the rows are A, Com, Gone
  // and Lost.
  Add(CATEGORY_STARTUP, 3, L"HKEY_LOCAL_MACHINE\\Software\\Qzx\\Com", L"", {L""}, 1, 1);  // detail 0 empty
  // The first font problem, Gone (row 2), is marked as a failed repair.
  manager.GetCategory(CATEGORY_FONTS)->m_arrProblems[0]->m_nRepairFailed = 1;
  Open();
  ASSERT_EQ(view->m_list.GetItemCount(), 4);
  const int width = view->m_list.GetColumnWidth(0);
  // The column must be 60 pixels or more for the full layout; the narrow case below uses 40.
  ASSERT_GT(width, 59);
  const int h = 36;
  auto draw = std::make_shared<gdi::DrawLog>();
  HDC hdc = gdi::CreateRecordingDC(width, 4 * h, draw);
  // Row 3, Lost, is drawn selected.
  DrawRows(hdc, 4, width, h, 3);
  const auto fills = draw->Calls("FillRect");
  ASSERT_GE(fills.size(), 4u);
  EXPECT_EQ(fills[0].color, RGB(230, 244, 255)) << "row 0 light blue";
  EXPECT_EQ(fills[1].color, win::GetSysColor(COLOR_WINDOW)) << "row 1 the window colour";
  EXPECT_EQ(fills[2].color, RGB(230, 244, 255));
  EXPECT_EQ(fills.back().color, win::GetSysColor(COLOR_HIGHLIGHT)) << "the selected row, whatever its index";

  const auto images = draw->Calls("ImageList_Draw");
  // With the marks on, 4 rows times 3 images gives 12.
  ASSERT_EQ(images.size(), 12u) << "box, category icon and view mark per row";
  EXPECT_EQ(images[0].rect, (RECT{5, 9, 20, 24}));
  EXPECT_EQ(images[1].rect.left, 27);
  // Box at 5, category icon at 27, view mark at 55, all within row 0.
  EXPECT_EQ(images[2].rect.left, 55);
  EXPECT_EQ(images[0].format, 1u) << "row 0 (start-up) is checked";
  EXPECT_EQ(images[2].format, 0u) << "the 64-bit view's mark";
  EXPECT_EQ(images[5].format, 1u) << "the 32-bit view's mark";

  const auto texts = draw->Calls("DrawText");
  // Two lines per row for 4 rows gives 8 texts; texts 2r and 2r+1 belong to row r.
  ASSERT_EQ(texts.size(), 8u);
  EXPECT_EQ(texts[0].text, L"A");
  EXPECT_EQ(texts[2].text, L"HKEY_LOCAL_MACHINE\\Software\\Qzx\\Com") << "an empty detail 0 shows the key";
  EXPECT_EQ(texts[0].rect.left, 90);
  EXPECT_EQ(texts[0].rect.top, 3);
  // Both lines lie inside the 36-pixel row: the first at y 3, the second at 17.
  EXPECT_EQ(texts[1].rect.top, 17);
  EXPECT_EQ(texts[1].color, RGB(63, 72, 81));
  EXPECT_EQ(texts[4].text, L"Gone (C:\\Qzx\\gone.ttf)");
  EXPECT_EQ(texts[5].text.rfind(L"Not repaired - ", 0), 0u) << "a failed repair is marked";
  EXPECT_EQ(texts[7].color, RGB(216, 225, 252)) << "second line of the selected row";

  const auto out = fs::path(MX_BINARY_DIR) / "ui-renderings";
  fs::create_directories(out);
  // The picture is saved under the build folder for looking at by eye.
  EXPECT_TRUE(gdi::GetDCSurface(hdc)->SavePng(out / "problems-list.png"));
  win::DeleteDC(hdc);

  g_bShowBitnessIcons = 0;
  auto narrow = std::make_shared<gdi::DrawLog>();
  HDC small = gdi::CreateRecordingDC(width, h, narrow);
  // 40 pixels is below the 60 at which the category icon and view mark are drawn.
  view->m_list.SetColumnWidth(0, 40);
  DRAWITEMSTRUCT dis;
  dis.CtlType = ODT_LISTVIEW;
  dis.itemAction = ODA_DRAWENTIRE;
  dis.hDC = small;
  dis.rcItem = RECT{0, 0, width, h};
  // Row 1 is drawn alone into a DC one row high.
  dis.itemData = view->m_list.GetItemData(1);
  dis.itemID = 1;
  view->m_list.DrawItem(&dis);
  EXPECT_EQ(narrow->Count("ImageList_Draw"), 1u) << "below 60 pixels only the box";
  EXPECT_EQ(narrow->Calls("DrawText")[0].rect.left, 65) << "without the view marks the text starts at 65";
  win::DeleteDC(small);
}

}  // namespace

namespace {

// A row's colour, the selected row's highlight too, runs to the list's right edge, past the end of its column.
TEST_F(ProblemsViewTest, RowColoursRunToTheListsRightEdge) {
  Usual();
  Open();
  // The view is shown so that painting reaches the window surface.
  view->ShowWindow(SW_SHOW);
  Select(1);
  // With the list focused, the selected row is expected in COLOR_HIGHLIGHT.
  win::SetFocus(view->m_list.m_hWnd);
  gdi::PaintWindowTree(view->m_hWnd);
  const auto out = fs::path(MX_BINARY_DIR) / "ui-renderings";
  fs::create_directories(out);
  EXPECT_TRUE(gdi::SaveWindowPng(view->m_hWnd, out / "problems-view-selected-row.png"));

  RECT client{};
  view->m_list.GetClientRect(&client);
  // Otherwise the points sampled past the column would not lie inside the list.
  ASSERT_GT(client.right, view->m_list.GetColumnWidth(0)) << "the column ends short of the list's edge";
  const auto surface = gdi::WindowSurface(view->m_hWnd);
  const struct {
    int row;
    COLORREF colour;
  } cases[] = {{0, RGB(230, 244, 255)}, {1, win::GetSysColor(COLOR_HIGHLIGHT)}};
  for (const auto& c : cases) {
    RECT bounds{};
    view->m_list.GetItemRect(c.row, &bounds, LVIR_BOUNDS);
    // Two samples at the row's vertical middle: 2 pixels past the column's end, and 3 pixels
    // inside the list's right edge.
    POINT at[] = {{view->m_list.GetColumnWidth(0) + 2, (bounds.top + bounds.bottom) / 2},
                  {client.right - 3, (bounds.top + bounds.bottom) / 2}};
    // The points are mapped from list to view coordinates, because the surface is the view's.
    win::MapWindowPoints(view->m_list.m_hWnd, view->m_hWnd, at, 2);
    for (const POINT& p : at)
      EXPECT_EQ(surface->GetPixel(p.x, p.y), c.colour) << "row " << c.row << " at x " << p.x;
  }
}

// Lines longer than the row end with an ellipsis inside it, in any script; a line that fits stays whole.
TEST_F(ProblemsViewTest, LongLinesEndWithAnEllipsisInsideTheRow) {
  struct Case {
    const char* script;
    std::wstring first;
  };
  const Case cases[] = {
      {"en", L"HKEY_LOCAL_MACHINE\\Software\\Classes\\CLSID\\{0D43FE01-F093-11CF-8940-00A0C9054228}\\InprocServer32"},
      {"de", L"Fehlende Schriftartdatei für „Größenveränderliche Überschrift“ im Schriftartenverzeichnis gefunden"},
      {"ja", L"存在しないフォント ファイルへの参照がレジストリのフォント一覧に見つかりました（ゴシック体）"},
      {"short", L"A"},
  };
  // Each case becomes one start-up row whose first line is the case's text.
  for (const Case& c : cases) Add(CATEGORY_STARTUP, 20, kRunKey, L"A", {c.first, L"a.exe"});
  Open();
  ASSERT_EQ(view->m_list.GetItemCount(), int(std::size(cases)));
  const int width = 360, h = 36;
  auto draw = std::make_shared<gdi::DrawLog>();
  HDC hdc = gdi::CreateRecordingDC(width, int(std::size(cases)) * h, draw);
  DrawRows(hdc, int(std::size(cases)), width, h);
  const auto texts = draw->Calls("DrawText");
  // Two drawn lines per row.
  ASSERT_EQ(texts.size(), 2 * std::size(cases));
  for (size_t i = 0; i < texts.size(); ++i) {
    SCOPED_TRACE(mx::WideToUtf8(texts[i].text));
    // textSize is the drawn line's measured extent; it must fit the rectangle, and the rectangle
    // must fit the 360-pixel row.
    EXPECT_LE(texts[i].textSize.cx, texts[i].rect.right - texts[i].rect.left) << "the line fits its row";
    EXPECT_LE(texts[i].rect.right, width);
  }
  for (int row = 0; row < int(std::size(cases)); ++row) {
    // The original line is read from the row's own problem, so the check holds whatever order the
    // rows are listed in.
    const std::wstring original = Row(row)->GetDetail(0);
    // shown is the text actually drawn after shortening; each row's first line is text 2 * row.
    const std::wstring& shown = texts[2 * row].shown;
    SCOPED_TRACE(mx::WideToUtf8(original));
    if (original == L"A") {
      EXPECT_EQ(shown, L"A") << "a line that fits is left whole";
      continue;
    }
    ASSERT_GE(shown.size(), 2u);
    // U+2026 is the one-character horizontal ellipsis.
    EXPECT_EQ(shown.back(), L'\u2026');
    // rfind with position 0 only matches at the start, so what is shown must be a prefix of the
    // original line.
    EXPECT_EQ(original.rfind(shown.substr(0, shown.size() - 1), 0), 0u) << "it is the line's beginning";
  }
  const auto out = fs::path(MX_BINARY_DIR) / "ui-renderings";
  fs::create_directories(out);
  EXPECT_TRUE(gdi::GetDCSurface(hdc)->SavePng(out / "problems-list-long-lines.png"));
  win::DeleteDC(hdc);
}

}  // namespace
