/*
 * Moves the snapshot's settings between the document's record and the page's controls. Refresh
 * copies the record into the member values, and UpdateData(FALSE) writes those to the controls.
 * The handlers go the other way: they parse or step a value, have it checked, store it, mark the
 * document modified if the stored value changed, and notify the document. A typed number or
 * comment is applied on leaving its edit only while that edit's flag is set.
 */
#include "SettingsPage.h"

#include "DialogTexts.h"

#include "PageRules.h"
#include "resource.h"

namespace {

// One flag each for the whole program: whatever comes back into an apply while it runs (the edit losing
// the focus to a message box, a refresh the document causes) returns at once.
bool g_bApplyingEmissivity = false;
bool g_bApplyingReflected = false;

// The order must match m_UnitIds: Refresh and OnSelChangeUnits both take the combo row as the
// index of the unit ID, so row 1 stands for m_UnitIds[1].
constexpr const wchar_t* kUnitTexts[] = {L"K", L"°C", L"°F"};
constexpr int kCommentLimit = 127;

SYSTEMTIME PickerValue(const S_DateFields& d, const S_TimeFields& t) {
    SYSTEMTIME st{};
    st.wYear = static_cast<WORD>(d.year);
    st.wMonth = static_cast<WORD>(d.month);
    st.wDay = static_cast<WORD>(d.day);
    st.wHour = static_cast<WORD>(t.hour);
    st.wMinute = static_cast<WORD>(t.minute);
    st.wSecond = static_cast<WORD>(t.second);
    return st;
}

// A picker's value. The time picker keeps its own date and takes only the time of day.
void ExchangeTime(CDataExchange* pDX, CDateTimeCtrl& picker, SYSTEMTIME& value, bool timeOnly) {
    if (!picker.GetSafeHwnd()) return;
    SYSTEMTIME st{};
    // Read in both directions: a save takes st as the new value, and a write to the time picker
    // needs the date st brings.
    const bool valid = picker.GetTime(&st) == GDT_VALID;
    if (pDX->m_bSaveAndValidate) {
        // A picker without a valid time leaves the old value in place.
        if (valid) value = st;
    } else if (timeOnly) {
        if (!valid) return;
        // Only the time of day is replaced. With the picker at 5 March 10:20:00 and a value of
        // 14:05:09, it then holds 5 March 14:05:09.
        st.wHour = value.wHour;
        st.wMinute = value.wMinute;
        st.wSecond = value.wSecond;
        st.wMilliseconds = 0;
        picker.SetTime(&st);
    } else {
        picker.SetTime(&value);
    }
}

} // namespace

BEGIN_MESSAGE_MAP(cSettingsPage, cOptionsPage)
ON_EN_KILLFOCUS(IDC_SET_EMISSIVITY, OnKillFocusEmissivity)
ON_EN_KILLFOCUS(IDC_SET_COMMENT, OnKillFocusComment)
ON_NOTIFY(UDN_DELTAPOS, IDC_SET_REFLECTED_SPIN, OnReflectedSpin)
ON_NOTIFY(DTN_DATETIMECHANGE, IDC_SET_DATE, OnDateChange)
ON_NOTIFY(DTN_DATETIMECHANGE, IDC_SET_TIME, OnTimeChange)
ON_CBN_SELCHANGE(IDC_SET_UNITS, OnSelChangeUnits)
ON_NOTIFY(UDN_DELTAPOS, IDC_SET_EMISSIVITY_SPIN, OnEmissivitySpin)
ON_EN_KILLFOCUS(IDC_SET_REFLECTED, OnKillFocusReflected)
ON_EN_CHANGE(IDC_SET_EMISSIVITY, OnChangeEmissivity)
ON_EN_CHANGE(IDC_SET_REFLECTED, OnChangeReflected)
ON_EN_CHANGE(IDC_SET_COMMENT, OnChangeComment)
ON_NOTIFY(UDN_DELTAPOS, IDC_SET_CORRECTION_SPIN, OnCorrectionSpin)
END_MESSAGE_MAP()

cSettingsPage::cSettingsPage() : cOptionsPage(IDD_SETTINGS_PAGE, IDS_SETTINGS) {}

cSettingsPage::~cSettingsPage() = default;

void cSettingsPage::DoDataExchange(CDataExchange* pDX) {
    cOptionsPage::DoDataExchange(pDX);
    // Each picker is attached before its ExchangeTime call, which returns at once for a picker
    // without a window.
    DDX_Control(pDX, IDC_SET_TIME, m_TimePicker);
    ExchangeTime(pDX, m_TimePicker, m_Time, true);
    DDX_Text(pDX, IDC_SET_COMMENT, m_strComment);
    DDX_Control(pDX, IDC_SET_DATE, m_DatePicker);
    ExchangeTime(pDX, m_DatePicker, m_Date, false);
    DDX_Control(pDX, IDC_SET_REFLECTED_SPIN, m_ReflectedSpin);
    DDX_Text(pDX, IDC_SET_REFLECTED, m_strReflected);
    DDX_Control(pDX, IDC_SET_UNITS, m_UnitsCombo);
    DDX_Text(pDX, IDC_SET_EMISSIVITY, m_strEmissivity);
    DDX_Control(pDX, IDC_SET_CORRECTION_SPIN, m_CorrectionSpin);
    // After a write the edits show the program's own text, so no typing is pending. A save pass
    // must leave the flags alone: the picker handlers call UpdateData(TRUE), and a typed value
    // still waiting to be applied would otherwise be forgotten.
    if (!pDX->m_bSaveAndValidate) m_bReflectedEdited = m_bEmissivityEdited = m_bCommentEdited = false;
}

BOOL cSettingsPage::OnInitDialog() {
    cOptionsPage::OnInitDialog();
    SetWindowText(m_Title);
    SetItemTexts(*this, {
                            {IDC_SET_UNITS_LABEL, IDS_UNITS},
                            {IDC_SET_REFLECTED_LABEL, IDS_REFLECTED_TEMP},
                            {IDC_SET_EMISSIVITY_LABEL, IDS_EMISSIVITY},
                            {IDC_SET_TIME_LABEL, IDS_CAPTURE_TIME},
                            {IDC_SET_DATE_LABEL, IDS_CAPTURE_DATE},
                            {IDC_SET_COMMENT_LABEL, IDS_COMMENTS},
                        });
    for (const wchar_t* text : kUnitTexts) m_UnitsCombo.AddString(text);
    // The stamp holds the years 2000 to 2999; the date picker offers no other.
    const SYSTEMTIME range[2] = {PickerValue({kFirstPickerYear, 1, 1}, {0, 0, 0}),
                                 PickerValue({kLastPickerYear, 12, 31}, {23, 59, 59})};
    m_DatePicker.SetRange(&range[0], &range[1]);
    if (CWnd* comment = GetDlgItem(IDC_SET_COMMENT)) {
        // The limit holds for typing only; a longer comment set by the program can still be shown.
        comment->SendMessage(EM_LIMITTEXT, kCommentLimit);
        comment->SetWindowText(L"");
    }
    // Comes after the combo has its rows, because SetCurSel selects nothing in an empty list.
    Refresh();
    return TRUE;
}

void cSettingsPage::Refresh() {
    if (!HasWindow() || !m_pDoc || !m_pSnapshot) return;
    const cDEZ& s = *m_pSnapshot;
    m_strReflected = ReflectedText(s);
    m_strEmissivity = EmissivityText(s.m_nEmissivity);
    const S_DateFields date = PickerDate(s.m_CaptureTime);
    m_Time = PickerValue(date, PickerTime(s.m_CaptureTime));
    // The date picker holds the day at noon: a stamp's time of day may not exist on that local day (a
    // clock change), and the day must still show.
    m_Date = PickerValue(date, {12, 0, 0});
    m_strComment = CString(CommentText(s.m_szComment));
    // An ID that matches neither of the first two entries shows as °F, even if it is not in
    // m_UnitIds at all.
    int unit = 2;
    if (s.m_nUnitId == s.m_UnitIds[0])
        unit = 0;
    else if (s.m_nUnitId == s.m_UnitIds[1])
        unit = 1;
    // SetCurSel sends no CBN_SELCHANGE, so showing the unit does not run OnSelChangeUnits.
    m_UnitsCombo.SetCurSel(unit);
    UpdateData(FALSE);
}

void cSettingsPage::SetModified() {
    if (m_pDoc) m_pDoc->SetModifiedFlag(TRUE);
}

// Typed and stepped changes of both numbers end here, even when the stored value stayed the same.
// A refused typed value returns before this call; a refused step still reaches it.
void cSettingsPage::AfterTemperatureChange() {
    if (!m_pDoc) return;
    m_pDoc->RefreshCursors();
    m_pDoc->NotifyPropertiesChanged();
}

void cSettingsPage::OnSelChangeUnits() {
    if (!m_pDoc || !m_pSnapshot) return;
    const int i = m_UnitsCombo.GetCurSel();
    // No row is selected, so there is no unit to pass on.
    if (i < 0) return;
    const std::uint8_t id = m_pSnapshot->m_UnitIds[i == 0 ? 0 : i == 1 ? 1 : 2];
    // Compared before SetUnits is called with the new ID, while the record still has the old one.
    // SetUnits runs even when the unit is unchanged.
    if (id != m_pSnapshot->m_nUnitId) SetModified();
    m_pDoc->SetUnits(i, id);
}

// --- reflected temperature

void cSettingsPage::OnKillFocusReflected() {
    m_strReflected = GetItemText(IDC_SET_REFLECTED);
    // Leaving an edit the user did not touch changes nothing: its one-decimal text in K or F would not
    // give back the stored hundredths.
    if (m_bReflectedEdited && m_pDoc && m_pSnapshot) ApplyReflected(ParseLeadingNumber(m_strReflected.str()));
}

void cSettingsPage::OnChangeReflected() {
    const CString t = GetItemText(IDC_SET_REFLECTED);
    m_bReflectedEdited = true;
    // Applies at once only if the edit reports a change but its text equals the one last seen.
    // Ordinary typing differs at each key and waits for the focus to leave: from 20.0 to 20. to
    // 20.5, each text is just remembered.
    if (t == m_strReflected && m_pDoc && m_pSnapshot)
        ApplyReflected(ParseLeadingNumber(m_strReflected.str()));
    m_strReflected = t;
}

// Takes the number as typed; CheckReflected judges it against the snapshot and puts the form to
// store in r. Nothing is written to the record until that check has passed.
void cSettingsPage::ApplyReflected(double v) {
    cReentryGuard guard(g_bApplyingReflected);
    if (!guard.Entered() || !m_pSnapshot) return;
    std::int16_t r = 0;
    if (!CheckReflected(*m_pSnapshot, v, &r)) {
        ShowReflectedRangeMessage();
        // The refused text stays in the edit and its edited flag stays set, so leaving the edit
        // again repeats the check.
        if (CWnd* edit = GetDlgItem(IDC_SET_REFLECTED)) edit->SetFocus();
        return;
    }
    if (r != m_pSnapshot->m_nReflectedTemp) SetModified();
    m_pSnapshot->m_nReflectedTemp = r;
    // The text is rebuilt from the stored value, so the edit shows what was kept and not what was
    // typed.
    m_strReflected = ReflectedText(*m_pSnapshot);
    UpdateData(FALSE);
    AfterTemperatureChange();
}

void cSettingsPage::ShowReflectedRangeMessage() {
    if (m_pSnapshot && m_pSnapshot->m_bLoaded) ShowWarning(ReflectedRangeMessage(*m_pSnapshot));
}

void cSettingsPage::OnReflectedSpin(NMHDR* pNMHDR, LRESULT* pResult) {
    *pResult = 0;
    // Moving the focus first lets another edit apply its typed text. The UpdateData(FALSE) below
    // rewrites all the controls and clears the flags, so that text would otherwise be lost.
    if (CWnd* edit = GetDlgItem(IDC_SET_REFLECTED)) edit->SetFocus();
    if (!m_pSnapshot) return;
    const auto* step = reinterpret_cast<const NMUPDOWN*>(pNMHDR);
    std::int16_t r = 0;
    // The step starts from the stored value, not from the text in the edit. A refused step leaves
    // the record unchanged and shows the range.
    if (StepReflected(m_pSnapshot->m_nReflectedTemp, step->iDelta, &r)) {
        m_pSnapshot->m_nReflectedTemp = r;
        SetModified();
    } else {
        ShowReflectedRangeMessage();
    }
    m_strReflected = ReflectedText(*m_pSnapshot);
    UpdateData(FALSE);
    AfterTemperatureChange();
}

// --- emissivity

void cSettingsPage::OnKillFocusEmissivity() {
    m_strEmissivity = GetItemText(IDC_SET_EMISSIVITY);
    // Leaving an edit the user did not touch changes nothing (0.29 shown for 29 % would store 28 %).
    if (m_bEmissivityEdited && m_pDoc && m_pSnapshot)
        ApplyEmissivity(ParseLeadingNumber(m_strEmissivity.str()));
}

void cSettingsPage::OnChangeEmissivity() {
    const CString t = GetItemText(IDC_SET_EMISSIVITY);
    m_bEmissivityEdited = true;
    // Same rule as in OnChangeReflected: differing text is only remembered here and applied when
    // the focus leaves.
    if (t == m_strEmissivity && m_pDoc && m_pSnapshot)
        ApplyEmissivity(ParseLeadingNumber(m_strEmissivity.str()));
    m_strEmissivity = t;
}

void cSettingsPage::ApplyEmissivity(double e) {
    cReentryGuard guard(g_bApplyingEmissivity);
    if (!guard.Entered() || !m_pSnapshot) return;
    std::uint8_t p = 0;
    // Zero means accepted, with the whole percentage in p, such as 29 for the text 0.29. Another
    // result is the ID of the message to show, and the record stays as it was.
    if (const UINT message = CheckEmissivity(e, &p)) {
        ShowWarning(message);
        if (CWnd* edit = GetDlgItem(IDC_SET_EMISSIVITY)) edit->SetFocus();
        return;
    }
    if (p != m_pSnapshot->m_nEmissivity) SetModified();
    m_pSnapshot->m_nEmissivity = p;
    m_strEmissivity = EmissivityText(p);
    UpdateData(FALSE);
    AfterTemperatureChange();
}

void cSettingsPage::OnEmissivitySpin(NMHDR* pNMHDR, LRESULT* pResult) {
    *pResult = 0;
    // As in OnReflectedSpin, the focus moves before the controls are rewritten, so that typing in
    // another edit is applied first.
    if (CWnd* edit = GetDlgItem(IDC_SET_EMISSIVITY)) edit->SetFocus();
    if (!m_pSnapshot) return;
    const auto* step = reinterpret_cast<const NMUPDOWN*>(pNMHDR);
    std::uint8_t p = 0;
    if (StepEmissivity(m_pSnapshot->m_nEmissivity, step->iDelta, &p)) {
        m_pSnapshot->m_nEmissivity = p;
        SetModified();
    } else {
        ShowWarning(IDS_EMISSIVITY_RANGE);
    }
    m_strEmissivity = EmissivityText(m_pSnapshot->m_nEmissivity);
    UpdateData(FALSE);
    AfterTemperatureChange();
}

void cSettingsPage::OnCorrectionSpin(NMHDR*, LRESULT* pResult) {
    *pResult = 0;
}

// --- capture time and date

void cSettingsPage::OnTimeChange(NMHDR*, LRESULT* pResult) {
    *pResult = 0;
    // This exchange reads the text edits into their members too, but applies none of them; their
    // edited flags survive.
    UpdateData(TRUE);
    if (!m_pDoc || !m_pSnapshot) return;
    // The document is marked only if StorePickedTime returns true, while the notification below
    // goes out either way.
    if (StorePickedTime(m_pSnapshot->m_CaptureTime, {m_Time.wHour, m_Time.wMinute, m_Time.wSecond}))
        SetModified();
    m_pDoc->NotifyPropertiesChanged();
}

void cSettingsPage::OnDateChange(NMHDR*, LRESULT* pResult) {
    *pResult = 0;
    UpdateData(TRUE);
    if (!m_pDoc || !m_pSnapshot) return;
    // Only year, month and day are passed on, so the noon that Refresh put into m_Date never
    // reaches the record.
    if (StorePickedDate(m_pSnapshot->m_CaptureTime, {m_Date.wYear, m_Date.wMonth, m_Date.wDay}))
        SetModified();
    m_pDoc->NotifyPropertiesChanged();
}

// --- comment

void cSettingsPage::OnChangeComment() {
    m_bCommentEdited = true;
}

void cSettingsPage::OnKillFocusComment() {
    if (!m_pDoc || !m_pSnapshot) return;
    m_strComment = GetItemText(IDC_SET_COMMENT);
    if (!m_bCommentEdited) return;
    // Cleared by hand, because this path, unlike the number edits, does not end in an
    // UpdateData(FALSE) that would do it.
    m_bCommentEdited = false;
    // The field holds 255 characters and a terminator; a longer comment (one a file brought) is cut.
    if (StoreComment(m_pSnapshot->m_szComment, m_strComment.str())) SetModified();
    m_pDoc->NotifyPropertiesChanged();
}
