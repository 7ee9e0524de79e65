// The language menu of the flag button, the restart in the chosen language, and the two navigation
// tooltips of the languages whose button captions are cut short.
#include "app/LanguageTable.h"
#include "app/LocalizedStrings.h"
#include "platform/registry/RegistryKey.h"
#include "app/AppSettings.h"
#include "app/ZUNApp.h"
#include "mainwnd/ZUNDlg.h"
#include "platform/gdi/GdiObject.h"
#include "platform/win/MessageBox.h"
#include "ui/QRMenu.h"

namespace {

// One row per language index, matched against the app's m_nLangID; scan and backup say which of
// the two buttons gets a tooltip.
struct TooltipRow {
  int language;
  bool scan;
  bool backup;
};
// Languages whose Scan or Backup caption does not fit; a row with neither still makes the control.
constexpr TooltipRow kTooltipRows[] = {{2, true, true},  {3, false, false}, {4, false, true},
                                       {5, true, false}, {6, true, true},   {8, false, true},
                                       {9, false, false}, {10, false, true}, {11, true, true}};

// Writes the index and that row's code under the product key's LANG subkey; if the key cannot be
// opened, nothing is written for that root. index must be a valid LanguageTable row.
void WriteLanguage(HKEY root, int index) {
  CRegistryKey key(root);
  if (!key.Open(root, TRUE, std::wstring(kProductKey) + L"\\LANG")) return;
  key.WriteDWORD(static_cast<DWORD>(index), L"LangID");
  key.WriteString(L"LangCode", LanguageTable[index].code);
}

}  // namespace

void CZUNDlg::CreateTooltips() {
  m_bTooltipsActive = 1;
  m_tooltip.Create(this, 0);
}

// The flag is cleared first and set again only by CreateTooltips, so it stays 0 for a language
// with no row.
void CZUNDlg::AddButtonTooltips() {
  m_bTooltipsActive = 0;
  const int lang = AfxGetZunApp() ? AfxGetZunApp()->m_nLangID : 0;
  // Each language appears in at most one row, so the control is created at most once per call.
  for (const TooltipRow& row : kTooltipRows) {
    if (row.language != lang) continue;
    CreateTooltips();
    const std::wstring scan = GetLocalizedString(L"IDS_BTN_SCAN_REG_TT");
    const std::wstring backup = GetLocalizedString(L"IDS_BTN_BACKUP_REG_TT");
    if (lang == Language::Italian) {
      if (row.backup) m_tooltip.AddTool(&m_btnBackup, backup.c_str());
      if (row.scan) m_tooltip.AddTool(&m_btnScanReg, scan.c_str());
    } else {
      if (row.scan) m_tooltip.AddTool(&m_btnScanReg, scan.c_str());
      if (row.backup) m_tooltip.AddTool(&m_btnBackup, backup.c_str());
    }
  }
}

// Item row uses image row and command ID_LANGUAGE_FIRST + row; if the bitmap does not load, items
// are still added, with white as the mask colour otherwise.
void CZUNDlg::OnBtnLanguage() {
  QRMenu menu;
  menu.Attach(win::CreatePopupMenu());
  CImageList flags;
  flags.Create(14, 11, ILC_COLOR24 | ILC_MASK, 0, 1);
  CBitmap strip;
  if (strip.LoadBitmap(221)) flags.Add(&strip, RGB(255, 255, 255));
  for (int row = 0; row < kLanguageCount; ++row)
    menu.AppendImageItem(LanguageTable[row].displayName, ID_LANGUAGE_FIRST + static_cast<UINT>(row), &flags, row);
  RECT rect{};
  m_btnLanguage.GetWindowRect(&rect);
  // Points at a menu on this stack only while the popup is tracked, and is cleared at once after.
  m_pLanguageMenu = &menu;
  menu.TrackPopupMenu(TPM_LEFTBUTTON, rect.left + 5, rect.top + 17, m_hWnd);
  m_pLanguageMenu = nullptr;
}

void CZUNDlg::OnLanguageSelected(UINT id) {
  const int current = AfxGetZunApp() ? AfxGetZunApp()->m_nLangID : 0;
  // Picking the current language does nothing: with language 4, ID_LANGUAGE_FIRST + 4 returns here
  // without a prompt.
  if (id == ID_LANGUAGE_FIRST + static_cast<UINT>(current)) return;
  if (win::MessageBox(m_hWnd, GetLocalizedString(L"IDS_LANG_CHANGE_PROMPT").c_str(),
                      GetLocalizedString(L"AFX_IDS_APP_TITLE").c_str(), MB_YESNO | MB_ICONQUESTION) != IDYES)
    return;
  const int index = static_cast<int>(id - ID_LANGUAGE_FIRST);
  // A root that fails to open stops neither the other write nor the relaunch.
  WriteLanguage(HKEY_LOCAL_MACHINE, index);
  WriteLanguage(HKEY_CURRENT_USER, index);
  RelaunchAfterSaving(L"open", L"-changelang", L"IDS_RELAUNCH_FAILED");
}
