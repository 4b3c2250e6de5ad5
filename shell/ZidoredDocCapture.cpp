// The document's side of a capture from the imager: choosing the port, opening it for one capture, running
// the capture dialog on the document's snapshot record, and adopting what it loaded as a new capture.
#include "CaptureDlg.h"
#include "CommsDlg.h"
#include "OptionsPage.h"
#include "ZidoredApp.h"
#include "ZidoredDoc.h"
#include "resource.h"
#include "sys/format.h"
#include "sys/utf8.h"
#include "ui/dialog.h"

namespace {

// A message of a given text through the program's message box (or a test's handler).
int ShowCaptureMessage(const std::wstring& text, UINT type) {
    return ZidoredShowMessageText(text, type, [](const std::wstring& t, UINT ty) {
        if (CZidoredApp* app = GetZidoredApp())
            return app->ShowMessageText(CString(t), static_cast<int>(ty & MB_ICONMASK),
                                        static_cast<int>(ty & MB_TYPEMASK));
        return AfxMessageBox(t.c_str(), ty);
    });
}

// The document as the Sequence page records into it.
class cDocumentCaptureHost : public cCaptureHost {
public:
    explicit cDocumentCaptureHost(CZidoredDoc& doc) : m_Doc(doc) {}
    cDEZ* GetCaptureRecord() override { return m_Doc.GetSnapshot(); }
    void AdoptCapture() override { m_Doc.AdoptCapture(); }
    void WriteCaptureCsv(const std::string& path) override {
        if (!m_Doc.WriteCsv(path)) throw cFileError("cannot write " + path);
    }
    bool TakeTypedValue() override { return cOptionsPage::CommitFocusedControl(); }
    // The question Capture asks: a new capture is saved under a name the user chooses.
    bool SaveModified() override { return m_Doc.SaveModified() != FALSE; }

private:
    CZidoredDoc& m_Doc;
};

} // namespace

cCaptureHost* CZidoredDoc::GetCaptureHost() {
    if (!m_pCaptureHost) m_pCaptureHost = std::make_unique<cDocumentCaptureHost>(*this);
    return m_pCaptureHost.get();
}

void CZidoredDoc::OnCommsConfig() {
    if (m_CommsDialogRunner) {
        m_CommsDialogRunner(m_PortInfo);
        return;
    }
    cCommsDlg dlg;
    dlg.SetPortInfo(&m_PortInfo);
    dlg.DoModal(); // the record is edited in place; the result says nothing more
}

void CZidoredDoc::OnCaptureFromImager() {
    if (CanCapture()) CaptureFromImager();
}

BOOL CZidoredDoc::CanCapture() {
    // The document's own save question: Yes saves, and a new capture is saved under a name the user
    // chooses, never over "New Capture.DEZ" unasked. It takes the value still being typed into an Options
    // page before it looks at the modified flag, and one the page refuses stops the capture here, before
    // the port dialog would take the focus and the page refuse it again once the focus comes back.
    if (!SaveModified()) return FALSE;
    if (m_PortInfo.PortName.IsEmpty()) OnCommsConfig();
    if (m_PortInfo.PortName.IsEmpty()) {
        ZidoredShowMessage(IDS_SELECT_PORT_TO_CAPTURE, MB_ICONEXCLAMATION | MB_OK);
        return FALSE;
    }
    return TRUE;
}

void CZidoredDoc::CaptureFromImager() {
    if (OpenPort()) {
        RunCaptureDialog();
        ClosePort();
        return;
    }
    // The name goes in as a value: a translated text with other directives shows the name alone.
    const std::string name = m_PortInfo.PortName.ToUtf8();
    std::string text = FormatText(Utf8FromWide(ZidoredString(IDS_FAILED_TO_OPEN)), name);
    if (text.empty()) text = name;
    ShowCaptureMessage(WideFromUtf8(text), MB_ICONHAND | MB_OK);
}

BOOL CZidoredDoc::OpenPort() {
    iCommsPort& port = m_pTestPort ? *m_pTestPort : m_Port;
    if (port.IsOpen()) ClosePort();
    if (m_PortInfo.PortName.IsEmpty()) return FALSE;
    // The "\\.\" form opens only a port the port list holds, so no other file becomes a port.
    CString path;
    path.Format(L"\\\\.\\%s", static_cast<LPCTSTR>(m_PortInfo.PortName));
    try {
        if (!port.Open(path)) return FALSE;
        port.Purge();
        return TRUE;
    } catch (const CUserException&) {
        ClosePort();
        return FALSE;
    }
}

void CZidoredDoc::ClosePort() {
    try {
        (m_pTestPort ? *m_pTestPort : m_Port).Close();
    } catch (const CUserException&) {
        // Closing a port that is not open changes nothing.
    }
}

void CZidoredDoc::RunCaptureDialog() {
    iCommsPort& port = m_pTestPort ? *m_pTestPort : m_Port;
    INT_PTR result;
    if (m_CaptureDialogRunner) {
        result = m_CaptureDialogRunner(port, m_Snapshot);
    } else {
        // The dialog replaces the record only with a reply that loaded whole; a cancelled capture leaves
        // the document's snapshot as it was.
        cCaptureDlg dlg;
        dlg.SetPort(&port);
        dlg.m_Snapshot = &m_Snapshot;
        result = dlg.DoModal();
    }
    if (result != IDCANCEL) AdoptCapture();
}

void CZidoredDoc::AdoptCapture() {
    if (!m_Snapshot.m_bLoaded) {
        ZidoredShowMessage(IDS_ERROR_OPENING_FILE, MB_ICONHAND | MB_OK);
        return;
    }
    ApplyImage();
    // The name is shown, never saved to unasked: a new capture is saved under a name the user chooses.
    SetPathName(ZidoredString(IDS_NEW_CAPTURE_NAME).c_str(), FALSE);
    m_NewCapture = 1;
    m_Loading = 0;
    m_bModified = FALSE;
    SetModifiedFlag(TRUE);
}
