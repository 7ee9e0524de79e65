/*
 * Installs the scan engine's life-cycle steps as four lambdas passed to SetScanManagerHooks, and
 * fills an EngineSettings from the application object's lists.
 */
#include "ui/ScanEngineHooks.h"

#include <memory>

#include "app/ZUNApp.h"
#include "scan/ResultsFile.h"
#include "scan/ScanManager.h"

void RegisterScanEngine() {
  ScanManagerHooks hooks;
  hooks.create = [] {
    auto manager = std::make_unique<CScanManager>();
    manager->LoadProblemsFromDisk();
    // release hands the raw pointer out, and the destroy hook's delete is what frees it.
    return manager.release();  // the application object owns it until the destroy hook
  };
  hooks.saveProblems = [](CScanManager* manager) {
    // The save and stop hooks do nothing when given a null manager.
    if (manager) SaveProblemsToDisk(*manager);
  };
  hooks.stopWorkersAndWait = [](CScanManager* manager) {
    if (manager) manager->StopWorkerAndWait();
  };
  // delete of a null pointer does nothing, so this hook needs no check.
  hooks.destroy = [](CScanManager* manager) { delete manager; };
  SetScanManagerHooks(std::move(hooks));
}

EngineSettings CurrentEngineSettings() {
  EngineSettings settings;
  if (CZUNApp* app = AfxGetZunApp()) {
    settings.excludeList = app->m_arrExcludeList;
    settings.tempList = app->m_arrTempList;
  }
  return settings;
}
