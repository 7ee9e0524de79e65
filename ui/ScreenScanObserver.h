#pragma once
// The scan engine's observer as the screens use it: every report of a worker reaches the screen's window as
// the engine messages (EngineMessages.h), a repair page's progress bar and count text follow the repair, the
// application object's running flags and exclusion list follow the runs, and a question becomes a message
// box (over the box owner when one is set). Made without a window it only keeps the flags and the list and
// shows the boxes.
#include <atomic>
#include <string>

#include "platform/win/WinDefs.h"
#include "scan/ScanObserver.h"

namespace win {
class CWnd;
}

class CScreenScanObserver : public IScanObserver {
 public:
  // None of them is owned; each must outlive the runs observed.
  explicit CScreenScanObserver(HWND screen = nullptr, win::CWnd* progressBar = nullptr,
                               win::CWnd* countText = nullptr);

  void OnScanStarted() override;
  void OnScanDone(bool stopped) override;
  void OnCategoryNext() override;
  void OnCategoryStarted(DWORD flag, bool scanning) override;
  void OnCategoryFinished(DWORD flag) override;
  void OnCurrentItem(const std::wstring* item) override;
  void OnRepairStarted(int rows) override;
  void OnRepairRowDone(int row) override;
  void OnProblemsProcessed(int processed, int total) override;
  void OnKeyExcluded(const std::wstring& key) override;
  void OnRepairDone(bool stopped) override;
  int Ask(const std::wstring& text, const std::wstring& caption, UINT type) override;

  // The window the user works in when the engine asks on its thread (a restore, the jump to the registry
  // editor): its boxes belong to it, shown over it and keeping it from input while they wait.
  void SetBoxOwner(HWND owner) { m_hBoxOwner = owner; }

 private:
  HWND m_hScreen;
  HWND m_hBoxOwner = nullptr;
  win::CWnd* m_pProgressBar;
  win::CWnd* m_pCountText;
  std::atomic<const std::wstring*> m_pLastItem{nullptr};  // the text the last item message named
};
