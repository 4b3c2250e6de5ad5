// The Cursors page with its real list: rows for the placed measurement cursors only, their cells, and
// Remove of the selected rows.
#include "HotSpotPage.h"
#include "ZidoredDoc.h"
#include "pages_fixture.h"
#include "resource.h"
#include "ui/testing.h"

#include <gtest/gtest.h>

#include <Qt>

#include <memory>
#include <string>
#include <vector>

using namespace vaztest;
using pagestest::cCountingDoc;

namespace {

class CursorsPageTest : public ::testing::Test {
protected:
    void SetUp() override {
        cDEZ& s = *doc.GetSnapshot();
        s.m_strUnitLabel = "°C";
        s.m_bLoaded = true;
        doc.m_ImageLoaded = 1;
        const int placed[][3] = {{0, 12, 34}, {3, 80, 60}, {7, 140, 100}};
        for (const auto& p : placed) {
            S_Cursor* c = doc.GetCursor(p[0]);
            c->Enabled = c->Shown = 1;
            c->X = p[1];
            c->Y = p[2];
            c->Temperature = 21.04;
            c->Emissivity = 95;
        }
        // Cold and Hot are never listed, shown or not.
        doc.GetCursor(kColdCursor)->Enabled = doc.GetCursor(kColdCursor)->Shown = 1;
        doc.GetCursor(kHotCursor)->Enabled = doc.GetCursor(kHotCursor)->Shown = 1;
        page.SetDocument(&doc);
        sheet.AddPage(&page);
        ASSERT_TRUE(sheet.Create(nullptr, WS_POPUP | WS_CAPTION | WS_VISIBLE));
        PumpMessages();
        doc.marks = 0;
    }
    void TearDown() override {
        sheet.DestroyWindow();
        PumpMessages();
    }
    std::vector<std::wstring> Row(int row) {
        std::vector<std::wstring> cells;
        for (int col = 0; col < 4; ++col) cells.push_back(page.CursorList().GetItemText(row, col));
        return cells;
    }

    cCountingDoc doc;
    cHotSpotPage page;
    CPropertySheet sheet{L"Options"};
};

TEST_F(CursorsPageTest, ListsThePlacedMeasurementCursorsInOrder) {
    CListCtrl& list = page.CursorList();
    ASSERT_EQ(list.GetItemCount(), 3);
    EXPECT_EQ(Row(0), (std::vector<std::wstring>{L"Cursor 1", L"21.0 °C", L"12, 34", L"0.95"}));
    EXPECT_EQ(Row(1)[0], L"Cursor 4");
    EXPECT_EQ(Row(2)[0], L"Cursor 8");
    EXPECT_EQ(list.GetItemData(1), reinterpret_cast<DWORD_PTR>(doc.GetCursor(3)));
    EXPECT_EQ(TextOf(*page.GetDlgItem(IDC_CURS_REMOVE)), L"Remove");
    EXPECT_FALSE(page.GetDlgItem(IDC_CURS_EDIT)->IsWindowVisible());
}

TEST_F(CursorsPageTest, RemoveClearsTheSelectedRecords) {
    CListCtrl& list = page.CursorList();
    // The user selects the first two rows: a click, then Shift+Down.
    CRect r;
    list.GetItemRect(0, &r);
    MouseClick(list, r.CenterPoint());
    KeyPress(list, Qt::Key_Down, L"", true);
    KeyRelease(list, Qt::Key_Down, true);
    PumpMessages();
    EXPECT_EQ(list.GetSelectedCount(), 2u);
    ASSERT_TRUE(ClickDlgItem(page, IDC_CURS_REMOVE));
    PumpMessages();
    for (int i : {0, 3}) {
        const S_Cursor& c = *doc.GetCursor(i);
        EXPECT_EQ(std::vector<int>({c.Enabled, c.Shown, c.X, c.Y, c.Emissivity}), std::vector<int>(5, 0))
            << i;
        EXPECT_EQ(c.Temperature, 0.0);
    }
    EXPECT_EQ(doc.GetCursor(7)->Enabled, 1);
    EXPECT_EQ(doc.marks, 1);
    page.Refresh(); // as the view does on the cursors hint
    ASSERT_EQ(list.GetItemCount(), 1);
    EXPECT_EQ(Row(0)[0], L"Cursor 8");

    // With nothing selected Remove changes no record and still marks the document.
    list.SetItemState(-1, 0, LVIS_SELECTED);
    ASSERT_TRUE(ClickDlgItem(page, IDC_CURS_REMOVE));
    PumpMessages();
    EXPECT_EQ(doc.GetCursor(7)->Enabled, 1);
    EXPECT_EQ(doc.marks, 2);
}

} // namespace
