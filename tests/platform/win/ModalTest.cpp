/*
 * Tests message boxes and modal loops whose answers come from a script instead of a user. Each
 * test holds a win::ScopedAnswers whose answers member queues answers with Expect or OnDialog and
 * records every prompt with its text, caption, owner and thread. An expected string matches when
 * it appears in the prompt text, or in a dialog's caption, ignoring case. A prompt nobody answers
 * gets the box's default button, or IDCANCEL for a dialog. The tests also check that the owner is
 * disabled while a box is up and enabled after, that boxes and loops keep handling queued and
 * cross-thread messages, and that WM_QUIT ends a loop and reaches the outer one.
 */
#include "platform/win/MessageBox.h"

#include <gtest/gtest.h>

#include <future>

#include "WinTestSupport.h"
#include "platform/win/Thread.h"
#include "platform/win/WinApp.h"
#include "platform/win/Wnd.h"

using namespace wintest;

TEST(MessageBox, ScriptedAnswersAreUsedInOrderAndEveryPromptIsRecorded) {
  win::ScopedAnswers scope;
  // Answers are used in order. The empty string that follows matches the next prompt whatever it
  // says.
  scope.answers.Expect(L"stop the scan", IDYES);
  scope.answers.Expect(L"", IDRETRY);
  HWND owner = MakeWindow(L"main");
  EXPECT_EQ(win::MessageBox(owner, L"Do you want to STOP the scan?", L"Mendrix", MB_YESNO | MB_ICONQUESTION), IDYES);
  EXPECT_EQ(win::MessageBox(owner, L"Disk full", nullptr, MB_RETRYCANCEL), IDRETRY);
  // Unscripted: the default button.
  EXPECT_EQ(win::MessageBox(nullptr, L"Again?", L"Mendrix", MB_YESNO | MB_DEFBUTTON2), IDNO);
  EXPECT_EQ(win::MessageBox(nullptr, L"Done", L"Mendrix", MB_OK), IDOK);
  EXPECT_EQ(scope.answers.pending(), 0u);
  EXPECT_EQ(scope.answers.texts(),
            (std::vector<std::wstring>{L"Do you want to STOP the scan?", L"Disk full", L"Again?", L"Done"}));
  auto records = scope.answers.records();
  // A null caption is recorded as Error.
  EXPECT_EQ(records[1].prompt.caption, L"Error");
  EXPECT_EQ(records[0].prompt.owner, owner);
  // The owner, disabled while the box was up, is enabled again.
  EXPECT_TRUE(win::IsWindowEnabled(owner));
  win::DestroyWindow(owner);
}

TEST(MessageBox, ATaskModalBoxWithoutAnOwnerBelongsToTheThreadsActiveWindow) {
  win::ScopedAnswers scope;
  HWND main = MakeWindow(L"main");
  win::SetActiveWindow(main);
  // With MB_TASKMODAL and no owner, the box uses the window made active above; without that flag
  // the owner stays null.
  win::MessageBox(nullptr, L"Restart now?", L"Mendrix", MB_YESNO | MB_TASKMODAL);
  win::MessageBox(nullptr, L"Plain", L"Mendrix", MB_OK);
  auto records = scope.answers.records();
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0].prompt.owner, main) << "shown over the window the thread shows";
  EXPECT_EQ(records[1].prompt.owner, nullptr) << "a box of no window stays so";
  EXPECT_TRUE(win::IsWindowEnabled(main));
  win::DestroyWindow(main);
}

namespace {
// Looks at the world while the box is up.
struct Probe final : win::AnswerProvider {
  HWND owner = nullptr;
  bool ownerEnabled = true;
  std::vector<UINT> handledBefore;
  // Runs while the box is up, so it sees the owner disabled and the posted messages already
  // handled. The box itself is a window of class #32770.
  std::optional<int> Answer(const win::Prompt& p) override {
    ownerEnabled = win::IsWindowEnabled(owner);
    handledBefore = RecordedMessages(WM_USER, WM_USER + 10);
    EXPECT_EQ(win::GetClassNameString(p.hwnd), L"#32770");
    return IDOK;
  }
};
}  // namespace

TEST(MessageBox, HandlesWhatWaitsForTheThreadWithTheOwnerDisabled) {
  Probe probe;
  // The provider is held as a pointer to this stack object, so it is removed before the test
  // returns.
  win::SetAnswerProvider(&probe);
  HWND owner = MakeWindow(L"main");
  probe.owner = owner;
  ClearRecorded();
  // Queued before the box opens; the box's loop handles them before the answer is asked for.
  win::PostMessage(owner, WM_USER + 1, 0, 0);
  win::PostMessage(owner, WM_USER + 2, 0, 0);
  EXPECT_EQ(win::MessageBox(owner, L"text", L"caption", MB_OK), IDOK);
  EXPECT_FALSE(probe.ownerEnabled);
  EXPECT_EQ(probe.handledBefore, (std::vector<UINT>{WM_USER + 1, WM_USER + 2}));
  EXPECT_TRUE(win::IsWindowEnabled(owner));
  win::SetAnswerProvider(nullptr);
  win::DestroyWindow(owner);
}

TEST(MessageBox, WorksFromAWorkerWithoutWindows) {
  win::ScopedAnswers scope;
  scope.answers.Expect(L"update", IDNO);
  auto r = std::async(std::launch::async, [] { return win::MessageBox(nullptr, L"Install the update?", L"x", MB_YESNO); });
  EXPECT_EQ(r.get(), IDNO);
  // The prompt records the worker's thread, not this one.
  EXPECT_NE(scope.answers.records()[0].prompt.threadId, win::GetCurrentThreadId());
}

namespace {
class Dialog final : public win::CWnd {
 public:
  // OK and Cancel commands end the loop with their id, and WM_USER + 5 answers 55 for the
  // cross-thread test.
  LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override {
    if (msg == WM_COMMAND && (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL)) {
      EndModalLoop(LOWORD(wParam));
      return 0;
    }
    if (msg == WM_USER + 5) return 55;
    return CWnd::WindowProc(msg, wParam, lParam);
  }
  BOOL Make(LPCWSTR caption) { return CreateEx(0, win::kDialogClass, caption, WS_POPUP, 0, 0, 50, 50, nullptr, nullptr); }
};
}  // namespace

TEST(ModalLoop, AnUnscriptedDialogIsCancelledAndAScriptedOneAnswers) {
  win::ScopedAnswers scope;
  Dialog plain;
  ASSERT_TRUE(plain.Make(L"Add entry"));
  // With no script, a dialog's loop ends with IDCANCEL. The same window can run the loop again and
  // get the scripted IDOK, matched against its caption.
  EXPECT_EQ(plain.RunModalLoop(), IDCANCEL);
  scope.answers.Expect(L"add entry", IDOK);
  EXPECT_EQ(plain.RunModalLoop(), IDOK);
  EXPECT_EQ(scope.answers.texts(), (std::vector<std::wstring>{L"Add entry", L"Add entry"}));
}

TEST(ModalLoop, ACrossThreadSendIsAnsweredInsideTheLoopWhichEndsByAClick) {
  win::ScopedAnswers scope;
  Dialog dialog;
  ASSERT_TRUE(dialog.Make(L"Problems"));
  HWND h = dialog.m_hWnd;
  std::future<LRESULT> worker;
  // Returning nullopt gives no answer, so the loop keeps running until the posted IDOK arrives.
  scope.answers.OnDialog(L"problems", [&](HWND hwnd) -> std::optional<int> {
    EXPECT_EQ(hwnd, h);
    // The worker sends while the loop runs; its handler's answer reaches it, then the user clicks OK.
    worker = std::async(std::launch::async, [hwnd] {
      LRESULT r = win::SendMessage(hwnd, WM_USER + 5, 0, 0);
      win::PostMessage(hwnd, WM_COMMAND, IDOK, 0);
      return r;
    });
    return std::nullopt;
  });
  // The worker's send is answered inside the loop with 55, then its posted WM_COMMAND with IDOK
  // ends the loop.
  EXPECT_EQ(dialog.RunModalLoop(), IDOK);
  EXPECT_EQ(worker.get(), 55);
}

TEST(ModalLoop, QuitEndsTheLoopAndReachesTheOuterOne) {
  win::ScopedAnswers scope;
  // The empty string matches any dialog.
  scope.answers.OnDialog(L"", [](HWND) -> std::optional<int> {
    win::PostQuitMessage(3);
    return std::nullopt;
  });
  Dialog dialog;
  dialog.Make(L"d");
  // WM_QUIT ends the loop with -1 and stays queued with its code, so the outer GetMessage returns
  // false with 3.
  EXPECT_EQ(dialog.RunModalLoop(), -1);
  MSG msg;
  EXPECT_FALSE(win::GetMessage(&msg, nullptr, 0, 0));
  EXPECT_EQ(msg.wParam, 3u);
}

TEST(PumpMessages, ACrossThreadSendIsAnsweredByAPeekLoop) {
  HWND w = MakeWindow(L"progress");
  auto worker = std::async(std::launch::async, [w] { return win::SendMessage(w, WM_NCHITTEST, 0, 0); });
  // What a long operation on the UI thread does between its steps.
  MSG msg;
  // Pumping between waits lets the send be handled, and WM_NCHITTEST's default answer is 1.
  while (worker.wait_for(std::chrono::milliseconds(1)) != std::future_status::ready) {
    while (win::PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
      win::TranslateMessage(&msg);
      win::DispatchMessage(&msg);
    }
  }
  EXPECT_EQ(worker.get(), 1);
  win::DestroyWindow(w);
}
