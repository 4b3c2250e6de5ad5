#include "ZidoredDoc.h"

#include "sys/format.h"
#include "sys/module.h"

#include <algorithm>
#include <utility>

// ------------------------------------------------------------------------------------ texts and messages

namespace {

// The program's English texts for the ids the documents and displays use.
ZidoredTextSource& TextSource() {
    static ZidoredTextSource source;
    return source;
}

ZidoredMessageHandler& MessageHandler() {
    static ZidoredMessageHandler handler;
    return handler;
}

} // namespace

std::wstring ZidoredString(UINT id) {
    if (TextSource()) return TextSource()(id);
    std::string text;
    LoadResourceString(AfxGetInstanceHandle(), id, text);
    return WideFromUtf8(text);
}

int ZidoredShowMessage(UINT id, UINT type) {
    if (MessageHandler()) return MessageHandler()(id, type);
    return IDOK;
}

void SetZidoredTextSource(ZidoredTextSource source) {
    TextSource() = std::move(source);
}

void SetZidoredMessageHandler(ZidoredMessageHandler handler) {
    MessageHandler() = std::move(handler);
}

// ------------------------------------------------------------------------------------------ construction

CZidoredDoc::CZidoredDoc() {
    cIRDisplayObject* displays[] = {&m_ArrayDisplay, &m_ColourBar,   &m_SpanSelector, &m_HotSpotDisplay,
                                    &m_HorzProfile,  &m_VertProfile, &m_PanDisplay};
    for (auto* d : displays) d->SetDocument(this);
    m_PanDisplay.SetPanMode(TRUE);

    m_ProfileLines[0].Shown = m_ProfileLines[1].Shown = 0;
    m_Interpolation = 3;
    m_CursorsShown = 1;
    m_IsothermFlags = 0;
    m_HotColdShown = 0;
    m_ArrayDisplay.SetIsotherms(0);
    m_ArrayDisplay.InvalidateImage(0);
    m_SpanSelector.SetIsothermFlags(0);

    InitCursors();
    m_ProfileLines[0] = S_ProfileLine{0, 0, 60, 159, 60};
    m_ProfileLines[1] = S_ProfileLine{0, 80, 0, 80, 119};
    m_NewCapture = 0;
    m_Loading = 1;
    m_ImageLoaded = 0;
    SetPalette(m_Snapshot.m_PaletteIds[1]);
}

CZidoredDoc::~CZidoredDoc() = default;

// --------------------------------------------------------------------------------------------- getters

void CZidoredDoc::SetProfilesShown(int shown) {
    m_ProfileLines[0].Shown = m_ProfileLines[1].Shown = shown;
}

BOOL CZidoredDoc::GetPointerPos(int* x, int* y) const {
    if (x) *x = m_PointerX;
    if (y) *y = m_PointerY;
    return m_PointerValid;
}

void CZidoredDoc::GetIsothermBand(int which, int* low, int* high) const {
    if (low) *low = which == 1 ? m_Snapshot.m_nIsoBlueLow : m_Snapshot.m_nIsoRedLow;
    if (high) *high = which == 1 ? m_Snapshot.m_nIsoBlueHigh : m_Snapshot.m_nIsoRedHigh;
}

// ------------------------------------------------------------------------------------ state operations

void CZidoredDoc::UpdateAllViews(int hint) {
    m_nLastHint = hint;
    ++m_nHints;
}

void CZidoredDoc::SetViewWindow(const RECT* w) {
    if (!w) return;
    m_ViewWindow = *w;
    m_ArrayDisplay.SetViewWindow(w);
    m_HorzProfile.SetClipRect(w);
    m_VertProfile.SetClipRect(w);
    m_ProfileDirty.exchange(1);
    if (m_Snapshot.m_bLoaded) {
        m_Snapshot.CalcAreaStats(160, 120, S_DezRect{w->left, w->top, w->right, w->bottom});
        m_HotSpotDisplay.Redraw();
    }
}

void CZidoredDoc::SetPointerPos(int x, int y) {
    m_PointerX = x;
    m_PointerY = y;
    m_PointerValid = 1;
}

void CZidoredDoc::ClearPointerPos() {
    m_PointerX = m_PointerY = 0;
    m_PointerValid = 0;
}

void CZidoredDoc::OnProfilesChanged(BOOL resync) {
    m_HorzProfile.InvalidateProfile();
    m_VertProfile.InvalidateProfile();
    if (resync) m_ArrayDisplay.SyncProfileLines();
    m_ProfileDirty.exchange(1);
}

void CZidoredDoc::ShowCursors(BYTE show) {
    m_CursorsShown = show;
    for (int i = 0; i < kMeasurementCursors; ++i) m_Cursors[i].Shown = show ? 1 : 0;
    UpdateAllViews(HINT_CURSORS);
}

void CZidoredDoc::RefreshCursors() {
    UpdateCursorTemperatures();
    m_ArrayDisplay.Redraw();
    m_ColourBar.Redraw();
    m_HotSpotDisplay.Redraw();
    UpdateAllViews(HINT_CURSOR_VALUES);
}

void CZidoredDoc::SetSpan(int low, int high) {
    // The record keeps signed 16-bit values: saturate instead of wrapping, and feed what is stored.
    low = std::clamp(low, -32768, 32767);
    high = std::clamp(high, -32768, 32767);
    m_Snapshot.m_nSpanLow = static_cast<std::int16_t>(low);
    m_Snapshot.m_nSpanHigh = static_cast<std::int16_t>(high);
    m_ImageDirty = 1;
    m_ArrayDisplay.SetSpan(low, high);
    m_HorzProfile.InvalidateProfile();
    m_VertProfile.InvalidateProfile();
    m_PanDisplay.SetSpan(low, high);
    m_SpanSelector.UpdateSpan();
    SetModifiedFlag(TRUE);
}

void CZidoredDoc::OnSpanChanged() {
    m_SpanSelector.UpdateSpan();
    UpdateCursorTemperatures();
    UpdateAllViews(HINT_REFRESH_ALL);
}

void CZidoredDoc::SetIsotherms(int flags, int blueLow, int blueHigh, int redLow, int redHigh) {
    auto s16 = [](int v) { return static_cast<std::int16_t>(std::clamp(v, -32768, 32767)); };
    m_Snapshot.m_nIsoBlueLow = s16(blueLow);
    m_Snapshot.m_nIsoBlueHigh = s16(blueHigh);
    m_Snapshot.m_nIsoRedLow = s16(redLow);
    m_Snapshot.m_nIsoRedHigh = s16(redHigh);
    m_IsothermFlags = flags;
    m_ImageDirty = 1;
    m_ArrayDisplay.SetIsotherms(flags);
    SetModifiedFlag(TRUE);
}

void CZidoredDoc::SetPalette(int id) {
    const auto* ids = m_Snapshot.m_PaletteIds;
    m_pPalette = id == ids[0]   ? static_cast<cColourPalette*>(&m_RainbowLookup)
                 : id == ids[2] ? static_cast<cColourPalette*>(&m_GreyLookup)
                 : id == ids[3] ? static_cast<cColourPalette*>(&m_HighContrastLookup)
                                : static_cast<cColourPalette*>(&m_IronbowLookup);
    m_ArrayDisplay.SetPalette(m_pPalette);
    m_PanDisplay.SetPalette(m_pPalette);
    m_ColourBar.SetPalette(m_pPalette);
    m_SpanSelector.SetPalette(m_pPalette);
    m_HorzProfile.SetPalette(m_pPalette);
    m_VertProfile.SetPalette(m_pPalette);
    m_Snapshot.SetPalette(*m_pPalette);
    UpdateAllViews(HINT_REFRESH_ALL);
    SetModifiedFlag(TRUE);
}

void CZidoredDoc::SetZoom(int z) {
    m_Zoom = z;
    m_ArrayDisplay.SetZoom(z);
    m_PanDisplay.SetZoom(z);
}

void CZidoredDoc::SetOrientation(BYTE code) {
    m_Snapshot.m_nOrientation = code;
    UpdateAllViews(HINT_LAYOUT);
    m_HorzProfile.InvalidateProfile();
    m_VertProfile.InvalidateProfile();
    m_ArrayDisplay.SyncProfileLines();
    m_ProfileDirty.exchange(1);
}

void CZidoredDoc::InitCursors() {
    const std::string format = Utf8FromWide(ZidoredString(1073));
    for (int i = 0; i < kCursorCount; ++i) {
        S_Cursor& c = m_Cursors[i];
        c.Enabled = 0;
        c.Shown = 0;
        c.Name = WideFromUtf8(FormatText(format, i + 1));
        c.Temperature = 0.0;
        c.X = c.Y = 0;
        c.Emissivity = 100;
    }
    m_Cursors[kColdCursor].Enabled = 1;
    m_Cursors[kColdCursor].Shown = m_HotColdShown;
    m_Cursors[kColdCursor].Name = ZidoredString(1074);
    m_Cursors[kHotCursor].Enabled = 1;
    m_Cursors[kHotCursor].Shown = m_HotColdShown;
    m_Cursors[kHotCursor].Name = ZidoredString(1075);
}

void CZidoredDoc::UpdateCursorTemperatures() {
    if (!m_Snapshot.GetSmoothed()) return;
    for (S_Cursor& c : m_Cursors) {
        if (c.Enabled) {
            c.Temperature = m_Snapshot.GetTemperature(c.X, c.Y);
            c.Emissivity = m_Snapshot.m_nEmissivity;
        } else {
            c.X = c.Y = 0;
            c.Temperature = 0.0;
        }
    }
}

void CZidoredDoc::ApplyImage() {
    InitCursors();
    const int markers = std::min<int>(m_Snapshot.m_nMarkerCount, kDezMaxMarkers);
    for (int i = 0; i < markers; ++i) {
        S_Cursor& c = m_Cursors[i];
        c.Enabled = 1;
        c.Shown = m_CursorsShown;
        c.X = 159 - int(m_Snapshot.m_MarkerX[i]);
        c.Y = 119 - int(m_Snapshot.m_MarkerY[i]);
        c.Emissivity = m_Snapshot.m_nEmissivity;
    }
    if (!m_Snapshot.GetSmoothed()) return;
    m_Cursors[kColdCursor].X = m_Snapshot.m_ptMin.x;
    m_Cursors[kColdCursor].Y = m_Snapshot.m_ptMin.y;
    m_Cursors[kHotCursor].X = m_Snapshot.m_ptMax.x;
    m_Cursors[kHotCursor].Y = m_Snapshot.m_ptMax.y;
    SetPalette(m_Snapshot.m_nPaletteId);
    m_Snapshot.m_strUnitLabel = m_Snapshot.m_nUnitId == m_Snapshot.m_UnitIds[0]   ? "K"
                                : m_Snapshot.m_nUnitId == m_Snapshot.m_UnitIds[1] ? "\u00B0C"
                                                                                  : "\u00B0F";
    UpdateCursorTemperatures();
    m_ArrayDisplay.SetInterpolation(m_Interpolation);
    m_ArrayDisplay.SetZoom(m_Zoom);
    m_ArrayDisplay.SetImage(&m_Snapshot);
    m_ArrayDisplay.SetIsotherms(m_IsothermFlags);
    m_SpanSelector.SetImage(&m_Snapshot);
    m_ColourBar.SetImage(&m_Snapshot);
    m_HotSpotDisplay.SetImage(&m_Snapshot);
    m_HorzProfile.SetImage(&m_Snapshot);
    m_VertProfile.SetImage(&m_Snapshot);
    m_PanDisplay.SetInterpolation(m_Interpolation);
    m_PanDisplay.SetZoom(m_Zoom);
    m_PanDisplay.SetImage(&m_Snapshot);
    UpdateAllViews(HINT_REFRESH_ALL);
}

bool CZidoredDoc::TestAndClearImageDirty() {
    const int old = std::exchange(m_ImageDirty, 0);
    return old == 1;
}

int CZidoredDoc::TestAndClearProfileDirty() {
    return m_ProfileDirty.exchange(0);
}

// ------------------------------------------------------------------------------------------- commands

void CZidoredDoc::OnMeasurementCursors() {
    ShowCursors(m_CursorsShown == 0 ? 1 : 0);
}

void CZidoredDoc::OnHotColdCursors() {
    const int v = m_HotColdShown == 0 ? 1 : 0;
    m_HotColdShown = v;
    m_Cursors[kColdCursor].Shown = m_Cursors[kHotCursor].Shown = v;
    m_ArrayDisplay.InvalidateImage(v);
    m_HotSpotDisplay.Redraw();
}

void CZidoredDoc::OnAreaSelect() {
    const std::uint8_t v = m_AreaSelect == 0 ? 1 : 0;
    m_AreaSelect = v;
    m_ArrayDisplay.SetAreaSelect(v != 0);
    UpdateAllViews(HINT_REFRESH_ALL);
}

void CZidoredDoc::OnBlueIsotherm() {
    int f = m_IsothermFlags;
    f = (f & 1) ? (f & 2) : (f | 1);
    m_IsothermFlags = f;
    m_SpanSelector.SetIsothermFlags(f);
    m_SpanSelector.Redraw();
    m_ImageDirty = 1;
    m_ArrayDisplay.SetIsotherms(f);
}

void CZidoredDoc::OnRedIsotherm() {
    int f = m_IsothermFlags;
    f = (f & 2) ? (f & 1) : (f | 2);
    m_IsothermFlags = f;
    m_SpanSelector.SetIsothermFlags(f);
    m_SpanSelector.Redraw();
    m_ImageDirty = 1;
    m_ArrayDisplay.SetIsotherms(f);
}

void CZidoredDoc::SetModifiedFlag(BOOL modified) {
    if (m_Loading) return;
    m_bModified = modified;
}
