// Writes the synthetic sample snapshots through the snapshot core's own writer.
//
//   make_samples OUTPUT_FOLDER
//
// Every file is rebuilt from fixed scenes, fixed noise seeds and a fixed clock, so the
// output is byte-stable. Each written file is read back, unpacked and compared with its
// scene before the tool reports success.
#include "dez.h"
#include "numeric.h"
#include "pixel_encode.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace {

// Small deterministic generator (xorshift32): the same noise on every platform.
class cNoise {
public:
    explicit cNoise(std::uint32_t seed) : m_nState(seed ? seed : 1u) {}
    // Uniform in [-1, 1).
    double Next() {
        m_nState ^= m_nState << 13;
        m_nState ^= m_nState >> 17;
        m_nState ^= m_nState << 5;
        return (m_nState >> 8) / double(1u << 23) - 1.0;
    }

private:
    std::uint32_t m_nState;
};

// 0 inside a region, 1 outside, with a linear edge of the given width.
double Edge(double distanceOutside, double width) {
    if (distanceOutside <= 0.0) return 0.0;
    if (distanceOutside >= width) return 1.0;
    return distanceOutside / width;
}

double DiscDistance(double x, double y, double cx, double cy, double radius) {
    return std::hypot(x - cx, y - cy) - radius;
}

double RectDistance(double x, double y, int left, int top, int right, int bottom) {
    const double dx = std::max({double(left) - x, x - double(right), 0.0});
    const double dy = std::max({double(top) - y, y - double(bottom), 0.0});
    return std::hypot(dx, dy);
}

// Scenes are drawn in picture coordinates: x to the right, y downwards as the picture is
// shown. The raw array's row 0 is the bottom line of the picture.

// A wall at about 20 C, a little warmer towards the ceiling.
double RoomWall(int /*x*/, int y) {
    return 19.4 + 1.4 * (119 - y) / 119.0;
}

// A table top in the lower third, slightly cooler than the wall; a kettle warms it.
double Table(int x, int y, double background, bool kettle) {
    const double k = Edge(RectDistance(x, y, -10, 84, 170, 130), 2.0);
    const double warmth =
        kettle ? 6.0 * std::exp(-((x - 104) * (x - 104)) / 200.0 - (y - 84) * (y - 84) / 30.0) : 0.0;
    return (18.6 + warmth) * (1.0 - k) + background * k;
}

// A kettle at about 80 C standing on the table, cooler towards its rim.
double HotObject(int x, int y, double background) {
    const double k = Edge(DiscDistance(x, y, 104.0, 68.0, 14.0), 3.0);
    const double core = 81.0 - 0.025 * ((x - 104) * (x - 104) + (y - 66) * (y - 66));
    return core * (1.0 - k) + background * k;
}

// An open window pane at about 5 C in the upper left.
double ColdRegion(int x, int y, double background) {
    const double k = Edge(RectDistance(x, y, 14, 10, 50, 56), 3.0);
    const double core = 4.6 + 0.8 * (y - 10) / 46.0;
    return core * (1.0 - k) + background * k;
}

// Makes the raw array one the decoder can reproduce exactly: the pixels it fills from
// neighbours hold those neighbours' values.
void Conform(std::vector<int>& raw) {
    auto at = [&](int x, int y) -> int& { return raw[std::size_t(y) * kDezWidth + x]; };
    for (int x = 0; x < 3; ++x) at(x, kDezHeight - 2) = at(x, kDezHeight - 3);
    for (int y = 0; y < kDezHeight; ++y) at(kDezWidth - 1, y) = at(kDezWidth - 2, y);
    for (int x = 0; x < kDezWidth; ++x) at(x, kDezHeight - 1) = at(x, kDezHeight - 2);
}

void SetText(char16_t* field, std::size_t capacity, std::u16string_view text) {
    for (std::size_t i = 0; i < capacity; ++i) field[i] = i < text.size() ? text[i] : u'\0';
}

struct S_Marker {
    int x, y; // picture position the marker points at
};

struct S_Sample {
    std::string file;
    std::function<double(int, int)> scene; // temperature in C at array position (x, y)
    double noise = 0.08;                   // sensor noise, C
    std::uint32_t seed = 1;
    std::function<void(cDEZ&)> settings; // header fields besides pixels and blocks
    std::vector<S_Marker> markers;
};

// Fills a record with a sample's settings and pixels, in the conforming layout:
// header, camera block at 1024, pixel block last.
void Fill(cDEZ& rec, const S_Sample& s, std::vector<int>& raw) {
    rec.Reset();
    s.settings(rec);
    rec.SetIdTables();
    rec.m_fRawPerDegree = rec.m_nCameraType <= 2 ? 100.0f : 10.0f;

    rec.m_nMarkerCount = std::uint8_t(s.markers.size());
    for (std::size_t i = 0; i < s.markers.size(); ++i) {
        // Markers are kept in the snapshot's own frame: the array position turned half a circle.
        const int arrayX = s.markers[i].x, arrayY = kDezHeight - 1 - s.markers[i].y;
        rec.m_MarkerX[i] = std::uint16_t(kDezWidth - 1 - arrayX);
        rec.m_MarkerY[i] = std::uint16_t(kDezHeight - 1 - arrayY);
        rec.m_MarkerType[i] = 100;
    }

    // Pixels carry the apparent signal of the scene's temperatures under the record's
    // emissivity and reflected temperature, so readings show the scene.
    cNoise noise(s.seed);
    raw.assign(kDezPixels, 0);
    for (int y = 0; y < kDezHeight; ++y)
        for (int x = 0; x < kDezWidth; ++x) {
            const double t = s.scene(x, kDezHeight - 1 - y) + s.noise * noise.Next();
            raw[std::size_t(y) * kDezWidth + x] = SaturateInt16(rec.TemperatureToRaw(rec.CelsiusToUnit(t)));
        }
    Conform(raw);

    constexpr int kCameraLength = 256;
    constexpr int kPixelLength = kDezPixels * 2;
    rec.m_CameraBlock = {kDezHeaderSize, kCameraLength};
    rec.m_PixelBlock = {kDezHeaderSize + kCameraLength, kPixelLength};
    rec.m_SpareBlock = {0, 0};
    rec.m_pPixelBlock = std::make_unique<std::uint8_t[]>(kPixelLength);
    EncodePixels(raw.data(), rec.m_pPixelBlock.get());
    rec.m_bLoaded = true;
}

bool Fail(const std::string& file, const char* what) {
    std::fprintf(stderr, "make_samples: %s: %s\n", file.c_str(), what);
    return false;
}

// Reads a written sample back as the program would and checks it against what was meant.
bool Verify(const std::string& path, const cDEZ& written, const std::vector<int>& raw) {
    cDEZ back;
    if (!back.LoadFile(path) || !back.m_bLoaded) return Fail(path, "written file is not accepted");
    if (!back.UnpackPixels(kDezWidth, kDezHeight)) return Fail(path, "pixels do not unpack");
    for (int i = 0; i < kDezPixels; ++i)
        if (back.m_pRaw[i] != raw[i]) return Fail(path, "pixels read back differ from the scene");
    if (back.m_nFormat != written.m_nFormat || back.m_nVersion != written.m_nVersion ||
        back.m_nCameraType != written.m_nCameraType || back.m_nPaletteId != written.m_nPaletteId ||
        back.m_nUnitId != written.m_nUnitId || back.m_nMarkerCount != written.m_nMarkerCount ||
        back.m_nSpanLow != written.m_nSpanLow || back.m_nSpanHigh != written.m_nSpanHigh ||
        back.m_nIsoBlueLow != written.m_nIsoBlueLow || back.m_nIsoRedHigh != written.m_nIsoRedHigh ||
        back.GetCameraRangeLow() != written.GetCameraRangeLow() ||
        back.GetCameraRangeHigh() != written.GetCameraRangeHigh())
        return Fail(path, "header fields read back differ");
    return true;
}

std::vector<S_Sample> Samples() {
    std::vector<S_Sample> list;

    // A room with a kettle and an open window; camera type 1 with a display span.
    list.push_back({"hotspot.dez",
                    [](int x, int y) {
                        const double room = Table(x, y, ColdRegion(x, y, RoomWall(x, y)), true);
                        return HotObject(x, y, room);
                    },
                    0.08,
                    0x2f6b1d3u,
                    [](cDEZ& r) {
                        r.m_nFormat = 1;
                        r.m_nVersion = 4;
                        r.m_CaptureTime = {9, 41, 17, 5, 11, 2024};
                        SetText(r.m_szName, 32, u"Kitchen");
                        SetText(r.m_szComment, 256,
                                u"Kettle at about 80 °C, open window at about 5 °C, room 20 °C.");
                        r.m_nCameraType = 1;
                        r.m_Camera1 = {1, 0x0104, 240117, 160, 120, 50, 0, 0, 0, 0, 15000};
                        r.m_nReflectedTemp = 2000;
                        r.m_nEmissivity = 95;
                        r.m_nPaletteId = r.m_PaletteIds[1]; // Ironbow
                        r.m_nUnitId = r.m_UnitIds[1];       // C
                        r.m_nSpanLow = 300;
                        r.m_nSpanHigh = 8800;
                    },
                    {{104, 66}, {32, 33}, {40, 100}}});

    // A wall warmed from one side; camera type 3 with both isotherm bands.
    list.push_back(
        {"gradient.dez",
         [](int x, int y) { return 12.0 + 24.0 * x / 159.0 + 2.0 * std::sin(y / 119.0 * 3.14159); },
         0.15,
         0x51c0ffeu,
         [](cDEZ& r) {
             r.m_nFormat = 1;
             r.m_nVersion = 4;
             r.m_CaptureTime = {9, 52, 3, 5, 11, 2024};
             SetText(r.m_szName, 32, u"Heated wall");
             SetText(r.m_szComment, 256, u"Wall from 12 °C to 36 °C; bands at 17-19 °C and 30-32 °C.");
             r.m_nCameraType = 3;
             const std::int16_t camera[9] = {-200, 1500, 3, 160, 120, 9, 0, 0, 41};
             std::copy(camera, camera + 9, r.m_Camera2);
             r.m_nReflectedTemp = 2150;
             r.m_nEmissivity = 90;
             r.m_nPaletteId = r.m_PaletteIds[0]; // Rainbow
             r.m_nUnitId = r.m_UnitIds[1];       // C
             r.m_nIsoBlueLow = 170;
             r.m_nIsoBlueHigh = 190;
             r.m_nIsoRedLow = 300;
             r.m_nIsoRedHigh = 320;
         },
         {{20, 60}, {140, 60}}});

    // An open window in a room, stored in the old palette and unit numbering.
    list.push_back({"cold_old_format.dez",
                    [](int x, int y) { return Table(x, y, ColdRegion(x, y, RoomWall(x, y)), false); },
                    0.08,
                    0x7a11d05u,
                    [](cDEZ& r) {
                        r.m_nFormat = 0;
                        r.m_nVersion = 2;
                        r.SetIdTables();
                        r.m_CaptureTime = {14, 8, 55, 17, 2, 2003};
                        SetText(r.m_szName, 32, u"Window");
                        SetText(r.m_szComment, 256, u"Open window in winter.");
                        r.m_nCameraType = 1;
                        r.m_Camera1 = {1, 0x0102, 30021, 160, 120, 50, 0, 0, 0, 0, 15000};
                        r.m_nReflectedTemp = 1900;
                        r.m_nEmissivity = 100;
                        r.m_nPaletteId = r.m_PaletteIds[2]; // Greyscale
                        r.m_nUnitId = r.m_UnitIds[2];       // F
                    },
                    {{32, 33}, {120, 80}}});
    return list;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_samples OUTPUT_FOLDER\n");
        return 2;
    }
    const std::filesystem::path folder = argv[1];
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);

    // Save time stamped into every sample.
    static const cFixedClock clock(S_LocalTime{true, 12, 0, 0, 2, 12, 2024});
    cDEZ::SetClock(&clock);

    bool ok = true;
    for (const S_Sample& s : Samples()) {
        const std::string path = (folder / s.file).string();
        cDEZ rec;
        std::vector<int> raw;
        Fill(rec, s, raw);
        if (!rec.SaveFile(path)) {
            ok = Fail(path, "cannot be written");
            continue;
        }
        if (!Verify(path, rec, raw)) {
            ok = false;
            continue;
        }
        int low = 0, high = 0;
        cDEZ back;
        back.LoadFile(path);
        back.UnpackPixels(kDezWidth, kDezHeight);
        back.FullRange(low, high);
        std::printf("%s: %d bytes, raw %d..%d, %.1f..%.1f C\n", path.c_str(),
                    kDezHeaderSize + rec.m_CameraBlock.length + rec.m_PixelBlock.length, low, high,
                    back.UnitToCelsius(back.ToTemperature(low)),
                    back.UnitToCelsius(back.ToTemperature(high)));
    }
    cDEZ::SetClock(nullptr);
    return ok ? 0 : 1;
}
