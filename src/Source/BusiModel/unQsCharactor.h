#pragma once

// The item characteristics (项目特征) of a bill-list item: the characteristics, each with
// the chosen content and the texts offered for it, and the description lines built from
// them. They are stored inside the sub item's element of the project file:
//   <CHARACTORLIST CNA="line,line"><CHA NM="name" CT="content" CTL="option,option"></CHA>...</CHARACTORLIST>

#include "unQsBaseItem.h"
#include "unQsBaseItemList.h"

#include <QString>
#include <QStringList>

// The names of the characteristics' element and attributes.
namespace QsCharactorXml {
inline constexpr QStringView List = u"CHARACTORLIST";
inline constexpr QStringView Item = u"CHA";
inline constexpr QStringView Names = u"CNA";
inline constexpr QStringView Name = u"NM";
inline constexpr QStringView Content = u"CT";
inline constexpr QStringView ContentList = u"CTL";
} // namespace QsCharactorXml

// One characteristic. It lives in a characteristic list without an owner, so it has no ID.
class TQsCharactorItem : public TQsBaseItem, public IQsXmlStorable
{
    Q_GADGET
    QS_GADGET_META
    Q_PROPERTY(QString Content READ GetContent WRITE SetContent)

public:
    TQsCharactorItem() = default;

    QString GetContent() const { return FContent; }
    void SetContent(const QString &Value) { FContent = Value; }
    // The texts the user may choose the content from.
    const QStringList &ContentList() const { return FContentList; }
    QStringList &ContentList() { return FContentList; }
    void SetContentList(const QStringList &Value) { FContentList = Value; }

    // Copies Name, Content and ContentList of another characteristic.
    void Assign(const TObject *Source) override;
    // Same Name and Content (case-sensitive) and the same offered texts in the same order.
    bool Equals(const TObject *Other) const override;

    // The attributes NM, CT and CTL and the closing ">" of the start tag.
    int SaveToStream(QIODevice *Stream) override;
    int SaxStartElement(const QString &TagName, const TSaxAttributes &Attributes,
                        TObject *&Child) override;
    int SaxEndElement(const QString &TagName, int &Action) override;

private:
    QString FContent;
    QStringList FContentList;
};

// The characteristics of one sub item, in order and owned, with the description lines
// (ChaNameStrList) that the characteristics window builds from them or the user types.
// The list holds nothing but TQsCharactorItem objects.
class TQsCharactorList : public TQsBaseItemList, public IQsXmlStorable
{
    Q_GADGET
    QS_GADGET_META
    Q_PROPERTY(QString CharactorName READ GetCharactorName WRITE SetCharactorName)

public:
    TQsCharactorList();

    const QStringList &ChaNameStrList() const { return FChaNameStrList; }
    QStringList &ChaNameStrList() { return FChaNameStrList; }
    // The description lines as one text, one line each (joined with line feeds); writing
    // splits at every line break, a break at the very end adding no empty line.
    QString GetCharactorName() const;
    void SetCharactorName(const QString &Value);

    TQsCharactorItem *Charactor(int Index) const;

    // IList. Add and Insert take over a TQsCharactorItem and refuse anything else (Add
    // answers -1, Insert does nothing; the caller keeps what was refused); the owner of an
    // added characteristic is not set. Insert at an index outside 0..Count appends. Remove
    // and Extract answer 0 and null for an object that is not a characteristic. Sort
    // keeps the order: the characteristics stand in the library's order.
    int Add(TObject *Item) override;
    void Insert(int Index, TObject *Item) override;
    int Remove(TObject *Item) override;
    TObject *Extract(TObject *Item) override;
    void Sort(const QStringList &PropNames, const QList<bool> &Descending) override;

    // A new characteristic of that name, appended; null for an empty name.
    TQsCharactorItem *AddCharactor(const QString &Name);

    // Copies the description lines and replaces the characteristics by copies of Source's.
    void Assign(const TObject *Source) override;
    // The same description lines and, position by position, equal characteristics, the
    // two lists being of one length.
    bool Equals(const TObject *Other) const override;

    // The whole element as the sub item stores it. The empty element "<CHARACTORLIST/>"
    // stands only for a list without characteristics and without description lines, so
    // that lines typed for an item the library has no characteristics for are kept.
    void SaveElement(QIODevice *Stream);
    // The attribute CNA, ">" and one CHA element per characteristic.
    int SaveToStream(QIODevice *Stream) override;
    // The empty tag name reads CNA (a missing one empties the description lines); "CHA"
    // reads a characteristic, appends it and answers it as Child; other tags are passed
    // over.
    int SaxStartElement(const QString &TagName, const TSaxAttributes &Attributes,
                        TObject *&Child) override;
    int SaxEndElement(const QString &TagName, int &Action) override;

private:
    QStringList FChaNameStrList;
};
