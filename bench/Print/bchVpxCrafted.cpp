// Crafted report files: a few megabytes that claim a payload of up to the format's bound and
// hold, within every bound of an element and a page, as much as the readers must take: the
// largest pictures on every page, the longest texts, the most items, the most pages. Each is
// read by the loader whole (loader_*) and by the reader's window, slice by slice from its
// event loop (reader_*): the time, the peak resident size of the process meanwhile and
// whether the file was read or refused, with the message.
//   QT_QPA_PLATFORM=offscreen build/bench/VpxCraftedBench --benchmark_filter='Loader.*/0'
// Run one benchmark a process: peak_RSS_MB is the process's peak, the crafting of the file
// (which holds one page's pieces at a time) included.

#include "fmVistrel.h"
#include "qsBenchApp.h"
#include "unMessageService.h"
#include "unQsPreparedReport.h"
#include "unQsVpxFormat.h"
#include "unQsVpxLoader.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <zlib.h>

#include <sys/resource.h>

#include <limits>

namespace {

const char *const kKinds[] = {"pictures", "texts", "items", "pages"};

// What repeats to fill a page of each kind, and how many times a page holds it.
struct TCraft
{
    QByteArray Piece;
    int PerPage;
};

TCraft Craft(int Kind)
{
    switch (Kind) {
    case 0: {
        QByteArray picture = "<i type=\"png\" x=\"0\" y=\"0\" w=\"10\" h=\"10\">";
        picture += QByteArray(QsVpxMaxImageBytes, '\0').toBase64();
        return {picture + "</i>\n", int(QsVpxMaxPageImageBytes / QsVpxMaxImageBytes)};
    }
    case 1:
        return {"<t x=\"0\" y=\"0\" w=\"1\" h=\"1\" f=\"0\" ha=\"0\" va=\"0\" wrap=\"0\" fc=\"#ff000000\" bg=\"\" frame=\"0\" fw=\"1\">"
                    + QByteArray(QsVpxMaxTextLength, 'a') + "</t>\n",
                int(QsVpxMaxPageText / QsVpxMaxTextLength)};
    case 2:
        return {"<l x1=\"0\" y1=\"0\" x2=\"1\" y2=\"1\" w=\"1\" c=\"#ff000000\"/>\n", QsVpxMaxItemsPerPage};
    default:
        return {QByteArray(), 0};
    }
}

// The crafted file of Kind, deflated as it is made: pages up to the payload's bound or the
// pages' bound, whichever comes first.
QString CraftedFile(int Kind, QTemporaryDir &Dir, double &PayloadMB)
{
    const QString path = Dir.filePath(QStringLiteral("%1.vpx").arg(QLatin1String(kKinds[Kind])));
    const TCraft craft = Craft(Kind);
    const QByteArray head = "<vpx version=\"1\"><fonts><f id=\"0\" name=\"宋体\" size=\"9\" style=\"0\"/></fonts>\n";
    const QByteArray pageHead = "<page w=\"100\" h=\"100\" paper=\"A4\" orient=\"0\">\n";
    const QByteArray pageTail = "</page>\n";
    const QByteArray tail = "</vpx>";
    const qint64 page = pageHead.size() + qint64(craft.Piece.size()) * craft.PerPage + pageTail.size();
    const qint64 pages = std::min<qint64>(QsVpxMaxPages, (qint64(QsVpxMaxPayload) - head.size() - tail.size()) / page);
    const qint64 payload = head.size() + pages * page + tail.size();
    PayloadMB = double(payload) / (1024.0 * 1024.0);
    QByteArray file(QsVpxMagic, 6);
    file.append(char(QsVpxVersion));
    for (int i = 0; i < 4; ++i)
        file.append(char(quint32(payload) >> (8 * i)));
    z_stream z{};
    deflateInit(&z, 9);
    QByteArray out(1 << 20, Qt::Uninitialized);
    const auto put = [&](const QByteArray &Bytes, int Flush) {
        z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(Bytes.constData()));
        z.avail_in = uInt(Bytes.size());
        do {
            z.next_out = reinterpret_cast<Bytef *>(out.data());
            z.avail_out = uInt(out.size());
            deflate(&z, Flush);
            file.append(out.constData(), out.size() - qsizetype(z.avail_out));
        } while (z.avail_out == 0);
    };
    put(head, Z_NO_FLUSH);
    for (qint64 p = 0; p < pages; ++p) {
        put(pageHead, Z_NO_FLUSH);
        for (int i = 0; i < craft.PerPage; ++i)
            put(craft.Piece, Z_NO_FLUSH);
        put(pageTail, Z_NO_FLUSH);
    }
    put(tail, Z_FINISH);
    deflateEnd(&z);
    QFile f(path);
    if (f.open(QIODevice::WriteOnly))
        f.write(file);
    return path;
}

QString FileOf(benchmark::State &State, double &PayloadMB)
{
    static QTemporaryDir dir;
    static QString paths[4];
    static double payloads[4];
    const int kind = int(State.range(0));
    if (paths[kind].isEmpty())
        paths[kind] = CraftedFile(kind, dir, payloads[kind]);
    PayloadMB = payloads[kind];
    return paths[kind];
}

void Report(benchmark::State &State, const QString &Path, double PayloadMB, bool Read, const QString &Message)
{
    State.SetLabel(QStringLiteral("%1: %2").arg(QLatin1String(kKinds[State.range(0)]), Read ? QStringLiteral("read") : Message)
                       .toStdString());
    State.counters["read"] = Read ? 1 : 0;
    State.counters["file_MB"] = double(QFileInfo(Path).size()) / (1024.0 * 1024.0);
    State.counters["payload_MB"] = PayloadMB;
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    State.counters["peak_RSS_MB"] = double(usage.ru_maxrss) / 1024.0;
}

// The loader reads the whole file, as the reader's window does when End is pressed.
void BM_LoaderReadsACraftedFile(benchmark::State &State)
{
    double payload = 0;
    const QString path = FileOf(State, payload);
    bool read = false;
    QString error;
    for (auto _ : State) {
        TQsPreparedReport report;
        TQsVpxLoader loader;
        read = loader.Open(path, report, error) && loader.ReadPages(std::numeric_limits<int>::max(), error);
        benchmark::DoNotOptimize(report.PageCount());
    }
    Report(State, path, payload, read, error);
}

// The reader's window opens the file and reads it slice by slice from its event loop; a
// refusal is the message it shows.
void BM_ReaderOpensACraftedFile(benchmark::State &State)
{
    double payload = 0;
    const QString path = FileOf(State, payload);
    BenchApp("VpxCraftedBench");
    static QTemporaryDir home;
    qputenv("XDG_DATA_HOME", QFile::encodeName(home.path()));
    static const bool setUp = (SetUpReaderApplication(), true);
    (void)setUp;
    TScriptedMessageService messages;
    bool read = false;
    for (auto _ : State) {
        messages.Clear();
        TfrmVistrel window;
        window.resize(1366, 768);
        window.show();
        window.OpenReportFile(path);
        while (window.Loading())
            QApplication::processEvents(QEventLoop::AllEvents, 50);
        read = messages.Shown().isEmpty();
        benchmark::DoNotOptimize(window.Report().PageCount());
    }
    Report(State, path, payload, read, messages.Texts().join(u'|'));
}

} // namespace

BENCHMARK(BM_LoaderReadsACraftedFile)->DenseRange(0, 3)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_ReaderOpensACraftedFile)->DenseRange(0, 3)->Unit(benchmark::kMillisecond)->Iterations(1);
