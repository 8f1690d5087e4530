#pragma once

// The interfaces that link a data provider, its data view and its visual consumer (a grid
// or a form panel), and the provider's field data types. Type information only.
//
// None is reference counted: every partner has one owner that creates and frees it, and
// partners detach each other when destroyed. Each side of a link refuses a partner that is
// linked elsewhere. A form binds in this order: the provider's SetDataView, the view's
// SetProvider, the view's SetDataObject, then the provider's RefreshView or DataBind.

#include "unCorvexDataViewIntf.h"

#include <QString>
#include <QtGlobal>

class TCorvexProvField;
class TObject;

// How a field's value is converted between the property and the cell text. Only integer,
// float, Boolean and date change the conversion; every other kind is plain text.
enum TCorvexProvDataType : quint8 {
    cdpNone = 0,
    cdpInteger = 1,
    cdpFloat = 2,
    cdpString = 3,
    cdpBoolean = 4,
    cdpDate = 5,
    cdpExpr = 6,
    cdpObject = 7,
};

class ICorvexComponentView;

// The consumer's view of a provider. Rows are data rows, counted from 0 in the data view.
// The field operations answer 0 or a negative result code (unCorvexDataProvider).
class ICorvexDataProvider
{
public:
    virtual int GetText(int ARow, const QString &FieldName, QString &Text) = 0;
    virtual int GetEditText(int ARow, const QString &FieldName, QString &Text) = 0;
    virtual int SetEditText(int ARow, const QString &FieldName, const QString &Text) = 0;
    virtual int GetEditMask(int ARow, const QString &FieldName, QString &Mask) = 0;
    virtual int GetRowCount() = 0;
    virtual int AddObject(int ARow, TObject *AObject) = 0;
    virtual int Delete(int ARow) = 0;
    virtual TObject *GetRowDataObj(int ARow) = 0;
    virtual int GetRowLayer(int ARow) = 0;
    virtual bool GetRowSelected(int ARow) = 0;
    virtual int SetRowSelected(int ARow, bool Value) = 0;
    // 1 expanded, -1 collapsed, 0 not a node.
    virtual int GetRowExpanded(int ARow) = 0;
    // Mode > 0 expands, < 0 collapses, 0 toggles.
    virtual int SetRowExpanded(int ARow, int Mode) = 0;
    virtual int RefreshView() = 0;
    virtual int DataBind() = 0;
    virtual int SetComponentView(ICorvexComponentView *View) = 0;
    virtual void LoadProviderData() = 0;
    virtual void SaveProviderData() = 0;

protected:
    ~ICorvexDataProvider() = default;
};

// The consumer side of a provider link: data views and component views.
class ICorvexDataProviderSupport
{
public:
    virtual int SetProvider(ICorvexDataProvider *Provider) = 0;
    virtual void GetProvider(ICorvexDataProvider *&Provider) = 0;

protected:
    ~ICorvexDataProviderSupport() = default;
};

// The visual consumer of a provider (a grid, a form panel).
class ICorvexComponentView : public ICorvexDataProviderSupport
{
public:
    // Reload everything and report a change.
    virtual int DataBind() = 0;
    // Reload and repaint without reporting a change.
    virtual int RefreshView() = 0;

protected:
    ~ICorvexComponentView() = default;
};

// The provider side of the provider/view link.
class ICorvexDataViewLink
{
public:
    virtual int SetDataView(ICorvexDataView *View) = 0;
    virtual void GetDataView(ICorvexDataView *&View) = 0;

protected:
    ~ICorvexDataViewLink() = default;
};

class ICorvexProvFieldList
{
public:
    // A new field with every property at its default.
    virtual TCorvexProvField *AddField() = 0;
    virtual int DeleteField(int Index) = 0;
    // Null outside 0..count-1.
    virtual TCorvexProvField *GetField(int Index) = 0;
    // The first field whose FieldName is Name exactly (case-sensitive); null for "".
    virtual TCorvexProvField *FieldByName(const QString &Name) = 0;
    virtual int FieldCount() = 0;

protected:
    ~ICorvexProvFieldList() = default;
};
