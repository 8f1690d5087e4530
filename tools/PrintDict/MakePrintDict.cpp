// MakePrintDict <source.txt> <Print.dict>: writes the print variable dictionary.
#include "unPrintDictWriter.h"
#include "unSafeWrite.h"

#include <QFile>

#include <cstdio>

// Exits with 2 for a wrong argument count and with 1 when reading, parsing or writing fails, each
// with a message on standard error.
int main(int argc, char **argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: MakePrintDict <source.txt> <Print.dict>\n");
        return 2;
    }
    QFile in(QString::fromLocal8Bit(argv[1]));
    if (!in.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "cannot read %s\n", argv[1]);
        return 1;
    }
    QByteArray dict;
    QString error;
    // The whole dictionary is built in memory first, so a refused source ends the run before the
    // target is touched.
    if (!MakePrintDict(QString::fromUtf8(in.readAll()), dict, error)) {
        std::fprintf(stderr, "%s: %s\n", argv[1], error.toLocal8Bit().constData());
        return 1;
    }
    if (!SafeWriteFile(QString::fromLocal8Bit(argv[2]), dict, &error)) {
        std::fprintf(stderr, "cannot write %s: %s\n", argv[2], error.toLocal8Bit().constData());
        return 1;
    }
    return 0;
}
