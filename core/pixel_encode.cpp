#include "pixel_encode.h"

#include "dez.h"
#include "numeric.h"

void EncodePixels(const int* raw160x120, std::uint8_t* block38400) {
    // The stream runs three samples ahead of the rows and is mirrored left to right:
    // sample 160 r + c + 3 carries raw (r, 159 - c).
    for (int k = 0; k < kDezPixels; ++k) {
        std::int16_t v = 0;
        if (k >= 3) {
            const int r = (k - 3) / kDezWidth;
            const int c = (k - 3) % kDezWidth;
            v = SaturateInt16(raw160x120[r * kDezWidth + (kDezWidth - 1 - c)]);
        }
        const auto u = static_cast<std::uint16_t>(v);
        block38400[2 * k] = static_cast<std::uint8_t>(u >> 8);
        block38400[2 * k + 1] = static_cast<std::uint8_t>(u & 0xFF);
    }
}
