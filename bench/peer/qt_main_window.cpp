// The floor of the start-up benchmark: a plain Qt 6 main window of the program's size (960 x 768) with what
// the program's first screen holds besides its pictures: a menu bar of five menus, a toolbar of fourteen
// icons, a status bar with six panes, a tab widget of five pages whose first shows labels, edits and lists,
// and the image at the program's size (540 x 405). It reports its first paint as qt_image_viewer does.
//     qt_main_window IMAGE
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenuBar>
#include <QPixmap>
#include <QPushButton>
#include <QStatusBar>
#include <QTabWidget>
#include <QToolBar>

#include "image_view.h" // last: it brings X11, whose macros must not reach Qt's headers

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QMainWindow window;
    for (const char* title : {"&File", "&Edit", "&View", "&Tools", "&Help"}) {
        QMenu* menu = window.menuBar()->addMenu(QString::fromLatin1(title));
        for (int i = 0; i < 6; ++i) menu->addAction(QStringLiteral("Command %1").arg(i + 1));
    }
    QToolBar* tools = window.addToolBar(QStringLiteral("Standard"));
    tools->setIconSize(QSize(16, 15));
    for (int i = 0; i < 14; ++i) {
        QPixmap icon(16, 15);
        icon.fill(QColor::fromHsv(i * 25, 200, 200));
        tools->addAction(QIcon(icon), QStringLiteral("Button %1").arg(i + 1));
    }
    window.statusBar()->showMessage(QStringLiteral("Ready"));
    for (int i = 0; i < 6; ++i) {
        auto* pane = new QLabel(QStringLiteral("    "));
        pane->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        window.statusBar()->addPermanentWidget(pane);
    }
    auto* central = new QWidget;
    auto* row = new QHBoxLayout(central);
    auto* tabs = new QTabWidget;
    auto* page = new QWidget;
    auto* form = new QFormLayout(page);
    form->addRow(QStringLiteral("Visible Span:"), new QLineEdit(QStringLiteral("2.0 \u00B0C")));
    form->addRow(QStringLiteral("to"), new QLineEdit(QStringLiteral("90.8 \u00B0C")));
    form->addRow(new QPushButton(QStringLiteral("Auto Span")));
    for (const char* label : {"Color Palette:", "Interpolation:", "Zoom Factor:"}) {
        auto* list = new QComboBox;
        list->addItems({QStringLiteral("First"), QStringLiteral("Second"), QStringLiteral("Third")});
        form->addRow(QString::fromLatin1(label), list);
    }
    tabs->addTab(page, QStringLiteral("Display"));
    for (const char* title : {"Cursors", "Settings", "Properties", "Sequence"})
        tabs->addTab(new QWidget, QString::fromLatin1(title));
    row->addWidget(tabs);
    auto* view = new ImageView;
    view->image = QImage(argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString());
    view->stretch = true;
    view->setFixedSize(540, 405);
    row->addWidget(view, 0, Qt::AlignTop);
    window.setCentralWidget(central);
    window.resize(960, 768);
    window.show();
    return app.exec();
}
