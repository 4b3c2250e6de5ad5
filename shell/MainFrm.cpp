#include "MainFrm.h"

#include "OptionsPage.h"
#include "ZidoredApp.h"
#include "ZidoredDoc.h"
#include "resource.h"
#include "sys/module.h"

#include <algorithm>
#include <iterator>

namespace {

constexpr UINT kIndicators[] = {
    ID_SEPARATOR,               // the message pane
    ID_INDICATOR_ISOTHERM_DIFF, //
    ID_INDICATOR_POINTER_POS,   //
    ID_INDICATOR_POINTER_TEMP,  //
    ID_INDICATOR_CAPS,          //
    ID_INDICATOR_NUM,           //
    ID_INDICATOR_SCRL,          //
};

constexpr UINT IDR_MAINFRAME_ID = 149;

// Commands that open a dialog, or replace or drop the document.
bool TakesTypedValueFirst(UINT id) {
    static constexpr UINT kIds[] = {ID_FILE_NEW,      ID_FILE_OPEN,           ID_FILE_SAVE,
                                    ID_FILE_SAVE_AS,  ID_FILE_REVERT,         ID_FILE_EXCEL_OUTPUT,
                                    ID_EDIT_COPY,     ID_EDIT_COPY_TO_BITMAP, ID_TOOLS_COMMS_CONFIG,
                                    ID_TOOLS_CAPTURE, ID_TOOLS_LANGUAGE,      ID_APP_ABOUT,
                                    ID_APP_EXIT};
    return (id >= ID_FILE_MRU_FILE1 && id <= ID_FILE_MRU_FILE16) ||
           std::ranges::find(kIds, id) != std::end(kIds);
}

} // namespace

BEGIN_MESSAGE_MAP(CMainFrame, CFrameWnd)
ON_WM_CREATE()
ON_UPDATE_COMMAND_UI(ID_INDICATOR_ISOTHERM_DIFF, OnUpdateIsothermDiff)
ON_UPDATE_COMMAND_UI(ID_INDICATOR_POINTER_POS, OnUpdatePointerPos)
ON_UPDATE_COMMAND_UI(ID_INDICATOR_POINTER_TEMP, OnUpdatePointerTemp)
END_MESSAGE_MAP()

CMainFrame::CMainFrame() = default;
CMainFrame::~CMainFrame() = default;

const UINT* CMainFrame::Indicators(int* count) {
    if (count) *count = static_cast<int>(std::size(kIndicators));
    return kIndicators;
}

BOOL CMainFrame::PreCreateWindow(CREATESTRUCT& cs) {
    return CFrameWnd::PreCreateWindow(cs);
}

// The toolbar and the menu leave the focus in the page's edit, so a value typed there and not yet taken
// would count only once the command's first dialog takes the focus: too late for the save question that
// comes before it, and, refused, told again when the focus comes back after that dialog. So it is taken
// here, as a click elsewhere would take it; a refused one has shown its message and the command is dropped.
// While a modal loop has the frame disabled, the base drops the command anyway.
BOOL CMainFrame::OnCommand(WPARAM wParam, LPARAM lParam) {
    if (!lParam && IsWindowEnabled() && TakesTypedValueFirst(LOWORD(wParam)) &&
        !cOptionsPage::CommitFocusedControl())
        return TRUE;
    return CFrameWnd::OnCommand(wParam, lParam);
}

int CMainFrame::OnCreate(LPCREATESTRUCT lpCreateStruct) {
    if (CFrameWnd::OnCreate(lpCreateStruct) == -1) return -1;
    CZidoredApp* app = GetZidoredApp();
    const bool language = app && app->m_UseLanguage;

    // The menu speaks the chosen language; without one in the library the frame keeps the program's.
    if (language) app->UseLanguageResources();
    CMenu menu;
    if (menu.LoadMenu(IDR_MAINFRAME_ID)) SetMenu(&menu); // the frame keeps the menu alive
    if (language) app->UseProgramResources();

    if (!m_ToolBar.CreateEx(this, TBSTYLE_FLAT,
                            WS_CHILD | WS_VISIBLE | CBRS_TOP | CBRS_GRIPPER | CBRS_TOOLTIPS | CBRS_FLYBY |
                                CBRS_SIZE_DYNAMIC,
                            CRect(0, 0, 0, 0), AFX_IDW_TOOLBAR) ||
        !m_ToolBar.LoadToolBar(IDR_MAINFRAME_ID))
        return -1;
    int count = 0;
    const UINT* indicators = Indicators(&count);
    if (!m_StatusBar.Create(this, WS_CHILD | WS_VISIBLE | CBRS_BOTTOM, AFX_IDW_STATUS_BAR) ||
        !m_StatusBar.SetIndicators(indicators, count))
        return -1;
    m_StatusBar.SetPaneInfo(1, ID_INDICATOR_ISOTHERM_DIFF, SBPS_NORMAL, 100);

    m_ToolBar.EnableDocking(CBRS_ALIGN_ANY);
    EnableDocking(CBRS_ALIGN_ANY);
    DockControlBar(&m_ToolBar);
    return 0;
}

CZidoredDoc* CMainFrame::ActiveDoc() {
    return dynamic_cast<CZidoredDoc*>(GetActiveDocument());
}

const CString& CMainFrame::PaneFormat(UINT id) {
    auto it = m_PaneFormats.find(id);
    if (it == m_PaneFormats.end()) {
        CZidoredApp* app = GetZidoredApp();
        it = m_PaneFormats.emplace(id, app ? app->GetResourceString(id) : CString::FromUtf8(LoadString(id)))
                 .first;
    }
    return it->second;
}

void CMainFrame::SetPane(UINT id, const CString& text) {
    const int index = m_StatusBar.CommandToIndex(id);
    if (index >= 0) m_StatusBar.SetPaneText(index, text, TRUE);
}

void CMainFrame::OnUpdatePointerPos(CCmdUI*) {
    CZidoredDoc* doc = ActiveDoc();
    if (!doc) return;
    int x = 0, y = 0;
    CString text;
    if (doc->GetPointerPos(&x, &y)) text.Format(PaneFormat(ID_INDICATOR_POINTER_POS), x, y);
    SetPane(ID_INDICATOR_POINTER_POS, text);
}

void CMainFrame::OnUpdatePointerTemp(CCmdUI*) {
    SetTemperaturePane(ID_INDICATOR_POINTER_TEMP, &CZidoredDoc::GetPointerTemperature);
}

void CMainFrame::OnUpdateIsothermDiff(CCmdUI*) {
    SetTemperaturePane(ID_INDICATOR_ISOTHERM_DIFF, &CZidoredDoc::GetIsothermDifference);
}

void CMainFrame::SetTemperaturePane(UINT id, int (CZidoredDoc::*value)(double*) const) {
    CZidoredDoc* doc = ActiveDoc();
    if (!doc) return;
    double v = 0.0;
    CString text;
    if ((doc->*value)(&v))
        text.Format(PaneFormat(id), v, CString::FromUtf8(doc->GetSnapshot()->m_strUnitLabel));
    SetPane(id, text);
}
