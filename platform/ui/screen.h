// The screen: its colour depth, window frames as the window system draws them, and the pixels our windows
// show.
//
// Pixels inside a window's client area are read from our own backing images (the window's with its children's
// over it, native controls included), so overlapping windows never get into a copy. Pixels outside it (a
// top-level window's title bar and border) exist only on an X server's screen; where the screen cannot be
// read (offscreen, Wayland) only client areas can be copied.
#pragma once

#include "gdi/gdi.h"
#include "win/windef.h"

// Bits per pixel of a bitmap copied from a screen of that depth: true-colour screens (24 or 32) store 32-bit
// pixels, 15- and 16-bit screens 16, anything less is a palette screen of 8.
inline int ScreenBitsPerPixelForDepth(int depth) {
    return depth >= 24 ? 32 : depth >= 15 ? 16 : 8;
}

// GetDeviceCaps of the screen: BITSPIXEL (from the primary screen's depth; 32 without a screen), PLANES 1,
// HORZRES and VERTRES (the primary screen's size), RASTERCAPS (never RC_PALETTE); 0 for other indexes.
int GetScreenDeviceCaps(int index);

// The primary screen's work area in screen coordinates: where windows go, without the desktop's panels
// (1024 x 768 at (0, 0) without a screen).
BOOL GetScreenWorkArea(LPRECT lpRect);

// Moves a new top-level window's rectangle (screen coordinates, the client area as our window rectangles
// are) as little as it takes to lie wholly on the work area of the screen under its centre (the primary
// screen's when none is there), with room for a frame like the one the shown top-level window `like` has
// (none when NULL or not shown). One larger than the work area keeps its top-left corner on it.
void KeepOnWorkArea(LPRECT lpRect, HWND like);

// TRUE where the screen's pixels can be read (an X server).
BOOL CanReadScreen();

// A top-level window's frame (title bar and border included) in screen coordinates, as the window system
// places it; the window rectangle where the system adds no frame or does not say. Children have no frame.
BOOL GetWindowFrameRect(HWND hWnd, LPRECT lpRect);

struct WINDOWPLACEMENT {
    UINT length;
    UINT flags;
    UINT showCmd; // SW_SHOWMAXIMIZED, SW_SHOWMINIMIZED or SW_SHOWNORMAL
    POINT ptMinPosition;
    POINT ptMaxPosition;
    RECT rcNormalPosition; // where the window is when neither maximised nor minimised
};
// How a top-level window is shown, as the window system says; children are always SW_SHOWNORMAL.
BOOL GetWindowPlacement(HWND hWnd, WINDOWPLACEMENT* lpwndpl);

// Copies w x h pixels of the window as it shows them, from (xSrc, ySrc), to (x, y) of the surface of dst (a
// memory DC with a bitmap selected). Source coordinates count from the client area's top-left, or with whole
// from the frame's top-left (GetWindowFrameRect). The window's pending paint is done first. Pixels inside its
// top-level window's client area come from the backing images; pixels outside it are read from the screen
// after the window has repainted, and where the screen cannot be read they are left as they were in dst and
// the result is FALSE. FALSE also without a window or a surface.
BOOL CopyShownPixels(CDC* dst, int x, int y, int w, int h, HWND src, int xSrc, int ySrc, BOOL whole);
