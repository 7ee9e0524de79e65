#pragma once
// A throw-away machine for the compaction tools: the user's data folder, a Z: drive over the host's root
// (so the prefix's own files have NT paths, as in every Wine prefix), the published hive list and a state folder
// of its own.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/AppTestPrefix.h"
#include "platform/base/FileIO.h"
#include "platform/base/Text.h"
#include "platform/registry/Registry.h"
#include "platform/registry/WineRegFile.h"
#include "platform/fs/DosDevices.h"
#include "platform/fs/Drives.h"
#include "support/ScopedEnv.h"
#include "support/TestPaths.h"
#include "tests/tools/AnalysedHives.h"
#include "tools/HiveOptimizer.h"
#include "tools/OptimizeResults.h"
#include "tools/RegCompact.h"

namespace toolstest {

class ToolsPrefix : public apptest::AppPrefix {
 public:
  ToolsPrefix() {
    std::filesystem::create_directory_symlink("/", root() / "dosdevices" / "z:");
    std::filesystem::create_directories(driveC() / "windows" / "system32");
    mx::ResetDrives();
    flush();
    mx::PublishHiveList();
  }

 private:
  // The user's state folder, which keeps the restart the optimisation asks for: the test's own, never the
  // real user's.
  mxtest::TempDir state_;
  mxtest::ScopedEnv stateHome_{"XDG_STATE_HOME", state_.path().string()};
};

// The optimise command's hand-over, recorded instead of done; in force while it lives.
struct FakeHandOver final : OptimizeHandOver {
  FakeHandOver() { SetOptimizeHandOver(this); }
  ~FakeHandOver() override { SetOptimizeHandOver(nullptr); }
  BOOL installResult = TRUE;
  std::vector<std::string> calls;
  BOOL InstallBootCompaction() override {
    calls.push_back("install");
    return installResult;
  }
  BOOL SetStartAfterOptimization(BOOL enable) override {
    calls.push_back(enable ? "start-after:on" : "start-after:off");
    return TRUE;
  }
  void EndProgram() override { calls.push_back("end"); }
};

// The analysis summary the optimise command keeps across the restart, for these hives; false when it is not saved.
inline bool SaveAnalysisSummary(const std::vector<SHiveCompactInfo>& hives) {
  SetAnalysis(hives);
  const bool saved = CRegCompact::SaveSummary();
  delete g_pRegCompact;
  g_pRegCompact = nullptr;
  return saved;
}

// Sets the size the optimise command recorded for each entry of its parameter file, in the file's order
// (SOFTWARE, SYSTEM, the user's hive), as if the files had been that large when it looked.
inline void SetRecordedSizes(const std::filesystem::path& parameterFile, const std::vector<DWORD>& sizes) {
  std::string bytes;
  ASSERT_TRUE(mx::ReadWholeFile(parameterFile, bytes));
  const auto u32 = [&](size_t at) {
    DWORD v = 0;
    for (int i = 0; i < 4; ++i) v |= DWORD(static_cast<unsigned char>(bytes[at + i])) << (8 * i);
    return v;
  };
  size_t pos = 12;
  ASSERT_EQ(u32(0), sizes.size());
  for (DWORD size : sizes) {
    ASSERT_LE(pos + 16, bytes.size());
    for (int k = 0; k < 4; ++k) bytes[pos + 8 + k] = static_cast<char>(size >> (8 * k));
    pos += 16 + 2 * (size_t(u32(pos)) + u32(pos + 4));
  }
  ASSERT_TRUE(mx::WriteFileAtomic(parameterFile, bytes));
}

// BootExecute's strings as the 64-bit view holds them ("<no key>", "<not REG_MULTI_SZ>" otherwise).
inline std::vector<std::wstring> BootExecuteEntries() {
  HKEY key = nullptr;
  if (win::RegOpenKeyEx(HKEY_LOCAL_MACHINE, kSessionManagerKey, 0, KEY_READ | KEY_WOW64_64KEY, &key) != ERROR_SUCCESS)
    return {L"<no key>"};
  DWORD type = 0, size = 0;
  win::RegQueryValueEx(key, L"BootExecute", nullptr, &type, nullptr, &size);
  std::vector<BYTE> data(size);
  win::RegQueryValueEx(key, L"BootExecute", nullptr, &type, data.data(), &size);
  win::RegCloseKey(key);
  if (type != REG_MULTI_SZ) return {L"<not REG_MULTI_SZ>"};
  return ParseMultiString(data);
}

// A registry file's content as it loads, or why it does not.
inline std::wstring LoadedRegistryFile(const std::filesystem::path& file) {
  std::string text;
  mx::ReadWholeFile(file, text);
  mx::reg::WineRegFile parsed;
  std::wstring error;
  if (!parsed.Parse(text, L"x", nullptr, nullptr, &error)) return L"<does not load: " + error + L">";
  return mx::Utf8ToWide(parsed.Format());
}

}  // namespace toolstest
