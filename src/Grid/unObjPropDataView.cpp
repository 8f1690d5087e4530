/*
 * Shows an object's properties as rows that hold a property name and a caption but no value. A
 * read or write goes from the row through its watched view to that view's current data object and
 * its IPropAccess. Rebuild walks the meta-object and adds a row per distinct name through
 * AddProperty, which gets its rows from the virtual CreateRowItem.
 */
#include "unObjPropDataView.h"

#include "unQsError.h"

#include <QMetaProperty>
#include <QSet>

namespace {

const char *const ViewOwnerError = "TPropRowItem的FViewOwner必须是TObjPropDataView";

} // namespace

// ---- TPropRowItem -----------------------------------------------------------------------

TPropRowItem::TPropRowItem(TObject *View)
{
    if (!dynamic_cast<TObjPropDataView *>(View))
        throw EQsError(QString::fromUtf8(ViewOwnerError));
    FViewOwner = TObjectWatch(View);
}

TObjPropDataView *TPropRowItem::ViewOwner() const
{
    return dynamic_cast<TObjPropDataView *>(FViewOwner.Get());
}

IPropAccess *TPropRowItem::DataAccess() const
{
    TObjPropDataView *view = ViewOwner();
    return view ? dynamic_cast<IPropAccess *>(view->GetDataObject()) : nullptr;
}

QVariant TPropRowItem::GetValue() const
{
    const IPropAccess *access = DataAccess();
    if (!access)
        return QVariant(QString());
    QVariant value;
    access->GetPropValue(FPropName, value);
    return value;
}

int TPropRowItem::SetValue(const QVariant &Value)
{
    IPropAccess *access = DataAccess();
    return access ? access->SetPropValue(FPropName, Value) : 1;
}

bool TPropRowItem::IsReadOnly() const
{
    const IPropAccess *access = DataAccess();
    if (!access)
        return false;
    TPropDesc info;
    access->GetPropInfo(FPropName, info);
    // An empty name means the object did not describe the property, so an unknown property does
    // not count as read-only.
    return !info.Name.isEmpty() && info.ReadOnly;
}

bool TPropRowItem::IsSame(const TObject *Item) const
{
    // Comparing class names first keeps the test symmetric: a row of a derived class never equals
    // a plain one.
    if (!Item || Item->ClassName() != ClassName())
        return false;
    const auto *other = dynamic_cast<const TPropRowItem *>(Item);
    return other && other->FPropName == FPropName && other->GetValue() == GetValue();
}

int TPropRowItem::SetPropValue(const QString &Name, const QVariant &Value)
{
    if (Name.compare(QLatin1String("PropValue"), Qt::CaseInsensitive) == 0)
        return SetValue(Value);
    return TBaseItem::SetPropValue(Name, Value);
}

// ---- TObjPropDataView -------------------------------------------------------------------

TObjPropDataView::TObjPropDataView()
{
    SetOwnsRows(true);
}

std::unique_ptr<TPropRowItem> TObjPropDataView::CreateRowItem()
{
    return std::make_unique<TPropRowItem>(this);
}

int TObjPropDataView::AddProperty(const QString &PropName, const QString &Caption, int Index)
{
    std::unique_ptr<TPropRowItem> row = CreateRowItem();
    row->SetPropName(PropName);
    row->SetCaption(Caption);
    // Insert gets a borrowed pointer: if it fails, the unique_ptr still owns the row and frees it
    // on return.
    if (Insert(Index, row.get()) != 0)
        return -1;
    // The rows own it from here.
    row.release();
    return 0;
}

int TObjPropDataView::Rebuild()
{
    Clear();
    const TObject *data = GetDataObject();
    if (!data)
        return -1;
    // A property redeclared by a derived class is one property: it keeps the place of
    // its first declaration.
    const QMetaObject *meta = data->metaObject();
    QSet<QString> seen;
    // Property indexes start with the base classes, so the first hit for a name is its earliest
    // declaration.
    for (int i = 0; i < meta->propertyCount(); ++i) {
        const QString name = QString::fromLatin1(meta->property(i).name());
        // Names differing only in case are one property: after "Width", a later "width" is
        // skipped.
        const QString key = name.toLower();
        if (seen.contains(key))
            continue;
        seen.insert(key);
        AddProperty(name, name, -1);
    }
    return 0;
}
