#include "unQsEnhancedCalcObj.h"

#include "tstQsExprFixture.h"
#include "unQsExpr.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace {

// ---- Names without brackets ---------------------------------------------------------------

class EnhancedCalc : public ExprUnits
{
protected:
    int Calc(const QString &Expr) { return GlobalEnhancedCalcObj->Calc(&Project, Expr, Value); }
    QString Postfix(const QString &Expr)
    {
        QString postfix;
        GlobalEnhancedCalcObj->InfixToPostfix(&Project, Expr, postfix);
        return postfix;
    }

    double Value = -1;
};

TEST_F(EnhancedCalc, EvaluatesNamesAndReportsMissingOnes)
{
    const struct
    {
        const char *expr;
        int result;
        double value;
        bool missing;
    } rows[] = {
        {"长*宽", 0, 6, false},
        {"长 * 宽 ", 0, 6, false},        // blanks around an operator are not part of a name
        {"a b*2", 0, 8, false},           // an inner blank is
        {"l1*4", 0, 5, false},            // ASCII letters in any case, digits after the first
        {"_MAX(长,宽)+_SQR(长)", 0, 7, false},
        {"pi*2", 0, 2 * std::numbers::pi, false},
        {"-长+宽", 0, 1, false},
        {"+长", 0, 2, false},             // a leading "+" sign is dropped
        {"_MAX(-5,-宽)", 0, -3, false},   // a "-" sign after "," negates the name
        {"_MAX(1,-宽^2)", 0, 9, false},   // ... as tightly as it binds to a number there
        {"_MAX(1,+宽)", 0, 3, false},
        {"2+3*4", 0, 14, false},          // the engine of the plain calculator
        {"2^3^2", 0, 64, false},
        {"50%*长", 0, 1, false},
        {"√(宽*3)", 0, 3, false},
        {"长*墙高", 0, 0, true},           // the symbol's item is not calculated yet
        {"长+未定义", 0, 2, true},
        {"xm2.swsjdpbg+1", 0, 1, false},  // no such sub-scope: 0, and no missing name
        {"宽/(长-2)", -2, 0, false},
        {"长*宽[备注]", 0, 0, true},        // "[" starts a name: "宽[备注]" is one
        {"2长", -1, 0, false},
        {"(2)长", -1, 0, false},
        {"长(2)", -1, 0, false},
        {"_MAX长", -1, 0, false},
        {"基础_1", -1, 0, false},
        {"a，b", -1, 0, false},
        {"1，2", -1, 0, false},
        {"，a", -1, 0, false},
        {"长。", -1, 0, false},
        {"2×3", -1, 0, false},            // full-width signs are no operators ...
        {"2＋3", -1, 0, false},
        {"长＋宽", 0, 0, true},             // ... but part of a name
        {"@长", -1, 0, false},
        {"a]b", -1, 0, false},            // no evaluation can read the rest after "]"
        {"1.2.3", -1, 0, false},
    };
    for (const auto &row : rows) {
        const QString expr = QString::fromUtf8(row.expr);
        SCOPED_TRACE(row.expr);
        EXPECT_EQ(Calc(expr), row.result);
        EXPECT_DOUBLE_EQ(Value, row.value);
        EXPECT_EQ(GlobalEnhancedCalcObj->HasErrField(), row.missing);
    }
    EXPECT_TRUE(Messages.Texts().isEmpty()) << qPrintable(Messages.Texts().join(u'\n'));
}

TEST_F(EnhancedCalc, ReservedSurveyNames)
{
    const struct
    {
        const char *expr;
        double value;
    } rows[] = {
        {"swsjdpbg", -1.5},
        {"ZRDPBG*2", -0.9},
        {"swsjdpbg-zrdpbg", -1.05},
        {"xm.swsjdpbg", -1.5},
        {"XM.zrdpbg+长", 1.55},
        {"项目.zrdpbg", -0.45},
        {"[xm.swsjdpbg]", 0}, // its own brackets stay part of the name: "[XM" is no sub-scope
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.expr);
        EXPECT_EQ(Calc(QString::fromUtf8(row.expr)), 0);
        EXPECT_DOUBLE_EQ(Value, row.value);
        EXPECT_FALSE(GlobalEnhancedCalcObj->HasErrField());
    }
    Project.Asked.clear();
    EXPECT_EQ(Calc(QStringLiteral("xm.swsjdpbg")), 0);
    EXPECT_EQ(Project.Asked, QStringList({QStringLiteral("SWSJDPBG")}));
}

TEST_F(EnhancedCalc, PostfixTextAndErrorTexts)
{
    const struct
    {
        const char *expr;
        const char *postfix;
    } rows[] = {
        {"长*宽+[a.b]", "[长][宽]*[[a.b]]+"},
        {"a b - 1", "[a b]<1>-"},
        {"_MAX(1,-a)", "<1>[a]<-1>*_MAX_"},
        {"a_1", "错误：表达式有误"},
        {"a，b", "错误：表达式有误"},
        {"，", "错误：非法表达式"},
        {"2a", "错误：非法表达式"},
        {"(1)a", "错误：非法表达式"},
        {"_SIN a", "错误：非法表达式"},
        {"a#b", "[a]"},                   // the end marker ends the text
        {"a@b", "[a@b]"},                 // any character but the delimiters belongs to a name
        {"@", "错误：不可识别的符号"},
        {"(a", "错误：输入表达式不正确"},
        {"a]b", "[a]b]"},                 // converted, though no evaluation reads it
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.expr);
        EXPECT_EQ(Postfix(QString::fromUtf8(row.expr)), QString::fromUtf8(row.postfix));
    }

    // The operand limit keeps its ASCII comma for names, its full-width one for numbers.
    const auto manyArguments = [](const QString &argument) {
        QStringList args;
        for (int i = 0; i <= 1000; ++i)
            args.append(argument);
        return QStringLiteral("_MAX(") + args.join(u',') + u')';
    };
    EXPECT_EQ(Postfix(manyArguments(QStringLiteral("a"))), QStringLiteral("错误：操作数过多,栈溢出"));
    EXPECT_EQ(Postfix(manyArguments(QStringLiteral("1"))), QStringLiteral("错误：操作数过多，栈溢出"));
}

TEST_F(EnhancedCalc, BracketedTokensReachTheScopeWithTheirBrackets)
{
    TEnhancedCalcObj calc;
    calc.SetSeparator(QString()); // dotted names stay whole, to show what the scope receives
    Project.Define(QStringLiteral("[A.B]"), 7);
    double value = 0;

    // Through the converter, the evaluation and the public token operations alike.
    EXPECT_EQ(calc.Calc(&Project, QStringLiteral("[a.b]*2"), value), 0);
    EXPECT_EQ(value, 14);
    EXPECT_EQ(calc.EvalToken(QStringLiteral("[[a.b]]"), value), 0);
    EXPECT_EQ(value, 0); // no scope outside a Calc
    calc.SetScript(&Project);
    EXPECT_EQ(calc.EvalToken(QStringLiteral("[[a.b]]"), value), 0);
    EXPECT_EQ(value, 7);
    EXPECT_EQ(calc.ResolveName(QStringLiteral(" [长] "), 1, value), 0);
    EXPECT_EQ(value, 2);
    EXPECT_EQ(calc.ResolveName(QStringLiteral("[[PI]]"), 1, value), 0);
    EXPECT_EQ(value, 0); // "[PI]" is a name of the scope
    EXPECT_EQ(calc.EvalToken(QStringLiteral("[pi]"), value), 0);
    EXPECT_DOUBLE_EQ(value, std::numbers::pi);
    calc.SetScript(nullptr);
    EXPECT_EQ(calc.ResolveName(QStringLiteral("[长"), 1, value), -1);
    EXPECT_EQ(calc.CheckField(QStringLiteral("[长")), -1);
    EXPECT_EQ(calc.CheckField(QStringLiteral("[长]")), 0);
    EXPECT_EQ(Project.Asked, QStringList({QStringLiteral("[A.B]"), QStringLiteral("[A.B]"), QStringLiteral("长"),
                                          QStringLiteral("[PI]")}));
}

TEST_F(EnhancedCalc, RecordsEachNameOnce)
{
    EXPECT_EQ(Calc(QStringLiteral("长*宽+长+墙高+xm.zrdpbg")), 0);
    ASSERT_NE(GlobalEnhancedCalcObj->RecordedVars(), nullptr);
    EXPECT_EQ(*GlobalEnhancedCalcObj->RecordedVars(),
              QStringList({QStringLiteral("长=2"), QStringLiteral("宽=3"), QStringLiteral("墙高=0"),
                           QStringLiteral("XM.ZRDPBG=-0.45")}));
    EXPECT_EQ(Calc(QStringLiteral("1+1")), 0);
    EXPECT_TRUE(GlobalEnhancedCalcObj->RecordedVars()->isEmpty());
}

// ---- A calculation entered again while it runs ---------------------------------------------

// The scope answers "Q" by running another calculation on the same calculator, as a summed
// item's quantity is worked out (its coefficient evaluated) while another expression reads
// its symbol.
class ReenteredCalc : public EnhancedCalc
{
protected:
    void SetUp() override
    {
        EnhancedCalc::SetUp();
        Project.OnSymbol = [this](const QString &Name, double &Q) {
            if (Name != QLatin1StringView("Q"))
                return false;
            double inner = 0;
            InnerResult = GlobalEnhancedCalcObj->Calc(InnerScope, InnerExpr, inner);
            InnerMissing = GlobalEnhancedCalcObj->HasErrField();
            InnerRecorded = *GlobalEnhancedCalcObj->RecordedVars();
            Q = inner;
            return true;
        };
    }

    IScript *InnerScope = nullptr;
    QString InnerExpr;
    int InnerResult = -9;
    bool InnerMissing = false;
    QStringList InnerRecorded;
};

TEST_F(ReenteredCalc, InnerRunLeavesTheOuterRunItsState)
{
    // The inner run misses a name in a scope of its own; the outer one misses none and
    // reads 宽 from its own scope after the inner run.
    TExprTestProject other;
    InnerScope = &other;
    InnerExpr = QStringLiteral("缺+宽+10");
    EXPECT_EQ(Calc(QStringLiteral("长*Q+宽")), 0);
    EXPECT_EQ(Value, 23);
    EXPECT_FALSE(GlobalEnhancedCalcObj->HasErrField());
    EXPECT_EQ(*GlobalEnhancedCalcObj->RecordedVars(),
              QStringList({QStringLiteral("长=2"), QStringLiteral("Q=10"), QStringLiteral("宽=3")}));
    // The inner caller saw its own run.
    EXPECT_EQ(InnerResult, 0);
    EXPECT_TRUE(InnerMissing);
    EXPECT_EQ(InnerRecorded, QStringList({QStringLiteral("缺=0"), QStringLiteral("宽=0")}));

    // The outer run missed a name before the inner run, which misses none: still missing.
    InnerScope = nullptr;
    InnerExpr = QStringLiteral("2*5");
    EXPECT_EQ(Calc(QStringLiteral("墙高+Q")), 0);
    EXPECT_EQ(Value, 10);
    EXPECT_TRUE(GlobalEnhancedCalcObj->HasErrField());
    EXPECT_EQ(*GlobalEnhancedCalcObj->RecordedVars(), QStringList({QStringLiteral("墙高=0"), QStringLiteral("Q=10")}));
    EXPECT_FALSE(InnerMissing);
    EXPECT_TRUE(InnerRecorded.isEmpty());
}

TEST_F(ReenteredCalc, ThroughTheExpressionObjects)
{
    TQsExpr inner;
    inner.SetIsVarList(true);
    inner.SetRemarkType(2);
    TQsExpr missing;
    missing.SetIsVarList(true);
    missing.SetText(QStringLiteral("缺*2"));
    Project.OnSymbol = [&](const QString &Name, double &Q) {
        if (Name != QLatin1StringView("Q"))
            return false;
        inner.SetText(QStringLiteral("宽*2[系数]"));
        inner.Calculate(&Project);
        missing.Calculate(&Project); // the last run inside misses a name
        Q = inner.GetValue();
        return inner.GetCalculated();
    };
    TQsExpr outer;
    outer.SetIsVarList(true);
    outer.SetRemarkType(2);
    outer.SetText(QStringLiteral("长*Q[按图]"));
    EXPECT_EQ(outer.Calculate(&Project), 0);
    EXPECT_TRUE(outer.GetCalculated());
    EXPECT_EQ(outer.GetValue(), 12);
    EXPECT_FALSE(outer.GetHasErrField());
    EXPECT_EQ(*GlobalEnhancedCalcObj->RecordedVars(), QStringList({QStringLiteral("长=2"), QStringLiteral("Q=6")}));
    EXPECT_TRUE(inner.GetCalculated());
    EXPECT_EQ(inner.GetValue(), 6);
    EXPECT_FALSE(missing.GetCalculated());
    EXPECT_TRUE(missing.GetHasErrField());
}

TEST_F(ReenteredCalc, KeptFormsSurviveEvictionByAnInnerRun)
{
    // A kept form is checked against the live answers before it is reused; here the
    // answer of the count event runs enough other calculations to push every kept form
    // out of the cache while the check holds on to one of them.
    TEnhancedCalcObj calc;
    bool armed = false;
    calc.OnGetFuncParamCount = [&](TCalcObj *sender, const QString &name, int &count, bool &handled) {
        if (name != QLatin1StringView("_F"))
            return;
        if (armed) {
            armed = false;
            double ignored = 0;
            for (int i = 0; i < 20000; ++i)
                sender->Calc(nullptr, QStringLiteral("%1+1").arg(i), ignored);
        }
        count = 1;
        handled = true;
    };
    calc.OnCalcFunc = [](TCalcObj *, const QString &name, const TCalcParams &params, int, double &value,
                         bool &handled, int &) {
        if (name == QLatin1StringView("F")) {
            value = params[0] * 10;
            handled = true;
        }
    };
    double value = 0;
    EXPECT_EQ(calc.Calc(&Project, QStringLiteral("_F(长)+宽"), value), 0);
    EXPECT_EQ(value, 23);
    armed = true;
    EXPECT_EQ(calc.Calc(&Project, QStringLiteral("_F(长)+宽"), value), 0);
    EXPECT_FALSE(armed);
    EXPECT_EQ(value, 23);
    EXPECT_EQ(calc.Calc(&Project, QStringLiteral("_F(长)+宽"), value), 0);
    EXPECT_EQ(value, 23);
}

} // namespace
