/*
 * Turns a path decoded by Qt back into the wide form without losing bytes Qt could not show. A
 * path free of U+FFFD converts directly; any other is rebuilt as bytes part by part, the parts
 * resolved so far naming the folder in which the next damaged one is looked up.
 */
#include "ui/qtext_internal.h"

#include <QFile>
#include <QStringList>

#include <dirent.h>

namespace {

constexpr QChar kReplacement(0xFFFD);

// The one entry of a folder that Qt shows as `shown`, else empty.
std::string EntryShownAs(const std::string& folder, const QString& shown) {
    DIR* d = ::opendir(folder.empty() ? "." : folder.c_str());
    if (!d) return {};
    std::string found;
    int matches = 0;
    while (const dirent* e = ::readdir(d)) {
        if (QFile::decodeName(e->d_name) != shown) continue;
        found = e->d_name;
        ++matches;
    }
    ::closedir(d);
    // Entries with different bad bytes can look the same once decoded, so a tie gives empty
    // instead of a guess.
    return matches == 1 ? found : std::string();
}

} // namespace

std::wstring PathFromQt(const QString& path) {
    if (!path.contains(kReplacement)) return path.toStdWString();
    const QStringList parts = path.split(QLatin1Char('/'));
    std::string bytes;
    for (qsizetype i = 0; i < parts.size(); ++i) {
        const QString& part = parts[i];
        const std::string folder = bytes;
        if (i > 0) bytes += '/';
        if (part.contains(kReplacement)) {
            const std::string entry = EntryShownAs(i > 0 ? bytes : folder, part);
            if (!entry.empty()) {
                bytes += entry;
                continue;
            }
        }
        bytes += QFile::encodeName(part).toStdString();
    }
    return WideFromUtf8(bytes);
}
