// The searches of the library search frame over a library of 50,000 quota items in one
// specialty, from a warm start (the database open, the statement pages cached): the pinyin
// index with its result list, the field search in each text match and a number match with
// its row count, and a catalogue node. Each iteration is one search as the user starts it.
// The first search of a specialty, which reads its items into memory, is timed apart.

#include "frSearch.h"
#include "unLibraryDataSet.h"
#include "unUniDACDB.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QListWidget>
#include <QProcess>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTreeWidget>

#include "qsBenchApp.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>

namespace {

QApplication &App()
{
    return BenchApp("UILibraryBench");
}

const char kItemsOfChapter[] =
    R"(SELECT * FROM "QuotaList" WHERE "SectionCode" STARTING WITH ? AND "Spec" = ? ORDER BY "SNo")";

// The library file, built once per run the way the build makes the shipped ones.
QString LargeLibrary()
{
    static QTemporaryDir folder;
    static const QString file = [] {
        const QString output = folder.path() + QStringLiteral("/清单定额数据库.FDB");
        const QString source = QString::fromUtf8(QS_SOURCE_DIR);
        QProcess cmake;
        cmake.setProcessChannelMode(QProcess::MergedChannels);
        cmake.start(QStandardPaths::findExecutable(QStringLiteral("cmake")),
                    {QStringLiteral("-DQS_DB_OUTPUT=") + output,
                     QStringLiteral("-DQS_DB_SCRIPTS=") + source + QStringLiteral("/data/清单定额库/源/LibrarySchema.sql|")
                         + QString::fromUtf8(QS_BENCH_LIBRARY_SQL),
                     QStringLiteral("-DQS_DB_WORK=") + folder.path() + QStringLiteral("/work"), QStringLiteral("-DQS_DB_READ_ONLY=ON"),
                     QStringLiteral("-P"), source + QStringLiteral("/cmake/QsDatabases.cmake")});
        cmake.waitForFinished(600000);
        if (cmake.exitCode() != 0 || !QFileInfo(output).isFile()) {
            std::fprintf(stderr, "building the library failed:\n%s\n", cmake.readAll().constData());
            return QString();
        }
        return output;
    }();
    return file;
}

// A shown search frame over the building quotas with the fields the navigator registers
// and a price.
struct TBenchFrame
{
    TBenchFrame()
    {
        TUniDACDB *db = GetUniDACFactory()->GetDB(LargeLibrary());
        if (!db)
            return;
        Frame.SetConnection(db);
        Frame.LoadCatalogue(QStringLiteral("Section"), QStringLiteral("SectionCode"), QStringLiteral("建筑工程"),
                            QStringLiteral("SectionName"));
        Frame.OpenSearch(QStringLiteral("QuotaList"), QStringLiteral("SectionCode"), QString::fromUtf8(kItemsOfChapter),
                         {QStringLiteral("01"), QStringLiteral("建筑工程")}, QStringLiteral("Name"), QStringLiteral("Spell"),
                         QStringLiteral("SNo"));
        Frame.AddSearchField(QStringLiteral("No"), QStringLiteral("编号"), QMetaType::QString);
        Frame.AddSearchField(QStringLiteral("Name"), QStringLiteral("名称"), QMetaType::QString);
        Frame.AddSearchField(QStringLiteral("Price"), QStringLiteral("单价"), QMetaType::Double);
        Frame.resize(320, 600);
        Frame.show();
        // The first search of a session reads the items into memory; the searches timed
        // here come after it (FieldSearch from cold times that read).
        Frame.Pages()->setCurrentIndex(1);
        Frame.IndexEdit()->setText(QStringLiteral("ZZZ"));
        Frame.Pages()->setCurrentIndex(0);
        Ready = true;
    }

    QApplication &Application = App();   // before the frame: widgets need it
    bool Ready = false;
    TframSearch Frame;
};

TBenchFrame &Bench()
{
    static TBenchFrame bench;
    return bench;
}

void Pinyin(benchmark::State &state, const char *initials)
{
    TBenchFrame &bench = Bench();
    if (!bench.Ready) {
        state.SkipWithError("no library");
        return;
    }
    bench.Frame.Pages()->setCurrentIndex(1);
    int found = 0;
    for (auto _ : state) {
        // Each new text is one search: a text alternating with the one asked for.
        bench.Frame.IndexEdit()->setText(QStringLiteral("ZZZ"));
        bench.Frame.IndexEdit()->setText(QString::fromLatin1(initials));
        found = bench.Frame.IndexList()->count();
    }
    state.counters["found"] = found;
    // Every iteration runs two searches; the figure is per search.
    state.SetItemsProcessed(state.iterations() * 2);
}

// fromCold: each search is the first after the library opened, which reads the items of the
// specialty into memory before it searches them.
void FieldSearch(benchmark::State &state, const char *field, TTextMatch match, const char *text, bool fromCold = false)
{
    TBenchFrame &bench = Bench();
    if (!bench.Ready) {
        state.SkipWithError("no library");
        return;
    }
    bench.Frame.Pages()->setCurrentIndex(2);
    bench.Frame.FieldBox()->setCurrentText(QString::fromUtf8(field));
    bench.Frame.SetTextMatch(match);
    bench.Frame.FilterEdit()->setText(QString::fromUtf8(text));
    int found = 0;
    for (auto _ : state) {
        if (fromCold)
            bench.Frame.DropSearchRows();
        bench.Frame.btnSearchClick();
        found = bench.Frame.SearchDataSet()->FetchedCount();
    }
    state.counters["found"] = found;
    state.SetItemsProcessed(state.iterations());
}

void NumberSearch(benchmark::State &state)
{
    TBenchFrame &bench = Bench();
    if (!bench.Ready) {
        state.SkipWithError("no library");
        return;
    }
    bench.Frame.Pages()->setCurrentIndex(2);
    bench.Frame.FieldBox()->setCurrentText(QStringLiteral("单价"));
    bench.Frame.SetNumberMatch(TNumberMatch::Greater);
    bench.Frame.FilterEdit()->setText(QStringLiteral("990"));
    int found = 0;
    for (auto _ : state) {
        bench.Frame.btnSearchClick();
        found = bench.Frame.SearchDataSet()->FetchedCount();
    }
    state.counters["found"] = found;
    state.SetItemsProcessed(state.iterations());
}

void CatalogueNode(benchmark::State &state)
{
    TBenchFrame &bench = Bench();
    if (!bench.Ready) {
        state.SkipWithError("no library");
        return;
    }
    QTreeWidget *tree = bench.Frame.CatalogueTree();
    QTreeWidgetItem *first = tree->topLevelItem(0)->child(0);
    QTreeWidgetItem *second = tree->topLevelItem(25)->child(5);
    for (auto _ : state) {
        tree->setCurrentItem(first);
        tree->setCurrentItem(second);
    }
    state.counters["shown"] = bench.Frame.SearchDataSet()->FetchedCount();
    state.SetItemsProcessed(state.iterations() * 2);
}

BENCHMARK_CAPTURE(Pinyin, HNT_about_3700_rows, "HNT")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Pinyin, HNTGJ_about_100_rows, "HNTGJ")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(FieldSearch, Name_contains_two_words, "名称", TTextMatch::Contains, "混凝土 钢筋")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(FieldSearch, Name_contains_one_word, "名称", TTextMatch::Contains, "防水")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(FieldSearch, Name_starts_with, "名称", TTextMatch::StartsWith, "混凝土钢筋")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(FieldSearch, No_exact, "编号", TTextMatch::Exact, "B250-50")->Unit(benchmark::kMillisecond);
BENCHMARK(NumberSearch)->Unit(benchmark::kMillisecond);
BENCHMARK(CatalogueNode)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(FieldSearch, First_search_name_contains_one_word, "名称", TTextMatch::Contains, "防水", true)
    ->Unit(benchmark::kMillisecond);

} // namespace
