// The choice of area for Copy and Copy To Bitmap (template 145): Full Window, Snapshot or Snapshot + (the
// snapshot with its colour bar). Each button closes the dialog with its choice; Escape and the close box
// cancel; OK does nothing (there is no OK button).
#pragma once

#include "ui/dialog.h"

class cScreenGrab : public CDialog {
public:
    enum : BYTE { kModeCopy = 0, kModeCopyToBitmap = 1 };
    enum : int { kFullWindow = 0, kSnapshot = 1, kSnapshotPlus = 2 };

    cScreenGrab(BYTE mode, CWnd* pParent = nullptr);
    ~cScreenGrab() override;

    BYTE m_nMode;      // chooses the caption
    int m_nChoice = 0; // the area chosen
    bool m_bCancelled = false;

protected:
    BOOL OnInitDialog() override;
    void OnBnClickedOk();
    void OnBnClickedCancel();
    void OnBnClickedFullWindow();
    void OnBnClickedSnapshot();
    void OnBnClickedSnapshotPlus();

    DECLARE_MESSAGE_MAP()

private:
    void Choose(int choice);
};
