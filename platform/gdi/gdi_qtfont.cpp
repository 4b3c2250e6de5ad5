// Glyph rasterisation and advance widths with Qt: the only Qt in the drawing code.
#include "gdi/gdi_internal.h"
#include "sys/utf8.h"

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

// Measures and draws text through Qt, one character at a time. FaceFor finds or makes the face for
// a font and shares it between fonts of equal properties; the face then caches each character's
// advance and coverage. RasteriseText adds up the advances to size the mask, then blends the
// cached glyphs into it at those same positions. Without a GUI application the widths are
// estimated from the em size and nothing is drawn.
struct S_FontFace {
    QFont font;
    bool usable = false; // a GUI application exists: Qt can measure and draw
    int em = 0;
    std::unordered_map<char32_t, int> advances;
    std::unordered_map<char32_t, S_GlyphMask> glyphs; // coverage of one glyph, relative to its cell
    // Negative until FontWidths has filled in both this and `maximum`.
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
    // Once set, the face is kept, so later changes to the font's LOGFONT or metrics would not
    // reach it.
    if (f.face) return f.face;
    const LOGFONTW& lf = f.lf;
    E_FontFamily family = FontFamilyFor(lf);
    // A weight of 0 means unspecified and is taken as normal; others are limited to 100..900.
    int weight = std::clamp(lf.lfWeight == 0 ? FW_NORMAL : static_cast<int>(lf.lfWeight), 100, 900);
    bool aliased = lf.lfQuality == NONANTIALIASED_QUALITY;
    bool usable = qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr;
    using Key = std::tuple<int, int, int, bool, bool, bool, bool, bool>;
    // Never destroyed: no Qt font may outlive the application's end in a static destructor.
    static auto& cache = *new std::map<Key, std::shared_ptr<S_FontFace>>;
    // `usable` is part of the key so that a face made before the GUI application exists is not
    // handed to fonts first used after it.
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
    // An escaped byte of a file name that is no UTF-8 (sys/utf8.h) shows as the replacement character.
    if (IsEscapedByte(static_cast<wchar_t>(c))) c = 0xFFFD;
    return QString::fromUcs4(&c, 1);
}

} // namespace

int TextAdvance(S_FontObj& font, char32_t ch) {
    auto face = FaceFor(font);
    auto it = face->advances.find(ch);
    if (it != face->advances.end()) return it->second;
    // The estimate is half an em, rounded up: em 13 gives 7.
    int w = face->usable ? QFontMetrics(face->font).horizontalAdvance(Char(ch)) : (face->em + 1) / 2;
    face->advances.emplace(ch, w);
    return w;
}

void FontWidths(S_FontObj& font, int& average, int& maximum) {
    auto face = FaceFor(font);
    // Computed once per face: the average over the 52 unaccented Latin letters, where adding n / 2
    // rounds to nearest.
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

namespace {

// A glyph drawn alone with its cell's top-left at (0,0); rendered once per face.
const S_GlyphMask& Glyph(S_FontFace& face, const S_FontObj& font, char32_t c, int advance) {
    auto it = face.glyphs.find(c);
    if (it != face.glyphs.end()) return it->second;
    const int margin = face.em / 2 + 2; // room for overhanging glyph parts
    S_GlyphMask g;
    g.left = g.top = -margin;
    g.width = advance + 2 * margin;
    g.height = font.metrics.ascent + font.metrics.descent + 2 * margin;
    QImage image(g.width, g.height, QImage::Format_Alpha8);
    // A new QImage has undefined contents, and pixels the text does not touch must count as zero
    // coverage.
    image.fill(0);
    {
        // The inner scope ends the painter before the image is read.
        QPainter p(&image);
        p.setFont(face.font);
        p.setPen(QColor(0, 0, 0, 255));
        // drawText takes the baseline, so the ascent is added to put the cell's top at the margin.
        p.drawText(QPoint(margin, margin + font.metrics.ascent), Char(c));
    }
    g.coverage.resize(static_cast<size_t>(g.width) * g.height);
    // Copied row by row because QImage may pad its scan lines beyond the width.
    for (int y = 0; y < g.height; ++y)
        std::copy_n(image.constScanLine(y), g.width, &g.coverage[static_cast<size_t>(y) * g.width]);
    // The returned reference stays valid when more glyphs are added, since unordered_map does not
    // move its elements.
    return face.glyphs.emplace(c, std::move(g)).first->second;
}

} // namespace

bool RasteriseText(S_FontObj& font, std::u32string_view text, S_GlyphMask& out) {
    auto face = FaceFor(font);
    // On failure `out` is left as it was.
    if (!face->usable || text.empty()) return false;
    int width = 0;
    for (char32_t c : text) width += TextAdvance(font, c);
    // The same margin as in Glyph, so the offsets cancel and a glyph's column 0 lands at column x
    // of the mask.
    const int margin = face->em / 2 + 2;
    out.left = out.top = -margin;
    out.width = width + 2 * margin;
    out.height = font.metrics.ascent + font.metrics.descent + 2 * margin;
    out.coverage.assign(static_cast<size_t>(out.width) * out.height, 0);
    int x = 0;
    for (char32_t c : text) {
        const int advance = TextAdvance(font, c);
        const S_GlyphMask& g = Glyph(*face, font, c, advance);
        // Glyphs laid over each other as a painter would: a = g + a * (1 - g).
        for (int gy = 0; gy < g.height; ++gy) {
            const int oy = gy + g.top - out.top;
            if (oy < 0 || oy >= out.height) continue;
            for (int gx = 0; gx < g.width; ++gx) {
                const int ox = x + gx + g.left - out.left;
                const int a = g.coverage[static_cast<size_t>(gy) * g.width + gx];
                if (!a || ox < 0 || ox >= out.width) continue;
                std::uint8_t& d = out.coverage[static_cast<size_t>(oy) * out.width + ox];
                // Rounded and never above 255: coverage 128 over 128 gives 128 + (128 * 127 + 127)
                // / 255 = 192.
                d = static_cast<std::uint8_t>(a + (d * (255 - a) + 127) / 255);
            }
        }
        x += advance;
    }
    return true;
}
