// Renders the thermal displays of a snapshot to PNG files, to look at them.
//
//   render_tool SNAPSHOT.dez OUTPUT_FOLDER [WIDTH HEIGHT]
//
// For every palette and orientation: the main image (WIDTH x HEIGHT, default 480 x 360, sides exchanged in
// orientations 1 and 3) with two measurement cursors, Hot and Cold, both profile lines and the area box;
// the zoomed main image; the pan display; the colour bar; the readings panel; the horizontal and vertical
// profiles along both lines (full and zoomed view window); the span selector with both isotherm bands.
#include "ZidoredDoc.h"
#include "offscreen_paint.h"
#include "ui/testing.h"

#include <QImage>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

void Paint(cVisibleObject& o, int w, int h) {
    RECT a{0, 0, w, h};
    o.SetArea(&a);
    thermaltest::PaintOffscreen(o, w, h);
}

bool Save(const cVisibleObject& o, int w, int h, const std::string& path) {
    const Bitmap& b = o.GetOutput();
    if (!b.GetBits() || b.GetHeight() < h) return false;
    QImage image(w, h, QImage::Format_RGB888);
    for (int y = 0; y < h; ++y) {
        const BYTE* row = b.GetBits() + 3 * std::size_t(b.GetWidth()) * (b.GetHeight() - 1 - y);
        uchar* out = image.scanLine(y);
        for (int x = 0; x < w; ++x) {
            out[3 * x] = row[3 * x + 2];
            out[3 * x + 1] = row[3 * x + 1];
            out[3 * x + 2] = row[3 * x];
        }
    }
    return image.save(QString::fromStdString(path), "PNG");
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: render_tool SNAPSHOT.dez OUTPUT_FOLDER [WIDTH HEIGHT]\n");
        return 2;
    }
    vaztest::S_TestApplication app(argc, argv);
    const std::string folder = argv[2];
    const int W = argc >= 5 ? std::atoi(argv[3]) : 480, H = argc >= 5 ? std::atoi(argv[4]) : 360;
    const char* paletteNames[4] = {"rainbow", "ironbow", "grey", "contrast"};

    int written = 0;
    for (int p = 0; p < 4; ++p) {
        for (int o = 0; o < 4; ++o) {
            CZidoredDoc doc;
            cDEZ& s = *doc.GetSnapshot();
            if (!s.LoadFile(argv[1]) || !s.m_bLoaded || !s.UnpackPixels(160, 120)) {
                std::fprintf(stderr, "%s: not a readable snapshot\n", argv[1]);
                return 1;
            }
            s.Smooth(160, 120);
            s.CalcCentreStats(160, 120);
            s.m_nPaletteId = s.m_PaletteIds[p];
            s.m_nOrientation = std::uint8_t(o);
            s.SetDefaultIsotherms(false);
            doc.ApplyImage();
            if (s.m_nSpanLow == 0 && s.m_nSpanHigh == 0) {
                int low = 0, high = 0;
                s.RobustRange(low, high);
                doc.SetSpan(low, high);
            }
            *doc.GetCursor(0) = S_Cursor{1, 1, L"Cursor 1", 30, 90, 0.0, 100};
            *doc.GetCursor(1) = S_Cursor{1, 1, L"Cursor 2", 120, 40, 0.0, 100};
            doc.OnHotColdCursors();
            doc.SetProfilesShown(1);
            doc.GetProfileLines()[0].Y0 = doc.GetProfileLines()[0].Y1 = 70;
            doc.GetProfileLines()[1].X0 = doc.GetProfileLines()[1].X1 = 50;
            doc.OnProfilesChanged(TRUE);
            doc.OnAreaSelect();
            doc.RefreshCursors();

            const bool swapped = o == 1 || o == 3;
            const int w = swapped ? H : W, h = swapped ? W : H;
            const std::string stem = folder + "/" + paletteNames[p] + "_o" + std::to_string(o);
            Paint(*doc.GetArrayDisplay(), w, h);
            written += Save(*doc.GetArrayDisplay(), w, h, stem + "_image.png");
            if (p == 1) {
                doc.SetZoom(2);
                Paint(*doc.GetArrayDisplay(), w, h);
                written += Save(*doc.GetArrayDisplay(), w, h, stem + "_zoom2.png");
                const int pw = swapped ? 120 : 160, ph = swapped ? 160 : 120;
                Paint(*doc.GetPanDisplay(), pw, ph);
                written += Save(*doc.GetPanDisplay(), pw, ph, stem + "_pan.png");
            }
            if (o == 0) {
                Paint(*doc.GetColourBar(), 60, H);
                written += Save(*doc.GetColourBar(), 60, H, stem + "_bar.png");
            }
            {
                // Profiles: the horizontal one under the image, the vertical one beside it, 92 pixels across.
                doc.GetHorzProfile()->SetMarker(0.3);
                doc.GetVertProfile()->SetMarker(0.6);
                Paint(*doc.GetHorzProfile(), w, 92);
                written += Save(*doc.GetHorzProfile(), w, 92, stem + "_hprofile.png");
                Paint(*doc.GetVertProfile(), 92, h);
                written += Save(*doc.GetVertProfile(), 92, h, stem + "_vprofile.png");
            }
            if (o == 0) {
                doc.OnBlueIsotherm();
                doc.OnRedIsotherm();
                cSpanSelector& span = *doc.GetSpanSelector();
                Paint(span, W, 120);
                span.SetImage(&s);
                Paint(span, W, 120);
                written += Save(span, W, 120, stem + "_span.png");
                // The automatic span of a double-click: the robust range.
                span.OnLButtonDblClk(0, W / 2, 60);
                Paint(span, W, 120);
                written += Save(span, W, 120, stem + "_span_robust.png");
            }
            if (p == 1 && o == 0) {
                Paint(*doc.GetHotSpotDisplay(), 300, 420);
                written += Save(*doc.GetHotSpotDisplay(), 300, 420, stem + "_readings.png");
            }
        }
    }
    std::printf("%d files written to %s\n", written, folder.c_str());
    return written > 0 ? 0 : 1;
}
