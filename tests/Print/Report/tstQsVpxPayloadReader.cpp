#include "tstQsVpxFixture.h"

#include "unQsVpxFormat.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>

using namespace QsReportTest;

namespace {

// Numbers read as the full conversion reads them, in the engine's form and in any other
// a file may hold, with the attributes in the engine's order or in another.
TEST(ReportFile, ReadsEveryFormOfNumberAsTheFullConversion)
{
    const char *const numbers[] = {"12.34", "-0.5", "0.07", ".5", "007", "-0", "1e2", " 7", "+3", "123456.7890123456", "999999.99",
                                   "0.1234567890123456", "99999.99", "3."};
    for (const char *number : numbers) {
        SCOPED_TRACE(number);
        const QByteArray n(number);
        for (const bool shuffled : {false, true}) {
            const QByteArray attrs = shuffled
                                         ? "fw=\"0.5\" frame=\"0\" bg=\"\" fc=\"#ff000000\" wrap=\"0\" va=\"1\" ha=\"0\" f=\"0\" h=\"10\" w=\"" + n + "\" y=\"" + n + "\" x=\"" + n + "\""
                                         : "x=\"" + n + "\" y=\"" + n + "\" w=\"" + n + "\" h=\"10\" f=\"0\" ha=\"0\" va=\"1\" wrap=\"0\" fc=\"#ff000000\" bg=\"\" frame=\"0\" fw=\"0.5\"";
            const QByteArray xml = "<vpx version=\"1\"><fonts><f id=\"0\" name=\"宋体\" size=\"9\" style=\"0\"/></fonts>"
                                   "<page w=\"794\" h=\"1123\" paper=\"A4\" orient=\"0\"><t " + attrs + ">字</t></page></vpx>";
            TQsPreparedReport report;
            QString error;
            bool expectedOk = false;
            const double expected = QString::fromLatin1(n).toDouble(&expectedOk);
            const bool read = report.FromXml(xml, error);
            EXPECT_EQ(read, expectedOk && expected >= 0 && expected <= 1e6) << error.toStdString();
            if (!read)
                continue;
            const QRectF r = report.Page(0).Items.at(0).Rect;
            EXPECT_EQ(r.x(), expected);
            EXPECT_EQ(r.y(), expected);
            EXPECT_EQ(r.width(), expected);
            EXPECT_EQ(std::signbit(r.x()), std::signbit(expected));
        }
    }
}

// Payloads of several pages, each read twice: as it stands and after a comment before the
// root, which the engine never writes, so that the whole is read by the general XML reader.
// Both must give the same pages, or the same refusal at the same line: the third page holds
// the case, the pages around it are in the engine's own form.
struct PayloadCase
{
    const char *Name;
    QByteArray Page;           // the third page's items
    QByteArray Tail = "</vpx>\n";
    bool Reads = true;
    // Where the general reader notices bytes that are not UTF-8 depends on how much it has
    // taken in at once: such a file is refused either way, not always at the same line.
    bool SameDetail = true;
};

class ReportPayloads : public ::testing::TestWithParam<PayloadCase>
{
};

// What a payload reads to: the pages in the engine's form, or the refusal with its message.
std::pair<QString, QByteArray> ReadPayload(const QByteArray &Xml, bool File)
{
    TQsPreparedReport report;
    QString error;
    const bool ok = File ? report.LoadFromData(VpxBytes(Xml, quint32(Xml.size())), error) : report.FromXml(Xml, error);
    if (!ok)
        return {error.isEmpty() ? QStringLiteral("refused") : error, QByteArray()};
    return {QString(), report.ToXml()};
}

TEST_P(ReportPayloads, ReadAsTheGeneralReaderReadsThem)
{
    const PayloadCase &c = GetParam();
    const QByteArray oneFont = "<f id=\"0\" name=\"宋体\" size=\"9\" style=\"0\"/>";
    const QByteArray twoFonts = oneFont + "\n<f id=\"1\" name=\"A&amp;B &quot;粗&quot;\" size=\"10.5\" style=\"1\"/>";
    // The engine's layout with one font and with two, and a head on one line: the general
    // reader takes over on the first page, a few lines in, or further down.
    const struct
    {
        const char *Name;
        QByteArray Head;
    } heads[] = {
        {"two fonts", "<vpx version=\"1\">\n<fonts>\n" + twoFonts + "\n</fonts>\n"},
        {"one font", "<vpx version=\"1\">\n<fonts>\n" + oneFont + "\n</fonts>\n"},
        {"one line", "<vpx version=\"1\"><fonts>" + oneFont + "</fonts>\n"},
        {"head and page on one line", "<vpx version=\"1\"><fonts>" + oneFont + "</fonts>"},
    };
    const QByteArray items =
        "<t x=\"10\" y=\"20.5\" w=\"100\" h=\"12.25\" f=\"0\" ha=\"1\" va=\"1\" wrap=\"1\" fc=\"#ff000000\" bg=\"\" "
        "frame=\"15\" fw=\"0.5\">工程量 &amp; 计算书\n第二行</t>\n"
        "<l x1=\"0\" y1=\"-3\" x2=\"10\" y2=\"10\" w=\"1\" c=\"#ff112233\"/>\n"
        "<r x=\"1\" y=\"2\" w=\"3\" h=\"4\" lw=\"1\" c=\"#ff000000\" fill=\"#80ffffff\"/>\n"
        "<i type=\"png\" x=\"1\" y=\"2\" w=\"3\" h=\"4\">QUJDRA==</i>\n";
    const auto page = [](const QByteArray &Items) {
        return "<page w=\"794\" h=\"1123\" paper=\"A4\" orient=\"0\">\n" + Items + "</page>\n";
    };
    for (const auto &head : heads)
        for (const bool first : {true, false}) {
            SCOPED_TRACE(std::string(head.Name) + (first ? ", the case on the first page" : ", the case on the third page"));
            const QByteArray xml = first ? head.Head + page(c.Page) + page(items) + c.Tail
                                         : head.Head + page(items) + page(items) + page(c.Page) + page(items) + c.Tail;
            for (const bool file : {true, false}) {
                SCOPED_TRACE(file ? "file" : "xml");
                const auto fast = ReadPayload(xml, file);
                const auto general = ReadPayload("<!---->" + xml, file);
                if (c.SameDetail)
                    EXPECT_EQ(fast.first, general.first);
                EXPECT_EQ(fast.second, general.second);
                EXPECT_EQ(fast.first.isEmpty(), c.Reads) << fast.first.toStdString();
                if (c.Reads)
                    EXPECT_TRUE(fast.second.contains("<page")) << fast.second.left(200).toStdString();
            }
        }
}

// Files the engine wrote, changed one ASCII byte at a time (a byte of a multi-byte character
// would make the text no UTF-8, which the two readers notice at different lines): each reads
// to the same pages, or is refused with the same message at the same line, as the general
// reader alone has it.
TEST(ReportPayloads, MutatedFilesReadAsTheGeneralReaderReadsThem)
{
    TQsPreparedReport report;
    const int font = report.FontIndex(TQsFontSpec{QStringLiteral("宋体"), 9, 0});
    for (int p = 0; p < 3; ++p) {
        TQsPreparedPage &page = report.AddPage(794, 1123, QStringLiteral("A4"), 0);
        TQsDisplayItem text;
        text.Kind = TQsItemKind::Text;
        text.Rect = QRectF(10, 20.5, 100, 12.25);
        text.Font = font;
        text.Text = QStringLiteral("第 %1 页 & <x>\n\"q\"").arg(p + 1);
        page.Items.push_back(text);
        TQsDisplayItem line;
        line.Kind = TQsItemKind::Line;
        line.Rect = QRectF(QPointF(0, 1), QPointF(10, 10));
        line.PenWidth = 1;
        page.Items.push_back(line);
    }
    const QByteArray good = report.ToXml();
    const QByteArray replacements = "<>/\"'=&;# \n\tx0.-!?";
    quint32 seed = 12345;
    const auto next = [&seed] { return seed = seed * 1103515245u + 12345u, (seed >> 8) & 0xffffff; };
    int refused = 0;
    for (int round = 0; round < 400; ++round) {
        QByteArray xml = good;
        for (int edits = 1 + int(next() % 2); edits > 0; --edits) {
            qsizetype at = qsizetype(next() % quint32(xml.size()));
            while (at < xml.size() && uchar(xml[at]) >= 0x80)
                ++at;
            if (at == xml.size())
                continue;
            switch (next() % 3) {
            case 0: xml[at] = replacements[qsizetype(next() % quint32(replacements.size()))]; break;
            case 1: xml.remove(at, 1); break;
            default: xml.insert(at, replacements[qsizetype(next() % quint32(replacements.size()))]); break;
            }
        }
        SCOPED_TRACE(xml.toStdString());
        for (const bool file : {true, false}) {
            const auto fast = ReadPayload(xml, file);
            const auto general = ReadPayload("<!---->" + xml, file);
            ASSERT_EQ(fast.first, general.first) << (file ? "file" : "xml");
            ASSERT_EQ(fast.second, general.second) << (file ? "file" : "xml");
            refused += !fast.first.isEmpty();
        }
    }
    // The mutations reach both outcomes.
    EXPECT_GT(refused, 0);
    EXPECT_LT(refused, 800);
}

const QByteArray kItemHead = "<t x=\"0\" y=\"0\" w=\"1\" h=\"1\" f=\"0\" ha=\"0\" va=\"0\" wrap=\"0\" fc=\"#ff000000\" bg=\"\" frame=\"0\" fw=\"1\">";

INSTANTIATE_TEST_SUITE_P(
    Cases, ReportPayloads,
    ::testing::Values(
        PayloadCase{"EngineForm", kItemHead + "字</t>\n"},
        PayloadCase{"Empty", ""},
        PayloadCase{"EveryEscape", kItemHead + "a &amp; b &lt;c&gt; &quot;q&quot; \"raw\" tab\there&#13;\n工程 \xF0\x9F\x98\x80</t>\n"},
        PayloadCase{"EmptyText", kItemHead + "</t>\n"},
        PayloadCase{"AttributesInAnotherOrder", "<l y1=\"0\" x1=\"0\" x2=\"1\" y2=\"1\" w=\"1\" c=\"#ff000000\"/>\n"},
        PayloadCase{"ExtraAttribute", "<l x1=\"0\" y1=\"0\" x2=\"1\" y2=\"1\" w=\"1\" c=\"#ff000000\" z=\"1\"/>\n"},
        PayloadCase{"SingleQuotes", "<l x1='0' y1=\"0\" x2=\"1\" y2=\"1\" w=\"1\" c=\"#ff000000\"/>\n"},
        PayloadCase{"SpacesInTags", "<l  x1=\"0\" y1 = \"0\" x2=\"1\" y2=\"1\" w=\"1\" c=\"#ff000000\" />\n"},
        PayloadCase{"CommentInText", kItemHead + "ab<!-- c -->cd</t>\n"},
        PayloadCase{"CDataText", kItemHead + "<![CDATA[<&>]]></t>\n"},
        PayloadCase{"CharacterReferences", kItemHead + "&#x5de5;&#31243;&#10;</t>\n"},
        PayloadCase{"RawCarriageReturn", kItemHead + "a\r\nb\rc</t>\n"},
        PayloadCase{"SelfClosingText", "<t x=\"0\" y=\"0\" w=\"1\" h=\"1\" f=\"0\" ha=\"0\" va=\"0\" wrap=\"0\" fc=\"#ff000000\" bg=\"\" frame=\"0\" fw=\"1\"/>\n"},
        PayloadCase{"LineWithEndTag", "<l x1=\"0\" y1=\"0\" x2=\"1\" y2=\"1\" w=\"1\" c=\"#ff000000\"></l>\n"},
        PayloadCase{"TextBetweenItems", "stray text\n<l x1=\"0\" y1=\"0\" x2=\"1\" y2=\"1\" w=\"1\" c=\"#ff000000\"/>\n"},
        PayloadCase{"PaperWithReferences", "</page>\n<page w=\"1\" h=\"1\" paper=\"A&#10;4&#9;&#13;\" orient=\"1\">\n"},
        PayloadCase{"NumberForms", "<r x=\"007\" y=\"1e2\" w=\" 7\" h=\"+3\" lw=\".5\" c=\"#FF00aa00\" fill=\"\"/>\n"},
        PayloadCase{"TextAtTheLimit", kItemHead + QByteArray(QsVpxMaxTextLength, 'a') + "</t>\n"},
        PayloadCase{"TrailingComment", kItemHead + "a</t>\n", "</vpx>\n<!-- after -->\n"},
        PayloadCase{"TextTooLong", kItemHead + QByteArray(QsVpxMaxTextLength + 1, 'a') + "</t>\n", "</vpx>\n", false},
        PayloadCase{"UnknownEntity", kItemHead + "&nbsp;</t>\n", "</vpx>\n", false},
        PayloadCase{"BadNumber", "<l x1=\"abc\" y1=\"0\" x2=\"1\" y2=\"1\" w=\"1\" c=\"#ff000000\"/>\n", "</vpx>\n", false},
        PayloadCase{"NumberOutOfRange", "<l x1=\"2000000\" y1=\"0\" x2=\"1\" y2=\"1\" w=\"1\" c=\"#ff000000\"/>\n", "</vpx>\n", false},
        PayloadCase{"BadColor", "<l x1=\"0\" y1=\"0\" x2=\"1\" y2=\"1\" w=\"1\" c=\"#ff00000g\"/>\n", "</vpx>\n", false},
        PayloadCase{"FontOutOfRange", "<t x=\"0\" y=\"0\" w=\"1\" h=\"1\" f=\"2\" ha=\"0\" va=\"0\" wrap=\"0\" fc=\"#ff000000\" bg=\"\" frame=\"0\" fw=\"1\">a</t>\n", "</vpx>\n", false},
        PayloadCase{"UnknownElement", "<script/>\n", "</vpx>\n", false},
        PayloadCase{"ElementInText", kItemHead + "a<b/>c</t>\n", "</vpx>\n", false},
        PayloadCase{"NotUtf8", kItemHead + "a\xff\xfe</t>\n", "</vpx>\n", false, false},
        PayloadCase{"OverlongUtf8", kItemHead + "a\xc0\xaf</t>\n", "</vpx>\n", false, false},
        PayloadCase{"ControlCharacter", kItemHead + "a\x01</t>\n", "</vpx>\n", false},
        PayloadCase{"BadBase64", "<i type=\"png\" x=\"1\" y=\"2\" w=\"3\" h=\"4\">@@@</i>\n", "</vpx>\n", false},
        PayloadCase{"UnknownPictureType", "<i type=\"gif\" x=\"1\" y=\"2\" w=\"3\" h=\"4\">QUJD</i>\n", "</vpx>\n", false},
        PayloadCase{"MismatchedEnd", kItemHead + "a</r>\n", "</vpx>\n", false},
        PayloadCase{"TrailingElement", "", "</vpx>\n<x/>\n", false},
        PayloadCase{"TrailingText", "", "</vpx>\njunk", false},
        PayloadCase{"Unclosed", "", "", false}),
    [](const auto &Info) { return std::string(Info.param.Name); });

} // namespace
