// Memory archive, disk file store and system clock.
#include "../child_process.h"
#include "../held_files.h"
#include "io.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <thread>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<std::uint8_t>;

TEST(MemoryArchive, StoringAppendsAndLoadingReadsPrefix) {
    cMemoryArchive out;
    EXPECT_FALSE(out.IsLoading());
    const std::uint8_t a[] = {1, 2, 3}, b[] = {4, 5};
    out.Write(a, 3);
    out.Write(b, 2);
    EXPECT_EQ(out.Bytes(), (Bytes{1, 2, 3, 4, 5}));
    EXPECT_EQ(out.GetLength(), 5u);
    std::uint8_t buf[8];
    EXPECT_THROW(out.ReadFromStart(buf, 8), cFileError);

    cMemoryArchive in(Bytes{9, 8, 7, 6}, 1000); // a prefix of a longer file
    EXPECT_TRUE(in.IsLoading());
    EXPECT_EQ(in.GetLength(), 1000u);
    EXPECT_EQ(in.ReadFromStart(buf, 2), 2u);
    EXPECT_EQ(in.ReadFromStart(buf, 8), 4u);
    EXPECT_EQ(buf[3], 6);
    EXPECT_THROW(in.Write(a, 3), cFileError);
}

class DiskStoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::random_device rd;
        dir = fs::temp_directory_path() / ("vaz_io_" + std::to_string(rd()) + std::to_string(rd()));
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }
    static void Spit(const fs::path& p, const Bytes& b) {
        std::ofstream out(p, std::ios::binary);
        out.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
    }
    static Bytes Slurp(const fs::path& p) {
        std::ifstream in(p, std::ios::binary);
        return Bytes(std::istreambuf_iterator<char>(in), {});
    }
    std::size_t Entries() const {
        return std::distance(fs::directory_iterator(dir), fs::directory_iterator());
    }

    fs::path dir;
    cDiskFileStore store;
};

TEST_F(DiskStoreTest, ReadPrefixGivesFirstBytesAndTotalLength) {
    Bytes content(300);
    for (std::size_t i = 0; i < content.size(); ++i) content[i] = static_cast<std::uint8_t>(i);
    Spit(dir / "f", content);
    Spit(dir / "empty", {});
    struct Row {
        const char* name;
        std::size_t max;
        bool ok;
        std::size_t got;
        std::uint64_t total;
    } rows[] = {
        {"f", 100, true, 100, 300},   {"f", 1000, true, 300, 300}, {"empty", 10, true, 0, 0},
        {"missing", 10, false, 0, 0}, {".", 10, false, 0, 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << r.name << " " << r.max);
        Bytes out{42};
        std::uint64_t total = 99;
        EXPECT_EQ(store.ReadPrefix((dir / r.name).string(), r.max, out, total), r.ok);
        ASSERT_EQ(out.size(), r.got);
        EXPECT_TRUE(std::equal(out.begin(), out.end(), content.begin()));
        if (r.ok) {
            EXPECT_EQ(total, r.total);
        }
    }
}

TEST_F(DiskStoreTest, WriteAtomicReplacesWholeFileKeepingPermissions) {
    const fs::path file = dir / "a.dez";
    Spit(file, Bytes(1000, 0xAA));
    fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write);
    const Bytes data{1, 2, 3};
    ASSERT_TRUE(store.WriteAtomic(file.string(), data.data(), data.size()));
    EXPECT_EQ(Slurp(file), data);
    EXPECT_EQ(fs::status(file).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);

    ASSERT_TRUE(store.WriteAtomic((dir / "new").string(), nullptr, 0));
    EXPECT_EQ(fs::file_size(dir / "new"), 0u);
    EXPECT_EQ(Entries(), 2u);
}

TEST_F(DiskStoreTest, FailedWriteLeavesTargetAndNoTemporaryFile) {
    const Bytes data(100, 7);
    const fs::path folder = dir / "taken";
    fs::create_directory(folder);
    EXPECT_FALSE(store.WriteAtomic(folder.string(), data.data(), data.size()));
    EXPECT_TRUE(fs::is_directory(folder));
    EXPECT_FALSE(store.WriteAtomic((dir / "none" / "x").string(), data.data(), data.size()));
    EXPECT_FALSE(store.WriteAtomic(dir.string() + "/", data.data(), data.size()));
    EXPECT_FALSE(store.WriteAtomic("", data.data(), data.size()));
    EXPECT_EQ(Entries(), 1u);
}

// Everything under a folder, recursively (links not followed).
std::vector<fs::path> Tree(const fs::path& folder) {
    std::vector<fs::path> all;
    for (const auto& e : fs::recursive_directory_iterator(folder)) all.push_back(e.path());
    std::sort(all.begin(), all.end());
    return all;
}

struct stat StatOf(const fs::path& p) {
    struct stat st {};
    EXPECT_EQ(::lstat(p.c_str(), &st), 0) << p;
    return st;
}

// Saves through links go where the system would follow them, and only there.
class DiskStoreLinkTest : public DiskStoreTest {
protected:
    // Saves through the table's links: those another user made (which need root to make), or the others.
    void SaveThroughLinks(bool ofAnotherUser);
};

TEST_F(DiskStoreLinkTest, LinksAreFollowedOnlyWhereTheSystemWould) {
    SaveThroughLinks(false);
}

TEST_F(DiskStoreLinkTest, AnotherUsersLinksAreFollowedOnlyWhereTheSystemWould) {
    if (::geteuid() != 0) GTEST_SKIP() << "links of another user need root";
    SaveThroughLinks(true);
}

void DiskStoreLinkTest::SaveThroughLinks(bool ofAnotherUser) {
    const auto link = [](const fs::path& to, const fs::path& at, uid_t owner = ::geteuid()) {
        fs::create_symlink(to, at);
        ASSERT_EQ(::lchown(at.c_str(), owner, static_cast<gid_t>(-1)), 0);
    };
    // A sticky folder everyone may write to (as /tmp), owned by `owner`.
    const auto shared = [](const fs::path& at, uid_t owner) {
        fs::create_directory(at);
        ASSERT_EQ(::chmod(at.c_str(), 01777), 0);
        ASSERT_EQ(::chown(at.c_str(), owner, static_cast<gid_t>(-1)), 0);
    };
    using vaztest::kNobody;
    struct Row {
        const char* name;
        std::function<void(const fs::path&)> setUp; // in a fresh folder holding real/target.dez
        const char* save;
        const char* receives; // the file that gets the bytes; NULL: the save is refused
        bool anotherUser = false;
    } rows[] = {
        {"link to a file", [&](const fs::path& d) { link(d / "real/target.dez", d / "link.dez"); },
         "link.dez", "real/target.dez"},
        {"relative link", [&](const fs::path& d) { link("../target.dez", d / "real/sub/link.dez"); },
         "real/sub/link.dez", "real/target.dez"},
        {"link to a link",
         [&](const fs::path& d) {
             link("real/target.dez", d / "second.dez");
             link("second.dez", d / "first.dez");
         },
         "first.dez", "real/target.dez"},
        {"link to a linked folder's file",
         [&](const fs::path& d) {
             link("real", d / "folder");
             link("folder/target.dez", d / "link.dez");
         },
         "link.dez", "real/target.dez"},
        {"new file in a linked folder", [&](const fs::path& d) { link("real/sub", d / "folder"); },
         "folder/new.dez", "real/sub/new.dez"},
        {"dangling link", [&](const fs::path& d) { link("real/sub/new.dez", d / "link.dez"); }, "link.dez",
         nullptr},
        {"dangling link to a link",
         [&](const fs::path& d) {
             link("nowhere.dez", d / "second.dez");
             link("second.dez", d / "link.dez");
         },
         "link.dez", nullptr},
        {"link to a folder", [&](const fs::path& d) { link("real/sub", d / "link.dez"); }, "link.dez",
         nullptr},
        {"link to the root", [&](const fs::path& d) { link("/", d / "link.dez"); }, "link.dez", nullptr},
        {"links in a loop",
         [&](const fs::path& d) {
             link("b.dez", d / "a.dez");
             link("a.dez", d / "b.dez");
         },
         "a.dez", nullptr},
        {"own link in a shared folder",
         [&](const fs::path& d) {
             shared(d / "tmp", ::geteuid());
             link(d / "real/target.dez", d / "tmp/link.dez");
         },
         "tmp/link.dez", "real/target.dez"},
        {"another user's link in a shared folder",
         [&](const fs::path& d) {
             shared(d / "tmp", ::geteuid());
             link(d / "real/target.dez", d / "tmp/link.dez", kNobody);
         },
         "tmp/link.dez", nullptr, true},
        {"another user's folder link in a shared folder",
         [&](const fs::path& d) {
             shared(d / "tmp", ::geteuid());
             link(d / "real", d / "tmp/folder", kNobody);
         },
         "tmp/folder/target.dez", nullptr, true},
        {"the shared folder's owner's link",
         [&](const fs::path& d) {
             shared(d / "tmp", kNobody);
             link(d / "real/target.dez", d / "tmp/link.dez", kNobody);
         },
         "tmp/link.dez", "real/target.dez", true},
    };
    const Bytes old{'o', 'l', 'd'}, data{'n', 'e', 'w'};
    int index = 0;
    for (const Row& r : rows) {
        if (r.anotherUser != ofAnotherUser) continue;
        SCOPED_TRACE(r.name);
        const fs::path d = dir / std::to_string(index++);
        fs::create_directories(d / "real/sub");
        Spit(d / "real/target.dez", old);
        r.setUp(d);
        const std::vector<fs::path> before = Tree(d);
        std::vector<fs::path> links;
        std::copy_if(before.begin(), before.end(), std::back_inserter(links),
                     [](const fs::path& p) { return fs::is_symlink(p); });
        const bool saved = store.WriteAtomic((d / r.save).string(), data.data(), data.size());
        EXPECT_EQ(saved, r.receives != nullptr);
        EXPECT_EQ(store.LastError().empty(), saved);
        const std::string receives = r.receives ? r.receives : "";
        if (!receives.empty()) {
            EXPECT_EQ(Slurp(d / receives), data);
        }
        if (receives != "real/target.dez") {
            EXPECT_EQ(Slurp(d / "real/target.dez"), old);
        }
        // Links stay links; nothing but a new target appears, no temporary file is left.
        std::vector<fs::path> after = Tree(d);
        if (!receives.empty()) std::erase(after, d / receives);
        std::erase(after, d / "real/target.dez");
        std::vector<fs::path> expected = before;
        std::erase(expected, d / "real/target.dez");
        EXPECT_EQ(after, expected);
        for (const fs::path& p : links) EXPECT_TRUE(fs::is_symlink(p)) << p;
    }
}

TEST_F(DiskStoreTest, LinkRefusalsSayWhy) {
    const Bytes data{1};
    fs::create_symlink("nowhere.dez", dir / "dangling.dez");
    EXPECT_FALSE(store.WriteAtomic((dir / "dangling.dez").string(), data.data(), data.size()));
    EXPECT_EQ(store.LastError(), "The name is a link to a file that does not exist");
    EXPECT_FALSE(fs::exists(dir / "nowhere.dez"));
}

TEST_F(DiskStoreTest, AnotherUsersLinkRefusalSaysWhy) {
    if (::geteuid() != 0) GTEST_SKIP() << "links of another user need root";
    const Bytes data{1};
    fs::create_symlink("nowhere.dez", dir / "dangling.dez");
    fs::create_directory(dir / "tmp");
    fs::permissions(dir / "tmp", fs::perms::all | fs::perms::sticky_bit);
    fs::create_symlink(dir / "dangling.dez", dir / "tmp/link.dez");
    ASSERT_EQ(::lchown((dir / "tmp/link.dez").c_str(), vaztest::kNobody, vaztest::kNobody), 0);
    EXPECT_FALSE(store.WriteAtomic((dir / "tmp/link.dez").string(), data.data(), data.size()));
    EXPECT_EQ(store.LastError(),
              "The name is a link that another user made in a shared folder, not followed");
}

// A FIFO (which no one reads: opening it to write would wait for ever), a device and a folder, named or
// behind a link, are refused at once with a reason a user can act on, and stay what they were.
TEST_F(DiskStoreTest, TargetsThatAreNoFileAreRefusedAndSayWhy) {
    const Bytes data{1};
    ASSERT_EQ(::mkfifo((dir / "pipe.csv").c_str(), 0644), 0);
    fs::create_symlink("pipe.csv", dir / "to_pipe.csv");
    fs::create_symlink("/dev/null", dir / "to_device.bmp");
    fs::create_directory(dir / "folder.csv");
    const std::string notAFile = "The name is a device, pipe or socket, not a file";
    const struct {
        const char* name;
        std::string why;
    } cases[] = {{"pipe.csv", notAFile},
                 {"to_pipe.csv", notAFile},
                 {"to_device.bmp", notAFile},
                 {"folder.csv", std::strerror(EISDIR)}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(store.WriteAtomic((dir / c.name).string(), data.data(), data.size()));
        EXPECT_EQ(store.LastError(), c.why);
    }
    EXPECT_TRUE(fs::is_fifo(dir / "pipe.csv"));
    EXPECT_TRUE(fs::is_character_file("/dev/null"));
    EXPECT_EQ(Entries(), 4u);
}

// The longest name the file system takes (255 bytes: 85 three-byte characters) is saved, new and replaced.
TEST_F(DiskStoreTest, LongestNameIsSaved) {
    std::string name;
    for (int i = 0; i < 85; ++i) name += "\xE7\x86\xB1";
    ASSERT_EQ(name.size(), 255u);
    const fs::path file = dir / name;
    for (const Bytes& data : {Bytes{1, 2}, Bytes{3, 4, 5}}) {
        ASSERT_TRUE(store.WriteAtomic(file.string(), data.data(), data.size())) << store.LastError();
        EXPECT_EQ(Slurp(file), data);
        EXPECT_EQ(Entries(), 1u);
    }
}

// A replacement by rename gives the new file the old one's mode, owner and group.
class DiskStoreRenameTest : public DiskStoreTest {
protected:
    void SaveKeepsModeOwnerAndGroup(bool ofAnotherUser);
};

TEST_F(DiskStoreRenameTest, RenameKeepsModeOwnerAndGroup) {
    SaveKeepsModeOwnerAndGroup(false);
}

TEST_F(DiskStoreRenameTest, RenameKeepsAnotherUsersOwnerAndGroup) {
    if (::geteuid() != 0) GTEST_SKIP() << "files of another user need root";
    SaveKeepsModeOwnerAndGroup(true);
}

void DiskStoreRenameTest::SaveKeepsModeOwnerAndGroup(bool ofAnotherUser) {
    const fs::path file = dir / "a.dez";
    Spit(file, Bytes(100, 1));
    ASSERT_EQ(::chmod(file.c_str(), 0640), 0);
    if (ofAnotherUser) {
        ASSERT_EQ(::chown(file.c_str(), vaztest::kNobody, vaztest::kNobody), 0);
    }
    const struct stat before = StatOf(file);
    const Bytes data{9, 8, 7};
    ASSERT_TRUE(store.WriteAtomic(file.string(), data.data(), data.size())) << store.LastError();
    const struct stat after = StatOf(file);
    EXPECT_EQ(Slurp(file), data);
    EXPECT_NE(after.st_ino, before.st_ino); // renamed
    EXPECT_EQ(after.st_mode, before.st_mode);
    EXPECT_EQ(after.st_uid, before.st_uid);
    EXPECT_EQ(after.st_gid, before.st_gid);
    EXPECT_EQ(Entries(), 1u);
}

// A file with two names is written in place: both names see the new bytes and still share the file.
TEST_F(DiskStoreTest, HardLinkedFileIsWrittenInPlace) {
    Spit(dir / "a.dez", Bytes(5000, 1));
    fs::create_hard_link(dir / "a.dez", dir / "b.dez");
    const struct stat before = StatOf(dir / "a.dez");
    const Bytes data{4, 5, 6};
    ASSERT_TRUE(store.WriteAtomic((dir / "a.dez").string(), data.data(), data.size())) << store.LastError();
    EXPECT_EQ(Slurp(dir / "a.dez"), data);
    EXPECT_EQ(Slurp(dir / "b.dez"), data);
    const struct stat after = StatOf(dir / "b.dez");
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_nlink, 2u);
    EXPECT_EQ(Entries(), 2u);
}

// A file written in place has its old bytes copied first, so that a failure can put them back: one far
// larger than any save (here a sparse terabyte, hard-linked) is refused and left as it was, instead of the
// save copying it for ever.
TEST_F(DiskStoreTest, HugeFileIsNotWrittenInPlace) {
    { std::ofstream(dir / "a.dez") << "old"; }
    fs::resize_file(dir / "a.dez", 1ull << 40);
    fs::create_hard_link(dir / "a.dez", dir / "b.dez");
    const Bytes data{4, 5, 6};
    EXPECT_FALSE(store.WriteAtomic((dir / "a.dez").string(), data.data(), data.size()));
    EXPECT_EQ(store.LastError(), "The file is too large to be replaced where it stands");
    EXPECT_EQ(fs::file_size(dir / "b.dez"), 1ull << 40);
    std::ifstream in(dir / "b.dez", std::ios::binary);
    char start[3] = {};
    in.read(start, 3);
    EXPECT_EQ(std::string(start, 3), "old");
    EXPECT_EQ(Entries(), 2u);
}

// An unprivileged user saves a file it may write in a folder it may not: it is written in place, and the
// copy of its old bytes kept meanwhile, made in the user's cache folder, is gone afterwards.
TEST_F(DiskStoreTest, FileInAFolderTheUserMayNotWriteIsWrittenInPlace) {
    fs::permissions(dir, fs::perms::all);
    fs::create_directory(dir / "ro");
    Spit(dir / "ro/a.dez", Bytes(300, 1));
    ASSERT_EQ(::chmod((dir / "ro/a.dez").c_str(), 0666), 0);
    ASSERT_EQ(::chmod((dir / "ro").c_str(), 0555), 0);
    const struct stat ro = StatOf(dir / "ro/a.dez");
    const Bytes data{7, 7, 7};
    EXPECT_EQ(vaztest::InChild(
                  [&] {
                      ::setenv("XDG_CACHE_HOME", (dir / "cache").c_str(), 1);
                      cDiskFileStore child;
                      return child.WriteAtomic((dir / "ro/a.dez").string(), data.data(), data.size()) ? 0 : 1;
                  },
                  true),
              0);
    EXPECT_EQ(Slurp(dir / "ro/a.dez"), data);
    EXPECT_EQ(StatOf(dir / "ro/a.dez").st_ino, ro.st_ino);
    EXPECT_EQ(Tree(dir),
              (std::vector<fs::path>{dir / "cache", dir / "cache/zidored", dir / "cache/zidored/old-copies",
                                     dir / "ro", dir / "ro/a.dez"}));
    ::chmod((dir / "ro").c_str(), 0755); // for the folder's removal by an unprivileged user
}

// Another user's file in a folder everyone may write: a rename could not give the new file its owner, so it
// is written in place and stays theirs.
TEST_F(DiskStoreTest, AnotherUsersFileIsWrittenInPlace) {
    if (::geteuid() != 0) GTEST_SKIP() << "files of another user need root";
    fs::permissions(dir, fs::perms::all);
    fs::create_directory(dir / "rw");
    Spit(dir / "rw/theirs.dez", Bytes(300, 1));
    ASSERT_EQ(::chmod((dir / "rw/theirs.dez").c_str(), 0666), 0);
    ASSERT_EQ(::chmod((dir / "rw").c_str(), 0777), 0);
    const struct stat theirs = StatOf(dir / "rw/theirs.dez");
    const Bytes data{7, 7, 7};
    EXPECT_EQ(vaztest::InChild(
                  [&] {
                      cDiskFileStore child;
                      return child.WriteAtomic((dir / "rw/theirs.dez").string(), data.data(), data.size())
                                 ? 0
                                 : 1;
                  },
                  true),
              0);
    EXPECT_EQ(Slurp(dir / "rw/theirs.dez"), data);
    const struct stat now = StatOf(dir / "rw/theirs.dez");
    EXPECT_EQ(now.st_ino, theirs.st_ino);
    EXPECT_EQ(now.st_uid, theirs.st_uid);
    EXPECT_EQ(now.st_gid, theirs.st_gid);
    EXPECT_EQ(Tree(dir).size(), 2u);
}

// A write in place that fails part way (here past a file-size limit) puts the old bytes back.
TEST_F(DiskStoreTest, FailedWriteInPlaceRestoresTheOldBytes) {
    Bytes old(1000);
    for (std::size_t i = 0; i < old.size(); ++i) old[i] = static_cast<std::uint8_t>(i * 7);
    Spit(dir / "a.dez", old);
    fs::create_hard_link(dir / "a.dez", dir / "b.dez");
    const Bytes data(10000, 3);
    EXPECT_EQ(vaztest::InChild(
                  [&] {
                      cDiskFileStore child;
                      if (child.WriteAtomic((dir / "a.dez").string(), data.data(), data.size())) return 1;
                      return child.LastError() == std::strerror(EFBIG) ? 0 : 2;
                  },
                  false, 4096),
              0);
    EXPECT_EQ(Slurp(dir / "b.dez"), old);
    EXPECT_EQ(StatOf(dir / "a.dez").st_nlink, 2u);
    EXPECT_EQ(Entries(), 2u);
}

// Saves in place that are cut short, and what saves cut short leave behind.
class DiskStoreInPlaceTest : public DiskStoreTest {
protected:
    void TearDown() override {
        if (memory.empty()) return;
        std::error_code ignored;
        fs::remove_all(memory, ignored);
    }
    // The names in the folder, sorted.
    std::vector<std::string> Names(const fs::path& folder) const {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename());
        std::sort(names.begin(), names.end());
        return names;
    }
    std::vector<std::string> Names() const { return Names(dir); }
    // Whether the file holds exactly these bytes; compared through a small buffer, since after a fork every
    // page the parent writes is copied first.
    static bool Holds(const fs::path& p, const Bytes& bytes) {
        std::ifstream in(p, std::ios::binary);
        std::vector<char> buffer(1 << 16);
        std::size_t at = 0;
        while (in.read(buffer.data(), static_cast<std::streamsize>(buffer.size())) || in.gcount() > 0) {
            const auto n = static_cast<std::size_t>(in.gcount());
            if (n > bytes.size() - at || std::memcmp(buffer.data(), bytes.data() + at, n) != 0) return false;
            at += n;
        }
        return in.eof() && at == bytes.size();
    }
    // A kill is no power cut: what a file holds after one is what the page cache holds, so a file system in
    // memory shows the same and spares the disk the flushes. The test's folder where that has no room.
    fs::path MemoryFolder(std::uint64_t room) {
        struct statvfs fsInfo {};
        char pattern[] = "/dev/shm/vaz_io_XXXXXX";
        if (::statvfs("/dev/shm", &fsInfo) == 0 && fsInfo.f_bavail * fsInfo.f_frsize >= room &&
            ::mkdtemp(pattern))
            memory = pattern;
        return memory.empty() ? dir : memory;
    }

    fs::path memory;
};

// A save in place that cannot complete within the process's file-size limit (the new bytes, or the old ones
// needed to undo it, are longer) is refused before the file is touched.
TEST_F(DiskStoreInPlaceTest, SaveBeyondTheFileSizeLimitLeavesTheFileWhole) {
    const struct { std::size_t oldSize, newSize; } rows[] = {{1000, 10000}, {8192, 6000}, {8192, 100}};
    for (const auto& r : rows) {
        SCOPED_TRACE(testing::Message() << r.oldSize << " -> " << r.newSize);
        Bytes old(r.oldSize);
        for (std::size_t i = 0; i < old.size(); ++i) old[i] = static_cast<std::uint8_t>(i * 7);
        Spit(dir / "a.dez", old);
        fs::create_hard_link(dir / "a.dez", dir / "b.dez");
        const Bytes data(r.newSize, 3);
        EXPECT_EQ(vaztest::InChild(
                      [&] {
                          cDiskFileStore child;
                          if (child.WriteAtomic((dir / "a.dez").string(), data.data(), data.size())) return 1;
                          return child.LastError() == std::strerror(EFBIG) ? 0 : 2;
                      },
                      false, 4096),
                  0);
        EXPECT_EQ(Slurp(dir / "b.dez"), old);
        EXPECT_EQ(Names(), (std::vector<std::string>{"a.dez", "b.dez"}));
        fs::remove(dir / "b.dez");
    }
}

// The copy of a file with the longest name the file system takes is kept under a shortened name, cut
// between characters (here three-byte ones), so the save goes ahead.
TEST_F(DiskStoreInPlaceTest, FileWithTheLongestNameIsSavedInPlace) {
    std::string name;
    for (int i = 0; i < 85; ++i) name += "\xE7\x86\xB1";
    Spit(dir / name, Bytes{1, 2});
    fs::create_hard_link(dir / name, dir / "b.dez");
    const Bytes data{3, 4, 5};
    ASSERT_TRUE(store.WriteAtomic((dir / name).string(), data.data(), data.size())) << store.LastError();
    EXPECT_EQ(Slurp(dir / "b.dez"), data);
    EXPECT_EQ(Entries(), 2u);
}

// A save in place killed at any moment leaves the file with its old bytes or its new ones, whole; where it
// holds neither, a copy kept beside it holds the old ones. A copy under its name is always whole.
TEST_F(DiskStoreInPlaceTest, SaveInPlaceKilledAtAnyMomentLosesNothing) {
    constexpr std::size_t kSize = std::size_t{32} << 20;
    constexpr int kRounds = 24;
    const fs::path folder = MemoryFolder(4 * kSize);
    const unsigned seed = std::random_device()();
    SCOPED_TRACE(testing::Message() << "seed " << seed << " in " << folder);
    std::mt19937 random(seed);
    Bytes old(kSize), data(kSize);
    for (std::size_t i = 0; i < kSize; i += 4) {
        const std::uint32_t word = random();
        std::memcpy(&old[i], &word, 4);
    }
    std::transform(old.begin(), old.end(), data.begin(), [](std::uint8_t b) { return std::uint8_t(~b); });
    const fs::path file = folder / "a.dez";
    Spit(file, old);
    fs::create_hard_link(file, folder / "b.dez");
    // Starts a save in a child, returning once it is about to begin.
    const auto startSave = [&] {
        int ready[2];
        EXPECT_EQ(::pipe(ready), 0);
        const pid_t pid = ::fork();
        if (pid == 0) {
            cDiskFileStore child;
            ::close(ready[0]);
            ::close(ready[1]);
            ::_exit(child.WriteAtomic(file.string(), data.data(), data.size()) ? 0 : 1);
        }
        ::close(ready[1]);
        char byte;
        while (::read(ready[0], &byte, 1) < 0 && errno == EINTR) {
        }
        ::close(ready[0]);
        return pid;
    };
    const auto finish = [](pid_t pid) {
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        return status;
    };
    // One save runs to its end, to learn over how long a span to spread the kills: those that land before
    // or after the save test no less.
    const auto start = std::chrono::steady_clock::now();
    const int status = finish(startSave());
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    const auto span =
        std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start);
    ASSERT_TRUE(Holds(file, data));
    std::uniform_int_distribution<long> delay(0, span.count() * 5 / 4);
    int torn = 0;
    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE(testing::Message() << "round " << round);
        Spit(file, old);
        const pid_t pid = startSave();
        std::this_thread::sleep_for(std::chrono::microseconds(delay(random)));
        ::kill(pid, SIGKILL);
        finish(pid);
        const bool isOld = Holds(file, old), isNew = Holds(file, data);
        bool kept = false;
        for (const std::string& name : Names(folder)) {
            if (name == "a.dez" || name == "b.dez") continue;
            if (name.rfind(".vaz-", 0) == 0) {
                fs::remove(folder / name); // the copy's temporary file, not yet named
            } else if (name.rfind("a.dez.old-copy", 0) == 0) {
                EXPECT_TRUE(Holds(folder / name, old)) << name;
                kept = true;
                fs::remove(folder / name);
            } else {
                ADD_FAILURE() << "left behind: " << name;
            }
        }
        EXPECT_TRUE(isOld || isNew || kept) << "the file holds " << fs::file_size(file) << " other bytes";
        torn += !isOld && !isNew;
        EXPECT_EQ(StatOf(folder / "b.dez").st_ino, StatOf(file).st_ino);
    }
    RecordProperty("rounds_killed_mid_write", torn);
}

// Two saves in place of one hard-linked file at once (two copies of the program), of different lengths
// over a third, the second started up to 60 us after the first: they take turns, so the file ends with the
// bytes of a save that reported success, whole, and no kept copy is left behind.
TEST_F(DiskStoreInPlaceTest, TwoSavesInPlaceAtOnceTakeTurns) {
    constexpr int kRounds = 3000;
    const fs::path folder = MemoryFolder(std::uint64_t{1} << 20);
    const unsigned seed = std::random_device()();
    SCOPED_TRACE(testing::Message() << "seed " << seed << " in " << folder);
    std::mt19937 random(seed);
    Bytes old(30000, 'o'), versions[2] = {Bytes(40960), Bytes(20000)};
    for (Bytes& v : versions) std::generate(v.begin(), v.end(), [&] { return std::uint8_t(random()); });
    const fs::path file = folder / "a.dez";
    Spit(file, old);
    fs::create_hard_link(file, folder / "b.dez");
    // Two savers, each saving its version at every byte it is sent (after that many microseconds) and
    // answering whether the save succeeded.
    int go[2][2], done[2][2];
    pid_t pids[2];
    for (int i = 0; i < 2; ++i) {
        ASSERT_EQ(::pipe(go[i]), 0);
        ASSERT_EQ(::pipe(done[i]), 0);
        pids[i] = ::fork();
        if (pids[i] == 0) {
            // Only its own ends stay open, so that the saver ends when the test closes its pipe.
            for (int j = 0; j <= i; ++j) {
                ::close(go[j][1]);
                ::close(done[j][0]);
            }
            cDiskFileStore saver;
            unsigned char wait = 0;
            while (::read(go[i][0], &wait, 1) == 1) {
                // A sleep this short would oversleep: the saver spins.
                const auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(wait);
                while (std::chrono::steady_clock::now() < until) {
                }
                const bool ok = saver.WriteAtomic(file.string(), versions[i].data(), versions[i].size());
                if (::write(done[i][1], ok ? "1" : "0", 1) != 1) break;
            }
            ::_exit(0);
        }
        ASSERT_GT(pids[i], 0);
        ::close(go[i][0]);
        ::close(done[i][1]);
    }
    std::uniform_int_distribution<int> delay(0, 60);
    int unexplained = 0, bothSucceeded = 0, rounds = 0;
    // So many rounds, or as many as a sanitized build on a loaded machine manages in 10 s (at least 300).
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    for (; rounds < kRounds && unexplained < 3; ++rounds) {
        if (rounds >= 300 && std::chrono::steady_clock::now() > limit) break;
        SCOPED_TRACE(testing::Message() << "round " << rounds);
        Spit(file, old);
        const unsigned char waits[2] = {0, static_cast<unsigned char>(delay(random))};
        bool succeeded[2] = {false, false};
        for (int i = 0; i < 2; ++i) ASSERT_EQ(::write(go[i][1], &waits[i], 1), 1);
        for (int i = 0; i < 2; ++i) {
            char answer = 0;
            ASSERT_EQ(::read(done[i][0], &answer, 1), 1);
            succeeded[i] = answer == '1';
        }
        bothSucceeded += succeeded[0] && succeeded[1];
        const bool explained = (succeeded[0] && Holds(file, versions[0])) ||
                               (succeeded[1] && Holds(file, versions[1])) ||
                               (!succeeded[0] && !succeeded[1] && Holds(file, old));
        if (!explained) {
            ++unexplained;
            ADD_FAILURE() << "saves " << succeeded[0] << " and " << succeeded[1] << " left "
                          << fs::file_size(file) << " bytes of neither";
        }
        EXPECT_EQ(Names(folder), (std::vector<std::string>{"a.dez", "b.dez"}));
    }
    for (int i = 0; i < 2; ++i) {
        ::close(go[i][1]);
        ::close(done[i][0]);
        ::waitpid(pids[i], nullptr, 0);
    }
    std::printf("[ figures ] %d rounds, both saves succeeded in %d, %d left a file they do not explain\n",
                rounds, bothSucceeded, unexplained);
}

// The next save in a folder removes the temporary files that killed saves and thumbnail replacements left
// there (ours, regular, not written to for a minute), and nothing else: not the file of a save that has
// paused for longer (it holds a lock on it), and not a copy of old bytes that a killed save kept, which
// stays until the user removes it; a later save in place never replaces it.
// A save in place that another program keeps from opening the file for writing (a read lease it never gives
// up) is refused once its patience runs out, saying so, and the file keeps its bytes.
TEST_F(DiskStoreInPlaceTest, SaveKeptOutByAnotherProgramsLeaseSaysWhy) {
    const fs::path file = dir / "a.dez";
    const Bytes old(5000, 'o');
    Spit(file, old);
    fs::create_hard_link(file, dir / "b.dez");
    const vaztest::cHeldFiles reader({file.string()}, vaztest::E_Hold::Leased);
    if (!reader.Holding()) GTEST_SKIP() << "no read lease on " << dir;
    EXPECT_FALSE(store.WriteAtomic(file.string(), Bytes(300, 'n').data(), 300));
    EXPECT_EQ(store.LastError(), "Another program kept the file open and would not let it be written");
    EXPECT_EQ(Slurp(file), old);
}

TEST_F(DiskStoreInPlaceTest, NextSaveRemovesStaleTemporaryFilesButNoKeptCopy) {
    enum class E_Kind { File, Held, Folder, Link }; // Held: a file that a paused save holds
    const struct Row {
        const char* name;
        E_Kind kind;
        int age; // seconds; negative: dated ahead, as a file being written is (no slow machine ages it)
        bool removed;
    } rows[] = {
        {".vaz-AbCdEfGh01", E_Kind::File, 120, true},
        {".vaz-AbCdEfGh02", E_Kind::File, -600, false},
        {".vaz-AbCdEfGh0", E_Kind::File, 120, false},
        {".vaz-AbCdEfGh_3", E_Kind::File, 120, false},
        {".vaz-AbCdEfGh04", E_Kind::Folder, 120, false},
        {".vaz-AbCdEfGh05", E_Kind::Link, 120, false},
        {"a.dez.old-copy", E_Kind::File, 120, false},
        {"vaz-AbCdEfGh06", E_Kind::File, 120, false},
        {".vaz-AbCdEfGh07", E_Kind::Held, 120, false},
        {".vaz-thumb-4294967295", E_Kind::File, 120, true},
        {".vaz-thumb-7", E_Kind::File, 120, true},
        {".vaz-thumb-9", E_Kind::File, -600, false},
        {".vaz-thumb-12345678901", E_Kind::File, 120, false},
        {".vaz-thumb-", E_Kind::File, 120, false},
        {".vaz-thumb-12a4", E_Kind::File, 120, false},
        {".vaz-thumb-8", E_Kind::Folder, 120, false},
    };
    const Bytes older{'o', 'l', 'd', 'e', 'r'};
    Spit(dir / "a.dez", Bytes{'o', 'l', 'd'});
    fs::create_hard_link(dir / "a.dez", dir / "b.dez");
    const std::time_t now = std::time(nullptr);
    std::vector<int> held;
    for (const Row& r : rows) {
        const fs::path p = dir / r.name;
        if (r.kind == E_Kind::File || r.kind == E_Kind::Held) Spit(p, older);
        if (r.kind == E_Kind::Held) {
            held.push_back(::open(p.c_str(), O_RDWR | O_CLOEXEC));
            ASSERT_EQ(::flock(held.back(), LOCK_EX), 0);
        }
        if (r.kind == E_Kind::Folder) fs::create_directory(p);
        if (r.kind == E_Kind::Link) fs::create_symlink("a.dez", p);
        const timespec times[2] = {{now - r.age, 0}, {now - r.age, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, p.c_str(), times, AT_SYMLINK_NOFOLLOW), 0);
    }
    const Bytes data{1, 2, 3};
    ASSERT_TRUE(store.WriteAtomic((dir / "new.dez").string(), data.data(), data.size())) << store.LastError();
    ASSERT_TRUE(store.WriteAtomic((dir / "a.dez").string(), data.data(), data.size())) << store.LastError();
    EXPECT_EQ(Slurp(dir / "b.dez"), data);
    for (const int fd : held) ::close(fd);
    std::vector<std::string> expected{"a.dez", "b.dez", "new.dez"};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        if (!r.removed) expected.push_back(r.name);
        if (!r.removed && (r.kind == E_Kind::File || r.kind == E_Kind::Held)) {
            EXPECT_EQ(Slurp(dir / r.name), older);
        }
    }
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(Names(), expected);
}

TEST_F(DiskStoreInPlaceTest, StaleTemporaryFileOfAnotherUserStays) {
    if (::geteuid() != 0) GTEST_SKIP() << "files of another user need root";
    Spit(dir / ".vaz-AbCdEfGh01", Bytes{1});
    ASSERT_EQ(::chown((dir / ".vaz-AbCdEfGh01").c_str(), vaztest::kNobody, vaztest::kNobody), 0);
    const timespec times[2] = {{std::time(nullptr) - 120, 0}, {std::time(nullptr) - 120, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, (dir / ".vaz-AbCdEfGh01").c_str(), times, 0), 0);
    const Bytes data{1, 2, 3};
    ASSERT_TRUE(store.WriteAtomic((dir / "new.dez").string(), data.data(), data.size())) << store.LastError();
    EXPECT_EQ(Names(), (std::vector<std::string>{".vaz-AbCdEfGh01", "new.dez"}));
}

TEST(SystemClock, GivesPlausibleLocalTime) {
    const S_LocalTime t = cSystemClock().Now();
    ASSERT_TRUE(t.ok);
    EXPECT_GE(t.year, 2000);
    EXPECT_TRUE(t.month >= 1 && t.month <= 12);
    EXPECT_TRUE(t.day >= 1 && t.day <= 31);
    EXPECT_TRUE(t.hour >= 0 && t.hour <= 23);
}

// ---- Reading a file that another process writes

// How a writer puts a version of the file in place.
enum class E_Writer {
    Pieces,   // 4 KiB writes with rests between them
    Halves,   // two writes with a rest of 50 us to 2 ms between them
    Mapped,   // 4 KiB copies into a shared mapping with rests between them (the times do not change)
    OurSaves, // the disk store's saves in place of a hard-linked file, versions of different lengths
    NoRest,   // one whole write after the other, never resting: a file that keeps changing
};

struct S_Race {
    E_Writer writer;
    const char* name;
    fs::path file;
    Bytes versions[2];
    int go[2] = {-1, -1}, started[2] = {-1, -1}; // reader to writer, writer to reader
    pid_t pid = -1;
    int taken = 0, refused = 0, mixed = 0, failed = 0;
};

// Rests a random time of `low` to `high` microseconds.
void Rest(std::minstd_rand& random, unsigned low, unsigned high) {
    ::usleep(static_cast<useconds_t>(low + random() % (high - low + 1)));
}

// The writer, in a child: for each go of the reader it says it starts and writes the next version (the
// other one), then rests until the next go; NoRest writes for ever, once it has said that it runs.
[[noreturn]] void RunWriter(S_Race& race) {
    std::minstd_rand random(static_cast<unsigned>(::getpid()));
    const Bytes* versions = race.versions;
    const int fd = ::open(race.file.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) ::_exit(1);
    std::uint8_t* map = nullptr;
    if (race.writer == E_Writer::Mapped) {
        void* at = ::mmap(nullptr, versions[0].size(), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
        if (at == MAP_FAILED) ::_exit(1);
        map = static_cast<std::uint8_t*>(at);
    }
    cDiskFileStore store;
    constexpr std::size_t kPiece = 4096;
    for (unsigned n = 1;; ++n) {
        const Bytes& v = versions[n % 2];
        char byte = 0;
        if (race.writer != E_Writer::NoRest &&
            (::read(race.go[0], &byte, 1) != 1 || ::write(race.started[1], "s", 1) != 1))
            ::_exit(0);
        switch (race.writer) {
        case E_Writer::Pieces:
        case E_Writer::Mapped:
            for (std::size_t at = 0; at < v.size(); at += kPiece) {
                if (at > 0) Rest(random, 50, 500);
                const std::size_t count = std::min(kPiece, v.size() - at);
                if (map)
                    std::memcpy(map + at, v.data() + at, count);
                else if (::pwrite(fd, v.data() + at, count, static_cast<off_t>(at)) != ssize_t(count))
                    ::_exit(1);
            }
            break;
        case E_Writer::Halves:
            if (::pwrite(fd, v.data(), v.size() / 2, 0) != ssize_t(v.size() / 2)) ::_exit(1);
            Rest(random, 50, 2000);
            if (::pwrite(fd, v.data() + v.size() / 2, v.size() - v.size() / 2, off_t(v.size() / 2)) !=
                ssize_t(v.size() - v.size() / 2))
                ::_exit(1);
            break;
        case E_Writer::OurSaves:
            if (!store.WriteAtomic(race.file.string(), v.data(), v.size())) ::_exit(1);
            break;
        case E_Writer::NoRest: // says once that it runs
            if (::pwrite(fd, v.data(), v.size(), 0) != ssize_t(v.size()) ||
                (n == 1 && ::write(race.started[1], "s", 1) != 1))
                ::_exit(1);
            break;
        }
    }
}

// Reads racing a process that writes the file, in pieces with rests between them, two versions in turn
// that differ in every byte: a read the reader takes is one version whole, never a mix, however long the
// writer rests between its pieces; a file that never rests is refused. Each read begins while a version
// is being written (a random moment after the writer said it starts). Run on the disk's temporary folder
// and on memory (where the file system's clock ticks finer); the races run side by side.
TEST(RacingRead, AFileWrittenInPiecesIsTakenOnlyAsOneVersion) {
    constexpr std::size_t kSize = 39680; // a snapshot's length
    Bytes one(kSize), other(kSize);
    std::minstd_rand random(11);
    for (std::size_t i = 0; i < kSize; ++i) {
        one[i] = static_cast<std::uint8_t>(random());
        other[i] = static_cast<std::uint8_t>(one[i] ^ 0x5A);
    }
    std::vector<fs::path> folders = {fs::temp_directory_path()};
    if (struct stat st{};
        ::stat("/dev/shm", &st) == 0 && S_ISDIR(st.st_mode) && ::access("/dev/shm", W_OK) == 0)
        folders.push_back("/dev/shm");
    const std::pair<E_Writer, const char*> writers[] = {
        {E_Writer::Pieces, "4 KiB pieces"}, {E_Writer::Halves, "two halves"}, {E_Writer::Mapped, "mapped"},
        {E_Writer::OurSaves, "our saves"},  {E_Writer::NoRest, "no rest"},
    };
    std::vector<std::unique_ptr<S_Race>> races;
    std::random_device rd;
    for (const fs::path& folder : folders) {
        for (const auto& [writer, name] : writers) {
            auto race = std::make_unique<S_Race>();
            race->writer = writer;
            race->name = name;
            race->file = folder / ("vaz_race_" + std::to_string(rd()) + std::to_string(rd()));
            race->versions[0] = one;
            race->versions[1] = other;
            if (writer == E_Writer::OurSaves) { // 40,960 and 20,000 bytes, the file hard-linked
                race->versions[0].resize(40960, 0xA5);
                race->versions[1].resize(20000);
            }
            std::ofstream(race->file, std::ios::binary)
                .write(reinterpret_cast<const char*>(race->versions[0].data()),
                       static_cast<std::streamsize>(race->versions[0].size()));
            if (writer == E_Writer::OurSaves) fs::create_hard_link(race->file, race->file.string() + ".2");
            ASSERT_EQ(::pipe(race->go), 0);
            ASSERT_EQ(::pipe(race->started), 0);
            races.push_back(std::move(race));
        }
    }
    // Every writer is forked before the readers' threads start.
    for (auto& race : races) {
        race->pid = ::fork();
        if (race->pid == 0) RunWriter(*race);
        ASSERT_GT(race->pid, 0);
        ::close(race->go[0]);
        ::close(race->started[1]);
    }
    std::vector<std::thread> readers;
    for (auto& race : races) {
        readers.emplace_back([&r = *race, seed = rd()] {
            std::minstd_rand delays(seed);
            const int rounds = r.writer == E_Writer::NoRest ? 2 : 20;
            char byte = 0;
            if (r.writer == E_Writer::NoRest && ::read(r.started[0], &byte, 1) != 1) {
                ++r.failed;
                return;
            }
            for (int round = 0; round < rounds; ++round) {
                if (r.writer != E_Writer::NoRest) {
                    if (::write(r.go[1], "g", 1) != 1 || ::read(r.started[0], &byte, 1) != 1) {
                        ++r.failed;
                        return;
                    }
                    Rest(delays, 0, r.writer == E_Writer::OurSaves ? 1000 : 2500);
                }
                Bytes out;
                std::uint64_t length = 0;
                const int err = ReadFileStart(r.file.string(), kSize * 2, out, length);
                const auto whole = [&](const Bytes& v) { return out == v && length == v.size(); };
                if (err == kFileKeptChanging)
                    ++r.refused;
                else if (err != 0)
                    ++r.failed;
                else if (whole(r.versions[0]) || whole(r.versions[1]))
                    ++r.taken;
                else
                    ++r.mixed;
            }
        });
    }
    for (std::thread& t : readers) t.join();
    for (auto& race : races) {
        ::kill(race->pid, SIGKILL);
        ::waitpid(race->pid, nullptr, 0);
        ::close(race->go[1]);
        ::close(race->started[0]);
        fs::remove(race->file);
        if (race->writer == E_Writer::OurSaves) fs::remove(race->file.string() + ".2");
        SCOPED_TRACE(race->file.string() + ", " + race->name);
        std::printf("[ figures ] %s, %s: %d reads taken whole, %d refused as changing, %d mixed\n",
                    race->file.parent_path().c_str(), race->name, race->taken, race->refused, race->mixed);
        EXPECT_EQ(race->mixed, 0);
        EXPECT_EQ(race->failed, 0);
        // A file that never rests is not found quiet (unless its writer is kept from running for longer
        // than the quiet time, on a machine under load).
        if (race->writer == E_Writer::NoRest) {
            EXPECT_GE(race->refused, 1);
        }
    }
}

// ---- Reading files that nobody writes but that look as if someone might

std::atomic<int> t_Pauses{0};

void CountedPause(std::chrono::nanoseconds pause) {
    ++t_Pauses;
    std::this_thread::sleep_for(pause);
}

// Counts the pauses that reads take, waiting for a file to fall quiet, while it lives.
struct S_CountedPauses {
    S_CountedPauses() : previous(SetReadPause(&CountedPause)) { t_Pauses = 0; }
    ~S_CountedPauses() { SetReadPause(previous); }
    ReadPause previous;
};

timespec Now() {
    timespec t{};
    ::clock_gettime(CLOCK_REALTIME, &t);
    return t;
}

// Files that nobody writes but that are dated ahead of the clock, or that another process holds open for
// writing or locked: each is read whole and never refused, and a read waits at most once for it to fall
// quiet; files read together wait once in all. Once the last change of a file's status lies more than the
// quiet time back, a file is read without waiting, whatever its dates, and so is one held open once a read
// has seen it quiet. Each look twice (a file read together with the others, one read alone), on the disk's
// temporary folder and on memory.
TEST(QuietRead, FilesThatNobodyWritesAreReadWholeWaitingOnceAtMost) {
    enum class E_Look { Ahead, HeldOpen, RecordLocked, FileLocked };
    const struct {
        const char* name;
        E_Look look;
        std::time_t ahead; // seconds ahead of the clock; 2400 for that year
    } rows[] = {
        {"dated 1 s ahead", E_Look::Ahead, 1},
        {"dated 1 h ahead", E_Look::Ahead, 3600},
        {"dated 2400", E_Look::Ahead, 2400},
        {"held open for writing by another process", E_Look::HeldOpen, 0},
        {"write-locked (fcntl) by another process", E_Look::RecordLocked, 0},
        {"locked (flock) by another process", E_Look::FileLocked, 0},
    };
    constexpr std::time_t kYear2400 = 13569465600;
    std::vector<fs::path> folders = {fs::temp_directory_path()};
    if (struct stat st{};
        ::stat("/dev/shm", &st) == 0 && S_ISDIR(st.st_mode) && ::access("/dev/shm", W_OK) == 0)
        folders.push_back("/dev/shm");
    std::minstd_rand random(5);
    for (const fs::path& base : folders) {
        char pattern[] = "vaz_quiet_XXXXXX";
        const fs::path folder = ::mkdtemp((base / pattern).string().data());
        ASSERT_FALSE(folder.empty());
        // File 2 * row is read together with the others, 2 * row + 1 alone.
        struct S_File {
            const char* name;
            fs::path path;
            Bytes content;
            std::time_t dated; // its modification time, where set
        };
        std::vector<S_File> files;
        std::vector<std::pair<std::string, vaztest::E_Hold>> held;
        for (const auto& row : rows) {
            for (int copy = 0; copy < 2; ++copy) {
                S_File& f = files.emplace_back(S_File{
                    row.name, folder / ("f" + std::to_string(files.size()) + ".dez"), Bytes(39680), 0});
                for (std::uint8_t& b : f.content) b = static_cast<std::uint8_t>(random());
                std::ofstream(f.path, std::ios::binary)
                    .write(reinterpret_cast<const char*>(f.content.data()),
                           static_cast<std::streamsize>(f.content.size()));
                if (row.look == E_Look::Ahead) {
                    f.dated = row.ahead == 2400 ? kYear2400 : Now().tv_sec + row.ahead;
                    const timespec times[2] = {{f.dated, 0}, {f.dated, 0}};
                    ASSERT_EQ(::utimensat(AT_FDCWD, f.path.c_str(), times, 0), 0);
                } else {
                    held.emplace_back(f.path.string(),
                                      row.look == E_Look::HeldOpen       ? vaztest::E_Hold::OpenForWriting
                                      : row.look == E_Look::RecordLocked ? vaztest::E_Hold::RecordLocked
                                                                         : vaztest::E_Hold::FileLocked);
                }
            }
        }
        const vaztest::cHeldFiles other(held);
        ASSERT_TRUE(other.Holding()) << folder;
        const auto readsWhole = [](const S_File& f, int err, const Bytes& out, std::uint64_t length) {
            EXPECT_EQ(err, 0) << FileErrorText(err);
            EXPECT_TRUE(out == f.content && length == f.content.size());
        };
        {
            SCOPED_TRACE(folder.string() + ", read together");
            S_CountedPauses pauses;
            cQuietReads reads;
            std::vector<const S_File*> later;
            for (std::size_t i = 0; i < files.size(); i += 2) {
                Bytes out;
                std::uint64_t length = 0;
                const int err = reads.First(files[i].path.string(), 100000, out, length);
                if (err == kReadAgainLater)
                    later.push_back(&files[i]);
                else
                    readsWhole(files[i], err, out, length);
            }
            EXPECT_GE(later.size(), 2u); // those open for writing at least
            reads.Wait();
            for (const S_File* f : later) {
                Bytes out;
                std::uint64_t length = 0;
                const int err = reads.Again(f->path.string(), 100000, out, length);
                readsWhole(*f, err, out, length);
            }
            EXPECT_LE(t_Pauses, 1);
        }
        for (std::size_t i = 1; i < files.size(); i += 2) {
            SCOPED_TRACE(folder.string() + ", " + files[i].name + ", read alone");
            S_CountedPauses pauses;
            Bytes out;
            std::uint64_t length = 0;
            const int err = ReadFileStart(files[i].path.string(), 100000, out, length);
            readsWhole(files[i], err, out, length);
            EXPECT_LE(t_Pauses, 1);
        }
        // Until the status of every file last changed more than a quiet time ago, by the clock.
        timespec newest{};
        for (const S_File& f : files) {
            struct stat st {};
            ASSERT_EQ(::stat(f.path.c_str(), &st), 0);
            if (st.st_ctim.tv_sec > newest.tv_sec ||
                (st.st_ctim.tv_sec == newest.tv_sec && st.st_ctim.tv_nsec > newest.tv_nsec))
                newest = st.st_ctim;
        }
        while (Now().tv_sec < newest.tv_sec + 1 &&
               (Now().tv_sec - newest.tv_sec) * 1'000'000'000 + (Now().tv_nsec - newest.tv_nsec) <
                   100'000'000)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        for (const S_File& f : files) {
            SCOPED_TRACE(folder.string() + ", " + f.name + ", read again, its status left alone");
            // A file dated 1 s ahead that the clock has caught up with meanwhile looks just written.
            const bool caughtUp = f.dated != 0 && Now().tv_sec >= f.dated;
            S_CountedPauses pauses;
            Bytes out;
            std::uint64_t length = 0;
            const int err = ReadFileStart(f.path.string(), 100000, out, length);
            readsWhole(f, err, out, length);
            EXPECT_LE(t_Pauses, caughtUp ? 1 : 0);
        }
        fs::remove_all(folder);
    }
}

} // namespace
