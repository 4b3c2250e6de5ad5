// Window copies as ".bmp" files at every screen depth: sizes and header bytes, pixel layouts, the 8-bit
// colour table, an independent reader (ImageMagick) and the all-or-nothing write.
#include "../temp_folder.h"
#include "DibWrite.h"
#include "gdi/dibits.h"
#include "io.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace fs = std::filesystem;

namespace {

// Reads little-endian, as BMP headers are stored. The top byte is cast before its shift because
// 0x80 or more would reach the sign bit of an int. The caller must make sure that four bytes exist
// at this offset.
std::uint32_t Get32(const std::vector<std::uint8_t>& b, std::size_t at) {
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<std::uint32_t>(b[at + 3]) << 24;
}

unsigned Get16(const std::vector<std::uint8_t>& b, std::size_t at) {
    return b[at] | b[at + 1] << 8;
}

struct S_Rgb {
    BYTE r, g, b;
};

// The colour the test pictures have at (x, y), y counted from the top.
S_Rgb Colour(int x, int y) {
    // The casts wrap modulo 256, so wide pictures are fine: x = 40, y = 0 gives red 280 - 256 =
    // 24. The channels follow different formulas, which lets a swapped channel or a flipped row
    // order show up in the comparisons.
    return S_Rgb{static_cast<BYTE>(x * 7 + y), static_cast<BYTE>(y * 13), static_cast<BYTE>(255 - x * 3 - y)};
}

// A screen-compatible bitmap of w x h pixels painted with Colour.
class cPicture {
public:
    cPicture(int w, int h) {
        m_Dc.CreateCompatibleDC(nullptr);
        m_Bitmap.CreateCompatibleBitmap(&m_Dc, w, h);
        // The surface of the DC is that of the selected bitmap, so selection has to come before
        // GetSurface.
        CBitmap* old = m_Dc.SelectObject(&m_Bitmap);
        S_Surface s;
        if (m_Dc.GetSurface(&s))
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) {
                    const S_Rgb c = Colour(x, y);
                    BYTE* p = s.Pixel(x, y);
                    // Surface pixels are stored blue first; only these three bytes are written.
                    p[0] = c.b, p[1] = c.g, p[2] = c.r;
                }
        // Deselected so that the bitmap can be read through its handle, and because m_Bitmap,
        // declared last, is destroyed before the DC.
        m_Dc.SelectObject(old);
    }
    // The handle still belongs to this object, so the picture must outlive its use.
    HBITMAP Handle() const { return m_Bitmap; }

private:
    CDC m_Dc;
    CBitmap m_Bitmap;
};

// Returns the command's standard output, or an empty string if it cannot be started. The exit
// status is dropped, so callers notice a failed command by its output.
std::string Capture(const std::string& cmd) {
    std::string out;
    if (FILE* p = popen(cmd.c_str(), "r")) {
        std::array<char, 4096> buf;
        // Appending by count keeps zero bytes, which raw pixel output contains.
        std::size_t n;
        while ((n = fread(buf.data(), 1, buf.size(), p)) > 0) out.append(buf.data(), n);
        pclose(p);
    }
    return out;
}

// Widens byte by byte, which is right for ASCII paths only.
std::wstring Wide(const fs::path& p) {
    const std::string s = p.string();
    return std::wstring(s.begin(), s.end());
}

} // namespace

TEST(DibWrite, FileSizesOfAWindowCopyAtEachDepth) {
    // Copy To Bitmap's "Snapshot +" of the standard layout: 745 x 504.
    cPicture picture(745, 504);
    struct S_Case {
        int bpp;
        std::uint32_t stride, imageSize, fileSize, offset;
    };
    // Rows are rounded up to four bytes: at 24 bits, 745 * 24 = 17880 bits gives (17880 + 31) / 32
    // * 4 = 2236 bytes, times 504 rows is 1126944. The offset is 14 + 40 = 54, and 8 bits adds 256
    // table entries of four bytes, making 1078.
    for (const S_Case& c : {S_Case{24, 2236, 1126944, 1126998, 54}, S_Case{32, 2980, 1501920, 1501974, 54},
                            S_Case{16, 1492, 751968, 752022, 54}, S_Case{8, 748, 376992, 378070, 1078}}) {
        const PackedDib dib = DdbToDib(picture.Handle(), c.bpp);
        ASSERT_FALSE(dib.empty()) << c.bpp;
        const std::vector<std::uint8_t> file = DibFileBytes(dib);
        EXPECT_EQ(file.size(), c.fileSize) << c.bpp;
        // Offsets count from the start of the file: 2 is the file size, 10 the pixel offset, and
        // past the 14-byte file header 28 is the depth and 34 the image size.
        EXPECT_EQ(Get32(file, 2), c.fileSize) << c.bpp;
        EXPECT_EQ(Get32(file, 10), c.offset) << c.bpp;
        EXPECT_EQ(Get32(file, 34), c.imageSize) << c.bpp;
        EXPECT_EQ(c.imageSize, c.stride * 504) << c.bpp;
        EXPECT_EQ(Get16(file, 28), unsigned(c.bpp));
    }
}

TEST(DibWrite, HeaderBytesOfA24BitCopy) {
    cPicture picture(745, 504);
    const std::vector<std::uint8_t> file = DibFileBytes(DdbToDib(picture.Handle(), 24));
    // Without 54 bytes the range copied below would run past the end.
    ASSERT_GE(file.size(), 54u);
    const std::uint8_t expected[54] = {
        'B',  'M',  0x56, 0x32, 0x11, 0x00,       // file size 1126998
        0,    0,    0,    0,                      // reserved
        54,   0,    0,    0,                      // pixel offset
        40,   0,    0,    0,                      // info header size
        0xE9, 0x02, 0,    0,                      // width 745
        0xF8, 0x01, 0,    0,                      // height 504, bottom-up
        1,    0,    24,   0,                      // planes, bits per pixel
        0,    0,    0,    0,                      // BI_RGB
        0x20, 0x32, 0x11, 0x00,                   // image size 1126944
        0,    0,    0,    0,    0,    0,    0, 0, // resolutions
        0,    0,    0,    0,    0,    0,    0, 0, // colours used, important
    };
    EXPECT_EQ(std::vector<std::uint8_t>(file.begin(), file.begin() + 54),
              std::vector<std::uint8_t>(std::begin(expected), std::end(expected)));
}

TEST(DibWrite, PixelLayoutsBottomRowFirstWithZeroPadding) {
    cPicture picture(3, 2); // odd width: every depth but 32 pads its rows
    const int bottom = 1;
    for (int bpp : {32, 24, 16, 8}) {
        const PackedDib dib = DdbToDib(picture.Handle(), bpp);
        ASSERT_FALSE(dib.empty());
        const std::size_t bits = 40 + 4 * (bpp == 8 ? 256 : 0);
        // For three pixels this gives 12 bytes at 32 and 24 bits, 8 at 16 and 4 at 8, so the
        // padding is 0, 3, 2 and 1 bytes.
        const std::size_t stride = (bpp * 3 + 31) / 32 * 4;
        ASSERT_EQ(dib.size(), bits + 2 * stride);
        for (int x = 0; x < 3; ++x) {
            // The block begins with the lowest row, so its first pixels are compared with y = 1.
            const S_Rgb c = Colour(x, bottom);
            const std::uint8_t* p = dib.data() + bits + x * bpp / 8;
            SCOPED_TRACE(testing::Message() << bpp << " bpp, x " << x);
            if (bpp >= 24) {
                EXPECT_EQ(p[0], c.b);
                EXPECT_EQ(p[1], c.g);
                EXPECT_EQ(p[2], c.r);
                if (bpp == 32) {
                    EXPECT_EQ(p[3], 0);
                }
            } else if (bpp == 16) {
                // Five bits a channel with red highest and the top bit clear. At x = 0 the colour
                // is 1, 13, 254, which becomes 0, 1, 31 and the word 0x003F.
                EXPECT_EQ(unsigned(p[0] | p[1] << 8),
                          unsigned((c.r >> 3) << 10 | (c.g >> 3) << 5 | c.b >> 3));
            } else {
                EXPECT_EQ(p[0], DibPaletteIndex(c.r, c.g, c.b));
            }
        }
        for (std::size_t i = 3 * bpp / 8; i < stride; ++i) EXPECT_EQ(dib[bits + i], 0) << bpp << " pad " << i;
    }
}

TEST(DibWrite, EightBitTableHoldsEveryLevelAndPixelsTakeTheNearestEntry) {
    cPicture picture(4, 4);
    const PackedDib dib = DdbToDib(picture.Handle(), 8);
    ASSERT_EQ(dib.size(), 40 + 1024 + 16u);
    BITMAPINFOHEADER h;
    std::memcpy(&h, dib.data(), 40);
    EXPECT_EQ(DibNumColors(h), 256);
    // Table entries are stored blue, green, red, reserved; the lambda puts red first so that the
    // expected values read naturally.
    auto entry = [&](int i) {
        const std::uint8_t* q = dib.data() + 40 + 4 * i;
        return std::array<int, 4>{q[2], q[1], q[0], q[3]}; // red, green, blue, reserved
    };
    EXPECT_EQ(entry(0), (std::array<int, 4>{0, 0, 0, 0}));
    EXPECT_EQ(entry(255), (std::array<int, 4>{255, 255, 255, 0}));
    EXPECT_EQ(entry(0xE0), (std::array<int, 4>{255, 0, 0, 0}));
    EXPECT_EQ(entry(0x1C), (std::array<int, 4>{0, 255, 0, 0}));
    EXPECT_EQ(entry(0x03), (std::array<int, 4>{0, 0, 255, 0}));
    // An index holds three bits of red, three of green and two of blue. 0x25 is 001 001 01: red
    // and green are 255 / 7, about 36, and blue is 255 / 3 = 85.
    EXPECT_EQ(entry(0x25), (std::array<int, 4>{36, 36, 85, 0}));
    for (int i = 0; i < 256; ++i) {
        const RGBQUAD q = DibPaletteEntry(i);
        EXPECT_EQ(entry(i), (std::array<int, 4>{q.rgbRed, q.rgbGreen, q.rgbBlue, 0}));
        EXPECT_EQ(DibPaletteIndex(q.rgbRed, q.rgbGreen, q.rgbBlue), i) << "each entry maps to itself";
    }
    // Nearest level per channel: red 18 lies nearer 0 than 36, 19 nearer 36.
    EXPECT_EQ(DibPaletteIndex(18, 0, 0), 0);
    // The first red level is really 255 / 7 = 36.43, so the midpoint is about 18.2 and 19 rounds
    // up to level 1, which is 1 << 5 = 0x20.
    EXPECT_EQ(DibPaletteIndex(19, 0, 0), 0x20);
}

TEST(DibWrite, NumColorsFollowsColoursUsedThenDepth) {
    // Zeroed, so that biClrUsed is 0 and the depth alone decides in the loop.
    BITMAPINFOHEADER h{};
    for (auto [bpp, n] : {std::pair{1, 2}, {4, 16}, {8, 256}, {16, 0}, {24, 0}, {32, 0}}) {
        h.biBitCount = static_cast<WORD>(bpp);
        EXPECT_EQ(DibNumColors(h), n) << bpp;
    }
    h.biBitCount = 8;
    // A count other than zero overrides the 256 that the depth would give.
    h.biClrUsed = 20;
    EXPECT_EQ(DibNumColors(h), 20);
}

TEST(DibWrite, ABlockShorterThanItsHeaderSaysGivesNoFile) {
    cPicture picture(5, 5);
    PackedDib dib = DdbToDib(picture.Handle(), 24);
    EXPECT_FALSE(DibFileBytes(dib).empty());
    // A 5 x 5 copy at 24 bits has rows of 16 bytes, so the block is 40 + 80 = 120 bytes. One byte
    // less no longer covers the pixels its header declares. The 39 bytes further down cannot even
    // hold the header.
    dib.pop_back();
    EXPECT_TRUE(DibFileBytes(dib).empty());
    EXPECT_TRUE(DibFileBytes(PackedDib(39)).empty());
    EXPECT_TRUE(DdbToDib(nullptr, 24).empty());
}

class DibFile : public ::testing::Test {
protected:
    // Counts the direct entries of the folder, which reveals temporary files that a write left
    // there.
    std::size_t EntryCount() const {
        return static_cast<std::size_t>(
            std::distance(fs::directory_iterator(m_Dir), fs::directory_iterator()));
    }
    // Must stay declared before m_Dir, which is initialised from it.
    S_TempFolder m_Tmp;
    const fs::path m_Dir = m_Tmp.path;
};

TEST_F(DibFile, AnIndependentReaderSeesSizeDepthAndTheSourcePixels) {
    if (access("/usr/bin/identify", X_OK) != 0 || access("/usr/bin/convert", X_OK) != 0)
        GTEST_SKIP() << "ImageMagick is not installed";
    // An odd width makes every depth but 32 pad its rows, so a reader that disagreed about the
    // stride would see skewed pixels.
    const int w = 37, h = 11;
    cPicture picture(w, h);
    for (int bpp : {32, 24, 16, 8}) {
        SCOPED_TRACE(bpp);
        const fs::path path = m_Dir / ("copy" + std::to_string(bpp) + ".bmp");
        ASSERT_TRUE(WriteDib(Wide(path).c_str(), DdbToDib(picture.Handle(), bpp)));
        // The reader names only the class; the depth is the header's, and the file is as long as it says.
        std::ifstream in(path, std::ios::binary);
        const std::vector<std::uint8_t> file((std::istreambuf_iterator<char>(in)),
                                             std::istreambuf_iterator<char>());
        ASSERT_GT(file.size(), 54u);
        EXPECT_EQ(Get16(file, 28), unsigned(bpp));
        // At 24 bits this is 54 + 112 * 11 = 1286 bytes.
        EXPECT_EQ(file.size(), std::size_t(Get32(file, 10)) + (bpp * w + 31) / 32 * 4 * h);
        const std::string quoted = "'" + path.string() + "'";
        // 8 bits: a palette image; 16 bits: five bits a channel; otherwise eight.
        const char* expected = bpp == 8 ? "BMP3 37 11 PseudoClass" : "BMP3 37 11 DirectClass";
        // rfind from position 0 tests for a prefix, so whatever the tool prints after the class is
        // ignored.
        EXPECT_EQ(Capture("/usr/bin/identify -format '%m %w %h %r' " + quoted).rfind(expected, 0), 0u)
            << Capture("/usr/bin/identify -format '%m %w %h %r' " + quoted);
        // Raw output has no header: three bytes a pixel, top row first, 3 * 37 * 11 = 1221 in all.
        const std::string rgb = Capture("/usr/bin/convert " + quoted + " -depth 8 rgb:-");
        ASSERT_EQ(rgb.size(), std::size_t(3 * w * h));
        int worst = 0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                S_Rgb c = Colour(x, y);
                if (bpp == 8) {
                    const RGBQUAD q = DibPaletteEntry(DibPaletteIndex(c.r, c.g, c.b));
                    c = S_Rgb{q.rgbRed, q.rgbGreen, q.rgbBlue};
                } else if (bpp == 16) {
                    // Five bits a channel, widened back to eight by the reader.
                    auto widen = [](BYTE v) { return static_cast<BYTE>(((v >> 3) * 255 + 15) / 31); };
                    // For example 24 keeps level 3, and (3 * 255 + 15) / 31 = 25.
                    c = S_Rgb{widen(c.r), widen(c.g), widen(c.b)};
                }
                // Plain char may be signed, and levels above 127 would then compare as negative.
                const auto* p = reinterpret_cast<const unsigned char*>(rgb.data()) + 3 * (y * w + x);
                worst = std::max({worst, std::abs(p[0] - c.r), std::abs(p[1] - c.g), std::abs(p[2] - c.b)});
            }
        // Rounding from five bits to eight may differ by one between the reader and widen; the
        // other depths must match exactly.
        EXPECT_LE(worst, bpp == 16 ? 1 : 0);
    }
}

TEST_F(DibFile, WriteReplacesTheWholeFileOrFailsLeavingTheTargetAsItWas) {
    cPicture picture(6, 3);
    const PackedDib dib = DdbToDib(picture.Handle(), 24);
    const fs::path target = m_Dir / "c.bmp";
    {
        // The old file is longer than the new one, so a write without truncation would leave a
        // tail. The braces close the stream, putting its bytes on disk before WriteDib runs.
        std::ofstream old(target, std::ios::binary);
        old << std::string(1000, 'x');
    }
    ASSERT_TRUE(WriteDib(Wide(target).c_str(), dib));
    // Six pixels take 18 bytes, padded to 20, in three rows: 114 bytes in all.
    EXPECT_EQ(fs::file_size(target), 54u + 3 * 20);
    EXPECT_EQ(EntryCount(), 1u) << "no temporary file left behind";

    // A failing store: the target keeps its bytes.
    struct cFailingStore : cFileStore {
        bool ReadPrefix(const std::string&, std::size_t, std::vector<std::uint8_t>&,
                        std::uint64_t&) override {
            return false;
        }
        bool WriteAtomic(const std::string&, const std::uint8_t*, std::size_t) override { return false; }
    } failing;
    // A 32-bit copy would be 54 + 3 * 24 = 126 bytes, so the size check that follows would notice
    // a replaced target.
    EXPECT_FALSE(WriteDib(Wide(target).c_str(), DdbToDib(picture.Handle(), 32), failing));
    EXPECT_EQ(fs::file_size(target), 54u + 3 * 20);

    // A missing folder is not created; the write fails.
    EXPECT_FALSE(WriteDib(Wide(m_Dir / "missing" / "c.bmp").c_str(), dib));
    EXPECT_FALSE(WriteDib(Wide(m_Dir / "empty.bmp").c_str(), PackedDib{}));
    EXPECT_FALSE(WriteDib(nullptr, dib));
    EXPECT_FALSE(WriteDib(L"", dib));
    // An unpaired surrogate has no UTF-8 form, so no file name can be made from it.
    const std::wstring lone = Wide(m_Dir) + L"/\xD800.bmp"; // a surrogate: no character
    EXPECT_FALSE(WriteDib(lone.c_str(), dib));
    EXPECT_EQ(EntryCount(), 1u) << "no file from a failed write";
}
