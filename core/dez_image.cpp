// Interpolated zoom, rotation, span mapping, palette colouring and isotherm tint.
// The plain kernels here are the reference; the AVX2 ones (dez_image_avx2.cpp) give the same
// bytes and are chosen at start when the processor has them.
#include "dez_image_kernels.h"

#include <algorithm>
#include <bit>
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

// Smallest and largest of n values, taken into lo and hi.
void ValueRange(const int* v, std::size_t n, int& lo, int& hi) {
    std::size_t i = 0;
#if defined(__SSE2__)
    if (n >= 8) {
        __m128i lo0 = _mm_set1_epi32(lo), hi0 = _mm_set1_epi32(hi), lo1 = lo0, hi1 = hi0;
        for (; i + 8 <= n; i += 8) {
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
        lo = *std::min_element(los, los + 4);
        hi = *std::max_element(his, his + 4);
    }
#endif
    for (; i < n; ++i) {
        lo = std::min(lo, v[i]);
        hi = std::max(hi, v[i]);
    }
}

// ---- Interpolation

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
    // Unrolled, the factors k, k k, f - k, ... are constants the compiler multiplies by cheaply.
#pragma GCC unroll 4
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

template <typename T, int FC>
void BlendDownRow(const T* q0, const T* q1, const T* q2, const T* q3, int* out, int fr, std::size_t dw,
                  int tw) {
    // Blocks of a fixed number of columns, which the compiler can turn into vector code.
    int x = 0;
    for (; x + kBlock <= tw; x += kBlock)
        BlendDown<T, FC, kBlock>(q0 + x, q1 + x, q2 + x, q3 + x, out + x, fr, dw);
    for (; x < tw; ++x) BlendDown<T, FC, 1>(q0 + x, q1 + x, q2 + x, q3 + x, out + x, fr, dw);
}

template <int F>
void PlainBlendDown(const int* q0, const int* q1, const int* q2, const int* q3, int* out, std::size_t dw,
                    int tw, int& lo, int& hi) {
    BlendDownRow<std::int32_t, F>(q0, q1, q2, q3, out, F, dw, tw);
    for (int k = 0; k < F; ++k) ValueRange(out + static_cast<std::size_t>(k) * dw, tw, lo, hi);
}

// Blends one source row across its cells: value j of cell c is the row's value at column c f + j.
template <typename T, int FC> void BlendAcross(const int* row, int w, int fr, T* out, int c0, int c1) {
    const int fi = FC ? FC : fr;
    const T f = fi, twoF = 2 * f, ff = f * f;
    for (int c = c0; c < c1; ++c) {
        const T p0 = T(row[ClampIndex(c - 1, w - 1)]) * 2048;
        const T p1 = T(row[c]) * 2048;
        const T p2 = T(row[c + 1]) * 2048;
        const T p3 = T(row[ClampIndex(c + 2, w - 1)]) * 2048;
        const T b1 = (p2 - p0) / twoF, c1 = (p2 - (p2 - p0) / 2 - p1) / ff;
        const T b2 = (p3 - p1) / twoF, c2 = (p3 - (p3 - p1) / 2 - p2) / ff;
        T* cell = out + static_cast<std::size_t>(c) * fi;
#pragma GCC unroll 4
        for (int j = 0; j < fi; ++j) {
            const T jj = j, jf = jj - f;
            cell[j] = (p1 + b1 * jj + c1 * jj * jj) * (f - jj) + (p2 + b2 * jf + c2 * jf * jf) * jj;
        }
    }
}

template <int F> void PlainBlendAcrossRow(const int* row, int w, int* out) {
    BlendAcross<std::int32_t, F>(row, w, F, out, 0, w - 1);
}

// The interpolation proper, split into two passes that give exactly the per-cell result:
// the blend across a cell depends only on the source row, the cell column and the column
// offset j, so it is computed once per source row ("across") and then blended down. Four
// across rows are live at a time, in a ring.
// T is the arithmetic type (32 bits when it cannot overflow, else 64); FC is the factor when
// known at compile time (0: use fr), which turns the divisions into multiplications; across and
// down are the kernels for 32-bit rows (null: the generic form).
template <typename T, int FC>
void InterpolateCells(const int* src, int* dst, int fr, int w, int h, S_ImageKernels::BlendAcross across1,
                      S_ImageKernels::BlendDown down, int& lo, int& hi) {
    const int fi = FC ? FC : fr;
    const int tw = (w - 1) * fi;
    const auto ring = std::make_unique_for_overwrite<T[]>(4 * static_cast<std::size_t>(tw));
    auto across = [&](int y) { return ring.get() + static_cast<std::size_t>(y & 3) * tw; };
    int made = 0; // across rows 0 .. made - 1 are done; the last four are in the ring
    const std::size_t dw = static_cast<std::size_t>(w) * fi;
    for (int r = 0; r + 1 < h; ++r) {
        for (const int last = std::min(r + 2, h - 1); made <= last; ++made) {
            const int* row = src + static_cast<std::size_t>(made) * w;
            if constexpr (sizeof(T) == 4 && FC != 0)
                across1(row, w, across(made));
            else
                BlendAcross<T, FC>(row, w, fi, across(made), 0, w - 1);
        }
        const T* q0 = across(ClampIndex(r - 1, h - 1));
        const T* q1 = across(r);
        const T* q2 = across(r + 1);
        const T* q3 = across(ClampIndex(r + 2, h - 1));
        // Source (r, c) lands at row r f + 1, column c f + f - 1.
        int* out = dst + static_cast<std::size_t>(r * fi + 1) * dw + (fi - 1);
        if constexpr (sizeof(T) == 4 && FC != 0) {
            down(q0, q1, q2, q3, out, dw, tw, lo, hi);
        } else {
            BlendDownRow<T, FC>(q0, q1, q2, q3, out, fi, dw, tw);
            for (int k = 0; k < fi; ++k) ValueRange(out + static_cast<std::size_t>(k) * dw, tw, lo, hi);
        }
    }
}

// ---- Colouring

#if defined(__SSE2__)
// The table entries of four values less the table's base.
inline __m128i Entries4(const std::uint32_t* entries, const std::uint32_t* at) {
    auto one = [&](int l) { return _mm_cvtsi32_si128(static_cast<int>(entries[at[l]])); };
    return _mm_unpacklo_epi64(_mm_unpacklo_epi32(one(0), one(1)), _mm_unpacklo_epi32(one(2), one(3)));
}

// The colour bytes of four entries B, G, R, L laid end to end in bytes 0 .. 11.
inline __m128i Bgr4(__m128i e) {
    // In each 64-bit lane the two entries' colour bytes next to each other in bytes 0 .. 5,
    const __m128i pairs = _mm_or_si128(_mm_and_si128(e, _mm_set1_epi64x(0xFFFFFF)),
                                       _mm_and_si128(_mm_srli_epi64(e, 8), _mm_set1_epi64x(0xFFFFFF000000)));
    // then the upper lane's six bytes moved down next to the lower lane's.
    const __m128i upper =
        _mm_and_si128(_mm_srli_si128(pairs, 2), _mm_set_epi32(0, -1, static_cast<int>(0xFFFF0000), 0));
    return _mm_or_si128(_mm_and_si128(pairs, _mm_set_epi32(0, 0, 0xFFFF, -1)), upper);
}
#endif

void PlainColour(const int* values, int* rotated, std::size_t n, const S_ColourTable& table,
                 std::uint8_t* colour, std::uint8_t* index) {
    std::size_t i = 0;
#if defined(__SSE2__)
    // Eight pixels a step: 24 colour bytes and 8 levels picked out of the entries with shifts and
    // masks, in four stores.
    for (; i + 8 <= n; i += 8) {
        const int* v = values + i;
        if (rotated) std::memcpy(rotated + i, v, 8 * sizeof(int));
        std::uint32_t at[8];
        bool inside = true;
#pragma GCC unroll 8
        for (int l = 0; l < 8; ++l) {
            at[l] = static_cast<std::uint32_t>(v[l]) - static_cast<std::uint32_t>(table.base);
            inside &= at[l] < table.size;
        }
        __m128i e0, e1;
        if (inside) {
            e0 = Entries4(table.entries, at);
            e1 = Entries4(table.entries, at + 4);
        } else {
            alignas(16) std::uint32_t e[8];
            for (int l = 0; l < 8; ++l) e[l] = table.Lookup(v[l]);
            e0 = _mm_load_si128(reinterpret_cast<const __m128i*>(e));
            e1 = _mm_load_si128(reinterpret_cast<const __m128i*>(e + 4));
        }
        const __m128i c0 = Bgr4(e0), c1 = Bgr4(e1);
        std::uint8_t* c = colour + 3 * i;
        _mm_storeu_si128(reinterpret_cast<__m128i*>(c), c0); // its last four bytes are written again next
        _mm_storel_epi64(reinterpret_cast<__m128i*>(c + 12), c1);
        const int last4 = _mm_cvtsi128_si32(_mm_srli_si128(c1, 8));
        std::memcpy(c + 20, &last4, 4);
        const __m128i levels = _mm_packs_epi32(_mm_srli_epi32(e0, 24), _mm_srli_epi32(e1, 24));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(index + i), _mm_packus_epi16(levels, levels));
    }
#endif
    for (; i < n; ++i) {
        if (rotated) rotated[i] = values[i];
        const std::uint32_t e = table.Lookup(values[i]);
        colour[3 * i] = static_cast<std::uint8_t>(e);
        colour[3 * i + 1] = static_cast<std::uint8_t>(e >> 8);
        colour[3 * i + 2] = static_cast<std::uint8_t>(e >> 16);
        index[i] = static_cast<std::uint8_t>(e >> 24);
    }
}

void PlainFillTable(const cColourMapper& mapper, int base, std::size_t n, std::uint32_t* out) {
    for (std::size_t i = 0; i < n; ++i)
        out[i] = mapper.Map(static_cast<int>(base + static_cast<long long>(i)));
}

const S_ImageKernels kPlainKernels = {
    {PlainBlendDown<2>, PlainBlendDown<3>, PlainBlendDown<4>},
    {PlainBlendAcrossRow<2>, PlainBlendAcrossRow<3>, PlainBlendAcrossRow<4>},
    PlainFillTable,
    PlainColour,
    ValueRange,
};

eImageKernels BestKernels() {
#if VAZ_IMAGE_AVX2
    // The choice may be made before the run-time library's own detection has run.
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx2")) return eImageKernels::Avx2;
#endif
    return eImageKernels::Plain;
}

eImageKernels g_eKernels = BestKernels();

const S_ImageKernels& Kernels() {
#if VAZ_IMAGE_AVX2
    if (g_eKernels == eImageKernels::Avx2) return Avx2ImageKernels();
#endif
    return kPlainKernels;
}

// ---- Rotation

#if defined(__SSE2__)
// Four rows of four values turned into four columns.
inline void Transpose4(__m128i& a, __m128i& b, __m128i& c, __m128i& d) {
    const __m128i ab0 = _mm_unpacklo_epi32(a, b), ab1 = _mm_unpackhi_epi32(a, b);
    const __m128i cd0 = _mm_unpacklo_epi32(c, d), cd1 = _mm_unpackhi_epi32(c, d);
    a = _mm_unpacklo_epi64(ab0, cd0);
    b = _mm_unpackhi_epi64(ab0, cd0);
    c = _mm_unpacklo_epi64(ab1, cd1);
    d = _mm_unpackhi_epi64(ab1, cd1);
}
#endif

// Rotated rows o .. o + rows - 1 of a quarter turn of the W x H array s: code 1 (kDown) turns
// the source's right column into the top row, code 3 its top row into the right column.
template <bool kDown> void TurnStrip(const int* s, int W, int H, int o, int rows, int* rot) {
    // Rotated row o + i holds source column col(i), read downwards for code 1, upwards for 3.
    auto col = [&](int i) { return kDown ? W - 1 - o - i : o + i; };
    int groups = 0, done = 0; // groups of four rotated rows made by blocks, and their length so far
#if defined(__SSE2__)
    // Four-by-four blocks, a group of four adjacent source columns each, all groups of the strip
    // for four source rows at a time so that each source line is used up while it is at hand.
    groups = rows / 4;
    const std::size_t w = W;
    for (; groups > 0 && done + 4 <= H; done += 4) {
        for (int g = 0; g < groups; ++g) {
            const int* in = s + done * w + (kDown ? col(4 * g + 3) : col(4 * g));
            __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in));
            __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + w));
            __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 2 * w));
            __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 3 * w));
            Transpose4(a, b, c, d);
            if (kDown) {
                // Source columns in rising order go to rotated rows in falling order.
                std::swap(a, d);
                std::swap(b, c);
            } else {
                a = _mm_shuffle_epi32(a, 0x1B);
                b = _mm_shuffle_epi32(b, 0x1B);
                c = _mm_shuffle_epi32(c, 0x1B);
                d = _mm_shuffle_epi32(d, 0x1B);
            }
            int* out = rot + static_cast<std::size_t>(4 * g) * H + (kDown ? done : H - 4 - done);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out), a);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + H), b);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 2 * H), c);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 3 * H), d);
        }
    }
#endif
    for (int i = 0; i < rows; ++i) {
        const int* in = s + col(i);
        int* out = rot + static_cast<std::size_t>(i) * H;
        for (int r = i < 4 * groups ? done : 0; r < H; ++r)
            out[kDown ? r : H - 1 - r] = in[static_cast<std::size_t>(r) * W];
    }
}

// Turns the W x H array s by the orientation code into rot (codes other than 1..3 act as 0)
// and colours it, a few rows at a time so that the colouring reads what the turn just wrote.
void TurnAndColour(const int* s, int W, int H, int code, int* rot, const S_ColourTable& table,
                   std::uint8_t* colour, std::uint8_t* index) {
    const S_ImageKernels& k = Kernels();
    const std::size_t n = static_cast<std::size_t>(W) * H;
    if (code == 1 || code == 3) {
        constexpr int kRows = 32;
        for (int o = 0; o < W; o += kRows) {
            const int rows = std::min(kRows, W - o);
            const std::size_t at = static_cast<std::size_t>(o) * H;
            if (code == 1)
                TurnStrip<true>(s, W, H, o, rows, rot + at);
            else
                TurnStrip<false>(s, W, H, o, rows, rot + at);
            k.colour(rot + at, nullptr, static_cast<std::size_t>(rows) * H, table, colour + 3 * at,
                     index + at);
        }
    } else if (code == 2) {
        constexpr std::size_t kChunk = 2048;
        for (std::size_t at = 0; at < n; at += kChunk) {
            const std::size_t m = std::min(kChunk, n - at);
            std::reverse_copy(s + (n - at - m), s + (n - at), rot + at);
            k.colour(rot + at, nullptr, m, table, colour + 3 * at, index + at);
        }
    } else {
        k.colour(s, rot, n, table, colour, index);
    }
}

// Zeroes the cells of a zoomed (w f) x (h f) array that the interpolation leaves unwritten.
void ZeroBorder(int* dst, int f, int w, int h) {
    const std::size_t W = static_cast<std::size_t>(w) * f, H = static_cast<std::size_t>(h) * f;
    if (f < 2) return;
    if (w < 2 || h < 2) {
        std::fill(dst, dst + W * H, 0);
        return;
    }
    const std::size_t lastRow = static_cast<std::size_t>(h - 1) * f; // the last row written
    std::fill(dst, dst + W, 0);
    for (std::size_t r = 1; r <= lastRow; ++r) {
        int* row = dst + r * W;
        std::fill(row, row + (f - 1), 0);
        row[W - 1] = 0;
    }
    std::fill(dst + (lastRow + 1) * W, dst + W * H, 0);
}

// Interpolate, and the range of the values it writes (lo > hi when it writes none).
void InterpolateRange(const int* src, int* dst, int f, int w, int h, int& lo, int& hi) {
    lo = std::numeric_limits<int>::max();
    hi = std::numeric_limits<int>::min();
    if (w <= 0 || h <= 0) return;
    const std::size_t count = static_cast<std::size_t>(w) * static_cast<std::size_t>(h);
    if (f < 2) {
        std::copy(src, src + count, dst);
        Kernels().valueRange(src, count, lo, hi);
        return;
    }
    if (w < 2 || h < 2) return;
    // 32-bit arithmetic does not overflow for 16-bit inputs at factors up to 4.
    int srcLo = lo, srcHi = hi;
    Kernels().valueRange(src, count, srcLo, srcHi);
    const bool fits16 = srcLo >= std::numeric_limits<std::int16_t>::min() &&
                        srcHi <= std::numeric_limits<std::int16_t>::max();
    const S_ImageKernels& k = Kernels();
    if (fits16 && f == 2)
        return InterpolateCells<std::int32_t, 2>(src, dst, f, w, h, k.blendAcross[0], k.blendDown[0], lo, hi);
    if (fits16 && f == 3)
        return InterpolateCells<std::int32_t, 3>(src, dst, f, w, h, k.blendAcross[1], k.blendDown[1], lo, hi);
    if (fits16 && f == 4)
        return InterpolateCells<std::int32_t, 4>(src, dst, f, w, h, k.blendAcross[2], k.blendDown[2], lo, hi);
    InterpolateCells<std::int64_t, 0>(src, dst, f, w, h, nullptr, nullptr, lo, hi);
}

} // namespace

cColourMapper::cColourMapper(const cColourPalette& pal, int low, int high, int flags, const cDEZ& dez)
    : m_nLow(low), m_bFlat(high == low), m_bBlue(flags & kIsothermBlue), m_bRed(flags & kIsothermRed),
      m_nBlueLow(dez.m_nIsoBlueLow), m_nBlueHigh(dez.m_nIsoBlueHigh), m_nRedLow(dez.m_nIsoRedLow),
      m_nRedHigh(dez.m_nIsoRedHigh) {
    m_dScale = m_bFlat ? 0.0 : 255.0 / static_cast<double>(static_cast<long long>(high) - low);
    auto pack = [](int b, int g, int r, int level) {
        return std::uint32_t(b) | (std::uint32_t(g) << 8) | (std::uint32_t(r) << 16) |
               (std::uint32_t(level) << 24);
    };
    for (int level = 0; level < 256; ++level) {
        const auto L = static_cast<std::uint8_t>(level);
        const int r = pal.GetRed(L), g = pal.GetGreen(L), b = pal.GetBlue(L);
        const int br = TruncToInt(0.4 * r), bg = TruncToInt(0.4 * g), bb = TruncToInt(0.4 * b) + 153;
        m_Packed[0][level] = pack(b, g, r, level);
        m_Packed[1][level] = pack(bb, bg, br, level);
        m_Packed[2][level] = pack(TruncToInt(0.4 * b), TruncToInt(0.4 * g), TruncToInt(0.4 * r) + 153, level);
        m_Packed[3][level] =
            pack(TruncToInt(0.4 * bb), TruncToInt(0.4 * bg), TruncToInt(0.4 * br) + 153, level);
    }
}

void PlainBlendAcross(int f, const int* row, int w, int c0, int c1, int* out) {
    if (f == 2) BlendAcross<std::int32_t, 2>(row, w, f, out, c0, c1);
    if (f == 3) BlendAcross<std::int32_t, 3>(row, w, f, out, c0, c1);
    if (f == 4) BlendAcross<std::int32_t, 4>(row, w, f, out, c0, c1);
}

const S_ImageKernels& PlainImageKernels() {
    return kPlainKernels;
}

eImageKernels ActiveImageKernels() {
    return g_eKernels;
}

bool UseImageKernels(eImageKernels kernels) {
    if (kernels == eImageKernels::Avx2 && BestKernels() != eImageKernels::Avx2) return false;
    g_eKernels = kernels;
    return true;
}

void Interpolate(const int* src, int* dst, int f, int w, int h) {
    int lo = 0, hi = 0;
    InterpolateRange(src, dst, f, w, h, lo, hi);
}

cColourPalette* cDEZ::SetPalette(const cColourPalette& palette) {
    m_Palette.Assign(palette);
    return &m_Palette;
}

void cDEZ::KeepResampled() {
    if (m_pResampled) {
        m_Spare.resampled = std::move(m_pResampled);
        m_Spare.resampledCount =
            static_cast<std::size_t>(m_nResampledW) * static_cast<std::size_t>(m_nResampledH) *
            static_cast<std::size_t>(m_nResampledFactor) * static_cast<std::size_t>(m_nResampledFactor);
    }
    m_nResampledW = m_nResampledH = m_nResampledFactor = 0;
}

int* cDEZ::Resample(int w, int h, int f) {
    if (!m_bLoaded || !m_pRaw || !ValidSize(w, h)) return nullptr;
    f = ClampFactor(f);
    const int n = w * h * f * f;
    // The array is kept while its size stays; the cells the interpolation never writes are zeroed.
    const bool keep =
        m_pResampled && m_nResampledW * m_nResampledH * m_nResampledFactor * m_nResampledFactor == n;
    if (!keep) {
        KeepResampled();
        m_pResampled = TakeSpare(m_Spare.resampled, m_Spare.resampledCount, static_cast<std::size_t>(n));
    }
    ZeroBorder(m_pResampled.get(), f, w, h);
    int lo = 0, hi = 0;
    InterpolateRange(m_pRaw.get(), m_pResampled.get(), f, w, h, lo, hi);
    // The zero border belongs to the array's values too.
    m_nResampledMin = f > 1 ? std::min(lo, 0) : lo;
    m_nResampledMax = f > 1 ? std::max(hi, 0) : hi;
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
    if (!m_pIndex || !sameCount) m_pIndex = TakeSpare(m_Spare.index, m_Spare.imageCount, count);
    if (!m_pRotated || !sameCount) m_pRotated = TakeSpare(m_Spare.rotated, m_Spare.imageCount, count);
    if (!m_pColourImage || !sameCount)
        m_pColourImage = TakeSpare(m_Spare.colourImage, 3 * m_Spare.imageCount, 3 * count);

    // A table over the values' range replaces the per-pixel arithmetic when the range is no
    // larger than the image; both give the same bytes, and a value outside the table (an array
    // changed behind the record's back) still gets its colour from the mapper.
    const cColourMapper mapper(m_Palette, low, high, flags, *this);
    S_ColourTable table;
    table.mapper = &mapper;
    std::vector<std::uint32_t> entries;
    const long long range = static_cast<long long>(m_nResampledMax) - m_nResampledMin + 1;
    if (range > 0 && range <= n) {
        entries.resize(static_cast<std::size_t>(range));
        Kernels().fillTable(mapper, m_nResampledMin, entries.size(), entries.data());
        table = {entries.data(), m_nResampledMin, static_cast<std::uint32_t>(range), &mapper};
    }
    TurnAndColour(m_pResampled.get(), W, H, m_nOrientation, m_pRotated.get(), table, m_pColourImage.get(),
                  m_pIndex.get());

    m_nImageCount = n;
    return m_pColourImage.get();
}
