#pragma once

// What the expression tests share: the business units started as the program starts them,
// and a test project that answers names as a project does: the two survey elevations under
// their reserved names, "xm" and "项目" as the project's own sub-scope, and every other name
// through its symbols (a symbol whose item is not calculated has no value).

#include "tstQsBusiFixture.h"

#include "unBusiEnvInitial.h"
#include "unCalcObj.h"
#include "unMessageService.h"
#include "unQsEnhancedCalcObj.h"
#include "unQsPrjSurvey.h"

#include <QHash>
#include <QSet>
#include <QStringList>

#include <gtest/gtest.h>

#include <functional>

class TExprTestProject : public TTestProject, public IScript
{
    Q_GADGET
    QS_GADGET_META

public:
    TExprTestProject()
    {
        Survey.SetDesignElevation(-1.5);
        Survey.SetNaturalElevation(-0.45);
    }

    // A calculated item's symbol with its quantity.
    void Define(const QString &Symbol, double Quantity)
    {
        FSymbols.insert(Symbol.toUpper(), Quantity);
        FUncalculated.remove(Symbol.toUpper());
    }
    // A symbol whose item is not calculated yet.
    void DefineUncalculated(const QString &Symbol) { FUncalculated.insert(Symbol.toUpper()); }

    // Asked for a symbol before the table: true and a value to answer with it (a symbol
    // whose quantity is worked out while it is read, as a summed item's is).
    std::function<bool(const QString &Name, double &Value)> OnSymbol;

    bool GetValue(const QString &Name, double &Value) override
    {
        Asked.append(Name);
        if (Name.compare(u"swsjdpbg", Qt::CaseInsensitive) == 0) {
            Value = Survey.GetDesignElevation();
            return true;
        }
        if (Name.compare(u"zrdpbg", Qt::CaseInsensitive) == 0) {
            Value = Survey.GetNaturalElevation();
            return true;
        }
        if (OnSymbol && OnSymbol(Name, Value))
            return true;
        const QString key = Name.toUpper();
        if (FUncalculated.contains(key) || !FSymbols.contains(key))
            return false;
        Value = FSymbols.value(key);
        return true;
    }

    IScript *GetSubScript(const QString &Name) override
    {
        if (Name.compare(u"xm", Qt::CaseInsensitive) == 0 || Name == QStringLiteral("项目"))
            return this;
        return nullptr;
    }

    TQsPrjSurvey Survey;
    QStringList Asked;

private:
    QHash<QString, double> FSymbols;
    QSet<QString> FUncalculated;
};

// The business units as the program starts them, with the item calculator recording the
// variables it reads; whatever a test started is taken down again.
class ExprUnits : public ::testing::Test
{
protected:
    void SetUp() override
    {
        FStarted = GlobalEnhancedCalcObj == nullptr;
        if (FStarted)
            InitBusiUnits();
        FWasRecording = GlobalEnhancedCalcObj->RecordedVars() != nullptr;
        GlobalEnhancedCalcObj->SetRecordVariables(true);
        Project.Define(QStringLiteral("长"), 2);
        Project.Define(QStringLiteral("宽"), 3);
        Project.Define(QStringLiteral("a b"), 4);
        Project.Define(QStringLiteral("L1"), 1.25);
        Project.DefineUncalculated(QStringLiteral("墙高"));
    }
    void TearDown() override
    {
        GlobalEnhancedCalcObj->SetRecordVariables(FWasRecording);
        if (FStarted)
            FreeBusiUnits();
    }

    TScriptedMessageService Messages;
    TExprTestProject Project;

private:
    bool FStarted = false;
    bool FWasRecording = false;
};
