#pragma once

// The project's ordered, owning list of sub-sections. It carries calculation, change
// notices and symbol notices between the project and the sections, builds summary
// sections out of chosen sections and writes the list level of the tender exports.
//
// Stored as <SubSectionList ID=".." Calced=".."><SubSection .../>...</SubSectionList>.

#include "unQsBaseItem.h"
#include "unQsSubSection.h"

#include <QDomElement>
#include <QString>
#include <QStringList>

#include <functional>

class QIODevice;
class TQsSubItem;

namespace QsSubSectionListXml {
inline constexpr QStringView List = u"SubSectionList";
inline constexpr QStringView ID = u"ID";
inline constexpr QStringView Calced = u"Calced";
} // namespace QsSubSectionListXml

// Fired after each section during Calculate.
using TQsSectionStepEvent = std::function<void(TObject *Sender, int Step)>;

class TQsSubSectionList : public TQsBaseItem,
                          public IQsChangeNotify,
                          public IQsCalculable,
                          public IQsXmlStorable,
                          public IList
{
    Q_GADGET
    QS_GADGET_META

public:
    TQsSubSectionList();
    IQsChangeNotify *AsChangeNotify() override { return this; }
    ~TQsSubSectionList() override;

    void Assign(const TObject *Source) override;
    bool Equals(const TObject *Other) const override;
    void EnsureID() override;
    void CheckDeleteSender(TObject *Sender) override;

    // ---- Sections (IList) ---------------------------------------------------------------
    int Add(TObject *Item) override;
    void Insert(int Index, TObject *Item) override;
    void Delete(int Index) override;
    int Remove(TObject *Item) override;
    TObject *Extract(TObject *Item) override;
    void Move(int CurIndex, int NewIndex) override;
    void Clear() override;
    int Count() const override;
    int IndexOf(const TObject *Item) const override;
    TObject *GetItem(int Index) const override;
    void Sort(const QStringList &PropNames, const QList<bool> &Descending) override;
    TQsSubSection *Section(int Index) const;

    // ---- Calculation and notices --------------------------------------------------------
    bool GetCalculated() const override { return FCalculated; }
    int Calculate() override;
    void NotifyChange(TObject *Sender, quint8 Direction) override;
    void SymbolChanged(const QString &Symbol);
    TQsSectionStepEvent OnStep;

    // ---- Summary sections ---------------------------------------------------------------
    // A new section Name, added at the end, gathering the rows of the sections whose ID
    // paths are listed as plain numbers; with Merge equal quota rows of one bill group
    // are merged into one row.
    TQsSubSection *CreateSummarySection(const QString &Name, const QStringList &IDPaths, bool Merge);
    static void MergeIntoItem(TQsSubSection *Target, TQsSubItem *Row, int Index);

    // ---- Storage ------------------------------------------------------------------------
    int SaveToStream(QIODevice *Stream) override;
    int SaxStartElement(const QString &TagName, const TSaxAttributes &Attributes,
                        TObject *&Child) override;
    int SaxEndElement(const QString &TagName, int &Action) override;
    int ReadFromStream(QIODevice *Stream) override;
    int ReadFromXMLNode(const QDomElement &Node) override;
    int SaveToXMLNode(QDomElement Node) override;
    int ReadFromXMLSysNode(const QDomElement &Node) override;
    int SaveToXMLSysNode(QDomElement Node) override;

    // ---- Tender exports -----------------------------------------------------------------
    void WriteTenderXml2005(QIODevice *Stream);
    void WriteTenderListNode(QDomElement Node);

private:
    TQsOwnedChildren<TQsSubSection> FSections;
    bool FCalculated = false;
};
