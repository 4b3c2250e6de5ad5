// One thermal snapshot of 160 x 120 pixels: header fields, blocks, markers, the raw
// array and everything derived from it.
#pragma once

#include "io.h"
#include "palette.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

// Fixed geometry of the imager.
constexpr int kDezWidth = 160;
constexpr int kDezHeight = 120;
constexpr int kDezPixels = kDezWidth * kDezHeight;
constexpr int kDezHeaderSize = 1024;
constexpr int kDezMaxMarkers = 10;
// Bytes read from a snapshot file: more than any snapshot the imager can deliver.
constexpr std::size_t kDezMaxFileRead = 100000;

constexpr int kIsothermBlue = 1; // BuildImage flag bits
constexpr int kIsothermRed = 2;

struct S_SnapshotTime {
    std::uint8_t hour = 0;
    std::uint8_t minute = 0;
    std::uint8_t second = 0;
    std::uint8_t day = 1;
    std::uint8_t month = 1;
    std::uint16_t year = 2000;
};

struct S_BlockInfo {
    std::int32_t offset = 0;
    std::int32_t length = 0;
};

// Camera block, first layout (camera type 1), 25 bytes, all unsigned.
struct S_CameraLayout1 {
    std::uint8_t b0 = 0;
    std::uint16_t w1 = 0;
    std::uint32_t d3 = 0;
    std::uint16_t w7 = 0;
    std::uint16_t w9 = 0;
    std::uint32_t d11 = 0;
    std::uint16_t w15 = 0;
    std::uint16_t w17 = 0;
    std::uint16_t w19 = 0;
    std::uint16_t rangeLow = 0;
    std::uint16_t rangeHigh = 0;
};
constexpr int kCameraLayout1Size = 25;
constexpr int kCameraLayout2Size = 18;

struct S_DezPoint {
    int x = 0;
    int y = 0;
};

// Inclusive rectangle in array coordinates.
struct S_DezRect {
    int left = 0, top = 0, right = 0, bottom = 0;
};

// Temperature model: signal of a black body at T kelvin, and its inverse.
double TemperatureToSignal(double kelvin);
double SignalToTemperature(double signal);

// Piecewise-quadratic zoom by f of a w x h array into a zero-filled (w f) x (h f) array.
void Interpolate(const int* src, int* dst, int f, int w, int h);

class cDEZ {
public:
    cDEZ();
    virtual ~cDEZ();
    cDEZ(const cDEZ&) = delete;
    cDEZ& operator=(const cDEZ&) = delete;
    // A record read aside takes this one's place whole (those that point at this record keep pointing),
    // except for the spare arrays: each record keeps its own (see S_SpareArrays).
    void TakeSnapshot(cDEZ&& read) noexcept;

    // --- record and file format
    void Reset();
    void SetIdTables();
    // Checks and parses a snapshot held in size bytes.
    bool ParseHeader(const std::uint8_t* bytes, std::size_t size);
    // The whole snapshot as bytes, with a new save time stamped in.
    std::unique_ptr<std::uint8_t[]> BuildHeader(std::size_t& size);
    bool WriteArchive(cSnapshotArchive& ar);
    bool ReadArchive(cSnapshotArchive& ar);
    bool SerializeSnapshot(cSnapshotArchive& ar);
    bool SaveFile(const std::string& path);
    // True when the file could be read; m_bLoaded says whether the snapshot was accepted.
    bool LoadFile(const std::string& path);

    // Injection points for tests; nullptr restores the real clock or disk.
    static void SetClock(const cClock* clock);
    static void SetFileStore(cFileStore* store);

    // --- pixels and statistics
    bool UnpackPixels(int w, int h);
    void Smooth(int w, int h);
    void CalcCentreStats(int w, int h);
    void CalcAreaStats(int w, int h, const S_DezRect& rect);
    const int* GetSmoothed() const;
    void RobustRange(int& low, int& high) const;
    void FullRange(int& low, int& high) const;
    int GetCameraRangeLow() const;
    int GetCameraRangeHigh() const;
    void SetDefaultIsotherms(bool force);

    // --- temperatures
    double RawToTemperature(int raw, double e) const;
    int TemperatureToRaw(double v) const;
    double ToTemperature(int raw) const;
    double GetTemperatureAt(int x, int y, double e) const;
    double GetTemperature(int x, int y) const;
    double CelsiusToUnit(double c) const;
    double UnitToCelsius(double v) const;

    // --- images
    cColourPalette* SetPalette(const cColourPalette& palette);
    int* Resample(int w, int h, int f);
    // 24-bit B,G,R image of (w f) x (h f) pixels, rotated by m_nOrientation; owned by the record.
    std::uint8_t* BuildImage(int w, int h, int f, int low, int high, int flags);

    // --- fields
    std::string m_strUnitLabel;
    std::uint8_t m_nFormat = 0;
    std::uint8_t m_nVersion = 4;
    S_SnapshotTime m_CaptureTime;
    S_SnapshotTime m_SaveTime;
    char16_t m_szName[32] = {};
    std::uint8_t m_nCameraType = 255;
    std::uint8_t m_Reserved1 = 255;
    S_BlockInfo m_PixelBlock;
    S_BlockInfo m_CameraBlock;
    S_BlockInfo m_SpareBlock;
    std::int16_t m_nReflectedTemp = 0;
    std::uint8_t m_nPaletteId = 1;
    std::int16_t m_nSpanLow = 0;
    std::int16_t m_nSpanHigh = 0;
    std::uint8_t m_nUnitId = 0;
    std::uint8_t m_nEmissivity = 100;
    std::uint16_t m_Reserved2 = 0;
    std::uint32_t m_Reserved3 = 0;
    std::uint8_t m_Reserved4 = 0;
    std::uint8_t m_nOrientation = 0;
    std::int16_t m_nIsoBlueLow = 0;
    std::int16_t m_nIsoBlueHigh = 0;
    std::int16_t m_nIsoRedLow = 0;
    std::int16_t m_nIsoRedHigh = 0;
    char16_t m_szComment[256] = {};
    std::uint8_t m_nMarkerCount = 0;
    std::uint16_t m_MarkerX[kDezMaxMarkers] = {};
    std::uint16_t m_MarkerY[kDezMaxMarkers] = {};
    std::uint8_t m_MarkerType[kDezMaxMarkers] = {};
    S_CameraLayout1 m_Camera1;
    std::int16_t m_Camera2[9] = {};
    int m_nMin = 64000;
    int m_nMax = -64000;
    double m_dMean = 0.0;
    S_DezPoint m_ptMin;
    S_DezPoint m_ptMax;
    int m_nCentreMin = 0;
    int m_nCentreMax = 0;
    double m_dCentreMean = 0.0;
    bool m_bLoaded = false;
    std::unique_ptr<std::uint8_t[]> m_pPixelBlock;
    // The arrays below have the sizes their fields say: kDezPixels values for the raw and smoothed
    // arrays, m_nResampledW x m_nResampledH x factor squared for the resampled one, m_nImageCount pixels
    // for the image's (three bytes each for the colour image).
    std::unique_ptr<std::uint8_t[]> m_pColourImage;
    std::unique_ptr<int[]> m_pRaw;
    std::unique_ptr<int[]> m_pSmoothed;
    std::unique_ptr<int[]> m_pResampled;
    std::unique_ptr<int[]> m_pRotated;
    std::unique_ptr<std::uint8_t[]> m_pIndex;
    int m_nImageCount = 0;
    // Size and factor the resampled array was made with.
    int m_nResampledW = 0;
    int m_nResampledH = 0;
    int m_nResampledFactor = 0;
    // Smallest and largest value of the resampled array.
    int m_nResampledMin = 0;
    int m_nResampledMax = 0;
    std::uint8_t m_PaletteIds[4] = {2, 1, 0, 3}; // Rainbow, Ironbow, Greyscale, High Contrast
    std::uint8_t m_UnitIds[3] = {2, 0, 1};       // K, C, F
    cColourPalette m_Palette;
    float m_fRawPerDegree = 10.0f;

private:
    // What ReadArchive does with the first `got` bytes of a file `length` bytes long.
    bool ReadSnapshotBytes(const std::uint8_t* bytes, std::size_t got, std::uint64_t length);
    // Arrays of a snapshot that Reset or a new unpack let go, kept for the next snapshot: their sizes hold
    // (the geometry is the imager's), so a record that takes snapshot after snapshot (an open, a live
    // capture, a recorded sequence) builds each image in memory already in use instead of fresh pages.
    // They stay with their record: TakeSnapshot brings the snapshot of the record read aside, not its
    // spares, so a record Reset and then given a record read aside (an open) keeps its own arrays to reuse.
    struct S_SpareArrays {
        std::unique_ptr<int[]> raw, smoothed, resampled, rotated;
        std::unique_ptr<std::uint8_t[]> colourImage, index;
        std::size_t resampledCount = 0, imageCount = 0;
    };
    // Moves everything, spares included: TakeSnapshot's first step.
    cDEZ& operator=(cDEZ&&) noexcept = default;
    // An array of n elements (contents undefined): the spare one when it has that many, else a new one.
    template <class T>
    static std::unique_ptr<T[]> TakeSpare(std::unique_ptr<T[]>& spare, std::size_t spareCount,
                                          std::size_t n) {
        if (spare && spareCount == n) return std::move(spare);
        spare.reset();
        return std::make_unique_for_overwrite<T[]>(n);
    }
    // Drops the resampled array (an image of pixels no longer there) into the spares.
    void KeepResampled();
    S_SpareArrays m_Spare;
};
