// The application object: language selection and the language library, texts by id, the switching of
// the current resource module, the program's message box and the stored document title; for the
// program itself also the start-up road (document template, command line, main window), File Open,
// the recent files and the exit.
#pragma once

#include "app/winapp.h"
#include "sys/module.h"

#include <string>
#include <vector>

class CDocument;
class CSingleDocTemplate;
class CZidoredDoc;

// One language of the program: the Language dialog's list item (string id), the name in the library's
// file name and the marker that the library's string 1156 must hold (none for the built-in language).
struct S_LanguageInfo {
    UINT listStringId;
    const char* libraryName;
    const wchar_t* marker;
};

class CZidoredApp : public CWinApp {
public:
    CZidoredApp();
    ~CZidoredApp() override;

    static constexpr int kLanguageCount = 11;
    static constexpr int kUsEnglish = 8;
    // Index 0 is the program's own table; 1..10 name a library.
    static const S_LanguageInfo& LanguageInfo(int index);
    // The language index for a stored value (0..10 wins; anything else is ignored) and a locale.
    static int LanguageIndex(int storedValue, LCID lcid);

    // Registry key, program module and language; FALSE when the language library is refused. With
    // m_StartProgram also the rest of the road: the recent files, the document template, the command
    // line (m_Arguments) with a new or the named document, and the main window shown and titled. FALSE
    // (no main window left) when the named file cannot be opened.
    BOOL InitInstance() override;
    // Writes the recent-file list; 1 after a failed start-up, else the message loop's code.
    int ExitInstance() override;

    // Opens a snapshot in the one document (the save question first); on success the main window is
    // titled "<name> - <application title>". NULL when nothing was opened. The recent-file entries
    // open through here too.
    CDocument* OpenDocumentFile(LPCTSTR lpszFileName) override;
    // Command 57601: the open dialog, the .bmp -> .dez swap, the open and the title. Cancel at the save
    // question changes nothing; a failed read keeps the document as it was (cleared only when it holds
    // no snapshot any more) and its title.
    void OnFileOpen();
    CSingleDocTemplate* GetDocTemplate() const { return m_pDocTemplate; }
    CZidoredDoc* GetZidoredDocument() const;

    // The text of an id from the language library when one is in use, else from the program's own table;
    // empty when that table lacks the id (there is no fallback between the two).
    CString GetResourceString(UINT id);
    void UseLanguageResources();
    void UseProgramResources();
    // String 1165: the title of windows and message boxes.
    CString GetAppTitle();
    void SetDocumentTitle(const CString& title);

    // The program's message box, captioned with GetAppTitle: icon 16, 32, 64 or other (exclamation);
    // button set 0 (OK), 1 (OK, Cancel), 3 (Yes, No, Cancel), 4 (Yes, No), other (OK). Returns IDOK,
    // IDCANCEL, IDYES or IDNO, or -1 when the box could not be shown.
    int ShowMessage(UINT id, int icon, int buttons);
    int ShowMessageText(const CString& text, int icon, int buttons);

    // The stored "Language" value, -1 when none is stored.
    int GetStoredLanguage();
    // The language index 0..10 from the stored value or the user's locale.
    int GetLanguage();
    // Selects the language and loads and checks its library. FALSE (after the fixed system message)
    // when the library cannot be loaded or carries another marker. A language that only the locale
    // chose, whose library is not shipped (all but US English) and not beside the program, gives index
    // 0 instead (a line on standard error says so; nothing is stored).
    BOOL LoadLanguageLibrary();
    // Stores the language for the next start; on failure shows message 1145 and returns FALSE.
    BOOL SetLanguage(int index);
    // Whether the next start can use that language: its library loads and carries its marker, as at
    // start-up (then freed again). FALSE after the start-up's "Error loading:" box naming the file.
    BOOL CanStartWithLanguage(int index);

    // Command 57664: the About box, captioned with string 1166.
    void OnAppAbout();

    CString m_DocumentTitle;
    HINSTANCE m_LanguageLibrary = nullptr;
    HINSTANCE m_ProgramResources = nullptr;
    bool m_UseLanguage = true;
    int m_Language = -1;
    // Set by the program's main: InitInstance goes on to the main window. Tools and tests that only
    // need the texts and the language leave it off.
    bool m_StartProgram = false;
    // The command line's arguments after the program's name (the windowing system's options removed).
    std::vector<std::string> m_Arguments;
    // Or the program's own argument list (NULL-ended), read when the road starts.
    char** m_Argv = nullptr;

protected:
    // The system's message box (the two fixed start-up failures) and the program's own box; tests
    // replace them so that nothing waits for a user.
    virtual int SystemMessageBox(const CString& text, UINT type);
    virtual int RunMessageDlg(const CString& text, const CString& caption, int buttons, int icon);
    // The open dialog of File Open; FALSE when cancelled. Tests replace it.
    virtual BOOL PromptOpenFileName(CString& path);

    // A language library (index 1..10) loaded from beside the program and its marker checked; the module
    // stays loaded for the caller, NULL when it could not be loaded.
    struct S_LanguageLibrary {
        HINSTANCE module = nullptr;
        bool marked = false;
        std::string fileName;
    };
    S_LanguageLibrary OpenLanguageLibrary(int index);
    // The system's box of a library that cannot be used: "Error loading:" and the file name.
    void ReportLoadError(const std::string& fileName);

    // Retitles the main window: "<name>[*] - <application title>".
    void SetMainTitle(const CString& name, bool modified);
    BOOL StartProgram();

    CSingleDocTemplate* m_pDocTemplate = nullptr;
    bool m_bStartFailed = false;

    DECLARE_MESSAGE_MAP()
};

// The one application object, or NULL.
CZidoredApp* GetZidoredApp();

// The text of a file that could not be saved: the framework's "Cannot save the file %s." of the program's
// table with the path in quotes and, when known, the system's reason after it.
CString SaveFailedText(const CString& path, const CString& reason);
