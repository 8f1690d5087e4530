/*
 * Checks that a list of rounding rules gives the right digits for a field, a class name and a
 * unit, and that the rules survive being stored as a settings file in GBK bytes, stored inside a
 * project document, or copied. FillList builds the reference list of three rules, and
 * ExpectSameList compares a list that was read or copied with another, item by item. Failures
 * arrive in three ways: settings files give a return code and a shown message, setters and stream
 * writing raise, and the project loader reports in its result. Shown messages gather in the
 * fixture's service, so a test that counts them for one load among several clears the service
 * first.
 */
#include "tstQsBusiFixture.h"
#include "tstQsRuleSupport.h"

#include "qsTestSupport.h"
#include "unGbkCodec.h"
#include "unMessageService.h"
#include "unQsError.h"
#include "unQsPrecisionlist.h"
#include "unQsRuleBranch.h"
#include "unQsSAXHandler.h"

#include <QBuffer>
#include <QFile>
#include <QTemporaryDir>

#include <functional>

#include <gtest/gtest.h>

using namespace RuleTest;

namespace {

// The failed-load test expects a carriage return straight after this sentence, with the path and
// the details following.
const QString kReadError = QStringLiteral("读取精度文件出错！");
const QString kSaveError = QStringLiteral("保存精度文件出错！");

// "Qty": ClassName
//   TQsSubItem -> UnitName {t: -3, 个: 0, ELSECONDVAL: -4}
//   TQsSubSpec -> UnitName {个: 0}
//   ELSECONDVAL -> UnitName {m: -1}
// "Price": ClassName {TQsSubItem: -1, ELSECONDVAL: -5}
// "Fixed": no branches, value -3 (default -2)
void FillList(TQsPrecisionList &List)
{
    // The order of adding matters: tests reach these rules by index, 0 for Qty, 1 for Price and 2
    // for Fixed.
    TQsPrecisionItem *qty = List.AddItem();
    qty->SetCode(QStringLiteral("Qty"));
    qty->SetName(QStringLiteral("工程量精度"));
    TQsRule &rule = *qty->GetRule();
    TRuleBranch *subItem = rule.AddBranch(QStringLiteral("ClassName"), QStringLiteral("TQsSubItem"));
    AddLeaf(*subItem, QStringLiteral("UnitName"), QStringLiteral("t"), QStringLiteral("-3"), QStringLiteral("-3"));
    AddLeaf(*subItem, QStringLiteral("UnitName"), QStringLiteral("个"), QStringLiteral("0"));
    AddLeaf(*subItem, QStringLiteral("UnitName"), QStringLiteral("ELSECONDVAL"), QStringLiteral("-4"));
    // This level has no ELSECONDVAL unit, so a sub-spec with unit t ends without digits, while a
    // TQsSubItem with unit m3 falls to -4.
    TRuleBranch *subSpec = rule.AddBranch(QStringLiteral("ClassName"), QStringLiteral("TQsSubSpec"));
    AddLeaf(*subSpec, QStringLiteral("UnitName"), QStringLiteral("个"), QStringLiteral("0"));
    // Catches class names without a branch of their own. TTestNode lands here and still gets no
    // digits for unit m, because the unit is no condition for that class.
    TRuleBranch *other = rule.AddBranch(QStringLiteral("ClassName"), QStringLiteral("ELSECONDVAL"));
    AddLeaf(*other, QStringLiteral("UnitName"), QStringLiteral("m"), QStringLiteral("-1"));

    TQsPrecisionItem *price = List.AddItem();
    price->SetCode(QStringLiteral("Price"));
    // The angle brackets make the writer escape them, so a round trip of the name tests that as
    // well.
    price->SetName(QStringLiteral("单价 <元>"));
    AddLeaf(*price->GetRule(), QStringLiteral("ClassName"), QStringLiteral("TQsSubItem"), QStringLiteral("-1"));
    AddLeaf(*price->GetRule(), QStringLiteral("ClassName"), QStringLiteral("ELSECONDVAL"), QStringLiteral("-5"));

    TQsPrecisionItem *fixed = List.AddItem();
    fixed->SetCode(QStringLiteral("Fixed"));
    // The second character lies beyond the basic plane and outside GBK: the settings file has to
    // write it as a numeric reference, the UTF-8 project document as itself.
    fixed->SetName(QStringLiteral("固定 𠀀"));
    // Value and default differ on purpose, so a reader or writer that swapped them would be
    // noticed; the project form puts the default first, as -2|-3.
    fixed->GetRule()->SetValue(QStringLiteral("-3"));
    fixed->GetRule()->SetDefValue(QStringLiteral("-2"));
}

// Argument order matters only for the wording of failures and for the whole-number check, which
// looks at the first list alone.
void ExpectSameList(const TQsPrecisionList &Loaded, const TQsPrecisionList &Saved)
{
    // A fatal failure here leaves this helper but not the calling test. It also keeps the loop
    // from indexing a shorter list, where GetItem gives null.
    ASSERT_EQ(Loaded.Count(), Saved.Count());
    for (int i = 0; i < Saved.Count(); ++i) {
        SCOPED_TRACE(i);
        const TQsPrecisionItem *loaded = Loaded.GetItem(i);
        const TQsPrecisionItem *saved = Saved.GetItem(i);
        EXPECT_EQ(loaded->GetCode(), saved->GetCode());
        EXPECT_EQ(loaded->GetName(), saved->GetName());
        EXPECT_TRUE(loaded->GetRule()->Equals(saved->GetRule()));
        // A rule without branches, such as Fixed, holds its digits on the rule itself, so its own
        // value and default are compared besides the branches.
        EXPECT_EQ(loaded->GetRule()->GetValue(), saved->GetRule()->GetValue());
        EXPECT_EQ(loaded->GetRule()->GetDefValue(), saved->GetRule()->GetDefValue());
        // Checked on its own because equal texts would not show that the whole-number property was
        // lost in loading or copying.
        EXPECT_TRUE(loaded->GetRule()->WholeNumberValues());
    }
}

// A file that cannot be opened gives the same empty array as an empty file, so a caller must
// establish by other means that the file exists.
QByteArray ReadBytes(const QString &Path)
{
    QFile file(Path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Replaces any earlier content. The file is closed when the function returns, so the bytes are
// flushed before a test loads the path.
void WriteBytes(const QString &Path, const QByteArray &Bytes)
{
    QFile file(Path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(Bytes);
}

// Each test gets a new fixture object, hence an empty message record and a temporary folder of its
// own that is removed afterwards.
class PrecisionTest : public ::testing::Test
{
protected:
    // Runs before the body of each test, so the rule unit is set up before the first list is
    // built.
    void SetUp() override { InitQsRuleBranchUnit(); }

    TScriptedMessageService FMessages;
    QTemporaryDir FDir;
};

} // namespace

// ---- Deciding the digits ----------------------------------------------------------------

TEST_F(PrecisionTest, DigitsByTheItemsConditions)
{
    TQsPrecisionList list;
    FillList(list);
    // Every row asks the same filled list. For example, Qty, TQsSubItem and an empty unit go into
    // the TQsSubItem branch, match neither t nor 个, and take the ELSECONDVAL leaf, -4.
    const struct
    {
        const char *label;
        const char *field;
        const char *className;
        const char *unit;
        int digits;
    } rows[] = {
        {"class and unit match", "Qty", "TQsSubItem", "t", -3},
        {"the field name trimmed, case ignored", "  qty ", "TQsSubItem", "T", -3},
        {"Chinese unit", "Qty", "TQsSubItem", "个", 0},
        {"unit level falls back", "Qty", "TQsSubItem", "m3", -4},
        {"an empty unit is a unit condition too", "Qty", "TQsSubItem", "", -4},
        {"sub-spec", "Qty", "TQsSubSpec", "个", 0},
        {"sub-spec, no unit matches, no fallback", "Qty", "TQsSubSpec", "t", QsNoDigitsRule},
        {"class level falls back, then no unit condition", "Qty", "TTestNode", "m", QsNoDigitsRule},
        {"class level falls back to a leaf", "Price", "TTestNode", "", -5},
        {"rule without branches", "Fixed", "TTestNode", "", -3},
        {"no rule for the field", "Weight", "TQsSubItem", "t", QsNoDigitsRule},
    };
    // Non-fatal checks let the remaining rows run after a failure. The narrow literals hold UTF-8,
    // so 个 has to go through fromUtf8 to match a unit.
    for (const auto &row : rows)
        EXPECT_EQ(list.DecideDigits(QString::fromUtf8(row.field), QString::fromUtf8(row.className),
                                    QString::fromUtf8(row.unit)),
                  row.digits)
            << row.label;
}

TEST_F(PrecisionTest, ItemsOfAProjectAskItsList)
{
    // Here the digits are asked through the items of a project, which must reach the list that the
    // project owns.
    TTestProject project;
    project.Precisions = std::make_unique<TQsPrecisionList>();
    FillList(*project.Precisions);
    TTestNode *node = project.AddNode(QStringLiteral("n1"));
    TTestSpec *spec = node->AddNode<TTestSpec>(QStringLiteral("s1"));

    // Only the class is a condition for them: the first level falls back and the unit
    // level below finds no unit condition.
    EXPECT_EQ(node->GetDigits(QStringLiteral("Qty")), QsNoDigitsRule);
    // Price has no branch for the class of this spec, so it takes the ELSECONDVAL leaf, -5, with
    // no unit level to pass.
    EXPECT_EQ(spec->GetDigits(QStringLiteral("Price")), -5);
    // Without branches the rule answers with its own value, -3, and not with its default, -2. The
    // lower-case name still finds the rule.
    EXPECT_EQ(node->GetDigits(QStringLiteral("fixed")), -3);
    // No item at all is accepted: with no class to match, the lookup ends in the fallback leaf.
    EXPECT_EQ(project.Precisions->GetDigits(nullptr, QStringLiteral("Price")), -5);

    // A leaf left without a value decides nothing, and raises nothing.
    project.Precisions->GetItem(1)->GetRule()->Branch(1)->SetValue(QString());
    // The fallback branch still matches, but its empty value must come out as the no-digits
    // constant and not as 0, which would mean rounding to whole units.
    EXPECT_EQ(node->GetDigits(QStringLiteral("Price")), QsNoDigitsRule);
}

TEST_F(PrecisionTest, DigitsAreWholeNumbers)
{
    TQsPrecisionList list;
    FillList(list);
    TQsRule &rule = *list.GetItem(0)->GetRule();
    // Covers the rule's own value, its default, an existing leaf and a newly added one. 1e2 is
    // refused although it is a number, since digits must be written as a plain integer. The last
    // entry leaves its kg branch behind when the value is refused, under the ELSECONDVAL class,
    // where the final lookup does not go.
    const std::vector<std::pair<std::function<void()>, const char *>> refused = {
        {[&] { rule.SetValue(QStringLiteral("2.5")); }, "2.5"},
        {[&] { rule.SetDefValue(QStringLiteral("a")); }, "a"},
        {[&] { rule.Branch(0)->Child(0)->SetValue(QStringLiteral("1e2")); }, "1e2"},
        {[&] { rule.Branch(2)->AddBranch(QStringLiteral("UnitName"), QStringLiteral("kg"))->SetValue(QStringLiteral("二")); },
         "二"},
    };
    for (const auto &[set, text] : refused)
        EXPECT_EQ(RaisedMessage(set), QStringLiteral("规则值必须是整数：“%1”").arg(QString::fromUtf8(text)));
    // A refused value must leave the earlier one in place, so the same leaf still decides -3 in
    // the lookup that follows.
    EXPECT_EQ(rule.Branch(0)->Child(0)->GetValue(), QStringLiteral("-3"));
    EXPECT_EQ(list.DecideDigits(QStringLiteral("Qty"), QStringLiteral("TQsSubItem"), QStringLiteral("t")), -3);
}

// ---- Settings file ----------------------------------------------------------------------

TEST_F(PrecisionTest, FileWrittenAndReadBack)
{
    TQsPrecisionList saved;
    FillList(saved);
    // The Chinese file name makes the round trip cover path handling as well as content.
    const QString path = FDir.filePath(QStringLiteral("工程.prs"));
    ASSERT_EQ(saved.SaveToFile(path), 0);

    // The raw bytes are examined because reading the file back with the matching loader would hide
    // an encoding error made on both sides.
    const QByteArray bytes = ReadBytes(path);
    EXPECT_TRUE(bytes.startsWith("<?xml version=\"1.0\" encoding=\"GB2312\"?>")) << bytes.left(60).constData();
    EXPECT_TRUE(bytes.contains(ToGbk(QStringLiteral("NAME=\"工程量精度\"")))) << "GBK bytes, as declared";
    // 131072 is hexadecimal 20000, the code point of the second character in the name of Fixed.
    EXPECT_TRUE(bytes.contains("&#131072;")) << "a character GBK lacks stays as a reference";
    // The path with a tilde added must not remain beside the finished file after a successful
    // save.
    EXPECT_FALSE(QFile::exists(path + u'~'));

    TQsPrecisionList loaded;
    ASSERT_EQ(loaded.LoadFromFile(path), 0);
    // Compared before the second load, so that a fault in reading and a fault in replacing the old
    // content fail at different checks.
    ExpectSameList(loaded, saved);

    // Loading replaces what the list held; saving again gives the same file.
    ASSERT_EQ(loaded.LoadFromFile(path), 0);
    EXPECT_EQ(loaded.Count(), saved.Count());
    const QString again = FDir.filePath(QStringLiteral("again.pbf"));
    ASSERT_EQ(loaded.SaveToFile(again), 0);
    // Equal bytes also catch differences in layout or order that a comparison of the rules would
    // miss.
    EXPECT_EQ(ReadBytes(again), bytes);
    EXPECT_TRUE(FMessages.Shown().isEmpty()) << qPrintable(FMessages.Texts().join(u'\n'));
}

TEST_F(PrecisionTest, DamagedFileLeavesTheListAsItWas)
{
    const auto document = [](const char *body) {
        return ToGbk(QStringLiteral("<?xml version=\"1.0\" encoding=\"GB2312\"?>\n") + QString::fromUtf8(body));
    };
    // The rows fail at different depths: no file, no well-formed XML, a wrong root element, and
    // well-formed XML whose second DECIDE names another condition than the first on its level.
    const struct
    {
        const char *label;
        QByteArray bytes; // empty: no file at all
        QStringList details;
    } rows[] = {
        {"missing file", QByteArray(), {QStringLiteral("不存在")}},
        {"broken XML",
         document("<TLSTRULE>\n<RULE CODE=\"Qty\" NAME=\"工程量\">\n<DECIDE CONDNAME=\"\" DEFARATE=\"-2\">-2</DECIDE>\n</TLSTRULE>"),
         {QStringLiteral("XML格式有误"), QStringLiteral("错误位置: 第5行")}},
        {"another kind of file", document("<USERGRIDDEFINE/>"), {QStringLiteral("不是精度文件")}},
        {"a level of two conditions",
         document("<TLSTRULE><RULE CODE=\"Qty\" NAME=\"工程量\">\n<DECIDE CONDNAME=\"ClassName\"><CONDVAL VAL=\"a\"/></DECIDE>\n"
                  "<DECIDE CONDNAME=\"UnitName\"><CONDVAL VAL=\"t\"/></DECIDE></RULE></TLSTRULE>"),
         {QStringLiteral("“UnitName”与本层的条件不同"), QStringLiteral("错误位置: 第4行")}},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.label);
        const QString path = FDir.filePath(QStringLiteral("坏文件.prs"));
        // The same path serves every row, so an earlier file has to go before the missing-file
        // case can be tried, wherever that row stands.
        QFile::remove(path);
        if (!row.bytes.isEmpty())
            WriteBytes(path, row.bytes);

        // Filled before the load, so that a reader which emptied the list or added rules before
        // finding the damage would be caught below.
        TQsPrecisionList list;
        FillList(list);
        FMessages.Clear();
        EXPECT_EQ(list.LoadFromFile(path), 1);
        // One failure must show one message, however many details it carries. Fatal, because the
        // next lines read the front of the list.
        ASSERT_EQ(FMessages.Shown().size(), 1);
        EXPECT_EQ(FMessages.Shown().front().Kind, TMsgKind::Information);
        const QString text = FMessages.Shown().front().Text;
        EXPECT_TRUE(text.startsWith(kReadError + u'\r')) << qPrintable(text);
        EXPECT_TRUE(text.contains(path)) << qPrintable(text);
        for (const QString &detail : row.details)
            EXPECT_TRUE(text.contains(detail)) << qPrintable(text);

        // Built afresh, because the list under test was itself the target of the failed load and
        // cannot serve as its own reference.
        TQsPrecisionList expected;
        FillList(expected);
        ExpectSameList(list, expected);
    }
}

// One value that is no rounding position costs that value, not the file: a whole number
// outside the range reads as its nearest bound, any other text as no value, one message
// names them, and the rest of the rules read as they stand.
TEST_F(PrecisionTest, ValuesOutsideTheRangeReadAsTheNearestBoundWithOneMessage)
{
    // 11 and -11 lie just beyond the bounds 10 and -10. Text that is no integer has no nearest
    // bound, so 二 and 2.5 both read as an empty value.
    const struct
    {
        const char *Stored;
        const char *Read; // "" for no value
        const char *Note;
    } rows[] = {{"11", "10", "“工程量精度”的精度值11超出范围，读作10"},
                {"-11", "-10", "“工程量精度”的精度值-11超出范围，读作-10"},
                {"99", "10", "“工程量精度”的精度值99超出范围，读作10"},
                {"二", "", "“工程量精度”的精度值“二”不是整数，已去掉"},
                {"2.5", "", "“工程量精度”的精度值“2.5”不是整数，已去掉"}};
    // Loaded unchanged, it supplies the expected digits for the units whose values the test does
    // not touch.
    TQsPrecisionList shipped;
    ASSERT_EQ(shipped.LoadFromFile(QsTest::ProgramDataPath(QStringLiteral("系统数据/Precision.prs"))), 0);
    const QString shippedText = FromGbk(ReadBytes(QsTest::ProgramDataPath(QStringLiteral("系统数据/Precision.prs"))));
    for (const auto &row : rows) {
        SCOPED_TRACE(row.Stored);
        // The shipped file with the value for 樘 and the default of t changed by hand.
        QString text = shippedText;
        const QString door = QStringLiteral("<CONDVAL VAL=\"樘\">\n      <DECIDE CONDNAME=\"\" DEFARATE=\"0\">0</DECIDE>");
        const QString ton = QStringLiteral("<CONDVAL VAL=\"t\">\n      <DECIDE CONDNAME=\"\" DEFARATE=\"-3\">");
        // Both fragments include the line break and the indentation of the shipped file. If its
        // layout changed, the replacements would do nothing, so the test stops here instead.
        ASSERT_TRUE(text.contains(door) && text.contains(ton));
        // Each occurrence is replaced. With 樘 found under two classes, and the default of t as
        // well, one stored text produces the four notes counted below.
        text.replace(door, QStringLiteral("<CONDVAL VAL=\"樘\">\n      <DECIDE CONDNAME=\"\" DEFARATE=\"0\">%1</DECIDE>")
                               .arg(QString::fromUtf8(row.Stored)));
        // Only the default of t changes; its value stays, which is why t must still decide the
        // same digits as in the shipped list.
        text.replace(ton, QStringLiteral("<CONDVAL VAL=\"t\">\n      <DECIDE CONDNAME=\"\" DEFARATE=\"%1\">")
                              .arg(QString::fromUtf8(row.Stored)));
        // A file name with "%1" in it is named as it stands.
        const QString path = FDir.filePath(QStringLiteral("Precision%1.prs"));
        WriteBytes(path, ToGbk(text));

        TQsPrecisionList list;
        FMessages.Clear();
        // Values that had to be corrected do not make the load fail: the code is 0 and LoadFailed
        // stays false, although a message was shown.
        ASSERT_EQ(list.LoadFromFile(path), 0);
        EXPECT_FALSE(list.LoadFailed());
        ASSERT_EQ(FMessages.Shown().size(), 1);
        const QString message = FMessages.Shown().front().Text;
        EXPECT_TRUE(message.contains(path)) << qPrintable(message);
        // The value and the default, each under the rows and the sub-specs.
        EXPECT_EQ(message.count(QString::fromUtf8(row.Note)), 4) << qPrintable(message);

        // The value changed and nothing else: 樘 falls to the other units' hundredths
        // when it has no value.
        const int door0 = *row.Read ? QString::fromUtf8(row.Read).toInt() : -2;
        EXPECT_EQ(list.DecideDigits(QStringLiteral("Qty"), QStringLiteral("TQsSubItem"), QStringLiteral("樘")), door0);
        // t is included on purpose: a default out of range must not affect a leaf that has a
        // value.
        for (const char *unit : {"t", "个", "m2", "m3", "m"})
            EXPECT_EQ(list.DecideDigits(QStringLiteral("Qty"), QStringLiteral("TQsSubItem"), QString::fromUtf8(unit)),
                      shipped.DecideDigits(QStringLiteral("Qty"), QStringLiteral("TQsSubItem"), QString::fromUtf8(unit)))
                << unit;
        // Follows the first class and its first unit to the leaf whose default was changed, so it
        // relies on the order of branches in the shipped file. For a stored 99 it expects 10, for
        // 二 an empty text.
        EXPECT_EQ(list.GetItem(0)->GetRule()->GetBranch(0)->GetBranch(0)->GetDefValue(), QString::fromUtf8(row.Read));
        EXPECT_TRUE(list.GetItem(0)->GetRule()->WholeNumberValues());

        // Saved again, it reads without a word.
        const QString again = FDir.filePath(QStringLiteral("again.prs"));
        // The save writes the corrected values, so the second load finds nothing to report. The
        // message record is cleared in between to keep the first load's message out of the count.
        ASSERT_EQ(list.SaveToFile(again), 0);
        TQsPrecisionList reread;
        FMessages.Clear();
        ASSERT_EQ(reread.LoadFromFile(again), 0);
        EXPECT_TRUE(FMessages.Shown().isEmpty()) << qPrintable(FMessages.Texts().join(u'\n'));
        ExpectSameList(reread, list);
    }
}

TEST_F(PrecisionTest, FailedSaveIsReported)
{
    TQsPrecisionList list;
    FillList(list);
    // The parent folder does not exist, so opening the file for writing fails.
    const QString path = FDir.filePath(QStringLiteral("无此文件夹/p.prs"));
    EXPECT_EQ(list.SaveToFile(path), 1);
    ASSERT_EQ(FMessages.Shown().size(), 1);
    EXPECT_TRUE(FMessages.Shown().front().Text.startsWith(kSaveError)) << qPrintable(FMessages.Texts().join(u'\n'));
    // A failed save must leave no file behind that a later load could take for a settings file.
    EXPECT_FALSE(QFile::exists(path));
}

// Ties the rules to the data shipped with the program: a deliberate change to that file's digits
// needs the same change in this table.
TEST_F(PrecisionTest, ShippedSystemFile)
{
    TQsPrecisionList list;
    const QString path = QsTest::ProgramDataPath(QStringLiteral("系统数据/Precision.prs"));
    ASSERT_EQ(list.LoadFromFile(path), 0) << qPrintable(FMessages.Texts().join(u'\n'));
    // Without a Qty rule each lookup below would give the no-digits constant, so the test stops
    // here with the clearer cause.
    ASSERT_NE(list.FindByCode(QStringLiteral("Qty")), nullptr);
    const struct
    {
        const char *className;
        const char *unit;
        int digits;
    } rows[] = {
        {"TQsSubItem", "t", -3}, {"TQsSubItem", "m3", -2}, {"TQsSubItem", "个", 0},
        {"TQsSubSpec", "t", -3}, {"TQsSubSpec", "kg", -2}, {"TTestNode", "", -2},
    };
    for (const auto &row : rows)
        EXPECT_EQ(list.DecideDigits(QStringLiteral("Qty"), QString::fromUtf8(row.className), QString::fromUtf8(row.unit)),
                  row.digits)
            << row.className << " " << row.unit;

    // What the program writes of it reads back as the same rules.
    const QString copy = FDir.filePath(QStringLiteral("Precision.prs"));
    ASSERT_EQ(list.SaveToFile(copy), 0);
    TQsPrecisionList reread;
    ASSERT_EQ(reread.LoadFromFile(copy), 0);
    ExpectSameList(reread, list);
}

// ---- Copies -----------------------------------------------------------------------------

TEST_F(PrecisionTest, AssignCopiesEveryRule)
{
    TQsPrecisionList source;
    FillList(source);
    TQsPrecisionList copy;
    // This extra item must be gone after Assign. Were the rules appended instead, the list would
    // hold four items and fail the comparison of counts.
    copy.AddItem()->SetCode(QStringLiteral("old"));
    copy.Assign(&source);
    ExpectSameList(copy, source);

    // Changing the copy shows that its rules and branches are its own: if they were shared, the
    // source would now decide -1 for t and no longer find Fixed.
    copy.GetItem(0)->GetRule()->Branch(0)->Child(0)->SetValue(QStringLiteral("-1"));
    copy.GetItem(2)->SetCode(QStringLiteral("Other"));
    EXPECT_EQ(source.DecideDigits(QStringLiteral("Qty"), QStringLiteral("TQsSubItem"), QStringLiteral("t")), -3);
    EXPECT_NE(source.FindByCode(QStringLiteral("Fixed")), nullptr);
    EXPECT_EQ(copy.GetItem(2)->GetRule()->GetCode(), QStringLiteral("Other")) << "the rule's code follows the item's";

    // Assigning a list to itself must not clear it before reading from it; all three rules have to
    // remain.
    copy.Assign(&copy);
    EXPECT_EQ(copy.Count(), 3);
    // Index 3 is the first past the end and -1 the last before the start. Both give null, and
    // callers may rely on that.
    EXPECT_EQ(copy.GetItem(3), nullptr);
    EXPECT_EQ(copy.GetItem(-1), nullptr);
}

// ---- Project-file form ------------------------------------------------------------------

TEST_F(PrecisionTest, ProjectFormWrittenAndReadBack)
{
    TTestProject saved;
    saved.AddNode(QStringLiteral("n1"));
    saved.Precisions = std::make_unique<TQsPrecisionList>();
    FillList(*saved.Precisions);
    // Has neither branches nor a value, so it must be written with no DECIDE at all and still come
    // back as a fourth rule.
    TQsPrecisionItem *empty = saved.Precisions->AddItem();
    empty->SetCode(QStringLiteral("Empty"));
    empty->SetName(QStringLiteral("空"));

    const QByteArray document = SaveTestDocument(saved);
    const QString text = QString::fromUtf8(document);
    // The project form has no line breaks or indentation between its tags, unlike the settings
    // file, so this text has to match exactly.
    EXPECT_TRUE(text.contains(QStringLiteral("<TQsPrecisionList><RULE CODE=\"Qty\" NAME=\"工程量精度\">"
                                             "<DECIDE CONDNAME=\"ClassName\"><CONDVAL VAL=\"TQsSubItem\">")))
        << qPrintable(text);
    // A rule without branches packs both numbers into the element text, default before value:
    // -2|-3 means value -3.
    EXPECT_TRUE(text.contains(QStringLiteral("<RULE CODE=\"Fixed\" NAME=\"固定 𠀀\"><DECIDE CONDNAME=\"\">-2|-3</DECIDE></RULE>")))
        << qPrintable(text);
    EXPECT_TRUE(text.contains(QStringLiteral("<RULE CODE=\"Empty\" NAME=\"空\"></RULE></TQsPrecisionList>")))
        << qPrintable(text);
    EXPECT_FALSE(text.contains(QStringLiteral("LX="))) << "the project form has no LX";

    TTestProject loaded;
    const TQsSaxLoadResult result = SaxLoadDocument(document, &loaded);
    ASSERT_TRUE(result.Ok()) << qPrintable(result.ErrorText);
    EXPECT_TRUE(FMessages.Shown().isEmpty()) << qPrintable(FMessages.Texts().join(u'\n'));
    ASSERT_TRUE(loaded.Precisions);
    ExpectSameList(*loaded.Precisions, *saved.Precisions);
    // Asks through the loaded node, which shows that the list is attached to the project and not
    // merely readable.
    EXPECT_EQ(loaded.Node(0)->GetDigits(QStringLiteral("Price")), -5);
    EXPECT_EQ(loaded.Node(0)->GetDigits(QStringLiteral("Fixed")), -3);

    // Written again, the document is the same.
    EXPECT_EQ(SaveTestDocument(loaded), document);
}

TEST_F(PrecisionTest, ProjectFormOfOlderFilesAndDamagedOnes)
{
    // Mixes lower-case tags, an unknown OTHER element between two rules, and a rule without
    // content. The expected count of 2 means that OTHER is passed over without ending the list.
    const QByteArray older = "<TESTDOC><PROJECT ID=\"1\" NM=\"p\" MX=\"1\"><Node/>"
                             "<tqsprecisionlist><RULE CODE=\"Qty\" NAME=\"q\"></RULE>"
                             "<OTHER/><rule CODE=\"P\" NAME=\"p\"><DECIDE CONDNAME=\"ClassName\">"
                             "<CONDVAL VAL=\"ELSECONDVAL\"><DECIDE CONDNAME=\"\" DEFARATE=\"-1\">-1</DECIDE></CONDVAL>"
                             "</DECIDE></rule></tqsprecisionlist></PROJECT></TESTDOC>";
    TTestProject project;
    const TQsSaxLoadResult result = SaxLoadDocument(older, &project);
    ASSERT_TRUE(result.Ok()) << qPrintable(result.ErrorText);
    ASSERT_EQ(project.Precisions->Count(), 2);
    const TQsPrecisionItem *qty = project.Precisions->GetItem(0);
    EXPECT_EQ(qty->GetRule()->BranchCount(), 0);
    // An empty rule element gives a rule with no value, not one with 0.
    EXPECT_EQ(qty->GetRule()->GetValue(), QString());
    EXPECT_EQ(project.Precisions->GetItem(1)->GetRule()->GetCode(), QStringLiteral("P"));
    EXPECT_EQ(project.Precisions->DecideDigits(QStringLiteral("P"), QStringLiteral("TTestNode"), QString()), -1);

    // Each row breaks one thing. In x|-2 the default is the faulty half, since it stands before
    // the bar, and the message quotes that half alone.
    const struct
    {
        const char *label;
        const char *rules;
        const char *message;
    } damaged[] = {
        {"digits that are no whole number",
         "<RULE CODE=\"Qty\" NAME=\"q\"><DECIDE CONDNAME=\"ClassName\"><CONDVAL VAL=\"X\">"
         "<DECIDE CONDNAME=\"\" DEFARATE=\"-1\">1.5</DECIDE></CONDVAL></DECIDE></RULE>",
         "规则值必须是整数：“1.5”"},
        {"a default that is no whole number", "<RULE CODE=\"Qty\" NAME=\"q\"><DECIDE CONDNAME=\"\">x|-2</DECIDE></RULE>",
         "规则值必须是整数：“x”"},
        {"a rule without its code", "<RULE NAME=\"q\"></RULE>", "缺少属性\"CODE\""},
        {"a DECIDE without its condition name", "<RULE CODE=\"Qty\" NAME=\"q\"><DECIDE/></RULE>", "缺少属性\"CONDNAME\""},
    };
    for (const auto &row : damaged) {
        SCOPED_TRACE(row.label);
        TTestProject target;
        const QByteArray document = QByteArray("<TESTDOC><PROJECT ID=\"1\" NM=\"p\" MX=\"1\"><Node/><TQsPrecisionList>") +
                                    row.rules + "</TQsPrecisionList></PROJECT></TESTDOC>";
        const TQsSaxLoadResult loaded = SaxLoadDocument(document, &target);
        // In the project form such damage stops the whole load. This is stricter than the settings
        // file, where a value that is no integer costs only that value.
        EXPECT_EQ(loaded.Code, slStopped);
        EXPECT_TRUE(loaded.ErrorText.contains(QString::fromUtf8(row.message))) << qPrintable(loaded.ErrorText);
    }
}

// A project holding digits outside the range reads each as its nearest bound, never as a
// number wrapped into eight bits.
TEST_F(PrecisionTest, ProjectFormReadsDigitsOutsideTheRangeAsTheNearestBound)
{
    // Cut to eight signed bits, 256 would become 0 and -254 would become 2, both believable digits
    // inside the range. The rows with 10 and -10 fix the bounds themselves as allowed.
    const struct
    {
        const char *Stored;
        int Digits;
    } rows[] = {{"127", 10}, {"256", 10}, {"11", 10}, {"10", 10}, {"-10", -10}, {"-11", -10}, {"-254", -10}, {"0", 0}};
    for (const auto &row : rows) {
        SCOPED_TRACE(row.Stored);
        // Puts the stored number in both project forms: as attribute and text of a leaf under Qty,
        // and as a default and value pair under Fixed.
        const QByteArray document = QByteArray("<TESTDOC><PROJECT ID=\"1\" NM=\"p\" MX=\"1\"><Node/><TQsPrecisionList>"
                                               "<RULE CODE=\"Qty\" NAME=\"q\"><DECIDE CONDNAME=\"ClassName\">"
                                               "<CONDVAL VAL=\"ELSECONDVAL\"><DECIDE CONDNAME=\"\" DEFARATE=\"") +
                                    row.Stored + "\">" + row.Stored +
                                    "</DECIDE></CONDVAL></DECIDE></RULE>"
                                    "<RULE CODE=\"Fixed\" NAME=\"f\"><DECIDE CONDNAME=\"\">" +
                                    row.Stored + '|' + row.Stored + "</DECIDE></RULE></TQsPrecisionList></PROJECT></TESTDOC>";
        TTestProject project;
        const TQsSaxLoadResult result = SaxLoadDocument(document, &project);
        ASSERT_TRUE(result.Ok()) << qPrintable(result.ErrorText);
        ASSERT_TRUE(project.Precisions);
        EXPECT_EQ(project.Precisions->DecideDigits(QStringLiteral("Qty"), QStringLiteral("TTestNode"), QString()), row.Digits);
        EXPECT_EQ(project.Precisions->DecideDigits(QStringLiteral("Fixed"), QStringLiteral("TTestNode"), QString()), row.Digits);
        // The rules hold the bound, as the dialogs show it and the next save writes it.
        const TRuleBranch *leaf = project.Precisions->GetItem(0)->GetRule()->GetBranch(0);
        // The stored text must be corrected too, not just the digits decided from it, or the next
        // save would write the old number again.
        EXPECT_EQ(leaf->GetValue(), QString::number(row.Digits));
        EXPECT_EQ(leaf->GetDefValue(), QString::number(row.Digits));
        EXPECT_EQ(project.Precisions->GetItem(1)->GetRule()->GetValue(), QString::number(row.Digits));
    }
}

// Two failures at different points give different messages: one when the first write fails, one
// when a rule fails after the list has begun.
TEST_F(PrecisionTest, ProjectFormWriteFailureNamesTheList)
{
    TQsPrecisionList list;
    FillList(list);
    // Opened for reading only, the buffer refuses even the first write.
    QBuffer readOnly;
    readOnly.open(QIODevice::ReadOnly);
    EXPECT_EQ(RaisedMessage([&] { list.SaveToStream(&readOnly); }),
              QStringLiteral("保存时发生异常,请检查系统盘磁盘空间是否足够!"));

    // The list's ">" went through; the first RULE fails.
    class TAfterFirstByte : public QBuffer
    {
    protected:
        qint64 writeData(const char *Data, qint64 Length) override
        {
            // The first byte passes, as position 0 plus length 1 is not above 1. Any later write
            // of at least one byte starts at position 1, exceeds the limit and returns -1, the
            // error value of a Qt device.
            return pos() + Length > 1 ? -1 : QBuffer::writeData(Data, Length);
        }
    } device;
    device.open(QIODevice::WriteOnly);
    EXPECT_EQ(RaisedMessage([&] { list.SaveToStream(&device); }),
              QStringLiteral("TQsPrecisionList: TLmRuleList Write TLMRULE Error!"));
    // Just the one byte arrived, which proves that the failure came from the first rule and that
    // nothing of it was written.
    EXPECT_EQ(device.data(), QByteArray(">"));
}
