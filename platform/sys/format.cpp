/*
 * Formats text printf-style from typed arguments, refusing a format that does not fit them. Parse
 * cuts the format into literal and directive pieces; FormatChecked compares each directive's kind
 * with its argument and writes nothing until all of them match. AppendDirective then rebuilds each
 * directive in a normal form and hands it to snprintf, with the thread switched to the "C" locale.
 * FormatSignature and SamePlaceholders use the same parser, so they agree with FormatChecked on
 * which formats are valid.
 */
#include "sys/format.h"

#include <clocale>
#include <cstdio>
#include <locale.h>
#include <vector>

namespace {

// Limits both width and precision. It also keeps ReadNumber from overflowing, as the value never
// exceeds 255 * 10 + 9 before it is refused.
constexpr int kMaxWidth = 255;

enum class Length { None, hh, h, l, ll, L };

// Flags are a view into the format text, which must outlive the directive. A width or precision of
// -1 means that none was given.
struct S_Directive {
    std::string_view flags;
    int width = -1, precision = -1;
    Length length = Length::None;
    char conversion = 0;
    // The argument kind needed; every integer conversion, 'c' included, shares 'd'.
    char kind = 0; // 'd', 'f', 's'
};

// One piece of a parsed format: literal text, or a directive.
struct S_Piece {
    std::string_view literal;
    bool isDirective = false;
    S_Directive directive;
};

// Returns false both for no digits and for a value above kMaxWidth. In the second case i stays on
// the digit that went over the limit: "300" stops at its last 0. Parse uses this to tell the two
// apart after a '.'.
bool ReadNumber(std::string_view f, std::size_t& i, int& value) {
    value = 0;
    const std::size_t start = i;
    while (i < f.size() && f[i] >= '0' && f[i] <= '9') {
        value = value * 10 + (f[i] - '0');
        if (value > kMaxWidth) return false;
        ++i;
    }
    return i > start;
}

// Stops at the first malformed directive. The pieces gathered by then are incomplete, so callers
// drop them when this returns false.
bool Parse(std::string_view f, std::vector<S_Piece>& pieces) {
    std::size_t i = 0;
    while (i < f.size()) {
        const std::size_t percent = f.find('%', i);
        if (percent == std::string_view::npos) {
            pieces.push_back({f.substr(i), false, {}});
            break;
        }
        if (percent > i) pieces.push_back({f.substr(i, percent - i), false, {}});
        i = percent + 1;
        if (i >= f.size()) return false;
        // "%%" becomes a literal piece that views the second '%', so it takes no argument.
        if (f[i] == '%') {
            pieces.push_back({f.substr(i, 1), false, {}});
            ++i;
            continue;
        }
        S_Directive d;
        const std::size_t flagsStart = i;
        while (i < f.size() && (f[i] == '-' || f[i] == '+' || f[i] == ' ' || f[i] == '0' || f[i] == '#')) ++i;
        d.flags = f.substr(flagsStart, i - flagsStart);
        // Leading zeros were already taken as flags, so a width starts with 1 to 9: "%05d" has the
        // flag "0" and width 5.
        if (i < f.size() && f[i] >= '1' && f[i] <= '9' && !ReadNumber(f, i, d.width)) return false;
        if (i < f.size() && f[i] == '.') {
            ++i;
            if (!ReadNumber(f, i, d.precision)) {
                if (i < f.size() && f[i] >= '0' && f[i] <= '9') return false; // too large
                d.precision = 0;                                              // "." alone means 0
            }
        }
        if (i < f.size() && f[i] == 'h') {
            d.length = Length::h;
            if (++i < f.size() && f[i] == 'h') d.length = Length::hh, ++i;
        } else if (i < f.size() && f[i] == 'l') {
            d.length = Length::l;
            if (++i < f.size() && f[i] == 'l') d.length = Length::ll, ++i;
        } else if (i < f.size() && f[i] == 'L') {
            d.length = Length::L;
            ++i;
        }
        // The format ended inside a directive, as in "%5" or "%l".
        if (i >= f.size()) return false;
        d.conversion = f[i++];
        switch (d.conversion) {
        case 'd':
        case 'i':
        case 'u':
        case 'o':
        case 'x':
        case 'X':
        case 'c':
            if (d.length == Length::L) return false;
            d.kind = 'd';
            break;
        case 'e':
        case 'E':
        case 'f':
        case 'F':
        case 'g':
        case 'G':
        case 'a':
        case 'A':
            // The length is accepted here but not passed on, since AppendDirective always gives
            // snprintf a double.
            if (d.length != Length::None && d.length != Length::l && d.length != Length::L) return false;
            d.kind = 'f';
            break;
        case 's':
            if (d.length != Length::None && d.length != Length::l) return false;
            d.kind = 's';
            break;
        // A '*' for the width also ends here, because it is read as the conversion.
        default:
            return false;
        }
        pieces.push_back({{}, true, d});
    }
    return true;
}

// Created once and kept for the life of the process. If creation fails it is null, and
// cCLocaleScope then leaves the thread's locale as it is.
locale_t CLocale() {
    static const locale_t loc = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return loc;
}

// Makes the "C" locale the calling thread's locale for its lifetime.
class cCLocaleScope {
public:
    // uselocale returns the locale it replaces, which the destructor puts back. Only the calling
    // thread is affected.
    cCLocaleScope() : m_Old(CLocale() ? uselocale(CLocale()) : static_cast<locale_t>(nullptr)) {}
    ~cCLocaleScope() {
        if (m_Old) uselocale(m_Old);
    }
    cCLocaleScope(const cCLocaleScope&) = delete;
    cCLocaleScope& operator=(const cCLocaleScope&) = delete;

private:
    locale_t m_Old;
};

// The type of value must be exactly what conv asks for, as snprintf cannot check it. snprintf
// returns the full length even when the buffer is too small, so longer output is written again at
// its exact size: "%.255f" of 1e300 needs 301 + 1 + 255 = 557 characters. On an error nothing is
// appended.
template <class T> void Append(std::string& out, const std::string& conv, T value) {
    char buffer[512];
    const int n = std::snprintf(buffer, sizeof buffer, conv.c_str(), value);
    if (n < 0) return;
    if (static_cast<std::size_t>(n) < sizeof buffer) {
        out.append(buffer, static_cast<std::size_t>(n));
        return;
    }
    std::string big(static_cast<std::size_t>(n) + 1, '\0');
    std::snprintf(big.data(), big.size(), conv.c_str(), value);
    out.append(big.data(), static_cast<std::size_t>(n));
}

void AppendDirective(std::string& out, const S_Directive& d, const cFormatArg& arg) {
    std::string conv = "%";
    conv += d.flags;
    if (d.width >= 0) conv += std::to_string(d.width);
    if (d.precision >= 0) conv += "." + std::to_string(d.precision);
    if (d.kind == 'f') {
        conv += d.conversion;
        Append(out, conv, arg.real());
    } else if (d.kind == 's') {
        conv += 's';
        // The argument's view need not end in a NUL, which "%s" relies on, hence the copy. A NUL
        // inside the text ends the output there.
        const std::string text(arg.text());
        Append(out, conv, text.c_str());
    } else if (d.conversion == 'c') {
        conv += 'c';
        // Only the low byte counts: 321 prints as 65, 'A'.
        Append(out, conv, static_cast<int>(static_cast<unsigned char>(arg.integer())));
    } else {
        const bool isSigned = d.conversion == 'd' || d.conversion == 'i';
        const std::int64_t v = arg.integer();
        // Every integer goes to snprintf as 64 bits; the casts below apply the length the
        // directive asked for. So 200 with "%hhd" prints -56, and -1 with "%u" prints 4294967295.
        // A plain 'l' falls under default and means 32 bits.
        conv += "ll";
        conv += d.conversion;
        if (isSigned) {
            long long s;
            switch (d.length) {
            case Length::hh:
                s = static_cast<std::int8_t>(v);
                break;
            case Length::h:
                s = static_cast<std::int16_t>(v);
                break;
            case Length::ll:
                s = v;
                break;
            default:
                s = static_cast<std::int32_t>(v);
                break;
            }
            Append(out, conv, s);
        } else {
            unsigned long long u;
            switch (d.length) {
            case Length::hh:
                u = static_cast<std::uint8_t>(v);
                break;
            case Length::h:
                u = static_cast<std::uint16_t>(v);
                break;
            case Length::ll:
                u = static_cast<std::uint64_t>(v);
                break;
            default:
                u = static_cast<std::uint32_t>(v);
                break;
            }
            Append(out, conv, u);
        }
    }
}

char KindOf(const cFormatArg& a) {
    switch (a.kind()) {
    case cFormatArg::Kind::Integer:
        return 'd';
    case cFormatArg::Kind::Real:
        return 'f';
    case cFormatArg::Kind::Text:
        return 's';
    }
    return 0;
}

} // namespace

// A valid format without directives gives an empty string, which is not the same as nullopt.
// Flags, width and precision do not count: "%5d" and "%x" both give "d".
std::optional<std::string> FormatSignature(std::string_view format) {
    std::vector<S_Piece> pieces;
    if (!Parse(format, pieces)) return std::nullopt;
    std::string kinds;
    for (const auto& p : pieces)
        if (p.isDirective) kinds += p.directive.kind;
    return kinds;
}

bool SamePlaceholders(std::string_view a, std::string_view b) {
    const auto sa = FormatSignature(a);
    const auto sb = FormatSignature(b);
    // Two invalid formats do not count as the same.
    return sa && sb && *sa == *sb;
}

std::optional<std::string> FormatChecked(std::string_view format, std::initializer_list<cFormatArg> args) {
    std::vector<S_Piece> pieces;
    if (!Parse(format, pieces)) return std::nullopt;
    auto arg = args.begin();
    for (const auto& p : pieces) {
        if (!p.isDirective) continue;
        // The end test comes first, so a missing argument is never read.
        if (arg == args.end() || KindOf(*arg) != p.directive.kind) return std::nullopt;
        ++arg;
    }
    // Arguments left over refuse the format too.
    if (arg != args.end()) return std::nullopt;

    std::string out;
    // Restores the thread's locale on every way out, an exception included.
    cCLocaleScope cLocale;
    arg = args.begin();
    for (const auto& p : pieces) {
        if (p.isDirective)
            AppendDirective(out, p.directive, *arg++);
        else
            out += p.literal;
    }
    return out;
}
