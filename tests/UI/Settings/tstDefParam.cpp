/*
 * Drives the settings dialog with mouse and key events and compares three places where a setting
 * lives: the grid cell, the dialog's copy and the file on disk. The fixture writes a settings file
 * into a temporary folder and fills the global option list; Open then loads that file into a new
 * dialog, so it has to run before a helper that uses the grid. A typed value goes from the
 * in-place editor through the checks into the dialog's copy, which Held reads, and a click on
 * btnOK carries the copy to the file, which Stored reads back. Message texts are recorded by a
 * scripted service and compared as lists.
 */
#include "fmDefParam.h"

#include "CorvexGrid.h"
#include "tstQsModalDriver.h"
#include "unBusiEnvInitial.h"
#include "unMessageService.h"
#include "unOptionList.h"
#include "unQsStbFile.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Column 0 holds the row number and column 1 the caption; neither can be edited.
constexpr int ValueCol = 2;

// One record of the SYSDEF set. The members stand in the order of the fields that AddSet declares,
// because AddRecord takes the four texts by position.
struct TRecord
{
    const char *Key;
    const char *Caption;
    QString Value;
    // Chooses the control of the value cell: the tests expect a check box for 2, an ellipsis
    // button for 3, a drop-down for 4, a date control for 5, the automatic style for 1 and no
    // button for an empty text.
    const char *GridType;
};

// The settings, in their rows: the first row is a check box, as a row of its kind.
const TRecord SysDefRecords[] = {
    {"AutoBackUp", "定时自动备份工程", "否", "2"},
    {"AutoSaveInterval", "自动保存时间间隔(分钟)", "10", "1"},
    {"AutoBackUpInterval", "自动备份时间间隔(分钟)", "30", "1"},
    {"AutoBackUpCount", "自动备份副本数量", "5", "1"},
    {"AutoBackUpDirectory", "自动备份目录", "", "3"},
    {"DefSavePath", "默认保存路径", "", "1"},
    {"RememberColWidth", "记住列宽", "是", "2"},
    {"DefQDDE", "默认清单定额库", "13清单定额库", "4"},
    {"DefBzType", "默认编制类型", "招标控制价", "4"},
    {"DefSkinFileName", "皮肤文件", "", "3"},
    {"BzDate", "编制日期", "2024-01-02", "5"},
    {"Remark", "备注", "", ""},
};

// The settings dialog over a settings file of the test's own, with the option lists the
// drop-downs read.
class SettingsDialog : public ::testing::Test
{
protected:
    // Runs once for the whole suite, while SetUp runs again before each test.
    static void SetUpTestSuite() { InitBusiUnits(); }

    void SetUp() override
    {
        File = Dir.filePath(QStringLiteral("Tabulum2009.stb"));
        TQsStbFile table;
        table.SetCaption(QStringLiteral("系统默认参数"));
        TQsStbRecordSet *set = AddSet(table, "SYSDEF", "系统参数");
        for (const TRecord &r : SysDefRecords)
            set->AddRecord({QString::fromUtf8(r.Key), QString::fromUtf8(r.Caption), r.Value, QString::fromUtf8(r.GridType)});
        // This set is hidden as a whole. It must still get a page, with its tab out of sight, and
        // of its two records just ShowIndex is expected to get a row.
        TQsStbRecordSet *hidden = AddSet(table, "Idx", "序号列");
        hidden->SetVisible(false);
        hidden->AddRecord({QStringLiteral("ShowIndex"), QStringLiteral("显示子目序号"), QStringLiteral("是"), QStringLiteral("2")});
        hidden->AddRecord({QStringLiteral("EnabledUpdateCheck"), QStringLiteral("检查更新"), QStringLiteral("是"), QStringLiteral("2")});
        // A fatal failure here ends SetUp and keeps the test body from running, so no test goes on
        // without its file.
        ASSERT_EQ(table.SaveToFile(File), 0);

        CreateGlobalOptionList();
        // The choices for DefQDDE. The stored value is the second of the three, which leaves a
        // neighbour on either side for the arrow keys to reach.
        TOption *libraries = GlobalOptionList->CreateOption(QStringLiteral("清单定额库"));
        libraries->AddItem(QStringLiteral("1"), QStringLiteral("08清单定额库"));
        libraries->AddItem(QStringLiteral("2"), QStringLiteral("13清单定额库"));
        libraries->AddItem(QStringLiteral("3"), QStringLiteral("18清单定额库"));
        TOption *kinds = GlobalOptionList->CreateOption(QStringLiteral("编制类型"));
        // 25 items are more than the 20 rows a list shows at a time, so the size of the list and
        // the row limit can be told apart.
        for (int i = 0; i < 25; ++i)
            kinds->AddItem(QString::number(i + 1), QStringLiteral("类型%1").arg(i + 1));
    }
    void TearDown() override
    {
        // The dialog goes first, since its drop-downs read the option list freed on the next line.
        Dialog.reset();
        FreeGlobalOptionList();
        // A test may leave the file read-only. It is made writable again before Dir removes the
        // folder, which happens later, when the fixture is destroyed.
        QFile::setPermissions(File, QFile::ReadOwner | QFile::WriteOwner);
    }

    // Adds an empty set with the four fields of a settings record. The caller fills it through the
    // returned pointer, which is used while Table is alive and is not deleted here.
    static TQsStbRecordSet *AddSet(TQsStbFile &Table, const char *Name, const char *Caption)
    {
        TQsStbRecordSet *set = Table.AddRecordSet(QString::fromLatin1(Name));
        set->SetCaption(QString::fromUtf8(Caption));
        set->SetInverted(true);
        set->AddField(QStringLiteral("PropName"), true, false);
        set->AddField(QStringLiteral("Caption"), false, true);
        set->AddField(QStringLiteral("Value"), false, true);
        set->AddField(QStringLiteral("GridType"), false, true);
        return set;
    }

    // The assertions leave this helper, not the test that called it: after a failure the test is
    // marked as failed but goes on with its next line.
    void Open()
    {
        Dialog = std::make_unique<TfrmDefParam>();
        ASSERT_TRUE(Dialog->LoadSettings(File));
        Dialog->show();
        Dialog->activateWindow();
        // Keyboard focus belongs to the active window, so without this wait the focus checks and
        // key events could run too early.
        ASSERT_TRUE(QTest::qWaitForWindowActive(Dialog.get()));
    }

    // Page 0 is the SYSDEF set, because SetUp adds that set first.
    TCorvexGrid *Grid() { return Dialog->PageGrid(0); }
    // Gives -1 for a key that has no row, so a caller has to check the result before it uses it as
    // a row.
    int RowOf(const char *Key) { return Dialog->RowOfKey(0, QString::fromLatin1(Key)); }
    // The value in the dialog's copy.
    QString Held(const char *Key)
    {
        QVariant value;
        Dialog->Settings()->FindRecordSet(QStringLiteral("SYSDEF"))->GetPropValue(QString::fromLatin1(Key), value);
        return value.toString();
    }
    // The value in the file on disk.
    QString Stored(const char *Key)
    {
        // A new table is read on each call, so the answer cannot come from what the dialog holds.
        // The load is checked with EXPECT because a fatal assertion cannot be used in a function
        // that returns a value.
        TQsStbFile table;
        EXPECT_EQ(table.LoadFromFile(File), 0);
        QVariant value;
        table.FindRecordSet(QStringLiteral("SYSDEF"))->GetPropValue(QString::fromLatin1(Key), value);
        return value.toString();
    }
    void ClickValue(const char *Key)
    {
        ASSERT_GE(RowOf(Key), 0) << Key;
        // The mouse event goes to the viewport, the widget in which the cells are drawn, and the
        // centre of the cell is given in its coordinates.
        QTest::mouseClick(Grid()->viewport(), Qt::LeftButton, {}, Grid()->CellRect(ValueCol, RowOf(Key)).center());
    }
    // Selects the cell with a click and opens its editor with F2. A failure to open is recorded
    // here but does not stop the test, so callers check the pointer before they use it.
    TCorvexGridInplaceEdit *OpenEditor(const char *Key)
    {
        ClickValue(Key);
        QTest::keyClick(Grid(), Qt::Key_F2);
        EXPECT_TRUE(Grid()->EditorMode());
        return Grid()->InplaceEditor();
    }
    // Clicks the value cell, opens its editor, clears it, types Text and Enter.
    void TypeValue(const char *Key, const QString &Text)
    {
        TCorvexGridInplaceEdit *editor = OpenEditor(Key);
        ASSERT_NE(editor, nullptr);
        editor->selectAll();
        QTest::keyClick(editor, Qt::Key_Delete);
        QsTest::TypeText(editor, Text);
        QTest::keyClick(editor, Qt::Key_Return);
        // Return hands the text over. Closing the editor afterwards brings the grid to the same
        // state whether the text was accepted or refused, ready for the next cell.
        Grid()->SetEditorMode(false);
    }

    // Deletes its folder when destroyed. As members are destroyed in reverse order, this one,
    // declared first, outlives the dialog.
    QTemporaryDir Dir;
    QString File;
    // Records the texts of the messages and hands out the replies queued with Answer, so a
    // question needs nobody at the screen.
    TScriptedMessageService Messages;
    std::unique_ptr<TfrmDefParam> Dialog;
};

TEST_F(SettingsDialog, ShowsOnePagePerRecordSetWithTheControlEachRowNames)
{
    Open();
    EXPECT_EQ(Dialog->windowTitle(), QStringLiteral("系统默认参数维护"));
    ASSERT_EQ(Dialog->pcMain->count(), 2);
    EXPECT_EQ(Dialog->pcMain->tabText(0), QStringLiteral("系统参数"));
    EXPECT_TRUE(Dialog->pcMain->isTabVisible(0));
    EXPECT_EQ(Dialog->pcMain->tabText(1), QStringLiteral("序号列"));
    EXPECT_FALSE(Dialog->pcMain->isTabVisible(1));

    // Every record but the two kept out of sight, numbered from 1.
    QStringList keys;
    for (int row = Grid()->FixedRows(); row < Grid()->RowCount(); ++row) {
        keys << Dialog->KeyOfRow(0, row);
        // The header rows are not counted: with one fixed row, row 1 shows 1 - 1 + 1 = 1 and row 2
        // shows 2.
        EXPECT_EQ(Grid()->GetCellText(0, row), QString::number(row - Grid()->FixedRows() + 1));
        EXPECT_FALSE(Grid()->GetCellCanEdit(0, row));
        EXPECT_FALSE(Grid()->GetCellCanEdit(1, row));
    }
    QStringList expected;
    // Key is a plain char pointer; the view makes the comparison look at the characters instead of
    // the addresses.
    for (const TRecord &r : SysDefRecords)
        if (QByteArrayView(r.Key) != "RememberColWidth")
            expected << QString::fromLatin1(r.Key);
    EXPECT_EQ(keys, expected);
    // ShowIndex lands directly below the header of its page, while EnabledUpdateCheck has no row
    // and is reported as -1.
    EXPECT_EQ(Dialog->RowOfKey(1, QStringLiteral("ShowIndex")), Dialog->PageGrid(1)->FixedRows());
    EXPECT_EQ(Dialog->RowOfKey(1, QStringLiteral("EnabledUpdateCheck")), -1);
    EXPECT_EQ(Grid()->GetCellText(1, RowOf("AutoSaveInterval")), QStringLiteral("自动保存时间间隔(分钟)"));
    EXPECT_EQ(Grid()->GetCellText(ValueCol, RowOf("DefQDDE")), QStringLiteral("13清单定额库"));

    // The first row too takes its record's control.
    const std::pair<const char *, TCorvexButtonStyle> styles[] = {
        {"AutoBackUp", cgbsCheckBox},     {"AutoSaveInterval", cgbsAuto}, {"AutoBackUpDirectory", cgbsEllipsis},
        {"DefQDDE", cgbsDropDown},        {"BzDate", cgbsDateTime},       {"Remark", cgbsNone},
    };
    for (const auto &[key, style] : styles)
        EXPECT_EQ(Grid()->GetCellButtonStyle(ValueCol, RowOf(key)), style) << key;
    // Read-only means that the text cannot be typed, though a list or a folder browser may still
    // change it. DefBzType below has the same GridType as DefQDDE and yet takes typing, so the
    // control alone does not decide this.
    for (const char *key : {"DefQDDE", "AutoBackUpDirectory"})
        EXPECT_TRUE(Grid()->GetCellReadOnly(ValueCol, RowOf(key))) << key;
    for (const char *key : {"AutoSaveInterval", "DefSavePath", "DefBzType"})
        EXPECT_FALSE(Grid()->GetCellReadOnly(ValueCol, RowOf(key))) << key;
}

// Keyboard first: as the dialog opens, the keys go to the values of the page shown, with no
// click to put them there; so they do after another page is chosen.
TEST_F(SettingsDialog, KeysGoToTheValuesAsTheDialogOpens)
{
    Open();
    ASSERT_EQ(QApplication::focusWidget(), Grid());
    // The dialog opens on the first row, AutoBackUp, so one Down reaches AutoSaveInterval.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
    ASSERT_EQ(Dialog->KeyOfRow(0, Grid()->Row()), QStringLiteral("AutoSaveInterval"));
    // No F2 comes before the digit: typing on the selected cell has to open the editor and replace
    // the stored 10, which gives 7 and not 107. The focus widget is asked for again before each
    // key, because the editor may have taken the focus from the grid.
    QsTest::TypeText(QApplication::focusWidget(), QStringLiteral("7"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_EQ(Held("AutoSaveInterval"), QStringLiteral("7"));

    // The second page starts with its tab hidden, so the tab is shown before the page is chosen.
    Dialog->pcMain->setTabVisible(1, true);
    Dialog->pcMain->setCurrentIndex(1);
    EXPECT_EQ(QApplication::focusWidget(), Dialog->PageGrid(1));
}

// The cases run in order in one dialog, and a refused number leaves what an earlier case stored.
// For example, -1 for the save interval is expected to leave 0, because the case "save interval 0
// is off" put 0 there; moving a case can change the expected values of those after it.
TEST_F(SettingsDialog, NumbersAreCheckedBeforeTheyAreStored)
{
    struct TCase
    {
        const char *Name;
        const char *Key;
        // Sent with its blanks. The number rows drop them, so " 30 " is held as "30", while the
        // free text of Remark keeps them.
        QString Typed;
        QString Held;      // the value afterwards
        QString Message;   // the refusal, empty when accepted
    } Cases[] = {
        {"backup interval with blanks", "AutoBackUpInterval", " 30 ", "30", ""},
        {"backup interval 0", "AutoBackUpInterval", "0", "30", "自动备份时间间隔须在1-10000分钟之间。"},
        {"backup interval 10001", "AutoBackUpInterval", "10001", "30", "自动备份时间间隔须在1-10000分钟之间。"},
        {"backup interval 1.5", "AutoBackUpInterval", "1.5", "30", "自动备份时间间隔必须为整数。"},
        {"backup interval 10000", "AutoBackUpInterval", "10000", "10000", ""},
        {"save interval with blanks", "AutoSaveInterval", " 30 ", "30", ""},
        {"save interval 0 is off", "AutoSaveInterval", "0", "0", ""},
        {"save interval 10001", "AutoSaveInterval", "10001", "0", "自动保存时间间隔须在0-10000分钟之间。"},
        {"save interval 1.5", "AutoSaveInterval", "1.5", "0", "自动保存时间间隔必须为整数。"},
        {"save interval -1", "AutoSaveInterval", "-1", "0", "自动保存时间间隔须在0-10000分钟之间。"},
        {"backup count 10", "AutoBackUpCount", "10", "10", ""},
        {"backup count 11", "AutoBackUpCount", "11", "10", "自动备份副本数量须是1-10之间的整数。"},
        {"backup count text", "AutoBackUpCount", "五", "10", "自动备份副本数量须是1-10之间的整数。"},
        {"free text", "Remark", " 说明 ", " 说明 ", ""},
    };
    Open();
    for (const TCase &Case : Cases) {
        SCOPED_TRACE(Case.Name);
        // Without this, the messages of the cases before would be compared again.
        Messages.Clear();
        TypeValue(Case.Key, Case.Typed);
        EXPECT_EQ(Messages.Texts(), Case.Message.isEmpty() ? QStringList() : QStringList{Case.Message});
        EXPECT_EQ(Held(Case.Key), Case.Held);
        // The cell has to agree with the dialog's copy, so a refused text must disappear from the
        // grid as well.
        EXPECT_EQ(Grid()->GetCellText(ValueCol, RowOf(Case.Key)), Case.Held);
    }
    // Nothing reached the file before "确定"; then the accepted values did.
    EXPECT_EQ(Stored("AutoBackUpInterval"), QStringLiteral("30"));
    QTest::mouseClick(Dialog->btnOK, Qt::LeftButton);
    EXPECT_EQ(Dialog->result(), QDialog::Accepted);
    EXPECT_EQ(Stored("AutoBackUpInterval"), QStringLiteral("10000"));
    EXPECT_EQ(Stored("AutoSaveInterval"), QStringLiteral("0"));
    EXPECT_EQ(Stored("AutoBackUpCount"), QStringLiteral("10"));
    // The hidden keys stay as they were.
    EXPECT_EQ(Stored("RememberColWidth"), QStringLiteral("是"));
}

TEST_F(SettingsDialog, ListsButtonsAndChecksChooseTheValues)
{
    const QString folder = Dir.filePath(QStringLiteral("备份"));
    ASSERT_TRUE(QDir().mkpath(folder));
    Open();
    QStringList asked;
    // Stands in for the folder browser: notes the title and the start folder and returns at once.
    // It refers to locals of this test, so it must not be called after the test body ends.
    Dialog->ChooseFolder = [&](QWidget *, const QString &Title, const QString &Start) {
        asked << Title + u'|' + Start;
        return folder;
    };

    // A read-only row takes no typing, only its list.
    TCorvexGridInplaceEdit *editor = OpenEditor("DefQDDE");
    ASSERT_NE(editor, nullptr);
    QsTest::TypeText(editor, QStringLiteral("乱码"));
    // Alt+Down opens the list from the keyboard. The text typed just before must leave no trace in
    // the value checked below.
    QTest::keyClick(editor, Qt::Key_Down, Qt::AltModifier);
    ASSERT_TRUE(editor->ListVisible());
    QStringList items;
    for (int i = 0; i < editor->PickList()->count(); ++i)
        items << editor->PickList()->item(i)->text();
    EXPECT_EQ(items, QStringList({"08清单定额库", "13清单定额库", "18清单定额库"}));
    // The list starts at the stored second item, so one Down selects the third.
    QTest::keyClick(editor->PickList(), Qt::Key_Down);
    QTest::keyClick(editor, Qt::Key_Return);
    Grid()->SetEditorMode(false);
    EXPECT_EQ(Held("DefQDDE"), QStringLiteral("18清单定额库"));

    // A long option shows at most 20 rows at a time.
    quint32 rows = 0;
    QStringList kinds;
    // Asks the grid's handler directly, which gives the options and the row limit without opening
    // a list on the screen.
    Grid()->OnPickListGetOption(Grid(), ValueCol, RowOf("DefBzType"), QStringLiteral("Value"), kinds, rows);
    EXPECT_EQ(kinds.size(), 25);
    EXPECT_EQ(rows, 20u);

    // The folder comes from the browser (Ctrl+Enter is the button's key).
    editor = OpenEditor("AutoBackUpDirectory");
    ASSERT_NE(editor, nullptr);
    QTest::keyClick(editor, Qt::Key_Return, Qt::ControlModifier);
    QTest::keyClick(editor, Qt::Key_Return);
    Grid()->SetEditorMode(false);
    // A single entry shows that the browser was opened once. The part after the bar is the start
    // folder, empty here like the stored directory.
    EXPECT_EQ(asked, QStringList{QStringLiteral("选择默认保存路径|")});
    EXPECT_EQ(Held("AutoBackUpDirectory"), folder);

    // The check box answers the space bar.
    editor = OpenEditor("AutoBackUp");
    ASSERT_NE(editor, nullptr);
    QTest::keyClick(editor, Qt::Key_Space);
    QTest::keyClick(editor, Qt::Key_Return);
    Grid()->SetEditorMode(false);
    // SetUp stored "否", so one press of the space bar turns it into "是".
    EXPECT_EQ(Held("AutoBackUp"), QStringLiteral("是"));
    EXPECT_TRUE(Messages.Texts().isEmpty()) << Messages.Texts().join(u'\n').toStdString();
}

TEST_F(SettingsDialog, AMissingSaveFolderIsOfferedToBeCreated)
{
    Open();
    // Neither of the two levels exists yet, so the parent folder has to be made as well.
    const QString folder = Dir.filePath(QStringLiteral("工程/二期"));
    // The reply is queued before the typing, because the question comes up while the Return key is
    // being handled.
    Messages.Answer({mrYes});
    TypeValue("DefSavePath", folder);
    EXPECT_EQ(Messages.Texts(),
              QStringList({QStringLiteral("您选择的默认保存路径不存在！是否现在创建？？"), QStringLiteral("目录创建成功！")}));
    EXPECT_TRUE(QFileInfo(folder).isDir());
    EXPECT_EQ(Held("DefSavePath"), folder);

    // No: the path is kept, nothing is made.
    const QString other = Dir.filePath(QStringLiteral("另一个"));
    Messages.Clear();
    Messages.Answer({mrNo});
    TypeValue("DefSavePath", other);
    EXPECT_EQ(Messages.Texts(), QStringList{QStringLiteral("您选择的默认保存路径不存在！是否现在创建？？")});
    EXPECT_FALSE(QFileInfo::exists(other));
    EXPECT_EQ(Held("DefSavePath"), other);
}

// A settings file that cannot be written says so; the dialog stays with every change, and
// "确定" once the file can be written saves them.
TEST_F(SettingsDialog, AReadOnlyFileKeepsTheDialogAndItsChanges)
{
    Open();
    TypeValue("AutoBackUpInterval", QStringLiteral("45"));
    // The write permission is taken away after the file was loaded and the value changed, so what
    // fails is the save.
    ASSERT_TRUE(QFile::setPermissions(File, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
    // The lambda limits the life of its QFile, so the test holds no open handle when the dialog
    // tries to save.
    const QByteArray before = [&] { QFile f(File); f.open(QIODevice::ReadOnly); return f.readAll(); }();
    QTest::mouseClick(Dialog->btnOK, Qt::LeftButton);
    EXPECT_EQ(Messages.Texts(), QStringList{QStringLiteral("文件“%1”是只读的，设置没有保存！").arg(File)});
    EXPECT_TRUE(Dialog->isVisible());
    EXPECT_EQ(Held("AutoBackUpInterval"), QStringLiteral("45"));
    QFile f(File);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), before);
    f.close();

    ASSERT_TRUE(QFile::setPermissions(File, QFile::ReadOwner | QFile::WriteOwner));
    QTest::mouseClick(Dialog->btnOK, Qt::LeftButton);
    EXPECT_FALSE(Dialog->isVisible());
    EXPECT_EQ(Dialog->result(), QDialog::Accepted);
    EXPECT_EQ(Stored("AutoBackUpInterval"), QStringLiteral("45"));
}

// "确定" while a wrong number is still being typed: the number is refused and the dialog
// stays, with nothing written; the next "确定" saves the rest.
TEST_F(SettingsDialog, ANumberRefusedByOKKeepsTheDialog)
{
    Open();
    // An accepted change made first shows that the refusal holds back the whole save: the copy has
    // 7 while the file keeps 5.
    TypeValue("AutoBackUpCount", QStringLiteral("7"));
    TCorvexGridInplaceEdit *editor = OpenEditor("AutoBackUpInterval");
    ASSERT_NE(editor, nullptr);
    editor->selectAll();
    QsTest::TypeText(editor, QStringLiteral("1.5"));
    // No Return is sent; the click itself has to make the open editor hand over its text to be
    // checked.
    QTest::mouseClick(Dialog->btnOK, Qt::LeftButton);
    EXPECT_EQ(Messages.Texts(), QStringList{QStringLiteral("自动备份时间间隔必须为整数。")});
    EXPECT_TRUE(Dialog->isVisible());
    EXPECT_EQ(Stored("AutoBackUpCount"), QStringLiteral("5"));
    EXPECT_EQ(Held("AutoBackUpInterval"), QStringLiteral("30"));
    // The refused text is gone and the interval is back at 30, so this click meets nothing to
    // refuse.
    QTest::mouseClick(Dialog->btnOK, Qt::LeftButton);
    EXPECT_FALSE(Dialog->isVisible());
    EXPECT_EQ(Stored("AutoBackUpCount"), QStringLiteral("7"));
    EXPECT_EQ(Stored("AutoBackUpInterval"), QStringLiteral("30"));
}

TEST_F(SettingsDialog, CancelLeavesTheFileAsItWas)
{
    QFile f(File);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray before = f.readAll();
    f.close();
    Open();
    TypeValue("AutoBackUpInterval", QStringLiteral("45"));
    // TypeValue has closed the editor, so Escape is sent to the dialog and rejects it instead of
    // ending an edit.
    QTest::keyClick(Dialog.get(), Qt::Key_Escape);
    EXPECT_EQ(Dialog->result(), QDialog::Rejected);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), before);
}

TEST_F(SettingsDialog, AMissingOrDamagedFileOpensNoDialog)
{
    const QString missing = Dir.filePath(QStringLiteral("没有.stb"));
    const QString damaged = Dir.filePath(QStringLiteral("坏的.stb"));
    QFile f(damaged);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The two elements are opened but not closed, so the text is not well-formed XML.
    f.write("<?xml version=\"1.0\"?><系统默认参数><SYSDEF>");
    f.close();
    const std::pair<QString, QString> cases[] = {
        {missing, QStringLiteral("找不到") + missing + QStringLiteral("文件！无法进入维护界面。")},
        {damaged, QStringLiteral("读取") + damaged + QStringLiteral("文件失败！无法进入维护界面。")},
    };
    for (const auto &[path, message] : cases) {
        Messages.Clear();
        // Open cannot serve here, as it asserts that loading succeeds. Each path gets a new
        // dialog, so the page count of 0 is not affected by the case before.
        TfrmDefParam dialog;
        EXPECT_FALSE(dialog.LoadSettings(path));
        EXPECT_EQ(Messages.Texts(), QStringList{message});
        EXPECT_EQ(dialog.PageCount(), 0);
    }
}

} // namespace
