// Date-time pickers (Qt's date-time edit behind the CWnd name): a time with up-down arrows (DTS_TIMEFORMAT),
// or a short date with a drop-down calendar (DTS_SHORTDATEFORMAT), shown in the user's formats.
//
// When the user changes the value (typing, arrows, keys, the calendar) the parent gets WM_NOTIFY with
// DTN_DATETIMECHANGE and the new value; the program's own SetTime notifies nothing. A time-only control keeps
// the date it was given (or the date of its creation), so GetTime gives a full date and time.
#pragma once

#include "ui/ctl_base.h"

#include <type_traits>

struct SYSTEMTIME {
    WORD wYear;
    WORD wMonth;     // 1..12
    WORD wDayOfWeek; // 0 Sunday .. 6; ignored when set
    WORD wDay;
    WORD wHour;
    WORD wMinute;
    WORD wSecond;
    WORD wMilliseconds;
};
using LPSYSTEMTIME = SYSTEMTIME*;

// Styles
inline constexpr DWORD DTS_SHORTDATEFORMAT = 0x0000;
inline constexpr DWORD DTS_UPDOWN = 0x0001;
inline constexpr DWORD DTS_SHOWNONE = 0x0002;
inline constexpr DWORD DTS_LONGDATEFORMAT = 0x0004;
inline constexpr DWORD DTS_TIMEFORMAT = 0x0009; // includes DTS_UPDOWN
inline constexpr DWORD DTS_APPCANPARSE = 0x0010;
inline constexpr DWORD DTS_RIGHTALIGN = 0x0020;

// Notifications
inline constexpr UINT DTN_FIRST = static_cast<UINT>(-760);
inline constexpr UINT DTN_DATETIMECHANGE = DTN_FIRST + 1;

// GetTime results and DTN_DATETIMECHANGE flags
inline constexpr DWORD GDT_ERROR = static_cast<DWORD>(-1);
inline constexpr DWORD GDT_VALID = 0;
inline constexpr DWORD GDT_NONE = 1;
// SetRange flags
inline constexpr DWORD GDTR_MIN = 0x0001;
inline constexpr DWORD GDTR_MAX = 0x0002;

struct NMDATETIMECHANGE {
    NMHDR nmhdr;
    DWORD dwFlags; // GDT_VALID
    SYSTEMTIME st;
};
using LPNMDATETIMECHANGE = NMDATETIMECHANGE*;

// Messages
inline constexpr UINT DTM_FIRST = 0x1000;
inline constexpr UINT DTM_GETSYSTEMTIME = DTM_FIRST + 1; // lParam: SYSTEMTIME*
inline constexpr UINT DTM_SETSYSTEMTIME = DTM_FIRST + 2; // wParam GDT_VALID, lParam: const SYSTEMTIME*
inline constexpr UINT DTM_GETRANGE = DTM_FIRST + 3;      // lParam: SYSTEMTIME[2]
inline constexpr UINT DTM_SETRANGE = DTM_FIRST + 4;      // wParam GDTR_ flags, lParam: SYSTEMTIME[2]
inline constexpr UINT DTM_SETFORMATW = DTM_FIRST + 50;   // lParam: the format, NULL for the default

// Create: the value starts at the current local date and time.
class CDateTimeCtrl : public CHostedCtrl {
public:
    CDateTimeCtrl() : CHostedCtrl(DLGC_WANTARROWS | DLGC_WANTCHARS) {}

    // FALSE for a value that is no valid date and time, or outside the range (the value stays).
    BOOL SetTime(const SYSTEMTIME* pTimeNew);
    DWORD GetTime(LPSYSTEMTIME pTimeDest) const; // GDT_VALID
    // Any time type with GetAsSystemTime(SYSTEMTIME&) and a constructor from a SYSTEMTIME (CTime).
    template <class T>
    requires requires(const T& t, SYSTEMTIME& st) { t.GetAsSystemTime(st); }
    BOOL SetTime(const T& time) {
        SYSTEMTIME st{};
        time.GetAsSystemTime(st);
        return SetTime(&st);
    }
    template <class T>
    requires std::is_constructible_v<T, const SYSTEMTIME&> DWORD GetTime(T& time)
    const {
        SYSTEMTIME st{};
        DWORD r = GetTime(&st);
        if (r == GDT_VALID) time = T(st);
        return r;
    }
    // The values the user may pick; NULL leaves that end open.
    BOOL SetRange(const SYSTEMTIME* pMinRange, const SYSTEMTIME* pMaxRange);
    // A Qt-free display format in the picker's own letters: "HH:mm:ss", "dd/MM/yyyy"...; NULL: the default.
    BOOL SetFormat(LPCTSTR pstrFormat);

protected:
    LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    void CreateWidget(LPCTSTR text) override;
};

// ON_NOTIFY(DTN_DATETIMECHANGE, id, OnChange) with void OnChange(NMHDR* pNMHDR, LRESULT* pResult).
#define ON_DTN_DATETIMECHANGE(id, memberFxn) ON_NOTIFY(DTN_DATETIMECHANGE, id, memberFxn)
