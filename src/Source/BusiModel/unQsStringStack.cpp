/*
 * Keeps texts last in, first out, working only at the list's end.
 */
#include "unQsStringStack.h"

#include "unQsError.h"

QString TQsStringStack::Push(const QString &S)
{
    FItems.append(S);
    return FItems.constLast();
}

QString TQsStringStack::Pop()
{
    // takeLast needs a non-empty list, so this check must come first.
    if (FItems.isEmpty())
        return QString();
    return FItems.takeLast();
}

QString TQsStringStack::Top() const
{
    if (FItems.isEmpty())
        throw EAbort();
    return FItems.constLast();
}
