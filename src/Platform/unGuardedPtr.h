#pragma once

#include "unObject.h"

#include <QObject>
#include <QPointer>

#include <type_traits>

// A non-owning pointer to an object, often held through one of its interfaces, that
// answers null once the object has been destroyed. The partners of a link (a grid, its
// data provider and its data view) hold each other through it, so that a partner freed
// without unlinking itself is seen as gone rather than used.
//
// The object is watched through its TObject root or, for a widget or component, through
// its QObject; an object that is neither cannot be watched and is answered as given.
template <class T>
class TGuardedPtr
{
public:
    TGuardedPtr() = default;
    TGuardedPtr(T *Ptr) { Reset(Ptr); }

    TGuardedPtr &operator=(T *Ptr)
    {
        Reset(Ptr);
        return *this;
    }

    // Ptr must be alive (or null).
    void Reset(T *Ptr)
    {
        FPtr = Ptr;
        FWatch = TObjectWatch();
        FQObject.clear();
        FWatched = false;
        if constexpr (std::is_polymorphic_v<T>) {
            if (const auto *obj = dynamic_cast<const TObject *>(Ptr)) {
                FWatch = TObjectWatch(obj);
                FWatched = true;
            } else if (auto *qobj = dynamic_cast<QObject *>(Ptr)) {
                FQObject = qobj;
                FWatched = true;
            }
        }
    }

    T *Get() const
    {
        if (!FPtr)
            return nullptr;
        if (!FWatched)
            return FPtr;
        const bool alive = FWatch.IsEmpty() ? !FQObject.isNull() : FWatch.Get() != nullptr;
        return alive ? FPtr : nullptr;
    }

    T *operator->() const { return Get(); }
    explicit operator bool() const { return Get() != nullptr; }

private:
    T *FPtr = nullptr;
    TObjectWatch FWatch;
    QPointer<QObject> FQObject;
    bool FWatched = false;
};
