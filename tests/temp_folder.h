// A new folder under /tmp for one test, removed with the object, also after the test took away its
// permissions. Header only.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <system_error>

struct S_TempFolder {
    S_TempFolder() {
        char pattern[] = "/tmp/vaz_test_XXXXXX";
        if (!mkdtemp(pattern)) throw std::runtime_error("no temporary folder");
        path = pattern;
    }
    ~S_TempFolder() {
        namespace fs = std::filesystem;
        std::error_code ec;
        fs::permissions(path, fs::perms::owner_all, fs::perm_options::add, ec);
        fs::remove_all(path, ec);
    }
    S_TempFolder(const S_TempFolder&) = delete;
    S_TempFolder& operator=(const S_TempFolder&) = delete;

    std::filesystem::path path;
};
