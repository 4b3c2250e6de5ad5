// Internals of the window layer shared by its files (wnd*.cpp) and the platform files that host Qt widgets in
// windows. Private to platform/: nothing above it includes this header.
#pragma once

#include "ui/wnd.h"

#include <QEvent>
#include <QObject>
#include <QRegion>
#include <QWidget>

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

class QKeyEvent;
class QMouseEvent;
class QTimer;
class QWheelEvent;

// Protected members of CWnd for the window layer.
struct S_WndAccess {
    static LRESULT WindowProc(CWnd* w, UINT m, WPARAM wp, LPARAM lp) { return w->WindowProc(m, wp, lp); }
    static void PostNcDestroy(CWnd* w) { w->PostNcDestroy(); }
};

namespace vaz_wnd {

class WndWidget;

// The pixels of a window's client area: 24-bit B,G,R rows, top-down, each padded to 4 bytes. The buffer is
// made when the pixels are first drawn or read (PixelsOf); until then they are all the face colour, so that
// windows never painted (the frame under its bars, pages not shown yet) cost no memory.
struct S_Backing {
    int width = 0;
    int height = 0;
    int stride = 0;
    std::size_t capacity = 0; // bytes allocated: a window that shrinks keeps its buffer
    std::unique_ptr<BYTE[]> bits;
    S_Surface Surface() const { return S_Surface{bits.get(), width, height, stride}; }
};

struct S_Timer {
    QTimer* timer = nullptr;
    TIMERPROC proc = nullptr;
    bool queued = false; // a WM_TIMER for it waits in the queue
};

struct S_WndRec {
    HWND hwnd = nullptr;
    CWnd* owner = nullptr;      // the object whose map handles the messages
    S_WndRec* parent = nullptr; // a child's parent, or a top-level window's owner
    bool child = false;
    std::vector<S_WndRec*> children; // child windows, bottom to top
    std::vector<S_WndRec*> owned;    // top-level windows owned by this one
    WndWidget* widget = nullptr;
    DWORD style = 0;
    DWORD exStyle = 0;
    int id = 0;
    std::wstring text;
    CRect rect; // a child's in its parent's client coordinates, a top-level window's on the screen
    std::shared_ptr<S_Backing> backing;
    QRegion update;
    bool erase = false;
    bool paintBegun = false;
    bool trackLeave = false;
    bool destroying = false;
    bool shown = false; // it has been shown: hidden since, it takes no focus
    HCURSOR cursor = nullptr;
    std::map<UINT_PTR, S_Timer> timers;
    std::map<std::string, std::uintptr_t, std::less<>> values; // what a control keeps with its window
};

// Posted messages, timers and pending paints are handled from one Qt event sent to this object.
class PumpObject : public QObject {
public:
    static QEvent::Type WakeType();
    static QEvent::Type IdleType();
    bool event(QEvent* e) override;
};

struct S_UiState {
    std::map<std::uintptr_t, S_WndRec*> windows; // by handle value: creation order
    std::uintptr_t nextHandle = 0x10000;
    std::deque<MSG> queue;
    PumpObject* pump = nullptr;
    bool wakePending = false;
    HWND hover = nullptr; // the window under the pointer, as the messages see it
    HWND capture = nullptr;
    HWND focus = nullptr;
    HCURSOR cursor = nullptr;
    POINT cursorPos{0, 0};
    Qt::MouseButtons buttons;
    Qt::KeyboardModifiers modifiers;
    const MSG* current = nullptr;
    PreTranslateFilter filter = nullptr;
    std::map<UINT_PTR, S_Timer> threadTimers;
    UINT_PTR nextThreadTimer = 1;
    std::set<CDC*> windowDCs; // given out by GetDC and BeginPaint
    std::map<int, std::function<void()>> idleHandlers;
    int nextIdleHandler = 1;
    bool idleWanted = false; // idle work was asked for since it last ran
    bool idlePosted = false; // an event to run it is on its way
    int pumping = 0;         // how deep the queue is being worked: the idle work follows at its end
    POINT lastMove{-1, -1};  // where the last mouse move was dispatched: a move to the same place is not news
    // Messages handled, and news from outside the messages (keys in a control's widget, lock keys), that can
    // have changed what the update handlers show: the idle update skips them while it stands still.
    std::uint64_t changes = 0;
    bool unchanged = false;       // the message being handled said it changed nothing (VazUiNothingChanged)
    std::uint64_t modalLoops = 0; // modal loops begun so far (cModalScope)
};

// The Qt side of a window: paints the backing image and turns Qt input into Windows messages.
class WndWidget final : public QWidget {
public:
    WndWidget(HWND h, QWidget* parent, Qt::WindowFlags flags);
    HWND m_hwnd; // NULL once the window is destroyed

protected:
    bool event(QEvent* e) override;
    void paintEvent(QPaintEvent* e) override;

private:
    void Mouse(QMouseEvent* e);
    void Wheel(QWheelEvent* e);
    void Key(QKeyEvent* e);
    void SyncTopLevelGeometry();
};

// Window records (wnd.cpp)
S_UiState& Ui();
DWORD TickCount();
S_WndRec* Find(HWND h);
bool IsInSubtree(const S_WndRec* w, const S_WndRec* root);
bool IsVisible(const S_WndRec* w);
bool IsEnabled(const S_WndRec* w);
POINT ClientOrigin(const S_WndRec* w);
QRect ToQRect(const RECT& r);
RECT ToRect(const QRect& r);
LPARAM PackPoint(int x, int y);
LRESULT DefProc(HWND h, UINT message, WPARAM wParam, LPARAM lParam);
BOOL ShowRec(S_WndRec* w, int nCmdShow);
void MoveRec(S_WndRec* w, int x, int y, int cx, int cy, BOOL bRepaint);
BOOL DestroyRec(S_WndRec* w);

// The message queue and dispatch (wnd_dispatch.cpp)
void Wake();
BOOL DefaultFilter(MSG* msg);
// The thread's pre-translate filter (by default the windows' PreTranslateMessage): TRUE when it took the
// message.
BOOL PassFilters(MSG* msg);
void PumpOne(MSG& msg);
void FlushPosted(bool all);
// Runs the idle handlers once (the work asked for is done).
void RunIdle();
void RemoveQueued(HWND h, bool timersOnly, UINT_PTR id);

// Timers (wnd_timer.cpp)
bool TimerMessageDue(const MSG& msg);
// Stops and deletes a window's (or the thread's) timers.
void DeleteTimers(std::map<UINT_PTR, S_Timer>& timers);

// Painting and the backing image (wnd_paint.cpp)
void ResizeBacking(S_WndRec* w, int cx, int cy);
// The image with its buffer made: for drawing into it or reading it.
S_Backing& PixelsOf(S_Backing& b);
void SendPaint(S_WndRec* w);
void PaintPending();
void InvalidateRec(S_WndRec* w, const RECT* r, bool erase);
void InvalidateRegion(S_WndRec* w, const QRegion& region, bool erase);
void InvalidateTree(S_WndRec* w);

// Mouse and keyboard (wnd_input.cpp)
void SetHover(HWND h);
HWND HitTest(const S_WndRec* w, POINT pt);
const S_WndRec* TopLevelOf(const S_WndRec* w);
void ReleaseSubtreeState(S_WndRec* w);
// The window, or a parent of it, was shown and is hidden now.
bool HiddenSinceShown(const S_WndRec* w);
// A child window that Tab stops at: WS_TABSTOP, shown and enabled.
bool IsTabStop(const S_WndRec* w);
// Follows Qt's keyboard focus from now on (once a Qt application exists).
void WatchQtFocus();
// Qt's focus move to a control ran a modal loop from the control's focus-in (the message of a value refused
// by the window losing the focus, which took it back): Qt's report of that move, the next one, comes after
// and is past; it is not followed, and Qt's focus goes back to our focus window.
void FocusMoveOvertaken();
// The next child of `parent` after `from` (before it, `back`) that takes the focus by Tab, wrapping; with
// `from` not a child of it, the first (last) such child. NULL when there is none other than `from`.
HWND NextTabStop(const S_WndRec* parent, const S_WndRec* from, bool back);
// The window being hidden or disabled holds the focus: it moves on as the system moves it, to the parent
// dialog's next tab stop, else to the nearest shown and enabled parent, else to no window.
void FocusAwayFrom(S_WndRec* w);

// Modal loops (wnd_modal.cpp): from the first call on, no input reaches a disabled top-level window or any
// Qt widget inside it.
void WatchDisabledInput();

} // namespace vaz_wnd

// For the files that host Qt widgets in windows (controls, dialogs, the frame, the screen).
QWidget* VazUiWidgetOf(HWND h);
// A key pressed in a control's Qt widget passes the thread's filter as the key of a window would; TRUE when a
// filter took it.
bool VazUiPreTranslateKey(HWND target, QKeyEvent* e);
// For the test harness: is anything left to dispatch or paint?
bool VazUiHasPendingWork();

// Idle work, as the system's idle time follows the messages: after a message that may change what the command
// states show (input, timers, posted messages; not a paint, nor a mouse move to where the pointer was), each
// handler runs once, after the events already queued. Nothing polls in between.
int VazUiAddIdleHandler(std::function<void()> handler);
void VazUiRemoveIdleHandler(int id);
// Asks for the idle work after news that came without a message (a key in a control's widget, a lock key):
// it counts as a change.
void VazUiRequestIdle();
// Grows with every message handled that did not call VazUiNothingChanged, and with VazUiRequestIdle: while
// it stands still, nothing that the update handlers read has changed.
std::uint64_t VazUiChangeCount();
// For the test harness: the backing image of a window, and the bytes its buffer holds (0 before the window's
// pixels were first drawn or read; asking for the image makes it).
S_Surface VazUiSurfaceOf(HWND h);
std::size_t VazUiBackingBytes(HWND h);
