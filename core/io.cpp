// Real clock, real files and the in-memory archive. Reading and the disk store use POSIX: a read that never
// blocks on a FIFO, durable writes.
#include "io.h"

#include "file_tools.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <limits>
#include <mutex>
#include <new>
#include <optional>
#include <random>
#include <system_error>
#include <thread>
#include <unordered_map>

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/resource.h>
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

namespace {

using Steady = std::chrono::steady_clock;

// The reason given when a name to read or to write over is a device, pipe or socket.
constexpr const char* kNotARegularFileText = "The name is a device, pipe or socket, not a file";

// How long a file must have been left alone before its bytes are taken as one version: longer than a
// writer rests between the pieces of one version, with the grain of the file system's clock (a tick) in it.
constexpr std::chrono::nanoseconds kQuietTime = std::chrono::milliseconds(60);
// The longest a read waits, in all, for a file to fall quiet or for a save of ours to end.
constexpr std::chrono::nanoseconds kReadPatience = std::chrono::seconds(1);
// The longest a save in place waits for other saves and reads of the file to end.
constexpr std::chrono::nanoseconds kSavePatience = std::chrono::seconds(5);

// Same length and times: nothing wrote to the file in between (as far as the clock's grain can tell).
bool Unchanged(const struct stat& a, const struct stat& b) {
    return a.st_size == b.st_size && a.st_mtim.tv_sec == b.st_mtim.tv_sec &&
           a.st_mtim.tv_nsec == b.st_mtim.tv_nsec && a.st_ctim.tv_sec == b.st_ctim.tv_sec &&
           a.st_ctim.tv_nsec == b.st_ctim.tv_nsec;
}

// A time as a count of nanoseconds. One past 2262 (file systems keep times up to 2446, and anyone may set
// them) is taken as 2262 less a day, where a quiet time can still be added to it without overflow; likewise
// before 1678.
std::chrono::nanoseconds SinceEpoch(const timespec& t) {
    constexpr std::int64_t kLimit = std::numeric_limits<std::int64_t>::max() / 1'000'000'000 - 86'400;
    return std::chrono::seconds(std::clamp<std::int64_t>(t.tv_sec, -kLimit, kLimit)) +
           std::chrono::nanoseconds(t.tv_nsec);
}

// The system's time of day, as file times are taken.
std::chrono::nanoseconds RealNow() {
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    return SinceEpoch(now);
}

// A file time rounded up to its grain: times in whole seconds come from a file system that keeps no finer
// ones (FAT keeps two seconds).
std::chrono::nanoseconds TimeBound(const timespec& t) {
    const auto at = SinceEpoch(t);
    return t.tv_nsec == 0 ? at + std::chrono::seconds(2) : at;
}

// The latest time the file's bytes may have last been changed, by its times, seen at `now`: the time of the
// last write. (The status change time also moves when a name is added, removed or moved, which leaves the
// bytes alone.) A write sets the time of the last write to the clock's, so one ahead of the clock was set by
// a program (a camera's clock ahead, a card from another time zone) and no write came since; the bytes last
// changed no later than the status change then, which the system stamps from its own clock at every write
// and every change of times.
std::chrono::nanoseconds LastChangeBound(const struct stat& st, std::chrono::nanoseconds now) {
    const auto written = TimeBound(st.st_mtim);
    return written > now ? std::min(written, TimeBound(st.st_ctim)) : written;
}

// The last few records of a kind, for every thread of the process: the oldest is forgotten.
template <typename T, std::size_t N> class cRecent {
public:
    void Add(const T& item) {
        const std::lock_guard lock(m_Lock);
        m_Items[m_nNext++ % N] = item;
    }
    template <typename F> bool Any(F match) {
        const std::lock_guard lock(m_Lock);
        return std::any_of(m_Items.begin(), m_Items.end(), match);
    }

private:
    std::mutex m_Lock;
    std::array<T, N> m_Items{};
    std::size_t m_nNext = 0;
};

// A file and its length, as a record of one of its versions names them.
struct S_FileAt {
    dev_t dev = 0;
    ino_t ino = 0;
    off_t size = -1; // none
    explicit S_FileAt(const struct stat& st) : dev(st.st_dev), ino(st.st_ino), size(st.st_size) {}
    S_FileAt() = default;
    bool Is(const struct stat& st) const {
        return dev == st.st_dev && ino == st.st_ino && size == st.st_size;
    }
};

// The files this process saved last, as each was when its save ended: one still so (no write since, by
// its times) holds a whole version of ours, which a read need not wait to see quiet.
struct S_OwnSave {
    S_FileAt file;
    timespec written{};
};
cRecent<S_OwnSave, 32> g_OwnSaves;

void RememberOwnSave(int fd) {
    struct stat st {};
    if (::fstat(fd, &st) == 0) g_OwnSaves.Add({S_FileAt(st), st.st_mtim});
}

bool IsOwnSave(const struct stat& st) {
    return g_OwnSaves.Any([&st](const S_OwnSave& own) {
        return own.file.Is(st) && own.written.tv_sec == st.st_mtim.tv_sec &&
               own.written.tv_nsec == st.st_mtim.tv_nsec;
    });
}

// ---- Locks: saves in place of one file by any copy of the program take a file's lock exclusively, its
// readers shared, so that neither ever meets a save of ours half done.

// Tries again, pausing a little longer each time, until `ready` says it is done or the time runs out.
template <typename F> bool RetryUntil(Steady::time_point until, F ready) {
    return RetryFor(until - Steady::now(), ready);
}

// The lock of the kind asked for, waiting for others' until `until` (Busy when they outlast it). Where the
// file system has no locks that is said once, and the caller goes on without.
E_Lock LockBefore(int fd, E_LockKind kind, Steady::time_point until) {
    const E_Lock got = LockWithin(fd, kind, until - Steady::now());
    if (got == E_Lock::None) {
        static std::atomic<bool> said{false};
        if (!said.exchange(true))
            std::fprintf(stderr, "files here cannot be locked: two copies of the program saving or reading "
                                 "one file at once are not kept apart\n");
    }
    return got;
}

// What a read lease tells of the writers of a file.
enum class E_Writers {
    None,   // the lease is held: no one has the file open for writing, and no one can open it so meanwhile
    Some,   // someone has it open for writing (mapped writable included)
    Unknown // the file system or the user's rights give no lease
};

// Held while a file is read: the shared side of the saves' lock where it is free, and a read lease where
// one can be had. Whoever opens the file for writing meanwhile waits until the lease is given back; the
// system tells the holder with a signal, here one that the process ignores unless it asks for it. A lock
// that another holds is not waited for (it may be another program's, held for ever): the file is then read
// as one that someone may be writing, unless the lease shows that no one has it open to write.
class cReadGuard {
public:
    explicit cReadGuard(int fd) : m_fd(fd) {
        m_Lock = LockBefore(fd, E_LockKind::Shared, Steady::now());
        if (!sys::LeasesTellWriters(fd)) return;
        if (sys::TakeReadLease(fd))
            m_Writers = E_Writers::None;
        else if (errno == EAGAIN)
            m_Writers = E_Writers::Some;
    }
    cReadGuard(const cReadGuard&) = delete;
    cReadGuard& operator=(const cReadGuard&) = delete;
    ~cReadGuard() { Release(); }
    // Someone may write while the file is read, or may have stopped half way: it is open for writing, or
    // another holds the saves' lock and no lease says that no one writes.
    bool MayBeWritten() const {
        return m_Writers == E_Writers::Some || (m_Lock == E_Lock::Busy && m_Writers != E_Writers::None);
    }
    E_Writers Writers() const { return m_Writers; }
    void Release() {
        if (m_Writers == E_Writers::None) sys::GiveBackLease(m_fd);
        if (m_Lock == E_Lock::Taken) Unlock(m_fd);
        m_Lock = E_Lock::None;
        if (m_Writers == E_Writers::None) m_Writers = E_Writers::Unknown;
    }

private:
    int m_fd;
    E_Lock m_Lock = E_Lock::None;
    E_Writers m_Writers = E_Writers::Unknown;
};

// Reads the first `want` bytes into `to`: 0, 1 when the file ended before, or an errno value.
int ReadPass(int fd, std::uint8_t* to, std::size_t want) {
    std::size_t got = 0;
    while (got < want) {
        const ssize_t n = ::pread(fd, to + got, want - got, static_cast<off_t>(got));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return errno;
        if (n == 0) return 1;
        got += static_cast<std::size_t>(n);
    }
    return 0;
}

// Reads the first bytes again, a chunk at a time into `chunk`, and compares them with `bytes`: 0 when they
// are the same, 1 when not, or an errno value.
int SamePass(int fd, const std::vector<std::uint8_t>& bytes, std::vector<std::uint8_t>& chunk) {
    constexpr std::size_t kChunk = std::size_t{64} << 10;
    chunk.resize(std::min(bytes.size(), kChunk));
    for (std::size_t got = 0; got < bytes.size();) {
        const ssize_t n =
            ::pread(fd, chunk.data(), std::min(chunk.size(), bytes.size() - got), static_cast<off_t>(got));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return errno;
        if (n == 0 || std::memcmp(chunk.data(), bytes.data() + got, static_cast<std::size_t>(n)) != 0)
            return 1;
        got += static_cast<std::size_t>(n);
    }
    return 0;
}

} // namespace

int OpenFileForRead(const std::string& path, int& error, std::uint64_t* length) {
    // Non-blocking: opening a FIFO for reading would otherwise wait for a writer for ever.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        error = errno;
        return -1;
    }
    struct stat st {};
    error = ::fstat(fd, &st) != 0 ? errno
            : S_ISREG(st.st_mode) ? 0
            : S_ISDIR(st.st_mode) ? EISDIR
                                  : kNotARegularFile;
    if (error != 0) {
        ::close(fd);
        return -1;
    }
    if (length) *length = static_cast<std::uint64_t>(st.st_size);
    return fd;
}

namespace {

// A digest of bytes read, for a later read to compare with: two 64-bit lanes, each mixing every word of
// the bytes in order, so that two versions, or a version and a mix of two, differ in it.
using Digest = std::array<std::uint64_t, 2>;
Digest DigestOf(const std::vector<std::uint8_t>& bytes) {
    Digest d = {0x9E3779B97F4A7C15ull ^ bytes.size(), 0xC2B2AE3D27D4EB4Full + bytes.size()};
    for (std::size_t at = 0; at < bytes.size(); at += 8) {
        std::uint64_t word = 0;
        std::memcpy(&word, bytes.data() + at, std::min<std::size_t>(8, bytes.size() - at));
        d[0] = (d[0] ^ word) * 0x100000001B3ull;
        d[0] ^= d[0] >> 29;
        d[1] = (d[1] + word) * 0xFF51AFD7ED558CCDull;
        d[1] ^= d[1] >> 32;
    }
    return d;
}

// What a read that did not count saw, for the next read of the file.
struct S_Seen {
    struct stat st {};
    Digest digest{};
    bool whole = false;             // nothing changed while it was read
    std::chrono::nanoseconds end{}; // when it ended
    // When the next read may count: a quiet time after this one ended, or sooner when the file's times
    // may show it quiet by then.
    std::chrono::nanoseconds ready{};
    // The same file, version and bytes, read whole a quiet time before `start`.
    bool Agrees(const struct stat& now, const Digest& bytes, std::chrono::nanoseconds start) const {
        return whole && start - end >= kQuietTime && st.st_dev == now.st_dev && st.st_ino == now.st_ino &&
               Unchanged(st, now) && digest == bytes;
    }
};

// The versions that reads lately took only once two reads a quiet time apart agreed (files that someone
// has open for writing): bytes the same as one of them are that version whole, whoever has the file open,
// so a file that is held open but left alone waits for its first read only.
struct S_KnownVersion {
    S_FileAt file;
    Digest digest{};
};
cRecent<S_KnownVersion, 64> g_KnownVersions;

bool IsKnownVersion(const struct stat& st, const Digest& digest) {
    return g_KnownVersions.Any(
        [&](const S_KnownVersion& known) { return known.file.Is(st) && known.digest == digest; });
}

void Sleep(std::chrono::nanoseconds pause) {
    std::this_thread::sleep_for(pause);
}
std::atomic<ReadPause> g_ReadPause{&Sleep};

// Waits until the system's time of day is `until`.
void PauseUntil(std::chrono::nanoseconds until) {
    const auto pause = until - RealNow();
    if (pause > std::chrono::nanoseconds::zero()) g_ReadPause.load()(pause);
}

// One read of the file, and whether it counts: 0 with the bytes and length when they do; kReadAgainLater,
// with `seen` set, when they count only once a read at or after seen.ready agrees; an error otherwise.
// `seen` holds the read before, if any. Without awaitQuiet one read whole counts.
int ReadOnce(int fd, std::size_t maxBytes, std::vector<std::uint8_t>& out, std::uint64_t& length,
             bool awaitQuiet, std::optional<S_Seen>& seen, std::vector<std::uint8_t>& chunk) {
    const auto fail = [&out](int err) {
        out.clear();
        return err;
    };
    struct stat before {
    }, after{};
    cReadGuard guard(fd);
    const auto start = RealNow();
    if (::fstat(fd, &before) != 0) return fail(errno);
    if (!S_ISREG(before.st_mode)) return fail(kNotARegularFile);
    // Under a lease no one writes while the bytes are read. Without one a write may be under way: it is
    // waited for, and the bytes count only when a second pass reads the same.
    const bool alone = guard.Writers() == E_Writers::None;
    if (!alone) sys::AwaitWriteUnderWay(fd);
    const auto size = static_cast<std::uint64_t>(before.st_size);
    out.resize(static_cast<std::size_t>(std::min<std::uint64_t>(size, maxBytes)));
    int read = ReadPass(fd, out.data(), out.size());
    if (read == 0 && !alone) read = SamePass(fd, out, chunk);
    if (read > 1) return fail(read);
    if (::fstat(fd, &after) != 0) return fail(errno);
    const auto end = RealNow();
    const bool mayBeWritten = guard.MayBeWritten();
    const bool ownSave = alone && IsOwnSave(after);
    guard.Release();
    // Times miss writes through a mapping, and a writer may rest half way: they count only when no one may
    // be writing the file.
    const auto lastChange = LastChangeBound(after, start);
    const bool timesTell = !mayBeWritten;
    const bool whole = read == 0 && Unchanged(before, after);
    const auto take = [&] {
        length = size;
        return 0;
    };
    Digest digest{};
    if (whole) {
        // The last write of a save of ours, under a lease, ended a whole version.
        if (!awaitQuiet || (timesTell && start - lastChange >= kQuietTime) || ownSave) return take();
        digest = DigestOf(out);
        if (seen && seen->Agrees(after, digest, start)) {
            g_KnownVersions.Add({S_FileAt(after), digest});
            return take();
        }
        if (IsKnownVersion(after, digest)) return take();
    }
    seen = S_Seen{after, digest, whole, end, end + kQuietTime};
    if (timesTell) seen->ready = std::min(seen->ready, std::max(lastChange + kQuietTime, end));
    return fail(kReadAgainLater);
}

// Reads until the bytes count, waiting for the file to fall quiet for at most the read's patience; `seen`
// is what a read before saw, if any.
int ReadUntilQuiet(int fd, std::size_t maxBytes, std::vector<std::uint8_t>& out, std::uint64_t& length,
                   bool awaitQuiet, std::optional<S_Seen>& seen) {
    out.clear();
    length = 0;
    // A writer that rests between the pieces of a version leaves a mix that any number of passes agree on,
    // so bytes count only once the file has been quiet for a while: by its times, when its last change lies
    // a quiet time back and it stayed so while it was read; or by the bytes themselves, the same in two
    // reads a quiet time apart (writes through a mapping leave the times as they were). A file that is
    // changing is read again when it may have fallen quiet, up to the read's patience.
    const Steady::time_point giveUp = Steady::now() + kReadPatience;
    std::vector<std::uint8_t> chunk;
    for (;;) {
        if (seen) {
            if (Steady::now() + (seen->ready - RealNow()) > giveUp) return kFileKeptChanging;
            PauseUntil(seen->ready);
        }
        const int err = ReadOnce(fd, maxBytes, out, length, awaitQuiet, seen, chunk);
        if (err != kReadAgainLater) return err;
    }
}

// Opens the file for reading, reads it with `read` (given the descriptor), closes it: the read's result, or
// the open's error (no bytes then).
template <typename F>
int ReadNamedFile(const std::string& path, std::vector<std::uint8_t>& out, std::uint64_t& length, F read) {
    out.clear();
    length = 0;
    int error = 0;
    const int fd = OpenFileForRead(path, error);
    if (fd < 0) return error;
    error = read(fd);
    ::close(fd);
    return error;
}

} // namespace

int ReadOpenFile(int fd, std::size_t maxBytes, std::vector<std::uint8_t>& out, std::uint64_t& length,
                 bool awaitQuiet) {
    std::optional<S_Seen> seen;
    return ReadUntilQuiet(fd, maxBytes, out, length, awaitQuiet, seen);
}

int ReadFileStart(const std::string& path, std::size_t maxBytes, std::vector<std::uint8_t>& out,
                  std::uint64_t& length) {
    return ReadNamedFile(path, out, length, [&](int fd) { return ReadOpenFile(fd, maxBytes, out, length); });
}

struct cQuietReads::S_Pending {
    std::unordered_map<std::string, S_Seen> files;
    std::chrono::nanoseconds ready{}; // the latest of the files' own
};

cQuietReads::cQuietReads() : m_pPending(std::make_unique<S_Pending>()) {}
cQuietReads::~cQuietReads() = default;

int cQuietReads::First(const std::string& path, std::size_t maxBytes, std::vector<std::uint8_t>& out,
                       std::uint64_t& length) {
    std::optional<S_Seen> seen;
    std::vector<std::uint8_t> chunk;
    const int error = ReadNamedFile(
        path, out, length, [&](int fd) { return ReadOnce(fd, maxBytes, out, length, true, seen, chunk); });
    if (error == kReadAgainLater) {
        m_pPending->ready = std::max(m_pPending->ready, seen->ready);
        m_pPending->files.insert_or_assign(path, *seen);
    }
    return error;
}

void cQuietReads::Wait() {
    PauseUntil(m_pPending->ready);
}

int cQuietReads::Again(const std::string& path, std::size_t maxBytes, std::vector<std::uint8_t>& out,
                       std::uint64_t& length) {
    std::optional<S_Seen> seen;
    if (const auto it = m_pPending->files.find(path); it != m_pPending->files.end()) {
        seen = it->second;
        m_pPending->files.erase(it);
    }
    return ReadNamedFile(path, out, length,
                         [&](int fd) { return ReadUntilQuiet(fd, maxBytes, out, length, true, seen); });
}

ReadPause SetReadPause(ReadPause pause) {
    return g_ReadPause.exchange(pause ? pause : &Sleep);
}

std::string FileErrorText(int error) {
    if (error == kFileKeptChanging) return "The file kept changing while it was read";
    if (error == kNotARegularFile) return kNotARegularFileText;
    return std::strerror(error);
}

bool cDiskFileStore::ReadPrefix(const std::string& path, std::size_t maxBytes, std::vector<std::uint8_t>& out,
                                std::uint64_t& totalLength) {
    return ReadFileStart(path, maxBytes, out, totalLength) == 0;
}

namespace {

// Why a write was refused: an error number, or a text of our own when the system has none that fits.
struct S_Refusal {
    int err = 0;
    const char* text = nullptr;
    // A write in place that failed half way and could not be undone: the file and where its old bytes are.
    std::string damaged{}, keptCopy{};
};

constexpr int kMaxLinks = 40; // as the system follows

// Refusals the system has no words for (without a full stop: callers put them inside a sentence).
constexpr const char* kDanglingLink = "The name is a link to a file that does not exist";
constexpr const char* kTooLargeInPlace = "The file is too large to be replaced where it stands";
constexpr const char* kNoPlaceForCopy =
    "The file must be rewritten where it stands and no folder could hold a copy of its old bytes meanwhile";
constexpr const char* kTempRemoved = "The save's temporary file was removed meanwhile";
constexpr const char* kFileLocked = "Another program kept the file locked";
// A reader's lease held past the save's patience.
constexpr const char* kFileHeldOpen = "Another program kept the file open and would not let it be written";
constexpr const char* kForeignLink =
    "The name is a link that another user made in a shared folder, not followed";

// The parts of a path between slashes, without empty ones and ".".
std::vector<std::string> PathParts(const std::string& path) {
    std::vector<std::string> parts;
    for (std::size_t at = 0; at < path.size();) {
        std::size_t end = path.find('/', at);
        if (end == std::string::npos) end = path.size();
        std::string part = path.substr(at, end - at);
        if (!part.empty() && part != ".") parts.push_back(std::move(part));
        at = end + 1;
    }
    return parts;
}

// Finds where a write to `path` lands: the folder (held open, so that no later swap of a folder on the way
// redirects the write) and the name in it. Symbolic links are followed as the system follows them, each
// by us, so that the rule of protected links holds even where the system's own switch for it is off: a link
// in a sticky folder that everyone may write to is followed only when it belongs to the user or to the
// folder's owner. A link to nothing is refused instead of making a file wherever it points.
std::optional<S_Refusal> FindPlace(const std::string& path, cFd& folder, std::string& name) {
    if (path.back() == '/') return S_Refusal{EISDIR};
    std::vector<std::string> pending = PathParts(path);
    std::reverse(pending.begin(), pending.end()); // taken from the back
    folder.Reset(::open(path.front() == '/' ? "/" : ".", sys::kOpenPathFlag | O_DIRECTORY | O_CLOEXEC));
    if (folder.Get() < 0) return S_Refusal{errno};
    int links = 0;
    bool lastFromLink = false; // the name now last came out of a link
    while (!pending.empty()) {
        const std::string part = std::move(pending.back());
        pending.pop_back();
        const bool last = pending.empty();
        if (part == "..") {
            folder.Reset(::openat(folder.Get(), "..", sys::kOpenPathFlag | O_DIRECTORY | O_CLOEXEC));
            if (folder.Get() < 0) return S_Refusal{errno};
            continue;
        }
        struct stat st {};
        if (::fstatat(folder.Get(), part.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno != ENOENT || !last) return S_Refusal{errno};
            if (lastFromLink) return S_Refusal{ENOENT, kDanglingLink};
            name = part;
            return std::nullopt;
        }
        if (S_ISLNK(st.st_mode)) {
            if (++links > kMaxLinks) return S_Refusal{ELOOP};
            struct stat dir {};
            if (::fstat(folder.Get(), &dir) != 0) return S_Refusal{errno};
            if ((dir.st_mode & (S_ISVTX | S_IWOTH)) == (S_ISVTX | S_IWOTH) && st.st_uid != ::geteuid() &&
                st.st_uid != dir.st_uid)
                return S_Refusal{EACCES, kForeignLink};
            std::string target(PATH_MAX, '\0');
            const ssize_t n = ::readlinkat(folder.Get(), part.c_str(), target.data(), target.size());
            if (n <= 0) return S_Refusal{n == 0 ? ENOENT : errno};
            target.resize(static_cast<std::size_t>(n));
            if (target.front() == '/') {
                folder.Reset(::open("/", sys::kOpenPathFlag | O_DIRECTORY | O_CLOEXEC));
                if (folder.Get() < 0) return S_Refusal{errno};
            }
            std::vector<std::string> parts = PathParts(target);
            pending.insert(pending.end(), parts.rbegin(), parts.rend());
            if (last) lastFromLink = true;
            // A link to "/" or ".." names a folder.
            if (last && (parts.empty() || target.back() == '/')) pending.insert(pending.begin(), ".");
            continue;
        }
        if (last) {
            name = part;
            return std::nullopt;
        }
        if (!S_ISDIR(st.st_mode)) return S_Refusal{ENOTDIR};
        folder.Reset(
            ::openat(folder.Get(), part.c_str(), sys::kOpenPathFlag | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (folder.Get() < 0) return S_Refusal{errno};
    }
    return S_Refusal{EISDIR}; // the path names a folder
}

// Our temporary files: the prefix and ten letters.
constexpr char kTempPrefix[] = ".vaz-";

// A replacement thumbnail's file before its name is traded, and the traded-out file after: the prefix,
// "thumb-" and a number (of at most ten digits).
constexpr char kThumbTempPrefix[] = ".vaz-thumb-";
constexpr std::size_t kThumbTempPrefixLength = sizeof kThumbTempPrefix - 1;

bool IsTempName(const char* name) {
    const std::size_t length = std::strlen(name);
    if (std::strncmp(name, kThumbTempPrefix, kThumbTempPrefixLength) == 0) {
        const std::size_t digits = length - kThumbTempPrefixLength;
        return digits >= 1 && digits <= 10 &&
               std::strspn(name + kThumbTempPrefixLength, "0123456789") == digits;
    }
    return IsTempFileName(name, kTempPrefix);
}

// Removes the temporary files that saves and thumbnail replacements killed before their end left in the
// folder: a minute after their last change.
void RemoveStaleTemps(int folder) {
    ::RemoveStaleTemps(folder, IsTempName, std::chrono::minutes(1));
}

// Copies the file `from` into `to` from the first byte to the last, but no more than `limit` bytes: the
// length copied (limit + 1 when there was more), or -1 with errno.
off_t CopyBytes(int from, int to, off_t limit) {
    std::vector<std::uint8_t> buffer(std::size_t{1} << 20);
    off_t at = 0;
    for (;;) {
        const ssize_t n = ::pread(from, buffer.data(), buffer.size(), at);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return -1;
        if (n == 0) return at;
        if (n > limit - at) return limit + 1;
        if (!WriteAll(to, buffer.data(), static_cast<std::size_t>(n), at)) return -1;
        at += n;
    }
}

// The user's cache folder ($XDG_CACHE_HOME, else ~/.cache); empty when there is none.
std::string CacheFolder() {
    if (const char* xdg = std::getenv("XDG_CACHE_HOME"); xdg && xdg[0] == '/') return xdg;
    std::string home;
    if (const char* env = std::getenv("HOME"); env && env[0] == '/') {
        home = env;
    } else {
        passwd entry{}, *found = nullptr;
        std::vector<char> buffer(16384);
        if (::getpwuid_r(::geteuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found &&
            found->pw_dir && found->pw_dir[0] == '/')
            home = found->pw_dir;
    }
    return home.empty() ? home : home + "/.cache";
}

// The program's folder for copies of old bytes in the user's cache folder, made when missing; its path in
// `path`. -1 with errno when there is none.
int OpenCopiesFolder(std::string& path) {
    const std::string cache = CacheFolder();
    if (cache.empty()) {
        errno = ENOENT;
        return -1;
    }
    path = cache;
    for (const char* part : {"", "/zidored", "/old-copies"}) {
        path += part;
        if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) return -1;
    }
    const int fd = ::open(path.c_str(), sys::kOpenPathFlag | O_DIRECTORY | O_CLOEXEC);
    path += '/';
    return fd;
}

// The name of the copy of a file's old bytes: the file's own name and ".old-copy" (then "-2", "-3", ...
// when taken), the name shortened at a character's start where the whole would be too long.
std::string KeptCopyName(const std::string& name, int number) {
    const std::string suffix = ".old-copy" + (number > 1 ? "-" + std::to_string(number) : std::string());
    std::size_t keep = std::min(name.size(), std::size_t{NAME_MAX} - suffix.size());
    while (keep > 0 && keep < name.size() && (static_cast<unsigned char>(name[keep]) & 0xC0) == 0x80) --keep;
    return name.substr(0, keep) + suffix;
}

// Names a complete temporary file, never replacing anything: the first free name KeptCopyName gives.
bool NameKeptCopy(int folder, const std::string& temp, const std::string& name, std::string& copyName) {
    for (int number = 1; number <= 1000; ++number) {
        copyName = KeptCopyName(name, number);
        if (sys::RenameNoReplace(folder, temp.c_str(), copyName.c_str()) == 0) return true;
        if (errno == EEXIST) continue;
        if (errno != EINVAL && errno != ENOSYS) return false;
        // A file system without a rename that refuses to replace: a second name, then the first one goes.
        if (::linkat(folder, temp.c_str(), folder, copyName.c_str(), 0) == 0) {
            ::unlinkat(folder, temp.c_str(), 0);
            return true;
        }
        if (errno != EEXIST) return false;
    }
    errno = EEXIST;
    return false;
}

// A copy of a file's old bytes, kept on disk while the file is rewritten where it stands: beside the file
// when its folder may be written, else in the program's folder in the user's cache. The copy is written
// under a temporary name and named only once it is whole and on disk, so that a copy under its name always
// holds the old bytes whole, whenever the save was cut short. Removed again only by Remove.
class cKeptCopy {
public:
    // False with errno, or with `why` set, when no copy could be made; nothing is left behind then.
    bool Make(int fileFolder, bool besideFile, const std::string& name, int file, off_t limit,
              std::optional<S_Refusal>& why) {
        if (besideFile) {
            m_Folder.Reset(::openat(fileFolder, ".", sys::kOpenPathFlag | O_DIRECTORY | O_CLOEXEC));
            m_strFolderPath = sys::FolderPath(fileFolder);
        } else {
            m_Folder.Reset(OpenCopiesFolder(m_strFolderPath));
            if (m_Folder.Get() < 0) {
                why = S_Refusal{errno, kNoPlaceForCopy};
                return false;
            }
            RemoveStaleTemps(m_Folder.Get());
        }
        if (m_Folder.Get() < 0) return false;
        std::string temp;
        m_Fd.Reset(CreateTempIn(m_Folder.Get(), 0600, kTempPrefix, temp));
        if (m_Fd.Get() < 0) return false;
        m_nLength = CopyBytes(file, m_Fd.Get(), limit);
        if (m_nLength > limit) why = S_Refusal{EFBIG, kTooLargeInPlace};
        if (m_nLength < 0 || why || ::fsync(m_Fd.Get()) != 0 ||
            !NameKeptCopy(m_Folder.Get(), temp, name, m_strName)) {
            const int err = errno;
            if (!why && err == ENOENT) why = S_Refusal{err, kTempRemoved};
            ::unlinkat(m_Folder.Get(), temp.c_str(), 0);
            m_Fd.Reset();
            errno = err;
            return false;
        }
        SyncFolder(m_Folder.Get());
        return true;
    }
    off_t Length() const { return m_nLength; }
    int Fd() const { return m_Fd.Get(); }
    std::string Path() const { return m_strFolderPath + m_strName; }
    void Remove() {
        ::unlinkat(m_Folder.Get(), m_strName.c_str(), 0);
        SyncFolder(m_Folder.Get());
    }

private:
    cFd m_Folder, m_Fd;
    std::string m_strFolderPath, m_strName;
    off_t m_nLength = 0;
};

// Replaces the file (`old`; NULL when there is none yet) by a temporary file renamed over it, so that no
// one ever sees it half written. Sets `inPlace` instead when the new file cannot have the old one's owner
// and group: the file must then be written where it is.
std::optional<S_Refusal> ReplaceByRename(int folder, const std::string& name, const struct stat* old,
                                         const std::uint8_t* data, std::size_t size, bool& inPlace) {
    inPlace = false;
    std::string temp;
    // A new file gets the usual permissions; a replacement stays private until it has the old ones.
    cFd fd(CreateTempIn(folder, old ? 0600 : 0666, kTempPrefix, temp));
    if (fd.Get() < 0) return S_Refusal{errno};
    const auto fail = [&](int err) {
        ::unlinkat(folder, temp.c_str(), 0);
        return S_Refusal{err};
    };
    if (old) {
        struct stat now {};
        if (::fstat(fd.Get(), &now) != 0) return fail(errno);
        if ((now.st_uid != old->st_uid || now.st_gid != old->st_gid) &&
            ::fchown(fd.Get(), old->st_uid, old->st_gid) != 0) {
            fail(errno);
            inPlace = true;
            return S_Refusal{};
        }
        // After the owner: a change of owner clears the set-id bits.
        if (::fchmod(fd.Get(), old->st_mode & 07777) != 0) return fail(errno);
    }
    if (!WriteAll(fd.Get(), data, size) || ::fsync(fd.Get()) != 0) return fail(errno);
    RememberOwnSave(fd.Get());
    // A close tells of a write that failed late (on a network file system); a duplicate is closed for it,
    // so that the file stays open, and locked against the sweep of other saves, until it is named.
    const int other = ::dup(fd.Get());
    if (other >= 0 && ::close(other) != 0) return fail(errno);
    if (::renameat(folder, temp.c_str(), folder, name.c_str()) != 0)
        return errno == ENOENT ? S_Refusal{ENOENT, kTempRemoved} : fail(errno);
    // The rename itself reaches the disk with the folder.
    SyncFolder(folder);
    return std::nullopt;
}

// Errors of fallocate that say only that the file system cannot reserve room.
bool CannotReserve(int err) {
    return err == EOPNOTSUPP || err == ENOSYS || err == EINVAL;
}

// Writes the file where it stands (hard links, owner and folder stay as they are). Whatever instant the
// save is cut short at, the file holds its old bytes or the new ones whole, or else a copy of the old bytes
// kept on disk beside it (or in the user's cache) holds them: the copy is made and named first and removed
// only once the new bytes are on disk. What would stop the save half way is looked for before the file is
// touched: the process's file-size limit, and the room, reserved for the larger of the two lengths.
std::optional<S_Refusal> WriteInPlace(int folder, const std::string& name, const struct stat& old,
                                      const std::uint8_t* data, std::size_t size, bool folderWritable) {
    const Steady::time_point giveUp = Steady::now() + kSavePatience;
    cFd fd;
    // An open to write is refused at once while a reader holds a lease on the file: again once given back.
    RetryUntil(giveUp, [&] {
        fd.Reset(::openat(folder, name.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
        return fd.Get() >= 0 || errno != EWOULDBLOCK;
    });
    if (fd.Get() < 0) return errno == EWOULDBLOCK ? S_Refusal{errno, kFileHeldOpen} : S_Refusal{errno};
    // Saves in place of one file, by any copy of the program, take turns: each holds the file's lock from
    // before its first look at the old bytes until the new ones are on disk.
    if (LockBefore(fd.Get(), E_LockKind::Exclusive, giveUp) == E_Lock::Busy)
        return S_Refusal{EWOULDBLOCK, kFileLocked};
    struct stat st {};
    if (::fstat(fd.Get(), &st) != 0) return S_Refusal{errno};
    // Something else was put under the name meanwhile.
    if (!S_ISREG(st.st_mode) || st.st_dev != old.st_dev || st.st_ino != old.st_ino) return S_Refusal{EINVAL};
    // The copy costs the old length again in room and time: far more than any save writes is not copied.
    constexpr off_t kMaxKept = off_t{256} << 20;
    if (st.st_size > kMaxKept) return S_Refusal{EFBIG, kTooLargeInPlace};
    if (size > static_cast<std::uint64_t>(std::numeric_limits<off_t>::max())) return S_Refusal{EFBIG};
    const off_t newLength = static_cast<off_t>(size);
    rlimit fileLimit{};
    const auto fits = [&](off_t length) {
        return ::getrlimit(RLIMIT_FSIZE, &fileLimit) != 0 || fileLimit.rlim_cur == RLIM_INFINITY ||
               static_cast<rlim_t>(length) <= fileLimit.rlim_cur;
    };
    if (!fits(std::max(st.st_size, newLength))) return S_Refusal{EFBIG};

    cKeptCopy copy;
    std::optional<S_Refusal> why;
    if (!copy.Make(folder, folderWritable, name, fd.Get(), kMaxKept, why))
        return why ? why : S_Refusal{errno};
    const off_t oldLength = copy.Length();
    const off_t larger = std::max(oldLength, newLength);
    const auto refuse = [&](int err) {
        copy.Remove();
        return S_Refusal{err};
    };
    // A copy taken while another program wrote to the file may hold bytes it never held together.
    struct stat copied {};
    if (::fstat(fd.Get(), &copied) != 0) return refuse(errno);
    if (!Unchanged(st, copied)) return refuse(kFileKeptChanging);
    if (larger > 0) {
        if (sys::Reserve(fd.Get(), larger) != 0 && !CannotReserve(errno)) {
            const int err = errno;
            // What was reserved past the end before the room ran out is given back.
            if (larger > oldLength) sys::GiveBackRoom(fd.Get(), oldLength, larger - oldLength);
            return refuse(err);
        }
    }

    if (WriteAll(fd.Get(), data, size, 0) && ::ftruncate(fd.Get(), newLength) == 0 &&
        ::fsync(fd.Get()) == 0) {
        RememberOwnSave(fd.Get());
        copy.Remove();
        return std::nullopt;
    }
    const int err = errno;
    if (CopyBytes(copy.Fd(), fd.Get(), oldLength) == oldLength && ::ftruncate(fd.Get(), oldLength) == 0 &&
        ::fsync(fd.Get()) == 0) {
        copy.Remove();
        return S_Refusal{err};
    }
    // The old bytes could not be put back: the copy stays, and the user is told where it is.
    return S_Refusal{err, nullptr, sys::FolderPath(folder) + name, copy.Path()};
}

} // namespace

int WriteNewFile(const std::string& path, const std::uint8_t* data, std::size_t size) {
    if (path.empty() || path.back() == '/') return EISDIR;
    const std::size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    cFd fd(sys::OpenUnnamed(folder.c_str(), 0644));
    if (fd.Get() >= 0) {
        // Not flushed to disk: a flush costs milliseconds a file on a slow disk, and a thumbnail, the one
        // caller, is made again when a power cut leaves its name on an empty or short file.
        if (!WriteAll(fd.Get(), data, size)) return errno;
        const int err = sys::NameUnnamed(fd.Get(), path.c_str());
        // Where the system cannot name it, it is written under its name below.
        if (err != EOPNOTSUPP) return err;
    } else if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) {
        return errno;
    }
    fd.Reset(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644));
    if (fd.Get() < 0) return errno;
    int err = WriteAll(fd.Get(), data, size) ? 0 : errno;
    const int closed = ::close(fd.Get());
    fd.Release();
    if (err == 0 && closed != 0) err = errno;
    if (err != 0) ::unlink(path.c_str());
    return err;
}

bool cDiskFileStore::WriteAtomic(const std::string& path, const std::uint8_t* data, std::size_t size) {
    m_strLastError.clear();
    const auto fail = [this](const S_Refusal& why) {
        m_strLastError = why.text ? why.text : FileErrorText(why.err);
        if (!why.keptCopy.empty())
            m_strLastError += "; \"" + why.damaged + "\" may be damaged, and its old bytes are kept in \"" +
                              why.keptCopy + "\"";
        return false;
    };
    if (path.empty() || (data == nullptr && size != 0)) return fail({EINVAL});
    cFd folder;
    std::string name;
    if (const auto why = FindPlace(path, folder, name)) return fail(*why);

    struct stat st {};
    const bool exists = ::fstatat(folder.Get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
    if (!exists && errno != ENOENT) return fail({errno});
    if (exists) {
        if (S_ISDIR(st.st_mode)) return fail({EISDIR});
        // A device or pipe is never replaced by a file.
        if (!S_ISREG(st.st_mode)) return fail({kNotARegularFile});
        // A read-only file is not replaced, not even by a user whom the system would let.
        if ((st.st_mode & 0222) == 0 || ::faccessat(folder.Get(), name.c_str(), W_OK, AT_EACCESS) != 0)
            return fail({EACCES});
    }
    const bool folderWritable = ::faccessat(folder.Get(), ".", W_OK, AT_EACCESS) == 0;
    if (folderWritable) RemoveStaleTemps(folder.Get());
    // A rename hands the name a new file: only when the folder lets us, no other name shares the file and
    // the new file can have the old one's owner and group. Otherwise the file is written where it is.
    bool inPlace = exists && (st.st_nlink != 1 || !folderWritable);
    if (!inPlace) {
        const auto why = ReplaceByRename(folder.Get(), name, exists ? &st : nullptr, data, size, inPlace);
        if (!inPlace) return why ? fail(*why) : true;
    }
    try {
        if (const auto why = WriteInPlace(folder.Get(), name, st, data, size, folderWritable))
            return fail(*why);
    } catch (const std::bad_alloc&) {
        return fail({ENOMEM}); // no buffer to copy the old bytes through: nothing was written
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
