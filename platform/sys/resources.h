// A module's resources (strings, menus, dialog templates, toolbars, icons, bitmaps, cursors and the
// version block) and their one binary form, the resource blob: written by the resource compiler,
// read by the program for its own module and for a language library. Standard C++ only.
//
// Blob layout, all numbers little-endian:
//   header   magic "VAZRES\0\x1a", u16 version, u16 header size (24), u32 total size,
//            u32 entry count, u32 CRC-32 of every byte after the header
//   entries  count x { u16 type, u16 zero, u32 id, u32 offset, u32 size }, strictly ascending by
//            (type, id); payloads follow the entry table in entry order, back to back
//   payloads per type (see resources.cpp); texts are u32 length + UTF-8 bytes
// A blob is accepted only as a whole: every offset, count, length, text and nesting is checked.
#pragma once

#include "sys/utf8.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

enum class ResourceType : std::uint16_t {
    String = 1,
    Menu = 2,
    Dialog = 3,
    Icon = 4,
    Bitmap = 5,
    Cursor = 6,
    ToolBar = 7,
    Version = 8,
};

// Menu item flags (the values of the classic MF_ flags).
enum : std::uint32_t {
    RES_MENU_GRAYED = 0x0001,
    RES_MENU_INACTIVE = 0x0002,
    RES_MENU_CHECKED = 0x0008,
    RES_MENU_MENUBARBREAK = 0x0020,
    RES_MENU_MENUBREAK = 0x0040,
    RES_MENU_HELP = 0x4000,
};

struct S_MenuItem {
    enum class Kind : std::uint8_t { Item = 1, Popup = 2, Separator = 3 };
    Kind kind = Kind::Item;
    std::uint32_t id = 0; // command id of an item; 0 for popups and separators
    std::uint32_t flags = 0;
    std::string text; // as written in the script: "&" marks the access key, "&&" is a literal "&"
    std::vector<S_MenuItem> children; // a popup's items
    bool operator==(const S_MenuItem&) const = default;
};

struct S_Menu {
    std::vector<S_MenuItem> items; // the menu bar's entries
    bool operator==(const S_Menu&) const = default;
};

struct S_DialogControl {
    std::string className; // "Button", "Edit", "Static", "ComboBox", "ListBox", "ScrollBar" or other
    std::string text;      // caption text
    std::uint32_t textResourceId = 0; // non-zero: the text names a resource (icon or bitmap of a picture)
    std::int32_t id = -1;             // -1 for IDC_STATIC
    std::int16_t x = 0, y = 0, cx = 0, cy = 0; // dialog units
    std::uint32_t style = 0, exStyle = 0, helpId = 0;
    bool operator==(const S_DialogControl&) const = default;
};

struct S_DialogTemplate {
    std::uint32_t style = 0, exStyle = 0, helpId = 0;
    std::int16_t x = 0, y = 0, cx = 0, cy = 0; // dialog units
    std::string caption;
    std::string className;
    std::uint32_t menuId = 0;
    std::uint16_t pointSize = 0; // 0: no font given
    std::uint16_t weight = 0;
    std::uint8_t italic = 0, charset = 0;
    std::string fontFace;
    std::vector<S_DialogControl> controls;
    bool operator==(const S_DialogTemplate&) const = default;
};

struct S_ToolBar {
    std::uint16_t buttonWidth = 0, buttonHeight = 0;
    std::vector<std::uint32_t> buttons; // command ids left to right; 0 is a separator
    bool operator==(const S_ToolBar&) const = default;
};

struct S_VersionStringTable {
    std::string key; // language and code page in hex, e.g. "080904e4"
    std::vector<std::pair<std::string, std::string>> values;
    bool operator==(const S_VersionStringTable&) const = default;
};

struct S_VersionInfo {
    std::uint16_t fileVersion[4] = {0, 0, 0, 0};
    std::uint16_t productVersion[4] = {0, 0, 0, 0};
    std::uint32_t fileFlagsMask = 0, fileFlags = 0, fileOS = 0, fileType = 0, fileSubtype = 0;
    std::vector<S_VersionStringTable> stringTables;
    std::vector<std::pair<std::uint16_t, std::uint16_t>> translations; // language id, code page
    bool operator==(const S_VersionInfo&) const = default;
};

// Everything one module carries, keyed by resource id (1..65535; strings 0..65535).
struct S_ResourceData {
    std::map<std::uint32_t, std::string> strings;
    std::map<std::uint32_t, S_Menu> menus;
    std::map<std::uint32_t, S_DialogTemplate> dialogs;
    std::map<std::uint32_t, std::vector<std::uint8_t>> icons;   // ".ico" file bytes
    std::map<std::uint32_t, std::vector<std::uint8_t>> bitmaps; // ".bmp" file bytes
    std::map<std::uint32_t, std::vector<std::uint8_t>> cursors; // ".cur" file bytes
    std::map<std::uint32_t, S_ToolBar> toolBars;
    std::map<std::uint32_t, S_VersionInfo> versions;
    bool operator==(const S_ResourceData&) const = default;
};

// Limits that the writer and the parser both keep.
inline constexpr std::size_t kMaxResourceBlobSize = 16u << 20;
inline constexpr std::size_t kMaxResourceText = 64u << 10;
inline constexpr std::size_t kMaxMenuDepth = 8;
inline constexpr std::size_t kMaxListItems = 4096; // menu items, controls, buttons, version values
inline constexpr std::uint16_t kResourceBlobVersion = 1;
inline constexpr std::size_t kResourceBlobHeaderSize = 24;

// The blob of the data. Fails (false, with a reason) on data that the parser would refuse: an id out
// of range, a text that is not UTF-8 or too long, a menu too deep, too many items, a picture whose
// bytes are not of its kind, or a blob over the size limit.
bool WriteResourceBlob(const S_ResourceData& data, std::vector<std::uint8_t>& blob,
                       std::string* error = nullptr);

// Parses and checks a whole blob; on any fault returns false with a reason and leaves out empty.
bool ParseResourceBlob(std::span<const std::uint8_t> blob, S_ResourceData& out, std::string* error = nullptr);

// CRC-32 (IEEE) over the bytes after the header, and re-sealing a blob's checksum in place (the
// writer seals; tests and the fuzz target reseal edited blobs so that their structure is checked).
std::uint32_t ResourceCrc32(std::span<const std::uint8_t> bytes);
void SealResourceBlob(std::span<std::uint8_t> blob);

// Finds a named, allocated and read-only section in the bytes of an ELF file of this machine's class
// and byte order; every header, offset and name is bounds-checked. False with a reason otherwise.
bool FindElfSection(std::span<const std::uint8_t> file, std::string_view name,
                    std::span<const std::uint8_t>& section, std::string* error = nullptr);

// Name of the section of a language library that holds its resource blob.
inline constexpr std::string_view kResourceSectionName = ".dezres";
