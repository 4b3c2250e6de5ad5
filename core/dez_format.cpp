// The snapshot record and its ".dez" byte layout: reset, parse, build, archive and file I/O.
#include "dez.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <vector>

namespace {

// Header byte offsets.
constexpr int kOffFormat = 3;
constexpr int kOffVersion = 4;
constexpr int kOffCaptureTime = 5;
// A stored time takes seven bytes: hour, minute, second, day, month and a two-byte year. The
// capture time at 5 therefore ends exactly where this one starts.
constexpr int kOffSaveTime = 12;
constexpr int kOffName = 32;
constexpr int kOffCameraType = 64;
constexpr int kOffReserved1 = 65;
constexpr int kOffPixelBlock = 66;
constexpr int kOffCameraBlock = 74;
constexpr int kOffSpareBlock = 82;
constexpr int kOffReflected = 96;
constexpr int kOffPalette = 98;
constexpr int kOffSpanLow = 99;
constexpr int kOffSpanHigh = 101;
constexpr int kOffUnit = 103;
constexpr int kOffEmissivity = 104;
constexpr int kOffReserved2 = 105;
constexpr int kOffReserved3 = 107;
constexpr int kOffReserved4 = 111;
constexpr int kOffIsoBlueLow = 112;
constexpr int kOffIsoBlueHigh = 114;
constexpr int kOffIsoRedLow = 116;
constexpr int kOffIsoRedHigh = 118;
constexpr int kOffComment = 256;
constexpr int kOffMarkerCount = 512;
constexpr int kOffMarkerXY = 513; // x at +4i, y at +4i+2
// Ten markers of four bytes fill 513 to 552, so the types do not follow directly: byte 553 is
// neither read nor set and stays zero in a built header.
constexpr int kOffMarkerType = 554;

constexpr int kNameChars = 32;
// One byte is stored per character, so the comment fills 256 to 511 and ends right before the
// marker count. A longer comment would overwrite the count.
constexpr int kCommentChars = 256;
// Size of the camera block that older writers appended after the pixel block.
constexpr std::int32_t kLegacyCameraLength = 256;

// Numbers are stored high byte first whatever the processor's own order: the bytes 0x01 0x40 give
// 320.
std::uint16_t Get16(const std::uint8_t* p) {
    return static_cast<std::uint16_t>((p[0] << 8) | p[1]);
}
std::uint32_t Get32(const std::uint8_t* p) {
    // The bytes are widened to unsigned before the shift, because a byte of 128 or more shifted by
    // 24 as a plain int would reach the sign bit.
    return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) | p[3];
}
void Put16(std::uint8_t* p, std::uint16_t v) {
    p[0] = static_cast<std::uint8_t>(v >> 8);
    p[1] = static_cast<std::uint8_t>(v);
}
void Put32(std::uint8_t* p, std::uint32_t v) {
    p[0] = static_cast<std::uint8_t>(v >> 24);
    p[1] = static_cast<std::uint8_t>(v >> 16);
    p[2] = static_cast<std::uint8_t>(v >> 8);
    p[3] = static_cast<std::uint8_t>(v);
}

S_BlockInfo GetBlock(const std::uint8_t* p) {
    return {static_cast<std::int32_t>(Get32(p)), static_cast<std::int32_t>(Get32(p + 4))};
}
void PutBlock(std::uint8_t* p, const S_BlockInfo& b) {
    Put32(p, static_cast<std::uint32_t>(b.offset));
    Put32(p + 4, static_cast<std::uint32_t>(b.length));
}

// Puts an impossible day, month or year back to 1, 1 or 2000, so a year of 1999 reads as 2000.
// Hour, minute and second pass unchecked, which lets the 255 that BuildHeader stores for an
// unknown time survive a reload.
S_SnapshotTime GetTime(const std::uint8_t* p) {
    S_SnapshotTime t;
    t.hour = p[0];
    t.minute = p[1];
    t.second = p[2];
    t.day = (p[3] == 0 || p[3] > 31) ? 1 : p[3];
    t.month = (p[4] == 0 || p[4] > 12) ? 1 : p[4];
    std::uint16_t year = Get16(p + 5);
    t.year = (year < 2000 || year > 2999) ? 2000 : year;
    return t;
}
void PutTime(std::uint8_t* p, const S_SnapshotTime& t) {
    p[0] = t.hour;
    p[1] = t.minute;
    p[2] = t.second;
    p[3] = t.day;
    p[4] = t.month;
    Put16(p + 5, t.year);
}

// The fields are packed without padding into 25 bytes, so each is placed by hand rather than by
// copying the struct. DecodeCamera1 must use the same offsets.
void EncodeCamera1(const S_CameraLayout1& c, std::uint8_t* p) {
    p[0] = c.b0;
    Put16(p + 1, c.w1);
    Put32(p + 3, c.d3);
    Put16(p + 7, c.w7);
    Put16(p + 9, c.w9);
    Put32(p + 11, c.d11);
    Put16(p + 15, c.w15);
    Put16(p + 17, c.w17);
    Put16(p + 19, c.w19);
    Put16(p + 21, c.rangeLow);
    Put16(p + 23, c.rangeHigh);
}
void DecodeCamera1(const std::uint8_t* p, S_CameraLayout1& c) {
    c.b0 = p[0];
    c.w1 = Get16(p + 1);
    c.d3 = Get32(p + 3);
    c.w7 = Get16(p + 7);
    c.w9 = Get16(p + 9);
    c.d11 = Get32(p + 11);
    c.w15 = Get16(p + 15);
    c.w17 = Get16(p + 17);
    c.w19 = Get16(p + 19);
    c.rangeLow = Get16(p + 21);
    c.rangeHigh = Get16(p + 23);
}
void EncodeCamera2(const std::int16_t (&c)[9], std::uint8_t* p) {
    for (int i = 0; i < 9; ++i) Put16(p + 2 * i, static_cast<std::uint16_t>(c[i]));
}
void DecodeCamera2(const std::uint8_t* p, std::int16_t (&c)[9]) {
    for (int i = 0; i < 9; ++i) c[i] = static_cast<std::int16_t>(Get16(p + 2 * i));
}

// A block lies inside size bytes: no negative descriptor, and a block with bytes ends within.
bool BlockInside(const S_BlockInfo& b, std::size_t size) {
    if (b.offset < 0 || b.length < 0) return false;
    // The sum is taken in 64 bits because two large 32-bit values could overflow. An empty block
    // passes with any offset that is not negative, since nothing is read from it.
    return b.length == 0 ||
           static_cast<std::uint64_t>(b.offset) + static_cast<std::uint64_t>(b.length) <= size;
}

// The blocks with bytes tile [header, header + their lengths) in offset order with the
// pixel block last, and an empty pixel block sits at the end: what the reader accepts.
bool IsSoundLayout(const S_BlockInfo& pixel, const S_BlockInfo& camera, const S_BlockInfo& spare) {
    const S_BlockInfo* blocks[3] = {&camera, &spare, &pixel};
    for (const S_BlockInfo* b : blocks) {
        if (b->offset < 0 || b->length < 0) return false;
    }
    std::vector<const S_BlockInfo*> used;
    for (const S_BlockInfo* b : blocks) {
        if (b->length > 0) used.push_back(b);
    }
    // Once sorted, one walk finds gaps and overlaps alike: each block must start exactly where the
    // previous one ended. Two blocks with the same offset fail too, as both have bytes.
    std::sort(used.begin(), used.end(), [](auto* a, auto* b) { return a->offset < b->offset; });
    std::int64_t pos = kDezHeaderSize;
    for (const S_BlockInfo* b : used) {
        if (b->offset != pos) return false;
        pos += b->length;
    }
    // A pixel block with bytes is itself in the list, so back() has an element to return here.
    if (pixel.length > 0) return used.back() == &pixel;
    return pixel.offset == pos;
}

// These two pointers are shared by all records and are not owned. An object set here must outlive
// its use, and null brings back the system clock or the disk store.
const cClock* g_pClock = nullptr;
cFileStore* g_pFileStore = nullptr;

const cClock& CurrentClock() {
    static const cSystemClock systemClock;
    return g_pClock ? *g_pClock : systemClock;
}

cFileStore& CurrentFileStore() {
    static cDiskFileStore diskStore;
    return g_pFileStore ? *g_pFileStore : diskStore;
}

} // namespace

void cDEZ::SetClock(const cClock* clock) {
    g_pClock = clock;
}

void cDEZ::SetFileStore(cFileStore* store) {
    g_pFileStore = store;
}

// The palette is set here and not in Reset, so a palette chosen through SetPalette survives
// loading another snapshot.
cDEZ::cDEZ() {
    m_Palette.Assign(cIronbowLookup());
    Reset();
}

cDEZ::~cDEZ() {
    Reset();
}

// Takes over the other record's contents while both keep their own spare arrays. The move
// assignment would carry the spares along as well, so both sets are put aside first and handed
// back afterwards.
void cDEZ::TakeSnapshot(cDEZ&& read) noexcept {
    S_SpareArrays own = std::move(m_Spare);
    S_SpareArrays theirs = std::move(read.m_Spare);
    *this = std::move(read);
    m_Spare = std::move(own);
    read.m_Spare = std::move(theirs);
}

void cDEZ::Reset() {
    // The literal is in two pieces because C is a hex digit: written together, it would be read as
    // part of the escape before it. The bytes are the degree sign in UTF-8.
    m_strUnitLabel = "\xC2\xB0"
                     "C";
    m_nFormat = 0;
    m_nVersion = 4;
    m_CaptureTime = S_SnapshotTime{};
    m_SaveTime = S_SnapshotTime{};
    std::fill(std::begin(m_szName), std::end(m_szName), u'\0');
    m_nCameraType = 255;
    m_Reserved1 = 255;
    m_PixelBlock = S_BlockInfo{};
    m_CameraBlock = S_BlockInfo{};
    m_SpareBlock = S_BlockInfo{};
    m_nReflectedTemp = 0;
    m_nPaletteId = 1;
    m_nSpanLow = 0;
    m_nSpanHigh = 0;
    m_nUnitId = 0;
    m_nEmissivity = 100;
    m_Reserved2 = 0;
    m_Reserved3 = 0;
    // m_Reserved4 is kept.
    m_nOrientation = 0;
    m_nIsoBlueLow = 0;
    m_nIsoBlueHigh = 0;
    m_nIsoRedLow = 0;
    m_nIsoRedHigh = 0;
    std::fill(std::begin(m_szComment), std::end(m_szComment), u'\0');
    m_nMarkerCount = 0;
    std::fill(std::begin(m_MarkerX), std::end(m_MarkerX), std::uint16_t{0});
    std::fill(std::begin(m_MarkerY), std::end(m_MarkerY), std::uint16_t{0});
    std::fill(std::begin(m_MarkerType), std::end(m_MarkerType), std::uint8_t{100});
    m_Camera1 = S_CameraLayout1{};
    std::fill(std::begin(m_Camera2), std::end(m_Camera2), std::int16_t{0});
    // The minimum starts above the maximum, which marks the range as empty until values are taken
    // into it.
    m_nMin = 64000;
    m_nMax = -64000;
    m_dMean = 0.0;
    m_ptMin = S_DezPoint{};
    m_ptMax = S_DezPoint{};
    m_nCentreMin = 0;
    m_nCentreMax = 0;
    m_dCentreMean = 0.0;
    m_bLoaded = false;
    m_pPixelBlock.reset();
    // Arrays are handed to m_Spare instead of being freed, so that later work can reuse them. The
    // test keeps a Reset of an already empty record from replacing an earlier spare with null.
    if (m_pRaw) m_Spare.raw = std::move(m_pRaw);
    if (m_pSmoothed) m_Spare.smoothed = std::move(m_pSmoothed);
    KeepResampled();
    // The three image arrays share one element count, so they move together and only when
    // BuildImage has finished an image. Whatever remains without a count is released below.
    if (m_nImageCount > 0) {
        m_Spare.rotated = std::move(m_pRotated);
        m_Spare.index = std::move(m_pIndex);
        m_Spare.colourImage = std::move(m_pColourImage);
        m_Spare.imageCount = static_cast<std::size_t>(m_nImageCount);
    }
    m_pColourImage.reset();
    m_pRotated.reset();
    m_pIndex.reset();
    m_nImageCount = 0;
    // Must follow the format and version set above, since the tables are chosen from them; format
    // 0 with version 4 selects the newer ones.
    SetIdTables();
    m_fRawPerDegree = 10.0f;
}

void cDEZ::SetIdTables() {
    static constexpr std::uint8_t kOldPalettes[4] = {0, 1, 2, 3};
    static constexpr std::uint8_t kNewPalettes[4] = {2, 1, 0, 3};
    static constexpr std::uint8_t kOldUnits[3] = {0, 1, 2};
    static constexpr std::uint8_t kNewUnits[3] = {2, 0, 1};
    // Only format 0 up to version 2 uses the older numbering, where each entry equals its
    // position. The newer palette table has 0 and 2 exchanged, and the newer unit table runs 2, 0,
    // 1.
    const bool old = m_nFormat == 0 && m_nVersion <= 2;
    std::copy_n(old ? kOldPalettes : kNewPalettes, 4, m_PaletteIds);
    std::copy_n(old ? kOldUnits : kNewUnits, 3, m_UnitIds);
}

bool cDEZ::ParseHeader(const std::uint8_t* bytes, std::size_t size) {
    if (bytes == nullptr || size < static_cast<std::size_t>(kDezHeaderSize)) return false;
    if (std::memcmp(bytes, "DEZ", 3) != 0) return false;
    const S_BlockInfo pixel = GetBlock(bytes + kOffPixelBlock);
    const S_BlockInfo camera = GetBlock(bytes + kOffCameraBlock);
    const S_BlockInfo spare = GetBlock(bytes + kOffSpareBlock);
    // All three descriptors are checked before any member changes, and the copies from the pixel
    // and camera blocks further down rely on this check.
    if (!BlockInside(pixel, size) || !BlockInside(camera, size) || !BlockInside(spare, size)) return false;

    m_nFormat = bytes[kOffFormat];
    m_nVersion = bytes[kOffVersion];
    if (m_nFormat == 0 && m_nVersion < 2) return false;
    SetIdTables();

    m_CaptureTime = GetTime(bytes + kOffCaptureTime);
    m_SaveTime = GetTime(bytes + kOffSaveTime);
    for (int i = 0; i < kNameChars; ++i) m_szName[i] = bytes[kOffName + i];

    m_nCameraType = bytes[kOffCameraType];
    // Camera types 0 to 2 use the finer scale: a difference of 250 raw steps is 2.5 degrees for
    // them and 25 degrees for the other types.
    m_fRawPerDegree = m_nCameraType <= 2 ? 100.0f : 10.0f;
    m_Reserved1 = bytes[kOffReserved1];
    m_PixelBlock = pixel;
    m_CameraBlock = camera;
    m_SpareBlock = spare;

    // The cast restores the sign from two's complement: -50 is stored as 0xFFCE.
    m_nReflectedTemp = static_cast<std::int16_t>(Get16(bytes + kOffReflected));
    m_nPaletteId = bytes[kOffPalette];
    m_nSpanLow = static_cast<std::int16_t>(Get16(bytes + kOffSpanLow));
    m_nSpanHigh = static_cast<std::int16_t>(Get16(bytes + kOffSpanHigh));
    m_nUnitId = bytes[kOffUnit];
    m_nEmissivity = bytes[kOffEmissivity];
    m_Reserved2 = Get16(bytes + kOffReserved2);
    m_Reserved3 = Get32(bytes + kOffReserved3);
    m_Reserved4 = bytes[kOffReserved4];
    m_nIsoBlueLow = static_cast<std::int16_t>(Get16(bytes + kOffIsoBlueLow));
    m_nIsoBlueHigh = static_cast<std::int16_t>(Get16(bytes + kOffIsoBlueHigh));
    m_nIsoRedLow = static_cast<std::int16_t>(Get16(bytes + kOffIsoRedLow));
    m_nIsoRedHigh = static_cast<std::int16_t>(Get16(bytes + kOffIsoRedHigh));
    m_nOrientation = 0;
    for (int i = 0; i < kCommentChars; ++i) m_szComment[i] = bytes[kOffComment + i];

    // Ten slots: a larger count in the bytes is taken as ten.
    m_nMarkerCount = std::min<std::uint8_t>(bytes[kOffMarkerCount], kDezMaxMarkers);
    for (int i = 0; i < m_nMarkerCount; ++i) {
        m_MarkerX[i] = Get16(bytes + kOffMarkerXY + 4 * i);
        m_MarkerY[i] = Get16(bytes + kOffMarkerXY + 4 * i + 2);
        m_MarkerType[i] = bytes[kOffMarkerType + i];
    }

    m_pPixelBlock.reset();
    if (pixel.length > 0) {
        // The array is not zeroed first because the copy fills it completely.
        m_pPixelBlock =
            std::make_unique_for_overwrite<std::uint8_t[]>(static_cast<std::size_t>(pixel.length));
        std::memcpy(m_pPixelBlock.get(), bytes + pixel.offset, static_cast<std::size_t>(pixel.length));
    }

    // Only the bytes the block holds are taken; the rest of the layout keeps its value.
    if (camera.length > 0 && m_nCameraType != 0) {
        std::uint8_t layout[kCameraLayout1Size];
        if (m_nCameraType == 1) {
            // The current fields are encoded first, then overlaid. A 10-byte block replaces b0,
            // w1, d3 and w7 plus the high byte of w9, whose low byte keeps its old value.
            EncodeCamera1(m_Camera1, layout);
            std::memcpy(layout, bytes + camera.offset,
                        std::min<std::size_t>(camera.length, kCameraLayout1Size));
            DecodeCamera1(layout, m_Camera1);
        } else {
            EncodeCamera2(m_Camera2, layout);
            std::memcpy(layout, bytes + camera.offset,
                        std::min<std::size_t>(camera.length, kCameraLayout2Size));
            DecodeCamera2(layout, m_Camera2);
        }
    }

    m_bLoaded = true;
    return true;
}

std::unique_ptr<std::uint8_t[]> cDEZ::BuildHeader(std::size_t& size) {
    // Stays 0 on the failure returns. On success the call also changes the record: it stores the
    // block positions actually used and a new save time.
    size = 0;
    S_BlockInfo pixel = m_PixelBlock;
    S_BlockInfo camera = m_CameraBlock;
    S_BlockInfo spare = m_SpareBlock;
    // Offset 0 means the snapshot has no camera block.
    if (camera.offset == 0) camera.length = 0;
    // A snapshot read with the older camera block behind the pixels fails this test, so building
    // it again moves the camera block in front of the pixel block.
    if (!IsSoundLayout(pixel, camera, spare)) {
        // Header, camera, spare, pixel, with no gaps.
        pixel.length = std::max(pixel.length, 0);
        camera.length = std::max(camera.length, 0);
        spare.length = std::max(spare.length, 0);
        std::int64_t pos = kDezHeaderSize;
        camera.offset = camera.length > 0 ? static_cast<std::int32_t>(pos) : 0;
        pos += camera.length;
        spare.offset = spare.length > 0 ? static_cast<std::int32_t>(pos) : 0;
        pos += spare.length;
        // The position is kept in 64 bits so that an image too large for the 32-bit descriptors is
        // noticed before the offset is narrowed.
        if (pos + pixel.length > std::numeric_limits<std::int32_t>::max()) return nullptr;
        pixel.offset = static_cast<std::int32_t>(pos);
    }
    const std::int64_t total =
        std::int64_t{kDezHeaderSize} + std::int64_t{pixel.length} + camera.length + spare.length;
    // Also needed when the layout was kept as it was: every offset may fit in 32 bits while the
    // last block ends beyond them.
    if (total > std::numeric_limits<std::int32_t>::max()) return nullptr;
    m_PixelBlock = pixel;
    m_CameraBlock = camera;
    m_SpareBlock = spare;

    // The buffer starts zeroed, so header bytes without a field are zero, and so is the rest of a
    // camera block longer than its layout: 231 of 256 bytes for camera type 1.
    auto buffer = std::make_unique<std::uint8_t[]>(static_cast<std::size_t>(total));
    std::uint8_t* b = buffer.get();
    std::memcpy(b, "DEZ", 3);
    b[kOffFormat] = m_nFormat;
    b[kOffVersion] = m_nVersion;
    PutTime(b + kOffCaptureTime, m_CaptureTime);

    const S_LocalTime now = CurrentClock().Now();
    if (now.ok) {
        m_SaveTime.hour = static_cast<std::uint8_t>(now.hour);
        m_SaveTime.minute = static_cast<std::uint8_t>(now.minute);
        m_SaveTime.second = static_cast<std::uint8_t>(now.second);
        m_SaveTime.day = static_cast<std::uint8_t>(now.day);
        m_SaveTime.month = static_cast<std::uint8_t>(now.month);
        m_SaveTime.year = static_cast<std::uint16_t>(now.year);
    } else {
        m_SaveTime = S_SnapshotTime{255, 255, 255, 0, 0, 0};
    }
    PutTime(b + kOffSaveTime, m_SaveTime);

    // Only the low byte of each character is kept, so characters above 255 do not survive a save.
    for (int i = 0; i < kNameChars; ++i) b[kOffName + i] = static_cast<std::uint8_t>(m_szName[i]);
    b[kOffCameraType] = m_nCameraType;
    b[kOffReserved1] = m_Reserved1;
    PutBlock(b + kOffPixelBlock, pixel);
    PutBlock(b + kOffCameraBlock, camera);
    PutBlock(b + kOffSpareBlock, spare);
    Put16(b + kOffReflected, static_cast<std::uint16_t>(m_nReflectedTemp));
    b[kOffPalette] = m_nPaletteId;
    Put16(b + kOffSpanLow, static_cast<std::uint16_t>(m_nSpanLow));
    Put16(b + kOffSpanHigh, static_cast<std::uint16_t>(m_nSpanHigh));
    b[kOffUnit] = m_nUnitId;
    b[kOffEmissivity] = m_nEmissivity;
    Put16(b + kOffReserved2, m_Reserved2);
    Put32(b + kOffReserved3, m_Reserved3);
    b[kOffReserved4] = m_Reserved4;
    Put16(b + kOffIsoBlueLow, static_cast<std::uint16_t>(m_nIsoBlueLow));
    Put16(b + kOffIsoBlueHigh, static_cast<std::uint16_t>(m_nIsoBlueHigh));
    Put16(b + kOffIsoRedLow, static_cast<std::uint16_t>(m_nIsoRedLow));
    Put16(b + kOffIsoRedHigh, static_cast<std::uint16_t>(m_nIsoRedHigh));
    for (int i = 0; i < kCommentChars; ++i) b[kOffComment + i] = static_cast<std::uint8_t>(m_szComment[i]);

    const int markers = std::min<int>(m_nMarkerCount, kDezMaxMarkers);
    b[kOffMarkerCount] = static_cast<std::uint8_t>(markers);
    for (int i = 0; i < markers; ++i) {
        Put16(b + kOffMarkerXY + 4 * i, m_MarkerX[i]);
        Put16(b + kOffMarkerXY + 4 * i + 2, m_MarkerY[i]);
        b[kOffMarkerType + i] = m_MarkerType[i];
    }

    // The array must hold at least pixel.length bytes. Without an array the block keeps its length
    // and stays zero.
    if (pixel.length > 0 && m_pPixelBlock) {
        std::memcpy(b + pixel.offset, m_pPixelBlock.get(), static_cast<std::size_t>(pixel.length));
    }
    if (camera.length > 0 && m_nCameraType != 0) {
        std::uint8_t layout[kCameraLayout1Size];
        std::size_t layoutSize = kCameraLayout2Size;
        if (m_nCameraType == 1) {
            EncodeCamera1(m_Camera1, layout);
            layoutSize = kCameraLayout1Size;
        } else {
            EncodeCamera2(m_Camera2, layout);
        }
        // A block shorter than the layout gets only the leading fields, matching the partial
        // overlay in ParseHeader.
        std::memcpy(b + camera.offset, layout, std::min<std::size_t>(camera.length, layoutSize));
    }

    size = static_cast<std::size_t>(total);
    return buffer;
}

bool cDEZ::WriteArchive(cSnapshotArchive& ar) {
    if (!m_bLoaded || ar.IsLoading()) return false;
    std::size_t size = 0;
    std::unique_ptr<std::uint8_t[]> bytes = BuildHeader(size);
    if (!bytes) return false;
    ar.Write(bytes.get(), size);
    return true;
}

bool cDEZ::ReadArchive(cSnapshotArchive& ar) {
    if (!ar.IsLoading() || !ar.HasFile()) return false;
    try {
        auto buffer = std::make_unique_for_overwrite<std::uint8_t[]>(kDezMaxFileRead);
        // The reported count is capped at the buffer's size, so parsing cannot run past the
        // buffer.
        const std::size_t got = std::min(ar.ReadFromStart(buffer.get(), kDezMaxFileRead), kDezMaxFileRead);
        return ReadSnapshotBytes(buffer.get(), got, ar.GetLength());
    } catch (...) {
        m_bLoaded = false;
        throw;
    }
}

bool cDEZ::ReadSnapshotBytes(const std::uint8_t* bytes, std::size_t got, std::uint64_t length) {
    if (got < 1 || !ParseHeader(bytes, got)) return false;

    // The pixel block ends the file; older writers could append a 256-byte camera block.
    const std::int64_t pixelEnd = std::int64_t{m_PixelBlock.offset} + m_PixelBlock.length;
    const bool plain = length == static_cast<std::uint64_t>(pixelEnd);
    const bool legacy = m_CameraBlock.offset == pixelEnd && m_CameraBlock.length == kLegacyCameraLength &&
                        length == static_cast<std::uint64_t>(pixelEnd + kLegacyCameraLength);
    if (!plain && !legacy) {
        m_bLoaded = false;
        return false;
    }
    return true;
}

bool cDEZ::SerializeSnapshot(cSnapshotArchive& ar) {
    if (!ar.IsLoading()) return WriteArchive(ar);
    Reset();
    // The order matters: unpacking works on the pixel block that the header parse has just stored.
    // If either step fails the record counts as not loaded, even though ParseHeader may already
    // have marked it loaded.
    if (!ReadArchive(ar) || !UnpackPixels(kDezWidth, kDezHeight)) {
        m_bLoaded = false;
        return false;
    }
    // A snapshot without any band gets both default bands.
    if (m_nIsoBlueLow == 0 && m_nIsoBlueHigh == 0 && m_nIsoRedLow == 0 && m_nIsoRedHigh == 0) {
        SetDefaultIsotherms(true);
    }
    m_bLoaded = true;
    return true;
}

bool cDEZ::SaveFile(const std::string& path) {
    if (!m_bLoaded) return false;
    try {
        // The complete image is built in memory before the store is called, so a failed build
        // leaves an existing file untouched.
        cMemoryArchive ar;
        if (!WriteArchive(ar)) return false;
        return CurrentFileStore().WriteAtomic(path, ar.Bytes().data(), ar.Bytes().size());
    } catch (const std::exception&) {
        return false;
    }
}

bool cDEZ::LoadFile(const std::string& path) {
    // The old snapshot is dropped before the file is tried, so a failed read leaves an empty
    // record and not the previous one.
    Reset();
    try {
        std::vector<std::uint8_t> bytes;
        std::uint64_t total = 0;
        if (!CurrentFileStore().ReadPrefix(path, kDezMaxFileRead, bytes, total)) return false;
        // Parsed where they were read, as an archive of these bytes would give them.
        m_bLoaded = ReadSnapshotBytes(bytes.data(), std::min(bytes.size(), kDezMaxFileRead), total);
        return true;
    } catch (const std::exception&) {
        m_bLoaded = false;
        return false;
    }
}
