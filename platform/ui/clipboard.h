// The clipboard: pictures for other programs.
//
// A picture set here is offered in the formats the window system's clipboard knows (image/png, image/bmp...).
// On X11 the program itself serves it, so it lives while the program runs unless a clipboard manager keeps
// it. The clipboard is opened by one window at a time; data is set and read only while it is open.
#pragma once

#include "gdi/gdi.h"
#include "win/windef.h"

inline constexpr UINT CF_BITMAP = 2;
inline constexpr UINT CF_DIB = 8;

// FALSE when the clipboard is already open.
BOOL OpenClipboard(HWND hWndNewOwner);
BOOL EmptyClipboard();
// CF_BITMAP with an HBITMAP: the clipboard takes the bitmap (its handle is deleted, whatever wrapper held it)
// and offers its picture. Returns the data, NULL on failure (closed clipboard, other formats, no bitmap).
HANDLE SetClipboardData(UINT uFormat, HANDLE hMem);
// CF_DIB: the clipboard's picture as a packed 32-bit device-independent bitmap (info header, then the rows
// bottom row first), owned by the clipboard and valid until it is closed. NULL without a picture.
HANDLE GetClipboardData(UINT uFormat);
BOOL IsClipboardFormatAvailable(UINT format);
BOOL CloseClipboard();
