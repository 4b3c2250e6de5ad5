/*
 * Implements static texts and pictures, buttons and combo boxes by placing a Qt widget inside each
 * control's window. CreateWidget builds the widget from the window style and hands it to
 * ctl::Host; later calls and messages find it again through ctl::HostedAs and must cope with
 * finding none. User actions travel from Qt signals to the parent through ctl::NotifyParent, while
 * changes made by the program run under a QSignalBlocker so that they notify nobody. Picture
 * statics have no widget and are painted here, from values stored with the window.
 */
#include "ui/controls.h"
#include "ui/qtext_internal.h"

#include "ui/ctl_edit.h"
#include "ui/ctl_host.h"
#include "ui/ctl_shared.h"
#include "ui/textfit.h"
#include "ui/wnd_internal.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QGroupBox>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QResizeEvent>
#include <QSignalBlocker>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <cwctype>
#include <memory>
#include <vector>

namespace {

// Keys of the values kept with a window: the icon handle, the address of the bitmap's byte vector,
// and a combo box's full height with its list.
const char* const kIconValue = "vazIcon";
const char* const kBitmapValue = "vazBitmap";
const char* const kDropHeightValue = "vazDropHeight";

// Disabled text is drawn twice: a highlight copy one pixel to the lower right, then the grey text
// over it. The colour passed in counts only for enabled text.
void DrawLabel(CDC& dc, HFONT font, std::wstring_view text, CRect r, UINT format, bool enabled,
               COLORREF colour) {
    ctl::cSelectedFont selected(dc, font);
    dc.SetBkMode(TRANSPARENT);
    if (!enabled) {
        CRect shadow = r;
        shadow.OffsetRect(1, 1);
        dc.SetTextColor(GetSysColor(COLOR_BTNHIGHLIGHT));
        dc.DrawText(text, &shadow, format);
        colour = GetSysColor(COLOR_GRAYTEXT);
    }
    dc.SetTextColor(colour);
    dc.DrawText(text, &r, format);
}

// ---------------------------------------------------------------------------------------------------------
// Bitmap pictures: a packed ".bmp" file image of 24 or 32 bits a pixel.

// The header is copied out: a file image keeps it at offset 14, which is not aligned for the structure.
bool BitmapInfoOf(const std::vector<std::uint8_t>& bmp, BITMAPINFO& info, const BYTE*& bits) {
    // The size test comes first, as both headers are copied out of the vector right after it.
    if (bmp.size() < sizeof(BITMAPFILEHEADER) + sizeof(BITMAPINFOHEADER) || bmp[0] != 'B' || bmp[1] != 'M')
        return false;
    BITMAPFILEHEADER fh;
    std::memcpy(&fh, bmp.data(), sizeof fh);
    BITMAPINFOHEADER ih;
    std::memcpy(&ih, bmp.data() + sizeof fh, sizeof ih);
    // A negative height is allowed and means the top row comes first, so the checks use its
    // absolute value. The limit of 4096 a side keeps the pixel data within 4096 * 4 * 4096 bytes,
    // 64 MiB.
    if (ih.biSize < sizeof ih || ih.biWidth <= 0 || ih.biHeight == 0 || ih.biCompression != 0 ||
        (ih.biBitCount != 24 && ih.biBitCount != 32) || ih.biWidth > 4096 || std::abs(ih.biHeight) > 4096)
        return false;
    // Rows are padded to whole 32-bit units: 3 pixels of 24 bits are 72 bits, (72 + 31) / 32 = 3
    // units, so 12 bytes.
    std::size_t stride = ((static_cast<std::size_t>(ih.biWidth) * ih.biBitCount + 31) / 32) * 4;
    std::size_t need = stride * static_cast<std::size_t>(std::abs(ih.biHeight));
    // The offset is compared with the size before it is subtracted; the other way round, the
    // unsigned difference could wrap and pass as plenty of room.
    if (fh.bfOffBits < sizeof fh + ih.biSize || fh.bfOffBits > bmp.size() || bmp.size() - fh.bfOffBits < need)
        return false;
    info = BITMAPINFO{};
    info.bmiHeader = ih;
    // The file may carry a longer header, of which only the basic fields were copied, so the size
    // must name the short structure.
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    // Points into the caller's vector, so it holds only while that vector lives and is not
    // resized.
    bits = bmp.data() + fh.bfOffBits;
    return true;
}

// ---------------------------------------------------------------------------------------------------------
// System icons, drawn once into 32 x 32 pictures.

enum class E_Icon { Application, Hand, Question, Exclamation, Asterisk };

// These handles are small numbers used as identifiers, not pointers to anything. The kind is
// written only when the result is true.
bool SystemIcon(HICON h, E_Icon& kind) {
    switch (reinterpret_cast<std::uintptr_t>(h)) {
    case 32512:
        kind = E_Icon::Application;
        return true;
    case 32513:
        kind = E_Icon::Hand;
        return true;
    case 32514:
        kind = E_Icon::Question;
        return true;
    case 32515:
        kind = E_Icon::Exclamation;
        return true;
    case 32516:
        kind = E_Icon::Asterisk;
        return true;
    default:
        return false;
    }
}

// The centre 15.5 lies between the two middle pixels of a 32-pixel side, which keeps the disc
// symmetric. Pixels further out than 15 are not touched, so the background stays visible around
// it.
void FillDisc(CDC& dc, int x0, int y0, COLORREF fill, COLORREF rim) {
    for (int y = 0; y < kIconSize; ++y)
        for (int x = 0; x < kIconSize; ++x) {
            double d = std::hypot(x - 15.5, y - 15.5);
            if (d <= 13.5)
                dc.SetPixel(x0 + x, y0 + y, fill);
            else if (d <= 15.0)
                dc.SetPixel(x0 + x, y0 + y, rim);
        }
}

void IconGlyph(CDC& dc, int x0, int y0, const wchar_t* glyph, COLORREF colour) {
    LOGFONTW lf{};
    // A negative height asks for the height of the characters themselves, without the internal
    // leading.
    lf.lfHeight = -22;
    lf.lfWeight = FW_BOLD;
    std::wcscpy(lf.lfFaceName, L"Arial");
    CFont font;
    font.CreateFontIndirect(&lf);
    CRect r(x0, y0, x0 + kIconSize, y0 + kIconSize);
    DrawLabel(dc, font, glyph, r, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX, true, colour);
}

} // namespace

// ---------------------------------------------------------------------------------------------------------
// System icons, the control font, access marks

HICON LoadIcon(HINSTANCE hInstance, LPCTSTR lpIconName) {
    E_Icon kind;
    HICON h = reinterpret_cast<HICON>(const_cast<wchar_t*>(lpIconName));
    // Only the system icons exist here, so a module handle or any other name gives NULL. The
    // identifier itself serves as the handle; nothing is allocated and nothing needs freeing.
    if (hInstance || !SystemIcon(h, kind)) return nullptr;
    return h;
}

BOOL DrawIcon(HDC hDC, int x, int y, HICON hIcon) {
    E_Icon kind;
    CDC* dc = CDC::FromHandle(hDC);
    if (!dc || !SystemIcon(hIcon, kind)) return FALSE;
    const COLORREF black = RGB(0, 0, 0), white = RGB(255, 255, 255);
    switch (kind) {
    case E_Icon::Hand:
        FillDisc(*dc, x, y, RGB(224, 0, 0), RGB(128, 0, 0));
        // A white cross of two diagonals, three pixels wide. For i = -6 the pixels x + 9 to x + 11
        // are set on row y + 10 for one arm and on row y + 22 for the other.
        for (int i = -6; i <= 6; ++i)
            for (int t = -1; t <= 1; ++t) {
                dc->SetPixel(x + 16 + i + t, y + 16 + i, white);
                dc->SetPixel(x + 16 + i + t, y + 16 - i, white);
            }
        break;
    case E_Icon::Question:
        FillDisc(*dc, x, y, white, RGB(0, 0, 128));
        IconGlyph(*dc, x, y, L"?", RGB(0, 0, 192));
        break;
    case E_Icon::Asterisk:
        FillDisc(*dc, x, y, white, RGB(0, 0, 128));
        IconGlyph(*dc, x, y, L"i", RGB(0, 0, 192));
        break;
    case E_Icon::Exclamation:
        for (int row = 0; row < 28; ++row) {
            // The triangle widens from one pixel at row 0 to 31 at row 27. At row 13, half is 195
            // / 27 = 7: offsets of 6 and 7 are the black edge and the rest is yellow. Row 27 is
            // black throughout as the base line.
            int half = row * 15 / 27;
            for (int dx = -half; dx <= half; ++dx)
                dc->SetPixel(x + 16 + dx, y + 2 + row,
                             std::abs(dx) >= half - 1 || row == 27 ? black : RGB(255, 224, 0));
        }
        // The mark sits three pixels lower than on the discs, where the triangle is wide enough
        // for it.
        IconGlyph(*dc, x, y + 3, L"!", black);
        break;
    case E_Icon::Application:
        dc->FillSolidRect(x + 2, y + 4, 28, 24, white);
        dc->FillSolidRect(x + 2, y + 4, 28, 5, RGB(0, 0, 128));
        {
            CRect r(x + 2, y + 4, x + 30, y + 28);
            dc->Draw3dRect(&r, black, black);
        }
        break;
    }
    return TRUE;
}

HFONT GetDefaultControlFont() {
    // Created at the first call and never deleted, so the handle stays usable for the whole run.
    // The size is in tenths of a point: 80 is 8 points.
    static CFont* font = [] {
        auto* f = new CFont;
        f->CreatePointFont(80, L"MS Shell Dlg");
        return f;
    }();
    return static_cast<HFONT>(*font);
}

// A lone mark at the very end is dropped, as no character follows it to keep.
std::wstring StripAccessMarks(std::wstring_view text) {
    std::wstring out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != L'&')
            out += text[i];
        else if (i + 1 < text.size())
            out += text[++i]; // "&&" gives one '&', "&O" gives 'O'
    }
    return out;
}

// ---------------------------------------------------------------------------------------------------------
// Static text

namespace {

// Decides whether a static has a label widget at all; CreateWidget and OnPaintStatic must agree on
// it, so both ask here.
bool IsTextStatic(DWORD style) {
    DWORD type = style & SS_TYPEMASK;
    return type == SS_LEFT || type == SS_CENTER || type == SS_RIGHT || type == SS_SIMPLE ||
           type == SS_LEFTNOWORDWRAP;
}

// A static's text; with an ellipsis style it is shortened to the width: SS_PATHELLIPSIS keeps the file name
// (the part after the last separator) and shortens the folders before it.
class StaticLabel final : public QLabel {
public:
    explicit StaticLabel(HWND h) : m_hwnd(h) {
        setTextFormat(Qt::PlainText);
        // Mouse events pass through the label to the window that hosts it.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFocusPolicy(Qt::NoFocus);
        DWORD style = ctl::StyleOf(h), type = style & SS_TYPEMASK;
        Qt::Alignment align = type == SS_CENTER  ? Qt::AlignHCenter
                              : type == SS_RIGHT ? Qt::AlignRight
                                                 : Qt::AlignLeft;
        setAlignment(align | ((style & SS_CENTERIMAGE) ? Qt::AlignVCenter : Qt::AlignTop));
        // An ellipsis style shortens one line, so it turns wrapping off. SS_SIMPLE and
        // SS_LEFTNOWORDWRAP stay on one line as well.
        setWordWrap((type == SS_LEFT || type == SS_CENTER || type == SS_RIGHT) && !(style & SS_ELLIPSISMASK));
        if (style & SS_SUNKEN) setFrameStyle(QFrame::Panel | QFrame::Sunken);
    }
    // The full text is kept apart from the shown one, so each Elide starts from it and a label
    // that grows gets its lost characters back.
    void SetFull(const std::wstring& text) {
        std::wstring shown = (ctl::StyleOf(m_hwnd) & SS_NOPREFIX) ? text : StripAccessMarks(text);
        m_full = QtText(shown);
        Elide();
    }

protected:
    void resizeEvent(QResizeEvent* e) override {
        QLabel::resizeEvent(e);
        Elide();
    }
    // Another font changes the text's width without any resize, so the shortening has to be worked
    // out again.
    void changeEvent(QEvent* e) override {
        QLabel::changeEvent(e);
        if (e->type() == QEvent::FontChange) Elide();
    }

private:
    void Elide() {
        DWORD mode = ctl::StyleOf(m_hwnd) & SS_ELLIPSISMASK;
        const QFontMetrics fm(font());
        // The contents rectangle leaves out the sunken frame, which takes room from the text.
        const int room = contentsRect().width();
        if (!mode || fm.horizontalAdvance(m_full) <= room) {
            setText(m_full);
            return;
        }
        if (mode != SS_PATHELLIPSIS) {
            setText(fm.elidedText(m_full, Qt::ElideRight, room));
            return;
        }
        // ShortenPath gets the measuring as a function, so the width is judged with the label's
        // current font.
        setText(QtText(ShortenPath(m_full.toStdWString(), room,
                                   [&](std::wstring_view s) { return fm.horizontalAdvance(QtText(s)); })));
    }

    HWND m_hwnd;
    QString m_full;
};

} // namespace

// The height the text needs at the label's present width, wrapped lines included; 0 for a picture
// static or a window without a label.
int GetStaticTextHeight(HWND hStatic) {
    const auto* label = ctl::HostedAs<StaticLabel>(hStatic);
    return label ? label->heightForWidth(label->width()) : 0;
}

BOOL CStatic::Create(LPCTSTR lpszText, DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID) {
    return CreateChild(lpszText, dwStyle, rect, pParentWnd, nID);
}

HICON CStatic::SetIcon(HICON hIcon) {
    return reinterpret_cast<HICON>(SendMessage(STM_SETICON, reinterpret_cast<WPARAM>(hIcon), 0));
}

HICON CStatic::GetIcon() const {
    return reinterpret_cast<HICON>(::SendMessage(m_hWnd, STM_GETICON, 0, 0));
}

BOOL CStatic::SetBitmapBytes(const std::vector<std::uint8_t>* bmp) {
    BITMAPINFO info{};
    const BYTE* bits = nullptr;
    if (!m_hWnd || !bmp || !BitmapInfoOf(*bmp, info, bits)) return FALSE;
    // Only the vector's address is stored, and each paint reads through it again. The caller must
    // keep the vector alive and in place as long as the control may paint it.
    ctl::SetWindowValue(m_hWnd, kBitmapValue, reinterpret_cast<std::uintptr_t>(bmp));
    // Without SS_REALSIZECONTROL the control takes the picture's size and keeps its top left
    // corner. That corner is read in screen coordinates and must be turned into the parent's
    // before the move.
    if (!(GetStyle() & SS_REALSIZECONTROL)) {
        CRect r;
        GetWindowRect(&r);
        if (CWnd* p = GetParent()) p->ScreenToClient(&r);
        MoveWindow(r.left, r.top, info.bmiHeader.biWidth, std::abs(info.bmiHeader.biHeight));
    }
    Invalidate();
    return TRUE;
}

// Pictures have no widget: the static draws them itself.
void CStatic::CreateWidget(LPCTSTR text) {
    if (!IsTextStatic(GetStyle())) return;
    auto* label = new StaticLabel(m_hWnd);
    label->SetFull(text);
    ctl::Host(m_hWnd, label);
}

// A text takes the parent's colours; pictures are the system's own drawing.
LRESULT CStatic::OnPaintStatic() {
    HWND h = m_hWnd;
    CPaintDC dc(this);
    if (IsTextStatic(GetStyle())) {
        ctl::S_Colours c = ctl::AskColours(h, WM_CTLCOLORSTATIC, CTLCOLOR_STATIC, COLOR_BTNFACE);
        // The label draws its own text; painting the window only passes the parent's colours on.
        // The background is filled only when the parent answered, otherwise what lies behind shows
        // through.
        if (QWidget* label = ctl::Hosted(h)) {
            ctl::ApplyColours(label, c, false);
            label->setAutoFillBackground(c.answered);
        }
        return 0;
    }
    CRect rc;
    GetClientRect(&rc);
    dc.FillSolidRect(&rc, GetSysColor(COLOR_BTNFACE));
    DWORD type = GetStyle() & SS_TYPEMASK;
    if (type == SS_ICON) {
        if (auto icon = reinterpret_cast<HICON>(ctl::WindowValue(h, kIconValue)))
            DrawIcon(dc.GetSafeHdc(), 0, 0, icon);
    } else if (type == SS_BITMAP) {
        BITMAPINFO info{};
        const BYTE* bits = nullptr;
        const auto* bmp =
            reinterpret_cast<const std::vector<std::uint8_t>*>(ctl::WindowValue(h, kBitmapValue));
        // The headers are parsed again at each paint, since only the address was stored. The
        // signed height in info tells StretchDIBits the row order, while the sizes passed are
        // absolute.
        if (bmp && BitmapInfoOf(*bmp, info, bits)) {
            int w = info.bmiHeader.biWidth, bh = std::abs(info.bmiHeader.biHeight);
            StretchDIBits(dc.GetSafeHdc(), 0, 0, w, bh, 0, 0, w, bh, bits, &info, DIB_RGB_COLORS, SRCCOPY);
        }
    }
    return 0;
}

void CStatic::ShowText(LPCTSTR text) {
    if (auto* label = ctl::HostedAs<StaticLabel>(m_hWnd)) label->SetFull(text);
}

// STM_SETICON: the previous icon.
LRESULT CStatic::OnSetIcon(HICON icon) {
    // The old icon is read before the new one overwrites it, because the caller gets it back.
    auto old = reinterpret_cast<HICON>(ctl::WindowValue(m_hWnd, kIconValue));
    ctl::SetWindowValue(m_hWnd, kIconValue, reinterpret_cast<std::uintptr_t>(icon));
    Invalidate();
    return reinterpret_cast<LRESULT>(old);
}

LRESULT CStatic::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_PAINT:
        return OnPaintStatic();
    case WM_ERASEBKGND:
        // Reports the background as erased: OnPaintStatic fills the whole area behind a picture
        // itself, and a separate erase would only flicker.
        return 1;
    case STM_SETICON:
        return OnSetIcon(reinterpret_cast<HICON>(wParam));
    case STM_GETICON:
        return static_cast<LRESULT>(ctl::WindowValue(m_hWnd, kIconValue));
    default:
        return CHostedCtrl::DefWindowProc(message, wParam, lParam);
    }
}

// ---------------------------------------------------------------------------------------------------------
// Buttons

namespace {

DWORD ButtonType(HWND h) {
    return ctl::StyleOf(h) & BS_TYPEMASK;
}

bool IsAuto(DWORD type) {
    return type == BS_AUTOCHECKBOX || type == BS_AUTO3STATE || type == BS_AUTORADIOBUTTON;
}

// Check boxes and radio buttons change their state by themselves only in their automatic styles.
class CheckButton final : public QCheckBox {
public:
    explicit CheckButton(HWND h) : m_hwnd(h) {}

protected:
    // Qt calls this on a click. In the styles that are not automatic it does nothing, so the box
    // keeps its state and the program sets it when BN_CLICKED arrives.
    void nextCheckState() override {
        if (IsAuto(ButtonType(m_hwnd))) QCheckBox::nextCheckState();
    }

private:
    HWND m_hwnd;
};

class RadioButton final : public QRadioButton {
public:
    // Qt's own exclusive groups are off because they look at buttons with the same parent widget,
    // while here each button sits in its own host window. nextCheckState does that work.
    explicit RadioButton(HWND h) : m_hwnd(h) { setAutoExclusive(false); }

protected:
    void nextCheckState() override {
        // A click on a button that is already on leaves it on; a radio button goes off only
        // through another one or through the program.
        if (!IsAuto(ButtonType(m_hwnd)) || isChecked()) return;
        setChecked(true);
        // The other automatic radio buttons of the same parent go off.
        QWidget* window = VazUiWidgetOf(m_hwnd);
        if (!window || !window->parentWidget()) return;
        // The siblings are the host windows, and each may hold a radio button as a direct child.
        // Where there is none, the null result passes through the cast and is skipped.
        for (QObject* sibling : window->parentWidget()->children()) {
            auto* other = dynamic_cast<RadioButton*>(
                sibling->findChild<QRadioButton*>(QString(), Qt::FindDirectChildrenOnly));
            if (other && other != this && IsAuto(ButtonType(other->m_hwnd))) {
                QSignalBlocker block(other);
                other->setChecked(false);
            }
        }
    }

private:
    HWND m_hwnd;
};

// A group box as the classic one draws it: an etched frame the whole height of the control, whose top line
// runs through the middle of the title (Fusion puts the title above a rounded frame).
class GroupFrame final : public QGroupBox {
public:
    using QGroupBox::QGroupBox;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        const auto colour = [](int index) {
            const COLORREF c = GetSysColor(index);
            return QColor(GetRValue(c), GetGValue(c), GetBValue(c));
        };
        const QFontMetrics fm(font());
        // With a font 14 pixels high the top line runs at y = 7; without a title it runs along the
        // upper edge.
        const int w = width(), h = height(), top = title().isEmpty() ? 0 : fm.height() / 2;
        // Two outlines: the shadow one, and the highlight one a pixel to the bottom right.
        const auto outline = [&](int x, int y, int right, int bottom, const QColor& c) {
            p.fillRect(x, y, right - x + 1, 1, c);
            p.fillRect(x, bottom, right - x + 1, 1, c);
            p.fillRect(x, y, 1, bottom - y + 1, c);
            p.fillRect(right, y, 1, bottom - y + 1, c);
        };
        outline(0, top, w - 2, h - 2, colour(COLOR_BTNSHADOW));
        outline(1, top + 1, w - 1, h - 1, colour(COLOR_BTNHIGHLIGHT));
        if (title().isEmpty()) return;
        const int x = fm.averageCharWidth(), gap = 2;
        // The title is cut to the room between the corners: at w = 100 and an average character of
        // 6, at most 100 - 12 - 4 = 84 pixels. The inner maximum keeps a very narrow frame from
        // giving a negative width.
        const int textWidth = std::min(fm.horizontalAdvance(title()), std::max(0, w - 2 * x - 2 * gap));
        // Paints over the frame lines behind the title, with a gap of two pixels on either side;
        // this has to come after the outlines and before the text.
        p.fillRect(x, 0, textWidth + 2 * gap, fm.height(), colour(COLOR_BTNFACE));
        p.setPen(colour(isEnabled() ? COLOR_BTNTEXT : COLOR_GRAYTEXT));
        p.drawText(QRect(x + gap, 0, textWidth, fm.height()),
                   Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, title());
    }
};

// Picks the widget by the type bits of the style. Group boxes return early, as they have no click
// to report; any type not named here becomes a push button.
void MakeButton(HWND h, const wchar_t* caption) {
    const QString text = QtText(caption ? caption : L"");
    const DWORD type = ButtonType(h);
    if (type == BS_GROUPBOX) {
        auto* box = new GroupFrame(QtText(StripAccessMarks(text.toStdWString())));
        box->setAttribute(Qt::WA_TransparentForMouseEvents);
        box->setFocusPolicy(Qt::NoFocus);
        ctl::Host(h, box);
        // The frame lies behind the controls it groups.
        if (QWidget* window = VazUiWidgetOf(h)) window->lower();
        return;
    }
    QAbstractButton* button = nullptr;
    if (type == BS_CHECKBOX || type == BS_AUTOCHECKBOX || type == BS_3STATE || type == BS_AUTO3STATE) {
        auto* check = new CheckButton(h);
        check->setTristate(type == BS_3STATE || type == BS_AUTO3STATE);
        button = check;
    } else if (type == BS_RADIOBUTTON || type == BS_AUTORADIOBUTTON) {
        button = new RadioButton(h);
    } else {
        auto* push = new QPushButton;
        // Otherwise Qt would let a push button in a dialog become the default one just by getting
        // the focus; here the style alone decides.
        push->setAutoDefault(false);
        push->setDefault(type == BS_DEFPUSHBUTTON);
        button = push;
    }
    button->setText(text);
    // The clicked signal comes from the user or from click(), not from setChecked, so a state set
    // by the program does not notify. With the button as context, the connection ends when the
    // button is destroyed.
    QObject::connect(button, &QAbstractButton::clicked, button, [h] { ctl::NotifyParent(h, BN_CLICKED); });
    ctl::Host(h, button);
}

} // namespace

BOOL CButton::Create(LPCTSTR lpszCaption, DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID) {
    return CreateChild(lpszCaption, dwStyle, rect, pParentWnd, nID);
}

int CButton::GetCheck() const {
    return static_cast<int>(::SendMessage(m_hWnd, BM_GETCHECK, 0, 0));
}

void CButton::SetCheck(int nCheck) {
    ::SendMessage(m_hWnd, BM_SETCHECK, static_cast<WPARAM>(nCheck), 0);
}

// A missing button gives 0, which cannot be told from an unchecked one.
UINT IsDlgButtonChecked(HWND hDlg, int nIDButton) {
    HWND b = ::GetDlgItem(hDlg, nIDButton);
    return b ? static_cast<UINT>(::SendMessage(b, BM_GETCHECK, 0, 0)) : 0;
}

BOOL CheckDlgButton(HWND hDlg, int nIDButton, UINT uCheck) {
    HWND b = ::GetDlgItem(hDlg, nIDButton);
    if (!b) return FALSE;
    ::SendMessage(b, BM_SETCHECK, uCheck, 0);
    return TRUE;
}

namespace {

// Tells the dialog's keyboard handling what kind of button this is, above all which one is the
// default. Check boxes are plain buttons.
LRESULT ButtonDialogCode(DWORD type) {
    if (type == BS_GROUPBOX) return DLGC_STATIC;
    if (type == BS_RADIOBUTTON || type == BS_AUTORADIOBUTTON) return DLGC_RADIOBUTTON | DLGC_BUTTON;
    if (type == BS_PUSHBUTTON) return DLGC_BUTTON | DLGC_UNDEFPUSHBUTTON;
    if (type == BS_DEFPUSHBUTTON) return DLGC_BUTTON | DLGC_DEFPUSHBUTTON;
    return DLGC_BUTTON;
}

// BM_GETCHECK: BST_CHECKED, BST_INDETERMINATE or BST_UNCHECKED.
LRESULT CheckOf(QAbstractButton* button) {
    // Check boxes are asked first because isChecked() is also true for a partly checked one, which
    // would hide the third state.
    auto* check = qobject_cast<QCheckBox*>(button);
    if (check)
        return check->checkState() == Qt::Checked            ? BST_CHECKED
               : check->checkState() == Qt::PartiallyChecked ? BST_INDETERMINATE
                                                             : BST_UNCHECKED;
    return button && button->isCheckable() && button->isChecked() ? BST_CHECKED : BST_UNCHECKED;
}

// BM_SETCHECK: the program's own change, without notifying.
LRESULT StoreCheck(QAbstractButton* button, WPARAM state) {
    if (!button || !button->isCheckable()) return 0;
    QSignalBlocker block(button);
    // The indeterminate state on a box with only two states becomes checked, as setting it
    // directly would turn the box into a three-state one.
    if (auto* check = qobject_cast<QCheckBox*>(button))
        check->setCheckState(state == BST_CHECKED ? Qt::Checked
                             : state == BST_INDETERMINATE
                                 ? (check->isTristate() ? Qt::PartiallyChecked : Qt::Checked)
                                 : Qt::Unchecked);
    else
        button->setChecked(state == BST_CHECKED);
    return 0;
}

// BM_CLICK: as the user's click, so only on an enabled button.
LRESULT Click(HWND h, QAbstractButton* button) {
    // The enabled state is taken from the window, and click() then takes the same path as the
    // mouse: the state changes if the style is automatic, and BN_CLICKED goes to the parent.
    if (button && ::IsWindowEnabled(h)) button->click();
    return 0;
}

} // namespace

void CButton::CreateWidget(LPCTSTR text) {
    MakeButton(m_hWnd, text);
}

// A group box shows its title without access marks.
void CButton::ShowText(LPCTSTR caption) {
    QString text = QtText(caption);
    // A window holds either a button or a group box, so at most one of the two branches applies.
    // Buttons keep the marks, which Qt reads as shortcuts.
    if (auto* button = ctl::HostedAs<QAbstractButton>(m_hWnd)) button->setText(text);
    if (auto* box = ctl::HostedAs<QGroupBox>(m_hWnd))
        box->setTitle(QtText(StripAccessMarks(text.toStdWString())));
}

// BM_SETSTYLE: a push button becomes the default one or stops being it.
LRESULT CButton::OnSetButtonType(DWORD style) {
    DWORD type = style & BS_TYPEMASK;
    // The window style is changed along with the widget, because ButtonType reads it and
    // WM_GETDLGCODE must report the new type.
    ModifyStyle(BS_TYPEMASK, type);
    if (auto* push = qobject_cast<QPushButton*>(ctl::HostedAs<QAbstractButton>(m_hWnd)))
        push->setDefault(type == BS_DEFPUSHBUTTON);
    return 0;
}

LRESULT CButton::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    HWND h = m_hWnd;
    // Null for a group box, which is no QAbstractButton; CheckOf, StoreCheck and Click accept
    // that.
    auto* button = ctl::HostedAs<QAbstractButton>(h);
    switch (message) {
    case WM_GETDLGCODE:
        return ButtonDialogCode(ButtonType(h));
    case BM_SETSTYLE:
        return OnSetButtonType(static_cast<DWORD>(wParam));
    case BM_GETCHECK:
        return CheckOf(button);
    case BM_SETCHECK:
        return StoreCheck(button, wParam);
    case BM_CLICK:
        return Click(h, button);
    default:
        return CHostedCtrl::DefWindowProc(message, wParam, lParam);
    }
}

// ---------------------------------------------------------------------------------------------------------
// Combo boxes

namespace {

class ComboBox final : public QComboBox {
public:
    explicit ComboBox(HWND h) : m_hwnd(h) {}
    void showPopup() override {
        ctl::NotifyParent(m_hwnd, CBN_DROPDOWN);
        // As many items as the template's room below the closed control holds.
        int room = static_cast<int>(ctl::WindowValue(m_hwnd, kDropHeightValue)) - height();
        // With a full height of 120, a closed height of 24 and rows of 16, the room is 96 and 6
        // items show. The lower limits of 1 prevent a division by zero and a list without rows.
        int item = std::max(1, count() ? view()->sizeHintForRow(0) : fontMetrics().height());
        setMaxVisibleItems(std::max(1, room / item));
        QComboBox::showPopup();
    }
    void hidePopup() override {
        // Qt may call this while the list is already closed; CBN_CLOSEUP is sent only when it
        // really was open.
        bool was = view()->isVisible();
        QComboBox::hidePopup();
        if (was) ctl::NotifyParent(m_hwnd, CBN_CLOSEUP);
    }

private:
    HWND m_hwnd;
};

ComboBox* ComboOf(HWND h) {
    return ctl::HostedAs<ComboBox>(h);
}

// The program's own change of the items: no notification, and no selection where Windows keeps none.
int InsertItem(HWND h, int index, LPCTSTR text) {
    ComboBox* c = ComboOf(h);
    if (!c || index < -1 || index > c->count()) return CB_ERR;
    // Index -1 appends. An index equal to the count does the same; anything beyond was refused
    // above.
    if (index == -1) index = c->count();
    QSignalBlocker block(c);
    int sel = c->currentIndex();
    c->insertItem(index, QtText(text ? text : L""));
    // Qt selects the first item put into an empty box, so the old selection is set again. It
    // follows its item: with 2 selected, an insertion at 1 makes it 3, and no selection stays
    // none.
    c->setCurrentIndex(sel < 0 ? -1 : sel >= index ? sel + 1 : sel);
    return index;
}

} // namespace

int CComboBox::GetCount() const {
    ComboBox* c = ComboOf(m_hWnd);
    return c ? c->count() : 0;
}

int CComboBox::GetCurSel() const {
    ComboBox* c = ComboOf(m_hWnd);
    return c && c->currentIndex() >= 0 ? c->currentIndex() : CB_ERR;
}

int CComboBox::SetCurSel(int nSelect) {
    ComboBox* c = ComboOf(m_hWnd);
    if (!c) return CB_ERR;
    QSignalBlocker block(c);
    // An index outside the list, -1 included, clears the selection and returns CB_ERR.
    bool ok = nSelect >= 0 && nSelect < c->count();
    c->setCurrentIndex(ok ? nSelect : -1);
    return ok ? nSelect : CB_ERR;
}

int CComboBox::AddString(LPCTSTR lpszString) {
    ComboBox* c = ComboOf(m_hWnd);
    if (!c) return CB_ERR;
    int at = c->count();
    // The new text goes after all that compare equal or lower, ignoring case: "b" added to A, B, C
    // lands at index 2. This relies on the list being in order already; InsertString places items
    // without regard to the style.
    if (GetStyle() & CBS_SORT) {
        QString text = QtText(lpszString ? lpszString : L"");
        at = 0;
        while (at < c->count() && c->itemText(at).compare(text, Qt::CaseInsensitive) <= 0) ++at;
    }
    return InsertItem(m_hWnd, at, lpszString);
}

int CComboBox::InsertString(int nIndex, LPCTSTR lpszString) {
    return InsertItem(m_hWnd, nIndex, lpszString);
}

int CComboBox::DeleteString(UINT nIndex) {
    ComboBox* c = ComboOf(m_hWnd);
    // A value too large for int turns negative here and is refused with the other bad indexes.
    int i = static_cast<int>(nIndex);
    if (!c || i < 0 || i >= c->count()) return CB_ERR;
    QSignalBlocker block(c);
    int sel = c->currentIndex();
    c->removeItem(i);
    // Deleting the selected item leaves nothing selected, where Qt would choose a neighbour. A
    // selection further down moves up: 3 becomes 2 when item 1 goes.
    c->setCurrentIndex(sel == i || sel < 0 ? -1 : sel > i ? sel - 1 : sel);
    return c->count();
}

void CComboBox::ResetContent() {
    if (ComboBox* c = ComboOf(m_hWnd)) {
        QSignalBlocker block(c);
        c->clear();
    }
}

int CComboBox::GetLBTextLen(int nIndex) const {
    ComboBox* c = ComboOf(m_hWnd);
    if (!c || nIndex < 0 || nIndex >= c->count()) return CB_ERR;
    // Counted in wchar_t without the final zero, so a buffer for GetLBText needs one more.
    return static_cast<int>(c->itemText(nIndex).toStdWString().size());
}

int CComboBox::GetLBText(int nIndex, LPTSTR lpszText) const {
    ComboBox* c = ComboOf(m_hWnd);
    if (!c || !lpszText || nIndex < 0 || nIndex >= c->count()) return CB_ERR;
    std::wstring t = c->itemText(nIndex).toStdWString();
    // No buffer size is passed in, so the caller must provide room for GetLBTextLen + 1
    // characters.
    std::copy(t.begin(), t.end(), lpszText);
    lpszText[t.size()] = 0;
    return static_cast<int>(t.size());
}

void CComboBox::GetLBText(int nIndex, std::wstring& rString) const {
    ComboBox* c = ComboOf(m_hWnd);
    // A bad index gives an empty string, the same as an item without text.
    rString = c && nIndex >= 0 && nIndex < c->count() ? c->itemText(nIndex).toStdWString() : std::wstring();
}

DWORD_PTR CComboBox::GetItemData(int nIndex) const {
    ComboBox* c = ComboOf(m_hWnd);
    // The error comes back as an unsigned value with all bits set, so item data of that same value
    // looks like a failure. An item whose data was never set gives 0.
    if (!c || nIndex < 0 || nIndex >= c->count()) return static_cast<DWORD_PTR>(CB_ERR);
    return static_cast<DWORD_PTR>(c->itemData(nIndex).toULongLong());
}

int CComboBox::SetItemData(int nIndex, DWORD_PTR dwItemData) {
    ComboBox* c = ComboOf(m_hWnd);
    if (!c || nIndex < 0 || nIndex >= c->count()) return CB_ERR;
    c->setItemData(nIndex, QVariant::fromValue(static_cast<qulonglong>(dwItemData)));
    return 0;
}

void CComboBox::ShowDropDown(BOOL bShowIt) {
    ComboBox* c = ComboOf(m_hWnd);
    if (!c || bShowIt == GetDroppedState()) return;
    bShowIt ? c->showPopup() : c->hidePopup();
}

BOOL CComboBox::GetDroppedState() const {
    ComboBox* c = ComboOf(m_hWnd);
    return c && c->view()->isVisible();
}

int CComboBox::GetItemHeight() const {
    ComboBox* c = ComboOf(m_hWnd);
    if (!c) return 0;
    // Measured as in showPopup; an empty list has no row to ask, so the font's height stands in.
    return c->count() ? c->view()->sizeHintForRow(0) : c->fontMetrics().height();
}

// The closed control is one line high; the template's height is the room for the dropped list.
void CComboBox::CreateWidget(LPCTSTR) {
    HWND h = m_hWnd;
    auto* combo = new ComboBox(h);
    // The low two bits of the style hold the kind of combo box; only CBS_DROPDOWN gets an edit
    // field.
    combo->setEditable((GetStyle() & 0x3) == CBS_DROPDOWN);
    // Qt sends this signal for changes by the program as well as by the user, which is why the
    // methods that change items or selection block signals first.
    QObject::connect(combo, &QComboBox::currentIndexChanged, combo,
                     [h](int) { ctl::NotifyParent(h, CBN_SELCHANGE); });
    ctl::Host(h, combo);
    CRect rc;
    GetWindowRect(&rc);
    if (CWnd* p = GetParent()) p->ScreenToClient(&rc);
    // The height has to be stored before the window shrinks below, as afterwards the room for the
    // list could no longer be read from it; showPopup uses it.
    ctl::SetWindowValue(h, kDropHeightValue, static_cast<std::uintptr_t>(rc.Height()));
    // One line of the control font plus 8 pixels for the frame and margins: a text height of 13
    // gives 21.
    int closed = static_cast<int>(ctl::MetricsOf(GetDefaultControlFont()).tmHeight) + 8;
    if (rc.Height() != closed) MoveWindow(rc.left, rc.top, rc.Width(), closed, FALSE);
}
