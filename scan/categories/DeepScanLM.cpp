/*
 * Deep scan of HKEY_LOCAL_MACHINE\SOFTWARE, run in both views under WOW64.
 */
#include "scan/categories/DeepScanLM.h"

CDeepScanLM::CDeepScanLM()
    : CDeepScan(HKEY_LOCAL_MACHINE, L"SOFTWARE", L"HKEY_LOCAL_MACHINE", EntryType::MissingMachineFile) {}
