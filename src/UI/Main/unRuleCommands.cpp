#include "unRuleCommands.h"

#include "fmCalcStyle.h"
#include "fmColorDefine.h"
#include "fmModiPrecisions.h"
#include "fmProject.h"
#include "fmSelectColor.h"
#include "fmSysPrecisions.h"
#include "fmMain.h"
#include "CorvexGrid.h"
#include "unQsCalcBookGrid.h"
#include "unGridCellColors.h"
#include "unQsProjectExports.h"
#include "unQsProjectWiring.h"

#include "UnQsColorList.h"
#include "gloQsConst.h"
#include "unMessageService.h"
#include "unQsPrecisionlist.h"
#include "unQsExpr.h"
#include "unQsProject.h"

#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QWidget>

namespace {

// The project calculated again from scratch, marked modified, and every view of its window
// showing the new results.
void RecalculateAndRefresh(TfrmProject &Window)
{
    TQsProject *project = Window.GetProject();
    if (!project)
        return;
    Window.RecalculateAll();
    project->SetModified(true);
    if (TQsProjectWiring *wiring = Window.Wiring())
        wiring->RefreshSummary();
}

} // namespace

void ProjectPrecisionsCommand(TfrmProject *Window, QWidget *Parent)
{
    TQsProject *project = Window ? Window->GetProject() : nullptr;
    if (!project || !project->GetPrecisionList())
        return;
    TfrmModiPrecisions dialog(Parent);
    dialog.SetPrecisionList(project->GetPrecisionList());
    if (dialog.exec() != mrYes)
        return;
    TQsPrecisionList::RulesChanged();
    RecalculateAndRefresh(*Window);
}

void SystemPrecisionsCommand(QWidget *Parent)
{
    TfrmSysPrecisions dialog(Parent);
    dialog.LoadFile(SystemPrecisionFile());
    dialog.exec();
}

bool ColorDefineCommand(QWidget *Parent)
{
    if (!GlobalColorList)
        return false;
    TfrmColorDefine dialog(Parent);
    dialog.LoadColorList(GlobalColorList);
    if (dialog.exec() != mrYes)
        return false;
    // The list reports a failed save itself; the rules in memory are in force either way.
    // A file that did not read at start is written over only when the user says so.
    const QString file = SystemDataFilePath(ColorDefineFileName);
    if (!GlobalColorList->LoadFailed()
        || ConfirmYesNo(QStringLiteral("颜色定义文件“%1”没有读出，当前的颜色规则不是它的内容。确定要用当前的规则覆盖它吗？").arg(file),
                        false))
        GlobalColorList->SaveToFile(file);
    // The rules' fonts size the rows of every grid that draws by them.
    ColorRulesChanged();
    for (QWidget *widget : QApplication::allWidgets())
        widget->update();
    return true;
}

void CalcStyleCommand(TfrmProject *Window, QWidget *Parent)
{
    TQsProject *project = Window ? Window->GetProject() : nullptr;
    if (!project)
        return;
    TfrmCalcStyle dialog(Parent);
    dialog.SetStyle(project->GetRemarkBracketStyle());
    if (dialog.exec() != QDialog::Accepted)
        return;
    // What the open editor holds is written in the old brackets: it is stored first and
    // carried with the rest.
    if (Window->cvgCalcBook->EditorMode())
        Window->cvgCalcBook->SetEditorMode(false);
    QList<TQsSubItem *> uncarried;
    if (!project->ChangeRemarkBracketStyle(dialog.Style(), &uncarried)) {
        if (!uncarried.isEmpty()) {
            const TRemarkSymbol brackets = RemarkSymbolOf(dialog.Style());
            ShowInformation(QStringLiteral("以下项目的注释中已有字符“%1”，改用“%2”作注释符号后注释会在那里结束，"
                                           "计算结果将改变，因此注释符号没有修改：\r")
                                .arg(brackets.Close, dialog.cbbStyle->currentText()) +
                            ItemLines(uncarried) + QStringLiteral("\r请先修改这些注释。"));
        }
        return;
    }
    RecalculateAndRefresh(*Window);
}

void GrabRuleDialogs(TfrmMain *Window, const std::function<void(const QString &Name)> &Grab)
{
    const QList<TfrmProject *> projects = Window->ProjectWindows();
    TQsProject *project = projects.isEmpty() ? nullptr : projects.first()->GetProject();
    if (project && project->GetPrecisionList()) {
        // The project's rules as the command shows them, on a copy.
        TQsPrecisionList shown;
        shown.Assign(project->GetPrecisionList());
        TfrmModiPrecisions dialog(Window);
        dialog.SetPrecisionList(&shown);
        dialog.show();
        Grab(QStringLiteral("precision-project.png"));
        dialog.hide();
    }
    {
        TfrmSysPrecisions dialog(Window);
        dialog.LoadFile(SystemPrecisionFile());
        dialog.show();
        Grab(QStringLiteral("precision-system.png"));
        dialog.hide();
    }
    if (GlobalColorList) {
        TfrmColorDefine dialog(Window);
        dialog.LoadColorList(GlobalColorList);
        dialog.show();
        dialog.cgColorDefine->SetRow(4);
        dialog.cgColorDefine->SetCol(2);
        dialog.cgColorDefine->SetTopRow(1);
        QCoreApplication::processEvents();
        Grab(QStringLiteral("colors.png"));
        TfrmSelectColor palette(&dialog);
        palette.SetColor(33023);
        palette.show();
        Grab(QStringLiteral("palette.png"));
        palette.hide();
        dialog.hide();
    }
    TfrmCalcStyle style(Window);
    style.SetStyle(project ? project->GetRemarkBracketStyle() : 2);
    style.show();
    Grab(QStringLiteral("calcstyle.png"));
    style.hide();
}
