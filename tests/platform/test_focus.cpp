// The keyboard focus as the window system keeps it, driven by real Qt input: it leaves one of our windows
// for any widget that is not ours with WM_KILLFOCUS at that moment, a pop-up or a menu bar entered by the
// keyboard does not take it, hiding or disabling the focused window moves it on, and every modal loop leaves
// it where it found it, also a file dialog after its own question.
#include "../temp_folder.h"
#include "filedlg_driver.h"
#include "harness.h"
#include "ui/ctl_edit.h"
#include "ui/dialog.h"

#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QWidget>
#include <QtTest/QTest>

#include <filesystem>
#include <fstream>
#include <utility>
#include <vector>

using namespace vaztest;

namespace {

// An edit that notes the focus messages it gets, with their other window.
class cFocusEdit : public CEdit {
public:
    std::vector<std::pair<UINT, HWND>> focus;

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        if (message == WM_SETFOCUS || message == WM_KILLFOCUS)
            focus.emplace_back(message, reinterpret_cast<HWND>(wParam));
        return CEdit::WindowProc(message, wParam, lParam);
    }
};

// A dialog that notes its controls' notifications.
class cNoteDlg : public CDialog {
public:
    std::vector<std::pair<int, UINT>> notes;

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        if (message == WM_COMMAND && lParam) notes.emplace_back(LOWORD(wParam), HIWORD(wParam));
        return CDialog::WindowProc(message, wParam, lParam);
    }
};

// Calls `noted` whenever `watched` gets an event of the type.
class cEventNote final : public QObject {
public:
    cEventNote(QObject* watched, QEvent::Type type, std::function<void()> noted)
        : m_type(type), m_noted(std::move(noted)) {
        watched->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == m_type) m_noted();
        return false;
    }

private:
    QEvent::Type m_type;
    std::function<void()> m_noted;
};

class FocusTest : public ::testing::Test {
protected:
    void SetUp() override {
        S_DialogTemplate t;
        t.style = WS_POPUP | WS_CAPTION | WS_VISIBLE;
        t.cx = 200;
        t.cy = 100;
        t.caption = "focus";
        ASSERT_TRUE(dlg.CreateIndirect(t));
        for (int i = 0; i < 3; ++i)
            ASSERT_TRUE(edits[i].Create(WS_VISIBLE | WS_BORDER | WS_TABSTOP,
                                        CRect(10, 10 + 30 * i, 150, 32 + 30 * i), &dlg, 1 + i));
        PumpMessages();
        ASSERT_TRUE(PumpUntil([&] { return WidgetOf(dlg)->isActiveWindow(); }));
    }
    void TearDown() override {
        dlg.DestroyWindow();
        PumpMessages();
    }
    // Clicks into the control as the user does; its Qt widget takes the focus.
    void ClickInto(CWnd& w) {
        CRect r;
        w.GetClientRect(&r);
        MouseClick(w, r.CenterPoint());
        PumpMessages();
    }
    void Clear() {
        dlg.notes.clear();
        for (auto& e : edits) e.focus.clear();
    }
    using Notes = std::vector<std::pair<int, UINT>>;
    using Focus = std::vector<std::pair<UINT, HWND>>;

    cNoteDlg dlg;
    cFocusEdit edits[3];
};

} // namespace

TEST_F(FocusTest, LeavingForAWidgetThatIsNotOursLosesTheFocusAtOnce) {
    ClickInto(edits[0]);
    ASSERT_EQ(CWnd::GetFocus(), &edits[0]);

    // A Qt widget of its own laid into our window: the click that gives it the keys takes our focus.
    auto* bare = new QLineEdit(WidgetOf(dlg));
    bare->setGeometry(160, 10, 60, 22);
    bare->show();
    Clear();
    MouseClick(dlg, {170, 20});
    EXPECT_EQ(QApplication::focusWidget(), bare);
    EXPECT_EQ(edits[0].focus, (Focus{{WM_KILLFOCUS, nullptr}})) << "at the click, no other window";
    EXPECT_EQ(dlg.notes, (Notes{{1, EN_KILLFOCUS}}));
    EXPECT_EQ(CWnd::GetFocus(), nullptr);

    // Back by a click: the edit gets the focus from no window.
    Clear();
    ClickInto(edits[1]);
    EXPECT_EQ(edits[1].focus, (Focus{{WM_SETFOCUS, nullptr}}));
    EXPECT_EQ(dlg.notes, (Notes{{2, EN_SETFOCUS}}));

    // A pop-up menu takes the keys while it is open, not the focus.
    Clear();
    QMenu menu(WidgetOf(dlg));
    menu.addAction(QStringLiteral("Item"));
    menu.popup(QPoint(200, 200));
    ASSERT_TRUE(PumpUntil([&] { return QApplication::activePopupWidget() == &menu; }));
    EXPECT_TRUE(edits[1].focus.empty());
    EXPECT_EQ(CWnd::GetFocus(), &edits[1]);
    menu.close();
}

TEST_F(FocusTest, HidingOrDisablingTheFocusedWindowMovesTheFocusOn) {
    // In a dialog it goes to the next tab stop, which has the keys from then on.
    struct S_Case {
        const char* what;
        int from, to;
        void (*act)(CWnd&);
    };
    const S_Case cases[] = {
        {"hidden", 0, 1, [](CWnd& w) { w.ShowWindow(SW_HIDE); }},
        {"disabled", 1, 2, [](CWnd& w) { w.EnableWindow(FALSE); }},
        {"last one hidden: round to the first", 2, 0, [](CWnd& w) { w.ShowWindow(SW_HIDE); }},
    };
    for (const S_Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (auto& e : edits) {
            e.ShowWindow(SW_SHOW);
            e.EnableWindow(TRUE);
        }
        ClickInto(edits[c.from]);
        ASSERT_EQ(CWnd::GetFocus(), &edits[c.from]);
        Clear();
        c.act(edits[c.from]);
        EXPECT_EQ(edits[c.from].focus, (Focus{{WM_KILLFOCUS, edits[c.to].m_hWnd}}));
        EXPECT_EQ(dlg.notes, (Notes{{1 + c.from, EN_KILLFOCUS}, {1 + c.to, EN_SETFOCUS}}));
        EXPECT_EQ(CWnd::GetFocus(), &edits[c.to]);
        EXPECT_EQ(QApplication::focusWidget(), WidgetOf(edits[c.to])->focusProxy());
    }

    // Outside a dialog it goes to the parent; a hidden top-level window leaves no window with it.
    for (auto& e : edits) e.ShowWindow(SW_SHOW);
    CWnd holder;
    ASSERT_TRUE(holder.Create(nullptr, L"", WS_VISIBLE, CRect(160, 0, 300, 100), &dlg, 10));
    cFocusEdit inner;
    ASSERT_TRUE(inner.Create(WS_VISIBLE | WS_TABSTOP, CRect(0, 0, 100, 22), &holder, 11));
    inner.SetFocus();
    inner.ShowWindow(SW_HIDE);
    EXPECT_EQ(inner.focus, (Focus{{WM_SETFOCUS, edits[0].m_hWnd}, {WM_KILLFOCUS, holder.m_hWnd}}));
    EXPECT_EQ(CWnd::GetFocus(), &holder);
    Clear();
    ClickInto(edits[0]);
    dlg.ShowWindow(SW_HIDE);
    EXPECT_EQ(edits[0].focus, (Focus{{WM_SETFOCUS, holder.m_hWnd}, {WM_KILLFOCUS, nullptr}}));
    EXPECT_EQ(CWnd::GetFocus(), nullptr);
}

TEST_F(FocusTest, AHiddenWindowOrOneInsideAHiddenWindowTakesNoFocus) {
    // As a window being hidden leaves its controls: one refocused from the focus loss (after a refused
    // value's message) would hold the focus out of sight. A window not shown yet takes it, as a dialog's
    // control does before the dialog appears.
    ClickInto(edits[0]);
    struct S_Case {
        const char* what;
        CWnd& hidden;
        CWnd& target;
    };
    CWnd holder;
    ASSERT_TRUE(holder.Create(nullptr, L"", WS_VISIBLE, CRect(160, 0, 300, 100), &dlg, 10));
    cFocusEdit inner;
    ASSERT_TRUE(inner.Create(WS_VISIBLE | WS_TABSTOP, CRect(0, 0, 100, 22), &holder, 11));
    const S_Case cases[] = {{"itself", edits[1], edits[1]}, {"its parent", holder, inner}};
    for (const S_Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.hidden.ShowWindow(SW_HIDE);
        Clear();
        c.target.SetFocus();
        EXPECT_EQ(CWnd::GetFocus(), &edits[0]);
        EXPECT_TRUE(edits[0].focus.empty());
        c.hidden.ShowWindow(SW_SHOW);
        c.target.SetFocus();
        EXPECT_EQ(CWnd::GetFocus(), &c.target);
        edits[0].SetFocus();
    }
    cFocusEdit fresh;
    ASSERT_TRUE(fresh.Create(WS_TABSTOP, CRect(0, 70, 100, 92), &holder, 12));
    fresh.SetFocus();
    EXPECT_EQ(CWnd::GetFocus(), &fresh) << "not shown yet";
}

TEST_F(FocusTest, ADisabledWindowOrOneInsideADisabledWindowTakesNoFocus) {
    // As a modal loop leaves the windows under it: neither a call nor Qt's own focus (its activation of the
    // window restores the last focus widget there) gives such a window the focus it would lose again.
    ClickInto(edits[0]);
    edits[1].EnableWindow(FALSE);
    Clear();
    edits[1].SetFocus();
    EXPECT_EQ(CWnd::GetFocus(), &edits[0]);
    dlg.EnableWindow(FALSE);
    ASSERT_EQ(CWnd::GetFocus(), nullptr);
    Clear();
    edits[2].SetFocus();
    WidgetOf(edits[2])->focusProxy()->setFocus(Qt::ActiveWindowFocusReason);
    PumpMessages();
    EXPECT_EQ(CWnd::GetFocus(), nullptr);
    EXPECT_TRUE(edits[2].focus.empty());
    EXPECT_TRUE(dlg.notes.empty());
    dlg.EnableWindow(TRUE);
    edits[2].SetFocus();
    EXPECT_EQ(CWnd::GetFocus(), &edits[2]);
}

TEST_F(FocusTest, AFocusGivenAfterAnActivationOutlastsIt) {
    // The program's window loses the activation (its focus is followed once the change is over), and the
    // program gives the focus to the edit before that: the edit keeps it, with no focus loss in between
    // (a refused value's edit would raise its message again).
    ClickInto(edits[0]);
    ASSERT_EQ(CWnd::GetFocus(), &edits[0]);
    Clear();
    QApplication::setActiveWindow(nullptr);
    ASSERT_EQ(QApplication::focusWidget(), nullptr);
    edits[0].SetFocus();
    PumpMessages();
    EXPECT_TRUE(edits[0].focus.empty());
    EXPECT_TRUE(dlg.notes.empty());
    EXPECT_EQ(CWnd::GetFocus(), &edits[0]);
}

TEST_F(FocusTest, EveryModalLoopGivesTheKeysBackWhereItFoundThem) {
    // The window that was active is active again, and the control that had the focus has it, for Qt too:
    // the next key reaches it. A file dialog is Qt's own window, which our focus never enters.
    struct S_Case {
        const char* what;
        std::function<void()> run;
    };
    const S_Case cases[] = {
        {"file dialog, Escape",
         [] {
             OnNextFileDialog(CancelFileDialog);
             CFileDialog d(TRUE);
             EXPECT_EQ(d.DoModal(), IDCANCEL);
         }},
        {"message box, Escape",
         [] {
             Script({[](CDialog& box) { KeyStroke(box, Qt::Key_Escape); }});
             AfxMessageBox(L"text");
         }},
        {"message box over a file dialog",
         [] {
             OnNextFileDialog([](CFileDialog& d) {
                 const auto fileDialogActive = [&] {
                     return QApplication::activeWindow() == d.GetDialogWidget();
                 };
                 ASSERT_TRUE(PumpUntil(fileDialogActive));
                 Script({[](CDialog& box) { KeyStroke(box, Qt::Key_Escape); }});
                 AfxMessageBox(L"inner");
                 // The inner loop gave the keys back to the file dialog, Qt's own window.
                 EXPECT_TRUE(PumpUntil(fileDialogActive));
                 EXPECT_EQ(CWnd::GetFocus(), nullptr);
                 CancelFileDialog(d);
             });
             CFileDialog d(TRUE);
             EXPECT_EQ(d.DoModal(), IDCANCEL);
         }},
        {"file dialog's own question whether to replace a file, No",
         [] {
             const S_TempFolder dir;
             const std::filesystem::path there = dir.path / "there.csv";
             std::ofstream(there) << "kept";
             OnNextFileDialog([&](CFileDialog& d) {
                 ASSERT_TRUE(PumpUntil([&] { return QApplication::activeWindow() == d.GetDialogWidget(); }));
                 AnswerQuestion(false);
                 ChooseFile(d, there.wstring());
                 // The dialog stays, with the keys in its name box again: the user types another name.
                 auto* name = d.GetFileDialog()->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
                 EXPECT_TRUE(PumpUntil([&] {
                     return QApplication::activeWindow() == d.GetDialogWidget() &&
                            QApplication::focusWidget() == name;
                 })) << "active "
                     << QApplication::activeWindow() << ", Qt's focus " << QApplication::focusWidget();
                 CancelFileDialog(d);
             });
             CFileDialog d(FALSE, L"csv", nullptr, OFN_OVERWRITEPROMPT, L"CSV (*.csv)|*.csv||");
             EXPECT_EQ(d.DoModal(), IDCANCEL);
         }},
    };
    for (const S_Case& c : cases) {
        SCOPED_TRACE(c.what);
        ClickInto(edits[1]);
        ASSERT_EQ(CWnd::GetFocus(), &edits[1]);
        c.run();
        QWidget* edit = WidgetOf(edits[1])->focusProxy();
        EXPECT_TRUE(PumpUntil([&] {
            return WidgetOf(dlg)->isActiveWindow() && QApplication::focusWidget() == edit;
        })) << "active "
            << QApplication::activeWindow() << ", Qt's focus " << QApplication::focusWidget();
        EXPECT_EQ(CWnd::GetFocus(), &edits[1]);
        // A key typed as the keyboard gives it: to the active window, and in it to the focus widget.
        edits[1].SetWindowText(L"1");
        QTest::keyClick(WidgetOf(dlg)->windowHandle(), Qt::Key_7, Qt::NoModifier);
        EXPECT_EQ(TextOf(edits[1]), L"17");
    }
}

TEST_F(FocusTest, AModalLoopThatFoundTheKeysInNoShownWindowGivesThemToItsOwner) {
    // A tool window of the dialog had the keys and was hidden, the window system's keyboard going with it
    // to no window; then a modal loop owned by the dialog, ended by Escape.
    S_DialogTemplate t;
    t.style = WS_POPUP | WS_CAPTION | WS_VISIBLE;
    t.cx = 100;
    t.cy = 60;
    t.caption = "tool";
    CDialog tool;
    ASSERT_TRUE(tool.CreateIndirect(t, &dlg));
    cFocusEdit inner;
    ASSERT_TRUE(inner.Create(WS_VISIBLE | WS_TABSTOP, CRect(10, 10, 90, 32), &tool, 1));
    inner.SetFocus();
    ASSERT_TRUE(PumpUntil([&] { return WidgetOf(tool)->isActiveWindow(); }));
    tool.ShowWindow(SW_HIDE);
    QApplication::setActiveWindow(nullptr);
    ASSERT_EQ(CWnd::GetFocus(), nullptr);

    struct cOwnedDlg : CDialog {
        cOwnedDlg(const S_DialogTemplate& t, CWnd* owner) {
            m_pTemplate = &t;
            m_pParentWnd = owner;
        }
    } box(t, &dlg);
    Script({[](CDialog& d) { KeyStroke(d, Qt::Key_Escape); }});
    EXPECT_EQ(box.DoModal(), IDCANCEL);
    EXPECT_TRUE(PumpUntil([&] { return WidgetOf(dlg)->isActiveWindow(); }))
        << "active " << QApplication::activeWindow();
    CWnd* focus = CWnd::GetFocus();
    EXPECT_TRUE(focus && (focus == &dlg || dlg.IsChild(focus))) << focus;
    tool.DestroyWindow();
}

TEST_F(FocusTest, AWindowAModalLoopDisabledPassesTheKeysToTheLoopsWindow) {
    // As on the desktop: the window under a modal loop's window, activated by the window system (a window
    // manager's focus that follows the pointer, a click with no window manager), gives the keys back to the
    // loop's window, and a key sent to it (the window under the pointer gets the keys when the manager
    // leaves the focus there) goes there too: Escape ends the loop.
    QWidget* under = WidgetOf(dlg);
    const auto isActive = [](QWidget* w) { return QApplication::activeWindow() == w; };
    // Whether the window under was activated: it passes the activation on at once.
    bool activated = false;
    cEventNote note(under, QEvent::WindowActivate, [&] { activated = true; });
    struct S_Case {
        const char* what;
        std::function<void(QWidget* loopWindow)> touch;
    };
    const S_Case cases[] = {
        {"activated",
         [&](QWidget* loopWindow) {
             activated = false;
             under->activateWindow();
             EXPECT_TRUE(PumpUntil([&] { return activated && isActive(loopWindow); }));
             QTest::keyClick(loopWindow->windowHandle(), Qt::Key_Escape);
         }},
        {"sent a key",
         [&](QWidget* loopWindow) {
             QTest::keyClick(under->windowHandle(), Qt::Key_Escape);
             if (!loopWindow->isVisible()) return;
             ADD_FAILURE() << "the key did not reach the message box";
             QTest::keyClick(loopWindow->windowHandle(), Qt::Key_Escape);
         }},
    };
    for (const S_Case& c : cases) {
        SCOPED_TRACE(c.what);
        ClickInto(edits[1]);
        Script({[&](CDialog& box) { c.touch(WidgetOf(box)); }});
        EXPECT_EQ(AfxMessageBox(L"text"), IDOK);
        EXPECT_TRUE(PumpUntil([&] { return isActive(under); }));
        EXPECT_EQ(CWnd::GetFocus(), &edits[1]);
    }
    // A file dialog, Qt's own window, takes the keys back the same way.
    OnNextFileDialog([&](CFileDialog& d) {
        QWidget* fileDialog = d.GetDialogWidget();
        ASSERT_TRUE(PumpUntil([&] { return isActive(fileDialog); }));
        activated = false;
        under->activateWindow();
        EXPECT_TRUE(PumpUntil([&] { return activated && isActive(fileDialog); }));
        CancelFileDialog(d);
    });
    CFileDialog d(TRUE);
    EXPECT_EQ(d.DoModal(), IDCANCEL);
}

TEST_F(FocusTest, AMenuBarEnteredByTheKeyboardLeavesTheFocusWhereItIs) {
    // As on the desktop: Alt takes the keys to the menu bar but leaves the focus with the edit (no focus
    // loss, which would apply a typed value); Escape, a click elsewhere in the window, or the window
    // activated again after the bar had the keys, gives them back to the edit.
    auto* bar = new QMenuBar(WidgetOf(dlg));
    bar->addMenu(QStringLiteral("&View"))->addAction(QStringLiteral("&Item"));
    bar->setGeometry(0, 0, 200, 20);
    bar->show();
    QWindow* window = WidgetOf(dlg)->windowHandle();
    QWidget* edit = WidgetOf(edits[1])->focusProxy();
    const auto enterBar = [&] {
        QTest::keyPress(window, Qt::Key_Alt, Qt::AltModifier);
        QTest::keyRelease(window, Qt::Key_Alt, Qt::NoModifier);
        return PumpUntil([&] { return QApplication::focusWidget() == bar; });
    };
    struct S_Case {
        const char* what;
        std::function<void()> leave;
    };
    const S_Case cases[] = {
        {"Escape", [&] { QTest::keyClick(window, Qt::Key_Escape); }},
        {"a click elsewhere",
         [&] {
             MouseClick(dlg, {190, 90});
         }},
        {"the window activated again",
         [&] {
             QApplication::setActiveWindow(nullptr);
             PumpMessages();
             QApplication::setActiveWindow(WidgetOf(dlg));
         }},
    };
    for (const S_Case& c : cases) {
        SCOPED_TRACE(c.what);
        ClickInto(edits[1]);
        Clear();
        ASSERT_TRUE(enterBar());
        EXPECT_EQ(CWnd::GetFocus(), &edits[1]);
        EXPECT_TRUE(edits[1].focus.empty());
        c.leave();
        EXPECT_TRUE(PumpUntil([&] { return QApplication::focusWidget() == edit; }))
            << "Qt's focus " << QApplication::focusWidget();
        EXPECT_EQ(CWnd::GetFocus(), &edits[1]);
        edits[1].SetWindowText(L"1");
        QTest::keyClick(window, Qt::Key_7);
        EXPECT_EQ(TextOf(edits[1]), L"17");
    }
    delete bar;
}
