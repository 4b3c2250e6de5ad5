// CString: a wide-character string (wchar_t, as the system's code writes its texts) that converts
// implicitly to LPCTSTR only. Texts from resources and files are UTF-8; ToUtf8/FromUtf8 convert at
// that boundary. Format goes through the program's one checked formatter ("C" locale, every
// directive checked against its argument).
#pragma once

#include "sys/format.h"
#include "sys/utf8.h"
#include "win/windef.h"

#include <compare>
#include <string>
#include <string_view>

class CString {
public:
    CString() = default;
    CString(LPCTSTR text) : m_Text(text ? text : L"") {}
    CString(LPCTSTR text, int length);
    explicit CString(std::wstring text) : m_Text(std::move(text)) {}
    explicit CString(std::wstring_view text) : m_Text(text) {}
    explicit CString(WCHAR ch, int repeat = 1);

    // UTF-8 in and out; the bytes of an invalid sequence are kept as escapes and come out again as they
    // were (see sys/utf8.h).
    static CString FromUtf8(std::string_view utf8);
    std::string ToUtf8() const;

    operator LPCTSTR() const { return m_Text.c_str(); }
    LPCTSTR GetString() const { return m_Text.c_str(); }
    const std::wstring& str() const { return m_Text; }

    int GetLength() const { return static_cast<int>(m_Text.size()); }
    BOOL IsEmpty() const { return m_Text.empty(); }
    void Empty() { m_Text.clear(); }
    // The character at an index; 0 outside the string.
    WCHAR GetAt(int index) const;
    WCHAR operator[](int index) const { return GetAt(index); }

    CString& operator=(LPCTSTR text);
    CString& operator+=(const CString& text);
    CString& operator+=(LPCTSTR text);
    CString& operator+=(WCHAR ch);
    friend CString operator+(const CString& a, const CString& b);
    friend CString operator+(const CString& a, LPCTSTR b);
    friend CString operator+(LPCTSTR a, const CString& b);
    friend CString operator+(const CString& a, WCHAR b);

    friend bool operator==(const CString& a, const CString& b) { return a.m_Text == b.m_Text; }
    friend bool operator==(const CString& a, LPCTSTR b) { return a.m_Text == (b ? b : L""); }
    friend std::strong_ordering operator<=>(const CString& a, const CString& b) {
        return a.m_Text.compare(b.m_Text) <=> 0;
    }
    // <0, 0, >0 as wcscmp; CompareNoCase folds ASCII letters only.
    int CompareNoCase(LPCTSTR text) const;

    // Index of the first (last) occurrence, or -1.
    int Find(WCHAR ch, int start = 0) const;
    int Find(LPCTSTR sub, int start = 0) const;
    int ReverseFind(WCHAR ch) const;

    // Substrings; counts and positions are clamped to the string.
    CString Left(int count) const;
    CString Right(int count) const;
    CString Mid(int first) const;
    CString Mid(int first, int count) const;

    // Replaces every occurrence; returns how many were replaced (an empty pattern replaces nothing).
    int Replace(LPCTSTR oldText, LPCTSTR newText);
    int Replace(WCHAR oldCh, WCHAR newCh);
    CString& TrimLeft();
    CString& TrimRight();

    // The string of that id from the current resource module. FALSE and an empty string when absent.
    BOOL LoadString(UINT id);

    // Formats with the checked formatter: CString and wide-text arguments are text ('s'), integers and
    // floating point as the directives ask. On a format that does not match its arguments the string
    // becomes empty and the result is FALSE.
    template <class... A> BOOL Format(LPCTSTR format, const A&... args) {
        return FormatArgs(format, {cFormatArg(FormatValue(args))...});
    }

private:
    template <class T> static const T& FormatValue(const T& v) { return v; }
    static std::string FormatValue(const CString& v) { return v.ToUtf8(); }
    static std::string FormatValue(const wchar_t* v) { return FromWide(v); }
    static std::string FormatValue(wchar_t* v) { return FromWide(v); }
    static std::string FromWide(const wchar_t* v);
    BOOL FormatArgs(LPCTSTR format, std::initializer_list<cFormatArg> args);

    std::wstring m_Text;
};
