#include "ui/filedlg.h"

#include "app/oledatetime.h"
#include "ui/dialog.h"
#include "ui/filedlg_icons_internal.h"
#include "ui/qtext_internal.h"
#include "ui/wnd_internal.h"

#include <QDateTime>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QGridLayout>
#include <QHeaderView>
#include <QLocale>
#include <QMessageBox>
#include <QPixmapCache>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QTreeView>

#include <algorithm>
#include <cwchar>

namespace {

CFileDialog* g_pActive = nullptr;

QString ToQt(const std::wstring& s) {
    return QtText(s);
}

std::wstring FromQt(const QString& s) {
    return PathFromQt(s);
}

std::vector<std::wstring> Split(const std::wstring& text, wchar_t sep) {
    std::vector<std::wstring> parts;
    std::size_t start = 0;
    while (start <= text.size()) {
        const std::size_t end = text.find(sep, start);
        parts.push_back(text.substr(start, end == std::wstring::npos ? std::wstring::npos : end - start));
        if (end == std::wstring::npos) break;
        start = end + 1;
    }
    return parts;
}

// The details view's Date column: Qt's file model writes the locale's short date, in many locales with a
// two-digit year ("17.12.26 19:52"); shown here with four digits, as the date pickers show dates.
class cFullYearDates final : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    static constexpr int kColumn = 3; // Name, Size, Type, Date Modified

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
        QStyledItemDelegate::initStyleOption(option, index);
        const auto* model = qobject_cast<const QFileSystemModel*>(index.model());
        const QDateTime stamp = model ? model->lastModified(index) : QDateTime();
        if (!stamp.isValid()) return;
        const QLocale locale;
        option->text = locale.toString(stamp, QString::fromStdWString(UserDateFormat(false)) +
                                                  QLatin1Char(' ') + locale.timeFormat(QLocale::ShortFormat));
    }
};

} // namespace

// The dialog that decides when it may close with a path: the derived class's OnFileNameOK runs first.
class cFileDialogAccess : public QFileDialog {
public:
    cFileDialogAccess(QWidget* parent, CFileDialog* owner) : QFileDialog(parent), m_pOwner(owner) {}
    void accept() override {
        // The questions asked here (whether to replace a file, the derived class's own) are modal loops
        // over this dialog: answered so that it stays, the keys come back to it, as to any window a loop
        // found active. Qt's own question leaves them with no window.
        cModalScope modal;
        const QStringList files = selectedFiles();
        if (files.isEmpty()) return QFileDialog::accept();
        const std::wstring previous = m_pOwner->m_Chosen;
        m_pOwner->m_Chosen = FromQt(QDir::cleanPath(QFileInfo(files.front()).absoluteFilePath()));
        // A file whose name is no UTF-8 exists for us but not for Qt, which would refuse to open it and
        // replace it without asking: we ask, and accept it ourselves.
        const bool bytesName =
            std::any_of(m_pOwner->m_Chosen.begin(), m_pOwner->m_Chosen.end(), IsEscapedByte);
        if (bytesName && !testOption(QFileDialog::DontConfirmOverwrite) &&
            QMessageBox::warning(
                this, windowTitle(),
                tr("%1 already exists.\nDo you want to replace it?").arg(QFileInfo(files.front()).fileName()),
                QMessageBox::Yes | QMessageBox::No, QMessageBox::No) != QMessageBox::Yes) {
            m_pOwner->m_Chosen = previous;
            return;
        }
        if (!m_pOwner->OnFileNameOK()) {
            m_pOwner->m_Chosen = previous;
            return;
        }
        // Otherwise QFileDialog::accept itself asks before replacing a file (unless told not to) and may stay
        // open.
        if (bytesName)
            QDialog::accept();
        else
            QFileDialog::accept();
    }
    static void NoteFolder(CFileDialog* d, const std::wstring& f) { d->NoteFolder(f); }

private:
    CFileDialog* m_pOwner;
};

CFileDialog::CFileDialog(BOOL bOpenFileDialog, LPCTSTR lpszDefExt, LPCTSTR lpszFileName, DWORD dwFlags,
                         LPCTSTR lpszFilter, CWnd* pParentWnd)
    : m_bOpenFileDialog(bOpenFileDialog), m_DefExt(lpszDefExt ? lpszDefExt : L""),
      m_FileName(lpszFileName ? lpszFileName : L""), m_Filter(lpszFilter ? lpszFilter : L""),
      m_pParentWnd(pParentWnd) {
    m_ofn.Flags = dwFlags | OFN_EXPLORER;
    m_ofn.lpstrDefExt = m_DefExt.empty() ? nullptr : m_DefExt.c_str();
}

CFileDialog::~CFileDialog() = default;

std::vector<CFileDialog::S_Filter> CFileDialog::Filters() const {
    std::vector<std::wstring> items;
    if (m_ofn.lpstrFilter) {
        for (LPCTSTR p = m_ofn.lpstrFilter; *p; p += std::wcslen(p) + 1) items.emplace_back(p);
    } else {
        items = Split(m_Filter, L'|');
    }
    std::vector<S_Filter> filters;
    for (std::size_t i = 0; i + 1 < items.size(); i += 2) {
        if (items[i].empty() && items[i + 1].empty()) break;
        S_Filter f{items[i], {}};
        for (std::wstring& pattern : Split(items[i + 1], L';'))
            if (!pattern.empty()) f.patterns.push_back(std::move(pattern));
        filters.push_back(std::move(f));
    }
    return filters;
}

void CFileDialog::NoteFolder(const std::wstring& folder) {
    // Qt reports some navigations twice (entered, then the model's new root): one call per folder.
    if (folder.empty() || folder == m_LastFolder) return;
    m_LastFolder = folder;
    OnFolderChange();
}

INT_PTR CFileDialog::DoModal() {
    // Owned, and so kept above its owner, whether or not a parent was given.
    const HWND owner = m_pParentWnd ? m_pParentWnd->m_hWnd : VazModalOwner();
    QWidget* parent = VazUiWidgetOf(owner);
    cFileDialogIcons icons; // outlives the dialog
    cFileDialogAccess dialog(parent, this);
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    // Before any folder is listed: Qt's own icons and types read each file whose name does not tell its kind.
    dialog.setIconProvider(&icons);
    dialog.setAcceptMode(m_bOpenFileDialog ? QFileDialog::AcceptOpen : QFileDialog::AcceptSave);
    dialog.setFileMode(m_bOpenFileDialog ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
    dialog.setOption(QFileDialog::DontConfirmOverwrite,
                     m_bOpenFileDialog || (m_ofn.Flags & OFN_OVERWRITEPROMPT) == 0);
    // The details view's Size, Type and Date columns fit what they show: Qt sizes them for sample texts that
    // a size with its unit or a date in the user's format outgrow ("38.…KiB").
    if (auto* details = dialog.findChild<QTreeView*>(QStringLiteral("treeView"))) {
        for (int column = 1; column < details->header()->count(); ++column)
            details->header()->setSectionResizeMode(column, QHeaderView::ResizeToContents);
        details->setItemDelegateForColumn(cFullYearDates::kColumn, new cFullYearDates(details));
    }
    // The column of the "Look in" box and the name box takes the width the dialog gains; otherwise, with the
    // name box hidden (a folder chooser), the row's spare width goes to the label and the box moves right.
    if (auto* grid = qobject_cast<QGridLayout*>(dialog.layout())) grid->setColumnStretch(1, 1);
    if (m_ofn.lpstrTitle) dialog.setWindowTitle(ToQt(m_ofn.lpstrTitle));
    if (m_bDetails) dialog.setViewMode(QFileDialog::Detail);
    if (m_ofn.lpstrDefExt && *m_ofn.lpstrDefExt) {
        std::wstring ext = m_ofn.lpstrDefExt;
        if (ext.front() == L'.') ext.erase(0, 1);
        dialog.setDefaultSuffix(ToQt(ext));
    }

    QStringList nameFilters;
    for (const S_Filter& f : Filters()) {
        QStringList patterns;
        for (const std::wstring& p : f.patterns) patterns << ToQt(p);
        // Qt reads the patterns from the last parentheses of a filter's text; a description that already
        // ends with them ("Vazira-HX Series(*.bmp)") is shown as it stands.
        const QString description = ToQt(f.description);
        const QString listed = QLatin1Char('(') + patterns.join(QLatin1Char(' ')) + QLatin1Char(')');
        if (description.endsWith(listed, Qt::CaseInsensitive))
            nameFilters << description;
        else
            nameFilters << description + QLatin1Char(' ') + listed;
    }
    if (!nameFilters.isEmpty()) {
        dialog.setNameFilters(nameFilters);
        const int index = static_cast<int>(m_ofn.nFilterIndex) - 1;
        if (index >= 0 && index < nameFilters.size()) dialog.selectNameFilter(nameFilters[index]);
    }

    QString start = m_ofn.lpstrInitialDir ? ToQt(m_ofn.lpstrInitialDir) : QDir::currentPath();
    if (!m_FileName.empty()) {
        const QFileInfo info(QDir(start), ToQt(m_FileName));
        dialog.setDirectory(info.absolutePath());
        dialog.selectFile(info.fileName());
    } else {
        dialog.setDirectory(start);
    }

    m_pDialog = &dialog;
    m_pOuter = g_pActive;
    g_pActive = this;
    m_LastFolder.clear();
    m_Chosen.clear();
    QObject::connect(&dialog, &QFileDialog::directoryEntered, &dialog,
                     [this](const QString& folder) { NoteFolder(FromQt(QDir::cleanPath(folder))); });
    if (auto* model = dialog.findChild<QFileSystemModel*>()) {
        QObject::connect(model, &QFileSystemModel::rootPathChanged, &dialog,
                         [this](const QString& folder) { NoteFolder(FromQt(QDir::cleanPath(folder))); });
    }

    INT_PTR result = IDCANCEL;
    if (OnInitDialog()) {
        // The starting folder is reported once the dialog shows, as the system's dialog does.
        QTimer::singleShot(0, &dialog, [this, &dialog] {
            OnInitDone();
            NoteFolder(FromQt(QDir::cleanPath(dialog.directory().absolutePath())));
        });
        cModalScope modal(owner);
        result = dialog.exec() == QDialog::Accepted && !m_Chosen.empty() ? IDOK : IDCANCEL;
    }
    if (result != IDOK) m_Chosen.clear();
    // The style keeps the pictures it drew (button faces, scroll bars) in Qt's pixmap cache under the
    // window's palette, and every new window gets a palette of its own: what this dialog drew is never
    // drawn again, yet would stay until the cache is full, a few hundred kilobytes for each dialog run.
    QPixmapCache::clear();
    g_pActive = m_pOuter;
    m_pOuter = nullptr;
    m_pDialog = nullptr;
    return result;
}

CString CFileDialog::GetPathName() const {
    return CString(m_Chosen);
}

CString CFileDialog::GetFileName() const {
    const std::size_t slash = m_Chosen.rfind(L'/');
    return CString(slash == std::wstring::npos ? m_Chosen : m_Chosen.substr(slash + 1));
}

CString CFileDialog::GetFileExt() const {
    const std::wstring name = GetFileName().str();
    const std::size_t dot = name.rfind(L'.');
    return CString(dot == std::wstring::npos ? std::wstring() : name.substr(dot + 1));
}

CString CFileDialog::GetFileTitle() const {
    const std::wstring name = GetFileName().str();
    const std::size_t dot = name.rfind(L'.');
    return CString(dot == std::wstring::npos ? name : name.substr(0, dot));
}

CString CFileDialog::GetFolderPath() const {
    if (m_pDialog) return GetCurrentFolder();
    const std::size_t slash = m_Chosen.rfind(L'/');
    if (slash == std::wstring::npos) return CString();
    return CString(slash == 0 ? std::wstring(L"/") : m_Chosen.substr(0, slash));
}

CString CFileDialog::GetCurrentFolder() const {
    if (!m_pDialog) return CString();
    return CString(FromQt(QDir::cleanPath(m_pDialog->directory().absolutePath())));
}

QWidget* CFileDialog::GetDialogWidget() const {
    return m_pDialog;
}

CFileDialog* CFileDialog::GetActiveDialog() {
    return g_pActive;
}
