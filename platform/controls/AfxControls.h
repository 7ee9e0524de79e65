/*
 * Wraps the control windows in the class library's shapes: each wrapper method sends one message
 * to m_hWnd through Send and casts the reply back to the caller's type. CControlWnd creates every
 * control class except the tooltip as a child window, after the control window classes are
 * registered. CImageList owns its handle, and the list view's SetImageList borrows that handle.
 * The free functions in win look up a dialog item and send it the check-box messages.
 */
#pragma once
// The class library's control classes: thin objects over the control windows, each call one message.
#include <string>

#include "platform/controls/Controls.h"
#include "platform/gdi/DC.h"
#include "platform/win/Message.h"
#include "platform/win/Window.h"
#include "platform/win/Wnd.h"

namespace win {
// Returns FALSE only when the dialog has no child with this id. Otherwise it sends BM_SETCHECK and
// reports TRUE whatever the button makes of the value.
inline BOOL CheckDlgButton(HWND dialog, int id, UINT check) {
  HWND button = GetDlgItem(dialog, id);
  if (!button) return FALSE;
  SendMessage(button, BM_SETCHECK, check, 0);
  return TRUE;
}
// A missing item reads as 0, the same as an unchecked button.
inline UINT IsDlgButtonChecked(HWND dialog, int id) {
  HWND button = GetDlgItem(dialog, id);
  return button ? static_cast<UINT>(SendMessage(button, BM_GETCHECK, 0, 0)) : 0;
}
}  // namespace win

// Common to the control classes: creation as a child with a class of ours.
class CControlWnd : public win::CWnd {
 protected:
  // Registers the control window classes before CreateEx looks up cls. WS_CHILD is always added,
  // so callers cannot make a top-level control this way.
  BOOL CreateControl(LPCWSTR cls, LPCWSTR text, DWORD style, const RECT& rect, win::CWnd* parent, UINT id,
                     DWORD exStyle = 0) {
    gdi::RegisterControlClasses();
    return CreateEx(exStyle, cls, text, style | WS_CHILD, rect, parent, id);
  }
  // Sends synchronously to this control's own window. Every wrapper below goes through it.
  LRESULT Send(UINT msg, WPARAM w = 0, LPARAM l = 0) const { return win::SendMessage(m_hWnd, msg, w, l); }
};

class CButton : public CControlWnd {
 public:
  BOOL Create(LPCWSTR text, DWORD style, const RECT& rect, win::CWnd* parent, UINT id) {
    return CreateControl(WC_BUTTON, text, style, rect, parent, id);
  }
  int GetCheck() const { return static_cast<int>(Send(BM_GETCHECK)); }
  void SetCheck(int check) { Send(BM_SETCHECK, static_cast<WPARAM>(check)); }
  UINT GetState() const { return static_cast<UINT>(Send(BM_GETSTATE)); }
  void SetState(BOOL pushed) { Send(BM_SETSTATE, static_cast<WPARAM>(pushed)); }
  // The low 16 bits of the window style carry the button kind. These are the same bits that
  // BM_SETSTYLE in Button.cpp replaces, leaving the high WS_ bits alone.
  UINT GetButtonStyle() const { return static_cast<UINT>(GetStyle() & 0xFFFF); }
  // Passing redraw as lParam makes the button invalidate itself after the style change. With FALSE
  // the new look waits for the next paint.
  void SetButtonStyle(UINT style, BOOL redraw = TRUE) { Send(BM_SETSTYLE, style, redraw); }
};

class CStatic : public CControlWnd {
 public:
  BOOL Create(LPCWSTR text, DWORD style, const RECT& rect, win::CWnd* parent, UINT id = 0xFFFF) {
    return CreateControl(WC_STATIC, text, style, rect, parent, id);
  }
  HBITMAP SetBitmap(HBITMAP bitmap) {
    // Returns the bitmap the control held before this call.
    return reinterpret_cast<HBITMAP>(Send(STM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(bitmap)));
  }
  HBITMAP GetBitmap() const { return reinterpret_cast<HBITMAP>(Send(STM_GETIMAGE, IMAGE_BITMAP)); }
};

class CEdit : public CControlWnd {
 public:
  BOOL Create(DWORD style, const RECT& rect, win::CWnd* parent, UINT id) {
    return CreateControl(WC_EDIT, L"", style, rect, parent, id);
  }
  void LimitText(int max = 0) { Send(EM_LIMITTEXT, static_cast<WPARAM>(max)); }
  void SetLimitText(UINT max) { Send(EM_SETLIMITTEXT, max); }
  BOOL SetReadOnly(BOOL readOnly = TRUE) { return static_cast<BOOL>(Send(EM_SETREADONLY, static_cast<WPARAM>(readOnly))); }
  // The start position goes in wParam and the end position in lParam.
  void SetSel(int start, int end) { Send(EM_SETSEL, static_cast<WPARAM>(start), end); }
};

class CRichEditCtrl : public CControlWnd {
 public:
  BOOL Create(DWORD style, const RECT& rect, win::CWnd* parent, UINT id) {
    return CreateControl(RICHEDIT_CLASS, L"", style, rect, parent, id);
  }
  // EM_EXLIMITTEXT takes the limit in lParam, with wParam left at 0.
  void LimitText(long max = 0) { Send(EM_EXLIMITTEXT, 0, max); }
};

class CComboBox : public CControlWnd {
 public:
  BOOL Create(DWORD style, const RECT& rect, win::CWnd* parent, UINT id) {
    return CreateControl(WC_COMBOBOX, L"", style, rect, parent, id);
  }
  int AddString(LPCWSTR text) { return static_cast<int>(Send(CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text))); }
  int InsertString(int index, LPCWSTR text) {
    return static_cast<int>(Send(CB_INSERTSTRING, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(text)));
  }
  int DeleteString(UINT index) { return static_cast<int>(Send(CB_DELETESTRING, index)); }
  void ResetContent() { Send(CB_RESETCONTENT); }
  int GetCount() const { return static_cast<int>(Send(CB_GETCOUNT)); }
  int GetCurSel() const { return static_cast<int>(Send(CB_GETCURSEL)); }
  int SetCurSel(int index) { return static_cast<int>(Send(CB_SETCURSEL, static_cast<WPARAM>(index))); }
  int GetLBTextLen(int index) const { return static_cast<int>(Send(CB_GETLBTEXTLEN, static_cast<WPARAM>(index))); }
  // Asks for the length first and allocates one more cell for the terminator. A negative length,
  // the combo box's error value, leaves out empty. Copying through c_str() keeps only the text up
  // to the first null, so unused cells are dropped.
  void GetLBText(int index, std::wstring& out) const {
    int n = GetLBTextLen(index);
    out.clear();
    if (n < 0) return;
    std::wstring buf(static_cast<size_t>(n) + 1, L'\0');
    Send(CB_GETLBTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(buf.data()));
    out.assign(buf.c_str());
  }
  int SetItemData(int index, DWORD_PTR data) {
    return static_cast<int>(Send(CB_SETITEMDATA, static_cast<WPARAM>(index), static_cast<LPARAM>(data)));
  }
  DWORD_PTR GetItemData(int index) const { return static_cast<DWORD_PTR>(Send(CB_GETITEMDATA, static_cast<WPARAM>(index))); }
  int FindStringExact(int start, LPCWSTR text) const {
    return static_cast<int>(Send(CB_FINDSTRINGEXACT, static_cast<WPARAM>(start), reinterpret_cast<LPARAM>(text)));
  }
};

class CProgressCtrl : public CControlWnd {
 public:
  BOOL Create(DWORD style, const RECT& rect, win::CWnd* parent, UINT id) {
    return CreateControl(PROGRESS_CLASS, L"", style, rect, parent, id);
  }
  // Each short is packed as a WORD into the two halves of lParam. For example, SetRange(-1, 100)
  // sends a low word of 0xFFFF and a high word of 100.
  void SetRange(short lower, short upper) { Send(PBM_SETRANGE, 0, MAKELPARAM(static_cast<WORD>(lower), static_cast<WORD>(upper))); }
  // The lower bound goes in wParam and the upper bound in lParam.
  void SetRange32(int lower, int upper) { Send(PBM_SETRANGE32, static_cast<WPARAM>(lower), upper); }
  int SetPos(int pos) { return static_cast<int>(Send(PBM_SETPOS, static_cast<WPARAM>(pos))); }
  int GetPos() const { return static_cast<int>(Send(PBM_GETPOS)); }
  // Moves the position by delta rather than to an absolute value. The control returns the previous
  // position.
  int OffsetPos(int delta) { return static_cast<int>(Send(PBM_DELTAPOS, static_cast<WPARAM>(delta))); }
  int SetStep(int step) { return static_cast<int>(Send(PBM_SETSTEP, static_cast<WPARAM>(step))); }
  int StepIt() { return static_cast<int>(Send(PBM_STEPIT)); }
};

class CToolTipCtrl : public CControlWnd {
 public:
  // Makes a topmost popup with no size, owned by the parent's window or by none when parent is
  // null. It does not go through CreateControl because a tooltip is not a child, but it registers
  // the control classes itself for the same reason.
  BOOL Create(win::CWnd* parent, DWORD style = 0) {
    gdi::RegisterControlClasses();
    return CreateEx(WS_EX_TOPMOST, TOOLTIPS_CLASS, nullptr, WS_POPUP | style, 0, 0, 0, 0,
                    parent ? parent->m_hWnd : nullptr, nullptr);
  }
  // With TTF_IDISHWND the tool is named by its own window handle in uId, and hwnd holds the tool's
  // parent. TTF_SUBCLASS lets the tooltip watch the tool's mouse messages without RelayEvent. A
  // null tool adds nothing and returns FALSE.
  BOOL AddTool(win::CWnd* tool, LPCWSTR text) {
    if (!tool) return FALSE;
    TOOLINFOW info;
    info.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
    info.hwnd = win::GetParent(tool->m_hWnd);
    info.uId = reinterpret_cast<std::uintptr_t>(tool->m_hWnd);
    info.lpszText = const_cast<LPWSTR>(text);
    return static_cast<BOOL>(Send(TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&info)));
  }
  // Finds the tool by the same parent-and-handle pair that AddTool registered, so it only reaches
  // tools added that way. A null tool is a no-op.
  void UpdateTipText(LPCWSTR text, win::CWnd* tool) {
    if (!tool) return;
    TOOLINFOW info;
    info.hwnd = win::GetParent(tool->m_hWnd);
    info.uId = reinterpret_cast<std::uintptr_t>(tool->m_hWnd);
    info.lpszText = const_cast<LPWSTR>(text);
    Send(TTM_UPDATETIPTEXTW, 0, reinterpret_cast<LPARAM>(&info));
  }
  // Forwards a mouse message to the tooltip for tools that are not subclassed.
  void RelayEvent(MSG* msg) { Send(TTM_RELAYEVENT, 0, reinterpret_cast<LPARAM>(msg)); }
  void Activate(BOOL active) { Send(TTM_ACTIVATE, static_cast<WPARAM>(active)); }
  int GetToolCount() const { return static_cast<int>(Send(TTM_GETTOOLCOUNT)); }
};

class CDateTimeCtrl : public CControlWnd {
 public:
  BOOL Create(DWORD style, const RECT& rect, win::CWnd* parent, UINT id) {
    return CreateControl(DATETIMEPICK_CLASS, L"", style, rect, parent, id);
  }
  BOOL SetTime(const SYSTEMTIME* time) {
    // A null time sends GDT_NONE with a null pointer. Any other time is sent as GDT_VALID.
    return static_cast<BOOL>(Send(DTM_SETSYSTEMTIME, time ? GDT_VALID : GDT_NONE, reinterpret_cast<LPARAM>(time)));
  }
  DWORD GetTime(SYSTEMTIME* time) const { return static_cast<DWORD>(Send(DTM_GETSYSTEMTIME, 0, reinterpret_cast<LPARAM>(time))); }
};

class CSpinButtonCtrl : public CControlWnd {
 public:
  BOOL Create(DWORD style, const RECT& rect, win::CWnd* parent, UINT id) {
    return CreateControl(UPDOWN_CLASS, L"", style, rect, parent, id);
  }
  void SetRange32(int lower, int upper) { Send(UDM_SETRANGE32, static_cast<WPARAM>(lower), upper); }
  // The position goes in lParam, and the previous position comes back.
  int SetPos32(int pos) { return static_cast<int>(Send(UDM_SETPOS32, 0, pos)); }
  int GetPos32() const { return static_cast<int>(Send(UDM_GETPOS32)); }
};

class CAnimateCtrl : public CControlWnd {
 public:
  BOOL Create(DWORD style, const RECT& rect, win::CWnd* parent, UINT id) {
    return CreateControl(ANIMATE_CLASS, L"", style, rect, parent, id);
  }
  // The resource id is passed as the lParam value itself. In Animation.cpp, an id of 0 or above
  // 0xFFFF loads nothing, and only 0 counts as success.
  BOOL Open(UINT resourceId) { return static_cast<BOOL>(Send(ACM_OPENW, 0, static_cast<LPARAM>(resourceId))); }
  BOOL Play(UINT from, UINT to, UINT repeat) {
    // Only the low 16 bits of repeat are sent, and Animation.cpp reads them as a signed short.
    // Passing (UINT)-1 gives 0xFFFF, which reads as -1 and plays without end. A to of 0xFFFF also
    // reads as -1 and means the last frame. A repeat of 3 plays the clip three times.
    return static_cast<BOOL>(Send(ACM_PLAY, repeat & 0xFFFF, MAKELPARAM(static_cast<WORD>(from), static_cast<WORD>(to))));
  }
  BOOL Stop() { return static_cast<BOOL>(Send(ACM_STOP)); }
  // Opening resource 0 stops the clip and frees it, and Animation.cpp answers TRUE.
  BOOL Close() { return static_cast<BOOL>(Send(ACM_OPENW, 0, 0)); }
};

// Owns one image list handle. Copying is deleted, so only one object ever destroys it.
class CImageList {
 public:
  CImageList() = default;
  ~CImageList() { DeleteImageList(); }
  CImageList(const CImageList&) = delete;
  CImageList& operator=(const CImageList&) = delete;
  // Destroys any list already held before making the new one. The result tells whether
  // ImageList_Create gave a handle.
  BOOL Create(int cx, int cy, UINT flags, int initial, int grow) {
    DeleteImageList();
    m_hImageList = win::ImageList_Create(cx, cy, flags, initial, grow);
    return m_hImageList != nullptr;
  }
  int Add(CBitmap* bitmap, COLORREF mask) {
    // The colour marks the transparent pixels. A null bitmap adds nothing and returns -1.
    return bitmap ? win::ImageList_AddMasked(m_hImageList, static_cast<HBITMAP>(*bitmap), mask) : -1;
  }
  int Add(CBitmap* bitmap, CBitmap* mask) {
    // A null mask bitmap is passed as nullptr. A null bitmap returns -1.
    return bitmap ? win::ImageList_Add(m_hImageList, static_cast<HBITMAP>(*bitmap), mask ? static_cast<HBITMAP>(*mask) : nullptr) : -1;
  }
  int GetImageCount() const { return win::ImageList_GetImageCount(m_hImageList); }
  BOOL GetImageInfo(int index, IMAGEINFO* info) const { return win::ImageList_GetImageInfo(m_hImageList, index, info); }
  BOOL Draw(CDC* dc, int index, POINT pt, UINT style) {
    // A null dc draws nothing and returns FALSE.
    return dc ? win::ImageList_Draw(m_hImageList, index, dc->m_hDC, pt.x, pt.y, style) : FALSE;
  }
  // Returns FALSE when nothing is held. The handle is cleared whether or not ImageList_Destroy
  // succeeds, so the destructor never destroys it twice.
  BOOL DeleteImageList() {
    if (!m_hImageList) return FALSE;
    BOOL ok = win::ImageList_Destroy(m_hImageList);
    m_hImageList = nullptr;
    return ok;
  }
  HIMAGELIST GetSafeHandle() const { return m_hImageList; }
  operator HIMAGELIST() const { return m_hImageList; }
  // Read directly by CListCtrl::SetImageList.
  HIMAGELIST m_hImageList = nullptr;
};

class CListCtrl : public CControlWnd {
 public:
  BOOL Create(DWORD style, const RECT& rect, win::CWnd* parent, UINT id) {
    return CreateControl(WC_LISTVIEW, L"", style, rect, parent, id);
  }
  int InsertColumn(int column, LPCWSTR heading, int format = LVCFMT_LEFT, int width = -1, int subItem = -1) {
    LVCOLUMNW col;
    // A negative width or subItem leaves LVCF_WIDTH or LVCF_SUBITEM out of the mask, so the
    // control ignores cx and iSubItem. InsertColumn(0, L"Name") sends only the text and format.
    col.mask = LVCF_TEXT | LVCF_FMT | (width >= 0 ? LVCF_WIDTH : 0) | (subItem >= 0 ? LVCF_SUBITEM : 0);
    col.fmt = format;
    col.cx = width;
    col.iSubItem = subItem;
    col.pszText = const_cast<LPWSTR>(heading);
    return static_cast<int>(Send(LVM_INSERTCOLUMNW, static_cast<WPARAM>(column), reinterpret_cast<LPARAM>(&col)));
  }
  int InsertItem(const LVITEMW* item) { return static_cast<int>(Send(LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(item))); }
  // Inserts text only, at position index. The control returns the index it actually used, or -1.
  int InsertItem(int index, LPCWSTR text) {
    LVITEMW item;
    item.mask = LVIF_TEXT;
    item.iItem = index;
    item.pszText = const_cast<LPWSTR>(text);
    return InsertItem(&item);
  }
  int InsertItem(int index, LPCWSTR text, int image) {
    LVITEMW item;
    item.mask = LVIF_TEXT | LVIF_IMAGE;
    item.iItem = index;
    item.pszText = const_cast<LPWSTR>(text);
    item.iImage = image;
    return InsertItem(&item);
  }
  BOOL SetItem(const LVITEMW* item) { return static_cast<BOOL>(Send(LVM_SETITEMW, 0, reinterpret_cast<LPARAM>(item))); }
  BOOL GetItem(LVITEMW* item) const { return static_cast<BOOL>(Send(LVM_GETITEMW, 0, reinterpret_cast<LPARAM>(item))); }
  BOOL SetItemText(int index, int subItem, LPCWSTR text) {
    LVITEMW item;
    item.iSubItem = subItem;
    item.pszText = const_cast<LPWSTR>(text);
    return static_cast<BOOL>(Send(LVM_SETITEMTEXTW, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&item)));
  }
  std::wstring GetItemText(int index, int subItem) const {
    // Reads at most 4096 characters, including the terminator. Longer text comes back cut to that
    // length, and a failed LVM_GETITEMW gives an empty string.
    std::wstring buf(4096, L'\0');
    LVITEMW item;
    item.mask = LVIF_TEXT;
    item.iItem = index;
    item.iSubItem = subItem;
    item.pszText = buf.data();
    item.cchTextMax = static_cast<int>(buf.size());
    if (!GetItem(&item)) return {};
    return std::wstring(buf.c_str());
  }
  BOOL SetItemData(int index, DWORD_PTR data) {
    LVITEMW item;
    item.mask = LVIF_PARAM;
    item.iItem = index;
    item.lParam = static_cast<LPARAM>(data);
    return SetItem(&item);
  }
  DWORD_PTR GetItemData(int index) const {
    LVITEMW item;
    item.mask = LVIF_PARAM;
    item.iItem = index;
    // A failed read returns 0, which cannot be told apart from stored data of 0.
    return GetItem(&item) ? static_cast<DWORD_PTR>(item.lParam) : 0;
  }
  BOOL SetItemState(int index, UINT state, UINT mask) {
    LVITEMW item;
    item.state = state;
    item.stateMask = mask;
    return static_cast<BOOL>(Send(LVM_SETITEMSTATE, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&item)));
  }
  UINT GetItemState(int index, UINT mask) const {
    return static_cast<UINT>(Send(LVM_GETITEMSTATE, static_cast<WPARAM>(index), static_cast<LPARAM>(mask)));
  }
  BOOL SetCheck(int index, BOOL check = TRUE) {
    // State image 2 means checked and 1 means unchecked. Only the LVIS_STATEIMAGEMASK bits change.
    return SetItemState(index, INDEXTOSTATEIMAGEMASK(check ? 2 : 1), LVIS_STATEIMAGEMASK);
  }
  // The state image index sits in bits 12 and up. A checked item gives 0x2000 >> 12 = 2, and 2 - 1
  // = 1, which reads as true. An unchecked item gives 1 - 1 = 0. A state of 0 wraps to a huge
  // unsigned value and reads as not checked.
  BOOL GetCheck(int index) const { return ((GetItemState(index, LVIS_STATEIMAGEMASK) >> 12) - 1) == 1; }
  int GetItemCount() const { return static_cast<int>(Send(LVM_GETITEMCOUNT)); }
  int GetSelectedCount() const { return static_cast<int>(Send(LVM_GETSELECTEDCOUNT)); }
  BOOL DeleteItem(int index) { return static_cast<BOOL>(Send(LVM_DELETEITEM, static_cast<WPARAM>(index))); }
  BOOL DeleteAllItems() { return static_cast<BOOL>(Send(LVM_DELETEALLITEMS)); }
  int GetNextItem(int start, int flags) const {
    return static_cast<int>(Send(LVM_GETNEXTITEM, static_cast<WPARAM>(start), flags));
  }
  int HitTest(LVHITTESTINFO* info) const { return static_cast<int>(Send(LVM_HITTEST, 0, reinterpret_cast<LPARAM>(info))); }
  // Copies the hit flags out only when flags is non-null. The result is the index of the item
  // under pt.
  int HitTest(POINT pt, UINT* flags = nullptr) const {
    LVHITTESTINFO info;
    info.pt = pt;
    int index = HitTest(&info);
    if (flags) *flags = info.flags;
    return index;
  }
  BOOL GetItemRect(int index, RECT* rect, UINT code) const {
    if (!rect) return FALSE;
    // LVM_GETITEMRECT reads which part of the item to measure from rect->left on input, so code
    // goes there before the send. A null rect returns FALSE without sending.
    rect->left = static_cast<LONG>(code);
    return static_cast<BOOL>(Send(LVM_GETITEMRECT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(rect)));
  }
  int GetColumnWidth(int column) const { return static_cast<int>(Send(LVM_GETCOLUMNWIDTH, static_cast<WPARAM>(column))); }
  BOOL SetColumnWidth(int column, int width) {
    // The width travels as the low WORD of lParam. A special negative width such as -1 is sent as
    // 0xFFFF.
    return static_cast<BOOL>(Send(LVM_SETCOLUMNWIDTH, static_cast<WPARAM>(column), MAKELPARAM(static_cast<WORD>(width), 0)));
  }
  BOOL EnsureVisible(int index, BOOL partialOk) {
    return static_cast<BOOL>(Send(LVM_ENSUREVISIBLE, static_cast<WPARAM>(index), partialOk));
  }
  int GetTopIndex() const { return static_cast<int>(Send(LVM_GETTOPINDEX)); }
  int GetCountPerPage() const { return static_cast<int>(Send(LVM_GETCOUNTPERPAGE)); }
  // With a wParam mask of 0, every extended style bit is replaced by style. The previous styles
  // come back.
  DWORD SetExtendedStyle(DWORD style) { return static_cast<DWORD>(Send(LVM_SETEXTENDEDLISTVIEWSTYLE, 0, style)); }
  DWORD GetExtendedStyle() const { return static_cast<DWORD>(Send(LVM_GETEXTENDEDLISTVIEWSTYLE)); }
  // A null list sends nullptr, which removes the image list of that kind. The handle stays owned
  // by the CImageList, whose destructor destroys it, so the CImageList must outlive its use here.
  HIMAGELIST SetImageList(CImageList* list, int which) {
    return reinterpret_cast<HIMAGELIST>(
        Send(LVM_SETIMAGELIST, static_cast<WPARAM>(which), reinterpret_cast<LPARAM>(list ? list->m_hImageList : nullptr)));
  }
  BOOL SetBkColor(COLORREF color) { return static_cast<BOOL>(Send(LVM_SETBKCOLOR, 0, static_cast<LPARAM>(color))); }
  BOOL SetTextColor(COLORREF color) { return static_cast<BOOL>(Send(LVM_SETTEXTCOLOR, 0, static_cast<LPARAM>(color))); }
};
