/*
 * Checks conditions and condition sets: the texts offered from the global option list, access to
 * properties by name, the operations of a set by name, and those by index or pointer. Two
 * subclasses upper-case their values, which makes it visible whether a write passed through the
 * virtual setter and whether a set used its own factory. The option list is global state, so the
 * fixture frees it after each of its tests. Failed assertions inside the tested classes are caught
 * and compared by ExpectAssertion.
 */
#include "tstCondSupport.h"
#include "unCond.h"
#include "unCondSet.h"
#include "unEditProps.h"
#include "unOptionList.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// ExpectAssertion accepts this path anywhere in the message, whereas kNotACond must stand at its
// start.
const QString kSetUnit = QStringLiteral("CompanyPack/Pelmark/Condition/unCondSet");
const QString kNotACond = QStringLiteral("子项必须是TCond或它的派生类！");

// A condition that keeps its values upper-cased, to show that every way of writing Value
// goes through SetValue.
class TUpperCond : public TCond
{
    Q_GADGET
    QS_GADGET_META
public:
    // Storing is left to the base setter; only the text passed on differs, so "frame" is kept as
    // "FRAME".
    void SetValue(const QString &Value) override { TCond::SetValue(Value.toUpper()); }
};

class TUpperCondSet : public TCondSet
{
public:
    using TCondSet::TCondSet;
    // AddCond and Assign are expected to get their conditions from here, which is why values in
    // such a set come back upper-cased.
    std::unique_ptr<TCond> NewCond() const override { return std::make_unique<TUpperCond>(); }
};

// Not a condition: a condition set refuses it.
class TOther : public TObject
{
    Q_GADGET
    QS_GADGET_META
};

// The caller owns the result until a set takes it over. The default value is left unset.
TCond *NewCond(const QString &name, const QString &value)
{
    auto *cond = new TCond;
    cond->SetName(name);
    cond->SetValue(value);
    return cond;
}

QStringList CondNames(const TCondSet &set)
{
    QStringList names;
    for (int i = 0; i < set.Count(); ++i)
        names << set.GetCondName(i);
    return names;
}

// --- the values a condition offers ---

class CondOptions : public ::testing::Test
{
protected:
    // Runs after a failed ASSERT as well, so a list left behind cannot upset a later test that
    // expects the global pointer to be null.
    void TearDown() override { FreeGlobalOptionList(); }

    // Dereferences GlobalOptionList, so CreateGlobalOptionList must have run first. The second
    // option stays without items to cover an option that exists but has nothing to offer.
    static void FillStructures()
    {
        TOption *option = GlobalOptionList->CreateOption(QStringLiteral("结构"));
        option->AddItem(QStringLiteral("1"), QStringLiteral("框架"));
        option->AddItem(QStringLiteral("2"), QStringLiteral("砖混"));
        GlobalOptionList->CreateOption(QStringLiteral("空选项"));
    }
};

TEST_F(CondOptions, OffersTheTextsOfTheOptionOfItsName)
{
    struct Row {
        const char *condName;
        QStringList expected;
        int count; // the list's count when the option exists, else 0
    };
    // The texts are appended to the one entry already there, and the result is the length of the
    // whole list: 1 + 2 = 3. An option without items gives 1, while a missing option gives 0
    // although the list still holds its entry.
    const Row rows[] = {
        {"结构", {"已有", "框架", "砖混"}, 3},
        {"空选项", {"已有"}, 1},
        {"楼层", {"已有"}, 0},
        {"", {"已有"}, 0},
    };
    CreateGlobalOptionList();
    FillStructures();
    for (const Row &row : rows) {
        TCond cond;
        cond.SetName(QString::fromUtf8(row.condName));
        QStringList list{QStringLiteral("已有")};
        EXPECT_EQ(cond.GetOptionTexts(list), row.count) << row.condName;
        EXPECT_EQ(list, row.expected) << row.condName;
    }
}

TEST_F(CondOptions, OffersNothingBeforeStartUpOrAfterShutDown)
{
    // One condition is asked in all three phases, so it has to look at the global list on each
    // call instead of remembering an earlier answer.
    TCond cond;
    cond.SetName(QStringLiteral("结构"));
    QStringList list;
    ASSERT_EQ(GlobalOptionList, nullptr);
    EXPECT_EQ(cond.GetOptionTexts(list), 0);

    CreateGlobalOptionList();
    FillStructures();
    EXPECT_EQ(cond.GetOptionTexts(list), 2);

    FreeGlobalOptionList();
    // GetOptionTexts appends and does not clear, so the two texts from the call above would
    // otherwise still be there and isEmpty would fail.
    list.clear();
    EXPECT_EQ(cond.GetOptionTexts(list), 0);
    EXPECT_TRUE(list.isEmpty());
}

// --- property access ---

TEST(CondProps, ReadsAndWritesThePublishedTexts)
{
    TCond cond;
    // The calls go through the interface, with names in varying case: 0 reports success and 1 an
    // unknown property.
    IPropAccess &access = cond;
    EXPECT_EQ(access.SetPropValue(QStringLiteral("name"), QStringLiteral("结构")), 0);
    EXPECT_EQ(access.SetPropValue(QStringLiteral("VALUE"), QStringLiteral("框架")), 0);
    // An integer written to a text property is converted, so 5 is read back as "5".
    EXPECT_EQ(access.SetPropValue(QStringLiteral("DefValue"), 5), 0);
    EXPECT_EQ(cond.GetName(), QStringLiteral("结构"));
    EXPECT_EQ(cond.GetValue(), QStringLiteral("框架"));
    EXPECT_EQ(cond.GetDefValue(), QStringLiteral("5"));

    QVariant value;
    EXPECT_EQ(access.GetPropValue(QStringLiteral("value"), value), 0);
    EXPECT_EQ(value.metaType().id(), QMetaType::QString);
    EXPECT_EQ(value.toString(), QStringLiteral("框架"));
    EXPECT_EQ(access.GetPropEditValue(QStringLiteral("Name"), value), 0);
    EXPECT_EQ(value.toString(), QStringLiteral("结构"));

    // The variant still holds the text of the previous read; a failed read has to leave it invalid
    // instead of showing that old value.
    EXPECT_EQ(access.GetPropValue(QStringLiteral("Code"), value), 1);
    EXPECT_FALSE(value.isValid());
    EXPECT_EQ(access.SetPropValue(QStringLiteral("Code"), QStringLiteral("x")), 1);
    EXPECT_TRUE(access.HasProperty(QStringLiteral("defvalue")));
    EXPECT_FALSE(access.HasProperty(QString()));
    EXPECT_FALSE(access.HasProperty(QStringLiteral("Text")));
}

TEST(CondProps, DescribesItsProperties)
{
    TCond cond;
    TPropDesc info;
    // The lookup ignores case, but the description carries the published spelling, "Value".
    cond.GetPropInfo(QStringLiteral("value"), info);
    EXPECT_EQ(info.Name, QStringLiteral("Value"));
    EXPECT_EQ(info.Kind, tkUString);
    EXPECT_EQ(info.TypeName, QStringLiteral("UnicodeString"));
    EXPECT_FALSE(info.ReadOnly);

    // The same record is reused, so an empty name shows that an unknown property clears what the
    // previous call filled in.
    cond.GetPropInfo(QStringLiteral("Missing"), info);
    EXPECT_EQ(info.Name, QString());

    // Unicode texts are not among the kinds a property editor lists.
    TEPropertyList list;
    EXPECT_EQ(cond.GetPropertyList(list), 0);
    EXPECT_TRUE(list.isEmpty());
}

TEST(CondProps, ValueIsWrittenThroughTheVirtualSetter)
{
    TUpperCond cond;
    // Two routes by name are tried, the object's own SetPropValue and the free function
    // SetStrPropByName; both must end in the overridden setter.
    EXPECT_EQ(cond.SetPropValue(QStringLiteral("Value"), QStringLiteral("frame")), 0);
    EXPECT_EQ(cond.GetValue(), QStringLiteral("FRAME"));
    EXPECT_TRUE(SetStrPropByName(&cond, QStringLiteral("value"), QStringLiteral("brick")));
    EXPECT_EQ(cond.GetValue(), QStringLiteral("BRICK"));

    TCond plain;
    plain.SetName(QStringLiteral("n"));
    plain.SetValue(QStringLiteral("low"));
    plain.SetDefValue(QStringLiteral("d"));
    // Assign has to use the setter too: "low" arrives as "LOW", while the name and the default are
    // copied unchanged.
    cond.Assign(&plain);
    EXPECT_EQ(cond.GetName(), QStringLiteral("n"));
    EXPECT_EQ(cond.GetValue(), QStringLiteral("LOW"));
    EXPECT_EQ(cond.GetDefValue(), QStringLiteral("d"));

    TOther other;
    // A source of another class, or null, is ignored without an error, and the earlier values
    // stay.
    cond.Assign(&other);
    cond.Assign(nullptr);
    EXPECT_EQ(cond.GetName(), QStringLiteral("n"));
}

// --- condition sets ---

TEST(CondSet, AddAndInsertKeepNamesUnique)
{
    struct Row {
        // The marker -2 selects AddCond and is not passed on as an index; -1 is passed on and
        // tests an insert below the range.
        int index; // -2: AddCond
        const char *name;
        int expected;
    };
    // Run in order against one set.
    const Row rows[] = {
        {-2, "结构", 0},
        {-2, "楼层", 1},
        {99, "a", 2},     // beyond the end: appends
        {-1, "b", 3},     // below 0: appends
        {4, "c", 4},      // at Count: appends
        {0, "first", 0},
        {2, "middle", 2},
        {-2, "结构", -1}, // the name exists
        {0, "楼层", -1},
        {-2, "Floor", 7},
        {-2, "floor", 8}, // names compare exactly
    };
    TCondSet set(QStringLiteral("PreCond"), QStringLiteral("精度条件"));
    for (const Row &row : rows) {
        const QString name = QString::fromUtf8(row.name);
        const int result = row.index == -2 ? set.AddCond(name, QString(), QString())
                                           : set.InsertCond(row.index, name, QString(), QString());
        EXPECT_EQ(result, row.expected) << row.name;
    }
    // The first five rows give 结构, 楼层, a, b, c. Then "first" goes to 0 and "middle" to 2, ahead of
    // 楼层. The two refused names change nothing, so the last two rows land at 7 and 8.
    EXPECT_EQ(CondNames(set), QStringList({"first", "结构", "middle", "楼层", "a", "b", "c", "Floor", "floor"}));
    EXPECT_EQ(set.IndexOfCond(QStringLiteral("floor")), 8);
    EXPECT_EQ(set.IndexOfCond(QStringLiteral("FLOOR")), -1);
}

TEST(CondSet, ReadsConditionsByNameAndIndex)
{
    TUpperCondSet set;
    set.AddCond(QStringLiteral("结构"), QStringLiteral("frame"), QStringLiteral("brick"));
    set.AddCond(QStringLiteral("空"), QString(), QStringLiteral("x"));

    // AddCond writes the value through the condition's own setter.
    EXPECT_EQ(set.GetValue(QStringLiteral("结构")), QStringLiteral("FRAME"));
    // Only Value passes through the upper-casing setter, so the default keeps its case.
    EXPECT_EQ(set.GetDefValue(QStringLiteral("结构")), QStringLiteral("brick"));
    // A missing name reads as an empty text, just like a condition whose value is empty; the
    // result alone does not tell them apart.
    EXPECT_EQ(set.GetValue(QStringLiteral("无")), QString());
    EXPECT_EQ(set.GetDefValue(QStringLiteral("无")), QString());

    struct Row {
        int index;
        const char *name;
        const char *value;
        const char *text;
    };
    // Index 2 equals Count and -1 lies below the range. Both give an entirely empty text, whereas
    // an existing condition with an empty value still gives its name and the equals sign.
    const Row rows[] = {
        {0, "结构", "FRAME", "结构=FRAME"},
        {1, "空", "", "空="},
        {2, "", "", ""},
        {-1, "", "", ""},
    };
    for (const Row &row : rows) {
        EXPECT_EQ(set.GetCondName(row.index), QString::fromUtf8(row.name)) << row.index;
        EXPECT_EQ(set.GetCondValue(row.index), QString::fromUtf8(row.value)) << row.index;
        EXPECT_EQ(set.GetCondText(row.index), QString::fromUtf8(row.text)) << row.index;
    }

    EXPECT_TRUE(set.SetValue(QStringLiteral("空"), QStringLiteral("y")));
    EXPECT_EQ(set.GetValue(QStringLiteral("空")), QStringLiteral("Y"));
    // Writing to an unknown name reports false and adds no condition, so the count stays at 2.
    EXPECT_FALSE(set.SetValue(QStringLiteral("无"), QStringLiteral("y")));
    EXPECT_EQ(set.Count(), 2);

    // The reset writes through the setter as well: the default "brick" becomes the value "BRICK",
    // hence the toUpper in the comparison.
    set.ResetToDefaults();
    for (const char *name : {"结构", "空"})
        EXPECT_EQ(set.GetValue(QString::fromUtf8(name)), set.GetDefValue(QString::fromUtf8(name)).toUpper()) << name;

    // Deleting a name that is not there is silently ignored.
    set.DeleteCond(QStringLiteral("无"));
    set.DeleteCond(QStringLiteral("结构"));
    EXPECT_EQ(CondNames(set), QStringList({"空"}));
}

TEST(CondSet, ResetToDefaultsGivesEveryDefault)
{
    TCondSet set;
    set.AddCond(QStringLiteral("ClassName"), QStringLiteral("TQsSubItem"), QString());
    set.AddCond(QStringLiteral("UnitName"), QStringLiteral("m3"), QStringLiteral("m2"));
    set.AddCond(QStringLiteral("结构"), QString(), QStringLiteral("框架"));
    // The first condition has an empty default, which must still overwrite "TQsSubItem"; an empty
    // default is not treated as a missing one.
    set.ResetToDefaults();
    for (int i = 0; i < set.Count(); ++i)
        EXPECT_EQ(set.GetValue(set.GetCondName(i)), set.GetDefValue(set.GetCondName(i))) << i;
    EXPECT_EQ(CondTexts(set), QStringList({"ClassName=", "UnitName=m2", "结构=框架"}));
}

TEST(CondSet, AssignMakesAnIndependentCopy)
{
    TCondSet source(QStringLiteral("PreCond"), QStringLiteral("精度条件"));
    source.AddCond(QStringLiteral("ClassName"), QStringLiteral("TQsSubItem"), QStringLiteral("d1"));
    source.AddCond(QStringLiteral("UnitName"), QStringLiteral("m"), QStringLiteral("d2"));

    // The target starts with another code, another name and a condition of its own, so the checks
    // below fail if Assign merges instead of replacing.
    TUpperCondSet copy(QStringLiteral("Color"), QStringLiteral("颜色"));
    copy.AddCond(QStringLiteral("旧"), QStringLiteral("x"), QString());
    copy.Assign(&source);

    EXPECT_EQ(copy.GetCode(), QStringLiteral("PreCond"));
    EXPECT_EQ(copy.GetName(), QStringLiteral("精度条件"));
    // The copies come from the set's own factory.
    EXPECT_EQ(CondTexts(copy), QStringList({"ClassName=TQSSUBITEM", "UnitName=M"}));
    EXPECT_EQ(copy.GetDefValue(QStringLiteral("UnitName")), QStringLiteral("d2"));
    ASSERT_NE(dynamic_cast<TUpperCond *>(copy.GetItem(0)), nullptr);
    EXPECT_NE(copy.GetItem(0), source.GetItem(0));

    // A write to the copy must not reach the source, which a shared condition object would allow.
    copy.SetValue(QStringLiteral("UnitName"), QStringLiteral("t"));
    EXPECT_EQ(source.GetValue(QStringLiteral("UnitName")), QStringLiteral("m"));

    TCondSet same;
    same.Assign(&source);
    EXPECT_EQ(CondTexts(same), CondTexts(source));
    EXPECT_EQ(same.GetCode(), source.GetCode());
}

TEST(CondSet, AssignFromItselfOrAnotherClassChangesNothing)
{
    TCondSet set(QStringLiteral("c"), QStringLiteral("n"));
    set.AddCond(QStringLiteral("a"), QStringLiteral("1"), QString());
    set.AddCond(QStringLiteral("b"), QStringLiteral("2"), QString());
    // If Assign cleared the target before reading the source, assigning a set to itself would lose
    // both conditions.
    set.Assign(&set);
    EXPECT_EQ(CondTexts(set), QStringList({"a=1", "b=2"}));

    // A condition is a TObject but not a set, so it is ignored like null and the code stays "c".
    TCond cond;
    set.Assign(&cond);
    set.Assign(nullptr);
    EXPECT_EQ(CondTexts(set), QStringList({"a=1", "b=2"}));
    EXPECT_EQ(set.GetCode(), QStringLiteral("c"));
}

TEST(CondSetList, AddAndInsertTakeOnlyConditions)
{
    TCondSet set;
    // Null is turned away quietly with -1, while an object of a wrong class raises an assertion
    // failure.
    EXPECT_EQ(set.Add(nullptr), -1);
    set.Insert(0, nullptr);

    // The unique_ptr stays the owner, so the set must not have taken the object when the assertion
    // is raised.
    auto other = std::make_unique<TOther>();
    ExpectAssertion([&] { set.Add(other.get()); }, kNotACond, kSetUnit);
    ExpectAssertion([&] { set.Insert(0, other.get()); }, kNotACond, kSetUnit);
    EXPECT_EQ(set.Count(), 0);

    // Add passes ownership to the set; the raw pointer is kept to try the same object again and to
    // find it later.
    TCond *a = NewCond(QStringLiteral("a"), QStringLiteral("1"));
    EXPECT_EQ(set.Add(a), 0);
    // Held already: taking it over twice would free it twice.
    EXPECT_EQ(set.Add(a), -1);
    set.Insert(0, a);
    EXPECT_EQ(set.Count(), 1);

    // Starting from a alone, -1 and 7 both append, 0 puts "first" in front, and Count, by then 4,
    // appends "last". That leaves a at index 1.
    set.Insert(-1, NewCond(QStringLiteral("b"), QString()));
    set.Insert(7, NewCond(QStringLiteral("c"), QString()));
    set.Insert(0, NewCond(QStringLiteral("first"), QString()));
    set.Insert(set.Count(), NewCond(QStringLiteral("last"), QString()));
    EXPECT_EQ(CondNames(set), QStringList({"first", "a", "b", "c", "last"}));
    EXPECT_EQ(set.IndexOf(a), 1);
    EXPECT_EQ(set.GetValue(QStringLiteral("a")), QStringLiteral("1"));
}

TEST(CondSetList, DeleteAndMoveRaiseOutOfRange)
{
    TCondSet set;
    FillConds(set, {{"a", ""}, {"b", ""}, {"c", ""}});
    EXPECT_THROW(set.Delete(3), EListError);
    EXPECT_THROW(set.Delete(-1), EListError);
    EXPECT_THROW(set.Move(0, 3), EListError);
    EXPECT_THROW(set.Move(-1, 0), EListError);
    EXPECT_EQ(CondNames(set), QStringList({"a", "b", "c"}));

    // The second argument is the final position: moving 0 to 2 turns a, b, c into b, c, a, and
    // moving 2 to 0 restores it.
    set.Move(0, 2);
    EXPECT_EQ(CondNames(set), QStringList({"b", "c", "a"}));
    set.Move(2, 0);
    EXPECT_EQ(CondNames(set), QStringList({"a", "b", "c"}));
    set.Move(1, 1);
    set.Delete(1);
    EXPECT_EQ(CondNames(set), QStringList({"a", "c"}));
    // Unlike Delete and Move, GetItem answers an index out of range with null. Two conditions
    // remain, so 2 is the first index past the end.
    EXPECT_EQ(set.GetItem(2), nullptr);
    EXPECT_EQ(set.GetItem(-1), nullptr);
}

TEST(CondSetList, RemoveFreesExtractHandsBack)
{
    TCondSet set;
    FillConds(set, {{"a", "1"}, {"b", "2"}, {"c", "3"}});
    TObject *b = set.GetItem(1);
    // Lives on the stack and was not added, so Remove and Extract must refuse it rather than free
    // it or hand it back.
    TCond loose;
    EXPECT_EQ(set.Remove(&loose), -1);
    EXPECT_EQ(set.Extract(&loose), nullptr);
    EXPECT_EQ(set.Remove(nullptr), -1);

    // Extract gives up ownership without freeing, so the unique_ptr must take the object over; its
    // value is still readable below.
    std::unique_ptr<TObject> extracted(set.Extract(b));
    EXPECT_EQ(extracted.get(), b);
    EXPECT_EQ(set.IndexOf(b), -1);
    EXPECT_EQ(dynamic_cast<TCond *>(extracted.get())->GetValue(), QStringLiteral("2"));

    // With b gone, c has moved to index 1. Remove returns the index the condition had and frees
    // it, so the pointer must not be used afterwards.
    EXPECT_EQ(set.Remove(set.GetItem(1)), 1);
    EXPECT_EQ(CondNames(set), QStringList({"a"}));
    set.Clear();
    EXPECT_EQ(set.Count(), 0);
}

TEST(CondSetList, SortsByPublishedProperties)
{
    TCondSet set;
    set.AddCond(QStringLiteral("b"), QStringLiteral("1"), QString());
    set.AddCond(QStringLiteral("a"), QStringLiteral("2"), QString());
    set.AddCond(QStringLiteral("c"), QStringLiteral("1"), QString());
    set.AddCond(QStringLiteral("B"), QStringLiteral("2"), QString());

    // An empty list of directions sorts ascending. Names compare exactly, so the capital "B" comes
    // before "a".
    set.Sort({QStringLiteral("Name")}, {});
    EXPECT_EQ(CondNames(set), QStringList({"B", "a", "b", "c"}));
    // The second list marks the descending keys. Values ascend, so the 1s precede the 2s; within
    // equal values the names descend, giving c before b and a before B.
    set.Sort({QStringLiteral("value"), QStringLiteral("name")}, {false, true});
    EXPECT_EQ(CondTexts(set), QStringList({"c=1", "b=1", "a=2", "B=2"}));
    // A name no condition publishes leaves the order as it is.
    set.Sort({QStringLiteral("Missing")}, {true});
    EXPECT_EQ(CondTexts(set), QStringList({"c=1", "b=1", "a=2", "B=2"}));
}

} // namespace

#include "tstCond.moc"
