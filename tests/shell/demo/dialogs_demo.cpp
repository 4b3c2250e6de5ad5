// Shows one of the program's dialogs in a real window, with the language chosen as at start-up:
//
//     dialogs_demo about|language|language-list|message|question|system [milliseconds [text]]
//     dialogs_demo open|save-as|copy-to-bitmap|folder FOLDER [milliseconds]
//
// The file dialogs start in FOLDER (the folder chooser starts at $HOME, as in the program).
// The dialog ends by itself after the given time (default, or 0: when the user closes it). A text replaces
// the message of the message boxes.
#include "AboutDlg.h"
#include "FolderDialog.h"
#include "IRFileDialog.h"
#include "LanguageDlg.h"
#include "ZidoredApp.h"
#include "resource.h"
#include "sys/utf8.h"

#include <QApplication>
#include <QFileDialog>
#include <QTimer>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv) {
    QApplication qt(argc, argv);
    std::setlocale(LC_NUMERIC, "C");
    const std::string which = argc > 1 ? argv[1] : "about";
    const bool fileDialog =
        which == "open" || which == "save-as" || which == "copy-to-bitmap" || which == "folder";
    const std::wstring folder = fileDialog && argc > 2 ? WideFromUtf8(argv[2]) : std::wstring();
    const int msArg = fileDialog ? 3 : 2;
    const int ms = argc > msArg ? std::atoi(argv[msArg]) : 0;
    const char* text = !fileDialog && argc > 3 ? argv[3] : nullptr;

    CZidoredApp app;
    if (!app.InitInstance()) return 1;
    if (ms > 0)
        QTimer::singleShot(ms, [] {
            if (CDialog* dlg = CDialog::GetModalDialog()) dlg->EndDialog(IDCANCEL);
            if (CFileDialog* dlg = CFileDialog::GetActiveDialog()) dlg->GetFileDialog()->reject();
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
        if (text)
            app.ShowMessageText(CString::FromUtf8(text), MB_ICONEXCLAMATION, MB_OK);
        else
            app.ShowMessage(1096, MB_ICONQUESTION, MB_YESNO); // "Lose all changes since your last save ?"
    } else if (which == "question") {
        // As the document asks before it closes a modified snapshot.
        app.ShowMessageText(CString::FromUtf8(text ? text : "Save changes to hotspot.dez?"), MB_ICONQUESTION,
                            MB_YESNOCANCEL);
    } else if (which == "system") {
        AfxMessageBox(text ? CString::FromUtf8(text) : CString(L"Error loading:\nDEZ German.so"),
                      MB_OKCANCEL | MB_ICONHAND);
    } else if (which == "open" || which == "save-as" || which == "copy-to-bitmap") {
        // As File > Open, File > Save As and Edit > Copy To Bitmap set them up.
        const bool open = which == "open";
        cIRFileDialog dlg(open, which == "save-as" ? FCIDM_SHVIEW_DETAILS : FCIDM_SHVIEW_THUMBNAIL, nullptr,
                          which == "save-as" ? L"hotspot.dez" : nullptr);
        dlg.m_bMakeThumbnails = open;
        dlg.m_ofn.lpstrInitialDir = folder.c_str();
        CString path;
        if (which == "open")
            dlg.Ask(CString(L"Open"), L"bmp", L"Vazira-HX Series(*.bmp)\0*.bmp\0\0", path);
        else if (which == "save-as")
            dlg.Ask(CString(L"Save As"), L"dez", L"Vazira-HX Series(*.dez)\0*.dez\0\0", path);
        else
            dlg.Ask(CString(L"Copy To Bitmap..."), L"bmp", L"Bitmap file(*.bmp)\0*.bmp\0\0", path);
    } else if (which == "folder") {
        CString chosen;
        cFolderDialog dlg(&chosen);
        dlg.DoModal();
    } else {
        std::fprintf(
            stderr,
            "usage: dialogs_demo about|language|language-list|message|question|system [milliseconds [text]]\n"
            "       dialogs_demo open|save-as|copy-to-bitmap|folder FOLDER [milliseconds]\n");
        return 2;
    }
    return 0;
}
