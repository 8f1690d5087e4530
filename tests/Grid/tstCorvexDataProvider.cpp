/*
 * Checks a data provider that lets a grid read and write cells by row number and field name,
 * converting between text and typed properties by the field's data type. A data view turns the row
 * number into a row object, the field list turns the name into a property, and the component view
 * is told about rebuilds. View and provider must be connected to each other and given a data
 * object before DataBind builds the rows. Events share an in-out result code with the call they
 * belong to: 0 is success, and the negative codes tell which step failed.
 */
#include "tstGridModel.h"
#include "unCompDataView.h"
#include "unCorvexDataProvider.h"
#include "unMessageService.h"
#include "unPlainDataView.h"
#include "unQsError.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// 2024-03-05 as a day number (days since 1899-12-30).
constexpr double March5 = 45356;

// A provider bound to a plain view over three rows and a row without property access,
// with one field of every conversion, every event recorded.
class ProviderFixture : public ::testing::Test
{
protected:
    // Holds one event call with its arguments copied on arrival, so a later change by a handler
    // does not alter the record.
    struct TEventCall
    {
        int Row;
        QString Field;
        // A QVariant serves both kinds of event: the read events pass a QString, the write events
        // a QVariant that may be invalid.
        QVariant Value;
        int Code;
    };

    void SetUp() override
    {
        // Row 0 has a value for each convertible field. Row 1 keeps the defaults for quantity,
        // price and done, and holds a text that is no date. Row 2 has only its code, which gives
        // the empty date text. The bare object becomes row 3.
        First = List.AddRow(QStringLiteral("a"));
        First->SetQty(12);
        First->SetPrice(2.5);
        First->SetDone(true);
        // Half a day after midnight is noon, so this reads as "2024-03-05 12:00:00". The whole
        // number in the second row reads as the date alone.
        First->SetWhen(March5 + 0.5);
        First->SetWhenText(QStringLiteral("2024/3/5"));
        First->SetMemo(QStringLiteral("memo"));
        Second = List.AddRow(QStringLiteral("b"));
        Second->SetWhen(March5);
        Second->SetWhenText(QStringLiteral("abc"));
        List.AddRow(QStringLiteral("c"));
        // The list owns the row without property access like its other rows.
        List.Add(new TBareObject());

        auto *fields = Provider.Fields();
        fields->AddField(QStringLiteral("Code"), cdpString, QStringLiteral("Code"));
        fields->AddField(QStringLiteral("Qty"), cdpInteger, QStringLiteral("Qty"));
        fields->AddField(QStringLiteral("Price"), cdpFloat, QStringLiteral("Price"));
        fields->AddField(QStringLiteral("Done"), cdpBoolean, QStringLiteral("Done"));
        fields->AddField(QStringLiteral("When"), cdpDate, QStringLiteral("When"));
        fields->AddField(QStringLiteral("WhenText"), cdpDate, QStringLiteral("WhenText"));
        // With cdpNone the text passes in both directions without conversion.
        fields->AddField(QStringLiteral("Memo"), cdpNone, QStringLiteral("Memo"));
        // This field exists but its property does not, and the next one has no property name.
        // Reading either gives -4, which keeps them apart from an unknown field name with -2.
        fields->AddField(QStringLiteral("Missing"), cdpString, QStringLiteral("NoSuchProp"));
        fields->AddField(QStringLiteral("NoProp"), cdpString, QString());
        fields->AddField(QStringLiteral("ID"), cdpString, QStringLiteral("ID"));

        // Provider and view must know each other and the list must be in place before DataBind,
        // which builds the rows from it. The component view is attached before the bind as well,
        // so tests that count its binds compare with a number taken beforehand.
        Provider.SetDataView(&View);
        View.SetProvider(&Provider);
        View.SetDataObject(&List);
        Provider.SetComponentView(&Grid);
        // A fatal failure in SetUp keeps the test body from running, so no test works on an
        // unbound provider.
        ASSERT_EQ(Provider.DataBind(), 0);

        Provider.OnBeforeSetProviderEidtText = [this](QObject *Sender, int ARow, const QString &FieldName,
                                                      QVariant &Value, int &HRValue) {
            EXPECT_EQ(Sender, &Provider);
            // Recorded before BeforeHandler runs: Before shows what the provider passed in, while
            // After shows what the handler left behind.
            Before.push_back({ARow, FieldName, Value, HRValue});
            if (BeforeHandler)
                BeforeHandler(Value, HRValue);
        };
        Provider.OnAfterSetProviderEidtText = [this](QObject *, int ARow, const QString &FieldName, QVariant &Value,
                                                     int &HRValue) { After.push_back({ARow, FieldName, Value, HRValue}); };
    }

    // Reads a shown cell. The text starts as "stale", so a failed read that is expected to give an
    // empty text proves that the provider cleared the caller's string.
    QString Text(int row, const char *field, int *code = nullptr)
    {
        QString text = QStringLiteral("stale");
        const int result = Provider.GetText(row, QString::fromUtf8(field), text);
        if (code)
            *code = result;
        return text;
    }

    // Members are destroyed in reverse order, so the provider goes before the view and the list it
    // reads through.
    TTestRow List{QStringLiteral("L")};
    // Borrowed pointers to rows that the list owns; they are valid only as long as those rows stay
    // in it.
    TTestRow *First = nullptr;
    TTestRow *Second = nullptr;
    TPlainDataView View;
    TCorvexDataProvider Provider;
    TFakeComponentView Grid;
    std::vector<TEventCall> Before;
    std::vector<TEventCall> After;
    // Optional reaction to the Before event, which may change the value and the code. While it is
    // empty, the event only records and the provider's own result stands.
    std::function<void(QVariant &, int &)> BeforeHandler;
};

} // namespace

// ---- Reading cells ----------------------------------------------------------------------

struct TReadCase
{
    // Becomes the suffix of the test name, so it must be unique in its table and made of letters,
    // digits and underscores only.
    const char *Name;
    int Row;
    const char *Field;
    // Expected both as the return value and as the code that the event receives.
    int Code;
    const char *Text;
};

// Joins the parameter interface to the fixture instead of using TestWithParam, which would bring
// in a second Test base class.
class ProviderRead : public ProviderFixture, public ::testing::WithParamInterface<TReadCase>
{
};

// The event must fire exactly once per read, failed reads included, and after the conversion, so
// it sees the final text and code.
TEST_P(ProviderRead, ConvertsByDataTypeAndFiresTheTextEvent)
{
    const TReadCase &c = GetParam();
    std::vector<TEventCall> fired;
    Provider.OnGetProviderText = [&](QObject *Sender, int ARow, const QString &FieldName, QString &Value,
                                     int &HRValue) {
        EXPECT_EQ(Sender, &Provider);
        fired.push_back({ARow, FieldName, Value, HRValue});
    };
    int code = 99;
    EXPECT_EQ(Text(c.Row, c.Field, &code), QString::fromUtf8(c.Text));
    EXPECT_EQ(code, c.Code);
    ASSERT_EQ(fired.size(), 1u);
    EXPECT_EQ(fired[0].Row, c.Row);
    EXPECT_EQ(fired[0].Field, QString::fromUtf8(c.Field));
    EXPECT_EQ(fired[0].Code, c.Code);
    EXPECT_EQ(fired[0].Value.toString(), QString::fromUtf8(c.Text));
}

// The codes separate the failures: -1 no row object, -2 unknown field, -3 a row without property
// access, -4 a property that cannot be read or converted. An empty date text is no failure: row 2
// gives an empty text with code 0, while "abc" in row 1 gives -4. A date held as text is
// normalized, so "2024/3/5" reads as "2024-03-05".
INSTANTIATE_TEST_SUITE_P(
    Cases, ProviderRead,
    ::testing::Values(TReadCase{"String", 0, "Code", 0, "a"}, TReadCase{"Integer", 0, "Qty", 0, "12"},
                      TReadCase{"Float", 0, "Price", 0, "2.5"}, TReadCase{"ZeroFloat", 1, "Price", 0, "0"},
                      TReadCase{"BooleanTrue", 0, "Done", 0, "是"}, TReadCase{"BooleanFalse", 1, "Done", 0, "否"},
                      TReadCase{"DateWithTime", 0, "When", 0, "2024-03-05 12:00:00"},
                      TReadCase{"DateAtMidnight", 1, "When", 0, "2024-03-05"},
                      TReadCase{"DateFromText", 0, "WhenText", 0, "2024-03-05"},
                      TReadCase{"EmptyDateText", 2, "WhenText", 0, ""},
                      TReadCase{"TextThatIsNoDate", 1, "WhenText", -4, ""},
                      TReadCase{"PlainKindIsText", 0, "Memo", 0, "memo"},
                      TReadCase{"PropertyMissing", 0, "Missing", -4, ""},
                      TReadCase{"EmptyPropName", 0, "NoProp", -4, ""},
                      TReadCase{"UnknownField", 0, "Nope", -2, ""},
                      TReadCase{"FieldNamesAreCaseSensitive", 0, "code", -2, ""},
                      TReadCase{"NoPropertyAccess", 3, "Code", -3, ""},
                      TReadCase{"NoRowObject", 9, "Code", -1, ""},
                      TReadCase{"NegativeRow", -1, "Code", -1, ""}),
    [](const ::testing::TestParamInfo<TReadCase> &info) { return std::string(info.param.Name); });

// Because the event also fires for an unknown field, a handler can turn -2 into a result. For row
// 1 it supplies 1 + 1 = "2" and resets the code; fields it does not touch keep the provider's
// text.
TEST_F(ProviderFixture, TextEventSuppliesComputedColumns)
{
    Provider.OnGetProviderText = [](QObject *, int ARow, const QString &FieldName, QString &Value, int &HRValue) {
        if (FieldName == QLatin1String("Index")) {
            Value = QString::number(ARow + 1);
            HRValue = 0;
        }
    };
    int code = 0;
    EXPECT_EQ(Text(1, "Index", &code), QStringLiteral("2"));
    EXPECT_EQ(code, 0);
    EXPECT_EQ(Text(1, "Code", &code), QStringLiteral("b"));
}

// Editing reads the property's edit value, here "edit:memo", while display reads "memo". Each path
// raises its own event only: two edit reads, one of them failed, count 2, and the single display
// read counts 1.
TEST_F(ProviderFixture, EditTextReadsTheEditValueAndItsOwnEvent)
{
    int shown = 0;
    int edited = 0;
    Provider.OnGetProviderText = [&](QObject *, int, const QString &, QString &, int &) { ++shown; };
    Provider.OnGetProviderEditText = [&](QObject *, int, const QString &, QString &, int &) { ++edited; };
    QString text;
    EXPECT_EQ(Provider.GetEditText(0, QStringLiteral("Memo"), text), 0);
    EXPECT_EQ(text, QStringLiteral("edit:memo"));
    EXPECT_EQ(Provider.GetEditText(0, QStringLiteral("Nope"), text), -2);
    EXPECT_EQ(Text(0, "Memo"), QStringLiteral("memo"));
    EXPECT_EQ(edited, 2);
    EXPECT_EQ(shown, 1);
}

// Reading and writing look up the row object through the same event, so the replacement takes the
// written 5 and the real row 1 keeps quantity 0.
TEST_F(ProviderFixture, RowObjectSubstitutionReachesEveryCell)
{
    TTestRow stand(QStringLiteral("stand-in"));
    Provider.OnGetProviderRowDataObj = [&](QObject *, int ARow, TObject *&AObject) {
        if (ARow == 1)
            AObject = &stand;
    };
    EXPECT_EQ(Text(1, "Code"), QStringLiteral("stand-in"));
    EXPECT_EQ(Provider.SetEditText(1, QStringLiteral("Qty"), QStringLiteral("5")), 0);
    EXPECT_EQ(stand.GetQty(), 5);
    EXPECT_EQ(Second->GetQty(), 0);
}

// The provider has no mask of its own. Without a handler it returns -1 and still clears the
// caller's string, which is why the mask starts as "x".
TEST_F(ProviderFixture, EditMaskComesOnlyFromItsEvent)
{
    QString mask = QStringLiteral("x");
    EXPECT_EQ(Provider.GetEditMask(0, QStringLiteral("Qty"), mask), -1);
    EXPECT_TRUE(mask.isEmpty());
    Provider.OnGetProviderEditMask = [](QObject *, int, const QString &, QString &Value, int &HRValue) {
        Value = QStringLiteral("999");
        HRValue = 0;
    };
    EXPECT_EQ(Provider.GetEditMask(0, QStringLiteral("Qty"), mask), 0);
    EXPECT_EQ(mask, QStringLiteral("999"));
}

// ---- Writing cells ----------------------------------------------------------------------

struct TWriteCase
{
    const char *Name;
    const char *Field;
    const char *Text;
    int Code;
    // The row's property after the write, read back through property access.
    const char *Prop;
    // For a write that fails, this is the value the property had before, which proves that nothing
    // was stored.
    QVariant Stored;
};

class ProviderWrite : public ProviderFixture, public ::testing::WithParamInterface<TWriteCase>
{
};

// A write runs in the order convert, Before event, store, After event. A conversion failure is
// therefore visible to Before, but a failed store is visible only to After and the caller.
TEST_P(ProviderWrite, ConvertsByDataTypeBetweenItsEvents)
{
    const TWriteCase &c = GetParam();
    // Done is false by default, so without this the cases that write false would pass even if
    // nothing were stored.
    Second->SetDone(true);
    EXPECT_EQ(Provider.SetEditText(1, QString::fromUtf8(c.Field), QString::fromUtf8(c.Text)), c.Code);
    QVariant stored;
    ASSERT_EQ(Second->GetPropValue(QString::fromUtf8(c.Prop), stored), 0);
    EXPECT_EQ(stored, c.Stored);

    ASSERT_EQ(Before.size(), 1u);
    EXPECT_EQ(Before[0].Row, 1);
    EXPECT_EQ(Before[0].Field, QString::fromUtf8(c.Field));
    // A text that does not convert reaches the Before event as no value at all.
    const bool convertFailed = c.Code == -4;
    // A store that will fail with -5 still arrives here as 0, because it has not been tried yet.
    EXPECT_EQ(Before[0].Code, convertFailed ? -4 : 0);
    EXPECT_EQ(Before[0].Value.isValid(), !convertFailed);
    // After fires for every write that was attempted, with its final code.
    ASSERT_EQ(After.size(), convertFailed ? 0u : 1u);
    if (!convertFailed) {
        EXPECT_EQ(After[0].Code, c.Code);
    }
}

// Integers are trimmed but not rounded: " 42 " gives 42 and "12.5" fails. For booleans "是" gives
// true, while "yes" and the empty text give false without an error. In a date before day 0 the
// time counts away from zero: 1899-12-29 is day -1 and 06:00 is a quarter day, so the value is
// -1.25 and not -0.75. A date written to a text property is stored in the normalized form, with
// the time as 08:30:00.
INSTANTIATE_TEST_SUITE_P(
    Cases, ProviderWrite,
    ::testing::Values(
        TWriteCase{"Integer", "Qty", " 42 ", 0, "Qty", QVariant(42)},
        TWriteCase{"IntegerGivenAFraction", "Qty", "12.5", -4, "Qty", QVariant(0)},
        TWriteCase{"EmptyInteger", "Qty", "", -4, "Qty", QVariant(0)},
        TWriteCase{"Float", "Price", "3.25", 0, "Price", QVariant(3.25)},
        TWriteCase{"FloatNotANumber", "Price", "abc", -4, "Price", QVariant(0.0)},
        TWriteCase{"BooleanYes", "Done", "是", 0, "Done", QVariant(true)},
        TWriteCase{"BooleanNo", "Done", "否", 0, "Done", QVariant(false)},
        TWriteCase{"BooleanEnglishYesIsNo", "Done", "yes", 0, "Done", QVariant(false)},
        TWriteCase{"BooleanEmptyIsNo", "Done", "", 0, "Done", QVariant(false)},
        TWriteCase{"DateWithTime", "When", "2024-03-05 12:00:00", 0, "When", QVariant(March5 + 0.5)},
        TWriteCase{"DateWithSlashes", "When", "2024/3/5", 0, "When", QVariant(March5)},
        TWriteCase{"DateBeforeTheEpoch", "When", "1899-12-29 06:00", 0, "When", QVariant(-1.25)},
        TWriteCase{"NoDate", "When", "soon", -4, "When", QVariant(March5)},
        TWriteCase{"DateIntoTextProperty", "WhenText", "2024/3/5 8:30", 0, "WhenText",
                   QVariant(QStringLiteral("2024-03-05 08:30:00"))},
        TWriteCase{"PlainText", "Memo", "注释", 0, "Memo", QVariant(QStringLiteral("注释"))},
        TWriteCase{"ReadOnlyProperty", "ID", "5", -5, "ID", QVariant(QStringLiteral("0"))},
        TWriteCase{"PropertyMissing", "Missing", "x", -5, "Code", QVariant(QStringLiteral("b"))}),
    [](const ::testing::TestParamInfo<TWriteCase> &info) { return std::string(info.param.Name); });

// Without a row, a field or property access no conversion takes place. Even for the integer field
// Qty the handler gets the string "7" together with the code of the failed lookup, and since it
// leaves that code alone, After stays silent.
TEST_F(ProviderFixture, WriteThatCannotFindItsTargetPassesTheTextAsItIs)
{
    struct TCase
    {
        int Row;
        const char *Field;
        int Code;
    };
    for (const TCase &c : {TCase{9, "Qty", -1}, TCase{0, "Nope", -2}, TCase{3, "Qty", -3}}) {
        SCOPED_TRACE(c.Code);
        // The records collect over the whole test, so they are emptied for each case to make the
        // size checks hold.
        Before.clear();
        After.clear();
        EXPECT_EQ(Provider.SetEditText(c.Row, QString::fromUtf8(c.Field), QStringLiteral("7")), c.Code);
        ASSERT_EQ(Before.size(), 1u);
        EXPECT_EQ(Before[0].Code, c.Code);
        EXPECT_EQ(Before[0].Value, QVariant(QStringLiteral("7")));
        EXPECT_TRUE(After.empty());
    }
    EXPECT_EQ(First->GetQty(), 12);
}

// Any code other than 0 left by the Before event stops the write. It is handed to the caller
// unchanged, here the handler's own 3, and After does not fire.
TEST_F(ProviderFixture, RefusedWriteLeavesTheObjectUnchanged)
{
    BeforeHandler = [](QVariant &, int &HRValue) { HRValue = 3; };
    EXPECT_EQ(Provider.SetEditText(0, QStringLiteral("Qty"), QStringLiteral("99")), 3);
    EXPECT_EQ(Provider.SetEditText(0, QStringLiteral("Code"), QStringLiteral("z")), 3);
    EXPECT_EQ(First->GetQty(), 12);
    EXPECT_EQ(First->GetCode(), QStringLiteral("a"));
    EXPECT_TRUE(After.empty());
}

TEST_F(ProviderFixture, BeforeEventMayRepairTheValue)
{
    // A text that failed to convert is replaced by the handler, which then lets it through.
    BeforeHandler = [](QVariant &Value, int &HRValue) {
        if (HRValue == -4) {
            // Both assignments are needed: the new value alone would leave -4 in place and the
            // write would still be refused. The 7 is stored as given, and After reports it in
            // place of the failed text.
            Value = 7;
            HRValue = 0;
        }
    };
    EXPECT_EQ(Provider.SetEditText(0, QStringLiteral("Qty"), QStringLiteral("12.5")), 0);
    EXPECT_EQ(First->GetQty(), 7);
    ASSERT_EQ(After.size(), 1u);
    EXPECT_EQ(After[0].Value, QVariant(7));
    EXPECT_EQ(After[0].Code, 0);
}

// Setting the code to 0 when there is no target means that the handler did the work. The provider
// stores nothing itself but still fires After with 0. After a conversion failure the target is
// known, so there the same 0 makes the provider store the value.
TEST_F(ProviderFixture, BeforeEventMayTakeOverAWriteTheProviderCannotMake)
{
    BeforeHandler = [this](QVariant &Value, int &HRValue) {
        First->SetMemo(QStringLiteral("computed:") + Value.toString());
        HRValue = 0;
    };
    // The pairs stand for an unknown field, a row without property access and a row number with no
    // object.
    for (const auto &[row, field] : {std::pair{0, "Nope"}, std::pair{3, "Code"}, std::pair{9, "Code"}}) {
        After.clear();
        EXPECT_EQ(Provider.SetEditText(row, QString::fromUtf8(field), QStringLiteral("v")), 0);
        ASSERT_EQ(After.size(), 1u);
        EXPECT_EQ(After[0].Code, 0);
    }
    EXPECT_EQ(First->GetMemo(), QStringLiteral("computed:v"));
    EXPECT_EQ(First->GetCode(), QStringLiteral("a"));
}

TEST_F(ProviderFixture, RowFreedByTheBeforeEventIsNotWritten)
{
    // This view owns its rows, so a rebuild destroys them and creates new ones. The fixture's list
    // keeps its rows alive and could not show the problem.
    TOwnedRowsView owned;
    owned.Codes = QStringList({"p"});
    Provider.SetDataView(&owned);
    owned.SetProvider(&Provider);
    View.SetProvider(nullptr);
    ASSERT_EQ(Provider.DataBind(), 0);
    // Becomes null when the watched row is destroyed, which proves that the handler really freed
    // it during the write.
    TObjectWatch row(owned.GetRowObject(0));

    // The form's handler rebuilds the view, which frees the row being written.
    BeforeHandler = [&](QVariant &, int &) { Provider.RefreshView(); };
    // A row pointer taken before the event would dangle here, so the provider has to notice that
    // the row is gone. It answers -1 as for a missing row, and After still fires because the
    // Before event had let the write through.
    EXPECT_EQ(Provider.SetEditText(0, QStringLiteral("Qty"), QStringLiteral("5")), -1);
    EXPECT_EQ(row.Get(), nullptr);
    ASSERT_EQ(After.size(), 1u);
    EXPECT_EQ(After[0].Code, -1);
    QVariant qty;
    // The new row at the same position must not receive the value meant for the old one, so its
    // quantity is still 0.
    ASSERT_EQ(dynamic_cast<TTestRow *>(owned.GetRowObject(0))->GetPropValue(QStringLiteral("Qty"), qty), 0);
    EXPECT_EQ(qty, QVariant(0));
}

TEST_F(ProviderFixture, ValueThePropertyTypeRefusesIsAFailedWrite)
{
    // The core library's tree node raises when a text is written to an integer property.
    TCoreRow root;
    auto *node = new TCoreRow();
    node->SetOwner(&root);
    root.Add(node);
    node->SetCount(4);
    TCompDataView tree;
    Provider.SetDataView(&tree);
    tree.SetProvider(&Provider);
    View.SetProvider(nullptr);
    tree.SetDataObject(&root);
    // Only the children of an expanded node become rows. The root has to be opened before the bind
    // so that the node is row 1.
    root.Expand(false);
    ASSERT_EQ(Provider.DataBind(), 0);
    // The field is declared as a string on purpose. An integer field would reject "many" with -4
    // before the store; as a string it reaches the property, whose exception the provider must
    // turn into -5.
    Provider.Fields()->AddField(QStringLiteral("Count"), cdpString, QStringLiteral("Count"));

    EXPECT_EQ(Provider.SetEditText(1, QStringLiteral("Count"), QStringLiteral("many")), -5);
    EXPECT_EQ(node->GetCount(), 4);
    ASSERT_EQ(After.size(), 1u);
    EXPECT_EQ(After[0].Code, -5);
    // The same path with a readable number shows that the property converts text itself and that
    // the earlier exception left the provider usable.
    EXPECT_EQ(Provider.SetEditText(1, QStringLiteral("Count"), QStringLiteral("6")), 0);
    EXPECT_EQ(node->GetCount(), 6);
}

// ---- Rows -------------------------------------------------------------------------------

TEST(ProviderWithoutView, AnswersTheNeutralResults)
{
    // Without a data view, queries answer 0, false or null and actions answer -1. DataBind still
    // reports its -1 to its After event, but a failed AddObject does not fire its own.
    TCorvexDataProvider provider;
    TFakeComponentView grid;
    provider.SetComponentView(&grid);
    provider.Fields()->AddField(QStringLiteral("Code"), cdpString, QStringLiteral("Code"));
    int afterBind = 0;
    int bindCode = 0;
    int afterAdd = 0;
    provider.OnAfterProviderDataBind = [&](QObject *, int &HRValue) {
        ++afterBind;
        bindCode = HRValue;
    };
    provider.OnAfterProviderAddObject = [&](QObject *, int &, TObject *&, int &) { ++afterAdd; };
    TTestRow row;
    QString text;

    EXPECT_EQ(provider.GetRowCount(), 0);
    EXPECT_EQ(provider.GetText(0, QStringLiteral("Code"), text), -1);
    EXPECT_EQ(provider.SetEditText(0, QStringLiteral("Code"), QStringLiteral("x")), -1);
    EXPECT_EQ(provider.RefreshView(), -1);
    EXPECT_EQ(provider.DataBind(), -1);
    EXPECT_EQ(afterBind, 1);
    EXPECT_EQ(bindCode, -1);
    EXPECT_EQ(provider.AddObject(0, &row), -1);
    EXPECT_EQ(afterAdd, 0);
    EXPECT_EQ(provider.Delete(0), -1);
    EXPECT_EQ(provider.GetRowDataObj(0), nullptr);
    EXPECT_EQ(provider.GetRowLayer(0), 0);
    EXPECT_FALSE(provider.GetRowSelected(0));
    EXPECT_EQ(provider.SetRowSelected(0, true), -1);
    EXPECT_EQ(provider.GetRowExpanded(0), 0);
    EXPECT_EQ(provider.SetRowExpanded(0, 1), -1);
    // Neither a bind nor a refresh may reach the component view when there is no data view behind
    // it.
    EXPECT_EQ(grid.DataBinds + grid.RefreshViews, 0);
}

TEST_F(ProviderFixture, RowCountAndItsEvent)
{
    EXPECT_EQ(Provider.GetRowCount(), 4);
    // The event receives the counted rows by reference: 4 + 2 = 6. The 4 includes the bare row but
    // not the list object itself.
    Provider.OnGetProviderRowCount = [](QObject *, int &ARowCount) { ARowCount += 2; };
    EXPECT_EQ(Provider.GetRowCount(), 6);
}

TEST_F(ProviderFixture, AddObjectInsertsUnlessTheBeforeEventHandlesIt)
{
    TTestRow extra(QStringLiteral("x"));
    std::vector<int> afterCodes;
    Provider.OnAfterProviderAddObject = [&](QObject *, int &, TObject *&, int &HRValue) {
        afterCodes.push_back(HRValue);
    };
    int beforeCode = 0;
    // The code arrives as -1, meaning not handled yet, and leaving it so lets the provider insert.
    // The changed row number is honoured, so the object asked for at 0 lands at 1, behind "a".
    Provider.OnBeforeProviderAddObject = [&](QObject *, int &ARow, TObject *&, int &HRValue) {
        beforeCode = HRValue;
        ARow = 1;
    };
    EXPECT_EQ(Provider.AddObject(0, &extra), 0);
    EXPECT_EQ(beforeCode, -1);
    EXPECT_EQ(RowCodes(View), QStringList({"a", "x", "b", "c", "?"}));
    EXPECT_EQ(afterCodes, std::vector<int>{0});

    // Here 0 means the handler has done the insertion, so the provider adds nothing and skips
    // After. In SetEditText, by contrast, 0 lets the provider store the value.
    Provider.OnBeforeProviderAddObject = [](QObject *, int &, TObject *&, int &HRValue) { HRValue = 0; };
    EXPECT_EQ(Provider.AddObject(0, &extra), 0);
    EXPECT_EQ(View.GetRowCount(), 5);
    EXPECT_EQ(afterCodes.size(), 1u);
}

// Deleting takes the row out of the view only: the view drops to three rows while the list still
// counts four.
TEST_F(ProviderFixture, DeleteDropsTheRowUnlessTheBeforeEventHandlesIt)
{
    std::vector<int> afterRows;
    Provider.OnAfterProviderDelete = [&](QObject *, int &ADelRow, int &) { afterRows.push_back(ADelRow); };
    Provider.OnBeforeProviderDelete = [](QObject *, int &ADelRow, int &HRValue) {
        if (ADelRow == 0)
            HRValue = 0;
    };
    EXPECT_EQ(Provider.Delete(0), 0);
    EXPECT_EQ(View.GetRowCount(), 4);
    // With four rows the last valid number is 3, so 4 fails, and a failed delete does not fire
    // After.
    EXPECT_EQ(Provider.Delete(4), -1);
    EXPECT_EQ(Provider.Delete(1), 0);
    EXPECT_EQ(RowCodes(View), QStringList({"a", "c", "?"}));
    EXPECT_EQ(List.Count(), 4);
    EXPECT_EQ(afterRows, std::vector<int>{1});
}

TEST_F(ProviderFixture, SelectionGoesThroughTheRowObjects)
{
    std::vector<bool> afterValues;
    Provider.OnAfterSetProviderRowSelected = [&](QObject *, int, bool &ASelected, int &) {
        afterValues.push_back(ASelected);
    };
    EXPECT_EQ(Provider.SetRowSelected(1, true), 0);
    EXPECT_TRUE(Second->GetSelected());
    EXPECT_TRUE(Provider.GetRowSelected(1));
    EXPECT_FALSE(Provider.GetRowSelected(0));
    EXPECT_FALSE(Provider.GetRowSelected(7));
    // The bare object has no selection state to set, so it fails with -1 just like a row that does
    // not exist. Neither call adds to afterValues.
    EXPECT_EQ(Provider.SetRowSelected(3, true), -1);
    EXPECT_EQ(Provider.SetRowSelected(7, true), -1);

    // A Before handler may change the value or do the work itself.
    Provider.OnBeforeSetProviderRowSelected = [](QObject *, int ARow, bool &ASelected, int &HRValue) {
        if (ARow == 1)
            ASelected = false;
        else
            HRValue = 0;
    };
    // Asked for true, but the handler changes it to false: the row is deselected, and After
    // reports the value actually used.
    EXPECT_EQ(Provider.SetRowSelected(1, true), 0);
    EXPECT_FALSE(Second->GetSelected());
    EXPECT_EQ(Provider.SetRowSelected(0, true), 0);
    EXPECT_FALSE(First->GetSelected());
    EXPECT_EQ(afterValues, (std::vector<bool>{true, false}));

    // The event has the last word on reading: row 2 was not selected, yet it answers true.
    Provider.OnGetProviderRowSelected = [](QObject *, int ARow, bool &ASelected) { ASelected = ARow == 2; };
    EXPECT_TRUE(Provider.GetRowSelected(2));
}

// Uses a tree view, in which the root is row 0 and the children of expanded nodes follow their
// parent. No component view is attached, so these tests also show that binding and expanding work
// without one.
class ProviderTree : public ::testing::Test
{
protected:
    void SetUp() override
    {
        A = Root.AddRow(QStringLiteral("a"));
        A->AddRow(QStringLiteral("a1"));
        Root.AddRow(QStringLiteral("b"));
        // A collapsed node without children, to tell a closed node from one that has nothing to
        // open.
        Root.AddRow(QStringLiteral("e"))->Collapse(false);
        Provider.SetDataView(&View);
        View.SetProvider(&Provider);
        View.SetDataObject(&Root);
        ASSERT_EQ(Provider.DataBind(), 0);
        Provider.OnAfterSetProviderRowExpanded = [this](QObject *, int ARow, int &AExpanded, int &HRValue) {
            AfterCalls.push_back({ARow, AExpanded, HRValue});
        };
    }

    struct TAfter
    {
        int Row;
        // An int and not a bool, because collapsing can be asked for with 0 or -1 and After
        // reports the one that was used.
        int Mode;
        int Code;
        // Lets EXPECT_EQ compare whole vectors of calls, field by field.
        friend bool operator==(const TAfter &, const TAfter &) = default;
    };

    TTestRow Root{QStringLiteral("root")};
    TTestRow *A = nullptr;
    TCompDataView View;
    TCorvexDataProvider Provider;
    std::vector<TAfter> AfterCalls;
};

TEST_F(ProviderTree, LayersAndExpansionOfTheRows)
{
    ASSERT_EQ(RowCodes(View), QStringList({"root", "a", "a1", "b", "e"}));
    struct TCase
    {
        int Row;
        int Layer;
        // 1 is an open node with children, 0 a row with nothing to open or no row at all, and -1 a
        // closed node with children.
        int Expanded;
    };
    // The empty collapsed node "e" and the leaves are no nodes to open.
    for (const TCase &c : {TCase{0, 0, 1}, TCase{1, 1, 1}, TCase{2, 2, 0}, TCase{3, 1, 0}, TCase{4, 1, 0},
                           TCase{5, 0, 0}}) {
        SCOPED_TRACE(c.Row);
        EXPECT_EQ(Provider.GetRowLayer(c.Row), c.Layer);
        EXPECT_EQ(Provider.GetRowExpanded(c.Row), c.Expanded);
    }
    A->Collapse(false);
    // The view has not been rebuilt since the collapse, so the answer comes from the node itself
    // and not from the rows on display.
    EXPECT_EQ(Provider.GetRowExpanded(1), -1);

    Provider.OnGetProviderRowDataObjLayer = [](QObject *, int, int &ALayer) { ALayer += 10; };
    Provider.OnGetProviderRowExpanded = [](QObject *, int, int &AExpanded) { AExpanded = 7; };
    EXPECT_EQ(Provider.GetRowLayer(2), 12);
    EXPECT_EQ(Provider.GetRowExpanded(2), 7);
}

TEST_F(ProviderTree, ExpandingRebuildsOnlyWhenTheFlagChanges)
{
    // A row handle stops resolving once the view is rebuilt, so a handle that still leads to the
    // node proves that no rebuild took place.
    const TDataRowHandle handle = View.GetRowHandle(1);
    EXPECT_EQ(Provider.SetRowExpanded(1, 1), 0);
    EXPECT_EQ(View.ResolveRowHandle(handle), A) << "an expanded row expanded again rebuilds nothing";
    EXPECT_TRUE(AfterCalls.empty());

    EXPECT_EQ(Provider.SetRowExpanded(1, 0), 0);
    EXPECT_FALSE(A->GetExpanded());
    EXPECT_TRUE(Root.GetExpanded()) << "collapsing is not recursive";
    EXPECT_EQ(RowCodes(View), QStringList({"root", "a", "b", "e"}));
    EXPECT_EQ(AfterCalls, (std::vector<TAfter>{{1, 0, 0}}));

    // The node is already closed and -1 asks for closed too, so the flag does not change. The call
    // succeeds without a rebuild or an After event, and the count stays at 1.
    EXPECT_EQ(Provider.SetRowExpanded(1, -1), 0);
    EXPECT_EQ(AfterCalls.size(), 1u);
    EXPECT_EQ(Provider.SetRowExpanded(1, 1), 0);
    EXPECT_EQ(RowCodes(View), QStringList({"root", "a", "a1", "b", "e"}));
    EXPECT_EQ(AfterCalls.size(), 2u);

    // A leaf has no children, but its own flag still flips.
    EXPECT_EQ(Provider.SetRowExpanded(3, 0), 0);
    // View row 3 is "b", the root's child with index 1, because "a" and "a1" come before it in the
    // view.
    EXPECT_FALSE(Root.Row(1)->GetExpanded());
    EXPECT_EQ(Provider.SetRowExpanded(9, 0), -1);
}

// For row 0 the handler claims the work with code 0, so the root stays open and After is silent.
// For row 1 it turns the request to open into -1, and the node is closed.
TEST_F(ProviderTree, BeforeEventMayChangeOrTakeOverTheExpansion)
{
    Provider.OnBeforeSetProviderRowExpanded = [](QObject *, int ARow, int &AExpanded, int &HRValue) {
        if (ARow == 0)
            HRValue = 0;
        else
            AExpanded = -1;
    };
    EXPECT_EQ(Provider.SetRowExpanded(0, 0), 0);
    EXPECT_TRUE(Root.GetExpanded());
    EXPECT_EQ(Provider.SetRowExpanded(1, 1), 0);
    EXPECT_FALSE(A->GetExpanded());
    EXPECT_EQ(AfterCalls, (std::vector<TAfter>{{1, -1, 0}}));
}

TEST_F(ProviderFixture, DataBindRebuildsAndBindsTheComponentView)
{
    int afterCode = 99;
    Provider.OnAfterProviderDataBind = [&](QObject *, int &HRValue) { afterCode = HRValue; };
    // SetUp has already bound once, so the checks use differences from this count.
    const int bindsBefore = Grid.DataBinds;
    List.AddRow(QStringLiteral("d"));
    EXPECT_EQ(Provider.DataBind(), 0);
    EXPECT_EQ(View.GetRowCount(), 5);
    EXPECT_EQ(Grid.DataBinds, bindsBefore + 1);
    EXPECT_EQ(afterCode, 0);

    // A failed rebuild is still reported to the component view and the After event.
    View.SetDataObject(nullptr);
    EXPECT_EQ(Provider.DataBind(), -1);
    EXPECT_EQ(Grid.DataBinds, bindsBefore + 2);
    EXPECT_EQ(afterCode, -1);

    // A Before handler that binds by itself skips the rebuild and the component view.
    View.SetDataObject(&List);
    // Restores a good set of rows after the failed rebuild and accounts for the third bind counted
    // below; the call that the handler takes over adds none.
    Provider.DataBind();
    const TDataRowHandle handle = View.GetRowHandle(0);
    Provider.OnBeforeProviderDataBind = [](QObject *, int &HRValue) { HRValue = 0; };
    EXPECT_EQ(Provider.DataBind(), 0);
    // The handle was taken after the last rebuild, so it would no longer resolve if the provider
    // had rebuilt in spite of the handler's 0.
    EXPECT_NE(View.ResolveRowHandle(handle), nullptr);
    EXPECT_EQ(Grid.DataBinds, bindsBefore + 3);
    EXPECT_EQ(afterCode, 0);
}

// A refresh rebuilds the rows like DataBind, but calls the component view's refresh instead of its
// bind and raises none of the counted events, not even the one named for refreshing.
TEST_F(ProviderFixture, RefreshViewRebuildsWithoutProviderEvents)
{
    int events = 0;
    Provider.OnBeforeProviderDataBind = [&](QObject *, int &) { ++events; };
    Provider.OnAfterProviderDataBind = [&](QObject *, int &) { ++events; };
    Provider.OnBeforeProviderRefreshView = [&](QObject *, int &) { ++events; };
    List.AddRow(QStringLiteral("d"));
    const int binds = Grid.DataBinds;
    EXPECT_EQ(Provider.RefreshView(), 0);
    EXPECT_EQ(View.GetRowCount(), 5);
    EXPECT_EQ(Grid.RefreshViews, 1);
    EXPECT_EQ(Grid.DataBinds, binds);
    EXPECT_EQ(events, 0);

    Provider.SetComponentView(nullptr);
    // Unlike DataBind, a refresh needs a component view and fails without one. Setting it through
    // the other accessor pair makes the refresh work again.
    EXPECT_EQ(Provider.RefreshView(), -1);
    Provider.SetICvuComponentView(&Grid);
    EXPECT_EQ(Provider.GetICvuComponentView(), &Grid);
    EXPECT_EQ(Provider.RefreshView(), 0);
}

TEST(ProviderData, LoadAndSaveAreNotFinished)
{
    TCorvexDataProvider provider;
    try {
        provider.LoadProviderData();
        FAIL();
    } catch (const EQsError &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("TZentroDataProvider.LoadProviderData not complete"));
    }
    try {
        provider.SaveProviderData();
        FAIL();
    } catch (const EQsError &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("TZentroDataProvider.SaveProviderData not complete"));
    }
}

// ---- Fields -----------------------------------------------------------------------------

TEST(ProviderFields, DuplicateNameIsRefusedWithOneBox)
{
    // Collects the message boxes for inspection. It is not passed to the provider, so it has to
    // exist before the first name is set.
    TScriptedMessageService messages;
    TCorvexDataProvider provider;
    TCorvexProvField *code = provider.AddField();
    code->SetFieldName(QStringLiteral("Code"));
    TCorvexProvField *name = provider.AddField();
    name->SetFieldName(QStringLiteral("Name"));
    EXPECT_TRUE(messages.Shown().isEmpty());

    // The setter returns nothing: a duplicate shows up only as one box and an unchanged name.
    name->SetFieldName(QStringLiteral("Code"));
    EXPECT_EQ(name->GetFieldName(), QStringLiteral("Name"));
    ASSERT_EQ(messages.Shown().size(), 1);
    EXPECT_EQ(messages.Shown()[0].Kind, TMsgKind::Error);
    EXPECT_EQ(messages.Shown()[0].Text, QStringLiteral("字段名重复,无法设置!"));

    // Another case is another name; the empty name and the field's own name always pass.
    name->SetFieldName(QStringLiteral("code"));
    EXPECT_EQ(name->GetFieldName(), QStringLiteral("code"));
    // Both fields now have an empty name at the same time, which is allowed. Afterwards "Code" is
    // free to be taken again, and setting it twice shows that a field does not clash with itself.
    code->SetFieldName(QString());
    name->SetFieldName(QString());
    code->SetFieldName(QStringLiteral("Code"));
    code->SetFieldName(QStringLiteral("Code"));
    EXPECT_EQ(messages.Shown().size(), 1);

    // A field outside any collection is not checked.
    TCorvexProvField loose;
    loose.SetFieldName(QStringLiteral("Code"));
    EXPECT_EQ(loose.GetFieldName(), QStringLiteral("Code"));
    EXPECT_EQ(messages.Shown().size(), 1);
}

TEST(ProviderFields, LookUpDeleteAndCopy)
{
    TCorvexDataProvider provider;
    TCorvexProvField *blank = provider.AddField();
    EXPECT_EQ(blank->GetDataType(), cdpNone);
    // A field without a name displays its class name; once it has a name, it displays that.
    EXPECT_EQ(blank->GetDisplayName(), QStringLiteral("TCorvexProvField"));
    provider.Fields()->AddField(QStringLiteral("Qty"), cdpInteger, QStringLiteral("Quantity"));
    EXPECT_EQ(provider.FieldCount(), 2);
    EXPECT_EQ(provider.FieldByName(QStringLiteral("Qty")), provider.GetField(1));
    EXPECT_EQ(provider.GetField(1)->GetDisplayName(), QStringLiteral("Qty"));
    EXPECT_EQ(provider.FieldByName(QString()), nullptr) << "the blank field is never found by name";
    // Reading outside the range gives null on either side, whereas deleting outside it throws.
    EXPECT_EQ(provider.GetField(2), nullptr);
    EXPECT_EQ(provider.GetField(-1), nullptr);

    TCorvexDataProvider copy;
    // This field exists beforehand to show that SetFields replaces the old fields and does not
    // append to them.
    copy.AddField()->SetFieldName(QStringLiteral("Old"));
    copy.SetFields(*provider.Fields());
    ASSERT_EQ(copy.FieldCount(), 2);
    EXPECT_EQ(copy.FieldByName(QStringLiteral("Old")), nullptr);
    const TCorvexProvField *qty = copy.FieldByName(QStringLiteral("Qty"));
    ASSERT_NE(qty, nullptr);
    EXPECT_EQ(qty->GetDataType(), cdpInteger);
    EXPECT_EQ(qty->GetPropName(), QStringLiteral("Quantity"));
    // The copied fields must belong to the target's own collection, which still points to its own
    // provider; otherwise the copy would depend on the source.
    EXPECT_EQ(qty->Collection(), copy.Fields());
    EXPECT_EQ(copy.Fields()->Provider(), &copy);

    EXPECT_EQ(provider.DeleteField(0), 0);
    EXPECT_EQ(provider.FieldCount(), 1);
    // One field is left after the first delete, so index 1 is now just past the end.
    EXPECT_THROW(provider.DeleteField(1), EListError);
}
