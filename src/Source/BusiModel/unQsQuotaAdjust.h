#pragma once

// The adjustments of a quota item, written into the exchange file inside the item's quota
// element ("<Adjusts>...</Adjusts>"). The program creates one kind, the concrete-grade
// adjustment. Adjustments and their list take no ID: they are not part of the project's
// tree of IDs and ID paths.

#include "unQsBaseItem.h"
#include "unQsBaseItemList.h"

#include <QString>

class QIODevice;

namespace QsQuotaAdjustXml {
inline constexpr QStringView Adjusts = u"Adjusts";
inline constexpr QStringView ConcreteAdj = u"concreteAdj";
inline constexpr QStringView Expr = u"expr";
} // namespace QsQuotaAdjustXml

class TQsBaseQuotaAdjust : public TQsBaseItem
{
    Q_GADGET
    QS_GADGET_META
    Q_PROPERTY(TQsQuotaAdjustType QuotaAdjustType READ GetQuotaAdjustType)

public:
    enum TQsQuotaAdjustType : quint8 { qatStdAdj = 0, qatConcreteAdj, qatAutoAdj, qatComAdj, qatNone };
    Q_ENUM(TQsQuotaAdjustType)

    explicit TQsBaseQuotaAdjust(TQsQuotaAdjustType Type = qatNone) : FQuotaAdjustType(Type) {}

    TQsQuotaAdjustType GetQuotaAdjustType() const { return FQuotaAdjustType; }

    // Setting the owner stores it and nothing else: the adjustment keeps ID 0.
    void AssignNewID() override {}
    void EnsureID() override {}

    // The adjustment's own element, whole.
    virtual int SaveToStream(QIODevice *Stream) = 0;

private:
    TQsQuotaAdjustType FQuotaAdjustType;
};

// The concrete-grade adjustment; Name names the concrete grade it replaces.
class TQsConcreteAdjust : public TQsBaseQuotaAdjust
{
    Q_GADGET
    QS_GADGET_META
    Q_PROPERTY(QString Expr READ GetExpr WRITE SetExpr)

public:
    TQsConcreteAdjust() : TQsBaseQuotaAdjust(qatConcreteAdj) {}

    QString GetExpr() const { return FExpr; }
    void SetExpr(const QString &Value) { FExpr = Value; }

    // <concreteAdj expr="..." />
    int SaveToStream(QIODevice *Stream) override;

private:
    QString FExpr;
};

// The adjustments of one quota item, owned.
class TQsQuotaAdjustList : public TQsBaseItemList
{
    Q_GADGET
    QS_GADGET_META

public:
    TQsQuotaAdjustList() : TQsBaseItemList(true) {}

    // Setting the owner stores it and nothing else: the list keeps ID 0.
    void AssignNewID() override {}
    void EnsureID() override {}

    TQsBaseQuotaAdjust *Adjust(int Index) const;
    // The first adjustment whose Name is Name exactly and whose type is Type; null otherwise.
    TQsBaseQuotaAdjust *FindAdjust(const QString &Name, TQsBaseQuotaAdjust::TQsQuotaAdjustType Type) const;
    // The item's one concrete adjustment named Name: its expression updated, or a new one
    // owned by this list and appended.
    TQsConcreteAdjust *SetConcreteAdjust(const QString &Name, const QString &Expr);

    // Every adjustment's element, in order.
    int SaveToStream(QIODevice *Stream);
};
