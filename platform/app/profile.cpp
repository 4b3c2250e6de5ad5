#include "app/profile.h"

#include "file_tools.h"
#include "io.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <thread>
#include <unordered_map>
#include <unordered_set>

#include <dirent.h>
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

std::function<void()>& ReplaceHook() {
    static std::function<void()> hook;
    return hook;
}

// What identifies one version of a file: a rewrite through rename changes the inode, an edit in place the
// size or the times.
struct S_FileStamp {
    dev_t dev = 0;
    ino_t ino = 0;
    off_t size = 0;
    std::int64_t mtime = 0, ctime = 0;
    bool operator==(const S_FileStamp&) const = default;
    // The same version, whatever name it has now: a rename changes the change time of what it moves.
    bool SameVersion(const struct stat& st) const {
        return S_ISREG(st.st_mode) && st.st_dev == dev && st.st_ino == ino && st.st_size == size &&
               st.st_mtim.tv_sec * 1000000000LL + st.st_mtim.tv_nsec == mtime;
    }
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
// change, replace), so that copies writing at once take turns rather than redo their edits. The lock is on
// the folder, which the replacing rename leaves in place. Only the program's own writes hold it, each for
// the milliseconds of a write, so a write waits for it no longer than kProfileLockWait in all (the wait runs
// on the user-interface thread). A hold that outlasts that is no write in progress (a copy stopped part
// way, or another program): the write goes ahead without it, which loses nothing, since a write never
// replaces a version it has not read (see cReplacer); writes without it take turns on cFileLock.
class cFolderLock {
public:
    explicit cFolderLock(int folder, const std::string& path) {
        if (folder < 0) return;
        // Tries with pauses of 1, 2, 4 and then 8 ms between them.
        std::chrono::microseconds waited{0}, pause = std::chrono::milliseconds(1);
        for (;;) {
            if (::flock(folder, LOCK_EX | LOCK_NB) == 0) {
                m_fd = folder;
                return;
            }
            if (errno != EWOULDBLOCK && errno != EINTR) return; // no locks here: nothing to wait for
            if (waited + pause > kProfileLockWait) break;
            if (const auto& hook = LockPause())
                hook(pause);
            else
                std::this_thread::sleep_for(pause);
            waited += pause;
            pause = std::min<std::chrono::microseconds>(pause * 2, std::chrono::milliseconds(8));
        }
        std::fprintf(stderr, "settings folder %s is held by another process: written without its lock\n",
                     path.c_str());
    }
    ~cFolderLock() {
        if (m_fd >= 0) ::flock(m_fd, LOCK_UN);
    }
    bool Held() const { return m_fd >= 0; }
    cFolderLock(const cFolderLock&) = delete;
    cFolderLock& operator=(const cFolderLock&) = delete;

private:
    int m_fd = -1;
};

// A write's new file before it trades names with the profile: the prefix and ten letters.
constexpr char kTempPrefix[] = ".vaz-profile-";
// A new file left alone for this long, and held by no write, was left by a write killed part way.
std::atomic<std::chrono::seconds::rep> g_StaleAfter{60};

// Removes the new files that writes killed before their trade left in the settings folder: ours by name,
// regular files of this user whose status has not changed for a minute (a trade renames what it moves,
// which changes it) and that no write holds (a write locks its new file from the start).
void RemoveStaleTemps(int folder) {
    const int fd = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    DIR* list = ::fdopendir(fd);
    if (!list) {
        ::close(fd);
        return;
    }
    const auto now = std::chrono::system_clock::now();
    std::vector<std::string> stale;
    while (const dirent* entry = ::readdir(list)) {
        struct stat st {};
        if (IsTempFileName(entry->d_name, kTempPrefix) &&
            ::fstatat(fd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode) &&
            st.st_uid == ::geteuid() &&
            std::chrono::system_clock::from_time_t(st.st_ctime) + std::chrono::seconds(g_StaleAfter) <= now)
            stale.emplace_back(entry->d_name);
    }
    for (const std::string& name : stale) {
        const cFd file(::openat(fd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
        struct stat held {
        }, there{};
        // Locked, it stays locked until the name is gone or no longer names it.
        struct flock lock {};
        lock.l_type = F_RDLCK;
        if (file.Get() < 0 || ::fcntl(file.Get(), F_OFD_SETLK, &lock) != 0 ||
            ::fstat(file.Get(), &held) != 0 ||
            ::fstatat(fd, name.c_str(), &there, AT_SYMLINK_NOFOLLOW) != 0 || held.st_dev != there.st_dev ||
            held.st_ino != there.st_ino)
            continue;
        ::unlinkat(fd, name.c_str(), 0);
    }
    ::closedir(list);
}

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

bool WriteAll(int fd, const std::string& bytes) {
    for (std::size_t done = 0; done < bytes.size();) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// Errors of renameat2 that say only that the file system cannot do what its flags ask.
bool CannotRenameSo(int err) {
    return err == EINVAL || err == ENOSYS || err == EOPNOTSUPP;
}

// The lock of the profile's file itself, held only for the instant of a replacement (trading names and
// looking at what came out), so that writes going ahead without the folder's lock do not trade at once.
// It is taken on the file under the name, and taken again when another file took the name meanwhile. A
// hold is microseconds long: the waits of one write end, in all, after kProfileLockWait, and the
// replacement then goes ahead without it.
class cFileLock {
public:
    cFileLock(int folder, const std::string& name, std::chrono::steady_clock::duration& waited) {
        const auto start = std::chrono::steady_clock::now();
        for (;;) {
            m_fd = ::openat(folder, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
            if (m_fd < 0) break; // nothing there to lock: the trade tells
            // Not the readers' kind (flock): a write reads the file it holds.
            struct flock lock {};
            lock.l_type = F_WRLCK;
            if (::fcntl(m_fd, F_OFD_SETLK, &lock) == 0) {
                struct stat held {};
                struct stat now {};
                if (::fstat(m_fd, &held) == 0 &&
                    ::fstatat(folder, name.c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0 &&
                    held.st_dev == now.st_dev && held.st_ino == now.st_ino) {
                    m_Held = held;
                    break;
                }
            } else if (errno != EWOULDBLOCK && errno != EINTR) {
                Release(); // no locks here
                break;
            }
            Release();
            if (waited + (std::chrono::steady_clock::now() - start) > kProfileLockWait) break;
            std::this_thread::sleep_for(std::chrono::microseconds(100));
        }
        waited += std::chrono::steady_clock::now() - start;
    }
    ~cFileLock() { Release(); }
    cFileLock(const cFileLock&) = delete;
    cFileLock& operator=(const cFileLock&) = delete;
    // The file locked: the one under the name when the lock was taken; nullopt when none is.
    const std::optional<struct stat>& Held() const { return m_Held; }

private:
    void Release() {
        if (m_fd >= 0) ::close(m_fd); // and the lock with it
        m_fd = -1;
    }
    int m_fd = -1;
    std::optional<struct stat> m_Held;
};

// Puts one new version of the profile in place of the version a write read, and never in place of another:
// the new file is written whole and flushed under a name of its own, then trades names with the profile
// (renameat2 with RENAME_EXCHANGE), so that whatever the profile held at that instant comes out under the
// new file's name, even when the writer stalled between its last look and the trade. When that is not the
// version the write read, another copy stored one meanwhile: it is traded back at once, and the write
// starts again from it. (Should a write that read the new file replace it in that instant, what comes
// back out holds that write's changes, which go into the next try.) A profile that does not exist yet is
// made with a rename that replaces nothing. Where the file system cannot trade names the profile is looked
// at once more just before the rename. A profile that a new file cannot stand in for (a symbolic link, a
// file with more than one name, a read-only file or folder, an owner the new file cannot have) goes to the
// core's store, which writes such files where they are, after that same last look.
class cReplacer {
public:
    enum class E_Outcome {
        Done,      // the new version is in place
        Moved,     // the profile is no longer the version read; nothing was changed
        Displaced, // the new version was replaced at once by another, derived from it: Displaced() holds it
        Failed,
    };

    cReplacer(int folder, std::string name, std::string path)
        : m_Folder(folder), m_Name(std::move(name)), m_Path(std::move(path)) {}

    // `locked`: the write holds the lock of the file it read (see cFileLock).
    E_Outcome Put(const S_Version& read, const std::string& bytes, bool locked) {
        m_Displaced.clear();
        struct stat now {};
        const bool exists = ::fstatat(m_Folder, m_Name.c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0;
        if (!exists && errno != ENOENT) return E_Outcome::Failed;
        if (exists && (!S_ISREG(now.st_mode) || now.st_nlink != 1 || (now.st_mode & 0222) == 0 ||
                       ::faccessat(m_Folder, m_Name.c_str(), W_OK, AT_EACCESS) != 0 ||
                       ::faccessat(m_Folder, ".", W_OK, AT_EACCESS) != 0))
            return Store(read, bytes);
        if (exists != (read.state == S_Version::Loaded) || (exists && !read.stamp.SameVersion(now)))
            return E_Outcome::Moved;

        std::string temp;
        const cFd fd(CreateTemp(exists ? 0600 : 0666, temp));
        if (fd.Get() < 0) return exists ? Store(read, bytes) : E_Outcome::Failed;
        m_bKeepTemp = false;
        const auto fail = [&](E_Outcome outcome) {
            if (!m_bKeepTemp)
                ::unlinkat(m_Folder, temp.c_str(), 0);
            else
                std::fprintf(stderr,
                             "settings file %s changed while it was written: another version is kept in %s\n",
                             m_Path.c_str(), KeepAside(temp).c_str());
            return outcome;
        };
        if (exists) {
            struct stat st {};
            if (::fstat(fd.Get(), &st) != 0) return fail(E_Outcome::Failed);
            // A new file that cannot have the profile's owner and group cannot stand in for it.
            if ((st.st_uid != now.st_uid || st.st_gid != now.st_gid) &&
                ::fchown(fd.Get(), now.st_uid, now.st_gid) != 0) {
                fail(E_Outcome::Failed);
                return Store(read, bytes);
            }
            // After the owner: a change of owner clears the set-id bits.
            if (::fchmod(fd.Get(), now.st_mode & 07777) != 0) return fail(E_Outcome::Failed);
        }
        if (!WriteAll(fd.Get(), bytes) || ::fsync(fd.Get()) != 0) return fail(E_Outcome::Failed);
        if (const auto& hook = ReplaceHook()) hook();

        E_Outcome outcome = E_Outcome::Failed;
        if (exists && locked) {
            outcome = Exchange(read, temp, fd.Get());
        } else if (exists) {
            const cFileLock lock(m_Folder, m_Name, m_LockWaited);
            outcome = lock.Held() && !read.stamp.SameVersion(*lock.Held()) ? E_Outcome::Moved
                                                                           : Exchange(read, temp, fd.Get());
        } else {
            outcome = Create(temp);
        }
        if (outcome == E_Outcome::Failed || outcome == E_Outcome::Moved) return fail(outcome);
        // The rename itself reaches the disk with the folder.
        ::fsync(m_Folder);
        struct stat written {};
        if (outcome == E_Outcome::Done)
            Remember(m_Path, bytes,
                     ::fstat(fd.Get(), &written) == 0 ? std::optional(StampOf(written)) : std::nullopt);
        return outcome;
    }

    // How long this write waited for the file's lock, in all.
    std::chrono::steady_clock::duration& LockWaited() { return m_LockWaited; }

    // The version that replaced the new one at once: its changes to the new version are another write's.
    const std::string& Displaced() const { return m_Displaced; }

private:
    // A new file of ours in the folder, open for writing (mode `mode` less the umask); -1 on failure.
    // It is locked from the start, so that the sweep of other writes (RemoveStaleTemps) leaves it alone
    // however long this write stalls, and no one replaces it before this write has looked at what came out
    // of the trade.
    int CreateTemp(mode_t mode, std::string& name) const {
        for (int attempt = 0; attempt < 100; ++attempt) {
            name = TempFileName(kTempPrefix);
            const int fd =
                ::openat(m_Folder, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
            struct flock lock {};
            lock.l_type = F_WRLCK;
            if (fd >= 0) ::fcntl(fd, F_OFD_SETLK, &lock);
            if (fd >= 0 || errno != EEXIST) return fd;
        }
        return -1;
    }

    // Another version, kept because it could not be traded back, goes out of the sweep's way: its name
    // has "kept-" after the prefix. The name it ends under, for the message.
    std::string KeepAside(const std::string& temp) const {
        const std::string kept = kTempPrefix + std::string("kept-") + temp.substr(sizeof kTempPrefix - 1);
        return ::renameat2(m_Folder, temp.c_str(), m_Folder, kept.c_str(), RENAME_NOREPLACE) == 0 ? kept
                                                                                                  : temp;
    }

    // Trades the new file `temp` (open as `fd`) for the profile, and looks at what came out.
    E_Outcome Exchange(const S_Version& read, const std::string& temp, int fd) {
        if (::renameat2(m_Folder, temp.c_str(), m_Folder, m_Name.c_str(), RENAME_EXCHANGE) != 0) {
            if (errno == ENOENT) return E_Outcome::Moved; // the profile was removed meanwhile
            if (!CannotRenameSo(errno)) return E_Outcome::Failed;
            // No trading here: the last look just before the rename.
            struct stat now {};
            if (::fstatat(m_Folder, m_Name.c_str(), &now, AT_SYMLINK_NOFOLLOW) != 0 ||
                !read.stamp.SameVersion(now))
                return E_Outcome::Moved;
            return ::renameat(m_Folder, temp.c_str(), m_Folder, m_Name.c_str()) == 0 ? E_Outcome::Done
                                                                                     : E_Outcome::Failed;
        }
        struct stat out {};
        // The same bytes as read: a version with the same stamp may be another whose inode was reused
        // within a tick of the clock.
        if (::fstatat(m_Folder, temp.c_str(), &out, AT_SYMLINK_NOFOLLOW) == 0 && ReadOut(temp, out) &&
            m_Displaced == read.Text()) {
            ::unlinkat(m_Folder, temp.c_str(), 0);
            return E_Outcome::Done;
        }
        // Another version came out: it goes straight back, so that no one reads or replaces the new file
        // that lacks what it holds, and the write starts again from it.
        m_bKeepTemp = true;
        if (::renameat2(m_Folder, temp.c_str(), m_Folder, m_Name.c_str(), RENAME_EXCHANGE) != 0)
            return E_Outcome::Failed;
        struct stat back {};
        struct stat ours {};
        if (::fstatat(m_Folder, temp.c_str(), &back, AT_SYMLINK_NOFOLLOW) != 0 || ::fstat(fd, &ours) != 0)
            return E_Outcome::Failed;
        if (back.st_dev == ours.st_dev && back.st_ino == ours.st_ino) {
            m_bKeepTemp = false;
            return E_Outcome::Moved; // the new file came back out, and goes
        }
        // Someone replaced the new file in the instant it had the name (a write that read it): what came
        // out holds their values, handed back to the write; it goes.
        if (!ReadOut(temp, back)) return E_Outcome::Failed;
        m_bKeepTemp = false;
        ::unlinkat(m_Folder, temp.c_str(), 0);
        return E_Outcome::Displaced;
    }

    // Names the new file `temp` as the profile, which did not exist: never over one made meanwhile.
    E_Outcome Create(const std::string& temp) {
        if (::renameat2(m_Folder, temp.c_str(), m_Folder, m_Name.c_str(), RENAME_NOREPLACE) == 0)
            return E_Outcome::Done;
        if (errno == EEXIST) return E_Outcome::Moved;
        if (!CannotRenameSo(errno)) return E_Outcome::Failed;
        // A second name refuses to replace too; the first then goes.
        if (::linkat(m_Folder, temp.c_str(), m_Folder, m_Name.c_str(), 0) == 0) {
            ::unlinkat(m_Folder, temp.c_str(), 0);
            return E_Outcome::Done;
        }
        if (errno == EEXIST) return E_Outcome::Moved;
        // No second names either: the last look just before the rename.
        struct stat now {};
        if (::fstatat(m_Folder, m_Name.c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0 || errno != ENOENT)
            return E_Outcome::Moved;
        return ::renameat(m_Folder, temp.c_str(), m_Folder, m_Name.c_str()) == 0 ? E_Outcome::Done
                                                                                 : E_Outcome::Failed;
    }

    // Reads the version that came out (`st`) into m_Displaced; false when it is no profile one can read.
    bool ReadOut(const std::string& temp, const struct stat& st) {
        m_Displaced.clear();
        if (!S_ISREG(st.st_mode) || static_cast<std::uint64_t>(st.st_size) > cProfileFile::kMaxSize)
            return false;
        const cFd fd(
            ::openat(m_Folder, temp.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
        if (fd.Get() < 0) return false;
        // Under a name no one else uses: nothing writes to it any more.
        char buffer[16384];
        for (;;) {
            const ssize_t n = ::read(fd.Get(), buffer, sizeof buffer);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) return false;
            if (n == 0) return true;
            m_Displaced.append(buffer, static_cast<std::size_t>(n));
            if (m_Displaced.size() > cProfileFile::kMaxSize) return false;
        }
    }

    // The core's store, for a profile that a new file cannot stand in for; it is looked at once more just
    // before.
    E_Outcome Store(const S_Version& read, const std::string& bytes) {
        if (StampAt(m_Path) != (read.state == S_Version::Loaded ? std::optional(read.stamp) : std::nullopt))
            return E_Outcome::Moved;
        if (const auto& hook = ReplaceHook()) hook();
        cDiskFileStore store;
        if (!store.WriteAtomic(m_Path, reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()))
            return E_Outcome::Failed;
        Remember(m_Path, bytes, StampAt(m_Path));
        return E_Outcome::Done;
    }

    int m_Folder;
    std::string m_Name, m_Path, m_Displaced;
    std::chrono::steady_clock::duration m_LockWaited{};
    bool m_bKeepTemp = false;
};

} // namespace

std::function<void(std::chrono::microseconds)>
SetProfileLockPause(std::function<void(std::chrono::microseconds)> pause) {
    return std::exchange(LockPause(), std::move(pause));
}

std::function<void()> SetProfileReplaceHook(std::function<void()> hook) {
    return std::exchange(ReplaceHook(), std::move(hook));
}

std::chrono::seconds SetProfileStaleAfter(std::chrono::seconds age) {
    return std::chrono::seconds(g_StaleAfter.exchange(age.count()));
}

std::optional<std::string> cProfileFile::Read(std::string_view section, std::string_view name) const {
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
    for (const S_Change& c : changes)
        if (!IsValidProfileName(c.section, true) || (!c.name.empty() && !IsValidProfileName(c.name, false)) ||
            (c.name.empty() && c.value))
            return false;
    const std::size_t slash = m_Path.rfind('/');
    if (slash == std::string::npos || slash + 1 == m_Path.size()) return false;
    const std::string folder = slash == 0 ? "/" : m_Path.substr(0, slash);

    // Another copy's changes found in a version that this write displaced: they go in before ours.
    std::vector<S_Change> theirs;
    const auto edit = [&](const std::string& text) {
        std::string bytes = text;
        for (const S_Change& c : theirs) bytes = EditProfile(bytes, c.section, c.name, c.value);
        for (const S_Change& c : changes) bytes = EditProfile(bytes, c.section, c.name, c.value);
        return bytes;
    };
    // Nothing to change: the file (or its absence) stays as it is, its time included. A file that cannot
    // be read is never replaced.
    if (const S_Version first = ReadVersion(m_Path);
        first.state == S_Version::Refused || edit(first.Text()) == first.Text())
        return first.state != S_Version::Refused;
    if (!MakeFolders(folder)) return false;
    const cFd folderFd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folderFd.Get() < 0) return false;
    const cFolderLock lock(folderFd.Get(), folder);
    RemoveStaleTemps(folderFd.Get());
    cReplacer replacer(folderFd.Get(), m_Path.substr(slash + 1), m_Path);
    // Each round reads the profile again: what other copies stored since must stay. Rounds after the first
    // come only from copies writing at once without the folder's lock. Those take turns on the lock of the
    // file itself for the whole edit, as the others do on the folder's (a copy stalled with the folder's
    // lock holds no other).
    constexpr int kRounds = 16;
    for (int round = 0; round < kRounds; ++round) {
        std::optional<cFileLock> fileLock;
        if (!lock.Held()) fileLock.emplace(folderFd.Get(), m_Path.substr(slash + 1), replacer.LockWaited());
        const S_Version now = ReadVersion(m_Path);
        if (now.state == S_Version::Refused) return false;
        const std::string bytes = edit(now.Text());
        if (bytes == now.Text()) return true;
        if (bytes.size() > kMaxSize) return false;
        switch (replacer.Put(now, bytes, fileLock && fileLock->Held())) {
        case cReplacer::E_Outcome::Done:
            return true;
        case cReplacer::E_Outcome::Failed:
            return false;
        case cReplacer::E_Outcome::Moved:
            break;
        case cReplacer::E_Outcome::Displaced:
            for (S_Change& c : ProfileChanges(bytes, replacer.Displaced())) theirs.push_back(std::move(c));
            break;
        }
    }
    std::fprintf(
        stderr,
        "settings file %s kept changing while it was written: values stored at the same time may be lost\n",
        m_Path.c_str());
    return false;
}
