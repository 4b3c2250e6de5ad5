// CString (wide text, UTF-8 boundary, checked Format), the locale as an LCID, and the INI profile.
#include "app/cstring.h"
#include "app/locale.h"
#include "app/profile.h"
#include "app/winapp.h"

#include "../held_files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <random>
#include <sstream>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// Checks the text, locale and settings layers at their edges: conversions that must lose no byte,
// locale names that need a fallback, and settings edits that must leave the rest of the file
// alone. Some tests call the functions directly. Those on ProfileTest go through a CWinApp whose
// configuration folder is redirected by an environment variable to a temporary folder, and compare
// the values it reads with the bytes in the file. The environment is shared by the whole process,
// so the base fixture puts back what a test changed. The last test measures random edits against a
// model built from the parsed input.
TEST(CString, FormatIsCheckedAndTakesWideText) {
    CString s;
    EXPECT_TRUE(s.Format(L"X %d Y %d", 12, 34));
    EXPECT_EQ(s, L"X 12 Y 34");
    // One decimal is asked for, so 23.456 is rounded to 23.5. The degree sign passes through as
    // wide text.
    EXPECT_TRUE(s.Format(L"%0.01f %s", 23.456, CString(L"\u00B0C")));
    EXPECT_EQ(s, L"23.5 \u00B0C");
    EXPECT_TRUE(s.Format(L"Save changes to %s?", L"100%s.dez"));
    EXPECT_EQ(s, L"Save changes to 100%s.dez?") << "an argument is never read as a format";
    // A format that does not match its arguments gives an empty text, never a read past them.
    for (LPCTSTR bad : {L"X %s Y %d", L"X %d Y %d %d", L"%n", L"%p"}) {
        // Filled before each try, so a Format that failed but left the old text in place would be
        // noticed.
        s = L"old";
        // The two arguments are numbers: the first format wants text for 12, the second wants a
        // third argument, and the last two use conversions that are refused.
        EXPECT_FALSE(s.Format(bad, 12, 34)) << bad;
        EXPECT_TRUE(s.IsEmpty()) << bad;
    }
}

TEST(CString, Utf8Boundary) {
    const std::string text = "Gr\xC3\xBC\xC3\x9F\x65 \xE2\x84\x83 \xF0\x9F\x98\x80";
    const CString wide = CString::FromUtf8(text);
    // Sixteen bytes become nine characters: five in the word, two blanks, the degree Celsius sign
    // and the emoji. The count needs a wchar_t that holds the emoji in one unit.
    EXPECT_EQ(wide.GetLength(), 9);
    EXPECT_EQ(wide.ToUtf8(), text);
    // Bytes of bad sequences (a name on disk may hold any) come back out exactly; they show as U+FFFD,
    // one for each byte, and the text after them survives.
    const std::pair<std::string, std::wstring> bad[] = {
        {"a\xFF"
         "b",
         L"a\uFFFDb"},
        {"a\xC3", L"a\uFFFD"},
        {"\xC0\xAF!", L"\uFFFD\uFFFD!"},
        {"\xED\xA0\x80x", L"\uFFFD\uFFFD\uFFFDx"},
        {"\xE2\x84"
         "x",
         L"\uFFFD\uFFFDx"},
        {"\xF4\x90\x80\x80", L"\uFFFD\uFFFD\uFFFD\uFFFD"},
        {"caf\xE9 \xF0\x9F\x98\x80", L"caf\uFFFD \U0001F600"},
    };
    for (const auto& [in, shown] : bad) {
        const CString wide = CString::FromUtf8(in);
        EXPECT_EQ(wide.ToUtf8(), in);
        // The display form is compared separately, because the stored text has to keep the
        // original byte and a plain U+FFFD could not be turned back into it.
        EXPECT_EQ(ShownText(wide.str()), shown) << in;
        EXPECT_TRUE(IsValidWide(wide.str())) << "nothing lost on the way out";
        // Joined to other text the bytes stay where they were.
        EXPECT_EQ((CString(L"/x/") + wide + L".dez").ToUtf8(), "/x/" + in + ".dez");
    }
    // A surrogate that is no escaped byte still goes out as U+FFFD.
    EXPECT_EQ(Utf8FromWide(std::wstring(1, static_cast<wchar_t>(0xD800))), "\xEF\xBF\xBD");
}

TEST(CString, EditingClampsToTheString) {
    CString path(L"/data/run.1/capture");
    // The last slash is at index 11, so the name starts at 12. Without any slash ReverseFind would
    // have to give -1 for this idiom to return the whole text.
    EXPECT_EQ(path.Mid(path.ReverseFind(L'/') + 1), L"capture");
    EXPECT_EQ(path.Left(99), path);
    EXPECT_EQ(path.Right(-3), L"");
    // A negative start counts as 0 and the length stays 5, which gives the first five characters.
    // A start beyond the 19 characters, as on the next line, gives an empty text.
    EXPECT_EQ(path.Mid(-5, 5), L"/data");
    EXPECT_EQ(path.Mid(30, 2), L"");
    // An index past the end yields a null character, so a caller can look ahead without testing
    // the length first.
    EXPECT_EQ(path.GetAt(99), 0);
    EXPECT_EQ(path.Find(L"run"), 6);
    // The search starts at index 7, so the slashes at 0 and 5 are passed over and the one at 11 is
    // found.
    EXPECT_EQ(path.Find(L'/', 7), 11);
    CString amp(L"&Save && Quit");
    // Returns the number of replacements. The single ampersand before Save is no match and stays.
    EXPECT_EQ(amp.Replace(L"&&", L"&"), 1);
    EXPECT_EQ(amp, L"&Save & Quit");
    // An empty search text would match everywhere, so it replaces nothing and reports 0.
    EXPECT_EQ(amp.Replace(L"", L"x"), 0);
    EXPECT_EQ(CString(L"usa").CompareNoCase(L"USA"), 0);
    EXPECT_NE(CString(L"usa"), CString(L"USA"));
}

TEST(Locale, PosixNamesToLcid) {
    // Encoding and modifier after the name are ignored. A language alone gets its main country, so
    // fr gives 0x040C; en with an unknown country gives 0x0809; an unknown language, C, POSIX and
    // the empty name all give 0x0409.
    const std::pair<const char*, LCID> cases[] = {
        {"en_US.UTF-8", 0x0409}, {"en_GB.UTF-8", 0x0809}, {"en_AU", 0x0C09}, {"de_DE.UTF-8@euro", 0x0407},
        {"de_CH", 0x0807},       {"fr_CA", 0x0C0C},       {"fr", 0x040C},    {"nl_NL", 0x0413},
        {"nl_BE", 0x0813},       {"es_ES", 0x0C0A},       {"pt_BR", 0x0416}, {"pt_PT", 0x0816},
        {"zh_CN", 0x0804},       {"zh_TW", 0x0404},       {"ru_RU", 0x0419}, {"en_XY", 0x0809},
        {"C", 0x0409},           {"C.UTF-8", 0x0409},     {"POSIX", 0x0409}, {"", 0x0409},
        {"xx_YY", 0x0409},
    };
    for (const auto& [name, lcid] : cases) EXPECT_EQ(LcidFromLocaleName(name), lcid) << name;
}

// Lets a test change environment variables and restores them afterwards, so later tests in the
// same process see the original values.
class EnvironmentTest : public ::testing::Test {
protected:
    // Passing null removes the variable, which is a different case from setting it to an empty
    // text.
    void Set(const char* name, const char* value) {
        // Only the first change of a name saves its value. A later one would store the test's own
        // setting and TearDown would restore that.
        if (!m_Saved.count(name)) {
            const char* old = std::getenv(name);
            // An empty optional records that the variable was not set; getenv's pointer is copied
            // at once because setenv may invalidate it.
            m_Saved[name] = old ? std::optional<std::string>(old) : std::nullopt;
        }
        if (value)
            ::setenv(name, value, 1);
        else
            ::unsetenv(name);
    }
    // Runs after failed tests too. A derived fixture that overrides it has to call it, as
    // ProfileTest does.
    void TearDown() override {
        for (const auto& [name, value] : m_Saved) {
            if (value)
                ::setenv(name.c_str(), value->c_str(), 1);
            else
                ::unsetenv(name.c_str());
        }
    }

private:
    std::map<std::string, std::optional<std::string>> m_Saved;
};

TEST_F(EnvironmentTest, UserLocaleFromLcAllThenLcMessagesThenLang) {
    struct S_Case {
        const char *all, *messages, *lang;
        LCID lcid;
    };
    // An empty LC_ALL counts as not set, so the second case takes fr_FR from LC_MESSAGES. C counts
    // as set and ends the search: the last case gives 0x0409 although both other variables name
    // German.
    const S_Case cases[] = {
        {"de_DE.UTF-8", "fr_FR", "en_GB", 0x0407}, {"", "fr_FR", "en_GB", 0x040C},
        {nullptr, nullptr, "en_GB", 0x0809},       {nullptr, nullptr, nullptr, 0x0409},
        {"C", "de_DE", "de_DE", 0x0409},
    };
    for (const auto& c : cases) {
        // All three variables are set or removed for each case, so nothing carries over from the
        // one before.
        Set("LC_ALL", c.all);
        Set("LC_MESSAGES", c.messages);
        Set("LANG", c.lang);
        // Null pointers are replaced by a dash, since streaming a null character pointer is
        // undefined.
        EXPECT_EQ(GetUserDefaultLCID(), c.lcid) << (c.all ? c.all : "-") << " " << (c.lang ? c.lang : "-");
    }
}

// An application object whose profile lives in a folder of its own.
class ProfileTest : public EnvironmentTest {
protected:
    void SetUp() override {
        // mkdtemp writes the final name into its argument, so this has to be an array that can be
        // changed, not a pointer to a literal.
        char pattern[] = "/tmp/vaz_profile_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_Folder = pattern;
        // Must come before the first profile access, so that the tests read and write under
        // m_Folder and not in the user's own configuration.
        Set("XDG_CONFIG_HOME", m_Folder.c_str());
        m_App.SetRegistryKey(L"Maker\\Product Name");
    }
    // The folder goes first, then the base class restores XDG_CONFIG_HOME.
    void TearDown() override {
        fs::remove_all(m_Folder);
        EnvironmentTest::TearDown();
    }
    // The expected path, put together without asking the application: the backslash in the
    // registry key becomes a folder level and the application's name becomes the file name.
    fs::path IniFile() const { return m_Folder / "Maker" / "Product Name" / "Test App.ini"; }
    // Returns the raw bytes, so line endings and escapes can be compared. A file that does not
    // exist gives an empty text.
    std::string FileText() const {
        std::ifstream in(IniFile(), std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
    // Replaces the whole content and bypasses the profile code, which lets tests plant malformed
    // files. The folders are created first because no profile write may have happened yet.
    void WriteFile(const std::string& bytes) {
        fs::create_directories(IniFile().parent_path());
        std::ofstream(IniFile(), std::ios::binary) << bytes;
    }

    fs::path m_Folder;
    // Constructed before SetUp changes the environment, so the tests depend on the path being
    // worked out after construction.
    CWinApp m_App{L"Test App"};
};

TEST_F(ProfileTest, RoundTripKeepsNamesAndOtherValues) {
    EXPECT_EQ(m_App.GetProfilePath(), IniFile().string());
    // The cast makes the result signed again, so the default -1 and the stored -2 can be compared
    // directly.
    EXPECT_EQ(static_cast<int>(m_App.GetProfileInt(L"Settings", L"Language", -1)), -1) << "no file yet";
    ASSERT_TRUE(m_App.WriteProfileInt(L"Settings", L"Language", 8));
    ASSERT_TRUE(m_App.WriteProfileString(L"Recent File List", L"File1", L"/data/a b\\c\n\u00E9.dez"));
    // Writes Language a second time after another section was added. The expected file shows -2 in
    // the old place and no second line.
    ASSERT_TRUE(m_App.WriteProfileInt(L"Settings", L"Language", -2));
    // The backslash is doubled and the line feed becomes a backslash and an n, so the value stays
    // on one line. The accented letter is stored as plain UTF-8.
    EXPECT_EQ(FileText(),
              "[Settings]\nLanguage=-2\n\n[Recent File List]\nFile1=/data/a b\\\\c\\n\xC3\xA9.dez\n");
    EXPECT_EQ(static_cast<int>(m_App.GetProfileInt(L"settings", L"LANGUAGE", -1)), -2) << "names ignore case";
    EXPECT_EQ(m_App.GetProfileString(L"Recent File List", L"File1"), L"/data/a b\\c\n\u00E9.dez");
    EXPECT_EQ(m_App.GetProfileString(L"Recent File List", L"File2", L"none"), L"none");

    // A null value removes the entry, and reading it afterwards gives the default, here an empty
    // text.
    ASSERT_TRUE(m_App.WriteProfileString(L"Recent File List", L"File1", nullptr));
    EXPECT_EQ(m_App.GetProfileString(L"Recent File List", L"File1"), L"");
    // A null name removes the section with all its values.
    ASSERT_TRUE(m_App.WriteProfileString(L"Settings", nullptr, nullptr));
    EXPECT_EQ(static_cast<int>(m_App.GetProfileInt(L"Settings", L"Language", -1)), -1);
    EXPECT_EQ(fs::directory_iterator(IniFile().parent_path())->path(), IniFile())
        << "no temporary file is left";
}

TEST_F(ProfileTest, FailedWritesAreReportedAndChangeNothing) {
    ASSERT_TRUE(m_App.WriteProfileInt(L"Settings", L"Language", 3));
    const std::string before = FileText();
    // Names that the file could not hold back.
    EXPECT_FALSE(m_App.WriteProfileInt(L"Sett]ings", L"Language", 1));
    // The first equals sign ends a name, so this one would read back as Lang with the value
    // uage=1. The bracket, the line feed and the empty name would be misread in similar ways.
    EXPECT_FALSE(m_App.WriteProfileInt(L"Settings", L"Lang=uage", 1));
    EXPECT_FALSE(m_App.WriteProfileInt(L"Settings", L"Lang\nuage", 1));
    EXPECT_FALSE(m_App.WriteProfileInt(L"Settings", L"", 1));
    EXPECT_EQ(FileText(), before);
    // A file too large to read is not replaced either.
    WriteFile("[Settings]\nLanguage=3\n" + std::string(cProfileFile::kMaxSize, ';'));
    EXPECT_FALSE(m_App.WriteProfileInt(L"Settings", L"Language", 1));
    // The two lines in front take 11 bytes each, hence the 22. An unchanged size shows that the
    // oversized file was neither cut nor replaced.
    EXPECT_EQ(fs::file_size(IniFile()), cProfileFile::kMaxSize + 22);
    // The profile's file is a folder; the configuration folder is a file (refused even for root).
    fs::remove(IniFile());
    // A folder now has the file's name, so the write can neither read nor replace it.
    fs::create_directory(IniFile());
    EXPECT_FALSE(m_App.WriteProfileInt(L"Settings", L"Language", 1));
    fs::remove_all(m_Folder / "Maker");
    // With a plain file where the first folder should be, the path below it cannot be created.
    std::ofstream(m_Folder / "Maker") << "a file";
    EXPECT_FALSE(m_App.WriteProfileInt(L"Settings", L"Language", 1));
    // Reading through the same broken path is no error for the caller; it gets its default.
    EXPECT_EQ(static_cast<int>(m_App.GetProfileInt(L"Settings", L"Language", -1)), -1);
}

TEST_F(ProfileTest, ReaderTakesOnlyWellFormedValues) {
    // Blanks around names and values are dropped and the first of two equal names wins. Numbers
    // must fit an int: -2147483648 is accepted, one step further either way is not. It is written
    // as a subtraction because 2147483648 is no int literal. The last two cases pass a length: 27
    // keeps the text behind the embedded null, and 23 covers two leading bytes that stop the
    // header from being recognised.
    const std::pair<std::string, int> cases[] = {
        {"[Settings]\nLanguage=8\n", 8},
        {"[ Settings ]\r\n  Language = 12 \r\n", 12},
        {"Language=8\n", -1}, // before any section
        {"[Settings\nLanguage=8\n", -1},
        {"[Settings]\nLanguage=8x\n", -1},
        {"[Settings]\nLanguage=\n", -1},
        {"[Settings]\nLanguage=99999999999\n", -1},
        {"[Settings]\nLanguage=2147483648\n", -1},
        {"[Settings]\nLanguage=-2147483648\n", -2147483647 - 1},
        {"[Settings]\nLanguage=-2147483649\n", -1},
        {"[Settings]\nLanguage=5\nlanguage=6\n", 5},
        {"[Other]\nLanguage=5\n[Settings]\n;Language=6\n", -1},
        {std::string("[Settings]\nLanguage=7\0junk\n", 27), -1},
        {std::string("\xFF\xFE[Settings]\nLanguage=9", 23), -1},
    };
    for (const auto& [file, value] : cases) {
        WriteFile(file);
        // The default is -1, so a refused number, a missing name and a missing section all look
        // alike here.
        EXPECT_EQ(static_cast<int>(m_App.GetProfileInt(L"Settings", L"Language", -1)), value) << file;
    }
}

TEST(Profile, ValuesThatAreNoUtf8AreWrittenAsTextAndReadBackExactly) {
    // Mixes a lone 0xE9, a 0xC3 without its second byte, a valid emoji and the four plain
    // characters of a written-out escape.
    const std::string value = "/data/caf\xE9 \xC3( \xF0\x9F\x98\x80 a\\xE9\n";
    const std::string file = EditProfile("", "Recent File List", "File1", value);
    EXPECT_TRUE(IsValidUtf8(file)) << file;
    // The bad bytes become escapes and the emoji stays. The backslash that was part of the value
    // is doubled, and that is how the reader tells the literal text from an escaped byte.
    EXPECT_NE(file.find("caf\\xE9 \\xC3( \xF0\x9F\x98\x80 a\\\\xE9\\n"), std::string::npos) << file;
    const S_ProfileData back = ParseProfile(file);
    ASSERT_EQ(back.size(), 1u);
    ASSERT_EQ(back[0].values.size(), 1u);
    EXPECT_EQ(back[0].values[0].second, value);
    // Hand-written escapes read as their bytes; a "\\x" without two hex digits stays as it is.
    EXPECT_EQ(ParseProfile("[S]\nv=\\x41\\xe9\\xZ1\\x4\n")[0].values[0].second, "A\xE9\\xZ1\\x4");
}

// A write keeps every line but those of the value it sets, and writes nothing when the file holds it.
TEST_F(ProfileTest, WriteKeepsCommentsAndUnknownLinesAndSkipsWhatChangesNothing) {
    // Carriage returns, indentation, a blank before the equals sign, a line without any equals
    // sign and a last line without a break: details that a writer working from parsed values would
    // lose.
    const std::string file = "; settings of the imager\r\n"
                             "[Settings]\r\n"
                             "  Language =3\r\n"
                             "# kept as it is\r\n"
                             "Unknown line\r\n"
                             "Theme=dark\r\n"
                             "\r\n"
                             "[Other]\r\n"
                             "Language=5";
    WriteFile(file);
    const auto mtime = [&] { return fs::last_write_time(IniFile()); };
    // An hour back, so that a write during the next steps would change the time visibly.
    fs::last_write_time(IniFile(), mtime() - std::chrono::hours(1));
    const auto oldTime = mtime();
    // Already so, a value that is not there removed, a section that is not there removed: nothing written.
    ASSERT_TRUE(m_App.WriteProfileInt(L"Settings", L"Language", 3));
    // The section is named in lower case and still matched; removing what is absent counts as
    // success.
    ASSERT_TRUE(m_App.WriteProfileString(L"settings", L"Missing", nullptr));
    ASSERT_TRUE(m_App.WriteProfileString(L"Missing", nullptr, nullptr));
    EXPECT_EQ(FileText(), file);
    EXPECT_EQ(mtime(), oldTime);

    // Only the digits change: the indentation and the blank before the equals sign stay.
    ASSERT_TRUE(m_App.WriteProfileInt(L"Settings", L"Language", 12));
    // A new name goes after the last line of its section and before the blank line that separates
    // it from the next.
    ASSERT_TRUE(m_App.WriteProfileString(L"Settings", L"Added", L"x"));
    // The last line has no break, so it needs one before the new entry can follow. The breaks
    // added are of the kind the file already uses.
    ASSERT_TRUE(m_App.WriteProfileString(L"Other", L"File1", L"/a.dez"));
    // A section that does not exist is appended at the end, set off by a blank line.
    ASSERT_TRUE(m_App.WriteProfileString(L"New", L"Key", L"v"));
    EXPECT_EQ(FileText(), "; settings of the imager\r\n"
                          "[Settings]\r\n"
                          "  Language =12\r\n"
                          "# kept as it is\r\n"
                          "Unknown line\r\n"
                          "Theme=dark\r\n"
                          "Added=x\r\n"
                          "\r\n"
                          "[Other]\r\n"
                          "Language=5\r\n"
                          "File1=/a.dez\r\n"
                          "\r\n"
                          "[New]\r\n"
                          "Key=v\r\n");
    ASSERT_TRUE(m_App.WriteProfileString(L"Settings", L"Theme", nullptr));
    // Takes out the header, its values and the blank line behind them, so Settings and New end up
    // one blank line apart.
    ASSERT_TRUE(m_App.WriteProfileString(L"Other", nullptr, nullptr));
    EXPECT_EQ(FileText(), "; settings of the imager\r\n"
                          "[Settings]\r\n"
                          "  Language =12\r\n"
                          "# kept as it is\r\n"
                          "Unknown line\r\n"
                          "Added=x\r\n"
                          "\r\n"
                          "[New]\r\n"
                          "Key=v\r\n");
    // A file of one line without a break gets line feeds.
    EXPECT_EQ(EditProfile("[S]", "S", "a", "1"), "[S]\na=1\n");
    // Here the header is missing as well: the comment line gets its break, then come a blank line,
    // the section and the value.
    EXPECT_EQ(EditProfile("; note", "S", "a", "1"), "; note\n\n[S]\na=1\n");
}

// Blanks and tabs at either end of a value come back as they went, and writing the value again changes
// nothing; a line that an earlier version left with blanks after its value loses them when it changes.
TEST_F(ProfileTest, ValuesKeepBlanksAtTheirEnds) {
    // Covers blanks and tabs in front, behind, on both sides and as the whole value; blanks inside
    // a value are there to show that they are kept too.
    const wchar_t* values[] = {L"scan.dez ", L" scan.dez", L"a\t", L"  ", L"\t \t", L" x \t y \t"};
    for (const wchar_t* value : values) {
        // Starts without a file each time, so the text remembered in once comes from this value
        // alone.
        fs::remove_all(m_Folder / "Maker");
        ASSERT_TRUE(m_App.WriteProfileString(L"Recent File List", L"File1", value));
        // A second entry puts the value's end in the middle of the file, where the line break
        // follows it directly.
        ASSERT_TRUE(m_App.WriteProfileString(L"Recent File List", L"File2", L"b.dez"));
        const std::string once = FileText();
        EXPECT_EQ(m_App.GetProfileString(L"Recent File List", L"File1").str(), value) << once;
        ASSERT_TRUE(m_App.WriteProfileString(L"Recent File List", L"File1", value));
        EXPECT_EQ(FileText(), once) << "written again";
    }
    // The three blanks and the tab are not part of the value, which reads as scan.dez. The new
    // value ends in one blank and so differs; the line is written afresh with that blank as an
    // escape, which trimming cannot remove.
    WriteFile("[Recent File List]\r\nFile1=scan.dez   \t\r\nFile2=b.dez\r\n");
    ASSERT_TRUE(m_App.WriteProfileString(L"Recent File List", L"File1", L"scan.dez "));
    EXPECT_EQ(FileText(), "[Recent File List]\r\nFile1=scan.dez\\x20\r\nFile2=b.dez\r\n");
}

// A write waits briefly for another process's hold on the settings folder (the pauses are counted, not
// slept): it takes the lock as soon as it is free; when the hold outlasts the wait its value is pending:
// read from then on, and stored with the next write that has the lock.
TEST_F(ProfileTest, WriteWaitsBrieflyForAnotherProcesssLock) {
    ASSERT_TRUE(m_App.WriteProfileString(L"Recent File List", L"File1", L"a.dez"));
    std::vector<std::chrono::microseconds> pauses;
    std::function<void()> onPause;
    // Replaces the pause between attempts with one that records its length and returns at once.
    // The former function is kept so that it can be put back.
    const auto previous = SetProfileLockPause([&](std::chrono::microseconds pause) {
        pauses.push_back(pause);
        // Empty in the first block, so the hold there outlasts the wait. The later blocks use it
        // to make something happen between two attempts.
        if (onPause) onPause();
    });
    const auto total = [&] {
        std::chrono::microseconds sum{0};
        for (const auto p : pauses) sum += p;
        return sum;
    };
    {
        // The hold has to come from another process to be a real conflict. The locked path is the
        // settings folder, not the file in it.
        vaztest::cHeldFiles child({IniFile().parent_path().string()}, vaztest::E_Hold::FileLocked);
        ASSERT_TRUE(child.Holding());
        // TRUE although the file is unchanged: the value is held in memory and laid over what the
        // file says when it is read.
        ASSERT_TRUE(m_App.WriteProfileString(L"Recent File List", L"File2", L"b.dez")) << "pending";
        EXPECT_EQ(m_App.GetProfileString(L"Recent File List", L"File2").str(), L"b.dez") << "ours is read";
        EXPECT_EQ(m_App.GetProfileString(L"Recent File List", L"File1").str(), L"a.dez");
        EXPECT_EQ(FileText().find("b.dez"), std::string::npos) << "not stored yet";
        EXPECT_GT(pauses.size(), 1u);
        // The requested pauses add up to no more than the limit; more than one of them shows that
        // the lock was tried repeatedly.
        EXPECT_LE(total(), kProfileLockWait) << pauses.size() << " pauses";
    }
    pauses.clear();
    {
        vaztest::cHeldFiles child({IniFile().parent_path().string()}, vaztest::E_Hold::FileLocked);
        ASSERT_TRUE(child.Holding());
        onPause = [&] {
            // The lock becomes free during the third pause, so the next attempt must succeed. A
            // fourth entry in pauses would mean that it was missed.
            if (pauses.size() == 3) child.Release();
        };
        ASSERT_TRUE(m_App.WriteProfileString(L"Recent File List", L"File3", L"c.dez"));
        EXPECT_EQ(pauses.size(), 3u) << "the lock is taken once free";
        EXPECT_NE(FileText().find("File2=b.dez"), std::string::npos) << "the pending value went with it";
        EXPECT_NE(FileText().find("File3=c.dez"), std::string::npos);
    }
    // Other copies' writes coming in meanwhile (the file changes under a lock that stays held) do not
    // lengthen the wait, and theirs are read.
    pauses.clear();
    {
        vaztest::cHeldFiles child({IniFile().parent_path().string()}, vaztest::E_Hold::FileLocked);
        ASSERT_TRUE(child.Holding());
        // Set before the next write, because the previous function refers to a child process
        // object that no longer exists.
        onPause = [&] {
            if (pauses.size() <= 80) {
                const fs::path next = IniFile().string() + ".other";
                std::ofstream(next, std::ios::binary) << "[Other]\nN=" << pauses.size() << "\n";
                // Renaming swaps the whole file in one step, so the reader meets a complete old or
                // new version, never half of one.
                fs::rename(next, IniFile());
            }
        };
        ASSERT_TRUE(m_App.WriteProfileString(L"Recent File List", L"File4", L"d.dez"));
        EXPECT_LE(total(), kProfileLockWait) << pauses.size() << " pauses";
        // N holds the number of the last pause that changed the file. Changes stop after 80, so
        // with 80 or fewer pauses it equals their count and otherwise it is 80.
        EXPECT_EQ(m_App.GetProfileString(L"Other", L"N").str(),
                  std::to_wstring(std::min<std::size_t>(pauses.size(), 80)));
        EXPECT_EQ(m_App.GetProfileString(L"Recent File List", L"File4").str(), L"d.dez");
    }
    SetProfileLockPause(previous);
    // File4 has been pending since the last block. The holder has gone out of scope, so this call
    // gets the lock and writes it.
    EXPECT_TRUE(StorePendingProfileChanges());
    EXPECT_EQ(m_App.GetProfileString(L"Recent File List", L"File4").str(), L"d.dez");
    EXPECT_NE(FileText().find("File4=d.dez"), std::string::npos) << "stored at the end";
}

// The values of a profile by section and name, both folded to lower case (the order is no matter).
std::map<std::pair<std::string, std::string>, std::string> Values(const S_ProfileData& data) {
    const auto lower = [](std::string s) {
        // The detour over unsigned char is needed because tolower is undefined for negative
        // values, and bytes from 0x80 up are negative where char is signed.
        for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return s;
    };
    std::map<std::pair<std::string, std::string>, std::string> values;
    for (const auto& section : data)
        for (const auto& [name, value] : section.values) values[{lower(section.name), lower(name)}] = value;
    return values;
}

// An edit of any bytes changes the value it sets alone: every other value reads back as before.
// Up to 30 random bytes and pieces of profile lines.
std::string RandomProfileBytes(std::mt19937& random) {
    // The length 20 is given because the characters include a null byte, at which a plain literal
    // would end.
    static const std::string alphabet("[]=;#\\nr\r\n \tAbcS\xC3\xA9\x00\xFF", 20);
    // Whole headers and line starts, because single characters would rarely form a section S with
    // a value b, the very ones that the test edits.
    static const std::string pieces[] = {"[S]", "[s]", "\nb=", "\nA=", "\n", "[", "]"};
    std::string bytes;
    // The remainder gives 0 to 29 draws, so empty input occurs as well. About a third of the draws
    // add a piece of up to three bytes.
    for (int n = static_cast<int>(random() % 30); n > 0; --n) {
        if (random() % 3 == 0)
            bytes += pieces[random() % std::size(pieces)];
        else
            bytes += alphabet[random() % alphabet.size()];
    }
    return bytes;
}

TEST(Profile, AnyBytesParseAndAnEditChangesOnlyItsValue) {
    // A fixed seed repeats the same inputs on each run, so a failure can be reproduced.
    std::mt19937 random(7);
    for (int round = 0; round < 3000; ++round) {
        const std::string bytes = RandomProfileBytes(random);
        const int kind = round % 3; // set, remove the value, remove the section
        // The value to set contains a backslash and a line feed, so escaping is exercised in each
        // round that sets it.
        const std::optional<std::string> value =
            kind == 0 ? std::optional<std::string>("v\\\n") : std::nullopt;
        // An empty name together with no value asks for the whole section to be removed, while a
        // name without a value removes that entry.
        const std::string edited = EditProfile(bytes, "S", kind == 2 ? "" : "b", value);

        // The model: the same edit applied to the parsed data in memory. It must agree with
        // parsing the edited text.
        S_ProfileData expected = ParseProfile(bytes);
        const auto named = std::find_if(expected.begin(), expected.end(), [](const S_ProfileSection& p) {
            return EqualProfileNames(p.name, "S");
        });
        S_ProfileSection* s = named == expected.end() ? nullptr : &*named;
        // The pointer is turned into an index for erase. It is invalid afterwards, which does no
        // harm since the branches below belong to the other kinds.
        if (kind == 2 && s) expected.erase(expected.begin() + (s - expected.data()));
        if (kind == 1 && s)
            std::erase_if(s->values, [](const auto& v) { return EqualProfileNames(v.first, "b"); });
        if (kind == 0) {
            // Adding a section may move the vector's elements, so the pointer is taken from the
            // element that emplace_back returns.
            if (!s) s = &expected.emplace_back(S_ProfileSection{"S", {}});
            auto it = std::find_if(s->values.begin(), s->values.end(),
                                   [](const auto& v) { return EqualProfileNames(v.first, "b"); });
            if (it == s->values.end())
                s->values.emplace_back("b", *value);
            else if (it->second == *value)
                EXPECT_EQ(edited, bytes) << "already so";
            else
                it->second = *value;
        }
        // Compared as maps, so the place where the edit put a new line is left open. Input and
        // output are printed on failure, because the round number alone would not show the bytes.
        EXPECT_EQ(Values(ParseProfile(edited)), Values(expected)) << bytes << "\n->\n" << edited;
    }
}

} // namespace
