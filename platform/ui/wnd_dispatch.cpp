// The message queue and dispatch: posting, sending, the pre-translate filters, the dialog keys and the
// message maps.
#include "ui/wnd_internal.h"

#include "app/cmdui.h"

#include <QCoreApplication>
#include <QEvent>

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <vector>

namespace vaz_wnd {

// ---------------------------------------------------------------------------------------------------------
// The message queue: posted messages, timers and pending paints are handled from one Qt event.

QEvent::Type PumpObject::WakeType() {
    // Registered on the first call and kept, so the sender and the receiver compare the same
    // number.
    static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
}

QEvent::Type PumpObject::IdleType() {
    static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
}

void Wake() {
    auto& ui = Ui();
    // One wake event stands for the whole queue. Without an application the flag stays clear, so a
    // later call can still post the event for messages queued meanwhile.
    if (ui.wakePending || !QCoreApplication::instance()) return;
    if (!ui.pump) ui.pump = new PumpObject;
    ui.wakePending = true;
    QCoreApplication::postEvent(ui.pump, new QEvent(PumpObject::WakeType()));
}

BOOL DefaultFilter(MSG* msg) {
    return CWnd::WalkPreTranslateTree(nullptr, msg);
}

BOOL PassFilters(MSG* msg) {
    // An installed filter replaces the default walk; to keep that walk it must call what
    // SetPreTranslateFilter returned.
    PreTranslateFilter filter = Ui().filter ? Ui().filter : DefaultFilter;
    return filter(msg);
}

namespace {
// Asks for the idle work after the events already queued; no change of its own (that is the message's).
void RequestIdleWork() {
    auto& ui = Ui();
    if (ui.idleHandlers.empty() || !QCoreApplication::instance()) return;
    ui.idleWanted = true;
    // While messages are pumped the flag is enough: PumpObject::event looks at it once the queue
    // is empty.
    if (ui.pumping > 0 || ui.idlePosted) return;
    if (!ui.pump) ui.pump = new PumpObject;
    ui.idlePosted = true;
    QCoreApplication::postEvent(ui.pump, new QEvent(PumpObject::IdleType()), Qt::LowEventPriority);
}

// Repeated mouse moves to one place bring no idle work: after a move to (10,10), another at
// (10,10) gives false and one at (11,10) gives true. Paints are left out too.
bool BringsIdle(const MSG& msg) {
    if (msg.message == WM_PAINT) return false;
    if (msg.message != WM_MOUSEMOVE) return true;
    POINT& last = Ui().lastMove;
    const bool moved = last.x != msg.pt.x || last.y != msg.pt.y;
    last = msg.pt;
    return moved;
}
} // namespace

// An input or posted message: the filters first, then the window.
void PumpOne(MSG& msg) {
    // Decided before the filters run, since they get the message by pointer and may change it.
    const bool idle = BringsIdle(msg);
    if (!PassFilters(&msg)) DispatchMessage(&msg);
    if (idle) RequestIdleWork();
}

// Handles the messages queued so far; `all` also those that they post.
void FlushPosted(bool all) {
    auto& q = Ui().queue;
    // The count is taken up front, so a handler that posts again can't keep this loop busy: with
    // three messages that post one each, three are handled and three stay queued.
    std::size_t n = q.size();
    while (!q.empty() && (all || n-- > 0)) {
        // Copied and removed before it is handled, because the handler may add to the queue or
        // erase from it.
        MSG msg = q.front();
        q.pop_front();
        // A handler that runs a loop of its own (a modal dialog, a wait) must still get the rest.
        if (!q.empty()) Wake();
        PumpOne(msg);
    }
}

void RunIdle() {
    auto& ui = Ui();
    // Cleared before the handlers run, so that a request made by one of them is kept for another
    // round.
    ui.idleWanted = false;
    std::vector<int> ids;
    for (const auto& [id, handler] : ui.idleHandlers) ids.push_back(id);
    for (int id : ids) // a handler may remove itself or another
        if (auto it = ui.idleHandlers.find(id); it != ui.idleHandlers.end()) {
            // A copy is called: a handler that removes itself would otherwise destroy the function
            // object while it runs.
            auto handler = it->second;
            handler();
        }
}

bool PumpObject::event(QEvent* e) {
    auto& ui = Ui();
    // The wake branch may have done the idle work before this event arrived; the flag is clear
    // then and nothing runs twice.
    if (e->type() == IdleType()) {
        ui.idlePosted = false;
        if (ui.idleWanted) RunIdle();
        return true;
    }
    if (e->type() != WakeType()) return QObject::event(e);
    // Cleared before any handler runs, so that a message posted from a handler, or a loop inside
    // one, can get a wake event of its own.
    ui.wakePending = false;
    // A depth rather than a flag: a handler's own event loop may bring another wake event in here
    // before this one ends.
    ++ui.pumping;
    FlushPosted(false);
    PaintPending();
    --ui.pumping;
    if (!ui.queue.empty())
        Wake();
    else if (ui.idleWanted)
        RunIdle(); // the queue is empty: what asked for it while it was worked needs no event of its own
    return true;
}

// With `timersOnly` false the id is ignored and everything queued for the window goes; otherwise
// just the WM_TIMER messages with that id.
void RemoveQueued(HWND h, bool timersOnly, UINT_PTR id) {
    auto& q = Ui().queue;
    q.erase(std::remove_if(q.begin(), q.end(),
                           [&](const MSG& m) {
                               return m.hwnd == h &&
                                      (!timersOnly || (m.message == WM_TIMER && m.wParam == id));
                           }),
            q.end());
}

} // namespace vaz_wnd

using namespace vaz_wnd;

// Adding a handler asks for no idle work by itself. The returned number comes from a counter, so
// removing a handler doesn't free its number for a later one.
int VazUiAddIdleHandler(std::function<void()> handler) {
    auto& ui = Ui();
    const int id = ui.nextIdleHandler++;
    ui.idleHandlers.emplace(id, std::move(handler));
    return id;
}

void VazUiRemoveIdleHandler(int id) {
    Ui().idleHandlers.erase(id);
}

void VazUiRequestIdle() {
    // Counted even when no idle handler is registered, for callers that compare VazUiChangeCount
    // values.
    ++Ui().changes;
    RequestIdleWork();
}

std::uint64_t VazUiChangeCount() {
    return Ui().changes;
}

// Called from a message handler, it speaks for the innermost message being sent; SendMessage then
// leaves the change count alone for that message.
void VazUiNothingChanged() {
    Ui().unchanged = true;
}

// For the test harness: is anything left to dispatch or paint?
bool VazUiHasPendingWork() {
    auto& ui = Ui();
    if (!ui.queue.empty()) return true;
    // An update region counts as work just for a visible window that isn't being destroyed.
    for (auto& [key, w] : ui.windows)
        if (!w->update.isEmpty() && !w->destroying && IsVisible(w)) return true;
    return false;
}

// ---------------------------------------------------------------------------------------------------------
// CCmdTarget

const S_MessageMap* CCmdTarget::GetThisMessageMap() {
    // The end of the chain: an entry with message 0 stops the scan, and the missing base stops the
    // walk.
    static const S_MsgMapEntry entries[] = {{0, 0, 0, 0, nullptr}};
    static const S_MessageMap map = {nullptr, entries};
    return &map;
}

const S_MessageMap* CCmdTarget::GetMessageMap() const {
    return GetThisMessageMap();
}

namespace {

// The class's own map comes before its base's, and the first match wins, so a derived entry hides
// a base one. Commands and notifications also need the code and an id in the inclusive range: an
// entry for 100 to 110 takes 110 but not 111.
const S_MsgMapEntry* SearchMessageMaps(const S_MessageMap* map, UINT nMessage, UINT nCode, UINT nID) {
    for (; map; map = map->pfnGetBaseMap ? map->pfnGetBaseMap() : nullptr) {
        for (const S_MsgMapEntry* e = map->lpEntries; e && e->nMessage; ++e) {
            if (e->nMessage != nMessage) continue;
            if (nMessage != WM_COMMAND && nMessage != WM_NOTIFY) return e;
            if (e->nCode == nCode && nID >= e->nID && nID <= e->nLastID) return e;
        }
    }
    return nullptr;
}

// A remembered look-up; `map` NULL for an empty slot.
struct S_MapAnswer {
    const S_MessageMap* map = nullptr;
    UINT message = 0, code = 0, id = 0;
    const S_MsgMapEntry* entry = nullptr;
};

} // namespace

// The maps never change: answers are kept, since every idle update asks the same ones for each command of
// the bars along the whole routing. A question's hash picks a pair of places; the newer answer goes first.
const S_MsgMapEntry* CCmdTarget::FindMessageEntry(const S_MessageMap* map, UINT nMessage, UINT nCode,
                                                  UINT nID) {
    static S_MapAnswer answers[2048];
    // Code and id play no part for other messages; zeroed, they share one remembered answer.
    if (nMessage != WM_COMMAND && nMessage != WM_NOTIFY) nCode = nID = 0;
    std::uint64_t h = reinterpret_cast<std::uintptr_t>(map);
    for (UINT v : {nMessage, nCode, nID}) h = (h ^ v) * 0x9E3779B97F4A7C15ull;
    // Doubling makes the index even, so the pair stays inside the array: a shifted hash of 1030
    // gives 2060 % 2048 = 12, that is places 12 and 13.
    S_MapAnswer* pair = &answers[((h >> 40) * 2) % std::size(answers)];
    for (int i = 0; i < 2; ++i)
        if (pair[i].map == map && pair[i].message == nMessage && pair[i].code == nCode && pair[i].id == nID)
            return pair[i].entry;
    // The older answer of the pair is dropped. A NULL entry is stored as well, so "no handler" is
    // also answered without a search.
    pair[1] = pair[0];
    pair[0] = {map, nMessage, nCode, nID, SearchMessageMaps(map, nMessage, nCode, nID)};
    return pair[0].entry;
}

BOOL CCmdTarget::OnCmdMsg(UINT nID, int nCode, void* pExtra, void* pHandlerInfo) {
    const S_MsgMapEntry* e = FindMessageEntry(GetMessageMap(), WM_COMMAND, static_cast<UINT>(nCode), nID);
    if (!e) return FALSE;
    // With `pHandlerInfo` set this is just a question whether a handler exists: the handler isn't
    // called and the structure isn't filled. TRUE means found; the handler's own result is
    // dropped.
    if (!pHandlerInfo) e->pfn(this, nID, 0, pExtra);
    return TRUE;
}

LRESULT CWnd::SendMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    return ::SendMessage(m_hWnd, message, wParam, lParam);
}

BOOL CWnd::PostMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    // The global PostMessage accepts a NULL window, so an object without a window has to be turned
    // away here.
    return m_hWnd ? ::PostMessage(m_hWnd, message, wParam, lParam) : FALSE;
}

BOOL CWnd::PreTranslateMessage(MSG*) {
    return FALSE;
}

BOOL CWnd::WalkPreTranslateTree(HWND hWndStop, MSG* pMsg) {
    if (!pMsg) return FALSE;
    // Goes from the target up through its parents until one takes the message. `hWndStop` is
    // itself asked before the walk ends; NULL goes all the way up.
    for (HWND h = pMsg->hwnd; h; h = ::GetParent(h)) {
        if (CWnd* w = FromHandle(h); w && w->PreTranslateMessage(pMsg)) return TRUE;
        if (h == hWndStop) break;
    }
    return FALSE;
}

// Handles Tab, Return and Escape for a dialog. TRUE means the message is used up and must not be
// dispatched; other keys and messages outside the dialog's subtree give FALSE.
BOOL CWnd::IsDialogMessage(LPMSG lpMsg) {
    S_WndRec* self = Find(m_hWnd);
    S_WndRec* target = lpMsg ? Find(lpMsg->hwnd) : nullptr;
    if (!self || !target || !IsInSubtree(target, self)) return FALSE;
    UINT key = 0;
    if (lpMsg->message == WM_KEYDOWN)
        key = static_cast<UINT>(lpMsg->wParam);
    else if (lpMsg->message == WM_CHAR)
        key = lpMsg->wParam == '\t'   ? VK_TAB
              : lpMsg->wParam == '\r' ? VK_RETURN
              : lpMsg->wParam == 0x1B ? VK_ESCAPE
                                      : 0;
    if (key != VK_TAB && key != VK_RETURN && key != VK_ESCAPE) return FALSE;
    // The target control is asked first, as it may want the key for itself.
    UINT code =
        static_cast<UINT>(::SendMessage(lpMsg->hwnd, WM_GETDLGCODE, key, reinterpret_cast<LPARAM>(lpMsg)));
    bool keyDown = lpMsg->message == WM_KEYDOWN;
    if (key == VK_TAB) {
        if (code & (DLGC_WANTTAB | DLGC_WANTALLKEYS)) return FALSE;
        // The key-down moved the focus already; its character is swallowed so that it isn't typed
        // or acted on a second time.
        if (!keyDown) return TRUE;
        // From the child that holds the focus (none: from the start or the end).
        S_WndRec* from = Find(Ui().focus);
        while (from && from->child && from->parent != self) from = from->parent;
        // The climb ends at the dialog's direct child, since NextTabStop searches that level: for
        // an edit inside a group, it starts from the group. A focus outside the dialog counts as
        // none.
        if (from && (!from->child || from->parent != self)) from = nullptr;
        if (HWND next = NextTabStop(self, from, GetKeyState(VK_SHIFT) < 0)) ::SetFocus(next);
        return TRUE;
    }
    // DLGC_WANTTAB has no say here: Return and Escape stay with the control just for
    // DLGC_WANTALLKEYS.
    if (code & DLGC_WANTALLKEYS) return FALSE;
    // The zero lParam makes OnCommand take it as a plain command, as from a menu.
    if (keyDown) ::SendMessage(m_hWnd, WM_COMMAND, MAKEWPARAM(key == VK_RETURN ? IDOK : IDCANCEL, 0), 0);
    return TRUE;
}

LRESULT CWnd::Default() {
    // Takes the message from the innermost SendMessage under way, with its original arguments.
    // Outside a message, or during one for another window, there is nothing to pass on and the
    // result is 0.
    const MSG* m = Ui().current;
    if (!m || !m_hWnd || m->hwnd != m_hWnd) return 0;
    return DefWindowProc(m->message, m->wParam, m->lParam);
}

LRESULT CWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    LRESULT result = 0;
    // A handler that was found replaces the default processing; it has to call Default() to get
    // that too.
    if (!OnWndMsg(message, wParam, lParam, &result)) result = DefWindowProc(message, wParam, lParam);
    return result;
}

LRESULT CWnd::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    return DefProc(m_hWnd, message, wParam, lParam);
}

BOOL CWnd::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) {
    LRESULT result = 0;
    if (message == WM_COMMAND) {
        // A handled command leaves the result at 0, since OnCmdMsg passes on no handler result.
        if (!OnCommand(wParam, lParam)) return FALSE;
    } else if (message == WM_NOTIFY) {
        // Notifications are matched by their code and the sender's id, like commands.
        const auto* nm = reinterpret_cast<const NMHDR*>(lParam);
        const S_MsgMapEntry* e =
            nm ? FindMessageEntry(GetMessageMap(), message, nm->code, static_cast<UINT>(nm->idFrom))
               : nullptr;
        if (!e) return FALSE;
        result = e->pfn(this, wParam, lParam, nullptr);
    } else {
        const S_MsgMapEntry* e = FindMessageEntry(GetMessageMap(), message, 0, 0);
        if (!e) return FALSE;
        result = e->pfn(this, wParam, lParam, nullptr);
    }
    if (pResult) *pResult = result;
    return TRUE;
}

BOOL CWnd::OnCommand(WPARAM wParam, LPARAM lParam) {
    UINT nID = LOWORD(wParam);
    // For IDOK with a high word of 1 and no control in lParam, the code becomes CN_COMMAND and the
    // 1 is dropped.
    int nCode = lParam ? HIWORD(wParam) : CN_COMMAND; // menus and accelerators are plain commands
    return OnCmdMsg(nID, nCode, nullptr, nullptr);
}

// The base handlers from here to OnCaptureChanged ignore their parameters, because Default() takes
// the message being sent. An override that passes changed values to its base therefore doesn't
// change what the default processing sees.
int CWnd::OnCreate(LPCREATESTRUCT) {
    return static_cast<int>(Default());
}
void CWnd::OnDestroy() {
    Default();
}
void CWnd::OnNcDestroy() {
    Default();
}
void CWnd::OnClose() {
    Default();
}
void CWnd::OnPaint() {
    Default();
}
BOOL CWnd::OnEraseBkgnd(CDC*) {
    return static_cast<BOOL>(Default());
}
void CWnd::OnSize(UINT, int, int) {
    Default();
}
void CWnd::OnMove(int, int) {
    Default();
}
void CWnd::OnShowWindow(BOOL, UINT) {
    Default();
}
void CWnd::OnNcCalcSize(BOOL, NCCALCSIZE_PARAMS*) {
    Default();
}
void CWnd::OnLButtonDown(UINT, CPoint) {
    Default();
}
void CWnd::OnLButtonUp(UINT, CPoint) {
    Default();
}
void CWnd::OnLButtonDblClk(UINT, CPoint) {
    Default();
}
void CWnd::OnRButtonDown(UINT, CPoint) {
    Default();
}
void CWnd::OnRButtonUp(UINT, CPoint) {
    Default();
}
void CWnd::OnRButtonDblClk(UINT, CPoint) {
    Default();
}
void CWnd::OnMouseMove(UINT, CPoint) {
    Default();
}
void CWnd::OnMouseLeave() {
    Default();
}
BOOL CWnd::OnMouseWheel(UINT, short, CPoint) {
    return static_cast<BOOL>(Default());
}
void CWnd::OnKeyDown(UINT, UINT, UINT) {
    Default();
}
void CWnd::OnKeyUp(UINT, UINT, UINT) {
    Default();
}
void CWnd::OnChar(UINT, UINT, UINT) {
    Default();
}
void CWnd::OnTimer(UINT_PTR) {
    Default();
}
BOOL CWnd::OnSetCursor(CWnd*, UINT, UINT) {
    return static_cast<BOOL>(Default());
}
UINT CWnd::OnGetDlgCode() {
    return static_cast<UINT>(Default());
}
void CWnd::OnSetFocus(CWnd*) {
    Default();
}
void CWnd::OnKillFocus(CWnd*) {
    Default();
}
void CWnd::OnCaptureChanged(CWnd*) {
    Default();
}

// ---------------------------------------------------------------------------------------------------------
// Handle-level functions

LRESULT SendMessage(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam) {
    S_WndRec* w = Find(hWnd);
    // A window without a C++ owner has no procedure to call, so the message ends here with 0.
    if (!w || !w->owner) return 0;
    auto& ui = Ui();
    MSG msg{hWnd, message, wParam, lParam, TickCount(), ui.cursorPos};
    // Sends nest: the outer message and its unchanged mark are put back afterwards, so that
    // Default() and VazUiNothingChanged() still apply to the outer handler. `msg` lives on this
    // stack frame, so the pointer to it must not outlast the call.
    const MSG* saved = ui.current;
    const bool outerUnchanged = ui.unchanged;
    ui.current = &msg;
    ui.unchanged = false;
    LRESULT r = S_WndAccess::WindowProc(w->owner, message, wParam, lParam);
    // The record `w` isn't used after the call, as the handler may have destroyed the window.
    if (!ui.unchanged) ++ui.changes;
    ui.unchanged = outerUnchanged;
    ui.current = saved;
    return r;
}

BOOL PostMessage(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam) {
    // NULL is accepted: such a message still passes through the queue and the filter. The time and
    // pointer position stored are those of posting, not of handling.
    if (hWnd && !Find(hWnd)) return FALSE;
    Ui().queue.push_back(MSG{hWnd, message, wParam, lParam, TickCount(), Ui().cursorPos});
    Wake();
    return TRUE;
}

LRESULT DispatchMessage(const MSG* lpMsg) {
    if (!lpMsg) return 0;
    // A timer message that TimerMessageDue refuses is dropped before it reaches the window.
    if (lpMsg->message == WM_TIMER && !TimerMessageDue(*lpMsg)) return 0;
    return SendMessage(lpMsg->hwnd, lpMsg->message, lpMsg->wParam, lpMsg->lParam);
}

PreTranslateFilter SetPreTranslateFilter(PreTranslateFilter filter) {
    // The default filter is returned in place of NULL, so a new filter can call the old one
    // without a test. Passing NULL brings the default back.
    PreTranslateFilter old = Ui().filter ? Ui().filter : DefaultFilter;
    Ui().filter = filter;
    return old;
}
