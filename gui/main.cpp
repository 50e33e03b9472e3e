// Tarnwell: the window front end of the update engine.
#include <QtWidgets/QApplication>
#include <cstdio>

#include "TarnwellGUIApp.h"
#include "platform/Platform.h"

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    std::string problem;
    if (!tw::port::Platform::Check(&problem)) {
        std::fprintf(stderr, "Tarnwell: %s\n", problem.c_str());
        return 2;
    }
    // Qt has taken its own options out of argv by now.
    CTarnwellGUIApp app;
    app.InitInstance(CTarnwellGUIApp::ArgumentString(argc, argv));
    return 0;
}
