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
//   BM_WorkBookCellPaste  Ctrl+V of 100,000 characters copied from a spreadsheet's column
//                         into a parameter cell being typed in, to the repaint: the text
//                         through the key rules into the cell editor and the formula box.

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

void BM_WorkBookCellPaste(benchmark::State &State)
{
    QApplication &app = BenchApp("WorkBookEditorBench");
    TScriptedMessageService messages;
    TBookProject book;
    TfrmWorkBook editor;
    ShowEditor(editor, book);
    TQsWorkSheetGrid *grid = editor.cvgWorkSheet;
    QString pasted;
    for (int i = 0; pasted.size() < State.range(0) - 8; ++i)
        pasted += QStringLiteral("+%1.25\r\n").arg(i % 1000);
    pasted += QLatin1Char('+') + QString(State.range(0) - pasted.size() - 1, QLatin1Char('0'));
    QGuiApplication::clipboard()->setText(pasted);
    const int row = TfrmWorkBook::GridRowOf(kRows / 2);
    qsizetype shown = 0;
    for (auto _ : State) {
        State.PauseTiming();
        // The cell's editor open on its text, the caret at the end.
        if (grid->EditorMode())
            grid->SetEditorMode(false);
        grid->setFocus();
        grid->SetCol(2);
        grid->SetRow(row);
        grid->SetEditorMode(true);
        app.processEvents();
        QLineEdit *cell = grid->InplaceEditor();
        if (!cell || !cell->isVisible()) {
            State.SkipWithError("the cell editor did not open");
            return;
        }
        cell->setCursorPosition(int(cell->text().size()));
        State.ResumeTiming();
        QKeyEvent press(QEvent::KeyPress, Qt::Key_V, Qt::ControlModifier);
        QApplication::sendEvent(cell, &press);
        grid->viewport()->repaint();
        shown = cell->text().size();
        benchmark::DoNotOptimize(shown);
        State.PauseTiming();
        // Esc: the cell keeps its text.
        QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QApplication::sendEvent(cell, &esc);
        State.ResumeTiming();
    }
    State.counters["pasted"] = double(pasted.size());
    if (shown < pasted.size() / 2 || !messages.Shown().isEmpty())
        State.SkipWithError("the paste did not reach the cell");
}

BENCHMARK(BM_WorkBookCellEdit)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WorkBookGenerate)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_WorkBookCellPaste)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace
