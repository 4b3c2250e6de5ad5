// GetDIBits: a bitmap's pixels converted to a packed device-independent layout.
#include "gdi/dibits.h"
#include "gdi/gdi_internal.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

// Levels per channel of the 8-bit table: index = red << 5 | green << 2 | blue.
constexpr int kRedLevels = 8, kGreenLevels = 8, kBlueLevels = 4;

// Converts a 24- or 32-bit bitmap's rows to an 8-, 16-, 24- or 32-bit layout, or only reports the
// format and size when no buffer is given. GetDIBits checks the request, maps each requested scan
// line to a row counted from the top and has ConvertRow write it. For 8-bit output the colour
// table and the pixel indexes come from two functions that must agree on how an index is packed.
BYTE Level(int level, int levels) {
    // Adding half the divisor rounds to nearest: level 1 of 8 is (255 + 3) / 7 = 36, and the last
    // level is exactly 255.
    return static_cast<BYTE>((level * 255 + (levels - 1) / 2) / (levels - 1));
}

// Inverse of Level: 128 with 8 levels gives (896 + 127) / 255 = 4, and 255 gives 7, so the result
// stays below `levels`.
int NearestLevel(BYTE value, int levels) {
    return (value * (levels - 1) + 127) / 255;
}

bool SupportedDepth(int bitCount) {
    return bitCount == 8 || bitCount == 16 || bitCount == 24 || bitCount == 32;
}

// Pixel x of the bitmap's row y (0 = top) as blue, green, red.
const BYTE* SourcePixel(const S_BitmapObj& b, int x, int y) {
    const int row = b.bottomUp ? b.height - 1 - y : y;
    return b.bits + static_cast<std::ptrdiff_t>(row) * b.stride +
           static_cast<std::ptrdiff_t>(x) * (b.bitCount / 8);
}

// Reads three bytes per pixel, so the source must be 24 or 32 bits deep; writes no row padding.
void ConvertRow(const S_BitmapObj& b, int y, int bitCount, BYTE* out) {
    for (int x = 0; x < b.width; ++x) {
        const BYTE* p = SourcePixel(b, x, y);
        const BYTE blue = p[0], green = p[1], red = p[2];
        switch (bitCount) {
        case 32:
            out[0] = blue, out[1] = green, out[2] = red, out[3] = 0;
            out += 4;
            break;
        case 24:
            out[0] = blue, out[1] = green, out[2] = red;
            out += 3;
            break;
        case 16: {
            // Five bits per channel with the top bit clear: pure red gives 0x7C00, stored low byte
            // first.
            const unsigned v = (red >> 3) << 10 | (green >> 3) << 5 | (blue >> 3);
            out[0] = static_cast<BYTE>(v), out[1] = static_cast<BYTE>(v >> 8);
            out += 2;
            break;
        }
        default:
            *out++ = DibPaletteIndex(red, green, blue);
            break;
        }
    }
}

void FillColourTable(BITMAPINFO* info) {
    if (info->bmiHeader.biBitCount != 8) return;
    // Located by biSize, so longer headers work; the caller must provide room for 256 entries
    // behind the header.
    auto* table = reinterpret_cast<RGBQUAD*>(reinterpret_cast<BYTE*>(info) + info->bmiHeader.biSize);
    for (int i = 0; i < 256; ++i) table[i] = DibPaletteEntry(i);
}

} // namespace

RGBQUAD DibPaletteEntry(int index) {
    index &= 0xFF;
    return RGBQUAD{Level(index & 3, kBlueLevels), Level((index >> 2) & 7, kGreenLevels),
                   Level(index >> 5, kRedLevels), 0};
}

// Must pack as DibPaletteEntry unpacks: (255, 128, 0) gives 7 << 5 | 4 << 2 | 0 = 240, whose entry
// is (255, 146, 0).
BYTE DibPaletteIndex(BYTE red, BYTE green, BYTE blue) {
    return static_cast<BYTE>(NearestLevel(red, kRedLevels) << 5 | NearestLevel(green, kGreenLevels) << 2 |
                             NearestLevel(blue, kBlueLevels));
}

int GetDIBits(HDC, HBITMAP bitmap, UINT start, UINT lines, void* bits, BITMAPINFO* info, UINT usage) {
    S_GdiObj* obj = GdiLookup(bitmap);
    if (!obj || obj->kind != E_GdiKind::Bitmap || !info || usage != DIB_RGB_COLORS) return 0;
    const auto& b = *static_cast<S_BitmapObj*>(obj);
    if (!b.bits || (b.bitCount != 24 && b.bitCount != 32)) return 0;
    BITMAPINFOHEADER& h = info->bmiHeader;
    if (h.biSize < sizeof(BITMAPINFOHEADER)) return 0;
    if (!bits && h.biBitCount == 0) {
        h.biWidth = b.width;
        h.biHeight = b.height;
        h.biPlanes = 1;
        h.biBitCount = static_cast<WORD>(b.bitCount);
        h.biCompression = BI_RGB;
        h.biSizeImage = static_cast<DWORD>((b.width * b.bitCount + 31) / 32 * 4 * b.height);
        return 1;
    }
    if (!SupportedDepth(h.biBitCount) || h.biCompression != BI_RGB || h.biWidth != b.width ||
        std::abs(static_cast<long long>(h.biHeight)) != b.height)
        return 0;
    const long long stride = (static_cast<long long>(h.biWidth) * h.biBitCount + 31) / 32 * 4;
    // Done before the buffer check, so a size query also receives the table.
    FillColourTable(info);
    if (!bits) {
        h.biSizeImage = static_cast<DWORD>(stride * b.height);
        return 1;
    }
    // Rejected before the unsigned subtraction below, which would otherwise wrap.
    if (start >= static_cast<UINT>(b.height)) return 0;
    const UINT count = std::min<UINT>(lines, static_cast<UINT>(b.height) - start);
    const bool bottomUp = h.biHeight > 0;
    for (UINT i = 0; i < count; ++i) {
        const UINT line = start + i;
        const int y = bottomUp ? b.height - 1 - static_cast<int>(line) : static_cast<int>(line);
        BYTE* out = static_cast<BYTE*>(bits) + static_cast<std::ptrdiff_t>(i) * stride;
        std::memset(out, 0, static_cast<size_t>(stride));
        ConvertRow(b, y, h.biBitCount, out);
    }
    return static_cast<int>(count);
}
