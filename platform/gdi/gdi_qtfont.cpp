// Glyph rasterisation and advance widths with Qt: the only Qt in the drawing code.
#include "gdi/gdi_internal.h"

#include <QtCore/QCoreApplication>
#include <QtGui/QFont>
#include <QtGui/QFontMetrics>
#include <QtGui/QGuiApplication>
#include <QtGui/QImage>
#include <QtGui/QPainter>

#include <algorithm>
#include <map>
#include <tuple>
#include <unordered_map>

struct S_FontFace {
    QFont font;
    bool usable = false; // a GUI application exists: Qt can measure and draw
    int em = 0;
    std::unordered_map<char32_t, int> advances;
    int average = -1;
    int maximum = 0;
};

namespace {

const char* FamilyName(E_FontFamily f) {
    switch (f) {
    case E_FontFamily::Serif:
        return "Liberation Serif";
    case E_FontFamily::Mono:
        return "Liberation Mono";
    default:
        return "Liberation Sans";
    }
}

std::shared_ptr<S_FontFace> FaceFor(S_FontObj& f) {
    if (f.face) return f.face;
    const LOGFONTW& lf = f.lf;
    E_FontFamily family = FontFamilyFor(lf);
    int weight = std::clamp(lf.lfWeight == 0 ? FW_NORMAL : static_cast<int>(lf.lfWeight), 100, 900);
    bool aliased = lf.lfQuality == NONANTIALIASED_QUALITY;
    bool usable = qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr;
    using Key = std::tuple<int, int, int, bool, bool, bool, bool, bool>;
    static std::map<Key, std::shared_ptr<S_FontFace>> cache;
    Key key{static_cast<int>(family), f.metrics.em,        weight,  lf.lfItalic != 0,
            lf.lfUnderline != 0,      lf.lfStrikeOut != 0, aliased, usable};
    auto& slot = cache[key];
    if (!slot) {
        slot = std::make_shared<S_FontFace>();
        slot->usable = usable;
        slot->em = f.metrics.em;
        if (usable) {
            QFont q(QString::fromLatin1(FamilyName(family)));
            q.setPixelSize(std::max(1, f.metrics.em));
            q.setWeight(static_cast<QFont::Weight>(weight));
            q.setItalic(lf.lfItalic != 0);
            q.setUnderline(lf.lfUnderline != 0);
            q.setStrikeOut(lf.lfStrikeOut != 0);
            q.setKerning(false);
            q.setHintingPreference(QFont::PreferFullHinting);
            q.setStyleStrategy(aliased ? QFont::NoAntialias : QFont::PreferAntialias);
            slot->font = q;
        }
    }
    f.face = slot;
    return slot;
}

QString Char(char32_t c) {
    return QString::fromUcs4(&c, 1);
}

} // namespace

int TextAdvance(S_FontObj& font, char32_t ch) {
    auto face = FaceFor(font);
    auto it = face->advances.find(ch);
    if (it != face->advances.end()) return it->second;
    int w = face->usable ? QFontMetrics(face->font).horizontalAdvance(Char(ch)) : (face->em + 1) / 2;
    face->advances.emplace(ch, w);
    return w;
}

void FontWidths(S_FontObj& font, int& average, int& maximum) {
    auto face = FaceFor(font);
    if (face->average < 0) {
        int sum = 0, n = 0;
        for (char32_t c = U'a'; c <= U'z'; ++c, ++n) sum += TextAdvance(font, c);
        for (char32_t c = U'A'; c <= U'Z'; ++c, ++n) sum += TextAdvance(font, c);
        face->average = (sum + n / 2) / n;
        face->maximum = face->usable ? QFontMetrics(face->font).maxWidth() : face->em;
    }
    average = face->average;
    maximum = face->maximum;
}

bool RasteriseText(S_FontObj& font, std::u32string_view text, S_GlyphMask& out) {
    auto face = FaceFor(font);
    if (!face->usable || text.empty()) return false;
    int width = 0;
    for (char32_t c : text) width += TextAdvance(font, c);
    const int margin = face->em / 2 + 2; // room for overhanging glyph parts
    const int height = font.metrics.ascent + font.metrics.descent;
    out.left = out.top = -margin;
    out.width = width + 2 * margin;
    out.height = height + 2 * margin;
    QImage image(out.width, out.height, QImage::Format_Alpha8);
    image.fill(0);
    {
        QPainter p(&image);
        p.setFont(face->font);
        p.setPen(QColor(0, 0, 0, 255));
        int x = margin;
        for (char32_t c : text) {
            p.drawText(QPoint(x, margin + font.metrics.ascent), Char(c));
            x += TextAdvance(font, c);
        }
    }
    out.coverage.resize(static_cast<size_t>(out.width) * out.height);
    for (int y = 0; y < out.height; ++y)
        std::copy_n(image.constScanLine(y), out.width, &out.coverage[static_cast<size_t>(y) * out.width]);
    return true;
}
