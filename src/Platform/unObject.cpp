/*
 * Lets a TObjectWatch learn that its object is gone, through a small heap record that the object
 * and its watches share. Whichever side lets go last frees that record: the object's destructor
 * when no watch is left, otherwise the last watch released after the object's end.
 */
#include "unObject.h"

#include <cstring>
#include <utility>

struct TObjectLife
{
    TObject *Object;
    int Watches;
};

TObject::~TObject()
{
    if (!FLife)
        return;
    FLife->Object = nullptr;
    if (FLife->Watches == 0)
        delete FLife;
}

bool TObject::InheritsFrom(const char *className) const
{
    for (const QMetaObject *mo = metaObject(); mo; mo = mo->superClass())
        if (std::strcmp(mo->className(), className) == 0)
            return true;
    return false;
}

TObjectWatch::TObjectWatch(const TObject *Obj)
{
    if (!Obj)
        return;
    if (!Obj->FLife)
        Obj->FLife = new TObjectLife{const_cast<TObject *>(Obj), 0};
    FLife = Obj->FLife;
    ++FLife->Watches;
}

TObjectWatch::TObjectWatch(const TObjectWatch &Other) : FLife(Other.FLife)
{
    if (FLife)
        ++FLife->Watches;
}

TObjectWatch &TObjectWatch::operator=(const TObjectWatch &Other)
{
    // Counted up before Release, so that assigning a watch to itself cannot free the record in
    // between.
    if (Other.FLife)
        ++Other.FLife->Watches;
    Release();
    FLife = Other.FLife;
    return *this;
}

TObject *TObjectWatch::Get() const
{
    return FLife ? FLife->Object : nullptr;
}

void TObjectWatch::Release()
{
    if (FLife && --FLife->Watches == 0 && !FLife->Object)
        delete FLife;
    FLife = nullptr;
}
