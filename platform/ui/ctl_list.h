// List boxes (Qt's list widget behind the CWnd name): single selection, items with data, a vertical scroll
// bar while the items do not fit (WS_VSCROLL).
//
// The items and the selection live with the window, so that binding another CListBox to it (DDX_Control)
// keeps them. The list notifies its parent (LBS_NOTIFY) only on user action: LBN_SELCHANGE when a click or
// a key changes the selection, LBN_DBLCLK on a double click on an item. SetCurSel sends nothing. Its colours
// may come from the parent's WM_CTLCOLORLISTBOX, as an edit's do.
#pragma once

#include "ui/ctl_base.h"

#include <string>
#include <type_traits>

// Styles
inline constexpr DWORD LBS_NOTIFY = 0x0001;
inline constexpr DWORD LBS_SORT = 0x0002;
inline constexpr DWORD LBS_HASSTRINGS = 0x0040;
inline constexpr DWORD LBS_NOINTEGRALHEIGHT = 0x0100;

// Notifications and results
inline constexpr UINT LBN_SELCHANGE = 1;
inline constexpr UINT LBN_DBLCLK = 2;
inline constexpr int LB_ERR = -1;

// Messages (the handle-level interface; the members below send them)
inline constexpr UINT LB_ADDSTRING = 0x0180;
inline constexpr UINT LB_INSERTSTRING = 0x0181;
inline constexpr UINT LB_DELETESTRING = 0x0182;
inline constexpr UINT LB_RESETCONTENT = 0x0184;
inline constexpr UINT LB_SETCURSEL = 0x0186;
inline constexpr UINT LB_GETCURSEL = 0x0188;
inline constexpr UINT LB_GETTEXT = 0x0189;
inline constexpr UINT LB_GETTEXTLEN = 0x018A;
inline constexpr UINT LB_GETCOUNT = 0x018B;
inline constexpr UINT LB_GETTOPINDEX = 0x018E;
inline constexpr UINT LB_SETTOPINDEX = 0x0197;
inline constexpr UINT LB_GETITEMRECT = 0x0198;
inline constexpr UINT LB_GETITEMDATA = 0x0199;
inline constexpr UINT LB_SETITEMDATA = 0x019A;
inline constexpr UINT LB_GETITEMHEIGHT = 0x01A1;

#define ON_LBN_SELCHANGE(id, memberFxn) ON_CONTROL(LBN_SELCHANGE, id, memberFxn)
#define ON_LBN_DBLCLK(id, memberFxn) ON_CONTROL(LBN_DBLCLK, id, memberFxn)

class CListBox : public CHostedCtrl {
public:
    CListBox() : CHostedCtrl(DLGC_WANTARROWS | DLGC_WANTCHARS) {}

    int GetCount() const;
    // LBS_SORT: at its place in case-insensitive order, else at the end. The new item's index.
    int AddString(LPCTSTR lpszItem);
    // At nIndex (-1: the end), whatever the style; LB_ERR past the end.
    int InsertString(int nIndex, LPCTSTR lpszItem);
    int DeleteString(UINT nIndex); // the number of items left, or LB_ERR
    void ResetContent();
    int GetCurSel() const;      // LB_ERR without a selection
    int SetCurSel(int nSelect); // -1 clears; LB_ERR (and no selection) for an index out of range
    int GetTextLen(int nIndex) const;
    int GetText(int nIndex, LPTSTR lpszBuffer) const; // the buffer holds GetTextLen + 1 characters
    void GetText(int nIndex, std::wstring& rString) const;
    template <class S>
    requires(!std::is_same_v<S, std::wstring> &&
             std::is_assignable_v<S&, LPCTSTR>) void GetText(int nIndex, S& rString) const {
        std::wstring text;
        GetText(nIndex, text);
        rString = text.c_str();
    }
    DWORD_PTR GetItemData(int nIndex) const; // LB_ERR for an index out of range
    int SetItemData(int nIndex, DWORD_PTR dwItemData);
    void* GetItemDataPtr(int nIndex) const { return reinterpret_cast<void*>(GetItemData(nIndex)); }
    int SetItemDataPtr(int nIndex, void* pData) {
        return SetItemData(nIndex, reinterpret_cast<DWORD_PTR>(pData));
    }
    int GetTopIndex() const;
    int GetItemHeight(int nIndex = 0) const;
    int GetItemRect(int nIndex, LPRECT lpRect) const; // client coordinates; LB_ERR out of range

protected:
    LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    void CreateWidget(LPCTSTR text) override;
    void TakeColours() override;
};
