/*
 * Adjusts a running file dialog through the Qt dialog it wraps. Each dialog function first asks
 * GetFileDialog for that dialog, then uses QFileDialog's setters or finds Qt's inner widgets by
 * object name. Nothing is stored at file level: the icon holder and the select handler are tied to
 * the Qt dialog and go with it. The wait cursor is separate and relies on Qt's stack of override
 * cursors.
 */
#include "ui/filedlg_hooks.h"

#include "ui/controls.h"
#include "ui/filedlg_icons_internal.h"
#include "ui/qtext_internal.h"

#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>

namespace {

const char* const kIconHolderName = "vazThumbnailIcons";

// Keeps the icon provider alive as long as the dialog.
class IconHolder final : public QObject {
public:
    // The dialog passed as parent deletes the holder; setIconProvider takes no ownership.
    explicit IconHolder(QObject* parent) : QObject(parent) {}
    cThumbnailIcons icons;
};

// The names are those Qt gives the children of its non-native dialog. The edit and combo ids share
// one widget, as Qt has a single name field.
QWidget* Control(QFileDialog* d, int nID) {
    const char* name = nullptr;
    switch (nID) {
    case kFileDlgFileNameEdit:
    case kFileDlgFileNameCombo:
        name = "fileNameEdit";
        break;
    case kFileDlgFileNameLabel:
        name = "fileNameLabel";
        break;
    case kFileDlgFileTypeCombo:
        name = "fileTypeCombo";
        break;
    case kFileDlgFileTypeLabel:
        name = "fileTypeLabel";
        break;
    default:
        return nullptr;
    }
    return d->findChild<QWidget*>(QLatin1String(name));
}

} // namespace

BOOL FileDialogSetViewMode(CFileDialog& dlg, UINT nViewCommand) {
    QFileDialog* d = dlg.GetFileDialog();
    if (!d) return FALSE;
    VazUseClassicLook();
    if (nViewCommand == FCIDM_SHVIEW_DETAILS) {
        d->setViewMode(QFileDialog::Detail);
        return TRUE;
    }
    if (nViewCommand != FCIDM_SHVIEW_THUMBNAIL) return FALSE;
    auto* list = d->findChild<QListView*>(QLatin1String("listView"));
    if (!list) return FALSE;
    // IconHolder has no Q_OBJECT, so findChild cannot tell its type; it is found by name, then
    // cast. A repeated thumbnail command reuses it.
    auto* holder = dynamic_cast<IconHolder*>(d->findChild<QObject*>(QLatin1String(kIconHolderName)));
    if (!holder) {
        holder = new IconHolder(d);
        holder->setObjectName(QLatin1String(kIconHolderName));
    }
    d->setIconProvider(&holder->icons);
    d->setViewMode(QFileDialog::List);
    // Qt's List mode brings this view to the front; only then is the view itself switched to
    // icons.
    list->setViewMode(QListView::IconMode);
    list->setIconSize(cThumbnailIcons::kIcon);
    // Cells are 96 + 32 = 128 wide and 72 + 36 = 108 high, leaving room for the name.
    list->setGridSize(QSize(cThumbnailIcons::kIcon.width() + 32, cThumbnailIcons::kIcon.height() + 36));
    list->setWrapping(true);
    list->setFlow(QListView::LeftToRight);
    list->setResizeMode(QListView::Adjust);
    // Icon mode would otherwise let the user drag entries about.
    list->setMovement(QListView::Static);
    list->setWordWrap(true);
    return TRUE;
}

BOOL FileDialogHideControl(CFileDialog& dlg, int nID) {
    QFileDialog* d = dlg.GetFileDialog();
    QWidget* w = d ? Control(d, nID) : nullptr;
    if (!w) return FALSE;
    w->hide();
    return TRUE;
}

BOOL FileDialogSetControlText(CFileDialog& dlg, int nID, LPCTSTR lpsz) {
    QFileDialog* d = dlg.GetFileDialog();
    if (!d) return FALSE;
    const QString text = QtText(lpsz ? lpsz : L"");
    switch (nID) {
    case IDOK:
        d->setLabelText(QFileDialog::Accept, text);
        return TRUE;
    case IDCANCEL:
        d->setLabelText(QFileDialog::Reject, text);
        return TRUE;
    case kFileDlgFileNameLabel:
        d->setLabelText(QFileDialog::FileName, text);
        return TRUE;
    case kFileDlgFileTypeLabel:
        d->setLabelText(QFileDialog::FileType, text);
        return TRUE;
    default:
        return FALSE;
    }
}

BOOL FileDialogSetCaption(CFileDialog& dlg, LPCTSTR lpsz) {
    QFileDialog* d = dlg.GetFileDialog();
    if (!d) return FALSE;
    d->setWindowTitle(QtText(lpsz ? lpsz : L""));
    return TRUE;
}

BOOL FileDialogFoldersOnly(CFileDialog& dlg) {
    QFileDialog* d = dlg.GetFileDialog();
    if (!d) return FALSE;
    VazUseClassicLook();
    d->setFileMode(QFileDialog::Directory);
    // Qt honours ShowDirsOnly only in Directory mode, hence the line above.
    d->setOption(QFileDialog::ShowDirsOnly, true);
    return TRUE;
}

BOOL FileDialogSelectsShownFolder(CFileDialog& dlg,
                                  std::function<void(const std::wstring& folder)> onSelect) {
    QFileDialog* d = dlg.GetFileDialog();
    auto* buttons = d ? d->findChild<QDialogButtonBox*>(QLatin1String("buttonBox")) : nullptr;
    if (!buttons) return FALSE;
    // The dialog's own OK would open the highlighted folder or choose it; Select takes the one shown.
    QObject::disconnect(buttons, &QDialogButtonBox::accepted, d, nullptr);
    QObject::connect(buttons, &QDialogButtonBox::accepted, d, [d, onSelect = std::move(onSelect)] {
        // Runs before done, while the dialog still shows the folder.
        if (onSelect) onSelect(PathFromQt(QDir::cleanPath(d->directory().absolutePath())));
        // QFileDialog makes done protected, so it is called through the base; this bypasses accept
        // and its checks of the selection.
        static_cast<QDialog*>(d)->done(QDialog::Accepted);
    });
    // Only one of the two buttons exists, depending on open or save mode; button() gives null for
    // the other.
    if (QPushButton* ok = buttons->button(QDialogButtonBox::Open)) ok->setEnabled(true);
    if (QPushButton* ok = buttons->button(QDialogButtonBox::Save)) ok->setEnabled(true);
    return TRUE;
}

// Each object pushes one cursor and its destructor pops one, so nested objects keep the wait
// cursor until the outermost ends.
CWaitCursor::CWaitCursor() {
    if (qobject_cast<QApplication*>(QCoreApplication::instance()))
        QApplication::setOverrideCursor(Qt::WaitCursor);
}

CWaitCursor::~CWaitCursor() {
    if (qobject_cast<QApplication*>(QCoreApplication::instance())) QApplication::restoreOverrideCursor();
}
