/*
 * Stores one option's items in a vector that owns them and translates between code and text by
 * scanning from the front. Both sides of a comparison pass through NormalizeCode or NormalizeText,
 * so a derived class that overrides one changes what counts as equal without touching the lookups.
 * The normalized forms serve comparison only; AddItem hands NewItem the code and text as given.
 */
#include "unOption.h"

#include "unQsError.h"

namespace {

const char kUnit[] = "CompanyPack/Pelmark/Condition/unOption";

} // namespace

TOption::TOption(const QString &Name) : FName(Name)
{
    QS_ASSERT(!Name.isEmpty(), QStringLiteral("选项名称不能为空"), kUnit);
}

TOption::~TOption() = default;

QString TOption::NormalizeCode(const QString &Code) const
{
    return Code;
}

QString TOption::NormalizeText(const QString &Text) const
{
    return Text;
}

std::unique_ptr<TOptionItem> TOption::NewItem(const QString &Code, const QString &Text) const
{
    return std::make_unique<TOptionItem>(Code, Text);
}

int TOption::AddItem(const QString &Code, const QString &Text)
{
    if (Code.isEmpty())
        return -2;
    // Empty codes have to be turned away before this test, since IndexOfCode answers -1 for them
    // and they would pass as new.
    if (IndexOfCode(Code) >= 0)
        return -1;
    FItems.push_back(NewItem(Code, Text));
    return Count() - 1;
}

int TOption::IndexOfCode(const QString &Code) const
{
    if (Code.isEmpty())
        return -1;
    const QString key = NormalizeCode(Code);
    for (size_t i = 0; i < FItems.size(); ++i)
        if (NormalizeCode(FItems[i]->GetCode()) == key)
            return int(i);
    return -1;
}

TOptionItem *TOption::GetItem(int Index) const
{
    if (Index < 0 || Index >= Count())
        RaiseListIndexError(Index);
    return FItems[size_t(Index)].get();
}

void TOption::DeleteItem(const QString &Code)
{
    const int index = IndexOfCode(Code);
    if (index >= 0)
        FItems.erase(FItems.begin() + index);
}

int TOption::Count() const
{
    return int(FItems.size());
}

void TOption::Clear()
{
    FItems.clear();
}

QString TOption::TextOf(const QString &Code) const
{
    const int index = IndexOfCode(Code);
    return index >= 0 ? FItems[size_t(index)]->GetText() : QString();
}

QString TOption::CodeOf(const QString &Text) const
{
    const QString key = NormalizeText(Text);
    // Texts need not be unique: when two items share one, the code of the earlier item is
    // returned.
    for (const auto &item : FItems)
        if (NormalizeText(item->GetText()) == key)
            return item->GetCode();
    return QString();
}

int TOption::GetCodes(QStringList &List) const
{
    for (const auto &item : FItems)
        List.append(item->GetCode());
    // Entries already in List count too: 2 entries before and 3 items here give 5.
    return int(List.size());
}

int TOption::GetTexts(QStringList &List) const
{
    for (const auto &item : FItems)
        List.append(item->GetText());
    return int(List.size());
}
