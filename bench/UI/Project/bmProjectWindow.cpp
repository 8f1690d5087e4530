// The project window's two figures on a project of 10 sub-sections of 10,000 quota items
// each, written once per run into a private temporary folder:
//   OpenIntoWindow      the file read, the window built and its first screen painted;
//   KeyToRepaint        one key pressed in the expression editor of an item of a shown
//                       10,000-item sub-section, through the window: the write, the
//                       project's calculation of what changed, the item's rows made again,
//                       the grid told and its visible part repainted;
//   ExprKeystroke       the model's part of it alone: the write of the expression and the
//                       calculation.

#include "fmProject.h"
#include "tstQsItemTree.h"
#include "unQsCalcBookGrid.h"
#include "unQsCalcExprBookDataView.h"
#include "unBusiEnvInitial.h"
#include "unMessageService.h"
#include "unQsDocument.h"
#include "unQsProject.h"
#include "unQsSubItem.h"
#include "unQsSubSection.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTemporaryDir>

#include "qsBenchApp.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace {

QApplication &App()
{
    return BenchApp("UIProjectBench");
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

void SendKey(QWidget *Target, int Key, const QString &Text = QString())
{
    QKeyEvent press(QEvent::KeyPress, Key, Qt::NoModifier, Text);
    QApplication::sendEvent(Target, &press);
    QKeyEvent release(QEvent::KeyRelease, Key, Qt::NoModifier, Text);
    QApplication::sendEvent(Target, &release);
}

void KeyToRepaint(benchmark::State &state)
{
    QApplication &app = App();
    TScriptedMessageService messages;
    const QString file = ProjectFile();
    auto window = std::make_unique<TfrmProject>();
    window->resize(1400, 900);
    window->show();
    if (file.isEmpty() || !window->OpenFile(file)) {
        state.SkipWithError("the project file did not open");
        return;
    }
    TQsSubSection *section = QsItemTree::Sections(*window->GetProject())->Section(4);
    window->ShowSubSection(section);
    TQsSubItem *item = section->Row(kItemsPerSection / 2);
    TQsCalcBookGrid *grid = window->cvgCalcBook;
    int exprCol = -1;
    for (int c = 0; c < grid->ColCount(); ++c)
        if (grid->FieldOfCol(c) == u"ExprNotain")
            exprCol = c;
    grid->setFocus();
    grid->SetCol(exprCol);
    grid->SetRow(grid->DataRowToRow(window->CalcBookView()->FirstExprRowIndex(item)));
    SendKey(grid, Qt::Key_F2);
    app.processEvents();
    QLineEdit *editor = grid->InplaceEditor();
    if (!editor || !editor->isVisible()) {
        state.SkipWithError("the expression editor did not open");
        return;
    }
    // After the first number, so every text calculates.
    editor->setCursorPosition(4);
    int n = 0;
    for (auto _ : state) {
        // A digit typed, then taken back with Backspace: one key each time.
        if (n % 2 == 0)
            SendKey(grid->InplaceEditor(), 0, QString(QChar(u'1' + (n / 2) % 9)));
        else
            SendKey(grid->InplaceEditor(), Qt::Key_Backspace);
        ++n;
        grid->viewport()->repaint();
        benchmark::DoNotOptimize(item->GetQuantity());
    }
    state.counters["rows"] = window->CalcBookView()->GetRowCount();
    state.counters["items"] = kSections * kItemsPerSection;
    if (item->StoredCalcExpression().size() < 5)
        state.SkipWithError("the keys did not reach the item");
}
BENCHMARK(KeyToRepaint)->Unit(benchmark::kMillisecond);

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
