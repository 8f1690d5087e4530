#include "tstQsSymbolFixture.h"
#include "unQsError.h"

#include <gtest/gtest.h>

namespace {

const QString A = QStringLiteral("a");
const QString B = QStringLiteral("b");
const QString C = QStringLiteral("c");
const QString D = QStringLiteral("d");

} // namespace

// ---- Waiting and resolving --------------------------------------------------------------

TEST(QsCalcPool, AnItemWaitsUntilTheItemItUsesIsCalculated)
{
    TTestCalcProject project;
    TTestCalcItem *c = project.AddItem(C, 1, {QStringLiteral("D")});
    TTestCalcItem *d = project.AddItem(D, 10);
    bool waitedWhileDCalculated = false;
    d->AfterCalculate = [&](TTestCalcItem *) { waitedWhileDCalculated = project.Pool().Contains(c); };

    EXPECT_EQ(project.CalculateAll(), 0);
    EXPECT_TRUE(waitedWhileDCalculated) << "C entered the pool during the project's pass";
    EXPECT_TRUE(c->GetCalculated());
    EXPECT_EQ(c->GetQuantity(), 11);
    EXPECT_EQ(c->CalculateCalls, 2) << "once in the project's pass, once in the first pool pass";
    EXPECT_EQ(project.Pool().Count(), 0);
}

TEST(QsCalcPool, AChainOfWaitsIsResolvedInLaterPasses)
{
    // Each pass goes from the last pooled item to the first; here each item waits on the
    // one pooled before it, so every pass completes just one of them.
    TTestCalcProject project;
    TTestCalcItem *r = project.AddItem(QStringLiteral("r"), 1, {QStringLiteral("s")});
    TTestCalcItem *q = project.AddItem(QStringLiteral("q"), 1, {QStringLiteral("r")});
    TTestCalcItem *p = project.AddItem(QStringLiteral("p"), 1, {QStringLiteral("q")});
    project.AddItem(QStringLiteral("s"), 1);

    EXPECT_EQ(project.CalculateAll(), 0);
    EXPECT_EQ(p->GetQuantity(), 4);
    EXPECT_EQ(r->CalculateCalls, 2);
    EXPECT_EQ(q->CalculateCalls, 3);
    EXPECT_EQ(p->CalculateCalls, 4);
    EXPECT_EQ(project.Pool().Count(), 0);
}

TEST(QsCalcPool, WhatCannotBeResolvedEndsTheRetriesAndLeavesThePool)
{
    struct TCase
    {
        const char *Name;
        // Symbol, base, used symbols; in tree order.
        std::vector<std::tuple<QString, double, QStringList>> Items;
        // Which items end calculated.
        std::vector<bool> Calculated;
        int Resolved;
    } const cases[] = {
        {"two items that use each other", {{A, 1, {B}}, {B, 1, {A}}}, {false, false}, -1},
        {"a circle of three", {{A, 1, {C}}, {B, 1, {A}}, {C, 1, {B}}}, {false, false, false}, -1},
        {"an item that uses itself", {{A, 1, {A}}}, {false}, -1},
        {"a symbol nobody defines", {{A, 1, {QStringLiteral("nobody")}}}, {false}, -1},
        {"a circle beside an item that can wait",
         {{A, 1, {B}}, {B, 1, {A}}, {C, 1, {D}}, {D, 1, {}}},
         {false, false, true, true},
         -1},
        {"an item that uses a circle", {{A, 1, {B}}, {B, 1, {A}}, {C, 1, {A}}}, {false, false, false}, -1},
        {"nothing waits", {{A, 1, {}}, {B, 1, {A}}}, {true, true}, 0},
    };
    for (const TCase &c : cases) {
        TTestCalcProject project;
        std::vector<TTestCalcItem *> items;
        for (const auto &[symbol, base, uses] : c.Items)
            items.push_back(project.AddItem(symbol, base, uses));

        EXPECT_EQ(project.CalculateAll(), c.Resolved) << c.Name;
        EXPECT_EQ(project.Pool().Count(), 0) << c.Name << ": the pool is emptied";
        for (size_t i = 0; i < items.size(); ++i) {
            EXPECT_EQ(items[i]->GetCalculated(), c.Calculated[i]) << c.Name << ", item " << i;
            // Each item that can never be calculated is tried in the project's pass and
            // in one pool pass per change of the pool, never more.
            EXPECT_LE(items[i]->CalculateCalls, 3) << c.Name << ", item " << i;
        }
    }
}

TEST(QsCalcPool, AnItemPooledDuringAPassWaitsForTheNextPass)
{
    TTestCalcProject project;
    TTestCalcItem *late = project.AddItem(QStringLiteral("late"), 2, {QStringLiteral("y")});
    TTestCalcItem *x = project.AddItem(QStringLiteral("x"), 1, {QStringLiteral("y")});
    TTestCalcItem *y = project.AddItem(QStringLiteral("y"), 1);
    // Once calculated in the pool, x pools late from inside the pass.
    int pooledAt = -2;
    int callsOfLateInThatPass = -1;
    x->AfterCalculate = [&](TTestCalcItem *self) {
        if (!self->GetCalculated())
            return;
        pooledAt = project.AddToCalcPool(late);
        callsOfLateInThatPass = late->CalculateCalls;
    };

    // A project pass that leaves late out: x waits for y.
    x->Calculate();
    y->Calculate();
    ASSERT_EQ(project.Pool().Count(), 1);
    // The pass removes x and adds late: the count stays, the added flag asks for a pass.
    EXPECT_EQ(project.Pool().Resolve(), 0);
    EXPECT_EQ(pooledAt, 1) << "appended behind the items of the pass";
    EXPECT_EQ(callsOfLateInThatPass, 0);
    EXPECT_TRUE(late->GetCalculated());
    EXPECT_EQ(late->GetQuantity(), 3);
    EXPECT_EQ(late->CalculateCalls, 1) << "not tried in the pass that pooled it";
}

TEST(QsCalcPool, ACalculationMayChangeThePoolUnderThePass)
{
    TTestCalcProject project;
    TTestCalcItem *first = project.AddItem(QStringLiteral("f"), 1, {QStringLiteral("z")});
    TTestCalcItem *second = project.AddItem(QStringLiteral("s"), 1, {QStringLiteral("z")});
    project.AddItem(QStringLiteral("z"), 1);
    // second, calculated first in the pass, takes first out of the pool: the pool is
    // then shorter than the index the pass stands at.
    second->AfterCalculate = [&](TTestCalcItem *self) {
        if (self->GetCalculated())
            project.Pool().Remove(first);
    };
    EXPECT_EQ(project.CalculateAll(), 0);
    EXPECT_EQ(project.Pool().Count(), 0);
    EXPECT_TRUE(second->GetCalculated());
    EXPECT_FALSE(first->GetCalculated()) << "taken out before its turn";
}

// ---- The list ---------------------------------------------------------------------------

TEST(QsCalcPool, TheListNeverOwnsAndOnlyAddSetsTheFlag)
{
    TQsCalcPool pool;
    TTestNode one, two, three;
    EXPECT_EQ(pool.Resolve(), 0) << "an empty pool";

    pool.Insert(0, &one);
    EXPECT_FALSE(pool.GetAdded());
    EXPECT_EQ(pool.Add(&two), 1);
    EXPECT_TRUE(pool.GetAdded());
    EXPECT_EQ(pool.AddUnique(&two), -1);
    EXPECT_EQ(pool.AddUnique(&three), 2);
    EXPECT_EQ(pool.Add(&three), 3) << "Add itself takes an item twice";
    EXPECT_EQ(pool.Remove(&three), 2);
    EXPECT_TRUE(pool.Contains(&three)) << "still there once";
    EXPECT_EQ(pool.IndexOf(&three), 2);
    EXPECT_EQ(pool.Extract(&three), &three);
    EXPECT_FALSE(pool.Contains(&three));
    EXPECT_EQ(pool.Extract(&three), nullptr);
    EXPECT_EQ(pool.IndexOf(&three), -1);

    pool.Move(1, 0);
    EXPECT_EQ(pool.GetItem(0), &two);
    EXPECT_EQ(pool.GetItem(2), nullptr);
    EXPECT_EQ(pool.GetItem(-1), nullptr);
    pool.Sort({QStringLiteral("Code")}, {false});
    EXPECT_EQ(pool.GetItem(0), &two) << "Sort does nothing";
    pool.Delete(0);
    EXPECT_EQ(pool.GetItem(0), &one);
    EXPECT_FALSE(pool.Contains(&two));

    EXPECT_THROW(pool.Insert(2, &two), EListError);
    EXPECT_THROW(pool.Delete(1), EListError);
    EXPECT_THROW(pool.Move(0, 1), EListError);

    // What cannot be calculated at all stays until the pass without change.
    EXPECT_EQ(pool.Resolve(), -1);
    EXPECT_EQ(pool.Count(), 0);
    EXPECT_FALSE(pool.Contains(&one));
}

TEST(QsCalcPool, TheProjectPoolsAnItemOnce)
{
    TTestCalcProject project;
    TTestCalcItem *item = project.AddItem(A, 1, {B});
    EXPECT_EQ(project.AddToCalcPool(item), 0);
    EXPECT_EQ(project.AddToCalcPool(item), -1);
    EXPECT_EQ(project.Pool().Count(), 1);
}
