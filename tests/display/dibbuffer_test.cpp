/*
 * Creates images whose bytes tell their own position and follows them from packed source rows to
 * padded rows, to the bytes of a BMP file and to disk. Create takes the pixels, BmpBytes puts 54
 * bytes of headers before the padded rows, and SaveBmp passes a file of that size to a store.
 * Tests on disk each get a temporary folder from the fixture, while a store that fails on purpose
 * shows which path and size reach it. A failed Create also drops the image held before.
 */
#include "dibbuffer.h"

#include "../temp_folder.h"
#include "io.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

// The top byte is widened to unsigned before the shift, because a value of 0x80 or more shifted by
// 24 does not fit an int. The caller makes sure that four bytes exist at the offset.
std::uint32_t Le32(const std::vector<std::uint8_t>& b, size_t at) {
    return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<std::uint32_t>(b[at + 3]) << 24);
}
unsigned Le16(const std::vector<std::uint8_t>& b, size_t at) {
    return b[at] | (b[at + 1] << 8);
}

// Packed rows of w pixels: pixel (x, row) = blue x, green row, red 200.
std::vector<BYTE> Packed(int w, int h) {
    // There are no pad bytes here: a 5 x 2 image is 30 bytes. Columns and rows must stay below 256
    // to fit their byte.
    std::vector<BYTE> src;
    for (int row = 0; row < h; ++row)
        for (int x = 0; x < w; ++x) src.insert(src.end(), {BYTE(x), BYTE(row), BYTE(200)});
    return src;
}

class BmpFile : public ::testing::Test {
protected:
    // Widens byte by byte, which is right for ASCII paths only.
    std::wstring WPath(const std::string& name) const {
        std::string s = (dir / name).string();
        return std::wstring(s.begin(), s.end());
    }
    // Counts whatever lies directly in the folder, so a leftover temporary file shows up as one
    // entry too many.
    size_t EntryCount() const { return std::distance(fs::directory_iterator(dir), fs::directory_iterator()); }
    S_TempFolder m_Tmp;
    // Initialised from m_Tmp, so it has to stay declared after it.
    const fs::path dir = m_Tmp.path;
};

// Runs a command and returns its standard output.
std::string Capture(const std::string& cmd) {
    // Stays empty if the command cannot be started, which then fails the caller's comparison.
    // Output longer than the buffer is joined from several reads.
    std::string out;
    if (FILE* p = popen(cmd.c_str(), "r")) {
        std::array<char, 256> buf;
        while (fgets(buf.data(), buf.size(), p)) out += buf.data();
        pclose(p);
    }
    return out;
}

TEST(DIBBuffer, RowsArePaddedToFourBytesAndTheFirstSourceRowIsTheBottomLine) {
    for (int w = 1; w <= 9; ++w) {
        cDIBBuffer dib;
        // The source vector is gone after this statement, so the rows read below must be a copy.
        ASSERT_TRUE(dib.Create(w, 3, Packed(w, 3).data()));
        const int stride = dib.GetStride();
        EXPECT_EQ(stride % 4, 0) << w;
        // 3 * w + w is a multiple of four, so w % 4 is exactly the padding needed: width 5 gives
        // 15 + 1 = 16, width 3 gives 9 + 3 = 12.
        EXPECT_EQ(stride, 3 * w + w % 4) << w;
        EXPECT_EQ(dib.GetImageSize(), DWORD(3 * stride)) << w;
        const BITMAPINFOHEADER& h = dib.GetInfo()->bmiHeader;
        EXPECT_EQ(h.biSize, 40u);
        EXPECT_EQ(h.biHeight, 3) << "positive: bottom-up";
        EXPECT_EQ(h.biBitCount, 24);
        for (int row = 0; row < 3; ++row) {
            const BYTE* r = dib.GetBits() + row * stride;
            // The last pixel of each row is checked, since a wrong stride or row order would show
            // there.
            EXPECT_EQ(r[3 * (w - 1)], w - 1);
            EXPECT_EQ(r[3 * (w - 1) + 1], row);
            for (int pad = 3 * w; pad < stride; ++pad) EXPECT_EQ(r[pad], 0) << "pad byte, width " << w;
        }
    }

    cDIBBuffer five;
    five.Create(5, 2, nullptr);
    EXPECT_EQ(five.GetStride(), 16);
    EXPECT_EQ(five.GetImageSize(), 32u);
    EXPECT_EQ(five.GetBits()[31], 0) << "no source: zeroed";
}

// A buffer drawn again holds exactly what a new one would, whether the new image takes the old one's memory
// (the same size, also in another shape) or not; the bytes of its file replace what the vector held.
TEST(DIBBuffer, AnImageCreatedOverAnotherIsWhatANewBufferHolds) {
    // 5 x 2 and 1 x 8 both take 32 bytes, as 16 * 2 and 4 * 8. 6 x 3 takes 60, so the sequence
    // also grows the buffer and shrinks it again.
    const struct {
        int w, h;
        bool source;
    } sequence[] = {{5, 2, true}, {5, 2, false}, {5, 2, true}, {1, 8, true}, {6, 3, true}, {5, 2, true}};
    cDIBBuffer reused;
    std::vector<std::uint8_t> file{1, 2, 3};
    for (const auto& c : sequence) {
        // Without this fill, old pad bytes would be zero anyway and a row that fails to clear them
        // would go unnoticed. The first pass has no image to fill.
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h) + (c.source ? " drawn" : " blank"));
        // Whatever the last image left in the memory, pad bytes included.
        if (reused.HasImage()) std::fill_n(reused.GetBits(), reused.GetImageSize(), BYTE(0xEE));
        const std::vector<BYTE> src = Packed(c.w, c.h);
        ASSERT_TRUE(reused.Create(c.w, c.h, c.source ? src.data() : nullptr));
        cDIBBuffer fresh;
        ASSERT_TRUE(fresh.Create(c.w, c.h, c.source ? src.data() : nullptr));
        reused.BmpBytes(file);
        EXPECT_EQ(file, fresh.BmpBytes());
        EXPECT_EQ(reused.GetWidth(), c.w);
        EXPECT_EQ(reused.GetHeight(), c.h);
    }
}

TEST(DIBBuffer, UnusableSizesLeaveTheBufferEmpty) {
    // In the last case a row needs 3 * 2^30 bytes, more than a 32-bit int can hold.
    const std::pair<int, int> cases[] = {{0, 5}, {5, 0}, {-1, 5}, {5, -2}, {1 << 30, 4}};
    for (auto [w, h] : cases) {
        cDIBBuffer dib;
        // Starts from a valid image, so that the checks below show it is gone after the failure.
        dib.Create(4, 4, nullptr);
        EXPECT_FALSE(dib.Create(w, h, nullptr)) << w << "x" << h;
        EXPECT_FALSE(dib.HasImage());
        EXPECT_EQ(dib.GetBits(), nullptr);
        EXPECT_TRUE(dib.BmpBytes().empty());
    }
}

TEST(DIBBuffer, BmpFileHasTheHeadersAndTheRowsAsHeld) {
    cDIBBuffer dib;
    dib.Create(5, 2, Packed(5, 2).data());
    std::vector<std::uint8_t> f = dib.BmpBytes();
    // 54 header bytes and two rows of 16. The test stops here on another size, because the reads
    // below rely on it.
    ASSERT_EQ(f.size(), 86u);
    EXPECT_EQ(f[0], 'B');
    EXPECT_EQ(f[1], 'M');
    // Offset 2 holds the whole file size, 10 the start of the rows and 34 the size of the rows
    // alone: 86 - 54 = 32.
    const std::pair<size_t, std::uint32_t> fields32[] = {{2, 86}, {6, 0},  {10, 54}, {14, 40},
                                                         {18, 5}, {22, 2}, {30, 0},  {34, 32},
                                                         {38, 0}, {42, 0}, {46, 0},  {50, 0}};
    for (auto [at, v] : fields32) EXPECT_EQ(Le32(f, at), v) << "offset " << at;
    EXPECT_EQ(Le16(f, 26), 1u);
    EXPECT_EQ(Le16(f, 28), 24u);
    EXPECT_TRUE(std::equal(f.begin() + 54, f.end(), dib.GetBits()));

    cDIBBuffer thumb;
    thumb.Create(160, 120, nullptr);
    // 160 pixels take 480 bytes without padding, so 120 rows and the headers make 57600 + 54.
    EXPECT_EQ(thumb.BmpBytes().size(), 57654u);
}

TEST_F(BmpFile, SavedBmpOpensInAnIndependentReaderWithSizeAndOrientation) {
    // The outside reader is optional: without both tools the test is skipped, not failed.
    if (access("/usr/bin/identify", X_OK) != 0 || access("/usr/bin/convert", X_OK) != 0)
        GTEST_SKIP() << "ImageMagick is not installed";
    cDIBBuffer dib;
    dib.Create(5, 2, Packed(5, 2).data());
    const std::string path = (dir / "thumb.bmp").string();
    ASSERT_TRUE(dib.SaveBmp(WPath("thumb.bmp").c_str()));
    EXPECT_EQ(fs::file_size(path), 86u);
    EXPECT_EQ(Capture("/usr/bin/identify -format '%m %w %h' '" + path + "'"), "BMP3 5 2");
    // identify names the 40-byte-header format BMP3. Top-left pixel of the picture is the last source row:
    // blue 0, green 1, red 200.
    EXPECT_EQ(Capture("/usr/bin/convert '" + path + "' -format '%[pixel:p{0,0}]' info:"), "srgb(200,1,0)");
    // The rightmost pixel of the bottom line comes from source row 0: blue 4, green 0.
    EXPECT_EQ(Capture("/usr/bin/convert '" + path + "' -format '%[pixel:p{4,1}]' info:"), "srgb(200,0,4)");
}

TEST_F(BmpFile, SaveReplacesTheWholeFileOrReportsFailureAndLeavesNoFile) {
    cDIBBuffer dib;
    dib.Create(5, 2, Packed(5, 2).data());
    {
        // The inner block closes the stream, so all 1000 bytes are in the file before it is
        // replaced.
        std::ofstream old(dir / "t.bmp", std::ios::binary);
        old << std::string(1000, 'x');
    }
    EXPECT_TRUE(dib.SaveBmp(WPath("t.bmp").c_str()));
    EXPECT_EQ(fs::file_size(dir / "t.bmp"), 86u) << "no tail of the longer old file";
    EXPECT_EQ(EntryCount(), 1u) << "no temporary file left behind";

    cDIBBuffer empty;
    // No image, a folder that does not exist and a null path each fail, and the entry count below
    // shows that none of them created anything.
    EXPECT_FALSE(empty.SaveBmp(WPath("empty.bmp").c_str()));
    EXPECT_FALSE(dib.SaveBmp(WPath("missing/t.bmp").c_str()));
    EXPECT_FALSE(dib.SaveBmp(nullptr));
    EXPECT_EQ(EntryCount(), 1u);
}

// A store whose writes fail: the buffer reports the failure as it is.
struct FailingStore : cFileStore {
    bool ReadPrefix(const std::string&, std::size_t, std::vector<std::uint8_t>&, std::uint64_t&) override {
        return false;
    }
    bool WriteAtomic(const std::string& path, const std::uint8_t*, std::size_t size) override {
        // Path and size are noted before failing, so a test can tell a refused write from one that
        // was never tried.
        seenPath = path;
        seenSize = size;
        return false;
    }
    std::string seenPath;
    std::size_t seenSize = 0;
};

TEST(DIBBuffer, FailedWriteIsReportedAndNonAsciiPathsArePassedAsUtf8) {
    cDIBBuffer dib;
    dib.Create(160, 120, nullptr);
    FailingStore store;
    EXPECT_FALSE(dib.SaveBmp(L"/tmp/\u00e9t\u00e9 \u2103.bmp", store));
    // Each hex escape must be followed by a backslash or by a character that is no hex digit, such
    // as t or the space; otherwise that character would become part of the escape.
    EXPECT_EQ(store.seenPath, "/tmp/\xC3\xA9t\xC3\xA9 \xE2\x84\x83.bmp");
    EXPECT_EQ(store.seenSize, 57654u);
    // A path holding a value that is no character is refused before anything is written.
    FailingStore untouched;
    // Spelled out as an array because a string literal does not accept this value as a universal
    // character name.
    const wchar_t surrogate[] = {L'/', L't', static_cast<wchar_t>(0xD800), L'.', L'b', 0};
    EXPECT_FALSE(dib.SaveBmp(surrogate, untouched));
    EXPECT_TRUE(untouched.seenPath.empty());
}

} // namespace
