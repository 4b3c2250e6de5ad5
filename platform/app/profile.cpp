#include "app/profile.h"

#include "file_tools.h"
#include "io.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <unordered_map>

#include <fcntl.h>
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

PauseFn& LockPause() {
    static PauseFn pause;
    return pause;
}

std::function<void()>& ReplaceHook() {
    static std::function<void()> hook;
    return hook;
}

std::atomic<int> g_LockError{0};

// What identifies one version of a file: a rewrite through rename changes the inode, an edit in place the
// size or the times.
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

// A write's new file before it takes the settings file's name: the prefix and ten letters.
constexpr char kTempPrefix[] = ".vaz-profile-";
// A new file (or lock file) left alone for this long was left by a write killed part way.
std::atomic<std::chrono::seconds::rep> g_StaleAfter{60};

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

// One version of the profile as read: absent, loaded (with the stamp of what was read), or refused (too
// large or unreadable: it is never replaced).
struct S_Version {
    enum E_State { Absent, Loaded, Refused } state = Absent;
    S_FileStamp stamp;
    std::shared_ptr<const cProfileFile::S_Loaded> loaded;
    const std::string& Text() const {
        static const std::string none;
        return loaded ? loaded->text : none;
    }
};

S_Version ReadVersion(const std::string& path) {
    S_Version version;
    int error = 0;
    const cFd fd(OpenFileForRead(path, error));
    if (fd.Get() < 0) {
        version.state = error == ENOENT ? S_Version::Absent : S_Version::Refused;
        return version;
    }
    version.state = S_Version::Refused;
    struct stat st {};
    bool ok = ::fstat(fd.Get(), &st) == 0 && static_cast<std::uint64_t>(st.st_size) <= cProfileFile::kMaxSize;
    if (ok) {
        std::lock_guard lock(CacheLock());
        const auto it = Cache().find(path);
        if (it != Cache().end() && it->second.stamp == StampOf(st)) {
            version = {S_Version::Loaded, it->second.stamp, it->second.loaded};
            return version;
        }
    }
    std::vector<std::uint8_t> bytes;
    std::uint64_t length = 0;
    // The stamp of the version read: the file may have changed since the first look.
    // Settings files are only ever replaced whole: a version just put in place need not be seen quiet.
    ok = ok && ReadOpenFile(fd.Get(), cProfileFile::kMaxSize + 1, bytes, length, false) == 0 &&
         length <= cProfileFile::kMaxSize && ::fstat(fd.Get(), &st) == 0;
    if (!ok) return version;
    std::string text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    S_ProfileData data = ParseProfile(text);
    auto parsed = std::make_shared<const cProfileFile::S_Loaded>(
        cProfileFile::S_Loaded{std::move(text), std::move(data)});
    std::lock_guard lock(CacheLock());
    Cache()[path] = S_CachedProfile{StampOf(st), parsed};
    version = {S_Version::Loaded, StampOf(st), std::move(parsed)};
    return version;
}

// Keeps what a write put under the path, with the stamp of the file it wrote (nullopt: not known).
void Remember(const std::string& path, const std::string& text, const std::optional<S_FileStamp>& stamp) {
    S_ProfileData data = ParseProfile(text);
    std::lock_guard lock(CacheLock());
    if (stamp)
        Cache()[path] = S_CachedProfile{*stamp, std::make_shared<const cProfileFile::S_Loaded>(
                                                    cProfileFile::S_Loaded{text, std::move(data)})};
    else
        Cache().erase(path);
}

// ---- Changes not stored yet: a write that could not have the folder's lock in time leaves its changes
// here, in order; reads in this process see them, and the next write to the file or the end of the
// program stores them.

struct S_Pending {
    std::uint64_t id;
    cProfileFile::S_Change change;
};

std::mutex& PendingLock() {
    static std::mutex lock;
    return lock;
}

std::unordered_map<std::string, std::vector<S_Pending>>& Pending() {
    static std::unordered_map<std::string, std::vector<S_Pending>> pending;
    return pending;
}

// Queues the changes; the id of the last one.
std::uint64_t Queue(const std::string& path, const std::vector<cProfileFile::S_Change>& changes) {
    static std::uint64_t nextId = 0;
    const std::lock_guard lock(PendingLock());
    auto& list = Pending()[path];
    for (const cProfileFile::S_Change& c : changes) list.push_back({++nextId, c});
    return nextId;
}

std::vector<S_Pending> PendingOf(const std::string& path) {
    const std::lock_guard lock(PendingLock());
    const auto it = Pending().find(path);
    return it == Pending().end() ? std::vector<S_Pending>{} : it->second;
}

// Takes out the changes with ids in [from, to].
void Unqueue(const std::string& path, std::uint64_t from, std::uint64_t to) {
    const std::lock_guard lock(PendingLock());
    const auto it = Pending().find(path);
    if (it == Pending().end()) return;
    std::erase_if(it->second, [&](const S_Pending& p) { return p.id >= from && p.id <= to; });
    if (it->second.empty()) Pending().erase(it);
}

// The latest pending change of that value (a section removed counts); nullptr when there is none.
const cProfileFile::S_Change* PendingChange(const std::vector<S_Pending>& pending, std::string_view section,
                                            std::string_view name) {
    for (auto it = pending.rbegin(); it != pending.rend(); ++it)
        if (EqualProfileNames(it->change.section, section) &&
            (it->change.name.empty() || EqualProfileNames(it->change.name, name)))
            return &it->change;
    return nullptr;
}

// ---- The folder's lock.

// The folder of a path with at least one slash.
std::string FolderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == 0 ? "/" : path.substr(0, slash);
}

// The file the path names at the end of its symbolic links, also when that does not exist yet.
std::string RealFile(std::string path) {
    for (int links = 0; links < 40; ++links) {
        std::string target(PATH_MAX, '\0');
        const ssize_t n = ::readlink(path.c_str(), target.data(), target.size());
        if (n <= 0) return path;
        target.resize(static_cast<std::size_t>(n));
        path = target.front() == '/' ? target : FolderOf(path) + "/" + target;
    }
    return path;
}

// The name of the lock file that stands in for the folder's lock where the file system has none.
constexpr char kLockFileName[] = ".vaz-profile-lock";

// Every write of the settings file holds its folder's lock (flock) from its read to the end of its
// replacement. The lock is on the folder of the file the path leads to, which outlives every replacement
// of the file, whatever road the write takes. Writes take milliseconds; one waits for another's at most
// kProfileLockWait (the wait runs on the user-interface thread), and then leaves its changes pending.
// Where the file system has no locks, copies take turns on a lock file made in the folder, and one that
// has not changed for the stale time (a write killed part way left it) is taken over; where not even that
// can be made (a folder the user may not write to) the write goes ahead without.
class cFolderLock {
public:
    cFolderLock(int folder, const std::string& path) : m_Folder(folder) {
        E_Lock got = E_Lock::None;
        if (g_LockError == 0) got = LockWithin(folder, E_LockKind::Exclusive, kProfileLockWait, LockPause());
        if (got == E_Lock::None) {
            static std::atomic<bool> said{false};
            if (!said.exchange(true))
                std::fprintf(stderr,
                             "settings folder of %s cannot be locked: copies of the program take turns "
                             "through a lock file there\n",
                             path.c_str());
            got = TakeLockFile();
        }
        m_bHeld = got != E_Lock::Busy;
    }
    ~cFolderLock() {
        if (m_bLockFile) ::unlinkat(m_Folder, kLockFileName, 0);
    }
    cFolderLock(const cFolderLock&) = delete;
    cFolderLock& operator=(const cFolderLock&) = delete;
    // False when another write kept it for longer than a write may wait.
    bool Held() const { return m_bHeld; }

private:
    E_Lock TakeLockFile() {
        E_Lock got = E_Lock::Busy;
        RetryFor(
            kProfileLockWait,
            [&] {
                const cFd fd(
                    ::openat(m_Folder, kLockFileName, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
                if (fd.Get() >= 0) {
                    m_bLockFile = true;
                    got = E_Lock::Taken;
                } else if (errno != EEXIST) {
                    got = E_Lock::None;
                } else {
                    TakeOverLeftLockFile();
                }
                return got != E_Lock::Busy;
            },
            LockPause());
        return got;
    }

    // A lock file left for the stale time goes, under another name first so that two writes that find it
    // at once do not both remove it (the second would remove the first one's new lock file).
    void TakeOverLeftLockFile() const {
        struct stat st {};
        if (::fstatat(m_Folder, kLockFileName, &st, AT_SYMLINK_NOFOLLOW) != 0 ||
            std::chrono::system_clock::from_time_t(st.st_ctime) + std::chrono::seconds(g_StaleAfter.load()) >
                std::chrono::system_clock::now())
            return;
        const std::string aside = TempFileName(kTempPrefix);
        if (::renameat(m_Folder, kLockFileName, m_Folder, aside.c_str()) == 0)
            ::unlinkat(m_Folder, aside.c_str(), 0);
    }

    int m_Folder;
    bool m_bHeld = false, m_bLockFile = false;
};

// ---- Replacing the file, under the folder's lock.

// Puts the bytes in place of the settings file `name` in `folder` (at `path`): a plain file, or none yet, is
// replaced by a new file written and flushed under a name of our own in the same folder and renamed over
// it. A file that a new one cannot stand in for (one reached through a symbolic link, one with more than
// one name, a read-only file or folder, an owner or group a new file cannot have) goes to the core's store,
// which writes such files where they are.
bool Replace(int folder, const std::string& name, const std::string& path, const std::string& bytes) {
    const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
    const auto store = [&] {
        if (const auto& hook = ReplaceHook()) hook();
        if (!cDiskFileStore().WriteAtomic(path, data, bytes.size())) return false;
        Remember(path, bytes, StampAt(path));
        return true;
    };
    struct stat link {
    }, old{};
    if (::lstat(path.c_str(), &link) != 0 && errno != ENOENT) return false;
    const bool exists = ::fstatat(folder, name.c_str(), &old, AT_SYMLINK_NOFOLLOW) == 0;
    if (!exists && errno != ENOENT) return false;
    if (S_ISLNK(link.st_mode) || ::faccessat(folder, ".", W_OK, AT_EACCESS) != 0 ||
        (exists && (!S_ISREG(old.st_mode) || old.st_nlink != 1 || (old.st_mode & 0222) == 0 ||
                    ::faccessat(folder, name.c_str(), W_OK, AT_EACCESS) != 0)))
        return store();

    std::string temp;
    // A new file gets the usual permissions; a replacement stays private until it has the old ones.
    const cFd fd(CreateTempIn(folder, exists ? 0600 : 0666, kTempPrefix, temp));
    if (fd.Get() < 0) return exists && store();
    const auto fail = [&] {
        ::unlinkat(folder, temp.c_str(), 0);
        return false;
    };
    struct stat st {};
    if (exists) {
        if (::fstat(fd.Get(), &st) != 0) return fail();
        if ((st.st_uid != old.st_uid || st.st_gid != old.st_gid) &&
            ::fchown(fd.Get(), old.st_uid, old.st_gid) != 0)
            return fail() || store();
        // After the owner: a change of owner clears the set-id bits.
        if (::fchmod(fd.Get(), old.st_mode & 07777) != 0) return fail();
    }
    if (!WriteAll(fd.Get(), data, bytes.size()) || ::fsync(fd.Get()) != 0) return fail();
    if (const auto& hook = ReplaceHook()) hook();
    if (::renameat(folder, temp.c_str(), folder, name.c_str()) != 0) return fail();
    // The rename itself reaches the disk with the folder.
    ::fsync(folder);
    Remember(path, bytes, ::fstat(fd.Get(), &st) == 0 ? std::optional(StampOf(st)) : std::nullopt);
    return true;
}

using E_Stored = cProfileFile::E_Stored;

// Stores the changes pending for the file (those with ids up to `upTo`), each in turn, under the folder's
// lock; they leave the queue once stored (or found there already).
E_Stored StorePending(const std::string& path, std::uint64_t upTo) {
    std::vector<S_Pending> pending = PendingOf(path);
    std::erase_if(pending, [&](const S_Pending& p) { return p.id > upTo; });
    if (pending.empty()) return E_Stored::Stored;
    const auto edit = [&pending](std::string text) {
        for (const S_Pending& p : pending)
            text = EditProfile(text, p.change.section, p.change.name, p.change.value);
        return text;
    };
    const auto done = [&](E_Stored stored) {
        if (stored == E_Stored::Stored) Unqueue(path, pending.front().id, pending.back().id);
        return stored;
    };
    // Nothing to change: the file (or its absence) stays as it is, its time included. A file that cannot
    // be read now (another copy writing it where it stands) is looked at again under the lock.
    if (const S_Version first = ReadVersion(path);
        first.state != S_Version::Refused && edit(first.Text()) == first.Text())
        return done(E_Stored::Stored);
    if (!MakeFolders(FolderOf(path))) return done(E_Stored::Failed);
    const std::string real = RealFile(path);
    const cFd folder(::open(FolderOf(real).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folder.Get() < 0) return done(E_Stored::Failed);
    const cFolderLock lock(folder.Get(), path);
    if (!lock.Held()) return E_Stored::Pending;
    RemoveStaleTemps(
        folder.Get(), [](const char* name) { return IsTempFileName(name, kTempPrefix); },
        std::chrono::seconds(g_StaleAfter.load()));
    // A file that cannot be read is never replaced.
    const S_Version now = ReadVersion(path);
    if (now.state == S_Version::Refused) return done(E_Stored::Failed);
    const std::string bytes = edit(now.Text());
    if (bytes == now.Text()) return done(E_Stored::Stored);
    if (bytes.size() > cProfileFile::kMaxSize) return done(E_Stored::Failed);
    return done(Replace(folder.Get(), real.substr(real.rfind('/') + 1), path, bytes) ? E_Stored::Stored
                                                                                     : E_Stored::Failed);
}

} // namespace

PauseFn SetProfileLockPause(PauseFn pause) {
    return std::exchange(LockPause(), std::move(pause));
}

std::function<void()> SetProfileReplaceHook(std::function<void()> hook) {
    return std::exchange(ReplaceHook(), std::move(hook));
}

std::chrono::seconds SetProfileStaleAfter(std::chrono::seconds age) {
    return std::chrono::seconds(g_StaleAfter.exchange(age.count()));
}

int SetProfileLockError(int err) {
    return g_LockError.exchange(err);
}

std::optional<std::string> cProfileFile::Read(std::string_view section, std::string_view name) const {
    const std::vector<S_Pending> pending = PendingOf(m_Path);
    if (const auto* change = PendingChange(pending, section, name)) return change->value;
    const S_Version version = ReadVersion(m_Path);
    if (version.state != S_Version::Loaded) return std::nullopt;
    for (const auto& s : version.loaded->data) {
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
    return Store(changes) == E_Stored::Stored;
}

cProfileFile::E_Stored cProfileFile::Store(const std::vector<S_Change>& changes) {
    for (const S_Change& c : changes)
        if (!IsValidProfileName(c.section, true) || (!c.name.empty() && !IsValidProfileName(c.name, false)) ||
            (c.name.empty() && c.value))
            return E_Stored::Failed;
    const std::size_t slash = m_Path.rfind('/');
    if (slash == std::string::npos || slash + 1 == m_Path.size()) return E_Stored::Failed;
    if (changes.empty()) return E_Stored::Stored;
    const std::uint64_t last = Queue(m_Path, changes);
    const E_Stored stored = StorePending(m_Path, last);
    // A write that failed leaves the file as it was, and its changes go; those of earlier writes stay.
    if (stored == E_Stored::Failed) Unqueue(m_Path, last + 1 - changes.size(), last);
    return stored;
}

bool StorePendingProfileChanges() {
    std::vector<std::string> paths;
    {
        const std::lock_guard lock(PendingLock());
        for (const auto& [path, list] : Pending()) paths.push_back(path);
    }
    bool all = true;
    for (const std::string& path : paths) {
        const std::size_t count = PendingOf(path).size();
        if (count == 0 || StorePending(path, UINT64_MAX) == E_Stored::Stored) continue;
        std::fprintf(stderr, "settings file %s: %zu changes could not be stored\n", path.c_str(), count);
        all = false;
    }
    return all;
}
