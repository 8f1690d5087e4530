#include "unQsProjectExports.h"

#include "unQsExportDocuments.h"

#include "gloQsConst.h"
#include "unEnCryption.h"
#include "unMainServicesIntf.h"
#include "unMessageService.h"
#include "unPlatformPaths.h"
#include "unProgressService.h"
#include "unQsError.h"
#include "unQsProject.h"
#include "unQsSubItem.h"
#include "unQsSubSection.h"
#include "unQsSubSectionList.h"
#include "unQsSubSpec.h"
#include "unSafeWrite.h"

#include <QFileInfo>
#include <QTemporaryFile>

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
    QString text = QStringLiteral("【") + Section->GetName() + QStringLiteral("】");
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
    if (!Project->GetCalculated()) {
        TProgressScope progress(SCalculating);
        Project->Calculate();
    }
    int total = 0;
    const QStringList bad = ItemsWithoutQuantity(Project, NamedBadItems, &total);
    if (bad.isEmpty())
        return true;
    QString text = QStringLiteral("以下项目计算有误或未能计算，导出时其工程量将写为0：\r") + bad.join(u'\r');
    if (total > bad.size())
        text += QStringLiteral("\r……共%1项").arg(total);
    text += QStringLiteral("\r是否仍然导出？");
    return ConfirmYesNo(text, false);
}

// A private temporary file for one export (unpredictable name, mode 0600), removed when
// it goes out of scope.
std::unique_ptr<QTemporaryFile> OpenTemporary(const QString &Target)
{
    auto file = std::make_unique<QTemporaryFile>(PrivateTempFolder() + QFileInfo(Target).fileName() +
                                                 QStringLiteral("~XXXXXX"));
    if (!file->open())
        throw EQsError(QStringLiteral("无法创建临时文件：") + file->errorString());
    return file;
}

// The temporary file's bytes put in place of Target through the safe writer. 0 when
// written; 1 when the file system lacks room; 2 when the copy failed.
int CopyIntoPlace(QTemporaryFile &Temporary, const QString &Target, bool OverwriteAgreed)
{
    // The user has agreed to replace an existing target (read-only ones too, as the ".sl"
    // export always did); the safe writer is told so where it asks.
    Q_UNUSED(OverwriteAgreed);
    TSafeFileWriter writer(Target);
    if (!Temporary.seek(0) || !writer.Open(Temporary.size()))
        return writer.NoSpace() ? 1 : 2;
    while (!Temporary.atEnd()) {
        const QByteArray block = Temporary.read(1 << 20);
        if (block.isEmpty() || !writer.Write(block))
            return writer.NoSpace() ? 1 : 2;
    }
    if (!writer.Commit())
        return writer.NoSpace() ? 1 : 2;
    return 0;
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

bool RunProjectExport(QWidget *Window, TQsProject *Project, TQsProjectExport Export)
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

    const TQsExportDialogSpec dialog = ExportDialogSpec(Export, projectName);
    const QString chosen = MainServices()->SaveFileDlg(Window, dialog.Caption, dialog.ProposedName, dialog.Filter);
    if (chosen.isEmpty())
        return false;
    const QString target = QFileInfo(WithExportExtension(chosen, dialog.Extension)).absoluteFilePath();
    const bool exists = QFileInfo::exists(target);
    if (exists && !ConfirmYesNo(tenderList ? SOverwriteTenderList : SOverwrite, false))
        return false;

    const bool modified = Project->GetModified();
    std::unique_ptr<QTemporaryFile> temporary;
    try {
        TProgressScope progress(SExporting);
        temporary = OpenTemporary(target);
        WriteDocument(Project, Export, temporary.get());
        if (!temporary->flush())
            throw EQsError(SXmlWriteDiskError.toString());
    } catch (const EQsError &error) {
        // The temporary's disk took no more: said as the project save says it, whichever
        // writer was at work then.
        const bool full = temporary && (temporary->error() == QFileDevice::WriteError
                                        || temporary->error() == QFileDevice::ResourceError);
        if (full || error.Message() == SXmlWriteDiskError)
            ShowInformation(tenderList ? STenderListNoSpace : SNoSpace);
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
    switch (CopyIntoPlace(*temporary, target, exists)) {
    case 0:
        break;
    case 1:
        ShowInformation(tenderList ? STenderListNoSpace : SNoSpace);
        return false;
    default:
        ShowInformation(SCopyFailed);
        return false;
    }
    ShowInformation(Export == TQsProjectExport::Exchange ? SExchangeDone
                    : tenderList                         ? STenderListDone
                                                         : SBillDone);
    return true;
}
