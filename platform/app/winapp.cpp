#include "app/winapp.h"

#include "app/profile.h"
#include "sys/module.h"

#include <QApplication>
#include <QMetaObject>

#include <clocale>
#include <cstdlib>
#include <memory>
#include <pwd.h>
#include <unistd.h>

namespace {

CWinApp* g_App = nullptr;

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
    if (g_App == this) g_App = nullptr;
}

CWinApp* AfxGetApp() {
    return g_App;
}

CWnd* AfxGetMainWnd() {
    return g_App ? g_App->m_pMainWnd : nullptr;
}

void CWinApp::EnsureAppName() {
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
    if (m_pMainWnd && m_pMainWnd->GetSafeHwnd()) m_pMainWnd->DestroyWindow();
    return ExitInstance();
}

int CWinApp::ExitInstance() {
    return m_nExitCode;
}

void CWinApp::SetRegistryKey(LPCTSTR lpszRegistryKey) {
    EnsureAppName();
    m_RegistryKey = lpszRegistryKey;
    m_pszRegistryKey = m_RegistryKey;
    m_ProfileName = m_AppName;
    m_pszProfileName = m_ProfileName;
}

std::string CWinApp::GetProfilePath() const {
    std::string path = ConfigFolder();
    if (path.empty()) return {};
    if (m_pszRegistryKey) {
        CString key = m_RegistryKey;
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
    return static_cast<UINT>(value.value_or(nDefault));
}

BOOL CWinApp::WriteProfileInt(LPCTSTR lpszSection, LPCTSTR lpszEntry, int nValue) {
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
    if (lpszEntry && !*lpszEntry) return FALSE;
    std::optional<std::string> value;
    if (lpszValue) value = Utf8(lpszValue);
    cProfileFile file(path);
    return file.Write(Utf8(lpszSection), Utf8(lpszEntry), lpszEntry ? value : std::nullopt);
}

void AfxPostQuitMessage(int nExitCode) {
    if (auto* app = QCoreApplication::instance())
        QMetaObject::invokeMethod(
            app, [nExitCode] { QCoreApplication::exit(nExitCode); }, Qt::QueuedConnection);
}

int AfxWinMain(int argc, char** argv) {
    CWinApp* app = AfxGetApp();
    if (!app) return -1;
    std::unique_ptr<QApplication> qt;
    if (!QCoreApplication::instance()) qt = std::make_unique<QApplication>(argc, argv);
    // Qt set the C library's locale from the environment; numbers are written in the "C" locale.
    std::setlocale(LC_NUMERIC, "C");
    app->EnsureAppName();
    int code;
    if (!app->InitApplication() || !app->InitInstance()) {
        if (app->m_pMainWnd && app->m_pMainWnd->GetSafeHwnd()) app->m_pMainWnd->DestroyWindow();
        code = app->ExitInstance();
    } else {
        code = app->Run();
    }
    return code;
}
