#pragma once
// Holding back the saves of this process's registry: while a hold is taken no save writes the registry files
// (neither the background saver, nor a flush, nor the save at exit), so that a caller can first put on the
// disk what must land before the changes do (the record that undoes them). The changes stay in memory; the
// hold's end saves them, or forgets them when what had to land first could not be written. A process forked
// while a hold is taken inherits it and saves nothing either.
#include "platform/base/WinTypes.h"

namespace mx::reg {

class SaveHold {
 public:
  SaveHold();
  // A hold still taken ends here and saves what is pending, so that a path which forgot to end it loses no
  // change.
  ~SaveHold();
  SaveHold(const SaveHold&) = delete;
  SaveHold& operator=(const SaveHold&) = delete;

  // Ends the hold and saves every change now: what FlushRegistry returns (ERROR_IO_PENDING while another hold
  // is still taken).
  LONG Release();
  // Ends the hold and forgets every change not saved yet, also one made before the hold was taken (flush
  // first to keep those): the changed files are read again as they are on the disk.
  void Discard();

  // Whether a hold is taken in this process. Saves then change no file and return ERROR_IO_PENDING.
  static bool Active();

 private:
  bool held_ = true;
};

}  // namespace mx::reg
