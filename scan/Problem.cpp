#include "scan/Problem.h"

#include <atomic>
#include <unordered_set>
#include <utility>

#include "app/AppLog.h"
#include "platform/registry/RegistryKey.h"
#include "app/SystemUtils.h"
#include "platform/base/Text.h"
#include "platform/system/Sfc.h"
#include "scan/Category.h"
#include "scan/CategoryFlags.h"
#include "scan/ScanManager.h"
#include "scan/ScanObserver.h"
#include "scan/SkipLists.h"

std::wstring g_strScanItem;
CRITICAL_SECTION g_csScanItem;

namespace {

constexpr REGSAM kExamineAccess = 0x2001F;  // KEY_READ | KEY_SET_VALUE | KEY_CREATE_SUB_KEY

std::function<IScanObserver*()>& ProgressObserverProvider() {
  static std::function<IScanObserver*()> provider;
  return provider;
}

std::atomic<int>& ProgressCounter() {
  static std::atomic<int> counter{0};
  return counter;
}

std::function<CCategory*(DWORD)>& CategoryLookup() {
  static std::function<CCategory*(DWORD)> lookup;
  return lookup;
}

// The observer a test registered; else the one of the scan this thread runs.
IScanObserver* ScanProgressObserver() {
  if (const auto& provider = ProgressObserverProvider()) return provider();
  return ThreadScanObserver();
}

bool IsHistoryType(int type) { return type >= EntryType::UnneededFileExts && type <= EntryType::InternetHistoryUrl; }

REGSAM ExamineAccess(int is32BitEntry) {
  if (!IsWow64()) return kExamineAccess;
  return kExamineAccess | (is32BitEntry ? KEY_WOW64_32KEY : KEY_WOW64_64KEY);
}

// HKEY_CLASSES_ROOT is the machine's classes seen through another door; the same entry found through both
// is one problem. Made in lower, emptied first.
void DuplicateKeyForm(const std::wstring& key, std::wstring& lower) {
  lower.clear();
  mx::AppendLower(lower, key);
  static const std::wstring kClassesRoot = L"hkey_classes_root";
  static const std::wstring kMachineClasses = L"hkey_local_machine\\software\\classes";
  if (lower.rfind(kClassesRoot, 0) != 0) return;
  for (size_t at = lower.find(kClassesRoot); at != std::wstring::npos;
       at = lower.find(kClassesRoot, at + kMachineClasses.size()))
    lower.replace(at, kClassesRoot.size(), kMachineClasses);
}

// What makes two problems the same entry: the view, the key in its duplicate form, and the value name, data
// and alternate key without regard to case. Each part carries its length, so no text can pass for two.
// Made in form, emptied first: every problem a scan finds, and every one it turns away as a duplicate, has one
// made, and a text of hundreds of units made afresh for each (the key's form too) landed in memory long out of
// the processor's cache.
void DuplicateForm(const std::wstring& key, const std::wstring& valueName, const std::wstring& valueData,
                   const std::wstring& alternateKey, int is32BitEntry, std::wstring& form) {
  thread_local std::wstring lowered;  // a const view of it below, as the other parts are
  DuplicateKeyForm(key, lowered);
  const std::wstring& keyForm = lowered;
  form.clear();
  form.reserve(keyForm.size() + valueName.size() + valueData.size() + alternateKey.size() + 32);
  form += is32BitEntry ? L"32" : L"64";
  for (const std::wstring* part : {&keyForm, &valueName, &valueData, &alternateKey}) {
    form += L'\n';
    form += std::to_wstring(part->size());
    form += L':';
    if (part == &keyForm)
      form += keyForm;
    else
      mx::AppendLower(form, *part);
  }
}

std::wstring DuplicateFormOf(const CProblem& problem) {
  std::wstring form;
  if (!problem.Key.empty())
    DuplicateForm(problem.Key, problem.ValueName, problem.ValueData, problem.AlternateKey, problem.m_n32BitEntry,
                  form);
  return form;
}

// Brings the category's index up to its problem list. Problems are appended by AddProblem and the results
// loader, and SortProblems keeps the index through its sort; anything else (a repair taking problems out, a sort
// of a part of the list) rebuilds it.
const ProblemIndex& IndexedForms(const CCategory& category) {
  category.m_duplicateIndex.Update(category.m_arrProblems, DuplicateFormOf);
  return category.m_duplicateIndex;
}

// form is the candidate's DuplicateForm (empty for a problem without a key, which is never a duplicate).
bool IsDuplicateProblem(const CCategory& self, const ProblemIndex::HashedForm& form) {
  if (form.text.empty()) return false;
  auto holds = [&](const CCategory& category) { return IndexedForms(category).Holds(form); };
  const auto& lookup = CategoryLookup();
  if (!lookup) return holds(self);
  bool sawSelf = false;
  for (const CategoryInfo& info : kCategoryTable) {
    const CCategory* category = lookup(info.flag);
    if (!category) continue;
    sawSelf = sawSelf || category == &self;
    if (holds(*category)) return true;
  }
  // a category the manager does not hold (a stand-alone run) still never records an entry twice
  return !sawSelf && holds(self);
}

// Put together directly in line, emptied first: one is written for every problem a scan records, and the template
// engine copied each part on the way (the text is the same).
void ProblemLogLine(const CProblem& p, std::wstring& line) {
  line.clear();
  if (p.EntryType == EntryType::InvalidShortcut) {
    line.reserve(p.Key.size() + 48);
    line.append(L"Invalid Shortcut :\r\n EntryType:").append(std::to_wstring(p.EntryType)).append(L"\r\nLink:");
    line.append(p.Key);
    return;
  }
  line.reserve(p.Key.size() + p.ValueName.size() + p.ValueData.size() + p.AlternateKey.size() + 128);
  line.append(L"Invalid Entry Found :\r\n EntryType:").append(std::to_wstring(p.EntryType));
  line.append(L"\r\n Key:").append(p.Key);
  line.append(L"\r\n ValueName:").append(p.ValueName);
  line.append(L" \r\n ValueData:").append(p.ValueData);
  line.append(L" \r\n AlternateKey:").append(p.AlternateKey);
  line.append(L" \r\n 32BitEntry:").append(std::to_wstring(p.m_n32BitEntry));
}

}  // namespace

bool MatchesKeyList(const std::wstring& upperKey, const std::vector<std::wstring>& list) {
  for (const std::wstring& entry : list) {
    if (entry.empty()) continue;
    if (upperKey.find(mx::ToUpper(entry)) != std::wstring::npos) return true;
  }
  return false;
}

std::wstring CProblem::GetDetail(int index) const {
  if (index < 0 || static_cast<size_t>(index) >= m_arrDetails.size()) return {};
  return m_arrDetails[static_cast<size_t>(index)];
}

HKEY RootKeyFromName(const std::wstring& rootName) {
  static const std::pair<const wchar_t*, HKEY> kRoots[] = {
      {L"HKEY_CLASSES_ROOT", HKEY_CLASSES_ROOT},   {L"HKEY_CURRENT_USER", HKEY_CURRENT_USER},
      {L"HKEY_LOCAL_MACHINE", HKEY_LOCAL_MACHINE}, {L"HKEY_USERS", HKEY_USERS},
      {L"HKEY_CURRENT_CONFIG", HKEY_CURRENT_CONFIG},
  };
  for (const auto& [name, root] : kRoots)
    if (rootName == name) return root;
  return nullptr;
}

bool SplitProblemKey(const std::wstring& key, HKEY& root, std::wstring& subKey) {
  const size_t slash = key.find(L'\\');
  if (slash == std::wstring::npos) return false;
  root = RootKeyFromName(key.substr(0, slash));
  if (!root) return false;
  subKey = key.substr(slash + 1);
  return true;
}

bool IsKeyProtectedBySfc(HKEY root, const std::wstring& subKey, REGSAM access) {
  static const DWORD major = GetOSMajorVersion();
  if (major <= 5) return false;
  return win::SfcIsKeyProtected(root, subKey.c_str(), access) != 0;
}

void SetCategoryLookup(std::function<CCategory*(DWORD flag)> lookup) { CategoryLookup() = std::move(lookup); }

int CCategory::AddProblem(int entryType, const std::wstring& key, const std::wstring& valueName,
                          const std::wstring& valueData, const std::wstring& alternateKey, int is32BitEntry) {
  // The skip list is matched in any case: no lower-cased copy of the key is needed.
  if (entryType != EntryType::InvalidShortcut && !IsReportableKey(key)) return -1;
  if (entryType == EntryType::MissingSharedFile && !IsReportableKey(valueName)) return -1;

  const bool isFileProblem = entryType == EntryType::InvalidShortcut || entryType == EntryType::StartMenuShortcut;
  const REGSAM access = ExamineAccess(is32BitEntry);
  HKEY root = nullptr;
  std::wstring subKey;
  if (!isFileProblem) {
    if (!SplitProblemKey(key, root, subKey)) return -1;
    if (IsKeyProtectedBySfc(root, subKey, access)) return -1;
  }

  // Upper-cased only for a list to match it against: most scans have none.
  std::wstring upperKey;
  auto listed = [&](const std::vector<std::wstring>& list) {
    if (list.empty()) return false;
    if (upperKey.empty()) upperKey = mx::ToUpper(key);
    return MatchesKeyList(upperKey, list);
  };
  if (m_pSettings && listed(m_pSettings->excludeList)) return -1;
  // Kept for the thread's next problem: the index takes a copy of its own.
  thread_local std::wstring form;
  form.clear();
  if (!key.empty()) DuplicateForm(key, valueName, valueData, alternateKey, is32BitEntry, form);
  const size_t formHash = ProblemIndex::Hash(form);
  if (IsDuplicateProblem(*this, {form, formHash})) return -1;
  if (m_pSettings && IsHistoryType(entryType) && listed(m_pSettings->tempList)) return -1;

  if (IsUserAdmin() && !IsHistoryType(entryType) && !isFileProblem) {
    // Opened without creating it: a scan never changes the registry, and a key that is missing or that we
    // cannot open for writing could not be repaired anyway.
    CRegistryKey writable;
    writable.m_access = access;
    if (!writable.Open(root, FALSE, subKey)) return -1;
  }

  // Made once it is kept: nearly a problem's whole weight is its texts, and a problem turned away copied them
  // for nothing.
  auto problem = std::make_unique<CProblem>();
  problem->EntryType = entryType;
  problem->Key = key;
  problem->ValueName = valueName;
  problem->ValueData = valueData;
  problem->AlternateKey = alternateKey;
  problem->m_n32BitEntry = is32BitEntry;
  problem->m_pBackupHolder = m_pBackupHolder;
  thread_local std::wstring logLine;  // kept for its room, as form is
  ProblemLogLine(*problem, logLine);
  WriteLogLine(logLine);
  m_arrProblems.push_back(std::move(problem));
  m_duplicateIndex.Append(m_arrProblems, form, formHash);
  m_nProblemsFound.store(static_cast<int>(m_arrProblems.size()), std::memory_order_relaxed);
  if (IScanObserver* observer = ThreadScanObserver())
    observer->OnProblemFound(*m_arrProblems.back(), static_cast<int>(m_arrProblems.size()));
  return static_cast<int>(m_arrProblems.size()) - 1;
}

void ReportScanProgress(const std::wstring& item, BOOL keepCase) {
  const int count = ++ProgressCounter();
  if (count % 27 != 0) return;
  const std::wstring text = keepCase ? item : mx::ToUpper(item);
  win::EnterCriticalSection(&g_csScanItem);
  g_strScanItem = text;
  if (IScanObserver* observer = ScanProgressObserver()) observer->OnCurrentItem(&g_strScanItem);
  win::LeaveCriticalSection(&g_csScanItem);
}

void SetScanProgressObserverProvider(std::function<IScanObserver*()> provider) {
  ProgressObserverProvider() = std::move(provider);
}

void ResetScanProgressCounter() { ProgressCounter() = 0; }

