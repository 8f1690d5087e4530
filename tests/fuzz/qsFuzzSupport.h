#pragma once

// What every fuzz target shares: a Qt application of the kind the reader needs (offscreen),
// message boxes that say nothing, and a file of the input for readers that take a path.

#include "unMessageService.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QFile>
#include <QGuiApplication>
#include <QString>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdlib>

namespace QsFuzz {

class TSilentMessages : public IMessageService
{
public:
    int Show(const TMessageRequest &Request) override { return Request.DefaultResult; }
};

inline void Start(bool Gui)
{
    static int argc = 1;
    static char name[] = "fuzz";
    static char *argv[] = {name, nullptr};
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Kept to the end of the process: destroyed among the other statics at exit, it would
    // outlive what it refers to.
    static QCoreApplication *app = Gui ? new QGuiApplication(argc, argv) : new QCoreApplication(argc, argv);
    (void)app;
    static TSilentMessages messages;
    SetMessageService(&messages);
}

// The input as the file Name in a folder of the run's own; the same path every time.
inline QString AsFile(const uint8_t *Data, size_t Size, const QString &Name)
{
    static QTemporaryDir dir;
    const QString path = dir.filePath(Name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        std::abort();
    file.write(reinterpret_cast<const char *>(Data), qint64(Size));
    return path;
}

inline QByteArray Bytes(const uint8_t *Data, size_t Size)
{
    return QByteArray(reinterpret_cast<const char *>(Data), qsizetype(Size));
}

// A property the reader promises that the input broke: a finding.
inline void Check(bool Holds, const char *What)
{
    if (!Holds) {
        std::fprintf(stderr, "property broken: %s\n", What);
        std::abort();
    }
}

} // namespace QsFuzz

// libFuzzer's start-up hook of a target: the application (a GUI one when Gui) and the boxes.
#define QS_FUZZ_START(Gui)                                                                          \
    extern "C" int LLVMFuzzerInitialize(int *, char ***)                                            \
    {                                                                                               \
        QsFuzz::Start(Gui);                                                                         \
        return 0;                                                                                   \
    }
