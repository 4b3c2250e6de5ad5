// The frame over Qt: the frame's own window (a CWnd) holds a QMainWindow child that fills it and lays out
// the menu bar, the dockable toolbars and the status bar; its empty central widget marks the area the view
// window is moved over. Menus are rebuilt from the menu data each time a popup opens, after the update
// handlers ran.
#include "app/frame.h"

#include "app/document.h"
#include "app/view.h"
#include "app/winapp.h"
#include "sys/module.h"
#include "ui/bars_internal.h"
#include "ui/wnd_internal.h"
#include "ui/wndicon.h"

#include <QAction>
#include <QEvent>
#include <QGuiApplication>
#include <QLayout>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QScreen>
#include <QStatusBar>
#include <QToolBar>
#include <QWidget>

#include <algorithm>
#include <cstdint>

namespace {

class FrameHost final : public QMainWindow {
public:
    // QMainWindow makes itself a window; the host is a plain child of the frame's window.
    explicit FrameHost(QWidget* parent) : QMainWindow(parent) { setWindowFlags(Qt::Widget); }
    CFrameWnd* frame = nullptr;

protected:
    bool event(QEvent* e) override {
        // Prompts are the frame's business (the message pane), not Qt's temporary status messages.
        if (e->type() == QEvent::StatusTip) return true;
        return QMainWindow::event(e);
    }
};

// Moves the view whenever the area left by the bars changes.
class CentralWatch final : public QObject {
public:
    CFrameWnd* frame = nullptr;

protected:
    bool eventFilter(QObject* o, QEvent* e) override {
        if (e->type() == QEvent::Resize || e->type() == QEvent::Move) frame->RecalcLayout(FALSE);
        return QObject::eventFilter(o, e);
    }
};

} // namespace

struct S_FrameImpl {
    CFrameWnd* self = nullptr;
    QPointer<FrameHost> host;
    QWidget* central = nullptr;
    CentralWatch* watch = nullptr;
    int idleHandler = 0;
    std::uint64_t updatedAt = ~std::uint64_t{0};  // VazUiChangeCount() after the last update of the bars
    HMENU menu = nullptr;                         // the window's menu (one reference held)
    std::vector<std::pair<QMenu*, HMENU>> popups; // the bar's popups and their menus
    CView* activeView = nullptr;
    HWND activeViewWnd = nullptr; // its window when it became active: a view whose window is gone is not used
    CDocument* contextDoc = nullptr;
    std::vector<CControlBar*> bars;
    DWORD dockStyle = 0;
    CString idleText;
    CString message;
    bool inLayout = false;

    static S_FrameImpl& Of(CFrameWnd* frame) { return *frame->m_impl; }
    void Setup();
    void BuildMenuBar();
    void FillMenu(QMenu* qmenu, HMENU menu);
    void QueueIdle() { VazUiRequestIdle(); }
    void StopIdle() {
        if (idleHandler) VazUiRemoveIdleHandler(idleHandler);
        idleHandler = 0;
    }
};

QMainWindow* VazFrameBarHost(CFrameWnd* frame) {
    return frame ? static_cast<QMainWindow*>(frame->GetBarHost()) : nullptr;
}

void VazFrameShowPrompt(CFrameWnd* frame, UINT nID) {
    if (frame) frame->SetMessageText(nID ? nID : AFX_IDS_IDLEMESSAGE);
}

CString VazStringPart(UINT nID, int part) {
    const std::string text = LoadString(nID);
    std::size_t start = 0;
    for (int i = 0; i < part; ++i) {
        const std::size_t nl = text.find('\n', start);
        if (nl == std::string::npos) return CString();
        start = nl + 1;
    }
    const std::size_t end = text.find('\n', start);
    return CString::FromUtf8(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
}

void VazFrameAddBar(CFrameWnd* frame, CControlBar* bar) {
    if (frame && bar) S_FrameImpl::Of(frame).bars.push_back(bar);
}

void VazFrameRemoveBar(CFrameWnd* frame, CControlBar* bar) {
    if (!frame) return;
    auto& bars = S_FrameImpl::Of(frame).bars;
    bars.erase(std::remove(bars.begin(), bars.end(), bar), bars.end());
}

void VazFramePostCommand(CFrameWnd* frame, UINT nID) {
    if (frame && frame->m_hWnd) ::PostMessage(frame->m_hWnd, WM_COMMAND, MAKEWPARAM(nID, 0), 0);
}

void S_FrameImpl::Setup() {
    QWidget* top = VazUiWidgetOf(self->m_hWnd);
    if (!top) return;
    // A decorated top-level window: the window layer makes frame-less ones.
    const QRect g = top->geometry();
    top->setWindowFlags(Qt::Window);
    top->setGeometry(g);
    // The program's icon of the same id, when it has one.
    AfxSetWindowIcon(self, AfxGetInstanceHandle(), self->m_nIDHelp);
    host = new FrameHost(top);
    host->frame = self;
    host->setContextMenuPolicy(Qt::PreventContextMenu);
    host->setGeometry(0, 0, g.width(), g.height());
    host->setDockNestingEnabled(false);
    central = new QWidget(host);
    central->setAttribute(Qt::WA_TransparentForMouseEvents);
    host->setCentralWidget(central);
    watch = new CentralWatch;
    watch->setParent(host);
    watch->frame = self;
    central->installEventFilter(watch);
    host->show();
    StopIdle();
    // The idle update follows every message that brings idle work (the view's poll timer, 20 times a
    // second); the update handlers are asked only when a message (or other news) can have changed what
    // they read, else they would set what the bars show already.
    idleHandler = VazUiAddIdleHandler([this] {
        if (updatedAt != VazUiChangeCount()) self->OnIdleUpdateCmdUI();
    });
    VazUiRequestIdle();
    idleText = VazStringPart(AFX_IDS_IDLEMESSAGE, 0);
    if (idleText.IsEmpty()) idleText = L"Ready";
    message = idleText;
}

void S_FrameImpl::FillMenu(QMenu* qmenu, HMENU menu) {
    qmenu->clear();
    for (const S_MenuView& item : VazMenuItems(menu)) {
        const QString text = QString::fromStdString(item.text);
        switch (item.kind) {
        case S_MenuView::Kind::Separator:
            qmenu->addSeparator();
            break;
        case S_MenuView::Kind::Popup: {
            QMenu* sub = qmenu->addMenu(text);
            HMENU subMenu = item.popup;
            sub->setEnabled(!(item.flags & (MF_GRAYED | MF_DISABLED)));
            QObject::connect(sub, &QMenu::aboutToShow, sub, [this, sub, subMenu] {
                self->UpdateMenuPopup(CMenu::FromHandle(subMenu));
                FillMenu(sub, subMenu);
            });
            break;
        }
        case S_MenuView::Kind::Item: {
            QAction* a = qmenu->addAction(text);
            const UINT id = item.id;
            a->setData(id);
            a->setEnabled(!(item.flags & (MF_GRAYED | MF_DISABLED)));
            a->setCheckable(item.flags & MF_CHECKED);
            a->setChecked(item.flags & MF_CHECKED);
            QObject::connect(a, &QAction::triggered, a, [this, id] { VazFramePostCommand(self, id); });
            QObject::connect(a, &QAction::hovered, a, [this, id] { self->SetMessageText(id); });
            break;
        }
        }
    }
}

void S_FrameImpl::BuildMenuBar() {
    if (!host) return;
    QMenuBar* bar = host->menuBar();
    bar->clear();
    popups.clear();
    if (!menu) {
        bar->hide();
        return;
    }
    for (const S_MenuView& item : VazMenuItems(menu)) {
        const QString text = QString::fromStdString(item.text);
        if (item.kind == S_MenuView::Kind::Popup) {
            QMenu* qmenu = bar->addMenu(text);
            HMENU sub = item.popup;
            qmenu->setEnabled(!(item.flags & (MF_GRAYED | MF_DISABLED)));
            popups.emplace_back(qmenu, sub);
            FillMenu(qmenu, sub);
            QObject::connect(qmenu, &QMenu::aboutToShow, qmenu, [this, qmenu, sub] {
                self->UpdateMenuPopup(CMenu::FromHandle(sub));
                FillMenu(qmenu, sub);
            });
            QObject::connect(qmenu, &QMenu::aboutToHide, qmenu,
                             [this] { self->SetMessageText(AFX_IDS_IDLEMESSAGE); });
        } else if (item.kind == S_MenuView::Kind::Item) {
            QAction* a = bar->addAction(text);
            const UINT id = item.id;
            a->setData(id);
            a->setEnabled(!(item.flags & (MF_GRAYED | MF_DISABLED)));
            QObject::connect(a, &QAction::triggered, a, [this, id] { VazFramePostCommand(self, id); });
        }
    }
    bar->show();
}

// ---------------------------------------------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CFrameWnd, CWnd)
ON_WM_CREATE()
ON_WM_CLOSE()
ON_WM_DESTROY()
ON_WM_SIZE()
ON_WM_SETFOCUS()
ON_UPDATE_COMMAND_UI(ID_VIEW_TOOLBAR, OnUpdateControlBarMenu)
ON_UPDATE_COMMAND_UI(ID_VIEW_STATUS_BAR, OnUpdateControlBarMenu)
ON_UPDATE_COMMAND_UI_RANGE(ID_INDICATOR_CAPS, ID_INDICATOR_SCRL, OnUpdateKeyIndicator)
VAZ_MAP_ENTRY(WM_COMMAND, CN_COMMAND, ID_VIEW_TOOLBAR, ID_VIEW_STATUS_BAR,
              self->OnBarCheck(static_cast<UINT>(wParam));
              return 0;)
END_MESSAGE_MAP()

CFrameWnd::CFrameWnd() : m_impl(std::make_unique<S_FrameImpl>()) {
    m_impl->self = this;
}

CFrameWnd::~CFrameWnd() {
    m_bAutoDelete = FALSE; // being deleted already
    DestroyWindow();
    m_impl->StopIdle();
    for (CControlBar* bar : m_impl->bars) bar->m_pFrame = nullptr;
    if (m_impl->menu) VazMenuRelease(m_impl->menu);
}

void* CFrameWnd::GetBarHost() const {
    return static_cast<QMainWindow*>(m_impl->host.data());
}

BOOL CFrameWnd::PreCreateWindow(CREATESTRUCT& cs) {
    return CWnd::PreCreateWindow(cs);
}

BOOL CFrameWnd::LoadFrame(UINT nIDResource, DWORD dwDefaultStyle, CWnd* pParentWnd,
                          CCreateContext* pContext) {
    if (m_hWnd) return FALSE;
    m_nIDHelp = nIDResource;
    m_dwDefaultStyle = dwDefaultStyle;
    CString title = VazStringPart(nIDResource, 0);
    if (title.IsEmpty() && AfxGetApp() && AfxGetApp()->m_pszAppName) title = AfxGetApp()->m_pszAppName;
    // The system's default place and size: three quarters of the screen, up to 1024 x 768.
    int x = 40, y = 40, cx = 800, cy = 600;
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect a = screen->availableGeometry();
        cx = std::min(1024, a.width() * 3 / 4);
        cy = std::min(768, a.height() * 3 / 4);
        x = a.left() + std::min(40, a.width() / 8);
        y = a.top() + std::min(40, a.height() / 8);
    }
    const DWORD style = dwDefaultStyle & ~(WS_VISIBLE | WS_CHILD);
    // A window made and destroyed again on the way (OnCreate failed) must not take the object with it:
    // the caller deletes a frame whose LoadFrame failed.
    const BOOL autoDelete = m_bAutoDelete;
    m_bAutoDelete = FALSE;
    const BOOL created = CreateEx(0, nullptr, title, style, x, y, cx, cy,
                                  pParentWnd ? pParentWnd->m_hWnd : nullptr, nullptr, pContext);
    m_bAutoDelete = autoDelete;
    return created;
}

LRESULT CFrameWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_CREATE && !m_impl->host) {
        // The bars' host and the first menu exist before OnCreate runs (it adds the bars).
        m_impl->Setup();
        if (m_nIDHelp) {
            CMenu menu;
            if (menu.LoadMenu(m_nIDHelp)) SetMenu(&menu);
        }
    } else if (message == WM_SETMESSAGESTRING) {
        if (lParam)
            SetMessageText(reinterpret_cast<LPCTSTR>(lParam));
        else
            SetMessageText(static_cast<UINT>(wParam));
        return 0;
    } else if (message == WM_IDLEUPDATECMDUI) {
        OnIdleUpdateCmdUI();
        return 0;
    } else if (message == WM_NCDESTROY) {
        m_impl->StopIdle();
        // The bars forget their widgets, which go with the host below.
        for (CControlBar* bar : m_impl->bars) {
            VazBarDetach(*bar->m_impl);
            bar->m_pFrame = nullptr;
        }
        m_impl->bars.clear();
        // The Qt side goes now, not with the window's widget later: nothing of it may call back into a
        // frame object that is about to be deleted.
        m_impl->popups.clear();
        delete m_impl->host.data();
        m_impl->central = nullptr;
        CWinApp* app = AfxGetApp();
        if (app && app->m_pMainWnd == this) {
            app->m_pMainWnd = nullptr;
            AfxPostQuitMessage(0);
        }
    }
    return CWnd::WindowProc(message, wParam, lParam);
}

int CFrameWnd::OnCreate(LPCREATESTRUCT lpCreateStruct) {
    auto* context = lpCreateStruct ? static_cast<CCreateContext*>(lpCreateStruct->lpCreateParams) : nullptr;
    if (context) m_impl->contextDoc = context->m_pCurrentDoc;
    if (!OnCreateClient(lpCreateStruct, context)) return -1;
    RecalcLayout();
    return 0;
}

BOOL CFrameWnd::OnCreateClient(LPCREATESTRUCT, CCreateContext* pContext) {
    if (pContext && pContext->m_pNewViewClass) return CreateView(pContext, AFX_IDW_PANE_FIRST) != nullptr;
    return TRUE;
}

CWnd* CFrameWnd::CreateView(CCreateContext* pContext, UINT nID) {
    if (!pContext || !pContext->m_pNewViewClass) return nullptr;
    CView* view = pContext->m_pNewViewClass();
    if (!view) return nullptr;
    const CRect area = GetViewArea();
    // Whether or not its window was made on the way, a view that failed is deleted here, once.
    const BOOL autoDelete = view->m_bAutoDelete;
    view->m_bAutoDelete = FALSE;
    if (!view->CreateEx(0, nullptr, nullptr, WS_CHILD | WS_VISIBLE, area, this, nID, pContext)) {
        delete view;
        return nullptr;
    }
    view->m_bAutoDelete = autoDelete;
    if (!m_impl->activeView) SetActiveView(view, FALSE);
    return view;
}

void CFrameWnd::PostNcDestroy() {
    if (m_bAutoDelete) delete this;
}

void CFrameWnd::InitialUpdateFrame(CDocument* pDoc, BOOL bMakeVisible) {
    if (pDoc) m_impl->contextDoc = pDoc;
    CView* view = GetActiveView();
    if (!view) {
        if (auto* pane = dynamic_cast<CView*>(GetDlgItem(AFX_IDW_PANE_FIRST))) SetActiveView(pane, FALSE);
        view = GetActiveView();
    }
    if (view && view->m_hWnd) view->SendMessage(WM_INITIALUPDATE, 0, 0);
    if (bMakeVisible && m_hWnd) {
        CWinApp* app = AfxGetApp();
        ShowWindow(app && app->m_pMainWnd == this ? app->m_nCmdShow : SW_SHOW);
        RecalcLayout();
        UpdateWindow();
        OnIdleUpdateCmdUI();
        // The active view takes the keyboard, as when its frame is activated; else the window system would
        // give it to the first control that takes it (an edit of a page the view hosts).
        if (view && view->m_hWnd && IsWindowEnabled()) view->SetFocus();
    }
}

CView* CFrameWnd::GetActiveView() const {
    // A view's window may go before the frame's (and the view object with it).
    CView* view = m_impl->activeView;
    if (!view || !m_impl->activeViewWnd) return view;
    return CWnd::FromHandle(m_impl->activeViewWnd) == static_cast<CWnd*>(view) ? view : nullptr;
}

void CFrameWnd::SetActiveView(CView* pViewNew, BOOL) {
    m_impl->activeView = pViewNew;
    m_impl->activeViewWnd = pViewNew ? pViewNew->GetSafeHwnd() : nullptr;
}

CDocument* CFrameWnd::GetActiveDocument() {
    if (CView* view = GetActiveView(); view && view->GetDocument()) return view->GetDocument();
    return m_impl->contextDoc;
}

CRect CFrameWnd::GetViewArea() const {
    if (!m_impl->host || !m_impl->central) {
        CRect r(0, 0, 0, 0);
        if (m_hWnd) GetClientRect(&r);
        return r;
    }
    // The host fills the frame from (0, 0), so its coordinates are the frame's client coordinates.
    if (QLayout* layout = m_impl->host->layout()) layout->activate();
    const QRect g = m_impl->central->geometry();
    return CRect(g.left(), g.top(), g.left() + g.width(), g.top() + g.height());
}

void CFrameWnd::RecalcLayout(BOOL) {
    if (!m_hWnd || m_impl->inLayout) return;
    m_impl->inLayout = true;
    CRect client;
    GetClientRect(&client);
    if (m_impl->host && m_impl->host->size() != QSize(client.Width(), client.Height()))
        m_impl->host->setGeometry(0, 0, client.Width(), client.Height());
    const CRect area = GetViewArea();
    if (CWnd* pane = GetDlgItem(AFX_IDW_PANE_FIRST)) {
        CRect now;
        pane->GetWindowRect(&now);
        ScreenToClient(&now);
        if (now != area) pane->MoveWindow(&area);
    }
    m_impl->inLayout = false;
}

void CFrameWnd::OnSize(UINT, int, int) {
    RecalcLayout();
}

void CFrameWnd::OnSetFocus(CWnd*) {
    if (CView* view = GetActiveView(); view && view->m_hWnd) view->SetFocus();
}

BOOL CFrameWnd::OnCmdMsg(UINT nID, int nCode, void* pExtra, void* pHandlerInfo) {
    CCmdUI* ui = nCode == CN_UPDATE_COMMAND_UI ? static_cast<CCmdUI*>(pExtra) : nullptr;
    // A target answers unless its update handler asked to go on to the next one.
    auto answers = [&](auto&& offer) {
        if (ui) ui->m_bContinueRouting = FALSE;
        if (!offer()) return false;
        return !(ui && ui->m_bContinueRouting && !pHandlerInfo);
    };
    if (CView* view = GetActiveView(); view && view->m_hWnd) {
        if (answers([&] { return view->OnCmdMsg(nID, nCode, pExtra, pHandlerInfo); })) return TRUE;
    } else if (CDocument* doc = GetActiveDocument()) {
        if (answers([&] { return doc->OnCmdMsg(nID, nCode, pExtra, pHandlerInfo); })) return TRUE;
    }
    if (answers([&] { return CWnd::OnCmdMsg(nID, nCode, pExtra, pHandlerInfo); })) return TRUE;
    if (CWinApp* app = AfxGetApp())
        if (answers([&] { return app->OnCmdMsg(nID, nCode, pExtra, pHandlerInfo); })) return TRUE;
    return FALSE;
}

BOOL CFrameWnd::OnCommand(WPARAM wParam, LPARAM lParam) {
    HWND self = m_hWnd;
    // While a modal loop has the frame disabled, a command from its menu or bars (one queued before the loop
    // began, say) is not run: it would act under the dialog, on what the dialog's caller still uses.
    if (!lParam && !IsWindowEnabled()) return TRUE;
    // Commands reach the frame after the menu or button is done with; the bars show the new state soon after.
    const BOOL handled = CWnd::OnCommand(wParam, lParam);
    if (::IsWindow(self)) {
        m_impl->QueueIdle();
        SetMessageText(AFX_IDS_IDLEMESSAGE);
    }
    return handled;
}

void CFrameWnd::OnClose() {
    CDocument* doc = GetActiveDocument();
    if (doc && !doc->SaveModified()) return;
    CWinApp* app = AfxGetApp();
    if (app && app->m_pMainWnd == this) {
        if (!doc && !app->SaveAllModified()) return;
        // Closing the documents destroys their frames, this one among them: then the program ends.
        app->CloseAllDocuments(FALSE);
        if (!app->m_pMainWnd) {
            AfxPostQuitMessage(0);
            return;
        }
    }
    if (doc && doc->m_bAutoDelete) {
        doc->OnCloseDocument();
        return;
    }
    DestroyWindow();
}

void CFrameWnd::OnDestroy() {
    m_impl->activeView = nullptr;
    m_impl->activeViewWnd = nullptr;
    m_impl->StopIdle();
}

// ---------------------------------------------------------------------------------------------------------
// Menu bar

CMenu* CFrameWnd::GetMenu() const {
    return m_impl->menu ? CMenu::FromHandle(m_impl->menu) : nullptr;
}

BOOL CFrameWnd::SetMenu(CMenu* pMenu) {
    HMENU h = pMenu ? pMenu->m_hMenu : nullptr;
    if (pMenu && !IsMenu(h)) return FALSE;
    if (h) VazMenuAddRef(h);
    if (m_impl->menu) VazMenuRelease(m_impl->menu);
    m_impl->menu = h;
    m_impl->BuildMenuBar();
    return TRUE;
}

void CFrameWnd::UpdateMenuPopup(CMenu* pPopup) {
    if (!pPopup) return;
    CCmdUI state;
    state.m_pMenu = pPopup;
    state.m_nIndexMax = static_cast<UINT>(std::max(0, pPopup->GetMenuItemCount()));
    for (state.m_nIndex = 0; state.m_nIndex < state.m_nIndexMax; ++state.m_nIndex) {
        state.m_nID = pPopup->GetMenuItemID(static_cast<int>(state.m_nIndex));
        if (state.m_nID == 0) continue; // separator
        if (state.m_nID == static_cast<UINT>(-1)) {
            // A popup item follows the state of its first item.
            state.m_pSubMenu = pPopup->GetSubMenu(static_cast<int>(state.m_nIndex));
            if (!state.m_pSubMenu) continue;
            state.m_nID = state.m_pSubMenu->GetMenuItemID(0);
            if (state.m_nID == 0 || state.m_nID == static_cast<UINT>(-1)) continue;
            state.DoUpdate(this, FALSE);
        } else {
            state.m_pSubMenu = nullptr;
            state.DoUpdate(this, m_bAutoMenuEnable && state.m_nID < 0xF000);
        }
        // A handler may have added or removed items (the recent-file list): go on after them.
        const UINT count = static_cast<UINT>(std::max(0, pPopup->GetMenuItemCount()));
        if (count < state.m_nIndexMax) {
            state.m_nIndex -= std::min(state.m_nIndex, state.m_nIndexMax - count);
            while (state.m_nIndex < count &&
                   pPopup->GetMenuItemID(static_cast<int>(state.m_nIndex)) == state.m_nID)
                ++state.m_nIndex;
        }
        state.m_nIndexMax = count;
    }
}

// ---------------------------------------------------------------------------------------------------------
// Control bars

void CFrameWnd::EnableDocking(DWORD dwDockStyle) {
    m_impl->dockStyle = dwDockStyle & CBRS_ALIGN_ANY;
    for (CControlBar* bar : m_impl->bars) bar->EnableDocking(bar->m_dwDockStyle);
}

namespace {

Qt::ToolBarAreas AreasOf(DWORD style) {
    Qt::ToolBarAreas areas;
    if (style & CBRS_ALIGN_TOP) areas |= Qt::TopToolBarArea;
    if (style & CBRS_ALIGN_BOTTOM) areas |= Qt::BottomToolBarArea;
    if (style & CBRS_ALIGN_LEFT) areas |= Qt::LeftToolBarArea;
    if (style & CBRS_ALIGN_RIGHT) areas |= Qt::RightToolBarArea;
    return areas;
}

} // namespace

void CControlBar::EnableDocking(DWORD dwDockStyle) {
    m_dwDockStyle = dwDockStyle & CBRS_ALIGN_ANY;
    if (!m_impl || !m_impl->toolBar) return;
    const DWORD frameStyle = m_pFrame ? S_FrameImpl::Of(m_pFrame).dockStyle : 0;
    const DWORD allowed = m_dwDockStyle & (frameStyle ? frameStyle : m_dwDockStyle);
    QToolBar* tb = m_impl->toolBar;
    tb->setMovable(allowed != 0 && (m_dwStyle & CBRS_GRIPPER));
    tb->setFloatable(allowed != 0);
    tb->setAllowedAreas(allowed ? AreasOf(allowed) : AreasOf(m_dwStyle & CBRS_ALIGN_ANY));
}

void CFrameWnd::DockControlBar(CControlBar* pBar, UINT nDockBarID, LPCRECT) {
    if (!pBar || !pBar->m_impl || !pBar->m_impl->toolBar || !m_impl->host) return;
    Qt::ToolBarArea area = Qt::TopToolBarArea;
    switch (nDockBarID) {
    case AFX_IDW_DOCKBAR_LEFT:
        area = Qt::LeftToolBarArea;
        break;
    case AFX_IDW_DOCKBAR_RIGHT:
        area = Qt::RightToolBarArea;
        break;
    case AFX_IDW_DOCKBAR_BOTTOM:
        area = Qt::BottomToolBarArea;
        break;
    case AFX_IDW_DOCKBAR_TOP:
        break;
    default: {
        const DWORD allowed = pBar->m_dwDockStyle ? pBar->m_dwDockStyle : (pBar->m_dwStyle & CBRS_ALIGN_ANY);
        if (!(allowed & CBRS_ALIGN_TOP)) {
            if (allowed & CBRS_ALIGN_BOTTOM)
                area = Qt::BottomToolBarArea;
            else if (allowed & CBRS_ALIGN_LEFT)
                area = Qt::LeftToolBarArea;
            else if (allowed & CBRS_ALIGN_RIGHT)
                area = Qt::RightToolBarArea;
        }
    }
    }
    QToolBar* tb = pBar->m_impl->toolBar;
    m_impl->host->addToolBar(area, tb);
    if (!pBar->m_impl->hidden) tb->show();
    RecalcLayout();
}

UINT CFrameWnd::GetDockSide(const CControlBar* pBar) const {
    if (!pBar || !pBar->m_impl || !pBar->m_impl->toolBar || !m_impl->host) return 0;
    QToolBar* tb = pBar->m_impl->toolBar;
    if (tb->isFloating() || tb->isHidden()) return 0;
    switch (m_impl->host->toolBarArea(tb)) {
    case Qt::TopToolBarArea:
        return AFX_IDW_DOCKBAR_TOP;
    case Qt::BottomToolBarArea:
        return AFX_IDW_DOCKBAR_BOTTOM;
    case Qt::LeftToolBarArea:
        return AFX_IDW_DOCKBAR_LEFT;
    case Qt::RightToolBarArea:
        return AFX_IDW_DOCKBAR_RIGHT;
    default:
        return 0;
    }
}

void CFrameWnd::ShowControlBar(CControlBar* pBar, BOOL bShow, BOOL) {
    if (!pBar) return;
    pBar->ShowWindow(bShow ? SW_SHOW : SW_HIDE);
    RecalcLayout();
}

CControlBar* CFrameWnd::GetControlBar(UINT nID) const {
    for (CControlBar* bar : m_impl->bars)
        if (bar->m_nID == nID) return bar;
    return nullptr;
}

BOOL CFrameWnd::OnBarCheck(UINT nID) {
    CControlBar* bar = GetControlBar(nID);
    if (!bar) return FALSE;
    ShowControlBar(bar, !bar->IsWindowVisible(), FALSE);
    return TRUE;
}

void CFrameWnd::OnUpdateControlBarMenu(CCmdUI* pCmdUI) {
    CControlBar* bar = GetControlBar(pCmdUI->m_nID);
    if (!bar) {
        pCmdUI->ContinueRouting();
        return;
    }
    pCmdUI->SetCheck(bar->IsWindowVisible() ? 1 : 0);
}

void CFrameWnd::OnUpdateKeyIndicator(CCmdUI* pCmdUI) {
    // An indicator pane is enabled, and so shows its text, while its key is toggled on.
    UINT key = 0;
    switch (pCmdUI->m_nID) {
    case ID_INDICATOR_CAPS:
        key = VK_CAPITAL;
        break;
    case ID_INDICATOR_NUM:
        key = VK_NUMLOCK;
        break;
    case ID_INDICATOR_SCRL:
        key = VK_SCROLL;
        break;
    default:
        pCmdUI->ContinueRouting();
        return;
    }
    pCmdUI->Enable(::GetKeyState(static_cast<int>(key)) & 1);
}

void CFrameWnd::OnIdleUpdateCmdUI() {
    if (!m_hWnd) return;
    for (CControlBar* bar : m_impl->bars)
        if (bar->IsWindowVisible()) bar->OnUpdateCmdUI(this, m_bAutoMenuEnable);
    // What the handlers did on the way is shown now.
    m_impl->updatedAt = VazUiChangeCount();
}

// ---------------------------------------------------------------------------------------------------------
// Message pane

void CFrameWnd::SetMessageText(LPCTSTR lpszText) {
    m_impl->message = lpszText ? lpszText : L"";
    if (auto* status = dynamic_cast<CStatusBar*>(GetControlBar(AFX_IDW_STATUS_BAR));
        status && status->GetCount() > 0 && status->GetItemID(0) == ID_SEPARATOR)
        status->SetPaneText(0, m_impl->message);
}

void CFrameWnd::SetMessageText(UINT nID) {
    if (nID == AFX_IDS_IDLEMESSAGE || nID == 0) {
        CString idle = VazStringPart(AFX_IDS_IDLEMESSAGE, 0);
        SetMessageText(idle.IsEmpty() ? m_impl->idleText : idle);
        return;
    }
    SetMessageText(VazStringPart(nID, 0));
}

CString CFrameWnd::GetMessageText() const {
    return m_impl->message;
}

void CFrameWnd::OnUpdateFrameTitle(BOOL bAddToTitle) {
    if (!bAddToTitle || !(m_dwDefaultStyle & FWS_ADDTOTITLE)) return;
    CDocument* doc = GetActiveDocument();
    CWinApp* app = AfxGetApp();
    if (!doc || !app || !app->m_pszAppName) return;
    SetWindowText(doc->GetTitle() + L" - " + app->m_pszAppName);
}
