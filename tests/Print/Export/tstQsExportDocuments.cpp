// The export documents against the reference documents of tests/data/Export, written by
// hand from the formats (README.md there says how), byte for byte; each document read back
// by a second XML reader; the tender-list and exchange payloads deciphered and inflated.

#include "unQsExportDocuments.h"
#include "unQsExportFileManager.h"

#include "qsTestSupport.h"
#include "tstQsItemTree.h"
#include "unBusiEnvInitial.h"
#include "unQsCharactor.h"
#include "unQsSubSpec.h"
#include "unQsQuotaAdjust.h"
#include "unEnCryption.h"
#include "unGbkCodec.h"
#include "unQsEnhancedCalcObj.h"
#include "unQsFuncCompress.h"
#include "unQsPrjSurvey.h"
#include "unQsXmlFunc.h"

#include <QBuffer>
#include <QDateTime>
#include <QDomDocument>
#include <QFile>
#include <QLocale>
#include <QStringDecoder>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QTextStream>
#include <QXmlStreamReader>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

using namespace QsItemTree;

// A reference document: one piece a line, the lines joined without separators (a line is
// never part of the document's text); "@name" stands for the lines of the block file name,
// "@LF" for one line feed.
QString ReadReference(const QString &Name)
{
    QFile file(QsTest::TestDataPath(QStringLiteral("Export/") + Name));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << Name.toStdString();
    const QStringList lines = QString::fromUtf8(file.readAll()).split(u'\n');
    QString text;
    for (const QString &line : lines) {
        if (line.isEmpty())
            continue;
        if (line == u"@LF")
            text += u'\n';
        else if (line.startsWith(u'@'))
            text += ReadReference(line.mid(1));
        else
            text += line;
    }
    return text;
}

QByteArray AsGb2312(const QString &Text)
{
    // ICU's codec, a second one beside the program's.
    QStringEncoder encoder("GB2312");
    const QByteArray bytes = encoder(Text);
    EXPECT_FALSE(encoder.hasError());
    return bytes;
}

// Reads the whole document; the root element's name, or an error text.
QString ReadBack(const QString &Document)
{
    QXmlStreamReader reader(Document);
    QString root;
    while (!reader.atEnd()) {
        reader.readNext();
        if (reader.isStartElement() && root.isEmpty())
            root = reader.name().toString();
    }
    if (reader.hasError())
        return QStringLiteral("error: ") + reader.errorString() + QStringLiteral(" at ") +
               QString::number(reader.characterOffset());
    return root;
}

class ExportDocuments : public ::testing::Test
{
protected:
    void SetUp() override
    {
        StartItemCalculation();
        Project = std::make_unique<TQsProject>();
    }

    // The sample project of the reference documents (README.md).
    void BuildSample()
    {
        ASSERT_TRUE(Dir.isValid());
        Project->SetName(QStringLiteral("样例&工程"));
        Project->SetCode(QStringLiteral("P001"));
        TQsPrjSurvey *survey = Project->GetPrjSurvey();
        survey->SetPropValue(QStringLiteral("BzMan"), QStringLiteral("张三"));
        survey->SetPropValue(QStringLiteral("QDDEYear"), QStringLiteral("2008"));
        survey->SetBzDate(QDateTime(QDate(2024, 5, 6), QTime(9, 30)));
        const QString concrete = Dir.filePath(QStringLiteral("concrete.txt"));
        QFile list(concrete);
        ASSERT_TRUE(list.open(QIODevice::WriteOnly));
        list.write("01002=C20\n");
        list.close();
        ASSERT_TRUE(Project->LoadConcreteQuotaList(concrete));

        TQsSubSection *earth = AddSection(*Project, QStringLiteral("土方工程"));
        Code(AddQuota(earth, QStringLiteral("平整场地"), QStringLiteral("10*2")), u"01001", u"m2");
        TQsSubItem *dig = AddListing(earth, QStringLiteral("挖土方"));
        Code(dig, u"010101001001", u"m3");
        dig->SetListingYear(QStringLiteral("2013"));
        dig->GetCharactorList()->ChaNameStrList() = {QStringLiteral("1.土壤类别:三类土"), QStringLiteral("2.挖土深度:2m")};
        dig->GetCharactorList()->AddCharactor(QStringLiteral("土壤类别"))->SetContent(QStringLiteral("三类土"));
        TQsSubSpec *byHand = AddSubSpec(dig, QStringLiteral("12"));
        Code(byHand, u"1-1", u"m3");
        byHand->SetItemName(QStringLiteral("人工挖土"));
        byHand->SetHasSetListingQuota(true);
        AddSubSpec(dig, QStringLiteral("0.5"));
        Code(AddQuota(earth, QStringLiteral("回填土 C25~30"), QStringLiteral("5")), u"01002", u"m3");

        TQsSubSection *measures = AddSection(*Project, QStringLiteral("措施项目"));
        Code(AddListing(measures, QStringLiteral("脚手架"), QStringLiteral("1")), u"CS001", u"项");
        Code(AddQuota(measures, QStringLiteral("综合脚手架"), QStringLiteral("100")), u"17-1", u"m2");
        AddSection(*Project, QStringLiteral("空分部"));
        Recalculate(*Project);
    }

    static void Code(TQsSubItem *Item, QStringView Code, QStringView Units)
    {
        Item->SetItemCode(Code.toString());
        Item->SetUnits(Units.toString());
    }

    QByteArray Bill(TQsGuideline Guideline)
    {
        QBuffer buffer;
        buffer.open(QIODevice::WriteOnly);
        WriteTenderBill08(Project.get(), &buffer, Guideline);
        return buffer.data();
    }
    QByteArray Bill05()
    {
        QBuffer buffer;
        buffer.open(QIODevice::WriteOnly);
        WriteTenderBill05(Project.get(), &buffer);
        return buffer.data();
    }
    QByteArray ProjectText()
    {
        QBuffer buffer;
        buffer.open(QIODevice::WriteOnly);
        Project->SaveToStream(&buffer);
        return buffer.data();
    }

    QTemporaryDir Dir;
    std::unique_ptr<TQsProject> Project;
};

// The GB2312 bills: the bytes of the reference, and a well-formed document in the encoding
// it declares, read back from the decoded text.
// Where two texts part, for the failure message.
std::string FirstDifference(const QString &A, const QString &B)
{
    qsizetype i = 0;
    while (i < A.size() && i < B.size() && A[i] == B[i])
        ++i;
    return QStringLiteral("at %1: written \"%2\", reference \"%3\"")
        .arg(i)
        .arg(A.mid(std::max<qsizetype>(0, i - 40), 120), B.mid(std::max<qsizetype>(0, i - 40), 120))
        .toStdString();
}

void ExpectBill(const QByteArray &Written, const QString &Reference)
{
    QStringDecoder decoder("GB2312");
    const QString text = decoder(Written);
    EXPECT_EQ(Written, AsGb2312(Reference)) << FirstDifference(text, Reference);
    EXPECT_FALSE(decoder.hasError());
    EXPECT_EQ(DeclaredXmlEncoding(Written), QByteArray("GB2312"));
    EXPECT_EQ(ReadBack(text), QStringLiteral("GCZJWJ"));
}

TEST_F(ExportDocuments, EmptyProjectsMatchTheirReferences)
{
    Project->SetName(QStringLiteral("空工程"));
    // A new survey is dated the day it was made; the references have no date.
    Project->GetPrjSurvey()->SetBzDate(QDateTime());
    {
        SCOPED_TRACE("清单");
        ExpectBill(Bill(TQsGuideline::g2008), ReadReference(QStringLiteral("empty-list-2008.lines")));
    }
    Project->SetPropValue(QStringLiteral("CostPattern"), QStringLiteral("定额"));
    {
        SCOPED_TRACE("定额");
        ExpectBill(Bill(TQsGuideline::g2008), ReadReference(QStringLiteral("empty-quota-2008.lines")));
    }
}

TEST_F(ExportDocuments, SampleBillsMatchTheirReferences)
{
    BuildSample();
    {
        SCOPED_TRACE("2008");
        ExpectBill(Bill(TQsGuideline::g2008), ReadReference(QStringLiteral("sample-2008.lines")));
    }
    {
        SCOPED_TRACE("2011");
        ExpectBill(Bill(TQsGuideline::g2011), ReadReference(QStringLiteral("sample-2011.lines")));
    }
    SCOPED_TRACE("2005");
    const QByteArray written = Bill05();
    EXPECT_EQ(written, ReadReference(QStringLiteral("sample-2005.lines")).toUtf8())
        << FirstDifference(QString::fromUtf8(written), ReadReference(QStringLiteral("sample-2005.lines")));
    EXPECT_TRUE(written.startsWith("<GCZJWJ "));
    EXPECT_EQ(ReadBack(QString::fromUtf8(written)), QStringLiteral("GCZJWJ"));
}

// The unit project's fees as a reader of the bill sees them: DWGCF's own rows, each as
// element and XH, and the XH of the rows inside FYXM GFALL.
struct TFeeRows
{
    QStringList Own;
    QStringList InLevies;
};
TFeeRows ReadUnitFees(const QString &Document)
{
    TFeeRows rows;
    QXmlStreamReader reader(Document);
    while (!reader.atEnd() && !(reader.readNext() == QXmlStreamReader::StartElement && reader.name() == u"DWGCF"))
        ;
    while (reader.readNextStartElement()) {
        const QString xh = reader.attributes().value(QStringLiteral("XH")).toString();
        rows.Own << reader.name().toString() + u' ' + xh;
        if (xh == u"GFALL" && reader.name() == u"FYXM") {
            while (reader.readNextStartElement()) {
                rows.InLevies << reader.name().toString() + u' ' + reader.attributes().value(QStringLiteral("XH")).toString();
                reader.skipCurrentElement();
            }
        } else {
            reader.skipCurrentElement();
        }
    }
    EXPECT_FALSE(reader.hasError()) << reader.errorString().toStdString();
    return rows;
}

// In all three bills the levies row GFALL holds its nine parts, and the total by the
// tender's rules, which DWGCALLJL adds up, is a fee row of the unit project itself.
TEST_F(ExportDocuments, TheTenderLevyTotalIsAFeeRowOfTheUnitProject)
{
    BuildSample();
    QStringDecoder gb("GB2312");
    const struct
    {
        const char *Name;
        QString Document;
    } bills[] = {
        {"2005", QString::fromUtf8(Bill05())},
        {"2008", gb(Bill(TQsGuideline::g2008))},
        {"2011", gb(Bill(TQsGuideline::g2011))},
    };
    const QStringList parts = {QStringLiteral("FYXMZC LT"),    QStringLiteral("FYXMZC QGJJ"),     QStringLiteral("FYXMZC FSJJ"),
                               QStringLiteral("FYXMZC GCPWF"), QStringLiteral("FYXMZC YWSHX"),    QStringLiteral("FYXMZC LBFHDKLB"),
                               QStringLiteral("FYXMZC LBF"),   QStringLiteral("FYXMZC NMGGSBXF"), QStringLiteral("FYXMZC GFALL")};
    const QStringList own = {QStringLiteral("FYXM GRPALL"), QStringLiteral("FYXM STPALL"),   QStringLiteral("FYXM OTHALL"),      QStringLiteral("FYXM DWGCDBF"),
                             QStringLiteral("FYXM GFALL"),  QStringLiteral("FYXMZC GFALLJL"), QStringLiteral("FYXM SJ"),         QStringLiteral("FYXM SBGZFALL"),
                             QStringLiteral("FYXM DWGCALLBHDB"), QStringLiteral("FYXM DWGCALL"), QStringLiteral("FYXM DWGCALLJL")};
    for (const auto &bill : bills) {
        SCOPED_TRACE(bill.Name);
        const TFeeRows rows = ReadUnitFees(bill.Document);
        EXPECT_EQ(rows.InLevies, parts);
        EXPECT_EQ(rows.Own, own);
        EXPECT_TRUE(bill.Document.contains(QStringLiteral("</FYXM><FYXMZC XH=\"GFALLJL\"")));
    }
}

TEST_F(ExportDocuments, ExchangeFileCarriesTheReferencePayload)
{
    BuildSample();
    TEnCryption cipher;
    cipher.InitKey(TCipherKeyKind::ckExchangeFile);
    QBuffer file;
    file.open(QIODevice::WriteOnly);
    WriteExchangeFile(Project.get(), BuildExchangePayload(Project.get(), cipher), &file);
    const QByteArray written = file.data();

    const QByteArray head = "<?xml version=\"1.0\" encoding=\"utf-8\"?><ZentroDoc name=\"启衡工程信息交换文件\" "
                            "version=\"2.0\" listing=\"2008\"><SoftInfo name=\"启衡工程量计算书\" "
                            "version=\"V2.13.04(180801)\" /><![CDATA[";
    const QByteArray tail = "]]></ZentroDoc>";
    ASSERT_TRUE(written.startsWith(head));
    ASSERT_TRUE(written.endsWith(tail));
    EXPECT_EQ(ReadBack(QString::fromUtf8(written)), QStringLiteral("ZentroDoc"));

    const QByteArray payload = written.mid(head.size(), written.size() - head.size() - tail.size());
    const QByteArray plain = DecompressString(cipher.DecodeString(QString::fromLatin1(payload)));
    EXPECT_EQ(plain, ReadReference(QStringLiteral("sample-exchange-payload.lines")).toUtf8());
    EXPECT_EQ(ReadBack(QString::fromUtf8(plain)), QStringLiteral("Project"));
}

TEST_F(ExportDocuments, TenderListFileIsBase64OfTheReferenceDocument)
{
    BuildSample();
    TEnCryption cipher;
    cipher.InitKey(TCipherKeyKind::ckTenderList);
    const QByteArray text = TenderListFileText(Project.get(), cipher);
    for (char c : text)
        ASSERT_TRUE(std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '/' || c == '=') << int(c);

    // Deciphered with the key of the setting's default, inflated: the GB2312 document.
    TEnCryption reader;
    reader.InitKey(QByteArray("KW7MB"), QStringLiteral("TCipher_1DES"));
    const QByteArray document = DecompressString(reader.DecodeString(QString::fromLatin1(text)));
    EXPECT_EQ(document, AsGb2312(ReadReference(QStringLiteral("sample-tender-list.lines"))));
    EXPECT_EQ(ReadBack(DecodeXmlDocument(document)), QStringLiteral("INVITEBIDDINGPROJECT"));
    // The file is written one sub-section at a time: the same text as the whole tree.
    EXPECT_EQ(DecodeXmlDocument(document), SaveTenderListDocument(BuildTenderListDocument(Project.get())));
}

// An export reads the project and leaves it as it was: the concrete grades and adjustments
// of the tender-list and exchange documents are worked out for them alone.
TEST_F(ExportDocuments, ExportsLeaveTheProjectAsItWas)
{
    BuildSample();
    Project->SetModified(false);
    const QByteArray before = ProjectText();
    TEnCryption cipher;
    cipher.InitKey(TCipherKeyKind::ckExchangeFile);
    QBuffer sink;
    sink.open(QIODevice::WriteOnly);
    WriteTenderBill05(Project.get(), &sink);
    WriteTenderBill08(Project.get(), &sink, TQsGuideline::g2011);
    WriteExchangeFile(Project.get(), BuildExchangePayload(Project.get(), cipher), &sink);
    TenderListFileText(Project.get(), cipher);
    EXPECT_EQ(ProjectText(), before);
    EXPECT_FALSE(Project->GetModified());
    const TQsSubItem *fill = Project->GetSections()->Section(0)->Row(2);
    EXPECT_TRUE(fill->GetItemConcrete().isEmpty());
    EXPECT_EQ(fill->GetQuotaAdjustList()->Count(), 0);
    EXPECT_EQ(XmlOutputMode, 1);
}

// Characters GB2312 lacks are character references in the GB2312 bill and come back as
// themselves; numbers keep "." whatever the locale.
TEST_F(ExportDocuments, CharactersBeyondGb2312AndDecimalsSurvive)
{
    const QLocale saved;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    Project->SetName(QStringLiteral("們€ 工程"));
    TQsSubSection *section = AddSection(*Project, QStringLiteral("Ａ区 ㎡"));
    Code(AddListing(section, QStringLiteral("墙"), QStringLiteral("1.25")), u"010401001001", u"m²");
    Recalculate(*Project);
    const QByteArray written = Bill(TQsGuideline::g2008);
    QLocale::setDefault(saved);

    EXPECT_FALSE(written.mid(qsizetype(qstrlen("<?xml version=\"1.0\" encoding=\"GB2312\"?>"))).contains('?'));
    EXPECT_TRUE(written.contains("GCMC=\"&#20497;&#8364; \xB9\xA4\xB3\xCC\""));
    EXPECT_TRUE(written.contains("GCSL=\"1.25\""));
    QXmlStreamReader reader(DecodeXmlDocument(written));
    QStringList seen;
    while (!reader.atEnd())
        if (reader.readNext() == QXmlStreamReader::StartElement)
            for (const char *attr : {"GCMC", "FXGCMC", "JLDW"})
                if (reader.attributes().hasAttribute(QLatin1String(attr)))
                    seen << reader.attributes().value(QLatin1String(attr)).toString();
    ASSERT_FALSE(reader.hasError()) << reader.errorString().toStdString();
    EXPECT_TRUE(seen.contains(QStringLiteral("們€ 工程")));
    EXPECT_TRUE(seen.contains(QStringLiteral("Ａ区 ㎡")));
    EXPECT_TRUE(seen.contains(QStringLiteral("m²")));
}

// Every attribute value and text of a document, or the reader's error.
QStringList ValuesOf(const QString &Document, QString &Error)
{
    QXmlStreamReader reader(Document);
    QStringList values;
    while (!reader.atEnd()) {
        const auto token = reader.readNext();
        if (token == QXmlStreamReader::StartElement)
            for (const QXmlStreamAttribute &attribute : reader.attributes())
                values << attribute.value().toString();
        else if (token == QXmlStreamReader::Characters && !reader.isWhitespace())
            values << reader.text().toString();
    }
    Error = reader.hasError() ? reader.errorString() : QString();
    return values;
}

// A name with every kind of character, in every tender document: each reads as XML and
// gives the name back, or with U+FFFD where XML cannot hold a character, and the export's
// scope counts what it replaced (the export says so once).
TEST_F(ExportDocuments, EveryCharacterOfANameReadsBackOrIsReplacedAndCounted)
{
    BuildSample();
    TEnCryption exchange;
    exchange.InitKey(TCipherKeyKind::ckExchangeFile);
    TEnCryption list;
    list.InitKey(TCipherKeyKind::ckTenderList);
    TEnCryption listReader;
    listReader.InitKey(QByteArray("KW7MB"), QStringLiteral("TCipher_1DES"));
    const struct
    {
        const char *Name;
        std::function<QString()> Document;
    } documents[] = {
        {"2005 bill", [&] { return DecodeXmlDocument(Bill05()); }},
        {"2008 bill", [&] { return DecodeXmlDocument(Bill(TQsGuideline::g2008)); }},
        {"2011 bill", [&] { return DecodeXmlDocument(Bill(TQsGuideline::g2011)); }},
        {"tender list",
         [&] {
             const QByteArray text = TenderListFileText(Project.get(), list);
             return DecodeXmlDocument(DecompressString(listReader.DecodeString(QString::fromLatin1(text))));
         }},
        {"exchange payload",
         [&] {
             const QByteArray payload = BuildExchangePayload(Project.get(), exchange);
             return QString::fromUtf8(DecompressString(exchange.DecodeString(QString::fromLatin1(payload))));
         }},
    };
    for (const QString &text : QsTest::EveryCharacterClass()) {
        SCOPED_TRACE(QString::number(text.size() > 1 ? text[1].unicode() : 0, 16).toStdString());
        const QString name = QStringLiteral("名") + text;
        Project->SetName(name);
        qsizetype replaced = 0;
        const QString expected = QStringLiteral("名") + QsTest::WithXmlReplacements(text, &replaced);
        for (const auto &document : documents) {
            SCOPED_TRACE(document.Name);
            TXmlReplacementScope scope;
            QString error;
            const QStringList values = ValuesOf(document.Document(), error);
            EXPECT_TRUE(error.isEmpty()) << error.toStdString();
            EXPECT_TRUE(values.contains(expected));
            EXPECT_EQ(scope.Count() > 0, replaced > 0) << scope.Count();
        }
    }
    // Outside a scope such a character is left out, as the project file has it.
    QString error;
    Project->SetName(QStringLiteral("名\x01称"));
    EXPECT_TRUE(ValuesOf(DecodeXmlDocument(Bill(TQsGuideline::g2008)), error).contains(QStringLiteral("名称")));
}

// How the items are grouped: measures by code or flag, sub-sections of one name in any
// case together, and a leading quota item under quota pricing without the supplementary bill.
TEST_F(ExportDocuments, FragmentsGroupItemsByWorkSectionAndMeasure)
{
    TQsSubSection *a = AddSection(*Project, QStringLiteral("Alpha"));
    Code(AddListing(a, QStringLiteral("墙")), u"010401001001", u"m3");
    Code(AddListing(a, QStringLiteral("七位")), u"0117001", u"项");
    TQsSubSection *b = AddSection(*Project, QStringLiteral("ALPHA"));
    Code(AddQuota(b, QStringLiteral("定额")), u"1-1", u"m3");
    TQsSubItem *flagged = AddListing(b, QStringLiteral("标记"));
    Code(flagged, u"011701001001", u"项");
    flagged->SetIsCSXM(true);
    Code(AddQuota(AddSection(*Project, QStringLiteral("Beta")), QStringLiteral("独立定额")), u"2-1", u"m2");
    Recalculate(*Project);

    TQsExportFileManager manager;
    manager.SetProject(Project.get());
    TQsDWGC &unit = manager.SingleProject().Unit();
    ASSERT_EQ(unit.FBFX().Count(), 2);
    EXPECT_EQ(unit.FBFX().Fragment(0)->Count(), 2);
    EXPECT_EQ(unit.FBFX().Fragment(0)->GetCode(), QStringLiteral("L01"));
    ASSERT_EQ(unit.CSXM().Count(), 1);
    EXPECT_EQ(unit.CSXM().Fragment(0)->Items().Count(), 2);

    const QString listPricing = DecodeXmlDocument(Bill(TQsGuideline::g2008));
    EXPECT_TRUE(listPricing.contains(QStringLiteral("<FXGC FXGCMC=\"Beta\" GCZJ=\"0\"><QDXM XMBM=\"B1\"")));
    Project->SetPropValue(QStringLiteral("CostPattern"), QStringLiteral("定额"));
    const QString text = DecodeXmlDocument(Bill(TQsGuideline::g2008));
    EXPECT_TRUE(text.contains(QStringLiteral("<FXGC FXGCMC=\"Beta\" GCZJ=\"0\"><DEXM DEBH=\"2-1\"")));
    EXPECT_TRUE(text.contains(QStringLiteral("<FXGC FXGCMC=\"Alpha\" GCZJ=\"0\"><QDXM XMBM=\"010401001001\"")));
    EXPECT_TRUE(text.contains(QStringLiteral("</DEXM></QDXM><QFTJ>")));
}

// The quota items the export question names are exactly those each writer files under the
// bill it opens for them ("B1" 补充清单, or a bill without code and name), under list and
// under quota pricing: sections of one name that the bills merge, a quota opening a section
// before its measure bill, and one opening the section of a measure.
TEST_F(ExportDocuments, TheQuotaItemsNamedBeforeAnExportAreThoseFiledUnderItsOwnBill)
{
    const auto Section = [this](const char *Name, std::initializer_list<std::pair<const char *, bool>> Rows) {
        TQsSubSection *section = AddSection(*Project, QString::fromUtf8(Name));
        for (const auto &[code, bill] : Rows) {
            TQsSubItem *item = bill ? AddListing(section, QString::fromLatin1(code), QStringLiteral("1"))
                                    : AddQuota(section, QString::fromLatin1(code), QStringLiteral("1"));
            Code(item, QString::fromLatin1(code), u"m3");
        }
    };
    Section("土方", {{"1-1", false}, {"010101001001", true}, {"1-3", false}});
    Section("土方", {{"1-4", false}, {"010101002001", true}});
    Section("砌筑", {{"4-1", false}});
    Section("措施", {{"CS001", true}, {"17-1", false}});
    Section("模板", {{"18-1", false}, {"CS002", true}});
    Recalculate(*Project);

    // The codes of the quota elements under the bill elements Nameless picks, in order.
    const auto Filed = [](const QString &Xml, const std::function<bool(const QDomElement &)> &Nameless,
                          const QString &QuotaTag, const std::function<QString(const QDomElement &)> &QuotaCode) {
        QDomDocument document;
        EXPECT_TRUE(document.setContent(Xml));
        QStringList codes;
        std::function<void(const QDomElement &, bool)> walk = [&](const QDomElement &Element, bool Inside) {
            const bool bill = Nameless(Element), inside = Inside || bill;
            if (inside && !bill && Element.tagName() == QuotaTag)
                codes << QuotaCode(Element);
            for (QDomElement child = Element.firstChildElement(); !child.isNull(); child = child.nextSiblingElement())
                walk(child, inside);
        };
        walk(document.documentElement(), false);
        return codes;
    };
    const auto Named = [](TQsSupplementRule Rule, TQsProject *Of) {
        QStringList codes;
        for (const TQsSubItem *item : ItemsUnderSupplementaryBill(Of, Rule))
            codes << item->GetItemCode();
        return codes;
    };
    const auto Attribute = [](const char *Name) {
        return [Name](const QDomElement &Element) { return Element.attribute(QString::fromLatin1(Name)); };
    };
    const auto ByAttribute = [](const char *Tag, const char *Name, const char *Value) {
        return [Tag, Name, Value](const QDomElement &Element) {
            return Element.tagName() == QLatin1String(Tag) && Element.attribute(QString::fromLatin1(Name)) == QLatin1String(Value);
        };
    };
    const auto Nameless05 = [](const QDomElement &Element) {
        return Element.tagName() == u"QDXM" && Element.attribute(QStringLiteral("XMBM")).isEmpty()
               && Element.attribute(QStringLiteral("XMMC")).isEmpty();
    };
    const auto NamelessListing = [](const QDomElement &Element) {
        return Element.tagName() == u"ITEM" && !Element.firstChildElement(QStringLiteral("LISTNO")).isNull()
               && Element.firstChildElement(QStringLiteral("LISTNO")).text().isEmpty()
               && Element.firstChildElement(QStringLiteral("LISTNAME")).text().isEmpty();
    };
    TEnCryption cipher;
    cipher.InitKey(TCipherKeyKind::ckExchangeFile);
    for (const char *pricing : {"清单", "定额"}) {
        SCOPED_TRACE(pricing);
        Project->SetPropValue(QStringLiteral("CostPattern"), QString::fromUtf8(pricing));
        const QString bill08 = DecodeXmlDocument(Bill(TQsGuideline::g2008));
        const QString bill05 = QString::fromUtf8(Bill05());
        const QString exchange = QString::fromUtf8(DecompressString(cipher.DecodeString(
            QString::fromLatin1(BuildExchangePayload(Project.get(), cipher)))));
        const QString tenderList = DecodeXmlDocument(TenderListDocumentBytes(Project.get()));
        const QStringList by08 = Named(TQsSupplementRule::Bill08, Project.get());
        EXPECT_EQ(by08, Filed(bill08, ByAttribute("QDXM", "XMBM", "B1"), QStringLiteral("DEXM"), Attribute("DEBH")));
        EXPECT_EQ(Named(TQsSupplementRule::ExchangeFile, Project.get()),
                  Filed(exchange, ByAttribute("Listing", "code", "B1"), QStringLiteral("Quota"), Attribute("code")));
        const QStringList bySection = Named(TQsSupplementRule::SubSections, Project.get());
        EXPECT_EQ(bySection, Filed(bill05, Nameless05, QStringLiteral("DEXM"), Attribute("DEBH")));
        EXPECT_EQ(bySection, Filed(tenderList, NamelessListing, QStringLiteral("ITEM"), [](const QDomElement &Element) {
                      return Element.firstChildElement(QStringLiteral("QUOTACODE")).text();
                  }));
        // The bills merge the sections named alike: 1-4 follows 010101001001's quota there.
        EXPECT_EQ(bySection, (QStringList{QStringLiteral("1-1"), QStringLiteral("1-4"), QStringLiteral("4-1"), QStringLiteral("18-1")}));
        EXPECT_EQ(Named(TQsSupplementRule::ExchangeFile, Project.get()),
                  (QStringList{QStringLiteral("1-1"), QStringLiteral("4-1"), QStringLiteral("18-1")}));
        // Under quota pricing the bill opens no 补充清单 in a work section.
        EXPECT_EQ(by08, QString::fromUtf8(pricing) == u"清单" ? Named(TQsSupplementRule::ExchangeFile, Project.get()) : QStringList());
    }
    EXPECT_TRUE(ItemsUnderSupplementaryBill(nullptr, TQsSupplementRule::SubSections).isEmpty());
}

} // namespace
