#pragma once
// The optimise command run on a program test's prefix, its restart question answered Yes: the next start of the
// program carries the restart out and gives way to the start after it, which shows the optimisation's summary.
// Link mx_tools.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "app/LocalizedStrings.h"
#include "platform/base/Prefix.h"
#include "platform/fs/DosDevices.h"
#include "platform/fs/Drives.h"
#include "platform/registry/RegistryControl.h"
#include "platform/system/Module.h"
#include "platform/win/Message.h"
#include "platform/win/MessageBox.h"
#include "tools/OptimizeResults.h"
#include "tools/RegCompact.h"

namespace programtest {

inline void AskForTheOptimisationsRestart(const std::filesystem::path& prefix) {
  mx::SetPrefixDir(prefix);
  mx::ResetDrives();
  mx::PublishHiveList();
  InitLanguageReader(mx::ProgramWinDir() + L"\\eng_kvt.ini");
  win::ScopedAnswers answers;
  answers.answers.Expect(L"restarts", IDYES);
  g_pRegCompact = new CRegCompact;
  g_pRegCompact->m_nHives = 1;
  g_pRegCompact->m_pHives = std::make_unique<SHiveCompactInfo[]>(1);
  g_pRegCompact->m_pHives[0].nSaved = 1;
  g_pRegCompact->m_pHives[0].dwLiveSize = 40960;
  g_pRegCompact->m_pHives[0].dwCopySize = 30720;
  g_pRegCompact->m_pHives[0].strHiveName = L"\\REGISTRY\\USER\\S-1-5-21-0-0-0-1000";
  ASSERT_TRUE(RunOptimizeCommand());
  delete g_pRegCompact;
  g_pRegCompact = nullptr;
  MSG msg;
  while (win::PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
  }
  ASSERT_EQ(mx::reg::FlushRegistry(), ERROR_SUCCESS);
}

}  // namespace programtest
