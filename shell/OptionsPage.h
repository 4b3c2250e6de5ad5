// What the Options pages share: the document and its snapshot record (never owned), the tab title from
// the string table, and the messages the pages show.
#pragma once

#include "ZidoredDoc.h"
#include "app/cstring.h"
#include "ui/propsheet.h"

// Holds a program-wide re-entry flag while an apply runs; Entered() is false when the flag was already
// held, and then the flag is left to its holder.
class cReentryGuard {
public:
    explicit cReentryGuard(bool& flag) : m_Flag(flag), m_bOwner(!flag) { flag = true; }
    ~cReentryGuard() {
        if (m_bOwner) m_Flag = false;
    }
    cReentryGuard(const cReentryGuard&) = delete;
    cReentryGuard& operator=(const cReentryGuard&) = delete;
    bool Entered() const { return m_bOwner; }

private:
    bool& m_Flag;
    bool m_bOwner;
};

class cOptionsPage : public CPropertyPage {
public:
    cOptionsPage(UINT nIDTemplate, UINT nTitleId);

    // Hands the document to the page; NULL clears the document and keeps the snapshot pointer.
    void SetDocument(CZidoredDoc* doc);
    CZidoredDoc* GetDocument() const { return m_pDoc; }
    cDEZ* GetSnapshotRecord() const { return m_pSnapshot; }
    // The page's window exists (it is made when its tab is first shown).
    bool HasWindow() const { return GetSafeHwnd() != nullptr; }

    // Commands that move no focus (Save, Save As, the save question) take what is typed into the page
    // control holding the focus, as leaving it would: the focus goes to the sheet and, when the page
    // accepts the value, back to the control. False when the page refused it (its message shown, the user
    // back in the control).
    static bool CommitFocusedControl();

protected:
    // The control's whole text (empty without such a control).
    CString GetItemText(int nIDC) const;
    // An exclamation box with an OK button.
    static void ShowWarning(UINT stringId);

    CZidoredDoc* m_pDoc = nullptr;
    cDEZ* m_pSnapshot = nullptr;
    CString m_Title;
};
