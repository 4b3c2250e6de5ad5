// The file tools that the disk store (io.cpp) and the settings writer share: a descriptor holder, a write
// of all bytes, temporary files that are locked from the start and the sweep of those that killed writes
// left behind, one wait loop, and one kind of lock (flock: it locks folders too, and it is the only kind
// used, since flock and open-file-description locks do not exclude each other on Linux).
// The calls that only Linux has are behind the functions of namespace sys, with a plain POSIX fallback that
// reports "not supported" so that callers take their other roads.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>

// A file descriptor closed with its object.
class cFd {
public:
    explicit cFd(int fd = -1) : m_fd(fd) {}
    cFd(const cFd&) = delete;
    cFd& operator=(const cFd&) = delete;
    ~cFd() { Reset(); }
    int Get() const { return m_fd; }
    void Release() { m_fd = -1; }
    void Reset(int fd = -1);

private:
    int m_fd;
};

// Writes all bytes at offset `at`; false with errno (ENOSPC when the system wrote nothing).
bool WriteAll(int fd, const std::uint8_t* data, std::size_t size, off_t at = 0);

// A temporary file's name: `prefix` and ten random letters (short, so that it fits whatever the target's
// name), and whether a name is one of that form.
std::string TempFileName(std::string_view prefix);
bool IsTempFileName(std::string_view name, std::string_view prefix);

// A new file under a TempFileName in the folder, open for reading and writing (mode `mode` less the
// umask); -1 with errno on failure. It is locked (exclusively) for as long as it is open, so that the sweep
// of other writes leaves it alone however long this one pauses.
int CreateTempIn(int folder, mode_t mode, std::string_view prefix, std::string& name);

// Removes, in the folder, the temporary files that writes killed part way left there: those `ours` takes
// by name, regular files of this user not written to for `staleAfter`, and that no write
// holds (locked, see CreateTempIn). A file system without locks cannot tell: such a file counts as left.
void RemoveStaleTemps(int folder, const std::function<bool(const char* name)>& ours,
                      std::chrono::seconds staleAfter);

// How a pause of the wait loop is spent; by default a sleep. Tests count the pauses instead.
using PauseFn = std::function<void(std::chrono::microseconds)>;

// Tries `ready` again, pausing 100 µs and twice as long each time up to 5 ms, until it says done (true)
// or `patience` has passed, by the clock or by the pauses taken (false).
bool RetryFor(std::chrono::nanoseconds patience, const std::function<bool()>& ready,
              const PauseFn& pause = nullptr);

// ---- Locks (flock): a file's or folder's, shared or exclusive, held by the open file description.

enum class E_Lock { Taken, Busy, None }; // None: the file system has no locks
enum class E_LockKind { Shared, Exclusive };

E_Lock TryLock(int fd, E_LockKind kind);
void Unlock(int fd);
// The lock, waiting for others' at most `patience` (Busy when they outlast it).
E_Lock LockWithin(int fd, E_LockKind kind, std::chrono::nanoseconds patience, const PauseFn& pause = nullptr);
// Whether a failed lock's errno says that the file system has no locks (rather than that someone holds it).
bool NoLocksHere(int err);

// Flushes the folder's entries to disk, as far as the folder can be opened for it.
void SyncFolder(int folder);

// ---- The calls only Linux has. Elsewhere each fails with EOPNOTSUPP (or says no), and callers take the
// road they take where the file system lacks the feature.
namespace sys {

// Opening a folder only to name things in it (O_PATH; elsewhere it is opened for reading).
extern const int kOpenPathFlag;
// A read lease on the file, its signal set to one the process ignores unless it asks; false with errno.
bool TakeReadLease(int fd);
void GiveBackLease(int fd);
// Whether the file system's read leases are the system's own, refused only for a writer or another lease.
bool LeasesTellWriters(int fd);
// Waits until a write under way to the file has ended (a look for data takes the file's lock on most file
// systems); the offset is put back. Elsewhere returns at once.
void AwaitWriteUnderWay(int fd);
// Renames without replacing anything; EEXIST when the new name is taken.
int RenameNoReplace(int folder, const char* from, const char* to);
// Reserves room for the first `length` bytes without changing the length; gives back what lies past `from`.
int Reserve(int fd, off_t length);
void GiveBackRoom(int fd, off_t from, off_t length);
// A file without a name in the folder, open for writing; named by NameUnnamed once complete.
int OpenUnnamed(const char* folder, mode_t mode);
// ENOENT when the system cannot tell the descriptor's path (no /proc).
int NameUnnamed(int fd, const char* path);
// The path of an open folder, as the system tells it ("/"-ended); empty when it cannot.
std::string FolderPath(int folder);

} // namespace sys
