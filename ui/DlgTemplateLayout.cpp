/*
 * Lays a dialog out again at a given DPI from its RT_DIALOG resource. Bounds-checked little-endian
 * reads parse the header and items, in classic or extended form. Apply then creates the template's
 * font at points × dpi / 72 and measures base units with it. It sizes the dialog and moves and
 * refonts each control, matched by id in template order. Restore gives the dialog and those
 * controls back their previous font and deletes the created one. Two free functions move single
 * controls by fixed scale factors.
 */
#include "ui/DlgTemplateLayout.h"

#include <cmath>
#include <cstring>
#include <optional>
#include <span>
#include <string>

#include "app/DrawingUtils.h"
#include "platform/controls/DialogTemplate.h"
#include "platform/gdi/Gdi.h"
#include "platform/controls/WindowDC.h"
#include "platform/win/Message.h"
#include "platform/win/Window.h"
#include "ui/InputApi.h"

namespace {

constexpr DWORD kSetFont = 0x40;  // DS_SETFONT

// Little-endian reads that fail instead of running past the resource.
class TemplateReader {
 public:
  // Only views the bytes; the resource must outlive the reader.
  explicit TemplateReader(std::span<const BYTE> bytes) : bytes_(bytes) {}
  std::optional<WORD> Word(size_t at) const {
    if (at + 2 > bytes_.size()) return std::nullopt;
    // Bytes 0x34 0x12 read as 0x1234.
    return static_cast<WORD>(bytes_[at] | (bytes_[at + 1] << 8));
  }
  std::optional<DWORD> Dword(size_t at) const {
    auto lo = Word(at), hi = Word(at + 2);
    if (!lo || !hi) return std::nullopt;
    return static_cast<DWORD>(*lo | (static_cast<DWORD>(*hi) << 16));
  }
  std::optional<BYTE> Byte(size_t at) const {
    if (at >= bytes_.size()) return std::nullopt;
    return bytes_[at];
  }
  // A zero-terminated UTF-16 string at *at; *at moves past it.
  std::optional<std::wstring> String(size_t* at) const {
    std::wstring s;
    for (;;) {
      auto w = Word(*at);
      if (!w) return std::nullopt;
      *at += 2;
      if (*w == 0) return s;
      s.push_back(static_cast<wchar_t>(*w));
    }
  }
  // A menu, class or title field: 0 (none), 0xFFFF and an ordinal, or a string. Returns whether one was
  // present.
  std::optional<bool> SkipNameOrOrdinal(size_t* at) const {
    auto w = Word(*at);
    if (!w) return std::nullopt;
    if (*w == 0) {
      *at += 2;
      return false;
    }
    if (*w == 0xFFFF) {
      // The ordinal form is 4 bytes: the 0xFFFF marker and the value.
      if (!Word(*at + 2)) return std::nullopt;
      *at += 4;
      return true;
    }
    if (!String(at)) return std::nullopt;
    return true;
  }
  size_t size() const { return bytes_.size(); }

 private:
  std::span<const BYTE> bytes_;
};

// Used when the template sets no font: 8 points, weight 400, Tahoma.
struct HeaderFont {
  int points = 8;
  int weight = 400;
  BYTE italic = 0;
  std::wstring face = L"Tahoma";
};

struct Header {
  DWORD style = 0;
  DWORD exStyle = 0;
  bool hasMenu = false;
  WORD items = 0;
  WORD cx = 0, cy = 0;
  HeaderFont font;
  // Byte offset of the first item, rounded up to 4.
  size_t firstItem = 0;
};

// Rounds up to a multiple of 4: 25 becomes 28, and 28 stays 28.
size_t Align4(size_t at) { return (at + 3) & ~static_cast<size_t>(3); }

std::optional<Header> ReadHeader(const TemplateReader& r) {
  Header h;
  auto ver = r.Word(0), sig = r.Word(2);
  if (!ver || !sig) return std::nullopt;
  // An extended template begins with version 1 and signature 0xFFFF; its style sits at offset 12,
  // and a classic one's at 0.
  const bool extended = *ver == 1 && *sig == 0xFFFF;
  auto style = r.Dword(extended ? 12 : 0);
  if (!style) return std::nullopt;
  h.style = *style;
  // sizes and items are read at the extended offsets whatever the template is
  auto exStyle = r.Dword(8);
  auto items = r.Word(16), cx = r.Word(22), cy = r.Word(24);
  if (!exStyle || !items || !cx || !cy) return std::nullopt;
  h.exStyle = *exStyle;
  h.items = *items;
  h.cx = *cx;
  h.cy = *cy;
  // The menu, class and title fields start right after the fixed header.
  size_t at = extended ? 26 : 18;
  auto menu = r.SkipNameOrOrdinal(&at);
  if (!menu || !r.SkipNameOrOrdinal(&at) || !r.String(&at)) return std::nullopt;
  h.hasMenu = *menu;
  if (h.style & kSetFont) {
    auto points = r.Word(at);
    if (!points) return std::nullopt;
    at += 2;
    // A points field above 0x7FFF is read as a negative 16-bit value and negated, so 0xFFF8 gives
    // 8.
    h.font.points = *points > 0x7FFF ? 0x10000 - *points : *points;
    // A classic template carries no weight field, so the weight is 0 unless the extended fields
    // follow.
    h.font.weight = 0;
    if (extended) {
      auto weight = r.Word(at);
      auto italic = r.Byte(at + 2);
      if (!weight || !italic || !r.Byte(at + 3)) return std::nullopt;
      h.font.weight = *weight;
      h.font.italic = *italic;
      at += 4;
    }
    auto face = r.String(&at);
    if (!face) return std::nullopt;
    h.font.face = *face;
  }
  h.firstItem = Align4(at);
  return h;
}

struct Item {
  short x = 0, y = 0, cx = 0, cy = 0;
  DWORD id = 0;
};

// The item at *at; *at moves to the next one.
std::optional<Item> ReadItem(const TemplateReader& r, size_t* at) {
  // Within an item, x, y, cx and cy are 16-bit values at 12 to 19 and the id is 32 bits at 20;
  // class and title follow at 24.
  auto x = r.Word(*at + 12), y = r.Word(*at + 14), cx = r.Word(*at + 16), cy = r.Word(*at + 18);
  auto id = r.Dword(*at + 20);
  if (!x || !y || !cx || !cy || !id) return std::nullopt;
  size_t next = *at + 24;
  if (!r.SkipNameOrOrdinal(&next) || !r.SkipNameOrOrdinal(&next)) return std::nullopt;
  auto extra = r.Word(next);
  if (!extra) return std::nullopt;
  // Skips the creation-data length word and that many bytes; the next item starts at the following
  // 4-byte boundary.
  next += 2 + *extra;
  *at = Align4(next);
  // The short casts keep coordinates that the template stores as negative.
  return Item{static_cast<short>(*x), static_cast<short>(*y), static_cast<short>(*cx), static_cast<short>(*cy), *id};
}

std::optional<std::span<const BYTE>> LockTemplate(HINSTANCE module, UINT id) {
  HRSRC res = win::FindResource(module, id, RT_DIALOG);
  if (!res) return std::nullopt;
  const void* data = win::LockResource(win::LoadResource(module, res));
  const DWORD size = win::SizeofResource(module, res);
  if (!data || size == 0) return std::nullopt;
  return std::span<const BYTE>(static_cast<const BYTE*>(data), size);
}

// The dialog's child with the item's id, searched from start (inclusive) down the z-order.
HWND FindFrom(HWND start, DWORD id) {
  // Checks start itself first, then each later sibling.
  for (HWND w = start; w; w = win::GetWindow(w, GW_HWNDNEXT))
    if (static_cast<DWORD>(win::GetDlgCtrlID(w)) == id) return w;
  return nullptr;
}

// Calls f(window, item) for each template item whose control is found in order; stops at the first one
// that is not.
template <class F>
void WalkItems(const TemplateReader& r, const Header& h, HWND dialog, F f) {
  size_t at = h.firstItem;
  HWND previous = nullptr;
  for (WORD i = 0; i < h.items; ++i) {
    auto item = ReadItem(r, &at);
    if (!item) return;
    // Each search resumes after the last control found, so controls must lie in template order. A
    // repeated id matches the next control that has it.
    HWND start = previous ? win::GetWindow(previous, GW_HWNDNEXT) : win::GetWindow(dialog, GW_CHILD);
    HWND control = FindFrom(start, item->id);
    if (!control) return;
    f(control, *item);
    previous = control;
  }
}

// Dialog units to pixels: x units are quarters of baseX and y units eighths of baseY, rounded. 100
// x-units with baseX 7 give 175.
int Scale(int units, int base, double factor) { return static_cast<int>(units * base * factor + 0.5); }

}  // namespace

BOOL CDlgTemplateLayout::Apply(HINSTANCE module, HWND dialog, UINT templateId, double dpi) {
  // Undoes an earlier Apply first, so its font is freed and the old font put back.
  if (m_hDialog) Restore();
  auto bytes = LockTemplate(module, templateId);
  if (!bytes || !win::IsWindow(dialog)) return FALSE;
  TemplateReader reader(*bytes);
  auto header = ReadHeader(reader);
  if (!header) return FALSE;
  m_hInstance = module;
  // Kept for Restore, which reads the template again.
  m_nTemplateId = templateId & 0xFFFF;
  m_hDialog = dialog;

  const HeaderFont& f = header->font;
  // A negative height asks for the character height: 8 points at 144 dpi gives −16.
  m_hFont = win::CreateFont(-static_cast<int>(f.points * dpi / 72 + 0.5), 0, 0, 0, f.weight, f.italic, FALSE, FALSE,
                            DEFAULT_CHARSET, 0, 0, 0, 0, f.face.c_str());
  // The font in use before, which Restore puts back.
  m_hOldFont = reinterpret_cast<HFONT>(win::SendMessage(dialog, WM_GETFONT, 0, 0));
  win::SendMessage(dialog, WM_SETFONT, reinterpret_cast<WPARAM>(m_hFont), TRUE);

  int baseX = 0, baseY = 0;
  {
    PAINTSTRUCT ps;
    HDC dc = win::BeginPaint(dialog, &ps);
    HGDIOBJ old = win::SelectObject(dc, m_hFont);
    TEXTMETRICW tm{};
    win::GetTextMetrics(dc, &tm);
    SIZE sample{};
    static const wchar_t kSample[] = L"abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
    win::GetTextExtentPoint32(dc, kSample, 52, &sample);
    // sample.cx / 26 is twice the average letter width, so adding 1 and halving rounds it. A
    // 312-pixel sample gives (12 + 1) / 2 = 6.
    baseX = (sample.cx / 26 + 1) / 2;
    baseY = tm.tmHeight;
    win::SelectObject(dc, old);
    win::EndPaint(dialog, &ps);
  }

  // The template's client size in pixels.
  RECT rc{0, 0, Scale(header->cx, baseX, 0.25), Scale(header->cy, baseY, 0.125)};
  RECT current{};
  win::GetClientRect(dialog, &current);
  POINT corners[2] = {{current.left, current.top}, {current.left + rc.right, current.top + rc.bottom}};
  win::ClientToScreen(dialog, &corners[0]);
  win::ClientToScreen(dialog, &corners[1]);
  rc = RECT{corners[0].x, corners[0].y, corners[1].x, corners[1].y};
  // The client rectangle, in screen coordinates, grows to the outer window size for the template's
  // style, menu and extended style.
  win::AdjustWindowRectEx(&rc, header->style, header->hasMenu, header->exStyle);
  // A child dialog (a page) is placed in its parent's coordinates; screen coordinates would move it away.
  HWND parent = win::GetParent(dialog);
  if ((win::GetWindowLong(dialog, GWL_STYLE) & WS_CHILD) && parent)
    win::MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&rc), 2);
  win::MoveWindow(dialog, rc.left, rc.top, rc.right - rc.left, rc.bottom - rc.top, TRUE);

  // Stops at the first template item whose control is not found in order; controls before it are
  // already moved.
  WalkItems(reader, *header, dialog, [&](HWND control, const Item& item) {
    win::MoveWindow(control, Scale(item.x, baseX, 0.25), Scale(item.y, baseY, 0.125), Scale(item.cx, baseX, 0.25),
                    Scale(item.cy, baseY, 0.125), TRUE);
    win::SendMessage(control, WM_SETFONT, reinterpret_cast<WPARAM>(m_hFont), TRUE);
  });
  return TRUE;
}

// The font goes back only if the dialog still exists, but the created font is deleted either way.
// Clearing the fields makes a second Restore do nothing.
void CDlgTemplateLayout::Restore() {
  if (!m_hDialog) return;
  if (win::IsWindow(m_hDialog)) {
    win::SendMessage(m_hDialog, WM_SETFONT, reinterpret_cast<WPARAM>(m_hOldFont), TRUE);
    if (auto bytes = LockTemplate(m_hInstance, m_nTemplateId)) {
      TemplateReader reader(*bytes);
      if (auto header = ReadHeader(reader)) {
        WalkItems(reader, *header, m_hDialog, [&](HWND control, const Item&) {
          win::SendMessage(control, WM_SETFONT, reinterpret_cast<WPARAM>(m_hOldFont), TRUE);
        });
      }
    }
  }
  // Deleted only after the dialog and controls were switched back off it.
  if (m_hFont) win::DeleteObject(m_hFont);
  m_hDialog = nullptr;
  m_hFont = nullptr;
  m_hOldFont = nullptr;
}

namespace {

constexpr double kScaleX = 1.5016077;
constexpr double kScaleY = 1.62378;

}  // namespace

// Multiplies by fixed factors and rounds each value up: x 10 becomes ceil(15.016077) = 16. A
// missing control is skipped.
void MoveDlgItemScaled(HWND dialog, int id, double x, double y, double width, double height) {
  HWND control = win::GetDlgItem(dialog, id);
  if (!control) return;
  const double values[] = {std::ceil(x * kScaleX), std::ceil(y * kScaleY), std::ceil(width * kScaleX),
                           std::ceil(height * kScaleY)};
  int v[4];
  for (int i = 0; i < 4; ++i) {
    // a value no window coordinate can hold ends the move silently
    if (!std::isfinite(values[i]) || std::fabs(values[i]) > 1e9) return;
    v[i] = static_cast<int>(values[i]);
  }
  win::MoveWindow(control, v[0], v[1], v[2], v[3], TRUE);
}

void MoveDlgItemScaledToText(HWND dialog, int id, double x, double y, double height) {
  HWND control = win::GetDlgItem(dialog, id);
  if (!control) return;
  // the control's own caption in the user-interface font, plus the fit margin
  const int width = GetTextFitWidth(nullptr, control, L"", 0);
  // The measured width is scaled again by kScaleX, like the position.
  MoveDlgItemScaled(dialog, id, x, y, width, height);
}
