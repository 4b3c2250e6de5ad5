// Defined conversions used across the core: every double-to-integer conversion truncates
// toward zero and saturates, NaN gives 0.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>

inline int TruncToInt(double v) {
    if (std::isnan(v)) return 0;
    if (v >= 2147483647.0) return std::numeric_limits<int>::max();
    if (v <= -2147483648.0) return std::numeric_limits<int>::min();
    return static_cast<int>(v);
}

inline std::int16_t SaturateInt16(long long v) {
    if (v > 32767) return 32767;
    if (v < -32768) return -32768;
    return static_cast<std::int16_t>(v);
}

inline std::int16_t TruncToInt16(double v) {
    return SaturateInt16(TruncToInt(v));
}

// Division rounding toward negative infinity (b > 0).
inline int FloorDiv(int a, int b) {
    int q = a / b;
    return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}
