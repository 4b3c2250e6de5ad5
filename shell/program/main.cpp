// The program: the one application object, started through the platform's main.
#include "ZidoredApp.h"
#include "ZidoredView.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

int main(int argc, char** argv) {
    CZidoredApp app;
    app.m_StartProgram = true;
    // Read at start-up, after the windowing system took its own options out of the (NULL-ended) list.
    app.m_Argv = argv;
    // Start-up measurement: the moment the image viewer's first paint is on the screen, on standard output
    // ("exit": and then the program ends).
    if (const char* probe = std::getenv("VAZ_FIRST_PAINT")) {
        const bool quit = std::strcmp(probe, "exit") == 0;
        cImageViewer::SetFirstPaintHook([quit] {
            timespec t{};
            clock_gettime(CLOCK_MONOTONIC, &t);
            std::printf("first-paint %lld\n", t.tv_sec * 1000000000LL + t.tv_nsec);
            std::fflush(stdout);
            if (quit) AfxPostQuitMessage(0);
        });
    }
    return AfxWinMain(argc, argv);
}
