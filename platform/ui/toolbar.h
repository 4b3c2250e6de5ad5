// Control bars of a frame: the dockable toolbar and the status bar. They are Qt widgets of the frame
// (QToolBar, QStatusBar) behind the class library's names; they have no window handle of their own.
#pragma once

#include "app/cstring.h"
#include "ui/wnd.h"

#include <memory>
#include <vector>

class CFrameWnd;
class CCmdUI;

// Bar styles
inline constexpr DWORD CBRS_ALIGN_LEFT = 0x1000;
inline constexpr DWORD CBRS_ALIGN_TOP = 0x2000;
inline constexpr DWORD CBRS_ALIGN_RIGHT = 0x4000;
inline constexpr DWORD CBRS_ALIGN_BOTTOM = 0x8000;
inline constexpr DWORD CBRS_ALIGN_ANY = 0xF000;
inline constexpr DWORD CBRS_BORDER_LEFT = 0x0100;
inline constexpr DWORD CBRS_BORDER_TOP = 0x0200;
inline constexpr DWORD CBRS_BORDER_RIGHT = 0x0400;
inline constexpr DWORD CBRS_BORDER_BOTTOM = 0x0800;
inline constexpr DWORD CBRS_BORDER_ANY = 0x0F00;
inline constexpr DWORD CBRS_TOOLTIPS = 0x0010;
inline constexpr DWORD CBRS_FLYBY = 0x0020;
inline constexpr DWORD CBRS_FLOAT_MULTI = 0x0040;
inline constexpr DWORD CBRS_BORDER_3D = 0x0080;
inline constexpr DWORD CBRS_HIDE_INPLACE = 0x0008;
inline constexpr DWORD CBRS_SIZE_DYNAMIC = 0x0004;
inline constexpr DWORD CBRS_SIZE_FIXED = 0x0002;
inline constexpr DWORD CBRS_FLOATING = 0x0001;
inline constexpr DWORD CBRS_GRIPPER = 0x00400000;
inline constexpr DWORD CBRS_NOALIGN = 0x00000000;
inline constexpr DWORD CBRS_LEFT = CBRS_ALIGN_LEFT | CBRS_BORDER_RIGHT;
inline constexpr DWORD CBRS_TOP = CBRS_ALIGN_TOP | CBRS_BORDER_BOTTOM;
inline constexpr DWORD CBRS_RIGHT = CBRS_ALIGN_RIGHT | CBRS_BORDER_LEFT;
inline constexpr DWORD CBRS_BOTTOM = CBRS_ALIGN_BOTTOM | CBRS_BORDER_TOP;
inline constexpr DWORD CBRS_ALL = 0x0040FFFF;
// Toolbar control styles
inline constexpr DWORD TBSTYLE_TOOLTIPS = 0x0100;
inline constexpr DWORD TBSTYLE_WRAPABLE = 0x0200;
inline constexpr DWORD TBSTYLE_FLAT = 0x0800;
inline constexpr DWORD TBSTYLE_LIST = 0x1000;
inline constexpr DWORD TBSTYLE_TRANSPARENT = 0x8000;

inline constexpr UINT AFX_IDW_CONTROLBAR_FIRST = 0xE800;
inline constexpr UINT AFX_IDW_TOOLBAR = 0xE800;
inline constexpr UINT AFX_IDW_STATUS_BAR = 0xE801;
inline constexpr UINT AFX_IDW_DOCKBAR_TOP = 0xE81B;
inline constexpr UINT AFX_IDW_DOCKBAR_LEFT = 0xE81C;
inline constexpr UINT AFX_IDW_DOCKBAR_RIGHT = 0xE81D;
inline constexpr UINT AFX_IDW_DOCKBAR_BOTTOM = 0xE81E;

struct S_ControlBarImpl;

class CControlBar : public CCmdTarget {
public:
    CControlBar();
    ~CControlBar() override;

    // The bar has been created (the class library's "has its window").
    BOOL IsCreated() const;
    BOOL IsWindowVisible() const;  // created and not hidden (floating or docked)
    BOOL ShowWindow(int nCmdShow); // the previous visibility
    UINT GetDlgCtrlID() const { return m_nID; }
    CFrameWnd* GetParentFrame() const { return m_pFrame; }
    DWORD GetBarStyle() const { return m_dwStyle; }
    // The sides it may dock on (CBRS_ALIGN_x); 0 keeps it where it is.
    void EnableDocking(DWORD dwDockStyle);
    DWORD m_dwDockStyle = 0;

    // Runs the update handlers of its items against pTarget (the frame).
    virtual void OnUpdateCmdUI(CFrameWnd* pTarget, BOOL bDisableIfNoHndler) = 0;

protected:
    // Makes this bar one of the frame's (pParentWnd must be a CFrameWnd with its window); FALSE when it is
    // not one, or the bar exists already.
    BOOL AttachToFrame(CWnd* pParentWnd);

    CFrameWnd* m_pFrame = nullptr;
    UINT m_nID = 0;
    DWORD m_dwStyle = 0;
    std::unique_ptr<S_ControlBarImpl> m_impl; // the Qt side, made by the derived bar's Create
    friend class CFrameWnd;
};

inline constexpr UINT ID_SEPARATOR = 0;

class CToolBar : public CControlBar {
public:
    CToolBar();
    ~CToolBar() override;

    // A bar of the frame pParentWnd (a CFrameWnd): flat buttons (TBSTYLE_FLAT), a gripper (CBRS_GRIPPER),
    // tooltips (CBRS_TOOLTIPS) and the command's prompt in the status bar while the pointer is over a
    // button (CBRS_FLYBY). It is docked at the top until DockControlBar places it.
    BOOL CreateEx(CWnd* pParentWnd, DWORD dwCtrlStyle = TBSTYLE_FLAT,
                  DWORD dwStyle = WS_CHILD | WS_VISIBLE | CBRS_ALIGN_TOP, CRect rcBorders = CRect(0, 0, 0, 0),
                  UINT nID = AFX_IDW_TOOLBAR);
    BOOL Create(CWnd* pParentWnd, DWORD dwStyle = WS_CHILD | WS_VISIBLE | CBRS_TOP,
                UINT nID = AFX_IDW_TOOLBAR);
    // The buttons of toolbar resource nIDResource and their images from bitmap nIDResource, both of the
    // program's module (the current module first); the tooltips are the second halves of the command
    // strings. FALSE when the toolbar or bitmap is missing.
    BOOL LoadToolBar(UINT nIDResource);

    int GetCount() const;                   // buttons and separators
    UINT GetItemID(int nIndex) const;       // ID_SEPARATOR for a separator
    int CommandToIndex(UINT nIDFind) const; // -1 when absent
    // Button state as last updated (for tests and the e2e checks).
    BOOL IsButtonEnabled(int nIndex) const;
    BOOL IsButtonChecked(int nIndex) const;
    CString GetButtonTip(int nIndex) const;
    // Clicks the button as the user would: the command is sent to the frame.
    void ClickButton(int nIndex);

    void OnUpdateCmdUI(CFrameWnd* pTarget, BOOL bDisableIfNoHndler) override;
};
