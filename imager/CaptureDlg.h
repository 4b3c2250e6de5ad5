// "Capture From Imager": sends the snapshot request on an open port, follows the reply with a progress bar
// and a percentage every 200 ms, and loads a valid reply into the caller's snapshot record. No time-out:
// it ends with a loaded snapshot (IDOK) or when the user cancels (Cancel, Esc, the close box).
#pragma once

#include "CommsPort.h"
#include "SnapshotReply.h"
#include "ui/ctl_progress.h"
#include "ui/dialog.h"

#include <memory>

class cDEZ;

class cCaptureDlg : public CDialog {
public:
    enum { IDD = 143 };
    static constexpr int kStatusId = 1041;
    static constexpr int kProgressId = 1040;
    static constexpr int kPercentId = 1047;
    static constexpr UINT_PTR ID_TIMER_CAPTURE_READ = 4444;

    explicit cCaptureDlg(CWnd* pParent = nullptr);
    ~cCaptureDlg() override;

    // FALSE for a null port (nothing stored).
    BOOL SetPort(iCommsPort* pPort);

    // The record the reply is loaded into; it is replaced only by a reply that loads whole.
    cDEZ* m_Snapshot = nullptr;

    const cReplyReceiver& GetReceiver() const { return *m_pReceiver; }

    // Return never ends the capture, not even with the focus on Cancel.
    BOOL PreTranslateMessage(MSG* pMsg) override;

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;

    void SendRequest();
    void OnTimer(UINT_PTR nIDEvent);
    void OnBnClickedCancel();
    void OnBnClickedOk() {} // Enter does not end the capture
    // Purges without letting a port failure out of a handler.
    void PurgeQuietly();

    iCommsPort* m_pPort = nullptr;
    HINSTANCE m_hTextResources = nullptr;
    std::unique_ptr<cReplyReceiver> m_pReceiver;
    CProgressCtrl m_Progress;

    DECLARE_MESSAGE_MAP()
};
