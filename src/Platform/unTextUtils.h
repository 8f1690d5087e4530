#pragma once

#include <QLatin1StringView>
#include <QStringView>

// Names, codes, keys and element tags are compared without regard to case throughout the
// program, as the files it reads were always written and read.
// Texts of different lengths in UTF-16 are never the same (Qt folds one unit to one), and
// ASCII letters fold by one bit: only where two units differ beyond that does the full
// comparison run.
inline bool SameText(QStringView A, QStringView B)
{
    if (A.size() != B.size())
        return false;
    const char16_t *a = A.utf16();
    const char16_t *b = B.utf16();
    for (qsizetype i = 0, n = A.size(); i < n; ++i) {
        const char16_t x = a[i];
        const char16_t y = b[i];
        if (x == y)
            continue;
        if ((x | y) >= 0x80)
            return A.compare(B, Qt::CaseInsensitive) == 0;
        const char16_t lx = x | 0x20;
        if (lx != (y | 0x20) || lx < u'a' || lx > u'z')
            return false;
    }
    return true;
}

inline bool SameText(QStringView A, QLatin1StringView B)
{
    if (A.size() != B.size())
        return false;
    const char16_t *a = A.utf16();
    const char *b = B.data();
    for (qsizetype i = 0, n = A.size(); i < n; ++i) {
        const char16_t x = a[i];
        const char16_t y = char16_t(static_cast<unsigned char>(b[i]));
        if (x == y)
            continue;
        if ((x | y) >= 0x80)
            return A.compare(B, Qt::CaseInsensitive) == 0;
        const char16_t lx = x | 0x20;
        if (lx != (y | 0x20) || lx < u'a' || lx > u'z')
            return false;
    }
    return true;
}
