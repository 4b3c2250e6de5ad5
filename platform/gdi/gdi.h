// Device contexts, GDI objects, DIB sections, blits, stretches, text and system colours.
//
// All pixel work is our own and exact. Every device context draws straight into a 24-bit B,G,R pixel surface
// (a window's backing image or a DIB section's own memory), immediately, so direct pixel writes and GDI calls
// interleave freely. Rules kept:
//   - rectangles are exclusive at right and bottom; FrameRect draws inside the rectangle;
//   - 1-pixel (cosmetic) pens: MoveTo/LineTo and Polyline exclude the end point of every segment and LineTo
//     carries the current position; wider pens are round-capped, round-joined and include their ends;
//   - clipping: the surface bounds, the clip given by the window layer, ExcludeClipRect/IntersectClipRect;
//   - DIB sections are bottom-up when their height is positive, rows padded to 4 bytes;
//   - StretchDIBits samples the nearest source pixel centre, counts a bottom-up source's y from its bottom
//     row, and never reads outside the source image (destination pixels that would map outside are
//     untouched);
//   - a font of positive height h (cell height) has a line height of exactly h; a negative height -e is the
//     character (em) height; "Arial", "MS Shell Dlg" and other sans faces are drawn with Liberation Sans.
// Glyphs are rasterised with Qt (inside the .cpp files only); text needs a QGuiApplication to exist.
#pragma once

#include "win/windef.h"

#include <functional>
#include <memory>
#include <string_view>
#include <vector>

// ---------------------------------------------------------------------------------------------------------
// Pixel surface: 24-bit pixels, bytes blue, green, red. `top` points at the first byte of the top row;
// `stride` is the byte distance from one row to the next one down (negative for a bottom-up DIB).

struct S_Surface {
    BYTE* top = nullptr;
    int width = 0;
    int height = 0;
    int stride = 0;

    BYTE* Row(int y) const { return top + static_cast<std::ptrdiff_t>(y) * stride; }
    BYTE* Pixel(int x, int y) const { return Row(y) + 3 * static_cast<std::ptrdiff_t>(x); }
};

// ---------------------------------------------------------------------------------------------------------
// Structures

struct RGBQUAD {
    BYTE rgbBlue;
    BYTE rgbGreen;
    BYTE rgbRed;
    BYTE rgbReserved;
};

struct BITMAPINFOHEADER {
    DWORD biSize;
    LONG biWidth;
    LONG biHeight; // positive: bottom-up rows
    WORD biPlanes;
    WORD biBitCount;
    DWORD biCompression;
    DWORD biSizeImage;
    LONG biXPelsPerMeter;
    LONG biYPelsPerMeter;
    DWORD biClrUsed;
    DWORD biClrImportant;
};
static_assert(sizeof(BITMAPINFOHEADER) == 40);

struct BITMAPINFO {
    BITMAPINFOHEADER bmiHeader;
    RGBQUAD bmiColors[1];
};
using LPBITMAPINFO = BITMAPINFO*;
using LPBITMAPINFOHEADER = BITMAPINFOHEADER*;

// The 14-byte file header of a ".bmp" file (2-byte packing, as on disk; still little-endian only on such
// hosts).
#pragma pack(push, 2)
struct BITMAPFILEHEADER {
    WORD bfType;
    DWORD bfSize;
    WORD bfReserved1;
    WORD bfReserved2;
    DWORD bfOffBits;
};
#pragma pack(pop)
static_assert(sizeof(BITMAPFILEHEADER) == 14);

struct BITMAP {
    LONG bmType;
    LONG bmWidth;
    LONG bmHeight;
    LONG bmWidthBytes;
    WORD bmPlanes;
    WORD bmBitsPixel;
    void* bmBits; // the pixels of a DIB section, else NULL
};

inline constexpr int LF_FACESIZE = 32;

struct LOGFONTW {
    LONG lfHeight; // > 0: cell height; < 0: character (em) height; 0: default
    LONG lfWidth;
    LONG lfEscapement;
    LONG lfOrientation;
    LONG lfWeight;
    BYTE lfItalic;
    BYTE lfUnderline;
    BYTE lfStrikeOut;
    BYTE lfCharSet;
    BYTE lfOutPrecision;
    BYTE lfClipPrecision;
    BYTE lfQuality;
    BYTE lfPitchAndFamily;
    WCHAR lfFaceName[LF_FACESIZE];
};
using LOGFONT = LOGFONTW;
using LPLOGFONTW = LOGFONTW*;
using LPLOGFONT = LOGFONTW*;

struct TEXTMETRICW {
    LONG tmHeight; // line height = ascent + descent
    LONG tmAscent;
    LONG tmDescent;
    LONG tmInternalLeading;
    LONG tmExternalLeading;
    LONG tmAveCharWidth;
    LONG tmMaxCharWidth;
    LONG tmWeight;
    LONG tmOverhang;
    LONG tmDigitizedAspectX;
    LONG tmDigitizedAspectY;
    WCHAR tmFirstChar;
    WCHAR tmLastChar;
    WCHAR tmDefaultChar;
    WCHAR tmBreakChar;
    BYTE tmItalic;
    BYTE tmUnderlined;
    BYTE tmStruckOut;
    BYTE tmPitchAndFamily;
    BYTE tmCharSet;
};
using TEXTMETRIC = TEXTMETRICW;
using LPTEXTMETRICW = TEXTMETRICW*;
using LPTEXTMETRIC = TEXTMETRICW*;

// ---------------------------------------------------------------------------------------------------------
// Constants

// Raster operations (BitBlt, StretchDIBits): only SRCCOPY is supported; others fail.
inline constexpr DWORD SRCCOPY = 0x00CC0020;

inline constexpr UINT DIB_RGB_COLORS = 0;
inline constexpr UINT DIB_PAL_COLORS = 1;
inline constexpr DWORD BI_RGB = 0;

// Stretch modes: every mode samples the nearest pixel.
inline constexpr int BLACKONWHITE = 1;
inline constexpr int WHITEONBLACK = 2;
inline constexpr int COLORONCOLOR = 3;
inline constexpr int HALFTONE = 4;
inline constexpr int STRETCH_ANDSCANS = BLACKONWHITE;
inline constexpr int STRETCH_ORSCANS = WHITEONBLACK;
inline constexpr int STRETCH_DELETESCANS = COLORONCOLOR;
inline constexpr int STRETCH_HALFTONE = HALFTONE;

// Pen styles (every visible style draws solid)
inline constexpr int PS_SOLID = 0;
inline constexpr int PS_DASH = 1;
inline constexpr int PS_DOT = 2;
inline constexpr int PS_DASHDOT = 3;
inline constexpr int PS_DASHDOTDOT = 4;
inline constexpr int PS_NULL = 5;
inline constexpr int PS_INSIDEFRAME = 6;

// Stock objects
inline constexpr int WHITE_BRUSH = 0;
inline constexpr int LTGRAY_BRUSH = 1;
inline constexpr int GRAY_BRUSH = 2;
inline constexpr int DKGRAY_BRUSH = 3;
inline constexpr int BLACK_BRUSH = 4;
inline constexpr int NULL_BRUSH = 5;
inline constexpr int HOLLOW_BRUSH = NULL_BRUSH;
inline constexpr int WHITE_PEN = 6;
inline constexpr int BLACK_PEN = 7;
inline constexpr int NULL_PEN = 8;
inline constexpr int OEM_FIXED_FONT = 10;
inline constexpr int ANSI_FIXED_FONT = 11;
inline constexpr int ANSI_VAR_FONT = 12;
inline constexpr int SYSTEM_FONT = 13;
inline constexpr int DEVICE_DEFAULT_FONT = 14;
inline constexpr int DEFAULT_PALETTE = 15; // no palette exists: GetStockObject gives NULL
inline constexpr int SYSTEM_FIXED_FONT = 16;
inline constexpr int DEFAULT_GUI_FONT = 17;

// Font weights, character sets, precision, quality, pitch and family
inline constexpr int FW_DONTCARE = 0;
inline constexpr int FW_THIN = 100;
inline constexpr int FW_EXTRALIGHT = 200;
inline constexpr int FW_LIGHT = 300;
inline constexpr int FW_NORMAL = 400;
inline constexpr int FW_REGULAR = 400;
inline constexpr int FW_MEDIUM = 500;
inline constexpr int FW_SEMIBOLD = 600;
inline constexpr int FW_BOLD = 700;
inline constexpr int FW_EXTRABOLD = 800;
inline constexpr int FW_HEAVY = 900;
inline constexpr BYTE ANSI_CHARSET = 0;
inline constexpr BYTE DEFAULT_CHARSET = 1;
inline constexpr BYTE SYMBOL_CHARSET = 2;
inline constexpr BYTE OEM_CHARSET = 255;
inline constexpr BYTE OUT_DEFAULT_PRECIS = 0;
inline constexpr BYTE OUT_TT_PRECIS = 4;
inline constexpr BYTE CLIP_DEFAULT_PRECIS = 0;
inline constexpr BYTE DEFAULT_QUALITY = 0;
inline constexpr BYTE DRAFT_QUALITY = 1;
inline constexpr BYTE PROOF_QUALITY = 2;
inline constexpr BYTE NONANTIALIASED_QUALITY = 3;
inline constexpr BYTE ANTIALIASED_QUALITY = 4;
inline constexpr BYTE CLEARTYPE_QUALITY = 5;
inline constexpr BYTE DEFAULT_PITCH = 0;
inline constexpr BYTE FIXED_PITCH = 1;
inline constexpr BYTE VARIABLE_PITCH = 2;
inline constexpr BYTE FF_DONTCARE = 0x00;
inline constexpr BYTE FF_ROMAN = 0x10;
inline constexpr BYTE FF_SWISS = 0x20;
inline constexpr BYTE FF_MODERN = 0x30;
inline constexpr BYTE FF_SCRIPT = 0x40;
inline constexpr BYTE FF_DECORATIVE = 0x50;

// Background modes
inline constexpr int TRANSPARENT = 1;
inline constexpr int OPAQUE = 2;

// Text alignment (TextOut)
inline constexpr UINT TA_NOUPDATECP = 0;
inline constexpr UINT TA_UPDATECP = 1;
inline constexpr UINT TA_LEFT = 0;
inline constexpr UINT TA_RIGHT = 2;
inline constexpr UINT TA_CENTER = 6;
inline constexpr UINT TA_TOP = 0;
inline constexpr UINT TA_BOTTOM = 8;
inline constexpr UINT TA_BASELINE = 24;

// DrawText formats
inline constexpr UINT DT_TOP = 0x00000000;
inline constexpr UINT DT_LEFT = 0x00000000;
inline constexpr UINT DT_CENTER = 0x00000001;
inline constexpr UINT DT_RIGHT = 0x00000002;
inline constexpr UINT DT_VCENTER = 0x00000004;
inline constexpr UINT DT_BOTTOM = 0x00000008;
inline constexpr UINT DT_WORDBREAK = 0x00000010; // not supported: lines break only at line feeds
inline constexpr UINT DT_SINGLELINE = 0x00000020;
inline constexpr UINT DT_EXPANDTABS = 0x00000040;
inline constexpr UINT DT_NOCLIP = 0x00000100;
inline constexpr UINT DT_CALCRECT = 0x00000400;
inline constexpr UINT DT_NOPREFIX = 0x00000800;
inline constexpr UINT DT_END_ELLIPSIS = 0x00008000; // not supported

// Region results (ExcludeClipRect, IntersectClipRect, GetClipBox)
inline constexpr int RGN_ERROR = 0;
inline constexpr int NULLREGION = 1;
inline constexpr int SIMPLEREGION = 2;
inline constexpr int COMPLEXREGION = 3;

// GetDeviceCaps
inline constexpr int HORZRES = 8;
inline constexpr int VERTRES = 10;
inline constexpr int BITSPIXEL = 12;
inline constexpr int PLANES = 14;
inline constexpr int NUMCOLORS = 24;
inline constexpr int RASTERCAPS = 38;
inline constexpr int LOGPIXELSX = 88;
inline constexpr int LOGPIXELSY = 90;
inline constexpr int SIZEPALETTE = 104;
inline constexpr int RC_BITBLT = 0x0001;
inline constexpr int RC_PALETTE = 0x0100;
inline constexpr int RC_DI_BITMAP = 0x0080;
inline constexpr int RC_STRETCHBLT = 0x0800;
inline constexpr int RC_STRETCHDIB = 0x2000;

// Object types (GetObjectType)
inline constexpr DWORD OBJ_PEN = 1;
inline constexpr DWORD OBJ_BRUSH = 2;
inline constexpr DWORD OBJ_DC = 3;
inline constexpr DWORD OBJ_FONT = 6;
inline constexpr DWORD OBJ_BITMAP = 7;
inline constexpr DWORD OBJ_MEMDC = 10;

// ---------------------------------------------------------------------------------------------------------
// GDI object wrappers. A wrapper owns its handle: destruction deletes it. Deleting an object that is still
// selected into a DC is deferred until the DC lets go of it, so a DC never points at a freed object.

class CDC;

class CGdiObject {
public:
    HGDIOBJ m_hObject = nullptr;

    CGdiObject() = default;
    virtual ~CGdiObject();
    CGdiObject(const CGdiObject&) = delete;
    CGdiObject& operator=(const CGdiObject&) = delete;

    HGDIOBJ GetSafeHandle() const { return m_hObject; }
    operator HGDIOBJ() const { return m_hObject; }
    BOOL Attach(HGDIOBJ h);
    HGDIOBJ Detach();
    BOOL DeleteObject();
    int GetObject(int size, void* out) const;
    UINT GetObjectType() const;
    // The wrapper of a handle: the one that owns it, else a temporary one kept while the object lives.
    static CGdiObject* FromHandle(HGDIOBJ h);

private:
    friend struct GdiAccess;
    bool m_bTemporary = false; // a FromHandle wrapper: never deletes its handle
};

class CPen : public CGdiObject {
public:
    CPen() = default;
    CPen(int style, int width, COLORREF colour) { CreatePen(style, width, colour); }
    BOOL CreatePen(int style, int width, COLORREF colour);
    operator HPEN() const { return static_cast<HPEN>(m_hObject); }
    static CPen* FromHandle(HPEN h);
};

class CBrush : public CGdiObject {
public:
    CBrush() = default;
    explicit CBrush(COLORREF colour) { CreateSolidBrush(colour); }
    BOOL CreateSolidBrush(COLORREF colour);
    operator HBRUSH() const { return static_cast<HBRUSH>(m_hObject); }
    static CBrush* FromHandle(HBRUSH h);
};

class CFont : public CGdiObject {
public:
    BOOL CreateFontIndirect(const LOGFONTW* lf);
    // Height in tenths of a point at 96 pixels per inch: lfHeight = -MulDiv(pointSize, 96, 720).
    BOOL CreatePointFont(int pointSize, LPCTSTR faceName, CDC* dc = nullptr);
    BOOL CreatePointFontIndirect(const LOGFONTW* lf, CDC* dc = nullptr);
    int GetLogFont(LOGFONTW* lf) const;
    operator HFONT() const { return static_cast<HFONT>(m_hObject); }
    static CFont* FromHandle(HFONT h);
};

class CBitmap : public CGdiObject {
public:
    // A 24-bit top-down bitmap of w x h pixels, zeroed.
    BOOL CreateCompatibleBitmap(CDC* dc, int width, int height);
    operator HBITMAP() const { return static_cast<HBITMAP>(m_hObject); }
    static CBitmap* FromHandle(HBITMAP h);
};

// ---------------------------------------------------------------------------------------------------------
// Device context.
//
// A memory DC (CreateCompatibleDC) draws into the bitmap selected into it (a 1 x 1 stock bitmap at first).
// A window DC is a CDC given a surface by the window layer with AttachSurface; derived classes (paint,
// client, window DCs) do that in their constructors. HDC handles (m_hDC) are valid from CreateCompatibleDC or
// AttachSurface until DeleteDC or destruction.

struct S_DCState;

class CDC {
public:
    HDC m_hDC = nullptr;

    CDC();
    virtual ~CDC();
    CDC(const CDC&) = delete;
    CDC& operator=(const CDC&) = delete;

    static CDC* FromHandle(HDC h);
    HDC GetSafeHdc() const { return m_hDC; }
    operator HDC() const { return m_hDC; }

    BOOL CreateCompatibleDC(CDC* dc);
    BOOL DeleteDC();

    // Window layer: draw into `surface`, clipped to it and to `clip` (surface coordinates) when given.
    // `keepAlive` is held while the surface is attached, so the pixels outlive the DC's use of them.
    // Attaching resets the clip region, origin and current position, keeps the selected objects.
    void AttachSurface(const S_Surface& surface, const RECT* clip = nullptr,
                       std::shared_ptr<void> keepAlive = {});
    // The same for a surface whose pixels are not made yet (`surface.top` NULL): all of them are `blank`
    // until the first drawing or reading that needs them calls `make` for the surface with its pixels.
    // Filling with `blank` needs none.
    void AttachSurface(const S_Surface& surface, const RECT* clip, std::shared_ptr<void> keepAlive,
                       std::function<S_Surface()> make, COLORREF blank);
    // Replaces the base clip (the region ExcludeClipRect starts from) by a union of disjoint rectangles.
    void SetDeviceClip(const RECT* rects, int count);
    void DetachSurface();
    // The surface drawn into (a window's image or the selected bitmap's pixels); FALSE without one.
    BOOL GetSurface(S_Surface* out) const;

    // Objects. Each returns the previously selected object of the same kind, NULL on failure. A bitmap can be
    // selected only into a memory DC and into one DC at a time.
    CGdiObject* SelectObject(CGdiObject* obj);
    CPen* SelectObject(CPen* pen);
    CBrush* SelectObject(CBrush* brush);
    CFont* SelectObject(CFont* font);
    CBitmap* SelectObject(CBitmap* bitmap);
    HGDIOBJ SelectObject(HGDIOBJ h);
    CGdiObject* SelectStockObject(int index);

    // Attributes
    COLORREF SetTextColor(COLORREF c);
    COLORREF GetTextColor() const;
    COLORREF SetBkColor(COLORREF c);
    COLORREF GetBkColor() const;
    int SetBkMode(int mode);
    int GetBkMode() const;
    UINT SetTextAlign(UINT align);
    UINT GetTextAlign() const;
    int SetStretchBltMode(int mode);
    int GetStretchBltMode() const;
    CPoint SetBrushOrg(int x, int y);
    CPoint SetBrushOrg(POINT p) { return SetBrushOrg(p.x, p.y); }
    CPoint GetBrushOrg() const;
    // Logical (0,0) lies at device point `org`.
    CPoint SetViewportOrg(int x, int y);
    CPoint SetViewportOrg(POINT p) { return SetViewportOrg(p.x, p.y); }
    int GetDeviceCaps(int index) const;

    // Clipping (logical coordinates)
    int ExcludeClipRect(int l, int t, int r, int b);
    int ExcludeClipRect(LPCRECT r) {
        return r ? ExcludeClipRect(r->left, r->top, r->right, r->bottom) : RGN_ERROR;
    }
    int IntersectClipRect(int l, int t, int r, int b);
    int IntersectClipRect(LPCRECT r) {
        return r ? IntersectClipRect(r->left, r->top, r->right, r->bottom) : RGN_ERROR;
    }
    // With NULL: back to the base clip. (No region objects exist; only NULL is accepted.)
    int SelectClipRgn(std::nullptr_t);
    int GetClipBox(LPRECT r) const;

    // Pixels and lines
    COLORREF SetPixel(int x, int y, COLORREF c);
    COLORREF SetPixel(POINT p, COLORREF c) { return SetPixel(p.x, p.y, c); }
    COLORREF GetPixel(int x, int y) const;
    COLORREF GetPixel(POINT p) const { return GetPixel(p.x, p.y); }
    CPoint MoveTo(int x, int y);
    CPoint MoveTo(POINT p) { return MoveTo(p.x, p.y); }
    BOOL LineTo(int x, int y);
    BOOL LineTo(POINT p) { return LineTo(p.x, p.y); }
    CPoint GetCurrentPosition() const;
    BOOL Polyline(const POINT* points, int count);

    // Rectangles
    void FillSolidRect(LPCRECT r, COLORREF c); // also sets the background colour
    void FillSolidRect(int x, int y, int cx, int cy, COLORREF c);
    void FillRect(LPCRECT r, CBrush* brush);
    void FrameRect(LPCRECT r, CBrush* brush);
    void Draw3dRect(LPCRECT r, COLORREF topLeft, COLORREF bottomRight);
    void Draw3dRect(int x, int y, int cx, int cy, COLORREF topLeft, COLORREF bottomRight);
    BOOL Rectangle(int l, int t, int r, int b); // outline with the pen, inside with the brush
    BOOL Rectangle(LPCRECT r) { return r ? Rectangle(r->left, r->top, r->right, r->bottom) : FALSE; }

    // Blits
    BOOL BitBlt(int x, int y, int w, int h, CDC* src, int xSrc, int ySrc, DWORD rop);

    // Text. Strings are wide; a count of -1 means "up to the terminating zero".
    BOOL TextOut(int x, int y, LPCTSTR s, int count);
    BOOL TextOut(int x, int y, LPCTSTR s) { return TextOut(x, y, s, -1); }
    BOOL TextOut(int x, int y, std::wstring_view s);
    int DrawText(LPCTSTR s, int count, LPRECT r, UINT format);
    int DrawText(LPCTSTR s, LPRECT r, UINT format) { return DrawText(s, -1, r, format); }
    int DrawText(std::wstring_view s, LPRECT r, UINT format);
    CSize GetTextExtent(LPCTSTR s, int count) const;
    CSize GetTextExtent(LPCTSTR s) const { return GetTextExtent(s, -1); }
    CSize GetTextExtent(std::wstring_view s) const;
    BOOL GetTextMetrics(LPTEXTMETRICW tm) const;

private:
    friend struct GdiAccess;
    std::unique_ptr<S_DCState> m_state;
    bool EnsureState();
};

// ---------------------------------------------------------------------------------------------------------
// Handle-level functions (the ones the system's code calls directly)

HGDIOBJ GetStockObject(int index);
BOOL DeleteObject(HGDIOBJ h);
HGDIOBJ SelectObject(HDC dc, HGDIOBJ h);
int GetObject(HGDIOBJ h, int size, void* out);
inline int GetObjectW(HGDIOBJ h, int size, void* out) {
    return GetObject(h, size, out);
}
DWORD GetObjectType(HGDIOBJ h);

HPEN CreatePen(int style, int width, COLORREF colour);
HBRUSH CreateSolidBrush(COLORREF colour);
HFONT CreateFontIndirectW(const LOGFONTW* lf);
inline HFONT CreateFontIndirect(const LOGFONTW* lf) {
    return CreateFontIndirectW(lf);
}

// A DIB section: 24 or 32 bits per pixel, BI_RGB, zeroed pixels at *bits (rows padded to 4 bytes; bottom-up
// for a positive height). No file mapping: `section` must be NULL. NULL on failure, with *bits NULL.
HBITMAP CreateDIBSection(HDC dc, const BITMAPINFO* info, UINT usage, void** bits, HANDLE section,
                         DWORD offset);
HBITMAP CreateCompatibleBitmap(HDC dc, int width, int height);

// Nearest-neighbour stretch of a packed 24- or 32-bit BI_RGB DIB in memory onto the DC; see the notes at the
// top of this file. A negative width or height e at p covers p + e + 1 .. p and mirrors. Returns the number
// of source rows used, 0 when nothing was drawn.
int StretchDIBits(HDC dc, int xDest, int yDest, int destWidth, int destHeight, int xSrc, int ySrc,
                  int srcWidth, int srcHeight, const void* bits, const BITMAPINFO* info, UINT usage,
                  DWORD rop);
int SetStretchBltMode(HDC dc, int mode);
int GetStretchBltMode(HDC dc);
BOOL GetBrushOrgEx(HDC dc, LPPOINT out);
BOOL SetBrushOrgEx(HDC dc, int x, int y, LPPOINT previous);
BOOL BitBlt(HDC dst, int x, int y, int w, int h, HDC src, int xSrc, int ySrc, DWORD rop);

// A brush handle of (HBRUSH)(COLOR_x + 1) stands for that system colour, as in window class backgrounds.
int FillRect(HDC dc, const RECT* r, HBRUSH brush);
int FrameRect(HDC dc, const RECT* r, HBRUSH brush);
int DrawTextW(HDC dc, LPCWSTR s, int count, LPRECT r, UINT format);
inline int DrawText(HDC dc, LPCWSTR s, int count, LPRECT r, UINT format) {
    return DrawTextW(dc, s, count, r, format);
}
COLORREF SetTextColor(HDC dc, COLORREF c);
COLORREF SetBkColor(HDC dc, COLORREF c);
int SetBkMode(HDC dc, int mode);
int GetDeviceCaps(HDC dc, int index);

// System colours: one fixed table of the classic Windows defaults. Unknown indexes give 0.
DWORD GetSysColor(int index);
