/*
 * Feeds a calculator from a fixed table of names and numbers, so a test can supply variables
 * without building a book.
 */
#pragma once

#include "unCalcObj.h"

#include <QHash>
#include <QString>

#include <initializer_list>
#include <utility>

namespace BusiGlobalTest {

// A calculator scope of named values, without sub-scopes.
class TValueScope : public IScript
{
public:
    TValueScope(std::initializer_list<std::pair<QString, double>> values)
    {
        // A name given twice keeps its last value, as insert replaces.
        for (const auto &[name, value] : values)
            FValues.insert(name, value);
    }

    bool GetValue(const QString &name, double &value) override
    {
        const auto it = FValues.constFind(name);
        // An unknown name leaves the caller's value untouched.
        if (it == FValues.constEnd())
            return false;
        value = *it;
        return true;
    }
    IScript *GetSubScript(const QString &) override { return nullptr; }

private:
    QHash<QString, double> FValues;
};

} // namespace BusiGlobalTest
