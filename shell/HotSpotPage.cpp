/*
 * Lists the document's enabled measurement cursors and clears the ones the user selects for
 * removal. Refresh stores a pointer to each cursor record in its row, and OnRemove follows these
 * pointers back to change the records directly, then notifies the document. The records must
 * therefore stay at their addresses as long as the rows exist.
 */
#include "HotSpotPage.h"

#include "DialogTexts.h"

#include "resource.h"

BEGIN_MESSAGE_MAP(cHotSpotPage, cOptionsPage)
ON_BN_CLICKED(IDC_CURS_REMOVE, OnRemove)
END_MESSAGE_MAP()

cHotSpotPage::cHotSpotPage() : cOptionsPage(IDD_HOTSPOT_PAGE, IDS_CURSORS) {}

cHotSpotPage::~cHotSpotPage() = default;

void cHotSpotPage::DoDataExchange(CDataExchange* pDX) {
    cOptionsPage::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_CURS_LIST, m_CursorList);
}

BOOL cHotSpotPage::OnInitDialog() {
    cOptionsPage::OnInitDialog();
    SetWindowText(m_Title);
    SetItemTexts(*this, {{IDC_CURS_REMOVE, IDS_REMOVE}});
    // The order fixes the column numbers: Refresh fills columns 1 to 3 by number, after the name
    // in column 0.
    static constexpr std::pair<UINT, int> kColumns[] = {
        {IDS_COLUMN_NAME, 75}, {IDS_COLUMN_TEMP, 80}, {IDS_COLUMN_POSITION, 70}, {IDS_COLUMN_EMISSIVITY, 90}};
    int column = 0;
    for (const auto& [text, width] : kColumns)
        m_CursorList.InsertColumn(column++, ZidoredString(text).c_str(), LVCFMT_LEFT, width);
    Refresh();
    return TRUE;
}

void cHotSpotPage::Refresh() {
    if (!HasWindow() || !m_pDoc || !m_pSnapshot) return;
    m_CursorList.DeleteAllItems();
    for (int i = 0; i < kMeasurementCursors; ++i) {
        S_Cursor* r = m_pDoc->GetCursor(i);
        // Skipped records make row and record numbers differ: with only cursors 0 and 2 enabled,
        // cursor 2 lands in row 1. Hence the returned row is used below, not i.
        if (!r->Enabled) continue;
        // A position past the end appends, so the rows keep the records' order.
        const int row = m_CursorList.InsertItem(i, r->Name.c_str());
        CString text;
        text.Format(L"%0.01f %s", r->Temperature, m_pSnapshot->m_strUnitLabel);
        m_CursorList.SetItemText(row, 1, text);
        text.Format(L"%d, %d", r->X, r->Y);
        m_CursorList.SetItemText(row, 2, text);
        // Emissivity is held in hundredths, so 95 is shown as 0.95.
        text.Format(L"%0.02f", r->Emissivity / 100.0);
        m_CursorList.SetItemText(row, 3, text);
        m_CursorList.SetItemData(row, reinterpret_cast<DWORD_PTR>(r));
    }
}

void cHotSpotPage::OnRemove() {
    if (!m_pDoc || !m_pSnapshot) return;
    POSITION pos = m_CursorList.GetFirstSelectedItemPosition();
    while (pos) {
        // GetNextSelectedItem also advances pos, which becomes null after the last selected row
        // and ends the loop.
        auto* r =
            reinterpret_cast<S_Cursor*>(m_CursorList.GetItemData(m_CursorList.GetNextSelectedItem(pos)));
        if (!r) continue;
        r->Temperature = 0.0;
        // The record is cleared in place and its row is not deleted here; the next Refresh leaves
        // it out because Enabled is 0.
        r->Enabled = 0;
        r->Shown = 0;
        r->X = 0;
        r->Y = 0;
        r->Emissivity = 0;
    }
    m_pDoc->NotifyCursorsChanged();
    // Marked also when nothing was selected, as the page always did.
    m_pDoc->SetModifiedFlag(TRUE);
}
