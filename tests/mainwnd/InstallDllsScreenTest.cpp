// The install-DLLs screen on a fake page against the service double: the plain search, the detail search,
// the installations it starts and the clicks a page can send that name nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <thread>

#include "app/AppSettings.h"
#include "app/IniReader.h"
#include "app/LocalizedStrings.h"
#include "app/ZUNApp.h"
#include "dllfix/DllInstaller.h"
#include "mainwnd/DlgDllFileNag.h"
#include "mainwnd/DlgInstallDlls.h"
#include "platform/base/FileIO.h"
#include "platform/base/Md5.h"
#include "platform/base/Text.h"
#include "platform/system/Module.h"
#include "platform/system/ServiceControl.h"
#include "platform/web/FakePage.h"
#include "platform/web/PageFactory.h"
#include "platform/win/MessageBox.h"
#include "ui/InputApi.h"
#include "ui/MainBorder.h"
#include "support/ResponsivenessProbe.h"
#include "support/ServiceDouble.h"
#include "support/TestPrefix.h"
#include "../dllfix/DllTestPrefix.h"
#include "../ui/UiTestWindows.h"

using mxtest::ServiceDouble;

namespace {

using Calls = std::vector<std::vector<std::wstring>>;

const wchar_t* const kPageFunctions[] = {
    L"setlanguage", L"LoadStrings", L"ClearSearchResults", L"setSearchResults", L"AddToSearchList", L"noresults",
    L"HideDivShowExactSearchResult", L"setSearchResultsEXact", L"addTableVersions", L"SetRecommDesc",
    L"settxtNewSearchRecommendedInstall", L"addTableAlternativeVersions", L"ShowNewSearch",
    // the named-DLL fix's page
    L"setElementText", L"SetBtnText", L"showDiv1", L"ShowdivNotFound", L"setText", L"addTableAlternateVersions"};

// A detail reply for x.dll: a 64-bit version, a 32-bit one of the same order, and an older 32-bit one.
std::string DetailReply(const std::string& base) {
  return "<r><group grouporder='1'><groupdescription>&lt;b&gt;runtime</groupdescription>"
         "<b32><item><filename>x.dll</filename><bits>32</bits><osname>XP</osname><order>2</order><hash>" +
         mx::Md5Hex("MZ-old") + "</hash>"
         "<url>" + base + "/f/old.dll</url></item>"
         "<item><filename>x.dll</filename><bits>32</bits><osname>7</osname><order>1</order><hash>" +
         mx::Md5Hex("MZ-32") + "</hash><url>" + base + "/f/x32.dll</url></item></b32>"
         "<b64><item><filename>x.dll</filename><bits>64</bits><osname>7</osname><order>1</order><hash>" +
         mx::Md5Hex("MZ-64") + "</hash><url>" + base + "/f/x64.dll</url></item></b64></group></r>";
}

class InstallDllsScreenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dlltest::PrepareDllPrefix(prefix);
    ResetIniCache();
    InitLanguageReader(mx::ProgramWinDir() + L"\\eng_kvt.ini");
    mx::ResetStartedServices();
    web::SetPageFactory([this](HWND, const std::string&, std::function<void()> complete) {
      page = std::make_shared<web::FakePage>();
      for (const wchar_t* f : kPageFunctions) page->Define(f);
      page->SetLoaded(true);
      loaded = std::move(complete);
      return page;
    });
    ASSERT_TRUE(main.Create(uitest::kEmptyPopup));
    ASSERT_TRUE(screen.Create(main.m_hWnd, RECT{6, 128, 764, 564}));
    loaded();
  }
  void TearDown() override {
    screen.DestroyWindow();
    web::SetPageFactory(nullptr);
    unsetenv("MENDRIX_SERVICE_URL");
    ResetLanguageReader();
  }
  // A click as the page reports it: every id from the clicked element outwards.
  static void ClickOutwards(web::FakePage& on, std::initializer_list<const wchar_t*> ids) {
    for (const wchar_t* id : ids) on.Click(id);
  }
  void Select(const std::wstring& id, const std::wstring& table) {
    page->Return(L"returnselectedid", web::ScriptValue::String(id));
    page->Return(L"returnselectedArray", web::ScriptValue::String(table));
  }
  // The named-DLL fix's window for a recorded x.dll, its page loaded.
  void OpenNamedDllFix(CDlgDllFileNag& window) {
    prefix.import32(LR"([HKEY_LOCAL_MACHINE\Software\Tarvolen\Mendrix\Version 1.0]
"DLLFILENAME"="x.dll"
)");
    ASSERT_TRUE(window.Create(IDD_DLL_FILE_NAG, &main));
    loaded();
  }
  std::string Content(const std::wstring& path) const {
    std::string s;
    mx::ReadWholeFile(prefix.hostPath(path), s);
    return s;
  }

  mxtest::TestPrefix prefix;
  win::ScopedAnswers answers;
  CZUNApp app;
  uitest::TestFrame main;
  CDlgInstallDlls screen;
  std::shared_ptr<web::FakePage> page;
  std::function<void()> loaded;
};

}  // namespace

TEST_F(InstallDllsScreenTest, LoadsItsTextsAndAsksForAName) {
  ASSERT_EQ(page->CallsOf(L"LoadStrings").size(), 1u);
  const auto texts = page->CallsOf(L"LoadStrings")[0];
  ASSERT_EQ(texts.size(), 7u);
  EXPECT_EQ(texts[0], GetLocalizedString(L"IDS_BTN_SEARCH_TARVOLEN"));
  EXPECT_EQ(texts[5], GetLocalizedString(L"IDS_SEARCH_RESULTS"));
  page->Return(L"getval", web::ScriptValue::String(L"   "));
  ClickOutwards(*page, {L"idbtnSearchMiddle", L"start3"});
  EXPECT_EQ(answers.answers.texts(), std::vector<std::wstring>{GetLocalizedString(L"IDS_ENTER_DLL_TO_SEARCH")});
  EXPECT_EQ(page->CallsOf(L"ClearSearchResults").size(), 1u);
}

TEST_F(InstallDllsScreenTest, SearchesShowsVersionsAndInstallsTheRecommendedSet) {
  const std::string reply = BytesToHex(InvertBytes(
      "<l><r><FILENAME>x.dll</FILENAME><FILEDESC>&lt;i&gt;X</FILEDESC><FILEURL>u</FILEURL></r>"
      "<r><FILENAME>y.dll</FILENAME><FILEDESC>Y</FILEDESC><FILEURL>u</FILEURL></r></l>"));
  ServiceDouble service(R"({"routes": [{"path": "/", "body": "up"},
    {"path": "/fapi/searchfile.php", "body": ")" + reply + R"("},
    {"path": "/searchfiles/withkey/search.php", "body": ")" + DetailReply("{base}") + R"("},
    {"path": "/f/x32.dll", "body": "MZ-32"}, {"path": "/f/x64.dll", "body": "MZ-64"}]})");
  setenv("MENDRIX_SERVICE_URL", service.url().c_str(), 1);

  page->Return(L"getval", web::ScriptValue::String(L"  x.dll "));
  ClickOutwards(*page, {L"string154", L"start3"});
  EXPECT_EQ(page->CallsOf(L"setSearchResults"), (Calls{{L"Search results for x.dll"}}));
  EXPECT_EQ(service.requests().size(), 1u);  // one click, one search
  // Service text goes to the page as it came; the page shows it as text.
  EXPECT_EQ(page->CallsOf(L"AddToSearchList"), (Calls{{L"0", L"x.dll", L"<i>X"}, {L"1", L"y.dll", L"Y"}}));

  // Clicks that name no row do nothing.
  for (const wchar_t* id : {L"-1", L"2", L"x"}) {
    Select(id, L"0");
    page->Click(L"clickid");
  }
  EXPECT_TRUE(page->CallsOf(L"HideDivShowExactSearchResult").empty());

  Select(L"0", L"0");
  page->Click(L"clickid");
  ASSERT_EQ(page->CallsOf(L"setSearchResultsEXact").size(), 1u);
  EXPECT_EQ(page->CallsOf(L"setSearchResultsEXact")[0][1], L"x.dll");
  const Calls recommended = page->CallsOf(L"addTableVersions");
  ASSERT_EQ(recommended.size(), 2u);
  EXPECT_EQ(recommended[0][2], L"3");  // the 64-bit version first on a 64-bit prefix
  EXPECT_EQ((std::vector<std::wstring>(recommended[1].begin(), recommended[1].begin() + 3)),
            (std::vector<std::wstring>{L"2", L"0", L"2"}));
  EXPECT_EQ(page->CallsOf(L"SetRecommDesc"), (Calls{{L"<b>runtime"}}));
  EXPECT_EQ(page->CallsOf(L"settxtNewSearchRecommendedInstall"),
            (Calls{{L"We recommend installing these 2 files."}}));
  const Calls alternatives = page->CallsOf(L"addTableAlternativeVersions");
  ASSERT_EQ(alternatives.size(), 3u);
  EXPECT_EQ(alternatives[0][5], L"7, x32");
  EXPECT_EQ(alternatives[2][1], L"3");

  // Copy and alternative clicks outside the tables do nothing.
  for (auto [id, table] : {std::pair{L"5", L"2"}, {L"0", L"4"}, {L"0", L"1"}, {L"-1", L"2"}}) {
    Select(id, table);
    page->Click(L"CopyLinkclick");
    page->Click(L"clickidEX");
  }
  EXPECT_TRUE(answers.answers.texts().empty());

  ClickOutwards(*page, {L"idInstallRecomm", L"idDivInstallRecomm"});
  EXPECT_EQ(Content(L"C:\\windows\\system32\\x.dll"), "MZ-64");
  EXPECT_EQ(Content(L"C:\\windows\\syswow64\\x.dll"), "MZ-32");
  // One installation: no second one asking to overwrite the first, one success message.
  EXPECT_EQ(answers.answers.texts(), std::vector<std::wstring>{L"x.dll has been installed successfully."});

  page->Click(L"txtNewSearch");
  EXPECT_EQ(page->CallsOf(L"ShowNewSearch").size(), 1u);
}

TEST_F(InstallDllsScreenTest, AnAlternativeAsksForItsFolder) {
  ServiceDouble service(R"({"routes": [{"path": "/", "body": "up"},
    {"path": "/searchfiles/withkey/search.php", "body": ")" + DetailReply("{base}") + R"("},
    {"path": "/f/old.dll", "body": "MZ-old"}]})");
  setenv("MENDRIX_SERVICE_URL", service.url().c_str(), 1);
  std::wstring proposed;
  SetInstallFolderChooser([&](const std::wstring&, const std::wstring& initial, std::wstring&) {
    proposed = initial;
    return TRUE;
  });
  screen.DetailSearch(L"x.dll", L"X");
  Select(L"1", L"2");  // the older 32-bit version: sorted behind the order-1 one
  page->Click(L"clickidEX");
  SetInstallFolderChooser(nullptr);
  EXPECT_EQ(mx::ToLower(proposed), L"c:\\windows\\syswow64");
  EXPECT_EQ(Content(L"C:\\windows\\syswow64\\x.dll"), "MZ-old");
}

TEST_F(InstallDllsScreenTest, NamedDllFixSearchesInstallsAndShowsItsDonePanel) {
  ServiceDouble service(R"({"routes": [{"path": "/", "body": "up"},
    {"path": "/searchfiles/withkey/search.php", "body": ")" + DetailReply("{base}") + R"("},
    {"path": "/f/x32.dll", "body": "MZ-32"}, {"path": "/f/x64.dll", "body": "MZ-64"}]})");
  setenv("MENDRIX_SERVICE_URL", service.url().c_str(), 1);
  // Without a recorded name nothing is asked and no window opens.
  EXPECT_EQ(RunNamedDllFix(&main), IDCANCEL);
  EXPECT_TRUE(service.requests().empty());

  CDlgDllFileNag window(&main);
  OpenNamedDllFix(window);
  // The program's icon, big and small, and the bold Tahoma of 11 pixels.
  EXPECT_NE(window.m_icon.Get(), nullptr);
  EXPECT_EQ(window.SendMessage(WM_GETICON, 1, 0), reinterpret_cast<LRESULT>(window.m_icon.Get()));
  EXPECT_EQ(window.SendMessage(WM_GETICON, 0, 0), reinterpret_cast<LRESULT>(window.m_icon.Get()));
  LOGFONTW bold{};
  ASSERT_GT(window.m_fontBold.GetLogFont(&bold), 0);
  EXPECT_EQ(bold.lfHeight, -11);
  EXPECT_EQ(bold.lfWeight, 700);
  EXPECT_STREQ(bold.lfFaceName, L"Tahoma");
  std::shared_ptr<web::FakePage> nag = page;
  nag->Define(L"DownloadDone", [&](const std::vector<std::wstring>&) {
    nag->Click(L"clickme");
    return web::ScriptValue();
  });
  const auto texts = nag->CallsOf(L"setElementText");
  EXPECT_NE(std::find(texts.begin(), texts.end(), std::vector<std::wstring>{L"idHeading1", L"x.dll will now be installed"}),
            texts.end());
  EXPECT_TRUE(service.requests().empty());  // the search waits for its timer

  window.SendMessage(WM_TIMER, kNamedDllSearchTimer, 0);
  ASSERT_EQ(nag->CallsOf(L"showDiv1").size(), 1u);
  EXPECT_EQ(nag->CallsOf(L"addTableVersions").size(), 2u);
  EXPECT_EQ(nag->CallsOf(L"addTableAlternateVersions").size(), 3u);
  EXPECT_FALSE(window.m_btnStartScan.IsWindowVisible());

  ClickOutwards(*nag, {L"sInstallRecomm", L"idbtnInstall"});
  EXPECT_EQ(nag->CallsOf(L"DownloadDone").size(), 1u);
  EXPECT_EQ(Content(L"C:\\windows\\system32\\x.dll"), "MZ-64");
  EXPECT_EQ(Content(L"C:\\windows\\syswow64\\x.dll"), "MZ-32");
  EXPECT_TRUE(window.m_btnStartScan.IsWindowVisible());
  EXPECT_TRUE(window.m_lnkFeedback.IsWindowVisible());
  window.DestroyWindow();
}

TEST_F(InstallDllsScreenTest, WithoutAServiceASearchSaysNoneIsConfiguredOnce) {
  unsetenv("MENDRIX_SERVICE_URL");
  page->Return(L"getval", web::ScriptValue::String(L"x.dll"));
  ClickOutwards(*page, {L"idbtnSearchMiddle", L"start3"});
  screen.DetailSearch(L"x.dll", L"X");
  const std::wstring none = GetLocalizedString(L"IDS_NO_WEB_SERVICE");
  EXPECT_EQ(answers.answers.texts(), (std::vector<std::wstring>{none, none}));
  EXPECT_EQ(none, L"No web service is configured, so this feature is not available.");
}

TEST_F(InstallDllsScreenTest, ASlowServiceLeavesTheWindowServedUnderTheWaitCursor) {
  const std::string reply = BytesToHex(InvertBytes(
      "<l><r><FILENAME>x.dll</FILENAME><FILEDESC>X</FILEDESC><FILEURL>u</FILEURL></r></l>"));
  ServiceDouble service(R"({"routes": [{"path": "/", "body": "up"},
    {"path": "/fapi/searchfile.php", "body": ")" + reply + R"(", "hold": "search"},
    {"path": "/searchfiles/withkey/search.php", "body": ")" + DetailReply("{base}") + R"(", "hold": "detail"},
    {"path": "/f/x32.dll", "body": "MZ-32", "hold": "x32"}, {"path": "/f/x64.dll", "body": "MZ-64"}]})");
  setenv("MENDRIX_SERVICE_URL", service.url().c_str(), 1);
  mxtest::ResponsivenessProbe probe;
  // Each slow answer comes only once the window's thread has served ten ticks and a paint since its request
  // came: the search, the detail search and the download can end only if the window was served meanwhile.
  struct Hold {
    const char* name;
    const char* path;
    int since = -1, paintsSince = -1;
    bool released = false;
  };
  std::vector<Hold> holds = {{"search", "/fapi/searchfile.php"}, {"detail", "/searchfiles/withkey/search.php"},
                             {"x32", "/f/x32.dll"}};
  auto serve = [&](int tick) {
    const auto requests = service.requests();
    for (Hold& hold : holds) {
      if (hold.released ||
          std::none_of(requests.begin(), requests.end(), [&](const auto& r) { return r.path == hold.path; }))
        continue;
      if (hold.since < 0) {
        hold.since = tick;
        hold.paintsSince = probe.paints();
      } else if (tick - hold.since >= 10 && probe.paints() > hold.paintsSince) {
        hold.released = true;
        service.release(hold.name);
      }
    }
  };
  int clicksWhileBusy = 0;
  probe.onTick = [&](int tick) {
    // A second click while the search runs starts nothing.
    if (tick == 2) {
      ++clicksWhileBusy;
      ClickOutwards(*page, {L"idbtnSearchMiddle", L"start3"});
    }
    serve(tick);
  };
  page->Return(L"getval", web::ScriptValue::String(L"x.dll"));
  probe.Start();
  ClickOutwards(*page, {L"idbtnSearchMiddle", L"start3"});
  probe.onTick = serve;
  EXPECT_EQ(clicksWhileBusy, 1);
  EXPECT_EQ(page->CallsOf(L"AddToSearchList"), (Calls{{L"0", L"x.dll", L"X"}}));
  EXPECT_EQ(service.requests().size(), 1u);
  EXPECT_TRUE(holds[0].released) << "the window was not served while the search waited";
  EXPECT_EQ(probe.ticksUnderWaitCursor(), probe.ticks());

  // The detail search and the installation's downloads leave it served too.
  Select(L"0", L"0");
  page->Click(L"clickid");
  ClickOutwards(*page, {L"idInstallRecomm", L"idDivInstallRecomm"});
  probe.Stop();
  EXPECT_EQ(Content(L"C:\\windows\\syswow64\\x.dll"), "MZ-32");
  EXPECT_TRUE(holds[1].released) << "the window was not served while the detail search waited";
  EXPECT_TRUE(holds[2].released) << "the window was not served while the download waited";
  // The installation's success message runs its own loop, without the wait cursor.
  EXPECT_GE(probe.ticksUnderWaitCursor(), probe.ticks() - 3);
  EXPECT_FALSE(win::IsWaitCursorShown());
}

TEST_F(InstallDllsScreenTest, TheNamedDllFixClosesAtOnceDuringASlowSearch) {
  ServiceDouble service(R"({"routes": [
    {"path": "/searchfiles/withkey/search.php", "body": ")" + DetailReply("{base}") + R"(", "hold": "search"}]})");
  setenv("MENDRIX_SERVICE_URL", service.url().c_str(), 1);
  CDlgDllFileNag window(&main);
  OpenNamedDllFix(window);
  mxtest::ResponsivenessProbe probe;
  probe.onTick = [&](int tick) {
    if (tick == 5) window.SendMessage(WM_COMMAND, MAKEWPARAM(1, BN_CLICKED), 0);  // its close
  };
  probe.Start();
  // The service holds its answer until the end of the test: the search's wait returns only by the close.
  window.SendMessage(WM_TIMER, kNamedDllSearchTimer, 0);
  probe.Stop();
  EXPECT_TRUE(window.Ending());
  EXPECT_TRUE(page->CallsOf(L"showDiv1").empty());
  EXPECT_TRUE(answers.answers.texts().empty());
  EXPECT_FALSE(win::IsWaitCursorShown());
  window.DestroyWindow();
  // The search given up ends on its own once the service is gone; let it end before the prefix does.
  service.stop();
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
}

// The named-DLL window ends with IDOK through its feedback link alone (the main window then opens the feedback
// form). Its start-scan button, Enter, its close button and the window manager's close end it with IDCANCEL;
// Escape alone leaves it open.
TEST_F(InstallDllsScreenTest, TheNamedDllFixGivesIdOkOnlyThroughItsFeedbackLink) {
  prefix.import32(LR"([HKEY_LOCAL_MACHINE\Software\Tarvolen\Mendrix\Version 1.0]
"DLLFILENAME"="x.dll"
)");
  bool escapeHeld = false;
  ui::SetAsyncKeyStateSource([&](int vk) -> SHORT { return vk == VK_ESCAPE && escapeHeld ? SHORT(0x8000) : 0; });
  const auto command = [](CDlgDllFileNag& w, UINT id) {
    w.SendMessage(WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(w.GetDlgItem(static_cast<int>(id))));
  };
  struct Case {
    const char* what;
    std::function<void(CDlgDllFileNag&)> act;
    int result;
  };
  const Case cases[] = {
      {"the feedback link", [&](CDlgDllFileNag& w) { command(w, 240); }, IDOK},
      {"the start-scan button", [&](CDlgDllFileNag& w) { command(w, 1); }, IDCANCEL},
      {"Enter", [](CDlgDllFileNag& w) { w.SendMessage(WM_COMMAND, IDOK, 0); }, IDCANCEL},
      {"the close button", [&](CDlgDllFileNag& w) { command(w, IDC_BTN_CLOSE); }, IDCANCEL},
      {"the window manager's close", [](CDlgDllFileNag& w) { w.PostMessage(WM_CLOSE, 0, 0); }, IDCANCEL},
      {"Escape, then the feedback link",
       [&](CDlgDllFileNag& w) {
         escapeHeld = true;
         w.SendMessage(WM_COMMAND, IDCANCEL, 0);
         escapeHeld = false;
         EXPECT_TRUE(w.ContinueModal()) << "Escape leaves the window open";
         command(w, 240);
       },
       IDOK},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CDlgDllFileNag window(&main);
    answers.answers.OnDialog(L"", [&](HWND) -> std::optional<int> {
      loaded();
      c.act(window);
      return std::nullopt;
    });
    EXPECT_EQ(window.DoModal(), c.result);
    EXPECT_FALSE(win::IsWindow(window.m_hWnd));
  }
  ui::SetAsyncKeyStateSource(nullptr);
}
