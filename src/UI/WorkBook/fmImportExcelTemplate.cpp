#include "fmImportExcelTemplate.h"

TfrmImportExcelTemplate::TfrmImportExcelTemplate(QWidget *Parent)
    : QDialog(Parent)
{
    setWindowTitle(QStringLiteral("导入Excel模板"));
}

TfrmImportExcelTemplate::~TfrmImportExcelTemplate() = default;

bool TfrmImportExcelTemplate::ReadWorkbook(const QString &FileName)
{
    Q_UNUSED(FileName);
    return false;
}

TfrmImportExcelTemplate *ImportExcelTemplateDialog()
{
    static TfrmImportExcelTemplate *dialog = new TfrmImportExcelTemplate;
    return dialog;
}
