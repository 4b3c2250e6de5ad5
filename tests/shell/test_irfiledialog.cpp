// The thumbnail file dialog: which snapshots get a thumbnail, how it is drawn (the display layer's bitmap
// writer, the snapshot's own palette and span), the unsafe cases it refuses, and the dialog itself.
#include "../fifo_swap.h"
#include "../held_files.h"
#include "../platform/filedlg_driver.h"
#include "../temp_folder.h"
#include "CommandLine.h"
#include "DisplayDocument.h"
#include "FolderDialog.h"
#include "IRFileDialog.h"
#include "ZidoredDoc.h"
#include "dez.h"
#include "dibbuffer.h"
#include "io.h"
#include "message_recorder.h"
#include "palette.h"
#include "sys/utf8.h"
#include "ui/filedlg_hooks.h"
#include "ui/filedlg_icons_internal.h"
#include "ui/testing.h"

#include <QAbstractFileIconProvider>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QIcon>
#include <QImage>
#include <QLineEdit>
#include <QListView>
#include <QTimer>
#include <QTreeView>

#include <gtest/gtest.h>

#if defined(__SANITIZE_ADDRESS__)
#define VAZ_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VAZ_ASAN 1
#endif
#endif
#if VAZ_ASAN && __has_include(<sanitizer/allocator_interface.h>)
#include <sanitizer/allocator_interface.h>
#elif VAZ_ASAN
// The sanitizer runtime's own interface, where its header is not installed (GCC 12).
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#endif

#include <dlfcn.h>
#include <fcntl.h>
#include <malloc.h>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <thread>

namespace fs = std::filesystem;

namespace {

const fs::path kSamples = fs::path(VAZ_SOURCE_DIR) / "samples";

std::vector<std::uint8_t> Bytes(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A snapshot from the samples, changed by `edit`, saved as `to`.
void WriteSnapshot(const fs::path& to, const std::function<void(cDEZ&)>& edit = {},
                   const char* sample = "hotspot.dez") {
    cDEZ dez;
    ASSERT_TRUE(dez.LoadFile((kSamples / sample).string()) && dez.m_bLoaded) << sample;
    if (edit) edit(dez);
    ASSERT_TRUE(dez.SaveFile(to.string()));
}

// The thumbnail drawn the long way: the given palette and span, the display layer's bitmap writer.
std::vector<std::uint8_t> Expected(const fs::path& snapshot, const cColourPalette& palette) {
    cDEZ dez;
    EXPECT_TRUE(dez.LoadFile(snapshot.string()));
    dez.SetPalette(palette);
    dez.UnpackPixels(160, 120);
    dez.Resample(160, 120, 1);
    int low = dez.m_nSpanLow, high = dez.m_nSpanHigh;
    if (low == 0 && high == 0) dez.RobustRange(low, high);
    cDIBBuffer buffer;
    buffer.Create(160, 120, dez.BuildImage(160, 120, 1, low, high, 0));
    return buffer.BmpBytes();
}

// Counts the messages shown meanwhile.
struct S_MessageCount {
    S_MessageCount() {
        SetZidoredTextMessageHandler([this](const std::wstring&, UINT) {
            ++count;
            return IDOK;
        });
    }
    ~S_MessageCount() { SetZidoredTextMessageHandler(nullptr); }
    int count = 0;
};

} // namespace

TEST(Thumbnails, OnlyMissingThumbnailsOfReadableSnapshotsAreMadeAndNothingIsReplacedOrFollowed) {
    S_TempFolder t;
    const fs::path& f = t.path;
    for (const char* name : {"a.dez", "b.dez", "x.y.dez", "UP.DEZ", ".z.dez", "c.dez", "link.dez"})
        WriteSnapshot(f / name);
    std::ofstream(f / "a.bmp") << "mine";                    // exists: kept as it is
    fs::create_directory(f / "d.dez");                       // a folder named like a snapshot
    std::ofstream(f / "bad.dez") << "not a snapshot at all"; // damaged
    fs::create_symlink(f / "elsewhere.bmp", f / "c.bmp");    // dangling link: never written through
    fs::create_symlink(f / "b.dez", f / "alias.dez");        // a link to a snapshot is a snapshot
    S_MessageCount messages;

    EXPECT_EQ(cIRFileDialog::MakeThumbnails(f.wstring()), 5);
    struct S_Case {
        const char* thumbnail;
        bool made;
    };
    const S_Case cases[] = {{"b.bmp", true},    {"x.y.bmp", true},   {"UP.bmp", true},
                            {"link.bmp", true}, {"alias.bmp", true}, {".z.bmp", false},
                            {"d.bmp", false},   {"bad.bmp", false},  {"elsewhere.bmp", false}};
    for (const S_Case& c : cases) {
        SCOPED_TRACE(c.thumbnail);
        EXPECT_EQ(fs::exists(f / c.thumbnail), c.made);
        if (c.made) {
            EXPECT_EQ(fs::file_size(f / c.thumbnail), 57654u);
            EXPECT_EQ(fs::status(f / c.thumbnail).permissions() & fs::perms::all,
                      fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                          fs::perms::others_read);
        }
    }
    EXPECT_EQ(Bytes(f / "a.bmp"), (std::vector<std::uint8_t>{'m', 'i', 'n', 'e'}));
    EXPECT_TRUE(fs::is_symlink(f / "c.bmp"));
    EXPECT_EQ(messages.count, 0) << "a damaged snapshot is passed over silently";
    // The thumbnail is what the display layer's bitmap writer makes of the snapshot.
    cDIBBuffer buffer;
    ASSERT_TRUE(cIRFileDialog::RenderThumbnail((f / "b.dez").wstring(), buffer));
    EXPECT_EQ(Bytes(f / "b.bmp"), buffer.BmpBytes());
    ASSERT_TRUE(buffer.SaveBmp((f / "saved.bmp").wstring().c_str()));
    EXPECT_EQ(Bytes(f / "b.bmp"), Bytes(f / "saved.bmp"));

    // A second visit makes nothing new; the chosen thumbnail leads back to its snapshot, in any case.
    EXPECT_EQ(cIRFileDialog::MakeThumbnails(f.wstring()), 0);
    const auto snapshotOf = [](const fs::path& thumbnail) {
        return FindDezFile(DezPathName(thumbnail.string()));
    };
    EXPECT_EQ(snapshotOf(f / "b.bmp"), (f / "b.dez").string());
    EXPECT_EQ(snapshotOf(f / "UP.bmp"), (f / "UP.DEZ").string());
    EXPECT_EQ(snapshotOf(f / "x.y.bmp"), (f / "x.y.dez").string());
}

// A FIFO trading names with a snapshot while the thumbnails are made and the snapshot is opened: every
// call ends (one that opened the FIFO by its name would wait for a writer for ever), and each either took
// the snapshot or refused the FIFO.
TEST(Thumbnails, AFifoSwappedInUnderASnapshotBlocksNoReader) {
    S_TempFolder dir;
    const fs::path snapshot = dir.path / "a.dez", thumbnail = dir.path / "a.bmp";
    fs::copy_file(kSamples / "hotspot.dez", snapshot);
    vaztest::cMessageRecorder messages;
    CZidoredDoc doc;
    int rounds = 0, made = 0, opened = 0, swaps = 0;
    bool inTime = false;
    {
        vaztest::cFifoSwap swap(snapshot);
        ASSERT_TRUE(swap.Made());
        // So many rounds, and so many swaps among them (a loaded machine may hold the swapper back).
        constexpr int kRounds = 300, kSwaps = 300;
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        inTime = swap.Bounded([&] {
            for (; rounds < kRounds || (swap.Swaps() < kSwaps && std::chrono::steady_clock::now() < limit);
                 ++rounds) {
                std::error_code ec;
                fs::remove(thumbnail, ec);
                made += cIRFileDialog::MakeThumbnails(dir.path.wstring());
                opened += doc.OnOpenDocument(snapshot.wstring().c_str());
            }
        });
        swaps = swap.Swaps();
    }
    EXPECT_TRUE(inTime) << "a read blocked on the FIFO";
    std::printf("[ figures ] %d rounds, %d swaps: %d thumbnails made, %d opens took the snapshot\n", rounds,
                swaps, made, opened);
    EXPECT_EQ(messages.messages.size(), std::size_t(rounds - opened)) << "one message for each refused open";
    // How many calls met the snapshot while names were traded depends on the machine's load; once the FIFO
    // is gone, both take the snapshot again.
    std::error_code ec;
    fs::remove(thumbnail, ec);
    EXPECT_EQ(cIRFileDialog::MakeThumbnails(dir.path.wstring()), 1);
    EXPECT_TRUE(doc.OnOpenDocument(snapshot.wstring().c_str()));
}

TEST(Thumbnails, FindFilesMatchesExtensionsInAnyCaseAndLeavesTheListAloneWhenNothingIsFound) {
    S_TempFolder t;
    for (const char* name : {"one.DEZ", "two.csv", "three.Bmp", ".hidden.dez", "four.txt"})
        std::ofstream(t.path / name) << "x";
    std::vector<std::wstring> names{L"kept"};
    EXPECT_FALSE(cIRFileDialog::FindFiles(t.path.wstring(), L"png", names));
    EXPECT_FALSE(cIRFileDialog::FindFiles(t.path.wstring(), L";;#", names));
    EXPECT_FALSE(cIRFileDialog::FindFiles((t.path / "missing").wstring(), L"dez", names));
    EXPECT_EQ(names, std::vector<std::wstring>{L"kept"});
    ASSERT_TRUE(cIRFileDialog::FindFiles(t.path.wstring(), L"dez,,bmp#csv", names));
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::wstring>{L"one.DEZ", L"three.Bmp", L"two.csv"}));
}

TEST(Thumbnails, PaletteAndSpanFollowTheSnapshot) {
    S_TempFolder t;
    struct S_Case {
        const char* what;
        int format, version, id, low, high;
        std::function<std::unique_ptr<cColourPalette>()> palette;
    };
    auto rainbow = [] { return std::make_unique<cRainbowLookup>(); };
    auto grey = [] { return std::make_unique<cGreyLookup>(); };
    auto iron = [] { return std::make_unique<cIronbowLookup>(); };
    auto contrast = [] { return std::make_unique<cHighContrastLookup>(); };
    const S_Case cases[] = {
        {"old id 0: Rainbow", 0, 2, 0, 300, 8800, rainbow},
        {"new id 0: Greyscale", 1, 4, 0, 300, 8800, grey},
        {"old id 2: Greyscale", 0, 2, 2, 300, 8800, grey},
        {"new id 2: Rainbow", 0, 4, 2, 300, 8800, rainbow},
        {"id 3: High Contrast", 0, 2, 3, 300, 8800, contrast},
        {"id 1: Ironbow", 1, 4, 1, 300, 8800, iron},
        {"span 0, 0: the robust range", 1, 4, 1, 0, 0, iron},
    };
    for (const S_Case& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path snapshot = t.path / "s.dez";
        WriteSnapshot(snapshot, [&](cDEZ& d) {
            d.m_nFormat = std::uint8_t(c.format);
            d.m_nVersion = std::uint8_t(c.version);
            d.m_nPaletteId = std::uint8_t(c.id);
            d.m_nSpanLow = std::int16_t(c.low);
            d.m_nSpanHigh = std::int16_t(c.high);
        });
        cDIBBuffer buffer;
        ASSERT_TRUE(cIRFileDialog::RenderThumbnail(snapshot.wstring(), buffer));
        EXPECT_EQ(buffer.BmpBytes(), Expected(snapshot, *c.palette()));
    }
    // The span is the snapshot's: another one draws another picture.
    WriteSnapshot(t.path / "wide.dez", [](cDEZ& d) { d.m_nSpanLow = -2000, d.m_nSpanHigh = 20000; });
    cDIBBuffer a, b;
    cIRFileDialog::RenderThumbnail((t.path / "s.dez").wstring(), a);
    cIRFileDialog::RenderThumbnail((t.path / "wide.dez").wstring(), b);
    EXPECT_NE(a.BmpBytes(), b.BmpBytes());
}

// A folder's thumbnails are drawn one after another in one working set: each is what the snapshot drawn alone
// gives, whatever came before it (another palette, span, format or picture, or a damaged file).
TEST(Thumbnails, EachThumbnailOfAFolderIsTheSnapshotDrawnAlone) {
    S_TempFolder t;
    const char* const samples[] = {"hotspot.dez", "gradient.dez", "cold_old_format.dez"};
    int n = 0;
    for (const char* sample : samples) {
        WriteSnapshot(t.path / ("s" + std::to_string(n++) + ".dez"), {}, sample);
        for (const int id : {0, 2, 3}) {
            WriteSnapshot(
                t.path / ("s" + std::to_string(n++) + ".dez"),
                [id](cDEZ& d) {
                    d.m_nPaletteId = std::uint8_t(id);
                    d.m_nSpanLow = std::int16_t(id == 3 ? -1000 : 0);
                    d.m_nSpanHigh = std::int16_t(id == 3 ? 9000 : 0);
                },
                sample);
        }
    }
    std::ofstream(t.path / "damaged.dez") << "not a snapshot at all";
    ASSERT_EQ(cIRFileDialog::MakeThumbnails(t.path.wstring()), n);
    for (int i = 0; i < n; ++i) {
        const fs::path snapshot = t.path / ("s" + std::to_string(i) + ".dez");
        SCOPED_TRACE(snapshot.filename().string());
        cDIBBuffer alone;
        ASSERT_TRUE(cIRFileDialog::RenderThumbnail(snapshot.wstring(), alone));
        EXPECT_EQ(Bytes(fs::path(snapshot).replace_extension(".bmp")), alone.BmpBytes());
    }
}

TEST(Thumbnails, AFolderWithoutWritePermissionIsSkippedSilently) {
    if (::geteuid() == 0) GTEST_SKIP() << "the super-user writes anywhere";
    S_TempFolder t;
    WriteSnapshot(t.path / "a.dez");
    fs::permissions(t.path, fs::perms::owner_read | fs::perms::owner_exec);
    S_MessageCount messages;
    EXPECT_EQ(cIRFileDialog::MakeThumbnails(t.path.wstring()), 0);
    EXPECT_EQ(messages.count, 0);
}

TEST(Thumbnails, AWriteThatFailsHalfwayLeavesNoPartialFile) {
    S_TempFolder t;
    WriteSnapshot(t.path / "a.dez");
    // Files may not grow past 10 000 bytes for a while: the thumbnail's write stops short.
    struct rlimit old {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
    auto* previous = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = old;
    small.rlim_cur = 10000;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    const int made = cIRFileDialog::MakeThumbnails(t.path.wstring());
    ::setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, previous);
    EXPECT_EQ(made, 0);
    EXPECT_FALSE(fs::exists(t.path / "a.bmp"));
    // The next visit makes it whole.
    EXPECT_EQ(cIRFileDialog::MakeThumbnails(t.path.wstring()), 1);
    EXPECT_EQ(fs::file_size(t.path / "a.bmp"), 57654u);
}

// Another copy of the program listing the folder meanwhile (or one that looks after this one was killed part
// way) finds a thumbnail whole or not at all: a part of one would be drawn as it is, and never made again.
TEST(Thumbnails, AThumbnailAppearsWholeOrNotAtAll) {
    S_TempFolder t;
    WriteSnapshot(t.path / "a.dez");
    const std::string thumbnail = (t.path / "a.bmp").string();
    std::atomic<bool> done{false};
    std::atomic<int> partial{0};
    std::jthread watcher([&] {
        while (!done) {
            struct stat st {};
            if (::lstat(thumbnail.c_str(), &st) == 0 && st.st_size != 57654) ++partial;
        }
    });
    for (int i = 0; i < 200; ++i) {
        ASSERT_EQ(cIRFileDialog::MakeThumbnails(t.path.wstring()), 1);
        fs::remove(thumbnail);
    }
    done = true;
    watcher.join();
    EXPECT_EQ(partial, 0);
    EXPECT_EQ(std::distance(fs::directory_iterator(t.path), fs::directory_iterator()), 1);
}

// A power cut may leave a thumbnail's name on an empty file or on its first bytes: such a file is made again,
// whole. Any other file under the name stays as it is: the user's own picture, however short, one with
// another picture's headers, one with a second name.
TEST(Thumbnails, AThumbnailCutShortIsMadeAgainAndNoOtherFileIsReplaced) {
    S_TempFolder t;
    WriteSnapshot(t.path / "whole.dez");
    ASSERT_EQ(cIRFileDialog::MakeThumbnails(t.path.wstring()), 1);
    const std::vector<std::uint8_t> whole = Bytes(t.path / "whole.bmp");
    ASSERT_EQ(whole.size(), 57654u);
    std::vector<std::uint8_t> wider(whole.begin(), whole.begin() + 4096);
    wider[18] = 200; // the picture's width
    struct S_Case {
        const char* name;
        std::vector<std::uint8_t> there;
        bool made;
    };
    const S_Case cases[] = {
        {"empty", {}, true},
        {"cut", {whole.begin(), whole.begin() + 4096}, true},
        {"in-header", {whole.begin(), whole.begin() + 20}, true},
        {"mine", {'m', 'i', 'n', 'e'}, false},
        {"wider", wider, false},
        {"linked", {whole.begin(), whole.begin() + 4096}, false},
    };
    for (const S_Case& c : cases) {
        WriteSnapshot(t.path / (std::string(c.name) + ".dez"));
        std::ofstream(t.path / (std::string(c.name) + ".bmp"), std::ios::binary)
            .write(reinterpret_cast<const char*>(c.there.data()), std::streamsize(c.there.size()));
    }
    fs::create_hard_link(t.path / "linked.bmp", t.path / "linked-too.bmp");
    EXPECT_EQ(cIRFileDialog::MakeThumbnails(t.path.wstring()), 3);
    for (const S_Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Bytes(t.path / (std::string(c.name) + ".bmp")), c.made ? whole : c.there);
    }
    // Nothing else is left in the folder: the snapshots, their thumbnails and the second name.
    EXPECT_EQ(std::distance(fs::directory_iterator(t.path), fs::directory_iterator()), 2 * 7 + 1);
    EXPECT_EQ(cIRFileDialog::MakeThumbnails(t.path.wstring()), 0);
}

namespace {

// The flushes to disk that this thread asked for: the test program's own fsync, fdatasync and syncfs count
// each call and pass it on to the system's.
thread_local int t_flushes = 0;

template <typename F> F SystemCall(const char* name) {
    return reinterpret_cast<F>(::dlsym(RTLD_NEXT, name));
}

} // namespace

extern "C" int fsync(int fd) {
    static const auto call = SystemCall<int (*)(int)>("fsync");
    ++t_flushes;
    return call(fd);
}

extern "C" int fdatasync(int fd) {
    static const auto call = SystemCall<int (*)(int)>("fdatasync");
    ++t_flushes;
    return call(fd);
}

extern "C" int syncfs(int fd) {
    static const auto call = SystemCall<int (*)(int)>("syncfs");
    ++t_flushes;
    return call(fd);
}

// The dialog makes a folder's thumbnails on its own thread before it repaints: a flush to disk for each would
// hold it up for as many times a slow disk's flush (milliseconds on a USB stick, tens on a network share).
// None is needed: a thumbnail that a power cut leaves empty or cut short is made again (above).
TEST(Thumbnails, MakingAFoldersThumbnailsWaitsForNoFlushToDisk) {
    S_TempFolder t;
    for (const char* name : {"a", "b", "c"}) WriteSnapshot(t.path / (std::string(name) + ".dez"));
    std::ofstream(t.path / "c.bmp", std::ios::binary); // cut to nothing: replaced
    const int before = t_flushes;
    EXPECT_EQ(cIRFileDialog::MakeThumbnails(t.path.wstring()), 3);
    EXPECT_EQ(t_flushes - before, 0);
    for (const char* name : {"a", "b", "c"})
        EXPECT_EQ(fs::file_size(t.path / (std::string(name) + ".bmp")), 57654u) << name;
}

namespace {
std::atomic<int> t_ReadPauses{0};
void CountedReadPause(std::chrono::nanoseconds pause) {
    ++t_ReadPauses;
    std::this_thread::sleep_for(pause);
}
} // namespace

// A folder of snapshots that nobody writes but that another process holds open for writing or locks, or
// that are dated ahead of the clock, just made: every thumbnail is made, and the reads wait once in all for
// the snapshots to fall quiet, not once a snapshot.
TEST(Thumbnails, AFolderOfSnapshotsThatMayBeWrittenWaitsOnceInAll) {
    S_TempFolder t;
    std::vector<std::pair<std::string, vaztest::E_Hold>> held;
    const vaztest::E_Hold holds[] = {vaztest::E_Hold::OpenForWriting, vaztest::E_Hold::RecordLocked,
                                     vaztest::E_Hold::FileLocked};
    constexpr int kSnapshots = 12;
    for (int i = 0; i < kSnapshots; ++i) {
        const fs::path snapshot = t.path / ("s" + std::to_string(i) + ".dez");
        WriteSnapshot(snapshot);
        if (i % 4 == 3) {
            const timespec ahead[2] = {{std::time(nullptr) + 3600, 0}, {std::time(nullptr) + 3600, 0}};
            ASSERT_EQ(::utimensat(AT_FDCWD, snapshot.c_str(), ahead, 0), 0);
        } else {
            held.emplace_back(snapshot.string(), holds[i % 4]);
        }
    }
    const vaztest::cHeldFiles other(held);
    ASSERT_TRUE(other.Holding());
    const ReadPause previous = SetReadPause(&CountedReadPause);
    t_ReadPauses = 0;
    EXPECT_EQ(cIRFileDialog::MakeThumbnails(t.path.wstring()), kSnapshots);
    EXPECT_LE(t_ReadPauses, 1);
    // The thumbnails, just written, are drawn at once.
    t_ReadPauses = 0;
    const cThumbnailIcons icons;
    for (int i = 0; i < kSnapshots; ++i) {
        const fs::path thumbnail = t.path / ("s" + std::to_string(i) + ".bmp");
        EXPECT_EQ(fs::file_size(thumbnail), 57654u) << i;
        const QImage drawn = icons.icon(QFileInfo(QString::fromStdString(thumbnail.string())))
                                 .pixmap(cThumbnailIcons::kIcon)
                                 .toImage();
        // The picture fills the icon; the plain file icon, drawn when the file cannot be read, leaves the
        // corners clear.
        ASSERT_FALSE(drawn.isNull());
        EXPECT_EQ(qAlpha(drawn.pixel(0, 0)), 255) << i;
    }
    EXPECT_EQ(t_ReadPauses, 0);
    SetReadPause(previous);
}

// The file lists tell icons and types without blocking on a FIFO trading names with a listed file: the
// thumbnail view draws each picture from its file, and Qt's own lists would read a file whose name does not
// tell its type.
TEST(ThumbnailDialog, AFifoSwappedInUnderAListedFileBlocksNoIcon) {
    S_TempFolder pictures;
    WriteSnapshot(pictures.path / "a.dez");
    ASSERT_EQ(cIRFileDialog::MakeThumbnails(pictures.path.wstring()), 1);
    const fs::path picture = pictures.path / "a.bmp", snapshot = pictures.path / "a.dez";
    const std::wstring start = pictures.path.wstring();
    for (const UINT view : {FCIDM_SHVIEW_THUMBNAIL, FCIDM_SHVIEW_DETAILS}) {
        cIRFileDialog dlg(TRUE, view);
        dlg.m_ofn.lpstrInitialDir = start.c_str();
        bool inTime = false, drawnAfter = false;
        int drawn = 0, rounds = 0;
        QTimer::singleShot(0, [&] {
            QFileDialog* d = nullptr;
            vaztest::PumpUntil([&] { return (d = dlg.GetFileDialog()) && d->iconProvider(); });
            ASSERT_TRUE(d && d->iconProvider());
            const QAbstractFileIconProvider* icons = d->iconProvider();
            const QIcon standard = icons->icon(QFileInfo(QString::fromStdString(snapshot.string())));
            // The picture's icon at a new time (the view keeps a picture per name and time): drawn from it?
            auto drawnAt = [&](int time) {
                const timespec times[2] = {{time, 0}, {time, 0}};
                for (const fs::path& name : {picture, fs::path(picture.string() + ".fifo")})
                    ::utimensat(AT_FDCWD, name.c_str(), times, 0);
                const QIcon icon = icons->icon(QFileInfo(QString::fromStdString(picture.string())));
                return icon.cacheKey() != standard.cacheKey() && icon.pixmap(96, 72).width() == 96;
            };
            {
                vaztest::cFifoSwap pictureSwap(picture), snapshotSwap(snapshot);
                ASSERT_TRUE(pictureSwap.Made() && snapshotSwap.Made());
                inTime = pictureSwap.Bounded([&] {
                    inTime = snapshotSwap.Bounded([&] {
                        for (; rounds < 300; ++rounds) {
                            drawn += drawnAt(rounds + 1);
                            const QFileInfo listed(QString::fromStdString(snapshot.string()));
                            icons->icon(listed);
                            icons->type(listed);
                        }
                    });
                }) && inTime;
            }
            // How many icons met the picture while the names were traded depends on the machine's load;
            // once the FIFOs are gone, the picture is drawn again.
            drawnAfter = drawnAt(rounds + 1);
            d->reject();
        });
        EXPECT_EQ(dlg.DoModal(), IDCANCEL);
        EXPECT_TRUE(inTime) << view << ": a read blocked on a FIFO";
        std::printf("[ figures ] view %u: %d rounds, %d drawn from the picture\n", view, rounds, drawn);
        if (view == FCIDM_SHVIEW_THUMBNAIL) {
            EXPECT_TRUE(drawnAfter);
        }
    }
}

// The dialog itself: Open shows thumbnails and makes them in the first folder and in every folder it goes
// to; Save As shows details and makes none.
TEST(ThumbnailDialog, OpenMakesThumbnailsOfEveryFolderShownSaveAsNone) {
    S_TempFolder t;
    fs::create_directory(t.path / "sub");
    WriteSnapshot(t.path / "top.dez");
    WriteSnapshot(t.path / "sub" / "inner.dez");
    const std::wstring start = t.path.wstring();

    cIRFileDialog open(TRUE, FCIDM_SHVIEW_THUMBNAIL);
    open.m_bMakeThumbnails = true;
    open.m_ofn.lpstrInitialDir = start.c_str();
    open.m_ofn.lpstrFilter = L"Vazira-HX Series(*.bmp)\0*.bmp\0\0";
    bool iconMode = false, topMade = false, innerMade = false;
    QTimer::singleShot(0, [&] {
        vaztest::PumpUntil([&] { return fs::exists(t.path / "top.bmp"); });
        topMade = fs::exists(t.path / "top.bmp");
        QFileDialog* d = open.GetFileDialog();
        ASSERT_NE(d, nullptr);
        auto* list = d->findChild<QListView*>(QStringLiteral("listView"));
        iconMode = list && list->viewMode() == QListView::IconMode && list->isVisible();
        d->setDirectory(QString::fromStdWString((t.path / "sub").wstring()));
        vaztest::PumpUntil([&] { return fs::exists(t.path / "sub" / "inner.bmp"); });
        innerMade = fs::exists(t.path / "sub" / "inner.bmp");
        d->reject();
    });
    EXPECT_EQ(open.DoModal(), IDCANCEL);
    EXPECT_TRUE(topMade);
    EXPECT_TRUE(iconMode);
    EXPECT_TRUE(innerMade);

    fs::remove(t.path / "top.bmp");
    cIRFileDialog save(FALSE, FCIDM_SHVIEW_DETAILS, L"dez", L"top.dez");
    save.m_ofn.lpstrInitialDir = start.c_str();
    bool details = false;
    QTimer::singleShot(0, [&] {
        vaztest::PumpUntil(
            [&] { return save.GetFileDialog() && save.GetFileDialog()->viewMode() == QFileDialog::Detail; });
        details = save.GetFileDialog()->viewMode() == QFileDialog::Detail;
        save.GetFileDialog()->reject();
    });
    EXPECT_EQ(save.DoModal(), IDCANCEL);
    EXPECT_TRUE(details);
    EXPECT_FALSE(fs::exists(t.path / "top.bmp"));
}

namespace {

// The bytes the program holds on the heap. The sanitizers' allocator replaces malloc's, whose mallinfo
// then sees nothing: there its own count.
std::size_t HeapInUse() {
#if VAZ_ASAN
    return __sanitizer_get_current_allocated_bytes();
#else
    const struct mallinfo2 m = ::mallinfo2();
    return m.uordblks + m.hblkhd;
#endif
}

} // namespace

// Opening and closing the Open dialog again and again holds no memory: what it makes for a run (icons,
// pictures, the listing) goes with it.
TEST(ThumbnailDialog, OpeningAndClosingTheOpenDialogAgainAndAgainKeepsTheHeapFlat) {
    S_TempFolder t;
    constexpr int kFiles = 20;
    for (int i = 0; i < kFiles; ++i) WriteSnapshot(t.path / ("s" + std::to_string(i) + ".dez"));
    const std::wstring start = t.path.wstring();
    const auto openAndClose = [&] {
        cIRFileDialog dlg(TRUE, FCIDM_SHVIEW_THUMBNAIL);
        dlg.m_bMakeThumbnails = true;
        dlg.m_ofn.lpstrInitialDir = start.c_str();
        bool listed = false;
        QTimer::singleShot(0, [&] {
            // The thumbnails made and listed, then painted.
            listed = vaztest::PumpUntil([&] { return vaztest::ListedEntries(dlg) == kFiles; });
            vaztest::PumpMessages();
            if (dlg.GetFileDialog()) dlg.GetFileDialog()->reject();
        });
        CString path;
        dlg.Ask(CString(L"Open"), L"bmp", L"Vazira-HX Series(*.bmp)\0*.bmp\0\0", path);
        return listed;
    };
    const auto heapInUse = [] { return static_cast<double>(HeapInUse()); };
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(openAndClose()); // what is made once for every dialog
    const double before = heapInUse();
    for (int i = 0; i < 30; ++i) ASSERT_TRUE(openAndClose()) << i;
    EXPECT_LT(heapInUse() - before, 1024.0 * 1024.0) << "bytes held after 30 more runs";
}

namespace {

// The names of the files opened in a folder while the object lives, as the kernel reports them (inotify).
class cOpenWatch {
public:
    explicit cOpenWatch(const fs::path& folder) : m_fd(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
        if (m_fd >= 0) ::inotify_add_watch(m_fd, folder.c_str(), IN_OPEN);
    }
    ~cOpenWatch() {
        if (m_fd >= 0) ::close(m_fd);
    }
    cOpenWatch(const cOpenWatch&) = delete;
    cOpenWatch& operator=(const cOpenWatch&) = delete;
    bool Watching() const { return m_fd >= 0; }
    // The files opened since the last call (the folder's own listing left out).
    std::set<std::string> Opened() {
        std::set<std::string> names;
        alignas(inotify_event) char buffer[16384];
        for (ssize_t n; (n = ::read(m_fd, buffer, sizeof buffer)) > 0;) {
            for (char* p = buffer; p < buffer + n;) {
                const auto* e = reinterpret_cast<const inotify_event*>(p);
                if (e->len > 0 && (e->mask & IN_ISDIR) == 0) names.insert(e->name);
                p += sizeof(inotify_event) + e->len;
            }
        }
        return names;
    }

private:
    int m_fd;
};

// Ends the test program when the dialogs do not come back in time: a dialog stuck in a read never returns to
// its event loop, so no wait inside the test could end.
class cWatchdog {
public:
    explicit cWatchdog(std::chrono::seconds limit)
        : m_thread([this, limit] {
              std::unique_lock<std::mutex> lock(m_mutex);
              if (!m_done.wait_for(lock, limit, [this] { return m_bDone; })) {
                  std::fprintf(stderr, "a file dialog blocked for %d s\n", int(limit.count()));
                  std::_Exit(1);
              }
          }) {}
    ~cWatchdog() {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_bDone = true;
        }
        m_done.notify_all();
        m_thread.join();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_done;
    bool m_bDone = false;
    std::thread m_thread;
};

} // namespace

// The file dialogs list pipes, sockets and devices, and choose every icon and type name, without opening a
// file: a read may wait for ever (a pipe, a device, /proc/kmsg). Only the thumbnail view reads pictures, of
// plain ".bmp" files, and the Open dialog reads the snapshots it makes thumbnails of.
TEST(FileDialogs, ListFoldersWithoutOpeningFilesToChooseIcons) {
    S_TempFolder t;
    const fs::path& f = t.path;
    fs::create_directory(f / "sub");
    WriteSnapshot(f / "snap.dez");
    cDIBBuffer picture;
    ASSERT_TRUE(cIRFileDialog::RenderThumbnail((f / "snap.dez").wstring(), picture));
    ASSERT_TRUE(picture.SaveBmp((f / "pic.bmp").wstring().c_str()));
    // Plain files whose names do not tell their kind: a type looked up by content opens them.
    std::ofstream(f / "notes") << "plain words";
    std::ofstream(f / "mystery.xyz") << "\x89PNG";
    std::set<std::string> neverOpened = {"notes", "mystery.xyz", "pipe", "pipe.dez", "pipe.bmp", "sock"};
    for (const char* name : {"pipe", "pipe.dez", "pipe.bmp"})
        ASSERT_EQ(::mkfifo((f / name).c_str(), 0644), 0);
    const int sock = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", (f / "sock").c_str());
    ASSERT_EQ(::bind(sock, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    if (::mknod((f / "null.dez").c_str(), S_IFCHR | 0666, ::makedev(1, 3)) == 0)
        neverOpened.insert("null.dez");

    cOpenWatch watch(f);
    ASSERT_TRUE(watch.Watching());
    vaztest::cScopedEnvironment env;
    env.Set("HOME", f.c_str()); // where the folder chooser starts
    const std::wstring start = f.wstring();
    const cWatchdog watchdog(std::chrono::seconds(120));
    // Shows the dialog until it lists `entries` entries (what its filter passes, and the subfolder) and has
    // drawn them; `more` then runs in it.
    const auto show = [&](CFileDialog& dlg, int entries, const std::function<void(CFileDialog&)>& more = {}) {
        bool listed = false;
        QTimer::singleShot(0, [&] {
            listed = vaztest::PumpUntil([&] { return vaztest::ListedEntries(dlg) == entries; });
            vaztest::PumpMessages();
            if (more) more(dlg);
            if (dlg.GetFileDialog()) dlg.GetFileDialog()->reject();
        });
        dlg.DoModal();
        return listed;
    };
    struct S_Case {
        const char* dialog;
        std::set<std::string> mayOpen;
        bool makesThumbnails = false; // each made without a name first, which the system reports as "#inode"
    };
    const auto check = [&](const S_Case& c, bool listed) {
        SCOPED_TRACE(c.dialog);
        EXPECT_TRUE(listed);
        for (const std::string& name : watch.Opened())
            EXPECT_TRUE(c.mayOpen.count(name) || (c.makesThumbnails && name.starts_with('#')))
                << name << " opened";
    };

    cIRFileDialog open(TRUE, FCIDM_SHVIEW_THUMBNAIL);
    open.m_bMakeThumbnails = true;
    open.m_ofn.lpstrInitialDir = start.c_str();
    open.m_ofn.lpstrFilter = L"Vazira-HX Series(*.bmp)\0*.bmp\0\0";
    check({"Open", {"snap.dez", "snap.bmp", "pic.bmp"}, true},
          show(open, 3)); // sub, pic.bmp, the new snap.bmp
    EXPECT_TRUE(fs::exists(f / "snap.bmp"));

    cIRFileDialog copy(FALSE, FCIDM_SHVIEW_THUMBNAIL);
    copy.m_ofn.lpstrInitialDir = start.c_str();
    copy.m_ofn.lpstrFilter = L"Bitmap file(*.bmp)\0*.bmp\0\0";
    check({"Copy To Bitmap", {"snap.bmp", "pic.bmp"}}, show(copy, 3));

    cIRFileDialog save(FALSE, FCIDM_SHVIEW_DETAILS, nullptr, L"snap.dez");
    save.m_ofn.lpstrInitialDir = start.c_str();
    save.m_ofn.lpstrFilter = L"Vazira-HX Series(*.dez)\0*.dez\0\0";
    // As the super-user, "/proc/" typed into the name box lists /proc, where reading kmsg waits for ever.
    const bool kernelLog = ::geteuid() == 0 && ::access("/proc/kmsg", R_OK) == 0;
    bool procListed = false;
    check({"Save As", {}}, show(save, 2, [&](CFileDialog& d) {
              if (!kernelLog) return;
              auto* edit = d.GetFileDialog()->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
              auto* model = d.GetFileDialog()->findChild<QFileSystemModel*>();
              if (!edit || !model) return;
              edit->setText(QStringLiteral("/proc/"));
              procListed =
                  vaztest::PumpUntil([&] { return model->index(QStringLiteral("/proc/kmsg")).isValid(); });
              vaztest::PumpMessages();
          }));
    if (kernelLog) {
        EXPECT_TRUE(procListed);
    }

    CString folder;
    cFolderDialog chooser(&folder);
    check({"folder chooser", {}}, show(chooser, 1));
    ::close(sock);
}

// The details view's Size, Type and Date columns are as wide as what they show, and the "Look in" box starts
// right after its label in the folder chooser (whose name box is hidden) as in the other dialogs.
TEST(FileDialogs, ColumnsFitTheirContentsAndTheLookInBoxFollowsItsLabel) {
    S_TempFolder t;
    WriteSnapshot(t.path / "a.dez");
    std::ofstream(t.path / "big.dez") << std::string(39000, 'x'); // "38.09 KiB"
    fs::create_directory(t.path / "sub");
    vaztest::cScopedEnvironment env;
    env.Set("HOME", t.path.c_str());
    const std::wstring start = t.path.wstring();
    // How far the "Look in" box starts after the end of its label's text.
    const auto lookInGap = [](QFileDialog* d) {
        auto* label = d->findChild<QWidget*>(QStringLiteral("lookInLabel"));
        auto* box = d->findChild<QWidget*>(QStringLiteral("lookInCombo"));
        return label && box ? box->x() - (label->x() + label->sizeHint().width()) : -1;
    };

    cIRFileDialog save(FALSE, FCIDM_SHVIEW_DETAILS, nullptr, L"a.dez");
    save.m_ofn.lpstrInitialDir = start.c_str();
    save.m_ofn.lpstrFilter = L"Vazira-HX Series(*.dez)\0*.dez\0\0";
    std::vector<std::pair<int, int>> columns; // width, contents
    QTimer::singleShot(0, [&] {
        EXPECT_TRUE(vaztest::PumpUntil([&] { return vaztest::ListedEntries(save) == 3; }));
        vaztest::PumpMessages();
        QFileDialog* d = save.GetFileDialog();
        if (auto* details = d->findChild<QTreeView*>(QStringLiteral("treeView"))) {
            for (int column = 1; column < details->header()->count(); ++column)
                columns.emplace_back(
                    details->header()->sectionSize(column),
                    std::max(static_cast<QAbstractItemView*>(details)->sizeHintForColumn(column),
                             details->header()->sectionSizeHint(column)));
        }
        d->reject();
    });
    save.DoModal();
    ASSERT_EQ(columns.size(), 3u);
    for (const auto& [width, contents] : columns) EXPECT_GE(width, contents);

    CString folder;
    cFolderDialog chooser(&folder);
    int chooserGap = -1;
    QTimer::singleShot(0, [&] {
        EXPECT_TRUE(vaztest::PumpUntil([&] { return vaztest::ListedEntries(chooser) == 1; }));
        vaztest::PumpMessages();
        chooserGap = lookInGap(chooser.GetFileDialog());
        chooser.GetFileDialog()->reject();
    });
    chooser.DoModal();
    EXPECT_GE(chooserGap, 0);
    EXPECT_LE(chooserGap, 16) << "the box moved right, away from its label";
}
