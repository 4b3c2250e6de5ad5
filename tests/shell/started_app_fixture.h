// The program in a temporary folder of its own: the program folder (bin) with the settings under the
// folder, a data folder for the test's files, when asked the built language library beside the program,
// and the application object, as the dialog tests (cStartedAppTest) or the whole program's start-up
// (StartProgram) use it.
#pragma once

#include "../platform/library_files.h"
#include "ZidoredApp.h"
#include "app/recentfiles.h"
#include "ui/testing.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// TestBase: ::testing::Test or a TestWithParam; App: the application class (one that stands in for a
// user's answer, say).
template <class TestBase, class App = CZidoredApp> class cProgramTest : public TestBase {
protected:
    // The temporary folder: bin (the program folder; the settings go under config beside it) and data.
    // With `library` the built language library is beside the program as "DEZ US.so" (the test is skipped
    // where it is not built).
    void MakeFolders(bool library) {
        namespace fs = std::filesystem;
        char pattern[] = "/tmp/vaz_app_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_Root = pattern;
        fs::create_directories(m_Root / "bin");
        fs::create_directories(m_Root / "data");
        ASSERT_TRUE(AfxSetProgramFolder((m_Root / "bin").string()));
        m_Env.Set("XDG_CONFIG_HOME", (m_Root / "config").c_str());
        if (library) {
            const fs::path built = vaztest::BuiltLibraryPath();
            if (built.empty() || !fs::exists(built)) GTEST_SKIP() << "the language library is not built";
            fs::copy_file(built, m_Root / "bin" / "DEZ US.so");
        }
    }
    // A new application object, with the program's registry key set or not; `language`, when given,
    // stored (under the key).
    void NewApp(bool programKey, std::optional<int> language = std::nullopt) {
        m_App = std::make_unique<App>();
        if (programKey) m_App->SetRegistryKey(L"Vazira\\Vazira-HX Series Imager");
        if (language) {
            ASSERT_TRUE(m_App->WriteProfileInt(L"Vazira-HX Imager", L"Language", *language));
        }
    }
    // The program's start-up with these arguments: its main window, the document they name.
    BOOL StartProgram(std::vector<std::string> args) {
        m_App->m_StartProgram = true;
        m_App->m_Arguments = std::move(args);
        return m_App->InitInstance();
    }
    void TearDown() override {
        vaztest::ClearScript();
        // Not the main window any more: its end would end the message loop (and every later modal loop of
        // this test program).
        if (m_App) m_App->m_pMainWnd = nullptr;
        m_App.reset();
        AfxFreeRecentFileList();
        AfxSetProgramFolder("");
        AfxSetResourceHandle(AfxGetInstanceHandle());
        m_Env.Restore();
        if (!m_Root.empty()) {
            std::error_code ec;
            std::filesystem::remove_all(m_Root, ec);
        }
    }

    std::filesystem::path m_Root;
    std::unique_ptr<App> m_App;
    vaztest::cScopedEnvironment m_Env;
};

template <typename Param> class cStartedAppTest : public cProgramTest<::testing::TestWithParam<Param>> {
protected:
    // Starts the application, with the language library in use or not (skipped when the library is not
    // built); `language`, when given, is stored before start-up.
    void Start(bool useLibrary, std::optional<int> language) {
        this->MakeFolders(useLibrary);
        if (this->IsSkipped() || this->HasFatalFailure()) return;
        m_bUseLibrary = useLibrary;
        this->NewApp(true, language);
        if (this->HasFatalFailure()) return;
        ASSERT_TRUE(this->m_App->InitInstance());
        ASSERT_EQ(this->m_App->m_UseLanguage, useLibrary);
    }
    // The module current after start-up: the library when one is in use.
    HINSTANCE RunModule() const {
        return m_bUseLibrary ? this->m_App->m_LanguageLibrary : AfxGetInstanceHandle();
    }

    bool m_bUseLibrary = false;
};
