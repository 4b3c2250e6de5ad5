// The profile's text: parsing and writing the INI format, and the rules for names and numbers. Standard C++
// (the readers library): fuzzed apart from the file that holds it.
#include "app/profile.h"
#include "sys/utf8.h"

#include <charconv>
#include <cstdint>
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
    // Bytes that are no valid UTF-8 (a file name on Linux may hold any) are written as "\xHH", so that the
    // file stays text and the value comes back byte for byte.
    for (const wchar_t c : WideFromUtf8(s)) {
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

S_ProfileSection* FindProfileSection(S_ProfileData& data, std::string_view name) {
    for (auto& s : data)
        if (EqualProfileNames(s.name, name)) return &s;
    return nullptr;
}

S_ProfileData ParseProfile(std::string_view text) {
    S_ProfileData data;
    // A UTF-8 byte-order mark written by an editor would hide the first section.
    if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
    // Names seen, folded to lower case: sections, and values per section (first of duplicates wins).
    std::unordered_map<std::string, std::size_t> sectionIndex;
    std::vector<std::unordered_set<std::string>> seenValues;
    std::size_t current = std::string::npos;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        std::string_view line = TrimBlanks(text.substr(0, end));
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        if (line.empty() || line.front() == ';' || line.front() == '#') continue;
        if (line.front() == '[') {
            const std::size_t close = line.rfind(']');
            current = std::string::npos;
            if (close == std::string_view::npos) continue;
            const std::string_view name = TrimBlanks(line.substr(1, close - 1));
            if (name.empty()) continue;
            const auto [it, added] = sectionIndex.emplace(LowerAscii(name), data.size());
            if (added) {
                data.push_back(S_ProfileSection{std::string(name), {}});
                seenValues.emplace_back();
            }
            current = it->second;
            continue;
        }
        const std::size_t equals = line.find('=');
        if (current == std::string::npos || equals == std::string_view::npos) continue;
        const std::string_view name = TrimBlanks(line.substr(0, equals));
        if (name.empty()) continue;
        if (seenValues[current].insert(LowerAscii(name)).second)
            data[current].values.emplace_back(std::string(name), Unescape(line.substr(equals + 1)));
    }
    return data;
}

std::string SerializeProfile(const S_ProfileData& data) {
    std::string out;
    for (const auto& section : data) {
        if (!out.empty()) out += '\n';
        out += '[' + section.name + "]\n";
        for (const auto& [name, value] : section.values) out += name + '=' + Escape(value) + '\n';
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
