/*
 * Tests the project overview dialog and the password dialogs that guard some of its rows. The
 * fixture fills a document's survey in SetUp but leaves opening the dialog to each test, because
 * some set a password first. Edits go through the grid as clicks and keys, and are then checked in
 * the messages shown, the survey's stored values and the project's modified flag. A password
 * dialog runs inside the very key press or click that brings it up, so its WhenModal handler must
 * be registered beforehand. The last test works on the password dialogs directly, from a table of
 * entries.
 */
#include "fmPassword.h"
#include "fmPrjSurvey.h"

#include "CorvexGrid.h"
#include "tstQsModalDriver.h"
#include "unBusiEnvInitial.h"
#include "unMessageService.h"
#include "unQsDocument.h"
#include "unQsPrjSurvey.h"
#include "unQsProject.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

// The survey's property names in the order of the grid's rows. RowOf turns a position here into a
// row, so the order must match the captions checked below.
const QStringList RowProperties = {"PrjName", "JsCorp", "BzCorp", "BzMan", "BzNo",
                                   "SHMan",   "SHNo",   "BzType", "BzDate", "QDDEYear"};
// Column 0 holds the row number and column 1 the caption.
constexpr int ValueCol = 2;

// The overview of a small project, shown as a user sees it.
class ProjectOverview : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { InitBusiUnits(); }

    void SetUp() override
    {
        Survey()->SetPrjName(QStringLiteral("综合楼"));
        Survey()->SetPropValue(QStringLiteral("QDDEYear"), QStringLiteral("2013"));
        Survey()->SetPropValue(QStringLiteral("SHMan"), QStringLiteral("李四"));
        // The time of day is set so that the cell's display text, the day alone, can be told from
        // its edit text, which ends in 08:30:00.
        Survey()->SetBzDate(QDateTime(QDate(2024, 5, 6), QTime(8, 30)));
    }
    void Open()
    {
        Dialog = std::make_unique<TfrmPrjSurvey>();
        Dialog->SetDocument(&Document);
        Dialog->show();
        Dialog->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(Dialog.get()));
        // Comes last, so that whatever the preparation or the opening did to the flag is wiped and
        // it reports only what the test does next.
        Document.GetProject()->SetModified(false);
    }

    TQsPrjSurvey *Survey() { return Document.GetProject()->GetPrjSurvey(); }
    TCorvexGrid *Grid() { return Dialog->cvgPrjSurvey; }
    // SHMan, for example, is at index 5 and so in row FixedRows() + 5. A name not in the list has
    // index -1 and lands one row above the data.
    int RowOf(const char *Prop) { return Grid()->FixedRows() + int(RowProperties.indexOf(QString::fromLatin1(Prop))); }
    // The return code is dropped; a variant that was left unset reads as an empty string.
    QString Stored(const char *Prop)
    {
        QVariant value;
        Survey()->GetPropValue(QString::fromLatin1(Prop), value);
        return value.toString();
    }
    void ClickValue(const char *Prop)
    {
        const QRect cell = Grid()->CellRect(ValueCol, RowOf(Prop));
        QTest::mouseClick(Grid()->viewport(), Qt::LeftButton, {}, cell.center());
    }
    // Clicks the value cell, opens its editor, clears it and types Text, then Enter.
    void TypeValue(const char *Prop, const QString &Text)
    {
        ClickValue(Prop);
        // F2 opens the editor without adding a character, so an empty Text can be entered as well.
        QTest::keyClick(Grid(), Qt::Key_F2);
        ASSERT_TRUE(Grid()->EditorMode());
        QLineEdit *editor = Grid()->InplaceEditor();
        ASSERT_NE(editor, nullptr);
        // The editor may open with the cell's present text, which has to go before the new one is
        // typed.
        editor->selectAll();
        QTest::keyClick(editor, Qt::Key_Delete);
        QsTest::TypeText(editor, Text);
        QTest::keyClick(editor, Qt::Key_Return);
    }

    // The dialog keeps working on this document, so it is declared first and destroyed last.
    TQsDocument Document;
    TScriptedMessageService Messages;
    std::unique_ptr<TfrmPrjSurvey> Dialog;
};

TEST_F(ProjectOverview, ShowsTheTenRowsWithTheirCellRules)
{
    Open();
    EXPECT_EQ(Dialog->windowTitle(), QStringLiteral("工程概况"));
    const QStringList captions = {"项目名称", "建设单位", "编制单位", "编制人",   "编制人证号",
                                  "审核人",   "审核人证号", "编制类型", "编制时间", "清单定额库"};
    for (int i = 0; i < captions.size(); ++i) {
        const int row = Grid()->FixedRows() + i;
        EXPECT_EQ(Grid()->GetCellText(0, row), QString::number(i + 1));
        EXPECT_EQ(Grid()->GetCellText(1, row), captions[i]);
        EXPECT_FALSE(Grid()->GetCellCanEdit(1, row)) << i;
    }
    EXPECT_EQ(Grid()->GetCellText(ValueCol, RowOf("PrjName")), QStringLiteral("综合楼"));
    // The survey holds just the year; the cell adds 清单定额库 to it, and it cannot be edited.
    EXPECT_EQ(Grid()->GetCellText(ValueCol, RowOf("QDDEYear")), QStringLiteral("2013清单定额库"));
    EXPECT_FALSE(Grid()->GetCellCanEdit(ValueCol, RowOf("QDDEYear")));
    EXPECT_EQ(Grid()->GetCellText(ValueCol, RowOf("BzDate")), QStringLiteral("2024-05-06"));
    EXPECT_EQ(Grid()->GetCellEditText(ValueCol, RowOf("BzDate")), QStringLiteral("2024-05-06 08:30:00"));
    const std::pair<const char *, TCorvexButtonStyle> styles[] = {
        {"BzDate", cgbsDateTime}, {"BzType", cgbsDropDown}, {"BzMan", cgbsEllipsis},
        {"SHMan", cgbsEllipsis},  {"JsCorp", cgbsNone},     {"PrjName", cgbsNone},
    };
    // Only the date, type and two person rows get a button; the plain text rows must have none.
    for (const auto &[prop, style] : styles)
        EXPECT_EQ(Grid()->GetCellButtonStyle(ValueCol, RowOf(prop)), style) << prop;
    // Without a password every other row is edited freely.
    ClickValue("SHMan");
    // SHMan is one of the rows a password guards: the same click gives false once a password is
    // set.
    EXPECT_TRUE(Dialog->Editable());
}

TEST_F(ProjectOverview, TypedValuesAreStoredOrRefused)
{
    // The cases share one dialog and one survey and build on each other. A refused row expects the
    // value left by the last accepted one: the 61 characters leave the 60 of the row before.
    // Moving or adding a row means checking the Stored values after it.
    struct TCase
    {
        const char *Name;
        const char *Prop;
        QString Text;
        // Not read for the BzDate rows, which work out their expected date in the loop.
        QString Stored;    // what the survey holds afterwards
        QString Message;   // the refusal, empty when accepted
    } Cases[] = {
        {"60 characters", "PrjName", QString(60, u'工'), QString(60, u'工'), ""},
        {"61 characters", "PrjName", QString(61, u'楼'), QString(60, u'工'), "工程名称太长！请输入60个字符以内的名称！"},
        {"a slash", "PrjName", "综合楼/一期", QString(60, u'工'), "工程名称不能含有非法字符，请重新输入！"},
        {"a colon", "PrjName", "综合楼:一期", QString(60, u'工'), "工程名称不能含有非法字符，请重新输入！"},
        {"empty", "PrjName", "", QString(60, u'工'), "工程名称不能为空！"},
        {"plain name", "PrjName", "办公楼", "办公楼", ""},
        {"東, its GBK bytes end in a backslash", "PrjName", "東區住宅", "東區住宅", ""},
        {"beyond GBK", "PrjName", "住宅\U00020000\U0001F600", "住宅\U00020000\U0001F600", ""},
        {"a vertical bar", "PrjName", "東區|", "住宅\U00020000\U0001F600", "工程名称不能含有非法字符，请重新输入！"},
        {"free text", "JsCorp", "某建设单位", "某建设单位", ""},
        {"a date and time", "BzDate", "2025-01-02 09:10:11", "", ""},
        {"a date alone", "BzDate", "2025-03-04", "", ""},
        {"not a date", "BzDate", "明天", "", ""},
        {"no such day", "BzDate", "2025-02-30 10:00:00", "", ""},
    };
    Open();
    for (const TCase &Case : Cases) {
        SCOPED_TRACE(Case.Name);
        Messages.Clear();
        // Cleared for each case, so a change made by the previous one cannot pass for this one's.
        Document.GetProject()->SetModified(false);
        const QDateTime dateBefore = Survey()->GetBzDate();
        TypeValue(Case.Prop, Case.Text);
        // Closes the editor if the Enter left it open, so the next case starts from a plain cell.
        Grid()->SetEditorMode(false);
        EXPECT_EQ(Messages.Texts(), Case.Message.isEmpty() ? QStringList() : QStringList{Case.Message});
        if (QString::fromLatin1(Case.Prop) == u"BzDate") {
            QDateTime typed;
            // The expected result comes from TryTextToSurveyDate itself, so these rows check that
            // the grid agrees with it, not which texts it takes. A text it turns down must leave
            // date and flag as they were, and no message is expected for it.
            const bool isDate = TryTextToSurveyDate(Case.Text, typed);
            EXPECT_EQ(Survey()->GetBzDate(), isDate ? typed : dateBefore);
            EXPECT_EQ(Document.GetProject()->GetModified(), isDate);
            continue;
        }
        EXPECT_EQ(Stored(Case.Prop), Case.Stored);
        // The flag must be set exactly when the value was accepted, so a refusal may not mark the
        // project as changed.
        EXPECT_EQ(Document.GetProject()->GetModified(), Case.Message.isEmpty());
        if (QString::fromLatin1(Case.Prop) == u"PrjName") {
            // The project carries its name as well as the survey, and the two have to stay equal
            // after a refusal too.
            EXPECT_EQ(Document.GetProject()->GetName(), Case.Stored);
        }
    }
}

TEST_F(ProjectOverview, TheTypeIsChosenFromItsList)
{
    Open();
    ClickValue("BzType");
    QTest::keyClick(Grid(), Qt::Key_F2);
    auto *editor = Grid()->InplaceEditor();
    ASSERT_NE(editor, nullptr);
    // The pick list is looked at only after the drop-down has been opened.
    editor->DropDown();
    ASSERT_NE(editor->PickList(), nullptr);
    QStringList items;
    for (int i = 0; i < editor->PickList()->count(); ++i)
        items << editor->PickList()->item(i)->text();
    EXPECT_EQ(items, QStringList({"结算", "预算", "概算", "标底"}));
    // Rows count from 0, so 3 is the last item, 标底. The survey is read once the list has been
    // closed with true and the editor has been left.
    editor->PickList()->setCurrentRow(3);
    editor->CloseUp(true);
    Grid()->SetEditorMode(false);
    EXPECT_EQ(Stored("BzType"), QStringLiteral("标底"));
    EXPECT_TRUE(Document.GetProject()->GetModified());
}

// The compiler and auditor rows behind a password: the first typing asks for it; a wrong
// one is refused and the dialog stays; the right one unlocks the dialog until it closes.
TEST_F(ProjectOverview, AProtectedRowAsksForThePasswordOnce)
{
    // Set before Open, so the dialog meets a survey that is already protected.
    Survey()->SetEditPassword(QStringLiteral("秘密1"));
    Open();
    ClickValue("SHMan");
    EXPECT_FALSE(Dialog->Editable());
    // These are filled in by the handler while the password dialog is up and checked after it has
    // closed.
    QStringList seen;
    QString echo;
    bool stayedOpen = false;
    QsTest::WhenModal([&](QWidget *W) {
        auto *ask = qobject_cast<TfrmPassword *>(W);
        ASSERT_NE(ask, nullptr);
        seen << ask->windowTitle();
        ask->edtPassword->clear();
        QsTest::TypeText(ask->edtPassword, QStringLiteral("秘密2"));
        // Each character typed shows as "*".
        echo = ask->edtPassword->displayText();
        QTest::mouseClick(ask->btnOK, Qt::LeftButton);
        // Has to be noted here, between the wrong and the right password, because the dialog is
        // gone by the time the handler's results are checked.
        stayedOpen = ask->isVisible() && ask->focusWidget() == ask->edtPassword;
        ask->edtPassword->clear();
        QsTest::TypeText(ask->edtPassword, QStringLiteral("秘密1"));
        QTest::keyClick(ask->edtPassword, Qt::Key_Return);
    });
    // This key brings up the password dialog, and the call returns after the handler has closed
    // it. The character must not be lost: it becomes the first of the stored 王五.
    QsTest::TypeText(Grid(), QStringLiteral("王"));
    EXPECT_EQ(seen, QStringList{QStringLiteral("请输入密码")});
    EXPECT_TRUE(stayedOpen);
    // Three stars for the three characters of the wrong password.
    EXPECT_EQ(echo, QStringLiteral("***"));
    EXPECT_EQ(Messages.Texts(), QStringList{QStringLiteral("密码不正确，请重新输入！")});
    EXPECT_TRUE(Dialog->Unlocked());
    ASSERT_TRUE(Grid()->EditorMode());
    QsTest::TypeText(Grid()->InplaceEditor(), QStringLiteral("五"));
    QTest::keyClick(Grid()->InplaceEditor(), Qt::Key_Return);
    Grid()->SetEditorMode(false);
    EXPECT_EQ(Stored("SHMan"), QStringLiteral("王五"));
    EXPECT_TRUE(Document.GetProject()->GetModified());
    // Unlocked, the other guarded row asks nothing.
    bool askedAgain = false;
    // Watches for an unwanted password dialog during the edit below. It also rejects it, as a
    // modal dialog nobody closes would hang the test.
    QTimer::singleShot(50, [&] {
        if (auto *modal = qobject_cast<QDialog *>(QApplication::activeModalWidget())) {
            askedAgain = true;
            modal->reject();
        }
    });
    TypeValue("BzMan", QStringLiteral("张三"));
    // Longer than the timer's 50 ms, so the check has run before askedAgain is read and before
    // that local goes away.
    QTest::qWait(80);
    EXPECT_FALSE(askedAgain);
    EXPECT_EQ(Stored("BzMan"), QStringLiteral("张三"));
    // The digest alone is kept, never the text.
    EXPECT_NE(Survey()->GetEditPassword(), QStringLiteral("秘密1"));
    EXPECT_FALSE(Survey()->GetEditPassword().contains(QStringLiteral("秘密")));
}

TEST_F(ProjectOverview, CancellingThePasswordKeepsTheStoredValue)
{
    Survey()->SetEditPassword(QStringLiteral("pw"));
    Open();
    ClickValue("SHMan");
    QsTest::WhenModal([](QWidget *W) { QTest::mouseClick(qobject_cast<TfrmPassword *>(W)->btnCancel, Qt::LeftButton); });
    // The key that asked for the password must be dropped with the cancel: no editor opens and the
    // value from SetUp stays.
    QsTest::TypeText(Grid(), QStringLiteral("x"));
    EXPECT_FALSE(Grid()->EditorMode());
    EXPECT_FALSE(Dialog->Unlocked());
    EXPECT_FALSE(Dialog->Editable());
    EXPECT_EQ(Stored("SHMan"), QStringLiteral("李四"));
    EXPECT_FALSE(Document.GetProject()->GetModified());
}

// The "..." button of a guarded row sets a password, then changes it; an empty new one
// removes it.
TEST_F(ProjectOverview, TheEllipsisSetsChangesAndRemovesThePassword)
{
    Open();
    // The button belongs to the cell's editor, so the editor is opened first and the click is
    // given in the editor's own coordinates.
    const auto clickButton = [this] {
        ClickValue("BzMan");
        QTest::keyClick(Grid(), Qt::Key_F2);
        TCorvexGridInplaceEdit *editor = Grid()->InplaceEditor();
        ASSERT_NE(editor, nullptr);
        // Without an ellipsis button the click would open no dialog, so the helper stops here.
        ASSERT_EQ(editor->EditStyle(), TCorvexEditStyle::Ellipsis);
        QTest::mouseClick(editor, Qt::LeftButton, {}, editor->ButtonRect().center());
    };
    QsTest::WhenModal([](QWidget *W) {
        auto *set = qobject_cast<TfrmPasswordNew *>(W);
        ASSERT_NE(set, nullptr);
        set->edtPassword->setText(QStringLiteral("a1"));
        set->edtConfirm->setText(QStringLiteral("a1"));
        QTest::mouseClick(set->btnOK, Qt::LeftButton);
    });
    clickButton();
    EXPECT_TRUE(Survey()->HasEditPassword());
    EXPECT_TRUE(Survey()->CheckEditPassword(QStringLiteral("a1")));
    EXPECT_TRUE(Survey()->IsProtectedField(QStringLiteral("SHMan")));
    EXPECT_TRUE(Document.GetProject()->GetModified());
    Grid()->SetEditorMode(false);

    // Cleared again, so that the flag checked at the end can come only from removing the password.
    Document.GetProject()->SetModified(false);
    QsTest::WhenModal([](QWidget *W) {
        // The same button now brings up the change dialog instead of the set dialog, because a
        // password exists.
        auto *change = qobject_cast<TfrmPasswordEdit *>(W);
        ASSERT_NE(change, nullptr);
        // Only the old password is filled in. The new one and its confirmation stay empty, which
        // makes them equal and removes the password.
        change->edtOldPassword->setText(QStringLiteral("a1"));
        QTest::mouseClick(change->btnOK, Qt::LeftButton);
    });
    clickButton();
    EXPECT_FALSE(Survey()->HasEditPassword());
    EXPECT_FALSE(Survey()->IsProtectedField(QStringLiteral("SHMan")));
    EXPECT_TRUE(Document.GetProject()->GetModified());
}

// The password dialogs as tables of entries: each refusal says why, keeps the dialog open
// and focuses its entry.
TEST(PasswordDialogs, RefuseWhatDoesNotMatch)
{
    TScriptedMessageService messages;
    TQsPrjSurvey survey;
    survey.SetEditPassword(QStringLiteral("旧密码"));
    // Holds the survey by reference. The survey is declared outside the loop, so it outlives every
    // dialog given this checker.
    const TPasswordChecker checker = [&survey](const QString &P) { return survey.CheckEditPassword(P); };
    struct TCase
    {
        const char *Name;
        int Dialog;   // 0 ask, 1 change, 2 set
        // One text for each entry field, in the order the fields are listed for the dialog below.
        QStringList Entries;
        QString Message;
        // An index into the dialog's entries. When the confirmation differs, the focus goes to the
        // new password and not to the confirmation: index 1 in the change dialog, 0 in the set
        // dialog. Accepted cases do not use it.
        int Focus;   // the entry focused after a refusal
    } Cases[] = {
        {"ask: empty", 0, {""}, "请输入密码！", 0},
        {"ask: wrong", 0, {"新密码"}, "密码不正确，请重新输入！", 0},
        {"ask: right", 0, {"旧密码"}, "", 0},
        {"change: wrong old", 1, {"旧", "x", "x"}, "原密码不正确，请重新输入!", 0},
        {"change: confirmation differs", 1, {"旧密码", "x", "y"}, "确认密码与新密码不一致，请重新输入!", 1},
        {"change: right", 1, {"旧密码", "x", "x"}, "", 0},
        {"set: confirmation differs", 2, {"a", "b"}, "确认密码与密码不一致，请重新输入!", 0},
        {"set: right", 2, {"a", "a"}, "", 0},
    };
    for (const TCase &Case : Cases) {
        SCOPED_TRACE(Case.Name);
        messages.Clear();
        std::unique_ptr<QDialog> dialog;
        QList<QLineEdit *> entries;
        QPushButton *ok = nullptr;
        if (Case.Dialog == 0) {
            // The typed pointer is needed to reach the dialog's own fields; ownership then passes
            // to the common QDialog pointer, which deletes it at the end of the round.
            auto *d = new TfrmPassword(checker);
            entries = {d->edtPassword};
            ok = d->btnOK;
            dialog.reset(d);
        } else if (Case.Dialog == 1) {
            auto *d = new TfrmPasswordEdit(checker);
            entries = {d->edtOldPassword, d->edtNewPassword, d->edtConfirm};
            ok = d->btnOK;
            dialog.reset(d);
        } else {
            auto *d = new TfrmPasswordNew;
            entries = {d->edtPassword, d->edtConfirm};
            ok = d->btnOK;
            dialog.reset(d);
        }
        // Shown without a modal loop, so the click on OK returns here and the outcome can be read
        // straight away.
        dialog->show();
        dialog->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(dialog.get()));
        for (int i = 0; i < entries.size(); ++i) {
            EXPECT_EQ(entries[i]->echoMode(), QLineEdit::Password);
            // value(i) gives an empty string when a case lists fewer texts than the dialog has
            // fields.
            QsTest::TypeText(entries[i], Case.Entries.value(i));
        }
        QTest::mouseClick(ok, Qt::LeftButton);
        // An empty message marks a case that must be accepted: nothing is shown and the dialog
        // closes.
        if (Case.Message.isEmpty()) {
            EXPECT_TRUE(messages.Texts().isEmpty());
            EXPECT_EQ(dialog->result(), QDialog::Accepted);
            EXPECT_FALSE(dialog->isVisible());
            continue;
        }
        EXPECT_EQ(messages.Texts(), QStringList{Case.Message});
        EXPECT_EQ(messages.Shown().first().Kind, TMsgKind::Information);
        EXPECT_TRUE(dialog->isVisible());
        EXPECT_EQ(dialog->focusWidget(), entries[Case.Focus]);
    }
}

} // namespace
