// Command user-interface updates: before a menu opens and, on idle, for toolbar buttons and status-bar
// panes, the frame asks the command targets (view, document, frame, application) for the state of every
// command id through their ON_UPDATE_COMMAND_UI entries, handing them a CCmdUI to set it on.
#pragma once

#include "ui/wnd.h"

#include <string>

class CMenu;

// Said by a message's handler that found nothing to do (a poll timer with no news): the message changed
// nothing that the update handlers read, so the idle update after it need not ask them again.
void VazUiNothingChanged();

class CCmdUI {
public:
    CCmdUI() = default;
    virtual ~CCmdUI() = default;

    UINT m_nID = 0;                  // the command (or pane) id being updated
    UINT m_nIndex = 0;               // its position in the menu, toolbar or status bar
    UINT m_nIndexMax = 0;            // the number of positions; a handler that inserts or removes menu items
                                     // (the recent-file list) updates both
    CMenu* m_pMenu = nullptr;        // the popup being updated, NULL for bars
    CMenu* m_pSubMenu = nullptr;     // the item's own popup, when it opens one
    CCmdTarget* m_pOther = nullptr;  // the toolbar or status bar being updated, NULL for menus
    BOOL m_bEnableChanged = FALSE;   // a handler called Enable
    BOOL m_bContinueRouting = FALSE; // a handler asked the next target to answer too

    virtual void Enable(BOOL bOn = TRUE);
    // 0 unchecked, 1 checked, 2 indeterminate (shown as checked in menus).
    virtual void SetCheck(int nCheck = 1);
    virtual void SetRadio(BOOL bOn = TRUE);
    virtual void SetText(LPCTSTR lpszText);
    void ContinueRouting() { m_bContinueRouting = TRUE; }

    // Offers the update to pTarget (normally the frame, which routes it on); when nobody handles it and
    // bDisableIfNoHndler is set, the item is enabled only when some target handles the command itself.
    // TRUE when a handler ran.
    BOOL DoUpdate(CCmdTarget* pTarget, BOOL bDisableIfNoHndler);

    // Last state set through this object (for the bars and tests).
    BOOL m_bEnabled = TRUE;
    int m_nCheck = -1; // -1: SetCheck was not called
    bool m_bTextSet = false;
    std::wstring m_strText;
};
