/*
 * Checks the quantity rows of a project, from their texts and codes through to their calculated
 * numbers. A typical test adds rows to a section, lets the project calculate, changes one input
 * such as an expression, a unit, a symbol or a rule, and then looks at which rows lost their
 * calculated state and what the next calculation gives. Rows meet through the symbols they define
 * and read, and through their place, since a bill row can take its number from the quota row right
 * below it. Project and Section come from the fixture; tests that need rules, symbols or bracket
 * styles of their own per case build local projects instead. A row gets its owner before it is put
 * into a list, and comes out of its old list before the owner changes.
 */
#include "tstQsItemTree.h"
#include "tstQsRuleSupport.h"

#include "qsTestSupport.h"
#include "unNumberText.h"
#include "unOptionList.h"
#include "unQsCalcPool.h"
#include "unQsError.h"
#include "unQsSymbolTable.h"
#include "unQsWorkBook.h"
#include "unQsWorkBookList.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

using namespace QsItemTree;

namespace {

// The literals passed here hold Chinese text, so they must be decoded as UTF-8.
// QString::fromLatin1 is kept for plain ASCII texts; it would turn each byte of a Chinese
// character into a character of its own.
QString Text(const char *Utf8)
{
    return QString::fromUtf8(Utf8);
}

QVariant Prop(const TQsSubItem *Item, const char *Name)
{
    QVariant value;
    // EXPECT and not ASSERT, because a fatal assertion needs a function that returns void. After a
    // failed read the test goes on with whatever the variant holds, and the property's name stands
    // in the message.
    EXPECT_EQ(Item->GetPropValue(QString::fromLatin1(Name), value), 0) << Name;
    return value;
}

using SubItemTest = ItemTreeTest;

// ---- Creation, fields and properties ------------------------------------------------------

TEST_F(SubItemTest, NewRowHasItsDefaultsAndACreatorForSubSpecs)
{
    TQsSubItem item;
    EXPECT_EQ(item.GetImpType(), QStringLiteral("Quota"));
    EXPECT_EQ(item.GetCompCode(), QStringLiteral("000"));
    EXPECT_EQ(item.GetCalcType(), Text("合价"));
    EXPECT_EQ(item.GetQuotiety(), QStringLiteral("1"));
    EXPECT_EQ(item.GetPreQuantity(), QStringLiteral("0"));
    EXPECT_EQ(item.GetSumMode(), Text("汇总计算"));
    EXPECT_FALSE(item.GetCalculated());
    EXPECT_TRUE(item.GetExpr()->GetIsVarList());

    IQsItemCreator *creator = nullptr;
    // The row hands out its creator in two ways, through this interface and through GetCreator as
    // an item. The item is owned by the row, while the class it makes is the sub-spec, the kind of
    // child a row takes.
    ASSERT_TRUE(item.GetCreatorIntf(creator));
    EXPECT_EQ(creator->GetItemClass(), TQsItemClass::Of<TQsSubSpec>());
    EXPECT_EQ(dynamic_cast<TQsBaseItem *>(item.GetCreator())->GetOwner(), &item);

    TQsSubSpec spec;
    EXPECT_EQ(spec.GetCreator(), nullptr) << "a sub-spec has no creator row";

    try {
        item.SetCreator(nullptr);
        // FAIL ends the test at once, so the catch block is reached only when the setter has
        // raised. The message is compared as well, which tells this error from another EQsError.
        FAIL() << "SetCreator must raise";
    } catch (const EQsError &e) {
        EXPECT_EQ(e.Message(), Text("不支持设置Creator"));
    }
}

TEST_F(SubItemTest, PublishedPropertiesReadAndWriteByName)
{
    TQsSubItem *row = AddQuota(Section, Text("砖墙"), QStringLiteral("2*3"));
    row->SetUnits(QStringLiteral("m3"));

    EXPECT_EQ(Prop(row, "IndexCode").toString(), QStringLiteral("1"));
    // The write reports success (0) although nothing changes: the index code follows from the
    // row's place in its section. Quantity below behaves differently and answers a write with a
    // non-zero result.
    EXPECT_EQ(row->SetPropValue(QStringLiteral("IndexCode"), QStringLiteral("9")), 0);
    EXPECT_EQ(Prop(row, "IndexCode").toString(), QStringLiteral("1")) << "writing IndexCode does nothing";
    EXPECT_EQ(Prop(row, "ItemName").toString(), Text("砖墙"));
    EXPECT_EQ(Prop(row, "Units").toString(), QStringLiteral("m3"));
    EXPECT_EQ(Prop(row, "CalcExpression").toString(), QStringLiteral("2*3"));
    // The translated expression is the form for display: the star of 2*3 is shown as ×, while
    // CalcExpression still gives the text as typed.
    EXPECT_EQ(Prop(row, "TransCalcExpression").toString(), Text("2×3"));
    EXPECT_EQ(Prop(row, "SumMode").toString(), Text("汇总计算"));

    struct Case
    {
        const char *Written;
        const char *Read;
    };
    // The words are written to one row in this order. Upper and lower case make no difference, and
    // reading gives the fixed spelling: "listing" comes back as "Listing". After "bill", which is
    // neither of the two names, the row reads "Quota".
    const Case impTypes[] = {{"listing", "Listing"}, {"QUOTA", "Quota"}, {"bill", "Quota"}};
    for (const Case &c : impTypes) {
        EXPECT_EQ(row->SetPropValue(QStringLiteral("ImpType"), QString::fromLatin1(c.Written)), 0);
        EXPECT_EQ(Prop(row, "ImpType").toString(), QString::fromLatin1(c.Read)) << c.Written;
    }

    row->SetNotation(QStringLiteral("note"));
    EXPECT_EQ(Prop(row, "Notation").toString(), QStringLiteral("note"));
    // The sub-spec hides the notation from the property but does not erase it: the stored text is
    // still "note" afterwards. Code that must keep the text has to use StoredNotation, as the
    // property gives an empty string here.
    AddSubSpec(row, QStringLiteral("1"));
    EXPECT_EQ(Prop(row, "Notation").toString(), QString()) << "a row with sub-specs shows no notation";
    EXPECT_EQ(row->StoredNotation(), QStringLiteral("note"));

    QVariant error;
    EXPECT_EQ(row->GetPropValue(QStringLiteral("CalcError"), error), 0);
    EXPECT_NE(row->SetPropValue(QStringLiteral("Quantity"), 5.0), 0) << "Quantity is read-only";
}

// ---- Rows around the item -------------------------------------------------------------------

TEST_F(SubItemTest, ListingCodeNumbersBillsAndTheQuotasBelowEach)
{
    struct Case
    {
        const char *Name;
        std::vector<TQsImpType> Rows;
        QStringList Codes;
    };
    // A bill row counts up from 1 over the section, and the quota rows after it start again at
    // (1). In the first case rows 1 and 2 are (1) and (2) under bill 1, row 3 is bill 2, and row 4
    // is (1) again. Quota rows above the first bill have a count of their own and do not move the
    // bill's number.
    const Case cases[] = {
        {"bills and quotas", {itListing, itQuota, itQuota, itListing, itQuota}, {"1", "(1)", "(2)", "2", "(1)"}},
        {"quota rows only", {itQuota, itQuota, itQuota}, {"(1)", "(2)", "(3)"}},
        {"quotas above the first bill", {itQuota, itQuota, itListing, itQuota}, {"(1)", "(2)", "1", "(1)"}},
    };
    for (const Case &c : cases) {
        // A new section for each case keeps the numbering apart, as both codes are counted within
        // one section. The index code counts every row from 1, whatever its type.
        TQsSubSection *section = AddSection(Project, QString::fromLatin1(c.Name));
        for (TQsImpType type : c.Rows)
            AddRow(section, type, QStringLiteral("row"));
        for (int i = 0; i < section->Count(); ++i) {
            EXPECT_EQ(section->Row(i)->GetListingCode(), c.Codes.at(i)) << c.Name << " row " << i;
            EXPECT_EQ(section->Row(i)->GetIndexCode(), QString::number(i + 1)) << c.Name;
        }
    }
    TQsSubItem loose;
    EXPECT_EQ(loose.GetListingCode(), QString());
    EXPECT_EQ(loose.GetIndexCode(), QString());
}

// A row remembers where it was last found: after rows come, go and move above it, every
// row's index code (and, in a section without bills, its listing code) is still its place.
TEST_F(SubItemTest, IndexCodeFollowsTheRowsPlaceAfterTheSectionChanges)
{
    // Quota rows only, so that the listing code in brackets and the index code must show the same
    // place. With a bill among them the bracketed count would start again and the shared check
    // below would not hold.
    TQsSubSection *section = AddSection(Project, QStringLiteral("rows"));
    for (int i = 0; i < 12; ++i)
        AddRow(section, itQuota, QStringLiteral("row"));
    // The section is captured by reference and its count is read anew on each call, so the same
    // check serves after every step. Asking all rows each time also makes every row remember its
    // place just before the next change.
    auto expectPlaces = [&](const char *Step) {
        for (int i = 0; i < section->Count(); ++i) {
            EXPECT_EQ(section->Row(i)->GetIndexCode(), QString::number(i + 1)) << Step << " row " << i;
            EXPECT_EQ(section->Row(i)->GetListingCode(), QStringLiteral("(%1)").arg(i + 1)) << Step << " row " << i;
        }
    };
    expectPlaces("added");
    for (int i = 0; i < 3; ++i) {
        auto *row = new TQsSubItem();
        row->SetOwner(section);
        section->Insert(0, row);
    }
    expectPlaces("three inserted at the top");
    // Of 15 rows the one at 5 goes first and the one at 0 second, which leaves 13. Rows below both
    // places have moved up by two, and those between them by one.
    section->Delete(5);
    section->Delete(0);
    expectPlaces("two deleted above");
    // First the top row goes to the end, then the row just above it goes to the second place. Rows
    // are shifted in both directions this way, so a remembered place can be too high as well as
    // too low.
    section->Move(0, section->Count() - 1);
    section->Move(section->Count() - 2, 1);
    expectPlaces("moved");
    TQsSubItem *last = section->Row(section->Count() - 1);
    // Extract takes the row out without freeing it, so the test owns it from here on. The
    // unique_ptr frees it at the end, after the section has been checked with its remaining 12
    // rows.
    const std::unique_ptr<TQsSubItem> taken(static_cast<TQsSubItem *>(section->Extract(last)));
    EXPECT_EQ(taken->GetIndexCode(), QString()) << "a row taken out of its section has no place";
    expectPlaces("the last taken out");
}

TEST_F(SubItemTest, CodeTextsOfTheRow)
{
    struct Case
    {
        const char *ItemCode;
        const char *CompCode;
        const char *ListNo;
    };
    // The list number is the item code without its last three characters: 010101001001 gives
    // 010101001. The cut goes by length and not by the component code, as 010101001 with code 000
    // loses its 001 too. A code of three characters or fewer leaves nothing, so the result is
    // empty.
    const Case listNos[] = {
        {"010101001001", "001", "010101001"},
        {"010101001", "000", "010101"},
        {"001", "000", ""},
        {"01", "000", ""},
    };
    for (const Case &c : listNos) {
        TQsSubItem item;
        item.SetItemCode(QString::fromLatin1(c.ItemCode));
        item.SetCompCode(QString::fromLatin1(c.CompCode));
        EXPECT_EQ(item.GetListNo(), QString::fromLatin1(c.ListNo)) << c.ItemCode;
    }

    // The bar joins code and name only when there is a code. With the name alone the text is just
    // the name, without a leading bar.
    TQsSubItem item;
    item.SetItemName(Text("挖土方"));
    EXPECT_EQ(item.GetQuotaText(), Text("挖土方"));
    item.SetItemCode(QStringLiteral("A1-1"));
    EXPECT_EQ(item.GetQuotaText(), Text("A1-1|挖土方"));

    struct Split
    {
        const char *Quota;
        const char *Code;
        const char *Name;
    };
    // The split is made at the first bar, so a second one stays in the name: "A1-1|挖土|方" gives the
    // name "挖土|方". One item is used for all cases, so the second also shows that a text without a
    // bar empties the code left by the first.
    const Split splits[] = {{"A1-1|挖土|方", "A1-1", "挖土|方"}, {"挖土方", "", "挖土方"}, {"|x", "", "x"}};
    for (const Split &s : splits) {
        item.SetQuota(Text(s.Quota));
        item.SplitQuotaText();
        EXPECT_EQ(item.GetItemCode(), Text(s.Code)) << s.Quota;
        EXPECT_EQ(item.GetItemName(), Text(s.Name)) << s.Quota;
        EXPECT_EQ(item.GetQuotaTail(), Text(s.Name)) << s.Quota;
    }
}

TEST_F(SubItemTest, CharactorLinesJoined)
{
    TQsSubItem item;
    // With ";" a leading number and its dot go and the colon becomes "=", so "1.名称:砖" turns into
    // "名称=砖". Only the first number goes: "3.a.b" keeps "a.b". With the other separators tried
    // here the lines stay as they are, each set in by two spaces, and a line without a number gets
    // none.
    item.GetCharactorList()->ChaNameStrList() = QStringList{Text("1.名称:砖"), Text("规格:240"), Text("3.a.b")};
    EXPECT_EQ(item.JoinCharactorLines(QStringLiteral(";")), Text("名称=砖;规格=240;a.b"));
    EXPECT_EQ(item.JoinCharactorLines(QStringLiteral("//")), Text("  1.名称:砖//  规格:240//  3.a.b"));
    EXPECT_EQ(item.JoinCharactorLines(QString()), Text("  1.名称:砖  规格:240  3.a.b"));
}

TEST_F(SubItemTest, QuotaSpecNumberFromTheOption)
{
    TQsSubItem item;
    item.SetQuotaSpec(Text("土建"));
    // The option list is global and may already be there, so the test makes one only when it is
    // missing and frees only what it made. The option itself is deleted in either case, so that
    // none is left for a later test.
    const bool created = GlobalOptionList == nullptr;
    if (created)
        CreateGlobalOptionList();
    EXPECT_EQ(item.GetQuotaSpecNo(), QString()) << "no such option";
    TOption *option = GlobalOptionList->CreateOption(Text("定额专业编号"));
    // The entry maps the specialty's name to its number. Both ways of missing it give an empty
    // string: no option at all, as above, and an option without an entry for the item's specialty,
    // as below.
    option->AddItem(Text("土建"), QStringLiteral("01"));
    EXPECT_EQ(item.GetQuotaSpecNo(), QStringLiteral("01"));
    item.SetQuotaSpec(Text("安装"));
    EXPECT_EQ(item.GetQuotaSpecNo(), QString());
    GlobalOptionList->DeleteOption(Text("定额专业编号"));
    if (created)
        FreeGlobalOptionList();
}

TEST_F(SubItemTest, QuotaRowsThatBelongToABill)
{
    TQsSubItem *bill = AddListing(Section, QStringLiteral("L1"));
    TQsSubSpec *ownQuota = AddSubSpec(bill, QStringLiteral("1"));
    ownQuota->SetItemName(QStringLiteral("own"));
    // This flag decides whether a sub-spec counts as a quota of its bill. The next sub-spec has a
    // name but not the flag, and is left out of the list.
    ownQuota->SetHasSetListingQuota(true);
    TQsSubSpec *unflagged = AddSubSpec(bill, QStringLiteral("1"));
    unflagged->SetItemName(QStringLiteral("not from the library"));
    TQsSubItem *q1 = AddQuota(Section, QStringLiteral("Q1"));
    // A quota row without a name is not collected itself; its flagged sub-spec takes its place in
    // the list. That is why the expected list holds unnamedsSpec and not unnamed.
    TQsSubItem *unnamed = AddQuota(Section, QString());
    TQsSubSpec *unnamedsSpec = AddSubSpec(unnamed, QStringLiteral("1"));
    unnamedsSpec->SetItemName(QStringLiteral("spec"));
    unnamedsSpec->SetHasSetListingQuota(true);
    AddListing(Section, QStringLiteral("L2"));
    AddQuota(Section, QStringLiteral("Q3"));

    QList<TQsSubItem *> list;
    CollectQuotaItemsOfListing(bill, list);
    // The order is part of the result: the bill's own sub-specs come first, then the rows below it
    // from top to bottom. The walk ends at the next bill, L2, so Q3 is not in the list.
    EXPECT_EQ(list, (QList<TQsSubItem *>{ownQuota, q1, unnamedsSpec}));
    list.clear();
    CollectQuotaItemsOfListing(q1, list);
    EXPECT_TRUE(list.isEmpty()) << "nothing for a quota row";
}

// ---- Copies ---------------------------------------------------------------------------------

TEST_F(SubItemTest, AssignCopiesTheFieldsAndMakesFreshSubSpecs)
{
    TQsSubItem *source = AddListing(Section, Text("砌体"), QString(), QStringLiteral("s"));
    source->SetUnits(QStringLiteral("m3"));
    source->SetQuotiety(QStringLiteral("2"));
    source->SetListingYear(QStringLiteral("2013"));
    source->SetHasSetListingQuota(true);
    source->SetQuotaSpec(Text("土建"));
    AddSubSpec(source, QStringLiteral("1+1"));
    AddSubSpec(source, QStringLiteral("3"));
    // The source must be calculated before it is copied. Otherwise the check that the copy is not
    // calculated would hold for any copy and prove nothing.
    Recalculate(Project);
    ASSERT_TRUE(source->GetCalculated());

    TQsSubItem copy;
    copy.Assign(source);
    EXPECT_EQ(copy.GetItemName(), Text("砌体"));
    EXPECT_EQ(copy.GetUnits(), QStringLiteral("m3"));
    EXPECT_EQ(copy.GetQuotiety(), QStringLiteral("2"));
    EXPECT_EQ(copy.GetImpType(), QStringLiteral("Listing"));
    EXPECT_EQ(copy.GetQuotaSpec(), Text("土建"));
    EXPECT_TRUE(copy.GetHasSetListingQuota());
    EXPECT_EQ(copy.GetSymbol(), QString()) << "the symbol stays with the source";
    EXPECT_FALSE(copy.GetCalculated());
    // The source has the year 2013, so the empty text shows that Assign leaves this field out, as
    // it does the symbol and the calculated state. A new field needs the same decision: copied
    // with the row, or left with the source.
    EXPECT_EQ(copy.GetListingYear(), QString());
    ASSERT_EQ(copy.Count(), 2);
    for (int i = 0; i < 2; ++i) {
        // The sub-specs are new objects owned by the copy. Were they shared, two rows would hold
        // the same children, and a change made through one would show in the other.
        EXPECT_NE(copy.SubSpec(i), source->SubSpec(i));
        EXPECT_EQ(copy.SubSpec(i)->GetOwner(), &copy);
        EXPECT_EQ(copy.SubSpec(i)->StoredCalcExpression(), source->SubSpec(i)->StoredCalcExpression());
    }

    // A second Assign replaces the sub-specs instead of adding to them.
    copy.Assign(source);
    EXPECT_EQ(copy.Count(), 2);

    // A source of another class changes nothing and raises nothing, so the name from the earlier
    // Assign is still there.
    TQsSubSection notAnItem;
    copy.Assign(&notAnItem);
    EXPECT_EQ(copy.GetItemName(), Text("砌体"));
}

TEST_F(SubItemTest, EqualsComparesTheIDAndTheSubSpecs)
{
    TQsSubItem *a = AddQuota(Section, QStringLiteral("a"));
    AddSubSpec(a, QStringLiteral("1"));
    TQsSubItem b;
    b.Assign(a);
    // The IDs are set by hand to match, since equality goes by them. The extra sub-spec then gets
    // an ID that the other row is meant not to have, and the question is asked both ways, because
    // the row with fewer sub-specs finds a counterpart for each of its own.
    b.SetID(a->GetIDValue());
    auto *spec = new TQsSubSpec();
    spec->SetOwner(&b);
    b.Add(spec);
    b.SubSpec(0)->SetID(a->SubSpec(0)->GetIDValue());
    spec->SetID(12345);
    EXPECT_FALSE(a->Equals(&b)) << "a sub-spec without counterpart makes the rows unequal";
    EXPECT_FALSE(b.Equals(a));
    b.Delete(1);
    EXPECT_TRUE(a->Equals(&b));
    EXPECT_TRUE(b.Equals(a));
    b.SetID(a->GetIDValue() + 100);
    EXPECT_FALSE(a->Equals(&b));
}

// ---- The sub-spec list --------------------------------------------------------------------

TEST_F(SubItemTest, SubSpecListTakesOnlyItsOwnSubSpecs)
{
    TQsSubItem *item = AddQuota(Section, QStringLiteral("q"));
    // The owner is right here and only the class is wrong. Add answers that with -1 and Insert by
    // doing nothing, whereas a sub-spec with a wrong owner, tried next, makes Add raise.
    TQsSubItem notASpec;
    notASpec.SetOwner(item);
    EXPECT_EQ(item->Add(&notASpec), -1);
    item->Insert(0, &notASpec);
    EXPECT_EQ(item->Count(), 0);

    TQsSubSpec foreign;
    try {
        item->Add(&foreign);
        FAIL() << "a sub-spec of another owner must be refused";
    } catch (const EQsError &e) {
        EXPECT_EQ(e.Message(), Text("该参数父项不是自身,链接有问题，无法新增!"));
    }
    EXPECT_EQ(item->Count(), 0);

    TQsSubSpec *first = AddSubSpec(item, QStringLiteral("1"));
    auto *second = new TQsSubSpec();
    second->SetOwner(item);
    // An index past the end puts the sub-spec last, so 99 becomes place 1 here. After the insert
    // at 0 the order is zeroth, first, second.
    item->Insert(99, second);
    auto *zeroth = new TQsSubSpec();
    zeroth->SetOwner(item);
    item->Insert(0, zeroth);
    EXPECT_EQ(item->IndexOf(zeroth), 0);
    EXPECT_EQ(item->IndexOf(first), 1);
    EXPECT_EQ(item->IndexOf(second), 2);
    EXPECT_EQ(item->GetItem(3), nullptr);
    EXPECT_EQ(item->GetItem(-1), nullptr);

    // The index is the place after the move: zeroth goes from 0 to 2 and the order becomes first,
    // second, zeroth. The result of Remove(first) further down, 0, depends on this.
    item->Move(0, 2);
    EXPECT_EQ(item->IndexOf(zeroth), 2);

    // Remove tells two misses apart. A business item that is not in the list gives -1, while an
    // object that is no business item at all raises.
    EXPECT_EQ(item->Remove(&Project), -1) << "a business item that is no sub-spec here";
    try {
        item->Remove(static_cast<TObject *>(GlobalEnhancedCalcObj));
        ADD_FAILURE() << "Remove of no business item must raise";
    } catch (const EQsError &e) {
        EXPECT_EQ(e.Message(), Text("TQsSubSectionList的子项必须是TQnBaseItem或其派生类!"));
    }

    // Extract only unlinks the sub-spec, so the test has to delete it. No such delete follows
    // Remove or Clear below.
    TObject *extracted = item->Extract(second);
    EXPECT_EQ(extracted, second);
    EXPECT_EQ(item->Count(), 2);
    delete second;
    EXPECT_EQ(item->Remove(first), 0);
    item->Clear();
    EXPECT_EQ(item->Count(), 0);
}

// ---- Calculation ------------------------------------------------------------------------------

struct RowSpec
{
    // Expression and symbol are what the row is given; the quantity, the error and the calculated
    // flag are what it must show after the calculation.
    const char *Expression;
    const char *Symbol;
    double Quantity;
    TQsCalcError Error;
    bool Calculated;
};

TEST_F(SubItemTest, RowsCalculateWithSymbolsDefinedAnywhereInTheProject)
{
    struct Case
    {
        const char *Name;
        std::vector<RowSpec> Rows;
    };
    // The rows stand in an order that does not suit a single pass from top to bottom. In the
    // reversed chain a is 1, so b is 2, c is 2*2 = 4 and d is 5, although d comes first. In the
    // cycle both rows end at 0 with an error and are not calculated, while the row beside them
    // still gets its 7.
    const Case cases[] = {
        {"symbol defined later", {{"b*2", "", 6, ceCorrect, true}, {"3", "b", 3, ceCorrect, true}}},
        {"chain in reverse order",
         {{"c+1", "d", 5, ceCorrect, true}, {"b*2", "c", 4, ceCorrect, true}, {"a+1", "b", 2, ceCorrect, true},
          {"1", "a", 1, ceCorrect, true}}},
        {"Chinese symbol", {{"长*宽", "", 6, ceCorrect, true}, {"2", "长", 2, ceCorrect, true}, {"3", "宽", 3, ceCorrect, true}}},
        {"cycle", {{"b+1", "a", 0, ceExprError, false}, {"a+1", "b", 0, ceExprError, false}, {"7", "", 7, ceCorrect, true}}},
        {"self reference", {{"x+1", "x", 0, ceExprError, false}}},
        {"nobody defines it", {{"zz+1", "", 0, ceExprError, false}}},
        {"division by zero", {{"1/0", "", 0, ceExprError, false}}},
        {"not an expression", {{"2*(3", "", 0, ceExprError, false}}},
        {"remarks are skipped", {{"2*3[墙]", "", 6, ceCorrect, true}}},
    };
    for (const Case &c : cases) {
        // Each case has its own project, because symbols are looked up in the whole project: an
        // "a" or "b" of one case would otherwise supply a value to the next.
        TQsProject project;
        TQsSubSection *section = AddSection(project);
        for (const RowSpec &r : c.Rows)
            AddQuota(section, QStringLiteral("row"), Text(r.Expression), Text(r.Symbol));
        Recalculate(project);
        for (int i = 0; i < section->Count(); ++i) {
            const RowSpec &r = c.Rows[size_t(i)];
            TQsSubItem *row = section->Row(i);
            EXPECT_DOUBLE_EQ(row->GetQuantity(), r.Quantity) << c.Name << " row " << i;
            EXPECT_EQ(row->CalcError(), r.Error) << c.Name << " row " << i;
            EXPECT_EQ(row->GetCalculated(), r.Calculated) << c.Name << " row " << i;
        }
        // This must hold for the failed cases too. A row that waits for itself or for a symbol
        // nobody defines may not stay in the pool after the calculation has ended.
        EXPECT_EQ(project.GetCalcPool()->Count(), 0) << c.Name << ": the pool is left empty";
    }
}

TEST_F(SubItemTest, CalculationRecordsTheVariablesItRead)
{
    AddQuota(Section, QStringLiteral("a"), QStringLiteral("4"), QStringLiteral("a"));
    TQsSubItem *user = AddQuota(Section, QStringLiteral("user"), QStringLiteral("a*2"));
    TQsSubItem *plain = AddQuota(Section, QStringLiteral("plain"), QStringLiteral("5"));
    // The row that defines the symbol is calculated by hand first, so that its 4 is there when the
    // user row asks for it.
    Section->Row(0)->Calculate();
    EXPECT_EQ(user->Calculate(), 0);
    // The record holds the name in capitals with the value that was read, here A=4, though the
    // expression says a.
    EXPECT_EQ(user->GetNameValueList(), QStringList{QStringLiteral("A=4")});
    EXPECT_TRUE(user->DependsOnVariables());
    EXPECT_EQ(user->Calculate(), 1) << "a calculated row does nothing";
    plain->Calculate();
    EXPECT_TRUE(plain->GetNameValueList().isEmpty());
    EXPECT_FALSE(plain->DependsOnVariables());

    TQsSubItem loose;
    loose.SetCalcExpression(QStringLiteral("1+1"));
    // The result 1 stands for nothing done, both for a row already calculated and for a row
    // without a project; 0 means the row was calculated. Without a project even the expression
    // that was just set reads back empty.
    EXPECT_EQ(loose.Calculate(), 1) << "outside a project nothing is calculated";
    EXPECT_FALSE(loose.GetCalculated());
    EXPECT_EQ(loose.GetCalcExpression(), QString());
}

TEST_F(SubItemTest, QuantitiesAreRoundedByThePrecisionRules)
{
    struct Case
    {
        int Digits; // 99: no rule (hundredths)
        const char *Expression;
        double Quantity;
    };
    // The digits are a power of ten: -3 keeps thousandths, 0 rounds to units and 1 to tens, so 16
    // becomes 20. Halves go away from zero, which turns -2.5 into -3. 1.005 must give 1.01
    // although the nearest double lies slightly below it, so a plain scale-and-round would not do.
    const Case cases[] = {
        {99, "1.005", 1.01}, {99, "2/3", 0.67}, {0, "2.5", 3}, {0, "-2.5", -3},
        {-1, "1.26", 1.3},   {1, "16", 20},     {-3, "1/3", 0.333},
    };
    for (const Case &c : cases) {
        TQsProject project;
        if (c.Digits != 99)
            SetQtyDigits(project, c.Digits);
        TQsSubItem *row = AddQuota(AddSection(project), QStringLiteral("row"), QString::fromLatin1(c.Expression));
        Recalculate(project);
        EXPECT_DOUBLE_EQ(row->GetQuantity(), c.Quantity) << c.Expression << " digits " << c.Digits;
        EXPECT_DOUBLE_EQ(Prop(row, "Quantity").toDouble(), c.Quantity) << c.Expression;
    }
}

// A row keeps the digits its rules gave it for every later read; a change of the rules
// (also one made in place on a rule handed out for editing), of the row's unit or of the
// project it stands in decides them again.
TEST_F(SubItemTest, KeptDigitsFollowTheRulesTheUnitAndTheProject)
{
    TQsPrecisionItem *qty = Project.GetPrecisionList()->AddItem();
    qty->SetCode(QStringLiteral("Qty"));
    // The rule picks the digits in two steps, first by class and then by unit. Unit t gives -3,
    // and the ELSECONDVAL leaf takes the other units with 0. The pointer to that leaf is kept so
    // that its value can be changed later.
    TRuleBranch *rows = qty->GetRule()->AddBranch(QStringLiteral("ClassName"), QStringLiteral("TQsSubItem"));
    RuleTest::AddLeaf(*rows, QStringLiteral("UnitName"), QStringLiteral("t"), QStringLiteral("-3"));
    TRuleBranch *other = RuleTest::AddLeaf(*rows, QStringLiteral("UnitName"), QStringLiteral("ELSECONDVAL"), QStringLiteral("0"));
    TQsSubItem *row = AddQuota(Section, QStringLiteral("row"), QStringLiteral("1.23456"));
    row->SetUnits(QStringLiteral("t"));
    Recalculate(Project);
    EXPECT_DOUBLE_EQ(row->GetQuantity(), 1.235);
    EXPECT_DOUBLE_EQ(row->GetQuantity(), 1.235) << "a second read gives the same";

    // The unit: the value read last (1.235) is rounded to units at the next read.
    row->SetUnits(QStringLiteral("m3"));
    EXPECT_DOUBLE_EQ(row->GetQuantity(), 1);

    // A rule edited in place, through the item the list hands out.
    Project.GetPrecisionList()->GetItem(0);
    // The row's unit is m3 by now, so it is this leaf that counts. The GetItem call before it is
    // needed even though its result is dropped: handing out an item is what makes the list look
    // for changes. The row is then calculated from 1.23456 again, which gives 1.2 and not the 1
    // shown before.
    other->SetValue(QStringLiteral("-1"));
    Recalculate(Project);
    EXPECT_DOUBLE_EQ(row->GetQuantity(), 1.2);
    // A rule kept from earlier and edited later: the editor says so.
    other->SetValue(QStringLiteral("-2"));
    // The call is made on the class and not on this project's list. It stands in for the GetItem
    // call of the step before, for an editor that still holds a rule it got earlier.
    TQsPrecisionList::RulesChanged();
    Recalculate(Project);
    EXPECT_DOUBLE_EQ(row->GetQuantity(), 1.23);
    // The rules replaced.
    Project.GetPrecisionList()->Clear();
    SetQtyDigits(Project, -4);
    Recalculate(Project);
    EXPECT_DOUBLE_EQ(row->GetQuantity(), 1.2346);

    // Another project with rules of its own.
    TQsProject second;
    SetQtyDigits(second, 0);
    TQsSubSection *target = AddSection(second);
    // The row leaves its old section before its owner changes, and is added only when the new
    // owner is set. Extract leaves it alive; here the same object goes on into the second project.
    Section->Extract(row);
    row->SetOwner(target);
    target->Add(row);
    Recalculate(second);
    EXPECT_DOUBLE_EQ(row->GetQuantity(), 1);
    // Out of every project: hundredths.
    target->Extract(row);
    row->SetOwner(nullptr);
    // The value is put in directly, because outside a project a row does not calculate. The row
    // has no list to free it any more, hence the delete at the end.
    row->SetStoredValue(1.23456);
    EXPECT_DOUBLE_EQ(row->GetQuantity(), 1.23);
    delete row;
}

// ---- A changed field of the precision rules ---------------------------------------------

namespace {

// The units of the shipped rules that round differently: 樘 and 个 to units, t to
// thousandths, the others to hundredths.
const char *const kShippedUnits[] = {"樘", "m2", "m3", "t", "个", "m"};

void LoadShippedPrecision(TQsProject &Project)
{
    // The file is read once per run, and each project gets a copy through Assign. The comparison
    // of all unit pairs makes 120 projects, which would otherwise mean as many reads. The lambda
    // returns a value, so it can use EXPECT but not ASSERT.
    static const std::unique_ptr<TQsPrecisionList> shipped = [] {
        auto list = std::make_unique<TQsPrecisionList>();
        EXPECT_EQ(list->LoadFromFile(QsTest::ProgramDataPath(QStringLiteral("系统数据/Precision.prs"))), 0);
        return list;
    }();
    // A fatal failure here leaves only this helper; the calling test runs on with a project that
    // has no shipped rules.
    ASSERT_GT(shipped->Count(), 0);
    Project.GetPrecisionList()->Assign(shipped.get());
}

// A small book around one quota row with a unit and a symbol: an empty bill row above it
// takes its number, a row below reads its symbol, and a bill row sums a sub-spec with a
// unit of its own.
struct TUnitBook
{
    // The rows belong to the section they were added to, and these pointers only refer to them.
    // The book must therefore not be used after its project is gone.
    TQsSubItem *Bill = nullptr;
    TQsSubItem *Quota = nullptr;
    TQsSubItem *Reader = nullptr;
    TQsSubItem *Summed = nullptr;
    TQsSubSpec *Spec = nullptr;

    TUnitBook(TQsSubSection *Section, const QString &Expression, const QString &Unit)
    {
        // The order of the rows matters. The empty bill has to stand right above the quota row
        // whose number it takes, and the summing bill comes last, so that its number comes from
        // its sub-spec alone.
        Bill = AddListing(Section, QStringLiteral("门"));
        Quota = AddQuota(Section, QStringLiteral("木门"), Expression, QStringLiteral("门面积"));
        Quota->SetUnits(Unit);
        Reader = AddQuota(Section, QStringLiteral("门套"), QStringLiteral("门面积*2"));
        Summed = AddListing(Section, QStringLiteral("窗"));
        Spec = AddSubSpec(Summed, Expression);
        Spec->SetUnits(Unit);
    }

    // What the book shows, read as the screen reads it.
    std::vector<double> Shown() const
    {
        // The order is bill, quota, reader, summing row, sub-spec, and the expected lists below
        // follow it. Reading is part of what is tested, since a row may settle its digits on a
        // read and keep them.
        return {Bill->GetQuantity(), Quota->GetQuantity(), Reader->GetQuantity(), Summed->GetQuantity(),
                Spec->GetQuantity()};
    }
};

} // namespace

// The quantity shown after a change of the unit is the one a row typed with that unit
// from the start has: the value is rounded anew from what was calculated, and every row
// that took the old rounding (a reader of the symbol, the bill row above, the summing row)
// calculates again with the project's next calculation.
TEST_F(SubItemTest, AChangedUnitRoundsAsARowMadeWithThatUnit)
{
    // The first expression is 6.75 + 2.1 = 8.85, which is the same in hundredths and thousandths.
    // The second is 2.46912 and tells all three roundings apart: 2 in units, 2.47 in hundredths
    // and 2.469 in thousandths.
    const char *const expressions[] = {"1.5*1.5*3+1.0*2.1", "1.23456*2"};
    for (const char *expression : expressions)
        for (const char *from : kShippedUnits)
            for (const char *to : kShippedUnits) {
                if (qstrcmp(from, to) == 0)
                    continue;
                SCOPED_TRACE(std::string(expression) + ": " + from + " -> " + to);
                TQsProject changed;
                LoadShippedPrecision(changed);
                TUnitBook book(AddSection(changed), QString::fromLatin1(expression), Text(from));
                changed.Calculate();
                // The numbers are dropped on purpose. This read makes the rows settle on the
                // digits of the old unit, which the change must then undo.
                book.Shown();
                // As the property panel and the grid write it.
                ASSERT_EQ(book.Quota->SetPropValue(QStringLiteral("Units"), Text(to)), 0);
                ASSERT_EQ(book.Spec->SetPropValue(QStringLiteral("Units"), Text(to)), 0);
                // A read between the change and the calculation may round an already rounded
                // value. The calculation after it has to start from the expression again, or going
                // from units to hundredths would show 9 and not 8.85.
                book.Shown();
                changed.Calculate();

                TQsProject fresh;
                LoadShippedPrecision(fresh);
                TUnitBook made(AddSection(fresh), QString::fromLatin1(expression), Text(to));
                fresh.Calculate();
                // Exact comparison of the doubles is right here: both books go through the same
                // calculation with the same digits, so even a difference in the last bit would
                // show that they took different ways.
                EXPECT_EQ(book.Shown(), made.Shown());
            }

    // The example of a door: 8.85 shows as 9 for 樘 and as 8.85 for m2.
    TQsProject project;
    LoadShippedPrecision(project);
    TUnitBook book(AddSection(project), QStringLiteral("1.5*1.5*3+1.0*2.1"), Text("樘"));
    project.Calculate();
    // The reader shows 18 and not 17.7, so a symbol passes on the rounded 9. After the change to
    // m2 it passes on 8.85, and the reader follows with 17.7.
    EXPECT_EQ(book.Shown(), (std::vector<double>{9, 9, 18, 9, 9}));
    book.Quota->SetUnits(QStringLiteral("m2"));
    book.Spec->SetUnits(QStringLiteral("m2"));
    project.Calculate();
    EXPECT_EQ(book.Shown(), (std::vector<double>{8.85, 8.85, 17.7, 8.85, 8.85}));
}

// The same for the other inputs of the rounding: the rules edited in place, the rules
// replaced, and the row moved into a sub-section of a project with other rules.
TEST_F(SubItemTest, ChangedRulesOrAnotherProjectRoundAsARowMadeThere)
{
    const QString expression = QStringLiteral("1.5*1.5*3+1.0*2.1");
    // The expected numbers come from a project that had these digits from the start, so no step
    // has to state them by hand. Each call builds the project anew and nothing is carried over
    // from the one under test.
    const auto freshShown = [&](int Digits) {
        TQsProject fresh;
        SetQtyDigits(fresh, Digits);
        TUnitBook made(AddSection(fresh), expression, Text("樘"));
        fresh.Calculate();
        return made.Shown();
    };

    TQsProject project;
    SetQtyDigits(project, 0);
    TUnitBook book(AddSection(project), expression, Text("樘"));
    project.Calculate();
    EXPECT_EQ(book.Shown(), freshShown(0));
    // Edited in place through the item the list hands out.
    project.GetPrecisionList()->GetItem(0)->GetRule()->SetValue(QStringLiteral("-1"));
    project.Calculate();
    EXPECT_EQ(book.Shown(), freshShown(-1));
    // Replaced.
    project.GetPrecisionList()->Clear();
    SetQtyDigits(project, -2);
    project.Calculate();
    EXPECT_EQ(book.Shown(), freshShown(-2));
    // Unchanged rules handed out for reading calculate nothing again.
    project.GetPrecisionList()->GetItem(0);
    // The rules were handed out but not altered, so this calculation has no reason to drop the
    // reader's state.
    project.Calculate();
    EXPECT_TRUE(book.Reader->GetCalced());

    // A row moved into another project's sub-section, beside a row that reads its symbol
    // there: 9 under units in the first project, 8.85 in the second.
    TQsProject first;
    SetQtyDigits(first, 0);
    TQsSubSection *from = AddSection(first);
    TQsSubItem *moved = AddQuota(from, QStringLiteral("木门"), expression, QStringLiteral("门面积"));
    first.Calculate();
    EXPECT_EQ(moved->GetQuantity(), 9);
    TQsProject second;
    SetQtyDigits(second, -2);
    TQsSubSection *to = AddSection(second);
    TQsSubItem *reader = AddQuota(to, QStringLiteral("门套"), QStringLiteral("门面积*2"));
    // Calculated once without the moved row, so the reader has already failed to find its symbol.
    // The arrival of the row must make it try again, which the last check on its error confirms.
    second.Calculate();
    from->Extract(moved);
    moved->SetOwner(to);
    to->Insert(0, moved);
    second.Calculate();
    EXPECT_EQ(moved->GetQuantity(), 8.85);
    EXPECT_EQ(reader->GetQuantity(), 17.7);
    EXPECT_EQ(reader->CalcError(), ceCorrect);
}

TEST_F(SubItemTest, AQuantityThatIsNoNumberDoesNotStick)
{
    TQsSubItem *row = AddQuota(Section, QStringLiteral("row"), QStringLiteral("1"));
    for (double bad : {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()}) {
        row->SetStoredValue(bad);
        // The read comes first, and the error and the stored value are checked after it. The bad
        // number is replaced by 0 in the row itself, so a later sum or reader cannot pick up a NaN
        // or an infinity.
        EXPECT_EQ(row->GetQuantity(), 0);
        EXPECT_EQ(row->CalcError(), ceNAN);
        EXPECT_EQ(row->StoredValue(), 0);
    }
}

TEST_F(SubItemTest, DifferentialIsTheRoundedChangeAgainstThePreQuantity)
{
    TQsSubItem *row = AddQuota(Section, QStringLiteral("row"), QStringLiteral("5"));
    Recalculate(Project);
    row->SetPreQuantity(QStringLiteral("3.333"));
    // 5 - 3.333 is 1.667, rounded to hundredths because the project has no rule. A previous
    // quantity that is no number raises instead of counting as 0.
    EXPECT_EQ(row->Differential(), QStringLiteral("1.67"));
    EXPECT_EQ(Prop(row, "Differential").toString(), QStringLiteral("1.67"));
    row->SetPreQuantity(QStringLiteral("abc"));
    EXPECT_THROW(row->Differential(), EConvertError);
}

// ---- Summed sub-specs --------------------------------------------------------------------

TEST_F(SubItemTest, SummedRowShowsAndTakesTheSumOfItsSubSpecs)
{
    struct Case
    {
        const char *Quotiety;
        const char *Expression;
        double Quantity;
        TQsCalcError Error;
    };
    // Negative terms are bracketed, so -3 joins the sum as +(-3). A coefficient of 1, or one as
    // close to it as 1.0000001, adds no factor. A positive number is written plainly, while a
    // negative number or any other text gets brackets of its own: with k = 4 the row "k*(-1)"
    // gives -1 * -4 = 4.
    const Case cases[] = {
        {"1", "2+(-3)", -1, ceCorrect},
        {"2", "(2+(-3))*2", -2, ceCorrect},
        {"-1", "(2+(-3))*(-1)", 1, ceCorrect},
        {"1.0000001", "2+(-3)", -1, ceCorrect},
        {"0.5", "(2+(-3))*0.5", -0.5, ceCorrect},
        {"k", "(2+(-3))*(k)", -4, ceCorrect},
        {"k*(-1)", "(2+(-3))*(k*(-1))", 4, ceCorrect},
        {"nobody", "(2+(-3))*(nobody)", 0, ceExprError},
        {"1/0", "(2+(-3))*(1/0)", 0, ceExprError},
    };
    // One row supplies k to all cases, as they share the fixture's project. The rows of the
    // earlier cases stay in the section and are not touched again.
    AddQuota(Section, QStringLiteral("k"), QStringLiteral("4"), QStringLiteral("k"));
    for (const Case &c : cases) {
        TQsSubItem *item = AddQuota(Section, QStringLiteral("summed"));
        AddSubSpec(item, QStringLiteral("2"));
        AddSubSpec(item, QStringLiteral("-3"));
        item->SetQuotiety(QString::fromLatin1(c.Quotiety));
        Project.Calculate();
        EXPECT_EQ(item->GetCalcExpression(), QString::fromLatin1(c.Expression)) << c.Quotiety;
        EXPECT_DOUBLE_EQ(item->GetQuantity(), c.Quantity) << c.Quotiety;
        EXPECT_EQ(item->CalcError(), c.Error) << c.Quotiety << ": the quantity and the error agree";
    }
}

TEST_F(SubItemTest, SumModeDecidesWhichExpressionCounts)
{
    TQsSubItem *item = AddQuota(Section, QStringLiteral("q"), QStringLiteral("10"));
    AddSubSpec(item, QStringLiteral("2"));
    AddSubSpec(item, QStringLiteral("3"));
    Project.Calculate();
    // With sub-specs present and the default mode, the row's own 10 is kept in store but does not
    // count: the expression read is built from the sub-specs and the quantity is 5.
    EXPECT_EQ(item->GetCalcExpression(), QStringLiteral("2+3"));
    EXPECT_DOUBLE_EQ(item->GetQuantity(), 5);

    item->SetCalcExpression(QStringLiteral("99"));
    EXPECT_EQ(item->StoredCalcExpression(), QStringLiteral("10")) << "ignored while summed";

    ASSERT_TRUE(item->GetCalculated());
    // An unknown word leaves the mode as it is, yet the row and its section both lose their
    // calculated state. The section has to lose it too, or the next calculation of the project
    // could pass the row by.
    item->SetSumMode(QStringLiteral("something else"));
    EXPECT_EQ(item->GetSumMode(), Text("汇总计算"));
    EXPECT_FALSE(item->GetCalculated()) << "any text still clears the calculated state";
    EXPECT_FALSE(Section->GetCalculated());

    EXPECT_EQ(item->SetPropValue(QStringLiteral("SumMode"), Text("独立计算")), 0);
    EXPECT_EQ(item->GetSumModeValue(), smIndependent);
    Project.Calculate();
    // In the independent mode the stored 10 counts again and the sub-specs' 5 does not. The text
    // has survived the time it was hidden, and from now on a new expression is accepted.
    EXPECT_EQ(item->GetCalcExpression(), QStringLiteral("10"));
    EXPECT_DOUBLE_EQ(item->GetQuantity(), 10);
    item->SetCalcExpression(QStringLiteral("12"));
    Project.Calculate();
    EXPECT_DOUBLE_EQ(item->GetQuantity(), 12);
}

TEST_F(SubItemTest, CoefficientThatReadsTheRowsOwnSymbolEndsWithoutRecursion)
{
    TQsSubItem *item = AddQuota(Section, QStringLiteral("q"), QString(), QStringLiteral("self"));
    AddSubSpec(item, QStringLiteral("2"));
    // To get its number the row needs its coefficient, and the coefficient asks for the row's own
    // symbol. The calculation must give up on this circle and leave the row uncalculated.
    item->SetQuotiety(QStringLiteral("self"));
    Project.Calculate();
    EXPECT_FALSE(item->GetCalculated());
    // As a file may hold it: calculated, with a coefficient that reads the row itself.
    item->SetCalced(true);
    EXPECT_EQ(item->GetQuantity(), 0);
    EXPECT_EQ(item->CalcError(), ceExprError);
}

// ---- The same-quota marker ------------------------------------------------------------------

TEST_F(SubItemTest, BillRowTakesItsNumberFromTheQuotaRowBelow)
{
    enum Below { QuotaRow, BillRow, Nothing };
    struct Case
    {
        const char *Name;
        const char *Expression;
        bool Editing;
        Below RowBelow;
        const char *BelowExpression;
        const char *Read;
        double Quantity;
    };
    // The number before a marker is replaced by the quantity of the quota row below. In "every
    // marker" both "1 " with its blank and "1.5E" with its open exponent go, which leaves 4*2+4 =
    // 12. A negative quantity below is not taken, so 3+2 stays 5. A remark with other wording, or
    // with a blank inside, is an ordinary remark.
    const Case cases[] = {
        {"empty above a quota row", "", false, QuotaRow, "12.5", "12.5{同定额}", 12.5},
        {"number replaced", "3{同定额}+2", false, QuotaRow, "4", "4{同定额}+2", 6},
        // Nothing to take: the text keeps its number, the marker counts 0 and the row is
        // in error.
        {"bill row below", "3{同定额}+2", false, BillRow, "4", "3{同定额}+2", 2},
        {"nothing below", "3{同定额}+2", false, Nothing, "", "3{同定额}+2", 2},
        {"negative quota keeps the number", "3{同定额}+2", false, QuotaRow, "-5", "3{同定额}+2", 5},
        {"editing reads the text as stored", "3{同定额}+2", true, QuotaRow, "4", "3{同定额}+2", 5},
        {"every marker", "1 {同定额}*2+1.5E{同定额}", false, QuotaRow, "4", "4{同定额}*2+4{同定额}", 12},
        {"no marker keeps the text", "3*2+1", false, QuotaRow, "4", "3*2+1", 7},
        {"the word in another remark is no marker", "3{同定额 }+2{额同定额}", false, QuotaRow, "4", "3{同定额 }+2{额同定额}", 5},
    };
    for (const Case &c : cases) {
        TQsProject project;
        // The marker is recognised in the project's own bracket style. The cases write it in
        // braces, so the style has to be set to match.
        project.SetRemarkBracketStyle(rbsBrace);
        TQsSubSection *section = AddSection(project);
        TQsSubItem *bill = AddListing(section, QStringLiteral("bill"), Text(c.Expression));
        if (c.RowBelow == QuotaRow)
            AddQuota(section, QStringLiteral("x"), QString::fromLatin1(c.BelowExpression));
        else if (c.RowBelow == BillRow)
            AddListing(section, QStringLiteral("x"), QString::fromLatin1(c.BelowExpression));
        bill->SetEditing(c.Editing);
        if (c.RowBelow != Nothing) {
            // The row below has its quantity, the bill row not yet.
            section->Row(1)->Calculate();
        }

        // Reading already shows the number from below, while the stored text is still the old one.
        // Only the calculation further down writes the new text into the row.
        EXPECT_EQ(Prop(bill, "CalcExpression").toString(), Text(c.Read)) << c.Name;
        EXPECT_EQ(bill->StoredCalcExpression(), Text(c.Expression)) << c.Name << ": reading never rewrites";

        // The flag was set while the rows were added, so it is cleared here to see what the
        // calculation itself does. It must mark the project as changed exactly when the stored
        // text has become a different one.
        project.SetModified(false);
        Recalculate(project);
        EXPECT_TRUE(bill->GetCalculated()) << c.Name;
        EXPECT_DOUBLE_EQ(bill->GetQuantity(), c.Quantity) << c.Name;
        // An error is due only if there is a marker and no quota row below it. The negative quota
        // is no such case: the row keeps its own number and counts as correct.
        const bool nothingToTake = c.RowBelow != QuotaRow && Text(c.Expression).contains(Text("{同定额}"));
        EXPECT_EQ(bill->CalcError(), nothingToTake ? ceExprError : ceCorrect) << c.Name;
        EXPECT_EQ(bill->StoredCalcExpression(), Text(c.Read)) << c.Name << ": the calculation stores it";
        EXPECT_EQ(project.GetModified(), bill->StoredCalcExpression() != Text(c.Expression)) << c.Name;
    }
}

TEST_F(SubItemTest, SameQuotaNumberTakesAnExponentOnlyAfterADigit)
{
    Project.SetRemarkBracketStyle(rbsBrace);
    TQsSubItem *bill = AddListing(Section, QStringLiteral("bill"), Text("LE{同定额}+2E{同定额}"));
    AddQuota(Section, QStringLiteral("x"), QStringLiteral("4"));
    Section->Row(1)->Calculate();
    // In "2E" the E belongs to a number and goes with it, so 4 takes the place of both characters.
    // In "LE" it is the end of a name, so nothing is replaced and the 4 is put in after the name.
    EXPECT_EQ(bill->GetCalcExpression(), Text("LE4{同定额}+4{同定额}")) << "the name LE stays whole";
}

TEST_F(SubItemTest, ChangedQuotaRowReachesTheBillRowAbove)
{
    Project.SetRemarkBracketStyle(rbsSquare);
    TQsSubItem *bill = AddListing(Section, QStringLiteral("bill"), Text("0[同定额]+2"), QStringLiteral("b"));
    TQsSubItem *quota = AddQuota(Section, QStringLiteral("x"), QStringLiteral("4"));
    TQsSubItem *user = AddQuota(Section, QStringLiteral("user"), QStringLiteral("b*10"));
    TQsSubItem *other = AddQuota(Section, QStringLiteral("other"), QStringLiteral("1"));
    Project.Calculate();
    EXPECT_DOUBLE_EQ(bill->GetQuantity(), 6);
    EXPECT_DOUBLE_EQ(user->GetQuantity(), 60);

    // The change travels two ways: by place from the quota row to the bill above it, and from
    // there by the symbol b to the user row. The new numbers are 7+2 = 9 and 9*10 = 90. The row
    // that reads neither stays calculated.
    quota->SetCalcExpression(QStringLiteral("7"));
    EXPECT_FALSE(bill->GetCalculated());
    EXPECT_FALSE(user->GetCalculated()) << "the bill row's symbol users follow";
    EXPECT_TRUE(other->GetCalculated());
    Project.Calculate();
    EXPECT_EQ(bill->StoredCalcExpression(), Text("7[同定额]+2"));
    EXPECT_DOUBLE_EQ(bill->GetQuantity(), 9);
    EXPECT_DOUBLE_EQ(user->GetQuantity(), 90);

    // An empty bill expression takes the same-quota form from the row below as well.
    TQsSubItem *emptyBill = AddListing(Section, QStringLiteral("bill2"));
    TQsSubItem *quota2 = AddQuota(Section, QStringLiteral("x2"), QStringLiteral("3"));
    Project.Calculate();
    EXPECT_DOUBLE_EQ(emptyBill->GetQuantity(), 3);
    quota2->SetCalcExpression(QStringLiteral("8"));
    EXPECT_FALSE(emptyBill->GetCalculated());
    Project.Calculate();
    EXPECT_DOUBLE_EQ(emptyBill->GetQuantity(), 8);
}

TEST_F(SubItemTest, LongRunOfSameQuotaRowsCalculatesWithoutDeepRecursion)
{
    Project.SetRemarkBracketStyle(rbsBrace);
    const int bills = 10000;
    // Added as a file is read, so that the bill rows take no serials one by one.
    Project.SetLoading(true);
    for (int i = 0; i < bills; ++i)
        AddListing(Section, QStringLiteral("bill"), Text("9{同定额}+1"));
    AddQuota(Section, QStringLiteral("x"), QStringLiteral("5"));
    Project.SetLoading(false);
    // The first row asks for the rows below it before anything else is calculated.
    int result = -1;
    // With a nested call for each bill row the small stack would run out long before 10000. The
    // one call on the first row must also leave every row below it calculated, as the loop checks.
    RunOnSmallStack([&] { result = Section->Row(0)->Calculate(); });
    EXPECT_EQ(result, 0);
    for (int i = 0; i < bills; ++i)
        ASSERT_TRUE(Section->Row(i)->GetCalculated()) << i;
    // The last bill stands above the quota row and gets 5+1 = 6. The first has another bill below
    // it, so its marker counts 0 and the result is 0+1 = 1, with an error.
    EXPECT_DOUBLE_EQ(Section->Row(bills - 1)->GetQuantity(), 6);
    EXPECT_DOUBLE_EQ(Section->Row(0)->GetQuantity(), 1) << "a bill row below counts 0";
    EXPECT_EQ(Section->Row(0)->CalcError(), ceExprError) << "and leaves the marker nothing to take";
    EXPECT_EQ(Section->Row(bills - 1)->CalcError(), ceCorrect);
}

// ---- Symbols and invalidation -------------------------------------------------------------------

TEST_F(SubItemTest, AChangeReachesOnlyTheRowsThatUsedTheSymbol)
{
    TQsSubItem *a = AddQuota(Section, QStringLiteral("a"), QStringLiteral("1"), QStringLiteral("a"));
    TQsSubItem *b = AddQuota(Section, QStringLiteral("b"), QStringLiteral("2"), QStringLiteral("b"));
    TQsSubItem *usesA = AddQuota(Section, QStringLiteral("x"), QStringLiteral("a*10"));
    TQsSubItem *usesB = AddQuota(Section, QStringLiteral("y"), QStringLiteral("b*10"));
    // This row reads a and b itself and passes its sum on as z. So z is 3 and usesZ is 4 at first,
    // and after a becomes 3 they are 5 and 6.
    TQsSubItem *usesX = AddQuota(AddSection(Project), QStringLiteral("z"), QStringLiteral("a+b"), QStringLiteral("z"));
    TQsSubItem *usesZ = AddQuota(Section, QStringLiteral("w"), QStringLiteral("z+1"));
    Project.Calculate();
    ASSERT_DOUBLE_EQ(usesZ->GetQuantity(), 4);

    a->SetCalcExpression(QStringLiteral("3"));
    EXPECT_FALSE(a->GetCalculated());
    EXPECT_FALSE(usesA->GetCalculated());
    EXPECT_FALSE(usesX->GetCalculated()) << "in another section";
    EXPECT_FALSE(usesZ->GetCalculated()) << "through the symbol of a row that used it";
    EXPECT_TRUE(b->GetCalculated());
    EXPECT_TRUE(usesB->GetCalculated()) << "a row that did not read the symbol stays calculated";

    Project.Calculate();
    EXPECT_DOUBLE_EQ(usesA->GetQuantity(), 30);
    EXPECT_DOUBLE_EQ(usesX->GetQuantity(), 5);
    EXPECT_DOUBLE_EQ(usesZ->GetQuantity(), 6);
    EXPECT_TRUE(usesZ->GetCalculated());
}

TEST_F(SubItemTest, RowsThatWaitedCalculateOnceTheCircleIsBroken)
{
    TQsSubItem *a = AddQuota(Section, QStringLiteral("a"), QStringLiteral("b+1"), QStringLiteral("a"));
    TQsSubItem *b = AddQuota(Section, QStringLiteral("b"), QStringLiteral("a+1"), QStringLiteral("b"));
    TQsSubSection *other = AddSection(Project);
    TQsSubItem *x = AddQuota(other, QStringLiteral("x"), QStringLiteral("a*2"));
    TQsSubItem *y = AddQuota(other, QStringLiteral("y"), QStringLiteral("later+1"));
    Project.Calculate();
    ASSERT_FALSE(x->GetCalculated());
    // The section counts as calculated although its row x has failed. Breaking the circle must
    // therefore clear the state of this section as well, or x would not be asked again.
    ASSERT_TRUE(other->GetCalculated()) << "the section asked every row";

    b->SetCalcExpression(QStringLiteral("1"));
    Project.Calculate();
    // With b at 1 the circle is open: a is 1+1 = 2 and x is 2*2 = 4. The row y still fails until
    // the symbol it reads is added below, and then gets 5+1 = 6.
    EXPECT_DOUBLE_EQ(a->GetQuantity(), 2);
    EXPECT_DOUBLE_EQ(x->GetQuantity(), 4) << "the row in the other section tried again";
    EXPECT_TRUE(x->GetCalculated());

    AddQuota(Section, QStringLiteral("later"), QStringLiteral("5"), QStringLiteral("later"));
    Project.Calculate();
    EXPECT_DOUBLE_EQ(y->GetQuantity(), 6) << "a symbol defined afterwards";
}

TEST_F(SubItemTest, SymbolChainOfTenThousandRowsRecalculates)
{
    const int rows = 10000;
    AddQuota(Section, QStringLiteral("r"), QStringLiteral("1"), QStringLiteral("s0"));
    for (int i = 1; i < rows; ++i)
        AddQuota(Section, QStringLiteral("r"), QStringLiteral("s%1+1").arg(i - 1), QStringLiteral("s%1").arg(i));
    Project.Calculate();
    // Row i holds i+1, so the last of the rows, at 9999, shows 10000. When the first row starts
    // from 2 the whole chain goes up by one.
    ASSERT_DOUBLE_EQ(Section->Row(rows - 1)->GetQuantity(), rows);

    // Clearing the calculated state down the chain and calculating it again each run on the small
    // stack, because either one would go 10000 calls deep if it followed the symbols by recursion.
    RunOnSmallStack([&] { Section->Row(0)->SetCalcExpression(QStringLiteral("2")); });
    EXPECT_FALSE(Section->Row(rows - 1)->GetCalculated());
    RunOnSmallStack([&] { Project.Calculate(); });
    EXPECT_TRUE(Section->Row(rows - 1)->GetCalculated());
    EXPECT_DOUBLE_EQ(Section->Row(rows - 1)->GetQuantity(), rows + 1);
}

TEST_F(SubItemTest, SymbolIsRegisteredRenamedAndTranslated)
{
    TQsSymbolTable *table = Project.GetSymbolTable();
    TQsSubItem *a = AddQuota(Section, QStringLiteral("a"), QStringLiteral("2.5"), QStringLiteral("a"));
    TQsSubItem *user = AddQuota(Section, QStringLiteral("u"), QStringLiteral("a+1"));
    ASSERT_NE(table->FindBySymbol(QStringLiteral("a")), nullptr);

    QString text;
    // A column reference is replaced by the symbol's value, and by an empty text when the value is
    // not calculated or the symbol is unknown. With kind 1 the name itself is handed back.
    a->TranslateRef(QStringLiteral("a"), QsColumnRefKind, text, 0);
    EXPECT_EQ(text, QString()) << "not calculated yet";
    Project.Calculate();
    a->TranslateRef(QStringLiteral("a"), QsColumnRefKind, text, 0);
    EXPECT_EQ(text, QStringLiteral("2.5"));
    a->TranslateRef(QStringLiteral("nobody"), QsColumnRefKind, text, 0);
    EXPECT_EQ(text, QString());
    a->TranslateRef(QStringLiteral("a"), 1, text, 0);
    EXPECT_EQ(text, QStringLiteral("a"));

    EXPECT_EQ(a->SetPropValue(QStringLiteral("Symbol"), QStringLiteral("b")), 0);
    EXPECT_EQ(table->FindBySymbol(QStringLiteral("a")), nullptr);
    ASSERT_NE(table->FindBySymbol(QStringLiteral("b")), nullptr);
    EXPECT_FALSE(user->GetCalculated()) << "the users of the old name hear of it";
    Project.Calculate();
    EXPECT_EQ(user->CalcError(), ceExprError);
    // The symbol is now b and the expression says B: names are looked up without regard to case,
    // so the row gets 2.5+1 = 3.5.
    user->SetCalcExpression(QStringLiteral("B+1"));
    Project.Calculate();
    EXPECT_DOUBLE_EQ(user->GetQuantity(), 3.5);
}

TEST_F(SubItemTest, RemovingARowWithASymbolInvalidatesItsUsers)
{
    TQsSubItem *a = AddQuota(Section, QStringLiteral("a"), QStringLiteral("4"), QStringLiteral("a"));
    // The row sums its one sub-spec, so a and sa are both 4 and the user row shows 8. Removing the
    // row must take the sub-spec's symbol out of the table along with its own.
    TQsSubSpec *spec = AddSubSpec(a, QStringLiteral("4"), QStringLiteral("sa"));
    TQsSubItem *user = AddQuota(Section, QStringLiteral("u"), QStringLiteral("a+sa"));
    Project.Calculate();
    ASSERT_DOUBLE_EQ(user->GetQuantity(), 8);
    Q_UNUSED(spec);

    Section->Remove(a);
    EXPECT_EQ(Project.GetSymbolTable()->FindBySymbol(QStringLiteral("a")), nullptr);
    EXPECT_EQ(Project.GetSymbolTable()->FindBySymbol(QStringLiteral("sa")), nullptr);
    EXPECT_FALSE(user->GetCalculated());
    Project.Calculate();
    EXPECT_EQ(user->CalcError(), ceExprError);
    EXPECT_EQ(user->GetQuantity(), 0);
}

TEST_F(SubItemTest, RowMovedToAnotherSectionKeepsItsSymbolAndItsUses)
{
    TQsSubSection *other = AddSection(Project);
    TQsSubItem *a = AddQuota(Section, QStringLiteral("a"), QStringLiteral("4"), QStringLiteral("a"));
    TQsSubItem *user = AddQuota(Section, QStringLiteral("u"), QStringLiteral("a+1"));
    Project.Calculate();

    for (TQsSubItem *row : {a, user}) {
        Section->Extract(row);
        row->SetOwner(other);
        // Both rows go in at the top, so the user ends up above the row it reads. The link between
        // them has to outlast the time in which neither was in a section.
        other->Insert(0, row);
    }
    ASSERT_NE(Project.GetSymbolTable()->FindBySymbol(QStringLiteral("a")), nullptr);
    Project.Calculate();
    EXPECT_DOUBLE_EQ(user->GetQuantity(), 5);
    a->SetCalcExpression(QStringLiteral("6"));
    EXPECT_FALSE(user->GetCalculated()) << "the moved user still hears of the symbol";
    Project.Calculate();
    EXPECT_DOUBLE_EQ(user->GetQuantity(), 7);
}

TEST_F(SubItemTest, RowsFreedWithoutTheirHooksLeaveNoLinkBehind)
{
    TQsSubItem *a = AddQuota(Section, QStringLiteral("a"), QStringLiteral("4"), QStringLiteral("a"));
    AddSubSpec(a, QStringLiteral("1"), QStringLiteral("sa"));
    TQsSubItem *user = AddQuota(AddSection(Project), QStringLiteral("u"), QStringLiteral("a+1"));
    Project.Calculate();

    // A copy put over the section frees its rows without their delete hooks.
    TQsSubSection empty;
    // Both rows and sub-specs of the section are gone after this, so the pointer a must not be
    // used any more. The user row stands in another section and lives on, to show that it no
    // longer finds the symbol.
    Section->Assign(&empty);
    ASSERT_EQ(Section->Count(), 0);
    double value = 0;
    EXPECT_FALSE(Project.GetSymbolTable()->GetValue(QStringLiteral("a"), value));
    EXPECT_FALSE(Project.GetSymbolTable()->GetValue(QStringLiteral("sa"), value));
    Recalculate(Project);
    EXPECT_EQ(user->CalcError(), ceExprError);
}

TEST_F(SubItemTest, DeletedRowLeavesItsWorkBook)
{
    TQsSubItem *row = AddQuota(Section, QStringLiteral("row"), QStringLiteral("1"));
    auto *book = new TQsWorkBook();
    book->SetOwner(Project.GetWorkBookList());
    Project.GetWorkBookList()->Add(book);
    // The link has two ends, and both are set: the book lists the row, and the row points to its
    // book.
    book->AddLinkedItem(row);
    row->SetWorkBook(book);
    row->SetWorkBook(&Project); // not a book: ignored
    ASSERT_EQ(row->GetWorkBook(), book);

    Section->Remove(row);
    EXPECT_EQ(Project.GetWorkBookList()->Count(), 0) << "a book left without linked items goes";

    // A row freed with the project leaves its book as well, whichever part goes first.
    TQsSubItem *kept = AddQuota(Section, QStringLiteral("kept"), QStringLiteral("1"));
    auto *keptBook = new TQsWorkBook();
    keptBook->SetOwner(Project.GetWorkBookList());
    Project.GetWorkBookList()->Add(keptBook);
    keptBook->AddLinkedItem(kept);
    // No check follows, as the case itself comes after the test body, when the fixture takes the
    // project down with the row and its book still linked.
    kept->SetWorkBook(keptBook);
}

} // namespace
