/*
 * Feeds small XML documents to the SAX loader and checks the tree, the result and the messages
 * that come out. Most tests build a document, with Doc or by saving a TTestProject, pass it to
 * SaxLoadDocument with a root object, and compare the TQsSaxLoadResult and the loaded project with
 * what was written. Where messages matter, a TScriptedMessageService is set up before the load and
 * questioned after it. The last tests leave documents aside and query TSaxAttributes lists
 * directly, where the order of the look-ups is itself under test.
 */
#include "tstQsBusiFixture.h"
#include "unMessageService.h"
#include "unQsError.h"
#include "unQsSAXHandler.h"
#include "unQsStringStack.h"

#include <QFile>
#include <QTemporaryDir>
#include <QXmlStreamAttributes>

#include <gtest/gtest.h>

namespace {

// Second half of the expected warning, the same for any tag. The tests compare whole texts, so a
// change in the handler's wording or punctuation has to be repeated here.
const QString kUnknownNote = QStringLiteral("这不影响文件打开，但你应该增加对这种情况的考虑。");

// The full warning for one element: the tag comes first, then the class of the object that was
// asked to read it. Both go into a single arg call, so a "%2" inside the tag would not be replaced
// by the class name.
QString UnknownTagText(const QString &tag, const QString &className)
{
    return QStringLiteral("标签\"%1\"对%2对象来说，是个不可识别标签。\r").arg(tag, className) + kUnknownNote;
}

QByteArray Doc(const char *projectBody, const char *mx = "1")
{
    return QByteArray("<TESTDOC><PROJECT ID=\"1\" NM=\"p\" MX=\"") + mx + "\">" + projectBody + "</PROJECT></TESTDOC>";
}

// The texts that must survive writing and reading.
struct TTexts
{
    // Both kinds of quote and an ampersand, which have to be escaped inside an attribute.
    QString Code = QStringLiteral("say \"hi\" & 'bye'");
    QString Name = QStringLiteral("土方工程<基础>");
    // Text that already looks like entities. A reader that decodes twice would turn the typed
    // "&lt;" into "<", and a writer that leaves "&" alone would do the same on reading.
    QString Note = QStringLiteral("用户输入的&lt;与&amp;，\"引号\"和 <尖括号>");
};

} // namespace

// ---- The name stack ---------------------------------------------------------------------

TEST(QsStringStack, PushPopAndTop)
{
    TQsStringStack stack;
    EXPECT_EQ(stack.Push(QStringLiteral("A")), QStringLiteral("A"));
    stack.Push(QStringLiteral("B"));
    EXPECT_EQ(stack.Top(), QStringLiteral("B"));
    // The second B was pushed last and comes off first; the two pops leave the stack empty for the
    // next checks.
    EXPECT_EQ(stack.Pop(), QStringLiteral("B"));
    EXPECT_EQ(stack.Pop(), QStringLiteral("A"));
    EXPECT_EQ(stack.Pop(), QString()) << "an empty stack pops the empty text";
    // Top is stricter than Pop: with nothing on the stack it raises EAbort and does not return an
    // empty text.
    EXPECT_THROW(stack.Top(), EAbort);
    // The stack is empty at this point, so something must be pushed for Clear to have an effect
    // that can be seen.
    stack.Push(QStringLiteral("C"));
    stack.Clear();
    EXPECT_TRUE(stack.IsEmpty());
}

// ---- Round trip -------------------------------------------------------------------------

TEST(QsSAXHandler, ATreeWrittenIsReadBackWhole)
{
    // Set up before the load so that a warning raised while reading is recorded; the test expects
    // none.
    TScriptedMessageService messages;
    const TTexts texts;
    TTestProject saved;
    saved.SetName(QStringLiteral("工程一"));
    TTestNode *section = saved.AddNode(texts.Code, texts.Name, 3);
    section->SetNote(texts.Note);
    TTestNode *item = section->AddNode(QStringLiteral("i1"), QStringLiteral("第一行\n第二行"), 4);
    item->AddNode(QStringLiteral("spec"));
    saved.AddNode(QStringLiteral("s2"));

    // White space after the root element is legal XML. The added blank lines check that it does
    // not reach an object after the root has been closed.
    const QByteArray document = SaveTestDocument(saved) + "\n  \n";
    EXPECT_TRUE(document.contains("CD=\"say &quot;hi&quot; &amp; &apos;bye&apos;\"")) << document.constData();
    // In the note the typed "&lt;" must become "&amp;lt;" in the file. One decoding then gives
    // back "&lt;", which the check on GetNote relies on.
    EXPECT_TRUE(document.contains("<Note>用户输入的&amp;lt;与&amp;amp;") ) << document.constData();

    TTestProject loaded;
    const TQsSaxLoadResult result = SaxLoadDocument(document, &loaded);
    ASSERT_TRUE(result.Ok()) << qPrintable(result.ErrorText);
    EXPECT_TRUE(messages.Shown().isEmpty()) << qPrintable(messages.Texts().join('\n'));
    // The loading state must have ended, because a node attached during it without an ID keeps 0
    // and is not numbered.
    EXPECT_FALSE(loaded.Loading);

    EXPECT_EQ(loaded.GetName(), QStringLiteral("工程一"));
    // Equal generator states mean that both trees go on numbering from the same point.
    EXPECT_EQ(loaded.Generator.SaveToString(), saved.Generator.SaveToString());
    ASSERT_EQ(loaded.Count(), 2);
    const TTestNode *readSection = loaded.Node(0);
    EXPECT_EQ(readSection->GetCode(), texts.Code);
    EXPECT_EQ(readSection->GetName(), texts.Name);
    EXPECT_EQ(readSection->GetNote(), texts.Note) << "decoded once: the user's &lt; stays &lt;";
    EXPECT_EQ(readSection->GetRank(), 3);
    ASSERT_EQ(readSection->Count(), 1);
    const TTestNode *readItem = readSection->Node(0);
    EXPECT_EQ(readItem->GetName(), QStringLiteral("第一行\n第二行")) << "attributes keep their line feeds";
    // The paths are compared with those of the saved nodes, so the IDs must come from the file and
    // not be handed out anew in reading order.
    EXPECT_EQ(readItem->GetIDPath(), item->GetIDPath());
    ASSERT_EQ(readItem->Count(), 1);
    EXPECT_EQ(readItem->Node(0)->GetIDPath(), item->Node(0)->GetIDPath());
    EXPECT_EQ(loaded.Node(1)->GetCode(), QStringLiteral("s2"));
    EXPECT_EQ(loaded.Node(1)->Count(), 0);

    // Written again, the loaded tree gives the same document.
    EXPECT_EQ(SaveTestDocument(loaded) + "\n  \n", document);
}

// A project without nodes still writes one Node element, without attributes. Reading must add
// nothing for it, although a Node that has a CD but lacks its NM stops the load.
TEST(QsSAXHandler, AnEmptyListIsWrittenAsOneBlankChild)
{
    TTestProject empty;
    const QByteArray document = SaveTestDocument(empty);
    EXPECT_EQ(document, QByteArray("<TESTDOC><PROJECT ID=\"1\" NM=\"\" MX=\"1\"><Node/></PROJECT></TESTDOC>"));
    TTestProject loaded;
    ASSERT_TRUE(SaxLoadDocument(document, &loaded).Ok());
    EXPECT_EQ(loaded.Count(), 0);
}

// Traced through the document: the tab before "one" and the line feed after it go, " two" keeps
// its blank, and the CR LF and the tab written as "&#9;" go as well, which joins "two" and
// "three". The CR written as "&#13;" stays, "&amp;lt;" becomes "&lt;" and "&lt;" becomes "<".
TEST(QsSAXHandler, ElementTextArrivesWithoutTabsAndLineFeeds)
{
    TTestProject loaded;
    const QByteArray document =
        Doc("<Node ID=\"2\" CD=\"a\" NM=\"b\"><Note>\tone\n two\r\n&#9;three&#13;&amp;lt;&lt;</Note></Node>");
    ASSERT_TRUE(SaxLoadDocument(document, &loaded).Ok());
    // The parser turns a written CR LF into a line feed; a CR written as a reference stays.
    EXPECT_EQ(loaded.Node(0)->GetNote(), QStringLiteral("one twothree\r&lt;<"));
}

// ---- IDs read from a file ---------------------------------------------------------------

TEST(QsSAXHandler, IDsReadFromAFileAreNeverHandedOutAgain)
{
    TTestProject loaded;
    // The stored generator state lags behind the IDs in the file, as a damaged or hand-made
    // file may.
    const QByteArray document = Doc("<Node ID=\"40\" CD=\"a\" NM=\"\"><Node ID=\"7\" CD=\"b\" NM=\"\"/></Node>"
                                    "<Node CD=\"no id\" NM=\"\"/>",
                                    "3");
    ASSERT_TRUE(SaxLoadDocument(document, &loaded).Ok());
    EXPECT_EQ(loaded.Node(0)->GetIDValue(), 40u);
    // The path joins the IDs from the project downwards: 1, then 40, then 7. The smaller 7 is read
    // after the 40 and must not pull the generator back.
    EXPECT_EQ(loaded.Node(0)->Node(0)->GetIDPath(), QStringLiteral("1.40.7"));
    TTestNode *withoutID = loaded.Node(1);
    EXPECT_EQ(withoutID->GetIDValue(), 0u) << "attached while loading";

    withoutID->EnsureID();
    // The highest ID in the file is 40, so the next ones are 41 and 42. Numbering on from the
    // stored 3 would in time have met the 7 and the 40 already in use.
    EXPECT_EQ(withoutID->GetIDValue(), 41u);
    EXPECT_EQ(loaded.AddNode(QStringLiteral("new"))->GetIDValue(), 42u);
}

// ---- Unknown elements and stops ---------------------------------------------------------

TEST(QsSAXHandler, AnUnknownElementWarnsOncePerOccurrenceAndTheRestIsRead)
{
    TScriptedMessageService messages;
    TTestProject loaded;
    // Mystery stands once before and once after the inner node b. The second warning names
    // TTestNode again and the Node after Odd lands in the project, which shows that control
    // returns to the right object when an element ends.
    const QByteArray document = Doc("<Node ID=\"2\" CD=\"a\" NM=\"\"><Mystery x=\"1\"/><Node ID=\"3\" CD=\"b\" NM=\"\"/>"
                                    "<Mystery/></Node><Odd/><Node ID=\"4\" CD=\"c\" NM=\"\"/>");
    const TQsSaxLoadResult result = SaxLoadDocument(document, &loaded);
    ASSERT_TRUE(result.Ok()) << qPrintable(result.ErrorText);
    // The warnings come in document order, and Odd is reported against TTestProject because it
    // stands directly in the project.
    EXPECT_EQ(messages.Texts(), QStringList({UnknownTagText(QStringLiteral("Mystery"), QStringLiteral("TTestNode")),
                                             UnknownTagText(QStringLiteral("Mystery"), QStringLiteral("TTestNode")),
                                             UnknownTagText(QStringLiteral("Odd"), QStringLiteral("TTestProject"))}));
    ASSERT_EQ(messages.Shown().size(), 3);
    EXPECT_EQ(messages.Shown()[0].Kind, TMsgKind::Warning);
    ASSERT_EQ(loaded.Count(), 2);
    EXPECT_EQ(loaded.Node(0)->Node(0)->GetCode(), QStringLiteral("b"));
    EXPECT_EQ(loaded.Node(1)->GetCode(), QStringLiteral("c"));
}

// Runs one table of bad documents, each with a fresh project and message service. slXmlError
// stands for text the parser cannot accept, slStopped for a well-formed document that an object
// refused to read further. Either way the error text ends with the place, and nodes attached
// before the failure remain.
TEST(QsSAXHandler, FailuresEndTheLoadWithTheirPlace)
{
    struct TCase
    {
        const char *Name;
        QByteArray Document;
        int Code;
        const char *Reason;   // the start of the error text
        qint64 Line;
        // In "an object stops" the count is 2, as the second node already belongs to the project
        // when its STOP child is read. A node that lacks NM is not kept.
        int NodesKept;
    } cases[] = {
        {"unclosed tag", "<TESTDOC><PROJECT ID=\"1\" NM=\"p\" MX=\"1\">\n<Node ID=\"2\" CD=\"a\" NM=\"\">\n</PROJECT>",
         slXmlError, "", 3, 1},
        {"not XML at all", "no markup", slXmlError, "", 1, 0},
        {"empty document", "", slXmlError, "", 1, 0},
        {"an object stops", Doc("<Node ID=\"2\" CD=\"a\" NM=\"\"/>\n<Node ID=\"3\" CD=\"b\" NM=\"\"><STOP/></Node>"),
         slStopped, "文件读取被中止", 2, 2},
        {"a missing attribute", Doc("\n\n<Node ID=\"2\" CD=\"a\"/>"), slStopped, "缺少属性\"NM\"", 3, 0},
        {"a stored state that is no number", Doc("", "x"), slStopped,
         "TQkIDGenerator LoadFromString Type Error: Not A Integer.", 1, 0},
    };
    for (const TCase &c : cases) {
        TScriptedMessageService messages;
        TTestProject loaded;
        const TQsSaxLoadResult result = SaxLoadDocument(c.Document, &loaded);
        EXPECT_EQ(result.Code, c.Code) << c.Name;
        // An empty Reason fits any text, since a string starts with the empty string. The wording
        // of parser errors is left open that way, and the next check only asks that there is some.
        EXPECT_TRUE(result.ErrorText.startsWith(QString::fromUtf8(c.Reason))) << c.Name << qPrintable(result.ErrorText);
        EXPECT_FALSE(result.ErrorText.isEmpty()) << c.Name;
        EXPECT_TRUE(result.ErrorText.contains(QStringLiteral("\r错误位置: 第%1行, 第").arg(c.Line)))
            << c.Name << qPrintable(result.ErrorText);
        EXPECT_EQ(result.Line, c.Line) << c.Name;
        EXPECT_TRUE(messages.Shown().isEmpty()) << c.Name << ": the handler shows nothing for a failure";
        EXPECT_EQ(loaded.Count(), c.NodesKept) << c.Name << ": what was read stays with its owner";
    }
}

TEST(QsSAXHandler, AnObjectThatAsksIsPoppedAndFreed)
{
    TTestProject loaded;
    // Under the sanitizers a reader left unfreed is reported as a leak.
    const QByteArray document = Doc("<Scratch V=\"one\"><Inner/></Scratch><Node ID=\"2\" CD=\"a\" NM=\"\"/>"
                                    "<Scratch V=\"two\"/>");
    ASSERT_TRUE(SaxLoadDocument(document, &loaded).Ok());
    // The values are collected in the project, so they can still be compared after the objects
    // that read them have been freed.
    EXPECT_EQ(loaded.ScratchValues, QStringList({QStringLiteral("one"), QStringLiteral("two")}));
    EXPECT_EQ(loaded.Count(), 1) << "the element after the reader reached the project again";
}

// ---- Handler misuse and the parser's reports --------------------------------------------

TEST(QsSAXHandler, AnImpossibleStackEndsTheLoadWithTheAssertionText)
{
    TScriptedMessageService messages;
    // Without a root object the stack is empty when the first start tag arrives, so the load stops
    // in startElement before anything is read.
    const TQsSaxLoadResult noRoot = SaxLoadDocument("<A/>", nullptr);
    EXPECT_EQ(noRoot.Code, slStopped);
    EXPECT_TRUE(noRoot.ErrorText.startsWith(QStringLiteral("代码编写错误\r位置：调用TQsSAXHandler.startElement处;\r"
                                                           "说明：解析文档前，必须调用TQsSAXHandler.Create以确保对象栈不为空;")))
        << qPrintable(noRoot.ErrorText);
    // The assertion text also names its source unit, so moving or renaming that unit breaks this
    // check.
    EXPECT_TRUE(noRoot.ErrorText.contains(QStringLiteral("Source/BusiModel/unQsSAXHandler")));

    // The project pops itself at the end of TESTDOC; what follows an inner TESTDOC finds
    // the stack empty.
    TTestProject loaded;
    // The end tag of the inner TESTDOC removes the project from the stack. The next event is the
    // text, not the X, so the report has to name characters and not startElement.
    const TQsSaxLoadResult early = SaxLoadDocument(
        "<TESTDOC><TESTDOC><PROJECT ID=\"1\" NM=\"p\" MX=\"1\"/></TESTDOC>text<X/></TESTDOC>", &loaded);
    EXPECT_EQ(early.Code, slStopped);
    EXPECT_TRUE(early.ErrorText.startsWith(QStringLiteral("代码编写错误\r位置：调用TQsSAXHandler.characters处;")))
        << qPrintable(early.ErrorText);
    EXPECT_TRUE(messages.Shown().isEmpty());
}

TEST(QsSAXHandler, ParserReportsAreShownAndTheParseGoesOn)
{
    TScriptedMessageService messages;
    TTestProject root;
    // The handler is called directly, without a parse, since these reports are meant to be shown
    // and survived rather than turned into a load result.
    TQsSAXHandler handler(&root);
    TSaxError report;
    report.Message = QStringLiteral("bad thing");
    report.Line = 3;
    report.Column = 14;
    handler.Error(report);
    handler.Warning(report);
    ASSERT_EQ(messages.Shown().size(), 2);
    EXPECT_EQ(messages.Shown()[0].Kind, TMsgKind::Error);
    EXPECT_EQ(messages.Shown()[0].Text, QStringLiteral("错误:(0)bad thing\r错误位置: 第3行, 第14列"));
    EXPECT_EQ(messages.Shown()[1].Kind, TMsgKind::Warning);
    EXPECT_EQ(messages.Shown()[1].Text, QStringLiteral("警告:(0)bad thing\r错误位置: 第3行, 第14列"));
    // The root is still the only object on the stack after both reports, so reading could
    // continue.
    EXPECT_EQ(handler.ObjectCount(), 1);
    EXPECT_EQ(handler.TopObject(), &root);
}

// ---- Files ------------------------------------------------------------------------------

TEST(QsSAXHandler, LoadsAFileAndReportsOneThatCannotBeRead)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString path = folder.filePath(QStringLiteral("工程.xml"));

    TTestProject saved;
    saved.AddNode(QStringLiteral("a&b"), QStringLiteral("名称"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(SaveTestDocument(saved));
    // Closed before loading: QFile buffers its writes, and the loader opens the file by its path.
    file.close();

    TTestProject loaded;
    ASSERT_TRUE(SaxLoadFile(path, &loaded).Ok());
    ASSERT_EQ(loaded.Count(), 1);
    EXPECT_EQ(loaded.Node(0)->GetCode(), QStringLiteral("a&b"));

    // A file that cannot be opened gives its own code, slFileError, and a text that holds the file
    // name.
    const TQsSaxLoadResult missing = SaxLoadFile(folder.filePath(QStringLiteral("无.xml")), &loaded);
    EXPECT_EQ(missing.Code, slFileError);
    EXPECT_TRUE(missing.ErrorText.contains(QStringLiteral("无.xml")));
}

// ---- Attributes -------------------------------------------------------------------------

TEST(QsSAXHandler, AttributesByName)
{
    QXmlStreamAttributes stored;
    stored.append(QStringLiteral("ID"), QStringLiteral("5"));
    // The three-argument append sets a namespace. An NM in "urn:x" is a different attribute from a
    // plain NM and must not be found under the short name.
    stored.append(QStringLiteral("urn:x"), QStringLiteral("NM"), QStringLiteral("namespaced"));
    const TSaxAttributes attributes(stored);
    QString value = QStringLiteral("untouched");
    EXPECT_TRUE(SaxFindAttr(attributes, u"ID", value));
    EXPECT_EQ(value, QStringLiteral("5"));
    EXPECT_FALSE(SaxFindAttr(attributes, u"id", value)) << "names are exact";
    EXPECT_FALSE(SaxFindAttr(attributes, u"NM", value)) << "only the empty namespace";
    EXPECT_EQ(SaxAttrText(attributes, u"ID"), QStringLiteral("5"));
    // Where SaxFindAttr answers false, SaxAttrText raises EQsError; it is the call for attributes
    // that must be there.
    EXPECT_THROW(SaxAttrText(attributes, u"NM"), EQsError);
}

// The search starts after the attribute found last; asked in any order, including again and
// across two lists, every attribute is still found and a missing one is not.
TEST(QsSAXHandler, AttributesAreFoundInAnyOrder)
{
    QXmlStreamAttributes storedRow;
    QXmlStreamAttributes storedOther;
    const QStringList names = {QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C"), QStringLiteral("D")};
    for (const QString &name : names) {
        // The two lists share their names but not their values: A is "a" in one and "AA" in the
        // other, so a value taken from the wrong list is noticed.
        storedRow.append(name, name.toLower());
        storedOther.append(name, name + name);
    }
    const TSaxAttributes row(storedRow);
    const TSaxAttributes other(storedOther);
    // Forwards, backwards, with jumps, with repeats and alternating, so that the wanted name lies
    // after, before or at the place found last.
    const char *orders[] = {"ABCD", "DCBA", "BDAC", "AABBDD", "CACA"};
    for (const char *order : orders) {
        for (const char *c = order; *c; ++c) {
            const QString name = QString(QLatin1Char(*c));
            QString value;
            ASSERT_TRUE(SaxFindAttr(row, name, value)) << order << " " << *c;
            EXPECT_EQ(value, name.toLower());
            ASSERT_TRUE(SaxFindAttr(other, name, value)) << order << " " << *c;
            EXPECT_EQ(value, name + name);
            // The missing E is asked for between the other look-ups. The search has to end after
            // going through the list, and the next name must still be found.
            EXPECT_FALSE(SaxFindAttr(row, u"E", value));
        }
    }
}

// A name is tried first where it was found last: lists that hold it elsewhere, hold fewer
// attributes, or hold the name there in another namespace still give the right value.
TEST(QsSAXHandler, AttributesAreFoundWhereverTheyStand)
{
    QXmlStreamAttributes storedFirst, storedReordered, storedShorter, storedNamespaced;
    storedFirst.append(QStringLiteral("A"), QStringLiteral("a1"));
    storedFirst.append(QStringLiteral("B"), QStringLiteral("b1"));
    storedFirst.append(QStringLiteral("C"), QStringLiteral("c1"));
    storedReordered.append(QStringLiteral("C"), QStringLiteral("c2"));
    storedReordered.append(QStringLiteral("A"), QStringLiteral("a2"));
    storedReordered.append(QStringLiteral("B"), QStringLiteral("b2"));
    storedShorter.append(QStringLiteral("B"), QStringLiteral("b3"));
    storedNamespaced.append(QStringLiteral("A"), QStringLiteral("a4"));
    storedNamespaced.append(QStringLiteral("urn:x"), QStringLiteral("B"), QStringLiteral("wrong"));
    storedNamespaced.append(QStringLiteral("B"), QStringLiteral("b4"));
    const TSaxAttributes first(storedFirst), reordered(storedReordered), shorter(storedShorter),
        namespaced(storedNamespaced);
    // The order of the rounds matters, since each starts from the places the one before left
    // behind. After reordered, B was last seen at index 2, past the end of shorter with its single
    // attribute. After the second use of first, B was last seen at index 1, where namespaced holds
    // the "urn:x" one with the value "wrong"; the right answer, b4, is at index 2.
    const struct
    {
        const TSaxAttributes *List;
        const char *Expected; // the values of B and C, or "-" for none
    } rounds[] = {{&first, "b1 c1"}, {&reordered, "b2 c2"}, {&shorter, "b3 -"}, {&namespaced, "b4 -"},
                  {&first, "b1 c1"}, {&namespaced, "b4 -"}, {&reordered, "b2 c2"}};
    for (const auto &round : rounds) {
        QStringList got;
        for (QStringView name : {QStringView(u"B"), QStringView(u"C")}) {
            QString value;
            got << (SaxFindAttr(*round.List, name, value) ? value : QStringLiteral("-"));
        }
        EXPECT_EQ(got.join(u' '), QLatin1String(round.Expected));
    }
}
