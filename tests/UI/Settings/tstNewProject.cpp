/*
 * Drives the new-project dialog with clicks, keystrokes and direct widget setters, and checks the
 * project it builds. The fixture makes a temporary program folder for each test, points the global
 * ProgramFolder at it before the dialog is constructed, and puts the old value back afterwards.
 * What the dialog says is collected by the scripted message service, so a test clears that before
 * an action and reads the texts after it. Results are read from the dialog's project: its name,
 * its sub-section list and its survey. The last test needs no dialog and checks
 * LibraryYearOfEdition alone.
 */
#include "fmNewGc.h"

#include "CorvexGrid.h"
#include "gloQsConst.h"
#include "tstQsModalDriver.h"
#include "unBusiEnvInitial.h"
#include "unMessageService.h"
#include "unQsPrjSurvey.h"
#include "unQsProject.h"
#include "unQsSubSection.h"
#include "unQsSubSectionList.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScopedValueRollback>
#include <QTemporaryDir>
#include <QTest>

#include <cstdlib>

#include <gtest/gtest.h>

namespace {

// A program folder with four library folders; three carry the marker file, and one of them
// is named without the two digits of its year.
class NewProjectDialog : public ::testing::Test
{
protected:
    // Runs once before the first test of the suite, so the business units are initialised before
    // any SetUp builds a dialog.
    static void SetUpTestSuite() { InitBusiUnits(); }

    void SetUp() override
    {
        ASSERT_TRUE(Folder.isValid());
        // The trailing slash belongs to the value: LibraryFolder is appended to it with no
        // separator in between.
        const QString root = Folder.path() + QStringLiteral("/");
        for (const char *name : {"08清单定额库", "13清单定额库", "99无标记库", "清单库"}) {
            const QString library = root + LibraryFolder.toString() + QString::fromUtf8(name);
            ASSERT_TRUE(QDir().mkpath(library));
            // The folder without a marker starts with two digits like an edition, so the missing
            // marker is the one thing that can keep it out of the dialog's list.
            if (QString::fromUtf8(name) != QStringLiteral("99无标记库")) {
                QFile marker(library + QStringLiteral("/清单定额数据库.ini"));
                // Opening for writing is enough to create the marker; it stays empty and is closed
                // when it goes out of scope.
                ASSERT_TRUE(marker.open(QIODevice::WriteOnly));
            }
        }
        Saved = ProgramFolder;
        ProgramFolder = root;
        Dialog = std::make_unique<TfrmNewGC>();
        Dialog->show();
        Dialog->activateWindow();
        // The focus checks need this wait: QApplication::focusWidget() is null as long as no
        // window of the program is active.
        ASSERT_TRUE(QTest::qWaitForWindowActive(Dialog.get()));
    }
    void TearDown() override
    {
        // The dialog goes first, while ProgramFolder still names the folder it was built with. The
        // folder on disk is removed later, with the Folder member.
        Dialog.reset();
        ProgramFolder = Saved;
    }

    // Reads the names from the project, not from the grid's cells, so a test sees what an edit has
    // really stored.
    QStringList SectionNames() const
    {
        QStringList names;
        // If the list is of another type the cast gives null, the loop runs zero times and the
        // caller compares with an empty list.
        const auto *list = dynamic_cast<TQsSubSectionList *>(Dialog->Project()->GetSubSectionList());
        for (int i = 0; list && i < list->Count(); ++i)
            names << list->Section(i)->GetName();
        return names;
    }
    // Clicks the name cell of a data row and types the text over it, as a user does.
    void TypeSectionName(int DataRow, const QString &Text)
    {
        // DataRow counts from 0 below the fixed rows: with one fixed row, DataRow 1 is grid row 2.
        // Text is split after its first UTF-16 unit, so it must not begin with a character that
        // takes two.
        TCorvexGrid *grid = Dialog->cvgSection;
        const QRect cell = grid->CellRect(1, DataRow + grid->FixedRows());
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cell.center());
        // A key typed on a selected cell opens its editor over the cell's text, selected.
        QsTest::TypeText(grid, Text.left(1));
        // A failed ASSERT leaves this helper only; the calling test carries on with its own
        // checks.
        ASSERT_TRUE(grid->EditorMode());
        QWidget *editor = grid->InplaceEditor();
        ASSERT_NE(editor, nullptr);
        QsTest::TypeText(editor, Text.mid(1));
        QTest::keyClick(editor, Qt::Key_Return);
    }

    QTemporaryDir Folder;
    // ProgramFolder as SetUp found it. The global outlives the fixture, so it has to be put back
    // for later tests.
    QString Saved;
    // Declared before Dialog, so it exists before a dialog is built and is destroyed after it.
    TScriptedMessageService Messages;
    std::unique_ptr<TfrmNewGC> Dialog;
};

TEST_F(NewProjectDialog, StartsWithTheDefaultsAndTheMarkedLibraries)
{
    EXPECT_EQ(Dialog->windowTitle(), QStringLiteral("新建工程"));
    EXPECT_EQ(Dialog->edtPrjName->text(), QStringLiteral("新建工程"));
    EXPECT_EQ(SectionNames(), QStringList({QStringLiteral("土建分部"), QStringLiteral("安装分部")}));
    EXPECT_TRUE(Dialog->rBtnQD->isChecked());
    EXPECT_EQ(Dialog->cbb1->currentText(), QStringLiteral("预算"));
    EXPECT_EQ(Dialog->cbb1->count(), 4);
    QStringList libraries;
    for (int i = 0; i < Dialog->cmbQDDE->count(); ++i)
        libraries << Dialog->cmbQDDE->itemText(i);
    // The comparison is exact, order included. 清单库 has its marker and is still left out, as its
    // name does not start with the two digits of a year.
    EXPECT_EQ(libraries, QStringList({QStringLiteral("08清单定额库"), QStringLiteral("13清单定额库")}));
    EXPECT_EQ(Dialog->cvgSection->GetCellText(0, 1 + Dialog->cvgSection->FixedRows()), QStringLiteral("2"));
}

TEST_F(NewProjectDialog, OkChecksTheNameAndTheSectionsInOrder)
{
    // Each row is a name that OK must refuse. 61 characters is one past the limit; the accepted
    // name further down has exactly 60.
    struct TCase
    {
        const char *Name;
        QString ProjectName;
        QString Message;
    } Cases[] = {
        {"empty", "", "工程名称不能为空！"},
        {"blanks only", "   ", "工程名称不能为空！"},
        {"61 characters", QString(61, u'工'), "工程名称太长！请输入60个字符以内的名称！"},
        {"a slash", "综合楼/一期", "工程名称不能含有非法字符，请重新输入！"},
        {"a question mark", "综合楼?", "工程名称不能含有非法字符，请重新输入！"},
    };
    for (const TCase &Case : Cases) {
        SCOPED_TRACE(Case.Name);
        Messages.Clear();
        Dialog->edtPrjName->setText(Case.ProjectName);
        QTest::mouseClick(Dialog->btnOK, Qt::LeftButton);
        // An ASSERT, because the next line takes the first message shown and needs the list not to
        // be empty.
        ASSERT_EQ(Messages.Texts(), QStringList({Case.Message}));
        EXPECT_EQ(Messages.Shown().first().Kind, TMsgKind::Information);
        EXPECT_TRUE(Dialog->isVisible());
        EXPECT_EQ(QApplication::focusWidget(), Dialog->edtPrjName);
    }
    // A sub-section named with blanks only blocks OK and focuses the grid.
    Messages.Clear();
    // A name of exactly 60 characters gets past the name check, so the blank sub-section is all
    // that is left to stop OK.
    Dialog->edtPrjName->setText(QString(60, u'工'));
    TypeSectionName(1, QStringLiteral("   "));
    QTest::mouseClick(Dialog->btnOK, Qt::LeftButton);
    EXPECT_EQ(Messages.Texts(), QStringList({QStringLiteral("默认分部的名称不能为空，请输入分部名称！")}));
    EXPECT_TRUE(Dialog->isVisible());
    // Sixty characters and a named sub-section pass.
    Messages.Clear();
    // Data row 1 is the second default section, still holding the blanks; typing on the cell
    // replaces them.
    TypeSectionName(1, QStringLiteral("给排水"));
    QTest::mouseClick(Dialog->btnOK, Qt::LeftButton);
    EXPECT_TRUE(Messages.Texts().isEmpty());
    EXPECT_EQ(Dialog->result(), QDialog::Accepted);
    EXPECT_EQ(Dialog->Project()->GetName(), QString(60, u'工'));
    EXPECT_EQ(SectionNames(), QStringList({QStringLiteral("土建分部"), QStringLiteral("给排水")}));
}

// The name is typed (an input method's characters, one beyond the basic plane too) or
// pasted (a NUL or a tab cannot be typed), then OK: its characters are checked, not the
// bytes of a code page.
TEST_F(NewProjectDialog, TheNameIsCheckedCharacterByCharacter)
{
    const auto enter = [this](const QString &Name) {
        QLineEdit *edit = Dialog->edtPrjName;
        edit->setFocus();
        // A refused name stays in the field, so it is removed before the next one is entered.
        edit->selectAll();
        QTest::keyClick(edit, Qt::Key_Delete);
        if (Name.contains(QChar(u'\0')) || Name.contains(u'\t')) {
            QGuiApplication::clipboard()->setText(Name);
            QTest::keyClick(edit, Qt::Key_V, Qt::ControlModifier);
        } else {
            QsTest::TypeText(edit, Name);
        }
        // Makes sure the field took the name unchanged, a NUL or tab included. Otherwise the
        // checks that follow would judge some other text; on failure OK is not clicked.
        ASSERT_EQ(edit->text(), Name);
        QTest::mouseClick(Dialog->btnOK, Qt::LeftButton);
    };
    // An accepted name ends the dialog, so each accepted case needs a new one. The new dialog is
    // constructed before the assignment destroys the old one.
    const auto fresh = [this] {
        Dialog = std::make_unique<TfrmNewGC>();
        Dialog->show();
        Dialog->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(Dialog.get()));
    };
    // U+20000 and U+1F600 take two UTF-16 units each, so the fourth name has a length of 4 for its
    // three characters. A check that judged each half of such a pair as a character of its own
    // could refuse it.
    const QString accepted[] = {QStringLiteral("東區住宅"), QStringLiteral("廣東大廈"), QStringLiteral("瑋"),
                                QStringLiteral("图\U00020000楼"), QStringLiteral("住宅\U0001F600")};
    for (const QString &name : accepted) {
        SCOPED_TRACE(name.toStdString());
        Messages.Clear();
        fresh();
        enter(name);
        EXPECT_TRUE(Messages.Texts().isEmpty());
        EXPECT_EQ(Dialog->result(), QDialog::Accepted);
        EXPECT_EQ(Dialog->Project()->GetName(), name);
    }
    // One dialog serves all the refused names, since a refusal must leave it open.
    fresh();
    // Each name is acceptable but for a single character, so that character must be the cause of
    // the refusal.
    for (const QString &name : {QStringLiteral("東區\""), QStringLiteral("東區/"), QStringLiteral("東區:"),
                                QStringLiteral("東區<"), QStringLiteral("東區>"), QStringLiteral("東區?"),
                                QStringLiteral("東區\\"), QStringLiteral("東區|"), QStringLiteral("東區") + QChar(u'\0'),
                                QStringLiteral("東\t區")}) {
        SCOPED_TRACE(name.toStdString());
        Messages.Clear();
        enter(name);
        EXPECT_EQ(Messages.Texts(), QStringList({QStringLiteral("工程名称不能含有非法字符，请重新输入！")}));
        EXPECT_TRUE(Dialog->isVisible());
        EXPECT_EQ(QApplication::focusWidget(), Dialog->edtPrjName);
    }
}

TEST_F(NewProjectDialog, SectionsAreAddedAndTheLastOneStays)
{
    QTest::mouseClick(Dialog->btnAddSection, Qt::LeftButton);
    EXPECT_EQ(SectionNames().last(), QStringLiteral("未命名分部"));
    EXPECT_EQ(SectionNames().size(), 3);
    // Deleting works on the row the user clicked.
    TCorvexGrid *grid = Dialog->cvgSection;
    // Selects the first section explicitly, so the delete does not depend on where adding a
    // section left the selection.
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->CellRect(1, grid->FixedRows()).center());
    QTest::mouseClick(Dialog->btnDeleteSection, Qt::LeftButton);
    EXPECT_EQ(SectionNames(), QStringList({QStringLiteral("安装分部"), QStringLiteral("未命名分部")}));
    // Two sections are left here: this click brings them down to one, and the next is refused with
    // the message.
    QTest::mouseClick(Dialog->btnDeleteSection, Qt::LeftButton);
    QTest::mouseClick(Dialog->btnDeleteSection, Qt::LeftButton);
    EXPECT_EQ(SectionNames().size(), 1);
    EXPECT_EQ(Messages.Texts(), QStringList({QStringLiteral("不能删除，工程至少要有一个分部！")}));
}

// Tab walks the dialog as it is laid out: row by row, left to right, then the sections,
// their buttons, 确定 and 取消; Shift+Tab walks back.
TEST_F(NewProjectDialog, TabFollowsTheLayout)
{
    // rBtnDE is not in the list because Tab enters an exclusive group of radio buttons at the
    // checked one, which is rBtnQD by default.
    const QList<QWidget *> order = {Dialog->edtPrjName, Dialog->edtBZDW,      Dialog->edtJSCorp,     Dialog->cbb1,
                                    Dialog->dtpdate,    Dialog->edtBZR,       Dialog->edtBZRID,      Dialog->edtSHR,
                                    Dialog->edtSHRID,   Dialog->cmbQDDE,      Dialog->rBtnQD,        Dialog->cvgSection,
                                    Dialog->btnAddSection, Dialog->btnDeleteSection, Dialog->btnOK, Dialog->btnCancel};
    ASSERT_EQ(QApplication::focusWidget(), Dialog->edtPrjName);
    const auto focused = [] {
        QWidget *widget = QApplication::focusWidget();
        // The date field's own line edit stands for it.
        while (widget && widget->parentWidget() && widget != widget->window() &&
               !qobject_cast<QDateTimeEdit *>(widget) && qobject_cast<QDateTimeEdit *>(widget->parentWidget()))
            widget = widget->parentWidget();
        return widget;
    };
    // The date field steps through its year, month and day on the way, as date fields do.
    QStringList walked;
    // The limit of 40 ends the walk if the Tab order never reaches btnCancel. It leaves room for
    // the 15 stops plus the extra steps inside the date field.
    for (int i = 0; i < 40 && focused() != Dialog->btnCancel; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        const QString name = focused() ? focused()->objectName() : QStringLiteral("(none)");
        // Repeats in a row count once, so the date field's year, month and day appear as a single
        // stop.
        if (walked.isEmpty() || walked.last() != name)
            walked << name;
    }
    QStringList expected;
    // Starts at 1 because edtPrjName had the focus before the first Tab, and the walk records only
    // what a Tab reaches.
    for (qsizetype i = 1; i < order.size(); ++i)
        expected << order.at(i)->objectName();
    EXPECT_EQ(walked.join(u' ').toStdString(), expected.join(u' ').toStdString());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
    EXPECT_EQ(focused(), Dialog->btnOK);
}

// After 增加分部 the new section's name is what the keys type: the sections above keep theirs.
TEST_F(NewProjectDialog, TheAddedSectionTakesTheNameTypedNext)
{
    // Into the grid, onto the first section, then Tab to the button and Space.
    TCorvexGrid *grid = Dialog->cvgSection;
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->CellRect(1, grid->FixedRows()).center());
    ASSERT_EQ(QApplication::focusWidget(), grid);
    // Tab has to leave the grid here, not move on to its next cell.
    QTest::keyClick(grid, Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), Dialog->btnAddSection);
    QTest::keyClick(Dialog->btnAddSection, Qt::Key_Space);
    ASSERT_EQ(SectionNames().size(), 3);
    EXPECT_EQ(QApplication::focusWidget(), grid);
    // The keys go to whatever has the focus, with no click on the new row, so adding the section
    // must itself have selected its name cell.
    QsTest::TypeText(QApplication::focusWidget(), QStringLiteral("装饰分部"));
    ASSERT_TRUE(grid->EditorMode());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_EQ(SectionNames(), QStringList({QStringLiteral("土建分部"), QStringLiteral("安装分部"), QStringLiteral("装饰分部")}));
    // Once more by a click on the button.
    QTest::mouseClick(Dialog->btnAddSection, Qt::LeftButton);
    QsTest::TypeText(QApplication::focusWidget(), QStringLiteral("给排水"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    // The first two names were compared just above; only those from the third on are of interest
    // here.
    EXPECT_EQ(SectionNames().mid(2), QStringList({QStringLiteral("装饰分部"), QStringLiteral("给排水")}));
}

TEST_F(NewProjectDialog, OkFillsTheSurveyAndThePricingKind)
{
    Dialog->edtPrjName->clear();
    QTest::keyClicks(Dialog->edtPrjName, "Office");
    Dialog->edtBZDW->setText(QStringLiteral("某造价咨询公司"));
    Dialog->edtJSCorp->setText(QStringLiteral("某建设单位"));
    // Index 1 is 结算, as the BzType entry below expects. It differs from the default 预算, so a
    // choice that was ignored would show.
    Dialog->cbb1->setCurrentIndex(1);
    Dialog->edtBZR->setText(QStringLiteral("张三"));
    Dialog->edtBZRID->setText(QStringLiteral("闽001"));
    Dialog->edtSHR->setText(QStringLiteral("李四"));
    Dialog->edtSHRID->setText(QStringLiteral("闽002"));
    // The field shows the day only; the time of day is the one the project is made at.
    Dialog->dtpdate->setDate(QDate(2024, 5, 6));
    // Picks the second library, so the expected 2013 cannot come from the first entry, which would
    // give 2008.
    Dialog->cmbQDDE->setCurrentIndex(Dialog->cmbQDDE->findText(QStringLiteral("13清单定额库")));
    QTest::mouseClick(Dialog->rBtnDE, Qt::LeftButton);
    // Enter in the name field has to do the same as a click on OK.
    QTest::keyClick(Dialog->edtPrjName, Qt::Key_Return);
    ASSERT_EQ(Dialog->result(), QDialog::Accepted);
    const TQsProject *project = Dialog->Project();
    const TQsPrjSurvey *survey = project->GetPrjSurvey();
    EXPECT_EQ(survey->GetPrjName(), QStringLiteral("Office"));
    EXPECT_EQ(project->GetName(), QStringLiteral("Office"));
    EXPECT_EQ(survey->GetQDDEYear(), QStringLiteral("2013"));
    EXPECT_EQ(survey->GetBzDate().date(), QDate(2024, 5, 6));
    // The minute allows for the time that passes between accepting the dialog and reading the
    // clock here.
    EXPECT_LT(std::abs(survey->GetBzDate().time().secsTo(QTime::currentTime())), 60)
        << survey->GetBzDate().toString(Qt::ISODate).toStdString();
    const std::pair<const char *, QString> fields[] = {
        {"BzCorp", "某造价咨询公司"}, {"JsCorp", "某建设单位"}, {"BzType", "结算"}, {"BzMan", "张三"},
        {"BzNo", "闽001"},            {"SHMan", "李四"},       {"SHNo", "闽002"},
    };
    for (const auto &[field, value] : fields) {
        QVariant stored;
        ASSERT_EQ(survey->GetPropValue(QString::fromLatin1(field), stored), 0) << field;
        EXPECT_EQ(stored.toString(), value) << field;
    }
    QVariant pattern;
    ASSERT_EQ(project->GetPropValue(QStringLiteral("CostPattern"), pattern), 0);
    EXPECT_EQ(pattern.toString(), QStringLiteral("定额"));
}

TEST(NewProjectLibraryYear, TakesTheEditionsFirstTwoDigits)
{
    // The two digits follow "20": 13 gives 2013 and 08 gives 2008. A name without them, one that
    // is too short and one with full-width digits all give an empty year.
    struct TCase
    {
        QString Edition;
        QString Year;
    } Cases[] = {{"13清单定额库", "2013"}, {"08清单定额库", "2008"}, {"清单库", ""}, {"1", ""}, {"１３库", ""}};
    for (const TCase &Case : Cases)
        EXPECT_EQ(LibraryYearOfEdition(Case.Edition), Case.Year) << Case.Edition.toStdString();
}

} // namespace
