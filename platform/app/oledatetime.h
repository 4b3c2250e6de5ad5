// A calendar date and time of day as the class library's OLE date-time keeps it: built from fields, valid
// only for a real date (years 100..9999) and time, and formatted in the user's locale.
#pragma once

#include "app/cstring.h"
#include "app/locale.h"

#include <string>

// Format flags
inline constexpr DWORD VAR_TIMEVALUEONLY = 0x00000001;
inline constexpr DWORD VAR_DATEVALUEONLY = 0x00000002;
inline constexpr LCID LOCALE_USER_DEFAULT = 0x0400;

// The user's date format, short or long, in the picture letters of the date picker ("dd.MM.yyyy"): the
// locale's, with the year always in four digits.
std::wstring UserDateFormat(bool longFormat);

class COleDateTime {
public:
    enum DateTimeStatus { valid = 0, invalid = 1, null = 2 };

    COleDateTime() = default;
    COleDateTime(int year, int month, int day, int hour, int minute, int second);
    int SetDateTime(int year, int month, int day, int hour, int minute, int second); // 0 when valid
    DateTimeStatus GetStatus() const { return m_status; }

    // VAR_TIMEVALUEONLY: the time in the locale's long time format (with seconds, without a time zone);
    // VAR_DATEVALUEONLY: the date in its short date format with a four-digit year; otherwise both.
    // "Invalid DateTime" for an invalid value. Any LCID is taken as the user's locale.
    CString Format(DWORD dwFlags = 0, LCID lcid = LOCALE_USER_DEFAULT) const;

    int GetYear() const { return m_year; }
    int GetMonth() const { return m_month; }
    int GetDay() const { return m_day; }
    int GetHour() const { return m_hour; }
    int GetMinute() const { return m_minute; }
    int GetSecond() const { return m_second; }

private:
    int m_year = 1899, m_month = 12, m_day = 30, m_hour = 0, m_minute = 0, m_second = 0;
    DateTimeStatus m_status = valid;
};
