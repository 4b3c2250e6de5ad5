// The clipboard over QClipboard.
#include "ui/clipboard.h"

#include "gdi/dibits.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QImage>

#include <cstring>
#include <vector>

namespace {

struct S_ClipboardState {
    bool open = false;
    std::vector<BYTE> dib; // what GetClipboardData(CF_DIB) gave out
};

// One state for the whole program, built at the first call; the open flag and the DIB buffer are
// shared by all the calls below.
S_ClipboardState& State() {
    static S_ClipboardState state;
    return state;
}

// Null unless the running application object is a QGuiApplication, so a console run finds no
// clipboard instead of calling into Qt without one.
QClipboard* Clipboard() {
    return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) ? QGuiApplication::clipboard()
                                                                        : nullptr;
}

// The bitmap's pixels as an image, NULL image when it cannot be read.
QImage ImageOf(HBITMAP bitmap) {
    BITMAP bm{};
    if (!GetObject(bitmap, sizeof(bm), &bm) || bm.bmWidth <= 0 || bm.bmHeight <= 0) return {};
    QImage image(bm.bmWidth, bm.bmHeight, QImage::Format_RGB32);
    if (image.isNull()) return {};
    BITMAPINFO info{};
    // The negative height asks for the top row first, so row y of the buffer is scan line y of the
    // image.
    info.bmiHeader =
        BITMAPINFOHEADER{sizeof(BITMAPINFOHEADER), bm.bmWidth, -bm.bmHeight, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    // Top-down rows of blue, green, red, 0: Format_RGB32 on a little-endian host, once the stride agrees.
    std::vector<BYTE> rows(static_cast<std::size_t>(bm.bmWidth) * 4 * bm.bmHeight);
    if (GetDIBits(nullptr, bitmap, 0, bm.bmHeight, rows.data(), &info, DIB_RGB_COLORS) != bm.bmHeight)
        return {};
    for (int y = 0; y < bm.bmHeight; ++y) {
        uchar* line = image.scanLine(y);
        std::memcpy(line, rows.data() + static_cast<std::size_t>(y) * bm.bmWidth * 4,
                    static_cast<std::size_t>(bm.bmWidth) * 4);
        for (int x = 0; x < bm.bmWidth; ++x) line[4 * x + 3] = 0xFF; // opaque
    }
    return image;
}

std::vector<BYTE> PackedDibOf(const QImage& picture) {
    const QImage image = picture.convertToFormat(QImage::Format_RGB32);
    const int w = image.width(), h = image.height();
    std::vector<BYTE> dib(sizeof(BITMAPINFOHEADER) + static_cast<std::size_t>(w) * 4 * h);
    const BITMAPINFOHEADER header{sizeof(BITMAPINFOHEADER),      w, h, 1, 32, BI_RGB,
                                  static_cast<DWORD>(w * 4 * h), 0, 0, 0, 0};
    std::memcpy(dib.data(), &header, sizeof(header));
    for (int row = 0; row < h; ++row) {
        BYTE* out = dib.data() + sizeof(header) + static_cast<std::size_t>(row) * w * 4;
        std::memcpy(out, image.constScanLine(h - 1 - row), static_cast<std::size_t>(w) * 4);
        for (int x = 0; x < w; ++x) out[4 * x + 3] = 0;
    }
    return dib;
}

} // namespace

BOOL OpenClipboard(HWND) {
    S_ClipboardState& s = State();
    // There is no nesting: a second open fails until CloseClipboard, whichever window asks, as the
    // window is not looked at.
    if (s.open || !Clipboard()) return FALSE;
    s.open = true;
    return TRUE;
}

BOOL EmptyClipboard() {
    if (!State().open) return FALSE;
    Clipboard()->clear();
    return TRUE;
}

HANDLE SetClipboardData(UINT uFormat, HANDLE hMem) {
    if (!State().open || uFormat != CF_BITMAP) return nullptr;
    auto bitmap = static_cast<HBITMAP>(hMem);
    const QImage image = ImageOf(bitmap);
    if (image.isNull()) return nullptr;
    Clipboard()->setImage(image);
    // The bitmap is deleted only after its picture has been handed over; on every failure above,
    // the caller still owns it. The handle returned afterwards only signals success and must not
    // be used as a bitmap.
    DeleteObject(bitmap);
    return hMem;
}

HANDLE GetClipboardData(UINT uFormat) {
    S_ClipboardState& s = State();
    if (!s.open || uFormat != CF_DIB) return nullptr;
    const QImage image = Clipboard()->image();
    if (image.isNull()) return nullptr;
    // The buffer is replaced on each call, so a pointer from an earlier call is dead even while
    // the clipboard stays open.
    s.dib = PackedDibOf(image);
    return s.dib.data();
}

// Works without opening the clipboard. Either format is answered by the same test, whether Qt can
// deliver an image.
BOOL IsClipboardFormatAvailable(UINT format) {
    QClipboard* clipboard = Clipboard();
    return clipboard && (format == CF_BITMAP || format == CF_DIB) && !clipboard->image().isNull();
}

BOOL CloseClipboard() {
    S_ClipboardState& s = State();
    if (!s.open) return FALSE;
    s.open = false;
    // Ends the life of the pointer GetClipboardData gave out; shrink_to_fit asks for the memory
    // back too, as clear alone keeps it.
    s.dib.clear();
    s.dib.shrink_to_fit();
    return TRUE;
}
