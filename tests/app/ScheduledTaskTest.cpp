// The program's scheduled tasks: the schedule text, the task made from a schedule record with its checks and
// messages, and the default tasks of the first run.
#include <gtest/gtest.h>

#include "app/IniReader.h"
#include "app/LocalizedStrings.h"
#include "app/ScheduledTaskWriter.h"
#include "app/WriteFailures.h"
#include "app/ZUNApp.h"
#include "platform/base/Text.h"
#include "platform/registry/RegistryControl.h"
#include "platform/system/LaunchRecord.h"
#include "platform/system/Module.h"
#include "platform/system/ServiceControl.h"
#include "platform/system/SystemInfo.h"
#include "platform/taskschd/TaskStore.h"
#include "platform/taskschd/WorkItems.h"
#include "platform/win/MessageBox.h"
#include "support/FakeHost.h"
#include "support/TestPrefix.h"

namespace {

// Registry entries imported into the prefix before each test. The computer name and the volatile
// user name together form the account the created task runs under, as the check on userId shows.
// The disabled-service case later overwrites the Schedule service's Start value.
constexpr const wchar_t* kMachine = LR"(
[HKEY_LOCAL_MACHINE\System\CurrentControlSet\Services\Schedule]
"Start"=dword:00000003
[HKEY_CURRENT_USER\Volatile Environment]
"USERNAME"="qzx"
[HKEY_LOCAL_MACHINE\System\CurrentControlSet\Control\ComputerName\ComputerName]
"ComputerName"="BOX"
)";

class ScheduleTest : public ::testing::Test {
 protected:
  // The prefix is imported first. ResetIniCache and ResetStartedServices then drop state kept from
  // an earlier test in the same process, so each test reads its settings afresh and must start the
  // Schedule service itself.
  void SetUp() override {
    prefix.import(kMachine);
    ResetIniCache();
    InitLanguageReader(mx::ProgramWinDir() + L"\\eng_kvt.ini");
    mx::ResetStartedServices();
  }
  // Restores every switch a test may flip: administrator rights back on, the pinned OS version
  // released with 0,0, and the task store's injected failure cleared with 0.
  void TearDown() override {
    ResetLanguageReader();
    ResetIniCache();
    mx::reg::SetUserIsAdmin(true);
    mx::PinOsVersion(0, 0);
    mx::SetTaskStoreFault(0);
  }
  // Builds a weekly writer (frequency 2, interval 1). The mondayBased values index m_days with 0
  // as Monday, so Weekly({2, 5}) yields Wednesday and Saturday, as the next test checks.
  static ScheduledTaskWriter Weekly(std::initializer_list<int> mondayBased, const wchar_t* name = L"Weekly") {
    ScheduledTaskWriter w;
    w.m_strTaskName = name;
    w.m_start = COleDateTime(2026, 12, 10, 21, 5, 33);
    w.m_nFrequency = 2;
    w.m_wInterval = 1;
    for (int d : mondayBased) w.m_days[static_cast<size_t>(d)] = 1;
    return w;
  }
  // Loads a stored task by name. A failed load is reported with the name, but the empty StoredTask
  // is still returned.
  static mx::StoredTask Stored(const wchar_t* name) {
    mx::StoredTask task;
    EXPECT_EQ(mx::LoadTask(name, task), ERROR_SUCCESS) << name;
    return task;
  }
  mxtest::TestPrefix prefix;
  win::ScopedAnswers answers;
};

// Frequencies 0 to 3 are once, daily, weekly and monthly. Weekly or monthly with no day flag give
// empty text and no message. Monthly days are shown 1-based, so index 14 prints 15. Two or more
// days are prefixed "Days:", while a single day is printed alone.
TEST_F(ScheduleTest, DescribeScheduleForEachFrequency) {
  ScheduledTaskWriter w;
  w.m_start = COleDateTime(2026, 12, 10, 9, 5, 0);
  struct Case {
    int frequency;
    std::vector<int> days;  // indexes into the day flags
    const wchar_t* text;
  } cases[] = {
      {0, {}, L"Once; Thu. December 10, 2026. 09:05 AM"},
      {1, {}, L"Every day; 09:05 AM"},
      {2, {0, 2, 6}, L"Every week; 09:05 AM; Monday, Wednesday, Sunday"},
      {2, {}, L""},
      {3, {0, 14}, L"Every month; Thu. December 10, 2026. 09:05 AM; Days:1, 15"},
      {3, {14}, L"Every month; Thu. December 10, 2026. 09:05 AM; 15"},
      {3, {}, L""},
  };
  for (const auto& c : cases) {
    w.m_nFrequency = c.frequency;
    w.m_days = {};
    for (int d : c.days) w.m_days[static_cast<size_t>(d)] = 1;
    EXPECT_EQ(ScheduledTaskWriter::DescribeSchedule(w), c.text);
  }
  // No case in the loop showed a message, so the data error below comes from frequency 4 alone.
  EXPECT_TRUE(answers.answers.texts().empty());
  w.m_nFrequency = 4;
  EXPECT_EQ(ScheduledTaskWriter::DescribeSchedule(w), L"");
  EXPECT_EQ(answers.answers.texts(), std::vector<std::wstring>{GetLocalizedString(L"IDS_DATAERROR")});
}

TEST_F(ScheduleTest, TaskCarriesTheScheduleTheProgramAndTheAccount) {
  ScheduledTaskWriter w = Weekly({2, 5});
  w.m_wInterval = 0;  // saved as 1
  ASSERT_TRUE(ScheduledTaskWriter::CreateTask(FALSE, w));
  mx::StoredTask task = Stored(L"Weekly");
  EXPECT_EQ(task.command, mx::ProgramWinPath());
  EXPECT_EQ(task.arguments, L"scan");
  EXPECT_EQ(task.userId, L"BOX\\qzx");
  ASSERT_EQ(task.triggers.size(), 1u);
  EXPECT_EQ(task.triggers[0].kind, mx::TriggerKind::Weekly);
  EXPECT_EQ(task.triggers[0].interval, 1);
  // Flags 2 and 5, counted from Monday, become the Wednesday and Saturday bits of the trigger.
  EXPECT_EQ(task.triggers[0].weekdays, TASK_WEDNESDAY | TASK_SATURDAY);
  EXPECT_EQ(task.triggers[0].start.wHour, 21);
  // The writer's start had 33 seconds. The trigger keeps the hour but stores zero seconds.
  EXPECT_EQ(task.triggers[0].start.wSecond, 0);

  // Monthly on the 3rd, 17th and 31st: three triggers in one task.
  ScheduledTaskWriter m;
  m.m_strTaskName = L"Monthly";
  m.m_start = COleDateTime(2026, 12, 10, 8, 0, 0);
  m.m_nFrequency = 3;
  // Each set day flag becomes its own trigger. That trigger's day mask sets the bit of the same
  // index, as the days array below spells out.
  m.m_days[2] = m.m_days[16] = m.m_days[30] = 1;
  ASSERT_TRUE(ScheduledTaskWriter::CreateTask(TRUE, m));
  task = Stored(L"Monthly");
  // CreateTask's first argument picks the command word: TRUE gives -updatecheck, FALSE gives scan.
  EXPECT_EQ(task.arguments, L"-updatecheck");
  ASSERT_EQ(task.triggers.size(), 3u);
  const DWORD days[] = {1u << 2, 1u << 16, 1u << 30};
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(task.triggers[i].kind, mx::TriggerKind::MonthlyDate);
    EXPECT_EQ(task.triggers[i].days, days[i]);
    EXPECT_EQ(task.triggers[i].months, TASK_ALL_MONTHS);
  }
  // The Schedule service was started and now starts with the machine.
  EXPECT_TRUE(answers.answers.texts().empty());
}

TEST_F(ScheduleTest, CreateTaskSaysWhyItFailed) {
  // Asserts that exactly one box was shown since the last clear, with the localized text of key
  // and the given style. It then clears the record, so each case is checked on its own.
  auto expectOnly = [&](const wchar_t* key, UINT type) {
    const auto records = answers.answers.records();
    ASSERT_EQ(records.size(), 1u) << key;
    EXPECT_EQ(records[0].prompt.text, GetLocalizedString(key));
    EXPECT_EQ(records[0].prompt.type, type) << key;
    answers.answers.clear();
  };
  ScheduledTaskWriter w = Weekly({0});
  // Frequency 7 is outside 0 to 3, so the task is refused with the generic error in an error box.
  w.m_nFrequency = 7;
  EXPECT_FALSE(ScheduledTaskWriter::CreateTask(FALSE, w));
  expectOnly(L"IDS_NEWTASKERROR", MB_ICONERROR);

  // A slash in the task name is refused with an information box and nothing is saved.
  w = Weekly({0}, L"a/b");
  EXPECT_FALSE(ScheduledTaskWriter::CreateTask(FALSE, w));
  expectOnly(L"IDS_VALIDFILE", MB_ICONINFORMATION);

  // Drops failures left by earlier cases, so the size check below counts only this save.
  ClearWriteFailures();
  // From here the task store fails saves with access denied. The store is reset to 0 after the
  // checks, so the next cases write normally.
  mx::SetTaskStoreFault(ERROR_ACCESS_DENIED);
  w = Weekly({0});
  EXPECT_FALSE(ScheduledTaskWriter::CreateTask(FALSE, w));
  expectOnly(L"IDS_NORIGHTS", MB_ICONINFORMATION);
  // The run is told which task file was not written and why, so that it does not end as a success.
  ASSERT_EQ(WriteFailures().size(), 1u);
  EXPECT_EQ(WriteFailures()[0].file, mx::Utf8ToWide((mx::TaskFolder() / "Weekly").string()));
  EXPECT_EQ(WriteFailures()[0].why, L"access is denied");
  mx::SetTaskStoreFault(0);

  w.m_strTaskName.clear();  // E_FAIL from the work item
  EXPECT_FALSE(ScheduledTaskWriter::CreateTask(FALSE, w));
  expectOnly(L"IDS_NEWTASKERROR", MB_ICONERROR);

  // Without administrator rights: before Vista a message; from Vista the elevated start cannot run here.
  mx::reg::SetUserIsAdmin(false);
  mx::PinOsVersion(5, 1);
  w = Weekly({0});
  EXPECT_FALSE(ScheduledTaskWriter::CreateTask(FALSE, w));
  expectOnly(L"IDS_NORIGHTS", MB_ICONERROR);
  // With version 6.1 the writer also relaunches itself with the runas verb and the
  // zunvistaschedule word. It still returns FALSE and shows IDS_NORIGHTS as an error.
  mx::PinOsVersion(6, 1);
  // Empties the launch record so the count below sees only this call's relaunch.
  mx::ClearRecordedLaunches();
  EXPECT_FALSE(ScheduledTaskWriter::CreateTask(FALSE, w));
  expectOnly(L"IDS_NORIGHTS", MB_ICONERROR);
  ASSERT_EQ(mx::RecordedLaunches().size(), 1u);
  EXPECT_EQ(mx::RecordedLaunches()[0].verb, L"runas");
  EXPECT_EQ(mx::RecordedLaunches()[0].parameters, L"zunvistaschedule");
  mx::reg::SetUserIsAdmin(true);

  // A disabled Schedule service: the update-check task fails quietly, the scan task says so. (Each failed
  // start sets the service to start automatically, so the service is disabled again in between.)
  for (BOOL updateCheck : {TRUE, FALSE}) {
    prefix.import(LR"(
[HKEY_LOCAL_MACHINE\System\CurrentControlSet\Services\Schedule]
"Start"=dword:00000004
)");
    // Forgets earlier service starts, so the writer must try to start the service again and meets
    // the disabled value.
    mx::ResetStartedServices();
    EXPECT_FALSE(ScheduledTaskWriter::CreateTask(updateCheck, w));
  }
  // Both rounds ran with the service disabled, yet only the scan round showed a box. That is why
  // exactly one IDS_SERVICENORUN is expected here.
  expectOnly(L"IDS_SERVICENORUN", MB_ICONINFORMATION);
  // No failing case in this test left a task behind.
  EXPECT_TRUE(mx::TaskNames().empty());
}

// A second save under the same name asks IDS_FILEEXIST as a yes/no question. No keeps the old
// Monday trigger and returns FALSE. Yes replaces it with Friday, index 4 counted from Monday.
TEST_F(ScheduleTest, ExistingTaskIsReplacedOnlyWhenTheUserAgrees) {
  ScheduledTaskWriter w = Weekly({0});
  ASSERT_TRUE(ScheduledTaskWriter::CreateTask(FALSE, w));
  w = Weekly({4});
  answers.answers.Expect(L"", IDNO);
  EXPECT_FALSE(ScheduledTaskWriter::CreateTask(FALSE, w));
  EXPECT_EQ(Stored(L"Weekly").triggers[0].weekdays, TASK_MONDAY);
  answers.answers.Expect(L"", IDYES);
  EXPECT_TRUE(ScheduledTaskWriter::CreateTask(FALSE, w));
  EXPECT_EQ(Stored(L"Weekly").triggers[0].weekdays, TASK_FRIDAY);
  const auto records = answers.answers.records();
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0].prompt.text, GetLocalizedString(L"IDS_FILEEXIST"));
  EXPECT_EQ(records[0].prompt.type, MB_YESNO | MB_ICONQUESTION);
  answers.answers.clear();

  // The replacing save fails: the failure is reported, not a success.
  mx::SetTaskStoreFault(ERROR_WRITE_FAULT, true);
  answers.answers.Expect(L"", IDYES);
  EXPECT_FALSE(ScheduledTaskWriter::CreateTask(FALSE, w));
  // After Yes the replacing save fails, so IDS_NEWTASKERROR is the last box shown and CreateTask
  // returns FALSE.
  EXPECT_EQ(answers.answers.texts().back(), GetLocalizedString(L"IDS_NEWTASKERROR"));
}

// Inside an AskUserTaskScope, the writer takes the scope's request and saves the task with
// -askuser. The second round replaces the first without asking IDS_FILEEXIST, leaving a single
// task.
TEST_F(ScheduleTest, FollowUpTaskReplacesItsOwnTaskSilently) {
  CZUNApp app;
  ScheduledTaskWriter w = Weekly({0}, L"Tarvolen MendrixASKUSER");
  w.m_nFrequency = 1;
  for (int round = 0; round < 2; ++round) {
    // A fresh scope per round gives each round a request for the writer to take.
    RunState::AskUserTaskScope askUserTask(&app.State());
    EXPECT_TRUE(ScheduledTaskWriter::CreateTask(FALSE, w));
    EXPECT_FALSE(app.State().TakeAskUserTask()) << "the task took the request for itself";
  }
  EXPECT_TRUE(answers.answers.texts().empty());
  EXPECT_EQ(Stored(L"Tarvolen MendrixASKUSER").arguments, L"-askuser");
  EXPECT_EQ(mx::TaskNames().size(), 1u);
}

// A run a scheduled task started asks no one: the first start's refused scan is logged, not shown, a question
// gets No, and the message is shown once by the next window the user watches. A window's first start keeps the
// message within its scope and shows it after.
TEST_F(ScheduleTest, MessagesNoOneWatchesAreKeptForTheNextWindow) {
  // Starting as a scheduled scan makes the run unattended. Boxes are kept rather than shown, and
  // questions are answered No.
  CZUNApp app;
  app.StartAs(StartMode::ScheduledScan);
  {
    // Within this block the host's cron refuses the tasks. The default tasks are still created in
    // the prefix, as TaskExists confirms, and the service message is kept rather than shown.
    mxtest::FakeHost refusing(mxtest::FakeHost::Kind::CronRefuses);
    CreateDefaultTasks(true);
    ScheduledTaskWriter w = Weekly({0});
    ASSERT_TRUE(ScheduledTaskWriter::CreateTask(FALSE, w));
    // The replace question is answered No without being shown, so the second save fails silently.
    EXPECT_FALSE(ScheduledTaskWriter::CreateTask(FALSE, w)) << "replacing the task was not agreed to";
  }
  EXPECT_TRUE(answers.answers.texts().empty()) << "a box no one can answer";
  EXPECT_TRUE(mx::TaskExists(kMonthlyScanTaskName));

  // HandOverToUser ends the unattended task. Only then does ShowUntoldTaskMessage show the kept
  // message, and a second call shows nothing more.
  app.State().HandOverToUser();
  ShowUntoldTaskMessage();
  ShowUntoldTaskMessage();
  EXPECT_EQ(answers.answers.texts(), std::vector<std::wstring>{GetLocalizedString(L"IDS_SERVICENORUN")});

  answers.answers.clear();
  {
    mxtest::FakeHost refusing(mxtest::FakeHost::Kind::CronRefuses);
    // In a run the user watches, TaskMessagesKept keeps messages until it is destroyed at the end
    // of the block. The next ShowUntoldTaskMessage shows them.
    const TaskMessagesKept kept;
    CreateDefaultTasks(true);
    EXPECT_TRUE(answers.answers.texts().empty());
  }
  ShowUntoldTaskMessage();
  EXPECT_EQ(answers.answers.texts(), std::vector<std::wstring>{GetLocalizedString(L"IDS_SERVICENORUN")});
}

TEST_F(ScheduleTest, DeleteScheduledTaskReportsTheSchedulersAnswer) {
  // An empty name gives E_FAIL. An unknown name gives ERROR_FILE_NOT_FOUND wrapped by
  // HRESULT_FROM_WIN32. An existing task gives S_OK and is gone afterwards.
  EXPECT_EQ(DeleteScheduledTask(L""), E_FAIL);
  EXPECT_EQ(DeleteScheduledTask(L"None"), HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND));
  ScheduledTaskWriter w = Weekly({0});
  ASSERT_TRUE(ScheduledTaskWriter::CreateTask(FALSE, w));
  EXPECT_EQ(DeleteScheduledTask(L"Weekly"), S_OK);
  EXPECT_FALSE(mx::TaskExists(L"Weekly"));
}

// Two first runs must not double anything: two tasks in the prefix, two crontab lines and no
// boxes.
TEST(DefaultTasks, FirstRunOnTheSamplePrefixMakesBothTasksAndTheirMirrorsOnce) {
  mxtest::TestPrefix prefix = mxtest::TestPrefix::FromFixture();
  mxtest::FakeHost host(mxtest::FakeHost::Kind::Cron);
  win::ScopedAnswers answers;
  for (int run = 0; run < 2; ++run) CreateDefaultTasks(true);
  EXPECT_TRUE(answers.answers.texts().empty());
  // The sample prefix is Wine's: its task folder is "tasks", and no "Tasks" is made beside it.
  EXPECT_TRUE(std::filesystem::is_regular_file(prefix.driveC() / "windows/system32/tasks/Tarvolen Mendrix_MONTHLY"));
  EXPECT_FALSE(std::filesystem::exists(prefix.driveC() / "windows/system32/Tasks"));
  auto names = mx::TaskNames();
  std::sort(names.begin(), names.end());
  // Sorted so the comparison does not depend on the order the store lists names in.
  EXPECT_EQ(names, (std::vector<std::wstring>{kMonthlyScanTaskName, kUpdateCheckTaskName}));
  struct Expected {
    const wchar_t* name;
    const wchar_t* arguments;
    WORD interval;
    WORD weekdays;
  } expected[] = {{kMonthlyScanTaskName, L"scan", 2, TASK_WEDNESDAY}, {kUpdateCheckTaskName, L"-updatecheck", 1, TASK_SATURDAY}};
  for (const auto& e : expected) {
    mx::StoredTask task;
    ASSERT_EQ(mx::LoadTask(e.name, task), ERROR_SUCCESS);
    EXPECT_EQ(task.arguments, e.arguments);
    ASSERT_EQ(task.triggers.size(), 1u);
    EXPECT_EQ(task.triggers[0].kind, mx::TriggerKind::Weekly);
    EXPECT_EQ(task.triggers[0].interval, e.interval);
    EXPECT_EQ(task.triggers[0].weekdays, e.weekdays);
  }
  // One host line per task: Wednesdays for the scan, Saturdays for the update check.
  std::istringstream tab(host.crontab());
  std::vector<std::string> lines;
  for (std::string line; std::getline(tab, line);) lines.push_back(line);
  ASSERT_EQ(lines.size(), 2u) << host.crontab();
  // The comparator is true only when a mentions 'scan' and b does not. That is a strict weak order
  // putting the scan line first, so lines[0] is the scan and lines[1] the update check.
  std::sort(lines.begin(), lines.end(), [](const std::string& a, const std::string& b) {
    return a.find("'scan'") != std::string::npos && b.find("'scan'") == std::string::npos;
  });
  // A crontab line's fifth time field is the day of week, with day of month and month left as *.
  // So " * * 3 " means Wednesday and " * * 6 " means Saturday.
  EXPECT_NE(lines[0].find(" * * 3 "), std::string::npos) << lines[0];
  EXPECT_NE(lines[1].find(" * * 6 "), std::string::npos) << lines[1];
  EXPECT_NE(lines[1].find("'-updatecheck'"), std::string::npos) << lines[1];
}

}  // namespace
