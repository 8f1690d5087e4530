/*
 * Edits one column in place, writing to it only when OK passes the checks. Setup remembers the
 * sheet and the column and fills the controls; OkClicked reads them back, tests name and kind,
 * then stores all values and accepts. Cancel leaves the column as it was. Both pointers are kept
 * without ownership, so sheet and column must outlive the open dialog.
 */
#include "fmColProperty.h"

#include "unMessageService.h"
#include "unOption.h"
#include "unOptionList.h"
#include "unQsWorkCol.h"
#include "unQsWorkSheet.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// The entry is recognised by its text: DigitEntries lists it, Setup looks it up and OkClicked
// compares with it, so all three must use this one string.
const QString NoRoundingText = QStringLiteral("不设精度");
// The characters a column name may not hold: a formula names columns in square brackets
// and the sheet export turns them into names of its own.
constexpr QStringView ColNameChars = u"\"#*./:<>?[\\]|";

// The font tag makes the label rich text, so markup in Text would be interpreted too.
QLabel *MarkedLabel(const QString &Text, QWidget *Parent)
{
    return new QLabel(Text + QStringLiteral("<font color=red>*</font>"), Parent);
}

} // namespace

TfrmColProperty::TfrmColProperty(QWidget *Parent) : QDialog(Parent)
{
    setObjectName(QStringLiteral("frmColProperty"));
    setWindowTitle(QStringLiteral("编辑列属性"));
    edtName = new QLineEdit(this);
    edtName->setObjectName(QStringLiteral("edtName"));
    cbbGroup = new QComboBox(this);
    cbbGroup->setObjectName(QStringLiteral("cbbGroup"));
    QStringList kinds;
    GetChsColTypeNames(&kinds);
    // Setup uses the numeric value of the column's kind as the row, so the names must stand in the
    // order of the TQsColType values, starting at 0.
    cbbGroup->addItems(kinds);
    cbbUnits = new QComboBox(this);
    cbbUnits->setObjectName(QStringLiteral("cbbUnits"));
    cbbUnits->setEditable(true);
    // A unit typed by hand stays in the edit field and does not become a list entry.
    cbbUnits->setInsertPolicy(QComboBox::NoInsert);
    cbbDigits = new QComboBox(this);
    cbbDigits->setObjectName(QStringLiteral("cbbDigits"));
    cbbDigits->addItems(DigitEntries());
    btnOK = new QPushButton(QStringLiteral("确定"), this);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnOK->setDefault(true);
    btnCancel = new QPushButton(QStringLiteral("取消"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));

    auto *form = new QFormLayout;
    form->addRow(MarkedLabel(QStringLiteral("列名："), this), edtName);
    form->addRow(MarkedLabel(QStringLiteral("分组："), this), cbbGroup);
    form->addRow(new QLabel(QStringLiteral("单位："), this), cbbUnits);
    form->addRow(new QLabel(QStringLiteral("小数位数："), this), cbbDigits);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(btnOK);
    buttons->addWidget(btnCancel);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addStretch(1);
    layout->addLayout(buttons);
    resize(281, 243);

    connect(btnOK, &QPushButton::clicked, this, &TfrmColProperty::OkClicked);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

QStringList TfrmColProperty::DigitEntries()
{
    return {QStringLiteral("-6"), QStringLiteral("-5"), QStringLiteral("-4"), QStringLiteral("-3"),
            QStringLiteral("-2"), QStringLiteral("-1"), NoRoundingText,     QStringLiteral("0"),
            QStringLiteral("1"),  QStringLiteral("2"),  QStringLiteral("3"),  QStringLiteral("4"),
            QStringLiteral("5"),  QStringLiteral("6")};
}

// Without a column the controls stay as they are and OkClicked does nothing. Repeated calls are
// fine: the units list is cleared before it is filled.
void TfrmColProperty::Setup(TQsWorkSheet *Sheet, TQsWorkCol *Col, bool EditMode)
{
    FSheet = Sheet;
    FCol = Col;
    if (!Col)
        return;
    edtName->setText(Col->GetCode());
    cbbGroup->setCurrentIndex(int(Col->GetColType()));
    cbbGroup->setEnabled(!EditMode);

    cbbUnits->clear();
    cbbUnits->addItems(GlobalOptionCodes(QStringLiteral("单位列表")));
    // A unit outside the list leaves the box empty, as the list knows no such entry.
    cbbUnits->setCurrentIndex(cbbUnits->findText(Col->GetUnits(), Qt::MatchExactly));
    if (cbbUnits->currentIndex() < 0)
        cbbUnits->setEditText(QString());

    // The decimals are looked up by text: 2 finds the entry "2" in row 9, while 9 finds none and
    // leaves the box without a selection.
    const QString digits = Col->GetDigits() == QsNoRoundingDigits ? NoRoundingText : QString::number(Col->GetDigits());
    cbbDigits->setCurrentIndex(cbbDigits->findText(digits, Qt::MatchExactly));
    edtName->setFocus();
    edtName->selectAll();
}

// Each failed check shows a message, puts the focus on the field concerned and returns with the
// dialog open. No setter runs until every check has passed, so a refused entry cannot leave the
// column half changed.
void TfrmColProperty::OkClicked()
{
    if (!FCol)
        return;
    // The trimmed name is the one that is checked and stored, so blanks alone count as empty.
    const QString name = edtName->text().trimmed();
    if (name.isEmpty()) {
        ShowInformation(QStringLiteral("列名不能为空！"));
        edtName->setFocus();
        return;
    }
    for (QChar ch : name)
        if (ColNameChars.contains(ch)) {
            ShowInformation(QStringLiteral("列名不能含有下列任何字符之一：\n\r< > ? / \\ : * | \" . [ ] #"));
            edtName->setFocus();
            return;
        }
    // Without a sheet there is nothing to compare with, and the name is not tested for duplicates.
    if (FSheet && !FSheet->IsColCodeFree(FCol, name)) {
        ShowInformation(QStringLiteral("列名与其他列的列名重复，请重输！"));
        edtName->setFocus();
        return;
    }
    if (cbbGroup->currentText().trimmed().isEmpty()) {
        ShowInformation(QStringLiteral("分组信息不能为空，请选择分组！"));
        cbbGroup->setFocus();
        return;
    }

    FCol->SetCode(name);
    FCol->SetColType(ChsColTypeToColType(cbbGroup->currentText().trimmed()));
    FCol->SetUnits(cbbUnits->currentText());
    // A column whose decimals lie outside the list selects no entry; it keeps them.
    if (cbbDigits->currentIndex() >= 0) {
        const QString digits = cbbDigits->currentText();
        // Tested before the conversion because this text is no number: toInt would fail and the
        // column would get QsDefaultColDigits instead.
        if (digits == NoRoundingText) {
            FCol->SetNoRounding();
        } else {
            bool ok = false;
            const int value = digits.toInt(&ok);
            FCol->SetDigits(ok ? value : QsDefaultColDigits);
        }
    }
    accept();
}
