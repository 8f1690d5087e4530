#pragma once

// The data view as its data provider sees it, and the event types of the provider.
// Type information only.

#include <QString>
#include <QVariant>

#include <functional>

class QObject;
class TObject;

// Turns one root object of the model into numbered rows (counted from 0). Every row is a
// business object, or in some views a row object built for display; the view never copies
// business data.
class ICorvexDataView
{
public:
    virtual QString GetViewName() = 0;
    virtual TObject *GetDataObject() = 0;
    // Stores the root; the rows change only at the next Rebuild.
    virtual int SetDataObject(TObject *Obj) = 0;
    // Null outside 0..count-1.
    virtual TObject *GetRowObject(int Index) = 0;
    virtual int GetRowCount() = 0;
    // Before row Index, appending for an index outside the rows; 0, or -1 when it failed.
    virtual int Insert(int Index, TObject *Obj) = 0;
    // 0, or -1 out of range.
    virtual int Delete(int Index) = 0;
    // The former index of the first row holding Obj, or -1.
    virtual int Remove(TObject *Obj) = 0;
    // 0; -1 CurIndex out of range, -2 NewIndex out of range, -3 the move failed.
    virtual int Move(int CurIndex, int NewIndex) = 0;
    virtual int IndexOf(TObject *Obj) = 0;
    virtual void Clear() = 0;
    virtual int Rebuild() = 0;
    virtual void GetViewDescription(QString &Text) = 0;
    virtual int UpdateView() = 0;

protected:
    ~ICorvexDataView() = default;
};

// Events of the data provider. Sender is the provider; HRValue is the operation's result
// code, which a handler may change (see unCorvexDataProvider). "Eidt" is spelled so in the
// names the forms bind.
using TGetProviderTextEvent =
    std::function<void(QObject *Sender, int ARow, const QString &FieldName, QString &Value, int &HRValue)>;
using TGetProviderEditTextEvent = TGetProviderTextEvent;
using TGetProviderEditMaskEvent = TGetProviderTextEvent;
using TGetProviderRowCountEvent = std::function<void(QObject *Sender, int &ARowCount)>;
using TGetProviderRowDataObjEvent = std::function<void(QObject *Sender, int ARow, TObject *&AObject)>;
using TGetProviderRowDataObjLayerEvent = std::function<void(QObject *Sender, int ARow, int &ALayer)>;
using TGetProviderRowSelectedEvent = std::function<void(QObject *Sender, int ARow, bool &ASelected)>;
using TGetProviderRowExpandedEvent = std::function<void(QObject *Sender, int ARow, int &AExpanded)>;
using TBeforeSetProviderEidtTextEvent =
    std::function<void(QObject *Sender, int ARow, const QString &FieldName, QVariant &Value, int &HRValue)>;
using TAfterSetProviderEidtTextEvent = TBeforeSetProviderEidtTextEvent;
using TBeforeProviderAddObjectEvent = std::function<void(QObject *Sender, int &ARow, TObject *&AObject, int &HRValue)>;
using TAfterProviderAddObjectEvent = TBeforeProviderAddObjectEvent;
using TBeforeProviderDeleteEvent = std::function<void(QObject *Sender, int &ADelRow, int &HRValue)>;
using TAfterProviderDeleteEvent = TBeforeProviderDeleteEvent;
using TBeforeSetProviderRowSelectedEvent =
    std::function<void(QObject *Sender, int ARow, bool &ASelected, int &HRValue)>;
using TAfterSetProviderRowSelectedEvent = TBeforeSetProviderRowSelectedEvent;
using TBeforeSetProviderRowExpandedEvent =
    std::function<void(QObject *Sender, int ARow, int &AExpanded, int &HRValue)>;
using TAfterSetProviderRowExpandedEvent = TBeforeSetProviderRowExpandedEvent;
using TBeforeProviderDataBindEvent = std::function<void(QObject *Sender, int &HRValue)>;
using TAfterProviderDataBindEvent = TBeforeProviderDataBindEvent;
using TBeforeProviderRefreshViewEvent = TBeforeProviderDataBindEvent;
