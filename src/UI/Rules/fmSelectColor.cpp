/*
 * Keeps three colour bars, a preview panel, the hexadecimal text and the bar labels in step. The
 * bars hold the input: moving one runs ColorChanged, which puts their positions together in FColor
 * and refreshes everything shown. SetColor goes the other way, spreading a number over the bars
 * and then refreshing once. The two free functions turn a colour number into a paintable colour
 * and put it on a widget.
 */
#include "fmSelectColor.h"

#include "unGridCellColors.h"

#include <QApplication>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QVBoxLayout>

QColor ColorOfValue(int Color)
{
    QColor color;
    // A value that cannot be converted paints white, so callers get a usable colour in every case.
    if (!WinColorToQColor(Color, QApplication::palette(), color))
        color = Qt::white;
    return color;
}

void PaintPanel(QWidget *Panel, int Color)
{
    QPalette palette = Panel->palette();
    palette.setColor(QPalette::Window, ColorOfValue(Color));
    Panel->setPalette(palette);
    // A plain widget does not fill its background from the palette by itself; without this the new
    // Window colour could stay unseen.
    Panel->setAutoFillBackground(true);
    Panel->update();
}

TfrmSelectColor::TfrmSelectColor(QWidget *Parent)
    : QDialog(Parent)
{
    setObjectName(QStringLiteral("frmSelectColor"));
    setWindowTitle(QStringLiteral("调色板"));
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    auto *bars = new QGridLayout;
    const struct
    {
        // References to the dialog's own pointers: assigning part.Bar and part.Value in the loop
        // sets sbRed, lblRed and the rest.
        QSlider *&Bar;
        QLabel *&Value;
        const char *Name;
        const char16_t *Caption;
    } parts[] = {{sbRed, lblRed, "sbRed", u"红"}, {sbGreen, lblGreen, "sbGreen", u"绿"}, {sbBlue, lblBlue, "sbBlue", u"蓝"}};
    int row = 0;
    for (const auto &part : parts) {
        part.Bar = new QSlider(Qt::Horizontal, this);
        part.Bar->setObjectName(QString::fromLatin1(part.Name));
        part.Bar->setRange(0, 255);
        part.Bar->setSingleStep(1);
        part.Bar->setPageStep(16);
        part.Bar->setFocusPolicy(Qt::StrongFocus);
        part.Bar->setMinimumWidth(220);
        auto *caption = new QLabel(QString::fromUtf16(part.Caption), this);
        caption->setBuddy(part.Bar);
        part.Value = new QLabel(QStringLiteral("0"), this);
        part.Value->setMinimumWidth(28);
        part.Value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        bars->addWidget(caption, row, 0);
        bars->addWidget(part.Bar, row, 1);
        bars->addWidget(part.Value, row, 2);
        // Connected after setRange, and nothing later in the constructor moves a bar, so
        // ColorChanged cannot run before the widgets it uses exist.
        connect(part.Bar, &QSlider::valueChanged, this, [this] { ColorChanged(); });
        ++row;
    }
    pnlColor = new QFrame(this);
    pnlColor->setObjectName(QStringLiteral("pnlColor"));
    pnlColor->setFrameShape(QFrame::StyledPanel);
    pnlColor->setMinimumSize(72, 72);
    auto *top = new QHBoxLayout;
    top->addLayout(bars, 1);
    top->addWidget(pnlColor);

    edtValue = new QLineEdit(this);
    edtValue->setObjectName(QStringLiteral("edtValue"));
    edtValue->setReadOnly(true);
    auto *valueLabel = new QLabel(QStringLiteral("颜色值"), this);
    valueLabel->setBuddy(edtValue);
    btnOK = new QPushButton(QStringLiteral("确定"), this);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnOK->setDefault(true);
    btnCancel = new QPushButton(QStringLiteral("取消"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    connect(btnOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    auto *bottom = new QHBoxLayout;
    bottom->addWidget(valueLabel);
    bottom->addWidget(edtValue, 1);
    bottom->addSpacing(12);
    bottom->addWidget(btnOK);
    bottom->addWidget(btnCancel);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addLayout(bottom);
    // Fills the panel, text and labels for the starting position: all bars at 0 give black and
    // "$00".
    ColorChanged();
}

void TfrmSelectColor::SetColor(int Color)
{
    // Unsigned, so that a value with the top bit set shifts without sign extension. The masks drop
    // the top byte: 0x00FF8040 gives red 64, green 128 and blue 255.
    const quint32 value = quint32(Color);
    // Unblocked, each setValue could run ColorChanged on a mixture of new and old parts. The call
    // at the end refreshes once, even when no bar moved.
    const QSignalBlocker red(sbRed), green(sbGreen), blue(sbBlue);
    sbRed->setValue(int(value & 0xFF));
    sbGreen->setValue(int((value >> 8) & 0xFF));
    sbBlue->setValue(int((value >> 16) & 0xFF));
    ColorChanged();
}

void TfrmSelectColor::ColorChanged()
{
    // Each part is at most 255, so the sum stays within 0xFFFFFF. Red 255, green 128 and blue 0
    // make 255 + 32768 = 33023, shown as "$80FF".
    FColor = sbRed->value() + sbGreen->value() * 256 + sbBlue->value() * 65536;
    PaintPanel(pnlColor, FColor);
    edtValue->setText(QStringLiteral("$") + QString::number(FColor, 16).toUpper().rightJustified(2, u'0'));
    lblRed->setText(QString::number(sbRed->value()));
    lblGreen->setText(QString::number(sbGreen->value()));
    lblBlue->setText(QString::number(sbBlue->value()));
}
