// Off-screen 24-bit drawing surface of a display object, with direct pixel operations.
#pragma once

#include "gdi/gdi.h"
#include "win/windef.h"

// A bottom-up 24-bit DIB section. The width is a multiple of 4, so rows follow each other without padding:
// pixel (x, row) lies at byte 3 * (row * width + x) and holds blue, green, red. Row 0 is the bottom line of
// the picture, row height - 1 the top line.
//
// Rectangles given to FillRect and AlphaFill are {left column, top row, right column, bottom row} in this
// row numbering (top >= bottom), all four edges inclusive. Colours are COLORREFs, except SetPixel's value,
// which is in pixel order (blue in the low byte).
//
// The pixel operations write straight into the section's memory. They never write outside it: rectangles
// are cut to the bitmap, SetPixel ignores pixels outside it, Line clamps its end points into it, and
// nothing is drawn while there is no section.
class Bitmap {
public:
    Bitmap();
    virtual ~Bitmap();
    Bitmap(const Bitmap&) = delete;
    Bitmap& operator=(const Bitmap&) = delete;

    // Width rounded up to a multiple of 4; the section is left alone until Create.
    void SetSize(int w, int h);
    // Creates the section of the current size, or keeps the existing one (and its pixels) when the size is
    // unchanged. Returns the byte size of the pixels; 0 without a DC or when no section could be made.
    int Create(CDC* dc);
    HBITMAP GetHBITMAP() const { return m_hBitmap; }
    // Copies the smaller of the two byte sizes from the source's pixels; nothing unless both have pixels.
    void CopyFrom(const Bitmap* source);

    void SetPixel(int x, int row, DWORD value);
    void FillRect(const RECT* rect, COLORREF colour);
    // new = trunc(alpha * colour) + trunc((1 - alpha) * old) per channel, clamped to 0..255.
    void AlphaFill(const RECT* rect, COLORREF colour, double alpha);
    // Bresenham line between the clamped end points, both drawn.
    void Line(int x0, int row0, int x1, int row1, COLORREF colour);
    void Polyline(const POINT* points, int count, COLORREF colour, bool closed);

    int GetWidth() const { return m_nWidth; }
    int GetHeight() const { return m_nHeight; }
    int GetByteSize() const { return m_nByteSize; }
    BYTE* GetBits() const { return m_pBits; }
    // The pixel (x, row) in pixel order (blue in the low byte); 0 outside the bitmap or without pixels.
    DWORD GetPixel(int x, int row) const;

private:
    struct S_Header {
        BITMAPINFOHEADER bmiHeader;
        RGBQUAD bmiColors[256]; // never used: 24-bit pixels carry their colours
    };

    // The rectangle cut to the bitmap, as inclusive bounds; false when nothing of it is inside.
    bool ClipRect(const RECT* rect, int& x0, int& row0, int& x1, int& row1) const;
    void Free();

    HBITMAP m_hBitmap;
    S_Header m_Header;
    int m_nWidth;
    int m_nHeight;
    int m_nPlanes;
    int m_nBitsPerPixel;
    int m_nByteSize;
    BYTE* m_pBits;
};
