/*
 * Answers a component's questions about rows and cells from a data view, and writes typed text
 * back into the model. The row index gives a row object, the field name gives a property name and
 * a data type, and the object's IPropAccess then reads or writes that property. The conversion
 * helpers work in both directions and have to agree on date and Boolean forms. Events around the
 * operations can replace a result or take over the work. Views and provider refer to each other,
 * so the destructor undoes the links and SetDataView refuses a view held elsewhere.
 */
#include "unCorvexDataProvider.h"

#include "unBaseItem.h"
#include "unEditProps.h"
#include "unGbkCodec.h"
#include "unMessageService.h"
#include "unNumberText.h"
#include "unQsError.h"

#include <QDateTime>

#include <cmath>
#include <utility>

namespace {

const char *const DuplicateFieldText = "字段名重复,无法设置!";
// Closes the bracket that SetDataView opens in front of the owner's and the provider's object
// names.
const char *const LinkErrorTail = "]报告:Provider和DataView的双向链接设置有问题";

// Shown for a true cdpBoolean cell and compared with the typed text on the way back, so both
// directions have to share this one text.
const QString &YesText()
{
    static const QString text = QStringLiteral("是");
    return text;
}

// Output only: no conversion compares against it, since a typed text other than YesText counts as
// false.
const QString &NoText()
{
    static const QString text = QStringLiteral("否");
    return text;
}

// ---- Dates ------------------------------------------------------------------------------
//
// A stored date is a day number: whole days since 1899-12-30, the time of day as the
// fraction (for days before the epoch the fraction still counts forward from midnight).
// Times are wall-clock values without a time zone, so they are kept in UTC to stay clear
// of daylight-saving gaps.

constexpr qint64 MSecsPerDay = 86400000;

QDate DayNumberEpoch()
{
    return QDate(1899, 12, 30);
}

bool DayNumberToDateTime(double days, QDateTime &result)
{
    // Tested before the cast to qint64, because a NaN, an infinity or a huge double has no defined
    // integer conversion. The limit is about 8,200 years either side of the epoch.
    if (!std::isfinite(days) || std::fabs(days) > 3.0e6)
        return false;
    // Truncation goes toward zero, so -1.25 splits into day -1 and a fraction of 0.25, which is
    // 1899-12-29 06:00.
    const double whole = std::trunc(days);
    qint64 msecs = std::llround(std::fabs(days - whole) * double(MSecsPerDay));
    qint64 dayCount = qint64(whole);
    // Rounding can produce a full 86400000 ms, which QTime cannot hold: 1.999999999999 becomes day
    // 2 at midnight.
    if (msecs >= MSecsPerDay) {
        msecs -= MSecsPerDay;
        dayCount += days < 0 ? -1 : 1;
    }
    result = QDateTime(DayNumberEpoch().addDays(dayCount), QTime::fromMSecsSinceStartOfDay(int(msecs)),
                       Qt::UTC);
    return result.isValid();
}

// Reverses DayNumberToDateTime, so the fraction is subtracted before the epoch: 1899-12-29 06:00
// gives -1 - 0.25 = -1.25.
double DateTimeToDayNumber(const QDateTime &value)
{
    const double days = double(DayNumberEpoch().daysTo(value.date()));
    const double fraction = double(value.time().msecsSinceStartOfDay()) / double(MSecsPerDay);
    return days >= 0 ? days + fraction : days - fraction;
}

// The short date, followed by the long time when the time of day is not midnight.
QString DateTimeText(const QDateTime &value)
{
    QString text = value.date().toString(QStringLiteral("yyyy-MM-dd"));
    if (value.time().msecsSinceStartOfDay() != 0)
        text += QLatin1Char(' ') + value.time().toString(QStringLiteral("hh:mm:ss"));
    return text;
}

// A date with "-" or "/" between its parts, optionally followed by a time of hours and
// minutes, with or without seconds.
bool TextToDateTime(const QString &text, QDateTime &result)
{
    static const QStringList dateFormats{QStringLiteral("yyyy-M-d"), QStringLiteral("yyyy/M/d")};
    static const QStringList timeFormats{QString(), QStringLiteral(" H:m:s"), QStringLiteral(" H:m")};
    const QString trimmed = text.trimmed();
    // A format has to match the whole text, so each date form is tried with each time form.
    // "2024/3/5 7:30" fails five combinations and matches the last one, "yyyy/M/d H:m"; a date
    // alone matches the empty time form and gets midnight.
    for (const QString &dateFormat : dateFormats)
        for (const QString &timeFormat : timeFormats) {
            QDateTime parsed = QDateTime::fromString(trimmed, dateFormat + timeFormat);
            if (parsed.isValid()) {
                // Keeps the clock digits as typed and only labels them UTC; no conversion between
                // zones takes place.
                result = QDateTime(parsed.date(), parsed.time(), Qt::UTC);
                return true;
            }
        }
    return false;
}

bool IsTextVariant(const QVariant &value)
{
    const int id = value.metaType().id();
    return id == QMetaType::QString || id == QMetaType::QByteArray || id == QMetaType::QChar;
}

QString TextOf(const QVariant &value)
{
    // Byte arrays hold GBK text here, while QVariant::toString would decode them as UTF-8.
    if (value.metaType().id() == QMetaType::QByteArray)
        return FromGbk(value.toByteArray());
    return value.toString();
}

bool VariantToDateTime(const QVariant &value, QDateTime &result)
{
    switch (value.metaType().id()) {
    case QMetaType::QDateTime:
        // Keeps whatever time zone the value carries. DateTimeText reads just its date and time
        // parts, so the digits shown do not shift.
        result = value.toDateTime();
        return result.isValid();
    case QMetaType::QDate:
        result = QDateTime(value.toDate(), QTime(0, 0), Qt::UTC);
        return result.isValid();
    default:
        break;
    }
    if (IsTextVariant(value))
        return TextToDateTime(TextOf(value), result);
    // Any other type is tried as a day number, integers included: 1 gives 1899-12-31. A value
    // without a numeric form leaves ok false.
    bool ok = false;
    const double days = value.toDouble(&ok);
    return ok && DayNumberToDateTime(days, result);
}

bool ValueIsTrue(const QVariant &value)
{
    // Text is judged here because QVariant::toBool takes any text except an empty one, "0" and
    // "false" as true. By this rule "1" is false, and so is an unknown word.
    if (IsTextVariant(value)) {
        const QString text = TextOf(value).trimmed();
        return text == YesText() || text.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0 ||
               text.compare(QLatin1String("T"), Qt::CaseInsensitive) == 0;
    }
    return value.toBool();
}

// The plain text of a value: numbers in the program's general number form, Booleans as
// "True" and "False", object references as nothing.
QString PlainText(const QVariant &value)
{
    if (!value.isValid())
        return QString();
    if (IsTextVariant(value))
        return TextOf(value);
    switch (value.metaType().id()) {
    // QVariant's own conversion would give these words in lower case.
    case QMetaType::Bool:
        return value.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    case QMetaType::Double:
    case QMetaType::Float:
        return FloatToStr(value.toDouble());
    default:
        break;
    }
    return value.canConvert<QString>() ? value.toString() : QString();
}

// The cell text of a property value; false when a date cannot be had from it.
bool ValueToText(const QVariant &value, TCorvexProvDataType dataType, QString &text)
{
    switch (dataType) {
    case cdpBoolean:
        text = ValueIsTrue(value) ? YesText() : NoText();
        return true;
    case cdpDate: {
        // A missing or blank date is an empty cell, not an error; without this test it would fail
        // to convert and ReadCell would report -4.
        if (!value.isValid() || (IsTextVariant(value) && TextOf(value).trimmed().isEmpty())) {
            text.clear();
            return true;
        }
        QDateTime dateTime;
        if (!VariantToDateTime(value, dateTime))
            return false;
        text = DateTimeText(dateTime);
        return true;
    }
    default:
        text = PlainText(value);
        return true;
    }
}

bool IsTextKind(quint8 kind)
{
    return kind == tkString || kind == tkLString || kind == tkWString || kind == tkUString;
}

// The value to write for a typed text; false when it does not convert. A date goes to a
// text property as its text and to any other as its day number.
bool TextToValue(const QString &text, TCorvexProvDataType dataType, const IPropAccess &access,
                 const QString &propName, QVariant &value)
{
    switch (dataType) {
    case cdpInteger: {
        int number = 0;
        if (!TryStrToInt(text, number))
            return false;
        value = QVariant(number);
        return true;
    }
    case cdpFloat: {
        double number = 0;
        if (!TryStrToFloat(text, number))
            return false;
        value = QVariant(number);
        return true;
    }
    case cdpDate: {
        QDateTime dateTime;
        if (!TextToDateTime(text, dateTime))
            return false;
        // The kind of the target property decides the stored form: 1900-01-01 is written as
        // "1900-01-01" to a text property and as the number 2 to any other.
        TPropDesc info;
        access.GetPropInfo(propName, info);
        value = IsTextKind(info.Kind) ? QVariant(DateTimeText(dateTime)) : QVariant(DateTimeToDayNumber(dateTime));
        return true;
    }
    case cdpBoolean:
        // Exact comparison without trimming, so a Boolean text cannot fail to convert: whatever
        // differs from YesText writes false. Reading is more lenient, see ValueIsTrue.
        value = QVariant(text == YesText());
        return true;
    default:
        value = QVariant(text);
        return true;
    }
}

// Fires a Before event of the kind that may do the work itself: the code starts at -1 and
// the answer is true when the handler set 0, so the provider skips its own work.
template <class TEvent, class... TArgs>
bool HandledBefore(const TEvent &Event, QObject *Sender, int &Code, TArgs &&...Args)
{
    // Without a handler the code stays -1 and the provider does its own work. Any nonzero code
    // left by a handler, positive ones included, also lets the provider go on.
    Code = -1;
    if (Event)
        Event(Sender, std::forward<TArgs>(Args)..., Code);
    return Code == 0;
}

} // namespace

// ---- TCorvexProvField -------------------------------------------------------------------

TCorvexProvField::TCorvexProvField(TCorvexProvFields *Collection) : FCollection(Collection) {}

// Names are unique within the collection, compared with letter case, but any number of fields may
// have an empty name. A duplicate is reported to the user and the old name stays; the caller gets
// no result, so it has to read the name back to know.
void TCorvexProvField::SetFieldName(const QString &Value)
{
    if (Value == FFieldName)
        return;
    if (!Value.isEmpty() && FCollection)
        for (int i = 0; i < FCollection->Count(); ++i) {
            const TCorvexProvField *other = FCollection->FieldAt(i);
            if (other != this && other->FFieldName == Value) {
                ShowError(QString::fromUtf8(DuplicateFieldText));
                return;
            }
        }
    FFieldName = Value;
}

QString TCorvexProvField::GetDisplayName() const
{
    return FFieldName.isEmpty() ? ClassName() : FFieldName;
}

void TCorvexProvField::Assign(const TCorvexProvField &Source)
{
    if (&Source == this)
        return;
    // The duplicate check applies here too: when the name is taken in the target collection it is
    // refused, while the data type and property name below are still copied.
    SetFieldName(Source.FFieldName);
    FDataType = Source.FDataType;
    FPropName = Source.FPropName;
}

// ---- TCorvexProvFields ------------------------------------------------------------------

TCorvexProvFields::TCorvexProvFields(TCorvexDataProvider *Provider) : FProvider(Provider) {}

TCorvexProvFields::~TCorvexProvFields() = default;

// The collection owns the field. Adding more fields moves just the owning pointers, so the
// returned pointer stays good until that field is deleted or the collection is cleared, assigned
// to or destroyed.
TCorvexProvField *TCorvexProvFields::AddField()
{
    FItems.push_back(std::make_unique<TCorvexProvField>(this));
    return FItems.back().get();
}

// When SetFieldName refuses a duplicate name, the field still stays in the collection, unnamed but
// with its type and property, and FieldByName cannot find it.
TCorvexProvField *TCorvexProvFields::AddField(const QString &FieldName, TCorvexProvDataType DataType,
                                              const QString &PropName)
{
    TCorvexProvField *field = AddField();
    field->SetFieldName(FieldName);
    field->SetDataType(DataType);
    field->SetPropName(PropName);
    return field;
}

int TCorvexProvFields::DeleteField(int Index)
{
    // A bad index raises here, whereas GetField and FieldAt answer it with null.
    if (Index < 0 || Index >= Count())
        RaiseListIndexError(Index);
    FItems.erase(FItems.begin() + Index);
    return 0;
}

TCorvexProvField *TCorvexProvFields::GetField(int Index)
{
    return Index >= 0 && Index < Count() ? FItems[size_t(Index)].get() : nullptr;
}

const TCorvexProvField *TCorvexProvFields::FieldAt(int Index) const
{
    return Index >= 0 && Index < Count() ? FItems[size_t(Index)].get() : nullptr;
}

TCorvexProvField *TCorvexProvFields::FieldByName(const QString &Name)
{
    // Without this test an empty name would match the first unnamed field.
    if (Name.isEmpty())
        return nullptr;
    for (const auto &field : FItems)
        if (field->GetFieldName() == Name)
            return field.get();
    return nullptr;
}

void TCorvexProvFields::Clear()
{
    FItems.clear();
}

void TCorvexProvFields::Assign(const TCorvexProvFields &Source)
{
    // Assigning to itself has to stop here, because Clear would empty the source before it is
    // copied.
    if (&Source == this)
        return;
    Clear();
    for (const auto &field : Source.FItems)
        AddField()->Assign(*field);
}

// ---- TCorvexDataProvider ----------------------------------------------------------------

TCorvexDataProvider::TCorvexDataProvider(QObject *AOwner)
    : QObject(AOwner), FFields(std::make_unique<TCorvexProvFields>(this))
{
}

TCorvexDataProvider::~TCorvexDataProvider()
{
    FFields.reset();
    ICorvexDataProvider *self = this;
    if (ICorvexComponentView *component = FComponentView.Get()) {
        // Cleared before calling out, so that a call back into this provider during the unlinking
        // finds no component view.
        FComponentView = nullptr;
        ICorvexDataProvider *held = nullptr;
        component->GetProvider(held);
        // The component may have been given another provider meanwhile; that link must survive, so
        // only a reference to this provider is removed.
        if (held == self)
            component->SetProvider(nullptr);
    }
    // A data view without this interface has no back reference to undo, and FDataView is then
    // simply dropped with the provider.
    if (auto *support = dynamic_cast<ICorvexDataProviderSupport *>(FDataView.Get())) {
        FDataView = nullptr;
        ICorvexDataProvider *held = nullptr;
        support->GetProvider(held);
        if (held == self)
            support->SetProvider(nullptr);
    }
}

// Shared by GetText and GetEditText. The first step that fails fixes the code: -1 no row object,
// -2 unknown field, -3 object without property access, -4 value not read or not convertible. The
// event fires in every one of these cases, so a handler can supply the text of a cell that has no
// field or object behind it.
int TCorvexDataProvider::ReadCell(int ARow, const QString &FieldName, QString &Text, bool EditValue)
{
    Text.clear();
    int code = 0;
    TObject *obj = GetRowDataObj(ARow);
    if (!obj)
        code = -1;
    const TCorvexProvField *field = FieldByName(FieldName);
    if (code == 0 && !field)
        code = -2;
    // Casting a null object gives null, so no separate test is needed; checking the code first
    // keeps an earlier -1 or -2 from turning into -3.
    const auto *access = dynamic_cast<const IPropAccess *>(obj);
    if (code == 0 && !access)
        code = -3;
    if (code == 0) {
        QVariant value;
        const int read = EditValue ? access->GetPropEditValue(field->GetPropName(), value)
                                   : access->GetPropValue(field->GetPropName(), value);
        // Text stays empty on both failures: a failed read skips ValueToText, and ValueToText
        // leaves the text alone when it finds no date.
        if (read != 0 || !ValueToText(value, field->GetDataType(), Text))
            code = -4;
    }
    const TGetProviderTextEvent &event = EditValue ? OnGetProviderEditText : OnGetProviderText;
    if (event)
        event(this, ARow, FieldName, Text, code);
    return code;
}

int TCorvexDataProvider::GetText(int ARow, const QString &FieldName, QString &Text)
{
    return ReadCell(ARow, FieldName, Text, false);
}

int TCorvexDataProvider::GetEditText(int ARow, const QString &FieldName, QString &Text)
{
    return ReadCell(ARow, FieldName, Text, true);
}

// Uses the codes of ReadCell, where -4 now means that the typed text does not convert, and adds -5
// for a write the object refuses. The Before event fires even after a failure.
int TCorvexDataProvider::SetEditText(int ARow, const QString &FieldName, const QString &Text)
{
    int code = 0;
    TObject *obj = GetRowDataObj(ARow);
    if (!obj)
        code = -1;
    const TCorvexProvField *field = FieldByName(FieldName);
    if (code == 0 && !field)
        code = -2;
    const auto *access = dynamic_cast<const IPropAccess *>(obj);
    if (code == 0 && !access)
        code = -3;

    // What the Before handler receives: normally the converted value, the raw text when row
    // object, field or property access is missing, and an invalid variant when the conversion
    // failed.
    QVariant value;
    if (code != 0)
        value = QVariant(Text);
    else if (!TextToValue(Text, field->GetDataType(), *access, field->GetPropName(), value)) {
        value = QVariant();
        code = -4;
    }
    // The handler may rebuild the view, which can free the row object taken above: the
    // object is written only while it still lives.
    const TObjectWatch watch(obj);
    if (OnBeforeSetProviderEidtText)
        OnBeforeSetProviderEidtText(this, ARow, FieldName, value, code);
    // A code set by the steps above or by the handler ends the call before anything is written,
    // and the After event is skipped. If the handler resets a failure to 0, the method goes on.
    if (code != 0)
        return code;

    // Reports an object that died during the handler. A row that had no object from the start is
    // let through instead: nothing is written, but the After event fires with the handler's 0.
    if (obj && !watch.Get())
        code = -1;
    else if (auto *writable = dynamic_cast<IPropAccess *>(obj); writable && field) {
        // A value the property's type refuses is a failed write like any other, so the
        // consumer puts the old text back.
        try {
            if (writable->SetPropValue(field->GetPropName(), value) != 0)
                code = -5;
        } catch (const EConvertError &) {
            // Other exceptions reach the caller, and the After event does not fire for them.
            code = -5;
        }
    }
    if (OnAfterSetProviderEidtText)
        OnAfterSetProviderEidtText(this, ARow, FieldName, value, code);
    return code;
}

// The provider has no mask of its own: without a handler the answer is an empty mask and -1.
int TCorvexDataProvider::GetEditMask(int ARow, const QString &FieldName, QString &Mask)
{
    Mask.clear();
    int code = -1;
    if (OnGetProviderEditMask)
        OnGetProviderEditMask(this, ARow, FieldName, Mask, code);
    return code;
}

// The handler has the last word on this count, so it may differ from the view's. Delete and
// RowObjectInRange check indexes against the view's own count.
int TCorvexDataProvider::GetRowCount()
{
    ICorvexDataView *view = FDataView.Get();
    int count = view ? view->GetRowCount() : 0;
    if (OnGetProviderRowCount)
        OnGetProviderRowCount(this, count);
    return count;
}

int TCorvexDataProvider::AddObject(int ARow, TObject *AObject)
{
    int code = -1;
    // An add done by the handler returns 0 at once, with the view untouched and no After event.
    if (HandledBefore(OnBeforeProviderAddObject, this, code, ARow, AObject))
        return 0;
    // Taken after the handler has run, since the handler may have replaced or removed the view.
    ICorvexDataView *view = FDataView.Get();
    if (!view)
        return -1;
    code = view->Insert(ARow, AObject);
    if (OnAfterProviderAddObject)
        OnAfterProviderAddObject(this, ARow, AObject, code);
    return code;
}

int TCorvexDataProvider::Delete(int ARow)
{
    int code = -1;
    if (HandledBefore(OnBeforeProviderDelete, this, code, ARow))
        return 0;
    ICorvexDataView *view = FDataView.Get();
    // The range is checked here, unlike in AddObject, which leaves the index to the view's Insert.
    if (!view || ARow < 0 || ARow >= view->GetRowCount())
        return -1;
    code = view->Delete(ARow);
    if (OnAfterProviderDelete)
        OnAfterProviderDelete(this, ARow, code);
    return code;
}

// Passes the index on unchecked and asks the handler even when there is no view, so a handler can
// supply objects for rows the view does not have.
TObject *TCorvexDataProvider::GetRowDataObj(int ARow)
{
    ICorvexDataView *view = FDataView.Get();
    TObject *obj = view ? view->GetRowObject(ARow) : nullptr;
    if (OnGetProviderRowDataObj)
        OnGetProviderRowDataObj(this, ARow, obj);
    return obj;
}

// Rejects an index outside the view before the handler in GetRowDataObj is asked. Selection and
// expansion go through here; cell access and GetRowLayer call GetRowDataObj directly.
TObject *TCorvexDataProvider::RowObjectInRange(int ARow)
{
    ICorvexDataView *view = FDataView.Get();
    if (!view || ARow < 0 || ARow >= view->GetRowCount())
        return nullptr;
    return GetRowDataObj(ARow);
}

int TCorvexDataProvider::GetRowLayer(int ARow)
{
    const auto *node = dynamic_cast<const IBaseItem *>(GetRowDataObj(ARow));
    int layer = node ? node->GetLayer() : 0;
    if (OnGetProviderRowDataObjLayer)
        OnGetProviderRowDataObjLayer(this, ARow, layer);
    return layer;
}

bool TCorvexDataProvider::GetRowSelected(int ARow)
{
    bool selected = false;
    if (const auto *node = dynamic_cast<const IBaseItem *>(RowObjectInRange(ARow)))
        selected = node->GetSelected();
    if (OnGetProviderRowSelected)
        OnGetProviderRowSelected(this, ARow, selected);
    return selected;
}

int TCorvexDataProvider::SetRowSelected(int ARow, bool Value)
{
    int code = -1;
    if (HandledBefore(OnBeforeSetProviderRowSelected, this, code, ARow, Value))
        return 0;
    auto *node = dynamic_cast<IBaseItem *>(RowObjectInRange(ARow));
    if (!node)
        return -1;
    node->SetSelected(Value);
    // HandledBefore leaves a nonzero code when it lets the work go on, so success has to be set
    // before the After event sees it.
    code = 0;
    if (OnAfterSetProviderRowSelected)
        OnAfterSetProviderRowSelected(this, ARow, Value, code);
    return code;
}

// Three answers before the handler is asked: 1 for expanded, -1 for collapsed, and 0 for nothing
// to expand, which covers a missing object, one that is no tree node and a node with an empty
// list.
int TCorvexDataProvider::GetRowExpanded(int ARow)
{
    int expanded = 0;
    TObject *obj = RowObjectInRange(ARow);
    const auto *list = dynamic_cast<const IList *>(obj);
    const auto *node = dynamic_cast<const IBaseItem *>(obj);
    if (list && node && list->Count() > 0)
        expanded = node->GetExpanded() ? 1 : -1;
    if (OnGetProviderRowExpanded)
        OnGetProviderRowExpanded(this, ARow, expanded);
    return expanded;
}

int TCorvexDataProvider::SetRowExpanded(int ARow, int Mode)
{
    int code = -1;
    if (HandledBefore(OnBeforeSetProviderRowExpanded, this, code, ARow, Mode))
        return 0;
    auto *node = dynamic_cast<IBaseItem *>(RowObjectInRange(ARow));
    if (!node)
        return -1;
    code = 0;
    const bool expanded = node->GetExpanded();
    // A positive Mode expands, a negative one collapses and 0 toggles: Mode 0 on a collapsed node
    // gives expand = true.
    const bool expand = Mode > 0 || (Mode == 0 && !expanded);
    // Nothing to change counts as success, without a rebuild and without the After event.
    if (expand == expanded)
        return 0;
    // Only this row's own flag changes; the rebuild may free row objects, so the node is
    // not touched after it.
    if (expand)
        node->Expand(false);
    else
        node->Collapse(false);
    // The row list depends on the flag just changed. The result of the rebuild is dropped, so the
    // code stays 0, and the component view is not refreshed here.
    if (ICorvexDataView *view = FDataView.Get())
        view->Rebuild();
    if (OnAfterSetProviderRowExpanded)
        OnAfterSetProviderRowExpanded(this, ARow, Mode, code);
    return code;
}

int TCorvexDataProvider::RefreshView()
{
    ICorvexDataView *view = FDataView.Get();
    if (!view || !FComponentView.Get())
        return -1;
    const int code = view->Rebuild();
    // Asked for again because the rebuild may have changed the link. The component is refreshed
    // even when the rebuild failed, and the caller gets the rebuild's code.
    if (ICorvexComponentView *component = FComponentView.Get())
        component->RefreshView();
    return code;
}

// Unlike the other operations, this one fires its After event on every normal path: when the
// handler did the work, after a rebuild, and when there is no data view.
int TCorvexDataProvider::DataBind()
{
    int code = -1;
    if (!HandledBefore(OnBeforeProviderDataBind, this, code)) {
        if (ICorvexDataView *view = FDataView.Get()) {
            code = view->Rebuild();
            if (ICorvexComponentView *component = FComponentView.Get())
                component->DataBind();
        } else {
            // The handler may have left any nonzero code; without a data view the result has to be
            // -1.
            code = -1;
        }
    }
    if (OnAfterProviderDataBind)
        OnAfterProviderDataBind(this, code);
    return code;
}

// Sets this side of the link alone; the component's own reference to its provider is neither
// checked nor changed.
int TCorvexDataProvider::SetComponentView(ICorvexComponentView *View)
{
    FComponentView = View;
    return 0;
}

void TCorvexDataProvider::LoadProviderData()
{
    throw EQsError(QStringLiteral("TZentroDataProvider.LoadProviderData not complete"));
}

void TCorvexDataProvider::SaveProviderData()
{
    throw EQsError(QStringLiteral("TZentroDataProvider.SaveProviderData not complete"));
}

int TCorvexDataProvider::SetDataView(ICorvexDataView *View)
{
    if (!View) {
        FDataView = nullptr;
        return 0;
    }
    if (auto *support = dynamic_cast<ICorvexDataProviderSupport *>(View)) {
        ICorvexDataProvider *held = nullptr;
        support->GetProvider(held);
        // The held provider is compared as a QObject, so one that is not a QObject passes this
        // check.
        const auto *component = dynamic_cast<const QObject *>(held);
        if (component && component != this) {
            const QString owner = parent() ? parent()->objectName() : QString();
            // Raised before FDataView is assigned, so the provider keeps the data view it had.
            throw EQsError(QStringLiteral("Provider控件[") + owner + objectName() + QString::fromUtf8(LinkErrorTail));
        }
    }
    // The view's own reference is not touched: a view with no provider yet is accepted and still
    // has to get this one through its SetProvider.
    FDataView = View;
    return 0;
}

void TCorvexDataProvider::GetDataView(ICorvexDataView *&View)
{
    View = FDataView.Get();
}
