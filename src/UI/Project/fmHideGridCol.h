#pragma once

// "显示/隐藏列": which columns of a grid show and in which order; the choice can be kept
// as the grid's default layout in the user's layout file.

#include <QDialog>

#include <memory>

class QCheckBox;
class QListWidget;
class QPushButton;
class QToolButton;
class TCorvexGrid;
class TCorvexGridColumns;

enum class TGridColMove { Top, Up, Down, Bottom };

// The list index an entry at Index of Count entries moves to, or -1 when it cannot move
// (top and up for the first entry, down and bottom for the last, no entry chosen).
int GridColMoveTarget(TGridColMove Move, int Index, int Count);

class TfrmHideGridCol : public QDialog
{
    Q_OBJECT

public:
    explicit TfrmHideGridCol(QWidget *Parent = nullptr);
    ~TfrmHideGridCol() override;

    // Column 0, the row-number column, is neither listed nor moved.
    void Prepare(TCorvexGrid *Grid);
    void MoveSelected(TGridColMove Move);
    void CheckAll(bool Checked);
    // OK: the grid takes the order and visibility.
    void Apply();
    // "保存为默认": as OK, and the grid's layout goes into LayoutFile (the other grids'
    // layouts in it stay). False when the file could not be written (the grid keeps the
    // choice).
    bool SaveAsDefault(const QString &LayoutFile);

    QListWidget *List() const { return lvColumns; }
    QPushButton *OkButton() const { return btnOK; }
    QPushButton *SaveDefaultButton() const { return btnSaveDefault; }
    QToolButton *MoveButton(TGridColMove Move) const;

private:
    TCorvexGrid *FGrid = nullptr;
    std::unique_ptr<TCorvexGridColumns> FColumns;
    int FFixedCols = 0;
    QListWidget *lvColumns = nullptr;
    QCheckBox *bMouseDownEnterEditorMode = nullptr;
    QToolButton *FMoveButtons[4] = {};
    QPushButton *btnCheckAll = nullptr;
    QPushButton *btnUncheckAll = nullptr;
    QPushButton *btnSaveDefault = nullptr;
    QPushButton *btnOK = nullptr;
    QPushButton *btnCancel = nullptr;
};

// Opens the dialog for Grid, modally; nothing without a grid.
void ShowColumnVisibilityDialog(TCorvexGrid *Grid, QWidget *Parent = nullptr);
