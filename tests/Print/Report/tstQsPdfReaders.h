#pragma once

// The PDF's own readers for the writer's tests: poppler's programs (pdftotext, pdffonts,
// pdftoppm) and qpdf, run on a file as a user's reader opens it.

#include <QByteArray>
#include <QFile>
#include <QProcess>
#include <QRect>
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

// Page as pdftoppm draws it at Dpi (Stem: where its picture goes), or only the part Crop of
// it (in pixels of that resolution).
inline TPagePicture PagePicture(const QString &Pdf, int Page, const QString &Stem, int Dpi = 100, const QRect &Crop = QRect())
{
    QStringList arguments{QStringLiteral("-r"), QString::number(Dpi), QStringLiteral("-f"), QString::number(Page),
                          QStringLiteral("-l"), QString::number(Page), QStringLiteral("-singlefile")};
    if (!Crop.isNull())
        arguments << QStringLiteral("-x") << QString::number(Crop.x()) << QStringLiteral("-y") << QString::number(Crop.y())
                  << QStringLiteral("-W") << QString::number(Crop.width()) << QStringLiteral("-H") << QString::number(Crop.height());
    Run(QStringLiteral("pdftoppm"), arguments << Pdf << Stem);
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

// How two pictures of a page differ, channel by channel, or block by block (each channel's
// mean over Block x Block pixels): the largest difference, the blocks that differ at all,
// those that differ visibly (by more than an eighth), and the blocks inked in either
// (darker than white by a sixteenth).
struct TPictureDifference
{
    int Largest = 0;
    qsizetype Differing = 0, Visible = 0, Inked = 0;
};

inline TPictureDifference Difference(const TPagePicture &A, const TPagePicture &B, int Block = 1)
{
    TPictureDifference d;
    if (A.Width != B.Width || A.Height != B.Height || A.Pixels.size() != B.Pixels.size() || A.Pixels.size() < qsizetype(A.Width) * A.Height * 3) {
        d.Largest = 255;
        return d;
    }
    const auto at = [](const TPagePicture &P, int X, int Y, int C) { return int(uchar(P.Pixels[(qsizetype(Y) * P.Width + X) * 3 + C])); };
    const int area = Block * Block;
    for (int by = 0; by + Block <= A.Height; by += Block)
        for (int bx = 0; bx + Block <= A.Width; bx += Block)
            for (int c = 0; c < 3; ++c) {
                int sa = 0, sb = 0;
                for (int y = by; y < by + Block; ++y)
                    for (int x = bx; x < bx + Block; ++x) {
                        sa += at(A, x, y, c);
                        sb += at(B, x, y, c);
                    }
                const int diff = (std::abs(sa - sb) + area / 2) / area;
                d.Largest = std::max(d.Largest, diff);
                d.Differing += diff > 0;
                d.Visible += diff > 32;
                d.Inked += sa < 240 * area || sb < 240 * area;
            }
    return d;
}

// The same to the eye, of pictures drawn at 300 dpi: their means over blocks of a 100-dpi
// pixel differ by less than three eighths, and at most 3% of what is inked differs visibly.
// Glyphs drawn from outlines made again, hinted or placed by the reader to its whole pixels
// where the others are not, differ along their edges and pass; a glyph, a line or a fill
// missing or of another colour or alpha differs by half or more, and text moved by a sixth of
// a point differs visibly over a sixth of what is inked.
inline bool SameToTheEye(const TPagePicture &A, const TPagePicture &B, TPictureDifference *Out = nullptr)
{
    const TPictureDifference d = Difference(A, B, 3);
    if (Out)
        *Out = d;
    return A.Width > 0 && d.Largest <= 96 && d.Visible * 100 <= 3 * std::max<qsizetype>(d.Inked, 1);
}

} // namespace QsPdfReaders
