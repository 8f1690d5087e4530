/*
 * Provides a small project whose items add a base number to the values of symbols other items
 * define, enough to exercise the symbol table and the calculation pool without real items.
 * CalculateAll walks the tree; an item lacking a symbol value joins the pool, which is resolved
 * after the walk. Items reach the project through GetRoot(), so they must hang in its tree to
 * register a symbol or be calculated.
 */
#include "tstQsSymbolFixture.h"

#include "unQsSAXHandler.h"

#include <memory>

// ---- TTestCalcItem ----------------------------------------------------------------------

int TTestCalcItem::SetSymbol(const QString &Value)
{
    // Outside a project the symbol is merely stored and the answer is -1.
    auto *services = dynamic_cast<IQsProjectServices *>(GetRoot());
    // Must come before FSymbol changes, while the item still carries the symbol it was registered
    // with.
    if (services)
        services->UnregisterSymbol(this);
    FSymbol = Value;
    return services ? services->RegisterSymbol(this) : -1;
}

// Answers 1 when nothing was done, because the item is calculated already or has no project, and 0
// after an attempt, even one that ends waiting. With Base 2 and a used symbol worth 5 the quantity
// is 7.
int TTestCalcItem::Calculate()
{
    if (FCalced)
        return 1;
    auto *project = dynamic_cast<TTestCalcProject *>(GetRoot());
    if (!project)
        return 1;
    ++CalculateCalls;
    double sum = Base;
    bool ready = true;
    for (const QString &use : Uses) {
        double value = 0;
        if (project->Symbols().GetValue(use, value))
            sum += value;
        else
            ready = false;
    }
    // A partial sum is not shown: one missing symbol makes the quantity 0 and leaves the item
    // uncalculated, so it can be tried again.
    FQuantity = ready ? sum : 0;
    FCalced = ready;
    if (!ready)
        project->AddToCalcPool(this);
    if (AfterCalculate)
        AfterCalculate(this);
    return 0;
}

TTestCalcItem *TTestCalcItem::ReadItem(TTestNode *Owner, const TSaxAttributes &Attributes)
{
    if (Attributes.isEmpty())
        return nullptr;
    auto item = std::make_unique<TTestCalcItem>();
    item->SetOwner(Owner);
    TObject *ignored = nullptr;
    // The qualified call reads the attributes into this item and bypasses the override below.
    item->TTestNode::SaxStartElement(QString(), Attributes, ignored);
    // Set directly, so reading an item registers nothing; Uses is not restored either.
    item->FSymbol = item->GetCode();
    item->Base = item->GetRank();
    // The unique_ptr lets go only after Add has returned, so the item is freed if Add throws.
    Owner->Add(item.get());
    return item.release();
}

int TTestCalcItem::SaxStartElement(const QString &TagName, const TSaxAttributes &Attributes, TObject *&Child)
{
    if (TagName.compare(TestNames::Node, Qt::CaseInsensitive) == 0) {
        Child = ReadItem(this, Attributes);
        return saOk;
    }
    return TTestNode::SaxStartElement(TagName, Attributes, Child);
}

void TTestCalcItem::CheckDeleteSender(TObject *Sender)
{
    TTestNode::CheckDeleteSender(Sender);
    if (FSymbol.isEmpty())
        return;
    if (auto *services = dynamic_cast<IQsProjectServices *>(GetRoot()))
        services->UnregisterSymbol(this);
}

// ---- TTestCalcProject -------------------------------------------------------------------

TTestCalcProject::TTestCalcProject() : FSymbols(new TQsSymbolTable())
{
    FSymbols->SetOwner(this);
}

// Clear has to run here: by the time the base destructor runs, the table is already deleted.
TTestCalcProject::~TTestCalcProject()
{
    // The items go first and the table last, as in a project.
    Clear();
    delete FSymbols;
}

TTestCalcItem *TTestCalcProject::AddItem(const QString &Symbol, double Base, const QStringList &Uses,
                                         TTestNode *Parent)
{
    TTestNode *owner = Parent ? Parent : this;
    // The rank carries the base through the node form of the document.
    auto *item = owner->AddNode<TTestCalcItem>(Symbol, QString(), int(Base));
    // The rank holds whole numbers only: a base of 2.5 is kept here but comes back from a document
    // as 2.
    item->Base = Base;
    item->Uses = Uses;
    if (!Symbol.isEmpty())
        item->SetSymbol(Symbol);
    return item;
}

void TTestCalcProject::DeleteItem(TTestCalcItem *Item)
{
    auto *owner = dynamic_cast<TTestNode *>(Item->GetOwner());
    // Called while the item is still attached, as unregistering its symbol needs the way up to the
    // project.
    Item->CheckDeleteSender(owner);
    owner->Remove(Item);
}

void TTestCalcProject::CalculateTree(TTestNode *Node)
{
    for (int i = 0; i < Node->Count(); ++i) {
        TTestNode *child = Node->Node(i);
        if (auto *item = dynamic_cast<TTestCalcItem *>(child); item && !item->GetCalculated())
            item->Calculate();
        // Children are visited even when their parent was already calculated.
        CalculateTree(child);
    }
}

int TTestCalcProject::CalculateAll()
{
    // Drops waiting items of an earlier run, so Resolve sees just those this walk leaves behind.
    FPool.Clear();
    CalculateTree(this);
    return FPool.Resolve();
}

int TTestCalcProject::SaveToStream(QIODevice *Stream)
{
    TTestProject::SaveToStream(Stream);
    FSymbols->SaveElement(Stream);
    return 0;
}

int TTestCalcProject::SaxStartElement(const QString &TagName, const TSaxAttributes &Attributes,
                                      TObject *&Child)
{
    if (TagName.compare(QsSymbolXml::Table, Qt::CaseInsensitive) == 0) {
        TObject *ignored = nullptr;
        FSymbols->SaxStartElement(QString(), Attributes, ignored);
        // The project's existing table is filled, not replaced.
        Child = FSymbols;
        return saOk;
    }
    if (TagName.compare(TestNames::Node, Qt::CaseInsensitive) == 0) {
        Child = TTestCalcItem::ReadItem(this, Attributes);
        return saOk;
    }
    return TTestProject::SaxStartElement(TagName, Attributes, Child);
}
