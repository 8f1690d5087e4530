#pragma once

#include <QMetaObject>
#include <QString>

struct TObjectLife;

// The root of every model class. A class that publishes properties declares Q_GADGET and
// QS_GADGET_META, so that metaObject() of any object answers its most derived class and
// property access by name sees the whole chain of published properties.
//
// Objects are not reference counted; whoever keeps a pointer to an object it does not own
// and may outlive it keeps a TObjectWatch instead, which answers null once the object is
// gone.
class TObject
{
    Q_GADGET
public:
    TObject() = default;
    // A copy is another object: the watches of the original do not follow it.
    TObject(const TObject &) {}
    TObject &operator=(const TObject &) { return *this; }
    virtual ~TObject();

    virtual const QMetaObject *metaObject() const { return &staticMetaObject; }
    QString ClassName() const { return QString::fromLatin1(metaObject()->className()); }
    // True when this object's class is Name or derives from it.
    bool InheritsFrom(const char *className) const;

private:
    friend class TObjectWatch;
    // Created by the first watch and kept while the object lives, so watching the same
    // object again and again costs one allocation in all.
    mutable TObjectLife *FLife = nullptr;
};

#define QS_GADGET_META \
public: \
    const QMetaObject *metaObject() const override { return &staticMetaObject; }

// A non-owning reference to a TObject that knows when the object has been destroyed.
// GUI thread only, like the objects it watches. The object counts as destroyed once its
// TObject part is gone, that is after every derived destructor has run.
class TObjectWatch
{
public:
    TObjectWatch() = default;
    explicit TObjectWatch(const TObject *Obj);
    TObjectWatch(const TObjectWatch &Other);
    // Moves and the end of an empty watch are inline: row lists of views shift and drop
    // watches by the ten thousand.
    TObjectWatch(TObjectWatch &&Other) noexcept : FLife(Other.FLife) { Other.FLife = nullptr; }
    TObjectWatch &operator=(const TObjectWatch &Other);
    TObjectWatch &operator=(TObjectWatch &&Other) noexcept
    {
        if (this != &Other) {
            if (FLife)
                Release();
            FLife = Other.FLife;
            Other.FLife = nullptr;
        }
        return *this;
    }
    ~TObjectWatch()
    {
        if (FLife)
            Release();
    }

    // The object while it lives; null once it is destroyed or when nothing was watched.
    TObject *Get() const;
    // True when the watch was made for no object at all (as opposed to one now destroyed).
    bool IsEmpty() const { return FLife == nullptr; }

private:
    void Release();

    TObjectLife *FLife = nullptr;
};
