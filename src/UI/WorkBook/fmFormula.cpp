/*
 * Shows a formula's details and generated expression above a grid in which its parameter values
 * are typed. The dialog owns the formula; one provider and view pair feeds the read-only fields
 * and a second pair feeds the grid, both over that same object. LoadFormula builds a formula from
 * a data set row and hands it to ShowFormula, which swaps it in and binds both pairs again. Edits
 * come back through the grid provider's events, which refresh the expression or, on the creator
 * row, add a parameter.
 */
#include "fmFormula.h"

#include "CorvexForm.h"
#include "CorvexGrid.h"
#include "unCorvexDataProvider.h"
#include "unCvxFormDataView.h"
#include "unFormula.h"
#include "unLibraryDataSet.h"
#include "unPlainDataView.h"

#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

const QString kIndexField = QStringLiteral("Index");
const QString kCodeField = QStringLiteral("Code");
const QString kNameField = QStringLiteral("Name");
const QString kValField = QStringLiteral("Val");

} // namespace

// FieldName is what joins the grid column to the provider field, so both are made here together.
// The order of the calls is the order of the columns.
void AddFormulaGridColumn(TCorvexGrid *Grid, TCorvexDataProvider *Provider, const QString &FieldName,
                          const QString &Caption, int Width, const QString &PropName)
{
    TCorvexColumn *column = Grid->Columns()->Add();
    column->SetFieldName(FieldName);
    column->Title()->SetCaption(Caption);
    column->SetWidth(Width);
    Provider->Fields()->AddField(FieldName, cdpString, PropName);
}

TfrmFormula::TfrmFormula(QWidget *Parent)
    : QDialog(Parent),
      cdpInfo(std::make_unique<TCorvexDataProvider>(this)),
      FInfoView(std::make_unique<TCvxFormDataView>()),
      cdpParam(std::make_unique<TCorvexDataProvider>(this)),
      FParamView(std::make_unique<TPlainDataView>())
{
    setObjectName(QStringLiteral("frmFormula"));
    setWindowTitle(QStringLiteral("公式输入"));
    resize(450, 341);
    BuildWindow();
    // There is no formula yet: this binds both views to null, and BindFormula has to cope with
    // that.
    BindFormula();
}

// Child widgets are normally deleted by the base class, which is after the members of this class
// have gone. Deleting the grid and the form here reverses that; the edits go with the form, their
// parent.
TfrmFormula::~TfrmFormula()
{
    // The controls go before the providers and views they refer to.
    delete cvgParam;
    cvgParam = nullptr;
    delete frmInfo;
    frmInfo = nullptr;
}

void TfrmFormula::BuildWindow()
{
    frmInfo = new TCorvexForm(this);
    frmInfo->setObjectName(QStringLiteral("frmInfo"));
    frmInfo->setFrameShape(QFrame::NoFrame);
    auto *info = new QFormLayout(frmInfo);
    info->setContentsMargins(0, 0, 0, 0);
    // One name serves as the edit's field, the provider's field and the property read from the
    // formula, so Field has to match a property of the formula object.
    const auto addEdit = [&](const char *Name, const QString &Field, const char *Caption) {
        auto *edit = new TCvxProviderEdit(frmInfo);
        edit->setObjectName(QString::fromLatin1(Name));
        edit->SetFieldName(Field);
        edit->setReadOnly(true);
        info->addRow(QString::fromUtf8(Caption), edit);
        cdpInfo->Fields()->AddField(Field, cdpString, Field);
        return edit;
    };
    edtCode = addEdit("edtCode", kCodeField, "公式代号");
    edtName = addEdit("edtName", kNameField, "公式说明");
    edtFormulaStr = addEdit("edtFormulaStr", QStringLiteral("FormulaStr"), "公式");
    edtExpr = addEdit("edtExpr", QStringLiteral("Expr"), "生成表达式");

    auto *params = new QGroupBox(QStringLiteral("输入参数"), this);
    auto *paramsLayout = new QVBoxLayout(params);
    paramsLayout->setContentsMargins(4, 4, 4, 4);
    cvgParam = new TCorvexGrid(params);
    cvgParam->setObjectName(QStringLiteral("cvgParam"));
    cvgParam->SetFixedCols(0);
    cvgParam->SetOptions(cvgParam->Options() + goEditing);
    // "Index" has no property behind it; its text comes from OnGetProviderText below.
    AddFormulaGridColumn(cvgParam, cdpParam.get(), kIndexField, QStringLiteral("序号"), 36, QString());
    AddFormulaGridColumn(cvgParam, cdpParam.get(), kCodeField, QStringLiteral("参数"), 70, kCodeField);
    AddFormulaGridColumn(cvgParam, cdpParam.get(), kNameField, QStringLiteral("说明"), 180, kNameField);
    AddFormulaGridColumn(cvgParam, cdpParam.get(), kValField, QStringLiteral("值"), 100, kValField);
    paramsLayout->addWidget(cvgParam);

    btnOk = new QPushButton(QStringLiteral("确定"), this);
    btnOk->setObjectName(QStringLiteral("btnOk"));
    // Push buttons in a QDialog are auto-default unless told otherwise, and Enter pressed while
    // typing values could then close the dialog.
    btnOk->setAutoDefault(false);
    btnCancel = new QPushButton(QStringLiteral("取消"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnCancel->setAutoDefault(false);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(btnOk);
    buttons->addWidget(btnCancel);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(frmInfo);
    layout->addWidget(params, 1);
    layout->addLayout(buttons);

    connect(btnOk, &QPushButton::clicked, this, &QDialog::accept);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);

    // goEditing opens the whole grid to editing; this narrows it to the value column.
    cvgParam->OnGetCellCanEdit = [](QObject *, int, int, const QString &FieldName, bool &NewCanEdit) {
        NewCanEdit = FieldName == kValField;
    };
    // Answers the cells that no property can fill: the row number, 1 for row 0, and the code and
    // name on the creator row. For other cells Value and HRValue stay as they came in.
    cdpParam->OnGetProviderText = [this](QObject *, int ARow, const QString &FieldName, QString &Value, int &HRValue) {
        if (FieldName == kIndexField) {
            Value = QString::number(ARow + 1);
            HRValue = 0;
            return;
        }
        // The creator row stands for another value of the first parameter.
        if (FieldName != kCodeField && FieldName != kNameField)
            return;
        if (!dynamic_cast<TQsItemCreator *>(cdpParam->GetRowDataObj(ARow)))
            return;
        if (const TFormulaParam *first = FFormula ? FFormula->Param(0) : nullptr) {
            Value = FieldName == kCodeField ? first->GetCode() : first->GetName();
            HRValue = 0;
        }
    };
    // Turns a value typed on the creator row into a new parameter. Ordinary rows return early and
    // are left to the provider.
    cdpParam->OnBeforeSetProviderEidtText = [this](QObject *, int ARow, const QString &FieldName, QVariant &Value,
                                                   int &HRValue) {
        if (FieldName != kValField || !dynamic_cast<TQsItemCreator *>(cdpParam->GetRowDataObj(ARow)))
            return;
        // The creator row keeps no value of its own: the provider never writes it.
        AddRepeatedValue(Value.toString());
        HRValue = 1;
    };
    // The expression depends on the parameter values, so the fields above the grid are refreshed
    // after an edit.
    cdpParam->OnAfterSetProviderEidtText = [this](QObject *, int, const QString &, QVariant &, int &) {
        cdpInfo->RefreshView();
    };
}

// Runs once from the constructor and again for each formula shown, so it must stand being repeated
// and FFormula being null.
void TfrmFormula::BindFormula()
{
    cdpInfo->SetDataView(FInfoView.get());
    FInfoView->SetProvider(cdpInfo.get());
    FInfoView->SetDataObject(FFormula.get());
    frmInfo->SetDataProvider(cdpInfo.get());
    cdpInfo->SetICvuComponentView(frmInfo);

    cdpParam->SetDataView(FParamView.get());
    FParamView->SetProvider(cdpParam.get());
    // Only a TDuplicateFormula gets the extra row for further values; the cast of a null formula
    // gives null and hides it.
    FParamView->SetShowCreatorRow(dynamic_cast<TDuplicateFormula *>(FFormula.get()) != nullptr);
    FParamView->SetDataObject(FFormula.get());
    cvgParam->SetDataProvider(cdpParam.get());
    cdpParam->SetComponentView(cvgParam);
    RefreshAll();
}

void TfrmFormula::RefreshAll()
{
    cdpParam->RefreshView();
    cdpParam->DataBind();
    cdpInfo->DataBind();
}

// With no usable row it returns early and the formula shown before stays. The type is read first
// because it decides which class is created to load the row.
void TfrmFormula::LoadFormula(TLibraryDataSet *DataSet)
{
    if (!DataSet || DataSet->IsEmpty() || DataSet->RecNo() < 0)
        return;
    std::unique_ptr<TFormula> formula = CreateFormulaOfType(DataSet->FieldByName(QStringLiteral("FormulaType")).toInt());
    formula->LoadFromDataSet(DataSet);
    ShowFormula(std::move(formula));
}

void TfrmFormula::ShowFormula(std::unique_ptr<TFormula> Formula)
{
    // The cell editor is closed first, while the formula it was editing still exists.
    cvgParam->SetEditorMode(false);
    // The views let go of the previous formula before it is freed.
    FInfoView->SetDataObject(nullptr);
    FParamView->SetDataObject(nullptr);
    FFormula = std::move(Formula);
    BindFormula();
    // BuildWindow adds the value column fourth, so it is column 3 counted from 0; inserting a
    // column before it means changing this number.
    cvgParam->SetCol(3);
    cvgParam->SetRow(1);
}

// Computed by the formula on each call, so it follows the parameters as they are at that moment.
QString TfrmFormula::GetExpr() const
{
    return FFormula ? FFormula->GetExpr() : QString();
}

// Typing 5 and then 7 on the creator row adds two parameters, both with the code and name of the
// first one and with the values 5 and 7.
bool TfrmFormula::AddRepeatedValue(const QString &Value)
{
    const TFormulaParam *first = FFormula ? FFormula->Param(0) : nullptr;
    if (Value.isEmpty() || !first)
        return false;
    auto *param = new TFormulaParam;
    // Assign comes before SetVal; the other way round, the copy would overwrite the typed value.
    param->Assign(first);
    param->SetVal(Value);
    FFormula->Add(param);
    // The view has to take in the added parameter before RefreshAll redraws the grid and the
    // expression from it.
    FParamView->Rebuild();
    RefreshAll();
    return true;
}
