/*
 * Puts text on the clipboard as Unicode text, then tells the user with a localized message box; it
 * returns FALSE, without the message, when the clipboard cannot be opened, allocated or set.
 */
#include "ui/CopyTextToClipboard.h"

#include "app/LocalizedStrings.h"
#include "platform/controls/Clipboard.h"
#include "platform/win/MessageBox.h"

BOOL CopyTextToClipboard(const std::wstring& text, HWND owner) {
  // a clipboard we could not open would make the confirmation a lie
  if (!win::OpenClipboard(owner)) return FALSE;
  win::EmptyClipboard();
  // Two bytes per character plus two zeroed bytes, so the last UTF-16 unit is the terminator: "ab"
  // takes 6 bytes.
  HGLOBAL block = win::GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, 2 * text.size() + 2);
  if (!block) {
    win::CloseClipboard();
    return FALSE;
  }
  auto* bytes = static_cast<unsigned char*>(win::GlobalLock(block));
  for (size_t i = 0; i < text.size(); ++i) {
    // Each character is stored little-endian, low byte first.
    bytes[2 * i] = static_cast<unsigned char>(text[i] & 0xFF);
    bytes[2 * i + 1] = static_cast<unsigned char>((text[i] >> 8) & 0xFF);
  }
  win::GlobalUnlock(block);
  if (!win::SetClipboardData(CF_UNICODETEXT, block)) {
    // Only a successful SetClipboardData hands the block to the clipboard; after a failure it is
    // still ours to free.
    win::GlobalFree(block);
    win::CloseClipboard();
    return FALSE;
  }
  win::CloseClipboard();
  const std::wstring message = GetLocalizedString(L"IDS_CHECKSUM_COPIED");
  const std::wstring title = GetAppTitle();
  win::MessageBox(owner, message.c_str(), title.c_str(), MB_OK);
  return TRUE;
}
