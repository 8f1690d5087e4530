// The export wizard as a user drives it: keys and clicks on its controls.

#include "fmExportRpt.h"

#include "gloQsConst.h"
#include "unMessageService.h"
#include "unQsHistoryFile.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QMap>
#include <QRegularExpression>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Lists the captions of the option buttons in the order of their group, so a test can compare the
// whole choice at once.
QStringList OptionCaptions(const TfrmExportRpt &Wizard)
{
    QStringList captions;
    for (QAbstractButton *button : Wizard.rgOptions->buttons())
        captions << button->text();
    return captions;
}

// Gives each test a shown wizard with three reports, a temporary folder for its history file and a
// message service that records boxes instead of waiting for a user. Next, Back and ChooseForm work
// the wizard by mouse and keys, so the tests pass through the same handlers as a user would.
class ExportWizard : public ::testing::Test
{
protected:
    void SetUp() override
    {
        FHistory = FDir.filePath(QStringLiteral("History.xml"));
        FWizard = std::make_unique<TfrmExportRpt>();
        // The flag marks a report as checked. The first and third are, so exporting the checked
        // reports means two of the three.
        FList = {{QStringLiteral("【计算书】工程量计算书"), true},
                 {QStringLiteral("【汇总表】分部工程量汇总表"), false},
                 {QStringLiteral("【计算书】工程量计算书(横向)"), true}};
        FWizard->Init(FList, 0, QStringLiteral("教学楼"), FHistory);
        FWizard->show();
        // Focus and key tests need a window that is really on screen, so the test stops here if it
        // never appears.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(FWizard.get()));
    }
    void Next() { QTest::mouseClick(FWizard->sbNext, Qt::LeftButton); }
    void Back() { QTest::mouseClick(FWizard->sbPrev, Qt::LeftButton); }
    // Goes to the top with Home first, so Row counts from 0 whatever was current before. Return
    // then takes the form and turns to the options page.
    void ChooseForm(int Row)
    {
        FWizard->lvExportList->setFocus();
        QTest::keyClick(FWizard->lvExportList, Qt::Key_Home);
        for (int i = 0; i < Row; ++i)
            QTest::keyClick(FWizard->lvExportList, Qt::Key_Down);
        QTest::keyClick(FWizard->lvExportList, Qt::Key_Return);
    }

    QTemporaryDir FDir;
    QString FHistory;
    // Declared before FWizard and so destroyed after it: the wizard never outlives the service
    // that takes its messages.
    TScriptedMessageService FBoxes;
    QList<TExportListEntry> FList;
    std::unique_ptr<TfrmExportRpt> FWizard;
};

TEST(ExportWizardNames, TheNameRules)
{
    // 100 characters pass and 101 do not, so the limit itself is allowed. A name of blanks counts
    // as empty. An empty Message means that no box may appear.
    const struct {
        QString Name;
        bool Accepted;
        const char *Message;
    } cases[] = {
        {QString(100, u'名'), true, ""},
        {QString(101, u'名'), false, "文件名不能超出100个字符！"},
        {QStringLiteral("报表.xlsx"), false, "文件名不能包含下列任何字符： \\ / : * ? \" < > | . [ ]"},
        {QStringLiteral("a[1]"), false, "文件名不能包含下列任何字符： \\ / : * ? \" < > | . [ ]"},
        {QStringLiteral("a\"b"), false, "文件名不能包含下列任何字符： \\ / : * ? \" < > | . [ ]"},
        {QStringLiteral("   "), false, "文件名不能为空！"},
        {QString(), false, "文件名不能为空！"},
        {QStringLiteral("工程量计算书【教学楼】"), true, ""},
    };
    for (const auto &c : cases) {
        // A new service for each case, so that Texts() holds the boxes of this name alone.
        TScriptedMessageService boxes;
        EXPECT_EQ(TfrmExportRpt::CheckFileName(c.Name), c.Accepted) << c.Name.toStdString();
        EXPECT_EQ(boxes.Texts().join(QString()), QString::fromUtf8(c.Message)) << c.Name.toStdString();
    }
}

TEST(ExportWizardNames, TheDefaultNames)
{
    // The default name drops the kind in brackets at the front of the caption and puts the
    // project's name in brackets at the end.
    EXPECT_EQ(TfrmExportRpt::DefaultFileName(QStringLiteral("【计算书】工程量计算书"), QStringLiteral("教学楼")),
              QStringLiteral("工程量计算书【教学楼】"));
    EXPECT_EQ(TfrmExportRpt::DefaultFileName(QStringLiteral("【计算书】工程量计算书"), QString()), QStringLiteral("工程量计算书"));
    // A caption without brackets is not used at all; the general word 报表 takes its place.
    EXPECT_EQ(TfrmExportRpt::DefaultFileName(QStringLiteral("没有括号"), QStringLiteral("教学楼")), QStringLiteral("报表【教学楼】"));
}

TEST_F(ExportWizard, ExcelFirstStartsWithTheCheckedReportsAndTheDefaultName)
{
    ChooseForm(0);
    ASSERT_EQ(FWizard->pgcStep->currentIndex(), 1);
    EXPECT_EQ(OptionCaptions(*FWizard), (QStringList{QStringLiteral("导出当前显示的报表"), QStringLiteral("导出当前选中的报表"),
                                                     QStringLiteral("导出列表中所有报表")}));
    EXPECT_EQ(FWizard->rgOptions->checkedId(), 1);
    EXPECT_EQ(FWizard->edtName->text(), QStringLiteral("工程量计算书【教学楼】"));
    EXPECT_TRUE(FWizard->edtName->isEnabled());
    EXPECT_TRUE(FWizard->sbPrev->isEnabled());
    EXPECT_EQ(FWizard->sbNext->text(), QStringLiteral("导出(&E)"));
    EXPECT_TRUE(FWizard->chkExportOption->isVisible());
    // One workbook: its one name. One workbook per report: every checked report's name.
    FWizard->cbPath->setEditText(QStringLiteral("/tmp/报表"));
    EXPECT_EQ(FWizard->mmExportList->toPlainText(), QStringLiteral("/tmp/报表/工程量计算书【教学楼】.xlsx"));
    // The click goes to the left edge, where the check mark is. A check box wider than its content
    // does not react to a click in the empty part, which the default click at the centre could
    // hit.
    QTest::mouseClick(FWizard->chkExportOption, Qt::LeftButton, {}, QPoint(8, FWizard->chkExportOption->height() / 2));
    EXPECT_FALSE(FWizard->edtName->isEnabled());
    // Two lines for the two checked reports. Each workbook is named after its own report, without
    // the project, which is why the name box is disabled.
    EXPECT_EQ(FWizard->mmExportList->toPlainText(),
              QStringLiteral("/tmp/报表/工程量计算书.xlsx\n/tmp/报表/工程量计算书(横向).xlsx"));
    FWizard->rgOptions->button(2)->click();
    // Option 2 exports the whole list: three reports, three lines, two line breaks between them.
    EXPECT_EQ(FWizard->mmExportList->toPlainText().count(QLatin1Char('\n')), 2);
    // The own-workbook flag comes from the box clicked above; the sheet-per-group flag is set
    // without the test having touched it.
    EXPECT_EQ(FWizard->GetExcelOptions(), ExcelOwnWorkbook | ExcelSheetPerGroup);
}

// Every command of the options page has an accelerator of its own: Alt and the letter
// reach the folder box and the name box, and step back, as the keys say.
TEST_F(ExportWizard, EveryAcceleratorOfTheOptionsPageIsItsOwn)
{
    ChooseForm(0);
    ASSERT_EQ(FWizard->pgcStep->currentIndex(), 1);
    // Accelerators work in the active window, so the wizard is made active before Alt keys are
    // sent.
    QApplication::setActiveWindow(FWizard.get());
    static const QRegularExpression key(QStringLiteral("&([A-Za-z])"));
    QMap<QChar, QStringList> owners;
    // Files a text under its accelerator letter. The letter is put in upper case, so &e and &E
    // count as the same key.
    const auto note = [&](const QString &Text) {
        const QRegularExpressionMatch match = key.match(Text);
        if (match.hasMatch())
            owners[match.captured(1).at(0).toUpper()] << Text;
    };
    for (QWidget *widget : FWizard->findChildren<QWidget *>()) {
        // Controls of the page not shown are skipped: their letters cannot clash with those on
        // this page.
        if (!widget->isVisible())
            continue;
        if (auto *button = qobject_cast<QAbstractButton *>(widget))
            note(button->text());
        else if (auto *box = qobject_cast<QGroupBox *>(widget))
            note(box->title());
        else if (auto *label = qobject_cast<QLabel *>(widget))
            note(label->text());
    }
    // Prints the letter with all its owners, so a clash names the controls that share it.
    for (auto it = owners.cbegin(); it != owners.cend(); ++it)
        EXPECT_EQ(it.value().size(), 1) << QString(it.key()).toStdString() << ": " << it.value().join(u' ').toStdString();
    EXPECT_TRUE(owners.contains(u'E'));
    EXPECT_TRUE(owners.contains(u'D'));

    // N is free for the name box here because the next button, which carries it on the first page,
    // reads 导出(&E) on this one.
    QTest::keyClick(FWizard.get(), Qt::Key_N, Qt::AltModifier);
    EXPECT_EQ(QApplication::focusWidget(), FWizard->edtName);
    QTest::keyClick(FWizard.get(), Qt::Key_P, Qt::AltModifier);
    // An editable combo box hands the focus to the line edit inside it, so either of the two may
    // hold it.
    EXPECT_TRUE(FWizard->cbPath->isAncestorOf(QApplication::focusWidget()) || QApplication::focusWidget() == FWizard->cbPath);
    // A button's accelerator clicks it as a mouse would, a moment later.
    QTest::keyClick(FWizard.get(), Qt::Key_B, Qt::AltModifier);
    // The page is awaited rather than read at once, because the click follows the key after a
    // short delay.
    EXPECT_TRUE(QTest::qWaitFor([this] { return FWizard->pgcStep->currentIndex() == 0; }, 2000));
    EXPECT_EQ(FWizard->sbNext->text(), QStringLiteral("下一步(&N)"));
}

TEST_F(ExportWizard, TheReportFileOffersOnlyTheShownReportAndExcelGetsItsChoicesBack)
{
    ChooseForm(0);
    // Picks an option other than the preselected 1, so that its return at the end can be told from
    // a fresh default.
    FWizard->rgOptions->button(2)->click();
    Back();
    EXPECT_EQ(FWizard->pgcStep->currentIndex(), 0);
    EXPECT_FALSE(FWizard->sbPrev->isEnabled());
    EXPECT_EQ(FWizard->sbNext->text(), QStringLiteral("下一步(&N)"));
    ChooseForm(1);
    EXPECT_EQ(OptionCaptions(*FWizard), QStringList{QStringLiteral("导出当前显示的报表")});
    // With a single option left, the choice falls to id 0; the 2 made for Excel must survive this
    // and be there again when Excel is chosen.
    EXPECT_EQ(FWizard->rgOptions->checkedId(), 0);
    EXPECT_FALSE(FWizard->chkExportOption->isVisible());
    EXPECT_EQ(FWizard->Extension(), QStringLiteral(".vpx"));
    Back();
    ChooseForm(0);
    EXPECT_EQ(OptionCaptions(*FWizard).size(), 3);
    EXPECT_EQ(FWizard->rgOptions->checkedId(), 2); // the option chosen last
    EXPECT_EQ(FWizard->KindCode(), 6);
}

TEST_F(ExportWizard, ForbiddenCharactersAreIgnoredWhenTyped)
{
    ChooseForm(0);
    FWizard->edtName->clear();
    FWizard->edtName->setFocus();
    // Each of the twelve forbidden characters stands between two letters. The letters a to m
    // arrive complete, so a refused key neither stops the typing nor takes its neighbour along.
    QTest::keyClicks(FWizard->edtName, QStringLiteral("a.b/c:d*e?f\"g<h>i|j[k]l\\m"));
    EXPECT_EQ(FWizard->edtName->text(), QStringLiteral("abcdefghijklm"));
}

TEST_F(ExportWizard, LeavingTheNameBoxEmptySaysSoAndComesBack)
{
    ChooseForm(0);
    FWizard->edtName->setFocus();
    FWizard->edtName->clear();
    QTest::keyClick(FWizard->edtName, Qt::Key_Tab);
    // Lets the event loop run, so that a focus change queued after the message has taken place
    // before it is checked.
    QTest::qWait(10);
    EXPECT_EQ(FBoxes.Texts(), QStringList{QStringLiteral("文件名不能为空，请重新输入。")});
    EXPECT_TRUE(FWizard->edtName->hasFocus());
}

TEST_F(ExportWizard, FoldersAreCheckedRememberedAtTheTopAndWrittenToTheHistory)
{
    const QString previousProgramFolder = ProgramFolder;
    // The global folder is set with its closing slash and stands in for the program's own, so the
    // relative names below resolve inside the temporary folder.
    ProgramFolder = FDir.path() + QLatin1Char('/');
    QDir(FDir.path()).mkpath(QStringLiteral("甲"));
    QDir(FDir.path()).mkpath(QStringLiteral("乙"));
    ChooseForm(0);
    // A missing folder, a server path and an empty text are all refused with one message that
    // quotes the text as typed, and the wizard stays open.
    for (const QString &bad : {QStringLiteral("没有这个文件夹"), QStringLiteral("//server/share"), QString()}) {
        FBoxes.Clear();
        FWizard->cbPath->setEditText(bad);
        Next();
        EXPECT_EQ(FBoxes.Texts(), QStringList{QStringLiteral("路径\"") + bad + QStringLiteral("\"不存在。\r请输入正确的导出路径。")});
        EXPECT_TRUE(FWizard->isVisible());
    }
    FBoxes.Clear();
    FWizard->cbPath->setEditText(QStringLiteral("甲")); // relative to the program folder
    Next();
    EXPECT_EQ(FWizard->result(), QDialog::Accepted);
    EXPECT_EQ(FWizard->Option(), 1);
    EXPECT_TRUE(FBoxes.Shown().isEmpty());
    // The wizard is gone before the history is read, so the check rests on the file alone.
    FWizard.reset();
    QStringList stored;
    ASSERT_TRUE(ReadHistorySection(FHistory, {QStringLiteral("PREVIEW"), QStringLiteral("EXPORTPATH")}, stored));
    // The history keeps the folder as it was typed, not the full path it resolved to.
    EXPECT_EQ(stored, QStringList{QStringLiteral("甲")});

    // A wizard of its own per export, as the preview makes one.
    auto exportTo = [this](const QString &Folder) {
        // Each call makes a new wizard on the same history file, so the order of folders is
        // carried from one run to the next by that file.
        TfrmExportRpt wizard;
        wizard.Init(FList, 0, QString(), FHistory);
        wizard.show();
        wizard.lvExportList->setCurrentRow(0);
        QTest::mouseClick(wizard.sbNext, Qt::LeftButton);
        wizard.cbPath->setEditText(Folder);
        // The first click on this button turned to the options page; this second one exports.
        QTest::mouseClick(wizard.sbNext, Qt::LeftButton);
    };
    // A second run: a new folder enters at the top, a known one keeps its place.
    for (const QString &folder : {QStringLiteral("乙"), QStringLiteral("甲")})
        exportTo(folder);
    ASSERT_TRUE(ReadHistorySection(FHistory, {QStringLiteral("PREVIEW"), QStringLiteral("EXPORTPATH")}, stored));
    // From 甲 alone, 乙 enters at the top and gives 乙, 甲. Exporting to 甲 again changes nothing, as a
    // known folder is not moved up.
    EXPECT_EQ(stored, (QStringList{QStringLiteral("乙"), QStringLiteral("甲")}));

    // Folders that differ in letter case are two folders here.
    QDir(FDir.path()).mkpath(QStringLiteral("Out"));
    QDir(FDir.path()).mkpath(QStringLiteral("out"));
    for (const QString &folder : {QStringLiteral("out"), QStringLiteral("Out")})
        exportTo(folder);
    ASSERT_TRUE(ReadHistorySection(FHistory, {QStringLiteral("PREVIEW"), QStringLiteral("EXPORTPATH")}, stored));
    // out goes on top first and Out above it. Were case ignored, Out would count as known and the
    // list would have three entries.
    EXPECT_EQ(stored, (QStringList{QStringLiteral("Out"), QStringLiteral("out"), QStringLiteral("乙"), QStringLiteral("甲")}));
    ProgramFolder = previousProgramFolder;
}

TEST_F(ExportWizard, NoFormChosenGivesItsWarning)
{
    FWizard->lvExportList->clearSelection();
    // A list widget keeps its current row apart from its selection, so both are cleared to leave
    // no form chosen.
    FWizard->lvExportList->setCurrentRow(-1);
    Next();
    EXPECT_EQ(FBoxes.Texts(), QStringList{QStringLiteral("请先选中一个导出类型。")});
    EXPECT_EQ(FWizard->pgcStep->currentIndex(), 0);
}

} // namespace
