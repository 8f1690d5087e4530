// Pictures of the sheet import and work sheet export dialogs and of the sheet template
// manager, as scripts/screenshot takes them: ShotXlsxDialogs <output folder>, run with QS_PROGRAM_FOLDER on a copy of the program
// folder. The import dialog reads a small workbook of its own (a wall sheet with a merged
// title, a repeated volume formula, one formula that cannot be imported).

#include "fmExportExcel.h"
#include "fmImportExcelTemplate.h"
#include "fmTableModel.h"
#include "unAppStartup.h"
#include "unBusiEnvInitial.h"
#include "unCalcObj.h"
#include "unQsFuncExprCalcObj.h"
#include "unWorkbook.h"

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>

namespace {

QString MakeWorkbook(const QString &Folder)
{
    TWorkbook book;
    TWorksheet *wall = book.AddSheet(QStringLiteral("墙体"));
    wall->SetText(1, 1, QStringLiteral("砖墙工程量"));
    wall->Merge(TCellRange{1, 1, 1, 6});
    const QStringList names = {QStringLiteral("部位"), QStringLiteral("长"), QStringLiteral("高"),
                               QStringLiteral("厚"), QStringLiteral("体积"), QStringLiteral("折算")};
    for (int c = 0; c < names.size(); ++c)
        wall->SetText(2, c + 1, names.at(c));
    for (int r = 3; r <= 8; ++r) {
        wall->SetText(r, 1, QStringLiteral("%1层外墙").arg(r - 2));
        wall->SetNumber(r, 2, 3.6 + r);
        wall->SetNumber(r, 3, 2.9);
        wall->SetNumber(r, 4, 0.24);
        wall->SetFormula(r, 5, QStringLiteral("B%1*C%1*D%1").arg(r));
        wall->SetFormula(r, 6, QStringLiteral("SQRT(B%1)*C%1*$D$3").arg(r));
    }
    wall->SetFormula(9, 5, QStringLiteral("SUM(E3:E8)"));
    book.AddSheet(QStringLiteral("门窗"))->SetText(1, 1, QStringLiteral("宽"));
    const QString file = QDir(Folder).filePath(QStringLiteral("墙体.xlsx"));
    book.Save(file);
    return file;
}

bool Grab(QWidget *Window, const QString &File)
{
    Window->show();
    for (int i = 0; i < 20; ++i)
        QApplication::processEvents();
    return Window->grab().save(File);
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() != 2) {
        std::fprintf(stderr, "usage: ShotXlsxDialogs <output folder>\n");
        return 2;
    }
    InitBusiUnits();
    InitProgramUnits();
    InitBusiEnv();
    HookExtraExprFunctions(GlobalCalcObj);
    QDir().mkpath(args[1]);
    QTemporaryDir work;
    int result = 0;
    {
        TfrmImportExcelTemplate import;
        if (!import.ReadWorkbook(MakeWorkbook(work.path())) ||
            !Grab(&import, QDir(args[1]).filePath(QStringLiteral("import-excel.png"))))
            result = 1;
        TfmExportExcel exportOptions;
        exportOptions.edtName->setText(QStringLiteral("砖墙工程量"));
        if (!Grab(&exportOptions, QDir(args[1]).filePath(QStringLiteral("export-excel.png"))))
            result = 1;
        exportOptions.reject();
        TfrmTableModel templates;
        if (!Grab(&templates, QDir(args[1]).filePath(QStringLiteral("template-manager.png"))))
            result = 1;
        templates.reject();
    }
    FreeBusiEnv();
    FreeProgramUnits();
    FreeBusiUnits();
    return result;
}
