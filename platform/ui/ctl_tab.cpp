/*
 * Hosts a Qt tab bar inside the control's window and translates its signals into parent
 * notifications. CreateWidget makes the strip, and the other methods find it again through StripOf
 * and answer with a failure value or a default while there is none. A click first asks the parent,
 * and the bar's own change signal then either reports the new tab or goes back to the remembered
 * one. Changes made by the program block the bar's signals and must call Remember afterwards, so
 * that a later refusal returns to the right tab.
 */
#include "ui/ctl_tab.h"
#include "ui/qtext_internal.h"

#include "ui/ctl_host.h"

#include <QPainter>
#include <QSignalBlocker>
#include <QStyle>
#include <QStyleOptionTabWidgetFrame>
#include <QTabBar>
#include <QWidget>

namespace {

// The tabs along the top and the frame of the display area below them.
class TabStrip final : public QWidget {
public:
    // The bar is a child of the strip, so Qt deletes it together with the strip.
    explicit TabStrip(HWND h) : m_hwnd(h), m_bar(new QTabBar(this)) {
        m_bar->setDrawBase(false);
        m_bar->setExpanding(false);
        m_bar->setFocusPolicy(Qt::TabFocus);
        // The click signal comes before the bar changes its current tab, so the parent's answer is
        // kept in m_refused for the change handler below. A click on the current tab or beside the
        // tabs asks nothing.
        QObject::connect(m_bar, &QTabBar::tabBarClicked, this, [this](int i) {
            if (i < 0 || i == m_bar->currentIndex()) return;
            NMHDR nm{};
            m_refused = ctl::NotifyParentNm(m_hwnd, nm, TCN_SELCHANGING) != 0;
        });
        QObject::connect(m_bar, &QTabBar::currentChanged, this, [this](int) {
            if (m_refused) {
                // The parent kept the page: back to the tab it had, without a word.
                m_refused = false;
                // Without the blocker, going back would run this handler again and report a change
                // the parent has just refused.
                QSignalBlocker block(m_bar);
                m_bar->setCurrentIndex(m_last);
                return;
            }
            m_last = m_bar->currentIndex();
            NMHDR nm{};
            ctl::NotifyParentNm(m_hwnd, nm, TCN_SELCHANGE);
        });
        setFocusProxy(m_bar);
    }
    QTabBar* Bar() const { return m_bar; }
    void Remember() { m_last = m_bar->currentIndex(); }
    // An empty bar has no useful size hint, so the font's height plus 8 keeps the frame in a
    // sensible place.
    int BarHeight() const { return m_bar->count() ? m_bar->sizeHint().height() : fontMetrics().height() + 8; }

protected:
    void resizeEvent(QResizeEvent*) override { m_bar->setGeometry(2, 0, width() - 4, BarHeight()); }
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        QStyleOptionTabWidgetFrame frame;
        frame.initFrom(this);
        // The frame starts one pixel above the bar's lower edge, so the two join. With a bar 24
        // high in a strip of 200, it covers 23 to 200.
        frame.rect = QRect(0, BarHeight() - 1, width(), height() - BarHeight() + 1);
        frame.shape = QTabBar::RoundedNorth;
        frame.tabBarSize = m_bar->size();
        style()->drawPrimitive(QStyle::PE_FrameTabWidget, &frame, &p, this);
    }

private:
    HWND m_hwnd;
    QTabBar* m_bar;
    // The tab to return to on a refusal; -1 while there are no tabs.
    int m_last = -1;
    bool m_refused = false;
};

TabStrip* StripOf(HWND h) {
    return ctl::HostedAs<TabStrip>(h);
}

} // namespace

int CTabCtrl::GetItemCount() const {
    TabStrip* s = StripOf(m_hWnd);
    return s ? s->Bar()->count() : 0;
}

int CTabCtrl::InsertItem(int nItem, LPCTSTR lpszItem) {
    TabStrip* s = StripOf(m_hWnd);
    if (!s || nItem < 0) return -1;
    // The first tab put into an empty bar becomes current, which would otherwise reach the parent
    // as a user's change.
    QSignalBlocker block(s->Bar());
    int at = s->Bar()->insertTab(nItem, QtText(lpszItem ? lpszItem : L""));
    s->Remember();
    s->resize(s->size());
    s->update();
    return at;
}

BOOL CTabCtrl::DeleteItem(int nItem) {
    TabStrip* s = StripOf(m_hWnd);
    if (!s || nItem < 0 || nItem >= s->Bar()->count()) return FALSE;
    QSignalBlocker block(s->Bar());
    s->Bar()->removeTab(nItem);
    s->Remember();
    return TRUE;
}

BOOL CTabCtrl::DeleteAllItems() {
    TabStrip* s = StripOf(m_hWnd);
    if (!s) return FALSE;
    QSignalBlocker block(s->Bar());
    while (s->Bar()->count()) s->Bar()->removeTab(0);
    s->Remember();
    return TRUE;
}

int CTabCtrl::GetCurSel() const {
    TabStrip* s = StripOf(m_hWnd);
    return s ? s->Bar()->currentIndex() : -1;
}

int CTabCtrl::SetCurSel(int nItem) {
    TabStrip* s = StripOf(m_hWnd);
    if (!s || nItem < 0 || nItem >= s->Bar()->count()) return -1;
    int old = s->Bar()->currentIndex();
    QSignalBlocker block(s->Bar());
    s->Bar()->setCurrentIndex(nItem);
    s->Remember();
    return old;
}

BOOL CTabCtrl::GetItemRect(int nItem, LPRECT lpRect) const {
    TabStrip* s = StripOf(m_hWnd);
    if (!s || !lpRect || nItem < 0 || nItem >= s->Bar()->count()) return FALSE;
    // tabRect counts from the bar, which sits 2 pixels inside the strip: a first tab 50 wide at 0
    // becomes 2 to 52.
    QRect r = s->Bar()->tabRect(nItem).translated(s->Bar()->pos());
    *lpRect = CRect(r.left(), r.top(), r.left() + r.width(), r.top() + r.height());
    return TRUE;
}

void CTabCtrl::AdjustRect(BOOL bLarger, LPRECT lpRect) {
    TabStrip* s = StripOf(m_hWnd);
    if (!lpRect) return;
    // Both directions use the same margins, so one undoes the other. Without a strip the top is
    // 23, and 0,0,200,100 shrinks to 4,23,196,96.
    const int top = (s ? s->BarHeight() : 21) + 2, side = 4;
    if (bLarger) {
        lpRect->left -= side;
        lpRect->right += side;
        lpRect->top -= top;
        lpRect->bottom += side;
    } else {
        lpRect->left += side;
        lpRect->right -= side;
        lpRect->top += top;
        lpRect->bottom -= side;
    }
}

void CTabCtrl::CreateWidget(LPCTSTR) {
    ctl::Host(m_hWnd, new TabStrip(m_hWnd));
}
