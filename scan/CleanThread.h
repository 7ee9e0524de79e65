#pragma once
// The repair worker: repairs the selected problems of every category in the scan order, one repair run at a
// time, tells the manager's observer how far it is and ends by telling it whether it completed or was
// stopped. A screen's observer sends everything to its window, so the UI thread must never wait for it.
#include <memory>
#include <string>

#include "platform/base/WinTypes.h"
#include "platform/win/WinDefs.h"

class CScanManager;
class IScanObserver;

// The thread procedure; param is the scan manager, prepared by the repair page (its observer, relinked
// categories, an open undo run). Returns 0; returns at once, telling nobody, while another repair runs.
UINT CleanThreadProc(LPVOID param);

// The manager whose repair the calling thread is running (the worker sets it for its run); the
// newest manager alive otherwise.
CScanManager* CurrentCleanManager();

// Hands a key the repair could not touch to the observer of the run the calling thread performs
// (ThreadScanObserver), to be kept out of later scans; nobody hears it without one.
void ExcludeFromLaterScans(const std::wstring& key);

// Whether a repair run holds the repair guard now.
bool IsRepairRunning();

// What the repair page does when the user starts a repair: a restore point (when one is due; the repair goes
// on without one), the manager's run state and observer, the categories relinked, an undo run opened
// and the worker started. False, with nothing started, when a repair runs already or no undo run could be
// opened (an undo run opened here is closed again when the worker cannot start).
bool StartRepairRun(CScanManager& manager, std::shared_ptr<IScanObserver> observer);

// Starts CleanThreadProc on a worker of normal priority, as the repair page does after opening the undo run:
// the stop event is reset, the thread's id goes to m_dwWorker and a waitable handle to the manager. False
// when a repair runs already or the thread could not start.
bool BeginCleanWorker(CScanManager& manager);
