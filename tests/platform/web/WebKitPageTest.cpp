// The page-script bridge on the real engine, under a private X server.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <thread>

#include "platform/gtk/QueueSource.h"
#include "platform/gtk/XvfbSession.h"
#include "platform/web/ResourcePages.h"
#include "platform/web/WebKitPage.h"
#include "platform/win/Message.h"
#include "platform/win/Window.h"
#include "support/ProcessTree.h"
#include "ui/WebPage.h"

// After our headers: GLib defines TRUE and FALSE as macros.
#include <gtk/gtk.h>

namespace {

constexpr const char* kBridgePage = R"HTML(<!doctype html><html><head><meta charset="utf-8"><script>
function join(a, b) { return a + '|' + b; }
function lengthOf(s) { return s.length; }
function isEmptyString(s) { return typeof s === 'string' && s.length === 0; }
function thrower() { throw new Error('boom'); }
function returnselectedid() { return document.getElementById('idclicked').value; }
function pick(id) { document.getElementById('idclicked').value = id; document.getElementById('clickid').click(); return 'picked'; }
function clickById(id) { document.getElementById(id).click(); }
function prevented(type, id) {
  const e = new Event(type, {bubbles: true, cancelable: true});
  document.getElementById(id).dispatchEvent(e);
  return e.defaultPrevented;
}
function selectPrevented(id) {
  const e = new Event('selectstart', {bubbles: true, cancelable: true});
  document.getElementById(id).firstChild.dispatchEvent(e);
  return e.defaultPrevented;
}
function place() { return location.href; }
function setField(v) { window.sets = (window.sets || 0) + 1; document.getElementById('field').value = v; }
function setCount() { return window.sets || 0; }
function fieldValue() { return document.getElementById('field').value; }
</script></head><body>
<form><input type="hidden" id="idclicked" value="-1"><input type="text" id="field" value="x"></form>
<div id="rows"><span id="clickid">hidden</span><a id="row42" href="#">row 42</a></div>
<p id="para">some text</p><img id="pic" src="" alt="">
<a id="weblink" href="https://example.invalid/help">help</a>
<a id="filelink" href="file:///etc/passwd">file</a>
</body></html>)HTML";

// Stops of Tab in document order (a hidden one and one taken out of the order between them), an element acting as
// a button whose middle is its caption, and a text field, all in a part of the page zoomed out, as a screen zooms
// out to fit its window.
constexpr const char* kKeysPage = R"HTML(<!doctype html><html><head><meta charset="utf-8"><script>
function focused() { return document.activeElement ? document.activeElement.id : ''; }
function focusOn(id) { document.getElementById(id).focus(); }
function press(key, shift) {
  const e = new KeyboardEvent('keydown', {key: key, shiftKey: shift === '1', bubbles: true, cancelable: true});
  document.activeElement.dispatchEvent(e);
  return e.defaultPrevented;
}
</script></head><body>
<span id="hidden" role="link" tabindex="0" style="display:none">hidden</span>
<div style="zoom:0.5"><div style="height:200px"></div>
<div id="go" class="btn3" role="button" tabindex="0" style="position:relative;width:120px;height:30px"><span
  id="caption" class="caption" style="position:absolute;left:10px;right:10px;top:0;bottom:0">Go</span></div>
<span id="outside" tabindex="-1">not a stop</span>
<input id="field" type="text">
<span id="support" role="link" tabindex="0">support</span>
</div>
</body></html>)HTML";

struct Probe {
  static LRESULT Proc(HWND h, UINT m, WPARAM w, LPARAM l) {
    if (m == WM_APP) ++handled;
    return win::DefWindowProc(h, m, w, l);
  }
  static inline int handled = 0;
};

class WebKitPageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    MX_REQUIRE_DISPLAY();
    web::RegisterResourcePage("bridge-test.htm", kBridgePage);
    web::RegisterResourcePage("keys-test.htm", kKeysPage);
    window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_default_size(GTK_WINDOW(window_), 400, 300);
    page_ = std::make_shared<web::WebKitPage>(nullptr);
    gtk_container_add(GTK_CONTAINER(window_), page_->Widget());
    gtk_widget_show_all(window_);
  }
  void TearDown() override {
    web::SetExternalOpener(nullptr);
    if (window_) gtk_widget_destroy(window_);
    page_.reset();
  }
  void Load(const char* name = "bridge-test.htm") {
    int completes = 0;
    page_->SetDocumentCompleteHandler([&] { ++completes; });
    page_->Navigate(name);
    ASSERT_TRUE(mxtest::RunUntil([&] { return completes > 0; })) << "the test page did not load";
    page_->SetDocumentCompleteHandler(nullptr);
  }

  GtkWidget* window_ = nullptr;
  std::shared_ptr<web::WebKitPage> page_;
};

TEST_F(WebKitPageTest, CallsFollowTheBridgeContract) {
  CWebPage bridge;
  EXPECT_FALSE(bridge.CallJScriptNoArgs(L"place"));
  EXPECT_EQ(bridge.GetLastError(), L"JSCall Error:\nCannot GetScript");

  bridge.SetDocument(page_);
  EXPECT_FALSE(bridge.CallJScriptNoArgs(L"place")) << "the page is still loading";
  EXPECT_EQ(bridge.GetLastError(), L"JSCall Error:\nCannot GetScript");

  Load();
  web::ScriptValue v;
  ASSERT_TRUE(bridge.CallJScriptTwoArgs(L"join", L"first", L"second", &v));
  EXPECT_EQ(v, web::ScriptValue::String(L"first|second"));

  ASSERT_TRUE(bridge.CallJScriptOneArg(L"isEmptyString", L"", &v));
  EXPECT_EQ(v, web::ScriptValue::Bool(true));

  // Arguments are values: quotes and script text arrive as written, and a character outside the basic plane
  // (two UTF-16 units) stays two units long in the page.
  const std::wstring hostile = L"');document.body.innerHTML='';('";
  ASSERT_TRUE(bridge.CallJScriptTwoArgs(L"join", hostile, L"\xD83D\xDE00", &v));
  EXPECT_EQ(v.text, hostile + L"|\xD83D\xDE00");
  ASSERT_TRUE(bridge.CallJScriptOneArg(L"lengthOf", L"a\xD83D\xDE00", &v));
  EXPECT_EQ(v, web::ScriptValue::Number(3));

  EXPECT_FALSE(bridge.CallJScriptNoArgs(L"nosuchfunction", &v));
  EXPECT_EQ(bridge.GetLastError(), L"JSCall Error:\nUnknown name.\r\n");
  EXPECT_FALSE(bridge.CallJScriptNoArgs(L"thrower"));
  EXPECT_EQ(bridge.GetLastError(), L"JSCall Error:\nException occurred.\r\n");
  // Only the page's own thread may call it.
  std::thread([&] { EXPECT_FALSE(bridge.CallJScriptNoArgs(L"place")); }).join();
  EXPECT_EQ(bridge.GetLastError(),
            L"JSCall Error:\nThe application called an interface that was marshalled for a different thread.\r\n");
  // A name is looked up, never run as script.
  EXPECT_FALSE(bridge.CallJScriptNoArgs(L"join('a','b')"));
  EXPECT_EQ(bridge.GetLastError(), L"JSCall Error:\nUnknown name.\r\n");
}

TEST_F(WebKitPageTest, APageWhoseWebProcessEndsLoadsAgainWithWhatItWasGiven) {
  Load();
  int completes = 0;
  page_->SetDocumentCompleteHandler([&] { ++completes; });
  // A screen that keeps updating its page (a scan's progress) makes thousands of calls; the record of them
  // stays bounded.
  for (int i = 0; i < 5000; ++i) ASSERT_EQ(page_->Call(L"setField", {std::to_wstring(i)}, nullptr), S_OK);
  ASSERT_EQ(page_->Call(L"setField", {L"filled by the screen"}, nullptr), S_OK);
  const std::vector<pid_t> before = mxtest::WebProcessesOf(getpid());
  ASSERT_FALSE(before.empty()) << "no web process found";
  for (pid_t pid : before) kill(pid, SIGABRT);  // as its allocator ends it
  ASSERT_TRUE(mxtest::RunUntil([&] { return !page_->IsLoaded(); })) << "the page never noticed its process end";
  ASSERT_TRUE(mxtest::RunUntil([&] { return page_->IsLoaded(); })) << "the page did not load again";
  web::ScriptValue v;
  ASSERT_EQ(page_->Call(L"fieldValue", {}, &v), S_OK);
  EXPECT_EQ(v.text, L"filled by the screen") << "the page was given back its calls";
  ASSERT_EQ(page_->Call(L"setCount", {}, &v), S_OK);
  EXPECT_LT(v.number, 5000) << "what the record kept was replayed, not every call made before";
  EXPECT_EQ(completes, 0) << "the screen's once-only document-complete does not run again";
  const std::vector<pid_t> after = mxtest::WebProcessesOf(getpid());
  EXPECT_FALSE(after.empty());
  for (pid_t pid : after) EXPECT_EQ(std::count(before.begin(), before.end(), pid), 0) << "a new process draws it";
}

// The process may end before a page's first load has: the screen has not filled that page yet, so it gets its
// document-complete once the page is loaded again (a start on a busy machine, where the hidden screens load late).
TEST_F(WebKitPageTest, APageWhoseWebProcessEndsBeforeItsFirstLoadEndsIsCompletedOnceLoaded) {
  // The page's script holds its load for a while, so the process ends while it loads.
  web::RegisterResourcePage("slow-test.htm",
                            "<!doctype html><html><head><script>const t = Date.now(); while (Date.now() - t < 3000) {}"
                            "</script></head><body>slow</body></html>");
  int completes = 0;
  page_->SetDocumentCompleteHandler([&] { ++completes; });
  page_->Navigate("slow-test.htm");
  std::vector<pid_t> before;
  ASSERT_TRUE(mxtest::RunUntil([&] { return !(before = mxtest::WebProcessesOf(getpid())).empty(); }));
  // Not while the process is being launched (the engine gives up on a process that ends before it has said who
  // it is), but while its script runs.
  mxtest::RunUntil([] { return false; }, 1000);
  ASSERT_EQ(completes, 0) << "the page loaded before its process could be ended";
  for (pid_t pid : before) kill(pid, SIGABRT);
  ASSERT_TRUE(mxtest::RunUntil([&] { return completes > 0; })) << "the screen never got its document-complete";
  EXPECT_TRUE(page_->IsLoaded());
  mxtest::RunUntil([] { return false; }, 500);
  EXPECT_EQ(completes, 1);
}

TEST_F(WebKitPageTest, ClicksArriveByIdAfterTheCallAndCanReadThePage) {
  Load();
  CWebPage bridge;
  bridge.SetDocument(page_);
  std::vector<std::wstring> clicks;
  std::wstring selected;
  bool callReturned = false;
  page_->SetClickHandler([&](const std::wstring& id) {
    clicks.push_back(id + (callReturned ? L"" : L" (inside the call)"));
    if (id == L"clickid") {
      web::ScriptValue v;
      EXPECT_TRUE(bridge.CallJScriptNoArgs(L"returnselectedid", &v));
      selected = v.text;
    }
  });
  web::ScriptValue v;
  ASSERT_TRUE(bridge.CallJScriptOneArg(L"pick", L"42", &v));  // the page clicks its hidden element itself
  callReturned = true;
  EXPECT_EQ(v.text, L"picked");
  ASSERT_TRUE(mxtest::RunUntil([&] { return clicks.size() >= 2; }));
  EXPECT_EQ(clicks, (std::vector<std::wstring>{L"clickid", L"rows"})) << "nearest id first, then its ancestors";
  EXPECT_EQ(selected, L"42");
}

TEST_F(WebKitPageTest, ScreensShareTheEngineButNotTheirClicks) {
  Load();
  auto second = std::make_shared<web::WebKitPage>(nullptr);
  GtkWidget* other = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_container_add(GTK_CONTAINER(other), second->Widget());
  gtk_widget_show_all(other);
  bool loaded = false;
  second->SetDocumentCompleteHandler([&] { loaded = true; });
  second->Navigate("bridge-test.htm");
  ASSERT_TRUE(mxtest::RunUntil([&] { return loaded; }));
  std::vector<std::wstring> firstClicks, secondClicks;
  page_->SetClickHandler([&](const std::wstring& id) { firstClicks.push_back(id); });
  second->SetClickHandler([&](const std::wstring& id) { secondClicks.push_back(id); });
  ASSERT_EQ(second->Call(L"clickById", {L"para"}, nullptr), S_OK);
  ASSERT_EQ(page_->Call(L"clickById", {L"row42"}, nullptr), S_OK);
  ASSERT_TRUE(mxtest::RunUntil([&] { return !firstClicks.empty() && !secondClicks.empty(); }));
  EXPECT_EQ(secondClicks, std::vector<std::wstring>{L"para"});
  EXPECT_EQ(firstClicks, (std::vector<std::wstring>{L"row42", L"rows"}));
  gtk_widget_destroy(other);
}

TEST_F(WebKitPageTest, NoTimerCommandOrInputRunsInTheMiddleOfACall) {
  Load();
  WNDCLASSW wc{};
  wc.lpfnWndProc = Probe::Proc;
  wc.lpszClassName = L"MxBridgeProbe";
  win::RegisterClass(&wc);
  HWND probe = win::CreateWindowEx(0, L"MxBridgeProbe", L"", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(probe, nullptr);
  Probe::handled = 0;
  win::PostMessage(probe, WM_APP, 0, 0);
  web::ScriptValue v;
  ASSERT_EQ(page_->Call(L"join", {L"a", L"b"}, &v), S_OK);
  EXPECT_EQ(Probe::handled, 0) << "the queue is held while the call waits";
  EXPECT_FALSE(gtkhost::QueueHeld());
  EXPECT_TRUE(mxtest::RunUntil([] { return Probe::handled == 1; }));
  win::DestroyWindow(probe);
}

TEST_F(WebKitPageTest, PageKeepsDesktopDialogManners) {
  Load();
  std::vector<std::string> opened;
  web::SetExternalOpener([&](const std::string& uri) { opened.push_back(uri); });
  struct Case {
    const wchar_t* function;
    std::vector<std::wstring> args;
    bool prevented;
  };
  const Case cases[] = {
      {L"prevented", {L"contextmenu", L"para"}, true},
      {L"prevented", {L"dragstart", L"pic"}, true},
      {L"prevented", {L"drop", L"para"}, true},
      {L"selectPrevented", {L"para"}, true},
      {L"prevented", {L"selectstart", L"field"}, false},
  };
  for (const auto& c : cases) {
    web::ScriptValue v;
    ASSERT_EQ(page_->Call(c.function, c.args, &v), S_OK);
    EXPECT_EQ(v, web::ScriptValue::Bool(c.prevented)) << c.args[0] << " on " << c.args.back();
  }

  // Links never leave the resources: the web link goes to the user's browser, the file link nowhere.
  ASSERT_EQ(page_->Call(L"clickById", {L"weblink"}, nullptr), S_OK);
  ASSERT_EQ(page_->Call(L"clickById", {L"filelink"}, nullptr), S_OK);
  ASSERT_TRUE(mxtest::RunUntil([&] { return !opened.empty(); }));
  web::ScriptValue where;
  ASSERT_EQ(page_->Call(L"place", {}, &where), S_OK);
  EXPECT_EQ(where.text, L"res:///bridge-test.htm");
  EXPECT_EQ(opened, (std::vector<std::string>{"https://example.invalid/help"}));
}

// The page as a stop of its window's tab order: the focus coming by Tab takes its first focusable element (by
// Shift+Tab its last; hidden ones and those out of the order are no stops), Tab on the last and Shift+Tab on the
// first ask the host to move on rather than leave the focus to the browser, and Enter on an element that acts as a
// button clicks what lies in its middle, so the host hears the ids a click there gives.
TEST_F(WebKitPageTest, TabGoesThroughThePagesStopsAndEnterClicksTheFocusedButton) {
  Load("keys-test.htm");
  std::vector<bool> tabOuts;
  std::vector<std::wstring> clicks;
  page_->SetTabOutHandler([&](bool previous) { tabOuts.push_back(previous); });
  page_->SetClickHandler([&](const std::wstring& id) { clicks.push_back(id); });
  const auto focused = [&] {
    web::ScriptValue v;
    return page_->Call(L"focused", {}, &v) == S_OK ? v.text : L"?";
  };
  const auto press = [&](const wchar_t* key, bool shift) {
    web::ScriptValue v;
    EXPECT_EQ(page_->Call(L"press", {key, shift ? L"1" : L"0"}, &v), S_OK);
    return v == web::ScriptValue::Bool(true);
  };
  page_->FocusByTab(false);
  EXPECT_TRUE(mxtest::RunUntil([&] { return focused() == L"go"; })) << focused();
  page_->FocusByTab(true);
  EXPECT_TRUE(mxtest::RunUntil([&] { return focused() == L"support"; })) << focused();

  EXPECT_TRUE(press(L"Tab", false)) << "Tab on the last stop is the host's";
  ASSERT_EQ(page_->Call(L"focusOn", {L"go"}, nullptr), S_OK);
  EXPECT_TRUE(press(L"Tab", true)) << "Shift+Tab on the first stop is the host's";
  EXPECT_FALSE(press(L"Tab", false)) << "Tab inside the page is the browser's";
  ASSERT_TRUE(mxtest::RunUntil([&] { return tabOuts.size() >= 2; }));
  EXPECT_EQ(tabOuts, (std::vector<bool>{false, true}));
  EXPECT_EQ(focused(), L"go") << "the focus stays until the host moves it";

  EXPECT_TRUE(press(L"Enter", false));
  ASSERT_TRUE(mxtest::RunUntil([&] { return clicks.size() >= 2; }));
  EXPECT_EQ(clicks, (std::vector<std::wstring>{L"caption", L"go"}));
  ASSERT_EQ(page_->Call(L"focusOn", {L"field"}, nullptr), S_OK);
  EXPECT_FALSE(press(L"Enter", false)) << "Enter in a text field is the page's own";
}

// The engine lets go of the script context that carries the pages' answers once it has been unused for some
// seconds (about ten), as a screen left open is; the program lives on through that, and the page answers after.
// It waits fifteen seconds, so it runs in the sanitizer tree alone, where it failed: that tree's checked copies of the
// standard library's inline members had taken the place of the engine's own, and the engine's letting go ended it.
TEST_F(WebKitPageTest, APageLeftAloneLongerThanTheEngineKeepsItsScriptContextStillAnswers) {
#if !defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "run in the sanitizer tree only";
#endif
  Load();
  web::ScriptValue v;
  ASSERT_EQ(page_->Call(L"join", {L"a", L"b"}, &v), S_OK);
  mxtest::RunUntil([] { return false; }, 15000);
  ASSERT_EQ(page_->Call(L"join", {L"c", L"d"}, &v), S_OK);
  EXPECT_EQ(v.text, L"c|d");
}

TEST_F(WebKitPageTest, ResourceNamesCannotLeaveTheFolder) {
  int completes = 0;
  page_->SetDocumentCompleteHandler([&] { ++completes; });
  page_->Navigate("..%2F..%2Fetc%2Fpasswd");
  ASSERT_TRUE(mxtest::RunUntil([&] { return completes > 0; }));
  web::ScriptValue v;
  // WebKit shows its error page; none of our functions exist there.
  EXPECT_EQ(page_->Call(L"join", {L"a", L"b"}, &v), web::DISP_E_UNKNOWNNAME);
}

}  // namespace
