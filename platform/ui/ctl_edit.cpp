#include "ui/ctl_edit.h"

#include "ui/controls.h"
#include "ui/ctl_shared.h"

#include <algorithm>
#include <cwctype>
#include <map>

namespace {

constexpr int kMargin = 2; // between the edge and the text

struct S_EditState {
    int anchor = 0; // the selection runs from anchor to caret
    int caret = 0;
    int scroll = 0; // pixels of text scrolled out on the left
    UINT limit = 0; // 0: none
    bool dragging = false;
    HFONT font = nullptr;
};

std::map<HWND, S_EditState>& States() {
    static std::map<HWND, S_EditState> states;
    return states;
}

S_EditState& State(HWND h) {
    return States()[h];
}

HFONT FontOf(HWND h) {
    auto it = States().find(h);
    return it != States().end() && it->second.font ? it->second.font : GetDefaultControlFont();
}

// The text area: the client area inside the edge and the margins.
CRect TextArea(CWnd* w) {
    CRect r;
    w->GetClientRect(&r);
    if (ctl::HasEdge(w->m_hWnd)) r.DeflateRect(2, 2);
    r.DeflateRect(kMargin, 0);
    return r;
}

// Pixel widths of the text's first 0..n characters in the control's font.
std::vector<int> PrefixWidths(HWND h, const std::wstring& text) {
    CDC dc;
    ctl::MeasuringDC(dc, FontOf(h));
    std::vector<int> x(text.size() + 1, 0);
    for (std::size_t i = 1; i <= text.size(); ++i)
        x[i] = static_cast<int>(dc.GetTextExtent(std::wstring_view(text).substr(0, i)).cx);
    return x;
}

// Scrolls so that the caret is in view.
void ShowCaretPos(CWnd* w) {
    HWND h = w->m_hWnd;
    S_EditState& s = State(h);
    std::wstring text = ctl::WindowText(h);
    std::vector<int> x = PrefixWidths(h, text);
    int caretX = x[static_cast<std::size_t>(std::clamp(s.caret, 0, static_cast<int>(text.size())))];
    int width = std::max(1, TextArea(w).Width() - 1);
    if (caretX - s.scroll > width) s.scroll = caretX - width;
    if (caretX < s.scroll) s.scroll = caretX;
    s.scroll = std::max(0, std::min(s.scroll, std::max(0, x.back() - width)));
}

// Stores a new text without a change notification; the selection collapses to the caret.
void StoreText(CWnd* w, const std::wstring& text, int caret) {
    w->SendMessage(WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()));
    S_EditState& s = State(w->m_hWnd);
    s.anchor = s.caret = std::clamp(caret, 0, static_cast<int>(text.size()));
    ShowCaretPos(w);
    w->Invalidate(FALSE);
}

// Replaces the selection by `insert` (cut to the limit and, with ES_NUMBER, refused unless all digits).
// TRUE when the text changed.
bool Replace(CWnd* w, std::wstring insert, bool typed) {
    HWND h = w->m_hWnd;
    S_EditState& s = State(h);
    std::wstring text = ctl::WindowText(h);
    int n = static_cast<int>(text.size());
    int a = std::clamp(std::min(s.anchor, s.caret), 0, n), b = std::clamp(std::max(s.anchor, s.caret), 0, n);
    if (typed && (w->GetStyle() & ES_NUMBER) &&
        !std::all_of(insert.begin(), insert.end(), [](wchar_t c) { return c >= L'0' && c <= L'9'; }))
        return false;
    if (s.limit) {
        int room = static_cast<int>(s.limit) - (n - (b - a));
        if (room < 0) room = 0;
        if (static_cast<int>(insert.size()) > room) insert.resize(static_cast<std::size_t>(room));
    }
    if (insert.empty() && a == b) return false;
    text.replace(static_cast<std::size_t>(a), static_cast<std::size_t>(b - a), insert);
    StoreText(w, text, a + static_cast<int>(insert.size()));
    return true;
}

int CharAt(CWnd* w, int px) {
    HWND h = w->m_hWnd;
    std::wstring text = ctl::WindowText(h);
    std::vector<int> x = PrefixWidths(h, text);
    int target = px - TextArea(w).left + State(h).scroll;
    int best = 0;
    for (int i = 1; i < static_cast<int>(x.size()); ++i)
        if (std::abs(x[static_cast<std::size_t>(i)] - target) <
            std::abs(x[static_cast<std::size_t>(best)] - target))
            best = i;
    return best;
}

void MoveCaret(CWnd* w, int to, bool extend) {
    S_EditState& s = State(w->m_hWnd);
    int n = w->GetWindowTextLength();
    s.caret = std::clamp(to, 0, n);
    if (!extend) s.anchor = s.caret;
    ShowCaretPos(w);
    w->Invalidate(FALSE);
}

void Paint(CWnd* w) {
    HWND h = w->m_hWnd;
    CPaintDC dc(w);
    CRect rc;
    w->GetClientRect(&rc);
    CRect field = rc;
    if (ctl::HasEdge(h)) ctl::DrawSunkenEdge(dc, field);
    const bool enabled = w->IsWindowEnabled();
    const bool readOnly = (w->GetStyle() & ES_READONLY) != 0;
    ctl::cSelectedFont font(dc, FontOf(h));

    // Colours: the parent first, then the control itself, then the system's.
    const UINT kind = readOnly || !enabled ? CTLCOLOR_STATIC : CTLCOLOR_EDIT;
    dc.SetTextColor(GetSysColor(COLOR_WINDOWTEXT));
    dc.SetBkColor(GetSysColor(COLOR_WINDOW));
    HDC hdc = dc.GetSafeHdc();
    HBRUSH brush = nullptr;
    if (HWND parent = ::GetParent(h))
        brush = reinterpret_cast<HBRUSH>(
            ::SendMessage(parent, kind == CTLCOLOR_EDIT ? WM_CTLCOLOREDIT : WM_CTLCOLORSTATIC,
                          reinterpret_cast<WPARAM>(hdc), reinterpret_cast<LPARAM>(h)));
    if (!brush && ::IsWindow(h))
        brush = reinterpret_cast<HBRUSH>(
            ::SendMessage(h, WM_REFLECT_CTLCOLOR, reinterpret_cast<WPARAM>(hdc), static_cast<LPARAM>(kind)));
    if (!brush) {
        int face = kind == CTLCOLOR_EDIT ? COLOR_WINDOW : COLOR_BTNFACE;
        dc.SetBkColor(GetSysColor(face));
        brush = GetSysColorBrush(face);
    }
    dc.FillRect(&field, CBrush::FromHandle(brush));
    if (!::IsWindow(h)) return;

    const S_EditState& s = State(h);
    std::wstring text = ctl::WindowText(h);
    std::vector<int> x = PrefixWidths(h, text);
    CRect area = TextArea(w);
    area.IntersectRect(&area, &field);
    dc.IntersectClipRect(&area);
    const int height = static_cast<int>(ctl::MetricsOf(FontOf(h)).tmHeight);
    const int y = area.top + (area.Height() - height) / 2;
    const int left = area.left - s.scroll;
    const bool focused = ::GetFocus() == h;
    const int n = static_cast<int>(text.size());
    const int a = std::clamp(std::min(s.anchor, s.caret), 0, n),
              b = std::clamp(std::max(s.anchor, s.caret), 0, n);
    const bool showSel = a != b && (focused || (w->GetStyle() & ES_NOHIDESEL));
    const COLORREF textColour = enabled ? dc.GetTextColor() : GetSysColor(COLOR_GRAYTEXT);
    const COLORREF backColour = dc.GetBkColor();
    dc.SetBkMode(TRANSPARENT);
    auto run = [&](int from, int to, COLORREF fg, COLORREF bg) {
        if (from >= to) return;
        CRect r(left + x[static_cast<std::size_t>(from)], y, left + x[static_cast<std::size_t>(to)],
                y + height);
        dc.FillSolidRect(&r, bg);
        dc.SetTextColor(fg);
        dc.TextOut(r.left, y,
                   std::wstring_view(text).substr(static_cast<std::size_t>(from),
                                                  static_cast<std::size_t>(to - from)));
    };
    if (showSel) {
        run(0, a, textColour, backColour);
        run(a, b, GetSysColor(COLOR_HIGHLIGHTTEXT), GetSysColor(COLOR_HIGHLIGHT));
        run(b, n, textColour, backColour);
    } else {
        run(0, n, textColour, backColour);
    }
    if (focused && enabled) {
        int cx = left + x[static_cast<std::size_t>(std::clamp(s.caret, 0, n))];
        for (int yy = y; yy < y + height; ++yy) dc.SetPixel(cx, yy, textColour);
    }
    dc.SelectClipRgn(nullptr);
}

} // namespace

BOOL CEdit::Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID) {
    return CWnd::Create(nullptr, L"", dwStyle | WS_CHILD, rect, pParentWnd, nID);
}

void CEdit::SetSel(int nStartChar, int nEndChar, BOOL bNoScroll) {
    ::SendMessage(m_hWnd, EM_SETSEL, static_cast<WPARAM>(nStartChar), static_cast<LPARAM>(nEndChar));
    if (bNoScroll) return;
}

void CEdit::GetSel(int& nStartChar, int& nEndChar) const {
    DWORD start = 0, end = 0;
    ::SendMessage(m_hWnd, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
    nStartChar = static_cast<int>(start);
    nEndChar = static_cast<int>(end);
}

void CEdit::ReplaceSel(LPCTSTR lpszNewText, BOOL bCanUndo) {
    ::SendMessage(m_hWnd, EM_REPLACESEL, static_cast<WPARAM>(bCanUndo),
                  reinterpret_cast<LPARAM>(lpszNewText));
}

BOOL CEdit::SetReadOnly(BOOL bReadOnly) {
    return static_cast<BOOL>(::SendMessage(m_hWnd, EM_SETREADONLY, static_cast<WPARAM>(bReadOnly), 0));
}

void CEdit::LimitText(int nChars) {
    ::SendMessage(m_hWnd, EM_LIMITTEXT, static_cast<WPARAM>(nChars), 0);
}

UINT CEdit::GetLimitText() const {
    return static_cast<UINT>(::SendMessage(m_hWnd, EM_GETLIMITTEXT, 0, 0));
}

LRESULT CEdit::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    HWND h = m_hWnd;
    switch (message) {
    case WM_SETTEXT: {
        LRESULT r = CWnd::DefWindowProc(message, wParam, lParam);
        S_EditState& s = State(h);
        s.anchor = s.caret = 0;
        s.scroll = 0;
        Invalidate(FALSE);
        return r;
    }
    case EM_GETSEL: {
        const S_EditState& s = State(h);
        DWORD a = static_cast<DWORD>(std::min(s.anchor, s.caret)),
              b = static_cast<DWORD>(std::max(s.anchor, s.caret));
        if (wParam) *reinterpret_cast<DWORD*>(wParam) = a;
        if (lParam) *reinterpret_cast<DWORD*>(lParam) = b;
        return static_cast<LRESULT>(MAKELONG(static_cast<WORD>(a), static_cast<WORD>(b)));
    }
    case EM_SETSEL: {
        S_EditState& s = State(h);
        int n = GetWindowTextLength();
        int a = static_cast<int>(static_cast<INT_PTR>(wParam)), b = static_cast<int>(lParam);
        if (a < 0) {
            s.anchor = s.caret = std::clamp(s.caret, 0, n);
        } else {
            s.anchor = std::min(a, n);
            s.caret = b < 0 ? n : std::min(b, n);
        }
        ShowCaretPos(this);
        Invalidate(FALSE);
        return 0;
    }
    case EM_REPLACESEL:
        Replace(this, reinterpret_cast<LPCTSTR>(lParam) ? reinterpret_cast<LPCTSTR>(lParam) : L"", false);
        return 0;
    case EM_SETREADONLY:
        ModifyStyle(wParam ? 0 : ES_READONLY, wParam ? ES_READONLY : 0);
        Invalidate(FALSE);
        return TRUE;
    case EM_LIMITTEXT:
        State(h).limit = static_cast<UINT>(wParam);
        return 0;
    case EM_GETLIMITTEXT: {
        UINT limit = State(h).limit;
        return limit ? limit : 0x7FFFFFFE;
    }
    case WM_PAINT:
        Paint(this);
        return 0;
    case WM_ERASEBKGND:
        return 1;
    case WM_LBUTTONDOWN: {
        ::SetFocus(h);
        bool extend = GetKeyState(VK_SHIFT) < 0;
        MoveCaret(this, CharAt(this, GET_X_LPARAM(lParam)), extend);
        State(h).dragging = true;
        ::SetCapture(h);
        return 0;
    }
    case WM_MOUSEMOVE:
        if (State(h).dragging) MoveCaret(this, CharAt(this, GET_X_LPARAM(lParam)), true);
        return 0;
    case WM_LBUTTONUP:
        if (State(h).dragging) {
            State(h).dragging = false;
            if (::GetCapture() == h) ReleaseCapture();
        }
        return 0;
    case WM_CAPTURECHANGED:
        if (reinterpret_cast<HWND>(lParam) != h) State(h).dragging = false;
        return 0;
    case WM_LBUTTONDBLCLK:
        ::SetFocus(h);
        SendMessage(EM_SETSEL, 0, -1);
        return 0;
    case WM_KEYDOWN: {
        S_EditState& s = State(h);
        bool shift = GetKeyState(VK_SHIFT) < 0;
        int n = GetWindowTextLength();
        switch (static_cast<UINT>(wParam)) {
        case VK_LEFT:
            if (!shift && s.anchor != s.caret)
                MoveCaret(this, std::min(s.anchor, s.caret), false);
            else
                MoveCaret(this, s.caret - 1, shift);
            break;
        case VK_RIGHT:
            if (!shift && s.anchor != s.caret)
                MoveCaret(this, std::max(s.anchor, s.caret), false);
            else
                MoveCaret(this, s.caret + 1, shift);
            break;
        case VK_HOME:
            MoveCaret(this, 0, shift);
            break;
        case VK_END:
            MoveCaret(this, n, shift);
            break;
        case VK_DELETE:
            if (IsReadOnly()) break;
            if (s.anchor == s.caret) {
                if (s.caret >= n) break;
                s.anchor = s.caret + 1;
            }
            if (Replace(this, L"", true)) ctl::NotifyParent(h, EN_CHANGE);
            break;
        default:
            break;
        }
        return 0;
    }
    case WM_CHAR: {
        wchar_t c = static_cast<wchar_t>(wParam);
        if (IsReadOnly()) return 0;
        S_EditState& s = State(h);
        if (c == L'\b') {
            if (s.anchor == s.caret) {
                if (s.caret == 0) return 0;
                s.anchor = s.caret - 1;
            }
            if (Replace(this, L"", true)) ctl::NotifyParent(h, EN_CHANGE);
        } else if (c >= 0x20 && c != 0x7F) {
            if (Replace(this, std::wstring(1, c), true)) ctl::NotifyParent(h, EN_CHANGE);
        }
        return 0;
    }
    case WM_GETDLGCODE:
        return DLGC_WANTCHARS | DLGC_WANTARROWS | DLGC_HASSETSEL;
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
    case WM_ENABLE:
    case WM_SIZE:
        Invalidate(FALSE);
        return CWnd::DefWindowProc(message, wParam, lParam);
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
