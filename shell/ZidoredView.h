// The one view of the main window. It hosts six viewers, one per display object of the document (image,
// colour bar, span selector, cursor readings, horizontal and vertical profile), and the Options sheet,
// docked at its left edge or floating as a tool window. It lays them out whenever its size or the shown
// parts change, passes the document's update hints on to pages and viewers, and repaints the viewers
// from a 50 ms timer that polls the document's dirty flags.
#pragma once

#include "ViewLayout.h"
#include "app/cstring.h"
#include "app/view.h"
#include "objectviewer.h"

#include <functional>

class CCmdUI;
class CPropertySheet;
class CZidoredDoc;
class CPropertyPage;

// The image viewer; it can report once when its first paint is on the screen (the program's start-up
// measurement).
class cImageViewer : public cObjectViewer {
public:
    static void SetFirstPaintHook(std::function<void()> hook);

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
};

class CZidoredView : public CView {
public:
    CZidoredView();
    ~CZidoredView() override;

    CZidoredDoc* GetDocument() const;

    void OnInitialUpdate() override;
    void RecalcLayout();

    // The Options pages, in the order they are made. The sheet shows them in tab order: Display, Cursors,
    // Settings, Properties, Sequence.
    enum E_Page { kPropertiesPage, kSettingsPage, kDisplayPage, kCursorsPage, kSequencePage, kPageCount };
    // A page with what the view calls on it; empty while that page is not part of the program.
    struct S_PageSlot {
        CPropertyPage* page = nullptr;
        std::function<void(CPropertyPage*, CZidoredDoc*)> setDocument;
        std::function<void(CPropertyPage*)> refresh;
        std::function<void(CPropertyPage*)> refreshSpan; // empty for pages without a span
    };
    CPropertyPage* GetPage(E_Page which) const { return m_Pages[which].page; }

    // State, for the frame's tests and the copy commands.
    CPropertySheet* GetOptionsSheet() const { return m_pOptionsSheet; }
    bool IsInitialised() const { return m_bInitialised != 0; }
    bool AreProfilesShown() const { return m_bProfilesShown; }
    bool IsCursorListShown() const { return m_bCursorListShown; }
    bool AreOptionsShown() const { return m_bOptionsShown; }
    bool AreOptionsDocked() const { return m_bOptionsDocked; }
    const CRect& GetSheetRect() const { return m_SheetRect; }
    cObjectViewer& ImageViewer() { return m_ImageViewer; }
    cObjectViewer& ColourBarViewer() { return m_ColourBarViewer; }
    cObjectViewer& SpanViewer() { return m_SpanViewer; }
    cObjectViewer& ReadingsViewer() { return m_ReadingsViewer; }
    cObjectViewer& HorzProfileViewer() { return m_HorzProfileViewer; }
    cObjectViewer& VertProfileViewer() { return m_VertProfileViewer; }
    // The layout the view applies for its current client size and state.
    S_ViewLayout CurrentLayout() const;

    // Commands
    void OnCursorList();
    void OnOptions();
    void OnDockOptions();
    void OnProfiles();
    void OnUpdateDockOptions(CCmdUI* pCmdUI);
    void OnUpdateOptions(CCmdUI* pCmdUI);
    void OnUpdateCursorList(CCmdUI* pCmdUI);
    void OnUpdateProfiles(CCmdUI* pCmdUI);
    void OnUpdateRevert(CCmdUI* pCmdUI);
    // Copy and Copy To Bitmap (defined with the copy dialog, ZidoredViewCopy.cpp).
    void OnEditCopy();
    void OnCopyToBitmap();
    // Writes the rectangle of the window's client area (with bWhole: the whole window from its top-left
    // corner, the rectangle's size) as the screen shows it to a ".bmp" file at the screen's depth. FALSE,
    // with no file and no message, when no copy can be made (an empty area); a file that cannot be written
    // is reported with the system's reason.
    BOOL SaveWindowBitmap(LPCTSTR lpszPathName, CWnd* pWnd, const CRect& rect, BOOL bWhole);

    static constexpr UINT kTimerId = 101;
    static constexpr UINT kTimerPeriod = 50;
    static constexpr UINT kViewerId = 1001;

protected:
    void OnUpdate(CView* pSender, LPARAM lHint, CObject* pHint) override;
    void OnDraw(CDC* pDC) override;

    void OnSize(UINT nType, int cx, int cy);
    BOOL OnEraseBkgnd(CDC* pDC);
    void OnTimer(UINT_PTR nIDEvent);

    void CreateOptionsSheet();
    void DestroyOptionsSheet();
    // Makes the page objects that exist (one line per page).
    void MakePages();
    bool SheetHasWindow() const;
    // False when a page keeps the focus (it refused a typed value, after its message): see the .cpp.
    bool SheetLetsFocusGo();
    void RefreshPage(E_Page which, bool onlyWithWindow);
    void RefreshPageSpan(E_Page which);

    CRect m_SheetRect;
    CPropertySheet* m_pOptionsSheet = nullptr;
    S_PageSlot m_Pages[kPageCount];
    cImageViewer m_ImageViewer;
    cObjectViewer m_ColourBarViewer;
    cObjectViewer m_SpanViewer;
    cObjectViewer m_ReadingsViewer;
    cObjectViewer m_HorzProfileViewer;
    cObjectViewer m_VertProfileViewer;
    int m_bInitialised = 0;
    bool m_bProfilesShown = true;
    bool m_bCursorListShown = true;
    bool m_bOptionsShown = true;
    bool m_bOptionsDocked = true;

    DECLARE_MESSAGE_MAP()
};
