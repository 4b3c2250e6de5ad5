/*
 * Keeps a DIB section for a display object and draws into its memory directly, without GDI calls.
 * SetSize only records the wanted size; Create then makes the section or keeps a matching one, and
 * has to follow SetSize before any drawing, because the pixel operations compute addresses from
 * the recorded width and height. Fills pass through ClipRect, which cuts them to the bitmap, while
 * lines have their end points clamped instead.
 */
#include "bitmap.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace {

inline void PutPixel(BYTE* p, BYTE b, BYTE g, BYTE r) {
    p[0] = b;
    p[1] = g;
    p[2] = r;
}

inline BYTE Blend(BYTE channel, BYTE old, double alpha) {
    // Both products are truncated separately, so the sum can fall one short: blending 255 over 255
    // at alpha 0.5 gives 127 + 127 = 254.
    int v = static_cast<int>(alpha * channel) + static_cast<int>((1.0 - alpha) * old);
    return static_cast<BYTE>(std::clamp(v, 0, 255));
}

} // namespace

Bitmap::Bitmap()
    : m_hBitmap(nullptr), m_Header{}, m_nWidth(0), m_nHeight(0), m_nPlanes(1), m_nBitsPerPixel(24),
      m_nByteSize(0), m_pBits(nullptr) {}

Bitmap::~Bitmap() {
    Free();
}

void Bitmap::Free() {
    if (m_hBitmap) ::DeleteObject(m_hBitmap);
    m_hBitmap = nullptr;
    m_pBits = nullptr;
    m_nByteSize = 0;
}

void Bitmap::SetSize(int w, int h) {
    w = std::max(w, 0);
    // A width of 5 becomes 5 - 1 + 4 = 8. Rows of 3 * 8 = 24 bytes then meet the 4-byte row
    // alignment of a DIB without padding, which the address formula relies on.
    if (w % 4 != 0) w = w - w % 4 + 4;
    m_nWidth = w;
    m_nHeight = std::max(h, 0);
}

int Bitmap::Create(CDC* dc) {
    if (!dc) return 0;
    BITMAPINFOHEADER& hdr = m_Header.bmiHeader;
    // The header still describes the last section requested here, while the members hold the size
    // wanted now. Free leaves the header alone, so the handle has to be tested as well.
    if (m_hBitmap && hdr.biWidth == m_nWidth && hdr.biHeight == m_nHeight && hdr.biPlanes == m_nPlanes &&
        hdr.biBitCount == m_nBitsPerPixel)
        return m_nByteSize;

    Free();
    hdr = BITMAPINFOHEADER{};
    hdr.biSize = sizeof(BITMAPINFOHEADER);
    hdr.biWidth = m_nWidth;
    hdr.biHeight = m_nHeight; // positive: bottom-up
    hdr.biPlanes = static_cast<WORD>(m_nPlanes);
    hdr.biBitCount = static_cast<WORD>(m_nBitsPerPixel);
    hdr.biCompression = BI_RGB;
    hdr.biSizeImage = static_cast<DWORD>(m_nWidth) * static_cast<DWORD>(m_nHeight);

    // The product is formed in 64 bits so that a huge size is caught by the range test instead of
    // overflowing int. A zero width or height ends here too, with the old section already freed.
    long long bytes = static_cast<long long>(m_nBitsPerPixel / 8) * m_nWidth * m_nHeight;
    if (bytes <= 0 || bytes > INT_MAX) return 0;
    void* bits = nullptr;
    m_hBitmap = ::CreateDIBSection(dc->GetSafeHdc(), reinterpret_cast<const BITMAPINFO*>(&m_Header),
                                   DIB_RGB_COLORS, &bits, nullptr, 0);
    if (!m_hBitmap || !bits) {
        Free();
        return 0;
    }
    m_pBits = static_cast<BYTE*>(bits);
    m_nByteSize = static_cast<int>(bytes);
    return m_nByteSize;
}

void Bitmap::CopyFrom(const Bitmap* source) {
    if (!source || source == this || !source->m_pBits || !m_pBits) return;
    std::memcpy(m_pBits, source->m_pBits, static_cast<size_t>(std::min(m_nByteSize, source->m_nByteSize)));
}

DWORD Bitmap::GetPixel(int x, int row) const {
    if (!m_pBits || x < 0 || x >= m_nWidth || row < 0 || row >= m_nHeight) return 0;
    const BYTE* p = m_pBits + 3 * (static_cast<size_t>(row) * m_nWidth + x);
    return p[0] | (p[1] << 8) | (p[2] << 16);
}

void Bitmap::SetPixel(int x, int row, DWORD value) {
    if (!m_pBits || x < 0 || x >= m_nWidth || row < 0 || row >= m_nHeight) return;
    PutPixel(m_pBits + 3 * (static_cast<size_t>(row) * m_nWidth + x), static_cast<BYTE>(value),
             static_cast<BYTE>(value >> 8), static_cast<BYTE>(value >> 16));
}

bool Bitmap::ClipRect(const RECT* rect, int& x0, int& row0, int& x1, int& row1) const {
    if (!rect || !m_pBits) return false;
    x0 = std::max<int>(rect->left, 0);
    x1 = std::min<int>(rect->right, m_nWidth - 1);
    // The rectangle's bottom is the lower row number. With a height of 100, top 120 and bottom 90
    // give rows 90 to 99.
    row0 = std::max<int>(rect->bottom, 0);
    row1 = std::min<int>(rect->top, m_nHeight - 1);
    return x0 <= x1 && row0 <= row1;
}

void Bitmap::FillRect(const RECT* rect, COLORREF colour) {
    int x0, row0, x1, row1;
    if (!ClipRect(rect, x0, row0, x1, row1)) return;
    const BYTE r = GetRValue(colour), g = GetGValue(colour), b = GetBValue(colour);
    for (int row = row0; row <= row1; ++row) {
        BYTE* p = m_pBits + 3 * (static_cast<size_t>(row) * m_nWidth + x0);
        for (int x = x0; x <= x1; ++x, p += 3) PutPixel(p, b, g, r);
    }
}

void Bitmap::AlphaFill(const RECT* rect, COLORREF colour, double alpha) {
    int x0, row0, x1, row1;
    if (!ClipRect(rect, x0, row0, x1, row1)) return;
    const BYTE r = GetRValue(colour), g = GetGValue(colour), b = GetBValue(colour);
    for (int row = row0; row <= row1; ++row) {
        BYTE* p = m_pBits + 3 * (static_cast<size_t>(row) * m_nWidth + x0);
        for (int x = x0; x <= x1; ++x, p += 3)
            PutPixel(p, Blend(b, p[0], alpha), Blend(g, p[1], alpha), Blend(r, p[2], alpha));
    }
}

void Bitmap::Line(int x0, int row0, int x1, int row1, COLORREF colour) {
    if (!m_pBits || m_nWidth < 1 || m_nHeight < 1) return;
    // Each coordinate is clamped by itself, so a line that leaves the bitmap changes its slope: on
    // an 8 x 8 bitmap, (0, 0) to (20, 10) is drawn as (0, 0) to (7, 7).
    x0 = std::clamp(x0, 0, m_nWidth - 1);
    x1 = std::clamp(x1, 0, m_nWidth - 1);
    row0 = std::clamp(row0, 0, m_nHeight - 1);
    row1 = std::clamp(row1, 0, m_nHeight - 1);

    const BYTE r = GetRValue(colour), g = GetGValue(colour), b = GetBValue(colour);
    auto plot = [&](int x, int row) {
        PutPixel(m_pBits + 3 * (static_cast<size_t>(row) * m_nWidth + x), b, g, r);
    };

    const int dx = x1 - x0, dy = row1 - row0;
    const int sx = dx < 0 ? -1 : 1, sy = dy < 0 ? -1 : 1;
    const int ax = 2 * std::abs(dx), ay = 2 * std::abs(dy);
    int x = x0, row = row0;
    plot(x, row);
    if (ax > ay) {
        // The error term is doubled to stay in integers. For dx = 4 and dy = 1 it starts at 2 - 4
        // = -2, reaches 0 at x = 1, and so the row steps on the way to x = 2.
        int err = ay - (ax >> 1);
        while (x != x1) {
            if (err >= 0) {
                row += sy;
                err -= ax;
            }
            x += sx;
            err += ay;
            plot(x, row);
        }
    } else {
        int err = ax - (ay >> 1);
        // Steep and exactly diagonal lines step by row. A line of a single point also comes here
        // and ends at once, its pixel already plotted.
        while (row != row1) {
            if (err >= 0) {
                x += sx;
                err -= ay;
            }
            row += sy;
            err += ax;
            plot(x, row);
        }
    }
}

void Bitmap::Polyline(const POINT* points, int count, COLORREF colour, bool closed) {
    if (!points || count < 1) return;
    for (int i = 0; i + 1 < count; ++i)
        Line(points[i].x, points[i].y, points[i + 1].x, points[i + 1].y, colour);
    if (closed) Line(points[count - 1].x, points[count - 1].y, points[0].x, points[0].y, colour);
}
