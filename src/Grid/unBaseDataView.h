#pragma once

// The base of every data view: an ordered list of row objects built from one root object
// of the model, linked both ways to one data provider.

#include "unBaseItem.h"
#include "unCorvexProviderIntf.h"
#include "unGuardedPtr.h"
#include "unObject.h"

#include <QString>

#include <functional>
#include <vector>

// Asked by Rebuild about every candidate row object; Accept arrives true for an object and
// false for null.
using TRowFilterEvent = std::function<void(TObject *Obj, bool &Accept)>;

// A row as a caller may keep it between two calls. It stays valid only while the view's
// rows are those it was taken from: any change of the row list (a rebuild above all, which
// may free the row objects) makes it stale, and a stale handle resolves to null. Whatever
// must outlive a rebuild keeps the business object and finds its row again with IndexOf.
struct TDataRowHandle
{
    quint64 Generation = 0;   // 0: no row
    int Index = -1;
};

class TBaseDataView : public TObject,
                      public IInterfaceRef,
                      public ICorvexDataProviderSupport,
                      public ICorvexDataView
{
    Q_GADGET
    QS_GADGET_META

public:
    TBaseDataView();
    TBaseDataView(const TBaseDataView &) = delete;
    TBaseDataView &operator=(const TBaseDataView &) = delete;
    // Detaches itself from its provider when the provider still holds this view.
    ~TBaseDataView() override;

    TRowFilterEvent OnRowFilter;

    // IInterfaceRef: the view itself.
    TObject *GetObject() override;

    // ICorvexDataView. The data object and the row objects are watched: one that has been
    // destroyed is answered as null (a freed data object as none at all), never handed out.
    QString GetViewName() override;
    TObject *GetDataObject() override;
    int SetDataObject(TObject *Obj) override;
    TObject *GetRowObject(int Index) override;
    int GetRowCount() override;
    int Insert(int Index, TObject *Obj) override;
    int Delete(int Index) override;
    int Remove(TObject *Obj) override;
    int Move(int CurIndex, int NewIndex) override;
    int IndexOf(TObject *Obj) override;
    void Clear() override;
    int Rebuild() override = 0;
    void GetViewDescription(QString &Text) override;
    int UpdateView() override;

    // ICorvexDataProviderSupport. SetProvider raises when the provider already serves
    // another view, keeping the previous provider.
    int SetProvider(ICorvexDataProvider *Provider) override;
    void GetProvider(ICorvexDataProvider *&Provider) override;

    // Row handles (see TDataRowHandle); an index outside the rows gives the empty handle.
    TDataRowHandle GetRowHandle(int Index) const;
    // The row object of a handle still current, else null.
    TObject *ResolveRowHandle(const TDataRowHandle &Handle) const;

    bool OwnsRows() const { return FOwnsRows; }

protected:
    // A view that builds row objects of its own lets its row list own them: removing a row,
    // clearing and rebuilding then free them.
    void SetOwnsRows(bool Value) { FOwnsRows = Value; }
    // Replaces every row by Rows at once (the previous rows are freed when owned, and taken
    // over when the view owns its rows). Rebuilds build their rows aside and hand them over
    // here, so a failure half-way leaves the previous rows whole.
    void AssignRows(const std::vector<TObject *> &Rows);
    // Replaces the Count rows from First on by Rows, for a view that rebuilds a part of its
    // rows (First and Count are clamped to the rows). The replaced rows are freed when owned
    // and not handed over again.
    void ReplaceRows(int First, int Count, const std::vector<TObject *> &Rows);
    // For a view that makes its row objects when they are first asked for: puts Obj at
    // Index, which held no object yet. The rows stay the same rows (handles taken before
    // stay current); false, and nothing put, when Index is outside the rows or holds one.
    bool FillRow(int Index, TObject *Obj);
    // The row object at Index as the list holds it now, null where none was put yet.
    TObject *HeldRowObject(int Index) const;
    // The filter's answer about Obj; Accept starts true exactly for an object.
    bool AcceptRow(TObject *Obj) const;

private:
    void RowsChanged() { ++FGeneration; }
    void FreeRow(const TObjectWatch &Row) const;

    TObjectWatch FDataObject;
    TGuardedPtr<ICorvexDataProvider> FProvider;
    // A null row is an empty watch; a row whose object was destroyed is a watch that
    // answers null.
    std::vector<TObjectWatch> FRows;
    // Empty between rebuilds; keeps its room for the next AssignRows.
    std::vector<TObjectWatch> FSpareRows;
    quint64 FGeneration = 1;
    bool FOwnsRows = false;
};
