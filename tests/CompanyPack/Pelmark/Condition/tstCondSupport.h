#pragma once

// Helpers shared by the condition and rule tests.

#include "unCondSet.h"
#include "unQsError.h"

#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <utility>
#include <vector>

// Texts in failure messages as text, not as code units.
inline void PrintTo(const QString &text, std::ostream *os)
{
    *os << '"' << text.toStdString() << '"';
}

// A condition set of (name, value) pairs, defaults empty.
inline void FillConds(TCondSet &set, const std::vector<std::pair<QString, QString>> &conds)
{
    for (const auto &[name, value] : conds)
        set.AddCond(name, value, QString());
}

inline QStringList CondTexts(const TCondSet &set)
{
    QStringList texts;
    for (int i = 0; i < set.Count(); ++i)
        texts << set.GetCondText(i);
    return texts;
}

// Action must raise an assertion failure whose text begins with Message and names Unit.
inline void ExpectAssertion(const std::function<void()> &action, const QString &message, const QString &unit)
{
    try {
        action();
        ADD_FAILURE() << "no assertion failure";
    } catch (const EAssertionFailed &e) {
        EXPECT_TRUE(e.Message().startsWith(message)) << e.what();
        EXPECT_TRUE(e.Message().contains(unit)) << e.what();
    }
}
