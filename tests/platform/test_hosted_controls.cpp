// What every control hosted in a Qt widget does alike, over all the control classes a dialog template
// makes: the keys it asks of the dialog, a widget that follows the window's size, font and enabling, and the
// program's own text without a notification.
#include "harness.h"
#include "ui/controls.h"
#include "ui/ctl_datetime.h"
#include "ui/ctl_edit.h"
#include "ui/ctl_list.h"
#include "ui/ctl_listview.h"
#include "ui/ctl_progress.h"
#include "ui/ctl_tab.h"
#include "ui/ctl_updown.h"
#include "ui/dialog.h"

#include <QFont>
#include <QWidget>

using namespace vaztest;

namespace {

// A dialog that records the notifications its controls send.
class cNotedDialog : public CDialog {
public:
    std::vector<UINT> codes;

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        if (message == WM_COMMAND && lParam) codes.push_back(HIWORD(wParam));
        if (message == WM_NOTIFY) codes.push_back(reinterpret_cast<const NMHDR*>(lParam)->code);
        return CDialog::WindowProc(message, wParam, lParam);
    }
};

struct S_Hosted {
    const char* className;
    DWORD style;
    UINT dialogCode; // WM_GETDLGCODE for no particular key, the control holding the focus
};

const S_Hosted kHosted[] = {
    {"static", SS_LEFT, DLGC_STATIC},
    // The dialog's one push button holds the focus, so it is the default one while it has it.
    {"button", BS_PUSHBUTTON, DLGC_BUTTON | DLGC_DEFPUSHBUTTON},
    {"button", BS_AUTOCHECKBOX, DLGC_BUTTON},
    {"combobox", CBS_DROPDOWNLIST, DLGC_WANTARROWS | DLGC_WANTCHARS},
    {"edit", ES_AUTOHSCROLL, DLGC_WANTCHARS | DLGC_HASSETSEL | DLGC_WANTARROWS},
    {"edit", ES_MULTILINE | WS_VSCROLL, DLGC_WANTCHARS | DLGC_HASSETSEL | DLGC_WANTARROWS},
    {"listbox", LBS_NOTIFY | WS_VSCROLL, DLGC_WANTARROWS | DLGC_WANTCHARS},
    {"SysListView32", LVS_REPORT, DLGC_WANTARROWS | DLGC_WANTCHARS},
    {"SysDateTimePick32", DTS_SHORTDATEFORMAT, DLGC_WANTARROWS | DLGC_WANTCHARS},
    {"SysTabControl32", 0, DLGC_WANTARROWS},
    {"msctls_updown32", 0, 0},
    {"msctls_progress32", 0, 0},
};

QWidget* HostedWidget(const CWnd& w) {
    QWidget* window = WidgetOf(w);
    return window ? window->findChild<QWidget*>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
}

} // namespace

TEST(HostedControls, AnswerTheirKeysAndTheirWidgetFollowsSizeFontEnablingAndTheProgramsText) {
    for (const S_Hosted& row : kHosted) {
        SCOPED_TRACE(std::string(row.className) + " " + std::to_string(row.style));
        S_DialogTemplate t;
        t.style = WS_POPUP | WS_CAPTION | WS_VISIBLE;
        t.cx = 200;
        t.cy = 120;
        t.caption = "Hosted";
        S_DialogControl c;
        c.className = row.className;
        c.id = 100;
        c.style = WS_CHILD | WS_VISIBLE | WS_TABSTOP | row.style;
        c.x = 10, c.y = 10, c.cx = 120, c.cy = 40;
        c.text = "Text";
        t.controls.push_back(c);
        cNotedDialog dlg;
        ASSERT_TRUE(dlg.CreateIndirect(t));
        PumpMessages();
        CWnd* ctrl = dlg.GetDlgItem(100);
        ASSERT_NE(ctrl, nullptr);
        QWidget* widget = HostedWidget(*ctrl);
        ASSERT_NE(widget, nullptr);

        EXPECT_EQ(ctrl->SendMessage(WM_GETDLGCODE), static_cast<LRESULT>(row.dialogCode));

        ctrl->MoveWindow(5, 5, 150, 33);
        PumpMessages();
        CRect client;
        ctrl->GetClientRect(&client);
        EXPECT_EQ(widget->geometry(), QRect(0, 0, client.Width(), client.Height()));

        LOGFONTW lf{};
        lf.lfHeight = -20;
        wcscpy(lf.lfFaceName, L"Arial");
        CFont font;
        ASSERT_TRUE(font.CreateFontIndirect(&lf));
        ctrl->SendMessage(WM_SETFONT, reinterpret_cast<WPARAM>(font.GetSafeHandle()), TRUE);
        EXPECT_EQ(ctrl->SendMessage(WM_GETFONT), reinterpret_cast<LRESULT>(font.GetSafeHandle()));
        EXPECT_EQ(widget->font().pixelSize(), 20);

        ctrl->EnableWindow(FALSE);
        EXPECT_FALSE(widget->isEnabled());
        ctrl->EnableWindow(TRUE);
        EXPECT_TRUE(widget->isEnabled());

        dlg.codes.clear();
        ctrl->SetWindowText(L"Program's own");
        PumpMessages();
        EXPECT_EQ(TextOf(*ctrl), L"Program's own");
        EXPECT_TRUE(dlg.codes.empty());
        ctrl->SendMessage(WM_SETFONT, 0, FALSE);
        dlg.DestroyWindow();
        PumpMessages();
    }
}
