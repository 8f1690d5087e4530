// The library look-ups against a library database built for the suite from the shipped
// schema and edition and a few rows of its own, opened embedded from a temporary program
// folder; and what they do when the library cannot be opened.

#include "../Storage/tstDatabaseFixture.h"
#include "gloQsConst.h"
#include "tstQsLibraryItem.h"
#include "unMessageService.h"
#include "unPlatformPaths.h"
#include "unQsCharactor.h"
#include "unQsLibraryLookup.h"
#include "unUniDACDB.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Rows the shipped edition lacks: codes with quotes, "%" and "_", a specialty with a quote,
// two bill codes of eighteen digits that one double cannot tell apart, codes in several
// specialties, padded texts, and characteristics whose rows the database holds in another
// order than the links give.
const char kExtraRows[] = R"(
INSERT INTO "QuotaList" ("Spec", "No", "Name", "Unit") VALUES ('建筑工程', 'T1''1', '带单引号的定额', 'm3');
INSERT INTO "QuotaList" ("Spec", "No", "Name", "Unit") VALUES ('建筑工程', 'T1%1', '带百分号的定额', 'm3');
INSERT INTO "QuotaList" ("Spec", "No", "Name", "Unit") VALUES ('建筑工程', 'T1_1', '带下划线的定额', 'm3');
INSERT INTO "QuotaList" ("Spec", "No", "Name", "Unit") VALUES ('建筑工程', 'T1X1', '普通编号的定额', 'm3');
INSERT INTO "QuotaList" ("Spec", "No", "Name", "Unit") VALUES ('外''资工程', 'Q-1', '专业名带引号的定额', 'm');
INSERT INTO "QuotaList" ("Spec", "No", "Name", "Unit") VALUES ('清单', '123456789012345678', '十八位编号的清单', 'm2');
INSERT INTO "QuotaList" ("Spec", "No", "Name", "Unit") VALUES ('清单', '123456789012345679', '十八位编号的另一清单', 'm3');
INSERT INTO "QuotaList" ("Spec", "No", "Name", "Unit") VALUES ('建筑工程', 'DUP001', '同编号 非2017', 'm3');
INSERT INTO "QuotaList" ("Spec", "No", "Name", "Unit") VALUES ('闽2017房屋建筑与装饰工程', 'DUP001', '同编号 2017', '10m3');
INSERT INTO "QuotaList" ("Spec", "No", "Name", "Unit") VALUES ('建筑工程', 'DUP002', '同编号甲', 'm');
INSERT INTO "QuotaList" ("Spec", "No", "Name", "Unit") VALUES ('装饰装修工程', 'DUP002', '同编号乙', 'm');
INSERT INTO "QuotaList" ("Spec", "No", "Name", "Unit") VALUES ('建筑工程', 'TRIM-1', '  两端有空格的名称  ', ' m3 ');
INSERT INTO "QuotaList" ("Spec", "No", "Name", "Unit") VALUES ('清单', 'T00000001', '特征排序清单', 'm2');
INSERT INTO "QuotaList" ("Spec", "No", "Name", "Unit") VALUES ('清单', 'T00000002', '无特征清单', 'm2');
INSERT INTO "Character" ("Code", "Name") VALUES ('TX001', '墙体类型');
INSERT INTO "Character" ("Code", "Name") VALUES ('TX002', '墙体类型');
INSERT INTO "Character" ("Code", "Name") VALUES ('TX003', '无选项特征');
INSERT INTO "Character" ("Code", "Name") VALUES ('TX004', '规格 "型号", 长度');
INSERT INTO "CharacterContent" ("Code", "Sno", "CharContent") VALUES ('TX002', 2, '混凝土墙');
INSERT INTO "CharacterContent" ("Code", "Sno", "CharContent") VALUES ('TX001', 2, '内墙');
INSERT INTO "CharacterContent" ("Code", "Sno", "CharContent") VALUES ('TX004', 2, 'DN100, PN1.6');
INSERT INTO "CharacterContent" ("Code", "Sno", "CharContent") VALUES ('TX002', 1, '砖墙');
INSERT INTO "CharacterContent" ("Code", "Sno", "CharContent") VALUES ('TX001', 1, '外墙');
INSERT INTO "CharacterContent" ("Code", "Sno", "CharContent") VALUES ('TX004', 1, '1234567890123456789mm');
INSERT INTO "ListCharacter" ("No", "Code", "Sno") VALUES ('T00000001', 'TX004', 4);
INSERT INTO "ListCharacter" ("No", "Code", "Sno") VALUES ('T00000001', 'TX001', 3);
INSERT INTO "ListCharacter" ("No", "Code", "Sno") VALUES ('T00000001', 'TX003', 1);
INSERT INTO "ListCharacter" ("No", "Code", "Sno") VALUES ('T00000001', 'TX002', 2);
)";

// Serves both as the folder name under the program folder and as the value of CurrentLibraryName,
// so the two must stay equal for the look-ups to find the file.
const QString kLibrary = QStringLiteral("测试库");
// What a look-up that finds nothing leaves: the fields of a new test item.
const QString kUnchanged = QStringLiteral("|||||Quota|unset");

// SHA-256 of the whole file, used to show that a look-up left it byte for byte as it was. A file
// that cannot be opened gives an empty array, which never equals the 32 bytes of a real digest.
QByteArray FileDigest(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    return QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256);
}

// "name: option/option" per characteristic.
QStringList Described(const TQsCharactorList &List)
{
    // A characteristic without options still gives a line, ending in ": " with nothing after it,
    // so the expected texts must keep that trailing space.
    QStringList lines;
    for (int i = 0; i < List.Count(); ++i)
        lines << List.Charactor(i)->GetName() + QStringLiteral(": ") + List.Charactor(i)->ContentList().join(QLatin1Char('/'));
    return lines;
}

class LibraryLookup : public ::testing::Test
{
protected:
    // The library is built once, read-only like the shipped one, in a program folder of
    // the suite's own.
    static void SetUpTestSuite()
    {
        // On the heap because the folder must outlive the single fixture objects: googletest makes
        // a new one for each test, while the library is built once for the suite.
        FFolder = new QTemporaryDir;
        FBuildError.clear();
        const QString extra = QsTest::WriteText(FFolder->path(), QStringLiteral("extra.sql"), QString::fromUtf8(kExtraRows));
        // The scripts are listed in the order they depend on each other: the schema makes the
        // tables, the edition fills them, the extra rows come last. If the build fails without a
        // text of its own, a fallback text is set, because SetUp knows a failed build only by
        // FBuildError not being empty.
        if (!QsTest::BuildDatabase(LibraryFile(kLibrary),
                                   {QsTest::ShippedScript(QStringLiteral("清单定额库/源/LibrarySchema.sql")),
                                    QsTest::ShippedScript(QStringLiteral("清单定额库/源/13清单定额库.sql")), extra},
                                   true, &FBuildError) && FBuildError.isEmpty())
            FBuildError = QStringLiteral("no database built");
    }

    static void TearDownTestSuite()
    {
        // Deleting the QTemporaryDir also removes the folder from disk, with the library and the
        // files that single tests put beside it.
        delete FFolder;
        FFolder = nullptr;
    }

    // Gives the path for any library name, whether or not the file exists, so tests can also use
    // it to place missing, damaged or locked files. The layout is program folder, 清单定额库, library
    // name, 清单定额数据库.FDB.
    static QString LibraryFile(const QString &library)
    {
        return JoinPath(FFolder->path(), QStringLiteral("清单定额库/") + library + QStringLiteral("/清单定额数据库.FDB"));
    }

    void SetUp() override
    {
        // A fatal failure in SetUp makes googletest skip the test body, so a library that was not
        // built is reported with its own text instead of as a row of failed look-ups.
        ASSERT_TRUE(FBuildError.isEmpty()) << FBuildError.toStdString();
        FSavedProgramFolder = ProgramFolder;
        FSavedLibraryName = CurrentLibraryName;
        // QTemporaryDir gives its path without a closing separator, so one is added here. Both
        // globals must be set before the first look-up, which takes the library from them.
        ProgramFolder = FFolder->path() + QLatin1Char('/');
        CurrentLibraryName = kLibrary;
    }

    void TearDown() override
    {
        // The handles close, so that every test finds the files free.
        FreeUniDACFactory();
        ProgramFolder = FSavedProgramFolder;
        CurrentLibraryName = FSavedLibraryName;
    }

    static QTemporaryDir *FFolder;
    // Carries a build failure from SetUpTestSuite to the SetUp of each test; empty means that the
    // library is ready.
    static QString FBuildError;
    QString FSavedProgramFolder;
    QString FSavedLibraryName;
    // A member, not a static: each test gets a new service, so boxes shown in one test are not
    // counted in the next.
    TScriptedMessageService FBoxes;
};

QTemporaryDir *LibraryLookup::FFolder = nullptr;
QString LibraryLookup::FBuildError;

enum class TKind { Library, Quota };

// Lets one table of cases drive both look-ups, which take the same arguments. They differ in
// result: the bill look-up also finds rows of the 清单 specialty, while the quota look-up does not.
int Lookup(TKind kind, const QString &code, const QString &spec, const QString &specNo, bool &ambiguous,
           IQsLibraryItem *item)
{
    return kind == TKind::Library ? LookupLibraryItemByCode(code, spec, specNo, ambiguous, item)
                                  : LookupQuotaItemByCode(code, spec, specNo, ambiguous, item);
}

} // namespace

// Checks the code that is searched for, without opening a library. The expected codes are in upper
// case, and a prefix that is already there is not added again, even at the end: 1-2px becomes
// 1-2PX, not PX1-2PX.
TEST(LibraryCode, PrefixesOfThePowerSpecialties)
{
    struct Case
    {
        const char *name;
        QString code, spec, specNo;
        // The code expected with the last argument false, then with it true. They differ in one
        // case only: 35kV estimate with number 06 gives YS1-1 for the bill look-up and plain 1-1
        // for the quota look-up.
        QString library, quota;
    };
    // The specialty number is compared as text: "03" brings the PX prefix for 20kV, while "3"
    // brings none. The 35kV estimate has a prefix for 06 but not for 02, so specialty and number
    // decide together.
    const Case cases[] = {
        {"20kV 03", QStringLiteral("1-2"), QStringLiteral("电力20KV"), QStringLiteral("03"), QStringLiteral("PX1-2"), QStringLiteral("PX1-2")},
        {"prefix typed in lower case", QStringLiteral("px1-2"), QStringLiteral("电力20KV"), QStringLiteral("03"), QStringLiteral("PX1-2"), QStringLiteral("PX1-2")},
        {"prefix anywhere in the code", QStringLiteral("1-2px"), QStringLiteral("电力20KV"), QStringLiteral("03"), QStringLiteral("1-2PX"), QStringLiteral("1-2PX")},
        {"20kV 06", QStringLiteral("1-1"), QStringLiteral("电力20KV"), QStringLiteral("06"), QStringLiteral("PZ1-1"), QStringLiteral("PZ1-1")},
        {"35kV estimate 06", QStringLiteral("1-1"), QStringLiteral("电力35KV(预)"), QStringLiteral("06"), QStringLiteral("YS1-1"), QStringLiteral("1-1")},
        {"35kV estimate 02 has none", QStringLiteral("1-1"), QStringLiteral("电力35KV(预)"), QStringLiteral("02"), QStringLiteral("1-1"), QStringLiteral("1-1")},
        {"35kV budget 03", QStringLiteral("1-1"), QStringLiteral("电力35KV(概)"), QStringLiteral("03"), QStringLiteral("GD1-1"), QStringLiteral("GD1-1")},
        {"other specialty", QStringLiteral("a1-1"), QStringLiteral("建筑工程"), QStringLiteral("03"), QStringLiteral("A1-1"), QStringLiteral("A1-1")},
        {"number written otherwise", QStringLiteral("1-2"), QStringLiteral("电力20KV"), QStringLiteral("3"), QStringLiteral("1-2"), QStringLiteral("1-2")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(LibraryLookupCode(c.code, c.spec, c.specNo, false), c.library);
        EXPECT_EQ(LibraryLookupCode(c.code, c.spec, c.specNo, true), c.quota);
    }
}

TEST_F(LibraryLookup, CodesCompleteTheItemFromTheLibrary)
{
    // Filled joins seven fields, yet this text has eight parts, because the Quota field itself
    // holds code and name joined by the same bar. Here it is "PX1-2|混凝土电杆组立 杆长15m以内", followed by
    // item code, name, specialty, unit, import type and mark.
    const QString pole = QStringLiteral("PX1-2|混凝土电杆组立 杆长15m以内|PX1-2|混凝土电杆组立 杆长15m以内|电力20KV|基|Quota|set");
    const QString ys = QStringLiteral("YS1-1|线路参数测试|YS1-1|线路参数测试|电力35KV(预)|回路|Quota|set");
    struct Case
    {
        const char *name;
        TKind kind;
        // compCode is the serial the item reports through GetCompCode. It is appended to bill
        // codes only: 010101001 with 001 gives 010101001001, while quota A1-1 with 000 stays A1-1.
        QString code, spec, specNo, compCode;
        // 0 when the item was filled, 1 when nothing was found and the item was left alone.
        int result;
        // True when the code was found in several other specialties and one of them was picked.
        // When none could be picked it is false again, together with result 1.
        bool ambiguous;
        QString filled;
    };
    // When a code is found only in other specialties, a name with 2017 decides between several
    // rows. DUP001 has one such row of two, which is taken and reported as ambiguous. 10101001 has
    // two, and the last by name wins. DUP002 has two rows and none of 2017, so nothing is taken.
    // The 18-digit pair ends in 8 and 9 and must give different names and units, which fails as
    // soon as the code passes through a double.
    const Case cases[] = {
        {"power quota with its prefix", TKind::Library, QStringLiteral("1-2"), QStringLiteral("电力20KV"), QStringLiteral("03"), QStringLiteral("000"), 0, false, pole},
        {"prefix already typed", TKind::Library, QStringLiteral("px1-2"), QStringLiteral("电力20KV"), QStringLiteral("03"), QStringLiteral("000"), 0, false, pole},
        {"quota look-up with the prefix", TKind::Quota, QStringLiteral("1-2"), QStringLiteral("电力20KV"), QStringLiteral("03"), QStringLiteral("000"), 0, false, pole},
        {"35kV 06 bill look-up prefixes YS", TKind::Library, QStringLiteral("1-1"), QStringLiteral("电力35KV(预)"), QStringLiteral("06"), QStringLiteral("000"), 0, false, ys},
        {"35kV 06 quota look-up prefixes nothing", TKind::Quota, QStringLiteral("1-1"), QStringLiteral("电力35KV(预)"), QStringLiteral("06"), QStringLiteral("000"), 1, false, kUnchanged},
        {"35kV 06 quota look-up of the whole code", TKind::Quota, QStringLiteral("YS1-1"), QStringLiteral("电力35KV(预)"), QStringLiteral("06"), QStringLiteral("000"), 0, false, ys},
        {"bill item gets the serial", TKind::Library, QStringLiteral("010101001"), QStringLiteral("清单"), QString(), QStringLiteral("001"), 0, false,
         QStringLiteral("010101001001|平整场地|010101001001|平整场地|清单|m2|Listing|set")},
        {"bill item is no quota", TKind::Quota, QStringLiteral("010101001"), QStringLiteral("清单"), QString(), QStringLiteral("001"), 1, false, kUnchanged},
        // A code the current specialty lacks is looked for in every other.
        {"quota code in the bill specialty", TKind::Library, QStringLiteral("A1-1"), QStringLiteral("清单"), QString(), QStringLiteral("000"), 0, false,
         QStringLiteral("A1-1|人工平整场地|A1-1|人工平整场地|建筑工程|100m2|Quota|set")},
        {"quota code of another quota specialty", TKind::Quota, QStringLiteral("TRIM-1"), QStringLiteral("装饰装修工程"), QString(), QStringLiteral("000"), 0, false,
         QStringLiteral("TRIM-1|两端有空格的名称|TRIM-1|两端有空格的名称|建筑工程|m3|Quota|set")},
        {"bill code in a quota specialty", TKind::Library, QStringLiteral("010101001"), QStringLiteral("建筑工程"), QString(), QStringLiteral("001"), 0, false,
         QStringLiteral("010101001001|平整场地|010101001001|平整场地|清单|m2|Listing|set")},
        {"building quota in lower case", TKind::Library, QStringLiteral("a1-1"), QStringLiteral("建筑工程"), QString(), QStringLiteral("000"), 0, false,
         QStringLiteral("A1-1|人工平整场地|A1-1|人工平整场地|建筑工程|100m2|Quota|set")},
        {"two 2017 specialties: the last by name", TKind::Library, QStringLiteral("10101001"), QStringLiteral("清单"), QString(), QStringLiteral("000"), 0, true,
         QStringLiteral("10101001|平整场地|10101001|平整场地|闽2017房屋建筑与装饰工程|100m2|Quota|set")},
        {"one row of two is of 2017", TKind::Quota, QStringLiteral("dup001"), QStringLiteral("清单"), QString(), QStringLiteral("000"), 0, true,
         QStringLiteral("DUP001|同编号 2017|DUP001|同编号 2017|闽2017房屋建筑与装饰工程|10m3|Quota|set")},
        {"two rows without 2017", TKind::Library, QStringLiteral("DUP002"), QStringLiteral("清单"), QString(), QStringLiteral("000"), 1, false, kUnchanged},
        {"code with a quote", TKind::Library, QStringLiteral("t1'1"), QStringLiteral("建筑工程"), QString(), QStringLiteral("000"), 0, false,
         QStringLiteral("T1'1|带单引号的定额|T1'1|带单引号的定额|建筑工程|m3|Quota|set")},
        {"code with a percent sign", TKind::Quota, QStringLiteral("T1%1"), QStringLiteral("建筑工程"), QString(), QStringLiteral("000"), 0, false,
         QStringLiteral("T1%1|带百分号的定额|T1%1|带百分号的定额|建筑工程|m3|Quota|set")},
        {"code with an underscore", TKind::Quota, QStringLiteral("T1_1"), QStringLiteral("建筑工程"), QString(), QStringLiteral("000"), 0, false,
         QStringLiteral("T1_1|带下划线的定额|T1_1|带下划线的定额|建筑工程|m3|Quota|set")},
        {"a percent sign is no pattern", TKind::Quota, QStringLiteral("T1%"), QStringLiteral("建筑工程"), QString(), QStringLiteral("000"), 1, false, kUnchanged},
        {"an underscore is no pattern", TKind::Quota, QStringLiteral("T1_"), QStringLiteral("建筑工程"), QString(), QStringLiteral("000"), 1, false, kUnchanged},
        {"specialty with a quote", TKind::Quota, QStringLiteral("Q-1"), QStringLiteral("外'资工程"), QString(), QStringLiteral("000"), 0, false,
         QStringLiteral("Q-1|专业名带引号的定额|Q-1|专业名带引号的定额|外'资工程|m|Quota|set")},
        {"eighteen digits", TKind::Library, QStringLiteral("123456789012345678"), QStringLiteral("清单"), QString(), QStringLiteral("000"), 0, false,
         QStringLiteral("123456789012345678000|十八位编号的清单|123456789012345678000|十八位编号的清单|清单|m2|Listing|set")},
        {"eighteen digits, the twin", TKind::Library, QStringLiteral("123456789012345679"), QStringLiteral("清单"), QString(), QStringLiteral("000"), 0, false,
         QStringLiteral("123456789012345679000|十八位编号的另一清单|123456789012345679000|十八位编号的另一清单|清单|m3|Listing|set")},
        {"padded texts are trimmed", TKind::Quota, QStringLiteral("TRIM-1"), QStringLiteral("建筑工程"), QString(), QStringLiteral("000"), 0, false,
         QStringLiteral("TRIM-1|两端有空格的名称|TRIM-1|两端有空格的名称|建筑工程|m3|Quota|set")},
        {"unknown code", TKind::Library, QStringLiteral("ZZ9-9"), QStringLiteral("建筑工程"), QString(), QStringLiteral("000"), 1, false, kUnchanged},
        {"empty code", TKind::Library, QString(), QStringLiteral("清单"), QString(), QStringLiteral("000"), 1, false, kUnchanged},
        // Longer than the library's code column: not found, never a database failure.
        {"an expression typed as a code", TKind::Library, QStringLiteral("((30+15)*2*3.6-MMJ)*0.24[wall]010801001"),
         QStringLiteral("清单"), QString(), QStringLiteral("000"), 1, false, kUnchanged},
        {"a long quota code in its specialty", TKind::Quota, QStringLiteral("A1-1") + QString(40, u'9'), QStringLiteral("建筑工程"),
         QString(), QStringLiteral("000"), 1, false, kUnchanged},
        {"a long power code with its prefix", TKind::Library, QString(254, u'1'), QStringLiteral("电力20KV"), QStringLiteral("03"),
         QStringLiteral("000"), 1, false, kUnchanged},
        {"a pasted page as a code", TKind::Library, QString(100000, u'7'), QStringLiteral("清单"), QString(), QStringLiteral("000"), 1, false, kUnchanged},
    };
    // Taken before the first look-up, so that the comparison after the loop covers all the cases
    // together.
    const QByteArray before = FileDigest(LibraryFile(kLibrary));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A new item for each case: kUnchanged describes a fresh item, and fields left from the
        // case before would hide a look-up that writes nothing.
        TTestLibraryItem item;
        item.CompCode = c.compCode;
        // Starts as the opposite of what is expected, so the check below passes only if the
        // look-up really writes the flag. A case expecting false starts with true.
        bool ambiguous = !c.ambiguous;
        EXPECT_EQ(Lookup(c.kind, c.code, c.spec, c.specNo, ambiguous, &item), c.result);
        EXPECT_EQ(ambiguous, c.ambiguous);
        EXPECT_EQ(item.Filled(), c.filled);
    }
    // Finding nothing is not an error for the user: the unknown, empty and overlong codes above
    // must end in result 1 without a box.
    EXPECT_TRUE(FBoxes.Shown().isEmpty()) << qPrintable(FBoxes.Texts().join('\n'));
    EXPECT_EQ(FileDigest(LibraryFile(kLibrary)), before) << "the look-ups write nothing into the library";
}

TEST_F(LibraryLookup, ItemMarkedOnceAndMissingItem)
{
    TTestLibraryItem item;
    // Set directly on the field, not through the setter, so that HasSetWrites stays 0 and counts
    // only what the look-up does. The flag alone would prove nothing, since it is true before and
    // after.
    item.HasSetListingQuota = true;
    bool ambiguous = true;
    ASSERT_EQ(LookupLibraryItemByCode(QStringLiteral("A1-1"), QStringLiteral("建筑工程"), QString(), ambiguous, &item), 0);
    EXPECT_EQ(item.HasSetWrites, 0) << "an item already marked is not marked again";
    EXPECT_FALSE(ambiguous);

    // Set back to true, so that the check below shows that the flag is cleared even when there is
    // no item to fill.
    ambiguous = true;
    // Code and specialty are the ones just found above, so the result 1 comes from the null item
    // alone.
    EXPECT_EQ(LookupLibraryItemByCode(QStringLiteral("A1-1"), QStringLiteral("建筑工程"), QString(), ambiguous, nullptr), 1);
    EXPECT_FALSE(ambiguous);
    EXPECT_EQ(LookupQuotaItemByCode(QStringLiteral("A1-1"), QStringLiteral("建筑工程"), QString(), ambiguous, nullptr), 1);
    EXPECT_TRUE(FBoxes.Shown().isEmpty());
}

TEST_F(LibraryLookup, CharacteristicsComeInTheOrderOfTheLinks)
{
    TQsCharactorList list;
    // The list starts with a description line and an old characteristic, to show that loading
    // replaces the characteristics but keeps the lines.
    list.ChaNameStrList() = {QStringLiteral("1.用户写的描述")};
    list.AddCharactor(QStringLiteral("旧特征"));
    LoadListingCharacters(QStringLiteral("T00000001"), &list);
    // The links were inserted as TX004, TX001, TX003, TX002 with Sno 4, 3, 1, 2, so sorting by Sno
    // gives TX003, TX002, TX001, TX004. Options are sorted the same way: TX002 got 混凝土墙 (2) before
    // 砖墙 (1), yet 砖墙 comes first. TX001 and TX002 share a name but remain two entries, each with
    // its own options, so rows must be matched by code and not by name.
    EXPECT_EQ(Described(list), QStringList({QStringLiteral("无选项特征: "), QStringLiteral("墙体类型: 砖墙/混凝土墙"),
                                            QStringLiteral("墙体类型: 外墙/内墙"),
                                            QStringLiteral("规格 \"型号\", 长度: 1234567890123456789mm/DN100, PN1.6")}));
    EXPECT_EQ(list.ChaNameStrList(), QStringList({QStringLiteral("1.用户写的描述")})) << "the description lines stay";
    // Loading offers the options but chooses none, so the content of each characteristic stays
    // empty.
    for (int i = 0; i < list.Count(); ++i)
        EXPECT_TRUE(list.Charactor(i)->GetContent().isEmpty());

    // Loaded into the same list: the four entries from before must give way to these three, not
    // stand in front of them.
    LoadListingCharacters(QStringLiteral("010101001"), &list);
    EXPECT_EQ(Described(list), QStringList({QStringLiteral("土壤类别: 一、二类土/三类土/四类土"),
                                            QStringLiteral("弃土运距: 1km以内/5km以内/10km以内"),
                                            QStringLiteral("取土运距: 1km以内/5km以内")}));

    // A bill item without characteristics, and a code the library lacks, leave the list.
    for (const QString &code : {QStringLiteral("T00000002"), QStringLiteral("T0000000'"), QString()}) {
        // The three characteristics loaded last must survive each of these codes: a bill item with
        // no links, a code with a quote in it, and an empty one.
        SCOPED_TRACE(code.toStdString());
        LoadListingCharacters(code, &list);
        EXPECT_EQ(list.Count(), 3);
    }
    // A null list must be accepted without a crash, and the check below shows that it brings no
    // box either.
    LoadListingCharacters(QStringLiteral("010101001"), nullptr);
    EXPECT_TRUE(FBoxes.Shown().isEmpty()) << qPrintable(FBoxes.Texts().join('\n'));
}

TEST_F(LibraryLookup, LibrariesThatCannotBeOpenedGiveTheirMessage)
{
    const QString missing = QStringLiteral("没有文件的库");
    // The folder is created but no file in it, so the message expected below is about the file
    // alone.
    QDir().mkpath(QFileInfo(LibraryFile(missing)).path());
    const QString garbage = QStringLiteral("坏文件的库");
    QDir().mkpath(QFileInfo(LibraryFile(garbage)).path());
    QFile bad(LibraryFile(garbage));
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    // 8192 bytes that are no database, so the file exists and can be read but must be refused for
    // its content.
    bad.write(QByteArray(8192, 'x'));
    bad.close();
    // Read after close, when the buffered bytes have reached the disk; an earlier digest could
    // miss some of them.
    const QByteArray garbageBefore = FileDigest(LibraryFile(garbage));

    struct Case
    {
        const char *name;
        QString library;
        QString box;
    };
    // The first two messages end in the full path of the file. The third repeats the name as it
    // was given, since the name itself is refused: its ".." would lead out of the library folder.
    const Case cases[] = {
        {"missing file", missing, QStringLiteral("uniDAC连接失败:数据库文件不存在：") + LibraryFile(missing)},
        {"not a database", garbage,
         QStringLiteral("uniDAC连接失败:文件不是有效的数据库文件，或数据库文件已损坏：") + LibraryFile(garbage)},
        {"a name that leaves the library folder", QStringLiteral("../测试库"),
         QStringLiteral("清单定额库的名称无效，无法打开：../测试库")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Changed in the middle of a test, so a look-up has to follow the current name and not
        // stay with a library opened before. TearDown restores the name.
        CurrentLibraryName = c.library;
        FBoxes.Clear();
        TTestLibraryItem item;
        // Starts as true, so that the check for false shows that a look-up which cannot open its
        // library still writes the flag.
        bool ambiguous = true;
        EXPECT_EQ(LookupLibraryItemByCode(QStringLiteral("A1-1"), QStringLiteral("建筑工程"), QString(), ambiguous, &item), 1);
        EXPECT_FALSE(ambiguous);
        EXPECT_EQ(item.Filled(), kUnchanged);
        // ASSERT and not EXPECT, because first() in the next lines needs a list that is not empty.
        ASSERT_EQ(FBoxes.Shown().size(), 1);
        EXPECT_EQ(FBoxes.Shown().first().Text, c.box);
        EXPECT_EQ(FBoxes.Shown().first().Kind, TMsgKind::Error);

        EXPECT_EQ(LookupQuotaItemByCode(QStringLiteral("A1-1"), QStringLiteral("建筑工程"), QString(), ambiguous, &item), 1);
        TQsCharactorList list;
        // A failed load must keep what the list had: the old entry may be dropped only once the
        // library has answered.
        list.AddCharactor(QStringLiteral("原有特征"));
        LoadListingCharacters(QStringLiteral("010101001"), &list);
        EXPECT_EQ(Described(list), QStringList({QStringLiteral("原有特征: ")}));
        // One box from the bill look-up, one from the quota look-up and one from loading the
        // characteristics make three. A failure remembered from the first call would leave the
        // count at 1.
        EXPECT_EQ(FBoxes.Shown().size(), 3) << "each use tries again and says why it cannot";
    }
    EXPECT_EQ(FileDigest(LibraryFile(garbage)), garbageBefore) << "a file that is not a database is left as it was";

    // No library chosen: nothing found, nothing shown.
    CurrentLibraryName.clear();
    // The last case above left three boxes, which would otherwise fail the check that nothing is
    // shown here.
    FBoxes.Clear();
    TTestLibraryItem item;
    bool ambiguous = false;
    EXPECT_EQ(LookupLibraryItemByCode(QStringLiteral("A1-1"), QStringLiteral("建筑工程"), QString(), ambiguous, &item), 1);
    EXPECT_TRUE(FBoxes.Shown().isEmpty());

    // The program goes on: the good library still answers.
    CurrentLibraryName = kLibrary;
    // Uses the item that the look-up before left unfilled, and needs no restart or reset after the
    // failures: setting the name back is enough.
    EXPECT_EQ(LookupLibraryItemByCode(QStringLiteral("A1-1"), QStringLiteral("建筑工程"), QString(), ambiguous, &item), 0);
    EXPECT_TRUE(FBoxes.Shown().isEmpty());
}

TEST_F(LibraryLookup, LibraryHeldByAnotherProgramGivesItsMessageAndOpensOnceReleased)
{
    const QString locked = QStringLiteral("被占用的库");
    QDir().mkpath(QFileInfo(LibraryFile(locked)).path());
    // QFile::copy does not overwrite, so a file already standing there would make the copy fail.
    QFile::remove(LibraryFile(locked));
    // A copy of its own is locked, so the suite's library stays free for the other tests.
    ASSERT_TRUE(QFile::copy(LibraryFile(kLibrary), LibraryFile(locked)));
    CurrentLibraryName = locked;

    // An engine that holds the file for itself (a copy of this program does not).
    QsTest::TDatabaseHolder holder(LibraryFile(locked), true);
    // Without the holder the look-ups below would simply succeed, so the test stops here and shows
    // the holder's output.
    ASSERT_TRUE(holder.Started()) << holder.Output().toStdString();
    TTestLibraryItem item;
    bool ambiguous = false;
    EXPECT_EQ(LookupLibraryItemByCode(QStringLiteral("A1-1"), QStringLiteral("建筑工程"), QString(), ambiguous, &item), 1);
    EXPECT_EQ(item.Filled(), kUnchanged);
    TQsCharactorList list;
    LoadListingCharacters(QStringLiteral("010101001"), &list);
    EXPECT_EQ(list.Count(), 0);
    // One box for the look-up and one for loading the characteristics. Both calls must fail with
    // the message of a file in use, not with that of a damaged or missing one.
    ASSERT_EQ(FBoxes.Shown().size(), 2);
    for (const TMessageRequest &box : FBoxes.Shown())
        EXPECT_EQ(box.Text, QStringLiteral("uniDAC连接失败:数据库文件正被其他程序使用，无法打开：") + LibraryFile(locked));

    // From here on the same calls must succeed under the same library name, which shows that the
    // earlier failure was not kept.
    holder.Release();
    // Removes the two boxes from the locked phase, so that the last check speaks only of the calls
    // after the release.
    FBoxes.Clear();
    EXPECT_EQ(LookupLibraryItemByCode(QStringLiteral("A1-1"), QStringLiteral("建筑工程"), QString(), ambiguous, &item), 0);
    LoadListingCharacters(QStringLiteral("010101001"), &list);
    // The three characteristics of 010101001, now loaded into the list that stayed empty while the
    // file was held.
    EXPECT_EQ(list.Count(), 3);
    EXPECT_TRUE(FBoxes.Shown().isEmpty()) << qPrintable(FBoxes.Texts().join('\n'));
}
