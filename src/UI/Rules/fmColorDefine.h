#pragma once

// "用户界面颜色定义": the colour rules of a colour list as a tree, one row per rule value,
// with its cell colour, font colour and font. A colour picked in the list or the palette
// goes to the cell colour or to the font colour of the current row, as the label above the
// palette says; the font boxes set the row's font. Nothing reaches the rules before "确定".

#include <QDialog>
#include <QFont>

#include <memory>

class QComboBox;
class QFrame;
class QGroupBox;
class QLabel;
class QListWidget;
class QPushButton;
class QToolButton;
class TCompDataView;
class TCorvexDataProvider;
class TCorvexGrid;
class TQsColorList;
class TQsColorNode;
class TQsColorRoots;

class TfrmColorDefine : public QDialog
{
    Q_OBJECT

public:
    explicit TfrmColorDefine(QWidget *Parent = nullptr);
    ~TfrmColorDefine() override;

    // Remembers List (not owned) and shows its rules; call before the dialog shows.
    void LoadColorList(TQsColorList *List);

    // The node of a grid row; null for the title row and outside the rows.
    TQsColorNode *NodeOfRow(int ARow) const;
    int CurrentColor() const { return FCurColor; }
    const QFont &WorkingFont() const { return FFont; }

    // The colours of the list box: the 16 standard colours, 4 more and 30 system colours,
    // each under its Chinese name.
    static int ListColor(int Index);

    TCorvexGrid *cgColorDefine = nullptr;
    QLabel *Label4 = nullptr;
    QGroupBox *gbPalette = nullptr;
    QListWidget *lstColor = nullptr;
    QGroupBox *gbFont = nullptr;
    QComboBox *cbbFontName = nullptr;
    QComboBox *cbbFontStyle = nullptr;
    QComboBox *cbbFontSize = nullptr;
    QToolButton *pnlColor1 = nullptr;
    QToolButton *pnlColor2 = nullptr;
    QFrame *pnlSample = nullptr;
    QLabel *lblSample = nullptr;
    QPushButton *btnSelColor = nullptr;
    QPushButton *btnRecover = nullptr;
    QPushButton *btnOK = nullptr;
    QPushButton *btnCancel = nullptr;

    // The commands, as the buttons, the list and the boxes run them.
    void AcColorChangeExecute();
    void AcFontChangeExecute();
    void AcSelColorExecute();
    void AcRecoverExecute();
    void AcOKExecute();

protected:
    // "取消", Esc and the close button: the rules stay as they were.
    void reject() override;
    bool eventFilter(QObject *Watched, QEvent *Event) override;

private:
    void BuildGrid();
    void BuildControls();
    void cgColorDefineSelectCell(int ARow);
    void cgColorDefineClick();
    void lstColorClick();
    void Refresh();
    bool CellColourLabel() const;
    void ShowSample();
    // The working font from the three boxes.
    void TakeFontFromBoxes();

    TQsColorList *FList = nullptr;
    int FCurColor = 0;
    QFont FFont;
    QColor FFontColor;
    QColor FSampleBackground;
    std::unique_ptr<TQsColorRoots> FRoots;
    std::unique_ptr<TCorvexDataProvider> FProvider;
    std::unique_ptr<TCompDataView> FDataView;
    bool FLoadingBoxes = false;
};
