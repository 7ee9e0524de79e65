/*
 * Drives the install-DLLs HTML screen. Page clicks reach member handlers through a static
 * id-to-handler map. SearchDll fetches the service reply on a worker and fills the page's result
 * list. A result click runs DetailSearch, which parses the versions into m_detail and writes the
 * recommended and alternative tables into the page. The install and checksum handlers read the
 * page's selected row and table back to find a record in m_detail. m_bBusy, held by BusyScope
 * around each worker wait, stops a second search or install from starting while the window still
 * answers messages.
 */
#include "mainwnd/DlgInstallDlls.h"

#include <cwchar>
#include <optional>

#include "app/AppLog.h"
#include "app/AppSettings.h"
#include "app/LocalizedStrings.h"
#include "app/ServiceAddress.h"
#include "app/SystemUtils.h"
#include "dllfix/DllInstaller.h"
#include "platform/base/SafeFormat.h"
#include "platform/base/Text.h"
#include "platform/shell/ShellExecute.h"
#include "platform/win/MessageBox.h"
#include "platform/win/Window.h"
#include "platform/win/WinDefs.h"
#include "ui/CopyTextToClipboard.h"

namespace {

std::wstring Text(const wchar_t* key) { return GetLocalizedString(key); }

// The page hands ids back as decimal text; anything else reads as no selection.
long ParseId(const std::wstring& text) {
  if (text.empty()) return -1;
  wchar_t* end = nullptr;
  const long value = std::wcstol(text.c_str(), &end, 10);
  return end && *end == L'\0' ? value : -1;
}

// Marks the screen busy for a scope.
class BusyScope {
 public:
  // The destructor sets the flag to false on every exit from the scope rather than restoring its
  // earlier value, so scopes are not meant to nest.
  explicit BusyScope(bool& flag) : flag_(flag) { flag_ = true; }
  ~BusyScope() { flag_ = false; }
  BusyScope(const BusyScope&) = delete;
  BusyScope& operator=(const BusyScope&) = delete;

 private:
  bool& flag_;
};

}  // namespace

CDlgInstallDlls::CDlgInstallDlls() : CChildHtmlDialog(IDD, kPage) {}

const std::vector<CChildHtmlDialog::DHtmlEventEntry>& CDlgInstallDlls::GetDHtmlEventMap() const {
  // Built once on first call and shared by every instance; each entry's lambda casts the base
  // dialog back to CDlgInstallDlls and calls the bound member through the pointer it captured.
  static const std::vector<DHtmlEventEntry> map = [] {
    using Handler = HRESULT (CDlgInstallDlls::*)();
    std::vector<DHtmlEventEntry> entries;
    auto bind = [&](std::initializer_list<const wchar_t*> ids, Handler handler) {
      for (const wchar_t* id : ids)
        entries.push_back({id, [handler](CChildHtmlDialog& d, const std::wstring&) {
                             return (static_cast<CDlgInstallDlls&>(d).*handler)();
                           }});
    };
    // A click reports every id from the clicked element outwards: each button is bound by its outermost id
    // only, so that one click runs its handler once.
    bind({L"start3"}, &CDlgInstallDlls::SearchDll);
    bind({L"clickid"}, &CDlgInstallDlls::OnResultClick);
    bind({L"clickidEX"}, &CDlgInstallDlls::OnInstallAlternate);
    // Several ids can share one handler; the outermost-id rule in the comment above keeps one
    // click from running it twice.
    bind({L"idDownloadRecomm", L"idDivInstallRecomm"}, &CDlgInstallDlls::OnInstallRecommended);
    bind({L"divNewSearch", L"txtNewSearch", L"idbtnnewsearchR", L"idbtnnewsearchL", L"idbtnnewsearchM"},
         &CDlgInstallDlls::OnNewSearch);
    bind({L"CopyLinkclick", L"CopyLinkAltclick"}, &CDlgInstallDlls::OnCopyChecksum);
    bind({L"idSuggest"}, &CDlgInstallDlls::OnSuggest);
    return entries;
  }();
  return map;
}

void CDlgInstallDlls::OnDocumentComplete() {
  // The page document must be attached before any script call, since every later CallJScript goes
  // through m_page.
  m_page.SetDocument(GetPage());
  m_page.CallJScriptOneArg(L"setlanguage", GetLangCode());
  // LoadStrings receives the texts by position, which is why IDS_BTN_SEARCH_TARVOLEN sits both
  // first and fifth.
  std::vector<std::wstring> texts{L"IDS_BTN_SEARCH_TARVOLEN", L"IDS_TYPE_DLL_FILE_NAME", L"string152",
                                  L"IDS_NEED_INET_CONN",      L"IDS_BTN_SEARCH_TARVOLEN", L"IDS_SEARCH_RESULTS",
                                  L"string157"};
  GetLocalizedStrings(texts);
  m_page.CallJScript(L"LoadStrings", texts);
}

// A failed script call gives empty text, which ParseId reads as -1; a numeric result is truncated
// to a whole number and written in decimal, so 3.0 comes back as "3".
std::wstring CDlgInstallDlls::PageString(const wchar_t* function) {
  web::ScriptValue value;
  if (!m_page.CallJScriptNoArgs(function, &value)) return {};
  if (value.type == web::ScriptValue::Type::Number) return std::to_wstring(static_cast<long long>(value.number));
  return value.text;
}

void CDlgInstallDlls::Tell(const std::wstring& key) { TellText(Text(key.c_str())); }

void CDlgInstallDlls::TellText(const std::wstring& text) {
  win::MessageBox(GetSafeHwnd(), text.c_str(), GetAppTitle().c_str(), MB_OK);
}

void CDlgInstallDlls::ShowNoResults(const std::wstring& name) {
  m_page.CallJScriptNoArgs(L"ClearSearchResults");
  m_page.CallJScriptTwoArgs(L"noresults", mx::SafeFormat(Text(L"IDS_SEARCH_RESULTS"), {name}),
                            Text(L"IDS_NO_DLL_FOUND"));
}

// Passed to every worker wait and checked after installs, so work on a destroyed window stops and
// nothing is drawn into it.
bool CDlgInstallDlls::StillWanted() const { return win::IsWindow(m_hWnd) != FALSE; }

HRESULT CDlgInstallDlls::SearchDll() {
  // A click during a running search or install is dropped rather than queued.
  if (m_bBusy) return S_OK;
  const std::wstring name = mx::Trim(PageString(L"getval"));
  if (name.empty()) {
    Tell(L"IDS_ENTER_DLL_TO_SEARCH");
    m_page.CallJScriptNoArgs(L"ClearSearchResults");
    return S_OK;
  }
  std::string reply;
  std::optional<BOOL> fetched;
  {
    // The busy scope closes before the reply is handled, so m_bBusy is already false when message
    // boxes are shown or the page is updated.
    BusyScope busy(m_bBusy);
    fetched = FetchServiceReplyOnWorker(DllSearchUrl(name), L"dllinfo.xml", reply, [this] { return StillWanted(); });
  }
  if (!fetched) return S_OK;
  if (!*fetched) {
    TellText(ServiceFailureText(L"IDS_UNABLE_TO_SEARCH_DLL"));
    return S_OK;
  }
  // A reply shorter than two bytes counts as no match for the name.
  if (reply.size() < 2) {
    ShowNoResults(name);
    return S_OK;
  }
  // The results are replaced wholesale; index i in m_arrResults is the id handed to
  // AddToSearchList, which OnResultClick later reads back.
  m_arrResults = ReadSearchReply(DecodeSearchReply(reply));
  m_page.CallJScriptNoArgs(L"ClearSearchResults");
  m_page.CallJScriptOneArg(L"setSearchResults", mx::SafeFormat(Text(L"IDS_SEARCH_RESULTS"), {name}));
  for (size_t i = 0; i < m_arrResults.size(); ++i)
    m_page.CallJScript(L"AddToSearchList", {std::to_wstring(i), m_arrResults[i].FILENAME, m_arrResults[i].FILEDESC});
  return S_OK;
}

HRESULT CDlgInstallDlls::OnResultClick() {
  if (m_bBusy) return S_OK;
  const long id = ParseId(PageString(L"returnselectedid"));
  // An id left from an older or shorter list, or one that cannot be parsed, is ignored.
  if (id < 0 || static_cast<size_t>(id) >= m_arrResults.size()) return S_OK;
  const DLL_RESULT_DATA row = m_arrResults[static_cast<size_t>(id)];
  DetailSearch(row.FILENAME, row.FILEDESC);
  UpdateWindow();
  return S_OK;
}

void CDlgInstallDlls::ShowExactResultHeader(const std::wstring& fileName, const std::wstring& description) {
  m_page.CallJScriptNoArgs(L"HideDivShowExactSearchResult");
  m_page.CallJScript(L"setSearchResultsEXact",
                     {Text(L"IDS_NEW_SEARCH"), fileName, Text(L"IDS_DESCRIPTION"), description,
                      Text(L"IDS_INSTALL_RECOMMENDED"), Text(L"IDS_VERSION"), Text(L"IDS_SYS"), Text(L"IDS_LANG"),
                      Text(L"IDS_MD5"), Text(L"IDS_SHOW_ADV"), Text(L"IDS_ALL_AVLBL")});
}

void CDlgInstallDlls::DetailSearch(std::wstring fileName, std::wstring description) {
  if (m_bBusy) return;
  std::string reply;
  std::optional<BOOL> fetched;
  {
    BusyScope busy(m_bBusy);
    fetched = FetchServiceReplyOnWorker(DllDetailSearchUrl(fileName), L"dllinfoEx.xml", reply,
                                        [this] { return StillWanted(); });
  }
  if (!fetched) return;
  if (!*fetched) {
    TellText(ServiceFailureText(L"IDS_UNABLE_TO_SEARCH_DLL"));
    return;
  }
  if (reply.size() < 2) {
    ShowNoResults(fileName);
    return;
  }
  // The header is written before parsing, so when the tables turn out empty, ShowNewSearch and the
  // no-results text follow it.
  ShowExactResultHeader(fileName, description);
  ReadDetailReply(mx::Utf8ToWide(reply), m_detail);
  // ChooseRecommended sets recommendedTable from the parsed tables and whether the process runs
  // under WOW64.
  ChooseRecommended(m_detail, IsWow64() != FALSE);
  if (m_detail.Empty()) {
    m_page.CallJScriptNoArgs(L"ShowNewSearch");
    ShowNoResults(fileName);
    return;
  }
  m_page.CallJScriptNoArgs(L"ClearSearchResults");
  // The recommended record is the front of its table and goes to the page as row 1, index 0, with
  // its table number.
  const DLL_RESULT_DATA_EX& r = m_detail.Table(m_detail.recommendedTable).front();
  m_page.CallJScript(L"addTableVersions", {L"1", L"0", std::to_wstring(m_detail.recommendedTable), r.fileversion,
                                           DllSystemText(r), r.langname, r.hash, Text(L"IDS_COPY")});
  m_page.CallJScriptOneArg(L"SetRecommDesc", m_detail.groupDescription);
  // rows counts the recommended record plus each same-order row; with two same-order rows the
  // install text is formatted with 3.
  int rows = 1;
  for (const DllRowRef& row : SameOrderRows(m_detail)) {
    ++rows;
    m_page.CallJScript(L"addTableVersions",
                       {std::to_wstring(rows), std::to_wstring(row.index), std::to_wstring(row.table),
                        row.record->fileversion, DllSystemText(*row.record), row.record->langname, row.record->hash,
                        Text(L"IDS_COPY")});
    WriteLogLine(SameOrderLogLine(row.table, true) + row.record->hash);
  }
  m_page.CallJScriptOneArg(L"settxtNewSearchRecommendedInstall",
                           mx::SafeFormat(Text(L"IDS_RECOM_INST_X_FILES"), {rows}));
  // Each alternative carries its index and table number so SelectedDetailRecord can find it in
  // m_detail when it is chosen.
  for (const DllRowRef& row : AlternativeRows(m_detail))
    m_page.CallJScript(L"addTableAlternativeVersions",
                       {std::to_wstring(row.index), std::to_wstring(row.table), Text(L"IDS_VERSION"),
                        row.record->fileversion, Text(L"IDS_SYS"), DllSystemText(*row.record),
                        Text(L"IDS_DESCRIPTION"), row.record->filedescription, Text(L"IDS_SELECT"), Text(L"IDS_MD5"),
                        row.record->hash, Text(L"IDS_COPY")});
}

BOOL CDlgInstallDlls::SelectedDetailRecord(const DLL_RESULT_DATA_EX*& record) {
  record = nullptr;
  const long id = ParseId(PageString(L"returnselectedid"));
  if (id < 0) return FALSE;
  // A table number that does not parse goes in as -1, and Find decides whether any record matches.
  const long table = ParseId(PageString(L"returnselectedArray"));
  record = m_detail.Find(static_cast<int>(table), id);
  return record != nullptr;
}

HRESULT CDlgInstallDlls::OnInstallRecommended() {
  if (m_bBusy) return S_OK;
  const auto set = RecommendedInstallSet(m_detail);
  // An empty first filename means nothing recommended was found, so no install starts.
  if (!set[0].filename.empty()) {
    BusyScope busy(m_bBusy);
    InstallDlls(set[0], set[1], set[2], FALSE, [this] { return StillWanted(); });
  }
  // The install may outlast the window, so it is repainted only while it still exists.
  if (StillWanted()) UpdateWindow();
  return S_OK;
}

HRESULT CDlgInstallDlls::OnInstallAlternate() {
  if (m_bBusy) return S_OK;
  const DLL_RESULT_DATA_EX* record = nullptr;
  if (!SelectedDetailRecord(record)) return S_OK;
  WriteLogLine(L"Alternate DLL selected to download. Checksum - " + record->hash);
  {
    BusyScope busy(m_bBusy);
    // An alternate installs alone: the two companion records are empty and the flag passed is
    // TRUE, unlike the recommended set.
    InstallDlls(*record, {}, {}, TRUE, [this] { return StillWanted(); });
  }
  if (StillWanted()) UpdateWindow();
  return S_OK;
}

// Unlike the install handlers this does not check m_bBusy, so a checksum can be copied during a
// running search or install.
HRESULT CDlgInstallDlls::OnCopyChecksum() {
  const DLL_RESULT_DATA_EX* record = nullptr;
  if (!SelectedDetailRecord(record)) return S_OK;
  WriteLogLine(L"User copied checksum - " + record->hash);
  CopyTextToClipboard(record->hash, GetSafeHwnd());
  return S_OK;
}

HRESULT CDlgInstallDlls::OnNewSearch() {
  m_page.CallJScriptNoArgs(L"ShowNewSearch");
  return S_OK;
}

HRESULT CDlgInstallDlls::OnSuggest() {
  const std::wstring url = MakeServiceUrl(L"/suggest.php");
  // No browser is opened when no service address can be built.
  if (!url.empty()) win::ShellExecute(GetSafeHwnd(), L"open", url.c_str(), L"", L"", SW_SHOWMAXIMIZED);
  return S_OK;
}
