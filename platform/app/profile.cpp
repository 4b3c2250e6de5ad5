#include "app/profile.h"

#include "io.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <unordered_map>
#include <unordered_set>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Creates each missing folder of `folder` (mode 0700); true when it exists as a folder afterwards.
bool MakeFolders(const std::string& folder) {
    for (std::size_t at = 1; at <= folder.size(); ++at) {
        if (at != folder.size() && folder[at] != '/') continue;
        const std::string part = folder.substr(0, at);
        if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return false;
    }
    struct stat st {};
    return ::stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::function<void(std::chrono::microseconds)>& LockPause() {
    static std::function<void(std::chrono::microseconds)> pause;
    return pause;
}

// What identifies one version of a file: a rewrite through rename changes the inode, an edit in place the
// size or the change time.
struct S_FileStamp {
    dev_t dev = 0;
    ino_t ino = 0;
    off_t size = 0;
    std::int64_t mtime = 0, ctime = 0;
    bool operator==(const S_FileStamp&) const = default;
};

S_FileStamp StampOf(const struct stat& st) {
    return {st.st_dev, st.st_ino, st.st_size, st.st_mtim.tv_sec * 1000000000LL + st.st_mtim.tv_nsec,
            st.st_ctim.tv_sec * 1000000000LL + st.st_ctim.tv_nsec};
}

// The stamp of the file at that path; nullopt when there is none.
std::optional<S_FileStamp> StampAt(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return std::nullopt;
    return StampOf(st);
}

// Another copy of the program's hold on the settings folder for the length of one edit of its file (read,
// change, replace): without it an edit made between another's read and its replacement would be lost. The
// lock is on the folder, which the replacing rename leaves in place. Only the program's own writes hold it,
// each for the milliseconds of a write, so one hold is waited for no longer than kProfileLockWait (the wait
// runs on the user-interface thread); each write that another copy completes meanwhile (the file changes)
// shows that holds come and go, and starts that wait again. A hold that outlasts it is no write in progress
// (a copy stopped part way, or another program): the write goes ahead without the lock, so that the user's
// change is stored rather than waited for or dropped.
class cFolderLock {
public:
    cFolderLock(const std::string& folder, const std::string& file)
        : m_fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
        if (m_fd < 0) return;
        // Tries with pauses of 1, 2, 4 and then 8 ms between them.
        std::chrono::microseconds waited{0}, pause = std::chrono::milliseconds(1);
        std::optional<S_FileStamp> seen = StampAt(file);
        for (;;) {
            if (::flock(m_fd, LOCK_EX | LOCK_NB) == 0) return;
            if (errno != EWOULDBLOCK && errno != EINTR) return; // no locks here: nothing to wait for
            if (waited + pause > kProfileLockWait) break;
            if (const auto& hook = LockPause())
                hook(pause);
            else
                std::this_thread::sleep_for(pause);
            waited += pause;
            pause = std::min<std::chrono::microseconds>(pause * 2, std::chrono::milliseconds(8));
            if (const auto now = StampAt(file); now != seen) {
                seen = now;
                waited = {};
            }
        }
        std::fprintf(stderr, "settings folder %s is held by another process: written without its lock\n",
                     folder.c_str());
    }
    ~cFolderLock() {
        if (m_fd >= 0) ::close(m_fd); // and the lock with it
    }
    cFolderLock(const cFolderLock&) = delete;
    cFolderLock& operator=(const cFolderLock&) = delete;

private:
    int m_fd;
};

// Each profile file is parsed once and kept while the file stays the same.
struct S_CachedProfile {
    S_FileStamp stamp;
    std::shared_ptr<const cProfileFile::S_Loaded> loaded;
};

std::mutex& CacheLock() {
    static std::mutex lock;
    return lock;
}

std::unordered_map<std::string, S_CachedProfile>& Cache() {
    static std::unordered_map<std::string, S_CachedProfile> cache;
    return cache;
}

} // namespace

std::function<void(std::chrono::microseconds)>
SetProfileLockPause(std::function<void(std::chrono::microseconds)> pause) {
    return std::exchange(LockPause(), std::move(pause));
}

cProfileFile::E_Load cProfileFile::Load(std::shared_ptr<const S_Loaded>& loaded) const {
    loaded.reset();
    int error = 0;
    const int fd = OpenFileForRead(m_Path, error);
    if (fd < 0) return error == ENOENT ? E_Load::Absent : E_Load::Refused;
    struct stat st {};
    bool ok = ::fstat(fd, &st) == 0 && static_cast<std::uint64_t>(st.st_size) <= kMaxSize;
    if (ok) {
        std::lock_guard lock(CacheLock());
        const auto it = Cache().find(m_Path);
        if (it != Cache().end() && it->second.stamp == StampOf(st)) {
            loaded = it->second.loaded;
            ::close(fd);
            return E_Load::Loaded;
        }
    }
    std::vector<std::uint8_t> bytes;
    std::uint64_t length = 0;
    // The stamp of the version read: the file may have changed since the first look.
    ok = ok && ReadOpenFile(fd, kMaxSize + 1, bytes, length) == 0 && length <= kMaxSize &&
         ::fstat(fd, &st) == 0;
    ::close(fd);
    if (!ok) return E_Load::Refused;
    std::string text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    S_ProfileData data = ParseProfile(text);
    auto parsed = std::make_shared<const S_Loaded>(S_Loaded{std::move(text), std::move(data)});
    std::lock_guard lock(CacheLock());
    Cache()[m_Path] = S_CachedProfile{StampOf(st), parsed};
    loaded = std::move(parsed);
    return E_Load::Loaded;
}

void cProfileFile::Remember(std::string text) const {
    struct stat st {};
    S_ProfileData data = ParseProfile(text);
    std::lock_guard lock(CacheLock());
    if (::stat(m_Path.c_str(), &st) == 0)
        Cache()[m_Path] = S_CachedProfile{
            StampOf(st), std::make_shared<const S_Loaded>(S_Loaded{std::move(text), std::move(data)})};
    else
        Cache().erase(m_Path);
}

std::optional<std::string> cProfileFile::Read(std::string_view section, std::string_view name) const {
    std::shared_ptr<const S_Loaded> loaded;
    if (Load(loaded) != E_Load::Loaded) return std::nullopt;
    for (const auto& s : loaded->data) {
        if (!EqualProfileNames(s.name, section)) continue;
        for (const auto& [n, value] : s.values)
            if (EqualProfileNames(n, name)) return value;
    }
    return std::nullopt;
}

bool cProfileFile::Write(std::string_view section, std::string_view name,
                         const std::optional<std::string>& value) {
    return Write({S_Change{std::string(section), std::string(name), value}});
}

bool cProfileFile::Write(const std::vector<S_Change>& changes) {
    for (const S_Change& c : changes)
        if (!IsValidProfileName(c.section, true) || (!c.name.empty() && !IsValidProfileName(c.name, false)) ||
            (c.name.empty() && c.value))
            return false;
    const std::size_t slash = m_Path.rfind('/');
    if (slash == std::string::npos || slash + 1 == m_Path.size()) return false;
    const std::string folder = slash == 0 ? "/" : m_Path.substr(0, slash);

    // The edited text, or nullopt when the file could not be read (it is then never replaced).
    const auto edited = [&]() -> std::optional<std::pair<std::string, bool>> {
        std::shared_ptr<const S_Loaded> stored;
        if (Load(stored) == E_Load::Refused) return std::nullopt;
        const std::string old = stored ? stored->text : std::string();
        std::string bytes = old;
        for (const S_Change& c : changes) bytes = EditProfile(bytes, c.section, c.name, c.value);
        const bool changed = bytes != old;
        return std::pair{std::move(bytes), changed};
    };
    auto first = edited();
    if (!first) return false;
    // Nothing to change: the file (or its absence) stays as it is, its time included.
    if (!first->second) return true;
    if (!MakeFolders(folder)) return false;
    // Read again under the lock: what another copy wrote since the first look must stay.
    const cFolderLock lock(folder, m_Path);
    const auto now = edited();
    if (!now) return false;
    if (!now->second) return true;
    const std::string& bytes = now->first;
    if (bytes.size() > kMaxSize) return false;
    cDiskFileStore store;
    if (!store.WriteAtomic(m_Path, reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()))
        return false;
    Remember(bytes);
    return true;
}
