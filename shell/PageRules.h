// The rules of the Options pages that need no window: reading typed numbers, the texts shown for the
// snapshot's settings, the checks of typed and stepped values, the capture stamp's picker values and the
// comment field. Numbers are read and written in the "C" locale whatever the user's locale.
#pragma once

#include "app/cstring.h"
#include "dez.h"
#include "win/windef.h"

#include <cstdint>
#include <string>
#include <string_view>

// The leading decimal number of a text as the C library's wide-string conversion reads it in the "C"
// locale: leading white space skipped, an optional sign, digits with a '.' and an exponent (or a
// hexadecimal number, inf, nan); the number ends where a character cannot continue it. 0.0 without one.
double ParseLeadingNumber(std::wstring_view text);

// "%0.01f %s": a temperature in the snapshot's unit with its unit text.
CString TemperatureText(const cDEZ& snapshot, double t);
// The span limit as shown in a span edit.
CString SpanLimitText(const cDEZ& snapshot, int raw);
// The reflected temperature (hundredths of a degree Celsius) in the snapshot's unit.
CString ReflectedText(const cDEZ& snapshot);
// "%0.02f" of a percentage as a fraction.
CString EmissivityText(int percent);
// The span as "low to high" with the given format (string 1064).
CString SpanRangeText(const cDEZ& snapshot, const CString& format);

// A typed span limit (a temperature in the snapshot's unit): the message id that refuses it, or 0 with
// the raw value to apply. Refused: a value that is no finite number, a raw value beyond the camera's
// scale (-273..1000 degrees) or beyond the 16-bit span fields (1053); a low limit not below the span
// high (1055); a high limit not above the span low (1054).
UINT CheckSpanLimit(const cDEZ& snapshot, double t, bool low, int* raw);

// A typed emissivity: 0 with the percentage to store (truncated), or 1056 when it is not within
// 0 < e <= 1 or would store 0 percent.
UINT CheckEmissivity(double e, std::uint8_t* percent);
// A stepped emissivity: the percentage minus delta in 8 bits, kept only within 1..100.
bool StepEmissivity(std::uint8_t stored, int delta, std::uint8_t* percent);

// A typed reflected temperature in the snapshot's unit: true with the value to store (hundredths of a
// degree Celsius, truncated) when it lies within -20..200 degrees Celsius.
bool CheckReflected(const cDEZ& snapshot, double v, std::int16_t* hundredths);
// A stepped reflected temperature: 10 hundredths a step against delta, kept only within -2000..20000.
bool StepReflected(std::int16_t stored, int delta, std::int16_t* hundredths);
// The message for a refused reflected temperature in the snapshot's unit (1091 K, 1089 C, 1090 F, 1062).
UINT ReflectedRangeMessage(const cDEZ& snapshot);

// The years the capture pickers offer: the range the snapshot's stamp can carry.
inline constexpr int kFirstPickerYear = 2000;
inline constexpr int kLastPickerYear = 2999;

struct S_DateFields {
    int year = kFirstPickerYear;
    int month = 1;
    int day = 1;
    friend bool operator==(const S_DateFields&, const S_DateFields&) = default;
};
struct S_TimeFields {
    int hour = 0;
    int minute = 0;
    int second = 0;
    friend bool operator==(const S_TimeFields&, const S_TimeFields&) = default;
};

bool IsValidDate(int year, int month, int day);
// The pickers' values for a stamp: the year raised to 2000 when it is not above; a damaged date (or a
// year past the range) gives 1 January 2000, a damaged time 00:00:00.
S_DateFields PickerDate(const S_SnapshotTime& stamp);
S_TimeFields PickerTime(const S_SnapshotTime& stamp);
// Stores picked fields into the stamp; true when a field changed. A date outside the pickers' range or
// no valid date, or a time out of range, is not stored.
bool StorePickedDate(S_SnapshotTime& stamp, const S_DateFields& date);
bool StorePickedTime(S_SnapshotTime& stamp, const S_TimeFields& time);

// The comment field (256 UTF-16 units, terminated unless full) as text; unpaired surrogates give U+FFFD.
std::wstring CommentText(const char16_t (&field)[256]);
// The text as the comment field would hold it: line breaks as CR LF, cut to 255 units (a surrogate pair
// is never split).
std::u16string CommentUnits(std::wstring_view text);
// Stores the text into the field as CommentUnits gives it, zero-filled; true when the field changed.
bool StoreComment(char16_t (&field)[256], std::wstring_view text);
