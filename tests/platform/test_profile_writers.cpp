// Copies of the program writing the settings file at once while one of them, or another program, stalls:
// every value whose write reported it stored is in the file, and those left pending are stored once the
// stall ends. Each copy is a child process.
#include "app/profile.h"

#include "../held_files.h"
#include "../temp_folder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Where a settings file stands: as a plain file, behind a symbolic link into another folder (as dotfile
// managers keep them), or as one of two names of one file.
enum class E_Kind { Plain, Link, SecondName };
// What stalls meanwhile: a copy stopped (SIGSTOP) at its replacement, a copy whose first flush takes
// 0.8 s, another program holding the folder's lock, a file system without locks.
enum class E_Stall { Stopped, SlowFlush, FolderHeld, NoLocks };

struct S_Place {
    std::string ini;      // the name the program writes
    fs::path realFolder;  // the folder of the file it leads to
    fs::path otherFolder; // the folder of the link or of the second name, if any
};

S_Place MakePlace(const fs::path& dir, E_Kind kind) {
    S_Place place{(dir / "p.ini").string(), dir, {}};
    if (kind == E_Kind::Link) {
        place.realFolder = dir / "dots";
        place.otherFolder = dir / "config";
        fs::create_directories(place.realFolder);
        fs::create_directories(place.otherFolder);
        place.ini = (place.otherFolder / "p.ini").string();
    }
    std::ofstream(place.realFolder / "p.ini", std::ios::binary) << "[Start]\r\nKept=1\r\n";
    if (kind == E_Kind::Link) fs::create_symlink(place.realFolder / "p.ini", place.ini);
    if (kind == E_Kind::SecondName) {
        place.otherFolder = dir / "backup";
        fs::create_directories(place.otherFolder);
        fs::create_hard_link(place.ini, place.otherFolder / "p-2.ini");
    }
    return place;
}

// Waits for one byte on the pipe; false when none comes within a minute (the limit only bounds a failure).
bool AwaitByte(int fd) {
    pollfd p{fd, POLLIN, 0};
    int n = 0;
    while ((n = ::poll(&p, 1, 60000)) < 0 && errno == EINTR) {
    }
    char c = 0;
    return n == 1 && ::read(fd, &c, 1) == 1;
}

void SendByte(int fd) {
    const char c = 'g';
    while (::write(fd, &c, 1) < 0 && errno == EINTR) {
    }
}

int Reap(pid_t pid) {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 99;
}

// A copy of the program in a child process: it writes `values` values of its own, says so, waits until
// told that the stall has ended, then ends as the program does, storing what it left pending. Which of its
// writes reported a value stored goes to `report` ('s' stored, 'p' pending, 'f' failed).
class cCopy {
public:
    cCopy(const S_Place& place, int copy, int values, E_Stall stall, const fs::path& report) {
        int written[2], go[2];
        if (::pipe(written) != 0 || ::pipe(go) != 0) return;
        m_Pid = ::fork();
        if (m_Pid == 0) {
            ::close(written[0]);
            ::close(go[1]);
            ::_exit(Run(place, copy, values, stall, report, written[1], go[0]));
        }
        ::close(written[1]);
        ::close(go[0]);
        m_Written = written[0];
        m_Go = go[1];
    }
    ~cCopy() {
        if (m_Pid > 0) {
            ::kill(m_Pid, SIGKILL);
            Reap(m_Pid);
        }
        ::close(m_Written);
        ::close(m_Go);
    }
    bool AwaitWritten() const { return m_Pid > 0 && AwaitByte(m_Written); }
    // Lets it end; its exit code: 0 when it stored everything at its end and no write waited longer than
    // kProfileLockWait for the lock.
    int End() {
        if (m_Pid <= 0) return 99;
        SendByte(m_Go);
        const int code = Reap(m_Pid);
        m_Pid = -1;
        return code;
    }

private:
    static int Run(const S_Place& place, int copy, int values, E_Stall stall, const fs::path& report,
                   int written, int go) {
        // The lock's pauses are counted per write; slept only where the stall ends by itself.
        const bool sleep = stall == E_Stall::SlowFlush || stall == E_Stall::NoLocks;
        std::chrono::microseconds waited{0}, longest{0};
        SetProfileLockPause([&](std::chrono::microseconds pause) {
            waited += pause;
            if (sleep) std::this_thread::sleep_for(pause);
        });
        if (stall == E_Stall::NoLocks) SetProfileLockError(ENOLCK);
        bool slowed = false;
        if (stall == E_Stall::SlowFlush && copy == 0)
            SetProfileReplaceHook([&slowed] {
                if (!std::exchange(slowed, true)) std::this_thread::sleep_for(800ms);
            });
        std::string outcomes;
        cProfileFile file(place.ini);
        for (int v = 0; v < values; ++v) {
            waited = {};
            const auto stored =
                file.Store({{"Copy" + std::to_string(copy), "V" + std::to_string(v), std::to_string(v)}});
            longest = std::max(longest, waited);
            outcomes += stored == cProfileFile::E_Stored::Stored    ? 's'
                        : stored == cProfileFile::E_Stored::Pending ? 'p'
                                                                    : 'f';
            // What this copy left pending, it reads.
            if (stored == cProfileFile::E_Stored::Pending &&
                file.Read("Copy" + std::to_string(copy), "V" + std::to_string(v)) != std::to_string(v))
                return 3;
        }
        std::ofstream(report) << outcomes;
        SendByte(written);
        if (!AwaitByte(go)) return 4;
        if (!StorePendingProfileChanges()) return 1;
        return longest <= kProfileLockWait ? 0 : 2;
    }

    pid_t m_Pid = -1;
    int m_Written = -1, m_Go = -1;
};

// A copy that writes one value and stops (SIGSTOP) at the instant its new file is to take the file's name,
// holding the folder's lock, until resumed.
class cStoppedCopy {
public:
    explicit cStoppedCopy(const std::string& ini) {
        m_Pid = ::fork();
        if (m_Pid == 0) {
            bool stopped = false;
            SetProfileReplaceHook([&stopped] {
                if (!std::exchange(stopped, true)) ::raise(SIGSTOP);
            });
            ::_exit(cProfileFile(ini).Write("Stopped", "Value", "s") && stopped ? 0 : 1);
        }
    }
    ~cStoppedCopy() {
        if (m_Pid <= 0) return;
        ::kill(m_Pid, SIGKILL);
        Reap(m_Pid);
    }
    bool WaitStopped() const {
        int status = 0;
        while (::waitpid(m_Pid, &status, WUNTRACED) < 0 && errno == EINTR) {
        }
        return WIFSTOPPED(status);
    }
    // Lets it go on; whether its write succeeded.
    bool Resume() {
        ::kill(m_Pid, SIGCONT);
        const int code = Reap(m_Pid);
        m_Pid = -1;
        return code == 0;
    }

private:
    pid_t m_Pid = -1;
};

std::vector<std::string> FolderNames(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

std::string Text(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

class ProfileWritersTable : public testing::TestWithParam<std::pair<E_Kind, E_Stall>> {};

TEST_P(ProfileWritersTable, EveryValueReportedStoredIsKeptAndPendingOnesAreStoredAtTheEnd) {
    const auto [kind, stall] = GetParam();
    // A copy that ended early closed its end of the pipe it is told on.
    std::signal(SIGPIPE, SIG_IGN);
    constexpr int kValues = 20;
    for (const int copies : {2, 4, 8}) {
        SCOPED_TRACE(std::to_string(copies) + " copies");
        S_TempFolder dir;
        const S_Place place = MakePlace(dir.path, kind);
        const fs::path reports = dir.path / "reports";
        fs::create_directories(reports);

        std::optional<cStoppedCopy> stopped;
        std::optional<vaztest::cHeldFiles> holder;
        if (stall == E_Stall::Stopped) {
            stopped.emplace(place.ini);
            ASSERT_TRUE(stopped->WaitStopped());
        } else if (stall == E_Stall::FolderHeld) {
            holder.emplace(std::vector{place.realFolder.string()}, vaztest::E_Hold::FileLocked);
            ASSERT_TRUE(holder->Holding());
        }
        std::vector<std::unique_ptr<cCopy>> running;
        for (int c = 0; c < copies; ++c)
            running.push_back(std::make_unique<cCopy>(place, c, kValues, stall, reports / std::to_string(c)));
        for (const auto& copy : running) {
            ASSERT_TRUE(copy->AwaitWritten()) << "the copy ended with " << copy->End();
        }

        // Before the stall ends: what a write reported stored is in the file.
        const auto count = [&](bool onlyStored) {
            const cProfileFile file(place.ini);
            int missing = 0;
            for (int c = 0; c < copies; ++c) {
                const std::string outcomes = Text(reports / std::to_string(c));
                EXPECT_EQ(outcomes.size(), std::size_t{kValues});
                for (int v = 0; v < kValues && v < static_cast<int>(outcomes.size()); ++v)
                    if ((!onlyStored || outcomes[v] == 's') &&
                        file.Read("Copy" + std::to_string(c), "V" + std::to_string(v)) != std::to_string(v))
                        ++missing;
            }
            return missing;
        };
        EXPECT_EQ(count(true), 0) << "values lost after their write reported them stored";

        if (stopped) {
            EXPECT_TRUE(stopped->Resume());
        }
        if (holder) holder->Release();
        for (const auto& copy : running) EXPECT_EQ(copy->End(), 0) << "the copy stored all at its end";
        EXPECT_EQ(count(false), 0) << "values missing once the stall ended";
        const cProfileFile file(place.ini);
        EXPECT_EQ(file.Read("Start", "Kept"), "1");
        if (stopped) {
            EXPECT_EQ(file.Read("Stopped", "Value"), "s");
        }
        for (const std::string& name : FolderNames(place.realFolder))
            EXPECT_FALSE(name.starts_with(".vaz")) << name << ": no temporary or lock file is left";
        if (kind == E_Kind::Link) {
            EXPECT_TRUE(fs::is_symlink(place.ini)) << "the link stays";
        }
        if (kind == E_Kind::SecondName) {
            EXPECT_TRUE(fs::equivalent(place.ini, place.otherFolder / "p-2.ini")) << "both names stay";
        }
    }
}

std::string RowName(const testing::TestParamInfo<std::pair<E_Kind, E_Stall>>& info) {
    static const char* kinds[] = {"Plain", "Link", "SecondName"};
    static const char* stalls[] = {"Stopped", "SlowFlush", "FolderHeld", "NoLocks"};
    return std::string(kinds[static_cast<int>(info.param.first)]) +
           stalls[static_cast<int>(info.param.second)];
}

std::vector<std::pair<E_Kind, E_Stall>> Rows() {
    std::vector<std::pair<E_Kind, E_Stall>> rows;
    for (const E_Kind kind : {E_Kind::Plain, E_Kind::Link, E_Kind::SecondName})
        for (const E_Stall stall :
             {E_Stall::Stopped, E_Stall::SlowFlush, E_Stall::FolderHeld, E_Stall::NoLocks})
            rows.emplace_back(kind, stall);
    return rows;
}

INSTANTIATE_TEST_SUITE_P(KindsAndStalls, ProfileWritersTable, testing::ValuesIn(Rows()), RowName);

// A write killed between making its new file and the replacement leaves that file behind: a later write
// removes it once it has been left alone for the stale time, and nothing else: not one left only a moment
// ago, not other names. A lock file that a write killed on a file system without locks left goes the same
// way.
TEST(ProfileWriters, AWriteRemovesWhatAKilledWriteLeftAndNothingElse) {
    S_TempFolder dir;
    const std::string ini = (dir.path / "p.ini").string();
    std::ofstream(ini, std::ios::binary) << "[Settings]\r\nLanguage=1\r\n";
    const std::vector<std::string> others = {".vaz-profile-ABC", ".vaz-profile-ABCDEFGHIJK",
                                             ".vaz-ABCDEFGHIJ", "notes.txt"};
    for (const std::string& name : others) std::ofstream(dir.path / name) << "x";
    fs::create_directory(dir.path / ".vaz-profile-UVWXYZabcd");
    fs::create_symlink("p.ini", dir.path / ".vaz-profile-0123456789");
    const auto leftTemps = [&] {
        std::vector<std::string> temps;
        for (const std::string& name : FolderNames(dir.path))
            if (name.size() == 23 && name.starts_with(".vaz-profile-") && name != ".vaz-profile-UVWXYZabcd" &&
                name != ".vaz-profile-0123456789")
                temps.push_back(name);
        return temps;
    };
    {
        cStoppedCopy stopped(ini);
        ASSERT_TRUE(stopped.WaitStopped());
        ASSERT_EQ(leftTemps().size(), 1U);
    } // killed
    EXPECT_TRUE(cProfileFile(ini).Write("Settings", "Language", "3"));
    EXPECT_EQ(leftTemps().size(), 1U) << "left a moment ago";
    const std::chrono::seconds defaultAge = SetProfileStaleAfter(0s);
    EXPECT_TRUE(cProfileFile(ini).Write("Settings", "Language", "4"));
    EXPECT_TRUE(leftTemps().empty()) << "left by a killed write";

    std::ofstream(dir.path / ".vaz-profile-lock");
    SetProfileLockError(ENOLCK);
    EXPECT_TRUE(cProfileFile(ini).Write("Settings", "Language", "5")) << "a left lock file is taken over";
    SetProfileLockError(0);
    SetProfileStaleAfter(defaultAge);
    EXPECT_FALSE(fs::exists(dir.path / ".vaz-profile-lock"));
    for (const std::string& name : others) EXPECT_TRUE(fs::exists(dir.path / name)) << name;
    EXPECT_TRUE(fs::is_directory(dir.path / ".vaz-profile-UVWXYZabcd"));
    EXPECT_TRUE(fs::is_symlink(dir.path / ".vaz-profile-0123456789"));
    EXPECT_EQ(cProfileFile(ini).Read("Settings", "Language"), "5");
}

// A change left pending is this process's value from then on, and goes into the file with the next write
// that has the lock, in the order the changes were made; a write that fails for good (a file too large to
// be a settings file) drops only its own change.
TEST(ProfileWriters, APendingChangeIsReadAndStoredWithTheNextWrite) {
    S_TempFolder dir;
    const std::string ini = (dir.path / "p.ini").string();
    std::ofstream(ini, std::ios::binary) << "[S]\na=1\n";
    const auto previous = SetProfileLockPause([](std::chrono::microseconds) {});
    cProfileFile file(ini);
    {
        const int held = ::open(dir.path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ASSERT_EQ(::flock(held, LOCK_EX), 0);
        EXPECT_EQ(file.Store({{"S", "a", "2"}}), cProfileFile::E_Stored::Pending);
        EXPECT_EQ(file.Store({{"S", "", std::nullopt}}), cProfileFile::E_Stored::Pending);
        EXPECT_EQ(file.Store({{"S", "b", "3"}}), cProfileFile::E_Stored::Pending);
        EXPECT_EQ(file.Read("S", "a"), std::nullopt) << "the section's removal is read";
        EXPECT_EQ(file.Read("S", "b"), "3");
        EXPECT_EQ(Text(ini), "[S]\na=1\n") << "nothing stored yet";
        ::close(held);
    }
    EXPECT_TRUE(file.Write("T", "c", "4"));
    EXPECT_EQ(Text(ini), "[S]\nb=3\n\n[T]\nc=4\n");
    EXPECT_TRUE(StorePendingProfileChanges()) << "nothing left";

    std::ofstream(ini, std::ios::binary) << std::string(cProfileFile::kMaxSize + 1, 'x');
    EXPECT_EQ(file.Store({{"S", "d", "5"}}), cProfileFile::E_Stored::Failed);
    EXPECT_EQ(file.Read("S", "d"), std::nullopt);
    EXPECT_TRUE(StorePendingProfileChanges());
    SetProfileLockPause(previous);
}

} // namespace
