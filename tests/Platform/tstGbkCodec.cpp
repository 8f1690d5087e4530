#include "unGbkCodec.h"

#include <gtest/gtest.h>

namespace {

TEST(GbkCodec, ByteLengthsOfMixedTexts)
{
    struct Case { const char *text; int bytes; };
    const Case cases[] = {
        {"", 0},
        {"abc", 3},
        {"工程量", 6},
        {"3.6*2.4{门洞}", 13},
        {"＋－×÷", 8},        // full-width signs are double-byte in GBK
        {"㎡", 2},            // in GBK's symbol area
        {"m²", 2},            // "²" is not in GBK: counted as the "?" it becomes
    };
    for (const Case &c : cases)
        EXPECT_EQ(GbkLength(QString::fromUtf8(c.text)), c.bytes) << c.text;
}

TEST(GbkCodec, CharacterLengthsAgreeWithTheEncoder)
{
    EXPECT_EQ(GbkCharLength(U'a'), 1);
    EXPECT_EQ(GbkCharLength(U'工'), 2);
    EXPECT_EQ(GbkCharLength(U'×'), 2);
    EXPECT_EQ(GbkCharLength(U'€'), 1);         // the single byte 0x80
    EXPECT_EQ(GbkCharLength(U'²'), 0);
    EXPECT_EQ(GbkCharLength(U'\U0001F600'), 0);
    EXPECT_EQ(GbkCharLength(0xD800), 0);

    // The table and the encoder agree across the basic plane (a sample of it), and so does
    // the text length for characters outside it and lone surrogates.
    for (char32_t cp = 0x80; cp < 0x10000; cp += 7) {
        if (cp >= 0xD800 && cp <= 0xDFFF)
            continue;
        const QString text = QString::fromUcs4(&cp, 1);
        const int encoded = int(ToGbk(text).size());
        ASSERT_EQ(GbkLength(text), encoded) << quint32(cp);
        ASSERT_EQ(GbkCharLength(cp) == 0 ? 1 : GbkCharLength(cp), encoded) << quint32(cp);
    }
    const QString mixed = QStringLiteral("a😀b") + QChar(0xD800) + QStringLiteral("工");
    EXPECT_EQ(GbkLength(mixed), int(ToGbk(mixed).size()));
    EXPECT_EQ(GbkLength(mixed), 6);
}

TEST(GbkCodec, RoundTripAndUnmappableCharacters)
{
    const QString text = QStringLiteral("清单定额 C20 混凝土 ㎡ ×÷");
    EXPECT_TRUE(IsGbkText(text));
    EXPECT_EQ(FromGbk(ToGbk(text)), text);
    EXPECT_EQ(ToGbk(QStringLiteral("工")), QByteArray("\xB9\xA4"));

    const QString outside = QStringLiteral("a²b");
    EXPECT_FALSE(IsGbkText(outside));
    EXPECT_EQ(ToGbk(outside), QByteArray("a?b"));
    const QByteArray withRef = ToGbk(outside, [](char32_t cp) { return QByteArray("&#") + QByteArray::number(quint32(cp)) + ";"; });
    EXPECT_EQ(withRef, QByteArray("a&#178;b"));
}

TEST(GbkCodec, DecodesXmlByItsDeclaration)
{
    const QString body = QStringLiteral("<A N=\"工程\"/>");
    const QByteArray gb = "<?xml version=\"1.0\" encoding=\"GB2312\"?>" + ToGbk(body);
    EXPECT_EQ(DeclaredXmlEncoding(gb), QByteArray("GB2312"));
    EXPECT_TRUE(DecodeXmlDocument(gb).endsWith(body));

    const QByteArray utf8 = "\xEF\xBB\xBF<?xml version='1.0' encoding='utf-8'?>" + body.toUtf8();
    EXPECT_EQ(DeclaredXmlEncoding(utf8), QByteArray("UTF-8"));
    EXPECT_TRUE(DecodeXmlDocument(utf8).endsWith(body));
    EXPECT_TRUE(DeclaredXmlEncoding(body.toUtf8()).isEmpty());
}

} // namespace
