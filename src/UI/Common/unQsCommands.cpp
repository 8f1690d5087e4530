/*
 * Keeps a window's commands as one list of action and rule pairs, and holds the rules as plain
 * functions of a state snapshot. The object name that Add gives an action is its key: Find, RuleOf
 * and SetRule walk the list and compare it. A new action starts enabled, and adding a command or
 * changing its rule does not apply the rule; that waits for the next Update.
 */
#include "unQsCommands.h"

#include "unQsSkin.h"

#include <QAction>

namespace QsRules {

bool Always(const TQsWindowState &)
{
    return true;
}

bool HasActiveChild(const TQsWindowState &state)
{
    // Both are asked, so a flag left set with a count of 0 still answers false.
    return state.HasActiveChild && state.ChildCount > 0;
}

bool HasActiveProject(const TQsWindowState &state)
{
    return HasActiveChild(state) && state.ActiveIsProject;
}

bool CanEnterAudit(const TQsWindowState &state)
{
    // With a project window active exactly one of this and CanExitAudit holds; without one neither
    // does.
    return HasActiveProject(state) && !state.AuditMode;
}

bool CanExitAudit(const TQsWindowState &state)
{
    return HasActiveProject(state) && state.AuditMode;
}

bool CanResetAudit(const TQsWindowState &state)
{
    return HasActiveProject(state) && !state.AuditInitPending;
}

bool CanLocateQuota(const TQsWindowState &state)
{
    return HasActiveProject(state) && state.QuotaRowSelected;
}

bool CanInsertNote(const TQsWindowState &state)
{
    return HasActiveProject(state) && state.ExprCellCurrent;
}

bool CanPaste(const TQsWindowState &state)
{
    return HasActiveProject(state) && state.CanPaste;
}

} // namespace QsRules

TQsCommandRegistry::TQsCommandRegistry(QObject *parent) : QObject(parent) {}

QAction *TQsCommandRegistry::Add(const QString &name, const QString &caption, TQsEnableRule rule, const QString &icon,
                                 const QKeySequence &shortcut, const QString &statusTip)
{
    // A repeated name drops the caption, rule, icon and shortcut of the second call.
    if (QAction *existing = Find(name))
        return existing;
    auto *action = new QAction(caption, this);
    action->setObjectName(name);
    if (!icon.isEmpty())
        action->setIcon(QsIcon(icon));
    // A shortcut works in the window that holds the action (the main window, whatever of it
    // has the focus), not through a modal box above it.
    if (!shortcut.isEmpty())
        action->setShortcut(shortcut);
    // Every command without a hint shows its caption as the hint.
    QString tip = statusTip.isEmpty() ? caption : statusTip;
    // The mnemonic mark belongs to the caption alone: "&Open" gives the tip "Open".
    tip.remove(QLatin1Char('&'));
    action->setStatusTip(tip);
    action->setToolTip(shortcut.isEmpty() ? tip : tip + QStringLiteral(" (") + shortcut.toString(QKeySequence::NativeText) + u')');
    // A null rule is stored as Always, here and in SetRule, so Update can call the pointer
    // unchecked.
    FCommands.append({action, rule ? rule : QsRules::Always});
    return action;
}

QAction *TQsCommandRegistry::Find(const QString &name) const
{
    for (const TCommand &command : FCommands)
        if (command.Action->objectName() == name)
            return command.Action;
    return nullptr;
}

QList<QAction *> TQsCommandRegistry::Actions() const
{
    QList<QAction *> actions;
    for (const TCommand &command : FCommands)
        actions.append(command.Action);
    return actions;
}

TQsEnableRule TQsCommandRegistry::RuleOf(const QString &name) const
{
    for (const TCommand &command : FCommands)
        if (command.Action->objectName() == name)
            return command.Rule;
    // Stored rules are not null, so null here means an unknown name.
    return nullptr;
}

void TQsCommandRegistry::SetRule(const QString &name, TQsEnableRule rule)
{
    for (TCommand &command : FCommands)
        if (command.Action->objectName() == name)
            command.Rule = rule ? rule : QsRules::Always;
}

void TQsCommandRegistry::Update(const TQsWindowState &state)
{
    for (const TCommand &command : FCommands)
        command.Action->setEnabled(command.Rule(state));
}
