#pragma once

// "调色板": a colour picked by its red, green and blue parts. Colours are the program's
// colour values: red in the low byte, then green, then blue.

#include <QDialog>

class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QSlider;

class TfrmSelectColor : public QDialog
{
    Q_OBJECT

public:
    explicit TfrmSelectColor(QWidget *Parent = nullptr);

    // The bars take the parts of Color (a system colour by its low three bytes as well).
    void SetColor(int Color);
    // The colour of the colour panel.
    int GetColor() const { return FColor; }
    // The bars' parts into the panel, "$" and the colour in hexadecimal (at least two
    // digits) into edtValue, each bar's position into its label.
    void ColorChanged();

    QSlider *sbRed = nullptr;
    QSlider *sbGreen = nullptr;
    QSlider *sbBlue = nullptr;
    QLabel *lblRed = nullptr;
    QLabel *lblGreen = nullptr;
    QLabel *lblBlue = nullptr;
    QFrame *pnlColor = nullptr;
    QLineEdit *edtValue = nullptr;
    QPushButton *btnOK = nullptr;
    QPushButton *btnCancel = nullptr;

private:
    int FColor = 0;
};

// A colour value as the colour it paints; a system colour from the application's palette.
QColor ColorOfValue(int Color);
// A panel painted in a colour value.
void PaintPanel(QWidget *Panel, int Color);
