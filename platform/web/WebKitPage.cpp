#include "platform/web/WebKitPage.h"

#include <chrono>
#include <cstdio>
#include <deque>
#include <set>
#include <thread>

#include "platform/base/Text.h"
#include "platform/gtk/Display.h"
#include "platform/gtk/QueueSource.h"
#include "platform/web/ResourcePages.h"
#include "platform/win/Message.h"

// After our headers: GLib defines TRUE and FALSE as macros.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

namespace web {
namespace {

// Injected into every page before its own script: clicks by element id (the user's and the page's own, every
// id from the clicked element outwards, as the events bubble), and the desktop-dialog manners: no dragging,
// no dropping, no context menu, no selection outside editable fields. Each time the page comes into sight it
// tells the host once a frame of it has been drawn.
// The keyboard, as the browser control of a dialog takes it: Tab and Shift+Tab go through the focusable elements
// in document order and, past either end, ask the host to move the focus on to the window's next control; Enter
// on an element that acts as a button or link (its role says so) does what a click in its middle does, so the
// host hears of the same ids. The page is marked "mx-keys" while the keyboard moves its focus, until a press of
// the mouse, so a page shows its focus only to the keyboard's user.
constexpr const char* kPageShim = R"JS((function () {
  const post = (ids) => window.webkit.messageHandlers.mxhost.postMessage(ids);
  const elementOf = (n) => (n && n.nodeType === 3 ? n.parentElement : n);
  document.addEventListener('click', (e) => {
    const ids = [];
    for (let n = elementOf(e.target); n; n = n.parentElement) if (n.id) ids.push(n.id);
    if (ids.length) post(ids);
  }, true);
  const stops = () => Array.from(document.querySelectorAll(
      'a[href], button, input:not([type=hidden]), select, textarea, [tabindex]')).filter((n) =>
      n.tabIndex >= 0 && !n.disabled && n.getClientRects().length > 0 && getComputedStyle(n).visibility === 'visible');
  const byKeys = (on) => document.documentElement.classList.toggle('mx-keys', on);
  Object.defineProperty(window, '__mxFocusByTab', {value: (previous) => {
    const all = stops();
    byKeys(true);
    if (all.length) all[previous ? all.length - 1 : 0].focus();
    else if (document.activeElement) document.activeElement.blur();
  }});
  // What a click in the middle of n lands on: the last of what it holds (the one drawn over the others) that shows
  // there. Measured with the boxes of n and of what it holds, which a zoomed part of the page scales alike; the
  // viewport's own hit test takes the point unzoomed and would miss.
  const middleOf = (n) => {
    const box = n.getBoundingClientRect();
    const x = box.left + box.width / 2, y = box.top + box.height / 2;
    let hit = n;
    for (const d of n.querySelectorAll('*')) {
      const r = d.getBoundingClientRect();
      const style = getComputedStyle(d);
      if (style.visibility === 'visible' && style.pointerEvents !== 'none' && x >= r.left && x < r.right &&
          y >= r.top && y < r.bottom)
        hit = d;
    }
    return hit;
  };
  const activates = (n) => !!n && /^(button|link)$/.test(n.getAttribute('role') || '') &&
      !n.matches('a[href], button, input, select, textarea');
  window.addEventListener('keydown', (e) => {
    if (e.ctrlKey || e.altKey || e.metaKey) return;
    // Shift+Tab comes as the display's back-tab key, which the browser does not name: its code is Tab's.
    if (e.key === 'Tab' || e.keyCode === 9) {
      byKeys(true);
      const all = stops();
      const at = all.indexOf(document.activeElement);
      if (all.length && (at < 0 || (e.shiftKey ? at > 0 : at < all.length - 1))) return;
      e.preventDefault();
      e.stopImmediatePropagation();
      post(e.shiftKey ? 'tab-out-previous' : 'tab-out-next');
    } else if (e.key === 'Enter' && activates(document.activeElement)) {
      const n = document.activeElement;
      e.preventDefault();
      e.stopImmediatePropagation();
      middleOf(n).click();
    }
  }, true);
  window.addEventListener('mousedown', () => byKeys(false), true);
  const textTypes = ['', 'text', 'password', 'search', 'email', 'url', 'tel', 'number'];
  const editable = (n) => !!n && (n.isContentEditable || n.tagName === 'TEXTAREA' ||
      (n.tagName === 'INPUT' && textTypes.includes((n.getAttribute('type') || '').toLowerCase())));
  for (const type of ['dragstart', 'dragover', 'drop', 'contextmenu'])
    document.addEventListener(type, (e) => e.preventDefault(), true);
  document.addEventListener('selectstart', (e) => { if (!editable(elementOf(e.target))) e.preventDefault(); }, true);
  const painted = () => requestAnimationFrame(() => requestAnimationFrame(() => post('painted')));
  document.addEventListener('visibilitychange', () => { if (document.visibilityState === 'visible') painted(); });
  if (document.visibilityState === 'visible') painted();
})();)JS";

// A dialog has no scroll bars of its own; parts of a page may still scroll.
constexpr const char* kPageStyle = "html, body { overflow: hidden; }";

// The call as the page runs it: the function and the arguments are values of the call, never script text.
std::string CallBody(size_t argc) {
  std::string body = "const f = window[fname]; if (typeof f !== 'function') return {unknown: true}; return {value: f(";
  for (size_t i = 0; i < argc; ++i) body += (i ? ",a" : "a") + std::to_string(i);
  return body + ")};";
}

ExternalOpener& Opener() {
  static ExternalOpener opener;
  return opener;
}


void ServeResource(WebKitURISchemeRequest* request, gpointer) {
  auto resource = LoadResource(webkit_uri_scheme_request_get_path(request));
  if (!resource) {
    GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "no such resource");
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
    return;
  }
  GBytes* bytes = g_bytes_new(resource->data.data(), resource->data.size());
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  webkit_uri_scheme_request_finish(request, stream, static_cast<gint64>(resource->data.size()),
                                   resource->mimeType.c_str());
  g_object_unref(stream);
  g_bytes_unref(bytes);
}

// The screens' engine: ephemeral, so no cache, cookie or storage file of the browser ever lands in the
// user's folders; res: is its only source of pages.
WebKitWebContext* Context() {
  static WebKitWebContext* context = [] {
    WebKitWebContext* c = webkit_web_context_new_ephemeral();
    webkit_web_context_register_uri_scheme(c, "res", ServeResource, nullptr, nullptr);
    webkit_security_manager_register_uri_scheme_as_local(webkit_web_context_get_security_manager(c), "res");
    return c;
  }();
  return context;
}

// What every screen's view is made with. The screens are the program's own small forms: drawn without
// accelerated compositing, a hidden screen keeps one bitmap of its page. With it, every page made with the
// window (fifteen of them) kept a compositor thread, its GL context, its painting workers with a GL context
// each and its tile textures for the rest of the run: about thirty megabytes a page in the web process.
WebKitSettings* ScreenSettings() {
  static WebKitSettings* settings = [] {
    WebKitSettings* s = webkit_settings_new();
    webkit_settings_set_hardware_acceleration_policy(s, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
    webkit_settings_set_enable_developer_extras(s, FALSE);
    webkit_settings_set_enable_back_forward_navigation_gestures(s, FALSE);
    webkit_settings_set_allow_file_access_from_file_urls(s, FALSE);
    webkit_settings_set_allow_universal_access_from_file_urls(s, FALSE);
    webkit_settings_set_javascript_can_open_windows_automatically(s, FALSE);
    return s;
  }();
  return settings;
}

// The view that started the web process ahead of the first page, until that page takes the process over.
WebKitWebView*& WarmView() {
  static WebKitWebView* view = nullptr;
  return view;
}

bool IsResUri(const char* uri) { return uri && g_ascii_strncasecmp(uri, "res:", 4) == 0; }
bool IsWebUri(const char* uri) {
  return uri && (g_ascii_strncasecmp(uri, "http:", 5) == 0 || g_ascii_strncasecmp(uri, "https:", 6) == 0);
}

}  // namespace

void SetExternalOpener(ExternalOpener opener) { Opener() = std::move(opener); }

bool OpenExternally(const std::string& uri) {
  if (Opener()) {
    Opener()(uri);
    return true;
  }
  GError* error = nullptr;
  if (g_app_info_launch_default_for_uri(uri.c_str(), nullptr, &error)) return true;
  if (error) g_error_free(error);
  return false;
}

bool WarmUpPages() {
  if (WarmView()) return true;
  if (!gtk_init_check(nullptr, nullptr)) return false;
  WarmView() = WEBKIT_WEB_VIEW(g_object_ref_sink(
      g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", Context(), "settings", ScreenSettings(), nullptr)));
  webkit_web_view_load_uri(WarmView(), "about:blank");
  return true;
}

struct WebKitPage::Impl {
  struct Recorded {
    std::wstring name;
    std::vector<std::wstring> args;
  };

  WebKitPage* owner = nullptr;
  std::thread::id thread = std::this_thread::get_id();
  HWND host = nullptr;
  WebKitWebView* view = nullptr;  // one reference held
  WebKitUserContentManager* content = nullptr;
  bool loaded = false;
  bool completed = false;  // the screen has had its document-complete since Navigate
  std::string resource;  // what Navigate last loaded
  // Every call the page took since its load, so that a page whose web process ended can be brought back to
  // what the screen had made of it: the screens fill their pages once, on document-complete and as their
  // work goes on, and would otherwise show an empty page for the rest of the run.
  std::vector<Recorded> record;
  bool restoring = false;  // reloaded after its web process ended; the record is replayed once loaded
  std::deque<std::chrono::steady_clock::time_point> processEnds;
  ClickHandler click;
  TabOutHandler tabOut;
  std::function<void()> documentComplete;
  // Events that came while a call waited; delivered once no call waits any more.
  std::deque<std::function<void()>> pending;
  guint flushSource = 0;

  static std::set<Impl*>& Live() {
    static std::set<Impl*> live;
    return live;
  }

  void Deliver(std::function<void()> event) {
    pending.push_back(std::move(event));
    Flush();
  }

  void Flush() {
    if (gtkhost::QueueHeld()) {
      ScheduleFlush();
      return;
    }
    while (!pending.empty() && !gtkhost::QueueHeld()) {
      auto event = std::move(pending.front());
      pending.pop_front();
      event();  // may call into the page, or destroy this page (then Live() no longer holds it)
      if (!Live().count(this)) return;
    }
  }

  void Record(const std::wstring& name, const std::vector<std::wstring>& args) {
    // A screen that keeps updating its page (a scan's progress) calls the same few functions over and over;
    // once the record grows that long, only the last call of each function is kept. The limit is far above
    // the rows a page that adds them (search results) is ever given, whose every call counts.
    if (record.size() >= kRecordLimit) {
      std::vector<Recorded> kept;
      std::set<std::pair<std::wstring, size_t>> later;
      for (auto it = record.rbegin(); it != record.rend(); ++it)
        if (later.insert({it->name, it->args.size()}).second) kept.push_back(std::move(*it));
      record.assign(std::make_move_iterator(kept.rbegin()), std::make_move_iterator(kept.rend()));
      if (record.size() >= kRecordLimit) record.erase(record.begin(), record.begin() + kRecordLimit / 2);
    }
    record.push_back({name, args});
  }
  static constexpr size_t kRecordLimit = 4096;

  // The page says "document" once it has drawn what the screen made of its document: the calls of the
  // screen's document-complete came before, so the frame after next shows them.
  void AskForDocumentShown() {
    webkit_web_view_call_async_javascript_function(
        view,
        "requestAnimationFrame(() => requestAnimationFrame(() => "
        "window.webkit.messageHandlers.mxhost.postMessage('document')));",
        -1, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
  }

  void ScheduleFlush() {
    if (flushSource || pending.empty()) return;
    // Low priority, and re-armed only by the end of a call, so a waiting call never spins on it.
    flushSource = g_idle_add_full(
        G_PRIORITY_LOW,
        [](gpointer data) -> gboolean {
          auto* self = static_cast<Impl*>(data);
          self->flushSource = 0;
          if (!gtkhost::QueueHeld()) self->Flush();
          return G_SOURCE_REMOVE;
        },
        this, nullptr);
  }
};

namespace {

void OnScriptMessage(WebKitUserContentManager*, WebKitJavascriptResult* js, gpointer data) {
  auto* impl = static_cast<WebKitPage::Impl*>(data);
  JSCValue* value = webkit_javascript_result_get_js_value(js);
  if (jsc_value_is_string(value)) {
    char* what = jsc_value_to_string(value);
    const bool tabOut = g_str_has_prefix(what, "tab-out-");
    if (tabOut || !impl->host || !gtkhost::Display::Get().Started()) {
      if (tabOut) {
        const bool previous = g_strcmp0(what, "tab-out-previous") == 0;
        impl->Deliver([impl, previous] {
          if (WebKitPage::Impl::Live().count(impl) && impl->tabOut) impl->tabOut(previous);
        });
      }
      g_free(what);
      return;
    }
    if (g_strcmp0(what, "document") == 0)
      gtkhost::Display::Get().NativeChildShowsDocument(impl->host);
    else
      gtkhost::Display::Get().NativeChildPainted(impl->host);
    g_free(what);
    return;
  }
  if (!jsc_value_is_array(value)) return;
  std::vector<std::wstring> ids;
  for (int i = 0;; ++i) {
    JSCValue* item = jsc_value_object_get_property_at_index(value, i);
    const bool isString = jsc_value_is_string(item);
    if (isString) {
      char* s = jsc_value_to_string(item);
      ids.push_back(mx::Utf8ToWide(s));
      g_free(s);
    }
    g_object_unref(item);
    if (!isString) break;
  }
  impl->Deliver([impl, ids] {
    for (const auto& id : ids) {
      if (!WebKitPage::Impl::Live().count(impl)) return;
      if (impl->click) impl->click(id);
    }
  });
}

void OnLoadChanged(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
  auto* impl = static_cast<WebKitPage::Impl*>(data);
  if (event == WEBKIT_LOAD_STARTED) impl->loaded = false;
  if (event != WEBKIT_LOAD_FINISHED) return;
  impl->Deliver([impl] {
    impl->loaded = true;
    if (!impl->restoring) {
      impl->completed = true;
      if (impl->documentComplete) impl->documentComplete();
      if (WebKitPage::Impl::Live().count(impl)) impl->AskForDocumentShown();
      return;
    }
    // The screen filled this page already: it gets back what it was given, not a second document-complete
    // (which starts a screen's once-only work).
    impl->restoring = false;
    const auto calls = std::move(impl->record);
    impl->record.clear();
    for (const auto& call : calls) {
      if (!WebKitPage::Impl::Live().count(impl)) return;
      impl->owner->Call(call.name, call.args, nullptr);
    }
  });
}

// The web process ended under the page (its own crash, the memory limit, a kill): the view stays blank until
// it loads again. Each page loads its resource again and is given back its calls; a process that keeps ending
// is given up on after a few tries a minute, rather than restarted without end.
void OnWebProcessTerminated(WebKitWebView*, WebKitWebProcessTerminationReason reason, gpointer data) {
  auto* impl = static_cast<WebKitPage::Impl*>(data);
  const char* why = reason == WEBKIT_WEB_PROCESS_CRASHED                 ? "it crashed"
                    : reason == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT ? "it went over its memory limit"
                                                                         : "it was ended";
  const auto now = std::chrono::steady_clock::now();
  while (!impl->processEnds.empty() && now - impl->processEnds.front() > std::chrono::minutes(1))
    impl->processEnds.pop_front();
  impl->processEnds.push_back(now);
  impl->loaded = false;
  if (impl->resource.empty()) return;
  if (impl->processEnds.size() > WebKitPage::kRestartsPerMinute) {
    std::fprintf(stderr, "pages: the web process of %s ended (%s) again; the page is not loaded again\n",
                 impl->resource.c_str(), why);
    return;
  }
  std::fprintf(stderr, "pages: the web process of %s ended (%s); the page is loaded again\n",
               impl->resource.c_str(), why);
  // A page whose first load had not ended has given the screen nothing yet: it loads as new, and the screen
  // fills it on its document-complete as it would have.
  impl->restoring = impl->completed;
  webkit_web_view_load_uri(impl->view, ("res:///" + impl->resource).c_str());
}

gboolean OnDecidePolicy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer) {
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
  auto* action = webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && IsResUri(uri)) {
    webkit_policy_decision_use(decision);
    return TRUE;
  }
  if (IsWebUri(uri)) OpenExternally(uri);
  webkit_policy_decision_ignore(decision);
  return TRUE;
}

gboolean OnContextMenu(WebKitWebView*, WebKitContextMenu*, GdkEvent*, WebKitHitTestResult*, gpointer) {
  return TRUE;  // no browser menu on a screen
}

struct CallState {
  bool done = false;
  bool timedOut = false;
  HRESULT hr = E_FAIL;
  ScriptValue value;
  std::wstring error;
};

ScriptValue ToScriptValue(JSCValue* v) {
  if (!v || jsc_value_is_undefined(v) || jsc_value_is_null(v)) return {};
  if (jsc_value_is_boolean(v)) return ScriptValue::Bool(jsc_value_to_boolean(v));
  if (jsc_value_is_number(v)) return ScriptValue::Number(jsc_value_to_double(v));
  char* s = jsc_value_to_string(v);
  ScriptValue out = ScriptValue::String(mx::Utf8ToWide(s ? s : ""));
  g_free(s);
  return out;
}

void OnCallDone(GObject* source, GAsyncResult* result, gpointer data) {
  auto state = std::unique_ptr<std::shared_ptr<CallState>>(static_cast<std::shared_ptr<CallState>*>(data));
  CallState& st = **state;
  GError* error = nullptr;
  JSCValue* v = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), result, &error);
  if (!v) {
    st.hr = DISP_E_EXCEPTION;
    st.error = mx::Utf8ToWide(error ? error->message : "");
    if (error) g_error_free(error);
  } else {
    JSCValue* unknown = jsc_value_object_get_property(v, "unknown");
    if (jsc_value_to_boolean(unknown)) {
      st.hr = DISP_E_UNKNOWNNAME;
    } else {
      JSCValue* value = jsc_value_object_get_property(v, "value");
      st.value = ToScriptValue(value);
      g_object_unref(value);
      st.hr = S_OK;
    }
    g_object_unref(unknown);
    g_object_unref(v);
  }
  st.done = true;
}

}  // namespace

WebKitPage::WebKitPage(HWND host) : impl_(std::make_unique<Impl>()) {
  impl_->owner = this;
  impl_->host = host;
  impl_->content = webkit_user_content_manager_new();
  webkit_user_content_manager_add_script(
      impl_->content, webkit_user_script_new(kPageShim, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr));
  webkit_user_content_manager_add_style_sheet(
      impl_->content, webkit_user_style_sheet_new(kPageStyle, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                  WEBKIT_USER_STYLE_LEVEL_USER, nullptr, nullptr));
  g_signal_connect(impl_->content, "script-message-received::mxhost", G_CALLBACK(OnScriptMessage), impl_.get());
  webkit_user_content_manager_register_script_message_handler(impl_->content, "mxhost");

  // Every screen shares the web process of the first live one, or the one started ahead of them.
  WebKitWebView* related = WarmView();
  for (Impl* other : Impl::Live())
    if (other->view) related = other->view;
  GObject* object = related ? G_OBJECT(g_object_new(WEBKIT_TYPE_WEB_VIEW, "related-view", related,
                                                    "user-content-manager", impl_->content, "settings",
                                                    ScreenSettings(), nullptr))
                            : G_OBJECT(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", Context(),
                                                    "user-content-manager", impl_->content, "settings",
                                                    ScreenSettings(), nullptr));
  impl_->view = WEBKIT_WEB_VIEW(g_object_ref_sink(object));
  if (WarmView()) {
    g_object_unref(WarmView());
    WarmView() = nullptr;
  }
  g_signal_connect(impl_->view, "load-changed", G_CALLBACK(OnLoadChanged), impl_.get());
  g_signal_connect(impl_->view, "decide-policy", G_CALLBACK(OnDecidePolicy), impl_.get());
  g_signal_connect(impl_->view, "context-menu", G_CALLBACK(OnContextMenu), impl_.get());
  g_signal_connect(impl_->view, "web-process-terminated", G_CALLBACK(OnWebProcessTerminated), impl_.get());
  Impl::Live().insert(impl_.get());
  if (host && gtkhost::Display::Get().Started())
    gtkhost::Display::Get().AttachNativeChild(host, GTK_WIDGET(impl_->view));
}

WebKitPage::~WebKitPage() {
  Impl::Live().erase(impl_.get());
  if (impl_->flushSource) g_source_remove(impl_->flushSource);
  g_signal_handlers_disconnect_by_data(impl_->view, impl_.get());
  g_signal_handlers_disconnect_by_data(impl_->content, impl_.get());
  webkit_user_content_manager_unregister_script_message_handler(impl_->content, "mxhost");
  if (impl_->host && gtkhost::Display::Get().Started()) gtkhost::Display::Get().DetachNativeChild(impl_->host);
  g_object_unref(impl_->view);
  g_object_unref(impl_->content);
}

void WebKitPage::Navigate(const std::string& name) {
  impl_->loaded = false;
  impl_->resource = name;
  impl_->record.clear();
  impl_->restoring = false;
  impl_->completed = false;
  webkit_web_view_load_uri(impl_->view, ("res:///" + name).c_str());
}

void WebKitPage::SetDocumentCompleteHandler(std::function<void()> handler) {
  impl_->documentComplete = std::move(handler);
}

bool WebKitPage::IsLoaded() const { return impl_->loaded; }

void WebKitPage::SetClickHandler(ClickHandler handler) { impl_->click = std::move(handler); }

void WebKitPage::SetTabOutHandler(TabOutHandler handler) { impl_->tabOut = std::move(handler); }

void WebKitPage::FocusByTab(bool previous) {
  // Not waited for: the keys typed next reach the page after it, as they travel the same way.
  if (!impl_->loaded) return;
  webkit_web_view_call_async_javascript_function(
      impl_->view, previous ? "window.__mxFocusByTab(true);" : "window.__mxFocusByTab(false);", -1, nullptr,
      nullptr, nullptr, nullptr, nullptr, nullptr);
}

GtkWidget* WebKitPage::Widget() const { return GTK_WIDGET(impl_->view); }

HRESULT WebKitPage::Call(const std::wstring& name, const std::vector<std::wstring>& args, ScriptValue* result,
                         std::wstring* error) {
  // The browser lives on the GTK thread only; a worker must post its wish to the UI thread instead.
  if (std::this_thread::get_id() != impl_->thread) return RPC_E_WRONG_THREAD;
  if (!impl_->loaded) {
    // What a screen asks of a page being brought back is done once the page is back.
    if (impl_->restoring) impl_->Record(name, args);
    return E_PENDING;
  }
  GVariantBuilder builder;
  g_variant_builder_init(&builder, G_VARIANT_TYPE_VARDICT);
  g_variant_builder_add(&builder, "{sv}", "fname", g_variant_new_string(mx::WideToUtf8(name).c_str()));
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string key = "a" + std::to_string(i);
    g_variant_builder_add(&builder, "{sv}", key.c_str(), g_variant_new_string(mx::WideToUtf8(args[i]).c_str()));
  }
  Impl* const self = impl_.get();  // this page may be gone once the call returns
  auto state = std::make_shared<CallState>();
  const std::string body = CallBody(args.size());
  {
    gtkhost::QueueHold hold;
    webkit_web_view_call_async_javascript_function(impl_->view, body.c_str(), -1, g_variant_builder_end(&builder),
                                                   nullptr, nullptr, nullptr, OnCallDone,
                                                   new std::shared_ptr<CallState>(state));
    guint timeout = g_timeout_add(
        kCallTimeoutMs,
        [](gpointer data) -> gboolean {
          static_cast<CallState*>(data)->timedOut = true;
          return G_SOURCE_REMOVE;
        },
        state.get());
    while (!state->done && !state->timedOut) g_main_context_iteration(nullptr, TRUE);
    if (!state->timedOut) g_source_remove(timeout);
  }
  for (Impl* page : Impl::Live()) page->ScheduleFlush();
  if (!state->done) {
    if (error) *error = L"the page did not answer";
    return E_FAIL;
  }
  if (error) *error = state->error;
  // A call the ending web process cut off is done again once the page is back, as are the later ones.
  if (Impl::Live().count(self) && (SUCCEEDED(state->hr) || self->restoring)) self->Record(name, args);
  if (SUCCEEDED(state->hr) && result) *result = std::move(state->value);
  return state->hr;
}

}  // namespace web

#include "platform/web/PageFactory.h"

namespace web {

void UseWebKitPages() {
  SetPageFactory([](HWND host, const std::string& name, std::function<void()> documentComplete) {
    auto page = std::make_shared<WebKitPage>(host);
    page->SetDocumentCompleteHandler(std::move(documentComplete));
    page->Navigate(name);
    return std::shared_ptr<IPageScript>(page);
  });
}

}  // namespace web
