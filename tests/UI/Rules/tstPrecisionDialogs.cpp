/*
 * Exercises the precision editors for the system file and for a project's own rules, working
 * cells, tabs and buttons as a user would and then reading back the rule lists and the files on
 * disk. Files are written into a temporary folder with chosen digits, so a result shows which
 * source it came from. Message boxes go to a scripted service, so an answer is queued before the
 * click that raises its question. The system dialog is judged by what a fresh list loads from its
 * file, while the project dialog works on a list the test owns and can change it before OK.
 */
#include "fmModiPrecisions.h"
#include "fmSysPrecisions.h"

#include "CorvexGrid.h"
#include "tstQsModalDriver.h"
#include "qsTestSupport.h"
#include "unBusiEnvInitial.h"
#include "unGbkCodec.h"
#include "unMessageService.h"
#include "unQsPrecisionlist.h"
#include "unQsSysBusiItemInfo.h"
#include "unRuleBranch.h"

#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace {

constexpr int ColCol = 0;
// Column 1, between these two, holds the defaults and is hidden.
constexpr int ValueCol = 2;
// The rule code and, below it, the class name that DecideDigits is asked for.
const QString Qty = QStringLiteral("Qty");
const QString SubItem = QStringLiteral("TQsSubItem");

// Adds a branch that is taken when the condition Name equals Value. Digits are powers of ten, so
// "-3" means thousandths, and they serve as both default and current value.
void AddLeaf(IRuleBranch &Parent, const char *Name, const char *Value, const char *Digits)
{
    TRuleBranch *leaf = Parent.AddBranch(QString::fromUtf8(Name), QString::fromUtf8(Value));
    leaf->SetDefValue(QString::fromUtf8(Digits));
    leaf->SetValue(QString::fromUtf8(Digits));
}

// Two rules: quantities by class and unit (tonnes to thousandths, anything else to
// hundredths), and amounts by one value without branches.
void FillList(TQsPrecisionList &List, const char *TonneDigits = "-3")
{
    // The order of the items is the order of the tabs: quantities are tab 0 and amounts tab 1, and
    // tests rely on both indexes.
    TQsPrecisionItem *qty = List.AddItem();
    qty->SetCode(Qty);
    qty->SetName(QStringLiteral("工程量精度"));
    // This branch gets no digits of its own; it only leads to the unit leaves below it.
    TRuleBranch *sub = qty->GetRule()->AddBranch(QStringLiteral("ClassName"), SubItem);
    AddLeaf(*sub, "UnitName", "t", TonneDigits);
    // ELSECONDVAL marks the fallback of a level: the unit "m" has no leaf here, so it takes this
    // -2.
    AddLeaf(*sub, "UnitName", "ELSECONDVAL", "-2");
    // The fallback at class level, for classes other than SubItem. It is the last row of the tree.
    AddLeaf(*qty->GetRule(), "ClassName", "ELSECONDVAL", "-2");
    TQsPrecisionItem *amount = List.AddItem();
    amount->SetCode(QStringLiteral("Amount"));
    amount->SetName(QStringLiteral("金额精度"));
    // Default and value differ on purpose of the checks: a save must bring back -2 as the default
    // even when the value was edited.
    amount->GetRule()->SetDefValue(QStringLiteral("-2"));
    amount->GetRule()->SetValue(QStringLiteral("-1"));
}

// Reads the leaf whose digits FillList takes as a parameter, so the result tells which list or
// file is in force.
int Tonnes(const TQsPrecisionList &List)
{
    return List.DecideDigits(Qty, SubItem, QStringLiteral("t"));
}

// GoogleTest builds a new fixture object for each test, so the folder and the recorded messages
// start fresh every time.
class PrecisionDialogs : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { InitBusiUnits(); }

    QString File(const char *Name) const { return Folder.filePath(QString::fromUtf8(Name)); }
    // Saves the two standard rules under Name and returns the full path. The check is an EXPECT
    // because GoogleTest's fatal assertions cannot be used in a function that returns a value.
    QString WriteList(const char *Name, const char *TonneDigits = "-3")
    {
        TQsPrecisionList list;
        FillList(list, TonneDigits);
        EXPECT_EQ(list.SaveToFile(File(Name)), 0);
        return File(Name);
    }
    void Show(TfrmPrecisionsBase &Dialog)
    {
        Dialog.show();
        Dialog.activateWindow();
        // On failure this leaves only Show. When Show is called from a SetUp, GoogleTest then
        // skips the test body.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&Dialog));
    }
    static TCorvexGrid *Grid(TfrmPrecisionsBase &Dialog) { return Dialog.cgPrecisions; }
    static QStringList Column(TfrmPrecisionsBase &Dialog, int Col)
    {
        QStringList texts;
        TCorvexGrid *grid = Grid(Dialog);
        // Starting below the titles makes the index in the returned list equal to the data row:
        // entry 2 is the tonne leaf on the first tab.
        for (int row = grid->TitleRows(); row < grid->RowCount(); ++row)
            texts << grid->GetCellText(Col, row);
        return texts;
    }
    // Clicks the value cell of a grid row, opens its editor, types Text and Enter.
    static void TypeValue(TfrmPrecisionsBase &Dialog, int DataRow, const QString &Text)
    {
        TCorvexGrid *grid = Grid(Dialog);
        // DataRow does not count the title rows, while CellRect expects a row that does.
        const int row = grid->DataRowToRow(DataRow);
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->CellRect(ValueCol, row).center());
        QTest::keyClick(grid, Qt::Key_F2);
        // A read-only cell would stop here, since F2 would open no editor.
        ASSERT_TRUE(grid->EditorMode());
        QLineEdit *editor = grid->InplaceEditor();
        ASSERT_NE(editor, nullptr);
        editor->selectAll();
        // The old text is removed before typing, so an empty Text really submits an empty editor
        // instead of the previous number.
        QTest::keyClick(editor, Qt::Key_Delete);
        QsTest::TypeText(editor, Text);
        QTest::keyClick(editor, Qt::Key_Return);
    }
    static void ClickTab(TfrmPrecisionsBase &Dialog, int Index)
    {
        QTest::mouseClick(Dialog.tcPrecisions, Qt::LeftButton, {}, Dialog.tcPrecisions->tabRect(Index).center());
    }

    QTemporaryDir Folder;
    // As a base class member it is built before, and destroyed after, the dialog of a derived
    // fixture.
    TScriptedMessageService Messages;
};

// A rule with branches shows its levels, class names as kinds and the fallback as "默认";
// a rule without branches is one row with its name and value.
TEST_F(PrecisionDialogs, RuleTreesWithAndWithoutBranches)
{
    TfrmSysPrecisions dialog;
    // No system file is set here, as this test does not press OK.
    dialog.LoadFile(WriteList("sys.prs"));
    Show(dialog);
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("精度编辑"));
    ASSERT_EQ(dialog.tcPrecisions->count(), 2);
    EXPECT_EQ(dialog.tcPrecisions->tabText(0), QStringLiteral("工程量精度"));
    EXPECT_EQ(dialog.tcPrecisions->tabText(1), QStringLiteral("金额精度"));
    TCorvexGrid *grid = Grid(dialog);
    EXPECT_EQ(grid->GetTitleText(ColCol, 0), QStringLiteral("条件"));
    EXPECT_EQ(grid->GetTitleText(ValueCol, 0), QStringLiteral("精度值"));
    EXPECT_FALSE(grid->Columns()->GetColumn(1)->Visible());

    // The expected kind name comes from the class table; the check for an empty name below keeps
    // two blanks from passing as a match.
    const QString subItemKind = GlobalSysBusiItemInfo->FindByClassName(SubItem)->ChineseName;
    ASSERT_FALSE(subItemKind.isEmpty());
    // Data rows are 0 for the root, 1 for the class, 2 for tonnes, 3 for other units and 4 for
    // other classes. Other tests use rows 2 and 3 by number.
    EXPECT_EQ(Column(dialog, ColCol), (QStringList{"项目名", subItemKind, "t", "默认", "默认"}));
    EXPECT_EQ(Column(dialog, ValueCol), (QStringList{"", "", "-3", "-2", "-2"}));
    // Hiding the column does not empty it, so its text can still be read.
    EXPECT_EQ(Column(dialog, 1), (QStringList{"", "", "-3", "-2", "-2"})) << "the hidden defaults";
    // Only the leaves take digits.
    EXPECT_FALSE(grid->GetCellCanEdit(ValueCol, grid->DataRowToRow(0)));
    EXPECT_FALSE(grid->GetCellCanEdit(ValueCol, grid->DataRowToRow(1)));
    EXPECT_TRUE(grid->GetCellCanEdit(ValueCol, grid->DataRowToRow(2)));
    // The condition text is read-only even on a leaf.
    EXPECT_FALSE(grid->GetCellCanEdit(ColCol, grid->DataRowToRow(2)));
    // The caret starts on the first leaf, so the keyboard alone edits it.
    EXPECT_EQ(grid->Row(), grid->DataRowToRow(2));
    // No cell is clicked before F2, so the edit lands on the leaf only if the caret is already
    // there.
    grid->setFocus();
    QTest::keyClick(grid, Qt::Key_F2);
    ASSERT_NE(grid->InplaceEditor(), nullptr);
    grid->InplaceEditor()->selectAll();
    QsTest::TypeText(grid->InplaceEditor(), QStringLiteral("-5"));
    QTest::keyClick(grid->InplaceEditor(), Qt::Key_Return);
    EXPECT_EQ(grid->GetCellText(ValueCol, grid->DataRowToRow(2)), QStringLiteral("-5"));

    ClickTab(dialog, 1);
    EXPECT_EQ(dialog.tcPrecisions->currentIndex(), 1);
    EXPECT_EQ(Column(dialog, ColCol), QStringList{"金额精度"});
    // The grid shows the current value -1, not the default -2.
    EXPECT_EQ(Column(dialog, ValueCol), QStringList{"-1"});
    EXPECT_TRUE(Messages.Texts().isEmpty()) << Messages.Texts().join(u'\n').toStdString();
}

// Digits are whole numbers: anything else is refused and the cell keeps its value.
TEST_F(PrecisionDialogs, TypedDigitsAreWholeNumbers)
{
    // One file serves all the cases: no case presses OK, so each new dialog starts again from -3.
    const QString file = WriteList("sys.prs");
    // Text is what gets typed and Shown what the cell holds afterwards; a refused entry must leave
    // -3.
    const struct
    {
        const char *Name;
        QString Text;
        QString Shown;
        bool Refused;
    } Cases[] = {
        {"a fraction", QStringLiteral("2.5"), QStringLiteral("-3"), true},
        {"a letter", QStringLiteral("a"), QStringLiteral("-3"), true},
        {"nothing", QString(), QStringLiteral("-3"), true},
        {"a whole number", QStringLiteral("-4"), QStringLiteral("-4"), false},
        {"blanks around it", QStringLiteral(" 1 "), QStringLiteral("1"), false},
    };
    for (const auto &c : Cases) {
        SCOPED_TRACE(c.Name);
        Messages.Clear();
        TfrmSysPrecisions dialog;
        dialog.LoadFile(file);
        Show(dialog);
        TypeValue(dialog, 2, c.Text);
        // The messages are compared before the editor is closed, so anything raised by closing it
        // does not count here.
        EXPECT_EQ(Messages.Texts(), c.Refused ? QStringList{"请输入一个整数！"} : QStringList{});
        // Leaving edit mode first makes the check look at the cell's stored text and not at a
        // refused entry.
        Grid(dialog)->SetEditorMode(false);
        EXPECT_EQ(Grid(dialog)->GetCellText(ValueCol, Grid(dialog)->DataRowToRow(2)), c.Shown);
    }
}

// "确定" writes the edits of every tab into the system file; "取消" asks, and "否" keeps
// the dialog with its edits.
TEST_F(PrecisionDialogs, TheSystemDialogSavesOnOkAndAsksOnCancel)
{
    const QString file = WriteList("Precision.prs");
    TfrmSysPrecisions dialog;
    // SetSystemFile names the file that OK writes, while LoadFile fills the grid; here both get
    // the same path.
    dialog.SetSystemFile(file);
    dialog.LoadFile(file);
    Show(dialog);
    TypeValue(dialog, 2, QStringLiteral("-4"));
    ClickTab(dialog, 1);
    // A rule without branches has a single row, so its value is on data row 0.
    TypeValue(dialog, 0, QStringLiteral("0"));
    // Going back to the first tab shows that its edit outlived the switch.
    ClickTab(dialog, 0);
    EXPECT_EQ(Grid(dialog)->GetCellText(ValueCol, Grid(dialog)->DataRowToRow(2)), QStringLiteral("-4"));

    Messages.Answer({mrNo});
    QTest::mouseClick(dialog.btnCancel, Qt::LeftButton);
    EXPECT_EQ(Messages.Texts(), QStringList{"确定要取消吗？当前所做的修改将全部撤消！"});
    EXPECT_TRUE(dialog.isVisible());

    QTest::mouseClick(dialog.btnOK, Qt::LeftButton);
    EXPECT_EQ(dialog.result(), int(mrYes));
    // A separate list reads the file, so these checks see what reached the disk and not the
    // dialog's memory.
    TQsPrecisionList saved;
    ASSERT_EQ(saved.LoadFromFile(file), 0);
    EXPECT_EQ(Tonnes(saved), -4);
    EXPECT_EQ(saved.GetItem(1)->GetRule()->GetValue(), QStringLiteral("0"));
    // Editing changed the value from -1 to 0 and must leave the stored default alone.
    EXPECT_EQ(saved.GetItem(1)->GetRule()->GetDefValue(), QStringLiteral("-2"));
}

// A system file that cannot be written is reported, and the dialog stays with the edits
// over the file as it was.
TEST_F(PrecisionDialogs, AFailedSaveKeepsTheDialogOpen)
{
    const QString file = WriteList("Precision.prs");
    // The lambda's own QFile is closed on return, before the permissions change. If it could not
    // open the file, the result would be empty and the comparison at the end would fail.
    const QByteArray before = [&] {
        QFile in(file);
        return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray();
    }();
    // Without write permission the save on OK has to fail, while loading still works.
    ASSERT_TRUE(QFile::setPermissions(file, QFileDevice::ReadOwner | QFileDevice::ReadUser));
    TfrmSysPrecisions dialog;
    dialog.SetSystemFile(file);
    dialog.LoadFile(file);
    Show(dialog);
    TypeValue(dialog, 2, QStringLiteral("-4"));
    QTest::mouseClick(dialog.btnOK, Qt::LeftButton);
    ASSERT_EQ(Messages.Texts().size(), 1);
    EXPECT_TRUE(Messages.Texts()[0].contains(QStringLiteral("保存精度文件出错！"))) << Messages.Texts()[0].toStdString();
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(Grid(dialog)->GetCellText(ValueCol, Grid(dialog)->DataRowToRow(2)), QStringLiteral("-4"));
    QFile in(file);
    ASSERT_TRUE(in.open(QIODevice::ReadOnly));
    // The comparison is byte for byte, so a file truncated or partly written by the failed save
    // would show up.
    EXPECT_EQ(in.readAll(), before);
    // Some platforms do not delete a read-only file, so write access is given back before the
    // temporary folder is removed.
    QFile::setPermissions(file, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

// The system file with one value out of place (a hand edit, or a build that let it be
// typed) loads with the nearest bound and one message: a new project has the rules, and
// "确定" writes every rule back. A file that did not read at all is written over only when
// the user says so.
TEST_F(PrecisionDialogs, TheSystemDialogKeepsAFileWithAValueOutOfPlaceWhole)
{
    const QString shipped = QsTest::ProgramDataPath(QStringLiteral("系统数据/Precision.prs"));
    // The shipped rules as they load unaltered, used as the yardstick for counts and for the units
    // that are not touched.
    TQsPrecisionList whole;
    ASSERT_EQ(whole.LoadFromFile(shipped), 0);
    QFile in(shipped);
    ASSERT_TRUE(in.open(QIODevice::ReadOnly));
    // The file is GBK text: it is decoded here for the replacement and encoded again when written.
    const QString text = FromGbk(in.readAll());
    const QString door = QStringLiteral("<CONDVAL VAL=\"樘\">\n      <DECIDE CONDNAME=\"\" DEFARATE=\"0\">0</DECIDE>");
    // The fragment must match down to its line break and indentation. Without this check a
    // mismatch would make the replacement do nothing, and the cases would run on an unaltered
    // file.
    ASSERT_TRUE(text.contains(door));
    // Door is the number expected after loading. The range is -10 to 10, so 11 and 99 become 10
    // and -11 becomes -10; a text that is no number has no nearest bound and is expected to give
    // -2.
    const struct
    {
        const char *Stored;
        int Door;
    } rows[] = {{"11", 10}, {"-11", -10}, {"99", 10}, {"个", -2}};
    for (const auto &row : rows) {
        SCOPED_TRACE(row.Stored);
        const QString file = File("Precision.prs");
        {
            // The inner block closes and flushes the file before it is loaded; Truncate clears the
            // previous case from the same path.
            QFile out(file);
            ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
            // QString::replace works in place, so it is given a copy and text stays intact for the
            // next case. It changes every occurrence of the fragment.
            out.write(ToGbk(QString(text).replace(
                door, QStringLiteral("<CONDVAL VAL=\"樘\">\n      <DECIDE CONDNAME=\"\" DEFARATE=\"0\">%1</DECIDE>")
                          .arg(QString::fromUtf8(row.Stored)))));
        }
        // A new project takes the system file's rules.
        Messages.Clear();
        TQsPrecisionList project;
        // A corrected value still counts as a successful load with result 0; the message is what
        // tells the user.
        ASSERT_EQ(project.LoadFromFile(file), 0);
        ASSERT_EQ(Messages.Texts().size(), 1);
        EXPECT_TRUE(Messages.Texts()[0].contains(QString::fromUtf8(row.Stored))) << Messages.Texts()[0].toStdString();
        ASSERT_EQ(project.Count(), whole.Count());
        EXPECT_EQ(project.DecideDigits(Qty, SubItem, QStringLiteral("樘")), row.Door);
        // A neighbouring leaf keeps its shipped digits, so one bad value does not spoil the rest
        // of its rule.
        EXPECT_EQ(project.DecideDigits(Qty, SubItem, QStringLiteral("t")), -3);

        Messages.Clear();
        TfrmSysPrecisions dialog;
        dialog.SetSystemFile(file);
        dialog.LoadFile(file);
        // The dialog reads the file afresh and so reports the value again, once.
        EXPECT_EQ(Messages.Texts().size(), 1);
        Show(dialog);
        EXPECT_EQ(dialog.tcPrecisions->count(), whole.Count());
        QTest::mouseClick(dialog.btnOK, Qt::LeftButton);
        EXPECT_EQ(dialog.result(), int(mrYes));
        Messages.Clear();
        TQsPrecisionList saved;
        ASSERT_EQ(saved.LoadFromFile(file), 0);
        // OK stored the corrected number: after "99" the file holds 10, and loading it again
        // raises nothing.
        EXPECT_TRUE(Messages.Texts().isEmpty()) << Messages.Texts().join(u'\n').toStdString();
        ASSERT_EQ(saved.Count(), whole.Count());
        // In this list "个" is a unit to look up, unlike in the table above, where it is the bad
        // value.
        for (const char *unit : {"t", "个", "m2", "m3", "m", "kg"})
            EXPECT_EQ(saved.DecideDigits(Qty, SubItem, QString::fromUtf8(unit)), whole.DecideDigits(Qty, SubItem, QString::fromUtf8(unit)))
                << unit;
        EXPECT_EQ(saved.DecideDigits(Qty, SubItem, QStringLiteral("樘")), row.Door);
        // A second class is asked for the same unit and must give the corrected digits too.
        EXPECT_EQ(saved.DecideDigits(Qty, QStringLiteral("TQsSubSpec"), QStringLiteral("樘")), row.Door);
    }

    // A file that does not read: "确定" asks, No keeps the file as it is and the dialog open.
    const QString damaged = File("Precision.prs");
    // The two elements are not closed, so this is not well-formed XML.
    const QByteArray bytes = "<TLSTRULE><RULE CODE=\"Qty\" NAME=\"q\">";
    {
        QFile out(damaged);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write(bytes);
    }
    TfrmSysPrecisions dialog;
    dialog.SetSystemFile(damaged);
    dialog.LoadFile(damaged);
    Show(dialog);
    // Drops what loading the damaged file reported, so the count below covers only the question
    // raised by OK.
    Messages.Clear();
    Messages.Answer({mrNo});
    QTest::mouseClick(dialog.btnOK, Qt::LeftButton);
    ASSERT_EQ(Messages.Texts().size(), 1);
    EXPECT_TRUE(Messages.Texts()[0].contains(QStringLiteral("没有读出"))) << Messages.Texts()[0].toStdString();
    EXPECT_TRUE(dialog.isVisible());
    QFile kept(damaged);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), bytes);
    // An open handle can keep a file from being replaced on Windows, so it is released before the
    // next save.
    kept.close();
    // Yes writes what the dialog shows.
    Messages.Answer({mrYes});
    QTest::mouseClick(dialog.btnOK, Qt::LeftButton);
    EXPECT_EQ(dialog.result(), int(mrYes));
    TQsPrecisionList written;
    // Result 0 shows that the damaged bytes were replaced by something the loader accepts.
    EXPECT_EQ(written.LoadFromFile(damaged), 0);
}

// Importing a file that does not read keeps what the dialog shows; exporting asks before it
// replaces a file.
TEST_F(PrecisionDialogs, TheSystemDialogImportsAndExports)
{
    TfrmSysPrecisions dialog;
    dialog.LoadFile(WriteList("sys.prs"));
    Show(dialog);
    const QString damaged = File("damaged.prs");
    {
        QFile out(damaged);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write("<TLSTRULE><RULE");
    }
    QString asked;
    // OpenDialog takes the place of the file chooser: its return value is the chosen path, and the
    // caption and filter it receives are kept for the check below.
    dialog.OpenDialog = [&](QWidget *, const QString &Caption, const QString &, const QString &Filter) {
        asked = Caption + u'|' + Filter;
        return damaged;
    };
    QTest::mouseClick(dialog.btnOpen, Qt::LeftButton);
    EXPECT_TRUE(asked.contains(QStringLiteral("*.pbf"))) << asked.toStdString();
    // Two messages are expected for one failed import, with the import's own coming last.
    ASSERT_EQ(Messages.Texts().size(), 2);
    EXPECT_EQ(Messages.Texts().last(), QStringLiteral("读取项目精度备份文件错误。"));
    EXPECT_EQ(dialog.tcPrecisions->count(), 2);
    // QStringList::value gives an empty string when the index is out of range, so a lost tree
    // fails the comparison instead of stopping the program.
    EXPECT_EQ(Column(dialog, ValueCol).value(2), QStringLiteral("-3"));

    dialog.OpenDialog = [&](QWidget *, const QString &, const QString &, const QString &) {
        // The file is written at the moment the dialog asks for a path; its -1 sets it apart from
        // the -3 on screen.
        return WriteList("other.pbf", "-1");
    };
    Messages.Clear();
    QTest::mouseClick(dialog.btnOpen, Qt::LeftButton);
    EXPECT_TRUE(Messages.Texts().isEmpty());
    EXPECT_EQ(Column(dialog, ValueCol).value(2), QStringLiteral("-1"));

    // The target already exists with 0 for tonnes, so both keeping it and replacing it can be
    // seen.
    const QString exported = WriteList("exported.prs", "0");
    dialog.SaveDialog = [&](QWidget *, const QString &, const QString &, const QString &) { return exported; };
    TypeValue(dialog, 2, QStringLiteral("-5"));
    Messages.Clear();
    Messages.Answer({mrNo});
    QTest::mouseClick(dialog.btnSaveAs, Qt::LeftButton);
    EXPECT_EQ(Messages.Texts(), QStringList{"相同名称的精度文件已存在，是否覆盖?"});
    TQsPrecisionList file;
    ASSERT_EQ(file.LoadFromFile(exported), 0);
    EXPECT_EQ(Tonnes(file), 0);
    Messages.Clear();
    // The answers are used in order: yes to replacing the file, then OK to the success message.
    Messages.Answer({mrYes, mrOk});
    QTest::mouseClick(dialog.btnSaveAs, Qt::LeftButton);
    EXPECT_EQ(Messages.Texts(), (QStringList{"相同名称的精度文件已存在，是否覆盖?", "导出成功！"}));
    // The same list object is loaded a second time, and the change from 0 to -5 proves that the
    // file was replaced.
    ASSERT_EQ(file.LoadFromFile(exported), 0);
    EXPECT_EQ(Tonnes(file), -5);
}

// Tonnes have -4 in the project and -3 in the system file, and the import below brings 1, so one
// number shows whose rules are in force.
class ProjectPrecisionDialog : public PrecisionDialogs
{
protected:
    void SetUp() override
    {
        FillList(Project, "-4");
        Dialog.SetSystemFile(WriteList("Precision.prs", "-3"));
        // The dialog gets a pointer to Project, and the tests read changes through that same list.
        Dialog.SetPrecisionList(&Project);
        Show(Dialog);
    }

    // Declared before Dialog, so it is destroyed after the dialog that points to it.
    TQsPrecisionList Project;
    TfrmModiPrecisions Dialog;
};

// "取消" after "恢复默认精度" and an import gives the project back the rules it had.
TEST_F(ProjectPrecisionDialog, CancelAfterRestoreUndoesIt)
{
    // Starting on the second tab lets the test see that restoring does not jump back to the first.
    ClickTab(Dialog, 1);
    Messages.Answer({mrYes});
    QTest::mouseClick(Dialog.btnRestore, Qt::LeftButton);
    EXPECT_EQ(Messages.Texts(), QStringList{"更新为当前系统默认精度规则, 是否确定?"});
    EXPECT_EQ(Dialog.tcPrecisions->currentIndex(), 1) << "the tab of the same index";
    ClickTab(Dialog, 0);
    EXPECT_EQ(Column(Dialog, ValueCol).value(2), QStringLiteral("-3"));
    // Restoring changes the project's list at once, without waiting for OK; cancelling therefore
    // has to undo it.
    EXPECT_EQ(Tonnes(Project), -3);

    Dialog.OpenDialog = [&](QWidget *, const QString &Caption, const QString &, const QString &) {
        EXPECT_EQ(Caption, QStringLiteral("导入精度文件"));
        return WriteList("imported.prs", "1");
    };
    Messages.Clear();
    Messages.Answer({mrYes});
    QTest::mouseClick(Dialog.btnImport, Qt::LeftButton);
    EXPECT_EQ(Messages.Texts(), QStringList{"确定要导入指定的项目精度文件吗！"});
    // The import also takes effect at once, replacing the restored -3.
    EXPECT_EQ(Tonnes(Project), 1);

    Messages.Clear();
    Messages.Answer({mrYes});
    QTest::mouseClick(Dialog.btnCancel, Qt::LeftButton);
    EXPECT_EQ(Dialog.result(), int(mrCancel));
    EXPECT_FALSE(Dialog.isVisible());
    // Cancel goes back past both steps, from 1 to the -4 of SetUp, and not merely to the restored
    // -3.
    EXPECT_EQ(Tonnes(Project), -4);
    ASSERT_EQ(Project.Count(), 2);
    EXPECT_EQ(Project.GetItem(1)->GetRule()->GetValue(), QStringLiteral("-1"));
}

// "确定" writes the edits into the project's rules; export writes them into the rules as
// well as into the file.
TEST_F(ProjectPrecisionDialog, OkAndExportWriteIntoTheProjectsRules)
{
    const QString exported = File("out.prs");
    Dialog.SaveDialog = [&](QWidget *, const QString &Caption, const QString &, const QString &Filter) {
        EXPECT_EQ(Caption, QStringLiteral("导出精度文件"));
        EXPECT_TRUE(Filter.contains(QStringLiteral("系统精度备份文件"))) << Filter.toStdString();
        return exported;
    };
    // Data row 3 is the fallback for units without a leaf, which is why the checks ask for "m".
    TypeValue(Dialog, 3, QStringLiteral("0"));
    EXPECT_EQ(Project.DecideDigits(Qty, SubItem, QStringLiteral("m")), -2) << "nothing before OK or export";
    // One answer is enough: the target does not exist yet, so there is no question about replacing
    // it.
    Messages.Answer({mrOk});
    QTest::mouseClick(Dialog.btnExport, Qt::LeftButton);
    EXPECT_EQ(Messages.Texts(), QStringList{"导出成功！"});
    // The export has already put the 0 into the project's list, although OK has not been pressed.
    EXPECT_EQ(Project.DecideDigits(Qty, SubItem, QStringLiteral("m")), 0);
    TQsPrecisionList file;
    ASSERT_EQ(file.LoadFromFile(exported), 0);
    EXPECT_EQ(file.DecideDigits(Qty, SubItem, QStringLiteral("m")), 0);

    // An edit made after the export still has to reach the project through OK.
    TypeValue(Dialog, 2, QStringLiteral("-1"));
    QTest::mouseClick(Dialog.btnOK, Qt::LeftButton);
    EXPECT_EQ(Dialog.result(), int(mrYes));
    EXPECT_EQ(Tonnes(Project), -1);
}

// A project without rules of its own (the shipped sample is one) rounds every quantity to
// hundredths, whatever the system file says: the dialog says so, and that the system's rules
// are a click away. Esc leaves the project without rules; "恢复默认精度" shows the system's
// rules as the project's, and "确定" keeps them with the edit made.
TEST_F(PrecisionDialogs, AProjectWithoutRulesIsToldWhatIsInForceAndWhereRulesComeFrom)
{
    // The adjacent literals join into one string, and the label must match it in full.
    const QString none = QStringLiteral("本工程没有精度规则：所有工程量保留2位小数，“系统精度设置”中的规则不用于本工程。"
                                        "按“恢复默认精度”改用系统默认精度规则。");
    const QString own = QStringLiteral("本工程的精度规则，随工程文件保存（新建工程时取自“系统精度设置”）。");
    const QString system = WriteList("Precision.prs", "-3");
    TQsPrecisionList project;
    // With no rules the list answers -2, while the system file says -3, so the two cannot be
    // confused.
    ASSERT_EQ(project.DecideDigits(Qty, SubItem, QStringLiteral("t")), -2);
    {
        // The inner block destroys this dialog before a second one is opened on the same list.
        TfrmModiPrecisions dialog;
        dialog.SetSystemFile(system);
        dialog.SetPrecisionList(&project);
        Show(dialog);
        EXPECT_EQ(dialog.lblSource->text(), none);
        EXPECT_TRUE(dialog.lblSource->isVisible());
        EXPECT_EQ(dialog.tcPrecisions->count(), 0);
        EXPECT_FALSE(dialog.cgPrecisions->isVisible());
        // The line stands where the rules would, not above an empty half of the dialog.
        QCoreApplication::processEvents();
        EXPECT_GT(dialog.lblSource->height(), dialog.height() / 2);
        // Finds where the text is really drawn by scanning the rendered label for pixels darker
        // than mid-grey. With top starting at the height and bottom at -1, a label without dark
        // pixels fails the assertion below.
        const QImage shown = dialog.lblSource->grab().toImage();
        int top = shown.height(), bottom = -1;
        for (int y = 0; y < shown.height(); ++y)
            for (int x = 0; x < shown.width(); ++x)
                if (qGray(shown.pixel(x, y)) < 128) {
                    top = std::min(top, y);
                    bottom = std::max(bottom, y);
                }
        ASSERT_GE(bottom, top);
        // The middle of the text may lie an eighth of the height off centre: in a label 200 high,
        // text on rows 90 to 110 has its middle at 100, and 75 to 125 is allowed.
        EXPECT_NEAR((top + bottom) / 2.0, shown.height() / 2.0, shown.height() / 8.0);
        Messages.Answer({mrYes});
        // Esc is expected to end with mrCancel, the same result as the cancel button; the yes is
        // queued beforehand.
        QTest::keyClick(&dialog, Qt::Key_Escape);
        EXPECT_EQ(dialog.result(), int(mrCancel));
        EXPECT_FALSE(dialog.isVisible());
    }
    EXPECT_EQ(project.Count(), 0);

    TfrmModiPrecisions dialog;
    dialog.SetSystemFile(system);
    dialog.SetPrecisionList(&project);
    Show(dialog);
    Messages.Clear();
    Messages.Answer({mrYes});
    QTest::mouseClick(dialog.btnRestore, Qt::LeftButton);
    EXPECT_EQ(Messages.Texts(), QStringList{"更新为当前系统默认精度规则, 是否确定?"});
    EXPECT_EQ(dialog.lblSource->text(), own);
    EXPECT_EQ(dialog.tcPrecisions->count(), 2);
    EXPECT_TRUE(dialog.cgPrecisions->isVisible());
    // Pending events are handled first, so that the heights are measured after the grid has come
    // back into the layout.
    QCoreApplication::processEvents();
    EXPECT_LT(dialog.lblSource->height(), dialog.cgPrecisions->height() / 2);
    EXPECT_EQ(Column(dialog, ValueCol).value(2), QStringLiteral("-3"));
    TypeValue(dialog, 2, QStringLiteral("-1"));
    QTest::mouseClick(dialog.btnOK, Qt::LeftButton);
    EXPECT_EQ(dialog.result(), int(mrYes));
    ASSERT_EQ(project.Count(), 2);
    // The typed -1 is neither the system's -3 nor the -2 of a project without rules, so it can
    // only come from the edit.
    EXPECT_EQ(Tonnes(project), -1);
    EXPECT_EQ(project.DecideDigits(Qty, SubItem, QStringLiteral("m")), -2);
}

// Importing a file that is not there, or one that does not read, leaves the rules alone.
TEST_F(ProjectPrecisionDialog, ImportRefusesWhatItCannotRead)
{
    const QString damaged = File("damaged.prs");
    {
        QFile out(damaged);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write("not a precision file");
    }
    // A missing file is refused without a question, so it needs no answer; the damaged one is
    // confirmed with yes first and fails on reading.
    const struct
    {
        const char *Name;
        QString File;
        QList<int> Answers;
        QString Last;
    } Cases[] = {
        {"missing", File("missing.prs"), {}, QStringLiteral("指定的项目精度文件不存在！")},
        {"damaged", damaged, {mrYes}, QStringLiteral("读取项目精度文件失败！")},
    };
    // Both cases run on the same dialog and project, so a change left by the first would show in
    // the second.
    for (const auto &c : Cases) {
        SCOPED_TRACE(c.Name);
        Messages.Clear();
        for (int answer : c.Answers)
            Messages.Answer({answer});
        Dialog.OpenDialog = [&](QWidget *, const QString &, const QString &, const QString &) { return c.File; };
        QTest::mouseClick(Dialog.btnImport, Qt::LeftButton);
        ASSERT_FALSE(Messages.Texts().isEmpty());
        // Only the last message is compared, because the damaged case raises its question before
        // the failure.
        EXPECT_EQ(Messages.Texts().last(), c.Last);
        // Still the project's own -4, though yes was given in the damaged case: the old rules
        // remain when reading fails.
        EXPECT_EQ(Tonnes(Project), -4);
        EXPECT_EQ(Dialog.tcPrecisions->count(), 2);
    }
}

} // namespace
