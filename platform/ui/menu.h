// Menus: a menu bar or popup held by handle, loaded from a module's menu resource and changed item by
// item. A frame shows its menu as a Qt menu bar built from these items and rebuilds a popup each time it
// opens, after the update handlers have run, so changes made by them (enabling, checks, the recent-file
// entries) show at once.
//
// A menu given to a window with CFrameWnd::SetMenu stays alive while the window uses it, even when the
// CMenu that loaded it is destroyed: the window then owns it and frees it when it drops it.
#pragma once

#include "app/cstring.h"
#include "win/windef.h"

#include <string>
#include <vector>

inline constexpr UINT MF_BYCOMMAND = 0x0000;
inline constexpr UINT MF_BYPOSITION = 0x0400;
inline constexpr UINT MF_STRING = 0x0000;
inline constexpr UINT MF_ENABLED = 0x0000;
inline constexpr UINT MF_GRAYED = 0x0001;
inline constexpr UINT MF_DISABLED = 0x0002;
inline constexpr UINT MF_UNCHECKED = 0x0000;
inline constexpr UINT MF_CHECKED = 0x0008;
inline constexpr UINT MF_POPUP = 0x0010;
inline constexpr UINT MF_SEPARATOR = 0x0800;

class CMenu {
public:
    HMENU m_hMenu = nullptr;

    CMenu() = default;
    ~CMenu(); // destroys the menu it holds (a menu in use by a window lives on until the window drops it)
    CMenu(const CMenu&) = delete;
    CMenu& operator=(const CMenu&) = delete;

    operator HMENU() const { return m_hMenu; }
    HMENU GetSafeHmenu() const { return m_hMenu; }
    // A temporary object for a live handle (kept until the handle is destroyed), else NULL.
    static CMenu* FromHandle(HMENU hMenu);

    // Menu nIDResource of the current resource module. FALSE when it has none (or this already holds one).
    BOOL LoadMenu(UINT nIDResource);
    BOOL CreateMenu();
    BOOL CreatePopupMenu();
    BOOL DestroyMenu();
    BOOL Attach(HMENU hMenu);
    HMENU Detach();

    int GetMenuItemCount() const;       // -1 without a menu
    UINT GetMenuItemID(int nPos) const; // 0 for a separator, (UINT)-1 for a popup or a bad position
    CMenu* GetSubMenu(int nPos) const;  // NULL unless the item opens a popup
    UINT GetMenuState(UINT nID, UINT nFlags) const; // MF_ flags of the item, (UINT)-1 when there is none
    int GetMenuString(UINT nIDItem, LPTSTR lpString, int nMaxCount, UINT nFlags) const;
    int GetMenuString(UINT nIDItem, CString& rString, UINT nFlags) const;

    // nFlags: MF_STRING, MF_SEPARATOR or MF_POPUP (nIDNewItem is then the popup's HMENU, which this menu
    // takes over), with MF_GRAYED / MF_DISABLED / MF_CHECKED; MF_BYPOSITION or MF_BYCOMMAND for nPosition.
    BOOL AppendMenu(UINT nFlags, UINT_PTR nIDNewItem = 0, LPCTSTR lpszNewItem = nullptr);
    BOOL InsertMenu(UINT nPosition, UINT nFlags, UINT_PTR nIDNewItem = 0, LPCTSTR lpszNewItem = nullptr);
    BOOL ModifyMenu(UINT nPosition, UINT nFlags, UINT_PTR nIDNewItem = 0, LPCTSTR lpszNewItem = nullptr);
    BOOL DeleteMenu(UINT nPosition, UINT nFlags); // a popup item's menu is destroyed with it
    BOOL RemoveMenu(UINT nPosition, UINT nFlags); // a popup item's menu is kept
    // The previous state (MF_ENABLED/MF_GRAYED/MF_DISABLED, MF_CHECKED/MF_UNCHECKED), or (UINT)-1.
    UINT EnableMenuItem(UINT nIDEnableItem, UINT nEnable);
    UINT CheckMenuItem(UINT nIDCheckItem, UINT nCheck);
};

// Handle-level functions
HMENU LoadMenu(HINSTANCE hInstance, UINT nIDResource); // NULL instance: the current resource module
BOOL DestroyMenu(HMENU hMenu);
BOOL IsMenu(HMENU hMenu);

// For the window layer: a window takes or drops a menu; a destroyed menu still in use is freed when the
// last window drops it.
void VazMenuAddRef(HMENU hMenu);
void VazMenuRelease(HMENU hMenu);
// The menu's items as data (texts in UTF-8 with their "&" marks), for building the visible menus.
struct S_MenuView {
    enum class Kind { Item, Popup, Separator } kind = Kind::Item;
    UINT id = 0;
    UINT flags = 0; // MF_GRAYED, MF_DISABLED, MF_CHECKED
    std::string text;
    HMENU popup = nullptr;
};
std::vector<S_MenuView> VazMenuItems(HMENU hMenu);
