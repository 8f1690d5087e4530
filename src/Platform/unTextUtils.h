#pragma once

#include <QLatin1StringView>
#include <QString>
#include <QStringView>

// Names, codes, keys and element tags are compared without regard to case throughout the
// program, as the files it reads were always written and read.
// Texts of different lengths in UTF-16 are never the same (Qt folds one unit to one), and
// ASCII letters fold by one bit: only where two units differ beyond that does the full
// comparison run.
namespace TextUtilsDetail {

// B is a QStringView or a QLatin1StringView: its units widen to UTF-16 one by one.
template <class TView>
bool SameText(QStringView A, TView B)
{
    if (A.size() != B.size())
        return false;
    const char16_t *a = A.utf16();
    for (qsizetype i = 0, n = A.size(); i < n; ++i) {
        const char16_t x = a[i];
        const char16_t y = B[i].unicode();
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

} // namespace TextUtilsDetail

inline bool SameText(QStringView A, QStringView B)
{
    return TextUtilsDetail::SameText(A, B);
}

inline bool SameText(QStringView A, QLatin1StringView B)
{
    return TextUtilsDetail::SameText(A, B);
}

// The order of A and B without regard to case, as QStringView::compare with
// Qt::CaseInsensitive gives it (negative, zero or positive): ASCII letters fold in place, and
// only texts that differ beyond ASCII take the full comparison.
inline int CompareText(QStringView A, QStringView B)
{
    const qsizetype n = A.size() < B.size() ? A.size() : B.size();
    const char16_t *a = A.utf16();
    const char16_t *b = B.utf16();
    for (qsizetype i = 0; i < n; ++i) {
        char16_t x = a[i];
        char16_t y = b[i];
        if (x == y)
            continue;
        if ((x | y) >= 0x80)
            return A.compare(B, Qt::CaseInsensitive);
        if (x >= u'A' && x <= u'Z')
            x += 0x20;
        if (y >= u'A' && y <= u'Z')
            y += 0x20;
        if (x != y)
            return int(x) - int(y);
    }
    return A.size() == B.size() ? 0 : A.size() < B.size() ? -1 : 1;
}

// The text with every UTF-16 unit that is half of a pair without its other half (a damaged
// text) replaced by U+FFFD, so that it can be written as UTF-8 and read back.
inline QString WithoutLoneSurrogates(const QString &Text)
{
    QString out = Text;
    for (qsizetype i = 0, n = out.size(); i < n; ++i) {
        const QChar c = out.at(i);
        if (c.isHighSurrogate() && i + 1 < n && out.at(i + 1).isLowSurrogate())
            ++i;
        else if (c.isSurrogate())
            out[i] = QChar::ReplacementCharacter;
    }
    return out;
}
