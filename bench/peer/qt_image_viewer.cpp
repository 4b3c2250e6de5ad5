// The peer of the start-up and idle benchmarks: a minimal Qt 6 program that shows an image in a window.
// With VAZ_FIRST_PAINT set it reports, as the program does, the moment its first paint is on the screen
// ("first-paint NS"; "exit": and then it quits).
// With VAZ_PEER_TICK_MS set it also runs a timer of that period that does nothing: the floor of a program
// that must wake that often.
//     qt_image_viewer IMAGE
#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QTimer>
#include <QWidget>
#include <QtGui/qguiapplication_platform.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include <X11/Xlib.h> // after Qt: its macros must not reach Qt's headers

class ImageView : public QWidget {
public:
    QImage image;
    bool reported = false;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter(this).drawImage(0, 0, image);
        const char* probe = std::getenv("VAZ_FIRST_PAINT");
        if (reported || !probe) return;
        reported = true;
        // After Qt's flush of this paint, once the server has taken it.
        QTimer::singleShot(0, this, [quit = std::strcmp(probe, "exit") == 0] {
            if (auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>())
                XSync(x11->display(), False);
            timespec t{};
            clock_gettime(CLOCK_MONOTONIC, &t);
            std::printf("first-paint %lld\n", t.tv_sec * 1000000000LL + t.tv_nsec);
            std::fflush(stdout);
            if (quit) QCoreApplication::quit();
        });
    }
};

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    ImageView view;
    view.image = QImage(argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString());
    view.resize(view.image.isNull() ? QSize(640, 480) : view.image.size());
    view.show();
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    if (const char* ms = std::getenv("VAZ_PEER_TICK_MS")) tick.start(std::atoi(ms));
    return app.exec();
}
