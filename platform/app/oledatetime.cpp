/*
 * Checks date and time fields through Qt and writes them out with the system locale's patterns,
 * adjusted first by the two format helpers. SetDateTime decides the status, and Format consults
 * that status before it builds any Qt value.
 */
#include "app/oledatetime.h"

#include <QDate>
#include <QLocale>
#include <QRegularExpression>
#include <QTime>

namespace {

// The locale's long time format without its time-zone letters: Windows' default time shows seconds and
// no zone.
QString TimeFormat(const QLocale& locale) {
    QString format = locale.timeFormat(QLocale::LongFormat);
    // Only a zone at either end is cut, together with its spaces: "HH:mm:ss t" becomes "HH:mm:ss".
    format.remove(QRegularExpression(QStringLiteral("\\s*t+\\s*$")));
    format.remove(QRegularExpression(QStringLiteral("^\\s*t+\\s*")));
    if (!format.contains(QLatin1Char('s')))
        format = locale.timeFormat(QLocale::ShortFormat) + QStringLiteral(":ss");
    return format.trimmed();
}

// The locale's date format with the year in four digits: stamps run past the end of a century.
QString DateFormat(const QLocale& locale, QLocale::FormatType type = QLocale::ShortFormat) {
    QString format = locale.dateFormat(type);
    // The test keeps a four-digit pattern from being doubled to eight letters; "dd.MM.yy" becomes
    // "dd.MM.yyyy".
    if (!format.contains(QStringLiteral("yyyy")))
        format.replace(QStringLiteral("yy"), QStringLiteral("yyyy"));
    return format;
}

CString FromQt(const QString& text) {
    return CString(text.toStdWString());
}

} // namespace

std::wstring UserDateFormat(bool longFormat) {
    return DateFormat(QLocale(), longFormat ? QLocale::LongFormat : QLocale::ShortFormat).toStdWString();
}

// The result is dropped here, so a caller learns of bad fields from GetStatus.
COleDateTime::COleDateTime(int year, int month, int day, int hour, int minute, int second) {
    SetDateTime(year, month, day, hour, minute, second);
}

int COleDateTime::SetDateTime(int year, int month, int day, int hour, int minute, int second) {
    // The fields are stored before the check, so the getters return rejected values too.
    m_year = year, m_month = month, m_day = day, m_hour = hour, m_minute = minute, m_second = second;
    // QDate knows leap years: 29 February 2023 is invalid and returns 1.
    const bool ok = year >= 100 && year <= 9999 && QDate::isValid(year, month, day) &&
                    QTime::isValid(hour, minute, second);
    m_status = ok ? valid : invalid;
    return ok ? 0 : 1;
}

CString COleDateTime::Format(DWORD dwFlags, LCID) const {
    if (m_status != valid) return CString(L"Invalid DateTime");
    const QLocale locale = QLocale::system();
    const QDate date(m_year, m_month, m_day);
    const QTime time(m_hour, m_minute, m_second);
    // The time flag is tested first, so with both flags set only the time comes out.
    if (dwFlags & VAR_TIMEVALUEONLY) return FromQt(locale.toString(time, TimeFormat(locale)));
    if (dwFlags & VAR_DATEVALUEONLY) return FromQt(locale.toString(date, DateFormat(locale)));
    return FromQt(locale.toString(date, DateFormat(locale)) + QLatin1Char(' ') +
                  locale.toString(time, TimeFormat(locale)));
}
