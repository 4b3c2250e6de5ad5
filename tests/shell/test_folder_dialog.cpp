// The folder chooser: Select gives the folder shown (not the highlighted one), Cancel leaves the caller's
// string, the file-name and file-type controls are hidden, it starts at home and leaves the current folder.
#include "FolderDialog.h"
#include "ui/testing.h"

#include <QAbstractItemView>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QListView>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <functional>

namespace fs = std::filesystem;

namespace {

// Gives a test its own home folder, with sub/deeper inside, for as long as the object lives. The
// chooser starts at home, so a test knows which folder is shown and what lies below it.
struct S_Home {
    S_Home() {
        // A writable array, because mkdtemp replaces the six X's in place.
        char pattern[] = "/tmp/vaz_home_XXXXXX";
        path = mkdtemp(pattern);
        fs::create_directories(path / "sub" / "deeper");
        env.Set("HOME", path.c_str());
    }
    ~S_Home() { fs::remove_all(path); }
    fs::path path;
    vaztest::cScopedEnvironment env;
};

// Runs the chooser with `act` once it shows; the dialog's answer.
INT_PTR RunChooser(cFolderDialog& dlg, const std::function<void(QFileDialog&)>& act) {
    // Queued before DoModal, which returns only when the dialog has closed: the timer fires inside
    // the dialog's own event loop. The lambda may hold references to locals because this function
    // is still waiting in DoModal then.
    QTimer::singleShot(0, [&] {
        vaztest::PumpUntil([&] {
            QFileDialog* d = dlg.GetFileDialog();
            return d && d->isVisible() && d->windowTitle() == QStringLiteral("Choose folder");
        });
        // Depends only on the dialog existing, not on how the wait above ended.
        if (QFileDialog* d = dlg.GetFileDialog()) act(*d);
    });
    return dlg.DoModal();
}

// Finds a button by its standard role rather than its text, so the accept button is Open here even
// though it reads "Select". Null if the box or the button is missing.
QPushButton* Button(QFileDialog& d, QDialogButtonBox::StandardButton which) {
    auto* box = d.findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
    return box ? box->button(which) : nullptr;
}

} // namespace

TEST(FolderDialog, SelectGivesTheFolderShownWhateverIsHighlighted) {
    S_Home home;
    const fs::path cwd = fs::current_path();
    CString result(L"unchanged");
    cFolderDialog dlg(&result);
    std::vector<bool> hidden;
    QString select, cancel;
    INT_PTR answer = RunChooser(dlg, [&](QFileDialog& d) {
        for (const char* name : {"fileNameEdit", "fileNameLabel", "fileTypeCombo", "fileTypeLabel"}) {
            auto* w = d.findChild<QWidget*>(QLatin1String(name));
            // A control that is not found counts as not hidden, so a wrong object name fails the
            // test instead of passing it.
            hidden.push_back(w && !w->isVisible());
        }
        QPushButton* ok = Button(d, QDialogButtonBox::Open);
        select = ok ? ok->text() : QString();
        QPushButton* no = Button(d, QDialogButtonBox::Cancel);
        cancel = no ? no->text() : QString();
        // Highlight the subfolder, then Select.
        d.selectFile(QString::fromStdString((home.path / "sub").string()));
        // Lets the dialog take in the highlight before the click.
        vaztest::PumpMessages();
        if (ok) ok->click();
    });
    EXPECT_EQ(answer, IDOK);
    EXPECT_EQ(result.str(), home.path.wstring()) << "the folder shown, not the highlighted one";
    EXPECT_EQ(hidden, std::vector<bool>(4, true));
    EXPECT_EQ(select, QStringLiteral("Select"));
    EXPECT_EQ(cancel, QStringLiteral("Cancel"));
    EXPECT_EQ(fs::current_path(), cwd);

    // Opening the subfolder first gives the subfolder.
    cFolderDialog again(&result);
    // The string still holds the home folder from the first run, so an answer that left it alone
    // would fail below.
    EXPECT_EQ(RunChooser(again,
                         [&](QFileDialog& d) {
                             // Unlike selectFile above, this changes the folder shown, so Select
                             // now gives sub.
                             d.setDirectory(QString::fromStdString((home.path / "sub").string()));
                             vaztest::PumpMessages();
                             Button(d, QDialogButtonBox::Open)->click();
                         }),
              IDOK);
    EXPECT_EQ(result.str(), (home.path / "sub").wstring());
    EXPECT_EQ(fs::current_path(), cwd) << "the current folder never changes";
}

TEST(FolderDialog, CancelAndEscapeLeaveTheStringAlone) {
    S_Home home;
    for (bool escape : {false, true}) {
        CString result(L"unchanged");
        cFolderDialog dlg(&result);
        INT_PTR answer = RunChooser(dlg, [&](QFileDialog& d) {
            // QDialog turns the Escape key into reject().
            if (escape)
                d.reject();
            else
                Button(d, QDialogButtonBox::Cancel)->click();
        });
        // Prints 0 for the Cancel pass and 1 for the Escape pass.
        EXPECT_EQ(answer, IDCANCEL) << escape;
        EXPECT_EQ(result.str(), L"unchanged") << escape;
    }
}
