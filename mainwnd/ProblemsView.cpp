/*
 * Shows the last scan's problems in a modal framed window: one list row per problem, with the
 * row's item data pointing at its CProblem and the row's check box mirroring that problem's
 * m_nSelected. FillList builds the rows from the scan manager's categories. OnItemChanged carries
 * each check change back to its problem and keeps the select-all box in step, while AllRowsChange
 * holds that box update back during changes to every row. Adding a key to the exclusion list
 * removes its rows at once, and OnCloseView later erases the matching problems from the manager,
 * clearing the rows first because they hold raw problem pointers, before posting the next screen's
 * command to the main window.
 */
#include "mainwnd/ProblemsView.h"

#include <string>

#include "app/DrawingUtils.h"
#include "app/ExclusionLists.h"
#include "app/LocalizedStrings.h"
#include "app/SystemUtils.h"
#include "app/WindowUtils.h"
#include "app/ZUNApp.h"
#include "mainwnd/ScanLogExport.h"
#include "platform/base/SafeFormat.h"
#include "platform/base/Text.h"
#include "platform/gdi/Gdi.h"
#include "platform/controls/Images.h"
#include "platform/controls/Menu.h"
#include "platform/controls/WindowDC.h"
#include "platform/shell/ShellExecute.h"
#include "platform/win/Message.h"
#include "platform/win/MessageBox.h"
#include "platform/win/Window.h"
#include "scan/Problem.h"
#include "scan/ProblemTexts.h"
#include "scan/ScanManager.h"
#include "ui/CopyTextToClipboard.h"
#include "ui/InputApi.h"
#include "ui/KeyGuardedClose.h"
#include "ui/MainWindowLinks.h"
#include "ui/STMemDC.h"
#include "ui/ScreenScanObserver.h"

namespace {

constexpr UINT kIconsBitmap = 151;
constexpr UINT kChecksBitmap = 152;
constexpr UINT kBitnessBitmap = 120;
constexpr UINT kViewIcon = 100;
constexpr WPARAM kIconBig = 1;
constexpr WPARAM kIconSmall = 0;
constexpr DWORD kListExtendedStyle = LVS_EX_CHECKBOXES | LVS_EX_FULLROWSELECT | LVS_EX_INFOTIP;  // 0x424

// Null when there is no app object; every caller checks for that before touching categories or
// counts.
CScanManager* Manager() {
  CZUNApp* app = AfxGetZunApp();
  return app ? app->m_pScanManager : nullptr;
}

std::wstring Text(const wchar_t* key) { return GetLocalizedString(key); }

// rfind from position 0 tests the prefix only and is case-sensitive: "HKEY_CURRENT_USER\\Software"
// matches, "C:\\HKEY_x" and "hkey_users" do not.
bool IsRegistryPath(const std::wstring& key) { return key.rfind(L"HKEY_", 0) == 0; }

// The position is zero-based and taken by position (TRUE). The text is copied so that dwTypeData
// can point at writable storage for the call.
void SetMenuText(HMENU menu, UINT position, const std::wstring& text) {
  MENUITEMINFOW info;
  info.fMask = MIIM_STRING;
  std::wstring copy = text;
  info.dwTypeData = copy.data();
  info.cch = static_cast<UINT>(copy.size());
  win::SetMenuItemInfo(menu, position, TRUE, &info);
}

}  // namespace

CProblemsView::CProblemsView(const std::wstring& title, win::CWnd* parent) : CMainBorder(IDD_PROBLEMS_VIEW, parent) {
  m_bTitledFrame = 1;
  m_strTitle = title;
}

// The view lives on this stack frame, and DoModal returns only after EndDialog, so the callback
// and the main-window handle stay valid for the whole run.
void CProblemsView::Run(win::CWnd* parent, HWND mainWindow, const std::wstring& title,
                        std::function<void()> onExclusionListChanged) {
  CProblemsView view(title, parent);
  view.m_bMaximizable = 1;
  view.m_hMainWindow = mainWindow;
  view.m_onExclusionListChanged = std::move(onExclusionListChanged);
  ModalWindowScope modal;  // the view counts as a modal window for as long as it runs
  view.DoModal();
}

// The order matters: the list is subclassed before its image lists are attached, FillList runs
// before the select-all box is set because GetSelectAllState counts rows, and OnSize is called at
// the end so every control takes its place from the current client size.
BOOL CProblemsView::OnInitDialog() {
  CMainBorder::OnInitDialog();
  m_layout.Apply(nullptr, m_hWnd, IDD_PROBLEMS_VIEW, 96.0);
  MoveWindow(0, 0, 700, 550);
  CenterWindow();
  m_hIcon = win::LoadIcon(nullptr, kViewIcon);
  SendMessage(WM_SETICON, kIconBig, reinterpret_cast<LPARAM>(m_hIcon));
  SendMessage(WM_SETICON, kIconSmall, reinterpret_cast<LPARAM>(m_hIcon));
  SetWindowText(L"");

  m_list.SubclassWindow(GetDlgItem(IDC_LIST_PROBLEMS));
  m_btnSelectAll.SubclassWindow(GetDlgItem(IDC_CHK_SELECT_ALL));
  m_lnkClose.SubclassDlgItem(IDC_LNK_CLOSE_VIEW, this);
  m_lnkExportLog.SubclassDlgItem(IDC_LNK_EXPORT_LOG, this);

  CBitmap icons, checks, bitness;
  icons.LoadBitmap(kIconsBitmap);
  checks.LoadBitmap(kChecksBitmap);
  m_imlIcons.Create(32, 32, ILC_COLOR32 | ILC_MASK, 14, 1);
  m_imlIcons.Add(&icons, RGB(255, 255, 255));
  // This is the state image list behind the list's check boxes: state image 1 is unchecked and 2
  // is checked, the numbers OnItemChanged decodes. Magenta is the transparent colour.
  m_imlChecks.Create(15, 15, ILC_COLOR32 | ILC_MASK, 2, 1);
  m_imlChecks.Add(&checks, RGB(255, 0, 255));
  m_list.SetImageList(&m_imlIcons, LVSIL_SMALL);
  // The normal image list gets the bitness bitmap only when the process runs under WOW64.
  if (IsWow64()) {
    bitness.LoadBitmap(kBitnessBitmap);
    m_imlBitness.Create(32, 32, ILC_COLOR32 | ILC_MASK, 2, 1);
    m_imlBitness.Add(&bitness, RGB(255, 255, 255));
    m_list.SetImageList(&m_imlBitness, LVSIL_NORMAL);
  }
  m_list.InsertColumn(0, L"Type and Description", LVCFMT_LEFT, 665);
  m_list.SetExtendedStyle(kListExtendedStyle);
  m_list.SetImageList(&m_imlChecks, LVSIL_STATE);

  MoveDlgItemScaled(m_hWnd, IDC_ST_PROBLEMS_HEADING, 38, 16, 300, 14);
  if (HWND heading = GetDlgItem(IDC_ST_PROBLEMS_HEADING)) {
    win::SetWindowText(heading, L"");
    // lf starts zeroed, so copying at most LF_FACESIZE - 1 characters leaves the face name
    // terminated. A height of -11 asks for an 11-unit character height, and weight 700 is bold.
    LOGFONTW lf{};
    lf.lfHeight = -11;
    lf.lfWeight = 700;
    lf.lfQuality = PROOF_QUALITY;
    std::wstring(L"Tahoma").copy(lf.lfFaceName, LF_FACESIZE - 1);
    m_fontHeading.CreateFontIndirect(&lf);
    win::SendMessage(heading, WM_SETFONT, reinterpret_cast<WPARAM>(static_cast<HFONT>(m_fontHeading)), TRUE);
  }

  FillList();

  m_btnSelectAll.SetWindowText(Text(L"IDS_SELECT_ALL").c_str());
  // The 1/0/2 of GetSelectAllState map to checked, unchecked and indeterminate. m_bAllSelected is
  // 1 only when every row is checked, so the first click on the box then unchecks all.
  const int state = GetSelectAllState();
  m_btnSelectAll.SetCheck(state == 1 ? BST_CHECKED : state == 0 ? BST_UNCHECKED : BST_INDETERMINATE);
  m_bAllSelected = state == 1 ? 1 : 0;

  for (ChyperlinkBtn* link : {&m_lnkClose, &m_lnkExportLog}) {
    link->m_crBack = RGB(255, 255, 255);
    link->m_crText = RGB(0, 0, 255);
    link->m_crHover = RGB(55, 85, 200);
  }
  m_lnkClose.m_strText = Text(L"IDS_BTN_CLOSE");
  m_lnkClose.SetWindowText(m_lnkClose.m_strText.c_str());
  m_lnkExportLog.m_strText = Text(L"IDS_BTN_EXPORT_LOG");
  m_lnkExportLog.SetWindowText(m_lnkExportLog.m_strText.c_str());
  // Right-aligned, so the export text ends next to the Close link that OnSize places after it.
  m_lnkExportLog.m_nFormat = DT_SINGLELINE | DT_VCENTER | DT_RIGHT;  // 38

  RECT client{};
  GetClientRect(&client);
  OnSize(0, client.right, client.bottom);
  return TRUE;
}

// A scope guard. Its constructor sets m_bChangingAllRows so OnItemChanged skips the box. Its
// destructor clears the flag and sets the box once from a full count; the raw 1/0/2 passed to
// SetCheck equal BST_CHECKED, BST_UNCHECKED and BST_INDETERMINATE. The box is set only when it has
// a window.
class CProblemsView::AllRowsChange {
 public:
  explicit AllRowsChange(CProblemsView& view) : view_(view) { view_.m_bChangingAllRows = true; }
  ~AllRowsChange() {
    view_.m_bChangingAllRows = false;
    if (view_.m_btnSelectAll.GetSafeHwnd()) view_.m_btnSelectAll.SetCheck(view_.GetSelectAllState());
  }
  AllRowsChange(const AllRowsChange&) = delete;
  AllRowsChange& operator=(const AllRowsChange&) = delete;

 private:
  CProblemsView& view_;
};

// Clears the rows first, so without a manager the list stays empty. The bit runs 0x2000, 0x1000,
// ... 0x1, which is 14 categories; after 0x1 the shift gives 0 and the DWORD loop ends. Inserting
// at GetItemCount appends each row. Only rows whose problem is selected are checked, and that
// SetCheck's LVN_ITEMCHANGED writes the same 1 back to the problem.
void CProblemsView::FillList() {
  m_list.DeleteAllItems();
  CScanManager* manager = Manager();
  if (!manager) return;
  const AllRowsChange change(*this);
  // Later categories come first, each category's problems in order. The rows are added at the end in that
  // order: putting each category's rows in from the top gave the same list but moved every row below them.
  for (DWORD bit = 0x2000; bit >= 0x1; bit >>= 1) {
    CCategory* category = manager->GetCategory(bit);
    if (!category) continue;
    for (size_t i = 0; i < category->m_arrProblems.size(); ++i) {
      CProblem* problem = category->m_arrProblems[i].get();
      LVITEMW item;
      item.mask = LVIF_TEXT | LVIF_IMAGE;
      item.iItem = m_list.GetItemCount();
      item.pszText = const_cast<LPWSTR>(L"");
      item.iImage = static_cast<int>(bit);
      const int row = m_list.InsertItem(&item);
      m_list.SetItemData(row, reinterpret_cast<DWORD_PTR>(problem));
      if (problem->m_nSelected) m_list.SetCheck(row, TRUE);
    }
  }
}

// Example: 5 rows with 2 unchecked give 2; 5 of 5 unchecked give 0; no rows give 1.
int CProblemsView::GetSelectAllState() const {
  const int count = m_list.GetItemCount();
  int unchecked = 0;
  for (int row = 0; row < count; ++row)
    if (!m_list.GetCheck(row)) ++unchecked;
  if (count == 0 || unchecked == 0) return 1;
  return unchecked == count ? 0 : 2;
}

// The first selected row, or -1 when none is selected or the list has no window.
int CProblemsView::SelectedRow() const { return m_list.GetSafeHwnd() ? m_list.GetNextItem(-1, LVNI_SELECTED) : -1; }

CProblem* CProblemsView::SelectedProblem() const {
  const int row = SelectedRow();
  return row < 0 ? nullptr : reinterpret_cast<CProblem*>(m_list.GetItemData(row));
}

// The registry test wins over the file test. A file needs a drive letter followed by ":\\", so
// "D:\\x.dll" gives 2, while a UNC path "\\\\srv\\share" or a bare "x.dll" gives 0.
int CProblemsView::GetProblemKind() const {
  const CProblem* problem = SelectedProblem();
  if (!problem) return 0;
  if (IsRegistryPath(problem->Key)) return 1;
  const std::wstring file = problem->GetDetail(1);
  return file.size() >= 3 && file.compare(1, 2, L":\\") == 0 ? 2 : 0;
}

// Without a selection the result is just the dashed line between two newlines.
std::wstring CProblemsView::BuildCopyText() const {
  const CProblem* problem = SelectedProblem();
  const std::wstring first = problem ? problem->GetDetail(0) : std::wstring();
  const std::wstring second = problem ? GetProblemDescription(problem) : std::wstring();
  return first + L"\n----------------------------\n" + second;
}

// The state image index sits in bits 12 to 15. Index 0 means the row has no check box yet (it was
// just inserted), so only moves between 1 and 2 count. The problem gets index - 1: a new state of
// 0x2000 gives image 2 and m_nSelected 1, and 0x1000 gives 0.
void CProblemsView::OnItemChanged(const NMLISTVIEW& change) {
  // A plain selection and focus change carries no check change.
  if (change.uNewState == (LVIS_SELECTED | LVIS_FOCUSED)) return;
  if (change.uNewState == 0 && change.uOldState == 0) return;
  const UINT oldImage = (change.uOldState & LVIS_STATEIMAGEMASK) >> 12;
  const UINT newImage = (change.uNewState & LVIS_STATEIMAGEMASK) >> 12;
  if (oldImage == 0 || newImage == 0 || oldImage == newImage) return;
  if (auto* problem = reinterpret_cast<CProblem*>(m_list.GetItemData(change.iItem)))
    problem->m_nSelected = static_cast<int>(newImage) - 1;
  if (!m_bChangingAllRows && m_btnSelectAll.GetSafeHwnd()) m_btnSelectAll.SetCheck(GetSelectAllState());
}

// Loads the menu resource and detaches its first popup. RemoveMenu does not destroy a submenu, so
// destroying the bar leaves the popup alive, and the caller owns it. Position 4 keeps its resource
// text. For kind 0, positions 5 and 7 stay as the resource defines them.
HMENU CProblemsView::BuildContextMenu() const {
  const int row = SelectedRow();
  if (row < 0) return nullptr;
  HMENU menu = win::LoadMenu(nullptr, IDR_PROBLEM_MENU);
  if (!menu) return nullptr;
  HMENU popup = win::GetSubMenu(menu, 0);
  if (!popup || !win::RemoveMenu(menu, 0, MF_BYPOSITION)) {
    win::DestroyMenu(menu);
    return nullptr;
  }
  win::DestroyMenu(menu);
  SetMenuText(popup, 0, Text(m_list.GetCheck(row) ? L"IDS_UNSELECT_THIS" : L"IDS_SELECT_THIS"));
  SetMenuText(popup, 1, Text(L"ID_SELECTION_SELECT_ALL"));
  SetMenuText(popup, 2, Text(L"ID_SELECTION_DESELECT_ALL"));
  SetMenuText(popup, 3, Text(L"ID_SELECTION_INVERT_SELECTION"));
  SetMenuText(popup, 6, Text(L"ID_PROBLEM_DETAILS_COPY"));
  SetMenuText(popup, 7, Text(L"ID_PROBLEM_ADD_TO_IGNORE"));
  switch (GetProblemKind()) {
    case 1:
      SetMenuText(popup, 5, Text(L"ID_PROBLEM_DETAILS_GO_TO_KEY"));
      win::EnableMenuItem(popup, 7, MF_BYPOSITION | MF_ENABLED);
      break;
    case 2:
      SetMenuText(popup, 5, Text(L"IDS_FILE_PROP"));
      win::EnableMenuItem(popup, 7, MF_BYPOSITION | MF_DISABLED | MF_GRAYED);
      break;
    default: break;
  }
  return popup;
}

// The chosen command arrives at this window as WM_COMMAND and goes through OnCommand.
// TrackPopupMenu returns only after the menu closes, so the popup can be destroyed right after it.
void CProblemsView::OnRightClick() {
  HMENU menu = BuildContextMenu();
  if (!menu) return;
  POINT at{};
  win::GetCursorPos(&at);
  win::TrackPopupMenu(menu, TPM_LEFTBUTTON, at.x, at.y, 0, m_hWnd, nullptr);
  win::DestroyMenu(menu);
}

// Mode -1 flips each row, while 1 and 0 are passed as the BOOL itself. Only when checking every
// row does it call PumpMessages, at rows 1000, 2000 and so on.
void CProblemsView::SetAllChecks(int mode) {
  const AllRowsChange change(*this);
  for (int row = 0; row < m_list.GetItemCount(); ++row) {
    const BOOL check = mode < 0 ? !m_list.GetCheck(row) : mode;
    m_list.SetCheck(row, check);
    if (mode == 1 && row != 0 && row % 1000 == 0) PumpMessages();
  }
}

void CProblemsView::OnToggleSelected() {
  const int row = SelectedRow();
  if (row >= 0) m_list.SetCheck(row, !m_list.GetCheck(row));
}

// m_bAllSelected records the last step that touched every row; OnSelectAllBox toggles from it.
// Invert leaves it as it was.
void CProblemsView::OnSelectAll() {
  SetAllChecks(1);
  m_bAllSelected = 1;
}

void CProblemsView::OnUnselectAll() {
  SetAllChecks(0);
  m_bAllSelected = 0;
}

void CProblemsView::OnInvertSelection() { SetAllChecks(-1); }

// The toggle follows m_bAllSelected, not what the box shows. After Invert from all checked,
// m_bAllSelected is still 1, so the next click unchecks every row.
void CProblemsView::OnSelectAllBox() {
  const bool wasAll = m_bAllSelected == 1;
  m_bAllSelected = wasAll ? 0 : 1;
  SetAllChecks(wasAll ? 0 : 1);
  // the box shows what the rows now are, not the step its own click took
  m_btnSelectAll.SetCheck(GetSelectAllState());
}

// For a registry key, regedit opens only on an OS major version below 6 or for an admin user;
// otherwise a message is shown. A problem with a non-registry key does nothing. A file path not
// already starting with a quote is wrapped in quotes before the properties sheet is asked for.
void CProblemsView::OnGoToKey() {
  const CProblem* problem = SelectedProblem();
  if (!problem) return;
  if (IsRegistryPath(problem->Key)) {
    if (GetOSMajorVersion() < 6 || IsUserAdmin()) {
      CScreenScanObserver boxes;
      boxes.SetBoxOwner(m_hWnd);
      OpenKeyInRegedit(problem->Key, problem->ValueName, problem->m_n32BitEntry == 0, &boxes);
    } else {
      win::MessageBox(m_hWnd, Text(L"IDS_STR_LACK_OF_PERMISSION").c_str(), Text(L"AFX_IDS_APP_TITLE").c_str(), MB_OK);
    }
    return;
  }
  if (!problem->Key.empty()) return;
  std::wstring file = problem->GetDetail(1);
  if (file.empty()) return;
  if (file.front() != L'"') file = L"\"" + file + L"\"";
  SHELLEXECUTEINFOW info;
  info.hwnd = m_hWnd;
  info.lpVerb = L"properties";
  info.lpFile = file.c_str();
  info.nShow = SW_SHOW;
  win::ShellExecuteEx(&info);  // a sheet that cannot be shown is not worth a message
}

void CProblemsView::OnCopyDescription() { CopyTextToClipboard(BuildCopyText(), m_hWnd); }

// Only registry problems can be excluded. The confirmation appears only when more than one row
// matches the entry.
void CProblemsView::OnAddToIgnoreList() {
  const int row = SelectedRow();
  if (row < 0) return;
  auto* problem = reinterpret_cast<CProblem*>(m_list.GetItemData(row));
  if (!problem || !IsRegistryPath(problem->Key)) return;
  // The entry is the whole key: every problem under it goes, here and in every later scan, so the list shows
  // what the scans will show and the user hears first when that is more than the row they chose.
  const std::vector<std::wstring> entry{problem->Key};
  std::vector<int> hidden;
  for (int r = 0; r < m_list.GetItemCount(); ++r)
    if (const auto* p = reinterpret_cast<const CProblem*>(m_list.GetItemData(r));
        p && MatchesKeyList(mx::ToUpper(p->Key), entry))
      hidden.push_back(r);
  if (hidden.size() > 1 &&
      win::MessageBox(m_hWnd,
                      mx::SafeFormat(Text(L"IDS_EXCLUDE_HIDES_ROWS"), {static_cast<int>(hidden.size())}).c_str(),
                      Text(L"AFX_IDS_APP_TITLE").c_str(), MB_YESNO | MB_ICONQUESTION) != IDYES)
    return;
  if (CZUNApp* app = AfxGetZunApp()) AddToExclusionList(app, problem->Key);
  // written at once, as the exclusion page does: a crash or relaunch must not lose the entry
  SaveExclusionList();
  m_bIgnoreListChanged = 1;
  // Deleting from the last index down keeps the lower indices valid: for hidden {2, 5}, row 5 goes
  // first and row 2 is still at index 2. Each problem is unchecked before its row goes, so it no
  // longer counts as checked once the row is gone.
  for (auto r = hidden.rbegin(); r != hidden.rend(); ++r) {
    if (auto* p = reinterpret_cast<CProblem*>(m_list.GetItemData(*r))) p->m_nSelected = 0;
    m_list.DeleteItem(*r);
  }
  if (m_onExclusionListChanged) m_onExclusionListChanged();
  // When no row is left, the view closes itself through the same command as the Close link.
  if (m_list.GetItemCount() == 0) PostMessage(WM_COMMAND, IDC_LNK_CLOSE_VIEW, 0);
}

// Escape reaches here through OnCancel while the key is still down, so it leaves the view open.
// Problems are erased only after a key was excluded in this run, and i advances only when nothing
// was erased, so the element that moves into slot i is tested too. The main window then gets
// ID_CMD_SCAN_DONE while at least one problem is left, otherwise IDC_BTN_HOME.
void CProblemsView::OnCloseView() {
  if (win::GetAsyncKeyState(VK_ESCAPE) != 0) return;
  CScanManager* manager = Manager();
  CZUNApp* app = AfxGetZunApp();
  if (m_bIgnoreListChanged && manager && app) {
    // the rows point at the problems about to go
    if (m_list.GetSafeHwnd()) m_list.DeleteAllItems();
    for (DWORD bit = 0x1; bit <= 0x2000; bit <<= 1) {
      CCategory* category = manager->GetCategory(bit);
      if (!category) continue;
      auto& problems = category->m_arrProblems;
      for (size_t i = 0; i < problems.size();) {
        // by the scans' own rule, so what goes now is what the next scan would not find
        if (MatchesKeyList(mx::ToUpper(problems[i]->Key), app->m_arrExcludeList))
          problems.erase(problems.begin() + static_cast<std::ptrdiff_t>(i));
        else
          ++i;
      }
    }
  }
  HWND main = m_hMainWindow ? m_hMainWindow : (win::AfxGetMainWnd() ? win::AfxGetMainWnd()->m_hWnd : nullptr);
  const int left = manager ? manager->GetProblemCount() : 0;
  if (main) win::PostMessage(main, WM_COMMAND, left >= 1 ? ID_CMD_SCAN_DONE : IDC_BTN_HOME, 0);
  EndDialog(IDOK);
}

void CProblemsView::OnExportLog() { ExportScanLogXml(m_hWnd); }

void CProblemsView::OnOK() { KeyGuardedOnOK(*this); }
void CProblemsView::OnCancel() { OnCloseView(); }

// The select-all box acts only on BN_CLICKED; its other notifications are taken and dropped.
BOOL CProblemsView::OnCommand(WPARAM wParam, LPARAM lParam) {
  const UINT id = LOWORD(wParam);
  switch (id) {
    case ID_PROBLEM_TOGGLE: OnToggleSelected(); return TRUE;
    case ID_PROBLEM_SELECT_ALL: OnSelectAll(); return TRUE;
    case ID_PROBLEM_UNSELECT_ALL: OnUnselectAll(); return TRUE;
    case ID_PROBLEM_INVERT: OnInvertSelection(); return TRUE;
    case ID_PROBLEM_GO_TO_KEY: OnGoToKey(); return TRUE;
    case ID_PROBLEM_COPY: OnCopyDescription(); return TRUE;
    case ID_PROBLEM_ADD_TO_IGNORE: OnAddToIgnoreList(); return TRUE;
    case IDC_LNK_CLOSE_VIEW: OnCloseView(); return TRUE;
    case IDC_LNK_EXPORT_LOG: OnExportLog(); return TRUE;
    case IDC_CHK_SELECT_ALL:
      if (HIWORD(wParam) == BN_CLICKED) OnSelectAllBox();
      return TRUE;
    default: return CMainBorder::OnCommand(wParam, lParam);
  }
}

// List notifications are answered here with 0 and never reach the base class. Every double-click
// is taken as well: one within 27 pixels of the top posts the maximize command, and others do
// nothing.
LRESULT CProblemsView::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_NOTIFY: {
      const auto* header = reinterpret_cast<const NMHDR*>(lParam);
      if (header && header->idFrom == IDC_LIST_PROBLEMS) {
        if (header->code == LVN_ITEMCHANGED) OnItemChanged(*reinterpret_cast<const NMLISTVIEW*>(lParam));
        if (header->code == NM_RCLICK) OnRightClick();
        return 0;
      }
      break;
    }
    case WM_DRAWITEM: {
      const auto* item = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
      if (item && item->CtlType == ODT_LISTVIEW && item->CtlID == IDC_LIST_PROBLEMS) {
        m_list.DrawItem(item);
        return TRUE;
      }
      break;
    }
    case WM_LBUTTONDBLCLK:
      if (GET_Y_LPARAM(lParam) < 27) PostMessage(WM_COMMAND, IDC_BTN_MAXIMIZE, 0);
      return 0;
    default: break;
  }
  return CMainBorder::WindowProc(msg, wParam, lParam);
}

// The list runs from y 90 to 60 pixels above the bottom. Its column leaves the scroll bar's width
// plus 45. The Close width is 55 when the link has no window. With cx 700 and a 58, Close spans
// 624 to 682 and Export spans 464 to 614, a 10-pixel gap between them.
void CProblemsView::OnSize(UINT type, int cx, int cy) {
  CMainBorder::OnSize(type, cx, cy);
  if (m_list.GetSafeHwnd()) {
    m_list.MoveWindow(8, 90, cx - 16, cy - 150);
    m_list.SetColumnWidth(0, cx - win::GetSystemMetrics(SM_CXVSCROLL) - 45);
  }
  if (m_btnSelectAll.GetSafeHwnd()) m_btnSelectAll.MoveWindow(15, cy - 55, 200, 20);
  int a = 55;
  if (m_lnkClose.GetSafeHwnd()) {
    a = GetTextFitWidth(nullptr, m_lnkClose.m_hWnd, m_lnkClose.m_strText, 58);
    m_lnkClose.MoveWindow(cx - a - 18, cy - 52, a, 18);
  }
  if (m_lnkExportLog.GetSafeHwnd()) m_lnkExportLog.MoveWindow(cx - a - 178, cy - 52, 150, 18);
  Invalidate(TRUE);
}

// Painted through a memory DC. The two rules sit at y 85, just above the list, and 57 above the
// bottom, just above the select-all box. The old pen is put back before the memory DC goes. The
// frame buttons are invalidated without erasing, after the frame is drawn.
void CProblemsView::OnPaint() {
  CPaintDC paint(m_hWnd);
  RECT client{};
  GetClientRect(&client);
  CSTMemDC dc(&paint, &client);
  DrawFrame(&dc, &client);
  CPen rule(PS_SOLID, 1, RGB(160, 200, 240));
  HGDIOBJ old = dc.SelectObject(static_cast<HGDIOBJ>(static_cast<HPEN>(rule)));
  dc.MoveTo(7, 85);
  dc.LineTo(client.right - 7, 85);
  dc.MoveTo(7, client.bottom - 57);
  dc.LineTo(client.right - 7, client.bottom - 57);
  dc.SelectObject(old);
  for (win::CWnd* button : {static_cast<win::CWnd*>(&m_btnClose), static_cast<win::CWnd*>(&m_btnMinimize),
                            static_cast<win::CWnd*>(&m_btnMaximize)})
    if (button->GetSafeHwnd()) button->Invalidate(FALSE);
}
