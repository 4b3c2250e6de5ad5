/*
 * Answers a list box's LB_ messages from a QListWidget, which holds the texts, the selection and
 * the items' data. The public CListBox members go through SendMessage; DefWindowProc finds the
 * widget from the window handle and passes the work to the helpers, so a message sent straight to
 * the handle gets the same result as a member call. Helpers that insert, delete or select block
 * the widget's signals meanwhile, which leaves LBN_SELCHANGE and LBN_DBLCLK to the user's actions.
 */
#include "ui/ctl_list.h"
#include "ui/qtext_internal.h"

#include "ui/ctl_edit.h"
#include "ui/ctl_host.h"
#include "ui/ctl_shared.h"

#include <QListWidget>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QStyledItemDelegate>

#include <algorithm>

namespace {

QListWidget* ListOf(HWND h) {
    return ctl::HostedAs<QListWidget>(h);
}

// Asks for the selection and not for Qt's current row, since a row can be current without being
// selected. In single selection mode the first entry is the whole selection.
int Selected(const QListWidget* list) {
    const QList<QListWidgetItem*> items = list->selectedItems();
    return items.isEmpty() ? LB_ERR : list->row(items.front());
}

// Rows as high as the font's lines, as a list box's items are: the template's list shows as many as on
// Windows.
class RowDelegate final : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // The base's width stays and only the height is replaced. MakeWidget sets uniform item sizes,
    // so one row's hint may serve for the others.
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QSize size = QStyledItemDelegate::sizeHint(option, index);
        size.setHeight(option.fontMetrics.height());
        return size;
    }
};

// The scroll bar styles are read once, here, while LBS_NOTIFY is looked up at each notification.
// The lambda holds the handle and not a CListBox: it asks for the window's object when the signal
// comes and sends nothing if there is none.
void MakeWidget(HWND h, DWORD style) {
    auto* list = new QListWidget;
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    // Scrolling by item makes the scroll bar's value a row index, which TopIndex and ScrollToTop
    // rely on.
    list->setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    list->setUniformItemSizes(true);
    list->setItemDelegate(new RowDelegate(list));
    list->setHorizontalScrollBarPolicy((style & WS_HSCROLL) ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
    list->setVerticalScrollBarPolicy((style & WS_VSCROLL) ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
    if (!ctl::HasEdge(h)) list->setFrameShape(QFrame::NoFrame);
    // The user's changes of the selection and double clicks, when the list notifies (LBS_NOTIFY).
    auto notify = [h](UINT code) {
        if (CWnd* w = CWnd::FromHandle(h); w && (w->GetStyle() & LBS_NOTIFY)) ctl::NotifyParent(h, code);
    };
    // The list is also the context object, so both connections end with the widget.
    QObject::connect(list, &QListWidget::itemSelectionChanged, list, [notify] { notify(LBN_SELCHANGE); });
    QObject::connect(list, &QListWidget::itemDoubleClicked, list, [notify] { notify(LBN_DBLCLK); });
    ctl::Host(h, list);
}

// Returns the new row's index; -1 and the current count both append. A null text becomes an empty
// item.
int InsertAt(QListWidget* list, int index, LPCTSTR text) {
    int count = list->count();
    if (index < -1 || index > count) return LB_ERR;
    if (index == -1) index = count;
    QSignalBlocker block(list);
    // Read before the insert, while the row numbers are still the old ones.
    int sel = Selected(list);
    list->insertItem(index, QtText(text ? text : L""));
    // Windows selects nothing by inserting; Qt may make the new item current.
    list->clearSelection();
    // The selection follows its item: with row 2 selected, an insert at 1 selects row 3, and an
    // insert at 3 leaves row 2 selected.
    if (sel != LB_ERR) list->item(sel >= index ? sel + 1 : sel)->setSelected(true);
    return index;
}

bool Valid(const QListWidget* list, int i) {
    return list && i >= 0 && i < list->count();
}

// At the end, or in order ignoring case when the list sorts.
LRESULT AddItem(QListWidget* list, bool sorted, LPCTSTR text) {
    if (!list) return LB_ERR;
    int at = list->count();
    if (sorted) {
        QString t = QtText(text ? text : L"");
        // Equal texts keep the order they were added in: with "Apple" and "pear" listed, "apple"
        // passes row 0 as equal, stops at "pear" and goes in at 1. The scan stops at the first
        // greater text, so it counts on the rows being in order already.
        at = 0;
        while (at < list->count() && list->item(at)->text().compare(t, Qt::CaseInsensitive) <= 0) ++at;
    }
    return InsertAt(list, at, text);
}

// The selection stays on its item; the count left.
LRESULT DeleteItem(QListWidget* list, int index) {
    if (!Valid(list, index)) return LB_ERR;
    QSignalBlocker block(list);
    int sel = Selected(list);
    // takeItem hands the item over to the caller, so it has to be deleted here.
    delete list->takeItem(index);
    list->clearSelection();
    // Rows below the deleted one move up: with row 3 selected, deleting row 1 selects row 2.
    // Deleting the selected row leaves no selection.
    if (sel != LB_ERR && sel != index) list->item(sel > index ? sel - 1 : sel)->setSelected(true);
    return list->count();
}

LRESULT ClearItems(QListWidget* list) {
    if (list) {
        QSignalBlocker block(list);
        list->clear();
    }
    return 0;
}

// -1 clears the selection.
LRESULT SelectRow(QListWidget* list, int index) {
    if (!list) return LB_ERR;
    QSignalBlocker block(list);
    list->clearSelection();
    // Any index without a row clears the selection, but only -1 counts as a request to do so and
    // gives 0. The current item is dropped as well, because clearSelection leaves it in place.
    if (!Valid(list, index)) {
        list->setCurrentItem(nullptr, QItemSelectionModel::NoUpdate);
        return index == -1 ? 0 : LB_ERR;
    }
    list->setCurrentRow(index, QItemSelectionModel::ClearAndSelect);
    list->scrollToItem(list->item(index));
    return index;
}

// Returns the length without the terminating zero. LB_GETTEXT carries no buffer size, so nothing
// here can limit the copy to the caller's room.
LRESULT CopyText(QListWidget* list, int index, LPTSTR out) {
    if (!Valid(list, index) || !out) return LB_ERR;
    std::wstring t = list->item(index)->text().toStdWString();
    std::copy(t.begin(), t.end(), out);
    out[t.size()] = 0;
    return static_cast<LRESULT>(t.size());
}

LRESULT StoreItemData(QListWidget* list, int index, LPARAM data) {
    if (!Valid(list, index)) return LB_ERR;
    // Kept as an unsigned 64-bit number, which LB_GETITEMDATA casts back, so pointers and negative
    // values return unchanged. An item that never got data reads as 0.
    list->item(index)->setData(Qt::UserRole, QVariant::fromValue(static_cast<qulonglong>(data)));
    return 0;
}

LRESULT TopIndex(QListWidget* list) {
    if (!list || !list->count()) return 0;
    int top = list->verticalScrollBar()->value(); // one step per item
    return std::clamp(top, 0, list->count() - 1);
}

LRESULT ScrollToTop(QListWidget* list, int index) {
    if (!Valid(list, index)) return LB_ERR;
    // The scroll bar limits the value to its maximum, so a row near the end may not reach the top:
    // with 10 rows and 4 visible, asking for 8 leaves row 6 on top, and the result is still 0.
    list->verticalScrollBar()->setValue(index);
    return 0;
}

LRESULT ItemHeight(QListWidget* list) {
    if (!list) return 0;
    // An empty list has no row to measure, so the answer then comes from the font.
    return list->count() ? list->visualItemRect(list->item(0)).height() : list->fontMetrics().height() + 2;
}

LRESULT ItemRect(QListWidget* list, int index, LPRECT out) {
    if (!Valid(list, index) || !out) return LB_ERR;
    *out = ctl::ViewportToClient(list, list->visualItemRect(list->item(index)));
    return 0;
}

} // namespace

// ---------------------------------------------------------------------------------------------------------
// CListBox

int CListBox::GetCount() const {
    return static_cast<int>(::SendMessage(m_hWnd, LB_GETCOUNT, 0, 0));
}
int CListBox::AddString(LPCTSTR lpszItem) {
    return static_cast<int>(::SendMessage(m_hWnd, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(lpszItem)));
}
int CListBox::InsertString(int nIndex, LPCTSTR lpszItem) {
    return static_cast<int>(::SendMessage(m_hWnd, LB_INSERTSTRING, static_cast<WPARAM>(nIndex),
                                          reinterpret_cast<LPARAM>(lpszItem)));
}
int CListBox::DeleteString(UINT nIndex) {
    return static_cast<int>(::SendMessage(m_hWnd, LB_DELETESTRING, nIndex, 0));
}
void CListBox::ResetContent() {
    ::SendMessage(m_hWnd, LB_RESETCONTENT, 0, 0);
}
int CListBox::GetCurSel() const {
    return static_cast<int>(::SendMessage(m_hWnd, LB_GETCURSEL, 0, 0));
}
int CListBox::SetCurSel(int nSelect) {
    return static_cast<int>(::SendMessage(m_hWnd, LB_SETCURSEL, static_cast<WPARAM>(nSelect), 0));
}
int CListBox::GetTextLen(int nIndex) const {
    return static_cast<int>(::SendMessage(m_hWnd, LB_GETTEXTLEN, static_cast<WPARAM>(nIndex), 0));
}
int CListBox::GetText(int nIndex, LPTSTR lpszBuffer) const {
    return static_cast<int>(
        ::SendMessage(m_hWnd, LB_GETTEXT, static_cast<WPARAM>(nIndex), reinterpret_cast<LPARAM>(lpszBuffer)));
}
// Takes the length first and makes room for one character more, since LB_GETTEXT also writes a
// terminating zero, then cuts that off: "abc" needs 4 characters during the copy and ends with 3.
// A length of LB_ERR gives an empty string.
void CListBox::GetText(int nIndex, std::wstring& rString) const {
    int n = GetTextLen(nIndex);
    if (n < 0) {
        rString.clear();
        return;
    }
    rString.assign(static_cast<std::size_t>(n) + 1, L'\0');
    GetText(nIndex, rString.data());
    rString.resize(static_cast<std::size_t>(n));
}
// LB_ERR arrives here as a value with all bits set, so an item holding that same value looks like
// a bad index.
DWORD_PTR CListBox::GetItemData(int nIndex) const {
    return static_cast<DWORD_PTR>(::SendMessage(m_hWnd, LB_GETITEMDATA, static_cast<WPARAM>(nIndex), 0));
}
int CListBox::SetItemData(int nIndex, DWORD_PTR dwItemData) {
    return static_cast<int>(
        ::SendMessage(m_hWnd, LB_SETITEMDATA, static_cast<WPARAM>(nIndex), static_cast<LPARAM>(dwItemData)));
}
int CListBox::GetTopIndex() const {
    return static_cast<int>(::SendMessage(m_hWnd, LB_GETTOPINDEX, 0, 0));
}
int CListBox::GetItemHeight(int nIndex) const {
    return static_cast<int>(::SendMessage(m_hWnd, LB_GETITEMHEIGHT, static_cast<WPARAM>(nIndex), 0));
}
int CListBox::GetItemRect(int nIndex, LPRECT lpRect) const {
    return static_cast<int>(
        ::SendMessage(m_hWnd, LB_GETITEMRECT, static_cast<WPARAM>(nIndex), reinterpret_cast<LPARAM>(lpRect)));
}

void CListBox::CreateWidget(LPCTSTR) {
    MakeWidget(m_hWnd, GetStyle());
}

// The parent's colours, asked on each paint as Windows asks them.
void CListBox::TakeColours() {
    ctl::ApplyColours(ListOf(m_hWnd),
                      ctl::AskColours(m_hWnd, WM_CTLCOLORLISTBOX, CTLCOLOR_LISTBOX, COLOR_WINDOW), true);
}

// Without a hosted widget `list` is NULL, which each case below or its helper checks before using
// it.
LRESULT CListBox::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    HWND h = m_hWnd;
    QListWidget* list = ListOf(h);
    // Cast back to int so that a -1 sent as WPARAM is -1 again: the end for LB_INSERTSTRING, no
    // selection for LB_SETCURSEL.
    const int index = static_cast<int>(wParam);
    switch (message) {
    case LB_GETCOUNT:
        return list ? list->count() : 0;
    case LB_ADDSTRING:
        return AddItem(list, GetStyle() & LBS_SORT, reinterpret_cast<LPCTSTR>(lParam));
    case LB_INSERTSTRING:
        return list ? InsertAt(list, index, reinterpret_cast<LPCTSTR>(lParam)) : LB_ERR;
    case LB_DELETESTRING:
        return DeleteItem(list, index);
    case LB_RESETCONTENT:
        return ClearItems(list);
    case LB_GETCURSEL:
        return list ? Selected(list) : LB_ERR;
    case LB_SETCURSEL:
        return SelectRow(list, index);
    case LB_GETTEXTLEN:
        // Measured on the wide string that CopyText writes, not on the QString: where wchar_t has
        // 32 bits, a character outside the basic plane is two QString units but one wchar_t.
        return Valid(list, index) ? static_cast<LRESULT>(list->item(index)->text().toStdWString().size())
                                  : LB_ERR;
    case LB_GETTEXT:
        return CopyText(list, index, reinterpret_cast<LPTSTR>(lParam));
    case LB_GETITEMDATA:
        return Valid(list, index) ? static_cast<LRESULT>(list->item(index)->data(Qt::UserRole).toULongLong())
                                  : LB_ERR;
    case LB_SETITEMDATA:
        return StoreItemData(list, index, lParam);
    case LB_GETTOPINDEX:
        return TopIndex(list);
    case LB_SETTOPINDEX:
        return ScrollToTop(list, index);
    case LB_GETITEMHEIGHT:
        return ItemHeight(list);
    case LB_GETITEMRECT:
        return ItemRect(list, index, reinterpret_cast<LPRECT>(lParam));
    default:
        return CHostedCtrl::DefWindowProc(message, wParam, lParam);
    }
}
