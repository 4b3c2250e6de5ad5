// The message boxes (the program's and the system's) with texts wider than their field: the text wraps,
// long paths are shortened in their middle, the box grows in height to show every line whole and never
// grows past the screen's work area; the buttons keep their layout below the text.
#include "MessageDlg.h"
#include "resource.h"
#include "ui/screen.h"
#include "ui/testing.h"
#include "ui/textfit.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QWidget>
#include <Qt>

#include <algorithm>
#include <string>

using namespace vaztest;

namespace {

int Chars(std::wstring_view s) {
    return static_cast<int>(s.size());
}

TEST(MessageWrap, LinesFillTheWidthAndLongWordsAreCut) {
    struct S_Case {
        const wchar_t* text;
        int width;
        const wchar_t* wrapped;
    } cases[] = {
        {L"short", 10, L"short"},
        {L"one two three four", 9, L"one two\nthree\nfour"},
        {L"one  two", 8, L"one  two"},
        {L"abcdefghij", 4, L"abcd\nefgh\nij"},
        {L"Save changes to /home/user/scans/2024/a.dez?", 16,
         L"Save changes to\n/home/user/\nscans/2024/\na.dez?"},
        {L"first line\nsecond", 20, L"first line\nsecond"},
        {L"a\r\nb", 5, L"a\nb"},
        {L"", 5, L""},
        {L"x", 0, L"x"},
    };
    for (const auto& c : cases) EXPECT_EQ(WrapText(c.text, c.width, Chars), c.wrapped) << c.text;
}

TEST(MessageWrap, LongPathsAreShortenedInTheMiddleAndLinesLimited) {
    // One character: one unit of width.
    struct S_Case {
        const wchar_t* text;
        int width, lines;
        const wchar_t* shown;
    } cases[] = {
        {L"/home/user/scans/a.dez", 22, 9, L"/home/user/scans/a.dez"},
        {L"/home/user/scans/a.dez", 12, 9, L"/home\u2026/a.dez"},
        {L"Open /home/user/scans/a.dez?", 12, 9, L"Open\n/hom\u2026/a.dez?"},
        {L"Cannot open \"/very/long/folder/name.dez\".", 14, 9, L"Cannot open\n\"/\u2026/name.dez\"."},
        {L"/a/averyveryverylongname.dez", 12, 9, L"\u2026/averyvery\u2026"},
        {L"plain words that wrap here", 10, 2, L"plain\nwords tha\u2026"},
        {L"one\ntwo\nthree", 10, 2, L"one\ntwo\u2026"},
        {L"one\ntwo", 10, 0, L"one\u2026"},
    };
    for (const auto& c : cases) EXPECT_EQ(FitMessageText(c.text, c.width, c.lines, Chars), c.shown) << c.text;
    EXPECT_EQ(ShortenPath(L"/x/y.dez", 3, Chars), L"\u2026/\u2026") << "not even the name fits";
    EXPECT_EQ(ShortenPath(L"nofolders-but-long", 8, Chars), L"nofolde\u2026");
}

struct S_Shown {
    CRect box, text, buttons[4];
    std::wstring shownText;
    int overflow = 0; // pixels of the text's lines below the static's client area (> 0: clipped)
};

// How far the lines a text static shows reach past its client area: the text's bounding rectangle as the
// static lays it out (line spacing and the last line's descent included) against the client area.
int TextOverflow(CWnd& field) {
    const auto* label = WidgetOf(field)->findChild<QLabel*>();
    if (!label) return INT_MAX;
    CRect client;
    field.GetClientRect(&client);
    const QRect inside = label->contentsRect().translated(label->pos());
    const QRect need = label->fontMetrics().boundingRect(
        inside, static_cast<int>(label->alignment()) | Qt::TextWordWrap, label->text());
    return std::max(need.bottom() + 1 - std::min(inside.bottom() + 1, static_cast<int>(client.bottom)), 0);
}

// The program's box (system: the system's box) shown with that text, read, and ended with Escape.
S_Shown ShowBox(const std::wstring& text, bool system = false) {
    S_Shown s;
    const int textId = system ? 0xFFFF : IDC_MESSAGE_TEXT;
    Script({[&](CDialog& box) {
        box.GetWindowRect(&s.box);
        CWnd& field = *box.GetDlgItem(textId);
        field.GetWindowRect(&s.text);
        s.shownText = TextOf(field);
        s.overflow = TextOverflow(field);
        int i = 0;
        for (int id : {IDYES, IDNO, IDCANCEL, IDOK})
            if (CWnd* b = box.GetDlgItem(id)) b->GetWindowRect(&s.buttons[i++]);
        KeyStroke(box, Qt::Key_Escape);
    }});
    if (system) {
        AfxMessageBox(text.c_str(), MB_OKCANCEL | MB_ICONHAND);
    } else {
        cMessageDlg dlg(CString(text), CString(L"Caption"), MB_YESNOCANCEL, MB_ICONQUESTION);
        dlg.DoModal();
    }
    return s;
}

TEST(MessageWrap, LongTextMakesTheBoxTallerAndMovesTheButtonsDown) {
    const S_Shown one = ShowBox(L"Save changes to a.dez?");
    std::wstring name;
    for (int i = 0; i < 12; ++i) name += L"/a long folder name " + std::to_wstring(i);
    const std::wstring longText = L"Save changes to " + name + L"/scan.dez?";
    const S_Shown many = ShowBox(longText);

    EXPECT_EQ(one.shownText, L"Save changes to a.dez?");
    const int lines = 1 + static_cast<int>(std::count(many.shownText.begin(), many.shownText.end(), L'\n'));
    ASSERT_GT(lines, 3);
    std::wstring joined = many.shownText;
    joined.erase(std::remove(joined.begin(), joined.end(), L'\n'), joined.end());
    std::wstring plain = longText;
    plain.erase(std::remove(plain.begin(), plain.end(), L' '), plain.end());
    joined.erase(std::remove(joined.begin(), joined.end(), L' '), joined.end());
    EXPECT_EQ(joined, plain) << "nothing of the text is lost";

    const int grow = many.text.Height() - one.text.Height();
    EXPECT_EQ(many.overflow, 0) << "all lines shown whole";
    EXPECT_GT(grow, 0);
    EXPECT_EQ(many.text.Width(), one.text.Width());
    EXPECT_EQ(many.box.Height() - one.box.Height(), grow);
    EXPECT_EQ(many.box.Width(), one.box.Width());
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(many.buttons[i].left - many.box.left, one.buttons[i].left - one.box.left) << i;
        EXPECT_EQ(many.buttons[i].top - many.box.top, one.buttons[i].top - one.box.top + grow) << i;
        EXPECT_EQ(many.buttons[i].Size(), one.buttons[i].Size()) << i;
        EXPECT_GE(many.buttons[i].top, many.text.bottom) << "buttons below the text";
    }
}

TEST(MessageWrap, EveryLineShowsWholeWithItsDescenders) {
    // "g", "j", "p", "q", "y" reach below the line: the last line's must not be cut by the static's edge.
    for (bool system : {false, true})
        for (const wchar_t* text : {L"Typing jumpy", L"Error loading:\nDEZ Portuguese.so",
                                    L"Cannot open \"gyp.dez\".\nThe file is a jpg, not a snapshot.\ngqpjy"}) {
            const S_Shown shown = ShowBox(text, system);
            EXPECT_EQ(shown.shownText, text) << system;
            EXPECT_EQ(shown.overflow, 0) << (system ? "system box: " : "program box: ") << shown.shownText;
        }
}

TEST(MessageWrap, ABoxIsNeverLargerThanTheWorkArea) {
    CRect work;
    ASSERT_TRUE(GetScreenWorkArea(&work));
    // A 5,000-character path (as a recent-file entry can hold), and a text of very many lines.
    std::wstring path;
    while (path.size() < 5000) path += L"/folder" + std::to_wstring(path.size());
    path += L"/scan.dez";
    std::wstring lines;
    for (int i = 0; i < 400; ++i) lines += L"line " + std::to_wstring(i) + L"\n";
    for (bool system : {false, true}) {
        for (const std::wstring& text : {L"Cannot open the file \"" + path + L"\".", lines}) {
            SCOPED_TRACE(system ? "system box" : "program box");
            const S_Shown shown = ShowBox(text, system);
            EXPECT_EQ(shown.box & work, shown.box) << "box inside the work area";
            for (const CRect& b : shown.buttons)
                if (!b.IsRectEmpty()) {
                    EXPECT_EQ(b & shown.box, b) << "buttons inside the box";
                }
            EXPECT_EQ(shown.overflow, 0);
            const std::size_t ellipsis = shown.shownText.find(kEllipsis);
            EXPECT_NE(ellipsis, std::wstring::npos) << "something was left out, and shown so";
            if (text != lines) {
                EXPECT_NE(shown.shownText.find(L"/scan.dez\"."), std::wstring::npos) << "the file name kept";
                EXPECT_EQ(shown.shownText.rfind(L"Cannot open the file\n\"/folder0/", 0), 0u)
                    << shown.shownText;
            } else {
                EXPECT_EQ(shown.shownText.rfind(L"line 0\nline 1\n", 0), 0u) << "the first lines kept";
            }
        }
    }
}

} // namespace
