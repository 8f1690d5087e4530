/*
 * Keeps options in a vector sorted by normalized name and manages the one list shared by the whole
 * program. Lookup and insertion both rest on FindKey, so NormalizeName must keep giving the same
 * key for a stored name; otherwise the bisection would miss options.
 */
#include "unOptionList.h"

TOptionList *GlobalOptionList = nullptr;

TOptionList *CreateGlobalOptionList()
{
    FreeGlobalOptionList();
    GlobalOptionList = new TOptionList;
    return GlobalOptionList;
}

void FreeGlobalOptionList()
{
    delete GlobalOptionList;
    // Resetting to null makes a second call harmless and lets GlobalOptionCodes see that there is
    // no list.
    GlobalOptionList = nullptr;
}

QStringList GlobalOptionCodes(const QString &Name)
{
    QStringList Codes;
    if (const TOption *Option = GlobalOptionList ? GlobalOptionList->FindOption(Name) : nullptr)
        Option->GetCodes(Codes);
    return Codes;
}

TOptionList::TOptionList() = default;

TOptionList::~TOptionList() = default;

QString TOptionList::NormalizeName(const QString &Name) const
{
    return Name.toUpper();
}

std::unique_ptr<TOption> TOptionList::NewOption(const QString &Name) const
{
    return std::make_unique<TOption>(Name);
}

bool TOptionList::FindKey(const QString &Key, int &Index) const
{
    // Keys compare by character code, as QString's operator< does.
    int lo = 0;
    int hi = Count();
    // Everything before lo has a smaller key and everything from hi on does not. Searching D in A,
    // C, E tests C, then E, and ends at 2, which is where D would be inserted.
    while (lo < hi) {
        const int mid = lo + (hi - lo) / 2;
        if (NormalizeName(FOptions[size_t(mid)]->GetName()) < Key)
            lo = mid + 1;
        else
            hi = mid;
    }
    Index = lo;
    return lo < Count() && NormalizeName(FOptions[size_t(lo)]->GetName()) == Key;
}

int TOptionList::AddOption(std::unique_ptr<TOption> &Option)
{
    if (!Option)
        return -1;
    int index = 0;
    if (FindKey(NormalizeName(Option->GetName()), index))
        return -1;
    // Ownership moves only after the key test, so a refused option stays with the caller.
    FOptions.insert(FOptions.begin() + index, std::move(Option));
    return index;
}

TOption *TOptionList::GetOption(int Index) const
{
    if (Index < 0 || Index >= Count())
        return nullptr;
    return FOptions[size_t(Index)].get();
}

TOption *TOptionList::CreateOption(const QString &Name)
{
    if (Name.isEmpty() || IndexOfOption(Name) >= 0)
        return nullptr;
    std::unique_ptr<TOption> option = NewOption(Name);
    // The plain pointer is taken first because AddOption empties the unique_ptr when it succeeds.
    TOption *created = option.get();
    return AddOption(option) >= 0 ? created : nullptr;
}

void TOptionList::DeleteOption(const QString &Name)
{
    // An absent name gives -1, which the overload by index ignores.
    DeleteOption(IndexOfOption(Name));
}

void TOptionList::DeleteOption(int Index)
{
    if (Index >= 0 && Index < Count())
        FOptions.erase(FOptions.begin() + Index);
}

int TOptionList::IndexOfOption(const QString &Name) const
{
    int index = 0;
    return FindKey(NormalizeName(Name), index) ? index : -1;
}

TOption *TOptionList::FindOption(const QString &Name) const
{
    return GetOption(IndexOfOption(Name));
}

void TOptionList::Clear()
{
    FOptions.clear();
}

int TOptionList::Count() const
{
    return int(FOptions.size());
}
