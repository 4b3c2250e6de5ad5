// The imager's pixel stream from a raw array: the inverse of cDEZ::UnpackPixels.
#pragma once

#include <cstdint>

// Writes the 38400-byte pixel block (19200 big-endian 16-bit samples) whose unpacking gives
// back raw160x120 (row-major, 160 to a row) at every pixel the decoder takes from the stream.
// Values outside the 16-bit range are saturated.
//
// The decoder derives some raw pixels instead of reading them, so whatever the caller puts
// there comes back as a copy of a neighbour:
//   - column 159 of every row repeats column 158;
//   - row 119 repeats row 118;
//   - row 118, columns 0..2 repeat row 117, columns 0..2.
// Stream samples the decoder never reads still carry the caller's values where the imager
// would have sent them (and zeros in the first three samples).
void EncodePixels(const int* raw160x120, std::uint8_t* block38400);

// True when unpacking makes raw pixel (row, col) a copy of another one (see above).
constexpr bool IsDerivedRawPixel(int row, int col) {
    return col == 159 || row == 119 || (row == 118 && col <= 2);
}
