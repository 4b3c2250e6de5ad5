// The profile's text: parsing and writing the INI format, and the rules for names and numbers. Standard C++
// (the readers library): fuzzed apart from the file that holds it.
#include "app/profile.h"
#include "sys/utf8.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <iterator>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace {

std::string LowerAscii(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

std::string_view TrimBlanks(std::string_view s) {
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
    while (!s.empty() && blank(s.front())) s.remove_prefix(1);
    while (!s.empty() && blank(s.back())) s.remove_suffix(1);
    return s;
}

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

std::string Unescape(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] != '\\' || i + 1 == s.size()) {
            out.push_back(s[i]);
            continue;
        }
        const char next = s[++i];
        if (next == 'x' && i + 2 < s.size() && HexValue(s[i + 1]) >= 0 && HexValue(s[i + 2]) >= 0) {
            out.push_back(static_cast<char>(HexValue(s[i + 1]) * 16 + HexValue(s[i + 2])));
            i += 2;
        } else if (next == 'n')
            out.push_back('\n');
        else if (next == 'r')
            out.push_back('\r');
        else if (next == '\\')
            out.push_back('\\');
        else
            out.append({'\\', next});
    }
    return out;
}

std::string Escape(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    // Blanks and tabs at the end would be trimmed away with the line's: they are written as "\x20" and
    // "\x09" ("scan.dez " must come back as it went).
    std::size_t kept = s.size();
    while (kept > 0 && (s[kept - 1] == ' ' || s[kept - 1] == '\t')) --kept;
    // Bytes that are no valid UTF-8 (a file name on Linux may hold any) are written as "\xHH", so that the
    // file stays text and the value comes back byte for byte.
    for (const wchar_t c : WideFromUtf8(s.substr(0, kept))) {
        if (IsEscapedByte(c)) {
            static constexpr char kHex[] = "0123456789ABCDEF";
            const auto byte = static_cast<unsigned>(c - kEscapedByteBase);
            out += {'\\', 'x', kHex[byte >> 4], kHex[byte & 15]};
        } else if (c == L'\\') {
            out += "\\\\";
        } else if (c == L'\n') {
            out += "\\n";
        } else if (c == L'\r') {
            out += "\\r";
        } else {
            out += Utf8FromWide(std::wstring_view(&c, 1));
        }
    }
    for (const char c : s.substr(kept)) out += c == ' ' ? "\\x20" : "\\x09";
    return out;
}

} // namespace

bool EqualProfileNames(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

namespace {

// One line of a profile as the reader sees it.
struct S_ProfileLine {
    enum E_Kind { Other, Header, Value };
    std::string_view whole; // with its line break
    E_Kind kind = Other;
    // Header: the section's name, empty for a header that opens no section (values after it are skipped).
    // Value: the name of the section it belongs to.
    std::string_view section;
    std::string_view name, value; // Value: its name and its text as written (after the '=')
};

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// The lines of a profile's text (a UTF-8 byte-order mark at its start excluded), classified: blank lines,
// comments and lines that are neither a header nor name=value in a section are Other.
std::vector<S_ProfileLine> ProfileLines(std::string_view text) {
    if (text.starts_with(kByteOrderMark)) text.remove_prefix(kByteOrderMark.size());
    std::vector<S_ProfileLine> lines;
    std::string_view section;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        S_ProfileLine line;
        line.whole = text.substr(0, end == std::string_view::npos ? text.size() : end + 1);
        text.remove_prefix(line.whole.size());
        const std::string_view content = TrimBlanks(
            line.whole.substr(0, end == std::string_view::npos ? line.whole.size() : line.whole.size() - 1));
        if (content.empty() || content.front() == ';' || content.front() == '#') {
        } else if (content.front() == '[') {
            const std::size_t close = content.rfind(']');
            section = close == std::string_view::npos ? std::string_view()
                                                      : TrimBlanks(content.substr(1, close - 1));
            line.kind = S_ProfileLine::Header;
            line.section = section;
        } else if (const std::size_t equals = content.find('=');
                   !section.empty() && equals != std::string_view::npos &&
                   !TrimBlanks(content.substr(0, equals)).empty()) {
            line.kind = S_ProfileLine::Value;
            line.section = section;
            line.name = TrimBlanks(content.substr(0, equals));
            line.value = content.substr(equals + 1);
        }
        lines.push_back(line);
    }
    return lines;
}

// The line break of a line, empty for a last line without one.
std::string_view LineBreak(std::string_view whole) {
    return whole.ends_with("\r\n") ? "\r\n" : whole.ends_with('\n') ? "\n" : "";
}

// The line break that the file's lines use: that of its first line with one; a line feed when none has.
std::string_view FileLineBreak(const std::vector<S_ProfileLine>& lines) {
    for (const S_ProfileLine& l : lines)
        if (!LineBreak(l.whole).empty()) return LineBreak(l.whole);
    return "\n";
}

} // namespace

S_ProfileData ParseProfile(std::string_view text) {
    S_ProfileData data;
    // Names seen, folded to lower case: sections, and values per section (first of duplicates wins).
    std::unordered_map<std::string, std::size_t> sectionIndex;
    std::vector<std::unordered_set<std::string>> seenValues;
    std::size_t current = std::string::npos;
    for (const S_ProfileLine& line : ProfileLines(text)) {
        if (line.kind == S_ProfileLine::Header) {
            current = std::string::npos;
            if (line.section.empty()) continue;
            const auto [it, added] = sectionIndex.emplace(LowerAscii(line.section), data.size());
            if (added) {
                data.push_back(S_ProfileSection{std::string(line.section), {}});
                seenValues.emplace_back();
            }
            current = it->second;
        } else if (line.kind == S_ProfileLine::Value &&
                   seenValues[current].insert(LowerAscii(line.name)).second) {
            data[current].values.emplace_back(std::string(line.name), Unescape(line.value));
        }
    }
    return data;
}

std::string EditProfile(std::string_view text, std::string_view section, std::string_view name,
                        const std::optional<std::string>& value) {
    const std::vector<S_ProfileLine> lines = ProfileLines(text);
    const auto isHeader = [&](const S_ProfileLine& l) {
        return l.kind == S_ProfileLine::Header && EqualProfileNames(l.section, section);
    };
    const auto isValue = [&](const S_ProfileLine& l) {
        return l.kind == S_ProfileLine::Value && EqualProfileNames(l.section, section) &&
               EqualProfileNames(l.name, name);
    };
    std::string out(text.substr(0, text.starts_with(kByteOrderMark) ? kByteOrderMark.size() : 0));
    out.reserve(text.size() + section.size() + name.size() + (value ? 2 * value->size() : 0) + 8);

    if (!value) {
        // The value goes wherever it stands (a later duplicate would come into force); a whole section goes
        // with every line up to the next header.
        bool inRemovedSection = false;
        for (const S_ProfileLine& l : lines) {
            if (l.kind == S_ProfileLine::Header) inRemovedSection = name.empty() && isHeader(l);
            if (!inRemovedSection && (name.empty() || !isValue(l))) out += l.whole;
        }
        return out;
    }

    const std::string written = Escape(*value);
    const auto found = std::find_if(lines.begin(), lines.end(), isValue);
    if (found != lines.end() && Unescape(found->value) == *value) return std::string(text);
    // A new value goes after the last value of the section's first stretch, else after its header.
    auto after = lines.end();
    if (found == lines.end()) {
        after = std::find_if(lines.begin(), lines.end(), isHeader);
        for (auto it = after; it != lines.end() && ++it != lines.end() && it->kind != S_ProfileLine::Header;)
            if (it->kind == S_ProfileLine::Value) after = it;
    }
    const std::string_view lineBreak = FileLineBreak(lines);
    for (auto it = lines.begin(); it != lines.end(); ++it) {
        if (it == found) {
            // The name and its spacing stay as written; only the text after '=' changes. Blanks after the old
            // text go with it (the reader trimmed them).
            const std::size_t at = static_cast<std::size_t>(it->value.data() - it->whole.data());
            out.append(it->whole.substr(0, at)).append(written);
            for (const char c : it->whole.substr(at + it->value.size()))
                if (c != ' ' && c != '\t') out += c;
            continue;
        }
        out += it->whole;
        if (it == after) {
            const std::string_view own = LineBreak(it->whole);
            if (own.empty()) out += lineBreak;
            out.append(name).append("=").append(written).append(own.empty() ? lineBreak : own);
        }
    }
    if (found == lines.end() && after == lines.end()) {
        // A new section at the end, after a blank line.
        if (!lines.empty()) {
            if (LineBreak(lines.back().whole).empty()) out += lineBreak;
            if (!TrimBlanks(lines.back().whole.substr(0, lines.back().whole.find('\n'))).empty())
                out += lineBreak;
        }
        out.append("[").append(section).append("]").append(lineBreak);
        out.append(name).append("=").append(written).append(lineBreak);
    }
    return out;
}

bool IsValidProfileName(std::string_view name, bool isSection) {
    if (name.empty() || name != TrimBlanks(name)) return false;
    if (name.find_first_of(isSection ? std::string_view("]\n\r\0", 4) : std::string_view("=\n\r\0", 4)) !=
        std::string_view::npos)
        return false;
    // A value name must not read back as a comment or a section header.
    return isSection || (name.front() != ';' && name.front() != '#' && name.front() != '[');
}

std::optional<int> ParseProfileInt(std::string_view text) {
    text = TrimBlanks(text);
    bool negative = false;
    if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    if (text.empty() || text.size() > 10) return std::nullopt;
    std::uint64_t v = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    if (negative) {
        if (v > 0x80000000u) return std::nullopt;
        return static_cast<int>(-static_cast<std::int64_t>(v));
    }
    if (v > 0x7FFFFFFFu) return std::nullopt;
    return static_cast<int>(v);
}
