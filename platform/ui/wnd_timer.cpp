// Timers: a Qt timer per window timer, delivered as one WM_TIMER at a time. A timer's message waits behind
// the posted messages and the paints, as it does on the desktop; when nothing waits it is handled straight
// from the Qt timer, which saves the event loop a round (and the program a wakeup) on every tick.
#include "ui/wnd_internal.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QPointer>
#include <QTimer>

#include <algorithm>

namespace vaz_wnd {

namespace {

S_Timer* FindTimer(HWND h, UINT_PTR id) {
    S_WndRec* w = Find(h);
    if (h && !w) return nullptr;
    auto& timers = w ? w->timers : Ui().threadTimers;
    auto it = timers.find(id);
    return it == timers.end() ? nullptr : &it->second;
}

// A WM_TIMER being handled from within its Qt timer's timeout; innermost first.
struct S_Firing {
    HWND hwnd;
    UINT_PTR id;
    QTimer* timer;
    S_Firing* outer;
};
S_Firing* g_firing = nullptr;

bool IsFiring(const QTimer* timer) {
    for (const S_Firing* f = g_firing; f; f = f->outer)
        if (f->timer == timer) return true;
    return false;
}

// A Qt timer that must not fire again. One whose timeout is on the stack goes once control is back in the
// event loop.
void Retire(QTimer* timer) {
    if (!IsFiring(timer)) {
        delete timer;
        return;
    }
    timer->stop();
    QObject::disconnect(timer, nullptr, nullptr, nullptr);
    timer->deleteLater();
}

void TimerFired(HWND h, UINT_PTR id);

QTimer* NewQtTimer(HWND h, UINT_PTR id) {
    S_WndRec* w = Find(h);
    auto* timer = new QTimer(w ? static_cast<QObject*>(w->widget) : Ui().pump);
    timer->setTimerType(Qt::PreciseTimer);
    QObject::connect(timer, &QTimer::timeout, [h, id] { TimerFired(h, id); });
    return timer;
}

// Qt does not fire a timer again while its timeout runs. A handler that runs an event loop of its own (a
// modal dialog) must still get its timer's later messages, as it would from a queue: once such a loop
// starts, each timer whose message is being handled gets a new Qt timer, and the busy one is retired.
void SwapFiringTimers() {
    for (S_Firing* f = g_firing; f; f = f->outer) {
        S_Timer* t = FindTimer(f->hwnd, f->id);
        if (!t || t->timer != f->timer) continue; // killed or replaced meanwhile
        QTimer* fresh = NewQtTimer(f->hwnd, f->id);
        fresh->start(t->timer->interval());
        Retire(t->timer); // f->timer stays the busy one: the fresh timer is not swapped again
        t->timer = fresh;
    }
}

void WatchNestedLoops() {
    static QPointer<QAbstractEventDispatcher> watched;
    QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance();
    if (!dispatcher || watched == dispatcher) return;
    watched = dispatcher;
    const auto swap = [] {
        if (g_firing) SwapFiringTimers();
    };
    QObject::connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, swap);
    QObject::connect(dispatcher, &QAbstractEventDispatcher::awake, swap);
}

void TimerFired(HWND h, UINT_PTR id) {
    auto& ui = Ui();
    S_Timer* t = FindTimer(h, id);
    if (!t || t->queued) return; // one WM_TIMER at a time
    t->queued = true;
    MSG msg{h, WM_TIMER, id, reinterpret_cast<LPARAM>(t->proc), TickCount(), ui.cursorPos};
    if (ui.wakePending || !ui.queue.empty()) {
        ui.queue.push_back(msg);
        Wake();
        return;
    }
    S_Firing firing{h, id, t->timer, g_firing};
    g_firing = &firing;
    ++ui.pumping;
    PumpOne(msg);
    --ui.pumping;
    g_firing = firing.outer;
    // What the handler posted or invalidated has woken the queue, which paints and runs the idle work after.
    if (!ui.wakePending && ui.idleWanted) RunIdle();
}

} // namespace

// A WM_TIMER leaving the queue: false when its timer was killed meanwhile or its own procedure took it.
bool TimerMessageDue(const MSG& msg) {
    S_Timer* t = FindTimer(msg.hwnd, static_cast<UINT_PTR>(msg.wParam));
    if (!t) return false; // killed meanwhile
    t->queued = false;
    if (TIMERPROC proc = t->proc) {
        proc(msg.hwnd, WM_TIMER, msg.wParam, TickCount());
        return false;
    }
    return true;
}

void DeleteTimers(std::map<UINT_PTR, S_Timer>& timers) {
    for (auto& [id, t] : timers) Retire(t.timer);
    timers.clear();
}

} // namespace vaz_wnd

using namespace vaz_wnd;
UINT_PTR CWnd::SetTimer(UINT_PTR nIDEvent, UINT nElapse, TIMERPROC lpfnTimer) {
    return m_hWnd ? ::SetTimer(m_hWnd, nIDEvent, nElapse, lpfnTimer) : 0;
}

BOOL CWnd::KillTimer(UINT_PTR nIDEvent) {
    return ::KillTimer(m_hWnd, nIDEvent);
}

UINT_PTR SetTimer(HWND hWnd, UINT_PTR nIDEvent, UINT uElapse, TIMERPROC lpTimerFunc) {
    auto& ui = Ui();
    S_WndRec* w = Find(hWnd);
    if ((hWnd && !w) || (!hWnd && !lpTimerFunc) || !QCoreApplication::instance()) return 0;
    if (!hWnd && !ui.threadTimers.count(nIDEvent)) nIDEvent = ui.nextThreadTimer++;
    if (!ui.pump) ui.pump = new PumpObject;
    WatchNestedLoops();
    auto& timers = w ? w->timers : ui.threadTimers;
    S_Timer& t = timers[nIDEvent];
    if (!t.timer) t.timer = NewQtTimer(hWnd, nIDEvent);
    t.proc = lpTimerFunc;
    t.timer->start(static_cast<int>(std::clamp<UINT>(uElapse, USER_TIMER_MINIMUM, 0x7FFFFFFF)));
    return hWnd && nIDEvent == 0 ? 1 : nIDEvent;
}

BOOL KillTimer(HWND hWnd, UINT_PTR uIDEvent) {
    S_WndRec* w = Find(hWnd);
    if (hWnd && !w) return FALSE;
    auto& timers = w ? w->timers : Ui().threadTimers;
    auto it = timers.find(uIDEvent);
    if (it == timers.end()) return FALSE;
    Retire(it->second.timer);
    timers.erase(it);
    RemoveQueued(hWnd, true, uIDEvent);
    return TRUE;
}
