/*
 * Checks the path from raw pixel values to a coloured image: enlarging by a whole factor, turning,
 * mapping a value span onto levels 0 to 255, palette colours and isotherm tints. The free
 * Interpolate is tested on bare arrays first, then Resample and BuildImage on a cDEZ record. A
 * record is loaded and given its palette, bands and orientation before BuildImage runs, and
 * BuildImage makes the resampled array itself when none that fits is held. Expected results are
 * either small tables worked out by hand or the output of the plain forms, and the generators have
 * fixed seeds so that a failure repeats.
 */
#include "dez.h"
#include "image_reference.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace {

using namespace image_reference;

// ---- Interpolate

TEST(Interpolate, RowOracleAtFactorThree) {
    // The three source rows are identical, so interpolation down the columns changes nothing and
    // every written output row must be the same.
    const std::vector<int> src = {0, 100, 200, 300, 0, 100, 200, 300, 0, 100, 200, 300};
    std::vector<int> dst(12 * 9, 0);
    Interpolate(src.data(), dst.data(), 3, 4, 3);
    // Source column k lands on output column 3k + 2, so 0, 100 and 200 appear unchanged at columns
    // 2, 5 and 8. The last source value, 300, would fall on column 11, which is never written; 274
    // at column 10 is the closest the row gets.
    const std::vector<int> row = {0, 0, 0, 25, 62, 100, 133, 166, 200, 237, 274, 0};
    for (int r = 0; r < 9; ++r) {
        const std::vector<int> got(dst.begin() + r * 12, dst.begin() + (r + 1) * 12);
        // With 3 source rows the written output rows run from 1 to (3 - 1) * 3 = 6; rows 0, 7 and
        // 8 keep the zeros they were given.
        EXPECT_EQ(got, (r >= 1 && r <= 6) ? row : std::vector<int>(12, 0)) << "row " << r;
    }
}

// A flat array comes back flat, with the border cells the interpolation never writes left at 0.
TEST(Interpolate, FlatArrayKeepsZeroBorders) {
    const std::vector<int> src(kDezPixels, 100);
    for (int f : {1, 2, 3, 4}) {
        const int W = kDezWidth * f, H = kDezHeight * f;
        std::vector<int> dst(W * H, 0);
        Interpolate(src.data(), dst.data(), f, kDezWidth, kDezHeight);
        // Wrong cells are counted and checked once per factor, so a broken zoom gives one message
        // instead of thousands.
        int wrong = 0;
        for (int r = 0; r < H; ++r) {
            for (int c = 0; c < W; ++c) {
                // Factor 1 has no border because it is a plain copy. At factor 3 the last written
                // row is 119 * 3 = 357, and columns 0, 1 and 479 stay untouched.
                const bool unwritten =
                    f > 1 && (r == 0 || r > (kDezHeight - 1) * f || c <= f - 2 || c == W - 1);
                wrong += dst[r * W + c] != (unwritten ? 0 : 100);
            }
        }
        EXPECT_EQ(wrong, 0) << "factor " << f;
    }
    // The named border cells at factors 2 and 3.
    std::vector<int> d3(480 * 360, 0);
    Interpolate(src.data(), d3.data(), 3, kDezWidth, kDezHeight);
    for (int r : {0, 358, 359}) EXPECT_EQ(d3[r * 480 + 200], 0) << r;
    for (int c : {0, 1, 479}) EXPECT_EQ(d3[100 * 480 + c], 0) << c;
    // Row 357, column 478 is the last cell written at factor 3, so this pins the inner side of the
    // border.
    EXPECT_EQ(d3[357 * 480 + 478], 100);
}

// A hot edge overshoots; the overshoot saturates at the end of the 16-bit range instead of
// wrapping to the other end.
TEST(Interpolate, OvershootSaturates) {
    for (int sign : {1, -1}) {
        std::vector<int> src;
        for (int r = 0; r < 3; ++r)
            for (int v : {2000, 2000, 32000, 32000}) src.push_back(sign * v);
        std::vector<int> dst(12 * 9, 0);
        Interpolate(src.data(), dst.data(), 3, 4, 3);
        // Row 1 is taken because row 0 is border and would hold only zeros.
        const std::vector<int> row(dst.begin() + 12, dst.begin() + 24);
        // Column 8 is source column 2 itself and comes through exactly; columns 9 and 10 lie
        // between the two equal hot values, where the curve rises past 32000 and hits the limit.
        EXPECT_EQ(row[8], sign * 32000);
        EXPECT_EQ(row[9], sign == 1 ? 32767 : -32768);
        EXPECT_EQ(row[10], sign == 1 ? 32767 : -32768);
    }
}

// The fast form against the plain one: odd sizes, factors beyond 4, values beyond 16 bits;
// cells it never writes keep the caller's values.
TEST(Interpolate, MatchesPlainForm) {
    std::mt19937 rng(7);
    for (int trial = 0; trial < 300; ++trial) {
        const int w = 1 + int(rng() % 9), h = 1 + int(rng() % 9), f = 1 + int(rng() % 6);
        // Every third trial draws from -1000000 to 999999, the others from the 16-bit range -32768
        // to 32767.
        const int bound = trial % 3 == 0 ? 1000000 : 32768;
        std::uniform_int_distribution<int> value(-bound, bound - 1);
        std::vector<int> src(w * h);
        for (int& v : src) v = value(rng);
        // Both arrays start at -7 rather than 0, so a stray write of 0 into a border cell shows up
        // as a difference.
        std::vector<int> want(w * f * h * f, -7), got(want);
        PlainInterpolate(src.data(), want.data(), f, w, h);
        Interpolate(src.data(), got.data(), f, w, h);
        ASSERT_EQ(got, want) << "w " << w << " h " << h << " f " << f;
    }
}

// ---- Resample and BuildImage

TEST(Resample, RefusesWithoutPixelsAndClampsFactor) {
    cDEZ dez;
    EXPECT_EQ(dez.Resample(160, 120, 3), nullptr); // not loaded
    dez.m_bLoaded = true;
    EXPECT_EQ(dez.Resample(160, 120, 3), nullptr);              // loaded, no raw array
    EXPECT_EQ(dez.BuildImage(160, 120, 3, 0, 255, 0), nullptr); // no pixel block to unpack

    std::mt19937 rng(3);
    const auto raw = MakeScene(Scene::Smooth, rng);
    Load(dez, raw);
    // One column more than the loaded frame, a height of zero and one row more must all be
    // refused.
    EXPECT_EQ(dez.Resample(161, 120, 1), nullptr);
    EXPECT_EQ(dez.Resample(160, 0, 1), nullptr);
    EXPECT_EQ(dez.BuildImage(160, 121, 1, 0, 255, 0), nullptr);

    const struct {
        int asked, used;
    } factors[] = {{-3, 1}, {0, 1}, {1, 1}, {3, 3}, {4, 4}, {5, 4}, {1000, 4}};
    for (const auto& c : factors) {
        const int* p = dez.Resample(kDezWidth, kDezHeight, c.asked);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(dez.m_nResampledFactor, c.used);
        // Starting from zeros also requires the record to hold 0 in the border cells, which the
        // interpolation leaves alone.
        std::vector<int> want(kDezPixels * c.used * c.used, 0);
        PlainInterpolate(raw.data(), want.data(), c.used, kDezWidth, kDezHeight);
        EXPECT_TRUE(std::equal(want.begin(), want.end(), p)) << "factor " << c.asked;
    }
}

// Orientation codes on an asymmetric 3 x 2 fixture under a grey palette and the span 0..255,
// so that every colour byte equals the value.
TEST(BuildImage, OrientationCodes) {
    // The raw rows are 1 2 3 and 4 5 6. Code 1 is a quarter turn counter-clockwise, giving the
    // rows 3 6, 2 5, 1 4; code 2 is a half turn and code 3 a quarter turn clockwise. Codes 4 and
    // 255 behave as 0.
    const struct {
        int code;
        std::vector<int> rotated;
    } cases[] = {
        {0, {1, 2, 3, 4, 5, 6}}, {1, {3, 6, 2, 5, 1, 4}}, {2, {6, 5, 4, 3, 2, 1}},
        {3, {4, 1, 5, 2, 6, 3}}, {4, {1, 2, 3, 4, 5, 6}}, {255, {1, 2, 3, 4, 5, 6}},
    };
    for (const auto& c : cases) {
        cDEZ dez;
        Load(dez, {1, 2, 3, 4, 5, 6});
        dez.SetPalette(cGreyLookup());
        dez.m_nOrientation = static_cast<std::uint8_t>(c.code);
        const std::uint8_t* img = dez.BuildImage(3, 2, 1, 0, 255, 0);
        ASSERT_NE(img, nullptr);
        const std::vector<int> rotated(dez.m_pRotated.get(), dez.m_pRotated.get() + 6);
        EXPECT_EQ(rotated, c.rotated) << "code " << c.code;
        for (int i = 0; i < 6; ++i)
            for (int b = 0; b < 3; ++b)
                EXPECT_EQ(img[3 * i + b], c.rotated[i]) << "code " << c.code << " pixel " << i;
    }

    // Code 1 on a whole frame: 120 wide, 160 high, starting with raw (159, 0).
    cDEZ dez;
    std::vector<int> raw(kDezPixels);
    // Each pixel holds its own index, y * 160 + x, so a turned value tells where it came from.
    for (int i = 0; i < kDezPixels; ++i) raw[i] = i;
    Load(dez, raw);
    dez.m_nOrientation = 1;
    ASSERT_NE(dez.BuildImage(kDezWidth, kDezHeight, 1, 0, 255, 0), nullptr);
    EXPECT_EQ(dez.m_pRotated[0], 159);
    EXPECT_EQ(dez.m_pRotated[1], 160 + 159);
    // Index 120 starts the second turned row, which comes from raw column 158.
    EXPECT_EQ(dez.m_pRotated[120], 158);
}

TEST(BuildImage, SpanMapping) {
    // Levels are cut to whole numbers, not rounded: in the span 0..510 the value 3 gives 3 * 255 /
    // 510 = 1.5, hence 1. An inverted span runs backwards, so 100 in 255..0 becomes 155, and a
    // span of zero width gives level 0 for every value.
    const struct {
        int low, high;
        std::vector<int> values, levels;
    } cases[] = {
        {0, 255, {-5, 0, 1, 128, 254, 255, 256, 1000}, {0, 0, 1, 128, 254, 255, 255, 255}},
        {100, 100, {-32768, 99, 100, 101, 32767}, {0, 0, 0, 0, 0}},
        {255, 0, {-1, 0, 100, 255, 300}, {255, 255, 155, 0, 0}},
        {0, 510, {-1, 1, 3, 509, 510}, {0, 0, 1, 254, 255}},
        {-32768, 32767, {-32768, 0, 32767}, {0, 127, 255}},
    };
    for (const auto& c : cases) {
        cDEZ dez;
        Load(dez, c.values);
        dez.SetPalette(cGreyLookup());
        const int n = static_cast<int>(c.values.size());
        const std::uint8_t* img = dez.BuildImage(n, 1, 1, c.low, c.high, 0);
        ASSERT_NE(img, nullptr);
        for (int i = 0; i < n; ++i) {
            SCOPED_TRACE("span " + std::to_string(c.low) + ".." + std::to_string(c.high) + " value " +
                         std::to_string(c.values[i]));
            EXPECT_EQ(dez.m_pIndex[i], c.levels[i]);
            EXPECT_EQ(img[3 * i], c.levels[i]);
        }
    }
}

// Blue tint first, then red on the bytes the blue step left; bands include both ends.
TEST(BuildImage, IsothermTint) {
    // Bands hold blue low, blue high, red low, red high; flag bit 1 enables blue and bit 2 red. A
    // tint keeps 0.4 of each byte and adds 153 to its own colour. White with both goes to 255,
    // 102, 102 and then to 102, 40, 193. Bands test the raw value, not the level: -1 shares level
    // 0 with value 0 but stays untinted.
    const struct {
        int value;
        Bands bands;
        int flags;
        std::uint8_t b, g, r;
    } cases[] = {
        {255, {255, 255, 255, 255}, 3, 102, 40, 193},
        {255, {255, 255, 255, 255}, 1, 255, 102, 102},
        {255, {255, 255, 255, 255}, 2, 102, 102, 255},
        {255, {255, 255, 255, 255}, 0, 255, 255, 255},
        {0, {0, 10, 50, 60}, 3, 153, 0, 0},
        {10, {0, 10, 50, 60}, 1, 157, 4, 4},
        {11, {0, 10, 50, 60}, 3, 11, 11, 11},
        {-1, {0, 10, 50, 60}, 3, 0, 0, 0},
        {50, {0, 10, 50, 60}, 3, 20, 20, 173},
        {60, {0, 10, 50, 60}, 1, 60, 60, 60},
    };
    for (const auto& c : cases) {
        cDEZ dez;
        Load(dez, {c.value});
        dez.SetPalette(cGreyLookup());
        SetBands(dez, c.bands);
        const std::uint8_t* img = dez.BuildImage(1, 1, 1, 0, 255, c.flags);
        ASSERT_NE(img, nullptr);
        SCOPED_TRACE("value " + std::to_string(c.value) + " flags " + std::to_string(c.flags));
        EXPECT_EQ(img[0], c.b);
        EXPECT_EQ(img[1], c.g);
        EXPECT_EQ(img[2], c.r);
    }
}

// A resampled array made for another factor or size is never reused; buffers of the same
// pixel count are.
TEST(BuildImage, RemakesResampledArrayForOtherFactorOrSize) {
    std::mt19937 rng(11);
    const auto raw = MakeScene(Scene::Smooth, rng);
    cDEZ dez;
    Load(dez, raw);
    dez.SetPalette(cRainbowLookup());

    // Only compares what the record holds now, so a BuildImage call with the same factor must come
    // first.
    auto expectBuild = [&](int f) {
        std::vector<int> s(kDezPixels * f * f, 0);
        PlainInterpolate(raw.data(), s.data(), f, kDezWidth, kDezHeight);
        ExpectImage(dez, PlainBuild(s, kDezWidth * f, kDezHeight * f, 0, 2000, 6000, 0, dez.m_Palette, {}));
    };
    ASSERT_NE(dez.Resample(kDezWidth, kDezHeight, 1), nullptr);
    ASSERT_NE(dez.BuildImage(kDezWidth, kDezHeight, 4, 2000, 6000, 0), nullptr);
    expectBuild(4);
    // The held array now has the factor the next build asks for but a different size, so matching
    // on the factor alone would pass wrong pixels on.
    ASSERT_NE(dez.Resample(80, 60, 2), nullptr);
    const std::uint8_t* first = dez.BuildImage(kDezWidth, kDezHeight, 2, 2000, 6000, 0);
    ASSERT_NE(first, nullptr);
    expectBuild(2);
    // The same pointer must come back, since the pixel count has not changed; the comparison after
    // it shows the reused buffer still holds the right image.
    EXPECT_EQ(dez.BuildImage(kDezWidth, kDezHeight, 2, 2000, 6000, 0), first);
    expectBuild(2);
}

// The fast image builder against the plain algorithm over random scenes, spans and bands, at
// every factor and orientation code.
TEST(BuildImage, MatchesPlainForm) {
    std::mt19937 rng(2024);
    const Scene scenes[] = {Scene::Smooth, Scene::Noise, Scene::Extremes};
    const cIronbowLookup palette;
    for (int f = 1; f <= 4; ++f) {
        for (int code : {0, 1, 2, 3, 6}) {
            const Scene scene = scenes[(f + code) % 3];
            const auto raw = MakeScene(scene, rng);
            // Span ends may lie a little outside the 16-bit range, and low may exceed high, so
            // inverted spans occur as well.
            std::uniform_int_distribution<int> any(-33000, 33000);
            int low = any(rng), high = any(rng);
            // Code 2 always gets the zero-width span; the smooth scene otherwise gets a rising
            // one, at its narrowest 2600 to 4000 for code 6 at factor 4.
            if (code == 2) high = low;
            if (scene == Scene::Smooth && code != 2) low = 2000 + code * 100, high = 6000 - f * 500;
            const int blue = any(rng) / 2, red = any(rng) / 2;
            const Bands bands{blue, blue + int(rng() % 3000), red, red + int(rng() % 3000)};
            const int flags = (f + code) & 3;

            cDEZ dez;
            Load(dez, raw);
            dez.SetPalette(palette);
            SetBands(dez, bands);
            dez.m_nOrientation = static_cast<std::uint8_t>(code);
            SCOPED_TRACE("factor " + std::to_string(f) + " code " + std::to_string(code));
            ASSERT_NE(dez.BuildImage(kDezWidth, kDezHeight, f, low, high, flags), nullptr);

            // The reference starts from the raw values rather than the record's own resampled
            // array, so an error in either step is caught.
            std::vector<int> s(kDezPixels * f * f, 0);
            PlainInterpolate(raw.data(), s.data(), f, kDezWidth, kDezHeight);
            ExpectImage(dez,
                        PlainBuild(s, kDezWidth * f, kDezHeight * f, code, low, high, flags, palette, bands));
        }
    }
}

} // namespace
