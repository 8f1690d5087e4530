#include "bchQsCalcBook.h"
#include "bchQsMemory.h"

#include "gloQsConst.h"
#include "unPlatformPaths.h"
#include "unQsDocument.h"
#include "unQsProject.h"
#include "unQsSubItem.h"
#include "unQsSubSection.h"
#include "unQsSubSectionList.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QFile>
#include <QString>

#include <chrono>
#include <map>
#include <memory>
#include <utility>
#include <vector>

// The path a user takes with a calculation book brought from a spreadsheet (the shape of
// bchQsCalcBook.h): saved to a project file, plain or enciphered, opened into a fresh
// document and calculated, at 1,000, 10,000 and 100,000 rows in sub-sections of 40, 1,000
// and 10,000 rows.
//
// The open case times the load (LoadFromFile) and the calculation that follows it
// (NotifyChange downwards and Calculate, with the calculators' program caches cold, as in
// a fresh process); its time is the two together, and load_ms, calc_ms, us_per_item and
// the peak resident size of the process during the two (peak_MB) are reported beside it.
// Every opened row must calculate to the quantity it had before the save ("wrong" counts
// those that do not).

namespace {

using TClock = std::chrono::steady_clock;

double MsSince(TClock::time_point From, TClock::time_point To)
{
    return std::chrono::duration<double, std::milli>(To - From).count();
}

struct TBookKey
{
    int Items;
    int RowsPerSection;
    auto operator<=>(const TBookKey &) const = default;
};

// A book saved both ways, with the quantities its rows had when it was saved.
struct TSavedBook
{
    QString PlainFile;
    QString EncipheredFile;
    std::vector<double> Quantities;
    TQsCalcBookStats Stats;
};

QString BookFile(const TBookKey &Key, bool Enciphered)
{
    return QDir(PrivateTempFolder())
        .filePath(QStringLiteral("book-%1-%2%3.qsf").arg(Key.Items).arg(Key.RowsPerSection).arg(Enciphered ? "" : "-plain"));
}

// Writes the project with the file's flags set as asked (the program always enciphers).
bool SaveAs(TQsDocument &Document, const QString &File, bool Enciphered)
{
    const bool encrypt = EncryptProjectFile;
    const bool compress = CompressProjectFile;
    EncryptProjectFile = Enciphered;
    CompressProjectFile = Enciphered;
    int notSaved = 1;
    const bool saved = Document.Save(File, notSaved) == dsOk && notSaved == 0;
    EncryptProjectFile = encrypt;
    CompressProjectFile = compress;
    return saved;
}

std::unique_ptr<TQsDocument> BuiltBook(const TBookKey &Key, std::vector<TQsSubItem *> &Rows,
                                       TQsCalcBookStats *Stats)
{
    auto document = std::make_unique<TQsDocument>();
    Rows = BuildCalcBook(*document->GetProject(), {Key.Items, Key.RowsPerSection}, Stats);
    document->GetProject()->NotifyChange(nullptr, ndDown);
    document->GetProject()->Calculate();
    return document;
}

const TSavedBook *SavedBook(const TBookKey &Key)
{
    static std::map<TBookKey, TSavedBook> books;
    if (const auto it = books.find(Key); it != books.end())
        return &it->second;
    TSavedBook book;
    std::vector<TQsSubItem *> rows;
    auto document = BuiltBook(Key, rows, &book.Stats);
    book.Quantities.reserve(rows.size());
    for (TQsSubItem *row : rows)
        book.Quantities.push_back(row->GetCalculated() ? row->GetQuantity() : qQNaN());
    book.PlainFile = BookFile(Key, false);
    book.EncipheredFile = BookFile(Key, true);
    if (!SaveAs(*document, book.PlainFile, false) || !SaveAs(*document, book.EncipheredFile, true))
        return nullptr;
    return &books.emplace(Key, std::move(book)).first->second;
}

void ReportBook(benchmark::State &State, const TBookKey &Key, const TQsCalcBookStats &Stats)
{
    State.counters["items"] = Key.Items;
    State.counters["symbols"] = Stats.Symbols;
    State.counters["users"] = Stats.Users;
    State.counters["cross_section_users"] = Stats.CrossSectionUsers;
    State.counters["chain"] = Stats.LongestChain;
    State.counters["expr_chars"] = Stats.AverageLength;
}

// The rows of an opened book, in order.
std::vector<TQsSubItem *> RowsOf(TQsProject &Project)
{
    std::vector<TQsSubItem *> rows;
    TQsSubSectionList *sections = Project.GetSections();
    for (int s = 0; s < sections->Count(); ++s) {
        TQsSubSection *section = sections->Section(s);
        for (int r = 0; r < section->Count(); ++r)
            rows.push_back(section->Row(r));
    }
    return rows;
}

int WrongQuantities(TQsProject &Project, const std::vector<double> &Expected)
{
    const std::vector<TQsSubItem *> rows = RowsOf(Project);
    if (rows.size() != Expected.size())
        return int(std::max(rows.size(), Expected.size()));
    int wrong = 0;
    for (size_t i = 0; i < rows.size(); ++i)
        if (!rows[i]->GetCalculated() || rows[i]->GetQuantity() != Expected[i])
            ++wrong;
    return wrong;
}

// Args: items, rows per sub-section, enciphered (0 or 1).
void BM_SaveBook(benchmark::State &State)
{
    const TBookKey key{int(State.range(0)), int(State.range(1))};
    const bool enciphered = State.range(2) != 0;
    std::vector<TQsSubItem *> rows;
    TQsCalcBookStats stats;
    auto document = BuiltBook(key, rows, &stats);
    const QString file = QDir(PrivateTempFolder()).filePath(QStringLiteral("book-save.qsf"));
    for (auto _ : State)
        if (!SaveAs(*document, file, enciphered))
            State.SkipWithError("save failed");
    State.counters["file_MB"] = double(QFile(file).size()) / (1024.0 * 1024.0);
    QFile::remove(file);
    ReportBook(State, key, stats);
    State.counters["us_per_item"] = benchmark::Counter(double(key.Items) / 1e6, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_OpenAndCalculateBook(benchmark::State &State)
{
    const TBookKey key{int(State.range(0)), int(State.range(1))};
    const bool enciphered = State.range(2) != 0;
    const TSavedBook *book = SavedBook(key);
    if (!book) {
        State.SkipWithError("the book could not be saved");
        return;
    }
    const QString file = enciphered ? book->EncipheredFile : book->PlainFile;
    double loadMs = 0;
    double calcMs = 0;
    double peakMB = 0;
    int wrong = 0;
    int iterations = 0;
    for (auto _ : State) {
        ForgetCalculatorPrograms();
        ResetPeakResident();
        const TClock::time_point start = TClock::now();
        auto document = std::make_unique<TQsDocument>();
        if (document->LoadFromFile(file) != dsOk) {
            State.SkipWithError("open failed");
            break;
        }
        const TClock::time_point loaded = TClock::now();
        TQsProject *project = document->GetProject();
        project->NotifyChange(project, ndDown);
        project->Calculate();
        const TClock::time_point calculated = TClock::now();
        State.SetIterationTime(std::chrono::duration<double>(calculated - start).count());
        peakMB = std::max(peakMB, PeakResidentMB());
        loadMs += MsSince(start, loaded);
        calcMs += MsSince(loaded, calculated);
        ++iterations;
        wrong = std::max(wrong, WrongQuantities(*project, book->Quantities));
        document.reset();
    }
    if (iterations == 0)
        return;
    ReportBook(State, key, book->Stats);
    State.counters["file_MB"] = double(QFile(file).size()) / (1024.0 * 1024.0);
    State.counters["load_ms"] = loadMs / iterations;
    State.counters["calc_ms"] = calcMs / iterations;
    State.counters["us_per_item"] = (loadMs + calcMs) * 1000.0 / iterations / key.Items;
    State.counters["peak_MB"] = peakMB;
    State.counters["wrong"] = wrong;
}

void BookArgs(benchmark::internal::Benchmark *Bench)
{
    Bench->ArgNames({"items", "rows_per_section", "enciphered"});
    for (const int items : {1000, 10000, 100000})
        for (const int rowsPerSection : {40, 1000, 10000})
            if (rowsPerSection <= items)
                for (const int enciphered : {0, 1})
                    Bench->Args({items, rowsPerSection, enciphered});
}

} // namespace

BENCHMARK(BM_SaveBook)->Apply(BookArgs)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenAndCalculateBook)->Apply(BookArgs)->UseManualTime()->Unit(benchmark::kMillisecond);
