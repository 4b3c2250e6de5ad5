// Fuzzes the settings file reader: any bytes parse, and what was parsed writes out and parses back the
// same.
#include "app/profile.h"

#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const S_ProfileData first = ParseProfile(text);
    const S_ProfileData second = ParseProfile(SerializeProfile(first));
    if (SerializeProfile(second) != SerializeProfile(first)) {
        std::fprintf(stderr, "fuzz_profile: a written profile reads back differently\n");
        std::abort();
    }
    for (const auto& section : first)
        for (const auto& [name, value] : section.values) (void)ParseProfileInt(value);
    return 0;
}
