// Drives the real file dialog (CFileDialog over Qt's own dialog) from a test: the steps run from the
// event loop once the dialog shows, with real key events into its widgets.
#pragma once

#include "ui/filedlg.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMessageBox>
#include <QTimer>

#include <functional>
#include <memory>
#include <string>

namespace vaztest {

// Calls `ready` from the event loop (every 10 ms) until it returns true or 30 s passed (a limit that only
// bounds a failing wait: a loaded machine may take long to show a dialog). A poll whose test has ended
// stops unasked: it must not act on a later test's dialog, nor reach the ended test's variables. The
// application owns the timer, so one still running at exit is deleted with it.
inline void PollUntil(std::function<bool()> ready) {
    auto* timer = new QTimer(QCoreApplication::instance());
    auto started = std::make_shared<QElapsedTimer>();
    started->start();
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    QObject::connect(timer, &QTimer::timeout, timer, [timer, started, test, ready = std::move(ready)] {
        if (::testing::UnitTest::GetInstance()->current_test_info() != test || ready() ||
            started->elapsed() > 30000) {
            timer->stop();
            timer->deleteLater();
        }
    });
    timer->start(10);
}

// Runs `step` on the next file dialog once it is shown.
inline void OnNextFileDialog(std::function<void(CFileDialog&)> step) {
    PollUntil([step = std::move(step)] {
        CFileDialog* d = CFileDialog::GetActiveDialog();
        if (!d || !d->GetDialogWidget() || !d->GetDialogWidget()->isVisible()) return false;
        step(*d);
        return true;
    });
}

inline void SendKey(QWidget* w, int key, const QString& text = QString()) {
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
    QApplication::sendEvent(w, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
    QApplication::sendEvent(w, &release);
}

// Puts the name (a bare name or a full path) into the dialog's name box and presses Return there.
inline void ChooseFile(CFileDialog& d, const std::wstring& name) {
    auto* edit = d.GetFileDialog()->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    if (!edit) return;
    edit->setFocus();
    // A file still selected in the list would win over the typed name (the dialog drops that selection
    // only while the name box has the focus, which an offscreen window may never give it).
    for (auto* view : d.GetFileDialog()->findChildren<QAbstractItemView*>())
        if (view->selectionModel()) view->selectionModel()->clearSelection();
    // Typed key by key the dialog's completer would take over; the box's text is what it reads.
    edit->setText(QString::fromStdWString(name));
    SendKey(edit, Qt::Key_Return);
}

// How many entries of the folder it shows the dialog lists (those its filter passes, and folders).
inline int ListedEntries(CFileDialog& d) {
    QFileDialog* dialog = d.GetFileDialog();
    auto* model = dialog ? dialog->findChild<QFileSystemModel*>() : nullptr;
    if (!model) return -1;
    return model->rowCount(model->index(QDir::cleanPath(dialog->directory().absolutePath())));
}

inline void CancelFileDialog(CFileDialog& d) {
    SendKey(d.GetDialogWidget(), Qt::Key_Escape);
}

// Answers the next question box (the overwrite prompt) with Yes or No.
inline void AnswerQuestion(bool yes) {
    PollUntil([yes] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || !box->isVisible()) return false;
        if (QAbstractButton* b = box->button(yes ? QMessageBox::Yes : QMessageBox::No)) b->click();
        return true;
    });
}

} // namespace vaztest
