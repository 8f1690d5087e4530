#pragma once

// The base of every business object of a project, the business interfaces the derived
// classes implement, and a few text routines of the editing windows.
//
// Nothing here is reference counted: an object lives as long as its owner (its parent
// list, the project or a global) and an interface pointer only gives access. Ask an object
// for an interface with dynamic_cast.

#include "unBaseItem.h"
#include "unEditProps.h"
#include "unObject.h"
#include "unSaxLayer.h"

#include <QDateTime>
#include <QDomElement>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include <memory>
#include <vector>

class QIODevice;
class TQsBaseItem;
class TQsProject;
class IQsSymbolUses;

// ---- The class reference ----------------------------------------------------------------

// What a class reference is elsewhere: the class's meta-object (its name and ancestry) and
// a function that makes a new instance without an owner. The class factory registers these
// by class name; a creator row holds one for the class of the child it stands for.
class TQsItemClass
{
public:
    using TCreateFunc = TQsBaseItem *(*)();

    TQsItemClass() = default;
    TQsItemClass(const QMetaObject *MetaObject, TCreateFunc CreateFunc)
        : FMetaObject(MetaObject), FCreate(CreateFunc)
    {
    }

    // The reference of a business class that can be made with its default constructor.
    template <class T>
    static TQsItemClass Of()
    {
        return TQsItemClass(&T::staticMetaObject, []() -> TQsBaseItem * { return new T(); });
    }

    bool IsNull() const { return FMetaObject == nullptr; }
    const QMetaObject *MetaObject() const { return FMetaObject; }
    // Empty for the null reference.
    QString ClassName() const;
    // True when the class is Other's class or derives from it.
    bool InheritsFrom(const TQsItemClass &Other) const;
    // A new instance, not yet owned by anything; null for the null reference.
    std::unique_ptr<TQsBaseItem> Create() const;

    friend bool operator==(const TQsItemClass &A, const TQsItemClass &B)
    {
        return A.FMetaObject == B.FMetaObject;
    }

private:
    const QMetaObject *FMetaObject = nullptr;
    TCreateFunc FCreate = nullptr;
};

// ---- Business interfaces ----------------------------------------------------------------

// IDs and the look-ups by ID. IDs are compared as decimal texts, exactly ("05" is no ID).
class IQsItemID
{
public:
    virtual void SetID(quint32 Value) = 0;
    virtual QString GetID() const = 0;
    virtual QString GetIDPath() const = 0;
    virtual void AssignNewID() = 0;
    virtual TObject *FindByIDPath(const QString &Path) = 0;
    virtual TObject *FindChildByID(const QString &ID) = 0;
    virtual TObject *FindByID(const QString &ID) = 0;

protected:
    ~IQsItemID() = default;
};

class IQsBaseItem : public IBaseItem
{
public:
    // Adds to List the items of class ClassName (any case) found from here down; a
    // collected item's own children are not looked at. True when anything was added.
    virtual bool CollectByClassName(const QString &ClassName, QList<TObject *> &List) = 0;

protected:
    ~IQsBaseItem() = default;
};

// The directions of a change notice.
enum TQsNotifyDirection : quint8 { ndUp = 0, ndDown = 1 };

class IQsChangeNotify
{
public:
    // Up passes the notice to the owner, down to the children; an implementation first
    // clears its own calculated state, which ends the recursion.
    virtual void NotifyChange(TObject *Sender, quint8 Direction) = 0;

protected:
    ~IQsChangeNotify() = default;
};

class IQsCalculable
{
public:
    virtual bool GetCalculated() const = 0;
    // Callers judge success by GetCalculated afterwards.
    virtual int Calculate() = 0;

protected:
    ~IQsCalculable() = default;
};

// Answers of SaxStartElement: anything but these two stops the parse.
enum TQsSaxAnswer : int { saOk = 0, saUnknownTag = 1, saStop = -1 };
// The Action of SaxEndElement.
enum TQsSaxEndAction : int { eaKeep = 0, eaPop = 1, eaPopFree = 2 };

// The reading side of the SAX protocol (unQsSAXHandler). A parent that meets the start
// tag of a child it knows creates the child, adds it to itself, calls the child's
// SaxStartElement with an empty TagName (meaning: read your own attributes) and answers
// it as Child, which the handler then pushes. Every object answers eaPop at its own end
// tag.
class IQsSaxReadable
{
public:
    virtual int SaxStartElement(const QString &TagName, const TSaxAttributes &Attributes,
                                TObject *&Child) = 0;
    virtual int SaxEndElement(const QString &TagName, int &Action) = 0;
    // TagName is the innermost open element. Most classes have no element text.
    virtual int SaxCharacters(const QString &TagName, const QString &Text)
    {
        Q_UNUSED(TagName);
        Q_UNUSED(Text);
        return 0;
    }

protected:
    ~IQsSaxReadable() = default;
};

// The writing side. The caller writes "<" and the element name; SaveToStream writes the
// attributes (each as ` NAME="value"`, through unQsXmlFunc's writers), ">" and the
// children; the caller writes the end tag. An empty item list is written as its element
// holding one blank child element.
// Few classes have the stream and document forms; those that do not answer 0.
class IQsXmlStorable : public IQsSaxReadable
{
public:
    virtual int SaveToStream(QIODevice *Stream) = 0;
    virtual int ReadFromStream(QIODevice *Stream) { Q_UNUSED(Stream); return 0; }
    virtual int ReadFromXMLNode(const QDomElement &Node) { Q_UNUSED(Node); return 0; }
    virtual int SaveToXMLNode(QDomElement Node) { Q_UNUSED(Node); return 0; }
    virtual int ReadFromXMLSysNode(const QDomElement &Node) { Q_UNUSED(Node); return 0; }
    virtual int SaveToXMLSysNode(QDomElement Node) { Q_UNUSED(Node); return 0; }

protected:
    ~IQsXmlStorable() = default;
};

// ---- What an item asks of its root (the project) ----------------------------------------

class IQsProjectServices
{
public:
    virtual void SetModified(bool Value) = 0;
    // True while a project file is being read: attached items then keep the IDs of the file.
    virtual bool IsLoading() const = 0;
    // -1 when the item is already pooled, else its index in the calculation pool.
    virtual int AddToCalcPool(TObject *Item) = 0;
    // The value behind Symbol changed: every item that uses it becomes uncalculated.
    virtual void InvalidateCalculation(const QString &Symbol) = 0;
    virtual QString GetFileVersion() const = 0;
    virtual void NotifyObservers() = 0;
    virtual int RegisterSymbol(TObject *Item) = 0;
    virtual int UnregisterSymbol(TObject *Item) = 0;

protected:
    ~IQsProjectServices() = default;
};

class IQsIDSource
{
public:
    // The next ID of the project's generator; 0 when the generator is exhausted.
    virtual quint32 NewID() = 0;
    // An ID that came from elsewhere (a file) is now in use; later NewIDs lie above it.
    virtual void NoteUsedID(quint32 ID) = 0;

protected:
    ~IQsIDSource() = default;
};

class IQsPrecisionSource
{
public:
    // Rounding digits for one field of Item by the project's precision rules (-2: hundredths).
    virtual int GetDigits(TObject *Item, const QString &FieldName) = 0;

protected:
    ~IQsPrecisionSource() = default;
};

// ---- The business item base -------------------------------------------------------------

// Rounding digits answered when no precision rule applies.
inline constexpr int QsNoDigitsRule = -2;

// A business item: a 32-bit ID unique within its project (0 = not assigned), an owner (a
// business item, a list or the project; not owned), code, name, display code and the tree
// flags. Children, where a class has them, are reached through its IList.
//
// Properties are published by Q_PROPERTY; a derived class declares Q_GADGET and
// QS_GADGET_META and its own properties come after these.
class TQsBaseItem : public TObject,
                    public IInterfaceRef,
                    public IQsItemID,
                    public IPropAccess,
                    public IQsBaseItem
{
    Q_GADGET
    QS_GADGET_META
    Q_PROPERTY(QString ID READ GetID)
    Q_PROPERTY(quint32 IDValue READ GetIDValue)
    Q_PROPERTY(QString IDPath READ GetIDPath)
    Q_PROPERTY(QString Code READ GetCode WRITE SetCode)
    Q_PROPERTY(QString Name READ GetName WRITE SetName)
    Q_PROPERTY(bool Selected READ GetSelected WRITE SetSelected)
    Q_PROPERTY(int Tag READ GetTag WRITE SetTag)
    Q_PROPERTY(bool Expanded READ GetExpanded)
    Q_PROPERTY(QString DispCode READ GetDispCode WRITE SetDispCode)

public:
    // Runs the base InitID (ID 0). A class whose InitID does more (the project takes its
    // first ID) calls its own InitID from its constructor: a base constructor cannot reach
    // an override.
    TQsBaseItem();
    TQsBaseItem(const TQsBaseItem &) = delete;
    TQsBaseItem &operator=(const TQsBaseItem &) = delete;
    ~TQsBaseItem() override;

    virtual void InitID();
    virtual QString GetCode() const;
    virtual void SetCode(const QString &Value);
    virtual QString GetName() const;
    virtual void SetName(const QString &Value);
    virtual QString GetDispCode() const;
    virtual void SetDispCode(const QString &Value);
    // Rounding digits for one field of the item by its project's rules; QsNoDigitsRule
    // outside a project.
    virtual int GetDigits(const QString &FieldName) const;
    quint32 GetIDValue() const { return FID; }

    // IQsItemID. SetID also tells the root's IQsIDSource that the ID is in use, so that a
    // project read from a file never hands it out again.
    void SetID(quint32 Value) override;
    QString GetID() const override;
    // The owner's path, a full stop and the ID ("1.5.17"); the ID alone at the top.
    QString GetIDPath() const override;
    // ID 0, then outside loading the next ID of the root's generator; raises "ID溢出！"
    // when the generator is exhausted (the ID stays 0).
    void AssignNewID() override;
    TObject *FindByIDPath(const QString &Path) override;
    TObject *FindChildByID(const QString &ID) override;
    TObject *FindByID(const QString &ID) override;

    // Asked by a parent list around inserting and deleting; Sender must be the owner.
    virtual void CheckInsertSender(TObject *Sender, int Index);
    virtual void AfterInsert(TObject *Sender, int Index);
    virtual void CheckDeleteSender(TObject *Sender);

    // Gives an ID to an item that has none, also while loading (older files, pasted
    // items); "ID溢出！" when the generator is exhausted. Containers extend it to their
    // children.
    virtual void EnsureID();

    // Same Code and Name (case-sensitive), the comparison IsSame answers.
    virtual bool Equals(const TObject *Other) const;

    // IInterfaceRef
    TObject *GetObject() override;

    // IBaseItem. Assign copies Code, Name and Selected of another TQsBaseItem.
    void Assign(const TObject *Source) override;
    bool IsSame(const TObject *Item) const override;
    // The topmost owner, climbing through IBaseItem; an owner that does not answer it is
    // the root.
    TObject *GetRoot() override;
    // Stores the owner (not owned), then AssignNewID.
    void SetOwner(TObject *Item) override;
    TObject *GetOwner() const override;
    int GetLayer() const override;
    bool GetExpanded() const override;
    void Expand(bool Recurse) override;
    void Collapse(bool Recurse) override;
    bool HasChildren() const override;
    bool GetSelected() const override;
    void SetSelected(bool Value) override;
    int GetTag() const override;
    void SetTag(int Value) override;

    // IQsBaseItem
    bool CollectByClassName(const QString &ClassName, QList<TObject *> &List) override;

    // IPropAccess over the published properties. Never raises: a value that does not
    // convert answers 1. A successful write marks the project modified.
    void GetPropInfo(const QString &Name, TPropDesc &Info) const override;
    bool HasProperty(const QString &Name) const override;
    int GetPropertyList(TEPropertyList &List) const override;
    int GetPropValue(const QString &Name, QVariant &Value) const override;
    int GetPropEditValue(const QString &Name, QVariant &Value) const override;
    int SetPropValue(const QString &Name, const QVariant &Value) override;

    // The children offered through IList that answer Intf, in list order.
    template <class Intf>
    std::vector<Intf *> ChildrenAs() const;

    // The services of the root of the tree (null when the root offers none). Rows ask for
    // them on every calculation, so a root that is a business item answers through the
    // virtual As... functions below (the project answers itself directly) and only a root
    // of another kind costs a dynamic_cast.
    IQsProjectServices *RootProjectServices() const;
    IQsIDSource *RootIDSource() const;
    IQsPrecisionSource *RootPrecisionSource() const;
    IQsSymbolUses *RootSymbolUses() const;
    TQsProject *RootProject() const;

    // What this item answers when it is the root of a tree: by default whatever it
    // implements; the project overrides these.
    virtual IQsProjectServices *AsProjectServices();
    virtual IQsIDSource *AsIDSource();
    virtual IQsPrecisionSource *AsPrecisionSource();
    virtual IQsSymbolUses *AsSymbolUses();
    virtual TQsProject *AsProject() { return nullptr; }
    // The item as the receiver of change notices; the lists of a project answer directly.
    virtual IQsChangeNotify *AsChangeNotify();

    // The owner when it is a business item, without a cast.
    TQsBaseItem *OwnerItem() const { return FOwnerItem; }

protected:
    // The root reached from here, as GetRoot climbs.
    TObject *RootObject() const;
    // The root when every owner up to it is a business item; otherwise null, and Root is
    // the root found the general way.
    TQsBaseItem *RootItem(TObject *&Root) const;

private:
    // Takes the next ID of the root's generator when the root is a project (one that
    // answers IQsProjectServices and IQsIDSource), unless it is loading and
    // OutsideLoadingOnly is set; "ID溢出！" when the generator is exhausted.
    void TakeIDFromRoot(bool OutsideLoadingOnly);

    quint32 FID = 0;
    TObject *FOwner = nullptr;
    // FOwner as a business item, kept at SetOwner so that climbing to the root costs no
    // casts; null when the owner is of another kind.
    TQsBaseItem *FOwnerItem = nullptr;
    QString FCode;
    QString FName;
    bool FExpanded = true;
    bool FSelected = false;
    int FTag = 0;
};

template <class Intf>
std::vector<Intf *> TQsBaseItem::ChildrenAs() const
{
    std::vector<Intf *> result;
    const auto *list = dynamic_cast<const IList *>(this);
    if (!list)
        return result;
    const int count = list->Count();
    result.reserve(size_t(count));
    for (int i = 0; i < count; ++i)
        if (auto *child = dynamic_cast<Intf *>(list->GetItem(i)))
            result.push_back(child);
    return result;
}

// ---- Look-up by ID in one walk ----------------------------------------------------------

// A map from ID to item built by one walk over a tree (each item, then its TQsBaseItem
// children through IList, depth first in list order), for resolving many ID-path links at
// once, such as after a project is read. It is a snapshot: rebuild it after the tree
// changes. Where a damaged file repeats an ID, the first item of the walk is the one found
// by ID, as FindByID finds it.
class TQsIDIndex
{
public:
    // Clear also forgets what ExpectPath asked for.
    void Clear();
    // Clear, then AddTree(Root).
    void Build(TQsBaseItem *Root);
    // Adds Item and everything below it; a root whose parts are not in its IList (the
    // project) adds each part's tree.
    void AddTree(TQsBaseItem *Item);
    // Says that Path will be looked up: once asked, AddTree keeps only the items whose ID
    // ends such a path (the walk is the same), so an index made to link a few thousand
    // entries does not hold every row of the project. Ask before AddTree.
    void ExpectPath(QStringView Path);
    int Count() const { return int(FFirst.size()); }

    TQsBaseItem *FindByID(const QString &ID) const;
    // The item whose own ID path is Path.
    TQsBaseItem *FindByIDPath(const QString &Path) const;
    // The item that Rest, an ID path without the top's own first segment, names below the
    // top of its tree: Rest's last segment is the item's ID, the one before its owner's, and
    // so on, and the first one that of an item right below the top (an owner without an
    // owner). This is how the project finds the items of its stored links. Null when no
    // indexed item stands there.
    TQsBaseItem *FindBelowTop(QStringView Rest) const;

private:
    QHash<quint32, TQsBaseItem *> FFirst;
    // Items that repeat an ID already in FFirst, in walk order.
    QHash<quint32, QList<TQsBaseItem *>> FRepeated;
    // The IDs ExpectPath named; every ID while it was never asked.
    QSet<quint32> FExpected;
    bool FOnlyExpected = false;
};

// Reads the first segment of an ID path (up to its first full stop) as an ID, exactly as
// the look-ups compare IDs; Rest is what follows the full stop, null when there is none.
// False when the segment is no ID text ("05", "", "x").
bool SplitIDPath(QStringView Path, quint32 &ID, QStringView &Rest);

// ---- Text routines ----------------------------------------------------------------------

// The local date and time as "yyyyMMddhhmmss", the milliseconds as 3 upper-case hex
// digits, then a random number 0..998 as 3 digits: 20 characters (auto-save file names).
QString MakeTimeStamp();
QString MakeTimeStamp(const QDateTime &At, int RandomPart);

// Font styles as bits: 1 bold, 2 italic.
int StrToFontStyle(const QString &S);
// "[]", "[fsBold]", "[fsItalic]", "[fsBold,fsItalic]"; empty for any other value.
QString FontStyleToStr(int Style);
int ChsStyleNameToStyle(const QString &S);
// "常规", "粗体", "斜体", "粗斜体"; empty for any other value.
QString StyleToChsStyleName(int Style);

// Display form of an expression: + - * / become ＋ － × ÷; and back.
QString ExprSignsToFullWidth(const QString &S);
QString ExprSignsToHalfWidth(const QString &S);
// The same for one character; any other character is answered as it is.
QChar ExprSignToFullWidth(QChar C);
QChar ExprSignToHalfWidth(QChar C);

// The annotation brackets of the calculation book's screen form: "{", "｛" and "［" open an
// annotation, "}", "｝" and "］" close it. One rule for the shown text and for the caret's
// byte positions, so the two agree inside every bracket kind.
bool IsAnnotationOpen(QChar C);
bool IsAnnotationClose(QChar C);
// The screen form of an expression: its operator signs full-width outside annotations and
// ASCII inside them ("2*3{a+b}" is shown "2×3{a+b}"). The opening bracket counts as inside,
// the closing one as outside.
QString ToDisplaySigns(const QString &S);
