/*
 * Checks the three levels of options: an item pairs a code with a text, an option holds items in
 * the order they were added, and a list holds options sorted by upper-cased name. Codes and texts
 * compare exactly, whereas option names ignore case. Refusals differ by level: an empty code or
 * name in a constructor raises an assertion failure, while adding to an option or a list reports
 * it through the return value. The last test covers the global list, which must not exist when it
 * begins.
 */
#include "tstCondSupport.h"
#include "unOption.h"
#include "unOptionItem.h"
#include "unOptionList.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

namespace {

const QString kItemUnit = QStringLiteral("CompanyPack/Pelmark/Condition/unOptionItem");

// Gives the names in their own spelling and in list order, so comparisons show the sorting as well
// as the content.
QStringList OptionNames(const TOptionList &list)
{
    QStringList names;
    for (int i = 0; i < list.Count(); ++i)
        names << list.GetOption(i)->GetName();
    return names;
}

// --- option items ---

TEST(OptionItem, CodeIsNeverEmpty)
{
    ExpectAssertion([] { TOptionItem item(QString(), QStringLiteral("门")); }, QStringLiteral("选项子项的编码不能为空"),
                    kItemUnit);

    TOptionItem item(QStringLiteral("M1"), QStringLiteral("门一"));
    // The refused change must leave the old code in place. A text, unlike a code, may be empty.
    ExpectAssertion([&] { item.SetCode(QString()); }, QStringLiteral("选项子项的编码不能为空"), kItemUnit);
    EXPECT_EQ(item.GetCode(), QStringLiteral("M1"));
    item.SetText(QString());
    EXPECT_EQ(item.GetText(), QString());
}

// --- options ---

TEST(Option, NameIsNeverEmpty)
{
    // The braces matter: with parentheses the line would declare a function, and no constructor
    // would run.
    ExpectAssertion([] { TOption option{QString()}; }, QStringLiteral("选项名称不能为空"),
                    QStringLiteral("CompanyPack/Pelmark/Condition/unOption"));
}

TEST(Option, AddItemRefusesEmptyAndRepeatedCodes)
{
    // The result is the new item's index, -1 for a repeated code or -2 for an empty one. A
    // repeated text is accepted, and " a" is not trimmed to "a".
    struct Row {
        const char *code;
        const char *text;
        int expected;
    };
    // Run in order against one option: codes compare exactly, case included.
    const Row rows[] = {
        {"", "空", -2},
        {"a", "甲", 0},
        {"a", "又一个甲", -1},
        {"A", "大甲", 1},
        {"b", "甲", 2},
        {" a", "带空格", 3},
    };
    TOption option(QStringLiteral("门名称列表"));
    for (const Row &row : rows)
        EXPECT_EQ(option.AddItem(QString::fromUtf8(row.code), QString::fromUtf8(row.text)), row.expected)
            << "code '" << row.code << "'";
    // Two of the six rows are refused, which leaves four items. The repeated code "a" must not
    // have replaced the first text either.
    EXPECT_EQ(option.Count(), 4);
    EXPECT_EQ(option.TextOf(QStringLiteral("a")), QStringLiteral("甲"));
}

TEST(Option, LookUpByCodeAndByText)
{
    TOption option(QStringLiteral("单位列表"));
    option.AddItem(QStringLiteral("m"), QStringLiteral("米"));
    option.AddItem(QStringLiteral("M"), QStringLiteral("Meter"));
    option.AddItem(QStringLiteral("m2"), QStringLiteral("米"));

    struct Row {
        const char *code;
        int index;
        const char *text;
    };
    // A code that differs only in case is another code: "M2" is not found although "m2" is. A miss
    // gives -1 as index and an empty text.
    const Row byCode[] = {
        {"m", 0, "米"}, {"M", 1, "Meter"}, {"m2", 2, "米"}, {"M2", -1, ""}, {"", -1, ""}, {"x", -1, ""},
    };
    for (const Row &row : byCode) {
        EXPECT_EQ(option.IndexOfCode(QString::fromUtf8(row.code)), row.index) << row.code;
        EXPECT_EQ(option.TextOf(QString::fromUtf8(row.code)), QString::fromUtf8(row.text)) << row.code;
    }

    // The first item of a text wins; texts compare exactly as well.
    EXPECT_EQ(option.CodeOf(QStringLiteral("米")), QStringLiteral("m"));
    EXPECT_EQ(option.CodeOf(QStringLiteral("Meter")), QStringLiteral("M"));
    // A miss gives an empty code. As no item can have an empty code, that result is unambiguous
    // here, unlike an empty result of TextOf.
    EXPECT_EQ(option.CodeOf(QStringLiteral("meter")), QString());
    EXPECT_EQ(option.CodeOf(QString()), QString());
}

TEST(Option, ListsAppendAndItemsGo)
{
    TOption option(QStringLiteral("建筑类别"));
    option.AddItem(QStringLiteral("1"), QStringLiteral("住宅"));
    option.AddItem(QStringLiteral("2"), QStringLiteral("办公"));
    option.AddItem(QStringLiteral("3"), QStringLiteral("厂房"));

    QStringList codes{QStringLiteral("已有")};
    // The result is the length of the whole list after appending, 1 + 3 = 4, not the number of
    // codes added.
    EXPECT_EQ(option.GetCodes(codes), 4);
    EXPECT_EQ(codes, QStringList({"已有", "1", "2", "3"}));
    QStringList texts;
    EXPECT_EQ(option.GetTexts(texts), 3);
    EXPECT_EQ(texts, QStringList({"住宅", "办公", "厂房"}));

    EXPECT_EQ(option.GetItem(2)->GetText(), QStringLiteral("厂房"));
    // An option throws for an index out of range, whereas GetOption of a list returns null.
    EXPECT_THROW(option.GetItem(3), EListError);
    EXPECT_THROW(option.GetItem(-1), EListError);

    option.DeleteItem(QStringLiteral("2"));
    // Unknown and empty codes are ignored, so only the item with code "2" goes.
    option.DeleteItem(QStringLiteral("9"));
    option.DeleteItem(QString());
    texts.clear();
    option.GetTexts(texts);
    EXPECT_EQ(texts, QStringList({"住宅", "厂房"}));

    option.Clear();
    EXPECT_EQ(option.Count(), 0);
    // Clearing also frees the codes for reuse: "1" is accepted again and gets index 0.
    EXPECT_EQ(option.AddItem(QStringLiteral("1"), QStringLiteral("住宅")), 0);
}

// --- option lists ---

TEST(OptionList, KeepsOptionsSortedByUpperCasedName)
{
    TOptionList list;
    EXPECT_EQ(list.GetName(), QString());
    EXPECT_EQ(list.IndexOfOption(QStringLiteral("beta")), -1);
    ASSERT_NE(list.CreateOption(QStringLiteral("beta")), nullptr);
    ASSERT_NE(list.CreateOption(QStringLiteral("Alpha")), nullptr);
    ASSERT_NE(list.CreateOption(QStringLiteral("gamma")), nullptr);
    EXPECT_EQ(OptionNames(list), QStringList({"Alpha", "beta", "gamma"}));

    TOption *alpha = list.FindOption(QStringLiteral("ALPHA"));
    ASSERT_NE(alpha, nullptr);
    EXPECT_EQ(alpha->GetName(), QStringLiteral("Alpha"));
    // Names that differ only in case count as the same, so "alpha" collides with "Alpha".
    // CreateOption refuses it with null, as it does an empty name.
    EXPECT_EQ(list.CreateOption(QStringLiteral("alpha")), nullptr);
    EXPECT_EQ(list.CreateOption(QString()), nullptr);
    EXPECT_EQ(list.FindOption(QStringLiteral("delta")), nullptr);
    EXPECT_EQ(list.Count(), 3);
}

TEST(OptionList, FindsEveryNameByBisection)
{
    // Chinese names, Latin names and names that differ only in case, added out of order.
    const QStringList names = {"门名称列表", "zeta",   "单位列表", "Beta",   "编制类型", "a",
                               "定额专业编号", "中文输入法", "b2",    "建筑类别", "_x",   "楼层性质列表"};
    TOptionList list;
    for (const QString &name : names)
        ASSERT_NE(list.CreateOption(name), nullptr) << name.toStdString();

    // The order must hold for the upper-cased names, not for the spelling shown. It matters for
    // "_x": the underscore sorts after the capitals but before the small letters, so it belongs
    // behind "zeta" here.
    QStringList keys;
    for (const QString &name : OptionNames(list))
        keys << name.toUpper();
    QStringList sorted = keys;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(keys, sorted);

    for (const QString &name : names) {
        // Looking up the lower-cased name must lead back to the option in its original spelling,
        // wherever it stands in the list.
        const int index = list.IndexOfOption(name.toLower());
        ASSERT_GE(index, 0) << name.toStdString();
        EXPECT_EQ(list.GetOption(index)->GetName(), name);
    }
    EXPECT_EQ(list.IndexOfOption(QStringLiteral("不存在")), -1);
    EXPECT_EQ(list.IndexOfOption(QString()), -1);
}

TEST(OptionList, AddOptionTakesOverOnlyWhatItAccepts)
{
    TOptionList list;
    list.CreateOption(QStringLiteral("b"));
    list.CreateOption(QStringLiteral("d"));

    auto c = std::make_unique<TOption>(QStringLiteral("C"));
    // Taken beforehand, because a successful AddOption empties the caller's pointer. "C" sorts
    // between "b" and "d", so it gets index 1.
    const TOption *added = c.get();
    EXPECT_EQ(list.AddOption(c), 1);
    EXPECT_EQ(c, nullptr);
    EXPECT_EQ(list.GetOption(1), added);

    // A key already present: the caller keeps the option.
    auto again = std::make_unique<TOption>(QStringLiteral("D"));
    again->AddItem(QStringLiteral("1"), QStringLiteral("x"));
    // "D" has the same key as "d". The pointer stays filled, and the option keeps its item.
    EXPECT_EQ(list.AddOption(again), -1);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->Count(), 1);

    std::unique_ptr<TOption> none;
    EXPECT_EQ(list.AddOption(none), -1);
    EXPECT_EQ(OptionNames(list), QStringList({"b", "C", "d"}));
}

TEST(OptionList, DeleteByNameOrIndex)
{
    TOptionList list;
    for (const char *name : {"a", "b", "c", "d"})
        list.CreateOption(QString::fromLatin1(name));
    // "B" removes b regardless of case and "x" matches nothing. Index 0 then removes a, and 5 and
    // -1 are ignored, leaving c and d.
    list.DeleteOption(QStringLiteral("B"));
    list.DeleteOption(QStringLiteral("x"));
    list.DeleteOption(0);
    list.DeleteOption(5);
    list.DeleteOption(-1);
    EXPECT_EQ(OptionNames(list), QStringList({"c", "d"}));
    EXPECT_EQ(list.GetOption(2), nullptr);
    EXPECT_EQ(list.GetOption(-1), nullptr);
    list.Clear();
    EXPECT_EQ(list.Count(), 0);
    EXPECT_EQ(list.FindOption(QStringLiteral("c")), nullptr);
}

TEST(OptionList, GlobalListLivesBetweenCreateAndFree)
{
    // Needs a clean start: a global list left by an earlier test would make this fail at once.
    ASSERT_EQ(GlobalOptionList, nullptr);
    TOptionList *list = CreateGlobalOptionList();
    EXPECT_EQ(GlobalOptionList, list);
    list->CreateOption(QStringLiteral("建筑类别"));

    // A second start-up begins from an empty list.
    TOptionList *again = CreateGlobalOptionList();
    EXPECT_EQ(GlobalOptionList, again);
    EXPECT_EQ(again->Count(), 0);

    FreeGlobalOptionList();
    EXPECT_EQ(GlobalOptionList, nullptr);
    // Freeing again when there is no list must do nothing, so shutting down twice does no harm.
    FreeGlobalOptionList();
    EXPECT_EQ(GlobalOptionList, nullptr);
}

} // namespace
