// The view's layout: the worked cases of the image at 4:3 (3:4 upright) beside the docked sheet, the
// cursor readings and the profiles, including the truncation of the single-precision aspect and the
// degenerate client.
#include "ViewLayout.h"

#include <gtest/gtest.h>

#include <ostream>

// Lets the failure messages below show rectangles as numbers, both through googletest's own
// printing and in the texts added after each comparison.
static std::ostream& operator<<(std::ostream& os, const CRect& r) {
    return os << "(" << r.left << "," << r.top << "," << r.right << "," << r.bottom << ")";
}

namespace {

TEST(ViewLayout, WorkedCases) {
    const CRect none(0, 0, 0, 0);
    // Filled by position, so mind the order: the upright profile comes before the level one. The
    // input's flags are docked, cursor list and profiles, followed by the orientation, where 1 and
    // 3 are upright.
    struct S_Case {
        const char* what;
        S_ViewLayoutInput in;
        CRect image, colourBar, readings, vert, horz, span, sheet;
    };
    // The docked sheet takes its width from here but not its height: it is expected to fill the
    // 600 rows above the span strip, not 555.
    const CSize sheet(260, 555);
    // The expected values follow one pattern. The span strip takes the lowest 100 rows and the
    // image ends 57 columns before the client's right edge, so that the bar, 4 further on and 65
    // wide, ends 12 past it. Docked at 1000 x 700 the image gets 943 - 260 = 683 columns and 683 *
    // 3 / 4 = 512 rows. At 1200 wide, 883 columns would need 662 rows but 600 are free, so the
    // width becomes 800.
    const S_Case cases[] = {
        {"docked 260",
         {CRect(0, 0, 1000, 700), sheet, true, false, false, 0},
         CRect(260, 0, 943, 512),
         CRect(947, 0, 1012, 512),
         none,
         none,
         none,
         CRect(0, 600, 1000, 700),
         CRect(0, 0, 260, 600)},
        {"wide client: the width gives way",
         {CRect(0, 0, 1200, 700), sheet, true, false, false, 0},
         CRect(260, 0, 1060, 600),
         CRect(1064, 0, 1129, 600),
         none,
         none,
         none,
         CRect(0, 600, 1200, 700),
         CRect(0, 0, 260, 600)},
        {"list and profiles",
         {CRect(0, 0, 1000, 700), sheet, true, true, true, 0},
         CRect(576, 0, 943, 275),
         CRect(947, 0, 1012, 275),
         CRect(264, 0, 464, 600),
         CRect(468, 0, 568, 275),
         CRect(576, 279, 943, 379),
         CRect(0, 600, 1000, 700),
         CRect(0, 0, 260, 600)},
        {"floating, list",
         {CRect(0, 0, 800, 600), sheet, false, true, false, 0},
         CRect(208, 0, 743, 401),
         CRect(747, 0, 812, 401),
         CRect(4, 0, 204, 401),
         none,
         none,
         CRect(0, 500, 800, 600),
         none},
        {"400 wide truncates to 299 high",
         {CRect(0, 0, 457, 400), sheet, false, false, false, 0},
         CRect(0, 0, 400, 299),
         CRect(404, 0, 469, 299),
         none,
         none,
         none,
         CRect(0, 300, 457, 400),
         none},
        {"857 x 400",
         {CRect(0, 0, 857, 400), sheet, false, false, false, 0},
         CRect(0, 0, 400, 300),
         CRect(404, 0, 469, 300),
         none,
         none,
         none,
         CRect(0, 300, 857, 400),
         none},
        {"upright",
         {CRect(0, 0, 1000, 700), sheet, true, false, false, 1},
         CRect(260, 0, 710, 600),
         CRect(714, 0, 779, 600),
         none,
         none,
         none,
         CRect(0, 600, 1000, 700),
         CRect(0, 0, 260, 600)},
        {"upright 3",
         {CRect(0, 0, 1000, 700), sheet, true, false, false, 3},
         CRect(260, 0, 710, 600),
         CRect(714, 0, 779, 600),
         none,
         none,
         none,
         CRect(0, 600, 1000, 700),
         CRect(0, 0, 260, 600)},
        {"no free height",
         {CRect(0, 0, 300, 100), sheet, false, false, false, 0},
         CRect(0, 0, 0, 0),
         CRect(4, 0, 69, 0),
         none,
         none,
         none,
         CRect(0, 0, 300, 100),
         none},
        {"shorter than the span: a negative ratio lets the height give way",
         {CRect(0, 0, 300, 60), sheet, false, false, true, 0},
         CRect(108, 0, 243, 101),
         CRect(247, 0, 312, 101),
         none,
         CRect(0, 0, 100, 101),
         CRect(108, 105, 243, 205),
         CRect(0, -40, 300, 60),
         none},
    };
    // Each comparison names its case, since all the cases share the same source lines.
    for (const S_Case& c : cases) {
        const S_ViewLayout got = ComputeViewLayout(c.in);
        EXPECT_EQ(got.image, c.image) << c.what << " image " << got.image;
        EXPECT_EQ(got.colourBar, c.colourBar) << c.what << " colour bar " << got.colourBar;
        EXPECT_EQ(got.span, c.span) << c.what << " span " << got.span;
        EXPECT_EQ(got.sheet, c.sheet) << c.what << " sheet " << got.sheet;
        // The readings and profile rectangles are compared only when those parts are on; in the
        // other cases the table's empty entry is a filler and sets no expectation. For the sheet
        // the empty rectangle is a real expectation, as it is compared in each case.
        if (c.in.cursorList) {
            EXPECT_EQ(got.readings, c.readings) << c.what << " readings " << got.readings;
        }
        if (c.in.profiles) {
            EXPECT_EQ(got.vertProfile, c.vert) << c.what << " vertical " << got.vertProfile;
            EXPECT_EQ(got.horzProfile, c.horz) << c.what << " horizontal " << got.horzProfile;
        }
    }
}

} // namespace
