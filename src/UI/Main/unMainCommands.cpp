// The main window's commands on the active project window (the items of the book, the
// expression width, audit, the project's settings and exports) and the program's dialogs
// that hang on the ribbon. A command that needs a project window does nothing without one.

#include "fmMain.h"

#include "fmDefParam.h"
#include "fmFeedback.h"
#include "fmPrjSurvey.h"
#include "fmProject.h"
#include "fmScheme.h"
#include "fmTableModel.h"
#include "fmUpgradeInf.h"
#include "unQsMessageBox.h"
#include "unQsProjectWiring.h"
#include "unRuleCommands.h"

#include "gloQsConst.h"
#include "unBusiEnvInitial.h"
#include "unMessageService.h"
#include "unPlatformPaths.h"
#include "unProgressService.h"
#include "unQsError.h"
#include "unQsProject.h"
#include "unQsStbFile.h"

#include <QAction>
#include <QMenu>

namespace {

// A sub-menu of the ribbon: an action whose button opens the menu of the given actions.
QAction *AddMenuCommand(TQsCommandRegistry &Commands, const QString &Name, const QString &Caption, TQsEnableRule Rule,
                        const QString &Icon, const QList<QAction *> &Items)
{
    QAction *action = Commands.Add(Name, Caption, Rule, Icon);
    if (!action->menu()) {
        auto *menu = new QMenu;
        menu->setObjectName(Name + QStringLiteral("Menu"));
        menu->addActions(Items);
        action->setMenu(menu);
        QObject::connect(action, &QObject::destroyed, menu, &QObject::deleteLater);
    }
    return action;
}

// "系统默认参数设置": the dialog edits the settings file as it is on disk (opening it
// writes nothing; the program's own changes were written when they were made); what it
// saved takes effect at once (the timers, the switches, the calculation books).
void EditSystemSettings(TfrmMain *Main)
{
    const QString path = SystemDataFilePath(SettingsFileName);
    TfrmDefParam dialog(Main);
    dialog.EditPrecisions = [](QWidget *Parent) { SystemPrecisionsCommand(Parent); };
    if (!dialog.LoadSettings(path))
        return;
    const bool saved = dialog.exec() == QDialog::Accepted;
    LoadSysStbFile();
    if (!saved)
        return;
    Main->SetupAutoSave();
    Main->SetupAutoBackup();
    QString dispSubSpecSumExpr;
    QString rememberCheckState;
    GetSysDefSetting(QStringLiteral("DispSubSpecSumExpr"), dispSubSpecSumExpr);
    GetSysDefSetting(QStringLiteral("RememberCheckState"), rememberCheckState);
    ApplySysDefSwitches(dispSubSpecSumExpr, rememberCheckState);
    for (TfrmProject *window : Main->ProjectWindows())
        window->RefreshCalcBook();
}

// "在线升级": the notice when the server has a newer version, else what the check found.
// The window keeps painting while the update library asks its server.
void CheckForUpdate(TfrmMain *Main)
{
    static bool checking = false;
    if (checking)
        return;
    checking = true;
    TfrmUpgradeInf notice(Main);
    if (notice.Checking()) {
        ShowProgress(QStringLiteral("正在检测软件版本更新信息...."));
        notice.WaitForAnswer();
        HideProgress();
    }
    checking = false;
    switch (notice.State()) {
    case TfrmUpgradeInf::vsNewer:
        notice.exec();
        break;
    case TfrmUpgradeInf::vsUpToDate:
        ShowInformation(QStringLiteral("您当前使用的已经是最新版本!"));
        break;
    default:
        ShowInformation(QStringLiteral("网络连接失败,请检查您的网络连接情况！"));
        break;
    }
}

} // namespace

void TfrmMain::CreateProjectCommands()
{
    using namespace QsRules;
    TQsCommandRegistry &c = *FCommands;
    // Runs a command of the active project window, as its own menus would.
    const auto forward = [this](const char *Name) {
        return [this, name = QString::fromLatin1(Name)] {
            if (TfrmProject *window = ActiveProject())
                window->RunCommand(name);
            UpdateActions();
        };
    };
    const auto add = [&](const char *Name, const char *Caption, TQsEnableRule Rule, const char *Icon, auto Slot,
                         const QKeySequence &Shortcut = QKeySequence()) {
        QAction *action = c.Add(QString::fromLatin1(Name), QString::fromUtf8(Caption), Rule, QString::fromLatin1(Icon),
                                Shortcut);
        connect(action, &QAction::triggered, this, Slot);
        return action;
    };

    add("AcNewQsFile", "新建", Always, "new", [this] { NewProjectCommand(); }, QKeySequence::New);
    add("AcPrint", "打印", HasActiveChild, "print", forward("AcPrint"), QKeySequence::Print);
    add("actAutoCalc", "重新计算", HasActiveChild, "calculate", [this] {
        if (TfrmProject *window = ActiveProject())
            window->RecalculateAll();
    });

    // Items of the book.
    const auto copyOrCut = [this](const char *Name) {
        return [this, name = QString::fromLatin1(Name)] {
            TfrmProject *window = ActiveProject();
            if (!window)
                return;
            window->RunCommand(name);
            UpdateActions();
        };
    };
    add("acCutObject", "剪切", HasActiveChild, "cut", copyOrCut("actCutItem"));
    add("acCopyObject", "复制", HasActiveChild, "copy", copyOrCut("actCopyItem"));
    QAction *pasteItems = add("acPasteSubItem", "粘贴子目", HasActiveProject, "paste", forward("actPasteSubItem"));
    QAction *pasteSpecs = add("acPasteSubSpec", "粘贴子规格", HasActiveProject, "paste", forward("actPasteSubSpec"));
    QAction *paste = AddMenuCommand(c, QStringLiteral("dxPaste"), QStringLiteral("粘帖"), CanPaste, QStringLiteral("paste"),
                                    {pasteItems, pasteSpecs});
    // The sub-menu offers what the current row can take now.
    connect(paste->menu(), &QMenu::aboutToShow, this, [this, pasteItems, pasteSpecs] {
        TfrmProject *window = ActiveProject();
        if (!window)
            return;
        window->Wiring()->PrepareItemMenu();
        pasteItems->setEnabled(window->ProjectAction(QStringLiteral("actPasteSubItem"))->isEnabled());
        pasteSpecs->setEnabled(window->ProjectAction(QStringLiteral("actPasteSubSpec"))->isEnabled());
    });
    add("actMoveUp", "上移", HasActiveChild, "up", forward("actItemMoveUp"));
    add("actMoveDown", "下移", HasActiveChild, "down", forward("actItemMoveDown"));
    add("actLocateDE", "定位定额", CanLocateQuota, "locate", [this] {
        ShowPanel(QStringLiteral("PrjSelQuotaListing"));
        if (TfrmProject *window = ActiveProject())
            window->RunCommand(QStringLiteral("actLocateDE"));
    });
    add("actAllSelected", "选择全部", HasActiveChild, "tickall", forward("actAllSelected"));
    add("actAllUnSeletced", "取消选择", HasActiveChild, "untickall", forward("actAllUnSelected"));
    add("actInsertNote", "插入注释", CanInsertNote, "remark", forward("actInsertNote"));

    // The expression column.
    add("actVerWidth", "纵向宽度", HasActiveChild, "vertical", [this] {
        if (TfrmProject *window = ActiveProject())
            window->SetExprColumnWidthVertical();
    });
    add("actHorWidth", "横向宽度", HasActiveChild, "horizontal", [this] {
        if (TfrmProject *window = ActiveProject())
            window->SetExprColumnWidthHorizontal();
    });

    // Audit.
    add("actEnterIndicator", "进入审核", CanEnterAudit, "auditenter", [this] {
        TfrmProject *window = ActiveProject();
        if (!window || !window->GetProject())
            return;
        TQsProjectWiring *wiring = window->Wiring();
        if (wiring->GetAuditInitPending() && ConfirmYesNo(QStringLiteral("当前工程进入审核状态，是否进行统一审前量？"))) {
            wiring->SetAuditInitPending(false);
            wiring->CopyQuantitiesToPreQuantities();
            TMessageRequest done;
            done.Kind = TMsgKind::Confirmation;
            done.Text = QStringLiteral("已将整个工程的审前量设置为工程中的量。");
            done.Buttons = TMsgButtons::Ok;
            ShowMessage(done);
        }
        window->SetAuditMode(true);
        wiring->ShowPreQuantityColumn(true);
        wiring->ShowDifferentialColumn(true);
        window->GetProject()->SetModified(true);
        UpdateActions();
    });
    add("actExitIndicator", "退出审核", CanExitAudit, "auditexit", [this] {
        Command(QStringLiteral("actExitIndicator"))->setEnabled(false);
        TfrmProject *window = ActiveProject();
        if (!window || !window->GetProject())
            return;
        window->Wiring()->ShowPreQuantityColumn(false);
        window->Wiring()->ShowDifferentialColumn(false);
        window->SetAuditMode(false);
        window->GetProject()->SetModified(true);
        UpdateActions();
    });
    add("actResetIndicator", "重置审核", CanResetAudit, "auditreset", [this] {
        TfrmProject *window = ActiveProject();
        if (!window || !window->GetProject()
            || !ConfirmYesNo(QStringLiteral("重置审核将清空整个工程的审前量，是否继续？")))
            return;
        TQsProjectWiring *wiring = window->Wiring();
        wiring->SetAuditInitPending(true);
        wiring->ClearPreQuantities();
        window->SetAuditMode(false);
        wiring->ShowPreQuantityColumn(false);
        wiring->ShowDifferentialColumn(false);
        TMessageRequest done;
        done.Kind = TMsgKind::Confirmation;
        done.Text = QStringLiteral("已将整个工程的审前量清空。");
        done.Buttons = TMsgButtons::Ok;
        ShowMessage(done);
        window->GetProject()->SetModified(true);
        UpdateActions();
    });

    // The project's settings.
    add("AcPrjSurvey", "工程概况", HasActiveChild, "survey", [this] {
        TfrmProject *window = ActiveProject();
        if (!window)
            return;
        TfrmPrjSurvey dialog(this);
        dialog.SetDocument(window->GetDocument());
        dialog.exec();
        // The project's name may have changed: its node in the tree shows it.
        window->RebuildSectionTree();
        UpdateActions();
    });
    add("AcPrjPrecisions", "工程精度", HasActiveChild, "precision",
        [this] { ProjectPrecisionsCommand(ActiveProject(), this); });
    add("actCalcStyle", "注释符号", HasActiveChild, "remark", [this] { CalcStyleCommand(ActiveProject(), this); });

    // Exports: the project window's own export commands.
    QAction *exchange = add("actExportQHJHWJ", "导出启衡工程信息交换文件(*.ss)", HasActiveChild, "export",
                            forward("actExportQHJHWJ"));
    QAction *listing = add("AcExportQDFile", "导出启衡清单算量文件(*.sl)", HasActiveChild, "export",
                           forward("AcExportZBListing"));
    AddMenuCommand(c, QStringLiteral("dxbrsbtmExportFile"), QStringLiteral("导出启衡文件"), HasActiveChild,
                   QStringLiteral("export"), {exchange, listing});
    QAction *tender05 = add("AcExportSZQDFile06", "导出省05导则XML投标清单", HasActiveChild, "export",
                            forward("AcExportSZTBList06"));
    QAction *tender08 = add("AcExportSZQDFile08", "导出省08导则XML投标清单", HasActiveChild, "export",
                            forward("AcExportSZTBList08"));
    QAction *tender11 = add("dxBarExp11XML", "导出省11导则XML投标清单", HasActiveChild, "export", [this] {
        if (TfrmProject *window = ActiveProject())
            window->Wiring()->ExportTenderList08(true);
    });
    AddMenuCommand(c, QStringLiteral("dxBarSubItem5"), QStringLiteral("导出省XML投标清单"), HasActiveChild,
                   QStringLiteral("export"), {tender05, tender08, tender11});

    // The program's settings and help.
    add("actColorDefine", "界面颜色设置", Always, "colors", [this] { ColorDefineCommand(this); });
    add("actSystemPrecision", "系统精度设置", HasActiveProject, "precision", [this] { SystemPrecisionsCommand(this); });
    add("AcScheme", "打印方案管理", Always, "print", [this] {
        TfrmScheme schemes(this);
        schemes.OnGetProject = [this]() -> TQsProject * {
            const TfrmProject *window = ActiveProject();
            return window ? window->GetProject() : nullptr;
        };
        schemes.exec();
    });
    add("actTemplateManage", "表格模板管理", Always, "templates", [this] {
        TfrmTableModel templates(this);
        templates.exec();
    });
    add("actDefParam", "系统默认参数设置", Always, "settings", [this] { EditSystemSettings(this); });
    add("AcFeedBack", "客户信息反馈", Always, "feedback", [this] {
        TfrmFeedback form(this);
        form.SetDraft(FFeedbackDraft);
        form.exec();
        FFeedbackDraft = form.Draft();
    });
    add("actUpdate", "在线升级", Always, "update", [this] { CheckForUpdate(this); });
}

void TfrmMain::StoreRememberColWidth(bool Remember)
{
    // The table in memory is the current state (the settings dialog and the view switches
    // change it): it takes the key and is written, never read again over those changes.
    if (!SysStbFile)
        return;
    try {
        TQsStbRecordSet *set = SysStbFile->FindRecordSet(SettingsRecordSet.toString());
        // A table that runs on the shipped settings remembers no file: the file that did
        // not read is left as it is.
        if (set && set->SetPropValue(QStringLiteral("RememberColWidth"),
                                     Remember ? SettingYes.toString() : QStringLiteral("否")) == 0 &&
            !SysStbFile->GetFileName().isEmpty())
            SysStbFile->SaveToFile();
    } catch (const EQsError &error) {
        ShowError(QString::fromUtf8(error.what()));
    }
}
