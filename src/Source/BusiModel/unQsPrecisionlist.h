#pragma once

#include "unQsPrecisionItem.h"

#include "unQsBaseItem.h"

#include <QHash>
#include <QHashFunctions>
#include <QString>

#include <memory>
#include <vector>

// The precision rules of a project, or of the system file "Precision.prs": one item per
// field whose values are rounded. The project answers the rounding requests of its items
// through its list.
//
// Two stored forms: the settings file (GB2312 XML, document element "TLSTRULE", one "RULE"
// per item; the ".prs" and ".pbf" files) and the element "TQsPrecisionList" inside the
// project file.
class TQsPrecisionList : public TObject, public IQsXmlStorable, public IQsPrecisionSource
{
    Q_GADGET
    QS_GADGET_META

public:
    TQsPrecisionList();
    TQsPrecisionList(const TQsPrecisionList &) = delete;
    TQsPrecisionList &operator=(const TQsPrecisionList &) = delete;
    ~TQsPrecisionList() override;

    int Count() const { return int(FItems.size()); }
    // Null out of range. The rules are edited in place through the items handed out here
    // and by FindByCode, so either counts as a change of the rules (see RulesGeneration).
    TQsPrecisionItem *GetItem(int Index) const;
    // A new empty item, appended.
    TQsPrecisionItem *AddItem();
    void Clear();
    // From another TQsPrecisionList only: this list's items replaced by copies of Source's.
    void Assign(const TObject *Source);
    // The first item whose Code equals FieldName, both trimmed, without regard to case.
    TQsPrecisionItem *FindByCode(const QString &FieldName) const;

    // A number that changes whenever the rules of any list may have changed: items added,
    // cleared, assigned or read, or handed out for editing. Rows keep the digits they were
    // given together with it and decide again once it moved. Never 0.
    static quint32 RulesGeneration() { return FRulesGeneration; }
    // After the rules were edited in place through an item kept from earlier.
    static void RulesChanged();

    // The rounding position for FieldName of Item, decided over the conditions "ClassName"
    // (the item's class) and, for list and quota items and sub-specs, "UnitName"
    // (its published "Units"). QsNoDigitsRule (-2, hundredths) when no item is for the field
    // or its rule decides nothing. Never raises: it runs inside every calculation.
    int GetDigits(TObject *Item, const QString &FieldName) override;
    // The same decision for an item of class ClassName whose unit is UnitName (ignored for
    // the classes without a unit condition).
    int DecideDigits(const QString &FieldName, const QString &ClassName, const QString &UnitName) const;

    // While a scope lives, decisions are remembered per field, class and unit: a project
    // calculation asks the same few questions for every row, and its rules do not change
    // while it runs. Scopes nest; the memory goes with the outermost.
    class TDecisionScope
    {
    public:
        explicit TDecisionScope(TQsPrecisionList &List);
        ~TDecisionScope();
        TDecisionScope(const TDecisionScope &) = delete;
        TDecisionScope &operator=(const TDecisionScope &) = delete;

    private:
        TQsPrecisionList &FList;
    };

    // The settings file. 0 on success; 1 after a failure, reported to the user with a
    // message naming the file (and, for a damaged file, where it is damaged). A failed
    // load leaves the list as it was; a failed save leaves the previous file whole. A
    // value that is no rounding position costs that value alone: a whole number outside
    // the range is read as its nearest bound, other text as no value, and one message
    // names them all.
    int LoadFromFile(const QString &FileName);
    // The last LoadFromFile failed: the list does not hold what the file holds, and a
    // window must not write it over the file without asking.
    bool LoadFailed() const { return FLoadFailed; }
    int SaveToFile(const QString &FileName);

    // Project-file form: ">" and one "<RULE" ... "</RULE>" per item. The project writes "<"
    // with the class name before and the end tag after.
    int SaveToStream(QIODevice *Stream) override;
    int SaxStartElement(const QString &TagName, const TSaxAttributes &Attributes, TObject *&Child) override;
    int SaxEndElement(const QString &TagName, int &Action) override;

    // Document form under the document element: one item per child element, appended. All
    // or nothing: a damaged rule raises EQsError and appends none. Values that are no
    // rounding position are mended as LoadFromFile does, silently.
    int ReadFromXMLSysNode(const QDomElement &Node) override;
    int SaveToXMLSysNode(QDomElement Node) override;

private:
    using TItems = std::vector<std::unique_ptr<TQsPrecisionItem>>;

    struct TDecisionKey
    {
        const QMetaObject *Class;
        QString Field;
        QString Unit;
        friend bool operator==(const TDecisionKey &A, const TDecisionKey &B)
        {
            return A.Class == B.Class && A.Field == B.Field && A.Unit == B.Unit;
        }
        friend size_t qHash(const TDecisionKey &Key, size_t Seed = 0)
        {
            return qHashMulti(Seed, Key.Class, Key.Field, Key.Unit);
        }
    };

    const TQsPrecisionItem *ItemForField(const QString &FieldName) const;

    static inline quint32 FRulesGeneration = 1;

    TItems FItems;
    bool FLoadFailed = false;
    int FScopes = 0;
    QHash<TDecisionKey, int> FDecided;
    QHash<const QMetaObject *, bool> FClassHasUnit;
};

// The rounding positions the rounding honours exactly, from 1e-10 to 1e10: a value within
// 1e-10 of zero rounds to 0, so a finer position would no longer round as it says. The
// dialogs and the rule files refuse any other value; a project holding one reads it as the
// nearest bound.
inline constexpr int QsMinDigits = -10;
inline constexpr int QsMaxDigits = 10;
bool IsDigitsInRange(int Digits);
// "精度值须是-10到10之间的整数！"
QString DigitsRangeMessage();

// The texts of the precision conditions, which stored rules compare against.
namespace PrecisionCond {
inline constexpr QStringView SetCode = u"PreCond";
inline constexpr QStringView SetName = u"精度条件";
inline constexpr QStringView ClassName = u"ClassName";
inline constexpr QStringView UnitName = u"UnitName";
// The published property that UnitName takes its value from.
inline constexpr QStringView UnitsProperty = u"Units";
// The classes that have a unit: list and quota items, and their sub-specs.
inline constexpr QStringView SubItemClass = u"TQsSubItem";
inline constexpr QStringView SubSpecClass = u"TQsSubSpec";
} // namespace PrecisionCond
