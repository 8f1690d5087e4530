#pragma once

// "新建工程": the data of a new project, collected before its project window exists: the
// name, the survey data the printed reports show, the pricing kind, the library edition and
// the first sub-sections. The dialog owns the project it fills; the main window hands it to
// the new project window after OK.

#include <QDialog>
#include <QTime>

#include <memory>

class QComboBox;
class QDateTimeEdit;
class QLineEdit;
class QPushButton;
class QRadioButton;
class TCorvexDataProvider;
class TCorvexGrid;
class TPlainDataView;
class TQsProject;

// The year code of a library edition: "20" and the edition name's first two characters
// ("13清单定额库" gives "2013"); empty when the name does not start with two digits.
QString LibraryYearOfEdition(const QString &Edition);

class TfrmNewGC : public QDialog
{
    Q_OBJECT

public:
    explicit TfrmNewGC(QWidget *Parent = nullptr);
    ~TfrmNewGC() override;

    TQsProject *Project() const { return FProject.get(); }
    // The library edition chosen in "清单定额库".
    QString LibraryName() const;

    // The commands of the dialog, as the buttons run them.
    void actAddSectionExecute();
    void actDeleteSectionExecute();
    // The checks in their order; the first failure says why, focuses its field and keeps
    // the dialog open. On success the fields go into the project and the dialog closes.
    void actOKExecute();

    QLineEdit *edtPrjName = nullptr;
    QLineEdit *edtBZDW = nullptr;
    QLineEdit *edtJSCorp = nullptr;
    QComboBox *cbb1 = nullptr;
    QLineEdit *edtBZR = nullptr;
    QLineEdit *edtBZRID = nullptr;
    QLineEdit *edtSHR = nullptr;
    QLineEdit *edtSHRID = nullptr;
    QDateTimeEdit *dtpdate = nullptr;
    QComboBox *cmbQDDE = nullptr;
    QRadioButton *rBtnQD = nullptr;
    QRadioButton *rBtnDE = nullptr;
    TCorvexGrid *cvgSection = nullptr;
    QPushButton *btnAddSection = nullptr;
    QPushButton *btnDeleteSection = nullptr;
    QPushButton *btnOK = nullptr;
    QPushButton *btnCancel = nullptr;

protected:
    void showEvent(QShowEvent *Event) override;

private:
    void BuildWindow();
    void FillLibraryList();
    void RefreshGrid();
    void FocusGrid();
    void CopyFieldsToProject();

    std::unique_ptr<TQsProject> FProject;
    std::unique_ptr<TCorvexDataProvider> FProvider;
    std::unique_ptr<TPlainDataView> FDataView;
    int FCurrentRow = 1;
    bool FBound = false;
    // The time of day the project is compiled at: "编制时间" shows only its day.
    QTime FCompileTime;
};
