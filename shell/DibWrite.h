// Window copies as device-independent bitmaps and ".bmp" files, at the screen's depth.
#pragma once

#include "gdi/gdi.h"
#include "win/windef.h"

#include <cstdint>
#include <string>
#include <vector>

class cFileStore;

// A packed device-independent bitmap in one block: info header, colour table, pixel rows.
using PackedDib = std::vector<std::uint8_t>;

// Colour-table entries of a header: its colours-used field when set, else 2, 16 or 256 for 1, 4 or 8 bits per
// pixel, else none.
int DibNumColors(const BITMAPINFOHEADER& header);

// The bitmap's pixels at bitsPerPixel (32, 24, 16 or 8; 8 with its 256-entry colour table), bottom row first.
// Empty when the bitmap cannot be read or memory cannot be had.
PackedDib DdbToDib(HBITMAP bitmap, int bitsPerPixel);

// The ".bmp" file of a packed bitmap: the 14-byte file header, then the block with its image size recomputed.
// Empty when the block does not hold the whole bitmap its header describes.
std::vector<std::uint8_t> DibFileBytes(const PackedDib& dib);

// Writes the ".bmp" file to a temporary file beside the target and renames it over the target only after a
// complete write. False on any failure (no bitmap, a path that is no valid text, a file that cannot be
// written); the target is then as it was and no partial file remains. `error`, when given, gets the
// system's text of why the file could not be written (empty when no write was tried).
bool WriteDib(LPCWSTR path, const PackedDib& dib, std::string* error = nullptr);
bool WriteDib(LPCWSTR path, const PackedDib& dib, cFileStore& store);
