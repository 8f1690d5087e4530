/*
 * Tests how the two column width records are created, written as XML attributes and read back.
 * TWidthHolder plays the parent that owns both records and routes their elements to them.
 * RecordElement and HolderDocument produce the XML, and ReadHolder sends a document through the
 * SAX loader into a holder. Widths and Defaults walk a record's Attrs() table, so whole records
 * can be compared without naming their fields, while the tests of created widths and of attribute
 * order spell the expected values out.
 */
#include "unQsCalcBookColWidth.h"
#include "unQsCalcBookSummaryColWidth.h"

#include "tstQsBusiFixture.h"
#include "unQsError.h"
#include "unQsSAXHandler.h"

#include <QBuffer>

#include <gtest/gtest.h>

namespace {

// The two records as a project holds them: it pushes each record at its element and lets
// it read its own attributes.
class TWidthHolder : public TObject, public IQsSaxReadable
{
public:
    TQsCalcBookColWidth Book;
    TQsCalcBookSummaryColWidth Summary;

    // An element named after a record goes to that record, which becomes Child and so the reader
    // of what follows. Other elements, such as PROJECT, are accepted with Child unchanged.
    int SaxStartElement(const QString &TagName, const TSaxAttributes &Attributes, TObject *&Child) override
    {
        for (TQsBaseItem *record : {static_cast<TQsBaseItem *>(&Book), static_cast<TQsBaseItem *>(&Summary)})
            if (TagName == record->ClassName()) {
                // The record's own call gets a separate pointer, so it cannot alter the Child that
                // is set on the next line.
                TObject *ignored = nullptr;
                dynamic_cast<IQsSaxReadable *>(record)->SaxStartElement(QString(), Attributes, ignored);
                Child = record;
            }
        return saOk;
    }
    int SaxEndElement(const QString &, int &Action) override
    {
        // The holder is the root and stays for the whole document; the records ask to be popped at
        // their own end tags.
        Action = eaKeep;
        return 0;
    }
};

// Does the parent's part of the writing: the tag is opened without its ">", because SaveToStream
// writes the attributes and the ">" itself.
template <class TRecord>
QByteArray RecordElement(TRecord &Record)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    const QByteArray name = Record.ClassName().toLatin1();
    buffer.write("<" + name);
    Record.SaveToStream(&buffer);
    buffer.write("</" + name + ">");
    return buffer.data();
}

QByteArray HolderDocument(TWidthHolder &Holder)
{
    return "<PROJECT>" + RecordElement(Holder.Book) + RecordElement(Holder.Summary) + "</PROJECT>";
}

// ASSERT_TRUE needs a function returning void and leaves just this function, so after a failed
// load the calling test still runs its own checks.
void ReadHolder(const QByteArray &Document, TWidthHolder &Holder)
{
    const TQsSaxLoadResult result = SaxLoadDocument(Document, &Holder);
    ASSERT_TRUE(result.Ok()) << qPrintable(result.ErrorText);
}

// The record's current widths in the order of Attrs(), read through the pointer to member that
// each entry holds.
template <class TRecord>
std::vector<int> Widths(const TRecord &Record)
{
    std::vector<int> widths;
    for (const auto &attr : TRecord::Attrs())
        widths.push_back(Record.*attr.Field);
    return widths;
}

// The defaults as the table states them, without creating a record, so they can be checked against
// what a record really holds.
template <class TRecord>
std::vector<int> Defaults()
{
    std::vector<int> widths;
    for (const auto &attr : TRecord::Attrs())
        widths.push_back(attr.Default);
    return widths;
}

} // namespace

TEST(ColWidths, CreatedWidths)
{
    const TQsCalcBookColWidth book;
    // Fields are listed by name rather than through Attrs(), so the check does not depend on the
    // table. The order here is the test's own: ItemCodeWidth and ItemNameWidth come last, though
    // they are written right after QuotaWidth.
    const std::vector<int> bookWidths = {book.IndexWidth,      book.LstCodeWidth,   book.SectionWidth,
                                         book.QuotaWidth,      book.QuantityWidth,  book.UnitsWidth,
                                         book.ExprNotainWidth, book.SumModeWidth,   book.SelectedWidth,
                                         book.WorkBookWidth,   book.QuotaSpecWidth, book.CalcTypeWidth,
                                         book.ImpTypeWidth,    book.ItemCodeWidth,  book.ItemNameWidth};
    EXPECT_EQ(bookWidths, (std::vector<int>{64, 60, 80, 190, 100, 50, 330, 60, 30, 50, 100, 76, 100, 90, 200}));
    const TQsCalcBookSummaryColWidth summary;
    const std::vector<int> summaryWidths = {summary.IndexWidth,        summary.ItemSortWidth,  summary.ItemCodeWidth,
                                            summary.ItemNameWidth,     summary.ItemQuantityWidth,
                                            summary.ItemUnitsWidth,    summary.ItemSectionWidth};
    EXPECT_EQ(summaryWidths, (std::vector<int>{46, 50, 111, 100, 100, 74, 71}));
}

// Compares the exact text, so a changed attribute order fails even when the values are right. In
// the summary, ItemUnitsWidth comes before ItemQuantityWidth.
TEST(ColWidths, ElementsInTheirOrder)
{
    TWidthHolder holder;
    EXPECT_EQ(RecordElement(holder.Book),
              R"(<TQsCalcBookColWidth IndexWidth="64" LstCodeWidth="60" SectionWidth="80" QuotaWidth="190")"
              R"( ItemCodeWidth="90" ItemNameWidth="200" QuantityWidth="100" UnitsWidth="50" ExprNotainWidth="330")"
              R"( SumModeWidth="60" SelectedWidth="30" WorkBookWidth="50" QuotaSpecWidth="100" CalcTypeWidth="76")"
              R"( ImpTypeWidth="100"></TQsCalcBookColWidth>)");
    EXPECT_EQ(RecordElement(holder.Summary),
              R"(<TQsCalcBookSummaryColWidth IndexWidth="46" ItemSortWidth="50" ItemCodeWidth="111")"
              R"( ItemNameWidth="100" ItemUnitsWidth="74" ItemQuantityWidth="100" ItemSectionWidth="71">)"
              R"(</TQsCalcBookSummaryColWidth>)");
}

TEST(ColWidths, WrittenAndReadBack)
{
    TWidthHolder written;
    // Running numbers from 11 give every field in the tables a different value, so two attributes
    // swapped in writing or reading would show.
    int next = 11;
    for (const auto &attr : TQsCalcBookColWidth::Attrs())
        written.Book.*attr.Field = next++;
    for (const auto &attr : TQsCalcBookSummaryColWidth::Attrs())
        written.Summary.*attr.Field = next++;
    // Zero is a valid width: it has to come back as 0 and not as the default 71.
    written.Summary.ItemSectionWidth = 0;

    TWidthHolder read;
    ReadHolder(HolderDocument(written), read);
    EXPECT_EQ(Widths(read.Book), Widths(written.Book));
    EXPECT_EQ(Widths(read.Summary), Widths(written.Summary));
}

// A width is taken when it is a whole number from 0 up that fits its type, with blanks around it
// allowed: " 42 " gives 42. Otherwise the default applies, so "12.5" gives 190 for QuotaWidth and
// "1e2" gives 71 for ItemSectionWidth, not 100.
TEST(ColWidths, MissingOrDamagedWidthFallsBackToItsDefault)
{
    const struct
    {
        const char *name;
        // The same text is put into both elements; QuotaWidth is checked on the book and
        // ItemSectionWidth on the summary.
        QByteArray attributes;
        int quota;    // the calculation book's QuotaWidth
        int section;  // the summary's ItemSectionWidth
    } rows[] = {
        {"the six required widths only",
         R"(IndexWidth="1" SectionWidth="2" QuotaWidth="3" QuantityWidth="4" UnitsWidth="5" ExprNotainWidth="6")", 3,
         71},
        {"no attribute at all", "", 190, 71},
        {"not a number", R"(QuotaWidth="wide" ItemSectionWidth="x")", 190, 71},
        {"a fraction", R"(QuotaWidth="12.5" ItemSectionWidth="1e2")", 190, 71},
        {"negative", R"(QuotaWidth="-3" ItemSectionWidth="-1")", 190, 71},
        {"beyond 32 bits", R"(QuotaWidth="99999999999" ItemSectionWidth="")", 190, 71},
        {"blanks around a number", R"(QuotaWidth=" 42 " ItemSectionWidth="0")", 42, 0},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        TWidthHolder holder;
        // No row expects 7, so a width that reading leaves untouched fails the test. An absent
        // attribute must therefore reset the field to its default, not keep the old value.
        holder.Book.QuotaWidth = 7;
        holder.Summary.ItemSectionWidth = 7;
        ReadHolder("<PROJECT><TQsCalcBookColWidth " + row.attributes + "/><TQsCalcBookSummaryColWidth " +
                       row.attributes + "/></PROJECT>",
                   holder);
        EXPECT_EQ(holder.Book.QuotaWidth, row.quota);
        EXPECT_EQ(holder.Summary.ItemSectionWidth, row.section);
    }

    // The other widths of the first row: the required ones as read, the rest at creation.
    TWidthHolder holder;
    // The document has no summary element, so the summary must still hold its creation values,
    // which are compared below with the defaults of its table.
    ReadHolder("<PROJECT><TQsCalcBookColWidth " + QByteArray(rows[0].attributes) + "/></PROJECT>", holder);
    TQsCalcBookColWidth expected;
    expected.IndexWidth = 1;
    expected.SectionWidth = 2;
    expected.QuotaWidth = 3;
    expected.QuantityWidth = 4;
    expected.UnitsWidth = 5;
    expected.ExprNotainWidth = 6;
    EXPECT_EQ(Widths(holder.Book), Widths(expected));
    EXPECT_EQ(Widths(holder.Summary), Defaults<TQsCalcBookSummaryColWidth>());
}

// The end tag is matched against the class name without regard to case. The name of the other
// record must not end this one, even though both begin with TQsCalcBook.
TEST(ColWidths, ElementsEndOnTheirClassName)
{
    TQsCalcBookColWidth book;
    TQsCalcBookSummaryColWidth summary;
    const struct
    {
        IQsSaxReadable *record;
        const char *tag;
        int action;
    } rows[] = {
        {&book, "TQsCalcBookColWidth", eaPop},
        {&book, "tqscalcbookcolwidth", eaPop},
        {&book, "TQsCalcBookSummaryColWidth", eaKeep},
        {&summary, "TQSCALCBOOKSUMMARYCOLWIDTH", eaPop},
        {&summary, "TQsCalcBookColWidth", eaKeep},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.tag);
        // Set afresh for each row, so an answer cannot carry over from the row before.
        int action = -1;
        EXPECT_EQ(row.record->SaxEndElement(QString::fromLatin1(row.tag), action), 0);
        EXPECT_EQ(action, row.action);
    }
}

// The book raises an error naming its class and method for each storage form tried here, while the
// summary answers 0 for the two tried on it. RaisedMessage returns "no failure" when nothing is
// raised, so a call that quietly succeeds fails the comparison.
TEST(ColWidths, OtherStorageFormsAndWriteFailures)
{
    TQsCalcBookColWidth book;
    QBuffer buffer;
    EXPECT_EQ(RaisedMessage([&] { book.ReadFromStream(&buffer); }),
              QStringLiteral("TQsCalcBookColWidth.ReadFromStream方法未实现"));
    EXPECT_EQ(RaisedMessage([&] { book.ReadFromXMLNode(QDomElement()); }),
              QStringLiteral("TQsCalcBookColWidth.ReadFromXMLNode方法未实现"));
    EXPECT_EQ(RaisedMessage([&] { book.SaveToXMLNode(QDomElement()); }),
              QStringLiteral("TQsCalcBookColWidth.SaveToXMLNode方法未实现"));
    EXPECT_EQ(RaisedMessage([&] { book.ReadFromXMLSysNode(QDomElement()); }),
              QStringLiteral("TQsCalcBookColWidth.ReadFromXMLSysNode方法未实现"));
    EXPECT_EQ(RaisedMessage([&] { book.SaveToXMLSysNode(QDomElement()); }),
              QStringLiteral("TQsCalcBookColWidth.SaveToXMLSysNode方法未实现"));

    TQsCalcBookSummaryColWidth summary;
    EXPECT_EQ(summary.ReadFromStream(&buffer), 0);
    EXPECT_EQ(summary.ReadFromXMLNode(QDomElement()), 0);

    // A buffer opened for reading refuses writes, which makes the first attribute fail and shows
    // that both records report it as an error under their own class name.
    buffer.open(QIODevice::ReadOnly);
    EXPECT_EQ(RaisedMessage([&] { book.SaveToStream(&buffer); }), QStringLiteral("TQsCalcBookColWidth: Write Attribute Error!"));
    EXPECT_EQ(RaisedMessage([&] { summary.SaveToStream(&buffer); }),
              QStringLiteral("TQsCalcBookSummaryColWidth: Write Attribute Error!"));
}
