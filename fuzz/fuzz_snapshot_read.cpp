// The snapshot readers alone, fast: arbitrary bytes as a file (prefix read and length rule) and as an
// imager reply (the parser on every byte received), then pixel unpacking and statistics of what was
// accepted, and the header written back and read again. No images, zoom or temperatures: those are
// fuzz_snapshot's, which runs the whole pipeline far more slowly.
//
// Seeds: fuzz/corpus/fuzz_snapshot_read (scripts/fuzz also adds the samples).
#include "dez.h"
#include "io.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

#define FUZZ_CHECK(cond)                                                                                     \
    do {                                                                                                     \
        if (!(cond)) {                                                                                       \
            std::fprintf(stderr, "fuzz_snapshot_read: check failed: %s (line %d)\n", #cond, __LINE__);       \
            std::abort();                                                                                    \
        }                                                                                                    \
    } while (0)

cFixedClock g_Clock(S_LocalTime{true, 8, 30, 0, 1, 6, 2025});

// A loading archive straight over the input: the file's bytes without a copy.
class cInputArchive : public cSnapshotArchive {
public:
    cInputArchive(const std::uint8_t* data, std::size_t size) : m_pData(data), m_nSize(size) {}
    bool IsLoading() const override { return true; }
    bool HasFile() const override { return true; }
    void Write(const std::uint8_t*, std::size_t) override { throw cFileError("loading archive"); }
    std::size_t ReadFromStart(std::uint8_t* buffer, std::size_t maxBytes) override {
        const std::size_t n = std::min(maxBytes, m_nSize);
        if (n != 0) std::memcpy(buffer, m_pData, n);
        return n;
    }
    std::uint64_t GetLength() override { return m_nSize; }

private:
    const std::uint8_t* m_pData;
    std::size_t m_nSize;
};

// The statistics point at pixels that hold them (no whole-array pass: that would cost more than the
// reading itself).
void CheckStatistics(const cDEZ& rec) {
    const int* s = rec.GetSmoothed();
    FUZZ_CHECK(s != nullptr);
    FUZZ_CHECK(rec.m_nMin <= rec.m_nMax && rec.m_nMin >= -32768 && rec.m_nMax <= 32767);
    FUZZ_CHECK(rec.m_ptMin.x >= 0 && rec.m_ptMin.x < kDezWidth && rec.m_ptMin.y >= 0 &&
               rec.m_ptMin.y < kDezHeight);
    FUZZ_CHECK(rec.m_ptMax.x >= 0 && rec.m_ptMax.x < kDezWidth && rec.m_ptMax.y >= 0 &&
               rec.m_ptMax.y < kDezHeight);
    FUZZ_CHECK(s[rec.m_ptMin.y * kDezWidth + rec.m_ptMin.x] == rec.m_nMin);
    FUZZ_CHECK(s[rec.m_ptMax.y * kDezWidth + rec.m_ptMax.x] == rec.m_nMax);
    FUZZ_CHECK(rec.m_nCentreMin <= rec.m_nCentreMax);
}

// An accepted record written back is accepted again with the same header fields and markers.
void CheckRewrite(cDEZ& rec) {
    std::size_t size = 0;
    std::unique_ptr<std::uint8_t[]> bytes = rec.BuildHeader(size);
    FUZZ_CHECK(bytes != nullptr && size >= kDezHeaderSize);
    if (size > kDezMaxFileRead) return;
    cDEZ back;
    FUZZ_CHECK(back.ParseHeader(bytes.get(), size));
    FUZZ_CHECK(back.m_nPaletteId == rec.m_nPaletteId && back.m_nUnitId == rec.m_nUnitId);
    FUZZ_CHECK(back.m_nSpanLow == rec.m_nSpanLow && back.m_nSpanHigh == rec.m_nSpanHigh);
    FUZZ_CHECK(back.m_nMarkerCount == std::min<int>(rec.m_nMarkerCount, kDezMaxMarkers));
    FUZZ_CHECK(back.m_PixelBlock.length == std::max(rec.m_PixelBlock.length, 0));
}

void Accepted(cDEZ& rec) {
    FUZZ_CHECK(rec.m_nMarkerCount <= kDezMaxMarkers);
    if (rec.GetSmoothed() || rec.UnpackPixels(kDezWidth, kDezHeight)) CheckStatistics(rec);
    CheckRewrite(rec);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    cDEZ::SetClock(&g_Clock);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // As a file: the reader's prefix, judged by the whole length; the document's load path.
    {
        cDEZ file;
        cInputArchive ar(data, size);
        const bool accepted = file.SerializeSnapshot(ar);
        FUZZ_CHECK(accepted == file.m_bLoaded);
        if (accepted) {
            FUZZ_CHECK(file.GetSmoothed() != nullptr);
            Accepted(file);
            return 0;
        }
    }
    // As an imager reply: the parser alone.
    cDEZ reply;
    if (reply.ParseHeader(data, size)) Accepted(reply);
    return 0;
}
