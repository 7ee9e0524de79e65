/*
 * Checks that registered message ids and single-instance detection work across processes. Each
 * test points MX_RUNTIME_DIR at its own temporary directory, and Helper hands environ to
 * posix_spawn, so the helper program sees the same directory and both sides share one message
 * table and one set of instance sockets. The test talks to the helper in two ways: through library
 * calls such as the named mutex, FindWindow and PostMessage, and by reading the lines the helper
 * prints on its standard output. TearDown stops this process's instance channel, so the next test
 * starts without one.
 */
#include "platform/win/Instance.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/base/FileIO.h"
#include "platform/base/Text.h"
#include "platform/win/Message.h"
#include "platform/win/RegisteredMessage.h"
#include "platform/win/Sync.h"
#include "platform/win/Window.h"
#include "support/TestPaths.h"

extern char** environ;

namespace {

// The helper program as a child process whose output the test reads line by line.
class Helper {
 public:
  // Spawns the helper with args after the program path and its stdout redirected into a pipe. If
  // pipe fails, pid_ and out_ both stay -1; if only the spawn fails, pid_ becomes -1. The parent
  // closes the write end after the spawn so that read sees end of file once the child exits.
  explicit Helper(std::vector<std::string> args) {
    int fds[2];
    if (::pipe(fds) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    // The child must not hold the read end, or the pipe would stay open on that side.
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    std::string program = std::string(MX_BINARY_DIR) + "/bin/win_instance_helper";
    args.insert(args.begin(), program);
    std::vector<char*> argv;
    // argv points into the strings of args, which stay alive until posix_spawn returns.
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    if (posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    out_ = fds[0];
  }
  ~Helper() {
    Kill();
    if (out_ >= 0) ::close(out_);
  }
  Helper(const Helper&) = delete;
  Helper& operator=(const Helper&) = delete;

  // Reads one byte at a time and stops at a newline, which it drops. The timeout applies to each
  // byte, not to the whole line. Returns nullopt on timeout or poll failure; at end of file it
  // returns what was read so far, or nullopt if nothing was.
  std::optional<std::string> ReadLine(int timeoutMs = 10000) {
    std::string line;
    char c;
    for (;;) {
      pollfd p{out_, POLLIN, 0};
      if (::poll(&p, 1, timeoutMs) <= 0) return std::nullopt;
      if (::read(out_, &c, 1) != 1) return line.empty() ? std::nullopt : std::optional<std::string>(line);
      if (c == '\n') return line;
      line += c;
    }
  }
  int Wait() {
    int status = 0;
    // Reaps the child once and sets pid_ to -1, so Kill later does nothing. Returns the exit code,
    // or -1 when the child ended by a signal.
    if (pid_ > 0 && ::waitpid(pid_, &status, 0) == pid_) pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  void Kill() {
    // Kills and then reaps, so the destructor leaves no zombie; a child already reaped is skipped.
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }

 private:
  pid_t pid_ = -1;
  int out_ = -1;
};

class Instances : public ::testing::Test {
 protected:
  // setenv changes environ, which Helper passes to every child it spawns.
  void SetUp() override { ::setenv("MX_RUNTIME_DIR", dir_.path().c_str(), 1); }
  void TearDown() override {
    win::StopInstanceChannel();
    mxtest::UseTestRuntimeDir();
  }
  mxtest::TempDir dir_;
};

}  // namespace

TEST_F(Instances, RegisteredMessagesHaveTheSameIdInEveryProcess) {
  UINT show = win::RegisterWindowMessage(L"WM_SHOW_CHILD_HTM_DLG {974AD229-53B2-4d82-9105-26A10710D1EF}");
  UINT cont = win::RegisterWindowMessage(L"PostMainUI Continue {x}");
  EXPECT_GE(show, MIN_REGISTERED_MESSAGE);
  EXPECT_NE(show, cont);
  // Names compare without regard to case, so the lower-case spelling maps to the same id.
  EXPECT_EQ(win::RegisterWindowMessage(L"wm_show_child_htm_dlg {974ad229-53b2-4d82-9105-26a10710d1ef}"), show);
  // An empty name is rejected with 0.
  EXPECT_EQ(win::RegisterWindowMessage(L""), 0u);

  // The child writes the name with a capital X, yet it gets the id this process got for the
  // lower-case spelling, which it reads from the shared table.
  Helper other({"register", "PostMainUI Continue {X}"});
  EXPECT_EQ(other.ReadLine(), std::to_string(cont));
  // Here the child registers the name first, and this process must then find the same id.
  Helper fresh({"register", "TaskbarCreated"});
  auto id = fresh.ReadLine();
  ASSERT_TRUE(id);
  EXPECT_EQ(win::RegisterWindowMessage(L"TaskbarCreated"), static_cast<UINT>(std::stoul(*id)));
}

TEST_F(Instances, ADamagedMessageTableKeepsItsGoodLines) {
  UINT first = win::RegisterWindowMessage(L"First");
  std::string table;
  // Registering First created messages.tab in the runtime directory.
  ASSERT_TRUE(mx::ReadWholeFile(dir_.path() / "messages.tab", table));
  // Puts malformed lines around the valid table, two before it and one after.
  ASSERT_TRUE(mx::WriteFileAtomic(dir_.path() / "messages.tab", "zz garbage\nc0\n" + table + "ffff 00\n"));
  Helper other({"register", "First"});
  // The child still reads First's line and gets the same id.
  EXPECT_EQ(other.ReadLine(), std::to_string(first));
  // A new name must get an id that is neither First's nor below MIN_REGISTERED_MESSAGE.
  Helper second({"register", "Second"});
  auto id = second.ReadLine();
  ASSERT_TRUE(id);
  EXPECT_NE(*id, std::to_string(first));
  EXPECT_GE(std::stoul(*id), MIN_REGISTERED_MESSAGE);
}

TEST_F(Instances, ASecondInstanceFindsTheFirstAndPostsToItAndAKilledFirstLocksNobodyOut) {
  // The pid in the mutex name keeps concurrent test runs apart.
  const std::string mutex = "Local\\XJV_test_" + std::to_string(::getpid());
  const std::wstring wmutex = mx::Utf8ToWide(mutex);
  Helper first({"first", "Mendrix Caption", mutex});
  // Waiting for the ready line before touching the mutex or window avoids racing the child's
  // startup.
  ASSERT_EQ(first.ReadLine(), "ready 0");

  // This process is the second instance.
  win::UniqueHandle mine(win::CreateMutex(nullptr, TRUE, wmutex.c_str()));
  // Creating the same named mutex from this process reports ERROR_ALREADY_EXISTS, so the child's
  // mutex is visible here.
  EXPECT_EQ(win::GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
  // Title lookup matches the whole caption and ignores case: an empty title, or only its first
  // word, finds nothing.
  EXPECT_EQ(win::FindWindow(win::kDialogClass, L""), nullptr);
  EXPECT_EQ(win::FindWindow(win::kDialogClass, L"Mendrix"), nullptr);
  HWND hwnd = win::FindWindow(win::kDialogClass, L"mendrix caption");
  ASSERT_NE(hwnd, nullptr);
  EXPECT_TRUE(win::IsWindow(hwnd));
  EXPECT_TRUE(win::PostMessage(hwnd, WM_APP + 151, 0, 0));
  EXPECT_EQ(first.ReadLine(), "got " + std::to_string(WM_APP + 151));
  // What a start without a command word does: bring the first one up.
  EXPECT_TRUE(win::ShowWindow(hwnd, SW_SHOWNORMAL));
  EXPECT_EQ(first.ReadLine(), "shown 1");
  HWND popup = win::GetLastActivePopup(hwnd);
  EXPECT_EQ(popup, hwnd);
  EXPECT_TRUE(win::SetForegroundWindow(popup));
  // Here lParam stands for a pointer into this process's memory, so posting WM_SETTEXT to another
  // process fails.
  EXPECT_FALSE(win::PostMessage(hwnd, WM_SETTEXT, 0, 1234)) << "pointer-carrying messages do not cross";
  // A send to the other process returns 0.
  EXPECT_EQ(win::SendMessage(hwnd, WM_APP + 151, 0, 0), 0);
  // Releases this process's mutex handle before the first instance dies.
  mine.reset();

  // SIGKILL gives the helper no chance to clean up, yet its window and its socket must be gone.
  first.Kill();
  EXPECT_FALSE(win::IsWindow(hwnd));
  EXPECT_EQ(win::FindWindow(win::kDialogClass, L"Mendrix Caption"), nullptr);
  bool socketsLeft = false;
  for (const auto& e : std::filesystem::directory_iterator(dir_.path()))
    socketsLeft = socketsLeft || e.path().extension() == ".sock";
  EXPECT_FALSE(socketsLeft) << "the dead instance's socket is cleaned away";
  Helper next({"probe", mutex});
  EXPECT_EQ(next.ReadLine(), "0") << "a new start is a first instance again";
}

TEST_F(Instances, AnOrderlyEndLeavesNoSocketAndTheLastMessageEndsTheFirst) {
  const std::string mutex = "Local\\XJV_end_" + std::to_string(::getpid());
  Helper first({"first", "Ending", mutex});
  ASSERT_EQ(first.ReadLine(), "ready 0");
  // A null class matches by title alone.
  HWND hwnd = win::FindWindow(nullptr, L"Ending");
  ASSERT_NE(hwnd, nullptr);
  EXPECT_TRUE(win::PostMessage(hwnd, WM_APP + 152, 0, 0));
  EXPECT_EQ(first.ReadLine(), "got " + std::to_string(WM_APP + 152));
  // WM_APP + 152 makes the helper end, and an exit status of 0 shows an orderly end.
  EXPECT_EQ(first.Wait(), 0);
  for (const auto& e : std::filesystem::directory_iterator(dir_.path()))
    EXPECT_NE(e.path().extension(), ".sock") << "an instance that ends removes its socket";
  EXPECT_EQ(win::FindWindow(nullptr, L"Ending"), nullptr);
}
