/*
 * Runs a form panel with edits and a memo against a single work item, linked through a data
 * provider and a one-row view. Values travel from the item through view and provider into the
 * controls. They travel back when a changed control loses the focus, and the control then shows
 * what the item holds. The fixture builds widgets and provider fields but leaves the links to
 * Bind(), so a test can also join just a part of the chain. The last tests destroy the panel or
 * the provider while the links are in place.
 */
#include "CorvexForm.h"
#include "unCorvexDataProvider.h"
#include "unCvxFormDataView.h"
#include "unMessageService.h"
#include "unQsBaseItem.h"
#include "unQsError.h"

#include <QApplication>
#include <QFocusEvent>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QPointer>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <memory>

namespace {

// A work item of a formula dialog: a name, a quantity, a flag, a kind and a remark, and a
// count the item keeps itself.
class TFormItem : public TQsBaseItem
{
    // SetUp passes these property names to AddField as plain strings, so a rename here needs the
    // same change there and the compiler will not point it out. Uses has no WRITE function, which
    // is what the read-only case of the refused writes depends on.
    Q_GADGET
    QS_GADGET_META
    Q_PROPERTY(double Qty READ GetQty WRITE SetQty)
    Q_PROPERTY(bool Checked READ GetChecked WRITE SetChecked)
    Q_PROPERTY(TFormKind Kind READ GetKind WRITE SetKind)
    Q_PROPERTY(QString Remark READ GetRemark WRITE SetRemark)
    Q_PROPERTY(int Uses READ GetUses)

public:
    // The numbers matter: the kind is bound as an integer field, so the tests compare the edit's
    // text with "1" and "2".
    enum TFormKind : int { fkLabour = 0, fkMaterial = 1, fkMachine = 2 };
    Q_ENUM(TFormKind)

    double GetQty() const { return FQty; }
    void SetQty(double Value) { FQty = Value; }
    bool GetChecked() const { return FChecked; }
    void SetChecked(bool Value) { FChecked = Value; }
    TFormKind GetKind() const { return FKind; }
    // A kind the program does not know is ignored.
    void SetKind(TFormKind Value)
    {
        // The range check works because the enumerators run without a gap from 0 to 2. A 9 fails
        // the upper bound and FKind keeps its value without any error, so a caller learns of the
        // refusal only by reading the kind again.
        if (Value >= fkLabour && Value <= fkMachine)
            FKind = Value;
    }
    QString GetRemark() const { return FRemark; }
    void SetRemark(const QString &Value) { FRemark = Value; }
    // A constant, so a typed "8" must give way to "3" again.
    int GetUses() const { return 3; }

private:
    // The loading test expects these start values as texts: 12.5 as "12.5", true as "是" and
    // fkMaterial as "1".
    double FQty = 12.5;
    bool FChecked = true;
    TFormKind FKind = fkMaterial;
    // Stored with CR LF while the memo's text has bare line feeds, so the memo tests can tell
    // whether the stored kind of line break survives a write.
    QString FRemark = QStringLiteral("第一行\r\n第二行");
};

// The formula dialog's panel: edits for a text, a number, a flag, a kind and a read-only
// count, a memo, an edit inside a plain frame, and a control outside the panel to move
// the focus to.
class FormBinding : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Four characters, just within the limit that the refused-write test sets for names.
        Item.SetName(QStringLiteral("砌筑砂浆"));
        Item.SetCode(QStringLiteral("A1-1"));

        Window = std::make_unique<QWidget>();
        auto *layout = new QVBoxLayout(Window.get());
        Panel = new TCorvexForm(Window.get());
        layout->addWidget(Panel);
        auto *panelLayout = new QVBoxLayout(Panel);
        NameEdit = AddEdit(Panel, panelLayout, QStringLiteral("Name"));
        QtyEdit = AddEdit(Panel, panelLayout, QStringLiteral("Qty"));
        CheckedEdit = AddEdit(Panel, panelLayout, QStringLiteral("Checked"));
        KindEdit = AddEdit(Panel, panelLayout, QStringLiteral("Kind"));
        UsesEdit = AddEdit(Panel, panelLayout, QStringLiteral("Uses"));
        Memo = new TCvxProviderMemo(Panel);
        Memo->SetFieldName(QStringLiteral("Remark"));
        panelLayout->addWidget(Memo);
        // The code edit sits one level deeper, under a parent that is not a panel, so it has to
        // find its provider past that frame.
        Inner = new QFrame(Panel);
        panelLayout->addWidget(Inner);
        auto *innerLayout = new QVBoxLayout(Inner);
        CodeEdit = AddEdit(Inner, innerLayout, QStringLiteral("Code"));
        // A child of the window and not of the panel, so giving it the focus takes the focus out
        // of the whole panel.
        Outside = new QLineEdit(Window.get());
        layout->addWidget(Outside);

        Owner.setObjectName(QStringLiteral("frmFormula"));
        Provider = new TCorvexDataProvider(&Owner);
        Provider->setObjectName(QStringLiteral("cdpFormula"));
        TCorvexProvFields &fields = *Provider->Fields();
        fields.AddField(QStringLiteral("Name"), cdpString, QStringLiteral("Name"));
        fields.AddField(QStringLiteral("Code"), cdpString, QStringLiteral("Code"));
        fields.AddField(QStringLiteral("Qty"), cdpFloat, QStringLiteral("Qty"));
        fields.AddField(QStringLiteral("Checked"), cdpBoolean, QStringLiteral("Checked"));
        fields.AddField(QStringLiteral("Kind"), cdpInteger, QStringLiteral("Kind"));
        fields.AddField(QStringLiteral("Uses"), cdpInteger, QStringLiteral("Uses"));
        fields.AddField(QStringLiteral("Remark"), cdpString, QStringLiteral("Remark"));

        Window->show();
        Window->activateWindow();
        // Focus changes reach the controls only in an active window. A fatal failure here makes
        // the test framework skip the test body, so the cause is reported here and not as a
        // missing write later.
        ASSERT_TRUE(QTest::qWaitForWindowActive(Window.get()));
    }

    static TCvxProviderEdit *AddEdit(QWidget *parent, QVBoxLayout *layout, const QString &field)
    {
        auto *edit = new TCvxProviderEdit(parent);
        edit->SetFieldName(field);
        // The field name doubles as the object name, which the test without a data object prints
        // when an edit is not empty.
        edit->setObjectName(field);
        layout->addWidget(edit);
        return edit;
    }

    // The binding of the formula dialog, in the order of the link protocol.
    int Bind()
    {
        // View and provider are linked both ways before the object is set, then panel and provider
        // both ways. DataBind comes last because it loads the controls and needs the whole chain.
        // Its result is passed on: 0 with an object, while the same links without one give -1.
        Provider->SetDataView(&View);
        View.SetProvider(Provider);
        View.SetDataObject(&Item);
        Panel->SetDataProvider(Provider);
        Provider->SetICvuComponentView(Panel);
        return Provider->DataBind();
    }

    // Types Text over the control's text and moves the focus out of the panel.
    void TypeAndLeave(QWidget *control, const QString &text)
    {
        // A failed ASSERT ends only this helper, not the calling test, so the checks after the
        // call still run and may fail as a consequence.
        control->setFocus(Qt::MouseFocusReason);
        ASSERT_TRUE(control->hasFocus());
        // The old text must be selected so that the committed text replaces it. The memo is no
        // QLineEdit, so it gets Ctrl+A instead.
        if (auto *edit = qobject_cast<QLineEdit *>(control))
            edit->selectAll();
        else
            QTest::keyClick(control, Qt::Key_A, Qt::ControlModifier);
        TypeText(control, text);
        // Leaving is what triggers the write. The focus change is handled before setFocus returns,
        // so callers can check the item at once.
        Outside->setFocus(Qt::TabFocusReason);
        ASSERT_FALSE(control->hasFocus());
    }

    // Chinese text arrives through the input method, as a committed string.
    static void TypeText(QWidget *control, const QString &text)
    {
        // The commit replaces a selection or goes in at the cursor. TypeAndLeave uses the first,
        // the memo test the second to append a line.
        QInputMethodEvent commit;
        commit.setCommitString(text);
        QApplication::sendEvent(control, &commit);
    }

    // One edit typed into and left, and the text it shows afterwards.
    struct TEditCase
    {
        const char *Name;
        TCvxProviderEdit *Edit;
        QString Typed;
        QString Shown;
    };

    // The cases share one item and run in order, so a later case starts from what an earlier one
    // stored.
    void TypeCases(std::initializer_list<TEditCase> cases)
    {
        for (const TEditCase &c : cases) {
            TypeAndLeave(c.Edit, c.Typed);
            EXPECT_EQ(c.Edit->text(), c.Shown) << c.Name;
        }
    }

    // Visits a control without typing, to show that losing the focus alone does not cause a write.
    void Leave(QWidget *control)
    {
        control->setFocus(Qt::MouseFocusReason);
        Outside->setFocus(Qt::TabFocusReason);
    }

    // Members are destroyed in reverse order, so this service, being first, outlives the others.
    // The item and the view likewise outlive the provider that reads them.
    TScriptedMessageService Messages;
    TFormItem Item;
    TCvxFormDataView View;
    // Parent of the provider, which is deleted with it unless a test has deleted the provider
    // already.
    QObject Owner;
    TCorvexDataProvider *Provider = nullptr;
    // Declared after Owner and so destroyed before it: the panel goes while its provider still
    // exists. The window also owns the widgets behind the raw pointers below.
    std::unique_ptr<QWidget> Window;
    TCorvexForm *Panel = nullptr;
    TCvxProviderEdit *NameEdit = nullptr;
    TCvxProviderEdit *QtyEdit = nullptr;
    TCvxProviderEdit *CheckedEdit = nullptr;
    TCvxProviderEdit *KindEdit = nullptr;
    TCvxProviderEdit *UsesEdit = nullptr;
    TCvxProviderEdit *CodeEdit = nullptr;
    TCvxProviderMemo *Memo = nullptr;
    QFrame *Inner = nullptr;
    QLineEdit *Outside = nullptr;
};

} // namespace

// ---- The one-row view -------------------------------------------------------------------

TEST(CvxFormDataView, TheDataObjectIsTheOnlyRow)
{
    TFormItem item;
    TCvxFormDataView view;
    EXPECT_EQ(view.GetViewName(), QStringLiteral("TCvxFormDataView"));
    // Without an object the rebuild returns -1 and leaves no row. With one it returns 0.
    EXPECT_EQ(view.Rebuild(), -1);
    EXPECT_EQ(view.GetRowCount(), 0);

    view.SetDataObject(&item);
    EXPECT_EQ(view.Rebuild(), 0);
    ASSERT_EQ(view.GetRowCount(), 1);
    // The row is the very object that was set, not a copy, so writes through the view reach the
    // item.
    EXPECT_EQ(view.GetRowObject(0), &item);
    // A second rebuild must replace the row and not add another.
    EXPECT_EQ(view.Rebuild(), 0);
    EXPECT_EQ(view.GetRowCount(), 1);

    // Dropping the object empties the view at the next rebuild; the object itself stays.
    view.SetDataObject(nullptr);
    EXPECT_EQ(view.Rebuild(), -1);
    EXPECT_EQ(view.GetRowCount(), 0);
    EXPECT_EQ(item.GetQty(), 12.5);
}

// ---- Loading ----------------------------------------------------------------------------

TEST_F(FormBinding, BindingLoadsEveryBoundControlFromTheObject)
{
    EXPECT_EQ(Bind(), 0);
    EXPECT_EQ(View.GetRowCount(), 1);
    EXPECT_EQ(NameEdit->text(), QStringLiteral("砌筑砂浆"));
    EXPECT_EQ(QtyEdit->text(), QStringLiteral("12.5"));
    EXPECT_EQ(CheckedEdit->text(), QStringLiteral("是"));
    EXPECT_EQ(KindEdit->text(), QStringLiteral("1"));
    EXPECT_EQ(UsesEdit->text(), QStringLiteral("3"));
    EXPECT_EQ(Memo->toPlainText(), QStringLiteral("第一行\n第二行"));
    EXPECT_EQ(CodeEdit->text(), QStringLiteral("A1-1"));
    // A control the panel does not bind is left alone.
    EXPECT_TRUE(Outside->text().isEmpty());

    // RefreshView reloads as well, and shows a change made behind the controls.
    Item.SetQty(3);
    // Until this call the edit still shows 12.5, because SetQty changes the item without telling
    // the controls.
    EXPECT_EQ(Provider->RefreshView(), 0);
    EXPECT_EQ(QtyEdit->text(), QStringLiteral("3"));
}

TEST_F(FormBinding, ControlsLoadLevelByLevelEachFromItsNearestPanel)
{
    // A panel nested in the plain frame, with a provider of its own over another item.
    auto *nested = new TCorvexForm(Inner);
    auto *nestedEdit = new TCvxProviderEdit(nested);
    nestedEdit->SetFieldName(QStringLiteral("Name"));
    TFormItem other;
    other.SetName(QStringLiteral("其他"));
    TCvxFormDataView otherView;
    TCorvexDataProvider otherProvider;
    otherProvider.Fields()->AddField(QStringLiteral("Name"), cdpString, QStringLiteral("Name"));
    otherProvider.SetDataView(&otherView);
    otherView.SetProvider(&otherProvider);
    otherView.SetDataObject(&other);
    // DataBind is not called on this second provider, so the row is built by hand before the outer
    // bind loads the nested edit.
    otherView.Rebuild();
    nested->SetDataProvider(&otherProvider);

    QStringList order;
    // Records the fields asked of the outer provider. "Name" may appear only once: the nested
    // edit's request for the same field has to go to otherProvider.
    Provider->OnGetProviderText = [&](QObject *, int, const QString &Field, QString &, int &) { order << Field; };
    ASSERT_EQ(Bind(), 0);
    EXPECT_EQ(order, (QStringList{QStringLiteral("Name"), QStringLiteral("Qty"), QStringLiteral("Checked"),
                                  QStringLiteral("Kind"), QStringLiteral("Uses"), QStringLiteral("Remark"),
                                  QStringLiteral("Code")}));
    EXPECT_EQ(nestedEdit->text(), QStringLiteral("其他"));
    EXPECT_EQ(NameEdit->text(), QStringLiteral("砌筑砂浆"));
    // Removes the nested panel while its provider, view and item still exist. Left to the window,
    // it would outlive these locals.
    delete nested;
}

TEST_F(FormBinding, WithoutADataObjectEveryControlIsEmptied)
{
    // An old text is put in first, so an empty edit afterwards shows that the bind cleared it.
    NameEdit->setText(QStringLiteral("旧文本"));
    Provider->SetDataView(&View);
    View.SetProvider(Provider);
    Panel->SetDataProvider(Provider);
    Provider->SetICvuComponentView(Panel);
    // The links are those of Bind() without SetDataObject. The bind reports -1 but still has to
    // empty the controls.
    EXPECT_EQ(Provider->DataBind(), -1);
    EXPECT_EQ(View.GetRowCount(), 0);
    for (QLineEdit *edit : {static_cast<QLineEdit *>(NameEdit), static_cast<QLineEdit *>(QtyEdit),
                            static_cast<QLineEdit *>(CodeEdit)})
        EXPECT_TRUE(edit->text().isEmpty()) << edit->objectName().toStdString();
    EXPECT_TRUE(Memo->toPlainText().isEmpty());
}

TEST_F(FormBinding, ControlsWithoutAProviderKeepTheirTextAndWriteNothing)
{
    TCvxProviderEdit loose;
    loose.SetFieldName(QStringLiteral("Name"));
    loose.setText(QStringLiteral("独立"));
    // Starts out non-null, so the null afterwards proves that GetDataProvider sets its argument
    // even when there is no provider.
    ICorvexDataProvider *provider = Provider;
    loose.GetDataProvider(provider);
    EXPECT_EQ(provider, nullptr);
    EXPECT_EQ(loose.LoadFromProvider(), -1);
    EXPECT_EQ(loose.WriteToProvider(), -1);
    EXPECT_EQ(loose.text(), QStringLiteral("独立"));

    // A panel without a provider: the same.
    NameEdit->setText(QStringLiteral("未绑定"));
    // No provider is not an error for the panel: it returns 0 and leaves the texts, unlike a
    // provider without an object, which clears them.
    EXPECT_EQ(Panel->DataBind(), 0);
    EXPECT_EQ(NameEdit->text(), QStringLiteral("未绑定"));
    TypeAndLeave(NameEdit, QStringLiteral("新名"));
    EXPECT_EQ(Item.GetName(), QStringLiteral("砌筑砂浆"));
}

TEST_F(FormBinding, AFieldTheProviderCannotGiveEmptiesTheControlAndWritesNothing)
{
    ASSERT_EQ(Bind(), 0);
    int writes = 0;
    // Counts attempts to write, so the test can tell a write that was never tried from one that
    // was refused.
    Provider->OnBeforeSetProviderEidtText = [&](QObject *, int, const QString &, QVariant &, int &) { ++writes; };
    NameEdit->SetFieldName(QStringLiteral("NoSuchField"));
    EXPECT_EQ(NameEdit->LoadFromProvider(), -1);
    EXPECT_TRUE(NameEdit->text().isEmpty());
    TypeAndLeave(NameEdit, QStringLiteral("文本"));
    EXPECT_EQ(writes, 0);
    EXPECT_EQ(NameEdit->WriteToProvider(), -1);
}

// ---- Writing back -----------------------------------------------------------------------

TEST_F(FormBinding, LeavingAChangedControlWritesItsFieldBack)
{
    ASSERT_EQ(Bind(), 0);
    // The quantity is written twice. "8.50" is stored as 8.5 and comes back as "8.5", which shows
    // that the edit is reloaded from the item and does not just keep what was typed.
    TypeCases({
        {"text", NameEdit, QStringLiteral("混合砂浆"), QStringLiteral("混合砂浆")},
        {"number", QtyEdit, QStringLiteral("7.25"), QStringLiteral("7.25")},
        {"number normalised", QtyEdit, QStringLiteral("8.50"), QStringLiteral("8.5")},
        {"Boolean", CheckedEdit, QStringLiteral("否"), QStringLiteral("否")},
        {"enumeration", KindEdit, QStringLiteral("2"), QStringLiteral("2")},
        {"nested", CodeEdit, QStringLiteral("A1-9"), QStringLiteral("A1-9")},
    });
    EXPECT_EQ(Item.GetName(), QStringLiteral("混合砂浆"));
    EXPECT_EQ(Item.GetQty(), 8.5);
    EXPECT_FALSE(Item.GetChecked());
    EXPECT_EQ(Item.GetKind(), TFormItem::fkMachine);
    EXPECT_EQ(Item.GetCode(), QStringLiteral("A1-9"));
    EXPECT_TRUE(Messages.Shown().isEmpty());
}

TEST_F(FormBinding, ARefusedWriteShowsTheStoredValueAgain)
{
    ASSERT_EQ(Bind(), 0);
    // A negative Code refuses the write. The long name has seven characters and is refused, while
    // the stored one has four and would pass.
    Provider->OnBeforeSetProviderEidtText = [](QObject *, int, const QString &Field, QVariant &Value, int &Code) {
        // The dialog refuses a name longer than four characters.
        if (Field == QLatin1String("Name") && Value.toString().size() > 4)
            Code = -9;
    };
    // The last case is not a refusal: "yes" is written as false, so the flag changes from true and
    // the edit shows "否". In the others the item keeps its value.
    TypeCases({
        {"vetoed by the form", NameEdit, QStringLiteral("很长很长的名称"), QStringLiteral("砌筑砂浆")},
        {"not a number", QtyEdit, QStringLiteral("abc"), QStringLiteral("12.5")},
        {"kind the item ignores", KindEdit, QStringLiteral("9"), QStringLiteral("1")},
        {"read-only property", UsesEdit, QStringLiteral("8"), QStringLiteral("3")},
        {"Boolean other text", CheckedEdit, QStringLiteral("yes"), QStringLiteral("否")},
    });
    EXPECT_EQ(Item.GetName(), QStringLiteral("砌筑砂浆"));
    EXPECT_EQ(Item.GetQty(), 12.5);
    EXPECT_EQ(Item.GetKind(), TFormItem::fkMaterial);

    // The codes behind it, asked directly.
    QtyEdit->setText(QStringLiteral("abc"));
    // Setting the text and calling WriteToProvider skips the focus and shows the result codes: -4
    // for text that is no number, -5 for a property without a setter, and -9 passed through from
    // the handler above.
    EXPECT_EQ(QtyEdit->WriteToProvider(), -4);
    UsesEdit->setText(QStringLiteral("8"));
    EXPECT_EQ(UsesEdit->WriteToProvider(), -5);
    NameEdit->setText(QStringLiteral("很长很长的名称"));
    EXPECT_EQ(NameEdit->WriteToProvider(), -9);
    // The stored name is back although the focus never moved, so the reload belongs to
    // WriteToProvider itself.
    EXPECT_EQ(NameEdit->text(), QStringLiteral("砌筑砂浆"));
}

TEST_F(FormBinding, ExitRunsBeforeTheWriteAndAnUnchangedTextWritesNothing)
{
    ASSERT_EQ(Bind(), 0);
    QStringList calls;
    NameEdit->OnExit = [&](QObject *Sender) {
        EXPECT_EQ(Sender, NameEdit);
        calls << QStringLiteral("exit");
    };
    Provider->OnBeforeSetProviderEidtText = [&](QObject *, int, const QString &Field, QVariant &, int &) {
        calls << QStringLiteral("write ") + Field;
    };

    Leave(NameEdit);
    EXPECT_EQ(calls, QStringList{QStringLiteral("exit")});
    // 1 means there was nothing to write, apart from the negative codes of a failed write.
    EXPECT_EQ(NameEdit->WriteToProvider(), 1);

    calls.clear();
    TypeAndLeave(NameEdit, QStringLiteral("新"));
    EXPECT_EQ(calls, (QStringList{QStringLiteral("exit"), QStringLiteral("write Name")}));

    // Switching to another window or opening a context menu does not leave the edit.
    calls.clear();
    // The text now differs from the stored one, so a real leave would run the exit handler and
    // write. The events below are sent directly with reasons that must cause neither.
    NameEdit->setText(QStringLiteral("改"));
    for (Qt::FocusReason reason : {Qt::ActiveWindowFocusReason, Qt::PopupFocusReason}) {
        QFocusEvent out(QEvent::FocusOut, reason);
        QApplication::sendEvent(NameEdit, &out);
    }
    EXPECT_TRUE(calls.isEmpty());
    EXPECT_EQ(Item.GetName(), QStringLiteral("新"));
}

TEST_F(FormBinding, MemoKeepsTheLineBreaksOfTheStoredText)
{
    ASSERT_EQ(Bind(), 0);
    int writes = 0;
    Provider->OnBeforeSetProviderEidtText = [&](QObject *, int, const QString &, QVariant &, int &) { ++writes; };
    // The memo's line feeds differ from the stored CR LF, yet this must not count as a change.
    Leave(Memo);
    EXPECT_EQ(writes, 0);

    Memo->setFocus(Qt::MouseFocusReason);
    // Ctrl+End puts the cursor behind the last line, so the new line is appended. Its break must
    // be stored as CR LF like the existing one.
    QTest::keyClick(Memo, Qt::Key_End, Qt::ControlModifier);
    QTest::keyClick(Memo, Qt::Key_Return);
    TypeText(Memo, QStringLiteral("第三行"));
    Outside->setFocus(Qt::TabFocusReason);
    EXPECT_EQ(writes, 1);
    EXPECT_EQ(Item.GetRemark(), QStringLiteral("第一行\r\n第二行\r\n第三行"));
    EXPECT_EQ(Memo->toPlainText(), QStringLiteral("第一行\n第二行\n第三行"));

    // A remark stored with bare line feeds is written back with them.
    Item.SetRemark(QStringLiteral("甲\n乙"));
    // The memo has to reload first, so that the write follows the line breaks of the new remark
    // and not those of the old one.
    ASSERT_EQ(Panel->DataBind(), 0);
    TypeAndLeave(Memo, QStringLiteral("丙\n丁"));
    EXPECT_EQ(Item.GetRemark(), QStringLiteral("丙\n丁"));
}

TEST_F(FormBinding, AFailureOfTheModelIsShownAndTheStoredValueComesBack)
{
    ASSERT_EQ(Bind(), 0);
    // This handler runs after the value is stored, so the name has already changed when the error
    // is thrown.
    Provider->OnAfterSetProviderEidtText = [](QObject *, int, const QString &, QVariant &, int &) {
        throw EQsError(QStringLiteral("公式无法保存"));
    };
    NameEdit->OnExit = [](QObject *) {};
    TypeAndLeave(NameEdit, QStringLiteral("新名"));
    // The error must not leave the focus handling as an exception. It ends up as exactly one
    // message.
    EXPECT_EQ(Messages.Texts(), QStringList{QStringLiteral("公式无法保存")});
    // The value was written before the failure: the edit shows what the item holds.
    EXPECT_EQ(NameEdit->text(), Item.GetName());

    Messages.Clear();
    // Without this the next write could fail here too, and the exit handler would not be tested
    // alone.
    Provider->OnAfterSetProviderEidtText = nullptr;
    CodeEdit->OnExit = [](QObject *) { throw EQsError(QStringLiteral("退出失败")); };
    TypeAndLeave(CodeEdit, QStringLiteral("B2"));
    EXPECT_EQ(Messages.Texts(), QStringList{QStringLiteral("退出失败")});
    // The exit handler runs before the write, so its error stops the write: the item keeps "A1-1"
    // and the typed "B2" is dropped from the edit.
    EXPECT_EQ(Item.GetCode(), QStringLiteral("A1-1"));
    EXPECT_EQ(CodeEdit->text(), QStringLiteral("A1-1"));
}

// ---- Partners going away ----------------------------------------------------------------

TEST_F(FormBinding, DestroyingThePanelDetachesItFromItsProvider)
{
    ASSERT_EQ(Bind(), 0);
    ASSERT_EQ(Provider->GetICvuComponentView(), static_cast<ICorvexComponentView *>(Panel));
    // The panel leaves its parent's child list, so the window will not delete it again. Panel and
    // the pointers to its controls dangle from here on, so only the provider may be used below.
    delete Panel;
    EXPECT_EQ(Provider->GetICvuComponentView(), nullptr);
    // The provider still binds its view; nothing reaches the panel.
    EXPECT_EQ(Provider->DataBind(), 0);
    // Refreshing needs a component view and gives -1 without one, whereas DataBind still succeeds.
    EXPECT_EQ(Provider->RefreshView(), -1);
}

TEST_F(FormBinding, APanelThatLostItsProviderKeepsTheProvidersOtherLink)
{
    ASSERT_EQ(Bind(), 0);
    auto *second = new TCorvexForm(Window.get());
    second->SetDataProvider(Provider);
    Provider->SetICvuComponentView(second);
    // The old panel still points to the provider, but the provider already points to the second
    // panel. The old one may clear that link only if it is its own.
    delete Panel;
    EXPECT_EQ(Provider->GetICvuComponentView(), static_cast<ICorvexComponentView *>(second));
}

TEST_F(FormBinding, DestroyingTheProviderDetachesItFromThePanel)
{
    ASSERT_EQ(Bind(), 0);
    delete Provider;
    // The fixture pointer is cleared because the object is gone. Owner dropped it from its
    // children when it was deleted.
    Provider = nullptr;
    EXPECT_EQ(Panel->DataProvider(), nullptr);
    ICorvexDataProvider *viewProvider = nullptr;
    View.GetProvider(viewProvider);
    EXPECT_EQ(viewProvider, nullptr);

    // The controls keep their texts and write nothing.
    EXPECT_EQ(Panel->DataBind(), 0);
    EXPECT_EQ(NameEdit->text(), QStringLiteral("砌筑砂浆"));
    TypeAndLeave(NameEdit, QStringLiteral("无主"));
    EXPECT_EQ(Item.GetName(), QStringLiteral("砌筑砂浆"));
    // Unlike after a refused write, the typed text stays, since no provider is left to reload the
    // stored one from.
    EXPECT_EQ(NameEdit->text(), QStringLiteral("无主"));
}

#include "tstCorvexForm.moc"
