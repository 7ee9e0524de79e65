/*
 * Tests the task-scheduler service and the task store it writes to, both under a throwaway prefix.
 * The service's root folder is reachable only after Connect. Tasks registered through it are read
 * back with mx::TaskNames, mx::LoadTask and mx::TaskExists. The second test writes the store
 * directly and checks which folder it uses.
 */
#include "platform/taskschd/TaskService.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/taskschd/TaskStore.h"
#include "support/TestPrefix.h"

namespace {

// Builds a definition with one logon trigger delayed by PT5S and one exec action for a fixed
// program. Only the arguments vary, so two registrations can be told apart by them.
std::unique_ptr<win::ITaskDefinition> LogonDefinition(win::ITaskService& service, const wchar_t* args) {
  std::unique_ptr<win::ITaskDefinition> def;
  EXPECT_EQ(service.NewTask(0, &def), S_OK);
  win::ITriggerCollection* triggers = nullptr;
  win::ITrigger* trigger = nullptr;
  def->get_Triggers(&triggers);
  EXPECT_EQ(triggers->Create(TASK_TRIGGER_LOGON, &trigger), S_OK);
  dynamic_cast<win::ILogonTrigger*>(trigger)->put_Delay(L"PT5S");
  win::IActionCollection* actions = nullptr;
  win::IAction* action = nullptr;
  def->get_Actions(&actions);
  EXPECT_EQ(actions->Create(TASK_ACTION_EXEC, &action), S_OK);
  auto* exec = dynamic_cast<win::IExecAction*>(action);
  exec->put_Path(L"C:\\x\\prog.exe");
  exec->put_Arguments(args);
  return def;
}

TEST(TaskService, RegistersGroupLogonTasksAndUpdatesThemInPlace) {
  mxtest::TestPrefix prefix;
  std::unique_ptr<win::ITaskService> service;
  win::CoCreateTaskService(&service);
  std::unique_ptr<win::ITaskFolder> folder;
  // GetFolder before Connect fails with SCHED_E_SERVICE_NOT_CONNECTED, so Connect has to come
  // first.
  EXPECT_EQ(service->GetFolder(L"\\", &folder), SCHED_E_SERVICE_NOT_CONNECTED);
  ASSERT_EQ(service->Connect(), S_OK);
  EXPECT_EQ(service->GetFolder(L"\\Other", &folder), HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND));
  ASSERT_EQ(service->GetFolder(L"\\", &folder), S_OK);

  // Both passes register under "Reminder" with TASK_CREATE_OR_UPDATE. The second replaces the
  // first, leaving one task that holds "-rem again".
  for (const wchar_t* args : {L"-rem", L"-rem again"}) {
    auto def = LogonDefinition(*service, args);
    EXPECT_EQ(folder->RegisterTaskDefinition(L"Reminder", def.get(), TASK_CREATE_OR_UPDATE, L"S-1-5-32-545", nullptr,
                                             TASK_LOGON_GROUP, L"", nullptr),
              S_OK);
  }
  EXPECT_EQ(mx::TaskNames(), std::vector<std::wstring>{L"Reminder"});
  mx::StoredTask stored;
  ASSERT_EQ(mx::LoadTask(L"Reminder", stored), ERROR_SUCCESS);
  EXPECT_EQ(stored.arguments, L"-rem again");
  EXPECT_EQ(stored.groupId, L"S-1-5-32-545");
  ASSERT_EQ(stored.triggers.size(), 1u);
  EXPECT_EQ(stored.triggers[0].kind, mx::TriggerKind::Logon);
  EXPECT_EQ(stored.triggers[0].delay, L"PT5S");

  auto def = LogonDefinition(*service, L"x");
  // TASK_CREATE refuses a name already taken rather than overwriting it.
  EXPECT_EQ(folder->RegisterTaskDefinition(L"Reminder", def.get(), TASK_CREATE, L"", nullptr, TASK_LOGON_GROUP, L"",
                                           nullptr),
            HRESULT_FROM_WIN32(ERROR_ALREADY_EXISTS));
  std::wstring generated;
  // An empty name makes the service pick one and return it through the last argument. It begins
  // with '{'.
  EXPECT_EQ(folder->RegisterTaskDefinition(L"", def.get(), TASK_CREATE_OR_UPDATE, L"", nullptr, TASK_LOGON_GROUP, L"",
                                           &generated),
            S_OK);
  EXPECT_EQ(generated.front(), L'{');
  EXPECT_TRUE(mx::TaskExists(generated));
  EXPECT_EQ(folder->DeleteTask(L"Reminder", 0), S_OK);
  // The repeated delete reports ERROR_FILE_NOT_FOUND, showing the first delete removed the task.
  EXPECT_EQ(folder->DeleteTask(L"Reminder", 0), HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND));
}

// Wine makes the task folder as "tasks": that folder is the one both Wine's task service and ours use.
TEST(TaskStore, TheTaskFolderWineMadeInLowerCaseIsTheOneUsed) {
  namespace fs = std::filesystem;
  mxtest::TestPrefix prefix;
  const fs::path system32 = prefix.driveC() / "windows" / "system32";
  // The lower-case folder already exists, so SaveTask must write into it and not create "Tasks"
  // beside it.
  fs::create_directories(system32 / "tasks");
  mx::StoredTask task;
  task.name = L"Nightly";
  task.command = L"C:\\x\\prog.exe";
  ASSERT_EQ(mx::SaveTask(task), ERROR_SUCCESS);
  EXPECT_TRUE(fs::is_regular_file(system32 / "tasks" / "Nightly"));
  EXPECT_FALSE(fs::exists(system32 / "Tasks"));
  EXPECT_EQ(mx::TaskNames(), std::vector<std::wstring>{L"Nightly"});
  // Deleting by "nightly" removes the file saved as "Nightly".
  ASSERT_EQ(mx::DeleteTask(L"nightly"), ERROR_SUCCESS);
  EXPECT_TRUE(fs::is_empty(system32 / "tasks"));
}

}  // namespace
