// The peer of the start-up and idle benchmarks: a minimal Qt 6 program that shows an image in a window.
// With VAZ_FIRST_PAINT set it reports, as the program does, the moment its first paint is on the screen
// ("first-paint NS"; "exit": and then it quits).
// With VAZ_PEER_TICK_MS set it also runs a timer of that period that does nothing: the floor of a program
// that must wake that often.
//     qt_image_viewer IMAGE
#include "image_view.h"

#include <QTimer>
#include <cstdlib>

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
