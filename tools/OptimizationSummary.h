#pragma once
// What the summary after the optimisation's restart shows: the counters of what the boot-time compaction
// achieved and the sixteen texts of its page.
#include <string>
#include <vector>

#include "platform/base/WinTypes.h"

// "1203 Bytes", "1203 KB", "1 MB", "1.50 GB": bytes and kilobytes are counted up to 1204 of them.
void FormatSummarySize(ULONGLONG size, std::wstring& out);

struct OptimizationSummaryCounters {
  DWORD dwSizeBefore = 0;  // sizes of the registry files the boot program compacted, as the set-up found them
  DWORD dwSizeAfter = 0;   // their sizes now
  DWORD dwSpaceSaved = 0;  // what the files that shrank gave back
  int nHivesOptimized = 0;  // the hives the analysis summary or the parameter file lists, whichever are more
};

// The counters from the analysis summary and the boot program's parameter file, the sizes for every registry
// file it compacted: all zero unless the boot program processed the file and the analysis summary reads back.
OptimizationSummaryCounters ReadOptimizationSummary();

// The page's texts, in the order its SetText takes them, for the problems the last scan left.
std::vector<std::wstring> BuildSummaryPageTexts(int problems, const OptimizationSummaryCounters& counters);
