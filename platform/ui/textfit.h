// Fitting a text into a width for the message boxes and the path statics: words wrapped into lines, a long
// path shortened in its middle (the file name kept), and the lines limited to what a height holds. Widths
// come from the caller's measure (pixels of a font), so the same rules serve our DCs and the Qt widgets.
#pragma once

#include <functional>
#include <string>
#include <string_view>

using TextMeasure = std::function<int(std::wstring_view)>;

// The ellipsis put where text was taken out.
inline constexpr wchar_t kEllipsis = 0x2026;

// The text broken into lines no wider than width: at blanks where it can, inside a word (after a '/' or '\\'
// when there is one) where a word alone is too wide. Line feeds in the text are kept ("\r\n" counts as one).
std::wstring WrapText(std::wstring_view text, int width, const TextMeasure& measure);

// The text cut on the right to fit width, with an ellipsis after what is kept (the ellipsis alone when
// nothing fits); unchanged when it fits.
std::wstring ElideRight(std::wstring_view text, int width, const TextMeasure& measure);

// A path shortened in its middle to fit width: the file name (from the last '/' or '\\') kept whole, the
// folders before it cut on the right and an ellipsis put between ("/home/us…/scan.dez"). When not even the
// file name fits, the ellipsis and the file name cut on the right; without a separator, the text cut on the
// right. Unchanged when it fits.
std::wstring ShortenPath(std::wstring_view path, int width, const TextMeasure& measure);

// A message as a box shows it in a field of that width: every blank-separated word that holds a separator and
// is wider than the field shortened as a path, then the text wrapped; with more than maxLines lines, the
// first maxLines kept and the last of them ending in an ellipsis. maxLines below 1 counts as 1.
std::wstring FitMessageText(std::wstring_view text, int width, int maxLines, const TextMeasure& measure);
