// Raw values to temperatures and back, and the temperature units.
#include "dez.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>
#include <utility>

namespace {

// Unit ids of the new numbering (the record's default tables) and an id in none of them.
constexpr std::uint8_t kK = 2, kC = 0, kF = 1, kUnlisted = 7;

struct Radiometric {
    float rpd;
    int reflected;  // 0.01 degrees C
    int emissivity; // percent
    std::uint8_t unit;
};

void Apply(cDEZ& dez, const Radiometric& s) {
    dez.m_fRawPerDegree = s.rpd;
    dez.m_nReflectedTemp = static_cast<std::int16_t>(s.reflected);
    dez.m_nEmissivity = static_cast<std::uint8_t>(s.emissivity);
    dez.m_nUnitId = s.unit;
}

// The model's lowest temperature: the lower root at a signal of 15.6555.
const double kModelMinimumC = -1.5018 * 51.9352;

} // namespace

TEST(Radiometry, RawToTemperatureOracles) {
    struct Case {
        const char* name;
        Radiometric setup;
        int raw;
        double e;
        double expected;
    };
    const Case cases[] = {
        {"C", {100.0f, 0, 100, kC}, 2500, 1.0, 24.999963},
        {"K", {100.0f, 0, 100, kK}, 2500, 1.0, 298.149963},
        {"F", {100.0f, 0, 100, kF}, 2500, 1.0, 76.999933},
        {"10 raw per degree", {10.0f, 0, 100, kC}, 250, 1.0, 24.999963},
        {"reflected does not matter at e=1", {100.0f, 12345, 100, kC}, 2500, 1.0, 24.999963},
        {"emissivity 0.95, reflected 20 C", {100.0f, 2000, 100, kC}, 2500, 0.95, 25.256413},
        {"e=0", {100.0f, 2000, 100, kC}, 2500, 0.0, 0.0},
        {"negative e", {100.0f, 2000, 100, kC}, 2500, -0.5, 0.0},
        {"NaN e", {100.0f, 2000, 100, kC}, 2500, std::numeric_limits<double>::quiet_NaN(), 0.0},
        {"infinite e", {100.0f, 2000, 100, kC}, 2500, std::numeric_limits<double>::infinity(), 0.0},
        {"unlisted unit", {100.0f, 0, 100, kUnlisted}, 2500, 1.0, 0.0},
        // An object far colder than its surroundings at low emissivity has no root: the
        // model's minimum instead of NaN.
        {"below the model", {100.0f, 10000, 100, kC}, -2000, 0.1, kModelMinimumC},
        // The model's step at 280 C: no reading between about 280 and 286.175 C.
        {"just above the step", {100.0f, 0, 100, kC}, 28010, 1.0, 273.465702},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        cDEZ dez;
        Apply(dez, c.setup);
        const double t = dez.RawToTemperature(c.raw, c.e);
        ASSERT_TRUE(std::isfinite(t));
        EXPECT_NEAR(t, c.expected, 5e-7);
    }
}

TEST(Radiometry, ModelBranches) {
    const double s553 = TemperatureToSignal(553.15);
    EXPECT_NEAR(s553, 1249.513892, 1e-6);
    EXPECT_NEAR(TemperatureToSignal(553.15 + 1e-9), 1204.154936, 1e-5); // upper quadratic
    EXPECT_NEAR(SignalToTemperature(s553 + 1e-6) - 273.15, 286.175, 1e-3);
    EXPECT_NEAR(SignalToTemperature(s553) - 273.15, 279.999, 1e-3);
    EXPECT_NEAR(SignalToTemperature(TemperatureToSignal(298.15)), 298.149963, 5e-7);
    // Below the lower quadratic's minimum: finite, the minimum.
    for (double s : {15.6555, 15.0, 0.0, -1e6})
        EXPECT_DOUBLE_EQ(SignalToTemperature(s) - 273.15, kModelMinimumC);
}

TEST(Radiometry, TemperatureToRawOracles) {
    struct Case {
        const char* name;
        Radiometric setup;
        double v;
        int expected;
    };
    const Case cases[] = {
        {"25 C", {100.0f, 0, 100, kC}, 25.0, 2499},
        {"25 C at 95%, reflected 20 C", {100.0f, 2000, 95, kC}, 25.0, 2475},
        {"emissivity 0 converts without correction", {100.0f, 2000, 0, kC}, 25.0, 2499},
        {"K", {100.0f, 0, 100, kK}, 298.15, 2499},
        {"F", {100.0f, 0, 100, kF}, 77.0, 2499},
        {"10 raw per degree", {10.0f, 0, 100, kC}, 25.0, 249},
        {"unlisted unit converts 0 K", {100.0f, 0, 100, kUnlisted}, 25.0, 11715},
        {"NaN", {100.0f, 0, 100, kC}, std::numeric_limits<double>::quiet_NaN(), 0},
        {"huge", {100.0f, 0, 100, kC}, 1e300, std::numeric_limits<int>::max()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        cDEZ dez;
        Apply(dez, c.setup);
        EXPECT_EQ(dez.TemperatureToRaw(c.v), c.expected);
    }
}

TEST(Radiometry, RawSurvivesTheRoundTripOutsideTheStep) {
    // The forward and inverse corrections must undo each other: off by at most one raw
    // unit (the truncation), except in the model's gap above 280 C.
    const Radiometric setups[] = {
        {100.0f, 0, 100, kC}, {100.0f, 2000, 95, kC}, {10.0f, 2000, 95, kF}, {100.0f, -500, 90, kK}};
    for (const Radiometric& s : setups) {
        cDEZ dez;
        Apply(dez, s);
        const int gapLow = static_cast<int>(275 * s.rpd), gapHigh = static_cast<int>(290 * s.rpd);
        for (int raw = static_cast<int>(-40 * s.rpd); raw <= 32767; raw += 7) {
            if (raw > gapLow && raw < gapHigh) continue;
            ASSERT_NEAR(dez.TemperatureToRaw(dez.ToTemperature(raw)), raw, 1) << "raw " << raw;
        }
    }
}

TEST(Radiometry, TemperatureAtAPixelReadsTheSmoothedArray) {
    cDEZ dez;
    Apply(dez, {100.0f, 2000, 95, kC});
    EXPECT_EQ(dez.GetTemperatureAt(3, 2, 1.0), 0.0); // no pixels yet
    dez.m_pRaw = std::make_unique<int[]>(kDezPixels);
    dez.m_pSmoothed = std::make_unique<int[]>(kDezPixels);
    dez.m_pSmoothed[2 * kDezWidth + 3] = 2500;
    dez.m_pSmoothed[119 * kDezWidth + 159] = 2500;
    EXPECT_NEAR(dez.GetTemperatureAt(3, 2, 1.0), 24.999963, 5e-7);
    EXPECT_NEAR(dez.GetTemperatureAt(159, 119, 1.0), 24.999963, 5e-7);
    EXPECT_NEAR(dez.GetTemperature(3, 2), 25.256413, 5e-7);
    EXPECT_NEAR(dez.ToTemperature(2500), 25.256413, 5e-7);
    for (auto [x, y] : {std::pair{-1, 0}, {0, -1}, {160, 0}, {0, 120}, {INT_MIN, INT_MAX}}) {
        EXPECT_EQ(dez.GetTemperatureAt(x, y, 1.0), 0.0) << x << "," << y;
        EXPECT_EQ(dez.GetTemperature(x, y), 0.0) << x << "," << y;
    }
    // The smoothed array is what is read, so without it there is nothing.
    dez.m_pSmoothed.reset();
    EXPECT_EQ(dez.GetTemperatureAt(3, 2, 1.0), 0.0);
}

TEST(Radiometry, UnitConversions) {
    struct Case {
        std::uint8_t unit;
        double celsius, inUnit;
    };
    const Case cases[] = {
        {kK, 25.0, 298.15}, {kC, 25.0, 25.0}, {kF, 25.0, 77.0}, {kF, -40.0, -40.0}, {kK, -273.15, 0.0}};
    for (const Case& c : cases) {
        cDEZ dez;
        dez.m_nUnitId = c.unit;
        EXPECT_NEAR(dez.CelsiusToUnit(c.celsius), c.inUnit, 1e-9) << int(c.unit);
        EXPECT_NEAR(dez.UnitToCelsius(c.inUnit), c.celsius, 1e-9) << int(c.unit);
    }
    cDEZ dez;
    dez.m_nUnitId = kUnlisted;
    EXPECT_EQ(dez.CelsiusToUnit(25.0), 0.0);
    EXPECT_EQ(dez.UnitToCelsius(25.0), 0.0);
}

TEST(Radiometry, UnitsFollowTheRecordsIdTables) {
    // Old numbering: K 0, C 1, F 2.
    cDEZ dez;
    dez.m_UnitIds[0] = 0;
    dez.m_UnitIds[1] = 1;
    dez.m_UnitIds[2] = 2;
    dez.m_fRawPerDegree = 100.0f;
    const double expected[] = {298.149963, 24.999963, 76.999933};
    for (std::uint8_t id = 0; id < 3; ++id) {
        dez.m_nUnitId = id;
        EXPECT_NEAR(dez.RawToTemperature(2500, 1.0), expected[id], 5e-7) << int(id);
        EXPECT_EQ(dez.TemperatureToRaw(expected[id]), 2499) << int(id);
    }
    dez.m_nUnitId = 1;
    EXPECT_NEAR(dez.CelsiusToUnit(25.0), 25.0, 1e-12);
}
