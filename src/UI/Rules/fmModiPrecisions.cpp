/*
 * Edits one project's precision rules in place and keeps a copy as the way back. Binding a list
 * fills the copy and builds the tabs; an import or a restore replaces the list's content and
 * builds them anew. Confirming writes the edited trees into the rules, while cancelling assigns
 * the copy back. The trees on show are loaded from the list's rules, so they are freed before that
 * content is replaced.
 */
#include "fmModiPrecisions.h"

#include "unMessageService.h"
#include "unQsBaseItem.h"
#include "unQsPrecisionlist.h"

#include "CorvexGrid.h"

#include <QBoxLayout>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QTabBar>

TfrmModiPrecisions::TfrmModiPrecisions(QWidget *Parent)
    : TfrmPrecisionsBase(false, Parent),
      FBackup(std::make_unique<TQsPrecisionList>()),
      FSystemFile(SystemPrecisionFile())
{
    setObjectName(QStringLiteral("frmModiPrecisions"));
    lblSource = new QLabel(this);
    lblSource->setObjectName(QStringLiteral("lblSource"));
    lblSource->setWordWrap(true);
    lblSource->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    lblSource->setTextFormat(Qt::PlainText);
    lblSource->setContentsMargins(2, 0, 2, 6);
    if (auto *column = qobject_cast<QBoxLayout *>(layout()))
        column->insertWidget(0, lblSource);
    btnExport = AddButton(QStringLiteral("btnExport"), QStringLiteral("导出"),
                          [this] { ExportPrecisions(QStringLiteral("导出精度文件")); });
    btnImport = AddButton(QStringLiteral("btnImport"), QStringLiteral("导入"), [this] { AcImportPrjPreExecute(); });
    btnRestore = AddButton(QStringLiteral("btnRestore"), QStringLiteral("恢复默认精度"),
                           [this] { AcUpdateSysPreExecute(); });
    ButtonRow()->addStretch(1);
    btnOK = AddButton(QStringLiteral("btnOK"), QStringLiteral("确定"), [this] { AcSaveAndExitExecute(); });
    btnCancel = AddButton(QStringLiteral("btnCancel"), QStringLiteral("取消"), [this] { reject(); });
    resize(420, 557);
}

TfrmModiPrecisions::~TfrmModiPrecisions()
{
    FreeRoots();
}

void TfrmModiPrecisions::SetPrecisionList(TQsPrecisionList *List)
{
    // The old trees go while FList still points at the list they were loaded from.
    FreeRoots();
    FList = List;
    // The copy is taken here only; imports and restores leave it alone, so cancelling returns to
    // the state at binding.
    if (FList)
        FBackup->Assign(FList);
    else
        FBackup->Clear();
    ShowRules(0);
}

void TfrmModiPrecisions::ShowRules(int Index)
{
    RebuildTabs(Index);
    const bool own = FList && FList->Count() > 0;
    if (own)
        lblSource->setText(QStringLiteral("本工程的精度规则，随工程文件保存（新建工程时取自“系统精度设置”）。"));
    else
        lblSource->setText(QStringLiteral("本工程没有精度规则：所有工程量保留%1位小数，“系统精度设置”中的规则不用于本工程。"
                                          "按“恢复默认精度”改用系统默认精度规则。")
                               .arg(-QsNoDigitsRule));
    // Without a rule there is no row to show: the line says what is in force, in the middle
    // of the room the rules would take, not above an empty one.
    cgPrecisions->setVisible(own);
    // Alignment and stretch are set on every call, because an import or a restore can give rules
    // to a project that had none.
    lblSource->setAlignment(own ? Qt::AlignLeft | Qt::AlignTop : Qt::AlignCenter);
    if (auto *column = qobject_cast<QBoxLayout *>(layout()))
        column->setStretchFactor(lblSource, own ? 0 : 1);
}

bool TfrmModiPrecisions::ReloadFrom(const QString &FileName)
{
    // Read aside first: a file that does not read must not leave the project without rules.
    TQsPrecisionList loaded;
    if (loaded.LoadFromFile(FileName) != 0)
        return false;
    // The trees must go before Assign replaces the rules they were loaded from. FList must not be
    // null here; both callers test it.
    FreeRoots();
    FList->Assign(&loaded);
    return true;
}

void TfrmModiPrecisions::AcUpdateSysPreExecute()
{
    if (!FList || !ConfirmYesNo(QStringLiteral("更新为当前系统默认精度规则, 是否确定?")))
        return;
    EndEditing();
    // Read before ShowRules removes the tabs. If the system rules have fewer tabs, say 2 when
    // index is 3, RebuildTabs falls back to the first.
    const int index = tcPrecisions->currentIndex();
    if (ReloadFrom(FSystemFile))
        ShowRules(index);
}

void TfrmModiPrecisions::AcImportPrjPreExecute()
{
    if (!FList)
        return;
    const QString file = ChooseFile(false, QStringLiteral("导入精度文件"));
    if (file.isEmpty())
        return;
    // ChooseFile adds ".prs" to a name without an extension, so the name tested here can differ
    // from the one picked.
    if (!QFileInfo(file).isFile()) {
        ShowInformation(QStringLiteral("指定的项目精度文件不存在！"));
        return;
    }
    if (!ConfirmYesNo(QStringLiteral("确定要导入指定的项目精度文件吗！")))
        return;
    if (!ReloadFrom(file)) {
        ShowInformation(QStringLiteral("读取项目精度文件失败！"));
        return;
    }
    ShowRules(0);
}

void TfrmModiPrecisions::AcSaveAndExitExecute()
{
    // The values go straight into the project's rules.
    MakeAllValues();
    done(mrYes);
}

void TfrmModiPrecisions::reject()
{
    if (!ConfirmCancel())
        return;
    // Edits still held in the trees vanish with them; those an export has already written into the
    // rules are undone by the Assign below.
    FreeRoots();
    if (FList)
        FList->Assign(FBackup.get());
    done(mrCancel);
}
