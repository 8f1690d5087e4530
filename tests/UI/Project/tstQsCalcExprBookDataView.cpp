#include "tstCalcBookFixture.h"

#include "UnQsDispColorRule.h"

#include <functional>

namespace {

using QsItemTree::AddListing;
using QsItemTree::AddQuota;
using QsItemTree::AddSubSpec;

TEST(CalcBookDataView, CharsPerLineFollowTheWidth)
{
    struct Case
    {
        int Width;
        int Chars;
    };
    for (const Case &c : {Case{150, 24}, Case{330, 53}, Case{498, 80}, Case{496, 79}, Case{0, 0}}) {
        TQsCalcExprBookDataView view;
        view.SetWidth(c.Width);
        EXPECT_EQ(view.CharsPerLine(), c.Chars) << c.Width;
        EXPECT_EQ(TQsCalcExprBookRowItemList(c.Width).CharsPerLine(), c.Chars) << c.Width;
    }
    TQsCalcExprBookDataView view;
    EXPECT_EQ(view.GetWidth(), 150);
    EXPECT_EQ(view.GetViewName(), QStringLiteral("TQsCalcExprBookDataView"));
}

TEST(CalcBookDataView, RefusesWhatIsNoSubSectionOfAProject)
{
    TQsCalcExprBookDataView view;
    EXPECT_EQ(view.Rebuild(), -1);
    TQsColorNode tree;   // a tree whose root is no business item
    view.SetDataObject(&tree);
    EXPECT_EQ(view.Rebuild(), -1);
    EXPECT_EQ(view.GetRowCount(), 0);
    EXPECT_EQ(view.FirstExprRowIndex(nullptr), -1);
    EXPECT_EQ(view.FirstExprRowIndex(&tree), -1);

    TQsCalcExprBookRowItemList list(150);
    EXPECT_EQ(list.Build(nullptr), -1);
    EXPECT_EQ(list.Build(&tree), -1);
    EXPECT_EQ(list.Count(), 0);
}

TEST_F(CalcBookTest, ItemsFollowEachOtherWithTheirBlankRows)
{
    TQsSubItem *first = AddListing(Section, QStringLiteral("一"), QStringLiteral("1"));
    TQsSubItem *second = AddQuota(Section, QStringLiteral("二"), QStringLiteral("2"));
    AddSubSpec(second, QStringLiteral("3"));
    ASSERT_EQ(Rebuild(), 0);
    // first: 2 rows and its blank row; second: 2 rows (its quantity), its sub-spec's
    // 2, its blank row; then the sub-section's blank row.
    ASSERT_EQ(View.GetRowCount(), 9);
    EXPECT_EQ(View.FirstExprRowIndex(first), 1);
    EXPECT_EQ(View.FirstExprRowIndex(second), 4);
    EXPECT_EQ(View.FirstExprRowIndex(second->SubSpec(0)), 6);
    EXPECT_EQ(View.FindRowList(second->SubSpec(0))->Item(), second->SubSpec(0));
    EXPECT_EQ(View.RowListCount(), 3);
    EXPECT_EQ(View.GetRowObject(7), second->GetCreator());
    EXPECT_EQ(View.GetRowObject(8), Section->GetCreator());

    // A filter that refuses an item leaves its rows out.
    View.OnRowFilter = [second](TObject *Obj, bool &Accept) { Accept = Accept && Obj != second; };
    ASSERT_EQ(Rebuild(), 0);
    EXPECT_EQ(View.GetRowCount(), 4);
    EXPECT_EQ(View.FirstExprRowIndex(second), -1);
    EXPECT_EQ(View.FindRowList(second), nullptr);
}

// An item in the middle changes its expression: its rows alone are made again, and the
// view reads as a whole rebuild would.
TEST_F(CalcBookTest, RebuildingOneItemReplacesItsRowsOnly)
{
    TQsSubItem *first = AddQuota(Section, QStringLiteral("一"), QStringLiteral("1"));
    TQsSubItem *middle = AddQuota(Section, QStringLiteral("二"), QStringLiteral("2"));
    TQsSubItem *last = AddQuota(Section, QStringLiteral("三"), QStringLiteral("3"));
    ASSERT_EQ(Rebuild(150), 0);
    ASSERT_EQ(View.GetRowCount(), 10);
    TObject *firstHead = View.GetRowObject(1);
    TObject *lastHead = View.GetRowObject(7);

    middle->SetCalcExpression(QStringLiteral("1.5*2.4+3.6*4.8+5.2*6.4+7.1*8.3"));
    QsItemTree::Recalculate(Project);
    TQsCalcExprBookDataView::TRowsChange change;
    ASSERT_EQ(View.RefreshItem(middle, &change), 0);
    EXPECT_EQ(change.First, 3);
    EXPECT_EQ(change.OldCount, 3);
    EXPECT_EQ(change.NewCount, 5);
    EXPECT_EQ(View.GetRowObject(1), firstHead);
    EXPECT_EQ(View.GetRowObject(9), lastHead);
    EXPECT_EQ(View.FirstExprRowIndex(last), 9);
    EXPECT_EQ(View.FirstExprRowIndex(first), 1);

    const QStringList incremental = Column();
    ASSERT_EQ(View.Rebuild(), 0);
    EXPECT_EQ(Column(), incremental);
    EXPECT_EQ(View.FirstExprRowIndex(last), 9);
}

// Items whose shown expression is made from other items' values follow those items.
TEST_F(CalcBookTest, RebuildingOneItemRefreshesTheExpressionsMadeFromIt)
{
    DispSubSpecSumExpr = true;
    TQsSubItem *source = AddQuota(Section, QStringLiteral("源"), QStringLiteral("2"), QStringLiteral("YUAN"));
    TQsSubItem *summed = AddQuota(Section, QStringLiteral("合"));
    AddSubSpec(summed, QStringLiteral("YUAN*2"));
    AddSubSpec(summed, QStringLiteral("1"));
    ASSERT_EQ(Rebuild(), 0);
    const auto summedText = [this, summed] { return RowAt(View.FirstExprRowIndex(summed))->GetExprNotain(); };
    const QString before = summedText();
    EXPECT_FALSE(before.isEmpty());

    source->SetCalcExpression(QStringLiteral("5"));
    QsItemTree::Recalculate(Project);
    ASSERT_EQ(View.RebuildItem(source), 0);
    EXPECT_NE(summedText(), before);
    const QStringList incremental = Column();
    ASSERT_EQ(View.Rebuild(), 0);
    EXPECT_EQ(Column(), incremental);
}

// A bill row whose number comes from the quota row below follows that row.
TEST_F(CalcBookTest, RebuildingOneItemRefreshesTheBillRowAboveIt)
{
    TQsSubItem *bill = AddListing(Section, QStringLiteral("清单"), QStringLiteral("1") + SameQuotaMarker(2));
    TQsSubItem *quota = AddQuota(Section, QStringLiteral("定额"), QStringLiteral("2*3"));
    ASSERT_EQ(Rebuild(), 0);
    const auto billText = [this, bill] { return RowAt(View.FirstExprRowIndex(bill))->GetExprNotain(); };
    const QString before = billText();
    EXPECT_TRUE(before.startsWith(QStringLiteral("6"))) << before.toStdString();

    quota->SetCalcExpression(QStringLiteral("4"));
    QsItemTree::Recalculate(Project);
    ASSERT_EQ(View.RebuildItem(quota), 0);
    EXPECT_NE(billText(), before);
    const QStringList incremental = Column();
    ASSERT_EQ(View.Rebuild(), 0);
    EXPECT_EQ(Column(), incremental);
}

TEST_F(CalcBookTest, AnItemTheViewDoesNotKnowRebuildsTheWholeView)
{
    AddQuota(Section, QStringLiteral("一"), QStringLiteral("1"));
    ASSERT_EQ(Rebuild(), 0);
    TQsSubItem *added = AddQuota(Section, QStringLiteral("二"), QStringLiteral("2"));
    EXPECT_EQ(View.RebuildItem(added), -1);
    TQsCalcExprBookDataView::TRowsChange change;
    ASSERT_EQ(View.RefreshItem(added, &change), 0);
    EXPECT_EQ(change.First, 0);
    EXPECT_EQ(change.OldCount, 4);
    EXPECT_EQ(change.NewCount, 7);
    EXPECT_EQ(View.FirstExprRowIndex(added), 4);

    // A new sub-spec is made in its item's rows.
    TQsSubSpec *spec = AddSubSpec(added, QStringLiteral("3"));
    ASSERT_EQ(View.RefreshItem(spec, &change), 0);
    EXPECT_EQ(change.First, 3);
    EXPECT_EQ(View.FirstExprRowIndex(spec), 6);
}

} // namespace

namespace {

// What a view shows: every row's expression text and the first row of every item it lists.
struct TViewReading
{
    QStringList Texts;
    QList<TQsSubItem *> Items;
    QList<int> FirstRows;

    bool operator==(const TViewReading &) const = default;
};

TViewReading ReadView(TQsCalcExprBookDataView &View)
{
    TViewReading reading;
    for (int i = 0; i < View.GetRowCount(); ++i) {
        TObject *row = View.GetRowObject(i);
        QVariant value;
        const auto *access = dynamic_cast<const IPropAccess *>(row);
        reading.Texts << (!access                                                  ? QStringLiteral("<blank>")
                          : access->GetPropValue(QStringLiteral("ExprNotain"), value) == 0 ? value.toString()
                                                                                          : QStringLiteral("<none>"));
    }
    reading.Items = View.ShownItems();
    for (TQsSubItem *item : std::as_const(reading.Items))
        reading.FirstRows << View.FirstRowIndex(item);
    return reading;
}

void PrintTo(const TViewReading &Reading, std::ostream *Os)
{
    *Os << Reading.Texts.join(QStringLiteral(" / ")).toStdString();
}

} // namespace

// A structural change keeps the rows of the items before and after it: after each change of
// a sequence, the view reads as one rebuilt from scratch, the bill row above a change and the
// places of the items below it included.
TEST_F(CalcBookTest, StructuralChangesReadAsAWholeRebuild)
{
    const QString fromBelow = SameQuotaMarker(2);
    AddQuota(Section, QStringLiteral("定额零"), QStringLiteral("1.5"));
    TQsSubItem *bill = AddListing(Section, QStringLiteral("清单一"), QStringLiteral("1") + fromBelow);
    AddQuota(Section, QStringLiteral("定额一"), QStringLiteral("2*3"));
    TQsSubItem *withSpecs = AddQuota(Section, QStringLiteral("定额二"), QStringLiteral("4"));
    AddSubSpec(withSpecs, QStringLiteral("5*6"));
    AddSubSpec(withSpecs, QStringLiteral("7"));
    AddListing(Section, QStringLiteral("清单二"), QStringLiteral("1") + fromBelow);
    AddQuota(Section, QStringLiteral("定额三"), QStringLiteral("8+9"));
    for (int i = 0; i < 4; ++i)
        AddQuota(Section, QStringLiteral("定额%1").arg(i + 4), QStringLiteral("%1*2.5").arg(i + 1));
    ASSERT_EQ(Rebuild(), 0);

    const auto newQuota = [this](const QString &Expression) {
        return AddQuota(Section, QStringLiteral("新定额"), Expression);
    };
    struct Step
    {
        const char *Name;
        std::function<void()> Change;
    };
    const Step steps[] = {
        {"the quota below a bill row deleted", [&] { Section->Delete(2); }},
        {"the first item deleted", [&] { Section->Delete(0); }},
        {"the last item deleted", [&] { Section->Delete(Section->Count() - 1); }},
        {"one appended", [&] { newQuota(QStringLiteral("11")); }},
        {"one put first", [&] { newQuota(QStringLiteral("12*12")); Section->Move(Section->Count() - 1, 0); }},
        {"one put under the second bill row",
         [&] {
             TQsSubItem *second = Section->Row(3);
             ASSERT_EQ(second->GetItemName(), QStringLiteral("清单二"));
             newQuota(QStringLiteral("13"));
             Section->Move(Section->Count() - 1, 4);
         }},
        {"an item moved down", [&] { Section->Move(2, 3); }},
        {"an item moved up", [&] { Section->Move(5, 4); }},
        {"two items apart deleted", [&] { Section->Delete(Section->Count() - 2); Section->Delete(5); }},
        {"an item's sub-specs collapsed", [&] { withSpecs->Collapse(false); }},
        {"expanded again with one more", [&] { withSpecs->Expand(false); AddSubSpec(withSpecs, QStringLiteral("3")); }},
        {"a bill row deleted", [&] { Section->Remove(bill); }},
        {"all but one deleted", [&] { while (Section->Count() > 1) Section->Delete(1); }},
        {"the last one deleted", [&] { Section->Delete(0); }},
        {"two made again", [&] { newQuota(QStringLiteral("1")); newQuota(QStringLiteral("2")); }},
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(step.Name);
        step.Change();
        QsItemTree::Recalculate(Project);
        ASSERT_EQ(View.RefreshStructure(), 0);
        TQsCalcExprBookDataView fresh;
        fresh.SetDataObject(Section);
        fresh.SetWidth(View.GetWidth());
        ASSERT_EQ(fresh.Rebuild(), 0);
        EXPECT_EQ(ReadView(View), ReadView(fresh));
    }
}

namespace {

// A sub-section of every kind of item the book shows: wrapped expressions beside shorter and
// longer notations, a bill row, Chinese text, an item expanded with its sub-specs, one
// collapsed, one summed from its sub-specs.
void AddAssortedItems(TQsSubSection *Section)
{
    TQsSubItem *bill = AddListing(Section, QStringLiteral("清单"), QStringLiteral("1"));
    bill->SetNotation(QStringLiteral("首层"));
    TQsSubItem *wrapped = AddQuota(Section, QStringLiteral("长式"),
                                   QStringLiteral("1.5*2.4+3.6*4.8-5.2*6.4+7.1*8.3+(12.25+3.75)*2.5-0.35*0.35*4"));
    wrapped->SetNotation(QStringLiteral("墙体（扣门窗洞口）"));
    TQsSubItem *noted = AddQuota(Section, QStringLiteral("注长"), QStringLiteral("2*3"));
    noted->SetNotation(QStringLiteral("这一行的注释比计算式长得多，要占几行才能写完"));
    TQsSubItem *expanded = AddQuota(Section, QStringLiteral("有子目"), QStringLiteral("4"));
    AddSubSpec(expanded, QStringLiteral("5*6+7.25*8.5-9.75*10.125+11*12"));
    AddSubSpec(expanded, QStringLiteral("7"));
    TQsSubItem *collapsed = AddQuota(Section, QStringLiteral("收起"), QStringLiteral("1.25*3.5+2.75*4.5+6.5*7.5+8.5*9.5"));
    AddSubSpec(collapsed, QStringLiteral("2"));
    collapsed->Collapse(false);
    TQsSubItem *summed = AddQuota(Section, QStringLiteral("合计"));
    AddSubSpec(summed, QStringLiteral("3*3"));
    AddSubSpec(summed, QStringLiteral("4*4+5*5"));
    for (int i = 0; i < 30; ++i)
        AddQuota(Section, QStringLiteral("定额%1").arg(i), QStringLiteral("%1*2.5+%1.5*3.25+0.125*%1").arg(i + 1));
}

// A row as the grid and the live path read it.
QString RowFacts(const TQsCalcExprBookRowItem *Row)
{
    if (!Row)
        return QStringLiteral("<none>");
    return QStringLiteral("%1|%2|%3|%4|%5|%6")
        .arg(Row->CalcExprText(), Row->NotationText(), Row->GetExprNotain())
        .arg(Row->GetIsExpr())
        .arg(Row->IsHeadRow())
        .arg(Row->ShowsItemFields());
}

} // namespace

// A rebuild lays the rows out and makes none: each item's rows are made when one of them is
// first asked for, and they are the rows a list made at once gives, in the places the view
// gave them before they were made.
TEST_F(CalcBookTest, RowsMadeWhenAskedForAreThoseMadeAtOnce)
{
    AddAssortedItems(Section);
    for (const bool notation : {true, false})
        for (const int width : {150, 330}) {
            SCOPED_TRACE(QStringLiteral("notation rows %1, width %2").arg(notation).arg(width).toStdString());
            ShowNotationRows = notation;
            ASSERT_EQ(Rebuild(width), 0);
            const QList<TQsSubItem *> items = View.ShownItems();
            ASSERT_GT(items.size(), Section->Count());
            QList<int> firstRows;
            for (TQsSubItem *item : items) {
                EXPECT_FALSE(View.FindRowList(item)->RowsMade()) << item->GetItemName().toStdString();
                firstRows << View.FirstRowIndex(item);
            }
            const int rowCount = View.GetRowCount();
            // Asked for from the last row up, so that every item's rows are made by a row
            // other than its first.
            for (int i = rowCount - 1; i >= 0; --i)
                ASSERT_NE(View.GetRowObject(i), nullptr) << i;
            EXPECT_EQ(View.GetRowCount(), rowCount);
            for (int k = 0; k < items.size(); ++k) {
                TQsSubItem *item = items[k];
                SCOPED_TRACE(item->GetItemName().toStdString());
                const TQsCalcExprBookRowItemList *list = View.FindRowList(item);
                EXPECT_TRUE(list->RowsMade());
                EXPECT_EQ(View.FirstRowIndex(item), firstRows[k]);
                TQsCalcExprBookRowItemList atOnce(width);
                ASSERT_EQ(atOnce.Build(item), 0);
                ASSERT_EQ(list->Count(), atOnce.Count());
                EXPECT_EQ(list->ListedRowCount(), atOnce.ListedRowCount());
                const int listed = dynamic_cast<TQsSubSpec *>(item) ? list->Count() : list->ListedRowCount();
                for (int r = 0; r < list->Count(); ++r) {
                    EXPECT_EQ(RowFacts(list->Row(r)), RowFacts(atOnce.Row(r))) << r;
                    if (r < listed)
                        EXPECT_EQ(View.GetRowObject(firstRows[k] + r), list->Row(r)) << r;
                }
            }
        }
}

// Edits and structural commands on a view whose rows were never asked for read, once all
// are, as a view rebuilt from scratch.
TEST_F(CalcBookTest, RowsNotMadeYetFollowEditsAndStructuralChanges)
{
    AddAssortedItems(Section);
    ASSERT_EQ(Rebuild(150), 0);
    // What the first screen shows.
    for (int i = 0; i < 6; ++i)
        ASSERT_NE(View.GetRowObject(i), nullptr);
    TQsSubItem *edited = Section->Row(20);
    TQsSubItem *below = Section->Row(30);

    edited->SetCalcExpression(QStringLiteral("9.5*8.5+7.5*6.5+5.5*4.5+3.5*2.5+1.5*0.5"));
    QsItemTree::Recalculate(Project);
    ASSERT_EQ(View.RefreshItem(edited), 0);
    Section->Delete(15);
    AddQuota(Section, QStringLiteral("新定额"), QStringLiteral("1.25*2.5+3.75*5"));
    Section->Move(Section->Count() - 1, 10);
    Section->Move(2, 3);
    QsItemTree::Recalculate(Project);
    ASSERT_EQ(View.RefreshStructure(), 0);
    EXPECT_FALSE(View.FindRowList(below)->RowsMade());
    EXPECT_GE(View.FirstExprRowIndex(below), 0);

    TQsCalcExprBookDataView fresh;
    fresh.SetDataObject(Section);
    fresh.SetWidth(View.GetWidth());
    ASSERT_EQ(fresh.Rebuild(), 0);
    EXPECT_EQ(ReadView(View), ReadView(fresh));
}
