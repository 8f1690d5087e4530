// Writes the report file of a project's calculation book, as the report export does, or its
// PDF, as printing to a file does:
//   MakeSampleReport <program folder> <project.qsf> <report.vpx | book.pdf>
// scripts/screenshot opens the report file in the report reader and turns the PDF's first
// page into the picture of a printed page.

#include "duPrint.h"
#include "gloQsConst.h"
#include "unBusiEnvInitial.h"
#include "unQsAllPrintDataView.h"
#include "unQsDocument.h"
#include "unQsProject.h"
#include "unQsReportRenderer.h"
#include "unQsSymbolTable.h"

#include <QDir>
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
        std::fprintf(stderr, "usage: MakeSampleReport <program folder> <project.qsf> <report.vpx | book.pdf>\n");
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
            TdmPrint module;
            module.SetProject(document.GetProject());
            module.SetCurrentReportName(name);
            QString error;
            const bool pdf = args[3].endsWith(QLatin1String(".pdf"), Qt::CaseInsensitive);
            if (module.LoadTemplate(GetReportTemplatePath(name)) && module.PrepareReport()
                && (pdf ? TQsReportRenderer(module.Report.Prepared()).WritePdf(args[3], error)
                        : module.Report.Prepared().SaveToFile(args[3], error)))
                result = 0;
            else
                std::fprintf(stderr, "cannot write %s: %s\n", qPrintable(args[3]), qPrintable(error));
        }
    }
    FreeBusiUnits();
    return result;
}
