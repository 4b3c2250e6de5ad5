// The application object: one per program, reached through AfxGetApp. It names the application, keeps
// its profile (an INI file under $XDG_CONFIG_HOME, default ~/.config) and runs the start-up, the
// message loop (Qt's event loop) and the clean-up through AfxWinMain.
#pragma once

#include "app/cstring.h"
#include "app/locale.h"
#include "ui/wnd.h"

#include <string>
#include <vector>

class CCmdUI;
class CDocTemplate;
class CDocument;

// The application name of the program's string table.
inline constexpr UINT AFX_IDS_APP_TITLE = 57344;

class CWinApp : public CCmdTarget {
public:
    // With no name, the name is string 57344 of the program's resources, taken at start-up.
    explicit CWinApp(LPCTSTR lpszAppName = nullptr);
    ~CWinApp() override;

    // The application name, the registry key and the profile name (the application name once
    // SetRegistryKey has run); NULL until known.
    LPCTSTR m_pszAppName = nullptr;
    LPCTSTR m_pszRegistryKey = nullptr;
    LPCTSTR m_pszProfileName = nullptr;
    CWnd* m_pMainWnd = nullptr;
    int m_nCmdShow = SW_SHOWNORMAL;

    virtual BOOL InitApplication();
    virtual BOOL InitInstance();
    // Runs the message loop until the application quits, then ExitInstance; returns its result.
    virtual int Run();
    // Writes the recent-file list and stores the profile changes left pending; the exit code of the message
    // loop (0 when it never ran).
    virtual int ExitInstance();

    // Keeps the profile under the key, e.g. "Maker\Product": the INI file is
    // <config>/Maker/Product/<application name>.ini. Before this, <config>/<application name>.ini.
    void SetRegistryKey(LPCTSTR lpszRegistryKey);

    // A whole-number value; nDefault when absent or not a number (returned as UINT, as stored).
    UINT GetProfileInt(LPCTSTR lpszSection, LPCTSTR lpszEntry, int nDefault);
    // FALSE when the value could not be stored; the stored value is then unchanged. A value left pending
    // while another copy of the program holds the file's lock counts as stored: this program reads it from
    // then on, and it is stored with a later write or by ExitInstance.
    BOOL WriteProfileInt(LPCTSTR lpszSection, LPCTSTR lpszEntry, int nValue);
    CString GetProfileString(LPCTSTR lpszSection, LPCTSTR lpszEntry, LPCTSTR lpszDefault = nullptr);
    // A NULL value removes the entry; a NULL entry removes the section.
    BOOL WriteProfileString(LPCTSTR lpszSection, LPCTSTR lpszEntry, LPCTSTR lpszValue);

    // The profile's file; empty when no configuration folder is known.
    std::string GetProfilePath() const;

    // Takes the name from the program's string table when none was given.
    void EnsureAppName();

    // Document templates: the application owns them and deletes them (with their documents and frames)
    // when it is destroyed or its message loop has ended.
    void AddDocTemplate(CDocTemplate* pTemplate);
    int GetDocTemplateCount() const { return static_cast<int>(m_Templates.size()); }
    CDocTemplate* GetDocTemplate(int nIndex) const;
    void DeleteDocTemplates();
    // Opens the file through the first template (its procedure: save question, load, initial update).
    // NULL when nothing was opened; the template tells whether the user cancelled or the file failed.
    virtual CDocument* OpenDocumentFile(LPCTSTR lpszFileName);
    // The save question of every template's documents; FALSE when one was cancelled.
    virtual BOOL SaveAllModified();
    virtual void CloseAllDocuments(BOOL bEndSession);
    // Reads the recent-file list (nMaxMRU entries) from the profile; ExitInstance writes it back.
    void LoadStdProfileSettings(UINT nMaxMRU = 4);

    // Framework commands: New (a new, untitled document through the first template), Exit (closes the
    // main window, which asks to save) and the recent-file entries (opens the file; an entry whose file
    // could not be opened leaves the list, one whose open was cancelled stays).
    void OnFileNew();
    void OnAppExit();
    void OnOpenRecentFile(UINT nID);
    // The recent-file entries in place of the "Recent File" item: "&1 name" ... (disabled when empty).
    void OnUpdateRecentFileMenu(CCmdUI* pCmdUI);

protected:
    int m_nExitCode = 0;

    DECLARE_MESSAGE_MAP()

private:
    CString m_AppName, m_RegistryKey, m_ProfileName;
    std::vector<CDocTemplate*> m_Templates;
    CString m_strRecentOriginal; // the menu's text for the recent-file place while the list is empty
};

CWinApp* AfxGetApp();
// The application's main window, or NULL.
CWnd* AfxGetMainWnd();

// The text of a recent-file menu entry for a path: the file name when it is in the current folder, else
// the path shortened in the middle to about nMaxLength characters ("/home/.../dir/file.dez").
CString AfxRecentFileDisplayName(const CString& path, int nMaxLength = 30);

// Ends the message loop with that code once the messages already posted have been handled.
void AfxPostQuitMessage(int nExitCode);

// The program's main: ignores SIGXFSZ (a write past the file-size limit fails instead of killing the
// program), creates Qt's application when there is none, puts numbers in the "C" locale,
// runs InitApplication and InitInstance of the application object and, when they succeed, Run. On a
// failed start-up, any main window is destroyed and ExitInstance's result returned.
int AfxWinMain(int argc, char** argv);
