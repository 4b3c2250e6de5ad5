// Where the view puts its children: the span selector along the bottom, the docked Options sheet at
// the left, then the cursor readings, the vertical profile, the image kept at 4:3 (3:4 upright) with
// the colour bar right of it, and the horizontal profile below the image. Pure: no window is touched.
#pragma once

#include "win/windef.h"

struct S_ViewLayoutInput {
    CRect client;             // the view's client rectangle
    CSize sheet;              // size of the docked sheet as built (used only when sheetDocked)
    bool sheetDocked = false; // the sheet is docked and shown: it takes room at the left
    bool cursorList = false;
    bool profiles = false;
    int orientation = 0; // the snapshot's orientation code; 1 and 3 are upright
};

struct S_ViewLayout {
    CRect sheet; // (0, 0, 0, 0) when the sheet takes no room
    CRect span;
    CRect image;
    CRect colourBar;
    CRect readings;    // meaningful only with the cursor list shown
    CRect vertProfile; // meaningful only with the profiles shown
    CRect horzProfile;
};

// Rectangles may come out with negative sizes for clients under 100 pixels high; moving a window
// clamps those to 0.
S_ViewLayout ComputeViewLayout(const S_ViewLayoutInput& in);
