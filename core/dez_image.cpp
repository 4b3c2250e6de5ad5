// Interpolated zoom, rotation, span mapping, palette colouring and isotherm tint.
#include "dez.h"
#include "numeric.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

constexpr int kMaxFactor = 4;

inline int ClampFactor(int f) {
    return f < 1 ? 1 : (f > kMaxFactor ? kMaxFactor : f);
}

// Sizes the record's fixed arrays can serve.
inline bool ValidSize(int w, int h) {
    return w > 0 && h > 0 && static_cast<long long>(w) * h <= kDezPixels;
}

inline int ClampIndex(int v, int hi) {
    return v < 0 ? 0 : (v > hi ? hi : v);
}

constexpr int kBlock = 8;

// Blends N columns of four rows down a cell into f output rows, dw apart.
template <typename T, int FC, int N>
inline void BlendDown(const T* q0, const T* q1, const T* q2, const T* q3, int* out, int fr, std::size_t dw) {
    const int fi = FC ? FC : fr;
    const T f = fi, twoF = 2 * f, ff = f * f, scale = 2048 * f * f;
    T F1[N], F2[N], b1[N], c1[N], b2[N], c2[N];
    for (int l = 0; l < N; ++l) {
        F1[l] = q1[l];
        F2[l] = q2[l];
        const T d = F2[l] - q0[l], e = q3[l] - F1[l];
        b1[l] = d / twoF;
        c1[l] = (F2[l] - d / 2 - F1[l]) / ff;
        b2[l] = e / twoF;
        c2[l] = (q3[l] - e / 2 - F2[l]) / ff;
    }
    for (int k = 0; k < fi; ++k) {
        const T kk = k, kf = kk - f;
        int* row = out + static_cast<std::size_t>(k) * dw;
        for (int l = 0; l < N; ++l) {
            const T v = ((F1[l] + b1[l] * kk + c1[l] * kk * kk) * (f - kk) +
                         (F2[l] + b2[l] * kf + c2[l] * kf * kf) * kk) /
                        scale;
            row[l] = static_cast<int>(std::clamp<T>(v, -32768, 32767));
        }
    }
}

// The interpolation proper, split into two passes that give exactly the per-cell result:
// the blend across a cell depends only on the source row, the cell column and the column
// offset j, so it is computed once per source row ("across") and then blended down.
// T is the arithmetic type (32 bits when it cannot overflow, else 64); FC is the factor when
// known at compile time (0: use fr), which turns the divisions into multiplications.
template <typename T, int FC> void InterpolateCells(const int* src, int* dst, int fr, int w, int h) {
    const int fi = FC ? FC : fr;
    const T f = fi;
    const T twoF = 2 * f, ff = f * f;
    const int tw = (w - 1) * fi;
    const auto across =
        std::make_unique_for_overwrite<T[]>(static_cast<std::size_t>(h) * static_cast<std::size_t>(tw));

    for (int y = 0; y < h; ++y) {
        const int* row = src + static_cast<std::size_t>(y) * w;
        T* out = across.get() + static_cast<std::size_t>(y) * tw;
        for (int c = 0; c + 1 < w; ++c) {
            const T p0 = T(row[ClampIndex(c - 1, w - 1)]) * 2048;
            const T p1 = T(row[c]) * 2048;
            const T p2 = T(row[c + 1]) * 2048;
            const T p3 = T(row[ClampIndex(c + 2, w - 1)]) * 2048;
            const T b1 = (p2 - p0) / twoF, c1 = (p2 - (p2 - p0) / 2 - p1) / ff;
            const T b2 = (p3 - p1) / twoF, c2 = (p3 - (p3 - p1) / 2 - p2) / ff;
            T* cell = out + static_cast<std::size_t>(c) * fi;
            for (int j = 0; j < fi; ++j) {
                const T jj = j, jf = jj - f;
                cell[j] = (p1 + b1 * jj + c1 * jj * jj) * (f - jj) + (p2 + b2 * jf + c2 * jf * jf) * jj;
            }
        }
    }

    const std::size_t dw = static_cast<std::size_t>(w) * fi;
    for (int r = 0; r + 1 < h; ++r) {
        const T* q0 = across.get() + static_cast<std::size_t>(ClampIndex(r - 1, h - 1)) * tw;
        const T* q1 = across.get() + static_cast<std::size_t>(r) * tw;
        const T* q2 = across.get() + static_cast<std::size_t>(r + 1) * tw;
        const T* q3 = across.get() + static_cast<std::size_t>(ClampIndex(r + 2, h - 1)) * tw;
        // Source (r, c) lands at row r f + 1, column c f + f - 1.
        int* out = dst + static_cast<std::size_t>(r * fi + 1) * dw + (fi - 1);
        // Blocks of a fixed number of columns, which the compiler can turn into vector code.
        int x = 0;
        for (; x + kBlock <= tw; x += kBlock)
            BlendDown<T, FC, kBlock>(q0 + x, q1 + x, q2 + x, q3 + x, out + x, fi, dw);
        for (; x < tw; ++x) BlendDown<T, FC, 1>(q0 + x, q1 + x, q2 + x, q3 + x, out + x, fi, dw);
    }
}

// Turns the W x H array s by the orientation code into rot (codes other than 1..3 act as 0).
void Rotate(const int* s, int* rot, int W, int H, int code) {
    const std::size_t n = static_cast<std::size_t>(W) * H;
    if (code == 2) {
        std::reverse_copy(s, s + n, rot);
        return;
    }
    if (code != 1 && code != 3) {
        std::copy(s, s + n, rot);
        return;
    }
    // Codes 1 and 3 transpose; tiles keep both sides in cache.
    constexpr int kTile = 32;
    for (int r0 = 0; r0 < H; r0 += kTile) {
        const int r1 = std::min(r0 + kTile, H);
        for (int c0 = 0; c0 < W; c0 += kTile) {
            const int c1 = std::min(c0 + kTile, W);
            for (int c = c0; c < c1; ++c) {
                // Code 1: the source's right column becomes the top row; code 3: its top row
                // becomes the right column.
                int* out = code == 1 ? rot + static_cast<std::size_t>(W - 1 - c) * H
                                     : rot + static_cast<std::size_t>(c) * H + (H - 1);
                const int step = code == 1 ? 1 : -1;
                const int* in = s + c;
                for (int r = r0; r < r1; ++r) out[step * r] = in[static_cast<std::size_t>(r) * W];
            }
        }
    }
}

// Maps a value to its colour level through the span, and to its tinted colour; a packed entry
// holds the bytes B, G, R and the level, lowest byte first.
class cColourMapper {
public:
    cColourMapper(const cColourPalette& pal, int low, int high, int flags, const cDEZ& dez)
        : m_nLow(low), m_bFlat(high == low), m_bBlue(flags & kIsothermBlue), m_bRed(flags & kIsothermRed),
          m_nBlueLow(dez.m_nIsoBlueLow), m_nBlueHigh(dez.m_nIsoBlueHigh), m_nRedLow(dez.m_nIsoRedLow),
          m_nRedHigh(dez.m_nIsoRedHigh) {
        m_dScale = m_bFlat ? 0.0 : 255.0 / static_cast<double>(static_cast<long long>(high) - low);
        for (int level = 0; level < 256; ++level) {
            const auto L = static_cast<std::uint8_t>(level);
            const int r = pal.GetRed(L), g = pal.GetGreen(L), b = pal.GetBlue(L);
            const int br = TruncToInt(0.4 * r), bg = TruncToInt(0.4 * g), bb = TruncToInt(0.4 * b) + 153;
            m_Packed[0][level] = Pack(b, g, r, level);
            m_Packed[1][level] = Pack(bb, bg, br, level);
            m_Packed[2][level] =
                Pack(TruncToInt(0.4 * b), TruncToInt(0.4 * g), TruncToInt(0.4 * r) + 153, level);
            m_Packed[3][level] =
                Pack(TruncToInt(0.4 * bb), TruncToInt(0.4 * bg), TruncToInt(0.4 * br) + 153, level);
        }
    }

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

private:
    static std::uint32_t Pack(int b, int g, int r, int level) {
        return std::uint32_t(b) | (std::uint32_t(g) << 8) | (std::uint32_t(r) << 16) |
               (std::uint32_t(level) << 24);
    }

    int m_nLow;
    bool m_bFlat, m_bBlue, m_bRed;
    int m_nBlueLow, m_nBlueHigh, m_nRedLow, m_nRedHigh;
    double m_dScale = 0.0;
    std::uint32_t m_Packed[4][256]; // by band bits: none, blue, red, both
};

#if defined(__SSE2__)
inline __m128i Min32(__m128i a, __m128i b) {
    const __m128i aGreater = _mm_cmpgt_epi32(a, b);
    return _mm_or_si128(_mm_and_si128(aGreater, b), _mm_andnot_si128(aGreater, a));
}
inline __m128i Max32(__m128i a, __m128i b) {
    const __m128i aGreater = _mm_cmpgt_epi32(a, b);
    return _mm_or_si128(_mm_and_si128(aGreater, a), _mm_andnot_si128(aGreater, b));
}
#endif

// Smallest and largest of n > 0 values.
void ValueRange(const int* v, std::size_t n, int& lo, int& hi) {
    lo = hi = v[0];
    std::size_t i = 0;
#if defined(__SSE2__)
    if (n >= 8) {
        __m128i lo0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(v));
        __m128i lo1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(v + 4));
        __m128i hi0 = lo0, hi1 = lo1;
        for (i = 8; i + 8 <= n; i += 8) {
            const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(v + i));
            const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(v + i + 4));
            lo0 = Min32(lo0, a);
            hi0 = Max32(hi0, a);
            lo1 = Min32(lo1, b);
            hi1 = Max32(hi1, b);
        }
        alignas(16) int los[4], his[4];
        _mm_store_si128(reinterpret_cast<__m128i*>(los), Min32(lo0, lo1));
        _mm_store_si128(reinterpret_cast<__m128i*>(his), Max32(hi0, hi1));
        for (int l = 0; l < 4; ++l) {
            lo = std::min(lo, los[l]);
            hi = std::max(hi, his[l]);
        }
    }
#endif
    for (; i < n; ++i) {
        lo = std::min(lo, v[i]);
        hi = std::max(hi, v[i]);
    }
}

inline void StorePixel(std::uint8_t* colour, std::uint8_t* index, std::size_t i, std::uint32_t e) {
    colour[3 * i] = static_cast<std::uint8_t>(e);
    colour[3 * i + 1] = static_cast<std::uint8_t>(e >> 8);
    colour[3 * i + 2] = static_cast<std::uint8_t>(e >> 16);
    index[i] = static_cast<std::uint8_t>(e >> 24);
}

// Colours n values. A table over the values' range replaces the per-pixel arithmetic when the
// range is no larger than the image; both give the same bytes.
template <typename Lookup>
void ColourPixels(const int* v, std::size_t n, std::uint8_t* colour, std::uint8_t* index, Lookup lookup) {
    if (n == 0) return;
    std::size_t i = 0;
    if constexpr (std::endian::native == std::endian::little) {
        // Four-byte stores; each pixel's fourth byte is overwritten by the next one.
        for (; i + 1 < n; ++i) {
            const std::uint32_t e = lookup(v[i]);
            std::memcpy(colour + 3 * i, &e, 4);
            index[i] = static_cast<std::uint8_t>(e >> 24);
        }
    }
    for (; i < n; ++i) StorePixel(colour, index, i, lookup(v[i]));
}

} // namespace

void Interpolate(const int* src, int* dst, int f, int w, int h) {
    if (w <= 0 || h <= 0) return;
    const std::size_t count = static_cast<std::size_t>(w) * static_cast<std::size_t>(h);
    if (f < 2) {
        std::copy(src, src + count, dst);
        return;
    }
    if (w < 2 || h < 2) return;
    // 32-bit arithmetic does not overflow for 16-bit inputs at factors up to 4.
    const auto [lo, hi] = std::minmax_element(src, src + count);
    const bool fits16 =
        *lo >= std::numeric_limits<std::int16_t>::min() && *hi <= std::numeric_limits<std::int16_t>::max();
    if (fits16 && f == 2) return InterpolateCells<std::int32_t, 2>(src, dst, f, w, h);
    if (fits16 && f == 3) return InterpolateCells<std::int32_t, 3>(src, dst, f, w, h);
    if (fits16 && f == 4) return InterpolateCells<std::int32_t, 4>(src, dst, f, w, h);
    InterpolateCells<std::int64_t, 0>(src, dst, f, w, h);
}

cColourPalette* cDEZ::SetPalette(const cColourPalette& palette) {
    m_Palette.Assign(palette);
    return &m_Palette;
}

int* cDEZ::Resample(int w, int h, int f) {
    if (!m_bLoaded || !m_pRaw || !ValidSize(w, h)) return nullptr;
    f = ClampFactor(f);
    const std::size_t n = static_cast<std::size_t>(w) * h * f * f;
    m_pResampled.reset();
    m_pResampled = std::make_unique<int[]>(n);
    Interpolate(m_pRaw.get(), m_pResampled.get(), f, w, h);
    m_nResampledW = w;
    m_nResampledH = h;
    m_nResampledFactor = f;
    return m_pResampled.get();
}

std::uint8_t* cDEZ::BuildImage(int w, int h, int f, int low, int high, int flags) {
    if (!m_bLoaded || !ValidSize(w, h)) return nullptr;
    f = ClampFactor(f);
    if (!m_pRaw) {
        if (!UnpackPixels(w, h)) return nullptr;
        if (!Resample(w, h, f)) return nullptr;
    }
    // A resampled array made for another size or factor is made again.
    if (!m_pResampled || m_nResampledW != w || m_nResampledH != h || m_nResampledFactor != f) {
        if (!Resample(w, h, f)) return nullptr;
    }

    const int W = w * f, H = h * f;
    const int n = W * H;
    const auto count = static_cast<std::size_t>(n);
    const bool sameCount = n == m_nImageCount;
    if (!m_pIndex || !sameCount) m_pIndex = std::make_unique_for_overwrite<std::uint8_t[]>(count);
    if (!m_pRotated || !sameCount) m_pRotated = std::make_unique_for_overwrite<int[]>(count);
    if (!m_pColourImage || !sameCount)
        m_pColourImage = std::make_unique_for_overwrite<std::uint8_t[]>(3 * count);

    const int* rotated = m_pRotated.get();
    Rotate(m_pResampled.get(), m_pRotated.get(), W, H, m_nOrientation);

    const cColourMapper mapper(m_Palette, low, high, flags, *this);
    int lo = 0, hi = 0;
    ValueRange(rotated, count, lo, hi);
    const long long range = static_cast<long long>(hi) - lo + 1;
    if (range <= n) {
        std::vector<std::uint32_t> table(static_cast<std::size_t>(range));
        const int base = lo;
        for (long long i = 0; i < range; ++i) table[i] = mapper.Map(static_cast<int>(base + i));
        const std::uint32_t* t = table.data();
        ColourPixels(rotated, count, m_pColourImage.get(), m_pIndex.get(),
                     [t, base](int v) { return t[v - base]; });
    } else {
        ColourPixels(rotated, count, m_pColourImage.get(), m_pIndex.get(),
                     [&mapper](int v) { return mapper.Map(v); });
    }

    m_nImageCount = n;
    return m_pColourImage.get();
}
