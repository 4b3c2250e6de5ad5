// The resource blob (written and read back, damaged blobs refused as a whole), the ELF section
// finder, and the checked formatter.
#include "sys/format.h"
#include "sys/resources.h"
#include "ui/testing.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>

namespace {

// ---------------------------------------------------------------------------------------------------------
// Sample resources of every kind

std::vector<std::uint8_t> TinyIcon(std::uint8_t type = 1) {
    // Header (0, type, 1 image), one entry (1x1, 4 bytes at offset 22), the image bytes.
    return {0, 0, type, 0, 1, 0, 1, 1, 0, 0, 1, 0, 32, 0, 4, 0, 0, 0, 22, 0, 0, 0, 1, 2, 3, 4};
}

// Fourteen bytes of file header, forty of info header and four of pixels make 58 bytes, so the
// pixels start at 14 + 40 = 54. Width, height and the other header fields stay zero.
std::vector<std::uint8_t> TinyBitmap() {
    std::vector<std::uint8_t> b(14 + 40 + 4, 0);
    b[0] = 'B';
    b[1] = 'M';
    b[10] = 54; // pixels
    b[14] = 40; // info header size
    return b;
}

// Holds eleven resources: four strings and one of each other kind. Menu, icon and tool bar share
// id 149, which shows that ids need to be unique only within one kind. The strings take both ends
// of the id range, 0 and 65535, an empty text and one outside ASCII, and the menu nests one popup
// inside another.
S_ResourceData Sample() {
    S_ResourceData d;
    d.strings = {{0, ""}, {1, "X %d Y %d"}, {1084, "0\xC2\xB0 Landscape"}, {65535, "last"}};
    S_MenuItem open{S_MenuItem::Kind::Item, 57601, 0, "&Open...", {}};
    S_MenuItem sep{S_MenuItem::Kind::Separator, 0, 0, "", {}};
    S_MenuItem hot{S_MenuItem::Kind::Item, 32789, RES_MENU_CHECKED, "&Hot && Cold", {}};
    S_MenuItem inner{S_MenuItem::Kind::Popup, 0, 0, "Inner", {hot}};
    d.menus[149].items = {{S_MenuItem::Kind::Popup, 0, 0, "&File", {open, sep, inner}}};
    S_DialogTemplate dlg;
    dlg.style = 0x80C800C0;
    dlg.cx = 250;
    dlg.cy = 53;
    dlg.caption = "Caption";
    dlg.pointSize = 8;
    dlg.fontFace = "MS Shell Dlg";
    // The second control carries -1 and -21, so signed fields have to survive the trip through the
    // blob's unsigned bytes.
    dlg.controls = {{"Button", "OK", 0, 1, 102, 30, 50, 14, 0x40010001, 0, 0},
                    {"Static", "", 176, -1, 6, 6, -21, 20, 0x5000000E, 0x200, 7}};
    d.dialogs[152] = dlg;
    d.icons[149] = TinyIcon();
    d.cursors[3] = TinyIcon(2);
    d.bitmaps[176] = TinyBitmap();
    // A button value of 0 between two commands is valid data and must be kept in its place.
    d.toolBars[149] = {16, 15, {57601, 0, 57664}};
    S_VersionInfo v;
    v.fileVersion[3] = 17;
    v.fileType = 2;
    v.stringTables = {{"080904e4", {{"FileVersion", "1.0.0.17"}}}};
    v.translations = {{0x809, 1252}};
    d.versions[1] = v;
    return d;
}

// Uses EXPECT because a gtest ASSERT can't return from a function that yields a value. If writing
// fails, the test is marked failed and the caller goes on with whatever b holds.
std::vector<std::uint8_t> Blob(const S_ResourceData& d) {
    std::vector<std::uint8_t> b;
    std::string error;
    EXPECT_TRUE(WriteResourceBlob(d, b, &error)) << error;
    return b;
}

// Each refusal seen through this helper also checks that the output still equals an empty
// S_ResourceData, so the refusal tests below cover partial results without saying so again.
bool Parses(const std::vector<std::uint8_t>& b, std::string* error = nullptr) {
    S_ResourceData out;
    const bool ok = ParseResourceBlob(b, out, error);
    if (!ok) {
        EXPECT_TRUE(out == S_ResourceData{}) << "a refused blob leaves nothing behind";
    }
    return ok;
}

// Writes low byte first over four existing bytes: 0x0100 becomes 00 01 00 00. The vector isn't
// grown, so at + 4 must not pass its end.
void Put32(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}
std::uint32_t Get32(const std::vector<std::uint8_t>& b, std::size_t at) {
    // The top byte is made unsigned before the shift, because a uint8_t is promoted to int and a
    // value of 0x80 or more shifted by 24 would reach the sign bit. The lower three bytes fit an
    // int as they are.
    return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<std::uint32_t>(b[at + 3]) << 24);
}
// Fields of entry i: +0 type, +2 reserved, +4 id, +8 offset, +12 size.
std::size_t Entry(std::size_t i) {
    // Entries follow the header without a gap, 16 bytes each, so Entry(2) lies 32 bytes past the
    // header. Adding one of the field offsets gives the place to patch.
    return kResourceBlobHeaderSize + 16 * i;
}

// ---------------------------------------------------------------------------------------------------------

TEST(ResourceBlob, RoundTripKeepsEveryKind) {
    const S_ResourceData d = Sample();
    const auto blob = Blob(d);
    S_ResourceData back;
    std::string error;
    ASSERT_TRUE(ParseResourceBlob(blob, back, &error)) << error;
    EXPECT_TRUE(back == d);
    EXPECT_TRUE(Parses(Blob(S_ResourceData{}))) << "an empty module is a valid blob";
}

TEST(ResourceBlob, WriterRefusesWhatTheParserWould) {
    // Each edit breaks one rule in data that is otherwise valid. For the text cases, \xC3 opens a
    // two-byte sequence that '(' can't continue, and \xC0\xAF spells '/' in two bytes where one is
    // enough. The two size cases go just one past their limits.
    const std::vector<std::pair<const char*, std::function<void(S_ResourceData&)>>> faults = {
        {"menu id 0", [](S_ResourceData& d) { d.menus[0] = {}; }},
        {"string id above 65535", [](S_ResourceData& d) { d.strings[65536] = "x"; }},
        {"text not UTF-8", [](S_ResourceData& d) { d.strings[5] = "bad \xC3("; }},
        {"overlong UTF-8", [](S_ResourceData& d) { d.strings[5] = "\xC0\xAF"; }},
        {"text too long", [](S_ResourceData& d) { d.strings[5] = std::string(kMaxResourceText + 1, 'a'); }},
        {"icon that is a bitmap", [](S_ResourceData& d) { d.icons[2] = TinyBitmap(); }},
        {"bitmap cut short",
         [](S_ResourceData& d) {
             // The right signature alone is not enough: these three bytes end before the headers
             // do.
             d.bitmaps[2] = {'B', 'M', 0};
         }},
        {"too many buttons", [](S_ResourceData& d) { d.toolBars[2].buttons.assign(kMaxListItems + 1, 5); }},
        {"menu too deep",
         [](S_ResourceData& d) {
             // Starts with one popup and wraps it kMaxMenuDepth times, which gives kMaxMenuDepth +
             // 1 popups inside each other.
             S_MenuItem item{S_MenuItem::Kind::Popup, 0, 0, "p", {}};
             for (std::size_t i = 0; i < kMaxMenuDepth; ++i)
                 item = {S_MenuItem::Kind::Popup, 0, 0, "p", {item}};
             d.menus[1].items = {item};
         }},
    };
    for (const auto& [what, edit] : faults) {
        // A fresh sample for each fault, so that a refusal can only come from this one edit.
        S_ResourceData d = Sample();
        edit(d);
        std::vector<std::uint8_t> blob;
        std::string error;
        EXPECT_FALSE(WriteResourceBlob(d, blob, &error)) << what;
        // A refusal must also give a reason, not just return false.
        EXPECT_FALSE(error.empty()) << what;
    }
}

TEST(ResourceBlob, EveryTruncationIsRefused) {
    // Tries each shorter length from the empty blob up to one byte missing. The cuts therefore
    // fall inside the header, the entry table and the payloads in turn.
    const auto blob = Blob(Sample());
    for (std::size_t n = 0; n < blob.size(); ++n)
        EXPECT_FALSE(Parses(std::vector<std::uint8_t>(blob.begin(), blob.begin() + n))) << n;
    // The other direction: one spare byte after a complete blob is refused too, so the blob has to
    // fill its buffer exactly.
    auto longer = blob;
    longer.push_back(0);
    EXPECT_FALSE(Parses(longer));
}

TEST(ResourceBlob, DamagedStructureIsRefusedEvenWithAValidChecksum) {
    // The edits patch known places: version at 8, header size at 10, total size at 12 and entry
    // count at 16, then the entry fields through Entry().
    const auto good = Blob(Sample());
    const std::size_t count = Get32(good, 16);
    // With at least five entries, the last one differs from entries 0, 1 and 2, which the edits
    // below also touch, and no edit reaches past the table.
    ASSERT_GE(count, 5u);
    const std::size_t last = count - 1;
    // Some values are picked to wrap in 32-bit arithmetic. A count of 0x10000000 times 16 bytes
    // gives 0 in 32 bits, and a size of 0xFFFFFFF0 added to an offset of 100 gives 84, so a bounds
    // check on the wrapped sum would let both pass. Swapping entries 0 and 1 moves all 16 bytes of
    // each, so every entry still points at its own payload and just the order is wrong. Shortening
    // the last payload by one leaves the blob's final byte belonging to no entry.
    const std::vector<std::pair<const char*, std::function<void(std::vector<std::uint8_t>&)>>> faults = {
        {"magic", [](auto& b) { b[0] = 'W'; }},
        {"version", [](auto& b) { b[8] = 2; }},
        {"header size", [](auto& b) { b[10] = 32; }},
        {"total size", [](auto& b) { Put32(b, 12, Get32(b, 12) - 1); }},
        {"entry count beyond the blob", [](auto& b) { Put32(b, 16, 0x10000000); }},
        {"entry count one more", [](auto& b) { Put32(b, 16, Get32(b, 16) + 1); }},
        {"unknown type", [](auto& b) { b[Entry(0)] = 9; }},
        {"type zero", [](auto& b) { b[Entry(0)] = 0; }},
        {"reserved field", [](auto& b) { b[Entry(0) + 2] = 1; }},
        {"id above 65535", [last](auto& b) { Put32(b, Entry(last) + 4, 0x10000); }},
        {"entries out of order", [](auto& b) { std::swap_ranges(&b[Entry(0)], &b[Entry(1)], &b[Entry(1)]); }},
        {"repeated id", [](auto& b) { Put32(b, Entry(1) + 4, Get32(b, Entry(0) + 4)); }},
        {"payload inside the entry table", [](auto& b) { Put32(b, Entry(0) + 8, 8); }},
        {"payload beyond the blob", [last](auto& b) { Put32(b, Entry(last) + 12, 0xFFFFFFF0); }},
        {"payloads overlap", [](auto& b) { Put32(b, Entry(2) + 8, Get32(b, Entry(1) + 8)); }},
        {"gap before the end",
         [last](auto& b) { Put32(b, Entry(last) + 12, Get32(b, Entry(last) + 12) - 1); }},
    };
    for (const auto& [what, edit] : faults) {
        auto b = good;
        edit(b);
        // Sealing has to come after the edit. Otherwise the checksum would refuse the blob first
        // and the structural check under test would never be reached.
        SealResourceBlob(b);
        std::string error;
        EXPECT_FALSE(Parses(b, &error)) << what;
        EXPECT_NE(error.find("damaged resources"), std::string::npos) << what;
    }
}

// A blob of one resource whose payload is given as raw bytes.
std::vector<std::uint8_t> OneResource(ResourceType type, std::uint32_t id,
                                      std::vector<std::uint8_t> payload) {
    // Room for the header and a single entry; the payload is appended later. Bytes not set below,
    // such as the entry's reserved field, stay zero.
    std::vector<std::uint8_t> b(kResourceBlobHeaderSize + 16, 0);
    const auto good = Blob(S_ResourceData{});
    // The first 12 bytes (magic, version and header size) come from a blob the writer made, so
    // this helper needn't know their values.
    std::copy(good.begin(), good.begin() + 12, b.begin());
    // Here b still holds just the header and the entry, so its size plus the payload's is the
    // final total. Appending the payload earlier would count it twice.
    Put32(b, 12, static_cast<std::uint32_t>(b.size() + payload.size()));
    Put32(b, 16, 1);
    b[Entry(0)] = static_cast<std::uint8_t>(type);
    Put32(b, Entry(0) + 4, id);
    // The payload starts where the table ends, which is the current size of b. This too has to be
    // read before the insert below.
    Put32(b, Entry(0) + 8, static_cast<std::uint32_t>(b.size()));
    Put32(b, Entry(0) + 12, static_cast<std::uint32_t>(payload.size()));
    b.insert(b.end(), payload.begin(), payload.end());
    // Sealed last, once all bytes are in place, so that a refusal comes from the payload and not
    // from the checksum.
    SealResourceBlob(b);
    return b;
}

TEST(ResourceBlob, MalformedPayloadsAreRefused) {
    using B = std::vector<std::uint8_t>;
    // One byte of kind, eight for id and flags, four for the text length, then the text itself
    // without a terminator.
    const B item = {1, 1, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 'a'}; // item, id 1, flags 0, text "a"
    // Puts a four-byte count in front of the items. The count is whatever the caller says, whether
    // or not that many items follow; only its low 16 bits are written, so it must not exceed
    // 0xFFFF.
    auto menu = [](std::uint32_t count, B items) {
        B p = {static_cast<std::uint8_t>(count), static_cast<std::uint8_t>(count >> 8), 0, 0};
        p.insert(p.end(), items.begin(), items.end());
        return p;
    };
    // Builds from the inside out: it starts with a list of zero items, and each pass wraps the
    // list so far in a new one holding a single popup. Two popups give 17 + 17 + 4 = 38 bytes.
    auto nested = [](std::size_t popups) { // popups inside popups, the innermost empty
        B list = {0, 0, 0, 0};
        for (std::size_t i = 0; i < popups; ++i) {
            // A count of 1, then kind 2 (popup) with id, flags and text length all zero. The
            // popup's own list follows directly.
            B p = {1, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
            p.insert(p.end(), list.begin(), list.end());
            list = p;
        }
        return list;
    };

    // These two must pass, or the refusals below could stem from a mistake in the builders. With
    // kMaxMenuDepth - 1 popups there are kMaxMenuDepth lists, counting the outermost, and that is
    // the deepest menu accepted; the fault list adds one popup more.
    EXPECT_TRUE(Parses(OneResource(ResourceType::Menu, 1, menu(1, item)))) << "the well-formed base case";
    EXPECT_TRUE(Parses(OneResource(ResourceType::Menu, 1, nested(kMaxMenuDepth - 1))))
        << "nested to the limit";
    // Most cases declare more than they hold. The tool bar, for example, gives its size as 16 by
    // 15 and a count of 3, but only one four-byte button follows.
    const std::vector<std::pair<const char*, std::vector<std::uint8_t>>> faults = {
        {"string not UTF-8", OneResource(ResourceType::String, 1, {'a', 0xFF})},
        {"menu count beyond payload", OneResource(ResourceType::Menu, 1, menu(2, item))},
        {"menu count huge", OneResource(ResourceType::Menu, 1, menu(0xFFFF, item))},
        {"menu kind unknown", OneResource(ResourceType::Menu, 1, menu(1, {9, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}))},
        {"menu text length beyond payload",
         OneResource(ResourceType::Menu, 1, menu(1, {2, 1, 0, 0, 0, 0, 0, 0, 0, 200, 0, 0, 0, 'a'}))},
        {"menu with trailing bytes", [&] {
             auto p = menu(1, item);
             // The list is complete before this byte, so the refusal shows that a menu has to use
             // up its whole payload.
             p.push_back(0);
             return OneResource(ResourceType::Menu, 1, p);
         }()},
        {"menu nested too deeply", OneResource(ResourceType::Menu, 1, nested(kMaxMenuDepth))},
        {"dialog cut short", OneResource(ResourceType::Dialog, 1, B(20, 0))},
        {"toolbar count beyond payload", OneResource(ResourceType::ToolBar, 1, {16, 0, 15, 0, 3, 0, 0, 0, 1, 0, 0, 0})},
        {"version cut short", OneResource(ResourceType::Version, 1, B(16, 0))},
        {"icon of no images", OneResource(ResourceType::Icon, 1, {0, 0, 1, 0, 0, 0})},
        {"icon image beyond the file", [] {
             auto icon = TinyIcon();
             // Byte 14 is the low byte of the image size, 4 in the sample. With 200, the image
             // would run from offset 22 to 222 in a file of 26 bytes.
             icon[14] = 200;
             return OneResource(ResourceType::Icon, 1, icon);
         }()},
        {"cursor given an icon", OneResource(ResourceType::Cursor, 1, TinyIcon(1))},
    };
    for (const auto& [what, blob] : faults) EXPECT_FALSE(Parses(blob)) << what;
}

// Goes through the blob byte by byte and damages each in two ways: first with the old checksum,
// which must refuse it, then with a new one, where either outcome is allowed as long as accepted
// data is consistent.
TEST(ResourceBlob, EveryByteFlippedIsRefusedOrReadSoundly) {
    const auto good = Blob(Sample());
    for (std::size_t i = 0; i < good.size(); ++i) {
        auto b = good;
        // Inverts all eight bits, so the byte is certain to change whatever its value.
        b[i] ^= 0xFF;
        EXPECT_FALSE(Parses(b)) << "the checksum catches byte " << i;
        // With the checksum mended the structure itself is checked: refused, or read into data that
        // writes and reads back unchanged.
        SealResourceBlob(b);
        S_ResourceData out;
        // A refusal is fine here; the ASan-style question of what was read matters only for blobs
        // that are accepted.
        if (!ParseResourceBlob(b, out)) continue;
        std::vector<std::uint8_t> again;
        // Whatever the parser accepts the writer must accept as well, so the two have to apply the
        // same limits. The data is compared after the second reading, not the bytes, since the two
        // blobs need not be identical.
        ASSERT_TRUE(WriteResourceBlob(out, again)) << i;
        S_ResourceData back;
        ASSERT_TRUE(ParseResourceBlob(again, back)) << i;
        EXPECT_TRUE(back == out) << i;
    }
}

// ---------------------------------------------------------------------------------------------------------
// ELF section finder, on a small hand-made file: header, section names, the section, section table.

struct S_Elf {
    std::vector<std::uint8_t> bytes;
    std::size_t shoff = 0;
    static constexpr std::size_t kSectionSize = 64;

    // Lays out 64 bytes of header, 19 of names from offset 64, 8 of data from 83 and three section
    // headers from 91, 283 bytes in all. Each offset is taken from the current size just before
    // its part is appended, so the order of these steps fixes the layout.
    S_Elf() {
        bytes.assign(64, 0);
        // After the magic come 2 for a 64-bit file, 1 for little-endian and 1 for the ELF version.
        const std::uint8_t ident[] = {0x7f, 'E', 'L', 'F', 2, 1, 1};
        std::memcpy(bytes.data(), ident, sizeof ident);
        // The length is given because the text begins with a NUL, where a plain conversion would
        // stop. The names start at 1 (.shstrtab) and 11 (.dezres), the values passed to Section
        // below.
        const std::string names = std::string("\0.shstrtab\0.dezres\0", 19);
        const std::size_t namesAt = bytes.size();
        bytes.insert(bytes.end(), names.begin(), names.end());
        const std::size_t dataAt = bytes.size();
        for (int i = 0; i < 8; ++i) bytes.push_back(static_cast<std::uint8_t>(0xA0 + i));
        shoff = bytes.size();
        // Three zeroed headers. Number 0 stays that way, as ELF reserves it for the null section.
        bytes.resize(shoff + 3 * kSectionSize, 0);
        // ELF header fields: table offset at 0x28, entry size at 0x3A, entry count at 0x3C and the
        // index of the name section at 0x3E.
        Put64(0x28, shoff);
        Put16(0x3A, 64);
        Put16(0x3C, 3);
        Put16(0x3E, 1);
        // Section 1 is a string table (type 3) and section 2 has bytes in the file (type 1) and
        // the flag for allocated memory (0x2), but not the one for writable (0x1). Both calls need
        // shoff, which is already set.
        Section(1, 1, 3, 0, namesAt, names.size());
        Section(2, 11, 1, 0x2, dataAt, 8);
    }
    void Put16(std::size_t at, std::uint16_t v) {
        bytes[at] = static_cast<std::uint8_t>(v);
        bytes[at + 1] = static_cast<std::uint8_t>(v >> 8);
    }
    void Put64(std::size_t at, std::uint64_t v) {
        for (int i = 0; i < 8; ++i) bytes[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
    }
    std::size_t Header(std::size_t i) const { return shoff + i * kSectionSize; }
    void Section(std::size_t i, std::uint32_t name, std::uint32_t type, std::uint64_t flags,
                 std::uint64_t offset, std::uint64_t size) {
        // Offsets within a 64-bit section header. The address at +16 and the fields from +40 on
        // are left zero.
        const std::size_t h = Header(i);
        Put32(bytes, h, name);
        Put32(bytes, h + 4, type);
        Put64(h + 8, flags);
        Put64(h + 24, offset);
        Put64(h + 32, size);
    }
};

TEST(ElfSection, FindsTheReadOnlySectionAndRefusesBrokenFiles) {
    S_Elf elf;
    std::span<const std::uint8_t> found;
    std::string error;
    ASSERT_TRUE(FindElfSection(elf.bytes, ".dezres", found, &error)) << error;
    // The span must cover the data alone, eight bytes beginning with 0xA0, and not the names
    // before it or the table after it.
    ASSERT_EQ(found.size(), 8u);
    EXPECT_EQ(found[0], 0xA0);
    EXPECT_FALSE(FindElfSection(elf.bytes, ".other", found, &error));

    // The first table offset leaves room for 64 of the 192 bytes needed. The huge one wraps: 2^64
    // - 9 plus 192 gives 183, which looks as if it were inside the 283-byte file. A name table of
    // 17 bytes ends before the last letter of .dezres, at index 17, and its NUL. Flags 0x3 add
    // writable to allocated, and type 8 marks a section that takes no space in the file.
    const std::vector<std::pair<const char*, std::function<void(S_Elf&)>>> faults = {
        {"no magic", [](S_Elf& e) { e.bytes[1] = 'X'; }},
        {"32-bit file", [](S_Elf& e) { e.bytes[4] = 1; }},
        {"big-endian file", [](S_Elf& e) { e.bytes[5] = 2; }},
        {"section table beyond the file", [](S_Elf& e) { e.Put64(0x28, e.bytes.size() - 64); }},
        {"section table offset huge", [](S_Elf& e) { e.Put64(0x28, ~0ull - 8); }},
        {"wrong entry size", [](S_Elf& e) { e.Put16(0x3A, 40); }},
        {"name table index out of range", [](S_Elf& e) { e.Put16(0x3E, 3); }},
        {"name table beyond the file", [](S_Elf& e) { e.Put64(e.Header(1) + 32, 1u << 20); }},
        {"name not terminated", [](S_Elf& e) { e.Put64(e.Header(1) + 32, 17); }},
        {"section writable", [](S_Elf& e) { e.Put64(e.Header(2) + 8, 0x3); }},
        {"section not allocated", [](S_Elf& e) { e.Put64(e.Header(2) + 8, 0); }},
        {"section without bytes", [](S_Elf& e) { Put32(e.bytes, e.Header(2) + 4, 8); }},
        {"section beyond the file", [](S_Elf& e) { e.Put64(e.Header(2) + 32, ~0ull); }},
        {"file cut inside the section table", [](S_Elf& e) { e.bytes.resize(e.bytes.size() - 1); }},
    };
    for (const auto& [what, edit] : faults) {
        // A new file for each fault, as the edits change it in place.
        S_Elf e;
        edit(e);
        EXPECT_FALSE(FindElfSection(e.bytes, ".dezres", found, &error)) << what;
        // found was filled by the successful search above and the test never resets it, so a
        // refusal has to clear it instead of leaving an old view.
        EXPECT_TRUE(found.empty()) << what;
    }
}

// ---------------------------------------------------------------------------------------------------------
// Checked formatter

TEST(Format, SignaturesAndPlaceholderChecks) {
    // An empty signature and a missing one differ: "" is a valid format that takes no arguments,
    // while nullopt means the format itself is refused.
    struct S_Case {
        const char* format;
        std::optional<std::string> signature;
    };
    // One letter per argument: d for integers and characters in any base or length, f for floating
    // point in any notation, s for text. Flags, width and precision leave no trace, and %% adds
    // nothing. The refused ones include directives that take an extra argument (*), write through
    // one (%n) or pick one by position (1$).
    const S_Case cases[] = {
        {"X %d Y %d", "dd"},
        {"%0.01f %s", "fs"},
        {"Diff %0.01f %s", "fs"},
        {"%0.01f %s to %0.01f %s", "fsfs"},
        {"Save changes to %s?", "s"},
        {"100%% sure", ""},
        {"plain", ""},
        {"%-+ #08.3lld %hhu %Lg %ls %c %X %e %G %a", "ddfsddfff"},
        {"%", std::nullopt},
        {"50% done", "d"}, // "% d" is a directive with the blank flag
        {"%n", std::nullopt},
        {"%p", std::nullopt},
        {"%*d", std::nullopt},
        {"%.*f", std::nullopt},
        {"%256d", std::nullopt},
        {"%.999f", std::nullopt},
        {"%Ld", std::nullopt},
        {"%hs", std::nullopt},
        {"%lls", std::nullopt},
        {"%'d", std::nullopt},
        {"%1$d", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(FormatSignature(c.format), c.signature) << c.format;

    // Only the kinds and their order count. %i may replace %d, and precision and the text around
    // may change, but a missing or different placeholder is a mismatch.
    EXPECT_TRUE(SamePlaceholders("X %d Y %d", "Pos %i, %i"));
    EXPECT_TRUE(SamePlaceholders("%0.01f %s", "%.2f%s"));
    EXPECT_FALSE(SamePlaceholders("X %d Y %d", "X %s Y %d"));
    EXPECT_FALSE(SamePlaceholders("X %d Y %d", "X %d"));
    EXPECT_FALSE(SamePlaceholders("Save changes to %s?", "Save changes?"));
    // Two invalid formats don't match, even when they are the same text.
    EXPECT_FALSE(SamePlaceholders("%", "%"));
}

TEST(Format, FormatsCheckedArguments) {
    EXPECT_EQ(FormatText("X %d Y %d", 12, 34), "X 12 Y 34");
    // The C stands in a literal of its own because it is a hex digit and would otherwise become
    // part of the \xB0 escape.
    EXPECT_EQ(FormatText("%0.01f %s", 23.456,
                         "\xC2\xB0"
                         "C"),
              "23.5 \xC2\xB0"
              "C");
    EXPECT_EQ(FormatText("%0.03f, ", -3.5), "-3.500, ");
    EXPECT_EQ(FormatText("Diff %0.01f %s", 2.0, std::string("K")), "Diff 2.0 K");
    EXPECT_EQ(FormatText("%s - %s", "100%s.dez", "T"), "100%s.dez - T") << "arguments are never formats";
    EXPECT_EQ(FormatText("[%5d|%-5d|%05d|%+d|%x|%X|%o|%c]", 42, 42, 42, 42, 255, 255, 8, 'A'),
              "[   42|42   |00042|+42|ff|FF|10|A]");
    // Shows each width cutting the value: -1 read as unsigned is 4294967295, 4294967297 is 2^32 +
    // 1 and leaves 1 in 32 bits, 70000 - 65536 is 4464 in 16 bits, and 257 - 256 is 1 in 8 bits.
    EXPECT_EQ(FormatText("%u %d %lld %hd %hhu", -1, 4294967297LL, 4294967297LL, 70000, 257),
              "4294967295 1 4294967297 4464 1")
        << "integers are 32 bits unless ll";
    // Precision cuts a text to its first characters, while width pads a short one on the left.
    EXPECT_EQ(FormatText("%.3s|%6s", "abcdef", "ab"), "abc|    ab");
    EXPECT_EQ(FormatText("%g %e", 0.5, 1500.0), "0.5 1.500000e+03");
    // %% prints a percent sign and takes no argument, so the 3 goes to the later %d.
    EXPECT_EQ(FormatText("%%d %d", 3), "%d 3");
    // 301 digits before the point, the point itself and six decimals.
    EXPECT_EQ(FormatText("%f", 1e300).size(), 308u) << "long results are not cut";

    // Refused: a wrong kind, too few or too many arguments, or an invalid format gives no text.
    EXPECT_EQ(FormatChecked("X %s Y %d", {12, 34}), std::nullopt);
    EXPECT_EQ(FormatChecked("X %d Y %d", {12}), std::nullopt);
    EXPECT_EQ(FormatChecked("X %d", {12, 34}), std::nullopt);
    // Integers and floating point aren't converted into each other, in either direction: 2.5 is
    // refused for %d and 2 for %f.
    EXPECT_EQ(FormatChecked("%d", {2.5}), std::nullopt);
    EXPECT_EQ(FormatChecked("%f", {2}), std::nullopt);
    EXPECT_EQ(FormatChecked("%n", {2}), std::nullopt);
    // Where FormatChecked reports a refusal as nullopt, FormatText gives an empty text.
    EXPECT_EQ(FormatText("%s", 5), "");
}

TEST(Format, NumbersIgnoreTheProcessLocale) {
    // The results are declared out here because the locale object lives only in the inner block;
    // they are checked after it has gone.
    char probe[16] = "";
    std::string withComma;
    bool active = false;
    {
        vaztest::cDecimalCommaLocale comma;
        active = comma.Active();
        // A plain snprintf serves as the control: unless it writes a comma, a point in
        // FormatText's result proves nothing.
        std::snprintf(probe, sizeof probe, "%0.1f", 23.5);
        withComma = FormatText("%0.01f %s|%0.03f, ", 23.456, "K", 1.5);
    }
    if (!active) GTEST_SKIP() << "no decimal-comma locale can be made here";
    ASSERT_STREQ(probe, "23,5") << "the process locale writes a comma";
    EXPECT_EQ(withComma, "23.5 K|1.500, ");
}

} // namespace
