#pragma once

#include "unBaseItem.h"
#include "unCond.h"
#include "unObject.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

// The conditions against which one decision is made, in the order added. The set owns its
// conditions. Names compare exactly: "Floor" and "floor" are two conditions.
class TCondSet : public TObject, public IList
{
    Q_GADGET
    QS_GADGET_META
    Q_PROPERTY(QString Code READ GetCode WRITE SetCode)
    Q_PROPERTY(QString Name READ GetName WRITE SetName)

public:
    explicit TCondSet(const QString &Code = QString(), const QString &Name = QString());
    TCondSet(const TCondSet &) = delete;
    TCondSet &operator=(const TCondSet &) = delete;
    ~TCondSet() override;

    virtual std::unique_ptr<TCond> NewCond() const;
    // -1 when a condition of that name exists, else the new condition's index.
    virtual int AddCond(const QString &Name, const QString &Value, const QString &DefValue);
    // As AddCond; an index below 0 or not below Count appends.
    virtual int InsertCond(int Index, const QString &Name, const QString &Value, const QString &DefValue);
    virtual void DeleteCond(const QString &Name);
    virtual int IndexOfCond(const QString &Name) const;
    // Empty when absent.
    virtual QString GetValue(const QString &Name) const;
    // False when absent.
    virtual bool SetValue(const QString &Name, const QString &Value);
    virtual QString GetDefValue(const QString &Name) const;
    // Empty out of range. The text is the condition's name, "=" and its value.
    virtual QString GetCondName(int Index) const;
    virtual QString GetCondValue(int Index) const;
    virtual QString GetCondText(int Index) const;
    // From another TCondSet: Code, Name and a fresh copy of each of its conditions in place
    // of this set's own. Anything else, or the set itself, changes nothing.
    virtual void Assign(const TObject *Source);
    // Every condition's value becomes its default.
    virtual void ResetToDefaults();

    // IList. The items must be TCond objects (an assertion failure otherwise); the set owns
    // those it accepts. Add and Insert refuse null and a condition the set already holds
    // (Add answers -1). Delete and Move raise EListError for an index out of range; GetItem
    // answers null. Remove frees the condition, Extract hands it back.
    int Add(TObject *Item) override;
    void Insert(int Index, TObject *Item) override;
    void Delete(int Index) override;
    int Remove(TObject *Item) override;
    TObject *Extract(TObject *Item) override;
    void Move(int CurIndex, int NewIndex) override;
    void Clear() override;
    int Count() const override;
    int IndexOf(const TObject *Item) const override;
    TObject *GetItem(int Index) const override;
    void Sort(const QStringList &PropNames, const QList<bool> &Descending) override;

    QString GetCode() const { return FCode; }
    void SetCode(const QString &Value) { FCode = Value; }
    QString GetName() const { return FName; }
    void SetName(const QString &Value) { FName = Value; }

private:
    std::unique_ptr<TCond> MakeCond(const QString &Name, const QString &Value, const QString &DefValue) const;
    // The condition Item as one the set may take over; null for null or one it holds.
    TCond *AcceptedCond(TObject *Item) const;
    TCond *CondAt(int Index) const;

    QString FCode;
    QString FName;
    std::vector<std::unique_ptr<TCond>> FConds;
};
