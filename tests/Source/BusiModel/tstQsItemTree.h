#pragma once

// Builds small project trees for the tests of the rows, sub-specs and sub-sections:
// a project, its sections, bill and quota rows and sub-specs, each attached to its owner
// before it is added, as the lists require.

#include "unQsProject.h"
#include "unQsSubItem.h"
#include "unQsSubSection.h"
#include "unQsSubSectionList.h"
#include "unQsSubSpec.h"

#include <QString>

#include <memory>

namespace QsItemTree {

inline TQsSubSectionList *Sections(TQsProject &Project)
{
    if (!Project.GetSubSectionList())
        Project.SetSubSectionList(std::make_unique<TQsSubSectionList>());
    return static_cast<TQsSubSectionList *>(Project.GetSubSectionList());
}

inline TQsSubSection *AddSection(TQsProject &Project, const QString &Name = QStringLiteral("分部"))
{
    auto *section = new TQsSubSection();
    section->SetOwner(Sections(Project));
    section->SetName(Name);
    Sections(Project)->Add(section);
    return section;
}

// A row of the given import type with its name and expression, appended to Section.
inline TQsSubItem *AddRow(TQsSubSection *Section, TQsImpType Type, const QString &Name,
                          const QString &Expression = QString(), const QString &Symbol = QString())
{
    auto *row = new TQsSubItem();
    row->SetOwner(Section);
    row->SetImpTypeValue(Type);
    row->SetItemName(Name);
    Section->Add(row);
    if (!Expression.isEmpty())
        row->SetCalcExpression(Expression);
    if (!Symbol.isEmpty())
        row->SetSymbol(Symbol);
    return row;
}

inline TQsSubItem *AddListing(TQsSubSection *Section, const QString &Name,
                              const QString &Expression = QString(), const QString &Symbol = QString())
{
    return AddRow(Section, itListing, Name, Expression, Symbol);
}

inline TQsSubItem *AddQuota(TQsSubSection *Section, const QString &Name,
                            const QString &Expression = QString(), const QString &Symbol = QString())
{
    return AddRow(Section, itQuota, Name, Expression, Symbol);
}

inline TQsSubSpec *AddSubSpec(TQsSubItem *Item, const QString &Expression,
                              const QString &Symbol = QString())
{
    auto *spec = new TQsSubSpec();
    spec->SetOwner(Item);
    Item->Add(spec);
    spec->SetCalcExpression(Expression);
    if (!Symbol.isEmpty())
        spec->SetSymbol(Symbol);
    return spec;
}

// The full recalculation the project window runs: clear every calculated flag, calculate.
inline int Recalculate(TQsProject &Project)
{
    Project.NotifyChange(nullptr, ndDown);
    return Project.Calculate();
}

} // namespace QsItemTree

#include "unBusiEnvInitial.h"
#include "unQsEnhancedCalcObj.h"
#include "unQsPrecisionItem.h"

#include <QThread>

#include <gtest/gtest.h>

#include <functional>

namespace QsItemTree {

// The calculators as the program starts them (the item calculator records the variables
// an expression reads, the rows' NameValueList). Left running for the rest of the tests.
inline void StartItemCalculation()
{
    if (!GlobalEnhancedCalcObj)
        InitBusiUnits();
}

// One "Qty" precision rule for every row: quantities are rounded to Digits.
inline void SetQtyDigits(TQsProject &Project, int Digits)
{
    TQsPrecisionItem *qty = Project.GetPrecisionList()->AddItem();
    qty->SetCode(QStringLiteral("Qty"));
    qty->GetRule()->SetValue(QString::number(Digits));
}

// Runs Work on a thread with a small stack and waits for it, so that a recursion that
// grows with the number of rows overflows here instead of passing on a large main stack.
// The model is used by one thread at a time: the caller waits.
inline void RunOnSmallStack(const std::function<void()> &Work, uint StackBytes = 1024 * 1024)
{
    std::unique_ptr<QThread> thread(QThread::create(Work));
    thread->setStackSize(StackBytes);
    thread->start();
    thread->wait();
}

// A project with one section, the calculators started.
class ItemTreeTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        StartItemCalculation();
        Section = AddSection(Project);
    }

    TQsProject Project;
    TQsSubSection *Section = nullptr;
};

} // namespace QsItemTree
