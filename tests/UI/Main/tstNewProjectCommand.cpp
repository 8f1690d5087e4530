/*
 * Tests the new-project command from its dialog to the saved file. Each test sets up its dialog
 * handler with WhenModal and then triggers the command, because the trigger does not return until
 * the dialog is closed. The accepted case goes on to type an expression into the calculation book,
 * save, and read the file back into a separate document; the other two check that a cancelled
 * dialog opens no window and that a name already open is refused.
 */
#include "tstMainFixture.h"
#include "tstQsModalDriver.h"

#include "fmNewGc.h"
#include "fmProject.h"
#include "unQsCalcBookGrid.h"
#include "unQsCalcExprBookDataView.h"

#include "unQsDocument.h"
#include "unQsPrjSurvey.h"
#include "unQsProject.h"
#include "unQsSubItem.h"
#include "unQsSubSection.h"
#include "unQsSubSectionList.h"

#include <QAction>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScopedValueRollback>
#include <QTest>

namespace {

// The grid column that shows Field (hidden columns have none).
int ColumnOf(TQsCalcBookGrid *Grid, const QString &Field)
{
    // Returns the first match, or -1 when no column shows the field, so callers have to check the
    // result before using it as a column.
    for (int c = 0; c < Grid->ColCount(); ++c)
        if (Grid->FieldOfCol(c) == Field)
            return c;
    return -1;
}

// 新建 through the dialog, as a user answers it: the name typed, 定额计价 clicked, OK.
TEST_F(MainWindowTest, ANewProjectTakesItsFirstExpressionAndReopens)
{
    // ShowCreatorRows is a global that the book's command below may switch; its old value is put
    // back on leaving the test, also when an ASSERT ends it early.
    const QScopedValueRollback<bool> keepCreatorRows(ShowCreatorRows);
    TfrmMain *window = Start();
    QsTest::WhenModal([](QWidget *Modal) {
        auto *dialog = qobject_cast<TfrmNewGC *>(Modal);
        ASSERT_NE(dialog, nullptr);
        // Selects what the box holds, so that the typed name replaces it instead of being added to
        // it.
        dialog->edtPrjName->selectAll();
        QTest::keyClicks(dialog->edtPrjName, "Office");
        QTest::mouseClick(dialog->rBtnDE, Qt::LeftButton);
        QTest::mouseClick(dialog->btnOK, Qt::LeftButton);
    });
    window->Command(QStringLiteral("AcNewQsFile"))->trigger();
    ASSERT_EQ(window->ProjectWindows().size(), 1);
    TfrmProject *project = window->ActiveProject();
    ASSERT_NE(project, nullptr);
    EXPECT_TRUE(project->GetDocument()->GetIsNew());
    // Until the first save the document's file name is just the project's name, without folder or
    // extension.
    EXPECT_EQ(project->GetDocument()->GetFileName(), QStringLiteral("Office"));
    EXPECT_EQ(project->GetProject()->GetName(), QStringLiteral("Office"));
    EXPECT_EQ(project->GetProject()->GetPrjSurvey()->GetPrjName(), QStringLiteral("Office"));
    EXPECT_EQ(project->GetProject()->GetSections()->Count(), 2);
    ASSERT_EQ(project->ShownSubSection(), project->GetProject()->GetSections()->Section(0));
    EXPECT_EQ(window->PricingPanel()->text(), QStringLiteral("定额计价"));

    // The book is ready for the first expression: the blank row's expression cell, F2 and
    // keys (where a click puts the caret is the book's own tests' business).
    TQsCalcBookGrid *grid = project->cvgCalcBook;
    // The test's settings table hides the blank rows; the book's own command shows them.
    if (!ShowCreatorRows)
        ASSERT_TRUE(project->RunCommand(QStringLiteral("actShowOrHideCreator")));
    ASSERT_TRUE(ShowCreatorRows);
    const int expr = ColumnOf(grid, QStringLiteral("ExprNotain"));
    ASSERT_GE(expr, 0);
    // The blank row is the last one in the grid, so this index is valid only once the blank rows
    // are shown.
    const int blank = grid->RowCount() - 1;
    grid->setFocus();
    grid->SetCol(expr);
    grid->SetRow(blank);
    QTest::keyClick(grid, Qt::Key_F2);
    // The editor is used directly below, so the test stops here if F2 did not open it.
    ASSERT_TRUE(grid->EditorMode());
    QsTest::TypeText(grid->InplaceEditor(), QStringLiteral("3*4"));
    QTest::keyClick(grid->InplaceEditor(), Qt::Key_Return);
    TQsSubSection *first = project->ShownSubSection();
    // Return turns the blank row into a real one: the section now holds one row, and "3*4" gives
    // it the quantity 12.
    ASSERT_EQ(first->Count(), 1);
    EXPECT_DOUBLE_EQ(first->Row(0)->GetQuantity(), 12);
    EXPECT_TRUE(project->GetProject()->GetModified());

    // 保存 asks for the file once, proposing the project's name.
    const QString file = Path(QStringLiteral("Office.qsf"));
    window->SaveDialog = [&](QWidget *, const QString &, const QString &proposal, const QString &) {
        EXPECT_TRUE(proposal.endsWith(QStringLiteral("Office.qsf"))) << proposal.toStdString();
        return file;
    };
    window->Command(QStringLiteral("AcSaveQsFile"))->trigger();
    ASSERT_TRUE(QFileInfo(file).isFile());
    EXPECT_FALSE(project->GetProject()->GetModified());

    // A second document is loaded from disk, so the checks below see what was written and not what
    // the open window still holds in memory.
    TQsDocument reread;
    ASSERT_EQ(reread.LoadFromFile(file), 0);
    TQsSubSection *again = reread.GetProject()->GetSections()->Section(0);
    ASSERT_EQ(again->Count(), 1);
    // The expression is kept as it was typed, not just its result 12.
    EXPECT_EQ(again->Row(0)->StoredCalcExpression(), QStringLiteral("3*4"));
    EXPECT_EQ(reread.GetProject()->GetSections()->Count(), 2);
}

TEST_F(MainWindowTest, ACancelledNewProjectOpensNothing)
{
    TfrmMain *window = Start();
    // Rejecting the dialog also ends its modal loop, which lets the trigger below return.
    QsTest::WhenModal([](QWidget *Modal) { static_cast<QDialog *>(Modal)->reject(); });
    window->Command(QStringLiteral("AcNewQsFile"))->trigger();
    EXPECT_TRUE(window->ProjectWindows().isEmpty());
}

// The name of an open project is refused, whatever its case.
TEST_F(MainWindowTest, ANewProjectNeedsANameNotOpenYet)
{
    TfrmMain *window = Start();
    // The file is a.qsf but the project in it is Office, so the refusal below rests on the
    // project's name and not on the file's.
    window->OpenProjectFile(MakeProject(QStringLiteral("a.qsf"), QStringLiteral("Office")));
    ASSERT_EQ(window->ProjectWindows().size(), 1);
    QsTest::WhenModal([this](QWidget *Modal) {
        auto *dialog = qobject_cast<TfrmNewGC *>(Modal);
        ASSERT_NE(dialog, nullptr);
        dialog->edtPrjName->setText(QStringLiteral("OFFICE"));
        QTest::mouseClick(dialog->btnOK, Qt::LeftButton);
        // After the refusal the dialog stays open for another name. It therefore has to be
        // cancelled below, or the command would not return.
        EXPECT_TRUE(dialog->isVisible());
        EXPECT_EQ(FMessages.Texts(), QStringList{QStringLiteral("该工程名称已经打开，请重新命名！")});
        QTest::mouseClick(dialog->btnCancel, Qt::LeftButton);
    });
    window->Command(QStringLiteral("AcNewQsFile"))->trigger();
    EXPECT_EQ(window->ProjectWindows().size(), 1);
}

} // namespace
