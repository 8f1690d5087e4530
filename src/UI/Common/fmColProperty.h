#pragma once

// "编辑列属性": name, kind, units and decimals of one work sheet column.

#include <QDialog>

class QComboBox;
class QLineEdit;
class QPushButton;
class TQsWorkCol;
class TQsWorkSheet;

class TfrmColProperty : public QDialog
{
    Q_OBJECT

public:
    explicit TfrmColProperty(QWidget *Parent = nullptr);

    // Fills the controls from Col (not owned, nor is Sheet). While EditMode is on (an
    // existing column) the kind cannot change.
    void Setup(TQsWorkSheet *Sheet, TQsWorkCol *Col, bool EditMode);

    // The entries of the decimals list, "-6" .. "6" with "不设精度" before "0".
    static QStringList DigitEntries();

    QLineEdit *NameEdit() const { return edtName; }
    QComboBox *GroupBox() const { return cbbGroup; }
    QComboBox *UnitsBox() const { return cbbUnits; }
    QComboBox *DigitsBox() const { return cbbDigits; }
    QPushButton *OkButton() const { return btnOK; }

private:
    void OkClicked();

    TQsWorkSheet *FSheet = nullptr;
    TQsWorkCol *FCol = nullptr;
    QLineEdit *edtName = nullptr;
    QComboBox *cbbGroup = nullptr;
    QComboBox *cbbUnits = nullptr;
    QComboBox *cbbDigits = nullptr;
    QPushButton *btnOK = nullptr;
    QPushButton *btnCancel = nullptr;
};
