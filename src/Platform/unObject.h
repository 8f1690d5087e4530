#pragma once

#include <QMetaObject>
#include <QString>

// The root of every model class. A class that publishes properties declares Q_GADGET and
// QS_GADGET_META, so that metaObject() of any object answers its most derived class and
// property access by name sees the whole chain of published properties.
class TObject
{
    Q_GADGET
public:
    TObject() = default;
    TObject(const TObject &) = default;
    TObject &operator=(const TObject &) = default;
    virtual ~TObject() = default;

    virtual const QMetaObject *metaObject() const { return &staticMetaObject; }
    QString ClassName() const { return QString::fromLatin1(metaObject()->className()); }
    // True when this object's class is Name or derives from it.
    bool InheritsFrom(const char *className) const;
};

#define QS_GADGET_META \
public: \
    const QMetaObject *metaObject() const override { return &staticMetaObject; }
