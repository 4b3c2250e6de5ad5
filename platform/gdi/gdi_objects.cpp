// GDI objects: the handle table, wrappers, stock objects, pens, brushes, fonts, bitmaps and system colours.
#include "gdi/gdi_internal.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <cwctype>
#include <new>
#include <string>
#include <unordered_set>

namespace {

// Keeps the GDI objects in a table of pointers, where the handle is the object's own address, and
// builds the drawing objects, their wrappers and the rectangle regions on top of it. Creation
// functions fill an object and register it; later calls go through GdiLookup, which refuses
// unregistered or deleted ones. Deletion has two stages: DeleteObject makes the handle invalid at
// once, but the memory stays until GdiRelease has undone the last GdiSelect. Stock objects are
// built on first request and are exempt from both stages.
std::unordered_set<S_GdiObj*>& Table() {
    static auto* table = new std::unordered_set<S_GdiObj*>; // lives to the end: stock objects outlive statics
    return *table;
}

// The entry leaves the table before the memory goes, so the table holds no dangling pointer. The
// temporary wrapper's destructor does not call DeleteObject, so this does not recurse.
void Free(S_GdiObj* obj) {
    Table().erase(obj);
    delete obj; // also deletes a temporary wrapper
}

} // namespace

S_GdiObj::~S_GdiObj() = default;

// Gives an empty surface for 32-bit bitmaps, since only 24-bit pixels are offered for drawing.
// Bottom-up storage is presented top-down by starting at the last stored row and stepping
// backwards: with 3 rows of 8 bytes, `top` is bits + 16 and the stride is -8.
S_Surface S_BitmapObj::Surface() const {
    S_Surface s;
    if (!bits || bitCount != 24) return s;
    s.width = width;
    s.height = height;
    s.stride = bottomUp ? -stride : stride;
    s.top = bottomUp ? bits + static_cast<std::ptrdiff_t>(height - 1) * stride : bits;
    return s;
}

S_GdiObj* GdiLookup(HGDIOBJ h) {
    if (!h) return nullptr;
    auto* obj = static_cast<S_GdiObj*>(h);
    auto& t = Table();
    // The pointer is only compared until it is found in the table; `deleted` is read after that,
    // so a handle to freed memory is not dereferenced.
    if (t.find(obj) == t.end() || obj->deleted) return nullptr;
    return obj;
}

HGDIOBJ GdiRegister(S_GdiObj* obj) {
    Table().insert(obj);
    return static_cast<HGDIOBJ>(obj);
}

void GdiSelect(S_GdiObj* obj) {
    if (obj) ++obj->selectCount;
}

// Counterpart of GdiSelect, called once per selection. The count stops at zero, and an object
// whose deletion was postponed is freed here, so the caller must not use the pointer afterwards.
void GdiRelease(S_GdiObj* obj) {
    if (!obj) return;
    if (--obj->selectCount <= 0) {
        obj->selectCount = 0;
        if (obj->deleted && !obj->stock) Free(obj);
    }
}

// ---------------------------------------------------------------------------------------------------------
// Fonts

namespace {

// The length limit matters because a LOGFONT from a caller may fill the whole array without a
// terminator.
std::wstring Lower(const WCHAR* s) {
    std::wstring r;
    for (int i = 0; i < LF_FACESIZE && s[i]; ++i) r += static_cast<wchar_t>(std::towlower(s[i]));
    return r;
}

// Ascent and descent in the same units as the em size, so ascent / units scales by em, and ascent
// / (ascent + descent) scales by cell height.
struct S_FamilyRatio {
    int ascent, descent, units;
};

S_FamilyRatio RatioOf(E_FontFamily f) {
    // Vertical metrics of the metric-compatible faces, in font units.
    switch (f) {
    case E_FontFamily::Serif:
        return {1825, 443, 2048};
    case E_FontFamily::Mono:
        return {1705, 615, 2048};
    default:
        return {1854, 434, 2048};
    }
}

int RoundDiv(long long a, long long b) {
    // Rounds halves up without fractions: 7 / 2 becomes (14 + 2) / 4 = 4.
    return static_cast<int>((2 * a + b) / (2 * b));
} // a, b >= 0

} // namespace

// A listed face name wins over the pitch and family bits, which are consulted only for unknown
// names. Names must match in full apart from case, so "Arial Narrow" is decided by the bits, with
// Sans as the fallback.
E_FontFamily FontFamilyFor(const LOGFONTW& lf) {
    static const wchar_t* const sans[] = {
        L"arial",           L"ms shell dlg", L"ms shell dlg 2", L"ms sans serif", L"microsoft sans serif",
        L"tahoma",          L"segoe ui",     L"verdana",        L"helvetica",     L"system",
        L"liberation sans", L"sans-serif",   L"sans serif"};
    static const wchar_t* const serif[] = {L"times new roman", L"times", L"liberation serif", L"georgia",
                                           L"serif"};
    static const wchar_t* const mono[] = {L"courier new",    L"courier",  L"liberation mono", L"consolas",
                                          L"lucida console", L"fixedsys", L"terminal",        L"monospace"};
    std::wstring name = Lower(lf.lfFaceName);
    for (auto* n : sans)
        if (name == n) return E_FontFamily::Sans;
    for (auto* n : serif)
        if (name == n) return E_FontFamily::Serif;
    for (auto* n : mono)
        if (name == n) return E_FontFamily::Mono;
    // The low two bits of lfPitchAndFamily hold the pitch and the high four the family, so each is
    // masked before it is compared.
    if ((lf.lfPitchAndFamily & 0x03) == FIXED_PITCH || (lf.lfPitchAndFamily & 0xF0) == FF_MODERN)
        return E_FontFamily::Mono;
    if ((lf.lfPitchAndFamily & 0xF0) == FF_ROMAN) return E_FontFamily::Serif;
    return E_FontFamily::Sans;
}

// The sign of lfHeight selects what is measured. For a sans face, 16 gives em 14, ascent 13 and
// descent 3, a cell of 16; -16 gives em 16, ascent 14 and descent 3, a cell of 17.
S_FontMetrics FontMetricsFor(const LOGFONTW& lf) {
    S_FamilyRatio r = RatioOf(FontFamilyFor(lf));
    long long h = lf.lfHeight;
    if (h == 0) h = -16; // the default: 12 points
    h = std::clamp<long long>(h, -4096, 4096);
    S_FontMetrics m;
    if (h > 0) { // cell height: the line height is exactly h
        m.em = std::max(1, RoundDiv(h * r.units, r.ascent + r.descent));
        m.ascent = RoundDiv(h * r.ascent, r.ascent + r.descent);
        // Taken as the remainder: if ascent and descent both ended in a half, rounding each up
        // would give h + 1.
        m.descent = static_cast<int>(h) - m.ascent;
    } else { // character height
        m.em = static_cast<int>(-h);
        m.ascent = RoundDiv(m.em * static_cast<long long>(r.ascent), r.units);
        m.descent = RoundDiv(m.em * static_cast<long long>(r.descent), r.units);
    }
    return m;
}

HFONT CreateFontIndirectW(const LOGFONTW* lf) {
    if (!lf) return nullptr;
    auto* f = new S_FontObj;
    f->lf = *lf;
    // Terminates the copy, since the caller's name may fill the array; the metrics are then
    // computed from this stored version.
    f->lf.lfFaceName[LF_FACESIZE - 1] = 0;
    f->metrics = FontMetricsFor(f->lf);
    return static_cast<HFONT>(GdiRegister(f));
}

// ---------------------------------------------------------------------------------------------------------
// Pens, brushes, stock objects, system colours

HPEN CreatePen(int style, int width, COLORREF colour) {
    auto* p = new S_PenObj;
    // Only the low four bits select the style, so further flags are dropped: 0x105 becomes PS_NULL
    // (5), while 7 lies beyond PS_INSIDEFRAME and becomes solid.
    p->style = style & 0x0F;
    if (p->style > PS_INSIDEFRAME) p->style = PS_SOLID;
    p->width = std::max(0, width);
    p->colour = colour & 0x00FFFFFF;
    return static_cast<HPEN>(GdiRegister(p));
}

HBRUSH CreateSolidBrush(COLORREF colour) {
    auto* b = new S_BrushObj;
    b->colour = colour & 0x00FFFFFF;
    return static_cast<HBRUSH>(GdiRegister(b));
}

namespace {

constexpr int kSysColours = 31;
// Indexed directly by the COLOR_ constants, so position is meaning: the unused entry has to stay,
// or the colours after it would shift by one.
const COLORREF kSysColour[kSysColours] = {
    RGB(200, 200, 200), // COLOR_SCROLLBAR
    RGB(0, 0, 0),       // COLOR_BACKGROUND
    RGB(153, 180, 209), // COLOR_ACTIVECAPTION
    RGB(191, 205, 219), // COLOR_INACTIVECAPTION
    RGB(240, 240, 240), // COLOR_MENU
    RGB(255, 255, 255), // COLOR_WINDOW
    RGB(100, 100, 100), // COLOR_WINDOWFRAME
    RGB(0, 0, 0),       // COLOR_MENUTEXT
    RGB(0, 0, 0),       // COLOR_WINDOWTEXT
    RGB(0, 0, 0),       // COLOR_CAPTIONTEXT
    RGB(180, 180, 180), // COLOR_ACTIVEBORDER
    RGB(244, 247, 252), // COLOR_INACTIVEBORDER
    RGB(171, 171, 171), // COLOR_APPWORKSPACE
    RGB(0, 120, 215),   // COLOR_HIGHLIGHT
    RGB(255, 255, 255), // COLOR_HIGHLIGHTTEXT
    RGB(240, 240, 240), // COLOR_BTNFACE
    RGB(160, 160, 160), // COLOR_BTNSHADOW
    RGB(109, 109, 109), // COLOR_GRAYTEXT
    RGB(0, 0, 0),       // COLOR_BTNTEXT
    RGB(0, 0, 0),       // COLOR_INACTIVECAPTIONTEXT
    RGB(255, 255, 255), // COLOR_BTNHIGHLIGHT
    RGB(105, 105, 105), // COLOR_3DDKSHADOW
    RGB(227, 227, 227), // COLOR_3DLIGHT
    RGB(0, 0, 0),       // COLOR_INFOTEXT
    RGB(255, 255, 225), // COLOR_INFOBK
    RGB(0, 0, 0),       // (unused)
    RGB(0, 102, 204),   // COLOR_HOTLIGHT
    RGB(185, 209, 234), // COLOR_GRADIENTACTIVECAPTION
    RGB(215, 228, 242), // COLOR_GRADIENTINACTIVECAPTION
    RGB(0, 120, 215),   // COLOR_MENUHILIGHT
    RGB(240, 240, 240), // COLOR_MENUBAR
};

// The flag makes DeleteObject and GdiRelease leave the object alone and stops Attach from
// recording an owner.
template <class T> T* MakeStock(T* obj) {
    obj->stock = true;
    GdiRegister(obj);
    return obj;
}

S_BrushObj* StockBrush(COLORREF c, bool hollow = false) {
    auto* b = new S_BrushObj;
    b->colour = c;
    b->hollow = hollow;
    return MakeStock(b);
}

S_PenObj* StockPen(int style, COLORREF c) {
    auto* p = new S_PenObj;
    p->style = style;
    p->colour = c;
    return MakeStock(p);
}

S_FontObj* StockFont(const wchar_t* face, int height, int weight, BYTE pitchFamily) {
    auto* f = new S_FontObj;
    f->lf.lfHeight = height;
    f->lf.lfWeight = weight;
    f->lf.lfPitchAndFamily = pitchFamily;
    // Copies at most LF_FACESIZE - 1 characters; the last one stays zero from the object's
    // initialisation and terminates the name.
    std::wcsncpy(f->lf.lfFaceName, face, LF_FACESIZE - 1);
    f->metrics = FontMetricsFor(f->lf);
    return MakeStock(f);
}

} // namespace

// Each object is made on first request and cached, so an index yields the same handle every time.
// The 1 x 1 bitmap has its own cache because its index is negative.
S_GdiObj* GdiStock(int index) {
    static S_GdiObj* stock[18] = {};
    static S_GdiObj* bitmap = nullptr;
    if (index == kStockBitmap) {
        if (!bitmap) {
            auto* b = new S_BitmapObj;
            b->width = b->height = 1;
            // One 24-bit pixel takes 3 bytes, padded to 4; the zeroed storage makes it black.
            b->stride = 4;
            b->storage.reset(new BYTE[4]());
            b->bits = b->storage.get();
            bitmap = MakeStock(b);
        }
        return bitmap;
    }
    if (index < 0 || index >= 18) return nullptr;
    if (!stock[index]) {
        switch (index) {
        case WHITE_BRUSH:
            stock[index] = StockBrush(RGB(255, 255, 255));
            break;
        case LTGRAY_BRUSH:
            stock[index] = StockBrush(RGB(192, 192, 192));
            break;
        case GRAY_BRUSH:
            stock[index] = StockBrush(RGB(128, 128, 128));
            break;
        case DKGRAY_BRUSH:
            stock[index] = StockBrush(RGB(64, 64, 64));
            break;
        case BLACK_BRUSH:
            stock[index] = StockBrush(RGB(0, 0, 0));
            break;
        case NULL_BRUSH:
            stock[index] = StockBrush(0, true);
            break;
        case WHITE_PEN:
            stock[index] = StockPen(PS_SOLID, RGB(255, 255, 255));
            break;
        case BLACK_PEN:
            stock[index] = StockPen(PS_SOLID, RGB(0, 0, 0));
            break;
        case NULL_PEN:
            stock[index] = StockPen(PS_NULL, 0);
            break;
        case OEM_FIXED_FONT:
        case ANSI_FIXED_FONT:
        case SYSTEM_FIXED_FONT:
            stock[index] = StockFont(L"Courier New", -13, FW_NORMAL, FIXED_PITCH);
            break;
        case ANSI_VAR_FONT:
            stock[index] = StockFont(L"MS Sans Serif", -11, FW_NORMAL, VARIABLE_PITCH);
            break;
        case SYSTEM_FONT:
        case DEVICE_DEFAULT_FONT:
            stock[index] = StockFont(L"System", 16, FW_BOLD, VARIABLE_PITCH);
            break;
        case DEFAULT_GUI_FONT:
            stock[index] = StockFont(L"MS Shell Dlg", -11, FW_NORMAL, VARIABLE_PITCH);
            break;
        default:
            return nullptr; // DEFAULT_PALETTE and gaps
        }
    }
    return stock[index];
}

HGDIOBJ GetStockObject(int index) {
    // Negative indexes stop here, which keeps kStockBitmap out of reach of callers of the public
    // function.
    return index >= 0 ? GdiStock(index) : nullptr;
}

// An index out of range gives 0, which cannot be told from a black entry.
DWORD GetSysColor(int index) {
    return index >= 0 && index < kSysColours ? kSysColour[index] : 0;
}

// ---------------------------------------------------------------------------------------------------------
// Bitmaps

HBITMAP CreateDIBSection(HDC, const BITMAPINFO* info, UINT usage, void** bits, HANDLE section, DWORD) {
    // Cleared first so that each failing return below leaves the caller with a null pointer.
    if (bits) *bits = nullptr;
    if (!info || section || usage != DIB_RGB_COLORS) return nullptr;
    const BITMAPINFOHEADER& h = info->bmiHeader;
    // Besides wrong formats this refuses INT32_MIN as height, whose absolute value does not fit
    // the int field that stores the row count.
    if (h.biSize < sizeof(BITMAPINFOHEADER) || h.biWidth <= 0 || h.biHeight == 0 || h.biHeight == INT32_MIN ||
        h.biPlanes != 1 || (h.biBitCount != 24 && h.biBitCount != 32) || h.biCompression != BI_RGB)
        return nullptr;
    long long width = h.biWidth, height = std::llabs(h.biHeight);
    // Rows are padded to whole 32-bit units: 5 pixels of 24 bits are 120 bits, (120 + 31) / 32 = 4
    // units, 16 bytes.
    long long stride = (width * h.biBitCount + 31) / 32 * 4;
    if (stride * height > (1LL << 30)) return nullptr;
    auto* b = new S_BitmapObj;
    // The nothrow form reports lack of memory as null, which becomes a null handle; the trailing
    // parentheses zero the pixels.
    b->storage.reset(new (std::nothrow) BYTE[static_cast<size_t>(stride * height)]());
    if (!b->storage) {
        delete b;
        return nullptr;
    }
    b->width = static_cast<int>(width);
    b->height = static_cast<int>(height);
    b->bitCount = h.biBitCount;
    b->stride = static_cast<int>(stride);
    // A positive height means that the first row in memory is the bottom one.
    b->bottomUp = h.biHeight > 0;
    b->dibSection = true;
    b->bits = b->storage.get();
    // The caller gets the object's own storage, not a copy. The pointer ends with the bitmap and
    // must not be freed separately.
    if (bits) *bits = b->bits;
    return static_cast<HBITMAP>(GdiRegister(b));
}

HBITMAP CreateCompatibleBitmap(HDC, int width, int height) {
    if (width < 0 || height < 0) return nullptr;
    // If either dimension is zero, both become 1: a request for 0 x 50 yields a 1 x 1 bitmap.
    if (width == 0 || height == 0) width = height = 1;
    long long stride = (3LL * width + 3) / 4 * 4;
    if (stride * height > (1LL << 30)) return nullptr;
    auto* b = new S_BitmapObj;
    b->storage.reset(new (std::nothrow) BYTE[static_cast<size_t>(stride * height)]());
    if (!b->storage) {
        delete b;
        return nullptr;
    }
    b->width = width;
    b->height = height;
    // Depth and row order keep their defaults, 24 bits and top-down, which is what the stride
    // above assumes.
    b->stride = static_cast<int>(stride);
    b->bits = b->storage.get();
    return static_cast<HBITMAP>(GdiRegister(b));
}

// ---------------------------------------------------------------------------------------------------------
// Handle-level object functions

BOOL DeleteObject(HGDIOBJ h) {
    S_GdiObj* obj = GdiLookup(h);
    if (!obj) return FALSE;
    // Stock objects are shared, so the call reports success and changes nothing.
    if (obj->stock) return TRUE;
    // From here GdiLookup refuses the handle, even while a DC still has the object selected.
    obj->deleted = true;
    if (obj->owner && obj->owner->m_hObject == h) obj->owner->m_hObject = nullptr;
    obj->owner = nullptr;
    // The temporary wrapper can outlive this call when the object is still selected, so it must
    // stop showing the dead handle.
    if (obj->temporary) obj->temporary->m_hObject = nullptr;
    // With a selection left, the last GdiRelease frees the object instead.
    if (obj->selectCount == 0) Free(obj);
    return TRUE;
}

DWORD GetObjectType(HGDIOBJ h) {
    // The kind is returned as it is, so the values of E_GdiKind must stay equal to the OBJ_
    // constants.
    if (S_GdiObj* obj = GdiLookup(h)) return static_cast<DWORD>(obj->kind);
    if (S_DCState* dc = DcLookup(static_cast<HDC>(h))) return dc->memory ? OBJ_MEMDC : OBJ_DC;
    return 0;
}

// A null buffer asks for the size needed, and a buffer that is too small gets nothing and returns
// 0. Pens and brushes are not described and also return 0.
int GetObject(HGDIOBJ h, int size, void* out) {
    S_GdiObj* obj = GdiLookup(h);
    if (!obj) return 0;
    if (obj->kind == E_GdiKind::Font) {
        if (!out) return sizeof(LOGFONTW);
        if (size < static_cast<int>(sizeof(LOGFONTW))) return 0;
        std::memcpy(out, &static_cast<S_FontObj*>(obj)->lf, sizeof(LOGFONTW));
        return sizeof(LOGFONTW);
    }
    if (obj->kind == E_GdiKind::Bitmap) {
        if (!out) return sizeof(BITMAP);
        if (size < static_cast<int>(sizeof(BITMAP))) return 0;
        auto* b = static_cast<S_BitmapObj*>(obj);
        BITMAP bm{};
        bm.bmWidth = b->width;
        bm.bmHeight = b->height;
        bm.bmWidthBytes = b->stride;
        bm.bmPlanes = 1;
        bm.bmBitsPixel = static_cast<WORD>(b->bitCount);
        // Pixels are exposed only for DIB sections; other bitmaps report null although they have
        // storage.
        bm.bmBits = b->dibSection ? b->bits : nullptr;
        std::memcpy(out, &bm, sizeof(BITMAP));
        return sizeof(BITMAP);
    }
    return 0;
}

// ---------------------------------------------------------------------------------------------------------
// Wrappers

CGdiObject::~CGdiObject() {
    // A temporary wrapper belongs to its object and is destroyed by it, so it must not delete the
    // object in turn.
    if (!m_bTemporary) DeleteObject();
}

// Fails when the wrapper already holds a handle or `h` is not live, which is how the Create
// methods turn a null handle into FALSE. The first wrapper attached becomes the owner that
// FromHandle returns; later ones hold the handle without being recorded.
BOOL CGdiObject::Attach(HGDIOBJ h) {
    S_GdiObj* obj = GdiLookup(h);
    if (!obj || m_hObject) return FALSE;
    m_hObject = h;
    if (!obj->owner && !obj->stock) obj->owner = this;
    return TRUE;
}

HGDIOBJ CGdiObject::Detach() {
    HGDIOBJ h = m_hObject;
    // The object may be gone already, or owned by another wrapper; in both cases only this
    // wrapper's handle is cleared.
    if (S_GdiObj* obj = GdiLookup(h); obj && obj->owner == this) obj->owner = nullptr;
    m_hObject = nullptr;
    return h;
}

BOOL CGdiObject::DeleteObject() {
    if (!m_hObject) return FALSE;
    // A temporary wrapper is destroyed with its object: touch nothing after the call.
    return ::DeleteObject(Detach());
}

int CGdiObject::GetObject(int size, void* out) const {
    return ::GetObject(m_hObject, size, out);
}

UINT CGdiObject::GetObjectType() const {
    return ::GetObjectType(m_hObject);
}

namespace {

// Prefers the owning wrapper, then an earlier temporary one, and only then makes a new one, so
// repeated calls return the same pointer. The casts are checked because the owner may be a plain
// CGdiObject, which cannot serve as T.
template <class T> T* WrapperOf(S_GdiObj* obj, HGDIOBJ h) {
    if (!obj) return nullptr;
    if (auto* w = dynamic_cast<T*>(obj->owner)) return w;
    if (auto* w = dynamic_cast<T*>(obj->temporary.get())) return w;
    auto* w = new T;
    w->m_hObject = h;
    GdiAccess::Temporary(w) = true;
    // The object now owns the wrapper: callers must not delete it, and it is destroyed together
    // with the object.
    obj->temporary.reset(w);
    return w;
}

} // namespace

CGdiObject* CGdiObject::FromHandle(HGDIOBJ h) {
    S_GdiObj* obj = GdiLookup(h);
    if (!obj) return nullptr;
    switch (obj->kind) {
    case E_GdiKind::Pen:
        return WrapperOf<CPen>(obj, h);
    case E_GdiKind::Brush:
        return WrapperOf<CBrush>(obj, h);
    case E_GdiKind::Font:
        return WrapperOf<CFont>(obj, h);
    case E_GdiKind::Bitmap:
        return WrapperOf<CBitmap>(obj, h);
    }
    return nullptr;
}

namespace {
template <class T> T* TypedFromHandle(HGDIOBJ h, E_GdiKind kind) {
    S_GdiObj* obj = GdiLookup(h);
    // The kind is compared first because FromHandle picks the wrapper class by kind; this is what
    // makes the unchecked downcast correct.
    return obj && obj->kind == kind ? static_cast<T*>(CGdiObject::FromHandle(h)) : nullptr;
}
} // namespace

CPen* CPen::FromHandle(HPEN h) {
    return TypedFromHandle<CPen>(h, E_GdiKind::Pen);
}
CBrush* CBrush::FromHandle(HBRUSH h) {
    return TypedFromHandle<CBrush>(h, E_GdiKind::Brush);
}
CFont* CFont::FromHandle(HFONT h) {
    return TypedFromHandle<CFont>(h, E_GdiKind::Font);
}
CBitmap* CBitmap::FromHandle(HBITMAP h) {
    return TypedFromHandle<CBitmap>(h, E_GdiKind::Bitmap);
}

BOOL CPen::CreatePen(int style, int width, COLORREF colour) {
    // The wrapper is tested before anything is created. Otherwise Attach would refuse the new pen
    // and leave it registered with no one holding its handle.
    return m_hObject ? FALSE : Attach(::CreatePen(style, width, colour));
}

BOOL CBrush::CreateSolidBrush(COLORREF colour) {
    return m_hObject ? FALSE : Attach(::CreateSolidBrush(colour));
}

BOOL CFont::CreateFontIndirect(const LOGFONTW* lf) {
    return m_hObject || !lf ? FALSE : Attach(::CreateFontIndirectW(lf));
}

BOOL CFont::CreatePointFontIndirect(const LOGFONTW* lf, CDC*) {
    if (!lf) return FALSE;
    LOGFONTW copy = *lf;
    // lfHeight arrives in tenths of a point and is converted at a fixed 96 pixels per inch,
    // whatever the DC: 120 gives 96 * 120 / 720 = 16. The minus sign makes it a character height
    // for FontMetricsFor.
    copy.lfHeight = -std::abs(MulDiv(96, lf->lfHeight, 720));
    return CreateFontIndirect(&copy);
}

BOOL CFont::CreatePointFont(int pointSize, LPCTSTR faceName, CDC* dc) {
    LOGFONTW lf{};
    lf.lfHeight = pointSize;
    lf.lfCharSet = DEFAULT_CHARSET;
    if (faceName) std::wcsncpy(lf.lfFaceName, faceName, LF_FACESIZE - 1);
    return CreatePointFontIndirect(&lf, dc);
}

int CFont::GetLogFont(LOGFONTW* lf) const {
    return ::GetObject(m_hObject, sizeof(LOGFONTW), lf);
}

BOOL CBitmap::CreateCompatibleBitmap(CDC* dc, int width, int height) {
    return m_hObject ? FALSE : Attach(::CreateCompatibleBitmap(dc ? dc->m_hDC : nullptr, width, height));
}

// ---------------------------------------------------------------------------------------------------------
// Regions: lists of disjoint rectangles

std::vector<RECT> RegionIntersect(const std::vector<RECT>& a, const RECT& r) {
    std::vector<RECT> out;
    for (const RECT& q : a) {
        RECT i;
        if (IntersectRect(&i, &q, &r)) out.push_back(i);
    }
    return out;
}

// Joins the overlaps of `a` with each rectangle of `b`; the result is disjoint only if both inputs
// are.
std::vector<RECT> RegionIntersect(const std::vector<RECT>& a, const std::vector<RECT>& b) {
    std::vector<RECT> out;
    for (const RECT& r : b) {
        auto part = RegionIntersect(a, r);
        out.insert(out.end(), part.begin(), part.end());
    }
    return out;
}

// Splits each rectangle that is hit into up to four pieces: full-width strips above and below the
// hole, then left and right parts only as high as the hole, so none overlap. Cutting (2,3,6,7)
// from (0,0,10,10) leaves (0,0,10,3), (0,7,10,10), (0,3,2,7) and (6,3,10,7). A rectangle that is
// covered entirely leaves none.
std::vector<RECT> RegionSubtract(const std::vector<RECT>& a, const RECT& r) {
    if (IsRectEmpty(&r)) return a;
    std::vector<RECT> out;
    for (const RECT& q : a) {
        RECT i;
        if (!IntersectRect(&i, &q, &r)) {
            out.push_back(q);
            continue;
        }
        if (i.top > q.top) out.push_back({q.left, q.top, q.right, i.top});
        if (i.bottom < q.bottom) out.push_back({q.left, i.bottom, q.right, q.bottom});
        if (i.left > q.left) out.push_back({q.left, i.top, i.left, i.bottom});
        if (i.right < q.right) out.push_back({i.right, i.top, q.right, i.bottom});
    }
    return out;
}
