#pragma once

#include <QKeySequence>
#include <QList>
#include <QObject>
#include <QString>

class QAction;

// What the enable rules of the main window's commands look at: plain values taken from the
// windows each time the rules run (on window activation and on a short idle timer), so that
// a rule is a plain function and its cases are tested as a table.
struct TQsWindowState
{
    int ChildCount = 0;              // MDI children of the main window
    bool HasActiveChild = false;     // one of them is the current one
    bool ActiveIsProject = false;    // ... and it is a project window
    bool AuditMode = false;          // the active project window is in audit mode
    bool AuditInitPending = false;   // its audit initialisation is still to be done
    bool QuotaRowSelected = false;   // its current row is a quota row
    bool ExprCellCurrent = false;    // its current cell is an expression cell of the book
    bool CanPaste = false;           // the clipboards hold something it can paste
};

using TQsEnableRule = bool (*)(const TQsWindowState &);

namespace QsRules {
bool Always(const TQsWindowState &);
// "A": there is an active MDI child and at least one child.
bool HasActiveChild(const TQsWindowState &state);
bool HasActiveProject(const TQsWindowState &state);
bool CanEnterAudit(const TQsWindowState &state);
bool CanExitAudit(const TQsWindowState &state);
bool CanResetAudit(const TQsWindowState &state);
bool CanLocateQuota(const TQsWindowState &state);
bool CanInsertNote(const TQsWindowState &state);
bool CanPaste(const TQsWindowState &state);
} // namespace QsRules

// The commands of a window: one QAction per command, made once with its caption, icon,
// shortcut and status tip, and its enable rule. The ribbon, the menus and the shortcuts
// show the same action; Update applies every rule to a state.
class TQsCommandRegistry : public QObject
{
    Q_OBJECT

public:
    explicit TQsCommandRegistry(QObject *parent = nullptr);

    // A new command; Name becomes the action's object name. A command without a status tip
    // takes its caption as tip (and as tool tip). A name given twice returns the first.
    QAction *Add(const QString &name, const QString &caption, TQsEnableRule rule = QsRules::Always,
                 const QString &icon = QString(), const QKeySequence &shortcut = QKeySequence(),
                 const QString &statusTip = QString());
    QAction *Find(const QString &name) const;
    // The actions in the order they were added.
    QList<QAction *> Actions() const;
    TQsEnableRule RuleOf(const QString &name) const;
    // Changes a command's rule (a window that knows more than the default).
    void SetRule(const QString &name, TQsEnableRule rule);

    void Update(const TQsWindowState &state);

private:
    struct TCommand
    {
        QAction *Action;
        TQsEnableRule Rule;
    };
    QList<TCommand> FCommands;
};
