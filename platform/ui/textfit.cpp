#include "ui/textfit.h"

#include <algorithm>
#include <vector>

namespace {

// The longest prefix length k (0..n) for which fits(k) holds, fits being true for small k and false past a
// point.
template <class F> std::size_t LongestFitting(std::size_t n, F fits) {
    std::size_t low = 0, high = n; // fits(low) is assumed; find the last k that fits
    while (low < high) {
        const std::size_t mid = low + (high - low + 1) / 2;
        if (fits(mid))
            low = mid;
        else
            high = mid - 1;
    }
    return low;
}

bool IsSeparator(wchar_t c) {
    return c == L'/' || c == L'\\';
}

} // namespace

std::wstring WrapText(std::wstring_view text, int width, const TextMeasure& measure) {
    std::wstring out;
    // Greedy filling of one paragraph (a run without line feeds).
    auto wrapParagraph = [&](std::wstring_view para) {
        std::wstring line;
        auto flush = [&] {
            while (!line.empty() && line.back() == L' ') line.pop_back();
            out += line;
            out += L'\n';
            line.clear();
        };
        std::size_t pos = 0;
        while (pos < para.size()) {
            // The next word with the blanks before it.
            std::size_t wordStart = para.find_first_not_of(L' ', pos);
            if (wordStart == std::wstring_view::npos) break;
            std::size_t wordEnd = para.find(L' ', wordStart);
            if (wordEnd == std::wstring_view::npos) wordEnd = para.size();
            const std::wstring_view blanks = para.substr(pos, wordStart - pos);
            std::wstring_view word = para.substr(wordStart, wordEnd - wordStart);
            pos = wordEnd;
            if (!line.empty() && measure(line + std::wstring(blanks) + std::wstring(word)) <= width) {
                line.append(blanks).append(word);
                continue;
            }
            if (!line.empty()) flush();
            // A word wider than the field is cut: after the last separator that fits, else at the
            // last character that fits (at least one per line).
            while (measure(word) > width && word.size() > 1) {
                const std::size_t fit =
                    std::max<std::size_t>(1, LongestFitting(word.size(), [&](std::size_t k) {
                                              return k == 0 || measure(word.substr(0, k)) <= width;
                                          }));
                const std::size_t sep = word.substr(0, fit).find_last_of(L"/\\");
                const std::size_t cut = sep != std::wstring_view::npos && sep > 0 ? sep + 1 : fit;
                line.assign(word.substr(0, cut));
                flush();
                word.remove_prefix(cut);
            }
            line.assign(word);
        }
        flush();
    };
    std::size_t start = 0;
    while (true) {
        const std::size_t lf = text.find(L'\n', start);
        std::wstring_view para = text.substr(start, lf == std::wstring_view::npos ? text.npos : lf - start);
        if (!para.empty() && para.back() == L'\r') para.remove_suffix(1);
        wrapParagraph(para);
        if (lf == std::wstring_view::npos) break;
        start = lf + 1;
    }
    out.pop_back(); // the last paragraph's line feed
    return out;
}

std::wstring ElideRight(std::wstring_view text, int width, const TextMeasure& measure) {
    if (measure(text) <= width) return std::wstring(text);
    const std::size_t keep = LongestFitting(text.size(), [&](std::size_t k) {
        return k == 0 || measure(std::wstring(text.substr(0, k)) + kEllipsis) <= width;
    });
    return std::wstring(text.substr(0, keep)) + kEllipsis;
}

std::wstring ShortenPath(std::wstring_view path, int width, const TextMeasure& measure) {
    if (measure(path) <= width) return std::wstring(path);
    const auto last = std::find_if(path.rbegin(), path.rend(), IsSeparator);
    if (last == path.rend()) return ElideRight(path, width, measure);
    const std::size_t cut = static_cast<std::size_t>(path.rend() - last) - 1;
    const std::wstring_view folders = path.substr(0, cut), name = path.substr(cut);
    const std::wstring tail = kEllipsis + std::wstring(name);
    const std::size_t keep = LongestFitting(folders.size(), [&](std::size_t k) {
        return k == 0 || measure(std::wstring(folders.substr(0, k)) + tail) <= width;
    });
    if (keep > 0) return std::wstring(folders.substr(0, keep)) + tail;
    return ElideRight(tail, width, measure);
}

std::wstring FitMessageText(std::wstring_view text, int width, int maxLines, const TextMeasure& measure) {
    // Long paths first, word by word (blanks and line feeds end a word).
    std::wstring shortened;
    shortened.reserve(text.size());
    for (std::size_t pos = 0; pos < text.size();) {
        const std::size_t end = std::min(text.find_first_of(L" \r\n", pos), text.size());
        const std::wstring_view word = text.substr(pos, end - pos);
        const bool path = std::any_of(word.begin(), word.end(), IsSeparator);
        shortened += path && measure(word) > width ? ShortenPath(word, width, measure) : std::wstring(word);
        if (end < text.size()) shortened += text[end];
        pos = end + 1;
    }
    const std::wstring wrapped = WrapText(shortened, width, measure);
    std::vector<std::size_t> starts{0};
    for (std::size_t i = 0; i < wrapped.size(); ++i)
        if (wrapped[i] == L'\n') starts.push_back(i + 1);
    const std::size_t keep = static_cast<std::size_t>(std::max(maxLines, 1));
    if (starts.size() <= keep) return wrapped;
    // More lines than the height holds: the last one kept ends in an ellipsis.
    const std::size_t lastStart = starts[keep - 1], lastEnd = starts[keep] - 1;
    return wrapped.substr(0, lastStart) +
           ElideRight(wrapped.substr(lastStart, lastEnd - lastStart) + kEllipsis, width, measure);
}
