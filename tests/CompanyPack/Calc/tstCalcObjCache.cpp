/*
 * Checks that a TCalcObj which has met a text before answers like one meeting it for the first
 * time. Evaluate packs everything that came of one calculation into a TOutcome, and Fresh does so
 * with a calculator built for that call alone. The first three tests compare a kept calculator
 * with a new one, including the questions both put to their handlers or field checks, so those
 * logs are cleared before each comparison. The last two change settings and scopes, or run
 * thousands of texts, and check against worked numbers.
 */
#include "tstCalcSupport.h"

#include "unMessageService.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>

// The kept postfix forms must change nothing: every evaluation is compared with the same
// evaluation by a calculator that has never seen the text.

namespace {

struct TOutcome
{
    int Result = 0;
    double Value = 0;
    bool HasErrField = false;
    bool Recording = false;
    QStringList Recorded;
    QStringList Boxes;

    bool operator==(const TOutcome &other) const
    {
        // The bytes are compared, so 0 and -0 differ although == would call them equal. NaN has
        // its own case because two NaNs may carry different bits.
        const bool sameValue = (std::isnan(Value) && std::isnan(other.Value)) ||
                               std::memcmp(&Value, &other.Value, sizeof Value) == 0;
        return Result == other.Result && sameValue && HasErrField == other.HasErrField &&
               Recording == other.Recording && Recorded == other.Recorded && Boxes == other.Boxes;
    }
};

std::ostream &operator<<(std::ostream &os, const TOutcome &o)
{
    return os << "result " << o.Result << ", value " << o.Value << ", err field " << o.HasErrField << ", recorded ["
              << o.Recorded.join(u',').toStdString() << "], boxes [" << o.Boxes.join(u',').toStdString() << "]";
}

TOutcome Evaluate(TCalcObj &calc, IScript *scope, const QString &expr)
{
    TScriptedMessageService boxes;
    TOutcome o;
    o.Result = calc.Calc(scope, expr, o.Value);
    o.HasErrField = calc.HasErrField();
    // A null list means recording is off; an empty Recorded alone could also mean that no variable
    // was met.
    o.Recording = calc.RecordedVars() != nullptr;
    if (o.Recording)
        o.Recorded = *calc.RecordedVars();
    o.Boxes = boxes.Texts();
    return o;
}

// Handlers whose behaviour the tests switch between calls; they log every question.
struct TSwitchableFunctions
{
    int TwiceCount = 2;      // argument count of _TWICE; -2 leaves it unknown
    bool EvaluateTwice = true;
    QStringList Log;

    // The handlers capture this, so a changed TwiceCount or EvaluateTwice counts from the next
    // question without a new Install. The object must outlive the calculator's calls, and a copy
    // needs its own Install.
    void Install(TCalcObj &calc)
    {
        calc.OnGetFuncParamCount = [this](TCalcObj *, const QString &name, int &count, bool &handled) {
            Log.append(name);
            if (name == QLatin1StringView("_TWICE") && TwiceCount != -2) {
                count = TwiceCount;
                handled = true;
            }
        };
        calc.OnCalcFunc = [this](TCalcObj *, const QString &name, const TCalcParams &params, int, double &value,
                                 bool &handled, int &) {
            Log.append(name);
            // The count is asked for under _TWICE, the value under TWICE. _TWICE(1,2) gives
            // 2*(1+2) = 6.
            if (name == QLatin1StringView("TWICE") && EvaluateTwice) {
                value = 2 * (params[0] + params[1]);
                handled = true;
            }
        };
    }
};

// Failing texts stand among the valid ones because a repeated failure must match its first
// occurrence too.
const char *const Battery[] = {
    "", "  ", "2+3*4", "2^3^2", "-2^2", "_MAX(1,-2^2)", "_MIN(1,-(2+3))", "50%", "2 3", "1.2.3",
    "{remark}", "{remark", "3.6*2.4*[H]-1.5*2.1*2{门洞}", "5/0", "1/(2-2)", "_SQRT(0-4)", "√(16)", "√16",
    "[pi]*2", "_max(3,4)", "2(3)", "[a][b]", "1#2", "MAX(1,2)", "_MAX(1)", "1,2", "[a]+[a]*[b]", "[zz]*2",
    "[p.q.r]+[x.r]+[p.zz]", "_TWICE(1,2)", "_TWICE(1)", "_NOW()", "_FOO(1)", "10^400", "_LN(0)",
    "_EXP(_SQR(2))/[h]", "[a]*_TWICE([b],1/3)",
};

class CalcCache : public testing::Test
{
protected:
    CalcCache()
    {
        scope.Values = {{QStringLiteral("A"), 2}, {QStringLiteral("B"), 3}, {QStringLiteral("H"), 3}};
        // TMapScope matches names exactly, and [r] is looked up as R, hence the capitals. [p.q.r]
        // leads through P and Q to 5, while [x.r] and [p.zz] find nothing.
        scope.Sub(QStringLiteral("P")).Values[QStringLiteral("R")] = 1;
        scope.Sub(QStringLiteral("P")).Sub(QStringLiteral("Q")).Values[QStringLiteral("R")] = 5;
    }

    // The outcome of a calculator that converts the text for the first time, set up like
    // the kept one.
    TOutcome Fresh(const QString &expr, const std::function<void(TCalcObj &)> &setUp)
    {
        TCalcObj calc;
        setUp(calc);
        return Evaluate(calc, &scope, expr);
    }

    TMapScope scope;
};

TEST_F(CalcCache, RepeatedEvaluationMatchesFirstConversion)
{
    for (const bool recording : {false, true}) {
        for (const bool withEvents : {false, true}) {
            // Separate logs let the two calculators' questions be compared. Both objects are
            // declared before kept, whose handlers point into functions.
            TSwitchableFunctions functions, freshFunctions;
            const auto setUp = [&](TCalcObj &calc, TSwitchableFunctions &f) {
                calc.SetRecordVariables(recording);
                if (withEvents)
                    f.Install(calc);
            };
            TCalcObj kept;
            setUp(kept, functions);
            // The rest of the battery runs between two evaluations of one text, so a form kept for
            // one text but used for another would show. From the second round on, kept has met
            // each text.
            for (int round = 0; round < 3; ++round) {
                for (const char *text : Battery) {
                    const QString expr = QString::fromUtf8(text);
                    freshFunctions.Log.clear();
                    functions.Log.clear();
                    const TOutcome expected = Fresh(expr, [&](TCalcObj &c) { setUp(c, freshFunctions); });
                    EXPECT_EQ(Evaluate(kept, &scope, expr), expected)
                        << text << " round " << round << " recording " << recording << " events " << withEvents;
                    // The events are asked the same questions in the same order.
                    EXPECT_EQ(functions.Log, freshFunctions.Log) << text;
                }
            }
        }
    }
}

TEST_F(CalcCache, EventsChangedBetweenCalls)
{
    TSwitchableFunctions functions;
    TCalcObj kept;
    functions.Install(kept);
    const QString expr = QStringLiteral("[a]*_TWICE(1,2)+_TWICE(3,4)");

    // Each step changes the handlers, then compares with a calculator set up the same way.
    const std::function<void(TSwitchableFunctions &)> steps[] = {
        [](TSwitchableFunctions &) {},
        [](TSwitchableFunctions &f) { f.TwiceCount = 1; },   // the conversion now fails
        [](TSwitchableFunctions &f) { f.TwiceCount = 2; },   // and works again
        [](TSwitchableFunctions &f) { f.EvaluateTwice = false; }, // only evaluation changes
        [](TSwitchableFunctions &f) { f.EvaluateTwice = true; f.TwiceCount = -2; }, // unknown name
        [](TSwitchableFunctions &f) { f.TwiceCount = 2; },
        [](TSwitchableFunctions &f) { f.TwiceCount = 0; },
    };
    for (size_t i = 0; i < std::size(steps); ++i) {
        // What a step sets stays until a later step changes it. The handlers in kept read
        // functions directly and need no new Install.
        steps[i](functions);
        // The first pass meets the change itself, the second a calculator that has already worked
        // under it.
        for (int repeat = 0; repeat < 2; ++repeat) {
            TSwitchableFunctions freshFunctions = functions;
            freshFunctions.Log.clear();
            functions.Log.clear();
            const TOutcome expected = Fresh(expr, [&](TCalcObj &c) { freshFunctions.Install(c); });
            EXPECT_EQ(Evaluate(kept, &scope, expr), expected) << "step " << i << " repeat " << repeat;
            EXPECT_EQ(functions.Log, freshFunctions.Log) << "step " << i;
        }
    }

    // Handlers removed altogether.
    kept.OnGetFuncParamCount = nullptr;
    kept.OnCalcFunc = nullptr;
    EXPECT_EQ(Evaluate(kept, &scope, expr), Fresh(expr, [](TCalcObj &) {}));
    EXPECT_EQ(Evaluate(kept, &scope, QStringLiteral("_MAX(1,2)")).Value, 2);
}

TEST_F(CalcCache, FieldChecksThatDependOnTheScope)
{
    TRefusingCalcObj kept;
    const QString expr = QStringLiteral("[a]+[b]*[h]");
    // The empty lists between refusals check that a name refused once is accepted again, and that
    // an accepted conversion does not hide a later refusal.
    const QStringList refusals[] = {{}, {QStringLiteral("b")}, {QStringLiteral("h")}, {}, {QStringLiteral("a")}, {}};
    for (const QStringList &refused : refusals) {
        kept.Refused = refused;
        for (int repeat = 0; repeat < 2; ++repeat) {
            TRefusingCalcObj fresh;
            fresh.Refused = refused;
            kept.Checked.clear();
            EXPECT_EQ(Evaluate(kept, &scope, expr), Evaluate(fresh, &scope, expr)) << refused.join(u',').toStdString();
            // Every name is checked as often, and in the same order, as by a first conversion.
            EXPECT_EQ(kept.Checked, fresh.Checked) << refused.join(u',').toStdString();
        }
    }
}

TEST_F(CalcCache, SettingsAndScopeChangedBetweenCalls)
{
    TCalcObj kept;
    kept.SetRecordVariables(true);
    double value = 0;

    // StripRemarks is part of what a kept form depends on.
    EXPECT_EQ(kept.Calc(&scope, QStringLiteral("2{x}"), value), 0);
    // With remarks left in, the braces make the same text fail, so the form kept from the call
    // above must not be used.
    kept.SetStripRemarks(false);
    EXPECT_EQ(kept.Calc(&scope, QStringLiteral("2{x}"), value), -1);
    kept.SetStripRemarks(true);
    EXPECT_EQ(kept.Calc(&scope, QStringLiteral("2{x}"), value), 0);
    EXPECT_EQ(value, 2);

    // Values, separators and scopes are read at every evaluation.
    const QString expr = QStringLiteral("[a]*2+[p/r]");
    // With the first separator, p/r finds nothing and counts as 0, so the result is 2*2+0 = 4 and
    // only the error field flag tells of it.
    EXPECT_EQ(kept.Calc(&scope, expr, value), 0);
    EXPECT_EQ(value, 4);
    EXPECT_TRUE(kept.HasErrField());
    // Now p/r reaches R = 1 inside P: 5*2+1 = 11, and the flag of the call before must be gone.
    kept.SetSeparator(QStringLiteral("/"));
    scope.Values[QStringLiteral("A")] = 5;
    EXPECT_EQ(kept.Calc(&scope, expr, value), 0);
    EXPECT_EQ(value, 11);
    EXPECT_FALSE(kept.HasErrField());
    // Only the last evaluation is listed; A=2 from the call before is not.
    EXPECT_EQ(*kept.RecordedVars(), QStringList({QStringLiteral("A=5"), QStringLiteral("P/R=1")}));
    TMapScope other{{"A", 1}};
    EXPECT_EQ(kept.Calc(&other, expr, value), 0);
    EXPECT_EQ(value, 2);
    // Without a scope both fields count as 0 and the call still succeeds.
    EXPECT_EQ(kept.Calc(nullptr, expr, value), 0);
    EXPECT_EQ(value, 0);
}

TEST_F(CalcCache, ManyTextsStayCorrectPastTheBound)
{
    TCalcObj kept;
    double value = 0;
    for (int round = 0; round < 2; ++round) {
        // Steps of 7 up to 29995 make 4286 different texts a round, and the second round asks for
        // them all again. With A = 2, i = 7 gives 15.
        for (int i = 0; i < 30000; i += 7) {
            ASSERT_EQ(kept.Calc(&scope, QStringLiteral("%1*[a]+1").arg(i), value), 0);
            ASSERT_EQ(value, i * 2 + 1);
        }
    }
    kept.ClearPostfixCache();
    EXPECT_EQ(kept.Calc(&scope, QStringLiteral("7*[a]+1"), value), 0);
    EXPECT_EQ(value, 15);
}

} // namespace
