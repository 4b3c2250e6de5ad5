// The document/view framework: the document's path, views and save steps, the single-document template's
// open procedure without a frame, the recent-file list in the profile, the durable file store, the
// profile's reading, and the real file dialog driven through its widgets.
#include "app/doctemplate.h"
#include "app/document.h"
#include "app/frame.h"
#include "app/profile.h"
#include "app/recentfiles.h"
#include "app/view.h"
#include "app/winapp.h"
#include "filedlg_driver.h"
#include "io.h"
#include "ui/testing.h"

#include <gtest/gtest.h>

#include <QLocale>
#include <QStyledItemDelegate>
#include <QTreeView>

#include <cerrno>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Reads in binary, so the comparisons see the exact bytes on disk. A file that cannot be opened
// gives an empty string, the same as an empty file, which is why the callers compare with
// non-empty text.
std::string ReadText(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Returns a temporary: W(p).c_str() is good until the end of the full expression. Where a dialog
// field keeps the pointer until DoModal, the tests hold the string in a named variable instead.
std::wstring W(const fs::path& p) {
    return p.wstring();
}

// Truncates and rewrites the file in place rather than replacing it, which the archive test
// depends on. The unnamed stream is destroyed at the end of the statement, so the bytes are
// flushed and the file closed before the function returns.
void WriteText(const fs::path& p, const std::string& text) {
    std::ofstream(p, std::ios::binary) << text;
}

// A folder of its own for each test, removed afterwards.
class cTempFolder {
public:
    cTempFolder() {
        // mkdtemp overwrites the X's in its argument, so the pattern has to be a writable local
        // array and not a pointer to a literal. The returned pointer refers to that array and is
        // copied into m_Path before the array goes away.
        char pattern[] = "/tmp/vaz_docview_XXXXXX";
        m_Path = ::mkdtemp(pattern);
    }
    ~cTempFolder() {
        // The error_code overloads keep the destructor from throwing file system errors. The
        // owner's rights are added back first because entries can be removed only from a folder
        // that is writable and searchable. Tests declare the folder before the objects that use
        // it, so it is destroyed after them.
        std::error_code ec;
        fs::permissions(m_Path, fs::perms::owner_all, fs::perm_options::add, ec);
        fs::remove_all(m_Path, ec);
    }
    fs::path operator/(const std::string& name) const { return m_Path / name; }
    const fs::path& path() const { return m_Path; }

private:
    fs::path m_Path;
};

// A document of plain text; a store can be made to fail, messages are recorded and answered.
class cTextDoc : public CDocument {
public:
    std::string text;
    // Makes the next store throw from Serialize before a single byte is written.
    bool failStore = false;
    // The value every ReportMessage call returns, standing in for the button pressed. Tests change
    // it between steps to steer the save question.
    int answer = IDOK;
    std::vector<std::wstring> messages;
    // Constructed minus destroyed documents, shared by all tests of the process. The checks for
    // zero hold only if each test also destroys the documents it makes.
    static inline int alive = 0;
    cTextDoc() { ++alive; }
    ~cTextDoc() override { --alive; }

    // Storing writes the raw text with no header, so a saved file can be compared byte for byte.
    // Loading fills a local buffer and assigns the member last, so refused contents leave the
    // previous text in place.
    void Serialize(CArchive& ar) override {
        if (ar.IsStoring()) {
            if (failStore) throw CArchiveException(L"refused");
            ar.Write(text.data(), text.size());
            return;
        }
        std::string bytes(ar.GetLength(), '\0');
        // The buffer is sized from the length the archive announced, then cut to the number of
        // bytes really delivered, so no zero padding ends up in the text.
        bytes.resize(ar.ReadFromStart(bytes.data(), bytes.size()));
        // A file holding exactly these three bytes is the tests' way to cause a load failure after
        // the file itself was opened and read.
        if (bytes == "bad") throw CArchiveException(L"bad contents");
        text = bytes;
    }

protected:
    // Takes the place of a message box, so the tests run without a user. The text is kept for
    // checking and the prepared answer is returned at once.
    int ReportMessage(const CString& t, UINT) override {
        messages.push_back(t.str());
        return answer;
    }
};

// Records how it is notified. The initial update is counted and then passed to the base class,
// which in turn calls OnUpdate, so one initial update leaves one entry with hint 0 in the list.
class cTestView : public CView {
public:
    std::vector<LPARAM> hints;
    int initialUpdates = 0;
    void OnInitialUpdate() override {
        ++initialUpdates;
        CView::OnInitialUpdate();
    }

protected:
    void OnUpdate(CView*, LPARAM hint, CObject*) override { hints.push_back(hint); }
};

TEST(Document, PathIsAbsoluteAndNormalTitleIsTheFileName) {
    cTextDoc doc;
    const fs::path cwd = fs::current_path();
    // The path is made absolute against the current folder and tidied: "a/./b/../snap.dez" loses
    // "." and then "b/..", leaving "a/snap.dez". The second argument is FALSE here; the
    // recent-list test leaves it out and expects the path to be listed.
    doc.SetPathName(L"a/./b/../snap.dez", FALSE);
    EXPECT_EQ(doc.GetPathName().str(), (cwd / "a/snap.dez").wstring());
    EXPECT_EQ(doc.GetTitle().str(), L"snap.dez");
    EXPECT_EQ(DocumentFileName(CString(L"/x/y.dez")).str(), L"y.dez");
    EXPECT_EQ(DocumentFileName(CString(L"plain")).str(), L"plain");
    // A percent sign in a file name has to come through as plain text and not be taken as a format
    // directive.
    EXPECT_EQ(DocumentFileName(CString(L"/x/100%s.dez")).str(), L"100%s.dez");
}

TEST(Document, UpdateAllViewsSkipsTheSenderAndForgetsRemovedViews) {
    cTextDoc doc;
    auto* a = new cTestView;
    auto* b = new cTestView;
    // The test deletes both views itself, so their automatic deletion is switched off to leave a
    // single owner.
    a->m_bAutoDelete = b->m_bAutoDelete = FALSE;
    doc.AddView(a);
    doc.AddView(b);
    doc.AddView(a); // once only
    ASSERT_EQ(doc.GetViews().size(), 2u);
    EXPECT_EQ(a->GetDocument(), &doc);
    // The sender is skipped because it is the view that made the change: a stays without hints
    // while b gets 4. With a null sender, as further down, the remaining view is told too.
    doc.UpdateAllViews(a, 4);
    EXPECT_TRUE(a->hints.empty());
    EXPECT_EQ(b->hints, std::vector<LPARAM>{4});
    delete b; // unbinds itself
    EXPECT_EQ(doc.GetViews().size(), 1u);
    doc.UpdateAllViews(nullptr, 5);
    EXPECT_EQ(a->hints, std::vector<LPARAM>{5});
    delete a;
}

TEST(Document, SaveWritesThroughATemporaryFileAndAFailureKeepsTheOldFile) {
    cTempFolder dir;
    const fs::path file = dir / "doc.txt";
    WriteText(file, "old");
    cTextDoc doc;
    doc.text = "new contents";
    doc.SetModifiedFlag(TRUE);

    doc.failStore = true;
    // The store throws, so the save reports FALSE, the modified flag stays set and the old bytes
    // survive. Exactly one message is expected, and it carries the exception's own text.
    EXPECT_FALSE(doc.OnSaveDocument(W(file).c_str()));
    EXPECT_TRUE(doc.IsModified());
    EXPECT_EQ(ReadText(file), "old");
    ASSERT_EQ(doc.messages.size(), 1u);
    EXPECT_NE(doc.messages[0].find(L"refused"), std::wstring::npos);

    // A folder in the way, and a device, are never replaced.
    doc.failStore = false;
    fs::create_directory(dir / "folder");
    EXPECT_FALSE(doc.OnSaveDocument(W((dir / "folder")).c_str()));
    EXPECT_TRUE(fs::is_directory(dir / "folder"));
    EXPECT_FALSE(doc.OnSaveDocument(L"/dev/null"));
    // Checks the device itself as well as the return value: renaming a temporary file over the
    // path would leave a regular file where the character device was.
    struct stat st {};
    ASSERT_EQ(::stat("/dev/null", &st), 0);
    EXPECT_TRUE(S_ISCHR(st.st_mode));

    EXPECT_TRUE(doc.OnSaveDocument(W(file).c_str()));
    EXPECT_FALSE(doc.IsModified());
    EXPECT_EQ(ReadText(file), "new contents");
    // No temporary file is left behind.
    int count = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir.path())) ++count;
    // The two entries are doc.txt and the folder made above. A temporary file left by the failed
    // saves or the successful one would raise the count.
    EXPECT_EQ(count, 2);
}

// A loading archive tells the file's length when it is made and gives the bytes when they are read: a file
// rewritten in between gives one version whole (its length then stands) or a refusal, never the length of
// one version with the bytes of another.
TEST(Archive, AFileRewrittenBetweenLengthAndBytesIsTakenWholeOrRefused) {
    cTempFolder dir;
    const fs::path file = dir / "a.txt";
    char buffer[16] = {};
    WriteText(file, "abc");
    {
        std::uint64_t length = 0;
        CArchive ar(W(file).c_str(), CArchive::OpenForLoad(W(file).c_str(), &length, nullptr));
        ASSERT_EQ(ar.GetLength(), 3u);
        WriteText(file, "xyz"); // in place, same length
        // "abc" became "xyz", so the length 3 taken at opening still fits and the new version is
        // delivered whole.
        EXPECT_EQ(ar.ReadFromStart(buffer, sizeof buffer), 3u);
        EXPECT_EQ(std::string(buffer, 3), "xyz");
        WriteText(file, "longer"); // in place, another length
        // "longer" has 6 bytes against the announced 3, so the read must throw rather than hand
        // out "lon". The announced length stays at 3 afterwards.
        EXPECT_THROW(ar.ReadFromStart(buffer, sizeof buffer), CFileException);
        EXPECT_EQ(ar.GetLength(), 3u);
    }
}

TEST(DiskStore, SavingOverALinkWritesItsTargetAndKeepsTheLink) {
    cTempFolder dir;
    fs::create_directory(dir / "real");
    WriteText(dir / "real/target.dez", "old");
    // The link's target is relative, so it has to be resolved from the folder holding the link and
    // not from the current folder. Renaming a new file onto the link's own path would replace the
    // link and leave the target at "old".
    fs::create_symlink("real/target.dez", dir / "link.dez");
    cDiskFileStore store;
    const std::string bytes = "replaced";
    ASSERT_TRUE(store.WriteAtomic((dir / "link.dez").string(),
                                  reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
    EXPECT_TRUE(fs::is_symlink(dir / "link.dez"));
    EXPECT_EQ(ReadText(dir / "real/target.dez"), "replaced");
    EXPECT_TRUE(store.LastError().empty());
}

TEST(DiskStore, ReadOnlyFileIsNeverReplaced) {
    cTempFolder dir;
    const fs::path file = dir / "ro.dez";
    WriteText(file, "kept");
    // Replacing a file by rename needs write permission on the folder, which this one still
    // grants. The refusal therefore has to come from looking at the file's own mode.
    fs::permissions(file, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    cDiskFileStore store;
    const std::uint8_t byte = 'x';
    EXPECT_FALSE(store.WriteAtomic(file.string(), &byte, 1));
    EXPECT_FALSE(store.LastError().empty());
    EXPECT_EQ(ReadText(file), "kept");
}

TEST(DocTemplate, OpenWithoutFrameMakesDocumentAndViewAndFailureUndoesThem) {
    cTempFolder dir;
    WriteText(dir / "a.txt", "alpha");
    WriteText(dir / "bad.txt", "bad");
    cTestView* made = nullptr;
    {
        // The factories are for the document, the frame and the view, in that order; a null frame
        // factory gives the open procedure without a window. The inner block ends the template's
        // life before the last count of living documents.
        CSingleDocTemplate tmpl(
            0, [] { return new cTextDoc; }, nullptr,
            [&made] {
                made = new cTestView;
                return made;
            });
        // A file that is refused: nothing is left.
        EXPECT_EQ(tmpl.OpenDocumentFile(W((dir / "bad.txt")).c_str()), nullptr);
        EXPECT_EQ(tmpl.GetLastOpenResult(), CDocTemplate::E_OpenResult::Failed);
        EXPECT_EQ(tmpl.GetFirstDocument(), nullptr);
        // The document made for the refused file must be gone again, so a later open starts from
        // nothing.
        EXPECT_EQ(cTextDoc::alive, 0);

        const auto opened = tmpl.OpenDocumentFileEx(W((dir / "a.txt")).c_str(), FALSE);
        ASSERT_EQ(opened.status, CDocTemplate::E_OpenResult::Opened);
        auto* doc = static_cast<cTextDoc*>(opened.document);
        EXPECT_EQ(doc->text, "alpha");
        EXPECT_EQ(doc->GetPathName().str(), (dir / "a.txt").wstring());
        ASSERT_NE(made, nullptr);
        EXPECT_EQ(made->GetDocument(), doc);
        EXPECT_EQ(made->initialUpdates, 1);
        EXPECT_EQ(made->hints, std::vector<LPARAM>{0}); // the base initial update: OnUpdate(NULL, 0)

        // The save question: Cancel changes nothing and says so; No goes on.
        doc->SetModifiedFlag(TRUE);
        doc->answer = IDCANCEL;
        // The document is modified, so the save question comes before any loading. Cancel returns
        // null like a failure does, and only the open result tells the two apart.
        EXPECT_EQ(tmpl.OpenDocumentFile(W((dir / "a.txt")).c_str()), nullptr);
        EXPECT_EQ(tmpl.GetLastOpenResult(), CDocTemplate::E_OpenResult::Cancelled);
        EXPECT_TRUE(doc->IsModified());
        doc->answer = -1; // a box that could not be shown counts as Cancel
        EXPECT_EQ(tmpl.OpenDocumentFileEx(W((dir / "a.txt")).c_str()).status,
                  CDocTemplate::E_OpenResult::Cancelled);

        // A failed open of the existing document gives the modified flag back.
        doc->answer = IDNO;
        // No lets the open go past the question, and then the file turns out to be missing. The
        // same document object must remain, still marked as modified, so the unsaved work is asked
        // about again next time.
        EXPECT_EQ(tmpl.OpenDocumentFile(W((dir / "missing.txt")).c_str()), nullptr);
        EXPECT_EQ(tmpl.GetLastOpenResult(), CDocTemplate::E_OpenResult::Failed);
        EXPECT_TRUE(doc->IsModified());
        EXPECT_EQ(tmpl.GetFirstDocument(), doc);

        // A new, untitled document in the same object.
        EXPECT_EQ(tmpl.OpenDocumentFile(nullptr), doc);
        EXPECT_TRUE(doc->GetPathName().IsEmpty());
        EXPECT_FALSE(doc->IsModified());
        // One initial update came from the first successful open and one from this new document.
        // The cancelled and failed attempts in between added none.
        EXPECT_EQ(made->initialUpdates, 2);
    }
    EXPECT_EQ(cTextDoc::alive, 0);
}

TEST(DocTemplate, OpenThroughAFrameMakesTheViewItsChildAndAFailedFirstOpenDestroysIt) {
    cTempFolder dir;
    WriteText(dir / "a.txt", "alpha");
    cTestView* made = nullptr;
    CFrameWnd* frame = nullptr;
    CSingleDocTemplate tmpl(
        0, [] { return new cTextDoc; },
        [&frame] {
            frame = new CFrameWnd;
            return frame;
        },
        [&made] {
            made = new cTestView;
            return made;
        });
    // The first open fails, so whatever was built for it is taken down: no frame is remembered and
    // no document lives. The local frame pointer must not be used until the factory sets it again
    // in the next open.
    EXPECT_EQ(tmpl.OpenDocumentFile(W(dir / "missing.txt").c_str(), FALSE), nullptr);
    EXPECT_EQ(tmpl.GetFrame(), nullptr);
    EXPECT_EQ(cTextDoc::alive, 0);

    CDocument* doc = tmpl.OpenDocumentFile(W(dir / "a.txt").c_str(), FALSE);
    ASSERT_NE(doc, nullptr);
    ASSERT_EQ(tmpl.GetFrame(), frame);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->GetDocument(), doc);
    EXPECT_EQ(made->GetParentFrame(), frame);
    EXPECT_EQ(made->initialUpdates, 1);
    EXPECT_EQ(frame->GetActiveView(), made);
    // Commands reach the document through the view.
    EXPECT_EQ(doc->GetViews(), std::vector<CView*>{made});
    // The frame may have become the application's main window. The pointer is cleared first
    // because the frame deletes itself in DestroyWindow and would leave it dangling.
    if (AfxGetApp() && AfxGetApp()->m_pMainWnd == frame) AfxGetApp()->m_pMainWnd = nullptr;
    // A frame closed elsewhere (it deletes itself and its view) is forgotten; the document stays.
    frame->DestroyWindow();
    // From here on the locals frame and made point to deleted objects, so the checks go through
    // the template and the document.
    EXPECT_EQ(tmpl.GetFrame(), nullptr);
    EXPECT_TRUE(doc->GetViews().empty());
    EXPECT_EQ(tmpl.GetFirstDocument(), doc);
}

// The application object, with its profile in a folder of the test's own.
class cProfileApp : public CWinApp {
public:
    cProfileApp() : CWinApp(L"Vazira Test") {}
};

TEST(RecentFiles, SixNewestFirstKeptInTheProfileSection) {
    cTempFolder dir;
    vaztest::cScopedEnvironment env;
    // Set before the application object and its registry key, so that the profile is located
    // inside the test's folder and not in the user's own configuration.
    env.Set("XDG_CONFIG_HOME", dir.path().string().c_str());
    cProfileApp app;
    app.SetRegistryKey(L"Vazira\\Test");

    CRecentFileList list(57616, L"Recent File List", L"File%d", 6);
    // Eight paths go into six places, leaving s8 down to s3. Adding s5 again moves it rather than
    // duplicating it, which gives s5, s8, s7, s6, s4, s3.
    for (int i = 1; i <= 8; ++i) list.Add(CString::FromUtf8("/data/s" + std::to_string(i) + ".dez"));
    list.Add(L"/data/s5.dez"); // moves up
    ASSERT_EQ(list.GetCount(), 6);
    EXPECT_EQ(list[0].str(), L"/data/s5.dez");
    EXPECT_EQ(list[1].str(), L"/data/s8.dez");
    EXPECT_EQ(list[5].str(), L"/data/s3.dez");
    // Leaves s8, s7, s6, s4, s3. The entries are numbered from File1 without a gap, so the written
    // section ends at File5.
    list.Remove(0);
    EXPECT_TRUE(list.WriteList());
    const std::string ini = ReadText(app.GetProfilePath());
    EXPECT_NE(ini.find("[Recent File List]\nFile1=/data/s8.dez\nFile2=/data/s7.dez"), std::string::npos)
        << ini;
    EXPECT_EQ(ini.find("File6"), std::string::npos);

    // Builds the application's global list from the profile, so it has to follow WriteList. It has
    // room for six but finds the five entries just saved.
    AfxLoadRecentFileList(6);
    ASSERT_NE(AfxGetRecentFileList(), nullptr);
    EXPECT_EQ(AfxGetRecentFileList()->GetCount(), 5);
    EXPECT_EQ((*AfxGetRecentFileList())[0].str(), L"/data/s8.dez");
    // A document given a path lands in the list.
    {
        cTextDoc doc;
        doc.SetPathName(L"/data/new.dez");
        EXPECT_EQ((*AfxGetRecentFileList())[0].str(), L"/data/new.dez");
    }

    // The recent-file command: an entry that does not open leaves the list, one that does moves first.
    WriteText(dir / "there.txt", "text");
    // The list was full with new.dez at the front. Adding there.txt puts it at index 0, pushes
    // new.dez to index 1 and drops s3, so the count before the commands is 6.
    AfxAddToRecentFileList(W(dir / "there.txt").c_str());
    CSingleDocTemplate tmpl(
        0, [] { return new cTextDoc; }, nullptr, nullptr);
    const int before = AfxGetRecentFileList()->GetCount();
    // The path does not exist, so its entry is removed and the count falls to 5. The next command
    // opens index 0, which stays in front without being added twice.
    EXPECT_EQ(AfxOpenRecentFile(&tmpl, 1), CDocTemplate::E_OpenResult::Failed); // /data/new.dez
    EXPECT_EQ(AfxGetRecentFileList()->GetCount(), before - 1);
    EXPECT_EQ(AfxOpenRecentFile(&tmpl, 0), CDocTemplate::E_OpenResult::Opened);
    EXPECT_EQ((*AfxGetRecentFileList())[0].str(), W(dir / "there.txt"));
    EXPECT_EQ(AfxGetRecentFileList()->GetCount(), before - 1);
    // The list is global, so it is released here and does not carry this test's paths into later
    // ones.
    AfxFreeRecentFileList();
}

TEST(Profile, ByteOrderMarkIsSkippedAndAChangedFileIsReadAgain) {
    cTempFolder dir;
    const fs::path ini = dir / "p.ini";
    // The three leading bytes are the UTF-8 byte order mark. Unless they are skipped, the first
    // line does not begin with a bracket and the section is not recognised.
    WriteText(ini, "\xEF\xBB\xBF[Vazira-HX Imager]\nLanguage=8\n");
    cProfileFile file(ini.string());
    EXPECT_EQ(file.Read("Vazira-HX Imager", "Language"), std::optional<std::string>("8"));
    // Kept between reads, but a file changed on disk is read again.
    WriteText(ini, "[Vazira-HX Imager]\nLanguage=10\n");
    // Reads through a second object for the same path, and with the key in lower case: names are
    // matched without regard to case.
    EXPECT_EQ(cProfileFile(ini.string()).Read("Vazira-HX Imager", "language"),
              std::optional<std::string>("10"));
    EXPECT_TRUE(file.Write("Recent File List", "File1", std::string("/a.dez")));
    // The first object had read the value 8 earlier. Finding 10 after its own write shows that the
    // write kept the newer contents of the disk instead of putting the old ones back.
    EXPECT_EQ(file.Read("Vazira-HX Imager", "Language"), std::optional<std::string>("10"));
    EXPECT_EQ(file.Read("recent file list", "FILE1"), std::optional<std::string>("/a.dez"));

    // Many values and sections: the first of duplicates still wins.
    std::string big = "[S]\n";
    // Each of the 5000 keys appears four times. For k4999 the values are 4999, 9999, 14999 and
    // 19999, and the first one must stand. Values keep the order of first appearance, so this key
    // is at index 4999.
    for (int i = 0; i < 20000; ++i) big += "k" + std::to_string(i % 5000) + "=" + std::to_string(i) + "\n";
    const S_ProfileData data = ParseProfile(big);
    ASSERT_EQ(data.size(), 1u);
    ASSERT_EQ(data[0].values.size(), 5000u);
    EXPECT_EQ(data[0].values[4999].second, "4999");
}

// ------------------------------------------------------------------------------------------ file dialog

class cHookedDialog : public CFileDialog {
public:
    using CFileDialog::CFileDialog;
    std::vector<std::wstring> folders;
    int inits = 0, dones = 0;

protected:
    BOOL OnInitDialog() override {
        ++inits;
        return TRUE;
    }
    void OnInitDone() override { ++dones; }
    void OnFolderChange() override { folders.push_back(GetCurrentFolder().str()); }
};

TEST(FileDialog, SaveGivesTheFullPathWithTheDefaultExtension) {
    cTempFolder dir;
    cHookedDialog dlg(FALSE, L"csv", nullptr, OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT,
                      L"Excel CSV (Comma delimited) (*.csv)|*.csv||");
    dlg.m_ofn.lpstrTitle = L"Excel Output";
    std::wstring title;
    // The handler is registered before DoModal because that call does not return until the dialog
    // is closed. The window title is copied inside the handler, while the widget certainly exists.
    vaztest::OnNextFileDialog([&](CFileDialog& d) {
        title = d.GetDialogWidget()->windowTitle().toStdWString();
        vaztest::ChooseFile(d, (dir / "out").wstring());
    });
    ASSERT_EQ(dlg.DoModal(), IDOK);
    EXPECT_EQ(title, L"Excel Output");
    // The name was given as "out" without an extension, so the default "csv" is appended. The
    // name, extension, title and folder are then all parts of this completed path.
    EXPECT_EQ(dlg.GetPathName().str(), (dir / "out.csv").wstring());
    EXPECT_EQ(dlg.GetFileName().str(), L"out.csv");
    EXPECT_EQ(dlg.GetFileExt().str(), L"csv");
    EXPECT_EQ(dlg.GetFileTitle().str(), L"out");
    EXPECT_EQ(dlg.GetFolderPath().str(), dir.path().wstring());
    EXPECT_EQ(dlg.inits, 1);
    EXPECT_EQ(dlg.dones, 1);
    ASSERT_FALSE(dlg.folders.empty());
    EXPECT_EQ(CFileDialog::GetActiveDialog(), nullptr);
}

// A description that already shows its patterns is left alone, while "Snapshots" gets "(*.dez)"
// added. In the pattern part semicolons separate alternatives, and the shown text uses spaces.
TEST(FileDialog, FilterTextsShowTheirPatternsOnce) {
    struct S_Case {
        const wchar_t* filter;
        QStringList shown;
    };
    const S_Case cases[] = {
        {L"Vazira-HX Series(*.bmp)|*.bmp||", {"Vazira-HX Series(*.bmp)"}},
        {L"Snapshots|*.dez||", {"Snapshots (*.dez)"}},
        {L"Pictures (*.bmp *.dib)|*.bmp;*.dib|All|*.*||", {"Pictures (*.bmp *.dib)", "All (*.*)"}},
    };
    for (const S_Case& c : cases) {
        CFileDialog dlg(TRUE, nullptr, nullptr, OFN_HIDEREADONLY, c.filter);
        QStringList shown;
        vaztest::OnNextFileDialog([&](CFileDialog& d) {
            shown = d.GetFileDialog()->nameFilters();
            // Closes the dialog once the filters are copied; otherwise DoModal would keep waiting.
            d.GetFileDialog()->reject();
        });
        EXPECT_EQ(dlg.DoModal(), IDCANCEL);
        EXPECT_EQ(shown, c.shown) << c.filter;
    }
}

TEST(FileDialog, DetailsViewShowsDatesWithTheYearInFourDigits) {
    // A default-constructed QLocale holds the current default, so it is saved here before the
    // change below. The destructor puts it back even when a failed ASSERT leaves the test early.
    struct Restore {
        QLocale saved;
        ~Restore() { QLocale::setDefault(saved); }
    } restore;
    QLocale::setDefault(QLocale(QStringLiteral("de_DE")));
    cTempFolder dir;
    WriteText(dir / "stamped.dez", "x");
    std::tm local{};
    // tm_year counts from 1900 and tm_mon from 0, so 118 and 10 mean November 2018. The negative
    // tm_isdst lets mktime decide on daylight saving time. Starting from local time keeps the
    // expected text the same in every time zone.
    local.tm_year = 2018 - 1900, local.tm_mon = 10, local.tm_mday = 21, local.tm_hour = 19, local.tm_min = 52;
    local.tm_isdst = -1;
    const timespec stamp{std::mktime(&local), 0};
    // The pair holds the access time and the modification time; the second is the one the date
    // column shows.
    const timespec times[2] = {stamp, stamp};
    ASSERT_EQ(::utimensat(AT_FDCWD, (dir / "stamped.dez").c_str(), times, 0), 0);

    CFileDialog dlg(TRUE, nullptr, nullptr, OFN_HIDEREADONLY, L"Snapshots|*.dez||");
    dlg.SetDetailsView(TRUE);
    const std::wstring folder = W(dir.path());
    dlg.m_ofn.lpstrInitialDir = folder.c_str();
    QString shown;
    vaztest::OnNextFileDialog([&](CFileDialog& d) {
        // QFileSystemModel fills in the background, so the event loop has to run until the file is
        // listed before its row can be asked for.
        vaztest::PumpUntil([&] { return vaztest::ListedEntries(d) == 1; });
        auto* model = d.GetFileDialog()->findChild<QFileSystemModel*>();
        auto* details = d.GetFileDialog()->findChild<QTreeView*>(QStringLiteral("treeView"));
        if (model && details) {
            // The text the view draws: its delegate's, not the model's.
            const QModelIndex date =
                model->index(QString::fromStdWString((dir / "stamped.dez").wstring()), 3);
            // initStyleOption is protected. The derived struct makes it accessible, and the member
            // pointer taken through it still has the base class type, so it can be applied to the
            // view's own delegate. The call remains virtual and reaches that delegate's override.
            struct Access : QStyledItemDelegate {
                using QStyledItemDelegate::initStyleOption;
            };
            void (QStyledItemDelegate::*fill)(QStyleOptionViewItem*, const QModelIndex&) const =
                &Access::initStyleOption;
            // If the model, the view or the delegate is not found, the text stays empty and the
            // final comparison fails instead of a null pointer being used.
            if (auto* delegate = qobject_cast<QStyledItemDelegate*>(details->itemDelegateForIndex(date))) {
                QStyleOptionViewItem option;
                (delegate->*fill)(&option, date);
                shown = option.text;
            }
        }
        d.GetFileDialog()->reject();
    });
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
    EXPECT_EQ(shown.toStdString(), "21.11.2018 19:52");
}

TEST(FileDialog, OverwritePromptAndCancel) {
    cTempFolder dir;
    WriteText(dir / "there.dez", "x");
    {
        // No to the question keeps the dialog open; Escape then cancels it.
        CFileDialog dlg(FALSE, L"dez", W((dir / "there.dez")).c_str());
        vaztest::OnNextFileDialog([&](CFileDialog& d) {
            // The answer is prepared before the file is chosen, since choosing the existing file
            // is what raises the question. The handler for the dialog that stays open is likewise
            // registered from inside the first one.
            vaztest::AnswerQuestion(false);
            vaztest::ChooseFile(d, L"there.dez");
            vaztest::OnNextFileDialog([](CFileDialog& again) { vaztest::CancelFileDialog(again); });
        });
        EXPECT_EQ(dlg.DoModal(), IDCANCEL);
        EXPECT_TRUE(dlg.GetPathName().IsEmpty());
    }
    {
        CFileDialog dlg(FALSE, L"dez", W((dir / "there.dez")).c_str());
        vaztest::OnNextFileDialog([&](CFileDialog& d) {
            vaztest::AnswerQuestion(true);
            vaztest::ChooseFile(d, L"there.dez");
        });
        ASSERT_EQ(dlg.DoModal(), IDOK);
        EXPECT_EQ(dlg.GetPathName().str(), (dir / "there.dez").wstring());
    }
    {
        // The open dialog takes an existing file.
        CFileDialog dlg(TRUE, nullptr, nullptr, OFN_FILEMUSTEXIST, L"Vazira-HX Series(*.dez)|*.dez||");
        // The dialog structure stores a bare pointer, so the string needs a name and a lifetime
        // that reaches past DoModal.
        const std::wstring folder = W(dir.path());
        dlg.m_ofn.lpstrInitialDir = folder.c_str();
        vaztest::OnNextFileDialog([&](CFileDialog& d) { vaztest::ChooseFile(d, L"there.dez"); });
        ASSERT_EQ(dlg.DoModal(), IDOK);
        EXPECT_EQ(dlg.GetPathName().str(), (dir / "there.dez").wstring());
    }
}

TEST(Document, SaveOfAReadOnlyFileAsksForANameFirst) {
    cTempFolder dir;
    const fs::path ro = dir / "ro.txt";
    WriteText(ro, "old");
    fs::permissions(ro, fs::perms::owner_read);
    cTextDoc doc;
    doc.SetPathName(W(ro).c_str(), FALSE);
    doc.text = "edited";
    doc.SetModifiedFlag(TRUE);
    // Cancelled: nothing written, still modified.
    vaztest::OnNextFileDialog([](CFileDialog& d) { vaztest::CancelFileDialog(d); });
    EXPECT_FALSE(doc.DoFileSave());
    EXPECT_TRUE(doc.IsModified());
    EXPECT_EQ(ReadText(ro), "old");
    // A new name: written there, the document moves to it.
    vaztest::OnNextFileDialog([&](CFileDialog& d) { vaztest::ChooseFile(d, (dir / "copy.txt").wstring()); });
    EXPECT_TRUE(doc.DoFileSave());
    EXPECT_EQ(ReadText(dir / "copy.txt"), "edited");
    // The read-only original keeps its bytes in both rounds; the edited text went only to the
    // chosen name, and the path and the modified flag follow once that save has succeeded.
    EXPECT_EQ(ReadText(ro), "old");
    EXPECT_EQ(doc.GetPathName().str(), (dir / "copy.txt").wstring());
    EXPECT_FALSE(doc.IsModified());
}

} // namespace
