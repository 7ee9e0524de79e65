/*
 * Registers every control class this layer draws, once per process, by calling each control file's
 * registration function from one place.
 */
#include <mutex>

#include "platform/controls/Controls.h"

namespace gdi::controls {
void RegisterButtonClass();
void RegisterStaticClass();
void RegisterEditClass();
void RegisterComboBoxClass();
void RegisterListViewClass();
void RegisterProgressClass();
void RegisterTooltipClass();
void RegisterDateTimeClass();
void RegisterUpDownClass();
void RegisterAnimationClass();
}  // namespace gdi::controls

namespace gdi {

void RegisterControlClasses() {
  static std::once_flag once;
  // call_once makes every call after the first do nothing; if a registration throws, the flag
  // stays unset and the next call tries again.
  std::call_once(once, [] {
    controls::RegisterButtonClass();
    controls::RegisterStaticClass();
    controls::RegisterEditClass();
    controls::RegisterComboBoxClass();
    controls::RegisterListViewClass();
    controls::RegisterProgressClass();
    controls::RegisterTooltipClass();
    controls::RegisterDateTimeClass();
    controls::RegisterUpDownClass();
    controls::RegisterAnimationClass();
  });
}

}  // namespace gdi
