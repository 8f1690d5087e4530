/*
 * Exercises a project's list of sections with Google Test: ownership and order, change notices and
 * calculation, summary sections, XML storage and tender output. The shared fixture header supplies
 * the project and the helpers that add sections, bill rows and quota rows, and SummarySection
 * extends that fixture with ready-made bill groups. A typical case builds sections, recalculates
 * the project so that quantities, symbols and calculated flags are settled, then acts on the list
 * and reads the result back. The calculated flags are shared state, so a case that checks them
 * first brings them into a known position.
 */
#include "unQsSubSectionList.h"

#include "tstQsSectionFixture.h"
#include "unQsError.h"
#include "unQsSubItem.h"
#include "unQsSubSection.h"
#include "unQsSummary.h"

#include <QDomDocument>

#include <gtest/gtest.h>

using namespace QsItemTree;

namespace {

// The row must already have its name, because the quota text is built from code and name: code
// "1-1" on a row named 人工挖土 gives "1-1|人工挖土". The same row is returned, so further setters can be
// chained onto the call.
TQsSubItem *WithCode(TQsSubItem *Row, const QString &Code)
{
    Row->SetItemCode(Code);
    Row->SetQuota(Code + QLatin1Char('|') + Row->GetItemName());
    Row->SetUnits(QStringLiteral("m3"));
    return Row;
}

} // namespace

using SubSectionList = SectionUnits;

// ---- List operations -------------------------------------------------------------------------

TEST_F(SubSectionList, SectionsOwnedElsewhereOrOfOtherKindsAreRefused)
{
    // The stray section has no owner set, and both Add and Insert insist that a section already
    // names this list as its owner. It lives on the stack, so the list must not keep it.
    TQsSubSectionList *list = List();
    TQsSubSection stray;
    try {
        list->Add(&stray);
        FAIL() << "no exception";
    } catch (const EQsError &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("该参数父项不是自身,链接有问题，无法新增!"));
    }
    EXPECT_THROW(list->Insert(0, &stray), EQsError);
    // Objects of another kind are refused in two ways: Add answers -1 for a row without throwing,
    // while Remove and Extract throw for a plain TObject.
    TQsSubItem row;
    EXPECT_EQ(list->Add(&row), -1);
    TObject plain;
    EXPECT_THROW(list->Remove(&plain), EQsError);
    try {
        list->Extract(&plain);
        FAIL() << "no exception";
    } catch (const EQsError &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("TQsSubSectionList的子项必须是TQnBaseItem或其派生类!"));
    }
    EXPECT_EQ(list->Count(), 0);
}

TEST_F(SubSectionList, ListOperationsKeepOrderWithoutMarkingTheProject)
{
    TQsSubSectionList *list = List();
    TQsSubSection *a = NewSection(QStringLiteral("A"));
    TQsSubSection *b = NewSection(QStringLiteral("B"));
    // A section made by hand needs its owner set before Insert, or the ownership check would
    // throw.
    auto *c = new TQsSubSection();
    c->SetOwner(list);
    c->SetName(QStringLiteral("C"));
    // A negative index appends: after A at 0 and B at 1, C lands at 2.
    list->Insert(-5, c);
    EXPECT_EQ(list->IndexOf(c), 2);
    // Adding a section that is already in the list returns its present index and makes no second
    // entry, so the count stays at 3.
    EXPECT_EQ(list->Add(a), 0);
    EXPECT_EQ(list->Count(), 3);

    // Building the sections may have marked the project, so the flag is cleared here and the final
    // check speaks only for the operations below.
    Project->SetModified(false);
    // The order goes from A, B, C to C, A, B. Extracting B leaves C, A and passes B to the caller,
    // hence the unique_ptr. Remove then returns 1, the index A had before it went.
    list->Move(2, 0);
    EXPECT_EQ(list->Section(0), c);
    std::unique_ptr<TObject> extracted(list->Extract(b));
    EXPECT_EQ(extracted.get(), b);
    EXPECT_EQ(list->Remove(a), 1);
    EXPECT_EQ(list->Count(), 1);
    EXPECT_EQ(list->GetItem(1), nullptr);
    // With only C left the order cannot change; the call matters for the modified flag checked at
    // the end.
    list->Sort({QStringLiteral("Name")}, {true});
    list->Clear();
    EXPECT_EQ(list->Count(), 0);
    EXPECT_FALSE(Project->GetModified());
}

TEST_F(SubSectionList, DeletingASectionDropsTheSymbolsOfItsRows)
{
    // The first section's row defines the symbol 土方 as 2*3 = 6, and the second section's row uses
    // it as 土方*2 = 12. The two rows sit in different sections so that deleting one leaves a live
    // user of a vanished symbol.
    TQsSubSection *defining = NewSection(QStringLiteral("甲"));
    AddQuota(defining, QStringLiteral("挖土"), QStringLiteral("2*3"), QStringLiteral("土方"));
    TQsSubItem *user = AddQuota(NewSection(QStringLiteral("乙")), QStringLiteral("运土"), QStringLiteral("土方*2"));
    Recalculate(*Project);
    ASSERT_DOUBLE_EQ(user->GetQuantity(), 12);
    ASSERT_NE(Project->GetSymbolTable()->FindBySymbol(QStringLiteral("土方")), nullptr);

    List()->Delete(0);
    EXPECT_EQ(Project->GetSymbolTable()->FindBySymbol(QStringLiteral("土方")), nullptr);
    // The surviving row has to lose its calculated flag, since its 12 rested on the symbol that is
    // gone. Its section has moved up to index 0.
    EXPECT_FALSE(user->GetCalculated());
    EXPECT_EQ(user->GetOwner(), List()->Section(0));
}

TEST_F(SubSectionList, AssignCopiesSectionsAndRows)
{
    TQsSubSection *a = NewSection(QStringLiteral("A"));
    AddQuota(a, QStringLiteral("人工挖土"), QStringLiteral("3"));
    NewSection(QStringLiteral("B"));

    // The target list stands alone, outside the project. Its sections must name the copy as owner,
    // which shows they are new objects and not shared with the source.
    TQsSubSectionList copy;
    copy.Assign(List());
    ASSERT_EQ(copy.Count(), 2);
    EXPECT_EQ(copy.Section(0)->GetName(), QStringLiteral("A"));
    EXPECT_EQ(copy.Section(0)->GetOwner(), &copy);
    EXPECT_EQ(Column(copy.Section(0), "ItemName"), QStringList{QStringLiteral("人工挖土")});
    EXPECT_EQ(copy.Section(1)->GetCode(), QStringLiteral("0002"));
}

// ---- Calculation -----------------------------------------------------------------------------

TEST_F(SubSectionList, CalculateStepsOncePerSection)
{
    struct TCase
    {
        int sections;
        int result;
    };
    // An empty list makes Calculate return 1 and a list with sections returns 0.
    for (const TCase c : {TCase{0, 1}, TCase{3, 0}}) {
        SCOPED_TRACE(c.sections);
        // A fresh project per case keeps the sections of one case from adding to those of the
        // next.
        Project = std::make_unique<TQsProject>();
        for (int i = 0; i < c.sections; ++i)
            AddQuota(NewSection(), QStringLiteral("a"), QStringLiteral("1+1"));
        QList<int> steps;
        List()->OnStep = [&](TObject *Sender, int Step) {
            EXPECT_EQ(Sender, List());
            steps << Step;
        };
        // Clearing the flags downwards first means that the true flags checked below come from
        // Calculate itself.
        List()->NotifyChange(nullptr, ndDown);
        EXPECT_EQ(List()->Calculate(), c.result);
        // The expected list has one entry of 1 per section: 1, 1, 1 for three sections and nothing
        // for none.
        EXPECT_EQ(steps, QList<int>(c.sections, 1));
        for (int i = 0; i < c.sections; ++i)
            EXPECT_TRUE(List()->Section(i)->GetCalculated());
        // The list's own flag stays as the notices left it.
        EXPECT_FALSE(List()->GetCalculated());
    }
}

TEST_F(SubSectionList, NoticesTravelUpToTheProjectAndDownToTheSections)
{
    // Each notice has to start from a calculated state, or a flag left false by the previous
    // notice would satisfy the check. That is why the section is calculated again before the
    // second and third notice.
    TQsSubSection *section = NewSection();
    AddQuota(section, QStringLiteral("a"), QStringLiteral("2"));
    ASSERT_EQ(Recalculate(*Project), 0);
    ASSERT_TRUE(Project->GetCalculated());
    List()->NotifyChange(nullptr, ndUp);
    EXPECT_FALSE(Project->GetCalculated());

    section->Calculate();
    List()->NotifyChange(nullptr, ndDown);
    EXPECT_FALSE(section->GetCalculated());
    EXPECT_FALSE(section->Row(0)->GetCalculated());

    section->Calculate();
    // The only row has the expression 2 and does not use this symbol, yet the section still
    // becomes uncalculated.
    List()->SymbolChanged(QStringLiteral("长"));
    EXPECT_FALSE(section->GetCalculated());
}

// ---- Summary sections ------------------------------------------------------------------------

class SummarySection : public SectionUnits
{
protected:
    // A bill row B and quota rows named 人工挖土 with the given expressions below it.
    TQsSubSection *BillGroup(const QString &Name, std::initializer_list<const char *> Quotas)
    {
        TQsSubSection *section = NewSection(Name);
        WithCode(AddBill(section, QStringLiteral("010101001000"), QStringLiteral("挖土方")),
                 QStringLiteral("010101001001"));
        section->Row(0)->SetCalcExpression(QStringLiteral("10"));
        // The quota rows share code, quota text, name, units and section text and differ only in
        // expression, so that a merge can treat them as equal.
        for (const char *expr : Quotas)
            WithCode(AddQuota(section, QStringLiteral("人工挖土"), QString::fromLatin1(expr)),
                     QStringLiteral("1-1"))
                ->SetSection(QStringLiteral("一层"));
        return section;
    }

    // The project is calculated before the summary is created so that the source rows hold their
    // quantities, and again afterwards to calculate the new section. Sections are chosen by ID
    // path, and the returned section belongs to the list.
    TQsSubSection *Summarise(std::initializer_list<TQsSubSection *> Sections, bool Merge)
    {
        Recalculate(*Project);
        QStringList paths;
        for (TQsSubSection *s : Sections)
            paths << s->GetIDPath();
        TQsSubSection *summary = List()->CreateSummarySection(QStringLiteral("汇总"), paths, Merge);
        Recalculate(*Project);
        EXPECT_TRUE(summary->GetCalculated());
        return summary;
    }
};

TEST_F(SummarySection, MergeJoinsEqualQuotaRowsOfOneBill)
{
    TQsSubSection *section = BillGroup(QStringLiteral("基础"), {"5", "2"});
    // The unselected section takes index 1, so the summary is appended at 2, and it must add no
    // rows to the summary.
    NewSection(QStringLiteral("未选"));
    TQsSubSection *summary = Summarise({section}, true);

    EXPECT_EQ(List()->IndexOf(summary), 2);
    EXPECT_EQ(summary->GetName(), QStringLiteral("汇总"));
    ASSERT_EQ(summary->Count(), 2);
    EXPECT_EQ(Column(summary, "ImpType"), (QStringList{"Listing", "Quota"}));
    EXPECT_EQ(summary->Row(0)->GetCalcExpression(), QStringLiteral("10"));
    EXPECT_EQ(summary->Row(1)->GetCalcExpression(), QStringLiteral("5+2"));
    // A merged row loses the section text 一层 that its sources carried; rows copied without merging
    // keep it.
    EXPECT_EQ(summary->Row(1)->GetSection(), QString());
    EXPECT_DOUBLE_EQ(summary->Row(1)->GetQuantity(), 7);
    // The summary of the new section is built.
    EXPECT_EQ(summary->GetSummaryList()->Count(), 2);
}

// The wizard shows the new section (and its summary) before the project calculates it
// again: a merged row must already hold the sum its expression gives.
TEST_F(SummarySection, MergedRowsHoldTheirSumBeforeTheyAreCalculated)
{
    // The quantities give 5 + 2 - 4 = 3, with the negative term put in brackets in the merged
    // expression. Summarise is not used because its second recalculation would hide a merged row
    // that had no sum yet.
    TQsSubSection *section = BillGroup(QStringLiteral("基础"), {"5", "2", "-4"});
    ASSERT_EQ(Recalculate(*Project), 0);
    TQsSubSection *summary = List()->CreateSummarySection(QStringLiteral("汇总"), {section->GetIDPath()}, true);

    ASSERT_EQ(summary->Count(), 2);
    EXPECT_EQ(summary->Row(1)->GetCalcExpression(), QStringLiteral("5+2+(-4)"));
    EXPECT_DOUBLE_EQ(summary->Row(1)->GetQuantity(), 3);
    ASSERT_EQ(summary->GetSummaryList()->Count(), 2);
    EXPECT_DOUBLE_EQ(summary->GetSummaryList()->Line(1)->ItemQuantity(), 3);
    Recalculate(*Project);
    EXPECT_DOUBLE_EQ(summary->Row(1)->GetQuantity(), 3);
}

TEST_F(SummarySection, WithoutMergeEveryRowIsCopied)
{
    TQsSubSection *section = BillGroup(QStringLiteral("基础"), {"5", "2"});
    TQsSubSection *summary = Summarise({section}, false);
    // The equal quota rows stay apart here, so the bill's 10 is followed by 5 and 2 in source
    // order.
    EXPECT_EQ(Column(summary, "CalcExpression"), (QStringList{"10", "5", "2"}));
    EXPECT_EQ(Column(summary, "Section"), (QStringList{"", "一层", "一层"}));
}

TEST_F(SummarySection, NothingMergesAcrossBillGroups)
{
    // Both groups have the same bill code and matching quota rows. Merging works within one bill
    // only, so 5 and 2 do not become 5+2.
    TQsSubSection *first = BillGroup(QStringLiteral("一"), {"5"});
    TQsSubSection *second = BillGroup(QStringLiteral("二"), {"2"});
    TQsSubSection *summary = Summarise({first, second}, true);
    EXPECT_EQ(Column(summary, "CalcExpression"), (QStringList{"10", "5", "10", "2"}));
    // Every bill row is numbered anew inside the summary section.
    EXPECT_EQ(Column(summary, "ItemCode"), (QStringList{"010101001001", "1-1", "010101001002", "1-1"}));
}

TEST_F(SummarySection, ASectionOpeningWithAQuotaRowGetsAHeaderBill)
{
    // Neither section has a bill row of its own, so a header bill is put before each quota row.
    // Two source rows thus become four, with headers at 0 and 2, and the equal quota rows stay
    // unmerged because they fall under different headers.
    TQsSubSection *a = NewSection(QStringLiteral("甲"));
    WithCode(AddQuota(a, QStringLiteral("人工挖土"), QStringLiteral("5")), QStringLiteral("1-1"));
    TQsSubSection *b = NewSection(QStringLiteral("乙"));
    WithCode(AddQuota(b, QStringLiteral("人工挖土"), QStringLiteral("2")), QStringLiteral("1-1"));
    TQsSubSection *summary = Summarise({a, b}, true);

    ASSERT_EQ(summary->Count(), 4);
    for (int i : {0, 2}) {
        TQsSubItem *header = summary->Row(i);
        EXPECT_TRUE(header->IsListing());
        EXPECT_EQ(header->GetItemName(), QStringLiteral("补充清单"));
        EXPECT_EQ(header->GetQuotaSpec(), QStringLiteral("清单"));
    }
    EXPECT_EQ(Column(summary, "ItemCode"), (QStringList{"001", "1-1", "002", "1-1"}));
    // The header's quota text follows the same pattern of code, bar and name that WithCode builds.
    EXPECT_EQ(summary->Row(0)->GetQuota(), QStringLiteral("001|补充清单"));
}

TEST_F(SummarySection, MergedNumbersStayExpressionsTheCalculatorReads)
{
    // Each case pairs a first quota row of 5 with the given second expression, then states the
    // merged text and the quantity it must give.
    struct TCase
    {
        const char *name;
        const char *second;
        const char *merged;
        double quantity;
    };
    const TCase cases[] = {
        {"negative", "-2", "5+(-2)", 3},
        // FloatToStr gives these quantities as "1E20" and "-1.5E20".
        {"exponent form", "100000000000000000000", "5+100000000000000000000", 1e20 + 5},
        {"negative exponent form", "-150000000000000000000", "5+(-150000000000000000000)", 5 - 1.5e20},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.name);
        Project = std::make_unique<TQsProject>();
        TQsSubSection *section = BillGroup(QStringLiteral("基础"), {"5", c.second});
        TQsSubSection *summary = Summarise({section}, true);
        ASSERT_EQ(summary->Count(), 2);
        EXPECT_EQ(summary->Row(1)->GetCalcExpression(), QString::fromLatin1(c.merged));
        EXPECT_EQ(summary->Row(1)->CalcError(), ceCorrect);
        // At 1e20 neighbouring doubles lie 16384 apart, so the added 5 disappears in rounding; the
        // expected value is computed in double as well and rounds the same way.
        EXPECT_DOUBLE_EQ(summary->Row(1)->GetQuantity(), c.quantity);
    }
}

TEST_F(SummarySection, ACopyOfALargeQuantityIsAPlainNumber)
{
    // Row 0 is the bill and row 1 the copied quota. The quantity must be written out in full
    // digits, not in exponent form, and still read back as 2.5e21.
    TQsSubSection *section = BillGroup(QStringLiteral("基础"), {"2500000000000000000000"});
    TQsSubSection *summary = Summarise({section}, false);
    EXPECT_EQ(summary->Row(1)->GetCalcExpression(), QStringLiteral("2500000000000000000000"));
    EXPECT_DOUBLE_EQ(summary->Row(1)->GetQuantity(), 2.5e21);
}

// ---- Storage ---------------------------------------------------------------------------------

TEST_F(SubSectionList, WriteAndReadBackGiveAnEqualList)
{
    TQsSubSection *a = NewSection(QStringLiteral("土方"));
    AddBill(a, QStringLiteral("010101001000"), QStringLiteral("挖土方"))->SetCalcExpression(QStringLiteral("3"));
    AddQuota(a, QStringLiteral("人工挖土"), QStringLiteral("2*2"));
    NewSection(QStringLiteral("空分部"));
    Recalculate(*Project);

    const QByteArray xml = ElementText(*List(), QsSubSectionListXml::List);
    // The list writes its own flag as F even though the project was just recalculated, because
    // calculating the sections does not set it.
    EXPECT_TRUE(xml.startsWith(QStringLiteral("<SubSectionList ID=\"%1\" Calced=\"F\"><SubSection ID=")
                                   .arg(List()->GetID())
                                   .toUtf8()))
        << xml.constData();

    // Loading into a second project shows that the text alone carries IDs, names, codes and rows.
    TQsProject project;
    TQsSubSectionList *read = Sections(project);
    const TQsSaxLoadResult result = LoadInto(project, xml, read);
    ASSERT_TRUE(result.Ok()) << result.ErrorText.toStdString();
    EXPECT_TRUE(read->Equals(List()));
    ASSERT_EQ(read->Count(), 2);
    EXPECT_EQ(read->GetID(), List()->GetID());
    EXPECT_EQ(read->Section(1)->GetName(), QStringLiteral("空分部"));
    EXPECT_EQ(read->Section(1)->GetCode(), QStringLiteral("0002"));
    for (const char *prop : {"ItemCode", "ItemName", "CalcExpression", "ImpType"})
        EXPECT_EQ(Column(read->Section(0), prop), Column(a, prop)) << prop;
    // Read rows leave their section uncalculated; calculated again, it writes the same text.
    EXPECT_FALSE(read->Section(0)->GetCalculated());
    Recalculate(project);
    EXPECT_EQ(QString::fromUtf8(ElementText(*read, QsSubSectionListXml::List)), QString::fromUtf8(xml));
}

TEST_F(SubSectionList, ReadingAListWithRowsLeavesItUncalculated)
{
    // The text claims T for both list and section, but reading a row overrides that claim and both
    // end up uncalculated.
    TQsSubItem *row = AddQuota(NewSection(), QStringLiteral("a"), QStringLiteral("1"));
    const QByteArray xml = R"(<SubSectionList ID="3" Calced="T"><SubSection ID="4" Name="甲" Calced="T">)"
                           + ElementText(*row, QsSubItemXml::Item) + "</SubSection></SubSectionList>";
    TQsProject project;
    TQsSubSectionList *read = Sections(project);
    const TQsSaxLoadResult result = LoadInto(project, xml, read);
    ASSERT_TRUE(result.Ok()) << result.ErrorText.toStdString();
    EXPECT_FALSE(read->GetCalculated());
    EXPECT_FALSE(read->Section(0)->GetCalculated());

    // Without rows nothing overrides the stored flags, so T is kept for the list and its section.
    const QByteArray emptyXml = R"(<SubSectionList ID="3" Calced="T"><SubSection ID="4" Name="甲" Calced="T"/>)"
                                R"(</SubSectionList>)";
    TQsSubSectionList empty;
    ASSERT_TRUE(SaxLoadDocument(emptyXml, &empty).Ok());
    EXPECT_TRUE(empty.GetCalculated());
    EXPECT_TRUE(empty.Section(0)->GetCalculated());
}

TEST_F(SubSectionList, ASectionWithoutNameFailsTheLoadAndIsNotKept)
{
    // The nameless section stands in the middle on purpose: 甲, read before it, stays in the list,
    // while neither the nameless section nor 丙 after it is kept.
    const QByteArray xml = R"(<SubSectionList ID="3"><SubSection ID="4" Name="甲"/><SubSection ID="5"/>)"
                           R"(<SubSection ID="6" Name="丙"/></SubSectionList>)";
    TQsSubSectionList list;
    const TQsSaxLoadResult result = SaxLoadDocument(xml, &list);
    EXPECT_FALSE(result.Ok());
    EXPECT_TRUE(result.ErrorText.contains(QStringLiteral("Name"))) << result.ErrorText.toStdString();
    ASSERT_EQ(list.Count(), 1);
    EXPECT_EQ(list.Section(0)->GetName(), QStringLiteral("甲"));
}

TEST_F(SubSectionList, TheDocumentFormsAreNotImplemented)
{
    QDomDocument doc;
    QDomElement node = doc.createElement(QStringLiteral("X"));
    TQsSubSectionList list;
    // The stream is null, so the exception must come before any attempt to read from it.
    EXPECT_THROW(list.ReadFromStream(nullptr), EQsError);
    EXPECT_THROW(list.ReadFromXMLNode(node), EQsError);
    EXPECT_THROW(list.SaveToXMLNode(node), EQsError);
    EXPECT_THROW(list.ReadFromXMLSysNode(node), EQsError);
    EXPECT_THROW(list.SaveToXMLSysNode(node), EQsError);
}

// ---- Tender exports --------------------------------------------------------------------------

TEST_F(SubSectionList, TenderListTreeHoldsOneSpecEngPerSection)
{
    // One section has a row and the other is empty; both must still appear as a SPECENG element.
    AddQuota(NewSection(QStringLiteral("甲")), QStringLiteral("a"), QStringLiteral("1"));
    NewSection(QStringLiteral("乙"));
    Recalculate(*Project);

    QDomDocument doc;
    QDomElement node = doc.createElement(QStringLiteral("SINGLEENG"));
    doc.appendChild(node);
    List()->WriteTenderListNode(node);
    EXPECT_EQ(node.attribute(QStringLiteral("CODE")), QStringLiteral("S01"));
    EXPECT_EQ(node.attribute(QStringLiteral("NAME")), QStringLiteral("单项工程"));
    const QDomElement unit = node.firstChildElement(QStringLiteral("UNITENG"));
    EXPECT_EQ(unit.attribute(QStringLiteral("NAME")), QStringLiteral("新单位工程1"));
    EXPECT_EQ(unit.attribute(QStringLiteral("AREA")), QStringLiteral("0"));
    QStringList parts;
    for (QDomElement e = unit.firstChildElement(); !e.isNull(); e = e.nextSiblingElement())
        parts << e.tagName();
    // TECHMEASURECOST occurs twice and the order is fixed. The checks below rely on this, since
    // the second one is reached as the next sibling of the first.
    EXPECT_EQ(parts, (QStringList{"ENTITYLIST", "TECHMEASURECOST", "TECHMEASURECOST", "SCATTEREDCOSTITEM",
                                  "EQUIPMENTTABLE"}));

    const QDomElement entities = unit.firstChildElement(QStringLiteral("ENTITYLIST"));
    EXPECT_EQ(entities.attribute(QStringLiteral("CODE")), QStringLiteral("QD"));
    QStringList codes;
    for (QDomElement e = entities.firstChildElement(); !e.isNull(); e = e.nextSiblingElement()) {
        EXPECT_EQ(e.tagName(), QStringLiteral("SPECENG"));
        codes << e.attribute(QStringLiteral("CODE")) + QLatin1Char(' ') + e.attribute(QStringLiteral("NAME"));
    }
    EXPECT_EQ(codes, (QStringList{"0001 甲", "0002 乙"}));

    const QDomElement measures = unit.firstChildElement(QStringLiteral("TECHMEASURECOST"));
    EXPECT_EQ(measures.firstChildElement().attribute(QStringLiteral("NAME")), QStringLiteral("措施分部L01"));
    // The first measure element holds a named part, while the second is written bare, with neither
    // children nor attributes.
    EXPECT_FALSE(measures.nextSiblingElement().hasChildNodes());
    EXPECT_FALSE(measures.nextSiblingElement().hasAttributes());
    EXPECT_TRUE(unit.firstChildElement(QStringLiteral("SCATTEREDCOSTITEM")).hasAttribute(QStringLiteral("SNO")));
}

TEST_F(SubSectionList, FbfxEnclosesTheSections)
{
    NewSection(QStringLiteral("甲"));
    NewSection(QStringLiteral("乙"));
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    List()->WriteTenderXml2005(&buffer);
    // The whole text is compared, so attribute order and the absence of whitespace count too. The
    // sections have no rows, which gives a total of 0 and two empty child elements each.
    EXPECT_EQ(QString::fromUtf8(buffer.data()),
              QStringLiteral("<FBFX><FXGC FXGCMC=\"甲\" GCZJ=\"0\"><QFTJ/><QFBZ/></FXGC>"
                             "<FXGC FXGCMC=\"乙\" GCZJ=\"0\"><QFTJ/><QFBZ/></FXGC></FBFX>"));
}
