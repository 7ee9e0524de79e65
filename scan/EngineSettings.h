#pragma once
// The user's settings a scan reads while it runs, handed to the scan manager as a value before the worker
// starts: the worker never reaches back into the program's state.
#include <string>
#include <vector>

struct EngineSettings {
  // Keys never reported: an entry matches anywhere in a problem's Key, without regard to case.
  std::vector<std::wstring> excludeList;
  // History entries an earlier repair could not remove: they hide problems of the history types only.
  std::vector<std::wstring> tempList;
};
