/*
 * Supplies gadget classes whose published properties cover integers, characters, floats, enums,
 * flags, texts, byte arrays, a variant and object pointers. Many properties are bound directly to
 * a public field, so a test can set the field and read the property, or the reverse; others go
 * through getters that convert, throw or sort. The field initialisers serve as known starting
 * values. The TBaseItem descendants also define IsSame, which compares by identity except in
 * TNode.
 */
#pragma once

// Small model classes with a mix of published property types, for the property-access and
// tree tests.

#include "unBaseItem.h"
#include "unQsError.h"

#include <QByteArray>
#include <QString>
#include <QVariant>

#include <ostream>

// Texts in failure messages as text, not as code units.
inline void PrintTo(const QString &text, std::ostream *os)
{
    *os << '"' << text.toStdString() << '"';
}

// Stands for a font object: editors show a font by its name.
class TFont : public TObject
{
    Q_GADGET
    QS_GADGET_META
    Q_PROPERTY(QString Name MEMBER FName)
public:
    QString FName;
};

class TPen : public TObject
{
    Q_GADGET
    QS_GADGET_META
    Q_PROPERTY(int Width MEMBER FWidth)
public:
    int FWidth = 1;
};

// Inherits Width and adds no property of its own, yet has its own meta object. It fits a TPen
// pointer, so the object's class can differ from the property's declared class.
class TWidePen : public TPen
{
    Q_GADGET
    QS_GADGET_META
};

// A class without published properties.
class TBlank : public TObject
{
    Q_GADGET
    QS_GADGET_META
};

class TTextOnly : public TObject
{
    Q_GADGET
    QS_GADGET_META
    Q_PROPERTY(QString Code MEMBER FCode)
    Q_PROPERTY(QString Caption MEMBER FCaption)
public:
    QString FCode;
    QString FCaption;
};

class TMixItem : public TBaseItem
{
    Q_GADGET
    QS_GADGET_META
public:
    enum TAlign { alNone, alTop, alBottom, alClient };
    Q_ENUM(TAlign)
    enum TFontStyle { fsBold = 1, fsItalic = 2, fsUnderline = 4 };
    // The values are single bits, so a combination keeps its parts: bold and underline give 1 | 4
    // = 5.
    Q_DECLARE_FLAGS(TFontStyles, TFontStyle)
    Q_FLAG(TFontStyles)

private:
    // MEMBER makes a property readable and writable without accessors. Kind names no WRITE and is
    // therefore read-only.
    Q_PROPERTY(int Amount MEMBER FAmount)
    Q_PROPERTY(uint IDValue MEMBER FIDValue)
    Q_PROPERTY(qint16 Small MEMBER FSmall)
    Q_PROPERTY(quint8 Level MEMBER FLevel)
    Q_PROPERTY(char Letter MEMBER FLetter)
    Q_PROPERTY(QChar Wide MEMBER FWide)
    Q_PROPERTY(qint64 Big MEMBER FBig)
    Q_PROPERTY(double Price MEMBER FPrice)
    Q_PROPERTY(float Ratio MEMBER FRatio)
    Q_PROPERTY(bool Active MEMBER FActive)
    Q_PROPERTY(TAlign Align MEMBER FAlign)
    Q_PROPERTY(TFontStyles Styles READ GetStyles WRITE SetStyles)
    Q_PROPERTY(QString Code MEMBER FCode)
    Q_PROPERTY(QByteArray Name MEMBER FName)
    Q_PROPERTY(QByteArray LookupField MEMBER FLookupField)
    Q_PROPERTY(QVariant Extra MEMBER FExtra)
    Q_PROPERTY(int BackColor MEMBER FBackColor)
    Q_PROPERTY(int DragCursor MEMBER FDragCursor)
    Q_PROPERTY(TFont *Font MEMBER FFont)
    Q_PROPERTY(TPen *Pen MEMBER FPen)
    Q_PROPERTY(TBlank *Blank MEMBER FBlank)
    Q_PROPERTY(QString Kind READ GetKind)
    Q_PROPERTY(double Fragile READ GetFragile WRITE SetFragile)

public:
    bool IsSame(const TObject *Item) const override { return Item == this; }
    QString GetKind() const { return QStringLiteral("mix"); }
    TFontStyles GetStyles() const { return FStyles; }
    void SetStyles(TFontStyles Value) { FStyles = Value; }
    double GetFragile() const
    {
        // While FBroken is set, both accessors throw. The setter does so before assigning, so
        // FFragile keeps its old value.
        if (FBroken)
            throw EQsError(QStringLiteral("读取失败"));
        return FFragile;
    }
    void SetFragile(double Value)
    {
        if (FBroken)
            throw EQsError(QStringLiteral("写入失败"));
        FFragile = Value;
    }

    int FAmount = 7;
    uint FIDValue = 0;
    qint16 FSmall = -3;
    // Above 127 on purpose of range: read as a signed byte, 200 would come out as -56.
    quint8 FLevel = 200;
    char FLetter = 'A';
    QChar FWide = QChar(0x4E2D);
    qint64 FBig = 0;
    double FPrice = 2.5;
    float FRatio = 0.5f;
    bool FActive = true;
    TAlign FAlign = alBottom;
    // The flag operators are declared after the class, so here the | yields the plain integer 5
    // and the cast turns it into flags.
    TFontStyles FStyles = TFontStyles(fsBold | fsUnderline);
    QString FCode = QStringLiteral("A01");
    QByteArray FName;
    QByteArray FLookupField;
    QVariant FExtra;
    int FBackColor = 0x0000FF;
    int FDragCursor = 13;
    // The three object pointers start null and this class does not free them; whoever sets them
    // keeps ownership.
    TFont *FFont = nullptr;
    TPen *FPen = nullptr;
    TBlank *FBlank = nullptr;
    double FFragile = 0;
    bool FBroken = false;
};

Q_DECLARE_OPERATORS_FOR_FLAGS(TMixItem::TFontStyles)

// Redeclares an inherited property under the same name.
class TShadowItem : public TMixItem
{
    Q_GADGET
    QS_GADGET_META
    Q_PROPERTY(QString Amount READ GetAmountText)
public:
    // With the initial FAmount of 7 this gives "amount 7", while the inherited property of that
    // name is an int.
    QString GetAmountText() const { return QStringLiteral("amount %1").arg(FAmount); }
};

// A tree node with sort keys.
class TNode : public TBaseItem
{
    Q_GADGET
    QS_GADGET_META
    Q_PROPERTY(QString Code MEMBER FCode)
    Q_PROPERTY(int Rank MEMBER FRank)
    Q_PROPERTY(double Weight MEMBER FWeight)
public:
    TNode() = default;
    TNode(const QString &Code, int Rank, double Weight = 0) : FCode(Code), FRank(Rank), FWeight(Weight) {}
    bool IsSame(const TObject *Item) const override
    {
        // Only Code decides; Rank and Weight are ignored. Null or an object of another class gives
        // a null cast and so false.
        const auto *other = dynamic_cast<const TNode *>(Item);
        return other && other->FCode == FCode;
    }

    QString FCode;
    int FRank = 0;
    double FWeight = 0;
};

// A child of another class in the same list, without the sort keys of TNode.
class TOtherNode : public TBaseItem
{
    Q_GADGET
    QS_GADGET_META
public:
    bool IsSame(const TObject *Item) const override { return Item == this; }
};

// A node whose Rank getter sorts its own children, as a getter that tidies up may.
class TSortingNode : public TBaseItem
{
    Q_GADGET
    QS_GADGET_META
    Q_PROPERTY(int Rank READ GetRank)
public:
    explicit TSortingNode(int Rank) : FRank(Rank) {}
    bool IsSame(const TObject *Item) const override { return Item == this; }
    int GetRank() const
    {
        // Sort changes the child order, hence the const_cast in a const getter. A sort by Rank
        // that reads this property therefore starts another sort one level down.
        const_cast<TSortingNode *>(this)->Sort({QStringLiteral("Rank")}, {});
        return FRank;
    }

    int FRank;
};
