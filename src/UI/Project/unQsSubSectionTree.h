#pragma once

// The sub-section commands of the project window's tree: add, insert, delete, move, rename,
// copy and paste of sub-sections, on the model. The window asks for names through the
// asker it hands in (the input box), rebuilds its tree and rebinds its views afterwards.
// Every change marks the project modified, renames and moves included, since they change
// what the project file holds.

#include <QList>
#include <QString>

#include <functional>

class QWidget;
class TQsBaseItem;
class TQsClipBoard;
class TQsProject;
class TQsSubSection;

// Asks for a name: caption, prompt, and the name (the default in, the answer out); false
// for Cancel. The answer is trimmed and holds no file-name character (sub-section and
// project names become file names of exports and backups).
using TQsNameAsker = std::function<bool(const QString &Caption, const QString &Prompt, QString &Name)>;
// The asker of the window: the general input box over Parent.
TQsNameAsker InputBoxAsker(QWidget *Parent);

// "增加分部": appended. Null when cancelled.
TQsSubSection *AddSubSection(TQsProject *Project, const TQsNameAsker &Ask);
// "插入分部": before the selected sub-section (at the top for the project node).
TQsSubSection *InsertSubSection(TQsProject *Project, TQsBaseItem *Selected, const TQsNameAsker &Ask);
// "删除分部" after the question "是否要删除该分部！". ShowNext becomes the sub-section the
// views show afterwards: the one before, or null for the first. False when nothing was
// deleted (no sub-section, or No).
// BeforeRemove runs once the user said yes, before the sub-section is freed: whatever shows
// its items lets them go there.
bool DeleteSubSection(TQsProject *Project, TQsSubSection *Section, TQsSubSection *&ShowNext,
                      const std::function<void()> &BeforeRemove = {});
// "上移" (-1), "下移" (+1). False when it cannot move.
bool MoveSubSection(TQsProject *Project, TQsSubSection *Section, int Delta);
// "重命名": a sub-section ("重命名分部") or the project ("重命名工程名称"); other nodes
// nothing. False when nothing changed.
bool RenameNode(TQsProject *Project, TQsBaseItem *Node, const TQsNameAsker &Ask);
// "复制分部".
bool CopySubSection(TQsClipBoard *Clip, TQsSubSection *Section);
// "粘贴分部": behind the selected sub-section, or at the end for the project node; each
// pasted sub-section is named through Ask ("粘贴分部", "分部名称"), and one whose name is
// cancelled is removed and freed again. A paste with nothing to paste says "您还没有复制分部
// 或是分部已被清空！". Answers the sub-sections that stay; the last becomes the one to select.
QList<TQsSubSection *> PasteSubSections(TQsClipBoard *Clip, TQsProject *Project, TQsBaseItem *Selected,
                                        const TQsNameAsker &Ask);
