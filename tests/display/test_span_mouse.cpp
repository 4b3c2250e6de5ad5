// The span selector in a framed viewer, driven by real Qt events: drags of the span and of the isotherm
// bands reach the document, ending with one commit and the modified flag.
#include "objectviewer.h"
#include "thermal_fixture.h"

#include "harness.h"

#include <QWidget>
#include <gtest/gtest.h>

#include <functional>

using namespace thermaltest;

namespace {

// A 160 x 60 selector at the border (4, 4) of a viewer in the shown top-level window.
class SpanMouse : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        MakeSnapshot(doc, QuadrantValue, 1000, 1300);
        viewer.SetBorder(true);
        ASSERT_TRUE(viewer.Create(L"", WS_VISIBLE, CRect(10, 10, 178, 78), &top, 1003, &span()));
        vaztest::PumpMessages();
        span().SetImage(doc.GetSnapshot());
        ASSERT_NE(span().GetHistLeft(), span().GetHistRight());
    }
    void TearDown() override {
        viewer.DestroyWindow();
        WindowTest::TearDown();
    }
    cSpanSelector& span() { return *doc.GetSpanSelector(); }
    // Viewer client point over column x of the area.
    static POINT At(int x, int y = 30) { return POINT{x + 4, y + 4}; }
    Qt::CursorShape Shape() { return vaztest::WidgetOf(viewer)->cursor().shape(); }
    void Press(int x, vaztest::E_Button b = vaztest::E_Button::Left) {
        vaztest::MouseMove(viewer, At(x));
        vaztest::MousePress(viewer, At(x), b);
        vaztest::PumpMessages();
    }

    CountingDoc doc;
    cObjectViewer viewer;
};

TEST_F(SpanMouse, DraggingTheHighEdgeCommitsOnceOnRelease) {
    // Span 0.1 .. 0.9: columns 16 and 144.
    vaztest::MouseMove(viewer, At(80));
    vaztest::MouseMove(viewer, At(143));
    vaztest::PumpMessages();
    EXPECT_EQ(span().GetHitPart(), 2);
    EXPECT_EQ(Shape(), Qt::SizeHorCursor);
    doc.marks = 0;
    vaztest::MousePress(viewer, At(143));
    vaztest::MouseRelease(viewer, At(143));
    vaztest::PumpMessages();
    EXPECT_EQ(doc.marks, 1) << "a press and release without a move commits once";
    EXPECT_TRUE(doc.IsModified());

    doc.marks = 0;
    Press(143);
    vaztest::MouseMove(viewer, At(120));
    vaztest::PumpMessages();
    // 1000 + trunc(0.65 * 1.25 * 300) = 1243, live while dragging.
    EXPECT_EQ(doc.GetSnapshot()->m_nSpanHigh, 1243);
    EXPECT_EQ(doc.marks, 1);
    EXPECT_TRUE(doc.TestAndClearImageDirty());
    vaztest::MouseRelease(viewer, At(120));
    vaztest::PumpMessages();
    EXPECT_EQ(doc.marks, 2) << "the release commits once more";
    EXPECT_EQ(doc.GetSnapshot()->m_nSpanLow, 1000);
    EXPECT_EQ(doc.GetSnapshot()->m_nSpanHigh, 1243);
    EXPECT_EQ(span().GetDragMode(), 0);
    EXPECT_EQ(span().GetHitPart(), 2) << "the release runs the hover step";
    EXPECT_DOUBLE_EQ(span().GetSpanHigh(), span().PosFromRaw(1243)) << "settled on the raw value";
}

TEST_F(SpanMouse, WholeSpanDraggedPastTheEndSaturates) {
    MakeSnapshot(
        doc, [](int x, int) { return x < 80 ? -20000 : 20000; }, -10000, 10000);
    span().SetImage(doc.GetSnapshot());
    ASSERT_EQ(span().GetScaleLow(), -20000);
    ASSERT_EQ(span().GetScaleHigh(), 20000);
    Press(80); // inside the span 0.3 .. 0.7
    ASSERT_EQ(span().GetHitPart(), 3);
    vaztest::MouseMove(viewer, At(159));
    vaztest::MouseRelease(viewer, At(159));
    vaztest::PumpMessages();
    // The high edge lands at 1.19375, raw 34687: kept at 32767 instead of wrapping below the low edge.
    EXPECT_EQ(doc.GetSnapshot()->m_nSpanLow, 14687);
    EXPECT_EQ(doc.GetSnapshot()->m_nSpanHigh, 32767);
    EXPECT_LT(span().GetSpanLow(), span().GetSpanHigh());
}

TEST_F(SpanMouse, BandDragsCommitOnReleaseAndOnLeaving) {
    doc.SetIsotherms(3, 1060, 1090, 1210, 1240); // blue 0.26 .. 0.34, red 0.66 .. 0.74
    doc.OnBlueIsotherm();
    doc.OnBlueIsotherm();
    span().SetImage(doc.GetSnapshot());
    span().SetIsothermFlags(3);
    doc.marks = 0;

    // Blue low edge (column 41.6 -> 42) moved left by 10 columns.
    Press(42);
    ASSERT_EQ(span().GetDragMode(), 2);
    ASSERT_EQ(span().GetHitPart(), 1);
    vaztest::MouseMove(viewer, At(32));
    vaztest::MouseRelease(viewer, At(32));
    vaztest::PumpMessages();
    EXPECT_EQ(doc.GetSnapshot()->m_nIsoBlueLow, span().RawFromPos(0.2));
    EXPECT_EQ(doc.GetSnapshot()->m_nIsoRedLow, 1210);
    EXPECT_EQ(doc.m_IsothermFlags, 3);
    EXPECT_EQ(doc.marks, 2);
    EXPECT_EQ(span().GetDragMode(), 0);

    // Red band carried whole, then out of the viewer with the button held: leaving commits.
    Press(112);
    ASSERT_EQ(span().GetDragMode(), 3);
    ASSERT_EQ(span().GetHitPart(), 3);
    vaztest::MouseMove(viewer, At(128));
    vaztest::MouseMove(viewer, {300, 30});
    vaztest::MouseRelease(viewer, {300, 30});
    vaztest::PumpMessages();
    EXPECT_EQ(span().GetDragMode(), 0);
    EXPECT_EQ(span().GetHitPart(), 0);
    EXPECT_EQ(doc.GetSnapshot()->m_nIsoRedLow, span().RawFromPos(0.66 + 0.1));
    EXPECT_EQ(doc.marks, 4);
}

TEST_F(SpanMouse, ReleaseEndsABandDragSwitchedOffMeanwhile) {
    doc.OnBlueIsotherm();
    doc.SetIsotherms(1, 1060, 1090, 1210, 1240);
    span().SetImage(doc.GetSnapshot());
    Press(48); // inside the blue band 0.26 .. 0.34
    ASSERT_EQ(span().GetDragMode(), 2);
    doc.OnBlueIsotherm(); // the accelerator switches the band off while the button is held
    EXPECT_EQ(span().GetIsothermFlags(), 0);
    vaztest::MouseRelease(viewer, At(48));
    vaztest::PumpMessages();
    EXPECT_EQ(span().GetDragMode(), 0);
    const int low = doc.GetSnapshot()->m_nSpanLow, high = doc.GetSnapshot()->m_nSpanHigh;
    vaztest::MouseMove(viewer, At(20));
    vaztest::MouseMove(viewer, At(10));
    vaztest::PumpMessages();
    EXPECT_EQ(doc.GetSnapshot()->m_nSpanLow, low) << "button-less moves drag nothing";
    EXPECT_EQ(doc.GetSnapshot()->m_nSpanHigh, high);
}

TEST_F(SpanMouse, RightButtonCarriesTheRedBandWithAWiderGrip) {
    doc.SetIsotherms(0, 1060, 1090, 1210, 1240);
    span().SetImage(doc.GetSnapshot());
    Press(100, vaztest::E_Button::Right);
    EXPECT_EQ(span().GetDragMode(), 0) << "red off: nothing";
    vaztest::MouseRelease(viewer, At(100), vaztest::E_Button::Right);

    span().SetIsothermFlags(2);
    // 16 columns left of the low edge at 105.6: within 20 / W, outside the left button's 5 / W.
    Press(90, vaztest::E_Button::Right);
    ASSERT_EQ(span().GetDragMode(), 3);
    EXPECT_EQ(span().GetHitPart(), 1);
    vaztest::MouseMove(viewer, At(80));
    vaztest::MouseRelease(viewer, At(80), vaztest::E_Button::Right);
    vaztest::PumpMessages();
    EXPECT_EQ(span().GetDragMode(), 0);
    EXPECT_EQ(doc.GetSnapshot()->m_nIsoRedLow, span().RawFromPos(0.5));
    EXPECT_EQ(doc.GetSnapshot()->m_nIsoRedHigh, 1240);
}

TEST_F(SpanMouse, DoubleClickSetsTheRobustRange) {
    MakeSnapshot(
        doc, [](int x, int y) { return 1000 + x + y; }, 1100, 1110);
    span().SetImage(doc.GetSnapshot());
    int low = 0, high = 0;
    doc.GetSnapshot()->RobustRange(low, high);
    vaztest::MouseMove(viewer, At(5));
    vaztest::MousePress(viewer, At(5));
    vaztest::MouseRelease(viewer, At(5));
    vaztest::MouseDoubleClick(viewer, At(5));
    vaztest::PumpMessages();
    EXPECT_EQ(doc.GetSnapshot()->m_nSpanLow, low);
    EXPECT_EQ(doc.GetSnapshot()->m_nSpanHigh, high);
    EXPECT_DOUBLE_EQ(span().GetSpanLow(), span().PosFromRaw(low));
}

} // namespace
