// The Options pages' rules without windows: number reading, texts, value checks, picker fields, comments.
#include "PageRules.h"
#include "ui/testing.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

namespace {

// A snapshot in the given unit index (0 K, 1 C, 2 F) with 100 raw units a degree and emissivity 1.
std::unique_ptr<cDEZ> MakeSnapshot(int unitIndex, const char* label) {
    // No raw pixels are filled in: these tests use the scalar fields only. The unit id and label
    // are set independently, so a test can pair a label with another id.
    auto p = std::make_unique<cDEZ>();
    cDEZ& s = *p;
    s.m_nUnitId = s.m_UnitIds[unitIndex];
    s.m_strUnitLabel = label;
    s.m_fRawPerDegree = 100.0f;
    s.m_nEmissivity = 100;
    s.m_nReflectedTemp = 2000;
    s.m_nSpanLow = 2000;
    s.m_nSpanHigh = 3000;
    s.m_bLoaded = true;
    return p;
}

TEST(PageRules, LeadingNumberReadsLikeTheCLibraryInTheCLocale) {
    const double inf = std::numeric_limits<double>::infinity();
    // Reading stops at the first character that cannot continue a number: "1,5" gives 1, and "0x"
    // gives the 0 before the x. Hexadecimal is accepted, a space after the sign is not, and a
    // digit outside ASCII counts as no number. Overflow gives infinity and underflow 0, without
    // any error.
    struct {
        const wchar_t* text;
        double value;
    } cases[] = {
        {L"23.5 °C", 23.5}, {L"  -12.25K", -12.25}, {L"+7", 7.0},     {L"abc", 0.0},
        {L"", 0.0},         {L"1e3x", 1000.0},      {L".5", 0.5},     {L"1,5", 1.0},
        {L"0x10", 16.0},    {L"0x", 0.0},           {L"- 5", 0.0},    {L"1e999", inf},
        {L"-1e999", -inf},  {L"1e-999", 0.0},       {L"\t\n3.", 3.0}, {L"٣", 0.0},
    };
    for (const auto& c : cases) EXPECT_EQ(ParseLeadingNumber(c.text), c.value) << std::wstring(c.text).size();
    EXPECT_TRUE(std::isinf(ParseLeadingNumber(L"inf")));
    // NaN is unequal even to itself, so it cannot stand in the table. Since infinity and NaN pass
    // through the parser, the value checks have to refuse them.
    EXPECT_TRUE(std::isnan(ParseLeadingNumber(L"nan")));
}

TEST(PageRules, NumbersUseAPointUnderADecimalCommaLocale) {
    vaztest::cDecimalCommaLocale comma;
    if (!comma.Active()) GTEST_SKIP() << "no decimal-comma locale can be made here";
    const auto p = MakeSnapshot(1, "°C");
    const cDEZ& s = *p;
    // A locale-bound parser would stop at the point and return 0 here.
    EXPECT_EQ(ParseLeadingNumber(L"0.95"), 0.95);
    EXPECT_EQ(TemperatureText(s, 23.46), CString(L"23.5 °C"));
    EXPECT_EQ(EmissivityText(95), CString(L"0.95"));
    EXPECT_EQ(ReflectedText(s), CString(L"20.0 °C"));
}

TEST(PageRules, ReflectedTextInEveryUnit) {
    EXPECT_EQ(ReflectedText(*MakeSnapshot(0, "K")), CString(L"293.1 K"));
    EXPECT_EQ(ReflectedText(*MakeSnapshot(1, "°C")), CString(L"20.0 °C"));
    EXPECT_EQ(ReflectedText(*MakeSnapshot(2, "°F")), CString(L"68.0 °F"));
}

// A temperature that converts back to exactly `raw` (the conversion is no exact round trip).
double TemperatureForRaw(const cDEZ& s, int raw) {
    // Starts from the direct conversion, which may land on a neighbouring raw value, and searches
    // outwards on both sides in steps of 0.0001 degree. One raw unit is 0.01 degree here, or about
    // 100 steps, so the 2000 tries cover roughly 0.2 degree each way.
    const double t0 = s.ToTemperature(raw);
    for (int i = 0; i < 2000; ++i)
        for (double t : {t0 + i * 0.0001, t0 - i * 0.0001})
            if (s.TemperatureToRaw(t) == raw) return t;
    // Records the failure but still returns a finite temperature, so the calling table can be
    // built and the test ends as failed.
    ADD_FAILURE() << "no temperature gives raw " << raw;
    return t0;
}

TEST(PageRules, SpanLimitChecks) {
    auto p = MakeSnapshot(1, "°C");
    cDEZ& s = *p;
    const int low = s.m_nSpanLow, high = s.m_nSpanHigh;
    // The two limits may never meet. With a span of 2000 to 3000, a low limit of raw 3000 is
    // refused and 2999 accepted; a high limit of 2000 is refused and 2001 accepted.
    struct {
        double t;
        bool low;
        UINT message;
    } cases[] = {
        {25.0, true, 0},
        {25.0, false, 0},
        {15.0, false, 1054},                      // high below the low limit
        {35.0, true, 1055},                       // low above the high limit
        {TemperatureForRaw(s, high), true, 1055}, // low equal to the high limit
        {TemperatureForRaw(s, low), false, 1054}, // high equal to the low limit
        {TemperatureForRaw(s, high - 1), true, 0},
        {TemperatureForRaw(s, low + 1), false, 0},
        {400.0, false, 1053},                                   // beyond the 16-bit span fields
        {1000.5, false, 1053},                                  // beyond the camera's scale
        {std::numeric_limits<double>::infinity(), false, 1053}, // no number at all
        {-std::numeric_limits<double>::infinity(), true, 1053},
        {std::nan(""), true, 1053},
    };
    for (const auto& c : cases) {
        // An arbitrary starting value: a refused check must leave the output untouched, so 12345
        // has to be there afterwards.
        int raw = 12345;
        EXPECT_EQ(CheckSpanLimit(s, c.t, c.low, &raw), c.message) << c.t << (c.low ? " low" : " high");
        if (c.message == 0)
            EXPECT_EQ(raw, s.TemperatureToRaw(c.t));
        else
            EXPECT_EQ(raw, 12345);
    }
    // The widest accepted values are the 16-bit ends.
    s.m_nSpanLow = -32768;
    s.m_nSpanHigh = 32767;
    int raw = 0;
    // Sweeps raw values from about 32000 to 33000, across the 16-bit end. The low limit must stay
    // under the high limit of 32767, so 32766 is the last value accepted.
    for (double t = 320.0; t < 330.0; t += 0.01) {
        const int r = s.TemperatureToRaw(t);
        EXPECT_EQ(CheckSpanLimit(s, t, true, &raw) == 0, r <= 32766) << t;
    }
}

TEST(PageRules, EmissivityEntriesAndSteps) {
    struct {
        // Entries are cut, not rounded, to whole percent: 0.29 * 100 falls just below 29 in binary
        // floating point and is stored as 28. Refused rows expect 0, the value the output had
        // before the call.
        double e;
        UINT message;
        int percent;
    } cases[] = {{0.95, 0, 95},    {0.29, 0, 28},   {0.57, 0, 56},  {1.0, 0, 100},   {0.01, 0, 1},
                 {0.005, 1056, 0}, {1.01, 1056, 0}, {0.0, 1056, 0}, {-0.5, 1056, 0}, {std::nan(""), 1056, 0}};
    for (const auto& c : cases) {
        std::uint8_t p = 0;
        EXPECT_EQ(CheckEmissivity(c.e, &p), c.message) << c.e;
        EXPECT_EQ(p, c.percent) << c.e;
    }
    std::uint8_t p = 0;
    // The step is subtracted, as a spin's up arrow proposes -1: 50 - (-1) = 51.
    EXPECT_TRUE(StepEmissivity(50, -1, &p));
    EXPECT_EQ(p, 51);
    EXPECT_FALSE(StepEmissivity(100, -1, &p)); // up at 100
    EXPECT_FALSE(StepEmissivity(1, 1, &p));    // down at 1
    // 0 + 256 does not fit in 8 bits and becomes 0, which lies below the minimum of 1 and is
    // refused like any other value out of range.
    EXPECT_FALSE(StepEmissivity(0, -256, &p)); // wraps in 8 bits to 0
}

TEST(PageRules, ReflectedEntriesInEveryUnitAndSteps) {
    // The message column is the range message that belongs to the unit, so accepted rows have one
    // too. 293.1 K is stored as 1995 and not 2000, because the shown text has lost the last digit
    // of 293.15.
    struct {
        int unit;
        const char* label;
        double v;
        bool accepted;
        int stored;
        UINT message;
    } cases[] = {
        {2, "°F", 392.0, true, 20000, 1090}, {2, "°F", 392.1, false, 0, 1090},
        {2, "°F", -4.0, true, -2000, 1090},  {0, "K", 253.15, true, -1999, 1091},
        {0, "K", 253.1, false, 0, 1091},     {0, "K", 293.1, true, 1995, 1091},
        {1, "°C", 200.0, true, 20000, 1089}, {1, "°C", -20.01, false, 0, 1089},
        {1, "°C", 0.0, true, 0, 1089},       {1, "°C", std::nan(""), false, 0, 1089},
    };
    for (const auto& c : cases) {
        const auto p = MakeSnapshot(c.unit, c.label);
        const cDEZ& s = *p;
        std::int16_t r = 0;
        EXPECT_EQ(CheckReflected(s, c.v, &r), c.accepted) << c.v << c.label;
        EXPECT_EQ(r, c.stored) << c.v << c.label;
        EXPECT_EQ(ReflectedRangeMessage(s), c.message);
    }
    const auto other = MakeSnapshot(1, "?");
    // An id that belongs to none of the three units gets a message of its own, whatever the label
    // says.
    other->m_nUnitId = 9;
    EXPECT_EQ(ReflectedRangeMessage(*other), 1062u);

    std::int16_t r = 0;
    // One step is 10 hundredths of a degree and is subtracted: 2000 - (-10) = 2010. Both ends of
    // the range, -2000 and 20000, can be reached but not passed.
    EXPECT_TRUE(StepReflected(2000, -1, &r));
    EXPECT_EQ(r, 2010);
    EXPECT_FALSE(StepReflected(20000, -1, &r));
    EXPECT_FALSE(StepReflected(-2000, 1, &r));
    EXPECT_TRUE(StepReflected(19990, -1, &r));
    EXPECT_EQ(r, 20000);
}

TEST(PageRules, PickerFieldsFromStampsAndBack) {
    // The argument order here is date, then time, widest field first.
    auto stamp = [](int y, int mo, int d, int h, int mi, int s) {
        S_SnapshotTime t;
        t.year = std::uint16_t(y), t.month = std::uint8_t(mo), t.day = std::uint8_t(d);
        t.hour = std::uint8_t(h), t.minute = std::uint8_t(mi), t.second = std::uint8_t(s);
        return t;
    };
    EXPECT_EQ(PickerDate(stamp(2009, 12, 15, 0, 0, 0)), (S_DateFields{2009, 12, 15}));
    // The year is raised before the date is checked, so 29 February 1999 turns into a valid day in
    // 2000. Years past the range are not lowered: 3000 falls back to the default date.
    EXPECT_EQ(PickerDate(stamp(1999, 3, 4, 0, 0, 0)), (S_DateFields{2000, 3, 4}));   // raised
    EXPECT_EQ(PickerDate(stamp(1999, 2, 29, 0, 0, 0)), (S_DateFields{2000, 2, 29})); // leap in 2000
    EXPECT_EQ(PickerDate(stamp(2009, 2, 31, 0, 0, 0)), S_DateFields{});              // damaged
    EXPECT_EQ(PickerDate(stamp(2009, 0, 0, 0, 0, 0)), S_DateFields{});
    EXPECT_EQ(PickerDate(stamp(3000, 1, 1, 0, 0, 0)), S_DateFields{});
    EXPECT_EQ(PickerTime(stamp(2009, 1, 1, 14, 5, 9)), (S_TimeFields{14, 5, 9}));
    EXPECT_EQ(PickerTime(stamp(2009, 1, 1, 255, 255, 255)), S_TimeFields{});

    S_SnapshotTime t = stamp(2009, 12, 15, 14, 5, 9);
    // The result tells whether the stamp changed, so picking the same date again gives false, just
    // as an impossible or out-of-range date does. After a refusal the stamp keeps its last good
    // value.
    EXPECT_FALSE(StorePickedDate(t, {2009, 12, 15}));
    EXPECT_TRUE(StorePickedDate(t, {2010, 12, 15}));
    EXPECT_EQ(t.year, 2010);
    EXPECT_FALSE(StorePickedDate(t, {3000, 1, 1}));
    EXPECT_FALSE(StorePickedDate(t, {1999, 1, 1}));
    EXPECT_FALSE(StorePickedDate(t, {2011, 2, 29}));
    EXPECT_EQ(t.year, 2010);
    EXPECT_FALSE(StorePickedTime(t, {14, 5, 9}));
    EXPECT_TRUE(StorePickedTime(t, {23, 59, 59}));
    EXPECT_FALSE(StorePickedTime(t, {24, 0, 0}));
    EXPECT_EQ(t.hour, 23);
}

TEST(PageRules, CommentFieldCutsAt255AndReadsAFullField) {
    char16_t field[256] = {};
    EXPECT_TRUE(StoreComment(field, L"line one\nline two"));
    EXPECT_EQ(CommentText(field), L"line one\r\nline two");
    // Line breaks are brought to CR LF before comparing, so the same comment written either way
    // counts as unchanged.
    EXPECT_FALSE(StoreComment(field, L"line one\r\nline two"));

    // A file may fill all 256 units without a terminator: read all of them, store back 255.
    for (auto& c : field) c = u'a';
    EXPECT_EQ(CommentText(field).size(), 256u);
    // True although the text came from this very field: the last unit gives way to a terminator,
    // so the stored content does change.
    EXPECT_TRUE(StoreComment(field, CommentText(field)));
    EXPECT_EQ(CommentText(field), std::wstring(255, L'a'));
    EXPECT_EQ(field[255], 0);

    // A pair is never split at the cut; a stray half reads as U+FFFD.
    const std::wstring text = std::wstring(254, L'b') + L"\U0001F600";
    // The emoji needs two UTF-16 units, and 254 + 2 would pass the limit of 255. The whole pair is
    // dropped, leaving 254 and not 255 with half a character.
    EXPECT_EQ(CommentUnits(text).size(), 254u);
    // The remaining units are zero-initialised, so the text ends after the y.
    char16_t stray[256] = {u'x', 0xD800, u'y'};
    EXPECT_EQ(CommentText(stray), L"x\uFFFDy");
}

} // namespace
