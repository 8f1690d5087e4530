#pragma once

// Numbers in a font's tables (big-endian), read from a table as QRawFont::fontTable gives
// it. A number that does not lie wholly within the table reads as 0: a damaged face reads
// as one with nothing there, never past its table's end.

#include <QByteArray>
#include <QtEndian>

namespace QsFontTable {

inline quint16 U16(const QByteArray &T, qsizetype At)
{
    return At >= 0 && At + 2 <= T.size() ? qFromBigEndian<quint16>(T.constData() + At) : 0;
}

inline qint16 S16(const QByteArray &T, qsizetype At)
{
    return qint16(U16(T, At));
}

inline quint32 U32(const QByteArray &T, qsizetype At)
{
    return At >= 0 && At + 4 <= T.size() ? qFromBigEndian<quint32>(T.constData() + At) : 0;
}

} // namespace QsFontTable
