#include "unQsSymbolUses.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace {

QList<TObject *> Sorted(QList<TObject *> Users)
{
    std::sort(Users.begin(), Users.end());
    return Users;
}

// Many rows reading one symbol (a storey height read by every wall, say), some of them
// forgotten or moved to other symbols: the symbol's users stay exactly the rows that read it.
TEST(QsSymbolUseIndex, PopularSymbolKeepsExactlyItsUsers)
{
    std::vector<std::unique_ptr<TObject>> rows;
    for (int i = 0; i < 50; ++i)
        rows.push_back(std::make_unique<TObject>());
    TQsSymbolUseIndex index;
    QList<TObject *> expected;
    for (auto &row : rows) {
        index.SetUses(row.get(), {QStringLiteral("cg=3.3"), QStringLiteral("L1")});
        expected.append(row.get());
    }
    // Forget every third row, move every fifth one to another symbol.
    for (int i = 0; i < 50; ++i) {
        if (i % 3 == 0) {
            index.Forget(rows[size_t(i)].get());
            expected.removeOne(rows[size_t(i)].get());
        } else if (i % 5 == 0) {
            index.SetUses(rows[size_t(i)].get(), {QStringLiteral("L2")});
            expected.removeOne(rows[size_t(i)].get());
        }
    }
    EXPECT_EQ(Sorted(index.UsersOf(QStringLiteral("CG"))), Sorted(expected));
    EXPECT_EQ(Sorted(index.UsersOf(QStringLiteral("l1"))), Sorted(expected));
    EXPECT_EQ(index.UsersOf(QStringLiteral("L2")).size(), 6); // rows 5, 10, 20, 25, 35 and 40
    EXPECT_TRUE(index.Uses(rows[1].get(), QStringLiteral("cg")));
    EXPECT_FALSE(index.Uses(rows[5].get(), QStringLiteral("cg")));
    EXPECT_FALSE(index.Uses(rows[3].get(), QStringLiteral("L1")));
}

TEST(QsSymbolUseIndex, RepeatedReportsAndWaitingRows)
{
    TObject a;
    TObject b;
    TQsSymbolUseIndex index;
    // A name read twice counts once; reporting the same names again changes nothing.
    index.SetUses(&a, {QStringLiteral("X=1"), QStringLiteral("x=1"), QString()});
    index.SetUses(&a, {QStringLiteral("X")});
    EXPECT_EQ(index.UsersOf(QStringLiteral("X")), QList<TObject *>({&a}));
    index.SetUses(&b, {QStringLiteral("X")}, true);
    EXPECT_EQ(index.WaitingCount(), 1);
    index.SetUses(&b, {QStringLiteral("X")}, false);
    EXPECT_EQ(index.WaitingCount(), 0);
    index.SetUses(&b, {QStringLiteral("Y")}, true);
    index.Forget(&b);
    EXPECT_EQ(index.WaitingCount(), 0);
    EXPECT_TRUE(index.UsersOf(QStringLiteral("Y")).isEmpty());
    // No names at all: the row is no user any more.
    index.SetUses(&a, {});
    EXPECT_EQ(index.UserCount(), 0);
    EXPECT_TRUE(index.UsersOf(QStringLiteral("X")).isEmpty());
}

} // namespace
