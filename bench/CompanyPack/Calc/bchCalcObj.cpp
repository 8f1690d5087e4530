/*
 * Times a TCalcObj in three situations: with its kept postfix forms cleared on each pass, with a
 * long run of differing texts, and with one text evaluated over and over. Each BM_ function pairs
 * one expression with one of these loops. A loop owns its own calculator and scope, so no kept
 * form passes from one benchmark to another. The scope answers the single variable the expressions
 * use, and a nonzero result code marks the run as failed.
 */
#include "unCalcObj.h"

#include <benchmark/benchmark.h>

#include <QStringList>

#include <vector>

// Evaluations per second of typical expressions: the first time a text is seen (converted
// and evaluated) and again (the kept postfix form evaluated).

namespace {

class THeightScope : public IScript
{
public:
    bool GetValue(const QString &name, double &value) override
    {
        // The match is case-sensitive, and an unknown name leaves value untouched.
        if (name != QLatin1StringView("H"))
            return false;
        value = 3;
        return true;
    }
    IScript *GetSubScript(const QString &) override { return nullptr; }
};

// With H = 3 the arithmetic is 25.92 - 6.3 = 19.62.
const QString ProductWithRemarks = QStringLiteral("3.6*2.4*[H]-1.5*2.1*2{门洞}");

QString Sum40()
{
    QStringList terms;
    for (int i = 1; i <= 40; ++i)
        terms.append(QStringLiteral("%1.25").arg(i));
    // Index 20 held "21.25", so the text reads 1.25+...+20.25+[H]+22.25+...+40.25: 39 constants
    // and one variable lookup.
    terms[20] = QStringLiteral("[H]");
    return terms.join(u'+');
}

const QString NestedFunctions = QStringLiteral("_MAX(_MIN(1,2),_SQRT(_SQR(3)+_CUBE(2)))*_SIN([H])+_LOGN(2,8)");

void Check(benchmark::State &state, int result)
{
    if (result != 0)
        state.SkipWithError("the expression did not evaluate");
}

// Conversion and evaluation: the kept forms are forgotten before every evaluation.
void FirstTime(benchmark::State &state, const QString &expr)
{
    TCalcObj calc;
    THeightScope scope;
    double value = 0;
    for (auto _ : state) {
        // Runs inside the timed loop, so the cost of clearing is part of the figure.
        calc.ClearPostfixCache();
        Check(state, calc.Calc(&scope, expr, value));
        benchmark::DoNotOptimize(value);
    }
    state.SetItemsProcessed(state.iterations());
}

// Conversion and evaluation of texts that are all different, so every one misses the
// kept forms and the cache keeps filling and evicting.
void DistinctTexts(benchmark::State &state, const QString &expr)
{
    std::vector<QString> texts;
    // Built before the timed loop, so making the strings is not measured.
    for (int i = 0; i < 100000; ++i)
        texts.push_back(expr + QStringLiteral("{%1}").arg(i));
    TCalcObj calc;
    THeightScope scope;
    double value = 0;
    size_t next = 0;
    for (auto _ : state) {
        Check(state, calc.Calc(&scope, texts[next], value));
        benchmark::DoNotOptimize(value);
        // From the 100,001st evaluation on texts repeat, and a repeat misses only if its form has
        // been evicted by then.
        if (++next == texts.size())
            next = 0;
    }
    state.SetItemsProcessed(state.iterations());
}

void Again(benchmark::State &state, const QString &expr)
{
    TCalcObj calc;
    THeightScope scope;
    double value = 0;
    // Untimed first evaluation, so that the loop starts with the text already seen.
    calc.Calc(&scope, expr, value);
    for (auto _ : state) {
        Check(state, calc.Calc(&scope, expr, value));
        benchmark::DoNotOptimize(value);
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_ProductWithRemarks_FirstTime(benchmark::State &state) { FirstTime(state, ProductWithRemarks); }
void BM_ProductWithRemarks_DistinctTexts(benchmark::State &state) { DistinctTexts(state, ProductWithRemarks); }
void BM_ProductWithRemarks_Again(benchmark::State &state) { Again(state, ProductWithRemarks); }
void BM_Sum40_FirstTime(benchmark::State &state) { FirstTime(state, Sum40()); }
void BM_Sum40_Again(benchmark::State &state) { Again(state, Sum40()); }
void BM_NestedFunctions_FirstTime(benchmark::State &state) { FirstTime(state, NestedFunctions); }
void BM_NestedFunctions_Again(benchmark::State &state) { Again(state, NestedFunctions); }

} // namespace

BENCHMARK(BM_ProductWithRemarks_FirstTime);
BENCHMARK(BM_ProductWithRemarks_DistinctTexts);
BENCHMARK(BM_ProductWithRemarks_Again);
BENCHMARK(BM_Sum40_FirstTime);
BENCHMARK(BM_Sum40_Again);
BENCHMARK(BM_NestedFunctions_FirstTime);
BENCHMARK(BM_NestedFunctions_Again);
