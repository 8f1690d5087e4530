// The print preview driven as a user drives it: clicks on the print list, the sub-section
// check boxes and the tool buttons, the print run answered through its dialogs.

#include "tstPreviewFixture.h"

#include "fmInputBoxes.h"
#include "fmPreview.h"
#include "fmExportRpt.h"
#include "fmSaveScheme.h"
#include "unQsAllPrintDataView.h"
#include "unQsHistoryFile.h"
#include "unQsReportPreview.h"
#include "unGbkCodec.h"
#include "unQsInputService.h"
#include "unQsVpxLoader.h"
#include "unReportExport.h"
#include "unUniDACDB.h"

#include <QApplication>
#include <QButtonGroup>
#include <QClipboard>
#include <QMap>
#include <QScreen>
#include <QComboBox>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QStandardPaths>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSplitter>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPrinter>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QWheelEvent>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QToolTip>
#include <QTreeWidget>

using namespace QsPreviewTest;

namespace {

const auto *const kBusiUnits = ::testing::AddGlobalTestEnvironment(new TBusiEnvironment);

class Preview : public TPreviewFixture
{
protected:
    std::unique_ptr<TfrmPreview> Window;
    int Dialogs = 0;
    bool CancelDialog = false;
    // The file the print dialog names (relative to the test's folder).
    QString OutputName = QStringLiteral("out/job.pdf");

    void SetUp() override
    {
        TPreviewFixture::SetUp();
        TfrmPreview::PrintPauseMs = 0;
    }
    void TearDown() override
    {
        Window.reset();
        TPreviewFixture::TearDown();
    }

    // Opens the window on the project as the print command does, and lets it activate.
    void Open()
    {
        Window = std::make_unique<TfrmPreview>(nullptr, Module.get());
        Window->LoadProject(&Project);
        Window->ShowTemplateTab();
        Window->resize(1200, 800);
        Window->show();
        QApplication::processEvents();
        Window->FormActivate();
        Window->OnPrintDialog = [this](QPrinter &Printer, QWidget *) {
            ++Dialogs;
            Printer.setOutputFormat(QPrinter::PdfFormat);
            Printer.setOutputFileName(Dir.filePath(OutputName));
            return !CancelDialog;
        };
        QDir().mkpath(Dir.filePath("out"));
    }

    void ClickEntry(int Row)
    {
        QListWidget *list = Window->clbPrnList;
        const QRect r = list->visualItemRect(list->item(Row));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, r.center());
    }
    void ClickTool(QToolBar *Bar, QAction *Action)
    {
        QWidget *button = Bar->widgetForAction(Action);
        ASSERT_NE(button, nullptr);
        QTest::mouseClick(button, Qt::LeftButton);
    }
    // Presses the print button and picks a choice of the print options.
    void Print(int Choice)
    {
        QsTest::WhenModal([Choice](QWidget *W) {
            auto *radio = qobject_cast<TfrmRadio *>(W);
            ASSERT_NE(radio, nullptr);
            QTest::mouseClick(radio->Button(Choice), Qt::LeftButton);
            QTest::mouseClick(radio->YesButton(), Qt::LeftButton);
        });
        ClickTool(Window->tbCommon, Window->actPrint);
    }
    // Every file of the output folder with its bytes.
    QMap<QString, QByteArray> OutFiles() const
    {
        QMap<QString, QByteArray> files;
        for (const QString &file : PdfFiles())
            files.insert(file, ReadBytes(Dir.filePath("out/" + file)));
        return files;
    }
    // The heights of the rows of the expression column ("计算式") of the report on screen:
    // the row layout of the book.
    QList<double> ItemRowHeights() const
    {
        QList<double> heights;
        const TQsPreparedReport *r = Window->Preview->Report();
        if (!r || r->PageCount() == 0)
            return heights;
        for (int page = 0; page < r->PageCount(); ++page) {
            double column = -1;
            for (const TQsDisplayItem &item : r->Page(page).Items) {
                if (item.Text == QStringLiteral("计算式"))
                    column = item.Rect.x();
                else if (column >= 0 && qAbs(item.Rect.x() - column) < 0.5)
                    heights.append(item.Rect.height());
            }
        }
        return heights;
    }
    // The shipped Excel templates in the program's folder, for the exports to Excel; the
    // guard lets the window and the databases go.
    [[nodiscard]] auto UseShippedExcelTemplates()
    {
        const QString templates = Dir.filePath(QStringLiteral("系统数据/ReportFormsExcelData.FDB"));
        EXPECT_TRUE(QFile::copy(QStringLiteral(QS_SHIPPED_TEMPLATE_DB), templates));
        QFile::setPermissions(templates, QFile::ReadOwner | QFile::WriteOwner);
        return qScopeGuard([this] {
            Window.reset();
            FreeUniDACFactory();
        });
    }
    QStringList PdfFiles() const { return QDir(Dir.filePath("out")).entryList({"*.pdf"}, QDir::Files, QDir::Name); }
    // "导出报表" as the user runs it: the form of the wizard's list (0 Excel, 1 the report
    // file), for Excel the option (-1 keeps the one the wizard offers), into 导出 as Name.
    void Export(int Form, const QString &Name, int Option = -1)
    {
        QDir(Dir.path()).mkpath(QStringLiteral("导出"));
        Window->ExportWizard = [this, Form, Name, Option](TfrmExportRpt &Wizard) {
            Wizard.show();
            Wizard.lvExportList->setFocus();
            QTest::keyClick(Wizard.lvExportList, Qt::Key_Home);
            for (int i = 0; i < Form; ++i)
                QTest::keyClick(Wizard.lvExportList, Qt::Key_Down);
            QTest::keyClick(Wizard.lvExportList, Qt::Key_Return);
            if (Option >= 0) {
                // The choices are made as the page opens: laid out first, then clicked.
                QApplication::processEvents();
                QAbstractButton *choice = Wizard.rgOptions->button(Option);
                EXPECT_NE(choice, nullptr);
                if (choice)
                    QTest::mouseClick(choice, Qt::LeftButton, {}, QPoint(8, choice->height() / 2));
                EXPECT_EQ(Wizard.rgOptions->checkedId(), Option);
            }
            Wizard.cbPath->setEditText(Dir.filePath(QStringLiteral("导出")));
            Wizard.edtName->setText(Name);
            QTest::mouseClick(Wizard.sbNext, Qt::LeftButton);
            return Wizard.result() == QDialog::Accepted;
        };
        Window->actExport->trigger();
    }
    // Every page's text of Entry prepared whole, by a print module of its own.
    QStringList WholeReport(const QString &Entry)
    {
        TdmPrint whole;
        whole.SetProject(&Project);
        whole.SetCurrentReportName(Entry);
        EXPECT_TRUE(whole.LoadTemplate(GetReportTemplatePath(Entry)));
        EXPECT_TRUE(whole.PrepareReport());
        return PageTexts(whole.Report.Prepared());
    }
    static QStringList PageTexts(const TQsPreparedReport &Report)
    {
        QStringList texts;
        for (int i = 0; i < Report.PageCount(); ++i)
            texts << Report.PageText(i);
        return texts;
    }
    QString ShownText() const
    {
        const TQsPreparedReport *r = Window->Preview->Report();
        QString text;
        for (int i = 0; r && i < r->PageCount(); ++i)
            text += r->PageText(i);
        return text;
    }
};

TEST_F(Preview, TheProjectsSchemeFillsTheListAtTheFirstActivationAndAClickShowsItsReport)
{
    QsItemTree::Sections(Project);
    Project.SetPropValue("PrintScheme", QStringLiteral("标准方案\\封面、计算书和汇总表.sch"));
    RememberList({SummaryEntry});
    Open();
    // The remembered entry keeps its place; the scheme's others follow, all checked.
    EXPECT_EQ(Window->Entries(), QStringList({SummaryEntry, CoverEntry, BookEntry}));
    EXPECT_EQ(Window->CheckedEntries().size(), 3);
    EXPECT_EQ(Window->CurrentEntry(), SummaryEntry);

    // The keyboard: down to the next entry, Enter shows it.
    Window->clbPrnList->setFocus();
    QTest::keyClick(Window->clbPrnList, Qt::Key_Down);
    QTest::keyClick(Window->clbPrnList, Qt::Key_Return);
    EXPECT_EQ(Window->CurrentEntry(), CoverEntry);
    ClickEntry(2);
    EXPECT_EQ(Window->CurrentEntry(), BookEntry);
    EXPECT_EQ(Module->CurrentReportName(), BookEntry);
    ASSERT_GT(Window->Preview->PageCount(), 1);
    EXPECT_TRUE(ShownText().contains(QStringLiteral("人工挖基坑59")));
    EXPECT_TRUE(Messages.Texts().isEmpty()) << Messages.Texts().join('|').toStdString();

    // The scheme tree shows the shipped schemes with their lines.
    QTreeWidgetItem *root = Window->tvScheme->topLevelItem(0);
    ASSERT_EQ(root->childCount(), 1);
    EXPECT_EQ(root->child(0)->text(0), QStringLiteral("标准方案"));
    EXPECT_EQ(root->child(0)->childCount(), 3);
}

TEST_F(Preview, AMissingTemplateIsPrunedFirstWithItsMessageAndLaterSilently)
{
    RememberList({QStringLiteral("【计算书】已删除的模板"), BookEntry, QStringLiteral("【汇总表】也没有了")});
    Open();
    EXPECT_EQ(Messages.Texts(), QStringList{MissingTemplateMessage(QStringLiteral("【计算书】已删除的模板"))});
    EXPECT_EQ(Window->Entries(), QStringList{BookEntry});
    Window.reset();
    // The pruned entries are not remembered.
    QStringList kept;
    ASSERT_TRUE(ReadHistorySection(HistoryFile(), {"PREVIEW", "PRNLIST"}, kept));
    EXPECT_EQ(kept, QStringList{BookEntry});
}

TEST_F(Preview, ZoomAndPageNavigationAct)
{
    RememberList({BookEntry});
    Open();
    ClickEntry(0);
    TQsReportPreview *pages = Window->Preview;
    ASSERT_GE(pages->PageCount(), 2);
    EXPECT_EQ(Window->btnZoom->text(), QStringLiteral("页宽(&W)"));
    Window->mnuZoom->findChild<QAction *>(QStringLiteral("mnuZoom200"))->trigger();
    EXPECT_DOUBLE_EQ(pages->Zoom(), 2.0);
    EXPECT_EQ(Window->btnZoom->text(), QStringLiteral("200%"));
    ClickTool(Window->tbPreview, Window->actNext);
    EXPECT_EQ(pages->PageNo(), 2);
    ClickTool(Window->tbPreview, Window->actLast);
    EXPECT_EQ(pages->PageNo(), pages->PageCount());
    ClickTool(Window->tbPreview, Window->actPrev);
    EXPECT_EQ(pages->PageNo(), pages->PageCount() - 1);
    ClickTool(Window->tbPreview, Window->actFirst);
    EXPECT_EQ(pages->PageNo(), 1);

    // Without a selected entry a zoom choice does nothing and page setup asks for one.
    Window->clbPrnList->setCurrentRow(-1);
    Window->mnuZoom->findChild<QAction *>(QStringLiteral("mnuZoom50"))->trigger();
    EXPECT_DOUBLE_EQ(pages->Zoom(), 2.0);
    // ... and the menu's mark stays on the choice in force.
    EXPECT_TRUE(Window->mnuZoom->findChild<QAction *>(QStringLiteral("mnuZoom200"))->isChecked());
    EXPECT_FALSE(Window->mnuZoom->findChild<QAction *>(QStringLiteral("mnuZoom50"))->isChecked());
    ClickTool(Window->tbCommon, Window->actPage);
    EXPECT_EQ(Messages.Texts().value(0), QStringLiteral("请先选中要预览的报表"));
}

// The zoom menu marks what the view shows: the page's width at the start, then the choice
// made, and the page's width again when it is chosen. The menu is opened by a click on its
// button and answered with the keys.
TEST_F(Preview, TheZoomMenuMarksWhatTheViewShows)
{
    RememberList({BookEntry});
    Open();
    ClickEntry(0);
    TQsReportPreview *pages = Window->Preview;
    const auto choice = [this](const char *Name) { return Window->mnuZoom->findChild<QAction *>(QString::fromLatin1(Name)); };
    ASSERT_TRUE(choice("mnuZoomPageWidth"));
    EXPECT_EQ(pages->ZoomMode(), TQsZoomMode::PageWidth);
    // Opens the menu and runs Keys on it once it is on screen; Keys closes it.
    const auto inMenu = [this](const std::function<void(QMenu *)> &Keys) {
        bool seen = false;
        QTimer::singleShot(0, Window.get(), [&] {
            QMenu *menu = nullptr;
            QTest::qWaitFor([&] { return (menu = qobject_cast<QMenu *>(QApplication::activePopupWidget())) != nullptr; }, 5000);
            if (!menu)
                return;
            seen = true;
            Keys(menu);
        });
        QTest::mouseClick(Window->btnZoom, Qt::LeftButton);
        QTest::qWaitFor([&] { return seen && !QApplication::activePopupWidget(); }, 5000);
        EXPECT_TRUE(seen);
        EXPECT_FALSE(QApplication::activePopupWidget());
    };
    QStringList marked;
    inMenu([&](QMenu *Menu) {
        for (QAction *action : Menu->actions())
            if (action->isChecked())
                marked << action->text();
        Menu->setActiveAction(choice("mnuZoom150"));
        QTest::keyClick(Menu, Qt::Key_Return);
    });
    EXPECT_EQ(marked, QStringList{QStringLiteral("页宽(&W)")});
    EXPECT_EQ(pages->ZoomMode(), TQsZoomMode::Factor);
    EXPECT_DOUBLE_EQ(pages->Zoom(), 1.5);
    EXPECT_TRUE(choice("mnuZoom150")->isChecked());
    EXPECT_EQ(Window->btnZoom->text(), QStringLiteral("150%"));
    inMenu([](QMenu *Menu) { QTest::keyClick(Menu, Qt::Key_W); });
    EXPECT_EQ(pages->ZoomMode(), TQsZoomMode::PageWidth);
    EXPECT_TRUE(choice("mnuZoomPageWidth")->isChecked());
    EXPECT_FALSE(choice("mnuZoom150")->isChecked());
    EXPECT_EQ(Window->btnZoom->text(), QStringLiteral("页宽(&W)"));

    // The wheel with Ctrl over the pages: the button shows the zoom it makes, and the menu
    // marks none when it is none of the choices, and the choice when it is one.
    const auto wheel = [&](int Notches) {
        QWidget *view = pages->viewport();
        const QPoint centre = view->rect().center();
        QWheelEvent event(centre, view->mapToGlobal(centre), QPoint(), QPoint(0, 120 * Notches), Qt::NoButton,
                          Qt::ControlModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(view, &event);
    };
    const auto marks = [&] {
        QStringList marked;
        for (QAction *action : Window->mnuZoom->actions())
            if (action->isChecked())
                marked << action->text();
        return marked;
    };
    wheel(1);
    EXPECT_EQ(pages->ZoomMode(), TQsZoomMode::Factor);
    EXPECT_EQ(Window->btnZoom->text(), QStringLiteral("%1%").arg(qRound(pages->Zoom() * 100)));
    EXPECT_EQ(marks(), QStringList());
    inMenu([&](QMenu *Menu) {
        Menu->setActiveAction(choice("mnuZoom100"));
        QTest::keyClick(Menu, Qt::Key_Return);
    });
    EXPECT_EQ(marks(), QStringList{QStringLiteral("100%")});
    wheel(1);
    EXPECT_EQ(Window->btnZoom->text(), QStringLiteral("110%"));
    EXPECT_EQ(marks(), QStringList());
    wheel(-1);
    EXPECT_EQ(Window->btnZoom->text(), QStringLiteral("100%"));
    EXPECT_EQ(marks(), QStringList{QStringLiteral("100%")});
    // The choice in force chosen again keeps its mark.
    inMenu([&](QMenu *Menu) {
        Menu->setActiveAction(choice("mnuZoom100"));
        QTest::keyClick(Menu, Qt::Key_Return);
    });
    EXPECT_EQ(marks(), QStringList{QStringLiteral("100%")});
}

TEST_F(Preview, TheSubSectionCheckListFiltersTheReportWithoutMarkingTheProject)
{
    RememberList({BookEntry});
    Open();
    ClickEntry(0);
    ASSERT_EQ(Window->chklstSubSection->count(), 2);
    EXPECT_TRUE(ShownText().contains(QStringLiteral("土方工程")));
    const int fullPages = Window->Preview->PageCount();

    // A click on the first sub-section's check box.
    QListWidget *list = Window->chklstSubSection;
    const QRect r = list->visualItemRect(list->item(0));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, QPoint(r.left() + 10, r.center().y()));
    if (list->item(0)->checkState() == Qt::Checked) // the style's check box lies elsewhere
        list->item(0)->setCheckState(Qt::Unchecked);
    auto *sections = dynamic_cast<IList *>(Project.GetSubSectionList());
    EXPECT_FALSE(dynamic_cast<TQsSubSection *>(sections->GetItem(0))->GetIsPrint());
    EXPECT_FALSE(Project.GetModified());
    EXPECT_FALSE(ShownText().contains(QStringLiteral("土方工程")));
    EXPECT_TRUE(ShownText().contains(QStringLiteral("砌筑工程")));
    EXPECT_LT(Window->Preview->PageCount(), fullPages);
}

TEST_F(Preview, PrintingTheWholeListShowsOneDialogAndWritesAFilePerReport)
{
    RememberList({CoverEntry, BookEntry, SummaryEntry});
    Open();
    Print(2);
    EXPECT_EQ(Dialogs, 1);
    EXPECT_EQ(PdfFiles(), QStringList({"job(2).pdf", "job(3).pdf", "job.pdf"}));
    for (const QString &file : PdfFiles())
        EXPECT_TRUE(ReadBytes(Dir.filePath("out/" + file)).startsWith("%PDF"));
    // The last report stays on screen.
    EXPECT_EQ(Window->CurrentEntry(), SummaryEntry);
}

// A print to a PDF file on a disk that fills up says that the disk is full, not that the
// printer is set up wrong, and leaves no part of a file.
TEST_F(Preview, PrintingToAFileOnAFullDiskSaysSoAndLeavesNoFile)
{
    RememberList({BookEntry});
    Open();
    ClickEntry(0);
    QsTest::WithFileSizeLimit(2048, [&] { Print(0); });
    ASSERT_EQ(Messages.Texts().size(), 1) << Messages.Texts().join('|').toStdString();
    EXPECT_TRUE(Messages.Texts()[0].startsWith(QStringLiteral("磁盘空间不足"))) << Messages.Texts()[0].toStdString();
    EXPECT_TRUE(Messages.Texts()[0].contains(QStringLiteral("job.pdf"))) << Messages.Texts()[0].toStdString();
    EXPECT_TRUE(QDir(Dir.filePath("out")).entryList(QDir::Files | QDir::Hidden).isEmpty());
}

// A print over a read-only PDF file: after the question whether to replace it, one box,
// which names the file once with the cause; the file stays as it was.
TEST_F(Preview, PrintingOverAReadOnlyFileSaysSoOnce)
{
    RememberList({BookEntry});
    Open();
    ClickEntry(0);
    const QString pdf = Dir.filePath(OutputName);
    {
        QFile old(pdf);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("old");
    }
    ASSERT_TRUE(QFile::setPermissions(pdf, QFileDevice::ReadOwner));
    Messages.Answer({mrYes});
    Print(0);
    EXPECT_EQ(Messages.Texts(), (QStringList{QStringLiteral("文件已存在，要覆盖吗？"), QStringLiteral("文件是只读的：") + pdf}));
    EXPECT_EQ(ReadBytes(pdf), QByteArray("old"));
    QFile::setPermissions(pdf, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

TEST_F(Preview, CancellingTheFirstPrintDialogStopsTheRun)
{
    RememberList({CoverEntry, BookEntry, SummaryEntry});
    Open();
    CancelDialog = true;
    Print(2);
    EXPECT_EQ(Dialogs, 1);
    EXPECT_TRUE(PdfFiles().isEmpty());
}

TEST_F(Preview, ATemplateMissingMidRunIsDroppedWithItsMessageAndTheRunGoesOn)
{
    RememberList({CoverEntry, BookEntry, SummaryEntry});
    Open();
    // The checked entries only: the cover is unchecked, the book's template goes away.
    Window->clbPrnList->item(0)->setCheckState(Qt::Unchecked);
    ASSERT_TRUE(QFile::remove(TemplateFile("计算书", "工程量计算书")));
    Print(1);
    EXPECT_EQ(Messages.Texts(), QStringList{MissingTemplateMessage(BookEntry)});
    EXPECT_EQ(Window->Entries(), QStringList({CoverEntry, SummaryEntry}));
    EXPECT_EQ(Dialogs, 1);
    EXPECT_EQ(PdfFiles(), QStringList{"job.pdf"});
}

TEST_F(Preview, PrintingWithNothingToPrintSaysSo)
{
    Open();
    ClickTool(Window->tbCommon, Window->actPrint);
    EXPECT_EQ(Messages.Texts(), QStringList{QStringLiteral("当前打印列表为空，无法打印！")});
    Messages.Clear();
    Window->OnCanPrint = [] { return false; };
    ClickTool(Window->tbCommon, Window->actPrint);
    EXPECT_EQ(Messages.Texts(), QStringList{QStringLiteral("没有安装打印机，无法打印！")});
}

TEST_F(Preview, TheListIsRememberedAndADamagedHistoryIsNeverWrittenOver)
{
    // A missing file is an empty list, and is made when the window closes.
    QFile::remove(HistoryFile());
    Open();
    EXPECT_TRUE(Window->Entries().isEmpty());
    Window->AddEntry(BookEntry);
    Window->AddEntry(QStringLiteral("【计算书】工程量计算书")); // already there
    Window.reset();
    QStringList kept;
    ASSERT_TRUE(ReadHistorySection(HistoryFile(), {"PREVIEW", "PRNLIST"}, kept));
    EXPECT_EQ(kept, QStringList{BookEntry});

    const QByteArray damaged = "<?xml version=\"1.0\"?><HISTORY><PREVIEW><PRNLIST><ITEM>x</PRNLIST>";
    WriteHistory(damaged);
    Open();
    ASSERT_EQ(Messages.Shown().size(), 1);
    EXPECT_TRUE(Messages.Texts().first().contains(QStringLiteral("无法读取")));
    Window->AddEntry(BookEntry);
    Window.reset();
    EXPECT_EQ(ReadBytes(HistoryFile()), damaged);
}

TEST_F(Preview, SavingTheListAsASchemeWritesItAndCanMakeItTheDefault)
{
    RememberList({BookEntry, SummaryEntry});
    Open();
    Messages.Answer({mrYes});
    QsTest::WhenModal([](QWidget *W) {
        auto *dialog = qobject_cast<TfrmSaveScheme *>(W);
        ASSERT_NE(dialog, nullptr);
        QTest::keyClicks(dialog->edtFileName, "  my/plan  ");
        QTest::mouseClick(dialog->sbYes, Qt::LeftButton);
    });
    ClickTool(Window->tbPrnList, Window->actSavePrnList);
    const QString file = SchemeFile("标准方案/myplan.sch");
    EXPECT_EQ(ReadBytes(file), ToGbk(BookEntry + "\r\n" + SummaryEntry + "\r\n"));
    EXPECT_FALSE(ReadBytes(file).startsWith("\xEF\xBB\xBF"));
    QVariant scheme;
    Project.GetPropValue("PrintScheme", scheme);
    EXPECT_EQ(scheme.toString(), QStringLiteral("标准方案\\myplan.sch"));
    EXPECT_TRUE(Project.GetModified());
    EXPECT_EQ(Messages.Texts().last(), QStringLiteral("已保存默认打印方案！"));
}

// A print run's preparation is stopped from the progress window: the run ends there, with no
// print dialog, and the window shows the entry its list selects again, prepared whole.
TEST_F(Preview, APrintRunsPreparationCanBeStoppedFromTheProgressWindow)
{
    // A book of several pages: a hundred more items in the first sub-section.
    TQsSubSection *first = Project.GetSections()->Section(0);
    for (int i = 0; i < 100; ++i)
        QsItemTree::AddQuota(first, QStringLiteral("回填土%1").arg(i), QStringLiteral("1.5*%1").arg(i + 1));
    QsItemTree::Recalculate(Project);
    RememberList({BookEntry, SummaryEntry});
    Open();
    ClickEntry(0);
    const int full = Window->Preview->PageCount();
    ASSERT_GT(full, 2);
    ClickEntry(1);
    // The user presses stop as the first page is being prepared.
    Progress.OnText = [this](const QString &) { Progress.RequestStop(); };
    bool firstJob = true;
    EXPECT_FALSE(Window->PrintEntry(BookEntry, firstJob));
    Progress.OnText = nullptr;
    EXPECT_EQ(Dialogs, 0);
    EXPECT_FALSE(Progress.Stoppable());
    // What was made of the book goes: the entry the list selects is on screen again, whole.
    EXPECT_EQ(Window->CurrentEntry(), SummaryEntry);
    EXPECT_EQ(Window->Module().CurrentReportName(), SummaryEntry);
    EXPECT_EQ(PageTexts(*Window->Preview->Report()), WholeReport(SummaryEntry));
    // The next request of the book prepares it whole.
    ClickEntry(0);
    EXPECT_EQ(Window->Preview->PageCount(), full);
}

// The print list [计算书, 计算书(横向)] with the landscape one alone checked, the book on
// screen; the checked entries are printed and the user stops the landscape report's
// preparation. The book is on screen again, whole, and "导出报表" writes the book, never the
// part of the landscape report that was made: the report file as the reader loads it, the
// workbook as openpyxl reads it.
TEST_F(Preview, AfterAStoppedPrintTheExportWritesTheSelectedEntrysWholeReport)
{
    TQsSubSection *first = Project.GetSections()->Section(0);
    for (int i = 0; i < 100; ++i)
        QsItemTree::AddQuota(first, QStringLiteral("回填土%1").arg(i), QStringLiteral("1.5*%1").arg(i + 1));
    QsItemTree::Recalculate(Project);
    const QString landscape = QStringLiteral("【计算书】工程量计算书(横向)");
    const QStringList book = WholeReport(BookEntry);
    ASSERT_GT(book.size(), 2);
    ASSERT_NE(WholeReport(landscape), book);
    const auto freeDatabases = UseShippedExcelTemplates();
    ASSERT_FALSE(HasFailure());

    RememberList({BookEntry, landscape});
    Open();
    Window->clbPrnList->item(0)->setCheckState(Qt::Unchecked);
    Window->clbPrnList->item(1)->setCheckState(Qt::Checked);
    ClickEntry(0);
    ASSERT_EQ(Window->CurrentEntry(), BookEntry);
    // The workbook of the book on screen before any print, to compare with.
    Export(0, QStringLiteral("参照"), ExportShown);
    ASSERT_EQ(Messages.Texts(), QStringList{QStringLiteral("报表已成功导出！")});

    // The user presses stop as the landscape report is being prepared: nothing is printed,
    // and the book is on screen again, whole.
    const auto printAndStop = [this, &book] {
        Progress.OnText = [this](const QString &) { Progress.RequestStop(); };
        Print(1);
        Progress.OnText = nullptr;
        EXPECT_EQ(Dialogs, 0);
        EXPECT_TRUE(PdfFiles().isEmpty());
        EXPECT_EQ(Window->CurrentEntry(), BookEntry);
        EXPECT_EQ(Window->clbPrnList->currentRow(), 0);
        EXPECT_EQ(PageTexts(*Window->Preview->Report()), book);
        Messages.Clear();
    };
    printAndStop();

    // The report file under the selected entry's name holds the whole book.
    Export(1, QStringLiteral("工程量计算书"));
    EXPECT_EQ(Messages.Texts(), QStringList{QStringLiteral("报表已成功导出！")});
    TQsPreparedReport read;
    TQsVpxLoader loader;
    QString error;
    ASSERT_TRUE(loader.Open(Dir.filePath(QStringLiteral("导出/工程量计算书.vpx")), read, error)) << error.toStdString();
    ASSERT_TRUE(loader.ReadPages(1 << 20, error)) << error.toStdString();
    EXPECT_EQ(PageTexts(read), book);

    // So does the workbook of the report on screen after another stop: openpyxl reads in it
    // what it read of the workbook made before the print.
    printAndStop();
    Export(0, QStringLiteral("工程量计算书"), ExportShown);
    EXPECT_EQ(Messages.Texts(), QStringList{QStringLiteral("报表已成功导出！")});
    const QString python = QsTest::Python3();
    if (python.isEmpty())
        GTEST_SKIP() << "python3 is not installed";
    const auto readBack = [&](const QString &File) {
        QProcess process;
        process.start(python, {QStringLiteral("-c"),
                               QStringLiteral("import json, sys, openpyxl\n"
                                              "book = openpyxl.load_workbook(sys.argv[1])\n"
                                              "print(json.dumps([[s.title, s.page_setup.orientation,"
                                              " [[str(c.value) for c in r] for r in s.iter_rows()]]"
                                              " for s in book.worksheets], ensure_ascii=False))"),
                               File});
        EXPECT_TRUE(process.waitForFinished(120000));
        EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
        return QJsonDocument::fromJson(process.readAllStandardOutput()).array();
    };
    const QJsonArray reference = readBack(Dir.filePath(QStringLiteral("导出/参照.xlsx")));
    const QJsonArray written = readBack(Dir.filePath(QStringLiteral("导出/工程量计算书.xlsx")));
    ASSERT_FALSE(reference.isEmpty());
    EXPECT_EQ(written, reference);
}

// A new project's remarks stand in square brackets, and so do the figures of the symbols and
// the formulas a work book writes after each row's figure ("value[formula]"). The printed
// book gives every expression as it was typed, in display signs, with each symbol followed by
// its value: on screen, in the PDF as pdftotext reads it, in the report file as the loader
// reads it and in the workbook as openpyxl reads it.
TEST_F(Preview, RemarksPrintAsTypedOnScreenInThePdfTheReportFileAndTheWorkbook)
{
    Project.SetSubSectionList(std::make_unique<TQsSubSectionList>());
    ASSERT_EQ(Project.GetRemarkBracketStyle(), int(rbsSquare));
    TQsSubSection *road = QsItemTree::AddSection(Project, QStringLiteral("道路工程"));
    const struct
    {
        const char *Name, *Symbol, *Typed, *Printed;
    } items[] = {
        {"路床整形", "L", "486.5[K0+000~K0+486.5]", "486.5[K0＋000~K0＋486.5]"},
        {"路面宽度", "BW", "16", "16"},
        {"底基层", "", "L*(BW+0.25*2)[底基层每侧加宽0.25]", "L[486.5]×(BW[16]＋0.25×2)[底基层每侧加宽0.25]"},
        {"沟槽个数", "GD", "12", "12"},
        {"挖沟槽", "", "GD*1.8*2.2[槽宽1.8 平均深2.2]", "GD[12]×1.8×2.2[槽宽1.8 平均深2.2]"},
        // Terms as the work book writes them.
        {"检查井", "", "3.457[2.5*1.383]+12.6[(2.1+4.2)*2]+0.5[1/2]", "3.457[2.5×1.383]＋12.6[(2.1＋4.2)×2]＋0.5[1÷2]"},
        {"雨水口", "", "2.25[1.5*1.5]+0.96[0.8*1.2]", "2.25[1.5×1.5]＋0.96[0.8×1.2]"},
    };
    QStringList printed;
    for (const auto &it : items) {
        TQsSubItem *item = QsItemTree::AddQuota(road, QString::fromUtf8(it.Name), QString::fromUtf8(it.Typed),
                                                QString::fromUtf8(it.Symbol));
        item->SetUnits(QStringLiteral("m2"));
        printed << QString::fromUtf8(it.Printed);
    }
    QsItemTree::Recalculate(Project);
    ASSERT_DOUBLE_EQ(static_cast<TQsSubItem *>(road->GetItem(2))->GetQuantity(), 486.5 * 16.5);
    Project.SetModified(false);
    // The texts of the expression column ("计算式") of a report's pages, blank lines left out.
    const auto expressions = [](const TQsPreparedReport &Report) {
        QStringList texts;
        for (int page = 0; page < Report.PageCount(); ++page) {
            double column = -1;
            for (const TQsDisplayItem &item : Report.Page(page).Items) {
                if (item.Kind != TQsItemKind::Text)
                    continue;
                if (item.Text == QStringLiteral("计算式"))
                    column = item.Rect.x();
                else if (column >= 0 && qAbs(item.Rect.x() - column) < 0.5 && !item.Text.trimmed().isEmpty())
                    texts << item.Text.trimmed();
            }
        }
        return texts;
    };
    const auto freeDatabases = UseShippedExcelTemplates();
    ASSERT_FALSE(HasFailure());

    RememberList({BookEntry});
    Open();
    ClickEntry(0);
    ASSERT_EQ(Window->CurrentEntry(), BookEntry);
    const TQsPreparedReport *shown = Window->Preview->Report();
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(expressions(*shown), printed);

    // The report file.
    Export(1, QStringLiteral("道路"));
    ASSERT_EQ(Messages.Texts(), QStringList{QStringLiteral("报表已成功导出！")});
    Messages.Clear();
    TQsPreparedReport read;
    TQsVpxLoader loader;
    QString error;
    ASSERT_TRUE(loader.Open(Dir.filePath(QStringLiteral("导出/道路.vpx")), read, error)) << error.toStdString();
    ASSERT_TRUE(loader.ReadPages(1 << 20, error)) << error.toStdString();
    EXPECT_EQ(expressions(read), printed);

    // The PDF: its text is the text of the pages on screen, blanks aside.
    Print(0);
    ASSERT_EQ(PdfFiles(), QStringList{QStringLiteral("job.pdf")});
    const auto withoutBlanks = [](QString Text) { return Text.remove(QRegularExpression(QStringLiteral("\\s"))); };
    if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty()) {
        if (QsTest::ReadersRequired())
            ADD_FAILURE() << "pdftotext is not installed (scripts/setup installs poppler-utils)";
    } else {
        QProcess text;
        text.start(QStringLiteral("pdftotext"), {QStringLiteral("-raw"), Dir.filePath(OutputName), QStringLiteral("-")});
        ASSERT_TRUE(text.waitForFinished(60000));
        const QStringList pages = QString::fromUtf8(text.readAllStandardOutput()).split(u'\f');
        ASSERT_EQ(pages.size(), shown->PageCount() + 1);
        for (int page = 0; page < shown->PageCount(); ++page) {
            QString drawn;
            for (const TQsDisplayItem &item : shown->Page(page).Items)
                if (item.Kind == TQsItemKind::Text)
                    drawn += item.Text;
            EXPECT_EQ(withoutBlanks(pages[page]), withoutBlanks(drawn)) << "page " << page + 1;
        }
        const QString all = withoutBlanks(pages.join(QString()));
        for (const QString &expression : printed)
            EXPECT_TRUE(all.contains(withoutBlanks(expression))) << expression.toStdString();
    }

    // The workbook: each expression is the whole text of a cell.
    Export(0, QStringLiteral("道路"), ExportShown);
    ASSERT_EQ(Messages.Texts(), QStringList{QStringLiteral("报表已成功导出！")});
    const QString python = QsTest::Python3();
    if (python.isEmpty())
        GTEST_SKIP() << "python3 is not installed";
    QProcess process;
    process.start(python, {QStringLiteral("-c"),
                           QStringLiteral("import json, sys, openpyxl\n"
                                          "book = openpyxl.load_workbook(sys.argv[1])\n"
                                          "print(json.dumps([str(c.value).strip() for s in book.worksheets"
                                          " for r in s.iter_rows() for c in r if c.value is not None],"
                                          " ensure_ascii=False))"),
                           Dir.filePath(QStringLiteral("导出/道路.xlsx"))});
    ASSERT_TRUE(process.waitForFinished(120000));
    ASSERT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
    QStringList cells;
    for (const QJsonValue &cell : QJsonDocument::fromJson(process.readAllStandardOutput()).array())
        cells << cell.toString();
    for (const QString &expression : printed) {
        EXPECT_TRUE(cells.contains(expression)) << expression.toStdString();
        // No cell holds a figure added after a remark.
        for (const QString &cell : cells)
            if (expression.endsWith(u']') && cell != expression && cell.startsWith(expression))
                ADD_FAILURE() << cell.toStdString();
    }
    EXPECT_FALSE(Project.GetModified());
}

// A book long enough to come in many slices: its first page is on screen before the second
// is complete, the user pages through the pages that have come while the rest is prepared,
// and once all are in they are those of a preparation without a window, page totals and all.
// Esc while a report is prepared stops it and closes the window.
TEST_F(Preview, ALongBookShowsItsFirstPageAtOnceAndTheWindowAnswersWhileTheRestComes)
{
    TQsSubSection *first = Project.GetSections()->Section(0);
    for (int i = 0; i < 450; ++i)
        QsItemTree::AddQuota(first, QStringLiteral("回填土%1").arg(i), QStringLiteral("1.5*%1+2.25*(3+%1)").arg(i + 1));
    QsItemTree::Recalculate(Project);
    TdmPrint whole;
    whole.SetProject(&Project);
    whole.SetCurrentReportName(BookEntry);
    ASSERT_TRUE(whole.LoadTemplate(GetReportTemplatePath(BookEntry)));
    ASSERT_TRUE(whole.PrepareReport());
    QStringList expected;
    for (int i = 0; i < whole.Report.Prepared().PageCount(); ++i)
        expected << whole.Report.Prepared().PageText(i);
    ASSERT_GT(expected.size(), 8);
    ASSERT_TRUE(expected.first().contains(QStringLiteral("共 %1 页").arg(expected.size()))) << expected.first().toStdString();

    const int slice = TfrmPreview::PreparationSliceMs;
    const auto restore = qScopeGuard([slice] { TfrmPreview::PreparationSliceMs = slice; });
    TfrmPreview::PreparationSliceMs = 0;
    RememberList({BookEntry, SummaryEntry});
    Open();
    ClickEntry(1);
    const TQsPreparedReport &made = Window->Module().Report.Prepared();
    int madeAtFirst = -1, shownAtFirst = -1;
    Window->OnFirstPageShown = [&] {
        madeAtFirst = made.PageCount();
        shownAtFirst = Window->Preview->PageCount();
    };
    // The user, while the pages come: PgDn once two are in, End once four are, then the
    // previous page's button.
    int step = 0, pagedDownTo = 0, endAt = 0, shownAtEnd = 0, madeAtEnd = 0, thumbnailsAtEnd = 0, pagedUpTo = 0;
    QTimer user;
    user.setInterval(0);
    QObject::connect(&user, &QTimer::timeout, [&] {
        TQsReportPreview *pages = Window->Preview;
        if (!Window->Preparing() || pages->PageCount() < 2 + 2 * std::min(step, 1))
            return;
        if (step == 0) {
            QTest::keyClick(pages, Qt::Key_PageDown);
            pagedDownTo = pages->PageNo();
        } else if (step == 1) {
            QTest::keyClick(pages, Qt::Key_End);
            endAt = pages->PageNo();
            shownAtEnd = pages->PageCount();
            madeAtEnd = made.PageCount();
            thumbnailsAtEnd = Window->findChild<QAbstractItemView *>(QStringLiteral("PreviewThumbnails"))->model()->rowCount();
        } else if (step == 2) {
            ClickTool(Window->tbPreview, Window->actPrev);
            pagedUpTo = pages->PageNo();
        }
        ++step;
    });
    user.start();
    ClickEntry(0);
    user.stop();
    EXPECT_EQ(shownAtFirst, 1);
    EXPECT_EQ(madeAtFirst, 2);
    EXPECT_EQ(pagedDownTo, 2);
    EXPECT_EQ(endAt, shownAtEnd);
    // The last page shown is complete: the one after it is being made, and has no thumbnail.
    EXPECT_EQ(madeAtEnd, shownAtEnd + 1);
    EXPECT_EQ(thumbnailsAtEnd, shownAtEnd);
    EXPECT_LT(shownAtEnd, expected.size());
    EXPECT_EQ(pagedUpTo, endAt - 1);
    // What was prepared meanwhile stays out of reach until it is in.
    EXPECT_FALSE(Window->Preparing());
    EXPECT_TRUE(Window->actPrint->isEnabled());
    EXPECT_TRUE(Window->pnlTplList->isEnabled());
    // All in: the page the user went to stays in sight, and every page is as prepared whole.
    EXPECT_EQ(Window->Preview->PageNo(), pagedUpTo);
    ASSERT_EQ(Window->Preview->PageCount(), expected.size());
    for (int i = 0; i < expected.size(); ++i)
        EXPECT_EQ(Window->Preview->Report()->PageText(i), expected[i]) << i;

    // Esc while the book is prepared again.
    ClickEntry(1);
    QTimer esc;
    esc.setInterval(0);
    int pressedAt = 0;
    QObject::connect(&esc, &QTimer::timeout, [&] {
        if (Window->Preparing() && Window->Preview->PageCount() >= 2 && !pressedAt) {
            pressedAt = made.PageCount();
            QTest::keyClick(Window->Preview, Qt::Key_Escape);
        }
    });
    esc.start();
    ClickEntry(0);
    esc.stop();
    ASSERT_GT(pressedAt, 0);
    EXPECT_TRUE(Window->PreparationStopped());
    EXPECT_LT(made.PageCount(), expected.size());
    EXPECT_FALSE(Window->isVisible());
}

// "导出报表" runs the wizard and does what it chose: the report on screen as a report file;
// the Excel form goes to the template database (which this program folder does not have).
TEST_F(Preview, TheExportCommandWritesWhatTheWizardChose)
{
    RememberList({BookEntry, SummaryEntry});
    Open();
    ClickEntry(0);
    ASSERT_EQ(Window->CurrentEntry(), BookEntry);
    Export(1, QStringLiteral("计算书"));
    EXPECT_TRUE(QFileInfo(Dir.filePath(QStringLiteral("导出/计算书.vpx"))).size() > 0) << Messages.Texts().join('|').toStdString();
    EXPECT_EQ(Messages.Texts(), QStringList{QStringLiteral("报表已成功导出！")});
    Messages.Clear();
    Export(0, QStringLiteral("教学楼"));
    EXPECT_TRUE(Messages.Texts().contains(QStringLiteral("打开ReportFormsExcelData.FDB出错")))
        << Messages.Texts().join('|').toStdString();
    EXPECT_FALSE(QFileInfo::exists(Dir.filePath(QStringLiteral("导出/教学楼.xlsx"))));
    EXPECT_EQ(Window->CurrentEntry(), BookEntry);
}

// A print into a file never replaces a file without asking: a run into list.pdf writes
// list.pdf, list(2).pdf and list(3).pdf; the report on screen printed afterwards comes with
// the print dialog, and the run's files change only where the user answered Yes. The window
// prints through its own printer.
TEST_F(Preview, PrintingToAFileAsksBeforeReplacingOneAndARunSkipsNumbersInUse)
{
    RememberList({CoverEntry, BookEntry, SummaryEntry});
    Open();
    OutputName = QStringLiteral("out/list.pdf");
    Print(2);
    ASSERT_EQ(PdfFiles(), QStringList({"list(2).pdf", "list(3).pdf", "list.pdf"}));
    const QMap<QString, QByteArray> run = OutFiles();
    EXPECT_TRUE(Messages.Texts().isEmpty()) << Messages.Texts().join('|').toStdString();

    // The book on screen: the dialog comes up, names list.pdf again, and the user keeps it.
    ClickEntry(1);
    ASSERT_EQ(Window->CurrentEntry(), BookEntry);
    Messages.Answer({mrNo});
    Print(0);
    EXPECT_EQ(Dialogs, 2);
    EXPECT_EQ(Messages.Texts(), QStringList{QStringLiteral("文件已存在，要覆盖吗？")});
    EXPECT_EQ(OutFiles(), run);

    // A name of its own is written without a question, and nothing else changes.
    Messages.Clear();
    OutputName = QStringLiteral("out/book.pdf");
    Print(0);
    EXPECT_EQ(Dialogs, 3);
    EXPECT_TRUE(Messages.Texts().isEmpty());
    QMap<QString, QByteArray> now = OutFiles();
    EXPECT_TRUE(now.take("book.pdf").startsWith("%PDF"));
    EXPECT_EQ(now, run);

    // Yes replaces the named file, and only it.
    OutputName = QStringLiteral("out/list.pdf");
    Messages.Answer({mrYes});
    Print(0);
    EXPECT_EQ(Dialogs, 4);
    now = OutFiles();
    EXPECT_NE(now.value("list.pdf"), run.value("list.pdf"));
    EXPECT_TRUE(now.value("list.pdf").startsWith("%PDF"));
    EXPECT_EQ(now.value("list(2).pdf"), run.value("list(2).pdf"));
    EXPECT_EQ(now.value("list(3).pdf"), run.value("list(3).pdf"));

    // A second run into list.pdf: the numbered names in use are passed over.
    Messages.Clear();
    Messages.Answer({mrYes});
    Print(2);
    EXPECT_EQ(Dialogs, 5);
    EXPECT_EQ(Messages.Texts(), QStringList{QStringLiteral("文件已存在，要覆盖吗？")});
    EXPECT_EQ(PdfFiles(), QStringList({"book.pdf", "list(2).pdf", "list(3).pdf", "list(4).pdf", "list(5).pdf", "list.pdf"}));
    EXPECT_EQ(ReadBytes(Dir.filePath("out/list(2).pdf")), run.value("list(2).pdf"));
    EXPECT_EQ(ReadBytes(Dir.filePath("out/list(3).pdf")), run.value("list(3).pdf"));

    // Cancelling the dialog of the report on screen prints nothing.
    const QMap<QString, QByteArray> before = OutFiles();
    CancelDialog = true;
    Print(0);
    EXPECT_EQ(Dialogs, 6);
    EXPECT_EQ(OutFiles(), before);
}

// The audit book lays an item out as one taller row pair, the plain book as two rows: each
// report of a run, and a report chosen in the drop-down, is prepared under its own name.
TEST_F(Preview, EachReportIsPreparedUnderItsOwnNameInARunAndFromTheDropDown)
{
    // An item whose expression takes several lines: two rows of 19 pixels per line in the
    // plain book, one taller row pair in the audit book.
    QStringList terms;
    for (int i = 1; i <= 40; ++i)
        terms << QStringLiteral("1.5*%1").arg(i);
    QsItemTree::AddQuota(Project.GetSections()->Section(0), QStringLiteral("长算式"), terms.join(u'+'));
    QsItemTree::Recalculate(Project);
    const QString audit = QStringLiteral("【计算书】工程量计算书_审核");
    RememberList({audit, BookEntry});
    Open();
    ClickEntry(0);
    const QList<double> auditRows = ItemRowHeights();
    ClickEntry(1);
    const QList<double> plainRows = ItemRowHeights();
    ASSERT_FALSE(auditRows.isEmpty());
    ASSERT_FALSE(plainRows.isEmpty());
    ASSERT_NE(auditRows, plainRows);

    // [audit, plain]: the last report, the one printed into the second file, is the plain book.
    Print(2);
    EXPECT_EQ(PdfFiles(), QStringList({"job(2).pdf", "job.pdf"}));
    EXPECT_EQ(Window->CurrentEntry(), BookEntry);
    EXPECT_EQ(ItemRowHeights(), plainRows);
    // [plain, audit]: the audit book last.
    Window->clbPrnList->setCurrentRow(1);
    ClickTool(Window->tbPrnList, Window->actUp);
    ASSERT_EQ(Window->Entries(), QStringList({BookEntry, audit}));
    OutputName = QStringLiteral("out/again.pdf");
    Print(2);
    EXPECT_EQ(Window->CurrentEntry(), audit);
    EXPECT_EQ(ItemRowHeights(), auditRows);

    // With the list hidden, the drop-down: the plain book, then the audit book.
    ClickTool(Window->tbCommon, Window->actShowTplList);
    ASSERT_TRUE(Window->cbPrnList->isVisible());
    Window->cbPrnList->setFocus();
    QTest::keyClick(Window->cbPrnList, Qt::Key_Home);
    EXPECT_EQ(Window->CurrentEntry(), BookEntry);
    EXPECT_EQ(ItemRowHeights(), plainRows);
    QTest::keyClick(Window->cbPrnList, Qt::Key_Down);
    EXPECT_EQ(Window->CurrentEntry(), audit);
    EXPECT_EQ(ItemRowHeights(), auditRows);
}

// Whether a user reaches an action of a tool bar: its button is on screen, or it stands in
// the bar's overflow menu.
bool Reachable(QToolBar *Bar, QAction *Action)
{
    QWidget *button = Bar->widgetForAction(Action);
    if (button && button->isVisible())
        return true;
    auto *more = Bar->findChild<QToolButton *>(QStringLiteral("qt_toolbar_ext_button"));
    return more && more->isVisible() && more->menu() && more->menu()->actions().contains(Action);
}

// At 1024x768 and 1366x768 every command of the four bars can be reached, the drop-down
// stands in sight when the list is hidden, and the thumbnails leave the pages the room.
TEST_F(Preview, EveryCommandIsReachableOnANarrowScreen)
{
    RememberList({BookEntry, SummaryEntry});
    Open();
    for (const QSize size : {QSize(1024, 768), QSize(1366, 768)}) {
        SCOPED_TRACE(size.width());
        Window->resize(size);
        QApplication::processEvents();
        for (QToolBar *bar : {Window->tbCommon, Window->tbPreview, Window->tbPrnList, Window->tbPrnListChecks,
                              Window->tbSelList, Window->tbSelListChecks})
            for (QAction *action : bar->actions())
                if (!action->isSeparator())
                    EXPECT_TRUE(Reachable(bar, action)) << action->text().toStdString();
    }
    Window->resize(1024, 768);
    QApplication::processEvents();
    ASSERT_TRUE(Reachable(Window->tbCommon, Window->actShowTplList));
    Window->actShowTplList->trigger();
    QApplication::processEvents();
    ASSERT_TRUE(Window->cbPrnList->isVisible());
    const QRect combo(Window->cbPrnList->mapTo(Window.get(), QPoint(0, 0)), Window->cbPrnList->size());
    EXPECT_TRUE(Window->rect().contains(combo)) << combo.x() << " " << combo.width();
    EXPECT_GE(combo.width(), 200);
    Window->cbPrnList->setFocus();
    QTest::keyClick(Window->cbPrnList, Qt::Key_End);
    EXPECT_EQ(Window->CurrentEntry(), SummaryEntry);

    // The thumbnails start hidden below 1280 pixels of screen; their switch shows them.
    auto *thumbs = Window->findChild<QWidget *>(QStringLiteral("PreviewThumbnails"));
    ASSERT_NE(thumbs, nullptr);
    const bool wide = QGuiApplication::primaryScreen()->availableGeometry().width() >= 1280;
    EXPECT_EQ(thumbs->isVisible(), wide);
    Window->actThumbnails->trigger();
    EXPECT_EQ(thumbs->isVisible(), !wide);
}

// As the print command opens it, on the screen of the run (1024x768, 1366x768, 1920x1080 at
// a scale of 1.5 in the runs of their own): the window with its frame fills the free area of
// the screen, so that the tool bars at the bottom of the lists stand on the screen and take
// clicks. Two entries of one category that a narrow list cuts still read apart, and each
// shows whole under the mouse.
TEST_F(Preview, TheWholeWindowWithItsFrameStandsOnTheScreen)
{
    const QString unmerged = QStringLiteral("【汇总表】分部工程量汇总表(不合并)");
    RememberList({BookEntry, SummaryEntry, unmerged});
    Window = std::make_unique<TfrmPreview>(nullptr, Module.get());
    Window->LoadProject(&Project);
    Window->ShowTemplateTab();
    Window->show();
    QApplication::processEvents();
    Window->FormActivate();
    QApplication::processEvents();

    const QRect free = Window->screen()->availableGeometry();
    const QRect frame = Window->frameGeometry();
    EXPECT_TRUE(free.contains(frame)) << frame.x() << "," << frame.y() << " " << frame.width() << "x" << frame.height()
                                      << " on " << free.width() << "x" << free.height();
    EXPECT_GE(frame.width(), free.width() - 1);
    EXPECT_GE(frame.height(), free.height() - 1);

    // Every button of the lists' bars (or the bar's overflow button on a screen narrower than
    // the program is made for) lies on the screen, and a click there reaches it.
    for (QToolBar *bar : {Window->tbPrnList, Window->tbPrnListChecks, Window->tbSelList, Window->tbSelListChecks})
        for (QAction *action : bar->actions()) {
            ASSERT_TRUE(Reachable(bar, action)) << action->text().toStdString();
            QWidget *button = bar->widgetForAction(action);
            if (!button->isVisible())
                button = bar->findChild<QToolButton *>(QStringLiteral("qt_toolbar_ext_button"));
            const QRect global(button->mapToGlobal(QPoint(0, 0)), button->size());
            EXPECT_TRUE(free.contains(global)) << action->text().toStdString() << " at " << global.y();
            EXPECT_EQ(QApplication::widgetAt(global.center()), button) << action->text().toStdString();
        }
    // "全不选" of the tree's bar, clicked: every node of the template tree is unchecked.
    QTreeWidgetItem *root = Window->tvTemplet->topLevelItem(0);
    ASSERT_NE(root, nullptr);
    root->setCheckState(0, Qt::Checked);
    QTest::mouseClick(Window->tbSelListChecks->widgetForAction(Window->actSelNoneCheck), Qt::LeftButton);
    EXPECT_EQ(root->checkState(0), Qt::Unchecked);

    // The two summaries in a list narrower than either: as the list draws them, they differ;
    // the mouse over each shows it whole.
    QListWidget *list = Window->clbPrnList;
    ASSERT_EQ(Window->Entries(), QStringList({BookEntry, SummaryEntry, unmerged}));
    auto *lists = qobject_cast<QSplitter *>(list->parentWidget());
    ASSERT_NE(lists, nullptr);
    const int narrow = list->fontMetrics().horizontalAdvance(SummaryEntry) * 3 / 4;
    lists->setSizes({narrow, lists->width() - narrow});
    QApplication::processEvents();
    ASSERT_LT(list->viewport()->width(), list->fontMetrics().horizontalAdvance(SummaryEntry));
    list->setCurrentRow(0);
    const QRect first = list->visualItemRect(list->item(1));
    const QRect second = list->visualItemRect(list->item(2));
    ASSERT_EQ(first.size(), second.size());
    EXPECT_NE(list->viewport()->grab(first).toImage(), list->viewport()->grab(second).toImage());
    for (int row = 1; row <= 2; ++row) {
        const QPoint at = list->visualItemRect(list->item(row)).center();
        QHelpEvent hover(QEvent::ToolTip, at, list->viewport()->mapToGlobal(at));
        QApplication::sendEvent(list->viewport(), &hover);
        EXPECT_EQ(QToolTip::text(), Window->Entries().at(row));
        QToolTip::hideText();
    }
}

// A scheme name or folder pasted into "保存当前打印列表" that would lead out of the scheme
// library (or into a folder no tree shows) is refused on OK with the file-name message; the
// dialog stays open and nothing is written anywhere.
TEST_F(Preview, NamesPastedIntoTheSaveDialogNeverLeaveTheSchemeLibrary)
{
    RememberList({BookEntry});
    Open();
    const auto allFiles = [this] { return AllFiles(Dir.path()); };
    const QStringList before = allFiles();
    const struct
    {
        bool Folder;
        QString Text;
    } cases[] = {
        {false, QStringLiteral("../../逃逸")}, {false, QStringLiteral("楼/层")},  {false, QStringLiteral("a\\b")},
        {false, QStringLiteral("..")},         {false, QStringLiteral("名:称")},  {true, QStringLiteral("../..")},
        {true, QStringLiteral("标准方案/../../外")}, {true, QStringLiteral("..")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Text.toStdString());
        Messages.Clear();
        QApplication::clipboard()->setText(c.Text);
        bool stayed = false;
        QString pasted;
        QsTest::WhenModal([&](QWidget *W) {
            auto *dialog = qobject_cast<TfrmSaveScheme *>(W);
            if (!dialog) {
                W->close();
                return;
            }
            QLineEdit *box = c.Folder ? dialog->cbbDirName->lineEdit() : dialog->edtFileName;
            if (c.Folder)
                QTest::keyClicks(dialog->edtFileName, "plan");
            box->setFocus();
            box->clear();
            QTest::keyClick(box, Qt::Key_V, Qt::ControlModifier);
            pasted = box->text();
            QTest::mouseClick(dialog->sbYes, Qt::LeftButton);
            stayed = dialog->isVisible();
            QTest::keyClick(dialog, Qt::Key_Escape);
        });
        ClickTool(Window->tbPrnList, Window->actSavePrnList);
        EXPECT_EQ(pasted, c.Text);
        EXPECT_TRUE(stayed);
        EXPECT_EQ(Messages.Texts(), QStringList{QString::fromUtf16(SFileNameCharacters)});
        EXPECT_EQ(allFiles(), before);
    }
}

} // namespace
