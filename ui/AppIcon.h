#pragma once
// The program's own icon (resource 100) as a window's big and small icon, held for as long as the window's
// object lives.
#include "platform/win/WinDefs.h"

class CAppIcon {
 public:
  CAppIcon();
  ~CAppIcon();
  CAppIcon(const CAppIcon&) = delete;
  CAppIcon& operator=(const CAppIcon&) = delete;

  // WM_SETICON, big and small.
  void SetOn(HWND hwnd) const;
  HICON Get() const { return m_hIcon; }

 private:
  HICON m_hIcon = nullptr;
};
