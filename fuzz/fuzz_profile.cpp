// Fuzzes the settings file reader and editor: any bytes parse, and an edit changes that value alone: it
// reads back as set (or gone), every other value reads back as before, and a value already there changes
// no byte.
#include "app/profile.h"

#include <cstdio>
#include <cstdlib>
#include <map>
#include <utility>

namespace {

using Values = std::map<std::pair<std::string, std::string>, std::string>;

std::string Lower(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

Values ValuesOf(std::string_view text) {
    Values values;
    for (const auto& section : ParseProfile(text))
        for (const auto& [name, value] : section.values) values[{Lower(section.name), Lower(name)}] = value;
    return values;
}

[[noreturn]] void Fail(const char* what) {
    std::fprintf(stderr, "fuzz_profile: %s\n", what);
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    // The first byte picks the edit; the rest is the file.
    const std::uint8_t pick = data[0];
    const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
    const Values before = ValuesOf(text);
    for (const auto& [key, value] : before) (void)ParseProfileInt(value);

    // A section and a name of the file where it has some, else fixed ones.
    std::string section = "Settings", name = "Language";
    if (!before.empty() && (pick & 1)) {
        auto it = before.begin();
        std::advance(it, static_cast<long>((pick >> 1) % before.size()));
        const auto parsed = ParseProfile(text);
        for (const auto& s : parsed)
            if (Lower(s.name) == it->first.first) section = s.name;
        name = it->first.second;
    }
    if (!IsValidProfileName(section, true) || !IsValidProfileName(name, false)) return 0;
    const int kind = (pick >> 5) % 3; // set, remove the value, remove the section
    const std::optional<std::string> value =
        kind == 0 ? std::optional<std::string>(pick & 16 ? "a\\b\nc\r" : "8") : std::nullopt;
    const std::string edited = EditProfile(text, section, kind == 2 ? std::string_view() : name, value);

    Values expected = before;
    const auto key = std::make_pair(Lower(section), Lower(name));
    if (kind == 0) {
        if (before.contains(key) && before.at(key) == *value && edited != text)
            Fail("a value already there changed bytes");
        expected[key] = *value;
    } else if (kind == 1) {
        expected.erase(key);
    } else {
        std::erase_if(expected, [&](const auto& v) { return v.first.first == key.first; });
    }
    if (ValuesOf(edited) != expected) Fail("an edit changed what it should not have");
    return 0;
}
