/*
 * Deep scan of all of HKEY_CURRENT_USER, from an empty path, in one view.
 */
#include "scan/categories/DeepScanCU.h"

CDeepScanCU::CDeepScanCU() : CDeepScan(HKEY_CURRENT_USER, L"", L"HKEY_CURRENT_USER", EntryType::MissingUserFile) {}
