// The common formulas: tokens, parameter values, repeated parts and the parameter list.

#include "unFormula.h"
#include "unQsError.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

// An empty Val means that the parameter exists but has no value, which differs from a code missing
// from the list.
struct TParamValue
{
    const char *Code;
    const char *Val;
};

// Parameters are added in the order given and the same code may occur more than once; the repeated
// formulas below depend on both.
std::unique_ptr<TFormula> MakeFormula(const char *Text, const std::vector<TParamValue> &Params)
{
    auto formula = std::make_unique<TFormula>();
    formula->SetFormulaStr(QString::fromUtf8(Text));
    for (const auto &param : Params)
        formula->AddParam(QString::fromUtf8(param.Code), QString())->SetVal(QString::fromUtf8(param.Val));
    return formula;
}

TEST(Formula, TokensTakeTheValuesOfTheirParameters)
{
    // Tokens without a value stay as written, which also keeps numbers such as 3.1416 intact.
    // Blanks are not separators: "L * B" splits into "L " and " B", neither of which equals a
    // code, so nothing is replaced.
    const struct
    {
        const char *Name;
        const char *Text;
        std::vector<TParamValue> Params;
        const char *Expected;
    } cases[] = {
        {"both values", "L*B", {{"L", "3"}, {"B", "4"}}, "3*4"},
        {"only L given", "L*B", {{"L", "3"}, {"B", ""}}, "3*B"},
        {"codes ignore case", "l*b", {{"L", "3"}, {"B", "4"}}, "3*4"},
        {"numbers and powers", "3.1416*R^2*H", {{"R", "0.5"}, {"H", "2"}}, "3.1416*0.5^2*2"},
        {"brackets and commas kept", "(A+B)*H/2+MAX(A,B)", {{"A", "1"}, {"B", "2"}, {"H", "3"}}, "(1+2)*3/2+MAX(1,2)"},
        {"blanks belong to the token", "L * B", {{"L", "3"}, {"B", "4"}}, "L * B"},
        {"Chinese letters are no separators", "长*宽", {{"长", "3"}, {"宽", "4"}}, "3*4"},
        {"no token at all", "()+", {{"L", "3"}}, "()+"},
        {"empty text", "", {{"L", "3"}}, ""},
        {"a token no parameter has", "L*K", {{"L", "3"}}, "3*K"},
    };
    for (const auto &c : cases) {
        const auto formula = MakeFormula(c.Text, c.Params);
        EXPECT_EQ(formula->GetExpr(), QString::fromUtf8(c.Expected)) << c.Name;
    }
}

TEST(Formula, NextTokenSkipsSeparatorsAndEndsAtTheNext)
{
    TFormula formula;
    // Positions: "(" 0, "ab" 1-2, "+" 3, "c d" 4-6, ")" 7, "^" 8, "2" 9. Last is inclusive; from 7
    // the search skips two separators and finds 9 to 9. A negative start works like 0, and 10,
    // just past the end, finds nothing.
    const QString text = QStringLiteral("(ab+c d)^2");
    const struct
    {
        int Start;
        bool Found;
        int First;
        int Last;
    } cases[] = {{0, true, 1, 2}, {3, true, 4, 6}, {7, true, 9, 9}, {10, false, -1, -1}, {-5, true, 1, 2}};
    for (const auto &c : cases) {
        int first = -1;
        int last = -1;
        EXPECT_EQ(formula.NextToken(text, c.Start, first, last), c.Found) << c.Start;
        // The positions count only when a token was found; nothing is required of them otherwise.
        if (c.Found) {
            EXPECT_EQ(first, c.First) << c.Start;
            EXPECT_EQ(last, c.Last) << c.Start;
        }
    }
}

std::unique_ptr<TDuplicateFormula> MakeRepeated(const char *Text, const char *DupePart, const char *LinkOper,
                                                const std::vector<TParamValue> &Params)
{
    auto formula = std::make_unique<TDuplicateFormula>();
    formula->SetFormulaStr(QString::fromUtf8(Text));
    formula->SetDupePart(QString::fromUtf8(DupePart));
    formula->SetLinkOper(QString::fromUtf8(LinkOper));
    for (const auto &param : Params)
        formula->AddParam(QString::fromUtf8(param.Code), QString())->SetVal(QString::fromUtf8(param.Val));
    return formula;
}

// Each value whose code occurs in the part yields one copy with just that token replaced: for A*B,
// B=2 gives A*2 and A=3 gives 3*B, joined as A*2+3*B. Empty values add no copy, and a part without
// any usable value stays as it is.
TEST(DuplicateFormula, TheRepeatedPartIsWrittenOncePerValue)
{
    const struct
    {
        const char *Name;
        const char *Text;
        const char *DupePart;
        const char *LinkOper;
        std::vector<TParamValue> Params;
        // The joined text alone; Expr is the whole formula with it put in and the remaining tokens
        // replaced. No brackets are added, so "l*2" with 1 and 4 becomes 1-4*2.
        const char *Joined;
        const char *Expr;
    } cases[] = {
        {"values of the creator row, the first left empty", "L", "L", "+", {{"L", ""}, {"L", "2"}, {"L", "3"}, {"L", "5"}},
         "2+3+5", "2+3+5"},
        {"inside a longer formula", "0.00617*D^2*(L)", "L", "+", {{"L", ""}, {"D", "10"}, {"L", "2"}, {"L", "3"}},
         "2+3", "0.00617*10^2*(2+3)"},
        {"a part with several tokens", "(A*B)", "A*B", "+", {{"A", ""}, {"B", "2"}, {"A", "3"}}, "A*2+3*B", "(A*2+3*B)"},
        {"the part found ignoring case", "l*2", "L", "-", {{"L", "1"}, {"L", "4"}}, "1-4", "1-4*2"},
        {"no value at all", "L", "L", "+", {{"L", ""}}, "L", "L"},
        {"no parameters", "L", "L", "+", {}, "L", "L"},
        {"a part without the first code", "K*2", "K", "+", {{"L", "3"}}, "K", "K*2"},
        {"an empty part", "L*B", "", "+", {{"L", "3"}, {"B", "4"}}, "", "3*4"},
    };
    for (const auto &c : cases) {
        const auto formula = MakeRepeated(c.Text, c.DupePart, c.LinkOper, c.Params);
        EXPECT_EQ(formula->JoinedValue(), QString::fromUtf8(c.Joined)) << c.Name;
        EXPECT_EQ(formula->GetExpr(), QString::fromUtf8(c.Expr)) << c.Name;
    }
}

TEST(Formula, ParametersAreAListOwnedByTheFormula)
{
    TFormula formula;
    // The formula owns what Add accepts, so the bare new needs no delete here; the result is the
    // index of the new entry.
    EXPECT_EQ(formula.Add(new TFormulaParam), 0);
    EXPECT_EQ(formula.Add(new TFormulaParam), 1);
    formula.Param(0)->SetCode(QStringLiteral("L"));
    formula.Param(1)->SetCode(QStringLiteral("B"));
    // Null is refused with -1 and leaves no entry behind, hence nothing at index 2.
    EXPECT_EQ(formula.Add(nullptr), -1);
    EXPECT_EQ(formula.GetItem(2), nullptr);
    EXPECT_EQ(formula.GetItem(-1), nullptr);
    EXPECT_EQ(formula.FindParam(QStringLiteral("b")), formula.Param(1));
    EXPECT_EQ(formula.FindParam(QStringLiteral("H")), nullptr);
    EXPECT_EQ(formula.Param(0)->GetOwner(), &formula);

    // Insert only inside the list; what it refuses stays the caller's.
    auto outside = std::make_unique<TFormulaParam>();
    // Index 2 equals the count, so even the place just after the last entry is refused; the
    // unique_ptr still has to free this parameter.
    formula.Insert(2, outside.get());
    EXPECT_EQ(formula.Count(), 2);
    auto *inside = new TFormulaParam;
    inside->SetCode(QStringLiteral("H"));
    formula.Insert(0, inside);
    EXPECT_EQ(formula.IndexOf(inside), 0);
    // A target outside the list changes nothing. The valid move that follows turns H, L, B into L,
    // B, H.
    formula.Move(0, 5);
    EXPECT_EQ(formula.IndexOf(inside), 0);
    formula.Move(0, 2);
    EXPECT_EQ(formula.IndexOf(inside), 2);
    // L, the highest of the three codes, is expected in front.
    formula.Sort({QStringLiteral("Code")}, {false});
    EXPECT_EQ(formula.Param(0)->GetCode(), QStringLiteral("L"));
    // Extract removes the entry without deleting it, so ownership passes to the unique_ptr; Clear
    // must not meet it again.
    std::unique_ptr<TObject> extracted(formula.Extract(inside));
    EXPECT_EQ(extracted.get(), inside);
    EXPECT_EQ(formula.Count(), 2);
    formula.Delete(7);
    EXPECT_EQ(formula.Count(), 2);
    formula.Clear();
    EXPECT_EQ(formula.Count(), 0);

    // A copy of a parameter takes its value and its default.
    TFormulaParam source;
    source.SetCode(QStringLiteral("L"));
    source.SetName(QStringLiteral("长"));
    source.SetVal(QStringLiteral("3"));
    source.SetDefVal(QStringLiteral("1"));
    TFormulaParam copy;
    copy.Assign(&source);
    EXPECT_EQ(copy.GetCode(), QStringLiteral("L"));
    EXPECT_EQ(copy.GetName(), QStringLiteral("长"));
    EXPECT_EQ(copy.GetVal(), QStringLiteral("3"));
    EXPECT_EQ(copy.GetDefVal(), QStringLiteral("1"));
}

TEST(DuplicateFormula, OwnsItsCreatorAndRefusesAnother)
{
    TDuplicateFormula formula;
    ICreatorSupport &support = formula;
    ASSERT_NE(support.GetCreator(), nullptr);
    IQsItemCreator *creator = nullptr;
    // The interface comes back through the reference argument, and the next line dereferences it,
    // so a failure has to end the test here.
    ASSERT_TRUE(support.GetCreatorIntf(creator));
    EXPECT_EQ(creator->GetItemClass().ClassName(), QStringLiteral("TFormulaParam"));
    TQsItemCreator other;
    try {
        support.SetCreator(&other);
        // Reached only if SetCreator returns without throwing, which would otherwise pass
        // unnoticed.
        ADD_FAILURE() << "a creator was accepted";
    } catch (const EQsError &error) {
        EXPECT_EQ(error.Message(), QStringLiteral("不支持设置Creator"));
    }
    // The refused call leaves the formula's own creator in place.
    EXPECT_EQ(support.GetCreator(), formula.Creator());
    // Type 2 is the repeating formula and type 1 is not. The returned owner is a temporary, so the
    // pointer is only compared with null and not kept.
    EXPECT_NE(dynamic_cast<TDuplicateFormula *>(CreateFormulaOfType(2).get()), nullptr);
    EXPECT_EQ(dynamic_cast<TDuplicateFormula *>(CreateFormulaOfType(1).get()), nullptr);
}

} // namespace
