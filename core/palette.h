// Four fixed 256-entry colour palettes indexed by a colour level 0..255.
#pragma once

#include <cstdint>

class cColourPalette {
public:
    cColourPalette();
    virtual ~cColourPalette() = default;

    void Assign(const cColourPalette& other);
    // Multiplies every entry by 4 (tables given in 6-bit units).
    void ScaleSixBit();

    std::uint8_t GetRed(std::uint8_t level) const { return m_Red[level]; }
    std::uint8_t GetGreen(std::uint8_t level) const { return m_Green[level]; }
    std::uint8_t GetBlue(std::uint8_t level) const { return m_Blue[level]; }
    // Windows colour value: red in the low byte, then green, then blue.
    std::uint32_t GetColour(std::uint8_t level) const {
        return std::uint32_t(m_Red[level]) | (std::uint32_t(m_Green[level]) << 8) |
               (std::uint32_t(m_Blue[level]) << 16);
    }

    std::uint8_t m_Red[256];
    std::uint8_t m_Green[256];
    std::uint8_t m_Blue[256];
};

class cIronbowLookup : public cColourPalette {
public:
    cIronbowLookup();
};

class cRainbowLookup : public cColourPalette {
public:
    cRainbowLookup();
};

class cGreyLookup : public cColourPalette {
public:
    cGreyLookup();
};

class cHighContrastLookup : public cColourPalette {
public:
    cHighContrastLookup();
};
