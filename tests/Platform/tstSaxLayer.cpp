#include "unGbkCodec.h"
#include "unQsError.h"
#include "unSaxLayer.h"

#include <QStringList>

#include <gtest/gtest.h>

namespace {

class TRecorder : public ISaxContentHandler
{
public:
    QStringList events;
    QString stopAt;
    bool StartElement(const QString &name, const TSaxAttributes &attrs) override
    {
        QString e = QStringLiteral("<") + name;
        for (const auto &a : attrs)
            e += QStringLiteral(" %1=%2").arg(a.name().toString(), a.value().toString());
        events << e;
        if (name == stopAt)
            throw EAbort();
        return true;
    }
    bool EndElement(const QString &name) override
    {
        events << QStringLiteral("/") + name;
        return true;
    }
    bool Characters(const QString &text) override
    {
        if (!text.trimmed().isEmpty())
            events << QStringLiteral("'") + text + QStringLiteral("'");
        return true;
    }
};

TEST(SaxLayer, GathersTextPerNodeAndDecodesDeclaredEncoding)
{
    TRecorder r;
    const QString body = QStringLiteral("<R a=\"1\"><S>工&amp;程<![CDATA[x<y]]></S><T/></R>");
    const QByteArray gb = "<?xml version=\"1.0\" encoding=\"GB2312\"?>" + ToGbk(body);
    ASSERT_TRUE(SaxParse(gb, r));
    EXPECT_EQ(r.events, QStringList({QStringLiteral("<R a=1"), QStringLiteral("<S"), QStringLiteral("'工&程x<y'"),
                                     QStringLiteral("/S"), QStringLiteral("<T"), QStringLiteral("/T"),
                                     QStringLiteral("/R")}));
}

TEST(SaxLayer, MalformedDocumentReportsLine)
{
    TRecorder r;
    TSaxError error;
    EXPECT_FALSE(SaxParse("<R>\n<S>\n</R>", r, &error));
    EXPECT_FALSE(error.StoppedByHandler);
    EXPECT_FALSE(error.Message.isEmpty());
    EXPECT_EQ(error.Line, 3);
}

TEST(SaxLayer, HandlerStopsTheParse)
{
    TRecorder r;
    r.stopAt = QStringLiteral("S");
    TSaxError error;
    EXPECT_FALSE(SaxParse("<R><S/><T/></R>", r, &error));
    EXPECT_TRUE(error.StoppedByHandler);
    EXPECT_FALSE(r.events.contains(QStringLiteral("<T")));
}

} // namespace
