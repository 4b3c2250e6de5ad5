// Which part of which window Copy and Copy To Bitmap read, for each choice of the choice dialog. Pure: the
// caller measures the windows.
#pragma once

#include "win/windef.h"

// Where the windows are. Viewer rectangles are in the view's client coordinates.
struct S_CopyGeometry {
    CRect image;     // the image viewer's window rectangle
    CRect colourBar; // the colour bar viewer's window rectangle
    CPoint viewAt;   // the view's client origin in the main window's client coordinates
    CRect frame; // the main window's whole window (title bar and border included) in its client coordinates
    bool maximised = false;
};

enum class E_CopySource {
    MainClient, // the main window's client coordinates
    MainWhole,  // the main window's whole window, from the frame's top-left
    View,       // the view's client coordinates
};

struct S_CopyArea {
    CRect rect;
    E_CopySource source;
};

// choice: 0 Full Window, 1 Snapshot, 2 Snapshot +. The viewers' 4-pixel frames are left out of the snapshot
// areas. Copy's Snapshot + is read in the main window at the view's real place there.
S_CopyArea CopyArea(bool toBitmap, int choice, const S_CopyGeometry& g);
