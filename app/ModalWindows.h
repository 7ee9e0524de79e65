#pragma once
// The modal windows open over the main window, counted for the whole process (an overlay counts without an
// application object): while one is open, nothing a second start or a timer asks for begins under it. Opened
// and closed on the UI thread; read from any.

int ModalWindowCount();
bool AnyModalWindowOpen();

// For a modal level whose end comes from elsewhere (the overlay's hosted dialog closes it); every other one
// uses the scope.
void ModalWindowOpened();
void ModalWindowClosed();

// Counts a modal window for the scope's life, whichever way it ends.
class ModalWindowScope {
 public:
  ModalWindowScope() { ModalWindowOpened(); }
  ~ModalWindowScope() { ModalWindowClosed(); }
  ModalWindowScope(const ModalWindowScope&) = delete;
  ModalWindowScope& operator=(const ModalWindowScope&) = delete;
};
