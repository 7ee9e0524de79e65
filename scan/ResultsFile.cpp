/*
 * Saves the problems of every category into the results file and loads them back. The writer puts
 * down the total, then one counted block per category table entry. The reader checks every count
 * and entry type before trusting them, and LoadProblemsFromDisk replaces the categories only from
 * a file decoded whole, keeping just the problems IsStoredProblemCurrent still finds in the
 * registry.
 */
#include "scan/ResultsFile.h"

#include "app/AppLog.h"
#include "app/AppPaths.h"
#include "app/AppSettings.h"
#include "platform/registry/RegistryKey.h"
#include "app/SystemUtils.h"
#include "app/WriteFailures.h"
#include "platform/base/Text.h"
#include "platform/fs/FileApi.h"
#include "scan/ScanManager.h"

namespace {

constexpr REGSAM kExaminedKeyAccess = KEY_READ | KEY_WRITE;  // 0x2001F
// The smallest record: two ints, four empty strings (4 bytes each), an int and an empty array count.
constexpr size_t kMinRecordBytes = 4 + 4 + 4 * 4 + 4 + 2;
// A results file is a few megabytes at most; anything far beyond is not ours.
constexpr std::uint64_t kMaxResultsFileBytes = 256ull << 20;

// With a null savedTotal the saved count keeps its old value; the loaded count and the stored
// last-scan count always become the number of problems held now.
void UpdateCounts(CScanManager& manager, const int* savedTotal) {
  const int held = manager.GetProblemCount();
  if (savedTotal) manager.m_nSavedProblemCount = *savedTotal;
  manager.m_nLoadedProblemCount = held;
  SaveLastScanResultCount(held);
}

}  // namespace

std::wstring ResultsFilePath() {
  std::wstring path = GetAppDataFolderPath();
  if (path.empty()) return path;
  AppendPath(path, kResultsFileName);
  return path;
}

void SerializeProblem(mx::ArchiveWriter& archive, const CProblem& problem) {
  archive.WriteI32(problem.EntryType);
  archive.WriteI32(problem.m_nSelected);
  archive.WriteString(problem.Key);
  archive.WriteString(problem.ValueName);
  archive.WriteString(problem.ValueData);
  archive.WriteString(problem.AlternateKey);
  archive.WriteI32(problem.m_n32BitEntry);
  archive.WriteStringArray(problem.m_arrDetails);
}

bool SerializeProblem(mx::ArchiveReader& archive, CProblem& problem) {
  std::int32_t type = 0, selected = 0, is32Bit = 0;
  // Read into a fresh object so that a failed read leaves the caller's problem as it was; only its
  // holder pointer is carried over.
  CProblem read;
  archive.ReadI32(type);
  archive.ReadI32(selected);
  archive.ReadString(read.Key);
  archive.ReadString(read.ValueName);
  archive.ReadString(read.ValueData);
  archive.ReadString(read.AlternateKey);
  archive.ReadI32(is32Bit);
  archive.ReadStringArray(read.m_arrDetails);
  // The entry type indexes the text and repair tables: one outside them means the bytes are not a record.
  if (!archive.ok() || type < 0 || type >= kEntryTypeCount) return false;
  read.EntryType = type;
  read.m_nSelected = selected;
  read.m_n32BitEntry = is32Bit;
  read.m_pBackupHolder = problem.m_pBackupHolder;
  problem = std::move(read);
  return true;
}

std::string EncodeResults(const CScanManager& manager) {
  mx::ArchiveWriter archive;
  archive.WriteI32(manager.GetProblemCount());
  for (const CategoryInfo& info : kCategoryTable) {
    const CCategory* category = manager.GetCategory(info.flag);
    if (category == nullptr) {
      // Writing 0 for an absent category keeps one block per table entry, which is what
      // DecodeResults reads back.
      archive.WriteI32(0);
      continue;
    }
    archive.WriteI32(static_cast<std::int32_t>(category->m_arrProblems.size()));
    for (const auto& problem : category->m_arrProblems) SerializeProblem(archive, *problem);
  }
  return archive.take();
}

bool DecodeResults(std::string_view bytes, StoredResults& out) {
  mx::ArchiveReader archive(bytes);
  std::int32_t total = 0;
  if (!archive.ReadI32(total) || total < 0) return false;
  out.total = total;
  for (auto& block : out.blocks) {
    std::int32_t count = 0;
    // A negative count fails here; the check below allows at most remaining / 30 records, so with
    // 100 bytes left a count of 4 fails (100 / 30 = 3).
    if (!archive.ReadI32(count) || count < 0) return false;
    // Checked against the bytes left before anything is allocated for it.
    if (static_cast<size_t>(count) > archive.remaining() / kMinRecordBytes) return false;
    block.clear();
    block.reserve(static_cast<size_t>(count));
    for (std::int32_t i = 0; i < count; ++i) {
      auto problem = std::make_unique<CProblem>();
      // A bad record ends the decode at once, with earlier blocks already filled, so out is not
      // used after a false.
      if (!SerializeProblem(archive, *problem)) return false;
      block.push_back(std::move(problem));
    }
  }
  // Bytes left after the last block reject the whole file.
  return archive.atEnd();
}

bool IsStoredProblemCurrent(const CProblem& problem) {
  HKEY root = nullptr;
  std::wstring subKey;
  // A Key that does not start with a registry root (the file path of a shortcut problem) is not checked.
  if (!SplitProblemKey(problem.Key, root, subKey)) return true;

  CRegistryKey key;
  key.m_access = kExaminedKeyAccess;
  if (IsWow64()) key.m_access |= problem.m_n32BitEntry ? KEY_WOW64_32KEY : KEY_WOW64_64KEY;
  if (!key.Open(root, FALSE, subKey)) return false;

  // With no value name the problem concerns the key's default value: no stored data keeps it,
  // equal data (case ignored) keeps it, and otherwise only the two entry types below survive a
  // changed default.
  if (problem.ValueName.empty()) {
    if (problem.ValueData.empty()) return true;
    std::wstring current;
    key.ReadString(L"", current);
    if (mx::EqualsNoCase(current, problem.ValueData)) return true;
    return problem.EntryType == EntryType::MissingAppPathFile || problem.EntryType == EntryType::InvalidVerbCommand;
  }
  // Only the value's existence is asked (no data buffer); a missing value keeps the problem only
  // for InvalidUninstallEntry.
  DWORD type = 0, size = 0;
  if (win::RegQueryValueEx(key.Handle(), problem.ValueName.c_str(), nullptr, &type, nullptr, &size) == ERROR_SUCCESS)
    return true;
  return problem.EntryType == EntryType::InvalidUninstallEntry;
}

void SaveProblemsToDisk(const CScanManager& manager) {
  constexpr const wchar_t* kWhat = L"The results of the scan";
  const std::wstring path = ResultsFilePath();
  if (path.empty()) {
    WriteLogLine(L"SaveProblemsToDisk unable to open file : " + path);
    return ReportDataFolderFailure(kWhat, kResultsFileName);
  }
  const LONG rc = mx::WriteWinFile(path, EncodeResults(manager));
  if (rc != ERROR_SUCCESS) {
    WriteLogLine(L"SaveProblemsToDisk unable to open file : " + path);
    return ReportWriteFailure(kWhat, path, WriteErrorText(rc));
  }
  ReportWriteSuccess(path);
}

void CScanManager::LoadProblemsFromDisk() {
  const std::wstring path = ResultsFilePath();
  if (path.empty()) return;
  std::string bytes;
  const LONG rc = mx::ReadWinFile(path, bytes, kMaxResultsFileBytes);
  // A missing file is the normal first start: nothing is logged and the counts are not touched.
  if (rc == ERROR_FILE_NOT_FOUND || rc == ERROR_PATH_NOT_FOUND) return;

  StoredResults stored;
  if (rc != ERROR_SUCCESS) {
    WriteLogLine(L"LoadProblemsFromDisk unable to read file : " + path);
    UpdateCounts(*this, nullptr);
    return;
  }
  if (!DecodeResults(bytes, stored)) {
    // Never half-read: the problems held now stay, and the damaged file is kept aside rather than lost.
    WriteLogLine(L"LoadProblemsFromDisk damaged file rejected : " + path);
    win::MoveFileEx(path.c_str(), (path + L".damaged").c_str(), MOVEFILE_REPLACE_EXISTING);
    UpdateCounts(*this, nullptr);
    return;
  }

  // From here the held problems are replaced: every slot is emptied and refilled from the factory,
  // so without a factory every category stays empty.
  DeleteCategories();
  for (int i = 0; i < kCategoryCount; ++i) {
    const DWORD flag = kCategoryTable[i].flag;
    if (m_categoryFactory) SetCategory(flag, m_categoryFactory(flag));
    CCategory* category = GetCategory(flag);
    if (category == nullptr) continue;
    // blocks[i] follows the same table order the encoder wrote; a problem failing the registry
    // check stays in stored and is destroyed with it.
    for (auto& problem : stored.blocks[i]) {
      problem->m_pBackupHolder = m_pBackupHolder;
      if (IsStoredProblemCurrent(*problem)) category->m_arrProblems.push_back(std::move(problem));
    }
  }
  // The loaded count can be smaller than the claimed total by the problems dropped above.
  UpdateCounts(*this, &stored.total);
}
