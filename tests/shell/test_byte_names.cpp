// File names that are bytes, not UTF-8 text (Linux allows any but '/' and NUL): a snapshot so named opens
// from the command line and from the open dialog, gets its thumbnail, saves, and stays in the recent-file
// list byte for byte across a restart (the settings file keeping them as text); where the name is shown, a
// byte that is no UTF-8 shows as U+FFFD.
#include "../platform/filedlg_driver.h"
#include "IRFileDialog.h"
#include "ZidoredApp.h"
#include "ZidoredDoc.h"
#include "app/recentfiles.h"
#include "started_app_fixture.h"
#include "sys/utf8.h"
#include "ui/testing.h"

#include <gtest/gtest.h>

#include <QWidget>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

using namespace vaztest;
namespace fs = std::filesystem;

namespace {

const fs::path kSamples = fs::path(VAZ_SOURCE_DIR) / "samples";

struct S_Name {
    const char* what;
    std::string bytes; // the snapshot's name without ".dez"
};

std::ostream& operator<<(std::ostream& os, const S_Name& n) {
    return os << n.what;
}

std::string ReadText(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class ByteNameTest : public cProgramTest<::testing::TestWithParam<S_Name>> {
protected:
    void SetUp() override {
        MakeFolders(false);
        if (HasFatalFailure()) return;
        m_Env.Set("LC_ALL", "en_US.UTF-8");
        m_Snapshot = m_Root / "data" / (GetParam().bytes + ".dez");
        fs::copy_file(kSamples / "hotspot.dez", m_Snapshot);
    }
    void TearDown() override {
        ClearScript();
        EndApp();
        cProgramTest::TearDown();
    }
    // The program started (its own texts: no library needed) with these arguments.
    BOOL Start(std::vector<std::string> args) {
        NewApp(true, 0);
        return StartProgram(std::move(args));
    }
    // Ends the program as its exit does: the recent-file list written.
    void EndApp() {
        if (!m_App) return;
        m_App->ExitInstance();
        m_App->m_pMainWnd = nullptr;
        m_App.reset();
        AfxFreeRecentFileList();
    }
    CZidoredDoc* Doc() const { return m_App->GetZidoredDocument(); }
    static CString Wide(const fs::path& p) { return CString::FromUtf8(p.string()); }

    fs::path m_Snapshot;
};

} // namespace

TEST_P(ByteNameTest, OpensGetsItsThumbnailSavesAndIsRememberedExactly) {
    const std::string name = GetParam().bytes + ".dez";
    const std::wstring shown = ShownText(WideFromUtf8(name));
    EXPECT_TRUE(std::none_of(shown.begin(), shown.end(), IsEscapedByte));

    // The thumbnail of the folder's snapshot, under the snapshot's own name.
    int messages = 0;
    SetZidoredTextMessageHandler([&](const std::wstring&, UINT) { return ++messages, IDOK; });
    EXPECT_EQ(cIRFileDialog::MakeThumbnails(Wide(m_Root / "data").str()), 1);
    SetZidoredTextMessageHandler(nullptr);
    EXPECT_TRUE(fs::is_regular_file(m_Root / "data" / (GetParam().bytes + ".bmp")));
    EXPECT_EQ(messages, 0);

    // Opened from the command line: the exact file, its name shown with U+FFFD for what cannot be shown.
    ASSERT_TRUE(Start({m_Snapshot.string()}));
    ASSERT_NE(Doc(), nullptr);
    EXPECT_TRUE(Doc()->m_ImageLoaded);
    EXPECT_EQ(Doc()->GetPathName().ToUtf8(), m_Snapshot.string());
    const QString title = WidgetOf(*m_App->m_pMainWnd)->window()->windowTitle();
    EXPECT_EQ(title.toStdWString(), shown + L" - Vazira-HX Series Imager");

    // Saved under another name of the same kind: that exact name on disk.
    const fs::path copy = m_Root / "data" / ("copy " + name);
    ASSERT_TRUE(Doc()->OnSaveDocument(Wide(copy)));
    EXPECT_TRUE(fs::is_regular_file(copy));
    EXPECT_EQ(fs::file_size(copy), fs::file_size(m_Snapshot));

    // The recent-file list across a restart, the settings file staying UTF-8 text.
    auto recent = [] {
        std::vector<std::string> files;
        if (const CRecentFileList* list = AfxGetRecentFileList())
            for (int i = 0; i < 2; ++i) files.push_back((*list)[i].ToUtf8());
        return files;
    };
    const std::vector<std::string> remembered = {copy.string(), m_Snapshot.string()};
    EXPECT_EQ(recent(), remembered);
    const std::string settingsPath = m_App->GetProfilePath();
    EndApp();
    const std::string settings = ReadText(settingsPath);
    EXPECT_TRUE(IsValidUtf8(settings)) << settings;
    ASSERT_TRUE(Start({}));
    EXPECT_EQ(recent(), remembered);
    EXPECT_TRUE(m_App->OpenDocumentFile((*AfxGetRecentFileList())[1]));
    EXPECT_EQ(Doc()->GetPathName().ToUtf8(), m_Snapshot.string());

    // Chosen in the open dialog by the name it shows (the thumbnail): the snapshot opens.
    ASSERT_TRUE(Doc()->OnNewDocument());
    const std::wstring thumbnail = ShownText(Wide(m_Root / "data" / (GetParam().bytes + ".bmp")).str());
    // The dialog starts in the current folder: the snapshot's, as for a user working there.
    const fs::path previous = fs::current_path();
    fs::current_path(m_Root / "data");
    OnNextFileDialog([&](CFileDialog& d) { ChooseFile(d, thumbnail); });
    m_App->OnFileOpen();
    fs::current_path(previous);
    EXPECT_TRUE(Doc()->m_ImageLoaded);
    EXPECT_EQ(Doc()->GetPathName().ToUtf8(), m_Snapshot.string());
}

INSTANTIATE_TEST_SUITE_P(Names, ByteNameTest,
                         ::testing::Values(S_Name{"Latin-1 byte", "caf\xE9"},
                                           S_Name{"invalid UTF-8 sequences", "bad\xC3(\xED\xA0\x80 \xF8"},
                                           S_Name{"outside the BMP",
                                                  "snap \xF0\x9F\x98\x80 \xF0\x9D\x84\x9E"}),
                         [](const auto& info) { return "Name" + std::to_string(info.index); });
