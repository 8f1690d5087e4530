#pragma once

// Access to the published properties of model objects by name.
//
// A property is published when its class declares it with Q_PROPERTY (the class being a
// Q_GADGET derived from TObject, with QS_GADGET_META). Names are found without regard to
// case; a class that redeclares a property of its base shadows it.
//
// Property types and their type kind:
//   bool                                   tkEnumeration, "Boolean"
//   a Q_ENUM                               tkEnumeration, the enumeration's name
//   a Q_FLAG                               tkSet, the flag type's name
//   qint8 qint16 int, quint8 quint16 uint  tkInteger ("ShortInt" "SmallInt" "Integer",
//                                          "Byte" "Word" "Cardinal")
//   char                                   tkChar, "AnsiChar"
//   QChar                                  tkWChar, "WideChar"
//   qint64, quint64                        tkInt64, "Int64", "UInt64"
//   float, double                          tkFloat, "Single", "Double"
//   QByteArray (text in the ANSI code page) tkLString, "AnsiString"
//   QString                                tkUString, "UnicodeString"
//   QVariant                               tkVariant, "Variant"
//   TFoo * (TFoo a TObject gadget)         tkClass, "TFoo"
// Any other type is tkUnknown and cannot be read or written by kind.
//
// An object property needs the pointed class complete where moc's output is compiled:
// include its header, or name it with Q_MOC_INCLUDE beside a forward declaration. Object
// values travel as the pointer itself (a TObject * in the variant), never as an integer.

#include "unObject.h"

#include <QList>
#include <QMetaEnum>
#include <QMetaProperty>
#include <QMetaType>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <vector>

// The type kind codes of the property descriptions; the numbers are part of the interface.
enum TTypeKind : quint8 {
    tkUnknown = 0,
    tkInteger = 1,
    tkChar = 2,
    tkEnumeration = 3,
    tkFloat = 4,
    tkString = 5,
    tkSet = 6,
    tkClass = 7,
    tkMethod = 8,
    tkWChar = 9,
    tkLString = 10,
    tkWString = 11,
    tkVariant = 12,
    tkInt64 = 16,
    tkUString = 18,
};

// One property as IPropAccess::GetPropInfo describes it. A missing property leaves every
// field empty (Name "").
struct TPropDesc
{
    qint16 NameIndex = 0;
    QString Name;
    quint8 Kind = tkUnknown;
    QString TypeName;
    bool ReadOnly = false;
};

// The editor kinds of TEProperty::Kind.
enum TEditorKind : quint16 {
    ekNone = 0,
    ekString = 1,
    ekInteger = 2,
    ekFloat = 3,
    ekBoolean = 4,
    ekChar = 5,
    ekEnumeration = 6,
    ekColor = 7,
    ekCursor = 8,
    ekSet = 9,
    ekObject = 10,
    ekDatabaseName = 12,
    ekIndexName = 13,
    ekTableName = 14,
    ekLookupField = 15,
};

// TEProperty::ObjectKind of the object types a property editor knows by name.
enum TEObjectKind : quint16 {
    okNone = 0,
    okFont = 1,
    okIcon = 2,
    okBitmap = 3,
    okStrings = 4,
    okDataSet = 5,
    okDataSource = 6,
};

// One editable property as a property editor sees it.
struct TEProperty
{
    quint16 Kind = ekNone;
    quint16 ObjectKind = okNone;
    quint16 MaxLength = 0;
    // 64 bits wide so that the range of an unsigned 32-bit property is not turned negative.
    qint64 MinValue = 0;
    qint64 MaxValue = 0;
    TObject *ObjectRef = nullptr;
    QString ValueText;
    QMetaType TypeInfo;
    // For enumerations the names of the values; for a set the names of its members.
    QMetaEnum EnumInfo;
};

struct TEPropertyItem
{
    QString Name;
    TEProperty Prop;
};
using TEPropertyList = QList<TEPropertyItem>;

// Reading and writing an object's published properties by name as variants. Every model
// class answers it through the same rules: ReadPropValue, WritePropValue and FillPropDesc
// below.
class IPropAccess
{
public:
    virtual void GetPropInfo(const QString &Name, TPropDesc &Info) const = 0;
    virtual bool HasProperty(const QString &Name) const = 0;
    virtual int GetPropertyList(TEPropertyList &List) const = 0;
    // 0 on success, 1 when the property is missing, of a kind not read or its getter failed.
    virtual int GetPropValue(const QString &Name, QVariant &Value) const = 0;
    // The value offered for editing; the same results.
    virtual int GetPropEditValue(const QString &Name, QVariant &Value) const = 0;
    // 0 on success, 1 when the property is missing, of a kind not written or its setter
    // failed. A value that does not convert to the property's type raises EConvertError.
    virtual int SetPropValue(const QString &Name, const QVariant &Value) = 0;

protected:
    ~IPropAccess() = default;
};

// The published property Name of Obj; false for a null object, an empty name or a name
// the class does not publish. Never raises.
bool FindPropInfo(const TObject *Obj, const QString &Name, QMetaProperty &PropInfo);
bool HasPublishedProp(const TObject *Obj, const QString &Name);
TTypeKind PropTypeKind(const QMetaProperty &PropInfo);
QString PropTypeName(const QMetaProperty &PropInfo);

// Typed reads: false with the neutral value when the property is missing. A value of
// another kind is converted (which may raise EConvertError); a failing getter raises.
bool GetStrPropByName(const TObject *Obj, const QString &Name, QString &Value);
bool GetOrdPropByName(const TObject *Obj, const QString &Name, int &Value);
bool GetBoolPropByName(const TObject *Obj, const QString &Name, bool &Value);
bool GetFloatPropByName(const TObject *Obj, const QString &Name, double &Value);
bool GetVariantPropByName(const TObject *Obj, const QString &Name, QVariant &Value);
bool GetObjectPropByName(const TObject *Obj, const QString &Name, TObject *&Value);

// Typed writes: false when the property is missing or read-only, or the write did not
// happen; the value is converted to the property's type (EConvertError when it cannot be).
bool SetStrPropByName(TObject *Obj, const QString &Name, const QString &Value);
bool SetOrdPropByName(TObject *Obj, const QString &Name, int Value);
bool SetBoolPropByName(TObject *Obj, const QString &Name, bool Value);
bool SetFloatPropByName(TObject *Obj, const QString &Name, double Value);
bool SetVariantPropByName(TObject *Obj, const QString &Name, const QVariant &Value);
// Only an object of the property's class (or null) is written; any other leaves the
// property unchanged and answers false.
bool SetObjectPropByName(TObject *Obj, const QString &Name, TObject *Value);

// Appends one entry per editable published property of Obj (kinds integer, character,
// enumeration, floating point, set, object and ANSI string), in name order; the result is
// the number appended. A null list appends nothing and answers 0.
int EnumEditProperties(const TObject *Obj, TEPropertyList *List);

// The IPropAccess rules over an object's published properties, for every implementer.
void FillPropDesc(const TObject *Obj, const QString &Name, TPropDesc &Info);
int ReadPropValue(const TObject *Obj, const QString &Name, QVariant &Value);
int WritePropValue(TObject *Obj, const QString &Name, const QVariant &Value);

// The order of Items sorted by property names, each name ascending unless its flag in
// Descending says otherwise (a name without a flag sorts ascending): the result lists the
// indexes of Items in their new order. Numeric kinds compare as numbers, string kinds as
// texts by code unit (case-sensitive). A value that cannot be had (no IPropAccess, a
// missing property, a failing getter, another kind, not-a-number) sorts before every
// value of the key and equal to the other such values. Every value is read once, before
// the sort, so a getter may itself sort without disturbing this one; equal items keep
// their order.
std::vector<qsizetype> PropSortOrder(const std::vector<const IPropAccess *> &Items,
                                     const QStringList &PropNames, const QList<bool> &Descending);
