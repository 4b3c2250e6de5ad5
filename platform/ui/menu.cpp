// Menus as data: items in handle-keyed records, loaded from menu resources. The frame turns them into
// Qt menus (app/frame.cpp).
#include "ui/menu.h"

#include "sys/module.h"
#include "sys/utf8.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>

namespace {

// Keeps menus as records in one table keyed by handle, and the free functions and CMenu both work
// by looking the handle up there, so a stale handle is simply not found. An item that opens a
// popup holds that popup's handle, which makes a menu a tree: destroying a menu goes down through
// its popups. Windows add and release references, and a destroy asked for while references remain
// waits for the last release. CMenu holds just a handle; editing goes through Locate to find an
// item and MakeItem to build one.
struct S_Item {
    S_MenuView::Kind kind = S_MenuView::Kind::Item;
    UINT id = 0;
    UINT flags = 0;
    std::wstring text;
    HMENU popup = nullptr;
};

// Allocated by NewMenu and deleted by FreeRec; the table stores plain pointers, so a record keeps
// its address while other menus are created.
struct S_MenuRec {
    std::vector<S_Item> items;
    int refs = 0;                // windows showing it
    bool destroyPending = false; // destroyed while a window shows it: the window owns it now
    std::unique_ptr<CMenu> temp; // FromHandle's object
};

std::map<std::uintptr_t, S_MenuRec*>& Menus() {
    static std::map<std::uintptr_t, S_MenuRec*> menus;
    return menus;
}

// The counter only grows (0x20000, 0x20004, ...), so a destroyed menu's handle does not come to
// mean a newer menu.
std::uintptr_t& NextHandle() {
    static std::uintptr_t next = 0x20000;
    return next;
}

S_MenuRec* Find(HMENU h) {
    if (!h) return nullptr;
    auto it = Menus().find(reinterpret_cast<std::uintptr_t>(h));
    return it == Menus().end() ? nullptr : it->second;
}

HMENU NewMenu() {
    HMENU h = reinterpret_cast<HMENU>(NextHandle());
    NextHandle() += 4;
    Menus()[reinterpret_cast<std::uintptr_t>(h)] = new S_MenuRec;
    return h;
}

void FreeRec(HMENU h) {
    auto it = Menus().find(reinterpret_cast<std::uintptr_t>(h));
    if (it == Menus().end()) return;
    S_MenuRec* rec = it->second;
    // The entry leaves the table before the popups are destroyed, so a popup chain that leads back
    // to this handle finds nothing and the recursion ends.
    Menus().erase(it);
    for (S_Item& item : rec->items)
        if (item.popup) DestroyMenu(item.popup);
    // The temporary object dies with the record; clearing its handle keeps its destructor from
    // asking for the same menu to be destroyed again.
    if (rec->temp) rec->temp->m_hMenu = nullptr;
    delete rec;
}

// The menu and position of an item: by position in this menu, or by command id anywhere below it.
bool Locate(HMENU h, UINT nPosition, UINT nFlags, S_MenuRec*& where, std::size_t& index) {
    S_MenuRec* rec = Find(h);
    if (!rec) return false;
    // MF_BYCOMMAND is 0 and cannot be tested for, so a call without MF_BYPOSITION searches by
    // command. A position counts in this menu alone.
    if (nFlags & MF_BYPOSITION) {
        if (nPosition >= rec->items.size()) return false;
        where = rec;
        index = nPosition;
        return true;
    }
    for (std::size_t i = 0; i < rec->items.size(); ++i) {
        const S_Item& item = rec->items[i];
        // Only plain items match by command. Separators and popups keep id 0 and would otherwise
        // answer a search for 0, so they can be reached by position only.
        if (item.kind == S_MenuView::Kind::Item && item.id == nPosition) {
            where = rec;
            index = i;
            return true;
        }
    }
    // Popups are searched after this whole level, so an item here wins over one with the same id
    // in an earlier popup. On success `where` may be a submenu's record, which is why callers edit
    // that one and not their own.
    for (const S_Item& item : rec->items)
        if (item.popup && Locate(item.popup, nPosition, nFlags, where, index)) return true;
    return false;
}

// Sets the item's flags of `mask` to those of nFlags (which also says how the item is found); the old ones,
// or (UINT)-1 without such an item.
UINT ChangeFlags(HMENU h, UINT nItem, UINT nFlags, UINT mask) {
    S_MenuRec* rec = nullptr;
    std::size_t i = 0;
    if (!Locate(h, nItem, nFlags, rec, i)) return static_cast<UINT>(-1);
    UINT& flags = rec->items[i].flags;
    const UINT old = flags & mask;
    // With mask MF_GRAYED | MF_DISABLED (3), flags 0x9 (checked, grayed) and nFlags MF_ENABLED
    // (0), the result is 0x8 and the old value returned is 0x1: the check mark stays.
    // MF_BYPOSITION in nFlags lies outside the mask and is not stored.
    flags = (flags & ~mask) | (nFlags & mask);
    return old;
}

// Builds an item without touching any menu, so callers can give up on FALSE with nothing changed.
// The separator test comes first: with MF_SEPARATOR the text, id and any popup are ignored.
bool MakeItem(UINT nFlags, UINT_PTR nIDNewItem, LPCTSTR lpszNewItem, S_Item& item) {
    item = S_Item{};
    item.flags = nFlags & (MF_GRAYED | MF_DISABLED | MF_CHECKED);
    if (nFlags & MF_SEPARATOR) {
        item.kind = S_MenuView::Kind::Separator;
        return true;
    }
    item.text = lpszNewItem ? lpszNewItem : L"";
    if (nFlags & MF_POPUP) {
        HMENU sub = reinterpret_cast<HMENU>(nIDNewItem);
        // A popup must be a live menu at this moment; the item then keeps the bare handle.
        if (!Find(sub)) return false;
        item.kind = S_MenuView::Kind::Popup;
        item.popup = sub;
        return true;
    }
    item.id = static_cast<UINT>(nIDNewItem);
    return true;
}

// The handle must come fresh from NewMenu, as the record is used without a null check. Each popup
// gets its own menu, filled recursively before its item is appended.
void Fill(HMENU h, const std::vector<S_MenuItem>& items) {
    S_MenuRec* rec = Find(h);
    for (const S_MenuItem& src : items) {
        S_Item item;
        item.flags = src.flags & (MF_GRAYED | MF_DISABLED | MF_CHECKED);
        item.text = WideFromUtf8(src.text);
        switch (src.kind) {
        case S_MenuItem::Kind::Separator:
            item.kind = S_MenuView::Kind::Separator;
            break;
        case S_MenuItem::Kind::Popup:
            item.kind = S_MenuView::Kind::Popup;
            item.popup = NewMenu();
            Fill(item.popup, src.children);
            break;
        case S_MenuItem::Kind::Item:
            item.id = src.id;
            break;
        }
        rec->items.push_back(std::move(item));
    }
}

} // namespace

HMENU LoadMenu(HINSTANCE hInstance, UINT nIDResource) {
    const S_Menu* menu = FindMenuResource(hInstance, nIDResource);
    if (!menu) return nullptr;
    HMENU h = NewMenu();
    Fill(h, menu->items);
    return h;
}

BOOL DestroyMenu(HMENU hMenu) {
    S_MenuRec* rec = Find(hMenu);
    if (!rec) return FALSE;
    // A menu in use is only marked: the call still returns TRUE, and the handle stays valid until
    // VazMenuRelease drops the last reference.
    if (rec->refs > 0) {
        rec->destroyPending = true;
        return TRUE;
    }
    FreeRec(hMenu);
    return TRUE;
}

BOOL IsMenu(HMENU hMenu) {
    return Find(hMenu) != nullptr;
}

void VazMenuAddRef(HMENU hMenu) {
    auto it = Menus().find(reinterpret_cast<std::uintptr_t>(hMenu));
    if (it != Menus().end()) ++it->second->refs;
}

void VazMenuRelease(HMENU hMenu) {
    auto it = Menus().find(reinterpret_cast<std::uintptr_t>(hMenu));
    if (it == Menus().end()) return;
    S_MenuRec* rec = it->second;
    if (rec->refs > 0) --rec->refs;
    // Reaching zero references alone frees nothing; without an earlier DestroyMenu the menu lives
    // on for its other holder.
    if (rec->refs == 0 && rec->destroyPending) FreeRec(hMenu);
}

// Returns a copy, so later edits do not show in it. Popups appear as handles, to be asked for
// their own items; an unknown handle gives an empty list.
std::vector<S_MenuView> VazMenuItems(HMENU hMenu) {
    std::vector<S_MenuView> out;
    auto it = Menus().find(reinterpret_cast<std::uintptr_t>(hMenu));
    if (it == Menus().end()) return out;
    for (const S_Item& item : it->second->items)
        out.push_back(S_MenuView{item.kind, item.id, item.flags, Utf8FromWide(item.text), item.popup});
    return out;
}

// ---------------------------------------------------------------------------------------------------------

CMenu::~CMenu() {
    if (m_hMenu) ::DestroyMenu(m_hMenu);
}

// The record owns the object and hands out the same one each time, so callers must not delete it.
CMenu* CMenu::FromHandle(HMENU hMenu) {
    S_MenuRec* rec = Find(hMenu);
    if (!rec) return nullptr;
    if (!rec->temp) {
        rec->temp = std::make_unique<CMenu>();
        rec->temp->m_hMenu = hMenu;
    }
    return rec->temp.get();
}

BOOL CMenu::LoadMenu(UINT nIDResource) {
    if (m_hMenu) return FALSE;
    m_hMenu = ::LoadMenu(nullptr, nIDResource);
    return m_hMenu != nullptr;
}

BOOL CMenu::CreateMenu() {
    if (m_hMenu) return FALSE;
    m_hMenu = NewMenu();
    return TRUE;
}

BOOL CMenu::CreatePopupMenu() {
    // Bars and popups share one kind of record, so nothing differs here.
    return CreateMenu();
}

BOOL CMenu::DestroyMenu() {
    if (!m_hMenu) return FALSE;
    // Detaching comes first because this may be the record's own temporary object, which is
    // deleted along with the menu; no member may be touched after the destroy call.
    HMENU h = Detach();
    return ::DestroyMenu(h);
}

// From here on the destructor destroys the menu, unless Detach gives it up first.
BOOL CMenu::Attach(HMENU hMenu) {
    if (m_hMenu || !Find(hMenu)) return FALSE;
    m_hMenu = hMenu;
    return TRUE;
}

HMENU CMenu::Detach() {
    HMENU h = m_hMenu;
    m_hMenu = nullptr;
    return h;
}

int CMenu::GetMenuItemCount() const {
    S_MenuRec* rec = Find(m_hMenu);
    return rec ? static_cast<int>(rec->items.size()) : -1;
}

UINT CMenu::GetMenuItemID(int nPos) const {
    S_MenuRec* rec = Find(m_hMenu);
    if (!rec || nPos < 0 || static_cast<std::size_t>(nPos) >= rec->items.size()) return static_cast<UINT>(-1);
    const S_Item& item = rec->items[nPos];
    if (item.kind == S_MenuView::Kind::Popup) return static_cast<UINT>(-1);
    return item.kind == S_MenuView::Kind::Separator ? 0 : item.id;
}

CMenu* CMenu::GetSubMenu(int nPos) const {
    S_MenuRec* rec = Find(m_hMenu);
    if (!rec || nPos < 0 || static_cast<std::size_t>(nPos) >= rec->items.size()) return nullptr;
    return rec->items[nPos].popup ? FromHandle(rec->items[nPos].popup) : nullptr;
}

UINT CMenu::GetMenuState(UINT nID, UINT nFlags) const {
    S_MenuRec* rec = nullptr;
    std::size_t i = 0;
    if (!Locate(m_hMenu, nID, nFlags, rec, i)) return static_cast<UINT>(-1);
    const S_Item& item = rec->items[i];
    // A plain enabled, unchecked item gives 0, so a missing item has to be told by (UINT)-1. The
    // kind is not kept in the flags and is added below.
    UINT state = item.flags;
    if (item.kind == S_MenuView::Kind::Separator) state |= MF_SEPARATOR;
    if (item.kind == S_MenuView::Kind::Popup) state |= MF_POPUP;
    return state;
}

int CMenu::GetMenuString(UINT nIDItem, LPTSTR lpString, int nMaxCount, UINT nFlags) const {
    CString text;
    int n = GetMenuString(nIDItem, text, nFlags);
    if (!lpString || nMaxCount <= 0) return n;
    // One place is kept for the terminator: "Options" with nMaxCount 5 copies "Opti" and returns
    // 4. Without a buffer the full length was returned above.
    n = std::min(n, nMaxCount - 1);
    std::memcpy(lpString, text.GetString(), sizeof(WCHAR) * n);
    lpString[n] = 0;
    return n;
}

int CMenu::GetMenuString(UINT nIDItem, CString& rString, UINT nFlags) const {
    S_MenuRec* rec = nullptr;
    std::size_t i = 0;
    // Emptied first, so a missing item leaves no old text behind; its result of 0 is the same as
    // for an item with empty text.
    rString.Empty();
    if (!Locate(m_hMenu, nIDItem, nFlags, rec, i)) return 0;
    rString = rec->items[i].text.c_str();
    return rString.GetLength();
}

BOOL CMenu::AppendMenu(UINT nFlags, UINT_PTR nIDNewItem, LPCTSTR lpszNewItem) {
    S_MenuRec* rec = Find(m_hMenu);
    S_Item item;
    if (!rec || !MakeItem(nFlags, nIDNewItem, lpszNewItem, item)) return FALSE;
    rec->items.push_back(std::move(item));
    return TRUE;
}

BOOL CMenu::InsertMenu(UINT nPosition, UINT nFlags, UINT_PTR nIDNewItem, LPCTSTR lpszNewItem) {
    S_MenuRec* rec = Find(m_hMenu);
    S_Item item;
    if (!rec || !MakeItem(nFlags, nIDNewItem, lpszNewItem, item)) return FALSE;
    std::size_t index = 0;
    S_MenuRec* where = nullptr;
    if (nFlags & MF_BYPOSITION) {
        // A position past the end appends, as the system does.
        where = rec;
        // With three items, position 10 becomes index 3.
        index = std::min<std::size_t>(nPosition, rec->items.size());
    } else if (!Locate(m_hMenu, nPosition, nFlags, where, index)) {
        where = rec;
        // An unknown command id appends to this menu; a known one inserts before that item, in
        // whichever submenu holds it.
        index = rec->items.size();
    }
    where->items.insert(where->items.begin() + static_cast<std::ptrdiff_t>(index), std::move(item));
    return TRUE;
}

BOOL CMenu::ModifyMenu(UINT nPosition, UINT nFlags, UINT_PTR nIDNewItem, LPCTSTR lpszNewItem) {
    S_MenuRec* rec = nullptr;
    std::size_t i = 0;
    S_Item item;
    if (!Locate(m_hMenu, nPosition, nFlags, rec, i) || !MakeItem(nFlags, nIDNewItem, lpszNewItem, item))
        return FALSE;
    // The replaced popup is destroyed unless the new item carries the same handle, as when only
    // its text or flags change.
    if (rec->items[i].popup && rec->items[i].popup != item.popup) ::DestroyMenu(rec->items[i].popup);
    rec->items[i] = std::move(item);
    return TRUE;
}

BOOL CMenu::DeleteMenu(UINT nPosition, UINT nFlags) {
    S_MenuRec* rec = nullptr;
    std::size_t i = 0;
    if (!Locate(m_hMenu, nPosition, nFlags, rec, i)) return FALSE;
    // The handle is saved before the erase, since the item holding it is gone by the time the
    // popup is destroyed.
    HMENU popup = rec->items[i].popup;
    rec->items.erase(rec->items.begin() + static_cast<std::ptrdiff_t>(i));
    if (popup) ::DestroyMenu(popup);
    return TRUE;
}

// The popup's handle goes with the item, so a caller who wants to reuse or destroy that menu must
// fetch it beforehand, for example with GetSubMenu.
BOOL CMenu::RemoveMenu(UINT nPosition, UINT nFlags) {
    S_MenuRec* rec = nullptr;
    std::size_t i = 0;
    if (!Locate(m_hMenu, nPosition, nFlags, rec, i)) return FALSE;
    rec->items.erase(rec->items.begin() + static_cast<std::ptrdiff_t>(i));
    return TRUE;
}

UINT CMenu::EnableMenuItem(UINT nIDEnableItem, UINT nEnable) {
    return ChangeFlags(m_hMenu, nIDEnableItem, nEnable, MF_GRAYED | MF_DISABLED);
}

UINT CMenu::CheckMenuItem(UINT nIDCheckItem, UINT nCheck) {
    return ChangeFlags(m_hMenu, nIDCheckItem, nCheck, MF_CHECKED);
}
