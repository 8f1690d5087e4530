// The import of spreadsheet sheets as work sheet columns: each sheet of an .xlsx file becomes
// a column description (notes, parameters, results with translated formulas), checked by the
// user in a grid before one sheet is picked.
#pragma once

#include <QDialog>
#include <QString>

class TQsWorkColList;

class TfrmImportExcelTemplate : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmImportExcelTemplate(QWidget *Parent = nullptr);
    ~TfrmImportExcelTemplate() override;

    // True when the dialog holds a reading of FileName (a message was shown otherwise).
    bool ReadWorkbook(const QString &FileName);
    // After OK: the picked sheet's columns (owned by the dialog) and its title.
    TQsWorkColList *PickedColumns() const { return FPickedColumns; }
    QString PickedTitle() const { return FPickedTitle; }

private:
    TQsWorkColList *FPickedColumns = nullptr;
    QString FPickedTitle;
};

// The program-wide dialog; its last reading stays in it between uses.
TfrmImportExcelTemplate *ImportExcelTemplateDialog();
