/*
 * Builds small projects in memory and compares, as plain text, what the printing code makes of
 * them: rows of the print views, the variable dictionary, prepared report pages and template
 * paths. A view test adds items, usually runs Recalculate so that quantities exist, gives the view
 * a line width and a data object, then calls Rebuild or StartStream and reads the rows. In the
 * sub-section views rows come in pairs, the notation at an even index and its expression at the
 * next odd one. The module tests go one step further and read the text of prepared pages. The
 * calculators are started once for the whole program, and the globals a test changes are put back
 * afterwards.
 */
#include "duPrint.h"
#include "gloQsConst.h"
#include "tstQsItemTree.h"
#include "unBusiEnvInitial.h"
#include "unEditProps.h"
#include "unGbkCodec.h"
#include "unMessageService.h"
#include "unQsAllPrintDataView.h"
#include "unQsPrintDataNoRemarkView.h"
#include "unQsPrintDataWithRemarkView.h"
#include "unQsPrjSurvey.h"
#include "unQsSummary.h"
#include "qsTestSupport.h"
#include "unPrintDictWriter.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

using namespace QsItemTree;

namespace {

// The calculators as the program starts them, for the whole test program.
class TCalculatorEnvironment : public ::testing::Environment
{
public:
    // Recalculate in the tests below relies on the calculators started here.
    void SetUp() override { StartItemCalculation(); }
    void TearDown() override { FreeBusiUnits(); }
};
// The pointer exists for its initializer, which registers the environment before main runs the
// tests. GoogleTest owns the object and deletes it, so it must not be deleted here.
const auto *const kCalculators = ::testing::AddGlobalTestEnvironment(new TCalculatorEnvironment);

// Gives the field's text, or the result code in angle brackets when the row refuses the field. A
// refusal thus reads "<1>" and can't be mistaken for a field that is empty. Row must implement
// IPropAccess, since the cast's result is used at once.
QString Field(TObject *Row, const char *Name, int *Result = nullptr)
{
    QVariant v;
    const int rc = dynamic_cast<IPropAccess *>(Row)->GetPropValue(QString::fromUtf8(Name), v);
    if (Result)
        *Result = rc;
    return rc == 0 ? v.toString() : QStringLiteral("<%1>").arg(rc);
}

// Notation and expression of every row, "N:" or "E:" before each.
QStringList RowTexts(TBaseDataView &View)
{
    QStringList out;
    for (int i = 0; i < View.GetRowCount(); ++i) {
        // The cast is unchecked, so this helper suits views whose rows are all TQsPrintDataItem.
        // The all-sections view also returns headers and summary lines and can't be read with it.
        auto *row = static_cast<TQsPrintDataItem *>(View.GetRowObject(i));
        out << (i % 2 ? QStringLiteral("E:") + row->GetCalcExpr() : QStringLiteral("N:") + row->GetNotation());
    }
    return out;
}

class PrintRows : public ::testing::Test
{
protected:
    // Project must stay declared before Section, whose initializer adds the sub-section to it.
    TQsProject Project;
    TQsSubSection *Section = AddSection(Project, QStringLiteral("土石方工程"));

    // The flag is a global that one test switches on; resetting it on both sides keeps the
    // expected expressions independent of the order in which tests run.
    void SetUp() override { DispSubSpecSumExpr = false; }
    void TearDown() override { DispSubSpecSumExpr = false; }
};

// 150 pixels hold 24 bytes a line.
TEST_F(PrintRows, FollowItemsAndSubSpecsInOrder)
{
    // Printed operators take two bytes each: the text up to 5.5 is 15 + 4 × 2 = 23 bytes, and a
    // further "×" would make 25, over the 24 allowed. The whole expression is 28 bytes, so the
    // notation is padded to 28 and breaks as 24 and 4. Its value is 13.125 + 160.875 = 174.
    TQsSubItem *a = AddQuota(Section, "A", "1.5*2.5*3.5+4.5*5.5*6.5");
    a->SetNotation("n-a");
    TQsSubItem *b = AddListing(Section, "B", "7");
    AddSubSpec(b, "8*9")->SetNotation("spec");
    // In this mode the item prints its own expression, 7, and the sub-spec follows with a pair of
    // its own.
    b->SetSumMode(SumModeIndependent.toString());
    Recalculate(Project);
    TQsPrintDataWithRemarkView view;
    view.SetLineWidth(150);
    view.SetDataObject(Section);
    ASSERT_EQ(view.Rebuild(), 0);
    // The notation is padded with blanks to the expression's length; a "×" that would be cut
    // moves to the next line.
    EXPECT_EQ(RowTexts(view), QStringList({"N:n-a" + QString(21, ' '), "E:1.5×2.5×3.5＋4.5×5.5", "N:    ", "E:×6.5",
                                           "N: ", "E:7", "N:spec", "E:8×9"}));
    // Quantity, code and the item's own fields only on the first expression row of each.
    EXPECT_EQ(Field(view.GetRowObject(1), "Quantity"), "174");
    // Row 3 is the second line of A's expression. A value here would print the quantity twice for
    // one item.
    EXPECT_EQ(Field(view.GetRowObject(3), "Quantity"), "<1>");
    EXPECT_EQ(Field(view.GetRowObject(1), "ItemName"), "A");
    EXPECT_EQ(Field(view.GetRowObject(0), "ItemName"), "<1>");
    EXPECT_EQ(Field(view.GetRowObject(5), "SumMode"), SumModeIndependent.toString()); // the item answers
    // ExprNotain answers on a notation row too, with the padding still in it, hence the trim.
    EXPECT_EQ(Field(view.GetRowObject(0), "ExprNotain").trimmed(), "n-a");

    // A rebuild frees the rows of the earlier one and keeps the project as it was.
    Project.SetModified(false);
    // At 500 pixels A's 28 bytes fit on one line, leaving one pair each for A, B and the sub-spec:
    // 6 rows instead of 8.
    view.SetLineWidth(500);
    view.Rebuild();
    EXPECT_EQ(view.GetRowCount(), 6);
    EXPECT_FALSE(Project.GetModified());
}

// The rows streamed as the report's preparation reads them, one after the other, are those a
// rebuild makes, in the same order and with the same fields, for every kind of view; only a
// few are held at a time, however long the sub-section.
TEST_F(PrintRows, StreamedRowsAreTheRebuiltRowsAndFewAreHeld)
{
    // Every seventh item is a listing with two sub-specs, and every third has no notation. The
    // growing number in the quota expressions varies where their lines break, so the stream meets
    // records of different lengths.
    for (int i = 0; i < 300; ++i) {
        TQsSubItem *item = i % 7 == 3 ? AddListing(Section, QStringLiteral("清单%1").arg(i), QStringLiteral("%1").arg(i))
                                      : AddQuota(Section, QStringLiteral("定额%1").arg(i),
                                                 QStringLiteral("1.5*2.5*%1+4.5*5.5*6.5*(2+%1)").arg(i + 1));
        item->SetNotation(i % 3 ? QStringLiteral("注释%1").arg(i) : QString());
        if (i % 7 == 3) {
            AddSubSpec(item, QStringLiteral("8*%1").arg(i + 1))->SetNotation(QStringLiteral("分项"));
            AddSubSpec(item, QStringLiteral("2.5*3"));
        }
    }
    Recalculate(Project);
    // A refused field enters the line as its code, so two rows agree only if they also refuse the
    // same fields. The last letter adds the show-quantity flag, read from the row itself rather
    // than as a field.
    const auto describe = [](TObject *Row) {
        QString line;
        for (const char *name : {"ExprNotain", "Notation", "CalcExpr", "Quantity", "ItemName", "Units"})
            line += Field(Row, name) + u'|';
        return line + (static_cast<TQsPrintDataItem *>(Row)->GetShowQuantity() ? u'Q' : u'-');
    };
    TQsPrintDataWithRemarkView withRemark;
    TQsPrintDataNoRemarkView noRemark;
    TQsPrintDataWithRemarkView audit;
    audit.SetReportName(QStringLiteral("工程量计算书_审核"));
    // The list's type is spelled out because the three pointers have two different types and the
    // element type could not be deduced from them.
    for (TQsPrintDataView *view : std::initializer_list<TQsPrintDataView *>{&withRemark, &noRemark, &audit}) {
        view->SetLineWidth(150);
        view->SetDataObject(Section);
        ASSERT_EQ(view->Rebuild(), 0);
        QStringList rebuilt;
        for (int i = 0; i < view->GetRowCount(); ++i)
            rebuilt << describe(view->GetRowObject(i));
        // One pair for each of the 300 items would give exactly 600 rows; more proves that wrapped
        // lines or sub-specs are among them.
        ASSERT_GT(rebuilt.size(), 600);

        // Starting the stream drops the rebuilt rows, so their texts had to be collected before
        // this call. The width, data object and report name set earlier still apply.
        view->StartStream();
        EXPECT_EQ(view->GetRowCount(), 0);
        QStringList streamed;
        int mostHeld = 0;
        // The end shows as a null row, since the count is not known beforehand. Indexes are asked
        // for in rising order, because rows left far behind are released.
        for (int i = 0; TObject *row = view->StreamRow(i); ++i) {
            streamed << describe(row);
            // The other row of the record being read is still there.
            if (i % 2)
                EXPECT_NE(view->StreamRow(i - 1), nullptr) << i;
            // Measured after each row: the peak matters here, as a count taken at the end would
            // miss rows held in the middle.
            mostHeld = std::max(mostHeld, view->StreamHeldRows());
        }
        EXPECT_EQ(streamed, rebuilt);
        EXPECT_LT(mostHeld, 100);
        // Rows long left behind are gone; asked for again, none is made.
        EXPECT_EQ(view->StreamRow(0), nullptr);
        // Asking past the end a second time must give null again, not start the stream over.
        EXPECT_EQ(view->StreamRow(int(rebuilt.size())), nullptr);
    }
}

TEST_F(PrintRows, AShortNotationIsPaddedOverEveryExpressionLine)
{
    // About 60 bytes at 24 a line make three lines, so three pairs. The expression is letters and
    // is not recalculated: wrapping works on the text alone.
    TQsSubItem *a = AddQuota(Section, "A", QString(60, 'x').replace(10, 1, "+"));
    a->SetNotation("短");
    TQsPrintDataWithRemarkView view;
    view.SetLineWidth(150);
    view.SetDataObject(Section);
    view.Rebuild();
    ASSERT_EQ(view.GetRowCount(), 6);
    auto *n2 = static_cast<TQsPrintDataItem *>(view.GetRowObject(2));
    auto *n3 = static_cast<TQsPrintDataItem *>(view.GetRowObject(4));
    EXPECT_FALSE(n2->GetNotation().isEmpty());
    // The second notation line must hold blanks and not be empty: the not-empty check before it
    // and this one together tell padding from a missing notation.
    EXPECT_TRUE(n2->GetNotation().trimmed().isEmpty());
    EXPECT_TRUE(n3->GetNotation().trimmed().isEmpty());
}

TEST_F(PrintRows, AnAuditReportPrintsEachItemOnOneLinePairWithTheWholeExpression)
{
    AddQuota(Section, "A", QString(60, '1'));
    TQsPrintDataWithRemarkView view;
    view.SetLineWidth(150);
    view.SetDataObject(Section);
    // The audit form is recognized from the report name, here with its bracketed folder in front.
    // The name may be set after the data object, since it takes effect at the next Rebuild.
    view.SetReportName(QStringLiteral("【计算书】工程量计算书_审核"));
    view.Rebuild();
    ASSERT_EQ(view.GetRowCount(), 2);
    // The one line pair holds the whole expression (three wrapped lines), so that what is
    // printed agrees with the quantity; the notation has no blank padding lines.
    auto *expr = static_cast<TQsPrintDataItem *>(view.GetRowObject(1));
    // 60 digits break as 24, 24 and 12, so the single row holds two line breaks. Removing them
    // must give back every digit.
    EXPECT_EQ(expr->GetCalcExpr().count(u'\n'), 2);
    EXPECT_EQ(expr->GetCalcExpr().remove(u'\n'), QString(60, '1'));
    EXPECT_TRUE(static_cast<TQsPrintDataItem *>(view.GetRowObject(0))->GetNotation().isEmpty());
    view.SetReportName(QStringLiteral("【计算书】工程量计算书"));
    view.Rebuild();
    // The same view without the audit ending returns to three pairs, so no audit state is left
    // over from the earlier rebuild.
    EXPECT_EQ(view.GetRowCount(), 6);
}

TEST_F(PrintRows, ASummedItemPrintsItsQuantityUnlessSumExpressionsAreShown)
{
    TQsSubItem *a = AddListing(Section, "A");
    AddSubSpec(a, "10");
    AddSubSpec(a, "2.5");
    // In this mode the item's quantity is the sum of its sub-specs, 10 + 2.5 = 12.5, and that
    // number stands in for the expression while the flag is off.
    a->SetSumMode(SumModeSummed.toString());
    Recalculate(Project);
    TQsPrintDataNoRemarkView view;
    view.SetLineWidth(330);
    view.SetDataObject(Section);
    view.Rebuild();
    EXPECT_EQ(static_cast<TQsPrintDataItem *>(view.GetRowObject(1))->GetCalcExpr(), "12.5");
    // The flag is taken up when rows are built, so changing it needs another Rebuild before the
    // row shows the sum as an expression.
    DispSubSpecSumExpr = true;
    view.Rebuild();
    EXPECT_EQ(static_cast<TQsPrintDataItem *>(view.GetRowObject(1))->GetCalcExpr(), "10＋2.5");
}

// A row's fields by a name resolved once are what the row's properties give by that name,
// on the row that carries the item's fields and on the one that does not, in any case and
// with blanks around the name.
TEST_F(PrintRows, FieldsByAResolvedNameAreWhatTheRowsPropertiesGive)
{
    TQsSubItem *a = AddQuota(Section, "挖土方", "1.5*2+[注]3");
    a->SetItemCode("A1-1");
    a->SetUnits("m3");
    a->SetSection("J-1");
    a->SetQuota("A1-1|人工挖土方");
    a->SetNotation("基础");
    Recalculate(Project);
    TQsPrintDataWithRemarkView view;
    view.SetLineWidth(150);
    view.SetDataObject(Section);
    view.Rebuild();
    ASSERT_EQ(view.GetRowCount(), 2);
    // The names mix upper and lower case, and some carry blanks, on purpose. The resolved path
    // gets them trimmed, while GetPropValue further down gets them as written and has to cope by
    // itself.
    const char *const properties[] = {"IndexCode", "ItemCode", " itemname", "UNITS ", "Section", "Quota", "QuotaCode",
                                      "quotaname"};
    for (int r = 0; r < 2; ++r) {
        const auto *row = static_cast<const TQsPrintDataItem *>(view.GetRowObject(r));
        for (const char *name : properties) {
            SCOPED_TRACE(testing::Message() << "row " << r << " " << name);
            const QString trimmed = QString::fromUtf8(name).trimmed();
            QVariant fast, plain;
            const int fastResult = row->FieldValue(TQsPrintDataItem::FieldOfName(trimmed), trimmed, fast);
            // Guards the comparison: a name that fell to pfOther would not test the resolved path
            // at all.
            EXPECT_NE(TQsPrintDataItem::FieldOfName(trimmed), TQsPrintDataItem::pfOther);
            // The plain way: the row's property table, on the row that shows the item.
            const int plainResult = row->GetIsShowPropertites() ? ReadPropValue(row, trimmed, plain) : 1;
            // On the notation row the plain result is 1 and the plain value stays an invalid
            // QVariant. The resolved path must refuse in the same way and leave its value
            // untouched.
            EXPECT_EQ(fastResult, plainResult);
            EXPECT_EQ(fast, plain);
            QVariant byName;
            EXPECT_EQ(row->GetPropValue(QString::fromUtf8(name), byName), plainResult);
            EXPECT_EQ(byName, plain);
        }
    }
    // A known name with more letters behind it must not match: ItemNameEx is not ItemName.
    EXPECT_EQ(TQsPrintDataItem::FieldOfName(QStringLiteral("ItemNameEx")), TQsPrintDataItem::pfOther);
    EXPECT_EQ(Field(view.GetRowObject(1), "ItemCode"), "A1-1");
    EXPECT_EQ(Field(view.GetRowObject(1), "QuotaName"), "人工挖土方");
    EXPECT_EQ(Field(view.GetRowObject(0), "ItemCode"), "<1>");
}

// With no room for even one character the wrapping must still end, and the item keeps its pair so
// that the even and odd rows stay in step.
TEST_F(PrintRows, WidthZeroGivesOneEmptyPairPerItem)
{
    AddQuota(Section, "A", "1+2")->SetNotation("n");
    TQsPrintDataWithRemarkView view;
    view.SetLineWidth(0);
    view.SetDataObject(Section);
    view.Rebuild();
    EXPECT_EQ(RowTexts(view), QStringList({"N:", "E:"}));
}

TEST_F(PrintRows, ANoRemarkViewKeepsZeroQuantityItemsSoPairsStayAligned)
{
    AddQuota(Section, "Z", "0");
    AddQuota(Section, "B", "2");
    Recalculate(Project);
    TQsPrintDataNoRemarkView view;
    view.SetLineWidth(330);
    view.SetDataObject(Section);
    view.Rebuild();
    // The notation rows are present but empty in this view. Leaving out the zero item would shift
    // what follows and print B in the wrong place.
    EXPECT_EQ(RowTexts(view), QStringList({"N:", "E:0", "N:", "E:2"}));
}

TEST(PrintRow, QuotaSplitsAtItsFirstBar)
{
    TQsPrintDataItem row;
    // Bars after the first belong to the name, so "A1-1|挖土方|深" gives the code A1-1 and a name that
    // still holds a bar.
    row.SetQuota("A1-1|挖土方|深");
    EXPECT_EQ(row.GetQuotaCode(), "A1-1");
    EXPECT_EQ(row.GetQuotaName(), "挖土方|深");
    // Without a bar the whole text is the name, and the code of the earlier quota must be cleared
    // rather than kept.
    row.SetQuota("挖土方");
    EXPECT_EQ(row.GetQuotaCode(), "");
    EXPECT_EQ(row.GetQuotaName(), "挖土方");
    row.SetCalcExpr(" 1＋2×3 ");
    EXPECT_EQ(row.GetCalcExpr(), "1＋2×3");
    EXPECT_TRUE(row.GetIsExpr());
    // A row is either an expression or a notation: setting the notation turns it over and empties
    // the expression it held.
    row.SetNotation("n");
    EXPECT_EQ(row.GetCalcExpr(), "");
    EXPECT_FALSE(row.GetIsExpr());
}

// ---- The dictionary ----------------------------------------------------------------------

QByteArray Int(qint32 V)
{
    // A form byte, then the value in four bytes, lowest first: Int(3) is 4, 3, 0, 0, 0. The cast
    // to unsigned keeps the shifts well defined for negative values.
    QByteArray b(1, char(4));
    for (int i = 0; i < 4; ++i)
        b.append(char(quint32(V) >> (8 * i) & 0xff));
    return b;
}

QByteArray Utf8(const QString &S)
{
    // The length counts encoded bytes, not characters: "分部" is 2 characters but 6 bytes. Taking
    // mid(1) of Int drops its form byte and leaves the bare four-byte length.
    const QByteArray u = S.toUtf8();
    return QByteArray(1, char(20)) + Int(qint32(u.size())).mid(1) + u;
}

QByteArray Ansi(const QString &S)
{
    // The length is a single byte here, so this form suits texts of up to 255 GBK bytes. "项目"
    // takes 4.
    const QByteArray g = ToGbk(S);
    return QByteArray(1, char(6)) + char(g.size()) + g;
}

QByteArray Wide(const QString &S)
{
    QByteArray b(1, char(18));
    // Unlike the two forms above, the length counts UTF-16 units and not bytes: "汇兑" has length 2
    // and is followed by 4 bytes, the low byte of each unit first.
    b += Int(qint32(S.size())).mid(1);
    for (QChar c : S)
        b.append(char(c.unicode() & 0xff)).append(char(c.unicode() >> 8));
    return b;
}

QByteArray Category(const QString &Name, QByteArray (*Str)(const QString &))
{
    // The string form is chosen by the caller. The two integers, both 1, are written in one byte
    // and in two bytes, so together with Int a file holds three integer widths.
    return Str(Name) + QByteArray(1, char(2)) + char(1) + Str(Name + "_名称") + Str("Name") + QByteArray(1, char(3)) + '\1' + '\0';
}

TEST(Dictionary, ReadsEveryStringAndIntegerForm)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("Print.dict");
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    // The count 3 comes first and a zero byte closes the list. Each category uses another string
    // form, so one load covers them all. The leading QByteArray makes the plus signs join bytes
    // instead of adding characters.
    f.write(QByteArray(1, '\1') + Int(3) + Category("分部", Utf8) + Category("项目", Ansi) + Category("汇兑", Wide) + '\0');
    // Closing writes out the buffered bytes; the dictionary then opens the file by its path.
    f.close();
    TDictionary dict;
    ASSERT_TRUE(dict.LoadFromFile(path));
    ASSERT_EQ(dict.CategoryCount(), 3);
    for (const char *name : {"分部_名称", "项目_名称", "汇兑_名称"}) {
        const TVariable *v = dict.FindVariable(QString::fromUtf8(name));
        ASSERT_TRUE(v) << name;
        EXPECT_EQ(v->FieldName, "Name");
        EXPECT_EQ(v->DataType, 1);
    }
    EXPECT_FALSE(dict.FindVariable("分部名称"));   // no "_"
    EXPECT_FALSE(dict.FindVariable("分部_编号"));  // not in the category
}

TEST(Dictionary, AFileThatEndsAfterTwoOfThreeCategoriesKeepsTheTwo)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("Print.dict");
    const QByteArray whole = QByteArray(1, '\1') + Int(3) + Category("分部", Utf8) + Category("项目", Utf8)
                             + Category("汇兑", Utf8) + '\0';
    // The last category is 43 bytes, so 21 are dropped: the closing zero and the category's last
    // 20. The file then ends inside the name of its variable, after the category's own name was
    // read whole.
    const QByteArray cut = whole.left(whole.size() - Category("汇兑", Utf8).size() / 2);
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(cut);
    f.close();
    TDictionary dict;
    EXPECT_FALSE(dict.LoadFromFile(path));
    EXPECT_EQ(dict.CategoryCount(), 2);
    EXPECT_TRUE(dict.FindVariable("项目_名称"));
    // The half-read category must not be found, although its name was complete in the file.
    EXPECT_FALSE(dict.FindCategory("汇兑"));

    TDictionary missing;
    EXPECT_FALSE(missing.LoadFromFile(dir.filePath("none.dict")));
    EXPECT_EQ(missing.CategoryCount(), 0);
}

TEST(Dictionary, TheShippedFileIsWhatTheToolMakesOfItsSource)
{
    // The path comes from the source tree at compile time, while the shipped file is looked up in
    // the program's data. After an edit of the text source the shipped dictionary must be made
    // again, or the byte comparison fails.
    QFile source(QStringLiteral(QS_SOURCE_DIR "/tools/PrintDict/Print.dict.txt"));
    QFile shipped(QsTest::ProgramDataPath("报表/打印模板库/Print.dict"));
    ASSERT_TRUE(source.open(QIODevice::ReadOnly));
    ASSERT_TRUE(shipped.open(QIODevice::ReadOnly));
    QByteArray made;
    QString error;
    ASSERT_TRUE(MakePrintDict(QString::fromUtf8(source.readAll()), made, error)) << error.toStdString();
    EXPECT_EQ(made, shipped.readAll());
    TDictionary dict;
    ASSERT_TRUE(dict.LoadFromFile(shipped.fileName()));
    // A category that is renamed or dropped in the source would still pass the byte comparison;
    // this list catches it.
    for (const char *name : {"分部", "纵向计算书行", "横向计算书行", "纵向无注释计算书行", "横向无注释计算书行", "分部汇兑",
                             "分部汇总(不合并相同项)", "项目概况"})
        EXPECT_TRUE(dict.FindCategory(QString::fromUtf8(name))) << name;
    EXPECT_EQ(dict.FindVariable("项目概况_编制日期")->FieldName, "BzDate");
}

// ---- The print data module ---------------------------------------------------------------

class PrintModule : public ::testing::Test
{
protected:
    // The order of the members matters. The message service exists before the module that may show
    // a box, and the module, declared last, is destroyed before the project it points to.
    TScriptedMessageService Messages;
    TQsProject Project;
    TQsSubSection *First = AddSection(Project, QStringLiteral("第一分部"));
    TQsSubSection *Hidden = AddSection(Project, QStringLiteral("不打印"));
    TQsSubSection *Third = AddSection(Project, QStringLiteral("第三分部"));
    std::unique_ptr<TdmPrint> Module;

    void SetUp() override
    {
        DispSubSpecSumExpr = false;
        // The fourteen factors of 1 lengthen the expression to 28 + 14 × 3 = 70 bytes without
        // changing its value of 174, so it wraps at the report's width.
        TQsSubItem *a = AddQuota(First, "挖土方", QString("1.5*2.5*3.5+4.5*5.5*6.5") + QString("*1").repeated(14));
        a->SetItemCode("A1-1");
        AddQuota(Hidden, "不打印的项", "1");
        TQsSubItem *c = AddQuota(Third, "回填", "2*3");
        c->SetItemCode("A1-9");
        c->SetNotation("基础");
        Hidden->SetIsPrint(false);
        // The time of day is set so that a printed date shows whether it was cut off.
        Project.GetPrjSurvey()->SetBzDate(QDateTime(QDate(2024, 5, 7), QTime(13, 0)));
        Recalculate(Project);
        Module = std::make_unique<TdmPrint>(QsTest::ProgramDataPath("报表/打印模板库/Print.dict"));
        Module->SetProject(&Project);
    }

    // Records every value of a few variables, record by record, while pages are prepared.
    QStringList Trace(const QString &DataSet, const QStringList &Vars)
    {
        // The sub-section list is the master band and the dataset under test its detail. Every
        // record prints one text with the values joined by bars, so the page's items, read in
        // order, are the records.
        TQsReportTemplate tpl;
        TQsReportBand &master = tpl.EnsureBand(TQsBandKind::MasterData);
        master.DataSet = "dstSubSectionList";
        TQsReportObject t;
        t.Text = "[分部_名称]";
        master.Objects = {t};
        TQsReportBand &detail = tpl.EnsureBand(TQsBandKind::DetailData);
        detail.DataSet = DataSet;
        t.Text = "[" + Vars.join("]|[") + "]";
        detail.Objects = {t};
        Module->Report.SetTemplate(tpl);
        // An ASSERT can't be used here, because it returns without a value and this method returns
        // a list.
        EXPECT_TRUE(Module->PrepareReport()) << Module->LastError().toStdString();
        QStringList out;
        // Just the first page is read, so a test's records have to fit on it.
        for (const TQsDisplayItem &it : Module->Report.Prepared().Page(0).Items)
            out << it.Text;
        return out;
    }
};

TEST_F(PrintModule, ServesRecordsPairByPairAndSkipsSectionsNotPrinted)
{
    Project.SetModified(false);
    const QString before = First->GetItem(0) ? static_cast<TQsSubItem *>(First->GetItem(0))->StoredCalcExpression() : QString();
    const QStringList vars = {"纵向计算书行_定额编号", "纵向计算书行_数量", "纵向计算书行_注释", "纵向计算书行_计算式",
                              "纵向计算书行_没有"};
    // A line holds 53 bytes. The notation's 70 blanks split as 53 and 17, but the expression
    // breaks before a "×" that does not fit, as 52 and 18. Code and quantity are empty on the
    // second pair, and the unknown variable at the end prints empty.
    const QStringList records = {"第一分部", "A1-1|174|" + QString(53, ' ') + "|1.5×2.5×3.5＋4.5×5.5×6.5×1×1×1×1×1×1×1×1|",
                                 "||" + QString(17, ' ') + "|×1×1×1×1×1×1|", "第三分部", "A1-9|6|基础|2×3|"};
    EXPECT_EQ(Trace("dstCalcExprRowVertical", vars), records);
    // The pages hold what they print: the rows of the views go with the preparation, and the
    // next one builds them again.
    EXPECT_EQ(Module->ViewVertical()->GetRowCount(), 0);
    EXPECT_EQ(Trace("dstCalcExprRowVertical", vars), records);
    // Preparing changed nothing of the project.
    EXPECT_FALSE(Project.GetModified());
    EXPECT_EQ(static_cast<TQsSubItem *>(First->GetItem(0))->StoredCalcExpression(), before);
}

TEST_F(PrintModule, SummaryAndItemDatasetsAndTheSurvey)
{
    EXPECT_EQ(Trace("dstSectionSummary", {"分部汇兑_名称", "分部汇兑_工程量", "项目概况_编制日期"}),
              QStringList({"第一分部", "挖土方|174|2024-05-07", "第三分部", "回填|6|2024-05-07"}));
    // An unset survey field prints empty and does not stop the record.
    EXPECT_EQ(Trace("dstSubItemSummary", {"分部汇总(不合并相同项)_编号", "项目概况_招标人"}),
              QStringList({"第一分部", "A1-1|", "第三分部", "A1-9|"}));
}

// The merged summary prints from a list of the module's own, numbered line by line; the
// section's own summary list (what the project window shows, in the user's order) stays as
// it was. Each detail view is built once per sub-section.
TEST_F(PrintModule, TheSummaryIsTheModulesOwnNumberedAndEachViewIsBuiltOnce)
{
    // This repeats an item already in the section, so the merged line has 6 + 6 = 12 as quantity
    // and 2 as the number of equal items.
    AddQuota(Third, "回填", "2*3")->SetItemCode("A1-9");
    AddQuota(Third, "夯实", "4")->SetItemCode("A1-10");
    Recalculate(Project);
    Third->RebuildSummary();
    TQsSummaryList *shown = Third->GetSummaryList();
    shown->Sort({"ItemCode"}, {false});
    ASSERT_EQ(shown->Count(), 2);
    // Keeping the pointer as well as the code shows whether the list was rebuilt: new lines with
    // equal content would still fail the comparison.
    TQsSummaryItem *firstShown = shown->Line(0);
    const QString firstCode = firstShown->ItemCode();
    EXPECT_EQ(Trace("dstSectionSummary", {"分部汇兑_序号", "分部汇兑_编号", "分部汇兑_工程量", "分部汇兑_相同项"}),
              QStringList({"第一分部", "1|A1-1|174|1", "第三分部", "1|A1-9|12|2", "2|A1-10|4|1"}));
    ASSERT_EQ(shown->Count(), 2);
    EXPECT_EQ(shown->Line(0), firstShown);
    EXPECT_EQ(shown->Line(0)->ItemCode(), firstCode);
    // The printed lines were numbered 1 and 2, yet the window's line has no number, so the
    // numbering went into the module's own lines.
    EXPECT_TRUE(shown->Line(0)->ItemSort().isEmpty());

    int filtered = 0;
    // The callback holds a reference to a local counter while the module outlives this test body,
    // so it is taken off again at the end.
    Module->ViewVertical()->OnRowFilter = [&](TObject *, bool &) { ++filtered; };
    Trace("dstCalcExprRowVertical", {"纵向计算书行_定额编号"});
    // One item in the first section, three in the third: each seen once.
    EXPECT_EQ(filtered, 4);
    Module->ViewVertical()->OnRowFilter = nullptr;
}

// A module that prepares again after the project changed gives the pages a module made
// afresh gives, with every calculation-book template (both wrap widths, with and without
// the notation, the audit form) and the summary: after a changed quantity, a deleted row,
// a long notation, another remark bracket style and a renamed item.
TEST_F(PrintModule, PreparingAgainAfterAnEditGivesWhatAFreshModuleGives)
{
    // These items follow the one from SetUp, so row(0) is the earth-work item. The bracketed
    // remark in each expression gives the bracket style edit something to change.
    for (int i = 0; i < 30; ++i) {
        TQsSubItem *row = AddQuota(First, QStringLiteral("混凝土 %1").arg(i),
                                   QStringLiteral("1.2*[长]%1*0.5+(2.4-0.3)*%2/3").arg(i + 1).arg(i % 7 + 1));
        row->SetItemCode(QStringLiteral("A4-%1").arg(i));
        row->SetUnits("m3");
        row->SetNotation(i % 3 ? QStringLiteral("柱 %1").arg(i) : QString());
    }
    Recalculate(Project);
    auto row = [this](int I) { return static_cast<TQsSubItem *>(First->GetItem(I)); };
    // The edits build on each other in this order. Each looks its row up by index when it runs,
    // and the rows used after the deletion lie before index 5, so they don't shift.
    const std::vector<std::pair<const char *, std::function<void()>>> edits = {
        {"a changed quantity", [&] { row(3)->SetCalcExpression(QStringLiteral("7.25*4")); }},
        {"a deleted row", [&] { First->Delete(5); }},
        {"a long notation", [&] { row(2)->SetNotation(QString(QStringLiteral("很长的注释 ")).repeated(12)); }},
        {"another bracket style", [&] { Project.SetRemarkBracketStyle(rbsFullWidthBrace); }},
        {"a renamed item", [&] { row(4)->SetItemName(QString(QStringLiteral("改名后的定额名称")).repeated(4)); }},
    };
    const char *const templates[] = {"计算书/工程量计算书", "计算书/工程量计算书(横向)", "计算书/工程量计算书(无注释)",
                                     "计算书/工程量计算书(横向无注释)", "计算书/工程量计算书_审核",
                                     "汇总表/分部工程量汇总表"};
    // The report name is set before loading because it decides the form, the audit one included.
    // The fixed report date keeps the XML the same on whatever day the test runs.
    auto prepare = [](TdmPrint &M, const QString &Template) {
        const QString name = Template.section(u'/', 0, 0);
        M.SetCurrentReportName(QStringLiteral("【%1】%2").arg(name, Template.section(u'/', 1)));
        EXPECT_TRUE(M.LoadTemplate(QsTest::ProgramDataPath("报表/打印模板库/" + Template + ".fr3"))) << M.LastError().toStdString();
        M.Report.SetReportDate(QDate(2024, 5, 7));
        EXPECT_TRUE(M.PrepareReport()) << M.LastError().toStdString();
        return M.Report.Prepared().ToXml();
    };
    std::vector<QByteArray> before;
    // Every template is prepared once before the first edit, so the module has already been
    // through earlier preparations when its pages are compared with a fresh one's.
    for (const char *t : templates)
        before.push_back(prepare(*Module, QString::fromUtf8(t)));
    for (const auto &[what, edit] : edits) {
        edit();
        Recalculate(Project);
        for (size_t t = 0; t < std::size(templates); ++t) {
            SCOPED_TRACE(testing::Message() << what << ", " << templates[t]);
            const QByteArray again = prepare(*Module, QString::fromUtf8(templates[t]));
            TdmPrint fresh(QsTest::ProgramDataPath("报表/打印模板库/Print.dict"));
            fresh.SetProject(&Project);
            EXPECT_EQ(again, prepare(fresh, QString::fromUtf8(templates[t])));
            // The edit shows in the book.
            if (t == 0)
                EXPECT_NE(again, before[t]);
            before[t] = again;
        }
    }
}

TEST_F(PrintModule, LoadTemplateDeclaresTheDictionaryAndRefusesDamagedFiles)
{
    QTemporaryDir dir;
    const QString good = dir.filePath("t.fr3");
    TQsReportTemplate tpl;
    tpl.EnsureBand(TQsBandKind::ReportTitle);
    QString error;
    ASSERT_TRUE(tpl.SaveToFile(good, error));
    ASSERT_TRUE(Module->LoadTemplate(good));
    ASSERT_FALSE(Module->Report.Variables().isEmpty());
    // The leading blank is part of the category's name in the report's list; the variables under
    // it have none.
    EXPECT_EQ(Module->Report.Variables().first().Name, " 分部");
    EXPECT_TRUE(Module->Report.Variables().first().Variables.contains("分部_名称"));

    QFile bad(dir.filePath("bad.fr3"));
    bad.open(QIODevice::WriteOnly);
    // The text breaks off inside a tag, so loading must fail cleanly and name the file in
    // LastError. As the last check of this test shows, no message box appears.
    bad.write("<qsreport version=\"1\"><page paper=\"A4\"><band kind=\"Nope\"");
    bad.close();
    EXPECT_FALSE(Module->LoadTemplate(bad.fileName()));
    EXPECT_TRUE(Module->LastError().contains("bad.fr3"));
    EXPECT_FALSE(Module->LoadTemplate(dir.filePath("missing.fr3")));
    EXPECT_TRUE(Messages.Shown().isEmpty());
}

TEST(PrintModuleDictionary, AMissingDictionaryShowsItsBoxOnceAndTheModuleWorks)
{
    // The service has to exist before the module, which shows its box while it is being
    // constructed.
    TScriptedMessageService messages;
    TdmPrint module(QStringLiteral("/nonexistent/Print.dict"));
    ASSERT_EQ(messages.Texts(), QStringList({QsDictErrorMessage}));
    TQsProject project;
    AddQuota(AddSection(project, "S"), "A", "1");
    module.SetProject(&project);
    // The built-in report prepares; its variables print empty.
    EXPECT_TRUE(module.PrepareReport()) << module.LastError().toStdString();
    EXPECT_EQ(module.Report.Prepared().PageCount(), 1);
    EXPECT_TRUE(module.Report.Prepared().PageText(0).contains("第 1 页 共 1 页"));
    // Preparing without a dictionary must not raise the box a second time.
    EXPECT_EQ(messages.Shown().size(), 1);
}

// ---- The all-sections view ---------------------------------------------------------------

TEST(AllSectionsView, ShapesFollowTheReportName)
{
    TQsProject project;
    project.SetName("工程甲");
    TQsSubSection *a = AddSection(project, "分部一");
    AddSection(project, "空分部");
    TQsSubSection *c = AddSection(project, "不打印");
    AddQuota(a, "挖土方", QString(60, '1'))->SetNotation("n");
    AddQuota(a, "挖土方", "2");
    AddQuota(c, "X", "1");
    c->SetIsPrint(false);
    Recalculate(project);

    TQsAllPrintDataView view;
    // This view takes a whole project. A sub-section is refused with -1, and the project is then
    // accepted by the same view.
    EXPECT_EQ(view.SetDataObject(a), -1);
    ASSERT_EQ(view.SetDataObject(&project), 0);
    EXPECT_EQ(view.SectionNames(), QStringList({"分部一", "空分部", "不打印"}));

    view.SetupForReport("工程量计算书");
    ASSERT_EQ(view.Rebuild(), 0);
    // Item 1 wraps to two lines at 330 pixels, item 2 one; then the empty section's header.
    ASSERT_EQ(view.GetRowCount(), 4);
    // Here one row carries notation and expression together, so rows are not in pairs: two wrapped
    // lines, one short item and one header make the 4.
    auto *row0 = static_cast<TQsPrintDataItem *>(view.GetRowObject(0));
    EXPECT_EQ(row0->GetNotation().trimmed(), "n");
    EXPECT_FALSE(row0->GetCalcExpr().isEmpty());
    EXPECT_EQ(row0->GetPrjName(), "工程甲");
    EXPECT_EQ(row0->GetSubName(), "分部一");
    auto *header = dynamic_cast<TQsSubItem *>(view.GetRowObject(3));
    ASSERT_TRUE(header);
    EXPECT_TRUE(header->GetIsDivideItem());
    EXPECT_EQ(header->GetSubName(), "空分部");

    view.SetupForReport("工程量计算书_审核");
    view.Rebuild();
    // In the audit form the long expression is not split over rows, which leaves one row per item
    // and the header.
    EXPECT_EQ(view.GetRowCount(), 3);

    view.SetupForReport("分部汇总(不合并)");
    view.Rebuild();
    ASSERT_EQ(view.GetRowCount(), 3);
    // The unmerged summary returns the project's own items, not copies, so these rows are valid
    // only as long as the project keeps them.
    EXPECT_EQ(view.GetRowObject(0), a->GetItem(0));
    EXPECT_EQ(static_cast<TQsSubItem *>(a->GetItem(1))->GetSubName(), "分部一");

    view.SetupForReport("分部汇总");
    view.Rebuild();
    ASSERT_EQ(view.GetRowCount(), 2); // the two equal items merged, then the header
    EXPECT_TRUE(dynamic_cast<TQsSummaryItem *>(view.GetRowObject(0)));
}

TEST(PrintEntries, TurnIntoTemplatePathsInsideTheLibrary)
{
    // The program folder is a global, restored at the end. The checks between are EXPECT and not
    // ASSERT, because a failed ASSERT would return before the restore.
    const QString saved = ProgramFolder;
    ProgramFolder = "/opt/qs/";
    EXPECT_EQ(GetReportTemplatePath("【计算书】工程量计算书"), "/opt/qs/报表/打印模板库/计算书/工程量计算书.fr3");
    // Text before the opening bracket is joined to the folder name, not dropped.
    EXPECT_EQ(GetReportTemplatePath("前缀【计算书】书"), "/opt/qs/报表/打印模板库/前缀计算书/书.fr3");
    // An empty path is the answer for an entry without a complete bracket pair and for a folder or
    // name that would climb out of the library with "..".
    EXPECT_EQ(GetReportTemplatePath("计算书"), "");
    EXPECT_EQ(GetReportTemplatePath("【计算书"), "");
    EXPECT_EQ(GetReportTemplatePath("【..】passwd"), "");
    EXPECT_EQ(GetReportTemplatePath("【计算书】../../x"), "");
    EXPECT_EQ(GetReportDisplayName("【计算书】工程量计算书"), "工程量计算书");
    EXPECT_EQ(GetReportDisplayName("工程量计算书"), "工程量计算书");
    EXPECT_EQ(MakeReportEntry("计算书", "书"), "【计算书】书");
    ProgramFolder = saved;
}

} // namespace

// The all-sections rows as the Excel export reads them: made as they are asked for, the
// same rows in the same order as a rebuild's for every shape of report (headers of empty
// sub-sections, sub-specs, summaries merged or not), the printed sub-sections known before
// the first row, the count known only at the end, and few rows held however long the book.
TEST_F(PrintRows, TheAllSectionsStreamMakesTheRebuiltRowsAndHoldsFew)
{
    // The book is a project of its own; the fixture serves here for resetting the sum expression
    // flag.
    TQsProject project;
    project.SetName("工程甲");
    TQsSubSection *first = AddSection(project, "基础");
    AddSection(project, "空分部");
    TQsSubSection *hidden = AddSection(project, "不打印");
    TQsSubSection *last = AddSection(project, "砌筑");
    for (int i = 0; i < 300; ++i) {
        // Every fifth item goes to the last section, so items are added to the two sections by
        // turns while the rows must come out section by section. The names repeat every 4 or 6
        // numbers, which gives the merged summary equal items to join.
        TQsSubSection *section = i % 5 ? first : last;
        TQsSubItem *item = i % 7 == 3 ? AddListing(section, QStringLiteral("清单%1").arg(i % 4), QStringLiteral("%1").arg(i))
                                      : AddQuota(section, QStringLiteral("定额%1").arg(i % 6),
                                                 QStringLiteral("1.5*2.5*%1+4.5*5.5*6.5*(2+%1)").arg(i + 1));
        item->SetNotation(i % 3 ? QStringLiteral("注释%1").arg(i) : QString());
        if (i % 7 == 3)
            AddSubSpec(item, QStringLiteral("8*%1").arg(i + 1))->SetNotation(QStringLiteral("分项"));
    }
    AddQuota(hidden, "X", "1");
    hidden->SetIsPrint(false);
    Recalculate(project);
    // The class name comes first because the shapes return different kinds of rows. A field that a
    // kind does not have enters as its code, and the final letter tells a section header from an
    // ordinary item.
    const auto describe = [](TObject *Row) {
        QString line = Row->ClassName() + u'|';
        for (const char *name : {"PrjName", "Name", "ExprNotain", "Notation", "CalcExpr", "Quantity", "ItemName", "ItemSort"})
            line += Field(Row, name) + u'|';
        if (auto *item = dynamic_cast<TQsSubItem *>(Row))
            line += item->GetIsDivideItem() ? u'H' : u'-';
        return line;
    };

    TQsAllPrintDataView view;
    ASSERT_EQ(view.SetDataObject(&project), 0);
    for (const char *report : {"工程量计算书", "工程量计算书(横向)_审核", "分部工程量汇总表", "分部工程量汇总表(不合并)"}) {
        SCOPED_TRACE(report);
        view.SetupForReport(QString::fromUtf8(report));
        ASSERT_EQ(view.Rebuild(), 0);
        QStringList rebuilt;
        for (int i = 0; i < view.GetRowCount(); ++i)
            rebuilt << describe(view.GetRowObject(i));
        ASSERT_GT(rebuilt.size(), 3);

        view.StartStream();
        // Three sections print, the empty one among them for its header; the one switched off is
        // left out.
        EXPECT_EQ(view.PrintedSectionCount(), 3);
        QStringList streamed;
        int mostHeld = 0;
        // As the builder reads: the count asked at every row, and the row before looked back at.
        for (int i = 0; i < view.GetRowCount(); ++i) {
            EXPECT_LE(view.GetRowCount(), int(rebuilt.size()));
            streamed << describe(view.GetRowObject(i));
            if (i > 0)
                EXPECT_NE(view.GetRowObject(i - 1), nullptr) << i;
            mostHeld = std::max(mostHeld, view.StreamHeldRows());
        }
        EXPECT_EQ(streamed, rebuilt);
        EXPECT_EQ(view.GetRowCount(), int(rebuilt.size()));
        EXPECT_EQ(view.PrintedSectionCount(), 3);
        // The checks on held rows below would not apply to the two summary reports, so they are
        // passed over.
        if (QString::fromUtf8(report).contains(QStringLiteral("汇总")))
            continue; // a summary's sub-section is one part, held while it is read
        EXPECT_LT(mostHeld, 120);
        EXPECT_EQ(view.GetRowObject(0), nullptr);
    }
    // A rebuild after a stream holds every row again.
    view.SetupForReport(QStringLiteral("工程量计算书"));
    // Rebuild has to end the streaming state, or row 0 would stay released as it was after the
    // last stream.
    ASSERT_EQ(view.Rebuild(), 0);
    EXPECT_NE(view.GetRowObject(0), nullptr);
}
