// The calculation book's columns on the screens people use: without a layout of the user's,
// the expression column (计算式) lies inside the book's window with room to read, the narrow
// columns keep their widths and the name column gives way; a layout the user made stays.
// The library navigator's grids beside an input panel likewise: their names take the width
// the codes and units leave, and show whole.

#include "tstMainFixture.h"

#include "../../Grid/tstPaintedTexts.h"
#include "../../Print/tstQsOneChineseFace.h"
#include "CorvexGrid.h"
#include "fmColorDefine.h"
#include "fmPrjSelQuotaListing.h"
#include "fmProject.h"
#include "fmCharMap.h"
#include "fmFormalChar.h"
#include "frSearch.h"
#include "qsTestSupport.h"
#include "tstQsModalDriver.h"
#include "unCorvexGridLayout.h"
#include "unLibraryGrid.h"
#include "unQsBookColumnFit.h"
#include "unQsCalcBookColWidth.h"
#include "unQsCalcBookGrid.h"
#include "unQsCalcExprBookDataView.h"
#include "unQsCalcExprBookRowItem.h"
#include "unQsProject.h"
#include "unQsProjectGrids.h"
#include "unQsRibbon.h"
#include "unQsSubItem.h"
#include "unQsSubSection.h"
#include "unQsSubSectionList.h"
#include "unFontLineBox.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDockWidget>
#include <QFontInfo>
#include <QFile>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QHeaderView>
#include <QInputMethodEvent>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabBar>
#include <QTableWidget>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>

#include <map>
#include <optional>
#include <utility>

namespace {

class BookColumnsTest : public MainWindowTest
{
protected:
    TfrmProject *OpenAt(const QSize &size, const QString &path)
    {
        TfrmMain *window = Start({path});
        window->resize(size);
        QCoreApplication::processEvents();
        return window->ActiveProject();
    }

    // The shipped sample project, copied into the test's folder.
    QString SampleProject()
    {
        const QString path = Path(QStringLiteral("示例工程.qsf"));
        EXPECT_TRUE(QFile::copy(QsTest::ProgramDataPath(QStringLiteral("工程文件/示例工程.qsf")), path));
        return path;
    }

    static int ColOf(const TQsCalcBookGrid *grid, const QString &field)
    {
        for (int col = grid->FixedCols(); col < grid->ColCount(); ++col)
            if (grid->FieldOfCol(col) == field)
                return col;
        return -1;
    }

    static int WidthOf(const TQsCalcBookGrid *grid, const QString &field)
    {
        return grid->GetColWidths(ColOf(grid, field));
    }

    // The left and right pixel of a column in the grid's client area as it is scrolled now.
    static QPair<int, int> EdgesOf(const TQsCalcBookGrid *grid, const QString &field)
    {
        const int target = ColOf(grid, field);
        int x = 0;
        for (int col = 0; col < grid->FixedCols(); ++col)
            x += grid->GetColWidths(col) + grid->GridLineWidth();
        for (int col = grid->LeftCol(); col < target; ++col)
            x += grid->GetColWidths(col) + grid->GridLineWidth();
        return {x, x + grid->GetColWidths(target)};
    }

    // The user sets the font of a rule in "界面颜色设置": down to the rule's row by the
    // keyboard, the font's name and size typed, its style chosen, then "确定". An empty
    // Rule: "恢复为默认", then "确定".
    void SetRuleFont(const QString &Rule, const QString &Font, const QString &Style, const QString &Size)
    {
        bool done = false;
        QsTest::WhenModal([&](QWidget *W) {
            auto *dialog = qobject_cast<TfrmColorDefine *>(W);
            ASSERT_NE(dialog, nullptr);
            if (Rule.isEmpty()) {
                QTest::mouseClick(dialog->btnRecover, Qt::LeftButton);
            } else {
                TCorvexGrid *grid = dialog->cgColorDefine;
                grid->setFocus();
                for (int i = 0; i < 40 && grid->GetCellText(0, grid->Row()) != Rule; ++i) {
                    QTest::keyClick(grid, Qt::Key_Down);
                    QCoreApplication::processEvents();
                }
                ASSERT_EQ(grid->GetCellText(0, grid->Row()), Rule);
                for (const auto &[box, text] : {std::pair{dialog->cbbFontName, Font}, std::pair{dialog->cbbFontSize, Size}}) {
                    box->setFocus();
                    QTest::keyClick(box->lineEdit(), Qt::Key_A, Qt::ControlModifier);
                    // Chinese comes from the input method, as the user types it.
                    QInputMethodEvent typed;
                    typed.setCommitString(text);
                    QApplication::sendEvent(box->lineEdit(), &typed);
                }
                dialog->cbbFontStyle->setFocus();
                QTest::keyClick(dialog->cbbFontStyle, Qt::Key_Home);
                for (int i = 0; i < 4 && dialog->cbbFontStyle->currentText() != Style; ++i)
                    QTest::keyClick(dialog->cbbFontStyle, Qt::Key_Down);
                ASSERT_EQ(dialog->cbbFontStyle->currentText(), Style);
            }
            QTest::mouseClick(dialog->btnOK, Qt::LeftButton);
            done = true;
        });
        FMain->Command(QStringLiteral("actColorDefine"))->trigger();
        QCoreApplication::processEvents();
        EXPECT_TRUE(done);
    }

    // The user drags the right border of a column's title by Dx pixels.
    static void DragBorder(TQsCalcBookGrid *grid, const QString &field, int dx)
    {
        const QRect title = grid->CellRect(ColOf(grid, field), 0);
        ASSERT_FALSE(title.isEmpty()) << field.toStdString();
        const QPoint border(title.right() + 1, title.center().y());
        QTest::mousePress(grid->viewport(), Qt::LeftButton, {}, border);
        QTest::mouseMove(grid->viewport(), border + QPoint(dx, 0));
        QTest::mouseRelease(grid->viewport(), Qt::LeftButton, {}, border + QPoint(dx, 0));
        QCoreApplication::processEvents();
    }
};

TEST_F(BookColumnsTest, TheExpressionLiesInsideTheBookOnEveryScreen)
{
    const QString path = MakeProject(QStringLiteral("宽度.qsf"), QStringLiteral("宽度"));
    const struct
    {
        const char *Name;
        QSize Size;
    } screens[] = {
        {"old office monitor", {1024, 768}},
        {"laptop", {1366, 768}},
    };
    for (const auto &screen : screens) {
        SCOPED_TRACE(screen.Name);
        TfrmProject *project = OpenAt(screen.Size, path);
        ASSERT_NE(project, nullptr);
        TQsCalcBookGrid *grid = project->cvgCalcBook;
        ASSERT_TRUE(grid->isVisible());
        const auto [left, right] = EdgesOf(grid, QStringLiteral("ExprNotain"));
        EXPECT_EQ(grid->LeftCol(), grid->FixedCols()) << "no sideways scrolling";
        EXPECT_EQ(grid->horizontalScrollBar()->value(), grid->horizontalScrollBar()->minimum());
        EXPECT_GE(left, 0);
        EXPECT_LE(right, grid->ClientWidth()) << left << " " << right << " " << grid->ClientWidth();
        EXPECT_GE(right - left, BookExprMinWidth);
        const QRect cell = grid->CellRect(ColOf(grid, QStringLiteral("ExprNotain")), grid->FixedRows());
        EXPECT_FALSE(cell.isEmpty());
        EXPECT_LE(cell.right(), grid->viewport()->width());
        // The narrow columns keep the widths they come with; the name gives way first. On
        // the narrow screen the symbol and the list number give a few pixels at the last.
        const struct
        {
            const char *Field;
            int Width;
            int Last;
        } narrow[] = {{"Index", 64, 64},       {"ListingCode", 60, BookListingCodeLastWidth},
                      {"Selected", 30, 30},    {"WorkBook", 50, 50},
                      {"Symbol", 60, BookSymbolLastWidth}, {"Units", 50, 50}};
        for (const auto &column : narrow) {
            const int width = WidthOf(grid, QString::fromLatin1(column.Field));
            if (screen.Size.width() >= 1366) {
                EXPECT_EQ(width, column.Width) << column.Field;
            } else {
                EXPECT_LE(width, column.Width) << column.Field;
                EXPECT_GE(width, column.Last) << column.Field;
            }
        }
        // The unit, typed right after the expression, stays inside beside it.
        EXPECT_LE(EdgesOf(grid, QStringLiteral("Units")).second, grid->ClientWidth());
        EXPECT_GE(WidthOf(grid, QStringLiteral("ItemName")), BookNameLastWidth);
        EXPECT_LE(WidthOf(grid, QStringLiteral("ItemName")), 200);
        if (screen.Size.width() >= 1366) {
            EXPECT_EQ(WidthOf(grid, QStringLiteral("ItemName")), 200) << "room enough: the name keeps its width";
        }
        // Fitting is not an edit: the project is not modified, and its stored widths are
        // still those of a new project when it is saved.
        EXPECT_FALSE(project->GetProject()->GetModified());
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cell.center());
        QCoreApplication::processEvents();
        EXPECT_FALSE(project->GetProject()->GetModified());
        project->StoreColumnWidths();
        EXPECT_EQ(project->GetProject()->GetCalcBookColWidth()->ItemNameWidth, 200);
        EXPECT_EQ(project->GetProject()->GetCalcBookColWidth()->ExprNotainWidth, 330);
        CloseWindow(project);
        FMain.reset();
    }
}

TEST_F(BookColumnsTest, TheColumnsFollowTheWindowUntilTheUserSizesOne)
{
    const QString path = MakeProject(QStringLiteral("宽度.qsf"), QStringLiteral("宽度"));
    TfrmProject *project = OpenAt({1366, 768}, path);
    ASSERT_NE(project, nullptr);
    TQsCalcBookGrid *grid = project->cvgCalcBook;
    const int wide = WidthOf(grid, QStringLiteral("ExprNotain"));
    FMain->resize(1024, 768);
    QCoreApplication::processEvents();
    EXPECT_LT(WidthOf(grid, QStringLiteral("ExprNotain")), wide);
    EXPECT_LE(EdgesOf(grid, QStringLiteral("ExprNotain")).second, grid->ClientWidth());
    FMain->resize(1366, 768);
    QCoreApplication::processEvents();
    EXPECT_EQ(WidthOf(grid, QStringLiteral("ExprNotain")), wide) << "the same columns come back";
    EXPECT_EQ(WidthOf(grid, QStringLiteral("ItemName")), 200);

    // The user drags the name column's right border 40 pixels to the left: his width holds,
    // the project keeps it, and the window no longer fits the columns.
    DragBorder(grid, QStringLiteral("ItemName"), -40);
    const int dragged = WidthOf(grid, QStringLiteral("ItemName"));
    EXPECT_LT(dragged, 200);
    EXPECT_TRUE(project->GetProject()->GetModified());
    EXPECT_EQ(project->GetProject()->GetCalcBookColWidth()->ItemNameWidth, dragged);
    const int expr = WidthOf(grid, QStringLiteral("ExprNotain"));
    FMain->resize(1024, 768);
    QCoreApplication::processEvents();
    EXPECT_EQ(WidthOf(grid, QStringLiteral("ItemName")), dragged);
    EXPECT_EQ(WidthOf(grid, QStringLiteral("ExprNotain")), expr);
}

// The book makes its rows when they are shown and counts the lines of the others: on a
// narrow screen, after the window widens, after the user drags the expression column and
// after an edit of an item far below, every row the grid shows is the row made at once at
// the column's width, and there are as many rows.
TEST_F(BookColumnsTest, TheRowsCountedAndMadeLaterAreTheRowsMadeAtOnce)
{
    const int items = 90;
    const QString path = MakeProject(QStringLiteral("长册.qsf"), QStringLiteral("长册"), 1, [](TQsProject *Project) {
        TQsSubSection *section = Project->GetSections()->Section(0);
        for (int i = 1; i < items; ++i) {
            auto *item = new TQsSubItem;
            item->SetOwner(section);
            section->Add(item);
            item->SetItemCode(QStringLiteral("4-%1").arg(i));
            item->SetItemName(QStringLiteral("砖墙%1").arg(i));
            QString expression = QStringLiteral("3.6*2.8");
            for (int t = 0; t < i % 23; ++t)
                expression += t % 5 == 4 ? QStringLiteral("-1234567.125*%1").arg(t) : QStringLiteral("+(1.2+%1)*0.24").arg(t);
            item->SetCalcExpression(expression);
            if (i % 3 == 0)
                item->SetNotation(QStringLiteral("外墙长×高，扣门窗洞口").repeated(1 + i % 4));
        }
    });
    TfrmProject *project = OpenAt({1024, 768}, path);
    ASSERT_NE(project, nullptr);
    TQsCalcBookGrid *grid = project->cvgCalcBook;
    TQsCalcExprBookDataView *view = project->CalcBookView();
    TQsSubSection *section = project->ShownSubSection();
    ASSERT_EQ(section->Count(), items);
    const auto expectRowsMadeAtOnce = [&] {
        const int expr = ColOf(grid, QStringLiteral("ExprNotain"));
        EXPECT_FALSE(view->FindRowList(section->Row(items - 10))->RowsMade()) << "far below, only counted";
        // The blank rows below each item and the sub-section, where the settings show them.
        const int blank = ShowCreatorRows ? 1 : 0;
        int rows = 0;
        for (int i = 0; i < items; ++i) {
            TQsSubItem *item = section->Row(i);
            TQsCalcExprBookRowItemList atOnce(view->GetWidth());
            ASSERT_EQ(atOnce.Build(item), 0);
            const int first = grid->DataRowToRow(view->FirstRowIndex(item));
            ASSERT_EQ(first, grid->FixedRows() + rows) << i;
            for (int r = 0; r < atOnce.ListedRowCount(); ++r)
                ASSERT_EQ(grid->GetCellText(expr, first + r), atOnce.Row(r)->GetExprNotain()) << i << " " << r;
            rows += atOnce.ListedRowCount() + blank;
        }
        EXPECT_EQ(view->GetRowCount(), rows + blank);
        EXPECT_EQ(grid->RowCount(), grid->FixedRows() + rows + blank);
    };
    const int narrow = view->GetWidth();
    expectRowsMadeAtOnce();

    FMain->resize(1366, 768);
    QCoreApplication::processEvents();
    EXPECT_GT(view->GetWidth(), narrow);
    expectRowsMadeAtOnce();

    const int exprCol = ColOf(grid, QStringLiteral("ExprNotain"));
    const QRect title = grid->CellRect(exprCol, 0);
    ASSERT_FALSE(title.isEmpty());
    const QPoint border(title.right() + 1, title.center().y());
    const int before = view->GetWidth();
    QTest::mousePress(grid->viewport(), Qt::LeftButton, {}, border);
    QTest::mouseMove(grid->viewport(), border - QPoint(90, 0));
    QTest::mouseRelease(grid->viewport(), Qt::LeftButton, {}, border - QPoint(90, 0));
    QCoreApplication::processEvents();
    EXPECT_LT(view->GetWidth(), before);
    expectRowsMadeAtOnce();

    project->ShowSubSection(section);
    TQsSubItem *below = section->Row(items - 20);
    ASSERT_FALSE(view->FindRowList(below)->RowsMade());
    below->SetCalcExpression(below->StoredCalcExpression().repeated(3));
    project->GetProject()->Calculate();
    project->RefreshCalcBook(below);
    expectRowsMadeAtOnce();
    CloseWindow(project);
}

TEST_F(BookColumnsTest, TheUsersLayoutFileIsKeptAsItIs)
{
    const QString path = MakeProject(QStringLiteral("保存.qsf"), QStringLiteral("保存"), 2);
    {
        // The layout as the column dialog saves it, from a grid of the shipped columns.
        TfrmProject *project = OpenAt({1600, 1000}, path);
        ASSERT_NE(project, nullptr);
        SetupCalcBookColumns(project->cvgCalcBook);
        ASSERT_EQ(SaveGridLayoutFile(project->cvgCalcBook, GridLayoutFilePath()), 0);
        CloseWindow(project);
        FMain.reset();
    }
    TfrmProject *project = OpenAt({1024, 768}, path);
    ASSERT_NE(project, nullptr);
    TQsCalcBookGrid *grid = project->cvgCalcBook;
    EXPECT_EQ(WidthOf(grid, QStringLiteral("ItemName")), 200);
    EXPECT_EQ(WidthOf(grid, QStringLiteral("ExprNotain")), 330);
    CloseWindow(project);
    FMain.reset();
    QFile::remove(GridLayoutFilePath());
}

// A project opened again comes with the widths it was saved with (a user who sized his
// columns on a wide screen, the sample project): on the screens people use every column of
// the book is in view all the same, the widths of the file stay in the file unless the user
// sizes a column in this session, and a width he drags holds.
TEST_F(BookColumnsTest, AReopenedProjectFitsFromTheWidthsItWasSavedWith)
{
    const QString wide = MakeProject(QStringLiteral("宽屏.qsf"), QStringLiteral("宽屏"), 2, [](TQsProject *Project) {
        TQsCalcBookColWidth *widths = Project->GetCalcBookColWidth();
        widths->ItemNameWidth = 260;
        widths->ExprNotainWidth = 620;
        widths->SectionWidth = 120;
        widths->QuantityWidth = 110;
        widths->UnitsWidth = 64;
    });
    const QString sample = Path(QStringLiteral("示例工程.qsf"));
    ASSERT_TRUE(QFile::copy(QsTest::ProgramDataPath(QStringLiteral("工程文件/示例工程.qsf")), sample));
    const struct
    {
        const char *Name;
        QString Path;
    } projects[] = {{"sized on a wide screen", wide}, {"the sample project", sample}};
    for (const auto &reopened : projects) {
        for (const QSize size : {QSize(1366, 768), QSize(1024, 768)}) {
            SCOPED_TRACE(std::string(reopened.Name) + " at " + std::to_string(size.width()));
            TfrmProject *project = OpenAt(size, reopened.Path);
            ASSERT_NE(project, nullptr);
            TQsCalcBookGrid *grid = project->cvgCalcBook;
            const auto widthsOfProject = [project] {
                QList<int> widths;
                for (const auto &attr : TQsCalcBookColWidth::Attrs())
                    widths << project->GetProject()->GetCalcBookColWidth()->*(attr.Field);
                return widths;
            };
            const QList<int> stored = widthsOfProject();
            const int storedUnits = project->GetProject()->GetCalcBookColWidth()->UnitsWidth;
            EXPECT_EQ(grid->LeftCol(), grid->FixedCols()) << "no sideways scrolling";
            // Every column from the first to the unit; the pick-list columns after it (汇总方式
            // and on) follow as there is room.
            int shown = 0;
            for (int col = grid->FixedCols(); col <= ColOf(grid, QStringLiteral("Units")); ++col) {
                const QString field = grid->FieldOfCol(col);
                if (grid->GetColWidths(col) <= 0)
                    continue;
                ++shown;
                EXPECT_LE(EdgesOf(grid, field).second, grid->ClientWidth()) << field.toStdString() << " in view";
            }
            EXPECT_GE(shown, 11);
            EXPECT_GE(WidthOf(grid, QStringLiteral("ExprNotain")), BookExprMinWidth);
            EXPECT_EQ(WidthOf(grid, QStringLiteral("Units")), storedUnits) << "a narrow column keeps its width";
            // Moving into the expression by keys and typing keeps the columns where they are.
            const int head = grid->DataRowToRow(
                project->CalcBookView()->FirstExprRowIndex(project->ShownSubSection()->Row(0)));
            const QRect name = grid->CellRect(ColOf(grid, QStringLiteral("ItemName")), head);
            ASSERT_FALSE(name.isEmpty());
            QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, name.center());
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
            for (int i = 0; i < 6 && grid->FieldOfCol(grid->Col()) != u"ExprNotain"; ++i)
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Right);
            ASSERT_EQ(grid->FieldOfCol(grid->Col()), QStringLiteral("ExprNotain"));
            EXPECT_EQ(grid->LeftCol(), grid->FixedCols()) << "项目编号 stays in view";
            // The fit is no edit: the file keeps the widths it has.
            EXPECT_FALSE(project->GetProject()->GetModified());
            project->StoreColumnWidths();
            EXPECT_EQ(widthsOfProject(), stored);
            CloseWindow(project);
            FMain.reset();
        }
    }

    // Dragged in this session, the name column holds its width on a narrower window, and the
    // project keeps it.
    TfrmProject *project = OpenAt({1366, 768}, wide);
    ASSERT_NE(project, nullptr);
    TQsCalcBookGrid *grid = project->cvgCalcBook;
    DragBorder(grid, QStringLiteral("ItemName"), -30);
    const int dragged = WidthOf(grid, QStringLiteral("ItemName"));
    EXPECT_EQ(project->GetProject()->GetCalcBookColWidth()->ItemNameWidth, dragged);
    EXPECT_TRUE(project->GetProject()->GetModified());
    FMain->resize(1024, 768);
    QCoreApplication::processEvents();
    EXPECT_EQ(WidthOf(grid, QStringLiteral("ItemName")), dragged);
    CloseWindow(project);
}

// Whether Widget shows whole (not squeezed below what its text needs) inside the viewport of
// the scrolling area Scroll, without scrolling.
bool WholeInside(const QWidget *Widget, const QScrollArea *Scroll)
{
    const QRect place(Widget->mapTo(Scroll->viewport(), QPoint(0, 0)), Widget->size());
    return Scroll->viewport()->rect().contains(place) && Widget->width() >= Widget->minimumSizeHint().width()
        && Widget->height() >= Widget->minimumSizeHint().height();
}

// The search page of the navigator's search frame, clicked: what a search takes and every
// option whole in sight, after scrolling to it when Scrolling (each part in its turn).
void SearchFormShowsWhole(TfrmPrjSelQuotaListing *Navigator, bool Scrolling)
{
    TframSearch *search = Navigator->SearchFrame();
    QTabBar *pages = search->Pages()->tabBar();
    QTest::mouseClick(pages, Qt::LeftButton, {}, pages->tabRect(2).center());
    QCoreApplication::processEvents();
    auto *form = search->findChild<QScrollArea *>(QStringLiteral("scrSearch"));
    ASSERT_TRUE(form && form->isVisible());
    QList<QWidget *> parts;
    parts << search->FieldBox() << search->FilterEdit() << search->SearchButton() << search->TextMatchGroup()
          << search->WithinLastResult();
    for (QRadioButton *choice : search->TextMatchGroup()->findChildren<QRadioButton *>())
        parts.append(choice);
    for (QWidget *part : parts) {
        if (Scrolling) {
            form->ensureWidgetVisible(part, 0, 0);
            QCoreApplication::processEvents();
        }
        EXPECT_TRUE(WholeInside(part, form)) << part->objectName().toStdString() << " " << part->metaObject()->className()
                                             << " in a form of " << form->viewport()->width() << "x"
                                             << form->viewport()->height();
    }
    EXPECT_EQ(form->horizontalScrollBar()->maximum(), 0);
}

// At 1024x768 the navigator shares the bottom of the window with an input panel, and its
// catalogue once kept 280 pixels: the names of the items showed as "挖一般…". The search
// page showed neither its lower options nor its button, and the input panels cut their
// right-hand columns.
TEST_F(BookColumnsTest, TheNavigatorShowsItsNamesBesideAnInputPanelOnEveryScreen)
{
    const QString path = SampleProject();
    for (const QSize size : {QSize(1024, 768), QSize(1366, 768)}) {
        SCOPED_TRACE(size.width());
        TfrmMain *window = Start({path});
        window->resize(size);
        QCoreApplication::processEvents();
        auto *navigator = qobject_cast<TfrmPrjSelQuotaListing *>(window->PanelWidget(QStringLiteral("PrjSelQuotaListing")));
        ASSERT_NE(navigator, nullptr);
        // Each input panel in its turn, as the user opens them: its button on the ribbon's
        // 视图 tab.
        // The navigator alone at the bottom: its search page shows every part at once.
        SearchFormShowsWhole(navigator, false);
        window->Ribbon()->SetActiveTab(QStringLiteral("视图"));
        TQsRibbonGroup *views = window->Ribbon()->FindGroup(QStringLiteral("视图"), QStringLiteral("切换视图"));
        ASSERT_NE(views, nullptr);
        for (const auto &[name, caption] : {std::pair{"CharMap", "常用字符"}, std::pair{"FormalChar", "常用符号"},
                                            std::pair{"VirtualKeyBD", "虚拟键盘"}}) {
            SCOPED_TRACE(name);
            QToolButton *button = nullptr;
            for (QToolButton *b : views->Buttons())
                if (b->text() == QString::fromUtf8(caption))
                    button = b;
            ASSERT_NE(button, nullptr);
            ASSERT_TRUE(button->isVisible());
            QTest::mouseClick(button, Qt::LeftButton);
            for (int i = 0; i < 3; ++i)
                QCoreApplication::processEvents();
            const QWidget *panel = window->PanelWidget(QString::fromLatin1(name));
            ASSERT_TRUE(panel->isVisible());
            ASSERT_GE(panel->mapTo(window, QPoint()).x(), navigator->mapTo(window, QPoint(navigator->width(), 0)).x())
                << "the input panel stands beside the navigator";
            for (TLibraryGrid *grid : {navigator->ItemGrid(), navigator->GuideGrid()}) {
                SCOPED_TRACE(grid->objectName().toStdString());
                ASSERT_TRUE(grid->isVisible());
                ASSERT_GT(grid->model()->rowCount(), 0);
                // Code, name, unit: all inside the grid, the names taking what the others leave.
                const int room = grid->viewport()->width();
                EXPECT_EQ(grid->columnWidth(0) + grid->columnWidth(1) + grid->columnWidth(2), room);
                EXPECT_EQ(grid->horizontalScrollBar()->maximum(), 0) << "no sideways scrolling";
                // Every text in sight whole: the codes, the names and the units (a cell's text
                // keeps a margin of a few pixels each side).
                const int last = grid->rowAt(grid->viewport()->height() - 1);
                for (int row = 0; row <= (last < 0 ? grid->model()->rowCount() - 1 : last); ++row)
                    for (int column = 0; column < 3; ++column) {
                        const QString text = grid->model()->index(row, column).data().toString();
                        EXPECT_LE(grid->fontMetrics().horizontalAdvance(text) + 6, grid->columnWidth(column))
                            << text.toStdString() << " in a navigator of " << navigator->width();
                    }
            }
            // The catalogue beside them gives up width in a narrow navigator, and still shows
            // its chapters whole.
            QTreeWidget *catalogue = navigator->SearchFrame()->CatalogueTree();
            EXPECT_LE(static_cast<const QAbstractItemView *>(catalogue)->sizeHintForColumn(0), catalogue->viewport()->width());

            // Beside the panel the search page may scroll: each of its parts comes whole into
            // sight, nothing cut at the right.
            SearchFormShowsWhole(navigator, true);

            // The input panel: every column of its page, every button in the width.
            if (auto *map = qobject_cast<const TfrmCharMap *>(panel)) {
                int columns = 0;
                for (int c = 0; c < map->sgChar->columnCount(); ++c)
                    columns += map->sgChar->columnWidth(c);
                EXPECT_LE(columns, map->sgChar->viewport()->width());
                EXPECT_EQ(map->sgChar->horizontalScrollBar()->maximum(), 0);
            } else if (auto *symbols = qobject_cast<const TfrmFormalChar *>(panel)) {
                const auto *scroll = symbols->findChild<QScrollArea *>();
                ASSERT_NE(scroll, nullptr);
                EXPECT_EQ(scroll->horizontalScrollBar()->maximum(), 0);
                for (const QString &caption : {QStringLiteral("⑩"), QStringLiteral("桩"), QStringLiteral("地面"),
                                              QStringLiteral("平整"), QStringLiteral("SQRT()")}) {
                    QToolButton *button = symbols->Button(caption);
                    ASSERT_NE(button, nullptr);
                    EXPECT_LE(button->mapTo(scroll->viewport(), QPoint(button->width(), 0)).x(), scroll->viewport()->width())
                        << caption.toStdString();
                }
            }
        }
        FMain.reset();
    }
}

// On the machine's desktop and on one whose only Chinese face is Noto Sans CJK (taller than
// the rows' 18 pixels at the program's 12 px), every grid of the main window holds a line of
// its face in each row, and of each font the colour rules draw its cells in, as the user sets
// them in "界面颜色设置" (a large bill font, a bold one, a current cell of another face):
// nothing of the shipped sample's texts is cut off ("]" reading as "1"), and every panel's
// title has the room of its line. The shipped rules leave the rows as the faces alone make
// them (the book's 18 pixels with the faces scripts/setup installs), and "恢复为默认" brings
// those rows back.
TEST_F(BookColumnsTest, EveryGridsRowsHoldTheirFacesLineOnEveryScreen)
{
    const QString path = SampleProject();
    const struct
    {
        const char *Name;
        const char *Rule;   // the rule's row in the dialog; none: the rules as they are
        const char *Font;
        const char *Style;
        const char *Size;
        bool Taller;   // the book has rows on the screen that grow
    } rules[] = {
        {"the shipped rules", nullptr, nullptr, nullptr, nullptr, false},
        {"bills in 黑体 16", "清单行", "黑体", "常规", "16", true},
        {"bold quotas", "定额行", "宋体", "粗体", "9", false},
        {"the current cell in 楷体_GB2312 20, bold italic", "当前单元格", "楷体_GB2312", "粗斜体", "20", true},
        {"titles in 黑体 28", "标题单元格", "黑体", "粗体", "28", true},
        {"the shipped rules again", "", nullptr, nullptr, nullptr, false},
    };
    for (const bool onlyNoto : {false, true}) {
        SCOPED_TRACE(onlyNoto ? "Noto Sans CJK the only Chinese face" : "the machine's faces");
        std::optional<TQsOneChineseFace> noto;
        if (onlyNoto) {
            noto.emplace(QStringLiteral("Noto Sans CJK SC"),
                         QsTest::TestDataPath(QStringLiteral("Print/fonts/NotoSansCJKsc-Subset.otf")));
            ASSERT_TRUE(noto->Holds());
        }
        // The serif face scripts/setup installs for 宋体.
        const bool setupFaces = !onlyNoto && QFontInfo(QFont(QStringLiteral("宋体"))).family() == u"AR PL UMing CN";
        for (const QSize size : {QSize(1024, 768), QSize(1366, 768)}) {
            SCOPED_TRACE(size.width());
            TfrmProject *project = OpenAt(size, path);
            ASSERT_NE(project, nullptr);
            const TfrmMain *window = FMain.get();
            std::map<const TCorvexGrid *, std::vector<int>> shipped;
            for (const auto &rule : rules) {
                SCOPED_TRACE(rule.Name);
                if (rule.Rule)
                    SetRuleFont(QString::fromUtf8(rule.Rule), QString::fromUtf8(rule.Font), QString::fromUtf8(rule.Style),
                                QString::fromUtf8(rule.Size));
                int grids = 0, texts = 0;
                for (TCorvexGrid *grid : window->findChildren<TCorvexGrid *>()) {
                    if (!grid->isVisible() || grid->viewport()->height() <= 0)
                        continue;
                    SCOPED_TRACE(grid->objectName().toStdString());
                    ++grids;
                    const int line = FontLineBox(grid->font(), grid).PixelHeight();
                    if (onlyNoto)
                        EXPECT_GT(line, 14) << "the face of Noto Sans CJK at 12 px";
                    std::vector<int> heights;
                    for (int row = grid->TopRow(); row < std::min(grid->RowCount(), grid->TopRow() + 40); ++row) {
                        heights.push_back(grid->GetRowHeights(row));
                        EXPECT_GE(heights.back(), line + 2 * grid->CellMargin()) << row;
                    }
                    if (!rule.Font) {
                        // The rows the shipped rules give: those the faces alone give them.
                        const auto key = std::exchange(grid->OnGetRowFontKey, {});
                        grid->FontsChanged();
                        std::vector<int> faces;
                        for (int row = grid->TopRow(); row < std::min(grid->RowCount(), grid->TopRow() + 40); ++row)
                            faces.push_back(grid->GetRowHeights(row));
                        grid->OnGetRowFontKey = key;
                        grid->FontsChanged();
                        EXPECT_EQ(heights, faces);
                        if (setupFaces && grid == project->cvgCalcBook)
                            EXPECT_EQ(heights, std::vector<int>(heights.size(), 18));
                        if (rule.Rule)
                            EXPECT_EQ(heights, shipped[grid]);
                        shipped[grid] = heights;
                    } else if (rule.Taller && grid == project->cvgCalcBook) {
                        // The rule's font reached the book: rows of its kind on the screen grew.
                        int taller = 0;
                        for (size_t i = 0; i < std::min(heights.size(), shipped[grid].size()); ++i)
                            taller += heights[i] > shipped[grid][i] ? 1 : 0;
                        EXPECT_GE(taller, 1);
                    }
                    // The texts of the rows wholly on the screen (the last one may be cut by the
                    // window's bottom edge).
                    const int lastWhole = grid->TopRow() + grid->VisibleRowCount() - 1;
                    for (const TPaintedText &text : PaintedTexts(grid->viewport())) {
                        const QPoint center = text.Clip.center().toPoint();
                        const int row = grid->MouseCoord(center.x(), center.y()).Y;
                        if (row > lastWhole)
                            continue;
                        ++texts;
                        EXPECT_TRUE(ShownWholeUpright(text)) << text.Text.toStdString();
                        if (row >= 0)
                            EXPECT_GE(grid->GetRowHeights(row), FontLineBox(text.Font, grid).PixelHeight() + 2 * grid->CellMargin())
                                << text.Text.toStdString() << " in " << text.Font.family().toStdString() << " "
                                << text.Font.pointSize() << " on row " << row;
                    }
                }
                EXPECT_GE(grids, 1) << "the calculation book at least";
                EXPECT_GT(texts, 20);
            }
            for (const QDockWidget *dock : window->findChildren<QDockWidget *>())
                if (dock->isVisible() && dock->widget() && !dock->isFloating())
                    EXPECT_GE(dock->widget()->y(), FontLineBox(dock->font(), dock).PixelHeight()) << dock->windowTitle().toStdString();
            CloseWindow(project);
            FMain.reset();
        }
    }
}

} // namespace
