#pragma once
// The repair page: the classic page the main window shows while the problems marked for repair are repaired.
// It makes a restore point, opens the undo run, starts the engine's repair worker and shows its progress;
// when the worker ends it closes the undo run, settles the problems that are left and sends the main window
// on to the results or the home screen.
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "mainwnd/ScreenHost.h"
#include "platform/controls/AfxControls.h"
#include "scan/Problem.h"
#include "ui/DlgChildBase.h"
#include "ui/DlgTemplateLayout.h"
#include "ui/MyHoverButton.h"

class CScanManager;

inline constexpr UINT IDD_REPAIR_PAGE = 413;
inline constexpr UINT IDC_BTN_STOP_REPAIR = 239;
inline constexpr int IDC_REPAIR_PROGRESS_HIDDEN = 325;
inline constexpr int IDC_REPAIR_PROGRESS = 327;
inline constexpr int IDC_REPAIR_STATUS = 361;
inline constexpr int IDC_REPAIR_HEADING = 339;
inline constexpr int IDC_REPAIR_COUNT = 357;
inline constexpr int IDC_REPAIR_ANIMATION = 1009;
inline constexpr UINT IDR_REPAIR_ANIMATION = 210;

class CCleanWizard1Dlg : public CDlgChildBase {
 public:
  CCleanWizard1Dlg();

  void SetHost(IScreenHost* host) { m_pHost = host; }

  BOOL OnInitDialog() override;
  // The count line: how many problems are marked for repair.
  void ShowSelectedCount();
  // The run's progress bar shown, the hidden status bar kept hidden and disabled: the page as a run starts.
  void ShowRunProgressBar();
  // The start: restore point, navigation locked, the manager's window handles, the undo run and the worker.
  // A request while a run is pending or running is only logged.
  void OnRunRepair();
  void OnStopRepair();
  LRESULT OnCleanCompleted();
  LRESULT OnCleanStopped();

  // Whether Wine holds the prefix now; when it does, the user is told why nothing can be repaired and the
  // main window is sent back to the results.
  bool RefusedWhileWineRuns();

  // A run was asked for and has not ended yet (set on this thread before the undo run opens).
  bool IsRepairBusy() const { return m_bRepairPending; }

  // The count text "IDS_TOTAL_SELECTED_FOR_CLEAN" for a count: the plural "s" unless it is exactly 1.
  static std::wstring SelectedCountText(int count);
  // The failed problems that stay listed: the history-list entries among them go into the temporary list so
  // the next scan does not report them again. Returns how many keys were added.
  static int RememberFailedHistoryEntries(const CScanManager& manager, std::vector<std::wstring>& tempList);
  // After a completed run that left problems: the keys of the problems the run repaired (selected at its start,
  // gone from the list now) go into the temporary list, remembered for the next scan. Returns how many.
  int MoveRepairedToTempList(const CScanManager& manager, std::vector<std::wstring>& tempList) const;

  CProgressCtrl m_progressHidden;
  CProgressCtrl m_progressRepair;
  CStatic m_stcStatus;
  CMyHoverButton m_btnStop;
  CDlgTemplateLayout m_layout;
  CStatic m_stcHeading;
  CAnimateCtrl m_animBusy;

  // Called after a run's undo record was written, so the backup screen lists it (the main window sets it).
  std::function<void()> m_onUndoRunRecorded;

 protected:
  LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

 private:
  void OnPaint();
  // The common end of a run: the undo run closed (its record on the disk, then the registry saved with the
  // run's changes; a run whose record could not be written is taken back and its problems listed again),
  // settings saved, navigation free, the list settled and saved; returns how many repairs of the run failed.
  int FinishRun(bool completed);
  // Gives up a start that could not open its undo run or its worker.
  void AbandonStart(const wchar_t* why);
  // Puts back what a run that changed nothing would otherwise leave: the counters and the failure marks.
  void ForgetUnchangedRun(CScanManager& manager);
  // After a run that was taken back: every problem listed as the run found it, and the time of the last scan
  // as it was (taking the run back forgot what the registry held unsaved).
  void PutBackListsAtStart(CScanManager& manager);
  void TellWineHoldsThePrefix();
  // The backup stage marked failed and the status line saying why nothing was repaired, drawn at once.
  void ShowUndoRecordFailed();
  void Tell(const std::wstring& text);

  IScreenHost* m_pHost = nullptr;
  bool m_bRepairPending = false;
  // The last run's undo record could not be written and the run was taken back: the backup stage shows it
  // failed until the next run starts.
  bool m_bUndoRecordFailed = false;
  // What the run started from, to tell whether it changed anything.
  int m_nSelectedAtStart = 0;
  // The problems selected for the run, by address (only compared, never followed) with their keys.
  std::vector<std::pair<const CProblem*, std::wstring>> m_selectedAtStart;
  // Each category's list as the run found it, and the time of the last scan then, for a run taken back.
  std::vector<std::pair<DWORD, std::vector<CProblem>>> m_listsAtStart;
  bool m_bScanTimeAtStart = false;
  SYSTEMTIME m_scanTimeAtStart{};
  DWORD m_dwFixedTillDateAtStart = 0;
  DWORD m_dwFixedLastAtStart = 0;
};
