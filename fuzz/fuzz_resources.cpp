// Fuzzes what reads a language library's bytes: the ELF section finder and the resource blob parser.
// Whatever the parser accepts must write and read back unchanged.
#include "sys/resources.h"

#include <cstdlib>

namespace {

// A well-formed blob with every kind of resource; inputs are also applied to it as byte edits, so that
// the fuzzer reaches deep into the payloads from the first run.
const std::vector<std::uint8_t>& SampleBlob() {
    static const std::vector<std::uint8_t> blob = [] {
        S_ResourceData d;
        d.strings = {{1, "X %d Y %d"}, {1156, "USA"}};
        S_MenuItem item{S_MenuItem::Kind::Item, 57601, RES_MENU_GRAYED, "&Open", {}};
        S_MenuItem separator{S_MenuItem::Kind::Separator, 0, 0, "", {}};
        d.menus[149].items = {{S_MenuItem::Kind::Popup, 0, 0, "&File", {item, separator}}};
        S_DialogTemplate dialog;
        dialog.caption = "Language";
        dialog.fontFace = "MS Shell Dlg";
        dialog.controls = {{"Button", "OK", 0, 1, 129, 7, 50, 14, 0x50010001, 0, 0}};
        d.dialogs[144] = dialog;
        d.icons[149] = {0, 0, 1, 0, 1, 0, 1, 1, 0, 0, 1, 0, 32, 0, 4, 0, 0, 0, 22, 0, 0, 0, 1, 2, 3, 4};
        std::vector<std::uint8_t> bmp(58, 0);
        bmp[0] = 'B', bmp[1] = 'M', bmp[10] = 54, bmp[14] = 40;
        d.bitmaps[176] = bmp;
        d.toolBars[149] = {16, 15, {57601, 0, 57664}};
        S_VersionInfo v;
        v.stringTables = {{"080904e4", {{"FileVersion", "1.0.0.17"}}}};
        v.translations = {{0x809, 1252}};
        d.versions[1] = v;
        std::vector<std::uint8_t> b;
        if (!WriteResourceBlob(d, b)) std::abort();
        return b;
    }();
    return blob;
}

void ParseAndCheck(std::span<const std::uint8_t> blob) {
    S_ResourceData data;
    if (!ParseResourceBlob(blob, data)) return;
    std::vector<std::uint8_t> again;
    if (!WriteResourceBlob(data, again)) std::abort();
    S_ResourceData back;
    if (!ParseResourceBlob(again, back) || !(back == data)) std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> input(data, size);
    ParseAndCheck(input);

    std::span<const std::uint8_t> section;
    if (FindElfSection(input, kResourceSectionName, section)) ParseAndCheck(section);

    // With the checksum mended the fuzzer reaches the structure without forging a CRC.
    std::vector<std::uint8_t> sealed(input.begin(), input.end());
    SealResourceBlob(sealed);
    ParseAndCheck(sealed);

    std::vector<std::uint8_t> edited = SampleBlob();
    for (std::size_t i = 0; i < size; ++i) edited[i % edited.size()] ^= data[i];
    SealResourceBlob(edited);
    ParseAndCheck(edited);
    return 0;
}
