/*
 * Turns the current snapshot and its document into display strings and pushes them into the page's
 * controls. Refresh rebuilds every string member, then UpdateData(FALSE) runs DoDataExchange to
 * copy the members out; RefreshSpan rebuilds just one. Both return early until the window,
 * document and snapshot exist, so setting up the page ends with a full refresh.
 */
#include "DataPage.h"

#include "DialogTexts.h"

#include "PageRules.h"
#include "app/oledatetime.h"
#include "resource.h"

namespace {

COleDateTime StampValue(const S_SnapshotTime& stamp) {
    // Years up to 2000 become 2000, so a stamp with only its time filled in still gets a usable
    // year: 0 and 1999 both give 2000.
    const int year = stamp.year > 2000 ? stamp.year : 2000;
    return COleDateTime(year, stamp.month, stamp.day, stamp.hour, stamp.minute, stamp.second);
}

} // namespace

BEGIN_MESSAGE_MAP(cDataPage, cOptionsPage)
END_MESSAGE_MAP()

cDataPage::cDataPage() : cOptionsPage(IDD_DATA_PAGE, IDS_PROPERTIES) {}

cDataPage::~cDataPage() = default;

void cDataPage::DoDataExchange(CDataExchange* pDX) {
    cOptionsPage::DoDataExchange(pDX);
    DDX_Text(pDX, IDC_DATA_REFLECTED, m_strReflected);
    DDX_Text(pDX, IDC_DATA_EMISSIVITY, m_strEmissivity);
    DDX_Text(pDX, IDC_DATA_SPAN, m_strSpan);
    DDX_Text(pDX, IDC_DATA_PALETTE, m_strPalette);
    DDX_Text(pDX, IDC_DATA_PATH, m_strPath);
    DDX_Text(pDX, IDC_DATA_CAPTURE_TIME, m_strCaptureTime);
    DDX_Text(pDX, IDC_DATA_CAPTURE_DATE, m_strCaptureDate);
    DDX_Text(pDX, IDC_DATA_COMMENT, m_strComment);
    DDX_Text(pDX, IDC_DATA_SAVE_TIME, m_strSaveTime);
    DDX_Text(pDX, IDC_DATA_SAVE_DATE, m_strSaveDate);
}

BOOL cDataPage::OnInitDialog() {
    cOptionsPage::OnInitDialog();
    SetWindowText(m_Title);
    SetItemTexts(*this, {
                            {IDC_DATA_REFLECTED_LABEL, IDS_REFLECTED_TEMP},
                            {IDC_DATA_EMISSIVITY_LABEL, IDS_EMISSIVITY},
                            {IDC_DATA_SPAN_LABEL, IDS_VISIBLE_SPAN},
                            {IDC_DATA_PALETTE_LABEL, IDS_COLOUR_PALETTE},
                            {IDC_DATA_PATH_LABEL, IDS_FILENAME},
                            {IDC_DATA_CAPTURE_TIME_LABEL, IDS_CAPTURE_TIME},
                            {IDC_DATA_CAPTURE_DATE_LABEL, IDS_CAPTURE_DATE},
                            {IDC_DATA_SAVE_TIME_LABEL, IDS_MODIFIED_TIME},
                            {IDC_DATA_SAVE_DATE_LABEL, IDS_MODIFIED_DATE},
                            {IDC_DATA_COMMENT_LABEL, IDS_COMMENTS},
                        });
    // Has to follow the base class call, because Refresh writes to controls and does nothing
    // without a window.
    Refresh();
    return TRUE;
}

CString cDataPage::StampTimeText(const S_SnapshotTime& stamp) {
    // Midnight is stored the same way as a missing time, so 00:00:00 also shows as dashes.
    if (stamp.hour == 0 && stamp.minute == 0 && stamp.second == 0) return CString(L"--");
    return StampValue(stamp).Format(VAR_TIMEVALUEONLY, LOCALE_USER_DEFAULT);
}

CString cDataPage::StampDateText(const S_SnapshotTime& stamp) {
    // All three fields must be 0; a partly filled date goes on to the conversion.
    if (stamp.day == 0 && stamp.month == 0 && stamp.year == 0) return CString(L"--");
    return StampValue(stamp).Format(VAR_DATEVALUEONLY, LOCALE_USER_DEFAULT);
}

// Dereferences the snapshot unchecked, so callers test the pointer first, as both refresh methods
// do.
CString cDataPage::SpanText() const {
    return SpanRangeText(*m_pSnapshot, CString(ZidoredString(IDS_SPAN_RANGE)));
}

void cDataPage::Refresh() {
    if (!HasWindow() || !m_pDoc || !m_pSnapshot) return;
    const cDEZ& s = *m_pSnapshot;
    m_strReflected = ReflectedText(s);
    m_strEmissivity = EmissivityText(s.m_nEmissivity);
    m_strSpan = SpanText();
    m_strPalette = CString(m_pDoc->GetPaletteName(s.m_nPaletteId));
    m_strPath = CString(m_pDoc->GetPathName());
    m_strCaptureTime = StampTimeText(s.m_CaptureTime);
    m_strCaptureDate = StampDateText(s.m_CaptureTime);
    m_strSaveTime = StampTimeText(s.m_SaveTime);
    m_strSaveDate = StampDateText(s.m_SaveTime);
    m_strComment = CString(CommentText(s.m_szComment));
    UpdateData(FALSE);
}

void cDataPage::RefreshSpan() {
    if (!m_pDoc || !m_pSnapshot || !HasWindow()) return;
    m_strSpan = SpanText();
    // Sends all the fields, not just the span; the others repeat the strings left by the last
    // Refresh.
    UpdateData(FALSE);
}
