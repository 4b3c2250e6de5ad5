// The little the snapshot core needs of files and clocks, behind interfaces so that
// tests can inject failures and a fixed time.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

// Raised by an archive or file store when a write or read fails.
class cFileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Broken-down local time; ok is false when the time could not be had.
struct S_LocalTime {
    bool ok = false;
    int hour = 0, minute = 0, second = 0;
    int day = 1, month = 1, year = 2000; // month 1..12, four-digit year
};

class cClock {
public:
    virtual ~cClock() = default;
    virtual S_LocalTime Now() const = 0;
};

// The system's local time (time + localtime_r).
class cSystemClock : public cClock {
public:
    S_LocalTime Now() const override;
};

// Always the same time: for tests and for tools that must write byte-stable files.
class cFixedClock : public cClock {
public:
    explicit cFixedClock(const S_LocalTime& time) : now(time) {}
    S_LocalTime Now() const override { return now; }
    S_LocalTime now;
};

// Reading a file that a user or a folder names. The name is opened once, without blocking (a FIFO or a
// device put there, also one swapped in after any check, never stalls the caller) and without becoming a
// controlling terminal; the open descriptor must be a regular file, and everything is read through it.
// Errors are errno values or the negative codes below; 0 is none.

// The error of a file that kept changing while it was read (a writer rewriting it in place).
constexpr int kFileKeptChanging = -1;
// The error of a name that is a FIFO, a device or a socket.
constexpr int kNotARegularFile = -2;
// Not an error: a first read of cQuietReads whose bytes count only once a read after the quiet time agrees.
constexpr int kReadAgainLater = -3;

// A descriptor of the regular file path names, open for reading (the caller closes it), and its length;
// -1 with error set otherwise: EISDIR for a folder, kNotARegularFile for a FIFO, device or socket.
int OpenFileForRead(const std::string& path, int& error, std::uint64_t* length = nullptr);
// Up to maxBytes from the first byte of an open regular file, and its whole length, read so that the two
// belong together and are one version of the file: the bytes count only once the file has been left alone
// for a short quiet time (60 ms) before and while they were read, so that a writer that rests between the
// pieces of a version is not read half way. The quiet time is waited for only where a write may be under
// way, and a file that nobody changes costs at most one: its times show it quiet where no one has it open
// for writing (its status change time, which only the system's clock sets, where its modification time lies
// ahead of the clock); otherwise two reads a quiet time apart agree, and a later read that finds the very
// bytes of a version confirmed so (a file held open but left alone) takes them at once. A file that keeps
// changing is an error (kFileKeptChanging) after at most about a second. Reads take the shared side of the
// lock that the disk store's saves in place hold, where it is free, and a read lease where the file system
// gives one (with it, no one opens the file for writing while it is read, and a file left as a save of this
// process's disk store left it is read once). A lock that another holds does not stop a read: the file is
// then read like one someone has open for writing. Where no lease can be had, a read counts when two reads
// in a row agree and the times show the file quiet. Without awaitQuiet, for a file that is only ever
// replaced whole (by a rename), the bytes of one read count as they are (two reads in a row where someone
// may be writing).
int ReadOpenFile(int fd, std::size_t maxBytes, std::vector<std::uint8_t>& out, std::uint64_t& length,
                 bool awaitQuiet = true);
// Both: open, read, close.
int ReadFileStart(const std::string& path, std::size_t maxBytes, std::vector<std::uint8_t>& out,
                  std::uint64_t& length);

// Reads, as ReadFileStart reads, of many files that share one quiet time (a folder's snapshots): each file is
// read once at once (First); one whose bytes count only when a later read agrees is read again (Again) after
// a single wait for all of them (Wait), so that a folder of files that someone may be writing costs one
// quiet time in all instead of one a file.
class cQuietReads {
public:
    cQuietReads();
    ~cQuietReads();
    cQuietReads(const cQuietReads&) = delete;
    cQuietReads& operator=(const cQuietReads&) = delete;
    // 0 with the bytes when they count now; kReadAgainLater (no bytes) when they count only once Again
    // agrees; an error otherwise.
    int First(const std::string& path, std::size_t maxBytes, std::vector<std::uint8_t>& out,
              std::uint64_t& length);
    // Waits, once for all, until every file that First put off may be read again (at most the quiet time).
    void Wait();
    // Reads a file that First put off: it counts when it agrees with the first read, else it is read as
    // ReadFileStart reads it.
    int Again(const std::string& path, std::size_t maxBytes, std::vector<std::uint8_t>& out,
              std::uint64_t& length);

private:
    struct S_Pending;
    std::unique_ptr<S_Pending> m_pPending;
};

// The pause of a read that waits for a file to fall quiet; by default a sleep. Tests count the pauses
// (and sleep them too: a read counts a file quiet by the clock). Returns the one it replaces.
using ReadPause = void (*)(std::chrono::nanoseconds);
ReadPause SetReadPause(ReadPause pause);

// The text of an error of these functions (the system's, for errno values). Like the system's, it has no
// full stop: it is a reason that messages put inside a sentence of their own.
std::string FileErrorText(int error);

// Writes a new file of exactly these bytes (mode 0644 less the umask). It never replaces anything under the
// name, a link included, and appears whole or not at all: it is made without a name in its folder and named
// once complete, so a write cut short (a full disk, a file-size limit, the program killed) leaves nothing.
// It is not flushed to disk: after a power cut the name may stand on an empty file or on the file's first
// bytes (journalled file systems never let the length on disk run ahead of the bytes there), which the
// caller must recognise and write again.
// Where the file system has no unnamed files it is written under its name and removed again when the write
// fails. 0, or an errno value (EEXIST when the name is taken).
int WriteNewFile(const std::string& path, const std::uint8_t* data, std::size_t size);

class cFileStore {
public:
    virtual ~cFileStore() = default;
    // Reads at most maxBytes from the start of the file and reports its total length.
    // False when the file cannot be opened or read, or is no regular file.
    virtual bool ReadPrefix(const std::string& path, std::size_t maxBytes, std::vector<std::uint8_t>& out,
                            std::uint64_t& totalLength) = 0;
    // Replaces the file with exactly these bytes, complete or not at all.
    // False on any failure, with an existing target left as it was.
    virtual bool WriteAtomic(const std::string& path, const std::uint8_t* data, std::size_t size) = 0;
};

// Real files, read as ReadFileStart reads them. A write goes to a temporary file in the same folder, flushed
// to disk and renamed over the target, the folder flushed after it, so a completed write survives a power
// cut. Where a rename would change more than the bytes (a folder the user may not write to, a file with more
// than one name, an owner or group a new file cannot have) the file is written in place instead, so that
// whenever the save is cut short the file holds its old bytes or its new ones whole, or else a kept copy
// holds the old ones: the old bytes are first copied to "NAME.old-copy" (numbered when taken) beside the
// file, or where its folder cannot be written in $XDG_CACHE_HOME (or ~/.cache)/zidored/old-copies, named
// only once complete and on disk; the file's new length must fit the process's file-size limit and room is
// reserved for it before the file is touched; the new bytes are written over the old, the file cut to its
// new length and flushed, and the copy removed. A write that fails half way puts the old bytes back; when
// even that fails the copy stays and LastError names the file and the copy. A copy left by a save that was
// killed stays until the user removes it. The copy costs the old length again in room and time, so a file
// of more than 256 MiB is not written in place. Saves in place of one file, in any copy of the program, take
// turns: each holds the file's lock (flock, see file_tools.h) for the whole write, waiting at most
// five seconds for another's; where the file system has no such locks that is said once on standard error
// and the save goes ahead. Each save removes, in its folder, the temporary files that killed saves and
// thumbnail replacements left there (ours by name, regular, the user's, untouched for a minute, and not
// locked: a save holds a lock on its temporary file for as long as it has it open). A write follows
// symbolic links as the system does and writes the file they lead to (the links stay), but refuses a link
// to nothing and a link that another user made in a sticky folder everyone may write to (unless that user
// owns the folder). It never replaces a read-only file, a folder or anything but a regular file. With the
// readers above and file_tools.h, the only code of the core that uses POSIX.
class cDiskFileStore : public cFileStore {
public:
    bool ReadPrefix(const std::string& path, std::size_t maxBytes, std::vector<std::uint8_t>& out,
                    std::uint64_t& totalLength) override;
    bool WriteAtomic(const std::string& path, const std::uint8_t* data, std::size_t size) override;
    // Why the last WriteAtomic failed (the system's error text, or one of our own); empty after a success.
    const std::string& LastError() const { return m_strLastError; }

private:
    std::string m_strLastError;
};

// What the snapshot record needs of an archive: a storing archive takes one write of the
// whole snapshot; a loading archive gives the file's first bytes and its total length.
class cSnapshotArchive {
public:
    virtual ~cSnapshotArchive() = default;
    virtual bool IsLoading() const = 0;
    // False when no file stands behind the archive.
    virtual bool HasFile() const = 0;
    // Writes all bytes or throws cFileError.
    virtual void Write(const std::uint8_t* data, std::size_t size) = 0;
    // Reads up to maxBytes from the file's first byte; returns the count read. May throw cFileError.
    virtual std::size_t ReadFromStart(std::uint8_t* buffer, std::size_t maxBytes) = 0;
    // Total file length in bytes.
    virtual std::uint64_t GetLength() = 0;
};

// An archive over a byte buffer: storing appends to Bytes(); loading reads from the
// given bytes, which may be only a prefix of a file of totalLength bytes.
class cMemoryArchive : public cSnapshotArchive {
public:
    cMemoryArchive();                                                           // storing
    cMemoryArchive(std::vector<std::uint8_t> bytes, std::uint64_t totalLength); // loading

    bool IsLoading() const override { return m_bLoading; }
    bool HasFile() const override { return true; }
    void Write(const std::uint8_t* data, std::size_t size) override;
    std::size_t ReadFromStart(std::uint8_t* buffer, std::size_t maxBytes) override;
    std::uint64_t GetLength() override { return m_nTotal; }

    const std::vector<std::uint8_t>& Bytes() const { return m_Bytes; }

private:
    bool m_bLoading;
    std::vector<std::uint8_t> m_Bytes;
    std::uint64_t m_nTotal;
};
