/*
 * Reads, writes and describes an object's properties by name, through the methods of TMixItem and
 * through free functions that take the object. GetPropValue and SetPropValue answer 0 for success
 * and 1 for a refusal, the functions ending in PropByName return true or false, and a value that
 * cannot be converted raises EConvertError. The last group checks the list built for an editor,
 * where an entry carries the property's text, limits and kind. Tests make their own items and
 * change the fields directly to prepare a read or to check a write.
 */
#include "tstPropGadgets.h"
#include "unEditProps.h"
#include "unGbkCodec.h"
#include "unQsError.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

// Turns a QString into a std::string, which gtest prints as readable text when a comparison fails.
std::string Str(const QString &s)
{
    return s.toStdString();
}

// --- property descriptions ---

struct DescCase
{
    const char *name; // as asked, in any case
    // The spelling in the class declaration, which the description must give back whatever case
    // was asked for.
    const char *declared;
    quint8 kind;
    const char *typeName;
    bool readOnly;
};

// Several integer types share tkInteger and are told apart only by TypeName, for example Cardinal,
// SmallInt and Byte. Boolean likewise is a tkEnumeration with its own type name.
const DescCase kDescCases[] = {
    {"Amount", "Amount", tkInteger, "Integer", false},
    {"aMoUnT", "Amount", tkInteger, "Integer", false},
    {"IDValue", "IDValue", tkInteger, "Cardinal", false},
    {"Small", "Small", tkInteger, "SmallInt", false},
    {"Level", "Level", tkInteger, "Byte", false},
    {"Letter", "Letter", tkChar, "AnsiChar", false},
    {"Wide", "Wide", tkWChar, "WideChar", false},
    {"Big", "Big", tkInt64, "Int64", false},
    {"Price", "Price", tkFloat, "Double", false},
    {"Ratio", "Ratio", tkFloat, "Single", false},
    {"active", "Active", tkEnumeration, "Boolean", false},
    {"Align", "Align", tkEnumeration, "TAlign", false},
    {"Styles", "Styles", tkSet, "TFontStyles", false},
    {"Code", "Code", tkUString, "UnicodeString", false},
    {"Name", "Name", tkLString, "AnsiString", false},
    {"Extra", "Extra", tkVariant, "Variant", false},
    {"Font", "Font", tkClass, "TFont", false},
    {"Kind", "Kind", tkUString, "UnicodeString", true},
    // inherited from the tree node
    {"Expanded", "Expanded", tkEnumeration, "Boolean", true},
    {"TAG", "Tag", tkInteger, "Integer", false},
};

class PropDescTest : public ::testing::TestWithParam<DescCase> {};

TEST_P(PropDescTest, DescribesByNameWithoutRegardToCase)
{
    const DescCase &c = GetParam();
    TMixItem item;
    TPropDesc info;
    item.GetPropInfo(QString::fromLatin1(c.name), info);
    EXPECT_EQ(Str(info.Name), c.declared);
    EXPECT_EQ(info.Kind, c.kind);
    EXPECT_EQ(Str(info.TypeName), c.typeName);
    EXPECT_EQ(info.ReadOnly, c.readOnly);
    EXPECT_TRUE(item.HasProperty(QString::fromLatin1(c.name)));
    // The index is the property's place in the class's declarations, inherited ones first.
    EXPECT_EQ(info.NameIndex, TMixItem::staticMetaObject.indexOfProperty(c.declared));
}

// The asked name becomes part of the test's name. gtest wants those unique and made of letters,
// digits and underscores, so a new row needs a spelling not used yet; "Amount" and "aMoUnT" count
// as different.
INSTANTIATE_TEST_SUITE_P(Cases, PropDescTest, ::testing::ValuesIn(kDescCases),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(PropDesc, MissingEmptyAndNullLeaveOnlyAnEmptyName)
{
    TMixItem item;
    // The three names are a null string, an unknown name and a known one with a trailing blank.
    // The last shows that names are matched without trimming.
    for (const QString &name : {QString(), QStringLiteral("Nope"), QStringLiteral("Amount ")}) {
        TPropDesc info;
        // Old contents are put in first, so the test sees that a failed lookup clears them and
        // does not merely leave the structure alone.
        info.Name = QStringLiteral("stale");
        info.Kind = tkFloat;
        item.GetPropInfo(name, info);
        EXPECT_TRUE(info.Name.isEmpty()) << Str(name);
        EXPECT_EQ(info.Kind, tkUnknown);
        EXPECT_FALSE(item.HasProperty(name));
    }
    QMetaProperty prop;
    EXPECT_FALSE(FindPropInfo(nullptr, QStringLiteral("Amount"), prop));
    EXPECT_FALSE(HasPublishedProp(nullptr, QStringLiteral("Amount")));
}

TEST(PropDesc, RedeclaredPropertyShadowsTheInheritedOne)
{
    // TMixItem's Amount is a writable integer. Getting a read-only text here proves that the
    // lookup takes the most derived declaration, both when describing and when reading.
    TShadowItem item;
    TPropDesc info;
    item.GetPropInfo(QStringLiteral("amount"), info);
    EXPECT_EQ(info.Kind, tkUString);
    EXPECT_TRUE(info.ReadOnly);
    QVariant v;
    ASSERT_EQ(item.GetPropValue(QStringLiteral("Amount"), v), 0);
    EXPECT_EQ(v.toString(), QStringLiteral("amount 7"));
}

// --- reading by kind ---

TEST(GetPropValue, EachKindGivesItsVariant)
{
    TMixItem item;
    // Above 2147483647, so passing it through a signed 32-bit value would turn it negative. The
    // 64-bit value on the next line is too large for a double to hold exactly and would show a
    // detour through floating point.
    item.FIDValue = 4294967000u;
    item.FBig = std::numeric_limits<qint64>::max() - 1;
    item.FName = ToGbk(QStringLiteral("土方开挖"));
    item.FExtra = QVariant(QStringLiteral("任意"));
    QVariant v;

    ASSERT_EQ(item.GetPropValue(QStringLiteral("Active"), v), 0);
    EXPECT_EQ(v.metaType().id(), QMetaType::Bool);
    EXPECT_TRUE(v.toBool());

    // An enumeration is read as its plain ordinal in an Int variant, not as a value of the
    // enumeration type.
    ASSERT_EQ(item.GetPropValue(QStringLiteral("Align"), v), 0);
    EXPECT_EQ(v.metaType().id(), QMetaType::Int);
    EXPECT_EQ(v.toInt(), int(TMixItem::alBottom));

    ASSERT_EQ(item.GetPropValue(QStringLiteral("Amount"), v), 0);
    EXPECT_EQ(v.metaType().id(), QMetaType::Int);
    EXPECT_EQ(v.toInt(), 7);

    // Unsigned 32-bit and 64-bit values keep their range.
    ASSERT_EQ(item.GetPropValue(QStringLiteral("IDValue"), v), 0);
    EXPECT_EQ(v.toULongLong(), 4294967000u);
    ASSERT_EQ(item.GetPropValue(QStringLiteral("Big"), v), 0);
    EXPECT_EQ(v.toLongLong(), std::numeric_limits<qint64>::max() - 1);

    ASSERT_EQ(item.GetPropValue(QStringLiteral("Level"), v), 0);
    EXPECT_EQ(v.toInt(), 200);
    ASSERT_EQ(item.GetPropValue(QStringLiteral("Small"), v), 0);
    EXPECT_EQ(v.toInt(), -3);
    // Character properties are read as their code and not as text: 'A' gives 65, and the wide
    // character gives 0x4E2D.
    ASSERT_EQ(item.GetPropValue(QStringLiteral("Letter"), v), 0);
    EXPECT_EQ(v.toInt(), int('A'));
    ASSERT_EQ(item.GetPropValue(QStringLiteral("Wide"), v), 0);
    EXPECT_EQ(v.toInt(), 0x4E2D);

    // A Single is widened to a Double variant. 0.5 is exact in both formats, so the comparison
    // needs no tolerance.
    ASSERT_EQ(item.GetPropValue(QStringLiteral("Ratio"), v), 0);
    EXPECT_EQ(v.metaType().id(), QMetaType::Double);
    EXPECT_EQ(v.toDouble(), 0.5);

    ASSERT_EQ(item.GetPropValue(QStringLiteral("Code"), v), 0);
    EXPECT_EQ(v.toString(), QStringLiteral("A01"));
    // An ANSI text property is decoded from the ANSI code page.
    ASSERT_EQ(item.GetPropValue(QStringLiteral("Name"), v), 0);
    EXPECT_EQ(v.metaType().id(), QMetaType::QString);
    EXPECT_EQ(v.toString(), QStringLiteral("土方开挖"));

    ASSERT_EQ(item.GetPropValue(QStringLiteral("Extra"), v), 0);
    EXPECT_EQ(v.toString(), QStringLiteral("任意"));
    // An empty variant is a legitimate value of this property: the answer is still 0 though v is
    // invalid. Only the return value tells success from failure.
    item.FExtra = QVariant();
    EXPECT_EQ(item.GetPropValue(QStringLiteral("Extra"), v), 0);
    EXPECT_FALSE(v.isValid());
}

TEST(GetPropValue, SetsMissingNamesAndFailingGettersAnswerOne)
{
    TMixItem item;
    // v starts with a value so that the test can see a refused read empty it; a caller never finds
    // the result of an earlier read there.
    QVariant v = 5;
    EXPECT_EQ(item.GetPropValue(QStringLiteral("Styles"), v), 1);
    EXPECT_FALSE(v.isValid());
    v = 5;
    EXPECT_EQ(item.GetPropValue(QStringLiteral("NoSuch"), v), 1);
    EXPECT_FALSE(v.isValid());
    EXPECT_EQ(item.GetPropValue(QString(), v), 1);

    // FBroken makes the getter of Fragile fail. GetPropValue and GetPropEditValue turn that
    // failure into the answer 1, whereas GetFloatPropByName below lets the exception through.
    item.FBroken = true;
    v = 5;
    EXPECT_EQ(item.GetPropValue(QStringLiteral("Fragile"), v), 1);
    EXPECT_FALSE(v.isValid());
    EXPECT_EQ(item.GetPropEditValue(QStringLiteral("Fragile"), v), 1);
    // The typed getters leave the getter's own failure to the caller.
    double d = 0;
    EXPECT_THROW(GetFloatPropByName(&item, QStringLiteral("Fragile"), d), EQsError);
}

TEST(GetPropValue, ObjectPropertiesCarryThePointerItself)
{
    TMixItem item;
    TFont font;
    item.FFont = &font;
    QVariant v;
    ASSERT_EQ(item.GetPropValue(QStringLiteral("Font"), v), 0);
    // The variant holds a TObject pointer although the property is declared as TFont, so callers
    // have to ask for TObject * to get it out.
    EXPECT_EQ(v.value<TObject *>(), &font);

    TObject *held = nullptr;
    ASSERT_TRUE(GetObjectPropByName(&item, QStringLiteral("font"), held));
    EXPECT_EQ(held, &font);
    // A property that holds no object is still read successfully: true with a null pointer. The
    // false further down means that the property is not of an object type, and there too the
    // output is set to null.
    ASSERT_TRUE(GetObjectPropByName(&item, QStringLiteral("Pen"), held));
    EXPECT_EQ(held, nullptr);
    // Not an object property: nothing.
    held = &font;
    EXPECT_FALSE(GetObjectPropByName(&item, QStringLiteral("Amount"), held));
    EXPECT_EQ(held, nullptr);

    // A value read is written back as the same object.
    TMixItem other;
    ASSERT_EQ(other.SetPropValue(QStringLiteral("Font"), v), 0);
    EXPECT_EQ(other.FFont, &font);
}

// --- writing with conversion ---

TEST(SetPropValue, ConvertsToThePropertyType)
{
    TMixItem item;
    EXPECT_EQ(item.SetPropValue(QStringLiteral("Amount"), QStringLiteral("1")), 0);
    EXPECT_EQ(item.FAmount, 1);
    // Blanks around a number text are accepted, although blanks around a property name are not.
    EXPECT_EQ(item.SetPropValue(QStringLiteral("amount"), QStringLiteral(" -42 ")), 0);
    EXPECT_EQ(item.FAmount, -42);
    // Floating-point values round half to even.
    EXPECT_EQ(item.SetPropValue(QStringLiteral("Amount"), 2.5), 0);
    EXPECT_EQ(item.FAmount, 2);
    // Text with a fraction is rounded by the same rule as a floating-point value: "3.5" lies
    // between 3 and 4 and goes to the even 4, as 2.5 went to 2.
    EXPECT_EQ(item.SetPropValue(QStringLiteral("Amount"), QStringLiteral("3.5")), 0);
    EXPECT_EQ(item.FAmount, 4);
    EXPECT_EQ(item.SetPropValue(QStringLiteral("IDValue"), QStringLiteral("4294967000")), 0);
    EXPECT_EQ(item.FIDValue, 4294967000u);
    // This is 2 to the power 53 plus 1, the first whole number a double cannot hold. A conversion
    // through floating point would store 9007199254740992.
    EXPECT_EQ(item.SetPropValue(QStringLiteral("Big"), QStringLiteral("9007199254740993")), 0);
    EXPECT_EQ(item.FBig, 9007199254740993LL);

    // A Boolean takes its name as text, a number, or a number as text; "0" is false, not merely a
    // text that is not empty.
    EXPECT_EQ(item.SetPropValue(QStringLiteral("Active"), QStringLiteral("false")), 0);
    EXPECT_FALSE(item.FActive);
    EXPECT_EQ(item.SetPropValue(QStringLiteral("Active"), 1), 0);
    EXPECT_TRUE(item.FActive);
    EXPECT_EQ(item.SetPropValue(QStringLiteral("Active"), QStringLiteral("0")), 0);
    EXPECT_FALSE(item.FActive);

    EXPECT_EQ(item.SetPropValue(QStringLiteral("Align"), 1), 0);
    EXPECT_EQ(item.FAlign, TMixItem::alTop);
    // An ordinal beyond the enumeration's values is refused, not stored.
    EXPECT_EQ(item.SetPropValue(QStringLiteral("Align"), 9), 1);
    EXPECT_EQ(item.SetPropValue(QStringLiteral("Align"), -1), 1);
    EXPECT_EQ(item.FAlign, TMixItem::alTop);
    EXPECT_EQ(item.SetPropValue(QStringLiteral("Price"), QStringLiteral("3.25")), 0);
    EXPECT_EQ(item.FPrice, 3.25);
    EXPECT_EQ(item.SetPropValue(QStringLiteral("Ratio"), 7), 0);
    EXPECT_EQ(item.FRatio, 7.0f);
    EXPECT_EQ(item.SetPropValue(QStringLiteral("Letter"), 66), 0);
    EXPECT_EQ(item.FLetter, 'B');

    // Texts take the program's number text.
    EXPECT_EQ(item.SetPropValue(QStringLiteral("Code"), 0.1 + 0.2), 0);
    EXPECT_EQ(item.FCode, QStringLiteral("0.3"));
    EXPECT_EQ(item.SetPropValue(QStringLiteral("Code"), true), 0);
    EXPECT_EQ(item.FCode, QStringLiteral("True"));
    // Writing encodes to GBK, the reverse of the decoding on reading, so FName holds bytes and not
    // Unicode text.
    EXPECT_EQ(item.SetPropValue(QStringLiteral("Name"), QStringLiteral("钢筋")), 0);
    EXPECT_EQ(item.FName, ToGbk(QStringLiteral("钢筋")));

    // A variant property takes the value itself.
    EXPECT_EQ(item.SetPropValue(QStringLiteral("Extra"), QVariant(12.5)), 0);
    EXPECT_EQ(item.FExtra, QVariant(12.5));
}

struct BadValueCase
{
    const char *name;
    const char *prop;
    // A QVariant and not a text, because several cases depend on the type of the value itself,
    // such as a NaN double or an object pointer.
    QVariant value;
};

TEST(SetPropValue, ValuesThatDoNotConvertRaiseAndChangeNothing)
{
    // The numeric rows each pass a limit: 1 shifted by 40 is 1099511627776, beyond 2147483647; 300
    // is beyond the 255 of a Byte; -1 is below the 0 of a Cardinal. "2,5" fails because a comma is
    // no decimal point, and "alTop" because an enumeration is written by ordinal and not by name.
    const BadValueCase cases[] = {
        {"textIntoInteger", "Amount", QStringLiteral("abc")},
        {"emptyTextIntoInteger", "Amount", QStringLiteral("")},
        {"tooBigForInteger", "Amount", QVariant(qlonglong(1) << 40)},
        {"tooBigForByte", "Level", QStringLiteral("300")},
        {"negativeIntoCardinal", "IDValue", -1},
        {"notANumberIntoInteger", "Amount", std::numeric_limits<double>::quiet_NaN()},
        {"textIntoBoolean", "Active", QStringLiteral("yes please")},
        {"textIntoFloat", "Price", QStringLiteral("2,5")},
        {"textIntoEnumeration", "Align", QStringLiteral("alTop")},
        {"objectIntoText", "Code", QVariant::fromValue<TObject *>(nullptr)},
    };
    for (const BadValueCase &c : cases) {
        // Every case gets a new item, so a value that one of them wrongly stored cannot hide a
        // failure in the next.
        TMixItem item;
        QVariant before;
        ASSERT_EQ(item.GetPropValue(QString::fromLatin1(c.prop), before), 0) << c.name;
        // The exception has to come before the setter is called. Reading the property before and
        // after shows that no part of the value was stored.
        EXPECT_THROW(item.SetPropValue(QString::fromLatin1(c.prop), c.value), EConvertError) << c.name;
        QVariant after;
        ASSERT_EQ(item.GetPropValue(QString::fromLatin1(c.prop), after), 0) << c.name;
        EXPECT_EQ(after, before) << c.name;
    }
}

TEST(SetPropValue, UnwritableKindsMissingNamesAndFailingSettersAnswerOne)
{
    TMixItem item;
    // A set can be neither read nor written through a variant, and its old value stays. The
    // ordinal functions do reach it, as a bit mask.
    EXPECT_EQ(item.SetPropValue(QStringLiteral("Styles"), 1), 1);
    EXPECT_EQ(item.FStyles, TMixItem::TFontStyles(TMixItem::fsBold | TMixItem::fsUnderline));
    EXPECT_EQ(item.SetPropValue(QStringLiteral("NoSuch"), 1), 1);
    EXPECT_EQ(item.SetPropValue(QString(), 1), 1);
    // Read-only: refused before any conversion is tried.
    EXPECT_EQ(item.SetPropValue(QStringLiteral("Kind"), QStringLiteral("x")), 1);
    // The text would raise EConvertError if it were converted. Getting 1 shows that the read-only
    // check comes first.
    EXPECT_EQ(item.SetPropValue(QStringLiteral("Expanded"), QStringLiteral("not a Boolean")), 1);
    EXPECT_FALSE(item.GetExpanded());

    // With a value that converts, the failing setter is reached and its exception becomes the
    // answer 1.
    item.FBroken = true;
    EXPECT_EQ(item.SetPropValue(QStringLiteral("Fragile"), 1.5), 1);
    // The conversion comes first and is the caller's to handle.
    EXPECT_THROW(item.SetPropValue(QStringLiteral("Fragile"), QStringLiteral("x")), EConvertError);
}

TEST(SetPropValue, ObjectPropertiesTakeObjectsOfTheirClassOnly)
{
    TMixItem item;
    TPen pen;
    TWidePen widePen;
    TFont font;

    EXPECT_EQ(item.SetPropValue(QStringLiteral("Pen"), QVariant::fromValue<TObject *>(&pen)), 0);
    EXPECT_EQ(item.FPen, &pen);
    // A derived class is of the property's class.
    EXPECT_EQ(item.SetPropValue(QStringLiteral("Pen"), QVariant::fromValue(&widePen)), 0);
    EXPECT_EQ(item.FPen, &widePen);
    // Another class is refused and the property keeps its object.
    EXPECT_EQ(item.SetPropValue(QStringLiteral("Pen"), QVariant::fromValue<TObject *>(&font)), 1);
    EXPECT_EQ(item.FPen, &widePen);
    // The typed setter applies the same class check and reports the refusal as false.
    EXPECT_FALSE(SetObjectPropByName(&item, QStringLiteral("Pen"), &font));
    EXPECT_EQ(item.FPen, &widePen);

    // An empty variant is none.
    EXPECT_EQ(item.SetPropValue(QStringLiteral("Pen"), QVariant()), 0);
    EXPECT_EQ(item.FPen, nullptr);
    ASSERT_TRUE(SetObjectPropByName(&item, QStringLiteral("Pen"), &pen));
    EXPECT_EQ(item.FPen, &pen);
    // A number is never taken for an address: it counts as none.
    EXPECT_EQ(item.SetPropValue(QStringLiteral("Pen"), QVariant(qulonglong(quintptr(&font)))), 0);
    EXPECT_EQ(item.FPen, nullptr);
    EXPECT_TRUE(SetObjectPropByName(&item, QStringLiteral("Pen"), nullptr));
}

TEST(TypedAccess, GettersAndSettersByName)
{
    TMixItem item;
    int ord = -1;
    ASSERT_TRUE(GetOrdPropByName(&item, QStringLiteral("Align"), ord));
    EXPECT_EQ(ord, int(TMixItem::alBottom));
    ASSERT_TRUE(GetOrdPropByName(&item, QStringLiteral("Styles"), ord));
    // The ordinal of a set is the bit mask of its members, which is why the expected value is
    // built with |. SetOrdPropByName takes the same form.
    EXPECT_EQ(ord, TMixItem::fsBold | TMixItem::fsUnderline);
    ASSERT_TRUE(GetOrdPropByName(&item, QStringLiteral("Active"), ord));
    EXPECT_EQ(ord, 1);

    ASSERT_TRUE(SetOrdPropByName(&item, QStringLiteral("Styles"), TMixItem::fsItalic));
    EXPECT_EQ(item.FStyles, TMixItem::TFontStyles(TMixItem::fsItalic));
    ASSERT_TRUE(SetBoolPropByName(&item, QStringLiteral("active"), false));
    EXPECT_FALSE(item.FActive);
    ASSERT_TRUE(SetFloatPropByName(&item, QStringLiteral("Price"), 9.75));
    EXPECT_EQ(item.FPrice, 9.75);
    // The name of a typed setter tells the type of the value passed in, not that of the property:
    // text is converted for an integer property, and a number becomes text below.
    ASSERT_TRUE(SetStrPropByName(&item, QStringLiteral("Amount"), QStringLiteral("12")));
    EXPECT_EQ(item.FAmount, 12);
    ASSERT_TRUE(SetVariantPropByName(&item, QStringLiteral("Code"), 5));
    EXPECT_EQ(item.FCode, QStringLiteral("5"));
    // Read-only properties give false here, matching the answer 1 of SetPropValue.
    EXPECT_FALSE(SetStrPropByName(&item, QStringLiteral("Kind"), QStringLiteral("x")));

    QString text;
    ASSERT_TRUE(GetStrPropByName(&item, QStringLiteral("Price"), text));
    EXPECT_EQ(text, QStringLiteral("9.75"));
    bool flag = true;
    ASSERT_TRUE(GetBoolPropByName(&item, QStringLiteral("Active"), flag));
    EXPECT_FALSE(flag);
    double d = 0;
    // Typed getters convert in the same way: the integer 12 is read as a float, and the Price
    // above as text.
    ASSERT_TRUE(GetFloatPropByName(&item, QStringLiteral("Amount"), d));
    EXPECT_EQ(d, 12.0);
    QVariant v;
    ASSERT_TRUE(GetVariantPropByName(&item, QStringLiteral("Align"), v));
    EXPECT_EQ(v.value<TMixItem::TAlign>(), TMixItem::alBottom);
}

TEST(TypedAccess, MissingPropertiesGiveNeutralValues)
{
    TMixItem item;
    const QString missing = QStringLiteral("Missing");
    // Runs once with an object that lacks the property and once with no object at all. Both must
    // give the same result, so callers need no null check of their own.
    for (const TObject *obj : {static_cast<const TObject *>(&item), static_cast<const TObject *>(nullptr)}) {
        // Each output starts with something other than its neutral value, so a getter that
        // returned false without resetting it would be noticed.
        QString text = QStringLiteral("x");
        int ord = 5;
        bool flag = true;
        double d = 5;
        QVariant v = 5;
        TObject *held = &item;
        EXPECT_FALSE(GetStrPropByName(obj, missing, text));
        EXPECT_TRUE(text.isEmpty());
        EXPECT_FALSE(GetOrdPropByName(obj, missing, ord));
        EXPECT_EQ(ord, 0);
        EXPECT_FALSE(GetBoolPropByName(obj, missing, flag));
        EXPECT_FALSE(flag);
        EXPECT_FALSE(GetFloatPropByName(obj, missing, d));
        EXPECT_EQ(d, 0.0);
        EXPECT_FALSE(GetVariantPropByName(obj, missing, v));
        EXPECT_FALSE(v.isValid());
        EXPECT_FALSE(GetObjectPropByName(obj, missing, held));
        EXPECT_EQ(held, nullptr);
    }
    EXPECT_FALSE(SetStrPropByName(&item, missing, QStringLiteral("x")));
    // The name exists here and only the object is missing; in the next line the object exists and
    // the name is empty.
    EXPECT_FALSE(SetOrdPropByName(nullptr, QStringLiteral("Amount"), 1));
    EXPECT_FALSE(SetBoolPropByName(&item, QString(), true));
}

// --- editor descriptions ---

const TEProperty *Find(const TEPropertyList &list, const char *name)
{
    // Compares names with exact case and returns nullptr when there is no match. The pointer leads
    // into the list itself, so it must not be kept while entries are added.
    for (const TEPropertyItem &entry : list)
        if (entry.Name == QLatin1String(name))
            return &entry.Prop;
    return nullptr;
}

struct EditCase
{
    const char *name;
    quint16 kind;
    const char *valueText;
    qint64 minValue;
    qint64 maxValue;
    // The most characters an editor should accept; 0 where the description gives no limit.
    quint16 maxLength;
    quint16 objectKind;
};

TEST(EnumEditProperties, DescribesEveryEditableKindInNameOrder)
{
    TMixItem item;
    TFont font;
    font.FName = QStringLiteral("宋体");
    TPen pen;
    TBlank blank;
    item.FFont = &font;
    item.FPen = &pen;
    item.FBlank = &blank;
    item.FName = "Item";
    item.FLevel = 7;
    // A tab cannot be shown as it is, so the expected text is "#9": the sign # followed by the
    // character's code.
    item.FLetter = '\t';

    TEPropertyList list;
    list.append({QStringLiteral("kept"), TEProperty()}); // what was there stays
    // n counts only the 21 entries added by this call and not the one already in the list, which
    // is why the loop over the names starts at 1.
    const int n = item.GetPropertyList(list);

    QStringList names;
    for (qsizetype i = 1; i < list.size(); ++i)
        names << list[i].Name;
    // Not listed: 64-bit, wide character, Unicode string and variant properties.
    EXPECT_EQ(names, QStringList({"Active", "Align", "Amount", "BackColor", "Blank", "DragCursor", "Expanded",
                                  "Font", "Fragile", "IDValue", "Letter", "Level", "LookupField", "Name", "Pen",
                                  "Price", "Ratio", "Selected", "Small", "Styles", "Tag"}));
    EXPECT_EQ(n, names.size());
    EXPECT_EQ(list[0].Name, QStringLiteral("kept"));

    // For the signed integers and Byte, MaxLength is the length of the longest value: -2147483648
    // has 11 characters, -32768 has 6 and 255 has 3. Cardinal has bounds but the length 0. An
    // object's text is its type in brackets, or the font's name for a font; an object that cannot
    // be edited shows its type between asterisks.
    const EditCase cases[] = {
        {"Active", ekBoolean, "True", 0, 0, 0, okNone},
        {"Align", ekEnumeration, "alBottom", 0, 3, 0, okNone},
        {"Amount", ekInteger, "7", std::numeric_limits<qint32>::min(), std::numeric_limits<qint32>::max(), 11, okNone},
        {"IDValue", ekInteger, "0", 0, std::numeric_limits<quint32>::max(), 0, okNone},
        {"Level", ekInteger, "7", 0, 255, 3, okNone},
        {"Small", ekInteger, "-3", -32768, 32767, 6, okNone},
        {"BackColor", ekColor, "red", 0, 0, 0, okNone},
        {"DragCursor", ekCursor, "PointingHandCursor", 0, 0, 0, okNone},
        {"Letter", ekChar, "#9", 0, 0, 4, okNone},
        {"Price", ekFloat, "2.5", 0, 0, 22, okNone},
        {"Ratio", ekFloat, "0.5", 0, 0, 22, okNone},
        {"Name", ekString, "Item", 0, 0, 63, okNone},
        {"LookupField", ekLookupField, "", 0, 0, 0, okNone},
        {"Styles", ekSet, "[fsBold,fsUnderline]", 0, 2, 0, okNone},
        {"Font", ekObject, "宋体", 0, 0, 0, okFont},
        {"Pen", ekObject, "(TPen)", 0, 0, 0, okNone},
        {"Blank", ekNone, "*TBlank*", 0, 0, 0, okNone},
    };
    for (const EditCase &c : cases) {
        // ASSERT stops the test when the entry is absent, before the pointer is used in the lines
        // below.
        const TEProperty *p = Find(list, c.name);
        ASSERT_NE(p, nullptr) << c.name;
        EXPECT_EQ(p->Kind, c.kind) << c.name;
        EXPECT_EQ(Str(p->ValueText), c.valueText) << c.name;
        EXPECT_EQ(p->MinValue, c.minValue) << c.name;
        EXPECT_EQ(p->MaxValue, c.maxValue) << c.name;
        EXPECT_EQ(p->MaxLength, c.maxLength) << c.name;
        EXPECT_EQ(p->ObjectKind, c.objectKind) << c.name;
    }
    EXPECT_EQ(Find(list, "Font")->ObjectRef, &font);
    // The entry refers to the held object even when its kind is ekNone, so the reference does not
    // tell whether the property can be edited.
    EXPECT_EQ(Find(list, "Blank")->ObjectRef, &blank);
    // The entry carries the enumeration's own description, from which an editor can get the value
    // names for its choices.
    EXPECT_EQ(Find(list, "Align")->EnumInfo.valueToKey(TMixItem::alClient), QByteArray("alClient"));
    EXPECT_EQ(Find(list, "Styles")->TypeInfo, QMetaType::fromType<TMixItem::TFontStyles>());
}

TEST(EnumEditProperties, ObjectsWithoutTheirHeldObject)
{
    TMixItem item;
    TEPropertyList list;
    // None of the object fields is set, so this shows what an editor gets when nothing is held.
    // Pen was ekObject with "(TPen)" while it held an object, and becomes ekNone without one; Font
    // stays ekObject in both cases.
    EnumEditProperties(&item, &list);
    // A font without an object shows its type; an object of another type without one is
    // not editable.
    EXPECT_EQ(Find(list, "Font")->ValueText, QStringLiteral("(TFont)"));
    EXPECT_EQ(Find(list, "Font")->Kind, ekObject);
    EXPECT_EQ(Find(list, "Pen")->Kind, ekNone);
    EXPECT_EQ(Find(list, "Pen")->ValueText, QStringLiteral("*TPen*"));
    EXPECT_EQ(Find(list, "Pen")->ObjectRef, nullptr);
}

TEST(EnumEditProperties, ColourNames)
{
    // Red is in the lowest byte and blue in the third, the reverse of the usual #RRGGBB text:
    // 0x102030 has red 30, green 20 and blue 10 and becomes "#302010". Values with the top byte FF
    // and a known low part get the name of a system colour. 0x05000000 fits neither form and is
    // shown as a decimal number, 5 times 16777216.
    const std::pair<int, const char *> cases[] = {
        {0x000000, "black"}, {0xFF0000, "blue"}, {0x00FFFF, "yellow"}, {0x102030, "#302010"},
        {int(0xFF00000F), "button"}, {int(0xFF000005), "base"}, {0x05000000, "83886080"},
    };
    for (const auto &[colour, name] : cases) {
        TMixItem item;
        item.FBackColor = colour;
        // EnumEditProperties appends and Find takes the first match, so each colour needs a new
        // list.
        TEPropertyList list;
        EnumEditProperties(&item, &list);
        EXPECT_EQ(Str(Find(list, "BackColor")->ValueText), name);
    }
}

TEST(EnumEditProperties, NothingForTextOnlyObjectsOrWithoutAList)
{
    // TTextOnly offers nothing an editor lists, so 0 here is a proper empty result; a missing list
    // or a missing object gives the same 0 without raising.
    TTextOnly texts;
    TEPropertyList list;
    EXPECT_EQ(EnumEditProperties(&texts, &list), 0);
    EXPECT_TRUE(list.isEmpty());
    TMixItem item;
    EXPECT_EQ(EnumEditProperties(&item, nullptr), 0);
    EXPECT_EQ(EnumEditProperties(nullptr, &list), 0);
}

TEST(EnumEditProperties, RedeclaredPropertyListedOnce)
{
    TShadowItem item;
    TEPropertyList list;
    EnumEditProperties(&item, &list);
    // A count of 1 would mean that the inherited integer Amount, which editors do list, had shown
    // through the redeclaration.
    int amounts = 0;
    for (const TEPropertyItem &entry : list)
        amounts += entry.Name == QLatin1String("Amount");
    // The redeclaration is a Unicode string, which editors do not list.
    EXPECT_EQ(amounts, 0);
}

} // namespace
