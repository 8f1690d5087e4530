#pragma once

// One sub-section (分部) of the project: a named, ordered list of bill and quota rows in the
// order the calculation book shows them. It numbers its rows (bill numbers, quota numbers
// below each bill, serials inside bill codes), calculates them, passes change notices
// between its rows and the section list, keeps a summary of its rows and writes its part
// of the tender exports.
//
// Stored as <SubSection ID=".." Name=".." Calced=".." [IsPrint="F"]><SubItem .../>...</SubSection>;
// a section without IsPrint is printed.

#include "unQsBaseItem.h"
#include "unQsError.h"
#include "unQsItemCreator.h"
#include "unQsOwnedChildren.h"

#include <QDomElement>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <map>
#include <memory>
#include <vector>

class QIODevice;
class TQsSubItem;
class TQsSummaryList;

// The names of the sub-section's element and attributes.
namespace QsSubSectionXml {
inline constexpr QStringView Section = u"SubSection";
inline constexpr QStringView ID = u"ID";
inline constexpr QStringView Name = u"Name";
inline constexpr QStringView Calced = u"Calced";
// Written only when false, so that files of fully printed projects stay as they were.
inline constexpr QStringView IsPrint = u"IsPrint";
} // namespace QsSubSectionXml

// The names of the tender exports: the 2005 provincial tender XML ("FXGC" per section)
// and the tender list document ("SPECENG" per section, the unit-project tree above it).
namespace QsTenderXml {
inline constexpr QStringView Fbfx = u"FBFX";
inline constexpr QStringView Fxgc = u"FXGC";
inline constexpr QStringView FxgcName = u"FXGCMC";
inline constexpr QStringView FxgcTotal = u"GCZJ";
inline constexpr QStringView Qftj = u"QFTJ";
inline constexpr QStringView Qfbz = u"QFBZ";
inline constexpr QStringView Qdxm = u"QDXM";
inline constexpr QStringView Xmbm = u"XMBM";
inline constexpr QStringView Xmmc = u"XMMC";
inline constexpr QStringView Jldw = u"JLDW";
inline constexpr QStringView Gcsl = u"GCSL";
inline constexpr QStringView Zhdj = u"ZHDJ";
inline constexpr QStringView Hj = u"HJ";
inline constexpr QStringView Gcnr = u"GCNR";
inline constexpr QStringView Xmtz = u"XMTZ";
inline constexpr QStringView Jsgz = u"JSGZ";
inline constexpr QStringView Rgf = u"RGF";
inline constexpr QStringView Clf = u"CLF";
inline constexpr QStringView Jxf = u"JXF";
inline constexpr QStringView Qgf = u"QGF";
inline constexpr QStringView Lr = u"LR";
inline constexpr QStringView Zjfs = u"ZJFS";

inline constexpr QStringView SpecEng = u"SPECENG";
inline constexpr QStringView Code = u"CODE";
inline constexpr QStringView Name = u"NAME";
inline constexpr QStringView Item = u"ITEM";
inline constexpr QStringView ListNo = u"LISTNO";
inline constexpr QStringView ListName = u"LISTNAME";
inline constexpr QStringView CharactorName = u"CHARACTORNAME";
inline constexpr QStringView Unit = u"UNIT";
inline constexpr QStringView Quantity = u"QUANTITY";
inline constexpr QStringView ConcreteCode = u"CONCRETECODE";
inline constexpr QStringView CalcWay = u"CALCWAY";
inline constexpr QStringView EngContentItems = u"ENGCONTENTITEMS";
inline constexpr QStringView CharacterItems = u"CHARACTERITEMS";
inline constexpr QStringView Description = u"DESCRIPTION";
inline constexpr QStringView CalculateRule = u"CALCULATERULE";
inline constexpr QStringView QuotaItems = u"QUOTAITEMS";
inline constexpr QStringView QuotaCode = u"QUOTACODE";
inline constexpr QStringView QuotaDef = u"QUOTADEF";
inline constexpr QStringView QuotaName = u"QUOTANAME";
inline constexpr QStringView Adjust = u"ADJUST";
inline constexpr QStringView Caf = u"CAF";

inline constexpr QStringView UnitEng = u"UNITENG";
inline constexpr QStringView UnitEngType = u"UNITENGTYPE";
inline constexpr QStringView Area = u"AREA";
inline constexpr QStringView EntityList = u"ENTITYLIST";
inline constexpr QStringView TechMeasureCost = u"TECHMEASURECOST";
inline constexpr QStringView ScatteredCostItem = u"SCATTEREDCOSTITEM";
inline constexpr QStringView Sno = u"SNO";
inline constexpr QStringView EquipmentTable = u"EQUIPMENTTABLE";
} // namespace QsTenderXml

// The attributes ID (left as it is when missing or no number) and Calced (false when
// missing) of a section or the section list.
void QsReadIDAndCalced(TQsBaseItem &Item, const TSaxAttributes &Attributes, bool &Calculated);

class TQsSubSection : public TQsBaseItem,
                      public IQsChangeNotify,
                      public IQsCalculable,
                      public ICreatorSupport,
                      public IQsXmlStorable,
                      public IList
{
    Q_GADGET
    QS_GADGET_META
    Q_PROPERTY(bool IsPrint READ GetIsPrint WRITE SetIsPrint)

public:
    TQsSubSection();
    IQsChangeNotify *AsChangeNotify() override { return this; }
    // Frees the rows (without their delete hooks), the summary and the creator row.
    ~TQsSubSection() override;

    bool GetIsPrint() const { return FIsPrint; }
    // The flag is kept with the project, so a change marks it modified (not while a
    // project file is read).
    void SetIsPrint(bool Value);

    // The 1-based position in the owner's list as four digits ("0003"); empty without one.
    QString GetCode() const override;

    // ---- Copies -------------------------------------------------------------------------
    void Assign(const TObject *Source) override;
    bool Equals(const TObject *Other) const override;
    void EnsureID() override;
    // The base's check, then every row's delete hook (symbols and work book links go).
    void CheckDeleteSender(TObject *Sender) override;

    // ---- Creator row --------------------------------------------------------------------
    TObject *GetCreator() override;
    void SetCreator(TObject *Creator) override;

    // ---- Rows (IList) -------------------------------------------------------------------
    int Add(TObject *Item) override;
    // Add for a row that no list holds yet (one just made or read): a long section is not
    // searched for it.
    int AddNew(TQsSubItem *Row);
    void Insert(int Index, TObject *Item) override;
    void Delete(int Index) override;
    int Remove(TObject *Item) override;
    TObject *Extract(TObject *Item) override;
    void Move(int CurIndex, int NewIndex) override;
    void Clear() override;
    int Count() const override;
    int IndexOf(const TObject *Item) const override;
    // IndexOf, looking outwards from the position Near first.
    int IndexNear(const TObject *Item, int Near) const;
    TObject *GetItem(int Index) const override;
    void Sort(const QStringList &PropNames, const QList<bool> &Descending) override;
    // Null out of range. Inline: the passes over a long section call it once a row.
    TQsSubItem *Row(int Index) const { return FRows.At(Index); }

    // ---- Project hooks ------------------------------------------------------------------
    void MarkModified();
    bool IsProjectLoading() const;

    // ---- Calculation and notices --------------------------------------------------------
    bool GetCalculated() const override { return FCalculated; }
    void SetCalculated(bool Value) { FCalculated = Value; }
    int Calculate() override;
    void NotifyChange(TObject *Sender, quint8 Direction) override;
    void SymbolChanged(const QString &Symbol);

    // ---- Numbering ----------------------------------------------------------------------
    // Numbers Row as the next bill of its list number; a row this list holds takes no part
    // in its own number.
    void AssignListingSerial(TQsSubItem *Row);
    // One more than the largest serial of the other bill rows with Row's list number, as
    // at least three digits. The serials of each list number are counted once and kept up
    // to date as rows come and go, so numbering the rows of a paste or an import one by one
    // does not read the sub-section's rows again.
    QString NextListingSerial(TQsSubItem *Row) const;
    // The kept serials are read again on the next call.
    void ForgetListingSerials() const { FSerials.Known = false; }
    // A row's code, serial or kind changed. The count no longer matches it only when this
    // list holds the row: a copy filled before it is inserted leaves the count alone.
    void ListingRowChanged(const TQsSubItem *Row) const;
    // Bill rows read without a stored serial take the number their code ends with when it
    // is free for their list number, else the next free one; a code that ends in no
    // number is left as it is.
    void SettleReadSerials();
    bool HasNoListing() const;
    TQsSubItem *GetPrecedingListing(TQsSubItem *Row) const;
    int GetListingNumber(TQsSubItem *Row) const;
    int GetQuotaNumber(TQsSubItem *Row, TQsSubItem *FromRow) const;
    int LastListingIndex() const;
    int FindEqualItemAfter(int Index, TQsSubItem *Row) const;

    // ---- Summary ------------------------------------------------------------------------
    TQsSummaryList *GetSummaryList() const { return FSummary.get(); }
    void RebuildSummary();

    // ---- Storage ------------------------------------------------------------------------
    int SaveToStream(QIODevice *Stream) override;
    int SaxStartElement(const QString &TagName, const TSaxAttributes &Attributes,
                        TObject *&Child) override;
    int SaxEndElement(const QString &TagName, int &Action) override;

    // ---- Tender exports -----------------------------------------------------------------
    void WriteTenderXml2005(QIODevice *Stream);
    void WriteEmptyListingXml(QIODevice *Stream);
    void WriteTenderListNode(QDomElement Node);
    // The children of one bill "ITEM" of the tender list (Row null: the empty bill that
    // quota rows above the first bill row go under); the "QUOTAITEMS" node is returned.
    static QDomElement AddListingNode(QDomElement Item, TQsSubItem *Row);
    static QDomElement AddEmptyListingNode(QDomElement Item);
    // Concrete is the grade the CONCRETECODE shows.
    static void AddQuotaNode(QDomElement Item, TQsSubItem *Row, const QString &Concrete);
    static void AddSubSpecQuotaNodes(QDomElement QuotaItems, TQsSubItem *Row);

private:
    // Raises unless Row was attached to this section before it is added.
    void CheckRowOwner(const TQsSubItem *Row) const;
    // Above (null: nothing) has another row right below it than before.
    void RowBelowChanged(TQsSubItem *Above);
    // How many bill rows hold each serial, per list number. Kept while Known: a row the list
    // takes is counted, a row it lets go is uncounted, and a held row that changes makes
    // the index unknown.
    struct TSerialIndex
    {
        bool Known = false;
        QHash<QString, std::map<qint64, int>> Counts;
        // The row being numbered: its own changes are counted when the numbering ends.
        const TQsSubItem *Numbering = nullptr;
    };
    void EnsureListingSerials() const;
    // Counts Row in the kept serials, when they are known.
    void NoteListingSerial(const TQsSubItem *Row) const;
    void UnnoteListingSerial(const TQsSubItem *Row) const;
    // The largest serial of Row's list number without Row's own (Counted: Row is in the
    // count); 0 when there is none.
    qint64 LargestOtherSerial(const TQsSubItem *Row, bool Counted) const;
    // Held: Row is in this list and, when the serials are known, in their count.
    void NumberListing(TQsSubItem *Row, bool Held);
    // Change alters Row's codes; a held Row leaves the kept serials before and is counted
    // again after, and the change itself does not make them forget the count.
    void ChangeCountedRow(TQsSubItem *Row, bool Held, const std::function<void()> &Change);
    mutable TSerialIndex FSerials;
    TQsOwnedChildren<TQsSubItem> FRows;
    std::unique_ptr<TQsSummaryList> FSummary;
    std::unique_ptr<TQsItemCreator> FCreator;
    bool FCalculated = false;
    bool FIsPrint = true;
};
