// The built language library for the tests that install it beside the program, and a look at which
// shared objects the process has mapped. Header only; VAZ_LANGLIB_FILE names the library where the
// build defines it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <link.h>
#include <string>
#include <string_view>
#include <vector>

namespace vaztest {

inline std::filesystem::path BuiltLibraryPath() {
#ifdef VAZ_LANGLIB_FILE
    return VAZ_LANGLIB_FILE;
#else
    // The build puts the library in <build>/bin and the test programs in <build>/tests/<folder>.
    return std::filesystem::canonical("/proc/self/exe").parent_path() / "../../bin/DEZ US.so";
#endif
}

inline std::vector<std::uint8_t> ReadAll(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::vector<std::uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// True when a mapped shared object's path matches.
inline bool IsMapped(const std::function<bool(std::string_view)>& match) {
    struct S_Search {
        const std::function<bool(std::string_view)>* match;
        bool found = false;
    } search{&match};
    dl_iterate_phdr(
        [](dl_phdr_info* info, std::size_t, void* data) {
            auto* s = static_cast<S_Search*>(data);
            if (info->dlpi_name && (*s->match)(info->dlpi_name)) s->found = true;
            return 0;
        },
        &search);
    return search.found;
}

inline bool IsMappedAt(const std::filesystem::path& p) {
    return IsMapped([&](std::string_view name) { return name == p.string(); });
}

inline bool IsMappedUnder(const std::filesystem::path& folder) {
    const std::string prefix = folder.string() + "/";
    return IsMapped([&](std::string_view name) { return name.starts_with(prefix); });
}

} // namespace vaztest
