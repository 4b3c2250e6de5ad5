/*
 * Runs one request and its reply as a dialog. OnInitDialog resets the receiver, starts the poll
 * timer and sends the request; from then on OnTimer passes what the port delivered to the receiver
 * and shows each answer as progress or status text. The port and the m_Snapshot record come from
 * the caller and must be set before the dialog is shown. Both ways out, a loaded reply and Cancel,
 * stop the timer and purge the port before the dialog ends.
 */
#include "CaptureDlg.h"

#include "DisplayDocument.h"
#include "app/cstring.h"
#include "resource.h"
#include "sys/module.h"
#include "sys/utf8.h"

BEGIN_MESSAGE_MAP(cCaptureDlg, CDialog)
ON_WM_TIMER()
ON_BN_CLICKED(IDCANCEL, OnBnClickedCancel)
ON_BN_CLICKED(IDOK, OnBnClickedOk)
END_MESSAGE_MAP()

cCaptureDlg::cCaptureDlg(CWnd* pParent)
    : CDialog(IDD, pParent), m_pReceiver(std::make_unique<cReplyReceiver>(kCaptureDialogRules)) {
    // The template is the program's own; the texts may come from the language library made current again
    // once the dialog is up.
    m_hTextResources = AfxGetResourceHandle();
    AfxSetResourceHandle(AfxGetInstanceHandle());
}

cCaptureDlg::~cCaptureDlg() {
    if (m_hWnd) DestroyWindow();
}

// The port is borrowed: it is neither opened, closed nor deleted here, so it must outlive the
// dialog. A refused null keeps a port set earlier.
BOOL cCaptureDlg::SetPort(iCommsPort* pPort) {
    if (!pPort) return FALSE;
    m_pPort = pPort;
    return TRUE;
}

void cCaptureDlg::DoDataExchange(CDataExchange* pDX) {
    CDialog::DoDataExchange(pDX);
    DDX_Control(pDX, kProgressId, m_Progress);
}

BOOL cCaptureDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    // Put back before the texts below are fetched, so that they come from the module that was
    // current at construction.
    AfxSetResourceHandle(m_hTextResources);
    SetWindowText(ZidoredString(IDS_CAPTURE_FROM_IMAGER).c_str());
    SetDlgItemText(kStatusId, ZidoredString(IDS_READING).c_str());
    SetDlgItemText(kPercentId, L"0%");
    SetDlgItemText(IDCANCEL, ZidoredString(IDS_BUTTON_CANCEL).c_str());
    m_Progress.SetRange32(0, kReplyProgressRange);
    m_pReceiver->Reset();
    SetTimer(ID_TIMER_CAPTURE_READ, kReplyPollMs, nullptr);
    SendRequest();
    return TRUE;
}

BOOL cCaptureDlg::PreTranslateMessage(MSG* pMsg) {
    // A key press arrives as key-down, character and key-up, so all three are swallowed before
    // dialog key handling can turn one into a button click.
    const bool returnKey =
        ((pMsg->message == WM_KEYDOWN || pMsg->message == WM_KEYUP) && pMsg->wParam == VK_RETURN) ||
        (pMsg->message == WM_CHAR && pMsg->wParam == '\r');
    if (returnKey && (pMsg->hwnd == m_hWnd || IsChild(CWnd::FromHandle(pMsg->hwnd)))) return TRUE;
    return CDialog::PreTranslateMessage(pMsg);
}

void cCaptureDlg::SendRequest() {
    if (!m_pPort || !m_pPort->IsOpen()) return;
    try {
        // Bytes left over from an earlier exchange would otherwise be taken for the start of this
        // reply.
        m_pPort->Purge();
        m_pPort->Write(kSnapshotRequest, sizeof kSnapshotRequest);
    } catch (const CUserException&) {
        // Not reported: the dialog waits until the user cancels.
    }
}

void cCaptureDlg::OnTimer(UINT_PTR nIDEvent) {
    if (nIDEvent != ID_TIMER_CAPTURE_READ) {
        CDialog::OnTimer(nIDEvent);
        return;
    }
    std::uint8_t buffer[kReplyReadSize] = {};
    int n = 0;
    if (m_pPort) {
        try {
            n = m_pPort->Read(buffer, kReplyReadSize);
        } catch (const CUserException&) {
            n = 0; // a failed read brought nothing
        }
    }
    // Poll runs on every capture tick, with n = 0 when there is no port or the read failed. Only
    // Loaded ends the dialog; after an invalid, empty or refused reply the timer keeps running.
    switch (m_pReceiver->Poll(buffer, n, m_Snapshot)) {
    case eReplyEvent::Data:
    case eReplyEvent::Discarded:
        m_Progress.SetPos(m_pReceiver->GetProgressPos());
        SetDlgItemText(kPercentId, WideFromUtf8(m_pReceiver->GetPercentText()).c_str());
        break;
    case eReplyEvent::Invalid:
        SetDlgItemText(kStatusId, ZidoredString(IDS_ERROR_IMAGER_DATA).c_str());
        break;
    case eReplyEvent::NoRecord:
        SetDlgItemText(kStatusId, ZidoredString(IDS_NO_DATA_SET).c_str());
        break;
    case eReplyEvent::Refused:
        SetDlgItemText(kStatusId, ZidoredString(IDS_ERROR_BUILDING_SNAPSHOT).c_str());
        break;
    case eReplyEvent::Loaded:
        KillTimer(ID_TIMER_CAPTURE_READ);
        PurgeQuietly();
        EndDialog(IDOK);
        break;
    case eReplyEvent::Quiet:
        break;
    }
}

void cCaptureDlg::PurgeQuietly() {
    if (!m_pPort || !m_pPort->IsOpen()) return;
    try {
        m_pPort->Purge();
    } catch (const CUserException&) {
    }
}

void cCaptureDlg::OnBnClickedCancel() {
    KillTimer(ID_TIMER_CAPTURE_READ);
    PurgeQuietly();
    EndDialog(IDCANCEL);
}
