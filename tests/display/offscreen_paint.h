// One paint of a display object as the viewer does it, into the object's own output bitmap, for the
// tests, the render tool and the benchmarks.
#pragma once

#include "visibleobject.h"

namespace thermaltest {

// The base layer at w x h, then the bitmap layer and the DC layer over it; the base, NULL when the
// object gave none (and nothing was drawn).
inline Bitmap* PaintOffscreen(cVisibleObject& o, int w, int h) {
    CDC screen;
    screen.CreateCompatibleDC(nullptr);
    Bitmap* base = o.RenderBase(&screen, w, h);
    if (!base) return nullptr;
    o.DrawBitmapLayer(base);
    CDC mem;
    mem.CreateCompatibleDC(&screen);
    HGDIOBJ previous = mem.SelectObject(static_cast<HGDIOBJ>(base->GetHBITMAP()));
    o.DrawDCLayer(&mem);
    if (previous) mem.SelectObject(previous);
    return base;
}

} // namespace thermaltest
