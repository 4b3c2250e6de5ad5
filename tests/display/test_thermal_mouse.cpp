// The main image driven by real Qt mouse events through its viewer, into the document.
#include "objectviewer.h"
#include "thermal_fixture.h"

#include "harness.h"

#include <QWidget>
#include <gtest/gtest.h>

using namespace thermaltest;

namespace {

// The main image, 160 x 120, in a framed viewer at (10, 10) of the shown top-level window.
class ThermalMouse : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        MakeQuadrantSnapshot(doc);
        doc.GetSnapshot()->m_nOrientation = 0;
        image().SetInterpolation(1);
        image().SetImage(doc.GetSnapshot());
        viewer.SetBorder(true);
        ASSERT_TRUE(viewer.Create(L"", WS_VISIBLE, CRect(10, 10, 178, 138), &top, 1001, &image()));
        vaztest::PumpMessages();
    }
    void TearDown() override {
        viewer.DestroyWindow();
        WindowTest::TearDown();
    }
    cArrayDisplay& image() { return *doc.GetArrayDisplay(); }
    // Viewer client point over array pixel (ax, ay >= 1): x = ax, y = 120 - ay at 160 x 120, plus the border.
    static POINT Over(int ax, int ay) { return POINT{ax + 4, 120 - ay + 4}; }

    CZidoredDoc doc;
    cObjectViewer viewer;
};

TEST_F(ThermalMouse, HoverDragAndLeaveThroughTheViewer) {
    *doc.GetCursor(2) = S_Cursor{1, 1, L"Cursor 3", 30, 40, 0.0, 100};
    vaztest::MouseMove(viewer, Over(60, 60));
    vaztest::MouseMove(viewer, Over(30, 40));
    vaztest::PumpMessages();
    EXPECT_EQ(image().GetHoverMode(), 5);
    EXPECT_EQ(vaztest::WidgetOf(viewer)->cursor().shape(), Qt::PointingHandCursor);

    vaztest::MousePress(viewer, Over(30, 40));
    vaztest::MouseMove(viewer, Over(100, 20));
    vaztest::PumpMessages();
    EXPECT_EQ(doc.GetCursor(2)->X, 100);
    EXPECT_EQ(doc.GetCursor(2)->Y, 20);
    int x = 0, y = 0;
    EXPECT_TRUE(doc.GetPointerPos(&x, &y));
    EXPECT_EQ(x, 100);

    // Out of the viewer with the button held: the drag ends there, the release outside is never seen.
    vaztest::MouseMove(viewer, {200, 60});
    vaztest::MouseRelease(viewer, {200, 60});
    vaztest::PumpMessages();
    EXPECT_FALSE(image().IsDragging());
    EXPECT_EQ(image().GetHoverMode(), 0);
    EXPECT_FALSE(doc.GetPointerPos(nullptr, nullptr));
    vaztest::MouseMove(viewer, Over(50, 50));
    vaztest::PumpMessages();
    EXPECT_EQ(doc.GetCursor(2)->X, 100) << "no drag after coming back";
}

TEST_F(ThermalMouse, DoubleClickPlacesThenRemovesACursor) {
    vaztest::MouseMove(viewer, Over(70, 30));
    vaztest::MousePress(viewer, Over(70, 30));
    vaztest::MouseRelease(viewer, Over(70, 30));
    vaztest::MouseDoubleClick(viewer, Over(70, 30));
    vaztest::PumpMessages();
    const S_Cursor* c = doc.GetCursor(0);
    EXPECT_EQ(c->Enabled, 1);
    EXPECT_EQ(c->X, 70);
    EXPECT_EQ(c->Y, 30);
    EXPECT_EQ(image().GetHoverMode(), 5);

    vaztest::MousePress(viewer, Over(70, 30));
    vaztest::MouseRelease(viewer, Over(70, 30));
    vaztest::MouseDoubleClick(viewer, Over(70, 30));
    vaztest::PumpMessages();
    EXPECT_EQ(doc.GetCursor(0)->Enabled, 0);
    EXPECT_EQ(doc.GetCursor(1)->Enabled, 0) << "one double-click, one change";
}

} // namespace
