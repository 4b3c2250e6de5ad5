#include "ui/ctl_edit.h"
#include "ui/qtext_internal.h"

#include "ui/ctl_host.h"
#include "ui/ctl_shared.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QSignalBlocker>
#include <QTextBlock>
#include <QValidator>

#include <algorithm>

namespace {

const char* const kLimitProperty = "vazLimit";

// A multi-line edit that scrolls vertically is a text box; every other edit is one line.
bool IsTextBox(DWORD style) {
    return (style & ES_MULTILINE) && (style & (WS_VSCROLL | ES_AUTOVSCROLL));
}

bool AllDigits(const QString& s) {
    return std::all_of(s.begin(), s.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}

UINT LimitOf(const QWidget* w) {
    return w ? w->property(kLimitProperty).toUInt() : 0;
}

// The rules of a one-line edit against what the user inserts (typing, pasting, dropping): ES_NUMBER as the
// window has it now (the style may change after creation) refuses an insertion that is not all digits; the
// limit cuts an insertion to what fits. The program's own text passes as it is, as on Windows (a line edit's
// maximum length would cut it).
class EditRules final : public QValidator {
public:
    EditRules(HWND h, QObject* parent) : QValidator(parent), m_hwnd(h) {}
    void ProgramText(const QString& text) { m_committed = text; }
    // The text changed from what the parent last heard of (a refused or cut insertion may leave it as it
    // was).
    bool Changed(const QString& text) {
        bool changed = text != m_notified;
        m_notified = text;
        return changed;
    }
    void Heard(const QString& text) { m_notified = text; }
    State validate(QString& input, int& pos) const override {
        const qsizetype inserted = std::clamp<qsizetype>(input.size() - m_committed.size(), 0, pos);
        if (inserted > 0 && (ctl::StyleOf(m_hwnd) & ES_NUMBER) &&
            !AllDigits(input.mid(pos - inserted, inserted)))
            return Invalid;
        const UINT limit = LimitOf(qobject_cast<QWidget*>(parent()));
        if (limit && inserted > 0 && input.size() > static_cast<qsizetype>(limit)) {
            qsizetype excess =
                std::min(inserted, input.size() - std::max<qsizetype>(limit, m_committed.size()));
            if (excess > 0) {
                input.remove(pos - excess, excess);
                pos -= static_cast<int>(excess);
            }
        }
        m_committed = input;
        return Acceptable;
    }

private:
    HWND m_hwnd;
    mutable QString m_committed;
    QString m_notified;
};

// The text box keeps the limit and ES_NUMBER against typing and pasting (a plain-text edit has neither).
class TextBox final : public QPlainTextEdit {
public:
    explicit TextBox(HWND h) : m_hwnd(h) {}

    // Characters as the window text counts them: a line break is CR LF.
    static int WindowLength(const QString& s) { return static_cast<int>(s.size() + s.count(u'\n')); }
    // The room left for new text in place of the selection.
    int Room() const {
        UINT limit = LimitOf(this);
        if (!limit) return INT_MAX;
        QTextCursor c = textCursor();
        int used = WindowLength(toPlainText()) - WindowLength(c.selectedText().replace(QChar(0x2029), u'\n'));
        return std::max(0, static_cast<int>(limit) - used);
    }

protected:
    void keyPressEvent(QKeyEvent* e) override {
        QString text = e->text();
        bool printable = !text.isEmpty() && (text[0].isPrint() || text[0] == u'\r');
        if (printable && !isReadOnly()) {
            if (text[0] == u'\r') text = QStringLiteral("\n");
            if ((ctl::StyleOf(m_hwnd) & ES_NUMBER) && !AllDigits(text)) return;
            if (WindowLength(text) > Room()) return;
        }
        QPlainTextEdit::keyPressEvent(e);
    }
    void insertFromMimeData(const QMimeData* source) override {
        QString text = source->text();
        text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        if ((ctl::StyleOf(m_hwnd) & ES_NUMBER) && !AllDigits(text)) return;
        int room = Room();
        while (WindowLength(text) > room) text.chop(1);
        if (!text.isEmpty()) textCursor().insertText(text);
    }

private:
    HWND m_hwnd;
};

QLineEdit* LineOf(HWND h) {
    return ctl::HostedAs<QLineEdit>(h);
}
TextBox* BoxOf(HWND h) {
    return ctl::HostedAs<TextBox>(h);
}

QString ToQt(const std::wstring& s) {
    return QtText(s).replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
}

std::wstring WindowTextOf(HWND h) {
    if (QLineEdit* e = LineOf(h)) return e->text().toStdWString();
    if (TextBox* b = BoxOf(h)) return b->toPlainText().replace(u'\n', QStringLiteral("\r\n")).toStdWString();
    return {};
}

// Positions in the window text (CR LF counts two) and in the widget's text (one).
int ToWindowPos(const QString& text, int pos) {
    return pos + static_cast<int>(text.left(pos).count(u'\n'));
}
int FromWindowPos(const QString& text, int pos) {
    int q = 0;
    for (int w = 0; q < text.size() && w < pos; ++q) w += text[q] == u'\n' ? 2 : 1;
    return q;
}

void MakeWidget(HWND h, DWORD style, const std::wstring& text) {
    if (IsTextBox(style)) {
        auto* box = new TextBox(h);
        box->setVerticalScrollBarPolicy((style & WS_VSCROLL) ? Qt::ScrollBarAlwaysOn
                                                             : Qt::ScrollBarAlwaysOff);
        box->setHorizontalScrollBarPolicy((style & WS_HSCROLL) ? Qt::ScrollBarAlwaysOn
                                                               : Qt::ScrollBarAlwaysOff);
        box->setLineWrapMode((style & (WS_HSCROLL | ES_AUTOHSCROLL)) ? QPlainTextEdit::NoWrap
                                                                     : QPlainTextEdit::WidgetWidth);
        box->setReadOnly(style & ES_READONLY);
        box->setTabChangesFocus(true);
        if (!ctl::HasEdge(h)) box->setFrameShape(QFrame::NoFrame);
        box->setPlainText(ToQt(text));
        QObject::connect(box, &QPlainTextEdit::textChanged, box, [h] { ctl::NotifyParent(h, EN_CHANGE); });
        ctl::Host(h, box);
        return;
    }
    auto* line = new QLineEdit;
    line->setFrame(ctl::HasEdge(h));
    line->setReadOnly(style & ES_READONLY);
    auto* rules = new EditRules(h, line);
    line->setValidator(rules);
    if (style & ES_PASSWORD) line->setEchoMode(QLineEdit::Password);
    Qt::Alignment align = (style & ES_CENTER)  ? Qt::AlignHCenter
                          : (style & ES_RIGHT) ? Qt::AlignRight
                                               : Qt::AlignLeft;
    line->setAlignment(align | Qt::AlignVCenter);
    rules->ProgramText(QtText(text));
    line->setText(QtText(text));
    rules->Heard(line->text());
    QObject::connect(line, &QLineEdit::textEdited, line, [h, rules](const QString& now) {
        if (rules->Changed(now)) ctl::NotifyParent(h, EN_CHANGE);
    });
    ctl::Host(h, line);
}

// The program's own change of the text: no notification.
void SetTextOf(HWND h, const std::wstring& text) {
    if (QLineEdit* e = LineOf(h)) {
        QSignalBlocker block(e);
        auto* rules = const_cast<EditRules*>(dynamic_cast<const EditRules*>(e->validator()));
        if (rules) rules->ProgramText(QtText(text));
        e->setText(QtText(text));
        if (rules) rules->Heard(e->text());
    } else if (TextBox* b = BoxOf(h)) {
        QSignalBlocker block(b);
        b->setPlainText(ToQt(text));
    }
}

// The system's colours for the edit's state, until a paint asks the parent.
void DefaultColours(HWND h) {
    bool plain = (ctl::StyleOf(h) & ES_READONLY) || !::IsWindowEnabled(h);
    ctl::S_Colours c;
    c.text = GetSysColor(COLOR_WINDOWTEXT);
    c.back = GetSysColor(plain ? COLOR_BTNFACE : COLOR_WINDOW);
    ctl::ApplyColours(ctl::Hosted(h), c, true);
}

// Focus changes reach the parent as EN_SETFOCUS and EN_KILLFOCUS.
LRESULT NotifyFocus(HWND h, UINT code) {
    ctl::NotifyParent(h, code);
    return 0;
}

// WM_GETTEXT: at most size - 1 characters and the terminating zero; the count copied.
LRESULT CopyOut(const std::wstring& text, WPARAM size, LPTSTR buf) {
    if (!buf || size == 0) return 0;
    std::size_t n = std::min<std::size_t>(text.size(), size - 1);
    std::copy_n(text.data(), n, buf);
    buf[n] = 0;
    return static_cast<LRESULT>(n);
}

// Return belongs to an edit that wants it (a one-line ES_WANTRETURN field swallows it).
LRESULT DialogCode(DWORD style, WPARAM key) {
    UINT code = DLGC_WANTCHARS | DLGC_HASSETSEL | DLGC_WANTARROWS;
    if (key == VK_RETURN && (style & (ES_MULTILINE | ES_WANTRETURN)) == (ES_MULTILINE | ES_WANTRETURN))
        code |= DLGC_WANTALLKEYS;
    return code;
}

// EM_SETSEL: a negative start removes the selection; a negative end or one past the text selects to the end.
LRESULT SelectRange(HWND h, int start, int end) {
    if (QLineEdit* e = LineOf(h)) {
        QSignalBlocker block(e);
        int n = static_cast<int>(e->text().size());
        if (start < 0) {
            e->deselect();
            return 0;
        }
        if (end < 0 || end > n) end = n;
        start = std::min(start, n);
        e->setSelection(start, end - start);
    } else if (TextBox* b = BoxOf(h)) {
        QSignalBlocker block(b);
        QString text = b->toPlainText();
        QTextCursor c = b->textCursor();
        if (start < 0) {
            c.clearSelection();
        } else {
            int qs = FromWindowPos(text, start),
                qe = end < 0 ? static_cast<int>(text.size()) : FromWindowPos(text, end);
            c.setPosition(qs);
            c.setPosition(qe, QTextCursor::KeepAnchor);
        }
        b->setTextCursor(c);
    }
    return 0;
}

// EM_GETSEL: start and end of the selection (both the caret without one).
LRESULT SelectionOf(HWND h) {
    int a = 0, b = 0;
    if (QLineEdit* e = LineOf(h)) {
        a = b = e->cursorPosition();
        if (e->hasSelectedText()) {
            a = e->selectionStart();
            b = e->selectionEnd();
        }
    } else if (TextBox* box = BoxOf(h)) {
        QString text = box->toPlainText();
        QTextCursor c = box->textCursor();
        a = ToWindowPos(text, c.selectionStart());
        b = ToWindowPos(text, c.selectionEnd());
    }
    return MAKELONG(static_cast<WORD>(a), static_cast<WORD>(b));
}

// EM_REPLACESEL: the program's own insertion, within the limit, without notifying.
LRESULT ReplaceSelection(HWND h, LPCTSTR replacement) {
    QString text = QtText(replacement ? replacement : L"");
    if (QLineEdit* e = LineOf(h)) {
        QSignalBlocker block(e);
        e->insert(text);
        if (auto* rules = const_cast<EditRules*>(dynamic_cast<const EditRules*>(e->validator())))
            rules->Heard(e->text());
    } else if (TextBox* b = BoxOf(h)) {
        QSignalBlocker block(b);
        text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        int room = b->Room();
        while (TextBox::WindowLength(text) > room) text.chop(1);
        b->textCursor().insertText(text);
    }
    return 0;
}

LRESULT StoreLimit(HWND h, UINT limit) {
    if (QWidget* w = ctl::Hosted(h)) w->setProperty(kLimitProperty, limit);
    return 0;
}

// WM_CUT, WM_COPY, WM_PASTE as the user's own: the widget's signals reach the parent.
LRESULT ClipboardAction(HWND h, UINT message) {
    if (QLineEdit* e = LineOf(h)) {
        if (message == WM_CUT) e->cut();
        if (message == WM_COPY) e->copy();
        if (message == WM_PASTE) e->paste();
    } else if (TextBox* b = BoxOf(h)) {
        if (message == WM_CUT) b->cut();
        if (message == WM_COPY) b->copy();
        if (message == WM_PASTE) b->paste();
    }
    return 0;
}

} // namespace

void CEdit::SetSel(int nStartChar, int nEndChar, BOOL) {
    SendMessage(EM_SETSEL, static_cast<WPARAM>(nStartChar), static_cast<LPARAM>(nEndChar));
}

void CEdit::GetSel(int& nStartChar, int& nEndChar) const {
    DWORD r = static_cast<DWORD>(::SendMessage(m_hWnd, EM_GETSEL, 0, 0));
    nStartChar = LOWORD(r);
    nEndChar = HIWORD(r);
}

void CEdit::ReplaceSel(LPCTSTR lpszNewText, BOOL bCanUndo) {
    SendMessage(EM_REPLACESEL, bCanUndo, reinterpret_cast<LPARAM>(lpszNewText ? lpszNewText : L""));
}

BOOL CEdit::SetReadOnly(BOOL bReadOnly) {
    return static_cast<BOOL>(SendMessage(EM_SETREADONLY, bReadOnly, 0));
}

void CEdit::LimitText(int nChars) {
    SendMessage(EM_LIMITTEXT, static_cast<WPARAM>(std::max(nChars, 0)), 0);
}

void CEdit::Copy() {
    SendMessage(WM_COPY, 0, 0);
}

void CEdit::Paste() {
    SendMessage(WM_PASTE, 0, 0);
}

void CEdit::CreateWidget(LPCTSTR text) {
    MakeWidget(m_hWnd, GetStyle(), text);
    DefaultColours(m_hWnd);
}

void CEdit::ShowText(LPCTSTR text) {
    SetTextOf(m_hWnd, text);
}

// The parent's colours, asked on each paint as Windows asks them: a read-only or disabled edit asks as a
// static does.
void CEdit::TakeColours() {
    HWND h = m_hWnd;
    QWidget* w = ctl::Hosted(h);
    if (!w) return;
    bool plain = (GetStyle() & ES_READONLY) || !::IsWindowEnabled(h);
    ctl::S_Colours c =
        ctl::AskColours(h, plain ? WM_CTLCOLORSTATIC : WM_CTLCOLOREDIT,
                        plain ? CTLCOLOR_STATIC : CTLCOLOR_EDIT, plain ? COLOR_BTNFACE : COLOR_WINDOW);
    ctl::ApplyColours(w, c, true);
}

LRESULT CEdit::OnSetReadOnly(BOOL readOnly) {
    ModifyStyle(readOnly ? 0 : ES_READONLY, readOnly ? ES_READONLY : 0);
    if (QLineEdit* e = LineOf(m_hWnd)) e->setReadOnly(readOnly);
    if (TextBox* b = BoxOf(m_hWnd)) b->setReadOnly(readOnly);
    DefaultColours(m_hWnd);
    Invalidate();
    return TRUE;
}

LRESULT CEdit::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    HWND h = m_hWnd;
    switch (message) {
    case WM_GETTEXT:
        return CopyOut(WindowTextOf(h), wParam, reinterpret_cast<LPTSTR>(lParam));
    case WM_GETTEXTLENGTH:
        return static_cast<LRESULT>(WindowTextOf(h).size());
    case WM_GETDLGCODE:
        return DialogCode(GetStyle(), wParam);
    case WM_SETFOCUS:
        return NotifyFocus(h, EN_SETFOCUS);
    case WM_KILLFOCUS:
        return NotifyFocus(h, EN_KILLFOCUS);
    case EM_SETSEL:
        return SelectRange(h, static_cast<int>(wParam), static_cast<int>(lParam));
    case EM_GETSEL:
        return SelectionOf(h);
    case EM_REPLACESEL:
        return ReplaceSelection(h, reinterpret_cast<LPCTSTR>(lParam));
    case EM_SETREADONLY:
        return OnSetReadOnly(static_cast<BOOL>(wParam));
    case EM_LIMITTEXT:
        return StoreLimit(h, static_cast<UINT>(wParam));
    case EM_GETLIMITTEXT:
        return LimitOf(ctl::Hosted(h));
    case WM_CUT:
    case WM_COPY:
    case WM_PASTE:
        return ClipboardAction(h, message);
    default:
        return CHostedCtrl::DefWindowProc(message, wParam, lParam);
    }
}
