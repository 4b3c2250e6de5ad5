// Progress bars (Qt's progress bar behind the CWnd name): a position within a 32-bit range. A progress bar
// never notifies its parent.
#pragma once

#include "ui/ctl_base.h"

// Styles
inline constexpr DWORD PBS_SMOOTH = 0x01;
inline constexpr DWORD PBS_VERTICAL = 0x04;

// Messages (the handle-level interface; the members below send them)
inline constexpr UINT PBM_SETRANGE = WM_USER + 1; // lParam: MAKELPARAM(lower, upper), 16 bits each
inline constexpr UINT PBM_SETPOS = WM_USER + 2;
inline constexpr UINT PBM_DELTAPOS = WM_USER + 3;
inline constexpr UINT PBM_SETSTEP = WM_USER + 4;
inline constexpr UINT PBM_STEPIT = WM_USER + 5;
inline constexpr UINT PBM_SETRANGE32 = WM_USER + 6;
inline constexpr UINT PBM_GETRANGE = WM_USER + 7; // wParam TRUE: the lower bound, else the upper
inline constexpr UINT PBM_GETPOS = WM_USER + 8;

// Create: the range starts as 0..100, the position at 0, the step at 10.
class CProgressCtrl : public CHostedCtrl {
public:
    void SetRange(short nLower, short nUpper);
    void SetRange32(int nLower, int nUpper); // the position is clamped into the new range
    void GetRange(int& nLower, int& nUpper) const;
    int GetPos() const;
    int SetPos(int nPos); // clamped to the range; returns the previous position
    int StepIt();         // past the upper bound it starts again from the lower; the previous position

protected:
    LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    void CreateWidget(LPCTSTR text) override;
};
