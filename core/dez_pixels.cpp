// Pixel unpacking, smoothing, statistics, histogram ranges and default isotherm bands.
// The geometry is fixed to the imager's 160 x 120: the w and h arguments must say so,
// and every other size is refused so that no array is read or written past its end.
#include "dez.h"
#include "numeric.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

constexpr int kLastCol = kDezWidth - 1;  // 159
constexpr int kLastRow = kDezHeight - 1; // 119
constexpr int kBinOffset = 32768;
constexpr int kBinCount = 65537;

bool IsImagerGeometry(int w, int h) {
    return w == kDezWidth && h == kDezHeight;
}

// Histogram bin of a raw value; raw values are 16-bit, anything else lands on an end bin.
int BinOf(int v) {
    return std::clamp(v, -kBinOffset, kBinOffset) + kBinOffset;
}

// Start of the middle third of n cells and its length: n / 3 cells after skipping
// n / 3 cells, plus one more skipped when n is not a multiple of 3.
void MiddleThird(int n, int& first, int& count) {
    first = n / 3 + (n % 3 != 0 ? 1 : 0);
    count = n / 3;
}

} // namespace

bool cDEZ::UnpackPixels(int w, int h) {
    if (!m_pPixelBlock || m_PixelBlock.length <= 0 || !IsImagerGeometry(w, h)) return false;

    // Any image resampled from the previous raw array is stale now.
    KeepResampled();

    // The big-endian samples of the stream; the block never yields more than one frame, and the pixels it
    // leaves out read 0.
    const int samples = std::min(m_PixelBlock.length / 2, kDezPixels);
    const std::uint8_t* p = m_pPixelBlock.get();
    const auto sample = [samples, p](int k) {
        return k < samples
                   ? static_cast<std::int16_t>(static_cast<std::uint16_t>((p[2 * k] << 8) | p[2 * k + 1]))
                   : 0;
    };

    // Straight into the raw array, mirrored left to right. The stream runs three samples ahead of the rows:
    // a row is its stream row turned left by three, with its first cell repeating the second; its three
    // right cells are the first samples of the next stream row (the last two rows keep their own), and the
    // last row repeats the one above it.
    if (!m_pRaw) m_pRaw = TakeSpare(m_Spare.raw, kDezPixels, kDezPixels);
    for (int r = 0; r < kDezHeight; ++r) {
        const int row = std::min(r, kLastRow - 1) * kDezWidth;
        const int next = (r < kLastRow - 1 ? r + 1 : kLastRow - 1) * kDezWidth;
        int* dst = &m_pRaw[r * kDezWidth];
        // Turned cell c (before the mirror) lands at kLastCol - c.
        for (int c = 1; c < kDezWidth - 3; ++c) dst[kLastCol - c] = sample(row + c + 3);
        dst[kLastCol] = dst[kLastCol - 1];
        for (int j = 0; j < 3; ++j) dst[2 - j] = sample(next + j);
    }

    Smooth(w, h);
    CalcCentreStats(w, h);
    return true;
}

void cDEZ::Smooth(int w, int h) {
    if (!m_pRaw || !IsImagerGeometry(w, h)) return;

    if (!m_pSmoothed) m_pSmoothed = TakeSpare(m_Spare.smoothed, kDezPixels, kDezPixels);
    m_nMin = 64000;
    m_nMax = -64000;
    m_ptMin = S_DezPoint{};
    m_ptMax = S_DezPoint{};
    int sum = 0;

    // Each cell is the mean of itself and its neighbours below and to the right that exist, truncated
    // toward zero: four cells inside, two on the last column and the last row, the corner alone. Spelled out
    // by case, so that every division is by a constant.
    const int* raw = m_pRaw.get();
    int* smoothed = m_pSmoothed.get();
    for (int i = 0; i < kDezHeight; ++i) {
        const int* row = raw + i * kDezWidth;
        int* out = smoothed + i * kDezWidth;
        if (i < kLastRow) {
            const int* below = row + kDezWidth;
            for (int j = 0; j < kLastCol; ++j) out[j] = (row[j] + below[j] + row[j + 1] + below[j + 1]) / 4;
            out[kLastCol] = (row[kLastCol] + below[kLastCol]) / 2;
        } else {
            for (int j = 0; j < kLastCol; ++j) out[j] = (row[j] + row[j + 1]) / 2;
            out[kLastCol] = row[kLastCol];
        }
    }
    // The first smallest and the first largest in row-major order.
    int mn = m_nMin, mx = m_nMax, atMin = -1, atMax = -1;
    for (int idx = 0; idx < kDezPixels; ++idx) {
        const int v = smoothed[idx];
        if (v < mn) mn = v, atMin = idx;
        if (v > mx) mx = v, atMax = idx;
        sum += v;
    }
    m_nMin = mn;
    m_nMax = mx;
    if (atMin >= 0) m_ptMin = S_DezPoint{atMin % kDezWidth, atMin / kDezWidth};
    if (atMax >= 0) m_ptMax = S_DezPoint{atMax % kDezWidth, atMax / kDezWidth};
    m_dMean = static_cast<double>(sum) / kDezPixels;
}

namespace {

// Strict minimum, maximum and mean of a block of the smoothed array (stride 160).
void BlockStats(const int* smoothed, int col0, int cols, int row0, int rows, int& mn, int& mx, double& mean) {
    mn = 64000;
    mx = -64000;
    double sum = 0.0;
    for (int r = row0; r < row0 + rows; ++r) {
        for (int c = col0; c < col0 + cols; ++c) {
            const int v = smoothed[r * kDezWidth + c];
            if (v < mn) mn = v;
            if (v > mx) mx = v;
            sum += v;
        }
    }
    mean = sum / (static_cast<double>(cols) * rows);
}

} // namespace

void cDEZ::CalcCentreStats(int w, int h) {
    if (!m_pSmoothed || !IsImagerGeometry(w, h)) return;
    int col0, cols, row0, rows;
    MiddleThird(w, col0, cols);
    MiddleThird(h, row0, rows);
    BlockStats(m_pSmoothed.get(), col0, cols, row0, rows, m_nCentreMin, m_nCentreMax, m_dCentreMean);
}

void cDEZ::CalcAreaStats(int w, int h, const S_DezRect& rect) {
    if (!m_pSmoothed || !IsImagerGeometry(w, h)) return;
    // Clip to the array; an area with nothing left in it measures the centre instead.
    const int left = std::max(rect.left, 0);
    const int top = std::max(rect.top, 0);
    const int right = std::min(rect.right, kLastCol);
    const int bottom = std::min(rect.bottom, kLastRow);
    if (left > right || top > bottom) {
        CalcCentreStats(w, h);
        return;
    }
    // A side too short for a middle third uses all of its cells.
    const int width = right - left + 1;
    const int height = bottom - top + 1;
    int col0 = 0, cols = width, row0 = 0, rows = height;
    if (width >= 3) MiddleThird(width, col0, cols);
    if (height >= 3) MiddleThird(height, row0, rows);
    BlockStats(m_pSmoothed.get(), left + col0, cols, top + row0, rows, m_nCentreMin, m_nCentreMax,
               m_dCentreMean);
}

const int* cDEZ::GetSmoothed() const {
    return m_bLoaded ? m_pSmoothed.get() : nullptr;
}

void cDEZ::RobustRange(int& low, int& high) const {
    if (!m_pRaw) return;
    // One histogram per thread, left zero after each use: a new one for every range (each thumbnail of a
    // folder) would be 128 KiB of fresh pages to fault in and clear.
    thread_local std::vector<std::uint16_t> bins(kBinCount, 0);
    // Only the bins between the smallest and the largest value can be filled: the searches start there.
    int first = kBinCount - 1, last = 0;
    for (int i = 0; i < kDezPixels; ++i) {
        const int b = BinOf(m_pRaw[i]);
        ++bins[b];
        first = std::min(first, b);
        last = std::max(last, b);
    }

    // The 20th well-filled bin (more than 2 values) from each end; with fewer, the last
    // one found, so a sparse image can give low above high.
    constexpr int kWanted = 20;
    int found = -1, counted = 0;
    for (int b = first; b <= last && counted < kWanted; ++b) {
        if (bins[b] > 2) {
            found = b;
            ++counted;
        }
    }
    low = (found < 0 ? 0 : found) - kBinOffset;

    found = -1;
    counted = 0;
    for (int b = last; b >= first && counted < kWanted; --b) {
        if (bins[b] > 2) {
            found = b;
            ++counted;
        }
    }
    high = (found < 0 ? 0 : found) - kBinOffset;
    for (int i = 0; i < kDezPixels; ++i) bins[BinOf(m_pRaw[i])] = 0;
}

void cDEZ::FullRange(int& low, int& high) const {
    if (!m_pRaw) return;
    // The first occupied histogram bin from each end is the smallest and largest value.
    const auto [mn, mx] = std::minmax_element(m_pRaw.get(), m_pRaw.get() + kDezPixels);
    low = BinOf(*mn) - kBinOffset;
    high = BinOf(*mx) - kBinOffset;
}

int cDEZ::GetCameraRangeLow() const {
    return m_nCameraType == 1 ? static_cast<int>(m_Camera1.rangeLow) : static_cast<int>(m_Camera2[0]);
}

int cDEZ::GetCameraRangeHigh() const {
    return m_nCameraType == 1 ? static_cast<int>(m_Camera1.rangeHigh) : static_cast<int>(m_Camera2[1]);
}

void cDEZ::SetDefaultIsotherms(bool force) {
    if (!m_pRaw) return;
    if ((m_nIsoBlueLow != 0 || m_nIsoBlueHigh != 0) && !force) return;
    int low = 0, high = 0;
    FullRange(low, high);
    const double range = static_cast<double>(high - low);
    m_nIsoBlueLow = SaturateInt16(static_cast<long long>(low) + TruncToInt(0.2 * range));
    m_nIsoBlueHigh = SaturateInt16(static_cast<long long>(low) + TruncToInt(0.25 * range));
    m_nIsoRedLow = SaturateInt16(static_cast<long long>(low) + TruncToInt(0.7 * range));
    m_nIsoRedHigh = SaturateInt16(static_cast<long long>(low) + TruncToInt(0.75 * range));
}
