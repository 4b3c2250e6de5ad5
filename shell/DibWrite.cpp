/*
 * Converts a bitmap to a packed DIB (info header, colour table, pixel rows in one block) and a
 * packed DIB to the bytes of a BMP file. DdbToDib builds the block, DibFileBytes checks it and
 * puts a file header in front, and the WriteDib overloads hand the result to a file store. An
 * empty vector is the failure result of both conversions.
 */
#include "DibWrite.h"

#include "dibbuffer.h"

#include "gdi/dibits.h"
#include "io.h"

#include <bit>
#include <cstring>
#include <new>

// The info header travels in the block as it is in memory, as the file wants it.
static_assert(std::endian::native == std::endian::little);

namespace {

constexpr std::uint32_t kFileHeaderSize = 14;
constexpr std::uint32_t kInfoHeaderSize = sizeof(BITMAPINFOHEADER);

// Bytes of the pixel rows, or 0 when the header is not one this writer can describe.
unsigned long long ImageSize(const BITMAPINFOHEADER& h) {
    // Only the plain info header is accepted; a negative height, meaning rows stored top-down, is
    // allowed and counted by its magnitude.
    if (h.biSize != kInfoHeaderSize || h.biWidth <= 0 || h.biHeight == 0 || h.biHeight == INT32_MIN) return 0;
    const unsigned long long height = h.biHeight < 0 ? -static_cast<long long>(h.biHeight) : h.biHeight;
    // Rows are padded to 4 bytes: 5 pixels of 24 bits are 120 bits, which round up to 16 bytes, so
    // 3 rows take 48.
    return (static_cast<unsigned long long>(h.biBitCount) * static_cast<unsigned>(h.biWidth) + 31) / 32 * 4 *
           height;
}

} // namespace

int DibNumColors(const BITMAPINFOHEADER& header) {
    // An explicit count overrides the one implied by the depth. A value beyond the int range turns
    // negative, which DibFileBytes refuses.
    if (header.biClrUsed != 0) return static_cast<int>(header.biClrUsed);
    switch (header.biBitCount) {
    case 1:
        return 2;
    case 4:
        return 16;
    case 8:
        return 256;
    default:
        return 0;
    }
}

PackedDib DdbToDib(HBITMAP bitmap, int bitsPerPixel) {
    BITMAP bm{};
    if (!GetObject(bitmap, sizeof(bm), &bm) || bm.bmWidth <= 0 || bm.bmHeight <= 0) return {};
    BITMAPINFOHEADER h{};
    h.biSize = kInfoHeaderSize;
    h.biWidth = bm.bmWidth;
    h.biHeight = bm.bmHeight;
    h.biPlanes = 1;
    h.biBitCount = static_cast<WORD>(bitsPerPixel);
    h.biCompression = BI_RGB;
    const std::size_t tableSize = 4 * static_cast<std::size_t>(DibNumColors(h));
    try {
        PackedDib dib(kInfoHeaderSize + tableSize);
        std::memcpy(dib.data(), &h, kInfoHeaderSize);
        auto* info = reinterpret_cast<BITMAPINFO*>(dib.data());
        // With no pixel buffer this call only fills in the header, including the image size needed
        // to enlarge the block.
        if (!GetDIBits(nullptr, bitmap, 0, static_cast<UINT>(bm.bmHeight), nullptr, info, DIB_RGB_COLORS))
            return {};
        if (info->bmiHeader.biSizeImage == 0)
            info->bmiHeader.biSizeImage = static_cast<DWORD>(ImageSize(info->bmiHeader));
        dib.resize(dib.size() + info->bmiHeader.biSizeImage);
        // The resize may have moved the storage, so the old pointer can't be used any more.
        info = reinterpret_cast<BITMAPINFO*>(dib.data());
        const int lines = GetDIBits(nullptr, bitmap, 0, static_cast<UINT>(bm.bmHeight),
                                    dib.data() + kInfoHeaderSize + tableSize, info, DIB_RGB_COLORS);
        // A partial copy counts as failure, so callers never get a block with missing rows.
        if (lines != bm.bmHeight) return {};
        return dib;
    } catch (const std::bad_alloc&) {
        return {};
    }
}

std::vector<std::uint8_t> DibFileBytes(const PackedDib& dib) {
    if (dib.size() < kInfoHeaderSize) return {};
    BITMAPINFOHEADER h;
    std::memcpy(&h, dib.data(), kInfoHeaderSize);
    const unsigned long long imageSize = ImageSize(h);
    const unsigned long long tableSize = 4ull * static_cast<unsigned>(DibNumColors(h));
    const unsigned long long blockSize = kInfoHeaderSize + tableSize + imageSize;
    // The last test keeps the total within the 32-bit size field of the file header. A block
    // longer than needed passes, and its extra bytes are not copied.
    if (imageSize == 0 || DibNumColors(h) < 0 || dib.size() < blockSize ||
        kFileHeaderSize + blockSize > 0xFFFFFFFFull)
        return {};
    // Changes the local copy only; the file gets the computed size whatever the block's header
    // said.
    h.biSizeImage = static_cast<DWORD>(imageSize);

    std::vector<std::uint8_t> out;
    out.reserve(kFileHeaderSize + blockSize);
    BITMAPFILEHEADER file{};
    file.bfType = 0x4D42; // "BM"
    file.bfSize = static_cast<DWORD>(kFileHeaderSize + blockSize);
    // Pixels start after both headers and the table: 14 + 40 + 1024 = 1078 for 256 colours, or 54
    // without a table.
    file.bfOffBits = static_cast<DWORD>(kFileHeaderSize + kInfoHeaderSize + tableSize);
    AppendBmpFileHeader(out, file);
    const auto* header = reinterpret_cast<const std::uint8_t*>(&h);
    out.insert(out.end(), header, header + kInfoHeaderSize);
    out.insert(out.end(), dib.begin() + kInfoHeaderSize,
               dib.begin() + static_cast<std::ptrdiff_t>(blockSize));
    return out;
}

bool WriteDib(LPCWSTR path, const PackedDib& dib, std::string* error) {
    cDiskFileStore disk;
    const bool written = WriteDib(path, dib, disk);
    // Success clears any text left in the caller's string.
    if (error) *error = written ? std::string() : disk.LastError();
    return written;
}

bool WriteDib(LPCWSTR path, const PackedDib& dib, cFileStore& store) {
    return WriteBmpFile(path, DibFileBytes(dib), store);
}
