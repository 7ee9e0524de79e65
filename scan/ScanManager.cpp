/*
 * Owns the category objects of one scan in slots indexed by flag, makes them through a swappable
 * factory and links each to the manager's stop event, undo holder and settings. Each manager
 * registers itself under a mutex as the one the category lookup and CurrentScanManager return. A
 * worker starts suspended so its id and a waitable handle are stored first, and is stopped by
 * signalling the stop event and polling that handle.
 */
#include "scan/ScanManager.h"

#include <array>
#include <mutex>

#include "app/LocalizedStrings.h"
#include "platform/win/Message.h"
#include "platform/win/Thread.h"
#include "scan/ResultsFile.h"
#include "scan/categories/ActiveX.h"
#include "scan/categories/AppPaths.h"
#include "scan/categories/DeepScanCU.h"
#include "scan/categories/DeepScanLM.h"
#include "scan/categories/FileTypes.h"
#include "scan/categories/Fonts.h"
#include "scan/categories/HelpFiles.h"
#include "scan/categories/HistoryLists.h"
#include "scan/categories/SharedFiles.h"
#include "scan/categories/Shortcuts.h"
#include "scan/categories/Software.h"
#include "scan/categories/Sounds.h"
#include "scan/categories/StartMenu.h"
#include "scan/categories/Startup.h"

namespace {

// The manager the problem filter asks for the categories of the current scan: the newest one alive.
std::mutex g_lookupLock;
// Written only under g_lookupLock; the lambda below reads it under the same lock on each call, so
// it follows the newest registration and yields null once that manager unregisters.
CScanManager* g_lookupManager = nullptr;

void RegisterLookup(CScanManager* manager) {
  {
    std::lock_guard<std::mutex> guard(g_lookupLock);
    g_lookupManager = manager;
  }
  SetCategoryLookup([](DWORD flag) -> CCategory* {
    std::lock_guard<std::mutex> guard(g_lookupLock);
    return g_lookupManager ? g_lookupManager->GetCategory(flag) : nullptr;
  });
}

void UnregisterLookup(CScanManager* manager) {
  std::lock_guard<std::mutex> guard(g_lookupLock);
  // An older manager destroyed after a newer one registered leaves the newer registration in
  // place.
  if (g_lookupManager == manager) g_lookupManager = nullptr;
}

}  // namespace

std::unique_ptr<CCategory> CreateCategoryObject(DWORD flag) {
  switch (flag) {
    case CATEGORY_ACTIVEX: return std::make_unique<CActiveX>();
    case CATEGORY_APPPATHS: return std::make_unique<CAppPaths>();
    case CATEGORY_FILETYPES: return std::make_unique<CFileTypes>();
    case CATEGORY_FONTS: return std::make_unique<CFonts>();
    case CATEGORY_HELPFILES: return std::make_unique<CHelpFiles>();
    case CATEGORY_HISTORYLISTS: return std::make_unique<CHistoryLists>();
    case CATEGORY_SHAREDFILES: return std::make_unique<CSharedFiles>();
    case CATEGORY_SHORTCUTS: return std::make_unique<CShortcuts>();
    case CATEGORY_SOFTWARE: return std::make_unique<CSoftware>();
    case CATEGORY_SOUNDS: return std::make_unique<CSounds>();
    case CATEGORY_STARTMENU: return std::make_unique<CStartMenu>();
    case CATEGORY_STARTUP: return std::make_unique<CStartup>();
    case CATEGORY_DEEPSCAN_LM: return std::make_unique<CDeepScanLM>();
    case CATEGORY_DEEPSCAN_CU: return std::make_unique<CDeepScanCU>();
    default: return nullptr;
  }
}

DWORD BuiltCategoryFlags() {
  DWORD flags = 0;
  for (const CategoryInfo& info : kCategoryTable)
    if (CreateCategoryObject(info.flag)) flags |= info.flag;
  return flags;
}

CScanManager::CScanManager() : m_categoryFactory(CreateCategoryObject) {
  m_hStopEvent = win::CreateEvent(nullptr, TRUE, FALSE, nullptr);
  m_backupHolder.m_strTitle = GetLocalizedString(L"AFX_IDS_APP_TITLE");
  m_pBackupHolder = &m_backupHolder;
  RegisterLookup(this);
}

CScanManager::~CScanManager() {
  // Unregistered before the categories go, so the lookup cannot hand out a category being
  // destroyed.
  UnregisterLookup(this);
  DeleteCategories();
  if (m_hStopEvent) win::CloseHandle(m_hStopEvent);
}

CScanManager* CurrentScanManager() {
  std::lock_guard<std::mutex> guard(g_lookupLock);
  return g_lookupManager;
}

void CScanManager::Link(CCategory& category) {
  category.m_pStopEvent = &m_hStopEvent;
  category.m_pBackupHolder = m_pBackupHolder;
  category.m_pSettings = &m_settings;
}

void CScanManager::CreateCategories(int flags, int count) {
  DeleteCategories();
  // Cleared so a stop signalled in the previous run does not end the new one at once.
  win::ResetEvent(m_hStopEvent);
  for (int i = 0; i < kCategoryCount; ++i) {
    const DWORD flag = kCategoryTable[i].flag;
    // A flags value of zero or below creates nothing, leaving every slot empty.
    if (flags > 0 && (static_cast<DWORD>(flags) & flag) && m_categoryFactory)
      SetCategory(flag, m_categoryFactory(flag));
  }
  m_nCategoryCount = count;
}

void CScanManager::SetCategory(DWORD flag, std::unique_ptr<CCategory> category) {
  const int index = CategoryIndexOfFlag(flag);
  // A flag without a slot drops the object along with the parameter.
  if (index < 0) return;
  if (category) {
    Link(*category);
    // Each category's indexes start at the size that category's reached in the last scan.
    static std::array<mx::FlatTextMapSize, kCategoryCount> duplicateSizes, typeKeySizes;
    category->m_duplicateIndex.KeepSizeIn(duplicateSizes[static_cast<size_t>(index)]);
    category->m_typeKeyIndex.KeepSizeIn(typeKeySizes[static_cast<size_t>(index)]);
  }
  m_categories[index] = std::move(category);
}

void CScanManager::RelinkCategories() {
  DWORD mask = 0;
  int count = 0;
  for (int i = 0; i < kCategoryCount; ++i) {
    if (!m_categories[i]) continue;
    if (m_pBackupHolder) m_categories[i]->m_pBackupHolder = m_pBackupHolder;
    mask |= kCategoryTable[i].flag;
    ++count;
  }
  // With no category present, the mask and count keep their earlier values.
  if (count > 0) {
    m_dwCategoryMask = mask;
    m_nCategoryCount = count;
  }
}

void CScanManager::DeleteCategories() {
  for (auto& category : m_categories) category.reset();
}

CCategory* CScanManager::GetCategory(DWORD flag) const {
  const int index = CategoryIndexOfFlag(flag);
  return index < 0 ? nullptr : m_categories[index].get();
}

bool CScanManager::GetCategoryProblems(int flag, std::vector<std::unique_ptr<CProblem>>*& problems,
                                       int& count) const {
  if (flag <= 0) return false;
  CCategory* category = GetCategory(static_cast<DWORD>(flag));
  if (category == nullptr) return false;
  // Points into the category's own vector, valid only while that category sits in its slot.
  problems = &category->m_arrProblems;
  count = static_cast<int>(category->m_arrProblems.size());
  return true;
}

int CScanManager::GetProblemCount() const {
  int total = 0;
  for (const auto& category : m_categories)
    if (category) total += static_cast<int>(category->m_arrProblems.size());
  return total;
}

int CScanManager::GetSelectedProblemCount() const {
  int selected = 0;
  for (const auto& category : m_categories) {
    if (!category) continue;
    for (const auto& problem : category->m_arrProblems)
      if (problem && problem->m_nSelected != 0) ++selected;
  }
  return selected;
}

void CScanManager::ResetRunState() {
  m_pObserver.reset();
  m_nRepairsFailed = 0;
}

bool CScanManager::StartWorker(UINT (*proc)(LPVOID)) {
  // Started suspended so that m_dwWorker and the handle are set before proc can read or clear
  // them.
  win::CWinThread* thread = win::AfxBeginThread(proc, this, win::THREAD_PRIORITY_NORMAL, 0, win::CREATE_SUSPENDED);
  if (thread == nullptr) return false;
  m_dwWorker = thread->m_nThreadID;
  // The manager waits on its own duplicate of the handle rather than on the thread object it gives
  // up.
  SetWorkerThread(win::DuplicateHandle(thread->m_hThread));
  thread->ResumeThread();  // from here the thread owns the object
  return true;
}

void CScanManager::SetWorkerThread(HANDLE thread) { m_workerThread.reset(thread); }

void CScanManager::StopWorkerAndWait() {
  if (!m_workerThread) return;
  win::SetEvent(m_hStopEvent);
  // The worker sends its category messages to windows of this thread: keep answering them while we wait,
  // or it would never reach its end.
  while (win::WaitForSingleObject(m_workerThread.get(), 0) == win::WAIT_TIMEOUT) {
    MSG msg{};
    // Peeking lets Windows deliver messages the worker sends to this thread while PM_NOREMOVE
    // leaves posted ones queued; the handle is polled again every 5 ms.
    win::PeekMessage(&msg, nullptr, 0, 0, PM_NOREMOVE);
    win::Sleep(5);
  }
  // Releasing the handle makes a later call return at once.
  m_workerThread.reset();
}
