/*
 * Keeps a per-thread current observer that ThreadScanObserverScope sets and later restores to the
 * previous one, plus a shared do-nothing observer for null.
 */
#include "scan/ScanObserver.h"

namespace {

thread_local IScanObserver* t_observer = nullptr;

}  // namespace

IScanObserver& ObserverOrSilent(IScanObserver* observer) {
  static IScanObserver silent;
  return observer ? *observer : silent;
}

IScanObserver* ThreadScanObserver() { return t_observer; }

ThreadScanObserverScope::ThreadScanObserverScope(IScanObserver* observer) : m_pPrevious(t_observer) {
  t_observer = observer;
}

ThreadScanObserverScope::~ThreadScanObserverScope() { t_observer = m_pPrevious; }
