#pragma once
// The diagnostic log: English lines, one UTF-16LE file per day in the data folder ("log_MM-DD-YYYY.log"),
// numbered from 1 in every run, appended, closed with "Closing Log". Any thread may log; a line is written
// whole under one lock. The first line of a run prunes the old logs to the newest five. While a batch is open
// (AppLogBatch: the scan opens one for each category) lines are kept and written in large blocks, so that a
// scan that logs every problem makes a few writes instead of one for each.
#include <cstdint>
#include <mutex>
#include <string>

#include "platform/fs/FileApi.h"

class AppLog {
 public:
  // Writes "<n>   <text>\r\n" when the file is open and the text is not empty.
  void WriteLine(const std::wstring& text);
  // Switches to another file (nothing when it is the current one): closes the current one with its closing
  // line, restarts the numbering and opens path. The result of opening it (ERROR_SUCCESS when it is open).
  LONG Reopen(const std::wstring& path);
  void Close();
  bool IsOpen();
  // Lines written while at least one batch is open are kept until EndBatch of the last one, a block grown
  // large, or Close/Reopen. EndBatch gives the result of writing what was kept (ERROR_SUCCESS when nothing).
  void BeginBatch();
  LONG EndBatch();

 private:
  LONG Open(const std::wstring& path);
  void WriteNumbered(const std::wstring& text);
  // Every write of the file goes through here: the one place a failed write is reported.
  LONG WriteBytes(const std::string& bytes);
  LONG WritePending();

  std::mutex m_lock;
  mx::WinFile m_file;
  std::wstring m_path;
  std::wstring m_fullPath;  // m_path made absolute: the file that is written
  bool m_open = false;
  int m_nextLine = 1;
  int m_batches = 0;
  std::string m_pending;  // the kept lines' bytes, in the order they were written
};

// The program's log function; safe from any thread, never fails visibly. Lines are dropped while the data
// folder cannot be made or the day's file opened; a line a second later tries again.
void WriteLogLine(const std::wstring& text);

// Ends the run's log (the closing line) and forgets the day's file, so that the next line starts a new run:
// at process exit, and in tests.
void CloseAppLog();

// Keeps the log's lines from its construction to its end and then writes them in one go (see AppLog).
class AppLogBatch {
 public:
  AppLogBatch();
  ~AppLogBatch();
  AppLogBatch(const AppLogBatch&) = delete;
  AppLogBatch& operator=(const AppLogBatch&) = delete;
};

// Deletes the program's own old logs ("log_MM-DD-YYYY.log" in the data folder) beyond the five with the
// newest last-write times; system files and links are neither counted nor deleted.
void PruneOldLogs();

// "log_MM-DD-YYYY.log".
bool IsOwnLogFileName(const std::wstring& name);
