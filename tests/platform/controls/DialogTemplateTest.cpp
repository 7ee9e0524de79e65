/*
 * Checks the dialog-template pipeline from resource to window. LoadDialogTemplate gives the
 * compiled bytes of a numbered template. DecodeDialogTemplate turns those bytes into a structure
 * that EncodeDialogTemplate writes back byte for byte, and ParseDialogText builds the same
 * structure from text, refusing bad input with a message that names the line.
 * CreateTemplateControls and CreateDialogFromTemplate then make windows from a decoded template,
 * scaling dialog units by base units. The dialog case checks that the controls exist, and that the
 * focus and the parameter arrive, by the time of WM_INITDIALOG.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/controls/DialogTemplate.h"
#include "platform/gdi/Gdi.h"
#include "platform/win/Wnd.h"
#include "tests/platform/controls/ControlTestWindow.h"

namespace {

// Reads a little-endian WORD at a byte offset; vector::at throws past the end rather than reading
// beyond the bytes.
WORD W(const std::vector<BYTE>& b, size_t at) { return static_cast<WORD>(b.at(at) | (b.at(at + 1) << 8)); }
// Two such WORDs, low one first, make the DWORD.
DWORD D(const std::vector<BYTE>& b, size_t at) { return W(b, at) | (static_cast<DWORD>(W(b, at + 2)) << 16); }

}  // namespace

// The byte layout layout code reads: header fields and the first item at their extended-template offsets.
TEST(DialogTemplate, CompilesToTheExtendedBinaryLayout) {
  auto bytes = gdi::LoadDialogTemplate(412);
  ASSERT_TRUE(bytes);
  const auto& b = *bytes;
  // Offsets follow the extended dialog template: version 1 at 0, the 0xFFFF signature at 2, style
  // at 12, item count at 16, then x, y, cx and cy at 18 to 24.
  EXPECT_EQ(W(b, 0), 1);
  EXPECT_EQ(W(b, 2), 0xFFFF);
  EXPECT_TRUE(D(b, 12) & DS_SETFONT);
  EXPECT_EQ(W(b, 16), 21);
  EXPECT_EQ(W(b, 22), 427);
  EXPECT_EQ(W(b, 24), 198);
  // variable part: no menu, no class, empty title, then 9 points, weight, italic, charset, "Arial"
  size_t at = 26;
  // Menu, class and title are each one zero WORD when empty, so the point size falls at 32 and the
  // weight at 34; italic and charset take a byte each, which puts the face name at 26 + 12 = 38.
  EXPECT_EQ(W(b, at), 0);
  EXPECT_EQ(W(b, at + 2), 0);
  EXPECT_EQ(W(b, at + 4), 0);
  EXPECT_EQ(W(b, at + 6), 9);
  EXPECT_EQ(W(b, at + 8), 400);
  at += 12;
  std::wstring face;
  while (W(b, at)) face.push_back(W(b, at)), at += 2;
  EXPECT_EQ(face, L"Arial");
  // Skips the face's terminator and rounds up to a DWORD boundary: "Arial" ends at 38 + 10 = 48,
  // and (48 + 2 + 3) & ~3 gives 52, where the first item begins.
  at = (at + 2 + 3) & ~size_t(3);
  // Within an item, help id, extended style and style take bytes 0 to 11, x, y, cx and cy bytes 12
  // to 19, and the DWORD id byte 20; after them 0xFFFF followed by an ordinal names the class.
  EXPECT_EQ(W(b, at + 12), 59);
  EXPECT_EQ(W(b, at + 14), 24);
  EXPECT_EQ(W(b, at + 16), 142);
  EXPECT_EQ(D(b, at + 20), 289u);
  EXPECT_EQ(W(b, at + 24), 0xFFFF);
  EXPECT_EQ(W(b, at + 26), 0x0080) << "Button as an ordinal";
  EXPECT_EQ(D(b, at + 8) & BS_TYPEMASK, BS_3STATE);

  auto bare = gdi::ParseDialogText("DIALOG 0 0 10 20\nSTYLE WS_POPUP\n");
  ASSERT_TRUE(bare);
  auto bareBytes = gdi::EncodeDialogTemplate(*bare);
  EXPECT_FALSE(D(bareBytes, 12) & DS_SETFONT);
  // The 26 header bytes plus the three empty WORDs for menu, class and title give 32.
  EXPECT_EQ(bareBytes.size(), 32u) << "no font part without DS_SETFONT";
}

TEST(DialogTemplate, EveryResourceTemplateRoundTrips) {
  int count = 0;
  for (const auto& entry : std::filesystem::directory_iterator(MX_SOURCE_DIR "/res/dialogs")) {
    // Each file's stem must be a numeric template id; std::stoul throws on any other name.
    UINT id = static_cast<UINT>(std::stoul(entry.path().stem().string()));
    auto bytes = gdi::LoadDialogTemplate(id);
    ASSERT_TRUE(bytes) << id;
    auto decoded = gdi::DecodeDialogTemplate(*bytes);
    ASSERT_TRUE(decoded) << id;
    // Re-encoding must give the resource's exact bytes, so the decoder has to keep every field the
    // encoder writes.
    EXPECT_EQ(gdi::EncodeDialogTemplate(*decoded), *bytes) << id;
    ++count;
  }
  EXPECT_GE(count, 9);
  HRSRC res = win::FindResource(nullptr, 406, RT_DIALOG);
  ASSERT_NE(res, nullptr);
  EXPECT_GT(win::SizeofResource(nullptr, res), 26u);
  const auto* locked = static_cast<const BYTE*>(win::LockResource(win::LoadResource(nullptr, res)));
  ASSERT_NE(locked, nullptr);
  // Only the first four bytes are copied, which is enough to read the signature at offset 2.
  EXPECT_EQ(W(std::vector<BYTE>(locked, locked + 4), 2), 0xFFFF);
  EXPECT_EQ(win::FindResource(nullptr, 9999, RT_DIALOG), nullptr);
  EXPECT_FALSE(gdi::DecodeDialogTemplate({}));
}

TEST(DialogTemplate, MalformedTextIsRefusedWithTheLine) {
  const char* kBad[] = {
      "STYLE WS_POPUP\n",                                   // no DIALOG
      "DIALOG 0 0 10\n",                                    // three numbers
      "DIALOG 0 0 10 99999\n",                              // out of range
      "DIALOG 0 0 10 10\nSTYLE WS_NOPE\n",                  // unknown style
      "DIALOG 0 0 10 10\nCAPTION \"open\n",                 // unterminated text
      "DIALOG 0 0 10 10\nCONTROL 70000 Button \"x\" 1 1 1 1 0\n",
      "DIALOG 0 0 10 10\nCONTROL 1 Button \"x\" 1 1 1 0\n",  // missing style
      "DIALOG 0 0 10 10\nFONT 0 \"Arial\"\n",
      "DIALOG 0 0 10 10\nWHATEVER\n",
  };
  for (const char* text : kBad) {
    std::string why;
    EXPECT_FALSE(gdi::ParseDialogText(text, &why)) << text;
    EXPECT_NE(why.find("line "), std::string::npos) << text;
  }
  // Halving a valid template leaves the decoder short of bytes for what the rest of the template
  // holds.
  std::vector<BYTE> cut = *gdi::LoadDialogTemplate(412);
  cut.resize(cut.size() / 2);
  EXPECT_FALSE(gdi::DecodeDialogTemplate(cut)) << "a template cut short";
}

TEST(DialogTemplate, ControlsAreCreatedInTemplateZOrder) {
  gditest::TestWindow w(600, 400);
  auto t = gdi::DecodeDialogTemplate(*gdi::LoadDialogTemplate(412));
  ASSERT_TRUE(t);
  EXPECT_EQ(gdi::CreateTemplateControls(w.hwnd(), *t, 6, 15), 21);
  // GW_CHILD gives the topmost child and GW_HWNDNEXT walks down the Z order, so the first template
  // item must be on top.
  HWND c = win::GetWindow(w.hwnd(), GW_CHILD);
  for (const auto& item : t->items) {
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(static_cast<DWORD>(win::GetDlgCtrlID(c)), item.id);
    c = win::GetWindow(c, GW_HWNDNEXT);
  }
  RECT r{};
  win::GetWindowRect(win::GetDlgItem(w.hwnd(), 289), &r);
  // With base units 6 x 15, the width is 142 * 6 / 4 = 213 pixels and the height 10 * 15 / 8 = 150
  // / 8 = 18 after integer division.
  EXPECT_EQ(r.right - r.left, 142 * 6 / 4);
  EXPECT_EQ(r.bottom - r.top, 10 * 15 / 8);
}

namespace {
class RecordingDialog : public win::CWnd {
 public:
  // Counts the children and keeps wParam, the control to focus, and lParam, the creation
  // parameter, as WM_INITDIALOG delivers them; every other message goes on to CWnd.
  LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override {
    if (msg == WM_INITDIALOG) {
      childrenAtInit = 0;
      for (HWND c = win::GetWindow(m_hWnd, GW_CHILD); c; c = win::GetWindow(c, GW_HWNDNEXT)) ++childrenAtInit;
      focus = reinterpret_cast<HWND>(wParam);
      param = lParam;
      return TRUE;
    }
    return CWnd::WindowProc(msg, wParam, lParam);
  }
  // Stays -1 until WM_INITDIALOG arrives, so a dialog that never sends it fails the count check.
  int childrenAtInit = -1;
  HWND focus = nullptr;
  LPARAM param = 0;
};
}  // namespace

// The add-entry dialog: Arial 8, 258 x 151 dialog units.
TEST(DialogTemplate, DialogsAreMadeInDialogUnitsOfTheirFont) {
  RecordingDialog dialog;
  HWND h = gdi::CreateDialogFromTemplate(376, nullptr, &dialog, 42);
  ASSERT_NE(h, nullptr);
  auto t = gdi::DecodeDialogTemplate(*gdi::LoadDialogTemplate(376));
  SIZE base = gdi::DialogBaseUnits(gdi::TemplateFont(*t));
  EXPECT_GT(base.cx, 0);
  RECT rc{};
  win::GetClientRect(h, &rc);
  // The client area is the template's 258 x 151 dialog units, converted with the font's base
  // units: x by cx / 4 and y by cy / 8.
  EXPECT_EQ(rc.right, 258 * base.cx / 4);
  EXPECT_EQ(rc.bottom, 151 * base.cy / 8);
  EXPECT_EQ(dialog.childrenAtInit, static_cast<int>(t->items.size())) << "controls exist before WM_INITDIALOG";
  EXPECT_EQ(dialog.focus, win::GetDlgItem(h, 306)) << "the first tab stop";
  EXPECT_EQ(dialog.param, 42);
  RECT combo{};
  win::GetWindowRect(win::GetDlgItem(h, 306), &combo);
  EXPECT_LT(combo.bottom - combo.top, 30) << "a drop-down list shows only its field; the rest is the list's";
  EXPECT_EQ(win::SendMessage(win::GetDlgItem(h, 311), WM_GETFONT, 0, 0),
            reinterpret_cast<LRESULT>(gdi::TemplateFont(*t)));
  LOGFONTW lf;
  win::GetObject(gdi::TemplateFont(*t), sizeof lf, &lf);
  EXPECT_EQ(lf.lfHeight, -11) << "8 points at 96 DPI";

  // without DS_SETFONT: 8-point Tahoma
  auto bare = gdi::ParseDialogText("DIALOG 0 0 10 10\n");
  win::GetObject(gdi::TemplateFont(*bare), sizeof lf, &lf);
  EXPECT_EQ(std::wstring(lf.lfFaceName), L"Tahoma");
  EXPECT_EQ(lf.lfHeight, -11);
  // An id with no template makes no window.
  EXPECT_EQ(gdi::CreateDialogFromTemplate(9999, nullptr), nullptr);
}
