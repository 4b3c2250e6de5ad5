// A 24-bit device-independent bitmap in plain memory, and its ".bmp" file.
#pragma once

#include "gdi/gdi.h"
#include "win/windef.h"

#include <cstdint>
#include <vector>

class cFileStore;

// Bottom-up rows of 3 * width bytes (blue, green, red) followed by width mod 4 zero bytes, so that every
// row is a multiple of 4 bytes long. The header block is a BITMAPINFO (info header plus one spare colour
// entry, 44 bytes), ready for StretchDIBits.
class cDIBBuffer {
public:
    cDIBBuffer();
    ~cDIBBuffer();
    cDIBBuffer(const cDIBBuffer&) = delete;
    cDIBBuffer& operator=(const cDIBBuffer&) = delete;

    void Reset(); // forgets everything without freeing
    bool HasImage() const { return m_pHeader != nullptr; }
    void Free();
    // Replaces the image by width x height zeroed pixels (in the same memory when the size is the same),
    // then copies `source` into it when given: height packed rows of 3 * width bytes, the first one becoming
    // the bottom line. Sizes that are not positive or
    // too large for a 32-bit image size, and memory that cannot be had, leave the buffer empty (false).
    bool Create(int width, int height, const BYTE* source);

    // Writes the image as a ".bmp" file, replacing the target only after a complete write. False without
    // an image or when the file cannot be written; the target is then left as it was.
    bool SaveBmp(LPCWSTR path);
    bool SaveBmp(LPCWSTR path, cFileStore& store);
    // The whole ".bmp" file: file header, info header, pixel rows. Empty without an image.
    std::vector<std::uint8_t> BmpBytes();
    // The same into `out`, whose memory serves again when it is large enough.
    void BmpBytes(std::vector<std::uint8_t>& out);

    const BITMAPINFO* GetInfo() const { return m_pHeader; }
    BYTE* GetBits() const { return m_pBits; }
    int GetWidth() const { return m_pHeader ? m_pHeader->bmiHeader.biWidth : 0; }
    int GetHeight() const { return m_pHeader ? m_pHeader->bmiHeader.biHeight : 0; }
    int GetStride() const { return StrideFor(GetWidth()); }
    DWORD GetImageSize() const { return m_pHeader ? m_pHeader->bmiHeader.biSizeImage : 0; }

    static int StrideFor(int width) { return 3 * width + width % 4; }

private:
    BITMAPINFO* m_pHeader;
    BYTE* m_pBits;
    BITMAPFILEHEADER m_FileHeader;
};

// What every ".bmp" writer shares: the 14-byte file header in the file's byte order, and the finished file
// written through the store (temporary file and rename). False for a path holding a value that is no
// character (refused rather than written under another name), for no bytes, or for a failed write.
void AppendBmpFileHeader(std::vector<std::uint8_t>& out, const BITMAPFILEHEADER& header);
bool WriteBmpFile(LPCWSTR path, const std::vector<std::uint8_t>& bytes, cFileStore& store);
