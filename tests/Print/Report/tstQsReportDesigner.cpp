/*
 * Drives a report template designer through simulated keys, mouse drags, drops and direct calls,
 * then checks the edited template, undo stack, selection, scene geometry and saved files. The
 * ReportDesigner fixture loads a writable copy of a template into a TQsReport, registers variables
 * and datasets, and then builds and shows the designer over that report. Its helpers send input to
 * the graphics view and read results back from the template, so a case compares state before and
 * after an action. The cases at the end need neither window nor focus: they build their own report
 * and designer to test refused files and new templates.
 */
#include "tstQsReportFixture.h"

#include "qsTestSupport.h"
#include "unMessageService.h"
#include "unQsReportDesigner.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QDropEvent>
#include <QFile>
#include <QGraphicsView>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <QUndoStack>

#include <gtest/gtest.h>

namespace {

// A calculation book as the templates stood when these cases were written (title with the
// project name, one header row), so that the cases do not follow the shipped library.
const QString kCalcBook = QStringLiteral("Print/designer/工程量计算书.fr3");

// A report with two categories of variables and the datasets of the calculation book, over
// a copy of a shipped template in a temporary folder.
class ReportDesigner : public ::testing::Test
{
protected:
    // The order matters: the report gets its template, variables and datasets before the designer
    // is built over it. The window must then be exposed and active before a case starts, because
    // shortcuts and focus checks depend on the active window. An ASSERT that fails here skips the
    // test body, but TearDown still runs.
    void SetUp() override
    {
        ASSERT_TRUE(Temp.isValid());
        File = Temp.filePath(QStringLiteral("工程量计算书.fr3"));
        ASSERT_TRUE(QFile::copy(QsTest::TestDataPath(kCalcBook), File));
        // QFile::copy takes over the permissions of the source, so a read-only test data folder
        // would give a read-only copy and the saving case would fail.
        QFile::setPermissions(File, QFile::ReadOwner | QFile::WriteOwner);
        QString error;
        ASSERT_TRUE(Report.LoadFromFile(File, error)) << error.toStdString();
        Report.AddCategory(QStringLiteral(" 分部"));
        Report.AddVariable(QStringLiteral(" 分部"), QStringLiteral("分部_名称"));
        // Unlike the first category, this one has no AddCategory call before it; the field list is
        // still expected to show it as the second top-level item.
        Report.AddVariable(QStringLiteral(" 项目概况"), QStringLiteral("项目概况_项目名称"));
        Report.AddDataset(&Sections);
        Report.AddDataset(&Rows);
        Designer = std::make_unique<TQsReportDesigner>(Report);
        Designer->resize(1400, 900);
        Designer->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(Designer.get()));
        Designer->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(Designer.get()));
        // At factor 1 a scene unit is a view pixel, so a drag of 30 scene units is 30 whole
        // pixels. At another zoom the rounding in mapFromScene could spoil the exact comparisons
        // of rectangles.
        Designer->SetZoomFactor(1);
        View()->setFocus();
    }

    // Designer is null here if SetUp failed before creating it. A scripted message service local
    // to a test body is already gone at this point, so a question asked now would have no prepared
    // answer.
    void TearDown() override
    {
        // Closing a modified designer would ask.
        if (Designer)
            Designer->UndoStack()->setClean();
        // Ends the designer while the report and datasets it works on still exist.
        Designer.reset();
    }

    QGraphicsView *View() const { return Designer->View(); }
    // A graphics view receives mouse and drag events through its viewport, so these are sent here,
    // while keys go to the view itself.
    QWidget *Port() const { return View()->viewport(); }
    QPoint ViewPoint(QPointF ScenePos) const { return View()->mapFromScene(ScenePos); }
    // Dereferences the result of FindBand unchecked, so the band must exist. Cases that add or
    // delete a band test FindBand against nullptr first.
    const TQsReportBand &Band(TQsBandKind Kind) const { return *Designer->Template().FindBand(Kind); }
    // The rectangle is relative to the band's upper left corner, whereas Scene()->ObjectRect gives
    // scene coordinates. It is returned by value, so a case can keep it as the state before an
    // edit.
    QRectF ObjRect(TQsBandKind Kind, int Index) const { return Band(Kind).Objects[size_t(Index)].Rect; }
    // The template as the bytes it would be stored as. Comparing two of these covers the whole
    // stored content at once, which is how the cases prove that undo restores everything.
    QByteArray Saved() const { return Designer->Template().SaveToData(); }

    void Key(int K, Qt::KeyboardModifiers M = Qt::NoModifier) { QTest::keyClick(View(), Qt::Key(K), M); }

    // A mouse drag in scene coordinates, in steps as a hand moves.
    void Drag(QPointF From, QPointF To, Qt::KeyboardModifiers M = Qt::NoModifier)
    {
        // The button goes down at From, then four moves follow at a quarter, half, three quarters
        // and the full way. For an offset of (30, 2) the first aims at (7.5, 0.5) and the last at
        // (30, 2), so the pointer is already at To when the button is released.
        QTest::mousePress(Port(), Qt::LeftButton, M, ViewPoint(From));
        for (int i = 1; i <= 4; ++i)
            QTest::mouseMove(Port(), ViewPoint(From + (To - From) * i / 4.0));
        QTest::mouseRelease(Port(), Qt::LeftButton, M, ViewPoint(To));
    }

    QTemporaryDir Temp;
    QString File;
    TQsReport Report;
    // The names have to match the dataset names stored in the template's bands; MasterData, for
    // one, refers to dstSubSectionList.
    TQsUserDataset Sections{QStringLiteral("dstSubSectionList")};
    TQsUserDataset Rows{QStringLiteral("dstCalcExprRowVertical")};
    // Declared after the report and datasets, so that even without the reset in TearDown it would
    // be destroyed before them.
    std::unique_ptr<TQsReportDesigner> Designer;
};

TEST_F(ReportDesigner, OpensTheShippedTemplateAsItIsStored)
{
    TQsReportTemplate stored;
    QString error;
    ASSERT_TRUE(stored.LoadFromFile(File, error));
    // Both sides pass through the same writer, so the layout of the XML in the file does not
    // matter, only what was read from it.
    EXPECT_EQ(Saved(), stored.SaveToData());
    EXPECT_FALSE(Designer->IsModified());
    EXPECT_TRUE(Designer->windowTitle().contains(QStringLiteral("工程量计算书.fr3")));
    // One strip per band, stacked in band order, as wide as the printing area.
    double lastTop = -1;
    for (const TQsReportBand &b : Designer->Template().Bands) {
        const QRectF r = Designer->Scene()->BandRect(b.Kind);
        EXPECT_DOUBLE_EQ(r.height(), b.Height) << BandKindName(b.Kind).toStdString();
        EXPECT_NEAR(r.width(), stored.Page.ContentRectPx().width(), 1e-6);
        // Despite its name, lastTop holds the bottom edge of the previous strip, so the strict
        // comparison demands a gap between strips. The start value of -1 lets the first strip
        // begin at 0.
        EXPECT_GT(r.top(), lastTop);
        lastTop = r.bottom();
    }
    // The field list: the categories without their leading blank, then the built-ins.
    QTreeWidget *fields = Designer->FieldList();
    ASSERT_EQ(fields->topLevelItemCount(), 3);
    EXPECT_EQ(fields->topLevelItem(0)->text(0), QStringLiteral("分部"));
    EXPECT_EQ(fields->topLevelItem(0)->child(0)->text(0), QStringLiteral("名称"));
    // The item shows only the part of the variable name after the category, while Qt::UserRole
    // carries the full bracketed expression that is put into a text object.
    EXPECT_EQ(fields->topLevelItem(0)->child(0)->data(0, Qt::UserRole).toString(), QStringLiteral("[分部_名称]"));
    EXPECT_EQ(fields->topLevelItem(2)->child(1)->data(0, Qt::UserRole).toString(), QStringLiteral("[TotalPages#]"));
}

TEST_F(ReportDesigner, KeysMoveResizeDeleteAndUndo)
{
    const QByteArray original = Saved();
    const QRectF r0 = ObjRect(TQsBandKind::PageHeader, 1);
    Designer->Select({{TQsBandKind::PageHeader, 1}});

    Key(Qt::Key_Right);
    Key(Qt::Key_Right, Qt::ShiftModifier);
    Key(Qt::Key_Down);
    // Right moves by 1, Shift+Right by 10 and Down by 1, which adds up to (11, 1).
    EXPECT_EQ(ObjRect(TQsBandKind::PageHeader, 1), r0.translated(11, 1));
    // Arrow steps in a row are one step of the undo stack.
    EXPECT_EQ(Designer->UndoStack()->count(), 1);
    EXPECT_TRUE(Designer->IsModified());
    EXPECT_TRUE(Designer->isWindowModified());

    // With Ctrl added the arrow changes the size instead of the position. A resize does not merge
    // with the moves before it, hence the second undo step.
    Key(Qt::Key_Right, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(ObjRect(TQsBandKind::PageHeader, 1).size(), r0.size() + QSizeF(10, 0));
    EXPECT_EQ(Designer->UndoStack()->count(), 2);

    const size_t count = Band(TQsBandKind::PageHeader).Objects.size();
    Key(Qt::Key_Delete);
    EXPECT_EQ(Band(TQsBandKind::PageHeader).Objects.size(), count - 1);
    EXPECT_TRUE(Designer->Selection().isEmpty());

    Key(Qt::Key_Z, Qt::ControlModifier);
    ASSERT_EQ(Band(TQsBandKind::PageHeader).Objects.size(), count);
    // Undo brings the selection back with the object.
    EXPECT_EQ(Designer->Selection(), QList<TQsObjectRef>({{TQsBandKind::PageHeader, 1}}));
    // The deletion is already undone. This takes back the resize and the next one the three merged
    // moves, which returns the stack to its clean state and clears the modified mark.
    Key(Qt::Key_Z, Qt::ControlModifier);
    Key(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(Saved(), original);
    EXPECT_FALSE(Designer->IsModified());
    // One redo brings back only the merged moves: the object is shifted by (11, 1) but has its old
    // width.
    Key(Qt::Key_Y, Qt::ControlModifier);
    EXPECT_EQ(ObjRect(TQsBandKind::PageHeader, 1), r0.translated(11, 1));
}

// The zoom box is in reach on a narrow screen: shown inside the window (not behind the tool
// bar's overflow button), reached with Alt+M and set with the arrow keys.
TEST_F(ReportDesigner, TheZoomBoxIsInReachOnANarrowScreen)
{
    for (const QSize size : {QSize(1366, 768), QSize(1024, 768)}) {
        SCOPED_TRACE(size.width());
        Designer->resize(size);
        // Lets the tool bar lay itself out for the new size before the position of the box is
        // measured.
        QApplication::processEvents();
        // The box is found by its object name, so renaming cbZoom in the designer breaks this
        // case.
        auto *zoom = Designer->findChild<QComboBox *>(QStringLiteral("cbZoom"));
        ASSERT_TRUE(zoom);
        ASSERT_TRUE(zoom->isVisible());
        const QRect place(zoom->mapTo(Designer.get(), QPoint(0, 0)), zoom->size());
        EXPECT_TRUE(Designer->rect().contains(place)) << place.x() << "," << place.y();
        // The second pass would otherwise start from the 125% left by the first, and one press of
        // Down would no longer end at 1.25.
        Designer->SetZoomFactor(1);
        View()->setFocus();
        QTest::keyClick(View(), Qt::Key_M, Qt::AltModifier);
        ASSERT_EQ(QApplication::focusWidget(), zoom);
        QTest::keyClick(zoom, Qt::Key_Down);
        EXPECT_DOUBLE_EQ(Designer->ZoomFactor(), 1.25);
        EXPECT_EQ(zoom->currentText(), QStringLiteral("125%"));
    }
}

TEST_F(ReportDesigner, MouseMovesResizesObjectsAndBands)
{
    const QByteArray original = Saved();
    // Move the title's project name 30 px right and 2 px down.
    const QRectF name = ObjRect(TQsBandKind::ReportTitle, 1);
    const QRectF scene = Designer->Scene()->ObjectRect({TQsBandKind::ReportTitle, 1});
    // The click selects the object without adding an undo step, which matters for the count of
    // undos at the end of this case.
    QTest::mouseClick(Port(), Qt::LeftButton, {}, ViewPoint(scene.center()));
    ASSERT_EQ(Designer->Selection(), QList<TQsObjectRef>({{TQsBandKind::ReportTitle, 1}}));
    Drag(scene.center(), scene.center() + QPointF(30, 2));
    EXPECT_EQ(ObjRect(TQsBandKind::ReportTitle, 1), name.translated(30, 2));
    EXPECT_EQ(Designer->UndoStack()->undoText(), QStringLiteral("移动对象"));

    // Its lower right handle makes it wider and taller.
    const QRectF moved = Designer->Scene()->ObjectRect({TQsBandKind::ReportTitle, 1});
    // The rectangle is read again after the move, because the handle has travelled with the
    // object. Dragging it changes the size and must leave the upper left corner where the move put
    // it.
    Drag(moved.bottomRight(), moved.bottomRight() + QPointF(20, 4));
    EXPECT_EQ(ObjRect(TQsBandKind::ReportTitle, 1).size(), name.size() + QSizeF(20, 4));
    EXPECT_EQ(ObjRect(TQsBandKind::ReportTitle, 1).topLeft(), name.topLeft() + QPointF(30, 2));

    // The lower edge of the page header band: 16 px taller; the bands below follow.
    const QRectF header = Designer->Scene()->BandRect(TQsBandKind::PageHeader);
    const double masterTop = Designer->Scene()->BandRect(TQsBandKind::MasterData).top();
    const QPointF edge(header.center().x() + 200, header.bottom());
    Drag(edge, edge + QPointF(0, 16));
    // The stored height is 24, so a drag of 16 down gives 40, and MasterData starts 16 lower in
    // the scene.
    EXPECT_DOUBLE_EQ(Band(TQsBandKind::PageHeader).Height, 24 + 16);
    EXPECT_DOUBLE_EQ(Designer->Scene()->BandRect(TQsBandKind::MasterData).top(), masterTop + 16);

    // An object dragged into another band moves there.
    const QRectF pageNo = Designer->Scene()->ObjectRect({TQsBandKind::PageFooter, 0});
    // The variable is called summary but holds the strip of the DetailData band, the target of the
    // drop.
    const QRectF summary = Designer->Scene()->BandRect(TQsBandKind::DetailData);
    QTest::mouseClick(Port(), Qt::LeftButton, {}, ViewPoint(pageNo.center()));
    Drag(pageNo.center(), QPointF(pageNo.center().x(), summary.top() + 5));
    // The page number was the only object of the footer, so moving it out leaves the band empty.
    // In DetailData it arrives as the last object.
    EXPECT_TRUE(Band(TQsBandKind::PageFooter).Objects.empty());
    EXPECT_EQ(Band(TQsBandKind::DetailData).Objects.back().Text, QStringLiteral("第 [Page#] 页 共 [TotalPages#] 页"));

    // One undo for each of the four drags: move, resize, band height and change of band.
    for (int i = 0; i < 4; ++i)
        Designer->UndoStack()->undo();
    EXPECT_EQ(Saved(), original);
}

TEST_F(ReportDesigner, AddsPastesAlignsAndSetsThePage)
{
    // A text goes where the band was last clicked.
    const QRectF master = Designer->Scene()->BandRect(TQsBandKind::MasterData);
    Designer->Select({});
    // The point must lie on an empty part of the band. It sets the insertion point, and the added
    // text takes (400, 3) as its upper left corner, relative to the band.
    QTest::mouseClick(Port(), Qt::LeftButton, {}, ViewPoint(master.topLeft() + QPointF(400, 3)));
    Designer->Action(QStringLiteral("actAddText"))->trigger();
    const auto &objects = Band(TQsBandKind::MasterData).Objects;
    ASSERT_EQ(objects.size(), 2u);
    EXPECT_EQ(objects[1].Rect.topLeft(), QPointF(400, 3));
    EXPECT_EQ(Designer->Selection(), QList<TQsObjectRef>({{TQsBandKind::MasterData, 1}}));

    // Copied and pasted over itself, the copy sits 8 px down and right.
    Key(Qt::Key_C, Qt::ControlModifier);
    Key(Qt::Key_V, Qt::ControlModifier);
    ASSERT_EQ(Band(TQsBandKind::MasterData).Objects.size(), 3u);
    EXPECT_EQ(ObjRect(TQsBandKind::MasterData, 2), ObjRect(TQsBandKind::MasterData, 1).translated(8, 8));
    // The pasted copy is the selection, so it is the one cut. The clipboard now holds an object at
    // (400 + 8, 3 + 8) = (408, 11).
    Key(Qt::Key_X, Qt::ControlModifier);
    EXPECT_EQ(Band(TQsBandKind::MasterData).Objects.size(), 2u);
    Designer->SelectBand(TQsBandKind::PageFooter);
    Key(Qt::Key_V, Qt::ControlModifier);
    ASSERT_EQ(Band(TQsBandKind::PageFooter).Objects.size(), 2u);
    // Pasted into another band, the object keeps its position; the shift of 8 px is not added a
    // second time.
    EXPECT_EQ(ObjRect(TQsBandKind::PageFooter, 1).topLeft(), QPointF(408, 11));

    // Aligned on the page: the left edges of objects of two bands.
    Designer->Select({{TQsBandKind::MasterData, 0}, {TQsBandKind::MasterData, 1}, {TQsBandKind::PageFooter, 1}});
    Designer->Action(QStringLiteral("actAlignLeft"))->trigger();
    EXPECT_EQ(ObjRect(TQsBandKind::MasterData, 1).left(), 0);
    EXPECT_EQ(ObjRect(TQsBandKind::PageFooter, 1).left(), 0);
    Designer->Select({{TQsBandKind::MasterData, 1}, {TQsBandKind::PageFooter, 1}});
    Designer->Action(QStringLiteral("actAlignBottom"))->trigger();
    // Compared in scene coordinates, because the two objects belong to different bands and their
    // own rectangles count from different origins.
    EXPECT_DOUBLE_EQ(Designer->Scene()->ObjectRect({TQsBandKind::MasterData, 1}).bottom(),
                     Designer->Scene()->ObjectRect({TQsBandKind::PageFooter, 1}).bottom());

    // A band added gets its dataset; a band deleted takes its objects along, and comes back.
    Designer->Action(QStringLiteral("actBandMasterFooter"))->trigger();
    ASSERT_NE(Designer->Template().FindBand(TQsBandKind::MasterFooter), nullptr);
    // A template holds at most one band of a kind here, so the action is disabled once its band
    // exists.
    EXPECT_FALSE(Designer->Action(QStringLiteral("actBandMasterFooter"))->isEnabled());
    Designer->Action(QStringLiteral("actBandDetailHeader"))->trigger();
    Designer->SelectBand(TQsBandKind::DetailData);
    // With a band selected rather than an object, Delete removes the band itself. It is a single
    // undo step, so one Ctrl+Z restores the band with its seven objects.
    Key(Qt::Key_Delete);
    EXPECT_EQ(Designer->Template().FindBand(TQsBandKind::DetailData), nullptr);
    Key(Qt::Key_Z, Qt::ControlModifier);
    ASSERT_NE(Designer->Template().FindBand(TQsBandKind::DetailData), nullptr);
    EXPECT_EQ(Band(TQsBandKind::DetailData).Objects.size(), 7u);

    // Landscape: the strips take the width of the landscape printing area.
    TQsPageSetup page = Designer->Template().Page;
    page.Orientation = TQsOrientation::Landscape;
    Designer->SetPageSetup(page);
    EXPECT_NEAR(Designer->Scene()->BandRect(TQsBandKind::PageHeader).width(), page.ContentRectPx().width(), 1e-6);
    Key(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(Designer->Template().Page.Orientation, TQsOrientation::Portrait);
}

TEST_F(ReportDesigner, AVariableDroppedOnABandBecomesAText)
{
    QTreeWidget *fields = Designer->FieldList();
    QTreeWidgetItem *item = fields->topLevelItem(1)->child(0);
    // The model index of the same entry as item: first child of the second top-level row. The
    // check that follows guards against the two addressing different rows.
    const QModelIndex index = fields->model()->index(0, 0, fields->model()->index(1, 0));
    ASSERT_EQ(index.data(Qt::UserRole).toString(), item->data(0, Qt::UserRole).toString());
    // mimeData returns a new object that the caller owns. The events below hold only a plain
    // pointer to it, so it has to outlive all three.
    std::unique_ptr<QMimeData> mime(fields->model()->mimeData({index}));
    ASSERT_TRUE(mime);

    const QRectF band = Designer->Scene()->BandRect(TQsBandKind::ReportTitle);
    const QPoint at = ViewPoint(band.topLeft() + QPointF(120, 10));
    // The drag is played by sending its events by hand, since a real QDrag would block in its own
    // event loop. The order enter, move, drop is the one Qt itself delivers.
    QDragEnterEvent enter(at, Qt::CopyAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(Port(), &enter);
    QDragMoveEvent move(at, Qt::CopyAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(Port(), &move);
    EXPECT_TRUE(move.isAccepted());
    QDropEvent drop(QPointF(at), Qt::CopyAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(Port(), &drop);

    const TQsReportObject &added = Band(TQsBandKind::ReportTitle).Objects.back();
    EXPECT_EQ(added.Kind, TQsObjectKind::Text);
    EXPECT_EQ(added.Text, QStringLiteral("[项目概况_项目名称]"));
    // A tolerance of one pixel, because the drop point was rounded to whole view coordinates.
    EXPECT_NEAR(added.Rect.left(), 120, 1);
    EXPECT_NEAR(added.Rect.top(), 10, 1);
    // The title had three objects, so the dropped text gets index 3 and becomes the selection.
    EXPECT_EQ(Designer->Selection(), QList<TQsObjectRef>({{TQsBandKind::ReportTitle, 3}}));

    // Enter on a field in the list does the same at the insertion point.
    fields->setCurrentItem(fields->topLevelItem(0)->child(0));
    fields->setFocus();
    QTest::keyClick(fields, Qt::Key_Return);
    EXPECT_EQ(Band(TQsBandKind::ReportTitle).Objects.back().Text, QStringLiteral("[分部_名称]"));
}

TEST_F(ReportDesigner, PropertyPanelEditsTheSelection)
{
    Designer->Select({{TQsBandKind::DetailData, 6}});
    QPlainTextEdit *text = Designer->findChild<QPlainTextEdit *>();
    ASSERT_TRUE(text);
    EXPECT_EQ(text->toPlainText(), QStringLiteral("[纵向计算书行_数量]"));
    text->setFocus();
    // Without this the typed letters would go in at the current cursor position, not behind the
    // existing text.
    text->moveCursor(QTextCursor::End);
    QTest::keyClicks(text, "ab");
    EXPECT_EQ(Band(TQsBandKind::DetailData).Objects[6].Text, QStringLiteral("[纵向计算书行_数量]ab"));
    // Typing is one step; the field keeps its cursor and focus.
    EXPECT_EQ(Designer->UndoStack()->count(), 1);
    EXPECT_TRUE(text->hasFocus());

    // A format the template file would refuse is not taken; a good one is.
    QList<QComboBox *> boxes = Designer->findChildren<QComboBox *>();
    QComboBox *format = nullptr;
    // The box is recognised by one of its entries, so the list must keep offering num:2.
    for (QComboBox *b : boxes)
        if (b->findText(QStringLiteral("num:2")) >= 0)
            format = b;
    ASSERT_TRUE(format);
    format->setCurrentText(QStringLiteral("num:x"));
    // The refused text leaves the object's format as it was, here empty.
    EXPECT_TRUE(Band(TQsBandKind::DetailData).Objects[6].Format.isEmpty());
    format->setCurrentText(QStringLiteral("num:3"));
    EXPECT_EQ(Band(TQsBandKind::DetailData).Objects[6].Format, QStringLiteral("num:3"));

    // Several objects take one change together.
    Designer->Select({{TQsBandKind::DetailData, 0}, {TQsBandKind::DetailData, 1}});
    Designer->ChangeSelectedObjects(QStringLiteral("粗体"), [](TQsReportObject &o) { o.Bold = true; });
    EXPECT_TRUE(Band(TQsBandKind::DetailData).Objects[0].Bold);
    EXPECT_TRUE(Band(TQsBandKind::DetailData).Objects[1].Bold);
    // The third object was not selected and shows that the change stops at the selection.
    EXPECT_FALSE(Band(TQsBandKind::DetailData).Objects[2].Bold);

    // A band's flags; its dataset cannot be emptied.
    Designer->SelectBand(TQsBandKind::MasterData);
    Designer->ChangeSelectedBand(QStringLiteral("另起一页"), [](TQsReportBand &b) { b.StartNewPage = true; });
    EXPECT_TRUE(Band(TQsBandKind::MasterData).StartNewPage);
    QComboBox *dataset = nullptr;
    // Searches the list collected at the start of the case, so the boxes of the panel must survive
    // a change of the selection.
    for (QComboBox *b : boxes)
        if (b->findText(QStringLiteral("dstCalcExprRowVertical")) >= 0)
            dataset = b;
    ASSERT_TRUE(dataset);
    EXPECT_EQ(dataset->currentText(), QStringLiteral("dstSubSectionList"));
    dataset->setCurrentText(QString());
    // An empty name is ignored and the band keeps its dataset. A data band stored without one
    // would be refused on loading, as the DataBandWithoutDataset case shows.
    EXPECT_EQ(Band(TQsBandKind::MasterData).DataSet, QStringLiteral("dstSubSectionList"));
}

TEST_F(ReportDesigner, SavesThroughTheSafeWriterAndReadsBackEqual)
{
    Designer->Select({{TQsBandKind::ReportTitle, 0}});
    // The half pixel checks that fractional positions survive being written and read back.
    Designer->MoveSelection(0.5, 3);
    Designer->AddBand(TQsBandKind::ReportSummary);
    Designer->Select({});
    Designer->SelectBand(TQsBandKind::ReportSummary);
    // The doubled bracket has to come back from the file exactly as entered; the check on the
    // reread summary band below covers it.
    Designer->AddFieldText(QStringLiteral("合计：[[不是字段]"), TQsBandKind::ReportSummary, QPointF(10, 2));
    ASSERT_TRUE(Designer->IsModified());
    Key(Qt::Key_S, Qt::ControlModifier);
    EXPECT_FALSE(Designer->IsModified());
    EXPECT_FALSE(Designer->isWindowModified());
    EXPECT_TRUE(Designer->WasSaved());
    // No file with the temporary name may stay behind beside the saved one.
    EXPECT_FALSE(QFile::exists(File + u'~'));

    TQsReportTemplate reread;
    QString error;
    ASSERT_TRUE(reread.LoadFromFile(File, error)) << error.toStdString();
    EXPECT_EQ(reread.SaveToData(), Saved());
    // Saving also hands the edited template to the report the designer was opened on, so the
    // report does not go on with the old one.
    EXPECT_EQ(Report.Template().SaveToData(), Saved());
    EXPECT_EQ(reread.FindBand(TQsBandKind::ReportSummary)->Objects.back().Text, QStringLiteral("合计：[[不是字段]"));

    // Save as another file; the designer goes on with that one.
    const QString other = Temp.filePath(QStringLiteral("另一个.fr3"));
    ASSERT_TRUE(Designer->SaveAs(other));
    EXPECT_EQ(Designer->FileName(), other);
    EXPECT_TRUE(Designer->windowTitle().contains(QStringLiteral("另一个.fr3")));
}

TEST_F(ReportDesigner, ClosingAModifiedTemplateAsks)
{
    // Answers the designer's questions from a prepared list and records what was shown. Without it
    // the question on closing would wait for a user.
    TScriptedMessageService messages;
    Designer->Select({{TQsBandKind::ReportTitle, 0}});
    Key(Qt::Key_Left);
    messages.Answer({mrCancel});
    Designer->close();
    // Cancel keeps the window open and the changes in place, so the second close asks again and
    // can be answered with No.
    EXPECT_TRUE(Designer->isVisible());
    ASSERT_EQ(messages.Shown().size(), 1);
    EXPECT_EQ(messages.Shown().front().Text, QStringLiteral("模板已经修改，是否保存？"));
    messages.Answer({mrNo});
    Designer->close();
    EXPECT_FALSE(Designer->isVisible());
    EXPECT_FALSE(Designer->WasSaved());
    TQsReportTemplate stored;
    QString error;
    ASSERT_TRUE(stored.LoadFromFile(File, error));
    // Answering No must leave the file alone: the title object still has its stored left edge of 0
    // although the Left key had modified the template.
    EXPECT_EQ(stored.FindBand(TQsBandKind::ReportTitle)->Objects[0].Rect.left(), 0);
}

TEST_F(ReportDesigner, PreviewPreparesTheTemplateBeingDesigned)
{
    TScriptedMessageService messages;
    Designer->Select({{TQsBandKind::ReportTitle, 0}});
    Designer->ChangeSelectedObjects(QStringLiteral("文本"), [](TQsReportObject &o) { o.Text = QStringLiteral("新标题"); });
    QString seen;
    // The designer leaves the preparing to this callback. It receives the template in its edited,
    // unsaved state and fills Pages; returning true lets the preview open, returning false reports
    // Error.
    Designer->OnPreview = [&](const TQsReportTemplate &T, TQsPreparedReport &Pages, QString &) {
        seen = T.FindBand(TQsBandKind::ReportTitle)->Objects[0].Text;
        // One blank page in the size of the template's paper, enough for the preview to have
        // something to show.
        Pages.AddPage(T.Page.PageWidthPx(), T.Page.PageHeightPx(), T.Page.Paper, 0);
        return true;
    };
    bool shown = false;
    // Has to be queued before F5 is pressed: the preview is modal, so the key call returns only
    // after it is closed. The timer fires inside the preview's event loop, notes the title and
    // closes the window.
    QTimer::singleShot(0, [&] {
        if (QWidget *w = QApplication::activeModalWidget(); w && w != Designer.get()) {
            shown = w->windowTitle().startsWith(QStringLiteral("预览"));
            w->close();
        }
    });
    Key(Qt::Key_F5);
    EXPECT_EQ(seen, QStringLiteral("新标题"));
    EXPECT_TRUE(shown);

    // A failed preparation shows its message.
    Designer->OnPreview = [](const TQsReportTemplate &, TQsPreparedReport &, QString &Error) {
        Error = QStringLiteral("没有要打印的工程。");
        return false;
    };
    Designer->Preview();
    // The list holds this one text only, so the successful preview before it showed no message.
    EXPECT_EQ(messages.Texts(), QStringList{QStringLiteral("没有要打印的工程。")});
}

// One damaged file: Name becomes part of the test name, Data is written to disk as it stands, and
// Says is a piece of the expected message in UTF-8.
struct TDamaged
{
    const char *Name;
    QByteArray Data;
    const char *Says;
};

class DamagedTemplates : public ::testing::TestWithParam<TDamaged>
{
};

// Opening must fail with a message that names both the file and the reason, and must not touch the
// template or file name the designer already had.
TEST_P(DamagedTemplates, AreRefusedWithTheLoadersMessage)
{
    QTemporaryDir temp;
    const QString file = temp.filePath(QStringLiteral("坏模板.fr3"));
    QFile out(file);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(GetParam().Data);
    // Closing flushes the data; otherwise the loader could find an empty or incomplete file.
    out.close();
    TQsReport report;
    QString error;
    // A good template is loaded first, so that there is a state which the failed opening could
    // spoil.
    ASSERT_TRUE(report.LoadFromFile(QsTest::TestDataPath(kCalcBook), error));
    TQsReportDesigner designer(report);
    const QByteArray before = designer.Template().SaveToData();
    EXPECT_FALSE(designer.OpenTemplate(file, error));
    EXPECT_TRUE(error.contains(QStringLiteral("坏模板.fr3"))) << error.toStdString();
    EXPECT_TRUE(error.contains(QString::fromUtf8(GetParam().Says))) << error.toStdString();
    // The designer keeps what it had.
    EXPECT_EQ(designer.Template().SaveToData(), before);
    EXPECT_TRUE(designer.FileName().endsWith(QStringLiteral("工程量计算书.fr3")));
}

// The files go from broken XML, cut off inside the band tag, through a foreign root element to
// well-formed templates with an unknown element or a data band lacking its dataset. The function
// at the end takes the test name from Name, which must therefore be unique and consist of letters,
// digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Designer, DamagedTemplates,
    ::testing::Values(TDamaged{"Truncated", "<?xml version=\"1.0\"?>\n<qsreport version=\"1\">\n <page paper=\"A4\">\n  <band ", "<band>"},
                      TDamaged{"NotOurs", "<Report><Page/></Report>", "不是报表模板文件"},
                      TDamaged{"UnknownElement",
                               "<qsreport version=\"1\"><page paper=\"A4\"><band kind=\"PageHeader\" height=\"20\">"
                               "<chart/></band></page></qsreport>",
                               "未知的元素"},
                      TDamaged{"DataBandWithoutDataset",
                               "<qsreport version=\"1\"><page paper=\"A4\"><band kind=\"MasterData\" height=\"20\"/></page></qsreport>",
                               "数据区域没有数据集"}),
    [](const auto &Info) { return std::string(Info.param.Name); });

// Unlike the calculation book, the default template comes from the program's own data folder, so
// an edit there that drops the page footer fails this case.
TEST(ReportDesignerFiles, NewTemplateStartsFromTheDefaultAndAsksForAName)
{
    TQsReport report;
    TQsReportDesigner designer(report);
    QString error;
    ASSERT_TRUE(designer.NewTemplate(QsTest::ProgramDataPath(QStringLiteral("报表/打印模板库/default.fr3")), error))
        << error.toStdString();
    // The template's content comes from the default file but its path is not taken over, so saving
    // cannot overwrite the default.
    EXPECT_TRUE(designer.FileName().isEmpty());
    EXPECT_TRUE(designer.windowTitle().contains(QStringLiteral("未命名")));
    EXPECT_NE(designer.Template().FindBand(TQsBandKind::PageFooter), nullptr);
    // A missing default file is reported through the return value and the error text.
    EXPECT_FALSE(designer.NewTemplate(QStringLiteral("/不存在/default.fr3"), error));
    EXPECT_TRUE(error.contains(QStringLiteral("找不到"))) << error.toStdString();
}

} // namespace
