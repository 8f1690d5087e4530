// The project window's two figures on a project of 10 sub-sections of 10,000 quota items
// each, written once per run into a private temporary folder:
//   OpenIntoWindow      the file read, the window built and its first screen painted;
//   ExprKeystroke       one keystroke's write of an expression into an item of a
//                       10,000-item sub-section and the project's calculation of what it
//                       changed.

#include "fmProject.h"
#include "tstQsItemTree.h"
#include "unBusiEnvInitial.h"
#include "unMessageService.h"
#include "unQsDocument.h"
#include "unQsProject.h"
#include "unQsSubItem.h"
#include "unQsSubSection.h"

#include <QApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

QApplication &App()
{
    static int argc = 1;
    static char name[] = "UIProjectBench";
    static char *argv[] = {name, nullptr};
    static std::unique_ptr<QApplication> app = [] {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        return std::make_unique<QApplication>(argc, argv);
    }();
    return *app;
}

constexpr int kSections = 10;
constexpr int kItemsPerSection = 10000;

const QString &ProjectFile()
{
    static QTemporaryDir dir;
    static const QString path = [] {
        QsItemTree::StartItemCalculation();
        TQsDocument doc;
        TQsProject *project = doc.GetProject();
        project->SetName(QStringLiteral("大项目"));
        for (int s = 0; s < kSections; ++s) {
            TQsSubSection *section = QsItemTree::AddSection(*project, QStringLiteral("分部%1").arg(s + 1));
            for (int i = 0; i < kItemsPerSection; ++i)
                QsItemTree::AddQuota(section, QStringLiteral("定额子目%1").arg(i),
                                     QStringLiteral("%1.5*2.4*(3+%2)[长×宽×高]").arg(i % 97).arg(s));
        }
        QsItemTree::Recalculate(*project);
        const QString file = dir.path() + QStringLiteral("/大项目.qsf");
        int notSaved = 1;
        doc.Save(file, notSaved);
        return notSaved == 0 ? file : QString();
    }();
    return path;
}

void OpenIntoWindow(benchmark::State &state)
{
    QApplication &app = App();
    TScriptedMessageService messages;
    const QString file = ProjectFile();
    if (file.isEmpty()) {
        state.SkipWithError("the project file could not be written");
        return;
    }
    for (auto _ : state) {
        auto window = std::make_unique<TfrmProject>();
        window->resize(1400, 900);
        window->show();
        if (!window->OpenFile(file)) {
            state.SkipWithError("the project file did not open");
            return;
        }
        window->repaint();
        app.processEvents();
        benchmark::DoNotOptimize(window->ShownSubSection());
        state.PauseTiming();
        window.reset();
        state.ResumeTiming();
    }
    state.counters["items"] = kSections * kItemsPerSection;
}
BENCHMARK(OpenIntoWindow)->Unit(benchmark::kMillisecond)->Iterations(3);

void ExprKeystroke(benchmark::State &state)
{
    App();
    TScriptedMessageService messages;
    const QString file = ProjectFile();
    TQsDocument doc;
    if (file.isEmpty() || doc.LoadFromFile(file) != 0) {
        state.SkipWithError("the project file did not open");
        return;
    }
    TQsProject *project = doc.GetProject();
    TQsSubSection *section = QsItemTree::Sections(*project)->Section(4);
    TQsSubItem *item = section->Row(kItemsPerSection / 2);
    project->Calculate();
    // Every row calculates (the remark is in the project's default square brackets), so a
    // keystroke calculates only what it changed.
    int waiting = 0;
    for (int s = 0; s < kSections; ++s) {
        TQsSubSection *each = QsItemTree::Sections(*project)->Section(s);
        for (int i = 0; i < each->Count(); ++i)
            waiting += each->Row(i)->GetCalculated() ? 0 : 1;
    }
    state.counters["waiting"] = waiting;
    QString text = QStringLiteral("2.5*3");
    int n = 0;
    for (auto _ : state) {
        // One more digit typed at the end, as the live path writes it.
        text += QChar(u'0' + (n++ % 10));
        if (text.size() > 40)
            text = QStringLiteral("2.5*3");
        item->SetCalcExpression(text);
        project->SetModified(true);
        project->Calculate();
        benchmark::DoNotOptimize(item->GetQuantity());
    }
}
BENCHMARK(ExprKeystroke)->Unit(benchmark::kMicrosecond);

} // namespace
