// Shows the port selection dialog in a real window:
//
//     comms_dlg_demo [port-name [ok|error]] [milliseconds]
//
// The port list is the machine's (plus VAZ_VIRTUAL_PORTS). With a port name that the list holds, that
// port is chosen and, with "ok" or "error", tested once the dialog is up (a real Test Port press). The
// dialog ends by itself after the given time (default: when the user closes it).
#include "CommsDlg.h"
#include "ZidoredApp.h"

#include <QApplication>
#include <QTimer>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv) {
    QApplication qt(argc, argv);
    std::setlocale(LC_NUMERIC, "C");
    std::string port, test;
    int ms = 0;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (!a.empty() && a.find_first_not_of("0123456789") == std::string::npos)
            ms = std::atoi(a.c_str());
        else if (a == "ok" || a == "error")
            test = a;
        else
            port = a;
    }

    CZidoredApp app;
    if (!app.InitInstance()) return 1;
    S_PortInfo record;
    if (!port.empty()) {
        for (const S_SerialDevice& d : EnumerateSerialDevices())
            if (d.PortName == port)
                record = {CString::FromUtf8(d.PortName), d.FriendlyName.empty()
                                                             ? CString(L"<no details>")
                                                             : CString::FromUtf8(d.FriendlyName)};
        if (record.PortName.IsEmpty())
            std::fprintf(stderr, "comms_dlg_demo: %s is not listed\n", port.c_str());
    }
    if (!test.empty())
        QTimer::singleShot(300, [] {
            if (CDialog* dlg = CDialog::GetModalDialog())
                if (CWnd* button = dlg->GetDlgItem(cCommsDlg::kTestPortId)) button->SendMessage(BM_CLICK);
        });
    if (ms > 0)
        QTimer::singleShot(ms, [] {
            if (CDialog* dlg = CDialog::GetModalDialog()) dlg->EndDialog(IDCANCEL);
        });
    cCommsDlg dlg;
    dlg.SetPortInfo(&record);
    dlg.DoModal();
    std::printf("%s|%s\n", record.PortName.ToUtf8().c_str(), record.FriendlyName.ToUtf8().c_str());
    return 0;
}
