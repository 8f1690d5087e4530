// Pictures of the expression editor and the formula dialog over a small sheet of a wall's
// dimensions, with the common formulas of the program folder's Formula.FDB:
// modiexpr.png (the columns page after a column reference was inserted), modiexpr-formulas.png
// (the common formulas filtered), formula.png (a repeated formula with three values) and
// screen.png (the whole screen with both dialogs, to judge them at the screen's size).
//
//   QS_PROGRAM_FOLDER=<program folder> xvfb-run build/tools/ShootFormulaDialogs <output folder>

#include "fmFormula.h"
#include "fmModiExpr.h"
#include "unFormula.h"
#include "unAppStartup.h"
#include "gloQsConst.h"
#include "unDesktopFiles.h"
#include "unPlatformPaths.h"
#include "unLibraryDataSet.h"
#include "unMessageService.h"
#include "unQsApplication.h"
#include "unQsWorkCol.h"
#include "unQsWorkSheet.h"

#include <QDir>
#include <QGuiApplication>
#include <QLineEdit>
#include <QScreen>
#include <QTabWidget>
#include <QTimer>

#include <cstdio>

namespace {

void AddColumn(TQsWorkSheet &Sheet, const QString &Code, TQsColType Type, const QString &Expr = QString())
{
    auto *col = new TQsWorkCol;
    col->SetCode(Code);
    col->SetColType(Type);
    if (!Expr.isEmpty())
        col->SetExpr(Expr);
    Sheet.InsertColumn(col, -1);
}

void Save(QWidget *Widget, const QString &Folder, const char *Name)
{
    QCoreApplication::processEvents();
    Widget->grab().save(QDir(Folder).filePath(QString::fromLatin1(Name)));
}

// Nobody answers boxes in an unattended run: their texts go to standard error.
class TPrintedBoxes : public IMessageService
{
public:
    int Show(const TMessageRequest &Request) override
    {
        std::fprintf(stderr, "%s\n", Request.Text.toLocal8Bit().constData());
        return Request.DefaultResult;
    }
};

} // namespace

int main(int argc, char **argv)
{
    UseChineseLocale();
    TQsApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: ShootFormulaDialogs <output folder>\n");
        return 2;
    }
    InitProgramUnits();
    TPrintedBoxes boxes;
    IMessageService *previous = SetMessageService(&boxes);
    // The main window reads the environment; here only the program folder is needed.
    ProgramFolder = DetectProgramFolder();
    const QString folder = QString::fromLocal8Bit(argv[1]);
    QDir().mkpath(folder);
    {
        TQsWorkSheet sheet;
        AddColumn(sheet, QStringLiteral("部位"), ctNotes);
        AddColumn(sheet, QStringLiteral("长"), ctParam);
        AddColumn(sheet, QStringLiteral("高"), ctParam);
        AddColumn(sheet, QStringLiteral("厚"), ctParam);
        AddColumn(sheet, QStringLiteral("门窗洞口"), ctParam);
        AddColumn(sheet, QStringLiteral("体积"), ctResult, QStringLiteral("([长]*[高]-[门窗洞口])*[厚]"));
        sheet.AppendRow();

        TfrmModiExpr editor;
        editor.Setup(sheet.GetWorkColList(), QStringLiteral("([长]*[高]-[门窗洞口])*[厚]"));
        const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
        editor.move(screen.center() - QPoint(editor.width() / 2, editor.height() / 2 + 60));
        editor.show();
        Save(&editor, folder, "modiexpr.png");
        editor.Pages()->setCurrentIndex(1);
        editor.SearchEdit()->setText(QStringLiteral("钢筋"));
        editor.actSetFilterExecute();
        Save(&editor, folder, "modiexpr-formulas.png");

        TLibraryDataSet *formulas = editor.FormulaDataSet();
        if (formulas->Locate(QStringLiteral("Code"), QStringLiteral("DGGJ"))) {
            auto formula = CreateFormulaOfType(formulas->FieldByName(QStringLiteral("FormulaType")).toInt());
            formula->LoadFromDataSet(formulas);
            if (TFormulaParam *diameter = formula->FindParam(QStringLiteral("D")))
                diameter->SetVal(QStringLiteral("12"));
            for (const char *value : {"2.4", "3.6", "1.8"}) {
                auto *param = new TFormulaParam;
                param->Assign(formula->Param(0));
                param->SetVal(QString::fromLatin1(value));
                formula->Add(param);
            }
            TfrmFormula dialog;
            dialog.ShowFormula(std::move(formula));
            dialog.move(editor.geometry().center() - QPoint(dialog.width() / 2, dialog.height() / 2 - 120));
            dialog.show();
            Save(&dialog, folder, "formula.png");
            QCoreApplication::processEvents();
            QGuiApplication::primaryScreen()->grabWindow(0).save(QDir(folder).filePath(QStringLiteral("screen.png")));
        }
    }
    SetMessageService(previous);
    FreeProgramUnits();
    return 0;
}
