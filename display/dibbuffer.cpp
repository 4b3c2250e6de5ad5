/*
 * Holds one 24-bit image in heap memory and serialises it as a bitmap file. Create lays out header
 * and padded rows, BmpBytes turns them into the bytes of the file, and SaveBmp hands those bytes
 * to a file store through WriteBmpFile. The header pointer and the pixel pointer are either both
 * set or both null between calls, and the methods that read the image depend on that.
 */
#include "dibbuffer.h"

#include "io.h"
#include "sys/utf8.h"

#include <cstring>
#include <new>
#include <string>

namespace {

constexpr DWORD kBmpHeadersSize = 14 + 40;

void Put16(std::vector<std::uint8_t>& out, unsigned v) {
    // Low byte first, as the file format requires, whatever the byte order of the machine.
    out.push_back(static_cast<std::uint8_t>(v));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
}

void Put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

} // namespace

cDIBBuffer::cDIBBuffer() {
    Reset();
}

cDIBBuffer::~cDIBBuffer() {
    Free();
}

void cDIBBuffer::Reset() {
    // The pointers are dropped without being deleted, so this suits only the constructor, Free
    // after its deletes, or memory that someone else has taken over.
    m_pHeader = nullptr;
    m_pBits = nullptr;
    m_FileHeader = BITMAPFILEHEADER{};
}

void cDIBBuffer::Free() {
    delete m_pHeader;
    delete[] m_pBits;
    Reset();
}

bool cDIBBuffer::Create(int width, int height, const BYTE* source) {
    if (width <= 0 || height <= 0) {
        Free();
        return false;
    }
    // Since 3 * width + width mod 4 is a multiple of 4 for every width, this remainder is the
    // padding: width 5 gives 15 + 1 = 16 bytes, width 7 gives 21 + 3 = 24.
    const int pad = width % 4;
    const unsigned long long stride = 3ull * static_cast<unsigned>(width) + pad;
    const unsigned long long imageSize = stride * static_cast<unsigned>(height);
    // The limit includes the 54 header bytes because the file header stores the whole file size in
    // 32 bits.
    if (imageSize + kBmpHeadersSize > 0xFFFFFFFFull) {
        Free();
        return false;
    }

    // An image of the same size takes the place of the one before in its memory: a buffer that renders
    // picture after picture (a folder's thumbnails) then allocates nothing.
    if (!m_pHeader || !m_pBits || m_pHeader->bmiHeader.biSizeImage != imageSize) {
        // Only byte sizes are compared, so a 4 x 2 image can take over the memory of an 8 x 1 one,
        // both 24 bytes; the header is rewritten below in either case. A source pointing into this
        // buffer's own pixels would dangle after this call.
        Free();
        m_pHeader = new (std::nothrow) BITMAPINFO{};
        m_pBits = new (std::nothrow) BYTE[imageSize];
        if (!m_pHeader || !m_pBits) {
            Free();
            return false;
        }
    }
    *m_pHeader = BITMAPINFO{};
    m_FileHeader = BITMAPFILEHEADER{};
    // Reused memory still holds the previous picture. Clearing can be skipped only when packed
    // source rows will overwrite every byte, padding included.
    if (!source || pad != 0) std::memset(m_pBits, 0, imageSize);
    BITMAPINFOHEADER& hdr = m_pHeader->bmiHeader;
    hdr.biSize = sizeof(BITMAPINFOHEADER);
    hdr.biWidth = width;
    hdr.biHeight = height;
    hdr.biPlanes = 1;
    hdr.biBitCount = 24;
    hdr.biCompression = BI_RGB;
    hdr.biSizeImage = static_cast<DWORD>(imageSize);

    if (source) {
        const size_t rowBytes = 3 * static_cast<size_t>(width);
        if (pad == 0) {
            std::memcpy(m_pBits, source, imageSize);
        } else {
            for (int row = 0; row < height; ++row)
                std::memcpy(m_pBits + row * stride, source + row * rowBytes, rowBytes);
        }
    }
    return true;
}

std::vector<std::uint8_t> cDIBBuffer::BmpBytes() {
    std::vector<std::uint8_t> out;
    BmpBytes(out);
    return out;
}

void cDIBBuffer::BmpBytes(std::vector<std::uint8_t>& out) {
    out.clear();
    if (!m_pHeader || !m_pBits) return;
    const BITMAPINFOHEADER& hdr = m_pHeader->bmiHeader;
    const DWORD imageSize = static_cast<DWORD>(StrideFor(hdr.biWidth)) * static_cast<DWORD>(hdr.biHeight);

    m_FileHeader.bfType = 0x4D42; // "BM"
    m_FileHeader.bfSize = kBmpHeadersSize + imageSize;
    m_FileHeader.bfReserved1 = 0;
    m_FileHeader.bfReserved2 = 0;
    m_FileHeader.bfOffBits = kBmpHeadersSize;

    out.reserve(m_FileHeader.bfSize);
    AppendBmpFileHeader(out, m_FileHeader);

    // The fields go out one by one, so the file does not depend on how the compiler lays out the
    // structure.
    Put32(out, hdr.biSize);
    Put32(out, static_cast<std::uint32_t>(hdr.biWidth));
    Put32(out, static_cast<std::uint32_t>(hdr.biHeight));
    Put16(out, hdr.biPlanes);
    Put16(out, hdr.biBitCount);
    Put32(out, hdr.biCompression);
    Put32(out, hdr.biSizeImage);
    Put32(out, static_cast<std::uint32_t>(hdr.biXPelsPerMeter));
    Put32(out, static_cast<std::uint32_t>(hdr.biYPelsPerMeter));
    Put32(out, hdr.biClrUsed);
    Put32(out, hdr.biClrImportant);

    out.insert(out.end(), m_pBits, m_pBits + imageSize);
}

bool cDIBBuffer::SaveBmp(LPCWSTR path) {
    cDiskFileStore disk;
    return SaveBmp(path, disk);
}

bool cDIBBuffer::SaveBmp(LPCWSTR path, cFileStore& store) {
    if (!m_pHeader || !m_pBits) return false;
    return WriteBmpFile(path, BmpBytes(), store);
}

void AppendBmpFileHeader(std::vector<std::uint8_t>& out, const BITMAPFILEHEADER& header) {
    Put16(out, header.bfType);
    Put32(out, header.bfSize);
    Put16(out, header.bfReserved1);
    Put16(out, header.bfReserved2);
    Put32(out, header.bfOffBits);
}

bool WriteBmpFile(LPCWSTR path, const std::vector<std::uint8_t>& bytes, cFileStore& store) {
    if (!path || bytes.empty()) return false;
    const std::wstring_view wide(path);
    if (wide.empty() || !IsValidWide(wide)) return false;
    return store.WriteAtomic(Utf8FromWide(wide), bytes.data(), bytes.size());
}
