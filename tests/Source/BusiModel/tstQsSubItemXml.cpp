// The stored element of list and quota items and their sub-specs (written, read back, read
// from damaged and older elements), the tender rows of 2005 and 2008/2011, the rows of the
// exchange file and the concrete adjustment.

#include "tstQsItemTree.h"

#include "unBusiEnvInitial.h"
#include "unGbkCodec.h"
#include "unMessageService.h"
#include "unOptionList.h"
#include "unOption.h"
#include "unQsError.h"
#include "unQsSAXHandler.h"
#include "unQsXmlFunc.h"
#include "qsTestSupport.h"

#include <QBuffer>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <optional>

using namespace QsItemTree;

namespace {

// Stands in for the sub-section's reader: each "SubItem" of the document becomes a row of
// Section, created, attached and read the way the section does it.
class TRowReader : public TObject, public IQsSaxReadable
{
public:
    // Holds the section without owning it, so the section has to outlive the load that uses this
    // reader.
    explicit TRowReader(TQsSubSection *Section) : FSection(Section) {}

    // Answers two tags. The wrapping "Rows" element is accepted without a child reader, so this
    // reader goes on receiving the elements inside it; an item element gets a row object, handed
    // back through Child as the reader of what is nested in it. Other tags are reported as
    // unknown.
    int SaxStartElement(const QString &TagName, const TSaxAttributes &Attributes,
                        TObject *&Child) override
    {
        if (TagName == QStringLiteral("Rows"))
            return saOk;
        if (TagName != QsSubItemXml::Item)
            return saUnknownTag;
        // The unique_ptr holds the row until the section has taken it. If reading the attributes
        // throws, the half-read row is deleted here and does not appear in the section.
        auto item = std::make_unique<TQsSubItem>();
        // The owner comes before the attributes because reading a row depends on its project: the
        // file version decides how the quota text is treated, and a name-value list is reported to
        // the project's symbol uses.
        item->SetOwner(FSection);
        TObject *ignored = nullptr;
        // The row reads its own attributes in this call, made with an empty tag name. The return
        // value is not looked at, so this reader does not turn it into a stop.
        item->SaxStartElement(QString(), Attributes, ignored);
        FSection->Add(item.get());
        // release comes after Add, so the row has one holder at a time. Setting Child directs the
        // nested CHARACTORLIST and SubSpec elements to the row itself.
        Child = item.release();
        return saOk;
    }
    int SaxEndElement(const QString &, int &) override { return 0; }

private:
    TQsSubSection *FSection;
};

// A project with one section, as a file's reader would fill it.
struct TTree
{
    // Project has to be declared before Section: members are initialized in declaration order, and
    // the initializer of Section already uses *Project.
    std::unique_ptr<TQsProject> Project = std::make_unique<TQsProject>();
    TQsSubSection *Section = AddSection(*Project);

    // Wraps the rows in one root element, since an XML document may have just one, so several
    // concatenated rows can be read together. A second call on the same tree appends after the
    // rows already there. The project is marked as loading for the duration of the parse.
    TQsSaxLoadResult Read(const QByteArray &Rows)
    {
        TRowReader reader(Section);
        Project->SetLoading(true);
        TQsSaxLoadResult result = SaxLoadDocument("<Rows>" + Rows + "</Rows>", &reader);
        Project->SetLoading(false);
        return result;
    }
    // Gives a null pointer when the element is not a TQsSubItem; the tests check RowCount or the
    // load result before they rely on the row.
    TQsSubItem *Row(int Index) const { return dynamic_cast<TQsSubItem *>(Section->GetItem(Index)); }
    int RowCount() const { return Section->Count(); }
};

// Runs a callable that takes a QIODevice and gives back the bytes it wrote. The array is returned
// by value, so it stays valid after the local buffer is gone.
template <class TWrite>
QByteArray Written(TWrite &&Write)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    Write(&buffer);
    return buffer.data();
}

// The item's whole element, as the sub-section writes it around the item's own part.
QByteArray ItemElement(TQsSubItem *Item)
{
    // The opening text has no ">" because SaveToStream continues inside the start tag: it writes
    // the attributes, ends the tag and adds the children. The closing tag is again the caller's
    // part.
    return Written([&](QIODevice *Stream) {
        WriteXmlText(Stream, u"<SubItem");
        Item->SaveToStream(Stream);
        WriteXmlText(Stream, u"</SubItem>");
    });
}

// Comparisons are made on QString so that positions and counts refer to characters and not to
// UTF-8 bytes.
QString Text(const QByteArray &Utf8)
{
    return QString::fromUtf8(Utf8);
}

// Accepts Limit bytes, then refuses every write: a disk that fills up in the middle.
class TFillingDevice : public QIODevice
{
public:
    // Opened here, since QIODevice refuses writes on a device that is not open and the failure
    // would then not depend on Limit.
    explicit TFillingDevice(qint64 Limit) : FLimit(Limit) { open(QIODevice::WriteOnly); }

protected:
    qint64 readData(char *, qint64) override { return -1; }
    // A block is taken whole or not at all, and a refused block does not count. With a limit of 10
    // and 8 bytes written, a block of 5 is refused while a later one of 2 would still fit. A limit
    // of 0 refuses the first non-empty block.
    qint64 writeData(const char *, qint64 Size) override
    {
        if (FWritten + Size > FLimit)
            return -1;
        FWritten += Size;
        return Size;
    }

private:
    qint64 FLimit;
    qint64 FWritten = 0;
};

// Turns the expected exception into its message, so a test can compare it with one EXPECT_EQ. When
// nothing is thrown the text "no failure" makes the comparison fail readably; exceptions of other
// types pass through to the test framework.
template <class TWrite>
QString FailureOf(TWrite &&Write)
{
    try {
        Write();
    } catch (const EQsError &e) {
        return e.Message();
    }
    return QStringLiteral("no failure");
}

// The business units (calculators) live for each test, as the program has them.
class SubItemXml : public ::testing::Test
{
protected:
    // The units are created after the fixture's members and freed before them, so Messages exists
    // during both calls.
    void SetUp() override { InitBusiUnits(); }
    void TearDown() override { FreeBusiUnits(); }
    TScriptedMessageService Messages;
};

using TenderRows = SubItemXml;
using ExchangeRows = SubItemXml;
using ConcreteAdjust = SubItemXml;

// Gives a sub-spec a distinctive value in nearly every stored field, so that a field lost or
// swapped on the way through the file shows up in ExpectSameFields.
TQsSubSpec *FilledSubSpec(TQsSubItem *Item, const QString &Code, const QString &Name, const QString &Expression)
{
    TQsSubSpec *subSpec = AddSubSpec(Item, Expression);
    subSpec->SetItemCode(Code);
    subSpec->SetItemName(Name);
    subSpec->SetSection(QStringLiteral("子规格段"));
    subSpec->SetNotation(QStringLiteral("说明 ") + Name);
    subSpec->SetUnits(QStringLiteral("m³"));
    subSpec->SetPreQuantity(QStringLiteral("1.25"));
    subSpec->SetQuotaSpec(QStringLiteral("建筑"));
    subSpec->SetCalcType(QStringLiteral("单价"));
    subSpec->SetItemConcrete(QStringLiteral("C25"));
    subSpec->SetDBQuotaConcrete(QStringLiteral("C20"));
    subSpec->SetHasSetListingQuota(true);
    subSpec->SetNameValueList({QStringLiteral("w=2")});
    // 3.5 is deliberately not the result of the expressions passed in: "1.5*2" gives 3 and "2*2"
    // gives 4. A reader that recalculated instead of keeping the stored quantity would be noticed.
    // The value and the calculated flag are set last, so no later setter can disturb them.
    subSpec->SetStoredValue(3.5);
    subSpec->SetCalced(true);
    return subSpec;
}

// Compares the fields that items and sub-specs share; a sub-spec is passed as its base class. The
// checks are EXPECTs, so one run reports every field that differs. Fields such as the sum mode or
// the component code are checked by the round-trip test itself.
void ExpectSameFields(TQsSubItem *Read, TQsSubItem *Written)
{
    EXPECT_EQ(Read->GetID(), Written->GetID());
    EXPECT_EQ(Read->GetSection(), Written->GetSection());
    // The two sides use different getters on purpose. The written item composes the text from code
    // and name, while the read item holds the text as it stood in the attribute.
    EXPECT_EQ(Read->GetQuota(), Written->GetQuotaText());
    EXPECT_EQ(Read->GetItemCode(), Written->GetItemCode());
    EXPECT_EQ(Read->GetItemName(), Written->GetItemName());
    EXPECT_EQ(Read->GetSymbol(), Written->GetSymbol());
    EXPECT_EQ(Read->GetCalced(), Written->GetCalced());
    EXPECT_EQ(Read->GetNameValueList(), Written->GetNameValueList());
    EXPECT_EQ(Read->StoredValue(), Written->StoredValue());
    EXPECT_EQ(Read->GetPreQuantity(), Written->GetPreQuantity());
    EXPECT_EQ(Read->StoredCalcExpression(), Written->StoredCalcExpression());
    EXPECT_EQ(Read->StoredNotation(), Written->StoredNotation());
    EXPECT_EQ(Read->GetUnits(), Written->GetUnits());
    EXPECT_EQ(Read->GetQuotaSpec(), Written->GetQuotaSpec());
    EXPECT_EQ(Read->GetImpTypeValue(), Written->GetImpTypeValue());
    EXPECT_EQ(Read->GetCalcTypeField(), Written->GetCalcTypeField());
    EXPECT_EQ(Read->GetItemConcrete(), Written->GetItemConcrete());
    EXPECT_EQ(Read->GetDBQuotaConcrete(), Written->GetDBQuotaConcrete());
    EXPECT_EQ(Read->GetHasSetListingQuota(), Written->GetHasSetListingQuota());
}

} // namespace

// ---- Writing and reading back --------------------------------------------------------------

TEST_F(SubItemXml, EveryFieldCharacteristicsAndSubSpecsSurviveARoundTrip)
{
    TTree source;
    // Quotes, angle brackets and an ampersand have to be escaped inside an attribute; unescaped
    // they would end the value early or make the document malformed.
    TQsSubItem *item = AddListing(source.Section, QStringLiteral("挖基础土方 \"深 2m\" <三类土> & 运距"));
    item->SetItemCode(QStringLiteral("010101003001"));
    item->SetSection(QStringLiteral("基础"));
    item->SetPreQuantity(QStringLiteral("10.5"));
    item->SetNotation(QStringLiteral("轴线 A~D, 1/2"));
    item->SetUnits(QStringLiteral("m³"));
    item->SetQuotaSpec(QStringLiteral("土建"));
    item->SetCalcType(QStringLiteral("单价"));
    item->SetCompCode(QStringLiteral("0001"));
    item->SetQuotiety(QStringLiteral("1.5"));
    item->SetListingYear(QStringLiteral("2013"));
    item->SetItemConcrete(QStringLiteral("C30"));
    item->SetDBQuotaConcrete(QStringLiteral("C25"));
    item->SetHasSetListingQuota(true);
    item->SetIsCSXM(true);
    item->SetSymbol(QStringLiteral("TF"));
    item->SetSumMode(SumModeIndependent.toString());
    // The expression mixes a symbol, a number and a remark in braces, and has to come back
    // character for character.
    item->SetCalcExpression(QStringLiteral("[a]*2.5{remark}+3"));
    item->Collapse(false);
    TQsCharactorList *charactors = item->GetCharactorList();
    // The typed text and the characteristics added below are separate data of the same list, so
    // the Equals check and the count of 2 after reading cover both.
    charactors->SetCharactorName(QStringLiteral("1.土壤类别:三类土\n2.挖土深度:2m"));
    TQsCharactorItem *kind = charactors->AddCharactor(QStringLiteral("土壤类别"));
    kind->SetContent(QStringLiteral("三类土"));
    kind->SetContentList({QStringLiteral("一类土"), QStringLiteral("三类土")});
    charactors->AddCharactor(QStringLiteral("挖土深度"))->SetContent(QStringLiteral("2m"));
    FilledSubSpec(item, QStringLiteral("A1-1"), QStringLiteral("人工挖土方"), QStringLiteral("1.5*2"));
    // An empty code makes this sub-spec's quota text the name alone, without the "|" that the
    // first one has.
    TQsSubSpec *second = FilledSubSpec(item, QString(), QStringLiteral("机械挖土方"), QStringLiteral("2*2"));
    second->SetSymbol(QStringLiteral("JX"));
    // The two sub-specs now differ in code, symbol and this flag. The count of empty ImportType
    // attributes below expects exactly one in the whole element.
    second->SetHasSetListingQuota(false);
    // Error, name-value list, value and calculated flag are set after the expression and the
    // sub-specs, so the state written is the one given here and not one left by an earlier change.
    item->SetStoredError(ceExprError);
    item->SetNameValueList({QStringLiteral("a=2"), QStringLiteral("b=1.5")});
    item->SetStoredValue(1234.5678);
    item->SetCalced(true);

    const QByteArray element = ItemElement(item);
    // A sub-spec not set from the library stores its import type empty; it reads as Quota.
    EXPECT_EQ(Text(element).count(QStringLiteral(" ImportType=\"\"")), 1);
    TTree target;
    const TQsSaxLoadResult result = target.Read(element);
    ASSERT_TRUE(result.Ok()) << result.ErrorText.toStdString();
    ASSERT_EQ(target.RowCount(), 1);
    TQsSubItem *read = target.Row(0);
    ExpectSameFields(read, item);
    EXPECT_EQ(read->GetQuota(), QStringLiteral("010101003001|挖基础土方 \"深 2m\" <三类土> & 运距"));
    // The sum mode was set as its text and is compared as the enumeration value, so this also
    // covers the translation from the stored word.
    EXPECT_EQ(read->GetSumModeValue(), smIndependent);
    EXPECT_EQ(read->GetCompCode(), QStringLiteral("0001"));
    EXPECT_EQ(read->GetStoredError(), ceExprError);
    EXPECT_EQ(read->GetQuotiety(), QStringLiteral("1.5"));
    EXPECT_EQ(read->GetListingYear(), QStringLiteral("2013"));
    EXPECT_FALSE(read->GetExpanded());
    EXPECT_TRUE(read->GetIsCSXM());
    EXPECT_TRUE(read->GetCharactorList()->Equals(charactors));
    EXPECT_EQ(read->GetCharactorList()->Count(), 2);
    ASSERT_EQ(read->Count(), 2);
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        ExpectSameFields(read->SubSpec(i), item->SubSpec(i));
        // The sub-specs must belong to the item just read; an owner left empty or pointing
        // elsewhere would not show in the field comparison.
        EXPECT_EQ(read->SubSpec(i)->GetOwner(), read);
    }
    // The read item writes exactly what it was read from.
    EXPECT_EQ(Text(ItemElement(read)).toStdString(), Text(element).toStdString());
}

// Covers the forms that depend on the kind of row. A code and a name are joined with "|", and a
// missing code leaves the name without a bar. Quota rows write no CHARACTORLIST, whereas a bill
// row writes one even when it is empty.
TEST_F(SubItemXml, QuotaTextAndCharactorListForms)
{
    TTree tree;
    TQsSubItem *named = AddQuota(tree.Section, QStringLiteral("砖基础"));
    named->SetItemCode(QStringLiteral("A3-1"));
    TQsSubItem *nameOnly = AddQuota(tree.Section, QStringLiteral("砖基础"));
    TQsSubItem *bill = AddListing(tree.Section, QStringLiteral("平整场地"));
    TQsSubItem *billWithLines = AddListing(tree.Section, QStringLiteral("挖土"));
    billWithLines->GetCharactorList()->SetCharactorName(QStringLiteral("1.土壤类别:二类土"));

    const QString namedText = Text(ItemElement(named));
    EXPECT_TRUE(namedText.contains(QStringLiteral(" Quota=\"A3-1|砖基础\""))) << namedText.toStdString();
    EXPECT_FALSE(namedText.contains(QStringLiteral("CHARACTORLIST")));
    const QString nameOnlyText = Text(ItemElement(nameOnly));
    EXPECT_TRUE(nameOnlyText.contains(QStringLiteral(" Quota=\"砖基础\"")));
    EXPECT_FALSE(nameOnlyText.contains(QStringLiteral("CHARACTORLIST")));
    // The leading ">" belongs to the SubItem start tag, so the check also proves that nothing
    // stands between the attributes and the empty list.
    EXPECT_TRUE(Text(ItemElement(bill)).endsWith(QStringLiteral("><CHARACTORLIST/></SubItem>")));
    // Lines typed for a bill row without library characteristics are kept.
    const QString linesText = Text(ItemElement(billWithLines));
    EXPECT_TRUE(linesText.contains(QStringLiteral("<CHARACTORLIST CNA=")));

    TTree target;
    ASSERT_TRUE(target.Read(ItemElement(billWithLines)).Ok());
    EXPECT_EQ(target.Row(0)->GetCharactorList()->ChaNameStrList(), QStringList{QStringLiteral("1.土壤类别:二类土")});
}

TEST_F(SubItemXml, NotANumberQuantitiesAreWrittenAndReadBack)
{
    // Besides the values that are not finite, the list has a very large and a very small number,
    // whose usual text form has an exponent.
    const double values[] = {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                             -std::numeric_limits<double>::infinity(), 1e20, -1.5e-6};
    for (double value : values) {
        SCOPED_TRACE(value);
        TTree source;
        TQsSubItem *item = AddQuota(source.Section, QStringLiteral("砖基础"));
        item->SetStoredValue(value);
        TQsSubSpec *subSpec = AddSubSpec(item, QStringLiteral("1"));
        subSpec->SetStoredValue(value);
        TTree target;
        const TQsSaxLoadResult result = target.Read(ItemElement(item));
        ASSERT_TRUE(result.Ok()) << result.ErrorText.toStdString();
        // Both pointers are cast to the base class because the braces need a single element type.
        // The same check then runs on the item and on its sub-spec.
        for (TQsSubItem *read : {static_cast<TQsSubItem *>(target.Row(0)), static_cast<TQsSubItem *>(target.Row(0)->SubSpec(0))}) {
            // NaN is unequal to itself, so EXPECT_EQ would fail even for a correct result; it is
            // recognised with isnan instead. The other values are compared exactly, without a
            // tolerance.
            if (std::isnan(value))
                EXPECT_TRUE(std::isnan(read->StoredValue()));
            else
                EXPECT_EQ(read->StoredValue(), value);
        }
    }
}

// The reader hands a row views of its tag's values, decoded into a block it keeps from tag
// to tag; a row keeps copies. The next rows need a larger block (an expression of tens of
// thousands of characters), so the first one is freed: the first row's fields, its
// characteristics and its sub-spec still hold what was written (the sanitizers would see a
// field that kept a view of the freed block).
TEST_F(SubItemXml, ReadFieldsAreCopiesThatOutliveTheTagTheyCameFrom)
{
    TTree source;
    TQsSubItem *first = AddListing(source.Section, QStringLiteral("挖基础土方，三类土，深 2m 以内 & 外运 1km"),
                                   QStringLiteral("(3.6+0.24*2)*(2.8-0.12){外墙}-1.5*2.1*2{门洞}"),
                                   QStringLiteral("基础土方"));
    first->SetItemCode(QStringLiteral("010101003001"));
    first->SetSection(QStringLiteral("土石方工程 基础部分"));
    first->SetNotation(QStringLiteral("轴线 A~D, 1/2 至 7/8 之间"));
    first->SetUnits(QStringLiteral("m³"));
    first->SetQuotaSpec(QStringLiteral("房屋建筑与装饰工程"));
    first->SetNameValueList({QStringLiteral("长度=12.5"), QStringLiteral("宽度=3.75")});
    first->GetCharactorList()->AddCharactor(QStringLiteral("土壤类别（按地勘报告）"))->SetContent(
        QStringLiteral("三类土，含少量碎石"));
    FilledSubSpec(first, QStringLiteral("A1-1"), QStringLiteral("人工挖沟槽土方 三类土"), QStringLiteral("12.5*3.75*1.8"));
    // 12000 repetitions of "1.25+" and a final "1" make 60001 characters, far more than the first
    // row's tag needs.
    QString longExpression;
    for (int i = 0; i < 12000; ++i)
        longExpression += QStringLiteral("1.25+");
    longExpression += u'1';
    AddQuota(source.Section, QStringLiteral("长算式"), longExpression);
    // A short value after the very long one shows that a row takes just its own text from the
    // larger block and nothing left behind by the tag before.
    AddQuota(source.Section, QStringLiteral("短"), QStringLiteral("2"));

    // The three rows are joined and read in one load, because the block is kept from tag to tag
    // within a load. Separate loads would not put the first row's fields to the test.
    const QByteArray rows = ItemElement(first) + ItemElement(source.Row(1)) + ItemElement(source.Row(2));
    TTree target;
    const TQsSaxLoadResult result = target.Read(rows);
    ASSERT_TRUE(result.Ok()) << result.ErrorText.toStdString();
    ASSERT_EQ(target.RowCount(), 3);
    TQsSubItem *read = target.Row(0);
    ExpectSameFields(read, first);
    EXPECT_EQ(read->GetSymbol(), QStringLiteral("基础土方"));
    EXPECT_TRUE(read->GetCharactorList()->Equals(first->GetCharactorList()));
    ASSERT_EQ(read->Count(), 1);
    ExpectSameFields(read->SubSpec(0), first->SubSpec(0));
    EXPECT_EQ(target.Row(1)->StoredCalcExpression(), longExpression);
    EXPECT_EQ(target.Row(2)->StoredCalcExpression(), QStringLiteral("2"));
}

// The row has the attributes a SubItem cannot do without and an ItemCode. The checks below fix
// what a file without the others means, so changing a default there changes how such files open.
TEST_F(SubItemXml, MissingOptionalAttributesTakeTheirDefaults)
{
    TTree tree;
    // The escapes are the UTF-8 bytes of full-width brackets. The literals are split before "b"
    // and "c" because both are hexadecimal digits and would otherwise be read as part of the
    // escape in front of them.
    const TQsSaxLoadResult result = tree.Read(
        "<SubItem Section=\"\" Quota=\"q\" Quantity=\"2.5\" CalcExpression=\"[a]*\xe3\x80\x90" "b\xe3\x80\x91+\xef\xbc\xbb" "c\xef\xbc\xbd\" "
        "Notation=\"\" Units=\"m\" QuotaSpec=\"\" ItemCode=\" 010 101 001 001 \"></SubItem>");
    ASSERT_TRUE(result.Ok()) << result.ErrorText.toStdString();
    TQsSubItem *item = tree.Row(0);
    // A row without the Calced attribute counts as calculated, so its stored quantity is taken as
    // valid on opening.
    EXPECT_TRUE(item->GetCalced());
    EXPECT_TRUE(item->GetExpanded());
    EXPECT_EQ(item->GetSumModeValue(), smSummed);
    EXPECT_EQ(item->GetImpTypeValue(), itQuota);
    EXPECT_EQ(item->GetPreQuantity(), QStringLiteral("0"));
    EXPECT_EQ(item->GetCalcTypeField(), DefaultCalcType.toString());
    EXPECT_EQ(item->GetCompCode(), QStringLiteral("000"));
    EXPECT_EQ(item->GetQuotiety(), QStringLiteral("1"));
    EXPECT_EQ(item->GetStoredError(), ceCorrect);
    EXPECT_FALSE(item->GetHasSetListingQuota());
    EXPECT_FALSE(item->GetIsCSXM());
    EXPECT_TRUE(item->GetNameValueList().isEmpty());
    EXPECT_TRUE(item->GetSymbol().isEmpty());
    // The quantity comes from the attribute: the expression refers to [a], [b] and [c], which
    // nothing in this project defines.
    EXPECT_EQ(item->StoredValue(), 2.5);
    EXPECT_EQ(item->StoredCalcExpression(), QStringLiteral("[a]*[b]+[c]"));
    // Blanks are removed inside the code as well as at its ends: " 010 101 001 001 " becomes
    // "010101001001".
    EXPECT_EQ(item->GetItemCode(), QStringLiteral("010101001001"));
}

// Full-width brackets are found wherever they stand in an expression (the look passes over
// four units at a time), next to Chinese remarks too; an expression without them, Chinese
// and all, is kept as it stands.
TEST_F(SubItemXml, FullWidthBracketsAreFoundWhereverTheyStand)
{
    // Zero to eight characters in front move the bracket through every position of a group of
    // four, twice over, and the total length through different remainders after the last full
    // group.
    for (int before = 0; before < 9; ++before) {
        for (const char *bracketed : {"【a]", "[a】", "［a]", "[a］"}) { // one full-width bracket each
            const QString prefix = QString(before, u'1');
            // Three layouts are tried: the bracket before a Chinese remark, after one, and near
            // the start of the text. In the last, with "【a]" the bracket stands at offset 0 and
            // with "[a】" at offset 2, followed by zero to eight digits.
            const QString stored = prefix + QString::fromUtf8(bracketed) + QStringLiteral("*2{外墙}");
            const QString remark = QStringLiteral("{墙}") + prefix + QString::fromUtf8(bracketed);
            for (const QString &expression : {stored, remark, QString::fromUtf8(bracketed) + prefix}) {
                TTree tree;
                // The expression goes into the attribute unescaped, which is possible because none
                // of the layouts contains a quote, an ampersand or an angle bracket.
                const QByteArray row = "<SubItem Section=\"\" Quota=\"q\" Quantity=\"1\" CalcExpression=\"" +
                                       expression.toUtf8() + "\" Notation=\"\" Units=\"m\" QuotaSpec=\"\"/>";
                ASSERT_TRUE(tree.Read(row).Ok()) << row.toStdString();
                // The expected text is derived by replacing the four full-width forms one for one,
                // so everything else, Chinese remarks included, must come back unchanged.
                QString expected = expression;
                expected.replace(u'【', u'[').replace(u'［', u'[').replace(u'】', u']').replace(u'］', u']');
                EXPECT_EQ(tree.Row(0)->StoredCalcExpression(), expected) << row.toStdString();
            }
        }
    }
    TTree plain;
    ASSERT_TRUE(plain.Read("<SubItem Section=\"\" Quota=\"q\" Quantity=\"1\" CalcExpression=\"1.5*2{外墙 高 3m}+[a]\" "
                           "Notation=\"\" Units=\"m\" QuotaSpec=\"\"/>").Ok());
    EXPECT_EQ(plain.Row(0)->StoredCalcExpression(), QStringLiteral("1.5*2{外墙 高 3m}+[a]"));
}

// Guards the order in which the attributes take effect. The sum mode is read for the same row and
// must not overwrite the stored Calced value, so both "T" and "F" are tried with the independent
// mode.
TEST_F(SubItemXml, StoredCalculatedStateHoldsAfterTheSumMode)
{
    for (const char *calced : {"T", "F"}) {
        SCOPED_TRACE(calced);
        TTree tree;
        const TQsSaxLoadResult result = tree.Read(
            QByteArray("<SubItem Section=\"\" Quota=\"q\" Quantity=\"2\" CalcExpression=\"2\" Notation=\"\" Units=\"\" "
                       "QuotaSpec=\"\" SumMode=\"独立计算\" Calced=\"") + calced + "\"/>");
        ASSERT_TRUE(result.Ok()) << result.ErrorText.toStdString();
        EXPECT_EQ(tree.Row(0)->GetSumModeValue(), smIndependent);
        // The std::string on the right makes this a comparison of text; two char pointers would be
        // compared by address.
        EXPECT_EQ(tree.Row(0)->GetCalced(), calced == std::string("T"));
    }
}

TEST_F(SubItemXml, ReadNameValueListIsReportedToTheProject)
{
    TTree tree;
    ASSERT_TRUE(tree.Read("<SubItem Section=\"\" Quota=\"q\" Quantity=\"2\" CalcExpression=\"[a]\" Notation=\"\" "
                          "Units=\"\" QuotaSpec=\"\" Calced=\"T\" NameValueList=\"a=2\"/>")
                    .Ok());
    TQsSubItem *item = tree.Row(0);
    EXPECT_EQ(item->GetNameValueList(), QStringList{QStringLiteral("a=2")});
    // The entry "a=2" means that the row's value depended on symbol a, so the project must list
    // the row as a user of a. Without that the row could not be found through the symbol.
    EXPECT_TRUE(tree.Project->GetSymbolUses().UsersOf(QStringLiteral("a")).contains(item));
    // The symbol of the row is not registered by the reader: the table is stored on its own.
    ASSERT_TRUE(tree.Read("<SubItem Section=\"\" Quota=\"q\" Quantity=\"2\" CalcExpression=\"2\" Notation=\"\" "
                          "Units=\"\" QuotaSpec=\"\" Symbol=\"a\"/>")
                    .Ok());
    EXPECT_EQ(tree.Row(1)->GetSymbol(), QStringLiteral("a"));
    // The second load added a row that carries the symbol a, yet the first row keeps its
    // calculated state. Reading a file must not make rows stale merely because the symbols they
    // use arrive later.
    EXPECT_TRUE(item->GetCalced());
}

// Table-driven: each case builds one SubItem with one SubSpec, changes a single attribute in one
// of them and expects either a stopped load or a particular value. A new case needs just a line in
// the table.
TEST_F(SubItemXml, DamagedElementsAreRefusedOrDefaulted)
{
    // The attributes of a sound row and of a sound sub-subSpec; each case changes one.
    const QList<std::pair<QString, QString>> itemAttrs = {
        {"ID", "41"},        {"Section", "s"}, {"Quota", "A|B"},   {"Quantity", "2.5"},      {"CalcExpression", "1+1.5"},
        {"Notation", "n"},   {"Units", "m"},   {"QuotaSpec", "建筑"}, {"CalcError", "-1"},     {"ImportType", "Listing"},
    };
    // QuotaSpec and Calced are not in this list, so the cases that leave them out change nothing
    // in the text and check the default for a sub-spec as it stands.
    const QList<std::pair<QString, QString>> subSpecAttrs = {
        {"ID", "42"},      {"Section", "s"}, {"Quota", "C|D"},    {"Quantity", "1.5"}, {"CalcExpression", "1.5"},
        {"Notation", "n"}, {"Units", "m"},   {"ImportType", "Quota"},
    };
    struct Case
    {
        const char *name;
        bool inSubSpec;                 // the change is made in the sub-spec
        const char *attr;
        // An empty QString is different from nothing: the attribute is then written as Quantity=""
        // and has to be refused for its content, not for its absence.
        std::optional<QString> value; // nothing: the attribute is left out
        // For a refused case the loop stops after checking the error, so check is not called and
        // the table passes none.
        bool refused;
        std::function<void(TQsSubItem *Item, TQsSubSpec *SubSpecRow)> check;
    };
    auto none = [](TQsSubItem *, TQsSubSpec *) {};
    const Case cases[] = {
        {"item without Section", false, "Section", std::nullopt, true, none},
        {"item without Quota", false, "Quota", std::nullopt, true, none},
        {"item without Quantity", false, "Quantity", std::nullopt, true, none},
        {"item without CalcExpression", false, "CalcExpression", std::nullopt, true, none},
        {"item without Notation", false, "Notation", std::nullopt, true, none},
        {"item without Units", false, "Units", std::nullopt, true, none},
        {"item without QuotaSpec", false, "QuotaSpec", std::nullopt, true, none},
        {"item Quantity not a number", false, "Quantity", QStringLiteral("2,5"), true, none},
        {"item Quantity empty", false, "Quantity", QString(), true, none},
        {"item Quantity NAN", false, "Quantity", QStringLiteral("nan"), false,
         [](TQsSubItem *Item, TQsSubSpec *) { EXPECT_TRUE(std::isnan(Item->StoredValue())); }},
        {"item ID not a number", false, "ID", QStringLiteral("4x"), false,
         [](TQsSubItem *Item, TQsSubSpec *) { EXPECT_NE(Item->GetID(), QStringLiteral("41")); }},
        {"item without ID", false, "ID", std::nullopt, false,
         [](TQsSubItem *Item, TQsSubSpec *) { EXPECT_NE(Item->GetID(), QStringLiteral("41")); }},
        {"item ID", false, "ID", QStringLiteral("41"), false,
         [](TQsSubItem *Item, TQsSubSpec *) { EXPECT_EQ(Item->GetID(), QStringLiteral("41")); }},
        {"item CalcError -2", false, "CalcError", QStringLiteral("-2"), false,
         [](TQsSubItem *Item, TQsSubSpec *) { EXPECT_EQ(Item->GetStoredError(), ceNAN); }},
        {"item CalcError -1", false, "CalcError", QStringLiteral("-1"), false,
         [](TQsSubItem *Item, TQsSubSpec *) { EXPECT_EQ(Item->GetStoredError(), ceExprError); }},
        {"item CalcError other number", false, "CalcError", QStringLiteral("7"), false,
         [](TQsSubItem *Item, TQsSubSpec *) { EXPECT_EQ(Item->GetStoredError(), ceCorrect); }},
        {"item CalcError not a number", false, "CalcError", QStringLiteral("x"), false,
         [](TQsSubItem *Item, TQsSubSpec *) { EXPECT_EQ(Item->GetStoredError(), ceCorrect); }},
        {"item ImportType in lower case", false, "ImportType", QStringLiteral("listing"), false,
         [](TQsSubItem *Item, TQsSubSpec *) { EXPECT_EQ(Item->GetImpTypeValue(), itListing); }},
        {"item ImportType unknown", false, "ImportType", QStringLiteral("Bill"), false,
         [](TQsSubItem *Item, TQsSubSpec *) { EXPECT_EQ(Item->GetImpTypeValue(), itQuota); }},
        {"sub-spec without Section", true, "Section", std::nullopt, true, none},
        {"sub-spec without Quota", true, "Quota", std::nullopt, true, none},
        {"sub-spec without Quantity", true, "Quantity", std::nullopt, true, none},
        {"sub-spec without CalcExpression", true, "CalcExpression", std::nullopt, true, none},
        {"sub-spec without Notation", true, "Notation", std::nullopt, true, none},
        {"sub-spec without Units", true, "Units", std::nullopt, true, none},
        {"sub-spec Quantity not a number", true, "Quantity", QStringLiteral("1.5m"), true, none},
        {"sub-spec ID not a number", true, "ID", QStringLiteral("x"), false,
         [](TQsSubItem *, TQsSubSpec *SubSpecRow) { EXPECT_NE(SubSpecRow->GetID(), QStringLiteral("42")); }},
        {"sub-spec ID", true, "ID", QStringLiteral("42"), false,
         [](TQsSubItem *, TQsSubSpec *SubSpecRow) { EXPECT_EQ(SubSpecRow->GetID(), QStringLiteral("42")); }},
        {"sub-spec without QuotaSpec", true, "QuotaSpec", std::nullopt, false,
         [](TQsSubItem *, TQsSubSpec *SubSpecRow) { EXPECT_TRUE(SubSpecRow->GetQuotaSpec().isEmpty()); }},
        {"sub-spec without ImportType", true, "ImportType", std::nullopt, false,
         [](TQsSubItem *, TQsSubSpec *SubSpecRow) { EXPECT_EQ(SubSpecRow->GetImpTypeValue(), itQuota); }},
        {"sub-spec without Calced", true, "Calced", std::nullopt, false,
         [](TQsSubItem *, TQsSubSpec *SubSpecRow) { EXPECT_TRUE(SubSpecRow->GetCalced()); }},
        {"sub-spec CalcExpression with full-width brackets", true, "CalcExpression", QStringLiteral("［a］*【b】"), false,
         [](TQsSubItem *, TQsSubSpec *SubSpecRow) { EXPECT_EQ(SubSpecRow->StoredCalcExpression(), QStringLiteral("[a]*[b]")); }},
    };
    // Takes the attribute list by value, so the change for one case does not reach the next. The
    // result has no closing ">", which the caller adds after deciding what goes inside.
    auto element = [](const QString &Tag, QList<std::pair<QString, QString>> Attrs, const Case &C, bool Changed) {
        if (Changed) {
            const QString attr = QString::fromUtf8(C.attr);
            // The old entry is removed before the new one is appended, because an attribute given
            // twice makes the XML malformed and the load would stop for the wrong reason. The
            // changed attribute moves to the end; XML gives attribute order no meaning.
            Attrs.removeIf([&](const auto &A) { return A.first == attr; });
            if (C.value)
                Attrs.append({attr, *C.value});
        }
        QString text = u'<' + Tag;
        for (const auto &[name, value] : Attrs)
            text += u' ' + name + QStringLiteral("=\"") + XmlEscapeText(value) + u'"';
        return text;
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Exactly one of the two calls has Changed set. For "sub-spec ID not a number" the item
        // keeps ID="41" and the sub-spec is written with ID="x" as its last attribute.
        const QString xml = element(QStringLiteral("SubItem"), itemAttrs, c, !c.inSubSpec) + u'>' +
                            element(QStringLiteral("SubSpec"), subSpecAttrs, c, c.inSubSpec) +
                            QStringLiteral("></SubSpec></SubItem>");
        TTree tree;
        const TQsSaxLoadResult result = tree.Read(xml.toUtf8());
        if (c.refused) {
            // The code must be slStopped, not just some failure, so that a malformed test document
            // is not mistaken for a refused attribute.
            EXPECT_EQ(result.Code, slStopped);
            // The message names the element and the attribute.
            EXPECT_TRUE(result.ErrorText.contains(c.inSubSpec ? QStringLiteral("SubSpec") : QStringLiteral("SubItem")))
                << result.ErrorText.toStdString();
            EXPECT_TRUE(result.ErrorText.contains(QString::fromUtf8(c.attr))) << result.ErrorText.toStdString();
            continue;
        }
        ASSERT_TRUE(result.Ok()) << result.ErrorText.toStdString();
        ASSERT_EQ(tree.RowCount(), 1);
        // The sub-spec has to be present before check is called, since SubSpec(0) is passed to it
        // even by the cases that look at the item alone.
        ASSERT_EQ(tree.Row(0)->Count(), 1);
        c.check(tree.Row(0), tree.Row(0)->SubSpec(0));
    }
}

TEST_F(SubItemXml, OlderFormatVersionsSplitTheQuotaText)
{
    struct Case
    {
        const char *version;
        const char *code;
        const char *name;
    };
    const Case cases[] = {
        {"1.00.0004", "A3-1", "砖基础"},
        {"1.00.0003", "A3-1", "砖基础"},
        {"1.00.0005", "", ""},
        {"1.00.0006", "", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.version);
        TTree tree;
        // The version has to be set before the rows are read, because the split happens during
        // reading. In a real file it is the project element that supplies it.
        tree.Project->SetFileVersion(QString::fromUtf8(c.version));
        const TQsSaxLoadResult result = tree.Read(
            "<SubItem Section=\"\" Quota=\"A3-1|砖基础\" Quantity=\"1\" CalcExpression=\"1\" Notation=\"\" Units=\"\" "
            "QuotaSpec=\"\"><SubSpec Section=\"\" Quota=\"A3-1|砖基础\" Quantity=\"1\" CalcExpression=\"1\" "
            "Notation=\"\" Units=\"\"></SubSpec></SubItem>");
        ASSERT_TRUE(result.Ok()) << result.ErrorText.toStdString();
        // Item and sub-spec carry the same quota text, so one expectation covers both readers.
        for (TQsSubItem *read : {tree.Row(0), static_cast<TQsSubItem *>(tree.Row(0)->SubSpec(0))}) {
            EXPECT_EQ(read->GetItemCode(), QString::fromUtf8(c.code));
            EXPECT_EQ(read->GetItemName(), QString::fromUtf8(c.name));
        }
    }
    // A quota text without "|" is the name alone.
    TTree tree;
    tree.Project->SetFileVersion(QStringLiteral("1.00.0004"));
    ASSERT_TRUE(tree.Read("<SubItem Section=\"\" Quota=\"砖基础\" Quantity=\"1\" CalcExpression=\"1\" Notation=\"\" "
                          "Units=\"\" QuotaSpec=\"\"/>")
                    .Ok());
    EXPECT_TRUE(tree.Row(0)->GetItemCode().isEmpty());
    EXPECT_EQ(tree.Row(0)->GetItemName(), QStringLiteral("砖基础"));
}

// Here the project itself is the reader, not TRowReader, so the version comes from the file and
// the sections are built by the program's own code. The test therefore depends on the contents of
// Version0004.qsf.
TEST_F(SubItemXml, ProjectFileOfVersion0004IsUpgradedWhileItIsRead)
{
    TQsProject project;
    const TQsSaxLoadResult result =
        SaxLoadFile(QsTest::TestDataPath(QStringLiteral("SubItem/Version0004.qsf")), &project);
    ASSERT_TRUE(result.Ok()) << result.ErrorText.toStdString();
    EXPECT_EQ(project.GetFileVersion(), QStringLiteral("1.00.0004"));
    // The list is reached through its IList interface by a dynamic_cast, which gives null if the
    // object does not implement it; the assertion stops the test before the pointer is used.
    auto *sections = dynamic_cast<IList *>(project.GetSubSectionList());
    ASSERT_NE(sections, nullptr);
    ASSERT_EQ(sections->Count(), 1);
    auto *section = dynamic_cast<TQsSubSection *>(sections->GetItem(0));
    ASSERT_EQ(section->Count(), 2);
    auto *bill = dynamic_cast<TQsSubItem *>(section->GetItem(0));
    auto *quota = dynamic_cast<TQsSubItem *>(section->GetItem(1));
    ASSERT_TRUE(bill && quota);
    EXPECT_EQ(bill->GetItemCode(), QStringLiteral("010101001001"));
    EXPECT_EQ(bill->GetItemName(), QStringLiteral("平整场地"));
    // The characteristics of the bill row come back as typed lines, in the same form that
    // SetCharactorName accepts.
    EXPECT_EQ(bill->GetCharactorList()->ChaNameStrList(), QStringList{QStringLiteral("1.土壤类别:三类土")});
    EXPECT_EQ(quota->GetItemCode(), QStringLiteral("A1-1"));
    ASSERT_EQ(quota->Count(), 1);
    EXPECT_EQ(quota->SubSpec(0)->GetItemCode(), QStringLiteral("A1-2"));
    EXPECT_EQ(quota->SubSpec(0)->GetItemName(), QStringLiteral("机械平整场地"));
    // The independent mode and the calculated state are checked together: the mode read from the
    // file must not cost the row its stored result.
    EXPECT_EQ(quota->GetSumModeValue(), smIndependent);
    EXPECT_TRUE(quota->GetCalced());
    // Written again, the code and the name are attributes of their own.
    const QString written = Text(ItemElement(bill));
    EXPECT_TRUE(written.contains(QStringLiteral(" ItemCode=\"010101001001\" ItemName=\"平整场地\""))) << written.toStdString();
}

TEST_F(SubItemXml, BillRowsOfFilesBeforeStoredCharactersOpenWithoutALibrary)
{
    TTree tree;
    // The version is older than those in the splitting test, and the code is still split off the
    // name. The row has no CHARACTORLIST, and its list must simply stay empty instead of stopping
    // the load.
    tree.Project->SetFileVersion(QStringLiteral("1.00.0002"));
    const TQsSaxLoadResult result =
        tree.Read("<SubItem Section=\"\" Quota=\"010101001001|平整场地\" Quantity=\"1\" CalcExpression=\"1\" "
                  "Notation=\"\" Units=\"\" QuotaSpec=\"\" ImportType=\"Listing\"/>");
    ASSERT_TRUE(result.Ok()) << result.ErrorText.toStdString();
    EXPECT_EQ(tree.Row(0)->GetItemName(), QStringLiteral("平整场地"));
    EXPECT_EQ(tree.Row(0)->GetCharactorList()->Count(), 0);
}

TEST_F(SubItemXml, WriteFailuresNameTheFailingPart)
{
    TTree tree;
    TQsSubItem *bill = AddListing(tree.Section, QStringLiteral("平整场地"));
    AddSubSpec(bill, QStringLiteral("1"));
    // Measured from SaveToStream alone, without the "<SubItem" that ItemElement puts in front, so
    // that offsets in this text equal the byte counts the device sees.
    const QByteArray whole = Written([&](QIODevice *Stream) { bill->SaveToStream(Stream); });
    struct Case
    {
        const char *name;
        qint64 limit;
        const char *message;
    };
    // Each limit lets everything before a part through and stops inside it. If "<CHARACTORLIST"
    // began at byte 300, the limit of 301 would take the attributes and refuse the element. For
    // the sub-spec, 12 bytes reach just past its 8-character opening "<SubSpec".
    const Case cases[] = {
        {"attributes", 10, "TQsSubItem: Write Attribute Error!"},
        {"blank characteristics", whole.indexOf("<CHARACTORLIST") + 1, "TQsSubItem: Write Blank CHARACTORLIST Error!"},
        {"sub-spec", whole.indexOf("<SubSpec") + 12, "TQsSubItem: TSubSpec Write Error!"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TFillingDevice device(c.limit);
        EXPECT_EQ(FailureOf([&] { bill->SaveToStream(&device); }), QString::fromUtf8(c.message));
    }
}

// ---- Tender rows -----------------------------------------------------------------------------

namespace {

// The expected bytes for BrickQuota, compared whole, so the blanks before each FYXM, the attribute
// order and the empty values all count. The risk line has FL="" while the two before it have "0".
const char kQuotaRow2005[] =
    "<DEXM DEBH=\"A3-1\" XMMC=\"砖基础 M5\" JLDW=\"m3\" GCSL=\"12.5\" ZHDJ=\"0\" HJ=\"0\" QFLB=\"\" JSGD=\"\" HSJL=\"\" "
    "RGF=\"0\" CLF=\"0\" JXF=\"0\" QGF=\"0\" LR=\"0\" FXF=\"0\">"
    "<ZHDJZC BZ=\"\">"
    " <FYXM XH=\"QYGLF\" XMMC=\"企业管理费\" FL=\"0\" JE=\"0\" JSBF=\"[DJ_RGF]+[DJ_JXF]\"/>"
    " <FYXM XH=\"LR\" XMMC=\"利润\" FL=\"0\" JE=\"0\" JSBF=\"[DJ_RGF]+[DJ_CLF]+[DJ_JXF]+[QYGLF]\"/>"
    " <FYXM XH=\"FXF\" XMMC=\"风险费\" FL=\"\" JE=\"0\" JSBF=\"[DJ_RGF]+[DJ_CLF]+[DJ_JXF]+[QYGLF]\"/>"
    "</ZHDJZC><DEXHL></DEXHL></DEXM>";

// Differs from the 2005 row in several places: the code has the specialty number in front, QFLB is
// "0", the DEXHL block comes first and holds a blank XHL, FL is "0" throughout, and the FYXM lines
// gain GF and AQWMF.
const char kQuotaRow2008[] =
    "<DEXM DEBH=\"01A3-1\" XMMC=\"砖基础 M5\" JLDW=\"m3\" GCSL=\"12.5\" ZHDJ=\"0\" HJ=\"0\" QFLB=\"0\" JSGD=\"\" HSJL=\"\" "
    "RGF=\"0\" CLF=\"0\" JXF=\"0\" QGF=\"0\" LR=\"0\" FXF=\"0\">"
    "<DEXHL>  <XHL DJ=\"0\" ZYCL=\"false\" DW=\"\" GYFS=\"\" GG=\"\" SL=\"0\" LB=\"\" MC=\"\" BH=\"\" YBH=\"\">  </XHL></DEXHL>"
    "<ZHDJZC BZ=\"\">"
    " <FYXM XH=\"QYGLF\" XMMC=\"企业管理费\" FL=\"0\" JE=\"0\" JSBF=\"[DJ_RGF]+[DJ_JXF]\" GF=\"0\" AQWMF=\"0\"/>"
    " <FYXM XH=\"LR\" XMMC=\"利润\" FL=\"0\" JE=\"0\" JSBF=\"[DJ_RGF]+[DJ_CLF]+[DJ_JXF]+[QYGLF]\" GF=\"0\" AQWMF=\"0\"/>"
    " <FYXM XH=\"FXF\" XMMC=\"风险费\" FL=\"0\" JE=\"0\" JSBF=\"[DJ_RGF]+[DJ_CLF]+[DJ_JXF]+[QYGLF]\" GF=\"0\" AQWMF=\"0\"/>"
    "</ZHDJZC></DEXM>";

TQsSubItem *BrickQuota(TQsSubSection *Section)
{
    TQsSubItem *quota = AddQuota(Section, QStringLiteral("砖基础 M5"));
    quota->SetItemCode(QStringLiteral("A3-1"));
    quota->SetUnits(QStringLiteral("m3"));
    // This specialty is the key under which TSpecialtyNumbers stores "01"; together they turn A3-1
    // into 01A3-1 in the 2008 row.
    quota->SetQuotaSpec(QStringLiteral("建筑"));
    quota->SetStoredValue(12.5);
    return quota;
}

// The specialty numbers of the library, for the 2008 quota codes; the list is put back as
// it was.
class TSpecialtyNumbers
{
public:
    // Creates the global list when there is none and remembers that. Otherwise it adds its option
    // to the existing list. If CreateOption gives null, FAdded stays false and the list is left
    // untouched.
    TSpecialtyNumbers()
    {
        if (!GlobalOptionList) {
            CreateGlobalOptionList();
            FCreated = true;
        }
        TOption *option = GlobalOptionList->CreateOption(QStringLiteral("定额专业编号"));
        FAdded = option != nullptr;
        if (option)
            option->AddItem(QStringLiteral("建筑"), QStringLiteral("01"));
    }
    ~TSpecialtyNumbers()
    {
        // Freeing a list created here takes the added option with it, so deleting the option is
        // needed just when the list was there before. Doing both would use the list after it is
        // gone.
        if (FCreated)
            FreeGlobalOptionList();
        else if (FAdded)
            GlobalOptionList->DeleteOption(QStringLiteral("定额专业编号"));
    }

private:
    bool FCreated = false;
    bool FAdded = false;
};

} // namespace

// TenderRows is an alias of SubItemXml, so these tests share its set-up and tear-down but are
// reported as a suite of their own.
TEST_F(TenderRows, QuotaRowIsOneElementWithTheFixedBlock)
{
    TTree tree;
    TQsSubItem *quota = BrickQuota(tree.Section);
    // The 2005 row is checked before the specialty numbers exist: its code is written as A3-1,
    // without a prefix.
    EXPECT_EQ(Text(Written([&](QIODevice *S) { quota->WriteTenderQuotaXml2005(S); })), QString::fromUtf8(kQuotaRow2005));
    // Must be alive when the 2008 row is written, because the "01" in the expected text comes from
    // this option.
    TSpecialtyNumbers numbers;
    EXPECT_EQ(Text(Written([&](QIODevice *S) { quota->WriteTenderQuotaXml(S); })), QString::fromUtf8(kQuotaRow2008));
    // The GB2312 exports write the same rows in GBK.
    TXmlOutputModeGuard gbk(0);
    // The bytes are decoded from GBK before the comparison, so the same expected text serves both
    // encodings. The guard keeps the output mode for the rest of the test.
    EXPECT_EQ(FromGbk(Written([&](QIODevice *S) { quota->WriteTenderQuotaXml2005(S); })),
              QString::fromUtf8(kQuotaRow2005));
}

TEST_F(TenderRows, BillRowWritesItsStartTagAndTheQuotaRowsOfFlaggedSubSpecs)
{
    TTree tree;
    TQsSubItem *bill = AddListing(tree.Section, QStringLiteral("砖基础"));
    bill->SetItemCode(QStringLiteral("010301001001"));
    bill->SetUnits(QStringLiteral("m3"));
    bill->SetCalcType(QStringLiteral("综合单价"));
    bill->SetSumMode(SumModeIndependent.toString());
    bill->SetStoredValue(7.25);
    bill->GetCharactorList()->SetCharactorName(QStringLiteral("1.砖品种:标准砖\n2.基础类型:条形"));
    // Three sub-specs with the flag off on the middle one. Two quota rows are expected, in the
    // original order, which shows that the skipped one neither ends the writing nor leaves an
    // empty element.
    for (const char *code : {"A3-1", "A3-2", "A3-3"}) {
        TQsSubSpec *subSpec = AddSubSpec(bill, QStringLiteral("2"));
        subSpec->SetItemCode(QString::fromUtf8(code));
        subSpec->SetItemName(QStringLiteral("砖基础"));
        subSpec->SetStoredValue(2);
        // QByteArray compares the characters; comparing the loop pointer with the literal would
        // compare addresses.
        subSpec->SetHasSetListingQuota(QByteArray(code) != "A3-2");
    }
    // The two lines of the characteristics become one attribute value: each is indented by two
    // blanks and they are joined with "//". The quantity is the row's own 7.25, not one taken from
    // the sub-specs' value of 2.
    const QString start2005 = QStringLiteral(
        "<QDXM XMBM=\"010301001001\" XMMC=\"砖基础\" JLDW=\"m3\" GCSL=\"7.25\" ZHDJ=\"0\" HJ=\"0\" GCNR=\"\" "
        "XMTZ=\"  1.砖品种:标准砖//  2.基础类型:条形\" JSGZ=\"\" RGF=\"0\" CLF=\"0\" JXF=\"0\" QGF=\"0\" LR=\"0\" "
        "ZJFS=\"综合单价\">");
    const QString rows2005 = Text(Written([&](QIODevice *S) { bill->WriteTenderListingXml2005(S); }));
    EXPECT_TRUE(rows2005.startsWith(start2005)) << rows2005.toStdString();
    EXPECT_EQ(rows2005.count(QStringLiteral("<DEXM ")), 2);
    EXPECT_EQ(rows2005.count(QStringLiteral("</DEXM>")), 2);
    EXPECT_LT(rows2005.indexOf(QStringLiteral("DEBH=\"A3-1\"")), rows2005.indexOf(QStringLiteral("DEBH=\"A3-3\"")));
    EXPECT_FALSE(rows2005.contains(QStringLiteral("A3-2")));
    EXPECT_FALSE(rows2005.contains(QStringLiteral("</QDXM>")));   // the caller closes it
    EXPECT_TRUE(rows2005.endsWith(QStringLiteral("</DEXM>")));

    const QString rows2008 = Text(Written([&](QIODevice *S) { bill->WriteTenderListingXml(S); }));
    // The 2008 start tag is the 2005 one with FXF="0" added at the end: chopped(1) takes the ">"
    // off and the new ending puts it back.
    EXPECT_TRUE(rows2008.startsWith(start2005.chopped(1) + QStringLiteral(" FXF=\"0\">"))) << rows2008.toStdString();
    EXPECT_EQ(rows2008.count(QStringLiteral("<DEXM ")), 2);
    EXPECT_EQ(rows2008.count(QStringLiteral("<DEXHL>  <XHL ")), 2);

    // Each kind of row writes nothing for the other kind.
    TQsSubItem *quota = BrickQuota(tree.Section);
    // A caller can therefore offer every row to both writers without asking its kind first; the
    // wrong writer leaves the stream untouched.
    EXPECT_TRUE(Written([&](QIODevice *S) { quota->WriteTenderListingXml2005(S); }).isEmpty());
    EXPECT_TRUE(Written([&](QIODevice *S) { quota->WriteTenderListingXml(S); }).isEmpty());
    EXPECT_TRUE(Written([&](QIODevice *S) { bill->WriteTenderQuotaXml2005(S); }).isEmpty());
    EXPECT_TRUE(Written([&](QIODevice *S) { bill->WriteTenderQuotaXml(S); }).isEmpty());
}

TEST_F(TenderRows, QuotaRowOfAQuotaItemIsFollowedByItsFlaggedSubSpecs)
{
    TTree tree;
    TQsSubItem *quota = BrickQuota(tree.Section);
    // The item is put in independent mode before the sub-spec is attached, and its row must still
    // show GCSL="12.5", its own stored quantity.
    quota->SetSumMode(SumModeIndependent.toString());
    TQsSubSpec *subSpec = AddSubSpec(quota, QStringLiteral("1"));
    subSpec->SetItemCode(QStringLiteral("A3-9"));
    subSpec->SetHasSetListingQuota(true);
    const QString rows = Text(Written([&](QIODevice *S) { quota->WriteTenderQuotaXml2005(S); }));
    EXPECT_TRUE(rows.startsWith(QString::fromUtf8(kQuotaRow2005))) << rows.toStdString();
    // The text after the item's row must begin with the sub-spec's row at once, so the two are
    // neighbours without a separator and neither lies inside the other.
    EXPECT_TRUE(rows.mid(int(QString::fromUtf8(kQuotaRow2005).size())).startsWith(QStringLiteral("<DEXM DEBH=\"A3-9\"")));
}

TEST_F(TenderRows, WriteFailuresNameTheRow)
{
    TTree tree;
    TQsSubItem *quota = BrickQuota(tree.Section);
    TQsSubItem *bill = AddListing(tree.Section, QStringLiteral("砖基础"));
    // The limits stop the quota row at its first block and at two later places. The bill row has
    // no sub-specs and is shorter, so it gets a quarter: 0, 15 and 100 bytes. The message is the
    // same wherever the writing stops.
    for (qint64 limit : {qint64(0), qint64(60), qint64(400)}) {
        SCOPED_TRACE(limit);
        TFillingDevice quotaDevice(limit);
        EXPECT_EQ(FailureOf([&] { quota->WriteTenderQuotaXml2005(&quotaDevice); }),
                  QStringLiteral("TQsSubItem: ExportSZTBQUOTA Error!"));
        TFillingDevice billDevice(limit / 4);
        EXPECT_EQ(FailureOf([&] { bill->WriteTenderListingXml(&billDevice); }),
                  QStringLiteral("TQsSubItem: ExportSZTBList Error!"));
    }
}

// ---- Exchange rows ---------------------------------------------------------------------------

TEST_F(ExchangeRows, ListingAndQuotaRows)
{
    TTree tree;
    TQsSubItem *bill = AddListing(tree.Section, QStringLiteral("砖基础"));
    bill->SetItemCode(QStringLiteral("010301001001"));
    bill->SetUnits(QStringLiteral("m3"));
    bill->SetListingYear(QStringLiteral("2013"));
    bill->SetCalcType(QStringLiteral("合价"));
    bill->SetSumMode(SumModeIndependent.toString());
    bill->SetStoredValue(7.25);
    // In the exchange file the leading numbers are dropped, ":" becomes "=", the lines are joined
    // with ";" and the quotes are escaped: "1.砖品种:标准砖" is written as "砖品种=标准砖".
    bill->GetCharactorList()->SetCharactorName(QStringLiteral("1.砖品种:标准砖\n2.基础类型:条形 \"甲\""));
    TQsSubSpec *flagged = AddSubSpec(bill, QStringLiteral("2"));
    flagged->SetItemCode(QStringLiteral("A3-1"));
    flagged->SetItemName(QStringLiteral("砖基础"));
    flagged->SetUnits(QStringLiteral("10m3"));
    flagged->SetQuotaSpec(QStringLiteral("建筑"));
    flagged->SetCalcType(QStringLiteral("合价"));
    // Expected as "0.73", rounded to two decimals. The double nearest to 0.725 lies slightly below
    // it, so formatting that rounds the exact binary value would give 0.72; the rounding used must
    // bring it to 0.73.
    flagged->SetStoredValue(0.725);
    flagged->SetHasSetListingQuota(true);
    // This sub-spec is not flagged, so its code "free" must not appear in either expected text.
    AddSubSpec(bill, QStringLiteral("3"))->SetItemCode(QStringLiteral("free"));

    // The Listing element is left open after its Quota rows, as in the tender rows, and the
    // closing tag is up to the caller.
    EXPECT_EQ(Text(Written([&](QIODevice *S) { bill->WriteListingExchangeXml(S); })),
              QStringLiteral("<Listing year=\"2013\" code=\"010301001001\" name=\"砖基础\" unit=\"m3\" "
                             "character=\"砖品种=标准砖;基础类型=条形 &quot;甲&quot;\" qty=\"7.25\" calcType=\"合价\">"
                             "<Quota spec=\"建筑\" code=\"A3-1\" name=\"砖基础\" unit=\"10m3\" qty=\"0.73\" "
                             "nameToZCSB=\"\" calcType=\"合价\"><Adjusts></Adjusts></Quota>"));
    // The measure form is the same row without calcType on either element and without the Adjusts
    // block.
    EXPECT_EQ(Text(Written([&](QIODevice *S) { bill->WriteMeasureListingExchangeXml(S); })),
              QStringLiteral("<Listing year=\"2013\" code=\"010301001001\" name=\"砖基础\" unit=\"m3\" "
                             "character=\"砖品种=标准砖;基础类型=条形 &quot;甲&quot;\" qty=\"7.25\">"
                             "<Quota spec=\"建筑\" code=\"A3-1\" name=\"砖基础\" unit=\"10m3\" qty=\"0.73\" "
                             "nameToZCSB=\"\"></Quota>"));
}

// ---- Concrete adjustment ---------------------------------------------------------------------

TEST_F(ConcreteAdjust, ExtractConcreteCode)
{
    struct Case
    {
        const char *name;
        const char *code;
    };
    // The result is the first capital C that digits follow, together with those digits. "C25~30"
    // stops at "~" and gives C25; in "CC40" the first C has no digit after it and the second gives
    // C40. A small c or "C~30" gives an empty text.
    const Case cases[] = {
        {"混凝土 C25~30", "C25"}, {"C30混凝土", "C30"},  {"现浇 C20 (碎石 C40)", "C20"},
        {"CC40", "C40"},          {"c25 混凝土", ""},      {"C~30", ""},
        {"砖基础", ""},           {"", ""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ExtractConcreteCode(QString::fromUtf8(c.name)), QString::fromUtf8(c.code)) << c.name;
}

TEST_F(ConcreteAdjust, ExchangeQuotaRowCarriesTheAdjustmentWhileTheGradesDiffer)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QFile file(dir.filePath(QStringLiteral("可砼换算定额.txt")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // A4-1 is listed before A4-10 and is the beginning of it. A search by prefix would find C15
    // for the quota below, whereas the expected grade is C20.
    file.write("A4-1=C15\nA4-10=C20\n");
    // Closing flushes the text to disk; the project opens the file by name and would otherwise
    // possibly find it empty.
    file.close();
    TTree tree;
    ASSERT_TRUE(tree.Project->LoadConcreteQuotaList(file.fileName()));
    TQsSubItem *quota = AddQuota(tree.Section, QStringLiteral("混凝土 C25~30"));
    quota->SetItemCode(QStringLiteral("A4-10"));
    quota->SetQuotaSpec(QStringLiteral("建筑"));
    quota->SetUnits(QStringLiteral("10m3"));
    quota->SetStoredValue(1.5);

    // Writes the row anew at each call, so the same check can be repeated after the item has been
    // changed.
    auto row = [&] { return Text(Written([&](QIODevice *S) { quota->WriteQuotaExchangeXml(S); })); };
    // The name asks for C25 and the list prices A4-10 with C20. Since they differ, the row carries
    // a concreteAdj with the wanted grade.
    EXPECT_EQ(row(), QStringLiteral("<Quota spec=\"建筑\" code=\"A4-10\" name=\"混凝土 C25~30\" unit=\"10m3\" qty=\"1.5\" "
                                    "nameToZCSB=\"\" calcType=\"合价\"><Adjusts><concreteAdj expr=\"C25\" />"
                                    "</Adjusts></Quota>"));
    // The row is worked out for the file alone: the item keeps its grades and adjustments.
    EXPECT_TRUE(quota->GetItemConcrete().isEmpty());
    EXPECT_TRUE(quota->GetDBQuotaConcrete().isEmpty());
    EXPECT_EQ(quota->GetQuotaAdjustList()->Count(), 0);
    // Both results come back through the parameters: the grade taken from the name first, then the
    // grade the list has for the code.
    QString wanted, priced;
    quota->ExportConcreteCodes(wanted, priced);
    EXPECT_EQ(wanted, QStringLiteral("C25"));
    EXPECT_EQ(priced, QStringLiteral("C20"));
    // A stored adjustment of the grade is written with the new expression, once.
    quota->GetQuotaAdjustList()->SetConcreteAdjust(QStringLiteral("C20"), QStringLiteral("C30"));
    // The file gets C25, worked out from the name, although the stored adjustment says C30. The
    // checks below make sure that writing has neither replaced nor duplicated the stored one.
    EXPECT_TRUE(row().contains(QStringLiteral("<Adjusts><concreteAdj expr=\"C25\" /></Adjusts>")));
    ASSERT_EQ(quota->GetQuotaAdjustList()->Count(), 1);
    EXPECT_EQ(static_cast<TQsConcreteAdjust *>(quota->GetQuotaAdjustList()->Adjust(0))->GetExpr(), QStringLiteral("C30"));
    // The measure row carries no adjustment.
    EXPECT_FALSE(Text(Written([&](QIODevice *S) { quota->WriteMeasureQuotaExchangeXml(S); })).contains(u"Adjusts"));

    // Named with the grade the quota is priced with, the adjustment stays out of the row.
    quota->SetItemName(QStringLiteral("混凝土 C20"));
    // Name and list now agree on C20, so the row has an empty Adjusts block. The stored adjustment
    // is still there, since leaving it out concerns the output alone.
    EXPECT_TRUE(row().contains(QStringLiteral("<Adjusts></Adjusts>")));
    EXPECT_EQ(quota->GetQuotaAdjustList()->Count(), 1);

    // RefreshConcreteAdjust itself still stores what the name asks for.
    quota->RefreshConcreteAdjust();
    EXPECT_EQ(quota->GetQuotaAdjustList()->Count(), 0);
    EXPECT_FALSE(quota->ConcreteDiffers());

    // A code that is not in the list empties the grade of the list.
    quota->SetItemCode(QStringLiteral("A5-1"));
    // The new code has to be looked up explicitly. Without a listed grade there is nothing to
    // compare with, so ConcreteDiffers is false even though the name still says C20.
    quota->UpdateConcreteCodes();
    EXPECT_TRUE(quota->GetDBQuotaConcrete().isEmpty());
    EXPECT_FALSE(quota->ConcreteDiffers());
}

TEST_F(ConcreteAdjust, OnlyQuotaRowsInAProjectTakeTheGrades)
{
    TTree tree;
    // Starts with some text to prove that a failed search empties the result instead of leaving
    // the caller with an old grade.
    QString concrete = QStringLiteral("old");
    TQsSubItem *bill = AddListing(tree.Section, QStringLiteral("混凝土 C25"));
    EXPECT_FALSE(bill->FindConcreteQuota(QString(), concrete));
    EXPECT_TRUE(concrete.isEmpty());
    // The two grades differ, yet a bill row does not report a difference: the kind of row is
    // decisive, not the stored values.
    bill->SetItemConcrete(QStringLiteral("C25"));
    bill->SetDBQuotaConcrete(QStringLiteral("C20"));
    EXPECT_FALSE(bill->ConcreteDiffers());
    bill->UpdateConcreteCodes();
    EXPECT_EQ(bill->GetDBQuotaConcrete(), QStringLiteral("C20"));   // a bill row is left alone

    // An item without an owner has no project and thus no list to search, so even a plausible code
    // is not found.
    TQsSubItem loose;
    loose.SetItemCode(QStringLiteral("A4-10"));
    EXPECT_FALSE(loose.FindConcreteQuota(QStringLiteral("A4-10"), concrete));

    TQsSubItem *quota = AddQuota(tree.Section, QStringLiteral("混凝土 C25"));
    quota->SetDBQuotaConcrete(QStringLiteral("C20"));
    // An empty grade is refused with -1. The two valid calls both return 0, and the second
    // replaces the expression of the first, so a quota keeps one concrete adjustment and the
    // latest grade, C30, wins.
    EXPECT_EQ(quota->SetConcreteAdjust(QString()), -1);
    EXPECT_EQ(quota->SetConcreteAdjust(QStringLiteral("C25")), 0);
    EXPECT_EQ(quota->SetConcreteAdjust(QStringLiteral("C30")), 0);
    ASSERT_EQ(quota->GetQuotaAdjustList()->Count(), 1);
    EXPECT_EQ(static_cast<TQsConcreteAdjust *>(quota->GetQuotaAdjustList()->Adjust(0))->GetExpr(), QStringLiteral("C30"));
}
