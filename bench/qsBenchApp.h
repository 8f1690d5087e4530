#pragma once

// The one application of a benchmark program that shows widgets: made on first use, on the
// offscreen platform unless QT_QPA_PLATFORM names another.

#include <QApplication>

#include <memory>

inline QApplication &BenchApp(const char *Name)
{
    static int argc = 1;
    static char *argv[] = {const_cast<char *>(Name), nullptr};
    static std::unique_ptr<QApplication> app = [] {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        return std::make_unique<QApplication>(argc, argv);
    }();
    return *app;
}
