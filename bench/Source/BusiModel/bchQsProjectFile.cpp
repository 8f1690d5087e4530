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

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QString>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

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

// Runs Work in a child process and hands back the bytes it sends: the benchmark's own heap
// never holds the large projects, so that every open starts as in a fresh process, not in
// a heap left in pieces by the project before it.
bool InChild(const std::function<QByteArray()> &Work, QByteArray &Answer)
{
    int fds[2];
    if (pipe(fds) != 0)
        return false;
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid < 0) {
        close(fds[0]);
        close(fds[1]);
        return false;
    }
    if (pid == 0) {
        close(fds[0]);
        const QByteArray answer = Work();
        for (qsizetype done = 0; done < answer.size();) {
            const ssize_t n = write(fds[1], answer.constData() + done, size_t(answer.size() - done));
            if (n <= 0)
                _exit(1);
            done += n;
        }
        _exit(0);
    }
    close(fds[1]);
    Answer.clear();
    char buffer[65536];
    for (ssize_t n; (n = read(fds[0], buffer, sizeof buffer)) > 0;)
        Answer.append(buffer, n);
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

template <class T>
QByteArray BytesOf(const T &Value)
{
    return QByteArray(reinterpret_cast<const char *>(&Value), sizeof Value);
}

template <class T>
bool ValueOf(const QByteArray &Bytes, T &Value, qsizetype At = 0)
{
    if (Bytes.size() < At + qsizetype(sizeof Value))
        return false;
    std::memcpy(&Value, Bytes.constData() + At, sizeof Value);
    return true;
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
    TSavedBook() = default;
    TSavedBook(TSavedBook &&) = default;
    ~TSavedBook()
    {
        for (const QString &file : {PlainFile, EncipheredFile})
            if (!file.isEmpty())
                QFile::remove(file);
    }
    QString PlainFile;
    QString EncipheredFile;
    std::vector<double> Quantities;
    TQsCalcBookStats Stats;
};

// The files of this process, removed when it ends.
QString BookFile(const QString &Name)
{
    return QDir(PrivateTempFolder()).filePath(QStringLiteral("bench-%1-%2").arg(QCoreApplication::applicationPid()).arg(Name));
}

QString BookFile(const TBookKey &Key, bool Enciphered)
{
    return BookFile(QStringLiteral("book-%1-%2%3.qsf").arg(Key.Items).arg(Key.RowsPerSection).arg(Enciphered ? "" : "-plain"));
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
    book.PlainFile = BookFile(Key, false);
    book.EncipheredFile = BookFile(Key, true);
    // Built, calculated and saved in a child: its statistics, then its quantities.
    QByteArray answer;
    const bool saved = InChild(
        [&] {
            std::vector<TQsSubItem *> rows;
            TQsCalcBookStats stats;
            auto document = BuiltBook(Key, rows, &stats);
            if (!SaveAs(*document, book.PlainFile, false) || !SaveAs(*document, book.EncipheredFile, true))
                return QByteArray();
            QByteArray bytes = BytesOf(stats);
            for (TQsSubItem *row : rows)
                bytes += BytesOf(row->GetCalculated() ? row->GetQuantity() : qQNaN());
            return bytes;
        },
        answer);
    if (!saved || !ValueOf(answer, book.Stats))
        return nullptr;
    for (qsizetype at = sizeof book.Stats; at + qsizetype(sizeof(double)) <= answer.size(); at += sizeof(double)) {
        double quantity = 0;
        ValueOf(answer, quantity, at);
        book.Quantities.push_back(quantity);
    }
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

// Args: items, rows per sub-section, enciphered (0 or 1). The book is built and saved in
// a child process: one save to warm up, then the mean of three.
void BM_SaveBook(benchmark::State &State)
{
    const TBookKey key{int(State.range(0)), int(State.range(1))};
    const bool enciphered = State.range(2) != 0;
    struct TSaved
    {
        bool Ok = false;
        double SaveMs = 0;
        double FileMB = 0;
        TQsCalcBookStats Stats;
    };
    constexpr int kSaves = 3;
    const QString file = BookFile(QStringLiteral("book-save.qsf"));
    for (auto _ : State) {
        QByteArray answer;
        TSaved saved;
        const bool ran = InChild(
            [&] {
                TSaved result;
                std::vector<TQsSubItem *> rows;
                auto document = BuiltBook(key, rows, &result.Stats);
                if (!SaveAs(*document, file, enciphered))
                    return BytesOf(result);
                const TClock::time_point start = TClock::now();
                for (int i = 0; i < kSaves; ++i)
                    if (!SaveAs(*document, file, enciphered))
                        return BytesOf(result);
                result.SaveMs = MsSince(start, TClock::now()) / kSaves;
                result.FileMB = double(QFile(file).size()) / (1024.0 * 1024.0);
                result.Ok = true;
                return BytesOf(result);
            },
            answer);
        QFile::remove(file);
        if (!ran || !ValueOf(answer, saved) || !saved.Ok) {
            State.SkipWithError("save failed");
            break;
        }
        State.SetIterationTime(saved.SaveMs / 1000.0);
        ReportBook(State, key, saved.Stats);
        State.counters["file_MB"] = saved.FileMB;
        State.counters["us_per_item"] = saved.SaveMs * 1000.0 / key.Items;
    }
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
    struct TOpened
    {
        bool Ok = false;
        double LoadMs = 0;
        double CalcMs = 0;
        double PeakMB = 0;
        int Wrong = 0;
    };
    double loadMs = 0;
    double calcMs = 0;
    double peakMB = 0;
    int wrong = 0;
    int iterations = 0;
    for (auto _ : State) {
        QByteArray answer;
        TOpened opened;
        const bool ran = InChild(
            [&] {
                TOpened result;
                ForgetCalculatorPrograms();
                ResetPeakResident();
                const TClock::time_point start = TClock::now();
                auto document = std::make_unique<TQsDocument>();
                if (document->LoadFromFile(file) != dsOk)
                    return BytesOf(result);
                const TClock::time_point loaded = TClock::now();
                TQsProject *project = document->GetProject();
                project->NotifyChange(project, ndDown);
                project->Calculate();
                const TClock::time_point calculated = TClock::now();
                result.PeakMB = PeakResidentMB();
                result.LoadMs = MsSince(start, loaded);
                result.CalcMs = MsSince(loaded, calculated);
                result.Wrong = WrongQuantities(*project, book->Quantities);
                result.Ok = true;
                // The process ends here: freeing the project is not part of opening it.
                return BytesOf(result);
            },
            answer);
        if (!ran || !ValueOf(answer, opened) || !opened.Ok) {
            State.SkipWithError("open failed");
            break;
        }
        State.SetIterationTime((opened.LoadMs + opened.CalcMs) / 1000.0);
        peakMB = std::max(peakMB, opened.PeakMB);
        loadMs += opened.LoadMs;
        calcMs += opened.CalcMs;
        wrong = std::max(wrong, opened.Wrong);
        ++iterations;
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

BENCHMARK(BM_SaveBook)->Apply(BookArgs)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenAndCalculateBook)->Apply(BookArgs)->UseManualTime()->Unit(benchmark::kMillisecond);
