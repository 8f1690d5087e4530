// A sub-section read from a file that stored no serials on its bill rows (an older file, or
// the sample project as it first shipped): each bill row takes the number its code ends
// with, or the next free one where an earlier row ends alike. Arguments: rows in the one
// sub-section; every eighth row is a bill row, and every other bill row repeats the code of
// the one before it (a copied row), so half of them are numbered again.

#include "unBusiEnvInitial.h"
#include "unQsEnhancedCalcObj.h"
#include "unQsProject.h"
#include "unQsSAXHandler.h"
#include "unQsSubSection.h"
#include "unQsSubSectionList.h"

#include <benchmark/benchmark.h>

#include <QByteArray>
#include <QString>

#include <memory>

namespace {

QByteArray SectionWithoutSerials(int Rows)
{
    QByteArray xml = R"(<SubSection ID="1" Name="土方">)";
    for (int i = 0; i < Rows; ++i) {
        const int id = i + 2;
        if (i % 8 == 0) {
            const int bill = i / 8;
            // Forty list numbers; the serial of every other bill row repeats the one before.
            const QString code = QStringLiteral("0101010%1%2").arg(bill % 40, 2, 10, QLatin1Char('0')).arg(bill / 80 + 1, 3, 10, QLatin1Char('0'));
            xml += QStringLiteral(R"(<SubItem Section="" ID="%1" ItemCode="%2" ItemName="平整场地" Quota="%2|平整场地" Quantity="0" CalcExpression="1" Notation="" Units="m2" QuotaSpec="清单" ImportType="Listing"/>)")
                       .arg(id)
                       .arg(code)
                       .toUtf8();
        } else {
            xml += QStringLiteral(R"(<SubItem Section="" ID="%1" ItemCode="1-1" ItemName="人工平整" Quota="1-1|人工平整" Quantity="0" CalcExpression="2.4*3.6" Notation="" Units="m2" QuotaSpec="建筑" ImportType="Quota"/>)")
                       .arg(id)
                       .toUtf8();
        }
    }
    xml += "</SubSection>";
    return xml;
}

void BM_ReadBillRowsWithoutSerials(benchmark::State &State)
{
    if (!GlobalEnhancedCalcObj)
        InitBusiUnits();
    const int rows = int(State.range(0));
    const QByteArray xml = SectionWithoutSerials(rows);
    for (auto _ : State) {
        State.PauseTiming();
        auto project = std::make_unique<TQsProject>();
        auto *section = new TQsSubSection();
        section->SetOwner(project->GetSections());
        project->GetSections()->Add(section);
        State.ResumeTiming();
        project->SetLoading(true);
        const TQsSaxLoadResult result = SaxLoadDocument(xml, section);
        project->SetLoading(false);
        if (!result.Ok() || section->Count() != rows) {
            State.SkipWithError("the sub-section was not read");
            return;
        }
        State.PauseTiming();
        project.reset();
        State.ResumeTiming();
    }
    State.counters["rows"] = rows;
}

} // namespace

BENCHMARK(BM_ReadBillRowsWithoutSerials)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
