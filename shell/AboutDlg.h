// The About box (template 156): picture, program name, version and rights notice, with the caption set
// by the caller and the OK button's text from the string table. The program's module stays current for
// the box's whole life (its pictures come from the program).
#pragma once

#include "app/cstring.h"
#include "ui/dialog.h"

class CAboutDlg : public CDialog {
public:
    CAboutDlg();
    ~CAboutDlg() override;

    CString m_Caption;

protected:
    BOOL OnInitDialog() override;
};
