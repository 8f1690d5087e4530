#pragma once

// Shared by the tests of the project file container and its payload functions.

#include <QByteArray>
#include <QFile>
#include <QString>

#include <gtest/gtest.h>

namespace DocTest {

// The 4-byte little-endian length that opens a payload block.
inline QByteArray LengthField(quint32 length)
{
    QByteArray field;
    for (int shift = 0; shift < 32; shift += 8)
        field.append(char((length >> shift) & 0xFF));
    return field;
}

inline QByteArray ReadBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

inline void WriteBytes(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

} // namespace DocTest
