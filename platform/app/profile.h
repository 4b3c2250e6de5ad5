// The application's profile: an INI file of [section] lines and name=value lines, read leniently; a write
// changes only the lines of what it sets and replaces the file only when it is complete.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

struct S_ProfileSection {
    std::string name;
    std::vector<std::pair<std::string, std::string>> values;
};
using S_ProfileData = std::vector<S_ProfileSection>;

// Parses any bytes (a UTF-8 byte-order mark at the start is skipped): lines that are neither a section header
// nor name=value (and values before the first section) are skipped. Names keep their case and are looked up
// ignoring ASCII case. In values "\\", "\n" and "\r" stand for a backslash, a line feed and a carriage
// return, and "\xHH" for the byte HH: a value's bytes that are no valid UTF-8, and the blanks and tabs at
// its end (a line's own are trimmed), are written so.
S_ProfileData ParseProfile(std::string_view text);

// The text with one value set (nullopt: removed) or, with an empty name and nullopt, one section removed with
// the lines up to the next header. Every other line stays as it was, comments and lines the reader skips
// included; the text comes back unchanged when it holds the value already. A new value goes after the last
// one of its section, a new section at the end, each line ended as the file's lines are (its first line
// break; a line feed in a file without one). Names must be ones IsValidProfileName takes.
std::string EditProfile(std::string_view text, std::string_view section, std::string_view name,
                        const std::optional<std::string>& value);

// A section or value name that a file can hold: not empty, no line break, and ']' (section) or '='
// (value) absent; no leading or trailing blank.
bool IsValidProfileName(std::string_view name, bool isSection);

// Section and value names compare ignoring ASCII case.
bool EqualProfileNames(std::string_view a, std::string_view b);

class cProfileFile {
public:
    explicit cProfileFile(std::string path) : m_Path(std::move(path)) {}
    const std::string& Path() const { return m_Path; }

    // The stored text, or the one a write of this process left pending; nullopt when the file, the section
    // or the value is absent or unreadable.
    std::optional<std::string> Read(std::string_view section, std::string_view name) const;
    // Stores a value (nullopt: removes it); with an empty name, removes the whole section. Only the lines of
    // that value or section change; nothing is written when the file holds the value already (or has no
    // such value or section to remove). Creates the folders on the way (mode 0700). Every write holds the
    // lock of the folder of the file the path leads to (through its symbolic links) from its read of the
    // file to the end of its replacement, so copies of the program writing at once take turns and keep
    // each other's values. True once stored; false when the names are unusable or the file cannot be
    // written (the old file is then unchanged), and also when another write kept the lock for longer than
    // kProfileLockWait: the change is then pending (see Store).
    bool Write(std::string_view section, std::string_view name, const std::optional<std::string>& value);
    struct S_Change {
        std::string section, name;
        std::optional<std::string> value;
    };
    // Several changes, written at once.
    bool Write(const std::vector<S_Change>& changes);
    // As Write, telling a failure from a change left pending: one this process reads from then on, stored
    // with the next write to the file or by StorePendingProfileChanges.
    enum class E_Stored { Stored, Pending, Failed };
    E_Stored Store(const std::vector<S_Change>& changes);

    // A version of the file: its bytes and what they parse to.
    struct S_Loaded {
        std::string text;
        S_ProfileData data;
    };

    // Files larger than this are not read, and not replaced either.
    static constexpr std::size_t kMaxSize = 1u << 20;

private:
    std::string m_Path;
};

// A whole-number value as the profile stores it: optional blanks, an optional sign and decimal digits
// that fit a signed 32-bit number. nullopt otherwise.
std::optional<int> ParseProfileInt(std::string_view text);

// Stores the changes that writes of this process left pending (the program calls it as it ends); false,
// said on standard error, when some could not be stored.
bool StorePendingProfileChanges();

// A write waits no longer than this, in all, for the settings folder's lock (another copy of the program
// writing, which takes milliseconds); then its change is left pending.
inline constexpr std::chrono::milliseconds kProfileLockWait{500};
// The pause between two tries at that lock; by default a sleep. Tests count the pauses instead of
// sleeping them. Returns the one it replaces.
std::function<void(std::chrono::microseconds)>
SetProfileLockPause(std::function<void(std::chrono::microseconds)> pause);
// Called by a write once its new file is on the disk, just before it takes the settings file's name (or
// before the core's store writes the file): tests stall a writer there, holding the folder's lock. Returns
// the one it replaces.
std::function<void()> SetProfileReplaceHook(std::function<void()> hook);
// How long a write's new file, or the lock file of a file system without locks, must have been left alone
// before another write takes it for one a killed write left behind; a minute by default. Tests shorten it.
// Returns the one it replaces.
std::chrono::seconds SetProfileStaleAfter(std::chrono::seconds age);
// Makes the folder's lock fail with this error, as on a file system without locks (0: the real lock), for
// tests. Returns the one it replaces.
int SetProfileLockError(int err);
