// Snapshot record and ".dez" byte layout: parse, build, archives and files.
#include "dez.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <vector>

namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<std::uint8_t>;

// Stores the high byte first, so 0x1234 becomes 0x12, 0x34. The buffer is not grown: at + 1 must
// already lie inside it.
void Put16(Bytes& b, std::size_t at, std::uint16_t v) {
    b[at] = static_cast<std::uint8_t>(v >> 8);
    b[at + 1] = static_cast<std::uint8_t>(v);
}
void Put32(Bytes& b, std::size_t at, std::uint32_t v) {
    Put16(b, at, static_cast<std::uint16_t>(v >> 16));
    Put16(b, at + 2, static_cast<std::uint16_t>(v));
}
std::uint16_t Get16(const std::uint8_t* b, std::size_t at) {
    return static_cast<std::uint16_t>((b[at] << 8) | b[at + 1]);
}
std::int32_t Get32(const std::uint8_t* b, std::size_t at) {
    // The high half is widened to unsigned before the shift, because shifting it as a signed int
    // could overflow. The final cast brings negative values back, so 0xFFFFFFFB reads as -5.
    return static_cast<std::int32_t>((std::uint32_t(Get16(b, at)) << 16) | Get16(b, at + 2));
}

// Where the blocks of a test snapshot lie. By default a 1024-byte header is followed by 256 camera
// bytes and 38400 pixel bytes, 39680 in all. The total is a field of its own, so a test that moves
// or resizes a block must adjust it as well.
struct Layout {
    S_BlockInfo camera{1024, 256};
    S_BlockInfo pixel{1280, kDezPixels * 2};
    S_BlockInfo spare{0, 0};
    std::size_t total = 1280 + kDezPixels * 2;
    std::uint8_t cameraType = 2;
};

std::uint8_t PixelByte(std::size_t k) {
    // Seven is odd, so 256 consecutive bytes all differ and a block shifted by a few bytes is
    // noticed. The first byte is 3 and the last of a full block, k = 38399, is 252.
    return static_cast<std::uint8_t>(k * 7 + 3);
}

// A snapshot encoded straight from the byte table, independent of the writer.
Bytes MakeSnapshot(const Layout& l = {}) {
    // Starting from zeros leaves the reserved bytes and unset fields at 0, which later tests rely
    // on when they look for stray writes.
    Bytes b(l.total, 0);
    std::memcpy(b.data(), "DEZ", 3);
    b[3] = 1;
    b[4] = 4;
    // A time is five single bytes, hour, minute, second, day and month, followed by a 16-bit year.
    // The capture time therefore fills bytes 5 to 11 and the save time bytes 12 to 18.
    const std::uint8_t capture[5] = {10, 20, 30, 15, 6};
    std::copy_n(capture, 5, &b[5]);
    Put16(b, 10, 2021);
    const std::uint8_t saved[5] = {1, 2, 3, 4, 5};
    std::copy_n(saved, 5, &b[12]);
    Put16(b, 17, 2020);
    b[64] = l.cameraType;
    Put32(b, 66, static_cast<std::uint32_t>(l.pixel.offset));
    Put32(b, 70, static_cast<std::uint32_t>(l.pixel.length));
    Put32(b, 74, static_cast<std::uint32_t>(l.camera.offset));
    Put32(b, 78, static_cast<std::uint32_t>(l.camera.length));
    Put32(b, 82, static_cast<std::uint32_t>(l.spare.offset));
    Put32(b, 86, static_cast<std::uint32_t>(l.spare.length));
    b[98] = 1;
    b[104] = 100;
    // The second condition stops the fill at the end of the buffer, so a layout whose pixel block
    // runs past the total can still be built.
    for (std::int32_t k = 0; k < l.pixel.length && l.pixel.offset + k < static_cast<std::int64_t>(l.total);
         ++k)
        b[l.pixel.offset + k] = PixelByte(k);
    return b;
}

// Every header field set to something other than its reset value.
Bytes MakeFullSnapshot() {
    Bytes b = MakeSnapshot();
    const char name[] = "Kiln \xE9"; // Latin-1 e acute
    // The terminator is left out of the copy; the zero after the name comes from the cleared
    // buffer.
    std::memcpy(&b[32], name, sizeof name - 1);
    b[65] = 0x5A;
    Put16(b, 96, static_cast<std::uint16_t>(-1234));
    b[98] = 3;
    Put16(b, 99, static_cast<std::uint16_t>(-200));
    Put16(b, 101, 3100);
    b[103] = 2;
    b[104] = 95;
    Put16(b, 105, 0xBEEF);
    Put32(b, 107, 0xDEADF00D);
    b[111] = 0x77;
    Put16(b, 112, static_cast<std::uint16_t>(-5));
    Put16(b, 114, 5);
    Put16(b, 116, 700);
    Put16(b, 118, 800);
    // The last comment byte is 0xFF, which shows both that the final position is read and that a
    // high byte is not sign-extended.
    for (int i = 0; i < 256; ++i) b[256 + i] = static_cast<std::uint8_t>(i == 255 ? 0xFF : 'a' + i % 26);
    b[512] = 3;
    // Marker coordinates are x, y pairs of four bytes from 513, while the types stand apart from
    // 554. Room for ten markers ends the pairs at byte 552 and the types at 563, with byte 553
    // belonging to neither.
    for (int i = 0; i < 3; ++i) {
        Put16(b, 513 + 4 * i, static_cast<std::uint16_t>(159 - i));
        Put16(b, 515 + 4 * i, static_cast<std::uint16_t>(100 + i));
        b[554 + i] = static_cast<std::uint8_t>(100 + i);
    }
    // Nine 16-bit values in the second camera form: -300, 1001, 2001 and so on up to 8001.
    // Distinct values expose a shifted index, and the negative one checks the sign.
    for (int i = 0; i < 9; ++i)
        Put16(b, 1024 + 2 * i, static_cast<std::uint16_t>(i == 0 ? -300 : 1000 * i + 1));
    return b;
}

// Records what it was asked to do; fails on request.
class cFakeStore : public cFileStore {
public:
    bool failWrite = false;
    bool throwOnWrite = false;
    int writes = 0;
    Bytes written;
    Bytes file;
    // Kept apart from the size of the stored bytes so that a test can report a file length that
    // disagrees with the content.
    std::uint64_t fileLength = 0;

    // Hands out at most maxBytes but reports the full length, so a reader can tell a cut prefix
    // from a complete file.
    bool ReadPrefix(const std::string&, std::size_t maxBytes, Bytes& out, std::uint64_t& total) override {
        out.assign(file.begin(), file.begin() + std::min(maxBytes, file.size()));
        total = fileLength;
        return true;
    }
    bool WriteAtomic(const std::string&, const std::uint8_t* data, std::size_t size) override {
        // Counted before either failure, so the number covers attempts and not successes. After a
        // failure, written still holds the bytes of the last good write.
        ++writes;
        if (throwOnWrite) throw cFileError("disk full");
        if (failWrite) return false;
        written.assign(data, data + size);
        return true;
    }
};

class FormatTest : public ::testing::Test {
protected:
    // The clock is shared by all cDEZ objects, so it is installed for each test and removed again.
    // A fixed time makes two writes of one record comparable byte for byte.
    void SetUp() override { cDEZ::SetClock(&clock); }
    void TearDown() override {
        cDEZ::SetClock(nullptr);
        // A test may have installed a store that lived on its own stack and is gone by now.
        // Clearing the pointer keeps the next test from calling into it.
        cDEZ::SetFileStore(nullptr);
    }

    // Bytes as the writer produces them for a record loaded from in.
    static Bytes Write(cDEZ& dez) {
        cMemoryArchive ar;
        EXPECT_TRUE(dez.WriteArchive(ar));
        return ar.Bytes();
    }
    // The length the archive claims is passed separately from the bytes, which lets a test
    // describe a file longer or shorter than its content.
    static bool Read(cDEZ& dez, const Bytes& bytes, std::uint64_t length) {
        cMemoryArchive ar(bytes, length);
        return dez.ReadArchive(ar);
    }
    static bool Read(cDEZ& dez, const Bytes& bytes) { return Read(dez, bytes, bytes.size()); }

    cFixedClock clock{S_LocalTime{true, 13, 14, 15, 16, 7, 2024}};
};

// The record is first filled with values that mostly differ from the defaults, both parsed and set
// by hand, since checking an already fresh record would prove nothing.
TEST_F(FormatTest, ResetRestoresEveryField) {
    const Bytes full = MakeFullSnapshot();
    cDEZ dez;
    ASSERT_TRUE(dez.ParseHeader(full.data(), full.size()));
    dez.m_nOrientation = 2;
    dez.m_nMin = 5;
    dez.m_dCentreMean = 3.5;
    dez.m_pRaw = std::make_unique<int[]>(kDezPixels);
    dez.m_nImageCount = 9;
    dez.m_fRawPerDegree = 100.0f;
    dez.m_strUnitLabel = "K";
    dez.Reset();

    // The literal is split because a hex escape takes every hex digit that follows it: in one
    // piece, the C would be read as part of the escape.
    EXPECT_EQ(dez.m_strUnitLabel, "\xC2\xB0"
                                  "C");
    EXPECT_EQ(dez.m_nFormat, 0);
    EXPECT_EQ(dez.m_nVersion, 4);
    for (const S_SnapshotTime& t : {dez.m_CaptureTime, dez.m_SaveTime}) {
        EXPECT_EQ(t.hour + t.minute + t.second, 0);
        EXPECT_EQ(t.day, 1);
        EXPECT_EQ(t.month, 1);
        EXPECT_EQ(t.year, 2000);
    }
    EXPECT_TRUE(
        std::all_of(std::begin(dez.m_szName), std::end(dez.m_szName), [](char16_t c) { return c == 0; }));
    EXPECT_TRUE(std::all_of(std::begin(dez.m_szComment), std::end(dez.m_szComment),
                            [](char16_t c) { return c == 0; }));
    EXPECT_EQ(dez.m_nCameraType, 255);
    EXPECT_EQ(dez.m_Reserved1, 255);
    EXPECT_EQ(dez.m_PixelBlock.offset + dez.m_PixelBlock.length + dez.m_CameraBlock.offset, 0);
    EXPECT_EQ(dez.m_nPaletteId, 1);
    EXPECT_EQ(dez.m_nUnitId, 0);
    EXPECT_EQ(dez.m_nEmissivity, 100);
    EXPECT_EQ(dez.m_nReflectedTemp, 0);
    EXPECT_EQ(dez.m_Reserved2, 0);
    EXPECT_EQ(dez.m_Reserved3, 0u);
    EXPECT_EQ(dez.m_Reserved4, 0x77); // kept
    EXPECT_EQ(dez.m_nOrientation, 0);
    EXPECT_EQ(dez.m_nIsoRedHigh, 0);
    EXPECT_EQ(dez.m_nMarkerCount, 0);
    for (int i = 0; i < kDezMaxMarkers; ++i) {
        EXPECT_EQ(dez.m_MarkerType[i], 100);
        EXPECT_EQ(dez.m_MarkerX[i], 0);
    }
    EXPECT_EQ(dez.m_Camera2[0], 0);
    // The extremes start crossed and outside the 16-bit range, so any 16-bit value is below this
    // minimum and above this maximum.
    EXPECT_EQ(dez.m_nMin, 64000);
    EXPECT_EQ(dez.m_nMax, -64000);
    EXPECT_EQ(dez.m_dCentreMean, 0.0);
    EXPECT_FALSE(dez.m_bLoaded);
    EXPECT_FALSE(dez.m_pPixelBlock || dez.m_pRaw);
    EXPECT_EQ(dez.m_nImageCount, 0);
    EXPECT_EQ(dez.m_fRawPerDegree, 10.0f);
    const std::uint8_t palettes[4] = {2, 1, 0, 3}, units[3] = {2, 0, 1};
    EXPECT_TRUE(std::equal(palettes, palettes + 4, dez.m_PaletteIds));
    EXPECT_TRUE(std::equal(units, units + 3, dez.m_UnitIds));
}

// Format 0 is accepted from version 2 on, and version 2 alone uses the old palette and unit
// numbering. Format 1 is accepted even with version 0, so the version limit belongs to format 0.
TEST_F(FormatTest, FormatAndVersionSelectNumbering) {
    struct Row {
        std::uint8_t format, version;
        bool accepted, oldNumbering;
    } rows[] = {
        {0, 0, false, false}, {0, 1, false, false}, {0, 2, true, true},
        {0, 3, true, false},  {0, 4, true, false},  {1, 0, true, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << int(r.format) << "/" << int(r.version));
        Bytes b = MakeSnapshot();
        b[3] = r.format;
        b[4] = r.version;
        cDEZ dez;
        EXPECT_EQ(dez.ParseHeader(b.data(), b.size()), r.accepted);
        EXPECT_EQ(dez.m_bLoaded, r.accepted);
        // Format and version are stored even when the header is refused on their account, unlike
        // the refusals in the next test, which leave the record as it was.
        EXPECT_EQ(dez.m_nFormat, r.format);
        EXPECT_EQ(dez.m_nVersion, r.version);
        if (!r.accepted) {
            EXPECT_EQ(dez.m_nCameraType, 255); // nothing after the version was read
            continue;
        }
        // The old tables map each id to itself. The new ones reorder them: the first palette entry
        // is 2 and the third is 0, while the fourth stays 3.
        const std::uint8_t oldP[4] = {0, 1, 2, 3}, newP[4] = {2, 1, 0, 3}, oldU[3] = {0, 1, 2},
                           newU[3] = {2, 0, 1};
        EXPECT_TRUE(std::equal(dez.m_PaletteIds, dez.m_PaletteIds + 4, r.oldNumbering ? oldP : newP));
        EXPECT_TRUE(std::equal(dez.m_UnitIds, dez.m_UnitIds + 3, r.oldNumbering ? oldU : newU));
    }
}

// Refusals before any field is stored: the record stays as it was.
TEST_F(FormatTest, BadHeadersAreRefusedUntouched) {
    // Each row damages one aspect of an otherwise accepted snapshot of 39680 bytes. A pixel length
    // of 38401 from 1280 ends at 39681, one too far. For the wrapping row, 0x7FFFFFF0 + 0x20 does
    // not fit a signed 32-bit sum, so the bounds check must use wider arithmetic or it could take
    // the block as inside.
    struct Row {
        const char* what;
        void (*edit)(Bytes&);
    } rows[] = {
        {"magic byte 0", [](Bytes& b) { b[0] = 'V'; }},
        {"magic byte 1", [](Bytes& b) { b[1] = 'e'; }},
        {"magic byte 2", [](Bytes& b) { b[2] = 'Y'; }},
        {"shorter than a header", [](Bytes& b) { b.resize(1023); }},
        {"pixel block one byte past the end", [](Bytes& b) { Put32(b, 70, kDezPixels * 2 + 1); }},
        {"pixel offset past the end", [](Bytes& b) { Put32(b, 66, 39681); }},
        {"negative pixel length", [](Bytes& b) { Put32(b, 70, 0xFFFFFFFF); }},
        {"negative pixel offset", [](Bytes& b) { Put32(b, 66, 0x80000000); }},
        {"offset plus length wraps", [](Bytes& b) { Put32(b, 66, 0x7FFFFFF0), Put32(b, 70, 0x20); }},
        {"camera block past the end", [](Bytes& b) { Put32(b, 74, 39600); }},
        {"negative camera length", [](Bytes& b) { Put32(b, 78, 0xFFFFFF00); }},
        {"spare block past the end", [](Bytes& b) { Put32(b, 82, 39000), Put32(b, 86, 1000); }},
        {"empty spare at a negative offset", [](Bytes& b) { Put32(b, 82, 0xFFFFFFFE); }},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        Bytes b = MakeSnapshot();
        r.edit(b);
        cDEZ dez;
        EXPECT_FALSE(dez.ParseHeader(b.data(), b.size()));
        EXPECT_FALSE(dez.m_bLoaded);
        // The snapshot carries format 1, so a 0 here proves that nothing was stored. Version 4 is
        // the same in the file and in a fresh record and proves less.
        EXPECT_EQ(dez.m_nFormat, 0);
        EXPECT_EQ(dez.m_nVersion, 4);
        EXPECT_FALSE(dez.m_pPixelBlock);
    }
    cDEZ dez;
    // A null pointer is refused even when the size that comes with it would be large enough.
    EXPECT_FALSE(dez.ParseHeader(nullptr, 40000));
}

TEST_F(FormatTest, TimesAreClamped) {
    // offset within the time, width, value, expected
    struct Row {
        // Hour, minute and second pass through unchecked. A day outside 1 to 31 or a month outside
        // 1 to 12 becomes 1, and a year outside 2000 to 2999 becomes 2000. An excess is not cut to
        // the nearest bound: day 32 gives 1, not 31, and year 3000 gives 2000.
        int at, width, value, expected;
    } rows[] = {
        {0, 1, 99, 99},     {1, 1, 200, 200},   {2, 1, 255, 255},   {3, 1, 0, 1},        {3, 1, 32, 1},
        {3, 1, 31, 31},     {4, 1, 0, 1},       {4, 1, 13, 1},      {4, 1, 12, 12},      {5, 2, 1999, 2000},
        {5, 2, 3000, 2000}, {5, 2, 2999, 2999}, {5, 2, 2000, 2000}, {5, 2, 65535, 2000},
    };
    // The array follows the byte order of a stored time, so the same number serves as offset in
    // the file and as index here; the year is entry 5.
    auto field = [](const S_SnapshotTime& t, int at) {
        const int values[] = {t.hour, t.minute, t.second, t.day, t.month, t.year};
        return values[at];
    };
    // Bytes 5 and 12 are where the capture time and the save time begin, and both must follow the
    // same rules.
    for (int base : {5, 12}) {
        for (const Row& r : rows) {
            SCOPED_TRACE(testing::Message()
                         << "time at " << base << " field " << r.at << " value " << r.value);
            Bytes b = MakeSnapshot();
            if (r.width == 1)
                b[base + r.at] = static_cast<std::uint8_t>(r.value);
            else
                Put16(b, base + r.at, static_cast<std::uint16_t>(r.value));
            cDEZ dez;
            ASSERT_TRUE(dez.ParseHeader(b.data(), b.size()));
            EXPECT_EQ(field(base == 5 ? dez.m_CaptureTime : dez.m_SaveTime, r.at), r.expected);
        }
    }
}

TEST_F(FormatTest, CameraTypeSelectsScaleAndLayout) {
    struct Row {
        // The type picks the scale and the layout independently: types 0, 1 and 2 use 100 raw
        // steps per degree and the others here 10, while only type 1 reads the unsigned range of
        // layout A. Type 0 yields no range at all.
        std::uint8_t type;
        std::int32_t length;
        float rawPerDegree;
        int rangeLow, rangeHigh;
    } rows[] = {
        // Camera byte k is 0x80 | k: layout A's range (bytes 21-24) is 0x9596, 0x9798 unsigned,
        // layout B's (bytes 0-3) is 0x8081, 0x8283 signed.
        {0, 25, 100.0f, 0, 0},
        {1, 25, 100.0f, 0x9596, 0x9798},
        {2, 18, 100.0f, -32639, -32125},
        {3, 256, 10.0f, -32639, -32125},
        {255, 18, 10.0f, -32639, -32125},
        // A block shorter than the layout gives only its own bytes, never the pixel block's.
        {1, 22, 100.0f, 0x9500, 0},
        {2, 2, 100.0f, -32639, 0},
        {1, 0, 100.0f, 0, 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << "type " << int(r.type) << " length " << r.length);
        Layout l;
        l.cameraType = r.type;
        l.camera.length = r.length;
        // The pixel block follows the camera block directly, so a read past a short camera block
        // would pick up pixel bytes and give a wrong range. With 22 bytes, layout A holds only
        // byte 21, the high half of the low limit, hence 0x9500.
        l.pixel.offset = 1024 + r.length;
        l.total = l.pixel.offset + l.pixel.length;
        Bytes b = MakeSnapshot(l);
        for (int k = 0; k < r.length; ++k) b[1024 + k] = static_cast<std::uint8_t>(0x80 | k);
        cDEZ dez;
        ASSERT_TRUE(dez.ParseHeader(b.data(), b.size()));
        EXPECT_EQ(dez.m_fRawPerDegree, r.rawPerDegree);
        EXPECT_EQ(dez.GetCameraRangeLow(), r.rangeLow);
        EXPECT_EQ(dez.GetCameraRangeHigh(), r.rangeHigh);
    }
}

TEST_F(FormatTest, FirstCameraLayoutFieldsAreBigEndianInOrder) {
    Layout l;
    l.cameraType = 1;
    Bytes b = MakeSnapshot(l);
    // Each byte holds its position plus one, so a wrong offset or a swapped order shows in the
    // value: w1 covers bytes 1 and 2 and must read 0x0203. The fields together take 25 bytes
    // without padding.
    for (int k = 0; k < 25; ++k) b[1024 + k] = static_cast<std::uint8_t>(k + 1);
    cDEZ dez;
    ASSERT_TRUE(dez.ParseHeader(b.data(), b.size()));
    const S_CameraLayout1& c = dez.m_Camera1;
    EXPECT_EQ(c.b0, 0x01);
    EXPECT_EQ(c.w1, 0x0203);
    EXPECT_EQ(c.d3, 0x04050607u);
    EXPECT_EQ(c.w7, 0x0809);
    EXPECT_EQ(c.w9, 0x0A0B);
    EXPECT_EQ(c.d11, 0x0C0D0E0Fu);
    EXPECT_EQ(c.w15, 0x1011);
    EXPECT_EQ(c.w17, 0x1213);
    EXPECT_EQ(c.w19, 0x1415);
    EXPECT_EQ(c.rangeLow, 0x1617);
    EXPECT_EQ(c.rangeHigh, 0x1819);
    // Writing must restore the same 25 bytes, which catches a mistake that reader and field checks
    // would not show.
    const Bytes out = Write(dez);
    EXPECT_TRUE(std::equal(b.begin() + 1024, b.begin() + 1049, out.begin() + 1024));
}

TEST_F(FormatTest, FieldsParseAtTheirOffsets) {
    Bytes b = MakeFullSnapshot();
    cDEZ dez;
    // Set beforehand so that the 0 expected below shows that parsing clears it, not merely that it
    // was never touched.
    dez.m_nOrientation = 2; // not stored in snapshots
    ASSERT_TRUE(dez.ParseHeader(b.data(), b.size()));
    EXPECT_EQ(dez.m_nOrientation, 0);
    EXPECT_EQ(dez.m_CaptureTime.hour, 10);
    EXPECT_EQ(dez.m_CaptureTime.second, 30);
    EXPECT_EQ(dez.m_CaptureTime.month, 6);
    EXPECT_EQ(dez.m_CaptureTime.year, 2021);
    EXPECT_EQ(dez.m_SaveTime.day, 4);
    EXPECT_EQ(dez.m_SaveTime.year, 2020);
    EXPECT_EQ(dez.m_szName[0], u'K');
    EXPECT_EQ(dez.m_szName[5], u'\u00E9'); // widened, not sign-extended
    EXPECT_EQ(dez.m_szName[6], 0);
    EXPECT_EQ(dez.m_Reserved1, 0x5A);
    EXPECT_EQ(dez.m_PixelBlock.offset, 1280);
    EXPECT_EQ(dez.m_PixelBlock.length, 38400);
    EXPECT_EQ(dez.m_CameraBlock.offset, 1024);
    EXPECT_EQ(dez.m_CameraBlock.length, 256);
    EXPECT_EQ(dez.m_nReflectedTemp, -1234);
    EXPECT_EQ(dez.m_nPaletteId, 3);
    EXPECT_EQ(dez.m_nSpanLow, -200);
    EXPECT_EQ(dez.m_nSpanHigh, 3100);
    EXPECT_EQ(dez.m_nUnitId, 2);
    EXPECT_EQ(dez.m_nEmissivity, 95);
    EXPECT_EQ(dez.m_Reserved2, 0xBEEF);
    EXPECT_EQ(dez.m_Reserved3, 0xDEADF00Du);
    EXPECT_EQ(dez.m_Reserved4, 0x77);
    EXPECT_EQ(dez.m_nIsoBlueLow, -5);
    EXPECT_EQ(dez.m_nIsoBlueHigh, 5);
    EXPECT_EQ(dez.m_nIsoRedLow, 700);
    EXPECT_EQ(dez.m_nIsoRedHigh, 800);
    EXPECT_EQ(dez.m_szComment[1], u'b');
    EXPECT_EQ(dez.m_szComment[255], u'\u00FF');
    EXPECT_EQ(dez.m_nMarkerCount, 3);
    EXPECT_EQ(dez.m_MarkerX[2], 157);
    EXPECT_EQ(dez.m_MarkerY[2], 102);
    EXPECT_EQ(dez.m_MarkerType[2], 102);
    EXPECT_EQ(dez.m_MarkerType[3], 100); // slots beyond the count untouched
    // Camera type 2 selects the second form, so these nine values come from the camera block at
    // 1024.
    EXPECT_EQ(dez.m_Camera2[0], -300);
    EXPECT_EQ(dez.m_Camera2[8], 8001);
    ASSERT_TRUE(dez.m_pPixelBlock);
    EXPECT_EQ(dez.m_pPixelBlock[0], PixelByte(0));
    // Checking both ends of the copied block shows that it starts at its offset and is complete.
    EXPECT_EQ(dez.m_pPixelBlock[38399], PixelByte(38399));
    EXPECT_FALSE(dez.m_pRaw); // parsing does not unpack
}

TEST_F(FormatTest, WrittenSnapshotReadsBackByteForByte) {
    const Bytes in = MakeFullSnapshot();
    cDEZ dez;
    ASSERT_TRUE(Read(dez, in));
    const S_SnapshotTime capture = dez.m_CaptureTime;
    const Bytes out = Write(dez);

    ASSERT_EQ(out.size(), 1280u + kDezPixels * 2);
    // The comparison is split around bytes 12 to 18, the save time, because the writer replaces
    // them. The rest must survive, reserved fields included.
    EXPECT_TRUE(std::equal(in.begin(), in.begin() + 12, out.begin()));
    EXPECT_TRUE(std::equal(in.begin() + 19, in.end(), out.begin() + 19));
    // Save time stamped from the clock, into the bytes and the record; capture time unchanged.
    const std::uint8_t stamp[7] = {13, 14, 15, 16, 7, 2024 >> 8, 2024 & 0xFF};
    EXPECT_TRUE(std::equal(stamp, stamp + 7, out.begin() + 12));
    EXPECT_EQ(dez.m_SaveTime.hour, 13);
    EXPECT_EQ(dez.m_SaveTime.day, 16);
    EXPECT_EQ(dez.m_SaveTime.year, 2024);
    EXPECT_EQ(dez.m_CaptureTime.minute, capture.minute);
    EXPECT_EQ(dez.m_CaptureTime.year, capture.year);

    // A second generation is identical.
    cDEZ again;
    ASSERT_TRUE(Read(again, out));
    // This equality holds only because the fixed clock stamps the same save time into both
    // generations.
    EXPECT_EQ(Write(again), out);

    // Each write takes the time anew.
    clock.now.minute = 59;
    // Byte 13 is the minute of the save time.
    EXPECT_EQ(Write(dez)[13], 59);
}

TEST_F(FormatTest, UnavailableClockStampsMarkerTime) {
    cDEZ dez;
    ASSERT_TRUE(Read(dez, MakeSnapshot()));
    // Without a usable clock the write still succeeds and stores a recognisable time of
    // 255:255:255 with day, month and year 0.
    clock.now.ok = false;
    const Bytes out = Write(dez);
    const std::uint8_t stamp[7] = {255, 255, 255, 0, 0, 0, 0};
    EXPECT_TRUE(std::equal(stamp, stamp + 7, out.begin() + 12));
    EXPECT_EQ(dez.m_SaveTime.hour, 255);
    EXPECT_EQ(dez.m_SaveTime.year, 0);
    // Read back, the clamps apply.
    cDEZ again;
    ASSERT_TRUE(Read(again, out));
    // Day 0 and year 0 are out of range and become 1 and 2000. The hour would stay 255, since the
    // reader does not limit it.
    EXPECT_EQ(again.m_SaveTime.day, 1);
    EXPECT_EQ(again.m_SaveTime.year, 2000);
}

TEST_F(FormatTest, NameAndCommentKeepTheLowByte) {
    cDEZ dez;
    ASSERT_TRUE(Read(dez, MakeSnapshot()));
    // Each character is stored as one byte, so U+20AC keeps only 0xAC and does not survive a round
    // trip.
    dez.m_szName[0] = u'\u20AC'; // outside Latin-1
    // The last slots of the name and the comment are stored too, at bytes 63 and 511: the file
    // reserves no place for a terminator.
    dez.m_szName[31] = u'Z';
    dez.m_szComment[255] = u'\u00B0';
    const Bytes out = Write(dez);
    EXPECT_EQ(out[32], 0xAC);
    EXPECT_EQ(out[63], 'Z');
    EXPECT_EQ(out[511], 0xB0);
}

TEST_F(FormatTest, FileLengthMustEndAtThePixelBlock) {
    const Bytes b = MakeSnapshot();
    struct Row {
        // Difference between the claimed file length and the real number of bytes. Even one byte
        // in either direction is refused, and so is a surplus of 256, the size of a camera block.
        std::int64_t delta;
        bool accepted;
    } rows[] = {{0, true}, {1, false}, {-1, false}, {256, false}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.delta);
        cDEZ dez;
        EXPECT_EQ(Read(dez, b, b.size() + r.delta), r.accepted);
        EXPECT_EQ(dez.m_bLoaded, r.accepted);
    }
    cDEZ dez;
    EXPECT_FALSE(Read(dez, Bytes{}, 0));
    // An archive opened for storing cannot be read from, whatever the state of the record.
    cMemoryArchive storing;
    EXPECT_FALSE(dez.ReadArchive(storing));
}

TEST_F(FormatTest, LargestSnapshotIsReadWhole) {
    // Every snapshot up to the read limit opens; beyond it the pixel block cannot be read.
    for (std::size_t total : {kDezMaxFileRead, kDezMaxFileRead + 1}) {
        SCOPED_TRACE(total);
        Layout l;
        // The spare block serves as padding between the camera and pixel blocks, so the pixel
        // block ends exactly at the total. One byte more pushes the last pixel byte beyond the
        // limit.
        l.spare = {1280, static_cast<std::int32_t>(total - 1280 - kDezPixels * 2)};
        l.pixel.offset = static_cast<std::int32_t>(total - kDezPixels * 2);
        l.total = total;
        const Bytes b = MakeSnapshot(l);
        cDEZ dez;
        EXPECT_EQ(Read(dez, b), total <= kDezMaxFileRead);
    }
}

TEST_F(FormatTest, MarkerCountIsClampedToTen) {
    for (std::uint8_t count : {10, 11, 255}) {
        SCOPED_TRACE(int(count));
        Bytes b = MakeSnapshot();
        b[512] = count;
        // Thirteen x values are written, more than a record can take. The surplus runs on into the
        // type bytes, which this loop does not check; marker 9 must still read 10.
        for (int i = 0; i < 13; ++i) Put16(b, 513 + 4 * i, static_cast<std::uint16_t>(i + 1));
        cDEZ dez;
        ASSERT_TRUE(dez.ParseHeader(b.data(), b.size()));
        EXPECT_EQ(dez.m_nMarkerCount, 10);
        EXPECT_EQ(dez.m_MarkerX[9], 10);
        EXPECT_EQ(Write(dez)[512], 10);
    }
    // A record holding too large a count writes ten and leaves the reserved bytes zero.
    cDEZ dez;
    ASSERT_TRUE(Read(dez, MakeSnapshot()));
    dez.m_nMarkerCount = 200;
    // Every slot gets a non-zero pattern, so one marker too many would show at byte 553 or from
    // byte 564 on, which are expected to stay zero.
    std::fill(std::begin(dez.m_MarkerX), std::end(dez.m_MarkerX), 0xFFFF);
    std::fill(std::begin(dez.m_MarkerType), std::end(dez.m_MarkerType), 0xEE);
    const Bytes out = Write(dez);
    EXPECT_EQ(out[512], 10);
    EXPECT_EQ(out[553], 0);
    EXPECT_EQ(out[563], 0xEE);
    EXPECT_TRUE(std::all_of(out.begin() + 564, out.begin() + 1024, [](std::uint8_t v) { return v == 0; }));
}

// The writer keeps a layout the reader accepts and lays any other out again.
TEST_F(FormatTest, WriterLaysOutBlocksTheReaderAccepts) {
    constexpr std::int32_t P = kDezPixels * 2;
    // Each row gives the blocks put into the record and those expected after writing. A layout
    // that is laid out again is packed from 1024 in the order camera, spare, pixel. For the spare
    // after the pixels that means 1024 + 256 = 1280 for the spare and 1280 + 64 = 1344 for the
    // pixels. A camera at offset 0 or a block with negative length is dropped and written as 0, 0.
    struct Row {
        const char* what;
        S_BlockInfo camera, spare, pixel;             // record
        S_BlockInfo wantCamera, wantSpare, wantPixel; // written
    } rows[] = {
        {"camera then pixel", {1024, 256}, {0, 0}, {1280, P}, {1024, 256}, {0, 0}, {1280, P}},
        {"no camera", {0, 0}, {0, 0}, {1024, P}, {0, 0}, {0, 0}, {1024, P}},
        {"spare before camera", {1124, 25}, {1024, 100}, {1149, P}, {1124, 25}, {1024, 100}, {1149, P}},
        {"empty camera anywhere", {7000, 0}, {0, 0}, {1024, P}, {7000, 0}, {0, 0}, {1024, P}},
        {"gap before pixel", {0, 0}, {0, 0}, {2000, P}, {0, 0}, {0, 0}, {1024, P}},
        {"camera after pixel", {1024 + P, 256}, {0, 0}, {1024, P}, {1024, 256}, {0, 0}, {1280, P}},
        {"camera at offset 0", {0, 256}, {0, 0}, {1024, P}, {0, 0}, {0, 0}, {1024, P}},
        {"camera at 0, gap", {0, 256}, {0, 0}, {1280, P}, {0, 0}, {0, 0}, {1024, P}},
        {"overlap", {1024, 256}, {0, 0}, {1200, P}, {1024, 256}, {0, 0}, {1280, P}},
        {"camera inside header", {500, 256}, {0, 0}, {1280, P}, {1024, 256}, {0, 0}, {1280, P}},
        {"negative spare length", {1024, 256}, {1280, -5}, {1280, P}, {1024, 256}, {0, 0}, {1280, P}},
        {"negative empty offset", {-4, 0}, {0, 0}, {1024, P}, {0, 0}, {0, 0}, {1024, P}},
        {"spare after pixel", {1024, 256}, {1280 + P, 64}, {1280, P}, {1024, 256}, {1280, 64}, {1344, P}},
        {"empty pixel block", {1024, 256}, {0, 0}, {0, 0}, {1024, 256}, {0, 0}, {1280, 0}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        cDEZ dez;
        ASSERT_TRUE(Read(dez, MakeFullSnapshot()));
        dez.m_CameraBlock = r.camera;
        dez.m_SpareBlock = r.spare;
        dez.m_PixelBlock = r.pixel;
        // The pixel bytes are released as well, so that the record agrees with its empty block.
        if (r.pixel.length == 0) dez.m_pPixelBlock.reset();

        const Bytes out = Write(dez);
        // Nothing but the header and the three blocks may be in the file, so any gap would show in
        // the size.
        const std::size_t total =
            1024 + std::size_t(r.wantPixel.length + r.wantCamera.length + r.wantSpare.length);
        ASSERT_EQ(out.size(), total);
        EXPECT_EQ(std::memcmp(out.data(), "DEZ", 3), 0);
        // Pixel, camera, spare is the order of the header entries at 66, 74 and 82, so the entry
        // of block i starts at 66 + 8 * i.
        const S_BlockInfo* want[3] = {&r.wantPixel, &r.wantCamera, &r.wantSpare};
        const S_BlockInfo* rec[3] = {&dez.m_PixelBlock, &dez.m_CameraBlock, &dez.m_SpareBlock};
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(Get32(out.data(), 66 + 8 * i), want[i]->offset) << "block " << i;
            EXPECT_EQ(Get32(out.data(), 70 + 8 * i), want[i]->length) << "block " << i;
            // The writer also stores the new positions in the record, which must describe the file
            // just written and not the earlier layout.
            EXPECT_EQ(rec[i]->offset, want[i]->offset) << "record block " << i;
            EXPECT_EQ(rec[i]->length, want[i]->length) << "record block " << i;
        }
        if (r.wantPixel.length > 0) {
            EXPECT_EQ(out[r.wantPixel.offset], PixelByte(0));
            EXPECT_EQ(out.back(), PixelByte(P - 1));
        }
        // The camera layout (second form, -300 and 1001 first) moves with its block.
        if (r.wantCamera.length > 0) {
            // 0xFED4 is -300 as a signed 16-bit value.
            EXPECT_EQ(Get16(out.data(), r.wantCamera.offset), 0xFED4);
            EXPECT_EQ(Get16(out.data(), r.wantCamera.offset + 2), 1001);
        }

        cDEZ back;
        // Whatever layout went in, the written file must be one the reader accepts, the empty
        // pixel block included.
        EXPECT_TRUE(Read(back, out));
    }
}

TEST_F(FormatTest, CameraLayoutIsWrittenOnlyWithinItsBlock) {
    constexpr std::int32_t P = kDezPixels * 2;
    for (std::uint8_t type : {1, 2}) {
        // All three lengths are shorter than either layout, which take 25 and 18 bytes. They cut
        // at the first byte, inside the layout, and one byte before the second layout's end.
        for (std::int32_t length : {1, 4, 17}) {
            SCOPED_TRACE(testing::Message() << "type " << int(type) << " length " << length);
            cDEZ dez;
            ASSERT_TRUE(Read(dez, MakeSnapshot()));
            dez.m_nCameraType = type;
            // Byte values run from 0xA1 to 0xB9 here and from 0xC1 to 0xD2 in the second form, so
            // any single byte in the output can be traced to its place.
            dez.m_Camera1 = {0xA1,   0xA2A3, 0xA4A5A6A7, 0xA8A9, 0xAAAB, 0xACADAEAF,
                             0xB0B1, 0xB2B3, 0xB4B5,     0xB6B7, 0xB8B9};
            for (int i = 0; i < 9; ++i) dez.m_Camera2[i] = static_cast<std::int16_t>(0xC1C2 + 0x202 * i);
            dez.m_CameraBlock = {1024, length};
            // The pixel block starts right after the shortened camera block, where a writer that
            // ignored the length would overwrite it.
            dez.m_PixelBlock = {1024 + length, P};
            const Bytes out = Write(dez);
            ASSERT_EQ(out.size(), std::size_t(1024 + length + P));
            const std::uint8_t first = type == 1 ? 0xA1 : 0xC1;
            EXPECT_EQ(out[1024], first);
            EXPECT_EQ(out[1024 + length], PixelByte(0)); // the pixel block is not overwritten
            // Read back, the bytes the block held come back, the rest stays at reset values.
            cDEZ back;
            ASSERT_TRUE(Read(back, out));
            if (type == 1) {
                EXPECT_EQ(back.m_Camera1.b0, 0xA1);
                EXPECT_EQ(back.m_Camera1.rangeHigh, 0);
            } else {
                // With a length of 1 only the high byte of the first value is stored, so the low
                // byte is masked out of the comparison.
                EXPECT_EQ(back.m_Camera2[0] & 0xFF00, 0xC100);
                // The last value occupies bytes 16 and 17. A length of 17 still holds its high
                // byte, so only the low one is sure to be 0.
                EXPECT_EQ(back.m_Camera2[8] & 0xFF, 0);
            }
        }
    }
}

TEST_F(FormatTest, LegacyTrailingCameraBlockOpens) {
    constexpr std::int32_t P = kDezPixels * 2;
    Layout l;
    // In this older form the pixels come first, at 1024, and 256 camera bytes follow at 39424 and
    // end the file.
    l.pixel = {1024, P};
    l.camera = {1024 + P, 256};
    l.total = 1024 + P + 256;
    Bytes b = MakeSnapshot(l);
    Put16(b, 1024 + P, static_cast<std::uint16_t>(-700));
    Put16(b, 1024 + P + 2, 2500);

    cDEZ dez;
    ASSERT_TRUE(Read(dez, b));
    EXPECT_EQ(dez.GetCameraRangeLow(), -700);
    EXPECT_EQ(dez.GetCameraRangeHigh(), 2500);
    // Only the exact legacy form: one byte more is refused.
    cDEZ longer;
    EXPECT_FALSE(Read(longer, b, b.size() + 1));
    Bytes odd = b;
    // The camera block now ends one byte before the end of the file, and it is no longer the 256
    // bytes the older form calls for.
    Put32(odd, 78, 255);
    cDEZ shorter;
    EXPECT_FALSE(Read(shorter, odd, odd.size()));

    // Saved again it takes the plain form and keeps its camera range.
    const Bytes out = Write(dez);
    // The same blocks are only reordered, so the size stays while the camera block moves to 1024.
    EXPECT_EQ(out.size(), b.size());
    EXPECT_EQ(Get32(out.data(), 74), 1024);
    cDEZ back;
    ASSERT_TRUE(Read(back, out));
    EXPECT_EQ(back.GetCameraRangeLow(), -700);
    EXPECT_EQ(back.GetCameraRangeHigh(), 2500);
}

TEST_F(FormatTest, UnloadedRecordIsNotWritten) {
    cDEZ dez;
    cMemoryArchive ar;
    EXPECT_FALSE(dez.WriteArchive(ar));
    // A refused write must leave the archive empty, not with a partial header.
    EXPECT_TRUE(ar.Bytes().empty());
    EXPECT_FALSE(dez.SerializeSnapshot(ar));
    EXPECT_TRUE(ar.Bytes().empty());
    // Nor into a loading archive.
    ASSERT_TRUE(Read(dez, MakeSnapshot()));
    cMemoryArchive loading(Bytes{}, 0);
    EXPECT_FALSE(dez.WriteArchive(loading));
}

// Pixel block whose raw array spans 0..10 once unpacked.
Bytes MakeRangeSnapshot() {
    Bytes b = MakeSnapshot();
    // Even pixels hold 0 and odd ones 10, which makes the value range known in advance for the
    // default bands.
    for (int k = 0; k < kDezPixels; ++k) Put16(b, 1280 + 2 * k, static_cast<std::uint16_t>(k % 2 ? 10 : 0));
    return b;
}

TEST_F(FormatTest, SerializeLoadsUnpacksAndDefaultsBands) {
    struct Row {
        // Defaults come in only when all four limits are 0. For raw values from 0 to 10 each band
        // then covers one value, 2 for blue and 7 for red. One band that is set keeps the other at
        // 0 to 0.
        std::int16_t blueLow, blueHigh, redLow, redHigh; // in the file
        std::int16_t wantBlueLow, wantBlueHigh, wantRedLow, wantRedHigh;
    } rows[] = {
        {0, 0, 0, 0, 2, 2, 7, 7},
        {0, 0, 100, 200, 0, 0, 100, 200}, // one band set: none replaced
        {3, 4, 0, 0, 3, 4, 0, 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << r.blueLow << " " << r.redLow);
        Bytes b = MakeRangeSnapshot();
        Put16(b, 112, static_cast<std::uint16_t>(r.blueLow));
        Put16(b, 114, static_cast<std::uint16_t>(r.blueHigh));
        Put16(b, 116, static_cast<std::uint16_t>(r.redLow));
        Put16(b, 118, static_cast<std::uint16_t>(r.redHigh));
        cDEZ dez;
        // A rotation left from an earlier snapshot must not carry over to the newly loaded one.
        dez.m_nOrientation = 3;
        cMemoryArchive ar(b, b.size());
        ASSERT_TRUE(dez.SerializeSnapshot(ar));
        EXPECT_TRUE(dez.m_bLoaded);
        EXPECT_TRUE(dez.m_pRaw);
        EXPECT_EQ(dez.m_nOrientation, 0);
        EXPECT_EQ(dez.m_nIsoBlueLow, r.wantBlueLow);
        EXPECT_EQ(dez.m_nIsoBlueHigh, r.wantBlueHigh);
        EXPECT_EQ(dez.m_nIsoRedLow, r.wantRedLow);
        EXPECT_EQ(dez.m_nIsoRedHigh, r.wantRedHigh);
    }
}

TEST_F(FormatTest, SerializeRefusesWhatCannotBeShown) {
    // An empty pixel block parses but cannot be unpacked; a wrong length is refused.
    Layout empty;
    empty.pixel = {1280, 0};
    // The file ends where its empty pixel block would begin, so the length rule is met and the
    // refusal comes from the unpacking.
    empty.total = 1280;
    const Bytes b = MakeSnapshot();
    struct Row {
        Bytes bytes;
        std::uint64_t length;
    } rows[] = {{MakeSnapshot(empty), 1280}, {b, b.size() + 1}};
    for (const Row& r : rows) {
        cDEZ dez;
        ASSERT_TRUE(Read(dez, MakeSnapshot())); // a previous snapshot is dropped
        cMemoryArchive ar(r.bytes, r.length);
        // After a refusal neither the flag nor the raw values may remain, or the old picture would
        // pass for the new file.
        EXPECT_FALSE(dez.SerializeSnapshot(ar));
        EXPECT_FALSE(dez.m_bLoaded);
        EXPECT_FALSE(dez.m_pRaw);
    }
}

TEST_F(FormatTest, SerializeStoringWritesTheSnapshot) {
    cDEZ dez;
    ASSERT_TRUE(Read(dez, MakeFullSnapshot()));
    cMemoryArchive ar;
    ASSERT_TRUE(dez.SerializeSnapshot(ar));
    // The second write runs under the same fixed clock, so its time stamp matches the first.
    EXPECT_EQ(ar.Bytes(), Write(dez));
}

TEST_F(FormatTest, SaveFileGoesThroughTheStoreOnlyWhenLoaded) {
    cFakeStore store;
    cDEZ::SetFileStore(&store);
    cDEZ dez;
    EXPECT_FALSE(dez.SaveFile("x.dez"));
    // The store must not be called at all for an empty record, since even a failing write could
    // touch the target.
    EXPECT_EQ(store.writes, 0);

    ASSERT_TRUE(Read(dez, MakeFullSnapshot()));
    EXPECT_TRUE(dez.SaveFile("x.dez"));
    EXPECT_EQ(store.written, Write(dez));

    store.failWrite = true;
    EXPECT_FALSE(dez.SaveFile("x.dez"));
    store.failWrite = false;
    // A store can fail by returning false or by throwing. SaveFile must report both as false and
    // let no exception out.
    store.throwOnWrite = true;
    EXPECT_FALSE(dez.SaveFile("x.dez"));
    EXPECT_TRUE(dez.m_bLoaded); // a failed save leaves the snapshot in place
}

TEST_F(FormatTest, LoadFileReadsWithoutUnpacking) {
    cFakeStore store;
    cDEZ::SetFileStore(&store);
    store.file = MakeFullSnapshot();
    store.fileLength = store.file.size();
    cDEZ dez;
    ASSERT_TRUE(dez.LoadFile("x.dez"));
    EXPECT_TRUE(dez.m_bLoaded);
    // LoadFile stops after parsing, while SerializeSnapshot also fills the raw values. A caller
    // that needs pixels must unpack them itself.
    EXPECT_FALSE(dez.m_pRaw);
    EXPECT_EQ(dez.m_nIsoRedHigh, 800);

    // Opened but refused: true, and not loaded; the previous snapshot is gone.
    store.fileLength += 1;
    // The result says only that the file could be read; whether it held a valid snapshot is told
    // by m_bLoaded, so a caller has to look at both.
    EXPECT_TRUE(dez.LoadFile("x.dez"));
    EXPECT_FALSE(dez.m_bLoaded);
}

// Real files in a folder of their own.
class FormatDiskTest : public FormatTest {
protected:
    void SetUp() override {
        FormatTest::SetUp();
        std::random_device rd;
        // Random numbers in the name keep test runs that happen at the same time out of each
        // other's folders.
        dir = fs::temp_directory_path() / ("vaz_format_" + std::to_string(rd()) + std::to_string(rd()));
        fs::create_directories(dir);
    }
    void TearDown() override {
        fs::remove_all(dir);
        FormatTest::TearDown();
    }
    static Bytes Slurp(const fs::path& p) {
        std::ifstream in(p, std::ios::binary);
        return Bytes(std::istreambuf_iterator<char>(in), {});
    }
    static void Spit(const fs::path& p, const Bytes& b) {
        std::ofstream out(p, std::ios::binary);
        // The stream closes when the function returns, so the bytes are in the file before the
        // test reads it.
        out.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
    }
    // Counts the direct entries only; what lies inside a subfolder is not included.
    std::size_t Entries() const {
        return std::distance(fs::directory_iterator(dir), fs::directory_iterator());
    }

    fs::path dir;
};

TEST_F(FormatDiskTest, SaveAndLoadRoundTrip) {
    const fs::path file = dir / "kiln.dez";
    // The old content is longer than the 39680 bytes of the snapshot, so any part of it left
    // behind would show in the comparison.
    Spit(file, Bytes(60000, 0x11)); // replaced whole, not overwritten in place
    cDEZ dez;
    ASSERT_TRUE(Read(dez, MakeFullSnapshot()));
    ASSERT_TRUE(dez.SaveFile(file.string()));
    const Bytes saved = Slurp(file);
    EXPECT_EQ(saved, Write(dez));
    // A single entry shows that saving leaves no temporary file beside the target.
    EXPECT_EQ(Entries(), 1u);

    cDEZ back;
    ASSERT_TRUE(back.LoadFile(file.string()));
    EXPECT_TRUE(back.m_bLoaded);
    EXPECT_EQ(back.m_nIsoBlueLow, -5);

    // A missing file and a folder cannot be read at all and give false, in contrast to a readable
    // file with bad content, which gives true.
    EXPECT_FALSE(back.LoadFile((dir / "missing.dez").string()));
    EXPECT_FALSE(back.LoadFile(dir.string()));
}

TEST_F(FormatDiskTest, FailedSaveLeavesExistingFileIntact) {
    const Bytes precious(5000, 0x42);
    const fs::path file = dir / "keep.dez";
    Spit(file, precious);

    cDEZ empty;
    // The record holds no snapshot, so the save must be refused before the existing file is
    // touched.
    EXPECT_FALSE(empty.SaveFile(file.string()));
    EXPECT_EQ(Slurp(file), precious);

    // A folder where the file should be cannot be replaced; nothing is left behind.
    cDEZ dez;
    ASSERT_TRUE(Read(dez, MakeSnapshot()));
    const fs::path folder = dir / "folder.dez";
    fs::create_directory(folder);
    // A file inside gives the folder content whose loss could be noticed.
    Spit(folder / "inside", precious);
    EXPECT_FALSE(dez.SaveFile(folder.string()));
    EXPECT_EQ(Slurp(folder / "inside"), precious);
    EXPECT_FALSE(dez.SaveFile((dir / "no" / "such" / "x.dez").string()));
    // Only the kept file and the folder remain: no temporary file, and the missing parent folders
    // of the last save were not created.
    EXPECT_EQ(Entries(), 2u);
    EXPECT_EQ(Slurp(file), precious);
}

} // namespace
