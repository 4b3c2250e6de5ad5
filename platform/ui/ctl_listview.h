// List views in report style (Qt's tree widget without branches, behind the CWnd name): columns with
// headings and widths, rows of texts with item data, single or multiple selection; LVS_SHOWSELALWAYS keeps
// the selection shown while the list has no focus.
//
// The user's changes of the selection reach the parent as WM_NOTIFY LVN_ITEMCHANGED (one NMLISTVIEW per item
// whose selected state changed), clicks as NM_CLICK and double clicks as NM_DBLCLK. The program's own
// SetItemState, InsertItem and DeleteAllItems notify nothing.
#pragma once

#include "ui/ctl_base.h"

#include <string>

// Styles
inline constexpr DWORD LVS_ICON = 0x0000;
inline constexpr DWORD LVS_REPORT = 0x0001;
inline constexpr DWORD LVS_SINGLESEL = 0x0004;
inline constexpr DWORD LVS_SHOWSELALWAYS = 0x0008;
inline constexpr DWORD LVS_NOSORTHEADER = 0x8000;
inline constexpr DWORD LVS_NOCOLUMNHEADER = 0x4000;

// Column formats
inline constexpr int LVCFMT_LEFT = 0x0000;
inline constexpr int LVCFMT_RIGHT = 0x0001;
inline constexpr int LVCFMT_CENTER = 0x0002;

// Item states and GetNextItem flags
inline constexpr UINT LVIS_FOCUSED = 0x0001;
inline constexpr UINT LVIS_SELECTED = 0x0002;
inline constexpr UINT LVNI_ALL = 0x0000;
inline constexpr UINT LVNI_SELECTED = 0x0002;
inline constexpr UINT LVIF_STATE = 0x0008;

// Notifications
inline constexpr UINT NM_CLICK = static_cast<UINT>(-2);
inline constexpr UINT NM_DBLCLK = static_cast<UINT>(-3);
inline constexpr UINT LVN_FIRST = static_cast<UINT>(-100);
inline constexpr UINT LVN_ITEMCHANGED = LVN_FIRST - 1;

struct NMLISTVIEW {
    NMHDR hdr;
    int iItem;
    int iSubItem;
    UINT uNewState;
    UINT uOldState;
    UINT uChanged; // LVIF_STATE
    POINT ptAction;
    LPARAM lParam; // the item's data
};
using LPNMLISTVIEW = NMLISTVIEW*;

// An iteration position over the selected items (MFC's POSITION): index + 1, NULL at the end.
using POSITION = void*;

class CListCtrl : public CHostedCtrl {
public:
    CListCtrl() : CHostedCtrl(DLGC_WANTARROWS | DLGC_WANTCHARS) {}

    // Columns: the index given (past the end appends); -1 on failure.
    int InsertColumn(int nCol, LPCTSTR lpszColumnHeading, int nFormat = LVCFMT_LEFT, int nWidth = -1,
                     int nSubItem = -1);
    int GetColumnWidth(int nCol) const;

    // Items: InsertItem past the end appends; the new item's index, -1 on failure.
    int GetItemCount() const;
    int InsertItem(int nItem, LPCTSTR lpszItem);
    BOOL DeleteItem(int nItem);
    BOOL DeleteAllItems();
    BOOL SetItemText(int nItem, int nSubItem, LPCTSTR lpszText);
    std::wstring GetItemText(int nItem, int nSubItem) const;
    BOOL SetItemData(int nItem, DWORD_PTR dwData);
    DWORD_PTR GetItemData(int nItem) const;

    // Selection
    UINT GetSelectedCount() const;
    BOOL SetItemState(int nItem, UINT nState, UINT nMask); // nItem -1: every item
    int GetNextItem(int nItem, int nFlags) const;          // the next item after nItem (-1: from the start)
    POSITION GetFirstSelectedItemPosition() const;
    int GetNextSelectedItem(POSITION& pos) const;
    // The item's row in client coordinates (for tests and hit checks); FALSE out of range.
    BOOL GetItemRect(int nItem, LPRECT lpRect, UINT nCode = 0) const;

private:
    void CreateWidget(LPCTSTR text) override;
};
