#include "unQsSubSection.h"

#include "unNumberText.h"
#include "unQsError.h"
#include "unQsSAXHandler.h"
#include "unQsSubItem.h"
#include "unQsSubSpec.h"
#include "unQsSummary.h"
#include "unQsXmlElement.h"
#include "unQsXmlFunc.h"

#include <QDomDocument>
#include <QIODevice>
#include <QScopeGuard>

#include <algorithm>

namespace {

namespace X = QsSubSectionXml;
namespace T = QsTenderXml;

const QString &NotOwnerMessage()
{
    static const QString message = QStringLiteral("该参数父项不是自身,链接有问题，无法新增!");
    return message;
}

// A child holding Text; an empty text still becomes a (blank) text node, as the tender
// list has always had it.
QDomElement AddTextChild(QDomElement Parent, QStringView Name, const QString &Text)
{
    QDomElement child = QsAddDomChild(Parent, Name);
    child.appendChild(Parent.ownerDocument().createTextNode(Text));
    return child;
}

} // namespace

void QsReadIDAndCalced(TQsBaseItem &Item, const TSaxAttributes &Attributes, bool &Calculated)
{
    quint32 id = 0;
    if (ReadOptionalID(Attributes, id))
        Item.SetID(id);
    Calculated = BoolAttrOr(Attributes, X::Calced, false);
}

TQsSubSection::TQsSubSection()
    : FSummary(std::make_unique<TQsSummaryList>()), FCreator(std::make_unique<TQsItemCreator>())
{
    FCreator->SetItemClass(TQsItemClass::Of<TQsSubItem>());
    FCreator->SetOwner(this);
    Collapse(false);
}

TQsSubSection::~TQsSubSection()
{
    FRows.FreeAll();
}

QString TQsSubSection::GetCode() const
{
    const auto *list = dynamic_cast<const IList *>(GetOwner());
    if (!list)
        return QString();
    const int index = list->IndexOf(this);
    if (index < 0)
        return QString();
    return QStringLiteral("%1").arg(index + 1, 4, 10, QLatin1Char('0'));
}

// ---- Copies -------------------------------------------------------------------------------

void TQsSubSection::Assign(const TObject *Source)
{
    const auto *source = dynamic_cast<const TQsSubSection *>(Source);
    if (!source || source == this)
        return;
    TQsBaseItem::Assign(Source);
    FRows.AssignCopies(this, source->FRows);
}

bool TQsSubSection::Equals(const TObject *Other) const
{
    const auto *other = dynamic_cast<const TQsSubSection *>(Other);
    return other && TQsBaseItem::Equals(Other) && FRows.ItemsEqual(other->FRows);
}

void TQsSubSection::EnsureID()
{
    TQsBaseItem::EnsureID();
    FRows.EnsureIDs();
}

void TQsSubSection::CheckDeleteSender(TObject *Sender)
{
    TQsBaseItem::CheckDeleteSender(Sender);
    FRows.CheckDeleteSenders(this);
}

// ---- Creator row --------------------------------------------------------------------------

TObject *TQsSubSection::GetCreator()
{
    return FCreator.get();
}

void TQsSubSection::SetCreator(TObject *Creator)
{
    ICreatorSupport::SetCreator(Creator);
}

// ---- Rows ---------------------------------------------------------------------------------

void TQsSubSection::CheckRowOwner(const TQsSubItem *Row) const
{
    if (Row->GetOwner() != this)
        throw EQsError(NotOwnerMessage());
}

int TQsSubSection::Add(TObject *Item)
{
    auto *row = dynamic_cast<TQsSubItem *>(Item);
    if (!row)
        return -1;
    CheckRowOwner(row);
    // The list owns its rows: holding one twice would free it twice.
    if (const int held = IndexOf(row); held >= 0)
        return held;
    return AddNew(row);
}

int TQsSubSection::AddNew(TQsSubItem *Row)
{
    CheckRowOwner(Row);
    const int index = Count();
    Row->CheckInsertSender(this, index);
    FRows.InsertAt(index, Row);
    NoteListingSerial(Row);
    if (!IsProjectLoading())
        NumberListing(Row, true);
    Row->AfterInsert(this, index);
    NotifyChange(this, ndUp);
    MarkModified();
    return index;
}

void TQsSubSection::Insert(int Index, TObject *Item)
{
    auto *row = dynamic_cast<TQsSubItem *>(Item);
    if (!row)
        return;
    CheckRowOwner(row);
    if (IndexOf(row) >= 0)
        return;
    if (Index < 0 || Index > Count())
        Index = Count();
    row->CheckInsertSender(this, Index);
    FRows.InsertAt(Index, row);
    // Inserted rows are numbered also while loading: an inserted row comes from a paste
    // or a command, never from the file's own order.
    NoteListingSerial(row);
    NumberListing(row, true);
    row->AfterInsert(this, Index);
    // The new row is not calculated: the section, the list and the project must not count
    // as calculated either, or the project's next calculation would pass it over.
    NotifyChange(this, ndUp);
    RowBelowChanged(Row(Index - 1));
    MarkModified();
}

void TQsSubSection::Delete(int Index)
{
    TQsSubItem *row = Row(Index);
    if (!row)
        RaiseListIndexError(Index);
    row->CheckDeleteSender(this);
    UnnoteListingSerial(row);
    delete FRows.TakeAt(Index);
    RowBelowChanged(Row(Index - 1));
    MarkModified();
}

int TQsSubSection::Remove(TObject *Item)
{
    if (!dynamic_cast<TQsBaseItem *>(Item))
        throw EQsError(QStringLiteral("TQsSubSection的子项必须是TQnBaseItem或其派生类!"));
    const int index = IndexOf(Item);
    if (index >= 0)
        Delete(index);
    return index;
}

TObject *TQsSubSection::Extract(TObject *Item)
{
    if (!dynamic_cast<TQsBaseItem *>(Item))
        throw EQsError(QStringLiteral("TQsSubSection的子项必须是TQsBaseItem或其派生类!"));
    const int index = IndexOf(Item);
    if (index < 0)
        return nullptr;
    FRows.At(index)->CheckDeleteSender(this);
    UnnoteListingSerial(FRows.At(index));
    TQsSubItem *row = FRows.TakeAt(index);
    RowBelowChanged(Row(index - 1));
    MarkModified();
    return row;
}

void TQsSubSection::Move(int CurIndex, int NewIndex)
{
    TQsSubItem *aboveOld = FRows.At(CurIndex - 1);
    FRows.MoveItem(CurIndex, NewIndex);
    // Three rows have another row below them now: the one above the old place, the moved
    // row and the one above the new place.
    if (CurIndex != NewIndex)
        for (TQsSubItem *row : {aboveOld, FRows.At(NewIndex - 1), FRows.At(NewIndex)})
            RowBelowChanged(row);
    MarkModified();
}

void TQsSubSection::Clear()
{
    for (int i = Count() - 1; i >= 0; --i) {
        FRows.At(i)->CheckDeleteSender(this);
        ForgetListingSerials();
        delete FRows.TakeAt(i);
    }
    MarkModified();
}

int TQsSubSection::Count() const
{
    return FRows.Count();
}

int TQsSubSection::IndexOf(const TObject *Item) const
{
    return FRows.IndexOf(Item);
}

int TQsSubSection::IndexNear(const TObject *Item, int Near) const
{
    return FRows.IndexNear(Item, Near);
}

TObject *TQsSubSection::GetItem(int Index) const
{
    return Row(Index);
}

void TQsSubSection::Sort(const QStringList &PropNames, const QList<bool> &Descending)
{
    std::vector<const IPropAccess *> items(FRows.begin(), FRows.end());
    FRows.Reorder(PropSortOrder(items, PropNames, Descending));
    MarkModified();
}

// A bill row may take its number from the row right below it (the same-quota marker): one
// that has another row below it now is calculated again, and so are the rows that read its
// symbol.
void TQsSubSection::RowBelowChanged(TQsSubItem *Above)
{
    if (Above && Above->IsListing() && !IsProjectLoading())
        Above->NotifySymbolChanged();
}

// ---- Project hooks ------------------------------------------------------------------------

void TQsSubSection::MarkModified()
{
    if (auto *project = GetOwner() ? RootProjectServices() : nullptr)
        if (!project->IsLoading())
            project->SetModified(true);
}

bool TQsSubSection::IsProjectLoading() const
{
    const auto *project = GetOwner() ? RootProjectServices() : nullptr;
    return project && project->IsLoading();
}

// ---- Calculation and notices --------------------------------------------------------------

int TQsSubSection::Calculate()
{
    if (FCalculated)
        return 1;
    int result = 1;
    // By index: a row's calculation may send notices, never change the rows.
    for (int i = 0; i < Count(); ++i)
        if (TQsSubItem *row = Row(i))
            result = row->Calculate();
    // Rows left waiting in the project's pool are finished by its retries.
    FCalculated = true;
    return result;
}

void TQsSubSection::NotifyChange(TObject *Sender, quint8 Direction)
{
    Q_UNUSED(Sender);
    FCalculated = false;
    FRows.PassNotice(this, Direction);
}

void TQsSubSection::SymbolChanged(const QString &Symbol)
{
    FCalculated = false;
    FRows.SymbolChangedAll(Symbol);
}

// ---- Numbering ----------------------------------------------------------------------------

namespace {

// The serial a bill row takes part in the numbering with, or -1: a serial typed by hand
// that is no number takes no part.
qint64 CountedSerial(const TQsSubItem *Row)
{
    int serial = 0;
    return Row && Row->IsListing() && !Row->GetCompCode().isEmpty() && TryStrToInt(Row->GetCompCode(), serial) ? serial
                                                                                                             : -1;
}

QString FormatListingSerial(qint64 Serial)
{
    return QStringLiteral("%1").arg(Serial, 3, 10, QLatin1Char('0'));
}

} // namespace

void TQsSubSection::AssignListingSerial(TQsSubItem *Row)
{
    NumberListing(Row, Row && Row->IsHeldBy(this));
}

void TQsSubSection::NumberListing(TQsSubItem *Row, bool Held)
{
    if (!Row || !Row->IsListing())
        return;
    // The list number is cut off with the length of the serial the code holds now: a new
    // serial that is longer ("999" -> "1000") must not take a digit of the list number.
    const QString listNo = Row->GetListNo();
    const QString tail = Row->GetQuotaTail();
    EnsureListingSerials();
    const QString serial = FormatListingSerial(LargestOtherSerial(Row, Held) + 1);
    ChangeCountedRow(Row, Held, [&] {
        Row->SetCompCode(serial);
        Row->SetQuota(listNo + serial + QLatin1Char('|') + tail);
        Row->SetItemCode(listNo + serial);
    });
}

void TQsSubSection::ChangeCountedRow(TQsSubItem *Row, bool Held, const std::function<void()> &Change)
{
    if (Held)
        UnnoteListingSerial(Row);
    {
        FSerials.Numbering = Row;
        const auto done = qScopeGuard([this] { FSerials.Numbering = nullptr; });
        Change();
    }
    if (Held)
        NoteListingSerial(Row);
}

void TQsSubSection::ListingRowChanged(const TQsSubItem *Row) const
{
    if (FSerials.Known && Row != FSerials.Numbering && Row->IsHeldBy(this))
        FSerials.Known = false;
}

void TQsSubSection::EnsureListingSerials() const
{
    if (FSerials.Known)
        return;
    FSerials.Counts.clear();
    FSerials.Known = true;
    for (const TQsSubItem *row : FRows)
        NoteListingSerial(row);
}

void TQsSubSection::NoteListingSerial(const TQsSubItem *Row) const
{
    const qint64 serial = CountedSerial(Row);
    if (FSerials.Known && serial >= 0)
        ++FSerials.Counts[Row->GetListNo()][serial];
}

void TQsSubSection::UnnoteListingSerial(const TQsSubItem *Row) const
{
    const qint64 serial = CountedSerial(Row);
    if (!FSerials.Known || serial < 0)
        return;
    const auto counts = FSerials.Counts.find(Row->GetListNo());
    // A row counted with other values than it holds now: the count is read again.
    if (counts == FSerials.Counts.end() || !counts->contains(serial)) {
        FSerials.Known = false;
        return;
    }
    if (const auto held = counts->find(serial); --held->second == 0)
        counts->erase(held);
}

qint64 TQsSubSection::LargestOtherSerial(const TQsSubItem *Row, bool Counted) const
{
    const auto counts = FSerials.Counts.constFind(Row ? Row->GetListNo() : QString());
    if (counts == FSerials.Counts.cend() || counts->empty())
        return 0;
    auto top = counts->rbegin();
    if (Counted && top->second == 1 && top->first == CountedSerial(Row))
        ++top;
    return top == counts->rend() ? 0 : top->first;
}

QString TQsSubSection::NextListingSerial(TQsSubItem *Row) const
{
    EnsureListingSerials();
    return FormatListingSerial(LargestOtherSerial(Row, Row && Row->IsHeldBy(this)) + 1);
}

void TQsSubSection::SettleReadSerials()
{
    if (std::none_of(FRows.begin(), FRows.end(), [](const TQsSubItem *row) { return row->IsListing() && !row->GetSerialStored(); }))
        return;
    // How many bill rows end in each number of each list number now: a row read without a
    // stored serial looks up the rows that end like it, instead of going through them all.
    QHash<QString, QHash<int, int>> endings;
    const auto count = [&endings](const TQsSubItem *Row, int By) { endings[Row->GetListNo()][Row->GetCompCode().toInt()] += By; };
    for (const TQsSubItem *row : FRows)
        if (row->IsListing())
            count(row, 1);
    for (TQsSubItem *row : FRows) {
        if (!row->IsListing() || row->GetSerialStored())
            continue;
        row->SetSerialStored(true);
        const QString code = row->GetItemCode();
        const qsizetype width = row->GetCompCode().size();
        const QString tail = code.right(width);
        if (width == 0 || code.size() <= width ||
            !std::all_of(tail.begin(), tail.end(), [](QChar ch) { return ch >= u'0' && ch <= u'9'; }))
            continue;
        count(row, -1);
        // The serials counted for numbering follow the change, so that renumbering the rows
        // below does not count them all again.
        ChangeCountedRow(row, true, [&] { row->SetCompCode(tail); });
        count(row, 1);
        // Two rows that end in one number (an earlier copy of the row): the later one
        // takes the next free serial, so no two items share a code.
        if (endings[row->GetListNo()][tail.toInt()] > 1 || tail.toInt() == 0) {
            count(row, -1);
            AssignListingSerial(row);
            count(row, 1);
        }
    }
}

bool TQsSubSection::HasNoListing() const
{
    return LastListingIndex() < 0;
}

TQsSubItem *TQsSubSection::GetPrecedingListing(TQsSubItem *Row) const
{
    if (!Row || Row->IsListing())
        return nullptr;
    for (int i = IndexOf(Row) - 1; i >= 0; --i)
        if (FRows.At(i)->IsListing())
            return FRows.At(i);
    return nullptr;
}

int TQsSubSection::GetListingNumber(TQsSubItem *Row) const
{
    const int index = IndexOf(Row);
    if (index < 0 || !Row->IsListing())
        return -1;
    int listings = 0;
    for (int i = 0; i < index; ++i)
        listings += FRows.At(i)->IsListing() ? 1 : 0;
    return 1 + listings;
}

int TQsSubSection::GetQuotaNumber(TQsSubItem *Row, TQsSubItem *FromRow) const
{
    const int start = FromRow ? IndexOf(FromRow) : 0;
    const int end = IndexOf(Row);
    if (start < 0 || end < 0)
        return -1;
    if (end <= start)
        return 1;
    int quotas = 0;
    for (int i = start; i < end; ++i)
        quotas += FRows.At(i)->IsQuota() ? 1 : 0;
    return 1 + quotas;
}

int TQsSubSection::LastListingIndex() const
{
    for (int i = Count() - 1; i >= 0; --i)
        if (FRows.At(i)->IsListing())
            return i;
    return -1;
}

int TQsSubSection::FindEqualItemAfter(int Index, TQsSubItem *Row) const
{
    if (!Row)
        return -1;
    for (int i = std::max(Index + 1, 0); i < Count(); ++i) {
        TQsSubItem *r = FRows.At(i);
        if (r->GetQuota() == Row->GetQuota() && r->GetUnits() == Row->GetUnits()
            && r->GetImpType() == Row->GetImpType() && r->GetCalcType() == Row->GetCalcType()
            && r->GetItemCode() == Row->GetItemCode() && r->GetItemName() == Row->GetItemName())
            return i;
    }
    return -1;
}

// ---- Summary ------------------------------------------------------------------------------

void TQsSubSection::RebuildSummary()
{
    FSummary->Clear();
    std::vector<TQsSubItem *> rows;
    rows.reserve(FRows.Count());
    for (TQsSubItem *row : FRows)
        rows.push_back(row);
    FSummary->AddSubItems(rows);
}

// ---- Storage ------------------------------------------------------------------------------

void TQsSubSection::SetIsPrint(bool Value)
{
    if (FIsPrint == Value)
        return;
    FIsPrint = Value;
    if (IQsProjectServices *services = RootProjectServices(); services && !services->IsLoading())
        services->SetModified(true);
}

int TQsSubSection::SaveToStream(QIODevice *Stream)
{
    QString attrs = QStringLiteral(" %1=\"%2\" %3=\"%4\" %5=\"%6\"")
                        .arg(X::ID, QString::number(qint32(GetIDValue())), X::Name, XmlEscapeText(GetName()),
                             X::Calced, BoolToTF(FCalculated));
    if (!FIsPrint)
        attrs += QStringLiteral(" %1=\"%2\"").arg(X::IsPrint, BoolToTF(false));
    attrs += u'>';
    WriteXmlText(Stream, attrs);
    for (TQsSubItem *row : FRows)
        WriteChildElement(Stream, this, u": TSubItem Write Error!", QsSubItemXml::Item, row);
    return 0;
}

int TQsSubSection::SaxStartElement(const QString &TagName, const TSaxAttributes &Attributes,
                                   TObject *&Child)
{
    Child = nullptr;
    // Its own tag comes when the section is the root of a reading rather than a child.
    if (TagName.isEmpty() || IsTag(TagName, X::Section)) {
        QString name;
        if (!SaxFindAttr(Attributes, X::Name, name))
            throw EQsError(QStringLiteral("分部元素%1缺少属性%2！").arg(X::Section, X::Name));
        SetName(name);
        QsReadIDAndCalced(*this, Attributes, FCalculated);
        // Read without the modified notice: the file is being loaded.
        FIsPrint = BoolAttrOr(Attributes, X::IsPrint, true);
        return saOk;
    }
    if (IsTag(TagName, QsSubItemXml::Item))
        return QsReadChildElement<TQsSubItem>(*this, Attributes, Child);
    return saOk;
}

int TQsSubSection::SaxEndElement(const QString &TagName, int &Action)
{
    if (IsTag(TagName, X::Section)) {
        SettleReadSerials();
        // Counted now, while the rows are fresh from the file, not by the first paste.
        EnsureListingSerials();
        Action = eaPop;
    }
    return 0;
}

// ---- Tender exports -----------------------------------------------------------------------

void TQsSubSection::WriteTenderXml2005(QIODevice *Stream)
{
    WriteXmlText(Stream, QStringLiteral("<%1 %2=\"%3\" %4=\"0\">")
                             .arg(T::Fxgc, T::FxgcName, XmlEscapeText(GetName()), T::FxgcTotal));
    WriteXmlText(Stream, QStringLiteral("<%1/><%2/>").arg(T::Qftj, T::Qfbz));
    const QString closeListing = QStringLiteral("</%1>").arg(T::Qdxm);
    bool open = false;
    for (int i = 0; i < Count(); ++i) {
        TQsSubItem *row = FRows.At(i);
        if (row->IsListing()) {
            if (open)
                WriteXmlText(Stream, closeListing);
            row->WriteTenderListingXml2005(Stream);
            open = true;
        } else {
            // Quota rows above the first bill row go under an empty bill.
            if (i == 0) {
                WriteEmptyListingXml(Stream);
                open = true;
            }
            row->WriteTenderQuotaXml2005(Stream);
        }
    }
    if (open)
        WriteXmlText(Stream, closeListing);
    WriteXmlText(Stream, QStringLiteral("</%1>").arg(T::Fxgc));
}

void TQsSubSection::WriteEmptyListingXml(QIODevice *Stream)
{
    struct TAttr
    {
        QStringView Name;
        QStringView Value;
    };
    static constexpr TAttr attrs[] = {
        {T::Xmbm, u""}, {T::Xmmc, u""}, {T::Jldw, u""},  {T::Gcsl, u"0"}, {T::Zhdj, u"0"},
        {T::Hj, u"0"},  {T::Gcnr, u""}, {T::Xmtz, u""},  {T::Jsgz, u""},  {T::Rgf, u"0"},
        {T::Clf, u"0"}, {T::Jxf, u"0"}, {T::Qgf, u"0"},  {T::Lr, u"0"},   {T::Zjfs, DefaultCalcType},
    };
    WriteStep(this, u": GenEmptyListingStr Error!", [&] {
        QString text = QLatin1Char('<') + T::Qdxm.toString();
        for (const TAttr &attr : attrs)
            text += QStringLiteral(" %1=\"%2\"").arg(attr.Name, attr.Value);
        text += QLatin1Char('>');
        WriteXmlText(Stream, text);
    });
}

void TQsSubSection::WriteTenderListNode(QDomElement Node)
{
    Node.setAttribute(T::Code.toString(), GetCode());
    Node.setAttribute(T::Name.toString(), GetName());
    QDomElement quotaItems;
    for (int i = 0; i < Count(); ++i) {
        TQsSubItem *row = FRows.At(i);
        if (row->IsListing()) {
            quotaItems = AddListingNode(QsAddDomChild(Node, T::Item), row);
            AddSubSpecQuotaNodes(quotaItems, row);
            continue;
        }
        // The grade its name asks for, worked out for the document alone: an export leaves
        // the project as it was.
        QString concrete, dbConcrete;
        row->ExportConcreteCodes(concrete, dbConcrete);
        if (i == 0)
            quotaItems = AddEmptyListingNode(QsAddDomChild(Node, T::Item));
        if (!quotaItems.isNull()) {
            AddQuotaNode(QsAddDomChild(quotaItems, T::Item), row, concrete);
            AddSubSpecQuotaNodes(quotaItems, row);
        }
    }
}

QDomElement TQsSubSection::AddListingNode(QDomElement Item, TQsSubItem *Row)
{
    AddTextChild(Item, T::ListNo, Row->GetItemCode());
    AddTextChild(Item, T::ListName, Row->GetItemName());
    AddTextChild(Item, T::CharactorName, Row->JoinCharactorLines(QString()));
    AddTextChild(Item, T::Unit, Row->GetUnits());
    AddTextChild(Item, T::Quantity, FloatToStr(Row->GetQuantity()));
    QsAddDomChild(Item, T::ConcreteCode);
    AddTextChild(Item, T::CalcWay, Row->GetCalcType());
    QsAddDomChild(Item, T::EngContentItems);
    QDomElement characters = QsAddDomChild(Item, T::CharacterItems);
    if (const TQsCharactorList *list = Row->GetCharactorList())
        for (int i = 0; i < list->Count(); ++i)
            if (const TQsCharactorItem *charactor = list->Charactor(i)) {
                QDomElement entry = QsAddDomChild(characters, T::Item);
                AddTextChild(entry, T::Name, charactor->GetName());
                AddTextChild(entry, T::Description, charactor->GetContent());
            }
    QsAddDomChild(Item, T::CalculateRule);
    return QsAddDomChild(Item, T::QuotaItems);
}

QDomElement TQsSubSection::AddEmptyListingNode(QDomElement Item)
{
    for (QStringView name : {T::ListNo, T::ListName, T::CharactorName, T::Unit, T::Quantity,
                             T::ConcreteCode})
        QsAddDomChild(Item, name);
    AddTextChild(Item, T::CalcWay, QString());
    for (QStringView name : {T::EngContentItems, T::CharacterItems, T::CalculateRule})
        QsAddDomChild(Item, name);
    return QsAddDomChild(Item, T::QuotaItems);
}

void TQsSubSection::AddQuotaNode(QDomElement Item, TQsSubItem *Row, const QString &Concrete)
{
    AddTextChild(Item, T::QuotaCode, Row->GetItemCode());
    AddTextChild(Item, T::QuotaDef, Row->GetQuotaSpec());
    AddTextChild(Item, T::QuotaName, Row->GetItemName());
    AddTextChild(Item, T::Unit, Row->GetUnits());
    AddTextChild(Item, T::Quantity, FloatToStr(Row->GetQuantity()));
    AddTextChild(Item, T::ConcreteCode, Concrete);
    QsAddDomChild(Item, T::Adjust).setAttribute(T::Caf.toString(), QStringLiteral("false"));
}

void TQsSubSection::AddSubSpecQuotaNodes(QDomElement QuotaItems, TQsSubItem *Row)
{
    if (QuotaItems.isNull())
        return;
    for (int i = 0; i < Row->Count(); ++i) {
        TQsSubSpec *spec = Row->SubSpec(i);
        if (spec && spec->GetHasSetListingQuota())
            AddQuotaNode(QsAddDomChild(QuotaItems, T::Item), spec, spec->GetItemConcrete());
    }
}
