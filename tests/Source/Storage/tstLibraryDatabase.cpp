// The shipped database sources, built as the build builds them, answer the statements that
// the library look-ups, the navigator, the search, the formula dialog and the report
// templates run.

#include "tstDatabaseFixture.h"
#include "unMessageService.h"
#include "unPlatformPaths.h"
#include "unUniDACDB.h"

#include <QFileInfo>
#include <QSet>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace {

// The three database files are built once and shared by all tests through static members, while
// the factory, the connection and the record of message boxes are new for each test. That sharing
// works because the files are read-only, so no test can change what another one sees. A test
// normally calls Rows() and compares whole rows as text; TearDown() then demands that no message
// box is left on record.
class ShippedDatabases : public ::testing::Test
{
protected:
    // Built once for this suite, into its own folder; read-only like the shipped files.
    static void SetUpTestSuite()
    {
        // Held by pointer so that the folder and the databases in it are removed when the suite
        // ends, not at the exit of the program.
        FFolder = new QTemporaryDir;
        FLibrary = JoinPath(FFolder->path(), QStringLiteral("清单定额库/13清单定额库/清单定额数据库.FDB"));
        FFormula = JoinPath(FFolder->path(), QStringLiteral("系统数据/Formula.FDB"));
        FReports = JoinPath(FFolder->path(), QStringLiteral("系统数据/ReportFormsExcelData.FDB"));
        FBuildError.clear();
        // Error texts are gathered and not asserted here, so a failure in one database does not
        // keep the others from being built, and SetUp() can show all reports together.
        const auto build = [](const QString &output, const QStringList &scripts) {
            QString error;
            if (!QsTest::BuildDatabase(output, scripts, true, &error))
                FBuildError += error;
        };
        // All three scripts go into one database file, in the order given here.
        build(FLibrary, {QsTest::ShippedScript(QStringLiteral("清单定额库/源/LibrarySchema.sql")),
                         QsTest::ShippedScript(QStringLiteral("清单定额库/源/13清单定额库.sql")),
                         QsTest::ShippedScript(QStringLiteral("清单定额库/源/13清单定额库-补充.sql"))});
        build(FFormula, {QsTest::ShippedScript(QStringLiteral("系统数据/源/Formula.sql"))});
        build(FReports, {QsTest::ShippedScript(QStringLiteral("系统数据/源/ReportFormsExcelData.sql"))});
    }

    static void TearDownTestSuite()
    {
        delete FFolder;
        FFolder = nullptr;
    }

    void SetUp() override
    {
        // Checked before each test, so that a failed build shows up with its report and not as a
        // row of puzzling empty results.
        ASSERT_TRUE(FBuildError.isEmpty()) << FBuildError.toStdString();
        FFactory = std::make_unique<TUniDACFactory>();
        FDb = FFactory->GetDB(FLibrary);
        ASSERT_NE(FDb, nullptr) << FBoxes.Texts().join(QLatin1Char('\n')).toStdString();
    }

    void TearDown() override
    {
        // A test that provokes a message box on purpose must call FBoxes.Clear() before it ends,
        // as LibraryIsReadOnly does.
        EXPECT_TRUE(FBoxes.Shown().isEmpty()) << FBoxes.Texts().join(QLatin1Char('\n')).toStdString();
    }

    // Every row of the statement as "field|field|...".
    QStringList Rows(TBaseDB *db, const QString &sql, const QVariantList &params = {})
    {
        // The caller owns the query, hence the unique_ptr. A null query ends the loop at once and
        // gives the same empty list as a statement without rows.
        std::unique_ptr<TDBQuery> query(db->OpenQuery(sql, params));
        QStringList rows;
        for (; query && !query->Eof(); query->Next()) {
            QStringList fields;
            // Trimming hides padding and other blanks around a value from the tests. A NULL and an
            // empty text look the same here: both leave nothing between the bars, as in the row
            // for 010801001 that ends with a bar.
            for (int i = 0; i < query->FieldCount(); ++i)
                fields << query->Value(i).toString().trimmed();
            rows << fields.join(QLatin1Char('|'));
        }
        return rows;
    }

    QStringList Rows(const QString &sql, const QVariantList &params = {}) { return Rows(FDb, sql, params); }

    static QTemporaryDir *FFolder;
    static QString FLibrary, FFormula, FReports, FBuildError;
    TScriptedMessageService FBoxes;
    // Declared after FBoxes and so destroyed before it: the message service outlives the factory.
    // FDb below is a plain pointer obtained from this factory and is not deleted here.
    std::unique_ptr<TUniDACFactory> FFactory;
    TUniDACDB *FDb = nullptr;
};

QTemporaryDir *ShippedDatabases::FFolder = nullptr;
QString ShippedDatabases::FLibrary;
QString ShippedDatabases::FFormula;
QString ShippedDatabases::FReports;
QString ShippedDatabases::FBuildError;

TEST_F(ShippedDatabases, CodeLookUpsFindTheirRows)
{
    // A code alone does not identify a row, as the same one can occur in several specialties; code
    // and specialty together do. The second statement leaves the specialty open and sorts by it,
    // so that its result has a fixed order.
    const QString bySpec = QStringLiteral(R"(SELECT "No", "Spec", "Name", "Unit" FROM "QuotaList" WHERE "No" = ? AND "Spec" = ?)");
    const QString anySpec = QStringLiteral(R"(SELECT "No", "Spec", "Name", "Unit" FROM "QuotaList" WHERE "No" = ? ORDER BY "Spec")");
    struct Case
    {
        const char *name;
        QString sql;
        QVariantList params;
        QStringList rows;
    };
    // Codes are compared as text, so the leading zero matters: 010101001 is the bill item, while
    // 10101001 is a quota found in two specialties. Those two come in character order, 市 (U+5E02)
    // before 房 (U+623F). An unknown code gives an empty list.
    const Case cases[] = {
        {"prefixed power quota", bySpec, {QStringLiteral("PX1-2"), QStringLiteral("电力20KV")},
         {QStringLiteral("PX1-2|电力20KV|混凝土电杆组立 杆长15m以内|基")}},
        {"building quota", bySpec, {QStringLiteral("A1-1"), QStringLiteral("建筑工程")},
         {QStringLiteral("A1-1|建筑工程|人工平整场地|100m2")}},
        {"bill item of any specialty", anySpec, {QStringLiteral("010101001")},
         {QStringLiteral("010101001|清单|平整场地|m2")}},
        {"one code in two 2017 specialties", anySpec, {QStringLiteral("10101001")},
         {QStringLiteral("10101001|闽2017市政工程|平整场地 人工|100m2"),
          QStringLiteral("10101001|闽2017房屋建筑与装饰工程|平整场地|100m2")}},
        {"measure quota of 35kV", bySpec, {QStringLiteral("YS1-1"), QStringLiteral("电力35KV(预)")},
         {QStringLiteral("YS1-1|电力35KV(预)|线路参数测试|回路")}},
        {"unknown code", anySpec, {QStringLiteral("ZZ9-9")}, {}},
    };
    for (const Case &c : cases) {
        // Names the case in the failure message, since the loop reports the same source line for
        // all of them.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Rows(c.sql, c.params), c.rows);
    }
}

TEST_F(ShippedDatabases, CharacteristicsOfAListItemComeWithTheirOptions)
{
    // The inner join drops links without a characteristic, while the left join keeps a
    // characteristic that has no option texts. Sorting by both "Sno" columns keeps characteristics
    // and options in their intended order; by text, "10km以内" would come before "1km以内".
    const QString sql = QStringLiteral(
        R"(SELECT LC."No", LC."Sno", C."Code", C."Name", CC."CharContent" FROM "ListCharacter" LC )"
        R"(JOIN "Character" C ON C."Code" = LC."Code" LEFT JOIN "CharacterContent" CC ON CC."Code" = C."Code" )"
        R"(WHERE LC."No" = ? ORDER BY LC."Sno", CC."Sno")");
    // One row per option, with the characteristic repeated on each: three for TZ001, three for
    // TZ002 and two for TZ003 make eight.
    EXPECT_EQ(Rows(sql, {QStringLiteral("010101001")}),
              QStringList({QStringLiteral("010101001|1|TZ001|土壤类别|一、二类土"),
                           QStringLiteral("010101001|1|TZ001|土壤类别|三类土"),
                           QStringLiteral("010101001|1|TZ001|土壤类别|四类土"),
                           QStringLiteral("010101001|2|TZ002|弃土运距|1km以内"),
                           QStringLiteral("010101001|2|TZ002|弃土运距|5km以内"),
                           QStringLiteral("010101001|2|TZ002|弃土运距|10km以内"),
                           QStringLiteral("010101001|3|TZ003|取土运距|1km以内"),
                           QStringLiteral("010101001|3|TZ003|取土运距|5km以内")}));
    // A characteristic without option texts still gives its row, with an empty option.
    const QStringList door = Rows(sql, {QStringLiteral("010801001")});
    // Fatal, because first() must not be called on an empty list.
    ASSERT_FALSE(door.isEmpty());
    EXPECT_EQ(door.first(), QStringLiteral("010801001|1|TZ017|门代号及洞口尺寸|"));
    // A bill item without characteristics gives no row.
    EXPECT_TRUE(Rows(sql, {QStringLiteral("011707002")}).isEmpty());
}

TEST_F(ShippedDatabases, NavigatorCatalogueItemsAndQuotaGuide)
{
    // Specialties in order, "-1" marking the shown ones.
    const QStringList specs = Rows(QStringLiteral(R"(SELECT "SpecName", "SpecVis" FROM "QuotaSpec" ORDER BY "SpecSno")"));
    ASSERT_GE(specs.size(), 3);
    EXPECT_EQ(specs.first(), QStringLiteral("清单|-1"));
    // A specialty that is not marked as shown still has its quotas in the library:
    // CodeLookUpsFindTheirRows finds YS1-1 under this one.
    EXPECT_TRUE(specs.contains(QStringLiteral("电力35KV(预)|0")));

    // The catalogue of the bill items has three levels below "01".
    const QStringList catalogue = Rows(QStringLiteral(R"(SELECT "SectionCode", "SectionName" FROM "Section" WHERE "Spec" = ? ORDER BY "SectionCode")"),
                                       {QStringLiteral("清单")});
    // Each level adds two digits to the code of its parent: 01, then 0101, then 010101. A node's
    // ancestors can therefore be read off its code, and a prefix selects a whole branch.
    EXPECT_TRUE(catalogue.contains(QStringLiteral("01|房屋建筑与装饰工程")));
    EXPECT_TRUE(catalogue.contains(QStringLiteral("0101|土石方工程")));
    EXPECT_TRUE(catalogue.contains(QStringLiteral("010101|土方工程")));

    // Items of the first chapter, in their order.
    const QStringList chapter = Rows(QStringLiteral(R"(SELECT "No" FROM "QuotaList" WHERE "SectionCode" STARTING WITH ? AND "Spec" = ? ORDER BY "SNo")"),
                                     {QStringLiteral("01"), QStringLiteral("清单")});
    // STARTING WITH "01" takes in the items of all levels below that chapter, not just those
    // attached to the node itself.
    ASSERT_GE(chapter.size(), 50);
    EXPECT_EQ(chapter.first(), QStringLiteral("010101001"));

    // The quota guide of a bill item: its specialties, and its quotas with their names.
    EXPECT_EQ(Rows(QStringLiteral(R"(SELECT DISTINCT "Spec" FROM "ListGuide" WHERE "LNo" = ? ORDER BY "Spec")"), {QStringLiteral("010101002")}),
              QStringList({QStringLiteral("建筑工程"), QStringLiteral("闽2017房屋建筑与装饰工程")}));
    // The join needs both code and specialty, since a code such as 10101001 occurs in more than
    // one specialty and would bring in foreign quotas. As a left join it keeps a guide row whose
    // quota is absent, with empty fields. The unit comes before the name here, unlike in the code
    // look-ups.
    const QStringList guide = Rows(QStringLiteral(
        R"(SELECT "QuotaList"."No", "QuotaList"."Spec", "QuotaList"."Unit", "QuotaList"."Name" FROM "ListGuide" )"
        R"(LEFT JOIN "QuotaList" ON "ListGuide"."Qno" = "QuotaList"."No" AND "ListGuide"."Spec" = "QuotaList"."Spec" )"
        R"(WHERE "ListGuide"."LNo" = ? AND "ListGuide"."Spec" = ? ORDER BY "QuotaList"."SNo")"),
        {QStringLiteral("010101001"), QStringLiteral("建筑工程")});
    EXPECT_EQ(guide, QStringList({QStringLiteral("A1-1|建筑工程|100m2|人工平整场地"), QStringLiteral("A1-34|建筑工程|100m2|原土打夯")}));

    // List kinds by the first four characters of a list code; measures are recognisable.
    EXPECT_EQ(Rows(QStringLiteral(R"(SELECT "Name" FROM "ListType" WHERE "Code" = ?)"), {QStringLiteral("0117")}),
              QStringList({QStringLiteral("措施项目")}));
}

TEST_F(ShippedDatabases, EveryLinkOfTheLibraryLeadsSomewhere)
{
    // Guide rows without their quota, items outside their specialty's catalogue, catalogue
    // nodes without their parent, characteristic links without a characteristic.
    EXPECT_TRUE(Rows(QStringLiteral(R"(SELECT G."LNo", G."Qno" FROM "ListGuide" G WHERE NOT EXISTS )"
                                    R"((SELECT 1 FROM "QuotaList" Q WHERE Q."No" = G."Qno" AND Q."Spec" = G."Spec"))")).isEmpty());
    // The other end of a guide row: its "LNo" must be an item of the specialty 清单, whatever
    // specialty the guide's quota belongs to.
    EXPECT_TRUE(Rows(QStringLiteral(R"(SELECT G."LNo" FROM "ListGuide" G WHERE NOT EXISTS )"
                                    R"((SELECT 1 FROM "QuotaList" Q WHERE Q."No" = G."LNo" AND Q."Spec" = '清单'))")).isEmpty());
    // Catalogue codes are unique only within a specialty, so an item has to find its section under
    // its own one.
    EXPECT_TRUE(Rows(QStringLiteral(R"(SELECT Q."Spec", Q."No" FROM "QuotaList" Q WHERE NOT EXISTS )"
                                    R"((SELECT 1 FROM "Section" S WHERE S."Spec" = Q."Spec" AND S."SectionCode" = Q."SectionCode"))")).isEmpty());
    // The parent's code is the node's code without its last two characters: 010101 needs 0101, and
    // 0101 needs 01. Codes of two characters are the roots and are left out by the length
    // condition.
    EXPECT_TRUE(Rows(QStringLiteral(R"(SELECT S."Spec", S."SectionCode" FROM "Section" S WHERE CHAR_LENGTH(S."SectionCode") > 2 AND NOT EXISTS )"
                                    R"((SELECT 1 FROM "Section" P WHERE P."Spec" = S."Spec" AND P."SectionCode" = LEFT(S."SectionCode", CHAR_LENGTH(S."SectionCode") - 2)))")).isEmpty());
    EXPECT_TRUE(Rows(QStringLiteral(R"(SELECT S."Spec" FROM "Section" S WHERE NOT EXISTS (SELECT 1 FROM "QuotaSpec" P WHERE P."SpecName" = S."Spec"))")).isEmpty());
    EXPECT_TRUE(Rows(QStringLiteral(R"(SELECT L."No" FROM "ListCharacter" L WHERE NOT EXISTS )"
                                    R"((SELECT 1 FROM "QuotaList" Q WHERE Q."No" = L."No" AND Q."Spec" = '清单'))")).isEmpty());
    // The checks above look for rows that break a rule and would all pass on empty tables. These
    // minimum counts make sure there was something to check.
    const QStringList counts = Rows(QStringLiteral(R"(SELECT COUNT(*) FROM "QuotaList")"));
    ASSERT_EQ(counts.size(), 1);
    EXPECT_GE(counts.first().toInt(), 600);
    // Enough to work with: a few hundred bill items with characteristics, a few hundred
    // quotas with their pinyin codes, in several specialties.
    const QStringList listings = Rows(QStringLiteral(R"(SELECT COUNT(*) FROM "QuotaList" Q WHERE Q."Spec" = '清单' AND EXISTS )"
                                                     R"((SELECT 1 FROM "ListCharacter" L WHERE L."No" = Q."No"))"));
    ASSERT_EQ(listings.size(), 1);
    // EXISTS counts an item once however many characteristics it has; a plain join would count
    // 010101001 three times, once for each of its three.
    EXPECT_GE(listings.first().toInt(), 200);
    const QStringList quotas = Rows(QStringLiteral(R"(SELECT COUNT(*), COUNT(DISTINCT "Spec") FROM "QuotaList" )"
                                                   R"(WHERE "Spec" <> '清单' AND "Spell" <> '')"));
    ASSERT_EQ(quotas.size(), 1);
    // The single row reads "quotas|specialties", and section() picks one of the two numbers.
    // Comparing "Spell" with an empty text also drops rows where it is NULL, so only quotas with a
    // code are counted.
    EXPECT_GE(quotas.first().section(QLatin1Char('|'), 0, 0).toInt(), 350);
    EXPECT_GE(quotas.first().section(QLatin1Char('|'), 1, 1).toInt(), 5);
}

TEST_F(ShippedDatabases, PinyinIndexFindsItemsByTheirInitials)
{
    // The pinyin index looks for the typed initials anywhere in Spell.
    const QStringList found = Rows(QStringLiteral(R"(SELECT "Name" FROM "QuotaList" WHERE "Spell" LIKE ? ESCAPE '\' AND "Spec" = ?)"),
                                   {QStringLiteral("%") + EscapeLikePattern(QStringLiteral("HNT")) + QStringLiteral("%"), QStringLiteral("建筑工程")});
    const QStringList named = Rows(QStringLiteral(R"(SELECT "Name" FROM "QuotaList" WHERE "Name" CONTAINING ? AND "Spec" = ?)"),
                                   {QStringLiteral("混凝土"), QStringLiteral("建筑工程")});
    // Without this check an empty list would let the loop below pass without testing anything.
    ASSERT_FALSE(named.isEmpty());
    // Only one direction is tested: each name containing 混凝土 must be found by HNT, but the
    // initials may match other names as well, so the two lists need not be equal.
    for (const QString &name : named)
        EXPECT_TRUE(found.contains(name)) << name.toStdString();
    EXPECT_EQ(Rows(QStringLiteral(R"(SELECT "Spell" FROM "QuotaList" WHERE "No" = ? AND "Spec" = ?)"),
                   {QStringLiteral("010101001"), QStringLiteral("清单")}),
              QStringList({QStringLiteral("PZCD")}));
}

TEST_F(ShippedDatabases, LibraryIsReadOnly)
{
    // Refusal shows in two ways: the call returns false and one message box is put up.
    EXPECT_FALSE(FDb->ExecSQL(QStringLiteral(R"(DELETE FROM "QuotaList" WHERE "No" = ?)"), {QStringLiteral("010101001")}));
    ASSERT_EQ(FBoxes.Shown().size(), 1);
    EXPECT_TRUE(FBoxes.Shown().first().Text.startsWith(QStringLiteral("无法执行sql语句:")));
    // The box was expected; left on record, it would fail the check in TearDown().
    FBoxes.Clear();
    // Reading still works on the same connection after the refused statement, and the row is still
    // there.
    EXPECT_EQ(Rows(QStringLiteral(R"(SELECT "Name" FROM "QuotaList" WHERE "No" = ?)"), {QStringLiteral("010101001")}),
              QStringList({QStringLiteral("平整场地")}));
}

TEST_F(ShippedDatabases, FormulasAndReportTemplates)
{
    TUniDACDB *formula = FFactory->GetDB(FFormula);
    // Fatal, because the pointer is used right below.
    ASSERT_NE(formula, nullptr);
    EXPECT_EQ(Rows(formula, QStringLiteral(R"(SELECT "Code", "FormulaName", "FormulaStr", "FormulaType" FROM "Formula" WHERE "FormulaID" = ?)"), {1}),
              QStringList({QStringLiteral("JX|矩形面积|L*B|1")}));
    // The parameters are the letters of formula 1, L*B, in the order of their "Sno", each with the
    // default value 1.
    EXPECT_EQ(Rows(formula, QStringLiteral(R"(SELECT "Code", "ParamName", "DefVal" FROM "FormulaParam" WHERE "FormulaID" = ? ORDER BY "Sno")"), {1}),
              QStringList({QStringLiteral("L|长（m）|1"), QStringLiteral("B|宽（m）|1")}));
    // A repeated formula has exactly one row of its repeating part.
    const QStringList repeated = Rows(formula, QStringLiteral(R"(SELECT F."FormulaID", D."DupePart", D."LinkOper" FROM "Formula" F )"
                                                              R"(JOIN "DupeFormula" D ON D."FormulaID" = F."FormulaID" WHERE F."FormulaType" = 2 ORDER BY 1)"));
    // ORDER BY 1 sorts by the first column, the formula's number, and does so numerically: 9 comes
    // before 10, which as text it would not. A second row for one formula in "DupeFormula" would
    // show up here as a repeated number.
    EXPECT_EQ(repeated, QStringList({QStringLiteral("9|L|+"), QStringLiteral("10|L|+"), QStringLiteral("16|L|+")}));
    // The formula dialog filters on code or name.
    EXPECT_EQ(Rows(formula, QStringLiteral(R"(SELECT "Code" FROM "Formula" WHERE "Code" LIKE ? ESCAPE '\' OR "FormulaName" LIKE ? ESCAPE '\' ORDER BY "FormulaID")"),
                   {QStringLiteral("%面积%"), QStringLiteral("%面积%")}),
              QStringList({QStringLiteral("JX"), QStringLiteral("SJX"), QStringLiteral("TX"), QStringLiteral("YX")}));

    TUniDACDB *reports = FFactory->GetDB(FReports);
    ASSERT_NE(reports, nullptr);
    // The doubled backslash is C++ escaping, so the value holds a single one. It is bound as a
    // parameter and compared with "=", where a backslash has no special meaning.
    std::unique_ptr<TDBQuery> none(reports->OpenQuery(QStringLiteral(R"(SELECT * FROM "ReportFormsInf" WHERE "FileName" = ?)"),
                                                      {QStringLiteral("工程量计算书\\xls")}));
    // Tells a statement that ran and found nothing from one that gave no query at all, which
    // Rows() would not do.
    ASSERT_NE(none, nullptr);
    EXPECT_TRUE(none->IsEmpty());
    // The columns are known even when no row is found, so a caller can ask for a field before it
    // has any data.
    EXPECT_TRUE(none->HasField(QStringLiteral("File")));
}

} // namespace
