// The work book editor over a book of 5,000 rows (notes, two parameters and a product in
// each row) linked to one quota item of a project.
//
//   BM_WorkBookCellEdit   one parameter cell in the middle of the sheet written through the
//                         grid, as the cell editor's commit does (the row calculated, the
//                         rows refreshed), the grid repainted with its total row, and the
//                         column total read: the quantity the item takes from the book;
//   BM_WorkBookGenerate   the book opened in the editor, its items generated over the old
//                         ones (one expression of 5,000 terms) and the project calculated,
//                         to the item's new quantity;
//   BM_WorkBookCellPaste  Ctrl+V of an expression of 100,000 characters into a parameter
//                         cell being typed in, to the repaint: the text through the key
//                         rules into the cell editor and the formula box;
//   BM_WorkBookBlockPaste Ctrl+V of a spreadsheet's block (a label and two numbers with
//                         thousands separators a row) of the given characters into the
//                         open notes cell of the first row, to the repaint: the block read,
//                         checked and written over the rows, the sheet calculated.

#include "fmWorkBook.h"

#include "unBusiEnvInitial.h"
#include "unMessageService.h"
#include "unQsEnhancedCalcObj.h"
#include "unQsProject.h"
#include "unQsSubItem.h"
#include "unQsSubSection.h"
#include "unQsSubSectionList.h"
#include "unQsWorkBook.h"
#include "unQsWorkBookList.h"
#include "unQsWorkCellList.h"
#include "unQsWorkColList.h"
#include "unQsWorkRow.h"
#include "unQsWorkRowList.h"
#include "unQsWorkSheet.h"

#include "qsBenchApp.h"

#include <QClipboard>
#include <QKeyEvent>
#include <QLineEdit>

#include <benchmark/benchmark.h>

#include <functional>
#include <memory>

namespace {

constexpr int kRows = 5000;

struct TBookProject
{
    TQsProject Project;
    TQsSubSection *Section = nullptr;
    TQsWorkBook *Book = nullptr;

    TBookProject()
    {
        if (!GlobalEnhancedCalcObj)
            InitBusiUnits();
        Project.SetSubSectionList(std::make_unique<TQsSubSectionList>());
        auto *sections = static_cast<TQsSubSectionList *>(Project.GetSubSectionList());
        Section = new TQsSubSection();
        Section->SetOwner(sections);
        sections->Add(Section);
        auto *item = new TQsSubItem();
        item->SetOwner(Section);
        Section->Add(item);

        Book = new TQsWorkBook();
        Book->SetOwner(Project.GetWorkBookList());
        Project.GetWorkBookList()->Add(Book);
        Book->InitDefaultBook();
        TQsWorkSheet *sheet = Book->GetFirstSheet();
        sheet->SetName(QStringLiteral("墙"));
        sheet->GetWorkColList()->Column(4)->SetExpr(QStringLiteral("[参数1]*[参数2]"));
        while (sheet->GetWorkRowList()->Count() < kRows)
            sheet->AppendRow();
        for (int r = 0; r < kRows; ++r) {
            TQsWorkCellList *cells = sheet->GetWorkRowList()->Row(r)->GetWorkCellList();
            cells->SetCellExpr(0, QStringLiteral("第%1段").arg(r + 1));
            cells->SetCellExpr(1, QString::number(r % 17 + 1));
            cells->SetCellExpr(2, QStringLiteral("0.24"));
        }
        Book->NotifyChange(nullptr, ndDown);
        Book->Calculate();
        Link(item);
    }
    void Link(TQsSubItem *Item)
    {
        Book->AddLinkedItem(Item);
        Item->SetWorkBook(Book);
        Item->SetWorkBookIDPath(Book->GetIDPath());
    }
    TQsSubItem *FirstItem() const { return Section->Row(0); }
};

// The editor shown on the book of the first item.
void ShowEditor(TfrmWorkBook &Editor, TBookProject &Book)
{
    Editor.resize(1200, 700);
    Editor.OpenForItem(&Book.Project, Book.FirstItem());
    Editor.show();
    QApplication::processEvents();
}

// The cell editor open on a cell, as a click and F2 leave it; null when it did not open.
QLineEdit *OpenCellEditor(QApplication &App, TQsWorkSheetGrid *Grid, int GridCol, int GridRow)
{
    if (Grid->EditorMode())
        Grid->SetEditorMode(false);
    Grid->setFocus();
    Grid->SetCol(GridCol);
    Grid->SetRow(GridRow);
    Grid->SetEditorMode(true);
    App.processEvents();
    QLineEdit *cell = Grid->InplaceEditor();
    return cell && cell->isVisible() ? cell : nullptr;
}

void BM_WorkBookCellEdit(benchmark::State &State)
{
    BenchApp("WorkBookEditorBench");
    TScriptedMessageService messages;
    TBookProject book;
    TfrmWorkBook editor;
    ShowEditor(editor, book);
    TQsWorkSheetGrid *grid = editor.cvgWorkSheet;
    const int row = TfrmWorkBook::GridRowOf(kRows / 2);
    grid->SetRow(row);
    int value = 0;
    double quantity = 0;
    for (auto _ : State) {
        grid->SetEditText(2, row, QString::number(++value % 50 + 1));
        grid->viewport()->repaint();
        quantity = book.Book->GetColumnSum(QStringLiteral("结果1"));
        benchmark::DoNotOptimize(quantity);
    }
    State.counters["quantity"] = quantity;
}

void BM_WorkBookGenerate(benchmark::State &State)
{
    BenchApp("WorkBookEditorBench");
    TScriptedMessageService messages;
    TBookProject book;
    TfrmWorkBook editor;
    editor.resize(1200, 700);
    double quantity = 0;
    for (auto _ : State) {
        messages.Answer({mrYes});
        editor.OpenForItem(&book.Project, book.FirstItem());
        editor.actGenSubItemWithoutSubspecExecute();
        book.Project.NotifyChange(nullptr, ndDown);
        book.Project.Calculate();
        quantity = book.FirstItem()->GetQuantity();
        benchmark::DoNotOptimize(quantity);
        messages.Clear();
    }
    State.counters["quantity"] = quantity;
}

// Ctrl+V of Pasted into the cell editor opened on GridCol of the sheet's row Row (the caret
// at the end of its text), timed to the repaint; an editor still open is closed by Esc
// untimed, the cell keeping its text. Reached tells whether the paste did what it is for.
void TimePaste(benchmark::State &State, const QString &Pasted, int GridCol, int Row,
               const std::function<bool(const TBookProject &Book, const QLineEdit *Cell)> &Reached)
{
    QApplication &app = BenchApp("WorkBookEditorBench");
    TScriptedMessageService messages;
    TBookProject book;
    TfrmWorkBook editor;
    ShowEditor(editor, book);
    TQsWorkSheetGrid *grid = editor.cvgWorkSheet;
    QGuiApplication::clipboard()->setText(Pasted);
    bool reached = false;
    for (auto _ : State) {
        State.PauseTiming();
        QLineEdit *cell = OpenCellEditor(app, grid, GridCol, TfrmWorkBook::GridRowOf(Row));
        if (!cell) {
            State.SkipWithError("the cell editor did not open");
            return;
        }
        cell->setCursorPosition(int(cell->text().size()));
        State.ResumeTiming();
        QKeyEvent press(QEvent::KeyPress, Qt::Key_V, Qt::ControlModifier);
        QApplication::sendEvent(cell, &press);
        grid->viewport()->repaint();
        State.PauseTiming();
        reached = Reached(book, cell);
        if (grid->EditorMode()) {
            QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
            QApplication::sendEvent(cell, &esc);
        }
        State.ResumeTiming();
    }
    State.counters["pasted"] = double(Pasted.size());
    if (!reached || !messages.Shown().isEmpty())
        State.SkipWithError("the paste did not reach the sheet");
}

void BM_WorkBookCellPaste(benchmark::State &State)
{
    QString pasted;
    for (int i = 0; pasted.size() < State.range(0) - 8; ++i)
        pasted += QStringLiteral("+%1.25").arg(i % 1000);
    pasted += QLatin1Char('+') + QString(State.range(0) - pasted.size() - 1, QLatin1Char('0'));
    TimePaste(State, pasted, 2, kRows / 2,
              [&](const TBookProject &, const QLineEdit *Cell) { return Cell->text().size() > pasted.size(); });
}

void BM_WorkBookBlockPaste(benchmark::State &State)
{
    QString pasted;
    int lines = 0;
    while (pasted.size() < State.range(0)) {
        ++lines;
        pasted += QStringLiteral("第%1段\t1,%2.5\t0.24\r\n").arg(lines).arg(lines % 1000, 3, 10, QLatin1Char('0'));
    }
    TimePaste(State, pasted, 1, 0, [](const TBookProject &Book, const QLineEdit *) {
        return Book.Book->GetFirstSheet()->GetWorkRowList()->Row(0)->GetWorkCellList()->GetCellExpr(1) == u"1001.5";
    });
    State.counters["rows"] = lines;
}

BENCHMARK(BM_WorkBookCellEdit)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WorkBookGenerate)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_WorkBookCellPaste)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_WorkBookBlockPaste)->Arg(85000)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace
