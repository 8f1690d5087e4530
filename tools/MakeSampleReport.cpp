// Writes the report file of a project's calculation book, as the report export does; with a
// target ending in ".pdf" its PDF, as printing to a file does; with one ending in ".xlsx" its
// Excel workbook (one workbook, a sheet per sub-section):
//   MakeSampleReport <program folder> <project.qsf> <report.vpx | book.pdf | book.xlsx>
// scripts/screenshot opens the report file in the report reader, turns the PDF's first page
// into the picture of a printed page and has LibreOffice print the workbook.

#include "duPrint.h"
#include "gloQsConst.h"
#include "unBusiEnvInitial.h"
#include "unMessageService.h"
#include "unQsAllPrintDataView.h"
#include "unQsDocument.h"
#include "unQsProject.h"
#include "unQsReportRenderer.h"
#include "unQsSymbolTable.h"
#include "unReportExport.h"
#include "unUniDACDB.h"

#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>

#include <cstdio>

int main(int argc, char **argv)
{
    // Fonts are measured, nothing is shown.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() != 4) {
        std::fprintf(stderr, "usage: MakeSampleReport <program folder> <project.qsf> <report.vpx | book.pdf | book.xlsx>\n");
        return 2;
    }
    InitBusiUnits();
    ProgramFolder = QDir(args[1]).absolutePath() + QLatin1Char('/');
    int result = 1;
    {
        TQsDocument document;
        if (document.LoadFromFile(args[2]) != dsOk) {
            std::fprintf(stderr, "cannot open %s\n", qPrintable(args[2]));
        } else {
            // Calculated as the project window calculates an opened project.
            TQsProject &project = *document.GetProject();
            project.NotifyChange(&document, ndDown);
            project.Calculate();
            if (TQsSymbolTable *symbols = project.GetSymbolTable())
                symbols->EvaluateAll();
            const QString name = QStringLiteral("【计算书】工程量计算书");
            QString error;
            if (args[3].endsWith(QStringLiteral(".xlsx"))) {
                TScriptedMessageService boxes;
                TQsAllPrintDataView view;
                view.SetDataObject(&project);
                TReportExporter exporter;
                exporter.Project = &project;
                exporter.View = &view;
                exporter.CurrentReportName = [name] { return name; };
                const QFileInfo target(args[3]);
                if (exporter.ExportExcelByTemplates({{name, true}}, ExportShown, target.absolutePath(),
                                                    target.completeBaseName(), true, ExcelOneWorkbook | ExcelSheetPerGroup))
                    result = 0;
                error = boxes.Texts().join(u'|');
                FreeUniDACFactory();
            } else {
                TdmPrint module;
                module.SetProject(document.GetProject());
                module.SetCurrentReportName(name);
                const bool pdf = args[3].endsWith(QLatin1String(".pdf"), Qt::CaseInsensitive);
                if (module.LoadTemplate(GetReportTemplatePath(name)) && module.PrepareReport()
                    && (pdf ? TQsReportRenderer(module.Report.Prepared()).WritePdf(args[3], error)
                            : module.Report.Prepared().SaveToFile(args[3], error)))
                    result = 0;
            }
            if (result != 0)
                std::fprintf(stderr, "cannot write %s: %s\n", qPrintable(args[3]), qPrintable(error));
        }
    }
    FreeBusiUnits();
    return result;
}
