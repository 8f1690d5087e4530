#include "unBusiEnvInitial.h"
#include "unCalcObj.h"
#include "unQsEnhancedCalcObj.h"
#include "unQsExpr.h"

#include <benchmark/benchmark.h>

#include <QHash>
#include <QStringList>

#include <memory>
#include <vector>

// Evaluations per second of item expressions through the expression object: remarks
// stripped, brackets made round and names without brackets resolved by the item calculator
// in a scope of symbols, as a project answers them. Each case runs with the converted form
// kept (the usual recalculation) and with it forgotten before every evaluation (a text just
// typed).

namespace {

// The project's answers: two survey elevations, "xm" as its own sub-scope, and the
// quantities of items by symbol.
class TSymbolScope : public IScript
{
public:
    TSymbolScope()
    {
        const char *names[] = {"长", "宽", "高", "墙厚", "门洞面积", "窗洞面积", "L1", "L2", "H"};
        double value = 1.25;
        for (const char *name : names) {
            FSymbols.insert(QString::fromUtf8(name), value);
            value += 0.75;
        }
        for (int i = 1; i <= 40; ++i)
            FSymbols.insert(QStringLiteral("S%1").arg(i), i * 0.5);
    }

    bool GetValue(const QString &name, double &value) override
    {
        if (name == QLatin1StringView("SWSJDPBG")) {
            value = -1.5;
            return true;
        }
        if (name == QLatin1StringView("ZRDPBG")) {
            value = -0.45;
            return true;
        }
        const auto it = FSymbols.constFind(name);
        if (it == FSymbols.constEnd())
            return false;
        value = *it;
        return true;
    }
    IScript *GetSubScript(const QString &name) override
    {
        return name == QLatin1StringView("XM") ? this : nullptr;
    }

private:
    QHash<QString, double> FSymbols;
};

const QString WallArea = QStringLiteral("(长+宽)*2*高-门洞面积*2-窗洞面积*3[外墙面积，扣门窗]");
const QString Excavation = QStringLiteral("(L1+2*0.3)*(L2+2*0.3)*(xm.zrdpbg-xm.swsjdpbg)[基坑{放坡}]");

QString SymbolSum40()
{
    QStringList terms;
    for (int i = 1; i <= 40; ++i)
        terms.append(QStringLiteral("S%1").arg(i));
    return terms.join(u'+') + QStringLiteral("[合计]");
}

struct TUnits
{
    TUnits()
    {
        InitBusiUnits();
        GlobalEnhancedCalcObj->SetRecordVariables(true); // as the environment leaves it
    }
    ~TUnits() { FreeBusiUnits(); }
};

void Evaluate(benchmark::State &state, const QString &text, bool forget)
{
    static TUnits units;
    TSymbolScope scope;
    TQsExpr expr;
    expr.SetIsVarList(true);
    expr.SetRemarkType(2);
    expr.SetText(text);
    GlobalEnhancedCalcObj->ClearPostfixCache();
    for (auto _ : state) {
        if (forget)
            GlobalEnhancedCalcObj->ClearPostfixCache();
        if (expr.Calculate(&scope) != 0 || !expr.GetCalculated())
            state.SkipWithError("the expression did not evaluate");
        benchmark::DoNotOptimize(expr.GetValue());
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_QsExpr_WallArea_Again(benchmark::State &state) { Evaluate(state, WallArea, false); }
void BM_QsExpr_WallArea_FirstTime(benchmark::State &state) { Evaluate(state, WallArea, true); }
void BM_QsExpr_Excavation_Again(benchmark::State &state) { Evaluate(state, Excavation, false); }
void BM_QsExpr_Excavation_FirstTime(benchmark::State &state) { Evaluate(state, Excavation, true); }
void BM_QsExpr_SymbolSum40_Again(benchmark::State &state) { Evaluate(state, SymbolSum40(), false); }
void BM_QsExpr_SymbolSum40_FirstTime(benchmark::State &state) { Evaluate(state, SymbolSum40(), true); }

// A project's worth of different item expressions, each evaluated in turn with its kept
// form, as a full recalculation does.
void BM_QsExpr_ManyItems(benchmark::State &state)
{
    static TUnits units;
    TSymbolScope scope;
    std::vector<std::unique_ptr<TQsExpr>> items;
    for (int i = 0; i < 2000; ++i) {
        auto expr = std::make_unique<TQsExpr>();
        expr->SetIsVarList(true);
        expr->SetRemarkType(2);
        expr->SetText(QStringLiteral("长*宽*%1+墙厚*H[第%2项]").arg(i % 50 + 1).arg(i));
        items.push_back(std::move(expr));
    }
    size_t next = 0;
    for (auto _ : state) {
        TQsExpr &expr = *items[next];
        if (expr.Calculate(&scope) != 0)
            state.SkipWithError("the expression did not evaluate");
        benchmark::DoNotOptimize(expr.GetValue());
        if (++next == items.size())
            next = 0;
    }
    state.SetItemsProcessed(state.iterations());
}

} // namespace

BENCHMARK(BM_QsExpr_WallArea_Again);
BENCHMARK(BM_QsExpr_WallArea_FirstTime);
BENCHMARK(BM_QsExpr_Excavation_Again);
BENCHMARK(BM_QsExpr_Excavation_FirstTime);
BENCHMARK(BM_QsExpr_SymbolSum40_Again);
BENCHMARK(BM_QsExpr_SymbolSum40_FirstTime);
BENCHMARK(BM_QsExpr_ManyItems);
