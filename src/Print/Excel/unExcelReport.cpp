#include "unExcelReport.h"

#include "unSafeWrite.h"

#include "unNumberText.h"
#include "unProgressService.h"
#include "unQsError.h"

#include <QCoreApplication>
#include <QFile>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>

namespace {

// The template's columns A to R.
constexpr int TemplateColumnLimit = 18;
// A band search looks this many rows below the next output row.
constexpr int BandWindow = 299;
constexpr double TemplateRowHeight = 14.25;
// Finished output rows are streamed out in batches of this many.
constexpr int StreamBatchRows = 2048;

QString MarkerAt(const TWorksheet *Sheet, int Row)
{
    return Sheet->Kind(Row, 1) == TCellKind::Text ? Sheet->Text(Row, 1) : QString();
}

bool IsMergeMarked(const QString &Text)
{
    return Text.contains(QLatin1String("_CAM")) || Text.contains(QLatin1String("_CGM"));
}

QString ValueText(const QVariant &Value)
{
    if (!Value.isValid() || Value.isNull())
        return {};
    if (Value.typeId() == QMetaType::Double)
        return FloatToStr(Value.toDouble());
    return Value.toString();
}

// The number format that shows a number with the decimals of its own text ("12.5" ->
// "0.0", "3" -> "0"); empty for the exponent form, which General shows best.
QString DecimalsFormat(double Value)
{
    const QString text = FloatToStr(Value);
    if (text.contains(QLatin1Char('E')) || text.contains(QLatin1Char('N')) || text.contains(QLatin1Char('I')))
        return {};
    const qsizetype point = text.indexOf(QLatin1Char('.'));
    if (point < 0)
        return QStringLiteral("0");
    return QStringLiteral("0.") + QString(text.size() - point - 1, QLatin1Char('0'));
}

// A full disk, as the export says it whether the rows or the package found it.
QString NoRoomMessage()
{
    return QStringLiteral("磁盘空间不足,导出失败!\r请导出到有足够空间的磁盘。");
}

} // namespace

TExcelReport::TExcelReport() : FTemplateBook(std::make_unique<TWorkbook>()), FResultBook(std::make_unique<TWorkbook>()) {}

TExcelReport::~TExcelReport()
{
    CloseProgress();
}

const QStringList &TExcelReport::BandNames()
{
    static const QStringList names = {QStringLiteral("Title"),    QStringLiteral("GroupHead"), QStringLiteral("Data"),
                                      QStringLiteral("GroupFoot"), QStringLiteral("PageFoot"),  QStringLiteral("PageHead"),
                                      QStringLiteral("Summary")};
    return names;
}

void TExcelReport::ResetResult()
{
    while (FResultBook->SheetCount() > 0)
        FResultBook->DeleteSheet(FResultBook->SheetCount() - 1);
    FResultBook->Clear();
    FResultReady = false;
}

void TExcelReport::ReleaseBooks()
{
    ResetResult();
    FTemplateBook->Clear();
    FTemplate = FOutput = nullptr;
    FCopiedFirst = FCopiedLast = 0;
    FCopiedPlaceholders.clear();
    FRowsToFit.clear();
}

TWorkbook *TExcelReport::OutputBook() const
{
    return (FBits & ExcelOneWorkbook) && !(FBits & ExcelOwnWorkbook) ? FResultBook.get() : FTemplateBook.get();
}

void TExcelReport::NameOutputSheet(TWorksheet *Sheet)
{
    // A name the book refuses leaves the sheet with the name it has.
    if (FBits & ExcelSheetPerGroup) {
        Sheet->Rename(FSheetBaseName + QLatin1Char('_') + QString::number(FSheetCounter));
        ++FSheetCounter;
    } else {
        Sheet->Rename(FSheetBaseName);
    }
}

TWorksheet *TExcelReport::AddOutputSheet(TWorkbook *Book)
{
    TWorksheet *sheet = Book->AddSheet();
    sheet->SetDefaultRowHeight(TemplateRowHeight);
    // The report's columns are as wide as the template's.
    sheet->SetDefaultColumnWidth(FTemplate->DefaultColumnWidth());
    for (int c = 1; c <= std::max(FTemplateColumns, int(FTemplate->Columns().size())); ++c)
        if (FTemplate->ColumnWidth(c) != FTemplate->DefaultColumnWidth())
            sheet->SetColumnWidth(c, FTemplate->ColumnWidth(c));
    return sheet;
}

void TExcelReport::Open(const QString &TemplateFile)
{
    QString error;
    if (!FTemplateBook->Load(TemplateFile, &error))
        throw EQsError(error);
    FTemplateFile = TemplateFile;
    FTemplate = FTemplateBook->Sheet(0);
    FTemplateColumns = std::min(FTemplate->LastColumn(), TemplateColumnLimit);
    FStyleCache.clear();
    FNumberStyles.clear();
    FRowsToFit.clear();
    FMergeRule.clear();
    FBandPlaceholders.clear();
    FCopiedPlaceholders.clear();
    FBandRows.clear();

    FColumnNumbers = false;
    const TCellRange used = FTemplate->UsedRange();
    if (used.IsValid())
        for (int r = used.FirstRow; r <= used.LastRow && !FColumnNumbers; ++r)
            for (int c = used.FirstColumn; c <= used.LastColumn; ++c)
                if (FTemplate->Kind(r, c) == TCellKind::Text && FTemplate->Text(r, c).contains(QLatin1String("_Dyn"))) {
                    FColumnNumbers = true;
                    break;
                }
    FindPagingColumn();

    if (FBits & ExcelOwnWorkbook) {
        FOutput = AddOutputSheet(FTemplateBook.get());
    } else if (FBits & ExcelOneWorkbook) {
        if (!FResultReady) {
            if (!FResultBook->Load(TemplateFile, &error))
                throw EQsError(error);
            FResultBook->DeleteSheet(FResultBook->ActiveSheet());
            FResultReady = true;
        }
        FOutput = AddOutputSheet(FResultBook.get());
    } else {
        FOutput = AddOutputSheet(FTemplateBook.get());
    }
    NameOutputSheet(FOutput);
    FTemplate->SetDefaultRowHeight(TemplateRowHeight);
    FNextRow = 1;
    FCopiedFirst = FCopiedLast = 0;
    FLastBand.clear();
    FLastBandIsData = FLastBandIsHeadOrFoot = false;
    ShowProgress(true);
    CollectFields();
    FStreamRows = FPagingColumn <= 0 && std::none_of(FFields.cbegin(), FFields.cend(), [](const auto &Field) {
                      return IsMergeMarked(Field.second);
                  });
}

void TExcelReport::ShowProgress(bool Force)
{
    if (!Force && FProgressTimer.isValid() && FProgressTimer.elapsed() < 150)
        return;
    FProgressTimer.start();
    const QString text = ProgressTitle() + QLatin1Char('\n') + QStringLiteral("第%1行").arg(FNextRow);
    if (!FProgressShown) {
        // Input stays off while the report is built, so the window that started it cannot
        // be closed under it.
        ::ShowProgress(text);
        SetInputEnabled(false);
        FProgressShown = true;
    } else {
        ShowMsgText(text, 0);
    }
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void TExcelReport::CloseProgress()
{
    if (!FProgressShown)
        return;
    FProgressShown = false;
    HideProgress();
    SetInputEnabled(true);
}

void TExcelReport::FindPagingColumn()
{
    FPagingColumn = -1;
    const int last = FTemplate->LastRow();
    int dataRows = 0;
    int firstData = 0;
    for (int r = 1; r <= last; ++r)
        if (MarkerAt(FTemplate, r).compare(QLatin1String("Data"), Qt::CaseInsensitive) == 0) {
            if (!firstData)
                firstData = r;
            ++dataRows;
        }
    if (dataRows <= 1)
        return;
    for (int c = 1; c <= TemplateColumnLimit; ++c)
        if (FTemplate->InsideOneMergedArea(TCellRange{firstData, c, firstData + 1, c})) {
            FPagingColumn = c;
            return;
        }
}

bool TExcelReport::FindBandLoosely(const QString &Band, int Window, int &First, int &Last) const
{
    First = Last = 0;
    for (int r = 1; r <= Window; ++r) {
        if (!MarkerAt(FTemplate, r).contains(Band))
            continue;
        First = r;
        Last = r;
        while (Last + 1 <= Window && MarkerAt(FTemplate, Last + 1).contains(Band))
            ++Last;
        return true;
    }
    return false;
}

bool TExcelReport::FindBand(const QString &Band, int Level, int Window, int &First, int &Last) const
{
    First = Last = 0;
    if (Level < 0) {
        for (int r = 1; r <= Window; ++r) {
            if (MarkerAt(FTemplate, r) != Band)
                continue;
            int last = r;
            while (MarkerAt(FTemplate, last + 1) == Band)
                ++last;
            if (last > Window)
                return false; // the band does not end within the rows searched
            First = r;
            Last = last;
            return true;
        }
        return false;
    }
    // The level footer: from the first numbered footer row to the last one of a level up to
    // Level; a footer of a higher level ends it.
    static const QString marker = QStringLiteral("GroupFoot");
    int first = 0;
    int last = 0;
    for (int r = 1; r <= Window; ++r) {
        const QString text = MarkerAt(FTemplate, r);
        if (!text.startsWith(marker)) {
            if (first)
                break;
            continue;
        }
        if (text.size() == marker.size())
            continue; // "GroupFoot" alone is no level footer row
        bool ok = false;
        const int level = text.mid(marker.size()).toInt(&ok);
        if (!ok)
            throw EQsError(QStringLiteral("Excel模板第%1行的标记“%2”不是正确的分组尾标记。").arg(r).arg(text));
        if (level > Level)
            break;
        if (!first)
            first = r;
        last = r;
    }
    if (!first)
        return false;
    First = first;
    Last = last;
    return true;
}

int TExcelReport::HighestFooterLevel() const
{
    static const QString marker = QStringLiteral("GroupFoot");
    int highest = 0;
    const int last = FTemplate ? FTemplate->LastRow() : 0;
    for (int r = 1; r <= last; ++r) {
        const QString text = MarkerAt(FTemplate, r);
        if (!text.startsWith(marker))
            continue;
        bool ok = false;
        const int level = text.mid(marker.size()).toInt(&ok);
        if (ok)
            highest = std::max(highest, level);
    }
    return highest;
}

void TExcelReport::CollectFields()
{
    FFields.clear();
    const TCellRange used = FTemplate->UsedRange();
    if (!used.IsValid())
        return;
    for (const QString &band : BandNames()) {
        int first = 0;
        int last = 0;
        if (!FindBandLoosely(band, BandWindow + 1, first, last))
            continue;
        for (int r = first; r <= last; ++r)
            for (int c = used.FirstColumn; c <= used.LastColumn; ++c) {
                if (FTemplate->Kind(r, c) != TCellKind::Text)
                    continue;
                const QString text = FTemplate->Text(r, c);
                if (text.contains(QLatin1String("_CGroup")) || text.contains(QLatin1String("_CGM")))
                    FFields.append({QStringLiteral("GroupHead"), text});
                if (!text.contains(QLatin1String("[!")))
                    continue;
                const QStringList words = text.split(QLatin1Char(' '), Qt::SkipEmptyParts);
                if (words.size() < 2) {
                    FFields.append({band, text});
                    continue;
                }
                for (const QString &word : words)
                    if (word.contains(QLatin1String("[!")))
                        FFields.append({band, word.trimmed()});
            }
    }
}

bool TExcelReport::HasFields(const QString &Band) const
{
    return std::any_of(FFields.cbegin(), FFields.cend(), [&Band](const auto &field) { return field.first == Band; });
}

bool TExcelReport::HasTitleRows() const
{
    int first = 0;
    int last = 0;
    return FTemplate && FindBand(QStringLiteral("Title"), -1, BandWindow + 1, first, last);
}

bool TExcelReport::HasGroups() const
{
    return HasFields(QStringLiteral("GroupHead"));
}

bool TExcelReport::CopyBand(const QString &Band, int Level)
{
    int first = 0;
    int last = 0;
    if (Level < 0) {
        // A band's rows in the template do not change while the report is built: they are
        // found once, and a band stands within the search window when its last row does.
        auto found = FBandRows.constFind(Band);
        if (found == FBandRows.cend()) {
            int f = 0;
            int l = 0;
            if (!FindBand(Band, Level, std::max(1, FTemplate->LastRow()) + 1, f, l))
                f = l = 0;
            found = FBandRows.insert(Band, {f, l});
        }
        first = found->first;
        last = found->second;
        if (!first || last > FNextRow + BandWindow)
            return false;
    } else if (!FindBand(Band, Level, FNextRow + BandWindow, first, last)) {
        return false;
    }
    FitCopiedRows();
    // The rows written so far are final unless a merge or a block page break may still
    // look back at them: they go out to the file as a stream.
    if (FStreamRows && FNextRow - 1 - FOutput->StreamedRows() >= StreamBatchRows)
        StreamFinishedRows();
    FBandFirst = first;
    FBandLast = last;
    const int columns = std::max(1, FTemplateColumns);
    FOutput->CopyRange(*FTemplate, TCellRange{first, 1, last, columns}, FNextRow, 1, &FStyleCache);
    const int destFirst = FNextRow;
    for (int r = first; r <= last; ++r) {
        const int dest = destFirst + (r - first);
        if (FTemplate->HasRowHeight(r))
            FOutput->SetRowHeight(dest, FTemplate->RowHeight(r));
        else
            FOutput->SetRowHeight(dest, FTemplate->DefaultRowHeight());
        FOutput->SetValue(dest, 1, QVariant());
    }
    FCopiedFirst = destFirst;
    FCopiedLast = destFirst + (last - first);
    const quint64 key = (quint64(quint32(first)) << 32) | quint32(last);
    auto cells = FBandPlaceholders.find(key);
    if (cells == FBandPlaceholders.end()) {
        std::vector<TPlaceholderCell> found;
        for (int r = first; r <= last; ++r)
            for (int c = 2; c <= std::max(FTemplateColumns, 2); ++c) {
                if (FTemplate->Kind(r, c) != TCellKind::Text)
                    continue;
                const QString text = FTemplate->Text(r, c);
                if (text.contains(QLatin1String("[!")))
                    found.push_back({r - first, c, text, text.contains(u' '), false});
            }
        cells = FBandPlaceholders.insert(key, std::move(found));
    }
    FCopiedPlaceholders = *cells;
    for (TPlaceholderCell &cell : FCopiedPlaceholders)
        cell.Row += destFirst;
    FLastBand = Band;
    FLastBandIsData = Band == u"Data";
    FLastBandIsHeadOrFoot = Band.compare(QLatin1String("Title"), Qt::CaseInsensitive) == 0
                            || Band.compare(QLatin1String("GroupHead"), Qt::CaseInsensitive) == 0
                            || Band.compare(QLatin1String("GroupFoot"), Qt::CaseInsensitive) == 0;
    FNextRow = FCopiedLast + 1;
    ShowProgress();
    return true;
}

int TExcelReport::PlaceholderColumn(const QString &Placeholder) const
{
    if (!FColumnNumbers || !FCopiedFirst)
        return -1;
    const int columns = std::max(FTemplateColumns, 2);
    for (int r = FCopiedFirst; r <= FCopiedLast; ++r)
        for (int c = 2; c <= columns; ++c)
            if (FOutput->Kind(r, c) == TCellKind::Text && FOutput->Text(r, c) == Placeholder)
                return c;
    return -1;
}

int TExcelReport::NumberStyle(int Style, double Value)
{
    const QString format = DecimalsFormat(Value);
    if (format.isEmpty())
        return Style;
    const quint64 key = (quint64(quint32(Style)) << 8) | quint64(format.size());
    const auto it = FNumberStyles.constFind(key);
    if (it != FNumberStyles.cend())
        return *it;
    TWorkbookStyles &styles = FOutput->Workbook()->Styles();
    // A format the template set stays; only a General cell takes the number's decimals.
    const int style = styles.NumberFormat(Style).isEmpty() ? styles.WithNumberFormat(Style, format) : Style;
    FNumberStyles.insert(key, style);
    return style;
}

void TExcelReport::ReplaceField(const QString &Placeholder, const QVariant &Value)
{
    if (!FCopiedFirst)
        return;
    const bool merge = IsMergeMarked(Placeholder);
    const bool fit = FBits & ExcelFitHeights;
    const bool dataBand = FLastBandIsData;
    const bool headOrFoot = FLastBandIsHeadOrFoot;
    const bool number = Value.typeId() == QMetaType::Double || Value.typeId() == QMetaType::Int
                        || Value.typeId() == QMetaType::LongLong;
    // Only cells that held a placeholder when the band was copied can hold one now. A cell
    // of one placeholder alone (the common case) holds the template's text until its field
    // fills it, once; a text with words may hold several, filled one by one.
    for (TPlaceholderCell &cell : FCopiedPlaceholders) {
        if (cell.Filled || (!cell.Words && cell.Template != Placeholder))
            continue;
        const int r = cell.Row;
        const int c = cell.Column;
        if (FOutput->Kind(r, c) != TCellKind::Text)
            continue;
        const QString &text = cell.Words ? FOutput->Workbook()->StringAt(FOutput->CellAt(r, c)->Text) : cell.Template;
        if (text != Placeholder && (!text.contains(u' ') || !text.contains(QLatin1String("[!"))))
            continue;
        if (text == Placeholder) {
            cell.Filled = !cell.Words;
            if (Value.isValid() && !Value.isNull() && !(Value.typeId() == QMetaType::QString && Value.toString().isEmpty())) {
                FOutput->SetValue(r, c, Value);
                // A number shows the digits it has, and stays a number a sum can count.
                if (number && FOutput->Kind(r, c) == TCellKind::Number)
                    FOutput->SetStyle(r, c, NumberStyle(FOutput->Style(r, c), Value.toDouble()));
            } else {
                FOutput->SetValue(r, c, QVariant());
            }
        } else {
            const QStringList words = text.split(QLatin1Char(' '));
            const bool found = std::any_of(words.cbegin(), words.cend(),
                                           [&Placeholder](const QString &word) { return word.trimmed() == Placeholder; });
            if (!found)
                continue;
            QString replaced = text;
            replaced.replace(Placeholder, ValueText(Value), Qt::CaseInsensitive);
            FOutput->SetText(r, c, replaced);
        }
        if (merge)
            MergeWithAbove(r, c, Placeholder);
        if (!fit)
            continue;
        // Rows are measured once, when every field of the band is in (FitCopiedRows).
        if (dataBand && FPagingColumn > 0) {
            const bool mergedSideways = FOutput->InsideOneMergedArea(TCellRange{r, c - 1, r, c})
                                        || FOutput->InsideOneMergedArea(TCellRange{r, c, r, c + 1});
            if (mergedSideways)
                FitMergedCellHeight(r, c);
            else
                MarkRowToFit(r, FitKeepHeight);
        } else if (dataBand) {
            MarkRowToFit(r, c == 2 ? FitToContent : FitKeepHeight);
        } else if (headOrFoot) {
            FitMergedCellHeight(r, c);
        }
    }
}

void TExcelReport::MarkRowToFit(int Row, quint8 How)
{
    const int index = Row - FCopiedFirst;
    if (index < 0 || index > FCopiedLast - FCopiedFirst)
        return;
    if (FRowsToFit.size() <= size_t(index))
        FRowsToFit.resize(size_t(index) + 1, 0);
    FRowsToFit[size_t(index)] |= How;
}

void TExcelReport::FitCopiedRows()
{
    for (size_t i = 0; i < FRowsToFit.size(); ++i) {
        const quint8 how = FRowsToFit[i];
        if (!how)
            continue;
        const int row = FCopiedFirst + int(i);
        // A field in column B fits the row to its content, lower as well; fields further
        // right only let it grow.
        if (how & FitToContent)
            FOutput->FitRowHeight(row);
        else
            FitRowKeepingHeight(row);
    }
    FRowsToFit.clear();
}

void TExcelReport::FitRowKeepingHeight(int Row)
{
    const double before = FOutput->RowHeight(Row);
    const double fitted = FOutput->ContentHeight(Row);
    FOutput->SetRowHeight(Row, std::max(before, fitted));
}

void TExcelReport::FitMergedCellHeight(int Row, int Column)
{
    if (FOutput->IsBlank(Row, Column))
        return;
    double width = FOutput->ColumnWidth(Column);
    for (int h = Column - 1; h >= 1; --h)
        if (FOutput->InsideOneMergedArea(TCellRange{Row, h, Row, Column}))
            width += FOutput->ColumnWidth(h);
    for (int h = Column + 1; h <= XlsxMaxColumns; ++h) {
        if (!FOutput->InsideOneMergedArea(TCellRange{Row, Column, Row, h}))
            break;
        width += FOutput->ColumnWidth(h);
    }
    if (width <= 0)
        return;
    const double size = FOutput->Workbook()->Styles().FontSize(FOutput->Style(Row, Column)) / 9.0;
    const qsizetype length = FOutput->Text(Row, Column).size();
    const double lines = std::ceil(double(length) * 1.6 * size / width);
    const double height = std::ceil(size * FOutput->DefaultRowHeight() * lines);
    if (height > FOutput->RowHeight(Row))
        FOutput->SetRowHeight(Row, height);
}

bool TExcelReport::MergeAllowedByTemplate(int Column, const QString &Placeholder, bool &NeedsParentCheck)
{
    NeedsParentCheck = false;
    const QString key = QString::number(Column) + QLatin1Char('|') + Placeholder;
    auto it = FMergeRule.constFind(key);
    if (it == FMergeRule.cend()) {
        int rule = 0;
        const TCellRange used = FTemplate->UsedRange();
        int foundRow = 0;
        if (used.IsValid())
            for (int r = used.FirstRow; r <= used.LastRow && !foundRow; ++r)
                for (int c = used.FirstColumn; c <= used.LastColumn; ++c)
                    if (FTemplate->Kind(r, c) == TCellKind::Text && FTemplate->Text(r, c) == Placeholder) {
                        foundRow = r;
                        break;
                    }
        if (foundRow) {
            rule = 1; // reaching row 1 on an empty cell allows the merge
            for (int r = foundRow; r >= 1; --r) {
                if (Column - 1 < 1)
                    break;
                const QString text = FTemplate->Text(r, Column - 1);
                if (text.isEmpty())
                    continue;
                rule = IsMergeMarked(text) ? 2 : 1;
                break;
            }
        }
        it = FMergeRule.insert(key, rule);
    }
    NeedsParentCheck = *it == 2;
    return *it != 0;
}

void TExcelReport::MergeWithAbove(int Row, int Column, const QString &Placeholder)
{
    bool parentCheck = false;
    // A blank cell equals no cell above it that is not blank: it never merges.
    if (Row <= 1 || FOutput->IsBlank(Row, Column) || !MergeAllowedByTemplate(Column, Placeholder, parentCheck))
        return;
    if (parentCheck) {
        const int left = Column - 1;
        QString text = FOutput->Text(Row, left);
        for (int d = 1; text.isEmpty() && Row - d >= 1; ++d) {
            if (!FOutput->InsideOneMergedArea(TCellRange{Row - d, left, Row, left}))
                break;
            text = FOutput->Text(Row - d, left);
        }
        QString above;
        for (int r = Row - 1; r >= 1 && above.isEmpty(); --r)
            above = FOutput->Text(r, left);
        if (text != above)
            return;
    }
    int r = Row - 1;
    while (r >= 1 && FOutput->IsBlank(r, Column))
        --r;
    if (r < 1 || FOutput->Text(r, Column) != FOutput->Text(Row, Column))
        return;
    FOutput->Merge(TCellRange{r, Column, Row, Column});
    // A merged area shows the value of its first cell only.
    for (int below = r + 1; below <= Row; ++below)
        FOutput->SetValue(below, Column, QVariant());
}

void TExcelReport::StreamFinishedRows()
{
    QString error;
    TWriteFailure failure = TWriteFailure::None;
    // The rows go to the private temporary folder: the message names the cause there.
    if (!FOutput->StreamRowsBefore(FNextRow, &error, &failure))
        throw EQsError(failure == TWriteFailure::Other ? QStringLiteral("Excel报表的行无法写出：%1").arg(error) : error);
}

bool TExcelReport::NextSheet()
{
    if (!FOutput || FSectionCount < FSheetCounter)
        return false;
    FitCopiedRows();
    // The sheet is finished: its last rows go out too, rather than wait in memory for the
    // save with those of every other sheet.
    if (FStreamRows)
        StreamFinishedRows();
    FOutput = AddOutputSheet(OutputBook());
    NameOutputSheet(FOutput);
    FNextRow = 1;
    FCopiedFirst = FCopiedLast = 0;
    return true;
}

void TExcelReport::SetupPage()
{
    if (!FOutput)
        return;
    FitCopiedRows();
    TPageSetup &page = FOutput->PageSetup();
    page.PaperSize = 9;
    page.SetMargins(0.394, 0.394, 0.394, 0.394, page.HeaderMargin, 0);
    const int lastColumn = std::clamp(FOutput->LastColumn(), 2, TemplateColumnLimit);
    const int lastRow = std::max(1, FOutput->LastRow());
    page.PrintArea = QStringLiteral("B1:") + ColumnLetters(lastColumn) + QString::number(lastRow);
    if (FBits & ExcelSheetPerGroup) {
        page.HeaderMargin = 0.9;
        page.PrintTitleRows = QStringLiteral("$1:$3");
    } else {
        page.HeaderMargin = 0.1;
        // One sheet for the whole report: its title rows (the title, the project, the
        // column heads) head every printed page, as the first rows of a sheet per group do.
        // A report without rows (a cover) has no page to repeat them on.
        int first = 0;
        int last = 0;
        int dataFirst = 0;
        int dataLast = 0;
        if (FTemplate && FindBand(QStringLiteral("Title"), -1, BandWindow + 1, first, last)
            && FindBand(QStringLiteral("Data"), -1, BandWindow + 1, dataFirst, dataLast))
            page.PrintTitleRows = QStringLiteral("$1:$%1").arg(last - first + 1);
    }
    if (!FSheetBaseName.contains(QStringLiteral("封面")))
        page.SetRightHeader(QStringLiteral("第&P页 共&N页"));
    page.PrintGridlines = false;
    page.Orientation = FLandscape ? TPageSetup::Landscape : TPageSetup::Portrait;
    // The report's columns print on one page's width, as the printed report's do; its
    // rows take as many pages as they need.
    page.FitToPage = true;
    page.FitToWidth = 1;
    page.FitToHeight = 0;
    if (FPagingColumn > 0)
        SetBlockPageBreaks();
    FOutput->SetColumnHidden(1, true);
}

void TExcelReport::SetBlockPageBreaks()
{
    const double usable = (FLandscape ? 538.46 : 785.018) - 17;
    double afterBreak = usable;
    if (FBits & ExcelSheetPerGroup) {
        const int last = FTemplate->LastRow();
        for (int r = 1; r <= last; ++r) {
            if (MarkerAt(FTemplate, r).toUpper() == u"DATA")
                break;
            afterBreak -= FTemplate->RowHeight(r);
        }
    }
    double remaining = usable;
    const int lastRow = FOutput->LastRow();
    const int column = FPagingColumn;
    for (int r = 1; r <= lastRow;) {
        int end = r;
        while (end + 1 < lastRow && FOutput->InsideOneMergedArea(TCellRange{r, column, end + 1, column}))
            ++end;
        double height = 0;
        for (int k = r; k <= end; ++k)
            height += FOutput->RowHeight(k);
        if (height >= remaining) {
            FOutput->AddRowBreak(r);
            remaining = afterBreak;
        }
        remaining -= height;
        if (FOutput->HasRowBreak(end + 1))
            remaining = usable;
        r = end + 1;
    }
}

void TExcelReport::Finish(const QString &ResultFile)
{
    QString error;
    bool noSpace = false;
    TWorkbook *book = nullptr;
    if (FBits & ExcelOwnWorkbook || !(FBits & ExcelOneWorkbook)) {
        FTemplateBook->DeleteSheet(0);
        book = FTemplateBook.get();
    } else {
        book = FResultBook.get();
    }
    // The template file is a working copy of the export: the result goes to ResultFile
    // through the safe writer, so a failed save leaves whatever was there whole.
    if (!ResultFile.isEmpty() && FTemplateFile != ResultFile)
        QFile::remove(FTemplateFile);
    const QString target = ResultFile.isEmpty() ? FTemplateFile : ResultFile;
    TWriteFailure failure = TWriteFailure::None;
    if (!book->Save(target, &error, &noSpace, &failure)) {
        if (noSpace)
            throw EQsError(NoRoomMessage());
        // A read-only place, one without rights or a full temporary folder: the writer's
        // words name the place.
        if (failure != TWriteFailure::Other && failure != TWriteFailure::None)
            throw EQsError(error);
        throw EQsError(QStringLiteral("Excel报表无法保存到“%1”：%2").arg(target, error));
    }
}
