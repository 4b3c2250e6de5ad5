// Reading a bitmap's pixels as a device-independent bitmap at a chosen depth (GetDIBits).
//
// Bitmaps here hold 24- or 32-bit pixels; GetDIBits converts them to the depth the header asks for:
//   - 32 bits: blue, green, red and a zero byte; 24 bits: blue, green, red;
//   - 16 bits: 5-5-5 (0RRRRRGGGGGBBBBB, little-endian), each channel's top five bits;
//   - 8 bits: an index into the fixed 256-entry table of DibPaletteEntry (3 levels of red and green bits, 2
//   of
//     blue), the nearest level of each channel; the table is written after the header.
// Only BI_RGB and DIB_RGB_COLORS; rows padded to 4 bytes; bottom-up for a positive height. The header's width
// and height must be the bitmap's.
#pragma once

#include "gdi/gdi.h"

// With bits NULL: a bit count of 0 fills the header with the bitmap's own format; otherwise the header's
// image size and (at 8 bits) the colour table are filled. Returns nonzero on success, 0 on failure. With
// bits: scan lines start .. start + lines - 1 (counted from the bottom for a bottom-up header) are written to
// bits, and the colour table is filled; returns the number of lines written, 0 on failure.
int GetDIBits(HDC dc, HBITMAP bitmap, UINT start, UINT lines, void* bits, BITMAPINFO* info, UINT usage);

// Entry i of the 8-bit table.
RGBQUAD DibPaletteEntry(int index);
// The entry of the 8-bit table nearest to a colour.
BYTE DibPaletteIndex(BYTE red, BYTE green, BYTE blue);
