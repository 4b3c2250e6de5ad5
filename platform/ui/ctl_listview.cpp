/*
 * Shows a report-style list as a QTreeWidget whose top-level items are the rows, with a row's data
 * kept in its column 0 under Qt::UserRole. Unlike a control driven by messages, the CListCtrl
 * members find the widget from the window handle and work on it directly. User selections and
 * clicks come back through the signals connected in MakeWidget and leave as WM_NOTIFY by way of
 * Notify. Members that add, remove or select rows block the view's signals first, and the
 * selection handler checks that block.
 */
#include "ui/ctl_listview.h"
#include "ui/qtext_internal.h"

#include "ui/ctl_host.h"
#include "ui/ctl_shared.h"

#include <QHeaderView>
#include <QItemSelectionModel>
#include <QSignalBlocker>
#include <QTreeWidget>

#include <algorithm>

namespace {

QTreeWidget* ViewOf(HWND h) {
    return ctl::HostedAs<QTreeWidget>(h);
}

// Covers a missing widget as well, so callers need no separate null check.
bool Valid(const QTreeWidget* v, int item) {
    return v && item >= 0 && item < v->topLevelItemCount();
}

// Reads the row's data at the moment of sending. An item of -1 or past the end is still reported,
// with lParam 0.
void Notify(HWND h, UINT code, int item, UINT newState, UINT oldState) {
    NMLISTVIEW nm{};
    nm.iItem = item;
    nm.iSubItem = 0;
    nm.uNewState = newState;
    nm.uOldState = oldState;
    nm.uChanged = code == LVN_ITEMCHANGED ? LVIF_STATE : 0;
    if (QTreeWidget* v = ViewOf(h); Valid(v, item))
        nm.lParam = static_cast<LPARAM>(v->topLevelItem(item)->data(0, Qt::UserRole).toULongLong());
    ctl::NotifyParentNm(h, nm.hdr, code);
}

void MakeWidget(HWND h, DWORD style) {
    auto* view = new QTreeWidget;
    view->setRootIsDecorated(false);
    view->setItemsExpandable(false);
    view->setUniformRowHeights(true);
    view->setAllColumnsShowFocus(true);
    view->setColumnCount(0);
    view->setSelectionMode((style & LVS_SINGLESEL) ? QAbstractItemView::SingleSelection
                                                   : QAbstractItemView::ExtendedSelection);
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->header()->setStretchLastSection(false);
    view->header()->setSectionsMovable(false);
    view->header()->setVisible(!(style & LVS_NOCOLUMNHEADER));
    if (!ctl::HasEdge(h)) view->setFrameShape(QFrame::NoFrame);
    // Paints the selection of an inactive view in the plain field colours; the rows stay selected
    // and isSelected still says so.
    if (!(style & LVS_SHOWSELALWAYS)) {
        // Without the focus the selection is not shown.
        QPalette p = view->palette();
        p.setColor(QPalette::Inactive, QPalette::Highlight, p.color(QPalette::Inactive, QPalette::Base));
        p.setColor(QPalette::Inactive, QPalette::HighlightedText,
                   p.color(QPalette::Inactive, QPalette::Text));
        view->setPalette(p);
    }
    QObject::connect(view->selectionModel(), &QItemSelectionModel::selectionChanged, view,
                     [h, view](const QItemSelection& on, const QItemSelection& off) {
                         // The signal comes from the selection model, a separate object that a
                         // QSignalBlocker on the view does not silence. Without this check,
                         // deleting a selected row would be reported as if the user had done it.
                         if (view->signalsBlocked()) return;
                         std::vector<std::pair<int, bool>> changed;
                         // Rows are selected whole, so a row brings one index per column, and
                         // taking column 0 alone gives one notification per row. With three
                         // columns, moving from row 2 to row 5 brings six indexes and two
                         // notifications: row 2 losing the selection, then row 5 gaining it.
                         for (const QModelIndex& i : off.indexes())
                             if (i.column() == 0) changed.emplace_back(i.row(), false);
                         for (const QModelIndex& i : on.indexes())
                             if (i.column() == 0) changed.emplace_back(i.row(), true);
                         // Sent only after the row numbers are gathered, so the parent's handler
                         // does not run in the middle of the walk over Qt's selection.
                         for (auto [row, selected] : changed)
                             Notify(h, LVN_ITEMCHANGED, row, selected ? LVIS_SELECTED : 0,
                                    selected ? 0 : LVIS_SELECTED);
                     });
    QObject::connect(view, &QTreeWidget::itemClicked, view, [h, view](QTreeWidgetItem* item, int) {
        Notify(h, NM_CLICK, view->indexOfTopLevelItem(item), 0, 0);
    });
    QObject::connect(view, &QTreeWidget::itemDoubleClicked, view, [h, view](QTreeWidgetItem* item, int) {
        Notify(h, NM_DBLCLK, view->indexOfTopLevelItem(item), 0, 0);
    });
    ctl::Host(h, view);
}

} // namespace

// Setting the column count adds columns at the right end only. So the headings, widths and
// alignments are first copied out, the new column's values are put in at nCol, and everything is
// written back one column wider.
int CListCtrl::InsertColumn(int nCol, LPCTSTR lpszColumnHeading, int nFormat, int nWidth, int) {
    QTreeWidget* v = ViewOf(m_hWnd);
    if (!v || nCol < 0) return -1;
    const int count = v->columnCount();
    nCol = std::min(nCol, count);
    QTreeWidgetItem* header = v->headerItem();
    QStringList texts;
    std::vector<int> widths, aligns;
    for (int c = 0; c < count; ++c) {
        texts << header->text(c);
        widths.push_back(v->columnWidth(c));
        aligns.push_back(header->textAlignment(c));
    }
    const Qt::Alignment align = nFormat == LVCFMT_RIGHT    ? Qt::AlignRight
                                : nFormat == LVCFMT_CENTER ? Qt::AlignHCenter
                                                           : Qt::AlignLeft;
    texts.insert(nCol, QtText(lpszColumnHeading ? lpszColumnHeading : L""));
    // A negative width, the default, becomes 100 pixels.
    widths.insert(widths.begin() + nCol, nWidth >= 0 ? nWidth : 100);
    aligns.insert(aligns.begin() + nCol, static_cast<int>(align | Qt::AlignVCenter));
    // The rows' texts move right with the columns after the new one.
    for (int i = 0; i < v->topLevelItemCount(); ++i) {
        QTreeWidgetItem* item = v->topLevelItem(i);
        // The data belongs to the row and not to its first text, so it goes back to column 0 even
        // when the new column is inserted there.
        QVariant data = item->data(0, Qt::UserRole);
        QStringList row;
        for (int c = 0; c < count; ++c) row << item->text(c);
        // A row "a", "b" becomes "a", "", "b" for a new column 1.
        row.insert(nCol, QString());
        for (int c = 0; c <= count; ++c) item->setText(c, row[c]);
        item->setData(0, Qt::UserRole, data);
    }
    v->setColumnCount(count + 1);
    for (int c = 0; c <= count; ++c) {
        header->setText(c, texts[c]);
        header->setTextAlignment(c, Qt::Alignment(aligns[static_cast<std::size_t>(c)]));
        // Has to follow setColumnCount, since the last column does not exist before it.
        v->setColumnWidth(c, widths[static_cast<std::size_t>(c)]);
        for (int i = 0; i < v->topLevelItemCount(); ++i)
            v->topLevelItem(i)->setTextAlignment(c, Qt::Alignment(aligns[static_cast<std::size_t>(c)]));
    }
    return nCol;
}

int CListCtrl::GetColumnWidth(int nCol) const {
    QTreeWidget* v = ViewOf(m_hWnd);
    return v && nCol >= 0 && nCol < v->columnCount() ? v->columnWidth(nCol) : 0;
}

int CListCtrl::GetItemCount() const {
    QTreeWidget* v = ViewOf(m_hWnd);
    return v ? v->topLevelItemCount() : 0;
}

// The row starts with data 0 and, apart from column 0, without texts. The tree owns the item once
// it is inserted.
int CListCtrl::InsertItem(int nItem, LPCTSTR lpszItem) {
    QTreeWidget* v = ViewOf(m_hWnd);
    if (!v || nItem < 0) return -1;
    nItem = std::min(nItem, v->topLevelItemCount());
    QSignalBlocker block(v);
    auto* item = new QTreeWidgetItem;
    item->setText(0, QtText(lpszItem ? lpszItem : L""));
    item->setData(0, Qt::UserRole, QVariant::fromValue(qulonglong(0)));
    // Alignment is stored in each item, so a new row copies it from the header; InsertColumn does
    // the same for rows already there.
    for (int c = 0; c < v->columnCount(); ++c)
        item->setTextAlignment(c, Qt::Alignment(v->headerItem()->textAlignment(c)));
    v->insertTopLevelItem(nItem, item);
    return nItem;
}

BOOL CListCtrl::DeleteItem(int nItem) {
    QTreeWidget* v = ViewOf(m_hWnd);
    if (!Valid(v, nItem)) return FALSE;
    QSignalBlocker block(v);
    // takeTopLevelItem gives the item up to the caller, so it has to be deleted here. Later rows
    // move up by one.
    delete v->takeTopLevelItem(nItem);
    return TRUE;
}

BOOL CListCtrl::DeleteAllItems() {
    QTreeWidget* v = ViewOf(m_hWnd);
    if (!v) return FALSE;
    QSignalBlocker block(v);
    // Removes the rows; the columns and their headings stay.
    v->clear();
    return TRUE;
}

BOOL CListCtrl::SetItemText(int nItem, int nSubItem, LPCTSTR lpszText) {
    QTreeWidget* v = ViewOf(m_hWnd);
    // Column 0 is accepted even before the first InsertColumn, because a row can already have its
    // first text then.
    if (!Valid(v, nItem) || nSubItem < 0 || nSubItem >= std::max(1, v->columnCount())) return FALSE;
    v->topLevelItem(nItem)->setText(nSubItem, QtText(lpszText ? lpszText : L""));
    return TRUE;
}

std::wstring CListCtrl::GetItemText(int nItem, int nSubItem) const {
    QTreeWidget* v = ViewOf(m_hWnd);
    if (!Valid(v, nItem) || nSubItem < 0) return {};
    return v->topLevelItem(nItem)->text(nSubItem).toStdWString();
}

BOOL CListCtrl::SetItemData(int nItem, DWORD_PTR dwData) {
    QTreeWidget* v = ViewOf(m_hWnd);
    if (!Valid(v, nItem)) return FALSE;
    v->topLevelItem(nItem)->setData(0, Qt::UserRole, QVariant::fromValue(static_cast<qulonglong>(dwData)));
    return TRUE;
}

// 0 means either a bad index or a row without data; the two cannot be told apart here.
DWORD_PTR CListCtrl::GetItemData(int nItem) const {
    QTreeWidget* v = ViewOf(m_hWnd);
    return Valid(v, nItem)
               ? static_cast<DWORD_PTR>(v->topLevelItem(nItem)->data(0, Qt::UserRole).toULongLong())
               : 0;
}

UINT CListCtrl::GetSelectedCount() const {
    QTreeWidget* v = ViewOf(m_hWnd);
    return v ? static_cast<UINT>(v->selectedItems().size()) : 0;
}

// nMask names the states to change and nState their new values: item -1 with state 0 and mask
// LVIS_SELECTED deselects every row. The focus can be given to a row but not taken away, so
// LVIS_FOCUSED in the mask alone changes nothing.
BOOL CListCtrl::SetItemState(int nItem, UINT nState, UINT nMask) {
    QTreeWidget* v = ViewOf(m_hWnd);
    if (!v || (nItem != -1 && !Valid(v, nItem))) return FALSE;
    QSignalBlocker block(v);
    // This also keeps the view from hearing of the change, so it does not repaint by itself; the
    // update after the loop makes up for that.
    const QSignalBlocker blockModel(v->selectionModel());
    int from = nItem == -1 ? 0 : nItem, to = nItem == -1 ? v->topLevelItemCount() : nItem + 1;
    for (int i = from; i < to; ++i) {
        QTreeWidgetItem* item = v->topLevelItem(i);
        if (nMask & LVIS_SELECTED) item->setSelected(nState & LVIS_SELECTED);
        // NoUpdate moves the current row without touching the selection.
        if ((nMask & LVIS_FOCUSED) && (nState & LVIS_FOCUSED))
            v->setCurrentItem(item, 0, QItemSelectionModel::NoUpdate);
    }
    v->viewport()->update();
    return TRUE;
}

// The search starts after nItem, so passing the last result back walks the list once. Without
// LVNI_SELECTED the next row qualifies whatever its state.
int CListCtrl::GetNextItem(int nItem, int nFlags) const {
    QTreeWidget* v = ViewOf(m_hWnd);
    if (!v) return -1;
    for (int i = std::max(nItem + 1, 0); i < v->topLevelItemCount(); ++i)
        if (!(nFlags & LVNI_SELECTED) || v->topLevelItem(i)->isSelected()) return i;
    return -1;
}

// Stored as index + 1 because row 0 would otherwise be NULL, which marks the end.
POSITION CListCtrl::GetFirstSelectedItemPosition() const {
    int first = GetNextItem(-1, LVNI_SELECTED);
    return first < 0 ? nullptr : reinterpret_cast<POSITION>(static_cast<std::uintptr_t>(first + 1));
}

// Returns the row at pos and moves pos to the next selected one. With rows 0 and 3 selected, pos
// runs 1, 4, NULL and the results are 0 and 3. A position is a plain row number, so inserting or
// deleting rows during the loop makes it point at another row. A NULL pos gives -1 and starts
// over.
int CListCtrl::GetNextSelectedItem(POSITION& pos) const {
    int item = static_cast<int>(reinterpret_cast<std::uintptr_t>(pos)) - 1;
    int next = GetNextItem(item, LVNI_SELECTED);
    pos = next < 0 ? nullptr : reinterpret_cast<POSITION>(static_cast<std::uintptr_t>(next + 1));
    return item;
}

// The last argument is ignored: the answer is the row's rectangle across the columns for any code.
BOOL CListCtrl::GetItemRect(int nItem, LPRECT lpRect, UINT) const {
    QTreeWidget* v = ViewOf(m_hWnd);
    if (!Valid(v, nItem) || !lpRect) return FALSE;
    *lpRect = ctl::ViewportToClient(v, v->visualItemRect(v->topLevelItem(nItem)));
    return TRUE;
}

void CListCtrl::CreateWidget(LPCTSTR) {
    MakeWidget(m_hWnd, GetStyle());
}
