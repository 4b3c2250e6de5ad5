// Pixel unpacking, smoothing, statistics, ranges, camera range and default isotherm bands.
#include "dez.h"
#include "pixel_encode.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <cstring>
#include <functional>
#include <random>
#include <vector>

namespace {

constexpr int W = kDezWidth;
constexpr int H = kDezHeight;

// Gives the record a pixel block copy of exactly these bytes, as the parser would.
void LoadBlock(cDEZ& dez, const std::vector<std::uint8_t>& bytes, int length) {
    dez.m_pPixelBlock = std::make_unique<std::uint8_t[]>(bytes.size());
    if (!bytes.empty()) std::memcpy(dez.m_pPixelBlock.get(), bytes.data(), bytes.size());
    dez.m_PixelBlock.length = length;
    dez.m_bLoaded = true;
}

std::vector<std::uint8_t> SampleBytes(int count, const std::function<int(int)>& sample) {
    std::vector<std::uint8_t> bytes(2 * static_cast<std::size_t>(count));
    for (int k = 0; k < count; ++k) {
        const auto v = static_cast<std::uint16_t>(static_cast<std::int16_t>(sample(k)));
        bytes[2 * k] = static_cast<std::uint8_t>(v >> 8);
        bytes[2 * k + 1] = static_cast<std::uint8_t>(v & 0xFF);
    }
    return bytes;
}

void SetRaw(cDEZ& dez, const std::function<int(int x, int y)>& value) {
    dez.m_pRaw = std::make_unique<int[]>(kDezPixels);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) dez.m_pRaw[y * W + x] = value(x, y);
}

void SetSmoothed(cDEZ& dez, const std::function<int(int x, int y)>& value) {
    dez.m_pSmoothed = std::make_unique<int[]>(kDezPixels);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) dez.m_pSmoothed[y * W + x] = value(x, y);
}

int Raw(const cDEZ& dez, int x, int y) {
    return dez.m_pRaw[y * W + x];
}

// What the stream 0, 1, 2, ... unpacks to: the stream runs three samples ahead of the rows
// and is mirrored; column 159 repeats 158, row 118 ends with its own first samples and row
// 119 repeats row 118.
int RampRaw(int x, int y) {
    if (y == H - 1) y = H - 2;
    if (x == W - 1) x = W - 2;
    const int c = W - 1 - x; // column before the mirror
    if (y == H - 2 && c >= W - 3) return y * W + (c - (W - 3));
    return y * W + c + 3;
}

} // namespace

TEST(UnpackPixels, RampStreamLandsInEveryPixel) {
    cDEZ dez;
    LoadBlock(dez, SampleBytes(kDezPixels, [](int k) { return k; }), 2 * kDezPixels);
    ASSERT_TRUE(dez.UnpackPixels(W, H));
    ASSERT_NE(dez.m_pRaw, nullptr);
    // Row 0 before the mirror reads 4, 4, 5, ..., 162.
    EXPECT_EQ(Raw(dez, 159, 0), 4);
    EXPECT_EQ(Raw(dez, 158, 0), 4);
    EXPECT_EQ(Raw(dez, 157, 0), 5);
    EXPECT_EQ(Raw(dez, 0, 0), 162);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) ASSERT_EQ(Raw(dez, x, y), RampRaw(x, y)) << "x=" << x << " y=" << y;
    // Unpacking also smooths and measures the centre.
    ASSERT_NE(dez.m_pSmoothed, nullptr);
    // The ramp falls to the right after the mirror.
    EXPECT_EQ(dez.m_nCentreMin, dez.m_pSmoothed[40 * W + 106]);
    EXPECT_EQ(dez.m_nCentreMax, dez.m_pSmoothed[79 * W + 54]);
}

TEST(UnpackPixels, DecodesOnlyWholeSamplesOfOneFrame) {
    struct Case {
        const char* name;
        int bytes;  // size of the block copy
        int length; // declared pixel length
        int decoded;
    };
    const Case cases[] = {
        {"short block", 200, 200, 100},
        {"odd length leaves the last byte", 202, 201, 100},
        {"longer than a frame", 40000, 40000, kDezPixels},
        {"longest length", 40000, INT_MAX, kDezPixels},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Stream k + 1, so every decoded sample is non-zero.
        auto bytes = SampleBytes(c.bytes / 2, [](int k) { return k + 1; });
        bytes.resize(c.bytes, 0x7F);
        cDEZ dez;
        LoadBlock(dez, bytes, c.length);
        ASSERT_TRUE(dez.UnpackPixels(W, H));
        for (int y = 0; y < H; ++y) {
            for (int x = 0; x < W; ++x) {
                const int k = RampRaw(x, y); // stream index the pixel comes from
                ASSERT_EQ(Raw(dez, x, y), k < c.decoded ? k + 1 : 0) << "x=" << x << " y=" << y;
            }
        }
    }
}

TEST(UnpackPixels, RefusesWithoutPixelsAndKeepsState) {
    cDEZ dez;
    EXPECT_FALSE(dez.UnpackPixels(W, H));
    EXPECT_EQ(dez.m_pRaw, nullptr);

    LoadBlock(dez, SampleBytes(kDezPixels, [](int) { return 7; }), 2 * kDezPixels);
    ASSERT_TRUE(dez.UnpackPixels(W, H));
    const int* raw = dez.m_pRaw.get();
    for (int length : {0, -2}) {
        dez.m_PixelBlock.length = length;
        EXPECT_FALSE(dez.UnpackPixels(W, H));
        EXPECT_EQ(dez.m_pRaw.get(), raw);
    }
    dez.m_PixelBlock.length = 2 * kDezPixels;
    EXPECT_FALSE(dez.UnpackPixels(W - 1, H)); // the geometry is the imager's
    EXPECT_FALSE(dez.UnpackPixels(W, H + 1));
    EXPECT_EQ(dez.m_pRaw.get(), raw);
}

// New pixels in the same record (a live capture or a recorded sequence: with or without a Reset first), or a
// record read aside moved in after a Reset (an open): the image of the pixels before is never shown again,
// and every array is made in the memory of the one before, so a new snapshot faults in no fresh pages.
TEST(UnpackPixels, NewPixelsDropTheImageButKeepTheArrays) {
    cDEZ dez;
    LoadBlock(dez, SampleBytes(kDezPixels, [](int k) { return k % 1000; }), 2 * kDezPixels);
    ASSERT_TRUE(dez.UnpackPixels(W, H));
    ASSERT_NE(dez.BuildImage(W, H, 3, 0, 999, 0), nullptr);
    const auto arrays = [&dez] {
        return std::vector<const void*>{dez.m_pRaw.get(),       dez.m_pSmoothed.get(),
                                        dez.m_pResampled.get(), dez.m_pRotated.get(),
                                        dez.m_pIndex.get(),     dez.m_pColourImage.get()};
    };
    const std::vector<const void*> first = arrays();
    enum { kSame, kReset, kMovedIn };
    for (const int route : {kSame, kReset, kMovedIn}) {
        SCOPED_TRACE(route == kSame ? "unpacked again" : route == kReset ? "after a Reset" : "moved in");
        if (route != kSame) dez.Reset();
        // Arrays of the same sizes, made meanwhile, take any memory the record gave back.
        std::vector<int> ints[4] = {std::vector<int>(kDezPixels), std::vector<int>(kDezPixels),
                                    std::vector<int>(9 * kDezPixels), std::vector<int>(9 * kDezPixels)};
        std::vector<std::uint8_t> bytes[2] = {std::vector<std::uint8_t>(9 * kDezPixels),
                                              std::vector<std::uint8_t>(27 * kDezPixels)};
        const int base = 2000 * (route + 1);
        const auto block = SampleBytes(kDezPixels, [base](int k) { return base + k % 7; });
        if (route == kMovedIn) {
            cDEZ aside;
            LoadBlock(aside, block, 2 * kDezPixels);
            ASSERT_TRUE(aside.UnpackPixels(W, H));
            dez.TakeSnapshot(std::move(aside));
        } else {
            LoadBlock(dez, block, 2 * kDezPixels);
            ASSERT_TRUE(dez.UnpackPixels(W, H));
        }
        EXPECT_EQ(dez.m_pResampled, nullptr);
        EXPECT_EQ(dez.m_nResampledFactor, 0);
        ASSERT_NE(dez.BuildImage(W, H, 3, base, base + 6, 0), nullptr);
        EXPECT_EQ(dez.m_nResampledMax, base + 6); // the image of the new pixels
        const std::vector<const void*> now = arrays();
        // The raw and smoothed arrays of a record read aside are its own.
        for (std::size_t i = route == kMovedIn ? 2 : 0; i < now.size(); ++i) EXPECT_EQ(now[i], first[i]) << i;
    }
}

TEST(EncodePixels, UnpacksToTheRawArrayExceptDerivedPixels) {
    std::mt19937 rng(12345);
    std::uniform_int_distribution<int> dist(-32768, 32767);
    std::vector<int> raw(kDezPixels);
    for (int& v : raw) v = dist(rng);
    raw[5] = -32768;
    raw[6] = 32767;
    raw[7] = 40000;  // saturates
    raw[8] = -40000; // saturates

    std::vector<std::uint8_t> block(2 * kDezPixels);
    EncodePixels(raw.data(), block.data());
    cDEZ dez;
    LoadBlock(dez, block, static_cast<int>(block.size()));
    ASSERT_TRUE(dez.UnpackPixels(W, H));

    EXPECT_EQ(Raw(dez, 7, 0), 32767);
    EXPECT_EQ(Raw(dez, 8, 0), -32768);
    int derived = 0;
    for (int y = 0; y < H; ++y) {
        for (int x = 0; x < W; ++x) {
            if (y == 0 && (x == 7 || x == 8)) continue; // saturated above
            if (!IsDerivedRawPixel(y, x)) {
                ASSERT_EQ(Raw(dez, x, y), raw[y * W + x]) << x << "," << y;
                continue;
            }
            ++derived;
            // The decoder's copies: column 159 from 158, row 119 from 118, row 118's first
            // three pixels from row 117.
            int sx = x == W - 1 ? W - 2 : x, sy = y == H - 1 ? H - 2 : y;
            if (sy == H - 2 && sx <= 2) sy = H - 3;
            ASSERT_EQ(Raw(dez, x, y), raw[sy * W + sx]) << x << "," << y;
        }
    }
    EXPECT_EQ(derived, H + W - 1 + 3);
}

TEST(Smooth, AveragesTheCellsBelowAndRightTruncatingTowardZero) {
    cDEZ dez;
    // Negative values whose sums do not divide evenly.
    SetRaw(dez, [](int x, int y) { return -((x * 7 + y * 13) % 10) - 1; });
    dez.Smooth(W, H);
    ASSERT_NE(dez.m_pSmoothed, nullptr);
    auto s = [&](int x, int y) { return dez.m_pSmoothed[y * W + x]; };
    auto r = [&](int x, int y) { return Raw(dez, x, y); };
    EXPECT_EQ(s(159, 119), r(159, 119));
    EXPECT_EQ(s(159, 0), (r(159, 0) + r(159, 1)) / 2);
    EXPECT_EQ(s(0, 119), (r(0, 119) + r(1, 119)) / 2);
    EXPECT_EQ(s(10, 20), (r(10, 20) + r(11, 20) + r(10, 21) + r(11, 21)) / 4);
    // The fixture really exercises truncation: (-4 + -7) / 2 is -5, a floor would give -6.
    EXPECT_EQ(r(159, 0) + r(159, 1), -11);
    EXPECT_EQ(s(159, 0), -5);

    long long sum = 0;
    for (int i = 0; i < kDezPixels; ++i) sum += dez.m_pSmoothed[i];
    EXPECT_DOUBLE_EQ(dez.m_dMean, static_cast<double>(sum) / kDezPixels);
}

TEST(Smooth, FirstPixelInRowMajorOrderWinsTies) {
    cDEZ dez;
    // Two equal cold and two equal hot spots; the later ones lie further left.
    SetRaw(dez, [](int x, int y) {
        if ((x == 50 && y == 10) || (x == 20 && y == 30)) return -300;
        if ((x == 90 && y == 40) || (x == 60 && y == 70)) return 900;
        return 100;
    });
    dez.Smooth(W, H);
    EXPECT_EQ(dez.m_nMin, 0);
    EXPECT_EQ(dez.m_ptMin.x, 49);
    EXPECT_EQ(dez.m_ptMin.y, 9);
    EXPECT_EQ(dez.m_nMax, 300);
    EXPECT_EQ(dez.m_ptMax.x, 89);
    EXPECT_EQ(dez.m_ptMax.y, 39);
}

TEST(CalcStats, CentreAndAreaTakeTheMiddleThird) {
    // Values that reveal any row or column taken too many or too few.
    auto value = [](int x, int y) { return y * 200 + x; };
    struct Case {
        const char* name;
        S_DezRect rect;
        int min, max;
        double mean;
    };
    const int centreMin = 8054, centreMax = 15906;
    const double centreMean = 11980.0;
    const Case cases[] = {
        {"whole array", {0, 0, 159, 119}, centreMin, centreMax, centreMean},
        {"inner view", {10, 20, 49, 49}, 6024, 7836, 6930.0},
        {"clipped at the top left", {-10, -10, 19, 19}, 1407, 2412, 1909.5},
        {"clipped at the bottom right", {150, 110, 200, 200}, 22954, 23356, 23155.0},
        {"two columns wide", {5, 5, 6, 50}, 4205, 7006, 5605.5},
        {"one cell", {7, 8, 7, 8}, 1607, 1607, 1607.0},
        {"outside the array", {200, 200, 300, 300}, centreMin, centreMax, centreMean},
        {"reversed", {10, 10, 5, 5}, centreMin, centreMax, centreMean},
        {"extreme coordinates", {INT_MIN, INT_MIN, INT_MAX, INT_MAX}, centreMin, centreMax, centreMean},
    };
    cDEZ dez;
    SetSmoothed(dez, value);
    dez.CalcCentreStats(W, H);
    EXPECT_EQ(dez.m_nCentreMin, centreMin);
    EXPECT_EQ(dez.m_nCentreMax, centreMax);
    EXPECT_DOUBLE_EQ(dez.m_dCentreMean, centreMean);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dez.m_nCentreMin = dez.m_nCentreMax = -1;
        dez.m_dCentreMean = -1;
        dez.CalcAreaStats(W, H, c.rect);
        EXPECT_EQ(dez.m_nCentreMin, c.min);
        EXPECT_EQ(dez.m_nCentreMax, c.max);
        EXPECT_DOUBLE_EQ(dez.m_dCentreMean, c.mean);
    }
}

TEST(CalcStats, NothingWithoutSmoothedArray) {
    cDEZ dez;
    dez.m_nCentreMin = 1;
    dez.m_nCentreMax = 2;
    dez.CalcCentreStats(W, H);
    dez.CalcAreaStats(W, H, S_DezRect{0, 0, 10, 10});
    dez.Smooth(W, H);
    EXPECT_EQ(dez.m_nCentreMin, 1);
    EXPECT_EQ(dez.m_nCentreMax, 2);
    EXPECT_EQ(dez.m_pSmoothed, nullptr);
}

TEST(GetSmoothed, OnlyForALoadedSnapshot) {
    cDEZ dez;
    SetSmoothed(dez, [](int, int) { return 0; });
    EXPECT_EQ(dez.GetSmoothed(), nullptr);
    dez.m_bLoaded = true;
    EXPECT_EQ(dez.GetSmoothed(), dez.m_pSmoothed.get());
}

TEST(Ranges, RobustAndFullRangeOfTheRawArray) {
    struct Case {
        const char* name;
        std::function<int(int x, int y)> raw;
        int robustLow, robustHigh, fullLow, fullHigh;
    };
    const Case cases[] = {
        {"flat", [](int, int) { return 500; }, 500, 500, 500, 500},
        // Ten values fill their bins well: fewer than 20, so the range comes out reversed.
        // Two outliers of two values each do not count.
        {"reversed",
         [](int x, int y) {
             if (y == 0 && x < 2) return -1000;
             if (y == 0 && x < 4) return 5000;
             return x % 10;
         },
         9, 0, -1000, 5000},
        // 100 well-filled values: the 20th from each end. Outliers holding 1 or 2 values do
        // not count, three values do.
        {"twentieth bin",
         [](int x, int y) {
             if (y == 0 && x < 2) return -30000;
             if (y == 0 && x == 2) return 30000;
             if (y == 1 && x < 3) return -32768;
             return x % 100;
         },
         18, 80, -32768, 30000},
        {"no well-filled bin", [](int x, int y) { return y * W + x - 20000; }, -32768, -32768, -20000, -801},
        {"16-bit extremes", [](int x, int) { return x < 80 ? -32768 : 32767; }, 32767, -32768, -32768, 32767},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        cDEZ dez;
        SetRaw(dez, c.raw);
        int low = 1, high = 1;
        dez.RobustRange(low, high);
        EXPECT_EQ(low, c.robustLow);
        EXPECT_EQ(high, c.robustHigh);
        dez.FullRange(low, high);
        EXPECT_EQ(low, c.fullLow);
        EXPECT_EQ(high, c.fullHigh);
    }

    cDEZ empty;
    int low = 123, high = 456;
    empty.RobustRange(low, high);
    empty.FullRange(low, high);
    EXPECT_EQ(low, 123);
    EXPECT_EQ(high, 456);
}

TEST(CameraRange, FromTheLayoutOfTheCameraType) {
    struct Case {
        int type, low, high;
    };
    const Case cases[] = {{1, 100, 65000}, {0, -5, 3000}, {2, -5, 3000}, {3, -5, 3000}, {255, -5, 3000}};
    for (const Case& c : cases) {
        cDEZ dez;
        dez.m_nCameraType = static_cast<std::uint8_t>(c.type);
        dez.m_Camera1.rangeLow = 100;
        dez.m_Camera1.rangeHigh = 65000; // unsigned, widened without sign
        dez.m_Camera2[0] = -5;
        dez.m_Camera2[1] = 3000;
        EXPECT_EQ(dez.GetCameraRangeLow(), c.low) << "type " << c.type;
        EXPECT_EQ(dez.GetCameraRangeHigh(), c.high) << "type " << c.type;
    }
    cDEZ fresh;
    EXPECT_EQ(fresh.GetCameraRangeLow(), 0);
    EXPECT_EQ(fresh.GetCameraRangeHigh(), 0);
}

TEST(SetDefaultIsotherms, BandsFromTheFullRange) {
    struct Case {
        const char* name;
        int fullLow, fullHigh;
        bool force;
        std::int16_t before[4]; // blue low, blue high, red low, red high
        std::int16_t after[4];
    };
    const Case cases[] = {
        {"0..10", 0, 10, false, {0, 0, 0, 0}, {2, 2, 7, 7}},
        {"flat", 500, 500, false, {0, 0, 0, 0}, {500, 500, 500, 500}},
        {"unset blue replaces red too", 0, 10, false, {0, 0, 1000, 2000}, {2, 2, 7, 7}},
        {"set blue is kept", 0, 10, false, {0, 5, 1000, 2000}, {0, 5, 1000, 2000}},
        {"force replaces a set blue", 0, 10, true, {0, 5, 1000, 2000}, {2, 2, 7, 7}},
        {"negative low, truncated products", -3, 10, false, {0, 0, 0, 0}, {-1, 0, 6, 6}},
        {"whole 16-bit range", -32768, 32767, false, {0, 0, 0, 0}, {-19661, -16385, 13106, 16383}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        cDEZ dez;
        SetRaw(dez, [&](int x, int) { return x < 80 ? c.fullLow : c.fullHigh; });
        dez.m_nIsoBlueLow = c.before[0];
        dez.m_nIsoBlueHigh = c.before[1];
        dez.m_nIsoRedLow = c.before[2];
        dez.m_nIsoRedHigh = c.before[3];
        dez.SetDefaultIsotherms(c.force);
        EXPECT_EQ(dez.m_nIsoBlueLow, c.after[0]);
        EXPECT_EQ(dez.m_nIsoBlueHigh, c.after[1]);
        EXPECT_EQ(dez.m_nIsoRedLow, c.after[2]);
        EXPECT_EQ(dez.m_nIsoRedHigh, c.after[3]);
    }

    cDEZ empty;
    empty.SetDefaultIsotherms(true);
    EXPECT_EQ(empty.m_nIsoBlueLow, 0);
    EXPECT_EQ(empty.m_nIsoRedHigh, 0);
}
