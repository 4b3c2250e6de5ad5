/*
 * Builds a wide string class on top of std::wstring, with int positions and -1 for "not found".
 * Null text pointers are accepted and act as empty text or as no match. Substring calls clamp
 * their arguments and return new strings, while replacing and trimming change the string in place.
 * Resource loading and formatting work in UTF-8 and convert the result to wide text as the last
 * step.
 */
#include "app/cstring.h"

#include "sys/module.h"

#include <algorithm>
#include <cwchar>

namespace {

// Folds A to Z only, independent of the locale; a letter such as É comes back unchanged.
WCHAR AsciiLower(WCHAR c) {
    return c >= L'A' && c <= L'Z' ? static_cast<WCHAR>(c - L'A' + L'a') : c;
}
bool IsBlank(WCHAR c) {
    return c == L' ' || c == L'\t' || c == L'\n' || c == L'\r' || c == L'\v' || c == L'\f';
}

} // namespace

// Takes exactly length characters without looking for a terminator, so the caller must supply that
// many. Null text or a length of zero or less gives an empty string.
CString::CString(LPCTSTR text, int length) {
    if (text && length > 0) m_Text.assign(text, static_cast<std::size_t>(length));
}

CString::CString(WCHAR ch, int repeat) {
    if (repeat > 0) m_Text.assign(static_cast<std::size_t>(repeat), ch);
}

CString CString::FromUtf8(std::string_view utf8) {
    return CString(WideFromUtf8(utf8));
}

std::string CString::ToUtf8() const {
    return Utf8FromWide(m_Text);
}

std::string CString::FromWide(const wchar_t* v) {
    return v ? Utf8FromWide(v) : std::string();
}

// A result of 0 is ambiguous when the string itself holds a null character; compare the index with
// GetLength to tell the cases apart.
WCHAR CString::GetAt(int index) const {
    return index >= 0 && index < GetLength() ? m_Text[static_cast<std::size_t>(index)] : 0;
}

CString& CString::operator=(LPCTSTR text) {
    m_Text = text ? text : L"";
    return *this;
}

CString& CString::operator+=(const CString& text) {
    m_Text += text.m_Text;
    return *this;
}

CString& CString::operator+=(LPCTSTR text) {
    if (text) m_Text += text;
    return *this;
}

CString& CString::operator+=(WCHAR ch) {
    m_Text.push_back(ch);
    return *this;
}

CString operator+(const CString& a, const CString& b) {
    CString r(a);
    return r += b;
}
CString operator+(const CString& a, LPCTSTR b) {
    CString r(a);
    return r += b;
}
CString operator+(LPCTSTR a, const CString& b) {
    CString r(a);
    return r += b;
}
CString operator+(const CString& a, WCHAR b) {
    CString r(a);
    return r += b;
}

// Folding to lower case also decides the order: '_' (95) sorts before 'Z', which is compared as
// 'z' (122). When the common part is equal the shorter string is less, so "ab" against "ABC" gives
// -1.
int CString::CompareNoCase(LPCTSTR text) const {
    std::wstring_view other(text ? text : L"");
    const std::size_t n = std::min(m_Text.size(), other.size());
    for (std::size_t i = 0; i < n; ++i) {
        const WCHAR a = AsciiLower(m_Text[i]), b = AsciiLower(other[i]);
        if (a != b) return a < b ? -1 : 1;
    }
    return m_Text.size() < other.size() ? -1 : m_Text.size() > other.size() ? 1 : 0;
}

// A negative start is taken as 0 here, whereas the substring overload below answers -1 for it.
int CString::Find(WCHAR ch, int start) const {
    if (start < 0) start = 0;
    const std::size_t at = m_Text.find(ch, static_cast<std::size_t>(start));
    return at == std::wstring::npos ? -1 : static_cast<int>(at);
}

// A start equal to the length is allowed, so a caller may continue right after a separator that
// ends the string.
int CString::Find(LPCTSTR sub, int start) const {
    if (!sub || start < 0 || start > GetLength()) return -1;
    const std::size_t at = m_Text.find(sub, static_cast<std::size_t>(start));
    return at == std::wstring::npos ? -1 : static_cast<int>(at);
}

int CString::ReverseFind(WCHAR ch) const {
    const std::size_t at = m_Text.rfind(ch);
    return at == std::wstring::npos ? -1 : static_cast<int>(at);
}

CString CString::Left(int count) const {
    count = std::clamp(count, 0, GetLength());
    return CString(m_Text.substr(0, static_cast<std::size_t>(count)));
}

CString CString::Right(int count) const {
    count = std::clamp(count, 0, GetLength());
    return CString(m_Text.substr(m_Text.size() - static_cast<std::size_t>(count)));
}

CString CString::Mid(int first) const {
    return Mid(first, GetLength());
}

// The count is limited to what remains after the clamped first: "hello" with first 3 and count 10
// gives count 2 and "lo". Mid(first) relies on this when it passes the whole length.
CString CString::Mid(int first, int count) const {
    first = std::clamp(first, 0, GetLength());
    count = std::clamp(count, 0, GetLength() - first);
    return CString(m_Text.substr(static_cast<std::size_t>(first), static_cast<std::size_t>(count)));
}

int CString::Replace(LPCTSTR oldText, LPCTSTR newText) {
    const std::wstring_view from(oldText ? oldText : L""), to(newText ? newText : L"");
    if (from.empty()) return 0;
    int count = 0;
    std::wstring out;
    std::size_t pos = 0;
    // Searches the old text, not the output, so inserted text is not matched again. "aaa" with
    // "aa" replaced by "b" matches at 0, continues at 2 and ends as "ba" with a count of 1.
    for (std::size_t at; (at = m_Text.find(from, pos)) != std::wstring::npos; pos = at + from.size()) {
        out.append(m_Text, pos, at - pos).append(to);
        ++count;
    }
    if (count) {
        out.append(m_Text, pos);
        // The string changes only here, after the last use of both arguments, so they may point
        // into this string's own buffer.
        m_Text = std::move(out);
    }
    return count;
}

int CString::Replace(WCHAR oldCh, WCHAR newCh) {
    int count = 0;
    for (auto& c : m_Text)
        if (c == oldCh) c = newCh, ++count;
    return count;
}

CString& CString::TrimLeft() {
    std::size_t i = 0;
    while (i < m_Text.size() && IsBlank(m_Text[i])) ++i;
    m_Text.erase(0, i);
    return *this;
}

CString& CString::TrimRight() {
    while (!m_Text.empty() && IsBlank(m_Text.back())) m_Text.pop_back();
    return *this;
}

BOOL CString::LoadString(UINT id) {
    std::string text;
    const BOOL found = LoadResourceString(nullptr, id, text);
    m_Text = WideFromUtf8(text);
    return found;
}

BOOL CString::FormatArgs(LPCTSTR format, std::initializer_list<cFormatArg> args) {
    const std::string utf8 = Utf8FromWide(format ? format : L"");
    const auto text = FormatChecked(utf8, args);
    // The format was converted before this assignment, so it may be this string's own text. A
    // failed format discards the old contents.
    m_Text = text ? WideFromUtf8(*text) : std::wstring();
    return text.has_value();
}
