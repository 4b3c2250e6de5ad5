// Arbitrary bytes through the snapshot reading path: a file (prefix read, length rule),
// or an imager reply handed straight to the parser; then unpacking, statistics, ranges,
// default bands, one image, temperatures, and a write that must read back the same.
//
// The header's last reserved bytes (996..1023), which the parser ignores, choose the image
// factor, orientation, flags, span, palette, area and probe point, so the corpus explores
// those too; reserved bytes from 600 on feed a separate run of the zoom.
#include "dez.h"
#include "io.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

#define FUZZ_CHECK(cond)                                                                                     \
    do {                                                                                                     \
        if (!(cond)) {                                                                                       \
            std::fprintf(stderr, "fuzz_snapshot: check failed: %s (line %d)\n", #cond, __LINE__);            \
            std::abort();                                                                                    \
        }                                                                                                    \
    } while (0)

// Files kept in memory, so LoadFile and SaveFile run without touching the disk.
class cMemoryFileStore : public cFileStore {
public:
    bool ReadPrefix(const std::string& path, std::size_t maxBytes, std::vector<std::uint8_t>& out,
                    std::uint64_t& totalLength) override {
        auto it = m_Files.find(path);
        if (it == m_Files.end()) return false;
        const std::vector<std::uint8_t>& f = it->second;
        out.assign(f.begin(), f.begin() + std::min(maxBytes, f.size()));
        totalLength = f.size();
        return true;
    }
    bool WriteAtomic(const std::string& path, const std::uint8_t* data, std::size_t size) override {
        m_Files[path].assign(data, data + size);
        return true;
    }
    std::map<std::string, std::vector<std::uint8_t>> m_Files;
};

cFixedClock g_Clock(S_LocalTime{true, 8, 30, 0, 1, 6, 2025});
cMemoryFileStore g_Store;
volatile unsigned g_nSink = 0;

// Choices taken from header bytes 996 and 1000..1023.
struct S_Params {
    int source = 0;      // 0 ReadArchive, 1 SerializeSnapshot, 2 LoadFile
    int factor = 1;      // BuildImage factor, also out of range
    int factor2 = 1;     // factor of an earlier Resample
    int orientation = 0; // any byte
    int flags = 0;
    int spanMode = 0; // 0 snapshot span, 1 robust, 2 full, 3 from the bytes
    int low = 0, high = 0;
    S_DezRect area;
    int probeX = 0, probeY = 0;
    double emissivity = 1.0;
    bool thumbnail = false; // BuildImage before any unpack
    bool resampleFirst = false;
    bool forceBands = false;
    const cColourPalette* palette = nullptr; // given to the record before its images
};

int I16(const std::uint8_t* p) {
    return std::int16_t(std::uint16_t(p[0] << 8 | p[1]));
}

S_Params ReadParams(const std::uint8_t* data, std::size_t size) {
    S_Params p;
    if (size < kDezHeaderSize) return p;
    const std::uint8_t* b = data + 1000;
    // Mostly the cheap factor 1; every factor in use and some out of range.
    static const int kFactors[16] = {1, 1, 1, 1, 1, 1, 2, 2, 3, 3, 4, 4, 0, 5, -1, 255};
    p.source = b[0] % 3;
    p.factor = kFactors[b[1] % 16];
    p.factor2 = kFactors[b[2] % 16];
    p.orientation = b[3];
    p.flags = b[4];
    p.spanMode = b[5] % 4;
    p.low = I16(b + 6);
    p.high = I16(b + 8);
    p.area = {I16(b + 10), I16(b + 12), I16(b + 14), I16(b + 16)};
    p.probeX = I16(b + 18);
    p.probeY = I16(b + 20);
    p.emissivity = b[22] / 100.0;
    p.thumbnail = b[23] & 1;
    p.resampleFirst = b[23] & 2;
    p.forceBands = b[23] & 4;
    static const cRainbowLookup rainbow;
    static const cIronbowLookup ironbow;
    static const cGreyLookup grey;
    static const cHighContrastLookup contrast;
    static const cColourPalette* const kPalettes[5] = {nullptr, &rainbow, &ironbow, &grey, &contrast};
    p.palette = kPalettes[data[996] % 5];
    return p;
}

bool InI16(long long v) {
    return v >= -32768 && v <= 32767;
}

void CheckTemperature(double t) {
    FUZZ_CHECK(std::isfinite(t));
}

// Loops over whole arrays are kept out of the coverage feedback: they only check, and
// tracing their comparisons would cost most of the run time.
#define FUZZ_NO_COVERAGE __attribute__((no_sanitize("coverage"), noinline))

FUZZ_NO_COVERAGE void ArrayRange(const int* a, int n, int& low, int& high) {
    low = a[0];
    high = a[0];
    for (int i = 1; i < n; ++i) {
        low = a[i] < low ? a[i] : low;
        high = a[i] > high ? a[i] : high;
    }
}

// Reads every byte, so that the sanitizer sees a buffer shorter than its count.
FUZZ_NO_COVERAGE void Touch(const std::uint8_t* bytes, int n) {
    unsigned sum = 0;
    for (int i = 0; i < n; ++i) sum += bytes[i];
    g_nSink = g_nSink + sum;
}

void CheckImage(const cDEZ& rec, const std::uint8_t* image) {
    FUZZ_CHECK(image != nullptr);
    const int n = rec.m_nImageCount;
    FUZZ_CHECK(n == kDezPixels || n == 4 * kDezPixels || n == 9 * kDezPixels || n == 16 * kDezPixels);
    Touch(image, 3 * n);
    Touch(rec.m_pIndex.get(), n);
}

// The zoom on its own, on a small array of 16-bit values and any factor up to 8: no
// overflow, and results saturated to 16 bits. Choices from header bytes 997..999, values
// from bytes 600 on.
void CheckInterpolate(const std::uint8_t* data, std::size_t size) {
    if (size < kDezHeaderSize) return;
    const int w = 1 + data[999] % 6, h = 1 + data[998] % 5, f = data[997] % 9;
    int src[30];
    for (int i = 0; i < w * h; ++i) src[i] = I16(data + 600 + 2 * i);
    std::vector<int> dst(std::size_t(w * h) * std::max(f * f, 1), 0);
    Interpolate(src, dst.data(), f, w, h);
    int low = 0, high = 0;
    ArrayRange(dst.data(), int(dst.size()), low, high);
    FUZZ_CHECK(InI16(low) && InI16(high));
}

// Everything the program does with an accepted snapshot.
void Exercise(cDEZ& rec, const S_Params& p) {
    if (p.palette) FUZZ_CHECK(rec.SetPalette(*p.palette) == &rec.m_Palette);
    if (p.thumbnail) {
        // The thumbnail path: the image unpacks on its own; without pixels there is none.
        rec.m_nOrientation = std::uint8_t(p.orientation);
        std::uint8_t* image =
            rec.BuildImage(kDezWidth, kDezHeight, p.factor, rec.m_nSpanLow, rec.m_nSpanHigh, 0);
        if (rec.m_pPixelBlock)
            CheckImage(rec, image);
        else
            FUZZ_CHECK(image == nullptr);
    }

    const bool hadBlock = rec.m_pPixelBlock != nullptr;
    if (!rec.m_pRaw && !rec.UnpackPixels(kDezWidth, kDezHeight)) {
        FUZZ_CHECK(!hadBlock);
        FUZZ_CHECK(rec.Resample(kDezWidth, kDezHeight, p.factor) == nullptr);
        FUZZ_CHECK(rec.BuildImage(kDezWidth, kDezHeight, p.factor, 0, 100, 3) == nullptr);
        FUZZ_CHECK(rec.GetTemperatureAt(p.probeX, p.probeY, p.emissivity) == 0.0);
        return;
    }

    int rawMin = 0, rawMax = 0, smoothMin = 0, smoothMax = 0;
    ArrayRange(rec.m_pRaw.get(), kDezPixels, rawMin, rawMax);
    ArrayRange(rec.GetSmoothed(), kDezPixels, smoothMin, smoothMax);
    FUZZ_CHECK(InI16(rawMin) && InI16(rawMax));
    FUZZ_CHECK(rec.m_nMin == smoothMin && rec.m_nMax == smoothMax && std::isfinite(rec.m_dMean));

    rec.CalcAreaStats(kDezWidth, kDezHeight, p.area);
    FUZZ_CHECK(InI16(rec.m_nCentreMin) && InI16(rec.m_nCentreMax) && rec.m_nCentreMin <= rec.m_nCentreMax);
    FUZZ_CHECK(std::isfinite(rec.m_dCentreMean));
    FUZZ_CHECK(rec.m_dCentreMean >= rec.m_nCentreMin && rec.m_dCentreMean <= rec.m_nCentreMax);

    int fullLow = 0, fullHigh = 0, robustLow = 0, robustHigh = 0;
    rec.FullRange(fullLow, fullHigh);
    FUZZ_CHECK(fullLow == rawMin && fullHigh == rawMax);
    rec.RobustRange(robustLow, robustHigh);
    FUZZ_CHECK(InI16(robustLow) && InI16(robustHigh));
    rec.GetCameraRangeLow();
    rec.GetCameraRangeHigh();

    const bool blueSet = rec.m_nIsoBlueLow != 0 || rec.m_nIsoBlueHigh != 0;
    rec.SetDefaultIsotherms(p.forceBands);
    if (p.forceBands || !blueSet) {
        FUZZ_CHECK(fullLow <= rec.m_nIsoBlueLow && rec.m_nIsoBlueLow <= rec.m_nIsoBlueHigh);
        FUZZ_CHECK(rec.m_nIsoBlueHigh <= rec.m_nIsoRedLow && rec.m_nIsoRedLow <= rec.m_nIsoRedHigh);
        FUZZ_CHECK(rec.m_nIsoRedHigh <= fullHigh);
    }

    int low = rec.m_nSpanLow, high = rec.m_nSpanHigh;
    if (p.spanMode == 1) low = robustLow, high = robustHigh;
    if (p.spanMode == 2) low = fullLow, high = fullHigh;
    if (p.spanMode == 3) low = p.low, high = p.high;

    rec.m_nOrientation = std::uint8_t(p.orientation);
    if (p.resampleFirst) FUZZ_CHECK(rec.Resample(kDezWidth, kDezHeight, p.factor2) != nullptr);
    CheckImage(rec, rec.BuildImage(kDezWidth, kDezHeight, p.factor, low, high, p.flags));

    const double probe = rec.GetTemperatureAt(p.probeX, p.probeY, p.emissivity);
    CheckTemperature(probe);
    if (p.probeX < 0 || p.probeX >= kDezWidth || p.probeY < 0 || p.probeY >= kDezHeight)
        FUZZ_CHECK(probe == 0.0);
    CheckTemperature(rec.GetTemperature(rec.m_ptMin.x, rec.m_ptMin.y));
    CheckTemperature(rec.GetTemperature(rec.m_ptMax.x, rec.m_ptMax.y));
    for (int raw : {rawMin, rawMax, robustLow, rec.m_nCentreMax}) {
        const double t = rec.ToTemperature(raw);
        CheckTemperature(t);
        CheckTemperature(rec.UnitToCelsius(t));
        CheckTemperature(rec.CelsiusToUnit(t));
        rec.TemperatureToRaw(t);
    }
    rec.TemperatureToRaw(p.low * 0.37);
}

// Fields kept as they stand are written back to the same bytes: format and version, name,
// camera type and reserved byte, the settings block (with or without the isotherm bands),
// the comment and the first ten markers.
void CheckKeptBytes(cDEZ& rec, const std::uint8_t* in, bool bands) {
    std::size_t size = 0;
    std::unique_ptr<std::uint8_t[]> out = rec.BuildHeader(size);
    FUZZ_CHECK(out != nullptr && size >= kDezHeaderSize);
    auto same = [&](int from, int to) { return std::memcmp(out.get() + from, in + from, to - from) == 0; };
    FUZZ_CHECK(same(3, 5) && same(32, 66) && same(96, bands ? 120 : 112) && same(256, 512));
    const int markers = std::min<int>(in[512], kDezMaxMarkers);
    FUZZ_CHECK(out[512] == markers && same(513, 513 + 4 * markers) && same(554, 554 + markers));
}

// A written snapshot must be accepted again with the same content, and write the same bytes.
void RoundTrip(cDEZ& rec) {
    std::size_t size = 0;
    std::unique_ptr<std::uint8_t[]> bytes = rec.BuildHeader(size);
    FUZZ_CHECK(bytes != nullptr && size >= kDezHeaderSize);
    std::uint64_t blocks = 0;
    for (const S_BlockInfo* b : {&rec.m_PixelBlock, &rec.m_CameraBlock, &rec.m_SpareBlock})
        blocks += std::uint64_t(std::max(b->length, 0));
    FUZZ_CHECK(size == kDezHeaderSize + blocks);
    if (size > kDezMaxFileRead) return; // longer than any file the reader takes

    cDEZ back;
    cMemoryArchive in(std::vector<std::uint8_t>(bytes.get(), bytes.get() + size), size);
    FUZZ_CHECK(back.ReadArchive(in) && back.m_bLoaded);

    FUZZ_CHECK(back.m_nFormat == rec.m_nFormat && back.m_nVersion == rec.m_nVersion);
    FUZZ_CHECK(std::memcmp(&back.m_CaptureTime, &rec.m_CaptureTime, sizeof rec.m_CaptureTime) == 0);
    FUZZ_CHECK(std::memcmp(back.m_szName, rec.m_szName, sizeof rec.m_szName) == 0);
    FUZZ_CHECK(std::memcmp(back.m_szComment, rec.m_szComment, sizeof rec.m_szComment) == 0);
    FUZZ_CHECK(back.m_nCameraType == rec.m_nCameraType && back.m_Reserved1 == rec.m_Reserved1);
    FUZZ_CHECK(back.m_Reserved2 == rec.m_Reserved2 && back.m_Reserved3 == rec.m_Reserved3 &&
               back.m_Reserved4 == rec.m_Reserved4);
    FUZZ_CHECK(back.m_nReflectedTemp == rec.m_nReflectedTemp && back.m_nPaletteId == rec.m_nPaletteId &&
               back.m_nUnitId == rec.m_nUnitId && back.m_nEmissivity == rec.m_nEmissivity);
    FUZZ_CHECK(back.m_nSpanLow == rec.m_nSpanLow && back.m_nSpanHigh == rec.m_nSpanHigh);
    FUZZ_CHECK(back.m_nIsoBlueLow == rec.m_nIsoBlueLow && back.m_nIsoBlueHigh == rec.m_nIsoBlueHigh &&
               back.m_nIsoRedLow == rec.m_nIsoRedLow && back.m_nIsoRedHigh == rec.m_nIsoRedHigh);
    FUZZ_CHECK(rec.m_nMarkerCount <= kDezMaxMarkers && back.m_nMarkerCount == rec.m_nMarkerCount);
    for (int i = 0; i < rec.m_nMarkerCount; ++i)
        FUZZ_CHECK(back.m_MarkerX[i] == rec.m_MarkerX[i] && back.m_MarkerY[i] == rec.m_MarkerY[i] &&
                   back.m_MarkerType[i] == rec.m_MarkerType[i]);
    if (rec.m_CameraBlock.length > 0) { // a camera block overlapping the header is dropped
        FUZZ_CHECK(back.GetCameraRangeLow() == rec.GetCameraRangeLow() &&
                   back.GetCameraRangeHigh() == rec.GetCameraRangeHigh());
        FUZZ_CHECK(std::memcmp(back.m_Camera2, rec.m_Camera2, sizeof rec.m_Camera2) == 0);
    }
    FUZZ_CHECK(back.m_PixelBlock.length == std::max(rec.m_PixelBlock.length, 0));
    if (rec.m_PixelBlock.length > 0)
        FUZZ_CHECK(std::memcmp(back.m_pPixelBlock.get(), rec.m_pPixelBlock.get(), rec.m_PixelBlock.length) ==
                   0);

    // Saved again, the bytes are the same.
    FUZZ_CHECK(back.SaveFile("out.dez"));
    const std::vector<std::uint8_t>& saved = g_Store.m_Files["out.dez"];
    FUZZ_CHECK(saved.size() == size && std::memcmp(saved.data(), bytes.get(), size) == 0);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    cDEZ::SetClock(&g_Clock);
    cDEZ::SetFileStore(&g_Store);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const S_Params p = ReadParams(data, size);
    CheckInterpolate(data, size);

    // As a file: the first bytes the reader takes, judged by the whole length.
    cDEZ file;
    bool accepted = false;
    if (p.source == 2) {
        g_Store.m_Files["in.dez"].assign(data, data + size);
        FUZZ_CHECK(file.LoadFile("in.dez"));
        accepted = file.m_bLoaded;
    } else {
        std::vector<std::uint8_t> prefix(data, data + std::min(size, kDezMaxFileRead));
        cMemoryArchive ar(std::move(prefix), size);
        accepted = p.source == 0 ? file.ReadArchive(ar) : file.SerializeSnapshot(ar);
        if (p.source == 1) FUZZ_CHECK(accepted == file.m_bLoaded);
    }
    if (accepted) {
        FUZZ_CHECK(std::uint64_t(std::int64_t(file.m_PixelBlock.offset) + file.m_PixelBlock.length) == size ||
                   std::int64_t(file.m_CameraBlock.offset) + file.m_CameraBlock.length == std::int64_t(size));
        CheckKeptBytes(file, data, p.source != 1); // the document's load may add default bands
        Exercise(file, p);
        RoundTrip(file);
        return 0;
    }

    // As an imager reply: the parser alone, on every byte received.
    cDEZ reply;
    if (reply.ParseHeader(data, size)) {
        CheckKeptBytes(reply, data, true);
        Exercise(reply, p);
        RoundTrip(reply);
    }
    return 0;
}
