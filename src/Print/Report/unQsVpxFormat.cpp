#include "unQsVpxFormat.h"

#include <cstring>

quint32 VpxClaimedLength(const QByteArray &Head)
{
    const uchar *p = reinterpret_cast<const uchar *>(Head.constData());
    return quint32(p[7]) | quint32(p[8]) << 8 | quint32(p[9]) << 16 | quint32(p[10]) << 24;
}

QString VpxHeaderFault(const QByteArray &Head, qint64 Compressed)
{
    if (Head.size() < QsVpxHeaderSize || std::memcmp(Head.constData(), QsVpxMagic, 6) != 0 || quint8(Head[6]) != QsVpxVersion)
        return QStringLiteral("文件头不符");
    const quint32 claimed = VpxClaimedLength(Head);
    if (claimed == 0 || claimed > QsVpxMaxPayload || qint64(claimed) > Compressed * QsVpxMaxInflation + QsVpxInflationAllowance)
        return QStringLiteral("压缩数据无效或长度不符");
    return {};
}
