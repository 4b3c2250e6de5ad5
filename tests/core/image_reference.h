// Plain forms of the image algorithms and the fixtures the image tests share.
#pragma once

#include "dez.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

namespace image_reference {

// Plain forms of the algorithms, cell by cell and pixel by pixel, as the reference for the
// fast code. 64-bit arithmetic gives the 32-bit results wherever those do not overflow.

inline long long Sat16(long long v) {
    // Overshoot beside a steep step is held at the 16-bit limits instead of wrapping, so 40000
    // becomes 32767.
    return std::clamp(v, -32768LL, 32767LL);
}

// Enlarges w by h samples f times into dst, which must hold w * f by h * f values. For f of 2 or
// more the cells write rows 1 to (h - 1) * f and columns f - 1 to w * f - 2; the border outside
// keeps what the caller put there.
inline void PlainInterpolate(const int* src, int* dst, int f, int w, int h) {
    if (f < 2) {
        std::copy(src, src + w * h, dst);
        return;
    }
    using I = long long;
    for (int r = 0; r <= h - 2; ++r) {
        for (int c = 0; c <= w - 2; ++c) {
            I A1[4], A2[4], B1[4], B2[4], C1[4], C2[4];
            for (int i = 0; i < 4; ++i) {
                // Rows and columns outside the source repeat the nearest edge sample, so the four
                // by four window exists for border cells too.
                const int ri = std::clamp(r - 1 + i, 0, h - 1);
                I P[4];
                for (int m = 0; m < 4; ++m) P[m] = I(src[ri * w + std::clamp(c - 1 + m, 0, w - 1)]) * 2048;
                A1[i] = P[1];
                A2[i] = P[2];
                // One parabola runs through P[0], P[1], P[2] and the other through P[1], P[2],
                // P[3]. Each division truncates at this point, so regrouping the terms changes low
                // bits of the result.
                B1[i] = (P[2] - P[0]) / (2 * f);
                C1[i] = (P[2] - (P[2] - P[0]) / 2 - P[1]) / (f * f);
                B2[i] = (P[3] - P[1]) / (2 * f);
                C2[i] = (P[3] - (P[3] - P[1]) / 2 - P[2]) / (f * f);
            }
            for (int j = 0; j < f; ++j) {
                I F[4];
                // The parabolas are blended with weights f - j and j, which leaves F scaled by f.
                // For samples 0, 0, 10, 10 with f = 2 and j = 1 they give 7680 and 12800, so F is
                // 20480, and equal rows then yield 5.
                for (int i = 0; i < 4; ++i)
                    F[i] = (A1[i] + B1[i] * j + C1[i] * j * j) * (f - j) +
                           (A2[i] + B2[i] * (j - f) + C2[i] * (j - f) * (j - f)) * j;
                // The same two-parabola blend, now down the four row results. It adds a second
                // factor f, hence the final division by 2048 * f * f.
                const I D = F[2] - F[0], E = F[3] - F[1];
                const I b1 = D / (2 * f), c1 = (F[2] - D / 2 - F[1]) / (f * f);
                const I b2 = E / (2 * f), c2 = (F[3] - E / 2 - F[2]) / (f * f);
                for (int k = 0; k < f; ++k) {
                    const I V = ((F[1] + b1 * k + c1 * k * k) * (f - k) +
                                 (F[2] + b2 * (k - f) + c2 * (k - f) * (k - f)) * k) /
                                (I(2048) * f * f);
                    // At j = k = 0 the source sample comes back unchanged, placed at row r * f + 1
                    // and column c * f + f - 1.
                    dst[(r * f + 1 + k) * (w * f) + c * f + (f - 1) + j] = static_cast<int>(Sat16(V));
                }
            }
        }
    }
}

// Both ends are inclusive, so a default band of 0 to 0 still tints pixels whose value is exactly 0
// once its flag is set.
struct Bands {
    int blueLow = 0, blueHigh = 0, redLow = 0, redHigh = 0;
};

struct Image {
    std::vector<int> rotated;
    std::vector<std::uint8_t> levels;
    std::vector<std::uint8_t> colour; // B, G, R per pixel
};

// Rotates the raw values first, then derives level and colour from the rotated array, so the three
// results share one pixel order. s must hold W * H values.
inline Image PlainBuild(const std::vector<int>& s, int W, int H, int code, int low, int high, int flags,
                        const cColourPalette& pal, const Bands& bands) {
    const int n = W * H;
    Image img{std::vector<int>(n), std::vector<std::uint8_t>(n), std::vector<std::uint8_t>(3 * n)};
    if (code < 1 || code > 3) code = 0;
    for (int r = 0; r < H; ++r) {
        for (int c = 0; c < W; ++c) {
            const int v = s[r * W + c];
            switch (code) {
            case 0:
                img.rotated[r * W + c] = v;
                break;
            case 1:
                // A quarter turn anticlockwise: the source's top right corner comes first, and
                // rows are now H long.
                img.rotated[(W - 1 - c) * H + r] = v;
                break;
            case 2:
                img.rotated[(H - 1 - r) * W + (W - 1 - c)] = v;
                break;
            case 3:
                // A quarter turn clockwise: the source's top left corner lands at the end of the
                // first row.
                img.rotated[c * H + (H - 1 - r)] = v;
                break;
            }
        }
    }
    for (int i = 0; i < n; ++i) {
        const int v = img.rotated[i];
        int level = 0;
        // Equal limits would divide by zero, so the whole image gets level 0. With 0 to 10, value
        // 5 gives 127.5, cut to 127.
        if (high != low) {
            const double k = 255.0 / double(static_cast<long long>(high) - low);
            const double t = std::trunc(double(static_cast<long long>(v) - low) * k);
            level = t >= 255 ? 255 : (t <= 0 ? 0 : static_cast<int>(t));
        }
        const auto L = static_cast<std::uint8_t>(level);
        int R = pal.GetRed(L), G = pal.GetGreen(L), B = pal.GetBlue(L);
        // Bands test the raw value, not the level. 0.4 * 255 + 153 is 255, so the tint cannot
        // overflow a byte.
        if ((flags & 1) && bands.blueLow <= v && v <= bands.blueHigh) {
            R = static_cast<int>(0.4 * R);
            G = static_cast<int>(0.4 * G);
            B = static_cast<int>(0.4 * B) + 153;
        }
        // Where bands overlap, red tints the already blue result: white becomes 102, 102, 255 and
        // then 193, 40, 102 in R, G, B.
        if ((flags & 2) && bands.redLow <= v && v <= bands.redHigh) {
            R = static_cast<int>(0.4 * R) + 153;
            G = static_cast<int>(0.4 * G);
            B = static_cast<int>(0.4 * B);
        }
        img.levels[i] = L;
        img.colour[3 * i] = static_cast<std::uint8_t>(B);
        img.colour[3 * i + 1] = static_cast<std::uint8_t>(G);
        img.colour[3 * i + 2] = static_cast<std::uint8_t>(R);
    }
    return img;
}

// Fixtures

// A loaded record holding raw values without a parsed file behind it.
inline void Load(cDEZ& dez, const std::vector<int>& raw) {
    // The copy is not bounded by the new array, so raw may hold at most kDezPixels values.
    dez.m_pRaw = std::make_unique<int[]>(kDezPixels);
    std::copy(raw.begin(), raw.end(), dez.m_pRaw.get());
    dez.m_bLoaded = true;
}

inline void SetBands(cDEZ& dez, const Bands& b) {
    dez.m_nIsoBlueLow = static_cast<std::int16_t>(b.blueLow);
    dez.m_nIsoBlueHigh = static_cast<std::int16_t>(b.blueHigh);
    dez.m_nIsoRedLow = static_cast<std::int16_t>(b.redLow);
    dez.m_nIsoRedHigh = static_cast<std::int16_t>(b.redHigh);
}

enum class Scene { Smooth, Noise, Extremes };

inline std::vector<int> MakeScene(Scene scene, std::mt19937& rng) {
    std::vector<int> raw(kDezPixels);
    std::uniform_int_distribution<int> any(-32768, 32767);
    for (int y = 0; y < kDezHeight; ++y) {
        for (int x = 0; x < kDezWidth; ++x) {
            int v = 0;
            switch (scene) {
            case Scene::Smooth: {
                const int dx = x - 100, dy = y - 40;
                // A slanted ramp with a raised disc of radius about 17; its centre is 2500 + 700 -
                // 160 + 3000 = 6040.
                v = 2500 + 7 * x - 4 * y + (dx * dx + dy * dy < 300 ? 3000 : 0);
                break;
            }
            case Scene::Noise:
                v = any(rng);
                break;
            case Scene::Extremes:
                v = (any(rng) & 1) ? 32767 : -32768;
                break;
            }
            raw[y * kDezWidth + x] = v;
        }
    }
    return raw;
}

inline void ExpectImage(const cDEZ& dez, const Image& want) {
    const int n = static_cast<int>(want.levels.size());
    // The count comes first so that the comparisons below do not run past a smaller image. A fatal
    // failure leaves only this function, and the calling test carries on.
    ASSERT_EQ(dez.m_nImageCount, n);
    ASSERT_TRUE(std::equal(want.rotated.begin(), want.rotated.end(), dez.m_pRotated.get()));
    ASSERT_TRUE(std::equal(want.levels.begin(), want.levels.end(), dez.m_pIndex.get()));
    ASSERT_TRUE(std::equal(want.colour.begin(), want.colour.end(), dez.m_pColourImage.get()));
}

} // namespace image_reference
