/*
 * Pins down the behaviour of the XML text, stream and DOM routines by feeding them fixed inputs
 * and comparing exact bytes, values and return codes. Written output mostly lands in a QBuffer;
 * the round-trip tests send it on through ReadBack, where SaxParse drives a TCapture, so writer
 * and parser are checked against each other. Write failures come from TRefusingDevice and are
 * turned into comparable text by ErrorOf. The writers share the global XmlOutputMode, which the
 * tests expect to be 1 at rest and change through a scope guard. The stream searches start at the
 * device's current position, so rewinds and the order of calls matter in those tests.
 */
#include "unQsXmlFunc.h"

#include "unGbkCodec.h"
#include "unQsError.h"
#include "unSaxLayer.h"

#include <QBuffer>
#include <QDomDocument>
#include <QMap>
#include <QTemporaryFile>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <limits>
#include <stdexcept>

namespace {

// ---- helpers ----------------------------------------------------------------------------

// Records the attributes and the text of every element of one name.
class TCapture : public ISaxContentHandler
{
public:
    explicit TCapture(QString element) : FElement(std::move(element)) {}

    // One matching start tag. Attributes are keyed by name, so their order in the document is not
    // kept and tests look them up by name.
    struct TElement
    {
        QMap<QString, QString> Attrs;
        QString Text;
    };
    QList<TElement> Found;

    // Each start tag resets the flag, so text is collected just up to the next tag of any kind:
    // for <ITEM>a<B/>b</ITEM> the captured text of ITEM is "a". That is enough for the flat
    // documents built here.
    bool StartElement(const QString &name, const TSaxAttributes &attributes) override
    {
        FInside = name == FElement;
        if (FInside) {
            Found.append(TElement());
            for (const TSaxAttribute &a : attributes)
                Found.last().Attrs.insert(a.name().toString(), a.value().toString());
        }
        return true;
    }
    bool EndElement(const QString &) override
    {
        FInside = false;
        return true;
    }
    bool Characters(const QString &text) override
    {
        // Appended, not assigned, because a SAX parser may hand over one run of text in several
        // pieces. Found.last() exists here since FInside becomes true only together with an append
        // to Found.
        if (FInside)
            Found.last().Text += text;
        return true;
    }

private:
    QString FElement;
    bool FInside = false;
};

// The declared encoding has to agree with the output mode used for the rest of the document,
// because the parser decodes by what is declared. Mode 1 gives UTF-8, every other value GB2312.
QByteArray Declaration(int mode)
{
    return mode == 1 ? QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?>")
                     : QByteArray("<?xml version=\"1.0\" encoding=\"GB2312\"?>");
}

// Reads a written document back the way the program reads its files.
QList<TCapture::TElement> ReadBack(const QByteArray &document, const QString &element)
{
    TCapture capture(element);
    TSaxError error;
    // A parse failure is reported but does not stop the test, and the elements captured so far are
    // still returned. Callers therefore assert the number of elements before they index the list.
    EXPECT_TRUE(SaxParse(document, capture, &error)) << error.Message.toStdString() << " line " << error.Line;
    return capture.Found;
}

// Turns a raised EQsError into its message, with an empty string standing for "nothing was
// raised". Exceptions not derived from EQsError pass through and fail the test.
QString ErrorOf(const std::function<void()> &action)
{
    try {
        action();
    } catch (const EQsError &e) {
        return e.Message();
    }
    return QString();
}

// A device that takes at most Budget bytes in all and then refuses; Chunk limits each
// write (0: no limit). Refusing means answering -1, or 0 when Silent.
class TRefusingDevice : public QIODevice
{
public:
    // Opens itself, so a test can write to the device as soon as it is constructed.
    TRefusingDevice(qint64 budget, qint64 chunk, bool silent) : FBudget(budget), FChunk(chunk), FSilent(silent)
    {
        open(QIODevice::WriteOnly);
    }
    QByteArray Written;

protected:
    qint64 readData(char *, qint64) override { return -1; }
    // The budget is checked before the write is cut to size, so the call that crosses the limit
    // succeeds in part. With a budget of 3, a write of 8 bytes returns 3, and the following call
    // returns -1, or 0 when silent. A caller thus meets a short write first and the refusal
    // second.
    qint64 writeData(const char *data, qint64 len) override
    {
        if (FBudget <= 0)
            return FSilent ? 0 : -1;
        qint64 n = std::min(len, FBudget);
        if (FChunk > 0)
            n = std::min(n, FChunk);
        Written.append(data, n);
        FBudget -= n;
        return n;
    }

private:
    // Bytes still to be accepted; it shrinks with each write, so a used device can't stand in for
    // a fresh one.
    qint64 FBudget;
    qint64 FChunk;
    bool FSilent;
};

// ---- text forms -------------------------------------------------------------------------

TEST(XmlText, EscapeTable)
{
    // The explicit length 3 in the NUL row is needed because a view built from a literal alone
    // ends at the first NUL. Lone surrogates are appended as QChar values since a string literal
    // can't contain them.
    const struct
    {
        const char *name;
        QString input;
        QString expected;
    } cases[] = {
        {"markup and apostrophes", QStringLiteral("a<b & 'c'"), QStringLiteral("a&lt;b &amp; &apos;c&apos;")},
        {"quote and greater-than", QStringLiteral("\"x\">"), QStringLiteral("&quot;x&quot;&gt;")},
        {"plain text is unchanged", QStringLiteral("工程量 m² ㎡ 12.5"), QStringLiteral("工程量 m² ㎡ 12.5")},
        {"empty", QString(), QString()},
        {"tab, line feed, carriage return", QStringLiteral("a\tb\nc\r"), QStringLiteral("a&#9;b&#10;c&#13;")},
        {"NUL becomes a blank", QStringView(u"a\u0000b", 3).toString(), QStringLiteral("a b")},
        {"other controls are dropped", QStringView(u"\u0001a\u0008b\u001Fc\u000B").toString(), QStringLiteral("abc")},
        {"non-characters are dropped", QStringView(u"x\uFFFEy\uFFFF").toString(), QStringLiteral("xy")},
        {"pairs stay, lone surrogates go",
         QStringView(u"\U0001F600").toString() + QChar(0xD800) + u'a' + QChar(0xDC00),
         QStringView(u"\U0001F600").toString() + u'a'},
        {"existing references are escaped again", QStringLiteral("&amp;"), QStringLiteral("&amp;amp;")},
    };
    for (const auto &c : cases)
        EXPECT_EQ(XmlEscapeText(c.input), c.expected) << c.name;
}

TEST(XmlText, Booleans)
{
    EXPECT_EQ(BoolToTF(true), QStringLiteral("T"));
    EXPECT_EQ(BoolToTF(false), QStringLiteral("F"));
    // The whole text must be T or TRUE, in any letter case. Nothing is trimmed, so a leading or
    // trailing blank makes it false, and "yes" is false here although GetXmlAttrBool accepts it.
    const struct
    {
        const char16_t *text;
        bool expected;
    } cases[] = {
        {u"T", true},  {u"t", true},   {u"TRUE", true}, {u"true", true}, {u"TrUe", true},
        {u"F", false}, {u"", false},   {u"1", false},   {u"Y", false},   {u"yes", false},
        {u" T", false}, {u"TR", false}, {u"TRUE ", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(IsTrueText(QStringView(c.text)), c.expected) << QString::fromUtf16(c.text).toStdString();
}

TEST(XmlText, NumbersBothWays)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // These rows fix the format: at most fifteen significant digits (1/3 stops after fifteen
    // threes), an exponent without a plus sign or padding (1E20), and the switch to exponent form
    // for small values, which -0.00001 has not reached and 1.5E-6 has.
    const struct
    {
        double value;
        const char *text;
    } written[] = {
        {0.1, "0.1"},
        {1.0 / 3.0, "0.333333333333333"},
        {100, "100"},
        {1234.5678, "1234.5678"},
        {123456789012345.0, "123456789012345"},
        {1e20, "1E20"},
        {1.5e-6, "1.5E-6"},
        {-0.00001, "-0.00001"},
        {nan, "NAN"},
        {inf, "INF"},
        {-inf, "-INF"},
    };
    for (const auto &c : written) {
        const QString text = FloatToXmlText(c.value);
        EXPECT_EQ(text, QLatin1StringView(c.text));
        // What is written reads back to a value that writes the same text.
        EXPECT_EQ(FloatToXmlText(XmlTextToFloat(text)), text) << c.text;
    }

    // The special names are read in any letter case, although they are written in capitals.
    EXPECT_TRUE(std::isnan(XmlTextToFloat(QStringLiteral("nan"))));
    EXPECT_EQ(XmlTextToFloat(QStringLiteral("inf")), inf);
    EXPECT_EQ(XmlTextToFloat(QStringLiteral("-Inf")), -inf);
    EXPECT_EQ(XmlTextToFloat(QStringLiteral("1.5E-6")), 1.5e-6);
    EXPECT_EQ(XmlTextToFloat(QStringLiteral("-12")), -12.0);

    // The entire text must be a plain decimal number. "INFINITY" and "0x10" are in the list
    // because C's strtod would take them, while this conversion must raise instead.
    for (const char *bad : {"", "abc", "1,5", "1.2.3", "INFINITY", "12a", "0x10"}) {
        EXPECT_THROW(XmlTextToFloat(QString::fromLatin1(bad)), EConvertError) << bad;
    }

    EXPECT_EQ(IntToXmlText(0), QStringLiteral("0"));
    // The smallest int has no positive counterpart, so a conversion that negates first and adds
    // the sign afterwards would overflow on this value.
    EXPECT_EQ(IntToXmlText(std::numeric_limits<int>::min()), QStringLiteral("-2147483648"));
    EXPECT_EQ(IntToXmlText(std::numeric_limits<int>::max()), QStringLiteral("2147483647"));
}

// ---- writers ----------------------------------------------------------------------------

// Every text survives a save and a load in both output modes; the controls XML cannot
// hold are the only loss.
TEST(XmlWriter, EscapedTextsRoundTripInBothModes)
{
    // Line breaks and tabs survive only because they are written as character references. An XML
    // parser turns a raw tab or line feed in an attribute into a blank and a raw CR LF into a
    // single LF, so "1\r\n2\t3" would come back changed.
    const struct
    {
        const char *name;
        QString value;
        QString expected;
    } cases[] = {
        {"quotes and ampersands", QStringLiteral("say \"hi\" & 'bye'"), QStringLiteral("say \"hi\" & 'bye'")},
        {"markup", QStringLiteral("<a>b</a> ]]>"), QStringLiteral("<a>b</a> ]]>")},
        {"Chinese", QStringLiteral("工程量计算书（土建）"), QStringLiteral("工程量计算书（土建）")},
        {"units", QStringLiteral("m² m³ ㎡"), QStringLiteral("m² m³ ㎡")},
        {"outside GBK or the BMP, the euro sign", QStringView(u"\U0001F600 €").toString(), QStringView(u"\U0001F600 €").toString()},
        {"GBK beyond GB2312", QStringLiteral("們 ㎡ 〇"), QStringLiteral("們 ㎡ 〇")},
        {"line breaks and tabs", QStringLiteral("1\r\n2\t3\n4\r"), QStringLiteral("1\r\n2\t3\n4\r")},
        {"blanks at the ends", QStringLiteral("  two  "), QStringLiteral("  two  ")},
        {"control characters", QStringView(u"a\u0001b\u001Fc\u0000d", 7).toString(), QStringLiteral("abc d")},
    };
    for (int mode : {1, 0}) {
        for (const auto &c : cases) {
            SCOPED_TRACE(std::string(c.name) + (mode == 1 ? " (UTF-8)" : " (GB2312)"));
            QBuffer buffer;
            buffer.open(QIODevice::WriteOnly);
            // Most writes below pass no mode of their own and follow XmlOutputMode. The guard must
            // use the same mode as Declaration, or the parser would decode the Chinese rows with
            // the wrong encoding.
            TXmlOutputModeGuard guard(mode);
            WriteStreamText(&buffer, Declaration(mode));
            WriteXmlText(&buffer, "<ITEM");
            // WriteXmlAttrText escapes the value itself, while WriteXmlText sends markup and text
            // as given. That is why the raw value goes in here and the element text below is
            // passed through XmlEscapeText first; doing both for the attribute would escape it
            // twice.
            WriteXmlAttrText(&buffer, "V", c.value);
            WriteXmlText(&buffer, ">");
            WriteXmlText(&buffer, XmlEscapeText(c.value));
            WriteXmlText(&buffer, "</ITEM>");

            const QList<TCapture::TElement> found = ReadBack(buffer.data(), QStringLiteral("ITEM"));
            // Fatal on purpose: the next two checks index found[0].
            ASSERT_EQ(found.size(), 1);
            EXPECT_EQ(found[0].Attrs.value(QStringLiteral("V")), c.expected);
            EXPECT_EQ(found[0].Text, c.expected);
        }
    }
}

// In UTF-8 mode an attribute is encoded straight from the Unicode value: its bytes are
// exactly the UTF-8 of the escaped text, whatever form the name takes.
TEST(XmlWriter, AttributeBytesAreTheUtf8OfTheEscapedText)
{
    // The values cover each length of UTF-8 sequence from one to four bytes, dropped and replaced
    // characters, and surrogates without a partner. The last one is long: 4000 characters of three
    // bytes plus "&amp;" make 12005 bytes, so a value far larger than the others must also arrive
    // whole.
    const QString values[] = {
        QString(),
        QStringLiteral("plain ASCII 12.5*3"),
        QStringLiteral("a<b & 'c' \"d\" >"),
        QStringLiteral("工程量计算书（土建）m² m³ ㎡ é"),
        QStringView(u"a\u0000b\u0001c\td\ne\rf\u001F", 13).toString(),
        QStringView(u"x\uFFFEy\uFFFF\uFFFDz\uE000").toString(),
        QStringView(u"\U0001F600\U00010000\U0010FFFF").toString(),
        QString(QChar(0xD800)) + u'a' + QChar(0xDC00) + u'b' + QChar(0xDBFF),
        QString(4000, QChar(u'宽')) + QStringLiteral("&"),
    };
    for (const QString &value : values) {
        // The expected bytes come from XmlEscapeText, whose own results are fixed by EscapeTable.
        // A change to the escaping rules therefore has to reach both the function and the
        // attribute writer.
        const QByteArray escaped = XmlEscapeText(value).toUtf8();
        QBuffer latin1, utf8, utf16;
        for (QBuffer *b : {&latin1, &utf8, &utf16})
            b->open(QIODevice::WriteOnly);
        // The Latin-1 overload gets an ASCII name because Latin-1 has no Chinese characters. The
        // UTF-8 and UTF-16 names spell the same word, so their outputs must be identical.
        WriteXmlAttrText(&latin1, QLatin1StringView("Name"), value);
        WriteXmlAttrText(&utf8, QUtf8StringView("名称"), value);
        WriteXmlAttrText(&utf16, QStringView(u"名称"), value);
        // The attribute writer supplies the leading blank, so callers add no separator between
        // attributes. The failure text is cut to 40 characters to keep the long value out of the
        // log.
        EXPECT_EQ(latin1.data(), " Name=\"" + escaped + '"') << value.left(40).toStdString();
        EXPECT_EQ(utf8.data(), QByteArray(" 名称=\"") + escaped + '"');
        EXPECT_EQ(utf16.data(), utf8.data());
    }
    QBuffer numbers;
    numbers.open(QIODevice::WriteOnly);
    WriteXmlAttrInt(&numbers, "A", std::numeric_limits<int>::min());
    WriteXmlAttrInt(&numbers, "B", 0);
    WriteXmlAttrInt(&numbers, "C", std::numeric_limits<int>::max());
    WriteXmlAttrBool(&numbers, "D", true);
    WriteXmlAttrFloat(&numbers, "E", 1.5e-6);
    WriteXmlText(&numbers, u"/>");
    EXPECT_EQ(numbers.data(), QByteArray(" A=\"-2147483648\" B=\"0\" C=\"2147483647\" D=\"T\" E=\"1.5E-6\"/>"));
}

TEST(XmlWriter, UnitsAreEncodedStraightFromUnicode)
{
    const QString units = QStringLiteral("m²m³㎡");
    QBuffer utf8;
    utf8.open(QIODevice::WriteOnly);
    // The third argument sets the mode for this one call, so the test does not depend on
    // XmlOutputMode.
    WriteXmlText(&utf8, XmlEscapeText(units), 1);
    EXPECT_EQ(utf8.data(), units.toUtf8());

    // GB2312 mode: what GB2312 lacks becomes a reference, never the default character; the
    // square metre sign is one of GBK's characters beyond GB2312.
    QBuffer gbk;
    gbk.open(QIODevice::WriteOnly);
    // XmlEscapeText leaves these signs alone; it is the writer that turns them into references
    // while encoding. References put in before the escaping would have their ampersands escaped as
    // well.
    WriteXmlText(&gbk, XmlEscapeText(units), 0);
    EXPECT_TRUE(gbk.data().startsWith("m&#178;m&#179;"));
    EXPECT_FALSE(gbk.data().contains('?'));
    const QString squareMetre = QStringLiteral("㎡");
    const QByteArray rest = gbk.data().mid(qsizetype(qstrlen("m&#178;m&#179;")));
    // The reference holds the decimal code point: U+33A1 is 3*4096 + 3*256 + 161 = 13217.
    EXPECT_EQ(rest, QByteArray("&#13217;"));
    // The traditional form is GBK's too, not GB2312's; the simplified one is GB2312's.
    QBuffer forms;
    forms.open(QIODevice::WriteOnly);
    WriteXmlText(&forms, QStringLiteral("們们"), 0);
    // Both outcomes in one write: the first character becomes the reference for U+5011 (5*4096 +
    // 17 = 20497), and the second is written as its two GB2312 bytes.
    EXPECT_EQ(forms.data(), QByteArray("&#20497;\xC3\xC7"));

    // Markup and escaped values are ASCII, the same bytes in both modes.
    QBuffer ascii0, ascii1;
    ascii0.open(QIODevice::WriteOnly);
    ascii1.open(QIODevice::WriteOnly);
    WriteXmlText(&ascii0, u"<ROOT A=\"&amp;\">", 0);
    WriteXmlText(&ascii1, QLatin1StringView("<ROOT A=\"&amp;\">"), 1);
    EXPECT_EQ(ascii0.data(), QByteArray("<ROOT A=\"&amp;\">"));
    EXPECT_EQ(ascii1.data(), ascii0.data());
}

// The one table of names of a format, as every element writer keeps it.
namespace SubSpecNames {
inline constexpr QLatin1StringView Element{"SubSpec"};
inline constexpr QLatin1StringView Name{"Name"};
inline constexpr QLatin1StringView Calced{"Calced"};
inline constexpr QLatin1StringView Count{"Count"};
inline constexpr QLatin1StringView Qty{"Qty"};
} // namespace SubSpecNames

// Filled by position in the table of ElementWriterRoundTrip, so the order of the fields is part of
// its use.
struct TSampleSpec
{
    QString Name;
    bool Calced;
    int Count;
    double Qty;
};

// Builds one empty element from left to right: the opening bracket and name, then the attributes,
// each bringing its own leading blank, then the close. Markup goes through WriteXmlText, which
// does not escape it; the one free text, the name, goes through WriteXmlAttrText, which does.
void SaveSample(QIODevice *stream, const TSampleSpec &spec)
{
    WriteXmlText(stream, u"<");
    WriteXmlText(stream, SubSpecNames::Element);
    WriteXmlAttrText(stream, SubSpecNames::Name, spec.Name);
    WriteXmlAttrBool(stream, SubSpecNames::Calced, spec.Calced);
    WriteXmlAttrInt(stream, SubSpecNames::Count, spec.Count);
    WriteXmlAttrFloat(stream, SubSpecNames::Qty, spec.Qty);
    WriteXmlText(stream, u"/>");
}

TEST(XmlWriter, ElementWriterRoundTrip)
{
    const double inf = std::numeric_limits<double>::infinity();
    const TSampleSpec specs[] = {
        {QStringLiteral("墙 \"A\" & B"), true, -3, 1.0 / 3.0},
        {QStringLiteral("板"), false, std::numeric_limits<int>::max(), 123456789012345.0},
        {QString(), true, 0, std::numeric_limits<double>::quiet_NaN()},
        {QStringLiteral("x"), false, std::numeric_limits<int>::min(), inf},
        {QStringLiteral("y"), true, 7, -inf},
    };
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    // The wrapper gives the document the single root element XML requires. No declaration is
    // written, and an XML document without one is read as UTF-8, which matches the default output
    // mode of 1.
    WriteXmlText(&buffer, "<LIST>");
    for (const TSampleSpec &s : specs)
        SaveSample(&buffer, s);
    WriteXmlText(&buffer, "</LIST>");
    EXPECT_TRUE(buffer.data().contains("<SubSpec Name=\"墙 &quot;A&quot; &amp; B\" Calced=\"T\" Count=\"-3\" "
                                       "Qty=\"0.333333333333333\"/>"));

    const QList<TCapture::TElement> found = ReadBack(buffer.data(), SubSpecNames::Element);
    ASSERT_EQ(found.size(), int(std::size(specs)));
    for (int i = 0; i < found.size(); ++i) {
        const auto &a = found[i].Attrs;
        EXPECT_EQ(a.value(SubSpecNames::Name), specs[i].Name);
        EXPECT_EQ(IsTrueText(a.value(SubSpecNames::Calced)), specs[i].Calced);
        EXPECT_EQ(a.value(SubSpecNames::Count).toInt(), specs[i].Count);
        // The quantity is checked through its text, since the rows include NaN, which equals
        // nothing, and 1/3, which loses digits when written. The next check then confirms that
        // reading and writing again gives the same text.
        EXPECT_EQ(a.value(SubSpecNames::Qty), FloatToXmlText(specs[i].Qty));
        EXPECT_EQ(FloatToXmlText(XmlTextToFloat(a.value(SubSpecNames::Qty))), FloatToXmlText(specs[i].Qty));
    }
}

// A Boolean or whole-number attribute refuses the values that would convert silently.
template <typename T>
concept BoolAttrTakes = requires(QIODevice *d, T v) { WriteXmlAttrBool(d, "x", v); };
// True when the call compiles for the type, so these rules are checked while building and a
// violation stops the build, not a test run.
template <typename T>
concept IntAttrTakes = requires(QIODevice *d, T v) { WriteXmlAttrInt(d, "x", v); };
// A pointer converts to bool as true whenever it is not null, so without the refusal a text such
// as "F" passed by mistake would be written as T.
static_assert(BoolAttrTakes<bool> && !BoolAttrTakes<int> && !BoolAttrTakes<const char *> && !BoolAttrTakes<double>);
// A bool taken as a whole number would be written as 1, which IsTrueText reads as false; a double
// would lose its fraction.
static_assert(IntAttrTakes<int> && IntAttrTakes<quint32> && !IntAttrTakes<double> && !IntAttrTakes<bool>);

TEST(XmlWriter, FailingDeviceRaisesTheDiskError)
{
    const QString message = SXmlWriteDiskError.toString();
    EXPECT_EQ(message, QStringLiteral("保存时发生异常,请检查系统盘磁盘空间是否足够!"));
    // The two devices with a budget of 3 accept the start of a write, so the writer must go on
    // with the remainder and notice the refusal there. The silent one answers 0 from then on: a
    // loop that waits only for a negative answer would not end.
    const struct
    {
        const char *name;
        qint64 budget;
        qint64 chunk;
        bool silent;
    } devices[] = {
        {"refuses every write", 0, 0, false},
        {"takes three bytes, then refuses", 3, 0, false},
        {"takes three bytes, then takes nothing", 3, 0, true},
    };
    for (const auto &d : devices) {
        SCOPED_TRACE(d.name);
        // Each writer gets its own device because the budget is used up by writing. All three
        // outputs are longer than three bytes, the shortest being the six GB2312 bytes of the
        // second, so none can succeed in part unnoticed.
        TRefusingDevice a(d.budget, d.chunk, d.silent), b(d.budget, d.chunk, d.silent),
            c(d.budget, d.chunk, d.silent);
        EXPECT_EQ(ErrorOf([&] { WriteStreamText(&a, "<HEADER>"); }), message);
        EXPECT_EQ(ErrorOf([&] { WriteXmlText(&b, u"<工程>", 0); }), message);
        EXPECT_EQ(ErrorOf([&] { WriteXmlAttrText(&c, "Name", QStringLiteral("墙")); }), message);
        // An empty text asks nothing of the device.
        EXPECT_EQ(ErrorOf([&] { WriteStreamText(&a, ""); }), QString());
    }

    QBuffer closed;
    // A device that was not opened and a null device both give the same message as a full disk, so
    // callers have one failure to handle.
    EXPECT_EQ(ErrorOf([&] { WriteStreamText(&closed, "x"); }), message);
    EXPECT_EQ(ErrorOf([&] { WriteStreamText(nullptr, "x"); }), message);

    // A device that takes a little at a time is not failing: every byte arrives.
    TRefusingDevice slow(1000, 1, false);
    // The text is 12 bytes in UTF-8, nine ASCII bytes and three for the Chinese character. At one
    // byte per call the device is asked twelve times, and a short answer above zero must count as
    // progress.
    EXPECT_EQ(ErrorOf([&] { WriteXmlText(&slow, u"<A B=\"工\"/>", 1); }), QString());
    EXPECT_EQ(slow.Written, QStringLiteral("<A B=\"工\"/>").toUtf8());
}

// A batch gives the device the bytes the writes would have given it, in order, small and
// large pieces and across its block alike; the device sees them only when the block is full
// or the batch is flushed; writes to other devices go straight on; a device that refuses
// raises the disk message at the flush, and what was never flushed never arrives.
TEST(XmlWriter, BatchGivesTheSameBytesInOrder)
{
    // The budget of 1 << 30 bytes is far above the few megabytes written here, so refusal plays no
    // part until the smaller devices further down.
    TRefusingDevice direct(1 << 30, 0, false);
    TRefusingDevice batched(1 << 30, 0, false);
    TRefusingDevice other(1 << 30, 0, false);
    // Mixed sizes, repeated in every round: two short values, one of 70000 bytes and one of 9000
    // characters that takes 27000 bytes in UTF-8. The raw block in writeAll grows from 0 to 133000
    // bytes, so pieces meet the batch at many different fill levels.
    const QString values[] = {QStringLiteral("墙 & <门>"), QString(70000, QChar(u'x')), QString(9000, QChar(u'工')),
                              QStringLiteral("1.5")};
    const auto writeAll = [&](QIODevice *stream) {
        for (int round = 0; round < 20; ++round) {
            WriteXmlText(stream, u"<ITEM");
            for (const QString &value : values)
                WriteXmlAttrText(stream, "V", value);
            WriteXmlAttrInt(stream, "N", round);
            WriteStreamText(stream, QByteArray(round * 7000, 'b'));
            WriteXmlText(stream, u"/>");
        }
    };
    writeAll(&direct);
    {
        // While the batch exists, writes addressed to this device are held by it. Callers such as
        // writeAll keep passing the device itself and need no change.
        TXmlWriteBatch batch(&batched);
        WriteXmlText(&batched, u"<R>");
        WriteXmlText(&other, u"<other/>");
        EXPECT_EQ(batched.Written, QByteArray()) << "nothing before the block is full";
        EXPECT_EQ(other.Written, QByteArray("<other/>"));
        {
            // Two batches are active at once, each for its own device. Opening the inner one must
            // not push out or redirect what the outer one is holding.
            TXmlWriteBatch inner(&other);
            WriteXmlText(&batched, u"<S/>"); // kept by the outer batch, in its order
            WriteXmlText(&other, u"<kept/>");
            // The flush has to be explicit: leaving the scope does not write, as the last device
            // of this test shows.
            inner.Flush();
        }
        EXPECT_EQ(other.Written, QByteArray("<other/><kept/>"));
        writeAll(&batched);
        batch.Flush();
    }
    // The outer batch had already taken <R> and <S/>, so these precede the bytes that the same
    // calls wrote directly.
    EXPECT_EQ(batched.Written, "<R><S/>" + direct.Written);
    WriteXmlText(&batched, u"<after/>");
    EXPECT_TRUE(batched.Written.endsWith("<after/>")) << "the batch is gone";

    TRefusingDevice full(100, 0, false);
    {
        TXmlWriteBatch batch(&full);
        // This write is made outside ErrorOf because it must not raise: the batch holds the 200
        // bytes, and the device, which accepts 100, is first asked at the flush.
        WriteStreamText(&full, QByteArray(200, 'a'));
        EXPECT_EQ(ErrorOf([&] { batch.Flush(); }), SXmlWriteDiskError.toString());
    }
    // The budget easily covers the text, so an empty result can only come from the missing flush
    // and not from a refusal.
    TRefusingDevice dropped(1000, 0, false);
    {
        TXmlWriteBatch batch(&dropped);
        WriteStreamText(&dropped, "<lost/>");
    }
    EXPECT_EQ(dropped.Written, QByteArray());
}

TEST(XmlWriter, OutputModeGuardRestoresAfterFailure)
{
    // States the precondition shared with the tests that write without naming a mode. If an
    // earlier test left the mode changed, this stops here with a clear cause.
    ASSERT_EQ(XmlOutputMode, 1);
    try {
        TXmlOutputModeGuard guard(0);
        EXPECT_EQ(XmlOutputMode, 0);
        // The exception leaves the scope without any normal exit, so the mode is put back by the
        // guard's destructor during unwinding.
        throw std::runtime_error("export failed");
    } catch (const std::runtime_error &) {
    }
    EXPECT_EQ(XmlOutputMode, 1);
}

// ---- stream search and header routines --------------------------------------------------

const QByteArray ContainerDoc = "<TABULUMDOC><HEADER ENCRYPT=\"T\" COMPRESS=\"T\"><THEDATA><![CDATA[QUJD]]>"
                                "</THEDATA></HEADER></TABULUMDOC>";

TEST(XmlStream, ContainerHeaderIsReadAndPatched)
{
    QTemporaryFile file;
    ASSERT_TRUE(file.open());
    ASSERT_EQ(file.write(ContainerDoc), ContainerDoc.size());
    // Writing left the position at the end, and the searches run forward from the current
    // position.
    ASSERT_TRUE(file.seek(0));

    QBuffer head;
    head.open(QIODevice::WriteOnly);
    // Copies what lies between the element name and the closing bracket, without either, and puts
    // the source back where it was. The copied text keeps its leading blank.
    EXPECT_EQ(ReadElementHead(&file, &head, "HEADER"), 0);
    EXPECT_EQ(head.data(), QByteArray(" ENCRYPT=\"T\" COMPRESS=\"T\""));
    EXPECT_EQ(file.pos(), 0);
    EXPECT_TRUE(IsStreamFlagTrue(head.data(), "ENCRYPT"));
    EXPECT_TRUE(IsStreamFlagTrue(head.data(), "COMPRESS"));
    EXPECT_FALSE(IsStreamFlagTrue(head.data(), "SIGNED"));

    // The pattern includes the opening quote, so the byte after the match is the flag itself.
    // ENCRYPT is patched first because it comes first in the header: each patch leaves the
    // position behind its flag, and the next search continues from there.
    PatchStreamFlag(&file, "ENCRYPT=\"", false);
    PatchStreamFlag(&file, "COMPRESS=\"", false);
    EXPECT_EQ(file.pos(), ContainerDoc.indexOf("COMPRESS=\"") + qsizetype(qstrlen("COMPRESS=\"")) + 1);

    ASSERT_TRUE(file.seek(0));
    QByteArray expected = ContainerDoc;
    expected.replace("ENCRYPT=\"T\"", "ENCRYPT=\"F\"").replace("COMPRESS=\"T\"", "COMPRESS=\"F\"");
    // One letter replaces another in place, so the file keeps its length and the payload does not
    // move.
    EXPECT_EQ(file.readAll(), expected);

    ASSERT_TRUE(file.seek(0));
    QBuffer patched;
    patched.open(QIODevice::WriteOnly);
    ASSERT_EQ(ReadElementHead(&file, &patched, "HEADER"), 0);
    EXPECT_FALSE(IsStreamFlagTrue(patched.data(), "ENCRYPT"));
    EXPECT_FALSE(IsStreamFlagTrue(patched.data(), "COMPRESS"));

    // The payload markers, then the payload copied out between them.
    for (const char *marker : {"<THEDATA", "<![CDATA[", "]]>", "</THEDATA>"})
        EXPECT_EQ(FindInStream(&file, marker), ContainerDoc.indexOf(marker)) << marker;
    // 9 is the length of "<![CDATA[", so begin is the first payload byte, while end is the offset
    // of "]]>", one past the last.
    const qint64 begin = FindInStream(&file, "<![CDATA[") + 9;
    const qint64 end = FindInStream(&file, "]]>");
    QBuffer payload;
    payload.open(QIODevice::WriteOnly);
    // A byte is already in the target, showing that the copy is added at the target's position and
    // does not replace its content. In the next call the end is passed before the start.
    payload.write("=");
    CopyStreamRange(&file, &payload, end, begin);
    EXPECT_EQ(payload.data(), QByteArray("=QUJD"));
    EXPECT_EQ(file.pos(), 0);
}

TEST(XmlStream, HeaderFlagTable)
{
    // A flag counts as set only for a single T, in either case, between two double quotes. "TRUE",
    // which IsTrueText accepts, is false here, as are a missing closing quote and single quotes.
    const struct
    {
        const char *head;
        bool encrypt;
    } cases[] = {
        {" ENCRYPT=\"T\"", true},      {" ENCRYPT=\"t\"", true},     {" ENCRYPT=\"F\"", false},
        {" ENCRYPT=\"TRUE\"", false},  {" ENCRYPT=\"T", false},      {" ENCRYPT=T", false},
        {" ENCRYPT='T'", false},       {"", false},                  {" COMPRESS=\"T\"", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(IsStreamFlagTrue(c.head, "ENCRYPT"), c.encrypt) << c.head;
}

TEST(XmlStream, HeaderEdgeCases)
{
    // No header: nothing is copied, so neither flag is set.
    QByteArray plain = "<TABULUMDOC><PROJECT/></TABULUMDOC>";
    QBuffer source(&plain);
    // Opened for writing as well, so that the unchanged bytes checked further down are due to the
    // absent pattern and not to a read-only device.
    source.open(QIODevice::ReadWrite);
    QBuffer head;
    head.open(QIODevice::WriteOnly);
    EXPECT_EQ(ReadElementHead(&source, &head, "HEADER"), -1);
    EXPECT_TRUE(head.data().isEmpty());

    // A header without its ">".
    QByteArray open = "<HEADER ENCRYPT=\"T\"";
    QBuffer openSource(&open);
    openSource.open(QIODevice::ReadOnly);
    EXPECT_EQ(ReadElementHead(&openSource, &head, "HEADER"), -1);

    // An absent pattern writes nothing and keeps the position.
    ASSERT_TRUE(source.seek(5));
    PatchStreamFlag(&source, "ENCRYPT=\"", false);
    EXPECT_EQ(plain, QByteArray("<TABULUMDOC><PROJECT/></TABULUMDOC>"));
    EXPECT_EQ(source.pos(), 5);

    // COMPRESS before ENCRYPT: the second search starts after the first patch and misses.
    QByteArray reversed = "<HEADER COMPRESS=\"T\" ENCRYPT=\"T\">";
    QBuffer rev(&reversed);
    rev.open(QIODevice::ReadWrite);
    PatchStreamFlag(&rev, "ENCRYPT=\"", false);
    PatchStreamFlag(&rev, "COMPRESS=\"", false);
    EXPECT_EQ(reversed, QByteArray("<HEADER COMPRESS=\"T\" ENCRYPT=\"F\">"));
}

// Bytes read through the device in blocks, as from a file: not a buffer, whose bytes the
// search takes where they lie.
class TBlockDevice : public QIODevice
{
public:
    explicit TBlockDevice(const QByteArray &bytes) : FBytes(bytes) { open(QIODevice::ReadOnly); }
    // QIODevice's own size() answers 0 for a random-access device, so without this override the
    // device would look empty.
    qint64 size() const override { return FBytes.size(); }

protected:
    qint64 readData(char *data, qint64 maxSize) override
    {
        // Clamped at both ends. With 2100 bytes, position 2048 and a request for 512, 52 bytes are
        // copied; at or beyond the end the difference is zero or negative and becomes 0, so memcpy
        // is not given a negative length.
        const qint64 n = std::max<qint64>(0, std::min<qint64>(maxSize, FBytes.size() - pos()));
        std::memcpy(data, FBytes.constData() + pos(), size_t(n));
        return n;
    }
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    QByteArray FBytes;
};

// The same answers from a buffer and from a device read in blocks of 512 bytes.
TEST(XmlStream, FindAcrossBlockBoundaries)
{
    for (const bool inBlocks : {false, true}) {
        SCOPED_TRACE(inBlocks ? "read in blocks" : "in memory");
        // The QBuffer works on the caller's array through a pointer, hence the non-const
        // reference, and that array has to outlive the returned device. TBlockDevice holds a
        // QByteArray of its own.
        const auto device = [inBlocks](QByteArray &bytes) -> std::unique_ptr<QIODevice> {
            if (inBlocks)
                return std::make_unique<TBlockDevice>(bytes);
            auto buffer = std::make_unique<QBuffer>(&bytes);
            buffer->open(QIODevice::ReadOnly);
            return buffer;
        };
        const QByteArray pattern = "<THEDATA";
        // Every start offset around the first and second block boundaries, and beyond; a
        // first byte of the pattern just before it does not hide it.
        for (int at = 0; at < 1600; ++at) {
            QByteArray data(2100, 'x');
            data.replace(at, pattern.size(), pattern);
            // At offset 511, for example, a false "<" sits at 510 and the real one at 511, the
            // last byte of the first block. The search must take up the real start after the false
            // one fails, and then carry the match into the next block.
            if (at > 0)
                data[at - 1] = '<';
            const auto stream = device(data);
            // Fatal, so that a broken search reports its first bad offset instead of up to 1600 of
            // them.
            ASSERT_EQ(FindInStream(stream.get(), pattern), at) << "at " << at;
            ASSERT_EQ(stream->pos(), 0);
        }

        // From a position past the only occurrence there is none; at it, it is found.
        QByteArray data = QByteArray(600, 'a') + pattern + QByteArray(600, 'b');
        const auto stream = device(data);
        // One byte past the start of the pattern. The next search begins at 600 exactly, so the
        // starting position itself is included in the search.
        stream->seek(601);
        EXPECT_EQ(FindInStream(stream.get(), pattern), -1);
        EXPECT_EQ(stream->pos(), 601);
        stream->seek(600);
        EXPECT_EQ(FindInStream(stream.get(), pattern), 600);
        stream->seek(data.size());
        EXPECT_EQ(FindInStream(stream.get(), pattern), -1);

        // A pattern longer than a block is found too, and its absence ends the search.
        QByteArray longPattern(700, 'p');
        // The data begins with 1699 letters p followed by one q. At each offset from 0 to 999 the
        // first 699 bytes agree and the last does not, so the search has to back up by one byte
        // each time until 1000 fits.
        longPattern[699] = 'q';
        QByteArray big = QByteArray(1000, 'p') + longPattern + QByteArray(1300, 'z');
        const auto bigStream = device(big);
        EXPECT_EQ(FindInStream(bigStream.get(), longPattern), 1000);
        EXPECT_EQ(FindInStream(bigStream.get(), QByteArray(700, 'y')), -1);
        // A pattern cut off by the end is not found.
        QByteArray cut = QByteArray(10, 'a') + pattern.first(5);
        EXPECT_EQ(FindInStream(device(cut).get(), pattern), -1);

        // An empty pattern counts as not found, unlike QByteArray::indexOf, which would report a
        // match.
        EXPECT_EQ(FindInStream(stream.get(), ""), -1);
    }
    const QByteArray pattern = "<THEDATA";
    QByteArray data = QByteArray(600, 'a') + pattern;
    EXPECT_EQ(FindInStream(nullptr, pattern), -1);
    QBuffer closed(&data);
    // The bytes do contain the pattern, but the buffer was not opened. A search answers -1 here,
    // where the writers raise an error.
    EXPECT_EQ(FindInStream(&closed, pattern), -1);
}

TEST(XmlStream, AttributeAndRangeEdgeCases)
{
    QByteArray data = QStringLiteral("<A N=\"工程\" M=\"open").toUtf8();
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    // Preset before each of the first three reads, so an empty result proves that a failed lookup
    // clears the value and does not leave the old one.
    QString value = QStringLiteral("stale");
    ReadStreamAttr(&buffer, "N", value);
    EXPECT_EQ(value, QStringLiteral("工程"));
    value = QStringLiteral("stale");
    ReadStreamAttr(&buffer, "M", value); // no closing quote
    EXPECT_TRUE(value.isEmpty());
    value = QStringLiteral("stale");
    ReadStreamAttr(&buffer, "X", value);
    EXPECT_TRUE(value.isEmpty());
    // Offset 10 lies inside the value of N, whose name starts at 3. The search does not go back,
    // so the attribute is missed, and the position stays at 10.
    buffer.seek(10); // past N's opening
    ReadStreamAttr(&buffer, "N", value);
    EXPECT_TRUE(value.isEmpty());
    EXPECT_EQ(buffer.pos(), 10);

    QByteArray source = "0123456789";
    QBuffer src(&source);
    src.open(QIODevice::ReadOnly);
    src.seek(4);
    // The end comes first, matching the argument order of CopyStreamRange, and is exclusive: 5 and
    // 2 give "234". An end of 100 is cut to the size, a start of -4 is raised to 0, and an end at
    // or before the start copies nothing.
    const struct
    {
        qint64 end, start;
        const char *expected;
    } ranges[] = {{5, 2, "234"}, {100, 7, "789"}, {3, 3, ""}, {2, 6, ""}, {3, -4, "012"}};
    for (const auto &r : ranges) {
        QBuffer dest;
        dest.open(QIODevice::WriteOnly);
        CopyStreamRange(&src, &dest, r.end, r.start);
        EXPECT_EQ(dest.data(), QByteArray(r.expected)) << r.start << ".." << r.end;
        EXPECT_EQ(src.pos(), 4);
    }
}

// ---- DOM attribute routines -------------------------------------------------------------

QDomElement ElementWith(QDomDocument &doc, const QString &value)
{
    // A fresh document for every call, so no attribute from an earlier case can remain on the
    // element.
    doc = QDomDocument();
    QDomElement e = doc.createElement(QStringLiteral("ROW"));
    doc.appendChild(e);
    e.setAttribute(QStringLiteral("V"), value);
    return e;
}

TEST(XmlDom, GetTextResults)
{
    QDomDocument doc;
    QDomElement e = ElementWith(doc, QStringLiteral("墙 & 柱"));
    QString value = QStringLiteral("kept");
    // A null element and a missing attribute both return -1 but differ in effect: the first leaves
    // the value untouched, the second clears it. Code that relies on a preset default must take
    // this into account.
    EXPECT_EQ(GetXmlAttrText(QDomElement(), QStringLiteral("V"), value), -1);
    EXPECT_EQ(value, QStringLiteral("kept"));
    EXPECT_EQ(GetXmlAttrText(e, QStringLiteral("W"), value), -1);
    EXPECT_TRUE(value.isEmpty());
    EXPECT_EQ(GetXmlAttrText(e, QStringLiteral("V"), value), 0);
    EXPECT_EQ(value, QStringLiteral("墙 & 柱"));
    EXPECT_EQ(GetXmlAttrText(e, QStringLiteral("v"), value), -1); // names are case-sensitive
}

TEST(XmlDom, GetBoolTable)
{
    // The first letter decides: T or Y in either case is true, so "Yellow" is true, and everything
    // else, including "1" and a leading blank, is false. An attribute that is present returns 0
    // even when its text is empty or unknown.
    const struct
    {
        const char *text;
        bool expected;
    } cases[] = {
        {"true", true},   {"TRUE", true},  {"Yes", true},  {"yes", true},  {"T", true},   {"t", true},
        {"y", true},      {"Yellow", true}, {"Tx", true},  {"false", false}, {"FALSE", false},
        {"No", false},    {"no", false},    {"1", false},  {"", false},    {"F", false},  {"n", false},
        {" T", false},    {"0", false},
    };
    QDomDocument doc;
    for (const auto &c : cases) {
        // Run with both presets, so that the result is shown to be written by the call and not
        // left over from before.
        for (bool preset : {false, true}) {
            bool value = preset;
            EXPECT_EQ(GetXmlAttrBool(ElementWith(doc, QString::fromLatin1(c.text)), QStringLiteral("V"), value), 0)
                << c.text;
            EXPECT_EQ(value, c.expected) << '"' << c.text << '"';
        }
    }
    for (bool preset : {false, true}) {
        bool value = preset;
        EXPECT_EQ(GetXmlAttrBool(ElementWith(doc, QStringLiteral("T")), QStringLiteral("W"), value), -1);
        EXPECT_EQ(GetXmlAttrBool(QDomElement(), QStringLiteral("V"), value), -1);
        // Unlike GetXmlAttrText, a missing attribute leaves the value alone here, so a caller's
        // default survives.
        EXPECT_EQ(value, preset);
    }
}

TEST(XmlDom, GetIntTable)
{
    // The answer is 0 for success, otherwise the position, counted from 1, where reading stopped;
    // the value is then 0. Three blanks give 4, one past the end. For 2147483648 it is 10, the
    // digit that takes the number over the limit; the minus sign moves this to 11 for -2147483649.
    // Leading blanks are accepted, trailing ones are not.
    const struct
    {
        const char *text;
        int answer;
        int value;
    } cases[] = {
        {"12", 0, 12},
        {"-7", 0, -7},
        {"+5", 0, 5},
        {"  42", 0, 42},
        {"007", 0, 7},
        {"2147483647", 0, 2147483647},
        {"-2147483648", 0, std::numeric_limits<int>::min()},
        {"12a", 3, 0},
        {"a", 1, 0},
        {"", 1, 0},
        {"   ", 4, 0},
        {"-", 2, 0},
        {"12 ", 3, 0},
        {"1.5", 2, 0},
        {"1E3", 2, 0},
        {"2147483648", 10, 0},
        {"-2147483649", 11, 0},
        {"99999999999", 10, 0},
        {"１２", 1, 0},
    };
    QDomDocument doc;
    for (const auto &c : cases) {
        // Neither a result in the table nor 0, so the zero expected after a bad text must have
        // been written by the call.
        int value = -99;
        EXPECT_EQ(GetXmlAttrInt(ElementWith(doc, QString::fromUtf8(c.text)), QStringLiteral("V"), value), c.answer)
            << '"' << c.text << '"';
        EXPECT_EQ(value, c.value) << '"' << c.text << '"';
    }
    int value = -99;
    EXPECT_EQ(GetXmlAttrInt(ElementWith(doc, QStringLiteral("1")), QStringLiteral("W"), value), -1);
    EXPECT_EQ(GetXmlAttrInt(QDomElement(), QStringLiteral("V"), value), -1);
    EXPECT_EQ(value, -99);
}

TEST(XmlDom, SettersRoundTripThroughAFile)
{
    QDomDocument doc;
    QDomElement root = doc.createElement(QStringLiteral("RECORDSET"));
    doc.appendChild(root);
    SetXmlAttrText(root, QStringLiteral("Name"), QStringLiteral("a&b<c>\"d\" m²"));
    SetXmlAttrBool(root, QStringLiteral("Yes"), true);
    SetXmlAttrBool(root, QStringLiteral("No"), false);
    SetXmlAttrInt(root, QStringLiteral("Count"), -12);
    // A null element is ignored without an error, so callers need not check it first.
    SetXmlAttrText(QDomElement(), QStringLiteral("Name"), QStringLiteral("ignored"));

    QDomDocument again;
    // The document is serialised and parsed again, so the values also pass through the DOM's own
    // escaping, not just through its memory.
    ASSERT_TRUE(again.setContent(doc.toByteArray()));
    const QDomElement e = again.documentElement();
    EXPECT_EQ(e.attribute(QStringLiteral("Yes")), QStringLiteral("T"));
    EXPECT_EQ(e.attribute(QStringLiteral("No")), QStringLiteral("F"));
    QString text;
    // Starts false, is read as true and then as false again, so both reads have to change it.
    bool flag = false;
    int count = 0;
    EXPECT_EQ(GetXmlAttrText(e, QStringLiteral("Name"), text), 0);
    EXPECT_EQ(text, QStringLiteral("a&b<c>\"d\" m²"));
    EXPECT_EQ(GetXmlAttrBool(e, QStringLiteral("Yes"), flag), 0);
    EXPECT_TRUE(flag);
    EXPECT_EQ(GetXmlAttrBool(e, QStringLiteral("No"), flag), 0);
    EXPECT_FALSE(flag);
    EXPECT_EQ(GetXmlAttrInt(e, QStringLiteral("Count"), count), 0);
    EXPECT_EQ(count, -12);
}

TEST(XmlDom, FindChildTable)
{
    QDomDocument doc;
    // The leading text node must be skipped, the two A elements show that the first match wins,
    // and the lower-case a shows that names are case-sensitive.
    ASSERT_TRUE(doc.setContent(QByteArray("<ROOT>text<A n=\"1\"/><B/><A n=\"2\"/><a n=\"3\"/><EMPTY/></ROOT>")));
    const QDomElement root = doc.documentElement();
    const struct
    {
        const char *name;
        const char *n; // the n attribute of the child found, "" for a child without one
        bool found;
    } cases[] = {
        {"A", "1", true}, {"a", "3", true}, {"B", "", true}, {"C", "", false}, {"ROOT", "", false},
    };
    for (const auto &c : cases) {
        // Set to a real node beforehand, so a null result on a miss proves that the search clears
        // it. The ROOT row confirms that the starting node itself is not a candidate.
        QDomNode child = root; // stale on entry
        FindXmlChildNode(root, QString::fromLatin1(c.name), child);
        EXPECT_EQ(!child.isNull(), c.found) << c.name;
        if (c.found) {
            // A child without the attribute yields an empty string, which is what the row for B
            // expects.
            EXPECT_EQ(child.toElement().attribute(QStringLiteral("n")), QLatin1StringView(c.n)) << c.name;
        }
    }
    QDomNode child = root;
    FindXmlChildNode(root.lastChild(), QStringLiteral("A"), child); // no children at all
    EXPECT_TRUE(child.isNull());
    child = root;
    FindXmlChildNode(QDomNode(), QStringLiteral("A"), child);
    EXPECT_TRUE(child.isNull());
    // The document node's child by name is its document element.
    FindXmlChildNode(doc, QStringLiteral("ROOT"), child);
    // Comparing two QDomNode objects tests whether they refer to the same node, so this is
    // stricter than an equal name.
    EXPECT_EQ(child, root);
}

} // namespace
