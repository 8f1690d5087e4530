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

// The quick ordering gives the sign the full case-insensitive comparison gives.
TEST(CompareText, OrdersAsTheFullComparison)
{
    const QString texts[] = {QString(),
                             QStringLiteral("3.0"),
                             QStringLiteral("3.1"),
                             QStringLiteral("3.10"),
                             QStringLiteral("V3"),
                             QStringLiteral("v3"),
                             QStringLiteral("v3a"),
                             QStringLiteral("V3B"),
                             QStringLiteral("_x"),
                             QStringLiteral("[x"),
                             QStringLiteral("{x"),
                             QStringLiteral("Ä1"),
                             QStringLiteral("ä2"),
                             QStringLiteral("工程"),
                             QStringLiteral("工程A"),
                             QStringLiteral("工程b")};
    const auto sign = [](int v) { return v < 0 ? -1 : v > 0 ? 1 : 0; };
    for (const QString &a : texts)
        for (const QString &b : texts)
            EXPECT_EQ(sign(CompareText(a, b)), sign(a.compare(b, Qt::CaseInsensitive)))
                << a.toStdString() << " / " << b.toStdString();
}
