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

    // The stored text; nullopt when the file, the section or the value is absent or unreadable.
    std::optional<std::string> Read(std::string_view section, std::string_view name) const;
    // Stores a value (nullopt: removes it); with an empty name, removes the whole section. Only the lines of
    // that value or section change; nothing is written when the file holds the value already (or has no
    // such value or section to remove). Creates the folders on the way (mode 0700). False when the names are
    // unusable or the file cannot be written (or kept changing under copies writing at once, which is said on
    // standard error); the old file is then unchanged.
    bool Write(std::string_view section, std::string_view name, const std::optional<std::string>& value);
    struct S_Change {
        std::string section, name;
        std::optional<std::string> value;
    };
    // Several changes, written at once.
    bool Write(const std::vector<S_Change>& changes);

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

// The changes that turn the values of `from` into those of `to`: values set or removed, and sections
// removed whole. Names that a write could not take are left out, and so is everything but values
// (comments, empty sections).
std::vector<cProfileFile::S_Change> ProfileChanges(std::string_view from, std::string_view to);

// A whole-number value as the profile stores it: optional blanks, an optional sign and decimal digits
// that fit a signed 32-bit number. nullopt otherwise.
std::optional<int> ParseProfileInt(std::string_view text);

// A write waits no longer than this, in all, for the settings folder's lock (another copy of the program
// writing, which takes milliseconds); then it writes without the lock. Either way it never replaces a
// version of the file it has not read: what another copy stored meanwhile is kept.
inline constexpr std::chrono::milliseconds kProfileLockWait{500};
// The pause between two tries at that lock; by default a sleep. Tests count the pauses instead of
// sleeping them. Returns the one it replaces.
std::function<void(std::chrono::microseconds)>
SetProfileLockPause(std::function<void(std::chrono::microseconds)> pause);
// Called by a write once its new file is on the disk, just before the file takes the profile's name: tests
// stall a writer there. Returns the one it replaces.
std::function<void()> SetProfileReplaceHook(std::function<void()> hook);
// How long a write's new file must have been left alone (its status unchanged, no write holding it) before
// another write's sweep takes it for one a killed write left behind; a minute by default. Tests shorten it.
// Returns the one it replaces.
std::chrono::seconds SetProfileStaleAfter(std::chrono::seconds age);
