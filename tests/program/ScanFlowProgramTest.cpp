// The scan as its user makes it in the real program, in three languages: from the home screen to the scan
// screen, its start button, the progress screen and the results of the sample prefix, all by real clicks on
// the display, each screen saved for the eye.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "integration/GrownRegistry.h"
#include "platform/base/FileIO.h"
#include "platform/gtk/XvfbSession.h"
#include "app/LanguageTable.h"
#include "program/ProgramDriver.h"
#include "scan/CategoryFlags.h"
#include "scan/Problem.h"
#include "scan/ResultsFile.h"
#include "support/FakeHostEnvironment.h"
#include "support/TestPaths.h"

namespace {

using namespace programtest;

// The sample prefix with generated programs added (their files all present, so no problem more): the scan
// lasts long enough for the progress screen to be painted and seen.
constexpr int kAddedPrograms = 800;

class ScanFlowProgramTest : public ProgramFixture<::testing::TestWithParam<ProgramLanguage>> {
 protected:
  // The grown prefix in the chosen language in place of the sample prefix.
  void SetUp() override {
    if (SkippedWithoutDisplay()) return;
    fs::copy(Grown(), prefix, fs::copy_options::recursive | fs::copy_options::copy_symlinks);
    ChooseLanguage(prefix, GetParam());
  }
  static void SetUpTestSuite() {
    grown_ = new mxtest::TempDir;
    mxtest::MakeFixturePrefix(Grown());
    scalebench::GrowPrefix(Grown(), kAddedPrograms, scalebench::Mix::Dense);
  }
  static void TearDownTestSuite() {
    delete grown_;
    grown_ = nullptr;
  }
  static fs::path Grown() { return grown_->path() / "prefix"; }
  static mxtest::TempDir* grown_;
};
mxtest::TempDir* ScanFlowProgramTest::grown_ = nullptr;

TEST_P(ScanFlowProgramTest, ScansTheSamplePrefixFromHomeToResultsByClicks) {
  const ProgramLanguage language = GetParam();
  const std::string code = language.code;
  auto save = [&](const std::vector<unsigned>& pixels, const Geometry& window, const std::string& screen) {
    EXPECT_TRUE(mxtest::SavePixelsPng(pixels, window.width, window.height,
                                      kRenderings / ("program_scanflow_" + screen + "_" + code + ".png")));
  };

  Program program = Start();
  Geometry window;
  ASSERT_TRUE(Opened(program, window));
  const std::vector<unsigned> home = PaintedChange(window, {});
  save(WholeWindow(window), window, "home");

  // The Scan Registry button of the navigation.
  Click(window, 324, 94);
  const std::vector<unsigned> scan = PaintedChange(window, home);
  EXPECT_GT(Difference(scan, home), 0.05) << "the scan screen is shown";
  save(WholeWindow(window), window, "scan");

  // The scan screen's start button. From the click on, every new picture is kept until the results have
  // settled: the progress screen is on only while the prefix is scanned.
  Click(window, kPageX + 40, kPageY + 112);
  std::vector<std::vector<unsigned>> progress;
  std::vector<unsigned> last = WholeWindow(window);
  auto stableSince = Clock::now();
  const auto until = Clock::now() + std::chrono::seconds(40);
  while (Clock::now() < until) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    std::vector<unsigned> now = WholeWindow(window);
    if (now != last) {
      if (ProgressSteps(now, window.width) >= 0) progress.push_back(now);
      last = std::move(now);
      stableSince = Clock::now();
    } else if (!progress.empty() && ProgressSteps(last, window.width) < 0 &&
               Clock::now() - stableSince > std::chrono::milliseconds(1500)) {
      break;
    }
  }
  ASSERT_FALSE(progress.empty()) << "the progress screen was never on the display";
  // A picture from the middle of the scan, when one was taken; else the finished bar.
  const auto midScan = std::find_if(progress.begin(), progress.end(), [&](const std::vector<unsigned>& p) {
    const int steps = ProgressSteps(p, window.width);
    return steps >= 1 && steps < 5;
  });
  save(midScan != progress.end() ? *midScan : progress.back(), window, "progress");
  EXPECT_LT(ProgressSteps(last, window.width), 0) << "the scan ended and the progress screen went";
  EXPECT_GT(Difference(ScreenArea(window), scan), 0.05) << "the results screen is shown";
  save(last, window, "results");

  // What the results screen counts is what the completed scan saved: the sample's four missing fonts.
  const fs::path resultsFile = ResultsFileOf(prefix);
  ASSERT_FALSE(resultsFile.empty()) << "the completed scan saved its results";
  std::string bytes;
  ASSERT_TRUE(mx::ReadWholeFile(resultsFile, bytes));
  StoredResults stored;
  ASSERT_TRUE(DecodeResults(bytes, stored));
  EXPECT_EQ(stored.total, 4);
  EXPECT_EQ(stored.blocks[std::countr_zero(CATEGORY_FONTS)].size(), 4u);

  Click(window, window.width - 24, 12);
  EXPECT_EQ(program.Wait(60000), 0) << "the close button ends the program";
}

INSTANTIATE_TEST_SUITE_P(Languages, ScanFlowProgramTest,
                         ::testing::Values(ProgramLanguage{"en", Language::English}, ProgramLanguage{"de", Language::German}, ProgramLanguage{"ja", Language::Japanese}),
                         [](const auto& info) { return std::string(info.param.code); });

}  // namespace
