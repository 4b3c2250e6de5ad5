// Tab controls (Qt's tab bar over a framed display area, behind the CWnd name): a row of tabs; the pages
// are the parent's own windows, placed over the display area that AdjustRect gives.
//
// A user's change of tab sends the parent WM_NOTIFY TCN_SELCHANGING (a non-zero answer keeps the tab) and
// then TCN_SELCHANGE. The program's own SetCurSel notifies nothing.
#pragma once

#include "ui/ctl_base.h"

inline constexpr UINT TCN_FIRST = static_cast<UINT>(-550);
inline constexpr UINT TCN_SELCHANGE = TCN_FIRST - 1;
inline constexpr UINT TCN_SELCHANGING = TCN_FIRST - 2;

class CTabCtrl : public CHostedCtrl {
public:
    CTabCtrl() : CHostedCtrl(DLGC_WANTARROWS) {}

    int GetItemCount() const;
    // The index given (past the end appends); -1 on failure.
    int InsertItem(int nItem, LPCTSTR lpszItem);
    BOOL DeleteItem(int nItem);
    BOOL DeleteAllItems();
    int GetCurSel() const;                            // -1 without tabs
    int SetCurSel(int nItem);                         // the previous tab, -1 for an index out of range
    BOOL GetItemRect(int nItem, LPRECT lpRect) const; // the tab, in client coordinates
    // bLarger FALSE: from the control's window rectangle to its display area; TRUE: back.
    void AdjustRect(BOOL bLarger, LPRECT lpRect);

private:
    void CreateWidget(LPCTSTR text) override;
};
