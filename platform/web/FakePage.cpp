/*
 * Stands in for a page in tests. Each name maps either to a callable or to a message to throw, and
 * every call that finds its function is recorded before it runs. Clicks go straight to the click
 * handler, except during a call, when they are queued and delivered once the outermost call has
 * returned.
 */
#include "platform/web/FakePage.h"

namespace web {

// A new definition replaces any earlier one, including one that throws.
void FakePage::Define(const std::wstring& name, Function f) { functions_[name] = Entry{std::move(f), false, {}}; }

void FakePage::Return(const std::wstring& name, ScriptValue value) {
  Define(name, [value](const std::vector<std::wstring>&) { return value; });
}

void FakePage::Throw(const std::wstring& name, std::wstring message) {
  functions_[name] = Entry{{}, true, std::move(message)};
}

void FakePage::Click(const std::wstring& id) {
  // A click the page's script raises inside a call reaches the host after the call, as in the browser.
  if (depth_ > 0) {
    pendingClicks_.push_back(id);
    return;
  }
  if (click_) click_(id);
}

void FakePage::TabOut(bool previous) {
  if (tabOut_) tabOut_(previous);
}

std::vector<std::vector<std::wstring>> FakePage::CallsOf(const std::wstring& name) const {
  std::vector<std::vector<std::wstring>> out;
  for (const auto& c : calls_)
    if (c.name == name) out.push_back(c.args);
  return out;
}

HRESULT FakePage::Call(const std::wstring& name, const std::vector<std::wstring>& args, ScriptValue* result,
                       std::wstring* error) {
  // Calls to an unloaded page or to an unknown name are not recorded; a call to a function that
  // throws is.
  if (!loaded_) return E_PENDING;
  auto it = functions_.find(name);
  if (it == functions_.end()) return DISP_E_UNKNOWNNAME;
  calls_.push_back({name, args});
  if (it->second.throws) {
    if (error) *error = it->second.message;
    return DISP_E_EXCEPTION;
  }
  ScriptValue value;
  if (it->second.f) {
    // The callable is copied first, because a function that redefines its own name would otherwise
    // destroy the running callable.
    Function f = it->second.f;  // the function may redefine itself
    ++depth_;
    value = f(args);
    --depth_;
  }
  if (result) *result = std::move(value);
  // Only the outermost call delivers queued clicks. The queue is moved out first, so clicks raised
  // by a handler are no longer queued but go straight to the handler.
  if (depth_ == 0 && !pendingClicks_.empty()) {
    auto clicks = std::move(pendingClicks_);
    pendingClicks_.clear();
    for (const auto& id : clicks) Click(id);
  }
  return S_OK;
}

}  // namespace web
