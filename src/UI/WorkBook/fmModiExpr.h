// The expression editor of a result column's formula: the text, the sheet's columns as
// references (renamed in place), a readable preview and the common formulas.
#pragma once

#include <QDialog>
#include <QList>
#include <QPoint>
#include <QSet>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class QAction;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;
class QToolButton;
class TCorvexDataProvider;
class TCorvexGrid;
class TfrmFormula;
class TLibraryDataSet;
class TLibraryGrid;
class TPlainDataView;
class TQsWorkCol;
class TQsWorkColList;
class TQsWorkSheet;
class TUniDACDB;

// The preview of a formula: each listed column's references "[code]" (ignoring case) as
// the bare code, the operator signs in their full-width forms.
QString FormulaPreviewText(const QString &Text, const TQsWorkColList *Columns);
// Text with every reference to a column in Renames (by its code, ignoring case) naming the
// column's new code instead, all in one pass, so that codes exchanged between columns stay
// apart. Renames holds (old code, new code) pairs.
QString RenameFormulaRefs(const QString &Text, const QList<QPair<QString, QString>> &Renames);

class TfrmModiExpr : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmModiExpr(QWidget *Parent = nullptr);
    ~TfrmModiExpr() override;

    // Columns: the sheet's column list (not owned; renames go into it and are undone on
    // Cancel). Formula: the starting text.
    void Setup(TQsWorkColList *Columns, const QString &Formula);
    // After OK: the trimmed text; after Cancel: the starting text.
    QString ResultText() const { return FResult; }
    // True when a column was renamed while the dialog was open (the caller rebuilds its grid).
    bool Renamed() const { return FRenamed; }

    // The commands, as the buttons and keys run them.
    void AcSaveAndExitExecute();
    void AcExitWithoutSaveExecute();
    void AcClearMemoExecute();
    void AcUndoBaseExprExecute();
    void actSetFilterExecute();
    void actCancelFilterExecute();
    void actUseCurFormulaExecute();

    // The formula dialog of actUseCurFormula is shown through this; tests answer it.
    // Without it the dialog runs modal.
    std::function<int(TfrmFormula &)> OnShowFormulaDialog;

    QPlainTextEdit *ExprMemo() const { return memExpr; }
    QPlainTextEdit *PreviewMemo() const { return memExprCh; }
    TCorvexGrid *ParamGrid() const { return cvgParamExpr; }
    TLibraryGrid *FormulaGrid() const { return dbgrdFormula; }
    TLibraryDataSet *FormulaDataSet() const { return FFormulaTable.get(); }
    QLineEdit *SearchEdit() const { return edtSearchCol; }
    QTabWidget *Pages() const { return pgcExpr; }
    QPushButton *OkButton() const { return btnOk; }
    QPushButton *CancelButton() const { return btnCancel; }
    QToolButton *SignButton(const QString &Sign) const;
    QToolButton *ClearButton() const { return btnClear; }
    QToolButton *RestoreButton() const { return btnRestore; }
    QToolButton *UseFormulaButton() const { return btnUseCurFormula; }

protected:
    bool eventFilter(QObject *Watched, QEvent *Event) override;
    void keyPressEvent(QKeyEvent *Event) override;
    void reject() override;

private:
    void BuildWindow();
    void BuildParamPage(QWidget *Page);
    void BuildFormulaPage(QWidget *Page);
    void OpenFormulaDatabase();
    // Runs the list's statement, filtered by Search when it is not empty.
    void OpenFormulaTable(const QString &Search);
    void BindColumns();
    void InsertAtCaret(const QString &Text);
    void SetExprText(const QString &Text);
    void UpdatePreview();
    TQsWorkSheet *Sheet() const;
    TQsWorkCol *ColumnOfRow(int DataRow) const;
    // The three checks of a new code; the message of the first that fails, else empty.
    QString CheckNewCode(const TQsWorkCol *Col, const QString &Code) const;
    void ColumnRenamed(TQsWorkCol *Col, const QString &OldCode, const QString &NewCode);
    void UndoRenames();

    TQsWorkColList *FColumns = nullptr;
    // The columns and their codes when the dialog was set up, for undoing renames.
    QList<QPair<TQsWorkCol *, QString>> FOriginalCodes;
    QString FStart;
    QString FResult;
    bool FRenamed = false;
    bool FClosing = false;
    QString FPendingOldCode;
    // The rows selected in the column list.
    QSet<const TQsWorkCol *> FListSelection;
    std::optional<QPoint> FDblClickAt;

    std::unique_ptr<TCorvexDataProvider> cdpParamExpr;
    std::unique_ptr<TPlainDataView> FColumnView;
    std::unique_ptr<TLibraryDataSet> FFormulaTable;
    TUniDACDB *FFormulaDB = nullptr;

    QPlainTextEdit *memExpr = nullptr;
    QPlainTextEdit *memExprCh = nullptr;
    QList<QToolButton *> FSignButtons;
    QToolButton *btnClear = nullptr;
    QToolButton *btnRestore = nullptr;
    QTabWidget *pgcExpr = nullptr;
    TCorvexGrid *cvgParamExpr = nullptr;
    QLineEdit *edtSearchCol = nullptr;
    QToolButton *btnLocate = nullptr;
    QToolButton *btnClearEdt = nullptr;
    TLibraryGrid *dbgrdFormula = nullptr;
    QToolButton *btnUseCurFormula = nullptr;
    QPushButton *btnOk = nullptr;
    QPushButton *btnCancel = nullptr;
};
