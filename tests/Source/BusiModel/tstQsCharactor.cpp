// Item characteristics: the comma text of their stored lists, the list's rules, equality
// and copies, and the element inside an item, written and read back through the SAX handler.

#include "tstQsLibraryItem.h"
#include "unCommaText.h"
#include "unMessageService.h"
#include "unQsCharactor.h"
#include "unQsError.h"
#include "unQsSAXHandler.h"

#include <QBuffer>

#include <gtest/gtest.h>

namespace {

// Accepts Limit bytes, then refuses every write: a disk that fills up in the middle.
class TFillingDevice : public QIODevice
{
public:
    // The device opens itself for writing, so a test can hand it straight to SaveToStream. With a
    // Limit of 0 the first write of even one byte fails.
    explicit TFillingDevice(qint64 Limit) : FLimit(Limit) { open(QIODevice::WriteOnly); }
    QByteArray Written;

protected:
    // QIODevice leaves readData pure virtual, so the class needs one; -1 reports an error to
    // whoever tries to read.
    qint64 readData(char *, qint64) override { return -1; }
    qint64 writeData(const char *Data, qint64 Size) override
    {
        // A write that would cross the limit is refused whole, not cut short: with a limit of 10
        // and 8 bytes held, 2 more bytes fit, while 3 return -1 and leave Written at 8.
        if (Written.size() + Size > FLimit)
            return -1;
        Written.append(Data, Size);
        return Size;
    }

private:
    // A budget for the device's whole life, compared with the total already held and not with the
    // size of one write.
    qint64 FLimit;
};

// Name must not be empty: AddCharactor then returns null, and the next call would go through that
// null pointer. The returned item stays in List, so callers do not delete it.
TQsCharactorItem *AddCharactor(TQsCharactorList &List, const QString &Name, const QString &Content,
                               const QStringList &Options)
{
    TQsCharactorItem *item = List.AddCharactor(Name);
    item->SetContent(Content);
    item->SetContentList(Options);
    return item;
}

// Walks the list by index, so one comparison of the result checks count and order together.
QStringList Names(const TQsCharactorList &List)
{
    QStringList names;
    for (int i = 0; i < List.Count(); ++i)
        names << List.Charactor(i)->GetName();
    return names;
}

} // namespace

// ---- Comma text -------------------------------------------------------------------------

TEST(CommaText, ListsSurviveWritingAndReading)
{
    struct Case
    {
        const char *name;
        QStringList list;
        // A lone empty text is written as two quotes because the empty text already stands for the
        // empty list. In a longer list an empty entry needs no quotes: a, empty, b gives a,,b.
        QString text;
    };
    // An entry with a comma, quote, blank or line break is wrapped in quotes, and quotes inside it
    // are doubled: say "hi" becomes "say ""hi""". The other entries are written bare.
    const Case cases[] = {
        {"plain texts", {QStringLiteral("C15"), QStringLiteral("C20")}, QStringLiteral("C15,C20")},
        {"a comma inside", {QStringLiteral("1,2"), QStringLiteral("3")}, QStringLiteral("\"1,2\",3")},
        {"a quote inside", {QStringLiteral("say \"hi\"")}, QStringLiteral("\"say \"\"hi\"\"\"")},
        {"a blank inside", {QStringLiteral("SBS 3mm厚"), QStringLiteral("二层")}, QStringLiteral("\"SBS 3mm厚\",二层")},
        {"a line break inside", {QStringLiteral("a\nb")}, QStringLiteral("\"a\nb\"")},
        {"Chinese and superscripts", {QStringLiteral("600×600陶瓷地砖"), QStringLiteral("m²"), QStringLiteral("m³")},
         QStringLiteral("600×600陶瓷地砖,m²,m³")},
        {"an empty text between", {QStringLiteral("a"), QString(), QStringLiteral("b")}, QStringLiteral("a,,b")},
        {"an empty text last", {QStringLiteral("a"), QString()}, QStringLiteral("a,")},
        {"an empty text first", {QString(), QStringLiteral("a")}, QStringLiteral(",a")},
        {"one empty text", {QString()}, QStringLiteral("\"\"")},
        {"no text", {}, QString()},
        {"long digits", {QStringLiteral("1234567890123456789"), QStringLiteral("0.1000000000000000055")},
         QStringLiteral("1234567890123456789,0.1000000000000000055")},
    };
    // Each row is checked in both directions, so a row belongs here only if its text is exactly
    // what the writer produces. Looser input, such as blanks used as separators, goes into the
    // next test.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ListToCommaText(c.list), c.text);
        EXPECT_EQ(CommaTextToList(c.text), c.list);
    }
}

// These texts are input only: the reader accepts more forms than the writer produces, so there is
// no check back to text. Blanks next to a comma add no empty entries, which is why "  a , b  "
// gives two entries and a text of blanks gives none.
TEST(CommaText, ReadingSplitsAtBlanksOutsideQuotes)
{
    struct Case
    {
        const char *name;
        QString text;
        QStringList list;
    };
    const Case cases[] = {
        {"blanks separate", QStringLiteral("a b,c"), {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}},
        {"blanks around commas", QStringLiteral("  a , b  "), {QStringLiteral("a"), QStringLiteral("b")}},
        {"quoted blanks stay", QStringLiteral("\"a b\" c"), {QStringLiteral("a b"), QStringLiteral("c")}},
        {"unclosed quote takes the rest", QStringLiteral("x,\"a,b"), {QStringLiteral("x"), QStringLiteral("a,b")}},
        {"text after a closing quote", QStringLiteral("\"a\"b"), {QStringLiteral("a"), QStringLiteral("b")}},
        {"only blanks", QStringLiteral("   "), {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(CommaTextToList(c.text), c.list);
    }
}

// ---- The list ---------------------------------------------------------------------------

TEST(QsCharactorList, TakesOnlyCharacteristics)
{
    TQsCharactorList list;
    TQsCharactorItem *first = list.AddCharactor(QStringLiteral("土壤类别"));
    ASSERT_NE(first, nullptr);
    // Null is the only sign of the refusal, so callers with names from outside have to test the
    // result.
    EXPECT_EQ(list.AddCharactor(QString()), nullptr) << "an empty name starts no characteristic";

    // The stranger is a business item but no characteristic, and it lives on the stack, so it must
    // never end up among the items the list holds.
    TQsBaseItem stranger;
    EXPECT_EQ(list.Add(&stranger), -1);
    list.Insert(0, &stranger);
    EXPECT_EQ(list.Count(), 1) << "the refused object is not taken";
    // Remove answers 0 here as well as for front further down, so its result does not tell whether
    // anything was removed; Count or IndexOf does.
    EXPECT_EQ(list.Remove(&stranger), 0);
    EXPECT_EQ(list.Extract(&stranger), nullptr);
    EXPECT_EQ(list.IndexOf(&stranger), -1);

    // Insert outside 0..Count appends; inside it inserts.
    auto *last = new TQsCharactorItem();
    last->SetName(QStringLiteral("末尾"));
    // The list holds one item here, so 7 lies past the end and last lands at index 1. Front then
    // moves both back by one, and -1 puts the fourth item at the end.
    list.Insert(7, last);
    auto *front = new TQsCharactorItem();
    front->SetName(QStringLiteral("开头"));
    list.Insert(0, front);
    auto *appended = new TQsCharactorItem();
    appended->SetName(QStringLiteral("负数位置"));
    list.Insert(-1, appended);
    EXPECT_EQ(Names(list), QStringList({QStringLiteral("开头"), QStringLiteral("土壤类别"), QStringLiteral("末尾"),
                                        QStringLiteral("负数位置")}));

    // In ascending code point order 土 (U+571F) comes before 开 (U+5F00), so a working sort by name
    // would have taken front from index 0.
    list.Sort({QStringLiteral("Name")}, {});
    EXPECT_EQ(list.Charactor(0), front) << "the library's order stays";
    EXPECT_EQ(first->GetIDValue(), 0u) << "characteristics have no ID";

    // Four items occupy the indices 0 to 3, so 4 is the first one outside. Delete raises an error
    // there, while GetItem quietly returns null.
    EXPECT_THROW(list.Delete(4), EListError);
    EXPECT_EQ(list.GetItem(4), nullptr);
    // Extract takes the item out without freeing it; the unique_ptr takes over that duty.
    std::unique_ptr<TObject> extracted(list.Extract(last));
    EXPECT_EQ(extracted.get(), last);
    // Without last the order is 开头, 土壤类别, 负数位置. Removing front and then index 0 leaves just the
    // third.
    EXPECT_EQ(list.Remove(front), 0);
    list.Delete(0);
    EXPECT_EQ(Names(list), QStringList({QStringLiteral("负数位置")}));
    list.Clear();
    EXPECT_EQ(list.Count(), 0);
}

// Each case builds two equal lists, changes one of them and compares. A field added to the list or
// its items needs a case of its own here if equality is to cover it.
TEST(QsCharactorList, EqualOnlyWithTheSameLinesAndTheSameCharacteristics)
{
    // The cases lean on this content: Delete(1) needs a second characteristic, and swapping
    // options needs two of them on the first.
    const auto make = [](TQsCharactorList &list) {
        list.ChaNameStrList() = {QStringLiteral("1.土壤类别:三类土")};
        AddCharactor(list, QStringLiteral("土壤类别"), QStringLiteral("三类土"),
                     {QStringLiteral("一、二类土"), QStringLiteral("三类土")});
        AddCharactor(list, QStringLiteral("弃土运距"), QString(), {QStringLiteral("1km以内")});
    };
    struct Case
    {
        const char *name;
        // A plain function pointer, so the lambdas in the table must not capture anything.
        void (*change)(TQsCharactorList &);
        bool equal;
    };
    const Case cases[] = {
        {"the same", [](TQsCharactorList &) {}, true},
        {"one characteristic more", [](TQsCharactorList &l) { l.AddCharactor(QStringLiteral("取土运距")); }, false},
        {"one characteristic less", [](TQsCharactorList &l) { l.Delete(1); }, false},
        {"other lines", [](TQsCharactorList &l) { l.ChaNameStrList() << QStringLiteral("2."); }, false},
        {"other content", [](TQsCharactorList &l) { l.Charactor(0)->SetContent(QStringLiteral("四类土")); }, false},
        {"options in other order",
         [](TQsCharactorList &l) { l.Charactor(0)->ContentList().swapItemsAt(0, 1); }, false},
        {"other name", [](TQsCharactorList &l) { l.Charactor(1)->SetName(QStringLiteral("取土运距")); }, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TQsCharactorList mine, other;
        make(mine);
        make(other);
        c.change(other);
        // Asking both lists catches a comparison that walks just its own characteristics and
        // overlooks extra ones at the end of the other.
        EXPECT_EQ(mine.Equals(&other), c.equal);
        EXPECT_EQ(other.Equals(&mine), c.equal) << "equality holds both ways";
        EXPECT_EQ(mine.IsSame(&other), c.equal);
    }
    TQsCharactorList list;
    AddCharactor(list, QStringLiteral("a"), QStringLiteral("X"), {});
    TQsCharactorList lower;
    AddCharactor(lower, QStringLiteral("a"), QStringLiteral("x"), {});
    EXPECT_FALSE(list.Equals(&lower)) << "contents compare with case";
    // An object of another class is simply unequal; the comparison must not assume that it was
    // given a list.
    EXPECT_FALSE(list.Equals(list.Charactor(0)));
}

// The copy is checked twice: right after Assign, and again once the source has changed.
TEST(QsCharactorList, AssignMakesAnIndependentCopy)
{
    TQsCharactorList source;
    source.ChaNameStrList() = {QStringLiteral("1.混凝土强度等级:C30")};
    AddCharactor(source, QStringLiteral("混凝土强度等级"), QStringLiteral("C30"),
                 {QStringLiteral("C25"), QStringLiteral("C30")});
    TQsCharactorList copy;
    // Assign has to replace this entry. If it appended instead, the count below would be 2.
    copy.AddCharactor(QStringLiteral("旧的特征"));
    copy.Assign(&source);
    EXPECT_TRUE(copy.Equals(&source));
    ASSERT_EQ(copy.Count(), 1);
    EXPECT_NE(copy.Charactor(0), source.Charactor(0));

    // If the two lists shared items or lines, these changes would show up in the copy; it has to
    // keep C30 and its one line.
    source.Charactor(0)->SetContent(QStringLiteral("C25"));
    source.ChaNameStrList().clear();
    EXPECT_EQ(copy.Charactor(0)->GetContent(), QStringLiteral("C30"));
    EXPECT_EQ(copy.ChaNameStrList().size(), 1);

    // An Assign that cleared its own list before reading the source would leave nothing here.
    copy.Assign(&copy);
    EXPECT_EQ(copy.Count(), 1) << "assigning a list to itself keeps it";
}

TEST(QsCharactorList, DescriptionLinesAsOneTextByName)
{
    TQsCharactorList list;
    // The text mixes three kinds of line break, \r\n, \r and \n. Each ends one line, and the break
    // at the very end adds no empty fourth line.
    ASSERT_EQ(list.SetPropValue(QStringLiteral("CharactorName"), QStringLiteral("1.土壤类别:三类土\r\n2.弃土运距:1km\r3.x\n")), 0);
    EXPECT_EQ(list.ChaNameStrList(), QStringList({QStringLiteral("1.土壤类别:三类土"), QStringLiteral("2.弃土运距:1km"),
                                                  QStringLiteral("3.x")}));
    QVariant value;
    // The property is found without regard to case. Lines come back joined by \n with none after
    // the last, so the text read can differ from the text set.
    ASSERT_EQ(list.GetPropValue(QStringLiteral("charactorname"), value), 0);
    EXPECT_EQ(value.toString(), QStringLiteral("1.土壤类别:三类土\n2.弃土运距:1km\n3.x"));

    TQsCharactorItem *item = list.AddCharactor(QStringLiteral("土壤类别"));
    // The value set by property name has to arrive in the same content that GetContent returns.
    ASSERT_EQ(item->SetPropValue(QStringLiteral("Content"), QStringLiteral("三类土")), 0);
    EXPECT_EQ(item->GetContent(), QStringLiteral("三类土"));
}

// ---- The element ------------------------------------------------------------------------

TEST(QsCharactorList, ElementWrittenIsReadBackWhole)
{
    // Created before the documents, so it is in place for both saving and loading; the test asks
    // it afterwards whether a box was shown.
    TScriptedMessageService boxes;
    TTestItemDoc saved;
    TTestLibraryItem *full = saved.AddItem();
    full->SetCode(QStringLiteral("010101001001"));
    full->SetName(QStringLiteral("平整场地"));
    // The second line needs quoting as comma text and escaping as XML, the third is empty, and the
    // fourth would lose its leading blanks if it were written without quotes.
    full->Charactors.ChaNameStrList() = {QStringLiteral("1.土壤类别:三类土"), QStringLiteral("2.说明: \"甲,乙\" & <丙>"),
                                         QString(), QStringLiteral("  行首有空格")};
    AddCharactor(full->Charactors, QStringLiteral("土壤类别"), QStringLiteral("三类土"),
                 {QStringLiteral("一、二类土"), QStringLiteral("三类土"), QStringLiteral("四类土")});
    AddCharactor(full->Charactors, QStringLiteral("面层 \"规格\""), QStringLiteral("600×600, 800×800"),
                 {QStringLiteral("600×600, 800×800"), QStringLiteral("m²,m³"), QStringLiteral("1234567890123456789")});
    AddCharactor(full->Charactors, QStringLiteral("无选项"), QString(), {});
    // Lines the user typed for an item the library has no characteristics for.
    TTestLibraryItem *linesOnly = saved.AddItem();
    linesOnly->SetCode(QStringLiteral("B"));
    linesOnly->Charactors.ChaNameStrList() = {QStringLiteral("1.自行填写的特征描述")};
    TTestLibraryItem *empty = saved.AddItem();
    empty->SetCode(QStringLiteral("C"));

    const QByteArray document = saved.Save();
    // Just the third item has neither lines nor characteristics, so the short form occurs once.
    // Lines alone are enough for a full element, as the check of CNA further down shows.
    EXPECT_EQ(document.count("<CHARACTORLIST/>"), 1) << document.constData();
    // Two layers of quoting show here. Comma text wraps the second line and doubles its quotes,
    // then XML turns each quote into &quot;, so an inner quote appears as &quot;&quot;. The empty
    // third line is the gap between two commas.
    EXPECT_TRUE(document.contains(
        QStringLiteral("<CHARACTORLIST CNA=\"1.土壤类别:三类土,&quot;2.说明: &quot;&quot;甲,乙&quot;&quot; &amp; &lt;丙&gt;&quot;,,"
                       "&quot;  行首有空格&quot;\"><CHA NM=\"土壤类别\" CT=\"三类土\" CTL=\"一、二类土,三类土,四类土\"></CHA>")
            .toUtf8()))
        << document.constData();
    EXPECT_TRUE(document.contains(QStringLiteral("<CHARACTORLIST CNA=\"1.自行填写的特征描述\"></CHARACTORLIST>").toUtf8()));

    TTestItemDoc loaded;
    const TQsSaxLoadResult result = SaxLoadDocument(document, &loaded);
    ASSERT_TRUE(result.Ok()) << qPrintable(result.ErrorText);
    EXPECT_TRUE(boxes.Shown().isEmpty()) << qPrintable(boxes.Texts().join('\n'));
    // An ASSERT, because the loop below indexes the loaded items and must not run with fewer than
    // three.
    ASSERT_EQ(loaded.Items.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(loaded.Items[i]->GetCode(), saved.Items[i]->GetCode());
        EXPECT_TRUE(loaded.Items[i]->Charactors.Equals(&saved.Items[i]->Charactors));
    }
    // Nineteen digits are more than a double holds exactly, so a detour through a number would
    // change this text.
    EXPECT_EQ(loaded.Items[0]->Charactors.Charactor(1)->ContentList().at(2), QStringLiteral("1234567890123456789"));
    EXPECT_EQ(loaded.Items[1]->Charactors.ChaNameStrList(), QStringList({QStringLiteral("1.自行填写的特征描述")}));
}

// The document is written by hand to differ from what saving produces: tags in lower case, no CNA,
// unknown tags inside the list and inside a characteristic, and a characteristic without NM.
TEST(QsCharactorList, ReadingWithoutNamesOrWithOtherTags)
{
    TScriptedMessageService boxes;
    const QByteArray document = QStringLiteral(
        "<ITEMDOC><ITEM CD=\"a\" NM=\"b\"><charactorlist>"
        "<CHA NM=\"土壤类别\" CT=\"三类土\" CTL=\"一、二类土,三类土\"><NOTE/></CHA>"
        "<OTHER X=\"1\"/>"
        "<cha CT=\"只有内容\"></cha>"
        "</charactorlist><Adjusts></Adjusts></ITEM></ITEMDOC>").toUtf8();
    TTestItemDoc loaded;
    const TQsSaxLoadResult result = SaxLoadDocument(document, &loaded);
    ASSERT_TRUE(result.Ok()) << qPrintable(result.ErrorText);
    EXPECT_TRUE(boxes.Shown().isEmpty()) << "unknown tags inside the list are passed over quietly";
    ASSERT_EQ(loaded.Items.size(), 1u);
    const TQsCharactorList &list = loaded.Items[0]->Charactors;
    EXPECT_TRUE(list.ChaNameStrList().isEmpty());
    // CHA and cha both count, while NOTE and OTHER add nothing and do not stop the reading.
    ASSERT_EQ(list.Count(), 2);
    EXPECT_EQ(list.Charactor(0)->GetName(), QStringLiteral("土壤类别"));
    EXPECT_EQ(list.Charactor(0)->ContentList(), QStringList({QStringLiteral("一、二类土"), QStringLiteral("三类土")}));
    // A missing NM gives an empty name and the characteristic is kept, although AddCharactor
    // refuses an empty name. Code that walks a loaded list has to expect this.
    EXPECT_EQ(list.Charactor(1)->GetName(), QString());
    EXPECT_EQ(list.Charactor(1)->GetContent(), QStringLiteral("只有内容"));

    // A list that had lines reads a missing CNA as no lines.
    TQsCharactorList reread;
    reread.ChaNameStrList() = {QStringLiteral("旧行")};
    TObject *child = nullptr;
    // The start handler is called directly, with no attributes at all. The old line has to go, or
    // reading into a list already in use would mix old and new lines.
    EXPECT_EQ(reread.SaxStartElement(QString(), TSaxAttributes(), child), 0);
    EXPECT_TRUE(reread.ChaNameStrList().isEmpty());
    EXPECT_EQ(child, nullptr);
}

// A failed write has to raise EQsError, and its message has to tell which class was writing.
TEST(QsCharactorList, FailedWritesNameTheWriter)
{
    TQsCharactorList list;
    list.ChaNameStrList() = {QStringLiteral("1.土壤类别:三类土")};
    AddCharactor(list, QStringLiteral("土壤类别"), QStringLiteral("三类土"), {QStringLiteral("三类土")});
    QBuffer all;
    all.open(QIODevice::WriteOnly);
    list.SaveToStream(&all);
    const qint64 headLength = all.data().indexOf("<CHA");

    struct Case
    {
        const char *name;
        qint64 limit;
        // The class before the colon is the one whose SaveToStream was called; the part after it
        // names what failed, its own attributes or one of its items.
        QString message;
    };
    const Case cases[] = {
        {"nothing can be written", 0, QStringLiteral("TQsCharactorList: Write Attribute Error!")},
        {"the disk fills within a characteristic", headLength + 8,
         QStringLiteral("TQsCharactorList: Write TQsCharactorItem Error!")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TFillingDevice device(c.limit);
        try {
            list.SaveToStream(&device);
            // Without this line a save that returned normally would pass the test. ADD_FAILURE
            // does not leave the function, so the remaining cases still run.
            ADD_FAILURE() << "no failure raised";
        } catch (const EQsError &e) {
            EXPECT_EQ(e.Message(), c.message);
        }
    }
    TFillingDevice full(0);
    try {
        // Saved on its own, the item puts its own class before the colon, where a save through the
        // list puts the list's.
        list.Charactor(0)->SaveToStream(&full);
        ADD_FAILURE() << "no failure raised";
    } catch (const EQsError &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("TQsCharactorItem: Write Attribute Error!"));
    }
}
