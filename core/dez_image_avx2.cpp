// AVX2 kernels of the image builder, compiled for that instruction set only here (the rest of
// the program stays baseline x86-64); they give exactly the bytes of the plain kernels.
#include "dez_image_kernels.h"

#if VAZ_IMAGE_AVX2
#include <immintrin.h>

#include <algorithm>

#define VAZ_AVX2 __attribute__((target("avx2")))
#define VAZ_AVX2_INLINE __attribute__((target("avx2"), always_inline)) inline

namespace {

// Signed 32-bit division by the constant D, truncating toward zero, in every lane.
template <int D> VAZ_AVX2_INLINE __m256i Div(__m256i n) {
    static_assert(D > 1);
    if constexpr ((D & (D - 1)) == 0) {
        constexpr int s = __builtin_ctz(D);
        const __m256i bias = _mm256_srli_epi32(_mm256_srai_epi32(n, 31), 32 - s);
        return _mm256_srai_epi32(_mm256_add_epi32(n, bias), s);
    } else {
        constexpr S_DivMagic m = DivMagic(D);
        const __m256i mul = _mm256_set1_epi32(m.mul);
        const __m256i even = _mm256_srli_epi64(_mm256_mul_epi32(n, mul), 32);
        const __m256i odd = _mm256_mul_epi32(_mm256_srli_epi64(n, 32), mul);
        __m256i q = _mm256_blend_epi32(even, odd, 0xAA);
        if constexpr (m.mul < 0) q = _mm256_add_epi32(q, n);
        q = _mm256_srai_epi32(q, m.shift);
        return _mm256_add_epi32(q, _mm256_srli_epi32(n, 31));
    }
}

// x times the constant C.
template <int C> VAZ_AVX2_INLINE __m256i MulC(__m256i x) {
    if constexpr (C == 0)
        return _mm256_setzero_si256();
    else if constexpr (C == 1)
        return x;
    else if constexpr (C > 0 && (C & (C - 1)) == 0)
        return _mm256_slli_epi32(x, __builtin_ctz(C));
    else
        return _mm256_mullo_epi32(x, _mm256_set1_epi32(C));
}

VAZ_AVX2_INLINE __m256i Load(const int* p) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}

// The two quadratics of a cell side, from the four values around it.
struct S_Coefficients {
    __m256i F1, F2, b1, c1, b2, c2;
};

template <int F> VAZ_AVX2_INLINE S_Coefficients Coefficients(__m256i p0, __m256i p1, __m256i p2, __m256i p3) {
    S_Coefficients q;
    q.F1 = p1;
    q.F2 = p2;
    const __m256i d = _mm256_sub_epi32(p2, p0), e = _mm256_sub_epi32(p3, p1);
    q.b1 = Div<2 * F>(d);
    q.c1 = Div<F * F>(_mm256_sub_epi32(_mm256_sub_epi32(p2, Div<2>(d)), p1));
    q.b2 = Div<2 * F>(e);
    q.c2 = Div<F * F>(_mm256_sub_epi32(_mm256_sub_epi32(p3, Div<2>(e)), p2));
    return q;
}

// The two quadratics at offset K blended, weighted F - K and K.
template <int F, int K> VAZ_AVX2_INLINE __m256i Blend(const S_Coefficients& q) {
    const __m256i left = _mm256_add_epi32(q.F1, _mm256_add_epi32(MulC<K>(q.b1), MulC<K * K>(q.c1)));
    const __m256i right =
        _mm256_add_epi32(q.F2, _mm256_add_epi32(MulC<K - F>(q.b2), MulC<(K - F) * (K - F)>(q.c2)));
    return _mm256_add_epi32(MulC<F - K>(left), MulC<K>(right));
}

// Output row K of a cell: the blend scaled back and limited to 16 bits.
template <int F, int K>
VAZ_AVX2_INLINE void BlendRowK(const S_Coefficients& q, int* out, std::size_t dw, __m256i& lo, __m256i& hi) {
    __m256i v = Div<2048 * F * F>(Blend<F, K>(q));
    v = _mm256_min_epi32(_mm256_max_epi32(v, _mm256_set1_epi32(-32768)), _mm256_set1_epi32(32767));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + K * dw), v);
    lo = _mm256_min_epi32(lo, v);
    hi = _mm256_max_epi32(hi, v);
    if constexpr (K + 1 < F) BlendRowK<F, K + 1>(q, out, dw, lo, hi);
}

// Lanes of output vector K of an interleave of F vectors (cell-major, offset-minor) that come
// from vector J.
template <int F, int K, int J> constexpr int InterleaveMask() {
    int m = 0;
    for (int l = 0; l < 8; ++l) m |= (8 * K + l) % F == J ? 1 << l : 0;
    return m;
}

// Output vector K of the F vectors a[j] (one lane a cell) laid out as cell 0's F values, cell 1's, ...
template <int F, int K> VAZ_AVX2_INLINE __m256i Interleave(const __m256i* a) {
    const __m256i at = _mm256_setr_epi32((8 * K) / F, (8 * K + 1) / F, (8 * K + 2) / F, (8 * K + 3) / F,
                                         (8 * K + 4) / F, (8 * K + 5) / F, (8 * K + 6) / F, (8 * K + 7) / F);
    // The masks are named first: some compilers define the blend as a macro.
    constexpr int from1 = InterleaveMask<F, K, 1>(), from2 = InterleaveMask<F, K, 2>();
    constexpr int from3 = InterleaveMask<F, K, 3>();
    __m256i r = _mm256_permutevar8x32_epi32(a[0], at);
    r = _mm256_blend_epi32(r, _mm256_permutevar8x32_epi32(a[1], at), from1);
    if constexpr (F > 2) r = _mm256_blend_epi32(r, _mm256_permutevar8x32_epi32(a[2], at), from2);
    if constexpr (F > 3) r = _mm256_blend_epi32(r, _mm256_permutevar8x32_epi32(a[3], at), from3);
    return r;
}

template <int F, int K> VAZ_AVX2_INLINE void StoreInterleaved(const __m256i* a, int* out) {
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 8 * K), Interleave<F, K>(a));
    if constexpr (K + 1 < F) StoreInterleaved<F, K + 1>(a, out);
}

template <int F, int K> VAZ_AVX2_INLINE void BlendAll(const S_Coefficients& q, __m256i* a) {
    a[K] = Blend<F, K>(q);
    if constexpr (K + 1 < F) BlendAll<F, K + 1>(q, a);
}

// Eight cells from c on blended across, the values scaled by 2048 (a shift by 11); their
// neighbours need no clamping.
template <int F> VAZ_AVX2_INLINE void AcrossCells(const int* row, int c, int* out) {
    const __m256i p0 = _mm256_slli_epi32(Load(row + c - 1), 11), p1 = _mm256_slli_epi32(Load(row + c), 11);
    const __m256i p2 = _mm256_slli_epi32(Load(row + c + 1), 11),
                  p3 = _mm256_slli_epi32(Load(row + c + 2), 11);
    __m256i a[F];
    BlendAll<F, 0>(Coefficients<F>(p0, p1, p2, p3), a);
    StoreInterleaved<F, 0>(a, out + c * F);
}

// The same as the plain blend across, eight cells at a time where the four neighbours of each
// need no clamping, the last eight of those again where they do not fill a step; the first and
// the last cell go through the plain code.
template <int F> VAZ_AVX2 void Avx2BlendAcross(const int* row, int w, int* out) {
    int c = 1;
    PlainBlendAcross(F, row, w, 0, std::min(c, w - 1), out);
    for (; c + 8 <= w - 2; c += 8) AcrossCells<F>(row, c, out);
    if (c < w - 2 && w - 10 >= 1) {
        AcrossCells<F>(row, w - 10, out);
        c = w - 2;
    }
    if (c < w - 1) PlainBlendAcross(F, row, w, c, w - 1, out);
}

VAZ_AVX2_INLINE int ReduceMin(__m256i v) {
    __m128i m = _mm_min_epi32(_mm256_castsi256_si128(v), _mm256_extracti128_si256(v, 1));
    m = _mm_min_epi32(m, _mm_shuffle_epi32(m, 0x4E));
    m = _mm_min_epi32(m, _mm_shuffle_epi32(m, 0xB1));
    return _mm_cvtsi128_si32(m);
}

VAZ_AVX2_INLINE int ReduceMax(__m256i v) {
    __m128i m = _mm_max_epi32(_mm256_castsi256_si128(v), _mm256_extracti128_si256(v, 1));
    m = _mm_max_epi32(m, _mm_shuffle_epi32(m, 0x4E));
    m = _mm_max_epi32(m, _mm_shuffle_epi32(m, 0xB1));
    return _mm_cvtsi128_si32(m);
}

// Eight columns from x on blended down.
template <int F>
VAZ_AVX2_INLINE void DownColumns(const int* q0, const int* q1, const int* q2, const int* q3, int x, int* out,
                                 std::size_t dw, __m256i& lo, __m256i& hi) {
    const S_Coefficients q = Coefficients<F>(Load(q0 + x), Load(q1 + x), Load(q2 + x), Load(q3 + x));
    BlendRowK<F, 0>(q, out + x, dw, lo, hi);
}

// The same as the plain blend down, eight columns at a time, the last eight again where they do
// not fill a step; rows shorter than eight go through the plain kernel.
template <int F>
VAZ_AVX2 void Avx2BlendDown(const int* q0, const int* q1, const int* q2, const int* q3, int* out,
                            std::size_t dw, int tw, int& lo, int& hi) {
    if (tw < 8) return PlainImageKernels().blendDown[F - 2](q0, q1, q2, q3, out, dw, tw, lo, hi);
    __m256i vlo = _mm256_set1_epi32(lo), vhi = _mm256_set1_epi32(hi);
    int x = 0;
    for (; x + 8 <= tw; x += 8) DownColumns<F>(q0, q1, q2, q3, x, out, dw, vlo, vhi);
    if (x < tw) DownColumns<F>(q0, q1, q2, q3, tw - 8, out, dw, vlo, vhi);
    lo = ReduceMin(vlo);
    hi = ReduceMax(vhi);
}

VAZ_AVX2_INLINE void StorePixel(std::uint32_t e, std::uint8_t* colour, std::uint8_t* index) {
    colour[0] = static_cast<std::uint8_t>(e);
    colour[1] = static_cast<std::uint8_t>(e >> 8);
    colour[2] = static_cast<std::uint8_t>(e >> 16);
    *index = static_cast<std::uint8_t>(e >> 24);
}

// Eight pixels a step: their entries loaded from the table (eight loads beat a gather here), the levels and
// the colour bytes picked out with byte shuffles and stored in three writes.
VAZ_AVX2 void Avx2Colour(const int* values, int* rotated, std::size_t n, const S_ColourTable& table,
                         std::uint8_t* colour, std::uint8_t* index) {
    std::size_t i = 0;
    if (table.size > 0) {
        const __m256i base = _mm256_set1_epi32(table.base);
        const __m256i last = _mm256_set1_epi32(static_cast<int>(table.size - 1));
        const __m256i bgr = _mm256_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1, //
                                             0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1);
        const __m256i lvl = _mm256_setr_epi8(3, 7, 11, 15, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, //
                                             3, 7, 11, 15, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1);
        const __m256i joinBgr = _mm256_setr_epi32(0, 1, 2, 4, 5, 6, 3, 7);
        const __m256i joinLvl = _mm256_setr_epi32(0, 4, 1, 2, 3, 5, 6, 7);
        const int* entries = reinterpret_cast<const int*>(table.entries);
        for (; i + 8 <= n; i += 8) {
            const __m256i v = Load(values + i);
            if (rotated) _mm256_storeu_si256(reinterpret_cast<__m256i*>(rotated + i), v);
            const __m256i at = _mm256_sub_epi32(v, base);
            const __m256i inside = _mm256_cmpeq_epi32(_mm256_max_epu32(at, last), last);
            std::uint8_t* c = colour + 3 * i;
            if (_mm256_movemask_epi8(inside) != -1) {
                for (int l = 0; l < 8; ++l) StorePixel(table.Lookup(values[i + l]), c + 3 * l, index + i + l);
                continue;
            }
            // Indices from the register, two to a 64-bit lane.
            const __m128i atLo = _mm256_castsi256_si128(at), atHi = _mm256_extracti128_si256(at, 1);
            const auto a = static_cast<std::uint64_t>(_mm_cvtsi128_si64(atLo));
            const auto b = static_cast<std::uint64_t>(_mm_extract_epi64(atLo, 1));
            const auto c2 = static_cast<std::uint64_t>(_mm_cvtsi128_si64(atHi));
            const auto d = static_cast<std::uint64_t>(_mm_extract_epi64(atHi, 1));
            const __m256i e = _mm256_setr_epi32(entries[static_cast<std::uint32_t>(a)], entries[a >> 32],
                                                entries[static_cast<std::uint32_t>(b)], entries[b >> 32],
                                                entries[static_cast<std::uint32_t>(c2)], entries[c2 >> 32],
                                                entries[static_cast<std::uint32_t>(d)], entries[d >> 32]);
            const __m256i packed = _mm256_permutevar8x32_epi32(_mm256_shuffle_epi8(e, bgr), joinBgr);
            const __m256i levels = _mm256_permutevar8x32_epi32(_mm256_shuffle_epi8(e, lvl), joinLvl);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(c), _mm256_castsi256_si128(packed));
            _mm_storel_epi64(reinterpret_cast<__m128i*>(c + 16), _mm256_extracti128_si256(packed, 1));
            _mm_storel_epi64(reinterpret_cast<__m128i*>(index + i), _mm256_castsi256_si128(levels));
        }
    }
    for (; i < n; ++i) {
        if (rotated) rotated[i] = values[i];
        StorePixel(table.Lookup(values[i]), colour + 3 * i, index + i);
    }
}

// Levels of four values: the span arithmetic of the mapper in double precision, lane by lane.
VAZ_AVX2_INLINE __m128i Levels4(__m128i v, __m256d low, __m256d scale) {
    const __m256d d = _mm256_mul_pd(_mm256_sub_pd(_mm256_cvtepi32_pd(v), low), scale);
    return _mm256_cvttpd_epi32(_mm256_min_pd(_mm256_max_pd(d, _mm256_setzero_pd()), _mm256_set1_pd(255.0)));
}

// v inside lo .. hi, when on.
VAZ_AVX2_INLINE __m256i InBand(__m256i v, int lo, int hi, bool on) {
    if (!on) return _mm256_setzero_si256();
    const __m256i above = _mm256_cmpgt_epi32(_mm256_set1_epi32(lo), v);
    const __m256i below = _mm256_cmpgt_epi32(v, _mm256_set1_epi32(hi));
    return _mm256_andnot_si256(_mm256_or_si256(above, below), _mm256_set1_epi32(-1));
}

VAZ_AVX2 void Avx2FillTable(const cColourMapper& m, int base, std::size_t n, std::uint32_t* out) {
    const __m256d low = _mm256_set1_pd(m.m_nLow), scale = _mm256_set1_pd(m.m_dScale);
    const int* packed = reinterpret_cast<const int*>(&m.m_Packed[0][0]);
    std::size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        const __m256i v = _mm256_add_epi32(_mm256_set1_epi32(static_cast<int>(base + i)),
                                           _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7));
        const __m256i level = _mm256_setr_m128i(Levels4(_mm256_castsi256_si128(v), low, scale),
                                                Levels4(_mm256_extracti128_si256(v, 1), low, scale));
        const __m256i band = _mm256_or_si256(
            _mm256_and_si256(InBand(v, m.m_nBlueLow, m.m_nBlueHigh, m.m_bBlue), _mm256_set1_epi32(256)),
            _mm256_and_si256(InBand(v, m.m_nRedLow, m.m_nRedHigh, m.m_bRed), _mm256_set1_epi32(512)));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i),
                            _mm256_i32gather_epi32(packed, _mm256_add_epi32(band, level), 4));
    }
    for (; i < n; ++i) out[i] = m.Map(static_cast<int>(base + static_cast<long long>(i)));
}

VAZ_AVX2 void Avx2ValueRange(const int* values, std::size_t n, int& lo, int& hi) {
    std::size_t i = 0;
    if (n >= 8) {
        __m256i vlo = _mm256_set1_epi32(lo), vhi = _mm256_set1_epi32(hi);
        for (; i + 8 <= n; i += 8) {
            const __m256i v = Load(values + i);
            vlo = _mm256_min_epi32(vlo, v);
            vhi = _mm256_max_epi32(vhi, v);
        }
        lo = ReduceMin(vlo);
        hi = ReduceMax(vhi);
    }
    for (; i < n; ++i) {
        lo = std::min(lo, values[i]);
        hi = std::max(hi, values[i]);
    }
}

const S_ImageKernels kAvx2Kernels = {
    {Avx2BlendDown<2>, Avx2BlendDown<3>, Avx2BlendDown<4>},
    {Avx2BlendAcross<2>, Avx2BlendAcross<3>, Avx2BlendAcross<4>},
    Avx2FillTable,
    Avx2Colour,
    Avx2ValueRange,
};

} // namespace

const S_ImageKernels& Avx2ImageKernels() {
    return kAvx2Kernels;
}

#endif
