/*
 * Lays out the view by taking fixed strips off the client area: the span at the bottom, the
 * columns at the left and a margin at the right. The image is fitted into what remains, and the
 * bar and profiles are placed along its edges.
 */
#include "ViewLayout.h"

#include <algorithm>
#include <cmath>
#include <limits>

S_ViewLayout ComputeViewLayout(const S_ViewLayoutInput& in) {
    // 4/3 as the single-precision constant widened to double, so sizes truncate exactly as before
    // (400 wide at 4:3 gives 299 high, not 300).
    const double t = (in.orientation == 1 || in.orientation == 3) ? 0.75 : static_cast<double>(1.3333334f);
    const CRect& c = in.client;
    S_ViewLayout out;
    const int spanTop = c.bottom - 100;
    out.span = CRect(c.left, spanTop, c.right, c.bottom);
    if (in.sheetDocked) out.sheet = CRect(0, 0, in.sheet.cx, spanTop);
    const int sw = out.sheet.right - out.sheet.left;

    const int profileRoom = in.profiles ? 108 : 0;
    int l = sw + (in.cursorList ? 208 : 0) + profileRoom;
    int r = std::max(static_cast<int>(c.right) - 57, l);
    int b = spanTop - profileRoom;
    const int top = c.top;
    const int w = r - l, h = b - top;
    double ratio;
    if (h != 0)
        ratio = static_cast<double>(w) / static_cast<double>(h);
    else
        ratio = w > 0 ? std::numeric_limits<double>::infinity()
                      : (w < 0 ? -std::numeric_limits<double>::infinity()
                               : std::numeric_limits<double>::quiet_NaN());
    // A room wider than the target keeps its height: 800 by 300 at 4:3 gives a width of 400. A NaN
    // ratio fails this test and takes the other branch.
    if (t < ratio)
        r = l + static_cast<int>(std::trunc(static_cast<double>(h) * t));
    else
        b = top + static_cast<int>(std::trunc(static_cast<double>(w) * (1.0 / t)));

    out.image = CRect(l, top, r, b);
    out.colourBar = CRect(r + 4, top, r + 69, b);
    if (in.cursorList) {
        // With b at 172, spanTop at 280 and profiles shown, the bottom goes from 300 to 280 to
        // 172; a docked sheet brings it back to 280.
        int height = std::max(b, 300);
        if (height >= spanTop) height = spanTop;
        if (height >= spanTop - profileRoom) height = spanTop - profileRoom;
        if (height <= out.sheet.bottom) height = out.sheet.bottom;
        out.readings = CRect(sw + 4, top, sw + 204, height);
    }
    if (in.profiles) {
        out.vertProfile = CRect(l - 108, top, l - 8, b);
        out.horzProfile = CRect(l, b + 4, r, b + 104);
    }
    return out;
}
