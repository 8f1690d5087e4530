/*
 * Takes a rule, a tree whose levels each test one condition, through its two stored forms and
 * through deciding, copying and comparing. The text form is written to a byte array and read by
 * the SAX reader, where a small holder passes the element on to the rule; the document form
 * travels through a settings file in a temporary directory. Reading the text form depends on a
 * shared stack that exists between start-up and shut-down of the units, so the fixture runs the
 * branch unit's initialiser before each of its tests, while the stack's own test takes the units
 * down and up itself. Failures are checked by result code and message text, on reading as on
 * writing.
 */
#include "tstQsRuleSupport.h"

#include "UnQsRule.h"
#include "unBusiEnvInitial.h"
#include "unGbkCodec.h"
#include "unMessageService.h"
#include "unQsError.h"
#include "unQsRuleBranch.h"
#include "unQsSAXHandler.h"
#include "unQsStringStack.h"
#include "unQsXmlDocFile.h"

#include <QBuffer>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace RuleTest;

namespace {

// The owner of a rule while it is read: it hands the RULE element to the rule, as the
// precision and colour items do.
class TRuleHolder : public TObject, public IQsSaxReadable
{
public:
    // Keeps a reference, so the rule must outlive the holder.
    explicit TRuleHolder(TQsRule &Rule) : FRule(Rule) {}

    // Tags other than RULE are accepted and leave Child as it was, so an element around the rule
    // does no harm.
    int SaxStartElement(const QString &TagName, const TSaxAttributes &Attributes, TObject *&Child) override
    {
        if (!IsTag(TagName, RuleXml::Rule))
            return saOk;
        TObject *ignored = nullptr;
        // The rule takes the attributes of its own element here, since the reader delivers that
        // element to the holder. Setting Child afterwards is what directs the elements inside it
        // to the rule.
        FRule.SaxStartElement(QString(), Attributes, ignored);
        Child = &FRule;
        return saOk;
    }
    int SaxEndElement(const QString &, int &Action) override
    {
        // The rule is the caller's object, so the end of an element asks for it to be kept.
        Action = eaKeep;
        return 0;
    }

private:
    TQsRule &FRule;
};

TQsSaxLoadResult ReadRuleText(const QByteArray &Text, TQsRule &Rule)
{
    // The holder lives just for this call; what was read stays in Rule, also the part read before
    // a stop.
    TRuleHolder holder(Rule);
    return SaxLoadDocument(Text, &holder);
}

// The rule written into a settings file and read back from it.
void DocumentRoundTrip(TQsRule &Saved, TQsRule &Loaded, QString *FileText = nullptr)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("rules.xml"));
    QDomDocument document = NewSettingsDocument(RuleXml::Document.toString());
    QDomElement element = document.createElement(RuleXml::Rule.toString());
    document.documentElement().appendChild(element);
    Saved.SaveToXMLSysNode(element);
    QString error;
    // A fatal assertion leaves this helper but not the test that called it, and it compiles only
    // because the helper returns void. After a failure here Loaded is still as the caller passed
    // it, so the caller's comparisons run on an unread rule.
    ASSERT_TRUE(SaveSettingsDocument(path, document, error)) << qPrintable(error);

    QDomDocument read;
    ASSERT_TRUE(LoadSettingsDocument(path, read, error)) << qPrintable(error);
    // Hands out the decoded text of the file for tests that look at the stored attributes
    // themselves, which a mere comparison of the two rules would not reveal.
    if (FileText) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        *FileText = DecodeXmlDocument(file.readAll());
    }
    // The rule is the first RULE child of the document's root, matching the place where it was
    // appended above.
    Loaded.ReadFromXMLSysNode(read.documentElement().firstChildElement(RuleXml::Rule.toString()));
}

class QsRuleTest : public ::testing::Test
{
protected:
    void SetUp() override { InitQsRuleBranchUnit(); }

    // Records the message boxes raised during a test, so that a test can demand that there were
    // none.
    TScriptedMessageService FMessages;
};

// Fails from the byte Limit on, as a full disk does.
class TFailingDevice : public QBuffer
{
public:
    // Opens itself, so the device can be passed to a writer at once.
    explicit TFailingDevice(qint64 Limit) : FLimit(Limit) { open(QIODevice::WriteOnly); }

protected:
    qint64 writeData(const char *Data, qint64 Length) override
    {
        // A block that would cross the limit is refused whole. With a limit of 10 and 8 bytes
        // written, a block of 2 still goes in, while a block of 3 fails and leaves the content at
        // 8 bytes. The content therefore ends exactly at the limit when a write begins there.
        if (pos() + Length > FLimit)
            return -1;
        return QBuffer::writeData(Data, Length);
    }

private:
    qint64 FLimit;
};

} // namespace

// ---- The shared stack -------------------------------------------------------------------

TEST(QsRuleReadStack, LivesFromStartUpToShutDown)
{
    // The units are shared by the whole test process, so their state is noted here and put back at
    // the end.
    const bool wasUp = GlobalRuleReadStack != nullptr;
    FreeBusiUnits();
    EXPECT_EQ(GlobalRuleReadStack, nullptr);
    InitBusiUnits();
    ASSERT_NE(GlobalRuleReadStack, nullptr);
    // Something has to lie on the stack first, or the emptiness check after clearing would prove
    // nothing.
    GlobalRuleReadStack->Push(QStringLiteral("结构"));
    ClearRuleReadStack();
    EXPECT_TRUE(GlobalRuleReadStack->IsEmpty());

    // Reading a rule before start-up is a clear failure, not a crash.
    FreeBusiUnits();
    TScriptedMessageService messages;
    TQsRule saved;
    BuildTwoLevelRule(saved);
    TQsRule loaded;
    // The text is produced while the units are down: writing a rule does without the stack, and
    // the failure checked below belongs to the reading.
    const TQsSaxLoadResult result = ReadRuleText(RuleText(saved), loaded);
    EXPECT_EQ(result.Code, slStopped);
    EXPECT_TRUE(result.ErrorText.contains(QStringLiteral("规则读取栈尚未创建"))) << qPrintable(result.ErrorText);
    if (wasUp)
        InitBusiUnits();
}

// ---- Text form --------------------------------------------------------------------------

TEST_F(QsRuleTest, TextFormOfTheFallbackExample)
{
    TQsRule rule(QStringLiteral("R1"), QStringLiteral("结构精度"));
    // Both leaves name the same condition, so they end up as two values under one DECIDE. Each
    // leaf then closes with an inner DECIDE of empty CONDNAME that has the value as its text and
    // the default in DEFARATE: 3 and 2 for the first leaf.
    AddLeaf(rule, QStringLiteral("结构"), QStringLiteral("框架"), QStringLiteral("3"), QStringLiteral("2"));
    AddLeaf(rule, QStringLiteral("结构"), QStringLiteral("ELSECONDVAL"), QStringLiteral("2"), QStringLiteral("2"));
    EXPECT_EQ(QString::fromUtf8(RuleText(rule)),
              QStringLiteral("<RULE CODE=\"R1\" NAME=\"结构精度\" LX=\"F\"><DECIDE CONDNAME=\"结构\">"
                             "<CONDVAL VAL=\"框架\"><DECIDE CONDNAME=\"\" DEFARATE=\"2\">3</DECIDE></CONDVAL>"
                             "<CONDVAL VAL=\"ELSECONDVAL\"><DECIDE CONDNAME=\"\" DEFARATE=\"2\">2</DECIDE></CONDVAL>"
                             "</DECIDE></RULE>"));
}

TEST_F(QsRuleTest, TextFormReadsBackWhole)
{
    TQsRule nested;
    BuildTwoLevelRule(nested);
    // A rule without branches packs both values into the text of its DECIDE, default first: value
    // 2 and default 1 give "1|2". The document form stores the same pair differently.
    TQsRule branchless(QStringLiteral("B"), QStringLiteral("无分支"));
    branchless.SetValue(QStringLiteral("2"));
    branchless.SetDefValue(QStringLiteral("1"));
    TQsRule markup(QStringLiteral("M"), QStringLiteral("m"));
    // The less-than sign ends up in an attribute and the ampersand in element text, so the
    // escaping is exercised in both places.
    AddLeaf(markup, QStringLiteral("颜色"), QStringLiteral("a<b"), QStringLiteral("BGC=1;FtName=宋体&黑体;"));

    const struct
    {
        const char *label;
        TQsRule *rule;
        const char *fragment;
    } rows[] = {
        {"nested levels, fallbacks, Chinese values", &nested, "VAL=\"砖&lt;混&gt;&amp;石\""},
        {"without branches", &branchless, "<DECIDE CONDNAME=\"\">1|2</DECIDE>"},
        {"markup in a leaf's text", &markup, ">BGC=1;FtName=宋体&amp;黑体;</DECIDE>"},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.label);
        const QByteArray text = RuleText(*row.rule);
        EXPECT_TRUE(text.contains(row.fragment)) << text.constData();
        TQsRule loaded;
        const TQsSaxLoadResult result = ReadRuleText(text, loaded);
        ASSERT_TRUE(result.Ok()) << qPrintable(result.ErrorText);
        EXPECT_TRUE(loaded.Equals(row.rule));
        // Equals ignores the rule's own value, so value and default need checks of their own;
        // otherwise the branchless row could lose them unnoticed.
        EXPECT_EQ(loaded.GetValue(), row.rule->GetValue());
        EXPECT_EQ(loaded.GetDefValue(), row.rule->GetDefValue());
        EXPECT_EQ(loaded.GetLX(), row.rule->GetLX());
        // Writing the loaded rule again must give the same bytes, which also catches differences
        // that the comparison does not look at.
        EXPECT_EQ(RuleText(loaded), text);
    }
    EXPECT_TRUE(FMessages.Shown().isEmpty()) << qPrintable(FMessages.Texts().join(u'\n'));
}

TEST_F(QsRuleTest, TextFormToleratesBlanksAndCase)
{
    // A hand-edited file: blanks between the tags, names in other cases, "true" for LX.
    const QByteArray text = "<rule CODE=\"c\" NAME=\"n\" LX=\"true\">\n"
                            "  <decide CONDNAME=\"结构\">\n"
                            "    <condval VAL=\"框架\">\n"
                            "      <Decide CONDNAME=\"楼层\">\n"
                            "        <CondVal VAL=\"高层\"><DECIDE CONDNAME=\"\" DEFARATE=\"1\">3</DECIDE></CondVal>\n"
                            "      </Decide>\n"
                            "    </condval>\n"
                            "  </decide>\n"
                            "</rule>";
    TQsRule loaded;
    const TQsSaxLoadResult result = ReadRuleText(text, loaded);
    ASSERT_TRUE(result.Ok()) << qPrintable(result.ErrorText);
    EXPECT_TRUE(loaded.GetLX());
    ASSERT_EQ(loaded.BranchCount(), 1);
    // Branch(0) is the value 框架 of the outer condition, and its child is the value 高层 of the inner
    // one; BranchName gives the condition that the branch belongs to, not its value.
    const TQsRuleBranch *frame = loaded.Branch(0);
    EXPECT_EQ(frame->BranchName(), QStringLiteral("结构"));
    ASSERT_EQ(frame->BranchCount(), 1) << "the blanks around the level are no value";
    EXPECT_EQ(frame->Child(0)->BranchName(), QStringLiteral("楼层"));
    EXPECT_EQ(frame->Child(0)->GetValue(), QStringLiteral("3"));
    EXPECT_EQ(frame->Child(0)->GetDefValue(), QStringLiteral("1"));
}

TEST_F(QsRuleTest, DamagedTextFormStopsTheReading)
{
    const struct
    {
        const char *label;
        const char *text;
        // slStopped marks text that is well-formed XML but is refused as a rule, slXmlError text
        // that the XML parser itself cannot accept.
        int code;
        const char *message;
    } rows[] = {
        {"a CONDVAL outside every DECIDE",
         "<RULE CODE=\"c\" NAME=\"n\"><DECIDE CONDNAME=\"x\"><CONDVAL VAL=\"1\"><CONDVAL VAL=\"2\"/></CONDVAL></DECIDE></RULE>",
         slStopped, "文件读取被中止"},
        {"a tag a branch does not know",
         "<RULE CODE=\"c\" NAME=\"n\"><DECIDE CONDNAME=\"x\"><CONDVAL VAL=\"1\"><BOGUS/></CONDVAL></DECIDE></RULE>",
         slStopped, "BOGUS"},
        {"a branch without VAL",
         "<RULE CODE=\"c\" NAME=\"n\"><DECIDE CONDNAME=\"x\"><CONDVAL><DECIDE CONDNAME=\"\" DEFARATE=\"\"/></CONDVAL></DECIDE></RULE>",
         slStopped, "缺少属性\"VAL\""},
        {"a level of two conditions",
         "<RULE CODE=\"c\" NAME=\"n\"><DECIDE CONDNAME=\"x\"><CONDVAL VAL=\"1\"><DECIDE CONDNAME=\"a\"><CONDVAL VAL=\"1\"/></DECIDE>"
         "<DECIDE CONDNAME=\"b\"><CONDVAL VAL=\"2\"/></DECIDE></CONDVAL></DECIDE></RULE>",
         slStopped, "分支必须遵循"},
        {"an element left open", "<RULE CODE=\"c\" NAME=\"n\"><DECIDE CONDNAME=\"x\">\n<CONDVAL VAL=\"1\">\n</RULE>",
         slXmlError, "错误位置: 第3行"},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.label);
        // A new rule for each row keeps what a stopped reading left behind out of the next one.
        TQsRule loaded;
        const TQsSaxLoadResult result = ReadRuleText(row.text, loaded);
        EXPECT_EQ(result.Code, row.code);
        EXPECT_TRUE(result.ErrorText.contains(QString::fromUtf8(row.message))) << qPrintable(result.ErrorText);
    }
}

TEST_F(QsRuleTest, WriteFailuresNameTheStep)
{
    TQsRule nested;
    BuildTwoLevelRule(nested);
    TQsRule branchless;

    const struct
    {
        TQsRule *rule;
        // The text at whose first byte the device starts to fail. An empty string is found at
        // offset 0, so the very first write fails.
        const char *at;
        // Selects the last occurrence instead of the first. The rule's own closing DECIDE needs
        // this, because the same tag also closes levels inside the branches.
        bool last;
        const char *message;
    } rows[] = {
        {&nested, "", false, "TQsRule: TQsRule Write Attribute Error!"},
        {&nested, "<DECIDE CONDNAME=\"结构\"", false, "TQsRule: TQsRule Write Starting DECIDE Error!"},
        {&nested, "<CONDVAL", false, "TQsRuleBranch: TQsRuleBranch Write Starting CONDVAL Attribute Error!"},
        {&nested, "<DECIDE CONDNAME=\"楼层\"", false, "TQsRuleBranch: TQsRuleBranch Write Starting DECIDE Error!"},
        {&nested, "<DECIDE CONDNAME=\"\" DEFARATE", false, "TQsRuleBranch: TQsRuleBranch Write Final DECIDE Attribute Error!"},
        {&nested, "</CONDVAL>", false, "TQsRuleBranch: TQsRuleBranch Write Ending CONDVAL Attribute Error!"},
        {&nested, "</DECIDE></CONDVAL><CONDVAL VAL=\"砖", false, "TQsRuleBranch: TQsRuleBranch Write Ending DECIDE Error!"},
        {&nested, "</DECIDE>", true, "TQsRule: TQsRule Write Ending DECIDE Error!"},
        {&branchless, "<DECIDE", false, "TQsRule: TQsRule Write Starting DECIDE Error!"},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.message);
        QBuffer whole;
        whole.open(QIODevice::WriteOnly);
        // A complete write comes first and serves as the reference in which the failing offset is
        // looked up.
        row.rule->SaveToStream(&whole);
        const QByteArray text = whole.data();
        const QByteArray at(row.at);
        const qint64 limit = row.last ? text.lastIndexOf(at) : text.indexOf(at);
        // A fragment that does not occur gives -1; stopping here keeps a mistyped row from passing
        // as a failure at the start.
        ASSERT_GE(limit, 0);
        TFailingDevice device(limit);
        EXPECT_EQ(RaisedMessage([&] { row.rule->SaveToStream(&device); }), QString::fromUtf8(row.message));
        // This equality also requires that the writer begins a new write exactly at the fragment,
        // since the device drops a block that crosses the limit as a whole.
        EXPECT_EQ(device.data(), text.left(limit)) << "the stream holds the partial element";
    }
}

// ---- Document form ----------------------------------------------------------------------

TEST_F(QsRuleTest, DocumentFormReadsBackWhole)
{
    TQsRule nested;
    BuildTwoLevelRule(nested);
    TQsRule loaded;
    DocumentRoundTrip(nested, loaded);
    // Equals leaves the own values of the rule aside, hence the separate look at a leaf's default
    // further down.
    EXPECT_TRUE(loaded.Equals(&nested));
    EXPECT_TRUE(loaded.GetLX());
    EXPECT_EQ(loaded.Branch(0)->Child(0)->GetDefValue(), QStringLiteral("2"));

    // Without branches the default stands in DEFARATE and the value is the text.
    TQsRule branchless(QStringLiteral("B"), QStringLiteral("无分支"));
    branchless.SetValue(QStringLiteral("2"));
    branchless.SetDefValue(QStringLiteral("1"));
    TQsRule readBranchless;
    QString fileText;
    DocumentRoundTrip(branchless, readBranchless, &fileText);
    QDomDocument file;
    ASSERT_TRUE(file.setContent(fileText));
    // The path goes from the root to its RULE element and on to the DECIDE inside it.
    const QDomElement decide = file.documentElement().firstChildElement().firstChildElement();
    EXPECT_EQ(decide.tagName(), QStringLiteral("DECIDE"));
    EXPECT_EQ(decide.attribute(QStringLiteral("CONDNAME"), QStringLiteral("missing")), QString());
    EXPECT_EQ(decide.attribute(QStringLiteral("DEFARATE")), QStringLiteral("1"));
    EXPECT_EQ(decide.text(), QStringLiteral("2"));
    EXPECT_TRUE(readBranchless.Equals(&branchless));
    EXPECT_EQ(readBranchless.GetValue(), QStringLiteral("2"));
    EXPECT_EQ(readBranchless.GetDefValue(), QStringLiteral("1"));
    EXPECT_EQ(readBranchless.BranchCount(), 0);

    // A null element is answered with an exception in both directions, not with an empty rule or a
    // silent return.
    EXPECT_THROW(nested.ReadFromXMLNode(QDomElement()), EQsError);
    EXPECT_THROW(nested.SaveToXMLNode(QDomElement()), EQsError);
}

TEST_F(QsRuleTest, TextRulesKeepTheirTexts)
{
    // Colour rules hold texts, not numbers.
    TQsRule colours(QStringLiteral("caption"), QStringLiteral("标题"));
    colours.SetValue(QStringLiteral("BGC=16777215;FGC=0;FtStyle=[fsBold];FtName=宋体;FtSize=9;"));
    TQsRule loaded;
    DocumentRoundTrip(colours, loaded);
    EXPECT_EQ(loaded.GetValue(), colours.GetValue());
    // With no branches there is no condition to test, so whatever conditions are passed, the
    // decision is the rule's own value.
    EXPECT_EQ(Decided(loaded, {{QStringLiteral("任意"), QStringLiteral("值")}}), colours.GetValue());
}

// ---- Deciding ---------------------------------------------------------------------------

TEST_F(QsRuleTest, FallbackNeedsTheLevelsCondition)
{
    TQsRule rule;
    BuildTwoLevelRule(rule);
    const struct
    {
        const char *label;
        TConds conds;
        // No value means that the rule reached no decision, which differs from the "0" that a
        // fallback branch delivers. With 框架 and 多层 the inner level knows its condition but not the
        // value, so its fallback gives 2. With 框架 alone the inner condition is absent and the
        // result is empty: the search does not return to the outer level's fallback 0.
        std::optional<QString> expected;
    } rows[] = {
        {"both levels match", {{"结构", "框架"}, {"楼层", "高层"}}, QStringLiteral("3")},
        {"second level falls back", {{"结构", "框架"}, {"楼层", "多层"}}, QStringLiteral("2")},
        {"second level lacks its condition", {{"结构", "框架"}}, std::nullopt},
        {"markup in a value", {{"结构", "砖<混>&石"}}, QStringLiteral("1")},
        {"first level falls back", {{"结构", "砖混"}, {"楼层", "高层"}}, QStringLiteral("0")},
        {"first level lacks its condition", {{"楼层", "高层"}}, std::nullopt},
        {"no conditions at all", {}, std::nullopt},
        {"the marker itself as a value", {{"结构", "elsecondval"}}, QStringLiteral("0")},
    };
    for (const auto &row : rows)
        EXPECT_EQ(Decided(rule, row.conds), row.expected) << row.label;

    // Condition names are matched without regard to case, also for the fallback.
    TQsRule ascii;
    AddLeaf(ascii, QStringLiteral("ClassName"), QStringLiteral("TQsSubItem"), QStringLiteral("-3"));
    AddLeaf(ascii, QStringLiteral("ClassName"), QStringLiteral("ELSECONDVAL"), QStringLiteral("-2"));
    // The value is matched without regard to case as well: "tqssubitem" finds the TQsSubItem leaf
    // and gives -3 rather than the fallback's -2.
    EXPECT_EQ(Decided(ascii, {{QStringLiteral("classname"), QStringLiteral("tqssubitem")}}), QStringLiteral("-3"));
    EXPECT_EQ(Decided(ascii, {{QStringLiteral("CLASSNAME"), QStringLiteral("TQsSubSpec")}}), QStringLiteral("-2"));
}

// ---- Copy and comparison ----------------------------------------------------------------

TEST_F(QsRuleTest, AssignGivesAnEqualIndependentCopy)
{
    TQsRule source;
    BuildTwoLevelRule(source);
    source.SetValue(QStringLiteral("9"));
    TQsRule copy(QStringLiteral("old"), QStringLiteral("old"));
    // The target starts with a code, a name and a branch of its own, so the equality below also
    // proves that the old content is replaced and not added to.
    AddLeaf(copy, QStringLiteral("其他"), QStringLiteral("x"), QStringLiteral("5"));
    copy.AssignRule(&source);
    EXPECT_TRUE(copy.Equals(&source));
    EXPECT_EQ(copy.GetValue(), QStringLiteral("9"));
    EXPECT_EQ(RuleText(copy), RuleText(source));

    // Changing a leaf two levels down shows that the copy has branches of its own at depth too;
    // shared ones would change the source's 3 along with it.
    copy.Branch(0)->Child(0)->SetValue(QStringLiteral("4"));
    EXPECT_FALSE(copy.Equals(&source));
    EXPECT_EQ(source.Branch(0)->Child(0)->GetValue(), QStringLiteral("3"));

    // Each part of the comparison on its own.
    TQsRule other;
    other.AssignRule(&source);
    other.SetValue(QStringLiteral("1"));
    EXPECT_TRUE(other.Equals(&source)) << "the rule's own value takes no part";
    other.SetLX(false);
    EXPECT_FALSE(other.Equals(&source));
    // Assigning again undoes the previous change, so that each following check differs from the
    // source in one respect.
    other.AssignRule(&source);
    // The appended letter makes the names differ by more than case, so the check does not depend
    // on how case is treated.
    other.SetName(source.GetName().toUpper() + QStringLiteral("x"));
    EXPECT_FALSE(other.Equals(&source));
    other.AssignRule(&source);
    // The trailing blank is the whole difference: branch values are compared without trimming.
    other.Branch(1)->SetBranchValue(QStringLiteral("砖<混>&石 "));
    EXPECT_FALSE(other.Equals(&source));
    TRule plain;
    EXPECT_FALSE(other.Equals(&plain));
}

// ---- Nesting ------------------------------------------------------------------------------

namespace {

// A rule whose branches stand one below the other, Depth of them, in the text form its
// writer gives; the leaf at the bottom holds 2 with the default 1. Under a document
// element it is the settings-file form of the same rule as well.
QByteArray NestedRuleText(int Depth)
{
    QByteArray text = "<RULE CODE=\"Qty\" NAME=\"深\" LX=\"F\">";
    for (int level = 1; level <= Depth; ++level)
        text += "<DECIDE CONDNAME=\"C" + QByteArray::number(level) + "\"><CONDVAL VAL=\"v\">";
    text += "<DECIDE CONDNAME=\"\" DEFARATE=\"1\">2</DECIDE>";
    for (int level = 1; level <= Depth; ++level)
        text += "</CONDVAL></DECIDE>";
    return text + "</RULE>";
}

// Follows the first branch down and counts the steps, so a rule without branches gives 0 and the
// text above gives its Depth. The loop needs no recursion, whatever the depth.
int RuleDepth(const IRuleBranch &Level)
{
    int depth = 0;
    for (const IRuleBranch *level = &Level; level->BranchCount() > 0; level = level->GetBranch(0))
        ++depth;
    return depth;
}

} // namespace

// A rule nested deeper than any real rule is a damaged (or hostile) file: reading it stops
// with the damaged-file message, in both forms, before the tree grows deep enough for a
// later walk over it (the save, a copy) to run out of stack. The deepest rule allowed
// reads, writes itself as it was written and reads back.
TEST_F(QsRuleTest, NestingIsBoundedWhenRead)
{
    const QString tooDeep = QStringLiteral("文件已损坏：规则的层次超过%1层").arg(MaxRuleDepth);
    const struct
    {
        const char *label;
        int depth;
        bool read;
    } rows[] = {
        {"the deepest rule allowed", MaxRuleDepth, true},
        {"one level more", MaxRuleDepth + 1, false},
        {"a hostile file", 25000, false},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.label);
        const QByteArray text = NestedRuleText(row.depth);
        TQsRule fromText;
        const TQsSaxLoadResult result = ReadRuleText(text, fromText);
        if (row.read) {
            ASSERT_TRUE(result.Ok()) << qPrintable(result.ErrorText);
            EXPECT_EQ(RuleDepth(fromText), row.depth);
            EXPECT_EQ(RuleText(fromText), text);
            // The top level lacks its condition C1, so even the deepest rule allowed decides
            // nothing here.
            EXPECT_EQ(Decided(fromText, {}), std::nullopt);
        } else {
            EXPECT_EQ(result.Code, slStopped);
            // Compared by its beginning, which leaves room for further details after the message.
            EXPECT_TRUE(result.ErrorText.startsWith(tooDeep)) << qPrintable(result.ErrorText);
        }

        QDomDocument document;
        // The same text is put under a root element, because the settings form expects the rule as
        // a child of the document's root. The parsing itself has to succeed at every depth, so
        // that the refusal below is the rule's own.
        ASSERT_TRUE(document.setContent("<TLSTRULE>" + text + "</TLSTRULE>"));
        TQsRule fromDocument;
        const QString raised =
            RaisedMessage([&] { fromDocument.ReadFromXMLSysNode(document.documentElement().firstChildElement()); });
        if (row.read) {
            // RaisedMessage gives this fixed text when the call raises nothing, so a success is
            // compared like any other message.
            EXPECT_EQ(raised, QStringLiteral("(nothing raised)"));
            EXPECT_EQ(RuleDepth(fromDocument), row.depth);
            // Both forms must lead to the same tree, not merely to trees of equal depth.
            EXPECT_TRUE(fromDocument.Equals(&fromText));
        } else {
            EXPECT_TRUE(raised.startsWith(tooDeep)) << qPrintable(raised);
        }
    }
}
