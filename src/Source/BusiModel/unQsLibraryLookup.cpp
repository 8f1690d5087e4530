#include "unQsLibraryLookup.h"

#include "gloQsConst.h"
#include "unMessageService.h"
#include "unQsCharactor.h"
#include "unQsError.h"
#include "unTextUtils.h"
#include "unUniDACDB.h"

#include <QVariantList>

#include <memory>
#include <vector>

namespace {

// Every value is bound; the codes and specialties come from what the user typed. A bound
// value takes the type of the column it is compared with, and the engine refuses a text
// longer than the column ("string right truncation") instead of finding no row: the
// values are given a type of their own, as long as the longest text looked up.
const qsizetype LongestLookedUpText = 255;
const char kRowsOfSpecialty[] =
    R"(SELECT "No", "Spec", "Name", "Unit" FROM "QuotaList" )"
    R"(WHERE "No" = CAST(? AS VARCHAR(255)) AND "Spec" = CAST(? AS VARCHAR(255)))";
// Several specialties may hold the code; ordered, so that the same library always gives
// the same answer.
const char kRowsOfAnySpecialty[] =
    R"(SELECT "No", "Spec", "Name", "Unit" FROM "QuotaList" WHERE "No" = CAST(? AS VARCHAR(255)) ORDER BY "Spec")";
// One row per option text of each characteristic linked to the bill item, a characteristic
// without options giving one row with a null option. The rows of one characteristic stand
// together, in the order of the links and then of the options.
const char kCharactersOfListing[] =
    R"(SELECT LC."No", LC."Sno", C."Code", C."Name", CC."CharContent" FROM "ListCharacter" LC )"
    R"(JOIN "Character" C ON C."Code" = LC."Code" )"
    R"(LEFT JOIN "CharacterContent" CC ON CC."Code" = C."Code" )"
    R"(WHERE LC."No" = ? ORDER BY LC."Sno", LC."Code", CC."Sno")";

struct TPrefixRow
{
    QStringView Specialty;
    QStringView Number;
    QStringView Prefix;
    bool ForQuotas;
};

const TPrefixRow kPrefixes[] = {
    {u"电力20KV", u"01", u"PT", true},      {u"电力20KV", u"02", u"PD", true},
    {u"电力20KV", u"03", u"PX", true},      {u"电力20KV", u"04", u"PL", true},
    {u"电力20KV", u"05", u"PS", true},      {u"电力20KV", u"06", u"PZ", true},
    {u"电力35KV(预)", u"01", u"YT", true},  {u"电力35KV(预)", u"03", u"YD", true},
    {u"电力35KV(预)", u"04", u"YX", true},  {u"电力35KV(预)", u"06", u"YS", false},
    {u"电力35KV(概)", u"01", u"GT", true},  {u"电力35KV(概)", u"03", u"GD", true},
};

enum class TLookupKind { Library, Quota };

struct TLibraryRow
{
    QString No;
    QString Spec;
    QString Name;
    QString Unit;
};

bool IsListingSpecialty(const QString &Specialty)
{
    return SameText(Specialty, ListingSpecialty);
}

// The handle of the current library; null (after the database layer's message) when it
// cannot be opened, and null without a message while no library is chosen.
TBaseDB *OpenLibraryDB()
{
    if (CurrentLibraryName.isEmpty())
        return nullptr;
    const QString path = CurrentLibraryDbPath();
    if (path.isEmpty()) {
        ShowError(QStringLiteral("清单定额库的名称无效，无法打开：") + CurrentLibraryName);
        return nullptr;
    }
    return GetUniDACFactory()->GetDB(path);
}

// Runs a read of the library; a failure raised on the way is shown, never passed on.
template <class Read>
void GuardedRead(Read &&read)
{
    try {
        read();
    } catch (const EQsError &e) {
        ShowError(e.Message());
    }
}

void FillFromRow(IQsLibraryItem *Item, const TLibraryRow &Row, bool AsListing)
{
    if (AsListing) {
        const QString serial = Item->GetCompCode();
        Item->SetQuota(Row.No + serial + QLatin1Char('|') + Row.Name);
        Item->SetItemCode(Row.No + serial);
        Item->SetImpType(ImpTypeListing.toString());
    } else {
        Item->SetQuota(Row.No + QLatin1Char('|') + Row.Name);
        Item->SetItemCode(Row.No);
        Item->SetImpType(ImpTypeQuota.toString());
    }
    Item->SetItemName(Row.Name);
    Item->SetQuotaSpec(Row.Spec);
    Item->SetUnits(Row.Unit);
    if (!Item->GetHasSetListingQuota())
        Item->SetHasSetListingQuota(true);
}

std::vector<TLibraryRow> ReadRows(TDBQuery &Query)
{
    std::vector<TLibraryRow> rows;
    for (; !Query.Eof(); Query.Next())
        rows.push_back({Query.AsString(QStringLiteral("No")).trimmed(), Query.AsString(QStringLiteral("Spec")).trimmed(),
                        Query.AsString(QStringLiteral("Name")).trimmed(), Query.AsString(QStringLiteral("Unit")).trimmed()});
    return rows;
}

// Fills Item from the rows found; 0 when it was filled.
int FillFromRows(TLookupKind Kind, const std::vector<TLibraryRow> &Rows, bool &Ambiguous, IQsLibraryItem *Item)
{
    if (Rows.size() == 1) {
        const TLibraryRow &row = Rows.front();
        const bool listingRow = IsListingSpecialty(row.Spec);
        if (listingRow && Kind == TLookupKind::Quota)
            return 1;
        FillFromRow(Item, row, listingRow);
        return 0;
    }
    bool filled = false;
    for (const TLibraryRow &row : Rows)
        if (row.Spec.contains(QLatin1String("2017"))) {
            FillFromRow(Item, row, false);
            filled = true;
        }
    if (!filled)
        return 1;
    Ambiguous = true;
    return 0;
}

int LookupByCode(TLookupKind Kind, const QString &Code, const QString &Specialty, const QString &SpecialtyNo,
                 bool &Ambiguous, IQsLibraryItem *Item)
{
    Ambiguous = false;
    if (!Item || Code.isEmpty())
        return 1;
    const QString code = LibraryLookupCode(Code, Specialty, SpecialtyNo, Kind == TLookupKind::Quota);
    // A text longer than that (an expression typed into the code cell) is no library code.
    if (code.size() > LongestLookedUpText || Specialty.size() > LongestLookedUpText)
        return 1;
    int result = 1;
    GuardedRead([&] {
        TBaseDB *db = OpenLibraryDB();
        if (!db)
            return;
        const bool withinSpecialty = code.contains(QLatin1Char('-')) || !IsListingSpecialty(Specialty);
        bool opened = false;
        const auto read = [db, &opened](const char *Sql, const QVariantList &Values) {
            std::unique_ptr<TDBQuery> query(db->OpenQuery(QString::fromUtf8(Sql), Values));
            opened = query != nullptr;
            return query ? ReadRows(*query) : std::vector<TLibraryRow>();
        };
        std::vector<TLibraryRow> rows =
            withinSpecialty ? read(kRowsOfSpecialty, {code, Specialty}) : read(kRowsOfAnySpecialty, {code});
        // The current specialty first, then every other: a quota code typed while the
        // navigator shows the bill list, or another specialty's, is found all the same.
        if (rows.empty() && withinSpecialty && opened)
            rows = read(kRowsOfAnySpecialty, {code});
        db->EndUse();
        result = FillFromRows(Kind, rows, Ambiguous, Item);
    });
    return result;
}

} // namespace

QString LibraryCodePrefix(const QString &Specialty, const QString &SpecialtyNo, bool QuotaLookup)
{
    for (const TPrefixRow &row : kPrefixes)
        if (row.Specialty == Specialty && row.Number == SpecialtyNo)
            return QuotaLookup && !row.ForQuotas ? QString() : row.Prefix.toString();
    return QString();
}

QString LibraryLookupCode(const QString &Code, const QString &Specialty, const QString &SpecialtyNo,
                          bool QuotaLookup)
{
    const QString code = Code.toUpper();
    const QString prefix = LibraryCodePrefix(Specialty, SpecialtyNo, QuotaLookup);
    return prefix.isEmpty() || code.contains(prefix) ? code : prefix + code;
}

int LookupLibraryItemByCode(const QString &Code, const QString &Specialty, const QString &SpecialtyNo,
                            bool &Ambiguous, IQsLibraryItem *Item)
{
    return LookupByCode(TLookupKind::Library, Code, Specialty, SpecialtyNo, Ambiguous, Item);
}

int LookupQuotaItemByCode(const QString &Code, const QString &Specialty, const QString &SpecialtyNo,
                          bool &Ambiguous, IQsLibraryItem *Item)
{
    return LookupByCode(TLookupKind::Quota, Code, Specialty, SpecialtyNo, Ambiguous, Item);
}

void LoadListingCharacters(const QString &ListCode, TQsCharactorList *List)
{
    if (!List || ListCode.isEmpty())
        return;
    GuardedRead([&] {
        TBaseDB *db = OpenLibraryDB();
        if (!db)
            return;
        struct TCharacterRow
        {
            QString Code;
            QString Name;
            QString Content;
            bool HasContent;   // false for the row of a characteristic without options
        };
        std::vector<TCharacterRow> rows;
        {
            std::unique_ptr<TDBQuery> query(db->OpenQuery(QString::fromUtf8(kCharactersOfListing), {ListCode}));
            for (; query && !query->Eof(); query->Next()) {
                const QVariant content = query->FieldByName(QStringLiteral("CharContent"));
                rows.push_back({query->AsString(QStringLiteral("Code")), query->AsString(QStringLiteral("Name")),
                                content.toString(), !content.isNull()});
            }
        }
        db->EndUse();
        if (rows.empty())
            return;
        List->Clear();
        // A characteristic is one link of the bill item: two characteristics of the same
        // name (the library has such) stay two, each with its own options.
        TQsCharactorItem *current = nullptr;
        const QString *previousCode = nullptr;
        for (const TCharacterRow &row : rows) {
            if (!previousCode || row.Code != *previousCode) {
                current = List->AddCharactor(row.Name);
                previousCode = &row.Code;
            }
            if (current && row.HasContent)
                current->ContentList() << row.Content;
        }
    });
}
