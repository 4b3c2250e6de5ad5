// Real clock, real files and the in-memory archive. The disk store uses POSIX for durable writes.
#include "io.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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

// The file a path names once symbolic links of its last part are followed (at most 40, like the system).
fs::path FollowLinks(fs::path target) {
    for (int hops = 0; hops < 40; ++hops) {
        std::error_code ec;
        if (!fs::is_symlink(fs::symlink_status(target, ec)) || ec) break;
        const fs::path link = fs::read_symlink(target, ec);
        if (ec) break;
        target = link.is_absolute() ? link : target.parent_path() / link;
    }
    return target;
}

bool WriteAll(int fd, const std::uint8_t* data, std::size_t size) {
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = ::write(fd, data + done, size - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            if (n == 0) errno = ENOSPC;
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// A new file next to the target that no one else uses (mode 0600 until the write is complete); -1 with
// errno on failure.
int CreateTempBeside(const fs::path& target, std::string& tempPath) {
    const fs::path dir = target.parent_path().empty() ? fs::path(".") : target.parent_path();
    tempPath = (dir / ("." + target.filename().string() + ".tmp-XXXXXX")).string();
    return ::mkostemp(tempPath.data(), O_CLOEXEC);
}

} // namespace

bool cDiskFileStore::WriteAtomic(const std::string& path, const std::uint8_t* data, std::size_t size) {
    m_strLastError.clear();
    auto fail = [this](int err) {
        m_strLastError = std::strerror(err);
        return false;
    };
    if (path.empty() || (data == nullptr && size != 0)) return fail(EINVAL);
    const fs::path target = FollowLinks(fs::path(path));
    if (!target.has_filename()) return fail(EISDIR);

    struct stat st {};
    const bool exists = ::stat(target.c_str(), &st) == 0;
    if (exists) {
        if (S_ISDIR(st.st_mode)) return fail(EISDIR);
        // A device or pipe is never replaced by a file.
        if (!S_ISREG(st.st_mode)) return fail(EINVAL);
        // A read-only file is not replaced, not even by a user whom the system would let.
        if ((st.st_mode & 0222) == 0 || ::access(target.c_str(), W_OK) != 0) return fail(EACCES);
    }

    std::string temp;
    const int fd = CreateTempBeside(target, temp);
    if (fd < 0) return fail(errno);
    bool ok = WriteAll(fd, data, size);
    int err = ok ? 0 : errno;
    // A replaced file keeps its permissions; a new one gets the usual ones.
    if (ok) {
        mode_t mode = 0;
        if (exists) {
            mode = st.st_mode & 07777;
        } else {
            const mode_t mask = ::umask(0);
            ::umask(mask);
            mode = 0666 & ~mask;
        }
        ::fchmod(fd, mode);
    }
    if (ok && ::fsync(fd) != 0) ok = false, err = errno;
    if (::close(fd) != 0 && ok) ok = false, err = errno;
    if (ok && ::rename(temp.c_str(), target.c_str()) != 0) ok = false, err = errno;
    if (!ok) {
        ::unlink(temp.c_str());
        return fail(err);
    }
    // The rename itself reaches the disk with the folder.
    const fs::path dir = target.parent_path().empty() ? fs::path(".") : target.parent_path();
    const int dirFd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd >= 0) {
        ::fsync(dirFd);
        ::close(dirFd);
    }
    return true;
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
