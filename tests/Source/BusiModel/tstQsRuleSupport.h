#pragma once

// Rules built in code for the tests of the persisted rules and the precision rules.

#include "UnQsRule.h"
#include "unCondSet.h"
#include "unQsError.h"
#include "unQsXmlFunc.h"

#include <QBuffer>
#include <QByteArray>

#include <gtest/gtest.h>

#include <optional>
#include <utility>
#include <vector>

namespace RuleTest {

using TConds = std::vector<std::pair<QString, QString>>;

// What Rule decides for Conds: nullopt for no decision.
inline std::optional<QString> Decided(const TRule &Rule, const TConds &Conds)
{
    TCondSet set(QStringLiteral("PreCond"), QStringLiteral("精度条件"));
    for (const auto &[name, value] : Conds)
        set.AddCond(name, value, QString());
    QString value = QStringLiteral("stale");
    if (Rule.Decide(&set, value))
        return value;
    EXPECT_EQ(value, QString()) << "a failed decision leaves no value";
    return std::nullopt;
}

// A leaf under Parent (the rule or a branch) holding Result, with Default beside it.
inline TRuleBranch *AddLeaf(IRuleBranch &Parent, const QString &Name, const QString &Value, const QString &Result,
                            const QString &Default = QString())
{
    TRuleBranch *branch = Parent.AddBranch(Name, Value);
    EXPECT_NE(branch, nullptr);
    branch->SetDefValue(Default);
    branch->SetValue(Result);
    return branch;
}

// 结构: 框架 -> 楼层 {高层: 3, ELSECONDVAL: 2}; 砖<混>&石: 1; ELSECONDVAL: 0.
inline void BuildTwoLevelRule(TQsRule &Rule)
{
    Rule.SetCode(QStringLiteral("Qty"));
    Rule.SetName(QStringLiteral("工程量 \"精度\""));
    Rule.SetLX(true);
    TRuleBranch *frame = Rule.AddBranch(QStringLiteral("结构"), QStringLiteral("框架"));
    AddLeaf(*frame, QStringLiteral("楼层"), QStringLiteral("高层"), QStringLiteral("3"), QStringLiteral("2"));
    AddLeaf(*frame, QStringLiteral("楼层"), QStringLiteral("ELSECONDVAL"), QStringLiteral("2"), QStringLiteral("2"));
    AddLeaf(Rule, QStringLiteral("结构"), QStringLiteral("砖<混>&石"), QStringLiteral("1"), QStringLiteral("1"));
    AddLeaf(Rule, QStringLiteral("结构"), QStringLiteral("ELSECONDVAL"), QStringLiteral("0"));
}

// The message of the EQsError that Step raises; "(nothing raised)" when it goes through.
template <class TStep>
QString RaisedMessage(TStep &&Step)
{
    try {
        Step();
    } catch (const EQsError &e) {
        return e.Message();
    }
    return QStringLiteral("(nothing raised)");
}

// The rule's element as its owner writes it.
inline QByteArray RuleText(TQsRule &Rule)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    WriteXmlText(&buffer, u"<RULE");
    Rule.SaveToStream(&buffer);
    WriteXmlText(&buffer, u"</RULE>");
    return buffer.data();
}

} // namespace RuleTest
