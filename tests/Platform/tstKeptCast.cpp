#include "unKeptCast.h"

#include <gtest/gtest.h>

namespace {

struct TBase
{
    virtual ~TBase() = default;
    int Tag = 0;
};
struct IFirst
{
    virtual ~IFirst() = default;
    virtual int First() const = 0;
};
struct ISecond
{
    virtual ~ISecond() = default;
    virtual int Second() const = 0;
};
struct TBoth : TBase, IFirst, ISecond
{
    int First() const override { return 1; }
    int Second() const override { return 2; }
};
// The interfaces in the other order: the same cast lands at another distance.
struct TReversed : ISecond, IFirst, TBase
{
    int First() const override { return 10; }
    int Second() const override { return 20; }
};
struct TOnlyFirst : TBase, IFirst
{
    int First() const override { return 100; }
};
// The base twice: each copy reaches the interface at its own distance.
struct TLeft : TBase, IFirst
{
    int First() const override { return 1000; }
};
struct TRight : TBase
{
};
struct TTwice : TLeft, TRight
{
};

} // namespace

// Asked again and again in turn for objects of classes that place their bases differently,
// the kept answers are those of dynamic_cast, null ones included.
TEST(KeptCast, AnswersAsDynamicCastForEveryClass)
{
    TBoth both;
    TReversed reversed;
    TOnlyFirst onlyFirst;
    TTwice twice;
    TBase *objects[] = {&both, &reversed, &onlyFirst, static_cast<TLeft *>(&twice), static_cast<TRight *>(&twice)};
    for (int round = 0; round < 3; ++round) {
        for (TBase *object : objects) {
            EXPECT_EQ(KeptCast<IFirst>(object), dynamic_cast<IFirst *>(object));
            EXPECT_EQ(KeptCast<ISecond>(object), dynamic_cast<ISecond *>(object));
            const TBase *constant = object;
            EXPECT_EQ(KeptCast<const IFirst>(constant), dynamic_cast<const IFirst *>(constant));
        }
    }
    EXPECT_EQ(KeptCast<IFirst>(static_cast<TBase *>(&reversed))->First(), 10);
    EXPECT_EQ(KeptCast<ISecond>(static_cast<TBase *>(&both))->Second(), 2);
    EXPECT_EQ(KeptCast<IFirst>(static_cast<TBase *>(nullptr)), nullptr);
}
