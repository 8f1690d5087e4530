// The sheet template windows on a template library of the test's own: the new-folder, save
// and load dialogs and the manager, driven through their widgets; the templates we ship
// load into a sheet and calculate.

#include "fmInputBoxes.h"
#include "fmTableModel.h"
#include "unQsRibbon.h"
#include "fmTemplateDialogs.h"
#include "tstQsModalDriver.h"

#include "gloQsConst.h"
#include "unBusiEnvInitial.h"
#include "unCalcObj.h"
#include "qsTestSupport.h"
#include "unMessageService.h"
#include "unQsWorkBook.h"
#include "unQsWorkCellList.h"
#include "unQsWorkColList.h"
#include "unQsWorkRow.h"
#include "unQsWorkRowList.h"
#include "unQsWorkSheet.h"
#include "unQsWorkTemplate.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>

#include <gtest/gtest.h>

namespace {

// Looks at direct children alone, so nesting calls walks down the tree. A null Parent ends the
// loop at once and yields nullptr, which lets Child(Child(root, "甲"), "乙") fail as a plain null
// when 甲 is missing.
QTreeWidgetItem *Child(QTreeWidgetItem *Parent, const QString &Text)
{
    for (int i = 0; Parent && i < Parent->childCount(); ++i)
        if (Parent->child(i)->text(0) == Text)
            return Parent->child(i);
    return nullptr;
}

// Texts come in display order, so an index found in the result doubles as the row number for
// ClickRow; indexOf gives -1 for a text that is not listed.
QStringList Column(QTreeWidget *List, int Column = 0)
{
    QStringList texts;
    for (int i = 0; i < List->topLevelItemCount(); ++i)
        texts.append(List->topLevelItem(i)->text(Column));
    return texts;
}

// The click goes to the viewport because visualItemRect is in viewport coordinates. Passing
// Qt::ControlModifier adds the row to a multiple selection instead of replacing it.
void ClickRow(QTreeWidget *List, int Row, Qt::KeyboardModifiers Modifiers = Qt::NoModifier)
{
    QTreeWidgetItem *item = List->topLevelItem(Row);
    // A fatal assertion leaves just this helper; the calling test goes on with the failure
    // recorded.
    ASSERT_NE(item, nullptr);
    QTest::mouseClick(List->viewport(), Qt::LeftButton, Modifiers, List->visualItemRect(item).center());
}

// Replaces the content through key events, so the box's own key handling takes part. Deleting
// first empties the box even if Text is empty.
void Retype(QLineEdit *Edit, const QString &Text)
{
    Edit->setFocus();
    Edit->selectAll();
    QTest::keyClick(Edit, Qt::Key_Delete);
    QsTest::TypeText(Edit, Text);
}

// Gives a test its own template library by pointing the global ProgramFolder at a temporary
// directory. Windows have to be built after SetUp has run, or they would look at the real program
// folder.
class TemplateLibrary : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Dir.isValid());
        // Kept for TearDown: ProgramFolder is global, so tests that follow in the same process
        // would otherwise inherit a deleted directory.
        FOldProgramFolder = ProgramFolder;
        // Has to be set before the two folder getters below are asked. The trailing slash matters
        // because paths are made by plain concatenation.
        ProgramFolder = Dir.path() + u'/';
        Library = TQsWorkTemplate::GetTemplateFolder();
        User = TQsWorkTemplate::GetUserTemplateFolder();
        // Three templates directly in the category. With 框架梁 one level below, a recursive listing
        // shows four names and a flat one three, which is how the load dialog and the manager
        // differ.
        for (const char *name : {"墙体", "柱", "梁"})
            Write(QStringLiteral("系统模板/") + QString::fromUtf8(name) + ".wbt", Template(QString::fromUtf8(name)));
        Write(QStringLiteral("系统模板/框架/框架梁.wbt"), Template(QStringLiteral("框架梁")));
        Write(QStringLiteral("自定义模板/圈梁.wbt"), Template(QStringLiteral("圈梁")));
        // Two folders deep, for the save dialog's handling of a sub-sub-folder.
        Write(QStringLiteral("自定义模板/甲/乙/深.wbt"), Template(QStringLiteral("深")));
        // Neither a hidden file nor a file of another kind is a template.
        Write(QStringLiteral("系统模板/.隐藏梁.wbt"), Template(QStringLiteral("隐")));
        Write(QStringLiteral("系统模板/说明.txt"), "梁");
    }
    // Runs before the fixture's members are destroyed, so the temporary directory, and a derived
    // fixture's window, still exist when the global is put back.
    void TearDown() override { ProgramFolder = FOldProgramFolder; }

    // A small template of two columns, 长 and 面积 with the formula [长]*2. A sheet that took it has 2
    // columns against the default book's 7. Name is inserted unescaped, so it must not contain a
    // quotation mark, "<" or "&".
    static QByteArray Template(const QString &Name)
    {
        return QStringLiteral("<Template Name=\"%1\" ><WorkCol Code=\"长\" ID=\"1\" ColType=\"2\" Units=\"m\" Digits=\"2\">"
                              "<Expr EX=\"\" VL=\"0\" CA=\"F\"/></WorkCol><WorkCol Code=\"面积\" ID=\"2\" ColType=\"3\" "
                              "Units=\"m²\" Digits=\"2\"><Expr EX=\"[长]*2\" VL=\"0\" CA=\"F\"/></WorkCol></Template>")
            .arg(Name)
            .toUtf8();
    }
    // Relative is taken from the library root. Missing parent folders are made, an existing file
    // is overwritten, and the data is flushed when the local QFile closes on return.
    void Write(const QString &Relative, const QByteArray &Bytes) const
    {
        const QString file = Library + Relative;
        QDir().mkpath(QFileInfo(file).path());
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(Bytes);
    }
    bool Exists(const QString &Relative) const { return QFileInfo::exists(Library + Relative); }

    // Records the messages the windows raise and supplies scripted answers, so no message box
    // waits for a user. Texts pile up until Clear, which is why some tests look at last() and
    // others clear first.
    TScriptedMessageService Messages;
    QTemporaryDir Dir;
    // Both end in a slash and are used as prefixes: User + "圈梁.wbt" is the same file as Library +
    // "自定义模板/圈梁.wbt".
    QString Library, User;

private:
    QString FOldProgramFolder;
};

// ---- 新建目录 ---------------------------------------------------------------------------

TEST_F(TemplateLibrary, NewFolderDialogRefusesBadNamesAndKeepsTheBoxOpen)
{
    QDir().mkpath(User + QStringLiteral("已有"));
    struct Case
    {
        const char *Typed;
        const char *Message;
    };
    // Blanks alone count as no name and get their own message; a dot anywhere, or brackets, breaks
    // the naming rule; the last case collides with the folder made above.
    const Case cases[] = {
        {"   ", "请输入目录名！"},
        {".隐藏", "目录名称不符合规范，请重新输入！"},
        {"a.b", "目录名称不符合规范，请重新输入！"},
        {"..", "目录名称不符合规范，请重新输入！"},
        {"x[1]", "目录名称不符合规范，请重新输入！"},
        {"已有", "目录已经存在，请重新输入！"},
    };
    TfrmNewDirectory dialog;
    dialog.SetBaseFolder(User);
    dialog.show();
    // One dialog serves all the cases, so a refusal must also leave it fit for the next attempt.
    for (const Case &c : cases) {
        Messages.Clear();
        Retype(dialog.edtDirectory, QString::fromUtf8(c.Typed));
        QTest::keyClick(dialog.edtDirectory, Qt::Key_Return);
        // Comparing the whole list also proves that a single message was shown.
        EXPECT_EQ(Messages.Texts(), QStringList{QString::fromUtf8(c.Message)}) << c.Typed;
        EXPECT_TRUE(dialog.isVisible()) << c.Typed;
    }
    // The accepted name comes back without its outer blanks. Here the OK button is clicked, while
    // the refusals above went through Return.
    Retype(dialog.edtDirectory, QStringLiteral(" 基础 "));
    QTest::mouseClick(dialog.btnOK, Qt::LeftButton);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.GetDirectoryName(), QStringLiteral("基础"));
}

// ---- 保存模板 ---------------------------------------------------------------------------

TEST_F(TemplateLibrary, SaveDialogMakesAFolderAndSavesTheSheetIntoIt)
{
    TQsWorkBook book;
    book.InitDefaultBook();
    TQsWorkSheet *sheet = book.GetFirstSheet();
    sheet->SetName(QStringLiteral("基础梁"));
    // A formula the default book lacks, so that finding it in the reloaded sheet proves it went
    // through the file.
    sheet->GetWorkColList()->FindByCode(QStringLiteral("结果1"))->SetExpr(QStringLiteral("[参数1]*[参数2]"));

    // Registered before SaveSheetTemplate is called, because that call does not return until the
    // dialog closes; the handler runs while it is open.
    QsTest::WhenModal([this](QWidget *W) {
        auto *save = qobject_cast<TfrmSaveTemplate *>(W);
        ASSERT_NE(save, nullptr);
        EXPECT_EQ(save->tvTemplate->topLevelItem(0)->text(0), QStringLiteral("自定义模板"));
        EXPECT_EQ(save->tvTemplate->currentItem(), save->tvTemplate->topLevelItem(0));
        // 新建目录 from the tree's popup, answered in its own dialog.
        QsTest::WhenModal(
            [](QWidget *D) {
                auto *folder = qobject_cast<TfrmNewDirectory *>(D);
                ASSERT_NE(folder, nullptr);
                QsTest::TypeText(folder->edtDirectory, QStringLiteral("基础"));
                QTest::keyClick(folder->edtDirectory, Qt::Key_Return);
            },
            save);
        // Relies on 新建目录 being the first entry of the popup menu. trigger() returns after the
        // inner dialog has been answered, so the folder can be checked on disk right away.
        save->pmTemplate->actions().first()->trigger();
        EXPECT_TRUE(QFileInfo(User + QStringLiteral("基础")).isDir());
        ASSERT_NE(save->tvTemplate->currentItem(), nullptr);
        // The new folder has become the current one, which is why the template later lands in
        // 自定义模板/基础.
        EXPECT_EQ(save->tvTemplate->currentItem()->text(0), QStringLiteral("基础"));

        // A leading "." would hide the template; any "." is refused.
        QsTest::TypeText(save->edtName, QStringLiteral(".基础梁"));
        QTest::mouseClick(save->btnOK, Qt::LeftButton);
        EXPECT_EQ(Messages.Texts().last(), QStringLiteral("模板名称不符合规范，请重输！"));
        EXPECT_TRUE(save->isVisible());
        Retype(save->edtName, QStringLiteral("基础梁"));
        QTest::mouseClick(save->btnOK, Qt::LeftButton);
    });
    EXPECT_TRUE(SaveSheetTemplate(sheet));
    EXPECT_EQ(Messages.Texts().last(), QStringLiteral("模板\"基础梁\"保存成功！"));
    ASSERT_TRUE(Exists(QStringLiteral("自定义模板/基础/基础梁.wbt")));

    // Loading into a second, fresh book shows that the name and the formula come from the file and
    // not from the sheet that was saved.
    TQsWorkBook other;
    other.InitDefaultBook();
    TQsWorkSheet *copy = other.GetFirstSheet();
    copy->LoadTemplate(Library + QStringLiteral("自定义模板/基础/基础梁.wbt"));
    EXPECT_EQ(copy->GetName(), QStringLiteral("基础梁"));
    EXPECT_EQ(copy->GetWorkColList()->FindByCode(QStringLiteral("结果1"))->GetExpr(), QStringLiteral("[参数1]*[参数2]"));
}

// Covers two decisions taken when the name is confirmed: whether a file of that name is already
// there, and which folder the template goes to.
TEST_F(TemplateLibrary, SaveDialogAsksBeforeOverwritingAndSavesDeepFoldersIntoTheRoot)
{
    TfrmSaveTemplate dialog;
    dialog.show();
    dialog.activateWindow();
    // hasFocus() is true only in the active window, so the focus check further down depends on
    // this wait.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
    QTreeWidgetItem *root = dialog.tvTemplate->topLevelItem(0);
    ASSERT_NE(Child(Child(root, "甲"), "乙"), nullptr);

    // An existing name: No returns to the name box.
    dialog.tvTemplate->setCurrentItem(root);
    QsTest::TypeText(dialog.edtName, QStringLiteral("圈梁"));
    // Queued ahead, since the question is asked and answered inside the key click that follows.
    Messages.Answer({mrNo});
    QTest::keyClick(dialog.edtName, Qt::Key_Return);
    EXPECT_EQ(Messages.Texts(), QStringList{QStringLiteral("模板名称\"圈梁\"已经存在，是否覆盖？")});
    EXPECT_EQ(Messages.Shown().first().Kind, TMsgKind::Warning);
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_TRUE(dialog.edtName->hasFocus());

    // A sub-sub-folder saves straight into 自定义模板/.
    Messages.Clear();
    dialog.tvTemplate->setCurrentItem(Child(Child(root, "甲"), "乙"));
    Retype(dialog.edtName, QStringLiteral("  新梁 "));
    QTest::mouseClick(dialog.btnOK, Qt::LeftButton);
    // No overwrite question appears, because neither 自定义模板 nor 甲/乙 holds a 新梁.
    EXPECT_TRUE(Messages.Texts().isEmpty());
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    // The chosen folder was 甲/乙, yet the path has neither of them in it; the blanks around the
    // typed name are gone as well.
    EXPECT_EQ(dialog.GetFileName(), User + QStringLiteral("新梁.wbt"));
    EXPECT_EQ(dialog.GetTemplateName(), QStringLiteral("新梁"));
}

TEST_F(TemplateLibrary, SaveDialogRefusesAnEmptyName)
{
    TfrmSaveTemplate dialog;
    dialog.show();
    QTest::mouseClick(dialog.btnOK, Qt::LeftButton);
    EXPECT_EQ(Messages.Texts(), QStringList{QStringLiteral("请输入模板名称！")});
    EXPECT_TRUE(dialog.isVisible());
}

// ---- 选择模板 ---------------------------------------------------------------------------

TEST_F(TemplateLibrary, LoadDialogStartsOnTheSystemCategoryAndSearchesEverywhere)
{
    TfrmLoadTemplate dialog;
    dialog.show();
    ASSERT_NE(dialog.tvTemplate->currentItem(), nullptr);
    EXPECT_EQ(dialog.tvTemplate->currentItem()->text(0), QStringLiteral("系统模板"));
    // Recursive, ignoring case in the order, hidden files left out; 路径 relative to the library.
    EXPECT_EQ(Column(dialog.lvTemplate),
              QStringList({QStringLiteral("墙体"), QStringLiteral("柱"), QStringLiteral("框架梁"), QStringLiteral("梁")}))
        << Column(dialog.lvTemplate).join(',').toStdString();
    // The row is looked up by name so that the path check stays on the right template if the order
    // changes.
    const int frame = Column(dialog.lvTemplate).indexOf(QStringLiteral("框架梁"));
    EXPECT_EQ(dialog.lvTemplate->topLevelItem(frame)->text(1), QStringLiteral("系统模板/框架"));

    // OK without a row.
    QTest::mouseClick(dialog.btnOK, Qt::LeftButton);
    EXPECT_EQ(Messages.Texts(), QStringList{QStringLiteral("请选择模板！")});
    EXPECT_TRUE(dialog.isVisible());

    // An empty search is refused; "梁" finds the beams of every category and sub-category.
    Messages.Clear();
    // Return in the name box starts the search and does not act as OK, so the complaint is about
    // the missing search text and not about a missing selection.
    QTest::keyClick(dialog.edtName, Qt::Key_Return);
    EXPECT_EQ(Messages.Texts(), QStringList{QStringLiteral("请输入要查找的名称！")});
    // Four files have 梁 in their names, but .隐藏梁 is hidden, so three are expected. 圈梁 comes from
    // the other category, although the dialog started on 系统模板.
    QsTest::TypeText(dialog.edtName, QStringLiteral("梁"));
    QTest::mouseClick(dialog.btnSearch, Qt::LeftButton);
    QStringList found = Column(dialog.lvTemplate);
    // Both lists are sorted because the order of search results is not what is tested here.
    found.sort();
    QStringList expected{QStringLiteral("圈梁"), QStringLiteral("框架梁"), QStringLiteral("梁")};
    expected.sort();
    EXPECT_EQ(found, expected);
    // The results span categories, so no tree node stays current.
    EXPECT_EQ(dialog.tvTemplate->currentItem(), nullptr);

    const int ring = Column(dialog.lvTemplate).indexOf(QStringLiteral("圈梁"));
    QTreeWidgetItem *row = dialog.lvTemplate->topLevelItem(ring);
    // The row is selected by a click and then double-clicked; the double click accepts the dialog
    // just as OK would.
    ClickRow(dialog.lvTemplate, ring);
    QTest::mouseDClick(dialog.lvTemplate->viewport(), Qt::LeftButton, Qt::NoModifier,
                       dialog.lvTemplate->visualItemRect(row).center());
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.GetFileName(), User + QStringLiteral("圈梁.wbt"));
}

TEST_F(TemplateLibrary, WithoutASystemCategoryNothingIsSelected)
{
    // Removed before the dialog is built. The dialog is never shown, so its tree and list must
    // already be in the right state after construction.
    QDir(Library + QStringLiteral("系统模板")).removeRecursively();
    TfrmLoadTemplate dialog;
    EXPECT_EQ(dialog.tvTemplate->currentItem(), nullptr);
    EXPECT_EQ(dialog.lvTemplate->topLevelItemCount(), 0);
}

TEST_F(TemplateLibrary, LoadingADamagedTemplateSaysSoAndLeavesTheSheet)
{
    // Cut off inside the first column's tag, so it is not well-formed XML.
    Write(QStringLiteral("系统模板/坏.wbt"), "<Template Name=\"坏\" ><WorkCol Code=\"长\"");
    TQsWorkBook book;
    book.InitDefaultBook();
    TQsWorkSheet *sheet = book.GetFirstSheet();
    const QString name = sheet->GetName();
    // Arms the answer for the next load dialog, so it is called before LoadSheetTemplate. The
    // inner lambda copies Template, because the referenced string may be a temporary that is gone
    // when the dialog opens.
    const auto choose = [](const QString &Template) {
        QsTest::WhenModal([Template](QWidget *W) {
            auto *load = qobject_cast<TfrmLoadTemplate *>(W);
            ASSERT_NE(load, nullptr);
            const int at = Column(load->lvTemplate).indexOf(Template);
            ASSERT_GE(at, 0);
            ClickRow(load->lvTemplate, at);
            QTest::mouseClick(load->btnOK, Qt::LeftButton);
        });
    };
    choose(QStringLiteral("坏"));
    EXPECT_FALSE(LoadSheetTemplate(sheet, false));
    ASSERT_EQ(Messages.Shown().size(), 1);
    EXPECT_EQ(Messages.Shown().first().Kind, TMsgKind::Error);
    EXPECT_TRUE(Messages.Texts().first().contains(QStringLiteral("坏.wbt")));
    // Name and column count together show that nothing of the broken file reached the sheet: 7
    // columns are the default book's.
    EXPECT_EQ(sheet->GetName(), name);
    EXPECT_EQ(sheet->GetWorkColList()->Count(), 7);

    // A book with linked items asks first; No keeps the sheet.
    Messages.Clear();
    Messages.Answer({mrNo});
    choose(QStringLiteral("柱"));
    EXPECT_FALSE(LoadSheetTemplate(sheet, true));
    EXPECT_EQ(Messages.Texts(),
              QStringList{QStringLiteral("当前表格已经与子目关联，导入模板后表格数据将被清空，是否继续？")});
    EXPECT_EQ(sheet->GetWorkColList()->Count(), 7);

    choose(QStringLiteral("柱"));
    // With false for linked items no question is asked, and the sheet takes over the template's
    // name and its two columns.
    EXPECT_TRUE(LoadSheetTemplate(sheet, false));
    EXPECT_EQ(sheet->GetName(), QStringLiteral("柱"));
    EXPECT_EQ(sheet->GetWorkColList()->Count(), 2);
}

// ---- 表格模板管理 -----------------------------------------------------------------------

class Manager : public TemplateLibrary
{
protected:
    void SetUp() override
    {
        // The base fixture goes first: the window must find ProgramFolder already redirected and
        // the library filled.
        TemplateLibrary::SetUp();
        Window = std::make_unique<TfrmTableModel>();
        // Collects the folders the window asks to open, so the test can compare them without
        // starting a file browser.
        Window->OnOpenFolder = [this](const QString &Folder) { Opened.append(Folder); };
        Window->show();
    }
    // Making a node current is what fills the list. A missing category passes through Child as
    // null and is caught by the assertion.
    void Select(const QString &Category, const QString &Sub = QString())
    {
        // Here the top node is 模板库 and the categories are its children, whereas in the save dialog
        // 自定义模板 is itself the top node.
        QTreeWidgetItem *node = Child(Window->tvTemplet->topLevelItem(0), Category);
        if (!Sub.isEmpty())
            node = Child(node, Sub);
        ASSERT_NE(node, nullptr);
        Window->tvTemplet->setCurrentItem(node);
    }
    // Answers the next input box with Text.
    static void AnswerInput(const QString &Text)
    {
        // Text is captured by value, since the box opens later, when the action is triggered. Call
        // this before the trigger.
        QsTest::WhenModal([Text](QWidget *W) {
            auto *box = qobject_cast<TfrmInputBox *>(W);
            ASSERT_NE(box, nullptr);
            Retype(box->Edit(), Text);
            QTest::keyClick(box->Edit(), Qt::Key_Return);
        });
    }

    // Created in SetUp and not together with the fixture, because the library has to exist first.
    std::unique_ptr<TfrmTableModel> Window;
    QStringList Opened;
};

TEST_F(Manager, ListsTheTemplatesOfTheChosenFolderWithSizeAndDate)
{
    // The orange ribbon of the work book's windows, its one group with the three commands.
    auto *ribbon = Window->findChild<TQsRibbonBar *>(QStringLiteral("rbnTemplate"));
    ASSERT_NE(ribbon, nullptr);
    EXPECT_EQ(ribbon->ColorScheme(), QStringLiteral("Orange"));
    auto *group = ribbon->findChild<TQsRibbonGroup *>(QStringLiteral("barTemplate"));
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(group->Caption(), QStringLiteral("模板管理"));
    EXPECT_EQ(group->Buttons().size(), 3);
    QTreeWidgetItem *root = Window->tvTemplet->topLevelItem(0);
    EXPECT_EQ(root->text(0), QStringLiteral("模板库"));
    EXPECT_NE(Child(Child(root, "系统模板"), "框架"), nullptr);
    // The root itself lists no templates; rows appear once a category is chosen.
    EXPECT_EQ(Window->lvTemplet->topLevelItemCount(), 0);

    Select(QStringLiteral("系统模板"));
    // Not recursive: 框架梁 is missing here and turns up when its own folder is selected.
    EXPECT_EQ(Column(Window->lvTemplet), QStringList({QStringLiteral("墙体"), QStringLiteral("柱"), QStringLiteral("梁")}));
    // The file has well under 512 bytes, so the size is rounded up to a full KB; rounding to the
    // nearest would show 0.
    EXPECT_EQ(Window->lvTemplet->topLevelItem(0)->text(1), QStringLiteral("1 KB"));
    // The date depends on when the test ran, so it is merely required to be there.
    EXPECT_FALSE(Window->lvTemplet->topLevelItem(0)->text(2).isEmpty());
    // The line shows the folder while no row is chosen and the file's full path after a click,
    // both with native separators.
    EXPECT_EQ(Window->pnlShowPath->text(), QDir::toNativeSeparators(Library + QStringLiteral("系统模板")));
    ClickRow(Window->lvTemplet, 1);
    EXPECT_EQ(Window->pnlShowPath->text(), QDir::toNativeSeparators(Library + QStringLiteral("系统模板/柱.wbt")));

    Select(QStringLiteral("系统模板"), QStringLiteral("框架"));
    EXPECT_EQ(Column(Window->lvTemplet), QStringList{QStringLiteral("框架梁")});
    Window->actOpenFolder->trigger();
    // The callback gets the path with forward slashes and no trailing one, unlike the native form
    // shown in the window.
    EXPECT_EQ(Opened, QStringList{Library + QStringLiteral("系统模板/框架")});
}

TEST_F(Manager, RenameRefusesHiddenAndTakenNamesAndRenamesOnDisk)
{
    Select(QStringLiteral("系统模板"));
    Window->actFileRename->trigger();
    EXPECT_EQ(Messages.Texts(), QStringList{QStringLiteral("请先选中一个模板文件")});
    Messages.Clear();

    ClickRow(Window->lvTemplet, 2);   // 梁
    // ".梁" is refused, "柱" is taken: each time the box comes back with the old name.
    AnswerInput(QStringLiteral(".梁"));
    // Joins the queue behind the answer above: the first box gets ".梁", the second "柱". The answer
    // for the third box is armed from inside this handler.
    QsTest::WhenModal([](QWidget *W) {
        auto *box = qobject_cast<TfrmInputBox *>(W);
        ASSERT_NE(box, nullptr);
        // The box offers the file's current name again, not the refused one.
        EXPECT_EQ(box->Edit()->text(), QStringLiteral("梁"));
        Retype(box->Edit(), QStringLiteral("柱"));
        QTest::keyClick(box->Edit(), Qt::Key_Return);
        QsTest::WhenModal([](QWidget *Again) {
            auto *next = qobject_cast<TfrmInputBox *>(Again);
            ASSERT_NE(next, nullptr);
            EXPECT_EQ(next->Edit()->text(), QStringLiteral("梁"));
            Retype(next->Edit(), QStringLiteral("矩形梁"));
            QTest::keyClick(next->Edit(), Qt::Key_Return);
        });
    });
    // One trigger runs through all three boxes and returns after the last name has been accepted.
    Window->actFileRename->trigger();
    EXPECT_EQ(Messages.Texts(), QStringList({QStringLiteral("模板名称不符合规范，请重输！"),
                                            QStringLiteral("新名称与现有模板重名，请换一个名称。")}));
    EXPECT_FALSE(Exists(QStringLiteral("系统模板/.梁.wbt")));
    EXPECT_FALSE(Exists(QStringLiteral("系统模板/梁.wbt")));
    EXPECT_TRUE(Exists(QStringLiteral("系统模板/矩形梁.wbt")));
    EXPECT_TRUE(Column(Window->lvTemplet).contains(QStringLiteral("矩形梁")));
}

TEST_F(Manager, RenamingToTheSameNameInAnotherCaseDoesNothing)
{
    // Written after the window was built; it is still listed because the folder is read when it is
    // selected below.
    Write(QStringLiteral("自定义模板/Beam.wbt"), Template(QStringLiteral("Beam")));
    Select(QStringLiteral("自定义模板"));
    const int at = Column(Window->lvTemplet).indexOf(QStringLiteral("Beam"));
    ASSERT_GE(at, 0);
    ClickRow(Window->lvTemplet, at);
    // Equal to the old name apart from case, so it counts as unchanged: neither a clash message
    // nor a rename follows.
    AnswerInput(QStringLiteral("BEAM"));
    Window->actFileRename->trigger();
    EXPECT_TRUE(Messages.Texts().isEmpty());
    EXPECT_TRUE(Exists(QStringLiteral("自定义模板/Beam.wbt")));
    // Meaningful on a file system that distinguishes case; on one that does not, BEAM.wbt would be
    // found as Beam.wbt.
    EXPECT_FALSE(Exists(QStringLiteral("自定义模板/BEAM.wbt")));
    EXPECT_EQ(Window->lvTemplet->topLevelItem(at)->text(0), QStringLiteral("Beam"));
}

TEST_F(Manager, DeleteKeepsAReadOnlyTemplateAndReportsIt)
{
    Select(QStringLiteral("系统模板"));
    Window->actFileDel->trigger();
    EXPECT_EQ(Messages.Texts(), QStringList{QStringLiteral("请先选中一个或多个模板文件。")});
    Messages.Clear();

    // On Unix a file's own mode does not prevent its removal, so the refusal expected below has to
    // come from a check of the file's permissions.
    QFile::setPermissions(Library + QStringLiteral("系统模板/柱.wbt"), QFileDevice::ReadOwner | QFileDevice::ReadGroup);
    QFile::remove(Library + QStringLiteral("系统模板/墙体.wbt"));   // gone behind the list's back
    // Rows 0 to 2 are 墙体, 柱 and 梁. The list still has all three, although 墙体 has just gone from
    // the disk.
    ClickRow(Window->lvTemplet, 0);
    ClickRow(Window->lvTemplet, 1, Qt::ControlModifier);
    ClickRow(Window->lvTemplet, 2, Qt::ControlModifier);
    Messages.Answer({mrYes});
    Window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(Window.get()));
    Window->lvTemplet->setFocus();
    // Delete is pressed on the list itself, which needs the active window and the focus arranged
    // above; the later deletions go through the action.
    QTest::keyClick(Window->lvTemplet, Qt::Key_Delete);
    // The question counts the selected rows, the vanished file included. Then one message follows
    // per file that could not be deleted; 梁 goes silently, without the success message seen at the
    // end of this test.
    EXPECT_EQ(Messages.Texts(),
              QStringList({QStringLiteral("您确定要删除这3个模板吗？"),
                           QStringLiteral("文件 %1 不存在，可能已被人为删除。")
                               .arg(QDir::toNativeSeparators(Library + QStringLiteral("系统模板/墙体.wbt"))),
                           QStringLiteral("模板文件柱正在被使用或者是只读文件，无法删除！")}));
    EXPECT_TRUE(Exists(QStringLiteral("系统模板/柱.wbt")));
    EXPECT_FALSE(Exists(QStringLiteral("系统模板/梁.wbt")));
    // The vanished file's row goes along with the deleted one, leaving the read-only template in
    // the list and no longer selected.
    EXPECT_EQ(Column(Window->lvTemplet), QStringList{QStringLiteral("柱")});
    EXPECT_FALSE(Window->lvTemplet->topLevelItem(0)->isSelected());

    // No answers No: nothing goes.
    Messages.Clear();
    Select(QStringLiteral("自定义模板"));
    ClickRow(Window->lvTemplet, 0);
    Messages.Answer({mrNo});
    Window->actFileDel->trigger();
    EXPECT_TRUE(Exists(QStringLiteral("自定义模板/圈梁.wbt")));
    Messages.Clear();
    Messages.Answer({mrYes});
    // No new click is needed: after the refusal the row is still selected.
    Window->actFileDel->trigger();
    EXPECT_EQ(Messages.Texts().last(), QStringLiteral("模板已成功删除！"));
    EXPECT_FALSE(Exists(QStringLiteral("自定义模板/圈梁.wbt")));
}

// ---- The templates we ship --------------------------------------------------------------

TEST(ShippedTemplates, EachLoadsAndCalculates)
{
    // The calculation units are global. If something else in this process has already started
    // them, they are neither started nor freed here.
    const bool started = GlobalCalcObj == nullptr;
    if (started)
        InitBusiUnits();
    // A guard and not a call at the end, because a failing ASSERT returns from the middle of the
    // test.
    const auto stop = qScopeGuard([started] {
        if (started)
            FreeBusiUnits();
    });
    const QString folder = QsTest::ProgramDataPath(QStringLiteral("表格模板/系统模板"));
    const QStringList files = QsSheetTemplates::TemplateFiles(folder, false);
    QStringList names;
    for (const QString &file : files)
        names.append(QFileInfo(file).completeBaseName());
    names.sort();
    QStringList expected{QStringLiteral("墙体"), QStringLiteral("柱"), QStringLiteral("梁"), QStringLiteral("板"),
                         QStringLiteral("门窗洞口")};
    expected.sort();
    // The exact set of names is required, so adding or dropping a shipped template means changing
    // this list. Sorting both sides makes the folder's order irrelevant.
    ASSERT_EQ(names, expected);
    for (const QString &file : files) {
        TQsWorkBook book;
        book.InitDefaultBook();
        TQsWorkSheet *sheet = book.GetFirstSheet();
        // LoadTemplate may report a bad file by throwing; the assertion turns that into a failure
        // that names the file.
        ASSERT_NO_THROW(sheet->LoadTemplate(file)) << file.toStdString();
        EXPECT_EQ(sheet->GetName(), QFileInfo(file).completeBaseName());
        TQsWorkColList *cols = sheet->GetWorkColList();
        // Without a result column the check at the end would pass without having tested anything.
        ASSERT_GE(cols->CountOfType(ctResult), 1) << file.toStdString();
        // With every parameter 2 each result column's formula gives a positive value.
        TQsWorkCellList *cells = sheet->GetWorkRowList()->Row(0)->GetWorkCellList();
        // Cells are addressed by column index, so cell i belongs to column i.
        for (int i = 0; i < cols->Count(); ++i)
            if (cols->Column(i)->GetColType() == ctParam)
                cells->SetCellExpr(i, QStringLiteral("2"));
        // The cells were filled directly, so the change is announced before calculating.
        book.NotifyChange(nullptr, ndDown);
        book.Calculate();
        for (int i = 0; i < cols->Count(); ++i) {
            if (cols->Column(i)->GetColType() == ctResult) {
                EXPECT_GT(cells->GetCellValue(i).toDouble(), 0)
                    << file.toStdString() << " " << cols->Column(i)->GetCode().toStdString();
            }
        }
    }
}

} // namespace
