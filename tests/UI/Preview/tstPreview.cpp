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

#include <QApplication>
#include <QComboBox>
#include <QFileInfo>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPrinter>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QToolBar>
#include <QToolButton>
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
            Printer.setOutputFileName(Dir.filePath("out/job.pdf"));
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
    QStringList PdfFiles() const { return QDir(Dir.filePath("out")).entryList({"*.pdf"}, QDir::Files, QDir::Name); }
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
    ClickTool(Window->tbCommon, Window->actPage);
    EXPECT_EQ(Messages.Texts().value(0), QStringLiteral("请先选中要预览的报表"));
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

TEST_F(Preview, ALongPreparationCanBeStoppedFromTheProgressWindow)
{
    // A book of several pages: a hundred more items in the first sub-section.
    TQsSubSection *first = Project.GetSections()->Section(0);
    for (int i = 0; i < 100; ++i)
        QsItemTree::AddQuota(first, QStringLiteral("回填土%1").arg(i), QStringLiteral("1.5*%1").arg(i + 1));
    QsItemTree::Recalculate(Project);
    RememberList({BookEntry});
    Open();
    ClickEntry(0);
    const int full = Window->Preview->PageCount();
    ASSERT_GT(full, 2);
    // The user presses stop as the first page is being prepared.
    Progress.OnText = [this](const QString &) { Progress.RequestStop(); };
    Window->ShowSelectedReport();
    Progress.OnText = nullptr;
    EXPECT_TRUE(Window->PreparationStopped());
    EXPECT_LT(Window->Preview->PageCount(), full);
    EXPECT_FALSE(Progress.Stoppable());
    // The next request prepares it whole.
    Window->ShowSelectedReport();
    EXPECT_EQ(Window->Preview->PageCount(), full);
}

// "导出报表" runs the wizard and does what it chose: the report on screen as a report file;
// the Excel form goes to the template database (which this program folder does not have).
TEST_F(Preview, TheExportCommandWritesWhatTheWizardChose)
{
    RememberList({BookEntry, SummaryEntry});
    Open();
    ClickEntry(0);
    ASSERT_EQ(Window->CurrentEntry(), BookEntry);
    QDir(Dir.path()).mkpath(QStringLiteral("导出"));
    const auto run = [this](int Form, const QString &Name) {
        Window->ExportWizard = [this, Form, Name](TfrmExportRpt &Wizard) {
            Wizard.show();
            Wizard.lvExportList->setFocus();
            QTest::keyClick(Wizard.lvExportList, Qt::Key_Home);
            for (int i = 0; i < Form; ++i)
                QTest::keyClick(Wizard.lvExportList, Qt::Key_Down);
            QTest::keyClick(Wizard.lvExportList, Qt::Key_Return);
            Wizard.cbPath->setEditText(Dir.filePath(QStringLiteral("导出")));
            Wizard.edtName->setText(Name);
            QTest::mouseClick(Wizard.sbNext, Qt::LeftButton);
            return Wizard.result() == QDialog::Accepted;
        };
        Window->actExport->trigger();
    };
    run(1, QStringLiteral("计算书"));
    EXPECT_TRUE(QFileInfo(Dir.filePath(QStringLiteral("导出/计算书.vpx"))).size() > 0) << Messages.Texts().join('|').toStdString();
    EXPECT_EQ(Messages.Texts(), QStringList{QStringLiteral("报表已成功导出！")});
    Messages.Clear();
    run(0, QStringLiteral("教学楼"));
    EXPECT_TRUE(Messages.Texts().contains(QStringLiteral("打开ReportFormsExcelData.FDB出错")))
        << Messages.Texts().join('|').toStdString();
    EXPECT_FALSE(QFileInfo::exists(Dir.filePath(QStringLiteral("导出/教学楼.xlsx"))));
    EXPECT_EQ(Window->CurrentEntry(), BookEntry);
}

} // namespace
