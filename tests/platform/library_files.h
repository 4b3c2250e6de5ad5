// The built language library for the tests that install it beside the program, and a look at which
// shared objects the process has mapped. Header only; VAZ_LANGLIB_FILE names the library where the
// build defines it.
#pragma once

#include "sys/resources.h"

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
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

// The files the process has mapped, as the kernel names them (/proc/self/maps: the file's real path,
// whatever name it was opened or loaded by), with device and inode.
struct S_MappedFile {
    std::string path;
    std::string device;
    unsigned long long inode = 0;
};
inline std::vector<S_MappedFile> MappedFiles() {
    std::vector<S_MappedFile> files;
    std::ifstream maps("/proc/self/maps");
    std::string line;
    while (std::getline(maps, line)) {
        std::istringstream fields(line);
        std::string range, perms, offset;
        S_MappedFile f;
        if (!(fields >> range >> perms >> offset >> f.device >> f.inode) || f.inode == 0) continue;
        std::getline(fields >> std::ws, f.path);
        files.push_back(std::move(f));
    }
    return files;
}

// True when a mapped file's path matches.
inline bool IsMapped(const std::function<bool(std::string_view)>& match) {
    const auto files = MappedFiles();
    return std::any_of(files.begin(), files.end(), [&](const S_MappedFile& f) { return match(f.path); });
}

inline bool IsMappedAt(const std::filesystem::path& p) {
    return IsMapped([&](std::string_view name) { return name == p.string(); });
}

inline bool IsMappedUnder(const std::filesystem::path& folder) {
    const std::string prefix = folder.string() + "/";
    return IsMapped([&](std::string_view name) { return name.starts_with(prefix); });
}

// The library file with string `id` replaced by a text of the same length, its resources' checksum
// resealed; empty when the file has no resources, no such string or one of another length.
inline std::vector<std::uint8_t> WithString(std::vector<std::uint8_t> file, unsigned id,
                                            std::string_view text) {
    std::span<const std::uint8_t> section;
    if (!FindElfSection(file, kResourceSectionName, section)) return {};
    const std::size_t base = static_cast<std::size_t>(section.data() - file.data());
    auto u32 = [&](std::size_t at) {
        return static_cast<std::uint32_t>(file[at] | (file[at + 1] << 8) | (file[at + 2] << 16) |
                                          (static_cast<std::uint32_t>(file[at + 3]) << 24));
    };
    for (std::uint32_t i = 0, n = u32(base + 16); i < n; ++i) {
        const std::size_t e = base + kResourceBlobHeaderSize + 16 * i;
        if (file[e] != static_cast<std::uint8_t>(ResourceType::String) || u32(e + 4) != id) continue;
        if (u32(e + 12) != text.size()) return {};
        std::copy(text.begin(), text.end(), file.begin() + static_cast<std::ptrdiff_t>(base + u32(e + 8)));
        SealResourceBlob(std::span<std::uint8_t>(file.data() + base, section.size()));
        return file;
    }
    return {};
}

} // namespace vaztest
