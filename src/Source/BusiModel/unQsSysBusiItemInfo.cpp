#include "unQsSysBusiItemInfo.h"

#include "unTextUtils.h"

#include <QStringView>

TQsSysBusiItemInfo *GlobalSysBusiItemInfo = nullptr;

namespace {

struct TKindRow
{
    QStringView ClsName;
    QStringView PrefixCode;
    QStringView ChineseName;
    QStringView ChildClsName;
};

// Only the first two kinds are classes of this program; a precision rule may still name the
// others, so they are kept for their display names.
constexpr TKindRow KindRows[] = {
    {u"TQsSubItem", u"", u"子目", u"TQsSubSpec"},
    {u"TQsSubSpec", u"", u"子规格", u"TQsSubSpec"},
    {u"TKtComponentList", u"", u"构件列表", u"TKtComponent"},
    {u"TKtQDDEItemList", u"", u"清单定额列表", u"TKtListing"},
    {u"TKtListing", u"L", u"清单", u"TKtQuota"},
    {u"TKtQuota", u"Q", u"定额", u""},
    {u"TKtCompQtyStat", u"", u"构件统计量", u"TKtCompQtyStat"},
    {u"TKtCompQtyStatList", u"", u"构件统计量列表", u"TKtCompQtyStat"},
    {u"TKtSteelItem", u"", u"钢筋", u""},
    {u"TKtCompParam", u"", u"构件参数", u""},
};

} // namespace

TQsSysBusiItemInfo::TQsSysBusiItemInfo() = default;

TQsSysBusiItemInfo::~TQsSysBusiItemInfo() = default;

TQsBusiItemInfo *TQsSysBusiItemInfo::NewInfo()
{
    FItems.push_back(std::make_unique<TQsBusiItemInfo>());
    return FItems.back().get();
}

int TQsSysBusiItemInfo::Count() const
{
    return int(FItems.size());
}

TQsBusiItemInfo *TQsSysBusiItemInfo::GetItem(int Index) const
{
    if (Index < 0 || Index >= Count())
        return nullptr;
    return FItems[size_t(Index)].get();
}

TQsBusiItemInfo *TQsSysBusiItemInfo::FindByClassName(const QString &Name) const
{
    for (const auto &info : FItems)
        if (SameText(info->ClsName, Name))
            return info.get();
    return nullptr;
}

void TQsSysBusiItemInfo::Clear()
{
    FItems.clear();
}

void TQsSysBusiItemInfo::Fill()
{
    Clear();
    for (const TKindRow &row : KindRows) {
        TQsBusiItemInfo *info = NewInfo();
        info->ClsName = row.ClsName.toString();
        info->PrefixCode = row.PrefixCode.toString();
        info->ChineseName = row.ChineseName.toString();
        info->ChildClsName = row.ChildClsName.toString();
    }
}

void CreateSysBusiItemInfo()
{
    if (GlobalSysBusiItemInfo)
        return;
    GlobalSysBusiItemInfo = new TQsSysBusiItemInfo;
    GlobalSysBusiItemInfo->Fill();
}

void FreeSysBusiItemInfo()
{
    delete GlobalSysBusiItemInfo;
    GlobalSysBusiItemInfo = nullptr;
}
