// Dialogs from the program's templates, driven modally through real Qt input; controls' notification
// rules; dialog data exchange; the system message box's buttons, icons and answers.
#include "app/winapp.h"
#include "sys/module.h"
#include "sys/utf8.h"
#include "ui/ctl_edit.h"
#include "ui/ctl_list.h"
#include "ui/dialog.h"
#include "ui/screen.h"
#include "ui/testing.h"

#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QFont>
#include <QFontMetrics>
#include <QFontMetricsF>
#include <QImage>
#include <QLabel>
#include <QMouseEvent>
#include <QPalette>
#include <QProxyStyle>
#include <QStringList>
#include <QStyle>
#include <QWindow>
#include <Qt>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

using namespace vaztest;

namespace {

constexpr UINT kLanguageTemplate = 144;
constexpr UINT kMessageTemplate = 152;
constexpr UINT kAboutTemplate = 156;
constexpr int kLanguageList = 1053;

CRect ChildRect(const CDialog& dlg, int id) {
    CRect r;
    dlg.GetDlgItem(id)->GetWindowRect(&r);
    dlg.ScreenToClient(&r);
    return r;
}

// A dialog of template 144 that records its combo box's notifications.
class cListDialog : public CDialog {
public:
    cListDialog() : CDialog(kLanguageTemplate) {}
    CComboBox m_list;
    int m_selChanges = 0;
    int m_commands = 0;
    std::wstring m_okText = L"Fine";

protected:
    void DoDataExchange(CDataExchange* pDX) override {
        DDX_Control(pDX, kLanguageList, m_list);
        DDX_Text(pDX, IDOK, m_okText);
    }
    BOOL OnInitDialog() override {
        CDialog::OnInitDialog();
        for (const wchar_t* s : {L"English", L"German", L"French"}) m_list.AddString(s);
        m_list.SetCurSel(1);
        SetDlgItemText(IDCANCEL, L"Stop");
        return TRUE;
    }
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override {
        if (HIWORD(wParam) != BN_CLICKED) ++m_commands;
        return CDialog::OnCommand(wParam, lParam);
    }
    void OnSelChange() { ++m_selChanges; }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(cListDialog, CDialog)
ON_CBN_SELCHANGE(kLanguageList, OnSelChange)
END_MESSAGE_MAP()

// Clicks item i of the open drop-down list, as the user does.
void ClickDroppedItem(int i) {
    QWidget* popup = QApplication::activePopupWidget();
    ASSERT_NE(popup, nullptr);
    auto* view = popup->findChild<QAbstractItemView*>();
    ASSERT_NE(view, nullptr);
    QPoint p = view->visualRect(view->model()->index(i, 0)).center();
    QPointF global = view->viewport()->mapToGlobal(QPointF(p));
    QMouseEvent move(QEvent::MouseMove, QPointF(p), global, Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(view->viewport(), &move);
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(p), global, Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QCoreApplication::sendEvent(view->viewport(), &press);
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(p), global, Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QCoreApplication::sendEvent(view->viewport(), &release);
    PumpMessages();
}

} // namespace

TEST(DialogUnits, EachEdgeIsConvertedAndRounded) {
    struct S_Case {
        RECT units;
        CSize base;
        CRect pixels;
    };
    const S_Case cases[] = {
        {{0, 0, 4, 8}, {6, 13}, {0, 0, 6, 13}},
        {{1, 1, 2, 2}, {6, 13}, {2, 2, 3, 3}}, // 1.5 -> 2, 3; 1.625 -> 2, 3.25 -> 3: width 1, not 2
        {{129, 7, 179, 21}, {6, 13}, {194, 11, 269, 34}}, // OK button of template 144
        {{-3, -5, 3, 5}, {7, 16}, {-5, -10, 5, 10}},
    };
    for (const S_Case& c : cases) EXPECT_EQ(DialogUnitsToPixels(c.units, c.base), c.pixels);
}

TEST(Dialog, TemplateLayoutFollowsTheFontsBaseUnits) {
    CDialog dlg(kLanguageTemplate);
    ASSERT_TRUE(dlg.Create(kLanguageTemplate));
    CSize base = dlg.GetBaseUnits();
    EXPECT_EQ(base, GetFontBaseUnits(GetDefaultControlFont())) << "MS Shell Dlg 8 is the default font";
    EXPECT_EQ(base, CSize(6, 13)) << "the layouts' own base units, whatever the stand-in font measures";
    EXPECT_GE(base.cx, 5);
    EXPECT_LE(base.cx, 7);
    EXPECT_GE(base.cy, 12);
    EXPECT_LE(base.cy, 15);
    CRect client;
    dlg.GetClientRect(&client);
    EXPECT_EQ(client.Size(), DialogUnitsToPixels(CRect(0, 0, 186, 49), base).Size());
    EXPECT_EQ(ChildRect(dlg, IDOK), DialogUnitsToPixels(CRect(129, 7, 179, 21), base));
    EXPECT_EQ(ChildRect(dlg, IDCANCEL), DialogUnitsToPixels(CRect(129, 24, 179, 38), base));
    // The closed combo box is one line high, whatever the template's 173 units of list room.
    CRect combo = ChildRect(dlg, kLanguageList);
    EXPECT_EQ(combo.TopLeft(), DialogUnitsToPixels(CRect(12, 6, 114, 179), base).TopLeft());
    EXPECT_LT(combo.Height(), 30);
    EXPECT_EQ(dlg.GetDlgItemText(IDCANCEL), L"Cancel");
    std::wstring caption(32, L'\0');
    caption.resize(static_cast<std::size_t>(dlg.GetWindowText(caption.data(), 32)));
    EXPECT_EQ(caption, L"Language");
    EXPECT_EQ(LOWORD(dlg.GetDefID()), IDOK);
    dlg.DestroyWindow();
}

TEST(Dialog, ModalAnswersFromButtonsAndKeys) {
    struct S_Case {
        const char* what;
        std::function<void(CDialog&)> act;
        INT_PTR expected;
    };
    const S_Case cases[] = {
        {"click OK", [](CDialog& d) { EXPECT_TRUE(ClickDlgItem(d, IDOK)); }, IDOK},
        {"click Cancel", [](CDialog& d) { EXPECT_TRUE(ClickDlgItem(d, IDCANCEL)); }, IDCANCEL},
        {"Escape", [](CDialog& d) { KeyStroke(d, Qt::Key_Escape); }, IDCANCEL},
        {"Return: the default button", [](CDialog& d) { KeyStroke(d, Qt::Key_Return); }, IDOK},
        {"Return on the focused Cancel",
         [](CDialog& d) {
             d.GetDlgItem(IDCANCEL)->SetFocus();
             KeyStroke(*d.GetDlgItem(IDCANCEL), Qt::Key_Return);
         },
         IDCANCEL},
        {"press, leave, release outside: no click",
         [](CDialog& d) {
             CWnd* ok = d.GetDlgItem(IDOK);
             MousePress(*ok, {5, 5});
             MouseMove(*ok, {-20, 5});
             MouseRelease(*ok, {-20, 5});
             EXPECT_TRUE(d.IsWindowVisible());
             EXPECT_TRUE(ClickDlgItem(d, IDCANCEL));
         },
         IDCANCEL},
    };
    for (const S_Case& c : cases) {
        CDialog dlg(kLanguageTemplate);
        Script({c.act});
        EXPECT_EQ(dlg.DoModal(), c.expected) << c.what;
        EXPECT_EQ(dlg.m_hWnd, nullptr) << c.what;
        EXPECT_EQ(CDialog::GetModalDialog(), nullptr);
    }
}

TEST(Dialog, ModalDisablesItsOwnerAndFailsWithoutTemplate) {
    CWnd owner;
    ASSERT_TRUE(owner.CreateEx(0, nullptr, L"owner", WS_VISIBLE, 10, 10, 200, 100, nullptr, nullptr));
    CDialog dlg(kAboutTemplate, &owner);
    bool ownerEnabled = true;
    Script({[&](CDialog& d) {
        ownerEnabled = owner.IsWindowEnabled();
        d.EndDialog(42);
    }});
    EXPECT_EQ(dlg.DoModal(), 42);
    EXPECT_FALSE(ownerEnabled);
    EXPECT_TRUE(owner.IsWindowEnabled());
    owner.DestroyWindow();

    CDialog missing(4321);
    EXPECT_EQ(missing.DoModal(), -1);
}

// A modal dialog from a template in memory.
class cTemplateDlg : public CDialog {
public:
    cTemplateDlg(const S_DialogTemplate& t, CWnd* parent) {
        m_pTemplate = &t;
        m_pParentWnd = parent;
    }
};

TEST(Dialog, ADialogOpensWhollyOnTheWorkArea) {
    // Centred over its owner, or where its template puts it, unless that would take it past an edge of the
    // work area: then as far in as it must go.
    CRect work;
    ASSERT_TRUE(GetScreenWorkArea(&work));
    CWnd owner;
    ASSERT_TRUE(owner.CreateEx(0, nullptr, L"owner", WS_VISIBLE, work.right - 100, work.bottom - 80, 600, 400,
                               nullptr, nullptr));
    S_DialogTemplate t;
    t.style = WS_POPUP | WS_CAPTION;
    t.cx = 200;
    t.cy = 120;
    t.caption = "placed";
    struct S_Case {
        const char* what;
        short x, y;
        bool modal;
    };
    const S_Case cases[] = {
        {"modal, centred over the owner", 0, 0, true},
        {"modeless, centred over the owner", 0, 0, false},
        {"modeless, placed by its template past the corner", 2000, 2000, false},
    };
    for (const S_Case& c : cases) {
        SCOPED_TRACE(c.what);
        t.x = c.x;
        t.y = c.y;
        CDialog dlg;
        CRect r;
        if (c.modal) {
            cTemplateDlg modal(t, &owner);
            Script({[&](CDialog& d) {
                d.GetWindowRect(&r);
                d.EndDialog(IDOK);
            }});
            modal.DoModal();
        } else {
            ASSERT_TRUE(dlg.CreateIndirect(t, &owner));
            dlg.GetWindowRect(&r);
        }
        EXPECT_EQ(r.right, work.right) << r.left << "," << r.top;
        EXPECT_EQ(r.bottom, work.bottom);
        EXPECT_GT(r.Width(), 100);
    }
    owner.DestroyWindow();
}

// A dialog that shows only after the script's first ticks (a loaded machine, a sanitizer build) is still
// driven: the script waits for it.
TEST(Dialog, ScriptWaitsForADialogThatShowsLate) {
    Script({[](CDialog& d) { d.EndDialog(42); }});
    static int ticks;
    ticks = 0;
    const UINT_PTR counter = SetTimer(nullptr, 0, 10, [](HWND, UINT, UINT_PTR, DWORD) { ++ticks; });
    EXPECT_TRUE(PumpUntil([] { return ticks >= 3; })) << "the script's first ticks found no dialog";
    KillTimer(nullptr, counter);
    static CDialog* late;
    CDialog dlg(kAboutTemplate);
    late = &dlg;
    // Bounds a failure: a script that gave up would leave the dialog up for good.
    const UINT_PTR bound = SetTimer(nullptr, 0, 30000, [](HWND, UINT, UINT_PTR id, DWORD) {
        KillTimer(nullptr, id);
        if (late->m_hWnd) late->EndDialog(-2);
    });
    EXPECT_EQ(dlg.DoModal(), 42);
    KillTimer(nullptr, bound);
}

// A top-level window counting the clicks and closes that reach it.
class cCountingWnd : public CWnd {
public:
    int m_clicks = 0, m_closes = 0;

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        if (message == WM_LBUTTONDOWN) ++m_clicks;
        if (message == WM_CLOSE) return ++m_closes, 0;
        return CWnd::WindowProc(message, wParam, lParam);
    }
};

TEST(Dialog, AModalLoopDisablesEveryOtherTopLevelWindowWhateverItsOwnerAndOnlyForItsTime) {
    CWinApp app(L"modal");
    cCountingWnd main;
    CWnd tool, off;
    ASSERT_TRUE(main.CreateEx(0, nullptr, L"main", WS_VISIBLE, 10, 10, 300, 200, nullptr, nullptr));
    ASSERT_TRUE(tool.CreateEx(0, nullptr, L"tool", WS_VISIBLE | WS_POPUP, 40, 40, 100, 80, main, nullptr));
    ASSERT_TRUE(off.CreateEx(0, nullptr, L"off", WS_VISIBLE, 400, 10, 100, 80, nullptr, nullptr));
    off.EnableWindow(FALSE); // disabled before: stays so
    CEdit edit;
    ASSERT_TRUE(edit.Create(WS_CHILD | WS_VISIBLE | WS_TABSTOP, CRect(10, 120, 200, 140), &main, 5));
    app.m_pMainWnd = &main;

    std::vector<int> during, nested;
    HWND owner = nullptr, boxOwner = nullptr;
    bool transient = false;
    Script({
        [&](CDialog& d) {
            during = {main.IsWindowEnabled(), tool.IsWindowEnabled(), off.IsWindowEnabled(),
                      d.IsWindowEnabled()};
            owner = ::GetParent(d);
            transient = WidgetOf(d)->windowHandle()->transientParent() == WidgetOf(main)->windowHandle();
            // The main window and its control take no click, key or close.
            MouseClick(main, {20, 20});
            MouseClick(edit, {5, 5});
            KeyStroke(edit, Qt::Key_A);
            KeyPress(edit, Qt::Key_B, L"b");
            WidgetOf(main)->close();
            PumpMessages();
            // A box from the dialog is owned by it and disables it in turn.
            AfxMessageBox(L"inner", MB_OK);
            nested.push_back(d.IsWindowEnabled());
            d.EndDialog(IDOK);
        },
        [&](CDialog& box) {
            boxOwner = ::GetParent(box);
            nested.push_back(CDialog::GetModalDialog() == &box);
            nested.push_back(::IsWindowEnabled(owner));
            nested.push_back(::IsWindowEnabled(boxOwner));
            KeyStroke(box, Qt::Key_Return);
        },
    });
    CDialog dlg(kAboutTemplate); // no parent
    EXPECT_EQ(dlg.DoModal(), IDOK);
    EXPECT_EQ(during, (std::vector<int>{FALSE, FALSE, FALSE, TRUE}));
    EXPECT_EQ(owner, main.m_hWnd) << "a dialog without a parent is the main window's";
    EXPECT_TRUE(transient) << "and kept above it";
    EXPECT_NE(boxOwner, nullptr);
    EXPECT_NE(boxOwner, main.m_hWnd) << "the box belongs to the dialog under it";
    EXPECT_EQ(nested, (std::vector<int>{TRUE, FALSE, FALSE, TRUE}));
    EXPECT_EQ(main.m_clicks, 0);
    EXPECT_EQ(main.m_closes, 0);
    EXPECT_EQ(TextOf(edit), L"");
    EXPECT_TRUE(main.IsWindowEnabled());
    EXPECT_TRUE(tool.IsWindowEnabled());
    EXPECT_FALSE(off.IsWindowEnabled());
    // Enabled again, the window takes the same input.
    MouseClick(main, {20, 20});
    KeyPress(edit, Qt::Key_B, L"b");
    PumpMessages();
    EXPECT_EQ(main.m_clicks, 1);
    EXPECT_EQ(TextOf(edit), L"b");
    app.m_pMainWnd = nullptr;
}

TEST(Dialog, ComboNotifiesOnlyOnUserAction) {
    cListDialog dlg;
    std::vector<int> seen;
    Script({
        [&](CDialog&) {
            // The program's own AddString, SetCurSel and SetDlgItemText sent nothing.
            seen.push_back(dlg.m_selChanges);
            seen.push_back(dlg.m_commands);
            EXPECT_EQ(dlg.GetDlgItemText(IDOK), L"Fine") << "DDX_Text filled the control";
            EXPECT_EQ(dlg.m_list.GetCurSel(), 1);
            dlg.m_list.SetFocus();
            KeyStroke(dlg.m_list, Qt::Key_Down); // user: next item
            seen.push_back(dlg.m_list.GetCurSel());
            seen.push_back(dlg.m_selChanges);
            KeyStroke(dlg.m_list, Qt::Key_Down); // already the last: no change, no notification
            seen.push_back(dlg.m_selChanges);
        },
        [&](CDialog&) {
            CRect r;
            dlg.m_list.GetClientRect(&r);
            MousePress(dlg.m_list, r.CenterPoint());
            MouseRelease(dlg.m_list, r.CenterPoint());
            ASSERT_TRUE(dlg.m_list.GetDroppedState());
            ClickDroppedItem(0);
            seen.push_back(dlg.m_list.GetDroppedState());
            seen.push_back(dlg.m_list.GetCurSel());
            seen.push_back(dlg.m_selChanges);
        },
        [&](CDialog&) {
            // Escape with the list dropped closes the list only; the next one ends the dialog.
            dlg.m_list.ShowDropDown(TRUE);
            KeyStroke(dlg.m_list, Qt::Key_Escape);
            seen.push_back(dlg.m_list.GetDroppedState());
            seen.push_back(dlg.IsWindowVisible());
            KeyStroke(dlg.m_list, Qt::Key_Escape);
        },
    });
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
    EXPECT_EQ(seen, (std::vector<int>{0, 0, 2, 1, 1, 0, 0, 2, 0, 1}));
}

TEST(Dialog, UpdateDataReadsControlsAndRefusesBadNumbers) {
    struct cNumberDialog : public CDialog {
        cNumberDialog() : CDialog(kLanguageTemplate) {}
        int m_value = 17;
        std::wstring m_text;
        void DoDataExchange(CDataExchange* pDX) override {
            DDX_Text(pDX, IDCANCEL, m_value);
            DDX_Text(pDX, IDOK, m_text);
        }
    } dlg;
    std::vector<std::wstring> texts;
    std::vector<int> results;
    Script({
        [&](CDialog&) {
            texts.push_back(dlg.GetDlgItemText(IDCANCEL));
            dlg.SetDlgItemText(IDCANCEL, L" -42 ");
            dlg.SetDlgItemText(IDOK, L"typed");
            results.push_back(dlg.UpdateData(TRUE));
            results.push_back(dlg.m_value);
            texts.push_back(dlg.m_text);
            dlg.SetDlgItemText(IDCANCEL, L"12x");
            // The refusal shows a message box: answer it from the next step.
            results.push_back(dlg.UpdateData(TRUE));
            results.push_back(dlg.m_value);
            dlg.EndDialog(IDOK);
        },
        [&](CDialog& box) {
            texts.push_back(box.GetDlgItemText(0xFFFF));
            KeyStroke(box, Qt::Key_Return);
        },
    });
    dlg.DoModal();
    EXPECT_EQ(texts, (std::vector<std::wstring>{L"17", L"typed", L"Please enter a whole number."}));
    EXPECT_EQ(results, (std::vector<int>{TRUE, -42, FALSE, -42}));
}

TEST(Dialog, TextIsWrittenToAControlOnlyWhenItDiffers) {
    // Writing the same text again would put the caret back at the start and drop the user's selection.
    constexpr int kEditId = 4000;
    struct cEditDialog : public CDialog {
        cEditDialog() : CDialog(kLanguageTemplate) {}
        std::wstring m_text = L"20.0";
        void DoDataExchange(CDataExchange* pDX) override { DDX_Text(pDX, kEditId, m_text); }
    } dlg;
    ASSERT_TRUE(dlg.Create(kLanguageTemplate));
    CEdit edit;
    ASSERT_TRUE(edit.Create(WS_CHILD | WS_VISIBLE | ES_AUTOHSCROLL, CRect(4, 4, 80, 24), &dlg, kEditId));
    edit.SetWindowText(L"20.0");
    edit.SetSel(1, 3);
    int start = 0, end = 0;
    dlg.UpdateData(FALSE);
    edit.GetSel(start, end);
    EXPECT_EQ(std::make_pair(start, end), std::make_pair(1, 3)) << "same text: selection kept";
    dlg.m_text = L"21.5";
    dlg.UpdateData(FALSE);
    EXPECT_EQ(dlg.GetDlgItemText(kEditId), L"21.5");
    dlg.DestroyWindow();
}

TEST(MessageBox, ButtonsIconsAndAnswers) {
    const LPCTSTR none = nullptr;
    struct S_Case {
        UINT type;
        std::vector<int> buttons;
        LPCTSTR icon;
        int escape; // the answer to Escape; 0: Escape does nothing
    };
    const S_Case cases[] = {
        {MB_OK, {IDOK}, none, IDOK},
        {MB_OKCANCEL | MB_ICONHAND, {IDOK, IDCANCEL}, IDI_HAND, IDCANCEL},
        {MB_ABORTRETRYIGNORE | MB_ICONQUESTION, {IDABORT, IDRETRY, IDIGNORE}, IDI_QUESTION, 0},
        {MB_YESNOCANCEL | MB_ICONEXCLAMATION, {IDYES, IDNO, IDCANCEL}, IDI_EXCLAMATION, IDCANCEL},
        {MB_YESNO | MB_ICONASTERISK, {IDYES, IDNO}, IDI_ASTERISK, 0},
        {MB_RETRYCANCEL, {IDRETRY, IDCANCEL}, none, IDCANCEL},
        {7, {IDOK}, none, IDOK},
    };
    const std::vector<int> all = {IDOK, IDCANCEL, IDABORT, IDRETRY, IDIGNORE, IDYES, IDNO};
    for (const S_Case& c : cases) {
        for (int pressed : c.buttons) {
            std::vector<int> shown;
            HICON icon = nullptr;
            std::wstring caption, text;
            Script({[&](CDialog& box) {
                for (int id : all)
                    if (CWnd* b = box.GetDlgItem(id); b && b->IsWindowVisible()) shown.push_back(id);
                if (auto* s = dynamic_cast<CStatic*>(box.GetDlgItem(kMessageBoxIconId))) icon = s->GetIcon();
                caption.resize(64);
                caption.resize(static_cast<std::size_t>(box.GetWindowText(caption.data(), 64)));
                text = box.GetDlgItemText(0xFFFF);
                EXPECT_TRUE(ClickDlgItem(box, pressed));
            }});
            EXPECT_EQ(AfxMessageBox(L"Error loading:\nDEZ US.so", c.type), pressed) << c.type;
            std::vector<int> want = c.buttons;
            std::sort(want.begin(), want.end());
            std::sort(shown.begin(), shown.end());
            EXPECT_EQ(shown, want) << c.type;
            EXPECT_EQ(icon, c.icon ? LoadIcon(nullptr, c.icon) : nullptr) << c.type;
            EXPECT_EQ(caption, L"Revuziz Odevud");
            EXPECT_EQ(text, L"Error loading:\nDEZ US.so");
        }
        // Escape: the Cancel answer, OK in an OK box, nothing where neither exists (then the last button).
        Script({[&](CDialog& box) { KeyStroke(box, Qt::Key_Escape); },
                [&](CDialog& box) { EXPECT_TRUE(ClickDlgItem(box, c.buttons.back())); }});
        EXPECT_EQ(AfxMessageBox(L"x", c.type), c.escape ? c.escape : c.buttons.back()) << c.type;
        ClearScript();
    }
}

TEST(MessageBox, ReturnPressesTheDefaultButton) {
    Script({[](CDialog& box) { KeyStroke(box, Qt::Key_Return); }});
    EXPECT_EQ(AfxMessageBox(L"Save?", MB_YESNOCANCEL | MB_DEFBUTTON2), IDNO);
    Script({[](CDialog& box) { KeyStroke(box, Qt::Key_Return); }});
    EXPECT_EQ(AfxMessageBox(L"Save?", MB_YESNO), IDYES);
}

// A dialog of its own template: an edit, then the push buttons Yes, No, OK (the default) and Cancel; a
// button ends it with its id.
class cButtonsDialog : public CDialog {
public:
    static constexpr int kEditId = 100;
    static constexpr int kButtons[] = {IDYES, IDNO, IDOK, IDCANCEL};
    cButtonsDialog() {
        m_template.style = WS_POPUP | WS_CAPTION;
        m_template.cx = 230, m_template.cy = 50;
        m_template.caption = "Buttons";
        S_DialogControl edit;
        edit.className = "Edit";
        edit.id = kEditId;
        edit.style = WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_BORDER;
        edit.x = 7, edit.y = 7, edit.cx = 100, edit.cy = 12;
        m_template.controls.push_back(edit);
        std::int16_t x = 7;
        for (int id : kButtons) {
            S_DialogControl b;
            b.className = "Button";
            b.id = id;
            b.text = id == IDYES ? "Yes" : id == IDNO ? "No" : id == IDOK ? "OK" : "Cancel";
            b.style = WS_CHILD | WS_VISIBLE | WS_TABSTOP | (id == IDOK ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON);
            b.x = x, b.y = 28, b.cx = 50, b.cy = 14;
            m_template.controls.push_back(b);
            x += 54;
        }
        m_pTemplate = &m_template;
    }

protected:
    BOOL OnCommand(WPARAM wParam, LPARAM) override {
        if (HIWORD(wParam) == BN_CLICKED) EndDialog(LOWORD(wParam));
        return TRUE;
    }

private:
    S_DialogTemplate m_template;
};

// The push buttons drawn as the default: their style, and a dark frame at their edge.
std::vector<int> FramedButtons(CDialog& dlg) {
    std::vector<int> framed;
    for (int id : cButtonsDialog::kButtons) {
        CWnd* b = dlg.GetDlgItem(id);
        const bool style = b && (b->GetStyle() & BS_TYPEMASK) == BS_DEFPUSHBUTTON;
        const bool drawn = b && RenderedPixel(*b, 0, 5) == GetSysColor(COLOR_WINDOWFRAME);
        EXPECT_EQ(style, drawn) << "button " << id << " drawn as its style says";
        if (style) framed.push_back(id);
    }
    return framed;
}

// The default frame follows Tab across the push buttons, Return presses the framed button, and the frame
// comes back to the dialog's default when the focus goes to the edit, by Tab or by the program.
TEST(Dialog, DefaultFrameFollowsTheFocusAndReturnPressesTheFramedButton) {
    struct S_Step {
        int focus;  // after k Tabs from the edit
        int framed; // the one button drawn as the default
    };
    const S_Step steps[] = {
        {cButtonsDialog::kEditId, IDOK}, {IDYES, IDYES}, {IDNO, IDNO}, {IDOK, IDOK}, {IDCANCEL, IDCANCEL},
        {cButtonsDialog::kEditId, IDOK}};
    for (std::size_t k = 0; k < std::size(steps); ++k) {
        SCOPED_TRACE(k);
        cButtonsDialog dlg;
        std::vector<std::vector<int>> framed;
        std::vector<int> focus, defIds;
        Script({[&](CDialog& d) {
            for (std::size_t i = 0;; ++i) {
                PumpMessages();
                CWnd* f = CWnd::GetFocus();
                focus.push_back(f ? f->GetDlgCtrlID() : 0);
                framed.push_back(FramedButtons(d));
                defIds.push_back(LOWORD(d.GetDefID()));
                if (i == k) break;
                KeyStroke(d, Qt::Key_Tab);
            }
            KeyStroke(d, Qt::Key_Return);
        }});
        EXPECT_EQ(dlg.DoModal(), steps[k].framed) << "Return presses the framed button";
        ASSERT_EQ(framed.size(), k + 1);
        for (std::size_t i = 0; i <= k; ++i) {
            EXPECT_EQ(focus[i], steps[i].focus) << i;
            EXPECT_EQ(framed[i], std::vector<int>{steps[i].framed}) << i;
            EXPECT_EQ(defIds[i], IDOK) << "the dialog's own default stays";
        }
    }
    // The program moves the focus from a button to the edit, and sets another default.
    cButtonsDialog dlg;
    std::vector<int> toEdit, newDefault, onButton;
    Script({[&](CDialog& d) {
        KeyStroke(d, Qt::Key_Tab);
        d.GetDlgItem(cButtonsDialog::kEditId)->SetFocus();
        toEdit = FramedButtons(d);
        d.SetDefID(IDCANCEL);
        newDefault = FramedButtons(d);
        d.GetDlgItem(IDNO)->SetFocus();
        d.SetDefID(IDOK);
        onButton = FramedButtons(d);
        d.GetDlgItem(cButtonsDialog::kEditId)->SetFocus();
        KeyStroke(d, Qt::Key_Return);
    }});
    EXPECT_EQ(dlg.DoModal(), IDOK);
    EXPECT_EQ(toEdit, std::vector<int>{IDOK});
    EXPECT_EQ(newDefault, std::vector<int>{IDCANCEL});
    EXPECT_EQ(onButton, std::vector<int>{IDNO}) << "the focused button keeps the frame";
}

// The system box: the default button (MB_DEFBUTTONn) holds the focus and the frame, which Tab moves on.
TEST(MessageBox, DefaultFrameFollowsTab) {
    std::vector<int> framed;
    Script({[&](CDialog& box) {
        for (int i = 0; i < 3; ++i) {
            PumpMessages();
            for (int id : {IDYES, IDNO, IDCANCEL})
                if (CWnd* b = box.GetDlgItem(id); b && (b->GetStyle() & BS_TYPEMASK) == BS_DEFPUSHBUTTON)
                    framed.push_back(id);
            if (i < 2) KeyStroke(box, Qt::Key_Tab);
        }
        KeyStroke(box, Qt::Key_Return);
    }});
    EXPECT_EQ(AfxMessageBox(L"Save?", MB_YESNOCANCEL | MB_DEFBUTTON2), IDYES);
    EXPECT_EQ(framed, (std::vector<int>{IDNO, IDCANCEL, IDYES}));
}

// How a message box's text field shows its text: the lines of its text as the field lays them out and
// paints them, against the lines the box broke.
struct S_ShownLines {
    QStringList lines;  // the text's own lines
    int width = 0;      // the field's room for a line
    int laidOut = 0;    // lines the field lays the text out in (by its own painting flags)
    int inkBottom = 0;  // the lowest row with text ink, +1
    int textBottom = 0; // where the ink of the text's own lines may end (with an antialiased row)
};

// The Qt label that shows a text static.
QLabel* LabelOf(const CWnd& field) {
    QWidget* w = WidgetOf(field);
    return w ? w->findChild<QLabel*>() : nullptr;
}

S_ShownLines ShownLines(CWnd& field) {
    S_ShownLines s;
    QLabel* label = LabelOf(field);
    if (!label) return s;
    const QString text = label->text();
    s.lines = text.split(QLatin1Char('\n'));
    const QRect room = label->contentsRect();
    s.width = room.width();
    const QFontMetrics fm(label->font());
    const int flags = static_cast<int>(label->alignment()) | (label->wordWrap() ? Qt::TextWordWrap : 0);
    s.laidOut = (fm.boundingRect(room, flags, text).height() + fm.lineSpacing() / 2) / fm.lineSpacing();
    s.textBottom = fm.boundingRect(room, static_cast<int>(label->alignment()), text).bottom() + 2;
    const QImage shown = label->grab().toImage();
    for (int y = 0; y < shown.height(); ++y)
        for (int x = 0; x < shown.width(); ++x)
            if (qGray(shown.pixel(x, y)) < 128) s.inkBottom = y + 1;
    return s;
}

// The box breaks its text once, at the width it shows it in: every line fits, none could have taken the
// next word, and the field shows exactly those lines (no line left with a word over from a second,
// narrower break). The texts put a line's end within a pixel of the width, on either side.
TEST(MessageBox, TextIsBrokenOnceAtTheWidthItIsShownIn) {
    CDialog dlg(kMessageTemplate);
    ASSERT_TRUE(dlg.Create(kMessageTemplate));
    dlg.ShowWindow(SW_SHOW);
    PumpMessages();
    CWnd* field = dlg.GetDlgItem(2026);
    ASSERT_NE(field, nullptr);
    const QLabel* label = LabelOf(*field);
    ASSERT_NE(label, nullptr);
    const QFontMetricsF fm(label->font());
    int nearTheEdge = 0;
    for (wchar_t letter : {L'a', L'i', L'm', L'w'})
        for (std::size_t n = 1; n <= 40; ++n) {
            const std::wstring text = L"Failed to open document \"/tmp/" + std::wstring(n, letter) +
                                      L"/pipe.dez\": The name is a device, pipe or socket, not a file.";
            SCOPED_TRACE(Utf8FromWide(text));
            FitMessageBoxText(dlg, 2026, text);
            PumpMessages();
            const S_ShownLines s = ShownLines(*field);
            ASSERT_GT(s.width, 0);
            EXPECT_EQ(s.laidOut, static_cast<int>(s.lines.size())) << label->text().toStdString();
            EXPECT_LE(s.inkBottom, s.textBottom) << "no line painted below";
            for (qsizetype i = 0; i < s.lines.size(); ++i) {
                const qreal w = fm.horizontalAdvance(s.lines[i]);
                EXPECT_LE(w, s.width) << s.lines[i].toStdString();
                nearTheEdge += w > s.width - 1;
                if (i + 1 == s.lines.size()) continue;
                const QString next = s.lines[i + 1].section(QLatin1Char(' '), 0, 0);
                const qreal longer = fm.horizontalAdvance(s.lines[i] + QLatin1Char(' ') + next);
                EXPECT_GT(longer, s.width) << "broken early: " << s.lines[i].toStdString();
                nearTheEdge += longer <= s.width + 1;
            }
        }
    EXPECT_GT(nearTheEdge, 5) << "the table reaches the edge";
    dlg.DestroyWindow();
}

TEST(Controls, ClassicLook) {
    CDialog dlg(kMessageTemplate);
    ASSERT_TRUE(dlg.Create(kMessageTemplate));
    dlg.ShowWindow(SW_SHOW);
    dlg.GetDlgItem(IDOK)->ShowWindow(SW_SHOW);
    dlg.GetDlgItem(2026)->SetWindowText(L"Text");
    PumpMessages();
    // Fusion with the classic system colours and the dialog font, for every control alike.
    auto* style = qobject_cast<QProxyStyle*>(QApplication::style());
    ASSERT_NE(style, nullptr);
    EXPECT_EQ(style->baseStyle()->name().toLower(), QStringLiteral("fusion"));
    EXPECT_EQ(style->styleHint(QStyle::SH_ComboBox_Popup), 0) << "the list drops below its box";
    const QPalette p = QApplication::palette();
    auto colour = [](int index) {
        COLORREF c = GetSysColor(index);
        return QColor(GetRValue(c), GetGValue(c), GetBValue(c));
    };
    EXPECT_EQ(p.color(QPalette::Window), colour(COLOR_BTNFACE));
    EXPECT_EQ(p.color(QPalette::Base), colour(COLOR_WINDOW));
    EXPECT_EQ(p.color(QPalette::Text), colour(COLOR_WINDOWTEXT));
    EXPECT_EQ(p.color(QPalette::Highlight), colour(COLOR_HIGHLIGHT));
    EXPECT_EQ(p.color(QPalette::Disabled, QPalette::Text), colour(COLOR_GRAYTEXT));
    EXPECT_EQ(QApplication::font().family(), QStringLiteral("Liberation Sans"));
    EXPECT_EQ(QApplication::font().pixelSize(), 11) << "8 points at 96 dots an inch";

    EXPECT_EQ(RenderedPixel(dlg, 1, 1), GetSysColor(COLOR_BTNFACE));
    // The text "Text" left-aligned in the static control: some dark pixels in its first 30 columns, on the
    // dialog's face.
    CWnd* label = dlg.GetDlgItem(2026);
    int dark = 0;
    for (int y = 0; y < 13; ++y)
        for (int x = 0; x < 30; ++x) dark += GetRValue(RenderedPixel(*label, x, y)) < 80;
    EXPECT_GT(dark, 10);
    EXPECT_EQ(RenderedPixel(*label, 60, 6), GetSysColor(COLOR_BTNFACE));
    dlg.DestroyWindow();
}

// Edits and list boxes of a template work without being bound by data exchange (the Sequence page's
// number fields are only exchanged with DDX_Text).
TEST(Dialog, TemplateEditsAndListBoxesAreRealControls) {
    constexpr UINT kCommsTemplate = 139;
    constexpr int kSelectedPort = 1043, kPortList = 1049;
    CDialog dlg(kCommsTemplate);
    bool edit = false, list = false;
    Script({[&](CDialog& d) {
        edit = dynamic_cast<CEdit*>(d.GetDlgItem(kSelectedPort)) != nullptr;
        list = dynamic_cast<CListBox*>(d.GetDlgItem(kPortList)) != nullptr;
        d.EndDialog(IDCANCEL);
    }});
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
    EXPECT_TRUE(edit);
    EXPECT_TRUE(list);
}
