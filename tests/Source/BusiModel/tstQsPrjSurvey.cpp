/*
 * Exercises a project's survey object: its published properties, copying and comparison, its XML
 * element and its edit password, plus the date and digest functions behind them. Element tests run
 * through two helpers, one turning a survey into the bytes of a complete element and one feeding
 * such bytes to the SAX loader with the survey as receiver. A third helper builds the fully filled
 * survey from which the copy, equality and round-trip tests start. Cases that differ only in their
 * input sit in tables, and SCOPED_TRACE names the row that failed.
 */
#include "unQsPrjSurvey.h"

#include "tstQsBusiFixture.h"
#include "unQsError.h"
#include "unQsPasswordDigest.h"
#include "unQsSAXHandler.h"
#include "unQsXmlFunc.h"

#include <QBuffer>
#include <QRegularExpression>

#include <gtest/gtest.h>

namespace {

// SaveToStream writes the attributes and also ends the start tag, so only the bare tag opening
// goes before it and the closing tag after it. Adding a ">" here would break the element.
QByteArray SurveyElement(TQsPrjSurvey &Survey)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    WriteXmlText(&buffer, u"<PRJSURVEY");
    Survey.SaveToStream(&buffer);
    WriteXmlText(&buffer, u"</PRJSURVEY>");
    return buffer.data();
}

// The ASSERT leaves only this helper, not the test that called it. After a failed load the caller
// runs on with whatever the survey holds by then.
void ReadSurvey(const QByteArray &Element, TQsPrjSurvey &Survey)
{
    const TQsSaxLoadResult result = SaxLoadDocument(Element, &Survey);
    ASSERT_TRUE(result.Ok()) << qPrintable(result.ErrorText);
}

QStringList AttributeNames(const QByteArray &Element)
{
    QStringList names;
    // The leading blank anchors the match at the start of an attribute name, so the tail of a
    // longer name is not taken for a name of its own. Matches come in document order, which lets
    // callers check the order of writing as well as the names.
    static const QRegularExpression attr(QStringLiteral(R"( ([A-Z]+)=")"));
    for (const QRegularExpressionMatch &m : attr.globalMatch(QString::fromUtf8(Element)))
        names << m.captured(1);
    return names;
}

// Midnight of the current day is both the compile date of a new survey and the one it gets when
// BZD is absent or unreadable.
QDateTime Today()
{
    return QDateTime(QDate::currentDate(), QTime(0, 0));
}

// The twenty texts of an element, the last one MLM="last".
QString AllTexts()
{
    // Each attribute brings its own leading blank, so the result can follow "<PRJSURVEY" directly
    // and further attributes can be appended. The value "last" differs from the others so that a
    // test can see whether reading got as far as MLM.
    return QStringLiteral(
        R"( NM="n" ZBC="a" ZBL="a" TBC="a" TBL="a" BZC="a" BZM="a" BZN="a" BT="a" SHC="a" SHM="a" SHN="a")"
        R"( SJC="a" SGC="a" ST="a" FZM="a" JSN="a" JSC="a" JSL="a" MLM="last")");
}

// A survey with a value in every field, texts that need escaping among them, and the
// stored area and floors that only a file sets.
void FillSurvey(TQsPrjSurvey &Survey)
{
    // This load has to come first and has to carry all twenty texts: a missing one ends the
    // reading before JZA and FLS are reached. The texts and the date it sets are only
    // placeholders, replaced by the steps below.
    ReadSurvey("<PRJSURVEY" + AllTexts().toUtf8() + R"( JZA="1234.5" FLS="5" BZD="2000-01-01"/>)", Survey);
    ASSERT_EQ(Survey.StoredJzArea(), 1234.5);
    ASSERT_EQ(Survey.StoredFloors(), 5);
    // The counter makes each text unique, so two attributes swapped in writing or reading would
    // show up. SHNo is tenth in the list and gets "单位<10>", which the round-trip test looks for.
    // The tab matters too, since an XML parser turns an unescaped one in an attribute into a
    // blank.
    int n = 0;
    for (const char *name : {"ZBCorp", "ZBLegalman", "TBCorp", "TBLegalMan", "BzCorp", "BzMan", "BzNo", "SHCorp",
                             "SHMan", "SHNo", "FZMan", "JSCorpNo", "JsCorp", "JsLegalMan", "MediLegalMan", "Sjcorp",
                             "SgCorp", "StructureType", "BuildType"})
        ASSERT_EQ(Survey.SetPropValue(QString::fromLatin1(name),
                                      QStringLiteral("单位<%1>&\"甲\"\t").arg(++n)),
                  0)
            << name;
    Survey.SetName(QStringLiteral("概况"));
    ASSERT_EQ(Survey.SetPropValue(QStringLiteral("BzType"), QStringLiteral("预算")), 0);
    ASSERT_EQ(Survey.SetPropValue(QStringLiteral("NaturalElevation"), -0.45), 0);
    // Fifteen significant digits, so a writer that shortens doubles is noticed: with six digits
    // this would come out as 123457.
    ASSERT_EQ(Survey.SetPropValue(QStringLiteral("DesignElevation"), 123456.789012345), 0);
    ASSERT_EQ(Survey.SetPropValue(QStringLiteral("CompQtyGridWidth"), 52), 0);
    ASSERT_EQ(Survey.SetPropValue(QStringLiteral("QDDEYear"), QStringLiteral("2013")), 0);
    // Minute and second have one digit each, so the written form 14:05:09 also proves the zero
    // padding.
    Survey.SetBzDate(QDateTime(QDate(2018, 8, 1), QTime(14, 5, 9)));
    Survey.SetEditPassword(QStringLiteral("口令1"));
}

} // namespace

// ---- Creation, copy and equality --------------------------------------------------------

TEST(PrjSurvey, CreatedValues)
{
    TQsPrjSurvey survey;
    EXPECT_EQ(survey.GetBzDate(), Today());
    EXPECT_EQ(survey.GetCompQtyGridWidth(), 37);
    EXPECT_FALSE(survey.HasEditPassword());
    EXPECT_TRUE(survey.GetQDDEYear().isEmpty());
    // The stored count and the reported one are different things: a new survey has 0 stored but
    // reports one floor.
    EXPECT_EQ(survey.StoredFloors(), 0);
    EXPECT_EQ(survey.GetFloors(), 1);
    EXPECT_EQ(survey.GetJzArea(), 0);
}

// The list fixes the exact spelling and the declaration order of the properties. Renaming or
// moving one in the class makes this test fail.
TEST(PrjSurvey, PublishesItsPropertiesInOrder)
{
    const QStringList expected = {
        "PrjName", "ZBCorp", "ZBLegalman", "TBCorp", "TBLegalMan", "BzCorp", "BzMan", "BzNo", "BzDate", "SHCorp",
        "SHMan", "SHNo", "FZMan", "JSCorpNo", "JsCorp", "JsLegalMan", "MediLegalMan", "Sjcorp", "SgCorp",
        "StructureType", "BuildType", "JzArea", "BzType", "Floors", "DesignElevation", "NaturalElevation",
        "CompQtyGridWidth", "EditPassword", "QDDEYear"};
    const QMetaObject &meta = TQsPrjSurvey::staticMetaObject;
    QStringList own;
    // Starting at propertyOffset leaves out the properties inherited from base classes.
    for (int i = meta.propertyOffset(); i < meta.propertyCount(); ++i)
        own << QString::fromLatin1(meta.property(i).name());
    EXPECT_EQ(own, expected);
    TPropDesc floors;
    // Floors cannot be set through property access, which is why FillSurvey takes it from an
    // element.
    TQsPrjSurvey().GetPropInfo(QStringLiteral("Floors"), floors);
    EXPECT_TRUE(floors.ReadOnly);
}

TEST(PrjSurvey, AssignCopiesEverythingButThePassword)
{
    TQsPrjSurvey source;
    FillSurvey(source);
    TQsPrjSurvey copy;
    copy.Assign(&source);
    EXPECT_TRUE(copy.IsSame(&source));
    EXPECT_TRUE(source.IsSame(&copy));
    // Only the source has a digest, so it is cut from the text and the rest must agree byte for
    // byte. This covers more than IsSame, which passes over ID and password.
    EXPECT_EQ(SurveyElement(copy).replace(copy.GetEditPassword().toUtf8(), ""),
              SurveyElement(source).replace(source.GetEditPassword().toUtf8(), ""));
    EXPECT_FALSE(copy.HasEditPassword());
    EXPECT_EQ(copy.StoredJzArea(), 1234.5);
    EXPECT_EQ(copy.StoredFloors(), 5);

    // Something that is no survey is ignored.
    TTestNode node;
    node.SetName(QStringLiteral("other"));
    copy.Assign(&node);
    EXPECT_EQ(copy.GetName(), QStringLiteral("概况"));
    // Comparing with an object of another class gives false, just as assigning from one changes
    // nothing.
    EXPECT_FALSE(copy.IsSame(&node));
}

// Each row changes one thing in a fresh copy of the reference and says whether the two still count
// as equal. Values are compared without tolerance: an elevation of -0.4500000001 against -0.45 is
// a difference, and so is one second in the compile date.
TEST(PrjSurvey, EqualityLooksAtEveryValueButIDAndPassword)
{
    const struct
    {
        const char *name;
        std::function<void(TQsPrjSurvey &)> change;
        bool same;
    } rows[] = {
        {"nothing", [](TQsPrjSurvey &) {}, true},
        {"edit password", [](TQsPrjSurvey &s) { s.SetEditPassword(QStringLiteral("x")); }, true},
        {"a text", [](TQsPrjSurvey &s) { s.SetPropValue(QStringLiteral("MediLegalMan"), QStringLiteral("乙")); }, false},
        {"the name", [](TQsPrjSurvey &s) { s.SetName(QStringLiteral("x")); }, false},
        {"the code", [](TQsPrjSurvey &s) { s.SetCode(QStringLiteral("x")); }, false},
        {"kind of estimate", [](TQsPrjSurvey &s) { s.SetPropValue(QStringLiteral("BzType"), QStringLiteral("结算")); }, false},
        {"an elevation", [](TQsPrjSurvey &s) { s.SetNaturalElevation(-0.4500000001); }, false},
        {"compile date", [](TQsPrjSurvey &s) { s.SetBzDate(s.GetBzDate().addSecs(1)); }, false},
        {"grid width", [](TQsPrjSurvey &s) { s.SetPropValue(QStringLiteral("CompQtyGridWidth"), 53); }, false},
        {"library year", [](TQsPrjSurvey &s) { s.SetPropValue(QStringLiteral("QDDEYear"), QStringLiteral("2008")); }, false},
    };
    TQsPrjSurvey reference;
    FillSurvey(reference);
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        TQsPrjSurvey other;
        other.Assign(&reference);
        // The ID differs in every row, so the rows that expect equality also prove that ID is left
        // out. Even the "nothing" row compares a survey without a password to one that has it,
        // because Assign does not copy it.
        other.SetID(reference.GetIDValue() + 7);
        row.change(other);
        EXPECT_EQ(other.IsSame(&reference), row.same);
    }
}

// The survey keeps no project name of its own; reading and writing go through to the owner.
// Without an owner, or with one that is no project, the name reads as empty and a write is dropped
// without an error.
TEST(PrjSurvey, ProjectNameComesFromAProjectOwnerOnly)
{
    TQsPrjSurvey loose;
    loose.SetPrjName(QStringLiteral("工程甲"));
    EXPECT_TRUE(loose.GetPrjName().isEmpty());

    TTestNode node;
    node.SetName(QStringLiteral("节点"));
    TQsPrjSurvey underNode;
    underNode.SetOwner(&node);
    EXPECT_TRUE(underNode.GetPrjName().isEmpty());
    underNode.SetPrjName(QStringLiteral("工程甲"));
    EXPECT_EQ(node.GetName(), QStringLiteral("节点"));

    TTestProject project;
    project.SetName(QStringLiteral("综合楼"));
    TQsPrjSurvey survey;
    survey.SetOwner(&project);
    QVariant value;
    ASSERT_EQ(survey.GetPropValue(QStringLiteral("PrjName"), value), 0);
    EXPECT_EQ(value.toString(), QStringLiteral("综合楼"));
    // The lower-case spelling is deliberate: property names are found regardless of case.
    ASSERT_EQ(survey.SetPropValue(QStringLiteral("prjname"), QStringLiteral("教学楼")), 0);
    EXPECT_EQ(project.GetName(), QStringLiteral("教学楼"));
}

// SetPropValue returns 0 when it took the value and 1 when the value cannot be read as a date. A
// plain QDate becomes midnight of that day. A refused value, be it a word or a number, leaves the
// earlier date in place.
TEST(PrjSurvey, CompileDateThroughPropertyAccess)
{
    TQsPrjSurvey survey;
    ASSERT_EQ(survey.SetPropValue(QStringLiteral("BzDate"), QDate(2011, 5, 6)), 0);
    EXPECT_EQ(survey.GetBzDate(), QDateTime(QDate(2011, 5, 6), QTime(0, 0)));
    ASSERT_EQ(survey.SetPropValue(QStringLiteral("BzDate"), QStringLiteral("2012/7/8 9:10:11")), 0);
    EXPECT_EQ(survey.GetBzDate(), QDateTime(QDate(2012, 7, 8), QTime(9, 10, 11)));
    EXPECT_EQ(survey.SetPropValue(QStringLiteral("BzDate"), QStringLiteral("明天")), 1);
    EXPECT_EQ(survey.SetPropValue(QStringLiteral("BzDate"), 42), 1);
    EXPECT_EQ(survey.GetBzDate(), QDateTime(QDate(2012, 7, 8), QTime(9, 10, 11)));
    QVariant value;
    ASSERT_EQ(survey.GetPropValue(QStringLiteral("BzDate"), value), 0);
    EXPECT_EQ(value.toDateTime(), survey.GetBzDate());
}

// ---- The element ------------------------------------------------------------------------

TEST(PrjSurvey, ElementReadsBackToTheSameSurvey)
{
    TTestProject project;
    TQsPrjSurvey survey;
    survey.SetOwner(&project);
    FillSurvey(survey);
    // A compile date keeps whole seconds only.
    survey.SetBzDate(survey.GetBzDate().addMSecs(640));
    const QByteArray element = SurveyElement(survey);

    // The order of the attributes is part of the format checked here, not just their presence.
    EXPECT_EQ(AttributeNames(element),
              QStringList({"NM", "ID", "ZBC", "ZBL", "TBC", "TBL", "BZC", "BZM", "BZN", "BT", "SHC", "SHM", "SHN",
                           "SJC", "SGC", "ST", "FZM", "JSN", "JSC", "JSL", "MLM", "JZA", "BZT", "FNE", "FDE", "FLS",
                           "BZD", "CQGW", "PWD", "QDY"}));
    EXPECT_TRUE(element.contains(R"( BZD="2018-08-01 14:05:09")"));
    EXPECT_TRUE(element.contains(R"( FDE="123456.789012345")"));
    EXPECT_FALSE(element.contains("口令1"));

    TQsPrjSurvey read;
    ReadSurvey(element, read);
    // The survey in memory still carries the 640 milliseconds that the element dropped. That is
    // the sole difference, so equality holds once the date read back is taken over.
    EXPECT_FALSE(read.IsSame(&survey));
    EXPECT_EQ(read.GetBzDate(), QDateTime(QDate(2018, 8, 1), QTime(14, 5, 9)));
    survey.SetBzDate(read.GetBzDate());
    EXPECT_TRUE(read.IsSame(&survey));
    EXPECT_EQ(read.GetID(), survey.GetID());
    EXPECT_EQ(read.GetEditPassword(), survey.GetEditPassword());
    EXPECT_TRUE(read.CheckEditPassword(QStringLiteral("口令1")));
    QVariant value;
    ASSERT_EQ(read.GetPropValue(QStringLiteral("SHNo"), value), 0);
    EXPECT_EQ(value.toString(), QStringLiteral("单位<10>&\"甲\"\t"));
    EXPECT_EQ(read.GetDesignElevation(), 123456.789012345);
    EXPECT_EQ(read.StoredJzArea(), 1234.5);
    EXPECT_EQ(read.StoredFloors(), 5);
    // Writing the survey that was read gives the same bytes again, so neither the numbers nor the
    // password digest change on a second pass.
    EXPECT_EQ(SurveyElement(read), element);
}

// Reading is staged. The twenty texts come first, and if one is missing, the numbers, QDY and the
// date after them keep their created values, even when present. Once the texts are complete, an
// absent or unreadable FLS gives 1, and an absent QDY gives "2008" while an empty one stays empty.
// An unreadable BZD gives today and leaves CQGW unread. ID, PWD and BZT stand outside this chain:
// the first row reads ID 77 and its BZT without a single text.
TEST(PrjSurvey, ReadingOrderAndFallbacks)
{
    const QString texts = AllTexts();
    const struct
    {
        const char *name;
        QString attributes;
        // MLM is the last of the texts, so "last" here means the whole run was read.
        QString mediLegalMan;
        QString year;
        double natural;
        int floors;
        QDateTime date;
        int width;
        QString type;
        quint32 id;
    } rows[] = {
        {"only ID, PWD and BZT", R"( ID="77" PWD="" BZT="结算")", "", "", 0, 0, Today(), 37, "结算", 77},
        {"empty element", "", "", "", 0, 0, Today(), 37, "", 0},
        {"texts without QDY, FNE and FLS", texts + R"( BZD="2010-01-02 03:04:05")", "last", "2008", 0, 1,
         QDateTime(QDate(2010, 1, 2), QTime(3, 4, 5)), 37, "", 0},
        {"one text missing ends the run", QString(texts).remove(R"( MLM="last")") + R"( QDY="2013" BZD="2010-01-02")",
         "", "", 0, 0, Today(), 37, "", 0},
        {"unreadable numbers take their fallbacks",
         texts + R"( JZA="x" FNE="1,5" FLS="two" QDY="" BZD="2010-1-2" CQGW="wide")", "last", "", 0, 1,
         QDateTime(QDate(2010, 1, 2), QTime(0, 0)), 37, "", 0},
        {"unreadable date skips the grid width", texts + R"( FNE="-1.5" FLS="6" BZD="2010-02-30" CQGW="80")", "last",
         "2008", -1.5, 6, Today(), 37, "", 0},
        {"all of it", texts + R"( FNE="INF" FLS="3" QDY="2013" BZD="2010/1/2 3:04" CQGW="80" BZT="概算" ID="9")", "last",
         "2013", INFINITY, 3, QDateTime(QDate(2010, 1, 2), QTime(3, 4)), 80, "概算", 9},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        TQsPrjSurvey survey;
        ReadSurvey("<PRJSURVEY" + row.attributes.toUtf8() + "/>", survey);
        QVariant medi;
        survey.GetPropValue(QStringLiteral("MediLegalMan"), medi);
        EXPECT_EQ(medi.toString(), row.mediLegalMan);
        EXPECT_EQ(survey.GetQDDEYear(), row.year);
        EXPECT_EQ(survey.GetNaturalElevation(), row.natural);
        // The stored value is checked because GetFloors reports 1 for a stored 0 and would hide
        // the difference between floors not read and floors that fell back to 1.
        EXPECT_EQ(survey.StoredFloors(), row.floors);
        EXPECT_EQ(survey.GetBzDate(), row.date);
        EXPECT_EQ(survey.GetCompQtyGridWidth(), row.width);
        QVariant type;
        survey.GetPropValue(QStringLiteral("BzType"), type);
        EXPECT_EQ(type.toString(), row.type);
        EXPECT_EQ(survey.GetIDValue(), row.id);
    }
}

// The table above cannot tell a width left alone from one reset to 37, since its surveys start at
// 37. Starting from 50 shows that it is left alone: CQGW="80" is not read after the bad date and
// 50 remains. The missing BZT likewise keeps the earlier kind of estimate.
TEST(PrjSurvey, UnreadableDateKeepsThePreviousGridWidth)
{
    TQsPrjSurvey survey;
    survey.SetPropValue(QStringLiteral("CompQtyGridWidth"), 50);
    survey.SetPropValue(QStringLiteral("BzType"), QStringLiteral("标底"));
    ReadSurvey(R"(<PRJSURVEY NM="" ZBC="" ZBL="" TBC="" TBL="" BZC="" BZM="" BZN="" BT="" SHC="" SHM="" SHN="")"
               R"( SJC="" SGC="" ST="" FZM="" JSN="" JSC="" JSL="" MLM="" BZD="昨天" CQGW="80"/>)",
               survey);
    EXPECT_EQ(survey.GetBzDate(), Today());
    EXPECT_EQ(survey.GetCompQtyGridWidth(), 50);
    QVariant type;
    survey.GetPropValue(QStringLiteral("BzType"), type);
    EXPECT_EQ(type.toString(), QStringLiteral("标底"));
}

// Accepted is year first, with "-", "/" or "." used alike in both places, month and day of one or
// two digits, and an optional time with or without seconds; blanks around it do no harm. Mixed
// separators, day first, a "T" before the time, hour 24 and month 13 are refused.
TEST(PrjSurvey, CompileDateForms)
{
    const struct
    {
        const char *text;
        QDateTime expected;  // invalid: not a date
    } rows[] = {
        {"2018-08-01 14:05:09", QDateTime(QDate(2018, 8, 1), QTime(14, 5, 9))},
        {"2018-8-1", QDateTime(QDate(2018, 8, 1), QTime(0, 0))},
        {"2018/8/1 4:05:09", QDateTime(QDate(2018, 8, 1), QTime(4, 5, 9))},
        {"2018.08.01 14:05", QDateTime(QDate(2018, 8, 1), QTime(14, 5))},
        {" 2018-08-01 ", QDateTime(QDate(2018, 8, 1), QTime(0, 0))},
        {"2018-08/01", QDateTime()},
        {"01/08/2018", QDateTime()},
        {"2018-13-01", QDateTime()},
        {"2018-08-01 24:00:00", QDateTime()},
        {"2018-08-01T14:05:09", QDateTime()},
        {"", QDateTime()},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.text);
        QDateTime value;
        EXPECT_EQ(TryTextToSurveyDate(QString::fromUtf8(row.text), value), row.expected.isValid());
        // For refused texts only the return value is checked, so callers should not rely on what
        // the output then holds.
        if (row.expected.isValid()) {
            EXPECT_EQ(value, row.expected);
        }
    }
    // Writing has a single form: padded, and with the time even at midnight.
    EXPECT_EQ(SurveyDateToText(QDateTime(QDate(2009, 3, 5), QTime(0, 0))), QStringLiteral("2009-03-05 00:00:00"));
}

// Calling a storage method the survey does not support raises an error with a fixed text instead
// of quietly doing nothing.
TEST(PrjSurvey, OtherStorageFormsAreRefused)
{
    TQsPrjSurvey survey;
    QBuffer buffer;
    EXPECT_EQ(RaisedMessage([&] { survey.ReadFromStream(&buffer); }), QStringLiteral("TQsPrjSurvey.ReadFromStream方法未实现"));
    EXPECT_EQ(RaisedMessage([&] { survey.ReadFromXMLNode(QDomElement()); }),
              QStringLiteral("TQsPrjSurvey.ReadFromXMLNode方法未实现"));
    EXPECT_EQ(RaisedMessage([&] { survey.ReadFromXMLSysNode(QDomElement()); }),
              QStringLiteral("TQsPrjSurvey.ReadFromXMLSysNode方法未实现"));
    EXPECT_EQ(RaisedMessage([&] { survey.SaveToXMLNode(QDomElement()); }), QStringLiteral("TQsPrjSurvey.SaveToXMLNode未实现"));

    // A device that takes nothing.
    buffer.open(QIODevice::ReadOnly);
    // Writing to a QBuffer opened only for reading fails, and SaveToStream has to raise an error
    // then rather than end as if the element were complete.
    EXPECT_EQ(RaisedMessage([&] { survey.SaveToStream(&buffer); }), QStringLiteral("TQsPrjSurvey: Write Attribute Error!"));
}

TEST(PrjSurvey, EndOfItsOwnElementPopsIt)
{
    TQsPrjSurvey survey;
    int action = eaKeep;
    EXPECT_EQ(survey.SaxEndElement(QStringLiteral("prjSurvey"), action), 0);
    EXPECT_EQ(action, eaPop);
    // The action still holds eaPop from the call before, so this shows that the method sets eaKeep
    // itself for a foreign element.
    EXPECT_EQ(survey.SaxEndElement(QStringLiteral("SubSectionList"), action), 0);
    EXPECT_EQ(action, eaKeep);
    TObject *child = nullptr;
    // An unknown child element is accepted but gets no object to receive it.
    EXPECT_EQ(survey.SaxStartElement(QStringLiteral("Other"), {}, child), saOk);
    EXPECT_EQ(child, nullptr);
}

// ---- The edit password ------------------------------------------------------------------

TEST(PrjSurveyPassword, ProtectedFields)
{
    // Field names match in any letter case but are not trimmed, so "BzMan " with its blank is no
    // password field. Whether a field is protected depends on two things: its name and whether a
    // password is set.
    const struct
    {
        const char *field;
        bool passwordField;
    } rows[] = {{"BzMan", true}, {"bzman", true}, {"SHMAN", true}, {"ShMan", true},
                {"BzCorp", false}, {"SHNo", false}, {"BzMan ", false}, {"", false}};
    TQsPrjSurvey open;
    TQsPrjSurvey guarded;
    guarded.SetEditPassword(QStringLiteral("pw"));
    for (const auto &row : rows) {
        SCOPED_TRACE(row.field);
        const QString field = QString::fromLatin1(row.field);
        EXPECT_EQ(TQsPrjSurvey::IsPasswordField(field), row.passwordField);
        EXPECT_FALSE(open.IsProtectedField(field));
        EXPECT_EQ(guarded.IsProtectedField(field), row.passwordField);
    }
}

TEST(PrjSurveyPassword, PlainPasswordOfAnOlderFileBecomesItsDigest)
{
    TQsPrjSurvey survey;
    // PWD holds plain text here, which the parser decodes to "old&pw" before the survey turns it
    // into a digest.
    ReadSurvey(R"(<PRJSURVEY ID="3" PWD="old&amp;pw"/>)", survey);
    const QString stored = survey.GetEditPassword();
    EXPECT_TRUE(IsPasswordDigest(stored));
    EXPECT_FALSE(stored.contains(QStringLiteral("old&pw")));
    EXPECT_TRUE(survey.IsProtectedField(QStringLiteral("BzMan")));
    EXPECT_TRUE(survey.CheckEditPassword(QStringLiteral("old&pw")));

    const QByteArray element = SurveyElement(survey);
    // Plain text would appear in the element in its escaped form, so that is the form searched
    // for.
    EXPECT_FALSE(element.contains("old&amp;pw"));
    EXPECT_TRUE(element.contains(" PWD=\"" + stored.toUtf8() + '"'));

    // The digest read back is kept as it stands.
    TQsPrjSurvey again;
    ReadSurvey(element, again);
    EXPECT_EQ(again.GetEditPassword(), stored);
    EXPECT_TRUE(again.CheckEditPassword(QStringLiteral("old&pw")));
}

TEST(PrjSurveyPassword, WrongPasswordIsRefused)
{
    TQsPrjSurvey survey;
    // With no password set, the empty one passes; once one is set, the empty text is refused like
    // any other wrong one.
    EXPECT_TRUE(survey.CheckEditPassword(QString()));
    survey.SetEditPassword(QStringLiteral("正确"));
    for (const char *wrong : {"", "正确 ", "正", "正确正确", "ZHENGQUE"}) {
        SCOPED_TRACE(wrong);
        EXPECT_FALSE(survey.CheckEditPassword(QString::fromUtf8(wrong)));
    }
    // The stored form itself is no password.
    EXPECT_FALSE(survey.CheckEditPassword(survey.GetEditPassword()));
    EXPECT_TRUE(survey.CheckEditPassword(QStringLiteral("正确")));
}

TEST(PrjSurveyPassword, SettingThroughPropertyAccessStoresTheDigest)
{
    TQsPrjSurvey survey;
    ASSERT_EQ(survey.SetPropValue(QStringLiteral("EditPassword"), QStringLiteral("secret")), 0);
    QVariant stored;
    ASSERT_EQ(survey.GetPropValue(QStringLiteral("EditPassword"), stored), 0);
    EXPECT_TRUE(IsPasswordDigest(stored.toString()));

    // Writing back what was read keeps the same password.
    ASSERT_EQ(survey.SetPropValue(QStringLiteral("EditPassword"), stored), 0);
    EXPECT_EQ(survey.GetEditPassword(), stored.toString());
    EXPECT_TRUE(survey.CheckEditPassword(QStringLiteral("secret")));

    // Every digest has its own salt; the empty text removes the password.
    TQsPrjSurvey other;
    other.SetEditPassword(QStringLiteral("secret"));
    EXPECT_NE(other.GetEditPassword(), survey.GetEditPassword());
    other.SetEditPassword(QString());
    EXPECT_FALSE(other.HasEditPassword());
    EXPECT_FALSE(other.IsProtectedField(QStringLiteral("SHMan")));
}

TEST(PasswordDigest, WellFormedDigestsOnly)
{
    const QString digest = MakePasswordDigest(QStringLiteral("pw"));
    const QStringList parts = digest.split(u'$');
    // A digest has four fields parted by "$": scheme, rounds, salt and hash. The ASSERT must stay
    // ahead of the at() calls, which need all four.
    ASSERT_EQ(parts.size(), 4);
    const QString salt = parts.at(2);
    const QString hash = parts.at(3);
    // The rows reuse the genuine salt and hash, so most bad digests are wrong in just one place.
    // The rounds must be plain digits without sign or leading zero and within limits: 999 is too
    // few, 99999999999 too many. A hash of twenty characters cannot hold the 32 bytes of SHA-256.
    const struct
    {
        const char *name;
        QString text;
        bool digest;
    } rows[] = {
        {"made here", digest, true},
        {"empty", QString(), false},
        {"plain password", QStringLiteral("pbkdf2"), false},
        {"other prefix", QStringLiteral("pbkdf2-sha1$120000$") + salt + u'$' + hash, false},
        {"leading zero", QStringLiteral("pbkdf2-sha256$0120000$") + salt + u'$' + hash, false},
        {"too few rounds", QStringLiteral("pbkdf2-sha256$999$") + salt + u'$' + hash, false},
        {"too many rounds", QStringLiteral("pbkdf2-sha256$99999999999$") + salt + u'$' + hash, false},
        {"signed rounds", QStringLiteral("pbkdf2-sha256$+120000$") + salt + u'$' + hash, false},
        {"short hash", QStringLiteral("pbkdf2-sha256$120000$") + salt + u'$' + hash.left(20), false},
        {"no Base64", QStringLiteral("pbkdf2-sha256$120000$%%%%$") + hash, false},
        {"extra field", digest + QStringLiteral("$x"), false},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(IsPasswordDigest(row.text), row.digest);
    }
    EXPECT_TRUE(CheckPassword(QStringLiteral("pw"), digest));
    EXPECT_FALSE(CheckPassword(QStringLiteral("pW"), digest));
    // A stored value that is no digest compares as the plain password of an older file.
    EXPECT_TRUE(CheckPassword(QStringLiteral("老密码"), QStringLiteral("老密码")));
    EXPECT_FALSE(CheckPassword(QStringLiteral("老密"), QStringLiteral("老密码")));
    EXPECT_TRUE(CheckPassword(QString(), QString()));
    EXPECT_FALSE(CheckPassword(QStringLiteral("x"), QString()));
    // A digest passes through unchanged, so converting twice does no harm. Empty text stays empty,
    // because a digest of it would count as a password being set.
    EXPECT_EQ(PasswordToStoredForm(digest), digest);
    EXPECT_TRUE(PasswordToStoredForm(QString()).isEmpty());
}
