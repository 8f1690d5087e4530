// The work book editor over a book of 5,000 rows (notes, two parameters and a product in
// each row) linked to one quota item of a project.
//
//   BM_WorkBookCellEdit   one parameter cell in the middle of the sheet written through the
//                         grid, as the cell editor's commit does (the row calculated, the
//                         rows refreshed), the grid repainted with its total row, and the
//                         column total read: the quantity the item takes from the book;
//   BM_WorkBookGenerate   the book opened in the editor, its items generated over the old
//                         ones (one expression of 5,000 terms) and the project calculated,
//                         to the item's new quantity.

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

void BM_WorkBookCellEdit(benchmark::State &State)
{
    BenchApp("WorkBookEditorBench");
    TScriptedMessageService messages;
    TBookProject book;
    TfrmWorkBook editor;
    editor.resize(1200, 700);
    editor.OpenForItem(&book.Project, book.FirstItem());
    editor.show();
    QApplication::processEvents();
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

BENCHMARK(BM_WorkBookCellEdit)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WorkBookGenerate)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace
