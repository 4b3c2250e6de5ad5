#include "CopyArea.h"

namespace {

constexpr int kViewerFrame = 4; // the viewers' frame, outside the picture

CRect Deflated(CRect r) {
    r.DeflateRect(kViewerFrame, kViewerFrame);
    return r;
}

// The image with its colour bar: the image's left, top and bottom, the bar's right.
CRect WithColourBar(const S_CopyGeometry& g) {
    return CRect(g.image.left, g.image.top, g.colourBar.right, g.image.bottom);
}

} // namespace

S_CopyArea CopyArea(bool toBitmap, int choice, const S_CopyGeometry& g) {
    if (choice == 1) return {Deflated(g.image), E_CopySource::View};
    if (toBitmap) {
        if (choice == 0) return {CRect(0, 0, g.frame.Width(), g.frame.Height()), E_CopySource::MainWhole};
        CRect r = WithColourBar(g);
        r.right += 1;
        return {Deflated(r), E_CopySource::View};
    }
    if (choice == 0) return {Deflated(g.frame), E_CopySource::MainClient};
    CRect r = WithColourBar(g);
    r.OffsetRect(g.viewAt);
    // A maximised window keeps the bar's far edge off the copy.
    if (g.maximised) r.right -= kViewerFrame;
    return {Deflated(r), E_CopySource::MainClient};
}
