// The resource blob: writer, checking parser, CRC-32, UTF-8 check and the ELF section finder.
//
// Payloads:
//   String   the UTF-8 text itself
//   Menu     item list; an item list is u32 count + count x item; an item is u8 kind, u32 id, u32 flags,
//            text, and for a popup its own item list
//   Dialog   u32 style, exStyle, helpId; i16 x, y, cx, cy; text caption; text class; u32 menu;
//            u16 point size, u16 weight, u8 italic, u8 charset; text face; u32 count + count x control
//            (text class, text, u32 text resource id, i32 id, i16 x, y, cx, cy, u32 style, exStyle, helpId)
//   ToolBar  u16 width, u16 height, u32 count + count x u32 command id
//   Version  u16 x 4 file version, u16 x 4 product version, u32 flags mask, flags, OS, type, subtype;
//            u32 count + count x (text key, u32 count + count x (text name, text value));
//            u32 count + count x (u16 language, u16 code page)
//   Icon, Bitmap, Cursor  the file's bytes, checked for their kind's header and directory
// Every payload must be consumed exactly.
#include "resources.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace {

// Starts the header that WriteResourceBlob emits: magic at 0, u16 version at 8, u16 header size at
// 10, u32 total size at 12, u32 entry count at 16, u32 checksum at 20. That makes 24 bytes, and
// kResourceBlobHeaderSize must agree, as the payload offsets are computed from it.
constexpr std::array<std::uint8_t, 8> kMagic = {'V', 'A', 'Z', 'R', 'E', 'S', 0, 0x1a};
// One entry is u16 type, u16 zero, u32 id, u32 payload offset from the start of the blob, and u32
// payload size.
constexpr std::size_t kEntrySize = 16;
// Writer and parser both hold ids to this limit, although an entry stores 32 bits.
constexpr std::uint32_t kMaxId = 0xFFFF;

// Callers may pass no error text; the reason is then dropped and only the false result remains.
void SetError(std::string* error, std::string text) {
    if (error) *error = std::move(text);
}

// ---------------------------------------------------------------------------------------------------------
// Writing

class cByteWriter {
public:
    // Keeps a reference and appends to it, so the vector must outlive the writer.
    explicit cByteWriter(std::vector<std::uint8_t>& out) : m_Out(out) {}
    void U8(std::uint8_t v) { m_Out.push_back(v); }
    // Low byte first, whatever the machine's own order: 0x1234 is stored as 34 12. U32 builds on
    // this, and GetU16 and GetU32 undo it.
    void U16(std::uint16_t v) {
        U8(static_cast<std::uint8_t>(v));
        U8(static_cast<std::uint8_t>(v >> 8));
    }
    void U32(std::uint32_t v) {
        U16(static_cast<std::uint16_t>(v));
        U16(static_cast<std::uint16_t>(v >> 16));
    }
    // The cast keeps the bit pattern, so -1 is stored as 0xFFFF and cByteReader::I16 turns it back
    // into -1.
    void I16(std::int16_t v) { U16(static_cast<std::uint16_t>(v)); }
    void I32(std::int32_t v) { U32(static_cast<std::uint32_t>(v)); }
    // The length counts bytes, not characters, and no terminator is stored. Texts must have passed
    // cDataChecker::Text first, since nothing is checked here.
    void Text(const std::string& s) {
        U32(static_cast<std::uint32_t>(s.size()));
        Bytes(s);
    }
    void Bytes(std::string_view s) { m_Out.insert(m_Out.end(), s.begin(), s.end()); }
    void Bytes(const std::vector<std::uint8_t>& b) { m_Out.insert(m_Out.end(), b.begin(), b.end()); }

private:
    std::vector<std::uint8_t>& m_Out;
};

// Builds the value from single bytes, so p needs no alignment. The caller must know that both
// bytes exist; the wider readers below ask the same for 4 and 8 bytes.
std::uint16_t GetU16(const std::uint8_t* p) {
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}
std::uint32_t GetU32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(GetU16(p)) | (static_cast<std::uint32_t>(GetU16(p + 2)) << 16);
}
std::uint64_t GetU64(const std::uint8_t* p) {
    return static_cast<std::uint64_t>(GetU32(p)) | (static_cast<std::uint64_t>(GetU32(p + 4)) << 32);
}
// Overwrites four bytes in place, where cByteWriter can only append; the checksum needs this
// because it is known last.
void PutU32(std::uint8_t* p, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// Icon and cursor files: a 6-byte header (0, type, count) and count 16-byte entries, each naming an
// image (u32 size at +8, u32 offset at +12) that lies inside the file.
bool IconDirectoryOk(std::span<const std::uint8_t> b, std::uint16_t type) {
    if (b.size() < 6 || GetU16(b.data()) != 0 || GetU16(b.data() + 2) != type) return false;
    const std::size_t count = GetU16(b.data() + 4);
    // Two images, for example, need 6 + 32 = 38 bytes for the directory alone.
    if (count == 0 || 6 + 16 * count > b.size()) return false;
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint8_t* e = b.data() + 6 + 16 * i;
        // Widened to 64 bits so that the sum of two 32-bit values below cannot wrap round to a
        // small number.
        const std::uint64_t size = GetU32(e + 8), offset = GetU32(e + 12);
        // An image may not start inside the directory: with two entries the lowest offset accepted
        // is 38.
        if (size == 0 || offset < 6 + 16 * count || offset + size > b.size()) return false;
    }
    return true;
}

// A ".bmp" file: "BM", a file header of 14 bytes, an info header whose size lies inside the file, and
// pixel data starting inside the file.
bool BitmapHeaderOk(std::span<const std::uint8_t> b) {
    // 26 is the 14-byte file header plus the smallest info header of 12, so the reads at 10 and 14
    // stay inside the file.
    if (b.size() < 26 || b[0] != 'B' || b[1] != 'M') return false;
    const std::uint64_t pixels = GetU32(b.data() + 10), info = GetU32(b.data() + 14);
    // With the common info header of 40 bytes, the pixel data can start at 54 at the earliest. The
    // gap up to the pixels may be larger, as a colour table lies there.
    return info >= 12 && 14 + info <= b.size() && pixels >= 14 + info && pixels <= b.size();
}

// Shared by WriteResourceBlob and ReadPayload, so a picture is judged by the same test on both
// sides.
bool PictureOk(ResourceType type, std::span<const std::uint8_t> b) {
    switch (type) {
    case ResourceType::Icon:
        return IconDirectoryOk(b, 1);
    case ResourceType::Cursor:
        return IconDirectoryOk(b, 2);
    case ResourceType::Bitmap:
        return BitmapHeaderOk(b);
    default:
        return false;
    }
}

// Used in error texts only. A value outside the enumeration falls through the switch to the
// general word.
const char* TypeName(ResourceType type) {
    switch (type) {
    case ResourceType::String:
        return "string";
    case ResourceType::Menu:
        return "menu";
    case ResourceType::Dialog:
        return "dialog";
    case ResourceType::Icon:
        return "icon";
    case ResourceType::Bitmap:
        return "bitmap";
    case ResourceType::Cursor:
        return "cursor";
    case ResourceType::ToolBar:
        return "toolbar";
    case ResourceType::Version:
        return "version";
    }
    return "resource";
}

// Checks what the parser will check, so that the writer never makes a blob the parser refuses.
class cDataChecker {
public:
    // Set by the latest failed check and not cleared by a success, so it has meaning only right
    // after a check returned false.
    std::string problem;

    bool Text(const std::string& s, const char* what) {
        if (s.size() > kMaxResourceText) return Fail(std::string(what) + ": text too long");
        if (!IsValidUtf8(s)) return Fail(std::string(what) + ": text is not UTF-8");
        return true;
    }
    bool Count(std::size_t n, const char* what) {
        // Fail returns false, so this both records the problem and gives the result.
        return n <= kMaxListItems || Fail(std::string(what) + ": too many items");
    }
    // The top list has depth 1, as in ReadItems. The limit bounds the recursion here and later in
    // WriteItems, which has no test of its own.
    bool Items(const std::vector<S_MenuItem>& items, std::size_t depth) {
        if (depth > kMaxMenuDepth) return Fail("menu nested too deeply");
        if (!Count(items.size(), "menu")) return false;
        for (const auto& item : items) {
            // An enumeration variable can hold a value that is none of its names, and ReadItems
            // would refuse such a kind.
            if (item.kind != S_MenuItem::Kind::Item && item.kind != S_MenuItem::Kind::Popup &&
                item.kind != S_MenuItem::Kind::Separator)
                return Fail("menu item of unknown kind");
            if (!Text(item.text, "menu")) return false;
            // WriteItems stores children for popups only, so children of another kind would be
            // lost without notice.
            if (item.kind != S_MenuItem::Kind::Popup && !item.children.empty())
                return Fail("menu item with children");
            if (!Items(item.children, depth + 1)) return false;
        }
        return true;
    }

private:
    bool Fail(std::string text) {
        problem = std::move(text);
        return false;
    }
};

// Payloads are encoded in full before the blob is laid out, because the entry table comes first
// and needs their sizes.
struct S_Entry {
    ResourceType type;
    std::uint32_t id;
    std::vector<std::uint8_t> payload;
};

void WriteItems(cByteWriter& w, const std::vector<S_MenuItem>& items) {
    w.U32(static_cast<std::uint32_t>(items.size()));
    for (const auto& item : items) {
        w.U8(static_cast<std::uint8_t>(item.kind));
        w.U32(item.id);
        w.U32(item.flags);
        w.Text(item.text);
        // No flag marks the nested list; ReadItems knows from the kind that one follows. A popup
        // without children still writes its count of 0.
        if (item.kind == S_MenuItem::Kind::Popup) WriteItems(w, item.children);
    }
}

// The order and width of these fields are the format: ReadDialog reads them back one for one, so a
// change here needs the same change there and a new kResourceBlobVersion.
std::vector<std::uint8_t> DialogPayload(const S_DialogTemplate& d) {
    std::vector<std::uint8_t> out;
    cByteWriter w(out);
    w.U32(d.style);
    w.U32(d.exStyle);
    w.U32(d.helpId);
    w.I16(d.x);
    w.I16(d.y);
    w.I16(d.cx);
    w.I16(d.cy);
    w.Text(d.caption);
    w.Text(d.className);
    w.U32(d.menuId);
    w.U16(d.pointSize);
    w.U16(d.weight);
    w.U8(d.italic);
    w.U8(d.charset);
    w.Text(d.fontFace);
    w.U32(static_cast<std::uint32_t>(d.controls.size()));
    for (const auto& c : d.controls) {
        w.Text(c.className);
        w.Text(c.text);
        w.U32(c.textResourceId);
        w.I32(c.id);
        w.I16(c.x);
        w.I16(c.y);
        w.I16(c.cx);
        w.I16(c.cy);
        w.U32(c.style);
        w.U32(c.exStyle);
        w.U32(c.helpId);
    }
    return out;
}

// ReadVersion mirrors this order. The number arrays carry no count, so their lengths are part of
// the format, while each list below is preceded by its own count.
std::vector<std::uint8_t> VersionPayload(const S_VersionInfo& v) {
    std::vector<std::uint8_t> out;
    cByteWriter w(out);
    for (auto x : v.fileVersion) w.U16(x);
    for (auto x : v.productVersion) w.U16(x);
    w.U32(v.fileFlagsMask);
    w.U32(v.fileFlags);
    w.U32(v.fileOS);
    w.U32(v.fileType);
    w.U32(v.fileSubtype);
    w.U32(static_cast<std::uint32_t>(v.stringTables.size()));
    for (const auto& t : v.stringTables) {
        w.Text(t.key);
        w.U32(static_cast<std::uint32_t>(t.values.size()));
        for (const auto& [name, value] : t.values) {
            w.Text(name);
            w.Text(value);
        }
    }
    w.U32(static_cast<std::uint32_t>(v.translations.size()));
    for (const auto& [lang, cp] : v.translations) {
        w.U16(lang);
        w.U16(cp);
    }
    return out;
}

// ---------------------------------------------------------------------------------------------------------
// Reading

class cByteReader {
public:
    // Views the bytes without copying them, so they must outlive the reader. Text returns copies.
    explicit cByteReader(std::span<const std::uint8_t> b) : m_B(b) {}
    // Failure is sticky: after the first bad read the later ones give 0 or empty text and move no
    // further. Callers can therefore read a whole record and test once at its end.
    bool ok() const { return m_Ok; }
    bool AtEnd() const { return m_Pos == m_B.size(); }
    // Cannot wrap below zero, since m_Pos moves only after a check against this very value.
    std::size_t Remaining() const { return m_B.size() - m_Pos; }

    // Take moves the position first, so the value lies just behind it: a U16 at position 4 moves
    // to 6 and reads bytes 4 and 5.
    std::uint8_t U8() { return Take(1) ? m_B[m_Pos - 1] : 0; }
    std::uint16_t U16() { return Take(2) ? GetU16(m_B.data() + m_Pos - 2) : 0; }
    std::uint32_t U32() { return Take(4) ? GetU32(m_B.data() + m_Pos - 4) : 0; }
    std::int16_t I16() { return static_cast<std::int16_t>(U16()); }
    std::int32_t I32() { return static_cast<std::int32_t>(U32()); }
    std::string Text() {
        const std::uint32_t n = U32();
        if (!m_Ok) return {};
        // Tested before the string is made, so a damaged length causes neither a large allocation
        // nor a read past the end.
        if (n > kMaxResourceText || n > Remaining()) return Fail();
        std::string s(reinterpret_cast<const char*>(m_B.data() + m_Pos), n);
        m_Pos += n;
        if (!IsValidUtf8(s)) return Fail();
        return s;
    }
    // A list count, refused when over the limit or when the rest cannot hold count items of at least
    // minItemSize bytes (so that a damaged count never makes a large allocation).
    std::size_t Count(std::size_t minItemSize) {
        const std::uint32_t n = U32();
        if (!m_Ok) return 0;
        // The product is formed in 64 bits. A count of 1000 with items of 4 bytes needs 4000
        // bytes, so with 100 left it is refused.
        if (n > kMaxListItems || static_cast<std::uint64_t>(n) * minItemSize > Remaining()) {
            Fail();
            return 0;
        }
        return n;
    }
    // Returns an empty string so that Text can fail in one statement. ReadItems and the other
    // readers see the failure through ok().
    std::string Fail() {
        m_Ok = false;
        return {};
    }

private:
    bool Take(std::size_t n) {
        // Compares with what is left instead of adding to m_Pos, so no sum can overflow.
        if (!m_Ok || n > Remaining()) {
            m_Ok = false;
            return false;
        }
        m_Pos += n;
        return true;
    }
    std::span<const std::uint8_t> m_B;
    std::size_t m_Pos = 0;
    bool m_Ok = true;
};

bool ReadItems(cByteReader& r, std::vector<S_MenuItem>& items, std::size_t depth) {
    // Nesting comes from the data, so this bound keeps a damaged blob from recursing without end.
    if (depth > kMaxMenuDepth) return false;
    // The smallest item is 13 bytes: kind 1, id 4, flags 4 and the length of an empty text 4.
    const std::size_t n = r.Count(13);
    for (std::size_t i = 0; i < n && r.ok(); ++i) {
        S_MenuItem item;
        const std::uint8_t kind = r.U8();
        // Checked before the cast, so that no unknown kind enters the menu. A failed read gives 0
        // and is refused here too. After this return ok() may still be true, so callers must heed
        // the result itself.
        if (kind < 1 || kind > 3) return false;
        item.kind = static_cast<S_MenuItem::Kind>(kind);
        item.id = r.U32();
        item.flags = r.U32();
        item.text = r.Text();
        if (item.kind == S_MenuItem::Kind::Popup && !ReadItems(r, item.children, depth + 1)) return false;
        items.push_back(std::move(item));
    }
    return r.ok();
}

bool ReadMenu(std::span<const std::uint8_t> p, S_Menu& menu) {
    cByteReader r(p);
    // AtEnd refuses a payload with bytes left over after a well-formed list.
    return ReadItems(r, menu.items, 1) && r.AtEnd();
}

// Reads straight through without testing each field. A short payload fills the rest with zeros and
// the test at the end rejects it; d is then half filled, and ParseResourceBlob discards it.
bool ReadDialog(std::span<const std::uint8_t> p, S_DialogTemplate& d) {
    cByteReader r(p);
    d.style = r.U32();
    d.exStyle = r.U32();
    d.helpId = r.U32();
    d.x = r.I16();
    d.y = r.I16();
    d.cx = r.I16();
    d.cy = r.I16();
    d.caption = r.Text();
    d.className = r.Text();
    d.menuId = r.U32();
    d.pointSize = r.U16();
    d.weight = r.U16();
    d.italic = r.U8();
    d.charset = r.U8();
    d.fontFace = r.Text();
    const std::size_t n = r.Count(40);
    for (std::size_t i = 0; i < n && r.ok(); ++i) {
        S_DialogControl c;
        c.className = r.Text();
        c.text = r.Text();
        c.textResourceId = r.U32();
        c.id = r.I32();
        c.x = r.I16();
        c.y = r.I16();
        c.cx = r.I16();
        c.cy = r.I16();
        c.style = r.U32();
        c.exStyle = r.U32();
        c.helpId = r.U32();
        d.controls.push_back(std::move(c));
    }
    return r.ok() && r.AtEnd();
}

bool ReadToolBar(std::span<const std::uint8_t> p, S_ToolBar& t) {
    cByteReader r(p);
    t.buttonWidth = r.U16();
    t.buttonHeight = r.U16();
    // Each button is one u32, so the count must fit into what is left divided by 4.
    const std::size_t n = r.Count(4);
    for (std::size_t i = 0; i < n && r.ok(); ++i) t.buttons.push_back(r.U32());
    return r.ok() && r.AtEnd();
}

bool ReadVersion(std::span<const std::uint8_t> p, S_VersionInfo& v) {
    cByteReader r(p);
    for (auto& x : v.fileVersion) x = r.U16();
    for (auto& x : v.productVersion) x = r.U16();
    v.fileFlagsMask = r.U32();
    v.fileFlags = r.U32();
    v.fileOS = r.U32();
    v.fileType = r.U32();
    v.fileSubtype = r.U32();
    // The smallest table is 8 bytes, an empty key's length and a value count of 0. A name and
    // value pair has the same minimum, two empty texts.
    const std::size_t tables = r.Count(8);
    for (std::size_t i = 0; i < tables && r.ok(); ++i) {
        S_VersionStringTable t;
        t.key = r.Text();
        const std::size_t values = r.Count(8);
        for (std::size_t j = 0; j < values && r.ok(); ++j) {
            // Read into locals one after the other: as arguments of one call, the two reads could
            // run in either order and swap name and value.
            std::string name = r.Text();
            std::string value = r.Text();
            t.values.emplace_back(std::move(name), std::move(value));
        }
        v.stringTables.push_back(std::move(t));
    }
    const std::size_t translations = r.Count(4);
    for (std::size_t i = 0; i < translations && r.ok(); ++i) {
        // Separate statements again, to fix the order of the two reads.
        const std::uint16_t lang = r.U16();
        const std::uint16_t cp = r.U16();
        v.translations.emplace_back(lang, cp);
    }
    return r.ok() && r.AtEnd();
}

bool ReadPayload(ResourceType type, std::uint32_t id, std::span<const std::uint8_t> p, S_ResourceData& out) {
    switch (type) {
    case ResourceType::String: {
        // A string payload has no length of its own; the entry's size is its length, and an empty
        // string is a payload of 0 bytes.
        if (p.size() > kMaxResourceText) return false;
        std::string s(reinterpret_cast<const char*>(p.data()), p.size());
        if (!IsValidUtf8(s)) return false;
        out.strings.emplace(id, std::move(s));
        return true;
    }
    case ResourceType::Menu:
        // The subscript creates the map entry before the payload is read. A failed read leaves it
        // behind, so the caller must clear out, as ParseResourceBlob does.
        return ReadMenu(p, out.menus[id]);
    case ResourceType::Dialog:
        return ReadDialog(p, out.dialogs[id]);
    case ResourceType::ToolBar:
        return ReadToolBar(p, out.toolBars[id]);
    case ResourceType::Version:
        return ReadVersion(p, out.versions[id]);
    case ResourceType::Icon:
    case ResourceType::Bitmap:
    case ResourceType::Cursor: {
        if (!PictureOk(type, p)) return false;
        auto& map = type == ResourceType::Icon     ? out.icons
                    : type == ResourceType::Bitmap ? out.bitmaps
                                                   : out.cursors;
        // The bytes are copied, so the parsed data does not depend on the blob staying in memory.
        map.emplace(id, std::vector<std::uint8_t>(p.begin(), p.end()));
        return true;
    }
    }
    return false;
}

} // namespace

// ---------------------------------------------------------------------------------------------------------

std::uint32_t ResourceCrc32(std::span<const std::uint8_t> bytes) {
    // Built once, on the first call; C++ makes this initialisation safe when several threads
    // arrive together.
    static const auto table = [] {
        std::array<std::uint32_t, 256> t{};
        for (std::uint32_t i = 0; i < 256; ++i) {
            std::uint32_t c = i;
            // The reflected form of the common CRC-32 polynomial: bits leave at the low end, so
            // the shift goes right. The text "123456789" gives 0xCBF43926.
            for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[i] = c;
        }
        return t;
    }();
    // Starting from all ones makes leading zero bytes count. For empty input this and the final
    // inversion cancel out, giving 0.
    std::uint32_t crc = 0xFFFFFFFFu;
    for (std::uint8_t b : bytes) crc = table[(crc ^ b) & 0xFF] ^ (crc >> 8);
    return crc ^ 0xFFFFFFFFu;
}

void SealResourceBlob(std::span<std::uint8_t> blob) {
    if (blob.size() < kResourceBlobHeaderSize) return;
    // Covers only what follows the header, so the checksum does not include itself. Any later
    // change to the entry table or the payloads needs a new call; header fields can change without
    // one.
    PutU32(blob.data() + 20, ResourceCrc32(blob.subspan(kResourceBlobHeaderSize)));
}

bool WriteResourceBlob(const S_ResourceData& data, std::vector<std::uint8_t>& blob, std::string* error) {
    // Cleared at once and not written until all checks have passed, so after a failure the blob is
    // empty.
    blob.clear();
    cDataChecker check;
    std::vector<S_Entry> entries;
    auto badId = [&](ResourceType type, std::uint32_t id) {
        SetError(error, std::string(TypeName(type)) + " " + std::to_string(id) + ": id out of range");
        return false;
    };
    auto fail = [&](ResourceType type, std::uint32_t id) {
        SetError(error, std::string(TypeName(type)) + " " + std::to_string(id) + ": " + check.problem);
        return false;
    };

    for (const auto& [id, text] : data.strings) {
        // Strings may have id 0; the other types below refuse it, and the parser makes the same
        // distinction.
        if (id > kMaxId) return badId(ResourceType::String, id);
        if (!check.Text(text, "string")) return fail(ResourceType::String, id);
        entries.push_back({ResourceType::String, id, {text.begin(), text.end()}});
    }
    for (const auto& [id, menu] : data.menus) {
        if (id == 0 || id > kMaxId) return badId(ResourceType::Menu, id);
        // Must come before WriteItems, which relies on the depth, the counts and the texts being
        // within limits.
        if (!check.Items(menu.items, 1)) return fail(ResourceType::Menu, id);
        S_Entry e{ResourceType::Menu, id, {}};
        cByteWriter w(e.payload);
        WriteItems(w, menu.items);
        entries.push_back(std::move(e));
    }
    for (const auto& [id, d] : data.dialogs) {
        if (id == 0 || id > kMaxId) return badId(ResourceType::Dialog, id);
        bool ok = check.Text(d.caption, "caption") && check.Text(d.className, "class") &&
                  check.Text(d.fontFace, "font") && check.Count(d.controls.size(), "dialog");
        // "ok &&" skips the remaining checks after a failure, so check.problem still names the
        // first one.
        for (const auto& c : d.controls)
            ok = ok && check.Text(c.className, "control class") && check.Text(c.text, "control text");
        if (!ok) return fail(ResourceType::Dialog, id);
        entries.push_back({ResourceType::Dialog, id, DialogPayload(d)});
    }
    // The three picture kinds share one map type, so one loop serves them; their payload is the
    // file's bytes unchanged.
    const std::pair<ResourceType, const std::map<std::uint32_t, std::vector<std::uint8_t>>*> pictures[] = {
        {ResourceType::Icon, &data.icons},
        {ResourceType::Bitmap, &data.bitmaps},
        {ResourceType::Cursor, &data.cursors}};
    for (const auto& [type, map] : pictures) {
        for (const auto& [id, bytes] : *map) {
            if (id == 0 || id > kMaxId) return badId(type, id);
            if (!PictureOk(type, bytes)) {
                SetError(error, std::string(TypeName(type)) + " " + std::to_string(id) +
                                    ": not a valid file of its kind");
                return false;
            }
            entries.push_back({type, id, bytes});
        }
    }
    for (const auto& [id, t] : data.toolBars) {
        if (id == 0 || id > kMaxId) return badId(ResourceType::ToolBar, id);
        if (!check.Count(t.buttons.size(), "toolbar")) return fail(ResourceType::ToolBar, id);
        S_Entry e{ResourceType::ToolBar, id, {}};
        cByteWriter w(e.payload);
        w.U16(t.buttonWidth);
        w.U16(t.buttonHeight);
        w.U32(static_cast<std::uint32_t>(t.buttons.size()));
        for (auto b : t.buttons) w.U32(b);
        entries.push_back(std::move(e));
    }
    for (const auto& [id, v] : data.versions) {
        if (id == 0 || id > kMaxId) return badId(ResourceType::Version, id);
        bool ok =
            check.Count(v.stringTables.size(), "version") && check.Count(v.translations.size(), "version");
        // As for dialogs, the first problem found is the one reported, even though the loops run
        // on.
        for (const auto& t : v.stringTables) {
            ok = ok && check.Text(t.key, "version key") && check.Count(t.values.size(), "version");
            for (const auto& [name, value] : t.values)
                ok = ok && check.Text(name, "version name") && check.Text(value, "version value");
        }
        if (!ok) return fail(ResourceType::Version, id);
        entries.push_back({ResourceType::Version, id, VersionPayload(v)});
    }

    // The entries were collected kind by kind in the order of the code above. The parser demands
    // rising type numbers, and rising ids within a type, so the sort must stay even if that order
    // changes.
    std::sort(entries.begin(), entries.end(), [](const S_Entry& a, const S_Entry& b) {
        return std::pair(a.type, a.id) < std::pair(b.type, b.id);
    });
    // Summed in 64 bits and tested against the limit before anything is narrowed to the 32-bit
    // fields below.
    std::uint64_t total = kResourceBlobHeaderSize + kEntrySize * entries.size();
    for (const auto& e : entries) total += e.payload.size();
    if (total > kMaxResourceBlobSize) {
        SetError(error, "resources exceed the size limit");
        return false;
    }

    cByteWriter w(blob);
    w.Bytes(std::string_view(reinterpret_cast<const char*>(kMagic.data()), kMagic.size()));
    w.U16(kResourceBlobVersion);
    w.U16(static_cast<std::uint16_t>(kResourceBlobHeaderSize));
    w.U32(static_cast<std::uint32_t>(total));
    w.U32(static_cast<std::uint32_t>(entries.size()));
    w.U32(0); // checksum, sealed below
    // The first payload follows the entry table directly. With two entries it starts at 24 + 32 =
    // 56, and if it has 5 bytes the second starts at 61, with no padding.
    std::uint32_t offset = static_cast<std::uint32_t>(kResourceBlobHeaderSize + kEntrySize * entries.size());
    for (const auto& e : entries) {
        w.U16(static_cast<std::uint16_t>(e.type));
        w.U16(0);
        w.U32(e.id);
        w.U32(offset);
        w.U32(static_cast<std::uint32_t>(e.payload.size()));
        offset += static_cast<std::uint32_t>(e.payload.size());
    }
    // Must run in the same order as the table loop, since the offsets were added up in that order.
    for (const auto& e : entries) w.Bytes(e.payload);
    // Last, because the checksum covers the table and the payloads just written.
    SealResourceBlob(blob);
    return true;
}

bool ParseResourceBlob(std::span<const std::uint8_t> blob, S_ResourceData& out, std::string* error) {
    out = S_ResourceData{};
    // Resets out, so a caller gets either the complete resources or none, never the entries read
    // before the damage.
    auto fail = [&](std::string why) {
        out = S_ResourceData{};
        SetError(error, "damaged resources: " + why);
        return false;
    };
    // Comes first because the header reads below have no bounds check of their own.
    if (blob.size() < kResourceBlobHeaderSize) return fail("shorter than its header");
    if (!std::equal(kMagic.begin(), kMagic.end(), blob.begin())) return fail("wrong magic");
    if (GetU16(blob.data() + 8) != kResourceBlobVersion) return fail("unsupported version");
    if (GetU16(blob.data() + 10) != kResourceBlobHeaderSize) return fail("wrong header size");
    if (blob.size() > kMaxResourceBlobSize) return fail("too large");
    // Exact equality refuses both a cut-off blob and one with something appended.
    if (GetU32(blob.data() + 12) != blob.size()) return fail("size does not match");
    const std::uint64_t count = GetU32(blob.data() + 16);
    // Tested before any entry is read, so accidental damage is reported as such and not as some
    // malformed entry. The structure is still checked in full below, since a matching checksum
    // does not prove a well-formed blob.
    if (ResourceCrc32(blob.subspan(kResourceBlobHeaderSize)) != GetU32(blob.data() + 20))
        return fail("checksum does not match");
    // In 64 bits even the largest 32-bit count times 16 does not wrap.
    const std::uint64_t payloadStart = kResourceBlobHeaderSize + kEntrySize * count;
    if (payloadStart > blob.size()) return fail("entry table exceeds the blob");

    std::uint64_t nextFree = payloadStart;
    std::pair<std::uint16_t, std::uint32_t> previous{0, 0};
    for (std::uint64_t i = 0; i < count; ++i) {
        const std::uint8_t* e = blob.data() + kResourceBlobHeaderSize + kEntrySize * i;
        const std::uint16_t type = GetU16(e);
        const std::uint32_t id = GetU32(e + 4);
        const std::uint64_t offset = GetU32(e + 8), size = GetU32(e + 12);
        const std::string where = "entry " + std::to_string(i);
        if (type < static_cast<std::uint16_t>(ResourceType::String) ||
            type > static_cast<std::uint16_t>(ResourceType::Version))
            return fail(where + ": unknown type");
        if (GetU16(e + 2) != 0) return fail(where + ": reserved field set");
        if (id > kMaxId || (id == 0 && type != static_cast<std::uint16_t>(ResourceType::String)))
            return fail(where + ": id out of range");
        // Strictly rising order also rules out duplicates, so each id that ReadPayload stores is
        // new to its map. For i = 0 there is nothing to compare with.
        if (i > 0 && std::pair(type, id) <= previous) return fail(where + ": not in order or repeated");
        previous = {type, id};
        // Each payload must begin exactly where the one before ended, which excludes gaps and
        // overlaps. Testing the end here makes the subspan below valid.
        if (offset != nextFree || offset + size > blob.size()) return fail(where + ": payload out of place");
        nextFree = offset + size;
        if (!ReadPayload(static_cast<ResourceType>(type), id, blob.subspan(offset, size), out))
            return fail(std::string(TypeName(static_cast<ResourceType>(type))) + " " + std::to_string(id) +
                        ": malformed");
    }
    // With no entries nextFree is still payloadStart, so a blob without resources must end right
    // after its header.
    if (nextFree != blob.size()) return fail("bytes after the last payload");
    return true;
}

// ---------------------------------------------------------------------------------------------------------
// ELF (64-bit, little-endian, the only kind this program runs on)

bool FindElfSection(std::span<const std::uint8_t> file, std::string_view name,
                    std::span<const std::uint8_t>& section, std::string* error) {
    // Emptied first, so a caller does not keep an old section when the search fails.
    section = {};
    auto fail = [&](const char* why) {
        SetError(error, std::string("not a usable library: ") + why);
        return false;
    };
    static_assert(sizeof(void*) == 8, "the section finder reads 64-bit ELF files");
    constexpr std::size_t kEhdrSize = 64, kShdrSize = 64;
    // The fixed header offsets read below, up to 0x3E, lie within these 64 bytes.
    if (file.size() < kEhdrSize) return fail("too short");
    const std::uint8_t* h = file.data();
    if (h[0] != 0x7f || h[1] != 'E' || h[2] != 'L' || h[3] != 'F') return fail("no ELF magic");
    // Byte 4 is the ELF class, 2 for 64-bit; byte 5 is the data encoding, 1 for little-endian,
    // which the GetU readers assume.
    if (h[4] != 2 || h[5] != 1) return fail("not a 64-bit little-endian file");
    const std::uint64_t shoff = GetU64(h + 0x28);
    const std::uint16_t shentsize = GetU16(h + 0x3A);
    const std::uint16_t shnum = GetU16(h + 0x3C);
    const std::uint16_t shstrndx = GetU16(h + 0x3E);
    // ELF files with very many sections store 0 here and keep the real count elsewhere; they are
    // refused as well.
    if (shnum == 0 || shentsize != kShdrSize) return fail("no usable section table");
    // Subtracting from the file size avoids a 64-bit sum that could wrap. The first test must come
    // first, or the subtraction itself would wrap.
    if (shoff > file.size() || static_cast<std::uint64_t>(shnum) * kShdrSize > file.size() - shoff)
        return fail("section table outside the file");
    if (shstrndx >= shnum) return fail("no section name table");
    // Valid only for i below shnum, whose whole table was just shown to lie inside the file; hence
    // the test of shstrndx before the first use.
    auto header = [&](std::size_t i) { return h + shoff + i * kShdrSize; };
    const std::uint8_t* names = header(shstrndx);
    const std::uint64_t namesOffset = GetU64(names + 24), namesSize = GetU64(names + 32);
    if (GetU32(names + 4) != 3 /* SHT_STRTAB */ || namesOffset > file.size() ||
        namesSize > file.size() - namesOffset)
        return fail("section name table outside the file");
    const std::string_view nameTable(reinterpret_cast<const char*>(file.data() + namesOffset), namesSize);

    for (std::size_t i = 0; i < shnum; ++i) {
        const std::uint8_t* s = header(i);
        const std::uint32_t nameIndex = GetU32(s);
        // A name index outside the table skips that section only, so one odd header does not hide
        // the section wanted.
        if (nameIndex >= nameTable.size()) continue;
        const std::size_t end = nameTable.find('\0', nameIndex);
        // The name must end with a zero byte inside the table and match in full: looking for
        // ".res" does not find ".resources".
        if (end == std::string_view::npos || nameTable.substr(nameIndex, end - nameIndex) != name) continue;
        const std::uint32_t type = GetU32(s + 4);
        const std::uint64_t flags = GetU64(s + 8), offset = GetU64(s + 24), size = GetU64(s + 32);
        if (type == 8 /* SHT_NOBITS */) return fail("resource section holds no bytes");
        // Flags of 0x2 pass, loaded and not writable; 0x3 fails as writable and 0 as not loaded
        // with the library.
        if (!(flags & 0x2 /* SHF_ALLOC */) || (flags & 0x1 /* SHF_WRITE */))
            return fail("resource section is not read-only");
        if (offset > file.size() || size > file.size() - offset)
            return fail("resource section outside the file");
        // A view into file, not a copy, so the file's bytes must outlive it. The first section of
        // that name decides: if it fails a test above, the search ends there without trying later
        // ones.
        section = file.subspan(offset, size);
        return true;
    }
    return fail("no resource section");
}
