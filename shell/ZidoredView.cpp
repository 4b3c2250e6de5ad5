/*
 * Hosts the picture viewers and the Options sheet in one window and keeps both in step with the
 * document. Start-up builds the sheet, then the viewers on the document's display objects, then
 * starts the timer; until that is done, size changes and update hints are ignored. Changes arrive
 * by two roads: a hint refreshes pages and viewers at once, while the timer polls the document's
 * dirty flags and invalidates the viewers. The commands flip a shown or docked flag first and lay
 * out afterwards, because the layout is computed from those flags. The sheet and its pages are
 * made and destroyed together.
 */
#include "ZidoredView.h"

#include "DataPage.h"
#include "DisplayControlDlg.h"
#include "HotSpotPage.h"
#include "OptionsPage.h"
#include "SequencePage.h"
#include "SettingsPage.h"
#include "ZidoredApp.h"
#include "ZidoredDoc.h"
#include "app/cmdui.h"
#include "resource.h"
#include "ui/propsheet.h"

#include <concepts>

namespace {

// The floating sheet: WS_POPUP | WS_CAPTION | WS_SYSMENU, as a tool window.
constexpr DWORD kFloatingSheetStyle = 0x80C80000;
constexpr DWORD kToolWindow = 0x00000080;
constexpr UINT kEditCopy = 57634;

// The view's side of a page: made with new, given the document (the Options pages take it whole, the
// Sequence page its capture side), refreshed and (where it shows the span) span-refreshed through its own
// type.
template <class Page> CZidoredView::S_PageSlot Slot() {
    CZidoredView::S_PageSlot s;
    // The slot holds the only owning pointer to the page; DestroyOptionsSheet deletes it.
    s.page = new Page;
    // Decided at compile time for each page type: a page whose SetDocument does not take a
    // CZidoredDoc* falls to the other branch, and the branch not taken is never compiled for it.
    if constexpr (requires(Page & p, CZidoredDoc * d) { p.SetDocument(d); })
        s.setDocument = [](CPropertyPage* p, CZidoredDoc* d) { static_cast<Page*>(p)->SetDocument(d); };
    else
        s.setDocument = [](CPropertyPage* p, CZidoredDoc* d) {
            // The host belongs to the document, which makes it on the first request, so the page
            // must not delete it. Without a document the page is given null.
            static_cast<Page*>(p)->SetDocument(d ? d->GetCaptureHost() : nullptr);
        };
    // The downcast holds because this slot's page was made with the same Page type above; these
    // functions must not be moved to a slot of another page.
    s.refresh = [](CPropertyPage* p) { static_cast<Page*>(p)->Refresh(); };
    if constexpr (requires(Page & p) { p.RefreshSpan(); })
        s.refreshSpan = [](CPropertyPage* p) { static_cast<Page*>(p)->RefreshSpan(); };
    return s;
}

// The static inside the function is built on first use, so a hook can be set before any viewer
// exists. One hook serves all image viewers.
std::function<void()>& FirstPaintHook() {
    static std::function<void()> hook;
    return hook;
}

} // namespace

void cImageViewer::SetFirstPaintHook(std::function<void()> hook) {
    FirstPaintHook() = std::move(hook);
}

LRESULT cImageViewer::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    // The base class paints first; the hook is only looked at once that paint has been handled.
    const LRESULT result = cObjectViewer::WindowProc(message, wParam, lParam);
    if (message == WM_PAINT && FirstPaintHook()) {
        const auto hook = std::move(FirstPaintHook());
        // A moved-from std::function has no specified value, so it is emptied explicitly. Doing
        // this before the hook is handed on makes it one-shot, even if a further paint arrives
        // meanwhile.
        FirstPaintHook() = nullptr;
        VazUiWhenShown(m_hWnd, hook);
    }
    return result;
}

BEGIN_MESSAGE_MAP(CZidoredView, CView)
ON_WM_SIZE()
ON_WM_ERASEBKGND()
ON_WM_TIMER()
ON_COMMAND(ID_VIEW_CURSOR_LIST, OnCursorList)
ON_COMMAND(ID_VIEW_OPTIONS, OnOptions)
ON_COMMAND(ID_TOOLS_DOCK_OPTIONS, OnDockOptions)
ON_UPDATE_COMMAND_UI(ID_TOOLS_DOCK_OPTIONS, OnUpdateDockOptions)
ON_UPDATE_COMMAND_UI(ID_VIEW_OPTIONS, OnUpdateOptions)
ON_COMMAND(ID_VIEW_PROFILES, OnProfiles)
ON_UPDATE_COMMAND_UI(ID_VIEW_CURSOR_LIST, OnUpdateCursorList)
ON_COMMAND(kEditCopy, OnEditCopy)
ON_COMMAND(ID_EDIT_COPY_TO_BITMAP, OnCopyToBitmap)
ON_UPDATE_COMMAND_UI(ID_VIEW_PROFILES, OnUpdateProfiles)
ON_UPDATE_COMMAND_UI(ID_FILE_REVERT, OnUpdateRevert)
END_MESSAGE_MAP()

CZidoredView::CZidoredView() = default;

// The sheet and pages go first, then the viewers. Viewers that never got a window are skipped.
CZidoredView::~CZidoredView() {
    DestroyOptionsSheet();
    // The viewers go in reverse order (their windows first, so that they detach from the objects).
    cObjectViewer* const reverse[] = {&m_VertProfileViewer, &m_HorzProfileViewer, &m_ReadingsViewer,
                                      &m_SpanViewer,        &m_ColourBarViewer,   &m_ImageViewer};
    for (cObjectViewer* v : reverse)
        if (v->GetSafeHwnd()) v->DestroyWindow();
}

// An unchecked cast: the view must be attached to a CZidoredDoc. A null document stays null, and
// callers test for it.
CZidoredDoc* CZidoredView::GetDocument() const {
    return static_cast<CZidoredDoc*>(m_pDocument);
}

// Overwrites the slots without deleting what they hold, so they must be empty: call it only at
// first creation or after DestroyOptionsSheet.
void CZidoredView::MakePages() {
    // One line per page, in the order the pages are made.
    m_Pages[kPropertiesPage] = Slot<cDataPage>();
    m_Pages[kSettingsPage] = Slot<cSettingsPage>();
    m_Pages[kDisplayPage] = Slot<cDisplayControlDlg>();
    m_Pages[kCursorsPage] = Slot<cHotSpotPage>();
    m_Pages[kSequencePage] = Slot<cSequencePage>();
}

void CZidoredView::OnInitialUpdate() {
    CView::OnInitialUpdate();
    CZidoredDoc* doc = GetDocument();
    // Sheet and viewers are built once. A later call only lays out again and restarts the same
    // timer.
    if (!m_bInitialised && doc) {
        m_bOptionsDocked = true;
        m_bCursorListShown = false;
        m_bOptionsShown = true;
        m_bProfilesShown = doc->GetProfilesShown();
        CreateOptionsSheet();
        if (m_bOptionsShown && m_pOptionsSheet) m_pOptionsSheet->ShowWindow(SW_SHOW);
        // A placeholder size; RecalcLayout gives the real places. A viewer created hidden keeps
        // this one until it is shown and laid out.
        const CRect start(0, 0, 100, 100);
        struct S_Viewer {
            cObjectViewer& viewer;
            cVisibleObject* object;
            bool visible;
        } viewers[] = {
            {m_ImageViewer, doc->GetArrayDisplay(), true},
            {m_ColourBarViewer, doc->GetColourBar(), true},
            {m_SpanViewer, doc->GetSpanSelector(), true},
            {m_ReadingsViewer, doc->GetHotSpotDisplay(), m_bCursorListShown},
            {m_HorzProfileViewer, doc->GetHorzProfile(), m_bProfilesShown},
            {m_VertProfileViewer, doc->GetVertProfile(), m_bProfilesShown},
        };
        for (S_Viewer& v : viewers) {
            v.viewer.SetBorder(true);
            v.viewer.Create(L"", v.visible ? WS_VISIBLE : 0, start, this, kViewerId, v.object);
        }
    }
    // From here on OnSize and OnUpdate act; earlier they would reach viewers that have no window
    // yet.
    m_bInitialised = 1;
    RecalcLayout();
    SetTimer(kTimerId, kTimerPeriod, nullptr);
}

void CZidoredView::OnUpdate(CView*, LPARAM lHint, CObject*) {
    if (!m_bInitialised) return;
    switch (lHint) {
    case HINT_CURSORS:
        // The false lets a page object be refreshed even when its own window does not exist.
        RefreshPage(kCursorsPage, false);
        m_ImageViewer.InvalidateRect(nullptr, FALSE);
        m_ReadingsViewer.InvalidateRect(nullptr, FALSE);
        break;
    case HINT_PROPERTIES:
        RefreshPage(kPropertiesPage, false);
        break;
    case HINT_LAYOUT:
        RecalcLayout();
        break;
    default:
        // Any hint without a case of its own means a full refresh: all five pages, if the sheet
        // has a window, and all six viewers.
        if (SheetHasWindow())
            for (E_Page p : {kDisplayPage, kPropertiesPage, kSettingsPage, kCursorsPage, kSequencePage})
                RefreshPage(p, false);
        m_ImageViewer.InvalidateRect(nullptr, FALSE);
        m_ColourBarViewer.InvalidateRect(nullptr, TRUE);
        m_SpanViewer.InvalidateRect(nullptr, TRUE);
        m_ReadingsViewer.InvalidateRect(nullptr, FALSE);
        m_HorzProfileViewer.InvalidateRect(nullptr, FALSE);
        m_VertProfileViewer.InvalidateRect(nullptr, FALSE);
        break;
    }
}

void CZidoredView::OnDraw(CDC*) {
    // Every picture comes from the viewers.
}

S_ViewLayout CZidoredView::CurrentLayout() const {
    S_ViewLayoutInput in;
    GetClientRect(&in.client);
    // Measured only when the sheet is created docked; while it floats, the last docked size stays
    // here but sheetDocked is false.
    in.sheet = m_SheetRect.Size();
    in.sheetDocked = m_bOptionsDocked && m_bOptionsShown && m_pOptionsSheet;
    in.cursorList = m_bCursorListShown;
    in.profiles = m_bProfilesShown;
    if (CZidoredDoc* doc = GetDocument()) in.orientation = doc->GetSnapshot()->m_nOrientation;
    return ComputeViewLayout(in);
}

void CZidoredView::RecalcLayout() {
    const S_ViewLayout l = CurrentLayout();
    // The places the viewers leave get the background again.
    Invalidate(TRUE);
    m_SpanViewer.MoveWindow(&l.span, TRUE);
    // Hidden or floating parts are not moved. They get their place from the next layout after
    // being shown, which is why each toggle ends in RecalcLayout.
    if (m_bOptionsDocked && m_bOptionsShown && m_pOptionsSheet && m_pOptionsSheet->GetSafeHwnd())
        m_pOptionsSheet->MoveWindow(&l.sheet, TRUE);
    m_ImageViewer.MoveWindow(&l.image, TRUE);
    m_ColourBarViewer.MoveWindow(&l.colourBar, TRUE);
    if (m_bCursorListShown) m_ReadingsViewer.MoveWindow(&l.readings, TRUE);
    if (m_bProfilesShown) {
        m_VertProfileViewer.MoveWindow(&l.vertProfile, TRUE);
        m_HorzProfileViewer.MoveWindow(&l.horzProfile, TRUE);
    }
}

void CZidoredView::OnSize(UINT nType, int cx, int cy) {
    CView::OnSize(nType, cx, cy);
    if (m_bInitialised) RecalcLayout();
}

BOOL CZidoredView::OnEraseBkgnd(CDC* pDC) {
    CRect rc;
    GetClientRect(&rc);
    pDC->FillSolidRect(&rc, GetSysColor(COLOR_BTNFACE));
    return TRUE;
}

void CZidoredView::OnTimer(UINT_PTR nIDEvent) {
    if (nIDEvent == kTimerId) {
        bool news = false;
        if (CZidoredDoc* doc = GetDocument()) {
            // Reading the flag clears it, so each change is reported to one poll only. However
            // many changes fall between two ticks, they cost one round of invalidation, and a 50
            // ms period gives at most about 20 rounds a second.
            news = doc->TestAndClearImageDirty();
            if (news) {
                m_ImageViewer.InvalidateRect(nullptr, FALSE);
                m_ColourBarViewer.InvalidateRect(nullptr, TRUE);
                m_SpanViewer.InvalidateRect(nullptr, FALSE);
                m_HorzProfileViewer.InvalidateRect(nullptr, TRUE);
                m_VertProfileViewer.InvalidateRect(nullptr, TRUE);
                RefreshPageSpan(kDisplayPage);
                RefreshPageSpan(kPropertiesPage);
            }
            if (doc->TestAndClearProfileDirty()) {
                news = true;
                m_ImageViewer.InvalidateRect(nullptr, FALSE);
                m_HorzProfileViewer.InvalidateRect(nullptr, TRUE);
                m_VertProfileViewer.InvalidateRect(nullptr, TRUE);
            }
        }
        // A poll that found nothing new leaves the command states as they were.
        if (!news) VazUiNothingChanged();
    }
    CView::OnTimer(nIDEvent);
}

bool CZidoredView::SheetHasWindow() const {
    return m_pOptionsSheet && m_pOptionsSheet->GetSafeHwnd();
}

// A value typed into a page counts when its control loses the focus, and a refused one takes the focus
// back after its message. Before the sheet is hidden or made again, the focus leaves the page for the sheet
// itself here, where nothing goes under the message; a page that took it back keeps the sheet as it is, as
// at a tab switch.
bool CZidoredView::SheetLetsFocusGo() {
    // Returns true when the page let the focus go or never had it; callers must abandon hiding or
    // rebuilding the sheet on false.
    if (!SheetHasWindow()) return true;
    const auto pageHoldsFocus = [this] {
        CWnd* focus = GetFocus();
        // IsChild is false for the sheet itself, so the focus resting on the sheet does not count
        // as held by a page. The window is tested again because moving the focus runs page code.
        return SheetHasWindow() && focus && m_pOptionsSheet->IsChild(focus);
    };
    if (!pageHoldsFocus()) return true;
    m_pOptionsSheet->SetFocus();
    // SetFocus returns only after the control losing the focus has handled that, so a refusal
    // already shows here as the focus being back inside the sheet.
    return !pageHoldsFocus();
}

void CZidoredView::RefreshPage(E_Page which, bool onlyWithWindow) {
    S_PageSlot& s = m_Pages[which];
    if (!s.page || !s.refresh) return;
    if (onlyWithWindow && !s.page->GetSafeHwnd()) return;
    s.refresh(s.page);
}

// Unlike RefreshPage as OnUpdate calls it, this needs the page's window, and it skips pages that
// have no RefreshSpan.
void CZidoredView::RefreshPageSpan(E_Page which) {
    S_PageSlot& s = m_Pages[which];
    if (s.page && s.refreshSpan && s.page->GetSafeHwnd()) s.refreshSpan(s.page);
}

void CZidoredView::CreateOptionsSheet() {
    CZidoredApp* app = GetZidoredApp();
    const bool language = app && app->m_UseLanguage;
    // The caption is fetched and the pages and windows are made under the program's own resources;
    // the language resources return at the end. An early return between the two would leave the
    // wrong set in force.
    if (language) app->UseProgramResources();
    const CString caption = app ? app->GetResourceString(IDS_OPTIONS) : CString(L"Options");
    m_pOptionsSheet = new CPropertySheet(caption, this, 0);
    MakePages();
    CZidoredDoc* doc = GetDocument();
    // The pages get the document before the sheet's windows are created, so it is already there
    // when their controls are set up.
    for (E_Page p : {kPropertiesPage, kDisplayPage, kSettingsPage, kCursorsPage, kSequencePage})
        if (m_Pages[p].page) m_Pages[p].setDocument(m_Pages[p].page, doc);
    // The order of AddPage is the tab order, and so the index GetActiveIndex reports: Display 0,
    // Cursors 1, and so on.
    for (E_Page p : {kDisplayPage, kCursorsPage, kSettingsPage, kPropertiesPage, kSequencePage})
        if (m_Pages[p].page) m_pOptionsSheet->AddPage(m_Pages[p].page);
    if (m_bOptionsDocked) {
        m_pOptionsSheet->Create(this, WS_CHILD, 0);
        CRect rc;
        m_pOptionsSheet->GetWindowRect(&rc);
        // Only the size is kept, as the layout needs no position: a sheet 300 wide and 400 high
        // gives (0, 0, 300, 400) wherever it stands on the screen.
        m_SheetRect = CRect(0, 0, rc.Width(), rc.Height());
        m_pOptionsSheet->MoveWindow(0, 0, rc.Width(), rc.Height());
    } else {
        m_pOptionsSheet->Create(this, kFloatingSheetStyle, kToolWindow);
        // The close box hides the floating sheet: that is Options off.
        m_pOptionsSheet->SetCloseHandler([this] { m_bOptionsShown = false; });
    }
    if (m_Pages[kDisplayPage].page) m_pOptionsSheet->SetActivePage(m_Pages[kDisplayPage].page);
    if (language) app->UseLanguageResources();
}

void CZidoredView::DestroyOptionsSheet() {
    // The sheet goes before the pages it refers to. Emptying each slot afterwards makes the
    // refresh functions skip it and a second call harmless.
    delete m_pOptionsSheet;
    m_pOptionsSheet = nullptr;
    for (S_PageSlot& s : m_Pages) {
        delete s.page;
        s = S_PageSlot{};
    }
}

void CZidoredView::OnCursorList() {
    m_bCursorListShown = !m_bCursorListShown;
    m_ReadingsViewer.ShowWindow(m_bCursorListShown ? SW_SHOW : SW_HIDE);
    RecalcLayout();
}

void CZidoredView::OnOptions() {
    // Only hiding can lose a typed value, so showing the sheet does not ask.
    if (m_bOptionsShown && !SheetLetsFocusGo()) return;
    if (SheetHasWindow()) {
        m_pOptionsSheet->ShowWindow(m_bOptionsShown ? SW_HIDE : SW_SHOW);
        m_bOptionsShown = !m_bOptionsShown;
    } else {
        // While the flag is false, a layout running during the rebuild leaves the half-made sheet
        // out.
        m_bOptionsShown = false;
        DestroyOptionsSheet();
        CreateOptionsSheet();
        m_pOptionsSheet->ShowWindow(SW_SHOW);
        m_bOptionsShown = true;
    }
    if (m_bOptionsDocked) RecalcLayout();
}

void CZidoredView::OnDockOptions() {
    // The focus in the sheet goes to the same control of the new one (the sheet itself when its page is not
    // the one shown): the keys go on where they were.
    bool focusInSheet = false;
    // Recorded before SheetLetsFocusGo, which moves the focus to the sheet and would erase the
    // answer.
    int focusPage = -1, focusId = 0;
    if (CWnd* focus = GetFocus(); SheetHasWindow() && focus && m_pOptionsSheet->IsChild(focus)) {
        focusInSheet = true;
        CPropertyPage* page = m_pOptionsSheet->GetActivePage();
        while (page && focus && focus->GetParent() != page) focus = focus->GetParent();
        // The walk stops at the direct child of the page, since GetDlgItem finds only those: from
        // the edit field inside a combo box it climbs to the combo box. Focus outside the page, as
        // on the tabs, ends in null and records nothing.
        if (page && focus) {
            focusPage = m_pOptionsSheet->GetActiveIndex();
            focusId = focus->GetDlgCtrlID();
        }
    }
    if (!SheetLetsFocusGo()) return;
    m_bOptionsDocked = !m_bOptionsDocked;
    DestroyOptionsSheet();
    CreateOptionsSheet();
    if (m_bOptionsShown) m_pOptionsSheet->ShowWindow(SW_SHOW);
    RecalcLayout();
    if (!m_bOptionsShown || !focusInSheet) return;
    CPropertyPage* page = m_pOptionsSheet->GetActivePage();
    // A new sheet opens on Display, index 0. Focus recorded on Cursors, index 1, therefore does
    // not match, and the sheet itself takes the focus instead of an unrelated control with the
    // same id.
    CWnd* control =
        page && focusPage == m_pOptionsSheet->GetActiveIndex() ? page->GetDlgItem(focusId) : nullptr;
    if (control)
        control->SetFocus();
    else
        m_pOptionsSheet->SetFocus();
}

void CZidoredView::OnProfiles() {
    m_bProfilesShown = !m_bProfilesShown;
    // The document keeps the shown state of the profile lines and the view holds a copy, so both
    // are changed together.
    if (CZidoredDoc* doc = GetDocument()) doc->SetProfilesShown(m_bProfilesShown ? 1 : 0);
    m_HorzProfileViewer.ShowWindow(m_bProfilesShown ? SW_SHOW : SW_HIDE);
    m_VertProfileViewer.ShowWindow(m_bProfilesShown ? SW_SHOW : SW_HIDE);
    RecalcLayout();
}

void CZidoredView::OnUpdateDockOptions(CCmdUI* pCmdUI) {
    pCmdUI->SetCheck(m_bOptionsDocked ? 1 : 0);
    pCmdUI->Enable(m_bOptionsShown);
}

void CZidoredView::OnUpdateOptions(CCmdUI* pCmdUI) {
    // A floating sheet whose window is gone counts as switched off; this is settled before the
    // check mark is drawn, and the next Options command then builds a new sheet.
    if (!m_bOptionsDocked && !SheetHasWindow()) m_bOptionsShown = false;
    pCmdUI->SetCheck(m_bOptionsShown ? 1 : 0);
}

void CZidoredView::OnUpdateCursorList(CCmdUI* pCmdUI) {
    pCmdUI->SetCheck(m_bCursorListShown ? 1 : 0);
}

void CZidoredView::OnUpdateProfiles(CCmdUI* pCmdUI) {
    pCmdUI->SetCheck(m_bProfilesShown ? 1 : 0);
}

void CZidoredView::OnUpdateRevert(CCmdUI* pCmdUI) {
    CZidoredDoc* doc = GetDocument();
    // A new capture is marked modified but has no file to reload, only a displayed name, so being
    // modified is not enough to allow Revert.
    pCmdUI->Enable(doc && doc->IsModified() && doc->m_NewCapture == 0);
}
