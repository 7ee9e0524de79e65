/*
 * Maps a start's normalised command word to its start mode; a word this start cannot act on falls
 * back to the window without its splash.
 */
#include "app/StartMode.h"

StartMode StartModeFor(const std::wstring& normalizedWord, bool userIsAdmin, bool dllFileNamed) {
  if (normalizedWord.empty()) return StartMode::Interactive;
  // Relaunch words count only for an administrator: for a standard user, the word for an elevated
  // scan opens the plain window without its splash instead of the scan.
  const auto elevated = [userIsAdmin](StartMode mode) {
    return userIsAdmin ? mode : StartMode::InteractiveNoSplash;
  };
  switch (ClassifyCommandWord(normalizedWord)) {
    case CommandWord::AskUser: return StartMode::AskUser;
    case CommandWord::StartedAfterOptimization: return StartMode::AfterOptimization;
    case CommandWord::ElevatedScan: return elevated(StartMode::ElevatedScan);
    case CommandWord::ElevatedDefrag: return elevated(StartMode::ElevatedDefrag);
    case CommandWord::ElevatedFullBackup: return elevated(StartMode::ElevatedFullBackup);
    case CommandWord::ElevatedFullBackupRestore: return elevated(StartMode::ElevatedFullBackupRestore);
    case CommandWord::ElevatedPartialBackupRestore: return elevated(StartMode::ElevatedPartialBackupRestore);
    case CommandWord::ElevatedSchedule: return elevated(StartMode::ElevatedSchedule);
    case CommandWord::Default: return StartMode::Default;
    // "rem" becomes Logon, which still shows the splash (StartShowsSplash).
    case CommandWord::Rem: return StartMode::Logon;
    case CommandWord::DllFile: return dllFileNamed ? StartMode::DllFile : StartMode::InteractiveNoSplash;
    case CommandWord::Scan: return StartMode::ScheduledScan;
    case CommandWord::UpdateCheck: return StartMode::UpdateCheck;
    // An unclassified word leaves the switch and reaches the fallback below.
    case CommandWord::None: break;
  }
  return StartMode::InteractiveNoSplash;
}

bool StartShowsSplash(StartMode mode) { return mode == StartMode::Interactive || mode == StartMode::Logon; }
