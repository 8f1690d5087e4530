/*
 * Checks the rows of a property grid, where a row stands for one property of a data object, shows
 * its caption and value and writes edits back. A TPropRowItem reaches the object through its view,
 * so setting another object changes the values without a rebuild. Rows come from Rebuild, which
 * lists the published properties, or from AddProperty, which places chosen ones and whose rows a
 * later Rebuild replaces. In the PropertyRows fixture a provider stands before the view: an edit
 * runs from SetEditText through the row into the object, and a refusal comes back as a negative
 * code.
 */
#include "unCorvexDataProvider.h"
#include "unObjPropDataView.h"
#include "unPlainDataView.h"
#include "unQsError.h"
#include "unQsPrjSurvey.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>

namespace {

// A core tree node with a property of each kind a property grid edits, and one it may
// only show.
class TMixedProps : public TBaseItem
{
    // A gadget declared in a source file needs the generated .moc file included at the end of that
    // file.
    Q_GADGET
    QS_GADGET_META
    Q_PROPERTY(QString Title READ GetTitle WRITE SetTitle)
    Q_PROPERTY(int Count READ GetCount WRITE SetCount)
    Q_PROPERTY(double Rate READ GetRate WRITE SetRate)
    Q_PROPERTY(bool Active READ GetActive WRITE SetActive)
    Q_PROPERTY(TLevel Level READ GetLevel WRITE SetLevel)
    Q_PROPERTY(int Serial READ GetSerial)

public:
    // The grid edits this property as a number: the typed text "2" becomes lvHigh and is shown as
    // "2" again.
    enum TLevel : int { lvLow = 0, lvMiddle = 1, lvHigh = 2 };
    Q_ENUM(TLevel)

    QString GetTitle() const { return FTitle; }
    void SetTitle(const QString &Value) { FTitle = Value; }
    int GetCount() const { return FCount; }
    void SetCount(int Value) { FCount = Value; }
    double GetRate() const { return FRate; }
    void SetRate(double Value) { FRate = Value; }
    bool GetActive() const { return FActive; }
    void SetActive(bool Value) { FActive = Value; }
    TLevel GetLevel() const { return FLevel; }
    void SetLevel(TLevel Value) { FLevel = Value; }
    // The property has no WRITE part, so the row is read-only and goes on showing 17 after a
    // refused edit.
    int GetSerial() const { return 17; }

    bool IsSame(const TObject *Item) const override { return Item == this; }

private:
    // The tests compare against these starting values, such as 基础 and 4, so a change here has to
    // be carried over to them.
    QString FTitle = QStringLiteral("基础");
    int FCount = 4;
    double FRate = 0.5;
    bool FActive = false;
    TLevel FLevel = lvMiddle;
};

// Three published properties, one of them inherited.
class TThreeBase : public TObject
{
    Q_GADGET
    QS_GADGET_META
    Q_PROPERTY(int Alpha MEMBER FAlpha)

public:
    int FAlpha = 1;
};

// Qt numbers inherited properties before a class's own, which gives the order Alpha, Beta, Gamma.
class TThree : public TThreeBase
{
    Q_GADGET
    QS_GADGET_META
    Q_PROPERTY(QString Beta MEMBER FBeta)
    Q_PROPERTY(double Gamma MEMBER FGamma)

public:
    QString FBeta;
    double FGamma = 0;
};

QStringList PropNames(TObjPropDataView &view)
{
    QStringList names;
    // The cast is unchecked, so the view must hold nothing but TPropRowItem rows.
    for (int i = 0; i < view.GetRowCount(); ++i)
        names << static_cast<TPropRowItem *>(view.GetRowObject(i))->GetPropName();
    return names;
}

// The view owns the row: the pointer is good until the row is deleted or the view is cleared or
// rebuilt.
TPropRowItem *RowOf(TObjPropDataView &view, int index)
{
    return static_cast<TPropRowItem *>(view.GetRowObject(index));
}

// A property grid as the dialogs bind it: the fields "Index" (answered by the form's text
// event with the row number from 1), "Caption" and "PropValue".
class PropertyRows : public ::testing::Test
{
protected:
    void SetUp() override
    {
        TCorvexProvFields &fields = *Provider.Fields();
        // Has no property name behind it; its text comes from the event below.
        fields.AddField(QStringLiteral("Index"), cdpInteger, QString());
        fields.AddField(QStringLiteral("Caption"), cdpString, QStringLiteral("Caption"));
        fields.AddField(QStringLiteral("PropValue"), cdpString, QStringLiteral("PropValue"));
        // For other fields Value and Code stay untouched, so the answer found through the row
        // stands.
        Provider.OnGetProviderText = [](QObject *, int ARow, const QString &Field, QString &Value, int &Code) {
            if (Field == QLatin1String("Index")) {
                Value = QString::number(ARow + 1);
                Code = 0;
            }
        };
        // The link is made in both directions: the provider reads rows from the view, and the view
        // knows its provider.
        Provider.SetDataView(&View);
        View.SetProvider(&Provider);
    }

    // A failure is returned as text, for example "<-5>", so a failed comparison prints the code
    // instead of an empty cell.
    QString Text(int row, const QString &field = QStringLiteral("PropValue"))
    {
        QString text;
        const int code = Provider.GetText(row, field, text);
        return code == 0 ? text : QStringLiteral("<%1>").arg(code);
    }

    int Write(int row, const QString &text)
    {
        return Provider.SetEditText(row, QStringLiteral("PropValue"), text);
    }

    // Declared before Provider and so destroyed after it, which keeps the view alive as long as
    // the provider that was given its address.
    TObjPropDataView View;
    TCorvexDataProvider Provider;
};

} // namespace

// ---- Rows and their view ----------------------------------------------------------------

TEST(PropRowItem, BelongsOnlyToAPropertyView)
{
    using testing::StrEq;
    using testing::ThrowsMessage;
    // A missing owner and an owner of another view class are refused with this same message.
    const std::string message = "TPropRowItem的FViewOwner必须是TObjPropDataView";
    TPlainDataView plain;
    EXPECT_THAT([] { TPropRowItem row(nullptr); }, ThrowsMessage<EQsError>(StrEq(message)));
    EXPECT_THAT([&] { TPropRowItem row(&plain); }, ThrowsMessage<EQsError>(StrEq(message)));

    TObjPropDataView view;
    // The row knows its view but is not in the view's list, hence the row count of 0; it belongs
    // to the caller.
    std::unique_ptr<TPropRowItem> row = view.CreateRowItem();
    EXPECT_EQ(row->ViewOwner(), &view);
    EXPECT_EQ(view.GetRowCount(), 0);
    EXPECT_EQ(view.GetViewName(), QStringLiteral("TObjPropDataView"));
    QString description = QStringLiteral("x");
    view.GetViewDescription(description);
    EXPECT_TRUE(description.isEmpty());
    EXPECT_EQ(view.UpdateView(), 0);
}

TEST(ObjPropDataView, RebuildListsEveryPublishedPropertyInheritedFirst)
{
    TThree three;
    TObjPropDataView view;
    view.SetDataObject(&three);
    EXPECT_EQ(view.Rebuild(), 0);
    EXPECT_EQ(PropNames(view), (QStringList{QStringLiteral("Alpha"), QStringLiteral("Beta"), QStringLiteral("Gamma")}));
    // A rebuild has no captions to go by, so the property's name serves as caption.
    for (int i = 0; i < view.GetRowCount(); ++i)
        EXPECT_EQ(RowOf(view, i)->GetCaption(), RowOf(view, i)->GetPropName());

    // Chosen rows are replaced by a rebuild.
    TMixedProps mixed;
    view.SetDataObject(&mixed);
    // This row has a caption of its own and stands first; after the rebuild Title appears once, at
    // its published place.
    view.AddProperty(QStringLiteral("Title"), QStringLiteral("标题"), -1);
    EXPECT_EQ(view.Rebuild(), 0);
    // The first three names are not declared in TMixedProps but inherited, and so lead the list.
    EXPECT_EQ(PropNames(view),
              (QStringList{QStringLiteral("Expanded"), QStringLiteral("Selected"), QStringLiteral("Tag"),
                           QStringLiteral("Title"), QStringLiteral("Count"), QStringLiteral("Rate"),
                           QStringLiteral("Active"), QStringLiteral("Level"), QStringLiteral("Serial")}));
}

TEST(ObjPropDataView, ClearingAndRebuildingFreeTheRows)
{
    TThree three;
    TObjPropDataView view;
    view.SetDataObject(&three);
    ASSERT_EQ(view.Rebuild(), 0);
    // A watch is used because comparing addresses proves nothing: a new row may be allocated where
    // the freed one stood.
    TObjectWatch first(view.GetRowObject(0));
    ASSERT_NE(first.Get(), nullptr);
    ASSERT_EQ(view.Rebuild(), 0);
    EXPECT_EQ(first.Get(), nullptr);

    TObjectWatch again(view.GetRowObject(1));
    view.Clear();
    EXPECT_EQ(again.Get(), nullptr);

    ASSERT_EQ(view.Rebuild(), 0);
    TObjectWatch deleted(view.GetRowObject(2));
    EXPECT_EQ(view.Delete(2), 0);
    EXPECT_EQ(deleted.Get(), nullptr);

    // Without a data object: -1 and no rows.
    TObjectWatch last(view.GetRowObject(0));
    view.SetDataObject(nullptr);
    EXPECT_EQ(view.Rebuild(), -1);
    EXPECT_EQ(view.GetRowCount(), 0);
    EXPECT_EQ(last.Get(), nullptr);
}

TEST(ObjPropDataView, AddPropertyPlacesTheRowByIndex)
{
    struct TCase
    {
        const char *Name;
        int Index;
        QStringList Order;
    };
    // Beside the rows A and B, the indexes 0 and 1 put X before the row standing there; -1, 2 and
    // 99 put it last.
    const TCase cases[] = {
        {"first", 0, {QStringLiteral("X"), QStringLiteral("A"), QStringLiteral("B")}},
        {"between", 1, {QStringLiteral("A"), QStringLiteral("X"), QStringLiteral("B")}},
        {"minus one appends", -1, {QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("X")}},
        {"row count appends", 2, {QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("X")}},
        {"far past the end appends", 99, {QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("X")}},
    };
    for (const TCase &c : cases) {
        // A fresh view for each case, so X meets just A and B. No data object is set, as adding a
        // row does not need one.
        TObjPropDataView view;
        view.AddProperty(QStringLiteral("A"), QStringLiteral("甲"), -1);
        view.AddProperty(QStringLiteral("B"), QStringLiteral("乙"), -1);
        EXPECT_EQ(view.AddProperty(QStringLiteral("X"), QStringLiteral("丙"), c.Index), 0) << c.Name;
        EXPECT_EQ(PropNames(view), c.Order) << c.Name;
        const int x = int(c.Order.indexOf(QStringLiteral("X")));
        EXPECT_EQ(RowOf(view, x)->GetCaption(), QStringLiteral("丙")) << c.Name;
    }
}

// ---- Values -----------------------------------------------------------------------------

TEST(PropRowItem, ValuesAreReadFromTheCurrentDataObject)
{
    TMixedProps first;
    TMixedProps second;
    second.SetTitle(QStringLiteral("屋面"));
    TObjPropDataView view;
    view.AddProperty(QStringLiteral("Title"), QStringLiteral("标题"), -1);
    view.AddProperty(QStringLiteral("Count"), QStringLiteral("数量"), -1);
    // The name is not checked when the row is added; that the object lacks the property shows when
    // the row is read or written.
    view.AddProperty(QStringLiteral("Missing"), QStringLiteral("缺少"), -1);
    // These pointers stay valid throughout the test, since setting a data object does not replace
    // the rows.
    TPropRowItem *title = RowOf(view, 0);
    TPropRowItem *missing = RowOf(view, 2);

    // No data object: empty texts, and writes go nowhere.
    EXPECT_EQ(title->GetValue(), QVariant(QString()));
    // The row's own setters answer 1 for a value not stored and 0 for a stored one; the codes such
    // as -5 belong to the provider.
    EXPECT_EQ(title->SetValue(QStringLiteral("忽略")), 1);
    EXPECT_EQ(title->SetPropValue(QStringLiteral("PropValue"), QStringLiteral("忽略")), 1);

    view.SetDataObject(&first);
    EXPECT_EQ(title->GetValue(), QVariant(QStringLiteral("基础")));
    EXPECT_EQ(RowOf(view, 1)->GetValue(), QVariant(4));
    // A property the object lacks reads as nothing and refuses writes.
    EXPECT_FALSE(missing->GetValue().isValid());
    EXPECT_EQ(missing->SetValue(1), 1);

    // Another data object shows its own values without a rebuild.
    view.SetDataObject(&second);
    EXPECT_EQ(title->GetValue(), QVariant(QStringLiteral("屋面")));
    EXPECT_EQ(title->SetValue(QStringLiteral("墙面")), 0);
    EXPECT_EQ(second.GetTitle(), QStringLiteral("墙面"));
    // The write went to the object set at that moment, and the one set before it is untouched.
    EXPECT_EQ(first.GetTitle(), QStringLiteral("基础"));

    // An object without property access reads as the empty text.
    TThreeBase bare;
    view.SetDataObject(&bare);
    // An empty but valid text, unlike the invalid value that a missing property gives above.
    EXPECT_EQ(title->GetValue(), QVariant(QString()));
}

TEST(PropRowItem, IsSameComparesNameAndValue)
{
    TMixedProps first;
    TMixedProps second;
    second.SetTitle(QStringLiteral("另一个"));
    TObjPropDataView firstView;
    TObjPropDataView secondView;
    firstView.SetDataObject(&first);
    secondView.SetDataObject(&second);
    firstView.AddProperty(QStringLiteral("Title"), QStringLiteral("标题"), -1);
    // Same property under another caption: IsSame passes over the caption, so this row equals the
    // first.
    firstView.AddProperty(QStringLiteral("Title"), QStringLiteral("名称"), -1);
    firstView.AddProperty(QStringLiteral("Count"), QStringLiteral("数量"), -1);
    secondView.AddProperty(QStringLiteral("Title"), QStringLiteral("标题"), -1);
    secondView.AddProperty(QStringLiteral("Count"), QStringLiteral("数量"), -1);

    TPropRowItem *title = RowOf(firstView, 0);
    EXPECT_TRUE(title->IsSame(RowOf(firstView, 1)));
    EXPECT_FALSE(title->IsSame(RowOf(firstView, 2)));
    // The names agree, but the values are 基础 and 另一个.
    EXPECT_FALSE(title->IsSame(RowOf(secondView, 0)));
    // Equal values over two objects are the same row.
    EXPECT_TRUE(RowOf(firstView, 2)->IsSame(RowOf(secondView, 1)));
    // An object that is not a property row, like null, is simply not the same; no exception is
    // raised.
    EXPECT_FALSE(title->IsSame(&first));
    EXPECT_FALSE(title->IsSame(nullptr));
}

// ---- Through the provider ---------------------------------------------------------------

TEST_F(PropertyRows, MixedKindsAreEditedThroughTheProvider)
{
    TMixedProps object;
    View.SetDataObject(&object);
    // Binding rebuilds the view, which is where the nine rows come from: six properties of
    // TMixedProps and the inherited Expanded, Selected and Tag.
    ASSERT_EQ(Provider.DataBind(), 0);
    ASSERT_EQ(Provider.GetRowCount(), 9);
    const QStringList names = PropNames(View);
    // An unknown name gives -1, which the ASSERT_GE in the loop below catches before the index is
    // used.
    auto rowOf = [&](const char *name) { return int(names.indexOf(QString::fromLatin1(name))); };
    // Title is row 3, counted from 0, so its Index cell shows "4".
    EXPECT_EQ(Text(rowOf("Title"), QStringLiteral("Index")), QString::number(rowOf("Title") + 1));
    EXPECT_EQ(Text(rowOf("Level"), QStringLiteral("Caption")), QStringLiteral("Level"));

    struct TCase
    {
        const char *Prop;
        QString Typed;
        // The provider's answer: 0 when the value was stored, -5 when it was refused.
        int Code;
        QString Shown;
    };
    // The cases share one object and depend on their order. Count first takes "42"; then "四十" is
    // refused with -5 and the cell must still show 42. Rate and Active follow the same pattern, a
    // good value and then a bad one. Serial and Expanded are read-only, so even a well-formed
    // value is refused.
    const TCase cases[] = {
        {"Title", QStringLiteral("垫层"), 0, QStringLiteral("垫层")},
        {"Count", QStringLiteral("42"), 0, QStringLiteral("42")},
        {"Count", QStringLiteral("四十"), -5, QStringLiteral("42")},
        {"Rate", QStringLiteral("2.5"), 0, QStringLiteral("2.5")},
        {"Rate", QStringLiteral("abc"), -5, QStringLiteral("2.5")},
        {"Active", QStringLiteral("True"), 0, QStringLiteral("True")},
        {"Active", QStringLiteral("也许"), -5, QStringLiteral("True")},
        {"Level", QStringLiteral("2"), 0, QStringLiteral("2")},
        {"Tag", QStringLiteral("7"), 0, QStringLiteral("7")},
        {"Serial", QStringLiteral("5"), -5, QStringLiteral("17")},
        {"Expanded", QStringLiteral("True"), -5, QStringLiteral("False")},
    };
    for (const TCase &c : cases) {
        const int row = rowOf(c.Prop);
        ASSERT_GE(row, 0) << c.Prop;
        EXPECT_EQ(Write(row, c.Typed), c.Code) << c.Prop << " " << c.Typed.toStdString();
        // Read back through the provider after each write, so a refused text that lingered in the
        // cell would be noticed.
        EXPECT_EQ(Text(row), c.Shown) << c.Prop << " " << c.Typed.toStdString();
    }
    // The same results seen in the object itself, which shows that the typed texts arrived
    // converted to the property's type.
    EXPECT_EQ(object.GetTitle(), QStringLiteral("垫层"));
    EXPECT_EQ(object.GetCount(), 42);
    EXPECT_EQ(object.GetRate(), 2.5);
    EXPECT_TRUE(object.GetActive());
    EXPECT_EQ(object.GetLevel(), TMixedProps::lvHigh);
    EXPECT_EQ(object.GetTag(), 7);
    EXPECT_FALSE(object.GetExpanded());

    EXPECT_TRUE(RowOf(View, rowOf("Serial"))->IsReadOnly());
    EXPECT_TRUE(RowOf(View, rowOf("Expanded"))->IsReadOnly());
    EXPECT_FALSE(RowOf(View, rowOf("Title"))->IsReadOnly());
}

TEST_F(PropertyRows, SurveyRowsChosenByTheDialog)
{
    TQsPrjSurvey survey;
    survey.SetBzDate(QDateTime(QDate(2024, 3, 5), QTime(9, 30)));
    struct TRow
    {
        const char *Prop;
        QString Caption;
    };
    const TRow rows[] = {
        {"JsCorp", QStringLiteral("建设单位")},  {"BzType", QStringLiteral("编制类型")},
        {"BzDate", QStringLiteral("编制时间")},  {"Floors", QStringLiteral("层数")},
        {"QDDEYear", QStringLiteral("清单定额库")},
    };
    // Appended with -1, so the rows keep the order of the table and the index i below fits both.
    for (const TRow &r : rows)
        ASSERT_EQ(View.AddProperty(QString::fromLatin1(r.Prop), r.Caption, -1), 0);
    // The dialog never binds: the chosen rows stay as they are.
    View.SetDataObject(&survey);
    ASSERT_EQ(Provider.GetRowCount(), 5);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(Text(i, QStringLiteral("Index")), QString::number(i + 1));
        EXPECT_EQ(Text(i, QStringLiteral("Caption")), rows[i].Caption);
    }

    EXPECT_EQ(Write(0, QStringLiteral("某某建设集团")), 0);
    // Read from the survey directly and not through the row, to show that the edit reached the
    // object.
    QVariant stored;
    survey.GetPropValue(QStringLiteral("JsCorp"), stored);
    EXPECT_EQ(stored, QVariant(QStringLiteral("某某建设集团")));
    EXPECT_EQ(Write(1, QStringLiteral("预算")), 0);
    EXPECT_EQ(Text(1), QStringLiteral("预算"));

    // A date the survey cannot read and the read-only floor count are refused, and the
    // cells show the stored values.
    const QString date = Text(2);
    EXPECT_EQ(Write(2, QStringLiteral("不是日期")), -5);
    EXPECT_EQ(Text(2), date);
    EXPECT_EQ(survey.GetBzDate(), QDateTime(QDate(2024, 3, 5), QTime(9, 30)));
    // A readable text in the same cell is stored, so the refusal above was due to the text and not
    // to the property.
    EXPECT_EQ(Write(2, QStringLiteral("2025-01-02 08:00:00")), 0);
    EXPECT_EQ(survey.GetBzDate(), QDateTime(QDate(2025, 1, 2), QTime(8, 0)));
    // Refused although 9 is a valid number, since the property is read-only; the cell keeps
    // showing 1.
    EXPECT_EQ(Write(3, QStringLiteral("9")), -5);
    EXPECT_EQ(Text(3), QStringLiteral("1"));
    EXPECT_TRUE(RowOf(View, 3)->IsReadOnly());

    // Another project's survey shows its own values in the same rows.
    TQsPrjSurvey other;
    // Only the values change with the object: JsCorp of the new survey is empty, while the row
    // keeps the caption given to AddProperty.
    View.SetDataObject(&other);
    EXPECT_EQ(Text(0), QString());
    EXPECT_EQ(Text(0, QStringLiteral("Caption")), QStringLiteral("建设单位"));
}

#include "tstObjPropDataView.moc"
