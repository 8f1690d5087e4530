// The import of spreadsheet sheets as work sheet columns: each sheet of an .xlsx file becomes
// a column description (notes, parameters, results with translated formulas), checked by the
// user in a grid before one sheet is picked.
#pragma once

#include <QByteArray>
#include <QDialog>
#include <QString>

#include <memory>
#include <vector>

class QComboBox;
class QLabel;
class QPushButton;
class TCorvexDataProvider;
class TCorvexGrid;
class TPlainDataView;
class TQsImportExcelViewItemList;
class TQsWorkColList;
class TQsWorkSheetList;

class TfrmImportExcelTemplate : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmImportExcelTemplate(QWidget *Parent = nullptr);
    ~TfrmImportExcelTemplate() override;

    // True when the dialog holds a reading of FileName (a message was shown otherwise).
    // An unchanged file (by its MD5 digest) is not read again: the dialog keeps its state,
    // renames included.
    bool ReadWorkbook(const QString &FileName);
    // After OK: the picked sheet's columns (owned by the dialog) and its title.
    TQsWorkColList *PickedColumns() const { return FPickedColumns; }
    QString PickedTitle() const { return FPickedTitle; }

    // The imported sheets and their view items, in the workbook's order.
    TQsWorkSheetList *Sheets() const { return FSheets.get(); }
    TQsImportExcelViewItemList *ViewItems(int Index) const;
    // How many times a file was actually read (not taken from the kept reading).
    int ReadCount() const { return FReadCount; }

    QLabel *lblBanner = nullptr;
    TCorvexGrid *cvgCols = nullptr;
    QComboBox *cbbSheets = nullptr;
    QPushButton *btnOK = nullptr;
    QPushButton *btnCancel = nullptr;

protected:
    void showEvent(QShowEvent *Event) override;

private:
    void BuildGrid();
    void ClearReading();
    bool ReadFile(const QString &FileName);
    void PickSheet(const QString &Name);
    void Bind(TQsImportExcelViewItemList *Items);
    bool AcceptRename(int DataRow, const QString &NewName);
    void actOKExecute();

    QByteArray FDigest;
    std::unique_ptr<TQsWorkSheetList> FSheets;
    std::vector<std::unique_ptr<TQsImportExcelViewItemList>> FViewLists;
    std::unique_ptr<TCorvexDataProvider> FProvider;
    std::unique_ptr<TPlainDataView> FDataView;
    TQsImportExcelViewItemList *FPickedItems = nullptr;
    TQsWorkColList *FPickedColumns = nullptr;
    QString FPickedTitle;
    int FReadCount = 0;
};

// The program-wide dialog; its last reading stays in it between uses.
TfrmImportExcelTemplate *ImportExcelTemplateDialog();
