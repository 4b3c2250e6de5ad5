// A program started in a temporary folder of its own for dialog tests: the program folder and the settings
// under it, and, when asked, the built language library beside the program.
#pragma once

#include "../platform/library_files.h"
#include "ZidoredApp.h"
#include "ui/testing.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>

template <typename Param> class cStartedAppTest : public ::testing::TestWithParam<Param> {
protected:
    // Starts the application, with the language library in use or not (skipped when the library is not
    // built); `language`, when given, is stored before start-up.
    void Start(bool useLibrary, std::optional<int> language) {
        namespace fs = std::filesystem;
        char pattern[] = "/tmp/vaz_app_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_Root = pattern;
        fs::create_directories(m_Root / "bin");
        ASSERT_TRUE(AfxSetProgramFolder((m_Root / "bin").string()));
        m_Env.Set("XDG_CONFIG_HOME", (m_Root / "config").c_str());
        m_bUseLibrary = useLibrary;
        if (useLibrary) {
            const fs::path library = vaztest::BuiltLibraryPath();
            if (library.empty() || !fs::exists(library)) {
                GTEST_SKIP() << "the language library is not built";
            }
            fs::copy_file(library, m_Root / "bin" / "DEZ US.so");
        }
        m_App = std::make_unique<CZidoredApp>();
        m_App->SetRegistryKey(L"Vazira\\Vazira-HX Series Imager");
        if (language) {
            ASSERT_TRUE(m_App->WriteProfileInt(L"Vazira-HX Imager", L"Language", *language));
        }
        ASSERT_TRUE(m_App->InitInstance());
        ASSERT_EQ(m_App->m_UseLanguage, useLibrary);
    }
    void TearDown() override {
        vaztest::ClearScript();
        m_App.reset();
        AfxSetProgramFolder("");
        AfxSetResourceHandle(AfxGetInstanceHandle());
        m_Env.Restore();
        std::filesystem::remove_all(m_Root);
    }
    // The module current after start-up: the library when one is in use.
    HINSTANCE RunModule() const { return m_bUseLibrary ? m_App->m_LanguageLibrary : AfxGetInstanceHandle(); }

    std::filesystem::path m_Root;
    std::unique_ptr<CZidoredApp> m_App;
    vaztest::cScopedEnvironment m_Env;
    bool m_bUseLibrary = false;
};
