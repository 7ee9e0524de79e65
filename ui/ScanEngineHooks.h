#pragma once
#include "scan/EngineSettings.h"

// Hands the application object the engine's start-up and exit steps: the manager created with the last
// results loaded, the results saved, a running worker stopped and awaited, the manager deleted.
void RegisterScanEngine();

// The settings of the next scan as the application object holds them now (empty lists without one).
EngineSettings CurrentEngineSettings();
