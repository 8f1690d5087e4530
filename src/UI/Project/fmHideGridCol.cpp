/*
 * Lets the user reorder and show or hide a grid's columns in a modal dialog, working on a copy of
 * the columns until the choice is confirmed. Prepare must run first: it copies the grid's columns
 * and fills the list from them. Moves then change the list and the copy in step, while check marks
 * live only in the list. Apply joins the two again by position and writes them to the grid, and
 * saving as default applies first and then stores the layout. Cancelling leaves the grid's columns
 * as they were.
 */
#include "fmHideGridCol.h"

#include "CorvexGrid.h"
#include "unCorvexGridLayout.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QListWidget>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

// With 5 entries, index 3 moves Down to 4, but index 4 gives -1 for Down and Bottom and 0 for Top.
int GridColMoveTarget(TGridColMove Move, int Index, int Count)
{
    // An empty selection arrives as -1, and an empty list has no valid index, so both end here.
    if (Index < 0 || Index >= Count)
        return -1;
    switch (Move) {
    case TGridColMove::Top:
        return Index > 0 ? 0 : -1;
    case TGridColMove::Up:
        return Index > 0 ? Index - 1 : -1;
    case TGridColMove::Down:
        return Index < Count - 1 ? Index + 1 : -1;
    case TGridColMove::Bottom:
        return Index < Count - 1 ? Count - 1 : -1;
    }
    return -1;
}

TfrmHideGridCol::TfrmHideGridCol(QWidget *Parent) : QDialog(Parent), FColumns(std::make_unique<TCorvexGridColumns>())
{
    setObjectName(QStringLiteral("frmHideGridCol"));
    setWindowTitle(QStringLiteral("显示/隐藏列"));
    lvColumns = new QListWidget(this);
    lvColumns->setObjectName(QStringLiteral("lvColumns"));
    bMouseDownEnterEditorMode = new QCheckBox(QStringLiteral("鼠标单击进入编辑状态"), this);
    bMouseDownEnterEditorMode->setVisible(false);

    const struct { TGridColMove move; const char16_t *text; QKeyCombination key; } moves[] = {
        {TGridColMove::Top, u"最上", Qt::CTRL | Qt::Key_Home},
        {TGridColMove::Up, u"上移", Qt::CTRL | Qt::Key_Up},
        {TGridColMove::Down, u"下移", Qt::CTRL | Qt::Key_Down},
        {TGridColMove::Bottom, u"最下", Qt::CTRL | Qt::Key_End},
    };
    auto *side = new QVBoxLayout;
    for (const auto &m : moves) {
        auto *button = new QToolButton(this);
        button->setText(QString::fromUtf16(m.text));
        button->setAutoRaise(true);
        // The shortcut has to follow setText, which resets a button's shortcut, and precede the
        // tooltip, which reads it back as text.
        button->setShortcut(QKeySequence(m.key));
        button->setToolTip(button->text() + QStringLiteral(" (") + button->shortcut().toString(QKeySequence::NativeText) + u')');
        button->setMinimumWidth(72);
        // The handler needs its own copy, since m refers to a local array that is gone when the
        // button is clicked.
        const TGridColMove move = m.move;
        connect(button, &QToolButton::clicked, this, [this, move] { MoveSelected(move); });
        // The enumerator's value is the slot, 0 for Top to 3 for Bottom, which MoveButton relies
        // on.
        FMoveButtons[int(move)] = button;
        side->addWidget(button);
    }
    side->addSpacing(12);
    btnCheckAll = new QPushButton(QStringLiteral("全部选中"), this);
    btnUncheckAll = new QPushButton(QStringLiteral("全部取消"), this);
    side->addWidget(btnCheckAll);
    side->addWidget(btnUncheckAll);
    side->addStretch(1);
    btnSaveDefault = new QPushButton(QStringLiteral("保存为默认"), this);
    btnSaveDefault->setObjectName(QStringLiteral("btnSaveDefault"));
    btnOK = new QPushButton(QStringLiteral("确定"), this);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnOK->setDefault(true);
    btnCancel = new QPushButton(QStringLiteral("取消"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));

    auto *body = new QHBoxLayout;
    body->addWidget(lvColumns, 1);
    body->addLayout(side);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(btnSaveDefault);
    buttons->addStretch(1);
    buttons->addWidget(btnOK);
    buttons->addWidget(btnCancel);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(body, 1);
    layout->addWidget(bMouseDownEnterEditorMode);
    layout->addLayout(buttons);
    resize(330, 420);

    connect(btnCheckAll, &QPushButton::clicked, this, [this] { CheckAll(true); });
    connect(btnUncheckAll, &QPushButton::clicked, this, [this] { CheckAll(false); });
    connect(btnOK, &QPushButton::clicked, this, [this] {
        Apply();
        accept();
    });
    connect(btnSaveDefault, &QPushButton::clicked, this, [this] {
        SaveAsDefault(GridLayoutFilePath());
        accept();
    });
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

// Defined here because the unique_ptr needs the complete column type to delete it, and the header
// only declares that type.
TfrmHideGridCol::~TfrmHideGridCol() = default;

QToolButton *TfrmHideGridCol::MoveButton(TGridColMove Move) const
{
    return FMoveButtons[int(Move)];
}

void TfrmHideGridCol::Prepare(TCorvexGrid *Grid)
{
    FGrid = Grid;
    lvColumns->clear();
    if (!Grid)
        return;
    Grid->SetCol(0);
    FFixedCols = Grid->GetFixedCols();
    // Moves change this copy, not the grid's own columns.
    FColumns->Assign(*Grid->Columns());
    for (int i = 1; i < FColumns->Count(); ++i) {
        const TCorvexColumn *column = FColumns->GetColumn(i);
        auto *entry = new QListWidgetItem(column->Title()->Caption(), lvColumns);
        entry->setFlags(entry->flags() | Qt::ItemIsUserCheckable);
        entry->setCheckState(column->Visible() ? Qt::Checked : Qt::Unchecked);
    }
    if (lvColumns->count() > 0)
        lvColumns->setCurrentRow(0);
    // The check box is hidden, yet it carries the grid's setting from here to Apply.
    bMouseDownEnterEditorMode->setChecked(Grid->MouseDownEnterEditorMode());
}

void TfrmHideGridCol::MoveSelected(TGridColMove Move)
{
    const int from = lvColumns->currentRow();
    const int to = GridColMoveTarget(Move, from, lvColumns->count());
    if (to < 0)
        return;
    // Entry i stands for column i + 1 of the copy.
    QListWidgetItem *entry = lvColumns->takeItem(from);
    // The target counts positions after the removal: moving entry 0 down gives 1, and inserting at
    // 1 puts it second. The copy then moves column 1 to 2.
    lvColumns->insertItem(to, entry);
    lvColumns->setCurrentRow(to);
    FColumns->Move(from + 1, to + 1);
}

void TfrmHideGridCol::CheckAll(bool Checked)
{
    for (int i = 0; i < lvColumns->count(); ++i)
        lvColumns->item(i)->setCheckState(Checked ? Qt::Checked : Qt::Unchecked);
}

void TfrmHideGridCol::Apply()
{
    if (!FGrid)
        return;
    // The reordered columns must go in first, because the loop below pairs entry i with the grid's
    // column i + 1 by position alone.
    FGrid->SetColumns(*FColumns);
    for (int i = 0; i < lvColumns->count(); ++i)
        if (TCorvexColumn *column = FGrid->Columns()->GetColumn(i + 1))
            column->SetVisible(lvColumns->item(i)->checkState() == Qt::Checked);
    // Set after the columns are replaced, so the grid ends with the fixed count read in Prepare.
    FGrid->SetFixedCols(FFixedCols);
    FGrid->SetMouseDownEnterEditorMode(bMouseDownEnterEditorMode->isChecked());
    FGrid->Repaint();
}

bool TfrmHideGridCol::SaveAsDefault(const QString &LayoutFile)
{
    Apply();
    // Without a grid nothing is written and the result is false.
    return FGrid && SaveGridLayoutFile(FGrid, LayoutFile) == 0;
}

void ShowColumnVisibilityDialog(TCorvexGrid *Grid, QWidget *Parent)
{
    if (!Grid)
        return;
    TfrmHideGridCol dialog(Parent ? Parent : Grid->window());
    dialog.Prepare(Grid);
    dialog.exec();
}
