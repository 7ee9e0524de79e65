/*
 * Pairs each of seven standard message-box button ids with its string key and passes the looked-up
 * text to win::SetMessageBoxButtonText, one call per button.
 */
#include "app/MessageBoxTexts.h"

#include <utility>

#include "app/LocalizedStrings.h"
#include "platform/win/MessageBox.h"

void ApplyMessageBoxTexts() {
  static const std::pair<int, const wchar_t*> kKeys[] = {
      {IDOK, L"IDS_BTN_OK"},         {IDCANCEL, L"IDS_BTN_CANCEL"}, {IDABORT, L"IDS_BTN_ABORT"},
      {IDRETRY, L"IDS_BTN_RETRY"},   {IDIGNORE, L"IDS_BTN_IGNORE"}, {IDYES, L"IDS_YES"},
      {IDNO, L"IDS_NO"},
  };
  for (const auto& [id, key] : kKeys) win::SetMessageBoxButtonText(id, GetLocalizedString(key));
}
