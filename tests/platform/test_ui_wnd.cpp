// Windows: creation and destruction, family and ids, geometry, visibility, message maps and dispatch.
#include "harness.h"

#include <string>

using vaztest::PumpMessages;

namespace {

class cRefuses : public cRecordingWnd {
protected:
    int OnCreate(LPCREATESTRUCT) { return -1; }
    DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(cRefuses, cRecordingWnd)
ON_WM_CREATE()
END_MESSAGE_MAP()

} // namespace

TEST_F(WindowTest, CreateSendsCreateSizeMoveAndShowsLater) {
    cRecordingWnd child;
    ASSERT_TRUE(child.Create(nullptr, L"", WS_VISIBLE, CRect(10, 20, 110, 70), &top, 1001));
    EXPECT_EQ(child.Kinds({WM_NCCREATE, WM_CREATE, WM_SIZE, WM_MOVE, WM_SHOWWINDOW}),
              (std::vector<UINT>{WM_NCCREATE, WM_CREATE, WM_SIZE, WM_MOVE, WM_SHOWWINDOW}));
    EXPECT_EQ(LParamPoint(child.Of(WM_SIZE)[0]), CPoint(100, 50));
    EXPECT_EQ(LParamPoint(child.Of(WM_MOVE)[0]), CPoint(10, 20));
    EXPECT_TRUE(child.GetStyle() & WS_CHILD);
    EXPECT_EQ(child.GetDlgCtrlID(), 1001);
    EXPECT_EQ(child.GetParent(), &top);
    EXPECT_EQ(top.GetDlgItem(1001), &child);
    EXPECT_EQ(CWnd::FromHandle(child.GetSafeHwnd()), &child);
    EXPECT_EQ(child.Count(WM_PAINT), 0); // painting waits for the loop
    PumpMessages();
    EXPECT_EQ(child.Count(WM_PAINT), 1);
}

TEST_F(WindowTest, CreateFailures) {
    CWnd orphan;
    EXPECT_FALSE(orphan.Create(nullptr, L"", WS_VISIBLE, CRect(0, 0, 10, 10), nullptr, 1));
    EXPECT_EQ(orphan.GetSafeHwnd(), nullptr);

    // OnCreate returning -1 fails the creation; the window is destroyed again.
    cRefuses refuses;
    EXPECT_FALSE(refuses.Create(nullptr, L"", WS_VISIBLE, CRect(0, 0, 10, 10), &top, 1));
    EXPECT_EQ(refuses.GetSafeHwnd(), nullptr);
    EXPECT_EQ(refuses.Kinds({WM_CREATE, WM_DESTROY, WM_NCDESTROY}),
              (std::vector<UINT>{WM_CREATE, WM_DESTROY, WM_NCDESTROY}));
}
