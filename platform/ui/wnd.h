// Windows and messages over Qt widgets: CWnd, message maps, dispatch, painting, mouse, keys, timers, cursors
// and the window device contexts.
//
// Windows semantics kept (not Qt's):
//   - every window has a backing image of its client size; WM_PAINT draws into it and Qt only blits it. A
//     child's image is its own: the parent never paints over its children;
//   - invalidation is deferred and coalesced into one WM_PAINT, sent from the message loop after the posted
//     messages; UpdateWindow paints at once;
//   - MoveWindow sends WM_MOVE and then WM_SIZE before it returns (creation sends WM_SIZE, then WM_MOVE);
//   - hover moves are delivered; there is no implicit capture: a drag that leaves a window ends there with
//     a WM_MOUSELEAVE (when requested with TrackMouseEvent) and the release outside goes to whatever window
//     lies under the pointer; SetCapture/ReleaseCapture capture explicitly;
//   - a double click is down, up, WM_xBUTTONDBLCLK, up (never a second down);
//   - WM_MOUSEWHEEL carries screen coordinates and travels up to the parent when a window leaves it to
//     DefWindowProc;
//   - input and posted messages pass PreTranslateMessage (window, then its parents) before dispatch;
//   - the class cursor is a per-window cursor (SetClassLongW with GCL_HCURSOR), shown on WM_SETCURSOR.
// A window without a parent is a frame-less top-level window whose window rectangle is its client area; one
// with an owner is transient for it (WM_TRANSIENT_FOR on X11), so a window manager keeps it above its owner.
#pragma once

#include "gdi/gdi.h"
#include "win/windef.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

class CWnd;
class CCmdTarget;
class CCmdUI;

// ---------------------------------------------------------------------------------------------------------
// Window-system structures and constants

struct MSG {
    HWND hwnd;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    DWORD time;
    POINT pt;
};
using LPMSG = MSG*;

struct CREATESTRUCT {
    LPVOID lpCreateParams;
    HINSTANCE hInstance;
    HMENU hMenu;
    HWND hwndParent;
    int cy;
    int cx;
    int y;
    int x;
    LONG style;
    LPCTSTR lpszName;
    LPCTSTR lpszClass;
    DWORD dwExStyle;
};
using LPCREATESTRUCT = CREATESTRUCT*;

struct PAINTSTRUCT {
    HDC hdc;
    BOOL fErase;  // the background still needs erasing (WM_ERASEBKGND returned 0)
    RECT rcPaint; // bounds of the region being painted
    BOOL fRestore;
    BOOL fIncUpdate;
    BYTE rgbReserved[32];
};
using LPPAINTSTRUCT = PAINTSTRUCT*;

struct NCCALCSIZE_PARAMS {
    RECT rgrc[3];
    void* lppos;
};

struct TRACKMOUSEEVENT {
    DWORD cbSize;
    DWORD dwFlags;
    HWND hwndTrack;
    DWORD dwHoverTime;
};
using LPTRACKMOUSEEVENT = TRACKMOUSEEVENT*;
inline constexpr DWORD TME_HOVER = 0x00000001; // accepted, no WM_MOUSEHOVER is generated
inline constexpr DWORD TME_LEAVE = 0x00000002;
inline constexpr DWORD TME_QUERY = 0x40000000;
inline constexpr DWORD TME_CANCEL = 0x80000000;
inline constexpr DWORD HOVER_DEFAULT = 0xFFFFFFFF;

using TIMERPROC = void (*)(HWND hwnd, UINT message, UINT_PTR idEvent, DWORD time);
inline constexpr UINT USER_TIMER_MINIMUM = 10;

// Hit-test codes (WM_SETCURSOR's low word of lParam)
inline constexpr UINT HTNOWHERE = 0;
inline constexpr UINT HTCLIENT = 1;

// Class values (only the cursor exists)
inline constexpr int GCL_HCURSOR = -12;
inline constexpr int GCLP_HCURSOR = -12;

// Standard cursors: LoadCursor(NULL, IDC_x). The handle's value is the cursor's id, so it fits in a LONG.
inline LPCTSTR VazResourceId(WORD id) {
    return reinterpret_cast<LPCTSTR>(static_cast<std::uintptr_t>(id));
}
#define IDC_ARROW VazResourceId(32512)
#define IDC_IBEAM VazResourceId(32513)
#define IDC_WAIT VazResourceId(32514)
#define IDC_CROSS VazResourceId(32515)
#define IDC_SIZENWSE VazResourceId(32642)
#define IDC_SIZENESW VazResourceId(32643)
#define IDC_SIZEWE VazResourceId(32644)
#define IDC_SIZENS VazResourceId(32645)
#define IDC_SIZEALL VazResourceId(32646)
#define IDC_NO VazResourceId(32648)
#define IDC_HAND VazResourceId(32649)

// Command notification codes of CCmdTarget::OnCmdMsg
inline constexpr int CN_COMMAND = 0;
inline constexpr int CN_UPDATE_COMMAND_UI = -1;

// ---------------------------------------------------------------------------------------------------------
// Message maps.
//
// A class declares DECLARE_MESSAGE_MAP() and defines its table in its .cpp file:
//     BEGIN_MESSAGE_MAP(cMyWnd, CWnd)
//         ON_WM_PAINT()
//         ON_WM_LBUTTONDOWN()
//         ON_MESSAGE(WM_APP + 1, OnMyMessage)
//     END_MESSAGE_MAP()
// Handlers have the classic signatures (OnPaint(), OnSize(UINT, int, int), OnLButtonDown(UINT, CPoint)...).
// A message is looked up in the class's table, then in its base's, and so on; unhandled messages go to
// DefWindowProc. Each entry holds a small function that unpacks wParam/lParam and calls the handler on the
// class named in BEGIN_MESSAGE_MAP.

using S_MsgHandler = LRESULT (*)(CCmdTarget* target, WPARAM wParam, LPARAM lParam, void* extra);

struct S_MsgMapEntry {
    UINT nMessage; // window message; WM_COMMAND for command entries; 0 ends the table
    UINT nCode;    // command entries: notification code (CN_COMMAND, a control's code, CN_UPDATE_COMMAND_UI)
    UINT nID;      // command entries: first id
    UINT nLastID;  // command entries: last id
    S_MsgHandler pfn;
};

struct S_MessageMap {
    const S_MessageMap* (*pfnGetBaseMap)();
    const S_MsgMapEntry* lpEntries;
};

#define DECLARE_MESSAGE_MAP()                                                                                \
protected:                                                                                                   \
    static const S_MessageMap* GetThisMessageMap();                                                          \
    const S_MessageMap* GetMessageMap() const override;

#define BEGIN_MESSAGE_MAP(theClass, baseClass)                                                               \
    const S_MessageMap* theClass::GetMessageMap() const {                                                    \
        return GetThisMessageMap();                                                                          \
    }                                                                                                        \
    const S_MessageMap* theClass::GetThisMessageMap() {                                                      \
        using ThisClass [[maybe_unused]] = theClass;                                                         \
        using TheBaseClass = baseClass;                                                                      \
        static const S_MsgMapEntry s_entries[] = {

#define END_MESSAGE_MAP()                                                                                    \
    { 0, 0, 0, 0, nullptr }                                                                                  \
    }                                                                                                        \
    ;                                                                                                        \
    static const S_MessageMap s_map = {&TheBaseClass::GetThisMessageMap, s_entries};                         \
    return &s_map;                                                                                           \
    }

// An entry for `msg` whose body sees `self` (ThisClass*), `wParam`, `lParam` and `extra`, and returns the
// message's result.
#define VAZ_MAP_ENTRY(msg, code, id, lastId, ...)                                                            \
    {static_cast<UINT>(msg), static_cast<UINT>(code), static_cast<UINT>(id), static_cast<UINT>(lastId),      \
     [](CCmdTarget* vazTarget, [[maybe_unused]] WPARAM wParam, [[maybe_unused]] LPARAM lParam,               \
        [[maybe_unused]] void* extra) -> LRESULT {                                                           \
         [[maybe_unused]] ThisClass* self = static_cast<ThisClass*>(vazTarget);                              \
         __VA_ARGS__                                                                                         \
     }},
#define VAZ_MSG_ENTRY(msg, ...) VAZ_MAP_ENTRY(msg, 0, 0, 0, __VA_ARGS__)
#define VAZ_POINT_LPARAM CPoint(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam))

#define ON_MESSAGE(msg, memberFxn) VAZ_MSG_ENTRY(msg, return self->memberFxn(wParam, lParam);)
#define ON_COMMAND(id, memberFxn) VAZ_MAP_ENTRY(WM_COMMAND, CN_COMMAND, id, id, self->memberFxn(); return 0;)
#define ON_COMMAND_RANGE(id, lastId, memberFxn)                                                              \
    VAZ_MAP_ENTRY(WM_COMMAND, CN_COMMAND, id, lastId, self->memberFxn(static_cast<UINT>(wParam)); return 0;)
// Update handlers: void memberFxn(CCmdUI*) (app/cmdui.h), run before a menu opens and on idle for bars.
#define ON_UPDATE_COMMAND_UI(id, memberFxn)                                                                  \
    VAZ_MAP_ENTRY(WM_COMMAND, CN_UPDATE_COMMAND_UI, id, id, self->memberFxn(static_cast<CCmdUI*>(extra));    \
                  return 0;)
#define ON_UPDATE_COMMAND_UI_RANGE(id, lastId, memberFxn)                                                    \
    VAZ_MAP_ENTRY(WM_COMMAND, CN_UPDATE_COMMAND_UI, id, lastId,                                              \
                  self->memberFxn(static_cast<CCmdUI*>(extra));                                              \
                  return 0;)
#define ON_CONTROL(code, id, memberFxn) VAZ_MAP_ENTRY(WM_COMMAND, code, id, id, self->memberFxn(); return 0;)

// WM_NOTIFY: lParam points at the header of the notification (NMHDR first in every notification record);
// entries match the code and the sender's id, as command entries do.
struct NMHDR {
    HWND hwndFrom;
    UINT_PTR idFrom;
    UINT code;
};
using LPNMHDR = NMHDR*;
// Handlers: void OnSomething(NMHDR* pNMHDR, LRESULT* pResult).
#define ON_NOTIFY(code, id, memberFxn)                                                                       \
    VAZ_MAP_ENTRY(WM_NOTIFY, code, id, id, LRESULT vazResult = 0;                                            \
                  self->memberFxn(reinterpret_cast<NMHDR*>(lParam), &vazResult); return vazResult;)

#define ON_WM_CREATE()                                                                                       \
    VAZ_MSG_ENTRY(WM_CREATE, return self->OnCreate(reinterpret_cast<LPCREATESTRUCT>(lParam));)
#define ON_WM_DESTROY() VAZ_MSG_ENTRY(WM_DESTROY, self->OnDestroy(); return 0;)
#define ON_WM_NCDESTROY() VAZ_MSG_ENTRY(WM_NCDESTROY, self->OnNcDestroy(); return 0;)
#define ON_WM_CLOSE() VAZ_MSG_ENTRY(WM_CLOSE, self->OnClose(); return 0;)
#define ON_WM_PAINT() VAZ_MSG_ENTRY(WM_PAINT, self->OnPaint(); return 0;)
#define ON_WM_ERASEBKGND()                                                                                   \
    VAZ_MSG_ENTRY(WM_ERASEBKGND, return self->OnEraseBkgnd(CDC::FromHandle(reinterpret_cast<HDC>(wParam)));)
#define ON_WM_SIZE()                                                                                         \
    VAZ_MSG_ENTRY(WM_SIZE,                                                                                   \
                  self->OnSize(static_cast<UINT>(wParam), GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));       \
                  return 0;)
#define ON_WM_MOVE()                                                                                         \
    VAZ_MSG_ENTRY(WM_MOVE, self->OnMove(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)); return 0;)
#define ON_WM_SHOWWINDOW()                                                                                   \
    VAZ_MSG_ENTRY(WM_SHOWWINDOW, self->OnShowWindow(static_cast<BOOL>(wParam), static_cast<UINT>(lParam));   \
                  return 0;)
#define ON_WM_NCCALCSIZE()                                                                                   \
    VAZ_MSG_ENTRY(WM_NCCALCSIZE, self->OnNcCalcSize(static_cast<BOOL>(wParam),                               \
                                                    reinterpret_cast<NCCALCSIZE_PARAMS*>(lParam));           \
                  return 0;)
#define ON_WM_LBUTTONDOWN()                                                                                  \
    VAZ_MSG_ENTRY(WM_LBUTTONDOWN, self->OnLButtonDown(UINT(wParam), VAZ_POINT_LPARAM); return 0;)
#define ON_WM_LBUTTONUP()                                                                                    \
    VAZ_MSG_ENTRY(WM_LBUTTONUP, self->OnLButtonUp(UINT(wParam), VAZ_POINT_LPARAM); return 0;)
#define ON_WM_LBUTTONDBLCLK()                                                                                \
    VAZ_MSG_ENTRY(WM_LBUTTONDBLCLK, self->OnLButtonDblClk(UINT(wParam), VAZ_POINT_LPARAM); return 0;)
#define ON_WM_RBUTTONDOWN()                                                                                  \
    VAZ_MSG_ENTRY(WM_RBUTTONDOWN, self->OnRButtonDown(UINT(wParam), VAZ_POINT_LPARAM); return 0;)
#define ON_WM_RBUTTONUP()                                                                                    \
    VAZ_MSG_ENTRY(WM_RBUTTONUP, self->OnRButtonUp(UINT(wParam), VAZ_POINT_LPARAM); return 0;)
#define ON_WM_RBUTTONDBLCLK()                                                                                \
    VAZ_MSG_ENTRY(WM_RBUTTONDBLCLK, self->OnRButtonDblClk(UINT(wParam), VAZ_POINT_LPARAM); return 0;)
#define ON_WM_MOUSEMOVE()                                                                                    \
    VAZ_MSG_ENTRY(WM_MOUSEMOVE, self->OnMouseMove(UINT(wParam), VAZ_POINT_LPARAM); return 0;)
#define ON_WM_MOUSELEAVE() VAZ_MSG_ENTRY(WM_MOUSELEAVE, self->OnMouseLeave(); return 0;)
#define ON_WM_MOUSEWHEEL()                                                                                   \
    VAZ_MSG_ENTRY(WM_MOUSEWHEEL, return self->OnMouseWheel(                                                  \
                                     GET_KEYSTATE_WPARAM(wParam),                                            \
                                     static_cast<short>(GET_WHEEL_DELTA_WPARAM(wParam)), VAZ_POINT_LPARAM);)
#define ON_WM_KEYDOWN()                                                                                      \
    VAZ_MSG_ENTRY(WM_KEYDOWN, self->OnKeyDown(UINT(wParam), LOWORD(lParam), HIWORD(lParam)); return 0;)
#define ON_WM_KEYUP()                                                                                        \
    VAZ_MSG_ENTRY(WM_KEYUP, self->OnKeyUp(UINT(wParam), LOWORD(lParam), HIWORD(lParam)); return 0;)
#define ON_WM_CHAR()                                                                                         \
    VAZ_MSG_ENTRY(WM_CHAR, self->OnChar(UINT(wParam), LOWORD(lParam), HIWORD(lParam)); return 0;)
#define ON_WM_TIMER() VAZ_MSG_ENTRY(WM_TIMER, self->OnTimer(static_cast<UINT_PTR>(wParam)); return 0;)
#define ON_WM_SETCURSOR()                                                                                    \
    VAZ_MSG_ENTRY(WM_SETCURSOR, return self->OnSetCursor(CWnd::FromHandle(reinterpret_cast<HWND>(wParam)),   \
                                                         LOWORD(lParam), HIWORD(lParam));)
#define ON_WM_GETDLGCODE() VAZ_MSG_ENTRY(WM_GETDLGCODE, return static_cast<LRESULT>(self->OnGetDlgCode());)
#define ON_WM_SETFOCUS()                                                                                     \
    VAZ_MSG_ENTRY(WM_SETFOCUS, self->OnSetFocus(CWnd::FromHandle(reinterpret_cast<HWND>(wParam))); return 0;)
#define ON_WM_KILLFOCUS()                                                                                    \
    VAZ_MSG_ENTRY(WM_KILLFOCUS, self->OnKillFocus(CWnd::FromHandle(reinterpret_cast<HWND>(wParam)));         \
                  return 0;)
#define ON_WM_CAPTURECHANGED()                                                                               \
    VAZ_MSG_ENTRY(WM_CAPTURECHANGED,                                                                         \
                  self->OnCaptureChanged(CWnd::FromHandle(reinterpret_cast<HWND>(lParam)));                  \
                  return 0;)

// ---------------------------------------------------------------------------------------------------------
// Command target: the root of message maps. Command entries (ON_COMMAND...) are found by OnCmdMsg.

class CCmdTarget {
public:
    CCmdTarget() = default;
    virtual ~CCmdTarget() = default;
    CCmdTarget(const CCmdTarget&) = delete;
    CCmdTarget& operator=(const CCmdTarget&) = delete;

    // Runs the command entry of this object's map for (nID, nCode). With pHandlerInfo it only reports
    // whether there is one. pExtra is handed to the entry (e.g. the command UI object of an update entry).
    virtual BOOL OnCmdMsg(UINT nID, int nCode, void* pExtra, void* pHandlerInfo);

    // The entry for a message (nCode and nID only for WM_COMMAND) in `map` or its bases, else NULL.
    static const S_MsgMapEntry* FindMessageEntry(const S_MessageMap* map, UINT nMessage, UINT nCode,
                                                 UINT nID);

protected:
    static const S_MessageMap* GetThisMessageMap();
    virtual const S_MessageMap* GetMessageMap() const;
};

// ---------------------------------------------------------------------------------------------------------
// Windows

class CWnd : public CCmdTarget {
public:
    HWND m_hWnd = nullptr;

    CWnd();
    ~CWnd() override; // destroys the window if it still exists
    CWnd(const CWnd&) = delete;
    CWnd& operator=(const CWnd&) = delete;

    operator HWND() const { return m_hWnd; }
    HWND GetSafeHwnd() const { return m_hWnd; }
    // The object bound to a live window handle, else NULL.
    static CWnd* FromHandle(HWND hWnd);
    static CWnd* FromHandlePermanent(HWND hWnd) { return FromHandle(hWnd); }

    // Creation and destruction. Create makes a child window (WS_CHILD is added; a parent is required).
    // CreateEx without WS_CHILD makes a frame-less top-level window at screen position (x, y); with a parent
    // it is owned by it. Negative sizes are taken as 0. The class name is not used (every window has the
    // default class: double clicks, no background brush, the arrow cursor).
    virtual BOOL Create(LPCTSTR lpszClassName, LPCTSTR lpszWindowName, DWORD dwStyle, const RECT& rect,
                        CWnd* pParentWnd, UINT nID, void* pContext = nullptr);
    virtual BOOL CreateEx(DWORD dwExStyle, LPCTSTR lpszClassName, LPCTSTR lpszWindowName, DWORD dwStyle,
                          int x, int y, int nWidth, int nHeight, HWND hWndParent, HMENU nIDorHMenu,
                          LPVOID lpParam = nullptr);
    BOOL CreateEx(DWORD dwExStyle, LPCTSTR lpszClassName, LPCTSTR lpszWindowName, DWORD dwStyle,
                  const RECT& rect, CWnd* pParentWnd, UINT nID, LPVOID lpParam = nullptr);
    // WM_DESTROY to the window, then to its children; WM_NCDESTROY to the children, then to the window; the
    // object is detached (m_hWnd NULL) and PostNcDestroy runs.
    virtual BOOL DestroyWindow();
    // Binds this object to an existing window: from now on its messages go through this object's map and the
    // object it was bound to is detached (its m_hWnd becomes NULL).
    BOOL SubclassWindow(HWND hWnd);
    BOOL SubclassDlgItem(UINT nID, CWnd* pParent);

    // Family and ids
    CWnd* GetParent() const;
    CWnd* GetDlgItem(int nID) const; // a direct child with that id (the first one), else NULL
    int GetDlgCtrlID() const;
    DWORD GetStyle() const;
    DWORD GetExStyle() const;
    BOOL ModifyStyle(DWORD dwRemove, DWORD dwAdd, UINT nFlags = 0);
    BOOL IsChild(const CWnd* pWnd) const; // pWnd is a descendant of this window

    // Geometry. Window rectangles are in screen coordinates; a child's position given to MoveWindow is in its
    // parent's client coordinates.
    void MoveWindow(int x, int y, int nWidth, int nHeight, BOOL bRepaint = TRUE);
    void MoveWindow(LPCRECT lpRect, BOOL bRepaint = TRUE);
    void GetClientRect(LPRECT lpRect) const;
    void GetWindowRect(LPRECT lpRect) const;
    void ScreenToClient(LPPOINT lpPoint) const;
    void ScreenToClient(LPRECT lpRect) const;
    void ClientToScreen(LPPOINT lpPoint) const;
    void ClientToScreen(LPRECT lpRect) const;
    // From this window's client coordinates to pwndTo's (NULL: the screen).
    void MapWindowPoints(CWnd* pwndTo, LPPOINT lpPoint, UINT nCount) const;
    void MapWindowPoints(CWnd* pwndTo, LPRECT lpRect) const;

    // State
    BOOL ShowWindow(int nCmdShow); // the previous visibility
    BOOL IsWindowVisible() const;  // this window and all its ancestors have WS_VISIBLE
    BOOL EnableWindow(BOOL bEnable = TRUE);
    BOOL IsWindowEnabled() const;
    void SetWindowText(LPCTSTR lpszString);
    int GetWindowText(LPTSTR lpszStringBuf, int nMaxCount) const;
    int GetWindowTextLength() const;

    // Painting
    void Invalidate(BOOL bErase = TRUE);
    void InvalidateRect(LPCRECT lpRect, BOOL bErase = TRUE);
    void ValidateRect(LPCRECT lpRect);
    BOOL GetUpdateRect(LPRECT lpRect, BOOL bErase = FALSE);
    void UpdateWindow();
    // A DC on the backing image, clipped to the client area; give it back with ReleaseDC.
    CDC* GetDC();
    int ReleaseDC(CDC* pDC);

    // Messages
    LRESULT SendMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0);
    BOOL PostMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0);
    virtual BOOL PreTranslateMessage(MSG* pMsg);
    // Offers pMsg to PreTranslateMessage of its window and then of each parent up to hWndStop; TRUE when one
    // of them took it.
    static BOOL WalkPreTranslateTree(HWND hWndStop, MSG* pMsg);
    // Dialog keyboard handling for the children of this window: Tab and Shift+Tab move the focus along the
    // visible, enabled WS_TABSTOP children; Return and Escape send IDOK and IDCANCEL. A child that asks for
    // the key in its WM_GETDLGCODE (DLGC_WANTTAB, DLGC_WANTALLKEYS...) gets it as usual. TRUE when the
    // message was used here.
    BOOL IsDialogMessage(LPMSG lpMsg);

    // Mouse, keyboard and timers
    CWnd* SetCapture();
    static CWnd* GetCapture();
    CWnd* SetFocus();
    static CWnd* GetFocus();
    UINT_PTR SetTimer(UINT_PTR nIDEvent, UINT nElapse, TIMERPROC lpfnTimer);
    BOOL KillTimer(UINT_PTR nIDEvent);

    LRESULT Default(); // DefWindowProc of the current message

protected:
    virtual LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam);
    virtual LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam);
    virtual BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult);
    virtual BOOL OnCommand(WPARAM wParam, LPARAM lParam);
    virtual BOOL PreCreateWindow(CREATESTRUCT& cs);
    virtual void PostNcDestroy();

    // Default handlers: each runs Default(), i.e. DefWindowProc of the message being handled.
    int OnCreate(LPCREATESTRUCT lpCreateStruct);
    void OnDestroy();
    void OnNcDestroy();
    void OnClose();
    void OnPaint();
    BOOL OnEraseBkgnd(CDC* pDC);
    void OnSize(UINT nType, int cx, int cy);
    void OnMove(int x, int y);
    void OnShowWindow(BOOL bShow, UINT nStatus);
    void OnNcCalcSize(BOOL bCalcValidRects, NCCALCSIZE_PARAMS* lpncsp);
    void OnLButtonDown(UINT nFlags, CPoint point);
    void OnLButtonUp(UINT nFlags, CPoint point);
    void OnLButtonDblClk(UINT nFlags, CPoint point);
    void OnRButtonDown(UINT nFlags, CPoint point);
    void OnRButtonUp(UINT nFlags, CPoint point);
    void OnRButtonDblClk(UINT nFlags, CPoint point);
    void OnMouseMove(UINT nFlags, CPoint point);
    void OnMouseLeave();
    BOOL OnMouseWheel(UINT nFlags, short zDelta, CPoint pt);
    void OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags);
    void OnKeyUp(UINT nChar, UINT nRepCnt, UINT nFlags);
    void OnChar(UINT nChar, UINT nRepCnt, UINT nFlags);
    void OnTimer(UINT_PTR nIDEvent);
    BOOL OnSetCursor(CWnd* pWnd, UINT nHitTest, UINT message);
    UINT OnGetDlgCode();
    void OnSetFocus(CWnd* pOldWnd);
    void OnKillFocus(CWnd* pNewWnd);
    void OnCaptureChanged(CWnd* pWnd);

    DECLARE_MESSAGE_MAP()

private:
    friend struct S_WndAccess;
};

// ---------------------------------------------------------------------------------------------------------
// Modal loops

// While it lives, every top-level window of the program that was enabled is disabled: the main window, a
// floating tool window, an outer modal dialog. A disabled top-level window takes no mouse or keyboard input,
// nor does anything in it (controls, menu bar, toolbars, their pop-ups), and its close box does nothing.
// The destructor enables again those it disabled that still exist, and leaves the keyboard where the loop
// found it, as the desktop does: the focus goes back to the window that had it (unless it is in a window
// that still shows and takes input by then), and the window the focus is in, else the window that was
// active, is activated again. When neither is shown by then (the keys were in a tool window hidden before
// the loop), they go to the loop's owner, given to the constructor: a frame passes them to its view.
// Meanwhile a window it disabled that is activated (a window manager's focus following the pointer, a click
// with no window manager), clicked or sent a key passes the keyboard on to the loop's window in front of it,
// the one last active in the loop, as the desktop does. Every modal loop holds one, whatever owner its
// dialog was given: the program's dialogs, the file dialogs and the folder chooser alike.
class cModalScope {
public:
    explicit cModalScope(HWND owner = nullptr);
    ~cModalScope();
    cModalScope(const cModalScope&) = delete;
    cModalScope& operator=(const cModalScope&) = delete;

private:
    struct S_Keyboard; // where the keyboard was when the loop began
    std::vector<HWND> m_disabled;
    std::unique_ptr<S_Keyboard> m_keyboard;
    HWND m_owner;
};

// ---------------------------------------------------------------------------------------------------------
// Window device contexts: they draw straight into the window's backing image, clipped to the client area;
// the pixels reach the screen when Qt next blits the window.

// WM_PAINT's DC: BeginPaint on construction (clip = the update region; WM_ERASEBKGND when an erase was asked
// for; the region is validated), EndPaint on destruction.
class CPaintDC : public CDC {
public:
    explicit CPaintDC(CWnd* pWnd);
    ~CPaintDC() override;
    PAINTSTRUCT m_ps{};

protected:
    HWND m_hWnd = nullptr;
};

class CClientDC : public CDC {
public:
    explicit CClientDC(CWnd* pWnd);
    ~CClientDC() override;

protected:
    HWND m_hWnd = nullptr;
};

// The window has no non-client area: the same surface as the client DC.
class CWindowDC : public CDC {
public:
    explicit CWindowDC(CWnd* pWnd);
    ~CWindowDC() override;

protected:
    HWND m_hWnd = nullptr;
};

// ---------------------------------------------------------------------------------------------------------
// Handle-level functions

LRESULT SendMessage(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam);
// Queues the message; a NULL window posts it to the thread (it reaches only PreTranslateMessage filters).
BOOL PostMessage(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT DispatchMessage(const MSG* lpMsg);
// WM_KEYDOWN of a key with a character posts that WM_CHAR (the adapter does it for real input).
BOOL TranslateMessage(const MSG* lpMsg);
// The thread's filter, run on every input and posted message before it is dispatched; TRUE takes the
// message. By default it is CWnd::WalkPreTranslateTree(NULL, msg); the application object replaces it.
using PreTranslateFilter = BOOL (*)(MSG* pMsg);
PreTranslateFilter SetPreTranslateFilter(PreTranslateFilter filter);

BOOL IsWindow(HWND hWnd);
BOOL IsWindowVisible(HWND hWnd);
HWND GetParent(HWND hWnd);
HWND GetDlgItem(HWND hDlg, int nID);
int GetDlgCtrlID(HWND hWnd);
BOOL DestroyWindow(HWND hWnd);
BOOL ShowWindow(HWND hWnd, int nCmdShow);
BOOL MoveWindow(HWND hWnd, int x, int y, int nWidth, int nHeight, BOOL bRepaint);
BOOL GetClientRect(HWND hWnd, LPRECT lpRect);
BOOL GetWindowRect(HWND hWnd, LPRECT lpRect);
BOOL ScreenToClient(HWND hWnd, LPPOINT lpPoint);
BOOL ClientToScreen(HWND hWnd, LPPOINT lpPoint);
// From hWndFrom's client coordinates to hWndTo's (NULL: the screen); returns MAKELONG(dx, dy).
int MapWindowPoints(HWND hWndFrom, HWND hWndTo, LPPOINT lpPoints, UINT cPoints);
HWND WindowFromPoint(POINT pt); // deepest visible window of ours at a screen point, else NULL
BOOL EnableWindow(HWND hWnd, BOOL bEnable);
BOOL IsWindowEnabled(HWND hWnd);

BOOL InvalidateRect(HWND hWnd, const RECT* lpRect, BOOL bErase);
BOOL ValidateRect(HWND hWnd, const RECT* lpRect);
BOOL UpdateWindow(HWND hWnd);
HDC BeginPaint(HWND hWnd, LPPAINTSTRUCT lpPaint);
BOOL EndPaint(HWND hWnd, const PAINTSTRUCT* lpPaint);
HDC GetDC(HWND hWnd);
int ReleaseDC(HWND hWnd, HDC hDC);

BOOL TrackMouseEvent(LPTRACKMOUSEEVENT lpEventTrack);
HWND SetCapture(HWND hWnd);
BOOL ReleaseCapture();
HWND GetCapture();
// A disabled window, or one hidden since it was shown (also by a parent), takes no focus: NULL, and the
// focus stays where it is.
HWND SetFocus(HWND hWnd);
HWND GetFocus();
// Shift, control, alt and mouse buttons as of the last input event (high bit); the lock keys' toggle state
// (low bit, keystate.h).
SHORT GetKeyState(int nVirtKey);

UINT_PTR SetTimer(HWND hWnd, UINT_PTR nIDEvent, UINT uElapse, TIMERPROC lpTimerFunc);
BOOL KillTimer(HWND hWnd, UINT_PTR uIDEvent);

// Cursors: the standard ones only (NULL instance, IDC_x); unknown ids give NULL.
HCURSOR LoadCursor(HINSTANCE hInstance, LPCTSTR lpCursorName);
inline HCURSOR LoadCursorW(HINSTANCE hInstance, LPCWSTR lpCursorName) {
    return LoadCursor(hInstance, lpCursorName);
}
inline HCURSOR LoadStandardCursor(LPCTSTR lpszCursorName) {
    return LoadCursor(nullptr, lpszCursorName);
}
HCURSOR SetCursor(HCURSOR hCursor); // shows it over the window under the pointer; returns the previous one
HCURSOR GetCursor();
// The window's cursor (GCL_HCURSOR / GCLP_HCURSOR); other indexes give 0.
DWORD SetClassLongW(HWND hWnd, int nIndex, LONG dwNewLong);
DWORD GetClassLongW(HWND hWnd, int nIndex);
ULONG_PTR SetClassLongPtrW(HWND hWnd, int nIndex, LONG_PTR dwNewLong);
ULONG_PTR GetClassLongPtrW(HWND hWnd, int nIndex);

// Calls `shown` once what the window painted has reached the screen: Qt has shown the backing image in the
// window's widget and flushed it, and the display server has taken it. For measurements of what the user
// sees.
void VazUiWhenShown(HWND hWnd, std::function<void()> shown);
