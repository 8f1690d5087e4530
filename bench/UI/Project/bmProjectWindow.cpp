// The project window's two figures on a project of 10 sub-sections of 10,000 quota items
// each, written once per run into a private temporary folder:
//   OpenIntoWindow      the file read, the window built and its first screen painted;
//   KeyToRepaint        one key pressed in the expression editor of an item of a shown
//                       10,000-item sub-section, through the window: the write, the
//                       project's calculation of what changed, the item's rows made again,
//                       the grid told and its visible part repainted;
//   ExprKeystroke       the model's part of it alone: the write of the expression and the
//                       calculation;
//   BookScroll          a page of the shown 10,000-item sub-section's book further on each
//                       frame, painted, under the shipped colour rules: 0 with rows of the
//                       columns' fonts alone (as the grid measured them before the rules'
//                       fonts), 1 with rows holding the rules' fonts too, 2 the same with the
//                       quotas' rule in 黑体 16 (taller rows);
//   PasteToRepaint      Ctrl+V of 100,000 characters copied from a spreadsheet's column into
//                       the same open expression editor, through the window to the repaint:
//                       the text through the key rules, the write, the calculation, the
//                       item's rows made again (some 4,000 of them) and the grid repainted.

#include "fmProject.h"
#include "tstQsItemTree.h"
#include "unQsCalcBookGrid.h"
#include "unQsCalcExprBookDataView.h"
#include "UnQsColorList.h"
#include "unBusiEnvInitial.h"
#include "unMessageService.h"
#include "unQsDocument.h"
#include "unQsProject.h"
#include "unQsSubItem.h"
#include "unQsSubSection.h"

#include <QApplication>
#include <QClipboard>
#include <QImage>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTemporaryDir>

#include "qsBenchApp.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <utility>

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

// The project in a window showing its fifth sub-section; the item in the middle of it and
// the grid column of the expressions.
struct TShownItem
{
    std::unique_ptr<TfrmProject> Window;
    TQsSubSection *Section = nullptr;
    TQsSubItem *Item = nullptr;
    int ExprCol = -1;

    // The item's expression editor opened with F2; null when it did not open.
    QLineEdit *OpenEditor() const;
};

QLineEdit *TShownItem::OpenEditor() const
{
    TQsCalcBookGrid *grid = Window->cvgCalcBook;
    grid->setFocus();
    grid->SetCol(ExprCol);
    grid->SetRow(grid->DataRowToRow(Window->CalcBookView()->FirstExprRowIndex(Item)));
    SendKey(grid, Qt::Key_F2);
    QApplication::processEvents();
    QLineEdit *editor = grid->InplaceEditor();
    return editor && editor->isVisible() ? editor : nullptr;
}

bool ShowMiddleItem(benchmark::State &state, TShownItem &Shown)
{
    const QString file = ProjectFile();
    Shown.Window = std::make_unique<TfrmProject>();
    Shown.Window->resize(1400, 900);
    Shown.Window->show();
    if (file.isEmpty() || !Shown.Window->OpenFile(file)) {
        state.SkipWithError("the project file did not open");
        return false;
    }
    Shown.Section = QsItemTree::Sections(*Shown.Window->GetProject())->Section(4);
    Shown.Window->ShowSubSection(Shown.Section);
    Shown.Item = Shown.Section->Row(kItemsPerSection / 2);
    TQsCalcBookGrid *grid = Shown.Window->cvgCalcBook;
    for (int c = 0; c < grid->ColCount(); ++c)
        if (grid->FieldOfCol(c) == u"ExprNotain")
            Shown.ExprCol = c;
    return true;
}

void KeyToRepaint(benchmark::State &state)
{
    App();
    TScriptedMessageService messages;
    TShownItem shown;
    if (!ShowMiddleItem(state, shown))
        return;
    TfrmProject *window = shown.Window.get();
    TQsSubItem *item = shown.Item;
    TQsCalcBookGrid *grid = window->cvgCalcBook;
    QLineEdit *editor = shown.OpenEditor();
    if (!editor) {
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

void BookScroll(benchmark::State &state)
{
    App();
    TScriptedMessageService messages;
    TQsColorList rules;
    if (rules.LoadDefineFile(QStringLiteral(QS_SOURCE_DIR "/data/系统数据/ColorDefine.xml")) != 0) {
        state.SkipWithError("the shipped colour rules did not read");
        return;
    }
    if (state.range(0) == 2)
        rules.FindByName(ColorKind::Quota)
            ->GetRule()
            ->SetValue(QStringLiteral("BGC=16777215;FGC=0;FtStyle=[];FtName=黑体;FtSize=16;"));
    TQsColorList *const previous = std::exchange(GlobalColorList, &rules);
    {
        TShownItem shown;
        if (!ShowMiddleItem(state, shown)) {
            GlobalColorList = previous;
            return;
        }
        TQsCalcBookGrid *grid = shown.Window->cvgCalcBook;
        if (state.range(0) == 0)
            grid->OnGetRowFontKey = nullptr;
        grid->FontsChanged();
        grid->SetTopRow(grid->FixedRows());
        QImage screen(grid->viewport()->size(), QImage::Format_ARGB32_Premultiplied);
        const int last = grid->MaxTopLeft().Y;
        for (auto _ : state) {
            const int next = grid->TopRow() + std::max(1, grid->VisibleRowCount());
            grid->SetTopRow(next > last ? grid->FixedRows() : next);
            grid->viewport()->render(&screen);
        }
        state.counters["rows"] = grid->RowCount();
        int tallest = 0;
        for (int row = grid->TopRow(); row < grid->TopRow() + grid->VisibleRowCount(); ++row)
            tallest = std::max(tallest, grid->GetRowHeights(row));
        state.counters["row_px"] = tallest;
    }
    GlobalColorList = previous;
}
BENCHMARK(BookScroll)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

// A long expression of one line, as a copy from another program puts it on the clipboard.
QString LongExpression(int Length)
{
    QString text;
    for (int i = 0; text.size() < Length - 8; ++i)
        text += QStringLiteral("+%1.25").arg(i % 1000);
    text += QLatin1Char('+') + QString(Length - text.size() - 1, QLatin1Char('0'));
    return text;
}

void PasteToRepaint(benchmark::State &state)
{
    App();
    TScriptedMessageService messages;
    TShownItem shown;
    if (!ShowMiddleItem(state, shown))
        return;
    TfrmProject *window = shown.Window.get();
    TQsSubSection *section = shown.Section;
    TQsSubItem *item = shown.Item;
    const QString original = item->StoredCalcExpression();
    TQsCalcBookGrid *grid = window->cvgCalcBook;
    const QString pasted = LongExpression(int(state.range(0)));
    QGuiApplication::clipboard()->setText(pasted);
    qsizetype stored = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // The item as it was, and its editor open at the end of its first line.
        if (grid->EditorMode())
            grid->SetEditorMode(false);
        item->SetCalcExpression(original);
        window->GetProject()->Calculate();
        window->ShowSubSection(section);
        QLineEdit *editor = shown.OpenEditor();
        if (!editor) {
            state.SkipWithError("the expression editor did not open");
            return;
        }
        editor->setCursorPosition(int(editor->text().size()));
        state.ResumeTiming();
        QKeyEvent press(QEvent::KeyPress, Qt::Key_V, Qt::ControlModifier);
        QApplication::sendEvent(grid->InplaceEditor(), &press);
        grid->viewport()->repaint();
        stored = item->StoredCalcExpression().size();
        benchmark::DoNotOptimize(item->GetQuantity());
    }
    state.counters["pasted"] = double(pasted.size());
    state.counters["rows"] = window->CalcBookView()->GetRowCount();
    if (stored < qsizetype(state.range(0)) / 2 || !messages.Shown().isEmpty())
        state.SkipWithError("the paste did not reach the item");
}
BENCHMARK(PasteToRepaint)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(5);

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
