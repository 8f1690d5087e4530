#pragma once

// Report files made for the tests of the report file's writer and readers.

#include "tstQsReportFixture.h"

#include "unQsReport.h"

#include <QBuffer>
#include <QImage>

#include <zlib.h>

namespace QsReportTest {

// Two pages of every kind of item, as the engine prepares them.
inline TQsPreparedReport SampleReport()
{
    TQsReport report;
    TCountDataset rows("D", 70);
    report.AddDataset(&rows.Dataset);
    report.OnGetValue = [&](const QString &, QVariant &V) { V = QStringLiteral("行 %1 <&>").arg(rows.Dataset.RecNo()); };
    auto data = MakeBand(TQsBandKind::DetailData, "[x]", 20, "D");
    data.Objects[0].Frame = flAll;
    data.Objects[0].Background = QColor(250, 250, 200);
    TQsReportObject rect;
    rect.Kind = TQsObjectKind::Rect;
    rect.Rect = QRectF(0, 0, 300, 20);
    data.Objects.push_back(rect);
    TQsReportObject line;
    line.Kind = TQsObjectKind::Line;
    line.Rect = QRectF(QPointF(0, 19.5), QPointF(300, 19.5));
    line.FrameWidth = 0.5;
    data.Objects.push_back(line);
    QImage img(4, 4, QImage::Format_RGB32);
    img.fill(Qt::red);
    TQsReportObject pic;
    pic.Kind = TQsObjectKind::Picture;
    pic.Rect = QRectF(400, 0, 16, 16);
    pic.ImageType = "png";
    QByteArray png;
    {
        QBuffer b(&png);
        b.open(QIODevice::WriteOnly);
        img.save(&b, "PNG");
    }
    pic.ImageData = png;
    auto title = MakeBand(TQsBandKind::ReportTitle, "工程量计算书\n第二行\r\tx", 40);
    title.Objects.push_back(pic);
    report.Template().Bands = {title, data, MakeBand(TQsBandKind::PageFooter, "第 [Page#] 页 共 [TotalPages#] 页")};
    report.PrepareReport();
    return report.Prepared();
}

// A report of Pages pages, each of Items texts of Length characters (CJK, three bytes each
// in the file): payloads of a size chosen against the pieces the file is deflated in.
inline TQsPreparedReport TextPages(int Pages, int Items, int Length)
{
    TQsPreparedReport report;
    const int font = report.FontIndex(TQsFontSpec{QStringLiteral("宋体"), 9, 0});
    for (int p = 0; p < Pages; ++p) {
        TQsPreparedPage &page = report.AddPage(794, 1123, QStringLiteral("A4"), 0);
        for (int i = 0; i < Items; ++i) {
            TQsDisplayItem it;
            it.Font = font;
            it.Rect = QRectF(10, 20 + i, 700, 18);
            it.Text = QString(Length, QChar(u'量' + (p + i) % 64)) + QStringLiteral("<&>%1").arg(p);
            page.Items.push_back(it);
        }
    }
    return report;
}

// Inflates a zlib stream a few bytes in and out at a time, as a reader that takes the file
// in small reads does; empty unless the stream ends, with its checksum, at the last byte.
inline QByteArray InflateInSmallSteps(const QByteArray &Stream, qsizetype Limit)
{
    z_stream z{};
    if (inflateInit(&z) != Z_OK)
        return QByteArray();
    QByteArray out;
    char buffer[13];
    qsizetype at = 0;
    int rc = Z_OK;
    while (rc == Z_OK && out.size() <= Limit) {
        const qsizetype in = std::min<qsizetype>(7, Stream.size() - at);
        z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(Stream.constData() + at));
        z.avail_in = uInt(in);
        z.next_out = reinterpret_cast<Bytef *>(buffer);
        z.avail_out = sizeof buffer;
        rc = inflate(&z, Z_NO_FLUSH);
        at += in - qsizetype(z.avail_in);
        out.append(buffer, qsizetype(sizeof buffer - z.avail_out));
        if (rc == Z_BUF_ERROR && in > 0)
            rc = Z_OK;
    }
    inflateEnd(&z);
    return rc == Z_STREAM_END && at == Stream.size() ? out : QByteArray();
}

// A report file of Xml, deflated by zlib, with Claimed in its header as the payload's length.
inline QByteArray VpxBytes(const QByteArray &Xml, quint32 Claimed, quint8 Version = 1)
{
    QByteArray out("QSVPX\x1a", 6);
    out.append(char(Version));
    for (int i = 0; i < 4; ++i)
        out.append(char(Claimed >> (8 * i) & 0xff));
    uLongf len = compressBound(uLong(Xml.size()));
    QByteArray z(int(len), '\0');
    compress2(reinterpret_cast<Bytef *>(z.data()), &len, reinterpret_cast<const Bytef *>(Xml.constData()),
              uLong(Xml.size()), 9);
    z.resize(int(len));
    return out + z;
}

// Chars random Chinese characters, from Seed on (left where the next text starts).
inline QString RandomText(int Chars, quint32 &Seed)
{
    QString text;
    for (int c = 0; c < Chars; ++c) {
        Seed = Seed * 1103515245u + 12345u;
        text += QChar(0x4e00 + int(Seed >> 16) % 20000);
    }
    return text;
}

// A report of Pages pages of Lines random Chinese texts of Chars characters, which pack
// badly: a long one's file is several times longer than what is read of it at a time. Every
// character takes three bytes, so that the pages of two such reports of one shape lie at the
// same places of their payloads.
inline TQsPreparedReport RandomTextPages(int Pages, int Lines, int Chars, quint32 Seed)
{
    TQsPreparedReport report;
    const int font = report.FontIndex(TQsFontSpec{QStringLiteral("宋体"), 9, 0});
    for (int p = 0; p < Pages; ++p) {
        TQsPreparedPage &page = report.AddPage(794, 1123, QStringLiteral("A4"), 0);
        for (int l = 0; l < Lines; ++l) {
            TQsDisplayItem it;
            it.Font = font;
            it.Rect = QRectF(10, 20 + 20 * l, 700, 18);
            it.Text = RandomText(Chars, Seed);
            page.Items.push_back(it);
        }
    }
    return report;
}

} // namespace QsReportTest
