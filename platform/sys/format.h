// The one printf-style formatter of the program: every directive is checked against the argument
// given for it, and numbers are always written in the "C" locale (a '.' decimal point), whatever
// locale the process runs in. Standard C++ and POSIX only.
//
// Directives: %[flags][width][.precision][length]conversion with flags "-+ 0#", width and precision
// as digits (at most 255; '*' is refused), length hh, h, l, ll, L (integers are 32 bits unless ll,
// as with the system's 32-bit C library), conversions d i u o x X c (integer), e E f F g G a A
// (floating point), s (text) and %% (a literal '%'). Anything else, %n and %p included, makes the
// format invalid.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

class cFormatArg {
public:
    enum class Kind { Integer, Real, Text };

    template <class T>
    requires(std::is_integral_v<T> && !std::is_same_v<T, bool>) cFormatArg(T v)
        : m_Kind(Kind::Integer), m_Integer(static_cast<std::int64_t>(v)) {}
    cFormatArg(double v) : m_Kind(Kind::Real), m_Real(v) {}
    cFormatArg(float v) : m_Kind(Kind::Real), m_Real(v) {}
    cFormatArg(std::string_view v) : m_Kind(Kind::Text), m_Text(v) {}
    cFormatArg(const std::string& v) : m_Kind(Kind::Text), m_Text(v) {}
    cFormatArg(const char* v) : m_Kind(Kind::Text), m_Text(v ? v : "") {}

    Kind kind() const { return m_Kind; }
    std::int64_t integer() const { return m_Integer; }
    double real() const { return m_Real; }
    std::string_view text() const { return m_Text; }

private:
    Kind m_Kind;
    std::int64_t m_Integer = 0;
    double m_Real = 0.0;
    std::string_view m_Text;
};

// The kinds of a format's directives in order, one letter each: 'd' integer, 'f' floating point,
// 's' text ("X %d Y %d" -> "dd", "%0.01f %s" -> "fs"). nullopt when the format is invalid.
std::optional<std::string> FormatSignature(std::string_view format);

// True when both formats are valid and take the same kinds of values in the same order.
bool SamePlaceholders(std::string_view a, std::string_view b);

// The formatted text, or nullopt when the format is invalid or its directives do not match the
// arguments in number, order and kind. Never reads an argument that was not given.
std::optional<std::string> FormatChecked(std::string_view format, std::initializer_list<cFormatArg> args);

// FormatChecked with an empty text for a refused format.
template <class... A> std::string FormatText(std::string_view format, const A&... args) {
    return FormatChecked(format, {cFormatArg(args)...}).value_or(std::string());
}
