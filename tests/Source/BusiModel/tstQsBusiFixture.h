#pragma once

// A small business tree for the tests of the item base, the lists and the SAX reader:
// a project stand-in (the root services an item asks for), nodes that nest and carry a
// text element, and a sub-class of the node.
//
// Document form:
//   <TESTDOC><PROJECT ID=".." NM=".." MX="..">
//     <Node ID=".." CD=".." NM=".." RK=".."><Note>text</Note><Node ...>...</Node></Node>
//     <Scratch V=".."/>
//   </PROJECT></TESTDOC>
// A project without nodes holds one blank "<Node/>". A project with precision rules writes
// them after its nodes, as "<TQsPrecisionList>" with one "<RULE>" per rule.

#include "unQsBaseItem.h"
#include "unQsBaseItemList.h"
#include "unQsIDGenerator.h"
#include "unQsError.h"
#include "unQsPrecisionlist.h"

#include <QByteArray>
#include <QStringList>

#include <functional>

namespace TestNames {
inline constexpr QStringView Doc = u"TESTDOC";
inline constexpr QStringView Project = u"PROJECT";
inline constexpr QStringView Node = u"Node";
inline constexpr QStringView Note = u"Note";
inline constexpr QStringView Scratch = u"Scratch";
inline constexpr QStringView Stop = u"STOP";
} // namespace TestNames

class TTestNode : public TQsBaseItemList, public IQsXmlStorable
{
    Q_GADGET
    QS_GADGET_META
    Q_PROPERTY(int Rank READ GetRank WRITE SetRank)
    Q_PROPERTY(QString Note READ GetNote WRITE SetNote)

public:
    TTestNode() : TQsBaseItemList(true) {}

    int GetRank() const { return FRank; }
    void SetRank(int Value) { FRank = Value; }
    QString GetNote() const { return FNote; }
    void SetNote(const QString &Value) { FNote = Value; }

    // A new node of class T attached to this one (its owner set first, as the hooks ask).
    template <class T = TTestNode>
    T *AddNode(const QString &Code, const QString &Name = QString(), int Rank = 0)
    {
        auto *node = new T();
        node->SetOwner(this);
        node->SetCode(Code);
        node->SetName(Name);
        node->SetRank(Rank);
        Add(node);
        return node;
    }
    TTestNode *Node(int Index) const { return dynamic_cast<TTestNode *>(GetItem(Index)); }

    int SaveToStream(QIODevice *Stream) override;
    int SaxStartElement(const QString &TagName, const TSaxAttributes &Attributes, TObject *&Child) override;
    int SaxEndElement(const QString &TagName, int &Action) override;
    int SaxCharacters(const QString &TagName, const QString &Text) override;

protected:
    // The children's elements; a list without children writes nothing unless BlankChild.
    void SaveChildren(QIODevice *Stream, bool BlankChild);
    // A "Node" child element: a new node read and added, or none for the blank one.
    TObject *ReadChildNode(const TSaxAttributes &Attributes);

private:
    int FRank = 0;
    QString FNote;
};

class TTestSpec : public TTestNode
{
    Q_GADGET
    QS_GADGET_META
};

// The root of a test tree: hands out IDs, knows whether it is loading, counts the
// modified marks and answers rounding digits.
class TTestProject : public TTestNode,
                     public IQsProjectServices,
                     public IQsIDSource,
                     public IQsPrecisionSource
{
    Q_GADGET
    QS_GADGET_META

public:
    TTestProject() { TTestProject::InitID(); }

    void InitID() override { SetID(Generator.NextID()); }

    TQsIDGenerator Generator;
    bool Loading = false;
    int ModifiedMarks = 0;
    // Values of the Scratch elements read, which free themselves after reading.
    QStringList ScratchValues;

    void SetModified(bool Value) override { ModifiedMarks += Value ? 1 : 0; }
    bool IsLoading() const override { return Loading; }
    int AddToCalcPool(TObject *) override { return -1; }
    void InvalidateCalculation(const QString &) override {}
    QString GetFileVersion() const override { return QStringLiteral("1.00.0005"); }
    void NotifyObservers() override {}
    int RegisterSymbol(TObject *) override { return 0; }
    int UnregisterSymbol(TObject *) override { return 0; }

    quint32 NewID() override { return Generator.NextID(); }
    void NoteUsedID(quint32 ID) override { Generator.NoteUsedID(ID); }

    // The project's precision rules, once a test gives it some; read from a document when
    // it holds them.
    std::unique_ptr<TQsPrecisionList> Precisions;

    // By the precision rules when there are some; else "Qty" has three digits and every
    // other field has no rule.
    int GetDigits(TObject *Item, const QString &FieldName) override
    {
        if (Precisions)
            return Precisions->GetDigits(Item, FieldName);
        return FieldName == QLatin1String("Qty") ? -3 : QsNoDigitsRule;
    }

    int SaveToStream(QIODevice *Stream) override;
    int SaxStartElement(const QString &TagName, const TSaxAttributes &Attributes, TObject *&Child) override;
    int SaxEndElement(const QString &TagName, int &Action) override;
};

// A reader that lives only for its element: it hands its value to the project and asks
// to be popped and freed.
class TTestScratch : public TObject, public IQsSaxReadable
{
    Q_GADGET
    QS_GADGET_META

public:
    explicit TTestScratch(TTestProject *Project = nullptr) : FProject(Project) {}
    int SaxStartElement(const QString &TagName, const TSaxAttributes &Attributes, TObject *&Child) override;
    int SaxEndElement(const QString &TagName, int &Action) override;

private:
    TTestProject *FProject;
};

// The whole document of a project, as a document writer would write it.
QByteArray SaveTestDocument(TTestProject &Project);

// The message of the EQsError that Call raises; "no failure" when it raises none.
inline QString RaisedMessage(const std::function<void()> &Call)
{
    try {
        Call();
    } catch (const EQsError &e) {
        return e.Message();
    }
    return QStringLiteral("no failure");
}
