// The main frame on a real document: menu 149, toolbar 149, the status bar's indicator panes and what the
// idle update writes into them.
#include "../platform/library_files.h"
#include "MainFrm.h"
#include "ZidoredApp.h"
#include "ZidoredDoc.h"
#include "app/view.h"
#include "sys/module.h"
#include "ui/testing.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <stdlib.h>
#include <string>
#include <vector>

namespace {

// Builds the path from the source tree, so a test finds its sample whatever the working directory
// is.
std::string SamplePath(const char* name) {
    return (std::filesystem::path(VAZ_SOURCE_DIR) / "samples" / name).string();
}

// The document is a member and the frame is created on the heap, so TearDown destroys the frame
// window while the document it shows still exists.
class MainFrameTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The fixture owns the document by value; the framework must not delete it when its last
        // view goes.
        doc.m_bAutoDelete = FALSE;
        CCreateContext context;
        context.m_pNewViewClass = []() -> CView* { return new CView; };
        context.m_pCurrentDoc = &doc;
        frame = static_cast<CMainFrame*>(CMainFrame::CreateObject());
        // A fatal failure here skips the test body, but gtest still runs TearDown, which is why
        // that checks for a window handle first.
        ASSERT_TRUE(frame->LoadFrame(149, WS_OVERLAPPEDWINDOW | FWS_ADDTOTITLE, nullptr, &context));
        frame->InitialUpdateFrame(&doc, TRUE);
        vaztest::PumpMessages();
    }
    void TearDown() override {
        if (frame->GetSafeHwnd()) frame->DestroyWindow();
        vaztest::PumpMessages();
    }
    // The panes after an idle update.
    CString Pane(UINT id) {
        // Calls the idle handler directly, so each read sees freshly written panes without waiting
        // for the message loop to go idle.
        frame->OnIdleUpdateCmdUI();
        // The argument is a pane's ID, while GetShownText takes a position: Pane(1) reads position
        // 2, because ID 1 stands third in the bar.
        return frame->m_StatusBar.GetShownText(frame->m_StatusBar.CommandToIndex(id));
    }
    void Load() {
        // The sample path is UTF-8 and OnOpenDocument takes wide characters, hence the conversion.
        const std::wstring path = CString::FromUtf8(SamplePath("hotspot.dez")).str();
        ASSERT_TRUE(doc.OnOpenDocument(path.c_str()));
    }

    CZidoredDoc doc;
    CMainFrame* frame = nullptr;
};

TEST_F(MainFrameTest, BarsAreBuiltFromTheProgramsResources) {
    const S_Menu* menu = FindMenuResource(AfxGetInstanceHandle(), 149);
    ASSERT_NE(menu, nullptr);
    CMenu* shown = frame->GetMenu();
    ASSERT_NE(shown, nullptr);
    ASSERT_EQ(shown->GetMenuItemCount(), 5);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(shown->GetSubMenu(i)->GetMenuItemCount(), static_cast<int>(menu->items[i].children.size()));

    // IDs in bar order, with 0 for a separator: 12 buttons and 6 separators make the 18 items that
    // the language test also expects.
    const std::vector<UINT> buttons = {57601, 57603, 0, 32773, 0,     32782, 0,     32779, 32778,
                                       32789, 32804, 0, 32797, 32798, 0,     32784, 0,     57664};
    // Must be fatal: the loop below indexes the expected list by the bar's own count.
    ASSERT_EQ(frame->m_ToolBar.GetCount(), static_cast<int>(buttons.size()));
    for (int i = 0; i < frame->m_ToolBar.GetCount(); ++i)
        EXPECT_EQ(frame->m_ToolBar.GetItemID(i), buttons[i]);
    EXPECT_EQ(frame->m_ToolBar.GetButtonTip(frame->m_ToolBar.CommandToIndex(32784)),
              CString(L"Toggle Profile displays"));
    EXPECT_EQ(frame->m_ToolBar.GetButtonTip(frame->m_ToolBar.CommandToIndex(32789)),
              CString(L"Hot & Cold Cursors"))
        << "\"&&\" shows as one \"&\"";
    EXPECT_EQ(frame->GetDockSide(&frame->m_ToolBar), AFX_IDW_DOCKBAR_TOP);

    // IDs by position. The three program panes are 130 (isotherm difference) at 1, 1 (pointer) at
    // 2 and 129 (temperature) at 3.
    const std::vector<UINT> panes = {0, 130, 1, 129, 59137, 59138, 59139};
    ASSERT_EQ(frame->m_StatusBar.GetCount(), 7);
    for (int i = 0; i < 7; ++i) EXPECT_EQ(frame->m_StatusBar.GetItemID(i), panes[i]);
    UINT id, style;
    int width, posWidth, tempWidth;
    // GetPaneInfo goes by position and overwrites id and style on each call, so the style check
    // has to come before the next one.
    frame->m_StatusBar.GetPaneInfo(1, id, style, width);
    EXPECT_EQ(width, 100);
    EXPECT_EQ(style, SBPS_NORMAL);
    frame->m_StatusBar.GetPaneInfo(2, id, style, posWidth);
    frame->m_StatusBar.GetPaneInfo(3, id, style, tempWidth);
    EXPECT_GT(posWidth, 0);
    EXPECT_GT(tempWidth, 0);
    EXPECT_EQ(frame->m_StatusBar.GetShownText(0), CString(L"Ready"));
}

TEST_F(MainFrameTest, PanesShowThePointerItsTemperatureAndTheIsothermDifference) {
    // Before a snapshot: no temperature, no difference.
    EXPECT_TRUE(Pane(129).IsEmpty());
    EXPECT_TRUE(Pane(130).IsEmpty());
    EXPECT_TRUE(Pane(1).IsEmpty()) << "no valid pointer";

    Load();
    doc.SetPointerPos(12, 34);
    EXPECT_EQ(Pane(1), CString(L"X 12 Y 34"));
    double t = 0;
    // The expected text is built from the document's own value, so this checks the pane's
    // rounding, unit and routing, not the temperature itself.
    ASSERT_TRUE(doc.GetPointerTemperature(&t));
    char expected[64];
    std::snprintf(expected, sizeof expected, "%.1f %s", t, doc.GetSnapshot()->m_strUnitLabel.c_str());
    EXPECT_EQ(Pane(129), CString::FromUtf8(expected));

    // One band on: no difference; both on: the difference with the unit.
    doc.OnBlueIsotherm();
    EXPECT_TRUE(Pane(130).IsEmpty());
    doc.OnRedIsotherm();
    double d = 0;
    ASSERT_TRUE(doc.GetIsothermDifference(&d));
    std::snprintf(expected, sizeof expected, "Diff %.1f %s", d, doc.GetSnapshot()->m_strUnitLabel.c_str());
    EXPECT_EQ(Pane(130), CString::FromUtf8(expected));

    // Numbers keep the point under a decimal-comma locale.
    {
        // The pointer is still at 12, 34, so Pane formats the temperature anew while this locale
        // is in force.
        vaztest::cDecimalCommaLocale comma;
        const CString text = Pane(129);
        EXPECT_EQ(text.str().find(L','), std::wstring::npos) << text.ToUtf8();
    }
    // The temperature is read at the pointer, so clearing the position must empty both panes
    // although the snapshot stays loaded.
    doc.ClearPointerPos();
    EXPECT_TRUE(Pane(1).IsEmpty());
    EXPECT_TRUE(Pane(129).IsEmpty());
}

TEST(MainFrameAlone, WithoutADocumentThePanesKeepTheirTexts) {
    CMainFrame* frame = static_cast<CMainFrame*>(CMainFrame::CreateObject());
    // No create context is passed, so the frame has no document and the idle update leaves the
    // pane's format string with its placeholders unfilled.
    ASSERT_TRUE(frame->LoadFrame(149));
    frame->OnIdleUpdateCmdUI();
    EXPECT_EQ(frame->m_StatusBar.GetShownText(2), CString(L"X %d Y %d"));
    frame->DestroyWindow();
    vaztest::PumpMessages();
}

// Puts a reworded copy of the built language library in a temporary program folder; the changed
// string 1 proves which module the pane's wording came from.
TEST(MainFrameLanguage, MenuAndPaneWordingComeFromTheLibraryTheBarsFromTheProgram) {
    // The library's string 1 in other words (same placeholders, same length).
    std::vector<std::uint8_t> lib = vaztest::ReadAll(vaztest::BuiltLibraryPath());
    if (lib.empty()) GTEST_SKIP() << "the language library is not built";
    lib = vaztest::WithString(lib, 1, "P %d Q %d");
    ASSERT_FALSE(lib.empty());
    // mkdtemp replaces the X characters in place, so this has to be a writable array.
    char folder[] = "/tmp/vaz_mainframe_XXXXXX";
    ASSERT_NE(::mkdtemp(folder), nullptr);
    // The temporary stream closes at the end of this statement, so the file is complete before the
    // library is loaded.
    std::ofstream(std::filesystem::path(folder) / "DEZ US.so", std::ios::binary)
        .write(reinterpret_cast<const char*>(lib.data()), static_cast<std::streamsize>(lib.size()));
    ASSERT_TRUE(AfxSetProgramFolder(folder));
    vaztest::cScopedEnvironment env;
    // Configuration is looked up in the temporary folder too, which keeps the user's own settings
    // out of the test.
    env.Set("XDG_CONFIG_HOME", folder);
    env.Set("LC_ALL", "en_US.UTF-8");
    {
        // This scope ends the application and the document before the global settings are put back
        // and the folder is removed.
        CZidoredApp app;
        app.m_ProgramResources = AfxGetInstanceHandle();
        ASSERT_TRUE(app.LoadLanguageLibrary());
        ASSERT_TRUE(app.m_UseLanguage && app.m_LanguageLibrary);
        CZidoredDoc doc;
        doc.m_bAutoDelete = FALSE;
        CCreateContext context;
        context.m_pNewViewClass = []() -> CView* { return new CView; };
        context.m_pCurrentDoc = &doc;
        auto* frame = static_cast<CMainFrame*>(CMainFrame::CreateObject());
        ASSERT_TRUE(frame->LoadFrame(149, WS_OVERLAPPEDWINDOW, nullptr, &context));
        EXPECT_EQ(AfxGetResourceHandle(), AfxGetInstanceHandle()) << "the program is current again";

        // The expected menu text is read from the loaded library itself, so the test does not
        // depend on the wording.
        const S_Menu* translated = FindMenuResource(app.m_LanguageLibrary, 149);
        ASSERT_NE(translated, nullptr);
        CString text;
        frame->GetMenu()->GetMenuString(0, text, MF_BYPOSITION);
        EXPECT_EQ(text.ToUtf8(), translated->items[0].text);
        EXPECT_EQ(frame->m_ToolBar.GetCount(), 18);
        UINT id, style;
        int width;
        frame->m_StatusBar.GetPaneInfo(2, id, style, width);
        EXPECT_GT(width, 0);

        // No snapshot is loaded here; a pointer position alone is enough to fill this pane.
        doc.SetPointerPos(12, 34);
        frame->OnIdleUpdateCmdUI();
        EXPECT_EQ(frame->m_StatusBar.GetShownText(2), CString(L"P 12 Q 34"));
        // The document is a local of this scope, so the frame has to go first.
        frame->DestroyWindow();
        vaztest::PumpMessages();
    }
    // The program folder and the resource handle outlast the application object, so both are set
    // again for the tests that follow.
    AfxSetProgramFolder("");
    AfxSetResourceHandle(AfxGetInstanceHandle());
    std::filesystem::remove_all(folder);
}

} // namespace
