#include "unGbkCodec.h"
#include "unQsError.h"
#include "unSaxLayer.h"

#include <QStringList>
#include <QXmlStreamAttributes>

#include <gtest/gtest.h>

#include <vector>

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

// A list of Qt's attributes (a document read by QXmlStreamReader, a list made by hand) is
// viewed in its order and answers every look-up as Qt's list does: a name held twice gives
// its first value, a prefixed name is found as written or by namespace and local name.
TEST(SaxLayer, AttributesOfQtsListAnswerAsItDoes)
{
    QXmlStreamAttributes qt;
    qt.append(QStringLiteral("a"), QStringLiteral("1"));
    qt.append(QStringLiteral("urn:p"), QStringLiteral("b"), QStringLiteral("2"));
    qt.append(QStringLiteral("a"), QStringLiteral("3"));
    qt.append(QStringLiteral("e"), QStringLiteral("")); // Qt takes a null value for none
    qt.append(QStringLiteral("urn:q"), QStringLiteral("b"), QStringLiteral("4"));
    const TSaxAttributes ours(qt);
    ASSERT_EQ(ours.size(), qt.size());
    for (qsizetype i = 0; i < qt.size(); ++i) {
        EXPECT_EQ(ours.at(i).name(), qt.at(i).name()) << i;
        EXPECT_EQ(ours[i].qualifiedName(), qt.at(i).qualifiedName()) << i;
        EXPECT_EQ(ours[i].namespaceUri(), qt.at(i).namespaceUri()) << i;
        EXPECT_EQ(ours[i].value(), qt.at(i).value()) << i;
    }
    for (const QStringView name : {u"a", u"b", u"e", u"f", u"A"}) {
        EXPECT_EQ(ours.value(name), qt.value(name.toString())) << name.toString().toStdString();
        EXPECT_EQ(ours.hasAttribute(name), qt.hasAttribute(name.toString())) << name.toString().toStdString();
    }
    for (const QStringView uri : {u"", u"urn:p", u"urn:q", u"urn:x"}) {
        for (const QStringView name : {u"a", u"b", u"e"}) {
            SCOPED_TRACE(QStringLiteral("%1 %2").arg(uri, name).toStdString());
            EXPECT_EQ(ours.value(uri, name), qt.value(uri.toString(), name.toString()));
            EXPECT_EQ(ours.hasAttribute(uri, name), qt.hasAttribute(uri.toString(), name.toString()));
        }
    }
    EXPECT_EQ(ours.value(u"a"), QStringLiteral("1"));
    QStringList walked;
    for (const TSaxAttribute &a : ours)
        walked << a.value().toString();
    EXPECT_EQ(walked, QStringList({"1", "2", "3", "", "4"}));
    EXPECT_TRUE(TSaxAttributes().isEmpty());
}

} // namespace

namespace {

// Names and values are compared as words from either end up to eight units: a difference at
// any place of a text of any length is seen, copies in other memory are alike, and texts of
// other lengths differ (the sanitizers watch that nothing is read beyond either text).
TEST(SaxLayer, SameUnitsSeesEveryDifference)
{
    for (qsizetype n = 0; n <= 20; ++n) {
        QString a;
        for (qsizetype i = 0; i < n; ++i)
            a += QChar(char16_t(u'a' + i));
        const std::vector<char16_t> copy(a.utf16(), a.utf16() + n);
        const QStringView b(copy.data(), n);
        EXPECT_TRUE(SameUnits(a, b)) << n;
        EXPECT_TRUE(SameUnits(b, a)) << n;
        for (qsizetype k = 0; k < n; ++k) {
            std::vector<char16_t> other(copy);
            other[size_t(k)] = u'工';
            EXPECT_FALSE(SameUnits(a, QStringView(other.data(), n))) << n << " " << k;
        }
        if (n > 0) {
            EXPECT_FALSE(SameUnits(QStringView(a).first(n - 1), b)) << n;
            EXPECT_FALSE(SameUnits(b, QStringView(a).first(n - 1))) << n;
        }
    }
    EXPECT_TRUE(SameUnits(QStringView(), QStringView(u"")));
}

} // namespace
