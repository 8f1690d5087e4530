/*
 * Holds the tokenizer behind SaxParse against a reading of the same bytes through
 * QXmlStreamReader. Handlers turn start tags, text runs and end tags into strings, so that two
 * readings can be compared with each other or with a list written by hand. Tables of sound and
 * faulty documents feed the comparisons, and further documents are built in loops or damaged by a
 * seeded random generator. Where wording and place matter, messages, lines and columns are fixed.
 * The closing tests cover attribute look-ups, values of changing size and the reading that gives
 * back its pages.
 */
#include "unGbkCodec.h"
#include "unQsError.h"
#include "unSaxLayer.h"
#include "unXmlTokenizer.h"

#include <QStringList>
#include <QXmlStreamReader>

#include <gtest/gtest.h>

#include <random>

// The reading through QXmlStreamReader that the layer keeps for documents with a document
// type declaration; our tokenizer must give the same events for every well-formed document.
bool SaxParseWithStreamReader(const QByteArray &document, ISaxContentHandler &handler, TSaxError *error);

namespace {

// Line ends and tabs are spelled out so that a failed comparison shows which of them arrived: a
// carriage return kept by one reader and turned into a line feed by the other prints as \r against
// \n.
QString Visible(QString text)
{
    text.replace(QLatin1Char('\r'), QLatin1String("\\r"));
    text.replace(QLatin1Char('\n'), QLatin1String("\\n"));
    text.replace(QLatin1Char('\t'), QLatin1String("\\t"));
    return text;
}

// Records every event in full, so that two readers can be compared event by event.
class TEventLog : public ISaxContentHandler
{
public:
    // One string per call of the handler, in order. <R a="1">t</R> gives "<R [a|a||1]", "'t'" and
    // "/R".
    QStringList Events;
    // Left empty, it matches no element, and the parse runs to its end or its first fault.
    QString StopAt;          // element whose start stops the parse
    bool StopByAbort = true; // by raising EAbort, or else by answering false

    bool StartElement(const QString &name, const TSaxAttributes &attributes) override
    {
        QString e = QStringLiteral("<") + name;
        // The fields are local name, name as written, namespace and value, so p:a="1" with p bound
        // to urn:p reads [a|p:a|urn:p|1]. The four texts go into one call of arg, which fills the
        // places in a single pass; chained calls would also replace a %1 that stands in a value.
        for (const TSaxAttribute &a : attributes)
            e += QStringLiteral(" [%1|%2|%3|%4]")
                     .arg(a.name().toString(), a.qualifiedName().toString(), a.namespaceUri().toString(),
                          Visible(a.value().toString()));
        // Logged before the stop is looked at, so the element that stops the parse is the last
        // event of the log.
        Events << e;
        if (name == StopAt) {
            // The handler has two ways to stop a parse, and the flag lets one test take both.
            if (StopByAbort)
                throw EAbort();
            return false;
        }
        return true;
    }
    bool EndElement(const QString &name) override
    {
        Events << QStringLiteral("/") + name;
        return true;
    }
    // White space is logged like other text, and a run handed over in two calls makes two events.
    // Readers therefore agree only if they join and split text at the same places.
    bool Characters(const QString &text) override
    {
        Events << QStringLiteral("'") + Visible(text) + QStringLiteral("'");
        return true;
    }
};

// A literal turned into a QByteArray ends at its first zero byte, so a document that holds one has
// to be made with Bytes.
struct TDocumentCase
{
    const char *Name;
    QByteArray Document;
};

// Takes the length from the caller because the text may hold a zero byte. "<R>a\0b</R>" counts 3 +
// 3 + 4 = 10 bytes; left to itself, the conversion would stop after "<R>a".
QByteArray Bytes(const char *text, qsizetype size)
{
    return QByteArray(text, size);
}

// Well-formed documents covering what project files and the other stored documents hold,
// and the corners of XML that a hand-written reader easily gets wrong.
const std::vector<TDocumentCase> &WellFormed()
{
    // Built on the first call and kept, so the tests that walk the list share it and the reference
    // stays valid. An entry must be accepted by the stream reader, as its events are the expected
    // ones. Many entries rest on a fine difference: in "value normalisation" a raw tab or line end
    // becomes a space and CR LF a single one, while &#9; and &#10; keep the characters they name.
    static const std::vector<TDocumentCase> cases = {
        {"empty root", "<R/>"},
        {"white space around the root", "  \n<R>x</R>\n\t "},
        {"prolog and epilog", "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<!-- c -->\n<?pi data?>\n"
                              "<R>a</R>\n<!-- after -->\n<?pi after?>\n"},
        {"single quoted declaration", "<?xml version='1.0' encoding='utf-8' ?><R/>"},
        {"declaration without encoding", "<?xml version=\"1.0\"?><R/>"},
        {"byte-order mark", "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\"?><R a=\"1\">工程</R>"},
        {"byte-order mark alone", "\xEF\xBB\xBF<R/>"},
        {"attributes in order", "<R b=\"2\" a=\"1\" c='3' d = \"4\"  e\n=\n'5' />"},
        {"empty attribute values", "<R a=\"\" b=''/>"},
        {"references in values", "<R a=\"&lt;&gt;&amp;&apos;&quot;\" b=\"&#65;&#x4e2D;&#x1F600;\"/>"},
        {"value normalisation", "<R a=\"x\ty\nz\r\nw\rv\" b=\"&#9;&#10;&#13;\" c=\"  two  spaces \"/>"},
        {"quotes and greater-than in values", "<R a=\"it's > 'x'\" b='say \"hi\"'/>"},
        {"text references", "<R>&lt;a&gt; &amp; &apos;&quot; &#65;&#x4E2D;&#13;&#x9;</R>"},
        {"line ends in text", "<R>a\r\nb\rc\n\rd\r\r\ne\r</R>"},
        {"CDATA", "<R><![CDATA[x<y&z]]]]><![CDATA[]]><![CDATA[a\r\nb\rc]]></R>"},
        {"empty CDATA alone", "<R><![CDATA[]]></R>"},
        {"comments and PIs join text", "<R>a<!--x-->b<?pi y?>c<!---->d<![CDATA[e]]>f&amp;g</R>"},
        {"comment between white space", "<R> <!--c--> <S/>\n</R>"},
        {"brackets in text", "<R>a]b]]c]]]d]</R>"},
        {"white space between elements", "<R>\n  <S>\n    <T/>\n  </S>\n\t<U></U>\n</R>"},
        {"end tag with space", "<R  a = \"1\"  ><S></S ></R\n>"},
        {"nested repeated names",
         "<R><S a=\"1\"><S a=\"2\"><S a=\"3\"/></S></S><S a=\"4\"/><S a=\"5\">t</S></R>"},
        {"Chinese names and text", "<工程 名称=\"计算书\" 单位='m³'><分部 编号=\"1\">墙体²</分部></工程>"},
        {"characters beyond the BMP", "<R a=\"😀\">𠀀𝄞</R>"},
        {"C1 and DEL characters", "<R a=\"\x7F\xC2\x85\">\x7F\xC2\x80\xC2\x9F</R>"},
        {"name characters", "<_R.x-1 a-b=\"1\" c.d=\"2\" e_f=\"3\" g9=\"4\" \xC3\x80\xC2\xB7=\"5\"/>"},
        {"non-ASCII name characters", "<R\xC2\xB7x\xCC\x80 y\xE2\x80\xBFz=\"1\"/>"},
        {"default namespace", "<R xmlns=\"urn:d\" a=\"1\"><S xmlns=\"\"/></R>"},
        {"prefixed names", "<p:R xmlns:p=\"urn:p\" p:a=\"1\" b=\"2\"><p:S p:c=\"&amp;\tx\"/></p:R>"},
        {"prefix declared after use on the same element", "<p:R p:a=\"1\" xmlns:p=\"urn:p\"/>"},
        {"prefix rebound in a child", "<R xmlns:p=\"urn:1\"><S xmlns:p=\"urn:2\" p:a=\"x\"/><T p:a=\"y\"/></R>"},
        {"two prefixes, different names", "<R xmlns:p=\"urn:u\" xmlns:q=\"urn:u\" p:a=\"1\" q:b=\"2\" a=\"3\"/>"},
        {"same local name in different namespaces", "<R xmlns:p=\"urn:p\" xmlns:q=\"urn:q\" p:a=\"1\" q:a=\"2\" a=\"3\"/>"},
        {"xml prefix", "<R xml:lang=\"zh\" xml:space='preserve'/>"},
        {"xml prefix declared", "<R xmlns:xml=\"http://www.w3.org/XML/1998/namespace\" xml:lang=\"zh\"/>"},
        {"names that extend or shorten the ones before",
         "<R><S ab=\"1\" x=\"2\"/><S abc=\"1\" x=\"2\"/><S ab=\"3\" y=\"4\"/><S a=\"5\"/><ST/><S/>"
         "<S 名=\"1\"/><S 名称=\"2\"/><S 名=\"3\"/><S abcdefgh=\"8\" abcdefghijklmnop=\"16\" abcdefghijklmnopq=\"17\"/>"
         "<S abcdefghijklmnop=\"16\" abcdefgh=\"8\" abcdefghijklmnopq=\"17\" abcdefghijklmnopqr=\"18\"/>"
         "<S abcdefgh12345678=\"1\"/><S abcdefgh87654321=\"2\"/><S abcdefgh1234567=\"3\"/><S abcdefgh1234567x=\"4\"/></R>"},
        {"runs and values of similar bytes",
         "<R><a v=\"xy\">xy</a><a v=\"yx\">yx</a><a v=\"xy\">xy</a><a v=\"x\">x</a><a v=\"xyz\">xyz</a>"
         "<a v=\"12345678\">12345678</a><a v=\"12345679\">12345679</a><a v=\"1234567812345678\">1234567812345678</a>"
         "<a v=\"1234567812345679\">1234567812345679</a><a v=\"12345678123456781\">12345678123456781</a>"
         "<a v=\"工程\">工程</a><a v=\"工程量\">工程量</a><a v=\"\">\n  </a><a v=\"\">\n   </a><a>\n  </a>"
         "<a v=\"&amp;\">&amp;</a><a v=\"&amp;x\">&amp;x</a></R>"},
        {"PI targets", "<R><?xml-stylesheet href=\"a\"?><?p?></R>"},
        // U+FEFF is a byte-order mark only at the very start of the document; anywhere
        // else it is a character like any other (and a name character).
        {"U+FEFF starting a text run", "<R>\xEF\xBB\xBFx<S/>\xEF\xBB\xBF</R>"},
        {"U+FEFF after the byte-order mark", "\xEF\xBB\xBF<R>\xEF\xBB\xBF\xEF\xBB\xBFy</R>"},
        {"U+FEFF by reference", "<R a=\"&#xFEFF;v\">&#xFEFF;t&amp;<S>&#65279;</S></R>"},
        {"row of a project file",
         "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<Project Version=\"3\">\r\n <Sections>\r\n"
         "  <Section ID=\"1\" Name=\"分部1\">\r\n"
         "   <Row ID=\"2\" Code=\"4-1\" Expr=\"(3.6+0.24*2)*(2.8-0.12)[墙1]-1.5*2.1[门]\" Unit=\"m2\" Qty=\"9.7844\" "
         "Memo=\"a&amp;b &lt;c&gt;\"/>\r\n"
         "   <Row ID=\"3\" Code=\"4-2\" Expr=\"S1*0.5[引用]\" Unit=\"m3\" Qty=\"4.8922\"/>\r\n"
         "  </Section>\r\n </Sections>\r\n</Project>\r\n"},
    };
    return cases;
}

// Documents QXmlStreamReader refuses; ours must refuse each of them too.
const std::vector<TDocumentCase> &Malformed()
{
    // The test that walks this list for its verdicts first asserts that the stream reader refuses
    // the entry, so a fault that reader lets through belongs in the list of
    // RefusesFaultsTheStreamReaderMisses. An entry without a declaration or byte-order mark is
    // also read behind a document type line and has to stay faulty there.
    static const std::vector<TDocumentCase> cases = {
        {"empty document", ""},
        {"white space only", " \n\t"},
        {"byte-order mark only", "\xEF\xBB\xBF"},
        {"comment only", "<!-- c -->"},
        {"mismatched end tag", "<R><S></R></S>"},
        {"wrong end tag", "<R></S>"},
        {"end tag that extends the name", "<R></RS>"},
        {"end tag shorter than the name", "<RS></R>"},
        {"unclosed element", "<R><S/>"},
        {"unclosed start tag", "<R a=\"1\""},
        {"cut in a name", "<R"},
        {"end tag only", "</R>"},
        {"text before the root", "x<R/>"},
        {"text after the root", "<R/>x"},
        {"second element", "<R/><S/>"},
        {"attribute twice", "<R a=\"1\" a=\"2\"/>"},
        {"attribute twice through namespaces", "<R xmlns:p=\"u\" xmlns:q=\"u\" p:a=\"1\" q:a=\"2\"/>"},
        {"missing equals sign", "<R a\"1\"/>"},
        {"missing value", "<R a=/>"},
        {"unquoted value", "<R a=1/>"},
        {"unterminated value", "<R a=\"1/>"},
        {"no space between attributes", "<R a=\"1\"b=\"2\"/>"},
        {"less-than in a value", "<R a=\"<\"/>"},
        {"undefined entity", "<R>&foo;</R>"},
        {"undefined entity in a value", "<R a=\"&nbsp;\"/>"},
        {"entity without semicolon", "<R>&amp</R>"},
        {"bare ampersand", "<R>a & b</R>"},
        {"empty character reference", "<R>&#x;</R>"},
        {"bad digit in a character reference", "<R>&#12a;</R>"},
        {"character reference past Unicode", "<R>&#x110000;</R>"},
        {"huge character reference", "<R>&#99999999999999999999;</R>"},
        {"reference to NUL", "<R>&#0;</R>"},
        {"reference to a control character", "<R a=\"&#x1;\"/>"},
        {"reference to a surrogate", "<R>&#xD800;</R>"},
        {"reference to U+FFFE", "<R>&#xFFFE;</R>"},
        {"raw control character", "<R>\x01</R>"},
        {"raw control character in a value", "<R a=\"\x1F\"/>"},
        {"NUL byte", Bytes("<R>a\0b</R>", 10)},
        {"invalid UTF-8 byte", "<R>\xFF</R>"},
        {"overlong UTF-8", "<R>\xC0\x80</R>"},
        {"UTF-8 surrogate", "<R>\xED\xA0\x80</R>"},
        {"truncated UTF-8", "<R>\xE5\xB7</R>"},
        {"invalid UTF-8 in a value", "<R a=\"\xE5\xB7\"/>"},
        {"invalid UTF-8 in a name", "<R\xFF/>"},
        {"raw U+FFFE", "<R>\xEF\xBF\xBE</R>"},
        {"CDATA end in text", "<R>]]></R>"},
        {"XML version 1.1", "<?xml version=\"1.1\"?><R/>"},
        {"declaration without version", "<?xml encoding=\"UTF-8\"?><R/>"},
        {"bad standalone", "<?xml version=\"1.0\" standalone=\"maybe\"?><R/>"},
        {"declaration not at the start", " <?xml version=\"1.0\"?><R/>"},
        {"second declaration", "<?xml version=\"1.0\"?><?xml version=\"1.0\"?><R/>"},
        {"declaration inside the root", "<R><?xml x?></R>"},
        {"unterminated declaration", "<?xml version=\"1.0\""},
        {"name starting with a digit", "<1R/>"},
        {"name starting with a hyphen", "<-R/>"},
        {"attribute name with two colons", "<R a:b:c=\"1\"/>"},
        {"space after less-than", "< R/>"},
        {"space in end tag", "<R></ R>"},
        {"space before slash-greater", "<R/ >"},
        {"double hyphen in a comment", "<R><!-- a -- b --></R>"},
        {"comment ending in three hyphens", "<R><!-- x ---></R>"},
        {"unterminated comment", "<R><!-- x </R>"},
        {"unterminated CDATA", "<R><![CDATA[ x </R>"},
        {"unterminated PI", "<R><?pi x</R>"},
        {"undeclared element prefix", "<p:R/>"},
        {"undeclared attribute prefix", "<R a:b=\"1\"/>"},
        {"prefix out of scope", "<R><p:S xmlns:p=\"u\"/><p:T/></R>"},
        {"xmlns as an element prefix", "<xmlns:R/>"},
        {"local name starting with a digit", "<p:7e xmlns:p=\"u\"/>"},
        {"prefix bound to nothing", "<R xmlns:p=\"\"/>"},
        {"xml prefix rebound", "<R xmlns:xml=\"x\"/>"},
        {"xmlns prefix declared", "<R xmlns:xmlns=\"x\"/>"},
        {"end tag with another prefix", "<p:R xmlns:p=\"u\"></q:R>"},
    };
    return cases;
}

TEST(XmlTokenizer, GivesTheStreamReadersEventsForWellFormedDocuments)
{
    for (const TDocumentCase &c : WellFormed()) {
        SCOPED_TRACE(c.Name);
        TEventLog ours, reference;
        TSaxError ourError, referenceError;
        // The reference is asked first and with ASSERT: if it refuses the document there are no
        // events to compare with, and the fault lies in the table's entry.
        ASSERT_TRUE(SaxParseWithStreamReader(c.Document, reference, &referenceError))
            << referenceError.Message.toStdString();
        EXPECT_TRUE(SaxParse(c.Document, ours, &ourError)) << ourError.Message.toStdString();
        EXPECT_EQ(ours.Events, reference.Events);
    }
}

// Long values are stepped over many bytes at a time: whatever needs attention (a reference,
// a line end, the other quote, a character beyond ASCII, a fault) is seen at every place of
// such a step, also next to the end of the document, and the events stay those of the
// stream reader.
TEST(XmlTokenizer, LongValuesAreReadAlikeWhereverTheirSpecialBytesStand)
{
    // The first ten are allowed in a value, apart from the quote that is also the value's own,
    // which ends it early. Among the rest are bytes that must be refused, such as a raw control
    // character, a byte that cannot occur in UTF-8, and the first two bytes of a character that
    // needs three. The loops make 16 * 34 * 2 * 2 = 2176 documents.
    const char *specials[] = {"&amp;", "&#x4E2D;", "\t", "\n", "\r\n", "\r", "'", "\"", "工", "\xF0\x9F\x98\x80",
                              "\x7F", "<", "\x01", "\xFF", "\xE4\xB8", ">"};
    for (const char *special : specials) {
        // Thirty-four places in a row put the special bytes at each offset within a step of 8, 16
        // or 32 bytes, and past the end of the first one.
        for (int before = 0; before < 34; ++before) {
            for (const char quote : {'"', '\''}) {
                const QByteArray value = QByteArray(before, 'v') + special + QByteArray(21, 'w');
                // Without its closing quote the document ends 21 bytes after the special ones, so
                // a reader that steps ahead comes to the end of the bytes while still inside the
                // value.
                for (const bool closed : {true, false}) {
                    QByteArray document = "<R a=" + QByteArray(1, quote) + value;
                    if (closed)
                        document += QByteArray(1, quote) + " b=\"0123456789abcdefghij\"/>";
                    SCOPED_TRACE(document.toStdString());
                    TEventLog ours, reference;
                    TSaxError ourError, referenceError;
                    const bool referenceRead = SaxParseWithStreamReader(document, reference, &referenceError);
                    const bool read = SaxParse(document, ours, &ourError);
                    // The verdicts must agree for faulty documents too. The events are compared
                    // only where both readers got through.
                    EXPECT_EQ(read, referenceRead);
                    if (read && referenceRead) {
                        EXPECT_EQ(ours.Events, reference.Events);
                    }
                }
            }
        }
    }
}

// Damaged copies of the well-formed documents (bytes dropped, inserted or replaced by
// markup, the end cut off), as a broken file or a stray edit leaves them: the tokenizer
// reads or refuses each without reading past its bytes (the sanitizers watch that), and
// where both readers read one they give the same events.
TEST(XmlTokenizer, DamagedCopiesAreReadOrRefusedSafely)
{
    // A fixed seed gives the same damaged copies in each run, so a failure can be repeated. The
    // numbers are reduced with % because the standard fixes the output of mt19937 but leaves that
    // of its distributions to the library.
    std::mt19937 random(20261216);
    // Besides markup it holds single bytes of multi-byte characters, which break the UTF-8
    // wherever they land alone.
    const char markup[] = "<>&;\"'=/!?[]-: \r\n#x\xE5\xB7\x80";
    for (const TDocumentCase &c : WellFormed()) {
        for (int copy = 0; copy < 150; ++copy) {
            QByteArray document = c.Document;
            // One to three changes, the number being drawn once when the loop starts. They build
            // on each other, so a later one may hit what an earlier one put in.
            for (int change = 0, changes = 1 + int(random() % 3); change < changes; ++change) {
                // An earlier change may have emptied the document; the test for that keeps the
                // remainder from being taken by zero.
                const qsizetype at = document.isEmpty() ? 0 : qsizetype(random() % quint32(document.size()));
                switch (random() % 4) {
                case 0:
                    // Takes out one to three bytes, or fewer when the end of the document comes
                    // first.
                    document.remove(at, 1 + qsizetype(random() % 3));
                    break;
                case 1:
                    // Any byte value may come in, zero included, and an empty document can grow
                    // again here.
                    document.insert(at, char(random() % 256));
                    break;
                case 2:
                    // Writing at a place needs a byte that is there, so an empty document is left
                    // as it is. The - 1 leaves out the zero that ends the array.
                    if (!document.isEmpty())
                        document[at] = markup[random() % (sizeof markup - 1)];
                    break;
                default:
                    // Cutting at place 0 leaves an empty document, which the reader has to refuse
                    // like any other faulty one.
                    document.truncate(at);
                    break;
                }
            }
            TEventLog ours, reference;
            TSaxError ourError, referenceError;
            const bool read = SaxParse(document, ours, &ourError);
            // The stream reader is asked only about documents ours has read, and its refusal of
            // one of them does not count as a failure: the test is about agreement where both
            // succeed.
            if (read && SaxParseWithStreamReader(document, reference, &referenceError)) {
                // The bytes are printed percent-encoded, so that a damaged document with control
                // characters or broken UTF-8 can be taken from the message and tried by itself.
                ASSERT_EQ(ours.Events, reference.Events) << c.Name << ": " << document.toPercentEncoding().constData();
            } else if (!read) {
                // The log never stops a parse here, so a refusal has to come from the document and
                // must say why.
                ASSERT_FALSE(ourError.Message.isEmpty()) << document.toPercentEncoding().constData();
            }
        }
    }
}

TEST(XmlTokenizer, RefusesWhatTheStreamReaderRefuses)
{
    for (const TDocumentCase &c : Malformed()) {
        SCOPED_TRACE(c.Name);
        TEventLog ours, reference;
        TSaxError ourError, referenceError;
        ASSERT_FALSE(SaxParseWithStreamReader(c.Document, reference, &referenceError));
        EXPECT_FALSE(SaxParse(c.Document, ours, &ourError));
        // Tells a fault of the document apart from a stop by the handler, since SaxParse answers
        // false to both.
        EXPECT_FALSE(ourError.StoppedByHandler);
        EXPECT_TRUE(ourError.Message.startsWith(QStringLiteral("XML 格式错误："))) << ourError.Message.toStdString();
        EXPECT_GE(ourError.Line, 1);
        EXPECT_GE(ourError.Column, 1);
    }
}

// Faults the stream reader lets through; the XML rules forbid them all.
TEST(XmlTokenizer, RefusesFaultsTheStreamReaderMisses)
{
    // Kept out of Malformed, whose test requires the stream reader to refuse each entry as well.
    // Only our reader is asked here.
    const TDocumentCase cases[] = {
        {"document type inside the root", "<R><!DOCTYPE R></R>"},
        {"document type after the root", "<R/><!DOCTYPE R>"},
        {"control character in a comment", "<R><!-- \x01 --></R>"},
        {"namespace declared twice", "<R xmlns:p=\"u\" xmlns:p=\"v\"/>"},
        {"attribute local name starting with a dot", "<R xmlns:p=\"u\" p:.a=\"1\"/>"},
    };
    for (const TDocumentCase &c : cases) {
        SCOPED_TRACE(c.Name);
        TEventLog ours;
        TSaxError error;
        EXPECT_FALSE(SaxParse(c.Document, ours, &error));
        EXPECT_FALSE(error.Message.isEmpty());
    }
}

TEST(XmlTokenizer, ErrorsCarryTheirPlace)
{
    // The place is where the offending piece starts. Lines end at LF, CR LF or a lone CR, and
    // columns count UTF-16 units from 1, not bytes.
    struct TCase
    {
        const char *Name;
        QByteArray Document;
        QString Message;
        qint64 Line;
        qint64 Column;
    };
    // In <R a="<"/> six characters stand before the second less-than, so it is in column 7. Two
    // Chinese characters before &foo; put it in column 3 although they take six bytes. <R> and a
    // character of two units fill columns 1 to 5, so the reference after them starts in 6. For an
    // unclosed element the place is one past the last character.
    const TCase cases[] = {
        {"mismatched tag", "<R>\n<S>\n</R>", QStringLiteral("XML 格式错误：结束标记 </R> 与开始标记 <S> 不匹配"), 3, 1},
        {"less-than in a value", "<R a=\"<\"/>", QStringLiteral("XML 格式错误：属性值中不能出现“<”"), 1, 7},
        {"undefined entity after Chinese text", "<R>\r\n工程&foo;</R>", QStringLiteral("XML 格式错误：未定义的实体 &foo;"), 2, 3},
        {"lone CR counts as a line end", "<R>\r\r<S a=\"1\" a=\"2\"/></R>", QStringLiteral("XML 格式错误：属性 a 重复"), 3, 10},
        {"invalid UTF-8", "<R>\nab\xFF</R>", QStringLiteral("XML 格式错误：不是有效的 UTF-8 编码"), 2, 3},
        {"text after the root", "<R/>\n\n\n x", QStringLiteral("XML 格式错误：根元素之后不能有文本"), 4, 2},
        {"unclosed element", "<R>\n<S>", QStringLiteral("XML 格式错误：文档不完整，元素 <S> 没有结束标记"), 2, 4},
        {"beyond the BMP counts two columns", "<R>😀&#0;</R>", QStringLiteral("XML 格式错误：无效的字符引用 &#0;"), 1, 6},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Name);
        TEventLog log;
        TSaxError error;
        EXPECT_FALSE(SaxParse(c.Document, log, &error));
        // The whole text is compared, so a change of wording in the tokenizer has to be made here
        // as well.
        EXPECT_EQ(error.Message, c.Message);
        EXPECT_EQ(error.Line, c.Line);
        EXPECT_EQ(error.Column, c.Column);
    }
}

// The differential test above holds both readers to the same texts; here the U+FEFF that
// a decoder of whole documents would drop is seen to arrive, in names as well (XML allows
// it there; the stream reader does not, so only ours is asked).
TEST(XmlTokenizer, KeepsUPlusFeffInsideTheDocument)
{
    // The first three bytes of the document are its byte-order mark and leave no trace in the
    // events. The further ones are part of names and text, where a reference to the same character
    // must give the same result. The \x61 is the letter a: written plainly after \xBF it would be
    // taken for another hexadecimal digit.
    const QString mark(QChar(0xFEFF));
    TEventLog log;
    ASSERT_TRUE(SaxParse("\xEF\xBB\xBF<\xEF\xBB\xBFR \xEF\xBB\xBF\x61=\"1\">\xEF\xBB\xBFx&#xFEFF;"
                         "<p:\xEF\xBB\xBFS xmlns:p=\"u\"/>&#xFEFF;</\xEF\xBB\xBFR>",
                         log));
    // The child is reported as the mark and S, since an element arrives by its local name without
    // p:, and its xmlns:p is not listed among the attributes.
    EXPECT_EQ(log.Events, QStringList({QStringLiteral("<") + mark + QStringLiteral("R [") + mark + QStringLiteral("a|") +
                                           mark + QStringLiteral("a||1]"),
                                       u'\'' + mark + u'x' + mark + u'\'',
                                       QStringLiteral("<") + mark + u'S',
                                       QStringLiteral("/") + mark + u'S', u'\'' + mark + u'\'',
                                       QStringLiteral("/") + mark + u'R'}));
}

// Lines and columns count from 1 on both paths, the one of documents with a document type
// declaration included: a fault at the end of an empty line is in its column 1.
TEST(XmlTokenizer, ColumnsCountFromOneOnBothPaths)
{
    for (const TDocumentCase &c : Malformed()) {
        // A declaration or a byte-order mark is only valid at the very start of a document. Behind
        // the added line it would be a different fault from the one its entry is there for.
        if (c.Document.contains("<?xml") || c.Document.startsWith("\xEF\xBB\xBF"))
            continue;
        SCOPED_TRACE(c.Name);
        TEventLog log;
        TSaxError error;
        // The document type line sends the document down the other path: XmlTokenize answers
        // XmlNeedsDtd to such a document, and SaxParse reads it all the same.
        EXPECT_FALSE(SaxParse("<!DOCTYPE R>\n" + c.Document, log, &error));
        EXPECT_GE(error.Line, 1);
        EXPECT_GE(error.Column, 1);
    }
    // The line feed ends the last line that has any text, so the missing end tag is noticed on the
    // empty line after it. The document type line moves that place down by one line and leaves the
    // column at 1.
    const struct
    {
        const char *Name;
        QByteArray Document;
        qint64 Line;
        qint64 Column;
    } cases[] = {
        {"without a document type", "<R>\n", 2, 1},
        {"with a document type", "<!DOCTYPE R>\n<R>\n", 3, 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        TEventLog log;
        TSaxError error;
        EXPECT_FALSE(SaxParse(c.Document, log, &error));
        EXPECT_EQ(error.Line, c.Line);
        EXPECT_EQ(error.Column, c.Column);
    }
}

TEST(XmlTokenizer, HandlerStopsWhereTheStreamReaderStopped)
{
    const QByteArray document = "<R>\n <S a=\"1\">t</S>\n <T b=\"2\">u</T>\n <U/>\n</R>";
    // The root, an element amid its siblings and an empty element, so that the stop comes before
    // any text, after earlier events, and at a tag that would bring its own end event.
    for (const char *stopAt : {"R", "T", "U"}) {
        for (const bool abort : {true, false}) {
            SCOPED_TRACE(std::string(stopAt) + (abort ? " by EAbort" : " by false"));
            TEventLog ours, reference;
            ours.StopAt = reference.StopAt = QString::fromLatin1(stopAt);
            ours.StopByAbort = reference.StopByAbort = abort;
            TSaxError ourError, referenceError;
            EXPECT_FALSE(SaxParseWithStreamReader(document, reference, &referenceError));
            EXPECT_FALSE(SaxParse(document, ours, &ourError));
            EXPECT_TRUE(ourError.StoppedByHandler);
            // A stop by the handler is no fault of the document, so there is no message, but the
            // place is still filled in.
            EXPECT_TRUE(ourError.Message.isEmpty());
            EXPECT_EQ(ours.Events, reference.Events);
            EXPECT_EQ(ourError.Line, referenceError.Line);
            EXPECT_EQ(ourError.Column, referenceError.Column);
            if (std::string(stopAt) == "T") {
                // Right after " <T b=\"2\">" on the third line.
                EXPECT_EQ(ourError.Line, 3);
                // The space and <T b="2"> take columns 1 to 10, so the next character is in column
                // 11.
                EXPECT_EQ(ourError.Column, 11);
            }
        }
    }
}

TEST(XmlTokenizer, TextStopWhenCharactersAnswersFalse)
{
    // Logs the text before it answers false, so the run that stops the parse is still in the log.
    class TStopAtText : public TEventLog
    {
    public:
        bool Characters(const QString &text) override
        {
            TEventLog::Characters(text);
            return false;
        }
    };
    TStopAtText ours, reference;
    TSaxError ourError, referenceError;
    // The first text is the line feed after <R>, so the parse stops there and <S> is not reached.
    // The logs being equal shows that white space alone is passed to Characters and that its
    // answer counts.
    const QByteArray document = "<R>\n<S>abc</S></R>";
    EXPECT_FALSE(SaxParseWithStreamReader(document, reference, &referenceError));
    EXPECT_FALSE(SaxParse(document, ours, &ourError));
    EXPECT_TRUE(ourError.StoppedByHandler);
    EXPECT_EQ(ours.Events, reference.Events);
    EXPECT_EQ(ourError.Line, referenceError.Line);
    EXPECT_EQ(ourError.Column, referenceError.Column);
}

TEST(XmlTokenizer, ReadsChineseCodePagesAsBefore)
{
    // The CR LF pairs and the reference in the value pass through the conversion too, so line ends
    // and references are seen to be handled after it.
    const QString body = QStringLiteral("<工程 名称=\"计算书&amp;1\">\r\n<行 式=\"3.6*2[墙]\">墙体</行>\r\n</工程>");
    struct TCase
    {
        const char *Name;
        QByteArray Document;
    };
    // GB18030 extends GBK, and GBK extends GB2312, so the same bytes can stand under each of the
    // three names. One name is in small letters to show that case does not matter.
    const TCase cases[] = {
        {"GB2312", "<?xml version=\"1.0\" encoding=\"GB2312\"?>\r\n" + ToGbk(body)},
        {"GBK", "<?xml version=\"1.0\" encoding=\"gbk\"?>" + ToGbk(body)},
        {"GB18030", "<?xml version=\"1.0\" encoding=\"GB18030\"?>" + ToGbk(body)},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Name);
        TEventLog ours, reference;
        ASSERT_TRUE(SaxParseWithStreamReader(c.Document, reference, nullptr));
        EXPECT_TRUE(SaxParse(c.Document, ours));
        EXPECT_EQ(ours.Events, reference.Events);
        // Two readers that garble the text in the same way would still agree, so one run is
        // checked against its proper characters.
        EXPECT_TRUE(ours.Events.contains(QStringLiteral("'墙体'")));
    }
}

TEST(XmlTokenizer, TextIsReadWhateverItsDeclarationSays)
{
    // A QString is decoded already. Following the declaration and converting it once more would
    // spoil the Chinese characters.
    const QString document = QStringLiteral("<?xml version=\"1.0\" encoding=\"GB2312\"?><R a=\"工程\">量</R>");
    TEventLog ours;
    EXPECT_TRUE(SaxParseText(document, ours));
    EXPECT_EQ(ours.Events, QStringList({QStringLiteral("<R [a|a||工程]"), QStringLiteral("'量'"), QStringLiteral("/R")}));
}

TEST(XmlTokenizer, OtherDeclaredEncodingsAreReadAsUtf8AndBadBytesRefused)
{
    TEventLog good, bad;
    // The bytes are UTF-8 although the declaration names another encoding, and it is the bytes
    // that count.
    EXPECT_TRUE(SaxParse("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><R>工</R>", good));
    EXPECT_EQ(good.Events, QStringList({QStringLiteral("<R"), QStringLiteral("'工'"), QStringLiteral("/R")}));
    TSaxError error;
    // In ISO-8859-1 the byte E9 is a letter by itself. In UTF-8 it opens a character of three
    // bytes, and the less-than after it cannot continue one, so the document is refused.
    EXPECT_FALSE(SaxParse("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><R>\xE9</R>", bad, &error));
    EXPECT_EQ(error.Message, QStringLiteral("XML 格式错误：不是有效的 UTF-8 编码"));
}

TEST(XmlTokenizer, EncodingOtherThanUtf8IsRefusedUnlessConverted)
{
    const QByteArray document = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><R/>";
    TEventLog strict, converted;
    TSaxError error;
    // With false the tokenizer goes by the declaration and refuses an encoding it does not read.
    // With true, as for bytes the caller has already converted, the name in the declaration is
    // passed over.
    EXPECT_EQ(XmlTokenize(document, false, strict, &error), XmlFailed);
    EXPECT_EQ(error.Message, QStringLiteral("XML 格式错误：不支持的编码 ISO-8859-1"));
    // The refusal comes before the first event, so the handler has seen nothing of the document.
    EXPECT_TRUE(strict.Events.isEmpty());
    EXPECT_EQ(XmlTokenize(document, true, converted, nullptr), XmlParsed);
}

TEST(XmlTokenizer, DocumentTypeDocumentsAreStillRead)
{
    const QByteArray documents[] = {
        "<?xml version=\"1.0\"?>\n<!-- c -->\n<!DOCTYPE R>\n<R a=\"1\">x<S/></R>",
        "\xEF\xBB\xBF<!DOCTYPE R [<!ELEMENT R ANY>]><R a=\"1\">x<S/></R>",
    };
    for (const QByteArray &document : documents) {
        SCOPED_TRACE(document.constData());
        TEventLog tokenized;
        // The tokenizer gives up before it calls the handler. The document can then be read from
        // its start by the other reader without any event arriving twice.
        EXPECT_EQ(XmlTokenize(document, false, tokenized, nullptr), XmlNeedsDtd);
        EXPECT_TRUE(tokenized.Events.isEmpty());
        TEventLog log;
        EXPECT_TRUE(SaxParse(document, log));
        EXPECT_EQ(log.Events, QStringList({QStringLiteral("<R [a|a||1]"), QStringLiteral("'x'"), QStringLiteral("<S"),
                                           QStringLiteral("/S"), QStringLiteral("/R")}));
    }
    TEventLog text;
    // Text handed over as a QString has to find the same way to the other reader.
    EXPECT_TRUE(SaxParseText(QStringLiteral("<!DOCTYPE R><R>工</R>"), text));
    EXPECT_EQ(text.Events, QStringList({QStringLiteral("<R"), QStringLiteral("'工'"), QStringLiteral("/R")}));
}

TEST(XmlTokenizer, RawDataWithoutTerminatorIsReadSafely)
{
    // The bytes after the document are not a 0: the reader must stop at the end regardless.
    const char buffer[] = "<R a=\"1\">text</R>XXXX<";
    // <R a="1"> has 9 bytes, text 4 and </R> 4, which makes 17. fromRawData copies nothing and
    // adds no zero, so the X after the end is what a reader going too far would meet, and report
    // as text after the root.
    const QByteArray whole = QByteArray::fromRawData(buffer, 17);
    TEventLog log;
    EXPECT_TRUE(SaxParse(whole, log));
    EXPECT_EQ(log.Events, QStringList({QStringLiteral("<R [a|a||1]"), QStringLiteral("'text'"), QStringLiteral("/R")}));
    // Twelve bytes end inside the text, after "tex". The rest of the document still lies behind
    // them in memory, so the error shows that the length was respected.
    const QByteArray cut = QByteArray::fromRawData(buffer, 12);
    TEventLog partial;
    TSaxError error;
    EXPECT_FALSE(SaxParse(cut, partial, &error));
    EXPECT_EQ(error.Message, QStringLiteral("XML 格式错误：文档不完整，元素 <R> 没有结束标记"));
}

TEST(XmlTokenizer, ShortTextsThatMeetInTheirTableStayApart)
{
    // Texts of 16 bytes that differ only in their second half, more of them than the table
    // of short texts has places, so that some must meet in one place.
    QByteArray document = "<R>";
    QStringList expected{QStringLiteral("<R")};
    for (int i = 0; i < 3000; ++i) {
        // 7919 and 3000 have no common factor, so the remainders run through 0 to 2999 without a
        // repeat: i = 1 gives 10001919, i = 2 gives 10000838. Each text is 8 + 8 = 16 bytes long,
        // and neighbours in the document are far apart in value.
        const QByteArray text = "abcdefgh" + QByteArray::number(10000000 + (i * 7919) % 3000);
        document += "<T>" + text + "</T>";
        expected << QStringLiteral("<T") << QStringLiteral("'%1'").arg(QString::fromLatin1(text)) << QStringLiteral("/T");
    }
    document += "</R>";
    expected << QStringLiteral("/R");
    TEventLog log;
    EXPECT_TRUE(SaxParse(document, log));
    EXPECT_EQ(log.Events, expected);
}

TEST(XmlTokenizer, ManyDistinctNamesKeepTheirOwnStrings)
{
    // More names than the first name table holds, each used twice.
    QByteArray document = "<R>";
    QStringList expected{QStringLiteral("<R")};
    // The second round meets names that were stored in the first, some of them before the table
    // had to grow. The value is the round's number, so the two uses of a name give different
    // events.
    for (int round = 0; round < 2; ++round) {
        for (int i = 0; i < 300; ++i) {
            document += "<E" + QByteArray::number(i) + " a" + QByteArray::number(i) + "=\"" + QByteArray::number(round) + "\"/>";
            // The first arg fills each %1 with the name's number, the second the value: i = 7 in
            // round 1 gives "<E7 [a7|a7||1]".
            expected << QStringLiteral("<E%1 [a%1|a%1||%2]").arg(i).arg(round) << QStringLiteral("/E%1").arg(i);
        }
    }
    document += "</R>";
    expected << QStringLiteral("/R");
    TEventLog log;
    EXPECT_TRUE(SaxParse(document, log));
    EXPECT_EQ(log.Events, expected);
}

} // namespace

namespace {

// Asks the attribute list of every start tag, during the call, for the attributes of a
// table (by qualified name, or by namespace and local name), and keeps the answers: the
// value, or "-" when the tag has no such attribute.
class TLookupLog : public ISaxContentHandler
{
public:
    // An empty Uri is not the same as nullptr: it asks for an attribute in no namespace. The
    // pointers are not owned; the tables below fill them with literals, which outlive the log.
    struct TQuery
    {
        const char16_t *Uri; // nullptr: by qualified name
        const char16_t *Name;
    };
    std::vector<TQuery> Queries;
    // Grows by one answer per query for each start tag, in the order of Queries, so a document of
    // one element gives a list as long as the table.
    QStringList Answers;

    bool StartElement(const QString &, const TSaxAttributes &attributes) override
    {
        for (const TQuery &q : Queries) {
            // Find, hasAttribute and value are asked the same question and must agree. A missing
            // attribute gives no entry, false and an empty value, so only the first two can tell
            // it from an attribute with an empty value.
            const TSaxAttribute *found = q.Uri ? attributes.Find(q.Uri, q.Name) : attributes.Find(q.Name);
            const bool has = q.Uri ? attributes.hasAttribute(q.Uri, q.Name) : attributes.hasAttribute(q.Name);
            const QStringView value = q.Uri ? attributes.value(q.Uri, q.Name) : attributes.value(q.Name);
            EXPECT_EQ(has, found != nullptr);
            EXPECT_EQ(value, found ? found->Value : QStringView());
            // Turned into a QString of its own at once, so the log does not depend on the
            // attribute list after the call returns.
            Answers << (found ? found->Value.toString() : QStringLiteral("-"));
        }
        return true;
    }
    bool EndElement(const QString &) override { return true; }
    bool Characters(const QString &) override { return true; }
};

} // namespace

// The list handed to the handler answers look-ups by name during the call, on both paths:
// references resolved in the values, empty values present, prefixed attributes found by
// their namespace and local name or by the name as written, namespace declarations absent.
TEST(XmlTokenizer, AttributeListsAnswerLookUpsDuringTheCall)
{
    // 3000 + 1 + 2000 = 5001 units once decoded. In the document it takes 9000 + 5 + 2000 bytes,
    // and the reference in the middle has to be resolved within the long value.
    const QString longValue = QString(3000, u'工') + u'&' + QString(2000, u'x');
    // An empty string among the expected answers means the attribute is there without content, and
    // "-" that it is absent. In the namespace case a, written without a prefix, is in no namespace
    // even though a default one is declared, so asking for it in urn:d gives "-". Asking for p:a
    // within urn:p gives "-" too, because the local name is a.
    const struct
    {
        const char *Name;
        QByteArray Document;
        std::vector<TLookupLog::TQuery> Queries;
        QStringList Expected;
    } cases[] = {
        {"references", "<R a=\"&lt;&amp;&#65;&#x4E2D;&#x1F600;\" b=\"x&#9;y\" c=\"&quot;&apos;&gt;\"/>",
         {{nullptr, u"a"}, {nullptr, u"b"}, {nullptr, u"c"}, {nullptr, u"d"}, {u"", u"a"}},
         {QStringLiteral("<&A中😀"), QStringLiteral("x\ty"), QStringLiteral("\"'>"), QStringLiteral("-"),
          QStringLiteral("<&A中😀")}},
        {"empty values", "<R a=\"\" b='' c=\"1\"/>",
         {{nullptr, u"a"}, {nullptr, u"b"}, {nullptr, u"c"}, {nullptr, u"d"}},
         {QString(), QString(), QStringLiteral("1"), QStringLiteral("-")}},
        {"namespaces",
         "<R xmlns:p=\"urn:p\" xmlns:q=\"urn:q\" p:a=\"1\" q:a=\"2\" a=\"3\" xmlns=\"urn:d\"/>",
         {{nullptr, u"a"}, {u"", u"a"}, {nullptr, u"p:a"}, {u"urn:p", u"a"}, {u"urn:q", u"a"}, {u"urn:d", u"a"},
          {nullptr, u"xmlns:p"}, {nullptr, u"xmlns"}, {u"urn:p", u"p:a"}},
         {QStringLiteral("3"), QStringLiteral("3"), QStringLiteral("1"), QStringLiteral("1"), QStringLiteral("2"),
          QStringLiteral("-"), QStringLiteral("-"), QStringLiteral("-"), QStringLiteral("-")}},
        {"the xml prefix", "<R xml:lang=\"zh\"/>",
         {{u"http://www.w3.org/XML/1998/namespace", u"lang"}, {nullptr, u"xml:lang"}, {nullptr, u"lang"}},
         {QStringLiteral("zh"), QStringLiteral("zh"), QStringLiteral("-")}},
        {"a value longer than the first block",
         "<R a=\"" + QString(3000, u'工').toUtf8() + "&amp;" + QByteArray(2000, 'x') + "\" b=\"2\"/>",
         {{nullptr, u"a"}, {nullptr, u"b"}},
         {longValue, QStringLiteral("2")}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        TLookupLog ours, reference;
        ours.Queries = reference.Queries = c.Queries;
        ASSERT_TRUE(SaxParse(c.Document, ours));
        ASSERT_TRUE(SaxParseWithStreamReader(c.Document, reference, nullptr));
        // Both readers are compared with the written answers and not just with each other, so an
        // error they share would show.
        EXPECT_EQ(ours.Answers, c.Expected);
        EXPECT_EQ(reference.Answers, c.Expected);
    }
}

// The values of a tag are decoded into a block kept from tag to tag: tags whose values need
// more than the block holds, exactly as much, and less again after a larger one, each give
// their own values (the sanitizers watch the block as it grows).
TEST(XmlTokenizer, ValuesStayRightAsTheirBlockGrowsFromTagToTag)
{
    // The sizes go up and down on purpose: 1 after 3000, 2 and 0 after 100000. Anything left over
    // from a longer value would show in the short one that follows.
    const qsizetype lengths[] = {0, 3, 1023, 1024, 1025, 3000, 1, 100000, 2, 0, 70000};
    QByteArray document = "<R>";
    QStringList expected{QStringLiteral("<R")};
    for (const qsizetype length : lengths) {
        // A value of Length units: ASCII, Chinese characters, references and a character
        // beyond the BMP (two units) in turn.
        QByteArray bytes;
        QString value;
        // The size counts UTF-16 units and drives the pattern: units 0 to 6 are the ampersand, one
        // Chinese character, a pair of surrogates and three times v, then it starts again. For a
        // length of 3 this gives the ampersand, the Chinese character and one v.
        while (value.size() < length) {
            switch (value.size() % 7) {
            case 0: bytes += "&amp;"; value += u'&'; break;
            case 1: bytes += "工"; value += u'工'; break;
            case 2:
                // With a single unit left the pair would make the value one unit too long, so a
                // plain v takes its place.
                if (length - value.size() >= 2) {
                    bytes += "\xF0\x9F\x98\x80";
                    value += QStringLiteral("😀");
                    break;
                }
                [[fallthrough]];
            default: bytes += 'v'; value += u'v';
            }
        }
        document += "<T v=\"" + bytes + "\" w=\"" + QByteArray::number(length) + "\"/>";
        // The value goes in before the length is filled in, which works because it holds no
        // percent sign; a %2 inside it would be replaced by the second arg.
        expected << QStringLiteral("<T [v|v||%1] [w|w||%2]").arg(value).arg(length) << QStringLiteral("/T");
    }
    document += "</R>";
    expected << QStringLiteral("/R");
    TEventLog ours, reference;
    ASSERT_TRUE(SaxParse(document, ours));
    ASSERT_TRUE(SaxParseWithStreamReader(document, reference, nullptr));
    EXPECT_EQ(ours.Events, expected);
    EXPECT_EQ(reference.Events, expected);
}

// A document read once gives back its pages as the reader passes them: the events, the
// errors and their places stay those of a reading that keeps every byte, wherever a step's
// edge falls (inside a tag, a value, a run of text held where it stands, a character of
// three or four bytes, a CR LF pair).
TEST(XmlTokenizer, ReadingThatGivesBackItsPagesReadsAlike)
{
    constexpr qsizetype step = 4096;
    // Rows of differing lengths, so that the edges of the steps fall everywhere in them.
    const auto rows = [](const QByteArray &lineEnd, int count) {
        QByteArray text;
        for (int i = 0; i < count; ++i) {
            // 37 and 11 have no common factor, so the same pair of filler lengths comes back only
            // after 407 rows. The growing ID shifts the rows further.
            text += "<S ID=\"" + QByteArray::number(i) + "\" E=\"" + QByteArray(i % 37, '1') + "*工程😀[墙]&amp;\">";
            text += QByteArray(i % 11, 'x') + "混凝土" + (i % 5 == 0 ? "<!--c-->" : "") + "</S>" + lineEnd;
        }
        return text;
    };
    // 20480 + 3 + 12288 = 32771 bytes in one run of text, which therefore reaches over several
    // steps before it can be handed to the handler.
    const QByteArray longText = QByteArray(5 * step, 'y') + "工" + QByteArray(3 * step, 'z');
    struct TCase
    {
        const char *Name;
        QByteArray Document;
        QString StopAt;
    };
    // The faults stand at or near the end, after many steps have been given back. Their lines and
    // columns must then come out right although the earlier bytes can no longer be read, which is
    // hardest where the last line itself began many steps before.
    const TCase cases[] = {
        {"one line, read to the end", "<R>" + rows("", 600) + "</R>", {}},
        {"one line, mismatched tag at the end", "<R>" + rows("", 600) + "<S></T></R>", {}},
        {"CR LF, lone CR and LF line ends, bad byte at the end",
         "<R>\r\n" + rows("\r\n", 150) + rows("\r", 150) + rows("\n", 150) + "<S>ab\xFF</S></R>", {}},
        {"a long last line after short ones", "<R>\n" + rows("\n", 100) + rows("", 600) + "<S></T></R>", {}},
        {"a run of text longer than a step", "<R>" + rows("\n", 100) + "<L>" + longText + "</L>" + rows("", 100) + "</R>",
         {}},
        {"a run of text broken by a comment", "<R>" + rows("", 100) + "<L>" + longText + "<!--c-->" + longText + "</L>&bad;</R>",
         {}},
        {"cut short inside a tag", "<R>" + rows("\n", 600) + "<S a=\"工程", {}},
        {"stopped by the handler", "<R>" + rows("\r\n", 600) + "<T a=\"1\">t</T></R>", QStringLiteral("T")},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Name);
        // Guards the test itself: a document that fits in a few steps would give back little or
        // nothing, and the comparison would prove nothing.
        ASSERT_GT(c.Document.size(), 8 * step);
        TEventLog kept, released;
        kept.StopAt = released.StopAt = c.StopAt;
        TSaxError keptError, releasedError;
        // This reading leaves the bytes in place, so the copy below can still be made from the
        // document.
        const TXmlTokenizeResult keptResult = XmlTokenize(c.Document, false, kept, &keptError);
        // A copy of its own: the bytes of an array another one shares are never given back.
        QByteArray own(c.Document.constData(), c.Document.size());
        // Must be given the separate copy, since the call destroys what it has read. The results
        // are compared as well as the events, so failures and stops have to match too.
        const TXmlTokenizeResult releasedResult = XmlTokenizeReleasing(own, false, released, &releasedError, step);
        EXPECT_EQ(releasedResult, keptResult);
        EXPECT_EQ(released.Events, kept.Events);
        EXPECT_EQ(releasedError.Message, keptError.Message);
        EXPECT_EQ(releasedError.Line, keptError.Line);
        EXPECT_EQ(releasedError.Column, keptError.Column);
        EXPECT_EQ(releasedError.StoppedByHandler, keptError.StoppedByHandler);
#if defined(Q_OS_LINUX)
        // The pages read were given back: they read as zeros now.
        const qsizetype firstWhole = (step - qsizetype(quintptr(own.constData()) % step)) % step;
        // firstWhole is the distance from the array's start to the next multiple of the step: for
        // an address 16 bytes past one it is 4080. The outer remainder turns a full step into 0
        // when the array already starts on a multiple. The bytes before that place share their
        // page with other memory and are not looked at.
        EXPECT_EQ(own.at(firstWhole), '\0');
#endif
    }
    // A shared array keeps its bytes.
    const QByteArray shared = cases[0].Document;
    TEventLog log;
    EXPECT_EQ(XmlTokenizeReleasing(shared, false, log, nullptr, step), XmlParsed);
    EXPECT_EQ(shared, cases[0].Document);
}
