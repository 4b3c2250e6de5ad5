/*
 * Checks the colour palettes through their per-channel getters, the packed colour value, and the
 * copying and scaling of a table. A table of expected colours covers each listed palette at five
 * levels, and the later tests pin down rounding between table points, the six-bit origin of the
 * ironbow values and the channel order of a packed colour.
 */
#include "palette.h"

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <string>

namespace {

struct Rgb {
    int r, g, b;
};

struct PaletteCase {
    std::string name;
    // A plain function pointer is enough because the lambdas capture nothing; the caller owns the
    // palette it returns.
    std::unique_ptr<cColourPalette> (*make)();
    std::array<Rgb, 5> expected; // at levels 0, 64, 128, 192, 255
};

TEST(Palette, ValuesAtFiveLevels) {
    const PaletteCase cases[] = {
        {"Ironbow",
         [] { return std::unique_ptr<cColourPalette>(new cIronbowLookup); },
         {{{0, 0, 0}, {108, 0, 208}, {204, 36, 40}, {240, 172, 4}, {252, 252, 252}}}},
        {"Rainbow",
         [] { return std::unique_ptr<cColourPalette>(new cRainbowLookup); },
         {{{0, 0, 0}, {0, 166, 202}, {194, 255, 0}, {255, 127, 6}, {255, 255, 255}}}},
        {"HighContrast",
         [] { return std::unique_ptr<cColourPalette>(new cHighContrastLookup); },
         {{{0, 0, 0}, {229, 0, 248}, {94, 235, 250}, {151, 237, 8}, {255, 255, 255}}}},
        {"Grey",
         [] { return std::unique_ptr<cColourPalette>(new cGreyLookup); },
         {{{0, 0, 0}, {64, 64, 64}, {128, 128, 128}, {192, 192, 192}, {255, 255, 255}}}},
        {"Plain",
         [] { return std::make_unique<cColourPalette>(); },
         {{{0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}}}},
    };
    // Entry i here pairs with expected[i], so the two lists must keep the same order and length.
    const int levels[] = {0, 64, 128, 192, 255};
    for (const auto& c : cases) {
        const auto pal = c.make();
        for (int i = 0; i < 5; ++i) {
            const auto L = static_cast<std::uint8_t>(levels[i]);
            SCOPED_TRACE(c.name + " level " + std::to_string(levels[i]));
            EXPECT_EQ(pal->GetRed(L), c.expected[i].r);
            EXPECT_EQ(pal->GetGreen(L), c.expected[i].g);
            EXPECT_EQ(pal->GetBlue(L), c.expected[i].b);
        }
    }
}

// On falling segments the line is rounded half up, not toward the start value.
TEST(Palette, FallingSegmentsRoundHalfUp) {
    const cRainbowLookup rainbow;
    // red 21:46 -> 25:44: the line is 45.5 at level 22 and 45.0 at 23.
    EXPECT_EQ(rainbow.GetRed(22), 46);
    EXPECT_EQ(rainbow.GetRed(23), 45);
    EXPECT_EQ(rainbow.GetRed(24), 45);
    // green 151:242 -> 153:241: 241.5 at level 152 rounds up.
    EXPECT_EQ(rainbow.GetGreen(152), 242);
    // Rounding comes before the scaling: 51.2 becomes 51 and then 204, while scaling first would
    // give 204.8 and round to 205.
    const cIronbowLookup iron;
    // blue 62:53 -> 72:50 in six-bit units: 51.5 at level 67 and 51.2 at 68, then times 4.
    EXPECT_EQ(iron.GetBlue(67), 52 * 4);
    EXPECT_EQ(iron.GetBlue(68), 51 * 4);
}

TEST(Palette, IronbowIsSixBitTimesFour) {
    const cIronbowLookup iron;
    // The counter is an int because an eight-bit one would wrap from 255 to 0 and never end the
    // loop.
    for (int i = 0; i < 256; ++i) {
        const auto L = static_cast<std::uint8_t>(i);
        EXPECT_EQ(iron.GetRed(L) % 4, 0) << i;
        EXPECT_EQ(iron.GetGreen(L) % 4, 0) << i;
        EXPECT_EQ(iron.GetBlue(L) % 4, 0) << i;
    }
    // The six-bit maximum gives 63 * 4 = 252, so the top level stays below 255.
    EXPECT_EQ(iron.GetBlue(255), 252);
}

TEST(Palette, GetColourAndAssign) {
    EXPECT_EQ(cGreyLookup().GetColour(200), 13158600u);
    // Grey has equal channels and cannot show their order; here red 194 + green 255 * 256 = 65474
    // puts red in the low byte.
    EXPECT_EQ(cRainbowLookup().GetColour(128), 65474u);

    cColourPalette copy;
    const cHighContrastLookup source;
    copy.Assign(source);
    for (int i = 0; i < 256; ++i)
        EXPECT_EQ(copy.GetColour(static_cast<std::uint8_t>(i)),
                  source.GetColour(static_cast<std::uint8_t>(i)));

    // Each level sets a different channel, so a mix-up between channels would show in the packed
    // value.
    cColourPalette scaled;
    scaled.m_Red[1] = 63;
    scaled.m_Green[2] = 1;
    scaled.m_Blue[3] = 64; // shifts out of the byte
    scaled.ScaleSixBit();
    EXPECT_EQ(scaled.GetColour(1), 252u);
    EXPECT_EQ(scaled.GetColour(2), 4u << 8);
    EXPECT_EQ(scaled.GetColour(3), 0u);
}

} // namespace
