/*
 * Writes a work sheet as an .xlsx workbook and opens the result. Under a title row and a row of
 * column names comes one row per work row, then a total row; result columns become live formulas
 * where the spreadsheet can calculate them and plain values otherwise. ExportWorkSheetCommand
 * checks the sheet for calculation errors, asks for the file, lets ExportWorkSheetToExcel build
 * and save the book and hands the file to a replaceable opener. IsSpreadsheetFormula decides
 * between formula and value for each result cell. Cell styles, formula addresses and sum ranges
 * all count from HeadRows, so a change to the head rows must go through that constant.
 */
#include "unWorkSheetExport.h"

#include "fmExportExcel.h"
#include "unMessageService.h"
#include "unProgressService.h"
#include "unQsExcelFuncTranslate.h"
#include "unQsWorkCell.h"
#include "unQsWorkCellList.h"
#include "unQsWorkCol.h"
#include "unQsWorkColList.h"
#include "unQsWorkRow.h"
#include "unQsWorkRowList.h"
#include "unQsWorkSheet.h"
#include "unTextUtils.h"
#include "unWorkbook.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QMimeDatabase>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>

#include <cmath>

namespace {

// The sheet starts two rows down: the title, then the column names.
constexpr int HeadRows = 2;
// Shared by the column names, the body and the total row; the title has its own size.
constexpr double BodyFontSize = 9;
constexpr double TitleFontSize = 20;

// A name runs over letters of any script: a name in Chinese is one name, never skipped.
bool IsNameChar(QChar c)
{
    // The full stop and "$" belong to a name so that a decimal number and an absolute address
    // arrive in one piece: "$B$3*1.5" is cut into "$B$3" and "1.5".
    return c.isLetterOrNumber() || c == u'_' || c == u'.' || c == u'$';
}

bool IsAsciiName(QStringView Name)
{
    // Compares UTF-16 units, so one letter outside ASCII is enough to fail the name.
    for (QChar c : Name)
        if (c.unicode() >= 0x80)
            return false;
    return true;
}

// The spreadsheet functions a translated formula may call: the table's names and the
// rounding the export adds.
QStringList KnownFunctions()
{
    QStringList known = {QStringLiteral("ROUND"), QStringLiteral("SUM")};
    // Without the table only ROUND and SUM are known, and a formula that calls anything else is
    // exported as a value. Entries with no spreadsheet name are left out; a name listed twice does
    // no harm, since the list is only searched.
    if (GlobalExcelFuncTranslate)
        for (int i = 0; i < GlobalExcelFuncTranslate->Count(); ++i)
            if (!GlobalExcelFuncTranslate->Item(i).ExcelFunc.isEmpty())
                known.append(GlobalExcelFuncTranslate->Item(i).ExcelFunc);
    return known;
}

// "0.00" for 2 digits; "0." for none, as the rounding dialog shows it.
QString NumberFormatOf(int Digits)
{
    // Callers pass Digits of 0 or more: 3 gives "0.000".
    return QStringLiteral("0.") + QString(Digits, u'0');
}

// A bordered cell at Size points, centred both ways unless HAlign says otherwise.
TCellStyleSpec BorderedSpec(double Size, bool Bold, THorizontalAlign HAlign = THorizontalAlign::Center)
{
    TCellStyleSpec spec;
    spec.FontSize = Size;
    spec.Bold = Bold;
    spec.HAlign = HAlign;
    spec.VAlign = TVerticalAlign::Center;
    spec.Border = true;
    return spec;
}

void Progress(const QString &Text, qint64 Position)
{
    // Paints the progress while the export runs in the window's own thread. User input is held
    // back, so no click or key can change the sheet or start a second command while the loops walk
    // over its rows.
    ShowMsgText(Text, Position);
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

} // namespace

// Cuts the text into names in one pass and judges each by its kind: in "SUM(A3,2.5)" SUM is looked
// up in Known, A3 is parsed as an address and 2.5 is read as a number. Operators, commas, round
// brackets and blanks are skipped without looking at their order, so this is a check of names and
// not a parser.
bool IsSpreadsheetFormula(const QString &Formula, const QStringList &Known, const QStringList *Cells)
{
    // One leading "=" is dropped. The result is a view into Formula, not a copy, so Formula must
    // stay unchanged during the scan.
    const QStringView text = QStringView(Formula).startsWith(u'=') ? QStringView(Formula).sliced(1) : QStringView(Formula);
    if (text.trimmed().isEmpty())
        return false;
    const qsizetype size = text.size();
    qsizetype i = 0;
    while (i < size) {
        const QChar c = text.at(i);
        // Calculator expressions put variables in square brackets and remarks in curly ones. They
        // must be refused here, because the scan would otherwise skip the brackets and could take
        // the name inside "[A1]" for a cell address.
        if (c == u'[' || c == u']' || c == u'{' || c == u'}' || c == u'"')
            return false;
        // A colon is no name character, so the range A3:C3 is checked as two addresses.
        if (!IsNameChar(c)) {
            ++i;
            continue;
        }
        qsizetype end = i;
        while (end < size && IsNameChar(text.at(end)))
            ++end;
        const QStringView name = text.sliced(i, end - i);
        // The bracket must touch the name. In "SUM (A3)" the word SUM is no call and is judged as
        // a cell address.
        const bool call = end < size && text.at(end) == u'(';
        if (!IsAsciiName(name))
            return false;
        if (call) {
            bool found = false;
            for (const QString &known : Known)
                found = found || SameText(name, known);
            if (!found)
                return false;
        } else if (!name.front().isDigit() && !name.startsWith(u'.')) {
            if (!ParseCellAddress(name).IsValid())
                return false;
            // A well-formed address is not enough when Cells is given: "$A$3" is compared as "A3"
            // and must be in the list. The export passes one row's cells, so an address in another
            // row or past the last column sends the result cell to its plain value.
            if (Cells) {
                const QString plain = name.toString().remove(u'$');
                bool found = false;
                for (const QString &cell : *Cells)
                    found = found || SameText(plain, cell);
                if (!found)
                    return false;
            }
        } else {
            // A number: digits and one full stop.
            bool ok = false;
            (void)name.toDouble(&ok);
            // The number is converted only to see whether it can be: "1.2.3" and "3A" begin like
            // numbers but do not convert.
            if (!ok)
                return false;
        }
        i = end;
    }
    return true;
}

// Builds the whole workbook first and saves it last, so the return value depends on Save alone
// once Sheet is not null. Error and ValueOnly are emptied on entry, and ValueOnly is filled before
// the save, so it holds the codes even when saving fails. Calculation errors do not stop this
// function; the command checks for them beforehand.
bool ExportWorkSheetToExcel(TQsWorkSheet *Sheet, const QString &FileName, QString *Error, const QString &Title,
                            QStringList *ValueOnly)
{
    if (Error)
        Error->clear();
    if (ValueOnly)
        ValueOnly->clear();
    if (!Sheet) {
        if (Error)
            *Error = QStringLiteral("没有可导出的表格。");
        return false;
    }
    TProgressScope progress(QStringLiteral("开始导出Excel......"));

    TQsWorkColList *cols = Sheet->GetWorkColList();
    TQsWorkRowList *rows = Sheet->GetWorkRowList();
    const int dataCols = cols->Count();
    const int rowCount = rows->Count();
    const int notes = cols->CountOfType(ctNotes);
    const int params = cols->CountOfType(ctParam);
    const QStringList known = KnownFunctions();

    TWorkbook book;
    TWorksheet *out = book.AddSheet(QStringLiteral("Sheet1"));
    TWorkbookStyles &styles = book.Styles();
    // Spreadsheet columns count from 1, so a sheet without columns still gets one cell for its
    // title.
    const int lastCol = std::max(1, dataCols);

    // Title.
    Progress(QStringLiteral("导出表格标题......"), 1);
    const int titleStyle = styles.AddStyle(BorderedSpec(TitleFontSize, true));
    // Every cell under the merge gets the style, because a spreadsheet draws the border of a
    // merged range from its single cells.
    for (int c = 1; c <= lastCol; ++c)
        out->SetStyle(1, c, titleStyle);
    out->SetText(1, 1, Title.isEmpty() ? Sheet->GetName() : Title);
    if (lastCol > 1)
        out->Merge(TCellRange{1, 1, 1, lastCol});
    out->SetRowHeight(1, 30);

    // Column names.
    Progress(QStringLiteral("导出各列的标题......"), 5);
    const TCellStyleSpec headSpec = BorderedSpec(BodyFontSize, true);
    const int headStyle = styles.AddStyle(headSpec);
    for (int m = 1; m <= dataCols; ++m) {
        const TQsWorkCol *col = cols->Column(m - 1);
        out->SetText(2, m, col->GetCode());
        out->SetStyle(2, m, headStyle);
        out->SetColumnWidth(m, col->GetColType() == ctNotes ? 18 : 12);
    }

    // Styles of the body, by column.
    TCellStyleSpec bodySpec = BorderedSpec(BodyFontSize, false, THorizontalAlign::General);
    bodySpec.VAlign = TVerticalAlign::Bottom;
    // One style index per column, made once here and used by every row below.
    std::vector<int> bodyStyles(static_cast<size_t>(dataCols));
    for (int m = 0; m < dataCols; ++m) {
        const TQsWorkCol *col = cols->Column(m);
        TCellStyleSpec spec = bodySpec;
        if (col->GetColType() == ctNotes)
            spec.HAlign = THorizontalAlign::Left;
        // Negative digits, which ROUND counts to the left of the decimal point, have no decimals
        // to show, so such a column gets no number format.
        if (col->GetColType() == ctResult && col->GetDigits() >= 0 && TQsWorkCol::IsValidDigits(col->GetDigits()))
            spec.NumberFormat = NumberFormatOf(col->GetDigits());
        bodyStyles[size_t(m)] = styles.AddStyle(spec);
    }

    // Rows.
    QStringList valueOnly;
    for (int i = 0; i < rowCount; ++i) {
        // The rows take the bar from 5 to 95. With 4 rows the second starts at 5 + 22.5, rounded
        // to 28, and ends at 50. The division is reached only when there is at least one row.
        Progress(QStringLiteral("正在导出到Excel......"), std::lround(5 + i * 90.0 / rowCount));
        TQsWorkRow *row = rows->Row(i);
        TQsWorkCellList *cells = row ? row->GetWorkCellList() : nullptr;
        // Work rows count from 0 and spreadsheet rows from 1, so the first work row lands in row
        // 3.
        const int r = i + HeadRows + 1;
        // The cells a formula of this row may name: the row's own, as the export writes them.
        QStringList rowCells;
        for (int m = 1; m <= dataCols; ++m)
            rowCells.append(CellName(r, m));
        for (int m = 1; m <= dataCols; ++m) {
            TQsWorkCol *col = cols->Column(m - 1);
            // Set before the cell is looked up, so a missing row or cell still shows its border.
            out->SetStyle(r, m, bodyStyles[size_t(m - 1)]);
            TQsWorkCell *cell = cells ? cells->Cell(m - 1) : nullptr;
            if (!cell)
                continue;
            // A blank expression does not count as calculated, which keeps an empty cell from
            // being written as a number. The value read next is used only where this flag is true.
            const bool calculated = cell->GetCalcError() == ceCorrect && !cell->GetExpr().trimmed().isEmpty();
            const double value = cell->GetExpression()->GetValue();
            switch (col->GetColType()) {
            case ctNotes:
                if (!cell->GetValueText().isEmpty())
                    out->SetText(r, m, cell->GetValueText());
                break;
            // A parameter without a finite calculated value keeps its expression as text, and a
            // blank one stays empty.
            case ctParam:
                // The value the program calculates with, as a number, so that the formulas
                // over it calculate what the program does.
                if (calculated && std::isfinite(value))
                    out->SetNumber(r, m, value);
                else if (!cell->GetExpr().isEmpty())
                    out->SetText(r, m, cell->GetExpr());
                break;
            case ctResult: {
                QString formula;
                // HeadRows goes along because the addresses must name the exported rows, the same
                // ones rowCells lists.
                col->GetExcelFormula(row, 0, formula, HeadRows);
                if (formula.startsWith(u'='))
                    formula.remove(0, 1);
                const int digits = col->GetDigits();
                if (!formula.isEmpty() && IsSpreadsheetFormula(formula, known, &rowCells)) {
                    // Rounding is added after the check, so only the column's own formula is
                    // judged. With 2 digits "A3*B3" becomes "ROUND(A3*B3,2)". Both placeholders
                    // are filled in one call, so a percent sign in the formula cannot be taken for
                    // a placeholder.
                    if (digits != QsNoRoundingDigits && TQsWorkCol::IsValidDigits(digits))
                        formula = QStringLiteral("ROUND(%1,%2)").arg(formula, QString::number(digits));
                    out->SetFormula(r, m, formula, calculated ? QVariant(value) : QVariant());
                } else {
                    // A column is reported once, however many of its rows fall back to values. An
                    // empty formula is not reported.
                    if (!formula.isEmpty() && !valueOnly.contains(col->GetCode()))
                        valueOnly.append(col->GetCode());
                    if (calculated && std::isfinite(value))
                        out->SetNumber(r, m, value);
                }
                break;
            }
            }
        }
        Progress(QStringLiteral("正在导出到Excel......"), std::lround(5 + (i + 1) * 90.0 / rowCount));
    }

    // Total row.
    Progress(QStringLiteral("导出合计行......"), 95);
    // The row right below the body: 13 for 10 work rows, 3 for none.
    const int total = rowCount + HeadRows + 1;
    const int labelStyle = headStyle;
    // The label spans the first notes + params columns, which fits a sheet whose result columns
    // stand last. With 1 note, 3 parameters and 2 results it covers A to D, and the sums stand in
    // E and F.
    const int labelCols = notes + params;
    if (labelCols > 0) {
        for (int c = 1; c <= labelCols; ++c)
            out->SetStyle(total, c, labelStyle);
        out->SetText(total, 1, QStringLiteral("合计"));
        if (labelCols > 1)
            out->Merge(TCellRange{total, 1, total, labelCols});
    }
    for (int m = labelCols + 1; m <= dataCols; ++m) {
        TQsWorkCol *col = cols->Column(m - 1);
        TCellStyleSpec spec = BorderedSpec(BodyFontSize, true, THorizontalAlign::Right);
        const int digits = col->GetDigits();
        const bool rounds = digits != QsNoRoundingDigits && TQsWorkCol::IsValidDigits(digits);
        if (col->GetColType() == ctResult && digits >= 0 && rounds)
            spec.NumberFormat = NumberFormatOf(digits);
        out->SetStyle(total, m, styles.AddStyle(spec));
        // Without rows the range would run backwards, from row 3 to row 2, and take in the column
        // name; the cell keeps only its style.
        if (col->GetColType() != ctResult || rowCount == 0)
            continue;
        // The program rounds a column's sum by the column's digits as well.
        QString sum = QStringLiteral("SUM(%1:%2)").arg(CellName(HeadRows + 1, m), CellName(HeadRows + rowCount, m));
        if (rounds)
            sum = QStringLiteral("ROUND(%1,%2)").arg(sum, QString::number(digits));
        out->SetFormula(total, m, sum, Sheet->GetColumnSum(col->GetCode()));
    }

    Progress(QStringLiteral("导出完毕!"), 100);
    HideMsg();
    if (ValueOnly)
        *ValueOnly = valueOnly;
    QString reason;
    // The file name is used here for the first time, after the book is complete.
    if (!book.Save(FileName, &reason)) {
        if (Error)
            *Error = reason;
        return false;
    }
    return true;
}

bool DesktopHasProgramFor(const QString &File)
{
    // The desktop's own answer for the file's type; when it cannot be asked, opening the
    // file tells.
    const QString query = QStandardPaths::findExecutable(QStringLiteral("xdg-mime"));
    if (query.isEmpty())
        return true;
    // The type comes from the file name alone; the file is not read for it.
    const QString type = QMimeDatabase().mimeTypeForFile(File, QMimeDatabase::MatchExtension).name();
    QProcess process;
    process.start(query, {QStringLiteral("query"), QStringLiteral("default"), type});
    // Also false when the process could not start. After a kill it is waited for once more, so
    // that the process object is not destroyed while its program still runs.
    if (!process.waitForFinished(3000)) {
        process.kill();
        process.waitForFinished(1000);
        return true;
    }
    // The printed text decides: a normal exit with nothing printed means that no default program
    // is set.
    return process.exitStatus() == QProcess::NormalExit && !process.readAllStandardOutput().trimmed().isEmpty();
}

std::function<bool(const QString &File)> &WorkSheetExportOpener()
{
    // One function object for the whole program, returned by reference, so a replacement stays in
    // force until it is set back. openUrl is not called when the desktop names no program.
    static std::function<bool(const QString &)> opener = [](const QString &File) {
        return DesktopHasProgramFor(File) && QDesktopServices::openUrl(QUrl::fromLocalFile(File));
    };
    return opener;
}

void ExportWorkSheetCommand(QWidget *Parent, TQsWorkSheet *Sheet, const QString &SheetName)
{
    if (!Sheet)
        return;
    // Returns true when the command must stop, and has then already told the user why.
    const auto refuseErrors = [Sheet] {
        if (Sheet->GetWorkRowList()->IsAllCorrect())
            return false;
        ShowInformation(QStringLiteral("存在计算错误，不能导出Excel，请检查后再试！"));
        return true;
    };
    if (refuseErrors())
        return;
    QString file;
    {
        // The block ends the dialog's life before the export starts; only the chosen file name
        // leaves it.
        TfmExportExcel dialog(Parent);
        dialog.edtName->setText(SheetName);
        if (dialog.exec() != QDialog::Accepted)
            return;
        file = dialog.FileName();
    }
    // The sheet the file gets is the one checked, whatever the dialog's time changed.
    if (refuseErrors())
        return;
    const QFileInfo info(file);
    if (info.exists()) {
        if (!ConfirmYesNo(QStringLiteral("文件已存在，是否覆盖？")))
            return;
        // The new file replaces the old one only once it is complete, so the old one stays
        // whole when the export fails; what cannot be replaced is said before anything is
        // written.
        if (!info.isFile() || !info.isWritable() || !QFileInfo(info.absolutePath()).isWritable()) {
            ShowInformation(QStringLiteral("覆盖失败,文件不可写入，请检查文件是否只读或是否有写入权限！"));
            return;
        }
    }
    QString error;
    QStringList valueOnly;
    if (!ExportWorkSheetToExcel(Sheet, file, &error, SheetName, &valueOnly)) {
        ShowInformation(QStringLiteral("导出失败，无法写入文件“") + QDir::toNativeSeparators(file) + QStringLiteral("”。") +
                        (error.isEmpty() ? QString() : QStringLiteral("\r") + error));
        return;
    }
    // The file is already written here; the message only names the columns that will not
    // recalculate in it.
    if (!valueOnly.isEmpty())
        ShowInformation(QStringLiteral("下列结果列的公式无法写成Excel公式，已按计算结果导出：\r") +
                        valueOnly.join(QStringLiteral("、")));
    // An empty function counts like one that fails: the export has succeeded, and the user is told
    // where the file is.
    const auto &open = WorkSheetExportOpener();
    if (!open || !open(file))
        ShowInformation(QStringLiteral("表格已导出到“") + QDir::toNativeSeparators(file) +
                        QStringLiteral("”。\r本机没有能打开该文件的程序，请用电子表格程序打开它。"));
}
