// Screen depth, window frames and reading what windows show: QScreen and QWidget::grab.
#include "ui/screen.h"

#include "ui/wnd.h"
#include "ui/wnd_internal.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QWidget>

#include <algorithm>

namespace {

// The cast also yields null when there is no application or only a QCoreApplication, so callers
// get nullptr in a process without a GUI and fall back to their defaults.
QScreen* PrimaryScreen() {
    return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) ? QGuiApplication::primaryScreen()
                                                                        : nullptr;
}

// The frame's top-left in screen coordinates: Qt's frame geometry of a top-level window, else the client's.
QPoint FrameOrigin(QWidget* widget) {
    return widget->isWindow() ? widget->frameGeometry().topLeft() : widget->mapToGlobal(QPoint(0, 0));
}

// Copies `image` (any format) to (x, y) of the surface, clipped to it.
void PutImage(const S_Surface& s, int x, int y, const QImage& image) {
    const QImage rgb = image.convertToFormat(QImage::Format_RGB888);
    // Image columns and rows that would land outside the surface are skipped: with x = -3 copying
    // starts at image column 3, which goes to surface column 0. An image wholly outside leaves an
    // empty range, so neither loop writes anything.
    const int left = std::max(0, -x), top = std::max(0, -y);
    const int right = std::min(rgb.width(), s.width - x), bottom = std::min(rgb.height(), s.height - y);
    for (int row = top; row < bottom; ++row) {
        const uchar* in = rgb.constScanLine(row);
        for (int col = left; col < right; ++col) {
            BYTE* out = s.Pixel(x + col, y + row);
            // RGB888 stores red first while the surface stores blue first, so the three bytes are
            // swapped on the way.
            out[0] = in[3 * col + 2];
            out[1] = in[3 * col + 1];
            out[2] = in[3 * col];
        }
    }
}

// Lets the window system redraw what a closed dialog covered, then our window, so that the screen shows it.
// Input waits meanwhile: no command starts inside the copy.
void LetScreenCatchUp(QWidget* top) {
    // The wait lasts at least 100 ms, since the window system repaints uncovered areas in its own
    // time and gives no sign when it is done. Timers and other events that are not user input
    // still run here.
    QElapsedTimer clock;
    clock.start();
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    top->repaint();
    while (clock.elapsed() < 100) QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents, 10);
}

} // namespace

int GetScreenDeviceCaps(int index) {
    QScreen* screen = PrimaryScreen();
    switch (index) {
    case BITSPIXEL:
        return ScreenBitsPerPixelForDepth(screen ? screen->depth() : 32);
    case PLANES:
        return 1;
    case HORZRES:
        return screen ? screen->geometry().width() : 0;
    case VERTRES:
        return screen ? screen->geometry().height() : 0;
    case RASTERCAPS:
        return RC_BITBLT | RC_STRETCHBLT | RC_STRETCHDIB | RC_DI_BITMAP;
    default:
        return 0;
    }
}

BOOL GetScreenWorkArea(LPRECT lpRect) {
    if (!lpRect) return FALSE;
    *lpRect = CRect(0, 0, 1024, 768);
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        // QRect::right() is left + width - 1, so the exclusive right and bottom edges are built
        // from width and height instead.
        const QRect g = screen->availableGeometry();
        *lpRect = CRect(g.left(), g.top(), g.left() + g.width(), g.top() + g.height());
    }
    return TRUE;
}

// Works in three steps: picks the work area, shrinks it by the frame margins measured on `like`,
// then clamps the rectangle's corner into what is left. The size never changes.
void KeepOnWorkArea(LPRECT r, HWND like) {
    if (!r) return;
    CRect work;
    GetScreenWorkArea(&work);
    const QPoint centre((r->left + r->right) / 2, (r->top + r->bottom) / 2);
    if (QScreen* screen = PrimaryScreen() ? QGuiApplication::screenAt(centre) : nullptr) {
        const QRect g = screen->availableGeometry();
        work = CRect(g.left(), g.top(), g.left() + g.width(), g.top() + g.height());
    }
    // The frame's room on each side, as around the window given.
    CRect client, frame;
    if (QWidget* w = VazUiWidgetOf(like);
        w && w->isVisible() && GetWindowRect(like, &client) && GetWindowFrameRect(like, &frame)) {
        // Shrinking the work area leaves room for the frame while the rectangle itself stays a
        // client area. With a title bar 30 pixels high, a work area starting at 0 starts at 30, so
        // the client area cannot go higher than that.
        work.left += client.left - frame.left;
        work.top += client.top - frame.top;
        work.right -= frame.right - client.right;
        work.bottom -= frame.bottom - client.bottom;
    }
    const int width = r->right - r->left, height = r->bottom - r->top;
    // The left and top limits are applied last so that they win. On a work area from 0 to 1024, a
    // window 300 wide at 900 moves to 724; one 1100 wide would get -76 from the inner min, and the
    // outer max brings it back to 0.
    const int x = std::max<int>(work.left, std::min<int>(r->left, work.right - width));
    const int y = std::max<int>(work.top, std::min<int>(r->top, work.bottom - height));
    *r = CRect(x, y, x + width, y + height);
}

BOOL CanReadScreen() {
    // Only the xcb platform counts, even if another one has a screen; CopyShownPixels relies on
    // this before it grabs from the screen.
    return PrimaryScreen() && QGuiApplication::platformName() == QLatin1String("xcb");
}

// Starts from the client rectangle and widens it by the distance between Qt's frame and client
// origins. A hidden window keeps the plain window rectangle. On FALSE the output may not have been
// set.
BOOL GetWindowFrameRect(HWND hWnd, LPRECT lpRect) {
    QWidget* widget = VazUiWidgetOf(hWnd);
    if (!widget || !lpRect || !GetWindowRect(hWnd, lpRect)) return FALSE;
    if (widget->isWindow() && widget->isVisible()) {
        const QRect frame = widget->frameGeometry();
        const QPoint client = widget->mapToGlobal(QPoint(0, 0));
        // Our window rectangle is the client area; the frame adds what lies around it.
        lpRect->left += frame.left() - client.x();
        lpRect->top += frame.top() - client.y();
        // Right and bottom are counted from the left and top just moved, so these two lines must
        // stay after them.
        lpRect->right = lpRect->left + frame.width();
        lpRect->bottom = lpRect->top + frame.height();
    }
    return TRUE;
}

BOOL GetWindowPlacement(HWND hWnd, WINDOWPLACEMENT* lpwndpl) {
    QWidget* widget = VazUiWidgetOf(hWnd);
    RECT frame;
    if (!widget || !lpwndpl || !GetWindowFrameRect(hWnd, &frame)) return FALSE;
    *lpwndpl = WINDOWPLACEMENT{sizeof(WINDOWPLACEMENT), 0, SW_SHOWNORMAL, {-1, -1}, {-1, -1}, frame};
    if (!widget->isWindow()) return TRUE;
    if (widget->isMaximized()) lpwndpl->showCmd = SW_SHOWMAXIMIZED;
    // Tested after the maximised state so that it wins: a window minimised while maximised carries
    // both states in Qt and is reported as minimised.
    if (widget->isMinimized()) lpwndpl->showCmd = SW_SHOWMINIMIZED;
    if (lpwndpl->showCmd != SW_SHOWNORMAL) {
        const QRect normal = widget->normalGeometry();
        // Without a valid normal geometry the frame rectangle set above stays as the normal
        // position. The + 1 on right and bottom turns Qt's inclusive edges into exclusive ones.
        if (normal.isValid())
            lpwndpl->rcNormalPosition =
                RECT{normal.left(), normal.top(), normal.right() + 1, normal.bottom() + 1};
    }
    return TRUE;
}

// Tries three sources in order: the top-level window's own contents when they hold the whole area,
// then the screen, then just the part of the area inside the window. The last one still writes
// pixels but returns FALSE.
BOOL CopyShownPixels(CDC* dst, int x, int y, int w, int h, HWND src, int xSrc, int ySrc, BOOL whole) {
    QWidget* widget = VazUiWidgetOf(src);
    S_Surface surface;
    if (!widget || !dst || !dst->GetSurface(&surface) || w <= 0 || h <= 0) return FALSE;
    UpdateWindow(src);
    QPoint at(xSrc, ySrc); // in the widget's coordinates
    // Moves the origin from the client area to the frame, usually to negative coordinates: with
    // the frame at (100, 100) and the client area at (104, 130), source point (0, 0) becomes (-4,
    // -30).
    if (whole) at += FrameOrigin(widget) - widget->mapToGlobal(QPoint(0, 0));
    // Read through the top-level window, so that an area reaching past a child shows what lies around it.
    QWidget* top = widget->window();
    const QRect area = QRect(at, QSize(w, h)).translated(widget->mapTo(top, QPoint(0, 0)));
    if (top->rect().contains(area)) {
        PutImage(surface, x, y, top->grab(area).toImage());
        return TRUE;
    }
    if (CanReadScreen()) {
        LetScreenCatchUp(top);
        if (QScreen* screen = top->screen()) {
            // grabWindow counts from the screen's own corner, not the virtual desktop's, so the
            // screen's origin is taken off. On a second screen starting at 1920, global x 2000
            // becomes 80.
            const QPoint global = top->mapToGlobal(area.topLeft()) - screen->geometry().topLeft();
            PutImage(surface, x, y, screen->grabWindow(0, global.x(), global.y(), w, h).toImage());
            return TRUE;
        }
    }
    // The part inside keeps its place in the copy: if the area starts at -4 and the window at 0,
    // the pixels go to x + 4 and the first four columns of dst stay untouched.
    const QRect inside = area & top->rect();
    if (!inside.isEmpty())
        PutImage(surface, x + inside.left() - area.left(), y + inside.top() - area.top(),
                 top->grab(inside).toImage());
    return FALSE;
}
