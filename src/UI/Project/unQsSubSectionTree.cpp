/*
 * Runs the tree's sub-section commands straight on the project's sub-section list. Adding,
 * inserting and renaming ask for the name first and touch the model only after an answer, so a
 * cancel leaves it as it was. Pasting works the other way round: the copies go in first, then each
 * is named or removed again. Deleting and pasting also recalculate the project, while the other
 * changes just mark it modified.
 */
#include "unQsSubSectionTree.h"

#include "fmInputBoxes.h"
#include "unMessageService.h"
#include "unQsClipBoard.h"
#include "unQsProject.h"
#include "unQsSubSection.h"
#include "unQsSubSectionList.h"

#include <memory>

namespace {

const QString DefaultName = QStringLiteral("未命名分部");

TQsSubSectionList *SectionsOf(TQsProject *Project)
{
    return Project ? dynamic_cast<TQsSubSectionList *>(Project->GetSubSectionList()) : nullptr;
}

// The name is asked before anything is created, so a cancel leaves no section behind. On success
// Section owns the new object and the result merely points at it. A null List ends here as well,
// so callers may use their list once the result is not null.
TQsSubSection *NewNamedSection(TQsSubSectionList *List, const QString &Caption, const QString &Prompt,
                               const TQsNameAsker &Ask, std::unique_ptr<TQsSubSection> &Section)
{
    QString name = DefaultName;
    if (!List || !Ask || !Ask(Caption, Prompt, name))
        return nullptr;
    Section = std::make_unique<TQsSubSection>();
    Section->SetOwner(List);
    Section->SetName(name);
    return Section.get();
}

} // namespace

TQsNameAsker InputBoxAsker(QWidget *Parent)
{
    return [Parent](const QString &Caption, const QString &Prompt, QString &Name) {
        return TfrmInputBox::Execute(Caption, Prompt, Name, TfrmInputBox::kfFreeText, Parent);
    };
}

TQsSubSection *AddSubSection(TQsProject *Project, const TQsNameAsker &Ask)
{
    TQsSubSectionList *list = SectionsOf(Project);
    std::unique_ptr<TQsSubSection> section;
    if (!NewNamedSection(list, QStringLiteral("增加分部"), QStringLiteral("请输入分部名称"), Ask, section))
        return nullptr;
    TQsSubSection *added = section.get();
    list->Add(section.release());
    Project->SetModified(true);
    return added;
}

TQsSubSection *InsertSubSection(TQsProject *Project, TQsBaseItem *Selected, const TQsNameAsker &Ask)
{
    TQsSubSectionList *list = SectionsOf(Project);
    std::unique_ptr<TQsSubSection> section;
    if (!NewNamedSection(list, QStringLiteral("插入分部"), QStringLiteral("请输入分部名称: "), Ask, section))
        return nullptr;
    // With the section at index 2 selected, the new one takes index 2 and the old one moves behind
    // it. A node that is not in the list gives a negative index, which becomes 0.
    const int index = list->IndexOf(Selected);
    TQsSubSection *inserted = section.get();
    list->Insert(index < 0 ? 0 : index, section.release());
    Project->SetModified(true);
    return inserted;
}

bool DeleteSubSection(TQsProject *Project, TQsSubSection *Section, TQsSubSection *&ShowNext,
                      const std::function<void()> &BeforeRemove)
{
    TQsSubSectionList *list = SectionsOf(Project);
    const int index = list ? list->IndexOf(Section) : -1;
    if (index < 0)
        return false;
    if (!ConfirmYesNo(QStringLiteral("是否要删除该分部！"), true, TMsgKind::Information))
        return false;
    // Taken while index still fits the list: index 3 gives section 2, index 0 gives null. On the
    // paths that return false ShowNext keeps the caller's value.
    ShowNext = index == 0 ? nullptr : list->Section(index - 1);
    if (BeforeRemove)
        BeforeRemove();
    list->Remove(Section);
    Project->NotifyChange(Project, ndDown);
    Project->Calculate();
    Project->SetModified(true);
    return true;
}

bool MoveSubSection(TQsProject *Project, TQsSubSection *Section, int Delta)
{
    TQsSubSectionList *list = SectionsOf(Project);
    const int index = list ? list->IndexOf(Section) : -1;
    const int to = index + Delta;
    // In a list of three, index 2 with +1 gives 3 and index 0 with -1 gives -1, both refused. The
    // test of index itself is needed too: a section not found (-1) with +1 would give 0, which
    // looks valid.
    if (index < 0 || (Delta != -1 && Delta != 1) || to < 0 || to >= list->Count())
        return false;
    list->Move(index, to);
    Project->SetModified(true);
    return true;
}

bool RenameNode(TQsProject *Project, TQsBaseItem *Node, const TQsNameAsker &Ask)
{
    if (!Project || !Node || !Ask)
        return false;
    QString caption, prompt;
    if (Node == Project) {
        caption = QStringLiteral("重命名工程名称");
        prompt = QStringLiteral("请输入工程名称");
    } else if (dynamic_cast<TQsSubSection *>(Node)) {
        caption = QStringLiteral("重命名分部");
        prompt = QStringLiteral("请输入分部名称");
    } else {
        return false;
    }
    QString name = Node->GetName();
    // An unchanged name ends here, so confirming the old name does not mark the project modified.
    if (!Ask(caption, prompt, name) || name == Node->GetName())
        return false;
    Node->SetName(name);
    Project->SetModified(true);
    return true;
}

bool CopySubSection(TQsClipBoard *Clip, TQsSubSection *Section)
{
    return Clip && Section && Clip->Copy({Section}) == 0;
}

QList<TQsSubSection *> PasteSubSections(TQsClipBoard *Clip, TQsProject *Project, TQsBaseItem *Selected,
                                        const TQsNameAsker &Ask)
{
    QList<TQsSubSection *> kept;
    TQsSubSectionList *list = SectionsOf(Project);
    TObject *after = dynamic_cast<TQsSubSection *>(Selected);
    if (!Clip || !list || Clip->IsEmpty() || Clip->Paste(list, true, after) < 0) {
        ShowInformation(QStringLiteral("您还没有复制分部或是分部已被清空！"));
        return kept;
    }
    // The names are asked once the paste is complete: removing a sub-section while the
    // clipboard still walks its copies would pull the list from under it.
    QList<TQsSubSection *> pasted;
    for (int i = 0; i < Clip->PastedCount(); ++i)
        if (auto *section = dynamic_cast<TQsSubSection *>(Clip->PastedItem(i)))
            pasted.append(section);
    for (TQsSubSection *section : std::as_const(pasted)) {
        QString name = section->GetName();
        if (Ask && Ask(QStringLiteral("粘贴分部"), QStringLiteral("分部名称"), name)) {
            section->SetName(name);
            kept.append(section);
        } else {
            list->Remove(section);   // frees it
        }
    }
    // Once, after the loop, so that sections removed for a cancelled name no longer count.
    Project->Calculate();
    Project->SetModified(true);
    return kept;
}
