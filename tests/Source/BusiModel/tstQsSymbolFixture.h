#pragma once

// The test project extended with a symbol table and a calculation pool, and a calculable
// item that defines a symbol and adds up the symbols it uses.
//
// Document form, beside the nodes of the base fixture:
//   <PROJECT ...><Node .../>...<SymbolTable ID=".."><SymbolItem .../>...</SymbolTable></PROJECT>

#include "tstQsBusiFixture.h"
#include "unQsCalcPool.h"
#include "unQsSymbolTable.h"

#include <QStringList>

#include <functional>

// An item whose quantity is Base plus the values of the symbols it uses. Like a list or
// quota item it waits in the project's pool when a symbol it uses has no value yet.
class TTestCalcItem : public TTestNode, public IQsCalculable, public IQsSymbolItem
{
    Q_GADGET
    QS_GADGET_META

public:
    TTestCalcItem() = default;

    double Base = 0;
    QStringList Uses;
    int CalculateCalls = 0;
    // Runs after every calculation, to let a test change the pool from inside a pass.
    std::function<void(TTestCalcItem *)> AfterCalculate;

    // IQsSymbolItem
    QString GetSymbol() const override { return FSymbol; }
    double GetQuantity() override { return FQuantity; }

    // Unregisters the old symbol, then registers the new one, as the items of a project
    // do; the answer of the registration.
    int SetSymbol(const QString &Value);
    // A "Node" element read as a calculable item of Owner (null for the blank one). Its
    // code is its symbol, which is not registered: the table comes from the file.
    static TTestCalcItem *ReadItem(TTestNode *Owner, const TSaxAttributes &Attributes);
    int SaxStartElement(const QString &TagName, const TSaxAttributes &Attributes, TObject *&Child) override;

    bool GetCalculated() const override { return FCalced; }
    int Calculate() override;
    void Invalidate() { FCalced = false; }

    // The symbol leaves the table before the item goes, as the owner's delete hook asks.
    void CheckDeleteSender(TObject *Sender) override;

private:
    QString FSymbol;
    double FQuantity = 0;
    bool FCalced = false;
};

class TTestCalcProject : public TTestProject
{
    Q_GADGET
    QS_GADGET_META

public:
    TTestCalcProject();
    ~TTestCalcProject() override;

    TQsSymbolTable &Symbols() { return *FSymbols; }
    TQsCalcPool &Pool() { return FPool; }

    // A calculable item appended to Parent (the project when null).
    TTestCalcItem *AddItem(const QString &Symbol, double Base, const QStringList &Uses = {},
                           TTestNode *Parent = nullptr);
    // Runs the delete hook, then frees the item.
    void DeleteItem(TTestCalcItem *Item);

    // The project's calculation: empties the pool, calculates every item that is not yet
    // calculated in tree order, then resolves the pool; Resolve's answer.
    int CalculateAll();

    int AddToCalcPool(TObject *Item) override { return FPool.AddUnique(Item); }
    int RegisterSymbol(TObject *Item) override { return FSymbols->RegisterItem(Item); }
    int UnregisterSymbol(TObject *Item) override { return FSymbols->UnregisterItem(Item); }

    int SaveToStream(QIODevice *Stream) override;
    int SaxStartElement(const QString &TagName, const TSaxAttributes &Attributes, TObject *&Child) override;

private:
    void CalculateTree(TTestNode *Node);

    // Owned, with the project as its owner so that its ID comes from the project.
    TQsSymbolTable *FSymbols;
    TQsCalcPool FPool;
};
