// The document: the snapshot, the cursor and profile-line records and the display objects that show them.
// The display objects call back into it; its setters store, feed the displays and raise a dirty flag or
// send an update hint, and never paint.
#pragma once

#include "ArrayDisplay.h"
#include "ColourBar.h"
#include "HotSpotDisplay.h"
#include "ProfileDisplay.h"
#include "SpanSelector.h"
#include "app/cstring.h"
#include "dez.h"
#include "palette.h"
#include "win/windef.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

// One cursor record: 0..9 measurement cursors, 10 Cold, 11 Hot.
struct S_Cursor {
    int Enabled = 0;
    int Shown = 0;
    std::wstring Name;
    int X = 0;
    int Y = 0;
    double Temperature = 0.0;
    std::uint8_t Emissivity = 100;
};

// One profile line, end points in array coordinates.
struct S_ProfileLine {
    int Shown = 0;
    int X0 = 0;
    int Y0 = 0;
    int X1 = 0;
    int Y1 = 0;
};

// Update hints sent to the views.
constexpr int HINT_REFRESH_ALL = 0;
constexpr int HINT_CURSORS = 1;
constexpr int HINT_CURSOR_VALUES = 2;
constexpr int HINT_PROPERTIES = 4;
constexpr int HINT_LAYOUT = 5;

constexpr int kCursorCount = 12;
constexpr int kMeasurementCursors = 10;
constexpr int kColdCursor = 10;
constexpr int kHotCursor = 11;

// Program texts by string id, and the program's message box. The application object installs its own
// (CZidoredApp::GetResourceString and ShowMessage) at start-up; until then the texts come from the
// program's own string table and a message is answered with IDOK without showing anything.
using ZidoredTextSource = std::function<std::wstring(UINT id)>;
using ZidoredMessageHandler = std::function<int(UINT id, UINT type)>;
std::wstring ZidoredString(UINT id);
int ZidoredShowMessage(UINT id, UINT type);
// An empty function restores the built-in behaviour.
void SetZidoredTextSource(ZidoredTextSource source);
void SetZidoredMessageHandler(ZidoredMessageHandler handler);

// The document class of the single-document program. It derives from CDocument once the application
// framework provides that class; the modified flag and the view updates below then become its own.
class CZidoredDoc /* : public CDocument */ {
public:
    CZidoredDoc();
    virtual ~CZidoredDoc();
    CZidoredDoc(const CZidoredDoc&) = delete;
    CZidoredDoc& operator=(const CZidoredDoc&) = delete;

    // --- display objects
    cArrayDisplay* GetArrayDisplay() { return &m_ArrayDisplay; }
    cColourBar* GetColourBar() { return &m_ColourBar; }
    cSpanSelector* GetSpanSelector() { return &m_SpanSelector; }
    cHotSpotDisplay* GetHotSpotDisplay() { return &m_HotSpotDisplay; }
    cProfileDisplay* GetHorzProfile() { return &m_HorzProfile; }
    cProfileDisplay* GetVertProfile() { return &m_VertProfile; }
    cArrayDisplay* GetPanDisplay() { return &m_PanDisplay; }
    cDEZ* GetSnapshot() { return &m_Snapshot; }

    // --- records
    S_Cursor* GetCursor(int i) { return &m_Cursors[i]; }
    // The horizontal, then the vertical line.
    S_ProfileLine* GetProfileLines() { return m_ProfileLines; }
    bool GetProfilesShown() const { return m_ProfileLines[0].Shown == 1 && m_ProfileLines[1].Shown == 1; }
    void SetProfilesShown(int shown);
    BOOL GetPointerPos(int* x, int* y) const;
    void GetIsothermBand(int which, int* low, int* high) const;

    // --- state operations
    void SetViewWindow(const RECT* window);
    void SetPointerPos(int x, int y);
    void ClearPointerPos();
    void OnProfilesChanged(BOOL resync);
    void ShowCursors(BYTE show);
    void RefreshCursors();
    void SetSpan(int low, int high);
    void OnSpanChanged();
    void SetIsotherms(int flags, int blueLow, int blueHigh, int redLow, int redHigh);
    void SetPalette(int id);
    void SetZoom(int z);
    void SetOrientation(BYTE code);
    void InitCursors();
    void UpdateCursorTemperatures();
    // Adopts the snapshot just loaded into GetSnapshot().
    void ApplyImage();
    bool TestAndClearImageDirty();
    int TestAndClearProfileDirty();

    // --- commands that only switch state
    void OnMeasurementCursors();
    void OnHotColdCursors();
    void OnAreaSelect();
    // Blue and Red Isotherm: switch one band on or off (not saved, not modified).
    void OnBlueIsotherm();
    void OnRedIsotherm();

    virtual void SetModifiedFlag(BOOL modified = TRUE);
    virtual BOOL IsModified() { return m_bModified; }

    // The last update hint sent and how many were sent (the views act on them).
    int GetLastHint() const { return m_nLastHint; }
    int GetHintCount() const { return m_nHints; }

    // --- members read directly by the display objects
    std::uint8_t m_AreaSelect = 0;
    std::uint8_t m_CursorsShown = 1;
    int m_HotColdShown = 0;
    std::uint8_t m_Loading = 1;
    std::uint8_t m_NewCapture = 0;
    std::uint8_t m_ImageLoaded = 0;
    int m_Interpolation = 3;
    int m_Zoom = 1;
    RECT m_ViewWindow{0, 0, 160, 120};
    int m_IsothermFlags = 0;

protected:
    void UpdateAllViews(int hint);

    cDEZ m_Snapshot;
    S_Cursor m_Cursors[kCursorCount];
    S_ProfileLine m_ProfileLines[2]; // horizontal, vertical
    cRainbowLookup m_RainbowLookup;
    cIronbowLookup m_IronbowLookup;
    cGreyLookup m_GreyLookup;
    cHighContrastLookup m_HighContrastLookup;
    cColourPalette* m_pPalette = &m_IronbowLookup;
    int m_ImageDirty = 0;
    std::atomic<int> m_ProfileDirty{0};
    cArrayDisplay m_ArrayDisplay;
    cColourBar m_ColourBar;
    cSpanSelector m_SpanSelector;
    cHotSpotDisplay m_HotSpotDisplay;
    cProfileDisplay m_HorzProfile{TRUE};
    cProfileDisplay m_VertProfile{FALSE};
    cArrayDisplay m_PanDisplay;
    int m_PointerX = 0;
    int m_PointerY = 0;
    int m_PointerValid = 0;
    BOOL m_bModified = FALSE;
    int m_nLastHint = -1;
    int m_nHints = 0;
};
