// The icons and type names of the file dialogs' lists. Private to platform/.
//
// They are chosen by a file's name and kind (folder, plain file, device, pipe) alone: nothing is opened or
// read to choose them, since a read may wait for ever (a pipe, a device, a kernel file such as /proc/kmsg)
// and costs a disk access per file besides. Icons are made once for the program and shared by every entry of
// every dialog: a folder of thousands of files costs no more icons than one of ten, and a dialog leaves no
// pictures behind when it closes (a new icon for each entry would fill Qt's pixmap cache run after run).
// Everything here runs on the user-interface thread, where Qt's file model asks for icons.
#pragma once

#include <QAbstractFileIconProvider>
#include <QSize>

class cFileDialogIcons : public QAbstractFileIconProvider {
public:
    QIcon icon(IconType type) const override;
    QIcon icon(const QFileInfo& info) const override;
    QString type(const QFileInfo& info) const override;
};

// The thumbnail view's icons: a plain ".bmp" file shows its own picture, scaled into kIcon. The picture is
// read when its entry is first drawn, never while the folder is listed, so only the entries in sight are
// read; it is held by the entry's icon and goes with the dialog's list. Other entries as above.
class cThumbnailIcons final : public cFileDialogIcons {
public:
    static constexpr QSize kIcon{96, 72};
    QIcon icon(const QFileInfo& info) const override;
};
