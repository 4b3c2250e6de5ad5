// The Language dialog (template 144): the eleven languages in index order; OK stores a changed choice for
// the next start and says so, unless its library cannot be loaded and checked as start-up does (then it
// says that and stores nothing). Cancel changes nothing.
#pragma once

#include "ui/dialog.h"

class cLanguageDlg : public CDialog {
public:
    cLanguageDlg();

    CComboBox m_LanguageList;

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    void OnOK() override;
};
