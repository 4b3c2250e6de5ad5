// The image builder's fast kernels against the plain algorithm, byte for byte, with each
// instruction set the processor can run.
#include "dez.h"
#include "dez_image_kernels.h"
#include "image_reference.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

namespace {

using namespace image_reference;

// Runs the body once with each kernel set this processor has, then restores the choice.
class ImageKernels : public ::testing::TestWithParam<eImageKernels> {
protected:
    void SetUp() override {
        if (!UseImageKernels(GetParam())) GTEST_SKIP() << "the processor lacks these kernels";
    }
    void TearDown() override { UseImageKernels(m_eBefore); }

private:
    eImageKernels m_eBefore = ActiveImageKernels();
};

std::vector<int> RandomArray(int n, int bound, std::mt19937& rng) {
    std::uniform_int_distribution<int> value(-bound, bound - 1);
    std::vector<int> v(n);
    for (int& x : v) x = value(rng);
    return v;
}

// The range the record notes for its value table is the resampled array's own.
void ExpectNotedRange(const cDEZ& dez, const std::vector<int>& s) {
    const auto [lo, hi] = std::minmax_element(s.begin(), s.end());
    EXPECT_EQ(dez.m_nResampledMin, *lo);
    EXPECT_EQ(dez.m_nResampledMax, *hi);
}

struct S_Span {
    const char* name;
    int low, high;
};

// Spans of every kind: the scene's, wider than the values, inverted, a single step, flat.
const S_Span kSpans[] = {
    {"scene", 2400, 5400}, {"full", -32768, 32767}, {"inverted", 5000, 2000},
    {"tiny", 3000, 3001},  {"flat", 3000, 3000},
};

const int kCodes[] = {0, 1, 2, 3, 9}; // 9: no known orientation, taken as 0

// Frames of the imager's size, every factor, orientation, span and both isotherm bands alone and
// together; one record resamples again and again, so kept buffers are reused.
TEST_P(ImageKernels, FramesMatchThePlainAlgorithm) {
    std::mt19937 rng(99);
    const cRainbowLookup palette;
    cDEZ dez;
    for (const Scene scene : {Scene::Smooth, Scene::Noise, Scene::Extremes}) {
        const auto raw = MakeScene(scene, rng);
        Load(dez, raw);
        dez.SetPalette(palette);
        const Bands bands{2600, 3100 + int(rng() % 500), 4400, 4500 + int(rng() % 1000)};
        SetBands(dez, bands);
        for (int f = 1; f <= 4; ++f) {
            ASSERT_NE(dez.Resample(kDezWidth, kDezHeight, f), nullptr);
            std::vector<int> s(kDezPixels * f * f, 0);
            PlainInterpolate(raw.data(), s.data(), f, kDezWidth, kDezHeight);
            ASSERT_TRUE(std::equal(s.begin(), s.end(), dez.m_pResampled.get())) << "factor " << f;
            ExpectNotedRange(dez, s);
            int round = 0;
            for (int code : kCodes) {
                for (const S_Span& span : kSpans) {
                    const int flags = round++ & 3;
                    SCOPED_TRACE("factor " + std::to_string(f) + " code " + std::to_string(code) + " span " +
                                 span.name + " flags " + std::to_string(flags));
                    dez.m_nOrientation = static_cast<std::uint8_t>(code);
                    ASSERT_NE(dez.BuildImage(kDezWidth, kDezHeight, f, span.low, span.high, flags), nullptr);
                    ExpectImage(dez, PlainBuild(s, kDezWidth * f, kDezHeight * f, code, span.low, span.high,
                                                flags, palette, bands));
                }
            }
        }
    }
}

// Odd sizes leave remainders after every block of the kernels; the same record goes from size
// to size so that arrays of one size are reused for another layout of the same count.
TEST_P(ImageKernels, OddSizesMatchThePlainAlgorithm) {
    std::mt19937 rng(5);
    const cIronbowLookup palette;
    const struct {
        int w, h;
    } sizes[] = {{13, 11}, {1, 1}, {1, 7}, {9, 2}, {2, 9}, {40, 30}, {30, 40}, {160, 1}, {17, 17}};
    cDEZ dez;
    int round = 0;
    for (const auto& size : sizes) {
        for (int f = 1; f <= 4; ++f) {
            const auto raw = RandomArray(size.w * size.h, round % 3 ? 4000 : 32768, rng);
            Load(dez, raw);
            dez.SetPalette(palette);
            const Bands bands{-500, 200, 1000, 1800};
            SetBands(dez, bands);
            const int code = kCodes[round % 5], flags = round & 3;
            const S_Span& span = kSpans[round % 5];
            ++round;
            SCOPED_TRACE(std::to_string(size.w) + " x " + std::to_string(size.h) + " factor " +
                         std::to_string(f) + " code " + std::to_string(code));
            dez.m_nOrientation = static_cast<std::uint8_t>(code);
            ASSERT_NE(dez.Resample(size.w, size.h, f), nullptr);
            ASSERT_NE(dez.BuildImage(size.w, size.h, f, span.low, span.high, flags), nullptr);
            std::vector<int> s(size.w * size.h * f * f, 0);
            PlainInterpolate(raw.data(), s.data(), f, size.w, size.h);
            ASSERT_TRUE(std::equal(s.begin(), s.end(), dez.m_pResampled.get()));
            ExpectNotedRange(dez, s);
            ExpectImage(
                dez, PlainBuild(s, size.w * f, size.h * f, code, span.low, span.high, flags, palette, bands));
        }
    }
}

// Values written into the resampled array behind the record's back lie outside the range it
// noted; they are coloured all the same.
TEST_P(ImageKernels, ValuesOutsideTheNotedRangeAreColoured) {
    std::mt19937 rng(8);
    const auto raw = MakeScene(Scene::Smooth, rng);
    cDEZ dez;
    Load(dez, raw);
    dez.SetPalette(cGreyLookup());
    const Bands bands{-31000, -20000, 9000, 9100};
    SetBands(dez, bands);
    int* s = dez.Resample(kDezWidth, kDezHeight, 2);
    ASSERT_NE(s, nullptr);
    for (int i = 0; i < 64; ++i) s[rng() % (kDezPixels * 4)] = (i & 1) ? 9050 : -30000;
    const std::vector<int> values(s, s + kDezPixels * 4);
    ASSERT_NE(dez.BuildImage(kDezWidth, kDezHeight, 2, 2000, 9000, 3), nullptr);
    ExpectImage(dez,
                PlainBuild(values, kDezWidth * 2, kDezHeight * 2, 0, 2000, 9000, 3, dez.m_Palette, bands));
}

// The free zoom on small arrays of any width, so that every column count reaches the kernels.
TEST_P(ImageKernels, InterpolateMatchesThePlainForm) {
    std::mt19937 rng(17);
    for (int trial = 0; trial < 400; ++trial) {
        const int w = 1 + int(rng() % 24), h = 1 + int(rng() % 6), f = 1 + int(rng() % 4);
        const auto src = RandomArray(w * h, trial % 2 ? 32768 : 300, rng);
        std::vector<int> want(w * f * h * f, -7), got(want);
        PlainInterpolate(src.data(), want.data(), f, w, h);
        Interpolate(src.data(), got.data(), f, w, h);
        ASSERT_EQ(got, want) << "w " << w << " h " << h << " f " << f;
    }
}

INSTANTIATE_TEST_SUITE_P(, ImageKernels, ::testing::Values(eImageKernels::Plain, eImageKernels::Avx2),
                         [](const auto& info) {
                             return info.param == eImageKernels::Plain ? "Plain" : "Avx2";
                         });

} // namespace
