#include "unQsProjectExports.h"

#include "unQsExportDocuments.h"
#include "unQsExportFileManager.h"

#include "gloQsConst.h"
#include "unEnCryption.h"
#include "unMainServicesIntf.h"
#include "unMessageService.h"
#include "unPlatformPaths.h"
#include "unProgressService.h"
#include "unBusiEnvInitial.h"
#include "unQsHistoryFile.h"
#include "unQsProjectFiles.h"
#include "unQsError.h"
#include "unQsProject.h"
#include "unQsSubItem.h"
#include "unQsSubSection.h"
#include "unQsSubSectionList.h"
#include "unQsSubSpec.h"
#include "unQsXmlFunc.h"
#include "unSafeWrite.h"

#include <QFileInfo>
#include <QTemporaryFile>

#include <cerrno>
#include <memory>

namespace {

const QString SExporting = QStringLiteral("正在导出文件，请稍候....");
const QString SCalculating = QStringLiteral("正在计算工程，请稍候....");
const QString SOverwrite = QStringLiteral("文件已存在，要覆盖吗？");
const QString SOverwriteTenderList = QStringLiteral("文件已存在，要覆盖吗?？");
const QString SBillDone = QStringLiteral("省站投标清单文件导出完毕！");
const QString SExchangeDone = QStringLiteral("启衡工程信息交换文件导出完毕！");
const QString STenderListDone = QStringLiteral("招标清单文件导出完毕！");
const QString SCopyFailed = QStringLiteral("复制文件错误,保存失败!\r请使用\"另存为\"功能将文件保存到有读写权限的磁盘.");
const QString SNoSpace = QStringLiteral("磁盘空间不足,保存失败!\r请使用\"另存为\"功能将文件保存到有足够空间的磁盘.");
const QString STenderListNoSpace = QStringLiteral("磁盘空间不足,导出清单文件失败!\r请导出到有足够空间的磁盘.");

// The items named in the question before an export of items without a good quantity.
constexpr int NamedBadItems = 5;

bool HasGoodQuantity(TQsSubItem *Item)
{
    return Item->GetCalculated() && Item->CalcError() == ceCorrect;
}

QString ItemText(const TQsSubSection *Section, const TQsSubItem *Item)
{
    QString text = Section ? QStringLiteral("【") + Section->GetName() + QStringLiteral("】") : QString();
    const QString code = Item->GetItemCode();
    if (!code.isEmpty())
        text += code + u' ';
    text += Item->GetItemName().isEmpty() ? Item->StoredCalcExpression() : Item->GetItemName();
    return text;
}

// Has the project calculated when it is not, then asks before items without a good
// quantity are written as 0. False when the user says no.
bool ReadyToExport(TQsProject *Project)
{
    return ConfirmItemsWithoutQuantity(Project, QStringLiteral("以下项目计算有误或未能计算，导出时其工程量将写为0："),
                                       QStringLiteral("是否仍然导出？"));
}

// The tender bills, the exchange file and the tender list file quota items that no bill
// item stands above under a bill of their own: they are named before the export writes, and
// the user goes on or stops. False when the user says no.
bool ReadyToFileUnderSupplement(TQsProject *Project, TQsProjectExport Export)
{
    TQsSupplementRule rule = TQsSupplementRule::SubSections;
    switch (Export) {
    case TQsProjectExport::Bill2008:
    case TQsProjectExport::Bill2011:
        rule = TQsSupplementRule::Bill08;
        break;
    case TQsProjectExport::Exchange:
        rule = TQsSupplementRule::ExchangeFile;
        break;
    case TQsProjectExport::Bill2005:
    case TQsProjectExport::TenderList:
        break;
    }
    const QList<TQsSubItem *> items = ItemsUnderSupplementaryBill(Project, rule);
    if (items.isEmpty())
        return true;
    // The 2005 bill and the tender list write that bill with neither code nor name.
    const QString bill = rule == TQsSupplementRule::SubSections ? QStringLiteral("一个没有编号和名称的清单")
                                                                : QStringLiteral("“补充清单”");
    return ConfirmYesNo(QStringLiteral("以下定额子目前面没有清单子目，导出时将归入%1：\r").arg(bill) + ItemLines(items)
                            + QStringLiteral("\r是否仍然导出？"),
                        false);
}

// The named entries, then how many there are in all when that is more.
QString JoinNamed(const QStringList &Named, int Total)
{
    QString text = Named.join(u'\r');
    if (Total > Named.size())
        text += QStringLiteral("\r……共%1项").arg(Total);
    return text;
}

// A private temporary file for one export (unpredictable name, mode 0600), removed when
// it goes out of scope; null with the cause in Failure when it cannot be made.
std::unique_ptr<QTemporaryFile> OpenTemporary(const QString &Target, TWriteFailure &Failure)
{
    auto file = std::make_unique<QTemporaryFile>(PrivateTempFolder() + QFileInfo(Target).fileName() +
                                                 QStringLiteral("~XXXXXX"));
    errno = 0;
    if (!file->open()) {
        Failure = WriteFailureOf(errno);
        if (Failure == TWriteFailure::None)
            Failure = TWriteFailure::Other;
        return nullptr;
    }
    return file;
}

// The temporary file's bytes put in place of Target through the safe writer; the cause
// when that failed. Once the user has agreed to replace the target, a read-only one is
// replaced as the project save replaces it: the new file takes the old one's rights and
// so is read-only again.
TWriteFailure CopyIntoPlace(const QTemporaryFile &Temporary, const QString &Target, bool OverwriteAgreed)
{
    TWriteFailure failure = TWriteFailure::None;
    SafeCopyFile(Temporary.fileName(), Target, nullptr, nullptr, {.OverwriteReadOnly = OverwriteAgreed}, &failure);
    return failure;
}

// What a failed write of File says, as the project save says it: a full disk in the
// export's own words; otherwise the copy error, followed by what kept the file from being
// written when the file system told (a read-only place, or no rights there).
void ShowWriteFailure(TWriteFailure Failure, const QString &File, bool TenderList)
{
    if (Failure == TWriteFailure::NoSpace) {
        ShowInformation(TenderList ? STenderListNoSpace : SNoSpace);
        return;
    }
    const QString cause = WriteFailureMessage(Failure, File);
    ShowInformation(cause.isEmpty() ? SCopyFailed : SCopyFailed + QLatin1Char('\r') + cause);
}

// What a failure of the private temporary folder, where the export is put together, says:
// that folder named as the place that took no more, never the target's disk (whose room
// and rights are asked for on their own).
void ShowTemporaryFailure(TWriteFailure Failure)
{
    const QString cause = TemporaryFolderFailureMessage(Failure, PrivateTempFolder());
    ShowInformation(cause.isEmpty() ? SCopyFailed : cause);
}

// Where each export's save dialog opens: the folder of the last export of that kind, kept
// in the history file beside the report exports' folders.
QStringList ExportFolderSection(TQsProjectExport Export)
{
    // In the order of TQsProjectExport.
    constexpr QStringView Kinds[] = {u"XML05", u"XML08", u"XML11", u"SL", u"SS"};
    return {QsHistoryXml::TenderExports.toString(), Kinds[int(Export)].toString()};
}

// The free space of the target's file system holds the temporary file; a file system
// that cannot tell counts as having room.
bool FreeSpaceSufficient(const QTemporaryFile &Temporary, const QString &Target)
{
    const qint64 free = FreeDiskSpace(Target);
    return free < 0 || free >= Temporary.size();
}

TEnCryption &KeyedCipher(TEnCryption *Global, TCipherKeyKind Kind, std::unique_ptr<TEnCryption> &Local)
{
    if (Global)
        return *Global;
    Local = std::make_unique<TEnCryption>();
    Local->InitKey(Kind);
    return *Local;
}

void WriteDocument(TQsProject *Project, TQsProjectExport Export, QIODevice *Stream)
{
    std::unique_ptr<TEnCryption> local;
    switch (Export) {
    case TQsProjectExport::Bill2005:
        WriteTenderBill05(Project, Stream);
        break;
    case TQsProjectExport::Bill2008:
        WriteTenderBill08(Project, Stream, TQsGuideline::g2008);
        break;
    case TQsProjectExport::Bill2011:
        WriteTenderBill08(Project, Stream, TQsGuideline::g2011);
        break;
    case TQsProjectExport::TenderList:
        WriteStreamText(Stream, TenderListFileText(Project, KeyedCipher(TenderListCipher, TCipherKeyKind::ckTenderList, local)));
        break;
    case TQsProjectExport::Exchange:
        WriteExchangeFile(Project,
                          BuildExchangePayload(Project, KeyedCipher(GlobalEnCryption, TCipherKeyKind::ckExchangeFile, local)),
                          Stream);
        break;
    }
}

} // namespace

TQsExportDialogSpec ExportDialogSpec(TQsProjectExport Export, const QString &ProjectName)
{
    const QString billFilter = QStringLiteral("省站投标清单文件格式(*.xml)");
    switch (Export) {
    case TQsProjectExport::Bill2005:
        return {QStringLiteral("另存为"), ProjectName + QStringLiteral("_05导则XML投标清单文件.xml"), billFilter,
                QStringLiteral(".xml")};
    case TQsProjectExport::Bill2008:
        return {QStringLiteral("另存为"), ProjectName + QStringLiteral("_08导则XML投标清单文件.xml"), billFilter,
                QStringLiteral(".xml")};
    case TQsProjectExport::Bill2011:
        return {QStringLiteral("另存为"), ProjectName + QStringLiteral("_11导则XML投标清单文件.xml"), billFilter,
                QStringLiteral(".xml")};
    case TQsProjectExport::TenderList:
        return {QStringLiteral("导出文件"), ProjectName, QStringLiteral("启衡算量招标清单(*.sl)"), QStringLiteral(".sl")};
    case TQsProjectExport::Exchange:
        return {QStringLiteral("另存为"), ProjectName + QStringLiteral("_启衡计算书工程信息交换文件.ss"),
                QStringLiteral("启衡工程信息交换文件格式(*.ss)"), QStringLiteral(".ss")};
    }
    return {};
}

QString ExportBadNameMessage()
{
    QString text = QStringLiteral("无法导出文件，项目名称中不能包含下列任何字符之一:");
    for (QChar c : QStringLiteral("\\/:*?\"<>|"))
        text += c + QStringLiteral(" ");
    return text + QStringLiteral("。");
}

QString WithExportExtension(const QString &FileName, const QString &Extension)
{
    return QFileInfo(FileName).suffix().isEmpty() ? FileName + Extension : FileName;
}

QStringList ItemsWithoutQuantity(TQsProject *Project, int Limit, int *Total)
{
    QStringList found;
    int total = 0;
    const auto note = [&](const TQsSubSection *Section, TQsSubItem *Item) {
        if (HasGoodQuantity(Item))
            return;
        ++total;
        if (found.size() < Limit)
            found << ItemText(Section, Item);
    };
    if (TQsSubSectionList *sections = Project ? Project->GetSections() : nullptr)
        for (int s = 0; s < sections->Count(); ++s) {
            const TQsSubSection *section = sections->Section(s);
            for (int i = 0; section && i < section->Count(); ++i) {
                TQsSubItem *item = section->Row(i);
                if (!item)
                    continue;
                note(section, item);
                for (int k = 0; k < item->Count(); ++k)
                    if (TQsSubSpec *spec = item->SubSpec(k))
                        note(section, spec);
            }
        }
    if (Total)
        *Total = total;
    return found;
}

QString ItemLines(const QList<TQsSubItem *> &Items)
{
    QStringList named;
    for (TQsSubItem *item : Items) {
        if (named.size() == NamedBadItems)
            break;
        const auto *spec = dynamic_cast<const TQsSubSpec *>(item);
        const TQsSubItem *row = spec ? spec->OwnerItem() : item;
        const TQsSubSection *section = row ? row->GetSubSection() : nullptr;
        named << ItemText(section, item);
    }
    return JoinNamed(named, int(Items.size()));
}

bool ConfirmItemsWithoutQuantity(TQsProject *Project, const QString &Lead, const QString &Question)
{
    if (!Project)
        return true;
    if (!Project->GetCalculated()) {
        TProgressScope progress(SCalculating);
        Project->Calculate();
    }
    int total = 0;
    const QStringList bad = ItemsWithoutQuantity(Project, NamedBadItems, &total);
    if (bad.isEmpty())
        return true;
    return ConfirmYesNo(Lead + u'\r' + JoinNamed(bad, total) + u'\r' + Question, false);
}

QString ExportStartFolder(TQsProjectExport Export, const QString &ProjectFolder)
{
    QStringList remembered;
    if (ReadHistorySection(HistoryFilePath(), ExportFolderSection(Export), remembered) && !remembered.isEmpty() &&
        QFileInfo(remembered.first()).isDir())
        return remembered.first();
    if (!ProjectFolder.isEmpty() && QFileInfo(ProjectFolder).isDir())
        return ProjectFolder;
    return ProjectStartFolder();
}

bool RememberExportFolder(TQsProjectExport Export, const QString &Folder)
{
    return WriteHistorySection(HistoryFilePath(), ExportFolderSection(Export), QsHistoryXml::Item.toString(),
                               {Folder});
}

bool RunProjectExport(QWidget *Window, TQsProject *Project, TQsProjectExport Export, const QString &ProjectFolder)
{
    if (!Project || !MainServices())
        return false;
    const bool tenderList = Export == TQsProjectExport::TenderList;
    const QString projectName = Project->GetName();
    if (!tenderList && !IsValidFileName(projectName)) {
        ShowInformation(ExportBadNameMessage());
        return false;
    }
    if (!ReadyToExport(Project))
        return false;
    if (!ReadyToFileUnderSupplement(Project, Export))
        return false;

    const TQsExportDialogSpec dialog = ExportDialogSpec(Export, projectName);
    const QString folder = ExportStartFolder(Export, ProjectFolder);
    const QString chosen = MainServices()->SaveFileDlg(Window, dialog.Caption,
                                                       folder.isEmpty() ? dialog.ProposedName
                                                                        : JoinPath(folder, dialog.ProposedName),
                                                       dialog.Filter);
    if (chosen.isEmpty())
        return false;
    const QString target = QFileInfo(WithExportExtension(chosen, dialog.Extension)).absoluteFilePath();
    const bool exists = QFileInfo::exists(target);
    if (exists && !ConfirmYesNo(tenderList ? SOverwriteTenderList : SOverwrite, false))
        return false;

    const bool modified = Project->GetModified();
    TWriteFailure staging = TWriteFailure::None;
    std::unique_ptr<QTemporaryFile> temporary = OpenTemporary(target, staging);
    if (!temporary) {
        ShowTemporaryFailure(staging);
        return false;
    }
    // The peers read plain XML: a character it cannot hold goes as U+FFFD, said once below.
    qsizetype replaced = 0;
    try {
        TProgressScope progress(SExporting);
        TXmlReplacementScope replacements;
        WriteDocument(Project, Export, temporary.get());
        replaced = replacements.Count();
        if (!temporary->flush())
            throw EQsError(SXmlWriteDiskError.toString());
    } catch (const EQsError &error) {
        // The temporary's disk took no more, whichever writer was at work then: the
        // temporary folder is named, the target's disk has not been asked yet.
        const bool full = temporary->error() == QFileDevice::WriteError
                          || temporary->error() == QFileDevice::ResourceError;
        if (full || error.Message() == SXmlWriteDiskError)
            ShowTemporaryFailure(TWriteFailure::NoSpace);
        else
            ShowError(error.Message());
        return false;
    }
    // Whatever the writers touched to compute the output, the project's state stays.
    if (Project->GetModified() != modified)
        Project->SetModified(modified);

    if (!FreeSpaceSufficient(*temporary, target)) {
        ShowInformation(tenderList ? STenderListNoSpace : SNoSpace);
        return false;
    }
    if (const TWriteFailure failure = CopyIntoPlace(*temporary, target, exists); failure != TWriteFailure::None) {
        ShowWriteFailure(failure, target, tenderList);
        return false;
    }
    RememberExportFolder(Export, QFileInfo(target).absolutePath());
    const QString done = Export == TQsProjectExport::Exchange ? SExchangeDone : tenderList ? STenderListDone : SBillDone;
    ShowInformation(replaced > 0 ? done + QLatin1Char('\r') + XmlReplacedNotice(replaced) : done);
    return true;
}
