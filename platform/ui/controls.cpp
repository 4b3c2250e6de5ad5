#include "ui/controls.h"

#include "ui/ctl_shared.h"

#include <QWidget>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <cwctype>
#include <map>
#include <memory>
#include <vector>

QWidget* VazUiWidgetOf(HWND h); // the window layer's widget of a window

namespace {

class S_ComboList;

struct S_CtlState {
    HFONT font = nullptr;
    // static
    HICON icon = nullptr;
    const std::vector<std::uint8_t>* bmp = nullptr;
    // button
    bool tracking = false; // the left button went down on it and has not come up yet
    bool pressed = false;  // drawn pushed in
    bool spaceDown = false;
    // combo box
    std::vector<std::pair<std::wstring, DWORD_PTR>> items;
    int sel = -1;
    int dropHeight = 0; // the template's height: room for the dropped list
    std::unique_ptr<S_ComboList> list;
};

std::map<HWND, S_CtlState>& States() {
    static std::map<HWND, S_CtlState> states;
    return states;
}

S_CtlState& State(HWND h) {
    return States()[h];
}

S_CtlState* FindState(HWND h) {
    auto it = States().find(h);
    return it == States().end() ? nullptr : &it->second;
}

HFONT FontOf(HWND h) {
    S_CtlState* s = FindState(h);
    return s && s->font ? s->font : GetDefaultControlFont();
}

// The raised two-pixel edge of a button face; r shrinks by it.
void DrawRaisedEdge(CDC& dc, CRect& r) {
    ctl::DrawDoubleFrame(dc, r, COLOR_BTNHIGHLIGHT, COLOR_3DDKSHADOW, COLOR_3DLIGHT, COLOR_BTNSHADOW);
}

void DrawLabel(CDC& dc, HFONT font, std::wstring_view text, CRect r, UINT format, bool enabled,
               COLORREF colour) {
    ctl::cSelectedFont selected(dc, font);
    dc.SetBkMode(TRANSPARENT);
    if (!enabled) {
        CRect shadow = r;
        shadow.OffsetRect(1, 1);
        dc.SetTextColor(GetSysColor(COLOR_BTNHIGHLIGHT));
        dc.DrawText(text, &shadow, format);
        colour = GetSysColor(COLOR_GRAYTEXT);
    }
    dc.SetTextColor(colour);
    dc.DrawText(text, &r, format);
}

// A black triangle pointing down, centred in r (the drop button's arrow).
void DrawDownArrow(CDC& dc, const CRect& r, COLORREF c) {
    int cx = r.left + (r.Width() - 1) / 2, cy = r.top + (r.Height() - 4) / 2;
    for (int i = 0; i < 4; ++i)
        for (int x = cx - 3 + i; x <= cx + 3 - i; ++x) dc.SetPixel(x, cy + i, c);
}

// ---------------------------------------------------------------------------------------------------------
// Bitmap pictures: a packed ".bmp" file image of 24 or 32 bits a pixel.

// The header is copied out: a file image keeps it at offset 14, which is not aligned for the structure.
bool BitmapInfoOf(const std::vector<std::uint8_t>& bmp, BITMAPINFO& info, const BYTE*& bits) {
    if (bmp.size() < sizeof(BITMAPFILEHEADER) + sizeof(BITMAPINFOHEADER) || bmp[0] != 'B' || bmp[1] != 'M')
        return false;
    BITMAPFILEHEADER fh;
    std::memcpy(&fh, bmp.data(), sizeof fh);
    BITMAPINFOHEADER ih;
    std::memcpy(&ih, bmp.data() + sizeof fh, sizeof ih);
    if (ih.biSize < sizeof ih || ih.biWidth <= 0 || ih.biHeight == 0 || ih.biCompression != 0 ||
        (ih.biBitCount != 24 && ih.biBitCount != 32) || ih.biWidth > 4096 || std::abs(ih.biHeight) > 4096)
        return false;
    std::size_t stride = ((static_cast<std::size_t>(ih.biWidth) * ih.biBitCount + 31) / 32) * 4;
    std::size_t need = stride * static_cast<std::size_t>(std::abs(ih.biHeight));
    if (fh.bfOffBits < sizeof fh + ih.biSize || fh.bfOffBits > bmp.size() || bmp.size() - fh.bfOffBits < need)
        return false;
    info = BITMAPINFO{};
    info.bmiHeader = ih;
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    bits = bmp.data() + fh.bfOffBits;
    return true;
}

// ---------------------------------------------------------------------------------------------------------
// The dropped list of a combo box: a top-level pop-up under the combo box that holds the mouse capture
// while it is open. Hot is the item under the pointer or chosen with the arrow keys; it becomes the
// selection only when the user commits it (a click in the list, Return).

class S_ComboList : public CWnd {
public:
    S_ComboList(HWND combo, int hot) : m_combo(combo), m_hot(hot) {}
    HWND m_combo;
    int m_hot;
    int m_top = 0;
    int m_rows = 0;

    int ItemAt(CPoint p) const {
        CRect rc;
        GetClientRect(&rc);
        if (!rc.PtInRect(p)) return -1;
        int h = std::max(1, CComboBoxItemHeight());
        int i = m_top + (p.y - 1) / h;
        S_CtlState* s = FindState(m_combo);
        return s && i >= 0 && i < static_cast<int>(s->items.size()) ? i : -1;
    }
    int CComboBoxItemHeight() const { return static_cast<int>(ctl::MetricsOf(FontOf(m_combo)).tmHeight); }
    void SetHot(int i) {
        S_CtlState* s = FindState(m_combo);
        if (!s || s->items.empty()) return;
        i = std::clamp(i, 0, static_cast<int>(s->items.size()) - 1);
        m_hot = i;
        if (m_hot < m_top) m_top = m_hot;
        if (m_hot >= m_top + m_rows) m_top = m_hot - m_rows + 1;
        Invalidate(FALSE);
    }

protected:
    LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
};

void CloseList(HWND combo, bool commit, bool notify);

LRESULT S_ComboList::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_PAINT: {
        CPaintDC dc(this);
        CRect rc;
        GetClientRect(&rc);
        dc.FillSolidRect(&rc, GetSysColor(COLOR_WINDOW));
        CBrush frame(GetSysColor(COLOR_WINDOWFRAME));
        dc.FrameRect(&rc, &frame);
        S_CtlState* s = FindState(m_combo);
        if (!s) return 0;
        HFONT font = FontOf(m_combo);
        int h = CComboBoxItemHeight();
        for (int row = 0; row < m_rows; ++row) {
            int i = m_top + row;
            if (i >= static_cast<int>(s->items.size())) break;
            CRect item(1, 1 + row * h, rc.right - 1, 1 + (row + 1) * h);
            bool hot = i == m_hot;
            if (hot) dc.FillSolidRect(&item, GetSysColor(COLOR_HIGHLIGHT));
            item.left += 2;
            DrawLabel(dc, font, s->items[static_cast<std::size_t>(i)].first, item,
                      DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX, true,
                      GetSysColor(hot ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT));
        }
        return 0;
    }
    case WM_ERASEBKGND:
        return 1;
    case WM_MOUSEMOVE:
        if (int i = ItemAt(VAZ_POINT_LPARAM); i >= 0 && i != m_hot) SetHot(i);
        return 0;
    case WM_LBUTTONDOWN: {
        if (ItemAt(VAZ_POINT_LPARAM) >= 0) return 0;
        CRect rc;
        GetClientRect(&rc);
        if (!rc.PtInRect(VAZ_POINT_LPARAM)) CloseList(m_combo, false, true); // a click elsewhere
        return 0;
    }
    case WM_LBUTTONUP: {
        int i = ItemAt(VAZ_POINT_LPARAM);
        if (i >= 0) {
            m_hot = i;
            CloseList(m_combo, true, true);
        }
        return 0;
    }
    case WM_MOUSEWHEEL: {
        int step = GET_WHEEL_DELTA_WPARAM(wParam) > 0 ? -1 : 1;
        S_CtlState* s = FindState(m_combo);
        if (s) m_top = std::clamp(m_top + step, 0, std::max(0, static_cast<int>(s->items.size()) - m_rows));
        Invalidate(FALSE);
        return 0;
    }
    case WM_CAPTURECHANGED:
        if (reinterpret_cast<HWND>(lParam) != m_hWnd) CloseList(m_combo, false, true);
        return 0;
    default:
        return CWnd::DefWindowProc(message, wParam, lParam);
    }
}

void OpenList(HWND combo) {
    S_CtlState* s = FindState(combo);
    if (!s || s->list) return;
    ctl::NotifyParent(combo, CBN_DROPDOWN);
    s = FindState(combo);
    if (!s || s->list || !IsWindow(combo)) return;
    CRect r;
    GetWindowRect(combo, &r);
    int h = static_cast<int>(ctl::MetricsOf(FontOf(combo)).tmHeight);
    int room = std::max(1, (std::max(s->dropHeight - r.Height(), h) - 2) / std::max(h, 1));
    int rows = std::clamp(static_cast<int>(s->items.size()), 1, room);
    auto list = std::make_unique<S_ComboList>(combo, s->sel);
    list->m_rows = rows;
    HWND owner = combo;
    while (HWND p = ::GetParent(owner)) owner = p;
    if (!list->CreateEx(0, nullptr, L"", WS_POPUP, r.left, r.bottom, r.Width(), rows * h + 2, owner, nullptr))
        return;
    // A pop-up list: no frame or title from the window manager.
    if (QWidget* w = VazUiWidgetOf(list->m_hWnd))
        w->setWindowFlags(w->windowFlags() | Qt::FramelessWindowHint | Qt::BypassWindowManagerHint);
    if (s->sel >= 0) list->SetHot(s->sel);
    S_ComboList* raw = list.get();
    s->list = std::move(list);
    raw->ShowWindow(SW_SHOWNA);
    raw->SetCapture();
    InvalidateRect(combo, nullptr, TRUE);
}

void CloseList(HWND combo, bool commit, bool notify = true) {
    S_CtlState* s = FindState(combo);
    if (!s || !s->list) return;
    std::unique_ptr<S_ComboList> list = std::move(s->list);
    int hot = list->m_hot;
    if (::GetCapture() == list->m_hWnd) ReleaseCapture();
    list->DestroyWindow();
    list.reset();
    if (!notify) return;
    InvalidateRect(combo, nullptr, TRUE);
    bool changed = commit && hot >= 0 && hot != s->sel;
    if (changed) s->sel = hot;
    ctl::NotifyParent(combo, commit ? CBN_SELENDOK : CBN_SELENDCANCEL);
    if (changed && IsWindow(combo)) ctl::NotifyParent(combo, CBN_SELCHANGE);
    if (IsWindow(combo)) ctl::NotifyParent(combo, CBN_CLOSEUP);
}

// A user's selection change of a closed combo box.
void SelectByUser(HWND combo, int i) {
    S_CtlState* s = FindState(combo);
    if (!s || s->items.empty()) return;
    i = std::clamp(i, 0, static_cast<int>(s->items.size()) - 1);
    if (i == s->sel) return;
    s->sel = i;
    InvalidateRect(combo, nullptr, TRUE);
    ctl::NotifyParent(combo, CBN_SELCHANGE);
}

void FitComboHeight(HWND combo) {
    S_CtlState& s = State(combo);
    CRect r;
    GetWindowRect(combo, &r);
    HWND parent = ::GetParent(combo);
    POINT tl{r.left, r.top};
    if (parent) ScreenToClient(parent, &tl);
    int h = static_cast<int>(ctl::MetricsOf(FontOf(combo)).tmHeight) + 8;
    if (s.dropHeight == 0) s.dropHeight = r.Height();
    if (r.Height() != h) MoveWindow(combo, tl.x, tl.y, r.Width(), h, TRUE);
}

// ---------------------------------------------------------------------------------------------------------
// System icons, drawn once into 32 x 32 pictures.

enum class E_Icon { Application, Hand, Question, Exclamation, Asterisk };

bool SystemIcon(HICON h, E_Icon& kind) {
    switch (reinterpret_cast<std::uintptr_t>(h)) {
    case 32512:
        kind = E_Icon::Application;
        return true;
    case 32513:
        kind = E_Icon::Hand;
        return true;
    case 32514:
        kind = E_Icon::Question;
        return true;
    case 32515:
        kind = E_Icon::Exclamation;
        return true;
    case 32516:
        kind = E_Icon::Asterisk;
        return true;
    default:
        return false;
    }
}

void FillDisc(CDC& dc, int x0, int y0, COLORREF fill, COLORREF rim) {
    for (int y = 0; y < kIconSize; ++y)
        for (int x = 0; x < kIconSize; ++x) {
            double d = std::hypot(x - 15.5, y - 15.5);
            if (d <= 13.5)
                dc.SetPixel(x0 + x, y0 + y, fill);
            else if (d <= 15.0)
                dc.SetPixel(x0 + x, y0 + y, rim);
        }
}

void IconGlyph(CDC& dc, int x0, int y0, const wchar_t* glyph, COLORREF colour) {
    LOGFONTW lf{};
    lf.lfHeight = -22;
    lf.lfWeight = FW_BOLD;
    std::wcscpy(lf.lfFaceName, L"Arial");
    CFont font;
    font.CreateFontIndirect(&lf);
    CRect r(x0, y0, x0 + kIconSize, y0 + kIconSize);
    DrawLabel(dc, font, glyph, r, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX, true, colour);
}

} // namespace

// ---------------------------------------------------------------------------------------------------------

HICON LoadIcon(HINSTANCE hInstance, LPCTSTR lpIconName) {
    E_Icon kind;
    HICON h = reinterpret_cast<HICON>(const_cast<wchar_t*>(lpIconName));
    if (hInstance || !SystemIcon(h, kind)) return nullptr;
    return h;
}

BOOL DrawIcon(HDC hDC, int x, int y, HICON hIcon) {
    E_Icon kind;
    CDC* dc = CDC::FromHandle(hDC);
    if (!dc || !SystemIcon(hIcon, kind)) return FALSE;
    const COLORREF black = RGB(0, 0, 0), white = RGB(255, 255, 255);
    switch (kind) {
    case E_Icon::Hand:
        FillDisc(*dc, x, y, RGB(224, 0, 0), RGB(128, 0, 0));
        for (int i = -6; i <= 6; ++i)
            for (int t = -1; t <= 1; ++t) {
                dc->SetPixel(x + 16 + i + t, y + 16 + i, white);
                dc->SetPixel(x + 16 + i + t, y + 16 - i, white);
            }
        break;
    case E_Icon::Question:
        FillDisc(*dc, x, y, white, RGB(0, 0, 128));
        IconGlyph(*dc, x, y, L"?", RGB(0, 0, 192));
        break;
    case E_Icon::Asterisk:
        FillDisc(*dc, x, y, white, RGB(0, 0, 128));
        IconGlyph(*dc, x, y, L"i", RGB(0, 0, 192));
        break;
    case E_Icon::Exclamation:
        for (int row = 0; row < 28; ++row) {
            int half = row * 15 / 27;
            for (int dx = -half; dx <= half; ++dx)
                dc->SetPixel(x + 16 + dx, y + 2 + row,
                             std::abs(dx) >= half - 1 || row == 27 ? black : RGB(255, 224, 0));
        }
        IconGlyph(*dc, x, y + 3, L"!", black);
        break;
    case E_Icon::Application:
        dc->FillSolidRect(x + 2, y + 4, 28, 24, white);
        dc->FillSolidRect(x + 2, y + 4, 28, 5, RGB(0, 0, 128));
        {
            CRect r(x + 2, y + 4, x + 30, y + 28);
            dc->Draw3dRect(&r, black, black);
        }
        break;
    }
    return TRUE;
}

HFONT GetDefaultControlFont() {
    static CFont* font = [] {
        auto* f = new CFont;
        f->CreatePointFont(80, L"MS Shell Dlg");
        return f;
    }();
    return static_cast<HFONT>(*font);
}

std::wstring StripAccessMarks(std::wstring_view text) {
    std::wstring out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != L'&')
            out += text[i];
        else if (i + 1 < text.size())
            out += text[++i]; // "&&" gives one '&', "&O" gives 'O'
    }
    return out;
}

// ---------------------------------------------------------------------------------------------------------
// CStatic

BOOL CStatic::Create(LPCTSTR lpszText, DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID) {
    return CWnd::Create(nullptr, lpszText, dwStyle | WS_CHILD, rect, pParentWnd, nID);
}

HICON CStatic::SetIcon(HICON hIcon) {
    return reinterpret_cast<HICON>(SendMessage(STM_SETICON, reinterpret_cast<WPARAM>(hIcon), 0));
}

HICON CStatic::GetIcon() const {
    return reinterpret_cast<HICON>(::SendMessage(m_hWnd, STM_GETICON, 0, 0));
}

BOOL CStatic::SetBitmapBytes(const std::vector<std::uint8_t>* bmp) {
    BITMAPINFO info{};
    const BYTE* bits = nullptr;
    if (!m_hWnd || !bmp || !BitmapInfoOf(*bmp, info, bits)) return FALSE;
    State(m_hWnd).bmp = bmp;
    if (!(GetStyle() & SS_REALSIZECONTROL)) {
        CRect r;
        GetWindowRect(&r);
        if (CWnd* p = GetParent()) p->ScreenToClient(&r);
        MoveWindow(r.left, r.top, info.bmiHeader.biWidth, std::abs(info.bmiHeader.biHeight));
    }
    Invalidate();
    return TRUE;
}

LRESULT CStatic::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    HWND h = m_hWnd;
    switch (message) {
    case WM_PAINT: {
        CPaintDC dc(this);
        CRect rc;
        GetClientRect(&rc);
        dc.FillSolidRect(&rc, GetSysColor(COLOR_BTNFACE));
        S_CtlState* s = FindState(h);
        DWORD style = GetStyle();
        DWORD type = style & SS_TYPEMASK;
        if (type == SS_ICON) {
            if (s && s->icon) DrawIcon(dc.GetSafeHdc(), 0, 0, s->icon);
        } else if (type == SS_BITMAP) {
            BITMAPINFO info{};
            const BYTE* bits = nullptr;
            if (s && s->bmp && BitmapInfoOf(*s->bmp, info, bits)) {
                int w = info.bmiHeader.biWidth, bh = std::abs(info.bmiHeader.biHeight);
                StretchDIBits(dc.GetSafeHdc(), 0, 0, w, bh, 0, 0, w, bh, bits, &info, DIB_RGB_COLORS,
                              SRCCOPY);
            }
        } else {
            UINT format = type == SS_CENTER ? DT_CENTER : type == SS_RIGHT ? DT_RIGHT : DT_LEFT;
            std::wstring text = ctl::WindowText(h);
            if (!(style & SS_NOPREFIX)) text = StripAccessMarks(text);
            DrawLabel(dc, FontOf(h), text, rc, format | DT_NOPREFIX, IsWindowEnabled(),
                      GetSysColor(COLOR_WINDOWTEXT));
        }
        return 0;
    }
    case WM_ERASEBKGND:
        return 1;
    case WM_SETTEXT: {
        LRESULT r = CWnd::DefWindowProc(message, wParam, lParam);
        Invalidate();
        return r;
    }
    case STM_SETICON: {
        S_CtlState& s = State(h);
        HICON old = s.icon;
        s.icon = reinterpret_cast<HICON>(wParam);
        Invalidate();
        return reinterpret_cast<LRESULT>(old);
    }
    case STM_GETICON: {
        S_CtlState* s = FindState(h);
        return reinterpret_cast<LRESULT>(s ? s->icon : nullptr);
    }
    case WM_SETFONT:
        State(h).font = reinterpret_cast<HFONT>(wParam);
        if (lParam) Invalidate();
        return 0;
    case WM_GETFONT:
        return reinterpret_cast<LRESULT>(FontOf(h));
    case WM_GETDLGCODE:
        return DLGC_STATIC;
    case WM_NCDESTROY:
        States().erase(h);
        return CWnd::DefWindowProc(message, wParam, lParam);
    default:
        return CWnd::DefWindowProc(message, wParam, lParam);
    }
}

// ---------------------------------------------------------------------------------------------------------
// CButton (push buttons)

BOOL CButton::Create(LPCTSTR lpszCaption, DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID) {
    return CWnd::Create(nullptr, lpszCaption, dwStyle | WS_CHILD, rect, pParentWnd, nID);
}

UINT CButton::GetButtonStyle() const {
    return GetStyle() & 0xFFFF;
}

void CButton::SetButtonStyle(UINT nStyle, BOOL bRedraw) {
    ::SendMessage(m_hWnd, BM_SETSTYLE, nStyle, bRedraw);
}

LRESULT CButton::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    HWND h = m_hWnd;
    switch (message) {
    case WM_PAINT: {
        CPaintDC dc(this);
        CRect rc;
        GetClientRect(&rc);
        S_CtlState* s = FindState(h);
        bool pressed = s && s->pressed;
        bool isDefault = (GetStyle() & BS_TYPEMASK) == BS_DEFPUSHBUTTON;
        bool focused = ::GetFocus() == h;
        dc.FillSolidRect(&rc, GetSysColor(COLOR_BTNFACE));
        CRect r = rc;
        if (isDefault || focused) {
            dc.Draw3dRect(&r, GetSysColor(COLOR_WINDOWFRAME), GetSysColor(COLOR_WINDOWFRAME));
            r.DeflateRect(1, 1);
        }
        if (pressed) {
            dc.Draw3dRect(&r, GetSysColor(COLOR_BTNSHADOW), GetSysColor(COLOR_BTNSHADOW));
            r.DeflateRect(2, 2);
            r.OffsetRect(1, 1);
        } else {
            DrawRaisedEdge(dc, r);
        }
        DrawLabel(dc, FontOf(h), StripAccessMarks(ctl::WindowText(h)), r,
                  DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX, IsWindowEnabled(),
                  GetSysColor(COLOR_BTNTEXT));
        if (focused) {
            CRect f = rc;
            f.DeflateRect(4, 4);
            ctl::DrawFocusDots(dc, f, GetSysColor(COLOR_BTNTEXT));
        }
        return 0;
    }
    case WM_ERASEBKGND:
        return 1;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
        ::SetFocus(h);
        S_CtlState& s = State(h);
        s.tracking = s.pressed = true;
        ::SetCapture(h);
        Invalidate(FALSE);
        return 0;
    }
    case WM_MOUSEMOVE: {
        S_CtlState* s = FindState(h);
        if (!s || !s->tracking) return 0;
        CRect rc;
        GetClientRect(&rc);
        bool in = rc.PtInRect(VAZ_POINT_LPARAM);
        if (in != s->pressed) {
            s->pressed = in;
            Invalidate(FALSE);
        }
        return 0;
    }
    case WM_LBUTTONUP: {
        S_CtlState* s = FindState(h);
        if (!s || !s->tracking) return 0;
        CRect rc;
        GetClientRect(&rc);
        bool click = rc.PtInRect(VAZ_POINT_LPARAM);
        s->tracking = s->pressed = false;
        if (::GetCapture() == h) ReleaseCapture();
        Invalidate(FALSE);
        if (click) ctl::NotifyParent(h, BN_CLICKED);
        return 0;
    }
    case WM_CAPTURECHANGED:
        if (S_CtlState* s = FindState(h); s && s->tracking && reinterpret_cast<HWND>(lParam) != h) {
            s->tracking = s->pressed = false;
            Invalidate(FALSE);
        }
        return 0;
    case WM_KEYDOWN:
        if (wParam == VK_SPACE) {
            S_CtlState& s = State(h);
            s.spaceDown = s.pressed = true;
            Invalidate(FALSE);
        }
        return 0;
    case WM_KEYUP:
        if (wParam == VK_SPACE) {
            S_CtlState& s = State(h);
            bool click = s.spaceDown;
            s.spaceDown = s.pressed = false;
            Invalidate(FALSE);
            if (click) ctl::NotifyParent(h, BN_CLICKED);
        }
        return 0;
    case BM_CLICK:
        if (IsWindowEnabled()) ctl::NotifyParent(h, BN_CLICKED);
        return 0;
    case BM_SETSTYLE:
        ModifyStyle(BS_TYPEMASK, static_cast<DWORD>(wParam) & BS_TYPEMASK);
        if (lParam) Invalidate(FALSE);
        return 0;
    case WM_GETDLGCODE:
        return DLGC_BUTTON |
               ((GetStyle() & BS_TYPEMASK) == BS_DEFPUSHBUTTON ? DLGC_DEFPUSHBUTTON : DLGC_UNDEFPUSHBUTTON);
    case WM_SETTEXT:
    case WM_ENABLE: {
        LRESULT r = CWnd::DefWindowProc(message, wParam, lParam);
        Invalidate(FALSE);
        return r;
    }
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
        Invalidate(FALSE);
        return 0;
    case WM_SETFONT:
        State(h).font = reinterpret_cast<HFONT>(wParam);
        if (lParam) Invalidate();
        return 0;
    case WM_GETFONT:
        return reinterpret_cast<LRESULT>(FontOf(h));
    case WM_NCDESTROY:
        States().erase(h);
        return CWnd::DefWindowProc(message, wParam, lParam);
    default:
        return CWnd::DefWindowProc(message, wParam, lParam);
    }
}

// ---------------------------------------------------------------------------------------------------------
// CComboBox (drop-down lists)

BOOL CComboBox::Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID) {
    if (!CWnd::Create(nullptr, L"", dwStyle | WS_CHILD, rect, pParentWnd, nID)) return FALSE;
    FitComboHeight(m_hWnd);
    return TRUE;
}

int CComboBox::GetCount() const {
    S_CtlState* s = FindState(m_hWnd);
    return s ? static_cast<int>(s->items.size()) : 0;
}

int CComboBox::GetCurSel() const {
    S_CtlState* s = FindState(m_hWnd);
    return s ? s->sel : CB_ERR;
}

int CComboBox::SetCurSel(int nSelect) {
    if (!m_hWnd) return CB_ERR;
    S_CtlState& s = State(m_hWnd);
    if (nSelect < -1 || nSelect >= static_cast<int>(s.items.size())) {
        s.sel = -1;
        Invalidate();
        return CB_ERR;
    }
    s.sel = nSelect;
    Invalidate();
    return nSelect < 0 ? CB_ERR : nSelect;
}

int CComboBox::AddString(LPCTSTR lpszString) {
    if (!m_hWnd) return CB_ERR;
    S_CtlState& s = State(m_hWnd);
    std::wstring text = lpszString ? lpszString : L"";
    int at = static_cast<int>(s.items.size());
    if (GetStyle() & CBS_SORT) {
        auto it = std::upper_bound(s.items.begin(), s.items.end(), text,
                                   [](const std::wstring& t, const auto& item) {
                                       return std::lexicographical_compare(
                                           t.begin(), t.end(), item.first.begin(), item.first.end(),
                                           [](wchar_t a, wchar_t b) { return towlower(a) < towlower(b); });
                                   });
        at = static_cast<int>(it - s.items.begin());
    }
    return InsertString(at, text.c_str());
}

int CComboBox::InsertString(int nIndex, LPCTSTR lpszString) {
    if (!m_hWnd) return CB_ERR;
    S_CtlState& s = State(m_hWnd);
    int n = static_cast<int>(s.items.size());
    if (nIndex < 0) nIndex = n;
    if (nIndex > n) return CB_ERR;
    s.items.insert(s.items.begin() + nIndex, {lpszString ? lpszString : L"", 0});
    if (s.sel >= nIndex) ++s.sel;
    Invalidate();
    return nIndex;
}

int CComboBox::DeleteString(UINT nIndex) {
    S_CtlState* s = FindState(m_hWnd);
    if (!s || nIndex >= s->items.size()) return CB_ERR;
    s->items.erase(s->items.begin() + nIndex);
    int i = static_cast<int>(nIndex);
    if (s->sel == i)
        s->sel = -1;
    else if (s->sel > i)
        --s->sel;
    Invalidate();
    return static_cast<int>(s->items.size());
}

void CComboBox::ResetContent() {
    if (!m_hWnd) return;
    CloseList(m_hWnd, false);
    S_CtlState& s = State(m_hWnd);
    s.items.clear();
    s.sel = -1;
    Invalidate();
}

int CComboBox::GetLBTextLen(int nIndex) const {
    S_CtlState* s = FindState(m_hWnd);
    if (!s || nIndex < 0 || nIndex >= static_cast<int>(s->items.size())) return CB_ERR;
    return static_cast<int>(s->items[static_cast<std::size_t>(nIndex)].first.size());
}

int CComboBox::GetLBText(int nIndex, LPTSTR lpszText) const {
    S_CtlState* s = FindState(m_hWnd);
    if (!s || !lpszText || nIndex < 0 || nIndex >= static_cast<int>(s->items.size())) return CB_ERR;
    const std::wstring& t = s->items[static_cast<std::size_t>(nIndex)].first;
    std::wmemcpy(lpszText, t.c_str(), t.size() + 1);
    return static_cast<int>(t.size());
}

void CComboBox::GetLBText(int nIndex, std::wstring& rString) const {
    S_CtlState* s = FindState(m_hWnd);
    if (!s || nIndex < 0 || nIndex >= static_cast<int>(s->items.size()))
        rString.clear();
    else
        rString = s->items[static_cast<std::size_t>(nIndex)].first;
}

int CComboBox::FindStringExact(int nIndexStart, LPCTSTR lpszFind) const {
    S_CtlState* s = FindState(m_hWnd);
    if (!s || !lpszFind || s->items.empty()) return CB_ERR;
    std::wstring_view want(lpszFind);
    int n = static_cast<int>(s->items.size());
    int first = nIndexStart < 0 || nIndexStart >= n ? 0 : nIndexStart + 1;
    for (int k = 0; k < n; ++k) {
        int i = (first + k) % n;
        const std::wstring& t = s->items[static_cast<std::size_t>(i)].first;
        if (t.size() == want.size() && std::equal(t.begin(), t.end(), want.begin(), [](wchar_t a, wchar_t b) {
                return towlower(a) == towlower(b);
            }))
            return i;
    }
    return CB_ERR;
}

DWORD_PTR CComboBox::GetItemData(int nIndex) const {
    S_CtlState* s = FindState(m_hWnd);
    if (!s || nIndex < 0 || nIndex >= static_cast<int>(s->items.size()))
        return static_cast<DWORD_PTR>(CB_ERR);
    return s->items[static_cast<std::size_t>(nIndex)].second;
}

int CComboBox::SetItemData(int nIndex, DWORD_PTR dwItemData) {
    S_CtlState* s = FindState(m_hWnd);
    if (!s || nIndex < 0 || nIndex >= static_cast<int>(s->items.size())) return CB_ERR;
    s->items[static_cast<std::size_t>(nIndex)].second = dwItemData;
    return 0;
}

void CComboBox::ShowDropDown(BOOL bShowIt) {
    if (!m_hWnd) return;
    if (bShowIt)
        OpenList(m_hWnd);
    else
        CloseList(m_hWnd, false);
}

BOOL CComboBox::GetDroppedState() const {
    S_CtlState* s = FindState(m_hWnd);
    return s && s->list;
}

CWnd* CComboBox::GetDroppedList() const {
    S_CtlState* s = FindState(m_hWnd);
    return s ? s->list.get() : nullptr;
}

int CComboBox::GetItemHeight() const {
    return static_cast<int>(ctl::MetricsOf(FontOf(m_hWnd)).tmHeight);
}

LRESULT CComboBox::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    HWND h = m_hWnd;
    switch (message) {
    case WM_CREATE:
        State(h).dropHeight = reinterpret_cast<LPCREATESTRUCT>(lParam)->cy;
        return 0;
    case WM_PAINT: {
        CPaintDC dc(this);
        CRect rc;
        GetClientRect(&rc);
        S_CtlState* s = FindState(h);
        bool enabled = IsWindowEnabled();
        CRect r = rc;
        ctl::DrawSunkenEdge(dc, r);
        dc.FillSolidRect(&r, GetSysColor(enabled ? COLOR_WINDOW : COLOR_BTNFACE));
        int bw = std::min(16, r.Width());
        CRect button(r.right - bw, r.top, r.right, r.bottom);
        bool dropped = s && s->list;
        dc.FillSolidRect(&button, GetSysColor(COLOR_BTNFACE));
        CRect edge = button;
        if (dropped) {
            dc.Draw3dRect(&edge, GetSysColor(COLOR_BTNSHADOW), GetSysColor(COLOR_BTNSHADOW));
            edge.OffsetRect(1, 1);
        } else {
            DrawRaisedEdge(dc, edge);
        }
        DrawDownArrow(dc, edge, GetSysColor(enabled ? COLOR_BTNTEXT : COLOR_GRAYTEXT));
        CRect field(r.left + 1, r.top + 1, button.left - 1, r.bottom - 1);
        bool focused = ::GetFocus() == h && !dropped;
        if (focused) dc.FillSolidRect(&field, GetSysColor(COLOR_HIGHLIGHT));
        if (s && s->sel >= 0 && s->sel < static_cast<int>(s->items.size())) {
            CRect text = field;
            text.left += 2;
            DrawLabel(dc, FontOf(h), s->items[static_cast<std::size_t>(s->sel)].first, text,
                      DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX, enabled,
                      GetSysColor(focused ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT));
        }
        if (focused) ctl::DrawFocusDots(dc, field, GetSysColor(COLOR_BTNTEXT));
        return 0;
    }
    case WM_ERASEBKGND:
        return 1;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
        ::SetFocus(h);
        if (S_CtlState* s = FindState(h); s && s->list)
            CloseList(h, false);
        else
            OpenList(h);
        return 0;
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN: {
        S_CtlState& s = State(h);
        UINT vk = static_cast<UINT>(wParam);
        bool alt = message == WM_SYSKEYDOWN;
        if (vk == VK_F4 || (alt && (vk == VK_DOWN || vk == VK_UP))) {
            if (s.list)
                CloseList(h, true);
            else
                OpenList(h);
            return 0;
        }
        if (alt) return CWnd::DefWindowProc(message, wParam, lParam);
        int n = static_cast<int>(s.items.size());
        if (s.list) {
            S_ComboList& list = *s.list;
            switch (vk) {
            case VK_UP:
            case VK_LEFT:
                list.SetHot(list.m_hot - 1);
                break;
            case VK_DOWN:
            case VK_RIGHT:
                list.SetHot(list.m_hot + 1);
                break;
            case VK_HOME:
                list.SetHot(0);
                break;
            case VK_END:
                list.SetHot(n - 1);
                break;
            case VK_RETURN:
                CloseList(h, true);
                break;
            case VK_ESCAPE:
                CloseList(h, false);
                break;
            default:
                break;
            }
            return 0;
        }
        switch (vk) {
        case VK_UP:
        case VK_LEFT:
            SelectByUser(h, s.sel < 0 ? 0 : s.sel - 1);
            break;
        case VK_DOWN:
        case VK_RIGHT:
            SelectByUser(h, s.sel + 1);
            break;
        case VK_HOME:
            SelectByUser(h, 0);
            break;
        case VK_END:
            SelectByUser(h, n - 1);
            break;
        default:
            break;
        }
        return 0;
    }
    case WM_GETDLGCODE: {
        S_CtlState* s = FindState(h);
        return DLGC_WANTARROWS | (s && s->list ? DLGC_WANTALLKEYS : 0);
    }
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
        Invalidate(FALSE);
        return 0;
    case WM_ENABLE:
        if (!wParam) CloseList(h, false);
        Invalidate(FALSE);
        return CWnd::DefWindowProc(message, wParam, lParam);
    case WM_SETFONT:
        State(h).font = reinterpret_cast<HFONT>(wParam);
        FitComboHeight(h);
        if (lParam) Invalidate();
        return 0;
    case WM_GETFONT:
        return reinterpret_cast<LRESULT>(FontOf(h));
    case WM_DESTROY:
        CloseList(h, false, false);
        return CWnd::DefWindowProc(message, wParam, lParam);
    case WM_NCDESTROY:
        States().erase(h);
        return CWnd::DefWindowProc(message, wParam, lParam);
    default:
        return CWnd::DefWindowProc(message, wParam, lParam);
    }
}
