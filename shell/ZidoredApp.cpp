/*
 * Takes the application from start to exit: it picks the language library, hooks up texts and
 * messages, builds the document template, opens the first document and shows the window.
 * LoadLanguageLibrary settles m_Language, m_UseLanguage and m_LanguageLibrary, and
 * GetResourceString depends on the last two. The registry key must be set before that, since the
 * stored language is read through the profile. A failed start sets m_bStartFailed, which
 * ExitInstance turns into exit code 1.
 */
#include "ZidoredApp.h"

#include "AboutDlg.h"
#include "CommandLine.h"
#include "IRFileDialog.h"
#include "MainFrm.h"
#include "MessageDlg.h"
#include "ZidoredDoc.h"
#include "ZidoredView.h"
#include "app/doctemplate.h"
#include "app/document.h"
#include "app/recentfiles.h"
#include "resource.h"
#include "ui/dialog.h"
#include "ui/filedlg.h"
#include "ui/wndicon.h"

#include <cstdio>

namespace {

constexpr LPCTSTR kRegistryKey = L"Vazira\\Vazira-HX Series Imager";
constexpr LPCTSTR kSettingsSection = L"Vazira-HX Imager";
constexpr LPCTSTR kLanguageValue = L"Language";

constexpr UINT kAppTitleString = 1165;
constexpr UINT kSettingWriteFailedString = 1145;
constexpr UINT kAboutCaptionString = 1166;
constexpr UINT kAppAboutCommand = 57664;
constexpr UINT kMainResource = 149;
constexpr int kRecentFiles = 6;
constexpr UINT kFileOpen = 57601;
constexpr UINT kOpenTitleString = 1129;
constexpr UINT kSaveFailedString = 0xF001; // the framework's "Cannot save the file %s."

// The position in this table is the language index that the registry stores and kPrimaryLanguages
// refers to, so reordering the rows would change the meaning of saved settings. Row 0 names no
// library and stands for the program's own texts.
const S_LanguageInfo kLanguages[CZidoredApp::kLanguageCount] = {
    {1088, nullptr, nullptr},
    {1146, "German", L"GERMAN"},
    {1147, "French", L"FRENCH"},
    {1148, "Spanish", L"SPANISH"},
    {1149, "Italian", L"ITALIAN"},
    {1150, "Chinese", L"CHINESE"},
    {1151, "Japanese", L"JAPANESE"},
    {1152, "Korean", L"KOREAN"},
    {1153, "US", L"USA"},
    {1159, "Portuguese", L"PORTUGUESE"},
    {177, "Russian", L"RUSSIAN"},
};

// Primary language (low 8 bits of the locale) -> language index.
struct S_PrimaryLanguage {
    unsigned primary;
    int index;
};
// German (Germany), 0x0407, has the low byte 0x07 and gives index 1. English, 0x09, is left out on
// purpose of this search: LanguageIndex decides it by the sublanguage.
constexpr S_PrimaryLanguage kPrimaryLanguages[] = {
    {0x04, 5}, {0x07, 1}, {0x0A, 3}, {0x0C, 2}, {0x10, 4}, {0x11, 6}, {0x12, 7}, {0x16, 9}, {0x19, 10},
};

} // namespace

BEGIN_MESSAGE_MAP(CZidoredApp, CWinApp)
ON_COMMAND(kAppAboutCommand, OnAppAbout)
ON_COMMAND(kFileOpen, OnFileOpen)
END_MESSAGE_MAP()

CZidoredApp* GetZidoredApp() {
    // Null when there is no application object or it is of another class, so callers test the
    // result.
    return dynamic_cast<CZidoredApp*>(AfxGetApp());
}

CString SaveFailedText(const CString& path, const CString& reason) {
    // Path and reason together fill the single %s of the format, for example "a.bmp": disk full.
    // Without a reason only the quoted path goes in.
    const CString what = L"\"" + path + L"\"" + (reason.IsEmpty() ? CString() : L": " + reason);
    std::string format;
    CString text;
    // A missing string or a failed Format falls back to the fixed English sentence, so the user
    // still gets the path and reason.
    if (!LoadResourceString(AfxGetInstanceHandle(), kSaveFailedString, format) ||
        !text.Format(CString::FromUtf8(format), what))
        text = L"Cannot save the file " + what + L".";
    return text;
}

CZidoredApp::CZidoredApp() : CWinApp(nullptr) {}

CZidoredApp::~CZidoredApp() {
    // The template takes the frame, the view and the document with it, before the library goes. The frame
    // is no main window any more by then: its end must not post the end of a message loop.
    m_pMainWnd = nullptr;
    DeleteDocTemplates();
    m_pDocTemplate = nullptr;
    // Both hooks were installed by this object, and the text source holds its this pointer. They
    // go after the documents, which take their texts through them, and before the object itself
    // ends.
    SetZidoredTextSource(nullptr);
    SetZidoredMessageHandler(nullptr);
    if (m_LanguageLibrary) {
        FreeLibrary(m_LanguageLibrary);
        m_LanguageLibrary = nullptr;
    }
}

const S_LanguageInfo& CZidoredApp::LanguageInfo(int index) {
    // An index out of range gives row 0, so the reference is valid for any argument.
    return kLanguages[index >= 0 && index < kLanguageCount ? index : 0];
}

int CZidoredApp::LanguageIndex(int storedValue, LCID lcid) {
    // A valid stored choice wins over the locale; -1, which means nothing is stored, falls through
    // to it.
    if (storedValue >= 0 && storedValue < kLanguageCount) return storedValue;
    for (const auto& p : kPrimaryLanguages)
        if ((lcid & 0xFF) == p.primary) return p.index;
    // Reached when the primary language is not in the table. Sublanguage 1 gives US English:
    // 0x0409 shifted right by 10 is 1, while British 0x0809 gives 2 and so index 0. The primary
    // language is not looked at again, so Dutch 0x0413 also yields kUsEnglish.
    return ((lcid >> 10) & 0x3F) == 1 ? kUsEnglish : 0;
}

BOOL CZidoredApp::InitInstance() {
    SetRegistryKey(kRegistryKey);
    m_ProgramResources = AfxGetInstanceHandle();
    if (!LoadLanguageLibrary()) {
        m_bStartFailed = true;
        return FALSE;
    }
    // The display objects and the document take their texts and messages from here.
    SetZidoredTextSource([this](UINT id) { return GetResourceString(id).str(); });
    SetZidoredMessageHandler([this](UINT id, UINT type) {
        return ShowMessage(id, static_cast<int>(type & MB_ICONMASK), static_cast<int>(type & MB_TYPEMASK));
    });
    // Without m_StartProgram only the language and the hooks are set up; no template, document or
    // window is made.
    if (!m_StartProgram) return TRUE;
    if (StartProgram()) return TRUE;
    m_bStartFailed = true;
    return FALSE;
}

BOOL CZidoredApp::StartProgram() {
    LoadStdProfileSettings(kRecentFiles);
    m_pDocTemplate = new CSingleDocTemplate(
        kMainResource, [] { return new CZidoredDoc; }, [] { return new CMainFrame; },
        [] { return new CZidoredView; });
    AddDocTemplate(m_pDocTemplate);

    // The first entry is the program's own name and is skipped; the list ends at a null pointer.
    if (m_Argv && m_Argv[0])
        for (char** a = m_Argv + 1; *a; ++a) m_Arguments.emplace_back(*a);
    const S_CommandLine command = ParseCommandLine(m_Arguments);
    // Warnings are printed but do not stop the start.
    for (const std::string& w : command.warnings) std::fprintf(stderr, "%s\n", w.c_str());
    if (command.fileName.empty()) {
        // A new, empty document: its frame becomes the main window.
        if (!m_pDocTemplate->OpenDocumentFile(nullptr, TRUE) || !m_pMainWnd) return FALSE;
    } else if (!OpenDocumentFile(CString::FromUtf8(command.fileName))) {
        return FALSE;
    }
    if (!m_pMainWnd) return FALSE;
    AfxSetWindowIcon(m_pMainWnd, m_ProgramResources, kMainResource);
    // From here on the resource handle points to the language library, if one is loaded. Code that
    // needs a template of the program must call UseProgramResources first, as cScreenGrab does.
    UseLanguageResources();
    m_pMainWnd->ShowWindow(SW_SHOW);
    m_pMainWnd->UpdateWindow();
    CZidoredDoc* doc = GetZidoredDocument();
    // m_DocumentTitle only decides between the document's name and Untitled; its own text is not
    // shown. The result replaces the title that OpenDocumentFile may have set.
    if (!m_DocumentTitle.IsEmpty() && doc)
        m_pMainWnd->SetWindowText(doc->GetDocumentName() + L" - " + GetAppTitle());
    else
        m_pMainWnd->SetWindowText(CString(L"Untitled - ") + GetAppTitle());
    return TRUE;
}

int CZidoredApp::ExitInstance() {
    const int code = CWinApp::ExitInstance();
    return m_bStartFailed ? 1 : code;
}

CZidoredDoc* CZidoredApp::GetZidoredDocument() const {
    // Null before StartProgram has made the template, and when the template has no document of
    // this class.
    return m_pDocTemplate ? dynamic_cast<CZidoredDoc*>(m_pDocTemplate->GetFirstDocument()) : nullptr;
}

void CZidoredApp::SetMainTitle(const CString& name, bool modified) {
    if (!m_pMainWnd || !m_pMainWnd->GetSafeHwnd()) return;
    m_pMainWnd->SetWindowText(name + (modified ? L"*" : L"") + L" - " + GetAppTitle());
}

CDocument* CZidoredApp::OpenDocumentFile(LPCTSTR lpszFileName) {
    CDocument* doc = CWinApp::OpenDocumentFile(lpszFileName);
    // A failed open gives null here, so the title stays as it was.
    if (auto* z = dynamic_cast<CZidoredDoc*>(doc)) SetMainTitle(z->GetDocumentName(), false);
    return doc;
}

BOOL CZidoredApp::PromptOpenFileName(CString& path) {
    // The thumbnails of the snapshots (made where missing); choosing one opens its snapshot.
    cIRFileDialog dlg(TRUE, FCIDM_SHVIEW_THUMBNAIL, nullptr, nullptr, OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT,
                      nullptr, nullptr);
    dlg.m_bMakeThumbnails = true;
    return dlg.Ask(GetResourceString(kOpenTitleString), L"bmp", L"Vazira-HX Series(*.bmp)\0*.bmp\0\0", path);
}

void CZidoredApp::OnFileOpen() {
    if (!m_pDocTemplate) return;
    CString chosen;
    if (!PromptOpenFileName(chosen)) return;
    // The user picks a bitmap, but the file opened is the snapshot that belongs to it, so the
    // chosen name is converted first.
    const CString path = CString::FromUtf8(FindDezFile(DezPathName(chosen.ToUtf8())));
    const CDocTemplate::S_OpenResult result = m_pDocTemplate->OpenDocumentFileEx(path, TRUE, TRUE);
    // A cancelled open must not reach the failure branch below, which may clear the document.
    if (result.status == CDocTemplate::E_OpenResult::Cancelled) return; // nothing changed
    CZidoredDoc* doc = GetZidoredDocument();
    if (result.status != CDocTemplate::E_OpenResult::Opened) {
        // A failed read keeps what the document held; only an empty record is cleared for good. The record,
        // not the last open: a capture adopted since (under this very dialog, say) holds no file.
        if (doc && !doc->GetSnapshot()->m_bLoaded) doc->DeleteContents();
        return;
    }
    if (!doc || !doc->m_ImageLoaded) return;
    SetMainTitle(DocumentFileName(doc->GetPathName()), doc->IsModified());
}

CString CZidoredApp::GetResourceString(UINT id) {
    // The handle is switched for this one load and then put back, because a caller such as
    // cScreenGrab may have it on the program's resources at that moment. With m_UseLanguage off
    // the load uses whatever handle is current.
    const HINSTANCE remembered = AfxGetResourceHandle();
    if (m_UseLanguage && m_LanguageLibrary) AfxSetResourceHandle(m_LanguageLibrary);
    CString text;
    text.LoadString(id);
    if (m_UseLanguage) AfxSetResourceHandle(remembered);
    return text;
}

void CZidoredApp::UseLanguageResources() {
    if (m_LanguageLibrary) AfxSetResourceHandle(m_LanguageLibrary);
}

void CZidoredApp::UseProgramResources() {
    if (m_ProgramResources) AfxSetResourceHandle(m_ProgramResources);
}

CString CZidoredApp::GetAppTitle() {
    return GetResourceString(kAppTitleString);
}

void CZidoredApp::SetDocumentTitle(const CString& title) {
    m_DocumentTitle = title;
}

int CZidoredApp::ShowMessage(UINT id, int icon, int buttons) {
    return ShowMessageText(GetResourceString(id), icon, buttons);
}

int CZidoredApp::ShowMessageText(const CString& text, int icon, int buttons) {
    return RunMessageDlg(text, GetAppTitle(), buttons, icon);
}

int CZidoredApp::GetStoredLanguage() {
    // The default of -1 lies outside the valid indices, so it can be told from a stored 0, the
    // program's own texts.
    return static_cast<int>(GetProfileInt(kSettingsSection, kLanguageValue, -1));
}

int CZidoredApp::GetLanguage() {
    const int stored = GetStoredLanguage();
    // With a valid stored index the locale passed here has no effect, because LanguageIndex
    // returns before looking at it.
    return LanguageIndex(stored,
                         stored >= 0 && stored < kLanguageCount ? kLcidUsEnglish : GetUserDefaultLCID());
}

// The caller owns the returned module. LoadLanguageLibrary keeps it in m_LanguageLibrary until the
// destructor, while CanStartWithLanguage frees it at once. The file name is filled in before the
// load so that a failure can be reported with it.
CZidoredApp::S_LanguageLibrary CZidoredApp::OpenLanguageLibrary(int index) {
    const S_LanguageInfo& language = LanguageInfo(index);
    S_LanguageLibrary opened;
    opened.fileName = LanguageLibraryFileName(language.libraryName ? language.libraryName : "");
    opened.module = LoadLibrary(opened.fileName);
    if (!opened.module) {
        std::fprintf(stderr, "language library refused: %s\n", AfxGetLastLoadError().c_str());
        return opened;
    }
    opened.marked = language.marker && CheckLanguageMarker(opened.module, CString(language.marker).ToUtf8());
    return opened;
}

void CZidoredApp::ReportLoadError(const std::string& fileName) {
    CString message;
    message.Format(L"Error loading:\n%s", CString::FromUtf8(fileName));
    // Uses the system box with a fixed English text, since the language library that would supply
    // translated texts is the one that failed.
    SystemMessageBox(message, MB_OKCANCEL | MB_ICONHAND);
}

BOOL CZidoredApp::LoadLanguageLibrary() {
    const int stored = GetStoredLanguage();
    m_Language = GetLanguage();
    m_UseLanguage = true;
    if (m_Language < 1 || m_Language >= kLanguageCount) {
        m_UseLanguage = false;
        return TRUE;
    }
    // The values differ when the index came from the locale. With nothing stored on a German
    // system, stored is -1 and m_Language is 1, so the file is looked for first; with 1 stored, a
    // missing file is an error.
    if (stored != m_Language && m_Language != kUsEnglish) {
        // The user never chose this language, the locale did: without its library here the program's own
        // texts serve, and nothing is stored, so that a library installed later is taken. The US English
        // library ships with the program: without it the installation is damaged, which start-up reports.
        const std::string fileName = LanguageLibraryFileName(LanguageInfo(m_Language).libraryName);
        if (!AfxLibraryFilePresent(fileName)) {
            std::fprintf(stderr, "%s is not installed: the program's own English texts are used\n",
                         fileName.c_str());
            // Index and flag are reset together, so that m_Language agrees with the texts in use.
            m_Language = 0;
            m_UseLanguage = false;
            return TRUE;
        }
    }
    const S_LanguageLibrary opened = OpenLanguageLibrary(m_Language);
    m_LanguageLibrary = opened.module;
    if (!m_LanguageLibrary) {
        ReportLoadError(opened.fileName);
        return FALSE;
    }
    if (!opened.marked) {
        SystemMessageBox(CString(L"Error loading DLL"), MB_OK | MB_ICONHAND);
        return FALSE; // the library stays loaded until the application object goes
    }
    return TRUE;
}

// Tries a language with the same load and marker check that start-up makes, so a library that
// would stop the next start is found beforehand. Indices without a library pass at once.
BOOL CZidoredApp::CanStartWithLanguage(int index) {
    if (index < 1 || index >= kLanguageCount) return TRUE;
    const S_LanguageLibrary opened = OpenLanguageLibrary(index);
    // Loads are counted by the system, so trying the language in use does not unload the module
    // held in m_LanguageLibrary.
    if (opened.module) FreeLibrary(opened.module);
    if (opened.module && opened.marked) return TRUE;
    ReportLoadError(opened.fileName);
    return FALSE;
}

// Only stores the index, without checking its range. The running program keeps its library;
// LoadLanguageLibrary reads the new value at the next start.
BOOL CZidoredApp::SetLanguage(int index) {
    if (!WriteProfileInt(kSettingsSection, kLanguageValue, index)) {
        ShowMessage(kSettingWriteFailedString, MB_ICONHAND, MB_OK);
        return FALSE;
    }
    return TRUE;
}

void CZidoredApp::OnAppAbout() {
    const CString caption = GetResourceString(kAboutCaptionString);
    CAboutDlg about;
    about.m_Caption = caption;
    about.DoModal();
}

int CZidoredApp::SystemMessageBox(const CString& text, UINT type) {
    return AfxMessageBox(text, type);
}

int CZidoredApp::RunMessageDlg(const CString& text, const CString& caption, int buttons, int icon) {
    cMessageDlg dlg(text, caption, buttons, icon, nullptr);
    // A result of -1 means the dialog could not be shown, so m_Result holds no answer from the
    // user.
    if (dlg.DoModal() == -1) return -1;
    return dlg.m_Result;
}
