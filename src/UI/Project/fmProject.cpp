#include "fmProject.h"

#include "gloQsConst.h"
#include "unBusiEnvInitial.h"
#include "unMainServicesIntf.h"
#include "unMessageService.h"
#include "unNumberText.h"
#include "unPlatformPaths.h"
#include "unProgressService.h"
#include "unQnWorkDirReader.h"
#include "unQsDocument.h"
#include "unQsExprTransMaker.h"
#include "unQsProject.h"
#include "unQsSubItem.h"
#include "unQsSubSection.h"
#include "unQsSubSectionList.h"
#include "unQsSubSpec.h"

#include <QCloseEvent>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QSplitter>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

const QString kFilter = QStringLiteral("启衡工程量计算式项目文件 (*.qsf)");
constexpr int kSectionRole = Qt::UserRole + 1;

void FillItemRow(QTreeWidgetItem *row, TQsSubItem *item, const QString &index)
{
    row->setText(0, index);
    row->setText(1, item->GetItemCode());
    row->setText(2, item->GetItemName());
    row->setText(3, item->GetUnits());
    row->setText(4, ExprSignsToDisplay(item->TransCalcExpression()));
    row->setText(5, FloatToStr(item->GetQuantity()));
    row->setTextAlignment(5, Qt::AlignRight | Qt::AlignVCenter);
    row->setToolTip(4, row->text(4));
}

// The name with its extension replaced by ".qsf" (appended when it has none).
QString WithProjectExt(const QString &name)
{
    const QFileInfo info(name);
    if (info.suffix().compare(QStringLiteral("qsf"), Qt::CaseInsensitive) == 0)
        return name;
    const QString base = info.suffix().isEmpty() ? name : name.left(name.size() - info.suffix().size() - 1);
    return base + QStringLiteral(".qsf");
}

} // namespace

TfrmProject::TfrmProject(QWidget *parent) : QWidget(parent), FDocument(std::make_unique<TQsDocument>(this))
{
    setObjectName(QStringLiteral("frmProject"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("新项目"));

    SectionTree = new QTreeWidget(this);
    SectionTree->setObjectName(QStringLiteral("tvSection"));
    SectionTree->setHeaderLabel(QStringLiteral("分部"));
    SectionTree->setMinimumWidth(160);
    ItemList = new QTreeWidget(this);
    ItemList->setObjectName(QStringLiteral("lvItems"));
    ItemList->setHeaderLabels({QStringLiteral("序号"), QStringLiteral("项目编码"), QStringLiteral("项目名称"),
                               QStringLiteral("单位"), QStringLiteral("计算式"), QStringLiteral("工程量")});
    ItemList->setAlternatingRowColors(true);
    ItemList->setUniformRowHeights(true);
    ItemList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ItemList->header()->setStretchLastSection(false);
    ItemList->header()->setSectionResizeMode(4, QHeaderView::Stretch);
    for (const auto &[column, width] : {std::pair{0, 56}, {1, 110}, {2, 180}, {3, 50}, {5, 90}})
        ItemList->setColumnWidth(column, width);

    FSplitter = new QSplitter(this);
    FSplitter->addWidget(SectionTree);
    FSplitter->addWidget(ItemList);
    FSplitter->setStretchFactor(1, 1);
    FSplitter->setSizes({180, 600});
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(FSplitter);

    connect(SectionTree, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem *current) {
        ShowSection(current ? static_cast<TQsSubSection *>(current->data(0, kSectionRole).value<void *>()) : nullptr);
    });
    RebuildSectionTree();
}

TfrmProject::~TfrmProject() = default;

TQsProject *TfrmProject::GetProject() const
{
    return FDocument->GetProject();
}

QString TfrmProject::GetCostPattern() const
{
    const TQsProject *project = GetProject();
    QVariant value;
    return project && project->GetPropValue(QStringLiteral("CostPattern"), value) == 0 ? value.toString() : QString();
}

bool TfrmProject::GetAuditMode() const
{
    const TQsProject *project = GetProject();
    QVariant value;
    return project && project->GetPropValue(QStringLiteral("IsIndicatoring"), value) == 0 && value.toBool();
}

QString TfrmProject::DisplayName() const
{
    const QString fileName = FDocument->GetFileName();
    return fileName.isEmpty() ? windowTitle() : QFileInfo(fileName).fileName();
}

void TfrmProject::UpdateCaption()
{
    const TQsProject *project = GetProject();
    const QString name = project ? project->GetName() : QString();
    setWindowTitle(name.isEmpty() ? DisplayName() : name);
    setWindowFilePath(FDocument->GetFileName());
    setToolTip(FDocument->GetFileName());
}

bool TfrmProject::OpenFile(const QString &path)
{
    if (path.isEmpty() || !QFileInfo(path).isFile())
        return true;
    bool loaded = false;
    {
        TProgressScope progress(QStringLiteral("正在打开文件，请稍候...."));
        loaded = FDocument->LoadFromFile(path) == dsOk;
    }
    if (!loaded) {
        ShowInformation(QStringLiteral("读取文件失败！"));
        return false;
    }
    {
        FDocument->SetFileName(path);
        FDocument->SetIsNew(false);
        if (TQsProject *project = GetProject()) {
            project->Calculate();
            project->SetModified(false);
        }
    }
    UpdateCaption();
    RebuildSectionTree();
    return true;
}

void TfrmProject::SetNewDocumentName(const QString &name)
{
    FDocument->SetIsNew(true);
    FDocument->SetFileName(name);
    setWindowTitle(name);
}

void TfrmProject::RebuildSectionTree()
{
    SectionTree->blockSignals(true);
    SectionTree->clear();
    ItemList->clear();
    TQsProject *project = GetProject();
    TQsSubSectionList *sections = project ? project->GetSections() : nullptr;
    auto *root = new QTreeWidgetItem(SectionTree, {project ? project->GetName() : QString()});
    QTreeWidgetItem *first = nullptr;
    for (int i = 0; sections && i < sections->Count(); ++i) {
        TQsSubSection *section = sections->Section(i);
        auto *node = new QTreeWidgetItem(root, {section->GetName()});
        node->setData(0, kSectionRole, QVariant::fromValue<void *>(section));
        if (!first)
            first = node;
    }
    root->setExpanded(true);
    SectionTree->blockSignals(false);
    if (first)
        SectionTree->setCurrentItem(first);
}

void TfrmProject::ShowSection(TQsSubSection *section)
{
    ItemList->clear();
    if (!section)
        return;
    for (int i = 0; i < section->Count(); ++i) {
        auto *item = dynamic_cast<TQsSubItem *>(section->GetItem(i));
        if (!item)
            continue;
        auto *row = new QTreeWidgetItem(ItemList);
        FillItemRow(row, item, QString::number(i + 1));
        for (int j = 0; j < item->Count(); ++j)
            if (TQsSubSpec *spec = item->SubSpec(j))
                FillItemRow(new QTreeWidgetItem(row), spec, QString());
        row->setExpanded(true);
    }
}

QString TfrmProject::AskFileName(const QString &title)
{
    const TQsProject *project = GetProject();
    QString proposal = FDocument->GetFileName();
    if (proposal.isEmpty() || FDocument->GetIsNew())
        proposal = project && !project->GetName().isEmpty() ? project->GetName() : QStringLiteral("新项目");
    proposal = WithProjectExt(QFileInfo(proposal).fileName());
    QString folder;
    if (GetSysDefSetting(QStringLiteral("DefSavePath"), folder) && QFileInfo(folder).isDir())
        proposal = JoinPath(folder, proposal);
    QString chosen;
    if (IQsMainServices *services = MainServices())
        chosen = services->SaveFileDlg(this, title, proposal, kFilter);
    else
        chosen = QFileDialog::getSaveFileName(this, title, proposal, kFilter);
    if (chosen.isEmpty())
        return QString();
    chosen = QFileInfo(chosen).absoluteFilePath();
    if (!IsValidFileName(QFileInfo(chosen).fileName())) {
        ShowInformation(QStringLiteral("文件名中不能包含非法字符！"));
        return QString();
    }
    if (!chosen.endsWith(QStringLiteral(".qsf"), Qt::CaseInsensitive))
        chosen += QStringLiteral(".qsf");
    return chosen;
}

bool TfrmProject::SaveTo(const QString &fileName, const QString &failure)
{
    int notSaved = 1;
    int result = dsFailed;
    {
        TProgressScope progress(QStringLiteral("正在保存文件，请稍候...."));
        if (QFileInfo::exists(fileName))
            BackupProjectFile(fileName);
        result = FDocument->Save(fileName, notSaved, true);
    }
    if (result != dsOk || notSaved != 0) {
        ShowInformation(failure);
        return false;
    }
    FDocument->SetFileName(fileName);
    if (TQsProject *project = GetProject())
        project->SetModified(false);
    UpdateCaption();
    return true;
}

bool TfrmProject::Save()
{
    QString fileName = FDocument->GetFileName();
    if (FDocument->GetIsNew() || fileName.isEmpty()) {
        fileName = AskFileName(QStringLiteral("保存"));
        if (fileName.isEmpty())
            return false;
        if (IQsMainServices *services = MainServices(); services && services->IsFileOpen(fileName)) {
            ShowInformation(QStringLiteral("不能与已打开文件名称相同，请重新命名保存！"));
            return false;
        }
        if (QFileInfo::exists(fileName) && !ConfirmYesNo(QStringLiteral("原文件已经存在，是否覆盖原文件！")))
            return false;
    }
    if (!SaveTo(fileName, QStringLiteral("保存失败！")))
        return false;
    if (WorkDirReader)
        WorkDirReader->Add(fileName);
    ShowInformation(QStringLiteral("保存成功！"));
    return true;
}

bool TfrmProject::SaveAs()
{
    const QString fileName = AskFileName(QStringLiteral("另存为"));
    if (fileName.isEmpty())
        return false;
    const bool own = SameFilePath(fileName, FDocument->GetFileName());
    if (!own) {
        if (IQsMainServices *services = MainServices(); services && services->IsFileOpen(fileName)) {
            ShowInformation(QStringLiteral("不能与已打开文件名称相同，请重新命名保存！"));
            return false;
        }
    }
    if (QFileInfo::exists(fileName) && !ConfirmYesNo(QStringLiteral("原文件已经存在，是否覆盖原文件！")))
        return false;
    if (!SaveTo(fileName, QStringLiteral("另存为失败！")))
        return false;
    ShowInformation(QStringLiteral("另存为成功！"));
    return true;
}

bool TfrmProject::AutoBackup()
{
    QString folder;
    if (!GetSysDefSetting(QStringLiteral("AutoBackUpDirectory"), folder) || folder.trimmed().isEmpty())
        return true;
    const QString fileName = FDocument->GetFileName();
    const QString name = !FDocument->GetIsNew() && QFileInfo::exists(fileName) ? QFileInfo(fileName).fileName()
                                                                            : (GetProject() ? GetProject()->GetName() : QString());
    const QString target = JoinPath(folder.trimmed(), WithProjectExt(name.isEmpty() ? QStringLiteral("新项目") : name));
    if (!QDir().mkpath(QFileInfo(target).path()) || !IsSafePathName(QFileInfo(target).fileName())) {
        ShowInformation(QStringLiteral("自动备份文件失败！"));
        return false;
    }
    int notSaved = 1;
    {
        TProgressScope progress(QStringLiteral("正在自动备份文件，请稍候...."), 100, false);
        FDocument->SaveCopy(target, notSaved);
    }
    if (notSaved != 0) {
        ShowInformation(QStringLiteral("自动备份文件失败！"));
        return false;
    }
    return true;
}

void TfrmProject::closeEvent(QCloseEvent *event)
{
    TQsProject *project = GetProject();
    if (project && project->GetModified()) {
        const int answer = ConfirmYesNoCancel(QStringLiteral("工程 \"%1\" 未保存，是否保存该工程？").arg(DisplayName()));
        if (answer == mrCancel || (answer == mrYes && !Save())) {
            event->ignore();
            return;
        }
    }
    event->accept();
}
