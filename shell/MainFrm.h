// The program's main window: the menu bar (menu 149 in the chosen language), the toolbar, the status bar
// with the pointer's position, its temperature and the isotherm difference, and the view.
#pragma once

#include "app/frame.h"
#include "ui/statusbar.h"
#include "ui/toolbar.h"

#include <map>

class CZidoredDoc;

// Status-bar pane ids: the strings that format the panes.
inline constexpr UINT ID_INDICATOR_POINTER_POS = 1;     // "X %d Y %d"
inline constexpr UINT ID_INDICATOR_POINTER_TEMP = 129;  // "%0.01f %s"
inline constexpr UINT ID_INDICATOR_ISOTHERM_DIFF = 130; // "Diff %0.01f %s"

class CMainFrame : public CFrameWnd {
public:
    CMainFrame();
    ~CMainFrame() override;
    // For the document template.
    static CFrameWnd* CreateObject() { return new CMainFrame; }

    CStatusBar m_StatusBar;
    CToolBar m_ToolBar;

    // The indicator table of the status bar, left to right.
    static const UINT* Indicators(int* count);

protected:
    BOOL PreCreateWindow(CREATESTRUCT& cs) override;
    // A command that opens a dialog, or replaces or drops the document, first takes the value still being
    // typed into an Options page; one the page refuses (its message shown) stops the command.
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

    int OnCreate(LPCREATESTRUCT lpCreateStruct);
    // Each writes its pane directly from the active document (the command-UI object is not used).
    void OnUpdateIsothermDiff(CCmdUI* pCmdUI);
    void OnUpdatePointerPos(CCmdUI* pCmdUI);
    void OnUpdatePointerTemp(CCmdUI* pCmdUI);

    DECLARE_MESSAGE_MAP()

private:
    CZidoredDoc* ActiveDoc();
    void SetPane(UINT id, const CString& text);
    // A temperature pane: the pane's format with the document's value and the snapshot's unit, or empty.
    void SetTemperaturePane(UINT id, int (CZidoredDoc::*value)(double*) const);
    // The pane's format string from the current language (the program's table without a library), loaded
    // once: the language is chosen before the frame is made.
    const CString& PaneFormat(UINT id);
    std::map<UINT, CString> m_PaneFormats;
};
