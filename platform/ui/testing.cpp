// Test support: Qt offscreen, pumping, pixels and synthetic Qt input.
#include "ui/testing.h"

#include "app/frame.h"
#include "ui/controls.h"
#include "ui/ctl_shared.h"
#include "ui/wnd_internal.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QEnterEvent>
#include <QImage>
#include <QKeyEvent>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPixmap>
#include <QTimer>
#include <QToolBar>
#include <QWheelEvent>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <chrono>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cxxabi.h>
#include <filesystem>
#include <typeinfo>

namespace vaztest {

struct S_TestApplication::S_Impl {
    std::unique_ptr<QApplication> app;
};

S_TestApplication::S_TestApplication(int& argc, char** argv) : m_impl(std::make_unique<S_Impl>()) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QT_SCALE_FACTOR", "1");
    qputenv("QT_ENABLE_HIGHDPI_SCALING", "0");
    qunsetenv("QT_SCREEN_SCALE_FACTORS");
    m_impl->app = std::make_unique<QApplication>(argc, argv);
    // QCoreApplication switched the C library to the user's locale.
    std::setlocale(LC_NUMERIC, "C");
    VazUseClassicLook();
}

S_TestApplication::~S_TestApplication() = default;

void PumpMessages() {
    for (int i = 0; i < 100; ++i) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        if (!VazUiHasPendingWork()) break;
    }
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
}

bool PumpUntil(const std::function<bool()>& done, int timeoutMs) {
    QElapsedTimer clock;
    clock.start();
    QTimer tick; // wakes the loop even when nothing else happens
    tick.start(5);
    while (!done()) {
        if (clock.elapsed() > timeoutMs) return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
        QCoreApplication::sendPostedEvents();
    }
    return true;
}

S_Surface WindowSurface(const CWnd& wnd) {
    return VazUiSurfaceOf(wnd.m_hWnd);
}

std::size_t WindowImageBytes(const CWnd& wnd) {
    return VazUiBackingBytes(wnd.m_hWnd);
}

COLORREF WindowPixel(const CWnd& wnd, int x, int y) {
    S_Surface s = WindowSurface(wnd);
    if (!s.top || x < 0 || y < 0 || x >= s.width || y >= s.height) return CLR_INVALID;
    const BYTE* p = s.Pixel(x, y);
    return RGB(p[2], p[1], p[0]);
}

QWidget* WidgetOf(const CWnd& wnd) {
    return VazUiWidgetOf(wnd.m_hWnd);
}

namespace {

Qt::MouseButtons g_buttons;

Qt::MouseButton QtButton(E_Button b) {
    switch (b) {
    case E_Button::Right:
        return Qt::RightButton;
    case E_Button::Middle:
        return Qt::MiddleButton;
    default:
        return Qt::LeftButton;
    }
}

// Where to send an event for a point in wnd's client area: the top-level Qt window, or the widget itself.
struct S_Target {
    QObject* receiver = nullptr;
    QPointF local;
    QPointF global;
};

S_Target TargetFor(const CWnd& wnd, POINT pt) {
    S_Target t;
    QWidget* w = WidgetOf(wnd);
    if (!w) return t;
    POINT screen = pt;
    ClientToScreen(wnd.m_hWnd, &screen);
    t.global = QPointF(screen.x, screen.y);
    QWidget* top = w->window();
    if (top->windowHandle() && top->isVisible()) {
        t.receiver = top->windowHandle();
        QPoint off = w->mapTo(top, QPoint(0, 0));
        t.local = QPointF(pt.x + off.x(), pt.y + off.y());
    } else {
        t.receiver = w;
        t.local = QPointF(pt.x, pt.y);
    }
    return t;
}

void SendMouse(const CWnd& wnd, QEvent::Type type, POINT pt, Qt::MouseButton button) {
    S_Target t = TargetFor(wnd, pt);
    if (!t.receiver) return;
    QMouseEvent e(type, t.local, t.global, button, g_buttons, Qt::NoModifier);
    QCoreApplication::sendEvent(t.receiver, &e);
}

} // namespace

void MouseMove(const CWnd& wnd, POINT pt) {
    SendMouse(wnd, QEvent::MouseMove, pt, Qt::NoButton);
}

void MousePress(const CWnd& wnd, POINT pt, E_Button button) {
    g_buttons |= QtButton(button);
    SendMouse(wnd, QEvent::MouseButtonPress, pt, QtButton(button));
}

void MouseRelease(const CWnd& wnd, POINT pt, E_Button button) {
    g_buttons &= ~QtButton(button);
    SendMouse(wnd, QEvent::MouseButtonRelease, pt, QtButton(button));
}

void MouseDoubleClick(const CWnd& wnd, POINT pt, E_Button button) {
    g_buttons |= QtButton(button);
    SendMouse(wnd, QEvent::MouseButtonDblClick, pt, QtButton(button));
    g_buttons &= ~QtButton(button);
    // Qt delivers this release because it saw the second press (which the widget never gets); a synthetic
    // double-click event alone does not arm that, so the release goes straight to the widget under it.
    S_Target t = TargetFor(wnd, pt);
    QWidget* w = WidgetOf(wnd);
    if (!t.receiver || !w) return;
    QWidget* top = w->window();
    QPoint inTop = w->mapTo(top, QPoint(pt.x, pt.y));
    QWidget* under = top->childAt(inTop);
    if (!under) under = top;
    QMouseEvent e(QEvent::MouseButtonRelease, QPointF(under->mapFrom(top, inTop)), t.global, QtButton(button),
                  g_buttons, Qt::NoModifier);
    QCoreApplication::sendEvent(under, &e);
}

void MouseWheel(const CWnd& wnd, POINT pt, int delta) {
    S_Target t = TargetFor(wnd, pt);
    if (!t.receiver) return;
    QWheelEvent e(t.local, t.global, QPoint(), QPoint(0, delta), g_buttons, Qt::NoModifier, Qt::NoScrollPhase,
                  false);
    QCoreApplication::sendEvent(t.receiver, &e);
}

void PointerLeavesWindow(const CWnd& wnd) {
    QWidget* w = WidgetOf(wnd);
    if (!w) return;
    QWidget* top = w->window();
    QEvent e(QEvent::Leave);
    if (top->windowHandle() && top->isVisible())
        QCoreApplication::sendEvent(top->windowHandle(), &e);
    else
        QCoreApplication::sendEvent(w, &e);
}

namespace {

// Where the keyboard's keys go: an open pop-up (a dropped list, a calendar), else the widget that takes the
// window's focus (a control's Qt widget), else the window's own widget.
QWidget* KeyTarget(const CWnd& wnd) {
    if (QWidget* popup = QApplication::activePopupWidget()) {
        QWidget* inside = popup->focusWidget();
        return inside && popup->isAncestorOf(inside) ? inside : popup;
    }
    QWidget* w = WidgetOf(wnd);
    while (w && w->focusProxy()) w = w->focusProxy();
    return w;
}

Qt::KeyboardModifiers Modifiers(bool shift, bool control) {
    return (shift ? Qt::ShiftModifier : Qt::NoModifier) | (control ? Qt::ControlModifier : Qt::NoModifier);
}

} // namespace

COLORREF RenderedPixel(const CWnd& wnd, int x, int y) {
    QWidget* w = WidgetOf(wnd);
    if (!w || x < 0 || y < 0 || x >= w->width() || y >= w->height()) return CLR_INVALID;
    QImage image = w->grab(QRect(x, y, 1, 1)).toImage();
    QRgb c = image.pixel(0, 0);
    return RGB(qRed(c), qGreen(c), qBlue(c));
}

void KeyPress(const CWnd& wnd, int qtKey, const wchar_t* text, bool shift, bool control) {
    if (QWidget* w = KeyTarget(wnd)) {
        QKeyEvent e(QEvent::KeyPress, qtKey, Modifiers(shift, control),
                    QString::fromWCharArray(text ? text : L""));
        QCoreApplication::sendEvent(w, &e);
    }
}

void KeyRelease(const CWnd& wnd, int qtKey, bool shift, bool control) {
    if (QWidget* w = KeyTarget(wnd)) {
        QKeyEvent e(QEvent::KeyRelease, qtKey, Modifiers(shift, control));
        QCoreApplication::sendEvent(w, &e);
    }
}

namespace {

int KeyFor(wchar_t c) {
    if (c >= L'0' && c <= L'9') return Qt::Key_0 + (c - L'0');
    if (c >= L'a' && c <= L'z') return Qt::Key_A + (c - L'a');
    if (c >= L'A' && c <= L'Z') return Qt::Key_A + (c - L'A');
    switch (c) {
    case L'.':
        return Qt::Key_Period;
    case L',':
        return Qt::Key_Comma;
    case L'-':
        return Qt::Key_Minus;
    case L'+':
        return Qt::Key_Plus;
    case L' ':
        return Qt::Key_Space;
    default:
        return Qt::Key_unknown;
    }
}

} // namespace

void TypeText(const CWnd& wnd, std::wstring_view text) {
    for (wchar_t c : text) {
        const wchar_t s[2] = {c, 0};
        KeyPress(wnd, KeyFor(c), s);
        KeyRelease(wnd, KeyFor(c));
        PumpMessages();
    }
}

cDecimalCommaLocale::cDecimalCommaLocale() {
    m_PreviousLocale = std::setlocale(LC_ALL, nullptr);
    if (const char* old = std::getenv("LOCPATH")) {
        m_bHadLocPath = true;
        m_PreviousLocPath = old;
    }
    char pattern[] = "/tmp/vaz_locale_XXXXXX";
    if (!mkdtemp(pattern)) return;
    m_Folder = pattern;
    const std::string command = "localedef -i de_DE -f UTF-8 '" + m_Folder + "/de_DE.UTF-8' >/dev/null 2>&1";
    if (std::system(command.c_str()) != 0) return;
    setenv("LOCPATH", m_Folder.c_str(), 1);
    m_bActive = std::setlocale(LC_ALL, "de_DE.UTF-8") != nullptr;
}

cDecimalCommaLocale::~cDecimalCommaLocale() {
    std::setlocale(LC_ALL, m_PreviousLocale.c_str());
    m_bHadLocPath ? setenv("LOCPATH", m_PreviousLocPath.c_str(), 1) : unsetenv("LOCPATH");
    if (!m_Folder.empty()) std::filesystem::remove_all(m_Folder);
}

cScopedEnvironment::~cScopedEnvironment() {
    Restore();
}

void cScopedEnvironment::Set(const std::string& name, const char* value) {
    if (!m_Saved.count(name)) {
        const char* old = std::getenv(name.c_str());
        m_Saved[name] = old ? std::optional<std::string>(old) : std::nullopt;
    }
    if (value)
        ::setenv(name.c_str(), value, 1);
    else
        ::unsetenv(name.c_str());
}

void cScopedEnvironment::Restore() {
    for (const auto& [name, value] : m_Saved) {
        if (value)
            ::setenv(name.c_str(), value->c_str(), 1);
        else
            ::unsetenv(name.c_str());
    }
    m_Saved.clear();
}

std::wstring TextOf(const CWnd& wnd) {
    return ctl::WindowText(wnd.m_hWnd);
}

void MouseClick(const CWnd& wnd, POINT pt) {
    MousePress(wnd, pt);
    MouseRelease(wnd, pt);
}

void KeyStroke(const CWnd& wnd, int qtKey) {
    KeyPress(wnd, qtKey);
    KeyRelease(wnd, qtKey);
}

bool ClickDlgItem(CDialog& dlg, int id) {
    CWnd* item = dlg.GetDlgItem(id);
    if (!item) return false;
    CRect r;
    item->GetClientRect(&r);
    MouseClick(*item, r.CenterPoint());
    return true;
}

namespace {

// A press and release of the left button at a point of a widget, through its window as the pointer gives it.
void ClickWidget(QWidget* w, QPoint at) {
    QWidget* top = w->window();
    const QPointF local = w->mapTo(top, at), global = w->mapToGlobal(at);
    QObject* receiver = top->windowHandle() ? static_cast<QObject*>(top->windowHandle()) : top;
    for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
        const Qt::MouseButtons buttons = type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton;
        QMouseEvent e(type, local, global, Qt::LeftButton, buttons, Qt::NoModifier);
        QCoreApplication::sendEvent(receiver, &e);
    }
}

QAction* ActionFor(const QList<QAction*>& actions, UINT id) {
    for (QAction* a : actions)
        if (!a->isSeparator() && !a->menu() && a->data().toUInt() == id) return a;
    return nullptr;
}

} // namespace

bool ChooseMenuCommand(CFrameWnd& frame, UINT id) {
    auto* host = static_cast<QMainWindow*>(frame.GetBarHost());
    CMenu* menu = frame.GetMenu();
    if (!host || !menu) return false;
    QMenuBar* bar = host->menuBar();
    const QList<QAction*> titles = bar->actions();
    for (int i = 0; i < menu->GetMenuItemCount() && i < titles.size(); ++i) {
        CMenu* sub = menu->GetSubMenu(i);
        QMenu* popup = titles[i]->menu();
        if (!sub || !popup || sub->GetMenuState(id, MF_BYCOMMAND) == static_cast<UINT>(-1)) continue;
        ClickWidget(bar, bar->actionGeometry(titles[i]).center());
        PumpMessages();
        if (!popup->isVisible()) return false;
        QAction* item = ActionFor(popup->actions(), id);
        if (!item || !item->isEnabled()) {
            popup->hide();
            return false;
        }
        ClickWidget(popup, popup->actionGeometry(item).center());
        return true;
    }
    return false;
}

bool ClickToolbarButton(CFrameWnd& frame, UINT id) {
    auto* host = static_cast<QMainWindow*>(frame.GetBarHost());
    for (QToolBar* bar : host ? host->findChildren<QToolBar*>() : QList<QToolBar*>()) {
        QAction* a = ActionFor(bar->actions(), id);
        QWidget* button = a ? bar->widgetForAction(a) : nullptr;
        if (!button || !a->isEnabled()) continue;
        ClickWidget(button, button->rect().center());
        return true;
    }
    return false;
}

namespace {

// A loaded machine (or a sanitizer build) may take long to show the dialog a step is for: a tick that
// finds none waits for it, up to this long after the script began or its last step ran. The limit only
// bounds a failing test.
constexpr std::chrono::seconds kDialogWait{30};
constexpr UINT kTick = 10;

struct S_Script {
    std::vector<DialogStep> steps;
    std::size_t next = 0; // the step to run next
    std::function<bool(CDialog&)> accepts;
    std::source_location where;
    std::chrono::steady_clock::time_point giveUp;
    // The windows of the dialogs its steps ran on, and of the one open when it began (window handles are
    // never reused, unlike the address of a dialog object): a dialog not among them that stays open after
    // the last step has no step to end it.
    std::vector<HWND> seen;
    std::optional<std::chrono::steady_clock::time_point> strayUntil;
    // After a failure the script only ends every dialog that opens, so that the test comes to its end.
    bool closing = false;
};

S_Script g_Script;
unsigned g_Generation = 0; // which script is current: a step may replace or clear its own
UINT_PTR g_Timer = 0;
ScriptFailureHandler g_OnFailure;

// The dialog whose step is running: a step that lets the loop run (a press that ends in a message
// box, a slow step whose next timer is already due) must not be overtaken on its own dialog, while a
// dialog it opens is driven by the steps that follow.
CDialog* g_Running = nullptr;

void StepTimer(HWND, UINT, UINT_PTR id, DWORD);

void Arm() {
    if (!g_Timer) g_Timer = SetTimer(nullptr, 0, kTick, StepTimer);
}

void Disarm() {
    if (g_Timer) KillTimer(nullptr, g_Timer);
    g_Timer = 0;
}

// A dialog a step may act on: shown and taking input. EndDialog hides a dialog at once, though it stays
// the innermost modal dialog until its loop unwinds; a dialog under another modal window is disabled.
bool TakesInput(const CDialog* dlg) {
    return dlg && dlg->m_hWnd && dlg->IsWindowVisible() && dlg->IsWindowEnabled();
}

std::string TypeName(const CDialog& dlg) {
    const char* mangled = typeid(dlg).name();
    int status = 0;
    std::unique_ptr<char, void (*)(void*)> plain(abi::__cxa_demangle(mangled, nullptr, nullptr, &status),
                                                 std::free);
    return status == 0 && plain ? plain.get() : mangled;
}

void Fail(const std::string& what) {
    const std::string message = "dialog script: " + what + "; the dialogs left open are ended";
    if (g_OnFailure)
        g_OnFailure(g_Script.where.file_name(), static_cast<int>(g_Script.where.line()), message);
    else
        std::fprintf(stderr, "%s:%u: %s\n", g_Script.where.file_name(), g_Script.where.line(),
                     message.c_str());
    g_Script.closing = true;
}

std::string Waited() {
    return std::to_string(kDialogWait.count()) + " s";
}

void StepTimer(HWND, UINT, UINT_PTR id, DWORD) {
    KillTimer(nullptr, id);
    g_Timer = 0;
    S_Script& s = g_Script;
    const auto now = std::chrono::steady_clock::now();
    CDialog* dlg = CDialog::GetModalDialog();
    if (s.closing) {
        // The innermost first; the one under it takes input again once that one's loop has unwound.
        if (TakesInput(dlg)) dlg->EndDialog(IDCANCEL);
        Arm();
        return;
    }
    if (s.next == s.steps.size()) {
        // Every step ran: a dialog none of them was for has nobody to end it.
        const bool stray = TakesInput(dlg) && dlg != g_Running &&
                           std::find(s.seen.begin(), s.seen.end(), dlg->m_hWnd) == s.seen.end();
        if (!stray) {
            s.strayUntil.reset();
        } else if (!s.strayUntil) {
            s.strayUntil = now + kDialogWait;
        } else if (now >= *s.strayUntil) {
            Fail("a " + TypeName(*dlg) + " stayed open for " + Waited() + " after the last of the " +
                 std::to_string(s.steps.size()) + " steps, with no step for it");
        }
        Arm();
        return;
    }
    if (dlg && dlg == g_Running) {
        Arm();
        return;
    }
    if (!TakesInput(dlg) || (s.accepts && !s.accepts(*dlg))) {
        if (now < s.giveUp) {
            Arm();
            return;
        }
        std::string what = "step " + std::to_string(s.next + 1) + " of " + std::to_string(s.steps.size()) +
                           " not run: no dialog for it came within " + Waited();
        if (dlg)
            what += TakesInput(dlg)
                        ? " (the innermost is a " + TypeName(*dlg) + ", not of the script's class)"
                        : " (the innermost, a " + TypeName(*dlg) + ", was ended or is covered)";
        Fail(what);
        Arm();
        return;
    }
    // The next tick is due while the step runs: a dialog the step opens gets the next step.
    DialogStep step = s.steps[s.next++];
    s.seen.push_back(dlg->m_hWnd);
    s.giveUp = now + kDialogWait;
    Arm();
    const unsigned generation = g_Generation;
    CDialog* outer = g_Running;
    g_Running = dlg;
    step(*dlg);
    g_Running = outer;
    // The next dialog's wait starts when this step is done (it may have run a loop of its own for long).
    if (generation == g_Generation) s.giveUp = std::chrono::steady_clock::now() + kDialogWait;
}

} // namespace

void Script(std::vector<DialogStep> steps, std::function<bool(CDialog&)> accepts,
            std::source_location where) {
    Disarm();
    ++g_Generation;
    g_Script = S_Script{};
    g_Script.steps = std::move(steps);
    g_Script.accepts = std::move(accepts);
    g_Script.where = where;
    g_Script.giveUp = std::chrono::steady_clock::now() + kDialogWait;
    if (CDialog* open = CDialog::GetModalDialog()) g_Script.seen.push_back(open->m_hWnd);
    Arm();
}

void ClearScript() {
    Disarm();
    ++g_Generation;
    g_Script = S_Script{};
}

void OnScriptFailure(ScriptFailureHandler handler) {
    g_OnFailure = std::move(handler);
}

} // namespace vaztest
