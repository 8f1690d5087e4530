#include "unAppStartup.h"

#include "duPrint.h"
#include "fmCharMap.h"
#include "fmKtErrMsg.h"
#include "fmMsg.h"
#include "unQsHistory.h"
#include "unQsMessageBox.h"
#include "unQsSkin.h"
#include "unInstallFontSubstitutes.h"

#include "unBusiEnvInitial.h"
#include "unGbkCodec.h"
#include "unQsError.h"
#include "unQsExprTransMaker.h"
#include "unProgressService.h"

#include <QApplication>
#include <QFont>

namespace {

// "正在启动系统，请稍候..." under the display-text cipher.
const char *const kStartUpCipherText = "QyyombMka+Trz5fsFVqCAeMiFJw8DuU=";

struct TProgramUnits
{
    bool Up = false;
    TfrmMsg *Progress = nullptr;
    TfrmKtErrMsg *Errors = nullptr;
    TQsMessageBoxService *Messages = nullptr;
};

TProgramUnits &Units()
{
    static TProgramUnits units;
    return units;
}

} // namespace

void InitProgramUnits()
{
    TProgramUnits &units = Units();
    if (units.Up)
        return;
    units.Up = true;
    InitBusiUnits();
    units.Progress = new TfrmMsg;
    units.Progress->Install();
    // The error collector's window is made on its first use.
    SetErrMsgShower({[](const TErrMsgBatch &batch) {
                         TProgramUnits &u = Units();
                         if (!u.Errors) {
                             u.Errors = new TfrmKtErrMsg;
                             u.Errors->Install();
                         }
                         u.Errors->ShowBatch(batch);
                     },
                     [] { return Units().Errors && Units().Errors->isVisible(); }});
    CreateHistoryPrj();
    units.Messages = new TQsMessageBoxService;
    InstallStandardDialogTexts();
    RegisterOrangeSkin();
    InstallFontSubstitutes();
    if (qobject_cast<QApplication *>(QCoreApplication::instance())) {
        QFont font(QStringLiteral("宋体"));
        font.setPixelSize(12);
        QApplication::setFont(font);
    }
}

void FreeProgramUnits()
{
    TProgramUnits &units = Units();
    if (!units.Up)
        return;
    UnregisterSkin(OrangeSkinName.toString());
    delete units.Messages;
    units.Messages = nullptr;
    FreeHistoryPrj();
    delete units.Errors;
    units.Errors = nullptr;
    SetErrMsgShower({});
    delete units.Progress;
    units.Progress = nullptr;
    FreeBusiUnits();
    units.Up = false;
}

void CreatePrintModule()
{
    if (!dmPrint)
        dmPrint = new TdmPrint;
}

void FreePrintModule()
{
    delete dmPrint;
    dmPrint = nullptr;
}

bool ProgramUnitsUp()
{
    return Units().Up;
}

TfrmMsg *ProgressWindow()
{
    return Units().Progress;
}

TfrmKtErrMsg *ErrorWindow()
{
    return Units().Errors;
}

QString StartUpText()
{
    try {
        return FromGbk(DecipherDisplayText(QString::fromLatin1(kStartUpCipherText)));
    } catch (const EQsError &) {
        return QString();
    }
}

// ---- Pictures of the windows ------------------------------------------------------------------

#include "fmAbout.h"
#include "fmDefParam.h"
#include "fmExportRpt.h"
#include "fmFeedback.h"
#include "fmMain.h"
#include "fmManageLayout.h"
#include "fmNewGc.h"
#include "fmPreview.h"
#include "fmTemplet.h"
#include "unQsReportDesigner.h"
#include "fmPrjSelQuotaListing.h"
#include "fmProject.h"
#include "unQsSubSection.h"
#include "unQsWorkBook.h"
#include "unQsWorkBookList.h"
#include "unQsWorkCellList.h"
#include "unQsWorkColList.h"
#include "unQsWorkRow.h"
#include "unQsWorkRowList.h"
#include "unQsWorkSheet.h"
#include "fmProjectCharacter.h"
#include "fmUpgradeInf.h"
#include "gloQsConst.h"
#include "unQsCalcBookGrid.h"
#include "unQsCharactor.h"
#include "unQsLibraryCommands.h"
#include "unQsProject.h"
#include "unQsProjectActions.h"
#include "unQsProjectWiring.h"
#include "unQsCommands.h"
#include "unQsRibbon.h"
#include "unRuleCommands.h"
#include "unQsSubItem.h"
#include "unQsCalcBookColWidth.h"
#include "unQsDocument.h"

#include "CorvexGrid.h"
#include "unCorvexProviderIntf.h"

#include <QComboBox>
#include <QDockWidget>
#include <QPushButton>

#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QPlainTextEdit>
#include <QTableWidget>
#include <QMenu>
#include <QMdiArea>
#include <QScreen>
#include <QTimer>
#include <QTabWidget>
#include <QTreeWidget>

namespace {

// Puts the calculation book's cursor on the first row of a list item.
void ShowFirstListItem(TfrmProject *project)
{
    TCorvexGrid *grid = project->cvgCalcBook;
    for (int row = grid->TitleRows(); row < grid->RowCount(); ++row) {
        const auto *item = dynamic_cast<const TQsSubItem *>(CurrentRowOfObject(
            grid->DataProvider() ? grid->DataProvider()->GetRowDataObj(grid->RowToDataRow(row)) : nullptr).Item);
        if (item && item->IsListing()) {
            grid->SetRow(row);
            return;
        }
    }
}

// The characteristics panel beside the navigator, on a list item put in from the library
// (which brings its characteristics), described from them.
void ShowCharacterPanel(TfrmMain *window)
{
    window->ShowPanel(QStringLiteral("ProjectCharacter"));
    TfrmProject *project = window->ActiveProject();
    if (!project || !window->Navigator())
        return;
    ShowFirstListItem(project);
    PutNavigatorItem(project, *window->Navigator(), TLibraryItemCommand::Append, TLibraryGridSource::Items, false);
    if (TFrmProjectCharacter *panel = window->CharacterPanel(); panel && panel->BoundItem()) {
        TQsCharactorList *characters = panel->BoundItem()->GetCharactorList();
        for (int i = 0; i < characters->Count(); ++i)
            if (TQsCharactorItem *character = characters->Charactor(i); !character->ContentList().isEmpty())
                character->SetContent(character->ContentList().first());
        panel->ShowCharacters(panel->BoundItem());
        panel->actAllExecute();
    }
    // The pictures change nothing the program would ask to save.
    if (project->GetProject())
        project->GetProject()->SetModified(false);
}

} // namespace

namespace {

void GrabScreen(const QString &folder, const QString &name)
{
    QCoreApplication::processEvents();
    if (QScreen *screen = QGuiApplication::primaryScreen())
        screen->grabWindow(0).save(QDir(folder).filePath(name));
}

void GrabWidget(QWidget *widget, const QString &folder, const QString &name)
{
    QCoreApplication::processEvents();
    widget->grab().save(QDir(folder).filePath(name));
}

// The print command of the ribbon pressed on the active project: the preview comes up, the
// calculation book is chosen from the template tree (a double-click) and shown; the picture
// is taken, the preview closed, and After runs (by default the program quits). With
// WithoutList the print list is hidden first (the report drop-down in its place).
void GrabPreview(TfrmMain *window, const QString &folder, const QString &name, bool WithoutList = false,
                 std::function<void()> After = {})
{
    if (!After)
        After = [] { QCoreApplication::quit(); };
    QAction *print = window->Commands()->Find(QStringLiteral("AcPrint"));
    if (!print || !window->ActiveProject()) {
        QCoreApplication::quit();
        return;
    }
    QTimer::singleShot(800, window, [folder, name, WithoutList, After] {
        auto *preview = qobject_cast<TfrmPreview *>(QApplication::activeModalWidget());
        if (!preview) {
            QCoreApplication::quit();
            return;
        }
        QTreeWidgetItem *root = preview->tvTemplet->topLevelItem(0);
        for (int c = 0; root && c < root->childCount(); ++c)
            for (int t = 0; t < root->child(c)->childCount(); ++t)
                if (root->child(c)->text(0) == QStringLiteral("计算书")
                    && root->child(c)->child(t)->text(0) == QStringLiteral("工程量计算书"))
                    preview->tvTempletDblClick(root->child(c)->child(t));
        if (WithoutList)
            preview->actShowTplList->trigger();
        QTimer::singleShot(800, preview, [preview, folder, name, After] {
            GrabScreen(folder, name);
            preview->reject();
            QTimer::singleShot(0, After);
        });
    });
    print->trigger();
}

// The report designer over the calculation book, opened from the template manager on the
// active project (designer-<suffix>.png), then its preview of the project with F5
// (designer-preview-<suffix>.png); then the program quits.
void GrabDesigner(TfrmMain *window, const QString &folder, const QString &suffix)
{
    auto *templates = new TfrmTemplet(window);
    templates->setAttribute(Qt::WA_DeleteOnClose);
    templates->OnGetProject = [window]() -> TQsProject * {
        const TfrmProject *project = window->ActiveProject();
        return project ? project->GetProject() : nullptr;
    };
    templates->show();
    QTreeWidgetItem *root = templates->tvTemplet->topLevelItem(0);
    for (int c = 0; root && c < root->childCount(); ++c)
        if (root->child(c)->text(0) == QStringLiteral("计算书"))
            templates->tvTemplet->setCurrentItem(root->child(c));
    for (int i = 0; i < templates->lvTemplet->topLevelItemCount(); ++i)
        if (templates->lvTemplet->topLevelItem(i)->text(0) == QStringLiteral("工程量计算书"))
            templates->lvTemplet->setCurrentItem(templates->lvTemplet->topLevelItem(i));
    QTimer::singleShot(1200, window, [folder, suffix] {
        auto *designer = qobject_cast<TQsReportDesigner *>(QApplication::activeModalWidget());
        if (!designer) {
            QCoreApplication::quit();
            return;
        }
        GrabScreen(folder, QStringLiteral("designer-%1.png").arg(suffix));
        QTimer::singleShot(1200, designer, [designer, folder, suffix] {
            GrabScreen(folder, QStringLiteral("designer-preview-%1.png").arg(suffix));
            if (QWidget *pages = QApplication::activeModalWidget(); pages && pages != designer)
                pages->close();
            QTimer::singleShot(0, designer, [designer] { designer->close(); });
        });
        designer->Action(QStringLiteral("actPreview"))->trigger();
    });
    templates->actFileEditExecute();
    templates->close();
    QTimer::singleShot(0, [] { QCoreApplication::quit(); });
}

// Every tab of the ribbon (ribbon-1.png ...), then the pop-up menus of the active project
// window's tree and book (popup-tree.png, popup-book.png), its details and its sorted summary
// (details.png, summary.png), then the program quits.
void GrabRibbonAndMenus(TfrmMain *window, const QString &folder)
{
    TQsRibbonBar *ribbon = window->Ribbon();
    for (int i = 0; i < ribbon->TabCount(); ++i) {
        ribbon->SetActiveTab(ribbon->TabCaption(i));
        GrabWidget(ribbon, folder, QStringLiteral("ribbon-%1.png").arg(i + 1));
    }
    ribbon->SetActiveTab(QStringLiteral("首页"));
    TfrmProject *project = window->ActiveProject();
    if (!project) {
        QCoreApplication::quit();
        return;
    }
    if (QMdiSubWindow *frame = qobject_cast<QMdiSubWindow *>(project->parentWidget()))
        frame->showMaximized();
    QMenu *tree = project->Wiring()->Actions()->pmSubSection;
    tree->popup(project->tvSubSection->viewport()->mapToGlobal(QPoint(40, 30)));
    QTimer::singleShot(300, window, [window, folder, project, tree] {
        GrabScreen(folder, QStringLiteral("popup-tree.png"));
        tree->hide();
        QMenu *book = project->Wiring()->Actions()->pmSubItem;
        book->popup(project->cvgCalcBook->mapToGlobal(QPoint(260, 80)));
        QTimer::singleShot(300, window, [window, folder, project, book] {
            GrabScreen(folder, QStringLiteral("popup-book.png"));
            book->hide();
            // The details, and the summary sorted by its code column.
            project->pgProject->setCurrentWidget(project->CvgInvetory);
            GrabWidget(window, folder, QStringLiteral("details.png"));
            project->pgProject->setCurrentWidget(project->cvgSummary);
            project->Wiring()->SummaryTitleClicked(2);
            GrabWidget(window, folder, QStringLiteral("summary.png"));
            project->pgProject->setCurrentWidget(project->cvgCalcBook);
            // Last, as it puts an item into the sample project.
            ShowCharacterPanel(window);
            QTimer::singleShot(400, window, [window, folder] {
                GrabScreen(folder, QStringLiteral("panels.png"));
                GrabPreview(window, folder, QStringLiteral("preview.png"));
            });
        });
    });
}

// The character map (a page with an entry selected and shown large), the common symbols
// and the keyboard, each in front in their place below the project window, which fills
// the work area with the sample project; then the program quits.
void GrabInputPanels(TfrmMain *window, const QString &folder, const QString &suffix)
{
    const QList<TfrmProject *> projects = window->ProjectWindows();
    if (!projects.isEmpty())
        if (auto *frame = qobject_cast<QMdiSubWindow *>(projects.first()->parentWidget()))
            frame->showMaximized();
    window->ShowPanel(QStringLiteral("CharMap"));
    QTimer::singleShot(400, window, [window, folder, suffix] {
        if (auto *charMap = qobject_cast<TfrmCharMap *>(window->PanelWidget(QStringLiteral("CharMap"))))
            if (charMap->sgChar->rowCount() > 0 && charMap->sgChar->columnCount() > 3) {
                charMap->sgChar->setFocus();
                charMap->sgChar->setCurrentCell(0, 3);
            }
        QTimer::singleShot(200, window, [window, folder, suffix] {
            GrabScreen(folder, QStringLiteral("input-charmap-%1.png").arg(suffix));
            window->ShowPanel(QStringLiteral("FormalChar"));
            QTimer::singleShot(400, window, [window, folder, suffix] {
                GrabScreen(folder, QStringLiteral("input-symbols-%1.png").arg(suffix));
                window->ShowPanel(QStringLiteral("VirtualKeyBD"));
                QTimer::singleShot(400, window, [folder, suffix] {
                    GrabScreen(folder, QStringLiteral("input-keyboard-%1.png").arg(suffix));
                    QCoreApplication::quit();
                });
            });
        });
    });
}

// The new-project dialog with a project typed in, the system settings, the feedback form
// with a suggestion typed in, and the notice of a newer version (newproject.png,
// settings.png, feedback.png, upgrade.png).
void GrabSettingsDialogs(TfrmMain *window, const QString &folder)
{
    TfrmNewGC newProject(window);
    newProject.edtPrjName->setText(QStringLiteral("综合楼"));
    newProject.edtBZDW->setText(QStringLiteral("某某造价咨询有限公司"));
    newProject.edtJSCorp->setText(QStringLiteral("某某置业有限公司"));
    newProject.edtBZR->setText(QStringLiteral("王工"));
    newProject.show();
    GrabWidget(&newProject, folder, QStringLiteral("newproject.png"));
    newProject.hide();
    TfrmDefParam settings(window);
    if (settings.LoadSettings(SystemDataFilePath(SettingsFileName))) {
        settings.show();
        GrabWidget(&settings, folder, QStringLiteral("settings.png"));
        settings.hide();
    }
    TfrmFeedback feedback(window);
    feedback.edtName->setText(QStringLiteral("王工"));
    feedback.edtTel->setText(QStringLiteral("0591-87654321"));
    feedback.edtMail->setText(QStringLiteral("wang@example.com"));
    feedback.memSuggestion->setPlainText(QStringLiteral("希望计算书打印时可以选择每页的行数，谢谢！"));
    feedback.show();
    GrabWidget(&feedback, folder, QStringLiteral("feedback.png"));
    feedback.hide();
    TfrmUpgradeInf notice(window);
    notice.lblInfo->setText(QStringLiteral("服务器已发布新版本V2.14.01(190301)，是否打开启衡造价助手下载最新版本？"));
    notice.show();
    GrabWidget(&notice, folder, QStringLiteral("upgrade.png"));
    notice.hide();
}

// The work book editor over the first item of the active project, with a sheet of wall
// volumes made for it (the sample project is a copy and is not saved); the picture is
// taken, the editor closed untouched and the program quits.
void GrabWorkBook(TfrmMain *window, const QString &folder, const QString &name)
{
    TfrmProject *project = window->ActiveProject();
    TQsSubSection *section = project ? project->ShownSubSection() : nullptr;
    TQsSubItem *item = section && section->Count() > 0 ? section->Row(0) : nullptr;
    if (!item) {
        QCoreApplication::quit();
        return;
    }
    TQsWorkBookList *books = project->GetProject()->GetWorkBookList();
    auto *book = new TQsWorkBook();
    book->SetOwner(books);
    books->Add(book);
    book->InitDefaultBook();
    TQsWorkSheet *sheet = book->GetFirstSheet();
    sheet->SetName(QStringLiteral("砖墙"));
    TQsWorkColList *cols = sheet->GetWorkColList();
    const QStringList codes{QStringLiteral("部位"), QStringLiteral("长"), QStringLiteral("高"), QStringLiteral("厚"),
                            QStringLiteral("体积"), QStringLiteral("面积"), QStringLiteral("块数")};
    const QStringList units{QString(), QStringLiteral("m"), QStringLiteral("m"), QStringLiteral("m"),
                            QStringLiteral("m3"), QStringLiteral("m2"), QStringLiteral("块")};
    for (int i = 0; i < cols->Count() && i < codes.size(); ++i) {
        cols->Column(i)->SetCode(codes[i]);
        cols->Column(i)->SetUnits(units[i]);
    }
    cols->Column(4)->SetDigits(3);
    cols->Column(4)->SetExpr(QStringLiteral("[长]*[高]*[厚]"));
    cols->Column(5)->SetExpr(QStringLiteral("[长]*[高]"));
    cols->Column(6)->SetDigits(0);
    cols->Column(6)->SetExpr(QStringLiteral("[体积]*512"));
    const QStringList rows[] = {
        {QStringLiteral("①轴外墙"), QStringLiteral("12.6"), QStringLiteral("3.3"), QStringLiteral("0.24")},
        {QStringLiteral("②轴内墙"), QStringLiteral("8.4-0.24"), QStringLiteral("3.3"), QStringLiteral("0.24")},
        {QStringLiteral("Ⓐ轴外墙"), QStringLiteral("15.3"), QStringLiteral("3.3-0.12"), QStringLiteral("0.24")},
        {QStringLiteral("Ⓑ轴隔墙"), QStringLiteral("6"), QStringLiteral("2.9"), QStringLiteral("0.12")},
        {QStringLiteral("女儿墙"), QStringLiteral("2*(12.6+15.3)"), QStringLiteral("0.6"), QStringLiteral("0.24")},
    };
    while (sheet->GetWorkRowList()->Count() < int(std::size(rows)))
        sheet->AppendRow();
    for (int r = 0; r < int(std::size(rows)); ++r)
        for (int c = 0; c < rows[r].size(); ++c)
            sheet->GetWorkRowList()->Row(r)->GetWorkCellList()->SetCellExpr(c, rows[r][c]);
    book->NotifyChange(nullptr, ndDown);
    book->Calculate();
    book->AddLinkedItem(item);
    item->SetWorkBook(book);
    QTimer::singleShot(1200, window, [folder, name] {
        if (QWidget *editor = QApplication::activeModalWidget()) {
            editor->setGeometry(QGuiApplication::primaryScreen()->availableGeometry());
            QTimer::singleShot(600, editor, [editor, folder, name] {
                GrabScreen(folder, name);
                editor->close();
                QTimer::singleShot(0, [] { QCoreApplication::quit(); });
            });
        } else {
            QCoreApplication::quit();
        }
    });
    project->OpenWorkBook(item);
}

// The book of a project opened again, as a user meets it who sized his columns on a wide
// screen: the sample project with a wider name, location and expression is saved to a file
// of its own, its window closed, the file opened again and the window shown filling the
// work area; the picture is Name, then the program quits. The main window as it opened on
// the sample project comes first (main.png).
void GrabReopened(TfrmMain *window, const QString &folder, const QString &name)
{
    GrabScreen(folder, QStringLiteral("main.png"));
    TfrmProject *project = window->ActiveProject();
    if (!project || !project->GetProject() || !project->GetProject()->GetCalcBookColWidth()) {
        QCoreApplication::quit();
        return;
    }
    TQsCalcBookColWidth *widths = project->GetProject()->GetCalcBookColWidth();
    widths->ItemNameWidth = 260;
    widths->SectionWidth = 120;
    widths->ExprNotainWidth = 620;
    const QString path = QDir(QDir::tempPath()).filePath(QStringLiteral("重开的工程.qsf"));
    int notSaved = 1;
    if (project->GetDocument()->Save(path, notSaved) != dsOk || notSaved != 0) {
        QCoreApplication::quit();
        return;
    }
    project->SetCloseWithoutQuestion(true);
    if (QMdiSubWindow *frame = qobject_cast<QMdiSubWindow *>(project->parentWidget()))
        frame->close();
    QTimer::singleShot(400, window, [window, folder, name, path] {
        window->OpenProjectFile(path);
        const QList<TfrmProject *> projects = window->ProjectWindows();
        if (!projects.isEmpty())
            if (auto *frame = qobject_cast<QMdiSubWindow *>(projects.first()->parentWidget()))
                frame->showMaximized();
        QTimer::singleShot(800, window, [folder, name] {
            GrabScreen(folder, name);
            QCoreApplication::quit();
        });
    });
}

} // namespace

void ScheduleScreenshotsIfAsked(TfrmMain *window)
{
    const QString folder = qEnvironmentVariable("QS_SCREENSHOT_DIR");
    if (folder.isEmpty() || !window)
        return;
    QDir().mkpath(folder);
    // Without a window manager nothing maximises the window: it is given the screen.
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        window->setGeometry(screen->availableGeometry());
    // Only the work book editor with a filled sheet (workbook*.png).
    if (qEnvironmentVariableIsSet("QS_SCREENSHOT_WORKBOOK_ONLY")) {
        QTimer::singleShot(2500, window, [window, folder] {
            GrabWorkBook(window, folder, qEnvironmentVariable("QS_SCREENSHOT_WORKBOOK_ONLY"));
        });
        return;
    }
    // Only the book of a project opened again with the widths it was saved with.
    if (qEnvironmentVariableIsSet("QS_SCREENSHOT_REOPENED_ONLY")) {
        QTimer::singleShot(2500, window, [window, folder] {
            GrabReopened(window, folder, qEnvironmentVariable("QS_SCREENSHOT_REOPENED_ONLY"));
        });
        return;
    }
    // Only the print preview (preview.png), for the pictures at smaller screens.
    if (qEnvironmentVariableIsSet("QS_SCREENSHOT_PREVIEW_ONLY")) {
        QTimer::singleShot(2500, window, [window, folder] {
            const QList<TfrmProject *> projects = window->ProjectWindows();
            if (!projects.isEmpty())
                if (auto *frame = qobject_cast<QMdiSubWindow *>(projects.first()->parentWidget()))
                    frame->showMaximized();
            GrabPreview(window, folder, qEnvironmentVariable("QS_SCREENSHOT_PREVIEW_ONLY"));
        });
        return;
    }
    // Only the print windows (preview-nolist-<suffix>.png, designer-<suffix>.png,
    // designer-preview-<suffix>.png).
    if (qEnvironmentVariableIsSet("QS_SCREENSHOT_PRINT_ONLY")) {
        QTimer::singleShot(2500, window, [window, folder] {
            const QString suffix = qEnvironmentVariable("QS_SCREENSHOT_PRINT_ONLY");
            const QList<TfrmProject *> projects = window->ProjectWindows();
            if (!projects.isEmpty())
                if (auto *frame = qobject_cast<QMdiSubWindow *>(projects.first()->parentWidget()))
                    frame->showMaximized();
            GrabPreview(window, folder, QStringLiteral("preview-nolist-%1.png").arg(suffix), true,
                        [window, folder, suffix] { GrabDesigner(window, folder, suffix); });
        });
        return;
    }
    // Only the three input panels below the sample project (input-<panel>-<suffix>.png).
    if (qEnvironmentVariableIsSet("QS_SCREENSHOT_INPUT_ONLY")) {
        QTimer::singleShot(2500, window, [window, folder] {
            GrabInputPanels(window, folder, qEnvironmentVariable("QS_SCREENSHOT_INPUT_ONLY"));
        });
        return;
    }
    // Each picture after the window has had time to open its files and paint.
    QTimer::singleShot(2500, window, [window, folder] {
        GrabScreen(folder, QStringLiteral("main.png"));
        window->Ribbon()->ShowApplicationMenu();
        QTimer::singleShot(400, window, [window, folder] {
            GrabScreen(folder, QStringLiteral("appmenu.png"));
            window->Ribbon()->ApplicationMenu()->hide();
            window->TileWindowsVertically();
            ShowProgress(QStringLiteral("正在计算工程，请稍候...."));
            SetProgressMax(10);
            for (int i = 0; i < 6; ++i)
                StepProgress(1);
            QTimer::singleShot(400, window, [window, folder] {
                GrabScreen(folder, QStringLiteral("progress.png"));
                HideProgress();
                TfrmAbout about(window);
                about.show();
                GrabWidget(&about, folder, QStringLiteral("about.png"));
                about.hide();
                TfrmManageLayout layouts(window);
                layouts.show();
                GrabWidget(&layouts, folder, QStringLiteral("layouts.png"));
                layouts.hide();
                GrabRuleDialogs(window, [folder](const QString &Name) { GrabScreen(folder, Name); });
                GrabSettingsDialogs(window, folder);
                {
                    // The print preview's export wizard, on both its pages.
                    TfrmExportRpt wizard(window);
                    wizard.Init({{QStringLiteral("【计算书】工程量计算书"), true}, {QStringLiteral("【汇总表】分部工程量汇总表"), true}},
                                0, QStringLiteral("示例工程"));
                    wizard.show();
                    GrabWidget(&wizard, folder, QStringLiteral("export-1.png"));
                    wizard.sbNext->click();
                    wizard.cbPath->setEditText(QDir::homePath() + QStringLiteral("/报表/"));
                    GrabWidget(&wizard, folder, QStringLiteral("export.png"));
                    wizard.hide();
                }
                // The project window of the sample project, filling the work area, with
                // its calculated book.
                const QList<TfrmProject *> projects = window->ProjectWindows();
                if (projects.isEmpty()) {
                    GrabRibbonAndMenus(window, folder);
                    return;
                }
                if (auto *frame = qobject_cast<QMdiSubWindow *>(projects.first()->parentWidget()))
                    frame->showMaximized();
                QTimer::singleShot(400, window, [window, folder] {
                    GrabScreen(folder, QStringLiteral("project.png"));
                    GrabRibbonAndMenus(window, folder);
                });
            });
        });
    });
}
