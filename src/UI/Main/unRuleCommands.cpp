#include "unRuleCommands.h"

#include "fmCalcStyle.h"
#include "fmColorDefine.h"
#include "fmModiPrecisions.h"
#include "fmProject.h"
#include "fmSysPrecisions.h"
#include "unQsProjectWiring.h"

#include "UnQsColorList.h"
#include "gloQsConst.h"
#include "unMessageService.h"
#include "unQsPrecisionlist.h"
#include "unQsProject.h"

#include <QApplication>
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
    GlobalColorList->SaveToFile(SystemDataFilePath(ColorDefineFileName));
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
    project->SetRemarkBracketStyle(dialog.Style());
    RecalculateAndRefresh(*Window);
}
