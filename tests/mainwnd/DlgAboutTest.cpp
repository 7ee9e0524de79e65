// The about box: its texts and version on the page, the overlay it runs in, and how it looks on the real engine.
#include <gtest/gtest.h>

#include "platform/base/Text.h"

#include <algorithm>
#include <filesystem>
#include <set>
#include <vector>

#include "app/LocalizedStrings.h"
#include "app/ProgramVersion.h"
#include "app/ZUNApp.h"
#include "mainwnd/DlgAbout.h"
#include "mainwnd/UpdateCheck.h"
#include "platform/gtk/Display.h"
#include "platform/gtk/XvfbSession.h"
#include "platform/shell/VersionInfo.h"
#include "platform/system/Module.h"
#include "platform/web/FakePage.h"
#include "platform/web/PageFactory.h"
#include "platform/web/WebKitPage.h"
#include "platform/win/MessageBox.h"
#include "platform/win/WinApp.h"
#include "ui/InputApi.h"
#include "ui/ModalOverlay.h"
#include "../ui/UiTestWindows.h"
#include "support/TestPrefix.h"

// After our headers: GLib defines TRUE and FALSE as macros.
#include <gtk/gtk.h>

namespace {

// Stands in for the asynchronous key-state source: a virtual-key code reads as held (high bit
// 0x8000) exactly while it is in `down`, and as released otherwise. The destructor hands back
// nullptr so later tests do not see this fixture's keys.
struct HeldKeys {
  HeldKeys() { ui::SetAsyncKeyStateSource([this](int vk) { return static_cast<SHORT>(down.count(vk) ? 0x8000 : 0); }); }
  ~HeldKeys() { ui::SetAsyncKeyStateSource(nullptr); }
  std::set<int> down;
};

class AboutBoxTest : public ::testing::Test {
 protected:
  // Each test starts with the English strings and a version resource. Every web page the dialog
  // asks for is the one fake page, which records texts the dialog pushes through its script call
  // `setText`.
  void SetUp() override {
    InitLanguageReader(mx::ProgramWinDir() + L"\\eng_kvt.ini");
    EnsureProgramVersionResource();
    page_ = std::make_shared<web::FakePage>();
    // `a.at(0)` and `a.at(1)` throw if the dialog calls with fewer than two arguments, so a
    // malformed call fails the test rather than reading past the vector.
    page_->Define(L"setText", [this](const std::vector<std::wstring>& a) {
      texts_[a.at(0)] = a.at(1);
      return web::ScriptValue::Bool(true);
    });
    // The factory keeps the completion callback instead of running it, so the test decides when
    // the page counts as loaded.
    web::SetPageFactory([this](HWND, const std::string& name, std::function<void()> complete) {
      pageName_ = name;
      complete_ = std::move(complete);
      return page_;
    });
    ASSERT_TRUE(main_.Create(uitest::kEmptyPopup));
    main_.MoveWindow(100, 80, 700, 550);
    main_.ShowWindow(SW_SHOW);
    // The overlay is opened over the app's main window, which is why the frame is shown and
    // registered before any test runs.
    app_.m_pMainWnd = &main_;
  }
  // Undoes the global hooks set in SetUp, so a later test does not reach this fixture's page or
  // frame.
  void TearDown() override {
    app_.m_pMainWnd = nullptr;
    web::SetPageFactory(nullptr);
    ResetLanguageReader();
  }

  mxtest::TestPrefix prefix_;
  win::CWinApp app_;
  uitest::TestFrame main_;
  std::shared_ptr<web::FakePage> page_;
  std::string pageName_;
  std::function<void()> complete_;
  std::map<std::wstring, std::wstring> texts_;
  win::ScopedAnswers answers_;
  HeldKeys keys_;
};

}  // namespace

TEST_F(AboutBoxTest, ShowsItsTextsOverTheDimmedMainWindowAndClosesOnlyOnAFreshKey) {
  const int before = ModalWindowCount();
  std::wstring version;
  ASSERT_TRUE(GetExeFileVersion(version));
  // The handler runs while ShowAboutBox is still inside its modal loop. Returning nullopt leaves
  // the closing to the page's own Cancel button.
  answers_.answers.OnDialog(L"", [&](HWND overlay) -> std::optional<int> {
    EXPECT_EQ(ModalWindowCount(), before + 1);
    EXPECT_FALSE(main_.IsWindowEnabled());
    EXPECT_EQ(pageName_, kAboutPage);
    // The page is marked loaded before the completion runs, so the dialog finds a loaded page and
    // pushes all five texts in that call.
    page_->SetLoaded(true);
    complete_();
    EXPECT_EQ(texts_, (std::map<std::wstring, std::wstring>{
                          {L"ZUNVersion", GetLocalizedString(L"IDS_RETAIL")},
                          {L"version", version},
                          {L"rights", GetLocalizedString(L"IDS_ABOUT_RIGHTS")},
                          {L"Warning", GetLocalizedString(L"IDS_ABOUT_WARNING")},
                          {L"trademark", GetLocalizedString(L"IDS_ABOUT_TRADEMARK")}}));
    // The frame fills 600 x 350, centred; the page sits at (10, 57) inside it.
    auto* host = dynamic_cast<CDlgParentTransculent*>(win::CWnd::FromHandle(overlay));
    // If the overlay is not the expected host, `box` stays null and the test fails without
    // dereferencing it.
    auto* box = host ? dynamic_cast<CDlgAboutMain*>(host->m_pHosted) : nullptr;
    EXPECT_NE(box, nullptr);
    if (!box) return IDCANCEL;
    RECT rc{};
    box->GetWindowRect(&rc);
    EXPECT_EQ(rc.right - rc.left, 600);
    EXPECT_EQ(rc.bottom - rc.top, 350);
    // Enter and Esc still held from an earlier prompt do not close it; fresh ones do.
    keys_.down = {VK_RETURN, VK_ESCAPE};
    box->SendMessage(WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
    box->SendMessage(WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
    EXPECT_TRUE(win::CWnd::FromHandle(overlay)->ContinueModal());
    keys_.down.clear();
    // With nothing held, the page's Cancel button is a fresh action and ends the modal loop.
    page_->Click(L"ButtonCancel");
    return std::nullopt;
  });
  ShowAboutBox(&main_);
  // Once the box has closed, the modal count and the main window's enabled state are back to what
  // they were before it opened.
  EXPECT_EQ(ModalWindowCount(), before);
  EXPECT_TRUE(main_.IsWindowEnabled());
}

TEST_F(AboutBoxTest, UnreadableVersionLeavesTheVersionEmpty) {
  mx::SetModuleVersionResource({});
  CDlgAbout about;
  EXPECT_EQ(about.m_strVersion, L"");
  EXPECT_EQ(about.m_strEdition, GetLocalizedString(L"IDS_RETAIL"));
  RegisterProgramVersionResource();
}

// The box on the real engine under a private X server; the picture goes to ui-renderings/about-box.png.
TEST(AboutBoxDisplay, RendersTheAboutBox) {
  // Skips the test where no display can be used.
  MX_REQUIRE_DISPLAY();
  mxtest::TestPrefix prefix;
  InitLanguageReader(mx::ProgramWinDir() + L"\\eng_kvt.ini");
  EnsureProgramVersionResource();
  web::UseWebKitPages();
  CDlgAboutMain box;
  ASSERT_TRUE(box.Create(IDD_ABOUT_FRAME));
  box.ShowWindow(SW_SHOW);
  GtkWidget* window = gtkhost::Display::Get().WindowWidget(box.GetSafeHwnd());
  ASSERT_NE(window, nullptr);
  std::wstring shown;
  // Polls until the window is mapped, the page has loaded and the warning text is non-empty. That
  // last condition is what shows the dialog has filled the page.
  ASSERT_TRUE(mxtest::RunUntil([&] {
    if (!gtk_widget_get_mapped(window) || !box.m_dlgAbout.GetPage()->IsLoaded()) return false;
    web::ScriptValue v;
    box.m_dlgAbout.GetPage()->Call(L"getText", {L"warning"}, &v);
    shown = v.text;
    return !shown.empty();
  })) << "the page did not load";
  EXPECT_EQ(shown, GetLocalizedString(L"IDS_ABOUT_WARNING"));
  web::ScriptValue version;
  box.m_dlgAbout.GetPage()->Call(L"getText", {L"version"}, &version);
  std::wstring expected;
  ASSERT_TRUE(GetExeFileVersion(expected));
  EXPECT_EQ(version.text, expected);
  // The copyright is said once: by the language's own line.
  web::ScriptValue whole;
  box.m_dlgAbout.GetPage()->Call(L"getText", {L"about"}, &whole);
  const std::wstring rights = GetLocalizedString(L"IDS_ABOUT_RIGHTS");
  EXPECT_NE(whole.text.find(rights), std::wstring::npos) << mx::WideToUtf8(whole.text);
  EXPECT_EQ(whole.text.find(L"\u00A9"), whole.text.rfind(L"\u00A9")) << mx::WideToUtf8(whole.text);

  // Taken once the browser has painted the page: its green logo below the frame's header, and the edition,
  // copyright and warning lines in grey below the logo and the name.
  std::vector<unsigned> pixels;
  // The predicate is applied to captured 600 x 350 pictures until it holds. A pixel's bits 16–23,
  // 8–15 and 0–7 are tested as red, green and blue.
  EXPECT_TRUE(mxtest::ShownPixels(box.GetSafeHwnd(), 600, 350, [](const std::vector<unsigned>& picture) {
    // Inside the page, away from the frame's dark edges.
    const auto count = [&](int fromRow, int toRow, auto&& colour) {
      long n = 0;
      for (int row = fromRow; row < toRow; ++row)
        n += std::count_if(picture.begin() + row * 600 + 20, picture.begin() + row * 600 + 580, colour);
      return n;
    };
    const long green = count(60, 170, [](unsigned p) {
      return (p >> 16 & 0xFF) < 0x70 && (p >> 8 & 0xFF) > 0x70 && (p & 0xFF) < 0x70;
    });
    const long grey = count(168, 300, [](unsigned p) {
      return (p >> 16 & 0xFF) < 0xA0 && (p >> 8 & 0xFF) < 0xA0 && (p & 0xFF) < 0xA0;
    });
    // Both regions must hold enough matching pixels, so a blank or half-painted page keeps the
    // predicate false.
    return green > 1000 && grey > 300;
  }, pixels, 20000)) << "the page never showed its logo and texts";
  EXPECT_TRUE(mxtest::SavePixelsPng(pixels, 600, 350,
                                   std::filesystem::path(MX_BINARY_DIR) / "ui-renderings" / "about-box.png"));
  box.DestroyWindow();
  // Clears the page factory so the tests after this one do not start with the factory this test
  // used.
  web::SetPageFactory(nullptr);
}
