#pragma once
// The analysis the optimise command works from, as if it had just looked at these hives.
#include <memory>
#include <vector>

#include "tools/RegCompact.h"

namespace toolstest {

inline SHiveCompactInfo Hive(const wchar_t* name, int saved, DWORD live, DWORD copy) {
  SHiveCompactInfo r;
  r.strHiveName = name;
  r.nSaved = saved;
  r.dwLiveSize = live;
  r.dwCopySize = copy;
  return r;
}

// The user's hive, analysed and its copy saved: the one hive an optimisation of a test prefix compacts.
inline SHiveCompactInfo UserHive(DWORD live, DWORD copy) {
  return Hive(L"\\REGISTRY\\USER\\S-1-5-21-0-0-0-1000", 1, live, copy);
}

// Put in place of any analysis before; the caller deletes it (g_pRegCompact) when done.
inline void SetAnalysis(const std::vector<SHiveCompactInfo>& hives) {
  delete g_pRegCompact;
  g_pRegCompact = new CRegCompact;
  g_pRegCompact->m_nHives = static_cast<int>(hives.size());
  g_pRegCompact->m_pHives = std::make_unique<SHiveCompactInfo[]>(hives.size());
  for (size_t i = 0; i < hives.size(); ++i) g_pRegCompact->m_pHives[i] = hives[i];
}

}  // namespace toolstest
