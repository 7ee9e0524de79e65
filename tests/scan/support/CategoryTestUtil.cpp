/*
 * Carries out the declared scan helpers: a scope object saves the global scan switches, the
 * administrator flag and the application's exclusion and temporary lists, applies a test's values
 * and puts the saved ones back in its destructor. RunCategoryScan runs one category inside such a
 * scope, linked to the scope's engine settings and with WOW64 file-system redirection off, then
 * restores the category's link and copies out its problems.
 */
#include "scan/support/CategoryTestUtil.h"

#include "app/AppSettings.h"
#include "app/SystemUtils.h"
#include "app/ZUNApp.h"
#include "platform/registry/RegistryControl.h"

namespace mxtest {

ScanSettingsScope::ScanSettingsScope(const ScanSettings& settings) {
  // With no application object in the test, the scope makes its own and keeps it alive for its
  // lifetime.
  app_ = AfxGetZunApp();
  if (!app_) {
    ownedApp_ = std::make_unique<CZUNApp>();
    app_ = ownedApp_.get();
  }
  skipEmptyKeys_ = SetChkSkipEmptyKeys;
  removableMedia_ = SetChkREmovableMedia;
  admin_ = mx::reg::UserIsAdmin();
  excludeList_ = app_->m_arrExcludeList;
  tempList_ = app_->m_arrTempList;

  SetChkSkipEmptyKeys = settings.skipEmptyKeys ? 1 : 0;
  SetChkREmovableMedia = settings.removableMediaValid ? 1 : 0;
  mx::reg::SetUserIsAdmin(settings.admin);
  app_->m_arrExcludeList = settings.excludeList;
  app_->m_arrTempList = settings.tempList;
  // A second copy of the lists, for categories that read them through their settings pointer
  // instead of the application.
  engine_.excludeList = settings.excludeList;
  engine_.tempList = settings.tempList;
}

ScanSettingsScope::~ScanSettingsScope() {
  SetChkSkipEmptyKeys = skipEmptyKeys_;
  SetChkREmovableMedia = removableMedia_;
  mx::reg::SetUserIsAdmin(admin_);
  app_->m_arrExcludeList = excludeList_;
  app_->m_arrTempList = tempList_;
}

// The scope lives until the problems are copied, so the scan runs under the test's settings from
// start to end.
std::vector<CProblem> RunCategoryScan(CCategory& category, const ScanSettings& settings, int* scanResult) {
  ScanSettingsScope scope(settings);
  // The previous link is put back after the scan, so the category does not keep pointing into the
  // destroyed scope.
  const EngineSettings* linked = category.m_pSettings;
  category.m_pSettings = &scope.engine();
  void* redirection = nullptr;
  const BOOL redirected = DisableWow64Redirection(&redirection);
  const int result = category.Scan();
  // Only a successful disable is reverted.
  if (redirected) RevertWow64Redirection(redirection);
  category.m_pSettings = linked;
  if (scanResult) *scanResult = result;
  std::vector<CProblem> problems;
  problems.reserve(category.m_arrProblems.size());
  // Copies of the problems outlive the category, which ScanCategory destroys on return.
  for (const auto& problem : category.m_arrProblems) problems.push_back(*problem);
  return problems;
}

}  // namespace mxtest
