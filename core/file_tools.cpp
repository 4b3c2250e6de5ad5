// The file tools shared by the disk store and the settings writer; POSIX, and the Linux-only calls in the
// section at the end.
#include "file_tools.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <ctime>
#include <random>
#include <thread>
#include <utility>
#include <vector>

#include <dirent.h>
#include <sys/file.h>
#include <unistd.h>

#ifdef __linux__
#include <linux/magic.h>
#include <sys/vfs.h>
#endif

// Wraps descriptor work in small steps that report failure through errno or a result value, so
// that callers can pick another road. Temporary files are locked as they are created, and the
// sweep takes the same lock before it deletes one, so the flock is what tells a live write from an
// abandoned one. Waiting for locks runs through one retry loop with growing pauses. Folder
// descriptors are reopened through "." wherever their entries are read or flushed, since a
// descriptor opened with O_PATH allows neither. The sys functions keep one contract in both
// builds.
void cFd::Reset(int fd) {
    if (m_fd >= 0) ::close(m_fd);
    m_fd = fd;
}

bool WriteAll(int fd, const std::uint8_t* data, std::size_t size, off_t at) {
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = ::pwrite(fd, data + done, size - done, at + static_cast<off_t>(done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            if (n == 0) errno = ENOSPC;
            return false;
        }
        // A short write moves both positions: if 600 of 1000 bytes went out, the next call sends
        // 400 from data + 600 to offset at + 600.
        done += static_cast<std::size_t>(n);
    }
    return true;
}

namespace {
constexpr std::size_t kTempLetters = 10;
constexpr std::string_view kTempAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
} // namespace

std::string TempFileName(std::string_view prefix) {
    std::random_device random;
    std::string name(prefix);
    for (std::size_t i = 0; i < kTempLetters; ++i) name += kTempAlphabet[random() % kTempAlphabet.size()];
    return name;
}

bool IsTempFileName(std::string_view name, std::string_view prefix) {
    // The length test comes first, so the search below starts inside the name: a prefix of 5
    // characters needs exactly 15.
    return name.size() == prefix.size() + kTempLetters && name.starts_with(prefix) &&
           name.find_first_not_of(kTempAlphabet, prefix.size()) == std::string_view::npos;
}

int CreateTempIn(int folder, mode_t mode, std::string_view prefix, std::string& name) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        name = TempFileName(prefix);
        const int fd =
            ::openat(folder, name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
        // The lock's result is not checked: without file system locks the file is used unlocked.
        // TryLock may change errno, but the next line reads errno only when the open failed.
        if (fd >= 0) TryLock(fd, E_LockKind::Exclusive);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    return -1;
}

namespace {

// Opens a temporary file that looks left behind and locks it, so that no write takes it meanwhile; -1 when
// a write holds it or it is no longer the file `seen`. One that cannot be opened for the test (no read
// permission) counts as left, as one on a file system without locks does.
int HoldLeftTemp(int folder, const char* name, const struct stat& seen, bool& unreadable) {
    cFd fd(::openat(folder, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    // Taken before fstat below can overwrite errno.
    unreadable = fd.Get() < 0 && errno == EACCES;
    struct stat st {};
    // The name may have been given to another file since the listing, so device and inode must
    // still match. Only Busy refuses; None passes.
    if (fd.Get() < 0 || ::fstat(fd.Get(), &st) != 0 || st.st_dev != seen.st_dev || st.st_ino != seen.st_ino ||
        TryLock(fd.Get(), E_LockKind::Exclusive) == E_Lock::Busy)
        return -1;
    const int held = fd.Get();
    // Without this the destructor would close the descriptor on return and drop the lock the
    // caller relies on.
    fd.Release();
    return held;
}

std::chrono::system_clock::time_point LastWrite(const struct stat& st) {
    return std::chrono::system_clock::time_point(
        std::chrono::duration_cast<std::chrono::system_clock::duration>(
            std::chrono::seconds(st.st_mtim.tv_sec) + std::chrono::nanoseconds(st.st_mtim.tv_nsec)));
}

} // namespace

void RemoveStaleTemps(int folder, const std::function<bool(const char* name)>& ours,
                      std::chrono::seconds staleAfter) {
    const int fd = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    // From here the stream owns fd: closedir closes it, so it must stay open until the last
    // unlinkat below.
    DIR* list = ::fdopendir(fd);
    if (list == nullptr) {
        ::close(fd);
        return;
    }
    const auto now = std::chrono::system_clock::now();
    // Names are gathered first and removed after the listing, so that deletions do not disturb
    // readdir.
    std::vector<std::pair<std::string, struct stat>> stale;
    while (const dirent* entry = ::readdir(list)) {
        struct stat st {};
        if (ours(entry->d_name) && ::fstatat(fd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 &&
            S_ISREG(st.st_mode) && st.st_uid == ::geteuid() && LastWrite(st) + staleAfter <= now)
            stale.emplace_back(entry->d_name, st);
    }
    for (const auto& [name, st] : stale) {
        bool unreadable = false;
        // Held, it stays so until the name is gone.
        const cFd held(HoldLeftTemp(fd, name.c_str(), st, unreadable));
        if (held.Get() >= 0 || unreadable) ::unlinkat(fd, name.c_str(), 0);
    }
    ::closedir(list);
}

bool RetryFor(std::chrono::nanoseconds patience, const std::function<bool()>& ready, const PauseFn& pause) {
    using Steady = std::chrono::steady_clock;
    const auto start = Steady::now();
    std::chrono::microseconds next(100), paused(0);
    for (;;) {
        if (ready()) return true;
        // The larger of clock time and pauses counts, so a pause function that returns at once
        // still uses up the patience. With 1 ms and such a function the pauses are 100, 200, 400
        // and 300 µs, the last cut to what is left, and ready is tried five times. It is tried
        // once even when patience is zero or negative.
        const auto left = patience - std::max<std::chrono::nanoseconds>(Steady::now() - start, paused);
        if (left <= std::chrono::nanoseconds::zero()) return false;
        // Rounded up, because a remainder under 1 µs would otherwise become a pause of zero and
        // the loop would spin.
        const auto step = std::min(next, std::chrono::ceil<std::chrono::microseconds>(left));
        if (pause)
            pause(step);
        else
            std::this_thread::sleep_for(step);
        paused += step;
        next = std::min(next * 2, std::chrono::microseconds(5000));
    }
}

bool NoLocksHere(int err) {
    // Every other error counts as no locks, a bad descriptor included, so a caller goes on
    // unlocked instead of waiting.
    return err != EWOULDBLOCK && err != EINTR;
}

E_Lock TryLock(int fd, E_LockKind kind) {
    const int op = (kind == E_LockKind::Exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB;
    for (;;) {
        if (::flock(fd, op) == 0) return E_Lock::Taken;
        if (errno != EINTR) return NoLocksHere(errno) ? E_Lock::None : E_Lock::Busy;
    }
}

void Unlock(int fd) {
    ::flock(fd, LOCK_UN);
}

E_Lock LockWithin(int fd, E_LockKind kind, std::chrono::nanoseconds patience, const PauseFn& pause) {
    // Keeps the last attempt's answer. None ends the wait at once, as waiting cannot bring locks
    // to the file system.
    E_Lock got = E_Lock::Busy;
    RetryFor(
        patience, [&] { return (got = TryLock(fd, kind)) != E_Lock::Busy; }, pause);
    return got;
}

void SyncFolder(int folder) {
    const int fd = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

// ---- The calls only Linux has.

namespace sys {

#ifdef __linux__

const int kOpenPathFlag = O_PATH;

bool TakeReadLease(int fd) {
    // The signal is chosen before the lease is taken: a lease broken in between would send the
    // default SIGIO, which ends a process that does not handle it.
    return ::fcntl(fd, F_SETSIG, SIGURG) == 0 && ::fcntl(fd, F_SETLEASE, F_RDLCK) == 0;
}

void GiveBackLease(int fd) {
    ::fcntl(fd, F_SETLEASE, F_UNLCK);
}

bool LeasesTellWriters(int fd) {
    struct statfs info {};
    if (::fstatfs(fd, &info) != 0) return false;
    switch (static_cast<unsigned long>(info.f_type)) {
    case EXT4_SUPER_MAGIC:
    case TMPFS_MAGIC:
    case RAMFS_MAGIC:
    case XFS_SUPER_MAGIC:
    case BTRFS_SUPER_MAGIC:
    case F2FS_SUPER_MAGIC:
    case MSDOS_SUPER_MAGIC:
    case EXFAT_SUPER_MAGIC:
        return true;
    default:
        return false;
    }
}

void AwaitWriteUnderWay(int fd) {
    // The search for data moves the offset shared by all users of this open file, so it is saved
    // first; a failed search, as on an empty file, is ignored.
    const off_t at = ::lseek(fd, 0, SEEK_CUR);
    ::lseek(fd, 0, SEEK_DATA);
    if (at >= 0) ::lseek(fd, at, SEEK_SET);
}

int RenameNoReplace(int folder, const char* from, const char* to) {
    return ::renameat2(folder, from, folder, to, RENAME_NOREPLACE);
}

int Reserve(int fd, off_t length) {
    int reserved = 0;
    // Only an interrupted call is repeated. A length of zero fails with EINVAL, so WriteInPlace
    // calls this only for a positive one.
    while ((reserved = ::fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, length)) != 0 && errno == EINTR) {
    }
    return reserved;
}

void GiveBackRoom(int fd, off_t from, off_t length) {
    ::fallocate(fd, FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE, from, length);
}

int OpenUnnamed(const char* folder, mode_t mode) {
    // O_EXCL is left out on purpose: with it the file could never be given a name by NameUnnamed.
    return ::open(folder, O_TMPFILE | O_WRONLY | O_CLOEXEC, mode);
}

int NameUnnamed(int fd, const char* path) {
    // Through the descriptor's entry in /proc: naming it by the descriptor itself takes a privilege.
    const std::string unnamed = "/proc/self/fd/" + std::to_string(fd);
    if (::linkat(AT_FDCWD, unnamed.c_str(), AT_FDCWD, path, AT_SYMLINK_FOLLOW) == 0) return 0;
    const int err = errno;
    // A missing /proc becomes EOPNOTSUPP, on which WriteNewFile writes under the name directly.
    // With /proc present, ENOENT stands, as when the target's folder is gone. The result is the
    // error itself, not -1.
    return err == ENOENT && ::access("/proc/self/fd", F_OK) != 0 ? EOPNOTSUPP : err;
}

std::string FolderPath(int folder) {
    std::string path(PATH_MAX, '\0');
    const ssize_t n =
        ::readlink(("/proc/self/fd/" + std::to_string(folder)).c_str(), path.data(), path.size());
    // A folder outside the process's root may be told without a leading slash; such a path is of
    // no use to callers.
    if (n <= 0 || path.front() != '/') return {};
    path.resize(static_cast<std::size_t>(n));
    // The root stays "/" instead of becoming "//"; "/a/b" becomes "/a/b/", ready for a name to be
    // appended.
    return path == "/" ? path : path + "/";
}

#else

const int kOpenPathFlag = O_RDONLY;

bool TakeReadLease(int) {
    errno = EOPNOTSUPP;
    return false;
}

void GiveBackLease(int) {}

bool LeasesTellWriters(int) {
    // With this answer cReadGuard returns before asking for a lease, and its view of writers stays
    // Unknown.
    return false;
}

void AwaitWriteUnderWay(int) {}

int RenameNoReplace(int, const char*, const char*) {
    errno = EINVAL; // as the system's answer where the file system cannot: the caller links instead
    return -1;
}

int Reserve(int, off_t) {
    // CannotReserve accepts this value, so a save in place goes on without reserved room.
    errno = EOPNOTSUPP;
    return -1;
}

void GiveBackRoom(int, off_t, off_t) {}

int OpenUnnamed(const char*, mode_t) {
    errno = EOPNOTSUPP;
    return -1;
}

int NameUnnamed(int, const char*) {
    return EOPNOTSUPP;
}

std::string FolderPath(int) {
    // A path built from this is then the bare file name.
    return {};
}

#endif

} // namespace sys
