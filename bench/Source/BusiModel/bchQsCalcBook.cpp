/*
 * Generates a repeatable project for the benchmarks, its random choices seeded from the requested
 * shape. One pass over the row numbers opens a sub-section when one is due, picks an earlier
 * symbol to build on, writes the expression around it and only then decides whether the row
 * defines a symbol itself. A row can refer only to rows before it, so the references never form a
 * cycle. Every choice draws from one random sequence: adding, removing or moving a draw changes
 * what is generated after it. Nothing is calculated here; that is left to the caller.
 */
#include "bchQsCalcBook.h"

#include "unQsProject.h"
#include "unQsSubItem.h"
#include "unQsSubSection.h"
#include "unQsSubSectionList.h"

#include <algorithm>

namespace {

// splitmix64: small, fast and the same on every platform (the standard distributions are
// not).
class TBookRandom
{
public:
    explicit TBookRandom(std::uint64_t Seed) : FState(Seed) {}

    std::uint64_t Next()
    {
        // The additions and multiplications rely on unsigned wrap-around modulo 2^64; a signed
        // type would overflow.
        std::uint64_t z = (FState += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // 0 .. Bound - 1
    int Below(int Bound) { return int(Next() % std::uint64_t(Bound)); }
    // True with Percent in a hundred.
    bool Chance(int Percent) { return Below(100) < Percent; }

private:
    std::uint64_t FState;
};

constexpr int kSymbolPercent = 28;
constexpr int kUserPercent = 33;
constexpr int kNearWindow = 30;
// Share of symbol users that skip the search of nearby rows; a search that finds nothing falls
// back to the same pick from the whole book.
constexpr int kFarPercent = 10;
// Counted in rows, while the chain array counts links: a row with chain 9 is the tenth, so the
// tests against kMaxChain - 1 keep others from building on it.
constexpr int kMaxChain = 10;

// A dimension in metres with two decimals, 0.12 .. 9.99.
QString Dimension(TBookRandom &Random)
{
    // Whole cents keep both decimals exact: 507 gives "5.", then 0 and 7, so "5.07".
    const int cents = 12 + Random.Below(988);
    QString text = QString::number(cents / 100) + QLatin1Char('.');
    text += QLatin1Char(char('0' + cents / 10 % 10));
    text += QLatin1Char(char('0' + cents % 10));
    return text;
}

constexpr QStringView kRemarks[] = {u"墙", u"柱", u"梁", u"板", u"门", u"窗", u"外墙", u"内墙", u"基础", u"楼梯"};

QString Term(TBookRandom &Random)
{
    QString term;
    // Ten equal draws set the mix: 40 % products and 20 % for each other form.
    switch (Random.Below(10)) {
    case 0:
    case 1:
    case 2:
    case 3: // a product of two or three dimensions
        term = Dimension(Random) + QLatin1Char('*') + Dimension(Random);
        if (Random.Chance(50))
            term += QLatin1Char('*') + Dimension(Random);
        break;
    case 4:
    case 5: // a bracketed sum times a dimension
        term = QLatin1Char('(') + Dimension(Random) + QLatin1Char('+') + Dimension(Random) + QStringLiteral("*2)*") +
               Dimension(Random);
        break;
    case 6:
    case 7: // the larger or smaller of two dimensions
        term = (Random.Chance(50) ? QStringLiteral("_MAX(") : QStringLiteral("_MIN(")) + Dimension(Random) + QLatin1Char(',') +
               Dimension(Random) + QStringLiteral(")*") + Dimension(Random);
        break;
    default: // a count of pieces
        term = QString::number(1 + Random.Below(24)) + QLatin1Char('*') + Dimension(Random);
        break;
    }
    // The bound passed to Below must match the number of entries in kRemarks.
    if (Random.Chance(25))
        term += QLatin1Char('[') + kRemarks[Random.Below(10)].toString() + QLatin1Char(']');
    return term;
}

// The name depends on the row number alone, so the defining row and its users get the same text
// without a lookup.
QString SymbolName(int Row)
{
    // Estimators name quantities in Chinese as often as in letters.
    return Row % 2 == 0 ? QStringLiteral("QL%1").arg(Row) : QStringLiteral("墙长%1").arg(Row);
}

} // namespace

// RowsPerSection must not be zero, as it is a divisor. With zero items the project stays untouched
// and the result is empty.
std::vector<TQsSubItem *> BuildCalcBook(TQsProject &Project, const TQsCalcBookShape &Shape,
                                        TQsCalcBookStats *Stats)
{
    TBookRandom random(0x5EED0000ull + std::uint64_t(Shape.Items) * 131 + std::uint64_t(Shape.RowsPerSection));
    TQsCalcBookStats stats;
    std::vector<TQsSubItem *> rows;
    rows.reserve(size_t(Shape.Items));
    // For each row: the chain of symbols it stands at the end of (0: uses none).
    std::vector<int> chain(size_t(Shape.Items), 0);
    std::vector<bool> defines(size_t(Shape.Items), false);
    // The rows that define a symbol another row may still build on.
    std::vector<int> openSymbols;
    openSymbols.reserve(size_t(Shape.Items) / 3);
    qint64 terms = 0;
    qint64 length = 0;

    TQsSubSectionList *sections = Project.GetSections();
    TQsSubSection *section = nullptr;
    for (int i = 0; i < Shape.Items; ++i) {
        if (i % Shape.RowsPerSection == 0) {
            section = new TQsSubSection();
            section->SetOwner(sections);
            section->SetName(QStringLiteral("分部%1").arg(i / Shape.RowsPerSection + 1));
            sections->Add(section);
        }

        int used = -1;
        if (!openSymbols.empty() && random.Chance(kUserPercent)) {
            if (!random.Chance(kFarPercent)) {
                // With i = 100 and a draw of 11 the scan runs from row 88 to 99 and takes the
                // first row that qualifies; near the book's start it is clamped to row 0.
                const int from = i - 1 - random.Below(kNearWindow);
                for (int j = std::max(from, 0); j < i && used < 0; ++j)
                    if (defines[size_t(j)] && chain[size_t(j)] < kMaxChain - 1)
                        used = j;
            }
            // The list cannot be empty here, since the outer test checked it, so Below never
            // divides by zero.
            if (used < 0)
                used = openSymbols[size_t(random.Below(int(openSymbols.size())))];
        }

        const int count = 5 + random.Below(36);
        QString expression;
        const int usedAt = used < 0 ? -1 : random.Below(count);
        for (int t = 0; t < count; ++t) {
            if (t > 0)
                expression += random.Chance(20) ? QLatin1Char('-') : QLatin1Char('+');
            if (t == usedAt)
                expression += SymbolName(used) + QLatin1Char('*') + Dimension(random);
            else
                expression += Term(random);
        }
        terms += count;
        length += expression.size();

        auto *row = new TQsSubItem();
        row->SetOwner(section);
        const bool listing = i % 8 == 0;
        row->SetImpTypeValue(listing ? itListing : itQuota);
        row->SetItemCode(listing ? QStringLiteral("0104010%1").arg(i % 90 + 10) : QStringLiteral("4-%1").arg(i % 60 + 1));
        row->SetItemName(listing ? QStringLiteral("实心砖墙") : QStringLiteral("混合砂浆砌砖墙"));
        row->SetUnits(QStringLiteral("m3"));
        section->Add(row);
        row->SetCalcExpression(expression);

        if (used >= 0) {
            chain[size_t(i)] = chain[size_t(used)] + 1;
            ++stats.Users;
            if (used / Shape.RowsPerSection != i / Shape.RowsPerSection)
                ++stats.CrossSectionUsers;
            stats.LongestChain = std::max(stats.LongestChain, chain[size_t(i)] + 1);
        }
        if (random.Chance(kSymbolPercent)) {
            row->SetSymbol(SymbolName(i));
            defines[size_t(i)] = true;
            ++stats.Symbols;
            // Same limit as in the nearby search, so both ways of picking a symbol respect the
            // chain's depth.
            if (chain[size_t(i)] < kMaxChain - 1)
                openSymbols.push_back(i);
        }
        rows.push_back(row);
    }
    if (Stats) {
        stats.AverageTerms = Shape.Items ? double(terms) / Shape.Items : 0;
        stats.AverageLength = Shape.Items ? double(length) / Shape.Items : 0;
        *Stats = stats;
    }
    return rows;
}
