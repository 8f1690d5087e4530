/*
 * Checks how a sub-spec, an expression line under an item, is numbered, calculated and kept in
 * step with its item and with the symbols around it. The tests build small trees under Section,
 * calculate them, then change an expression or delete a node and look at which calculated flags
 * were cleared. A change travels up from sub-spec to item and sideways through symbols to the
 * items that use them. An expression whose symbol has no value yet waits in the project's
 * calculation pool until Project.Calculate() resolves it.
 */
#include "tstQsItemTree.h"

#include "unQsCalcPool.h"
#include "unQsSymbolTable.h"

#include <gtest/gtest.h>

using namespace QsItemTree;

namespace {

using SubSpecTest = ItemTreeTest;

TEST_F(SubSpecTest, IndexCodeIsTheItemsCodeAndThePosition)
{
    AddQuota(Section, QStringLiteral("1"));
    AddQuota(Section, QStringLiteral("2"));
    TQsSubItem *third = AddQuota(Section, QStringLiteral("3"));
    AddSubSpec(third, QStringLiteral("1"));
    TQsSubSpec *second = AddSubSpec(third, QStringLiteral("2"));
    // The position counts from 1, so the second sub-spec of the item coded "3" answers "3-2".
    EXPECT_EQ(second->GetIndexCode(), QStringLiteral("3-2"));
    QVariant value;
    EXPECT_EQ(second->GetPropValue(QStringLiteral("IndexCode"), value), 0);
    EXPECT_EQ(value.toString(), QStringLiteral("3-2"));

    // Without an owning item there is no code to build on, so the result is empty rather than a
    // bare position.
    TQsSubSpec loose;
    EXPECT_EQ(loose.GetIndexCode(), QString());
}

TEST_F(SubSpecTest, LibraryFieldsShowOnlyWhenSetFromTheLibrary)
{
    TQsSubItem *item = AddListing(Section, QStringLiteral("bill"));
    TQsSubSpec *spec = AddSubSpec(item, QStringLiteral("1"));
    spec->SetImpType(QStringLiteral("Listing"));
    spec->SetQuotaSpec(QString::fromUtf8("土建"));
    spec->SetCalcType(QStringLiteral("ct"));

    // The setters above did store their values, but the getters hide them until
    // SetHasSetListingQuota(true). The same values reappear further down without being set again.
    EXPECT_EQ(spec->GetImpType(), QString());
    EXPECT_EQ(spec->GetQuotaSpec(), QString());
    EXPECT_EQ(spec->GetCalcType(), QString());
    EXPECT_EQ(spec->GetListingCode(), QString());

    // Assign run while the flag is off copies empty texts, so the hidden values are lost to the
    // copy.
    TQsSubSpec plainCopy;
    plainCopy.Assign(spec);
    EXPECT_EQ(plainCopy.GetQuotaSpec(), QString()) << "the copy takes what the source shows";
    EXPECT_EQ(plainCopy.GetCalcTypeField(), QString());

    spec->SetHasSetListingQuota(true);
    EXPECT_EQ(spec->GetImpType(), QStringLiteral("Listing"));
    EXPECT_EQ(spec->GetQuotaSpec(), QString::fromUtf8("土建"));
    EXPECT_EQ(spec->GetCalcType(), QStringLiteral("ct"));
    EXPECT_EQ(spec->GetListingCode(), QString()) << "never a listing code";

    TQsSubSpec flaggedCopy;
    flaggedCopy.Assign(spec);
    EXPECT_EQ(flaggedCopy.GetQuotaSpec(), QString::fromUtf8("土建"));
    EXPECT_EQ(flaggedCopy.GetCalcType(), QStringLiteral("ct"));
}

TEST_F(SubSpecTest, NewExpressionReachesTheSummedItem)
{
    TQsSubItem *item = AddQuota(Section, QStringLiteral("q"));
    AddSubSpec(item, QStringLiteral("4"));
    TQsSubSpec *spec = AddSubSpec(item, QStringLiteral("1"));
    // Calculated once first, so that the cleared flags checked below are the work of
    // SetCalcExpression and not just the state of new objects.
    Project.Calculate();
    ASSERT_TRUE(item->GetCalculated());

    spec->SetCalcExpression(QString::fromUtf8("2×3"));
    EXPECT_EQ(spec->StoredCalcExpression(), QStringLiteral("2*3"));
    EXPECT_EQ(spec->GetCalcExpression(), QStringLiteral("2*3"));
    EXPECT_FALSE(spec->GetCalculated());
    EXPECT_FALSE(item->GetCalculated());
    EXPECT_FALSE(Section->GetCalculated());
    Project.Calculate();
    // 4 + 2*3 = 10. The item's own expression is joined from the sub-specs' quantities, hence
    // "4+6" and not "4+2*3".
    EXPECT_DOUBLE_EQ(item->GetQuantity(), 10);
    EXPECT_EQ(item->GetCalcExpression(), QStringLiteral("4+6"));
}

TEST_F(SubSpecTest, CalculateOfACalculatedSubSpecAnswersZero)
{
    TQsSubItem *item = AddQuota(Section, QStringLiteral("q"));
    TQsSubSpec *spec = AddSubSpec(item, QStringLiteral("3"));
    // Unlike an item, a sub-spec answers 0 on a repeated call too, so its result can't tell
    // whether any work was done.
    EXPECT_EQ(spec->Calculate(), 0);
    EXPECT_TRUE(spec->GetCalculated());
    EXPECT_EQ(spec->Calculate(), 0);
    EXPECT_EQ(item->Calculate(), 0);
    EXPECT_EQ(item->Calculate(), 1) << "a calculated item answers 1";
}

TEST_F(SubSpecTest, SubSpecWaitsInThePoolForAnUncalculatedSymbol)
{
    TQsSubItem *item = AddQuota(Section, QStringLiteral("q"));
    TQsSubSpec *spec = AddSubSpec(item, QStringLiteral("a*2"));
    AddQuota(Section, QStringLiteral("a"), QStringLiteral("5"), QStringLiteral("a"));

    // The item defining "a" exists but is not calculated yet. The call still answers 0; the wait
    // shows in the stored error, the zero quantity and the place in the pool.
    EXPECT_EQ(spec->Calculate(), 0);
    EXPECT_EQ(spec->GetStoredError(), ceExprError);
    EXPECT_EQ(spec->GetQuantity(), 0);
    EXPECT_TRUE(Project.GetCalcPool()->Contains(spec));
    EXPECT_EQ(Project.AddToCalcPool(spec), -1) << "pooled once";

    Project.Calculate();
    EXPECT_TRUE(spec->GetCalculated());
    // Once "a" is 5, the pooled expression a*2 gives 10.
    EXPECT_DOUBLE_EQ(spec->GetQuantity(), 10);

    // A waiting sub-spec deleted before the pool is resolved leaves it.
    TQsSubSpec *waiting = AddSubSpec(item, QStringLiteral("nobody"));
    waiting->Calculate();
    ASSERT_TRUE(Project.GetCalcPool()->Contains(waiting));
    // Index 1 is the waiting sub-spec, as the one using "a" was added first. The item's sum
    // therefore stays at 10.
    item->Delete(1);
    EXPECT_EQ(Project.GetCalcPool()->Count(), 0);
    Project.Calculate();
    EXPECT_EQ(spec->CalcError(), ceCorrect);
    EXPECT_DOUBLE_EQ(item->GetQuantity(), 10);
    EXPECT_TRUE(item->GetCalculated());
}

TEST_F(SubSpecTest, SubSpecSymbolsAndUsesFollowTheirChanges)
{
    // a -> sub-spec (uses a, defines s) -> item (summed, defines t) -> user of t; and a user of s.
    TQsSubItem *a = AddQuota(Section, QStringLiteral("a"), QStringLiteral("2"), QStringLiteral("a"));
    TQsSubItem *item = AddQuota(Section, QStringLiteral("q"), QString(), QStringLiteral("t"));
    TQsSubSpec *spec = AddSubSpec(item, QStringLiteral("a*3"), QStringLiteral("s"));
    AddSubSpec(item, QStringLiteral("1"));
    TQsSubItem *usesT = AddQuota(Section, QStringLiteral("ut"), QStringLiteral("t+100"));
    TQsSubItem *usesS = AddQuota(Section, QStringLiteral("us"), QStringLiteral("s*10"));
    TQsSubItem *bystander = AddQuota(Section, QStringLiteral("b"), QStringLiteral("1"));
    Project.Calculate();
    // a*3 = 6 and the second sub-spec adds 1, so t = 7 and t+100 = 107, while s = 6 gives 60.
    ASSERT_DOUBLE_EQ(usesT->GetQuantity(), 107);
    ASSERT_DOUBLE_EQ(usesS->GetQuantity(), 60);

    a->SetCalcExpression(QStringLiteral("3"));
    EXPECT_FALSE(spec->GetCalculated());
    EXPECT_FALSE(item->GetCalculated()) << "the sub-spec's item follows it";
    EXPECT_FALSE(usesT->GetCalculated()) << "and the users of the item's symbol";
    EXPECT_FALSE(usesS->GetCalculated());
    // Only dependants are invalidated; an item that uses none of the changed symbols keeps its
    // result.
    EXPECT_TRUE(bystander->GetCalculated());
    Project.Calculate();
    // With a = 3 the sub-spec gives 9 and the item 10, hence 110 and 90.
    EXPECT_DOUBLE_EQ(usesT->GetQuantity(), 110);
    EXPECT_DOUBLE_EQ(usesS->GetQuantity(), 90);

    // Its own expression changed: both symbols' users hear of it.
    spec->SetCalcExpression(QStringLiteral("1"));
    EXPECT_FALSE(usesT->GetCalculated());
    EXPECT_FALSE(usesS->GetCalculated());
    Project.Calculate();
    EXPECT_DOUBLE_EQ(usesT->GetQuantity(), 102);
    EXPECT_DOUBLE_EQ(usesS->GetQuantity(), 10);

    // Deleted, it takes its symbol with it.
    item->Delete(0);
    EXPECT_EQ(Project.GetSymbolTable()->FindBySymbol(QStringLiteral("s")), nullptr);
    // The user of "s" must be invalidated by the deletion itself, or it would keep its old 10
    // instead of turning to an expression error.
    EXPECT_FALSE(usesS->GetCalculated());
    Project.Calculate();
    EXPECT_EQ(usesS->CalcError(), ceExprError);
    EXPECT_DOUBLE_EQ(usesT->GetQuantity(), 101);
}

TEST_F(SubSpecTest, QuantityIsRoundedAndANumberThatIsNoneDoesNotStick)
{
    // With -1, quantities keep one decimal place: 1.26 becomes 1.3.
    SetQtyDigits(Project, -1);
    TQsSubItem *item = AddQuota(Section, QStringLiteral("q"));
    TQsSubSpec *spec = AddSubSpec(item, QStringLiteral("1.26"));
    AddSubSpec(item, QStringLiteral("1.26"));
    Project.Calculate();
    EXPECT_DOUBLE_EQ(spec->GetQuantity(), 1.3);
    // Rounding comes before adding: 1.3 + 1.3 = 2.6, whereas the raw sum 2.52 would round to 2.5.
    EXPECT_DOUBLE_EQ(item->GetQuantity(), 2.6) << "the sum of the rounded sub-specs";

    // Infinity stands for a result that is no usable number. It reads back as 0 with ceNAN, and
    // the item reports that error without another calculation.
    spec->SetStoredValue(std::numeric_limits<double>::infinity());
    EXPECT_EQ(spec->GetQuantity(), 0);
    EXPECT_EQ(spec->CalcError(), ceNAN);
    EXPECT_EQ(item->CalcError(), ceNAN) << "the item reports its sub-spec's error";
}

} // namespace
