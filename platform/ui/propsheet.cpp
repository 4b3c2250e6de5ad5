// The property sheet over Qt: a tab bar and a panel frame in the sheet's window, the pages' windows laid
// over the panel. Geometry is computed here (not by a Qt layout), so sizes are known before the sheet is
// shown and the pages are placed with MoveWindow like any child window.
#include "ui/propsheet.h"
#include "ui/qtext_internal.h"

#include "sys/module.h"
#include "sys/utf8.h"
#include "ui/ctl_base.h"
#include "ui/ctl_host.h"
#include "ui/screen.h"
#include "ui/wnd_internal.h"

#include <QFrame>
#include <QTabBar>
#include <QWidget>

#include <algorithm>

namespace {

constexpr int kMargin = 4; // around the tabs and the panel
constexpr int kPanelBorder = 2;
constexpr UINT kTabsId = 0x3020;
constexpr DWORD kDsControl = 0x0400; // a page is a control of the sheet: made hidden, it takes no focus

const S_DialogTemplate* PageTemplate(UINT id) {
    const S_DialogTemplate* t = FindDialogTemplate(AfxGetResourceHandle(), id);
    return t ? t : FindDialogTemplate(AfxGetInstanceHandle(), id);
}

// A page template's size in pixels, in its own font's dialog units.
CSize TemplatePixels(const S_DialogTemplate& t) {
    HFONT font = GetDefaultControlFont();
    CFont own;
    if (t.pointSize) {
        const std::wstring face = WideFromUtf8(t.fontFace);
        if (own.CreatePointFont(t.pointSize * 10, face.c_str())) font = own;
    }
    const CRect r = DialogUnitsToPixels(CRect(0, 0, t.cx, t.cy), GetFontBaseUnits(font));
    return CSize(r.Width(), r.Height());
}

HWND TopLevelOf(HWND h) {
    while (h && (::CWnd::FromHandle(h) ? (CWnd::FromHandle(h)->GetStyle() & WS_CHILD) : false)) {
        HWND p = ::GetParent(h);
        if (!p) break;
        h = p;
    }
    return h;
}

// The sheet's tab control: a window of its own, so that it takes the focus and passes its keys through the
// windows' filters as any control does. A click changes the page without taking the focus itself: the page
// change moves it from the old page.
class cSheetTabs final : public CHostedCtrl {
public:
    cSheetTabs() : CHostedCtrl(DLGC_WANTARROWS) {}
    QTabBar* Bar() const { return qobject_cast<QTabBar*>(ctl::Hosted(m_hWnd)); }

protected:
    void CreateWidget(LPCTSTR) override {
        auto* bar = new QTabBar;
        bar->setDrawBase(false);
        bar->setExpanding(false);
        bar->setFocusPolicy(Qt::TabFocus);
        ctl::Host(m_hWnd, bar);
    }
};

// The window holding the focus is w or lies inside it.
bool HoldsFocus(HWND w) {
    const vaz_wnd::S_WndRec* f = vaz_wnd::Find(::GetFocus());
    const vaz_wnd::S_WndRec* r = vaz_wnd::Find(w);
    return f && r && vaz_wnd::IsInSubtree(f, r);
}

} // namespace

struct S_SheetImpl {
    std::vector<CPropertyPage*> pages;
    int active = 0;
    CString caption;
    std::function<void()> onClose;
    std::unique_ptr<cSheetTabs> tabCtrl;
    QTabBar* tabs = nullptr;
    QFrame* panel = nullptr;
    bool syncing = false; // the tab bar is being set by the program

    QString Title(CPropertyPage* page) const { return QtText(page->GetTabTitle().str()); }
};

// ---------------------------------------------------------------------------------------------------------
// CPropertyPage

CPropertyPage::CPropertyPage(UINT nIDTemplate, UINT nIDCaption)
    : CDialog(nIDTemplate), m_nIDCaption(nIDCaption) {}

CPropertyPage::~CPropertyPage() {
    if (m_pSheet) m_pSheet->RemovePage(this);
}

CString CPropertyPage::GetTabTitle() const {
    if ((m_psp.dwFlags & PSP_USETITLE) && m_psp.pszTitle) return CString(m_psp.pszTitle);
    if (m_nIDCaption) {
        std::string text = LoadString(m_nIDCaption);
        if (!text.empty()) return CString::FromUtf8(text);
    }
    if (const S_DialogTemplate* t = PageTemplate(m_nIDTemplate)) return CString::FromUtf8(t->caption);
    return CString();
}

BOOL CPropertyPage::PreTranslateMessage(MSG* pMsg) {
    // The sheet's keys come before the page's own: the page changes, and Tab across the tabs and the page.
    if (m_pSheet && m_pSheet->m_hWnd && m_hWnd && ::GetParent(m_hWnd) == m_pSheet->m_hWnd &&
        m_pSheet->PreTranslateMessage(pMsg))
        return TRUE;
    return CDialog::PreTranslateMessage(pMsg);
}

BOOL CPropertyPage::OnSetActive() {
    return TRUE;
}

BOOL CPropertyPage::OnKillActive() {
    return UpdateData(TRUE);
}

void CPropertyPage::OnOK() {}

void CPropertyPage::OnCancel() {}

BOOL CPropertyPage::CreatePage(CPropertySheet* pSheet) {
    if (m_hWnd) return TRUE;
    const S_DialogTemplate* t = PageTemplate(m_nIDTemplate);
    if (!t || !pSheet || !pSheet->m_hWnd) return FALSE;
    S_DialogTemplate child = *t;
    child.style = (child.style | WS_CHILD | kDsControl) & ~(WS_POPUP | WS_VISIBLE | WS_CAPTION | WS_DISABLED);
    child.x = child.y = 0;
    return CreateIndirect(child, pSheet);
}

void CPropertyPage::PostNcDestroy() {
    CDialog::PostNcDestroy();
}

// ---------------------------------------------------------------------------------------------------------
// CPropertySheet

CPropertySheet::CPropertySheet() : m_impl(std::make_unique<S_SheetImpl>()) {}

CPropertySheet::CPropertySheet(UINT nIDCaption, CWnd* pParentWnd, UINT iSelectPage) : CPropertySheet() {
    m_impl->caption = CString::FromUtf8(LoadString(nIDCaption));
    m_pParentWnd = pParentWnd;
    m_impl->active = static_cast<int>(iSelectPage);
    m_psh.nStartPage = iSelectPage;
}

CPropertySheet::CPropertySheet(LPCTSTR pszCaption, CWnd* pParentWnd, UINT iSelectPage) : CPropertySheet() {
    m_impl->caption = pszCaption;
    m_pParentWnd = pParentWnd;
    m_impl->active = static_cast<int>(iSelectPage);
    m_psh.nStartPage = iSelectPage;
}

CPropertySheet::~CPropertySheet() {
    DestroyWindow();
    for (CPropertyPage* page : m_impl->pages) page->m_pSheet = nullptr;
}

void CPropertySheet::AddPage(CPropertyPage* pPage) {
    if (!pPage || GetPageIndex(pPage) >= 0) return;
    if (pPage->m_pSheet) pPage->m_pSheet->RemovePage(pPage);
    pPage->m_pSheet = this;
    m_impl->pages.push_back(pPage);
    if (m_impl->tabs) {
        m_impl->syncing = true;
        m_impl->tabs->addTab(m_impl->Title(pPage));
        m_impl->syncing = false;
        if (m_impl->pages.size() == 1) ShowPage(0);
    }
}

void CPropertySheet::RemovePage(CPropertyPage* pPage) {
    const int i = GetPageIndex(pPage);
    if (i >= 0) RemovePage(i);
}

void CPropertySheet::RemovePage(int nPage) {
    auto& pages = m_impl->pages;
    if (nPage < 0 || nPage >= static_cast<int>(pages.size())) return;
    CPropertyPage* page = pages[nPage];
    pages.erase(pages.begin() + nPage);
    page->m_pSheet = nullptr;
    if (page->m_hWnd) page->DestroyWindow();
    if (m_impl->tabs) {
        m_impl->syncing = true;
        m_impl->tabs->removeTab(nPage);
        m_impl->syncing = false;
    }
    if (m_impl->active > nPage || m_impl->active >= static_cast<int>(pages.size()))
        m_impl->active = std::max(0, m_impl->active - 1);
    if (m_hWnd && !pages.empty()) ShowPage(m_impl->active);
}

CSize CPropertySheet::GetNaturalSize() const {
    CSize page(0, 0);
    for (CPropertyPage* p : m_impl->pages)
        if (const S_DialogTemplate* t = PageTemplate(p->GetTemplateId())) {
            const CSize s = TemplatePixels(*t);
            page.cx = std::max(page.cx, s.cx);
            page.cy = std::max(page.cy, s.cy);
        }
    int tabsHeight = 0, tabsWidth = 0;
    if (m_impl->tabs) {
        const QSize hint = m_impl->tabs->sizeHint();
        tabsHeight = hint.height();
        tabsWidth = hint.width();
    } else {
        QTabBar probe;
        for (CPropertyPage* p : m_impl->pages) probe.addTab(m_impl->Title(p));
        probe.ensurePolished();
        tabsHeight = probe.sizeHint().height();
        tabsWidth = probe.sizeHint().width();
    }
    const int width = std::max(page.cx + 2 * kPanelBorder, tabsWidth) + 2 * kMargin;
    const int height = tabsHeight + page.cy + 2 * kPanelBorder + 2 * kMargin;
    return CSize(width, height);
}

CRect CPropertySheet::GetPageRect() const {
    // Inside the panel's frame, which keeps the size the sheet was made with: a sheet stretched by its
    // parent's layout must not lay a page made later over the frame's edges.
    if (m_impl->panel) {
        const QRect inside =
            m_impl->panel->geometry().adjusted(kPanelBorder, kPanelBorder, -kPanelBorder, -kPanelBorder);
        return CRect(inside.left(), inside.top(), inside.left() + std::max(0, inside.width()),
                     inside.top() + std::max(0, inside.height()));
    }
    CRect client(0, 0, 0, 0);
    if (m_hWnd) GetClientRect(&client);
    const int tabsHeight = m_impl->tabs ? m_impl->tabs->sizeHint().height() : 0;
    CRect r(kMargin + kPanelBorder, kMargin + tabsHeight + kPanelBorder,
            client.right - kMargin - kPanelBorder, client.bottom - kMargin - kPanelBorder);
    if (r.right < r.left) r.right = r.left;
    if (r.bottom < r.top) r.bottom = r.top;
    return r;
}

BOOL CPropertySheet::Create(CWnd* pParentWnd, DWORD dwStyle, DWORD dwExStyle) {
    if (m_hWnd) return FALSE;
    if (dwStyle == static_cast<DWORD>(-1)) dwStyle = WS_SYSMENU | WS_POPUP | WS_CAPTION | WS_VISIBLE;
    if (pParentWnd) m_pParentWnd = pParentWnd;
    const CSize size = GetNaturalSize();
    const bool child = dwStyle & WS_CHILD;
    if (child) {
        if (!m_pParentWnd || !m_pParentWnd->m_hWnd) return FALSE;
        if (!CreateEx(dwExStyle, nullptr, m_impl->caption, dwStyle & ~WS_VISIBLE, 0, 0, size.cx, size.cy,
                      m_pParentWnd->m_hWnd, nullptr))
            return FALSE;
    } else {
        HWND owner = m_pParentWnd && m_pParentWnd->m_hWnd ? TopLevelOf(m_pParentWnd->m_hWnd) : nullptr;
        POINT at{40, 40};
        if (m_pParentWnd && m_pParentWnd->m_hWnd) {
            at = POINT{20, 20};
            m_pParentWnd->ClientToScreen(&at);
        }
        // Wholly on the screen, also beside an owner near its edge.
        CRect place(at, size);
        KeepOnWorkArea(&place, owner);
        if (!CreateEx(dwExStyle, nullptr, m_impl->caption, (dwStyle & ~WS_VISIBLE) | WS_POPUP, place.left,
                      place.top, size.cx, size.cy, owner, nullptr))
            return FALSE;
    }
    QWidget* host = VazUiWidgetOf(m_hWnd);
    if (!child && host) {
        // A tool window with a caption and a close box, kept above its owner.
        Qt::WindowFlags flags = Qt::Tool | Qt::CustomizeWindowHint;
        if (dwStyle & WS_CAPTION) flags |= Qt::WindowTitleHint;
        if (dwStyle & WS_SYSMENU) flags |= Qt::WindowCloseButtonHint;
        if (!(dwStyle & WS_CAPTION)) flags |= Qt::FramelessWindowHint;
        const QRect g = host->geometry();
        host->setWindowFlags(flags);
        host->setGeometry(g);
        host->setWindowTitle(QtText(m_impl->caption.str()));
    }
    m_impl->panel = new QFrame(host);
    m_impl->panel->setFrameStyle(QFrame::Panel | QFrame::Raised);
    m_impl->panel->setLineWidth(kPanelBorder);
    m_impl->tabCtrl = std::make_unique<cSheetTabs>();
    if (!m_impl->tabCtrl->Create(WS_CHILD | WS_VISIBLE | WS_TABSTOP, CRect(0, 0, 0, 0), this, kTabsId) ||
        !m_impl->tabCtrl->Bar()) {
        DestroyWindow();
        return FALSE;
    }
    m_impl->tabs = m_impl->tabCtrl->Bar();
    m_impl->syncing = true;
    for (CPropertyPage* p : m_impl->pages) m_impl->tabs->addTab(m_impl->Title(p));
    m_impl->syncing = false;
    const int tabsHeight = m_impl->tabs->sizeHint().height();
    m_impl->tabCtrl->MoveWindow(kMargin, kMargin, size.cx - 2 * kMargin, tabsHeight);
    m_impl->panel->setGeometry(kMargin, kMargin + tabsHeight, size.cx - 2 * kMargin,
                               size.cy - 2 * kMargin - tabsHeight);
    m_impl->panel->show();
    QObject::connect(m_impl->tabs, &QTabBar::currentChanged, m_impl->tabs, [this](int index) {
        if (m_impl->syncing) return;
        // The strip shows the old page's tab until that page has let its value go (its message, when it
        // refuses it, comes up with its own tab selected); the change moves it once the page went.
        KeepTab(m_impl->active);
        ShowPage(index);
    });
    if (!m_impl->pages.empty()) {
        m_impl->active = std::clamp(m_impl->active, 0, static_cast<int>(m_impl->pages.size()) - 1);
        const int first = m_impl->active;
        m_impl->active = -1; // nothing is shown yet
        ShowPage(first);
    }
    if (dwStyle & WS_VISIBLE) ShowWindow(SW_SHOW);
    return TRUE;
}

void CPropertySheet::ShowPage(int nPage) {
    auto& pages = m_impl->pages;
    if (nPage < 0 || nPage >= static_cast<int>(pages.size())) return;
    const int old = m_impl->active;
    CPropertyPage* oldPage = old >= 0 && old < static_cast<int>(pages.size()) ? pages[old] : nullptr;
    if (oldPage && old != nPage && oldPage->m_hWnd) {
        // A value typed into the page counts when its control loses the focus: the focus leaves for the
        // tabs before the page goes. A page that takes it back (it refused the value) stays, as one whose
        // OnKillActive refuses.
        if (HoldsFocus(oldPage->m_hWnd)) {
            const HWND self = m_hWnd;
            const HWND tabs = m_impl->tabCtrl ? m_impl->tabCtrl->m_hWnd : nullptr;
            ::SetFocus(tabs ? tabs : self);
            if (!::IsWindow(self)) return; // the sheet went while the page took its value
            if (!oldPage->m_hWnd || HoldsFocus(oldPage->m_hWnd)) {
                KeepTab(old);
                return;
            }
        }
        if (!oldPage->OnKillActive()) {
            KeepTab(old);
            return;
        }
        oldPage->ShowWindow(SW_HIDE);
    }
    m_impl->active = nPage;
    if (m_impl->tabs && m_impl->tabs->currentIndex() != nPage) {
        m_impl->syncing = true;
        m_impl->tabs->setCurrentIndex(nPage);
        m_impl->syncing = false;
    }
    if (!m_hWnd) return;
    CPropertyPage* page = pages[nPage];
    if (!page->m_hWnd && !page->CreatePage(this)) return;
    if (!page->m_hWnd) return;
    page->EnableWindow(TRUE);
    page->MoveWindow(GetPageRect());
    page->OnSetActive();
    if (page->m_hWnd) page->ShowWindow(SW_SHOW);
}

void CPropertySheet::KeepTab(int nPage) {
    m_impl->syncing = true;
    if (m_impl->tabs) m_impl->tabs->setCurrentIndex(nPage);
    m_impl->syncing = false;
}

void CPropertySheet::StepPage(int step) {
    const int n = GetPageCount();
    if (n < 2 || !m_hWnd) return;
    ShowPage(((m_impl->active + step) % n + n) % n);
}

void CPropertySheet::TabToNextStop(bool back) {
    // The tab control, then the active page's controls, in the order Tab takes them, wrapping.
    std::vector<HWND> stops;
    if (vaz_wnd::S_WndRec* t = vaz_wnd::Find(m_impl->tabCtrl ? m_impl->tabCtrl->m_hWnd : nullptr);
        t && vaz_wnd::IsTabStop(t))
        stops.push_back(t->hwnd);
    if (CPropertyPage* page = GetActivePage())
        if (vaz_wnd::S_WndRec* p = vaz_wnd::Find(page->m_hWnd))
            for (const vaz_wnd::S_WndRec* c : p->children)
                if (vaz_wnd::IsTabStop(c)) stops.push_back(c->hwnd);
    const int n = static_cast<int>(stops.size());
    if (!n) return;
    int at = -1;
    for (int i = 0; i < n; ++i)
        if (HoldsFocus(stops[i])) at = i;
    const int next = at < 0 ? (back ? n - 1 : 0) : (at + (back ? n - 1 : 1)) % n;
    ::SetFocus(stops[next]);
}

BOOL CPropertySheet::PreTranslateMessage(MSG* pMsg) {
    if (!m_hWnd || !pMsg || (pMsg->message != WM_KEYDOWN && pMsg->message != WM_KEYUP)) return FALSE;
    const vaz_wnd::S_WndRec* target = vaz_wnd::Find(pMsg->hwnd);
    const vaz_wnd::S_WndRec* self = vaz_wnd::Find(m_hWnd);
    if (!target || !self || !vaz_wnd::IsInSubtree(target, self) || GetKeyState(VK_MENU) < 0) return FALSE;
    const auto key = static_cast<UINT>(pMsg->wParam);
    const bool down = pMsg->message == WM_KEYDOWN;
    const bool shift = GetKeyState(VK_SHIFT) < 0;
    // Ctrl+Tab and Ctrl+PgDn show the next page, Ctrl+Shift+Tab and Ctrl+PgUp the one before, wrapping.
    if (GetKeyState(VK_CONTROL) < 0) {
        if (key != VK_TAB && key != VK_NEXT && key != VK_PRIOR) return FALSE;
        if (down) StepPage(key == VK_PRIOR || (key == VK_TAB && shift) ? -1 : 1);
        return TRUE;
    }
    if (key != VK_TAB) return FALSE;
    const auto code =
        static_cast<UINT>(::SendMessage(pMsg->hwnd, WM_GETDLGCODE, key, reinterpret_cast<LPARAM>(pMsg)));
    if (code & (DLGC_WANTTAB | DLGC_WANTALLKEYS)) return FALSE;
    if (down) TabToNextStop(shift);
    return TRUE;
}

int CPropertySheet::GetPageCount() const {
    return static_cast<int>(m_impl->pages.size());
}

CPropertyPage* CPropertySheet::GetPage(int nPage) const {
    if (nPage < 0 || nPage >= GetPageCount()) return nullptr;
    return m_impl->pages[nPage];
}

int CPropertySheet::GetPageIndex(CPropertyPage* pPage) const {
    auto& pages = m_impl->pages;
    auto it = std::find(pages.begin(), pages.end(), pPage);
    return it == pages.end() ? -1 : static_cast<int>(it - pages.begin());
}

int CPropertySheet::GetActiveIndex() const {
    return m_impl->active;
}

CPropertyPage* CPropertySheet::GetActivePage() const {
    return GetPage(m_impl->active);
}

BOOL CPropertySheet::SetActivePage(int nPage) {
    if (nPage < 0 || nPage >= GetPageCount()) return FALSE;
    if (!m_hWnd) {
        m_impl->active = nPage;
        m_psh.nStartPage = static_cast<UINT>(nPage);
        return TRUE;
    }
    ShowPage(nPage);
    return m_impl->active == nPage;
}

BOOL CPropertySheet::SetActivePage(CPropertyPage* pPage) {
    return SetActivePage(GetPageIndex(pPage));
}

void CPropertySheet::SetTitle(LPCTSTR lpszText, UINT) {
    m_impl->caption = lpszText;
    if (m_hWnd) SetWindowText(lpszText);
}

CString CPropertySheet::GetTitle() const {
    return m_impl->caption;
}

void CPropertySheet::SetCloseHandler(std::function<void()> handler) {
    m_impl->onClose = std::move(handler);
}

LRESULT CPropertySheet::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_CLOSE) {
        OnCloseBox();
        return 0;
    }
    if (message == WM_NCDESTROY) {
        // The Qt pieces go with the window's widget, the tab control with the window's children.
        m_impl->tabs = nullptr;
        m_impl->panel = nullptr;
    }
    return CWnd::WindowProc(message, wParam, lParam);
}

bool CPropertySheet::FocusLeavesPages() {
    const auto pageHoldsFocus = [this] {
        for (CPropertyPage* page : m_impl->pages)
            if (page->m_hWnd && HoldsFocus(page->m_hWnd)) return true;
        return false;
    };
    if (!pageHoldsFocus()) return true;
    const HWND self = m_hWnd;
    ::SetFocus(self);
    return ::IsWindow(self) && !pageHoldsFocus();
}

void CPropertySheet::OnCloseBox() {
    if (GetStyle() & WS_CHILD) return;
    if (!FocusLeavesPages()) return;
    ShowWindow(SW_HIDE);
    if (m_impl->onClose) {
        auto handler = m_impl->onClose; // the handler may destroy the sheet
        handler();
    }
}
