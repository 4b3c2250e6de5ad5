/*
 * Moves display settings between an options page and the document, in both directions. Refresh and
 * RefreshSpan carry the current values into the controls, while the selection handlers turn a list
 * index into the document's numbering and pass it on. A typed span limit takes a longer path: the
 * change handlers mark the edit as touched and keep its text, losing the focus parses it, and
 * ApplySpan checks it and gives the raw value to the document. The touched flags are cleared when
 * the program writes the texts itself, so that its own writing does not count as typing.
 */
#include "DisplayControlDlg.h"

#include "DialogTexts.h"

#include "PageRules.h"
#include "resource.h"

namespace {

// One flag per span limit for the whole program: whatever comes back into an apply while it runs (the
// edit losing the focus to a message box, a refresh the document causes) returns at once.
bool g_bApplyingSpanLow = false;
bool g_bApplyingSpanHigh = false;

// The order matters in both tables: the handlers send list index + 1 to the document, so entry 0
// stands for 1 and entry 2 of the interpolation list for 3.
constexpr const wchar_t* kInterpolationTexts[] = {L"x1 (160x120)", L"x2 (320x240)", L"x4 (640x480)"};
constexpr const wchar_t* kZoomTexts[] = {L"x1", L"x2", L"x3", L"x4"};

} // namespace

BEGIN_MESSAGE_MAP(cDisplayControlDlg, cOptionsPage)
ON_CBN_SELCHANGE(IDC_DISP_PALETTE, OnSelChangePalette)
ON_CBN_SELCHANGE(IDC_DISP_INTERPOLATION, OnSelChangeInterpolation)
ON_CBN_SELCHANGE(IDC_DISP_ZOOM, OnSelChangeZoom)
ON_EN_KILLFOCUS(IDC_DISP_SPAN_LOW, OnKillFocusSpanLow)
ON_EN_KILLFOCUS(IDC_DISP_SPAN_HIGH, OnKillFocusSpanHigh)
ON_BN_CLICKED(IDC_DISP_AUTO_SPAN, OnAutoSpan)
ON_CBN_SELCHANGE(IDC_DISP_ORIENTATION, OnSelChangeOrientation)
ON_EN_CHANGE(IDC_DISP_SPAN_HIGH, OnChangeSpanHigh)
ON_EN_CHANGE(IDC_DISP_SPAN_LOW, OnChangeSpanLow)
END_MESSAGE_MAP()

cDisplayControlDlg::cDisplayControlDlg() : cOptionsPage(IDD_DISPLAY_PAGE, IDS_DISPLAY) {}

cDisplayControlDlg::~cDisplayControlDlg() = default;

void cDisplayControlDlg::DoDataExchange(CDataExchange* pDX) {
    cOptionsPage::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_DISP_PALETTE, m_PaletteCombo);
    DDX_Control(pDX, IDC_DISP_INTERPOLATION, m_InterpolationCombo);
    DDX_Control(pDX, IDC_DISP_ZOOM, m_ZoomCombo);
    DDX_Text(pDX, IDC_DISP_SPAN_LOW, m_strSpanLow);
    DDX_Text(pDX, IDC_DISP_SPAN_HIGH, m_strSpanHigh);
    DDX_Control(pDX, IDC_DISP_ORIENTATION, m_OrientationCombo);
    // Must follow the DDX_Text calls: writing an edit's text raises EN_CHANGE, whose handlers set
    // these flags.
    if (!pDX->m_bSaveAndValidate) m_bSpanLowEdited = m_bSpanHighEdited = false;
}

BOOL cDisplayControlDlg::OnInitDialog() {
    cOptionsPage::OnInitDialog();
    SetWindowText(m_Title);
    SetItemTexts(*this, {
                            {IDC_DISP_SPAN_LABEL, IDS_VISIBLE_SPAN},
                            {IDC_DISP_TO, IDS_TO},
                            {IDC_DISP_PALETTE_LABEL, IDS_COLOUR_PALETTE},
                            {IDC_DISP_INTERP_LABEL, IDS_INTERPOLATION},
                            {IDC_DISP_ZOOM_LABEL, IDS_ZOOM_FACTOR},
                            {IDC_DISP_AUTO_SPAN, IDS_AUTO_SPAN},
                            {IDC_DISP_PAN_GROUP, IDS_PAN_CONTROL},
                        });
    // Without a document and snapshot the lists stay empty and no viewer window is created, which
    // is why later code tests the viewer's handle first.
    if (m_pDoc && m_pSnapshot) {
        for (std::uint8_t id : m_pSnapshot->m_PaletteIds)
            m_PaletteCombo.AddString(CString(m_pDoc->GetPaletteName(id)));
        for (const wchar_t* text : kInterpolationTexts) m_InterpolationCombo.AddString(text);
        // Counts through the string ids, so they must be consecutive and in the order of the
        // orientation values; the list index is given to SetOrientation unchanged.
        for (UINT id = IDS_ORIENT_0; id <= IDS_ORIENT_270; ++id)
            m_OrientationCombo.AddString(ZidoredString(id).c_str());
        // A starting selection only; the Refresh below replaces it, and the zoom's, with the
        // document's values.
        m_InterpolationCombo.SetCurSel(2);
        for (const wchar_t* text : kZoomTexts) m_ZoomCombo.AddString(text);
        m_ZoomCombo.SetCurSel(0);

        // The placeholder static gives its place to the viewer of the pan display, framed by the group box.
        if (CWnd* placeholder = GetDlgItem(IDC_DISP_PAN_VIEWER)) {
            // The rectangle has to be read before the placeholder is destroyed, and turned from
            // screen into client coordinates because the viewer is created as a child of this
            // page. m_PanFrame keeps the full area, so each later fit starts from it and not from
            // an already reduced viewer.
            placeholder->GetWindowRect(&m_PanFrame);
            ScreenToClient(&m_PanFrame);
            placeholder->DestroyWindow();
        }
        // Created without WS_VISIBLE and shown once its border and object are set.
        m_PanViewer.Create(nullptr, WS_CHILD, m_PanFrame, this, IDC_DISP_PAN_VIEWER, nullptr);
        m_PanViewer.SetBorder(true);
        m_PanViewer.SetObject(m_pDoc->GetPanDisplay());
        m_PanViewer.ShowWindow(SW_SHOW);
        SizePanViewer();
        Refresh();
    }
    return TRUE;
}

// Keeps one side of the frame and shortens the other. A 200x120 frame at (10, 20) with orientation
// 0 has the ratio 1.67, above 1.33, so the width becomes 160 and the left edge 10 - (160 - 200) /
// 2 = 30; with orientation 1 the width is 90 and the left edge 65.
CRect cDisplayControlDlg::FitPanViewer(const RECT& frame, int orientation) {
    // 4:3, or 3:4 for an upright picture; the ratio is a single-precision value.
    const double t = (orientation == 1 || orientation == 3) ? double(0.75f) : double(4.0f / 3.0f);
    const int w = frame.right - frame.left;
    const int h = frame.bottom - frame.top;
    int width = w, height = h;
    // A frame of no height takes the other branch, which avoids the division. Results are
    // truncated, and the single-precision 4/3 lies slightly above the true ratio, so a width of
    // 100 gives a height of 74, not 75.
    if (h != 0 && double(w) / h > t)
        width = static_cast<int>(t * h);
    else
        height = static_cast<int>((1.0 / t) * w);
    CRect r(0, 0, width, height);
    r.OffsetRect(frame.left - (width - w) / 2, frame.top);
    return r;
}

void cDisplayControlDlg::SizePanViewer() {
    if (!m_pDoc) return;
    const CRect r = FitPanViewer(m_PanFrame, m_pSnapshot ? m_pSnapshot->m_nOrientation : 0);
    if (m_PanViewer.GetSafeHwnd()) m_PanViewer.MoveWindow(&r, TRUE);
}

void cDisplayControlDlg::InvalidatePanViewer() {
    if (m_PanViewer.GetSafeHwnd()) m_PanViewer.Invalidate(TRUE);
}

void cDisplayControlDlg::Refresh() {
    if (!HasWindow() || !m_pDoc || !m_pSnapshot) return;
    m_strSpanLow = SpanLimitText(*m_pSnapshot, m_pSnapshot->m_nSpanLow);
    m_strSpanHigh = SpanLimitText(*m_pSnapshot, m_pSnapshot->m_nSpanHigh);
    // Finds the list position of the snapshot's palette id; the first match wins, and -1, which
    // clears the selection, remains when none of the four ids matches.
    int palette = -1;
    for (int i = 0; i < 4 && palette < 0; ++i)
        if (m_pSnapshot->m_PaletteIds[i] == m_pSnapshot->m_nPaletteId) palette = i;
    m_PaletteCombo.SetCurSel(palette);
    m_InterpolationCombo.SetCurSel(m_pDoc->GetInterpolation() - 1);
    m_OrientationCombo.SetCurSel(m_pDoc->GetOrientation());
    m_ZoomCombo.SetCurSel(m_pDoc->GetZoom() - 1);
    InvalidatePanViewer();
    // Comes after both span strings are set, since this call is what copies them into the edits
    // through DoDataExchange.
    UpdateData(FALSE);
}

void cDisplayControlDlg::WriteSpanTexts(const CString& low, const CString& high) {
    const std::pair<int, const CString*> edits[] = {{IDC_DISP_SPAN_LOW, &low}, {IDC_DISP_SPAN_HIGH, &high}};
    for (const auto& [id, text] : edits)
        if (CWnd* edit = GetDlgItem(id)) edit->SetWindowText(*text);
    // Cleared after both texts are written, because SetWindowText raises EN_CHANGE and the
    // handlers would leave the flags set.
    m_bSpanLowEdited = m_bSpanHighEdited = false;
}

void cDisplayControlDlg::RefreshSpan() {
    if (!m_pDoc || !m_pSnapshot) return;
    if (HasWindow())
        WriteSpanTexts(SpanLimitText(*m_pSnapshot, m_pSnapshot->m_nSpanLow),
                       SpanLimitText(*m_pSnapshot, m_pSnapshot->m_nSpanHigh));
    InvalidatePanViewer();
}

void cDisplayControlDlg::OnSelChangePalette() {
    const int i = m_PaletteCombo.GetCurSel();
    // The list was filled in the order of m_PaletteIds, so the index selects the id directly; the
    // bounds also reject the -1 of an empty selection.
    if (!m_pDoc || !m_pSnapshot || i < 0 || i > 3) return;
    const std::uint8_t id = m_pSnapshot->m_PaletteIds[i];
    m_pSnapshot->m_nPaletteId = id; // saved with the snapshot
    m_pDoc->SetPalette(id);
}

void cDisplayControlDlg::OnSelChangeInterpolation() {
    if (m_pDoc) m_pDoc->SetInterpolation(m_InterpolationCombo.GetCurSel() + 1);
}

void cDisplayControlDlg::OnSelChangeZoom() {
    if (m_pDoc) m_pDoc->SetZoom(m_ZoomCombo.GetCurSel() + 1);
}

void cDisplayControlDlg::OnSelChangeOrientation() {
    if (!m_pDoc || !m_pSnapshot) return;
    // Set before the viewer is resized, because SizePanViewer takes the orientation from the
    // snapshot and an upright picture needs another shape.
    m_pDoc->SetOrientation(static_cast<BYTE>(m_OrientationCombo.GetCurSel()));
    SizePanViewer();
    InvalidatePanViewer();
}

void cDisplayControlDlg::OnKillFocusSpanLow() {
    m_strSpanLow = GetItemText(IDC_DISP_SPAN_LOW);
    // Leaving an edit the user did not touch changes nothing: its one-decimal text would not give back
    // the raw value it was made from.
    if (m_bSpanLowEdited && m_pDoc && m_pSnapshot) ApplySpanLow(ParseLeadingNumber(m_strSpanLow.str()));
}

void cDisplayControlDlg::OnKillFocusSpanHigh() {
    m_strSpanHigh = GetItemText(IDC_DISP_SPAN_HIGH);
    if (m_bSpanHighEdited && m_pDoc && m_pSnapshot) ApplySpanHigh(ParseLeadingNumber(m_strSpanHigh.str()));
}

// Normally just remembers the new text and leaves the value to be applied when the focus goes. A
// notification whose text equals the remembered one applies it at once.
void cDisplayControlDlg::OnChangeSpanLow() {
    const CString t = GetItemText(IDC_DISP_SPAN_LOW);
    m_bSpanLowEdited = true;
    if (t == m_strSpanLow && m_pDoc && m_pSnapshot) ApplySpanLow(ParseLeadingNumber(m_strSpanLow.str()));
    m_strSpanLow = t;
}

void cDisplayControlDlg::OnChangeSpanHigh() {
    const CString t = GetItemText(IDC_DISP_SPAN_HIGH);
    m_bSpanHighEdited = true;
    if (t == m_strSpanHigh && m_pDoc && m_pSnapshot) ApplySpanHigh(ParseLeadingNumber(m_strSpanHigh.str()));
    m_strSpanHigh = t;
}

void cDisplayControlDlg::ApplySpanLow(double t) {
    ApplySpan(t, true);
}

void cDisplayControlDlg::ApplySpanHigh(double t) {
    ApplySpan(t, false);
}

// Shared by both limits, each with its own reentry flag. The limit that is not being changed is
// passed on as the snapshot's raw value, so it is not rounded by a trip through its displayed
// text.
void cDisplayControlDlg::ApplySpan(double t, bool low) {
    cReentryGuard guard(low ? g_bApplyingSpanLow : g_bApplyingSpanHigh);
    if (!guard.Entered()) return;
    if (!m_pDoc || !m_pSnapshot || !m_pSnapshot->m_bLoaded) return;
    int raw = 0;
    // A nonzero result is the string id of the warning. The document is then left alone and the
    // edit stays marked as touched, so leaving it again repeats the check.
    if (const UINT message = CheckSpanLimit(*m_pSnapshot, t, low, &raw)) {
        ShowWarning(message);
        if (CWnd* edit = GetDlgItem(low ? IDC_DISP_SPAN_LOW : IDC_DISP_SPAN_HIGH)) edit->SetFocus();
        return;
    }
    (low ? m_bSpanLowEdited : m_bSpanHighEdited) = false;
    if (low)
        m_pDoc->SetSpan(raw, m_pSnapshot->m_nSpanHigh);
    else
        m_pDoc->SetSpan(m_pSnapshot->m_nSpanLow, raw);
    m_pDoc->OnSpanChanged();
}

void cDisplayControlDlg::OnAutoSpan() {
    if (!m_pDoc || !m_pSnapshot || !m_pSnapshot->m_bLoaded) return;
    int low = 0, high = 0;
    // The range is already in raw units, so it goes to the document without the parsing and limit
    // check that typed temperatures need.
    m_pSnapshot->RobustRange(low, high);
    m_pDoc->SetSpan(low, high);
    m_pDoc->OnSpanChanged();
}
