// Copies of the program writing the settings file at once while one of them stalls part way, holding the
// settings folder's lock: whatever either stored must be in the file at the end.
#include "app/profile.h"

#include "../temp_folder.h"

#include <gtest/gtest.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// How long this thread's writes paused for the settings folder's lock.
thread_local std::chrono::microseconds t_Waited{0};

// The lock's pauses counted (per thread), not slept, while the object lives.
class cCountedPauses {
public:
    cCountedPauses()
        : m_Previous(SetProfileLockPause([](std::chrono::microseconds pause) { t_Waited += pause; })) {}
    ~cCountedPauses() { SetProfileLockPause(m_Previous); }

private:
    std::function<void(std::chrono::microseconds)> m_Previous;
};

// Holds the first write of a thread that armed it at the instant its new file is to take the profile's
// name (as a flush that takes long would), until released; other threads' writes pass.
class cStall {
public:
    cStall() {
        m_Previous = SetProfileReplaceHook([this] {
            if (t_Armed != this) return;
            t_Armed = nullptr;
            std::unique_lock lock(m_Mutex);
            m_bHeld = true;
            m_Changed.notify_all();
            m_Changed.wait(lock, [this] { return m_bReleased; });
        });
    }
    ~cStall() {
        Release();
        SetProfileReplaceHook(m_Previous);
    }
    // On the thread whose next write is to stall.
    void Arm() { t_Armed = this; }
    // Waits until a write stalls (the limit only bounds a failure).
    bool WaitUntilHeld() {
        std::unique_lock lock(m_Mutex);
        return m_Changed.wait_for(lock, std::chrono::seconds(60), [this] { return m_bHeld; });
    }
    void Release() {
        std::lock_guard lock(m_Mutex);
        m_bReleased = true;
        m_Changed.notify_all();
    }

private:
    static thread_local cStall* t_Armed;
    std::function<void()> m_Previous;
    std::mutex m_Mutex;
    std::condition_variable m_Changed;
    bool m_bHeld = false, m_bReleased = false;
};
thread_local cStall* cStall::t_Armed = nullptr;

// Another copy of the program, in a child process, that writes one value and stops (SIGSTOP) at the
// instant its new file is to take the profile's name, until resumed.
class cStoppedWriter {
public:
    cStoppedWriter(const std::string& ini, const std::string& section, const std::string& name,
                   const std::string& value) {
        m_Pid = ::fork();
        if (m_Pid == 0) {
            bool stopped = false;
            SetProfileReplaceHook([&stopped] {
                if (!std::exchange(stopped, true)) ::raise(SIGSTOP);
            });
            ::_exit(cProfileFile(ini).Write(section, name, value) && stopped ? 0 : 1);
        }
    }
    ~cStoppedWriter() {
        if (m_Pid <= 0) return;
        ::kill(m_Pid, SIGKILL);
        Wait(0);
    }
    // Waits until the child stops at its replacement.
    bool WaitStopped() { return m_Pid > 0 && WIFSTOPPED(Wait(WUNTRACED)); }
    // Lets it go on; whether its write succeeded.
    bool Resume() {
        ::kill(m_Pid, SIGCONT);
        const int status = Wait(0);
        m_Pid = -1;
        return WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }

private:
    int Wait(int options) const {
        int status = 0;
        while (::waitpid(m_Pid, &status, options) < 0 && errno == EINTR) {
        }
        return status;
    }
    pid_t m_Pid = -1;
};

std::vector<std::string> FolderNames(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename());
    return names;
}

// A writer stalled between its last look at the file and its replacement of it, holding the lock (a
// thread held as a slow flush would hold it, and a process stopped by a signal), while another copy waits
// for the lock, gives up and writes: the stalled one, resumed, keeps the other's value, and its own. Also
// when the file did not exist before either.
TEST(ProfileWriters, AWriterStalledAtItsReplacementKeepsWhatAnotherStoredMeanwhile) {
    for (const bool existed : {true, false}) {
        for (const bool stoppedProcess : {false, true}) {
            SCOPED_TRACE(std::string(existed ? "file existed" : "no file yet") +
                         (stoppedProcess ? ", stopped process" : ", stalled thread"));
            S_TempFolder dir;
            const std::string ini = (dir.path / "p.ini").string();
            if (existed) std::ofstream(ini, std::ios::binary) << "[Recent File List]\r\nFile1=a.dez\r\n";
            const cCountedPauses pauses;
            if (stoppedProcess) {
                cStoppedWriter stalled(ini, "Recent File List", "File2", "b.dez");
                ASSERT_TRUE(stalled.WaitStopped());
                EXPECT_TRUE(cProfileFile(ini).Write("Settings", "Language", "8"));
                EXPECT_TRUE(stalled.Resume());
            } else {
                cStall stall;
                bool stalledWrote = false;
                std::thread stalled([&] {
                    stall.Arm();
                    stalledWrote = cProfileFile(ini).Write("Recent File List", "File2", "b.dez");
                });
                if (stall.WaitUntilHeld()) {
                    EXPECT_TRUE(cProfileFile(ini).Write("Settings", "Language", "8"));
                } else {
                    ADD_FAILURE() << "the write did not stall";
                }
                stall.Release();
                stalled.join();
                EXPECT_TRUE(stalledWrote);
            }
            const cProfileFile file(ini);
            EXPECT_EQ(file.Read("Settings", "Language"), "8") << "the other's value";
            EXPECT_EQ(file.Read("Recent File List", "File2"), "b.dez") << "the stalled one's";
            if (existed) {
                EXPECT_EQ(file.Read("Recent File List", "File1"), "a.dez");
            }
            EXPECT_EQ(FolderNames(dir.path), std::vector<std::string>{"p.ini"})
                << "no temporary file is left";
        }
    }
}

// Four copies wait behind a stalled writer at once: none waits longer than one bound, all four write
// without the lock at about the same instant, and when the stalled one goes on every value is there.
TEST(ProfileWriters, WaitersBehindAStalledWriterWaitOneBoundAndKeepEveryValue) {
    S_TempFolder dir;
    const std::string ini = (dir.path / "p.ini").string();
    std::ofstream(ini, std::ios::binary) << "[Recent File List]\nFile1=a.dez\n";
    const cCountedPauses pauses;
    cStall stall;
    bool stalledWrote = false;
    std::thread stalled([&] {
        stall.Arm();
        stalledWrote = cProfileFile(ini).Write("Stalled", "Value", "s");
    });
    EXPECT_TRUE(stall.WaitUntilHeld());
    constexpr int kWaiters = 4;
    std::array<bool, kWaiters> wrote{};
    std::array<std::chrono::microseconds, kWaiters> waited{};
    {
        std::vector<std::jthread> waiters;
        for (int i = 0; i < kWaiters; ++i)
            waiters.emplace_back([&, i] {
                wrote[i] = cProfileFile(ini).Write("Waiters", "W" + std::to_string(i), std::to_string(i));
                waited[i] = t_Waited;
            });
    }
    stall.Release();
    stalled.join();
    EXPECT_TRUE(stalledWrote);
    const cProfileFile file(ini);
    for (int i = 0; i < kWaiters; ++i) {
        EXPECT_TRUE(wrote[i]) << i;
        EXPECT_LE(waited[i], kProfileLockWait) << i;
        EXPECT_EQ(file.Read("Waiters", "W" + std::to_string(i)), std::to_string(i)) << i;
    }
    EXPECT_EQ(file.Read("Stalled", "Value"), "s");
    EXPECT_EQ(file.Read("Recent File List", "File1"), "a.dez");
    EXPECT_EQ(FolderNames(dir.path), std::vector<std::string>{"p.ini"}) << "no temporary file is left";
}

// Copies of the program that change their settings at once, each value a write of its own (all closing at
// a logout, say): each write reads the file, edits its lines and replaces it, so one made between another's
// read and its replacement would be lost. Every value each writer set must be there at the end, also when
// all of them write without the folder's lock (another program holds it).
TEST(ProfileWriters, CopiesWritingAtOnceLoseNoValues) {
    for (const bool folderHeld : {false, true}) {
        SCOPED_TRACE(folderHeld ? "folder lock held by another program" : "folder lock free");
        S_TempFolder dir;
        const std::string ini = (dir.path / "p.ini").string();
        const int folder = ::open(dir.path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (folderHeld) {
            ASSERT_EQ(::flock(folder, LOCK_EX), 0);
        }
        constexpr int kWriters = 4, kValues = 25;
        std::vector<pid_t> children;
        for (int w = 0; w < kWriters; ++w) {
            const pid_t pid = ::fork();
            if (pid == 0) {
                // Held by another program, the lock is waited for as long as it may be, without the time.
                if (folderHeld) SetProfileLockPause([](std::chrono::microseconds) {});
                cProfileFile file(ini);
                for (int v = 0; v < kValues; ++v)
                    if (!file.Write("W" + std::to_string(w), "V" + std::to_string(v), std::to_string(v)))
                        ::_exit(1);
                ::_exit(0);
            }
            ASSERT_GT(pid, 0);
            children.push_back(pid);
        }
        for (const pid_t pid : children) {
            int status = 0;
            while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
            }
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "every write succeeded";
        }
        ::close(folder);
        const cProfileFile file(ini);
        int missing = 0;
        for (int w = 0; w < kWriters; ++w)
            for (int v = 0; v < kValues; ++v)
                missing += file.Read("W" + std::to_string(w), "V" + std::to_string(v)) != std::to_string(v);
        EXPECT_EQ(missing, 0);
        EXPECT_EQ(FolderNames(dir.path), std::vector<std::string>{"p.ini"}) << "no temporary file is left";
    }
}

// A write killed between making its new file and the trade leaves that file behind: a later write removes
// it once it has been left alone for the stale time, and nothing else: not the new file of a write that is
// stopped part way (it holds it), not one left only a moment ago, not a version kept aside, not other names.
TEST(ProfileWriters, AWriteRemovesTheNewFileOfAKilledWriteAndNothingElse) {
    S_TempFolder dir;
    const std::string ini = (dir.path / "p.ini").string();
    std::ofstream(ini, std::ios::binary) << "[Settings]\r\nLanguage=1\r\n";
    const std::vector<std::string> others = {".vaz-profile-kept-ABCDEFGHIJ", ".vaz-profile-ABC",
                                             ".vaz-profile-ABCDEFGHIJK", ".vaz-ABCDEFGHIJ", "notes.txt"};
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
    const cCountedPauses pauses;
    const std::chrono::seconds defaultAge = SetProfileStaleAfter(std::chrono::seconds(0));
    {
        cStoppedWriter stopped(ini, "Recent File List", "File1", "a.dez");
        ASSERT_TRUE(stopped.WaitStopped());
        ASSERT_EQ(leftTemps().size(), 1U);
        EXPECT_TRUE(cProfileFile(ini).Write("Settings", "Language", "2"));
        EXPECT_EQ(leftTemps().size(), 1U) << "a stopped write holds its new file";
    } // killed
    SetProfileStaleAfter(defaultAge);
    EXPECT_TRUE(cProfileFile(ini).Write("Settings", "Language", "3"));
    EXPECT_EQ(leftTemps().size(), 1U) << "left a moment ago";
    SetProfileStaleAfter(std::chrono::seconds(0));
    EXPECT_TRUE(cProfileFile(ini).Write("Settings", "Language", "4"));
    SetProfileStaleAfter(defaultAge);
    EXPECT_TRUE(leftTemps().empty()) << "left by a killed write";
    for (const std::string& name : others) EXPECT_TRUE(fs::exists(dir.path / name)) << name;
    EXPECT_TRUE(fs::is_directory(dir.path / ".vaz-profile-UVWXYZabcd"));
    EXPECT_TRUE(fs::is_symlink(dir.path / ".vaz-profile-0123456789"));
    EXPECT_EQ(cProfileFile(ini).Read("Settings", "Language"), "4");
}

} // namespace
