// Timers: a Qt timer per window timer, delivered as one queued WM_TIMER at a time.
#include "ui/wnd_internal.h"

#include <QCoreApplication>
#include <QTimer>

#include <algorithm>

namespace vaz_wnd {

// A WM_TIMER leaving the queue: false when its timer was killed meanwhile or its own procedure took it.
bool TimerMessageDue(const MSG& msg) {
    S_WndRec* w = Find(msg.hwnd);
    if (msg.hwnd && !w) return false;
    auto& timers = w ? w->timers : Ui().threadTimers;
    auto it = timers.find(static_cast<UINT_PTR>(msg.wParam));
    if (it == timers.end()) return false; // killed meanwhile
    it->second.queued = false;
    if (TIMERPROC proc = it->second.proc) {
        proc(msg.hwnd, WM_TIMER, msg.wParam, TickCount());
        return false;
    }
    return true;
}

} // namespace vaz_wnd

using namespace vaz_wnd;
UINT_PTR CWnd::SetTimer(UINT_PTR nIDEvent, UINT nElapse, TIMERPROC lpfnTimer) {
    return m_hWnd ? ::SetTimer(m_hWnd, nIDEvent, nElapse, lpfnTimer) : 0;
}

BOOL CWnd::KillTimer(UINT_PTR nIDEvent) {
    return ::KillTimer(m_hWnd, nIDEvent);
}

namespace {
void TimerFired(HWND h, UINT_PTR id) {
    S_WndRec* w = Find(h);
    if (h && !w) return;
    auto& timers = w ? w->timers : Ui().threadTimers;
    auto it = timers.find(id);
    if (it == timers.end() || it->second.queued) return; // one WM_TIMER at a time
    it->second.queued = true;
    Ui().queue.push_back(
        MSG{h, WM_TIMER, id, reinterpret_cast<LPARAM>(it->second.proc), TickCount(), Ui().cursorPos});
    Wake();
}
} // namespace

UINT_PTR SetTimer(HWND hWnd, UINT_PTR nIDEvent, UINT uElapse, TIMERPROC lpTimerFunc) {
    auto& ui = Ui();
    S_WndRec* w = Find(hWnd);
    if ((hWnd && !w) || (!hWnd && !lpTimerFunc) || !QCoreApplication::instance()) return 0;
    if (!hWnd && !ui.threadTimers.count(nIDEvent)) nIDEvent = ui.nextThreadTimer++;
    if (!ui.pump) ui.pump = new PumpObject;
    auto& timers = w ? w->timers : ui.threadTimers;
    S_Timer& t = timers[nIDEvent];
    if (!t.timer) {
        t.timer = new QTimer(w ? static_cast<QObject*>(w->widget) : ui.pump);
        t.timer->setTimerType(Qt::PreciseTimer);
        QObject::connect(t.timer, &QTimer::timeout, [hWnd, nIDEvent] { TimerFired(hWnd, nIDEvent); });
    }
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
    delete it->second.timer;
    timers.erase(it);
    RemoveQueued(hWnd, true, uIDEvent);
    return TRUE;
}
