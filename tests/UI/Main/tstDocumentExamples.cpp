// The calculation-book examples of README.md and docs/guide.md, typed as a reader types
// them into the book of a project made by 新建. An example is a fenced block marked
// "calcbook": a heading line of the columns (变量, 计算式, 工程量), then a line an item, its
// columns parted by two blanks or more; an item without a symbol leaves its 变量 column
// blank. Every item's quantity in the book must be the one the document states, as the
// book shows it.

#include "tstMainFixture.h"
#include "tstQsModalDriver.h"

#include "fmNewGc.h"
#include "fmProject.h"
#include "unQsCalcBookGrid.h"
#include "unQsCalcExprBookDataView.h"
#include "unQsProject.h"
#include "unQsSubItem.h"
#include "unQsSubSection.h"

#include <QAction>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScopedValueRollback>
#include <QTest>

namespace {

struct TExampleLine
{
    QString Symbol;
    QString Expression;
    QString Quantity;
};

struct TExample
{
    QString Where;   // document and line of the block
    QList<TExampleLine> Lines;
};

QList<TExample> ExamplesOf(const QString &Document, QString *Fault)
{
    QFile file(QStringLiteral(QS_SOURCE_DIR "/") + Document);
    if (!file.open(QIODevice::ReadOnly)) {
        *Fault = Document + QStringLiteral(": not readable");
        return {};
    }
    const QStringList lines = QString::fromUtf8(file.readAll()).split(u'\n');
    static const QRegularExpression Gap(QStringLiteral("\\s{2,}"));
    QList<TExample> examples;
    for (qsizetype n = 0; n < lines.size(); ++n) {
        if (lines[n].trimmed() != QStringLiteral("```calcbook"))
            continue;
        TExample example;
        example.Where = QStringLiteral("%1:%2").arg(Document).arg(n + 1);
        for (++n; n < lines.size() && !lines[n].trimmed().startsWith(QStringLiteral("```")); ++n) {
            const QString line = lines[n];
            const QStringList columns = line.trimmed().split(Gap);
            if (line.trimmed().isEmpty() || columns.value(0) == QStringLiteral("变量"))
                continue;
            const bool named = !line.front().isSpace();
            if (columns.size() != (named ? 3 : 2)) {
                *Fault = QStringLiteral("%1:%2: not a line of symbol, expression and quantity").arg(Document).arg(n + 1);
                return {};
            }
            example.Lines.append({named ? columns[0] : QString(), columns[named ? 1 : 0], columns[named ? 2 : 1]});
        }
        examples.append(example);
    }
    return examples;
}

int ColumnOf(TQsCalcBookGrid *Grid, const QString &Field)
{
    for (int c = 0; c < Grid->ColCount(); ++c)
        if (Grid->FieldOfCol(c) == Field)
            return c;
    return -1;
}

class DocumentExamples : public MainWindowTest
{
protected:
    // 新建 through its dialog with the name typed, the rest as the dialog proposes.
    TfrmProject *NewProject(TfrmMain *Window)
    {
        QsTest::WhenModal([](QWidget *Modal) {
            auto *dialog = qobject_cast<TfrmNewGC *>(Modal);
            ASSERT_NE(dialog, nullptr);
            dialog->edtPrjName->selectAll();
            QTest::keyClicks(dialog->edtPrjName, "Example");
            QTest::mouseClick(dialog->btnOK, Qt::LeftButton);
        });
        Window->Command(QStringLiteral("AcNewQsFile"))->trigger();
        return Window->ActiveProject();
    }

    // Opens the cell's editor by F2 and types Text into it, then Enter.
    static void TypeInto(TQsCalcBookGrid *Grid, int Col, int Row, const QString &Text)
    {
        Grid->setFocus();
        Grid->SetCol(Col);
        Grid->SetRow(Row);
        QTest::keyClick(Grid, Qt::Key_F2);
        ASSERT_TRUE(Grid->EditorMode()) << Col << " " << Row;
        QsTest::TypeText(Grid->InplaceEditor(), Text);
        QTest::keyClick(Grid->InplaceEditor(), Qt::Key_Return);
    }

    void Check(const TExample &Example)
    {
        SCOPED_TRACE(Example.Where.toStdString());
        FMessages.Clear();
        TfrmMain *window = FMain.get();
        TfrmProject *project = NewProject(window);
        ASSERT_NE(project, nullptr);
        TQsCalcBookGrid *grid = project->cvgCalcBook;
        if (!ShowCreatorRows)
            ASSERT_TRUE(project->RunCommand(QStringLiteral("actShowOrHideCreator")));
        const int expr = ColumnOf(grid, QStringLiteral("ExprNotain"));
        const int symbol = ColumnOf(grid, QStringLiteral("Symbol"));
        const int quantity = ColumnOf(grid, QStringLiteral("Quantity"));
        ASSERT_TRUE(expr >= 0 && symbol >= 0 && quantity >= 0) << "the book shows 计算式, 变量 and 工程量";
        TQsSubSection *section = project->ShownSubSection();
        ASSERT_NE(section, nullptr);
        const auto headRow = [&](int Index) {
            return grid->DataRowToRow(project->CalcBookView()->FirstExprRowIndex(section->Row(Index)));
        };
        for (int i = 0; i < Example.Lines.size(); ++i) {
            const TExampleLine &line = Example.Lines[i];
            SCOPED_TRACE(line.Expression.toStdString());
            TypeInto(grid, expr, grid->RowCount() - 1, line.Expression);
            ASSERT_EQ(section->Count(), i + 1);
            EXPECT_EQ(section->Row(i)->StoredCalcExpression().toStdString(), line.Expression.toStdString());
            if (!line.Symbol.isEmpty()) {
                TypeInto(grid, symbol, headRow(i), line.Symbol);
                EXPECT_EQ(section->Row(i)->GetSymbol(), line.Symbol);
            }
        }
        EXPECT_TRUE(FMessages.Texts().isEmpty()) << FMessages.Texts().join(u'\n').toStdString();
        for (int i = 0; i < Example.Lines.size(); ++i)
            EXPECT_EQ(grid->GetCellText(quantity, headRow(i)).toStdString(), Example.Lines[i].Quantity.toStdString())
                << Example.Lines[i].Expression.toStdString();
        CloseWindow(project, mrNo);
    }
};

TEST_F(DocumentExamples, EveryExampleGivesTheQuantitiesItStates)
{
    const QScopedValueRollback<bool> keepCreatorRows(ShowCreatorRows);
    Start();
    for (const char *document : {"README.md", "docs/guide.md"}) {
        SCOPED_TRACE(document);
        QString fault;
        const QList<TExample> examples = ExamplesOf(QString::fromLatin1(document), &fault);
        ASSERT_TRUE(fault.isEmpty()) << fault.toStdString();
        // The documents teach the book by these examples: a document without one has lost
        // its marks, not its examples.
        EXPECT_FALSE(examples.isEmpty());
        for (const TExample &example : examples) {
            ASSERT_FALSE(example.Lines.isEmpty()) << example.Where.toStdString();
            Check(example);
        }
    }
}

} // namespace
