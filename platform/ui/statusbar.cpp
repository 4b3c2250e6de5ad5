// The status bar as a QStatusBar of the frame's bar host: the message pane stretches on the left, the
// indicator panes are sunken labels of fixed width on the right.
#include "ui/statusbar.h"
#include "ui/qtext_internal.h"

#include "app/cmdui.h"
#include "app/frame.h"
#include "sys/module.h"
#include "ui/bars_internal.h"

#include <QFontMetrics>
#include <QLabel>
#include <QMainWindow>
#include <QStatusBar>

namespace {

constexpr int kMaxPanes = 64;
constexpr int kPanePadding = 6; // the pane's frame and margins around its text

// Passes the results of a command's update handler on to one pane, m_nIndex being the pane's
// index. Each override runs the base class first, then changes the bar. The style is read, altered
// by one bit and written back only if it differs, so the other bits survive and an idle update
// that changes nothing causes no repaint.
class StatusCmdUI final : public CCmdUI {
public:
    CStatusBar* bar = nullptr;
    void Enable(BOOL bOn) override {
        CCmdUI::Enable(bOn);
        const UINT style = bar->GetPaneStyle(static_cast<int>(m_nIndex));
        const UINT next = bOn ? (style & ~SBPS_DISABLED) : (style | SBPS_DISABLED);
        if (next != style) bar->SetPaneStyle(static_cast<int>(m_nIndex), next);
    }
    void SetCheck(int nCheck) override {
        CCmdUI::SetCheck(nCheck);
        const UINT style = bar->GetPaneStyle(static_cast<int>(m_nIndex));
        // A checked indicator is drawn raised, an unchecked one sunken.
        const UINT next = nCheck ? (style | SBPS_POPOUT) : (style & ~SBPS_POPOUT);
        if (next != style) bar->SetPaneStyle(static_cast<int>(m_nIndex), next);
    }
    void SetText(LPCTSTR lpszText) override {
        CCmdUI::SetText(lpszText);
        bar->SetPaneText(static_cast<int>(m_nIndex), lpszText);
    }
};

// Brings the label in line with the pane's stored text, style and width. Code that changes a
// pane's fields must call this afterwards, or the screen keeps the old state.
void Show(S_StatusPane& pane) {
    if (!pane.label) return;
    // Disabling blanks only the label; pane.text is kept, so enabling the pane again brings its
    // text back.
    const QString text = (pane.style & SBPS_DISABLED) ? QString() : QtText(pane.text.str());
    if (pane.label->text() != text) pane.label->setText(text);
    // Each setter repaints the pane: only what changed is set, since the idle update shows every pane often.
    const QFrame::Shadow shadow = (pane.style & SBPS_POPOUT) ? QFrame::Raised : QFrame::Sunken;
    const int frame = (pane.style & SBPS_NOBORDERS) ? QFrame::NoFrame : (QFrame::Panel | shadow);
    if (pane.label->frameStyle() != frame) pane.label->setFrameStyle(frame);
    const int width = pane.width + kPanePadding;
    // A stretching pane gets no fixed width, which would stop it from filling the bar. For the
    // others the text width plus padding is both minimum and maximum: 40 gives 46.
    if (!(pane.style & SBPS_STRETCH) &&
        (pane.label->minimumWidth() != width || pane.label->maximumWidth() != width))
        pane.label->setFixedWidth(width);
}

} // namespace

CStatusBar::CStatusBar() = default;
CStatusBar::~CStatusBar() = default;

BOOL CStatusBar::Create(CWnd* pParentWnd, DWORD dwStyle, UINT nID) {
    // Must come first: m_pFrame, used on the next line to find the host, belongs to the
    // attachment.
    if (!AttachToFrame(pParentWnd)) return FALSE;
    QMainWindow* host = VazFrameBarHost(m_pFrame);
    m_nID = nID;
    m_dwStyle = dwStyle;
    auto* bar = new QStatusBar(host);
    bar->setSizeGripEnabled(true);
    // The main window takes ownership of the bar and deletes any status bar it had before.
    host->setStatusBar(bar);
    m_impl->statusBar = bar;
    m_impl->hidden = !(dwStyle & WS_VISIBLE);
    bar->setVisible(!m_impl->hidden);
    return TRUE;
}

// Replaces all panes. The arguments are checked before anything is removed, so a refused call
// leaves the old panes in place; a count of 0 is accepted and empties the bar.
BOOL CStatusBar::SetIndicators(const UINT* lpIDArray, int nIDCount) {
    QStatusBar* bar = m_impl->statusBar;
    if (!bar || nIDCount < 0 || nIDCount > kMaxPanes || (nIDCount > 0 && !lpIDArray)) return FALSE;
    for (S_StatusPane& pane : m_impl->panes) {
        // removeWidget only takes the label out of the layout and hides it, so it has to be
        // deleted separately.
        bar->removeWidget(pane.label);
        delete pane.label;
    }
    m_impl->panes.clear();
    const QFontMetrics metrics(bar->font());
    for (int i = 0; i < nIDCount; ++i) {
        S_StatusPane pane;
        pane.id = lpIDArray[i];
        pane.label = new QLabel(bar);
        pane.label->setTextFormat(Qt::PlainText);
        if (pane.id != ID_SEPARATOR) {
            // Sized to its string's own text, which it shows until the first update.
            pane.text = CString::FromUtf8(LoadString(pane.id));
            pane.width = metrics.horizontalAdvance(QtText(pane.text.str()));
        }
        // Only a separator in first place becomes the stretching message pane. A later one is
        // added on the right like an indicator, with no string loaded for it.
        if (i == 0 && pane.id == ID_SEPARATOR) {
            pane.style = SBPS_NOBORDERS | SBPS_STRETCH;
            // Takes over the frame's current message, so the new pane does not stay blank until
            // the next one is set.
            if (m_pFrame) pane.text = m_pFrame->GetMessageText();
            bar->addWidget(pane.label, 1);
        } else {
            bar->addPermanentWidget(pane.label);
        }
        Show(pane);
        m_impl->panes.push_back(pane);
    }
    return TRUE;
}

int CStatusBar::GetCount() const {
    return static_cast<int>(m_impl->panes.size());
}

UINT CStatusBar::GetItemID(int nIndex) const {
    // An index out of range gives the same value as a real separator pane, so the result alone
    // does not tell them apart.
    return nIndex >= 0 && nIndex < GetCount() ? m_impl->panes[nIndex].id : ID_SEPARATOR;
}

// With duplicate ids the first pane from the left of the array wins.
int CStatusBar::CommandToIndex(UINT nIDFind) const {
    for (int i = 0; i < GetCount(); ++i)
        if (m_impl->panes[i].id == nIDFind) return i;
    return -1;
}

// Changes id, style and width but leaves the text alone: a new id does not load its string. A
// negative width counts as 0.
void CStatusBar::SetPaneInfo(int nIndex, UINT nID, UINT nStyle, int cxWidth) {
    if (nIndex < 0 || nIndex >= GetCount()) return;
    S_StatusPane& pane = m_impl->panes[nIndex];
    pane.id = nID;
    pane.style = nStyle;
    pane.width = std::max(0, cxWidth);
    if (pane.label && !(nStyle & SBPS_STRETCH)) pane.label->setMinimumWidth(0);
    Show(pane);
}

void CStatusBar::GetPaneInfo(int nIndex, UINT& nID, UINT& nStyle, int& cxWidth) const {
    if (nIndex < 0 || nIndex >= GetCount()) {
        nID = nStyle = 0;
        cxWidth = 0;
        return;
    }
    const S_StatusPane& pane = m_impl->panes[nIndex];
    nID = pane.id;
    nStyle = pane.style;
    cxWidth = pane.width;
}

UINT CStatusBar::GetPaneStyle(int nIndex) const {
    return nIndex >= 0 && nIndex < GetCount() ? m_impl->panes[nIndex].style : 0;
}

// Replaces the whole style, so a caller changing one bit must start from GetPaneStyle, as
// StatusCmdUI does.
void CStatusBar::SetPaneStyle(int nIndex, UINT nStyle) {
    if (nIndex < 0 || nIndex >= GetCount()) return;
    m_impl->panes[nIndex].style = nStyle;
    Show(m_impl->panes[nIndex]);
}

BOOL CStatusBar::SetPaneText(int nIndex, LPCTSTR lpszNewText, BOOL) {
    if (nIndex < 0 || nIndex >= GetCount()) return FALSE;
    S_StatusPane& pane = m_impl->panes[nIndex];
    // A null text counts as empty. Text given to a disabled pane is stored but stays unseen until
    // the pane is enabled.
    const wchar_t* text = lpszNewText ? lpszNewText : L"";
    if (pane.text == text) return TRUE; // the label shows it already: the idle update sets every pane often
    pane.text = text;
    Show(pane);
    return TRUE;
}

// Reads the label instead of the stored text, which is why a disabled pane gives an empty string
// here.
CString CStatusBar::GetShownText(int nIndex) const {
    if (nIndex < 0 || nIndex >= GetCount()) return CString();
    const S_StatusPane& pane = m_impl->panes[nIndex];
    return pane.label ? CString(pane.label->text().toStdWString()) : CString();
}

// Runs one command update per pane, with the pane's id as the command and its position as the
// index that StatusCmdUI writes back to. The flag from the caller is ignored: DoUpdate gets FALSE
// each time.
void CStatusBar::OnUpdateCmdUI(CFrameWnd* pTarget, BOOL) {
    StatusCmdUI state;
    state.bar = this;
    state.m_pOther = this;
    state.m_nIndexMax = static_cast<UINT>(GetCount());
    for (state.m_nIndex = 0; state.m_nIndex < state.m_nIndexMax; ++state.m_nIndex) {
        state.m_nID = m_impl->panes[state.m_nIndex].id;
        if (state.m_nID == ID_SEPARATOR) continue; // the message pane is the frame's
        state.DoUpdate(pTarget, FALSE);
    }
}
