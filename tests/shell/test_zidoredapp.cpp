// The application object: language selection from the stored value and the locale, loading and checking
// the real language library "DEZ US.so", texts from the library or the program, the refusals with their
// fixed system messages, the program's message box and the stored language.
#include "../platform/library_files.h"
#include "ZidoredApp.h"
#include "ZidoredDoc.h"
#include "ui/testing.h"

#include <QTimer>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <link.h>
#include <map>

namespace {

namespace fs = std::filesystem;
using vaztest::BuiltLibraryPath;
using vaztest::IsMappedUnder;
using vaztest::ReadAll;
using vaztest::WithString;

// The library's file with string `id` replaced by a text of the same length, the blob resealed.
struct S_Box {
    std::wstring text, caption;
    UINT type = 0;    // system box: MB_ flags
    int buttons = -1; // program box
    int icon = -1;
};

// The application object with both message boxes recorded instead of shown.
class cTestApp : public CZidoredApp {
public:
    std::vector<S_Box> systemBoxes, messageBoxes;
    int answer = IDOK;

protected:
    int SystemMessageBox(const CString& text, UINT type) override {
        systemBoxes.push_back({text.str(), {}, type});
        return answer;
    }
    int RunMessageDlg(const CString& text, const CString& caption, int buttons, int icon) override {
        messageBoxes.push_back({text.str(), caption.str(), 0, buttons, icon});
        return answer;
    }
};

class ZidoredAppTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_Library = ReadAll(BuiltLibraryPath());
        char pattern[] = "/tmp/vaz_app_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_Root = pattern;
        fs::create_directories(ProgramFolder());
        ASSERT_TRUE(AfxSetProgramFolder(ProgramFolder().string()));
        SetEnv("XDG_CONFIG_HOME", (m_Root / "config").c_str());
        SetEnv("LC_ALL", "en_US.UTF-8");
    }
    void TearDown() override {
        m_App.reset();
        AfxSetProgramFolder("");
        AfxSetResourceHandle(AfxGetInstanceHandle());
        m_Env.Restore();
        fs::remove_all(m_Root);
    }

    void SetEnv(const std::string& name, const char* value) { m_Env.Set(name, value); }
    fs::path ProgramFolder() const { return m_Root / "bin"; }
    void Install(const std::vector<std::uint8_t>& bytes, const fs::path& folder) {
        std::ofstream(folder / "DEZ US.so", std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    void InstallLibrary() {
        if (m_Library.empty()) GTEST_SKIP() << "the language library is not built: " << BuiltLibraryPath();
        Install(m_Library, ProgramFolder());
    }
    // A fresh application object (the previous one goes first, freeing its library).
    cTestApp& NewApp() {
        m_App.reset();
        m_App = std::make_unique<cTestApp>();
        EXPECT_EQ(AfxGetApp(), m_App.get());
        return *m_App;
    }
    // Stores a language value through another application object, as an earlier run would.
    void StoreLanguage(int value) {
        cTestApp writer;
        writer.SetRegistryKey(L"Vazira\\Vazira-HX Series Imager");
        ASSERT_TRUE(writer.WriteProfileInt(L"Vazira-HX Imager", L"Language", value));
    }

    std::vector<std::uint8_t> m_Library;
    fs::path m_Root;
    std::unique_ptr<cTestApp> m_App;
    vaztest::cScopedEnvironment m_Env;
};

TEST(LanguageIndex, StoredValueThenLocale) {
    struct S_Case {
        int stored;
        LCID lcid;
        int index;
    };
    const S_Case cases[] = {
        {-1, 0x0409, 8}, {-1, 0x0809, 0},  {-1, 0x0807, 1}, {-1, 0x0C0C, 2},  {-1, 0x0413, 8},
        {-1, 0x0813, 0}, {-1, 0x0404, 5},  {-1, 0x0804, 5}, {-1, 0x0C0A, 3},  {-1, 0x0410, 4},
        {-1, 0x0411, 6}, {-1, 0x0412, 7},  {-1, 0x0416, 9}, {-1, 0x0419, 10}, {0, 0x0409, 0},
        {8, 0x0809, 8},  {10, 0x0409, 10}, {11, 0x0809, 0}, {-2, 0x0409, 8},  {11, 0x0407, 1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CZidoredApp::LanguageIndex(c.stored, c.lcid), c.index)
            << c.stored << " " << std::hex << c.lcid;
    // The user's locale as the system gives it.
    const std::pair<const char*, int> locales[] = {
        {"en_US.UTF-8", 8}, {"en_GB.UTF-8", 0}, {"de_DE.UTF-8", 1}, {"C", 8}, {"POSIX", 8}};
    for (const auto& [name, index] : locales)
        EXPECT_EQ(CZidoredApp::LanguageIndex(-1, LcidFromLocaleName(name)), index) << name;
}

TEST_F(ZidoredAppTest, LocaleOrStoredValueChoosesTheTexts) {
    InstallLibrary();
    struct S_Case {
        const char* locale;
        int stored; // -1: none stored
        int language;
        const wchar_t* palette; // string 1112
        const wchar_t* marker;  // string 1156
    };
    const S_Case cases[] = {
        {"en_US.UTF-8", -1, 8, L"Color Palette:", L"USA"},
        {"C", -1, 8, L"Color Palette:", L"USA"},
        {"en_GB.UTF-8", -1, 0, L"Colour Palette:", L"ENGLISH"},
        {"en_GB.UTF-8", 8, 8, L"Color Palette:", L"USA"},
        {"en_US.UTF-8", 0, 0, L"Colour Palette:", L"ENGLISH"},
        {"en_US.UTF-8", 11, 8, L"Color Palette:", L"USA"},
    };
    for (const auto& c : cases) {
        SetEnv("LC_ALL", c.locale);
        fs::remove_all(m_Root / "config");
        if (c.stored >= 0) StoreLanguage(c.stored);
        cTestApp& app = NewApp();
        ASSERT_TRUE(app.InitInstance()) << c.locale;
        EXPECT_EQ(app.m_Language, c.language) << c.locale << " " << c.stored;
        EXPECT_EQ(app.m_UseLanguage, c.language != 0);
        EXPECT_EQ(app.m_LanguageLibrary != nullptr, c.language != 0) << "no library is loaded for index 0";
        EXPECT_EQ(app.GetResourceString(1112), c.palette) << c.locale << " " << c.stored;
        EXPECT_EQ(app.GetResourceString(1156), c.marker);
        EXPECT_EQ(app.GetAppTitle(), L"Vazira-HX Series Imager");
        EXPECT_TRUE(app.systemBoxes.empty());
    }
}

TEST_F(ZidoredAppTest, DisplayTextsAndMessagesComeFromTheApplication) {
    InstallLibrary();
    cTestApp& app = NewApp();
    ASSERT_TRUE(app.InitInstance());
    EXPECT_EQ(ZidoredString(1112), app.GetResourceString(1112).str());
    EXPECT_EQ(ZidoredString(101), L"") << "no fallback to the program's texts";
    app.answer = IDNO;
    EXPECT_EQ(ZidoredShowMessage(1052, MB_ICONEXCLAMATION | MB_YESNO), IDNO);
    ASSERT_EQ(app.messageBoxes.size(), 1u);
    EXPECT_EQ(app.messageBoxes[0].text, app.GetResourceString(1052).str());
    EXPECT_EQ(app.messageBoxes[0].icon, static_cast<int>(MB_ICONEXCLAMATION));
    EXPECT_EQ(app.messageBoxes[0].buttons, static_cast<int>(MB_YESNO));
}

TEST_F(ZidoredAppTest, ResourceSwitchingAndNoFallback) {
    InstallLibrary();
    cTestApp& app = NewApp();
    ASSERT_TRUE(app.InitInstance());
    ASSERT_NE(app.m_LanguageLibrary, nullptr);
    EXPECT_EQ(app.m_pszProfileName, CString(L"Revuziz Odevud")) << "named after string 57344";

    // GetResourceString reads the library whatever is current, and leaves the current module as it was.
    app.UseProgramResources();
    EXPECT_EQ(app.GetResourceString(1112), L"Color Palette:");
    EXPECT_EQ(AfxGetResourceHandle(), AfxGetInstanceHandle());
    app.UseLanguageResources();
    EXPECT_EQ(AfxGetResourceHandle(), app.m_LanguageLibrary);
    EXPECT_EQ(app.GetResourceString(1112), L"Color Palette:");
    EXPECT_EQ(AfxGetResourceHandle(), app.m_LanguageLibrary);
    // Dialog layouts stay with the program; a text only the program has is not taken from it.
    app.UseProgramResources();
    EXPECT_NE(FindDialogTemplate(nullptr, 152), nullptr);
    std::string own;
    EXPECT_TRUE(LoadResourceString(AfxGetInstanceHandle(), 101, own));
    EXPECT_TRUE(app.GetResourceString(101).IsEmpty()) << "the library lacks 101; no fallback";
    EXPECT_TRUE(app.GetResourceString(65000).IsEmpty());
}

TEST_F(ZidoredAppTest, RefusedLibrariesEndStartUpWithTheFixedMessages) {
    InstallLibrary();
    std::span<const std::uint8_t> section;
    ASSERT_TRUE(FindElfSection(m_Library, kResourceSectionName, section));
    auto damaged = m_Library;
    damaged[static_cast<std::size_t>(section.data() - m_Library.data()) + section.size() / 2] ^= 0x20;
    const fs::path elsewhere = m_Root / "cwd";
    fs::create_directories(elsewhere);

    const std::wstring missing = L"Error loading:\nDEZ US.so", marker = L"Error loading DLL";
    struct S_Case {
        const char* what;
        std::vector<std::uint8_t> file; // empty: none in the program's folder
        bool plantInCurrentFolder;
        std::wstring message;
        UINT type;
    };
    const S_Case cases[] = {
        {"missing", {}, false, missing, MB_OKCANCEL | MB_ICONHAND},
        {"only in the current folder", {}, true, missing, MB_OKCANCEL | MB_ICONHAND},
        {"cut short",
         {m_Library.begin(), m_Library.begin() + 4096},
         false,
         missing,
         MB_OKCANCEL | MB_ICONHAND},
        {"damaged resources", damaged, false, missing, MB_OKCANCEL | MB_ICONHAND},
        {"marker in lower case", WithString(m_Library, 1156, "usa"), false, marker, MB_OK | MB_ICONHAND},
        {"another marker", WithString(m_Library, 1156, "GER"), false, marker, MB_OK | MB_ICONHAND},
    };
    const fs::path before = fs::current_path();
    for (const auto& c : cases) {
        fs::remove(ProgramFolder() / "DEZ US.so");
        if (!c.file.empty()) Install(c.file, ProgramFolder());
        if (c.plantInCurrentFolder) Install(m_Library, elsewhere);
        fs::current_path(elsewhere);
        for (int answer : {IDOK, IDCANCEL}) {
            cTestApp& app = NewApp();
            app.answer = answer;
            EXPECT_FALSE(app.InitInstance()) << c.what;
            ASSERT_EQ(app.systemBoxes.size(), 1u) << c.what;
            EXPECT_EQ(app.systemBoxes[0].text, c.message) << c.what;
            EXPECT_EQ(app.systemBoxes[0].type, c.type) << c.what;
            EXPECT_TRUE(app.messageBoxes.empty());
            EXPECT_FALSE(IsMappedUnder(elsewhere)) << c.what;
            // A refused marker: the library stays loaded until the application object goes.
            EXPECT_EQ(app.m_LanguageLibrary != nullptr, c.message == marker) << c.what;
        }
        fs::current_path(before);
        fs::remove(elsewhere / "DEZ US.so");
        m_App.reset();
        EXPECT_FALSE(IsMappedUnder(ProgramFolder())) << c.what << ": freed with the application object";
    }
}

// A language that only the locale chose, with no library beside the program (only US English ships): a
// first start speaks the program's own English, stores nothing and says so in one line on standard error.
// A language the user chose, or a library that is there but unusable, still ends start-up with the fixed
// message, as does a missing US English library (the refusals above).
TEST_F(ZidoredAppTest, LocaleLanguageWithoutItsLibraryStartsWithTheProgramsTexts) {
    InstallLibrary();
    SetEnv("LC_ALL", nullptr);
    const std::pair<const char*, const char*> locales[] = {
        {"de_DE.UTF-8", "DEZ German.so"},  {"fr_FR.UTF-8", "DEZ French.so"},
        {"es_ES.UTF-8", "DEZ Spanish.so"}, {"it_IT.UTF-8", "DEZ Italian.so"},
        {"zh_CN.UTF-8", "DEZ Chinese.so"}, {"ja_JP.UTF-8", "DEZ Japanese.so"},
        {"ko_KR.UTF-8", "DEZ Korean.so"},  {"pt_BR.UTF-8", "DEZ Portuguese.so"},
        {"ru_RU.UTF-8", "DEZ Russian.so"},
    };
    for (const auto& [locale, file] : locales) {
        SCOPED_TRACE(locale);
        SetEnv("LANG", locale);
        fs::remove_all(m_Root / "config");
        cTestApp& app = NewApp();
        ::testing::internal::CaptureStderr();
        const BOOL started = app.InitInstance();
        const std::string said = ::testing::internal::GetCapturedStderr();
        ASSERT_TRUE(started);
        EXPECT_EQ(app.m_Language, 0);
        EXPECT_FALSE(app.m_UseLanguage);
        EXPECT_EQ(app.m_LanguageLibrary, nullptr);
        EXPECT_EQ(app.GetResourceString(1112), L"Colour Palette:");
        EXPECT_TRUE(app.systemBoxes.empty());
        EXPECT_FALSE(fs::exists(m_Root / "config")) << "nothing is stored";
        EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
        EXPECT_NE(said.find(file), std::string::npos) << said;
    }

    // Chosen and stored: the fixed message, as ever.
    SetEnv("LANG", "de_DE.UTF-8");
    StoreLanguage(1);
    cTestApp& chosen = NewApp();
    EXPECT_FALSE(chosen.InitInstance());
    ASSERT_EQ(chosen.systemBoxes.size(), 1u);
    EXPECT_EQ(chosen.systemBoxes[0].text, L"Error loading:\nDEZ German.so");
    // There but cut short: refused, not passed over.
    fs::remove_all(m_Root / "config");
    std::ofstream(ProgramFolder() / "DEZ German.so", std::ios::binary)
        .write(reinterpret_cast<const char*>(m_Library.data()), 4096);
    cTestApp& spoilt = NewApp();
    EXPECT_FALSE(spoilt.InitInstance());
    ASSERT_EQ(spoilt.systemBoxes.size(), 1u);
    EXPECT_EQ(spoilt.systemBoxes[0].text, L"Error loading:\nDEZ German.so");
}

// Runs `run`; meanwhile, every 20 ms, the window with the focus goes to `seen` and then, unless `seen`
// returns false, gets Escape.
void EscapeBoxesWhile(const std::function<bool(CWnd&)>& seen, const std::function<void()>& run) {
    QTimer escape;
    QObject::connect(&escape, &QTimer::timeout, [&] {
        CWnd* focus = CWnd::GetFocus();
        if (focus && seen(*focus)) vaztest::KeyStroke(*focus, Qt::Key_Escape);
    });
    escape.start(20);
    run();
    escape.stop();
}

// The real system box: shown modally over the refused start-up and ended with Escape.
TEST_F(ZidoredAppTest, SystemBoxOfARefusedStartUpEndsWithEscape) {
    StoreLanguage(8); // and no library beside the program
    auto app = std::make_unique<CZidoredApp>();
    int presses = 0;
    EscapeBoxesWhile(
        [&](CWnd&) {
            ++presses;
            return true;
        },
        [&] { EXPECT_FALSE(app->InitInstance()); });
    EXPECT_GE(presses, 1) << "a box was shown";
    EXPECT_EQ(app->m_LanguageLibrary, nullptr);
}

std::wstring WindowText(const CWnd* wnd) {
    return wnd ? vaztest::TextOf(*wnd) : L"<none>";
}

// The program's own box through ShowMessage: caption, text and answer of the real dialog.
TEST_F(ZidoredAppTest, ShowMessageRunsTheProgramsBox) {
    InstallLibrary();
    StoreLanguage(8);
    auto app = std::make_unique<CZidoredApp>();
    ASSERT_TRUE(app->InitInstance());
    std::wstring caption, text;
    EscapeBoxesWhile(
        [&](CWnd& focus) {
            CWnd* box = focus.GetParent();
            if (!box) return false;
            caption = WindowText(box);
            text = WindowText(box->GetDlgItem(2026));
            return true;
        },
        [&] {
            EXPECT_EQ(app->ShowMessage(1154, MB_ICONASTERISK, MB_OK), IDCANCEL)
                << "Escape ends any box with 2";
        });
    EXPECT_EQ(caption, L"Vazira-HX Series Imager");
    EXPECT_EQ(text, L"Please restart the program to apply the settings.");
}

// Command 57664 runs the About box with the caption of the table in use; afterwards the library is
// current again.
TEST_F(ZidoredAppTest, AboutCommandShowsTheAboutBox) {
    InstallLibrary();
    StoreLanguage(8);
    auto app = std::make_unique<CZidoredApp>();
    ASSERT_TRUE(app->InitInstance());
    app->UseLanguageResources();
    std::wstring caption;
    HINSTANCE currentWhileShown = nullptr;
    EscapeBoxesWhile(
        [&](CWnd& focus) {
            CWnd* box = focus.GetParent();
            if (!box) return false;
            caption = WindowText(box);
            currentWhileShown = AfxGetResourceHandle();
            return true;
        },
        [&] { EXPECT_TRUE(app->OnCmdMsg(57664, CN_COMMAND, nullptr, nullptr)); });
    EXPECT_EQ(caption, L"About Vazira-HX Series Imager");
    EXPECT_EQ(currentWhileShown, AfxGetInstanceHandle()) << "the program's pictures while it is shown";
    EXPECT_EQ(AfxGetResourceHandle(), app->m_LanguageLibrary);
}

TEST_F(ZidoredAppTest, MessagesCarryTheAppTitleAndTheTableInUse) {
    InstallLibrary();
    for (int stored : {8, 0}) {
        StoreLanguage(stored);
        cTestApp& app = NewApp();
        ASSERT_TRUE(app.InitInstance());
        app.answer = IDYES;
        EXPECT_EQ(app.ShowMessage(1154, MB_ICONASTERISK, MB_OK), IDYES);
        EXPECT_EQ(app.ShowMessageText(CString(L"100%s done"), MB_ICONQUESTION, MB_YESNOCANCEL), IDYES);
        ASSERT_EQ(app.messageBoxes.size(), 2u);
        EXPECT_EQ(app.messageBoxes[0].text, L"Please restart the program to apply the settings.");
        EXPECT_EQ(app.messageBoxes[0].icon, 64);
        EXPECT_EQ(app.messageBoxes[0].buttons, 0);
        EXPECT_EQ(app.messageBoxes[1].text, L"100%s done");
        EXPECT_EQ(app.messageBoxes[1].icon, 32);
        EXPECT_EQ(app.messageBoxes[1].buttons, 3);
        for (const auto& box : app.messageBoxes) EXPECT_EQ(box.caption, L"Vazira-HX Series Imager");
    }
}

TEST_F(ZidoredAppTest, StoredLanguageAndItsWriteFailure) {
    cTestApp& app = NewApp();
    app.SetRegistryKey(L"Vazira\\Vazira-HX Series Imager");
    EXPECT_EQ(app.GetStoredLanguage(), -1);
    ASSERT_TRUE(app.SetLanguage(8));
    EXPECT_EQ(app.GetStoredLanguage(), 8);
    std::ifstream ini(m_Root / "config/Vazira/Vazira-HX Series Imager/Revuziz Odevud.ini");
    std::string text((std::istreambuf_iterator<char>(ini)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text, "[Vazira-HX Imager]\nLanguage=8\n");
    EXPECT_TRUE(app.messageBoxes.empty());

    // The configuration folder cannot be made: 1145 with the stop icon, and the value stays.
    fs::remove_all(m_Root / "config");
    std::ofstream(m_Root / "config") << "not a folder";
    EXPECT_FALSE(app.SetLanguage(3));
    ASSERT_EQ(app.messageBoxes.size(), 1u);
    EXPECT_EQ(app.messageBoxes[0].text, L"Error writing setting to registry");
    EXPECT_EQ(app.messageBoxes[0].icon, 16);
    EXPECT_EQ(app.messageBoxes[0].buttons, 0);
    EXPECT_EQ(app.GetStoredLanguage(), -1);
}

// An application whose start-up decides the end of AfxWinMain.
class cRunApp : public CWinApp {
public:
    explicit cRunApp(bool start) : m_Start(start) {}
    BOOL InitInstance() override {
        if (m_Start) AfxPostQuitMessage(3);
        return m_Start;
    }
    int ExitInstance() override {
        ++exits;
        return CWinApp::ExitInstance() + 10;
    }
    int exits = 0;

private:
    bool m_Start;
};

TEST(WinApp, MainRunsTheLoopOnlyAfterASuccessfulStart) {
    char name[] = "shell_tests";
    char* argv[] = {name, nullptr};
    {
        cRunApp app(true);
        EXPECT_EQ(AfxWinMain(1, argv), 13) << "the loop's exit code through ExitInstance";
        EXPECT_EQ(app.exits, 1);
        EXPECT_EQ(CString(app.m_pszAppName), L"Revuziz Odevud");
    }
    {
        cRunApp app(false);
        EXPECT_EQ(AfxWinMain(1, argv), 10);
        EXPECT_EQ(app.exits, 1);
    }
    EXPECT_EQ(AfxGetApp(), nullptr);
}

} // namespace
