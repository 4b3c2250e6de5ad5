// A file and a FIFO that trade names again and again (renameat2 with RENAME_EXCHANGE) while a test reads the
// file's name, as anyone who may write to a folder can do to the program. A reader that opens the FIFO
// blocks for good unless it opened without blocking: Bounded runs the reads and, past the limit, lets a
// blocked reader go by opening the FIFO for writing, so that the test fails instead of hanging. Header only.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <mutex>
#include <stop_token>
#include <string>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace vaztest {

class cFifoSwap {
public:
    // A FIFO is made beside the file (its name + ".fifo"), and the two start trading names.
    explicit cFifoSwap(std::filesystem::path file)
        : m_File(std::move(file)), m_Fifo(m_File.string() + ".fifo") {
        m_Made = ::mkfifo(m_Fifo.c_str(), 0644) == 0;
        if (m_Made)
            m_Swapper = std::jthread([this](const std::stop_token& stop) {
                while (!stop.stop_requested()) {
                    if (Exchange()) ++m_nSwaps;
                    std::this_thread::yield();
                }
            });
    }
    // Stops, with the file back under its own name, and removes the FIFO.
    ~cFifoSwap() {
        if (m_Swapper.joinable()) {
            m_Swapper.request_stop();
            m_Swapper.join();
        }
        struct stat st {};
        if (::lstat(m_File.c_str(), &st) == 0 && S_ISFIFO(st.st_mode)) Exchange();
        ::unlink(m_Fifo.c_str());
    }
    cFifoSwap(const cFifoSwap&) = delete;
    cFifoSwap& operator=(const cFifoSwap&) = delete;

    bool Made() const { return m_Made; }
    int Swaps() const { return m_nSwaps; }

    // Runs reads until they are done; false when they took longer than the limit (30 s, only a failure
    // bound), in which case every reader blocked on the FIFO meanwhile was let go.
    bool Bounded(const std::function<void()>& reads) {
        std::mutex lock;
        std::condition_variable finished;
        bool done = false, late = false;
        std::jthread watch([&] {
            std::unique_lock hold(lock);
            if (finished.wait_for(hold, std::chrono::seconds(30), [&] { return done; })) return;
            late = true;
            while (!done) {
                hold.unlock();
                // A writer's open succeeds only while a reader waits, and frees it (it reads an end of file).
                for (const std::filesystem::path* name : {&m_File, &m_Fifo}) {
                    const int fd = ::open(name->c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
                    if (fd >= 0) ::close(fd);
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
                hold.lock();
            }
        });
        reads();
        {
            std::lock_guard hold(lock);
            done = true;
        }
        finished.notify_all();
        watch.join();
        return !late;
    }

private:
    bool Exchange() {
        return ::syscall(SYS_renameat2, AT_FDCWD, m_File.c_str(), AT_FDCWD, m_Fifo.c_str(),
                         RENAME_EXCHANGE) == 0;
    }

    std::filesystem::path m_File, m_Fifo;
    bool m_Made = false;
    std::atomic<int> m_nSwaps{0};
    std::jthread m_Swapper;
};

} // namespace vaztest
