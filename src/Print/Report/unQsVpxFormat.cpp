/*
 * Checks the header that stands before a report file's zlib stream and gives the first fault found
 * as text.
 */
#include "unQsVpxFormat.h"

#include <cstring>

quint32 VpxClaimedLength(const QByteArray &Head)
{
    const uchar *p = reinterpret_cast<const uchar *>(Head.constData());
    // Bytes 00 00 10 00 from offset 7 give 0x100000, 1 MiB.
    return quint32(p[7]) | quint32(p[8]) << 8 | quint32(p[9]) << 16 | quint32(p[10]) << 24;
}

QString VpxHeaderFault(const QByteArray &Head, qint64 Compressed)
{
    // The size is tested first, as the reads after it reach offset 10.
    if (Head.size() < QsVpxHeaderSize || std::memcmp(Head.constData(), QsVpxMagic, 6) != 0 || quint8(Head[6]) != QsVpxVersion)
        return QStringLiteral("文件头不符");
    const quint32 claimed = VpxClaimedLength(Head);
    if (claimed == 0)
        return QStringLiteral("压缩数据无效或长度不符");
    if (claimed > QsVpxMaxPayload)
        return QStringLiteral("声明的内容长度 %1 字节超过报表文件的上限 %2 字节").arg(claimed).arg(QsVpxMaxPayload);
    if (qint64(claimed) > Compressed * QsVpxMaxInflation)
        return QStringLiteral("声明的内容长度 %1 字节超过 %2 字节的压缩数据所能解出的长度").arg(claimed).arg(Compressed);
    return {};
}
