#pragma once

// The main window's commands over the rule dialogs: the precision rules of the system and
// of the active project, the colour rules of the grids and the annotation brackets.

class QWidget;
class TfrmProject;

// "工程精度": on OK the project is recalculated with its new rules, marked modified and
// its views refreshed.
void ProjectPrecisionsCommand(TfrmProject *Window, QWidget *Parent);
// "系统精度设置": the dialog over the system precision file, which saves it on OK.
void SystemPrecisionsCommand(QWidget *Parent);
// "界面颜色设置": on OK the program's colour list is saved to its colour definition file
// and every window repaints with it. True when the rules changed.
bool ColorDefineCommand(QWidget *Parent);
// "注释符号": on OK every stored expression of the project is carried into the chosen
// brackets, the project takes them, is recalculated and refreshed; when a remark cannot be
// carried the items are named and nothing changes.
void CalcStyleCommand(TfrmProject *Window, QWidget *Parent);

#include <functional>

class QString;
class TfrmMain;

// Pictures of the rule dialogs over the main window, each shown in turn and handed to Grab
// with its file name: precision-project.png, precision-system.png, colors.png, palette.png
// and calcstyle.png.
void GrabRuleDialogs(TfrmMain *Window, const std::function<void(const QString &Name)> &Grab);
