/*
 * Gives the items of a project tree their common behaviour: identity, owner chain, display state
 * and access to properties by name. An item reaches project services, new IDs and precision rules
 * by climbing its owners to the root and asking that root for the interface, so SetOwner must link
 * it in first. A dotted ID path names an item from the top down; TQsIDIndex answers such look-ups
 * from tables filled in one walk of the tree. The routines at the end convert time stamps, font
 * styles and expression signs and share no state with the items.
 */
#include "unQsBaseItem.h"

#include "unKeptCast.h"
#include "unQsSymbolUses.h"
#include "unTextUtils.h"

#include "unQsError.h"

#include <QRandomGenerator>

namespace {

const char kUnit[] = "Source/BusiModel/unQsBaseItem";

[[noreturn]] void RaiseIDOverflow()
{
    throw EQsError(QStringLiteral("ID溢出！"));
}

// An ID as the look-ups compare it: only the text QString::number writes names an ID, so
// no sign, no blank and no leading zero.
bool ParseIDText(QStringView Text, quint32 &ID)
{
    // Ten digits at most keep the sum far inside 64 bits, so one range check after the loop is
    // enough: 4294967295 passes, 4294967296 is refused. A lone "0" is valid, "07" is not.
    if (Text.isEmpty() || Text.size() > 10 || (Text.size() > 1 && Text.front() == u'0'))
        return false;
    quint64 value = 0;
    for (const QChar c : Text) {
        if (c < u'0' || c > u'9')
            return false;
        value = value * 10 + quint64(c.unicode() - u'0');
    }
    if (value > 0xFFFFFFFFull)
        return false;
    ID = quint32(value);
    return true;
}

} // namespace

bool SplitIDPath(QStringView Path, quint32 &ID, QStringView &Rest)
{
    // "15.5" gives ID 15 and Rest "5". Without a dot Rest is null, while "15." gives an empty Rest
    // that is not null; FindByIDPath relies on this difference to tell a finished path from a
    // broken one.
    const qsizetype dot = Path.indexOf(u'.');
    Rest = dot < 0 ? QStringView() : Path.sliced(dot + 1);
    return ParseIDText(dot < 0 ? Path : Path.first(dot), ID);
}

// ---- TQsItemClass -----------------------------------------------------------------------

QString TQsItemClass::ClassName() const
{
    return FMetaObject ? QString::fromLatin1(FMetaObject->className()) : QString();
}

bool TQsItemClass::InheritsFrom(const TQsItemClass &Other) const
{
    return FMetaObject && Other.FMetaObject && FMetaObject->inherits(Other.FMetaObject);
}

std::unique_ptr<TQsBaseItem> TQsItemClass::Create() const
{
    return std::unique_ptr<TQsBaseItem>(FCreate ? FCreate() : nullptr);
}

// ---- TQsBaseItem ------------------------------------------------------------------------

TQsBaseItem::TQsBaseItem()
{
    TQsBaseItem::InitID();
}

TQsBaseItem::~TQsBaseItem() = default;

void TQsBaseItem::InitID()
{
    FID = 0;
}

QString TQsBaseItem::GetCode() const
{
    return FCode;
}

void TQsBaseItem::SetCode(const QString &Value)
{
    FCode = Value;
}

QString TQsBaseItem::GetName() const
{
    return FName;
}

void TQsBaseItem::SetName(const QString &Value)
{
    FName = Value;
}

QString TQsBaseItem::GetDispCode() const
{
    return GetCode();
}

void TQsBaseItem::SetDispCode(const QString &Value)
{
    SetCode(Value);
}

int TQsBaseItem::GetDigits(const QString &FieldName) const
{
    auto *precision = RootPrecisionSource();
    if (!precision)
        return QsNoDigitsRule;
    return precision->GetDigits(const_cast<TQsBaseItem *>(this), FieldName);
}

// Call this after SetOwner. SetOwner runs AssignNewID, which clears an ID set earlier, and without
// the owner link the used ID cannot be reported to the root's ID source. 0 means no ID and is not
// reported.
void TQsBaseItem::SetID(quint32 Value)
{
    FID = Value;
    if (Value == 0)
        return;
    if (auto *source = RootIDSource())
        source->NoteUsedID(Value);
}

QString TQsBaseItem::GetID() const
{
    return QString::number(FID);
}

// Built from the top down by recursion: item 5 in item 3 in item 1 gives "1.3.5". An owner that is
// not a TQsBaseItem ends the climb and adds no segment.
QString TQsBaseItem::GetIDPath() const
{
    const QString id = GetID();
    if (const auto *owner = dynamic_cast<const TQsBaseItem *>(FOwner)) {
        const QString ownerPath = owner->GetIDPath();
        if (!ownerPath.isEmpty())
            return ownerPath + QLatin1Char('.') + id;
    }
    return id;
}

// Leaves FID as it is when there is no owner or the root lacks project services or an ID source.
// With OutsideLoadingOnly it also does nothing while the project is loading. A new ID of 0 means
// that none is left, and this throws before FID is touched.
void TQsBaseItem::TakeIDFromRoot(bool OutsideLoadingOnly)
{
    if (!FOwner)
        return;
    auto *services = RootProjectServices();
    auto *source = RootIDSource();
    if (!services || !source || (OutsideLoadingOnly && services->IsLoading()))
        return;
    const quint32 id = source->NewID();
    if (id == 0)
        RaiseIDOverflow();
    FID = id;
}

void TQsBaseItem::AssignNewID()
{
    // Cleared first, so an item that gets no new ID, as during loading, ends with 0 and not with
    // an ID from its former tree.
    FID = 0;
    TakeIDFromRoot(true);
}

// Fills a gap and keeps an ID that is already there. Unlike AssignNewID it also works while the
// project is loading.
void TQsBaseItem::EnsureID()
{
    if (FID == 0)
        TakeIDFromRoot(false);
}

// Path starts with this item's own ID. For "1.15.5" item 1 matches its segment, looks for a child
// with ID 15 and passes it "15.5", which in turn passes "5" to its child; the item that uses up
// the path returns itself.
TObject *TQsBaseItem::FindByIDPath(const QString &Path)
{
    // The segments are compared as numbers: no ID text is built for this item or for any
    // child passed over, and only a child whose ID is the next segment is asked further.
    quint32 id = 0;
    QStringView rest;
    if (!SplitIDPath(Path, id, rest) || id != FID)
        return nullptr;
    if (rest.isNull())
        return this;
    quint32 next = 0;
    QStringView below;
    // The prefix must be the whole ID: path 15.5 does not lead through item 1.
    if (!SplitIDPath(rest, next, below))
        return nullptr;
    const auto *list = dynamic_cast<const IList *>(this);
    if (!list)
        return nullptr;
    const QString restText = rest.toString();
    const int count = list->Count();
    // A child that matches but does not lead to the end of the path does not stop the search,
    // since a sibling may carry the same ID.
    for (int i = 0; i < count; ++i) {
        auto *child = dynamic_cast<TQsBaseItem *>(list->GetItem(i));
        if (child && child->FID == next)
            if (TObject *found = child->FindByIDPath(restText))
                return found;
    }
    return nullptr;
}

TObject *TQsBaseItem::FindChildByID(const QString &ID)
{
    for (TQsBaseItem *child : ChildrenAs<TQsBaseItem>())
        if (child->GetID() == ID)
            return child;
    return nullptr;
}

// Searches depth first, this item before its children, so with repeated IDs the first one in tree
// order wins.
TObject *TQsBaseItem::FindByID(const QString &ID)
{
    if (GetID() == ID)
        return this;
    for (TQsBaseItem *child : ChildrenAs<TQsBaseItem>())
        if (TObject *found = child->FindByID(ID))
            return found;
    return nullptr;
}

// The owner must already be set when this check runs, as Sender is compared with FOwner.
void TQsBaseItem::CheckInsertSender(TObject *Sender, int Index)
{
    Q_UNUSED(Index);
    QS_ASSERT(Sender == FOwner, QStringLiteral("插入操作的Sender不是对象的Owner"), kUnit);
}

void TQsBaseItem::AfterInsert(TObject *Sender, int Index)
{
    Q_UNUSED(Sender);
    Q_UNUSED(Index);
}

void TQsBaseItem::CheckDeleteSender(TObject *Sender)
{
    QS_ASSERT(Sender == FOwner, QStringLiteral("删除操作的Sender不是对象的Owner"), kUnit);
}

// Only code and name count: items with different IDs, owners or selection can be equal.
bool TQsBaseItem::Equals(const TObject *Other) const
{
    const auto *other = dynamic_cast<const TQsBaseItem *>(Other);
    return other && other->FCode == FCode && other->FName == FName;
}

TObject *TQsBaseItem::GetObject()
{
    return this;
}

// ID, owner, expansion and tag stay those of this item, so a copy does not take over the identity
// or place of its source.
void TQsBaseItem::Assign(const TObject *Source)
{
    const auto *source = dynamic_cast<const TQsBaseItem *>(Source);
    if (!source || source == this)
        return;
    FCode = source->FCode;
    FName = source->FName;
    FSelected = source->FSelected;
}

bool TQsBaseItem::IsSame(const TObject *Item) const
{
    return Equals(Item);
}

// Gives the top of the owner chain in two forms. While each owner is a TQsBaseItem, FOwnerItem is
// followed without a cast, and the top is both returned and put in Root. Once an owner of another
// kind is met, only Root is set and the result is null, even if the top itself is a TQsBaseItem;
// callers then have to cast Root themselves.
TQsBaseItem *TQsBaseItem::RootItem(TObject *&Root) const
{
    const TQsBaseItem *item = this;
    while (item->FOwner) {
        if (item->FOwnerItem) {
            item = item->FOwnerItem;
            continue;
        }
        // An owner of another kind: climb the rest the general way.
        TObject *current = item->FOwner;
        // The climb ends at an object without an owner or at one that is no IBaseItem and so
        // cannot name its owner; that object is the root.
        while (const auto *node = dynamic_cast<const IBaseItem *>(current)) {
            TObject *owner = node->GetOwner();
            if (!owner)
                break;
            current = owner;
        }
        Root = current;
        return nullptr;
    }
    Root = const_cast<TQsBaseItem *>(item);
    return const_cast<TQsBaseItem *>(item);
}

TObject *TQsBaseItem::RootObject() const
{
    TObject *root = nullptr;
    RootItem(root);
    return root;
}

IQsProjectServices *TQsBaseItem::AsProjectServices()
{
    return dynamic_cast<IQsProjectServices *>(this);
}

IQsIDSource *TQsBaseItem::AsIDSource()
{
    return dynamic_cast<IQsIDSource *>(this);
}

IQsPrecisionSource *TQsBaseItem::AsPrecisionSource()
{
    return dynamic_cast<IQsPrecisionSource *>(this);
}

IQsChangeNotify *TQsBaseItem::AsChangeNotify()
{
    return dynamic_cast<IQsChangeNotify *>(this);
}

IQsSymbolUses *TQsBaseItem::AsSymbolUses()
{
    return dynamic_cast<IQsSymbolUses *>(this);
}

// Only the root is asked: an item halfway up that offers the interface is not considered. The
// other Root look-ups for interfaces work the same way.
IQsProjectServices *TQsBaseItem::RootProjectServices() const
{
    TObject *root = nullptr;
    if (TQsBaseItem *item = RootItem(root))
        return item->AsProjectServices();
    return dynamic_cast<IQsProjectServices *>(root);
}

IQsIDSource *TQsBaseItem::RootIDSource() const
{
    TObject *root = nullptr;
    if (TQsBaseItem *item = RootItem(root))
        return item->AsIDSource();
    return dynamic_cast<IQsIDSource *>(root);
}

IQsPrecisionSource *TQsBaseItem::RootPrecisionSource() const
{
    TObject *root = nullptr;
    if (TQsBaseItem *item = RootItem(root))
        return item->AsPrecisionSource();
    return dynamic_cast<IQsPrecisionSource *>(root);
}

IQsSymbolUses *TQsBaseItem::RootSymbolUses() const
{
    TObject *root = nullptr;
    if (TQsBaseItem *item = RootItem(root))
        return item->AsSymbolUses();
    return dynamic_cast<IQsSymbolUses *>(root);
}

// Null also when the chain passes through an owner that is not a TQsBaseItem, as RootItem then
// returns no item; there is no fallback cast here.
TQsProject *TQsBaseItem::RootProject() const
{
    TObject *root = nullptr;
    TQsBaseItem *item = RootItem(root);
    return item ? item->AsProject() : nullptr;
}

TObject *TQsBaseItem::GetRoot()
{
    return RootObject();
}

void TQsBaseItem::SetOwner(TObject *Item)
{
    // Both owner fields must change together and before AssignNewID, which climbs through them to
    // find the ID source. RootItem trusts FOwnerItem to be the same object as FOwner, or null. A
    // null Item detaches this one and leaves its ID at 0.
    FOwner = Item;
    FOwnerItem = KeptCast<TQsBaseItem>(Item);
    AssignNewID();
}

TObject *TQsBaseItem::GetOwner() const
{
    return FOwner;
}

// The top item is on layer 0, and item 5 in "1.3.5" is on layer 2. An owner that is not an
// IBaseItem ends the count and is not counted.
int TQsBaseItem::GetLayer() const
{
    int layer = 0;
    TObject *owner = FOwner;
    while (const auto *item = dynamic_cast<const IBaseItem *>(owner)) {
        ++layer;
        owner = item->GetOwner();
    }
    return layer;
}

bool TQsBaseItem::GetExpanded() const
{
    return FExpanded;
}

void TQsBaseItem::Expand(bool Recurse)
{
    FExpanded = true;
    if (Recurse)
        for (IBaseItem *child : ChildrenAs<IBaseItem>())
            child->Expand(true);
}

void TQsBaseItem::Collapse(bool Recurse)
{
    FExpanded = false;
    if (Recurse)
        for (IBaseItem *child : ChildrenAs<IBaseItem>())
            child->Collapse(true);
}

bool TQsBaseItem::HasChildren() const
{
    const auto *list = dynamic_cast<const IList *>(this);
    return list && list->Count() > 0;
}

bool TQsBaseItem::GetSelected() const
{
    return FSelected;
}

void TQsBaseItem::SetSelected(bool Value)
{
    FSelected = Value;
}

int TQsBaseItem::GetTag() const
{
    return FTag;
}

void TQsBaseItem::SetTag(int Value)
{
    FTag = Value;
}

// A match ends the descent on that branch: items of the class below a collected item are not
// added.
bool TQsBaseItem::CollectByClassName(const QString &ClassName, QList<TObject *> &List)
{
    if (SameText(TObject::ClassName(), ClassName)) {
        List.append(this);
        return true;
    }
    bool collected = false;
    // The call stands left of the ||, so the remaining children are still searched after one has
    // collected something.
    for (IQsBaseItem *child : ChildrenAs<IQsBaseItem>())
        collected = child->CollectByClassName(ClassName, List) || collected;
    return collected;
}

void TQsBaseItem::GetPropInfo(const QString &Name, TPropDesc &Info) const
{
    FillPropDesc(this, Name, Info);
}

bool TQsBaseItem::HasProperty(const QString &Name) const
{
    return HasPublishedProp(this, Name);
}

int TQsBaseItem::GetPropertyList(TEPropertyList &List) const
{
    return EnumEditProperties(this, &List);
}

int TQsBaseItem::GetPropValue(const QString &Name, QVariant &Value) const
{
    return ReadPropValue(this, Name, Value);
}

int TQsBaseItem::GetPropEditValue(const QString &Name, QVariant &Value) const
{
    return GetPropValue(Name, Value);
}

int TQsBaseItem::SetPropValue(const QString &Name, const QVariant &Value)
{
    int result = 1;
    try {
        result = WritePropValue(this, Name, Value);
    } catch (const std::exception &) {
        // A value that does not convert is refused before anything is written.
        return 1;
    }
    // Only a successful write marks the project as modified. The cast is made on RootObject, which
    // gives the root whatever kinds of owners lie between.
    if (result == 0)
        if (auto *services = dynamic_cast<IQsProjectServices *>(RootObject()))
            services->SetModified(true);
    return result;
}

// ---- TQsIDIndex -------------------------------------------------------------------------

void TQsIDIndex::Clear()
{
    FFirst.clear();
    FRepeated.clear();
    FExpected.clear();
    FOnlyExpected = false;
}

// Limits the next AddTree to the IDs that end the expected paths; "1.15.5" adds 5. Follow it with
// AddTree and not with Build, which clears the expectations. A path without a valid last segment
// still switches the limit on, so after such paths alone nothing is indexed.
void TQsIDIndex::ExpectPath(QStringView Path)
{
    FOnlyExpected = true;
    // The segment the look-ups take the ID from; a path without one names no item.
    quint32 id = 0;
    if (ParseIDText(Path.sliced(Path.lastIndexOf(u'.') + 1), id))
        FExpected.insert(id);
}

void TQsIDIndex::Build(TQsBaseItem *Root)
{
    Clear();
    AddTree(Root);
}

// Walks a parent before its children, so FFirst holds the first item with an ID in tree order and
// FRepeated the later ones in the same order. Children are visited even when their parent is not
// expected. The tables hold bare pointers and the IDs of this moment, so they must be rebuilt
// after items are deleted or renumbered.
void TQsIDIndex::AddTree(TQsBaseItem *Item)
{
    if (!Item)
        return;
    const quint32 id = Item->GetIDValue();
    if (!FOnlyExpected || FExpected.contains(id)) {
        const auto first = FFirst.constFind(id);
        if (first == FFirst.cend())
            FFirst.insert(id, Item);
        else if (first.value() != Item)
            FRepeated[id].append(Item);
    }
    // Walked in place: a list of a hundred thousand rows is not copied on the way.
    if (const auto *list = KeptCast<const IList>(Item)) {
        const int count = list->Count();
        for (int i = 0; i < count; ++i)
            if (auto *child = KeptCast<TQsBaseItem>(list->GetItem(i)))
                AddTree(child);
    }
}

TQsBaseItem *TQsIDIndex::FindByID(const QString &ID) const
{
    quint32 id = 0;
    if (!ParseIDText(ID, id))
        return nullptr;
    return FFirst.value(id, nullptr);
}

// Rest is an ID path without the segment of the top item. For the path "1.15.5" it is "15.5": the
// candidates have ID 5, and the right one has an owner with ID 15 whose own owner is the top. The
// ID of the top is not compared.
TQsBaseItem *TQsIDIndex::FindBelowTop(QStringView Rest) const
{
    const qsizetype lastDot = Rest.lastIndexOf(u'.');
    quint32 id = 0;
    if (!ParseIDText(Rest.sliced(lastDot + 1), id))
        return nullptr;
    // Compares the path from its end with the owners of the candidate, without building
    // any text.
    auto standsAt = [Rest](const TQsBaseItem *Item) {
        qsizetype end = Rest.size();
        for (const TQsBaseItem *item = Item; item; item = item->OwnerItem()) {
            // With end at 0 a start of -1 would make lastIndexOf search from the last character
            // again, so the case is caught here. The segment is then empty and is refused, as with
            // ".5".
            const qsizetype dot = end > 0 ? Rest.lastIndexOf(u'.', end - 1) : -1;
            quint32 segment = 0;
            if (!ParseIDText(Rest.sliced(dot + 1, end - dot - 1), segment) || segment != item->GetIDValue())
                return false;
            if (dot < 0) {
                // Every segment is used up: the item above must be the top.
                const TQsBaseItem *top = item->OwnerItem();
                return top && top->GetOwner() == nullptr;
            }
            end = dot;
        }
        // The owners ran out before the path did.
        return false;
    };
    TQsBaseItem *first = FFirst.value(id, nullptr);
    if (!first)
        return nullptr;
    if (standsAt(first))
        return first;
    const auto repeated = FRepeated.constFind(id);
    if (repeated != FRepeated.cend())
        for (TQsBaseItem *item : *repeated)
            if (standsAt(item))
                return item;
    return nullptr;
}

// Finds candidates by the last segment and then compares whole paths as text, the top's segment
// included. The owners above a candidate need not be in the index themselves.
TQsBaseItem *TQsIDIndex::FindByIDPath(const QString &Path) const
{
    quint32 id = 0;
    if (!ParseIDText(Path.mid(Path.lastIndexOf(QLatin1Char('.')) + 1), id))
        return nullptr;
    TQsBaseItem *first = FFirst.value(id, nullptr);
    if (!first)
        return nullptr;
    if (first->GetIDPath() == Path)
        return first;
    for (TQsBaseItem *item : FRepeated.value(id))
        if (item->GetIDPath() == Path)
            return item;
    return nullptr;
}

// ---- Text routines ----------------------------------------------------------------------

QString MakeTimeStamp()
{
    // bounded(999) gives 0 to 998, which fits the three digits of the random part.
    return MakeTimeStamp(QDateTime::currentDateTime(), int(QRandomGenerator::global()->bounded(999)));
}

// Fourteen digits of date and time, then the milliseconds as three hexadecimal digits and
// RandomPart as three decimal ones: 255 ms and 7 end the stamp in "0FF007". The length is 20 as
// long as RandomPart lies between 0 and 999, because arg pads but does not cut.
QString MakeTimeStamp(const QDateTime &At, int RandomPart)
{
    const int milliseconds = At.time().msec();
    return At.toString(QStringLiteral("yyyyMMddhhmmss")) +
           QStringLiteral("%1").arg(milliseconds, 3, 16, QLatin1Char('0')).toUpper() +
           QStringLiteral("%1").arg(RandomPart, 3, 10, QLatin1Char('0'));
}

// Bold is bit 1 and italic bit 2, so both give 3. Other words in the text are ignored.
int StrToFontStyle(const QString &S)
{
    int style = 0;
    if (S.contains(QLatin1String("fsBold")))
        style |= 1;
    if (S.contains(QLatin1String("fsItalic")))
        style |= 2;
    return style;
}

QString FontStyleToStr(int Style)
{
    switch (Style) {
    case 0: return QStringLiteral("[]");
    case 1: return QStringLiteral("[fsBold]");
    case 2: return QStringLiteral("[fsItalic]");
    case 3: return QStringLiteral("[fsBold,fsItalic]");
    default: return QString();
    }
}

int ChsStyleNameToStyle(const QString &S)
{
    if (S.trimmed() == QStringLiteral("常规"))
        return 0;
    // The longest name first: "粗斜体" holds both of the others.
    if (S.contains(QStringLiteral("粗斜体")))
        return 3;
    if (S.contains(QStringLiteral("斜体")))
        return 2;
    if (S.contains(QStringLiteral("粗体")))
        return 1;
    // An unknown name counts as regular, whereas StyleToChsStyleName answers an unknown number
    // with an empty text.
    return 0;
}

QString StyleToChsStyleName(int Style)
{
    switch (Style) {
    case 0: return QStringLiteral("常规");
    case 1: return QStringLiteral("粗体");
    case 2: return QStringLiteral("斜体");
    case 3: return QStringLiteral("粗斜体");
    default: return QString();
    }
}

namespace {

struct TSignPair
{
    char16_t Half;
    char16_t Full;
};

// Both directions read this one table, so each sign must stand in one pair only. The wide forms of
// * and / are × and ÷; ＊ and ／ are not in the table and stay unchanged.
constexpr TSignPair kExprSigns[] = {{u'+', u'＋'}, {u'-', u'－'}, {u'*', u'×'}, {u'/', u'÷'}};

QChar ReplaceSign(QChar C, bool ToFull)
{
    for (const TSignPair &pair : kExprSigns)
        if (C == QChar(ToFull ? pair.Half : pair.Full))
            return QChar(ToFull ? pair.Full : pair.Half);
    return C;
}

QString ReplaceSigns(const QString &S, bool ToFull)
{
    QString result = S;
    for (QChar &c : result)
        c = ReplaceSign(c, ToFull);
    return result;
}

} // namespace

QChar ExprSignToFullWidth(QChar C)
{
    return ReplaceSign(C, true);
}

QChar ExprSignToHalfWidth(QChar C)
{
    return ReplaceSign(C, false);
}

// The plain bracket [ opens no annotation, only its wide form does; IsAnnotationClose treats ] the
// same way.
bool IsAnnotationOpen(QChar C)
{
    return C == u'{' || C == u'｛' || C == u'［';
}

bool IsAnnotationClose(QChar C)
{
    return C == u'}' || C == u'｝' || C == u'］';
}

// Signs outside annotations become wide and those inside become plain: "a*2{b×c}" gives
// "a×2{b*c}". One flag tracks the state, so annotations do not nest, any closing sign ends one
// whatever opened it, and one left open runs to the end of the text.
QString ToDisplaySigns(const QString &S)
{
    QString result = S;
    bool inside = false;
    for (QChar &c : result) {
        if (IsAnnotationOpen(c))
            inside = true;
        else if (IsAnnotationClose(c))
            inside = false;
        c = inside ? ReplaceSign(c, false) : ReplaceSign(c, true);
    }
    return result;
}

// Converts the whole text, annotations included, unlike ToDisplaySigns.
QString ExprSignsToFullWidth(const QString &S)
{
    return ReplaceSigns(S, true);
}

QString ExprSignsToHalfWidth(const QString &S)
{
    return ReplaceSigns(S, false);
}
