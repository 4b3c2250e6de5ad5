// The areas Copy and Copy To Bitmap read, from the view's layout and the main window's geometry.
#include "CopyArea.h"

#include <gtest/gtest.h>

TEST(CopyArea, EveryCommandAndChoiceOnTheStandardLayout) {
    S_CopyGeometry g;
    g.image = CRect(260, 0, 943, 512);
    g.colourBar = CRect(947, 0, 1012, 512);
    g.viewAt = CPoint(0, 26); // below the toolbar
    g.frame = CRect(-4, -23, 1028, 800);
    using S = E_CopySource;
    struct S_Case {
        bool toBitmap;
        int choice;
        bool maximised;
        CPoint viewAt;
        CRect rect;
        E_CopySource source;
    };
    const S_Case cases[] = {
        {false, 0, false, {0, 26}, {0, -19, 1024, 796}, S::MainClient},  // 8 narrower and lower than the
                                                                         // window
        {false, 1, false, {0, 26}, {264, 4, 939, 508}, S::View},         // 675 x 504
        {false, 2, false, {0, 26}, {264, 30, 1008, 534}, S::MainClient}, // 744 x 504
        {false, 2, true, {0, 26}, {264, 30, 1004, 534}, S::MainClient},  // maximised: 740 x 504
        {false, 2, false, {0, 0}, {264, 4, 1008, 508}, S::MainClient},   // toolbar hidden
        {false, 2, false, {32, 0}, {296, 4, 1040, 508}, S::MainClient},  // toolbar docked at the left
        {true, 0, false, {0, 26}, {0, 0, 1032, 823}, S::MainWhole},      // the whole window
        {true, 1, false, {0, 26}, {264, 4, 939, 508}, S::View},
        {true, 2, false, {0, 26}, {264, 4, 1009, 508}, S::View}, // 745 x 504
        {true, 2, true, {0, 0}, {264, 4, 1009, 508}, S::View},   // in the view: no offset, no trim
    };
    for (const S_Case& c : cases) {
        g.maximised = c.maximised;
        g.viewAt = c.viewAt;
        const S_CopyArea a = CopyArea(c.toBitmap, c.choice, g);
        EXPECT_EQ(a.rect, c.rect) << c.toBitmap << " " << c.choice << " " << c.maximised;
        EXPECT_EQ(a.source, c.source) << c.toBitmap << " " << c.choice;
    }
}
