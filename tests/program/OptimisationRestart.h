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
#include "tests/tools/AnalysedHives.h"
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
  toolstest::SetAnalysis({toolstest::UserHive(40960, 30720)});
  ASSERT_TRUE(RunOptimizeCommand());
  delete g_pRegCompact;
  g_pRegCompact = nullptr;
  MSG msg;
  while (win::PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
  }
  ASSERT_EQ(mx::reg::FlushRegistry(), ERROR_SUCCESS);
}

}  // namespace programtest
