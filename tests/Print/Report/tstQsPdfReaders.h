#pragma once

// The PDF's own readers for the writer's tests: poppler's programs (pdftotext, pdffonts,
// pdftoppm) and qpdf, run on a file as a user's reader opens it.

#include <QByteArray>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <cstdlib>

namespace QsPdfReaders {

// What a reader prints for Arguments; empty when it could not run or failed.
inline QByteArray Run(const QString &Program, const QStringList &Arguments)
{
    QProcess run;
    run.start(Program, Arguments);
    if (!run.waitForFinished(60000) || run.exitStatus() != QProcess::NormalExit || run.exitCode() != 0)
        return QByteArray();
    return run.readAllStandardOutput();
}

// qpdf's check: empty when the file is clean, else what it found.
inline QString QpdfProblems(const QString &Pdf)
{
    QProcess run;
    run.start(QStringLiteral("qpdf"), {QStringLiteral("--check"), Pdf});
    if (!run.waitForFinished(60000))
        return QStringLiteral("qpdf did not finish");
    const QString out = QString::fromUtf8(run.readAllStandardOutput() + run.readAllStandardError());
    if (run.exitStatus() == QProcess::NormalExit && run.exitCode() == 0 && out.contains(u"No syntax or stream encoding errors"))
        return QString();
    return out.isEmpty() ? QStringLiteral("qpdf failed") : out;
}

struct TPagePicture
{
    int Width = 0, Height = 0;
    QByteArray Pixels; // RGB
};

// Page as pdftoppm draws it at 100 dpi (Stem: where its picture goes).
inline TPagePicture PagePicture(const QString &Pdf, int Page, const QString &Stem)
{
    Run(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QStringLiteral("100"), QStringLiteral("-f"), QString::number(Page),
                                     QStringLiteral("-l"), QString::number(Page), QStringLiteral("-singlefile"), Pdf, Stem});
    QFile f(Stem + QStringLiteral(".ppm"));
    TPagePicture picture;
    if (!f.open(QIODevice::ReadOnly))
        return picture;
    const QByteArray data = f.readAll();
    const QList<QByteArray> parts = data.split('\n');
    if (parts.size() < 4)
        return picture;
    const QList<QByteArray> size = parts[1].split(' ');
    picture.Width = size.value(0).toInt();
    picture.Height = size.value(1).toInt();
    const qsizetype header = parts[0].size() + parts[1].size() + parts[2].size() + 3;
    picture.Pixels = data.mid(header);
    return picture;
}

// How two pictures of a page differ: the largest difference of a channel, the channels that
// differ at all, those that differ visibly (by more than a sixteenth), and the channels
// inked in either (darker than white by as much).
struct TPictureDifference
{
    int Largest = 0;
    qsizetype Differing = 0, Visible = 0, Inked = 0;
};

inline TPictureDifference Difference(const TPagePicture &A, const TPagePicture &B)
{
    TPictureDifference d;
    const qsizetype n = std::min(A.Pixels.size(), B.Pixels.size());
    for (qsizetype i = 0; i < n; ++i) {
        const int a = uchar(A.Pixels[i]), b = uchar(B.Pixels[i]);
        const int diff = std::abs(a - b);
        d.Largest = std::max(d.Largest, diff);
        d.Differing += diff > 0;
        d.Visible += diff > 16;
        d.Inked += a < 240 || b < 240;
    }
    return d;
}

// The same to the eye: the same size, and the two differ only where glyph outlines made
// again differ along their edges (never a glyph or a line missing, moved or recoloured:
// those differ by far more, over far more of what is inked).
inline bool SameToTheEye(const TPagePicture &A, const TPagePicture &B, TPictureDifference *Out = nullptr)
{
    const TPictureDifference d = Difference(A, B);
    if (Out)
        *Out = d;
    return A.Width > 0 && A.Width == B.Width && A.Height == B.Height && A.Pixels.size() == B.Pixels.size() && d.Largest <= 96
           && d.Visible * 50 <= std::max<qsizetype>(d.Inked, 1);
}

} // namespace QsPdfReaders
