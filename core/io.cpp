// Real clock, real files and the in-memory archive.
#include "io.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <random>
#include <system_error>

namespace fs = std::filesystem;

S_LocalTime cSystemClock::Now() const {
    S_LocalTime t;
    std::time_t now = std::time(nullptr);
    if (now == static_cast<std::time_t>(-1)) return t;
    std::tm tm{};
    if (localtime_r(&now, &tm) == nullptr) return t;
    t.ok = true;
    t.hour = tm.tm_hour;
    t.minute = tm.tm_min;
    t.second = tm.tm_sec;
    t.day = tm.tm_mday;
    t.month = tm.tm_mon + 1;
    t.year = tm.tm_year + 1900;
    return t;
}

bool cDiskFileStore::ReadPrefix(const std::string& path, std::size_t maxBytes, std::vector<std::uint8_t>& out,
                                std::uint64_t& totalLength) {
    out.clear();
    totalLength = 0;
    std::error_code ec;
    // Regular files only: a directory, pipe or device is no snapshot and may block.
    if (!fs::is_regular_file(path, ec) || ec) return false;
    std::uint64_t size = fs::file_size(path, ec);
    if (ec) return false;

    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    out.resize(maxBytes);
    in.read(reinterpret_cast<char*>(out.data()), static_cast<std::streamsize>(maxBytes));
    if (in.bad()) {
        out.clear();
        return false;
    }
    out.resize(static_cast<std::size_t>(in.gcount()));
    totalLength = size;
    return true;
}

namespace {

// Opens a new file next to the target that no one else uses; empty path on failure.
fs::path CreateTempBeside(const fs::path& target, std::FILE*& file) {
    static std::mt19937_64 rng{std::random_device{}()};
    fs::path dir = target.parent_path();
    std::string base = "." + target.filename().string() + ".tmp-";
    for (int attempt = 0; attempt < 32; ++attempt) {
        char suffix[17];
        std::snprintf(suffix, sizeof suffix, "%016llx", static_cast<unsigned long long>(rng()));
        fs::path candidate = dir / (base + suffix);
        // "x": fail if the name exists, so a file of someone else is never reused.
        file = std::fopen(candidate.c_str(), "wbx");
        if (file) return candidate;
        if (errno != EEXIST) break;
    }
    file = nullptr;
    return {};
}

} // namespace

bool cDiskFileStore::WriteAtomic(const std::string& path, const std::uint8_t* data, std::size_t size) {
    if (path.empty() || (data == nullptr && size != 0)) return false;
    fs::path target(path);
    if (!target.has_filename()) return false;

    std::FILE* file = nullptr;
    fs::path temp = CreateTempBeside(target, file);
    if (!file) return false;

    bool ok = size == 0 || std::fwrite(data, 1, size, file) == size;
    ok = (std::fflush(file) == 0) && ok;
    ok = (std::fclose(file) == 0) && ok;

    std::error_code ec;
    if (ok) {
        // A replaced file keeps its permissions.
        fs::file_status status = fs::status(target, ec);
        if (!ec && fs::is_regular_file(status)) fs::permissions(temp, status.permissions(), ec);
        ec.clear();
        fs::rename(temp, target, ec);
        ok = !ec;
    }
    if (!ok) fs::remove(temp, ec);
    return ok;
}

cMemoryArchive::cMemoryArchive() : m_bLoading(false), m_nTotal(0) {}

cMemoryArchive::cMemoryArchive(std::vector<std::uint8_t> bytes, std::uint64_t totalLength)
    : m_bLoading(true), m_Bytes(std::move(bytes)), m_nTotal(totalLength) {}

void cMemoryArchive::Write(const std::uint8_t* data, std::size_t size) {
    if (m_bLoading) throw cFileError("archive is open for loading");
    if (size == 0) return;
    if (data == nullptr) throw cFileError("no data to write");
    m_Bytes.insert(m_Bytes.end(), data, data + size);
    m_nTotal = m_Bytes.size();
}

std::size_t cMemoryArchive::ReadFromStart(std::uint8_t* buffer, std::size_t maxBytes) {
    if (!m_bLoading) throw cFileError("archive is open for storing");
    std::size_t n = std::min(maxBytes, m_Bytes.size());
    if (n != 0) std::memcpy(buffer, m_Bytes.data(), n);
    return n;
}
