/*
 * Checks a registry that creates business items from class names, first on local factories and
 * then on the program-wide one, and after that a fixed table describing kinds of items. A class
 * goes in as a TQsItemClass, is filed under its upper-cased name, and comes back by index, by
 * lookup or as a fresh object. The first tests build their own factory and share nothing. The
 * later ones work through the pointers GlobalBaseItemFactory and GlobalSysBusiItemInfo, which have
 * to be created before use, so a fixture frees both around each test.
 */
#include "unBusiEnvInitial.h"
#include "unQsBaseItemFactory.h"
#include "unQsProject.h"
#include "unQsSubItem.h"
#include "unQsSysBusiItemInfo.h"
#include "unQsWorkRow.h"

#include <gtest/gtest.h>

namespace {

// The gadget classes here are empty because the tests need nothing from them but distinct class
// names. Q_GADGET in a source file is also why the moc output is included at the end of the file.
class TFactoryBeta : public TQsBaseItem
{
    Q_GADGET
    QS_GADGET_META
};

class TFactoryAlpha : public TQsBaseItem
{
    Q_GADGET
    QS_GADGET_META
};

// Differs from TFactoryAlpha in the case of its letters only: the same key.
class TFactoryALPHA : public TQsBaseItem
{
    Q_GADGET
    QS_GADGET_META
};

class TFactoryGamma : public TQsBaseItem
{
    Q_GADGET
    QS_GADGET_META
};

// Lists the names in factory order, so comparing with a literal list checks content and sorting
// together.
QStringList ClassNames(const TQsBaseItemFactory &factory)
{
    QStringList names;
    for (int i = 0; i < factory.Count(); ++i)
        names << factory.GetClass(i).ClassName();
    return names;
}

} // namespace

// ---- The factory ------------------------------------------------------------------------

TEST(QsBaseItemFactory, KeepsClassesSortedByTheirUpperCaseName)
{
    TQsBaseItemFactory factory;
    // RegisterClass returns the position the class was sorted into at the time of the call. Gamma
    // gets 0, then Alpha also gets 0 and pushes Gamma to 1, and Beta lands between them at 1.
    // TQSWORKROW sorts behind the three TFACTORY keys at 3, until TQSPROJECT takes 3 and moves it
    // to 4.
    EXPECT_EQ(factory.RegisterClass(TQsItemClass::Of<TFactoryGamma>()), 0);
    EXPECT_EQ(factory.RegisterClass(TQsItemClass::Of<TFactoryAlpha>()), 0);
    EXPECT_EQ(factory.RegisterClass(TQsItemClass::Of<TFactoryBeta>()), 1);
    EXPECT_EQ(factory.RegisterClass(TQsItemClass::Of<TQsWorkRow>()), 3);
    EXPECT_EQ(factory.RegisterClass(TQsItemClass::Of<TQsProject>()), 3);
    EXPECT_EQ(ClassNames(factory), (QStringList{"TFactoryAlpha", "TFactoryBeta", "TFactoryGamma",
                                                "TQsProject", "TQsWorkRow"}));
    EXPECT_EQ(factory.NormalizeName(QStringLiteral("TQsSubItem")), QStringLiteral("TQSSUBITEM"));
    // Only ASCII letters are keys' business: other characters pass as they are.
    EXPECT_EQ(factory.NormalizeName(QStringLiteral("tä_1")), QStringLiteral("Tä_1"));
}

TEST(QsBaseItemFactory, ASecondRegistrationUnderTheSameKeyIsRefused)
{
    TQsBaseItemFactory factory;
    ASSERT_EQ(factory.RegisterClass(TQsItemClass::Of<TFactoryAlpha>()), 0);
    // A refusal is reported as -1, which cannot be mistaken for a position. TFactoryALPHA is a
    // different C++ class but also normalizes to TFACTORYALPHA, and a default TQsItemClass names
    // no class at all.
    EXPECT_EQ(factory.RegisterClass(TQsItemClass::Of<TFactoryAlpha>()), -1);
    EXPECT_EQ(factory.RegisterClass(TQsItemClass::Of<TFactoryALPHA>()), -1) << "same key";
    EXPECT_EQ(factory.RegisterClass(TQsItemClass()), -1) << "nothing to create";
    EXPECT_EQ(factory.Count(), 1);
    EXPECT_EQ(factory.GetClass(0), TQsItemClass::Of<TFactoryAlpha>()) << "the first stays";

    // Unregistering goes by key as well, and a class not there changes nothing.
    factory.UnregisterClass(TQsItemClass::Of<TFactoryBeta>());
    EXPECT_EQ(factory.Count(), 1);
    // Removes TFactoryAlpha although another class is passed, because both share one key.
    factory.UnregisterClass(TQsItemClass::Of<TFactoryALPHA>());
    EXPECT_EQ(factory.Count(), 0);
}

TEST(QsBaseItemFactory, FindsAndCreatesByNameInAnyCase)
{
    TQsBaseItemFactory factory;
    // The indexes expected below follow the sorted order, Alpha 0, Beta 1 and TQsWorkRow 2, not
    // the order of these calls.
    factory.RegisterClass(TQsItemClass::Of<TFactoryBeta>());
    factory.RegisterClass(TQsItemClass::Of<TQsWorkRow>());
    factory.RegisterClass(TQsItemClass::Of<TFactoryAlpha>());

    // An index of -1 marks a name that must not be found. The misses are one letter short of a
    // key, one letter too long, and empty, so a mere prefix match would show up here.
    const struct
    {
        const char *name;
        int index;
        const char *className;
    } cases[] = {
        {"TFactoryBeta", 1, "TFactoryBeta"},
        {"tfactorybeta", 1, "TFactoryBeta"},
        {"TQSWORKROW", 2, "TQsWorkRow"},
        {"tqsworkrow", 2, "TQsWorkRow"},
        {"TFactoryAlph", -1, ""},
        {"TFactoryAlphaX", -1, ""},
        {"", -1, ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString name = QString::fromLatin1(c.name);
        EXPECT_EQ(factory.IndexOf(name), c.index);
        // A miss yields a class object with an empty name, so this check holds for found and
        // missing names alike.
        EXPECT_EQ(factory.FindClass(name).ClassName(), QString::fromLatin1(c.className));
        const std::unique_ptr<TQsBaseItem> item = factory.CreateByName(name);
        if (c.index < 0) {
            EXPECT_EQ(item, nullptr);
            continue;
        }
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(item->ClassName(), QString::fromLatin1(c.className));
        // A created item belongs to nobody yet: it has no owner and its ID is 0.
        EXPECT_EQ(item->GetOwner(), nullptr);
        EXPECT_EQ(item->GetIDValue(), 0u);
    }
    // With three classes the valid indexes are 0 to 2; the neighbours on both sides give a null
    // class instead of an error.
    EXPECT_TRUE(factory.GetClass(-1).IsNull());
    EXPECT_TRUE(factory.GetClass(3).IsNull());
}

// ---- The program-wide factory -------------------------------------------------------------

namespace {

// Each test starts from no program-wide factory and leaves none behind.
class GlobalFactory : public ::testing::Test
{
protected:
    // Frees first as well, because the two globals outlive a single test and could still be set by
    // code that ran earlier in the process.
    void SetUp() override
    {
        FreeBaseItemFactory();
        FreeSysBusiItemInfo();
    }
    void TearDown() override
    {
        // This also runs after a test that has already freed the factory itself, so the free
        // function has to cope with nothing being there.
        FreeBaseItemFactory();
        FreeSysBusiItemInfo();
    }
};

} // namespace

TEST_F(GlobalFactory, RegistersTheBusinessClassesOnce)
{
    // Registration does not create the factory on demand, so start-up has to call
    // CreateBaseItemFactory first.
    RegisterBusiItemClasses();
    EXPECT_EQ(GlobalBaseItemFactory, nullptr) << "nothing to register with";

    CreateBaseItemFactory();
    // Kept to compare addresses after the second call; replacing the object would leave holders of
    // the old pointer dangling.
    TQsBaseItemFactory *const factory = GlobalBaseItemFactory;
    ASSERT_NE(factory, nullptr);
    CreateBaseItemFactory();
    EXPECT_EQ(GlobalBaseItemFactory, factory) << "a second start-up keeps it";

    RegisterBusiItemClasses();
    const QStringList registered = ClassNames(*factory);
    RegisterBusiItemClasses();
    EXPECT_EQ(ClassNames(*factory), registered) << "registering again adds nothing";
    for (const char *name : {"TQsProject", "TQsPrjSurvey", "TQsSubSection", "TQsSubItem", "TQsSubSpec",
                             "TQsWorkRow"}) {
        SCOPED_TRACE(name);
        const QString className = QString::fromLatin1(name);
        ASSERT_TRUE(registered.contains(className));
        // The created object reports the declared spelling of its class, whichever spelling was
        // asked for.
        for (const QString &spelling : {className, className.toUpper(), className.toLower()}) {
            const std::unique_ptr<TQsBaseItem> item = factory->CreateByName(spelling);
            ASSERT_NE(item, nullptr);
            EXPECT_EQ(item->ClassName(), className);
            EXPECT_EQ(item->GetOwner(), nullptr);
        }
    }
    // Six distinct names were found above, so a count of six means that nothing else was
    // registered.
    EXPECT_EQ(factory->Count(), 6);
    EXPECT_EQ(factory->RegisterClass(TQsItemClass::Of<TQsSubItem>()), -1);
    EXPECT_EQ(factory->FindClass(QStringLiteral("tqssubitem")), TQsItemClass::Of<TQsSubItem>());
    EXPECT_EQ(factory->Count(), 6);

    // From here on the local pointer dangles, while the global is back to null.
    FreeBaseItemFactory();
    EXPECT_EQ(GlobalBaseItemFactory, nullptr);
}

// ---- The kinds of business items ----------------------------------------------------------

TEST_F(GlobalFactory, TheKindsTableHoldsTheTenKindsInOrder)
{
    CreateSysBusiItemInfo();
    ASSERT_NE(GlobalSysBusiItemInfo, nullptr);
    const TQsSysBusiItemInfo &kinds = *GlobalSysBusiItemInfo;

    // Expected rows in table order, compared by position. A kind can be its own child, as
    // TQsSubSpec is, and a child such as TKtComponent need not have a row of its own.
    const struct
    {
        const char *clsName;
        const char *prefix;
        const char *chinese;
        const char *child;
    } rows[] = {
        {"TQsSubItem", "", "子目", "TQsSubSpec"},
        {"TQsSubSpec", "", "子规格", "TQsSubSpec"},
        {"TKtComponentList", "", "构件列表", "TKtComponent"},
        {"TKtQDDEItemList", "", "清单定额列表", "TKtListing"},
        {"TKtListing", "L", "清单", "TKtQuota"},
        {"TKtQuota", "Q", "定额", ""},
        {"TKtCompQtyStat", "", "构件统计量", "TKtCompQtyStat"},
        {"TKtCompQtyStatList", "", "构件统计量列表", "TKtCompQtyStat"},
        {"TKtSteelItem", "", "钢筋", ""},
        {"TKtCompParam", "", "构件参数", ""},
    };
    // This check has to be fatal: the loop runs to kinds.Count() and indexes rows with it, so a
    // longer table would read past the array.
    ASSERT_EQ(kinds.Count(), int(std::size(rows)));
    for (int i = 0; i < kinds.Count(); ++i) {
        SCOPED_TRACE(rows[i].clsName);
        const TQsBusiItemInfo *info = kinds.GetItem(i);
        ASSERT_NE(info, nullptr);
        // The literals hold Chinese text, hence fromUtf8; fromLatin1 would turn each byte into a
        // character of its own.
        EXPECT_EQ(info->ClsName, QString::fromUtf8(rows[i].clsName));
        EXPECT_EQ(info->PrefixCode, QString::fromUtf8(rows[i].prefix));
        EXPECT_EQ(info->ChineseName, QString::fromUtf8(rows[i].chinese));
        EXPECT_EQ(info->ChildClsName, QString::fromUtf8(rows[i].child));
        EXPECT_TRUE(info->BasePriceCode.isEmpty());
    }
    EXPECT_EQ(kinds.GetItem(-1), nullptr);
    EXPECT_EQ(kinds.GetItem(10), nullptr);
}

TEST_F(GlobalFactory, KindsAreFoundByClassNameInAnyCase)
{
    CreateSysBusiItemInfo();
    TQsSysBusiItemInfo &kinds = *GlobalSysBusiItemInfo;
    const TQsBusiItemInfo *quota = kinds.FindByClassName(QStringLiteral("TKTQUOTA"));
    ASSERT_NE(quota, nullptr);
    EXPECT_EQ(quota->ChineseName, QStringLiteral("定额"));
    EXPECT_EQ(quota->PrefixCode, QStringLiteral("Q"));
    // The display name is read by property name, as the rule dialogs read it.
    QString chinese;
    // The return value tells whether the property could be read; the text itself arrives in the
    // last argument.
    EXPECT_TRUE(GetStrPropByName(quota, QStringLiteral("ChineseName"), chinese));
    EXPECT_EQ(chinese, QStringLiteral("定额"));
    ASSERT_NE(kinds.FindByClassName(QStringLiteral("tqssubspec")), nullptr);
    EXPECT_EQ(kinds.FindByClassName(QStringLiteral("tqssubspec"))->ChineseName, QStringLiteral("子规格"));
    EXPECT_EQ(kinds.FindByClassName(QStringLiteral("TKtQuotaX")), nullptr);
    EXPECT_EQ(kinds.FindByClassName(QString()), nullptr);

    // Fill starts again from the fixed rows, whatever the table held.
    kinds.NewInfo()->ClsName = QStringLiteral("TExtra");
    // NewInfo has already put its row into the table, so the ten fixed rows and this one make 11.
    EXPECT_EQ(kinds.Count(), 11);
    kinds.Fill();
    // Appending without emptying the table first would give 21 here.
    EXPECT_EQ(kinds.Count(), 10);
    EXPECT_EQ(kinds.FindByClassName(QStringLiteral("TExtra")), nullptr);
    kinds.Clear();
    EXPECT_EQ(kinds.Count(), 0);
}

#include "tstQsBaseItemFactory.moc"
