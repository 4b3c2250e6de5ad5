/*
 * Builds dialog windows from templates, runs them modally or modelessly, exchanges data with their
 * controls and supplies the message box. Create and DoModal both go through CreateFromTemplate,
 * which makes the window and its controls hidden and sends WM_INITDIALOG; the caller then shows
 * it. DoModal waits in a Qt event loop until EndDialog stores the result and quits the loop, and
 * g_modalTop with m_outerModal chains nested dialogs. UpdateData runs DoDataExchange in either
 * direction, and a failed field keeps the dialog open. The message box is itself such a dialog,
 * with a template computed from its text.
 */
#include "ui/dialog.h"

#include "app/winapp.h"
#include "sys/module.h"
#include "sys/utf8.h"
#include "ui/ctl_datetime.h"
#include "ui/ctl_edit.h"
#include "ui/ctl_host.h"
#include "ui/ctl_list.h"
#include "ui/ctl_listview.h"
#include "ui/ctl_progress.h"
#include "ui/ctl_shared.h"
#include "ui/ctl_tab.h"
#include "ui/ctl_updown.h"
#include "ui/qtext_internal.h"
#include "ui/screen.h"
#include "ui/textfit.h"
#include "ui/wnd_internal.h"

#include <QEventLoop>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QWidget>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cwchar>
#include <cwctype>

namespace {

constexpr UINT kIdsAppTitle = 0xE000; // the application's name in the program's string table
constexpr UINT kIdpParseInt = 0xF008; // "Please enter a whole number."

constexpr DWORD kDsCenter = 0x0800;
constexpr DWORD kDsControl = 0x0400;

// The innermost modal dialog; each one remembers the one under it in m_outerModal.
CDialog* g_modalTop = nullptr;

bool IsPushButton(HWND h) {
    // The control is asked for its role, so the answer covers push buttons with and without the
    // default style.
    auto code = static_cast<UINT>(::SendMessage(h, WM_GETDLGCODE, 0, 0));
    return code & (DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON);
}

HWND TopLevelOf(HWND h) {
    while (HWND p = ::GetParent(h)) {
        // GetParent gives the owner of a popup, so the climb must stop at the first window that is
        // not a child; otherwise it would run on from a dialog to the window that owns it.
        if (!(CWnd::FromHandle(h)->GetStyle() & WS_CHILD)) break;
        h = p;
    }
    return h;
}

std::unique_ptr<CWnd> MakeControl(const std::string& className) {
    std::string c = className;
    // Class names compare without regard to case. The unsigned char matters because tolower is
    // undefined for negative values.
    std::transform(c.begin(), c.end(), c.begin(), [](unsigned char ch) { return std::tolower(ch); });
    if (c == "button") return std::make_unique<CButton>();
    if (c == "static") return std::make_unique<CStatic>();
    if (c == "combobox") return std::make_unique<CComboBox>();
    if (c == "edit") return std::make_unique<CEdit>();
    if (c == "listbox") return std::make_unique<CListBox>();
    if (c == "msctls_progress32") return std::make_unique<CProgressCtrl>();
    if (c == "msctls_updown32") return std::make_unique<CSpinButtonCtrl>();
    if (c == "sysdatetimepick32") return std::make_unique<CDateTimeCtrl>();
    if (c == "syslistview32") return std::make_unique<CListCtrl>();
    if (c == "systabcontrol32") return std::make_unique<CTabCtrl>();
    // An unknown class still gets a plain window, so its id and place in the dialog exist.
    return std::make_unique<CWnd>();
}

} // namespace

namespace {

// The dialog font by its face and height, whichever object holds it.
bool IsDefaultDialogFont(HFONT font) {
    if (!font || font == GetDefaultControlFont()) return true;
    // A font made for one dialog has its own handle, so equal handles are not enough: height,
    // weight and face are compared.
    LOGFONTW given{}, dialog{};
    if (!GetObject(font, sizeof given, &given) || !GetObject(GetDefaultControlFont(), sizeof dialog, &dialog))
        return false;
    return given.lfHeight == dialog.lfHeight && given.lfWeight == dialog.lfWeight &&
           std::wcscmp(given.lfFaceName, dialog.lfFaceName) == 0;
}

} // namespace

CSize GetFontBaseUnits(HFONT font) {
    // The templates are laid out for MS Shell Dlg 8 pt, whose cells are 6 x 13 px at 96 dpi. Its stand-in
    // is as wide but a pixel lower, which would shrink every dialog by one unit in thirteen.
    if (IsDefaultDialogFont(font)) return CSize(6, 13);
    CDC dc;
    ctl::MeasuringDC(dc, font ? font : GetDefaultControlFont());
    TEXTMETRICW tm{};
    dc.GetTextMetrics(&tm);
    CSize letters =
        dc.GetTextExtent(std::wstring_view(L"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
    // The average letter width, rounded: 52 letters 312 pixels wide give 312 / 26 = 12, and (12 +
    // 1) / 2 = 6.
    return CSize((letters.cx / 26 + 1) / 2, tm.tmHeight);
}

CRect DialogUnitsToPixels(const RECT& u, CSize base) {
    return CRect(MulDiv(u.left, base.cx, 4), MulDiv(u.top, base.cy, 8), MulDiv(u.right, base.cx, 4),
                 MulDiv(u.bottom, base.cy, 8));
}

// ---------------------------------------------------------------------------------------------------------
// CDialog

BEGIN_MESSAGE_MAP(CDialog, CWnd)
ON_COMMAND(IDOK, OnOK)
ON_COMMAND(IDCANCEL, OnCancel)
END_MESSAGE_MAP()

CDialog::CDialog() = default;

// The template is only noted here; DoModal looks it up when the dialog runs.
CDialog::CDialog(UINT nIDTemplate, CWnd* pParentWnd)
    : m_nIDHelp(nIDTemplate), m_lpszTemplateName(VazResourceId(static_cast<WORD>(nIDTemplate))),
      m_pParentWnd(pParentWnd), m_nIDTemplate(nIDTemplate) {}

CDialog::~CDialog() {
    // By now the derived parts are gone, so the messages of this destruction no longer reach a
    // derived class's overrides.
    if (m_hWnd) DestroyWindow();
}

CDialog* CDialog::GetModalDialog() {
    return g_modalTop;
}

// Returns FALSE when the dialog already has a window, when the window can't be created, or when it
// is destroyed during WM_INITDIALOG. A TRUE result may still belong to a dialog that has ended, so
// callers also test m_ended before showing it.
BOOL CDialog::CreateFromTemplate(const S_DialogTemplate& t, CWnd* pParentWnd, bool modal) {
    if (m_hWnd) return FALSE;
    HFONT font = GetDefaultControlFont();
    m_font.reset();
    if (t.pointSize) {
        m_font = std::make_unique<CFont>();
        std::wstring face = WideFromUtf8(t.fontFace);
        // CreatePointFont counts in tenths of a point, so 8 becomes 80. If it fails, the default
        // control font stays in use.
        if (m_font->CreatePointFont(t.pointSize * 10, face.c_str())) font = *m_font;
    }
    // Set before the first conversion below, and kept so that MapDialogRect later scales by the
    // same units.
    m_baseUnits = GetFontBaseUnits(font);
    CRect size = DialogUnitsToPixels(CRect(0, 0, t.cx, t.cy), m_baseUnits);
    HWND owner = pParentWnd ? TopLevelOf(pParentWnd->m_hWnd) : nullptr;
    // Without a parent, a modal dialog is still owned (by the main window or the dialog under it), centred
    // on the screen.
    const HWND modalOwner = modal ? ModalOwner() : nullptr;

    // Centred over the owner (or the screen) unless the template places it.
    CRect area(0, 0, 1024, 768);
    // The fixed area above remains only when there is neither an owner nor a screen.
    if (owner) {
        ::GetWindowRect(owner, &area);
    } else if (QScreen* screen = QGuiApplication::primaryScreen()) {
        QRect g = screen->availableGeometry();
        area = CRect(g.left(), g.top(), g.left() + g.width(), g.top() + g.height());
    }
    // An owner 800 wide at 100 and a dialog 300 wide give x = 100 + 250 = 350.
    int x = area.left + (area.Width() - size.Width()) / 2, y = area.top + (area.Height() - size.Height()) / 2;
    // A position of 0,0 counts as no position, so such a dialog is centred.
    if (!modal && !(t.style & kDsCenter) && (t.x || t.y)) {
        CRect at = DialogUnitsToPixels(CRect(t.x, t.y, t.x, t.y), m_baseUnits);
        x = at.left;
        y = at.top;
        if (owner) {
            // The template's position counts from the owner's client area, while a popup is placed
            // in screen coordinates.
            POINT o{0, 0};
            ::ClientToScreen(owner, &o);
            x += o.x;
            y += o.y;
        }
    }
    std::wstring caption = WideFromUtf8(t.caption);
    // The visible style is held back, so the user doesn't see the dialog while its controls are
    // made and filled.
    DWORD style = (t.style & ~(WS_VISIBLE | WS_CHILD)) | WS_POPUP;
    // A modeless child template (a property page) is a child of its parent at the template's position.
    if (!modal && (t.style & WS_CHILD) && pParentWnd && pParentWnd->m_hWnd) {
        // A child is placed in its parent's client coordinates, so this replaces the screen
        // position worked out above. Its parent is the given window itself, not that window's top
        // level.
        CRect at = DialogUnitsToPixels(CRect(t.x, t.y, t.x, t.y), m_baseUnits);
        x = at.left;
        y = at.top;
        owner = pParentWnd->m_hWnd;
        style = t.style & ~WS_VISIBLE;
    }
    // Assigned only after the centring, or a modal dialog without a parent would be centred over
    // the main window.
    if (modal) owner = modalOwner;
    // A top-level dialog opens wholly on the screen, also over an owner near its edge.
    if (!(style & WS_CHILD)) {
        CRect place(CPoint(x, y), size.Size());
        KeepOnWorkArea(&place, owner);
        x = place.left;
        y = place.top;
    }
    if (!CreateEx(t.exStyle, nullptr, caption.c_str(), style, x, y, size.Width(), size.Height(), owner,
                  nullptr))
        return FALSE;
    SendMessage(WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);

    // A dialog object can be created again after its window is gone; the ids of the previous time
    // are still listed then.
    m_controls.clear();
    m_controlIds.clear();
    m_defId = 0;
    for (const S_DialogControl& c : t.controls) {
        std::unique_ptr<CWnd> ctl = MakeControl(c.className);
        // The edges are converted, not the size, so neighbours meet without a gap. At a base width
        // of 6, x 7 with width 50 runs from 11 to 86, and a control at x 57 starts at 86.
        CRect r = DialogUnitsToPixels(CRect(c.x, c.y, c.x + c.cx, c.y + c.cy), m_baseUnits);
        // With a resource id the control shows a resource, so it gets no text.
        std::wstring text = c.textResourceId ? std::wstring() : WideFromUtf8(c.text);
        HMENU id = reinterpret_cast<HMENU>(static_cast<std::intptr_t>(c.id));
        // A control that can't be created is left out, and the dialog opens without it.
        if (!ctl->CreateEx(c.exStyle, nullptr, text.c_str(), c.style | WS_CHILD, r.left, r.top, r.Width(),
                           r.Height(), m_hWnd, id))
            continue;
        ctl->SendMessage(WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
        if (auto* picture = dynamic_cast<CStatic*>(ctl.get());
            picture && (c.style & SS_TYPEMASK) == SS_BITMAP && c.textResourceId) {
            // Pictures always come from the program when the current module lacks them.
            const auto* bmp =
                FindPictureResource(AfxGetResourceHandle(), ResourceType::Bitmap, c.textResourceId);
            if (!bmp)
                bmp = FindPictureResource(AfxGetInstanceHandle(), ResourceType::Bitmap, c.textResourceId);
            picture->SetBitmapBytes(bmp);
        }
        // The first button with the default style wins; later ones don't replace it.
        if (!m_defId && IsPushButton(ctl->m_hWnd) && (c.style & BS_TYPEMASK) == BS_DEFPUSHBUTTON)
            m_defId = c.id;
        m_controls.push_back(std::move(ctl));
        m_controlIds.push_back(c.id);
    }

    // Kept in a local, because a handler of WM_INITDIALOG may destroy the window and the member
    // then no longer tells which one it was.
    HWND self = m_hWnd;
    // A non-zero answer asks for the focus to be set here; zero means the handler has placed it.
    BOOL focusFirst = static_cast<BOOL>(SendMessage(WM_INITDIALOG, 0, 0));
    if (!::IsWindow(self)) return FALSE;
    // A dialog that is a control of another (a property page), made hidden, leaves the focus where it is.
    const bool hiddenControl = (t.style & kDsControl) && !(t.style & WS_VISIBLE);
    if (focusFirst && !m_ended && !hiddenControl) {
        for (int id : m_controlIds) {
            CWnd* w = GetDlgItem(id);
            // The control's own style is tested, since the dialog around it is still hidden at
            // this point.
            if (w && (w->GetStyle() & WS_TABSTOP) && (w->GetStyle() & WS_VISIBLE) && w->IsWindowEnabled()) {
                w->SetFocus();
                break;
            }
        }
    }
    return TRUE;
}

BOOL CDialog::Create(UINT nIDTemplate, CWnd* pParentWnd) {
    // The current resource module goes first, and the program itself is the fallback.
    const S_DialogTemplate* t = FindDialogTemplate(AfxGetResourceHandle(), nIDTemplate);
    if (!t) t = FindDialogTemplate(AfxGetInstanceHandle(), nIDTemplate);
    if (!t) return FALSE;
    m_nIDTemplate = nIDTemplate;
    return CreateIndirect(*t, pParentWnd);
}

BOOL CDialog::CreateIndirect(const S_DialogTemplate& dialogTemplate, CWnd* pParentWnd) {
    m_pParentWnd = pParentWnd;
    // Cleared before the creation, because OnInitDialog may already call EndDialog.
    m_ended = false;
    if (!CreateFromTemplate(dialogTemplate, pParentWnd, false)) return FALSE;
    if ((dialogTemplate.style & WS_VISIBLE) && !m_ended) ShowWindow(SW_SHOW);
    return TRUE;
}

// Returns the value given to EndDialog, or -1 when there is no template, the dialog already has a
// window or the creation fails. A template set in m_pTemplate takes precedence over the id.
INT_PTR CDialog::DoModal() {
    const S_DialogTemplate* t = m_pTemplate;
    if (!t && m_nIDTemplate) {
        t = FindDialogTemplate(AfxGetResourceHandle(), m_nIDTemplate);
        if (!t) t = FindDialogTemplate(AfxGetInstanceHandle(), m_nIDTemplate);
    }
    if (!t || m_hWnd) return -1;

    m_nModalResult = -1;
    m_ended = false;
    m_inModalLoop = true;
    // Must be set before ModalOwner is called, which reads it to find the dialog underneath. Once
    // g_modalTop is this dialog, a message box opened from its OnInitDialog is owned by it.
    m_outerModal = g_modalTop;
    g_modalTop = this;
    {
        // Nothing else of the program takes input while the dialog runs: a command or a click there could
        // destroy what the code that opened the dialog goes on using once it returns. The scope's end gives
        // the focus back and activates its window again, the dialog hidden by then.
        cModalScope modal(ModalOwner());
        if (CreateFromTemplate(*t, m_pParentWnd, true) && !m_ended) {
            ShowWindow(SW_SHOW);
            QEventLoop loop;
            m_loop = &loop;
            // Showing the window can run handlers that end the dialog. A quit before exec has no
            // effect, so starting the loop then would leave it waiting for an end that has already
            // come.
            if (!m_ended) loop.exec();
            // The loop is a local of this block, so EndDialog must not find its address later.
            m_loop = nullptr;
        }
    }
    g_modalTop = m_outerModal;
    m_inModalLoop = false;
    // EndDialog has only hidden the window; it is destroyed here, after the other windows take
    // input again.
    if (m_hWnd) DestroyWindow();
    return m_nModalResult;
}

// The owner is the parent's top-level window when a parent was given, else the dialog this one was
// opened from, else the main window.
HWND CDialog::ModalOwner() const {
    if (m_pParentWnd && m_pParentWnd->m_hWnd) return TopLevelOf(m_pParentWnd->m_hWnd);
    return VazModalOwner(m_outerModal);
}

HWND VazModalOwner(const CDialog* innermost) {
    if (innermost && innermost->m_hWnd) return innermost->m_hWnd;
    CWnd* main = AfxGetMainWnd();
    return main ? main->GetSafeHwnd() : nullptr;
}

// Hides the dialog and leaves its window in place, so the handler that called this can still read
// the controls. A modal dialog is destroyed when DoModal goes on; a modeless one stays hidden
// until someone destroys it.
void CDialog::EndDialog(int nResult) {
    m_nModalResult = nResult;
    m_ended = true;
    if (m_hWnd) ShowWindow(SW_HIDE);
    if (m_loop) static_cast<QEventLoop*>(m_loop)->quit();
}

// Fills the controls from the members. If that fails, the dialog ends with -1 before it is shown.
BOOL CDialog::OnInitDialog() {
    if (!UpdateData(FALSE)) {
        EndDialog(-1);
        return FALSE;
    }
    return TRUE;
}

void CDialog::OnOK() {
    // A field that fails its check leaves the dialog open, with the focus on that field.
    if (!UpdateData(TRUE)) return;
    EndDialog(IDOK);
}

void CDialog::OnCancel() {
    EndDialog(IDCANCEL);
}

void CDialog::DoDataExchange(CDataExchange*) {}

BOOL CDialog::UpdateData(BOOL bSaveAndValidate) {
    if (!m_hWnd) return FALSE;
    CDataExchange dx(this, bSaveAndValidate);
    DoDataExchange(&dx);
    if (dx.Failed()) {
        // PrepareCtrl recorded the control handled last, which is the one whose exchange failed.
        if (dx.m_idLastControl && ::IsWindow(dx.m_idLastControl)) ::SetFocus(dx.m_idLastControl);
        return FALSE;
    }
    return TRUE;
}

void CDialog::MapDialogRect(LPRECT lpRect) const {
    if (lpRect) *lpRect = DialogUnitsToPixels(*lpRect, m_baseUnits);
}

void CDialog::SetDlgItemText(int nID, LPCTSTR lpszString) {
    if (CWnd* w = GetDlgItem(nID)) w->SetWindowText(lpszString);
}

int CDialog::GetDlgItemText(int nID, LPTSTR lpStr, int nMaxCount) const {
    CWnd* w = GetDlgItem(nID);
    if (!w) {
        // A missing control leaves an empty string in the buffer, not its old contents.
        if (lpStr && nMaxCount > 0) lpStr[0] = L'\0';
        return 0;
    }
    return w->GetWindowText(lpStr, nMaxCount);
}

std::wstring CDialog::GetDlgItemText(int nID) const {
    CWnd* w = GetDlgItem(nID);
    return w ? ctl::WindowText(w->m_hWnd) : std::wstring();
}

void CDialog::SetDefID(UINT nID) {
    m_defId = static_cast<int>(nID);
    const HWND focus = ::GetFocus();
    const bool onButton = focus && ::GetParent(focus) == m_hWnd && IsPushButton(focus);
    // A focused push button keeps the frame while it has the focus. The new default is stored all
    // the same and shows once the focus moves to another kind of control.
    DrawAsDefault(onButton ? CWnd::FromHandle(focus)->GetDlgCtrlID() : m_defId);
}

// The id is in the low word and DC_HASDEFID in the high word, so any default gives a non-zero
// result. Zero means that none is set or that its control is not a push button.
DWORD CDialog::GetDefID() const {
    CWnd* w = m_defId ? GetDlgItem(m_defId) : nullptr;
    return w && IsPushButton(w->m_hWnd) ? MAKELONG(static_cast<WORD>(m_defId), DC_HASDEFID) : 0;
}

// The frame follows the focus from button to button, since Return presses the focused one. On a
// control that is not a push button it goes back to the stored default; a focus outside the dialog
// changes nothing.
void CDialog::DefaultFollowsFocus(HWND focus) {
    CWnd* to = focus ? CWnd::FromHandle(focus) : nullptr;
    if (!m_hWnd || !to || ::GetParent(focus) != m_hWnd) return;
    DrawAsDefault(IsPushButton(focus) ? to->GetDlgCtrlID() : m_defId);
}

// One push button has the default style (the frame), the others lose it.
void CDialog::DrawAsDefault(int id) {
    for (int control : m_controlIds) {
        CWnd* w = GetDlgItem(control);
        if (!w || !IsPushButton(w->m_hWnd)) continue;
        const bool isDefault = (w->GetStyle() & BS_TYPEMASK) == BS_DEFPUSHBUTTON;
        const bool make = control == id;
        // Only buttons whose style really changes get the message, which spares the others a
        // redraw.
        if (isDefault != make)
            ::SendMessage(w->m_hWnd, BM_SETSTYLE, make ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON, TRUE);
    }
}

LRESULT CDialog::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_INITDIALOG:
        return OnInitDialog();
    case WM_ERASEBKGND: {
        CDC* dc = CDC::FromHandle(reinterpret_cast<HDC>(wParam));
        CRect rc;
        GetClientRect(&rc);
        // Returning 1 tells the sender that the background is done.
        if (dc) dc->FillSolidRect(&rc, GetSysColor(COLOR_BTNFACE));
        return 1;
    }
    case WM_PAINT: {
        CPaintDC dc(this);
        CRect rc;
        GetClientRect(&rc);
        dc.FillSolidRect(&rc, GetSysColor(COLOR_BTNFACE));
        return 0;
    }
    case WM_CLOSE:
        // Closing the window takes the same way as the Cancel button, so an override of OnCancel
        // sees both.
        SendMessage(WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
        return 0;
    // The font was settled from the template before the controls were made; WM_GETFONT answers
    // from m_font and not from what is sent here.
    case WM_SETFONT:
        return 0;
    case WM_GETFONT:
        return reinterpret_cast<LRESULT>(m_font ? static_cast<HFONT>(*m_font) : GetDefaultControlFont());
    default:
        return CWnd::DefWindowProc(message, wParam, lParam);
    }
}

void CDialog::PostNcDestroy() {
    // The control objects go once the window is destroyed. Their ids stay until the next creation.
    m_controls.clear();
}

BOOL CDialog::PreTranslateMessage(MSG* pMsg) {
    if (!m_hWnd || !pMsg) return FALSE;
    if (pMsg->message == WM_KEYDOWN || pMsg->message == WM_KEYUP || pMsg->message == WM_CHAR)
        return HandleDialogKey(pMsg);
    return FALSE;
}

// Returns TRUE when the key was used up and must not reach the control. Tab, Return and Escape are
// the only keys handled.
BOOL CDialog::HandleDialogKey(MSG* pMsg) {
    UINT key = 0;
    // WM_CHAR carries a character and the other two messages a key code, so the character is
    // mapped first and the rest works with one kind of value.
    if (pMsg->message == WM_CHAR)
        key = pMsg->wParam == '\t'   ? VK_TAB
              : pMsg->wParam == '\r' ? VK_RETURN
              : pMsg->wParam == 0x1B ? VK_ESCAPE
                                     : 0;
    else
        key = static_cast<UINT>(pMsg->wParam);
    if (key != VK_TAB && key != VK_RETURN && key != VK_ESCAPE) return FALSE;
    HWND target = pMsg->hwnd;
    // Keys for windows outside this dialog are left alone.
    if (target != m_hWnd && !IsChild(CWnd::FromHandle(target))) return FALSE;
    // The control is asked with the key and the message, so it can claim this very key, as an edit
    // that takes Return for a new line may do.
    auto code = static_cast<UINT>(::SendMessage(target, WM_GETDLGCODE, key, reinterpret_cast<LPARAM>(pMsg)));
    if (code & DLGC_WANTALLKEYS) return FALSE;
    // Tab goes on with all three of its messages, before the key-down test below.
    if (key == VK_TAB) return IsDialogMessage(pMsg);
    if (pMsg->message != WM_KEYDOWN) return TRUE; // the key's release and character are the dialog's too
    if (key == VK_ESCAPE) {
        CWnd* cancel = GetDlgItem(IDCANCEL);
        // A disabled Cancel button blocks Escape. Without any Cancel button the command is still
        // sent, with no control handle.
        if (cancel && !cancel->IsWindowEnabled()) return TRUE;
        SendMessage(WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED),
                    reinterpret_cast<LPARAM>(cancel ? cancel->m_hWnd : nullptr));
        return TRUE;
    }
    // Return: the focused push button, else the default push button when it can be pressed.
    HWND focus = ::GetFocus();
    CWnd* button = nullptr;
    if (focus && focus != m_hWnd && IsChild(CWnd::FromHandle(focus)) && IsPushButton(focus))
        button = CWnd::FromHandle(focus);
    // Used when no button has the focus and no default is set. The command goes out even if the
    // dialog has no OK button, so OnOK can still run.
    int id = IDOK;
    if (button) {
        id = button->GetDlgCtrlID();
    } else if (DWORD def = GetDefID()) {
        id = LOWORD(def);
        button = GetDlgItem(id);
        // A hidden or disabled default swallows Return, and the search doesn't go on to another
        // button.
        if (!button || !button->IsWindowVisible() || !button->IsWindowEnabled()) return TRUE;
    } else if (CWnd* ok = GetDlgItem(IDOK); ok && (!ok->IsWindowVisible() || !ok->IsWindowEnabled())) {
        return TRUE;
    }
    SendMessage(WM_COMMAND, MAKEWPARAM(static_cast<WORD>(id), BN_CLICKED),
                reinterpret_cast<LPARAM>(button ? button->m_hWnd : nullptr));
    return TRUE;
}

// ---------------------------------------------------------------------------------------------------------
// Dialog data exchange

HWND CDataExchange::PrepareCtrl(int nIDC) {
    HWND h = m_pDlgWnd && m_pDlgWnd->m_hWnd ? ::GetDlgItem(m_pDlgWnd->m_hWnd, nIDC) : nullptr;
    // An id that isn't found leaves the previous control recorded.
    if (h) m_idLastControl = h;
    return h;
}

void DDX_Control(CDataExchange* pDX, int nIDC, CWnd& rControl) {
    // DoDataExchange runs on each UpdateData, so after the first run this line makes the call do
    // nothing.
    if (rControl.m_hWnd) return; // bound already
    if (HWND h = pDX->PrepareCtrl(nIDC)) rControl.SubclassWindow(h);
}

namespace {

// A control is written only when its text differs, so an unchanged edit keeps its caret and selection.
void SetTextIfChanged(CWnd& control, const std::wstring& text) {
    if (ctl::WindowText(control.m_hWnd) != text) control.SetWindowText(text.c_str());
}

} // namespace

void DDX_Text(CDataExchange* pDX, int nIDC, std::wstring& value) {
    HWND h = pDX->PrepareCtrl(nIDC);
    CWnd* w = CWnd::FromHandle(h);
    // Without the control the value stays as it was, in both directions.
    if (!w) return;
    if (pDX->m_bSaveAndValidate)
        value = ctl::WindowText(h);
    else
        SetTextIfChanged(*w, value);
}

// Reads a whole number with an optional sign and blanks around it: "  -12 " gives -12. Empty text,
// a lone sign, other characters or a number beyond an int show a message and fail the exchange,
// and the value keeps its old contents.
void DDX_Text(CDataExchange* pDX, int nIDC, int& value) {
    HWND h = pDX->PrepareCtrl(nIDC);
    CWnd* w = CWnd::FromHandle(h);
    if (!w) return;
    if (!pDX->m_bSaveAndValidate) {
        SetTextIfChanged(*w, std::to_wstring(value));
        return;
    }
    std::wstring text = ctl::WindowText(h);
    std::size_t b = text.find_first_not_of(L" \t"), e = text.find_last_not_of(L" \t");
    std::wstring t = b == std::wstring::npos ? std::wstring() : text.substr(b, e - b + 1);
    bool ok = !t.empty();
    long long v = 0;
    std::size_t i = 0;
    bool negative = false;
    // The index moves past the sign, so the test below can tell a lone "-" from a number.
    if (ok && (t[0] == L'-' || t[0] == L'+')) negative = t[i++] == L'-';
    ok = ok && i < t.size();
    for (; ok && i < t.size(); ++i) {
        if (t[i] < L'0' || t[i] > L'9')
            ok = false;
        else
            v = std::min<long long>(v * 10 + (t[i] - L'0'), 1LL << 40);
    }
    if (negative) v = -v;
    // Tested after the sign is applied, so that -2147483648 is accepted while 2147483648 is not.
    if (!ok || v < INT_MIN || v > INT_MAX) {
        std::string prompt;
        LoadResourceString(AfxGetInstanceHandle(), kIdpParseInt, prompt);
        AfxMessageBox(prompt.empty() ? L"Please enter a whole number." : WideFromUtf8(prompt).c_str(),
                      MB_OK | MB_ICONEXCLAMATION);
        pDX->Fail();
        return;
    }
    value = static_cast<int>(v);
}

// ---------------------------------------------------------------------------------------------------------
// The system message box

namespace {

struct S_BoxButton {
    int id;
    const wchar_t* text;
};

// The buttons from left to right. The order also counts for MB_DEFBUTTONn, which picks one by its
// position. An unknown type gets a single OK.
std::vector<S_BoxButton> BoxButtons(UINT type) {
    switch (type & MB_TYPEMASK) {
    case MB_OKCANCEL:
        return {{IDOK, L"OK"}, {IDCANCEL, L"Cancel"}};
    case MB_ABORTRETRYIGNORE:
        return {{IDABORT, L"&Abort"}, {IDRETRY, L"&Retry"}, {IDIGNORE, L"&Ignore"}};
    case MB_YESNOCANCEL:
        return {{IDYES, L"&Yes"}, {IDNO, L"&No"}, {IDCANCEL, L"Cancel"}};
    case MB_YESNO:
        return {{IDYES, L"&Yes"}, {IDNO, L"&No"}};
    case MB_RETRYCANCEL:
        return {{IDRETRY, L"&Retry"}, {IDCANCEL, L"Cancel"}};
    default:
        return {{IDOK, L"OK"}};
    }
}

LPCTSTR BoxIcon(UINT type) {
    switch (type & MB_ICONMASK) {
    case MB_ICONHAND:
        return IDI_HAND;
    case MB_ICONQUESTION:
        return IDI_QUESTION;
    case MB_ICONEXCLAMATION:
        return IDI_EXCLAMATION;
    case MB_ICONASTERISK:
        return IDI_ASTERISK;
    default:
        // No picture: BuildTemplate then leaves the icon out and starts the text at the left
        // margin.
        return nullptr;
    }
}

constexpr int kBoxIconId = kMessageBoxIconId;
constexpr int kBoxTextId = 0xFFFF;

// A dialog whose template is computed in memory. Run sizes it from the text, OnInitDialog puts in
// the icon and the final lines, and OnCommand ends it with the id of the button pressed.
class S_MessageBoxDlg : public CDialog {
public:
    S_MessageBoxDlg(std::wstring text, std::wstring caption, UINT type)
        : m_text(std::move(text)), m_caption(std::move(caption)), m_type(type), m_buttons(BoxButtons(type)) {}

    INT_PTR Run() {
        BuildTemplate();
        // The template is a member, so it stays valid for as long as DoModal uses it.
        m_pTemplate = &m_template;
        return DoModal();
    }

protected:
    BOOL OnInitDialog() override {
        CDialog::OnInitDialog();
        if (LPCTSTR icon = BoxIcon(m_type)) {
            if (auto* picture = dynamic_cast<CStatic*>(GetDlgItem(kBoxIconId)))
                picture->SetIcon(LoadIcon(nullptr, icon));
        }
        // The template leaves the text control empty; it is filled here because the line breaks
        // depend on the control's real width and font.
        FitMessageBoxText(*this, kBoxTextId, m_text);
        // The default button (MB_DEFBUTTONn) holds the focus.
        std::size_t def = std::min<std::size_t>((m_type & MB_DEFMASK) >> 8, m_buttons.size() - 1);
        // MB_DEFBUTTON2 gives 0x100 >> 8 = 1, the second button. A number past the last button
        // picks the last.
        SetDefID(static_cast<UINT>(m_buttons[def].id));
        if (CWnd* b = GetDlgItem(m_buttons[def].id)) b->SetFocus();
        // FALSE keeps CreateFromTemplate from moving the focus to the first button.
        return FALSE;
    }

    // Takes every command, so OnOK and OnCancel of the base class are not reached from here. In a
    // Yes/No box Escape arrives as IDCANCEL, matches no button and leaves the box open.
    BOOL OnCommand(WPARAM wParam, LPARAM) override {
        int id = LOWORD(wParam);
        bool known =
            std::any_of(m_buttons.begin(), m_buttons.end(), [&](const S_BoxButton& b) { return b.id == id; });
        if (known)
            EndDialog(id);
        else if (id == IDCANCEL && (m_type & MB_TYPEMASK) == MB_OK)
            EndDialog(IDOK); // Escape in an OK box
        return TRUE;
    }

private:
    void BuildTemplate() {
        // Sizes in dialog units of the default font, from the text's extent in pixels.
        CSize base = GetFontBaseUnits(GetDefaultControlFont());
        CDC dc;
        ctl::MeasuringDC(dc, GetDefaultControlFont());
        // Rounded up, so that turning the units back into pixels doesn't lose width. At a base of
        // 6, 100 pixels become 67 units, which give 101 pixels; 66 would give 99.
        auto duX = [&](int px) {
            return static_cast<std::int16_t>((px * 4 + base.cx - 1) / std::max<LONG>(base.cx, 1));
        };
        auto duY = [&](int px) {
            return static_cast<std::int16_t>((px * 8 + base.cy - 1) / std::max<LONG>(base.cy, 1));
        };
        bool icon = BoxIcon(m_type) != nullptr;
        int iconW = duX(kIconSize), iconH = duY(kIconSize);
        // A margin of 7 units, and with an icon its width and another 7.
        int left = 7 + (icon ? iconW + 7 : 0);
        // At most 600 units wide and never wider than the work area (with the frame's room); the text as it
        // will show there sets the first height, which FitMessageBoxText corrects to the static's own lines.
        CRect work;
        GetScreenWorkArea(&work);
        // At a base of 6, 600 units are 900 pixels. On a work area 800 wide without an icon, 800 -
        // 21 - 16 = 763 is the limit.
        const int widest =
            std::min(MulDiv(600, base.cx, 4), work.Width() - MulDiv(left + 7, base.cx, 4) - 16);
        const std::wstring shown =
            FitMessageText(m_text, std::max(widest, 1), INT_MAX,
                           [&](std::wstring_view s) { return static_cast<int>(dc.GetTextExtent(s).cx); });
        CRect extent(0, 0, 0, 0);
        // An empty text is measured as one blank, so the box keeps the height of a line.
        dc.DrawText(shown.empty() ? std::wstring_view(L" ") : std::wstring_view(shown), &extent,
                    DT_CALCRECT | DT_NOPREFIX | DT_EXPANDTABS);
        // Tall texts are cut to the work area when the box is shown.
        int textW = duX(std::min<int>(extent.Width(), std::max(widest, 1))),
            textH = duY(std::min<int>(extent.Height(), work.Height() / 2));
        int contentH = std::max(textH, icon ? iconH : 0);
        // Buttons of 50 units with gaps of 4: three take 150 + 8 = 158.
        int buttonsW = static_cast<int>(m_buttons.size()) * 50 + (static_cast<int>(m_buttons.size()) - 1) * 4;
        int width = std::max(left + textW + 7, buttonsW + 14);
        width = std::max(width, 120);
        // Room for the caption as well (title bars use a larger font than dialogs).
        CRect title(0, 0, 0, 0);
        dc.DrawText(m_caption, &title, DT_CALCRECT | DT_SINGLELINE | DT_NOPREFIX);
        // Twice the measured title width and 30 units more, but a long caption alone can't push
        // the box beyond 600.
        width = std::max(width, std::min<int>(duX(title.Width() * 2) + 30, 600));
        int buttonsTop = 7 + contentH + 9;

        m_template = {};
        m_template.style = WS_POPUP | WS_CAPTION | 0x80 /* DS_MODALFRAME */;
        m_template.cx = static_cast<std::int16_t>(width);
        // The buttons are 14 high with a margin of 7 below. Content 8 units high puts them at 24
        // and makes the box 45 high.
        m_template.cy = static_cast<std::int16_t>(buttonsTop + 14 + 7);
        m_template.caption = Utf8FromWide(m_caption);
        if (icon) {
            S_DialogControl c;
            c.className = "Static";
            c.id = kBoxIconId;
            c.style = WS_CHILD | WS_VISIBLE | SS_ICON;
            c.x = 7, c.y = 7, c.cx = static_cast<std::int16_t>(iconW),
            c.cy = static_cast<std::int16_t>(iconH);
            m_template.controls.push_back(c);
        }
        S_DialogControl text;
        text.className = "Static";
        text.id = kBoxTextId;
        text.style = WS_CHILD | WS_VISIBLE | SS_LEFT | SS_NOPREFIX;
        text.x = static_cast<std::int16_t>(left);
        // A text lower than the icon is centred beside it.
        text.y = static_cast<std::int16_t>(7 + (contentH - textH) / 2);
        text.cx = static_cast<std::int16_t>(textW + 2), text.cy = static_cast<std::int16_t>(textH);
        m_template.controls.push_back(text);
        int x = (width - buttonsW) / 2;
        for (const S_BoxButton& b : m_buttons) {
            S_DialogControl c;
            c.className = "Button";
            c.id = b.id;
            c.text = Utf8FromWide(b.text);
            // All start as plain push buttons; SetDefID gives one of them the default frame once
            // they exist.
            c.style = WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON;
            c.x = static_cast<std::int16_t>(x), c.y = static_cast<std::int16_t>(buttonsTop), c.cx = 50,
            c.cy = 14;
            m_template.controls.push_back(c);
            // The button's width of 50 and the gap of 4.
            x += 54;
        }
    }

    std::wstring m_text, m_caption;
    UINT m_type;
    std::vector<S_BoxButton> m_buttons;
    S_DialogTemplate m_template;
};

} // namespace

// Puts the text into the static in lines that fit its width, then makes the static and the box
// taller if the lines need it and moves the buttons down. The box never shrinks. A text too tall
// for the work area is cut to fewer lines.
void FitMessageBoxText(CDialog& box, int textId, std::wstring_view text) {
    CWnd* field = box.GetDlgItem(textId);
    if (!field) return;
    CRect rc, frame, work;
    field->GetWindowRect(&rc);
    // The static's rectangle is now in client coordinates, as MoveWindow needs for a child; the
    // frame stays in screen coordinates.
    box.ScreenToClient(&rc);
    box.GetWindowRect(&frame);
    GetScreenWorkArea(&work);
    // The text's room: the work area less the rest of the box.
    const int room = std::max(1, work.Height() - (frame.Height() - rc.Height()));
    // The lines are broken here once, at the static's width, and shown as broken: the static's own
    // wrapping is off. Widths are the fractional advances the static lays its text out with, rounded up
    // (a rounded-down width lets a line through that is a fraction of a pixel too wide).
    QLabel* label = ctl::HostedAs<QLabel>(field->GetSafeHwnd());
    if (!label) return;
    label->setWordWrap(false);
    const QFontMetricsF metrics(label->font());
    const TextMeasure measure = [&](std::wstring_view s) {
        return static_cast<int>(std::ceil(metrics.horizontalAdvance(QtText(s))));
    };
    // The height is the static's own (its line spacing, not the font's cell height): fewer lines while the
    // text does not fit the room.
    int lines = INT_MAX, height = 0;
    for (;;) {
        const std::wstring shown = FitMessageText(text, rc.Width(), lines, measure);
        field->SetWindowText(shown.c_str());
        height = GetStaticTextHeight(field->GetSafeHwnd());
        const int count = 1 + static_cast<int>(std::count(shown.begin(), shown.end(), L'\n'));
        if (height <= room || count == 1) break;
        lines = std::clamp(static_cast<int>(static_cast<long long>(count) * room / std::max(height, 1)), 1,
                           count - 1);
    }
    const int grow = height - rc.Height();
    if (grow <= 0) return;
    field->MoveWindow(rc.left, rc.top, rc.Width(), rc.Height() + grow);
    // These are all the ids BoxButtons can hand out; those the box doesn't have are skipped.
    for (int id : {IDOK, IDCANCEL, IDABORT, IDRETRY, IDIGNORE, IDYES, IDNO}) {
        CWnd* button = box.GetDlgItem(id);
        if (!button) continue;
        CRect b;
        button->GetWindowRect(&b);
        box.ScreenToClient(&b);
        // Only buttons that start at or below the top of the text make way for it.
        if (b.top >= rc.top) button->MoveWindow(b.left, b.top + grow, b.Width(), b.Height());
    }
    const int boxHeight = frame.Height() + grow;
    // The box grows half upwards and half downwards: 40 pixels more move a top of 300 to 280. It
    // is then kept inside the work area, and the upper edge wins if the box is too tall for it.
    const int top = std::max<int>(work.top, std::min<int>(frame.top - grow / 2, work.bottom - boxHeight));
    box.MoveWindow(frame.left, top, frame.Width(), boxHeight);
}

// The window argument is not used: the owner comes from the chain of modal dialogs or the main
// window. Without a Qt application nothing can be shown and the result is -1. A missing caption
// becomes "Error".
int MessageBox(HWND, LPCTSTR lpText, LPCTSTR lpCaption, UINT uType) {
    if (!QGuiApplication::instance()) return -1;
    S_MessageBoxDlg box(lpText ? lpText : L"", lpCaption ? lpCaption : L"Error", uType);
    return static_cast<int>(box.Run());
}

// The box's title is the application's name from the program's string table, and "Error" when
// there is none. The last argument is not used.
int AfxMessageBox(LPCTSTR lpszText, UINT nType, UINT) {
    std::string name;
    LoadResourceString(AfxGetInstanceHandle(), kIdsAppTitle, name);
    std::wstring caption = name.empty() ? std::wstring(L"Error") : WideFromUtf8(name);
    return MessageBox(nullptr, lpszText, caption.c_str(), nType);
}

int AfxMessageBox(UINT nIDPrompt, UINT nType, UINT) {
    return AfxMessageBox(WideFromUtf8(LoadString(nIDPrompt)).c_str(), nType);
}
