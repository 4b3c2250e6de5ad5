/*
 * Runs the application from start to exit and gives it its settings, document templates and
 * recent-file menu. AfxWinMain takes the registered CWinApp through InitApplication, InitInstance
 * and Run, and both its success and failure paths end in ExitInstance, which stores the settings.
 * The profile methods work out the INI path anew at each call from the user's configuration
 * folder, the registry key and the profile name, so SetRegistryKey has to come before the first
 * read or write meant for that file. The recent-file handlers work on the list that
 * LoadStdProfileSettings makes.
 */
#include "app/winapp.h"

#include "app/cmdui.h"
#include "app/doctemplate.h"
#include "app/frame.h"
#include "app/profile.h"
#include "app/recentfiles.h"
#include "sys/module.h"
#include "ui/controls.h"
#include "ui/menu.h"

#include <QApplication>
#include <QMetaObject>

#include <algorithm>
#include <clocale>
#include <csignal>
#include <cstdlib>
#include <memory>
#include <pwd.h>
#include <unistd.h>

namespace {

// The first CWinApp constructed; later ones do not replace it, and only its own destructor clears
// it.
CWinApp* g_App = nullptr;

// Tries XDG_CONFIG_HOME, then HOME, then the home folder of the user database. Returns an empty
// string when none is an absolute path; the profile methods then read defaults and refuse writes.
std::string ConfigFolder() {
    // Relative values of XDG_CONFIG_HOME are invalid and ignored.
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && xdg[0] == '/') return xdg;
    const char* home = std::getenv("HOME");
    if (!home || home[0] != '/') {
        const passwd* pw = ::getpwuid(::getuid());
        home = pw ? pw->pw_dir : nullptr;
    }
    if (!home || home[0] != '/') return {};
    return std::string(home) + "/.config";
}

// One folder or file name from a key part: no '/', and never "." or "..".
std::string PathPart(const CString& part) {
    std::string s = part.ToUtf8();
    for (char& c : s)
        if (c == '/' || c == '\0') c = '_';
    // Only the first dot is replaced, which is enough to make an ordinary name: ".." becomes "_."
    // and "." becomes "_".
    if (s == "." || s == "..") s.replace(0, 1, "_");
    return s;
}

std::string Utf8(LPCTSTR text) {
    return text ? Utf8FromWide(text) : std::string();
}

} // namespace

CWinApp::CWinApp(LPCTSTR lpszAppName) {
    if (lpszAppName) {
        m_AppName = lpszAppName;
        m_pszAppName = m_AppName;
    }
    if (!g_App) g_App = this;
}

CWinApp::~CWinApp() {
    DeleteDocTemplates();
    if (g_App == this) g_App = nullptr;
}

BEGIN_MESSAGE_MAP(CWinApp, CCmdTarget)
ON_COMMAND(ID_FILE_NEW, OnFileNew)
ON_COMMAND(ID_APP_EXIT, OnAppExit)
ON_COMMAND_RANGE(ID_FILE_MRU_FILE1, ID_FILE_MRU_FILE16, OnOpenRecentFile)
ON_UPDATE_COMMAND_UI(ID_FILE_MRU_FILE1, OnUpdateRecentFileMenu)
END_MESSAGE_MAP()

void CWinApp::AddDocTemplate(CDocTemplate* pTemplate) {
    // The application deletes its templates, so one added twice must be listed once or it would be
    // deleted twice.
    if (pTemplate && std::find(m_Templates.begin(), m_Templates.end(), pTemplate) == m_Templates.end())
        m_Templates.push_back(pTemplate);
}

CDocTemplate* CWinApp::GetDocTemplate(int nIndex) const {
    return nIndex >= 0 && nIndex < GetDocTemplateCount() ? m_Templates[nIndex] : nullptr;
}

void CWinApp::DeleteDocTemplates() {
    // The list is emptied before the first delete, so code that runs while a template is destroyed
    // finds no template here instead of a dangling pointer.
    auto templates = std::move(m_Templates);
    m_Templates.clear();
    for (CDocTemplate* t : templates) delete t;
}

CDocument* CWinApp::OpenDocumentFile(LPCTSTR lpszFileName) {
    CDocTemplate* t = GetDocTemplate(0);
    return t ? t->OpenDocumentFile(lpszFileName) : nullptr;
}

BOOL CWinApp::SaveAllModified() {
    // Stops at the first template that returns FALSE; the ones after it are not asked.
    for (CDocTemplate* t : m_Templates)
        if (!t->SaveAllModified()) return FALSE;
    return TRUE;
}

void CWinApp::CloseAllDocuments(BOOL bEndSession) {
    for (CDocTemplate* t : m_Templates) t->CloseAllDocuments(bEndSession);
}

void CWinApp::LoadStdProfileSettings(UINT nMaxMRU) {
    // The menu has command ids for 16 entries. Taking the minimum while the number is still
    // unsigned also keeps a huge value from turning negative in the cast.
    AfxLoadRecentFileList(static_cast<int>(std::min<UINT>(nMaxMRU, 16)));
}

void CWinApp::OnFileNew() {
    if (CDocTemplate* t = GetDocTemplate(0)) t->OpenDocumentFile(nullptr);
}

void CWinApp::OnAppExit() {
    if (m_pMainWnd && m_pMainWnd->GetSafeHwnd()) m_pMainWnd->SendMessage(WM_CLOSE);
}

void CWinApp::OnOpenRecentFile(UINT nID) {
    CRecentFileList* list = AfxGetRecentFileList();
    if (!list || nID < list->m_nStart) return;
    const int index = static_cast<int>(nID - list->m_nStart);
    if (index >= list->GetCount()) return;
    const CString path = (*list)[index];
    if (path.IsEmpty()) return;
    // A null result means either a failure or a cancelled question; the template's last result,
    // looked at below, tells them apart.
    if (OpenDocumentFile(path)) return;
    // A file that could not be opened leaves the list; a cancelled save question changes nothing.
    CDocTemplate* t = GetDocTemplate(0);
    if (t && t->GetLastOpenResult() == CDocTemplate::E_OpenResult::Failed) {
        // The open may have reordered the list: find the entry again.
        for (int i = 0; i < list->GetCount(); ++i)
            if ((*list)[i] == path) {
                list->Remove(i);
                break;
            }
    }
}

// Rebuilds the recent-file entries in place, starting from the item that pCmdUI stands on, and
// moves pCmdUI's position and count along with the menu. With an empty list it goes back to one
// disabled placeholder.
void CWinApp::OnUpdateRecentFileMenu(CCmdUI* pCmdUI) {
    CRecentFileList* list = AfxGetRecentFileList();
    CMenu* menu = pCmdUI->m_pMenu;
    // The placeholder's text is saved on the first update, before file names take its place, since
    // it could not be read back from the menu later.
    if (menu && m_strRecentOriginal.IsEmpty())
        menu->GetMenuString(pCmdUI->m_nIndex, m_strRecentOriginal, MF_BYPOSITION);
    if (!list || list->GetCount() == 0 || (*list)[0].IsEmpty()) {
        if (menu) {
            // Back to the single placeholder item.
            const UINT first = list ? list->m_nStart : ID_FILE_MRU_FILE1;
            for (UINT id = first + 1; id <= ID_FILE_MRU_FILE16; ++id) {
                if (menu->DeleteMenu(id, MF_BYCOMMAND)) {
                    if (pCmdUI->m_nIndexMax > 0) --pCmdUI->m_nIndexMax;
                }
            }
            if (!m_strRecentOriginal.IsEmpty()) pCmdUI->SetText(m_strRecentOriginal);
        }
        pCmdUI->Enable(FALSE);
        return;
    }
    if (!menu) return;
    const int size = list->GetSize();
    // All places of the list go, not just those in use, because an earlier update may have shown
    // more entries than there are now.
    for (int i = 0; i < size; ++i) menu->DeleteMenu(pCmdUI->m_nID + static_cast<UINT>(i), MF_BYCOMMAND);
    for (int i = 0; i < size && i < list->GetCount(); ++i) {
        const CString path = (*list)[i];
        if (path.IsEmpty()) break;
        // "&" in a name is doubled so that it shows and marks no access key.
        CString name = AfxRecentFileDisplayName(path);
        CString shown;
        for (int k = 0; k < name.GetLength(); ++k) {
            if (name[k] == L'&') shown += L'&';
            shown += name[k];
        }
        CString text;
        // The access key is the last digit of the entry's number: the first entry gets "&1", the
        // tenth "&0", and the eleventh "&1" again.
        text.Format(L"&%d %s", (i + 1) % 10, shown);
        menu->InsertMenu(pCmdUI->m_nIndex++, MF_STRING | MF_BYPOSITION, pCmdUI->m_nID++, text);
    }
    // Each insertion moved the position one further: three entries from position 5 leave it at 8,
    // and this sets it back to 7.
    pCmdUI->m_nIndex--; // the last entry added
    pCmdUI->m_nIndexMax = static_cast<UINT>(menu->GetMenuItemCount());
    pCmdUI->m_bEnableChanged = TRUE; // the entries are enabled
}

// Shortens a path for the menu. A file in the current folder shows its name alone, and a path
// within nMaxLength stays whole. Otherwise folders are added from the right while they fit: with a
// limit of 22, "/home/user/work/plans/a.txt" (27 characters) becomes "/home/.../plans/a.txt" (21),
// as "/work" would make it 26. If even the first folder and the file name are too long together,
// the name stands alone, and may itself exceed the limit.
CString AfxRecentFileDisplayName(const CString& path, int nMaxLength) {
    const std::wstring& p = path.str();
    const std::size_t slash = p.rfind(L'/');
    const std::wstring file = slash == std::wstring::npos ? p : p.substr(slash + 1);
    std::string cwd;
    if (char buf[4096]; ::getcwd(buf, sizeof buf)) cwd = buf;
    if (slash != std::wstring::npos && !cwd.empty() && p.substr(0, slash) == CString::FromUtf8(cwd).str())
        return CString(file);
    if (static_cast<int>(p.size()) <= nMaxLength || slash == std::wstring::npos) return path;
    // The first folder, "...", then as many of the last parts as fit; the file name at least.
    const std::size_t second = p.find(L'/', 1);
    const std::wstring head = second == std::wstring::npos ? std::wstring() : p.substr(0, second);
    std::wstring tail = L"/" + file;
    std::size_t end = slash;
    while (end > second && end != std::wstring::npos) {
        const std::size_t prev = p.rfind(L'/', end - 1);
        if (prev == std::wstring::npos || prev <= second) break;
        const std::wstring part = p.substr(prev, end - prev);
        // The 4 is the length of "/...", which the result below puts between head and tail.
        if (static_cast<int>(head.size() + 4 + part.size() + tail.size()) > nMaxLength) break;
        tail = part + tail;
        end = prev;
    }
    if (static_cast<int>(head.size() + 4 + tail.size()) > nMaxLength) return CString(file);
    return CString(head + L"/..." + tail);
}

CWinApp* AfxGetApp() {
    return g_App;
}

CWnd* AfxGetMainWnd() {
    return g_App ? g_App->m_pMainWnd : nullptr;
}

void CWinApp::EnsureAppName() {
    // A name given to the constructor wins over the title in the resources.
    if (m_pszAppName) return;
    std::string name;
    LoadResourceString(AfxGetInstanceHandle(), AFX_IDS_APP_TITLE, name);
    m_AppName = CString::FromUtf8(name);
    m_pszAppName = m_AppName;
}

BOOL CWinApp::InitApplication() {
    return TRUE;
}

BOOL CWinApp::InitInstance() {
    return TRUE;
}

int CWinApp::Run() {
    if (QCoreApplication::instance()) m_nExitCode = QCoreApplication::exec();
    // The event loop can end with the main window still open, as after AfxPostQuitMessage; the
    // window is destroyed before the settings are stored.
    if (m_pMainWnd && m_pMainWnd->GetSafeHwnd()) m_pMainWnd->DestroyWindow();
    return ExitInstance();
}

int CWinApp::ExitInstance() {
    // The list is written first, because that write may itself be left pending, and the next call
    // is the last chance to store it.
    AfxWriteRecentFileList();
    StorePendingProfileChanges();
    return m_nExitCode;
}

void CWinApp::SetRegistryKey(LPCTSTR lpszRegistryKey) {
    EnsureAppName();
    m_RegistryKey = lpszRegistryKey;
    m_pszRegistryKey = m_RegistryKey;
    m_ProfileName = m_AppName;
    m_pszProfileName = m_ProfileName;
}

// Each part of the key between backslashes becomes a folder, and empty parts are dropped. With the
// key "Vendor\Tool", the profile name "Editor" and the configuration folder "/home/user/.config",
// the path is "/home/user/.config/Vendor/Tool/Editor.ini".
std::string CWinApp::GetProfilePath() const {
    std::string path = ConfigFolder();
    if (path.empty()) return {};
    if (m_pszRegistryKey) {
        CString key = m_RegistryKey;
        // The bound includes the length itself, so an empty key or one ending in a backslash takes
        // one more pass with an empty part, which adds nothing.
        for (int start = 0; start <= key.GetLength();) {
            int end = key.Find(L'\\', start);
            if (end < 0) end = key.GetLength();
            const std::string part = PathPart(key.Mid(start, end - start));
            if (!part.empty()) path += "/" + part;
            start = end + 1;
        }
    }
    std::string file = PathPart(m_pszProfileName ? m_ProfileName : m_AppName);
    if (file.empty()) file = "application";
    return path + "/" + file + ".ini";
}

UINT CWinApp::GetProfileInt(LPCTSTR lpszSection, LPCTSTR lpszEntry, int nDefault) {
    const CString text = GetProfileString(lpszSection, lpszEntry, nullptr);
    const auto value = text.IsEmpty() ? std::nullopt : ParseProfileInt(text.ToUtf8());
    // A missing, empty or malformed entry such as "12a" gives nDefault. A stored "-1" comes back
    // as 4294967295, and a cast to int makes it -1 again.
    return static_cast<UINT>(value.value_or(nDefault));
}

BOOL CWinApp::WriteProfileInt(LPCTSTR lpszSection, LPCTSTR lpszEntry, int nValue) {
    // WriteProfileString takes a null entry as an order to remove the whole section, so it must
    // not get that far from here.
    if (!lpszEntry) return FALSE;
    CString text;
    text.Format(L"%d", nValue);
    return WriteProfileString(lpszSection, lpszEntry, text);
}

CString CWinApp::GetProfileString(LPCTSTR lpszSection, LPCTSTR lpszEntry, LPCTSTR lpszDefault) {
    const std::string path = GetProfilePath();
    if (!path.empty() && lpszSection && lpszEntry) {
        if (const auto value = cProfileFile(path).Read(Utf8(lpszSection), Utf8(lpszEntry)))
            return CString::FromUtf8(*value);
    }
    return CString(lpszDefault);
}

BOOL CWinApp::WriteProfileString(LPCTSTR lpszSection, LPCTSTR lpszEntry, LPCTSTR lpszValue) {
    const std::string path = GetProfilePath();
    if (path.empty() || !lpszSection) return FALSE;
    // An empty entry name is refused because Store reads an empty name as removal of the whole
    // section; only a null lpszEntry may ask for that. A null lpszValue removes the single entry.
    if (lpszEntry && !*lpszEntry) return FALSE;
    std::optional<std::string> value;
    if (lpszValue) value = Utf8(lpszValue);
    // A change left pending (another copy kept the file's lock) is this program's setting from now on, and
    // is stored with a later write or at the end: not a failure to tell the user of.
    return cProfileFile(path).Store({{Utf8(lpszSection), lpszEntry ? Utf8(lpszEntry) : std::string(),
                                      lpszEntry ? value : std::nullopt}}) != cProfileFile::E_Stored::Failed;
}

void AfxPostQuitMessage(int nExitCode) {
    // The exit is queued because QCoreApplication::exit does nothing before the event loop runs; a
    // call made during InitInstance thus still ends the loop once Run starts it.
    if (auto* app = QCoreApplication::instance())
        QMetaObject::invokeMethod(
            app, [nExitCode] { QCoreApplication::exit(nExitCode); }, Qt::QueuedConnection);
}

int AfxWinMain(int argc, char** argv) {
    CWinApp* app = AfxGetApp();
    if (!app) return -1;
    // A write past the file-size limit then fails with EFBIG, which every writer reports and cleans up after,
    // instead of the signal killing the program with its unsaved work.
    std::signal(SIGXFSZ, SIG_IGN);
    std::unique_ptr<QApplication> qt;
    // An application object that exists already is used as it is and left alive; one made here
    // lives until this function returns.
    if (!QCoreApplication::instance()) qt = std::make_unique<QApplication>(argc, argv);
    // Qt set the C library's locale from the environment; numbers are written in the "C" locale.
    std::setlocale(LC_NUMERIC, "C");
    VazUseClassicLook();
    app->EnsureAppName();
    int code;
    if (!app->InitApplication() || !app->InitInstance()) {
        if (app->m_pMainWnd && app->m_pMainWnd->GetSafeHwnd()) app->m_pMainWnd->DestroyWindow();
        // A start that fails still goes through ExitInstance, so settings changed up to then are
        // stored and its return value becomes the exit code.
        code = app->ExitInstance();
    } else {
        code = app->Run();
    }
    // Documents, frames and views go while Qt is still there.
    app->DeleteDocTemplates();
    return code;
}
