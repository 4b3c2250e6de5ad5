#include "ui/filedlg_icons_internal.h"

#include "io.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QIcon>
#include <QIconEngine>
#include <QImage>
#include <QMimeDatabase>
#include <QPainter>
#include <QPixmap>
#include <QStyle>
#include <QThread>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <vector>

namespace {

bool OnUiThread() {
    const QCoreApplication* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

// The icon theme's picture when the desktop has a theme, else the style's own.
QIcon Themed(const QString& name, QStyle::StandardPixmap fallback) {
    QIcon icon = name.isEmpty() ? QIcon() : QIcon::fromTheme(name);
    if (icon.isNull() && qobject_cast<QApplication*>(QCoreApplication::instance()))
        icon = QApplication::style()->standardIcon(fallback);
    return icon;
}

// The icons and file types made so far, kept for the program's life: a few dozen at most. Never freed, so
// that no picture outlives the application object that made it at exit.
class cIconStore {
public:
    static cIconStore& Get() {
        static auto* store = new cIconStore;
        return *store;
    }

    QIcon Standard(QAbstractFileIconProvider::IconType type) {
        auto it = m_standard.find(type);
        if (it == m_standard.end()) it = m_standard.insert(type, MakeStandard(type));
        return *it;
    }

    // A plain file: by its last extension (the same for every file that has it), else by its whole name.
    struct S_Kind {
        QIcon icon;
        QString type;
    };
    S_Kind ByName(const QString& fileName) {
        const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
        if (dot <= 0) return Make(m_mime.mimeTypeForFile(fileName, QMimeDatabase::MatchExtension));
        const QString suffix = fileName.mid(dot + 1).toLower();
        auto it = m_bySuffix.find(suffix);
        if (it == m_bySuffix.end())
            it = m_bySuffix.insert(suffix, Make(m_mime.mimeTypeForFile(QLatin1String("x.") + suffix,
                                                                       QMimeDatabase::MatchExtension)));
        return *it;
    }

    // A device, pipe or socket, known by its kind alone.
    QString SpecialType(const char* mimeName) {
        const QMimeType mime = m_mime.mimeTypeForName(QLatin1String(mimeName));
        return mime.comment().isEmpty() ? mime.name() : mime.comment();
    }

private:
    static QIcon MakeStandard(QAbstractFileIconProvider::IconType type) {
        switch (type) {
        case QAbstractFileIconProvider::Computer:
            return Themed(QStringLiteral("computer"), QStyle::SP_ComputerIcon);
        case QAbstractFileIconProvider::Desktop:
            return Themed(QStringLiteral("user-desktop"), QStyle::SP_DesktopIcon);
        case QAbstractFileIconProvider::Trashcan:
            return Themed(QStringLiteral("user-trash"), QStyle::SP_TrashIcon);
        case QAbstractFileIconProvider::Network:
            return Themed(QStringLiteral("network-workgroup"), QStyle::SP_DriveNetIcon);
        case QAbstractFileIconProvider::Drive:
            return Themed(QStringLiteral("drive-harddisk"), QStyle::SP_DriveHDIcon);
        case QAbstractFileIconProvider::Folder:
            return Themed(QStringLiteral("folder"), QStyle::SP_DirIcon);
        case QAbstractFileIconProvider::File:
            break;
        }
        return Themed(QStringLiteral("text-x-generic"), QStyle::SP_FileIcon);
    }

    S_Kind Make(const QMimeType& mime) {
        S_Kind kind;
        kind.type = mime.comment().isEmpty() ? mime.name() : mime.comment();
        auto it = m_byIconName.find(mime.iconName());
        if (it == m_byIconName.end()) {
            QIcon icon = QIcon::fromTheme(mime.iconName());
            if (icon.isNull()) icon = QIcon::fromTheme(mime.genericIconName());
            if (icon.isNull()) icon = Standard(QAbstractFileIconProvider::File);
            it = m_byIconName.insert(mime.iconName(), icon);
        }
        kind.icon = *it;
        return kind;
    }

    QMimeDatabase m_mime;
    QHash<int, QIcon> m_standard;
    QHash<QString, S_Kind> m_bySuffix;
    QHash<QString, QIcon> m_byIconName;
};

// The mime type name of a device, pipe or socket; NULL for anything else (or what cannot be looked at).
const char* SpecialKind(const QFileInfo& info) {
    struct stat st {};
    if (::stat(QFile::encodeName(info.absoluteFilePath()).constData(), &st) != 0) return nullptr;
    if (S_ISCHR(st.st_mode)) return "inode/chardevice";
    if (S_ISBLK(st.st_mode)) return "inode/blockdevice";
    if (S_ISFIFO(st.st_mode)) return "inode/fifo";
    if (S_ISSOCK(st.st_mode)) return "inode/socket";
    return nullptr;
}

// The bytes of a plain file of at most `limit` bytes, read without blocking (the core's reader) and without
// waiting for the file to have been left alone a while: the thumbnails that the dialog has just written
// appear whole (named only once complete), and a picture that someone is writing at the moment is only
// drawn as it stands. Empty when it is anything else, or larger.
QByteArray ReadPlainFile(const QString& path, std::size_t limit) {
    std::vector<std::uint8_t> bytes;
    std::uint64_t length = 0;
    int error = 0;
    const int fd = OpenFileForRead(QFile::encodeName(path).toStdString(), error);
    if (fd < 0) return {};
    error = ReadOpenFile(fd, limit, bytes, length, false);
    ::close(fd);
    if (error != 0 || length > limit) return {};
    return QByteArray(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size()));
}

// A thumbnail: the picture of a ".bmp" file, read the first time it is drawn. A file that cannot be read
// as a picture shows the plain file icon.
class cThumbnailEngine final : public QIconEngine {
public:
    explicit cThumbnailEngine(const QString& path) : m_Path(path) {}

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override {
        const QImage& picture = Picture();
        if (picture.isNull()) {
            cIconStore::Get()
                .Standard(QAbstractFileIconProvider::File)
                .paint(painter, rect, Qt::AlignCenter, mode, state);
            return;
        }
        QRect target(QPoint(), picture.size().scaled(rect.size(), Qt::KeepAspectRatio));
        target.moveCenter(rect.center());
        painter->drawImage(target, picture);
    }

    QSize actualSize(const QSize& size, QIcon::Mode, QIcon::State) override {
        // Known without reading the file: the icon's box, fitted into what is asked.
        const QSize box = cThumbnailIcons::kIcon.boundedTo(size);
        return box.isEmpty() ? QSize() : cThumbnailIcons::kIcon.scaled(box, Qt::KeepAspectRatio);
    }

    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        QPixmap pm(actualSize(size, mode, state));
        if (pm.isNull()) return pm;
        pm.fill(Qt::transparent);
        QPainter painter(&pm);
        paint(&painter, pm.rect(), mode, state);
        return pm;
    }

    QIconEngine* clone() const override { return new cThumbnailEngine(*this); }
    QString key() const override { return QStringLiteral("vazThumbnail"); }

private:
    const QImage& Picture() {
        if (m_bRead) return m_Picture;
        m_bRead = true;
        // A thumbnail is 57,654 bytes; a picture of many megabytes is no thumbnail.
        constexpr std::size_t kLargest = 16 * 1024 * 1024;
        const QImage image = QImage::fromData(ReadPlainFile(m_Path, kLargest));
        if (!image.isNull())
            m_Picture = image.scaled(image.size().scaled(cThumbnailIcons::kIcon, Qt::KeepAspectRatio),
                                     Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        return m_Picture;
    }

    QString m_Path;
    bool m_bRead = false;
    QImage m_Picture;
};

} // namespace

QIcon cFileDialogIcons::icon(IconType type) const {
    if (!OnUiThread()) return QIcon();
    return cIconStore::Get().Standard(type);
}

QIcon cFileDialogIcons::icon(const QFileInfo& info) const {
    // Off the user-interface thread no picture is made; the file list then takes icon(File) itself.
    if (!OnUiThread()) return QIcon();
    cIconStore& store = cIconStore::Get();
    if (info.isRoot()) return store.Standard(Drive);
    if (info.isDir()) return store.Standard(Folder);
    if (info.isFile()) return store.ByName(info.fileName()).icon;
    return store.Standard(File);
}

QString cFileDialogIcons::type(const QFileInfo& info) const {
    if (info.isFile()) {
        if (OnUiThread()) return cIconStore::Get().ByName(info.fileName()).type;
        const QMimeType mime =
            QMimeDatabase().mimeTypeForFile(info.fileName(), QMimeDatabase::MatchExtension);
        return mime.comment().isEmpty() ? mime.name() : mime.comment();
    }
    if (!info.isDir() && OnUiThread()) {
        if (const char* kind = SpecialKind(info)) return cIconStore::Get().SpecialType(kind);
    }
    // Folders, drives and links: the base names them without opening anything.
    return QAbstractFileIconProvider::type(info);
}

QIcon cThumbnailIcons::icon(const QFileInfo& info) const {
    if (OnUiThread() && info.isFile() &&
        info.suffix().compare(QLatin1String("bmp"), Qt::CaseInsensitive) == 0)
        return QIcon(new cThumbnailEngine(info.absoluteFilePath()));
    return cFileDialogIcons::icon(info);
}
