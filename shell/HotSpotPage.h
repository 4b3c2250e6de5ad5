// The Cursors page of the Options sheet: the placed measurement cursors (never Cold and Hot) with name,
// temperature, position and emissivity, and Remove for the selected ones. The rows point at the
// document's cursor records.
#pragma once

#include "OptionsPage.h"
#include "ui/ctl_listview.h"

class cHotSpotPage : public cOptionsPage {
public:
    cHotSpotPage();
    ~cHotSpotPage() override;

    // Rebuilds the list from the cursor records; nothing without a window.
    void Refresh();

    CListCtrl& CursorList() { return m_CursorList; }

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    void OnRemove();

    DECLARE_MESSAGE_MAP()

private:
    CListCtrl m_CursorList;
};
