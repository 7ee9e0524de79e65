#pragma once
// The deep scan of the whole of HKEY_CURRENT_USER (EntryType::MissingUserFile), in the native view; only the current
// user's hive, never another user's.
#include "scan/categories/DeepScan.h"

class CDeepScanCU : public CDeepScan {
 public:
  CDeepScanCU();
};
