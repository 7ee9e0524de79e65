#pragma once
// The deep scan of HKEY_LOCAL_MACHINE\SOFTWARE (EntryType::MissingMachineFile), in both views on 64-bit Windows.
#include "scan/categories/DeepScan.h"

class CDeepScanLM : public CDeepScan {
 public:
  CDeepScanLM();
};
