#pragma once

// The data provider: the non-visual partner that sits between one visual consumer (a grid
// or a form panel, its component view) and one data view. The consumer asks for rows and
// cell texts by data row and field name; the provider maps each field to a published
// property of the row object, reads and writes it through IPropAccess and converts it by
// the field's data type. Every operation fires an event of the owning form that sees, and
// may change, its result code and its values.
//
// Result codes of the field operations (GetText, GetEditText, SetEditText):
//    0  success
//   -1  no row object for the row (also: no data view)
//   -2  no field of that name
//   -3  the row object has no property access
//   -4  reading the property failed, or the text does not convert to the field's type
//   -5  writing the property failed
//
// Events follow one pattern. A Before event receives the code -1 and may do the work itself
// and set 0, which makes the provider skip its own work and answer 0 (AddObject, Delete,
// SetRowSelected, SetRowExpanded, DataBind); the Before event of SetEditText receives the
// code reached so far and vetoes the write with any non-zero code. After events see the
// final code. Get events may replace the value and the code.

#include "unCorvexProviderIntf.h"
#include "unGuardedPtr.h"
#include "unObject.h"

#include <QObject>
#include <QString>

#include <memory>
#include <vector>

class TCorvexDataProvider;
class TCorvexProvFields;

// The field's own accessors as an interface; nothing in the program asks for it.
class ICorvexProvField
{
public:
    virtual QString GetFieldName() const = 0;
    virtual void SetFieldName(const QString &Value) = 0;
    virtual TCorvexProvDataType GetDataType() const = 0;
    virtual void SetDataType(TCorvexProvDataType Value) = 0;

protected:
    ~ICorvexProvField() = default;
};

// One field: the name consumers ask for, its data type and the row object's property.
class TCorvexProvField : public TObject, public ICorvexProvField
{
    Q_GADGET
    QS_GADGET_META

public:
    explicit TCorvexProvField(TCorvexProvFields *Collection = nullptr);
    TCorvexProvField(const TCorvexProvField &) = delete;
    TCorvexProvField &operator=(const TCorvexProvField &) = delete;

    QString GetFieldName() const override { return FFieldName; }
    // Names are unique within the collection (compared exactly); a duplicate shows the
    // error box "字段名重复,无法设置!" and keeps the old name. An empty name always passes.
    void SetFieldName(const QString &Value) override;
    TCorvexProvDataType GetDataType() const override { return FDataType; }
    void SetDataType(TCorvexProvDataType Value) override { FDataType = Value; }
    QString GetPropName() const { return FPropName; }
    void SetPropName(const QString &Value) { FPropName = Value; }

    // FieldName, or the class name while it is empty.
    QString GetDisplayName() const;
    // Copies FieldName (through its check), DataType and PropName.
    void Assign(const TCorvexProvField &Source);
    TCorvexProvFields *Collection() const { return FCollection; }

private:
    TCorvexProvFields *FCollection;
    QString FFieldName;
    TCorvexProvDataType FDataType = cdpNone;
    QString FPropName;
};

// The provider's fields, owned.
class TCorvexProvFields : public TObject, public ICorvexProvFieldList
{
    Q_GADGET
    QS_GADGET_META

public:
    explicit TCorvexProvFields(TCorvexDataProvider *Provider = nullptr);
    TCorvexProvFields(const TCorvexProvFields &) = delete;
    TCorvexProvFields &operator=(const TCorvexProvFields &) = delete;
    ~TCorvexProvFields() override;

    TCorvexDataProvider *Provider() const { return FProvider; }

    // ICorvexProvFieldList. DeleteField raises EListError out of range.
    TCorvexProvField *AddField() override;
    int DeleteField(int Index) override;
    TCorvexProvField *GetField(int Index) override;
    TCorvexProvField *FieldByName(const QString &Name) override;
    int FieldCount() override { return int(FItems.size()); }

    // A field as the forms declare them; the name goes through the duplicate check.
    TCorvexProvField *AddField(const QString &FieldName, TCorvexProvDataType DataType, const QString &PropName);
    const TCorvexProvField *FieldAt(int Index) const;
    int Count() const { return int(FItems.size()); }
    void Clear();
    // Replaces every field by a copy of Source's.
    void Assign(const TCorvexProvFields &Source);

private:
    TCorvexDataProvider *FProvider;
    std::vector<std::unique_ptr<TCorvexProvField>> FItems;
};

class TCorvexDataProvider : public QObject,
                            public ICorvexDataViewLink,
                            public ICorvexProvFieldList,
                            public ICorvexDataProvider
{
    Q_OBJECT

public:
    // AOwner is the owning form; its name and the provider's name make the text of a link
    // conflict.
    explicit TCorvexDataProvider(QObject *AOwner = nullptr);
    TCorvexDataProvider(const TCorvexDataProvider &) = delete;
    TCorvexDataProvider &operator=(const TCorvexDataProvider &) = delete;
    // Unlinks the component view and the data view, each only while it still holds this
    // provider.
    ~TCorvexDataProvider() override;

    TCorvexProvFields *Fields() const { return FFields.get(); }
    // Copies Value's fields.
    void SetFields(const TCorvexProvFields &Value) { FFields->Assign(Value); }
    ICorvexComponentView *GetICvuComponentView() const { return FComponentView.Get(); }
    // Stores the reference and nothing else, as the form's stored links do.
    void SetICvuComponentView(ICorvexComponentView *Value) { FComponentView = Value; }

    // ICorvexDataProvider
    int GetText(int ARow, const QString &FieldName, QString &Text) override;
    int GetEditText(int ARow, const QString &FieldName, QString &Text) override;
    int SetEditText(int ARow, const QString &FieldName, const QString &Text) override;
    int GetEditMask(int ARow, const QString &FieldName, QString &Mask) override;
    int GetRowCount() override;
    int AddObject(int ARow, TObject *AObject) override;
    int Delete(int ARow) override;
    TObject *GetRowDataObj(int ARow) override;
    int GetRowLayer(int ARow) override;
    bool GetRowSelected(int ARow) override;
    int SetRowSelected(int ARow, bool Value) override;
    int GetRowExpanded(int ARow) override;
    int SetRowExpanded(int ARow, int Mode) override;
    int RefreshView() override;
    int DataBind() override;
    int SetComponentView(ICorvexComponentView *View) override;
    // Never finished; both raise.
    void LoadProviderData() override;
    void SaveProviderData() override;

    // ICorvexDataViewLink. SetDataView raises when View already serves another provider,
    // keeping the previous view.
    int SetDataView(ICorvexDataView *View) override;
    void GetDataView(ICorvexDataView *&View) override;

    // ICorvexProvFieldList, forwarded to Fields.
    TCorvexProvField *AddField() override { return FFields->AddField(); }
    int DeleteField(int Index) override { return FFields->DeleteField(Index); }
    TCorvexProvField *GetField(int Index) override { return FFields->GetField(Index); }
    TCorvexProvField *FieldByName(const QString &Name) override { return FFields->FieldByName(Name); }
    int FieldCount() override { return FFields->FieldCount(); }

    TGetProviderTextEvent OnGetProviderText;
    TGetProviderEditTextEvent OnGetProviderEditText;
    TGetProviderEditMaskEvent OnGetProviderEditMask;
    TGetProviderRowCountEvent OnGetProviderRowCount;
    TGetProviderRowDataObjEvent OnGetProviderRowDataObj;
    TGetProviderRowDataObjLayerEvent OnGetProviderRowDataObjLayer;
    TGetProviderRowSelectedEvent OnGetProviderRowSelected;
    TGetProviderRowExpandedEvent OnGetProviderRowExpanded;
    TBeforeSetProviderEidtTextEvent OnBeforeSetProviderEidtText;
    TAfterSetProviderEidtTextEvent OnAfterSetProviderEidtText;
    TBeforeProviderAddObjectEvent OnBeforeProviderAddObject;
    TAfterProviderAddObjectEvent OnAfterProviderAddObject;
    TBeforeProviderDeleteEvent OnBeforeProviderDelete;
    TAfterProviderDeleteEvent OnAfterProviderDelete;
    TBeforeSetProviderRowSelectedEvent OnBeforeSetProviderRowSelected;
    TAfterSetProviderRowSelectedEvent OnAfterSetProviderRowSelected;
    TBeforeSetProviderRowExpandedEvent OnBeforeSetProviderRowExpanded;
    TAfterSetProviderRowExpandedEvent OnAfterSetProviderRowExpanded;
    TBeforeProviderDataBindEvent OnBeforeProviderDataBind;
    TAfterProviderDataBindEvent OnAfterProviderDataBind;
    // Kept for the forms that assign it; no operation fires it.
    TBeforeProviderRefreshViewEvent OnBeforeProviderRefreshView;

private:
    int ReadCell(int ARow, const QString &FieldName, QString &Text, bool EditValue);
    // The row object of a row inside the view's rows (through GetRowDataObj); null without
    // a view or outside the rows.
    TObject *RowObjectInRange(int ARow);

    std::unique_ptr<TCorvexProvFields> FFields;
    TGuardedPtr<ICorvexDataView> FDataView;
    TGuardedPtr<ICorvexComponentView> FComponentView;
};
