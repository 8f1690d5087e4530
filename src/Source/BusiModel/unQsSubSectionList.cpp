/*
 * Holds a project's sections in the user's order, owns them, and passes calculation, change and
 * symbol notices down to them. A section needs this list as its owner before it is put in; it gets
 * a check before insertion, a call after it, and another check before Delete or Extract takes it
 * out. Summary sections are built from copies of the chosen sections' rows and then appended.
 * Saving writes one element per section, and the SAX handlers turn such elements back into
 * sections. The tender exports write the surrounding structure here and leave each section to fill
 * in its own part.
 */
#include "unQsSubSectionList.h"

#include "unNumberText.h"
#include "unQsError.h"
#include "unQsSAXHandler.h"
#include "unQsSubItem.h"
#include "unQsSubSection.h"
#include "unQsXmlElement.h"
#include "unQsXmlFunc.h"

#include <QDomDocument>
#include <QIODevice>

#include <memory>

namespace {

namespace X = QsSubSectionListXml;
namespace T = QsTenderXml;

const QString &NotBusinessItemMessage()
{
    // Built once, on the first call, and kept until the program ends, so the returned reference
    // stays valid for Remove and Extract.
    static const QString message = QStringLiteral("TQsSubSectionList的子项必须是TQnBaseItem或其派生类!");
    return message;
}

// Attribute pairs of the fixed nodes of the unit-project tree.
void SetAttrs(QDomElement Node, std::initializer_list<std::pair<QStringView, QStringView>> Attrs)
{
    // A QDomElement is a handle to a shared node, so the by-value Node still changes the caller's
    // tree. Setting a name that is already present replaces its value.
    for (const auto &[name, value] : Attrs)
        Node.setAttribute(name.toString(), value.toString());
}

// The copy of a row that a summary section holds: its fields without sub-specs or symbol,
// its quantity as a plain number.
std::unique_ptr<TQsSubItem> SummaryCopy(TQsSubSection *Target, TQsSubItem *Row)
{
    auto copy = std::make_unique<TQsSubItem>();
    copy->AssignFields(Row);
    // Set after the fields are copied, so the number stands whatever text came with them: a row
    // with expression 2*3 and quantity 6 arrives here as 6.
    copy->SetCalcExpression(FloatToPlainStr(Row->GetQuantity()));
    copy->SetOwner(Target);
    return copy;
}

} // namespace

TQsSubSectionList::TQsSubSectionList() = default;

TQsSubSectionList::~TQsSubSectionList()
{
    // Frees the sections directly, without the per-section CheckDeleteSender call that Clear makes
    // through Delete.
    FSections.FreeAll();
}

void TQsSubSectionList::Assign(const TObject *Source)
{
    const auto *source = dynamic_cast<const TQsSubSectionList *>(Source);
    // A null source or one of another class leaves the list as it was. Assigning to itself must
    // stop here too, because the sections being replaced would be the ones being copied.
    if (!source || source == this)
        return;
    TQsBaseItem::Assign(Source);
    FSections.AssignCopies(this, source->FSections);
}

bool TQsSubSectionList::Equals(const TObject *Other) const
{
    const auto *other = dynamic_cast<const TQsSubSectionList *>(Other);
    // A null or differently typed object is unequal. The calculated flag and the step handler are
    // not compared here.
    return other && TQsBaseItem::Equals(Other) && FSections.ItemsEqual(other->FSections);
}

void TQsSubSectionList::EnsureID()
{
    TQsBaseItem::EnsureID();
    FSections.EnsureIDs();
}

void TQsSubSectionList::CheckDeleteSender(TObject *Sender)
{
    TQsBaseItem::CheckDeleteSender(Sender);
    // The sections are given this list as the sender, not the Sender that came in.
    FSections.CheckDeleteSenders(this);
}

// ---- Sections -----------------------------------------------------------------------------

int TQsSubSectionList::Add(TObject *Item)
{
    // Three cases add nothing: an object that is no section gives -1, a section with another owner
    // throws, and one already held gives its present position. Callers therefore have to call
    // SetOwner with this list first.
    auto *section = dynamic_cast<TQsSubSection *>(Item);
    if (!section)
        return -1;
    if (section->GetOwner() != this)
        throw EQsError(QStringLiteral("该参数父项不是自身,链接有问题，无法新增!"));
    // The list owns its sections: holding one twice would free it twice.
    if (const int held = IndexOf(section); held >= 0)
        return held;
    const int index = Count();
    // The check runs before the list changes, so an exception from it leaves the list untouched.
    // AfterInsert comes last, when the section can already be found at its index.
    section->CheckInsertSender(this, index);
    FSections.InsertAt(index, section);
    section->AfterInsert(this, index);
    return index;
}

void TQsSubSectionList::Insert(int Index, TObject *Item)
{
    auto *section = dynamic_cast<TQsSubSection *>(Item);
    if (!section)
        return;
    if (section->GetOwner() != this)
        throw EQsError(QStringLiteral("该参数父项不是自身,链接有问题，无法新增!"));
    // A section already held stays where it is; changing its position is the work of Move.
    if (IndexOf(section) >= 0)
        return;
    // An index out of range means append: with three sections, -1 and 7 both become 3. Count
    // itself is a valid index.
    if (Index < 0 || Index > Count())
        Index = Count();
    section->CheckInsertSender(this, Index);
    FSections.InsertAt(Index, section);
    section->AfterInsert(this, Index);
}

void TQsSubSectionList::Delete(int Index)
{
    TQsSubSection *section = Section(Index);
    // RaiseListIndexError must not return, since the section is used right after it.
    if (!section)
        RaiseListIndexError(Index);
    // Called while the section is still in the list, so its position and owner can still be looked
    // up. Only then is it taken out and destroyed.
    section->CheckDeleteSender(this);
    delete FSections.TakeAt(Index);
}

int TQsSubSectionList::Remove(TObject *Item)
{
    // A null Item fails the cast as well and throws. A business item that is not in the list is no
    // error: the result is -1 and nothing is freed.
    if (!dynamic_cast<TQsBaseItem *>(Item))
        throw EQsError(NotBusinessItemMessage());
    const int index = IndexOf(Item);
    // After this the caller's Item pointer is dangling; the returned index tells where the section
    // stood.
    if (index >= 0)
        Delete(index);
    return index;
}

TObject *TQsSubSectionList::Extract(TObject *Item)
{
    if (!dynamic_cast<TQsBaseItem *>(Item))
        throw EQsError(NotBusinessItemMessage());
    const int index = IndexOf(Item);
    if (index < 0)
        return nullptr;
    // The same check as in Delete, but the section lives on and the caller becomes responsible for
    // freeing it. Its owner is not reset here.
    FSections.At(index)->CheckDeleteSender(this);
    return FSections.TakeAt(index);
}

void TQsSubSectionList::Move(int CurIndex, int NewIndex)
{
    FSections.MoveItem(CurIndex, NewIndex);
}

void TQsSubSectionList::Clear()
{
    // Runs from the end so that no removal shifts the sections still to be deleted. If one
    // deletion throws, the sections before it remain in the list.
    for (int i = Count() - 1; i >= 0; --i)
        Delete(i);
}

int TQsSubSectionList::Count() const
{
    return FSections.Count();
}

int TQsSubSectionList::IndexOf(const TObject *Item) const
{
    return FSections.IndexOf(Item);
}

TObject *TQsSubSectionList::GetItem(int Index) const
{
    return Section(Index);
}

TQsSubSection *TQsSubSectionList::Section(int Index) const
{
    return FSections.At(Index);
}

void TQsSubSectionList::Sort(const QStringList &PropNames, const QList<bool> &Descending)
{
    // Sections keep the order the user gave them.
    Q_UNUSED(PropNames);
    Q_UNUSED(Descending);
}

// ---- Calculation and notices --------------------------------------------------------------

int TQsSubSectionList::Calculate()
{
    // Each section overwrites the result, so the caller gets that of the last section, or 1 for an
    // empty list.
    int result = 1;
    for (int i = 0; i < Count(); ++i) {
        result = FSections.At(i)->Calculate();
        // Calling an empty std::function would throw, hence the test. With a handler set, a list
        // of four sections reports four steps of 1.
        if (OnStep)
            OnStep(this, 1);
    }
    return result;
}

void TQsSubSectionList::NotifyChange(TObject *Sender, quint8 Direction)
{
    Q_UNUSED(Sender);
    FCalculated = false;
    FSections.PassNotice(this, Direction);
}

void TQsSubSectionList::SymbolChanged(const QString &Symbol)
{
    // The flag drops even if no section uses the symbol; finding out who depends on it is left to
    // the sections.
    FCalculated = false;
    FSections.SymbolChangedAll(Symbol);
}

// ---- Summary sections ---------------------------------------------------------------------

TQsSubSection *TQsSubSectionList::CreateSummarySection(const QString &Name, const QStringList &IDPaths,
                                                       bool Merge)
{
    // The unique_ptr frees the half-built section if anything below throws. The owner is set now
    // because Add refuses a section that belongs elsewhere.
    auto summary = std::make_unique<TQsSubSection>();
    summary->SetOwner(this);
    summary->SetName(Name);
    TQsSubSection *target = summary.get();
    // The summary joins the list only after this loop, so it can't gather itself or disturb the
    // iteration. Rows come in list order, not in the order of IDPaths; a path listed twice counts
    // once, and one that matches no section adds nothing.
    for (TQsSubSection *section : FSections) {
        if (!IDPaths.contains(section->GetIDPath()))
            continue;
        for (int j = 0; j < section->Count(); ++j) {
            TQsSubItem *row = section->Row(j);
            // Only the first row of each chosen section is tested. Without the header, its quota
            // rows would fall under the last bill row of the section gathered before it.
            if (j == 0 && row->IsQuota()) {
                // Quota rows that open a section get a bill row of their own to stand under.
                auto header = std::make_unique<TQsSubItem>();
                header->SetQuota(QStringLiteral("补充清单"));
                header->SetItemName(QStringLiteral("补充清单"));
                header->SetQuotaSpec(QStringLiteral("清单"));
                header->SetImpTypeValue(itListing);
                header->SetOwner(target);
                QsAddOwned(*target, header);
            }
            if (Merge) {
                // The search starts at the target's last bill row, which keeps equal quota rows of
                // earlier bill groups apart. A negative result means no partner, and the row is
                // copied as usual.
                const int k = target->FindEqualItemAfter(target->LastListingIndex(), row);
                if (k >= 0) {
                    MergeIntoItem(target, row, k);
                    continue;
                }
            }
            auto copy = SummaryCopy(target, row);
            QsAddOwned(*target, copy);
        }
    }
    // Built once all rows are in and before the list takes the section over. The returned pointer
    // stays owned by the list.
    target->RebuildSummary();
    QsAddOwned(*this, summary);
    return target;
}

void TQsSubSectionList::MergeIntoItem(TQsSubSection *Target, TQsSubItem *Row, int Index)
{
    // A null target, a null row or an index without a row makes the call do nothing.
    TQsSubItem *item = Target ? Target->Row(Index) : nullptr;
    if (!item || !Row)
        return;
    item->SetSection(QString());
    // A negative number is bracketed: "5+-2" is no expression.
    const double quantity = Row->GetQuantity();
    const QString number = FloatToPlainStr(quantity);
    // Merging quantity -2 into a row with expression 5 gives 5+(-2); merging 4 after that gives
    // 5+(-2)+4, with a stored value of 7.
    item->SetCalcExpression(item->GetCalcExpression() + QLatin1Char('+')
                            + (quantity < 0 ? QLatin1Char('(') + number + QLatin1Char(')') : number));
    // The new section is shown, and its summary built, before the project calculates it:
    // until then the row holds the sum its expression gives.
    item->SetStoredValue(item->GetQuantity() + quantity);
}

// ---- Storage ------------------------------------------------------------------------------

int TQsSubSectionList::SaveToStream(QIODevice *Stream)
{
    // Starts with a space and ends by closing the start tag, so the caller has to write the tag
    // name before this and the end tag after it.
    WriteXmlText(Stream, QStringLiteral(" %1=\"%2\" %3=\"%4\">")
                             .arg(X::ID, QString::number(qint32(GetIDValue())), X::Calced,
                                  BoolToTF(FCalculated)));
    for (TQsSubSection *section : FSections)
        WriteChildElement(Stream, this, u": TSectionShpae Write COMP Error!", QsSubSectionXml::Section,
                          section);
    return 0;
}

int TQsSubSectionList::SaxStartElement(const QString &TagName, const TSaxAttributes &Attributes,
                                       TObject *&Child)
{
    // Cleared first, so that no stale object is left in Child on the paths that create no section.
    Child = nullptr;
    // Its own tag comes when the list is the root of a reading rather than the project's
    // part.
    if (TagName.isEmpty() || IsTag(TagName, X::List)) {
        QsReadIDAndCalced(*this, Attributes, FCalculated);
        return saOk;
    }
    if (IsTag(TagName, QsSubSectionXml::Section))
        return QsReadChildElement<TQsSubSection>(*this, Attributes, Child);
    // Unknown tags are accepted and passed over without an error.
    return saOk;
}

int TQsSubSectionList::SaxEndElement(const QString &TagName, int &Action)
{
    // Other end tags leave Action as the caller set it.
    if (IsTag(TagName, X::List))
        Action = eaPop;
    return 0;
}

int TQsSubSectionList::ReadFromStream(QIODevice *Stream)
{
    Q_UNUSED(Stream);
    throw EQsError(QStringLiteral("TQsSubSectionList.ReadFromStream方法未实现"));
}

int TQsSubSectionList::ReadFromXMLNode(const QDomElement &Node)
{
    Q_UNUSED(Node);
    throw EQsError(QStringLiteral("TQsSubSectionList.ReadFromXMLNode方法未实现"));
}

int TQsSubSectionList::SaveToXMLNode(QDomElement Node)
{
    Q_UNUSED(Node);
    throw EQsError(QStringLiteral("TQsSubSectionList.SaveToXMLNode方法未实现"));
}

int TQsSubSectionList::ReadFromXMLSysNode(const QDomElement &Node)
{
    Q_UNUSED(Node);
    throw EQsError(QStringLiteral("TQsSubSectionList.ReadFromXMLSysNode方法未实现"));
}

int TQsSubSectionList::SaveToXMLSysNode(QDomElement Node)
{
    Q_UNUSED(Node);
    throw EQsError(QStringLiteral("TQsSubSectionList.SaveToXMLSysNode方法未实现"));
}

// ---- Tender exports -----------------------------------------------------------------------

void TQsSubSectionList::WriteTenderXml2005(QIODevice *Stream)
{
    // Goes straight to the stream as text, so the order of calls is the order of the output. An
    // empty list still writes the start and end tags.
    WriteXmlText(Stream, QLatin1Char('<') + T::Fbfx.toString() + QLatin1Char('>'));
    for (TQsSubSection *section : FSections)
        section->WriteTenderXml2005(Stream);
    WriteXmlText(Stream, QStringLiteral("</") + T::Fbfx.toString() + QLatin1Char('>'));
}

void TQsSubSectionList::WriteTenderListNode(QDomElement Node)
{
    // The export has a fixed frame with one unit project; only the entity list inside it depends
    // on the sections.
    SetAttrs(Node, {{T::Code, u"S01"}, {T::Name, u"单项工程"}});
    QDomElement unit = QsAddDomChild(Node, T::UnitEng);
    SetAttrs(unit, {{T::Code, u""}, {T::Name, u"新单位工程1"}, {T::UnitEngType, u""}, {T::Area, u"0"}});
    QDomElement entities = QsAddDomChild(unit, T::EntityList);
    SetAttrs(entities, {{T::Code, u"QD"}, {T::Name, u"分部分项工程量清单"}});
    // Each section gets a new element of its own, in list order, which exists even if the section
    // writes nothing into it.
    for (TQsSubSection *section : FSections)
        section->WriteTenderListNode(QsAddDomChild(entities, T::SpecEng));
    QDomElement measures = QsAddDomChild(unit, T::TechMeasureCost);
    SetAttrs(measures, {{T::Code, u"CS"}, {T::Name, u"措施费用"}});
    SetAttrs(QsAddDomChild(measures, T::SpecEng), {{T::Code, u"L01"}, {T::Name, u"措施分部L01"}});
    QsAddDomChild(unit, T::TechMeasureCost);
    // This row is written with all its attributes present but blank.
    SetAttrs(QsAddDomChild(unit, T::ScatteredCostItem),
             {{T::Sno, u""}, {T::Code, u""}, {T::Name, u""}, {T::Unit, u""}, {T::Quantity, u""}});
    QsAddDomChild(unit, T::EquipmentTable);
}
