/*
 * Drives the dialog that hides, shows and reorders grid columns, and checks what reaches the grid
 * and the layout file. The first column is left out of the dialog's list, so list row n starts out
 * as grid column n + 1. Ticks and moves change only the list until OK or a save as default applies
 * them; Escape drops them. Most checks read the grid back as one list of field names, which shows
 * order and visibility together.
 */
#include "CorvexGrid.h"
#include "fmHideGridCol.h"
#include "tstQsModalDriver.h"
#include "unCorvexGridLayout.h"
#include "unMessageService.h"

#include <QDomDocument>
#include <QFile>
#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

// A grid in a window, as the project window holds its calculation book.
class HideGridColTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Owner.resize(600, 300);
        // Owner is the Qt parent and deletes the grid, so the fixture needs no tear-down.
        Grid = new TCorvexGrid(&Owner);
        Grid->setObjectName(QStringLiteral("cvgCalcBook"));
        const char16_t *fields[][2] = {{u"Index", u"序号"}, {u"ItemCode", u"项目编号"}, {u"ItemName", u"项目名称"},
                                       {u"Quantity", u"工程量"}, {u"Units", u"单位"}};
        for (const auto &f : fields) {
            TCorvexColumn *column = Grid->Columns()->Add();
            column->SetFieldName(QString::fromUtf16(f[0]));
            column->Title()->SetCaption(QString::fromUtf16(f[1]));
            column->SetWidth(80);
        }
        // The hiding test reads this setting and the next one back after OK, to show that applying
        // the columns leaves both as they were.
        Grid->SetFixedCols(0);
        Grid->SetMouseDownEnterEditorMode(true);
    }

    // Gives the field names in grid order and appends "(hidden)" to those of invisible columns. A
    // hidden column keeps its place in the list, so one comparison catches a wrong order as well
    // as a wrong visibility.
    QStringList Fields() const
    {
        QStringList fields;
        for (int i = 0; i < Grid->Columns()->Count(); ++i) {
            const TCorvexColumn *column = Grid->Columns()->GetColumn(i);
            fields << column->FieldName() + (column->Visible() ? "" : "(hidden)");
        }
        return fields;
    }

    QWidget Owner;
    TCorvexGrid *Grid = nullptr;
};

TEST(HideGridCol, MoveTargetTable)
{
    // The target is the index the entry has after the move, or -1 where there is nothing to move.
    // With 4 entries the last index is 3, so the bottom move from 0 gives 3, and from 3 it gives
    // -1.
    struct Case { const char *name; TGridColMove move; int index, count, target; };
    const Case cases[] = {
        {"top of the third", TGridColMove::Top, 2, 4, 0},
        {"top of the first", TGridColMove::Top, 0, 4, -1},
        {"up", TGridColMove::Up, 2, 4, 1},
        {"up of the first", TGridColMove::Up, 0, 4, -1},
        {"down", TGridColMove::Down, 1, 4, 2},
        {"down of the last", TGridColMove::Down, 3, 4, -1},
        {"bottom", TGridColMove::Bottom, 0, 4, 3},
        {"bottom of the last", TGridColMove::Bottom, 3, 4, -1},
        {"no selection", TGridColMove::Down, -1, 4, -1},
        {"a single entry", TGridColMove::Bottom, 0, 1, -1},
    };
    for (const Case &c : cases)
        EXPECT_EQ(GridColMoveTarget(c.move, c.index, c.count), c.target) << c.name;
}

TEST_F(HideGridColTest, ListsEveryColumnButTheFirstAndUncheckingHidesThem)
{
    TfrmHideGridCol form;
    form.Prepare(Grid);
    form.show();
    ASSERT_EQ(form.List()->count(), 4);
    EXPECT_EQ(form.List()->item(0)->text(), QStringLiteral("项目编号"));
    // The first column has no entry to untick, so Index stays visible even when the whole list is
    // cleared.
    form.CheckAll(false);
    QTest::mouseClick(form.OkButton(), Qt::LeftButton);
    EXPECT_EQ(form.result(), QDialog::Accepted);
    EXPECT_EQ(Fields(), (QStringList{"Index", "ItemCode(hidden)", "ItemName(hidden)", "Quantity(hidden)", "Units(hidden)"}));
    EXPECT_EQ(Grid->GetFixedCols(), 0);
    EXPECT_TRUE(Grid->MouseDownEnterEditorMode());
}

TEST_F(HideGridColTest, TheLastMovedToTheTopBecomesTheSecondColumn)
{
    TfrmHideGridCol form;
    form.Prepare(Grid);
    form.show();
    // List row 3 is Units, the last of the four entries.
    form.List()->setCurrentRow(3);
    QTest::mouseClick(form.MoveButton(TGridColMove::Top), Qt::LeftButton);
    // The selection goes along with the moved entry, so a further move acts on the same column.
    EXPECT_EQ(form.List()->currentRow(), 0);
    EXPECT_EQ(form.List()->item(0)->text(), QStringLiteral("单位"));
    // After the move the list reads Units, ItemCode, ItemName, Quantity, so index 2 is ItemName
    // and no longer Quantity.
    form.List()->item(2)->setCheckState(Qt::Unchecked);   // 项目名称
    form.MoveSelected(TGridColMove::Up);                   // the first: nothing
    EXPECT_EQ(Fields(), (QStringList{"Index", "ItemCode", "ItemName", "Quantity", "Units"}));   // not yet applied
    QTest::mouseClick(form.OkButton(), Qt::LeftButton);
    // List row 0 lands in grid column 1, because Index keeps column 0 whatever the list order is.
    EXPECT_EQ(Fields(), (QStringList{"Index", "Units", "ItemCode", "ItemName(hidden)", "Quantity"}));
}

TEST_F(HideGridColTest, CancelLeavesTheGridAlone)
{
    // The callback has to be registered before the dialog is opened: the call that shows it
    // returns only once the dialog is closed, and the Escape key sent in here is what closes it.
    QsTest::WhenModal([](QWidget *dialog) {
        auto *form = static_cast<TfrmHideGridCol *>(dialog);
        form->CheckAll(false);
        form->List()->setCurrentRow(0);
        form->MoveSelected(TGridColMove::Bottom);
        QTest::keyClick(dialog, Qt::Key_Escape);
    });
    ShowColumnVisibilityDialog(Grid);
    EXPECT_EQ(Fields(), (QStringList{"Index", "ItemCode", "ItemName", "Quantity", "Units"}));
    ShowColumnVisibilityDialog(nullptr);   // nothing to show
}

TEST_F(HideGridColTest, SaveAsDefaultKeepsTheOtherGridsOfTheLayoutFile)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("layout.xml"));
    {
        TfrmHideGridCol form;
        form.Prepare(Grid);
        // List row 1 is grid column 2, the position read back with at(2) further down.
        form.List()->item(1)->setCheckState(Qt::Unchecked);
        ASSERT_TRUE(form.SaveAsDefault(file));   // no file yet: this grid's element only
    }
    QDomDocument doc;
    {
        // The block closes the file before it is opened again for writing.
        QFile in(file);
        ASSERT_TRUE(in.open(QIODevice::ReadOnly));
        ASSERT_TRUE(doc.setContent(&in));
    }
    const QString key = GridLayoutKey(Grid);
    ASSERT_FALSE(key.isEmpty());
    EXPECT_EQ(doc.documentElement().childNodes().count(), 1);
    EXPECT_FALSE(doc.documentElement().firstChildElement(key).isNull());
    EXPECT_EQ(Fields().at(2), QStringLiteral("ItemName(hidden)"));   // applied as for OK

    // Another grid's element stays when this grid is saved again.
    QDomElement other = doc.createElement(QStringLiteral("TfrmOther.cvgSheet"));
    other.setAttribute(QStringLiteral("MouseDownEnterEditorMode"), QStringLiteral("T"));
    doc.documentElement().appendChild(other);
    {
        // Leaving this block flushes and closes the file, so the second save finds both elements
        // complete on disk.
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write(doc.toByteArray());
    }
    TfrmHideGridCol form;
    form.Prepare(Grid);
    // Ticking everything makes the second save differ from the first, where ItemName was hidden.
    form.CheckAll(true);
    ASSERT_TRUE(form.SaveAsDefault(file));
    QFile in(file);
    ASSERT_TRUE(in.open(QIODevice::ReadOnly));
    QDomDocument again;
    ASSERT_TRUE(again.setContent(&in));
    EXPECT_FALSE(again.documentElement().firstChildElement(QStringLiteral("TfrmOther.cvgSheet")).isNull());
    // A count of one shows that saving again replaces this grid's element and does not add a
    // second under the same key.
    EXPECT_EQ(again.documentElement().elementsByTagName(key).count(), 1);
    EXPECT_EQ(Fields().at(2), QStringLiteral("ItemName"));
}

} // namespace
