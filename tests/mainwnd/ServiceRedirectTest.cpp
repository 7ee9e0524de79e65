// Every request the program makes of the web service, through the feature that makes it, against a service
// double that redirects it: to another host, where nothing may arrive and the feature fails as it fails
// for any unusable answer; and within the service, where the feature works as if nothing had moved.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <thread>

#include "app/AppPaths.h"
#include "app/AppSettings.h"
#include "app/IniReader.h"
#include "app/LocalizedStrings.h"
#include "app/ProgramVersion.h"
#include "app/RunExitCodes.h"
#include "app/ZUNApp.h"
#include "dllfix/DlgNagDriverFeedback.h"
#include "dllfix/DlgUploadFiles.h"
#include "dllfix/DllFixFeedback.h"
#include "dllfix/DllInstaller.h"
#include "dllfix/DllSearch.h"
#include "mainwnd/DlgInstallDlls.h"
#include "mainwnd/UpdateCheck.h"
#include "platform/base/Clock.h"
#include "platform/base/FileIO.h"
#include "platform/base/Md5.h"
#include "platform/base/Text.h"
#include "platform/shell/VersionInfo.h"
#include "platform/system/LaunchRecord.h"
#include "platform/system/Module.h"
#include "platform/system/ServiceControl.h"
#include "platform/web/FakePage.h"
#include "platform/web/PageFactory.h"
#include "platform/win/MessageBox.h"
#include "platform/win/Window.h"
#include "support/ServiceDouble.h"
#include "support/TestPrefix.h"
#include "../dllfix/DllTestPrefix.h"
#include "../ui/UiTestWindows.h"

namespace fs = std::filesystem;
using mxtest::ServiceDouble;

namespace {

std::wstring Text(const wchar_t* key) { return GetLocalizedString(key); }

const char* kSoapAnswer =
    R"(<soap:Envelope xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\"><soap:Body>)"
    R"(<UploadFeedbackResponse xmlns=\"http://tarvolen.example/ws/\"><UploadFeedbackResult>ok</UploadFeedbackResult>)"
    R"(</UploadFeedbackResponse></soap:Body></soap:Envelope>)";

std::string UpdateDescription(const std::string& version) {
  return "[Application]\\r\\nPROGRAM_VERSION=" + version + "\\r\\nPROGRAM_URL={base}/setup.exe\\r\\nOPEN_BROWSER=0\\r\\n";
}

class ServiceRedirectTest : public ::testing::Test {
 protected:
  // One request of one feature: the service redirects `path` (a GET unless `method` says otherwise) and
  // answers at its new place within the service with `answer`; `plain` are routes the feature needs first.
  struct Row {
    const char* feature;
    const char* method;
    std::string path;
    std::string answer;  // JSON members of the route at the new place
    std::string plain;   // JSON routes, each followed by a comma
    std::function<std::wstring()> run;  // runs the feature; what it told the user or recorded
    std::wstring refused;   // what it says when the redirect leads to another host
    std::wstring followed;  // what it says when the redirect stays within the service
  };

  void SetUp() override {
    dlltest::PrepareDllPrefix(prefix_);
    ResetIniCache();
    InitLanguageReader(mx::ProgramWinDir() + L"\\eng_kvt.ini");
    mx::ResetStartedServices();
    mx::ClearRecordedLaunches();
    EnsureProgramVersionResource();
    const WORD parts[4] = {1, 2, 3, 4};
    mx::SetModuleVersionResource(mx::BuildVersionResource(parts, {{L"FileVersion", L"1.2.3.4"}}));
    SetUpdateCheckHooks({[this](int code) { endCodes_.push_back(code); }, [] {}, [] { return HWND{}; }, {}});
    g_bQuietUpdateCheck = true;
    ChkAgreeToUploadDLLs = 1;
    web::SetPageFactory([this](HWND, const std::string&, std::function<void()> complete) {
      page_ = std::make_shared<web::FakePage>();
      for (const wchar_t* f : {L"setlanguage", L"LoadStrings", L"ClearSearchResults", L"setSearchResults",
                               L"AddToSearchList", L"noresults", L"HideDivShowExactSearchResult",
                               L"setSearchResultsEXact", L"addTableVersions", L"SetRecommDesc",
                               L"settxtNewSearchRecommendedInstall", L"addTableAlternativeVersions",
                               L"ShowNewSearch"})
        page_->Define(f);
      page_->SetLoaded(true);
      loaded_ = std::move(complete);
      return page_;
    });
    ASSERT_TRUE(main_.Create(uitest::kEmptyPopup));
    main_.MoveWindow(0, 0, 760, 560);
    ASSERT_TRUE(screen_.Create(main_.m_hWnd, RECT{6, 128, 764, 564}));
    loaded_();
  }
  void TearDown() override {
    screen_.DestroyWindow();
    web::SetPageFactory(nullptr);
    SetUpdateCheckHooks({});
    unsetenv("MENDRIX_SERVICE_URL");
    ResetLanguageReader();
    ResetIniCache();
  }

  // What the program told the user since the last call.
  std::wstring Told() {
    std::wstring all;
    for (const auto& text : answers_.answers.texts()) all += (all.empty() ? L"" : L" | ") + text;
    answers_.answers.clear();
    return all;
  }
  size_t Calls(const wchar_t* function) const { return page_->CallsOf(function).size(); }

  std::wstring Search() {
    const size_t listed = Calls(L"AddToSearchList");
    page_->Return(L"getval", web::ScriptValue::String(L"x.dll"));
    page_->Click(L"start3");
    return Calls(L"AddToSearchList") > listed ? L"listed" : Told();
  }
  std::wstring DetailSearch() {
    const size_t shown = Calls(L"setSearchResultsEXact");
    screen_.DetailSearch(L"x.dll", L"X");
    return Calls(L"setSearchResultsEXact") > shown ? L"versions shown" : Told();
  }
  std::wstring InstallDll(const std::string& base) {
    DLL_RESULT_DATA_EX record;
    record.filename = L"x.dll";
    record.bits = L"32";
    record.order = 1;
    record.url = mx::Utf8ToWide(base) + L"/f/x.dll";
    record.hash = mx::Utf8ToWide(mx::Md5Hex("MZ"));
    InstallDlls(record, {}, {}, FALSE);
    return Told();
  }
  std::wstring InstallFeedback() {
    std::wstring reply = GetAppDataFolderPath();
    AppendPath(reply, L"sendfeedback.txt");
    SendDllFixFeedback(FALSE);
    std::string content;
    const bool stored = mx::ReadWholeFile(prefix_.hostPath(reply), content);
    return Told() + (stored ? L"reply stored: " + mx::Utf8ToWide(content) : L"nothing stored");
  }
  // The form filled and sent as a user does; time passes at once for the pauses between its attempts.
  std::wstring FeedbackForm() {
    mx::FakeClock clock;
    mx::SetClock(&clock);
    CDlgNagDriverFeedback form(&main_);
    answers_.answers.OnDialog(L"", [&](HWND) -> std::optional<int> {
      form.m_edEmail.SetWindowText(L"a@b.c");
      form.m_cbProblemType.SetCurSel(6);
      form.m_reFeedback.SetWindowText(L"Nice");
      form.SendMessage(WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
      return std::nullopt;
    });
    std::atomic<bool> closed{false};
    std::thread time([&] {
      while (!closed) {
        clock.Advance(16);
        std::this_thread::yield();
      }
    });
    form.DoModal();
    closed = true;
    time.join();
    mx::SetClock(nullptr);
    answers_.answers.clear();
    return form.GetStatus();
  }
  std::wstring UploadDll() {
    prefix_.createFile(L"C:\\dlls\\a.dll", "MZ-a");
    CDlgUploadFiles page;
    if (!page.Create(IDD_UPLOAD_FILES, &main_)) return L"no page";
    page.m_listFiles.InsertItem(0, L"C:\\dlls\\a.dll");
    page.SendMessage(WM_TIMER, kUploadRunTimer, 0);
    const std::wstring status = win::GetWindowTextString(page.m_stStatus.m_hWnd);
    page.DestroyWindow();
    return status.empty() ? L"uploaded" : status;
  }
  std::wstring UnattendedUpdateCheck() {
    endCodes_.clear();
    RunUpdateCheck(/*updateCheckMode=*/TRUE, /*fromPopup=*/FALSE);
    std::wstring codes;
    for (int code : endCodes_) codes += L"exit " + std::to_wstring(code);
    return codes;
  }
  // From the pop-up: no question, the installer is fetched at once.
  std::wstring UpdateDownload() {
    CheckForUpdates(TRUE, FALSE, TRUE);
    return g_strSetupPath.empty() ? Told() : L"installer saved";
  }

  std::vector<Row> Rows() {
    const std::wstring cannotSearch = Text(L"IDS_UNABLE_TO_SEARCH_DLL");
    const std::string searchReply =
        BytesToHex(InvertBytes("<l><r><FILENAME>x.dll</FILENAME><FILEDESC>X</FILEDESC><FILEURL>u</FILEURL></r></l>"));
    const std::string detailReply =
        "<r><group grouporder='1'><b32><item><filename>x.dll</filename><bits>32</bits><order>1</order><hash>" +
        mx::Md5Hex("MZ") + "</hash><url>{base}/f/x.dll</url></item></b32></group></r>";
    return {
        {"DLL search", "GET", "/fapi/searchfile.php", R"("body": ")" + searchReply + "\"", "",
         [this] { return Search(); }, cannotSearch, L"listed"},
        {"detail search", "GET", "/searchfiles/withkey/search.php", R"("body": ")" + detailReply + "\"", "",
         [this] { return DetailSearch(); }, cannotSearch, L"versions shown"},
        {"DLL download", "GET", "/f/x.dll", R"("body": "MZ")", "",
         [this] { return InstallDll(service_->url()); }, Text(L"IDS_CONTACT_SUPPORT"),
         L"x.dll has been installed successfully."},
        {"install feedback", "GET", "/searchfiles/logFeedback.php", R"("body": "ok")", "",
         [this] { return InstallFeedback(); }, L"nothing stored", L"reply stored: ok"},
        {"feedback form", "POST", "/ws/MiscService.asmx", std::string(R"("body": ")") + kSoapAnswer + "\"", "",
         [this] { return FeedbackForm(); }, Text(L"IDS_FEBAK_UPLOADFAIL_CHKINTERNET"),
         Text(L"IDS_FEEBACK_UPLOAD_SUCCESS")},
        {"DLL upload", "POST", "/upload/uploadFile.php", R"("body": "ok")", "", [this] { return UploadDll(); },
         Text(L"IDS_UPLOAD_SOME_FAILED"), L"uploaded"},
        {"update description", "GET", "/update/checkupdate.php",
         R"("body": ")" + UpdateDescription("1.2.3.4") + "\"", "", [this] { return UnattendedUpdateCheck(); },
         L"exit " + std::to_wstring(kExitServiceReplyUnusable), L"exit " + std::to_wstring(kExitDone)},
        {"update download", "GET", "/setup.exe", R"("body": "MZ installer")",
         R"({"path": "/update/checkupdate.php", "body": ")" + UpdateDescription("1.2.4.0") + "\"},",
         [this] { return UpdateDownload(); }, Text(L"IDS_UPDATE_DOWNLOAD_FAILED"), L"installer saved"},
    };
  }

  // Runs every row against a service whose redirects lead to `away` (another host's address), or within
  // the service itself when `away` is empty. The connection check at the service's base address is redirected
  // the same way in every row.
  void RunRows(const std::string& away) {
    for (const Row& row : Rows()) {
      SCOPED_TRACE(row.feature);
      const std::string method = std::string(R"("method": ")") + row.method + "\", ";
      service_ = std::make_unique<ServiceDouble>(R"({"routes": [)" + row.plain +
                                                 R"({"path": "/", "headers": {"Location": ")" + away + R"(/moved/"}},
        {"path": "/moved/", "body": "up"},
        {"path": ")" + row.path + R"(", "headers": {"Location": ")" + away + "/moved" + row.path + R"("}},
        {"path": "/moved)" + row.path + "\", " + method + row.answer + "}]}");
      setenv("MENDRIX_SERVICE_URL", service_->url().c_str(), 1);
      g_strSetupPath.clear();
      EXPECT_EQ(row.run(), away.empty() ? row.followed : row.refused);
      bool asked = false;
      for (const auto& request : service_->requests()) {
        asked = asked || request.path == row.path;
        if (request.path == "/moved" + row.path) {
          EXPECT_EQ(request.method, row.method);
        }
      }
      EXPECT_TRUE(asked) << "the feature made its request";
      service_.reset();
    }
  }

  mxtest::TestPrefix prefix_;
  win::ScopedAnswers answers_;
  CZUNApp app_;
  uitest::TestFrame main_;
  CDlgInstallDlls screen_;
  std::shared_ptr<web::FakePage> page_;
  std::function<void()> loaded_;
  std::unique_ptr<ServiceDouble> service_;
  std::vector<int> endCodes_;
};

}  // namespace

TEST_F(ServiceRedirectTest, ARedirectToAnotherHostReachesNothingAndFailsTheFeature) {
  ServiceDouble elsewhere(R"({"routes": [{"path": "*", "body": "answer of another host"}]})", 120, "127.0.0.2");
  RunRows(elsewhere.url());
  for (const auto& request : elsewhere.requests())
    ADD_FAILURE() << "reached the other host: " << request.method << " " << request.path;
}

TEST_F(ServiceRedirectTest, ARedirectWithinTheServiceIsFollowedWithItsMethod) { RunRows(""); }
