/*
 * Holds one thermal snapshot and keeps the image, colour bar, span, hot spot, profile and pan
 * displays, the cursors and the views in step with it. Files are parsed on a separate record
 * first; an accepted one is moved into m_Snapshot by AdoptLoaded, and ApplyImage then rebuilds the
 * cursors from its markers and hands it to the displays. Setters write the record, tell the
 * displays concerned and in many cases send a hint to the views through Hint. Two dirty flags are
 * left for whoever draws to collect. While m_Loading is set, changes neither mark the document
 * modified nor star its title.
 */
#include "ZidoredDoc.h"

#include "IRFileDialog.h"

#include "LanguageDlg.h"
#include "OptionsPage.h"
#include "ZidoredApp.h"
#include "app/cmdui.h"
#include "app/frame.h"
#include "resource.h"
#include "sys/format.h"
#include "ui/dialog.h"
#include "ui/filedlg.h"

#include <algorithm>
#include <cassert>
#include <charconv>
#include <utility>

namespace {

// The snapshot record's archive interface over the framework's archive.
class cDocumentArchive : public cSnapshotArchive {
public:
    // Keeps only a reference, so the wrapper must not outlive the framework archive it was built
    // on; Serialize makes one on its stack for a single call.
    explicit cDocumentArchive(CArchive& ar) : m_ar(ar) {}
    bool IsLoading() const override { return m_ar.IsLoading(); }
    bool HasFile() const override { return true; }
    void Write(const std::uint8_t* data, std::size_t size) override { m_ar.Write(data, size); }
    std::size_t ReadFromStart(std::uint8_t* buffer, std::size_t maxBytes) override {
        return m_ar.ReadFromStart(buffer, maxBytes);
    }
    std::uint64_t GetLength() override { return m_ar.GetLength(); }

private:
    CArchive& m_ar;
};

// Messages of a given text go through the program's message box (or a test's handler).
int ShowText(const CString& text, UINT type) {
    // The combined type is split for the program's box: MB_ICONQUESTION | MB_YESNOCANCEL is 0x23,
    // which gives icon 0x20 (32) and button set 3. Without an application object the framework's
    // own box takes the unsplit value.
    return ZidoredShowMessageText(text.str(), type, [](const std::wstring& t, UINT ty) {
        if (CZidoredApp* app = GetZidoredApp())
            return app->ShowMessageText(CString(t), static_cast<int>(ty & MB_ICONMASK),
                                        static_cast<int>(ty & MB_TYPEMASK));
        return AfxMessageBox(t.c_str(), ty);
    });
}

// The snapshot of a loading archive, parsed on a record of its own: false when the bytes hold none; a read
// that fails raises CFileException.
bool ParseAside(cSnapshotArchive& archive, const CString& path, cDEZ& record) {
    // Both conditions count: a call that returns true but leaves m_bLoaded unset is still a
    // refusal. Standard exceptions are turned into CFileException with the path, because the
    // callers catch only the framework's CException family.
    try {
        return record.SerializeSnapshot(archive) && record.m_bLoaded;
    } catch (const std::exception& e) {
        throw CFileException(path, CString::FromUtf8(e.what()));
    }
}

CString AppTitle() {
    return CString(ZidoredString(IDS_APP_TITLE));
}

} // namespace

// The toggles have update handlers of their own because they also set a check mark; the commands
// that merely need a snapshot share OnUpdateNeedImage.
BEGIN_MESSAGE_MAP(CZidoredDoc, CDocument)
ON_COMMAND(ID_VIEW_MEASUREMENT_CURSORS, OnMeasurementCursors)
ON_UPDATE_COMMAND_UI(ID_VIEW_MEASUREMENT_CURSORS, OnUpdateMeasurementCursors)
ON_UPDATE_COMMAND_UI(ID_VIEW_BLUE_ISOTHERM, OnUpdateBlueIsotherm)
ON_UPDATE_COMMAND_UI(ID_VIEW_RED_ISOTHERM, OnUpdateRedIsotherm)
ON_COMMAND(ID_VIEW_BLUE_ISOTHERM, OnBlueIsotherm)
ON_COMMAND(ID_VIEW_RED_ISOTHERM, OnRedIsotherm)
ON_COMMAND(ID_VIEW_HOT_COLD_CURSORS, OnHotColdCursors)
ON_UPDATE_COMMAND_UI(ID_VIEW_HOT_COLD_CURSORS, OnUpdateHotColdCursors)
ON_COMMAND(ID_FILE_EXCEL_OUTPUT, OnExcelOutput)
ON_UPDATE_COMMAND_UI(ID_FILE_SAVE, OnUpdateNeedImage)
ON_UPDATE_COMMAND_UI(ID_FILE_SAVE_AS, OnUpdateNeedImage)
ON_UPDATE_COMMAND_UI(ID_FILE_EXCEL_OUTPUT, OnUpdateNeedImage)
ON_UPDATE_COMMAND_UI(57634, OnUpdateNeedImage)
ON_UPDATE_COMMAND_UI(32794, OnUpdateNeedImage)
ON_UPDATE_COMMAND_UI(ID_FILE_REVERT, OnUpdateNeedImage)
ON_UPDATE_COMMAND_UI(ID_TOOLS_RESET_ISOTHERMS, OnUpdateNeedImage)
ON_COMMAND(ID_TOOLS_LANGUAGE, OnLanguage)
ON_COMMAND(ID_TOOLS_RESET_ISOTHERMS, OnResetIsotherms)
ON_COMMAND(ID_FILE_REVERT, OnRevert)
ON_COMMAND(ID_VIEW_AREA_SELECT, OnAreaSelect)
ON_UPDATE_COMMAND_UI(ID_VIEW_AREA_SELECT, OnUpdateAreaSelect)
ON_COMMAND(ID_FILE_SAVE_AS, OnFileSaveAs)
ON_COMMAND(ID_FILE_SAVE, OnFileSave)
ON_COMMAND(ID_TOOLS_COMMS_CONFIG, OnCommsConfig)
ON_COMMAND(ID_TOOLS_CAPTURE, OnCaptureFromImager)
END_MESSAGE_MAP()

// ------------------------------------------------------------------------------------------ construction

CZidoredDoc::CZidoredDoc() {
    // The displays learn their document before any state is pushed to them, since the calls
    // further down already reach them.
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

    // Copies m_HotColdShown into the Cold and Hot cursors, so that field must have its value by
    // now.
    InitCursors();
    // One line runs along row 60 from x 0 to 159, the other down column 80 from y 0 to 119; both
    // start hidden.
    m_ProfileLines[0] = S_ProfileLine{0, 0, 60, 159, 60};
    m_ProfileLines[1] = S_ProfileLine{0, 80, 0, 80, 119};
    m_NewCapture = 0;
    // Must come before SetPalette below, which ends with SetModifiedFlag(TRUE): with m_Loading set
    // that call is ignored and a new document starts unmodified.
    m_Loading = 1;
    m_ImageLoaded = 0;
    SetPalette(m_Snapshot.m_PaletteIds[1]);
}

CZidoredDoc::~CZidoredDoc() {
    // The views hear no more from a document that is going.
    while (!m_viewList.empty()) RemoveView(m_viewList.back());
}

// --------------------------------------------------------------------------------------------- getters

S_Cursor* CZidoredDoc::GetCursor(int i) {
    // Callers must be ready for a null pointer: with asserts compiled out, an index outside the
    // array gets that far. The pointer leads into m_Cursors itself, so InitCursors overwrites what
    // it shows.
    assert(i >= 0 && i < kCursorCount);
    if (i < 0 || i >= kCursorCount) return nullptr;
    return &m_Cursors[i];
}

void CZidoredDoc::SetProfilesShown(int shown) {
    m_ProfileLines[0].Shown = m_ProfileLines[1].Shown = shown;
}

// Either output may be null. The coordinates are written even when the result is 0, and read 0, 0
// after ClearPointerPos, so the return value has to be checked before they are used.
BOOL CZidoredDoc::GetPointerPos(int* x, int* y) const {
    if (x) *x = m_PointerX;
    if (y) *y = m_PointerY;
    return m_PointerValid;
}

// Only 1 selects the blue band; every other value gives the red one.
void CZidoredDoc::GetIsothermBand(int which, int* low, int* high) const {
    if (low) *low = which == 1 ? m_Snapshot.m_nIsoBlueLow : m_Snapshot.m_nIsoRedLow;
    if (high) *high = which == 1 ? m_Snapshot.m_nIsoBlueHigh : m_Snapshot.m_nIsoRedHigh;
}

// ------------------------------------------------------------------------------------ state operations

int CZidoredDoc::GetPointerTemperature(double* t) const {
    // Without a snapshot *t is left untouched; with one but no valid pointer it becomes 0.0. Both
    // cases return 0, so the value counts only when the result is nonzero.
    if (!m_Snapshot.m_bLoaded || !m_Snapshot.GetSmoothed()) return 0;
    if (t) *t = m_PointerValid ? m_Snapshot.GetTemperature(m_PointerX, m_PointerY) : 0.0;
    return m_PointerValid;
}

int CZidoredDoc::GetIsothermDifference(double* d) const {
    // Flag value 3 means both bands are on (bit 1 blue, bit 2 red); a difference needs the two.
    if (m_IsothermFlags != 3) {
        if (d) *d = 0.0;
        return 0;
    }
    auto middle = [](int low, int high) { return low + (high - low) / 2; };
    const int blue = middle(m_Snapshot.m_nIsoBlueLow, m_Snapshot.m_nIsoBlueHigh);
    const int red = middle(m_Snapshot.m_nIsoRedLow, m_Snapshot.m_nIsoRedHigh);
    // Red minus blue, taken between the band middles. With blue 100..200 and red 300..501 the
    // middles are 150 and 400 (the half is cut off), and each is converted to a temperature before
    // the subtraction.
    if (d) *d = m_Snapshot.ToTemperature(red) - m_Snapshot.ToTemperature(blue);
    return 1;
}

CString CZidoredDoc::GetPaletteName(int id) const {
    const auto* ids = m_Snapshot.m_PaletteIds;
    // Uses the same fallback as SetPalette: an id that matches none of entries 0, 2 and 3 gets the
    // name 1131, just as it gets the ironbow colours there. The two choices have to change
    // together.
    const UINT string = id == ids[0] ? 1130 : id == ids[2] ? 1132 : id == ids[3] ? 1133 : 1131;
    return CString(ZidoredString(string));
}

void CZidoredDoc::Hint(int hint) {
    // Recorded before the views are called, so a view that looks at the last hint during its
    // update finds the current one. The null sender means no view is left out.
    m_nLastHint = hint;
    ++m_nHints;
    UpdateAllViews(nullptr, hint, nullptr);
}

void CZidoredDoc::SetViewWindow(const RECT* w) {
    if (!w) return;
    m_ViewWindow = *w;
    m_ArrayDisplay.SetViewWindow(w);
    m_HorzProfile.SetClipRect(w);
    m_VertProfile.SetClipRect(w);
    // Raised even without a snapshot; the area figures need one, and they are computed before the
    // hot spot display redraws.
    m_ProfileDirty.exchange(1);
    if (m_Snapshot.m_bLoaded) {
        CalcAreaStats();
        m_HotSpotDisplay.Redraw();
    }
}

void CZidoredDoc::CalcAreaStats() {
    const RECT& w = m_ViewWindow;
    m_Snapshot.CalcAreaStats(160, 120, S_DezRect{w.left, w.top, w.right, w.bottom});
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

// Marks both profiles for recomputing and raises the flag that TestAndClearProfileDirty hands out.
// The image display takes the line positions again only when resync is set.
void CZidoredDoc::OnProfilesChanged(BOOL resync) {
    m_HorzProfile.InvalidateProfile();
    m_VertProfile.InvalidateProfile();
    if (resync) m_ArrayDisplay.SyncProfileLines();
    m_ProfileDirty.exchange(1);
}

void CZidoredDoc::ShowCursors(BYTE show) {
    m_CursorsShown = show;
    // Disabled slots are switched as well; Cold and Hot lie outside this range and follow
    // OnHotColdCursors instead. The value kept in m_CursorsShown is what ApplyImage gives to the
    // markers of the next snapshot.
    for (int i = 0; i < kMeasurementCursors; ++i) m_Cursors[i].Shown = show ? 1 : 0;
    Hint(HINT_CURSORS);
}

void CZidoredDoc::RefreshCursors() {
    // Comes first, so that the redraws and the views' hint already find the new values.
    UpdateCursorTemperatures();
    m_ArrayDisplay.Redraw();
    m_ColourBar.Redraw();
    m_SpanSelector.Redraw();
    m_HotSpotDisplay.Redraw();
    Hint(HINT_CURSOR_VALUES);
}

void CZidoredDoc::SetSpan(int low, int high) {
    // The record keeps signed 16-bit values: saturate instead of wrapping, and feed what is stored.
    low = std::clamp(low, -32768, 32767);
    // For example 40000 is stored as 32767, where a bare cast to 16 bits would give -25536. The
    // clamped ints also go to the displays, so picture and record agree.
    high = std::clamp(high, -32768, 32767);
    m_Snapshot.m_nSpanLow = static_cast<std::int16_t>(low);
    m_Snapshot.m_nSpanHigh = static_cast<std::int16_t>(high);
    m_ImageDirty = 1;
    m_ArrayDisplay.SetSpan(low, high);
    m_HorzProfile.InvalidateProfile();
    m_VertProfile.InvalidateProfile();
    m_PanDisplay.SetSpan(low, high);
    m_SpanSelector.UpdateSpan();
    // No hint is sent from here: OnSpanChanged is the step that recomputes the cursor temperatures
    // and refreshes the views.
    SetModifiedFlag(TRUE);
}

void CZidoredDoc::OnSpanChanged() {
    m_SpanSelector.UpdateSpan();
    UpdateCursorTemperatures();
    Hint(HINT_REFRESH_ALL);
}

void CZidoredDoc::SetIsotherms(int flags, int blueLow, int blueHigh, int redLow, int redHigh) {
    // Saturates like SetSpan, so a limit beyond 16 bits stops at the end of the range instead of
    // changing sign.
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
    // The displays receive a pointer to a lookup that is a member of this document, so it stays
    // valid as long as they do their work for it. An id that matches none of entries 0, 2 and 3
    // falls to ironbow.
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
    Hint(HINT_REFRESH_ALL);
    // Applies to every caller, including ApplyImage during a load; OnOpenDocument therefore
    // brackets the load with its own flag changes.
    SetModifiedFlag(TRUE);
}

void CZidoredDoc::SetInterpolation(int factor) {
    // Remembered because ApplyImage passes the factor to the displays again with each new
    // snapshot.
    m_Interpolation = factor;
    m_Snapshot.Resample(kDezWidth, kDezHeight, factor);
    m_ArrayDisplay.SetInterpolation(factor);
    m_PanDisplay.SetInterpolation(factor);
}

void CZidoredDoc::SetUnits(int index, BYTE unitId) {
    assert(index >= 0 && index <= 2);
    // The label comes from index and the id from unitId, with no check that they match. The caller
    // must pass a matching pair, since after the next load ApplyImage derives the label from the
    // stored id alone.
    if (index < 0 || index > 2) return;
    static const char* const kUnits[3] = {"K", "\u00B0C", "\u00B0F"};
    m_Snapshot.m_strUnitLabel = kUnits[index];
    m_Snapshot.m_nUnitId = unitId;
    m_SpanSelector.UpdateSpan();
    // The profiles label their scale in the unit too.
    m_HorzProfile.InvalidateProfile();
    m_VertProfile.InvalidateProfile();
    UpdateCursorTemperatures();
    Hint(HINT_REFRESH_ALL);
}

void CZidoredDoc::NotifyCursorsChanged() {
    Hint(HINT_CURSORS);
}

void CZidoredDoc::NotifyPropertiesChanged() {
    Hint(HINT_PROPERTIES);
}

void CZidoredDoc::SetZoom(int z) {
    m_Zoom = z;
    m_ArrayDisplay.SetZoom(z);
    m_PanDisplay.SetZoom(z);
}

void CZidoredDoc::SetOrientation(BYTE code) {
    // Stored before the layout hint goes out, because views may read the orientation while they
    // handle it.
    m_Snapshot.m_nOrientation = code;
    Hint(HINT_LAYOUT);
    m_HorzProfile.InvalidateProfile();
    m_VertProfile.InvalidateProfile();
    m_ArrayDisplay.SyncProfileLines();
    m_ProfileDirty.exchange(1);
}

void CZidoredDoc::InitCursors() {
    // Names are numbered from 1, so slot 0 gets the text of string 1073 with 1 in it. The texts
    // are fetched anew on each call, and positions, temperatures and enabled states from before
    // are lost.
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
    // Cold and Hot stay enabled whatever the snapshot holds, so their temperatures are always
    // updated; their visibility is the user's last choice and survives the reset.
    m_Cursors[kColdCursor].Enabled = 1;
    m_Cursors[kColdCursor].Shown = m_HotColdShown;
    m_Cursors[kColdCursor].Name = ZidoredString(1074);
    m_Cursors[kHotCursor].Enabled = 1;
    m_Cursors[kHotCursor].Shown = m_HotColdShown;
    m_Cursors[kHotCursor].Name = ZidoredString(1075);
}

void CZidoredDoc::UpdateCursorTemperatures() {
    // Without a smoothed image the old values stay as they are. Otherwise enabled cursors are read
    // at their position and take the record's emissivity, while disabled ones are put back to 0,
    // 0.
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
    // Starts from empty slots, so cursors of the previous snapshot cannot remain beside the new
    // markers. The marker count comes from the file and is therefore capped before it is used as
    // an index.
    InitCursors();
    const int markers = std::min<int>(m_Snapshot.m_nMarkerCount, kDezMaxMarkers);
    for (int i = 0; i < markers; ++i) {
        S_Cursor& c = m_Cursors[i];
        c.Enabled = 1;
        c.Shown = m_CursorsShown;
        // Markers are stored mirrored on both axes of the 160 x 120 image: a marker at 100, 40
        // becomes a cursor at 59, 79. Serialize applies the same subtraction on the way out, so
        // the two places must stay in agreement.
        c.X = 159 - int(m_Snapshot.m_MarkerX[i]);
        c.Y = 119 - int(m_Snapshot.m_MarkerY[i]);
        c.Emissivity = m_Snapshot.m_nEmissivity;
    }
    // Markers are taken over even without a smoothed image, but the displays and the palette are
    // then left alone.
    if (!m_Snapshot.GetSmoothed()) return;
    // Every unpack leaves the statistics of the image's centre in the fields the readings panel shows for
    // the area: the view window, zoomed or panned, keeps its place across a new snapshot, so its figures
    // are due again before anything is drawn.
    CalcAreaStats();
    // The coldest and hottest points must be in place before UpdateCursorTemperatures below, which
    // reads the temperature at each cursor's position.
    m_Cursors[kColdCursor].X = m_Snapshot.m_ptMin.x;
    m_Cursors[kColdCursor].Y = m_Snapshot.m_ptMin.y;
    m_Cursors[kHotCursor].X = m_Snapshot.m_ptMax.x;
    m_Cursors[kHotCursor].Y = m_Snapshot.m_ptMax.y;
    SetPalette(m_Snapshot.m_nPaletteId);
    // Any id other than the first two is labelled as Fahrenheit.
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
    Hint(HINT_REFRESH_ALL);
}

bool CZidoredDoc::TestAndClearImageDirty() {
    // Reading clears the flag, so of several callers only the first after a change is told to
    // redraw.
    const int old = std::exchange(m_ImageDirty, 0);
    return old == 1;
}

int CZidoredDoc::TestAndClearProfileDirty() {
    // Fetches and clears in one step, so a change raised between a separate read and clear is not
    // lost.
    return m_ProfileDirty.exchange(0);
}

// ------------------------------------------------------------------------------------------- commands

void CZidoredDoc::OnMeasurementCursors() {
    ShowCursors(m_CursorsShown == 0 ? 1 : 0);
}

void CZidoredDoc::OnHotColdCursors() {
    const int v = m_HotColdShown == 0 ? 1 : 0;
    // Kept apart from the cursors' own Shown fields because InitCursors resets those from this
    // value with every new snapshot.
    m_HotColdShown = v;
    m_Cursors[kColdCursor].Shown = m_Cursors[kHotCursor].Shown = v;
    m_ArrayDisplay.InvalidateImage(v);
    m_HotSpotDisplay.Redraw();
}

void CZidoredDoc::OnAreaSelect() {
    const std::uint8_t v = m_AreaSelect == 0 ? 1 : 0;
    m_AreaSelect = v;
    m_ArrayDisplay.SetAreaSelect(v != 0);
    Hint(HINT_REFRESH_ALL);
}

void CZidoredDoc::OnBlueIsotherm() {
    int f = m_IsothermFlags;
    // Flips bit 1 and keeps bit 2: 0 becomes 1, 3 becomes 2, 2 becomes 3. Only the display state
    // changes, so the document is not marked modified, unlike in SetIsotherms.
    f = (f & 1) ? (f & 2) : (f | 1);
    m_IsothermFlags = f;
    m_SpanSelector.SetIsothermFlags(f);
    m_SpanSelector.Redraw();
    m_ImageDirty = 1;
    m_ArrayDisplay.SetIsotherms(f);
}

void CZidoredDoc::OnRedIsotherm() {
    int f = m_IsothermFlags;
    // The mirror of the blue toggle: bit 2 flips and bit 1 stays, so 1 becomes 3 and 3 becomes 1.
    f = (f & 2) ? (f & 1) : (f | 2);
    m_IsothermFlags = f;
    m_SpanSelector.SetIsothermFlags(f);
    m_SpanSelector.Redraw();
    m_ImageDirty = 1;
    m_ArrayDisplay.SetIsotherms(f);
}

void CZidoredDoc::OnResetIsotherms() {
    // Changes the bands in the record, not which isotherms are on. The image is set again below so
    // that the two displays pick up the new limits.
    m_Snapshot.SetDefaultIsotherms(true);
    m_ArrayDisplay.SetImage(&m_Snapshot);
    m_SpanSelector.SetImage(&m_Snapshot);
    Hint(HINT_REFRESH_ALL);
    SetModifiedFlag(TRUE);
}

void CZidoredDoc::OnLanguage() {
    cLanguageDlg dlg;
    dlg.DoModal();
}

// ------------------------------------------------------------------------------------- update handlers

void CZidoredDoc::OnUpdateMeasurementCursors(CCmdUI* pCmdUI) {
    // The check mark follows the remembered setting even while the item is disabled for want of a
    // snapshot; the other toggles below do the same.
    pCmdUI->Enable(m_Snapshot.m_bLoaded);
    pCmdUI->SetCheck(m_CursorsShown != 0);
}

void CZidoredDoc::OnUpdateBlueIsotherm(CCmdUI* pCmdUI) {
    pCmdUI->Enable(m_Snapshot.m_bLoaded);
    pCmdUI->SetCheck((m_IsothermFlags & 1) != 0);
}

void CZidoredDoc::OnUpdateRedIsotherm(CCmdUI* pCmdUI) {
    pCmdUI->Enable(m_Snapshot.m_bLoaded);
    pCmdUI->SetCheck((m_IsothermFlags & 2) != 0);
}

void CZidoredDoc::OnUpdateHotColdCursors(CCmdUI* pCmdUI) {
    pCmdUI->Enable(m_Snapshot.m_bLoaded);
    pCmdUI->SetCheck(m_HotColdShown != 0);
}

void CZidoredDoc::OnUpdateAreaSelect(CCmdUI* pCmdUI) {
    pCmdUI->Enable(m_Snapshot.m_bLoaded);
    pCmdUI->SetCheck(m_AreaSelect != 0);
}

void CZidoredDoc::OnUpdateNeedImage(CCmdUI* pCmdUI) {
    pCmdUI->Enable(m_Snapshot.m_bLoaded);
}

// ------------------------------------------------------------------------------------------------ files

CString CZidoredDoc::GetDocumentName() const {
    return DocumentFileName(m_strPathName);
}

void CZidoredDoc::SetWindowTitle(const CString& suffix) {
    // Built by joining, so a '%' in a file name stays a '%'.
    m_WindowTitle = GetDocumentName() + suffix + L" - " + AppTitle();
    // The title is kept in m_WindowTitle even when there is no window yet, and OnOpenDocument
    // passes that copy to the application.
    if (CWnd* main = AfxGetMainWnd(); main && main->GetSafeHwnd()) main->SetWindowText(m_WindowTitle);
}

void CZidoredDoc::SetModifiedFlag(BOOL modified) {
    // The star is added only on the step from unmodified to modified with a snapshot loaded, so
    // repeated edits do not retitle the window. Clearing the flag leaves the title alone; opening
    // and saving set a plain one themselves.
    if (!m_bModified && modified && m_Snapshot.m_bLoaded) {
        if (m_Loading) return;
        SetWindowTitle(L"*");
    }
    if (!m_Loading) m_bModified = modified;
}

void CZidoredDoc::DeleteContents() {
    // The displays let go of the image before the cursors are emptied and the views refreshed. The
    // record itself is not cleared here: OnOpenDocument resets m_Snapshot before it calls this.
    m_SpanSelector.DetachImage();
    m_ArrayDisplay.DetachImage();
    m_PanDisplay.DetachImage();
    m_HorzProfile.DetachImage();
    m_VertProfile.DetachImage();
    InitCursors();
    m_SpanSelector.UpdateSpan();
    UpdateCursorTemperatures();
    Hint(HINT_REFRESH_ALL);
}

void CZidoredDoc::Serialize(CArchive& ar) {
    cDocumentArchive archive(ar);
    if (ar.IsLoading()) {
        // Parsed on a record of its own, so a bad file leaves m_Snapshot as it was. A read error
        // is passed on as an exception, whereas a refused record ends in a message and a normal
        // return, with only m_ImageLoaded at 0 to tell.
        cDEZ loaded;
        bool ok = false;
        try {
            ok = ParseAside(archive, ar.GetFilePath(), loaded);
        } catch (const CException&) {
            m_ImageLoaded = 0;
            throw;
        }
        if (!ok) {
            ZidoredShowMessage(IDS_ERROR_OPENING_FILE, MB_ICONSTOP | MB_OK);
            m_ImageLoaded = 0;
            return;
        }
        AdoptLoaded(loaded);
        return;
    }

    // Enabled measurement cursors become the markers, shown or not; Cold and Hot are never stored.
    m_Snapshot.m_nMarkerCount = 0;
    // Emptied first, so positions of markers that no longer exist do not end up in the file.
    std::fill(std::begin(m_Snapshot.m_MarkerX), std::end(m_Snapshot.m_MarkerX), 0);
    std::fill(std::begin(m_Snapshot.m_MarkerY), std::end(m_Snapshot.m_MarkerY), 0);
    for (int i = 0; i < kMeasurementCursors; ++i) {
        const S_Cursor& c = m_Cursors[i];
        if (!c.Enabled) continue;
        // Markers are packed without gaps: with cursors 0 and 3 enabled, markers 0 and 1 are
        // written, and a later load brings them back as cursors 0 and 1 with those slots' names.
        const int n = m_Snapshot.m_nMarkerCount++;
        m_Snapshot.m_MarkerX[n] = static_cast<std::uint16_t>(159 - c.X);
        m_Snapshot.m_MarkerY[n] = static_cast<std::uint16_t>(119 - c.Y);
    }
    // The archive may already hold bytes; only those added from here on are the snapshot to be
    // checked.
    const std::size_t before = ar.Bytes().size();
    bool ok = false;
    try {
        ok = m_Snapshot.SerializeSnapshot(archive);
    } catch (const std::exception& e) {
        throw CArchiveException(CString::FromUtf8(e.what()));
    }
    if (!ok) throw CArchiveException(L"There is no snapshot to save");
    // Never write a file the reader would refuse (blocks laid out beyond what it reads, for one).
    const std::vector<std::uint8_t>& bytes = ar.Bytes();
    const std::size_t size = bytes.size() - before;
    // The check sees what a reader of the file would: at most the first kDezMaxFileRead bytes,
    // together with the full size as the length.
    const std::size_t prefix = std::min(size, kDezMaxFileRead);
    cMemoryArchive check(std::vector<std::uint8_t>(bytes.begin() + before, bytes.begin() + before + prefix),
                         size);
    cDEZ scratch;
    bool readable = false;
    try {
        readable = scratch.SerializeSnapshot(check) && scratch.m_bLoaded;
    } catch (const std::exception&) {
        readable = false;
    }
    if (!readable) throw CArchiveException(L"The snapshot could not be read back once written");
}

BOOL CZidoredDoc::OnOpenDocument(LPCTSTR lpszPathName) {
    const CString path(lpszPathName);
    // The file is read once, and its bytes are parsed on a scratch record: until they are known good
    // nothing of the document changes, and a file rewritten meanwhile cannot take the old snapshot away.
    std::vector<std::uint8_t> bytes;
    std::uint64_t length = 0;
    // At most kDezMaxFileRead bytes are fetched, and length is passed on separately to the parser.
    // Any nonzero result is a system error, reported with its text while the document stays as it
    // was.
    const int error = ReadFileStart(path.ToUtf8(), kDezMaxFileRead, bytes, length);
    if (error != 0) {
        const CFileException e(path, CString::FromUtf8(FileErrorText(error)));
        ReportSaveLoadException(lpszPathName, &e, FALSE);
        return FALSE;
    }
    cDEZ loaded;
    bool accepted = false;
    // An empty file is not parsed at all; accepted stays false and leads to the refusal message
    // below.
    if (length != 0) {
        cMemoryArchive archive(std::move(bytes), length);
        try {
            accepted = ParseAside(archive, path, loaded);
        } catch (const CException& e) {
            ReportSaveLoadException(lpszPathName, &e, FALSE);
            return FALSE;
        }
    }
    if (!accepted) {
        // An empty file too: silence would look like success.
        ZidoredShowMessage(IDS_ERROR_OPENING_FILE, MB_ICONSTOP | MB_OK);
        return FALSE;
    }

    // Nothing can fail from here: the old snapshot goes and the new one comes in as a load brings it.
    m_NewCapture = 0;
    // Written directly because SetModifiedFlag does nothing while m_Loading is still set, as it is
    // on a first open.
    m_bModified = FALSE;
    m_ImageLoaded = 0;
    m_Snapshot.Reset();
    DeleteContents();
    // Raised right after the record is emptied, so no star is shown. SetPalette, called while the
    // new snapshot is applied, then finds the flag already up and cannot star the title; the flag
    // is lowered again straight after.
    SetModifiedFlag(TRUE);
    AdoptLoaded(loaded);
    SetModifiedFlag(FALSE);

    // Must precede SetWindowTitle, which takes the name from m_strPathName. TRUE also enters the
    // file in the recent list.
    SetPathName(lpszPathName, TRUE);
    SetWindowTitle(CString());
    if (CZidoredApp* app = GetZidoredApp()) app->SetDocumentTitle(m_WindowTitle);
    // Cleared last: from now on edits mark the document modified and star its title.
    m_Loading = 0;
    return TRUE;
}

void CZidoredDoc::AdoptLoaded(cDEZ& loaded) {
    // Moves the contents out of the caller's record, which must not be used afterwards. ApplyImage
    // comes last because it works on m_Snapshot.
    m_Snapshot.TakeSnapshot(std::move(loaded));
    m_ImageLoaded = 1;
    ApplyImage();
}

BOOL CZidoredDoc::OnSaveDocument(LPCTSTR lpszPathName) {
    // The base class writes the file by way of Serialize. If that fails, the path, title and
    // new-capture state stay as they were, so the user can try again.
    if (!CDocument::OnSaveDocument(lpszPathName)) return FALSE;
    // The document moves to the file just written.
    SetPathName(lpszPathName, TRUE);
    Hint(HINT_PROPERTIES);
    SetWindowTitle(CString());
    m_NewCapture = 0;
    return TRUE;
}

BOOL CZidoredDoc::DoFileSave() {
    // A value still being typed in an Options page belongs to what is saved.
    if (!cOptionsPage::CommitFocusedControl()) return FALSE;
    // A new capture's default name is only a suggestion: never written without asking.
    if (m_NewCapture) return DoSave(nullptr);
    return CDocument::DoFileSave();
}

BOOL CZidoredDoc::SaveModified() {
    // A value still being typed counts towards the question; one the page refuses stops the caller.
    if (!cOptionsPage::CommitFocusedControl()) return FALSE;
    // TRUE tells the caller it may go on; without a loaded snapshot there is nothing to lose,
    // whatever the flag says.
    if (!IsModified() || !m_Snapshot.m_bLoaded) return TRUE;
    const std::string name = GetDocumentName().ToUtf8();
    std::string text = FormatText(Utf8FromWide(ZidoredString(IDS_SAVE_CHANGES)), name);
    // An empty question text would leave the user with a blank box, so the name alone is asked
    // about, for example "scan.dez?".
    if (text.empty()) text = name + "?";
    const int answer = ShowText(CString::FromUtf8(text), MB_ICONQUESTION | MB_YESNOCANCEL);
    // The result of the save is passed on, so a save that fails or is cancelled at the file name
    // also stops the caller.
    if (answer == IDYES) return DoFileSave();
    // Escape, Cancel or a box that could not be shown: the caller stops.
    return answer == IDNO;
}

BOOL CZidoredDoc::DoPromptFileName(CString& fileName) {
    // fileName is both the suggestion shown and, after OK, the chosen path. The filter's parts are
    // separated by zero characters, and its written final one plus the literal's own terminator
    // make the double zero that ends such a list.
    cIRFileDialog dlg(FALSE, FCIDM_SHVIEW_DETAILS, nullptr, fileName, OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT,
                      nullptr);
    return dlg.Ask(CString(ZidoredString(IDS_SAVE_AS)), L"dez", L"Vazira-HX Series(*.dez)\0*.dez\0",
                   fileName);
}

void CZidoredDoc::OnFileSaveAs() {
    if (!cOptionsPage::CommitFocusedControl()) return;
    // A document with a path suggests that full path; one without suggests its display name.
    CString name = m_strPathName.IsEmpty() ? GetDocumentName() : m_strPathName;
    if (DoPromptFileName(name)) OnSaveDocument(name);
}

int CZidoredDoc::ReportMessage(const CString& text, UINT nType) {
    return ShowText(text, nType);
}

void CZidoredDoc::OnRevert() {
    if (!m_bModified) return;
    // Only Yes discards the changes; No, Escape and a box that failed keep them.
    const CString path = m_strPathName;
    if (ZidoredShowMessage(IDS_LOSE_CHANGES, MB_ICONQUESTION | MB_YESNO) != IDYES) return;
    // A capture the Sequence page adopted while the question was up is no file to go back to.
    if (m_NewCapture || m_strPathName != path) return;
    // The file is read again from disk. If it can no longer be read or parsed, OnOpenDocument
    // returns before touching anything and the changed snapshot stays.
    OnOpenDocument(m_strPathName);
}

std::string CZidoredDoc::CsvText() const {
    // An empty result means that nothing can be exported, either for want of an image or because a
    // number did not fit; WriteCsv treats it as a failure.
    if (!m_Snapshot.GetSmoothed()) return {};
    // 160 fields a line of about ten characters each; numbers always with a '.'.
    std::string text;
    // With 120 rows this reserves 120 * (160 * 10 + 1) = 192120 bytes up front; longer fields only
    // make the string grow.
    text.reserve(static_cast<std::size_t>(kDezHeight) * (kDezWidth * 10 + 1));
    char field[64];
    for (int y = 0; y < kDezHeight; ++y) {
        for (int x = 0; x < kDezWidth; ++x) {
            const double t = m_Snapshot.GetTemperatureAt(x, y, 1.0);
            // Independent of the locale, unlike printf, so no decimal comma can be mistaken for a
            // separator: 23.4567 becomes "23.457". No terminating zero is written, hence the
            // append up to end.
            const auto [end, ec] = std::to_chars(field, field + sizeof field, t, std::chars_format::fixed, 3);
            if (ec != std::errc()) return {};
            text.append(field, end);
            text += ", ";
        }
        text += '\n';
    }
    return text;
}

bool CZidoredDoc::WriteCsv(const std::string& path) {
    const std::string text = CsvText();
    if (text.empty()) return false;
    cDiskFileStore store;
    // The text is handed over whole in one call. The reason for a failed write is kept in
    // m_strCsvError for the message OnExcelOutput shows.
    if (store.WriteAtomic(path, reinterpret_cast<const std::uint8_t*>(text.data()), text.size())) {
        m_strCsvError.Empty();
        return true;
    }
    m_strCsvError = CString::FromUtf8(store.LastError());
    return false;
}

void CZidoredDoc::OnExcelOutput() {
    // The two bars close the filter list in the form CFileDialog expects.
    const CString filter = CString(ZidoredString(IDS_EXCEL_FILTER)) + L"||";
    CFileDialog dlg(FALSE, L"csv", nullptr, 0x800006, filter);
    // A named variable, because m_ofn keeps only a pointer to the text, which must stay alive
    // until DoModal returns.
    const CString title(ZidoredString(IDS_EXCEL_OUTPUT));
    dlg.m_ofn.lpstrTitle = title;
    if (dlg.DoModal() != IDOK) return;
    // The full path the user chose: the current folder has nothing to do with it.
    const CString path = dlg.GetPathName();
    if (WriteCsv(path.ToUtf8())) {
        ZidoredShowMessage(IDS_EXCEL_COMPLETE, MB_ICONINFORMATION | MB_OK);
        return;
    }
    ShowText(SaveFailedText(path, m_strCsvError), MB_OK | MB_ICONEXCLAMATION);
}
