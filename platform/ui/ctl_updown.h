// Up-down controls without a buddy (two arrow buttons, Qt tool buttons behind the CWnd name).
//
// A click on an arrow, and each repeat while it is held, sends the parent WM_NOTIFY with UDN_DELTAPOS: an
// NMUPDOWN with the position and the proposed change. The up arrow moves towards the upper bound of the
// range; the default range is 100 (lower) to 0 (upper), so the up arrow gives iDelta -1 and the down arrow
// +1. A parent that answers non-zero refuses the change; otherwise the position moves (clamped, or wrapped
// with UDS_WRAP). The program's own SetPos and SetRange notify nothing.
#pragma once

#include "ui/ctl_base.h"

// Styles
inline constexpr DWORD UDS_WRAP = 0x0001;
inline constexpr DWORD UDS_SETBUDDYINT = 0x0002;
inline constexpr DWORD UDS_ALIGNRIGHT = 0x0004;
inline constexpr DWORD UDS_ALIGNLEFT = 0x0008;
inline constexpr DWORD UDS_AUTOBUDDY = 0x0010;
inline constexpr DWORD UDS_ARROWKEYS = 0x0020;
inline constexpr DWORD UDS_HORZ = 0x0040;
inline constexpr DWORD UDS_NOTHOUSANDS = 0x0080;

// Notifications
inline constexpr UINT UDN_FIRST = static_cast<UINT>(-721);
inline constexpr UINT UDN_DELTAPOS = UDN_FIRST - 1;

struct NMUPDOWN {
    NMHDR hdr;
    int iPos;   // the position before the change
    int iDelta; // the proposed change: -1 or +1
};
using LPNMUPDOWN = NMUPDOWN*;

// Messages
inline constexpr UINT UDM_SETRANGE = WM_USER + 101; // lParam: MAKELONG(upper, lower)
inline constexpr UINT UDM_GETRANGE = WM_USER + 102;
inline constexpr UINT UDM_SETPOS = WM_USER + 103;
inline constexpr UINT UDM_GETPOS = WM_USER + 104;
inline constexpr UINT UDM_SETRANGE32 = WM_USER + 111; // wParam lower, lParam upper
inline constexpr UINT UDM_GETRANGE32 = WM_USER + 112; // wParam, lParam: int* lower, upper
inline constexpr UINT UDM_SETPOS32 = WM_USER + 113;
inline constexpr UINT UDM_GETPOS32 = WM_USER + 114;

// Auto-repeat of a held arrow: the first repeat after this delay, then one each period (milliseconds).
inline constexpr int kUpDownRepeatDelay = 400;
inline constexpr int kUpDownRepeatPeriod = 100;

class CSpinButtonCtrl : public CHostedCtrl {
public:
    void SetRange(short nLower, short nUpper);
    void SetRange32(int nLower, int nUpper);
    void GetRange(int& nLower, int& nUpper) const;
    void GetRange32(int& nLower, int& nUpper) const { GetRange(nLower, nUpper); }
    int SetPos(int nPos); // clamped; returns the previous position
    int GetPos() const;
    int SetPos32(int nPos) { return SetPos(nPos); }
    int GetPos32() const { return GetPos(); }

protected:
    LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    void CreateWidget(LPCTSTR text) override;
};

// ON_NOTIFY(UDN_DELTAPOS, id, OnDeltaPos) with void OnDeltaPos(NMHDR* pNMHDR, LRESULT* pResult).
#define ON_UDN_DELTAPOS(id, memberFxn) ON_NOTIFY(UDN_DELTAPOS, id, memberFxn)
