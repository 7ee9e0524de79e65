// The upload-DLLs page, headless: consent, the upload run against the service double, and its rendering.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "app/AppSettings.h"
#include "app/LocalizedStrings.h"
#include "dllfix/DlgUploadFiles.h"
#include "platform/system/Module.h"
#include "platform/win/Window.h"
#include "support/ResponsivenessProbe.h"
#include "support/ServiceDouble.h"
#include "support/TestPrefix.h"
#include "../ui/UiTestWindows.h"

namespace {

// Puts the page on a 760x430 empty popup frame. Consent is switched on before the page is created,
// so the checkbox starts checked. Each navigation enable or disable the page asks for is recorded
// in navigation_.
class UploadPageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The English strings are loaded first so the localized texts compared below resolve; TearDown
    // resets the reader.
    InitLanguageReader(mx::ProgramWinDir() + L"\\eng_kvt.ini");
    ChkAgreeToUploadDLLs = 1;
    ASSERT_TRUE(main_.Create(uitest::kEmptyPopup));
    main_.MoveWindow(0, 0, 760, 430);
    ASSERT_TRUE(page_.Create(IDD_UPLOAD_FILES, &main_));
    page_.MoveWindow(0, 0, 760, 430);
    // Replaces the page's navigation hook. Every call appends its flag, so a test can check how
    // often, and with what value, the page switched navigation.
    page_.m_enableNavigation = [this](BOOL on) { navigation_.push_back(on); };
  }
  void TearDown() override {
    // Tests point the page at a service double through this variable. Clearing it keeps a later
    // test from reaching a double that no longer exists.
    unsetenv("MENDRIX_SERVICE_URL");
    ResetLanguageReader();
  }

  // Fills the list as the main window does before it arms the run, with the controls switched off.
  void Queue(const std::vector<std::wstring>& paths) {
    for (const auto& p : paths) page_.m_listFiles.InsertItem(page_.m_listFiles.GetItemCount(), p.c_str());
    page_.m_btnUpload.EnableWindow(FALSE);
    page_.m_chkAgree.EnableWindow(FALSE);
  }
  // The run starts from its timer message. SendMessage returns only once the handler has finished,
  // so the assertions that follow see the finished run.
  void RunUpload() { page_.SendMessage(WM_TIMER, kUploadRunTimer, 0); }
  std::wstring Status() { return win::GetWindowTextString(page_.m_stStatus.m_hWnd); }

  mxtest::TestPrefix prefix_;
  uitest::TestFrame main_;
  CDlgUploadFiles page_;
  std::vector<BOOL> navigation_;
};

}  // namespace

TEST_F(UploadPageTest, ConsentBoxFollowsTheSetting) {
  EXPECT_EQ(page_.m_chkAgree.GetCheck(), BST_CHECKED);
  EXPECT_EQ(win::GetWindowTextString(page_.m_chkAgree.m_hWnd), GetLocalizedString(L"IDS_AGREE_TO_UPLOAD"));
  EXPECT_FALSE(page_.m_listFiles.IsWindowVisible());
  // Each click toggles the global setting and the box together: 1 goes to 0, and the second click
  // brings it back to 1.
  page_.SendMessage(WM_COMMAND, MAKEWPARAM(IDC_CHK_AGREE_UPLOAD, BN_CLICKED), 0);
  EXPECT_EQ(ChkAgreeToUploadDLLs, 0u);
  EXPECT_EQ(page_.m_chkAgree.GetCheck(), BST_UNCHECKED);
  page_.SendMessage(WM_COMMAND, MAKEWPARAM(IDC_CHK_AGREE_UPLOAD, BN_CLICKED), 0);
  EXPECT_EQ(ChkAgreeToUploadDLLs, 1u);
}

// Every status a row of the list is given, in order, read as the list receives it (the run ends with an
// empty list).
std::vector<std::pair<int, std::wstring>> g_rowStatuses;
WNDPROC g_listProc = nullptr;
// Window procedure put on the list: it records only texts set on sub-item 1, with the row index
// taken from wParam. It then passes every message on to the list's own procedure, so the list
// still behaves normally.
LRESULT RecordRowStatus(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == LVM_SETITEMTEXTW) {
    const auto* item = reinterpret_cast<const LVITEMW*>(lParam);
    if (item->iSubItem == 1) g_rowStatuses.emplace_back(static_cast<int>(wParam), item->pszText);
  }
  return win::CallWindowProc(g_listProc, hwnd, msg, wParam, lParam);
}

// The first route answers the first upload with ok, and the second route answers every later
// upload with 500. So a.dll is taken, b.dll fails on a 500, and missing.dll fails before any
// request is made.
TEST_F(UploadPageTest, RunSendsEachFileAndMarksOnlyTakenOnesUploaded) {
  prefix_.createFile(L"C:\\dlls\\a.dll", std::string("MZ\0a", 4));
  prefix_.createFile(L"C:\\dlls\\b.dll", "MZ-b");
  mxtest::ServiceDouble service(R"({"routes": [{"path": "/upload/uploadFile.php", "times": 1, "body": "ok"},
    {"path": "/upload/uploadFile.php", "status": 500}]})");
  setenv("MENDRIX_SERVICE_URL", service.url().c_str(), 1);
  Queue({L"C:\\dlls\\a.dll", L"C:\\dlls\\b.dll", L"C:\\dlls\\missing.dll"});
  g_rowStatuses.clear();
  // The list is hooked after Queue, so inserting the rows is not recorded, only the statuses the
  // run sets.
  g_listProc = reinterpret_cast<WNDPROC>(
      win::SetWindowLongPtr(page_.m_listFiles.m_hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&RecordRowStatus)));
  RunUpload();
  const std::wstring sending = GetLocalizedString(L"IDS_UPLOADING"), sent = GetLocalizedString(L"IDS_UPLOADED"),
                     failed = GetLocalizedString(L"IDS_UPLOAD_FAILED");
  EXPECT_EQ(g_rowStatuses, (std::vector<std::pair<int, std::wstring>>{
                               {0, sending}, {0, sent}, {1, sending}, {1, failed}, {2, sending}, {2, failed}}));
  const auto log = service.requests();
  ASSERT_EQ(log.size(), 2u);  // the missing file is never sent
  EXPECT_NE(log[0].body.find(std::string("filename=\"C:\\dlls\\a.dll\"")), std::string::npos);
  // Once the run ends the list is emptied, and with one or more failures the status says some
  // failed. Both controls come back on, and navigation is re-enabled exactly once.
  EXPECT_EQ(page_.m_listFiles.GetItemCount(), 0);
  EXPECT_EQ(Status(), GetLocalizedString(L"IDS_UPLOAD_SOME_FAILED"));
  EXPECT_TRUE(page_.m_btnUpload.IsWindowEnabled());
  EXPECT_TRUE(page_.m_chkAgree.IsWindowEnabled());
  EXPECT_EQ(navigation_, std::vector<BOOL>{TRUE});
}

TEST_F(UploadPageTest, ASlowUploadLeavesThePageServedAndNoServiceIsSaidSo) {
  prefix_.createFile(L"C:\\dlls\\a.dll", "MZ-a");
  // The service answers only once the page's thread has served ticks and a paint while the upload waited.
  mxtest::ServiceDouble service(R"({"routes": [{"path": "/upload/uploadFile.php", "body": "ok", "hold": "up"}]})");
  setenv("MENDRIX_SERVICE_URL", service.url().c_str(), 1);
  Queue({L"C:\\dlls\\a.dll"});
  mxtest::ResponsivenessProbe probe;
  bool released = false;
  // The reply is released only after at least ten ticks, one paint and the arrival of the request.
  // A release therefore shows the page's thread went on handling messages while the upload waited.
  probe.onTick = [&](int tick) {
    if (!released && tick >= 10 && probe.paints() >= 1 && !service.requests().empty()) {
      released = true;
      service.release("up");
    }
  };
  probe.Start();
  RunUpload();
  probe.Stop();
  EXPECT_TRUE(released) << "the page's thread was not served while the upload waited";
  EXPECT_EQ(service.requests().size(), 1u);
  // A successful run leaves the status empty.
  EXPECT_EQ(Status(), L"");
  // Every tick the probe counted fell under the wait cursor, so the cursor stays for the whole
  // wait.
  EXPECT_EQ(probe.ticksUnderWaitCursor(), probe.ticks());

  // Without the variable, the page reports that no service is configured instead of sending
  // anything.
  unsetenv("MENDRIX_SERVICE_URL");
  Queue({L"C:\\dlls\\a.dll"});
  RunUpload();
  EXPECT_EQ(Status(), L"No web service is configured, so this feature is not available.");
}

TEST_F(UploadPageTest, WithoutConsentOrFilesNothingIsSent) {
  prefix_.createFile(L"C:\\dlls\\a.dll", "MZ");
  mxtest::ServiceDouble service(R"({"routes": [{"path": "*", "body": "ok"}]})");
  setenv("MENDRIX_SERVICE_URL", service.url().c_str(), 1);
  // Without consent the queued file is dropped from the list and never sent.
  ChkAgreeToUploadDLLs = 0;
  Queue({L"C:\\dlls\\a.dll"});
  RunUpload();
  EXPECT_TRUE(service.requests().empty());
  EXPECT_EQ(page_.m_listFiles.GetItemCount(), 0);

  ChkAgreeToUploadDLLs = 1;
  // With consent but an empty list, nothing is sent and no status is set. Each of the two runs
  // re-enables navigation once, which gives two TRUE entries.
  Queue({});
  RunUpload();
  EXPECT_TRUE(service.requests().empty());
  EXPECT_EQ(Status(), L"");
  EXPECT_TRUE(page_.m_btnUpload.IsWindowEnabled());
  EXPECT_EQ(navigation_, (std::vector<BOOL>{TRUE, TRUE}));
}

TEST_F(UploadPageTest, RendersAsPng) {
  main_.ShowWindow(SW_SHOW);
  page_.ShowWindow(SW_SHOW);
  // The picture goes into ui-renderings under the build folder, which is created if missing.
  const auto out = std::filesystem::path(MX_BINARY_DIR) / "ui-renderings";
  std::filesystem::create_directories(out);
  ASSERT_TRUE(gdi::SaveWindowPng(page_.m_hWnd, out / "upload-dlls-page.png"));
}
