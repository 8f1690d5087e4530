#pragma once

#include "unCalcObj.h"

#include <QHash>
#include <QStringList>

#include <map>
#include <memory>
#include <stdexcept>

// A scope of named values with named sub-scopes; it remembers every name it was asked.
class TMapScope : public IScript
{
public:
    TMapScope() = default;
    TMapScope(std::initializer_list<std::pair<const char *, double>> values)
    {
        for (const auto &[name, value] : values)
            Values.insert(QString::fromUtf8(name), value);
    }

    TMapScope &Sub(const QString &name)
    {
        auto &slot = Subs[name];
        if (!slot)
            slot = std::make_unique<TMapScope>();
        return *slot;
    }

    bool GetValue(const QString &name, double &value) override
    {
        Asked.append(name);
        if (name == ThrowOn)
            throw std::runtime_error("scope failure");
        const auto it = Values.constFind(name);
        if (it == Values.constEnd())
            return false;
        value = *it;
        return true;
    }

    IScript *GetSubScript(const QString &name) override
    {
        Asked.append(name + QStringLiteral("."));
        const auto it = Subs.find(name);
        return it == Subs.end() ? nullptr : it->second.get();
    }

    QHash<QString, double> Values;
    std::map<QString, std::unique_ptr<TMapScope>> Subs;
    QStringList Asked;
    QString ThrowOn;
};

// A calculator whose field check refuses the names in Refused (Evaluate 0), as a
// calculator that checks names against its scope while converting would.
class TRefusingCalcObj : public TCalcObj
{
public:
    int GetVarValue(const QString &name, int evaluate, double &value) override
    {
        if (evaluate == 0) {
            Checked.append(name);
            return Refused.contains(name) ? 1 : 0;
        }
        return TCalcObj::GetVarValue(name, evaluate, value);
    }

    QStringList Refused;
    QStringList Checked;
};
