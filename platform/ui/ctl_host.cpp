#include "ui/ctl_host.h"

#include "ui/controls.h"
#include "ui/ctl_base.h"
#include "ui/ctl_edit.h"
#include "ui/wnd_internal.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QEvent>
#include <QFocusEvent>
#include <QFont>
#include <QHash>
#include <QIcon>
#include <QKeyEvent>
#include <QPainter>
#include <QPalette>
#include <QPointer>
#include <QProxyStyle>
#include <QStyle>
#include <QStyleFactory>
#include <QStyleOption>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <cstring>
#include <cwctype>

// Window layer internals (wnd.cpp).

namespace ctl {

namespace {

const char* const kHostedName = "vazControl";
const char* const kFontProperty = "vazFont";

QColor ToQColor(COLORREF c) {
    return QColor(GetRValue(c), GetGValue(c), GetBValue(c));
}

QColor Sys(int index) {
    return ToQColor(GetSysColor(index));
}

QPalette ClassicPalette() {
    QPalette p;
    for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        p.setColor(group, QPalette::Window, Sys(COLOR_BTNFACE));
        p.setColor(group, QPalette::WindowText, Sys(COLOR_WINDOWTEXT));
        p.setColor(group, QPalette::Base, Sys(COLOR_WINDOW));
        p.setColor(group, QPalette::AlternateBase, Sys(COLOR_BTNFACE));
        p.setColor(group, QPalette::Text, Sys(COLOR_WINDOWTEXT));
        p.setColor(group, QPalette::Button, Sys(COLOR_BTNFACE));
        p.setColor(group, QPalette::ButtonText, Sys(COLOR_BTNTEXT));
        p.setColor(group, QPalette::BrightText, Sys(COLOR_BTNHIGHLIGHT));
        p.setColor(group, QPalette::Light, Sys(COLOR_BTNHIGHLIGHT));
        p.setColor(group, QPalette::Midlight, Sys(COLOR_3DLIGHT));
        p.setColor(group, QPalette::Mid, Sys(COLOR_BTNSHADOW));
        p.setColor(group, QPalette::Dark, Sys(COLOR_BTNSHADOW));
        p.setColor(group, QPalette::Shadow, Sys(COLOR_3DDKSHADOW));
        p.setColor(group, QPalette::Highlight, Sys(COLOR_HIGHLIGHT));
        p.setColor(group, QPalette::HighlightedText, Sys(COLOR_HIGHLIGHTTEXT));
        p.setColor(group, QPalette::ToolTipBase, Sys(COLOR_INFOBK));
        p.setColor(group, QPalette::ToolTipText, Sys(COLOR_INFOTEXT));
        p.setColor(group, QPalette::PlaceholderText, Sys(COLOR_GRAYTEXT));
        p.setColor(group, QPalette::Link, Sys(COLOR_HOTLIGHT));
    }
    for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        p.setColor(QPalette::Disabled, role, Sys(COLOR_GRAYTEXT));
    p.setColor(QPalette::Disabled, QPalette::Base, Sys(COLOR_BTNFACE));
    return p;
}

// A GDI font as Qt's: the classic dialog faces are Liberation Sans, as our own text output has them.
QFont QtFont(HFONT font) {
    LOGFONTW lf{};
    QFont f(QStringLiteral("Liberation Sans"));
    if (!font || !GetObject(font, sizeof lf, &lf)) {
        f.setPixelSize(11);
        return f;
    }
    std::wstring face = lf.lfFaceName;
    bool classic = face.empty() || face == L"MS Shell Dlg" || face == L"MS Shell Dlg 2" ||
                   face == L"MS Sans Serif" || face == L"Arial" || face == L"Tahoma" || face == L"System";
    if (!classic) f.setFamily(QString::fromStdWString(face));
    int px = lf.lfHeight < 0 ? -lf.lfHeight : lf.lfHeight > 0 ? lf.lfHeight * 7 / 8 : 11;
    f.setPixelSize(std::max(px, 1));
    if (lf.lfWeight >= 600) f.setBold(true);
    f.setItalic(lf.lfItalic != 0);
    return f;
}

// Keys and focus of a control's widget (and of the widgets inside it).
class HostFilter final : public QObject {
public:
    HostFilter(HWND h, QObject* parent) : QObject(parent), m_hwnd(h) {}
    void Watch(QWidget* w) {
        w->installEventFilter(this);
        for (QWidget* c : w->findChildren<QWidget*>()) c->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* e) override {
        switch (e->type()) {
        case QEvent::KeyPress:
        case QEvent::KeyRelease: {
            // A control's own pop-up (a dropped list, a calendar) keeps its keys: Escape closes it only.
            auto* w = qobject_cast<QWidget*>(watched);
            if (w && w->window()->windowType() == Qt::Popup) break;
            if (::IsWindow(m_hwnd) && VazUiPreTranslateKey(m_hwnd, static_cast<QKeyEvent*>(e))) return true;
            break;
        }
        case QEvent::FocusIn:
            if (::IsWindow(m_hwnd) && ::GetFocus() != m_hwnd)
                TakeFocus(static_cast<QFocusEvent*>(e)->reason());
            break;
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
            if (m_press == E_Press::kStale) {
                m_press = E_Press::kLive;
                return true;
            }
            break;
        case QEvent::ChildAdded:
            if (auto* c = qobject_cast<QWidget*>(static_cast<QChildEvent*>(e)->child());
                c && qobject_cast<QWidget*>(watched))
                c->installEventFilter(this);
            break;
        default:
            break;
        }
        return false;
    }

private:
    // Whether the press on its way is still the user's to act on.
    enum class E_Press { kLive, kStale };

    // Taking the focus may run a modal loop (the message of a value refused by the window losing the focus,
    // which takes it back): Qt's move is past then. Qt gives a clicked control the focus before its press:
    // the user has answered that message since pressing, and the press, stale, must not go on to act (open
    // a combo box's list) with the keys in the refused edit. It is dropped, and only it: anything queued
    // behind it finds the flag cleared.
    void TakeFocus(Qt::FocusReason reason) {
        const std::uint64_t loops = vaz_wnd::Ui().modalLoops;
        ::SetFocus(m_hwnd);
        if (vaz_wnd::Ui().modalLoops == loops) return;
        vaz_wnd::FocusMoveOvertaken();
        if (reason != Qt::MouseFocusReason) return;
        m_press = E_Press::kStale;
        QTimer::singleShot(0, this, [this] { m_press = E_Press::kLive; });
    }

    HWND m_hwnd;
    E_Press m_press = E_Press::kLive;
};

// Fusion, with a drop-down list that opens below its combo box as the classic one does (Fusion lays the
// list over the box, the current item on it), greyed menu items that can be highlighted (and are drawn
// so), so that their prompts show too, and the default push button (the one Return presses) in a dark
// frame, where Fusion only tints its outline. Its standard icons are made once and shared: Fusion loads new
// pictures for each request, and every new icon drawn adds its own pictures to Qt's pixmap cache, so each
// file dialog (whose tool buttons ask anew) would leave a few hundred kilobytes behind.
class ClassicStyle final : public QProxyStyle {
public:
    explicit ClassicStyle(QStyle* base) : QProxyStyle(base) {}
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returnData) const override {
        if (hint == QStyle::SH_ComboBox_Popup) return 0;
        if (hint == QStyle::SH_Menu_AllowActiveAndDisabled) return 1;
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
    QIcon standardIcon(StandardPixmap standardIcon, const QStyleOption* option,
                       const QWidget* widget) const override {
        // Without an option the icon depends only on the layout direction (arrows turn round).
        if (option) return QProxyStyle::standardIcon(standardIcon, option, widget);
        const bool rtl = widget ? widget->isRightToLeft() : QGuiApplication::isRightToLeft();
        const int key = int(standardIcon) * 2 + (rtl ? 1 : 0);
        auto it = m_icons.find(key);
        if (it == m_icons.end())
            it = m_icons.insert(key, QProxyStyle::standardIcon(standardIcon, option, widget));
        return *it;
    }

    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget) const override {
        const auto* button =
            element == PE_PanelButtonCommand ? qstyleoption_cast<const QStyleOptionButton*>(option) : nullptr;
        if (!button || !painter || !(button->features & QStyleOptionButton::DefaultButton) ||
            (button->features & QStyleOptionButton::Flat) || !(button->state & State_Enabled)) {
            QProxyStyle::drawPrimitive(element, option, painter, widget);
            return;
        }
        QStyleOptionButton inner = *button;
        inner.rect = button->rect.adjusted(1, 1, -1, -1);
        QProxyStyle::drawPrimitive(element, &inner, painter, widget);
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing, false);
        painter->setPen(Sys(COLOR_WINDOWFRAME));
        painter->setBrush(Qt::NoBrush);
        painter->drawRect(button->rect.adjusted(0, 0, -1, -1));
        painter->restore();
    }

    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget) const override {
        if (element == CE_MenuItem && painter && option) {
            // Fusion highlights enabled items only; a greyed item reached by the keys or the pointer shows
            // the highlight too, its text still greyed.
            const auto* item = qstyleoption_cast<const QStyleOptionMenuItem*>(option);
            if (item && (item->state & State_Selected) && !(item->state & State_Enabled) &&
                item->menuItemType != QStyleOptionMenuItem::Separator) {
                painter->fillRect(item->rect, item->palette.brush(QPalette::Highlight));
                QStyleOptionMenuItem greyed = *item;
                greyed.state &= ~State_Selected;
                QProxyStyle::drawControl(element, &greyed, painter, widget);
                return;
            }
        }
        if (element != CE_ToolBar || !painter || !option) {
            QProxyStyle::drawControl(element, option, painter, widget);
            return;
        }
        // The bar's bevel lines are translucent: Qt blends a line longer than about a hundred pixels on its
        // thread pool, which the first paint would start for them alone. Drawn in narrow strips, the same
        // pixels are blended on this thread.
        constexpr int kStrip = 64;
        const QRect r = option->rect;
        for (int x = r.left(); x <= r.right(); x += kStrip) {
            painter->save();
            painter->setClipRect(QRect(x, r.top(), std::min(kStrip, r.right() + 1 - x), r.height()),
                                 Qt::IntersectClip);
            QProxyStyle::drawControl(element, option, painter, widget);
            painter->restore();
        }
    }

private:
    mutable QHash<int, QIcon> m_icons;
};

} // namespace

void EnsureClassicLook() {
    static bool done = false;
    if (done || !qobject_cast<QApplication*>(QCoreApplication::instance())) return;
    done = true;
    if (QStyle* fusion = QStyleFactory::create(QStringLiteral("Fusion")))
        QApplication::setStyle(new ClassicStyle(fusion));
    QApplication::setPalette(ClassicPalette());
    QApplication::setFont(QtFont(GetDefaultControlFont()));
}

QWidget* Hosted(HWND h) {
    QWidget* w = VazUiWidgetOf(h);
    return w ? w->findChild<QWidget*>(QLatin1String(kHostedName), Qt::FindDirectChildrenOnly) : nullptr;
}

void Host(HWND h, QWidget* widget) {
    QWidget* window = VazUiWidgetOf(h);
    if (!window || !widget) {
        delete widget;
        return;
    }
    EnsureClassicLook();
    delete Hosted(h);
    widget->setObjectName(QLatin1String(kHostedName));
    widget->setParent(window);
    CRect r;
    ::GetClientRect(h, &r);
    widget->setGeometry(0, 0, r.Width(), r.Height());
    widget->setFont(window->font());
    if (auto f = reinterpret_cast<HFONT>(static_cast<std::uintptr_t>(WindowValue(h, kFontProperty))))
        widget->setFont(QtFont(f));
    window->setFocusProxy(widget->focusPolicy() == Qt::NoFocus ? nullptr : widget);
    widget->setEnabled(::IsWindowEnabled(h)); // a template's WS_DISABLED
    (new HostFilter(h, widget))->Watch(widget);
    widget->show();
}

namespace {

// WM_SIZE: the window's size now, since a control may have resized itself while the creation's WM_SIZE
// waited.
LRESULT FitHosted(HWND h) {
    if (QWidget* w = Hosted(h)) {
        CRect r;
        ::GetClientRect(h, &r);
        w->setGeometry(0, 0, r.Width(), r.Height());
    }
    return 0;
}

LRESULT StoreFont(HWND h, HFONT font) {
    SetWindowValue(h, kFontProperty, reinterpret_cast<std::uintptr_t>(font));
    if (QWidget* w = Hosted(h)) w->setFont(QtFont(font ? font : GetDefaultControlFont()));
    return 0;
}

LRESULT FontOf(HWND h) {
    auto font = reinterpret_cast<HFONT>(WindowValue(h, kFontProperty));
    return reinterpret_cast<LRESULT>(font ? font : GetDefaultControlFont());
}

LRESULT FollowEnabling(HWND h, bool enabled) {
    if (QWidget* w = Hosted(h)) w->setEnabled(enabled);
    ::InvalidateRect(h, nullptr, TRUE);
    return 0;
}

// What every hosted control does alike: its widget follows WM_SIZE, takes WM_SETFONT's font (WM_GETFONT gives
// it back), the widget draws the background, a change of enabling repaints. TRUE when the message was
// handled here (its result in *pResult).
bool HostedMessage(HWND h, UINT message, WPARAM wParam, LRESULT* pResult) {
    if (!VazUiWidgetOf(h)) return false;
    switch (message) {
    case WM_SIZE:
        *pResult = FitHosted(h);
        return true;
    case WM_SETFONT:
        *pResult = StoreFont(h, reinterpret_cast<HFONT>(wParam));
        return true;
    case WM_GETFONT:
        *pResult = FontOf(h);
        return true;
    case WM_ERASEBKGND:
        *pResult = 1;
        return true;
    case WM_ENABLE:
        *pResult = FollowEnabling(h, wParam != 0);
        return true;
    default:
        *pResult = 0;
        return false;
    }
}

} // namespace

S_Colours AskColours(HWND h, UINT message, UINT kind, int backIndex) {
    CDC dc;
    dc.CreateCompatibleDC(nullptr);
    dc.SetTextColor(GetSysColor(COLOR_WINDOWTEXT));
    dc.SetBkColor(GetSysColor(backIndex));
    HDC hdc = dc.GetSafeHdc();
    HBRUSH brush = nullptr;
    if (HWND parent = ::GetParent(h))
        brush = reinterpret_cast<HBRUSH>(
            ::SendMessage(parent, message, reinterpret_cast<WPARAM>(hdc), reinterpret_cast<LPARAM>(h)));
    if (!brush && ::IsWindow(h))
        brush = reinterpret_cast<HBRUSH>(
            ::SendMessage(h, WM_REFLECT_CTLCOLOR, reinterpret_cast<WPARAM>(hdc), static_cast<LPARAM>(kind)));
    S_Colours c;
    c.text = dc.GetTextColor();
    c.back = GetSysColor(backIndex);
    if (brush) {
        // The brush's colour: what it paints (the DC draws into its own 1 x 1 bitmap).
        CRect one(0, 0, 1, 1);
        dc.FillRect(&one, CBrush::FromHandle(brush));
        c.back = dc.GetPixel(0, 0);
        c.answered = true;
    }
    return c;
}

void ApplyColours(QWidget* widget, const S_Colours& colours, bool field) {
    if (!widget) return;
    QPalette p = widget->palette();
    for (auto group : {QPalette::Active, QPalette::Inactive}) {
        p.setColor(group, field ? QPalette::Base : QPalette::Window, ToQColor(colours.back));
        p.setColor(group, field ? QPalette::Text : QPalette::WindowText, ToQColor(colours.text));
    }
    if (colours.answered) {
        p.setColor(QPalette::Disabled, field ? QPalette::Base : QPalette::Window, ToQColor(colours.back));
        p.setColor(QPalette::Disabled, field ? QPalette::Text : QPalette::WindowText, ToQColor(colours.text));
    }
    if (p != widget->palette()) widget->setPalette(p);
}

DWORD StyleOf(HWND h) {
    CWnd* w = CWnd::FromHandle(h);
    return w ? w->GetStyle() : 0;
}

std::uintptr_t WindowValue(HWND h, const char* name) {
    const vaz_wnd::S_WndRec* w = vaz_wnd::Find(h);
    if (!w) return 0;
    auto it = w->values.find(std::string_view(name));
    return it == w->values.end() ? 0 : it->second;
}

void SetWindowValue(HWND h, const char* name, std::uintptr_t value) {
    if (vaz_wnd::S_WndRec* w = vaz_wnd::Find(h)) w->values[name] = value;
}

int WindowInt(HWND h, const char* name) {
    return static_cast<int>(static_cast<std::intptr_t>(WindowValue(h, name)));
}

void SetWindowInt(HWND h, const char* name, int value) {
    SetWindowValue(h, name, static_cast<std::uintptr_t>(static_cast<std::intptr_t>(value)));
}

RECT ViewportToClient(const QWidget* view, const QRect& rect) {
    const auto* area = qobject_cast<const QAbstractScrollArea*>(view);
    QRect r = area ? rect.translated(area->viewport()->mapTo(view, QPoint(0, 0))) : rect;
    return RECT{r.left(), r.top(), r.left() + r.width(), r.top() + r.height()};
}

LRESULT NotifyParentNm(HWND h, NMHDR& hdr, UINT code) {
    hdr.hwndFrom = h;
    hdr.idFrom = static_cast<UINT_PTR>(::GetDlgCtrlID(h));
    hdr.code = code;
    HWND parent = ::GetParent(h);
    return parent ? ::SendMessage(parent, WM_NOTIFY, hdr.idFrom, reinterpret_cast<LPARAM>(&hdr)) : 0;
}

} // namespace ctl

// ---------------------------------------------------------------------------------------------------------
// CHostedCtrl

BOOL CHostedCtrl::Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID) {
    return CreateChild(L"", dwStyle, rect, pParentWnd, nID);
}

BOOL CHostedCtrl::CreateChild(LPCTSTR lpszText, DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID) {
    return CWnd::Create(nullptr, lpszText, dwStyle | WS_CHILD, rect, pParentWnd, nID);
}

LRESULT CHostedCtrl::OnCreateHosted(UINT message, WPARAM wParam, LPARAM lParam) {
    LRESULT r = CWnd::DefWindowProc(message, wParam, lParam);
    const auto* cs = reinterpret_cast<LPCREATESTRUCT>(lParam);
    CreateWidget(cs && cs->lpszName ? cs->lpszName : L"");
    return r;
}

LRESULT CHostedCtrl::OnSetTextHosted(UINT message, WPARAM wParam, LPARAM lParam) {
    LRESULT r = CWnd::DefWindowProc(message, wParam, lParam);
    ShowText(lParam ? reinterpret_cast<LPCTSTR>(lParam) : L"");
    return r;
}

// The widget draws: the window's own paint only validates.
LRESULT CHostedCtrl::OnPaintHosted() {
    PAINTSTRUCT ps;
    ::BeginPaint(m_hWnd, &ps);
    ::EndPaint(m_hWnd, &ps);
    TakeColours();
    return 0;
}

LRESULT CHostedCtrl::OnDefaultHosted(UINT message, WPARAM wParam, LPARAM lParam) {
    LRESULT result = 0;
    if (ctl::HostedMessage(m_hWnd, message, wParam, &result)) return result;
    return CWnd::DefWindowProc(message, wParam, lParam);
}

LRESULT CHostedCtrl::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_CREATE:
        return OnCreateHosted(message, wParam, lParam);
    case WM_SETTEXT:
        return OnSetTextHosted(message, wParam, lParam);
    case WM_PAINT:
        return OnPaintHosted();
    case WM_GETDLGCODE:
        return m_dialogCode;
    default:
        return OnDefaultHosted(message, wParam, lParam);
    }
}

void VazUseClassicLook() {
    ctl::EnsureClassicLook();
}
