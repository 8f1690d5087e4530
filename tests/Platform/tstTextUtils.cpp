#include "unTextUtils.h"

#include <QString>

#include <gtest/gtest.h>

// The quick comparison answers what the full case-insensitive comparison answers: ASCII
// letters in any case, the ASCII signs next to the letters (which differ from them by the
// same bit), letters beyond ASCII that fold to ASCII ones, and texts of other lengths.
TEST(SameText, AnswersAsTheFullComparison)
{
    const struct
    {
        QString A;
        QString B;
    } pairs[] = {
        {QStringLiteral("SubSection"), QStringLiteral("SUBSECTION")},
        {QStringLiteral("Item"), QStringLiteral("item")},
        {QStringLiteral("Item"), QStringLiteral("Items")},
        {QString(), QString()},
        {QString(), QStringLiteral("a")},
        {QStringLiteral("@[\\]^_"), QStringLiteral("`{|}~\x7f")},
        {QStringLiteral("a@"), QStringLiteral("A`")},
        {QStringLiteral("Z1"), QStringLiteral("z1")},
        {QStringLiteral("k"), QString(QChar(0x212A))},       // the Kelvin sign
        {QStringLiteral("ΣΊΣΥΦΟΣ"), QStringLiteral("σίσυφος")},
        {QStringLiteral("ǅ"), QStringLiteral("ǆ")},
        {QStringLiteral("工程量"), QStringLiteral("工程量")},
        {QStringLiteral("工程A"), QStringLiteral("工程a")},
        {QStringLiteral("工程A"), QStringLiteral("工程b")},
        {QStringLiteral("ÄÖÜ"), QStringLiteral("äöü")},
        {QStringLiteral("ß"), QStringLiteral("SS")},
    };
    for (const auto &p : pairs) {
        const bool expected = p.A.compare(p.B, Qt::CaseInsensitive) == 0;
        EXPECT_EQ(SameText(p.A, p.B), expected) << p.A.toStdString() << " / " << p.B.toStdString();
        EXPECT_EQ(SameText(p.B, p.A), expected) << p.B.toStdString() << " / " << p.A.toStdString();
        const QByteArray latin1 = p.B.toLatin1();
        if (QString::fromLatin1(latin1) == p.B) {
            EXPECT_EQ(SameText(p.A, QLatin1StringView(latin1)), expected) << p.A.toStdString();
        }
    }
}
