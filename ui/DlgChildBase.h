#pragma once
// The base of the classic pages inside the main window and the settings window: white background, one text
// colour, no background erase, Enter/Esc that never close a page while the key is still held, and Tab that goes
// through the page's controls as through its window's own.
#include "ui/AfxDialog.h"

class CDlgChildBase : public CDialog {
 public:
  using CDialog::CDialog;

  BOOL OnInitDialog() override;
  void OnOK() override;
  void OnCancel() override;

 protected:
  LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;
  HBRUSH OnCtlColor(HDC dc, HWND control, UINT ctlColorMessage) override;
};
