/*
 * Answers message boxes and dialogs from an answer provider instead of from a user. MessageBox
 * creates a box window, disables an owner on the calling thread, drains the queue, then asks the
 * provider for the button and undoes the setup. ScriptedAnswers is the provider used until another
 * is set; it holds rules that are matched in the order added and each used once, and it records
 * every prompt with its answer. Button labels are kept per button id and fall back to English.
 */
#include "platform/win/MessageBox.h"

#include <atomic>

#include "platform/base/Text.h"
#include "platform/win/Message.h"
#include "platform/win/Thread.h"
#include "platform/win/Window.h"

namespace win {

namespace {
// Null means DefaultAnswers is used.
std::atomic<AnswerProvider*> g_provider{nullptr};
// Bounds the drain so a handler that posts again on every message cannot keep the box from
// answering.
constexpr int kDrainLimit = 10000;

bool Fits(const std::wstring& match, const Prompt& p) {
  // An empty match fits every prompt; otherwise the text or the caption must contain it, ignoring
  // case.
  return match.empty() || mx::FindNoCase(p.text, match) != std::wstring::npos ||
         mx::FindNoCase(p.caption, match) != std::wstring::npos;
}
}  // namespace

void ScriptedAnswers::Expect(std::wstring match, int answer) {
  std::lock_guard lock(mutex_);
  rules_.push_back({std::move(match), answer, nullptr});
}

void ScriptedAnswers::OnDialog(std::wstring match, std::function<std::optional<int>(HWND)> f) {
  std::lock_guard lock(mutex_);
  rules_.push_back({std::move(match), 0, std::move(f)});
}

// The first fitting rule in the order added is used and removed; dialog callbacks fit only dialog
// prompts. With no rule a dialog gets IDCANCEL and a message box its default button. A callback
// may return no answer, which is recorded as -1 and returned empty.
std::optional<int> ScriptedAnswers::Answer(const Prompt& prompt) {
  std::unique_lock lock(mutex_);
  std::optional<int> answer;
  std::function<std::optional<int>(HWND)> dialog;
  bool matched = false;
  for (auto it = rules_.begin(); it != rules_.end(); ++it) {
    if (it->dialog && prompt.kind != PromptKind::Dialog) continue;
    if (!Fits(it->match, prompt)) continue;
    matched = true;
    answer = it->answer;
    dialog = std::move(it->dialog);
    rules_.erase(it);
    break;
  }
  if (!matched) answer = prompt.kind == PromptKind::Dialog ? IDCANCEL : DefaultButton(prompt.type);
  if (dialog) {
    lock.unlock();  // the callback may prompt again
    answer = dialog(prompt.hwnd);
    lock.lock();
  }
  records_.push_back({prompt, answer ? *answer : -1});
  return answer;
}

std::vector<ScriptedAnswers::Record> ScriptedAnswers::records() const {
  std::lock_guard lock(mutex_);
  return records_;
}

std::vector<std::wstring> ScriptedAnswers::texts() const {
  std::lock_guard lock(mutex_);
  std::vector<std::wstring> out;
  for (const auto& r : records_) out.push_back(r.prompt.text);
  return out;
}

size_t ScriptedAnswers::pending() const {
  std::lock_guard lock(mutex_);
  return rules_.size();
}

void ScriptedAnswers::clear() {
  std::lock_guard lock(mutex_);
  rules_.clear();
  records_.clear();
}

ScriptedAnswers& DefaultAnswers() {
  static ScriptedAnswers answers;
  return answers;
}

void SetAnswerProvider(AnswerProvider* provider) { g_provider.store(provider); }

AnswerProvider& GetAnswerProvider() {
  AnswerProvider* p = g_provider.load();
  return p ? *p : DefaultAnswers();
}

namespace {

const std::vector<int>& ButtonIds(UINT type) {
  static const std::vector<int> kButtons[] = {
      {IDOK}, {IDOK, IDCANCEL}, {IDABORT, IDRETRY, IDIGNORE}, {IDYES, IDNO, IDCANCEL}, {IDYES, IDNO}, {IDRETRY, IDCANCEL},
  };
  UINT kind = type & MB_TYPEMASK;
  // The low type value picks the set: 4 gives {IDYES, IDNO}; a value past the table gives OK
  // alone.
  return kind < std::size(kButtons) ? kButtons[kind] : kButtons[0];
}

// Labels by button id (IDOK 1 ... IDNO 7); index 0 unused.
std::mutex g_labelMutex;
// Guarded by g_labelMutex; an empty label means the English one.
std::wstring g_labels[8];

const wchar_t* EnglishLabel(int id) {
  static const wchar_t* const kEnglish[8] = {L"", L"OK", L"Cancel", L"Abort", L"Retry", L"Ignore", L"Yes", L"No"};
  return id > 0 && id < 8 ? kEnglish[id] : L"";
}

}  // namespace

int DefaultButton(UINT type) {
  const auto& buttons = ButtonIds(type);
  // The default-button bits select a position: 0x100 gives index 1, so IDNO in a Yes/No/Cancel
  // box; a position past the buttons gives the first.
  size_t index = (type & MB_DEFMASK) >> 8;
  return index < buttons.size() ? buttons[index] : buttons[0];
}

std::vector<MessageBoxButton> MessageBoxButtons(UINT type) {
  std::vector<MessageBoxButton> out;
  std::lock_guard lock(g_labelMutex);
  for (int id : ButtonIds(type)) out.push_back({id, g_labels[id].empty() ? EnglishLabel(id) : g_labels[id]});
  return out;
}

void SetMessageBoxButtonText(int id, std::wstring text) {
  // Only ids 1 to 7 have a label slot; others are ignored.
  if (id <= 0 || id >= 8) return;
  std::lock_guard lock(g_labelMutex);
  g_labels[id] = std::move(text);
}

int MessageBox(HWND owner, LPCWSTR text, LPCWSTR caption, UINT type) {
  // An owner that is not a window is treated as no owner.
  if (owner && !IsWindow(owner)) owner = nullptr;
  // A task-modal box asked for without an owner is the thread's: it shows over the window the thread shows.
  if (!owner && (type & MB_TASKMODAL)) {
    HWND active = GetActiveWindow();
    if (active && IsWindow(active) && GetWindowThreadProcessId(active, nullptr) == GetCurrentThreadId())
      owner = GetAncestor(active, GA_ROOT);
  }
  const std::wstring cap = caption ? caption : L"Error";
  HWND box = CreateWindowEx(WS_EX_DLGMODALFRAME, kDialogClass, cap.c_str(), WS_POPUP | WS_CAPTION | WS_SYSMENU, 0,
                            0, 0, 0, owner, nullptr, nullptr, nullptr);
  // Only an owner of this thread is disabled: a worker's box must not wait on the UI thread for it.
  bool disabled = false;
  if (owner && GetWindowThreadProcessId(owner, nullptr) == GetCurrentThreadId() && IsWindowEnabled(owner)) {
    EnableWindow(owner, FALSE);
    disabled = true;
  }
  bool quit = false;
  int quitCode = 0;
  MSG msg;
  // A WM_QUIT stops the drain; it is posted again before returning so the caller's loop still
  // ends.
  for (int i = 0; i < kDrainLimit && PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE); ++i) {
    if (msg.message == WM_QUIT) {
      quit = true;
      quitCode = static_cast<int>(msg.wParam);
      break;
    }
    CWinThread* thread = AfxGetThread();
    if (thread && thread->PreTranslateMessage(&msg)) continue;
    TranslateMessage(&msg);
    DispatchMessage(&msg);
  }
  Prompt prompt;
  prompt.kind = PromptKind::MessageBox;
  prompt.text = text ? text : L"";
  prompt.caption = cap;
  prompt.type = type;
  prompt.hwnd = box;
  prompt.owner = owner;
  prompt.threadId = GetCurrentThreadId();
  // No answer from the provider means the default button.
  int answer = GetAnswerProvider().Answer(prompt).value_or(DefaultButton(type));
  // Re-enabled only if this call disabled it and the owner still exists.
  if (disabled && IsWindow(owner)) EnableWindow(owner, TRUE);
  if (box && IsWindow(box)) DestroyWindow(box);
  if (quit) PostQuitMessage(quitCode);  // the outer loop must still end
  return answer;
}

}  // namespace win
