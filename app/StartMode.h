#pragma once
// What a start was made for: decided once from its command word and the machine, never changed afterwards.
// What the run does now (which may differ once a user takes it over) is RunState's.
#include <string>

#include "app/CommandWord.h"

enum class StartMode {
  // The window without its splash: a word this start cannot act on (an unknown word such as "changelang", a
  // relaunch word without administrator rights, "dllfile" with no file named), and an application object no
  // start has set up.
  InteractiveNoSplash,
  Interactive,  // no word: the window after its splash
  ScheduledScan,
  UpdateCheck,
  Default,
  AskUser,
  AfterOptimization,
  Logon,  // "rem": the start at logon, which scans after the normal start
  DllFile,
  ElevatedScan,
  ElevatedDefrag,
  ElevatedFullBackup,
  ElevatedFullBackupRestore,
  ElevatedPartialBackupRestore,
  ElevatedSchedule,
};

// The mode of a start with this normalised word. The relaunch words count only for an administrator (they
// repeat with rights what a standard user asked for); "dllfile" only when the machine names the file to fix.
StartMode StartModeFor(const std::wstring& normalizedWord, bool userIsAdmin, bool dllFileNamed);

// A plain start and the logon start show the splash; every other start keeps quiet until its window shows.
bool StartShowsSplash(StartMode mode);
