#pragma once
// Opening and closing the undo run of a repair, and the three registry changes a repair may make, each
// captured into the run before it is made.
#include <string>

#include "platform/base/WinTypes.h"
#include "platform/registry/Registry.h"
#include "scan/BackupHolder.h"

// Opens a run in the holder. Refused (false, nothing changes) when the holder already refers to a run or a
// repair is running: the live run and its captures must not be replaced under the worker. Changes made
// before are saved first; from then on the registry's saves are held back until the run is closed, so that
// none of the run's changes reaches the disk before its undo record.
bool BeginBackupSession(BackupHolder* holder);
// Closes the holder's run: its .reg texts into the archive, then its record, each flushed to the disk; then
// the registry is saved with the run's changes (a save that fails is logged and reported as a write failure,
// the changes kept for a later save). False when the archive or the record could not be written: the run's
// changes are then taken back unsaved (the registry reads as its files hold it), and the failure is logged and
// reported. The holder is emptied first, so nothing reaches the run while it is being closed. True when no
// run is open.
bool EndBackupSession(BackupHolder* holder);
// The fix loop's log lines: the attempt at an entry, and its outcome.
inline constexpr const wchar_t* kEntryFixedLine = L"Successfully Fixed the Above Entry";
inline constexpr const wchar_t* kEntryNotFixedLine = L"The Above Entry Could not be Fixed!";
// A repair of the open run is made in memory only: its entry (the attempt line) is logged with its outcome when
// the run is closed, fixed once the run's changes are on the disk. Without an open run it is logged fixed now.
void LogRepairInRun(BackupHolder* holder, const std::wstring& attemptLine);

// Closes the holder's run without writing anything: for a run that changed nothing, so that no undo entry
// offers to restore what was never touched; what it changed in memory is forgotten. Does nothing when no run
// is open.
void DiscardBackupSession(BackupHolder* holder);

// The changes; each returns 1 when it was made (or, for a key delete, when the key is already gone) and 0
// when it failed, was refused, or no run is open.
int DeleteKeyWithBackup(BackupHolder* holder, int rootIndex, const std::wstring& keyPath, BOOL deleteTree,
                        BYTE view64);
int DeleteValueWithBackup(BackupHolder* holder, int rootIndex, const std::wstring& keyPath,
                          const std::wstring& valueName, BYTE view64);
// Writes the value as REG_SZ, creating the key when it is missing.
int SetValueWithBackup(BackupHolder* holder, int rootIndex, const std::wstring& keyPath, const std::wstring& valueName,
                       const std::wstring& data, BYTE view64);

// Deletes the key with its subkeys, depth first; a subkey named Wow6432Node is never deleted and ends the
// descent. The Win32 result, ERROR_SUCCESS when the key is gone.
LONG DeleteRegKeyTree(HKEY root, const std::wstring& keyPath, REGSAM access);
