// Internals of the image builder shared by its plain and its AVX2 code: the colour mapping, the
// value table, and the kernels both instruction sets provide.
#pragma once

#include "dez.h"
#include "numeric.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

// Maps a value to its colour level through the span, and to its tinted colour; a packed entry
// holds the bytes B, G, R and the level, lowest byte first. The fields are open to the kernels
// that fill value tables with the same arithmetic.
struct cColourMapper {
    cColourMapper(const cColourPalette& pal, int low, int high, int flags, const cDEZ& dez);

    int Level(int v) const {
        if (m_bFlat) return 0;
        const double d = static_cast<double>(static_cast<long long>(v) - m_nLow) * m_dScale;
        // Same as truncating first and then limiting the result to 0..255.
        return TruncToInt(std::clamp(d, 0.0, 255.0));
    }

    std::uint32_t Map(int v) const {
        const int band = int(m_bBlue && m_nBlueLow <= v && v <= m_nBlueHigh) |
                         (int(m_bRed && m_nRedLow <= v && v <= m_nRedHigh) << 1);
        return m_Packed[band][Level(v)];
    }

    int m_nLow;
    bool m_bFlat, m_bBlue, m_bRed;
    int m_nBlueLow, m_nBlueHigh, m_nRedLow, m_nRedHigh;
    double m_dScale = 0.0;
    std::uint32_t m_Packed[4][256]; // by band bits: none, blue, red, both
};

// Packed entries of the values base .. base + size - 1; values outside go through the mapper.
struct S_ColourTable {
    const std::uint32_t* entries = nullptr;
    int base = 0;
    std::uint32_t size = 0;
    const cColourMapper* mapper = nullptr;

    std::uint32_t Lookup(int v) const {
        const std::uint32_t i = static_cast<std::uint32_t>(v) - static_cast<std::uint32_t>(base);
        return i < size ? entries[i] : mapper->Map(v);
    }
};

// What each instruction set provides.
struct S_ImageKernels {
    // One row of cells blended down for the factor 2, 3 or 4 (index f - 2): columns 0 .. tw - 1
    // of the four rows of across-blends q0..q3 give f output rows, dw apart, from out on; lo and
    // hi take in the values written.
    using BlendDown = void (*)(const int* q0, const int* q1, const int* q2, const int* q3, int* out,
                               std::size_t dw, int tw, int& lo, int& hi);
    BlendDown blendDown[3];
    // One source row of w values blended across its cells for the factor 2, 3 or 4: value j of
    // cell c goes to out[c f + j].
    using BlendAcross = void (*)(const int* row, int w, int* out);
    BlendAcross blendAcross[3];
    // The packed entries of the n values from base on.
    void (*fillTable)(const cColourMapper& mapper, int base, std::size_t n, std::uint32_t* out);
    // Colours n values; copies them to rotated first unless rotated is null.
    void (*colour)(const int* values, int* rotated, std::size_t n, const S_ColourTable& table,
                   std::uint8_t* colour, std::uint8_t* index);
    // The smallest and largest of n values, taken into lo and hi.
    void (*valueRange)(const int* values, std::size_t n, int& lo, int& hi);
};

// Which kernels the image builder uses: the AVX2 ones when the processor has them. Tests switch
// to compare; UseImageKernels refuses kernels the processor cannot run.
enum class eImageKernels { Plain, Avx2 };
eImageKernels ActiveImageKernels();
bool UseImageKernels(eImageKernels kernels);

const S_ImageKernels& PlainImageKernels();
// The plain blend across for the cells c0 .. c1 - 1 only.
void PlainBlendAcross(int f, const int* row, int w, int c0, int c1, int* out);
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define VAZ_IMAGE_AVX2 1
const S_ImageKernels& Avx2ImageKernels();
#endif

// Signed division by a constant d > 1, truncating toward zero, as a multiply-high: q = hi32(M n),
// plus n when M is negative, shifted right by s, plus 1 for negative n.
struct S_DivMagic {
    std::int32_t mul;
    int shift;
};

constexpr S_DivMagic DivMagic(std::int32_t d) {
    const std::uint32_t two31 = 0x80000000u, ad = static_cast<std::uint32_t>(d);
    const std::uint32_t anc = two31 - 1 - two31 % ad;
    int p = 31;
    std::uint32_t q1 = two31 / anc, r1 = two31 - q1 * anc, q2 = two31 / ad, r2 = two31 - q2 * ad, delta = 0;
    do {
        ++p;
        q1 *= 2;
        r1 *= 2;
        if (r1 >= anc) ++q1, r1 -= anc;
        q2 *= 2;
        r2 *= 2;
        if (r2 >= ad) ++q2, r2 -= ad;
        delta = ad - r2;
    } while (q1 < delta || (q1 == delta && r1 == 0));
    return {static_cast<std::int32_t>(q2 + 1), p - 32};
}
