// The scan-flow pages on the real browser, under a private X server: every function the program calls is
// there and takes its arguments, every id of the screens' event maps exists and its click reaches the
// screen once, registry text stays text, the texts of every language fit their panels, and each screen is
// rendered in four languages into the renderings folder.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>
#include <set>

#include "app/AppSettings.h"
#include "app/IniReader.h"
#include "app/LanguageDates.h"
#include "app/LanguageTable.h"
#include "app/LocalizedStrings.h"
#include "app/ZUNApp.h"
#include "mainwnd/DlgAfterCleanRegVer.h"
#include "mainwnd/Dlg_NewHome_Screen_HTML.h"
#include "mainwnd/Dlg_SCAN_PROGRESS_HTML.h"
#include "mainwnd/Dlg_SCAN_RESULT_HTML.h"
#include "mainwnd/Dlg_Scan_Main_Htm.h"
#include "mainwnd/MainWindowStandIn.h"
#include "platform/base/FileIO.h"
#include "platform/base/LocalDates.h"
#include "platform/base/Text.h"
#include "platform/gdi/ResourceDir.h"
#include "platform/gtk/Display.h"
#include "platform/gtk/XvfbSession.h"
#include "platform/system/Module.h"
#include "platform/system/Time.h"
#include "platform/web/PageFactory.h"
#include "platform/web/ResourcePages.h"
#include "platform/web/WebKitPage.h"
#include "platform/win/Window.h"
#include "scan/ScanManager.h"
#include "scan/support/CategoryTestUtil.h"
#include "scan/support/EngineTestSupport.h"

// After our headers: GLib defines TRUE and FALSE as macros.
#include <gtk/gtk.h>

namespace {

constexpr int kWidth = 758, kHeight = 436;  // the main window's screen area

// Test-only probes added to the end of each page; the program never calls them.
constexpr const char* kProbes = R"(<script>
function mxProbeClick(id) { const e = document.getElementById(id); if (!e) return 'missing'; e.click(); return 'ok'; }
function mxProbeText(id) { const e = document.getElementById(id); return e ? e.textContent : '(missing)'; }
function mxProbeCount(selector) { return document.querySelectorAll(selector).length; }
// How many elements the user sees showing exactly text (the innermost ones: a button's caption counts once).
function mxProbeShownWithText(text) {
  let n = 0;
  for (const e of document.querySelectorAll('body *')) {
    if (e.children.length || e.offsetParent === null || getComputedStyle(e).visibility === 'hidden') continue;
    if (e.textContent.trim() === text) ++n;
  }
  return n;
}
function mxProbeGlobal(name) { return String(window[name]); }
function mxProbeBoundAncestor(id, bound) {
  const ids = bound.split('|');
  for (let n = document.getElementById(id).parentElement; n; n = n.parentElement) if (n.id && ids.includes(n.id)) return n.id;
  return '';
}
// The scale an element is drawn at: its box is reported unscaled when a page draws itself smaller.
function mxProbeZoom(e) {
  let z = 1;
  for (let a = e; a; a = a.parentElement) z *= parseFloat(getComputedStyle(a).zoom) || 1;
  return z;
}
function mxProbePageZoom() { return document.querySelector('.page').style.zoom; }
// Set two animation frames after it is asked for: by then the page as it is now has been drawn.
let mxFrameDrawn = 0;
function mxProbeAwaitFrame() { mxFrameDrawn = 0; requestAnimationFrame(() => requestAnimationFrame(() => { mxFrameDrawn = 1; })); return 'ok'; }
function mxProbeFrameDrawn() { return mxFrameDrawn; }
// Visible text elements whose content sticks out of their own box, and whether the page fits its window.
function mxProbeOverflow() {
  const out = [];
  const scrolls = (n) => {
    for (let a = n.parentElement; a; a = a.parentElement) if (['auto', 'scroll'].includes(getComputedStyle(a).overflowY)) return true;
    return false;
  };
  for (const e of document.querySelectorAll('body *')) {
    if (!e.id || e.offsetParent === null || e.tagName === 'IMG' || scrolls(e)) continue;
    if (e.scrollWidth > e.clientWidth + 1 && getComputedStyle(e).overflowX !== 'auto') out.push(e.id);
    else if (e.getBoundingClientRect().bottom * mxProbeZoom(e) > innerHeight + 1) out.push(e.id + ' (below the page)');
  }
  document.querySelectorAll('.col').forEach((c, i) => { if (c.scrollHeight > c.clientHeight + 1) out.push('(column ' + i + ')'); });
  const root = document.documentElement;
  if (root.scrollWidth > innerWidth + 1) out.push('(page width)');
  if (document.body.scrollHeight > innerHeight + 1) out.push('(page height ' + document.body.scrollHeight + ')');
  return out.join(' ');
}
</script>)";

std::string PageWithProbes(const char* name) {
  std::string html;
  mx::ReadWholeFile(gdi::ResourceDir() / "html" / name, html);
  return html + kProbes;
}

struct Language {
  const char* code;
  const wchar_t* file;
};
const Language kLanguages[] = {
    {"en", L"eng_kvt.ini"}, {"de", L"German_kvt.ini"}, {"ru", L"russian_kvt_ru.ini"}, {"ja", L"Japanese_kvt.ini"}};

class ScanScreensPageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    MX_REQUIRE_DISPLAY();
    web::UseWebKitPages();
    for (const char* name : {"424.htm", "426.htm", "427.htm", "428.htm", "420.htm"})
      web::RegisterResourcePage(name, PageWithProbes(name));
    enginetest::AddDataFolder(prefix);
    ApplyDefaultSettings();
    scope.app().m_pScanManager = &manager;
    WNDCLASSW wc{};
    wc.lpfnWndProc = win::DefWindowProc;
    wc.lpszClassName = L"QzxScreenFrame";
    win::RegisterClass(&wc);
  }
  void TearDown() override {
    DestroyScreens();
    for (const char* name : {"424.htm", "426.htm", "427.htm", "428.htm", "420.htm"}) web::UnregisterResourcePage(name);
    web::SetPageFactory(nullptr);
    scope.app().m_pScanManager = nullptr;
    ResetIniCache();
    ResetLanguageReader();
    mx::SetDateConventions(mx::EnglishDateConventions());
  }

  // Makes the five screens in a frame of the screen area's size, in the language of file, and waits until
  // every page has loaded and been filled.
  void CreateScreens(const Language& language) {
    ResetIniCache();
    ResetLanguageReader();
    InitLanguageReader(mx::ProgramWinDir() + L"\\" + language.file);
    // The dates as the program started in that language writes them.
    for (int row = 0; row < kLanguageCount; ++row)
      if (mx::Utf8ToWide(language.code) == LanguageTable[row].code) mx::SetDateConventions(LanguageDateConventions(row));
    prefix.import(L"[HKEY_CURRENT_USER\\Software\\Tarvolen\\Mendrix\\Version 1.0\\LANG]\n\"LangCode\"=\"" +
                  mx::Utf8ToWide(language.code) + L"\"\n");
    frame = win::CreateWindowEx(0, L"QzxScreenFrame", L"Screens", 0, 20, 20, kWidth, kHeight, nullptr, nullptr,
                                nullptr, nullptr);
    const RECT area{0, 0, kWidth, kHeight};
    home = std::make_unique<CDlg_NewHome_Screen_HTML>();
    scan = std::make_unique<CDlg_Scan_Main_Htm>();
    progress = std::make_unique<CDlg_SCAN_PROGRESS_HTML>();
    results = std::make_unique<CDlg_SCAN_RESULT_HTML>();
    afterClean = std::make_unique<CDlgAfterCleanRegVer>();
    main.Hold(*home, *scan, *progress, *results);
    for (CChildHtmlDialog* screen : Screens()) ASSERT_TRUE(screen->Create(frame, area));
    win::ShowWindow(frame, SW_SHOW);
    ASSERT_TRUE(mxtest::RunUntil([&] {
      for (CChildHtmlDialog* screen : Screens())
        if (!screen->GetPage()->IsLoaded()) return false;
      return home->m_page.GetDocument() && scan->m_page.GetDocument() && progress->m_page.GetDocument() &&
             results->m_page.GetDocument() && afterClean->m_page.GetDocument();
    })) << "the pages did not load";
  }
  void DestroyScreens() {
    for (CChildHtmlDialog* screen : Screens())
      if (screen && screen->GetSafeHwnd()) screen->DestroyWindow();
    home.reset();
    scan.reset();
    progress.reset();
    results.reset();
    afterClean.reset();
    if (frame) win::DestroyWindow(frame);
    frame = nullptr;
  }
  // The screens with an event map of their own.
  std::vector<CChildHtmlDialog*> HtmlScreens() { return {home.get(), scan.get(), progress.get(), results.get()}; }
  std::vector<CChildHtmlDialog*> Screens() {
    return {home.get(), scan.get(), progress.get(), results.get(), afterClean.get()};
  }
  void Show(CChildHtmlDialog& screen) {
    for (CChildHtmlDialog* s : Screens()) win::ShowWindow(*s, s == &screen ? SW_SHOW : SW_HIDE);
  }
  static std::wstring Probe(CChildHtmlDialog& screen, const wchar_t* function, std::vector<std::wstring> args = {}) {
    web::ScriptValue v;
    EXPECT_EQ(screen.GetPage()->Call(function, args, &v), S_OK) << mx::WideToUtf8(function);
    return v.type == web::ScriptValue::Type::Number ? std::to_wstring(static_cast<long>(v.number)) : v.text;
  }
  // Writes what the screen shows to <build>/ui-renderings/name.png. A page shown again keeps showing the frame it
  // drew last, maybe before its texts were set, until it draws anew, which on a loaded machine takes a while: the
  // picture waits for a frame of the page as it is now, with its texts, held still on the display.
  void Render(CChildHtmlDialog& screen, const std::string& name) {
    Show(screen);
    ASSERT_EQ(Probe(screen, L"mxProbeAwaitFrame"), L"ok");
    ASSERT_TRUE(mxtest::RunUntil([&] { return Probe(screen, L"mxProbeFrameDrawn") == L"1"; }))
        << name << " never drew a frame once shown";
    std::vector<unsigned> pixels, last;
    auto stillSince = std::chrono::steady_clock::now();
    ASSERT_TRUE(mxtest::ShownPixels(frame, kWidth, kHeight, [&](const std::vector<unsigned>& shown) {
      const auto now = std::chrono::steady_clock::now();
      if (shown != last) {
        last = shown;
        stillSince = now;
        return false;
      }
      // Texts are dark: a page drawn before they were set shows hardly any dark pixels.
      const auto dark = std::count_if(shown.begin(), shown.end(), mxtest::IsTextPixel);
      return dark > 500 && now - stillSince >= std::chrono::milliseconds(250);
    }, pixels, 20000)) << name << " never showed its texts drawn";
    EXPECT_TRUE(mxtest::SavePixelsPng(pixels, kWidth, kHeight,
                                     std::filesystem::path(MX_BINARY_DIR) / "ui-renderings" / (name + ".png")));
  }
  void AddProblems(DWORD flag, int count) {
    auto stub = std::make_unique<enginetest::StubCategory>(flag, nullptr);
    for (int i = 0; i < count; ++i) stub->m_arrProblems.push_back(enginetest::MakeProblem(2, L"HKEY_LOCAL_MACHINE\\X"));
    manager.SetCategory(flag, std::move(stub));
  }

  mxtest::TestPrefix prefix{mxtest::Arch::Win64};
  mxtest::ScanSettingsScope scope{mxtest::ScanSettings{}};
  CScanManager manager;
  screentest::MainWindowStandIn main;
  HWND frame = nullptr;
  std::unique_ptr<CDlg_NewHome_Screen_HTML> home;
  std::unique_ptr<CDlg_Scan_Main_Htm> scan;
  std::unique_ptr<CDlg_SCAN_PROGRESS_HTML> progress;
  std::unique_ptr<CDlg_SCAN_RESULT_HTML> results;
  std::unique_ptr<CDlgAfterCleanRegVer> afterClean;
};

TEST_F(ScanScreensPageTest, EveryCalledFunctionAndEveryBoundIdIsThere) {
  CreateScreens(kLanguages[0]);
  // What the program calls, with the arguments it gives, as the screens do it.
  AddProblems(CATEGORY_FONTS, 4);
  SYSTEMTIME now{};
  win::GetLocalTime(&now);
  SaveLastScanTime(now);
  home->UpdatePageTexts();
  scan->UpdatePageTexts();
  progress->m_page.CallJScript(L"setcheckboxstatus", {L"1", L"0", L"1", L"1"});
  progress->m_page.CallJScriptNoArgs(L"setvarsforscan");
  for (const wchar_t* step : {L"1", L"2", L"3"}) progress->m_page.CallJScriptOneArg(L"SetScanProgressBar", step);
  progress->m_page.CallJScript(L"updatePath", {L"HKEY_LOCAL_MACHINE\\SOFTWARE\\QZX", L"3", L"7"});
  EXPECT_EQ(Probe(*progress, L"mxProbeText", {L"idpath"}), L"HKEY_LOCAL_MACHINE\\SOFTWARE\\QZX");
  for (const wchar_t* step : {L"4", L"5"}) progress->m_page.CallJScriptOneArg(L"SetScanProgressBar", step);
  results->ShowResults();
  ASSERT_TRUE(mxtest::RunUntil([&] { return std::count(main.events.begin(), main.events.end(), "show 109") == 1; }));
  for (CChildHtmlDialog* screen : HtmlScreens()) {
    auto* page = screen == home.get() ? &home->m_page : screen == scan.get() ? &scan->m_page
               : screen == progress.get() ? &progress->m_page : &results->m_page;
    EXPECT_EQ(page->GetLastError(), L"") << "a call failed on " << screen->GetDHtmlEventMap().size();
  }
  // The page put the texts where the program meant them.
  EXPECT_EQ(Probe(*home, L"mxProbeText", {L"idBigErrorCount"}), L"4");
  EXPECT_EQ(Probe(*home, L"mxProbeText", {L"idsScanFixText"}), Probe(*home, L"mxProbeText", {L"string103"}));
  EXPECT_EQ(Probe(*scan, L"mxProbeText", {L"string17"}), Probe(*scan, L"mxProbeText", {L"string6"}));
  EXPECT_EQ(Probe(*progress, L"mxProbeText", {L"idcount_3"}), L"7");
  EXPECT_EQ(Probe(*progress, L"mxProbeText", {L"idcount_2"}), L"") << "a group not chosen shows no count";
  EXPECT_EQ(Probe(*progress, L"mxProbeText", {L"idpath"}), L"") << "the finished scan clears the item";
  EXPECT_EQ(Probe(*results, L"mxProbeText", {L"idcount2"}), L"4");
  EXPECT_EQ(Probe(*results, L"mxProbeText", {L"idgroup1"}), L"4");
  EXPECT_EQ(Probe(*results, L"mxProbeText", {L"idtotal"}), L"4");
  EXPECT_EQ(Probe(*results, L"mxProbeText", {L"string171"}), Probe(*results, L"mxProbeText", {L"string170"}));

  // Each bound id exists, none sits inside another bound id (so a click runs its handler once), and a click
  // on it reaches the screen with that id first.
  for (CChildHtmlDialog* screen : HtmlScreens()) {
    std::wstring bound;
    for (const auto& entry : screen->GetDHtmlEventMap()) bound += (bound.empty() ? L"" : L"|") + entry.elementId;
    std::vector<std::wstring> reached;
    screen->GetPage()->SetClickHandler([&](const std::wstring& id) { reached.push_back(id); });
    for (const auto& entry : screen->GetDHtmlEventMap()) {
      reached.clear();
      ASSERT_EQ(Probe(*screen, L"mxProbeClick", {entry.elementId}), L"ok") << mx::WideToUtf8(entry.elementId);
      EXPECT_EQ(Probe(*screen, L"mxProbeBoundAncestor", {entry.elementId, bound}), L"")
          << mx::WideToUtf8(entry.elementId) << " is inside another bound element";
      ASSERT_TRUE(mxtest::RunUntil([&] { return !reached.empty(); })) << mx::WideToUtf8(entry.elementId);
      EXPECT_EQ(reached.front(), entry.elementId);
    }
    screen->GetPage()->SetClickHandler([screen](const std::wstring& id) { screen->OnElementClick(id); });
  }
  // And through the screen's own map: the home page's scan button starts a scan, its DLL link the DLL screen.
  manager.DeleteCategories();
  const int scansBefore = main.scansStarted;
  ASSERT_EQ(Probe(*home, L"mxProbeClick", {L"idsScanFixText"}), L"ok");
  ASSERT_EQ(Probe(*home, L"mxProbeClick", {L"idInstallaDllFileNow"}), L"ok");
  ASSERT_TRUE(mxtest::RunUntil([&] {
    return main.scansStarted == scansBefore + 1 &&
           std::count(main.events.begin(), main.events.end(), "command " + std::to_string(IDC_BTN_INSTALL_DLL_FILES));
  }));
  // The after-clean page keeps its content hidden: nothing calls it.
  EXPECT_EQ(Probe(*afterClean, L"mxProbeText", {L"idmaindiv"}), L"");
  EXPECT_EQ(Probe(*afterClean, L"mxProbeCount", {L"#STR_IDS_CONGS1"}), L"1");
}

TEST_F(ScanScreensPageTest, RegistryTextIsShownAsTextAndRunsNothing) {
  const std::wstring hostile =
      L"HKEY_LOCAL_MACHINE\\SOFTWARE\\<img src=x onerror=\"window.mxPwned=1\"></script><script>window.mxPwned=2"
      L"</script><b>bold</b>";
  prefix.import32(L"[HKEY_LOCAL_MACHINE\\Software\\Tarvolen\\Mendrix\\Version 1.0]\n"
                  L"\"FIRST_FREE_DONE\"=dword:00000001\n"
                  L"\"DLLFILENAME\"=\"<img src=x onerror=\\\"window.mxPwned=3\\\">q.dll\"\n");
  CreateScreens(kLanguages[0]);
  // The item as the program hands it over: long enough to be split, so a line break of its own is in it.
  const std::wstring item = hostile + std::wstring(130, L'x');
  ASSERT_TRUE(progress->m_page.CallJScript(L"updatePath", {CDlg_SCAN_PROGRESS_HTML::PageItemText(item), L"1", L"0"}));
  StrLastScan = L"</script><img src=x onerror=\"window.mxPwned=4\">";
  home->UpdatePageTexts();
  SYSTEMTIME now{};
  win::GetLocalTime(&now);
  now.wDayOfWeek = 7;  // a stored time that cannot be written out: the stored text stands in for it
  SaveLastScanTime(now);
  scan->UpdatePageTexts();
  mxtest::RunUntil([] { return false; }, 300);  // time for any image error to fire

  const std::wstring shown = Probe(*progress, L"mxProbeText", {L"idpath"});
  EXPECT_EQ(shown, item.substr(0, 110) + item.substr(110, 107) + L"...") << "the line break is structure";
  EXPECT_EQ(Probe(*progress, L"mxProbeCount", {L"#idpath br"}), L"1");
  EXPECT_EQ(Probe(*progress, L"mxProbeCount", {L"#idpath img, #idpath b, #idpath script"}), L"0");
  EXPECT_EQ(Probe(*home, L"mxProbeText", {L"idDllName"}), L"<img src=x onerror=\"window.mxPwned=3\">q.dll");
  EXPECT_EQ(Probe(*scan, L"mxProbeText", {L"idLastScanDate"}), StrLastScan);
  for (CChildHtmlDialog* screen : std::vector<CChildHtmlDialog*>{home.get(), scan.get(), progress.get()}) {
    EXPECT_EQ(Probe(*screen, L"mxProbeGlobal", {L"mxPwned"}), L"undefined");
    EXPECT_EQ(Probe(*screen, L"mxProbeCount", {L"img[src=x]"}), L"0");
  }
}

TEST_F(ScanScreensPageTest, ScreensFitTheirTextsAndAreRenderedInFourLanguages) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  // Presenting is too slow there to wait for; the optimised tree makes the pictures.
  GTEST_SKIP() << "renderings come from the optimised build";
#endif
  for (const Language& language : kLanguages) {
    SCOPED_TRACE(language.code);
    manager.DeleteCategories();
    AddProblems(CATEGORY_FONTS, 4);
    AddProblems(CATEGORY_ACTIVEX, 12);
    SYSTEMTIME now{};
    win::GetLocalTime(&now);
    SaveLastScanTime(now);
    StrLastScan = L"Thu. December 10, 2026. 05:00 PM";
    CreateScreens(language);
    home->UpdatePageTexts();
    scan->UpdatePageTexts();
    progress->m_page.CallJScript(L"setcheckboxstatus", {L"1", L"1", L"0", L"1"});
    progress->m_page.CallJScriptNoArgs(L"setvarsforscan");
    progress->m_page.CallJScriptOneArg(L"SetScanProgressBar", L"2");
    progress->m_page.CallJScript(
        L"updatePath",
        {CDlg_SCAN_PROGRESS_HTML::PageItemText(L"HKEY_LOCAL_MACHINE\\SOFTWARE\\CLASSES\\CLSID\\{0D43FE01-F093-11CF-8940-"
                                               L"00A0C9054228}\\INPROCSERVER32\\THREADINGMODEL\\" +
                                               std::wstring(60, L'Q')),
         L"2", L"12"});
    results->ShowResults();
    ASSERT_TRUE(mxtest::RunUntil([&] { return !results->m_arrPageArgs.empty() && main.events.size() >= 1; }));
    mxtest::RunUntil([] { return false; }, 200);
    for (auto [screen, name] : {std::pair<CChildHtmlDialog*, const char*>{home.get(), "home"}, {scan.get(), "scan"},
                                {progress.get(), "progress"}, {results.get(), "results"}}) {
      // Laid out at its real size only once shown, as in the main window: checked once it is drawn so.
      Render(*screen, std::string("scanflow-") + name + "-" + language.code);
      EXPECT_EQ(Probe(*screen, L"mxProbeOverflow"), L"") << name << " has text outside its box";
      if (screen == results.get()) {
        const std::wstring fix = Probe(*results, L"mxProbeText", {L"string170"});
        ASSERT_FALSE(fix.empty());
        EXPECT_EQ(Probe(*results, L"mxProbeShownWithText", {fix}), L"1") << "one repair button";
      }
    }
    DestroyScreens();
    main.events.clear();
  }
}

TEST_F(ScanScreensPageTest, TextsOfEveryLanguageFitTheirPanels) {
  // The longest texts each screen can get: two-digit counts, a scan days ago, an installed DLL.
  AddProblems(CATEGORY_FONTS, 14);
  AddProblems(CATEGORY_ACTIVEX, 52);
  AddProblems(CATEGORY_SOFTWARE, 11);
  SYSTEMTIME now{};
  win::GetLocalTime(&now);
  SaveLastScanTime(now);
  StrLastScan = L"Wed. September 30, 2026. 11:59 PM";
  prefix.import32(L"[HKEY_LOCAL_MACHINE\\Software\\Tarvolen\\Mendrix\\Version 1.0]\n"
                  L"\"FIRST_FREE_DONE\"=dword:00000001\n"
                  L"\"DLLFILENAME\"=\"msvcp140_atomic_wait.dll\"\n");
  SaveLastDllInstallTime(now);
  CreateScreens(kLanguages[0]);
  const std::pair<CChildHtmlDialog*, const char*> shown[] = {
      {home.get(), "home"}, {scan.get(), "scan"}, {progress.get(), "progress"}, {results.get(), "results"}};
  // Each page gets its real size when first shown; later languages reuse it.
  for (auto [screen, name] : shown) {
    Show(*screen);
    mxtest::RunUntil([] { return false; }, 300);
  }
  for (const LanguageInfo& language : LanguageTable) {
    const std::string code = mx::WideToUtf8(language.code);
    SCOPED_TRACE(code);
    ResetIniCache();
    ResetLanguageReader();
    InitLanguageReader(mx::ProgramWinDir() + L"\\" + language.iniFile);
    mx::SetDateConventions(LanguageDateConventions(static_cast<int>(&language - LanguageTable)));
    prefix.import(L"[HKEY_CURRENT_USER\\Software\\Tarvolen\\Mendrix\\Version 1.0\\LANG]\n\"LangCode\"=\"" +
                  std::wstring(language.code) + L"\"\n");
    // The pages take the language as they do when they load.
    for (auto [screen, name] : shown) screen->OnDocumentComplete();
    home->UpdatePageTexts();
    scan->UpdatePageTexts();
    progress->m_page.CallJScript(L"setcheckboxstatus", {L"1", L"1", L"1", L"1"});
    progress->m_page.CallJScriptNoArgs(L"setvarsforscan");
    progress->m_page.CallJScriptOneArg(L"SetScanProgressBar", L"3");
    progress->m_page.CallJScript(L"updatePath",
                                 {CDlg_SCAN_PROGRESS_HTML::PageItemText(std::wstring(L"HKEY_CURRENT_USER\\SOFTWARE\\") +
                                                                        std::wstring(200, L'W')),
                                  L"3", L"88"});
    const auto before = main.events.size();
    results->ShowResults();
    ASSERT_TRUE(mxtest::RunUntil([&] { return main.events.size() > before; }));
    for (auto [screen, name] : shown) {
      Show(*screen);
      EXPECT_EQ(Probe(*screen, L"mxProbeOverflow"), L"") << name << " has text outside its box";
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
      // A page drawn smaller to fit is saved for the eye (by the optimised build: presenting is slow there).
      const std::wstring zoom = Probe(*screen, L"mxProbePageZoom");
      if (!zoom.empty()) {
        Render(*screen, "scanflow-fitted-" + std::string(name) + "-" + code + "-" + mx::WideToUtf8(zoom));
      }
#endif
    }
  }
}

}  // namespace
