#pragma once

// The project window's actions (one QAction per command, captions as the user knows them)
// and its three pop-up menus: the sub-section tree's, the calculation book's and the
// expression editor's. The window connects the actions to its commands and, before a menu
// pops up, applies the rules of unQsProjectCommands to it.

#include "unQsProjectCommands.h"

#include <QHash>
#include <QObject>

class QAction;
class QMenu;
class QWidget;

class TQsProjectActions : public QObject
{
    Q_OBJECT

public:
    // The menus belong to MenuParent (the window).
    explicit TQsProjectActions(QWidget *MenuParent);
    ~TQsProjectActions() override;

    // By object name ("actCopyItem", "actReName", ...); null for an unknown name.
    QAction *Action(const QString &Name) const;
    QList<QAction *> Actions() const { return FOrder; }

    QMenu *pmSubSection = nullptr;
    QMenu *pmSubItem = nullptr;
    QMenu *mniPasteItem = nullptr;   // the "粘贴" sub-menu of pmSubItem
    QMenu *pmSystem = nullptr;

    void ApplySectionMenu(const TQsSectionMenuState &State);
    void ApplyItemMenu(const TQsItemMenuState &State);
    // "计算及注释" needs a current cell on an expression row with a selection that is not
    // blank.
    void ApplySystemMenu(bool ExprRowCell, const QString &SelectedText);

private:
    QAction *Add(const char *Name, const QString &Caption, bool Checkable = false);

    QHash<QString, QAction *> FActions;
    QList<QAction *> FOrder;
};
