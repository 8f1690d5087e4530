#include "fmSysPrecisions.h"

#include "unMessageService.h"
#include "unQsPrecisionlist.h"

#include <QHBoxLayout>
#include <QPushButton>

TfrmSysPrecisions::TfrmSysPrecisions(QWidget *Parent)
    : TfrmPrecisionsBase(true, Parent),
      FList(std::make_unique<TQsPrecisionList>()),
      FSystemFile(SystemPrecisionFile())
{
    setObjectName(QStringLiteral("frmSysPrecisions"));
    btnOpen = AddButton(QStringLiteral("btnOpen"), QStringLiteral("导入"), [this] { AcOpenExecute(); });
    btnSaveAs = AddButton(QStringLiteral("btnSaveAs"), QStringLiteral("导出"),
                          [this] { ExportPrecisions(QStringLiteral("导出精度文件")); });
    ButtonRow()->addStretch(1);
    btnOK = AddButton(QStringLiteral("btnOK"), QStringLiteral("确定"), [this] { AcSaveAndExitExecute(); });
    btnOK->setToolTip(QStringLiteral("保存后退出"));
    btnCancel = AddButton(QStringLiteral("btnCancel"), QStringLiteral("取消"), [this] { reject(); });
    btnCancel->setToolTip(QStringLiteral("不保存退出"));
    resize(322, 537);
}

TfrmSysPrecisions::~TfrmSysPrecisions()
{
    // The trees refer to the list's rules: they go first.
    FreeRoots();
}

void TfrmSysPrecisions::LoadFile(const QString &FileName)
{
    FreeRoots();
    FList->Clear();
    FList->LoadFromFile(FileName);
    RebuildTabs(0);
}

void TfrmSysPrecisions::AcOpenExecute()
{
    const QString file = ChooseFile(false, QStringLiteral("导入精度文件"));
    if (file.isEmpty())
        return;
    TQsPrecisionList probe;
    // The list says why a file does not read; the dialog keeps what it shows then.
    if (probe.LoadFromFile(file) != 0) {
        ShowError(QStringLiteral("读取项目精度备份文件错误。"));
        return;
    }
    FreeRoots();
    FList->Assign(&probe);
    RebuildTabs(0);
}

void TfrmSysPrecisions::AcSaveAndExitExecute()
{
    // A file that did not read is not what the dialog shows: it is written over only when
    // the user says so.
    if (FList->LoadFailed()
        && !ConfirmYesNo(QStringLiteral("系统精度文件“%1”没有读出，对话框中不是它的规则。确定要用对话框中的规则覆盖它吗？")
                             .arg(FSystemFile),
                         false))
        return;
    MakeAllValues();
    // A failed save is reported by the list; the dialog stays with the edits.
    if (FList->SaveToFile(FSystemFile) != 0)
        return;
    done(mrYes);
}

void TfrmSysPrecisions::reject()
{
    if (ConfirmCancel())
        done(mrCancel);
}
