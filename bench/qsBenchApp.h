#pragma once

// The one application of a benchmark program that shows widgets: made on first use, on the
// offscreen platform unless QT_QPA_PLATFORM names another, and ended by main() after the
// last benchmark. Ended among the exit handlers instead, it would outlive Qt's own globals
// that its input devices leave on their way out (a crash at the end of the run).

#include "qsBenchMain.h"

#include <QApplication>

#include <memory>

inline QApplication &BenchApp(const char *Name)
{
    static int argc = 1;
    static char *argv[] = {const_cast<char *>(Name), nullptr};
    static std::unique_ptr<QApplication> app;
    if (!app) {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        app = std::make_unique<QApplication>(argc, argv);
        AtBenchEnd([] { app.reset(); });
    }
    return *app;
}
