// The command line (absolute paths are files, options of the original program ignored with a warning)
// and the snapshot names File Open derives from a chosen picture name.
#include "CommandLine.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace {

namespace fs = std::filesystem;

// The parser takes arguments in order, and a leading slash does not make an option, so "/p" is a
// file. For "-pt printer driver port a.dez" the three words after "-pt" belong to it, which leaves
// a.dez as the file and gives one warning.
TEST(CommandLine, FirstNonOptionOrAnythingAfterDoubleDashIsTheFile) {
    struct S_Case {
        std::vector<std::string> args;
        std::string file;
        // Counts ignored options and surplus files alike: "-x a.dez b.dez" gives 2, one for -x and
        // one for b.dez. The "--" itself adds none.
        std::size_t warnings;
    } cases[] = {
        {{}, "", 0},
        {{"scan.dez"}, "scan.dez", 0},
        {{"/data/scan.dez"}, "/data/scan.dez", 0},
        {{"/p"}, "/p", 0},
        {{"-p", "a.dez"}, "a.dez", 1},
        {{"-pt", "printer", "driver", "port", "a.dez"}, "a.dez", 1},
        {{"-dde"}, "", 1},
        {{"-EMBEDDING", "-automation", "-Regserver", "-unregister"}, "", 4},
        {{"-P"}, "", 1},
        {{"-x", "a.dez", "b.dez"}, "a.dez", 2},
        {{"--", "-odd name.dez"}, "-odd name.dez", 0},
        {{"a.dez", "--", "-b"}, "a.dez", 1},
    };
    for (const auto& c : cases) {
        const S_CommandLine got = ParseCommandLine(c.args);
        const std::string what = c.args.empty() ? "(none)" : c.args.front();
        EXPECT_EQ(got.fileName, c.file) << what;
        EXPECT_EQ(got.warnings.size(), c.warnings) << what;
    }
}

// The suffix starts at the last dot after the last slash, so the dot in "v1.2" stays. A name that
// begins with its only dot is all suffix, hence "/a/.hidden" becomes "/a/.dez".
TEST(CommandLine, SuffixSwapTouchesOnlyTheFileName) {
    const std::pair<const char*, const char*> cases[] = {
        {"scan.bmp", "scan.dez"},
        {"a.b.bmp", "a.b.dez"},
        {"/data/v1.2/scan", "/data/v1.2/scan.dez"},
        {"/data/v1.2/scan.bmp", "/data/v1.2/scan.dez"},
        {"scan", "scan.dez"},
        {"scan.dez", "scan.dez"},
        {"/a/.hidden", "/a/.dez"},
        {"dir.x/", "dir.x/.dez"},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(DezPathName(in), out) << in;
}

TEST(CommandLine, SnapshotFoundIgnoringCase) {
    // mkdtemp writes the final name into this array, so it cannot be a pointer to a literal.
    char pattern[] = "/tmp/vaz_cmd_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const fs::path dir = pattern;
    std::ofstream(dir / "A.DEZ") << "x";
    std::ofstream(dir / "exact.dez") << "x";
    std::ofstream(dir / "Exact.DEZ") << "x";
    EXPECT_EQ(FindDezFile((dir / "a.dez").string()), (dir / "A.DEZ").string());
    EXPECT_EQ(FindDezFile((dir / "exact.dez").string()), (dir / "exact.dez").string())
        << "an exact name wins";
    // Two files match once case is ignored. Exact.DEZ is expected, the first in byte order, so the
    // result must not depend on the order in which the folder lists its entries.
    EXPECT_EQ(FindDezFile((dir / "EXACT.dez").string()), (dir / "Exact.DEZ").string());
    // With no match, or no folder to search, the path comes back as it was given.
    EXPECT_EQ(FindDezFile((dir / "missing.dez").string()), (dir / "missing.dez").string());
    EXPECT_EQ(FindDezFile((dir / "nofolder/a.dez").string()), (dir / "nofolder/a.dez").string());
    fs::remove_all(dir);
}

} // namespace
