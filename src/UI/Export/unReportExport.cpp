#include "unReportExport.h"

#include "gloQsConst.h"
#include "unCorvexDataViewIntf.h"
#include "unEditProps.h"
#include "unMessageService.h"
#include "unNumberText.h"
#include "unPlatformPaths.h"
#include "unQnExcelFilesExAndImport.h"
#include "unQsAllPrintDataView.h"
#include "unQsError.h"
#include "unQsPrintDataView.h"
#include "unQsProject.h"
#include "unQsSubItem.h"
#include "unQsSummary.h"
#include "unSafeWrite.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QTemporaryDir>

#include <cerrno>
#include <cmath>

namespace {

const QString Succeeded = QStringLiteral("报表已成功导出！");
const QString Failed = QStringLiteral("报表导出失败！");
const QString InUse = QStringLiteral("报表文件已经被打开，请关闭后再导出！");
const QString NoRoom = QStringLiteral("磁盘空间不足,导出失败!\r请导出到有足够空间的磁盘。");
const QString ExportFailed = QStringLiteral("导出失败！");

// What an export says when its folder in the private temporary folder cannot be made,
// right after the attempt: Failed, and the cause when the system told one (a full disk
// there is that folder's, not the target's).
QString StagingFailure(const QString &Failed)
{
    const QString cause = TemporaryFolderFailureMessage(WriteFailureOf(errno), PrivateTempFolder());
    return cause.isEmpty() ? Failed : Failed + QLatin1Char('\r') + cause;
}

// The folder with a trailing "/"; a relative one is taken relative to the program folder.
QString ExportFolder(const QString &Folder)
{
    return IncludeTrailingSlash(QDir(ProgramFolder).absoluteFilePath(Folder));
}

QString SubNameOf(TObject *Row, bool &Known)
{
    Known = true;
    if (auto *item = dynamic_cast<TQsSubItem *>(Row))
        return item->GetSubName();
    if (auto *summary = dynamic_cast<TQsSummaryItem *>(Row))
        return summary->GetSubName();
    Known = false;
    return {};
}

} // namespace

TReportExporter::TReportExporter()
{
    FBuilder.OnFieldValue = [this](const QString &FieldName, QVariant &Value, int Column, TObject *Row) {
        GetTemplateFieldValue(FieldName, Value, Column, Row);
    };
    FBuilder.OnDataRow = [this](ICorvexDataView *View, int RowIndex) { return IsDataRow(View, RowIndex); };
}

TReportExporter::~TReportExporter() = default;

bool TReportExporter::ConfirmOverwrite(const QString &File, bool AutoOverwrite) const
{
    if (AutoOverwrite || !QFileInfo::exists(File))
        return true;
    return ConfirmYesNo(File + QStringLiteral("文件已存在，是否覆盖？"));
}

bool TReportExporter::ExportReportFile(const QString &Folder, const QString &Name, const QString &Extension, bool AutoOverwrite)
{
    const QString target = ExportFolder(Folder) + Name + Extension;
    if (!ConfirmOverwrite(target, AutoOverwrite))
        return false;
    if (IsFileInUse(target)) {
        ShowWarning(InUse);
        return false;
    }
    QString error;
    QTemporaryDir work(PrivateTempFolder() + QStringLiteral("export-XXXXXX"));
    if (!work.isValid()) {
        ShowInformation(StagingFailure(ExportFailed));
        return false;
    }
    const QString temp = work.filePath(QFileInfo(target).fileName() + QLatin1Char('~'));
    if (!SavePreparedReport || !SavePreparedReport(temp, &error)) {
        ShowInformation(error.isEmpty() ? ExportFailed : ExportFailed + QLatin1Char('\r') + error);
        return false;
    }
    // A save that succeeded may say what it had to change (characters no file can hold).
    const QString notice = error;
    error.clear();
    TWriteFailure failure = TWriteFailure::None;
    if (!SafeCopyFile(temp, target, &error, nullptr, {}, &failure)) {
        // A full disk in the export's own words; a read-only target or one the user may
        // not write is named with its cause.
        const QString cause = WriteFailureMessage(failure, target);
        ShowInformation(failure == TWriteFailure::NoSpace ? NoRoom
                        : cause.isEmpty()                 ? ExportFailed
                                                          : ExportFailed + QLatin1Char('\r') + cause);
        return false;
    }
    // The copy is read back: the export succeeded only when the target holds what was saved.
    if (!SameFileContents(temp, target)) {
        ShowInformation(ExportFailed + QLatin1Char('\r') + QStringLiteral("导出的文件读回时与保存的内容不同：") + target);
        return false;
    }
    ShowInformation(notice.isEmpty() ? Succeeded : Succeeded + QLatin1Char('\r') + notice);
    return true;
}

bool TReportExporter::PrepareView(const QString &Report)
{
    if (Report.contains(QStringLiteral("汇总")))
        FLastSubName.clear();
    if (View) {
        View->SetupForReport(Report);
        // The builder reads the rows in order: they are made as it reaches them.
        View->StartStream();
    }
    return Report.contains(QStringLiteral("横向"));
}

bool TReportExporter::ExportExcelByTemplates(const QList<TExportListEntry> &Entries, int Option, const QString &Folder,
                                             const QString &Name, bool AutoOverwrite, int Bits)
{
    const QString folder = ExportFolder(Folder);
    const QString dest = folder + Name + WorkbookExtension();
    TQnExcelFilesExAndImport templates;
    if (!templates.Open(TemplateDatabase))
        return false;
    if (IsFileInUse(dest)) {
        ShowWarning(InUse);
        return false;
    }
    // The workbooks built go when the export is over, whether it was written or failed,
    // with the rows they streamed to temporary files.
    struct TReleaseBooks
    {
        TExcelReportBuilder &Builder;
        ~TReleaseBooks() { Builder.ReleaseBooks(); }
    } release{FBuilder};
    // The templates' working copies: this export's own folder in the private temporary one.
    QTemporaryDir work(PrivateTempFolder() + QStringLiteral("export-XXXXXX"));
    if (!work.isValid()) {
        ShowInformation(StagingFailure(Failed));
        return false;
    }
    // A working copy the disk had no room for has been said, and no later one would fit.
    TWriteFailure copyFailure = TWriteFailure::None;
    auto build = [&](const QString &Report, const QString &Copy, int BuildBits, const QString &Result) {
        if (!templates.ExtractTemplate(Report + QStringLiteral("\\xls"), Copy, true, &copyFailure))
            return false;
        const bool landscape = PrepareView(Report);
        FBuilder.SetFirstSheetNumber(1);
        // One sheet per printed sub-section: one left out of printing makes no sheet.
        FBuilder.SetSectionCount(View ? View->PrintedSectionCount() : 0);
        FBuilder.SetSheetName(Report);
        FBuilder.Build(View, Copy, landscape, BuildBits, Result);
        return true;
    };

    if (Option == ExportShown) {
        if (!ConfirmOverwrite(dest, AutoOverwrite))
            return false;
        const QString report = GetReportDisplayName(CurrentReportName ? CurrentReportName() : QString());
        bool written = false;
        try {
            FBuilder.ResetResult();
            written = build(report, work.filePath(report + WorkbookExtension()),
                            (Bits & ~ExcelOneWorkbook) | ExcelOwnWorkbook | ExcelGroupPageBreak | ExcelFitHeights, dest);
        } catch (const EQsError &error) {
            ShowInformation(Failed + QLatin1Char('\r') + error.Message());
            return false;
        }
        if (written)
            ShowInformation(Succeeded);
        return written;
    }

    const bool oneBook = Bits & ExcelOneWorkbook;
    if (oneBook && !ConfirmOverwrite(dest, AutoOverwrite))
        return false;
    int chosen = 0;
    int written = 0;
    try {
        FBuilder.ResetResult();
        for (int i = 0; i < Entries.size(); ++i) {
            if (Option == ExportChecked && !Entries[i].Checked)
                continue;
            ++chosen;
            if (SelectEntry)
                SelectEntry(i);
            const QString report = GetReportDisplayName(Entries[i].Entry);
            QString result = dest;
            QString copy = work.filePath(report + QStringLiteral("_Template_BACK") + WorkbookExtension());
            if (!oneBook) {
                result = folder + report + WorkbookExtension();
                copy = work.filePath(report + WorkbookExtension());
                if (IsFileInUse(result)) {
                    ShowWarning(InUse);
                    continue;
                }
                if (!AutoOverwrite && QFileInfo::exists(result)
                    && !ConfirmYesNo(result + QStringLiteral(" 文件已存在,是否覆盖？"), false, TMsgKind::Warning))
                    continue;
            }
            if (build(report, copy, Bits | ExcelGroupPageBreak | ExcelFitHeights, result))
                ++written;
            else if (copyFailure == TWriteFailure::NoSpace)
                return false;
        }
    } catch (const EQsError &error) {
        ShowInformation(Failed + QLatin1Char('\r') + error.Message());
        return false;
    }
    if (chosen == 0)
        ShowInformation(QStringLiteral("列表中没有选中的报表，没有导出任何报表。"));
    else if (written == 0)
        ShowInformation(Failed);
    else
        ShowInformation(Succeeded);
    return written > 0;
}

void TReportExporter::GetTemplateFieldValue(const QString &FieldName, QVariant &Value, int Column, TObject *Row)
{
    Q_UNUSED(Column);
    if (FieldName == u"ItemQuantity" || FieldName == u"Quantity") {
        // A quantity is written as a number, so that a sum over the column counts it; the
        // engine shows it with the digits of the project's text.
        double number = 0;
        if (Value.typeId() == QMetaType::Double)
            return;
        if (TryStrToFloat(Value.toString(), number) && std::isfinite(number)) {
            Value = number;
            return;
        }
        Value = Value.toString();
    }
    if (!Value.toString().isEmpty())
        return;
    // The field's name as compared (trimmed, upper case), worked out once a name.
    auto upper = FUpperNames.constFind(FieldName);
    if (upper == FUpperNames.cend())
        upper = FUpperNames.insert(FieldName, FieldName.trimmed().toUpper());
    const QString field = *upper;
    bool known = false;
    if (field == u"LINE") {
        const QString subName = SubNameOf(Row, known);
        if (!known)
            return;
        if (subName != FLastSubName) {
            FLastSubName = subName;
            FLineCounter = 1;
        } else {
            ++FLineCounter;
        }
        Value = FLineCounter;
        return;
    }
    if (field == u"PRJNAME" || field == u"NAME") {
        if (auto *item = dynamic_cast<TQsSubItem *>(Row))
            Value = field == u"NAME" ? item->GetSubName() : item->GetPrjName();
        else if (auto *summary = dynamic_cast<TQsSummaryItem *>(Row))
            Value = field == u"NAME" ? summary->GetSubName() : summary->GetPrjName();
        return;
    }
    if (field == u"SUBNAME") {
        // The sub-section of any print row: the group key of our templates.
        const QString subName = SubNameOf(Row, known);
        if (known)
            Value = subName;
        else if (auto *line = dynamic_cast<TQsPrintDataItem *>(Row))
            Value = line->GetSubName();
        return;
    }
    static const QHash<QString, QString> survey = {
        {QStringLiteral("JSCORP"), QStringLiteral("JsCorp")}, {QStringLiteral("JSCORPNO"), QStringLiteral("JSCorpNo")},
        {QStringLiteral("BZCORP"), QStringLiteral("BzCorp")}, {QStringLiteral("BZMAN"), QStringLiteral("BzMan")},
        {QStringLiteral("BZNO"), QStringLiteral("BzNo")},     {QStringLiteral("SHMAN"), QStringLiteral("SHMan")},
        {QStringLiteral("SHNO"), QStringLiteral("SHNo")},     {QStringLiteral("BZTYPE"), QStringLiteral("BzType")},
        {QStringLiteral("SGCORP"), QStringLiteral("SgCorp")},
    };
    const TQsPrjSurvey *prjSurvey = Project ? Project->GetPrjSurvey() : nullptr;
    if (field == u"BZDATE") {
        Value = prjSurvey ? QLocale::system().toString(prjSurvey->GetBzDate().date(), QLocale::ShortFormat) : QString();
        return;
    }
    const auto it = survey.constFind(field);
    QString text;
    if (it != survey.cend() && prjSurvey)
        GetStrPropByName(prjSurvey, *it, text);
    Value = text;
}

bool TReportExporter::IsDataRow(ICorvexDataView *View, int RowIndex)
{
    auto *item = View ? dynamic_cast<TQsSubItem *>(View->GetRowObject(RowIndex)) : nullptr;
    return !(item && item->GetIsDivideItem());
}
