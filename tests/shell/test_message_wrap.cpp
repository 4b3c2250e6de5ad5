// The program's message box with texts wider than its field: the text wraps, the box grows in height
// and the buttons keep their layout below the text.
#include "MessageDlg.h"
#include "resource.h"
#include "ui/testing.h"

#include <gtest/gtest.h>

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
    for (const auto& c : cases) EXPECT_EQ(cMessageDlg::WrapText(c.text, c.width, Chars), c.wrapped) << c.text;
}

struct S_Shown {
    CRect box, text, buttons[4];
    std::wstring shownText;
    int lineHeight = 0;
};

S_Shown ShowBox(const std::wstring& text) {
    S_Shown s;
    cMessageDlg dlg(CString(text), CString(L"Caption"), MB_YESNOCANCEL, MB_ICONQUESTION);
    Script({[&](CDialog& box) {
        box.GetWindowRect(&s.box);
        box.GetDlgItem(IDC_MESSAGE_TEXT)->GetWindowRect(&s.text);
        s.shownText = TextOf(*box.GetDlgItem(IDC_MESSAGE_TEXT));
        CClientDC dc(box.GetDlgItem(IDC_MESSAGE_TEXT));
        HGDIOBJ previous = dc.SelectObject(
            reinterpret_cast<HFONT>(box.GetDlgItem(IDC_MESSAGE_TEXT)->SendMessage(WM_GETFONT)));
        TEXTMETRICW tm{};
        dc.GetTextMetrics(&tm);
        dc.SelectObject(previous);
        s.lineHeight = static_cast<int>(tm.tmHeight);
        int i = 0;
        for (int id : {IDYES, IDNO, IDCANCEL, IDOK}) box.GetDlgItem(id)->GetWindowRect(&s.buttons[i++]);
        KeyStroke(box, Qt::Key_Escape);
    }});
    dlg.DoModal();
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
    EXPECT_EQ(many.text.Height(), lines * many.lineHeight) << "one line height per line, all lines shown";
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

} // namespace
