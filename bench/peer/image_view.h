// The image widget of the start-up peers: it shows its image and, with VAZ_FIRST_PAINT set, reports as the
// program does the moment its first paint is on the screen ("first-paint NS"; "exit": and then it quits).
#pragma once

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
    bool stretch = false; // drawn to the widget's size rather than at its own
    bool reported = false;

protected:
    void paintEvent(QPaintEvent*) override {
        if (stretch)
            QPainter(this).drawImage(rect(), image);
        else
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
