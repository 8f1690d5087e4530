#pragma once

// Property rows: the published properties of one object shown as the rows of a grid, one
// row per property with its name, a caption and its current value. A row's value is read
// from and written into the view's data object at every access, so the rows always show
// the object's current values, and another data object shows its own values without a
// rebuild. The grid reaches the rows through its data provider, whose fields name the
// rows' published properties ("Caption", "PropValue").

#include "unBaseDataView.h"
#include "unBaseItem.h"

#include <QString>
#include <QVariant>

#include <memory>

class TObjPropDataView;

class TPropRowItem : public TBaseItem
{
    Q_GADGET
    QS_GADGET_META
    Q_PROPERTY(QString PropName READ GetPropName WRITE SetPropName)
    Q_PROPERTY(QString Caption READ GetCaption WRITE SetCaption)
    Q_PROPERTY(QVariant PropValue READ GetValue WRITE SetValue)

public:
    // View must be a TObjPropDataView; anything else (null included) raises
    // "TPropRowItem的FViewOwner必须是TObjPropDataView".
    explicit TPropRowItem(TObject *View);

    QString GetPropName() const { return FPropName; }
    void SetPropName(const QString &Value) { FPropName = Value; }
    QString GetCaption() const { return FCaption; }
    void SetCaption(const QString &Value) { FCaption = Value; }

    // The data object's property PropName as its IPropAccess gives it, whatever that
    // answers (nothing for a property the object lacks); the empty text without a view,
    // without a data object or for an object without IPropAccess.
    QVariant GetValue() const;
    // Writes into the data object; the object's answer (0 written, 1 refused) is the
    // result, 1 as well when there is no object to write into. A value that does not
    // convert to the property's type may raise EConvertError.
    int SetValue(const QVariant &Value);
    // True when the data object has the property and publishes no setter for it.
    bool IsReadOnly() const;

    TObjPropDataView *ViewOwner() const;

    // The same class, the same PropName and equal values.
    bool IsSame(const TObject *Item) const override;

    // A write of PropValue through property access answers what the data object answered,
    // so a refused write reaches the provider as a failed one and the grid shows the
    // stored value again.
    int SetPropValue(const QString &Name, const QVariant &Value) override;

private:
    IPropAccess *DataAccess() const;

    TObjectWatch FViewOwner;
    QString FPropName;
    QString FCaption;
};

class TObjPropDataView : public TBaseDataView
{
    Q_GADGET
    QS_GADGET_META

public:
    // The view owns its rows: clearing, deleting and rebuilding free them.
    TObjPropDataView();

    // A new row of this view, not yet in the rows.
    virtual std::unique_ptr<TPropRowItem> CreateRowItem();

    // A row for the data object's property PropName, inserted before row Index (appended
    // for an index outside the rows); 0, or -1 when it could not be inserted.
    int AddProperty(const QString &PropName, const QString &Caption, int Index);

    // One row per published property of the data object, inherited properties first,
    // each captioned with its own name; 0, or -1 and no rows without a data object. The
    // rows chosen with AddProperty are replaced.
    int Rebuild() override;
};
