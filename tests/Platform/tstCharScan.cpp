#include "unCharScan.h"

#include <QString>

#include <algorithm>

#include <gtest/gtest.h>

namespace {

// What the scan must answer, one character at a time.
template <char16_t Above, size_t N>
qsizetype PlainIndexOf(QStringView Text, qsizetype From, const char16_t (&Chars)[N])
{
    for (qsizetype i = std::max<qsizetype>(From, 0); i < Text.size(); ++i) {
        const char16_t ch = Text[i].unicode();
        if (ch > Above || std::find(std::begin(Chars), std::end(Chars), ch) != std::end(Chars))
            return i;
    }
    return -1;
}

} // namespace

// The character sought at every place of texts of every length around the blocks the scan
// reads at once (so in a block, across two, and in the tail), with every start, and with
// characters on either side of it that must not be taken for it.
TEST(IndexOfAnyChar, FindsTheFirstWantedCharacterAtEveryPlace)
{
    const char16_t wanted[] = {u'{', u'}'};
    for (qsizetype size = 0; size <= 40; ++size)
        for (qsizetype at = -1; at < size; ++at) {
            // "z" and "|" stand next to the wanted braces; "工" is far above them.
            QString text(size, u'z');
            for (qsizetype i = 0; i < size; i += 3)
                text[i] = i % 2 ? QChar(u'|') : QChar(u'工');
            if (at >= 0)
                text[at] = QChar(u'}');
            if (at >= 0 && at + 5 < size)
                text[at + 5] = QChar(u'{');
            for (qsizetype from = 0; from <= size + 1; ++from)
                ASSERT_EQ(IndexOfAnyChar(text, from, wanted), PlainIndexOf<0xFFFF>(text, from, wanted))
                    << "size " << size << " at " << at << " from " << from;
        }
}

// A bound takes every character above it, and only those: the limit itself is not taken.
TEST(IndexOfAnyChar, TakesCharactersAboveTheBound)
{
    const struct
    {
        const char16_t *Text;
        qsizetype Expected;
    } cases[] = {
        {u"0123456789+^*/()0123456789", -1},
        {u"0123456789+^*/()012345678z", -1},  // the bound itself
        {u"0123456789+^*/()012345678{", 25},
        {u"{0123456789+^*/()01234567", 0},
        {u"0123456789-0123456789", 10},       // one of the characters
        {u"0123456789√0123456789", 10},       // far above
        {u"01234567890123456789012345678\uFFFF", 29},
    };
    for (const auto &c : cases) {
        const QString text = QString::fromUtf16(c.Text);
        EXPECT_EQ(IndexOfAnyChar<u'z'>(text, 0, {u'-'}), c.Expected) << text.toStdString();
        EXPECT_EQ(IndexOfAnyChar<u'z'>(text, 0, {u'-'}), PlainIndexOf<u'z'>(text, 0, {u'-'}));
    }
}
