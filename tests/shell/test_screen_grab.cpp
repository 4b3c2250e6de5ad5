// The Copy choice dialog run modally through real Qt input: captions by mode, button texts, size, each
// button's choice, Escape and the close box cancelling, OK ignored; with and without the language library.
#include "ScreenGrab.h"
#include "resource.h"
#include "started_app_fixture.h"
#include "ui/testing.h"

#include <gtest/gtest.h>

#include <Qt>

using namespace vaztest;

namespace {

// An application started with the language library (true) or without it, settings in a temporary folder.
class ScreenGrabTest : public cStartedAppTest<bool> {
protected:
    // The one parameter sets both arguments, so the library and language 8 always go together, as
    // do no library and 0.
    void SetUp() override { Start(GetParam(), GetParam() ? 8 : 0); }
};

} // namespace

TEST_P(ScreenGrabTest, CaptionAndTextsFollowTheModeAndTheTemplateSize) {
    for (BYTE mode : {cScreenGrab::kModeCopy, cScreenGrab::kModeCopyToBitmap}) {
        std::wstring caption, full, snapshot, plus;
        CRect client, button;
        CSize units;
        HINSTANCE during = nullptr;
        cScreenGrab dlg(mode);
        // The script is set before DoModal, which returns only once the scripted step has closed
        // the dialog. The step copies what it reads into the locals above, and the checks run on
        // those copies afterwards.
        Script({[&](CDialog& d) {
            during = AfxGetResourceHandle();
            caption = TextOf(d);
            full = TextOf(*d.GetDlgItem(IDC_GRAB_FULL_WINDOW));
            snapshot = TextOf(*d.GetDlgItem(IDC_GRAB_SNAPSHOT));
            plus = TextOf(*d.GetDlgItem(IDC_GRAB_SNAPSHOT_PLUS));
            d.GetClientRect(&client);
            units = d.GetBaseUnits();
            d.GetDlgItem(IDC_GRAB_SNAPSHOT_PLUS)->GetWindowRect(&button);
            // GetWindowRect gives screen coordinates, while the expected rectangle is relative to
            // the client area.
            d.ScreenToClient(&button);
            KeyStroke(d, Qt::Key_Escape);
        }});
        dlg.DoModal();
        // Only the caption depends on the mode; the button texts and the layout are expected to be
        // the same in both.
        EXPECT_EQ(caption, mode == cScreenGrab::kModeCopy ? L"Copy" : L"Copy To Bitmap...");
        EXPECT_EQ(full, L"Full Window");
        EXPECT_EQ(snapshot, L"Snapshot");
        EXPECT_EQ(plus, L"Snapshot +");
        EXPECT_EQ(CRect(CPoint(0, 0), client.Size()), DialogUnitsToPixels(CRect(0, 0, 244, 42), units));
        // Horizontal units are quarters of the base width and vertical ones eighths of the base
        // height. The button is 66 by 14 units, so a base of 8 by 16 makes it 132 by 28 pixels.
        EXPECT_EQ(button, DialogUnitsToPixels(CRect(168, 12, 234, 26), units));
        EXPECT_GT(button.Width(), 90) << "a real button, not an empty window";
        EXPECT_EQ(during, RunModule()) << "the texts' table is current again once the template was found";
        EXPECT_EQ(AfxGetResourceHandle(), RunModule());
    }
}

TEST_P(ScreenGrabTest, EachButtonClosesWithItsChoiceAndEscapeOrTheCloseBoxCancel) {
    const std::pair<int, int> buttons[] = {{IDC_GRAB_FULL_WINDOW, cScreenGrab::kFullWindow},
                                           {IDC_GRAB_SNAPSHOT, cScreenGrab::kSnapshot},
                                           {IDC_GRAB_SNAPSHOT_PLUS, cScreenGrab::kSnapshotPlus}};
    for (auto [id, choice] : buttons) {
        cScreenGrab dlg(cScreenGrab::kModeCopy);
        // Set beforehand, so that the check after DoModal sees what the click stored and not an
        // initial value.
        dlg.m_nChoice = 7;
        // A structured binding cannot be captured by name before C++20, so the id is copied into
        // the lambda.
        Script({[id = id](CDialog& d) { EXPECT_TRUE(ClickDlgItem(d, id)); }});
        EXPECT_EQ(dlg.DoModal(), IDOK);
        EXPECT_EQ(dlg.m_nChoice, choice);
        EXPECT_FALSE(dlg.m_bCancelled);
    }

    // OK changes nothing and leaves the dialog open; then Escape cancels with the choice reset on opening.
    bool openAfterOk = false;
    cScreenGrab escaped(cScreenGrab::kModeCopyToBitmap);
    escaped.m_nChoice = 2;
    // Both steps act on the same dialog: the second gets its turn because the first leaves it
    // open.
    Script({[](CDialog& d) { d.SendMessage(WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0); },
            [&](CDialog& d) {
                openAfterOk = d.IsWindowVisible();
                KeyStroke(d, Qt::Key_Escape);
            }});
    EXPECT_EQ(escaped.DoModal(), IDCANCEL);
    EXPECT_TRUE(openAfterOk);
    EXPECT_TRUE(escaped.m_bCancelled);
    // The 2 set before opening must not survive a cancel.
    EXPECT_EQ(escaped.m_nChoice, cScreenGrab::kFullWindow);

    cScreenGrab closed(cScreenGrab::kModeCopy);
    Script({[](CDialog& d) { d.SendMessage(WM_CLOSE); }});
    EXPECT_EQ(closed.DoModal(), IDCANCEL);
    EXPECT_TRUE(closed.m_bCancelled);
}

INSTANTIATE_TEST_SUITE_P(Library, ScreenGrabTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "WithLibrary" : "ProgramOnly"; });
