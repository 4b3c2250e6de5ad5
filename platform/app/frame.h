// The frame window of a single-document program: a decorated top-level window with a menu bar (built from
// a menu resource), dockable toolbars and a status bar around its client area, where the view lives.
//
// The view is the frame's child window with id AFX_IDW_PANE_FIRST; RecalcLayout keeps it over the area
// the bars leave free (in the frame's client coordinates, which also hold the bars). Commands from the
// menu and the toolbar arrive as WM_COMMAND at the frame and are routed by OnCmdMsg: the active view
// (which offers them to its document), then the frame itself, then the application. Update handlers
// (ON_UPDATE_COMMAND_UI) take the same road; they run for a popup each time it opens, and for the
// toolbar buttons and status-bar panes on idle (a short timer and after every command). While the frame is
// disabled (a modal loop runs) commands from its menu and bars are dropped.
#pragma once

#include "app/cmdui.h"
#include "ui/menu.h"
#include "ui/statusbar.h"
#include "ui/toolbar.h"
#include "ui/wnd.h"

#include <functional>
#include <memory>

class CDocument;
class CDocTemplate;
class CFrameWnd;
class CView;

inline constexpr UINT AFX_IDW_PANE_FIRST = 0xE900;
inline constexpr DWORD FWS_ADDTOTITLE = 0x00008000;

// Messages of the framework
// To the frame: the message pane shows lParam's text, or without one the prompt of string wParam (0: the
// idle text).
inline constexpr UINT WM_SETMESSAGESTRING = 0x0362;
inline constexpr UINT WM_IDLEUPDATECMDUI = 0x0363; // to the frame: runs the idle update now
inline constexpr UINT WM_INITIALUPDATE = 0x0364;   // sent to the view by InitialUpdateFrame

// Command ids the framework handles
inline constexpr UINT ID_FILE_NEW = 57600;
inline constexpr UINT ID_FILE_OPEN = 57601;
inline constexpr UINT ID_FILE_CLOSE = 57602;
inline constexpr UINT ID_FILE_SAVE = 57603;
inline constexpr UINT ID_FILE_SAVE_AS = 57604;
inline constexpr UINT ID_FILE_MRU_FILE1 = 57616;
inline constexpr UINT ID_FILE_MRU_FILE6 = 57621;
inline constexpr UINT ID_FILE_MRU_FILE16 = 57631;
inline constexpr UINT ID_FILE_PRINT_SETUP = 57606;
inline constexpr UINT ID_FILE_PRINT = 57607;
inline constexpr UINT ID_FILE_PRINT_PREVIEW = 57609;
inline constexpr UINT ID_EDIT_COPY = 57634;
inline constexpr UINT ID_APP_ABOUT = 57664;
inline constexpr UINT ID_APP_EXIT = 57665;
inline constexpr UINT ID_VIEW_TOOLBAR = 59392;
inline constexpr UINT ID_VIEW_STATUS_BAR = 59393;

// What LoadFrame needs to make the view: the view object's factory (the frame creates its window) and
// the document it shows.
struct CCreateContext {
    std::function<CView*()> m_pNewViewClass; // makes the view object; NULL: a frame without a view
    CDocument* m_pCurrentDoc = nullptr;
    CDocTemplate* m_pNewDocTemplate = nullptr;
    CView* m_pLastView = nullptr;
    CFrameWnd* m_pCurrentFrame = nullptr;
};

struct S_FrameImpl;

class CFrameWnd : public CWnd {
public:
    CFrameWnd();
    ~CFrameWnd() override;

    // Creates the frame as a decorated top-level window (caption = the first part of string nIDResource,
    // up to "\n"; the program's name when that is missing), its menu bar from menu nIDResource of the
    // current resource module and, through pContext, the view as its client (WM_CREATE's lpCreateParams
    // carries pContext to OnCreate). FALSE when the window or the view could not be created; the object
    // then has no window and is the caller's to delete (it never deletes itself on a failed LoadFrame).
    virtual BOOL LoadFrame(UINT nIDResource, DWORD dwDefaultStyle = WS_OVERLAPPEDWINDOW | FWS_ADDTOTITLE,
                           CWnd* pParentWnd = nullptr, CCreateContext* pContext = nullptr);
    // Makes the first view active when none is, sends every view WM_INITIALUPDATE (OnInitialUpdate) and,
    // with bMakeVisible, shows the frame, runs the first idle update and gives the active view the focus
    // (after start-up and after each open).
    void InitialUpdateFrame(CDocument* pDoc, BOOL bMakeVisible);

    CView* GetActiveView() const;
    void SetActiveView(CView* pViewNew, BOOL bNotify = TRUE);
    // The active view's document, else the document of the creating context.
    virtual CDocument* GetActiveDocument();

    // Places the bars and moves the view over the rest of the client area.
    virtual void RecalcLayout(BOOL bNotify = TRUE);
    // The client area left for the view, in the frame's client coordinates.
    CRect GetViewArea() const;

    // Routes commands and update requests: active view (→ its document), this frame, the application.
    BOOL OnCmdMsg(UINT nID, int nCode, void* pExtra, void* pHandlerInfo) override;

    // Menu bar
    CMenu* GetMenu() const; // the window's menu, NULL without one
    // Makes the menu the window's menu bar (NULL: none). The window keeps the menu alive while it uses it.
    BOOL SetMenu(CMenu* pMenu);
    // Runs the update handlers for the items of a popup of the bar (as when it opens) and rebuilds it.
    void UpdateMenuPopup(CMenu* pPopup);

    // Control bars
    void EnableDocking(DWORD dwDockStyle);
    // Docks the bar on the side nDockBarID names (AFX_IDW_DOCKBAR_x; 0: the first side its style allows,
    // top first).
    void DockControlBar(CControlBar* pBar, UINT nDockBarID = 0, LPCRECT lpRect = nullptr);
    void ShowControlBar(CControlBar* pBar, BOOL bShow, BOOL bDelay);
    CControlBar* GetControlBar(UINT nID) const;
    // The side a docked bar is on (AFX_IDW_DOCKBAR_x), 0 when floating or hidden.
    UINT GetDockSide(const CControlBar* pBar) const;

    // Status bar message pane (pane 0 of the AFX_IDW_STATUS_BAR bar).
    void SetMessageText(LPCTSTR lpszText);
    void SetMessageText(UINT nID); // the prompt half of string nID; AFX_IDS_IDLEMESSAGE: the idle text
    CString GetMessageText() const;

    // The idle update: update handlers of every bar's items. Runs on a short timer and after commands.
    void OnIdleUpdateCmdUI();

    // Items without an update handler are enabled only when some target handles the command.
    BOOL m_bAutoMenuEnable = TRUE;
    // The frame deletes itself after its window is destroyed (frames are made with new by the template).
    BOOL m_bAutoDelete = TRUE;

    // The title bar text: "<document title> - <application name>" when FWS_ADDTOTITLE is set and a document
    // exists; the program sets its own title otherwise.
    virtual void OnUpdateFrameTitle(BOOL bAddToTitle);

    // For the platform's bars: the Qt main-window widget that hosts them (a QMainWindow*), NULL before
    // the window exists.
    void* GetBarHost() const;

protected:
    BOOL PreCreateWindow(CREATESTRUCT& cs) override;
    void PostNcDestroy() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

    // Makes the view of the context and its window (id nID) as the client. NULL on failure.
    virtual CWnd* CreateView(CCreateContext* pContext, UINT nID = AFX_IDW_PANE_FIRST);
    virtual BOOL OnCreateClient(LPCREATESTRUCT lpcs, CCreateContext* pContext);

    int OnCreate(LPCREATESTRUCT lpCreateStruct); // creates the client from the context
    void OnClose(); // asks the document to save, closes it; the main frame ends the message loop
    void OnDestroy();
    void OnSize(UINT nType, int cx, int cy);
    void OnSetFocus(CWnd* pOldWnd); // gives the focus on to the view
    BOOL OnBarCheck(UINT nID);      // View → Toolbar / Status Bar
    void OnUpdateControlBarMenu(CCmdUI* pCmdUI);
    void OnUpdateKeyIndicator(CCmdUI* pCmdUI);

    UINT m_nIDHelp = 0; // the resource id given to LoadFrame
    DWORD m_dwDefaultStyle = 0;

    DECLARE_MESSAGE_MAP()

private:
    std::unique_ptr<S_FrameImpl> m_impl;
    friend struct S_FrameImpl;
    friend class CControlBar;
    friend class CToolBar;
    friend class CStatusBar;
};
