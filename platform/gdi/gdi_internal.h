// Internal representation of GDI objects and device contexts. Used only by the gdi .cpp files.
#pragma once

#include "gdi/gdi.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

enum class E_GdiKind { Pen = 1, Brush = 2, Font = 6, Bitmap = 7 };

// Every GDI handle points at one of these. A handle is valid while the object is registered and not deleted;
// a deleted object that is still selected into a DC lives on, unreachable by handle, until the DC lets go.
struct S_GdiObj {
    explicit S_GdiObj(E_GdiKind k) : kind(k) {}
    virtual ~S_GdiObj();
    E_GdiKind kind;
    bool stock = false;
    bool deleted = false;
    int selectCount = 0;
    CGdiObject* owner = nullptr;           // the wrapper that owns the handle
    std::unique_ptr<CGdiObject> temporary; // wrapper made by FromHandle
};

struct S_PenObj : S_GdiObj {
    S_PenObj() : S_GdiObj(E_GdiKind::Pen) {}
    int style = PS_SOLID;
    int width = 0;
    COLORREF colour = 0;
};

struct S_BrushObj : S_GdiObj {
    S_BrushObj() : S_GdiObj(E_GdiKind::Brush) {}
    bool hollow = false;
    COLORREF colour = 0;
};

struct S_FontFace; // Qt side, gdi_text.cpp

// Layout metrics of a font, derived from its LOGFONT alone (see FontMetricsFor).
struct S_FontMetrics {
    int em = 0;      // pixel size of the glyphs
    int ascent = 0;  // baseline below the cell top
    int descent = 0; // cell height = ascent + descent
};

struct S_FontObj : S_GdiObj {
    S_FontObj() : S_GdiObj(E_GdiKind::Font) {}
    LOGFONTW lf{};
    S_FontMetrics metrics;
    std::shared_ptr<S_FontFace> face; // made on first use
};

struct S_BitmapObj : S_GdiObj {
    S_BitmapObj() : S_GdiObj(E_GdiKind::Bitmap) {}
    int width = 0;
    int height = 0; // rows
    int bitCount = 24;
    int stride = 0; // bytes per row, padded to 4
    bool bottomUp = false;
    bool dibSection = false;
    std::unique_ptr<BYTE[]> storage;
    BYTE* bits = nullptr;
    S_DCState* selectedIn = nullptr;
    S_Surface Surface() const;
};

struct S_DCState {
    CDC* owner = nullptr;
    bool memory = false;
    // Window surface (memory DCs use the selected bitmap instead); without pixels until `makeSurface`
    // runs, all `blank` till then.
    mutable S_Surface windowSurface;
    mutable std::function<S_Surface()> makeSurface;
    COLORREF blank = 0;
    bool hasWindowSurface = false;
    std::shared_ptr<void> keepAlive;
    std::optional<std::vector<RECT>> deviceClip; // window layer's clip, device coordinates
    std::optional<std::vector<RECT>> appClip;    // ExcludeClipRect/IntersectClipRect, device coordinates
    std::vector<RECT> clip;                      // effective: surface bounds & deviceClip & appClip

    S_PenObj* pen = nullptr;
    S_BrushObj* brush = nullptr;
    S_FontObj* font = nullptr;
    S_BitmapObj* bitmap = nullptr;

    COLORREF textColour = RGB(0, 0, 0);
    COLORREF bkColour = RGB(255, 255, 255);
    int bkMode = OPAQUE;
    UINT textAlign = TA_LEFT | TA_TOP;
    int stretchMode = BLACKONWHITE;
    POINT brushOrg{0, 0};
    POINT origin{0, 0}; // device position of logical (0,0)
    POINT current{0, 0};

    ~S_DCState();
    S_Surface Surface() const; // the one drawn into (its pixels made if they were not); width 0 when none
    // Every pixel is still `c`: a window surface whose pixels are not made yet, blank in that colour.
    bool AllBlank(COLORREF c) const {
        return !memory && hasWindowSurface && !windowSurface.top && (c & 0xFFFFFF) == (blank & 0xFFFFFF);
    }
    void RecomputeClip();
    bool Visible(int x, int y) const; // device coordinates
};

// Access to private parts of the wrappers, and the object table.
struct GdiAccess {
    static S_DCState* State(const CDC* dc) { return dc ? dc->m_state.get() : nullptr; }
    static bool& Temporary(CGdiObject* o) { return o->m_bTemporary; }
};

S_GdiObj* GdiLookup(HGDIOBJ h);         // a live, undeleted object, else NULL
S_DCState* DcLookup(HDC h);             // the state of a live DC, else NULL
HGDIOBJ GdiRegister(S_GdiObj* obj);     // takes ownership
void GdiRelease(S_GdiObj* obj);         // a DC let go of it: frees it if it was deleted
void GdiSelect(S_GdiObj* obj);          // a DC took it
S_GdiObj* GdiStock(int index);          // NULL for unknown indexes
inline constexpr int kStockBitmap = -1; // GdiStock index of the 1 x 1 bitmap of a new memory DC
S_FontMetrics FontMetricsFor(const LOGFONTW& lf);

// Region helpers on lists of disjoint rectangles.
std::vector<RECT> RegionIntersect(const std::vector<RECT>& a, const RECT& r);
std::vector<RECT> RegionIntersect(const std::vector<RECT>& a, const std::vector<RECT>& b);
std::vector<RECT> RegionSubtract(const std::vector<RECT>& a, const RECT& r);

// Text backend (Qt). Widths are sums of whole-pixel advances without kerning, so that measuring and drawing
// agree; glyphs are drawn one by one at those positions.
int TextAdvance(S_FontObj& font, char32_t ch);
struct S_GlyphMask {
    int left = 0; // position of coverage(0,0) relative to the text cell's top-left
    int top = 0;
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> coverage; // 0..255
};
// Coverage of the text's glyphs; false when glyphs cannot be rasterised (no GUI application).
bool RasteriseText(S_FontObj& font, std::u32string_view text, S_GlyphMask& out);
// Average and maximum character widths for TEXTMETRIC.
void FontWidths(S_FontObj& font, int& average, int& maximum);

// The face a LOGFONT is drawn with: "Arial", "MS Shell Dlg" and other sans faces use Liberation Sans,
// "Times New Roman" and serif faces Liberation Serif, "Courier New" and fixed-pitch faces Liberation Mono.
enum class E_FontFamily { Sans, Serif, Mono };
E_FontFamily FontFamilyFor(const LOGFONTW& lf);
