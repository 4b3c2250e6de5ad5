// The document: the snapshot, the cursor and profile-line records and the display objects that show them.
// The display objects call back into it through cDisplayDocument; its setters store, feed the displays
// and raise a dirty flag or send an update hint, and never paint. It opens, saves, reverts and exports
// snapshot files; a failed open or save leaves the document and the old file as they were.
#pragma once

#include "ArrayDisplay.h"
#include "CaptureHost.h"
#include "ColourBar.h"
#include "CommsPort.h"
#include "DisplayDocument.h"
#include "HotSpotDisplay.h"
#include "ProfileDisplay.h"
#include "SpanSelector.h"
#include "app/cstring.h"
#include "app/document.h"
#include "dez.h"
#include "palette.h"
#include "win/windef.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class CCmdUI;

class CZidoredDoc : public CDocument, public cDisplayDocument {
public:
    CZidoredDoc();
    ~CZidoredDoc() override;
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

    // --- records and getters
    // Record i, 0..11; any other index gives NULL (and asserts in debug builds).
    S_Cursor* GetCursor(int i) override;
    // The horizontal, then the vertical line.
    S_ProfileLine* GetProfileLines() override { return m_ProfileLines; }
    bool GetProfilesShown() const override {
        return m_ProfileLines[0].Shown == 1 && m_ProfileLines[1].Shown == 1;
    }
    void SetProfilesShown(int shown);
    BOOL GetPointerPos(int* x, int* y) const;
    // 0 without a loaded snapshot (t untouched); else the temperature under the pointer (0.0 when the
    // pointer is not over the image) and whether the pointer is valid.
    int GetPointerTemperature(double* t) const;
    void GetIsothermBand(int which, int* low, int* high) const override;
    // With both bands on: the temperature of the red band's middle minus the blue band's, and 1; else 0.0
    // and 0.
    int GetIsothermDifference(double* d) const;
    CString GetPaletteName(int id) const;
    int GetZoom() const { return m_Zoom; }
    int GetInterpolation() const { return m_Interpolation; }
    BYTE GetOrientation() const { return m_Snapshot.m_nOrientation; }
    const cColourPalette* GetPalette() const { return m_pPalette; }

    // --- state operations
    void SetViewWindow(const RECT* window) override;
    void SetPointerPos(int x, int y) override;
    void ClearPointerPos() override;
    void OnProfilesChanged(BOOL resync) override;
    void ShowCursors(BYTE show) override;
    void RefreshCursors() override;
    void SetSpan(int low, int high) override;
    void OnSpanChanged() override;
    void SetIsotherms(int flags, int blueLow, int blueHigh, int redLow, int redHigh) override;
    void SetPalette(int id);
    void SetInterpolation(int factor);
    void SetZoom(int z);
    // index 0 K, 1 °C, 2 °F; other indexes are ignored (and assert in debug builds).
    void SetUnits(int index, BYTE unitId);
    void SetOrientation(BYTE code);
    void NotifyCursorsChanged();
    void NotifyPropertiesChanged();
    void InitCursors();
    void UpdateCursorTemperatures();
    // Adopts the snapshot just loaded into GetSnapshot(), with the area statistics of the current view
    // window; every road that brings a snapshot (open, revert, capture, sequence) comes through here.
    void ApplyImage();
    bool TestAndClearImageDirty();
    int TestAndClearProfileDirty();

    // --- commands that only switch state, and the update handlers
    void OnMeasurementCursors();
    void OnHotColdCursors();
    void OnAreaSelect();
    // Blue and Red Isotherm: switch one band on or off (not saved, not modified).
    void OnBlueIsotherm();
    void OnRedIsotherm();
    void OnResetIsotherms();
    void OnLanguage();
    void OnUpdateMeasurementCursors(CCmdUI* pCmdUI);
    void OnUpdateBlueIsotherm(CCmdUI* pCmdUI);
    void OnUpdateRedIsotherm(CCmdUI* pCmdUI);
    void OnUpdateHotColdCursors(CCmdUI* pCmdUI);
    void OnUpdateAreaSelect(CCmdUI* pCmdUI);
    void OnUpdateNeedImage(CCmdUI* pCmdUI);

    // --- files
    void Serialize(CArchive& ar) override;
    // Reads the file once, into a scratch record: a file that cannot be read or is no snapshot leaves
    // snapshot, cursors, path, title and modified flag as they were ("Error opening file" for a refused
    // or empty file, the framework's report for one that cannot be opened); an accepted one takes the
    // snapshot's place whole. Revert, the recent files and the command line open through here.
    BOOL OnOpenDocument(LPCTSTR lpszPathName) override;
    BOOL OnSaveDocument(LPCTSTR lpszPathName) override;
    // Save: a new capture, a missing or a read-only file ask for a name first.
    BOOL DoFileSave() override;
    // "Save changes to <name>?": Yes saves (FALSE when that fails or is cancelled), No goes on, anything
    // else stops the caller.
    BOOL SaveModified() override;
    void DeleteContents() override;
    // The document never retitles the main window through the framework.
    void SetTitle(LPCTSTR) override {}
    BOOL IsModified() override { return m_bModified; }
    void SetModifiedFlag(BOOL modified = TRUE) override;
    // The file name part of the path (after the last '/'; the whole path without one).
    CString GetDocumentName() const;
    void GetDocumentName(CString& out) const { out = GetDocumentName(); }
    // The comma-separated temperatures (120 lines of 160 "%0.03f, " fields, "C" locale) through a
    // temporary file and rename; false (and the old file intact) on any failure.
    bool WriteCsv(const std::string& path);
    // The text WriteCsv writes; empty without a snapshot.
    std::string CsvText() const;
    void OnFileSaveAs();
    // Reloads the file only when the user answers Yes.
    void OnRevert();
    void OnExcelOutput();
    // The main window's title as last set by the document.
    const CString& GetWindowTitle() const { return m_WindowTitle; }

    // The last update hint sent and how many were sent (the views act on them).
    int GetLastHint() const { return m_nLastHint; }
    int GetHintCount() const { return m_nHints; }

    // --- members read directly by the display objects and the pages
    std::uint8_t m_CursorsShown = 1;
    int m_HotColdShown = 0;
    std::uint8_t m_Loading = 1;
    // The snapshot came from the imager and has been neither saved nor replaced by an opened file.
    std::uint8_t m_NewCapture = 0;
    std::uint8_t m_ImageLoaded = 0;
    int m_Interpolation = 3;
    int m_Zoom = 1;
    RECT m_ViewWindow{0, 0, 160, 120};
    int m_IsothermFlags = 0;

    // --- capture from the imager (defined in ZidoredDocCapture.cpp)
    void OnCommsConfig();
    void OnCaptureFromImager();
    BOOL CanCapture();
    void CaptureFromImager();
    BOOL OpenPort();
    void ClosePort();
    void RunCaptureDialog();
    // The record just loaded becomes the document's snapshot, "New Capture.DEZ", modified; it is saved only
    // under a name the user chooses.
    void AdoptCapture();
    // The document as the Sequence page records into it.
    cCaptureHost* GetCaptureHost();
    S_PortInfo m_PortInfo;
    cCommsPort m_Port;
    // What tests put in place of the port and the two modal dialogs; empty: m_Port and the real dialogs.
    iCommsPort* m_pTestPort = nullptr;
    std::function<void(S_PortInfo&)> m_CommsDialogRunner;
    std::function<INT_PTR(iCommsPort&, cDEZ&)> m_CaptureDialogRunner;
    std::unique_ptr<cCaptureHost> m_pCaptureHost;
    // --- end of capture

protected:
    void Hint(int hint);
    // A record just read becomes the document's snapshot and is shown.
    void AdoptLoaded(cDEZ& loaded);
    // The statistics of the view window's middle third into the snapshot's area fields.
    void CalcAreaStats();
    // Title "name" + suffix + " - " + application title on the main window (and remembered).
    void SetWindowTitle(const CString& suffix);
    BOOL DoPromptFileName(CString& fileName) override;
    int ReportMessage(const CString& text, UINT nType) override;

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
    int m_nLastHint = -1;
    int m_nHints = 0;
    CString m_WindowTitle;
    CString m_strCsvError; // why the last WriteCsv failed

    DECLARE_MESSAGE_MAP()
};
