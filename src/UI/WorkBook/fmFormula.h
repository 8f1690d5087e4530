#pragma once

// "公式输入": the values of a common formula's parameters and the expression they give.
// A repeated formula offers a last row into which each value is typed in turn.

#include <QDialog>
#include <QString>

#include <memory>

class QPushButton;
class TCorvexDataProvider;
class TCorvexForm;
class TCorvexGrid;
class TCvxFormDataView;
class TCvxProviderEdit;
class TFormula;
class TLibraryDataSet;
class TPlainDataView;

// Adds a grid column over the provider field FieldName (a text read from the row object's
// property PropName; none for a field that an event answers).
void AddFormulaGridColumn(TCorvexGrid *Grid, TCorvexDataProvider *Provider, const QString &FieldName,
                          const QString &Caption, int Width, const QString &PropName);

class TfrmFormula : public QDialog
{
    Q_OBJECT

public:
    explicit TfrmFormula(QWidget *Parent = nullptr);
    ~TfrmFormula() override;

    // The formula of the data set's current row ("FormulaType" 2 a repeated one); nothing
    // when the data set has no rows.
    void LoadFormula(TLibraryDataSet *DataSet);
    // Shows Formula (taken over) as LoadFormula shows a loaded one.
    void ShowFormula(std::unique_ptr<TFormula> Formula);
    // The generated expression; empty without a formula.
    QString GetExpr() const;

    TFormula *Formula() const { return FFormula.get(); }
    TCorvexGrid *ParamGrid() const { return cvgParam; }
    TCvxProviderEdit *ExprEdit() const { return edtExpr; }
    QPushButton *OkButton() const { return btnOk; }
    QPushButton *CancelButton() const { return btnCancel; }

private:
    void BuildWindow();
    void BindFormula();
    void RefreshAll();
    // A value written on the creator row adds a copy of the first parameter holding it;
    // false when it is refused (an empty value, a formula without parameters).
    bool AddRepeatedValue(const QString &Value);

    std::unique_ptr<TFormula> FFormula;
    std::unique_ptr<TCorvexDataProvider> cdpInfo;
    std::unique_ptr<TCvxFormDataView> FInfoView;
    std::unique_ptr<TCorvexDataProvider> cdpParam;
    std::unique_ptr<TPlainDataView> FParamView;
    TCorvexForm *frmInfo = nullptr;
    TCvxProviderEdit *edtCode = nullptr;
    TCvxProviderEdit *edtName = nullptr;
    TCvxProviderEdit *edtFormulaStr = nullptr;
    TCvxProviderEdit *edtExpr = nullptr;
    TCorvexGrid *cvgParam = nullptr;
    QPushButton *btnOk = nullptr;
    QPushButton *btnCancel = nullptr;
};
