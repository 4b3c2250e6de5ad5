// Memory archive, disk file store and system clock.
#include "io.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>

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

TEST(SystemClock, GivesPlausibleLocalTime) {
    const S_LocalTime t = cSystemClock().Now();
    ASSERT_TRUE(t.ok);
    EXPECT_GE(t.year, 2000);
    EXPECT_TRUE(t.month >= 1 && t.month <= 12);
    EXPECT_TRUE(t.day >= 1 && t.day <= 31);
    EXPECT_TRUE(t.hour >= 0 && t.hour <= 23);
}

} // namespace
