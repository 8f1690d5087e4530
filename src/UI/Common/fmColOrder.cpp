/*
 * Lets the user rearrange a sheet's columns on a working copy of their order. Setup copies the
 * column pointers into FOrder, and the source list is only read. ShowKind lists the codes of the
 * chosen kind, and MoveSelected changes FOrder and has that list rebuilt. Cancel does not undo
 * moves already made in FOrder, so a caller should look at the dialog's result before it uses
 * NewOrder.
 */
#include "fmColOrder.h"

#include "unQsWorkCol.h"
#include "unQsWorkColList.h"

#include <QAction>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

bool MoveColumnWithinKind(QList<TQsWorkCol *> &Order, const QString &Code, int Delta)
{
    // Null entries are skipped, and where a code occurs twice the first one is moved.
    int from = -1;
    for (int i = 0; i < Order.size(); ++i)
        if (Order.at(i) && Order.at(i)->GetCode() == Code) {
            from = i;
            break;
        }
    // Only single steps are accepted: a Delta of 0 would swap the column with itself and report a
    // move, and 2 could jump over the neighbour.
    if (from < 0 || (Delta != -1 && Delta != 1))
        return false;
    const TQsColType kind = Order.at(from)->GetColType();
    // Walks past columns of other kinds. With A and C of one kind and B of another, moving A down
    // in A, B, C skips B and gives C, B, A.
    for (int i = from + Delta; i >= 0 && i < Order.size(); i += Delta)
        if (Order.at(i) && Order.at(i)->GetColType() == kind) {
            Order.swapItemsAt(from, i);
            return true;
        }
    return false;
}

TfrmColOrder::TfrmColOrder(QWidget *Parent) : QDialog(Parent)
{
    setObjectName(QStringLiteral("frmColOrder"));
    setWindowTitle(QStringLiteral("列排序"));
    lstColType = new QListWidget(this);
    lstColType->setObjectName(QStringLiteral("lstColType"));
    lstWorkCol = new QListWidget(this);
    lstWorkCol->setObjectName(QStringLiteral("lstWorkCol"));
    actMoveUp = new QAction(QStringLiteral("上移"), this);
    actMoveUp->setObjectName(QStringLiteral("actMoveUp"));
    actMoveUp->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Up));
    actMoveDown = new QAction(QStringLiteral("下移"), this);
    actMoveDown->setObjectName(QStringLiteral("actMoveDown"));
    actMoveDown->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Down));
    addAction(actMoveUp);
    addAction(actMoveDown);
    auto *btnUp = new QToolButton(this);
    btnUp->setDefaultAction(actMoveUp);
    btnUp->setToolButtonStyle(Qt::ToolButtonTextOnly);
    auto *btnDown = new QToolButton(this);
    btnDown->setDefaultAction(actMoveDown);
    btnDown->setToolButtonStyle(Qt::ToolButtonTextOnly);
    btnOK = new QPushButton(QStringLiteral("确定"), this);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnOK->setDefault(true);
    btnCancel = new QPushButton(QStringLiteral("取消"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));

    auto *grid = new QGridLayout;
    grid->addWidget(new QLabel(QStringLiteral("列分组："), this), 0, 0);
    grid->addWidget(new QLabel(QStringLiteral("列："), this), 0, 1);
    grid->addWidget(lstColType, 1, 0);
    grid->addWidget(lstWorkCol, 1, 1);
    auto *moves = new QVBoxLayout;
    moves->addStretch(1);
    moves->addWidget(btnUp);
    moves->addWidget(btnDown);
    moves->addStretch(1);
    grid->addLayout(moves, 1, 2);
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(1, 2);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(btnOK);
    buttons->addWidget(btnCancel);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(grid, 1);
    layout->addLayout(buttons);
    resize(455, 348);

    connect(lstColType, &QListWidget::currentRowChanged, this, [this] { ShowKind(QString()); });
    connect(lstWorkCol, &QListWidget::currentRowChanged, this, &TfrmColOrder::UpdateActions);
    connect(actMoveUp, &QAction::triggered, this, [this] { MoveSelected(-1); });
    connect(actMoveDown, &QAction::triggered, this, [this] { MoveSelected(1); });
    connect(btnOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    // Both lists are still empty here, so this switches the two move actions off until Setup fills
    // them.
    UpdateActions();
}

bool TfrmColOrder::Setup(const TQsWorkColList *Cols)
{
    if (!Cols)
        return false;
    // Null columns are dropped here, which is why ShowKind can use the entries of FOrder without a
    // check.
    FOrder.clear();
    for (int i = 0; i < Cols->Count(); ++i)
        if (TQsWorkCol *col = Cols->Column(i))
            FOrder.append(col);
    QStringList kinds;
    GetChsColTypeNames(&kinds);
    // Filling the list would fire currentRowChanged and run ShowKind midway; with the signal
    // blocked it runs once, below, after the first row is chosen.
    const QSignalBlocker block(lstColType);
    lstColType->clear();
    lstColType->addItems(kinds);
    lstColType->setCurrentRow(0);
    ShowKind(QString());
    return true;
}

// Rebuilds the column list from FOrder and selects SelectCode, or the first row when no listed
// column has that code.
void TfrmColOrder::ShowKind(const QString &SelectCode)
{
    const QSignalBlocker block(lstWorkCol);
    lstWorkCol->clear();
    const TQsColType kind = ChsColTypeToColType(lstColType->currentItem() ? lstColType->currentItem()->text() : QString());
    int select = 0;
    for (TQsWorkCol *col : std::as_const(FOrder))
        if (col->GetColType() == kind) {
            // The count before the item is added is the row it will get: for A and C of this kind,
            // C is met with one item listed and so gets row 1.
            if (col->GetCode() == SelectCode)
                select = lstWorkCol->count();
            lstWorkCol->addItem(col->GetCode());
        }
    if (lstWorkCol->count() > 0)
        lstWorkCol->setCurrentRow(select);
    // The blocked list sent no row change, so the actions are brought up to date by hand.
    UpdateActions();
}

void TfrmColOrder::UpdateActions()
{
    // Of three rows, row 0 can only go down and row 2 only up. With nothing selected the row is -1
    // and both actions are off.
    const int count = lstWorkCol->count();
    const int row = lstWorkCol->currentRow();
    actMoveUp->setEnabled(count >= 2 && row > 0);
    actMoveDown->setEnabled(count >= 2 && row >= 0 && row < count - 1);
}

void TfrmColOrder::MoveSelected(int Delta)
{
    QListWidgetItem *item = lstWorkCol->currentItem();
    if (!item || !(Delta < 0 ? actMoveUp : actMoveDown)->isEnabled())
        return;
    // The code is copied first because ShowKind clears the list, which deletes the item. It then
    // finds the moved column again, so repeated moves carry the same one along.
    const QString code = item->text();
    MoveColumnWithinKind(FOrder, code, Delta);
    ShowKind(code);
}
