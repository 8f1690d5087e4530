// Work-sheet columns, cells and rows: calculation in dependency order, rounding, display
// and Excel forms, codes, change notices and the element form written and read back.

#include "tstQsBusiFixture.h"

#include "unCalcObj.h"
#include "unMessageService.h"
#include "unQsSAXHandler.h"
#include "unQsWorkCol.h"
#include "unQsWorkColList.h"
#include "unQsWorkRow.h"
#include "unQsWorkRowList.h"
#include "unQsWorkRowXml.h"
#include "unQsXmlFunc.h"

#include <QBuffer>

#include <gtest/gtest.h>

#include <cmath>

namespace {

// A sheet stand-in inside a test project: a column list and a row list, found by ID path
// from the project down, as a cell read from a file looks up its column.
//   <TESTSHEET ID=".."><WorkColList ...>...</WorkColList><WorkRowList ...>...</WorkRowList></TESTSHEET>
class TTestSheet : public TQsBaseItem, public IQsSaxReadable
{
    // Q_GADGET stands in a .cpp here, so moc's output for this class comes in through the
    // tstQsWorkRow.moc include at the end; without that include the meta object would be left
    // undefined.
    Q_GADGET
    QS_GADGET_META

public:
    // Both lists are value members owned by the sheet, so an ID path to a column runs sheet,
    // column list, column, as in 1.2.6.
    TTestSheet()
    {
        Cols.SetOwner(this);
        Rows.SetOwner(this);
    }

    // Add the columns before any row: AddRow makes cells for the columns that exist at that
    // moment, so a column added later has no cell in earlier rows.
    TQsWorkCol *AddCol(const QString &Code, TQsColType Type, const QString &Formula = QString(),
                       int Digits = QsDefaultColDigits)
    {
        auto *col = new TQsWorkCol();
        col->SetOwner(&Cols);
        col->SetCode(Code);
        col->SetColType(Type);
        col->SetExpr(Formula);
        col->SetDigits(Digits);
        Cols.Add(col);
        return col;
    }
    // A row with one cell per column; Exprs go to the cells in order.
    TQsWorkRow *AddRow(const QStringList &Exprs = {})
    {
        // The index -1 appends, both for the row and for its cells, so cell i belongs to column i.
        // A shorter Exprs leaves the remaining cells without a text of their own, which suits
        // result columns, as their formula comes from the column.
        auto *row = new TQsWorkRow();
        row->SetOwner(&Rows);
        Rows.InsertRow(-1, row);
        for (int i = 0; i < Cols.Count(); ++i) {
            TQsWorkCell *cell = row->GetWorkCellList()->InsertCell(-1, Cols.Column(i));
            if (i < Exprs.size())
                cell->SetExpr(Exprs.at(i));
        }
        return row;
    }

    // Resolves a path relative to the sheet: its own ID gives the sheet itself, a path below it is
    // handed on without the leading ID, and anything else gives null. With sheet ID 1, the path
    // 1.2.6 is passed on as 2.6.
    TObject *FindByIDPath(const QString &Path) override
    {
        const QString id = GetID();
        if (Path == id)
            return this;
        // The dot belongs to the comparison: without it, sheet 1 would also accept a path such as
        // 12.6, which starts with another item's ID.
        if (!Path.startsWith(id + u'.'))
            return nullptr;
        const QString rest = Path.mid(id.size() + 1);
        // Rows are asked first and columns second. The rest still starts with the list's own ID,
        // so a column path finds nothing among the rows and falls through to Cols.
        if (TObject *found = Rows.FindByIDPath(rest))
            return found;
        return Cols.FindByIDPath(rest);
    }

    // Columns are written before rows, because a cell that is read back looks up its column by ID
    // path and the column must exist by then.
    QByteArray Save()
    {
        QBuffer buffer;
        buffer.open(QIODevice::WriteOnly);
        WriteXmlText(&buffer, u"<TESTSHEET");
        WriteXmlAttrText(&buffer, u"ID", GetID());
        // The leading bracket closes the TESTSHEET tag, while the WorkColList tag is left open on
        // purpose: the list's SaveToStream adds its own attributes and closes the tag itself. The
        // same holds for WorkRowList below.
        WriteXmlText(&buffer, u"><WorkColList");
        Cols.SaveToStream(&buffer);
        WriteXmlText(&buffer, u"</WorkColList><WorkRowList");
        Rows.SaveToStream(&buffer);
        WriteXmlText(&buffer, u"</WorkRowList></TESTSHEET>");
        return buffer.data();
    }

    // Child names the object that receives the elements inside the one just opened; null keeps the
    // sheet as the receiver. The sheet reads its own ID and hands the content of the two list
    // elements to the lists.
    int SaxStartElement(const QString &TagName, const TSaxAttributes &Attributes, TObject *&Child) override
    {
        Child = nullptr;
        TObject *ignored = nullptr;
        if (IsTag(TagName, u"TESTSHEET")) {
            SetID(SaxAttrText(Attributes, u"ID").toUInt());
        } else if (IsTag(TagName, WorkRowXml::WorkColList)) {
            // The list's own attributes arrive with this start tag, before the list becomes the
            // receiver, so they are passed on here by hand with an empty tag name.
            Cols.SaxStartElement(QString(), Attributes, ignored);
            Child = &Cols;
        } else if (IsTag(TagName, WorkRowXml::WorkRowList)) {
            Rows.SaxStartElement(QString(), Attributes, ignored);
            Child = &Rows;
        }
        return saOk;
    }
    int SaxEndElement(const QString &TagName, int &Action) override
    {
        // The sheet leaves the reader's stack at its own end tag and stays the receiver at any
        // other.
        Action = IsTag(TagName, u"TESTSHEET") ? eaPop : eaKeep;
        return 0;
    }

    // The declaration order matters: members are destroyed in reverse, so the rows, whose cells
    // point to columns, go before the columns do.
    TQsWorkColList Cols;
    TQsWorkRowList Rows;
};

class WorkRowTest : public ::testing::Test
{
protected:
    // The expression calculator is a global that may already be running, so it is started only
    // when absent. FStarted remembers this, and TearDown then frees only what this test started.
    void SetUp() override
    {
        FStarted = GlobalCalcObj == nullptr;
        if (FStarted)
            InitCalcObjUnit();
        Sheet = new TTestSheet();
        // The sheet gets its owner and is then handed to the project; the fixture keeps a plain
        // pointer and does not delete it. Tests that need no project build a TTestSheet on the
        // stack instead.
        Sheet->SetOwner(&Project);
        Project.Add(Sheet);
    }
    // Project and its sheet still exist at this point, since the fixture's members are destroyed
    // after TearDown.
    void TearDown() override
    {
        if (FStarted)
            FreeCalcObjUnit();
    }

    TQsWorkCell *CellAt(TQsWorkRow *Row, int Index) { return Row->GetWorkCellList()->Cell(Index); }
    QString ValueAt(TQsWorkRow *Row, int Index) { return Row->GetWorkCellList()->GetCellValue(Index); }

    // Declared before Project, so the message service is constructed first and outlives the
    // project and the items in it.
    TScriptedMessageService Messages;
    TTestProject Project;
    TTestSheet *Sheet = nullptr;

private:
    bool FStarted = false;
};

// ---- Calculation ------------------------------------------------------------------------

TEST_F(WorkRowTest, ResultCellsFollowTheCellsTheirFormulasName)
{
    // 总 comes before 面积 in the row, yet uses it: the order of calculation must put it after.
    Sheet->AddCol(QStringLiteral("注释1"), ctNotes);
    // The parameters are left unrounded so that the expected results depend on the formulas alone.
    Sheet->AddCol(QStringLiteral("长"), ctParam, QString(), QsNoRoundingDigits);
    Sheet->AddCol(QStringLiteral("宽"), ctParam, QString(), QsNoRoundingDigits);
    Sheet->AddCol(QStringLiteral("总"), ctResult, QStringLiteral("[面积]*2+[长]"));
    Sheet->AddCol(QStringLiteral("面积"), ctResult, QStringLiteral("[长]*[宽]"));
    TQsWorkRow *row = Sheet->AddRow({QStringLiteral("一层"), QStringLiteral("2.5"), QStringLiteral("1+3")});

    // The array needs one slot for each cell. It is filled with -1, which is no cell index, so a
    // slot that the sort missed would show in the comparison.
    std::vector<int> order(5, -1);
    row->GetWorkCellList()->SortByDependency(order);
    // The array lists cell indexes in the order of calculation: 4 (面积) comes before 3 (总), while
    // the cells without such a dependency keep their places.
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 4, 3}));

    // A parameter text may itself be an expression: 1+3 gives 4, so 面积 is 2.5*4 = 10 and 总 is
    // 10*2+2.5 = 22.5.
    Sheet->Rows.Calculate();
    EXPECT_EQ(ValueAt(row, 0), QStringLiteral("一层"));
    EXPECT_EQ(ValueAt(row, 4), QStringLiteral("10"));
    EXPECT_EQ(ValueAt(row, 3), QStringLiteral("22.5"));
    EXPECT_TRUE(row->IsAllCorrect());
    EXPECT_TRUE(row->GetCalculated());
    EXPECT_TRUE(CellAt(row, 3)->GetCalculated());
    EXPECT_FALSE(CellAt(row, 0)->GetCalculated()) << "a notes cell never calculates";
    EXPECT_FALSE(CellAt(row, 3)->GetInCalc());

    // Codes in a formula are found without regard to case.
    Sheet->Cols.Column(4)->SetExpr(QStringLiteral("[长]*[宽]+[总]*0"));
    // The two formulas now refer to each other. The factor 0 in the other one changes nothing: a
    // reference counts as a dependency whatever its arithmetic effect.
    Sheet->Cols.Column(3)->SetExpr(QStringLiteral("[面积]"));
    // A new parameter text clears the calculated state of the row, so the next run evaluates the
    // changed formulas instead of keeping the earlier results.
    CellAt(row, 1)->SetExpr(QStringLiteral("3"));
    Sheet->Rows.Calculate();
    EXPECT_EQ(ValueAt(row, 4), QStringLiteral("错误")) << "[总] and [面积] name each other";
}

// A cycle must end in an error state rather than in endless recursion, both when calculating and
// when expanding the display expression. The cases close the loop after one, two and three steps.
TEST_F(WorkRowTest, FormulasThatNameEachOtherEndInAnExpressionError)
{
    struct TCase
    {
        const char *Name;
        QString FormulaA;
        QString FormulaB;
    };
    const TCase cases[] = {
        {"own column", QStringLiteral("[A]+1"), QStringLiteral("2")},
        {"two columns", QStringLiteral("[B]+1"), QStringLiteral("[A]*2")},
        {"through a third", QStringLiteral("[B]+1"), QStringLiteral("[C]*2")},
    };
    for (const TCase &c : cases) {
        TTestSheet sheet;
        sheet.AddCol(QStringLiteral("P"), ctParam);
        sheet.AddCol(QStringLiteral("A"), ctResult, c.FormulaA);
        sheet.AddCol(QStringLiteral("B"), ctResult, c.FormulaB);
        // This column closes the loop in the third case: A uses B, B uses C, and C uses A again.
        // In the other two cases it merely depends on A. Its code and references are in the other
        // letter case, so the loop is found only if codes are compared without regard to case.
        sheet.AddCol(QStringLiteral("c"), ctResult, QStringLiteral("[a]-[p]"));
        TQsWorkRow *row = sheet.AddRow({QStringLiteral("1")});
        sheet.Rows.Calculate();
        EXPECT_EQ(CellAt(row, 1)->GetCalcError(), ceExprError) << c.Name;
        EXPECT_EQ(ValueAt(row, 1), QStringLiteral("错误")) << c.Name;
        EXPECT_FALSE(CellAt(row, 1)->GetCalculated()) << c.Name;
        EXPECT_FALSE(row->IsAllCorrect()) << c.Name;
        // The display expression of a cycle stops where it closes.
        EXPECT_TRUE(CellAt(row, 1)->GetMathExpr().contains(QStringLiteral("Error"))) << c.Name;
    }
}

// Each case runs one formula in R and checks three things that must agree: the error state, the
// calculated flag and the value text. A failed cell shows 错误 and stays uncalculated.
TEST_F(WorkRowTest, CellStatesFollowTheEvaluation)
{
    struct TCase
    {
        const char *Name;
        QString ParamExpr;
        QString Formula;
        TQsCalcError Error;
        bool Calculated;
        QString Value;
    };
    // Two cases are easy to misread. An empty formula is no error but gives 0, and the overflow
    // case has a valid formula whose result, 10^400, is beyond the range of a double, which ends
    // at about 1.8*10^308.
    const TCase cases[] = {
        {"correct", QStringLiteral("4"), QStringLiteral("[P]/2"), ceCorrect, true, QStringLiteral("2")},
        {"division by zero", QStringLiteral("4"), QStringLiteral("[P]/0"), ceExprError, false, QStringLiteral("错误")},
        {"not an expression", QStringLiteral("4"), QStringLiteral("[P]*"), ceExprError, false, QStringLiteral("错误")},
        {"unknown code", QStringLiteral("4"), QStringLiteral("[Q]+1"), ceExprError, false, QStringLiteral("错误")},
        {"empty formula", QStringLiteral("4"), QString(), ceCorrect, true, QStringLiteral("0")},
        {"notes column named", QStringLiteral("4"), QStringLiteral("[N]+1"), ceExprError, false,
         QStringLiteral("错误")},
        {"overflow", QStringLiteral("10^200"), QStringLiteral("[P]*[P]"), ceExprError, false, QStringLiteral("错误")},
    };
    for (const TCase &c : cases) {
        TTestSheet sheet;
        sheet.AddCol(QStringLiteral("N"), ctNotes);
        sheet.AddCol(QStringLiteral("P"), ctParam, QString(), QsNoRoundingDigits);
        sheet.AddCol(QStringLiteral("R"), ctResult, c.Formula);
        // S uses R and is there to show that an error spreads to dependent cells instead of being
        // taken as 0.
        sheet.AddCol(QStringLiteral("S"), ctResult, QStringLiteral("[R]+1"));
        // The notes cell holds the text 5, which would pass as a number. A formula that names it
        // fails all the same, so the column's type decides and not the text.
        TQsWorkRow *row = sheet.AddRow({QStringLiteral("5"), c.ParamExpr});
        sheet.Rows.Calculate();
        TQsWorkCell *cell = CellAt(row, 2);
        EXPECT_EQ(cell->GetCalcError(), c.Error) << c.Name;
        EXPECT_EQ(cell->GetCalculated(), c.Calculated) << c.Name;
        EXPECT_EQ(cell->GetValueText(), c.Value) << c.Name;
        // A cell without a proper value answers nothing to the formulas that use it.
        if (c.Value == QStringLiteral("错误")) {
            EXPECT_EQ(CellAt(row, 3)->GetCalcError(), ceExprError) << c.Name;
        }
    }
}

// Halves are rounded away from zero: 2.5 becomes 3, 12345 with digits -1 becomes 12350, and
// -1.0005 with digits 3 becomes -1.001. Negative digits round to the left of the decimal point.
TEST_F(WorkRowTest, ResultsAreRoundedByTheColumnsDigits)
{
    struct TCase
    {
        int Digits;
        QString Param;
        QString Value;
    };
    const TCase cases[] = {
        {2, QStringLiteral("2.345"), QStringLiteral("2.35")},
        {QsNoRoundingDigits, QStringLiteral("2.345"), QStringLiteral("2.345")},
        {0, QStringLiteral("2.5"), QStringLiteral("3")},
        {-1, QStringLiteral("12345"), QStringLiteral("12350")},
        {3, QStringLiteral("0-1.0005"), QStringLiteral("-1.001")},
    };
    for (const TCase &c : cases) {
        TTestSheet sheet;
        // The parameter is unrounded so that the digits of R are the only rounding applied; with
        // default digits 2.345 would already reach R rounded.
        sheet.AddCol(QStringLiteral("P"), ctParam, QString(), QsNoRoundingDigits);
        sheet.AddCol(QStringLiteral("R"), ctResult, QStringLiteral("[P]"), c.Digits);
        TQsWorkRow *row = sheet.AddRow({c.Param});
        sheet.Rows.Calculate();
        EXPECT_EQ(ValueAt(row, 1), c.Value) << c.Digits;
    }
}

// Accepted are the range from QsMinColDigits to QsMaxColDigits and the special value
// QsNoRoundingDigits. Its neighbour -101 is refused, so the special value does not widen the
// range.
TEST_F(WorkRowTest, DigitsOutsideTheirRangeAreRefused)
{
    TQsWorkCol col;
    for (const int digits : {QsNoRoundingDigits, QsMinColDigits, 0, QsMaxColDigits}) {
        EXPECT_NO_THROW(col.SetDigits(digits));
        EXPECT_EQ(col.GetDigits(), digits);
    }
    col.SetDigits(2);
    for (const int digits : {QsMaxColDigits + 1, QsMinColDigits - 1, 200, -128, -101}) {
        EXPECT_THROW(col.SetDigits(digits), EQsError) << digits;
        EXPECT_EQ(col.GetDigits(), 2);
    }
    // The property route reports the refusal by its return value 1 where SetDigits throws; in both
    // cases the column keeps its former digits.
    EXPECT_EQ(col.SetPropValue(QStringLiteral("Digits"), 300), 1);
    EXPECT_EQ(col.GetDigits(), 2);
}

TEST_F(WorkRowTest, ParameterCellsCalculateInListOrder)
{
    // Only result formulas order the cells: Q uses P, which comes later in the row.
    Sheet->AddCol(QStringLiteral("Q"), ctParam);
    Sheet->AddCol(QStringLiteral("P"), ctParam);
    TQsWorkRow *row = Sheet->AddRow({QStringLiteral("[P]+1"), QStringLiteral("2")});
    // Q is calculated first, while P has no calculated value yet, so its reference fails. P itself
    // is not affected and gives 2.
    Sheet->Rows.Calculate();
    EXPECT_EQ(CellAt(row, 0)->GetCalcError(), ceExprError);
    EXPECT_EQ(ValueAt(row, 1), QStringLiteral("2"));
    // The next run finds P calculated.
    row->NotifyChange(nullptr, ndDown);
    // Calculating P by hand before Q supplies the value that was lacking, and Q becomes 2+1 = 3.
    CellAt(row, 1)->Calculate();
    CellAt(row, 0)->Calculate();
    EXPECT_EQ(ValueAt(row, 0), QStringLiteral("3"));
    // A parameter cell with an empty text has no value text.
    CellAt(row, 1)->SetExpr(QString());
    EXPECT_EQ(ValueAt(row, 1), QString());
}

// The caller must provide room for all cells of the row. Here two cells meet an array of one slot,
// and the sort raises instead of writing past its end.
TEST_F(WorkRowTest, SortingIntoAShortArrayRaises)
{
    Sheet->AddCol(QStringLiteral("A"), ctParam);
    Sheet->AddCol(QStringLiteral("B"), ctParam);
    TQsWorkRow *row = Sheet->AddRow();
    std::vector<int> order(1);
    EXPECT_EQ(RaisedMessage([&] { row->GetWorkCellList()->SortByDependency(order); }),
              QStringLiteral("无法排序,动态数组分配空间不足!"));
}

// ---- Change notices ---------------------------------------------------------------------

TEST_F(WorkRowTest, AChangedCellClearsItsRowAndLeavesOtherRows)
{
    Sheet->AddCol(QStringLiteral("P"), ctParam);
    Sheet->AddCol(QStringLiteral("R"), ctResult, QStringLiteral("[P]*2"));
    TQsWorkRow *first = Sheet->AddRow({QStringLiteral("1")});
    TQsWorkRow *second = Sheet->AddRow({QStringLiteral("2")});
    Sheet->Rows.Calculate();
    ASSERT_TRUE(CellAt(first, 1)->GetCalculated());

    // The change clears the flags of the cell's list and row and those of the sibling cells,
    // because any of them may depend on the new text. The other row shares no parameter with it
    // and stays calculated.
    CellAt(first, 0)->SetExpr(QStringLiteral("5"));
    EXPECT_FALSE(first->GetCalculated());
    EXPECT_FALSE(first->GetWorkCellList()->GetCalculated());
    EXPECT_FALSE(CellAt(first, 1)->GetCalculated()) << "the notice comes back down the row";
    EXPECT_TRUE(second->GetCalculated());
    EXPECT_TRUE(CellAt(second, 1)->GetCalculated());

    // Only the cleared row has anything new to work out: 5*2 = 10.
    Sheet->Rows.Calculate();
    EXPECT_EQ(ValueAt(first, 1), QStringLiteral("10"));

    // A changed formula through a cell, then the sheet's downward notice for all rows.
    CellAt(second, 1)->SetColExpr(QStringLiteral("[P]*3"));
    EXPECT_FALSE(second->GetCalculated());
    // The formula belongs to the column and so has changed for both rows, but the notice went
    // through the second row's cell alone. The first row therefore still counts as calculated with
    // its old result.
    EXPECT_TRUE(first->GetCalculated());
    // The downward notice from the list reaches the cells of all rows. It is needed after a
    // formula change, or the first row would keep 10 instead of becoming 5*3 = 15.
    Sheet->Rows.NotifyChange(nullptr, ndDown);
    EXPECT_FALSE(CellAt(first, 1)->GetCalculated());
    Sheet->Rows.Calculate();
    EXPECT_EQ(ValueAt(first, 1), QStringLiteral("15"));
    EXPECT_EQ(ValueAt(second, 1), QStringLiteral("6"));
}

TEST_F(WorkRowTest, CellTextsFollowTheColumnType)
{
    Sheet->AddCol(QStringLiteral("N"), ctNotes);
    Sheet->AddCol(QStringLiteral("P"), ctParam);
    Sheet->AddCol(QStringLiteral("R"), ctResult, QStringLiteral("[P]+1"));
    TQsWorkRow *row = Sheet->AddRow({QStringLiteral("说明"), QStringLiteral("2")});
    EXPECT_EQ(CellAt(row, 0)->GetExpr(), QStringLiteral("说明"));
    EXPECT_EQ(CellAt(row, 0)->GetCalcError(), ceCorrect);
    EXPECT_EQ(CellAt(row, 0)->GetColExpr(), QString());
    EXPECT_EQ(CellAt(row, 2)->GetColExpr(), QStringLiteral("[P]+1"));
    // A parameter cell has its own expression, so this call must leave the column's formula empty.
    CellAt(row, 1)->SetColExpr(QStringLiteral("9"));
    EXPECT_EQ(Sheet->Cols.Column(1)->GetExpr(), QString()) << "only a result cell writes its column's formula";

    // A cell bound to no column acts as a parameter cell and can still calculate an expression
    // without references; Calculate answers 0 on success.
    TQsWorkCell loose;
    EXPECT_EQ(loose.GetColType(), ctParam);
    EXPECT_EQ(loose.GetMathExpr(), QString());
    loose.SetExpr(QStringLiteral("1+1"));
    EXPECT_EQ(loose.Calculate(), 0);
    EXPECT_EQ(loose.GetValueText(), QStringLiteral("2"));
}

// ---- Display and Excel forms ------------------------------------------------------------

TEST_F(WorkRowTest, DisplayExpressionsExpandTheReferencedCells)
{
    Sheet->AddCol(QStringLiteral("N"), ctNotes);
    Sheet->AddCol(QStringLiteral("长"), ctParam);
    Sheet->AddCol(QStringLiteral("宽"), ctParam);
    Sheet->AddCol(QStringLiteral("面积"), ctResult, QStringLiteral("[长]*[宽]"));
    Sheet->AddCol(QStringLiteral("体积"), ctResult, QStringLiteral("[面积]*[N]"));
    Sheet->AddCol(QStringLiteral("空"), ctResult, QStringLiteral("[缺]+1"));
    // Nothing is calculated in this test: display expressions are built from the cells' texts, not
    // from their values.
    TQsWorkRow *row = Sheet->AddRow({QStringLiteral("层高"), QStringLiteral("2.5"), QStringLiteral("1+3")});

    EXPECT_EQ(CellAt(row, 1)->GetMathExpr(), QStringLiteral("2.5"));
    // A compound text is put in brackets so that it stays one operand when inserted into another
    // expression; a plain number such as 2.5 needs none.
    EXPECT_EQ(CellAt(row, 2)->GetMathExpr(), QStringLiteral("(1+3)"));
    EXPECT_EQ(CellAt(row, 3)->GetMathExpr(), QStringLiteral("(2.5×(1+3))"));
    // References are expanded recursively: 面积 becomes (2.5×(1+3)), and the notes cell adds its
    // text in brackets. The same formula would fail in a calculation, since a notes cell has no
    // value.
    EXPECT_EQ(CellAt(row, 4)->GetMathExpr(), QStringLiteral("((2.5×(1+3))×(层高))"));
    EXPECT_EQ(CellAt(row, 5)->GetMathExpr(), QStringLiteral("(0+1)")) << "a code no cell has stands for 0";

    // The text is filled beforehand to show that a call without a row leaves the output untouched
    // instead of clearing it.
    QString text = QStringLiteral("kept");
    Sheet->Cols.Column(3)->TranslateForRow(nullptr, text);
    EXPECT_EQ(text, QStringLiteral("kept"));
    row->TranslateRef(QStringLiteral("长"), 1, text, 0);
    EXPECT_EQ(text, QStringLiteral("长")) << "only column references are translated";
}

// The letters are a base-26 count without a zero digit, with A as 1 and Z as 26. So 702 is
// 26*26+26, ZZ, the next number needs a third letter, and XFD is 24*676+6*26+4 = 16384.
TEST_F(WorkRowTest, ExcelLettersBothWays)
{
    struct TCase
    {
        int N;
        const char *Letters;
    };
    const TCase cases[] = {{1, "A"},    {26, "Z"},    {27, "AA"},    {52, "AZ"},    {53, "BA"},
                           {78, "BZ"},  {702, "ZZ"},  {703, "AAA"},  {728, "AAZ"},  {18278, "ZZZ"},
                           {16384, "XFD"}};
    for (const TCase &c : cases) {
        EXPECT_EQ(ExcelColumnLetters(c.N), QLatin1String(c.Letters)) << c.N;
        EXPECT_EQ(ExcelColumnNumber(QLatin1String(c.Letters)), c.N) << c.Letters;
    }
    // The round trip covers the changes of length after 26 and 702, where a slip by one would
    // show.
    for (int n = 1; n <= 20000; ++n)
        ASSERT_EQ(ExcelColumnNumber(ExcelColumnLetters(n)), n);
    EXPECT_EQ(ExcelColumnLetters(0), QString());
    EXPECT_EQ(ExcelColumnLetters(-3), QString());
    EXPECT_EQ(ExcelColumnNumber(QStringLiteral("xfd")), 16384);
    // The answer 0 marks a bad name, as columns count from 1. Seven Z would stand for more than
    // 8*10^9, beyond a 32-bit int, and must be refused rather than wrap round to some valid
    // number.
    for (const QString &bad : {QString(), QStringLiteral("A1"), QStringLiteral("参数"), QStringLiteral("ZZZZZZZ")})
        EXPECT_EQ(ExcelColumnNumber(bad), 0) << bad.toStdString();
}

TEST_F(WorkRowTest, ExcelFormulasAddressTheCellsOfTheirRow)
{
    Sheet->AddCol(QStringLiteral("N"), ctNotes);
    Sheet->AddCol(QStringLiteral("A"), ctParam);
    Sheet->AddCol(QStringLiteral("B"), ctParam);
    Sheet->AddCol(QStringLiteral("R"), ctResult, QStringLiteral("[a]*[B]+[X]"));
    Sheet->AddRow();
    Sheet->AddRow();
    TQsWorkRow *third = Sheet->AddRow();

    // B stands at index 2, which without a column offset is the third Excel column, C. The row
    // number 5 is the row's index 2, plus an offset of 2, plus 1.
    EXPECT_EQ(third->GetWorkCellList()->GetExcelRef(QStringLiteral("b"), 2, 0, 2), QStringLiteral("C5"));
    QString formula;
    // The column offset is 1 here, so A at index 1 becomes C and B at index 2 becomes D, in row
    // 2+2+1 = 5. The unknown code X stays as a bare name, whereas a display expression would put 0
    // for it.
    Sheet->Cols.Column(3)->GetExcelFormula(third, 1, formula, 2);
    EXPECT_EQ(formula, QStringLiteral("=C5*D5+X"));
    EXPECT_EQ(Sheet->Cols.Column(0)->ExcelLetters(2), QStringLiteral("C"));

    // A column in no list has no index to turn into letters, so its code is returned instead.
    TQsWorkCol loose;
    loose.SetCode(QStringLiteral("独立"));
    EXPECT_EQ(loose.ExcelLetters(2), QStringLiteral("独立"));
    TQsWorkRow alone;
    QString text;
    alone.GetExcelRef(QStringLiteral("A"), QsColumnRefKind, text, 0, 0, 0);
    EXPECT_EQ(text, QStringLiteral("A")) << "a row in no list has no address";
}

// ---- Codes and column types -------------------------------------------------------------

TEST_F(WorkRowTest, ColumnCodesAreUniqueWithoutRegardToCase)
{
    TQsWorkCol *upper = Sheet->AddCol(QStringLiteral("ABC"), ctParam);
    TQsWorkCol *other = Sheet->AddCol(QStringLiteral("def"), ctParam);
    EXPECT_EQ(Sheet->Cols.FindByCode(QStringLiteral("abc")), upper);

    // The twin takes its code while it has no owner and so no list to be compared with; the
    // duplicate is then met by Add and by Insert.
    auto *twin = new TQsWorkCol();
    twin->SetCode(QStringLiteral("abc"));
    twin->SetOwner(&Sheet->Cols);
    EXPECT_THROW(Sheet->Cols.Add(twin), EQsError);
    EXPECT_THROW(Sheet->Cols.Insert(0, twin), EQsError);
    EXPECT_EQ(Sheet->Cols.Count(), 2);
    // A refused Add or Insert does not take ownership, so the caller still has to delete the
    // column.
    delete twin;

    EXPECT_THROW(other->SetCode(QStringLiteral("Abc")), EQsError);
    EXPECT_EQ(other->GetCode(), QStringLiteral("def"));
    EXPECT_NO_THROW(upper->SetCode(QStringLiteral("abc"))) << "a column may change the case of its own code";
    // The second argument is the column that asks; its own code does not count as taken. The same
    // code is therefore free for upper but not for other.
    EXPECT_TRUE(Sheet->Cols.IsCodeFree(QStringLiteral("ABC"), upper));
    EXPECT_FALSE(Sheet->Cols.IsCodeFree(QStringLiteral("ABC"), other));

    EXPECT_EQ(Sheet->Cols.MakeUniqueCode(QStringLiteral("ABC")), QStringLiteral("ABC_重复"));
    Sheet->AddCol(QStringLiteral("结果1"), ctResult);
    Sheet->AddCol(QStringLiteral("结果1_重复"), ctResult);
    // The suffix is added until the code is free: 结果1 and 结果1_重复 are both taken, so a second
    // suffix follows. A code that is free from the start comes back unchanged.
    EXPECT_EQ(Sheet->Cols.MakeUniqueCode(QStringLiteral("结果1")), QStringLiteral("结果1_重复_重复"));
    EXPECT_EQ(Sheet->Cols.MakeUniqueCode(QStringLiteral("新列")), QStringLiteral("新列"));
}

TEST_F(WorkRowTest, ColumnTypesAndTheirRuns)
{
    // The old entry shows that the list is replaced, not extended. A null list is answered with
    // -1.
    QStringList names{QStringLiteral("old")};
    EXPECT_EQ(GetChsColTypeNames(nullptr), -1);
    EXPECT_EQ(GetChsColTypeNames(&names), 0);
    EXPECT_EQ(names, (QStringList{QStringLiteral("注释"), QStringLiteral("参数"), QStringLiteral("结果")}));
    EXPECT_EQ(ChsColTypeToColType(QStringLiteral("结果")), ctResult);
    EXPECT_EQ(ChsColTypeToColType(QStringLiteral("合计")), ctNotes);

    TQsWorkCol col;
    col.SetColType(ctParam);
    // An unknown type name is ignored here and the column keeps its type, although
    // ChsColTypeToColType maps the same name to ctNotes.
    col.SetChsColType(QStringLiteral("合计"));
    EXPECT_EQ(col.GetColType(), ctParam);
    col.SetChsColType(QStringLiteral("结果"));
    EXPECT_EQ(col.GetChsColType(), QStringLiteral("结果"));

    const TQsColType types[] = {ctNotes, ctParam, ctParam, ctResult, ctParam};
    for (int i = 0; i < 5; ++i)
        Sheet->AddCol(QStringLiteral("C%1").arg(i), types[i], QStringLiteral("1"));
    // The parameters stand at 1 and 2 and again at 4. For the column at 4 the answer is 2, the end
    // of the earlier run, and not its own index.
    EXPECT_EQ(Sheet->Cols.LastIndexOfTypeRun(Sheet->Cols.Column(4)), 2);
    EXPECT_EQ(Sheet->Cols.LastIndexOfTypeRun(Sheet->Cols.Column(3)), 3);
    EXPECT_EQ(Sheet->Cols.CountOfType(ctParam), 3);
    // An index outside the list, on either side, reads as ctParam, the same type that a cell
    // without a column reports.
    EXPECT_EQ(Sheet->Cols.GetColTypeAt(-1), ctParam);
    EXPECT_EQ(Sheet->Cols.GetColTypeAt(5), ctParam);
    EXPECT_EQ(Sheet->Cols.GetColTypeAt(0), ctNotes);
    // Clearing is limited to result columns; the parameter column at index 2 keeps its expression.
    Sheet->Cols.ClearResultExprs();
    EXPECT_EQ(Sheet->Cols.Column(3)->GetExpr(), QString());
    EXPECT_EQ(Sheet->Cols.Column(2)->GetExpr(), QStringLiteral("1"));

    // The check converts, it does not evaluate: a quotient of two columns is sound although
    // both read 0 without a row.
    const struct
    {
        const char *Formula;
        bool Sound;
    } checks[] = {
        {"2*(1+3)", true},      {"2*", false},           {"[L]/[B]", true},    {"-[L]*2", true},
        {"([L]-[B])*(-1)", true}, {"_SQRT([L])", true},    {"_NOPE([L])", false}, {"_MAX([L])", false},
        {"[L]*R1C2", false},    {"ROUND([L],2)", false}, {"", false},
    };
    for (const auto &row : checks) {
        // This column is in no list, so L and B cannot be looked up and yet pass: the check judges
        // the form of the formula, not whether its codes exist.
        TQsWorkCol check;
        check.SetExpr(QString::fromUtf8(row.Formula));
        EXPECT_EQ(check.CheckExpr(), row.Sound) << row.Formula;
    }
}

// ---- Property access --------------------------------------------------------------------

TEST_F(WorkRowTest, RowPropertiesNameCellsByColumnID)
{
    TQsWorkCol *p = Sheet->AddCol(QStringLiteral("P"), ctParam);
    TQsWorkCol *r = Sheet->AddCol(QStringLiteral("R"), ctResult, QStringLiteral("[P]*2"));
    TQsWorkRow *row = Sheet->AddRow();

    // A property name that is a column's ID addresses the row's cell in that column. Setting it
    // writes the cell's text, GetPropEditValue returns that text, and GetPropValue returns the
    // calculated value, here 4*2 = 8.
    EXPECT_EQ(row->SetPropValue(p->GetID(), QStringLiteral("4")), 0);
    QVariant value;
    EXPECT_EQ(row->GetPropEditValue(p->GetID(), value), 0);
    EXPECT_EQ(value.toString(), QStringLiteral("4"));
    row->Calculate();
    EXPECT_EQ(row->GetPropValue(r->GetID(), value), 0);
    EXPECT_EQ(value.toString(), QStringLiteral("8"));
    EXPECT_EQ(row->GetPropValue(QStringLiteral("Code"), value), 0) << "declared properties come first";

    EXPECT_EQ(row->GetPropValue(QStringLiteral("Index"), value), 1);
    // An ID that no column has is reported, not raised. The codes differ: GetPropValue and
    // SetPropValue answer 1, GetPropEditValue answers -1.
    EXPECT_EQ(row->GetPropValue(QStringLiteral("99999"), value), 1);
    EXPECT_EQ(row->SetPropValue(QStringLiteral("99999"), QStringLiteral("1")), 1);
    EXPECT_EQ(row->GetPropEditValue(QStringLiteral("99999"), value), -1);
    EXPECT_EQ(row->GetWorkCellList()->IndexOfColID(r->GetID()), 1);
    EXPECT_EQ(row->GetWorkCellList()->GetCellExpr(7), QString());
    // There is no expectation on this line; it passes if writing to an index outside the row
    // raises nothing.
    row->GetWorkCellList()->SetCellExpr(-1, QStringLiteral("x"));
}

// ---- Copies and column deletion ---------------------------------------------------------

TEST_F(WorkRowTest, CopiedRowsKeepTheSourceColumns)
{
    TQsWorkCol *p = Sheet->AddCol(QStringLiteral("P"), ctParam);
    Sheet->AddCol(QStringLiteral("N"), ctNotes);
    TQsWorkRow *row = Sheet->AddRow({QStringLiteral("3"), QStringLiteral("备注")});
    row->Calculate();

    TQsWorkRowList copy;
    copy.SetOwner(&Project);
    // The copied rows get IDs of their own, but their cells point to the sheet's columns, not to
    // copies of them. The copy can therefore be used only as long as those columns live.
    copy.Assign(&Sheet->Rows);
    ASSERT_EQ(copy.Count(), 1);
    TQsWorkRow *copied = copy.Row(0);
    EXPECT_NE(copied->GetID(), row->GetID());
    EXPECT_EQ(copied->GetWorkCellList()->Cell(0)->GetWorkCol(), p);
    EXPECT_EQ(copied->GetWorkCellList()->GetCellValue(0), QStringLiteral("3"));
    EXPECT_EQ(copied->GetWorkCellList()->GetCellExpr(1), QStringLiteral("备注"));
    // The cell's link to its row must lead to the copy; if it led to the source row, changes in
    // the copy would be reported to the wrong row.
    EXPECT_EQ(copied->GetWorkCellList()->Cell(0)->GetWorkRow(), copied);
}

TEST_F(WorkRowTest, AColumnDeletionThatFailsLeavesEveryRowAsItWas)
{
    TQsWorkCol *a = Sheet->AddCol(QStringLiteral("A"), ctParam);
    TQsWorkCol *b = Sheet->AddCol(QStringLiteral("B"), ctParam);
    TQsWorkCol *c = Sheet->AddCol(QStringLiteral("C"), ctParam);
    for (int i = 0; i < 3; ++i)
        Sheet->AddRow({QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3")});
    // The last row's middle cell is bound to another column, as a damaged sheet may have it.
    CellAt(Sheet->Rows.Row(2), 1)->SetWorkCol(c);

    // The deletion is all or nothing. The mismatch sits in the last row, yet the two sound rows
    // before it must also keep their three cells, or rows and columns would no longer match by
    // index.
    EXPECT_EQ(RaisedMessage([&] { Sheet->Rows.DeleteColumnCells(1, b); }), SDeleteColumnMismatch.toString());
    for (int i = 0; i < 3; ++i) {
        TQsWorkRow *row = Sheet->Rows.Row(i);
        ASSERT_EQ(row->GetWorkCellList()->Count(), 3) << i;
        EXPECT_EQ(row->GetWorkCellList()->GetCellExpr(1), QStringLiteral("2")) << i;
        EXPECT_EQ(CellAt(row, 0)->GetWorkCol(), a) << i;
    }
    EXPECT_THROW(Sheet->Rows.DeleteColumnCells(3, b), EQsError) << "no cell at that index";

    CellAt(Sheet->Rows.Row(2), 1)->SetWorkCol(b);
    // With the binding restored the deletion succeeds, and the cell of C moves from index 2 to 1
    // in each row. Column B itself stays in the column list, as this call handles cells only.
    Sheet->Rows.DeleteColumnCells(1, b);
    for (int i = 0; i < 3; ++i) {
        TQsWorkRow *row = Sheet->Rows.Row(i);
        ASSERT_EQ(row->GetWorkCellList()->Count(), 2);
        EXPECT_EQ(CellAt(row, 0)->GetWorkCol(), a);
        EXPECT_EQ(CellAt(row, 1)->GetWorkCol(), c);
    }
    // The reverse step puts a cell bound to the given column at the same index of the rows.
    Sheet->Rows.InsertColumnCells(1, b);
    EXPECT_EQ(CellAt(Sheet->Rows.Row(1), 1)->GetWorkCol(), b);
}

// ---- Written and read back --------------------------------------------------------------

TEST_F(WorkRowTest, ColumnsAndRowsAreWrittenAndReadBack)
{
    Sheet->AddCol(QStringLiteral("注释1"), ctNotes);
    Sheet->AddCol(QStringLiteral("长"), ctParam, QString(), QsNoRoundingDigits);
    TQsWorkCol *result = Sheet->AddCol(QStringLiteral("面积"), ctResult, QStringLiteral("[长]*2"), 1);
    result->SetUnits(QStringLiteral("m²"));
    // The text holds the characters that XML reserves, so it returns intact only if the writer
    // escapes them.
    Sheet->AddRow({QStringLiteral("<一层> & \"东\""), QStringLiteral("1.26")});
    Sheet->AddRow({QString(), QStringLiteral("1/0")});
    // Values are stored along with the expressions, so the sheet is calculated before it is saved.
    // The result is 1.26*2 = 2.52, rounded to 2.5 by its one digit; the second row's 1/0 supplies
    // the stored error state.
    Sheet->Rows.Calculate();
    const QByteArray document = Sheet->Save();
    EXPECT_TRUE(document.contains("<WorkCol Code=\"面积\" ID=\"")) << document.constData();
    EXPECT_TRUE(document.contains("ColType=\"3\" Units=\"m²\" Digits=\"1\"><Expr EX=\"[长]*2\""));
    EXPECT_TRUE(document.contains("Digits=\"-100\""));
    EXPECT_TRUE(document.contains("CalcError=\"-1\""));

    // The document is read into a separate project, so the paths in it must be resolved against
    // the sheet being read.
    TTestProject project;
    auto *read = new TTestSheet();
    read->SetOwner(&project);
    project.Add(read);
    const TQsSaxLoadResult loaded = SaxLoadDocument(document, read);
    ASSERT_TRUE(loaded.Ok()) << loaded.ErrorText.toStdString();
    ASSERT_EQ(read->Cols.Count(), 3);
    ASSERT_EQ(read->Rows.Count(), 2);
    const TQsWorkCol *readResult = read->Cols.Column(2);
    EXPECT_EQ(readResult->GetCode(), QStringLiteral("面积"));
    EXPECT_EQ(readResult->GetColType(), ctResult);
    EXPECT_EQ(readResult->GetExpr(), QStringLiteral("[长]*2"));
    EXPECT_EQ(readResult->GetUnits(), QStringLiteral("m²"));
    EXPECT_EQ(readResult->GetDigits(), 1);
    EXPECT_EQ(read->Cols.Column(1)->GetDigits(), QsNoRoundingDigits);
    EXPECT_EQ(read->Cols.Column(0)->GetColType(), ctNotes);

    TQsWorkRow *first = read->Rows.Row(0);
    EXPECT_EQ(first->GetID(), Sheet->Rows.Row(0)->GetID());
    // The cells find the columns that were read, not those they were written from.
    EXPECT_EQ(CellAt(first, 2)->GetWorkCol(), readResult);
    EXPECT_EQ(ValueAt(first, 0), QStringLiteral("<一层> & \"东\""));
    // This value comes from the document, as nothing has been calculated in the new sheet yet.
    EXPECT_EQ(ValueAt(first, 2), QStringLiteral("2.5"));
    EXPECT_FALSE(CellAt(first, 2)->GetCalculated()) << "calculated flags are not stored";
    EXPECT_EQ(CellAt(read->Rows.Row(1), 1)->GetCalcError(), ceExprError);
    EXPECT_EQ(ValueAt(read->Rows.Row(1), 1), QStringLiteral("错误"));

    read->Rows.Calculate();
    EXPECT_EQ(ValueAt(first, 2), QStringLiteral("2.5"));
    // The comparison is byte by byte, so IDs, order, texts, values and error states must all have
    // survived the reading.
    EXPECT_EQ(read->Save(), document) << "written again, the document is the same";
}

TEST_F(WorkRowTest, EmptyListsAreWrittenInAFormTheirReadersAccept)
{
    // A row without cells and a sheet without columns.
    auto *row = new TQsWorkRow();
    row->SetOwner(&Sheet->Rows);
    Sheet->Rows.InsertRow(-1, row);
    QByteArray document = Sheet->Save();
    // An empty list is written with one child element that has no attributes. The reader must take
    // it as no entry at all, so the counts below are 0 and not 1.
    EXPECT_TRUE(document.contains("<WorkCol/>"));
    EXPECT_TRUE(document.contains("<WorkCell/>"));

    TTestSheet read;
    TQsSaxLoadResult loaded = SaxLoadDocument(document, &read);
    ASSERT_TRUE(loaded.Ok()) << loaded.ErrorText.toStdString();
    EXPECT_EQ(read.Cols.Count(), 0);
    ASSERT_EQ(read.Rows.Count(), 1);
    EXPECT_EQ(read.Rows.Row(0)->GetWorkCellList()->Count(), 0);

    // With the rows gone, the row list in turn needs the empty child element.
    Sheet->Rows.Clear();
    document = Sheet->Save();
    EXPECT_TRUE(document.contains("<WorkRow/>"));
    TTestSheet empty;
    loaded = SaxLoadDocument(document, &empty);
    ASSERT_TRUE(loaded.Ok()) << loaded.ErrorText.toStdString();
    EXPECT_EQ(empty.Rows.Count(), 0);
}

TEST_F(WorkRowTest, ReadingTakesDefaultsAndRefusesDamage)
{
    // The fixed IDs 1 for the sheet and 2 for the column list let the cases write column paths by
    // hand, such as 1.2.6.
    const auto load = [](const QString &cols, const QString &rows, TTestSheet &sheet) {
        // The two-argument form of arg replaces both places in one pass, so a percent sign within
        // the inserted columns is not taken for a place marker.
        const QString text = QStringLiteral("<TESTSHEET ID=\"1\"><WorkColList ID=\"2\">%1</WorkColList>"
                                            "<WorkRowList ID=\"3\">%2</WorkRowList></TESTSHEET>")
                                 .arg(cols, rows);
        return SaxLoadDocument(text.toUtf8(), &sheet);
    };
    {
        TTestSheet sheet;
        // The damage here is of the kind that reading repairs: type 9 becomes ctNotes, digits that
        // are missing, not a number or out of range become 2, and the unknown cell error 7 becomes
        // ceCorrect.
        const TQsSaxLoadResult r =
            load(QStringLiteral("<WorkCol ID=\"5\" ColType=\"9\"><Expr EX=\"\" VL=\"0\" CA=\"F\"/></WorkCol>"
                                "<WorkCol Code=\"a\" ID=\"6\" ColType=\"2\" Digits=\"x\"/>"
                                "<WorkCol Code=\"A\" ID=\"7\" ColType=\"3\" Digits=\"999\"/>"),
                 QStringLiteral("<WorkRow ID=\"-2\"><WorkCellList ID=\"8\"><WorkCell Code=\"\" ID=\"9\" "
                                "ColIDPath=\"1.2.6\" CalcError=\"7\"><Expr EX=\"4\" VL=\"4\" CA=\"T\"/>"
                                "</WorkCell></WorkCellList></WorkRow>"),
                 sheet);
        ASSERT_TRUE(r.Ok()) << r.ErrorText.toStdString();
        ASSERT_EQ(sheet.Cols.Count(), 3);
        EXPECT_EQ(sheet.Cols.Column(0)->GetColType(), ctNotes);
        EXPECT_EQ(sheet.Cols.Column(0)->GetDigits(), 2);
        EXPECT_EQ(sheet.Cols.Column(1)->GetDigits(), 2);
        EXPECT_EQ(sheet.Cols.Column(2)->GetDigits(), 2);
        // The repeated code keeps its column under a code of its own.
        EXPECT_EQ(sheet.Cols.Column(2)->GetCode(), QStringLiteral("A_重复"));
        TQsWorkRow *row = sheet.Rows.Row(0);
        // The stored -2 is taken over bit by bit into the unsigned ID, which gives 2^32-2 and not
        // 0 or an error.
        EXPECT_EQ(row->GetIDValue(), quint32(0xFFFFFFFE)) << "IDs are stored as signed integers";
        TQsWorkCell *cell = CellAt(row, 0);
        EXPECT_EQ(cell->GetCalcError(), ceCorrect);
        EXPECT_EQ(cell->GetColIDPath(), QStringLiteral("1.2.6"));
        // The path 1.2.6 leads through sheet 1 and column list 2 to the column with ID 6, the
        // second one read.
        EXPECT_EQ(cell->GetWorkCol(), sheet.Cols.Column(1));
        EXPECT_EQ(cell->GetValueText(), QStringLiteral("4"));
    }
    struct TCase
    {
        const char *Name;
        QString Cols;
        QString Rows;
    };
    // These faults cannot be repaired by a default, since the ID, the column type and the cell
    // code are required. The row case carries a meaningless attribute because a WorkRow with none
    // at all would be read as the sign of an empty list.
    const TCase damaged[] = {
        {"column without ID", QStringLiteral("<WorkCol Code=\"a\" ColType=\"2\"/>"), QString()},
        {"column without type", QStringLiteral("<WorkCol Code=\"a\" ID=\"4\"/>"), QString()},
        {"type not a number", QStringLiteral("<WorkCol Code=\"a\" ID=\"4\" ColType=\"参数\"/>"), QString()},
        {"row without ID", QString(), QStringLiteral("<WorkRow X=\"1\"/>")},
        {"cell without code", QString(),
         QStringLiteral("<WorkRow ID=\"4\"><WorkCellList ID=\"5\"><WorkCell ID=\"6\"/></WorkCellList></WorkRow>")},
        {"cell list without ID", QString(),
         QStringLiteral("<WorkRow ID=\"4\"><WorkCellList><WorkCell/></WorkCellList></WorkRow>")},
    };
    for (const TCase &c : damaged) {
        TTestSheet sheet;
        const TQsSaxLoadResult r = load(c.Cols, c.Rows, sheet);
        EXPECT_FALSE(r.Ok()) << c.Name;
        // A refusal must also come with a text, so that the user can be told why the document was
        // not read.
        EXPECT_FALSE(r.ErrorText.isEmpty()) << c.Name;
    }
}

TEST_F(WorkRowTest, WriterFailuresNameTheWriter)
{
    Sheet->AddCol(QStringLiteral("P"), ctParam);
    Sheet->AddRow({QStringLiteral("1")});
    // The buffer is never opened, so the first write to it fails.
    QBuffer closed;
    EXPECT_EQ(RaisedMessage([&] { Sheet->Cols.Column(0)->SaveToStream(&closed); }),
              QStringLiteral("TQsWorkCol: Write Attribute Error!"));
    // The list fails on its own attributes before it gets to a row, so the message bears the
    // list's name and not that of the row or cell inside it.
    EXPECT_EQ(RaisedMessage([&] { Sheet->Rows.SaveToStream(&closed); }),
              QStringLiteral("TQsWorkRowList: Write Attribute Error!"));
    EXPECT_EQ(RaisedMessage([&] { CellAt(Sheet->Rows.Row(0), 0)->SaveToStream(&closed); }),
              QStringLiteral("TQsWorkCell: Write Attribute Error!"));
}

} // namespace

#include "tstQsWorkRow.moc"
