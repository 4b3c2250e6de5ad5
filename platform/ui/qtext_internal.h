// Texts handed to Qt widgets: wide text as a QString, each escaped byte of a file name that is no UTF-8
// (sys/utf8.h) shown as U+FFFD. Private to platform/.
#pragma once

#include "sys/utf8.h"

#include <QString>

#include <string>
#include <string_view>

// A path as Qt gives it (a file dialog's choice: Qt decodes file names as UTF-8, bytes that are no UTF-8 as
// U+FFFD) back as the path of the file it names, in the wide form that keeps such bytes: each part holding a
// U+FFFD is looked up among its folder's entries by the name Qt shows for them; a part that no single entry
// matches (a new file's name) stays as written.
std::wstring PathFromQt(const QString& path);

inline QString QtText(std::wstring_view text) {
    const std::wstring shown = ShownText(text);
    return QString::fromWCharArray(shown.data(), static_cast<qsizetype>(shown.size()));
}
