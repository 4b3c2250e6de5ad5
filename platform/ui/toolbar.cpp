// The toolbar as a QToolBar of the frame's bar host: one action per button, images cut from the toolbar
// bitmap, the command's tip as tooltip and its prompt in the message pane while the pointer is over it.
#include "ui/toolbar.h"
#include "ui/qtext_internal.h"

#include "app/cmdui.h"
#include "app/frame.h"
#include "sys/module.h"
#include "ui/bars_internal.h"
#include "ui/controls.h"

#include <QAction>
#include <QEvent>
#include <QIcon>
#include <QImage>
#include <QMainWindow>
#include <QPixmap>
#include <QStatusBar>
#include <QToolBar>
#include <QToolButton>

#include <algorithm>

namespace {

// Shows a button's prompt while the pointer is over it.
class FlyBy final : public QObject {
public:
    // LoadToolBar passes the button itself as parent, so the filter is destroyed with the button
    // it watches and needs no other owner.
    FlyBy(CFrameWnd* frame, UINT id, QObject* parent) : QObject(parent), m_frame(frame), m_id(id) {}

protected:
    bool eventFilter(QObject* o, QEvent* e) override {
        // Both events are only observed. The base filter returns false, so the button still
        // receives them and draws its own hover look.
        if (e->type() == QEvent::Enter) VazFrameShowPrompt(m_frame, m_id);
        if (e->type() == QEvent::Leave) VazFrameShowPrompt(m_frame, 0);
        return QObject::eventFilter(o, e);
    }

private:
    CFrameWnd* m_frame;
    UINT m_id;
};

// The object the update handlers act on for one button. OnUpdateCmdUI aims a single instance at
// each button in turn, and Qt is touched only where the wanted state differs from the one recorded
// in shown.
class ToolCmdUI final : public CCmdUI {
public:
    QAction* action = nullptr;
    // Points into the bar's shown vector, so it holds only until that vector is cleared or grows,
    // and LoadToolBar does both.
    S_ButtonState* shown = nullptr;
    void Enable(BOOL bOn) override {
        CCmdUI::Enable(bOn);
        // BOOL is an int, so it is reduced to bool before comparing. With enabled true and bOn 2,
        // a plain comparison would be 1 == 2 and the action would be set again on every update.
        if (shown->enabled == static_cast<bool>(bOn)) return;
        shown->enabled = bOn;
        action->setEnabled(bOn);
    }
    void SetCheck(int nCheck) override {
        CCmdUI::SetCheck(nCheck);
        // A button turns checkable the first time a handler sets its check and stays so. This
        // comes before setChecked, because only a checkable action can be checked.
        if (!shown->checkable) {
            shown->checkable = true;
            action->setCheckable(true);
        }
        // Any nonzero nCheck shows as checked; 1 and 2 look the same here.
        if (shown->checked == (nCheck != 0)) return;
        shown->checked = nCheck != 0;
        action->setChecked(nCheck != 0);
    }
    void SetText(LPCTSTR) override {} // buttons have no text
};

} // namespace

CControlBar::CControlBar() : m_impl(std::make_unique<S_ControlBarImpl>()) {}

CControlBar::~CControlBar() {
    if (m_pFrame) {
        VazFrameRemoveBar(m_pFrame, this);
    }
    // A widget deleted here leaves its Qt parent's child list, so the frame's host does not delete
    // it again. Both pointers may be null, for a bar never created or after VazBarDetach, and then
    // nothing happens.
    delete m_impl->toolBar;
    delete m_impl->statusBar;
}

// Forgets the Qt objects without deleting them. The three button vectors are emptied together, so
// GetCount becomes 0 and the index functions answer as for an index out of range. The panes
// themselves stay and lose only their labels.
void VazBarDetach(S_ControlBarImpl& impl) {
    impl.toolBar = nullptr;
    impl.statusBar = nullptr;
    impl.actions.clear();
    impl.ids.clear();
    impl.shown.clear();
    for (S_StatusPane& pane : impl.panes) pane.label = nullptr;
}

// Only ties the bar to the frame. IsCreated stays FALSE until the derived class stores its Qt bar
// in m_impl, as CreateEx does right after this call.
BOOL CControlBar::AttachToFrame(CWnd* pParentWnd) {
    auto* frame = dynamic_cast<CFrameWnd*>(pParentWnd);
    if (IsCreated() || !VazFrameBarHost(frame)) return FALSE;
    m_pFrame = frame;
    VazFrameAddBar(frame, this);
    return TRUE;
}

BOOL CControlBar::IsCreated() const {
    return m_impl->toolBar || m_impl->statusBar;
}

BOOL CControlBar::IsWindowVisible() const {
    // The bar's own flag is asked, not the Qt widget, whose isVisible would also be false while
    // the frame is hidden.
    return IsCreated() && !m_impl->hidden;
}

BOOL CControlBar::ShowWindow(int nCmdShow) {
    const BOOL was = IsWindowVisible();
    if (!IsCreated()) return FALSE;
    // Every command except SW_HIDE counts as showing.
    m_impl->hidden = nCmdShow == SW_HIDE;
    if (m_impl->toolBar) m_impl->toolBar->setVisible(!m_impl->hidden);
    if (m_impl->statusBar) m_impl->statusBar->setVisible(!m_impl->hidden);
    return was;
}

// ---------------------------------------------------------------------------------------------------------

CToolBar::CToolBar() = default;
CToolBar::~CToolBar() = default;

BOOL CToolBar::Create(CWnd* pParentWnd, DWORD dwStyle, UINT nID) {
    return CreateEx(pParentWnd, TBSTYLE_FLAT, dwStyle, CRect(0, 0, 0, 0), nID);
}

// The control style and the border rectangle are accepted but have no effect, so Create's
// TBSTYLE_FLAT and empty rectangle change nothing.
BOOL CToolBar::CreateEx(CWnd* pParentWnd, DWORD, DWORD dwStyle, CRect, UINT nID) {
    if (!AttachToFrame(pParentWnd)) return FALSE;
    QMainWindow* host = VazFrameBarHost(m_pFrame);
    m_nID = nID;
    m_dwStyle = dwStyle;
    QToolBar* tb = new QToolBar(host);
    // QMainWindow tells its toolbars apart by object name when it saves and restores their layout.
    // The default id 0xE800 gives "toolbar59392".
    tb->setObjectName(QStringLiteral("toolbar%1").arg(nID));
    tb->setIconSize(QSize(16, 15));
    tb->setToolButtonStyle(Qt::ToolButtonIconOnly);
    tb->setMovable(dwStyle & CBRS_GRIPPER);
    tb->setFloatable(false);
    m_impl->toolBar = tb;
    host->addToolBar(Qt::TopToolBarArea, tb);
    m_impl->hidden = !(dwStyle & WS_VISIBLE);
    tb->setVisible(!m_impl->hidden);
    return TRUE;
}

// Everything that can fail comes before the bar is cleared, so a FALSE return leaves the earlier
// buttons as they were.
BOOL CToolBar::LoadToolBar(UINT nIDResource) {
    QToolBar* tb = m_impl->toolBar;
    if (!tb) return FALSE;
    // Toolbar and bitmap are looked up separately, so one may come from the resource module and
    // the other from the instance module.
    const S_ToolBar* res = FindToolBarResource(AfxGetResourceHandle(), nIDResource);
    if (!res) res = FindToolBarResource(AfxGetInstanceHandle(), nIDResource);
    const auto* bmp = FindPictureResource(AfxGetResourceHandle(), ResourceType::Bitmap, nIDResource);
    if (!bmp) bmp = FindPictureResource(AfxGetInstanceHandle(), ResourceType::Bitmap, nIDResource);
    if (!res || !bmp) return FALSE;
    QImage strip = QImage::fromData(bmp->data(), static_cast<int>(bmp->size()), "BMP");
    if (strip.isNull()) return FALSE;
    // With 32 bits a pixel, each scan line can be read as QRgb and has an alpha byte, which the
    // loop below needs to make pixels transparent.
    strip = strip.convertToFormat(QImage::Format_ARGB32);
    // The classic button face grey of the images is the button's own background.
    for (int y = 0; y < strip.height(); ++y) {
        // The mask leaves alpha out of the comparison, and writing 0 clears it along with the
        // colour.
        auto* row = reinterpret_cast<QRgb*>(strip.scanLine(y));
        for (int x = 0; x < strip.width(); ++x)
            if ((row[x] & 0xFFFFFF) == 0xC0C0C0) row[x] = 0;
    }
    const int w = res->buttonWidth ? res->buttonWidth : 16, h = res->buttonHeight ? res->buttonHeight : 15;
    tb->clear();
    m_impl->actions.clear();
    m_impl->ids.clear();
    m_impl->shown.clear();
    tb->setIconSize(QSize(w, h));
    // Counts pictures, not positions, since separators have none in the strip. For button,
    // separator, button the indexes are 0, 1, 2 but the images are 0 and 1.
    int image = 0;
    for (UINT id : res->buttons) {
        if (id == ID_SEPARATOR) {
            // A separator takes a slot in all three vectors, so that one index means the same item
            // in each.
            m_impl->actions.push_back(tb->addSeparator());
            m_impl->ids.push_back(ID_SEPARATOR);
            m_impl->shown.emplace_back();
            continue;
        }
        QPixmap pixmap;
        // A picture must fit whole. With w 16 and a strip 48 wide, image 2 ends at 48 and is cut;
        // image 3 would end at 64, so its button gets an empty icon.
        if ((image + 1) * w <= strip.width()) pixmap = QPixmap::fromImage(strip.copy(image * w, 0, w, h));
        ++image;
        QAction* a = tb->addAction(QIcon(pixmap), QString());
        a->setData(id);
        const CString tip = VazStringPart(id, 1);
        // A tip shows "&&" as one "&", as the menus do.
        if (m_dwStyle & CBRS_TOOLTIPS)
            a->setToolTip(QtText(StripAccessMarks(tip.str())));
        else
            a->setToolTip(QString());
        CFrameWnd* frame = m_pFrame;
        // With tb as context the connection ends with the Qt toolbar. The frame is captured by
        // value, so a click does not go through the CToolBar object.
        QObject::connect(a, &QAction::triggered, tb, [a, frame, id] {
            // The state follows the update handlers, not the click.
            if (a->isCheckable()) {
                // Qt has already toggled a checkable action when triggered arrives, so the
                // negation is the state before the click. Putting it back also keeps the action
                // equal to shown->checked, on which SetCheck relies to skip unchanged states.
                const bool was = !a->isChecked();
                a->setChecked(was);
            }
            VazFramePostCommand(frame, id);
        });
        if (QWidget* button = tb->widgetForAction(a); button && (m_dwStyle & CBRS_FLYBY))
            button->installEventFilter(new FlyBy(frame, id, button));
        m_impl->actions.push_back(a);
        m_impl->ids.push_back(id);
        m_impl->shown.emplace_back();
    }
    return TRUE;
}

int CToolBar::GetCount() const {
    return static_cast<int>(m_impl->ids.size());
}

UINT CToolBar::GetItemID(int nIndex) const {
    // An index out of range gives the same answer as a real separator.
    return nIndex >= 0 && nIndex < GetCount() ? m_impl->ids[nIndex] : ID_SEPARATOR;
}

int CToolBar::CommandToIndex(UINT nIDFind) const {
    // Separators all share one id, so they can't be searched for. With duplicate ids the first
    // button wins.
    for (int i = 0; i < GetCount(); ++i)
        if (m_impl->ids[i] == nIDFind && nIDFind != ID_SEPARATOR) return i;
    return -1;
}

BOOL CToolBar::IsButtonEnabled(int nIndex) const {
    return nIndex >= 0 && nIndex < GetCount() && m_impl->actions[nIndex]->isEnabled();
}

BOOL CToolBar::IsButtonChecked(int nIndex) const {
    return nIndex >= 0 && nIndex < GetCount() && m_impl->actions[nIndex]->isChecked();
}

CString CToolBar::GetButtonTip(int nIndex) const {
    if (nIndex < 0 || nIndex >= GetCount()) return CString();
    return CString(m_impl->actions[nIndex]->toolTip().toStdWString());
}

void CToolBar::ClickButton(int nIndex) {
    if (nIndex < 0 || nIndex >= GetCount() || m_impl->ids[nIndex] == ID_SEPARATOR) return;
    if (QWidget* button = m_impl->toolBar->widgetForAction(m_impl->actions[nIndex]))
        if (auto* tool = qobject_cast<QToolButton*>(button)) {
            // Going through the real button keeps a click on a disabled one without effect.
            tool->click();
            return;
        }
    m_impl->actions[nIndex]->trigger();
}

void CToolBar::OnUpdateCmdUI(CFrameWnd* pTarget, BOOL bDisableIfNoHndler) {
    ToolCmdUI state;
    state.m_pOther = this;
    // The count is taken once before the loop, so the handlers must not change the set of buttons
    // while it runs.
    state.m_nIndexMax = static_cast<UINT>(GetCount());
    for (state.m_nIndex = 0; state.m_nIndex < state.m_nIndexMax; ++state.m_nIndex) {
        state.m_nID = m_impl->ids[state.m_nIndex];
        if (state.m_nID == ID_SEPARATOR) continue;
        state.action = m_impl->actions[state.m_nIndex];
        state.shown = &m_impl->shown[state.m_nIndex];
        state.DoUpdate(pTarget, bDisableIfNoHndler);
    }
}
