/*
 * Implements the placeholder row, which stores an item class but drops any code or name written to
 * it, and the default refusal to replace a list's creator.
 */
#include "unQsItemCreator.h"

#include "unQsError.h"

#include <cstring>

void ICreatorSupport::SetCreator(TObject *Creator)
{
    Q_UNUSED(Creator);
    throw EQsError(QStringLiteral("不支持设置Creator"));
}

TQsItemClass TQsItemCreator::GetItemClass() const
{
    return FItemClass;
}

void TQsItemCreator::SetItemClass(const TQsItemClass &ItemClass)
{
    FItemClass = ItemClass;
}

QString TQsItemCreator::GetCode() const
{
    return QString();
}

void TQsItemCreator::SetCode(const QString &Value)
{
    Q_UNUSED(Value);
}

QString TQsItemCreator::GetName() const
{
    return QString();
}

void TQsItemCreator::SetName(const QString &Value)
{
    Q_UNUSED(Value);
}

bool TQsItemCreator::GetExpanded() const
{
    return false;
}

bool TQsItemCreator::Equals(const TObject *Other) const
{
    const auto *other = dynamic_cast<const TQsItemCreator *>(Other);
    // A null Other, or one that is no creator, fails the cast and gives false; strcmp compares the
    // class names' characters, not their pointers.
    return other && std::strcmp(other->metaObject()->className(), metaObject()->className()) == 0 &&
           other->FItemClass.ClassName() == FItemClass.ClassName();
}
