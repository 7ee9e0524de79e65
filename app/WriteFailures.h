#pragma once
// Files of the program that a run had to write and could not. Whoever fails to write one tells it here with
// the reason; the run's end names each of them and ends with a failure, and a window that shows says so at
// once, so that a save that did not happen is never taken for one that did. Safe from any thread.
#include <functional>
#include <string>
#include <vector>

#include "platform/base/WinTypes.h"

struct WriteFailure {
  std::wstring what;  // "the results of the scan", "the log", ...
  std::wstring file;  // the Windows path (or the registry file) that was not written
  std::wstring why;
};

// Records a failure; the same file failing again keeps the latest reason.
void ReportWriteFailure(const std::wstring& what, const std::wstring& file, const std::wstring& why);
// The file was written after all (a later save of it succeeded): it is no longer a failure of the run.
void ReportWriteSuccess(const std::wstring& file);
std::vector<WriteFailure> WriteFailures();
// The failures not handed out by an earlier call (a window tells each of them once).
std::vector<WriteFailure> TakeNewWriteFailures();
// Called on the reporting thread after each new failure; empty to stop.
void SetWriteFailureListener(std::function<void()> listener);
// Forgets every failure; also done when the machine (the prefix) changes.
void ClearWriteFailures();

// A file of the data folder that could not be written because the folder is not there and cannot be made.
void ReportDataFolderFailure(const std::wstring& what, const std::wstring& fileName);
// Why the data folder cannot be had, in words (a link on its way named with where it leads).
std::wstring DataFolderFailureReason();

// "<what> could not be written to <file>: <why>".
std::wstring DescribeWriteFailure(const WriteFailure& failure);
// The reason a Windows file error gives, in words.
std::wstring WriteErrorText(LONG error);
