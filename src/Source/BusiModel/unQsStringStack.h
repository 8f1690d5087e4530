#pragma once

#include <QString>
#include <QStringList>

// A stack of texts, the top being the last entry: the names of the open elements while a
// document is read.
class TQsStringStack
{
public:
    QString Push(const QString &S);
    // The top, removed; empty text on an empty stack.
    QString Pop();
    // The top; raises EAbort (silent) on an empty stack.
    QString Top() const;
    void Clear() { FItems.clear(); }
    int Count() const { return int(FItems.size()); }
    bool IsEmpty() const { return FItems.isEmpty(); }

private:
    QStringList FItems;
};
