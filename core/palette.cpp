/*
 * Builds the colour tables of the palettes from short lists of breakpoints. The base constructor
 * clears the three channels, then each derived constructor fills them, either by straight lines
 * between breakpoints or, for the grey one, directly from the level. Only the ironbow lists are in
 * 6-bit units, so that constructor ends with ScaleSixBit; the others are written in full 8-bit
 * values and must not be scaled. After construction a table changes only through Assign,
 * ScaleSixBit or a direct write to the public arrays.
 */
#include "palette.h"

#include "numeric.h"

#include <cstring>

namespace {

// One corner of a channel's curve. A list must start at level 0, end at level 255 and rise
// strictly in level: FillChannel writes nothing outside the listed range, and it divides by the
// distance between neighbours.
struct Breakpoint {
    int level;
    int value;
};

// Fills levels between consecutive breakpoints with the straight line rounded to the nearest
// integer, halves up. The division floors, so falling segments round the same way as rising ones.
template <int N> void FillChannel(std::uint8_t (&table)[256], const Breakpoint (&points)[N]) {
    // The corners are stored first and exactly; the loop below fills only the levels strictly
    // between them, so neighbouring levels such as 100 and 101 need no interpolation.
    for (int b = 0; b < N; ++b) table[points[b].level] = static_cast<std::uint8_t>(points[b].value);
    for (int b = 0; b + 1 < N; ++b) {
        const int p = points[b].level, q = points[b + 1].level;
        const int P = points[b].value, Q = points[b + 1].value;
        // Adding half the divisor before the floor does the rounding. From {62, 53} to {72, 50},
        // level 67 is exactly 51.5: (2 * -3 * 5 + 10) / 20 = -1 gives 52. Level 68 is 51.2: -26 /
        // 20 floors to -2 and gives 51, where plain integer division would stop at -1 and give 52.
        for (int i = p + 1; i < q; ++i)
            table[i] = static_cast<std::uint8_t>(P + FloorDiv(2 * (Q - P) * (i - p) + (q - p), 2 * (q - p)));
    }
}

// Ironbow in 6-bit units.
constexpr Breakpoint kIronRed[] = {{0, 0},    {11, 0},   {18, 2},   {28, 6},   {32, 8},   {49, 18},
                                   {61, 25},  {79, 35},  {96, 42},  {100, 43}, {101, 44}, {118, 49},
                                   {138, 53}, {159, 56}, {189, 60}, {211, 63}, {255, 63}};
// No entry of the ironbow lists may exceed 63, or the later shift by two bits would overflow the
// byte.
constexpr Breakpoint kIronGreen[] = {{0, 0},    {65, 0},   {81, 1},   {99, 3},   {118, 6},
                                     {129, 9},  {141, 13}, {155, 19}, {167, 26}, {182, 36},
                                     {200, 49}, {209, 55}, {220, 61}, {236, 63}, {255, 63}};
constexpr Breakpoint kIronBlue[] = {
    {0, 0},   {15, 22},  {21, 30},  {29, 39},  {32, 42},  {42, 49},  {50, 52},  {56, 53},  {62, 53},
    {72, 50}, {82, 45},  {88, 41},  {95, 36},  {116, 19}, {125, 12}, {137, 4},  {146, 0},  {190, 0},
    {200, 6}, {206, 10}, {216, 18}, {227, 29}, {237, 41}, {243, 49}, {248, 57}, {253, 61}, {255, 63}};

// From here on the values are 8-bit. The scale runs from black at level 0 to white at level 255,
// where all three channels reach 255.
constexpr Breakpoint kRainRed[] = {{0, 0},     {1, 0},     {3, 4},     {21, 46},   {25, 44},   {40, 35},
                                   {42, 32},   {44, 27},   {57, 0},    {76, 0},    {77, 1},    {92, 36},
                                   {94, 41},   {95, 45},   {97, 56},   {112, 136}, {132, 209}, {133, 213},
                                   {143, 224}, {145, 227}, {153, 236}, {155, 239}, {188, 255}, {255, 255}};
constexpr Breakpoint kRainGreen[] = {{0, 0},     {40, 0},    {41, 2},    {43, 16},   {59, 131},  {73, 230},
                                     {76, 252},  {77, 255},  {134, 255}, {151, 242}, {153, 241}, {155, 239},
                                     {186, 149}, {188, 142}, {202, 89},  {224, 1},   {225, 4},   {232, 48},
                                     {240, 97},  {242, 110}, {244, 132}, {254, 243}, {255, 255}};
constexpr Breakpoint kRainBlue[] = {
    {0, 0},    {1, 0},    {2, 6},    {20, 131}, {37, 233}, {40, 250},  {41, 254},  {56, 239}, {57, 236},
    {63, 207}, {75, 147}, {76, 143}, {80, 116}, {94, 19},  {95, 17},   {112, 0},   {187, 0},  {202, 17},
    {203, 17}, {221, 2},  {224, 0},  {225, 3},  {242, 88}, {243, 100}, {252, 216}, {255, 255}};

// From level 235 up, red stays at 255 while green and blue share the same corners, so the top of
// the scale runs from a strong red (255, 11, 11) to white. A change to one of the two tails tints
// that run.
constexpr Breakpoint kHighRed[] = {
    {0, 0},     {1, 0},     {6, 25},    {21, 102},  {27, 127},  {29, 136},  {44, 200}, {56, 251}, {57, 255},
    {62, 236},  {75, 188},  {77, 179},  {94, 28},   {95, 22},   {106, 34},  {112, 41}, {113, 43}, {128, 94},
    {132, 107}, {133, 111}, {134, 111}, {137, 95},  {139, 85},  {152, 18},  {155, 3},  {156, 0},  {175, 0},
    {176, 6},   {196, 187}, {197, 196}, {198, 201}, {214, 254}, {216, 255}, {255, 255}};
constexpr Breakpoint kHighGreen[] = {
    {0, 0},     {94, 0},    {95, 3},    {101, 64},  {106, 114}, {112, 175}, {113, 182}, {124, 221},
    {133, 253}, {134, 255}, {155, 255}, {156, 253}, {172, 193}, {174, 185}, {175, 182}, {176, 182},
    {191, 233}, {193, 240}, {196, 250}, {197, 254}, {199, 255}, {209, 252}, {212, 251}, {214, 251},
    {215, 240}, {233, 14},  {234, 2},   {235, 11},  {237, 35},  {252, 218}, {254, 242}, {255, 255}};
constexpr Breakpoint kHighBlue[] = {
    {0, 0},     {1, 0},     {2, 5},     {3, 11},    {21, 115},  {36, 220},  {40, 249},  {41, 254},
    {45, 252},  {54, 246},  {57, 245},  {76, 254},  {77, 254},  {83, 249},  {94, 239},  {95, 239},
    {102, 245}, {112, 254}, {115, 254}, {131, 249}, {133, 249}, {135, 242}, {155, 156}, {157, 145},
    {166, 91},  {175, 36},  {176, 33},  {180, 27},  {195, 3},   {196, 1},   {197, 0},   {234, 0},
    {235, 11},  {237, 35},  {252, 218}, {254, 242}, {255, 255}};

} // namespace

// Gives every entry a defined value, black, before a derived constructor runs; a plain
// cColourPalette stays black until Assign fills it.
cColourPalette::cColourPalette() {
    std::memset(m_Red, 0, sizeof m_Red);
    std::memset(m_Green, 0, sizeof m_Green);
    std::memset(m_Blue, 0, sizeof m_Blue);
}

// Copies the entries only, so a plain cColourPalette can take over the colours of any derived
// palette without knowing its type.
void cColourPalette::Assign(const cColourPalette& other) {
    std::memcpy(m_Red, other.m_Red, sizeof m_Red);
    std::memcpy(m_Green, other.m_Green, sizeof m_Green);
    std::memcpy(m_Blue, other.m_Blue, sizeof m_Blue);
}

// Meant to run once on a table in 6-bit units: 63 becomes 252, the brightest value such a table
// can reach. A second call would drop high bits, since 252 shifted again and cut to a byte is 240.
void cColourPalette::ScaleSixBit() {
    for (int i = 0; i < 256; ++i) {
        m_Red[i] = static_cast<std::uint8_t>(m_Red[i] << 2);
        m_Green[i] = static_cast<std::uint8_t>(m_Green[i] << 2);
        m_Blue[i] = static_cast<std::uint8_t>(m_Blue[i] << 2);
    }
}

// Scaling comes last because it works on all 256 entries, the interpolated ones included; the
// rounding is therefore done in 6-bit steps and every final value is a multiple of 4.
cIronbowLookup::cIronbowLookup() {
    FillChannel(m_Red, kIronRed);
    FillChannel(m_Green, kIronGreen);
    FillChannel(m_Blue, kIronBlue);
    ScaleSixBit();
}

cRainbowLookup::cRainbowLookup() {
    FillChannel(m_Red, kRainRed);
    FillChannel(m_Green, kRainGreen);
    FillChannel(m_Blue, kRainBlue);
}

cGreyLookup::cGreyLookup() {
    for (int i = 0; i < 256; ++i) m_Red[i] = m_Green[i] = m_Blue[i] = static_cast<std::uint8_t>(i);
}

cHighContrastLookup::cHighContrastLookup() {
    FillChannel(m_Red, kHighRed);
    FillChannel(m_Green, kHighGreen);
    FillChannel(m_Blue, kHighBlue);
}
