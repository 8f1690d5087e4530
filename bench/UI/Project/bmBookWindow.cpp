// The project window on the calculation book of the file benchmark (bchQsCalcBook.h:
// every eighth row a bill row, 5-40-term expressions, a third of the rows using an earlier
// row's symbol), saved enciphered as the program saves it. Arguments: items, rows per
// sub-section (10,000 per sub-section, or all in one).
//
//   BM_BookWindowOpen    the file read into a new window, calculated, the tree built and
//                        the first screen painted (one open per process is the fair
//                        figure: run each size with its own --benchmark_filter); the
//                        process's peak resident memory beside it (peak_RSS_MB);
//   BM_BookTreeBuild     the sub-section tree built again, as every structural command
//                        does, and painted;
//   BM_BookEdit          one structural command on an item in the middle of the shown
//                        sub-section, from the command to the repaint of the window: add,
//                        insert, delete, cut, paste, move (down and up in turn) and the
//                        deletion of the items of the same kind (three of them). What each
//                        command changed is put back between the timed runs.
//
// The books are built and saved in a child process, so that the heap of this one is that of
// a program that starts and opens a file.

#include "bchQsCalcBook.h"
#include "fmProject.h"
#include "unQsCalcBookGrid.h"
#include "unQsCalcExprBookDataView.h"
#include "unQsProjectWiring.h"

#include "gloQsConst.h"
#include "unBusiEnvInitial.h"
#include "unMessageService.h"
#include "unPlatformPaths.h"
#include "unQsClipBoard.h"
#include "unQsDocument.h"
#include "unQsEnhancedCalcObj.h"
#include "unQsProject.h"
#include "unQsSubItem.h"
#include "unQsSubSection.h"
#include "unQsSubSectionList.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>

#include "qsBenchApp.h"

#include <benchmark/benchmark.h>

#include <map>
#include <memory>
#include <utility>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// The code three items share for the same-kind deletion; no other item has it.
const QString kSameKindCode = QStringLiteral("9-999");

// The calculators and the clipboards, as the program starts them.
void StartUnits()
{
    if (!GlobalEnhancedCalcObj)
        InitBusiUnits();
    if (!SubItemClipBoard)
        CreateClipBoards();
}

QApplication &App()
{
    StartUnits();
    return BenchApp("UIProjectBench");
}

// Builds, calculates and saves the book in a child process; the file is removed when this
// process ends.
QString BookFile(int Items, int RowsPerSection)
{
    static std::map<std::pair<int, int>, QString> files;
    struct TRemover
    {
        ~TRemover()
        {
            for (const auto &[key, file] : files)
                QFile::remove(file);
        }
    };
    static TRemover remover;
    const auto key = std::make_pair(Items, RowsPerSection);
    if (const auto it = files.find(key); it != files.end())
        return it->second;
    const QString file = QDir(PrivateTempFolder())
                             .filePath(QStringLiteral("bench-%1-window-%2-%3.qsf")
                                           .arg(QCoreApplication::applicationPid())
                                           .arg(Items)
                                           .arg(RowsPerSection));
    StartUnits();
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        TQsDocument document;
        TQsProject *project = document.GetProject();
        project->SetName(QStringLiteral("计算书"));
        const std::vector<TQsSubItem *> rows = BuildCalcBook(*project, {Items, RowsPerSection});
        // Three quota items in the middle of the middle sub-section are of a kind of their own.
        const int middle = (Items / RowsPerSection / 2) * RowsPerSection + std::min(RowsPerSection, Items) / 2;
        for (int i = 1; i <= 3; ++i)
            rows[size_t(std::min(middle + i * 8 + 1, Items - 1))]->SetItemCode(kSameKindCode);
        project->NotifyChange(nullptr, ndDown);
        project->Calculate();
        int notSaved = 1;
        _exit(document.Save(file, notSaved) == dsOk && notSaved == 0 ? 0 : 1);
    }
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return QString();
    return files.emplace(key, file).first->second;
}

void Report(benchmark::State &State)
{
    State.counters["items"] = double(State.range(0));
    State.counters["per_section"] = double(State.range(1));
    State.counters["time_per_item"] =
        benchmark::Counter(double(State.range(0)), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// The window paints what it shows now: the tree and the book's visible rows.
void Repaint(TfrmProject &Window)
{
    Window.repaint();
    QApplication::processEvents();
}

std::unique_ptr<TfrmProject> OpenWindow(const QString &File)
{
    auto window = std::make_unique<TfrmProject>();
    window->resize(1400, 900);
    window->show();
    if (!window->OpenFile(File))
        return nullptr;
    Repaint(*window);
    return window;
}

void BM_BookWindowOpen(benchmark::State &State)
{
    const QString file = BookFile(int(State.range(0)), int(State.range(1)));
    App();
    TScriptedMessageService messages;
    if (file.isEmpty()) {
        State.SkipWithError("the book could not be written");
        return;
    }
    for (auto _ : State) {
        std::unique_ptr<TfrmProject> window = OpenWindow(file);
        if (!window) {
            State.SkipWithError("the book did not open");
            return;
        }
        State.PauseTiming();
        window.reset();
        State.ResumeTiming();
    }
    Report(State);
    // The process's peak, the window open on the book (the book was written by a child).
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    State.counters["peak_RSS_MB"] = double(usage.ru_maxrss) / 1024.0;
}
BENCHMARK(BM_BookWindowOpen)
    ->Args({10000, 10000})
    ->Args({100000, 10000})
    ->Args({100000, 100000})
    ->Args({1000000, 10000})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

// A window on the book, showing the middle sub-section with the current row on its middle
// item.
struct TBookWindow
{
    std::unique_ptr<TScriptedMessageService> Messages;
    std::unique_ptr<TfrmProject> Window;
    TQsSubSection *Section = nullptr;

    bool Open(benchmark::State &State)
    {
        const QString file = BookFile(int(State.range(0)), int(State.range(1)));
        App();
        Messages = std::make_unique<TScriptedMessageService>();
        if (file.isEmpty() || !(Window = OpenWindow(file))) {
            State.SkipWithError("the book did not open");
            return false;
        }
        TQsSubSectionList *sections = Window->GetProject()->GetSections();
        Section = sections->Section(sections->Count() / 2);
        Window->ShowSubSection(Section);
        TQsProjectWiring *wiring = Window->Wiring();
        wiring->AskCode = [](const QString &, const QString &, QString &Code) {
            Code = QStringLiteral("4-7");
            return true;
        };
        wiring->LookupCode = nullptr;
        GoTo(Section->Row(Section->Count() / 2));
        Repaint(*Window);
        return true;
    }
    void GoTo(const TObject *Item)
    {
        const int row = Window->CalcBookView()->FirstRowIndex(Item);
        if (row >= 0)
            Window->cvgCalcBook->SetRow(Window->cvgCalcBook->DataRowToRow(row));
    }
    TQsSubItem *Current() const { return dynamic_cast<TQsSubItem *>(Window->CurrentBookItem()); }
    bool Run(const char *Command)
    {
        Messages->Clear();
        Messages->Answer({mrYes, mrYes});
        const bool ran = Window->RunCommand(QString::fromLatin1(Command));
        Repaint(*Window);
        return ran;
    }
};

enum TEditKind { ekAdd, ekInsert, ekDelete, ekCut, ekPaste, ekMove, ekSameKind };

const char *EditName(int Kind)
{
    static const char *names[] = {"add", "insert", "delete", "cut", "paste", "move", "same-kind delete"};
    return names[Kind];
}

void BM_BookTreeBuild(benchmark::State &State)
{
    TBookWindow book;
    if (!book.Open(State))
        return;
    for (auto _ : State) {
        book.Window->RebuildSectionTree();
        book.Window->tvSubSection->repaint();
    }
    State.counters["nodes"] = double(book.Window->tvSubSection->topLevelItemCount());
    Report(State);
}
BENCHMARK(BM_BookTreeBuild)
    ->Args({10000, 10000})
    ->Args({100000, 10000})
    ->Args({100000, 100000})
    ->Args({1000000, 10000})
    ->Unit(benchmark::kMillisecond);

// Every three items of the same kind deleted are made again, in their places.
void RestoreSameKind(TBookWindow &Book, const std::vector<int> &Places)
{
    for (int place : Places) {
        auto *row = new TQsSubItem();
        row->SetOwner(Book.Section);
        row->SetItemCode(kSameKindCode);
        row->SetItemName(QStringLiteral("混合砂浆砌砖墙"));
        row->SetUnits(QStringLiteral("m3"));
        Book.Section->Insert(place, row);
        row->SetCalcExpression(QStringLiteral("2.4*3.6"));
    }
    Book.Window->GetProject()->Calculate();
    Book.Window->RefreshCalcBook();
    Book.Window->RebuildSectionTree();
}

void BM_BookEdit(benchmark::State &State)
{
    const int kind = int(State.range(2));
    State.SetLabel(EditName(kind));
    TBookWindow book;
    if (!book.Open(State))
        return;
    TQsSubSection *section = book.Section;
    TQsSubItem *middle = section->Row(section->Count() / 2);
    // What the same-kind deletion takes: the items of the code given to three of them.
    std::vector<int> sameKind;
    for (int i = 0; i < section->Count(); ++i)
        if (section->Row(i)->GetItemCode() == kSameKindCode)
            sameKind.push_back(i);
    if (kind == ekSameKind && sameKind.size() != 3) {
        State.SkipWithError("the items of one kind are not in the shown sub-section");
        return;
    }
    if (kind == ekPaste) {
        book.GoTo(middle);
        book.Run("actCopyItem");
    }
    if (kind == ekSameKind)
        book.GoTo(section->Row(sameKind[0]));
    const int count = section->Count();
    bool down = true;
    for (auto _ : State) {
        bool ran = false;
        switch (kind) {
        case ekAdd:
            ran = book.Run("actAddSubItem");
            break;
        case ekInsert:
            ran = book.Run("actInsertSubItem");
            break;
        case ekDelete:
        case ekCut:
            ran = book.Run(kind == ekDelete ? "actDeleteItem" : "actCutItem");
            break;
        case ekPaste:
            ran = book.Run("actPasteSubItem");
            break;
        case ekMove:
            ran = book.Run(down ? "actItemMoveDown" : "actItemMoveUp");
            down = !down;
            break;
        case ekSameKind:
            QTimer::singleShot(0, [] {
                if (auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget()))
                    if (auto *ok = dialog->findChild<QPushButton *>(QStringLiteral("btnOk")))
                        ok->click();
            });
            ran = book.Run("actDelSameTypeItems");
            break;
        }
        State.PauseTiming();
        if (!ran) {
            State.SkipWithError("the command did not run");
            break;
        }
        // Put back what the command changed, through the commands where they can.
        switch (kind) {
        case ekAdd:
        case ekInsert:
        case ekPaste:
            book.Run("actDeleteItem");   // the new item is the current one
            book.GoTo(middle);
            break;
        case ekDelete:
        case ekCut: {
            const int at = section->Count() / 2;
            RestoreSameKind(book, {at});
            book.GoTo(section->Row(at));
            break;
        }
        case ekMove:
            break;
        case ekSameKind:
            if (section->Count() != count - 3) {
                State.SkipWithError("the items of one kind were not deleted");
                return;
            }
            RestoreSameKind(book, sameKind);
            book.GoTo(section->Row(sameKind[0]));
            break;
        }
        if (kind != ekMove && kind != ekSameKind && section->Count() != count) {
            State.SkipWithError("the sub-section did not come back to its size");
            return;
        }
        State.ResumeTiming();
    }
    Report(State);
}

void EditArgs(benchmark::internal::Benchmark *Bench)
{
    for (const auto &[items, perSection] :
         {std::pair{10000, 10000}, std::pair{100000, 10000}, std::pair{100000, 100000}, std::pair{1000000, 10000}})
        for (int kind = ekAdd; kind <= ekSameKind; ++kind)
            Bench->Args({items, perSection, kind});
}
BENCHMARK(BM_BookEdit)->Apply(EditArgs)->Unit(benchmark::kMillisecond);

} // namespace
