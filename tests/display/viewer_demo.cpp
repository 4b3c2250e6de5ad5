// A viewer hosting a simple display object in a real window: a colour gradient drawn pixel by pixel, a few
// shapes from the bitmap's own operations and from GDI, a text, and a cross that follows the pointer.
//
//     viewer_demo [milliseconds]      quits by itself after the given time (default: runs until closed)
#include "autofont.h"
#include "objectviewer.h"
#include "visibleobject.h"

#include "ui/wnd.h"

#include <QApplication>
#include <QTimer>

#include <clocale>
#include <cstdio>
#include <cstdlib>

namespace {

// The window around the viewer: button face, a caption line.
class cDemoFrame : public CWnd {
protected:
    void OnPaint() {
        CPaintDC dc(this);
        CRect client;
        GetClientRect(&client);
        dc.FillSolidRect(&client, GetSysColor(COLOR_BTNFACE));
        dc.SelectObject(&m_Font);
        dc.SetBkMode(TRANSPARENT);
        dc.SetTextColor(GetSysColor(COLOR_WINDOWTEXT));
        dc.TextOut(20, 4, L"cObjectViewer demo");
    }
    BOOL OnEraseBkgnd(CDC*) { return TRUE; }
    DECLARE_MESSAGE_MAP()

public:
    cDemoFrame() {
        m_Font.SetFaceName(L"Arial");
        m_Font.SetHeight(15);
    }

private:
    cAutoFont m_Font;
};

BEGIN_MESSAGE_MAP(cDemoFrame, CWnd)
ON_WM_PAINT()
ON_WM_ERASEBKGND()
END_MESSAGE_MAP()

class cDemoObject : public cVisibleObject {
public:
    cDemoObject() {
        m_Background = GetSysColor(COLOR_BTNFACE);
        m_Font.SetFaceName(L"Arial");
        m_Font.SetBold(true);
        m_Font.SetHeight(15);
    }

    // Direct pixels: a blue-to-red gradient over the area, a translucent band, a line and a triangle.
    bool DrawOnBitmap(Bitmap* b) override {
        const int w = m_Area.right - m_Area.left, h = m_Area.bottom - m_Area.top;
        for (int x = 0; x < w; ++x) {
            const DWORD red = 255 * x / (w > 1 ? w - 1 : 1);
            const DWORD value = (red << 16) | (80 << 8) | (255 - red); // pixel order: blue low
            for (int row = 0; row < h; ++row) b->SetPixel(x, row, value);
        }
        const RECT band{0, h * 2 / 3, w - 1, h / 2};
        b->AlphaFill(&band, RGB(255, 255, 255), 0.5);
        b->Line(0, 0, w - 1, h - 1, RGB(255, 255, 0));
        const POINT triangle[] = {{w / 8, h / 8}, {w / 3, h / 8}, {w / 5, h / 3}};
        b->Polyline(triangle, 3, RGB(0, 255, 0), true);
        return true;
    }

    // GDI on the same bitmap: a framed box, a text and the pointer cross.
    bool Draw(CDC* dc) override {
        const int w = m_Area.right - m_Area.left;
        CBrush black(RGB(0, 0, 0));
        RECT box{w - 110, 16, w - 16, 70};
        dc->FillSolidRect(&box, RGB(240, 240, 240));
        dc->FrameRect(&box, &black);
        CFont* oldFont = dc->SelectObject(&m_Font);
        dc->SetBkMode(TRANSPARENT);
        dc->SetTextColor(RGB(0, 0, 0));
        dc->DrawText(L"25.5 \u00b0C", &box, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
        dc->SetTextColor(RGB(255, 255, 255));
        dc->TextOut(12, 12, L"Vazira-HX Imager");
        dc->SelectObject(oldFont);
        if (m_bPointer) {
            CPen white(PS_SOLID, 1, RGB(255, 255, 255));
            CPen* oldPen = dc->SelectObject(&white);
            dc->MoveTo(m_Pointer.x - 6, m_Pointer.y);
            dc->LineTo(m_Pointer.x + 7, m_Pointer.y);
            dc->MoveTo(m_Pointer.x, m_Pointer.y - 6);
            dc->LineTo(m_Pointer.x, m_Pointer.y + 7);
            dc->SelectObject(oldPen);
        }
        return true;
    }

    int OnMouseMove(UINT, int x, int y) override {
        m_Pointer = CPoint(x, y);
        m_bPointer = true;
        Redraw();
        return 0;
    }
    int OnMouseLeave() override {
        m_bPointer = false;
        Redraw();
        return 0;
    }

    void ShowPointerAt(int x, int y) { OnMouseMove(0, x, y); }

private:
    cAutoFont m_Font;
    CPoint m_Pointer;
    bool m_bPointer = false;
};

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_SCALE_FACTOR", "1");
    QApplication app(argc, argv);
    std::setlocale(LC_NUMERIC, "C");

    cDemoFrame frame;
    if (!frame.CreateEx(0, nullptr, L"Viewer demo", WS_VISIBLE, 40, 40, 420, 320, nullptr, nullptr)) {
        std::fprintf(stderr, "viewer_demo: cannot create the window\n");
        return 1;
    }
    cDemoObject object;
    cObjectViewer viewer;
    viewer.SetBorder(true);
    if (!viewer.Create(L"", WS_VISIBLE, CRect(0, 0, 100, 100), &frame, 1001, &object)) {
        std::fprintf(stderr, "viewer_demo: cannot create the viewer\n");
        return 1;
    }
    viewer.MoveWindow(20, 26, 380, 274, TRUE);
    object.ShowPointerAt(250, 180);

    if (argc > 1) QTimer::singleShot(std::atoi(argv[1]), &app, &QCoreApplication::quit);
    return app.exec();
}
