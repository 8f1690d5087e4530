// The program's start-up as the entry block runs it, from the units' initialisation to the
// main window's first show (its first paint and its first-show work done), with the shipped
// data: without a project, and with the sample project named on the command line. Each
// case reports the time per start-up and the peak resident size of the process
// (peak_RSS_MB). The shut-down after each start-up is not timed.
//
//   build/bench/StartupBench     (offscreen; the data of build/bin unless QS_PROGRAM_FOLDER)
#include "fmMain.h"
#include "fmSplash.h"
#include "unAppStartup.h"
#include "unQsApplication.h"

#include "qsBenchMain.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

// The application, a private temporary folder (no auto-save files of a real run are seen)
// and the shipped data beside the programs.
QApplication &App()
{
    static int argc = 1;
    static char name[] = "StartupBench";
    static char *argv[] = {name, nullptr};
    static QTemporaryDir temp;
    static std::unique_ptr<QApplication> app = [] {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        qputenv("TMPDIR", QFile::encodeName(temp.path()));
        auto application = std::make_unique<TQsApplication>(argc, argv);
        // A copy of the shipped data, so that the recent list of a run stays its own.
        QString shipped = qEnvironmentVariable("QS_PROGRAM_FOLDER");
        if (shipped.isEmpty())
            shipped = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("../bin"));
        const QString copy = temp.filePath(QStringLiteral("program"));
        QDirIterator it(shipped, QDir::AllEntries | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            const QString target = copy + u'/' + QDir(shipped).relativeFilePath(path);
            if (it.fileInfo().isDir())
                QDir().mkpath(target);
            else if (!it.fileInfo().isExecutable())
                QFile::copy(path, target);
        }
        qputenv("QS_PROGRAM_FOLDER", QFile::encodeName(copy));
        return application;
    }();
    static const bool ends = (AtBenchEnd([] { app.reset(); }), true);
    Q_UNUSED(ends);
    return *app;
}

double PeakResidentMB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
    return 0;
}

// One start-up: units, splash, main window, first show. Returns the window, shown.
std::unique_ptr<TfrmMain> StartUp(const QStringList &arguments)
{
    InitProgramUnits();
    auto splash = std::make_unique<TfrmSplash>();
    splash->show();
    splash->SetMessage(StartUpText());
    auto window = std::make_unique<TfrmMain>(arguments);
    window->InitMainWindow();
    splash->SetMessage(QStringLiteral("正在检测软件版本更新信息..."));
    splash.reset();
    window->resize(1280, 800);
    window->show();
    while (window->FirstShowPending())
        QCoreApplication::processEvents();
    window->repaint();
    return window;
}

void ShutDown(std::unique_ptr<TfrmMain> window)
{
    window.reset();
    FreeProgramUnits();
    QCoreApplication::processEvents();
}

void Run(benchmark::State &state, const QStringList &arguments)
{
    App();
    for (auto _ : state) {
        std::unique_ptr<TfrmMain> window = StartUp(arguments);
        state.PauseTiming();
        ShutDown(std::move(window));
        state.ResumeTiming();
    }
    state.counters["peak_RSS_MB"] = PeakResidentMB();
}

void BM_StartUpToFirstShow(benchmark::State &state)
{
    Run(state, {});
}

void BM_StartUpWithTheSampleProject(benchmark::State &state)
{
    App();
    const QString sample = QDir(qEnvironmentVariable("QS_PROGRAM_FOLDER")).filePath(QStringLiteral("工程文件/示例工程.qsf"));
    Run(state, {sample});
}

} // namespace

BENCHMARK(BM_StartUpToFirstShow)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_StartUpWithTheSampleProject)->Unit(benchmark::kMillisecond)->MinTime(2.0);
