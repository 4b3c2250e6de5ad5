#include "ui/ctl_list.h"

#include "ui/controls.h"
#include "ui/ctl_shared.h"

#include <algorithm>
#include <cwctype>
#include <map>
#include <utility>
#include <vector>

namespace {

constexpr int kScrollWidth = 16; // classic width of a vertical scroll bar

struct S_ListState {
    std::vector<std::pair<std::wstring, DWORD_PTR>> items;
    int sel = -1;
    int top = 0;
    HFONT font = nullptr;
};

std::map<HWND, S_ListState>& States() {
    static std::map<HWND, S_ListState> states;
    return states;
}

S_ListState& State(HWND h) {
    return States()[h];
}

const S_ListState* FindState(HWND h) {
    auto it = States().find(h);
    return it == States().end() ? nullptr : &it->second;
}

HFONT FontOf(HWND h) {
    const S_ListState* s = FindState(h);
    return s && s->font ? s->font : GetDefaultControlFont();
}

int ItemHeightOf(HWND h) {
    return std::max(1, static_cast<int>(ctl::MetricsOf(FontOf(h)).tmHeight));
}

DWORD StyleOf(HWND h) {
    CWnd* w = CWnd::FromHandle(h);
    return w ? w->GetStyle() : 0;
}

// The geometry of the list as it is now: the item area, the rows that fit whole, and the scroll bar.
struct S_Layout {
    CRect items;  // where the items are drawn
    CRect scroll; // empty without a scroll bar
    int itemHeight = 1;
    int rows = 1; // whole rows in the item area (at least 1)
};

S_Layout LayoutOf(HWND h) {
    S_Layout l;
    ::GetClientRect(h, &l.items);
    if (ctl::HasEdge(h)) l.items.DeflateRect(2, 2);
    l.itemHeight = ItemHeightOf(h);
    l.rows = std::max(1, l.items.Height() / l.itemHeight);
    const S_ListState* s = FindState(h);
    int count = s ? static_cast<int>(s->items.size()) : 0;
    if ((StyleOf(h) & WS_VSCROLL) && count > l.rows && l.items.Width() > kScrollWidth) {
        l.scroll = CRect(l.items.right - kScrollWidth, l.items.top, l.items.right, l.items.bottom);
        l.items.right = l.scroll.left;
    }
    return l;
}

int MaxTop(HWND h, const S_Layout& l) {
    const S_ListState* s = FindState(h);
    return std::max(0, (s ? static_cast<int>(s->items.size()) : 0) - l.rows);
}

void SetTop(HWND h, int top) {
    S_Layout l = LayoutOf(h);
    S_ListState& s = State(h);
    top = std::clamp(top, 0, MaxTop(h, l));
    if (top != s.top) {
        s.top = top;
        ::InvalidateRect(h, nullptr, TRUE);
    }
}

void EnsureVisible(HWND h, int i) {
    S_ListState& s = State(h);
    if (i < 0) return;
    S_Layout l = LayoutOf(h);
    if (i < s.top)
        SetTop(h, i);
    else if (i >= s.top + l.rows)
        SetTop(h, i - l.rows + 1);
}

void Notify(HWND h, UINT code) {
    if (StyleOf(h) & LBS_NOTIFY) ctl::NotifyParent(h, code);
}

// A user's choice of item i (clamped to the items): selected, scrolled into view, LBN_SELCHANGE when it
// changed.
void SelectByUser(HWND h, int i) {
    S_ListState& s = State(h);
    if (s.items.empty()) return;
    i = std::clamp(i, 0, static_cast<int>(s.items.size()) - 1);
    EnsureVisible(h, i);
    if (i == s.sel) return;
    s.sel = i;
    ::InvalidateRect(h, nullptr, TRUE);
    Notify(h, LBN_SELCHANGE);
}

int ItemAt(HWND h, CPoint p) {
    S_Layout l = LayoutOf(h);
    if (!l.items.PtInRect(p)) return -1;
    const S_ListState* s = FindState(h);
    if (!s) return -1;
    int i = s->top + (p.y - l.items.top) / l.itemHeight;
    return i < static_cast<int>(s->items.size()) ? i : -1;
}

int CompareNoCase(const std::wstring& a, const std::wstring& b) {
    std::size_t n = std::min(a.size(), b.size());
    for (std::size_t k = 0; k < n; ++k) {
        wint_t x = std::towlower(static_cast<wint_t>(a[k])), y = std::towlower(static_cast<wint_t>(b[k]));
        if (x != y) return x < y ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : a.size() < b.size() ? -1 : 1;
}

int Insert(HWND h, int index, LPCTSTR text) {
    S_ListState& s = State(h);
    int count = static_cast<int>(s.items.size());
    if (index < -1 || index > count) return LB_ERR;
    if (index == -1) index = count;
    s.items.insert(s.items.begin() + index, {text ? text : L"", 0});
    if (s.sel >= index) ++s.sel;
    ::InvalidateRect(h, nullptr, TRUE);
    return index;
}

// The raised edge of a scroll arrow button or thumb; r shrinks by it.
void DrawScrollPartEdge(CDC& dc, CRect& r) {
    ctl::DrawDoubleFrame(dc, r, COLOR_BTNFACE, COLOR_3DDKSHADOW, COLOR_BTNHIGHLIGHT, COLOR_BTNSHADOW);
}

// A scroll arrow button with a small black triangle pointing up or down.
void DrawArrowButton(CDC& dc, CRect r, bool up) {
    dc.FillSolidRect(&r, GetSysColor(COLOR_BTNFACE));
    CRect face = r;
    DrawScrollPartEdge(dc, face);
    COLORREF c = GetSysColor(COLOR_BTNTEXT);
    int cx = r.left + (r.Width() - 1) / 2, cy = r.top + (r.Height() - 4) / 2;
    for (int i = 0; i < 4; ++i) {
        int y = up ? cy + 3 - i : cy + i;
        for (int x = cx - 3 + i; x <= cx + 3 - i; ++x) dc.SetPixel(x, y, c);
    }
}

// The thumb's place in the track for the current top index.
CRect ThumbOf(HWND h, const S_Layout& l) {
    CRect track(l.scroll.left, l.scroll.top + kScrollWidth, l.scroll.right, l.scroll.bottom - kScrollWidth);
    const S_ListState* s = FindState(h);
    int count = s ? static_cast<int>(s->items.size()) : 0;
    if (track.Height() < 8 || count <= l.rows) return CRect();
    int size = std::max(8, track.Height() * l.rows / count);
    int range = MaxTop(h, l);
    int pos = range ? (track.Height() - size) * (s ? s->top : 0) / range : 0;
    return CRect(track.left, track.top + pos, track.right, track.top + pos + size);
}

void Paint(CWnd* w) {
    HWND h = w->m_hWnd;
    CPaintDC dc(w);
    CRect rc;
    w->GetClientRect(&rc);
    const bool enabled = w->IsWindowEnabled();
    if (ctl::HasEdge(h)) {
        CRect edge = rc;
        ctl::DrawSunkenEdge(dc, edge);
    }
    S_Layout l = LayoutOf(h);
    dc.FillSolidRect(&l.items, GetSysColor(COLOR_WINDOW));
    const S_ListState* s = FindState(h);
    if (s) {
        dc.IntersectClipRect(&l.items);
        ctl::cSelectedFont font(dc, FontOf(h));
        dc.SetBkMode(TRANSPARENT);
        const bool focused = ::GetFocus() == h;
        for (int i = s->top; i < static_cast<int>(s->items.size()); ++i) {
            CRect item(l.items.left, l.items.top + (i - s->top) * l.itemHeight, l.items.right,
                       l.items.top + (i - s->top + 1) * l.itemHeight);
            if (item.top >= l.items.bottom) break;
            bool selected = i == s->sel;
            if (selected) dc.FillSolidRect(&item, GetSysColor(COLOR_HIGHLIGHT));
            dc.SetTextColor(GetSysColor(!enabled   ? COLOR_GRAYTEXT
                                        : selected ? COLOR_HIGHLIGHTTEXT
                                                   : COLOR_WINDOWTEXT));
            CRect text = item;
            text.left += 2;
            dc.DrawText(std::wstring_view(s->items[static_cast<std::size_t>(i)].first), &text,
                        DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
            if (selected && focused) ctl::DrawFocusDots(dc, item, GetSysColor(COLOR_HIGHLIGHTTEXT));
        }
        dc.SelectClipRgn(nullptr);
    }
    if (!l.scroll.IsRectEmpty()) {
        // Track: the classic checkered pattern of face and highlight, then the arrows and the thumb.
        COLORREF a = GetSysColor(COLOR_BTNFACE), b = GetSysColor(COLOR_BTNHIGHLIGHT);
        for (int y = l.scroll.top; y < l.scroll.bottom; ++y)
            for (int x = l.scroll.left; x < l.scroll.right; ++x) dc.SetPixel(x, y, ((x + y) & 1) ? a : b);
        DrawArrowButton(dc, CRect(l.scroll.left, l.scroll.top, l.scroll.right, l.scroll.top + kScrollWidth),
                        true);
        DrawArrowButton(
            dc, CRect(l.scroll.left, l.scroll.bottom - kScrollWidth, l.scroll.right, l.scroll.bottom), false);
        CRect thumb = ThumbOf(h, l);
        if (!thumb.IsRectEmpty()) {
            dc.FillSolidRect(&thumb, GetSysColor(COLOR_BTNFACE));
            DrawScrollPartEdge(dc, thumb);
        }
    }
}

// A click on the scroll bar: arrows scroll a row, the track above or below the thumb a page.
void ScrollClick(HWND h, const S_Layout& l, CPoint p) {
    int top = State(h).top;
    if (p.y < l.scroll.top + kScrollWidth)
        SetTop(h, top - 1);
    else if (p.y >= l.scroll.bottom - kScrollWidth)
        SetTop(h, top + 1);
    else if (CRect thumb = ThumbOf(h, l); p.y < thumb.top)
        SetTop(h, top - l.rows);
    else if (p.y >= thumb.bottom)
        SetTop(h, top + l.rows);
}

} // namespace

BOOL CListBox::Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID) {
    return CWnd::Create(nullptr, L"", dwStyle | WS_CHILD, rect, pParentWnd, nID);
}

int CListBox::GetCount() const {
    return static_cast<int>(::SendMessage(m_hWnd, LB_GETCOUNT, 0, 0));
}
int CListBox::AddString(LPCTSTR lpszItem) {
    return static_cast<int>(::SendMessage(m_hWnd, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(lpszItem)));
}
int CListBox::InsertString(int nIndex, LPCTSTR lpszItem) {
    return static_cast<int>(::SendMessage(m_hWnd, LB_INSERTSTRING, static_cast<WPARAM>(nIndex),
                                          reinterpret_cast<LPARAM>(lpszItem)));
}
int CListBox::DeleteString(UINT nIndex) {
    return static_cast<int>(::SendMessage(m_hWnd, LB_DELETESTRING, nIndex, 0));
}
void CListBox::ResetContent() {
    ::SendMessage(m_hWnd, LB_RESETCONTENT, 0, 0);
}
int CListBox::GetCurSel() const {
    return static_cast<int>(::SendMessage(m_hWnd, LB_GETCURSEL, 0, 0));
}
int CListBox::SetCurSel(int nSelect) {
    return static_cast<int>(::SendMessage(m_hWnd, LB_SETCURSEL, static_cast<WPARAM>(nSelect), 0));
}
int CListBox::GetTextLen(int nIndex) const {
    return static_cast<int>(::SendMessage(m_hWnd, LB_GETTEXTLEN, static_cast<WPARAM>(nIndex), 0));
}
int CListBox::GetText(int nIndex, LPTSTR lpszBuffer) const {
    return static_cast<int>(
        ::SendMessage(m_hWnd, LB_GETTEXT, static_cast<WPARAM>(nIndex), reinterpret_cast<LPARAM>(lpszBuffer)));
}
void CListBox::GetText(int nIndex, std::wstring& rString) const {
    int n = GetTextLen(nIndex);
    if (n < 0) {
        rString.clear();
        return;
    }
    rString.assign(static_cast<std::size_t>(n) + 1, L'\0');
    GetText(nIndex, rString.data());
    rString.resize(static_cast<std::size_t>(n));
}
DWORD_PTR CListBox::GetItemData(int nIndex) const {
    return static_cast<DWORD_PTR>(::SendMessage(m_hWnd, LB_GETITEMDATA, static_cast<WPARAM>(nIndex), 0));
}
int CListBox::SetItemData(int nIndex, DWORD_PTR dwItemData) {
    return static_cast<int>(
        ::SendMessage(m_hWnd, LB_SETITEMDATA, static_cast<WPARAM>(nIndex), static_cast<LPARAM>(dwItemData)));
}
int CListBox::GetTopIndex() const {
    return static_cast<int>(::SendMessage(m_hWnd, LB_GETTOPINDEX, 0, 0));
}
int CListBox::SetTopIndex(int nIndex) {
    return static_cast<int>(::SendMessage(m_hWnd, LB_SETTOPINDEX, static_cast<WPARAM>(nIndex), 0));
}
int CListBox::GetItemHeight(int nIndex) const {
    return static_cast<int>(::SendMessage(m_hWnd, LB_GETITEMHEIGHT, static_cast<WPARAM>(nIndex), 0));
}
int CListBox::GetItemRect(int nIndex, LPRECT lpRect) const {
    return static_cast<int>(
        ::SendMessage(m_hWnd, LB_GETITEMRECT, static_cast<WPARAM>(nIndex), reinterpret_cast<LPARAM>(lpRect)));
}

LRESULT CListBox::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    HWND h = m_hWnd;
    const int index = static_cast<int>(static_cast<INT_PTR>(wParam));
    auto valid = [&](int i) {
        const S_ListState* s = FindState(h);
        return s && i >= 0 && i < static_cast<int>(s->items.size());
    };
    switch (message) {
    case LB_GETCOUNT: {
        const S_ListState* s = FindState(h);
        return s ? static_cast<LRESULT>(s->items.size()) : 0;
    }
    case LB_ADDSTRING: {
        LPCTSTR text = reinterpret_cast<LPCTSTR>(lParam);
        S_ListState& s = State(h);
        int at = static_cast<int>(s.items.size());
        if (GetStyle() & LBS_SORT) {
            std::wstring t = text ? text : L"";
            at = 0;
            while (at < static_cast<int>(s.items.size()) &&
                   CompareNoCase(s.items[static_cast<std::size_t>(at)].first, t) <= 0)
                ++at;
        }
        return Insert(h, at, text);
    }
    case LB_INSERTSTRING:
        return Insert(h, index, reinterpret_cast<LPCTSTR>(lParam));
    case LB_DELETESTRING: {
        if (!valid(index)) return LB_ERR;
        S_ListState& s = State(h);
        s.items.erase(s.items.begin() + index);
        if (s.sel == index)
            s.sel = -1;
        else if (s.sel > index)
            --s.sel;
        SetTop(h, s.top);
        Invalidate();
        return static_cast<LRESULT>(s.items.size());
    }
    case LB_RESETCONTENT: {
        S_ListState& s = State(h);
        s.items.clear();
        s.sel = -1;
        s.top = 0;
        Invalidate();
        return 0;
    }
    case LB_GETCURSEL: {
        const S_ListState* s = FindState(h);
        return s && s->sel >= 0 ? s->sel : LB_ERR;
    }
    case LB_SETCURSEL: {
        S_ListState& s = State(h);
        bool ok = valid(index);
        s.sel = ok ? index : -1;
        if (ok) EnsureVisible(h, index);
        Invalidate();
        return ok || index == -1 ? (ok ? index : 0) : LB_ERR;
    }
    case LB_GETTEXTLEN:
        return valid(index)
                   ? static_cast<LRESULT>(FindState(h)->items[static_cast<std::size_t>(index)].first.size())
                   : LB_ERR;
    case LB_GETTEXT: {
        if (!valid(index)) return LB_ERR;
        const std::wstring& t = FindState(h)->items[static_cast<std::size_t>(index)].first;
        if (auto* out = reinterpret_cast<LPTSTR>(lParam)) {
            std::copy(t.begin(), t.end(), out);
            out[t.size()] = L'\0';
        }
        return static_cast<LRESULT>(t.size());
    }
    case LB_GETITEMDATA:
        return valid(index)
                   ? static_cast<LRESULT>(FindState(h)->items[static_cast<std::size_t>(index)].second)
                   : LB_ERR;
    case LB_SETITEMDATA:
        if (!valid(index)) return LB_ERR;
        State(h).items[static_cast<std::size_t>(index)].second = static_cast<DWORD_PTR>(lParam);
        return 0;
    case LB_GETTOPINDEX: {
        const S_ListState* s = FindState(h);
        return s ? s->top : 0;
    }
    case LB_SETTOPINDEX:
        if (!valid(index)) return LB_ERR;
        SetTop(h, index);
        return 0;
    case LB_GETITEMHEIGHT:
        return ItemHeightOf(h);
    case LB_GETITEMRECT: {
        if (!valid(index) || !lParam) return LB_ERR;
        S_Layout l = LayoutOf(h);
        int row = index - FindState(h)->top;
        *reinterpret_cast<RECT*>(lParam) = CRect(l.items.left, l.items.top + row * l.itemHeight,
                                                 l.items.right, l.items.top + (row + 1) * l.itemHeight);
        return 0;
    }
    case WM_PAINT:
        Paint(this);
        return 0;
    case WM_ERASEBKGND:
        return 1;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
        ::SetFocus(h);
        CPoint p = VAZ_POINT_LPARAM;
        S_Layout l = LayoutOf(h);
        if (!l.scroll.IsRectEmpty() && l.scroll.PtInRect(p)) {
            ScrollClick(h, l, p);
            return 0;
        }
        int i = ItemAt(h, p);
        if (i < 0) return 0;
        SelectByUser(h, i);
        if (message == WM_LBUTTONDBLCLK && ::IsWindow(h)) Notify(h, LBN_DBLCLK);
        return 0;
    }
    case WM_MOUSEWHEEL:
        SetTop(h, State(h).top + (GET_WHEEL_DELTA_WPARAM(wParam) > 0 ? -3 : 3));
        return 0;
    case WM_KEYDOWN: {
        S_ListState& s = State(h);
        int rows = LayoutOf(h).rows, n = static_cast<int>(s.items.size());
        switch (static_cast<UINT>(wParam)) {
        case VK_UP:
        case VK_LEFT:
            SelectByUser(h, s.sel < 0 ? 0 : s.sel - 1);
            break;
        case VK_DOWN:
        case VK_RIGHT:
            SelectByUser(h, s.sel + 1);
            break;
        case VK_PRIOR:
            SelectByUser(h, s.sel - (rows - 1));
            break;
        case VK_NEXT:
            SelectByUser(h, s.sel < 0 ? rows - 1 : s.sel + (rows - 1));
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
    case WM_GETDLGCODE:
        return DLGC_WANTARROWS | DLGC_WANTCHARS;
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
