/*
 * Asks for a coefficient as an expression and closes with OK only once that expression can be
 * calculated and its value is in range. Setup fills the box before it is shown, then the OK button
 * or the Enter key runs CheckQuotietyText; a refusal shows its message and leaves the box open.
 * After acceptance, Text returns the trimmed expression.
 */
#include "fmQuotietyInputBox.h"

#include "unCalcObj.h"
#include "unMessageService.h"
#include "unSheetClipboard.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>

namespace {

constexpr double QuotietyLimit = 1000000.0;

} // namespace

QString CheckQuotietyText(const QString &Text)
{
    const QString Trimmed = Text.trimmed();
    if (Trimmed.isEmpty())
        return QStringLiteral("输入不能为空！");
    // Stands in when there is no global calculator, so the check also works without one.
    TCalcObj Local;
    TCalcObj *Calc = GlobalCalcObj ? GlobalCalcObj : &Local;
    double Value = 0;
    // An infinite or NaN result is refused here, before the range test: NaN compares false with
    // the limit and would pass it.
    if (Calc->Calc(nullptr, Trimmed, Value) != 0 || !std::isfinite(Value))
        return QStringLiteral("您输入的系数表达式存在错误！");
    // Both limits are themselves allowed: 1000000 passes, 1000000.5 is refused.
    if (std::fabs(Value) > QuotietyLimit)
        return QStringLiteral("您好系数范围只能在 -1000000 至 1000000 区间，请重新输入！");
    return {};
}

TfrmQuotietyInputBox::TfrmQuotietyInputBox(QWidget *Parent)
    : QDialog(Parent)
{
    setObjectName(QStringLiteral("frmQuotietyInputBox"));
    setWindowTitle(QStringLiteral("通用输入框"));
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    lblPrompt = new QLabel(QStringLiteral("提示信息："), this);
    lblPrompt->setTextFormat(Qt::PlainText);
    edtText = new QLineEdit(this);
    edtText->setObjectName(QStringLiteral("edtText"));
    QsSheetPaste::PasteOneValueInto(edtText);
    edtText->setMinimumWidth(280);
    edtText->installEventFilter(this);
    BtnOK = new QPushButton(QStringLiteral("确定"), this);
    BtnNo = new QPushButton(QStringLiteral("取消"), this);
    // Without auto-default the dialog presses neither button on Enter; the filter on edtText
    // handles that key.
    BtnOK->setAutoDefault(false);
    BtnNo->setAutoDefault(false);
    connect(BtnOK, &QPushButton::clicked, this, &TfrmQuotietyInputBox::btnYesClick);
    connect(BtnNo, &QPushButton::clicked, this, &TfrmQuotietyInputBox::btnNoClick);

    auto *Buttons = new QHBoxLayout;
    Buttons->addStretch();
    Buttons->addWidget(BtnOK);
    Buttons->addWidget(BtnNo);
    auto *Layout = new QVBoxLayout(this);
    Layout->addWidget(lblPrompt);
    Layout->addWidget(edtText);
    Layout->addLayout(Buttons);
    setFixedSize(sizeHint());
}

void TfrmQuotietyInputBox::Setup(const QString &Caption, const QString &Prompt, const QString &Text)
{
    setWindowTitle(Caption);
    lblPrompt->setText(Prompt);
    edtText->setText(Text);
}

QString TfrmQuotietyInputBox::Text() const
{
    return edtText->text();
}

void TfrmQuotietyInputBox::btnYesClick()
{
    const QString Message = CheckQuotietyText(edtText->text());
    if (edtText->text().trimmed().isEmpty()) {
        ShowWarning(Message);
        return;
    }
    // The trimmed text is written back even when it is then refused, so " 2*3 " becomes "2*3" and
    // Text never returns outer spaces after OK.
    edtText->setText(edtText->text().trimmed());
    if (!Message.isEmpty()) {
        ShowInformation(Message);
        edtText->setFocus();
        return;
    }
    accept();
}

void TfrmQuotietyInputBox::btnNoClick()
{
    reject();
}

void TfrmQuotietyInputBox::showEvent(QShowEvent *Event)
{
    QDialog::showEvent(Event);
    edtText->setFocus();
    // Typing at once replaces the proposed text.
    edtText->selectAll();
}

bool TfrmQuotietyInputBox::eventFilter(QObject *Watched, QEvent *Event)
{
    if (Watched == edtText && Event->type() == QEvent::KeyPress) {
        const int Key = static_cast<QKeyEvent *>(Event)->key();
        if (Key == Qt::Key_Return || Key == Qt::Key_Enter) {
            btnYesClick();
            // True stops the key here; otherwise the line edit and the dialog would handle it as
            // well.
            return true;
        }
        if (Key == Qt::Key_Escape) {
            btnNoClick();
            return true;
        }
    }
    return QDialog::eventFilter(Watched, Event);
}
