/*
 * Converts between the text of the Options pages and the values kept in the snapshot, holding no
 * state between calls. Typed text becomes a number in ParseLeadingNumber, and the Check functions
 * turn such numbers into storable units. Check and Step functions write their output only when
 * they accept, so the result must be tested first: 0 means accepted for those returning a message
 * id, true for the others. The Store functions write into the stamp or field themselves and report
 * whether it changed.
 */
#include "PageRules.h"

#include "numeric.h"
#include "resource.h"

#include <charconv>
#include <cmath>
#include <limits>

namespace {

bool IsCSpace(wchar_t c) {
    return c == L' ' || c == L'\t' || c == L'\n' || c == L'\v' || c == L'\f' || c == L'\r';
}

bool IsHexDigit(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// An unsigned number at the start of s as from_chars reads it; a value out of range becomes infinity or
// zero as the C library gives it.
double ReadUnsigned(std::string_view s, std::chars_format format) {
    // from_chars leaves v untouched when it fails, so text without a number yields 0.0.
    double v = 0.0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v, format);
    if (ec == std::errc::result_out_of_range) {
        // Too large or too small: decide by the exponent's sign (a mantissa alone never underflows).
        const std::size_t e = s.find_first_of(format == std::chars_format::hex ? "pP" : "eE");
        // "1e400" has no minus after its exponent letter and gives infinity; "1e-400" gives 0.0.
        const bool negativeExponent = e != std::string_view::npos && e + 1 < s.size() && s[e + 1] == '-';
        return negativeExponent ? 0.0 : std::numeric_limits<double>::infinity();
    }
    return ec == std::errc() ? v : 0.0;
}

// A code unit sequence of the text with its line breaks as CR LF.
std::u16string ToUnits(std::wstring_view text) {
    std::u16string units;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<char32_t>(text[i]);
        // Only a line feed without a carriage return before it is expanded, so text that already
        // has CR LF is not doubled.
        if (c == U'\n' && (i == 0 || text[i - 1] != L'\r')) {
            units += u"\r\n";
        } else if (c >= 0x10000 && c <= 0x10FFFF) {
            // Splits a character above 0xFFFF into a surrogate pair: 0x1F600 leaves 0xF600, which
            // gives 0xD83D and 0xDE00.
            const char32_t v = c - 0x10000;
            units += static_cast<char16_t>(0xD800 + (v >> 10));
            units += static_cast<char16_t>(0xDC00 + (v & 0x3FF));
        } else if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
            // A lone surrogate or a value beyond Unicode has no valid UTF-16 form, so the
            // replacement character stands in for it.
            units += u'\uFFFD';
        } else {
            units += static_cast<char16_t>(c);
        }
    }
    return units;
}

} // namespace

// Strips white space and sign itself, because from_chars accepts neither leading spaces nor a plus
// sign, then reads the rest as hexadecimal or decimal.
double ParseLeadingNumber(std::wstring_view text) {
    std::size_t i = 0;
    while (i < text.size() && IsCSpace(text[i])) ++i;
    // Only ASCII can belong to a number; the rest ends it.
    std::string s;
    for (; i < text.size() && text[i] > 0 && text[i] < 0x80; ++i) s += static_cast<char>(text[i]);
    bool negative = false;
    std::string_view rest(s);
    if (!rest.empty() && (rest[0] == '+' || rest[0] == '-')) {
        negative = rest[0] == '-';
        rest.remove_prefix(1);
    }
    double v = 0.0;
    // The prefix counts only with a hexadecimal digit behind it; "0xg" goes to the decimal branch,
    // which reads the 0 and stops at the x.
    if (rest.size() > 2 && rest[0] == '0' && (rest[1] == 'x' || rest[1] == 'X') &&
        (IsHexDigit(rest[2]) || (rest[2] == '.' && rest.size() > 3 && IsHexDigit(rest[3])))) {
        // from_chars does not accept the 0x prefix, so it is cut off: "0x1F" is read as "1F" and
        // gives 31.
        v = ReadUnsigned(rest.substr(2), std::chars_format::hex);
    } else if (!rest.empty() && rest[0] != '+' && rest[0] != '-') {
        // from_chars would take a minus sign of its own, so the condition above keeps a second
        // sign out and "+-5" gives 0.0.
        v = ReadUnsigned(rest, std::chars_format::general);
    }
    return negative ? -v : v;
}

CString TemperatureText(const cDEZ& snapshot, double t) {
    CString text;
    text.Format(L"%0.01f %s", t, snapshot.m_strUnitLabel);
    return text;
}

CString SpanLimitText(const cDEZ& snapshot, int raw) {
    return TemperatureText(snapshot, snapshot.ToTemperature(raw));
}

CString ReflectedText(const cDEZ& snapshot) {
    // The field holds hundredths of a degree Celsius: 2000 is 20.0 degrees before the change of
    // unit.
    return TemperatureText(snapshot, snapshot.CelsiusToUnit(snapshot.m_nReflectedTemp / 100.0));
}

CString EmissivityText(int percent) {
    CString text;
    text.Format(L"%0.02f", percent / 100.0);
    return text;
}

CString SpanRangeText(const cDEZ& snapshot, const CString& format) {
    CString text;
    text.Format(format, snapshot.ToTemperature(snapshot.m_nSpanLow), snapshot.m_strUnitLabel,
                snapshot.ToTemperature(snapshot.m_nSpanHigh), snapshot.m_strUnitLabel);
    return text;
}

UINT CheckSpanLimit(const cDEZ& snapshot, double t, bool low, int* raw) {
    // Infinity and NaN, which typed text can produce, must be refused before the conversion to an
    // integer.
    if (!std::isfinite(t)) return IDS_TEMP_OUT_OF_RANGE;
    const int r = snapshot.TemperatureToRaw(t);
    const double k = snapshot.m_fRawPerDegree;
    // The scale limits alone are not enough: at 100 raw units a degree they allow -27300 to
    // 100000, while a 16-bit field ends at 32767.
    if (r > TruncToInt(k * 1000.0) || r < TruncToInt(k * -273.0)) return IDS_TEMP_OUT_OF_RANGE;
    // The span fields are 16 bits: a wider value would be stored wrapped while the displays show it whole.
    if (r > std::numeric_limits<std::int16_t>::max() || r < std::numeric_limits<std::int16_t>::min())
        return IDS_TEMP_OUT_OF_RANGE;
    // Equality is refused too, here and for the high limit, so an accepted limit keeps the low
    // strictly below the high.
    if (low && r >= snapshot.m_nSpanHigh) return IDS_SPAN_MIN_NOT_LESS;
    if (!low && r <= snapshot.m_nSpanLow) return IDS_SPAN_MAX_NOT_GREATER;
    *raw = r;
    return 0;
}

UINT CheckEmissivity(double e, std::uint8_t* percent) {
    // Written as a negated range so that NaN, for which every comparison is false, is refused as
    // well.
    if (!(e > 0.0 && e <= 1.0)) return IDS_EMISSIVITY_RANGE;
    // Truncation drops the part below one percent: 0.956 stores 95, and 0.005 comes to 0 and is
    // refused below.
    const int p = TruncToInt(e * 100.0);
    // 0 percent would make every temperature 0 and the conversion back divide by zero.
    if (p <= 0) return IDS_EMISSIVITY_RANGE;
    *percent = static_cast<std::uint8_t>(p);
    return 0;
}

bool StepEmissivity(std::uint8_t stored, int delta, std::uint8_t* percent) {
    // A positive delta lowers the value. Stepping 1 down by 2 wraps to 255 in 8 bits, which the
    // upper bound then refuses.
    const auto p = static_cast<std::uint8_t>(stored - delta);
    if (p < 1 || p > 100) return false;
    *percent = p;
    return true;
}

bool CheckReflected(const cDEZ& snapshot, double v, std::int16_t* hundredths) {
    const double c = snapshot.UnitToCelsius(v);
    // The negated range refuses NaN, and its limits keep the hundredths within -2000 to 20000,
    // which fits 16 bits.
    if (!(c >= -20.0 && c <= 200.0)) return false;
    *hundredths = static_cast<std::int16_t>(TruncToInt(c * 100.0));
    return true;
}

bool StepReflected(std::int16_t stored, int delta, std::int16_t* hundredths) {
    // Computed as int, so the range test sees the value before it is narrowed. A step past a limit
    // is refused, not clamped: 19995 with delta -1 gives 20005 and nothing is written.
    const int r = stored - 10 * delta;
    if (r < -2000 || r > 20000) return false;
    *hundredths = static_cast<std::int16_t>(r);
    return true;
}

// The position in m_UnitIds decides the message: 0 kelvin, 1 Celsius, 2 Fahrenheit. An id matching
// none of them gets the general message.
UINT ReflectedRangeMessage(const cDEZ& snapshot) {
    if (snapshot.m_nUnitId == snapshot.m_UnitIds[0]) return IDS_REFLECTED_RANGE_K;
    if (snapshot.m_nUnitId == snapshot.m_UnitIds[1]) return IDS_REFLECTED_RANGE_C;
    if (snapshot.m_nUnitId == snapshot.m_UnitIds[2]) return IDS_REFLECTED_RANGE_F;
    return IDS_REFLECTED_OUT_OF_RANGE;
}

bool IsValidDate(int year, int month, int day) {
    // The month must be checked first because it indexes kDays below.
    if (month < 1 || month > 12 || day < 1) return false;
    static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // Century years are leap years only when divisible by 400: 29 February is valid in 2000 but
    // not in 2100.
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return day <= kDays[month - 1] + (month == 2 && leap ? 1 : 0);
}

S_DateFields PickerDate(const S_SnapshotTime& stamp) {
    // The year is raised before the date is checked, and month and day are kept: 29 February 1996
    // becomes 29 February 2000.
    S_DateFields date{stamp.year > kFirstPickerYear ? int(stamp.year) : kFirstPickerYear, stamp.month,
                      stamp.day};
    if (date.year > kLastPickerYear || !IsValidDate(date.year, date.month, date.day)) return S_DateFields{};
    return date;
}

S_TimeFields PickerTime(const S_SnapshotTime& stamp) {
    // One field out of range discards all three, so 12:75:10 gives 00:00:00.
    if (stamp.hour > 23 || stamp.minute > 59 || stamp.second > 59) return S_TimeFields{};
    return S_TimeFields{stamp.hour, stamp.minute, stamp.second};
}

// False means either refused or unchanged; the caller cannot tell which from the result.
bool StorePickedDate(S_SnapshotTime& stamp, const S_DateFields& date) {
    if (date.year < kFirstPickerYear || date.year > kLastPickerYear ||
        !IsValidDate(date.year, date.month, date.day))
        return false;
    // Compared with the stamp itself, not with what PickerDate showed: a stamp of 1999 shown as
    // 2000 counts as changed when stored. This must come before the fields are overwritten.
    const bool changed = stamp.day != date.day || stamp.month != date.month || stamp.year != date.year;
    stamp.day = static_cast<std::uint8_t>(date.day);
    stamp.month = static_cast<std::uint8_t>(date.month);
    stamp.year = static_cast<std::uint16_t>(date.year);
    return changed;
}

bool StorePickedTime(S_SnapshotTime& stamp, const S_TimeFields& time) {
    if (time.hour < 0 || time.hour > 23 || time.minute < 0 || time.minute > 59 || time.second < 0 ||
        time.second > 59)
        return false;
    const bool changed =
        stamp.hour != time.hour || stamp.minute != time.minute || stamp.second != time.second;
    stamp.hour = static_cast<std::uint8_t>(time.hour);
    stamp.minute = static_cast<std::uint8_t>(time.minute);
    stamp.second = static_cast<std::uint8_t>(time.second);
    return changed;
}

// Stops at the first zero unit or after 256, so a full field without a terminator is read within
// its bounds.
std::wstring CommentText(const char16_t (&field)[256]) {
    std::wstring text;
    for (std::size_t i = 0; i < 256 && field[i] != 0; ++i) {
        const char16_t c = field[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < 256 && field[i + 1] >= 0xDC00 && field[i + 1] <= 0xDFFF) {
            // Joins a surrogate pair: 0xD83D and 0xDE00 give 0x1F600. The low half is then skipped
            // so that it is not read as unpaired.
            text += static_cast<wchar_t>(0x10000 + ((c - 0xD800) << 10) + (field[i + 1] - 0xDC00));
            ++i;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            text += L'\uFFFD';
        } else {
            text += static_cast<wchar_t>(c);
        }
    }
    return text;
}

std::u16string CommentUnits(std::wstring_view text) {
    std::u16string units = ToUnits(text);
    // The limit of 255 leaves one unit of the field for the terminator.
    if (units.size() > 255) {
        std::size_t n = 255;
        // A high surrogate in the last kept place has lost its low half to the cut, so it goes too
        // and 254 units remain.
        if (units[n - 1] >= 0xD800 && units[n - 1] <= 0xDBFF) --n;
        units.resize(n);
    }
    return units;
}

bool StoreComment(char16_t (&field)[256], std::wstring_view text) {
    const std::u16string units = CommentUnits(text);
    std::size_t stored = 0;
    while (stored < 256 && field[stored] != 0) ++stored;
    // The old content must be compared before the loop below overwrites it.
    const bool changed = std::u16string_view(field, stored) != units;
    // Writing all 256 units clears the tail of a longer earlier comment and leaves the last unit
    // zero.
    for (std::size_t i = 0; i < 256; ++i) field[i] = i < units.size() ? units[i] : u'\0';
    return changed;
}
