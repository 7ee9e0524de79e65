// A repair killed at any moment of its run, as the program runs it (the scan, the repair page starting the
// worker, the page closing the run): the registry files then hold either the registry as it was before the
// run, or the repaired one together with an undo record that restores the one before exactly.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "app/AppLog.h"
#include "app/ZUNApp.h"
#include "integration/WholeScan.h"
#include "mainwnd/CleanWizard1Dlg.h"
#include "mainwnd/TestTopWindow.h"
#include "platform/base/Text.h"
#include "platform/registry/RegistryControl.h"
#include "platform/registry/RegistryStore.h"
#include "platform/win/MessageBox.h"
#include "scan/Backup.h"
#include "scan/ScanManager.h"
#include "scan/support/EngineTestSupport.h"
#include "scan/support/EnglishTexts.h"
#include "support/ScopedEnv.h"
#include "support/TestPaths.h"
#include "support/TestPrefix.h"
#include "ui/EngineMessages.h"

namespace {

namespace fs = std::filesystem;
using Dump = std::map<std::wstring, std::wstring>;
using mx::reg::SaveStep;

constexpr int kProblemsPerCategory = 20;
// The registry's saver waits a second after the last change; a run of a few hundred problems has gaps that
// long. Shortened here, a run of forty shows the same.
constexpr std::chrono::milliseconds kSaverDelay{100};

// The problems [untickedFrom, untickedTo) of each category are left unticked, as a user may leave them in the
// problems view: the worker passes them, ten milliseconds each, without a change.
struct Ticking {
  const char* name;
  int untickedFrom, untickedTo;
};
const Ticking kEveryProblemTicked{"every problem ticked", 0, 0};
const Ticking kSomeUnticked{"problems 3-16 of each category unticked", 3, 17};

// The main window as the repair page meets it: it records the commands the page sends it.
class Host : public screentest::TestTopWindow, public IScreenHost {
 public:
  Host() : TestTopWindow(L"QzxKilledRepairHost") {}
  HWND GetMainWindow() const override { return m_hWnd; }
  HWND GetSettingsScreen() const override { return nullptr; }
  void EnableNavigation(BOOL) override {}
  void StartRegistryScan() override {}

  bool RunEnded() const {
    return std::any_of(commands.begin(), commands.end(),
                       [](UINT c) { return c == ID_CMD_SCAN_DONE || c == ID_CMD_CLEAN_DONE || c == IDC_BTN_HOME; });
  }
  std::vector<UINT> commands;

 protected:
  LRESULT WindowProc(UINT msg, WPARAM w, LPARAM l) override {
    if (msg == WM_COMMAND) {
      commands.push_back(LOWORD(w));
      return 0;
    }
    if (msg == WM_TIMER) {
      KillTimer(w);
      return 0;
    }
    return TestTopWindow::WindowProc(msg, w, l);
  }
};

SaveStep gKillAt = SaveStep::TempsWritten;
int gKillOccurrence = 0;  // 0: no step kills

void KillAtChosenStep(SaveStep step) {
  if (gKillOccurrence > 0 && step == gKillAt && --gKillOccurrence == 0) ::raise(SIGKILL);
}

// The child's whole life: the scan, the unticking, then the repair as the page runs it when the results screen
// asks for one, to the page's end of the run. Writes one byte to started as the repair is asked for.
[[noreturn]] void RepairAsTheProgramDoes(const Ticking& run, int started) {
  mxtest::ScanSettingsScope scope{wholescan::ProgramDefaults()};
  mxtest::EnglishTextsScope english;
  win::ScopedAnswers answers;
  CScanManager manager;
  scope.app().m_pScanManager = &manager;
  if (wholescan::RunScan(manager, CATEGORY_FONTS | CATEGORY_STARTUP) != WM_SCAN_COMPLETED) ::_exit(6);
  for (DWORD flag : {CATEGORY_FONTS, CATEGORY_STARTUP}) {
    auto& problems = manager.GetCategory(flag)->m_arrProblems;
    if (problems.size() != kProblemsPerCategory) ::_exit(7);
    for (int i = run.untickedFrom; i < run.untickedTo; ++i) problems[i]->m_nSelected = 0;
  }
  Host host;
  CCleanWizard1Dlg page;
  page.SetHost(&host);
  if (!page.Create(IDD_REPAIR_PAGE, &host)) ::_exit(8);
  mx::reg::SetAutoSaveDelay(kSaverDelay);
  mx::reg::SetSaveStepHook(&KillAtChosenStep);
  const char go = 1;
  if (::write(started, &go, 1) != 1) ::_exit(9);
  page.ShowSelectedCount();
  page.PostMessage(WM_COMMAND, ID_CMD_RUN_REPAIR, 0);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!host.RunEnded() && std::chrono::steady_clock::now() < deadline) {
    enginetest::PumpPending();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ::_exit(host.RunEnded() ? 0 : 10);
}

struct Ended {
  bool killed = false;
  int exitCode = -1;
  double seconds = 0;  // from the repair's start to the end of the child
};

// Runs the child; kills it killAfter seconds after the repair was asked for, when given.
Ended RunChild(const Ticking& run, std::optional<double> killAfter) {
  int pipeEnds[2];
  if (::pipe(pipeEnds) != 0) return {};
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(pipeEnds[0]);
    RepairAsTheProgramDoes(run, pipeEnds[1]);
  }
  ::close(pipeEnds[1]);
  char go = 0;
  const bool startedRepair = ::read(pipeEnds[0], &go, 1) == 1;
  ::close(pipeEnds[0]);
  const auto start = std::chrono::steady_clock::now();
  if (startedRepair && killAfter) {
    std::this_thread::sleep_for(std::chrono::duration<double>(*killAfter));
    ::kill(pid, SIGKILL);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  Ended ended;
  ended.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  ended.killed = WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
  ended.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return ended;
}

// The registry as a fresh start of the program reads it (a save the child left half done is finished first).
Dump RegistryNow() {
  mx::reg::ResetRegistry();
  return mxtest::DumpRegistry();
}

std::optional<fs::path> NewestUndoRecord(const mxtest::TestPrefix& prefix) {
  const fs::path folder = prefix.hostPath(CBackup().m_strFolder);
  std::optional<fs::path> newest;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(folder, ec))
    if (entry.path().extension() == ".rmx" && (!newest || entry.path().filename() > newest->filename()))
      newest = entry.path();
  return newest;
}

// Restores the record through the registry editor, as the backups page does.
bool Undo(const fs::path& record) {
  CBackup undo;
  undo.m_strRecordPath = undo.m_strFolder + mx::Utf8ToWide(record.filename().string());
  const bool restored = undo.Archive(FALSE) && undo.UndoAll(nullptr);
  CloseAppLog();
  return restored;
}

// What the files hold after the child ended: one of the three sound outcomes, or what is wrong.
std::string Outcome(const mxtest::TestPrefix& prefix, const Dump& before, const Dump& repaired) {
  const Dump now = RegistryNow();
  const std::optional<fs::path> record = NewestUndoRecord(prefix);
  if (now == before) {
    if (!record) return "as before";
    if (!Undo(*record)) return "FAULT: as before, with an undo record that cannot be restored";
    return RegistryNow() == before ? "as before, with an undo record that restores nothing"
                                   : "FAULT: as before, with an undo record that changes it";
  }
  if (now == repaired) {
    if (!record) return "FAULT: repaired, without an undo record";
    if (!Undo(*record)) return "FAULT: repaired, with an undo record that cannot be restored";
    return RegistryNow() == before ? "repaired, with an undo record that restores it"
                                   : "FAULT: repaired, with an undo record that does not restore it";
  }
  int gone = 0;
  for (const auto& [name, data] : before) gone += now.count(name) ? 0 : 1;
  int wanted = 0;
  for (const auto& [name, data] : before) wanted += repaired.count(name) ? 0 : 1;
  return "FAULT: partly repaired (" + std::to_string(gone) + " of " + std::to_string(wanted) + " entries gone), " +
         (record ? "with" : "without") + " an undo record";
}

// Puts the prefix back as it was before the first run: registry files, data folder, no undo records.
class PrefixCopy {
 public:
  explicit PrefixCopy(const fs::path& prefix) : prefix_(prefix) {
    fs::copy(prefix_, copy_.path() / "prefix", fs::copy_options::recursive | fs::copy_options::copy_symlinks);
  }
  void PutBack() const {
    CloseAppLog();
    for (const auto& entry : fs::directory_iterator(prefix_)) fs::remove_all(entry.path());
    fs::copy(copy_.path() / "prefix", prefix_, fs::copy_options::recursive | fs::copy_options::copy_symlinks);
    mx::reg::ResetRegistry();
  }

 private:
  fs::path prefix_;
  mxtest::TempDir copy_;
};

struct Moment {
  const Ticking* run;
  double fraction = -1;  // of the run's length; below 0: at a step of the registry's saves
  SaveStep step = SaveStep::TempsWritten;
  int occurrence = 0;
};

const char* StepName(SaveStep step) {
  switch (step) {
    case SaveStep::TempsWritten: return "new files written";
    case SaveStep::IntentRecorded: return "intent recorded";
    case SaveStep::FileReplaced: return "a file replaced";
    case SaveStep::IntentRemoved: return "intent removed";
  }
  return "";
}

std::string Describe(const Moment& m, double seconds) {
  char text[160];
  if (m.fraction >= 0)
    std::snprintf(text, sizeof text, "%.2f of the run (%.3f s)", m.fraction, seconds);
  else
    std::snprintf(text, sizeof text, "registry saves: \"%s\" #%d", StepName(m.step), m.occurrence);
  return text;
}

TEST(RepairKilled, LeavesTheRegistryAsBeforeOrRepairedWithAnUndoRecordThatRestoresIt) {
  mxtest::ScopedEnv noWineFonts("MX_WINE_FONT_DIR", "");
  mxtest::TestPrefix prefix(mxtest::Arch::Win64);
  enginetest::AddDataFolder(prefix);
  // Fonts whose files are gone (system.reg) and start-up programs that are gone (user.reg).
  std::wstring text = L"[HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows NT\\CurrentVersion\\Fonts]\n";
  for (int i = 0; i < kProblemsPerCategory; ++i)
    text += L"\"Qzx Gone " + std::to_wstring(100 + i) + L" (TrueType)\"=\"C:\\\\QzxFonts\\\\gone" + std::to_wstring(100 + i) +
            L".ttf\"\n";
  text += L"[HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Run]\n";
  for (int i = 0; i < kProblemsPerCategory; ++i)
    text += L"\"QzxGone" + std::to_wstring(100 + i) + L"\"=\"C:\\\\Qzx\\\\gone" + std::to_wstring(100 + i) + L".exe\"\n";
  prefix.import(text);
  ASSERT_EQ(prefix.flush(), ERROR_SUCCESS);
  mxtest::ScanSettingsScope scope{wholescan::ProgramDefaults()};
  const PrefixCopy pristine(prefix.root());
  const Dump before = RegistryNow();

  // A seeded table: moments spread over each run, and the steps of the registry's saves during it.
  std::mt19937 seeded(75017);
  std::vector<Moment> moments;
  for (int i = 0; i < 10; ++i) moments.push_back({&kSomeUnticked, static_cast<double>(seeded() % 1000) / 1000.0});
  for (int occurrence : {1, 2, 3}) {
    moments.push_back({&kSomeUnticked, -1, SaveStep::TempsWritten, occurrence});
    moments.push_back({&kSomeUnticked, -1, SaveStep::FileReplaced, occurrence});
  }
  for (int i = 0; i < 3; ++i)
    moments.push_back({&kEveryProblemTicked, static_cast<double>(seeded() % 1000) / 1000.0});
  // The saves at the run's end: the one after the undo record, the settings' one after it.
  moments.push_back({&kEveryProblemTicked, -1, SaveStep::TempsWritten, 2});
  moments.push_back({&kEveryProblemTicked, -1, SaveStep::FileReplaced, 2});
  moments.push_back({&kEveryProblemTicked, -1, SaveStep::FileReplaced, 3});

  std::map<const Ticking*, std::pair<double, Dump>> references;  // each run's length and its repaired registry
  for (const Ticking* run : {&kSomeUnticked, &kEveryProblemTicked}) {
    SCOPED_TRACE(run->name);
    pristine.PutBack();
    const Ended ended = RunChild(*run, std::nullopt);
    ASSERT_EQ(ended.exitCode, 0);
    const Dump repaired = RegistryNow();
    ASSERT_NE(repaired, before) << "the run repaired nothing";
    EXPECT_EQ(Outcome(prefix, before, repaired), "repaired, with an undo record that restores it");
    references[run] = {ended.seconds, repaired};
    std::printf("%s: the run takes %.3f s\n", run->name, ended.seconds);
  }

  std::map<std::string, int> tally;
  for (const Moment& moment : moments) {
    const auto& [length, repaired] = references.at(moment.run);
    pristine.PutBack();
    gKillAt = moment.step;
    gKillOccurrence = moment.fraction < 0 ? moment.occurrence : 0;
    const Ended ended =
        RunChild(*moment.run, moment.fraction < 0 ? std::nullopt : std::optional<double>(moment.fraction * length));
    gKillOccurrence = 0;
    const std::string outcome = Outcome(prefix, before, repaired);
    const std::string where = std::string(moment.run->name) + ", " + Describe(moment, moment.fraction * length) +
                              (ended.killed ? ": killed" : ": ended by itself") + ": " + outcome;
    std::printf("%s\n", where.c_str());
    EXPECT_TRUE(ended.killed || ended.exitCode == 0) << where << " (exit " << ended.exitCode << ")";
    EXPECT_EQ(outcome.rfind("FAULT", 0), std::string::npos) << where;
    ++tally[outcome];
  }
  for (const auto& [outcome, count] : tally) std::printf("%2d x %s\n", count, outcome.c_str());
}

}  // namespace
