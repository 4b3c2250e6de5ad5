// AVX2 kernels of the image builder, compiled for that instruction set only here (the rest of
// the program stays baseline x86-64); they give exactly the bytes of the plain kernels.
#include "dez_image_kernels.h"

#if VAZ_IMAGE_AVX2
#include <immintrin.h>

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

struct S_Coefficients {
    __m256i F1, F2, b1, c1, b2, c2;
};

// Output row K of a cell: the two quadratics at K blended, scaled back and limited to 16 bits.
template <int F, int K>
VAZ_AVX2_INLINE void BlendRowK(const S_Coefficients& q, int* out, std::size_t dw, __m256i& lo, __m256i& hi) {
    const __m256i left = _mm256_add_epi32(q.F1, _mm256_add_epi32(MulC<K>(q.b1), MulC<K * K>(q.c1)));
    const __m256i right =
        _mm256_add_epi32(q.F2, _mm256_add_epi32(MulC<K - F>(q.b2), MulC<(K - F) * (K - F)>(q.c2)));
    const __m256i sum = _mm256_add_epi32(MulC<F - K>(left), MulC<K>(right));
    __m256i v = Div<2048 * F * F>(sum);
    v = _mm256_min_epi32(_mm256_max_epi32(v, _mm256_set1_epi32(-32768)), _mm256_set1_epi32(32767));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + K * dw), v);
    lo = _mm256_min_epi32(lo, v);
    hi = _mm256_max_epi32(hi, v);
    if constexpr (K + 1 < F) BlendRowK<F, K + 1>(q, out, dw, lo, hi);
}

VAZ_AVX2_INLINE __m256i Load(const int* p) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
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

// The same as the plain blend down, eight columns at a time; the last columns go through the
// plain kernel.
template <int F>
VAZ_AVX2 void Avx2BlendDown(const int* q0, const int* q1, const int* q2, const int* q3, int* out,
                            std::size_t dw, int tw, int& lo, int& hi) {
    __m256i vlo = _mm256_set1_epi32(lo), vhi = _mm256_set1_epi32(hi);
    int x = 0;
    for (; x + 8 <= tw; x += 8) {
        S_Coefficients q;
        const __m256i p0 = Load(q0 + x), p3 = Load(q3 + x);
        q.F1 = Load(q1 + x);
        q.F2 = Load(q2 + x);
        const __m256i d = _mm256_sub_epi32(q.F2, p0), e = _mm256_sub_epi32(p3, q.F1);
        q.b1 = Div<2 * F>(d);
        q.c1 = Div<F * F>(_mm256_sub_epi32(_mm256_sub_epi32(q.F2, Div<2>(d)), q.F1));
        q.b2 = Div<2 * F>(e);
        q.c2 = Div<F * F>(_mm256_sub_epi32(_mm256_sub_epi32(p3, Div<2>(e)), q.F2));
        BlendRowK<F, 0>(q, out + x, dw, vlo, vhi);
    }
    lo = ReduceMin(vlo);
    hi = ReduceMax(vhi);
    if (x < tw)
        PlainImageKernels().blendDown[F - 2](q0 + x, q1 + x, q2 + x, q3 + x, out + x, dw, tw - x, lo, hi);
}

VAZ_AVX2_INLINE void StorePixel(std::uint32_t e, std::uint8_t* colour, std::uint8_t* index) {
    colour[0] = static_cast<std::uint8_t>(e);
    colour[1] = static_cast<std::uint8_t>(e >> 8);
    colour[2] = static_cast<std::uint8_t>(e >> 16);
    *index = static_cast<std::uint8_t>(e >> 24);
}

// Eight pixels a step: their entries gathered from the table, the levels and the colour bytes
// picked out with byte shuffles and stored in three writes.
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
            const __m256i e = _mm256_i32gather_epi32(entries, at, 4);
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

const S_ImageKernels kAvx2Kernels = {
    {Avx2BlendDown<2>, Avx2BlendDown<3>, Avx2BlendDown<4>},
    Avx2Colour,
};

} // namespace

const S_ImageKernels& Avx2ImageKernels() {
    return kAvx2Kernels;
}

#endif
