// The Properties page of the Options sheet: a read-only view of the snapshot's reflected temperature,
// emissivity, span, palette, file path, capture and save stamps and comment.
#pragma once

#include "OptionsPage.h"

class cDataPage : public cOptionsPage {
public:
    cDataPage();
    ~cDataPage() override;

    // Shows every property; nothing without a window.
    void Refresh();
    // Shows the span text only (the span moved elsewhere).
    void RefreshSpan();

    // The texts of a stamp as the page shows them: "--" when the stored time (or date) fields are all 0,
    // the year raised to 2000 when it is not above, "Invalid DateTime" for a stamp that is no real one.
    static CString StampTimeText(const S_SnapshotTime& stamp);
    static CString StampDateText(const S_SnapshotTime& stamp);

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;

    DECLARE_MESSAGE_MAP()

private:
    CString SpanText() const;

    CString m_strReflected;
    CString m_strEmissivity;
    CString m_strSpan;
    CString m_strPalette;
    CString m_strPath;
    CString m_strCaptureTime;
    CString m_strCaptureDate;
    CString m_strComment;
    CString m_strSaveTime;
    CString m_strSaveDate;
};
