#pragma once

// "列排序": the order of a work sheet's columns, kind by kind.

#include <QDialog>
#include <QList>

class QAction;
class QListWidget;
class QPushButton;
class TQsWorkCol;
class TQsWorkColList;

// Moves the first column of Order whose code is Code (exactly) past its neighbour of the
// same kind, one place up (Delta -1) or down (+1). Columns of other kinds keep their places,
// so a kind's columns move among themselves even where kinds are interleaved. False when
// there is no such column or no neighbour in that direction.
bool MoveColumnWithinKind(QList<TQsWorkCol *> &Order, const QString &Code, int Delta);

class TfrmColOrder : public QDialog
{
    Q_OBJECT

public:
    explicit TfrmColOrder(QWidget *Parent = nullptr);

    // False without a list; else the controls are filled, the first kind chosen.
    bool Setup(const TQsWorkColList *Cols);
    // Every column in the chosen order (not owned; valid while the dialog lives).
    const QList<TQsWorkCol *> &NewOrder() const { return FOrder; }

    QListWidget *KindList() const { return lstColType; }
    QListWidget *ColumnList() const { return lstWorkCol; }
    QAction *MoveUpAction() const { return actMoveUp; }
    QAction *MoveDownAction() const { return actMoveDown; }

private:
    void ShowKind(const QString &SelectCode);
    void UpdateActions();
    void MoveSelected(int Delta);

    QList<TQsWorkCol *> FOrder;
    QListWidget *lstColType = nullptr;
    QListWidget *lstWorkCol = nullptr;
    QAction *actMoveUp = nullptr;
    QAction *actMoveDown = nullptr;
    QPushButton *btnOK = nullptr;
    QPushButton *btnCancel = nullptr;
};
