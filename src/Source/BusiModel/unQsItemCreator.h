#pragma once

// The creator row: a placeholder child that a list offers after its real children, so
// that typing into it creates a real child of the class it names.

#include "unQsBaseItem.h"

class IQsItemCreator
{
public:
    virtual TQsItemClass GetItemClass() const = 0;
    virtual void SetItemClass(const TQsItemClass &ItemClass) = 0;

protected:
    ~IQsItemCreator() = default;
};

class ICreatorSupport
{
public:
    // The placeholder object, owned by the list that offers it.
    virtual TObject *GetCreator() = 0;
    // The placeholder as its IQsItemCreator; false when there is none.
    virtual bool GetCreatorIntf(IQsItemCreator *&Intf)
    {
        Intf = dynamic_cast<IQsItemCreator *>(GetCreator());
        return Intf != nullptr;
    }
    // A list's creator is its own: no implementation lets it be replaced.
    virtual void SetCreator(TObject *Creator);

protected:
    ~ICreatorSupport() = default;
};

// Shows no code and no name whatever is written into it, and is never expanded.
class TQsItemCreator : public TQsBaseItem, public IQsItemCreator
{
    Q_GADGET
    QS_GADGET_META

public:
    TQsItemCreator() = default;

    TQsItemClass GetItemClass() const override;
    void SetItemClass(const TQsItemClass &ItemClass) override;

    QString GetCode() const override;
    void SetCode(const QString &Value) override;
    QString GetName() const override;
    void SetName(const QString &Value) override;
    bool GetExpanded() const override;
    // Two creators of the same class whose item classes have the same name.
    bool Equals(const TObject *Other) const override;

private:
    TQsItemClass FItemClass;
};
