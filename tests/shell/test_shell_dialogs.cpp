// The program's own dialogs run modally through real Qt input, with the real program resources and the
// real language library: the message box's button sets, icons and answers, the About box and the
// Language dialog, and the current resource module around each of them.
#include "AboutDlg.h"
#include "LanguageDlg.h"
#include "MessageDlg.h"
#include "ZidoredApp.h"
#include "resource.h"
#include "started_app_fixture.h"
#include "ui/testing.h"

#include <gtest/gtest.h>

#include <Qt>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>

using namespace vaztest;

namespace {

// The static holding the text of the system's message box.
constexpr int kSystemBoxTextId = 0xFFFF;

// The dialog's control; NULL, and a failure, when it has none of that id.
CWnd* ItemOf(CDialog& dlg, int id) {
    CWnd* item = dlg.GetDlgItem(id);
    if (!item) ADD_FAILURE() << "the dialog has no control " << id;
    return item;
}

// The file name of a language's library.
std::wstring LibraryFile(int language) {
    return CString::FromUtf8(LanguageLibraryFileName(CZidoredApp::LanguageInfo(language).libraryName)).str();
}

// An application object started with the language library in use (stored 8, or nothing stored: -1) or
// without (stored 0), the settings in a temporary folder.
class ShellDialogTest : public cStartedAppTest<int> {
protected:
    void SetUp() override {
        m_Env.Set("LC_ALL", "en_US.UTF-8");
        Start(UseLibrary(), GetParam() >= 0 ? std::optional<int>(GetParam()) : std::nullopt);
    }
    bool UseLibrary() const { return GetParam() == 8 || GetParam() < 0; }
    int Stored() { return m_App->GetStoredLanguage(); }
};

} // namespace

TEST_P(ShellDialogTest, MessageBoxButtonSetsIconsAndAnswers) {
    AfxSetResourceHandle(RunModule());
    struct S_Case {
        int buttons;
        std::vector<int> shown;
    };
    const S_Case sets[] = {{0, {IDOK}},        {1, {IDOK, IDCANCEL}},
                           {2, {IDOK}},        {3, {IDYES, IDNO, IDCANCEL}},
                           {4, {IDYES, IDNO}}, {5, {IDOK}}};
    const std::pair<int, LPCTSTR> icons[] = {{0, IDI_EXCLAMATION}, {16, IDI_HAND},
                                             {32, IDI_QUESTION},   {48, IDI_EXCLAMATION},
                                             {64, IDI_ASTERISK},   {99, IDI_EXCLAMATION}};
    const std::vector<int> all = {IDOK, IDCANCEL, IDYES, IDNO};
    const std::map<int, std::wstring> captions = {
        {IDOK, L"OK"}, {IDCANCEL, L"Cancel"}, {IDYES, L"Yes"}, {IDNO, L"No"}};
    for (std::size_t k = 0; k < std::size(sets); ++k) {
        const S_Case& set = sets[k];
        const auto& [icon, systemIcon] = icons[k];
        for (int pressed : set.shown) {
            std::vector<int> shown;
            std::wstring caption, text;
            HICON shownIcon = nullptr;
            HINSTANCE during = nullptr;
            bool buttonTexts = true;
            Script({[&](CDialog& box) {
                during = AfxGetResourceHandle();
                for (int id : all) {
                    CWnd* b = box.GetDlgItem(id);
                    if (b && b->IsWindowVisible()) shown.push_back(id);
                    buttonTexts = buttonTexts && b && TextOf(*b) == captions.at(id);
                }
                caption = TextOf(box);
                text = box.GetDlgItemText(IDC_MESSAGE_TEXT);
                if (auto* picture = dynamic_cast<CStatic*>(box.GetDlgItem(IDC_MESSAGE_ICON)))
                    shownIcon = picture->GetIcon();
                EXPECT_TRUE(ClickDlgItem(box, pressed));
            }});
            EXPECT_EQ(m_App->ShowMessageText(CString(L"100%s done"), icon, set.buttons), pressed);
            std::sort(shown.begin(), shown.end());
            std::vector<int> want = set.shown;
            std::sort(want.begin(), want.end());
            EXPECT_EQ(shown, want) << set.buttons;
            EXPECT_EQ(shownIcon, LoadIcon(nullptr, systemIcon)) << icon;
            EXPECT_EQ(caption, L"Vazira-HX Series Imager");
            EXPECT_EQ(text, L"100%s done");
            EXPECT_TRUE(buttonTexts) << "hidden buttons get their texts too";
            EXPECT_EQ(during, RunModule()) << "the table in use again after the template was found";
            EXPECT_EQ(AfxGetResourceHandle(), RunModule());
        }
        Script({[](CDialog& box) { KeyStroke(box, Qt::Key_Escape); }});
        EXPECT_EQ(m_App->ShowMessage(IDS_RESTART_TO_APPLY, 64, set.buttons), IDCANCEL)
            << "Escape in set " << set.buttons;
    }
}

TEST_P(ShellDialogTest, MessageBoxLayout) {
    cMessageDlg dlg(CString(L"Text"), CString(L"Caption"), MB_YESNOCANCEL, MB_ICONQUESTION);
    CRect ok, no, text;
    Script({[&](CDialog& box) {
        for (auto [id, rect] : {std::pair{IDOK, &ok}, {IDNO, &no}, {IDC_MESSAGE_TEXT, &text}})
            if (CWnd* item = ItemOf(box, id)) item->GetWindowRect(rect);
        KeyStroke(box, Qt::Key_Return); // Yes holds the focus
    }});
    dlg.DoModal();
    EXPECT_EQ(dlg.m_Result, IDYES);
    EXPECT_EQ(ok, no) << "OK and No share one place";
    EXPECT_EQ(text.Width(), MulDiv(246, dlg.GetBaseUnits().cx, 4) - MulDiv(42, dlg.GetBaseUnits().cx, 4));
}

// The question's Yes holds the focus and is drawn as the default (the template's default, OK, is hidden);
// Tab moves the frame on, and Return presses the framed button.
TEST_P(ShellDialogTest, MessageBoxFramesTheButtonReturnPresses) {
    cMessageDlg dlg(CString(L"Save changes to a.dez?"), CString(L"Caption"), MB_YESNOCANCEL, MB_ICONQUESTION);
    std::vector<std::vector<int>> framed;
    Script({[&](CDialog& box) {
        for (int tab = 0; tab < 2; ++tab) {
            PumpMessages();
            framed.emplace_back();
            for (int id : {IDYES, IDNO, IDCANCEL, IDOK}) {
                CWnd* b = ItemOf(box, id);
                if (!b || (b->GetStyle() & BS_TYPEMASK) != BS_DEFPUSHBUTTON) continue;
                framed.back().push_back(id);
                EXPECT_EQ(RenderedPixel(*b, 0, 5), GetSysColor(COLOR_WINDOWFRAME)) << "drawn framed: " << id;
            }
            if (tab == 0) KeyStroke(box, Qt::Key_Tab);
        }
        KeyStroke(box, Qt::Key_Return);
    }});
    dlg.DoModal();
    EXPECT_EQ(dlg.m_Result, IDNO);
    EXPECT_EQ(framed, (std::vector<std::vector<int>>{{IDYES}, {IDNO}}));
}

TEST_P(ShellDialogTest, AboutBoxKeepsTheProgramCurrent) {
    AfxSetResourceHandle(RunModule());
    HINSTANCE during = nullptr;
    std::wstring caption, ok;
    CRect picture, okRect;
    CSize base;
    {
        CAboutDlg about;
        about.m_Caption = m_App->GetResourceString(IDS_ABOUT_TITLE);
        Script({[&](CDialog& box) {
            during = AfxGetResourceHandle();
            caption = TextOf(box);
            ok = box.GetDlgItemText(IDOK);
            if (CWnd* b = ItemOf(box, IDOK)) b->GetWindowRect(&okRect);
            box.ScreenToClient(&okRect);
            base = box.GetBaseUnits();
            if (CWnd* first = ItemOf(box, -1))
                first->GetClientRect(&picture); // the first static: the picture
            KeyStroke(box, Qt::Key_Return);
        }});
        EXPECT_EQ(about.DoModal(), IDOK);
    }
    EXPECT_EQ(during, AfxGetInstanceHandle());
    EXPECT_EQ(AfxGetResourceHandle(), RunModule());
    EXPECT_EQ(caption, L"About Vazira-HX Series Imager");
    EXPECT_EQ(ok, L"OK");
    EXPECT_EQ(okRect, DialogUnitsToPixels(CRect(204, 6, 254, 22), base)) << "OK is 50 x 16 units";
    EXPECT_EQ(picture.Size(), CSize(151, 103)) << "bitmap 176 at its own size";
}

TEST_P(ShellDialogTest, LanguageDialogStoresAChangedChoiceOnly) {
    // The run's language is selected; OK stores it only when the stored value differs, with the restart
    // message; Cancel never stores.
    std::vector<std::wstring> items, messages;
    int selected = -1;
    std::wstring caption;
    auto readAndOk = [&](CDialog& d) {
        auto& dlg = static_cast<cLanguageDlg&>(d);
        items.clear();
        for (int i = 0; i < dlg.m_LanguageList.GetCount(); ++i) {
            std::wstring s;
            dlg.m_LanguageList.GetLBText(i, s);
            items.push_back(s);
        }
        selected = dlg.m_LanguageList.GetCurSel();
        caption = TextOf(dlg);
        EXPECT_TRUE(ClickDlgItem(dlg, IDOK));
    };
    auto answer = [&](CDialog& box) {
        messages.push_back(box.GetDlgItemText(IDC_MESSAGE_TEXT));
        EXPECT_TRUE(ClickDlgItem(box, IDOK));
    };
    const int runLanguage = m_App->m_Language;
    const int before = Stored();
    // The restart message comes only for a change: a box that comes all the same fails the script.
    const bool changes = before != (runLanguage >= 1 ? runLanguage : 0);
    {
        cLanguageDlg dlg;
        Script(changes ? std::vector<DialogStep>{readAndOk, answer} : std::vector<DialogStep>{readAndOk});
        EXPECT_EQ(dlg.DoModal(), IDOK);
    }
    ASSERT_EQ(items.size(), 11u);
    EXPECT_EQ(items[0], L"English");
    EXPECT_EQ(items[8], L"US English");
    EXPECT_EQ(items[10], L"Russian");
    EXPECT_EQ(caption, L"Language");
    EXPECT_EQ(selected, runLanguage >= 1 ? runLanguage : 0);
    EXPECT_EQ(Stored(), selected);
    EXPECT_EQ(messages.size(), before == selected ? 0u : 1u);
    if (!messages.empty()) {
        EXPECT_EQ(messages[0], L"Please restart the program to apply the settings.");
    }

    // Again: nothing changes, nothing is said.
    messages.clear();
    {
        cLanguageDlg dlg;
        Script({readAndOk});
        EXPECT_EQ(dlg.DoModal(), IDOK);
    }
    EXPECT_TRUE(messages.empty());

    // The user picks a neighbouring item and cancels: nothing stored. Confirmed, its library is not beside
    // the program: the start-up's box names it and nothing is stored either.
    const int other = selected == 0 ? 1 : selected - 1;
    for (bool confirm : {false, true}) {
        cLanguageDlg dlg;
        messages.clear();
        std::vector<DialogStep> steps = {[&](CDialog& d) {
            auto& l = static_cast<cLanguageDlg&>(d).m_LanguageList;
            l.SetFocus();
            KeyStroke(l, other > selected ? Qt::Key_Down : Qt::Key_Up);
            EXPECT_TRUE(ClickDlgItem(d, confirm ? IDOK : IDCANCEL));
        }};
        if (confirm) {
            steps.push_back([&](CDialog& box) {
                messages.push_back(box.GetDlgItemText(kSystemBoxTextId));
                EXPECT_TRUE(ClickDlgItem(box, IDOK));
            });
        }
        Script(std::move(steps));
        EXPECT_EQ(dlg.DoModal(), confirm ? IDOK : IDCANCEL);
        EXPECT_EQ(Stored(), selected);
        EXPECT_EQ(messages, confirm ? std::vector<std::wstring>{L"Error loading:\n" + LibraryFile(other)}
                                    : std::vector<std::wstring>{});
    }
    EXPECT_EQ(AfxGetResourceHandle(), UseLibrary() ? m_App->m_LanguageLibrary : AfxGetInstanceHandle());
}

TEST_P(ShellDialogTest, LanguageDialogStoresOnlyALanguageTheNextStartCanLoad) {
    // The library of the chosen language is loaded and checked as start-up does: one that is missing, that
    // carries another language's marker or a spoilt marker is refused with the start-up's box naming it.
    namespace fs = std::filesystem;
    const fs::path bin = m_Root / "bin";
    const std::vector<std::uint8_t> built = ReadAll(BuiltLibraryPath());
    ASSERT_FALSE(built.empty());
    const std::vector<std::uint8_t> lowerMarker = WithString(built, 1156, "usa");
    ASSERT_FALSE(lowerMarker.empty());
    auto install = [&](const char* name, const std::vector<std::uint8_t>& bytes) {
        std::ofstream(bin / name, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    };
    struct S_Case {
        const char* what;
        int language;
        std::function<void()> prepare;
        bool stored;
    };
    const S_Case cases[] = {
        {"missing", 7, [] {}, false},
        {"another language's library", 7, [&] { install("DEZ Korean.so", built); }, false},
        {"a spoilt marker", 9, [&] { install("DEZ Portuguese.so", lowerMarker); }, false},
        // In a run that uses it, the library is there already (and mapped: never rewritten under the run).
        {"a good library", 8,
         [&] {
             if (!UseLibrary()) install("DEZ US.so", built);
         },
         true},
    };
    for (const S_Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Start from another stored value, so that every choice is a change.
        ASSERT_TRUE(m_App->SetLanguage(0));
        if (!UseLibrary()) fs::remove(bin / "DEZ US.so");
        c.prepare();
        std::vector<std::wstring> boxes;
        cLanguageDlg dlg;
        Script({[&](CDialog& d) {
                    static_cast<cLanguageDlg&>(d).m_LanguageList.SetCurSel(c.language);
                    EXPECT_TRUE(ClickDlgItem(d, IDOK));
                },
                [&](CDialog& box) {
                    boxes.push_back(box.GetDlgItem(kSystemBoxTextId) ? box.GetDlgItemText(kSystemBoxTextId)
                                                                     : box.GetDlgItemText(IDC_MESSAGE_TEXT));
                    EXPECT_TRUE(ClickDlgItem(box, IDOK));
                }});
        EXPECT_EQ(dlg.DoModal(), IDOK);
        EXPECT_EQ(Stored(), c.stored ? c.language : 0);
        EXPECT_EQ(boxes,
                  std::vector<std::wstring>{c.stored ? L"Please restart the program to apply the settings."
                                                     : L"Error loading:\n" + LibraryFile(c.language)});
        EXPECT_EQ(AfxGetResourceHandle(), RunModule()) << "the run's table stays current";
        EXPECT_EQ(m_App->GetResourceString(1156), UseLibrary() ? L"USA" : L"ENGLISH");
    }
}

// -1: no stored value, the locale (en_US) chooses the library; 8: stored US English; 0: the program's
// own table.
INSTANTIATE_TEST_SUITE_P(Languages, ShellDialogTest, ::testing::Values(-1, 8, 0));
