/*
 * Reads, writes, describes and sorts by the published properties of TObject gadgets, found by name
 * through Qt's meta-object system. Each access starts at FindPropInfo, and PropTypeKind then sorts
 * the property's type into a kind that decides how it is handled. Writes turn the given variant
 * into exactly the property's type before the setter runs, while reads bring the raw value into a
 * small set of plain types. EnumEditProperties builds the texts and limits an editor shows, and
 * PropSortOrder ranks items through IPropAccess, so it also works with classes that answer
 * properties in their own way. Failed conversions throw EConvertError; the functions that answer 0
 * or 1 turn errors of getters and setters into 1.
 */
#include "unEditProps.h"

#include <QMetaEnum>

#include "unGbkCodec.h"
#include "unNumberText.h"
#include "unQsError.h"
#include "unTextUtils.h"

#include <QMetaObject>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <type_traits>

namespace {

// Object properties hold pointers to classes that derive from TObject first, so the
// pointer of any such class and its TObject pointer are the same address. Every model
// class keeps TObject as its first base for this reason (and for moc).
TObject *ObjectAt(const void *address)
{
    return static_cast<TObject *>(const_cast<void *>(address));
}

// The address moc's code expects for a gadget: that of the most derived object, whose
// class metaObject() answers.
const void *GadgetAddress(const TObject *Obj)
{
    return dynamic_cast<const void *>(Obj);
}

void *GadgetAddress(TObject *Obj)
{
    return dynamic_cast<void *>(Obj);
}

// The flag alone would also accept pointers to gadgets outside the TObject family, for which the
// cast in ObjectAt would not hold.
bool IsObjectPointerType(const QMetaType &type)
{
    const QMetaObject *mo = type.metaObject();
    return (type.flags() & QMetaType::PointerToGadget) && mo && mo->inherits(&TObject::staticMetaObject);
}

bool IsEnumerationType(const QMetaType &type)
{
    return type.flags() & QMetaType::IsEnumeration;
}

// The object a variant carries: a pointer of any TObject gadget class, else null.
TObject *ObjectFromVariant(const QVariant &value)
{
    if (!value.isValid() || !IsObjectPointerType(value.metaType()))
        return nullptr;
    return ObjectAt(*static_cast<void *const *>(value.constData()));
}

// Copies the bytes instead of casting the pointer, so neither alignment nor aliasing matters. The
// byte 0xFF becomes 255 when isUnsigned is set and -1 otherwise.
template <typename Signed>
qint64 ReadOrdinal(const void *data, bool isUnsigned)
{
    using Unsigned = std::make_unsigned_t<Signed>;
    Unsigned v;
    std::memcpy(&v, data, sizeof v);
    return isUnsigned ? qint64(v) : qint64(Signed(v));
}

// Enumerations and flags of any underlying size travel as their raw bytes.
qint64 RawOrdinal(const QVariant &value)
{
    const QMetaType type = value.metaType();
    const bool isUnsigned = type.flags() & QMetaType::IsUnsignedEnumeration;
    switch (type.sizeOf()) {
    case 1: return ReadOrdinal<qint8>(value.constData(), isUnsigned);
    case 2: return ReadOrdinal<qint16>(value.constData(), isUnsigned);
    case 4: return ReadOrdinal<qint32>(value.constData(), isUnsigned);
    // Eight bytes fill the result completely, so the sign flag would make no difference here.
    case 8: return ReadOrdinal<qint64>(value.constData(), false);
    default: return 0;
    }
}

// Builds a variant of the enumeration type itself. The ordinal is cut to the type's width without
// a check, so 258 in a one-byte type becomes 2; range checks belong to the caller.
QVariant RawOrdinalVariant(const QMetaType &type, qint64 ordinal)
{
    // Little and big endian alike: copy the low bytes of a value of the same width.
    const qint8 v1 = qint8(ordinal);
    const qint16 v2 = qint16(ordinal);
    const qint32 v4 = qint32(ordinal);
    const void *data = &ordinal;
    switch (type.sizeOf()) {
    case 1: data = &v1; break;
    case 2: data = &v2; break;
    case 4: data = &v4; break;
    default: break;
    }
    return QVariant(type, data);
}

QString VariantTypeName(const QVariant &value)
{
    return value.isValid() ? QString::fromLatin1(value.metaType().name()) : QStringLiteral("Empty");
}

[[noreturn]] void RaiseCastError(const QVariant &value, const char *target)
{
    throw EConvertError(QStringLiteral("Could not convert variant of type (%1) into type (%2)")
                            .arg(VariantTypeName(value), QString::fromLatin1(target)));
}

// A QChar counts as text here and as a number in IntegerOf, so the order in which a converter asks
// decides. For the character '7', VariantToInt64 asks IntegerOf first and gives 55, while
// VariantToText gives "7".
bool IsTextVariant(const QVariant &value)
{
    const int id = value.metaType().id();
    return id == QMetaType::QString || id == QMetaType::QByteArray || id == QMetaType::QChar;
}

// Byte arrays hold GBK text and must be decoded as such; QVariant's own toString would read them
// as UTF-8.
QString TextOfTextVariant(const QVariant &value)
{
    if (value.metaType().id() == QMetaType::QByteArray)
        return FromGbk(value.toByteArray());
    return value.toString();
}

// Whole numbers of any width as a 64-bit value; false for anything that is not one.
bool IntegerOf(const QVariant &value, qint64 &result)
{
    const QMetaType type = value.metaType();
    switch (type.id()) {
    case QMetaType::Bool:
        result = value.toBool() ? 1 : 0;
        return true;
    case QMetaType::Int:
    case QMetaType::Short:
    case QMetaType::SChar:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::UShort:
    case QMetaType::UChar:
    case QMetaType::Char:
    case QMetaType::Char16:
    case QMetaType::Char32:
        result = value.toLongLong();
        return true;
    case QMetaType::QChar:
        result = value.toChar().unicode();
        return true;
    case QMetaType::ULong:
    case QMetaType::ULongLong: {
        const qulonglong u = value.toULongLong();
        // Values above the signed maximum are refused rather than wrapped to negative ones.
        // Callers that can use them, such as VariantToDouble and NumberOf, handle the unsigned
        // types themselves.
        if (u > qulonglong(std::numeric_limits<qint64>::max()))
            return false;
        result = qint64(u);
        return true;
    }
    default:
        if (IsEnumerationType(type)) {
            result = RawOrdinal(value);
            return true;
        }
        return false;
    }
}

bool IsFloatVariant(const QVariant &value)
{
    const int id = value.metaType().id();
    return id == QMetaType::Double || id == QMetaType::Float;
}

// A double rounded half to even, as the number conversions of variants always rounded.
bool RoundToInt64(double d, qint64 &result)
{
    if (!std::isfinite(d))
        return false;
    const double r = std::nearbyint(d);
    // Both limits are powers of two and therefore exact as doubles. The upper one is excluded
    // because it is already one more than the largest qint64.
    if (r < -9223372036854775808.0 || r >= 9223372036854775808.0)
        return false;
    result = qint64(r);
    return true;
}

// An empty variant counts as 0. Whole numbers are tried before floating-point values and text, so
// they never pass through a double and keep all their digits. An unsigned value too large for
// qint64 matches none of the branches and ends in the cast error.
qint64 VariantToInt64(const QVariant &value)
{
    if (!value.isValid())
        return 0;
    qint64 result = 0;
    if (IntegerOf(value, result))
        return result;
    if (IsFloatVariant(value)) {
        if (RoundToInt64(value.toDouble(), result))
            return result;
        RaiseCastError(value, "Int64");
    }
    if (IsTextVariant(value)) {
        const QString text = TextOfTextVariant(value);
        bool ok = false;
        result = text.trimmed().toLongLong(&ok);
        if (ok)
            return result;
        // Text that is no whole number may still be a decimal number: one read as 2.5 is rounded
        // like a double and gives 2. The error quotes the text untrimmed.
        double d = 0;
        if (TryStrToFloat(text, d) && RoundToInt64(d, result))
            return result;
        throw EConvertError(QStringLiteral("'%1' is not a valid integer value").arg(text));
    }
    RaiseCastError(value, "Integer");
}

// An empty variant is false and any number other than zero is true. Text is compared with the two
// words first and only then read as a number; other text raises an error.
bool VariantToBool(const QVariant &value)
{
    if (!value.isValid())
        return false;
    qint64 i = 0;
    if (IntegerOf(value, i))
        return i != 0;
    if (IsFloatVariant(value))
        return value.toDouble() != 0;
    if (IsTextVariant(value)) {
        const QString text = TextOfTextVariant(value).trimmed();
        if (SameText(text, QLatin1String("True")))
            return true;
        if (SameText(text, QLatin1String("False")))
            return false;
        double d = 0;
        if (TryStrToFloat(text, d))
            return d != 0;
        throw EConvertError(QStringLiteral("'%1' is not a valid boolean value").arg(text));
    }
    RaiseCastError(value, "Boolean");
}

double VariantToDouble(const QVariant &value)
{
    if (!value.isValid())
        return 0;
    if (IsFloatVariant(value))
        return value.toDouble();
    qint64 i = 0;
    if (IntegerOf(value, i))
        return double(i);
    // Reached by unsigned values above the signed 64-bit maximum, which IntegerOf has refused.
    // Whole numbers beyond 2^53 may lose their lowest digits in a double.
    const int id = value.metaType().id();
    if (id == QMetaType::ULong || id == QMetaType::ULongLong)
        return double(value.toULongLong());
    if (IsTextVariant(value))
        return StrToFloat(TextOfTextVariant(value));
    RaiseCastError(value, "Double");
}

QString VariantToText(const QVariant &value)
{
    if (!value.isValid())
        return QString();
    const QMetaType type = value.metaType();
    if (IsTextVariant(value))
        return TextOfTextVariant(value);
    // Must come before the general conversion at the end, because QVariant would write "true" and
    // "false" in lower case.
    if (type.id() == QMetaType::Bool)
        return value.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    if (IsFloatVariant(value))
        return FloatToStr(value.toDouble());
    // Refused before canConvert is asked, since Qt can have conversions of its own for these types
    // and would then yield a text instead of the error.
    if (IsObjectPointerType(type) || IsEnumerationType(type))
        RaiseCastError(value, "String");
    if (value.canConvert<QString>())
        return value.toString();
    RaiseCastError(value, "String");
}

template <typename T>
T CheckedInteger(qint64 v, const char *typeName)
{
    // The comparison is made in 64 bits before narrowing: 70000 for a quint16 raises an error,
    // where a bare cast would give 4464. T's limits must fit into qint64, which is why quint64
    // goes through ToUnsigned64 instead.
    if (v < qint64(std::numeric_limits<T>::min()) || v > qint64(std::numeric_limits<T>::max()))
        throw EConvertError(QStringLiteral("%1 is out of the range of %2").arg(v).arg(QString::fromLatin1(typeName)));
    return T(v);
}

// Unsigned values and text are first read as unsigned, because the upper half of the range, such
// as "18446744073709551615", does not fit the signed path. Everything else goes through
// VariantToInt64, and a negative result raises an error.
QVariant ToUnsigned64(const QVariant &value)
{
    const int id = value.metaType().id();
    if (id == QMetaType::ULong || id == QMetaType::ULongLong)
        return QVariant::fromValue(quint64(value.toULongLong()));
    if (IsTextVariant(value)) {
        bool ok = false;
        const quint64 u = TextOfTextVariant(value).trimmed().toULongLong(&ok);
        if (ok)
            return QVariant::fromValue(u);
    }
    const qint64 v = VariantToInt64(value);
    if (v < 0)
        throw EConvertError(QStringLiteral("%1 is out of the range of UInt64").arg(v));
    return QVariant::fromValue(quint64(v));
}

// Checks only the span from the lowest to the highest declared value, so gaps pass: with the
// values 1, 2 and 8, an ordinal of 5 is accepted. An enumeration without keys accepts everything.
bool OrdinalInEnumRange(const QMetaEnum &meta, qint64 ordinal)
{
    if (!meta.isValid() || meta.keyCount() == 0)
        return true;
    qint64 low = meta.value(0);
    qint64 high = low;
    for (int i = 1; i < meta.keyCount(); ++i) {
        low = std::min<qint64>(low, meta.value(i));
        high = std::max<qint64>(high, meta.value(i));
    }
    return ordinal >= low && ordinal <= high;
}

// Value converted to exactly the property's type; EConvertError when it does not convert.
// An ordinal outside an enumeration's declared values gives no value, so the write fails:
// the type may not be able to hold it at all.
QVariant ConvertForProperty(const QMetaProperty &prop, const QVariant &value)
{
    const QMetaType type = prop.metaType();
    switch (type.id()) {
    case QMetaType::Bool: return QVariant(VariantToBool(value));
    case QMetaType::Int: return QVariant(CheckedInteger<qint32>(VariantToInt64(value), "Integer"));
    case QMetaType::UInt: return QVariant(CheckedInteger<quint32>(VariantToInt64(value), "Cardinal"));
    case QMetaType::Short: return QVariant::fromValue(CheckedInteger<qint16>(VariantToInt64(value), "SmallInt"));
    case QMetaType::UShort: return QVariant::fromValue(CheckedInteger<quint16>(VariantToInt64(value), "Word"));
    case QMetaType::SChar: return QVariant::fromValue(CheckedInteger<signed char>(VariantToInt64(value), "ShortInt"));
    case QMetaType::UChar: return QVariant::fromValue(CheckedInteger<uchar>(VariantToInt64(value), "Byte"));
    // Checked as an unsigned byte, so the codes 128 to 255 are accepted even where char is signed.
    case QMetaType::Char: return QVariant::fromValue(char(CheckedInteger<uchar>(VariantToInt64(value), "AnsiChar")));
    case QMetaType::QChar: return QVariant::fromValue(QChar(CheckedInteger<char16_t>(VariantToInt64(value), "WideChar")));
    case QMetaType::Char16: return QVariant::fromValue(CheckedInteger<char16_t>(VariantToInt64(value), "WideChar"));
    case QMetaType::Long: return QVariant::fromValue(CheckedInteger<long>(VariantToInt64(value), "Int64"));
    case QMetaType::LongLong: return QVariant::fromValue(qint64(VariantToInt64(value)));
    case QMetaType::ULong: return QVariant::fromValue(ulong(ToUnsigned64(value).toULongLong()));
    case QMetaType::ULongLong: return ToUnsigned64(value);
    case QMetaType::Double: return QVariant(VariantToDouble(value));
    case QMetaType::Float: return QVariant::fromValue(float(VariantToDouble(value)));
    case QMetaType::QString: return QVariant(VariantToText(value));
    case QMetaType::QByteArray: return QVariant(ToGbk(VariantToText(value)));
    case QMetaType::QVariant: return value;
    default:
        if (IsEnumerationType(type)) {
            const qint64 ordinal = VariantToInt64(value);
            // Flags are left out of the check because a combination can exceed the highest single
            // value: 1, 2 and 4 together make 7.
            if (prop.isEnumType() && !prop.isFlagType() && !OrdinalInEnumRange(prop.enumerator(), ordinal))
                return QVariant();
            return RawOrdinalVariant(type, ordinal);
        }
        RaiseCastError(value, type.name());
    }
}

bool WriteObjectValue(TObject *Obj, const QMetaProperty &prop, TObject *Value)
{
    const QMetaObject *propClass = prop.metaType().metaObject();
    // The object's class must be the property's class or derive from it. Null passes and clears
    // the property.
    if (Value && !Value->metaObject()->inherits(propClass))
        return false;
    // QVariant copies its content from the address it is given. The content is the pointer itself,
    // so the address of a pointer variable is passed, not the object's address.
    void *address = Value;
    return prop.writeOnGadget(GadgetAddress(Obj), QVariant(prop.metaType(), &address));
}

// Writes Value converted to the property's type; an object property takes the object the
// value carries, anything else counting as none.
bool WriteConverted(TObject *Obj, const QMetaProperty &prop, const QVariant &Value)
{
    if (!prop.isWritable())
        return false;
    const TTypeKind kind = PropTypeKind(prop);
    if (kind == tkUnknown)
        return false;
    // Object properties must branch off here, because ConvertForProperty has no case for pointers
    // and would raise a cast error.
    if (kind == tkClass)
        return WriteObjectValue(Obj, prop, ObjectFromVariant(Value));
    const QVariant converted = ConvertForProperty(prop, Value);
    // No value (an ordinal the enumeration does not hold) writes nothing: Qt would store the
    // type's default in its place.
    if (!converted.isValid() && kind != tkVariant)
        return false;
    return prop.writeOnGadget(GadgetAddress(Obj), converted);
}

QVariant ReadRaw(const TObject *Obj, const QMetaProperty &prop)
{
    return prop.readOnGadget(GadgetAddress(Obj));
}

// The property's value as GetPropValue hands it out; invalid for kinds it does not read.
QVariant ReadByKind(const TObject *Obj, const QMetaProperty &prop)
{
    const TTypeKind kind = PropTypeKind(prop);
    if (kind == tkUnknown || kind == tkSet)
        return QVariant();
    const QVariant raw = ReadRaw(Obj, prop);
    if (!raw.isValid() && kind != tkVariant)
        return QVariant();
    switch (kind) {
    case tkInteger:
    case tkChar:
    case tkWChar: {
        // Each value keeps its range: an unsigned 32-bit value is not turned negative, and
        // a character is its code.
        if (raw.metaType().id() == QMetaType::UInt)
            return QVariant(raw.toUInt());
        if (raw.metaType().id() == QMetaType::Char)
            return QVariant(int(uchar(raw.value<char>())));
        qint64 v = 0;
        IntegerOf(raw, v);
        return QVariant(int(v));
    }
    case tkInt64:
        // Unsigned 64-bit values stay unsigned; read as signed, 2^63 would come out negative.
        if (raw.metaType().id() == QMetaType::ULongLong || raw.metaType().id() == QMetaType::ULong)
            return QVariant(qulonglong(raw.toULongLong()));
        return QVariant(qlonglong(raw.toLongLong()));
    case tkEnumeration:
        if (raw.metaType().id() == QMetaType::Bool)
            return QVariant(raw.toBool());
        // Enumerations leave as plain int, so callers need not know the enumeration's type.
        // RawOrdinalVariant makes the way back when such a value is written.
        return QVariant(int(RawOrdinal(raw)));
    case tkFloat:
        return QVariant(raw.toDouble());
    case tkLString:
    case tkUString:
        return QVariant(TextOfTextVariant(raw));
    case tkClass:
        // Whatever class the property declares, the pointer goes out as TObject*.
        // ObjectFromVariant accepts that type again, so a value read here can be written back.
        return QVariant::fromValue(ObjectFromVariant(raw));
    case tkVariant:
        return raw;
    default:
        return QVariant();
    }
}

// Booleans, characters and enumerations rank as numbers, so they sort by ordinal or code and not
// by their displayed name.
bool IsSortNumberKind(quint8 kind)
{
    return kind == tkInteger || kind == tkChar || kind == tkEnumeration || kind == tkFloat || kind == tkWChar ||
           kind == tkInt64;
}

bool IsSortTextKind(quint8 kind)
{
    return kind == tkString || kind == tkLString || kind == tkWString || kind == tkUString;
}

// The extended type holds every 64-bit integer and every double exactly, so integers and
// floating-point values compare exactly with one another.
static_assert(std::numeric_limits<long double>::digits >= 64);

// One sort key of one item, read once before sorting starts. Number or Text counts only when Class
// says so.
struct TSortValue
{
    // The order of the constants is part of the sort order: when classes differ, no value comes
    // before numbers, and numbers before text.
    enum TClass { svNone, svNumber, svText } Class = svNone;
    long double Number = 0;
    QString Text;
};

bool NumberOf(const QVariant &value, long double &number)
{
    qint64 i = 0;
    const int id = value.metaType().id();
    // Asked before IntegerOf, which refuses unsigned values above the signed maximum.
    if (id == QMetaType::ULong || id == QMetaType::ULongLong) {
        number = static_cast<long double>(value.toULongLong());
        return true;
    }
    if (IntegerOf(value, i)) {
        number = static_cast<long double>(i);
        return true;
    }
    double d = 0;
    if (IsFloatVariant(value))
        d = value.toDouble();
    else if (!IsTextVariant(value) || !TryStrToFloat(TextOfTextVariant(value), d))
        return false;
    // NaN is neither less than, greater than nor equal to anything, so as a key it would break the
    // consistent ordering std::stable_sort requires. It counts as no value instead.
    if (std::isnan(d))
        return false;
    number = d;
    return true;
}

// Works through the item's virtual methods, so a class that overrides them sorts by what it
// answers. A null item, an unknown property, a failed read or a kind that is neither number nor
// text gives svNone, so one unreadable item does not stop the sort.
TSortValue SortValueOf(const IPropAccess *item, const QString &name)
{
    TSortValue result;
    if (!item)
        return result;
    try {
        TPropDesc info;
        item->GetPropInfo(name, info);
        QVariant value;
        if (info.Name.isEmpty() || item->GetPropValue(name, value) != 0)
            return result;
        if (IsSortNumberKind(info.Kind)) {
            if (NumberOf(value, result.Number))
                result.Class = TSortValue::svNumber;
        } else if (IsSortTextKind(info.Kind)) {
            result.Text = value.toString();
            result.Class = TSortValue::svText;
        }
    } catch (const std::exception &) {
        // The exception may have struck after part of the result was filled in, so it is reset
        // completely.
        result = TSortValue();
    }
    return result;
}

int CompareSortValues(const TSortValue &a, const TSortValue &b)
{
    if (a.Class != b.Class)
        return a.Class < b.Class ? -1 : 1;
    switch (a.Class) {
    case TSortValue::svNumber:
        return a.Number < b.Number ? -1 : (b.Number < a.Number ? 1 : 0);
    case TSortValue::svText: {
        // Compares by character code and not by language rules, so "B" comes before "a".
        const int c = QString::compare(a.Text, b.Text, Qt::CaseSensitive);
        return c < 0 ? -1 : (c > 0 ? 1 : 0);
    }
    default:
        return 0;
    }
}

// --- EnumEditProperties ---

// Windows colour values: the sixteen basic colours and the system colours an editor
// shows by name; any other plain colour as "#rrggbb".
struct TColorName
{
    qint64 Value;
    const char *Name;
};

// Plain colours keep blue in the high byte, hence 0xFF0000 for "blue". The system colours have
// their top bit set and are stored as negative numbers, the way a signed 32-bit property delivers
// them; DescribeForEditor brings unsigned properties into the same form before the lookup.
const TColorName kColorNames[] = {
    {0x000000, "black"},   {0x000080, "maroon"},  {0x008000, "green"},  {0x008080, "olive"},
    {0x800000, "navy"},    {0x800080, "purple"},  {0x808000, "teal"},   {0x808080, "gray"},
    {0xC0C0C0, "silver"},  {0x0000FF, "red"},     {0x00FF00, "lime"},   {0x00FFFF, "yellow"},
    {0xFF0000, "blue"},    {0xFF00FF, "fuchsia"}, {0xFFFF00, "aqua"},   {0xFFFFFF, "white"},
    {0x1FFFFFFF, "none"},  {0x20000000, "default"},
    {qint64(qint32(0xFF000005)), "base"},      {qint64(qint32(0xFF000008)), "text"},
    {qint64(qint32(0xFF00000D)), "highlight"}, {qint64(qint32(0xFF00000E)), "highlightedtext"},
    {qint64(qint32(0xFF00000F)), "button"},    {qint64(qint32(0xFF000010)), "dark"},
    {qint64(qint32(0xFF000011)), "placeholdertext"}, {qint64(qint32(0xFF000012)), "buttontext"},
    {qint64(qint32(0xFF000014)), "light"},     {qint64(qint32(0xFF000015)), "shadow"},
    {qint64(qint32(0xFF000017)), "tooltiptext"}, {qint64(qint32(0xFF000018)), "tooltipbase"},
};

// Names from the table win over the hexadecimal form. A value that has no name and lies outside 0
// to 0xFFFFFF is shown as a decimal number.
QString ColorToString(qint64 color)
{
    for (const TColorName &c : kColorNames)
        if (c.Value == color)
            return QString::fromLatin1(c.Name);
    if (color >= 0 && color <= 0xFFFFFF) {
        // Stored as blue, green, red from the high byte down.
        const int r = int(color & 0xFF), g = int((color >> 8) & 0xFF), b = int((color >> 16) & 0xFF);
        // Red comes first in the text although it is the lowest byte: 0x123456 becomes "#563412".
        return QStringLiteral("#%1%2%3").arg(r, 2, 16, QLatin1Char('0')).arg(g, 2, 16, QLatin1Char('0')).arg(b, 2, 16, QLatin1Char('0'));
    }
    return QString::number(color);
}

QString CursorToString(qint64 cursor)
{
    const QMetaEnum shapes = QMetaEnum::fromType<Qt::CursorShape>();
    // Without this test the cast to int could turn a large value into a valid shape: 2^32 would
    // become 0 and be shown as ArrowCursor.
    if (cursor >= std::numeric_limits<int>::min() && cursor <= std::numeric_limits<int>::max())
        if (const char *key = shapes.valueToKey(int(cursor)))
            return QString::fromLatin1(key);
    return QString::number(cursor);
}

void IntegerRange(int typeId, TEProperty &prop)
{
    // MaxLength counts the characters of the longest value including its minus sign: "-32768" has
    // 6. Types that are not in the table leave prop as it was.
    struct TRange { int Id; qint64 Min, Max; quint16 MaxLength; };
    static const TRange kRanges[] = {
        {QMetaType::SChar, -128, 127, 4},
        {QMetaType::UChar, 0, 255, 3},
        {QMetaType::Short, -32768, 32767, 6},
        {QMetaType::UShort, 0, 65535, 5},
        {QMetaType::Int, std::numeric_limits<qint32>::min(), std::numeric_limits<qint32>::max(), 11},
        {QMetaType::UInt, 0, std::numeric_limits<quint32>::max(), 0},
    };
    for (const TRange &r : kRanges)
        if (r.Id == typeId) {
            prop.MinValue = r.Min;
            prop.MaxValue = r.Max;
            prop.MaxLength = r.MaxLength;
        }
}

// The lowest and highest value of an enumeration; for a set, the bit numbers of its members.
void EnumRange(const QMetaEnum &info, bool members, TEProperty &prop)
{
    // Lets the first accepted key set both limits whatever prop held before. When no key is
    // accepted, the limits stay untouched.
    bool first = true;
    for (int i = 0; i < info.keyCount(); ++i) {
        qint64 v = info.value(i);
        if (members) {
            const quint32 bits = quint32(info.value(i));
            // Only keys with exactly one bit set are members of a set. Zero and combined masks are
            // skipped: 6 & 5 leaves 4, so 6 is passed over, while 4 & 3 is 0 and 4 counts as bit
            // number 2.
            if (bits == 0 || (bits & (bits - 1)) != 0)
                continue;
            v = std::countr_zero(bits);
        }
        if (first || v < prop.MinValue)
            prop.MinValue = v;
        if (first || v > prop.MaxValue)
            prop.MaxValue = v;
        first = false;
    }
}

// Lists the members from the lowest bit up. With A=1, B=2 and C=4, the value 5 gives "[A,C]" and 0
// gives "[]". If several keys share a bit, the first one declared is used; bits without a key are
// left out.
QString SetToString(const QMetaEnum &info, quint32 value)
{
    QStringList names;
    for (int bit = 0; bit < 32; ++bit) {
        const quint32 mask = quint32(1) << bit;
        if (!(value & mask))
            continue;
        for (int i = 0; i < info.keyCount(); ++i)
            if (quint32(info.value(i)) == mask) {
                names << QString::fromLatin1(info.key(i));
                break;
            }
    }
    return QLatin1Char('[') + names.join(QLatin1Char(',')) + QLatin1Char(']');
}

// Known class names, compared in upper case, get an object kind of their own. Any other object is
// offered as ekObject only if it is present and has properties to show; otherwise it becomes
// ekNone, with the type name between asterisks.
void DescribeObject(const QMetaProperty &prop, TObject *held, TEProperty &result)
{
    static const struct { const char *TypeName; quint16 ObjectKind; } kKnown[] = {
        {"TFONT", okFont},       {"TICON", okIcon},       {"TBITMAP", okBitmap}, {"TSTRINGS", okStrings},
        {"TDATASET", okDataSet}, {"TTABLE", okDataSet},   {"TDATASOURCE", okDataSource},
    };
    const QString typeName = PropTypeName(prop);
    const QString upper = typeName.toUpper();
    result.ObjectRef = held;
    for (const auto &k : kKnown) {
        if (upper != QLatin1String(k.TypeName))
            continue;
        result.Kind = ekObject;
        result.ObjectKind = k.ObjectKind;
        result.ValueText = QLatin1Char('(') + typeName + QLatin1Char(')');
        // Fonts, data sets and data sources are shown by the Name of the object held, which stays
        // empty if it has no such property. With no object held, a font keeps its type name in
        // brackets, while the other two show nothing.
        const bool named = k.ObjectKind == okFont || k.ObjectKind == okDataSet || k.ObjectKind == okDataSource;
        if (named && held) {
            QString name;
            GetStrPropByName(held, QStringLiteral("Name"), name);
            result.ValueText = name;
        } else if (named && k.ObjectKind != okFont) {
            result.ValueText.clear();
        }
        return;
    }
    if (held && held->metaObject()->propertyCount() > 0) {
        result.Kind = ekObject;
        result.ValueText = QLatin1Char('(') + typeName + QLatin1Char(')');
    } else {
        result.Kind = ekNone;
        result.ValueText = QLatin1Char('*') + typeName + QLatin1Char('*');
    }
}

void DescribeText(const TObject *Obj, const QMetaProperty &prop, const QVariant &raw, TEProperty &result)
{
    const QString name = QString::fromLatin1(prop.name());
    const QString upper = name.toUpper();
    result.Kind = ekString;
    result.ValueText = TextOfTextVariant(raw);
    if (name == QLatin1String("Name"))
        result.MaxLength = 63;
    // Database, index and table names are recognised only on data sets, and the lookup fields only
    // on other objects. All of them are matched without regard to case, unlike "Name" above.
    if (Obj->InheritsFrom("TDataSet")) {
        if (upper == QLatin1String("DATABASENAME"))
            result.Kind = ekDatabaseName;
        else if (upper == QLatin1String("INDEXNAME"))
            result.Kind = ekIndexName;
        else if (upper == QLatin1String("TABLENAME"))
            result.Kind = ekTableName;
    } else if (upper == QLatin1String("LOOKUPFIELD") || upper == QLatin1String("LOOKUPDISPLAY")) {
        result.Kind = ekLookupField;
    }
}

TEProperty DescribeForEditor(const TObject *Obj, const QMetaProperty &prop, TTypeKind kind)
{
    TEProperty result;
    result.TypeInfo = prop.metaType();
    if (prop.isEnumType())
        result.EnumInfo = prop.enumerator();
    const QVariant raw = ReadRaw(Obj, prop);
    const QString upperName = QString::fromLatin1(prop.name()).toUpper();
    switch (kind) {
    case tkInteger: {
        qint64 v = 0;
        IntegerOf(raw, v);
        // The property's name decides how an integer is shown. Colour is asked first, so a name
        // containing both words counts as a colour.
        if (upperName.contains(QLatin1String("COLOR"))) {
            result.Kind = ekColor;
            // An unsigned property delivers 0xFF000005 as a large positive number. Reading its 32
            // bits as signed gives the negative form under which kColorNames lists "base".
            result.ValueText = ColorToString(raw.metaType().id() == QMetaType::UInt ? qint64(qint32(v)) : v);
        } else if (upperName.contains(QLatin1String("CURSOR"))) {
            result.Kind = ekCursor;
            result.ValueText = CursorToString(v);
        } else {
            result.Kind = ekInteger;
            result.ValueText = QString::number(v);
            IntegerRange(prop.metaType().id(), result);
        }
        break;
    }
    case tkChar: {
        const int code = uchar(raw.value<char>());
        result.Kind = ekChar;
        result.MaxLength = 4;
        // Codes from 32 to 127 appear as the character itself, others as their number, so a line
        // feed is shown as "#10".
        result.ValueText = code >= 32 && code <= 127 ? QString(QChar(code)) : QStringLiteral("#%1").arg(code);
        break;
    }
    case tkEnumeration:
        if (prop.metaType().id() == QMetaType::Bool) {
            result.Kind = ekBoolean;
            result.ValueText = raw.toBool() ? QStringLiteral("True") : QStringLiteral("False");
        } else {
            result.Kind = ekEnumeration;
            const qint64 v = RawOrdinal(raw);
            if (prop.isEnumType()) {
                // A value without a key gives an empty text, because valueToKey answers null for
                // it.
                result.ValueText = QString::fromLatin1(result.EnumInfo.valueToKey(int(v)));
                EnumRange(result.EnumInfo, false, result);
            } else {
                // An enumeration whose keys are not known to the meta-object can only be shown as
                // a number, and no limits are set for it.
                result.ValueText = QString::number(v);
            }
        }
        break;
    case tkFloat:
        result.Kind = ekFloat;
        result.MaxLength = 22;
        result.ValueText = FloatToStrG(raw.toDouble(), prop.metaType().id() == QMetaType::Float ? 8 : 16);
        break;
    case tkString:
    case tkLString:
        DescribeText(Obj, prop, raw, result);
        break;
    case tkSet:
        result.Kind = ekSet;
        result.ValueText = SetToString(result.EnumInfo, quint32(RawOrdinal(raw)));
        EnumRange(result.EnumInfo, true, result);
        break;
    case tkClass:
        DescribeObject(prop, ObjectFromVariant(raw), result);
        break;
    default:
        break;
    }
    return result;
}

// The kinds EnumEditProperties lists. Since tkUString, tkInt64, tkWChar and tkVariant are not
// among them, QString, 64-bit, wide character and variant properties can be read and written by
// name but do not appear in the list.
bool IsEditKind(TTypeKind kind)
{
    return kind == tkInteger || kind == tkChar || kind == tkEnumeration || kind == tkFloat || kind == tkString ||
           kind == tkSet || kind == tkClass || kind == tkLString;
}

} // namespace

// PropInfo is assigned only when a property is found. A null object or an empty name counts as not
// found.
bool FindPropInfo(const TObject *Obj, const QString &Name, QMetaProperty &PropInfo)
{
    if (!Obj || Name.isEmpty())
        return false;
    const QMetaObject *mo = Obj->metaObject();
    // From the most derived class up, so that a redeclared property shadows its base's.
    for (int i = mo->propertyCount() - 1; i >= 0; --i) {
        const QMetaProperty prop = mo->property(i);
        if (SameText(Name, QLatin1String(prop.name()))) {
            PropInfo = prop;
            return true;
        }
    }
    return false;
}

bool HasPublishedProp(const TObject *Obj, const QString &Name)
{
    QMetaProperty prop;
    return FindPropInfo(Obj, Name, prop);
}

namespace {

// The types that are not enumerations, sets or objects, with their kind and type name.
struct TPlainType
{
    int Id;
    TTypeKind Kind;
    const char *Name;
};

// Decides both the kind and the type name of a plain type. A type added here also needs its case
// in ConvertForProperty, or writing it raises a cast error. Bool has the kind tkEnumeration, which
// is why code handling that kind looks for Bool separately.
const TPlainType kPlainTypes[] = {
    {QMetaType::Bool, tkEnumeration, "Boolean"},
    {QMetaType::Int, tkInteger, "Integer"},
    {QMetaType::UInt, tkInteger, "Cardinal"},
    {QMetaType::Short, tkInteger, "SmallInt"},
    {QMetaType::UShort, tkInteger, "Word"},
    {QMetaType::SChar, tkInteger, "ShortInt"},
    {QMetaType::UChar, tkInteger, "Byte"},
    {QMetaType::Char, tkChar, "AnsiChar"},
    {QMetaType::QChar, tkWChar, "WideChar"},
    {QMetaType::Char16, tkWChar, "WideChar"},
    {QMetaType::Long, tkInt64, "Int64"},
    {QMetaType::LongLong, tkInt64, "Int64"},
    {QMetaType::ULong, tkInt64, "UInt64"},
    {QMetaType::ULongLong, tkInt64, "UInt64"},
    {QMetaType::Double, tkFloat, "Double"},
    {QMetaType::Float, tkFloat, "Single"},
    {QMetaType::QString, tkUString, "UnicodeString"},
    {QMetaType::QByteArray, tkLString, "AnsiString"},
    {QMetaType::QVariant, tkVariant, "Variant"},
};

const TPlainType *PlainType(const QMetaType &type)
{
    for (const TPlainType &t : kPlainTypes)
        if (t.Id == type.id())
            return &t;
    return nullptr;
}

} // namespace

TTypeKind PropTypeKind(const QMetaProperty &PropInfo)
{
    // Flags must be asked first, because Qt also answers true to isEnumType for a flag property,
    // which would then never become tkSet.
    if (PropInfo.isFlagType())
        return tkSet;
    if (PropInfo.isEnumType())
        return tkEnumeration;
    const QMetaType type = PropInfo.metaType();
    if (const TPlainType *plain = PlainType(type))
        return plain->Kind;
    if (IsObjectPointerType(type))
        return tkClass;
    // Catches enumeration types for which the property has no enumerator, so that isEnumType
    // answered false above.
    if (IsEnumerationType(type))
        return tkEnumeration;
    return tkUnknown;
}

QString PropTypeName(const QMetaProperty &PropInfo)
{
    if (PropInfo.isEnumType())
        return QString::fromLatin1(PropInfo.enumerator().name());
    const QMetaType type = PropInfo.metaType();
    if (const TPlainType *plain = PlainType(type))
        return QString::fromLatin1(plain->Name);
    // The class name comes from the meta-object, since the name of the pointer type would end in
    // an asterisk.
    if (IsObjectPointerType(type))
        return QString::fromLatin1(type.metaObject()->className());
    return QString::fromLatin1(type.name());
}

namespace {

// Looks the property up and reads it through Convert; the neutral value when it is missing.
template <typename T, typename Convert>
bool GetByName(const TObject *Obj, const QString &Name, T &Value, Convert convert)
{
    // Set before the lookup, so the caller gets a defined value even when the property is missing
    // or the conversion throws. False means only that the property is missing; a conversion error
    // reaches the caller.
    Value = T();
    QMetaProperty prop;
    if (!FindPropInfo(Obj, Name, prop))
        return false;
    Value = convert(ReadRaw(Obj, prop));
    return true;
}

} // namespace

bool GetStrPropByName(const TObject *Obj, const QString &Name, QString &Value)
{
    return GetByName(Obj, Name, Value, VariantToText);
}

// An unsigned property holding 4294967295 answers -1. Text and floating-point properties are
// converted too, by the rules of VariantToInt64.
bool GetOrdPropByName(const TObject *Obj, const QString &Name, int &Value)
{
    // An ordinal is the value's low 32 bits, whatever its width and sign.
    return GetByName(Obj, Name, Value, [](const QVariant &raw) { return int(VariantToInt64(raw)); });
}

bool GetBoolPropByName(const TObject *Obj, const QString &Name, bool &Value)
{
    return GetByName(Obj, Name, Value, VariantToBool);
}

bool GetFloatPropByName(const TObject *Obj, const QString &Name, double &Value)
{
    return GetByName(Obj, Name, Value, VariantToDouble);
}

// Hands out the raw value in the property's own type, so an enumeration stays an enumeration here,
// whereas ReadPropValue turns it into an int.
bool GetVariantPropByName(const TObject *Obj, const QString &Name, QVariant &Value)
{
    return GetByName(Obj, Name, Value, [](const QVariant &raw) { return raw; });
}

// True with a null Value means that the property exists but holds no object. False means that it
// is missing or not an object property.
bool GetObjectPropByName(const TObject *Obj, const QString &Name, TObject *&Value)
{
    Value = nullptr;
    QMetaProperty prop;
    if (!FindPropInfo(Obj, Name, prop) || PropTypeKind(prop) != tkClass)
        return false;
    Value = ObjectFromVariant(ReadRaw(Obj, prop));
    return true;
}

namespace {

// Answers false for a property that is missing, read-only or of an unknown kind. Unlike
// WritePropValue it also writes sets, and it lets an exception from the setter through.
bool SetByName(TObject *Obj, const QString &Name, const QVariant &Value)
{
    QMetaProperty prop;
    return FindPropInfo(Obj, Name, prop) && WriteConverted(Obj, prop, Value);
}

} // namespace

bool SetStrPropByName(TObject *Obj, const QString &Name, const QString &Value)
{
    return SetByName(Obj, Name, QVariant(Value));
}

bool SetOrdPropByName(TObject *Obj, const QString &Name, int Value)
{
    return SetByName(Obj, Name, QVariant(Value));
}

bool SetBoolPropByName(TObject *Obj, const QString &Name, bool Value)
{
    return SetByName(Obj, Name, QVariant(Value));
}

bool SetFloatPropByName(TObject *Obj, const QString &Name, double Value)
{
    return SetByName(Obj, Name, QVariant(Value));
}

bool SetVariantPropByName(TObject *Obj, const QString &Name, const QVariant &Value)
{
    return SetByName(Obj, Name, Value);
}

// A null Value clears the property. An object of an unsuitable class is refused with false and the
// old value stays.
bool SetObjectPropByName(TObject *Obj, const QString &Name, TObject *Value)
{
    QMetaProperty prop;
    if (!FindPropInfo(Obj, Name, prop) || PropTypeKind(prop) != tkClass || !prop.isWritable())
        return false;
    return WriteObjectValue(Obj, prop, Value);
}

// Appends to the list without clearing it, so the answer counts only the entries added by this
// call.
int EnumEditProperties(const TObject *Obj, TEPropertyList *List)
{
    if (!List || !Obj)
        return 0;
    const QMetaObject *mo = Obj->metaObject();
    QList<QMetaProperty> props;
    for (int i = 0; i < mo->propertyCount(); ++i) {
        const QMetaProperty prop = mo->property(i);
        QMetaProperty found;
        // A redeclared property is described once, by its most derived declaration.
        if (IsEditKind(PropTypeKind(prop)) && FindPropInfo(Obj, QLatin1String(prop.name()), found) &&
            found.propertyIndex() == prop.propertyIndex())
            props << prop;
    }
    // Sorted by name without regard to case; names that compare equal keep the order of their
    // declaration.
    std::stable_sort(props.begin(), props.end(), [](const QMetaProperty &a, const QMetaProperty &b) {
        return QLatin1String(a.name()).compare(QLatin1String(b.name()), Qt::CaseInsensitive) < 0;
    });
    for (const QMetaProperty &prop : props)
        List->append({QString::fromLatin1(prop.name()), DescribeForEditor(Obj, prop, PropTypeKind(prop))});
    return int(props.size());
}

void FillPropDesc(const TObject *Obj, const QString &Name, TPropDesc &Info)
{
    // Reset first, so an unknown property leaves Name empty. SortValueOf relies on this to
    // recognise a missing property.
    Info = TPropDesc();
    QMetaProperty prop;
    if (!FindPropInfo(Obj, Name, prop))
        return;
    Info.NameIndex = qint16(prop.propertyIndex());
    Info.Name = QString::fromLatin1(prop.name());
    Info.Kind = PropTypeKind(prop);
    Info.TypeName = PropTypeName(prop);
    Info.ReadOnly = !prop.isWritable();
}

// Answers 0 on success and 1 when the property is missing, its kind is not readable or its getter
// throws. Value is empty in all those cases.
int ReadPropValue(const TObject *Obj, const QString &Name, QVariant &Value)
{
    Value = QVariant();
    QMetaProperty prop;
    if (!FindPropInfo(Obj, Name, prop))
        return 1;
    const TTypeKind kind = PropTypeKind(prop);
    try {
        Value = ReadByKind(Obj, prop);
    } catch (const std::exception &) {
        Value = QVariant();
        return 1;
    }
    // A variant property may hold nothing; every other kind read yields a value.
    return Value.isValid() || kind == tkVariant ? 0 : 1;
}

int WritePropValue(TObject *Obj, const QString &Name, const QVariant &Value)
{
    QMetaProperty prop;
    if (!FindPropInfo(Obj, Name, prop))
        return 1;
    const TTypeKind kind = PropTypeKind(prop);
    // Sets are refused here just as ReadByKind refuses to read them, so this pair of functions
    // treats them alike.
    if (kind == tkUnknown || kind == tkSet || !prop.isWritable())
        return 1;
    // The conversion's error reaches the caller; a failing setter is answered with 1.
    const QVariant converted = kind == tkClass ? QVariant() : ConvertForProperty(prop, Value);
    try {
        if (kind == tkClass)
            return WriteObjectValue(Obj, prop, ObjectFromVariant(Value)) ? 0 : 1;
        // Only an ordinal outside the enumeration's range ends here. A variant property may be
        // given an empty value, which is then written.
        if (!converted.isValid() && kind != tkVariant)
            return 1;
        return prop.writeOnGadget(GadgetAddress(Obj), converted) ? 0 : 1;
    } catch (const std::exception &) {
        return 1;
    }
}

// Answers positions in Items: the first entry is the index of the item that comes first. Items
// itself is not changed.
std::vector<qsizetype> PropSortOrder(const std::vector<const IPropAccess *> &Items,
                                     const QStringList &PropNames, const QList<bool> &Descending)
{
    const qsizetype count = qsizetype(Items.size());
    const qsizetype keys = PropNames.size();
    // Every key is read once up front, so getters do not run again for each comparison and cannot
    // change their answer during the sort. The table holds one row per item: with 3 keys, key 1 of
    // item 2 lies at 2 * 3 + 1 = 7.
    std::vector<TSortValue> values(static_cast<size_t>(count * keys));
    for (qsizetype i = 0; i < count; ++i)
        for (qsizetype k = 0; k < keys; ++k)
            values[size_t(i * keys + k)] = SortValueOf(Items[size_t(i)], PropNames[k]);

    std::vector<qsizetype> order(static_cast<size_t>(count));
    for (qsizetype i = 0; i < count; ++i)
        order[size_t(i)] = i;
    if (keys == 0)
        return order;
    // The stable sort keeps items with equal keys in their former order. This holds for descending
    // keys too, because only the sign of the comparison is turned and not the finished list.
    std::stable_sort(order.begin(), order.end(), [&](qsizetype a, qsizetype b) {
        for (qsizetype k = 0; k < keys; ++k) {
            int c = CompareSortValues(values[size_t(a * keys + k)], values[size_t(b * keys + k)]);
            // Keys without a flag sort ascending. Turning the sign also reverses the order of the
            // classes, so items without a value come first when ascending and last when
            // descending.
            if (k < Descending.size() && Descending[k])
                c = -c;
            if (c != 0)
                return c < 0;
        }
        // Items equal in every key must answer false in both directions, as a strict ordering
        // requires.
        return false;
    });
    return order;
}
