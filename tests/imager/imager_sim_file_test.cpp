// The simulator's --file takes a regular snapshot file only: anything else ends it at once with a message
// (before, a directory aborted it, a FIFO blocked it and /dev/zero grew it without end).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

struct S_Run {
    int status = -1;
    std::string err;
};

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kAddressSanitizer = true;
#elif defined(__has_feature)
constexpr bool kAddressSanitizer = __has_feature(address_sanitizer);
#else
constexpr bool kAddressSanitizer = false;
#endif

// Runs the simulator on one file: 99 when it took the file and served (printed its terminal's path), else
// its exit status. It is waited for up to 30 s, a limit only a failing run reaches; its memory is bounded
// so that a reader that grows without end fails rather than eating the machine meanwhile. AddressSanitizer
// reserves terabytes of address space for its shadow at start, which an address-space limit forbids: under
// it the bound is its own limit on resident memory.
S_Run RunWithFile(const std::string& file, const fs::path& dir) {
    const std::string err = (dir / "stderr.txt").string(), out = (dir / "stdout.txt").string();
    const std::string bound =
        kAddressSanitizer ? "export ASAN_OPTIONS=\"${ASAN_OPTIONS:+$ASAN_OPTIONS:}hard_rss_limit_mb=1024\""
                          : "ulimit -v 1048576";
    const std::string cmd = "rm -f '" + out + "'; (" + bound + "; exec '" + VAZ_IMAGER_SIM + "' --file '" +
                            file + "' --baud 0 --fault silent 2>'" + err + "' </dev/null >'" + out +
                            "') & pid=$!; i=0; while kill -0 $pid 2>/dev/null && [ ! -s '" + out +
                            "' ] && [ $i -lt 600 ]; do sleep 0.05; i=$((i+1)); done; " +
                            "if kill -0 $pid 2>/dev/null; then kill $pid; wait $pid; exit 99; fi; wait $pid";
    S_Run r;
    const int raw = std::system(cmd.c_str());
    r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    std::ifstream in(dir / "stderr.txt");
    std::stringstream ss;
    ss << in.rdbuf();
    r.err = ss.str();
    return r;
}

TEST(ImagerSimulatorFile, RefusesWhatIsNotARegularFileWithAClearMessage) {
    const fs::path dir = fs::temp_directory_path() / ("imager_sim_file_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const fs::path fifo = dir / "fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const fs::path huge = dir / "huge.dez";
    std::ofstream(huge).close();
    fs::resize_file(huge, 17u << 20); // sparse: no disk is used
    struct Case {
        std::string file;
        std::string says;
    };
    const Case cases[] = {
        {dir.string(), "not a regular file"},
        {fifo.string(), "not a regular file"},
        {"/dev/zero", "not a regular file"},
        {huge.string(), "larger than 16 MB"},
        {(dir / "missing.dez").string(), "No such file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const S_Run r = RunWithFile(c.file, dir);
        EXPECT_EQ(r.status, 1); // 99: it served
        EXPECT_NE(r.err.find(c.file + ": " + c.says), std::string::npos) << r.err;
    }
    // A regular file is taken: the simulator runs until stopped.
    const fs::path good = dir / "snapshot.dez";
    std::ofstream(good) << "DEZ";
    EXPECT_EQ(RunWithFile(good.string(), dir).status, 99);
    fs::remove_all(dir);
}

} // namespace
