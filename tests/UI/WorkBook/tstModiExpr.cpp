// The expression editor and the formula dialog as a user works them: the column list with
// its references and renames, the sign buttons, the preview, the common formulas of the
// formula database, the formula dialog's values, and a database that cannot be opened.

#include "../../Source/Storage/tstDatabaseFixture.h"
#include "../Common/tstClipboardData.h"
#include "../Common/tstQsModalDriver.h"
#include "CorvexForm.h"
#include "CorvexGrid.h"
#include "fmFormula.h"
#include "fmModiExpr.h"
#include "gloQsConst.h"
#include "unFormula.h"
#include "unLibraryDataSet.h"
#include "unLibraryGrid.h"
#include "unMessageService.h"
#include "unQsWorkCol.h"
#include "unQsWorkColList.h"
#include "unQsWorkSheet.h"
#include "unUniDACDB.h"

#include <QClipboard>
#include <QDir>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTextCursor>
#include <QToolButton>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Program folders, each with its own "系统数据/Formula.FDB": the shipped formulas, a file
// that is no database, a database without the formula table, and none at all.
struct TFormulaFolders
{
    QTemporaryDir Folder;
    QString Error;
    QString Root(const char *Name) const { return Folder.path() + QLatin1Char('/') + QLatin1String(Name) + QLatin1Char('/'); }
};

TFormulaFolders &Folders()
{
    static TFormulaFolders folders;
    static const bool built = [](TFormulaFolders &f) {
        const auto dbOf = [&](const char *name) { return f.Root(name) + QStringLiteral("系统数据/Formula.FDB"); };
        QString error;
        if (!QsTest::BuildDatabase(dbOf("good"), {QsTest::ShippedScript(QStringLiteral("系统数据/源/Formula.sql"))}, true, &error))
            f.Error += error;
        const QString other = QsTest::WriteText(f.Folder.path(), QStringLiteral("other.sql"),
                                                QStringLiteral("CREATE TABLE \"Other\" (\"X\" INTEGER);\n"));
        if (!QsTest::BuildDatabase(dbOf("notable"), {other}, true, &error))
            f.Error += error;
        QDir().mkpath(f.Root("broken") + QStringLiteral("系统数据"));
        QsTest::WriteText(f.Root("broken") + QStringLiteral("系统数据"), QStringLiteral("Formula.FDB"), QStringLiteral("这不是数据库"));
        QDir().mkpath(f.Root("missing") + QStringLiteral("系统数据"));
        return true;
    }(folders);
    Q_UNUSED(built);
    return folders;
}

TQsWorkCol *AddColumn(TQsWorkSheet &Sheet, const QString &Code, TQsColType Type, const QString &Expr = QString())
{
    auto *col = new TQsWorkCol;
    col->SetCode(Code);
    col->SetColType(Type);
    if (!Expr.isEmpty())
        col->SetExpr(Expr);
    Sheet.InsertColumn(col, -1);
    return col;
}

class ExpressionEditor : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Folders().Error.isEmpty()) << Folders().Error.toStdString();
        FSavedProgramFolder = ProgramFolder;
        ProgramFolder = Folders().Root("good");
        AddColumn(Sheet, QStringLiteral("备注"), ctNotes);
        L = AddColumn(Sheet, QStringLiteral("L"), ctParam);
        B = AddColumn(Sheet, QStringLiteral("B"), ctParam);
        Area = AddColumn(Sheet, QStringLiteral("面积"), ctResult, QStringLiteral("[L]*[B]"));
        Volume = AddColumn(Sheet, QStringLiteral("体积"), ctResult, QStringLiteral("[面积]*[l]+[B]"));
        Sheet.AppendRow();
    }

    void TearDown() override
    {
        Dialog.reset();
        ProgramFolder = FSavedProgramFolder;
    }

    void Open(const QString &Formula)
    {
        Dialog = std::make_unique<TfrmModiExpr>();
        Dialog->Setup(Sheet.GetWorkColList(), Formula);
        Dialog->show();
        QTest::qWaitForWindowExposed(Dialog.get());
    }

    TCorvexGrid *Grid() const { return Dialog->ParamGrid(); }
    QString Text() const { return Dialog->ExprMemo()->toPlainText(); }
    QString Preview() const { return Dialog->PreviewMemo()->toPlainText(); }

    // Types a new code into the column grid's row (1 = first listed column) and ends the
    // edit with Enter, as a user renames a column.
    void TypeCode(int Row, const QString &Code)
    {
        Grid()->setFocus();
        QTest::mouseClick(Grid()->viewport(), Qt::LeftButton, {}, Grid()->CellRect(1, Row).center());
        QTest::keyClick(Grid(), Qt::Key_F2);
        ASSERT_TRUE(Grid()->InplaceEditor() && Grid()->InplaceEditor()->isVisible());
        Grid()->InplaceEditor()->selectAll();
        QsTest::TypeText(Grid()->InplaceEditor(), Code);
        QTest::keyClick(Grid()->InplaceEditor(), Qt::Key_Return);
    }

    QStringList Codes() const
    {
        QStringList codes;
        for (int i = 0; i < Sheet.GetWorkColList()->Count(); ++i)
            codes << Sheet.GetWorkColList()->Column(i)->GetCode();
        return codes;
    }

    TScriptedMessageService Boxes;
    TQsWorkSheet Sheet;
    TQsWorkCol *L = nullptr;
    TQsWorkCol *B = nullptr;
    TQsWorkCol *Area = nullptr;
    TQsWorkCol *Volume = nullptr;
    std::unique_ptr<TfrmModiExpr> Dialog;
    QString FSavedProgramFolder;
};

TEST_F(ExpressionEditor, OpensOnTheColumnsAndTheCommonFormulas)
{
    Open(QStringLiteral("[L]*[B]/2"));
    EXPECT_EQ(Dialog->windowTitle(), QStringLiteral("编辑表达式"));
    EXPECT_EQ(Dialog->size(), QSize(588, 444));
    EXPECT_EQ(Dialog->Pages()->currentIndex(), 0);
    EXPECT_EQ(Dialog->Pages()->tabText(0), QStringLiteral("参数"));
    EXPECT_EQ(Dialog->Pages()->tabText(1), QStringLiteral("常用公式"));
    EXPECT_TRUE(Boxes.Shown().isEmpty()) << Boxes.Texts().join(u'\n').toStdString();
    // The notes column is not listed; the rows are numbered from 1.
    ASSERT_EQ(Grid()->RowCount(), 5);
    const QStringList expected{QStringLiteral("L"), QStringLiteral("B"), QStringLiteral("面积"), QStringLiteral("体积")};
    for (int row = 1; row <= 4; ++row) {
        EXPECT_EQ(Grid()->GetCellText(0, row), QString::number(row));
        EXPECT_EQ(Grid()->GetCellText(1, row), expected.at(row - 1));
    }
    EXPECT_FALSE(Grid()->GetCellCanEdit(0, 1));
    EXPECT_TRUE(Grid()->GetCellCanEdit(1, 1));
    // The preview, and the caret at the end of the text.
    EXPECT_EQ(Preview(), QStringLiteral("L×B÷2"));
    EXPECT_EQ(Dialog->ExprMemo()->textCursor().position(), Text().size());
    // Every shipped formula, in the order of the database.
    TLibraryDataSet *formulas = Dialog->FormulaDataSet();
    ASSERT_GE(formulas->rowCount(), 10);
    EXPECT_EQ(formulas->FieldValue(0, QStringLiteral("Code")).toString(), QStringLiteral("JX"));
    EXPECT_EQ(formulas->headerData(0, Qt::Horizontal).toString(), QStringLiteral("公式代号"));
    EXPECT_EQ(formulas->headerData(1, Qt::Horizontal).toString(), QStringLiteral("公式说明"));
    EXPECT_EQ(formulas->headerData(2, Qt::Horizontal).toString(), QStringLiteral("公式"));
}

TEST_F(ExpressionEditor, ThePreviewNamesColumnsBareWithFullWidthSigns)
{
    const struct
    {
        const char *Text;
        const char *Preview;
    } cases[] = {
        {"[L]*[B]/2", "L×B÷2"},
        {"[l]-[b]+1", "L－B＋1"},   // references in any case show the column's code
        {"[面积]*[K]", "面积×[K]"},  // a reference to no column stays as written
        {"[备注]", "备注"},          // notes columns are columns of the list too
        {"", ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(FormulaPreviewText(QString::fromUtf8(c.Text), Sheet.GetWorkColList()), QString::fromUtf8(c.Preview)) << c.Text;

    // The preview follows every key.
    Open(QString());
    QTest::keyClicks(Dialog->ExprMemo(), QStringLiteral("[L]*3"));
    EXPECT_EQ(Preview(), QStringLiteral("L×3"));
}

TEST_F(ExpressionEditor, DoubleClickAndButtonsWriteAtTheCaret)
{
    Open(QStringLiteral("*2"));
    QPlainTextEdit *memo = Dialog->ExprMemo();
    QTest::mouseClick(memo->viewport(), Qt::LeftButton);
    QTest::keyClick(memo, Qt::Key_Home);
    // A double click on the row of B inserts its reference before "*2".
    QTest::mouseDClick(Grid()->viewport(), Qt::LeftButton, {}, Grid()->CellRect(1, 2).center());
    EXPECT_EQ(Text(), QStringLiteral("[B]*2"));
    EXPECT_EQ(memo->textCursor().position(), 3);
    EXPECT_TRUE(memo->hasFocus());
    for (const char *sign : {"+", "(", "-", "^", ")", "/"})
        QTest::mouseClick(Dialog->SignButton(QLatin1String(sign)), Qt::LeftButton);
    EXPECT_EQ(Text(), QStringLiteral("[B]+(-^)/*2"));
    EXPECT_EQ(Dialog->SignButton(QStringLiteral("*"))->toolTip(), QStringLiteral("乘"));

    // Enter in the text box is the default button: no line break, the dialog closes.
    QTest::mouseClick(Dialog->ClearButton(), Qt::LeftButton);
    EXPECT_TRUE(Text().isEmpty());
    QTest::mouseClick(Dialog->RestoreButton(), Qt::LeftButton);
    EXPECT_EQ(Text(), QStringLiteral("*2"));
    QTest::keyClicks(memo, QStringLiteral(" "));
    QTest::keyClick(memo, Qt::Key_Home);
    QsTest::TypeText(memo, QStringLiteral("  [面积]"));
    QTest::keyClick(memo, Qt::Key_Return);
    EXPECT_EQ(Dialog->result(), QDialog::Accepted);
    EXPECT_EQ(Dialog->ResultText(), QStringLiteral("[面积]*2"));
    EXPECT_FALSE(Dialog->Renamed());
}

// Ctrl+V into the expression at the caret: one cell goes in (its line end dropped), also
// one copied only as an HTML table; several cells are refused with the grids' message and
// never joined into one number ("2.5", a line break, "4" is not 2.54).
TEST_F(ExpressionEditor, APasteTakesOneValueAndRefusesSeveralCells)
{
    const QString refusal = QStringLiteral("剪贴板中的内容有多个单元格（含制表符或换行），不能粘贴到一个单元格中。内容未粘贴。");
    const struct
    {
        const char *Name;
        QString Text;
        QString Html;
        QString Result;
        QString Message;
    } cases[] = {
        {"a column of two cells", QStringLiteral("2.5\n4"), {}, QStringLiteral("[L]*"), refusal},
        {"two cells", QStringLiteral("2.5\t4"), {}, QStringLiteral("[L]*"), refusal},
        {"one spreadsheet cell", QStringLiteral("2.5\r\n"), {}, QStringLiteral("[L]*2.5"), {}},
        {"a table of one cell only", {}, QStringLiteral("<table><tr><td>2.5</td></tr></table>"), QStringLiteral("[L]*2.5"), {}},
        {"a table of two rows only", {}, QStringLiteral("<table><tr><td>2.5</td></tr><tr><td>4</td></tr></table>"),
         QStringLiteral("[L]*"), refusal},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        Open(QStringLiteral("[L]*"));
        QPlainTextEdit *memo = Dialog->ExprMemo();
        QTest::mouseClick(memo->viewport(), Qt::LeftButton);
        QTest::keyClick(memo, Qt::Key_End);
        QsTest::SetClipboard(c.Text, c.Html);
        Boxes.Clear();
        QTest::keyClick(memo, Qt::Key_V, Qt::ControlModifier);
        EXPECT_EQ(Boxes.Texts(), c.Message.isEmpty() ? QStringList{} : QStringList{c.Message});
        EXPECT_EQ(Text(), c.Result);
    }
    QGuiApplication::clipboard()->clear();
}

TEST_F(ExpressionEditor, RenamingAColumnRewritesTheTextAndTheSheetAndCancelUndoesIt)
{
    Open(QStringLiteral("[L]*2+[l]"));
    TypeCode(1, QStringLiteral("M"));
    EXPECT_TRUE(Boxes.Shown().isEmpty()) << Boxes.Texts().join(u'\n').toStdString();
    EXPECT_EQ(L->GetCode(), QStringLiteral("M"));
    EXPECT_EQ(Text(), QStringLiteral("[M]*2+[M]"));
    EXPECT_EQ(Preview(), QStringLiteral("M×2＋M"));
    EXPECT_EQ(Area->GetExpr(), QStringLiteral("[M]*[B]"));
    EXPECT_EQ(Volume->GetExpr(), QStringLiteral("[面积]*[M]+[B]"));
    EXPECT_EQ(Grid()->GetCellText(1, 1), QStringLiteral("M"));
    EXPECT_TRUE(Dialog->Renamed());

    QTest::mouseClick(Dialog->CancelButton(), Qt::LeftButton);
    EXPECT_EQ(Dialog->result(), QDialog::Rejected);
    EXPECT_EQ(L->GetCode(), QStringLiteral("L"));
    EXPECT_EQ(Area->GetExpr(), QStringLiteral("[L]*[B]"));
    EXPECT_EQ(Volume->GetExpr(), QStringLiteral("[面积]*[L]+[B]"));
    EXPECT_EQ(Dialog->ResultText(), QStringLiteral("[L]*2+[l]"));
    EXPECT_TRUE(Dialog->Renamed());   // the caller rebuilds its grid after Cancel too
}

TEST_F(ExpressionEditor, CodesPassedBetweenColumnsComeBackApartOnEscape)
{
    // L becomes X, then B takes the free code L: undoing one column after the other would
    // turn [X]*[L] into [L]*[L] and then [B]*[B].
    Open(QStringLiteral("[L]*[B]"));
    TypeCode(1, QStringLiteral("X"));
    TypeCode(2, QStringLiteral("L"));
    EXPECT_EQ(Codes(), QStringList({QStringLiteral("备注"), QStringLiteral("X"), QStringLiteral("L"), QStringLiteral("面积"), QStringLiteral("体积")}));
    EXPECT_EQ(Area->GetExpr(), QStringLiteral("[X]*[L]"));
    EXPECT_EQ(Text(), QStringLiteral("[X]*[L]"));
    // Renaming a result column renames the references to it.
    TypeCode(3, QStringLiteral("S"));
    EXPECT_EQ(Volume->GetExpr(), QStringLiteral("[S]*[X]+[L]"));

    // Esc from inside an open cell editor closes the dialog and undoes everything.
    Grid()->setFocus();
    QTest::keyClick(Grid(), Qt::Key_F2);
    ASSERT_TRUE(Grid()->InplaceEditor()->isVisible());
    QTest::keyClick(Grid()->InplaceEditor(), Qt::Key_Escape);
    EXPECT_FALSE(Dialog->isVisible());
    EXPECT_EQ(Dialog->result(), QDialog::Rejected);
    EXPECT_EQ(Codes(), QStringList({QStringLiteral("备注"), QStringLiteral("L"), QStringLiteral("B"), QStringLiteral("面积"), QStringLiteral("体积")}));
    EXPECT_EQ(Area->GetExpr(), QStringLiteral("[L]*[B]"));
    EXPECT_EQ(Volume->GetExpr(), QStringLiteral("[面积]*[L]+[B]"));
}

TEST_F(ExpressionEditor, RefusedCodesPutTheOldCodeBack)
{
    const QString chars = QStringLiteral("列名不能含有下列任何字符之一：\n\r< > ? / \\ : * | \" . [ ] #");
    const struct
    {
        const char *Name;
        const char *Code;
        QString Message;
    } cases[] = {
        {"a listed column's code", "B", QStringLiteral("列名不能重复！")},
        {"in another case", "b", QStringLiteral("列名不能重复！")},
        {"the notes column's code", "备注", QStringLiteral("列名不能重复！")},
        {"blank", "  ", QStringLiteral("列名不能为空！")},
        {"a full stop", "L.1", chars},
        {"a bracket", "L]", chars},
        {"a hash", "#1", chars},
    };
    Open(QStringLiteral("[L]*2"));
    for (const auto &c : cases) {
        Boxes.Clear();
        TypeCode(1, QString::fromUtf8(c.Code));
        ASSERT_EQ(Boxes.Shown().size(), 1) << c.Name;
        EXPECT_EQ(Boxes.Shown().first().Kind, TMsgKind::Information) << c.Name;
        EXPECT_EQ(Boxes.Shown().first().Text, c.Message) << c.Name;
        EXPECT_EQ(L->GetCode(), QStringLiteral("L")) << c.Name;
        EXPECT_EQ(Grid()->GetCellText(1, 1), QStringLiteral("L")) << c.Name;
    }
    EXPECT_EQ(Text(), QStringLiteral("[L]*2"));
    EXPECT_EQ(Area->GetExpr(), QStringLiteral("[L]*[B]"));
    EXPECT_FALSE(Dialog->Renamed());
    // A code that differs only in case is the column's own.
    Boxes.Clear();
    TypeCode(1, QStringLiteral("l"));
    EXPECT_TRUE(Boxes.Shown().isEmpty());
    EXPECT_EQ(L->GetCode(), QStringLiteral("l"));
    EXPECT_EQ(Area->GetExpr(), QStringLiteral("[l]*[B]"));
}

TEST_F(ExpressionEditor, TheSearchFiltersOnCodeOrDescription)
{
    Open(QString());
    Dialog->Pages()->setCurrentIndex(1);
    QLineEdit *search = Dialog->SearchEdit();
    const auto codes = [this] {
        QStringList result;
        TLibraryDataSet *set = Dialog->FormulaDataSet();
        for (int row = 0; row < set->rowCount(); ++row)
            result << set->FieldValue(row, QStringLiteral("Code")).toString();
        return result;
    };
    const int all = int(codes().size());
    const struct
    {
        const char *Search;
        QStringList Codes;
    } cases[] = {
        {"  面积 ", {QStringLiteral("JX"), QStringLiteral("SJX"), QStringLiteral("TX"), QStringLiteral("YX")}},
        {"sjx", {QStringLiteral("SJX")}},
        {"%", {}},   // the pattern characters are plain text
        {"无此公式", {}},
    };
    for (const auto &c : cases) {
        search->clear();
        QsTest::TypeText(search, QString::fromUtf8(c.Search));
        QTest::keyClick(search, Qt::Key_Return);
        EXPECT_TRUE(Dialog->isVisible()) << c.Search;   // Enter filtered, it did not close the dialog
        EXPECT_EQ(codes(), c.Codes) << c.Search;
    }
    EXPECT_TRUE(Boxes.Shown().isEmpty());
    EXPECT_EQ(search->text(), QStringLiteral("无此公式"));
    // An empty search shows every formula again, and so does the clear button.
    search->setText(QStringLiteral("   "));
    QTest::keyClick(search, Qt::Key_Return);
    EXPECT_EQ(codes().size(), all);
    EXPECT_TRUE(search->text().isEmpty());
    QTest::keyClicks(search, QStringLiteral("JX"));
    QTest::keyClick(search, Qt::Key_Return);
    Dialog->actCancelFilterExecute();
    EXPECT_EQ(codes().size(), all);
    EXPECT_TRUE(search->text().isEmpty());
}

TEST_F(ExpressionEditor, TheWheelMovesOneFormulaAtATime)
{
    Open(QString());
    Dialog->Pages()->setCurrentIndex(1);
    TLibraryGrid *list = Dialog->FormulaGrid();
    TLibraryDataSet *set = Dialog->FormulaDataSet();
    set->SetRecNo(2);
    list->setFocus();
    const auto wheel = [&](int delta) {
        QWheelEvent event(QPointF(10, 10), list->viewport()->mapToGlobal(QPointF(10, 10)), QPoint(), QPoint(0, delta),
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(list->viewport(), &event);
    };
    wheel(-120);
    EXPECT_EQ(set->RecNo(), 3);
    wheel(120);
    wheel(120);
    EXPECT_EQ(set->RecNo(), 1);
    // A click shows the cell's text as the list's hint.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(set->index(0, 1)).center());
    EXPECT_EQ(list->toolTip(), QStringLiteral("矩形面积"));
}

// Enters a value into the formula dialog's row (1 = first parameter) by keys.
void TypeValue(TfrmFormula &Dialog, int Row, const QString &Value)
{
    TCorvexGrid *grid = Dialog.ParamGrid();
    grid->setFocus();
    grid->SetCol(3);
    grid->SetRow(Row);
    QTest::keyClick(grid, Qt::Key_F2);
    ASSERT_TRUE(grid->InplaceEditor() && grid->InplaceEditor()->isVisible());
    grid->InplaceEditor()->selectAll();
    QsTest::TypeText(grid->InplaceEditor(), Value);
    QTest::keyClick(grid->InplaceEditor(), Qt::Key_Return);
}

TEST_F(ExpressionEditor, ACommonFormulaIsAppendedAtTheEnd)
{
    Open(QStringLiteral("[面积]"));
    QPlainTextEdit *memo = Dialog->ExprMemo();
    memo->moveCursor(QTextCursor::Start);
    Dialog->Pages()->setCurrentIndex(1);
    TLibraryDataSet *set = Dialog->FormulaDataSet();
    ASSERT_TRUE(set->Locate(QStringLiteral("Code"), QStringLiteral("CFT")));
    QString shownExpr;
    Dialog->OnShowFormulaDialog = [&](TfrmFormula &formula) {
        formula.show();
        EXPECT_EQ(formula.windowTitle(), QStringLiteral("公式输入"));
        EXPECT_EQ(formula.size(), QSize(450, 341));
        EXPECT_EQ(QsTest::Child<QLineEdit>(&formula, "edtCode")->text(), QStringLiteral("CFT"));
        EXPECT_EQ(QsTest::Child<QLineEdit>(&formula, "edtFormulaStr")->text(), QStringLiteral("L*B*H"));
        TypeValue(formula, 1, QStringLiteral("+3"));
        TypeValue(formula, 3, QStringLiteral("0.5"));
        shownExpr = formula.ExprEdit()->text();
        QTest::mouseClick(formula.OkButton(), Qt::LeftButton);
        return formula.result();
    };
    QTest::mouseClick(Dialog->UseFormulaButton(), Qt::LeftButton);
    EXPECT_EQ(shownExpr, QStringLiteral("+3*B*0.5"));
    EXPECT_EQ(Text(), QStringLiteral("[面积]+3*B*0.5"));
    EXPECT_EQ(memo->textCursor().position(), Text().size());

    // Cancel in the formula dialog adds nothing; a double click on the list opens it too.
    int opened = 0;
    Dialog->OnShowFormulaDialog = [&](TfrmFormula &formula) {
        ++opened;
        formula.reject();
        return formula.result();
    };
    const QRect cell = Dialog->FormulaGrid()->visualRect(set->index(0, 0));
    // The window is active again after the first click (the formula dialog had taken it).
    QTest::mouseClick(Dialog->FormulaGrid()->viewport(), Qt::LeftButton, {}, cell.center());
    QTest::mouseDClick(Dialog->FormulaGrid()->viewport(), Qt::LeftButton, {}, cell.center());
    EXPECT_EQ(opened, 1);
    // Enter on the list takes the current formula too, and leaves the editor open.
    Dialog->FormulaGrid()->setFocus();
    QTest::keyClick(Dialog->FormulaGrid(), Qt::Key_Return);
    EXPECT_EQ(opened, 2);
    EXPECT_TRUE(Dialog->isVisible());
    EXPECT_EQ(Text(), QStringLiteral("[面积]+3*B*0.5"));
}

TEST_F(ExpressionEditor, AMissingOrBrokenDatabaseIsToldAndTheDialogStillWorks)
{
    const struct
    {
        const char *Folder;
        QString Message;
    } cases[] = {
        {"missing", QStringLiteral("打开Formula.FDB出错")},
        // Below the dialog's own words, why the file did not open.
        {"broken", QStringLiteral("打开Formula.FDB出错\nuniDAC连接失败:文件不是有效的数据库文件，或数据库文件已损坏：") +
                       Folders().Root("broken") + QStringLiteral("系统数据/Formula.FDB")},
        {"notable", QStringLiteral("无法打开表达式数据库系统数据/Formula.FDB")},
    };
    for (const auto &c : cases) {
        ProgramFolder = Folders().Root(c.Folder);
        Boxes.Clear();
        Open(QStringLiteral("[L]"));
        EXPECT_EQ(Boxes.Texts(), QStringList({c.Message})) << c.Folder;
        EXPECT_EQ(Dialog->FormulaDataSet()->rowCount(), 0) << c.Folder;
        // Nothing to choose from; searching says nothing more than opening did.
        Dialog->actUseCurFormulaExecute();
        Dialog->actCancelFilterExecute();
        EXPECT_LE(Boxes.Shown().size(), 2) << c.Folder;
        QTest::mouseDClick(Grid()->viewport(), Qt::LeftButton, {}, Grid()->CellRect(1, 2).center());
        QTest::mouseClick(Dialog->OkButton(), Qt::LeftButton);
        EXPECT_EQ(Dialog->ResultText(), QStringLiteral("[L][B]")) << c.Folder;
    }
}

// ---------------------------------------------------------------------------- the formula dialog

class FormulaDialog : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Folders().Error.isEmpty()) << Folders().Error.toStdString();
        FDb = GetUniDACFactory()->GetDB(Folders().Root("good") + QStringLiteral("系统数据/Formula.FDB"));
        ASSERT_NE(FDb, nullptr);
        Set.SetDatabase(FDb);
        ASSERT_TRUE(Set.Open(QStringLiteral(R"(SELECT * FROM "Formula" ORDER BY "FormulaID")")));
        Set.FetchAll();
    }

    // The dialog on the formula of that code, shown.
    void Load(const char *Code)
    {
        ASSERT_TRUE(Set.Locate(QStringLiteral("Code"), QString::fromLatin1(Code)));
        Dialog = std::make_unique<TfrmFormula>();
        Dialog->LoadFormula(&Set);
        Dialog->show();
        QTest::qWaitForWindowExposed(Dialog.get());
    }

    TScriptedMessageService Boxes;
    TUniDACDB *FDb = nullptr;
    TLibraryDataSet Set;
    std::unique_ptr<TfrmFormula> Dialog;
};

TEST_F(FormulaDialog, ValuesTypedIntoTheGridMakeTheExpression)
{
    const struct
    {
        const char *Name;
        const char *Code;
        std::vector<std::pair<int, const char *>> Values;   // grid row, value
        const char *Expr;
    } cases[] = {
        {"L*B with 3 and 4", "JX", {{1, "3"}, {2, "4"}}, "3*4"},
        {"only L given", "JX", {{1, "3"}}, "3*B"},
        {"a value replaced", "JX", {{1, "3"}, {1, "5"}}, "5*B"},
        {"repeated part 2+3+5", "DDCD", {{2, "2"}, {3, "3"}, {4, "5"}}, "2+3+5"},
        {"repeated part inside a formula", "DGGJ", {{2, "12"}, {3, "2.5"}, {4, "3"}}, "0.00617*12^2*(2.5+3)"},
        // The wall's thickness and height are no repetitions of its lengths.
        {"repeated part beside other values", "DDQT", {{2, "0.24"}, {3, "3"}, {4, "4.5"}, {5, "6"}}, "0.24*3*(4.5+6)"},
    };
    for (const auto &c : cases) {
        Load(c.Code);
        for (const auto &[row, value] : c.Values)
            TypeValue(*Dialog, row, QString::fromLatin1(value));
        EXPECT_EQ(Dialog->GetExpr(), QString::fromLatin1(c.Expr)) << c.Name;
        EXPECT_EQ(Dialog->ExprEdit()->text(), QString::fromLatin1(c.Expr)) << c.Name;
    }
    EXPECT_TRUE(Boxes.Shown().isEmpty()) << Boxes.Texts().join(u'\n').toStdString();
}

TEST_F(FormulaDialog, ShowsTheFormulaAndItsParameters)
{
    Load("JX");
    EXPECT_EQ(QsTest::Child<QLineEdit>(Dialog.get(), "edtName")->text(), QStringLiteral("矩形面积"));
    EXPECT_TRUE(QsTest::Child<QLineEdit>(Dialog.get(), "edtExpr")->isReadOnly());
    TCorvexGrid *grid = Dialog->ParamGrid();
    ASSERT_EQ(grid->RowCount(), 3);
    EXPECT_EQ(grid->GetTitleText(3, 0), QStringLiteral("值"));
    EXPECT_EQ(grid->GetCellText(0, 2), QStringLiteral("2"));
    EXPECT_EQ(grid->GetCellText(1, 2), QStringLiteral("B"));
    EXPECT_EQ(grid->GetCellText(2, 2), QStringLiteral("宽（m）"));
    EXPECT_TRUE(grid->GetCellText(3, 1).isEmpty());   // values start empty, defaults unused
    EXPECT_FALSE(grid->GetCellCanEdit(1, 1));
    EXPECT_FALSE(grid->GetCellCanEdit(2, 1));
    EXPECT_TRUE(grid->GetCellCanEdit(3, 1));
    EXPECT_EQ(grid->Col(), 3);
    EXPECT_EQ(grid->Row(), 1);
    EXPECT_EQ(Dialog->Formula()->Param(0)->GetDefVal(), QStringLiteral("1"));

    // A repeated formula offers a last row in the first parameter's name that keeps nothing.
    Load("DDCD");
    grid = Dialog->ParamGrid();
    ASSERT_EQ(grid->RowCount(), 3);
    EXPECT_EQ(grid->GetCellText(1, 2), QStringLiteral("L"));
    EXPECT_EQ(grid->GetCellText(2, 2), QStringLiteral("段长（m）"));
    TypeValue(*Dialog, 2, QStringLiteral("7"));
    ASSERT_EQ(grid->RowCount(), 4);
    EXPECT_EQ(grid->GetCellText(3, 2), QStringLiteral("7"));
    EXPECT_TRUE(grid->GetCellText(3, 3).isEmpty());
    EXPECT_EQ(Dialog->Formula()->Count(), 2);
    // An empty value on it adds nothing.
    TypeValue(*Dialog, 3, QString());
    EXPECT_EQ(Dialog->Formula()->Count(), 2);
    EXPECT_EQ(Dialog->GetExpr(), QStringLiteral("7"));
}

} // namespace
