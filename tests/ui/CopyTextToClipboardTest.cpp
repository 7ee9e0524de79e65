/*
 * Checks CopyTextToClipboard in both directions. On success the text reaches the clipboard and
 * exactly one confirmation message is shown. On failure, either because another thread holds the
 * clipboard open or because global allocations are capped, it returns false, shows no message and
 * leaves the clipboard closed. The fixture loads the English language file so the confirmation
 * wording matches. TearDown lifts the allocation cap and clears the caches so later tests start
 * clean.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "app/IniReader.h"
#include "app/LocalizedStrings.h"
#include "platform/controls/Clipboard.h"
#include "platform/system/Module.h"
#include "platform/win/MessageBox.h"
#include "support/TestPrefix.h"
#include "ui/CopyTextToClipboard.h"

namespace {

class CopyTextTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetIniCache();
    // The confirmation compared at the end of the first test comes from this language file.
    InitLanguageReader(mx::ProgramWinDir() + L"\\eng_kvt.ini");
  }
  void TearDown() override {
    ResetLanguageReader();
    ResetIniCache();
    // Lifts the cap set in the failure test; left in place, it would make allocations in later
    // tests fail.
    gdi::SetGlobalAllocLimit(0);
  }
  mxtest::TestPrefix prefix;
  // Collects the texts of message boxes raised during a test, so the checks can count and compare
  // them.
  win::ScopedAnswers answers;
};

}  // namespace

TEST_F(CopyTextTest, PutsTheTextAndConfirms) {
  EXPECT_TRUE(CopyTextToClipboard(L"HKLM\\Software\\Qzx \x00e9", nullptr));
  EXPECT_EQ(gdi::ClipboardText().value_or(L""), L"HKLM\\Software\\Qzx \x00e9");
  ASSERT_EQ(answers.answers.texts().size(), 1u);
  EXPECT_EQ(answers.answers.texts()[0], L"The text has been copied to the clipboard.");
}

TEST_F(CopyTextTest, UnavailableClipboardIsNoSuccess) {
  // another thread holds the clipboard open until told to let go
  std::mutex m;
  std::condition_variable cv;
  bool opened = false, release = false;
  std::thread holder([&] {
    win::OpenClipboard(nullptr);
    {
      std::lock_guard lock(m);
      opened = true;
    }
    cv.notify_all();
    std::unique_lock lock(m);
    cv.wait(lock, [&] { return release; });
    win::CloseClipboard();
  });
  {
    std::unique_lock lock(m);
    // Waits until the holder really has the clipboard open; otherwise the copy could run first and
    // succeed.
    cv.wait(lock, [&] { return opened; });
  }
  EXPECT_FALSE(CopyTextToClipboard(L"lost", nullptr));
  {
    std::lock_guard lock(m);
    release = true;
  }
  cv.notify_all();
  holder.join();
  EXPECT_TRUE(answers.answers.texts().empty()) << "no confirmation of a copy that did not happen";

  // A four-byte cap makes the allocation for this longer string fail, so this is the second way
  // for the copy to fail.
  gdi::SetGlobalAllocLimit(4);
  EXPECT_FALSE(CopyTextToClipboard(L"too long for the block", nullptr));
  EXPECT_TRUE(answers.answers.texts().empty());
  // Opening succeeds only if the failed copy did not leave the clipboard open.
  EXPECT_TRUE(win::OpenClipboard(nullptr)) << "a failed copy leaves the clipboard closed";
  win::CloseClipboard();
}
