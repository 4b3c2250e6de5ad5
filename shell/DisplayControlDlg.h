// The Display page of the Options sheet: the visible span as two temperatures with Auto Span, palette,
// interpolation and zoom, a hidden orientation choice, and the pan viewer showing the document's pan
// display. Every change goes to the document; the page keeps only the texts of its span edits.
#pragma once

#include "OptionsPage.h"
#include "objectviewer.h"
#include "ui/controls.h"
#include "ui/ctl_edit.h"

class cDisplayControlDlg : public cOptionsPage {
public:
    cDisplayControlDlg();
    ~cDisplayControlDlg() override;

    // Shows the document's span, palette, interpolation, orientation and zoom; nothing without a window.
    void Refresh();
    // Rewrites the two span texts only (the span moved elsewhere).
    void RefreshSpan();

    // The largest rectangle of the picture's aspect inside frame, centred across and on the frame's top.
    static CRect FitPanViewer(const RECT& frame, int orientation);

    // For tests and the view: the controls and the frame the pan viewer is fitted into.
    CComboBox& PaletteCombo() { return m_PaletteCombo; }
    CComboBox& InterpolationCombo() { return m_InterpolationCombo; }
    CComboBox& ZoomCombo() { return m_ZoomCombo; }
    CComboBox& OrientationCombo() { return m_OrientationCombo; }
    cObjectViewer& PanViewer() { return m_PanViewer; }
    const CRect& PanFrame() const { return m_PanFrame; }

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;

    void OnSelChangePalette();
    void OnSelChangeInterpolation();
    void OnSelChangeZoom();
    void OnSelChangeOrientation();
    void OnKillFocusSpanLow();
    void OnKillFocusSpanHigh();
    void OnChangeSpanLow();
    void OnChangeSpanHigh();
    void OnAutoSpan();
    void ApplySpanLow(double t);
    void ApplySpanHigh(double t);
    void SizePanViewer();

    DECLARE_MESSAGE_MAP()

private:
    void ApplySpan(double t, bool low);
    void InvalidatePanViewer();
    void WriteSpanTexts(const CString& low, const CString& high);

    CRect m_PanFrame;
    CComboBox m_PaletteCombo;
    CComboBox m_InterpolationCombo;
    CComboBox m_ZoomCombo;
    CString m_strSpanLow;
    CString m_strSpanHigh;
    cObjectViewer m_PanViewer;
    CComboBox m_OrientationCombo;
    // The user typed into the edit since the program last wrote it: only then does leaving it apply it.
    bool m_bSpanLowEdited = false;
    bool m_bSpanHighEdited = false;
};
