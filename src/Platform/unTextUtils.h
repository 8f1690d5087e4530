#pragma once

#include <QLatin1StringView>
#include <QStringView>

// Names, codes, keys and element tags are compared without regard to case throughout the
// program, as the files it reads were always written and read.
inline bool SameText(QStringView A, QStringView B)
{
    return A.compare(B, Qt::CaseInsensitive) == 0;
}

inline bool SameText(QStringView A, QLatin1StringView B)
{
    return A.compare(B, Qt::CaseInsensitive) == 0;
}
