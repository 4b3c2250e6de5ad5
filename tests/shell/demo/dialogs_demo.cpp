// Shows one of the program's dialogs in a real window, with the language chosen as at start-up:
//
//     dialogs_demo about|language|language-list|message|system [milliseconds]
//
// The dialog ends by itself after the given time (default: when the user closes it).
#include "AboutDlg.h"
#include "LanguageDlg.h"
#include "ZidoredApp.h"
#include "resource.h"

#include <QApplication>
#include <QTimer>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv) {
    QApplication qt(argc, argv);
    std::setlocale(LC_NUMERIC, "C");
    const std::string which = argc > 1 ? argv[1] : "about";
    const int ms = argc > 2 ? std::atoi(argv[2]) : 0;

    CZidoredApp app;
    if (!app.InitInstance()) return 1;
    if (ms > 0)
        QTimer::singleShot(ms, [] {
            if (CDialog* dlg = CDialog::GetModalDialog()) dlg->EndDialog(IDCANCEL);
        });
    if (which == "about") {
        CAboutDlg about;
        about.m_Caption = app.GetResourceString(IDS_ABOUT_TITLE);
        about.DoModal();
    } else if (which == "language" || which == "language-list") {
        cLanguageDlg dlg;
        if (which == "language-list")
            QTimer::singleShot(200, [&dlg] { dlg.m_LanguageList.ShowDropDown(TRUE); });
        dlg.DoModal();
    } else if (which == "message") {
        app.ShowMessage(1096, MB_ICONQUESTION, MB_YESNO); // "Lose all changes since your last save ?"
    } else if (which == "system") {
        AfxMessageBox(L"Error loading:\nDEZ German.so", MB_OKCANCEL | MB_ICONHAND);
    } else {
        std::fprintf(stderr,
                     "usage: dialogs_demo about|language|language-list|message|system [milliseconds]\n");
        return 2;
    }
    return 0;
}
