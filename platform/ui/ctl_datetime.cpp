/*
 * Runs a date or time picker as a QDateTimeEdit hosted in the control's window. Calls from the
 * program travel as DTM_ messages: the public methods pack their arguments and send, and
 * DefWindowProc finds the hosted edit and hands it to a helper that converts between SYSTEMTIME
 * and QDateTime. User changes go the other way, from Qt's dateTimeChanged signal to a
 * DTN_DATETIMECHANGE for the parent. The helpers that store a value or a range block that signal,
 * so the program's own changes stay silent.
 */
#include "ui/ctl_datetime.h"

#include "app/oledatetime.h"
#include "ui/ctl_host.h"

#include <QCalendarWidget>
#include <QDateTimeEdit>
#include <QLineEdit>
#include <QMouseEvent>
#include <QSignalBlocker>

namespace {

QDateTimeEdit* EditOf(HWND h) {
    return ctl::HostedAs<QDateTimeEdit>(h);
}

// The day of the week is not read. An impossible date or time, such as 30 February or hour 24,
// gives an invalid QDateTime, which the callers test for.
QDateTime ToQt(const SYSTEMTIME& st) {
    QDate d(st.wYear, st.wMonth, st.wDay);
    QTime t(st.wHour, st.wMinute, st.wSecond, st.wMilliseconds);
    return d.isValid() && t.isValid() ? QDateTime(d, t) : QDateTime();
}

SYSTEMTIME FromQt(const QDateTime& dt) {
    SYSTEMTIME st{};
    QDate d = dt.date();
    QTime t = dt.time();
    st.wYear = static_cast<WORD>(d.year());
    st.wMonth = static_cast<WORD>(d.month());
    // Qt numbers Monday 1 to Sunday 7; the remainder turns Sunday into 0 and leaves the other days
    // as they are.
    st.wDayOfWeek = static_cast<WORD>(d.dayOfWeek() % 7);
    st.wDay = static_cast<WORD>(d.day());
    st.wHour = static_cast<WORD>(t.hour());
    st.wMinute = static_cast<WORD>(t.minute());
    st.wSecond = static_cast<WORD>(t.second());
    st.wMilliseconds = static_cast<WORD>(t.msec());
    return st;
}

// A click in the text selects the field under it, as the system's picker does, so that digits typed next
// replace that field (Qt only places the cursor, and a full field takes no more digits). After Qt's own
// handling of the press, which moves the current field to the cursor.
class ClickSelectsField final : public QObject {
public:
    explicit ClickSelectsField(QDateTimeEdit* edit) : QObject(edit), m_edit(edit) {}

protected:
    bool eventFilter(QObject* o, QEvent* e) override {
        // A filter sees the press before the line edit does, so the selection is queued to run
        // once the press has been handled. With the edit as context, the queued call is dropped if
        // the edit is destroyed first.
        if (e->type() == QEvent::MouseButtonPress && static_cast<QMouseEvent*>(e)->button() == Qt::LeftButton)
            QMetaObject::invokeMethod(
                m_edit, [edit = m_edit] { edit->setSelectedSection(edit->currentSection()); },
                Qt::QueuedConnection);
        return QObject::eventFilter(o, e);
    }

private:
    QDateTimeEdit* m_edit;
};

// DTS_TIMEFORMAT (0x0009) contains the DTS_UPDOWN bit, so the whole mask is compared: a date
// picker with arrows (0x0001) would pass a plain non-zero test.
bool IsTime(DWORD style) {
    return (style & DTS_TIMEFORMAT) == DTS_TIMEFORMAT;
}

QString DefaultFormat(DWORD style) {
    if (IsTime(style)) return QStringLiteral("HH:mm:ss");
    return QString::fromStdWString(UserDateFormat(style & DTS_LONGDATEFORMAT));
}

// The picker's own format letters as Qt's: the same, but "tt"/"t" mark AM/PM.
QString QtFormat(const std::wstring& format) {
    QString in = QString::fromStdWString(format), out;
    // Quoted text is copied unchanged, quotes included, so a "t" inside it stays a letter. "hh:mm
    // tt" becomes "hh:mm AP".
    bool quoted = false;
    for (qsizetype i = 0; i < in.size(); ++i) {
        QChar c = in[i];
        if (c == u'\'') quoted = !quoted;
        if (!quoted && c == u't') {
            bool two = i + 1 < in.size() && in[i + 1] == u't';
            out += two ? QStringLiteral("AP") : QStringLiteral("A");
            if (two) ++i;
            continue;
        }
        out += c;
    }
    return out;
}

LRESULT TellTime(QDateTimeEdit* edit, SYSTEMTIME* out) {
    if (!edit || !out) return GDT_ERROR;
    *out = FromQt(edit->dateTime());
    return GDT_VALID;
}

// Only GDT_VALID is accepted: the control has no empty state, so GDT_NONE is refused like a null
// pointer.
LRESULT StoreTime(QDateTimeEdit* edit, DWORD style, WPARAM flag, const SYSTEMTIME* time) {
    if (!edit || !time || flag != GDT_VALID) return FALSE;
    QDateTime value = ToQt(*time);
    if (!value.isValid()) return FALSE;
    QSignalBlocker block(edit);
    if (IsTime(style)) {
        // A time picker keeps the date it is given: Qt holds a time-only edit to one date.
        if (value.time() < edit->minimumTime() || value.time() > edit->maximumTime()) return FALSE;
        // The one-day range moves to the new date before the value is set, or Qt would hold the
        // value to the old date. A picker on 1 March given 5 March 14:30 first gets the range 5
        // March to 5 March.
        edit->setDateRange(value.date(), value.date());
    } else if (value < edit->minimumDateTime() || value > edit->maximumDateTime()) {
        // Refused here because Qt would otherwise move the value to the nearest end of the range.
        return FALSE;
    }
    edit->setDateTime(value);
    return TRUE;
}

// Both flags are returned even if no range was set, as a Qt edit has two ends at all times; its
// own defaults are then reported.
LRESULT TellRange(QDateTimeEdit* edit, SYSTEMTIME* range) {
    if (!edit || !range) return 0;
    range[0] = FromQt(edit->minimumDateTime());
    range[1] = FromQt(edit->maximumDateTime());
    return GDTR_MIN | GDTR_MAX;
}

// An end without its flag stays as it was. Qt moves a current value that falls outside the new
// range into it, and the parent is not told.
LRESULT StoreRange(QDateTimeEdit* edit, WPARAM which, const SYSTEMTIME* range) {
    if (!edit || !range) return FALSE;
    QSignalBlocker block(edit);
    if (which & GDTR_MIN) {
        QDateTime v = ToQt(range[0]);
        if (!v.isValid()) return FALSE;
        edit->setMinimumDateTime(v);
    }
    if (which & GDTR_MAX) {
        QDateTime v = ToQt(range[1]);
        if (!v.isValid()) return FALSE;
        edit->setMaximumDateTime(v);
    }
    return TRUE;
}

// NULL: the style's own format again.
LRESULT StoreFormat(QDateTimeEdit* edit, DWORD style, LPCTSTR format) {
    if (!edit) return FALSE;
    edit->setDisplayFormat(format ? QtFormat(format) : DefaultFormat(style));
    return TRUE;
}

} // namespace

BOOL CDateTimeCtrl::SetTime(const SYSTEMTIME* pTimeNew) {
    return static_cast<BOOL>(SendMessage(DTM_SETSYSTEMTIME, GDT_VALID, reinterpret_cast<LPARAM>(pTimeNew)));
}

DWORD CDateTimeCtrl::GetTime(LPSYSTEMTIME pTimeDest) const {
    return static_cast<DWORD>(
        ::SendMessage(m_hWnd, DTM_GETSYSTEMTIME, 0, reinterpret_cast<LPARAM>(pTimeDest)));
}

BOOL CDateTimeCtrl::SetRange(const SYSTEMTIME* pMinRange, const SYSTEMTIME* pMaxRange) {
    SYSTEMTIME range[2]{};
    DWORD flags = 0;
    // A slot left zeroed has no flag, so StoreRange does not read it.
    if (pMinRange) range[0] = *pMinRange, flags |= GDTR_MIN;
    if (pMaxRange) range[1] = *pMaxRange, flags |= GDTR_MAX;
    return static_cast<BOOL>(SendMessage(DTM_SETRANGE, flags, reinterpret_cast<LPARAM>(range)));
}

BOOL CDateTimeCtrl::SetFormat(LPCTSTR pstrFormat) {
    return static_cast<BOOL>(SendMessage(DTM_SETFORMATW, 0, reinterpret_cast<LPARAM>(pstrFormat)));
}

void CDateTimeCtrl::CreateWidget(LPCTSTR) {
    // The signal handler below captures the window handle, not this object, since the widget
    // belongs to the window and may outlive the C++ object bound to it.
    HWND h = m_hWnd;
    DWORD style = GetStyle();
    auto* e = new QDateTimeEdit(QDateTime::currentDateTime());
    e->setDisplayFormat(DefaultFormat(style));
    // A time picker has arrows; a date picker drops a calendar down (DTS_UPDOWN: arrows instead).
    e->setCalendarPopup(!IsTime(style) && !(style & DTS_UPDOWN));
    e->setButtonSymbols(e->calendarPopup() ? QAbstractSpinBox::NoButtons : QAbstractSpinBox::UpDownArrows);
    // Qt gives a calendar only when the popup is on and the format shows a date, so both are set
    // before this; a time picker gets null.
    if (QCalendarWidget* calendar = e->calendarWidget()) calendar->setGridVisible(false);
    // The filter goes on the inner line edit because that child, not the date-time edit, receives
    // clicks in the text.
    if (auto* line = e->findChild<QLineEdit*>()) line->installEventFilter(new ClickSelectsField(e));
    // Connected after the starting value is set, so creation notifies nothing.
    QObject::connect(e, &QDateTimeEdit::dateTimeChanged, e, [h](const QDateTime& value) {
        NMDATETIMECHANGE nm{};
        nm.dwFlags = GDT_VALID;
        nm.st = FromQt(value);
        ctl::NotifyParentNm(h, nm.nmhdr, DTN_DATETIMECHANGE);
    });
    ctl::Host(h, e);
}

LRESULT CDateTimeCtrl::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    // Looked up for each message and null while no edit is hosted, as during creation; the helpers
    // test for it.
    QDateTimeEdit* edit = EditOf(m_hWnd);
    switch (message) {
    case DTM_GETSYSTEMTIME:
        return TellTime(edit, reinterpret_cast<SYSTEMTIME*>(lParam));
    case DTM_SETSYSTEMTIME:
        return StoreTime(edit, GetStyle(), wParam, reinterpret_cast<const SYSTEMTIME*>(lParam));
    case DTM_GETRANGE:
        return TellRange(edit, reinterpret_cast<SYSTEMTIME*>(lParam));
    case DTM_SETRANGE:
        return StoreRange(edit, wParam, reinterpret_cast<const SYSTEMTIME*>(lParam));
    case DTM_SETFORMATW:
        return StoreFormat(edit, GetStyle(), reinterpret_cast<LPCTSTR>(lParam));
    default:
        return CHostedCtrl::DefWindowProc(message, wParam, lParam);
    }
}
