// Resource modules: the program's own resources and the real language library "DEZ US.so" (loaded
// only from the program's folder, read as data and checked first), string loading with the
// placeholder check, and the current resource module.
#include "library_files.h"
#include "sys/module.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <link.h>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using namespace vaztest;

// Loads a real library file, whole or altered, and checks what can be found in it and whether it
// was mapped at all. The ModuleTest fixture reads the built library into memory and makes an empty
// temporary folder the program folder; a test writes its variant there and then loads it. The
// program folder and the current resource module belong to the whole process, so the fixture sets
// both back after each test. Strings are read through Text, which reports presence separately
// because a missing string comes back empty too.
std::string Text(HINSTANCE module, UINT id, bool* present = nullptr) {
    std::string s;
    const BOOL ok = LoadResourceString(module, id, s);
    if (present) *present = ok;
    return s;
}

// mkdtemp writes the final name over the X characters, so the pattern has to be a writable array.
// On failure the path is empty, which the callers assert against.
fs::path MakeTempDir() {
    char pattern[] = "/tmp/vaz_module_XXXXXX";
    return mkdtemp(pattern) ? fs::path(pattern) : fs::path();
}

// Fixture for the tests that need the built library; where it was not built they are skipped, not
// failed. Tests change copies of m_Library, which stays as it was read.
class ModuleTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_Library = ReadAll(BuiltLibraryPath());
        if (m_Library.empty()) GTEST_SKIP() << "the language library is not built: " << BuiltLibraryPath();
        m_Folder = MakeTempDir();
        ASSERT_FALSE(m_Folder.empty());
        ASSERT_TRUE(AfxSetProgramFolder(m_Folder.string()));
    }
    void TearDown() override {
        // Libraries go before their folder is deleted and before the program's own module is made
        // current again.
        for (HINSTANCE h : m_Loaded) FreeLibrary(h);
        AfxSetProgramFolder("");
        AfxSetResourceHandle(AfxGetInstanceHandle());
        // TearDown also runs after a skip in SetUp, when no folder was made.
        if (!m_Folder.empty()) fs::remove_all(m_Folder);
    }

    fs::path Installed() const { return m_Folder / LanguageLibraryFileName("US"); }
    // The stream is a temporary that closes at the end of the statement, so the file is complete
    // before a load. A second call overwrites the same file in place, hence a library still loaded
    // from it must be freed first.
    void Install(const std::vector<std::uint8_t>& bytes) {
        std::ofstream(Installed(), std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    // Keeps each handle for TearDown to free. A test that frees one itself must also clear
    // m_Loaded, or TearDown would pass the dead handle to FreeLibrary again.
    HINSTANCE Load() {
        HINSTANCE h = LoadLibrary(LanguageLibraryFileName("US"));
        if (h) m_Loaded.push_back(h);
        return h;
    }
    HINSTANCE InstallAndLoad() {
        Install(m_Library);
        return Load();
    }
    // String 1165 stands for the whole table: if the program's module lacks it, tests that compare
    // against the program's texts skip that part.
    static bool ProgramResourcesLinked() { return !Text(AfxGetInstanceHandle(), 1165).empty(); }

    // The library's file with a string's text replaced by one of the same length, checksum resealed.
    std::vector<std::uint8_t> WithString(const std::vector<std::uint8_t>& file, UINT id,
                                         std::string_view text) {
        // The qualified name calls the helper from library_files.h; without it the call would find
        // this method itself. That helper gives an empty result when it can't replace the text.
        std::vector<std::uint8_t> out = vaztest::WithString(file, id, text);
        EXPECT_FALSE(out.empty()) << "string " << id << " is there and keeps its length";
        // After a failed replacement the unchanged file is returned, so the failure is reported
        // once here and the caller still has a complete library to install.
        return out.empty() ? file : out;
    }

    std::vector<std::uint8_t> m_Library;
    fs::path m_Folder;
    std::vector<HINSTANCE> m_Loaded;
};

TEST(Module, ProgramFolderIsTheExecutablesFolderUnlessReplacedByAnAbsolutePath) {
    const std::string own = fs::canonical("/proc/self/exe").parent_path().string();
    EXPECT_EQ(AfxGetProgramFolder(), own);
    EXPECT_FALSE(AfxSetProgramFolder("relative/folder"));
    EXPECT_EQ(AfxGetProgramFolder(), own);
    // The folder is not created first: being absolute is enough here, and the missing library
    // shows up at the load, whose error names the full path.
    EXPECT_TRUE(AfxSetProgramFolder("/nowhere"));
    EXPECT_EQ(AfxGetProgramFolder(), "/nowhere");
    EXPECT_EQ(LoadLibrary(LanguageLibraryFileName("US")), nullptr);
    EXPECT_NE(AfxGetLastLoadError().find("/nowhere/DEZ US.so"), std::string::npos) << AfxGetLastLoadError();
    AfxSetProgramFolder("");
    EXPECT_EQ(AfxGetProgramFolder(), own);
    EXPECT_EQ(LanguageLibraryFileName("US"), "DEZ US.so");
}

TEST_F(ModuleTest, LoadsTheLibraryFromTheProgramFolderAndUnloadsIt) {
    HINSTANCE lib = InstallAndLoad();
    ASSERT_NE(lib, nullptr) << AfxGetLastLoadError();
    EXPECT_TRUE(AfxGetLastLoadError().empty());
    EXPECT_TRUE(IsMappedAt(Installed()));
    EXPECT_EQ(Text(lib, 1156), "USA");

    const S_VersionInfo* v = FindVersionResource(lib, 1);
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(std::vector<int>(v->fileVersion, v->fileVersion + 4), (std::vector<int>{1, 0, 0, 17}));
    EXPECT_EQ(v->fileType, 2u) << "a shared library";
    EXPECT_EQ(v->translations, (std::vector<std::pair<std::uint16_t, std::uint16_t>>{{0x0809, 1252}}));
    // Layouts, the toolbar, the icon and the bitmaps come from the program only.
    EXPECT_EQ(FindToolBarResource(lib, 149), nullptr);
    EXPECT_EQ(FindPictureResource(lib, ResourceType::Icon, 149), nullptr);
    EXPECT_EQ(FindPictureResource(lib, ResourceType::Bitmap, 149), nullptr);

    ASSERT_TRUE(FreeLibrary(lib));
    m_Loaded.clear();
    EXPECT_FALSE(IsMappedAt(Installed()));
}

// The 126 ids that a language library must carry.
std::vector<UINT> LibraryStringIds() {
    std::vector<UINT> ids = {1, 27, 129, 130, 177, 1159, 1165, 1166, 32802};
    // Both ends count: 19 + 11 + 17 + 56 + 14 = 117 ids, which with the nine single ones above
    // makes 126.
    const std::pair<UINT, UINT> ranges[] = {{3, 21}, {1052, 1062}, {1064, 1080}, {1083, 1138}, {1143, 1156}};
    for (auto [first, last] : ranges)
        for (UINT id = first; id <= last; ++id) ids.push_back(id);
    return ids;
}

TEST_F(ModuleTest, LibraryTextsAreTheProgramsExceptColorAndMarker) {
    if (!ProgramResourcesLinked())
        GTEST_SKIP() << "the program's resources are not linked into this test program";
    HINSTANCE lib = InstallAndLoad();
    ASSERT_NE(lib, nullptr) << AfxGetLastLoadError();
    HINSTANCE program = AfxGetInstanceHandle();

    const auto required = LibraryStringIds();
    ASSERT_EQ(required.size(), 126u);
    for (UINT id : required) {
        bool present = false;
        Text(lib, id, &present);
        EXPECT_TRUE(present) << "library string " << id;
    }
    EXPECT_EQ(Text(program, 1112), "Colour Palette:");
    EXPECT_EQ(Text(lib, 1112), "Color Palette:");
    EXPECT_EQ(Text(program, 1156), "ENGLISH");
    EXPECT_EQ(Text(lib, 1156), "USA");
    // Starts as true so that the false expected below can only come from the lookup.
    bool present = true;
    EXPECT_FALSE(Text(program, 101).empty());
    Text(lib, 101, &present);
    EXPECT_FALSE(present) << "string 101 is the program's only, and the program's table is never a fallback";

    int compared = 0;
    // Walks every 16-bit id, so a string that only one side has is noticed as well. The three ids
    // skipped are the ones checked by hand above.
    for (UINT id = 0; id <= 0xFFFF; ++id) {
        if (id == 101 || id == 1112 || id == 1156) continue;
        bool inProgram = false, inLibrary = false;
        const std::string p = Text(program, id, &inProgram), l = Text(lib, id, &inLibrary);
        EXPECT_EQ(inProgram, inLibrary) << "string " << id;
        EXPECT_EQ(p, l) << "string " << id;
        compared += inProgram;
    }
    // 186 in all. The 124 equals the 126 required ids less 1112 and 1156, whose texts differ and
    // which the loop skips.
    EXPECT_EQ(compared, 124 + 24 + 16 + 8 + 14)
        << "program strings, prompts, recent files, framework texts and messages";

    EXPECT_EQ(Text(lib, 57344), "Revuziz Odevud");
    EXPECT_EQ(Text(lib, 57345), "Ready");
    EXPECT_EQ(Text(lib, 59137), "CAP");
    EXPECT_EQ(Text(lib, 57631), "Open this thermal image");
    EXPECT_EQ(Text(lib, 32789), "Toggle the hottest and coldest cursors\nHot && Cold Cursors");
}

// Counts at every depth: a popup row adds one for itself if its kind is asked for, plus whatever
// its children hold.
int CountRows(const std::vector<S_MenuItem>& items, S_MenuItem::Kind kind) {
    int n = 0;
    for (const auto& i : items) n += (i.kind == kind) + CountRows(i.children, kind);
    return n;
}

// Goes depth first, so the ids come out in the order in which the menu reads from its first popup
// to its last. The comparison with the expected list therefore checks the order too.
void CollectIds(const std::vector<S_MenuItem>& items, std::vector<UINT>& ids) {
    for (const auto& i : items) {
        if (i.kind == S_MenuItem::Kind::Item) ids.push_back(i.id);
        CollectIds(i.children, ids);
    }
}

// Same kinds, command ids, flags and nesting; texts may differ.
bool SameStructure(const std::vector<S_MenuItem>& a, const std::vector<S_MenuItem>& b) {
    // Must come first, since the loop uses one index for both lists.
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (a[i].kind != b[i].kind || a[i].id != b[i].id || a[i].flags != b[i].flags ||
            !SameStructure(a[i].children, b[i].children))
            return false;
    return true;
}

TEST_F(ModuleTest, MainMenuAndToolbar) {
    if (!ProgramResourcesLinked())
        GTEST_SKIP() << "the program's resources are not linked into this test program";
    HINSTANCE lib = InstallAndLoad();
    ASSERT_NE(lib, nullptr) << AfxGetLastLoadError();
    HINSTANCE program = AfxGetInstanceHandle();
    const S_Menu* own = FindMenuResource(program, 149);
    const S_Menu* translated = FindMenuResource(lib, 149);
    ASSERT_TRUE(own && translated);
    EXPECT_TRUE(SameStructure(own->items, translated->items));

    EXPECT_EQ(own->items.size(), 5u);
    EXPECT_EQ(CountRows(own->items, S_MenuItem::Kind::Popup), 5);
    EXPECT_EQ(CountRows(own->items, S_MenuItem::Kind::Item), 25);
    EXPECT_EQ(CountRows(own->items, S_MenuItem::Kind::Separator), 10);
    EXPECT_EQ(own->items[2].children[5].text, "&Hot && Cold Cursors");
    std::vector<UINT> ids;
    CollectIds(own->items, ids);
    // 25 ids, as many as the Item rows counted above.
    const std::vector<UINT> expected = {57601, 57603, 57604, 32801, 32796, 57616, 57665, 57634, 32794,
                                        59392, 59393, 32779, 32778, 32789, 32804, 32797, 32798, 32784,
                                        32782, 32772, 32773, 32800, 32781, 32799, 57664};
    EXPECT_EQ(ids, expected);
    for (UINT id : ids) {
        const std::string prompt = Text(lib, id);
        EXPECT_FALSE(prompt.empty()) << "prompt of " << id;
        // Prompt and tip share one string and are split at the newline, as in "Open this thermal
        // image" against the two parts of 32789. Only 57616 may go without a tip.
        if (id != 57616) {
            EXPECT_NE(prompt.find('\n'), std::string::npos) << "prompt and tip of " << id;
        }
    }

    const S_ToolBar* bar = FindToolBarResource(program, 149);
    ASSERT_NE(bar, nullptr);
    // An id of 0 is a gap between buttons: these 18 entries are 12 buttons and 6 gaps, and each
    // button's id is also in the menu's list above.
    EXPECT_EQ(*bar, (S_ToolBar{16,
                               15,
                               {57601, 57603, 0, 32773, 0, 32782, 0, 32779, 32778, 32789, 32804, 0, 32797,
                                32798, 0, 32784, 0, 57664}}));
    EXPECT_NE(FindPictureResource(program, ResourceType::Icon, 149), nullptr);
    EXPECT_NE(FindPictureResource(program, ResourceType::Bitmap, 149), nullptr);
    EXPECT_NE(FindPictureResource(program, ResourceType::Bitmap, 176), nullptr);
}

TEST_F(ModuleTest, CurrentModuleSwitchesBetweenLiveModulesOnly) {
    HINSTANCE program = AfxGetInstanceHandle();
    EXPECT_EQ(AfxGetResourceHandle(), program);
    HINSTANCE lib = InstallAndLoad();
    ASSERT_NE(lib, nullptr) << AfxGetLastLoadError();

    AfxSetResourceHandle(lib);
    EXPECT_EQ(AfxGetResourceHandle(), lib);
    EXPECT_EQ(LoadString(1156), "USA");
    // A null module means the current one, so both calls must give the very same object.
    EXPECT_EQ(FindMenuResource(nullptr, 149), FindMenuResource(lib, 149));
    AfxSetResourceHandle(nullptr);
    // The address of a local is a handle that is not null and yet no module. Like the null above
    // it must leave the current module alone.
    int notAModule = 0;
    AfxSetResourceHandle(reinterpret_cast<HINSTANCE>(&notAModule));
    EXPECT_EQ(AfxGetResourceHandle(), lib) << "only live modules become current";

    EXPECT_TRUE(FreeLibrary(lib));
    m_Loaded.clear();
    EXPECT_EQ(AfxGetResourceHandle(), program) << "freeing the current library makes the program current";
    // The old handle value is used on purpose from here on: it must be recognised as no longer
    // live, both for freeing and for lookups.
    EXPECT_FALSE(FreeLibrary(lib)) << "a second free is refused";
    EXPECT_FALSE(FreeLibrary(program));
    EXPECT_FALSE(FreeLibrary(nullptr));
    bool present = true;
    EXPECT_EQ(Text(lib, 1156, &present), "");
    EXPECT_FALSE(present) << "a freed handle finds nothing";
    EXPECT_EQ(FindMenuResource(lib, 149), nullptr);
}

TEST_F(ModuleTest, LibraryInTheCurrentFolderIsNeverLoaded) {
    const fs::path planted = MakeTempDir();
    ASSERT_FALSE(planted.empty());
    fs::copy_file(BuiltLibraryPath(), planted / "DEZ US.so");
    const fs::path before = fs::current_path();
    // The current folder belongs to the whole process, so it is changed only around the three
    // loads and put back before any check can end the test.
    fs::current_path(planted);
    HINSTANCE bare = LoadLibrary("DEZ US.so");
    HINSTANCE dotted = LoadLibrary("./DEZ US.so");
    HINSTANCE parent = LoadLibrary("../" + planted.filename().string() + "/DEZ US.so");
    fs::current_path(before);
    // All three should be null; one that did load is still handed to TearDown to be freed.
    for (HINSTANCE h : {bare, dotted, parent})
        if (h) m_Loaded.push_back(h);

    EXPECT_EQ(bare, nullptr) << "the program's folder holds no library";
    EXPECT_EQ(dotted, nullptr);
    EXPECT_EQ(parent, nullptr);
    // Searches the mapped names for the planted folder, so a file that was mapped without a handle
    // being returned is caught too.
    EXPECT_FALSE(IsMapped(
        [&](std::string_view name) { return name.find(planted.string()) != std::string_view::npos; }));
    fs::remove_all(planted);
}

TEST_F(ModuleTest, MissingOrDamagedLibrariesAreRefusedWithoutBeingMapped) {
    std::span<const std::uint8_t> section;
    ASSERT_TRUE(FindElfSection(m_Library, kResourceSectionName, section));
    // The section is a view into m_Library. Its offset lets the same bytes be changed in the
    // copies, which have other addresses.
    const std::size_t base = static_cast<std::size_t>(section.data() - m_Library.data());

    auto flipped = m_Library;
    // One bit changes in the middle of the section and the checksum is left alone, so the two no
    // longer agree.
    flipped[base + section.size() / 2] ^= 0x20;
    auto badCount = m_Library; // entry count off by one, checksum mended
    badCount[base + 16] += 1;
    // With a matching checksum the wrong count gets past that test, and only the check of the
    // structure itself can refuse the file.
    SealResourceBlob(std::span<std::uint8_t>(badCount.data() + base, section.size()));
    const std::vector<std::uint8_t> text = {'n', 'o', 't', ' ', 'E', 'L', 'F'};

    const std::vector<std::pair<const char*, std::function<void()>>> cases = {
        {"missing", [] {}},
        {"empty", [&] { Install({}); }},
        {"not a library", [&] { Install(text); }},
        {"cut in half",
         [&] {
             // The first half keeps the start of the file, so it still begins like a proper
             // library.
             Install({m_Library.begin(), m_Library.begin() + m_Library.size() / 2});
         }},
        {"resource byte flipped", [&] { Install(flipped); }},
        {"resource structure damaged", [&] { Install(badCount); }},
        {"a folder", [&] { fs::create_directory(Installed()); }},
    };
    for (const auto& [what, make] : cases) {
        // Clears what the previous case left, a folder included. The first case needs this too, as
        // its maker does nothing.
        fs::remove_all(Installed());
        make();
        EXPECT_EQ(Load(), nullptr) << what;
        EXPECT_FALSE(AfxGetLastLoadError().empty()) << what;
        EXPECT_FALSE(IsMappedAt(Installed())) << what << ": no code of a refused file runs";
    }
}

TEST_F(ModuleTest, MarkerMustMatchExactly) {
    HINSTANCE lib = InstallAndLoad();
    ASSERT_NE(lib, nullptr) << AfxGetLastLoadError();
    EXPECT_TRUE(CheckLanguageMarker(lib, "USA"));
    EXPECT_FALSE(CheckLanguageMarker(lib, "GERMAN"));
    EXPECT_FALSE(CheckLanguageMarker(nullptr, "USA")) << "the program is current, its marker is its own";
    ASSERT_TRUE(FreeLibrary(lib));
    m_Loaded.clear();

    // Each has the three characters of "USA", because a replacement must keep the length. They
    // cover other case, a blank in place of a letter, and a single wrong letter.
    for (const char* marker : {"usa", "US ", "USa"}) {
        Install(WithString(m_Library, 1156, marker));
        lib = Load();
        ASSERT_NE(lib, nullptr) << AfxGetLastLoadError();
        EXPECT_FALSE(CheckLanguageMarker(lib, "USA")) << marker;
        // The altered marker matches itself, so the refusal above comes from the comparison and
        // not from a string that could not be read.
        EXPECT_TRUE(CheckLanguageMarker(lib, marker)) << marker;
        ASSERT_TRUE(FreeLibrary(lib)); // before its file is written again
        m_Loaded.clear();
    }
}

TEST_F(ModuleTest, LibraryStringsWithOtherPlaceholdersCountAsMissing) {
    auto file = WithString(m_Library, 1156, "usa");
    // These three ask for other values than the program passes: "%s" where 1 has "%d", "%d" where
    // 129 has "%s", and in 1058 "%%", which prints a percent sign and takes no value. Formatting
    // with such a text would read an argument as the wrong kind or leave one out.
    file = WithString(file, 1, "X %s Y %d");
    file = WithString(file, 129, "%0.01f %d");
    file = WithString(file, 1058, "Save changes to %%?");
    // "%i" takes an int just as "%d" does, so this one must be delivered. In the next text "%C"
    // would read as a conversion, but the program does not use that string as a format.
    file = WithString(file, 1073, "Cursor %i");
    file = WithString(file, 1061, "Excel%CSV (Comma delimited) (*.csv)|*.csv");
    Install(file);
    HINSTANCE lib = Load();
    ASSERT_NE(lib, nullptr) << AfxGetLastLoadError();

    EXPECT_EQ(Text(lib, 1156), "usa") << "the marker is delivered as it stands, for the exact check";
    EXPECT_EQ(Text(lib, 1073), "Cursor %i") << "same kind of value";
    EXPECT_EQ(Text(lib, 1061), "Excel%CSV (Comma delimited) (*.csv)|*.csv") << "not a format in the program";
    // The checks above need only the library; those below compare with the program's own texts. A
    // failure recorded before the skip still counts.
    if (!ProgramResourcesLinked())
        GTEST_SKIP() << "the program's resources are not linked into this test program";
    struct S_Case {
        UINT id;
        const char* programText;
    };
    for (const S_Case c :
         {S_Case{1, "X %d Y %d"}, S_Case{129, "%0.01f %s"}, S_Case{1058, "Save changes to %s?"}}) {
        bool present = true;
        EXPECT_EQ(Text(lib, c.id, &present), "") << c.id;
        EXPECT_FALSE(present) << c.id;
        EXPECT_EQ(Text(AfxGetInstanceHandle(), c.id), c.programText) << c.id;
    }
}

TEST_F(ModuleTest, LibraryExportsNoFunction) {
    // Lists the dynamic symbols that the library itself defines. Errors go into the same stream,
    // so they appear in the message if nm fails.
    const std::string command = "nm -D --defined-only '" + BuiltLibraryPath().string() + "' 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string output;
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, pipe)) output += buffer;
    const int status = pclose(pipe);
    // The shell ends with 127 when it can't find a command.
    if (WEXITSTATUS(status) == 127) GTEST_SKIP() << "nm is not installed";
    ASSERT_EQ(status, 0) << output;
    std::istringstream lines(output);
    std::string address, type, name;
    while (lines >> address >> type >> name) {
        EXPECT_EQ(std::string("TtWwiIu").find(type), std::string::npos) << "exported function " << name;
        EXPECT_EQ(name.find("CVYRUS"), std::string::npos) << name;
    }
}

// How many shared objects the process has mapped so far (glibc counts every load, also one unloaded again).
unsigned long long LoadsSoFar() {
    unsigned long long adds = 0;
    dl_iterate_phdr(
        [](dl_phdr_info* info, std::size_t, void* data) {
            *static_cast<unsigned long long*>(data) = info->dlpi_adds;
            // A value other than 0 ends the walk. The counter is the same for the whole process,
            // so the first object is enough.
            return 1;
        },
        &adds);
    return adds;
}

TEST_F(ModuleTest, FifoOrDeviceUnderTheLibrarysNameIsRefusedWithoutWaiting) {
    ASSERT_EQ(mkfifo(Installed().c_str(), 0600), 0);
    // Opening a FIFO to read normally waits for a writer, so the load runs on its own thread under
    // a time limit. It calls LoadLibrary directly, which keeps m_Loaded out of that thread.
    auto load = std::async(std::launch::async, [] { return LoadLibrary(LanguageLibraryFileName("US")); });
    if (load.wait_for(std::chrono::seconds(30)) != std::future_status::ready) {
        // Release the blocked open so that the test can end.
        const int w = ::open(Installed().c_str(), O_WRONLY | O_NONBLOCK);
        if (w >= 0) ::close(w);
        ADD_FAILURE() << "loading waited for a writer on a FIFO";
    }
    EXPECT_EQ(load.get(), nullptr);
    fs::remove(Installed());
    // Reading /dev/zero never reaches an end, so a loader that read the file to its end would not
    // come back.
    fs::create_symlink("/dev/zero", Installed());
    EXPECT_EQ(Load(), nullptr) << "a device is not a library";
}

// Another file put under the library's name while it loads: either the checked file is mapped, or
// nothing is; the other file is never mapped, not even for a moment.
TEST_F(ModuleTest, FileSwappedInWhileLoadingIsNeverMapped) {
    std::span<const std::uint8_t> section;
    ASSERT_TRUE(FindElfSection(m_Library, kResourceSectionName, section));
    auto foreign = m_Library; // a loadable shared object whose resources do not check
    foreign[static_cast<std::size_t>(section.data() - m_Library.data()) + section.size() / 2] ^= 0x20;
    // All in one folder, because hard links and renames work only within one file system.
    const fs::path good = m_Folder / "good", other = m_Folder / "other", next = m_Folder / "next";
    std::ofstream(good, std::ios::binary)
        .write(reinterpret_cast<const char*>(m_Library.data()),
               static_cast<std::streamsize>(m_Library.size()));
    std::ofstream(other, std::ios::binary)
        .write(reinterpret_cast<const char*>(foreign.data()), static_cast<std::streamsize>(foreign.size()));
    // The inode tells the good file from the other one whatever name it has at the moment.
    struct stat goodStat {};
    ASSERT_EQ(::stat(good.c_str(), &goodStat), 0);
    const auto goodInode = static_cast<unsigned long long>(goodStat.st_ino);

    std::atomic<bool> stop{false};
    std::thread swapper([&] {
        // Hard links keep each file's identity; the rename puts one or the other under the name at once.
        // Renaming a link over another link of the same file does nothing and leaves "next" behind, which
        // would stop the swapping for good: it goes first.
        for (bool g = true; !stop; g = !g) {
            ::unlink(next.c_str());
            ::link((g ? good : other).c_str(), next.c_str());
            ::rename(next.c_str(), Installed().c_str());
        }
    });
    while (!fs::exists(Installed())) std::this_thread::yield();
    int loaded = 0, refused = 0;
    // At least 300 tries, and on until both outcomes were seen (a busy machine may swap slowly) or 30 s
    // passed.
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // With both outcomes seen by try 40 it still runs to 300; if nothing was refused by then, it
    // goes on until a refusal or the time limit.
    for (int i = 0; i < 300 || ((loaded == 0 || refused == 0) && std::chrono::steady_clock::now() < giveUp);
         ++i) {
        // The count never goes down, so a file that was mapped and unmapped again within the call
        // still shows.
        const unsigned long long before = LoadsSoFar();
        HINSTANCE h = LoadLibrary(LanguageLibraryFileName("US"));
        const unsigned long long after = LoadsSoFar();
        if (!h) {
            ++refused;
            EXPECT_EQ(after, before) << "try " << i << ": a refused file was mapped";
            continue;
        }
        ++loaded;
        // Exactly one more: mapping the other file first and then the good one would add two.
        EXPECT_EQ(after, before + 1) << "try " << i;
        EXPECT_EQ(Text(h, 1156), "USA");
        bool mappedGood = false;
        // The swapper keeps changing names, so any mapped path that begins with the folder is
        // taken and the inode decides which file it is.
        for (const auto& f : MappedFiles())
            if (f.path.find(m_Folder.string()) == 0) {
                EXPECT_EQ(f.inode, goodInode) << "try " << i << ": " << f.path;
                mappedGood |= f.inode == goodInode;
            }
        EXPECT_TRUE(mappedGood) << "try " << i;
        // Freed within the try, so that the next load has to map the file anew and is counted
        // again.
        FreeLibrary(h);
    }
    // Nothing but EXPECT is used while the thread runs: an ASSERT would return before the join,
    // and destroying a std::thread that is still joinable ends the process.
    stop = true;
    swapper.join();
    // If one outcome never came up, the swapping did not meet the loading and the checks above
    // proved little.
    EXPECT_GT(loaded, 0);
    EXPECT_GT(refused, 0);
}

} // namespace
