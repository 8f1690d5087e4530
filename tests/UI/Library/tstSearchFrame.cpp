// The search frame over the test library: the catalogue tree and its code index, the
// pinyin index, the field search with each kind and match, words joined by AND, the search
// within the last result, and texts that a pattern would misread.

#include "frSearch.h"
#include "tstLibraryFixture.h"
#include "unLibraryDataSet.h"
#include "unUniDACDB.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTreeWidget>

#include <memory>
#include <tuple>

namespace {

// The first marker takes the start of a section code and the second the specialty, so parameters
// must be given in that order. With "01" it selects the sections whose code begins with 01,
// ordered by "SNo".
const char kItemsOfChapter[] =
    R"(SELECT * FROM "QuotaList" WHERE "SectionCode" STARTING WITH ? AND "Spec" = ? ORDER BY "SNo")";

// Opens a search frame on the test library. Load fills the catalogue and the item query,
// LoadBuildingFields adds the fields to search by, Search runs one field search, and Found reads
// the result back as a list of item numbers. A message box still recorded at the end fails the
// test, so a test that expects one must clear it.
class SearchFrame : public LibraryFixture
{
protected:
    void SetUp() override
    {
        LibraryFixture::SetUp();
        // A fatal failure in the base SetUp only returns from that function, so it has to be asked
        // for here before the library is used.
        if (HasFatalFailure())
            return;
        TUniDACDB *db = Library13();
        ASSERT_NE(db, nullptr) << Boxes.Texts().join(QLatin1Char('\n')).toStdString();
        Frame = std::make_unique<TframSearch>();
        Frame->SetConnection(db);
        Frame->resize(320, 480);
        Frame->show();
    }

    void TearDown() override
    {
        // The frame holds the library connection and must go before the base class closes it.
        // Going first also means that a box shown while it closes is still caught by the check
        // below.
        Frame.reset();
        EXPECT_TRUE(Boxes.Shown().isEmpty()) << Boxes.Texts().join(QLatin1Char('\n')).toStdString();
        LibraryFixture::TearDown();
    }

    void Load(const QString &specialty)
    {
        Frame->LoadCatalogue(QStringLiteral("Section"), QStringLiteral("SectionCode"), specialty, QStringLiteral("SectionName"));
        // The two parameters fill the markers of the statement: chapter "01" first, then the
        // specialty. A failed assertion leaves only this helper. The calling test carries on with
        // the failure recorded.
        ASSERT_TRUE(Frame->OpenSearch(QStringLiteral("QuotaList"), QStringLiteral("SectionCode"), QString::fromUtf8(kItemsOfChapter),
                                      {QStringLiteral("01"), specialty}, QStringLiteral("Name"), QStringLiteral("Spell"),
                                      QStringLiteral("SNo")));
    }

    // The field search of the building quotas: two texts, a price, an integer, a Boolean.
    void LoadBuildingFields()
    {
        Load(QStringLiteral("建筑工程"));
        Frame->AddSearchField(QStringLiteral("No"), QStringLiteral("编号"), QMetaType::QString);
        Frame->AddSearchField(QStringLiteral("Name"), QStringLiteral("名称"), QMetaType::QString);
        Frame->AddSearchField(QStringLiteral("Price"), QStringLiteral("单价"), QMetaType::Double);
        Frame->AddSearchField(QStringLiteral("Qty"), QStringLiteral("数量"), QMetaType::Int);
        Frame->AddSearchField(QStringLiteral("IsMain"), QStringLiteral("主材"), QMetaType::Bool);
        // A date is a kind the frame cannot search by. It is added so that
        // FieldKindsDecideTheGroupAndTheKeys can see the controls go away.
        Frame->AddSearchField(QStringLiteral("Made"), QStringLiteral("日期"), QMetaType::QDate);
    }

    // The "No" of every row of the item query, in its order.
    QStringList Found() const
    {
        TLibraryDataSet *data = Frame->SearchDataSet();
        QStringList nos;
        for (int row = 0; row < data->RecordCount(); ++row)
            nos << data->FieldValue(row, QStringLiteral("No")).toString();
        return nos;
    }

    // Lets a test compare which rows were found without depending on their order. Duplicates stay,
    // so two rows numbered "A9-9" still count as two. The list is passed by value, and the
    // caller's own keeps its order.
    QStringList Sorted(QStringList list) const
    {
        list.sort();
        return list;
    }

    // The field must be chosen before the text is set, because choosing another field empties the
    // filter. The match is left as it is, so a test that needs a particular one sets it
    // beforehand.
    void Search(const QString &field, const QString &text)
    {
        Frame->FieldBox()->setCurrentText(field);
        Frame->FilterEdit()->setText(text);
        Frame->btnSearchClick();
    }

    std::unique_ptr<TframSearch> Frame;
};

// Top-level node texts, and "parent>child" for every node below them.
QStringList TreeShape(QTreeWidget *tree)
{
    QStringList shape;
    // A std::function, because the lambda has to call itself by name. It writes a node before its
    // children, so the list follows the tree from top to bottom.
    const std::function<void(QTreeWidgetItem *, const QString &)> walk = [&](QTreeWidgetItem *node, const QString &path) {
        // A top-level node has an empty path and gives just its text. Below it the path grows, as
        // in "通用安装工程>电气设备安装工程".
        const QString here = path.isEmpty() ? node->text(0) : path + QLatin1Char('>') + node->text(0);
        shape << here;
        for (int i = 0; i < node->childCount(); ++i)
            walk(node->child(i), here);
    };
    for (int i = 0; i < tree->topLevelItemCount(); ++i)
        walk(tree->topLevelItem(i), QString());
    return shape;
}

TEST_F(SearchFrame, CatalogueBuildsItsLevelsInTheDatabaseOrder)
{
    Load(QStringLiteral("清单"));
    // Rows come out of order in the table; the statement orders them. A node without a
    // name is left out, one whose parent is missing stands at the top.
    EXPECT_EQ(TreeShape(Frame->CatalogueTree()),
              QStringList({QStringLiteral("房屋建筑与装饰工程"), QStringLiteral("房屋建筑与装饰工程>土石方工程"),
                           QStringLiteral("房屋建筑与装饰工程>土石方工程>土方工程"), QStringLiteral("房屋建筑与装饰工程>土石方工程>回填"),
                           QStringLiteral("房屋建筑与装饰工程>砌筑工程"), QStringLiteral("房屋建筑与装饰工程>砌筑工程>砖砌体"),
                           QStringLiteral("房屋建筑与装饰工程>混凝土及钢筋混凝土工程"),
                           QStringLiteral("房屋建筑与装饰工程>混凝土及钢筋混凝土工程>现浇混凝土基础"),
                           QStringLiteral("通用安装工程"), QStringLiteral("通用安装工程>电气设备安装工程"),
                           QStringLiteral("无上级的节点")}));
    QStringList codes;
    for (int i = 0; i < Frame->CodeCount(); ++i)
        codes << Frame->CodeAt(i);
    // Eleven codes for the eleven nodes above, in the same order. They are sorted as text, not as
    // numbers, so "010103" stands before "0104".
    EXPECT_EQ(codes, QStringList({"01", "0101", "010101", "010103", "0104", "010401", "0105", "010501", "03", "0304", "039901"}));

    // A missing code has index -1 but still has a place where it would go. "0102" sorts after
    // "010103" at index 3 and before "0104" at index 4, so its place is 4. "00" goes to the front
    // at 0, and "99" goes past the end at 11, the number of codes.
    const struct
    {
        const char *code;
        int index;
        int insertion;
    } cases[] = {{"010103", 3, 3}, {"0102", -1, 4}, {"00", -1, 0}, {"0199", -1, 8}, {"99", -1, 11}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(Frame->IndexOfCode(QString::fromLatin1(c.code)), c.index);
        EXPECT_EQ(Frame->CodeInsertionPoint(QString::fromLatin1(c.code)), c.insertion);
    }
}

TEST_F(SearchFrame, ANodeShowsTheItemsBelowItAndSetsTheChapter)
{
    Load(QStringLiteral("清单"));
    // Before a node is chosen, the items are those of the chapter that Load asked for, "01".
    EXPECT_EQ(Found().size(), 8);
    // The chapter is the first two digits of the node's code, even for a node that is deeper or
    // has no parent. The cases go from "010401" to "03" so that the chapter has to change between
    // them, and then stay in "03" while the items narrow to one.
    const struct
    {
        const char *code;
        QStringList items;
        const char *chapter;
    } cases[] = {
        {"0101", {"010101001", "010101002", "010101003", "010103001"}, "01"},
        {"010401", {"010401001", "010401003"}, "01"},
        // The node without its parent lies below "03" by its code all the same.
        {"03", {"030411001", "039901001"}, "03"},
        {"039901", {"039901001"}, "03"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.code);
        // Codes and nodes share one index, so the position of a code finds its node. Making the
        // node current is enough to load its items; no click is needed.
        Frame->CatalogueTree()->setCurrentItem(Frame->NodeAt(Frame->IndexOfCode(QString::fromLatin1(c.code))));
        EXPECT_EQ(Found(), c.items);
        EXPECT_EQ(Frame->GetChapterCode(), QString::fromLatin1(c.chapter));
    }
}

TEST_F(SearchFrame, PinyinIndexListsTheNamesWhoseInitialsHoldTheText)
{
    Load(QStringLiteral("清单"));
    // Page 1 is the pinyin index.
    Frame->Pages()->setCurrentIndex(1);
    // The initials may stand anywhere in a name: "hnt" finds "混凝土垫层" at the start and "独立基础 混凝土"
    // at the end. Typed letters are shown in capitals.
    const struct
    {
        const char *typed;
        const char *shown;
        QStringList names;
    } cases[] = {
        {"hnt", "HNT", {QStringLiteral("混凝土垫层"), QStringLiteral("独立基础 混凝土")}},
        {"xz", "XZ", {QStringLiteral("实心砖墙")}},
        {"wgc", "WGC", {QStringLiteral("挖沟槽土方")}},
        // Pattern characters are letters like any other: nothing has them.
        {"%", "%", {}},
        {"_", "_", {}},
        {"zzz", "ZZZ", {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.typed);
        // Without clearing, the next keys would be added to the last text, as in "HNTXZ".
        Frame->IndexEdit()->clear();
        QTest::keyClicks(Frame->IndexEdit(), QString::fromLatin1(c.typed));
        EXPECT_EQ(Frame->IndexEdit()->text(), QString::fromLatin1(c.shown));
        QStringList names;
        for (int i = 0; i < Frame->IndexList()->count(); ++i)
            names << Frame->IndexList()->item(i)->text();
        EXPECT_EQ(names, c.names);
    }

    // Choosing a name moves the items to its row.
    Frame->IndexEdit()->setText(QStringLiteral("HNT"));
    ASSERT_EQ(Frame->IndexList()->count(), 2);
    // The second name in the list belongs to item 010501003, which must become the current row of
    // the item query.
    Frame->lbIdxClick(Frame->IndexList()->item(1));
    EXPECT_EQ(Frame->SearchDataSet()->AsString(QStringLiteral("No")), QStringLiteral("010501003"));

    // Leaving the page clears it, and reads nothing.
    Frame->Pages()->setCurrentIndex(2);
    EXPECT_TRUE(Frame->IndexEdit()->text().isEmpty());
    EXPECT_EQ(Frame->IndexList()->count(), 0);
    EXPECT_TRUE(Errors().isEmpty()) << Errors().join(QLatin1Char('\n')).toStdString();
}

TEST_F(SearchFrame, FieldSearchMatchesEachKindLiterally)
{
    LoadBuildingFields();
    // Each helper returns a function that sets one match on a frame. The match is captured by
    // value, because the function is kept in the table and runs later.
    const auto text = [](TTextMatch match) { return [match](TframSearch *frame) { frame->SetTextMatch(match); }; };
    const auto number = [](TNumberMatch match) { return [match](TframSearch *frame) { frame->SetNumberMatch(match); }; };
    // The expected numbers are written in sorted order to suit Sorted. The price cases fix the
    // limits: "less" than 12 leaves out A5-5 and "less or equal" takes it in, so its price is 12.
    // "Not equal" to 1 loses one of the two A9-9 rows, the one that costs 1. The two Boolean cases
    // split twelve rows into three and nine.
    const struct
    {
        const char *name;
        const char *field;
        // Text, number and Boolean matches are set through different calls, so each case brings
        // its own function.
        std::function<void(TframSearch *)> match;
        // Empty for the Boolean cases, which search by their switch alone. For a text field an
        // empty filter would not start a search.
        QString filter;
        QStringList found;
    } cases[] = {
        {"exact", "名称", text(TTextMatch::Exact), QStringLiteral("人工平整场地"), {"A1-1"}},
        {"exact is the whole name", "名称", text(TTextMatch::Exact), QStringLiteral("人工"), {}},
        {"exact code found twice", "编号", text(TTextMatch::Exact), QStringLiteral("A9-9"), {"A9-9", "A9-9"}},
        {"starts with", "名称", text(TTextMatch::StartsWith), QStringLiteral("人工"), {"A1-1", "A1-2"}},
        {"starts with brackets", "名称", text(TTextMatch::StartsWith), QStringLiteral("C30(40)"), {"A5-1"}},
        {"starts with a pattern sign", "名称", text(TTextMatch::StartsWith), QStringLiteral("模板_"), {"A5-7"}},
        {"contains", "名称", text(TTextMatch::Contains), QStringLiteral("混凝土"), {"A5-1", "A5-2"}},
        {"contains both words", "名称", text(TTextMatch::Contains), QStringLiteral("C30 梁"), {"A5-2"}},
        {"contains brackets", "名称", text(TTextMatch::Contains), QStringLiteral("(40)"), {"A5-1"}},
        {"contains a full stop", "名称", text(TTextMatch::Contains), QStringLiteral("Φ12.5"), {"A5-3"}},
        {"contains a percent sign", "名称", text(TTextMatch::Contains), QStringLiteral("100%"), {"A5-5"}},
        {"contains an underscore", "名称", text(TTextMatch::Contains), QStringLiteral("_木"), {"A5-7"}},
        {"contains a backslash", "名称", text(TTextMatch::Contains), QStringLiteral("\\"), {}},
        {"contains a quote", "名称", text(TTextMatch::Contains), QStringLiteral("'"), {}},
        {"number equal", "单价", number(TNumberMatch::Equal), QStringLiteral("306.6"), {"A1-1"}},
        {"number not equal", "单价", number(TNumberMatch::NotEqual), QStringLiteral("1"),
         {"A1-1", "A1-2", "A5-1", "A5-2", "A5-3", "A5-4", "A5-5", "A5-6", "A5-7", "A5-8", "A9-9"}},
        {"number greater", "单价", number(TNumberMatch::Greater), QStringLiteral("4500"), {"A5-1", "A5-3", "A5-4"}},
        {"number greater or equal", "单价", number(TNumberMatch::GreaterOrEqual), QStringLiteral("4520.5"), {"A5-1", "A5-3", "A5-4"}},
        {"number less", "单价", number(TNumberMatch::Less), QStringLiteral("12"), {"A5-6", "A9-9", "A9-9"}},
        {"number less or equal", "单价", number(TNumberMatch::LessOrEqual), QStringLiteral("12"), {"A5-5", "A5-6", "A9-9", "A9-9"}},
        // A fraction against an integer column is compared as it was typed.
        {"fraction on integers", "数量", number(TNumberMatch::Greater), QStringLiteral("10.5"), {"A9-9", "A9-9"}},
        {"Boolean true", "主材", [](TframSearch *frame) { frame->SetBooleanMatch(true); }, QString(), {"A1-1", "A1-2", "A5-1"}},
        {"Boolean false", "主材", [](TframSearch *frame) { frame->SetBooleanMatch(false); }, QString(),
         {"A5-2", "A5-3", "A5-4", "A5-5", "A5-6", "A5-7", "A5-8", "A9-9", "A9-9"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The field comes first, since changing it empties the filter. The cases share one frame,
        // and with the box for the last result unticked, each search starts from the whole set.
        Frame->FieldBox()->setCurrentText(QString::fromUtf8(c.field));
        c.match(Frame.get());
        Frame->FilterEdit()->setText(c.filter);
        Frame->btnSearchClick();
        EXPECT_EQ(Sorted(Found()), c.found);
        // The count in the label must agree with the rows, including 0 for a search that finds
        // nothing.
        EXPECT_EQ(Frame->ResultLabel()->text(), QStringLiteral("本次查询共查询到%1条记录。").arg(c.found.size()));
        // An empty result cannot be narrowed, so the box is enabled only when rows were found.
        EXPECT_EQ(Frame->WithinLastResult()->isEnabled(), !c.found.isEmpty());
    }
    EXPECT_TRUE(Errors().isEmpty()) << Errors().join(QLatin1Char('\n')).toStdString();
}

TEST_F(SearchFrame, SearchWithinTheLastResultNarrowsIt)
{
    LoadBuildingFields();
    // Opening the items is not a search: there is no last result yet, although rows are already
    // shown.
    EXPECT_FALSE(Frame->WithinLastResult()->isEnabled());
    // Relies on the match the frame starts with, which is "contains": the name of A5-1 begins with
    // "C30(40)" and still is found.
    Search(QStringLiteral("名称"), QStringLiteral("混凝土"));
    ASSERT_EQ(Sorted(Found()), QStringList({"A5-1", "A5-2"}));
    ASSERT_TRUE(Frame->WithinLastResult()->isEnabled());

    Frame->WithinLastResult()->setChecked(true);
    Frame->FieldBox()->setCurrentText(QStringLiteral("单价"));
    // Of A5-1 and A5-2 only the second costs less than 4400. On its own this condition would also
    // find A1-1 at 306.6, so a single row proves that the last result was kept.
    Frame->SetNumberMatch(TNumberMatch::Less);
    Frame->FilterEdit()->setText(QStringLiteral("4400"));
    Frame->btnSearchClick();
    EXPECT_EQ(Found(), QStringList({"A5-2"}));

    // Narrowed again, and then to nothing, after which there is nothing left to narrow.
    Search(QStringLiteral("名称"), QStringLiteral("柱"));
    // A5-2 has no "柱" in its name. A5-1 has, but it was dropped by the step before and must not
    // come back.
    EXPECT_TRUE(Found().isEmpty());
    EXPECT_FALSE(Frame->WithinLastResult()->isEnabled());

    // Unticked, a search starts afresh.
    Frame->WithinLastResult()->setChecked(false);
    Search(QStringLiteral("名称"), QStringLiteral("柱"));
    // The same text now finds A5-1, so neither the price condition nor the empty result is carried
    // over.
    EXPECT_EQ(Found(), QStringList({"A5-1"}));
}

TEST_F(SearchFrame, FieldKindsDecideTheGroupAndTheKeys)
{
    LoadBuildingFields();
    // The five flags are the three match groups, the filter edit and the search button. A Boolean
    // field needs no text, so it has a button without an edit, and a date has neither. The last
    // two columns are the keys typed and what the edit keeps of them: an integer field drops the
    // minus sign as well, so "-12x" leaves "12".
    const struct
    {
        const char *field;
        bool text, number, boolean, edit, button;
        const char *typed;
        const char *kept;
    } cases[] = {
        {"名称", true, false, false, true, true, "a1.5b", "a1.5b"},
        {"单价", false, true, false, true, true, "a1.5b", "1.5"},
        {"数量", false, true, false, true, true, "-12x", "12"},
        {"主材", false, false, true, false, true, "", ""},
        {"日期", false, false, false, false, false, "", ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.field);
        Frame->FieldBox()->setCurrentText(QString::fromUtf8(c.field));
        // isHidden tells whether the group itself was hidden. isVisible would also depend on the
        // page being in front, and no page is chosen in this test.
        EXPECT_EQ(!Frame->TextMatchGroup()->isHidden(), c.text);
        EXPECT_EQ(!Frame->NumberMatchGroup()->isHidden(), c.number);
        EXPECT_EQ(!Frame->BooleanMatchGroup()->isHidden(), c.boolean);
        EXPECT_EQ(!Frame->FilterEdit()->isHidden(), c.edit);
        EXPECT_EQ(Frame->SearchButton()->isEnabled(), c.button);
        if (c.edit) {
            QTest::keyClicks(Frame->FilterEdit(), QString::fromLatin1(c.typed));
            // Nothing clears the edit here, and the case before may have left text in it. An exact
            // match therefore also shows that changing the field emptied it.
            EXPECT_EQ(Frame->FilterEdit()->text(), QString::fromLatin1(c.kept));
            // The key filter must let editing keys through: Backspace turns "12" into "1".
            QTest::keyClick(Frame->FilterEdit(), Qt::Key_Backspace);
            EXPECT_EQ(Frame->FilterEdit()->text(), QString::fromLatin1(c.kept).chopped(1));
        }
    }

    // Enter starts the search.
    Frame->FieldBox()->setCurrentText(QStringLiteral("单价"));
    Frame->SetNumberMatch(TNumberMatch::Greater);
    QTest::keyClicks(Frame->FilterEdit(), QStringLiteral("5000"));
    // The key alone has to run the search. A5-1 costs more than 4500 but not more than 5000, so
    // two of the three rows found at 4500 remain.
    QTest::keyClick(Frame->FilterEdit(), Qt::Key_Return);
    EXPECT_EQ(Sorted(Found()), QStringList({"A5-3", "A5-4"}));
}

TEST_F(SearchFrame, NoConditionAndEmptyFilters)
{
    LoadBuildingFields();
    // An empty filter searches nothing and says nothing.
    Search(QStringLiteral("名称"), QString());
    EXPECT_TRUE(Boxes.Shown().isEmpty());
    // The label stays empty rather than reporting 0 records, because no search was run.
    EXPECT_TRUE(Frame->ResultLabel()->text().isEmpty());

    // Blanks give no word, two full stops no number.
    for (const auto &[field, filter] : {std::pair{"名称", "   "}, std::pair{"单价", "1..2"}}) {
        SCOPED_TRACE(field);
        // Each case must give exactly one box, so the one from the case before is dropped first.
        Boxes.Clear();
        Search(QString::fromUtf8(field), QString::fromLatin1(filter));
        ASSERT_EQ(Boxes.Shown().size(), 1);
        EXPECT_EQ(Boxes.Shown().first().Kind, TMsgKind::Error);
        EXPECT_EQ(Boxes.Shown().first().Text, QStringLiteral("查找错误：请重新设定匹配条件"));
    }
    // TearDown fails a test that leaves a box behind. These were expected.
    Boxes.Clear();
}

TEST_F(SearchFrame, FailedQueriesGoToTheErrorCollector)
{
    Frame->LoadCatalogue(QStringLiteral("Section"), QStringLiteral("SectionCode"), QStringLiteral("清单"), QStringLiteral("SectionName"));
    // The same call as in Load, but with a pinyin column the table does not have. Opening still
    // succeeds, and the wrong name comes to light only when the index is used.
    ASSERT_TRUE(Frame->OpenSearch(QStringLiteral("QuotaList"), QStringLiteral("SectionCode"), QString::fromUtf8(kItemsOfChapter),
                                  {QStringLiteral("01"), QStringLiteral("清单")}, QStringLiteral("Name"),
                                  QStringLiteral("NoSuchSpell"), QStringLiteral("SNo")));
    Frame->Pages()->setCurrentIndex(1);
    Frame->IndexEdit()->setText(QStringLiteral("HNT"));
    EXPECT_EQ(Errors(), QStringList({QStringLiteral("【ErrQuery】查找错误:在数据表QuotaList中找不到NoSuchSpell字段。")}));
    // A failed search leaves the item query closed, not showing the rows of the last good one.
    EXPECT_FALSE(Frame->SearchDataSet()->Active());

    // Drops the first error, so that the count of one below belongs to the field search alone.
    ClearErrors();
    // Adding a field does not check the column either. The engine rejects it when the statement
    // runs, and the error then carries both the statement and the engine's message.
    Frame->AddSearchField(QStringLiteral("NoSuchColumn"), QStringLiteral("不存在"), QMetaType::QString);
    Search(QStringLiteral("不存在"), QStringLiteral("x"));
    ASSERT_EQ(Errors().size(), 1);
    EXPECT_TRUE(Errors().first().startsWith(QStringLiteral("【ErrSysExcept】系统异常错误:查询数据库出现错误！\rSQL语句为 SELECT")))
        << Errors().first().toStdString();
    EXPECT_TRUE(Errors().first().contains(QStringLiteral("\r错误信息：")));
    // The statement is shown with its markers: the typed text never enters it.
    EXPECT_TRUE(Errors().first().contains(QStringLiteral("LIKE ? ESCAPE")));
    EXPECT_FALSE(Frame->SearchDataSet()->Active());
    EXPECT_FALSE(Frame->WithinLastResult()->isEnabled());
}

TEST_F(SearchFrame, ClearSearchReturnsToTheEmptyState)
{
    LoadBuildingFields();
    Search(QStringLiteral("名称"), QStringLiteral("混凝土"));
    // Ticked first so that ClearSearch has something to undo. The box must end up both unticked
    // and disabled.
    Frame->WithinLastResult()->setChecked(true);
    Frame->ClearSearch();
    EXPECT_EQ(Frame->CatalogueTree()->topLevelItemCount(), 0);
    EXPECT_EQ(Frame->CodeCount(), 0);
    EXPECT_EQ(Frame->FieldBox()->count(), 0);
    EXPECT_TRUE(Frame->FilterEdit()->text().isEmpty());
    EXPECT_FALSE(Frame->WithinLastResult()->isChecked());
    EXPECT_FALSE(Frame->WithinLastResult()->isEnabled());
    EXPECT_FALSE(Frame->SearchDataSet()->Active());
}

TEST(SearchConditions, KindsOfFieldTypes)
{
    // The kind decides which match group the frame shows. Dates and times fall under Other, which
    // is why the date field above has no search button.
    const struct
    {
        QMetaType::Type type;
        TSearchFieldKind kind;
    } cases[] = {{QMetaType::QString, TSearchFieldKind::Text},  {QMetaType::Int, TSearchFieldKind::Number},
                 {QMetaType::Short, TSearchFieldKind::Number},  {QMetaType::LongLong, TSearchFieldKind::Number},
                 {QMetaType::Double, TSearchFieldKind::Number}, {QMetaType::Bool, TSearchFieldKind::Boolean},
                 {QMetaType::QDate, TSearchFieldKind::Other},   {QMetaType::QDateTime, TSearchFieldKind::Other}};
    for (const auto &c : cases)
        EXPECT_EQ(SearchFieldKindOf(c.type), c.kind) << QMetaType(c.type).name();
}

TEST(SearchConditions, TextsAreBoundNeverWritten)
{
    const TSearchCondition words = TextCondition(QStringLiteral("\"Name\""), TTextMatch::Contains, QStringLiteral(" a%b  c_d\\ "));
    EXPECT_EQ(words.Sql, QStringLiteral("\"Name\" LIKE ? ESCAPE '\\' AND \"Name\" LIKE ? ESCAPE '\\'"));
    EXPECT_EQ(words.Params, QVariantList({QStringLiteral("%a\\%b%"), QStringLiteral("%c\\_d\\\\%")}));
    // No word means no condition. The frame answers such a filter with its "请重新设定匹配条件" message.
    EXPECT_TRUE(TextCondition(QStringLiteral("\"Name\""), TTextMatch::Contains, QStringLiteral("  ")).IsEmpty());
    const TSearchCondition both = words.And(BooleanCondition(QStringLiteral("\"IsMain\""), true));
    // Each side is put in brackets, so joining cannot change how either one is read. The
    // parameters follow the markers from left to right: two words, then the Boolean, three in
    // total.
    EXPECT_EQ(both.Sql, QLatin1Char('(') + words.Sql + QStringLiteral(") AND (\"IsMain\" = ?)"));
    EXPECT_EQ(both.Params.size(), 3);
    // "1e" starts like a number but is not one, and gives an empty condition instead of a
    // comparison with 1.
    EXPECT_TRUE(NumberCondition(QStringLiteral("\"Qty\""), TNumberMatch::Equal, QStringLiteral("1e")).IsEmpty());
}

} // namespace

// The pinyin index and the field search look through the items held in memory; each finds
// the rows, in the order, that its statement finds in the engine: blanks after a text, letter
// case, null numbers, integers and Booleans, and a change of specialty between searches.
TEST_F(SearchFrame, SearchesInMemoryFindWhatTheirStatementFinds)
{
    const auto text = [](TTextMatch match) { return [match](TframSearch *frame) { frame->SetTextMatch(match); }; };
    const auto number = [](TNumberMatch match) { return [match](TframSearch *frame) { frame->SetNumberMatch(match); }; };
    // Each case gives the same search twice: as settings for the frame and as a condition for the
    // engine. Blanks after an exact text are ignored, but one before it counts, hence 1 and 0.
    // "c30" finds nothing where "C30" finds two. A null price is neither equal nor unequal to 1,
    // so such rows are left out.
    const struct
    {
        const char *name;
        const char *specialty;
        const char *field;
        std::function<void(TframSearch *)> match;
        QString filter;
        TSearchCondition condition;
        // The number is fixed as well, because two empty lists would agree even if both searches
        // had failed to find what they should.
        int found;
    } cases[] = {
        {"exact with blanks after it", "建筑工程", "名称", text(TTextMatch::Exact), QStringLiteral("人工平整场地  "),
         TextCondition(QStringLiteral("\"Name\""), TTextMatch::Exact, QStringLiteral("人工平整场地  ")), 1},
        {"exact with a blank before it", "建筑工程", "名称", text(TTextMatch::Exact), QStringLiteral(" 人工平整场地"),
         TextCondition(QStringLiteral("\"Name\""), TTextMatch::Exact, QStringLiteral(" 人工平整场地")), 0},
        {"starts with in another case", "建筑工程", "名称", text(TTextMatch::StartsWith), QStringLiteral("c30"),
         TextCondition(QStringLiteral("\"Name\""), TTextMatch::StartsWith, QStringLiteral("c30")), 0},
        {"starts with", "建筑工程", "名称", text(TTextMatch::StartsWith), QStringLiteral("C30"),
         TextCondition(QStringLiteral("\"Name\""), TTextMatch::StartsWith, QStringLiteral("C30")), 2},
        {"contains in the other specialty", "清单", "名称", text(TTextMatch::Contains), QStringLiteral("混凝土"),
         TextCondition(QStringLiteral("\"Name\""), TTextMatch::Contains, QStringLiteral("混凝土")), 2},
        {"not equal to a number with null prices", "清单", "单价", number(TNumberMatch::NotEqual), QStringLiteral("1"),
         NumberCondition(QStringLiteral("\"Price\""), TNumberMatch::NotEqual, QStringLiteral("1")), 0},
        {"integers less", "清单", "数量", number(TNumberMatch::Less), QStringLiteral("35"),
         NumberCondition(QStringLiteral("\"Qty\""), TNumberMatch::Less, QStringLiteral("35")), 3},
        {"contains in another case", "建筑工程", "名称", text(TTextMatch::Contains), QStringLiteral("φ12"),
         TextCondition(QStringLiteral("\"Name\""), TTextMatch::Contains, QStringLiteral("φ12")), 0},
        {"price equal", "建筑工程", "单价", number(TNumberMatch::Equal), QStringLiteral("4520.5"),
         NumberCondition(QStringLiteral("\"Price\""), TNumberMatch::Equal, QStringLiteral("4520.5")), 1},
        {"Boolean in the other specialty", "清单", "主材", [](TframSearch *frame) { frame->SetBooleanMatch(true); }, QString(),
         BooleanCondition(QStringLiteral("\"IsMain\""), true), 6},
    };
    QString loaded;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString specialty = QString::fromUtf8(c.specialty);
        // The specialty changes three times along the table, so items are loaded four times in
        // all. A search that still looked through the items held from the last specialty would
        // differ from the engine.
        if (specialty != loaded) {
            // The fields are added again after each load. The old ones have to go first, or the
            // box would list each caption twice.
            Frame->ClearSearchFields();
            Load(specialty);
            for (const auto &[column, caption, type] :
                 {std::tuple{"Name", "名称", QMetaType::QString}, std::tuple{"Price", "单价", QMetaType::Double},
                  std::tuple{"Qty", "数量", QMetaType::Int}, std::tuple{"IsMain", "主材", QMetaType::Bool}})
                Frame->AddSearchField(QString::fromLatin1(column), QString::fromUtf8(caption), type);
            loaded = specialty;
        }
        Frame->FieldBox()->setCurrentText(QString::fromUtf8(c.field));
        c.match(Frame.get());
        Frame->FilterEdit()->setText(c.filter);
        Frame->btnSearchClick();

        TLibraryDataSet engine;
        engine.SetDatabase(Frame->Connection());
        // The brackets keep a condition with several parts together before the specialty is added,
        // and the specialty comes last in the parameters because its marker does. There is no
        // chapter in the statement, so the frame is expected to search the whole specialty.
        ASSERT_TRUE(engine.Open(QStringLiteral(R"(SELECT * FROM "QuotaList" WHERE ()") + c.condition.Sql
                                    + QStringLiteral(R"() AND "Spec" = ?)"),
                                c.condition.Params + QVariantList{specialty}));
        QStringList expected;
        for (int row = 0; row < engine.RecordCount(); ++row)
            expected << engine.FieldValue(row, QStringLiteral("No")).toString();
        // Not sorted here: the order of the rows has to agree too.
        EXPECT_EQ(Found(), expected);
        EXPECT_EQ(Found().size(), c.found);
    }

    // The pinyin index of each specialty in turn.
    for (const auto &[specialty, initials, count] : {std::tuple{"清单", "HNT", 2}, std::tuple{"建筑工程", "HNT", 2}}) {
        SCOPED_TRACE(specialty);
        Load(QString::fromUtf8(specialty));
        Frame->Pages()->setCurrentIndex(1);
        Frame->IndexEdit()->setText(QString::fromLatin1(initials));
        EXPECT_EQ(Frame->IndexList()->count(), count);
        // Going back to page 0 empties the index. In the next round page 1 is then really entered
        // again and "HNT" is a new text. Setting a page or a text that is already there would
        // signal no change.
        Frame->Pages()->setCurrentIndex(0);
    }
    EXPECT_TRUE(Errors().isEmpty()) << Errors().join(QLatin1Char('\n')).toStdString();
}
