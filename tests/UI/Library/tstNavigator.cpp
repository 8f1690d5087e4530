// The navigator over the test editions: which editions it offers and opens, the year texts,
// a library that cannot be opened, the specialties and the quota guide, locating an item
// (also one whose code the library holds twice), and the hooks of the commands.

#include "../../Source/BusiModel/tstQsItemTree.h"
#include "fmPrjSelQuotaListing.h"
#include "frSearch.h"
#include "gloQsConst.h"
#include "tstLibraryFixture.h"
#include "unBusiEnvInitial.h"
#include "unLibraryDataSet.h"
#include "unLibraryGrid.h"
#include "unOption.h"
#include "unQsStbFile.h"

#include <QAction>
#include <QComboBox>
#include <QHeaderView>
#include <QMenu>
#include <QSplitter>
#include <QTabBar>
#include <QTest>
#include <QToolButton>
#include <QToolTip>
#include <QTreeWidget>

#include <memory>

namespace {

class Navigator : public LibraryFixture
{
protected:
    void SetUp() override
    {
        LibraryFixture::SetUp();
        FSavedSettings = SysStbFile;
        SetDefaultLibrary(LibraryTest::Edition13);
    }

    void TearDown() override
    {
        Window.reset();
        SysStbFile = FSavedSettings;
        LibraryFixture::TearDown();
    }

    // The settings table as the program has it, naming the default edition.
    void SetDefaultLibrary(const QString &name)
    {
        Settings = std::make_unique<TQsStbFile>();
        TQsStbRecordSet *set = Settings->AddRecordSet(QStringLiteral("SYSDEF"));
        set->SetInverted(true);
        set->AddField(QStringLiteral("PropName"), true, false);
        set->AddField(QStringLiteral("Value"), false, true);
        set->AddRecord({QStringLiteral("DefQDDE"), name});
        SysStbFile = Settings.get();
    }

    void Create()
    {
        Window = std::make_unique<TfrmPrjSelQuotaListing>();
        Window->resize(760, 560);
        Window->show();
    }

    QStringList BoxItems(QComboBox *box) const
    {
        QStringList items;
        for (int i = 0; i < box->count(); ++i)
            items << box->itemText(i);
        return items;
    }

    QStringList Column(TLibraryDataSet *data, const char *field) const
    {
        QStringList values;
        for (int row = 0; row < data->RecordCount(); ++row)
            values << data->FieldValue(row, QString::fromLatin1(field)).toString();
        return values;
    }

    QStringList Items() const { return Column(Window->SearchFrame()->SearchDataSet(), "No"); }
    QStringList GuideTabs() const
    {
        QStringList tabs;
        for (int i = 0; i < Window->GuideSpecialties()->count(); ++i)
            tabs << Window->GuideSpecialties()->tabText(i);
        return tabs;
    }

    std::unique_ptr<TQsStbFile> Settings;
    std::unique_ptr<TfrmPrjSelQuotaListing> Window;

private:
    TQsStbFile *FSavedSettings = nullptr;
};

TEST_F(Navigator, OffersTheEditionsWithAMarkerAndOpensTheDefault)
{
    Create();
    // "99无标记库" has a database but no marker file.
    EXPECT_EQ(BoxItems(Window->LibraryBox()), QStringList({LibraryTest::Edition08, LibraryTest::Edition13, LibraryTest::BrokenEdition}));
    EXPECT_EQ(Window->LibraryBox()->currentText(), LibraryTest::Edition13);
    EXPECT_EQ(Window->LibraryBox()->toolTip(), LibraryTest::Edition13);
    EXPECT_EQ(CurrentLibraryName, LibraryTest::Edition13);
    EXPECT_TRUE(Window->LibraryBox()->isEnabled());
    // Shown specialties in their order, the bill list first; the hidden one left out.
    EXPECT_EQ(Window->SpecialtyNames(), QStringList({QStringLiteral("清单"), QStringLiteral("建筑工程"), QStringLiteral("装饰工程")}));
    EXPECT_TRUE(Boxes.Shown().isEmpty()) << Boxes.Texts().join(QLatin1Char('\n')).toStdString();
}

TEST_F(Navigator, ADefaultThatIsMissingGivesTheFirstEdition)
{
    for (const QString &name : {QStringLiteral("77不存在库"), QString()}) {
        SCOPED_TRACE(name.toStdString());
        SetDefaultLibrary(name);
        Create();
        EXPECT_EQ(Window->LibraryBox()->currentText(), LibraryTest::Edition08);
        EXPECT_EQ(CurrentLibraryName, LibraryTest::Edition08);
    }
    EXPECT_TRUE(Boxes.Shown().isEmpty()) << Boxes.Texts().join(QLatin1Char('\n')).toStdString();
}

TEST_F(Navigator, YearTextsChooseTheEdition)
{
    const struct
    {
        const char *year;
        const char *library;
    } names[] = {{"13", "13清单定额库"}, {"08", "08清单定额库"}, {"", "08清单定额库"}};
    for (const auto &n : names)
        EXPECT_EQ(LibraryNameOfYear(QString::fromLatin1(n.year)), QString::fromUtf8(n.library)) << n.year;

    Create();
    EXPECT_EQ(Window->GetLibraryYear(), QStringLiteral("2013"));
    const struct
    {
        const char *year;
        const char *edition;
        const char *libraryYear;
    } cases[] = {
        {"08", "08清单定额库", "2008"},
        {"13", "13清单定额库", "2013"},
        // An empty year is the edition of 2008.
        {"", "08清单定额库", "2008"},
        // A year without its edition keeps the one in use.
        {"55", "08清单定额库", "2008"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.year);
        Window->SetLibraryYear(QString::fromLatin1(c.year));
        EXPECT_EQ(Window->LibraryBox()->currentText(), QString::fromUtf8(c.edition));
        EXPECT_EQ(CurrentLibraryName, QString::fromUtf8(c.edition));
        EXPECT_EQ(Window->GetLibraryYear(), QString::fromLatin1(c.libraryYear));
        // From the first project on, the edition follows the projects.
        EXPECT_FALSE(Window->LibraryBox()->isEnabled());
        EXPECT_EQ(Window->GetSpecialty(), QStringLiteral("清单"));
        EXPECT_FALSE(Items().isEmpty());
    }
    EXPECT_TRUE(Boxes.Shown().isEmpty()) << Boxes.Texts().join(QLatin1Char('\n')).toStdString();
}

TEST_F(Navigator, ALibraryThatCannotBeOpenedLeavesThePreviousInUse)
{
    Create();
    Window->OpenLibrary();
    const QStringList before = Items();
    ASSERT_FALSE(before.isEmpty());

    Window->LibraryBox()->setCurrentText(LibraryTest::BrokenEdition);
    // One box: what failed, and below it why (the database layer's own text).
    ASSERT_EQ(Boxes.Shown().size(), 1) << Boxes.Texts().join(QLatin1Char('\n')).toStdString();
    const QStringList lines = Boxes.Shown().at(0).Text.split(QLatin1Char('\n'));
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(lines.at(0), QStringLiteral("打开清单定额库出错。"));
    EXPECT_TRUE(lines.at(1).startsWith(QStringLiteral("uniDAC连接失败:")));
    EXPECT_TRUE(lines.at(1).contains(LibraryTest::BrokenEdition));
    EXPECT_EQ(Boxes.Shown().at(0).Kind, TMsgKind::Error);
    Boxes.Clear();

    EXPECT_EQ(CurrentLibraryName, LibraryTest::Edition13);
    EXPECT_EQ(Window->LibraryBox()->currentText(), LibraryTest::Edition13);
    EXPECT_EQ(Items(), before);
    // The edition in use still answers.
    Window->SpecialtyBox()->setCurrentText(QStringLiteral("建筑工程"));
    EXPECT_EQ(Items().first(), QStringLiteral("A1-1"));
}

TEST_F(Navigator, ListItemsShowTheirQuotaGuideBySpecialty)
{
    Create();
    Window->OpenLibrary();
    EXPECT_EQ(Window->GetSpecialty(), QStringLiteral("清单"));
    EXPECT_EQ(Items(), QStringList({"010101001", "010101002", "010101003", "010103001", "010401001", "010401003",
                                    "010501001", "010501003"}));
    EXPECT_FALSE(Window->GuidePanel()->isHidden());
    // The tabs follow the specialty box, whatever order the guide's rows come in.
    EXPECT_EQ(GuideTabs(), QStringList({QStringLiteral("建筑工程"), QStringLiteral("装饰工程")}));
    EXPECT_EQ(Column(Window->GuideDataSet(), "No"), QStringList({"A1-1"}));
    Window->GuideSpecialties()->setCurrentIndex(1);
    EXPECT_EQ(Column(Window->GuideDataSet(), "No"), QStringList({"B2-1"}));

    // Another item, by the keys: its own guide.
    Window->ItemGrid()->setFocus();
    QTest::keyClick(Window->ItemGrid(), Qt::Key_Down);
    EXPECT_EQ(Window->SearchFrame()->SearchDataSet()->AsString(QStringLiteral("No")), QStringLiteral("010101002"));
    EXPECT_EQ(GuideTabs(), QStringList({QStringLiteral("建筑工程")}));
    EXPECT_EQ(Column(Window->GuideDataSet(), "Name"), QStringList({QStringLiteral("人工挖土方 三类土")}));
    QTest::keyClick(Window->ItemGrid(), Qt::Key_Down);
    EXPECT_TRUE(GuideTabs().isEmpty());
    EXPECT_TRUE(Column(Window->GuideDataSet(), "No").isEmpty());

    // Quota specialties have no guide; one without a chapter "01" shows its first node.
    Window->SpecialtyBox()->setCurrentText(QStringLiteral("装饰工程"));
    EXPECT_TRUE(Window->GuidePanel()->isHidden());
    EXPECT_EQ(Items(), QStringList({"B2-1"}));
    EXPECT_EQ(Window->SearchFrame()->CatalogueTree()->currentItem()->text(0), QStringLiteral("墙柱面工程"));
    EXPECT_EQ(Window->GetChapterCode(), QStringLiteral("02"));
    Window->RefreshQuotaList();
    EXPECT_EQ(Window->GetChapterCode(), QStringLiteral("02"));
    EXPECT_TRUE(Boxes.Shown().isEmpty()) << Boxes.Texts().join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(Errors().isEmpty()) << Errors().join(QLatin1Char('\n')).toStdString();
}

TEST_F(Navigator, ANarrowGuideKeepsHalfItsWidthForTheNames)
{
    Create();
    Window->OpenLibrary();
    auto *guide = Window->findChild<TLibraryGrid *>(QStringLiteral("dbgQuota"));
    ASSERT_NE(guide, nullptr);
    const auto width = [guide](int column) { return guide->columnWidth(column); };
    const auto resize = [this](int Width, int Height) {
        Window->resize(Width, Height);
        QCoreApplication::processEvents();
    };
    // Docked short and wide, the guide stands beside the items: code 137, names, unit 100
    // in a grid of about 280 pixels once left the names about 40.
    resize(1000, 300);
    const int room = guide->viewport()->width();
    ASSERT_LT(room, 320);
    EXPECT_GE(width(1), room / 2 - 1);
    EXPECT_EQ(width(0) + width(1) + width(2), room) << "no sideways scrolling";
    // Never narrower than a code or a unit in sight.
    EXPECT_LT(width(0), 137);
    EXPECT_GE(width(0), guide->fontMetrics().horizontalAdvance(QStringLiteral("A1-1")));
    EXPECT_GE(width(0), guide->horizontalHeader()->sectionSizeHint(0));
    EXPECT_GE(width(2), guide->horizontalHeader()->sectionSizeHint(2));
    // Too narrow for half (the separator to the items dragged to the right): the codes and
    // units keep what they need, the names get the rest.
    QSplitter *grids = nullptr;
    for (QSplitter *splitter : Window->findChildren<QSplitter *>())
        if (splitter->indexOf(Window->GuidePanel()) == 1)
            grids = splitter;
    ASSERT_NE(grids, nullptr);
    QSplitterHandle *separator = grids->handle(1);
    const QPoint grip = separator->rect().center();
    QTest::mousePress(separator, Qt::LeftButton, {}, grip);
    QTest::mouseMove(separator, grip + QPoint(guide->width() - 120, 0));
    QTest::mouseRelease(separator, Qt::LeftButton, {}, grip + QPoint(guide->width() - 120, 0));
    QCoreApplication::processEvents();
    ASSERT_LT(guide->width(), 160);
    EXPECT_GE(width(0), guide->fontMetrics().horizontalAdvance(QStringLiteral("A1-1")));
    EXPECT_GE(width(1), 1);
    // Tall, the guide under the items and wide again: the widths the fields give, the names
    // the rest.
    resize(1200, 700);
    EXPECT_EQ(width(0), 137);
    EXPECT_EQ(width(2), 100);
    EXPECT_EQ(width(1), guide->viewport()->width() - 237);
    // A width the user drags stays when the grid narrows.
    QHeaderView *header = guide->horizontalHeader();
    const QPoint edge(header->sectionViewportPosition(0) + header->sectionSize(0) - 1, header->height() / 2);
    QTest::mousePress(header->viewport(), Qt::LeftButton, {}, edge);
    QTest::mouseMove(header->viewport(), edge + QPoint(13, 0));
    QTest::mouseRelease(header->viewport(), Qt::LeftButton, {}, edge + QPoint(13, 0));
    ASSERT_EQ(width(0), 150);
    resize(1000, 300);
    EXPECT_EQ(width(0), 150);
}

TEST_F(Navigator, PricingKindDecidesWhetherTheBillListIsOffered)
{
    Create();
    Window->AlignWithCostPattern(QStringLiteral("定额"));
    EXPECT_EQ(Window->SpecialtyNames(), QStringList({QStringLiteral("建筑工程"), QStringLiteral("装饰工程")}));
    EXPECT_EQ(Window->GetSpecialty(), QStringLiteral("建筑工程"));
    EXPECT_EQ(Items().first(), QStringLiteral("A1-1"));
    Window->AlignWithCostPattern(QStringLiteral("清单"));
    EXPECT_EQ(Window->SpecialtyNames().first(), QStringLiteral("清单"));
    EXPECT_EQ(Window->GetSpecialty(), QStringLiteral("清单"));

    // An active project priced by quotas takes the bill list away when an edition opens.
    InitBusiUnits();
    {
        TQsProject project;
        project.SetPropValue(QStringLiteral("CostPattern"), QStringLiteral("定额"));
        Window->OnGetActiveProject = [&project] { return &project; };
        Window->LibraryBox()->setCurrentText(LibraryTest::Edition08);
        EXPECT_EQ(Window->SpecialtyNames(), QStringList({QStringLiteral("建筑工程"), QStringLiteral("装饰工程")}));
        EXPECT_EQ(Window->GetSpecialty(), QStringLiteral("建筑工程"));
        // With no bill list, OpenLibrary finds no specialty and shows an empty catalogue.
        Window->OpenLibrary();
        EXPECT_EQ(Window->SearchFrame()->CatalogueTree()->topLevelItemCount(), 0);
        Window.reset();
    }
    FreeBusiUnits();
}

TEST_F(Navigator, LocateItemShowsTheLibraryRowOfAnItem)
{
    InitBusiUnits();
    Create();
    Window->OpenLibrary();
    const struct
    {
        const char *name;
        const char *year;
        const char *spec;
        const char *code;
        const char *edition;
        const char *node;
        const char *rowName;
    } cases[] = {
        {"quota", "2013", "建筑工程", "A1-2", "13清单定额库", "人工土石方", "人工挖土方 三类土"},
        // The same specialty in another edition: the edition switches first, and the
        // catalogue of the item's specialty comes with it, not the bill list's.
        {"the same specialty in another edition", "2008", "建筑工程", "A1-2", "08清单定额库", "人工土石方",
         "人工挖土方 三类土"},
        // The code stands twice in the specialty: the first row decides the node.
        {"code held twice", "2013", "建筑工程", "A9-9", "13清单定额库", "现浇混凝土", "重复编号 先"},
        {"bill item of another edition", "2008", "清单", "010401003", "08清单定额库", "砖砌体", "实心砖墙"},
        {"orphan node", "2008", "清单", "039901001", "08清单定额库", "无上级的节点", "无上级节点的清单"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TQsSubItem item;
        item.SetListingYear(QString::fromLatin1(c.year));
        item.SetQuotaSpec(QString::fromUtf8(c.spec));
        item.SetItemCode(QString::fromLatin1(c.code));
        Window->LocateItem(&item);
        EXPECT_EQ(Window->LibraryBox()->currentText(), QString::fromUtf8(c.edition));
        EXPECT_EQ(Window->GetSpecialty(), QString::fromUtf8(c.spec));
        QTreeWidgetItem *node = Window->SearchFrame()->CatalogueTree()->currentItem();
        ASSERT_NE(node, nullptr);
        EXPECT_EQ(node->text(0), QString::fromUtf8(c.node));
        EXPECT_TRUE(!node->parent() || node->parent()->isExpanded());
        EXPECT_EQ(Window->SearchFrame()->SearchDataSet()->AsString(QStringLiteral("Name")), QString::fromUtf8(c.rowName));
        EXPECT_EQ(Window->SearchFrame()->SearchDataSet()->AsString(QStringLiteral("Spec")), QString::fromUtf8(c.spec));
        EXPECT_EQ(Window->GetChapterCode(), QStringLiteral("01"));
    }
    // An item without a library year is not looked for.
    const QString before = Window->GetSpecialty();
    TQsSubItem typed;
    typed.SetQuotaSpec(QStringLiteral("建筑工程"));
    typed.SetItemCode(QStringLiteral("A1-1"));
    Window->LocateItem(&typed);
    EXPECT_EQ(Window->GetSpecialty(), before);
    EXPECT_TRUE(Boxes.Shown().isEmpty()) << Boxes.Texts().join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(Errors().isEmpty()) << Errors().join(QLatin1Char('\n')).toStdString();
    Window.reset();
    FreeBusiUnits();
}

TEST_F(Navigator, CommandsTakeTheCurrentRow)
{
    Create();
    Window->OpenLibrary();
    struct TCall
    {
        TLibraryItemCommand Command;
        TLibraryGridSource Source;
        bool DoubleClick;
    };
    QList<TCall> calls;
    Window->OnPutLibraryItem = [&calls](TLibraryItemCommand command, TLibraryGridSource source, bool doubleClick) {
        calls << TCall{command, source, doubleClick};
    };

    TLibraryRow row;
    ASSERT_TRUE(Window->CurrentLibraryRow(TLibraryGridSource::Items, row));
    EXPECT_EQ(row.No, QStringLiteral("010101001"));
    EXPECT_EQ(row.Name, QStringLiteral("平整场地"));
    EXPECT_EQ(row.Spec, QStringLiteral("清单"));
    EXPECT_FALSE(row.IsQuota);
    ASSERT_TRUE(Window->CurrentLibraryRow(TLibraryGridSource::Guide, row));
    EXPECT_EQ(row.No, QStringLiteral("A1-1"));
    EXPECT_TRUE(row.IsQuota);

    // Enter on a grid does what the mode buttons say.
    EXPECT_EQ(Window->DoubleClickCommand(), TLibraryItemCommand::Append);
    Window->findChild<QToolButton *>(QStringLiteral("btnInsert"))->click();
    Window->ItemGrid()->setFocus();
    QTest::keyClick(Window->ItemGrid(), Qt::Key_Return);
    ASSERT_EQ(calls.size(), 1);
    EXPECT_EQ(calls.first().Command, TLibraryItemCommand::Insert);
    EXPECT_EQ(calls.first().Source, TLibraryGridSource::Items);
    EXPECT_TRUE(calls.first().DoubleClick);

    // The popup commands need a row.
    const auto enabled = [](QMenu *menu) {
        emit menu->aboutToShow();
        QList<bool> states;
        for (QAction *action : menu->actions())
            states << action->isEnabled();
        return states;
    };
    EXPECT_EQ(enabled(Window->GuideMenu()), QList<bool>({true, true, true}));
    Window->GuideMenu()->actions().at(2)->trigger();
    ASSERT_EQ(calls.size(), 2);
    EXPECT_EQ(calls.last().Command, TLibraryItemCommand::Replace);
    EXPECT_EQ(calls.last().Source, TLibraryGridSource::Guide);
    EXPECT_FALSE(calls.last().DoubleClick);
    Window->ItemGrid()->setFocus();
    QTest::keyClick(Window->ItemGrid(), Qt::Key_Down);
    QTest::keyClick(Window->ItemGrid(), Qt::Key_Down);
    EXPECT_EQ(enabled(Window->GuideMenu()), QList<bool>({false, false, false}));
    EXPECT_EQ(enabled(Window->ItemMenu()), QList<bool>({true, true, true}));
}

TEST_F(Navigator, SpecialtyHintShowsOnTheSpecialtyBox)
{
    Create();
    Window->ShowSpecialtyHint();
    EXPECT_TRUE(QToolTip::isVisible());
    EXPECT_TRUE(QToolTip::text().contains(QStringLiteral("温馨提示")));
    EXPECT_TRUE(QToolTip::text().contains(TfrmPrjSelQuotaListing::SpecialtyHintText()));
    QToolTip::hideText();
}

} // namespace

namespace {

TEST_F(Navigator, OptionsAreFilledFromALibraryDatabase)
{
    TOption option(QStringLiteral("定额专业"));
    option.AddItem(QStringLiteral("旧"), QStringLiteral("旧值"));
    const QString db = LibraryTest::DatabaseOf(LibraryTest::Edition13);
    ASSERT_EQ(FillOptionFromDB(&option, db, QString(), QStringLiteral("\"QuotaSpec\""), QStringLiteral("SpecName"),
                               QStringLiteral("SpecVis+SpecSno"), QStringLiteral("SpecSno")),
              0);
    QStringList items;
    for (int i = 0; i < option.Count(); ++i)
        items << option.GetItem(i)->GetCode() + QLatin1Char('=') + option.GetItem(i)->GetText();
    EXPECT_EQ(items, QStringList({QStringLiteral("清单=-11"), QStringLiteral("建筑工程=-12"), QStringLiteral("装饰工程=-13"),
                                  QStringLiteral("隐藏专业=04")}));
    // A failing query or a missing field answers -1 and keeps what the option holds.
    EXPECT_EQ(FillOptionFromDB(&option, db, QString(), QStringLiteral("\"QuotaSpec\""), QStringLiteral("SpecName"),
                               QStringLiteral("NoSuchField"), QStringLiteral("SpecSno")),
              -1);
    EXPECT_EQ(option.Count(), 4);
    EXPECT_EQ(FillOptionFromDB(&option, db, QString(), QStringLiteral("select * from \"QuotaSpec\""), QStringLiteral("SpecName"),
                               QStringLiteral("SpecVis"), QStringLiteral("SpecSno")),
              -1);
    EXPECT_EQ(option.Count(), 4);
    EXPECT_EQ(Boxes.Shown().size(), 1);
    Boxes.Clear();
}

} // namespace
