// The resource compiler: scripts to resources, and its refusals.
#include "rc_compiler.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace {

namespace fs = std::filesystem;

// Gives each test its own folder on disk and its own compiler, since includes and pictures are
// looked up relative to the script file and so need real files.
class RcTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp overwrites the X's in place, so this has to be a writable array and not a
        // pointer to a literal.
        char pattern[] = "/tmp/vaz_rc_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_Dir = pattern;
    }
    void TearDown() override { fs::remove_all(m_Dir); }

    // Binary mode keeps picture bytes unchanged. The temporary stream closes at the end of the
    // statement, so the file is complete before anything reads it. A subfolder in name must
    // already exist, because ofstream creates none.
    void Write(const std::string& name, const std::string& bytes) {
        std::ofstream(m_Dir / name, std::ios::binary) << bytes;
    }
    // The script is always called test.rc and replaces the previous one, which is why expected
    // messages can start with "test.rc:" and a line.
    bool Compile(const std::string& script, S_ResourceData& out, std::string& error) {
        Write("test.rc", script);
        return m_Compiler.CompileFile((m_Dir / "test.rc").string(), out, error);
    }
    // Also checks that a refused script leaves the output empty, with no half-filled resources.
    // The checks are non-fatal, so a loop over several scripts carries on after one fails.
    std::string ErrorOf(const std::string& script) {
        S_ResourceData out;
        std::string error;
        EXPECT_FALSE(Compile(script, out, error)) << script;
        EXPECT_TRUE(out == S_ResourceData{});
        return error;
    }

    fs::path m_Dir;
    // Names given to Define have to be set before Compile is called.
    cResourceCompiler m_Compiler;
};

// A minimal icon file: one 1x1 image.
std::string TinyIcon() {
    // A braced list keeps the zero bytes; a string literal would end at the first one. The six
    // bytes are three little-endian words: reserved 0, type 1 (icon), one image.
    std::string b = {0, 0, 1, 0, 1, 0};
    std::string entry(16, '\0');
    entry[0] = entry[1] = 1;
    entry[8] = 4;   // size
    // The image data follows the 6-byte header and the 16-byte entry, 6 + 16 = 22. With the 4 data
    // bytes the file is 26 bytes long.
    entry[12] = 22; // offset
    return b + entry + "abcd";
}

TEST_F(RcTest, CompilesEveryStatementKind) {
    // WANT_BIG is never defined, so IDS_BIG becomes 2000. IDC_LIST is an expression, which checks
    // that ids are evaluated: 1000 + 53 = 1053.
    Write("ids.h", "#pragma once\n#define IDM_MAIN 149\n#ifdef WANT_BIG\n#define IDS_BIG 1000\n#else\n"
                   "#define IDS_BIG 2000\n#endif\n#define IDC_LIST (1000 + 53)\n");
    fs::create_directory(m_Dir / "pics");
    Write("pics/app.ico", TinyIcon());
    // The quotes are part of the value, so MARKER expands to a string token and can stand where a
    // text is expected.
    m_Compiler.Define("MARKER", "\"USA\"");
    const char* script = R"(// comment
#include "ids.h"
/* block
   comment */
LANGUAGE 9, 1
STRINGTABLE
BEGIN
    1, "X %d Y %d"
    IDS_BIG "say ""hi""\tnow\n" " and more"
    0x484 MARKER
    1084 L"0° Landscape"
END
IDM_MAIN MENU DISCARDABLE
BEGIN
    POPUP "&File"
    BEGIN
        MENUITEM "&Open...", 57601
        MENUITEM SEPARATOR
        POPUP "Deeper", HELP
        BEGIN
            MENUITEM "&Hot && Cold", 32789, CHECKED GRAYED
        END
    END
END
144 DIALOGEX 0, 0, 186, 49
STYLE DS_SETFONT | DS_MODALFRAME | WS_POPUP | WS_CAPTION
CAPTION "Language"
FONT 8, "MS Shell Dlg", 400, 0, 0x1
BEGIN
    DEFPUSHBUTTON   "OK",IDOK,129,7,50,14
    PUSHBUTTON      "No",IDNO,102,30,50,14,NOT WS_VISIBLE
    COMBOBOX        IDC_LIST,12,6,102,173,CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP
    ICON            "",2027,6,6,21,20
    CONTROL         176,IDC_STATIC,"Static",SS_BITMAP,6,6,101,63
    CONTROL         "",1040,WC_LISTVIEW,LVS_REPORT | WS_BORDER,1,2,3,4,WS_EX_CLIENTEDGE
    LTEXT           "Static",2026,42,12,204,8
END
149 ICON "pics/app.ico"
149 TOOLBAR 16, 15
BEGIN
    BUTTON 57601
    SEPARATOR
    BUTTON 57664
END
VS_VERSION_INFO VERSIONINFO
 FILEVERSION 1,0,0,17
 PRODUCTVERSION 1,0,0,17
 FILEFLAGSMASK 0x3fL
 FILETYPE VFT_DLL
BEGIN
    BLOCK "StringFileInfo"
    BEGIN
        BLOCK "080904e4"
        BEGIN
            VALUE "FileVersion", "1.0.0.17"
        END
    END
    BLOCK "VarFileInfo"
    BEGIN
        VALUE "Translation", 0x809, 1252
    END
END
)";
    S_ResourceData r;
    std::string error;
    ASSERT_TRUE(Compile(script, r, error)) << error;

    EXPECT_EQ(r.strings.at(1), "X %d Y %d");
    // Covers three rules at once: a doubled quote gives one quote, \t and \n are escapes, and
    // adjacent literals are joined.
    EXPECT_EQ(r.strings.at(2000), "say \"hi\"\tnow\n and more");
    // Written as 0x484 in the script: 4 * 256 + 8 * 16 + 4 = 1156.
    EXPECT_EQ(r.strings.at(1156), "USA");
    EXPECT_EQ(r.strings.at(1084), "0\xC2\xB0 Landscape");

    // The menu, the icon and the toolbar all use id 149, so ids need to be unique only within one
    // resource type.
    const auto& file = r.menus.at(149).items.at(0);
    EXPECT_EQ(file.kind, S_MenuItem::Kind::Popup);
    ASSERT_EQ(file.children.size(), 3u);
    EXPECT_EQ(file.children[0].id, 57601u);
    EXPECT_EQ(file.children[1].kind, S_MenuItem::Kind::Separator);
    EXPECT_EQ(file.children[2].flags, RES_MENU_HELP);
    const auto& hot = file.children[2].children.at(0);
    EXPECT_EQ(hot.text, "&Hot && Cold");
    // The script separates these two options with a space and no comma; both must still be
    // combined.
    EXPECT_EQ(hot.flags, RES_MENU_CHECKED | RES_MENU_GRAYED);

    const auto& d = r.dialogs.at(144);
    EXPECT_EQ(d.cx, 186);
    EXPECT_EQ(d.cy, 49);
    EXPECT_EQ(d.style, 0x80C000C0u); // DS_SETFONT | DS_MODALFRAME | WS_POPUP | WS_CAPTION
    EXPECT_EQ(d.caption, "Language");
    EXPECT_EQ(d.fontFace, "MS Shell Dlg");
    EXPECT_EQ(d.pointSize, 8);
    EXPECT_EQ(d.weight, 400);
    EXPECT_EQ(d.charset, 1);
    ASSERT_EQ(d.controls.size(), 7u);
    const auto& ok = d.controls[0];
    EXPECT_EQ(ok.className, "Button");
    EXPECT_EQ(ok.id, 1);
    EXPECT_EQ(ok.style, 0x50010001u); // child, visible, tab stop, default push button
    // The push button default 0x50010000 loses WS_VISIBLE, 0x10000000, and keeps child and tab
    // stop.
    EXPECT_EQ(d.controls[1].style, 0x40010000u) << "NOT WS_VISIBLE clears the default";
    EXPECT_EQ(d.controls[2].className, "ComboBox");
    EXPECT_EQ(d.controls[2].id, 1053);
    // Child and visible 0x50000000, WS_VSCROLL 0x200000, WS_TABSTOP 0x10000 and CBS_DROPDOWNLIST
    // 3.
    EXPECT_EQ(d.controls[2].style, 0x50210003u);
    EXPECT_EQ(d.controls[3].className, "Static");
    EXPECT_EQ(d.controls[3].style, 0x50000003u); // SS_ICON
    EXPECT_EQ(d.controls[3].cx, 21);
    // A number in place of the control's text is kept as a resource id, here the bitmap to show.
    EXPECT_EQ(d.controls[4].textResourceId, 176u);
    EXPECT_EQ(d.controls[4].id, -1);
    EXPECT_EQ(d.controls[4].style, 0x5000000Eu);
    EXPECT_EQ(d.controls[5].className, "SysListView32");
    // The extended style comes after the four coordinates, unlike the normal style, which CONTROL
    // takes before them.
    EXPECT_EQ(d.controls[5].exStyle, 0x200u);
    EXPECT_EQ(d.controls[6].style, 0x50020000u); // LTEXT: SS_LEFT | WS_GROUP
    EXPECT_EQ(d.controls[6].x, 42);
    EXPECT_EQ(d.controls[6].cy, 8);

    EXPECT_EQ(r.icons.at(149).size(), TinyIcon().size());
    // A separator is stored as button id 0.
    EXPECT_EQ(r.toolBars.at(149), (S_ToolBar{16, 15, {57601, 0, 57664}}));
    // VS_VERSION_INFO is a predefined name for 1.
    const auto& v = r.versions.at(1);
    EXPECT_EQ(v.fileVersion[3], 17);
    EXPECT_EQ(v.fileType, 2u);
    EXPECT_EQ(v.stringTables.at(0).key, "080904e4");
    EXPECT_EQ(v.translations.at(0), (std::pair<std::uint16_t, std::uint16_t>(0x809, 1252)));

    // Everything it read is a dependency, so that the build reruns when any of it changes.
    const auto& deps = m_Compiler.Dependencies();
    // Dependencies carry their folder, so only the end of each path is compared.
    for (const char* name : {"test.rc", "ids.h", "app.ico"})
        EXPECT_TRUE(std::any_of(deps.begin(), deps.end(), [&](const std::string& d) {
            return d.ends_with(name);
        })) << name;

    // What it compiled goes through the blob unchanged.
    std::vector<std::uint8_t> blob;
    ASSERT_TRUE(WriteResourceBlob(r, blob, &error)) << error;
    S_ResourceData back;
    ASSERT_TRUE(ParseResourceBlob(blob, back, &error)) << error;
    EXPECT_TRUE(back == r);
}

TEST_F(RcTest, RefusesFaultyScriptsWithTheirLine) {
    struct S_Case {
        // The error is a fragment to be found in the message. Problems noticed only at the end of
        // the script, such as a missing END, are listed without a line.
        const char* script;
        const char* error;
    };
    const S_Case cases[] = {
        {"STRINGTABLE\nBEGIN\n  IDS_NOWHERE \"x\"\nEND\n", "test.rc:3: 'IDS_NOWHERE' is not defined"},
        {"STRINGTABLE\nBEGIN\n 1 \"a\"\n 1 \"b\"\nEND\n", "test.rc:4: string 1 defined twice"},
        {"STRINGTABLE\nBEGIN\n 1 \"open\nEND\n", "test.rc:3: unterminated string"},
        {"STRINGTABLE\nBEGIN\n 1 \"a\"\n", "END expected"},
        {"STRINGTABLE\nBEGIN\n 70000 \"a\"\nEND\n", "test.rc:3: string id out of range"},
        {"1 ACCELERATORS\nBEGIN\nEND\n", "test.rc:1: unsupported resource type 'ACCELERATORS'"},
        {"1 MENU\nBEGIN\n POPUP \"a\"\n BEGIN\n MENUITEM \"b\" 5\n END\nEND\n", "test.rc:5: ',' expected"},
        {"1 MENU\nBEGIN\n MENUITEM \"b\", 5, BOLD\nEND\n", "test.rc:3: menu option expected"},
        {"5 DIALOGEX 0, 0, 40000, 10\nBEGIN\nEND\n", "test.rc:1: coordinate out of range"},
        {"5 DIALOGEX 0, 0, 10, 10\nBEGIN\n WIDGET 1, 2, 3, 4, 5\nEND\n", "test.rc:3: control expected"},
        {"5 ICON \"missing.ico\"\n", "test.rc:1: cannot open"},
        {"#include \"missing.h\"\n", "test.rc:1: cannot find include file 'missing.h'"},
        {"#define TWICE(x) x\n", "test.rc:1: function-like macros are not supported"},
        {"#else\n", "test.rc:1: #else without #if"},
        {"#ifdef A\n", "#if without #endif"},
        {"#define LOOP LOOP + 1\nSTRINGTABLE\nBEGIN\n LOOP \"a\"\nEND\n",
         "test.rc:4: 'LOOP' expands into itself"},
        {"STRINGTABLE\nBEGIN\n 1 / 0 \"a\"\nEND\n", "test.rc:3: division by zero"},
    };
    // All scripts go through one compiler, so a failed compile must not affect the next.
    for (const auto& c : cases) {
        const std::string error = ErrorOf(c.script);
        EXPECT_NE(error.find(c.error), std::string::npos) << "script:\n" << c.script << "error: " << error;
    }
}

TEST_F(RcTest, ConditionalsChooseOneBranch) {
    m_Compiler.Define("LEVEL", "2");
    S_ResourceData r;
    std::string error;
    // LEVEL is 2, so the first branch sets PICK to 10. The #elif is true as well but must be
    // skipped because a branch was already taken. The "#if 1" nested in "#if 0" must stay
    // inactive; reaching any #error would fail the compile.
    ASSERT_TRUE(
        Compile("#if LEVEL > 1 && defined(LEVEL)\n#define PICK 10\n#elif 1\n#define PICK 20\n#else\n"
                "#error no\n#endif\n#ifndef LEVEL\n#error no\n#endif\n#if 0\n#if 1\n#error no\n#endif\n"
                "#endif\nSTRINGTABLE\nBEGIN\n PICK \"picked\"\nEND\n",
                r, error))
        << error;
    EXPECT_EQ(r.strings.at(10), "picked");
}

TEST_F(RcTest, PictureOfTheWrongKindIsRefusedWhenWritten) {
    Write("fake.ico", "BM not an icon at all");
    S_ResourceData r;
    std::string error;
    // Compiling succeeds because the picture's format is not checked until the blob is written.
    // The error then has to name the resource type and id, as the script line is no longer at
    // hand.
    ASSERT_TRUE(Compile("7 ICON \"fake.ico\"\n", r, error)) << error;
    std::vector<std::uint8_t> blob;
    EXPECT_FALSE(WriteResourceBlob(r, blob, &error));
    EXPECT_NE(error.find("icon 7"), std::string::npos) << error;
}

} // namespace
