// The Settings page of the Options sheet: the snapshot's temperature unit, reflected temperature and
// emissivity (typed or stepped), capture time and date, and comment. Each edit goes straight into the
// document's snapshot record; the document is marked modified when a stored value changes.
#pragma once

#include "OptionsPage.h"
#include "ui/controls.h"
#include "ui/ctl_datetime.h"
#include "ui/ctl_edit.h"
#include "ui/ctl_updown.h"

class cSettingsPage : public cOptionsPage {
public:
    cSettingsPage();
    ~cSettingsPage() override;

    // Shows the snapshot's settings; nothing without a window. Writes nothing into the snapshot and
    // notifies nobody.
    void Refresh();

    CComboBox& UnitsCombo() { return m_UnitsCombo; }

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;

    void OnKillFocusEmissivity();
    void OnKillFocusComment();
    void OnReflectedSpin(NMHDR* pNMHDR, LRESULT* pResult);
    void OnDateChange(NMHDR* pNMHDR, LRESULT* pResult);
    void OnTimeChange(NMHDR* pNMHDR, LRESULT* pResult);
    void OnSelChangeUnits();
    void OnEmissivitySpin(NMHDR* pNMHDR, LRESULT* pResult);
    void OnKillFocusReflected();
    void OnChangeEmissivity();
    void OnChangeReflected();
    void OnChangeComment();
    void OnCorrectionSpin(NMHDR* pNMHDR, LRESULT* pResult);
    void ApplyEmissivity(double e);
    void ApplyReflected(double v);
    void ShowReflectedRangeMessage();

    DECLARE_MESSAGE_MAP()

private:
    void SetModified();
    void AfterTemperatureChange();

    SYSTEMTIME m_Time{};
    SYSTEMTIME m_Date{};
    CString m_strComment;
    CSpinButtonCtrl m_ReflectedSpin;
    CString m_strReflected;
    CComboBox m_UnitsCombo;
    CString m_strEmissivity;
    CSpinButtonCtrl m_CorrectionSpin;
    CDateTimeCtrl m_TimePicker;
    CDateTimeCtrl m_DatePicker;
    // The user typed into the edit since the program last wrote it: only then does leaving it apply it.
    bool m_bReflectedEdited = false;
    bool m_bEmissivityEdited = false;
    bool m_bCommentEdited = false;
};
