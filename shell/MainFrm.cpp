#include "MainFrm.h"

#include "ZidoredApp.h"
#include "ZidoredDoc.h"
#include "sys/module.h"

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
