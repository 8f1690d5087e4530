/*
 * Holds small tables as a tree (a file of record sets, each with its fields and records) and
 * stores them in two forms. In the document form the caption, table names and field names become
 * element and attribute names, which is why they are checked as XML names. In the stream form the
 * tags are fixed and the names are attribute values; it is read back from SAX events, where an
 * empty TagName tells an object to read its own attributes. A record knows its values by position
 * alone, so they mean something just as long as the order of the set's fields holds.
 */
#include "unQsStbFile.h"

#include "unCommaText.h"
#include "unGbkCodec.h"
#include "unQsError.h"
#include "unQsRuleBranch.h"
#include "unQsSAXHandler.h"
#include "unQsXmlDocFile.h"
#include "unQsXmlElement.h"
#include "unQsXmlFunc.h"
#include "unSafeWrite.h"

#include <QFileInfo>
#include <QVariant>

#include <algorithm>

namespace {

// White space alone counts as no value when a record is judged blank or incomplete, and when a
// required field is set.
bool IsBlankText(const QString &Text)
{
    return Text.trimmed().isEmpty();
}

// The name classes of XML 1.0 (fifth edition), without the colon, which a namespace-aware
// reader would take for a prefix.
bool IsNameStartChar(char32_t C)
{
    // A Chinese character such as U+4E00 falls in 0x3001 to 0xD7FF and may start a name. The gaps
    // at 0xD7 and 0xF7 leave out the multiplication and division signs.
    return (C >= U'A' && C <= U'Z') || (C >= U'a' && C <= U'z') || C == U'_' || (C >= 0xC0 && C <= 0xD6) ||
           (C >= 0xD8 && C <= 0xF6) || (C >= 0xF8 && C <= 0x2FF) || (C >= 0x370 && C <= 0x37D) ||
           (C >= 0x37F && C <= 0x1FFF) || (C >= 0x200C && C <= 0x200D) || (C >= 0x2070 && C <= 0x218F) ||
           (C >= 0x2C00 && C <= 0x2FEF) || (C >= 0x3001 && C <= 0xD7FF) || (C >= 0xF900 && C <= 0xFDCF) ||
           (C >= 0xFDF0 && C <= 0xFFFD) || (C >= 0x10000 && C <= 0xEFFFF);
}

// Digits, hyphen and full stop may follow but not lead: "A2" is a name, "2A" is not.
bool IsNameChar(char32_t C)
{
    return IsNameStartChar(C) || C == U'-' || C == U'.' || (C >= U'0' && C <= U'9') || C == 0xB7 ||
           (C >= 0x300 && C <= 0x36F) || (C >= 0x203F && C <= 0x2040);
}

// Kind names the object in the message: "字段名", "数据表名", "表文件标题".
void CheckStbName(const QString &Kind, const QString &Name)
{
    // An empty name passes, so an object can exist before it is named; CheckWritable and
    // SaveToFile refuse it when the document form is saved.
    if (!Name.isEmpty() && !IsValidStbName(Name))
        throw EQsError(QStringLiteral("%1“%2”不合法：名称须以字母、汉字或下划线开头，"
                                      "只能由字母、汉字、数字、下划线、连字符和句点组成")
                           .arg(Kind, Name));
}

QString MissingListText(const QString &RecordSetName, QStringView ListName)
{
    return QStringLiteral("数据表“%1”缺少“%2”元素").arg(RecordSetName, ListName);
}

QDomElement ChildElement(const QDomElement &Node, QStringView Name)
{
    // A null node, or one that is no element, becomes a null element, which callers test with
    // isNull.
    QDomNode child;
    FindXmlChildNode(Node, Name.toString(), child);
    return child.toElement();
}

// The document writer puts every character of a value into the file as it is, and a
// character XML 1.0 cannot hold would make the whole file unreadable: such characters are
// left out, and NUL becomes a blank, as in the stream form.
QString XmlStorableText(const QString &Text)
{
    QString result;
    result.reserve(Text.size());
    // A surrogate pair is copied whole and i steps over its second half, while a lone half matches
    // no branch and is dropped. "A", 0x01, "B" comes out as "AB".
    for (qsizetype i = 0; i < Text.size(); ++i) {
        const QChar c = Text.at(i);
        const char16_t u = c.unicode();
        if (u == 0)
            result += QLatin1Char(' ');
        else if (c.isHighSurrogate() && i + 1 < Text.size() && Text.at(i + 1).isLowSurrogate())
            result += QStringView(Text).mid(i++, 2);
        else if ((u >= 0x20 || u == u'\t' || u == u'\n' || u == u'\r') && !c.isSurrogate() && u != 0xFFFE &&
                 u != 0xFFFF)
            result += c;
    }
    return result;
}

// A file "exists and is read-only" when this user cannot write it or its owner's write
// permission is off (the way a file is marked read-only here; the owner check also holds
// for a user whom the system lets write anything).
// A list of the tables takes in only children of its own kind.
template <class TChild>
int AddChildOfKind(TBaseItem *List, TObject *Item)
{
    // The call names TBaseItem because a virtual one would return to the Add override that led
    // here and recurse without end. An item of another kind gives -1 and stays with the caller.
    return dynamic_cast<TChild *>(Item) ? List->TBaseItem::Add(Item) : -1;
}

template <class TChild>
void InsertChildOfKind(TBaseItem *List, int Index, TObject *Item)
{
    // There is no result to report through: an item of another kind is passed over silently and is
    // still the caller's.
    if (dynamic_cast<TChild *>(Item))
        List->TBaseItem::Insert(Index, Item);
}

// Target's children become copies of Source's. The copies are taken over as they stand:
// the originals passed their checks where they are.
template <class TChild, class TOwner>
void CopyChildren(TOwner *Target, const TOwner *Source)
{
    // Target and Source must differ, or Clear would empty what is to be copied; both Assign
    // methods that use this return early for themselves.
    Target->Clear();
    for (int i = 0; i < Source->Count(); ++i) {
        auto *child = new TChild(Target);
        // The child joins while it is still blank and is filled afterwards, so a check of its
        // values on joining finds nothing to refuse.
        Target->TBaseItem::Add(child);
        child->Assign(Source->GetItem(i));
    }
}

} // namespace

bool IsValidStbName(const QString &Name)
{
    // The name must also be expressible in GBK, not just be a legal XML name.
    if (Name.isEmpty() || !IsGbkText(Name))
        return false;
    // Whole code points are tested, since the ranges above 0xFFFF could not be matched against
    // single UTF-16 units.
    const QList<uint> chars = Name.toUcs4();
    if (!IsNameStartChar(chars.first()))
        return false;
    return std::all_of(chars.begin() + 1, chars.end(), [](uint C) { return IsNameChar(C); });
}

// ---- TQsStbField ------------------------------------------------------------------------

TQsStbField::TQsStbField(TQsStbRecordSet *Owner)
{
    SetOwner(Owner);
}

void TQsStbField::SetName(const QString &Value)
{
    // Checked before the assignment, so a refused name leaves the old one in place.
    CheckStbName(QStringLiteral("字段名"), Value);
    FName = Value;
}

void TQsStbField::Assign(const TObject *Source)
{
    const auto *source = dynamic_cast<const TQsStbField *>(Source);
    if (!source || source == this)
        return;
    // Copied past the setter's check, as the source's name went through it already. A source of
    // another class changes nothing.
    FName = source->FName;
    FUnique = source->FUnique;
    FNull = source->FNull;
}

bool TQsStbField::IsSame(const TObject *Item) const
{
    // Fields are not compared at all: even a field asked about itself answers false.
    Q_UNUSED(Item);
    return false;
}

int TQsStbField::SaveToStream(QIODevice *Stream)
{
    // Writes the attributes and the closing bracket of a start tag that the caller must have
    // opened.
    WriteStep(this, u": Write Attribute Error!", [&] {
        WriteXmlAttrText(Stream, QsStbXml::FieldNameAttr, FName);
        WriteXmlAttrBool(Stream, QsStbXml::UniqueAttr, FUnique);
        WriteXmlAttrBool(Stream, QsStbXml::NullAttr, FNull);
        WriteXmlText(Stream, u">");
    });
    return 0;
}

int TQsStbField::ReadFromXMLNode(const QDomElement &Node)
{
    QString name;
    GetXmlAttrText(Node, QsStbXml::Name.toString(), name);
    // A field without a name could hold no value in the file form: the file is damaged.
    if (name.isEmpty())
        throw EQsError(QStringLiteral("字段缺少名称（属性“%1”）").arg(QsStbXml::Name));
    // Goes through the setter because the name must serve as an attribute name for every record of
    // the table; an illegal one raises here.
    SetName(name);
    GetXmlAttrBool(Node, QsStbXml::Unique.toString(), FUnique);
    GetXmlAttrBool(Node, QsStbXml::Null.toString(), FNull);
    return 0;
}

int TQsStbField::SaveToXMLNode(QDomElement Parent)
{
    QDomElement node = Parent.ownerDocument().createElement(QsStbXml::FieldItem.toString());
    SetXmlAttrText(node, QsStbXml::Name.toString(), FName);
    SetXmlAttrBool(node, QsStbXml::Unique.toString(), FUnique);
    SetXmlAttrBool(node, QsStbXml::Null.toString(), FNull);
    Parent.appendChild(node);
    return 0;
}

int TQsStbField::SaxStartElement(const QString &TagName, const TSaxAttributes &Attributes,
                                 TObject *&Child)
{
    Child = nullptr;
    // A named tag is accepted without a child, so the handler goes on sending events to this field
    // and gives no warning.
    if (!TagName.isEmpty())
        return saOk;
    // SaxAttrText raises when an attribute is missing, which ends the load, so all three must be
    // present.
    SetName(SaxAttrText(Attributes, QsStbXml::FieldNameAttr));
    FNull = IsTrueText(SaxAttrText(Attributes, QsStbXml::NullAttr));
    FUnique = IsTrueText(SaxAttrText(Attributes, QsStbXml::UniqueAttr));
    return saOk;
}

int TQsStbField::SaxEndElement(const QString &TagName, int &Action)
{
    // Popped but not freed: the field belongs to the record set that made it.
    if (IsTag(TagName, QsStbXml::FieldTag))
        Action = eaPop;
    return 0;
}

// ---- TQsStbRecord -----------------------------------------------------------------------

TQsStbRecord::TQsStbRecord(TQsStbRecordSet *RecordSet)
{
    SetOwner(RecordSet);
    // One empty value per field known now, to keep positions aligned. While a stream is read the
    // set may have no fields yet, and the list then starts empty.
    if (RecordSet)
        for (int i = 0; i < RecordSet->FieldCount(); ++i)
            FValues << QString();
}

TQsStbRecord::~TQsStbRecord() = default;

TQsStbRecordSet *TQsStbRecord::RecordSet() const
{
    // Null for a record without an owner or with one of another class; the methods here test for
    // that before they use the set.
    return dynamic_cast<TQsStbRecordSet *>(GetOwner());
}

QString TQsStbRecord::GetValue(int Index) const
{
    // A position without a value reads as an empty string, so a record shorter than the field list
    // needs no special care from callers.
    return Index >= 0 && Index < FValues.size() ? FValues.at(Index) : QString();
}

void TQsStbRecord::SetValue(int Index, const QString &Text)
{
    if (Index < 0)
        return;
    // A short list grows up to Index, but no further than the set has fields. With 4 fields and 1
    // value, SetValue(3, "x") first adds three empty values and then fills the last; SetValue(4,
    // "x") does nothing.
    if (Index >= FValues.size()) {
        const TQsStbRecordSet *set = RecordSet();
        if (!set || Index >= set->FieldCount())
            return;
        while (FValues.size() <= Index)
            FValues << QString();
    }
    FValues[Index] = Text;
}

void TQsStbRecord::SetValues(const QStringList &Values)
{
    // Taken as given, whatever the length: nothing is padded, cut or checked for uniqueness here.
    FValues = Values;
}

bool TQsStbRecord::IsBlank() const
{
    // A record with no values at all is blank too, since all_of holds for an empty list.
    return std::all_of(FValues.begin(), FValues.end(), IsBlankText);
}

bool TQsStbRecord::IsComplete() const
{
    const TQsStbRecordSet *set = RecordSet();
    if (!set)
        return true;
    // A field whose Null flag is off needs a value. GetValue makes a missing value count as blank,
    // so a short record fails here as well.
    for (int i = 0; i < set->FieldCount(); ++i)
        if (!set->GetField(i)->GetNull() && IsBlankText(GetValue(i)))
            return false;
    return true;
}

void TQsStbRecord::Assign(const TObject *Source)
{
    if (Source == this)
        return;
    TBaseItem::Assign(Source);
    // Values are copied by position without a look at either field list, so both sets should have
    // the same fields in the same order.
    if (const auto *source = dynamic_cast<const TQsStbRecord *>(Source))
        FValues = source->FValues;
}

bool TQsStbRecord::IsSame(const TObject *Item) const
{
    // Two records with equal values are still not the same; repeats are looked for field by field
    // in CheckInsertSender.
    Q_UNUSED(Item);
    return false;
}

void TQsStbRecord::CheckInsertSender(TObject *Sender, int Index)
{
    TBaseItem::CheckInsertSender(Sender, Index);
    const TQsStbRecordSet *set = RecordSet();
    if (!set)
        return;
    // Only fields marked unique are compared, and blank values may repeat. With "A1" already in
    // such a field, a second record holding "A1" is refused, and the message names the field and
    // the value.
    for (int i = 0; i < set->FieldCount(); ++i) {
        const TQsStbField *field = set->GetField(i);
        const QString value = GetValue(i);
        if (field->GetUnique() && !IsBlankText(value) && set->HasValue(i, value, this))
            throw EQsError(QStringLiteral("字段“%1”的值“%2”已存在，不能重复").arg(field->GetName(), value));
    }
}

int TQsStbRecord::GetPropValue(const QString &Name, QVariant &Value) const
{
    // Cleared first, so an unknown field name yields an empty string along with the -1.
    Value = QString();
    const TQsStbRecordSet *set = RecordSet();
    const int index = set ? set->IndexOfField(Name) : -1;
    if (index < 0)
        return -1;
    Value = GetValue(index);
    return 0;
}

int TQsStbRecord::SetPropValue(const QString &Name, const QVariant &Value)
{
    const TQsStbRecordSet *set = RecordSet();
    const int index = set ? set->IndexOfField(Name) : -1;
    if (index < 0)
        return -1;
    const QString text = Value.toString();
    const TQsStbField *field = set->GetField(index);
    // Passing this record as the exception lets a value be set again to what it already is.
    // Refusals here and below return -1 and leave the old value; SetValue itself makes no such
    // checks.
    if (field->GetUnique() && set->HasValue(index, text, this))
        return -1;
    if (!field->GetNull() && IsBlankText(text))
        return -1;
    SetValue(index, text);
    return 0;
}

int TQsStbRecord::SaveToStream(QIODevice *Stream)
{
    WriteStep(this, u": Write Attribute Error!", [&] {
        // All values go into one attribute in field order, without their names; SaxStartElement
        // splits them again with CommaTextToList.
        WriteXmlAttrText(Stream, QsStbXml::ValuesAttr, ListToCommaText(FValues));
        WriteXmlText(Stream, u">");
    });
    return 0;
}

int TQsStbRecord::ReadFromXMLNode(const QDomElement &Node)
{
    // Rebuilt to one value per field, so the set's fields must be in place first. An attribute
    // that is absent gives an empty value, and one that matches no field is dropped.
    FValues.clear();
    const TQsStbRecordSet *set = RecordSet();
    const int count = set ? set->FieldCount() : 0;
    for (int i = 0; i < count; ++i)
        FValues << Node.attribute(set->GetField(i)->GetName());
    return 0;
}

int TQsStbRecord::SaveToXMLNode(QDomElement Parent)
{
    QDomElement node = Parent.ownerDocument().createElement(QsStbXml::DataItem.toString());
    const TQsStbRecordSet *set = RecordSet();
    // A value needs a field to name its attribute, and a field without a value gets none. With 3
    // fields and 2 values two attributes are written, and the third field reads back empty.
    const int count = set ? std::min(set->FieldCount(), ValueCount()) : 0;
    for (int i = 0; i < count; ++i)
        SetXmlAttrText(node, set->GetField(i)->GetName(), XmlStorableText(FValues.at(i)));
    Parent.appendChild(node);
    return 0;
}

int TQsStbRecord::SaxStartElement(const QString &TagName, const TSaxAttributes &Attributes,
                                  TObject *&Child)
{
    Child = nullptr;
    // The list is kept as stored, with no padding to the number of fields, which may not have been
    // read yet.
    if (TagName.isEmpty())
        FValues = CommaTextToList(SaxAttrText(Attributes, QsStbXml::ValuesAttr));
    return saOk;
}

int TQsStbRecord::SaxEndElement(const QString &TagName, int &Action)
{
    if (IsTag(TagName, QsStbXml::RecordTag))
        Action = eaPop;
    return 0;
}

// ---- TQsStbRecordSet --------------------------------------------------------------------

TQsStbRecordSet::TQsStbRecordSet(TQsStbFile *Owner)
{
    SetOwner(Owner);
}

TQsStbRecordSet::~TQsStbRecordSet() = default;

void TQsStbRecordSet::SetName(const QString &Value)
{
    // The name becomes the tag of the table's element in the document form, so it has to be a
    // legal one.
    CheckStbName(QStringLiteral("数据表名"), Value);
    FName = Value;
}

TQsStbField *TQsStbRecordSet::GetField(int Index) const
{
    return Index >= 0 && Index < FieldCount() ? FFields[size_t(Index)].get() : nullptr;
}

TQsStbField *TQsStbRecordSet::FindField(const QString &Name) const
{
    // An unknown name gives index -1, which GetField answers with null.
    return GetField(IndexOfField(Name));
}

int TQsStbRecordSet::IndexOfField(const QString &Name) const
{
    // The first match counts if names repeat; AddField does not look for duplicates.
    for (int i = 0; i < FieldCount(); ++i)
        if (SameText(FFields[size_t(i)]->GetName(), Name))
            return i;
    return -1;
}

TQsStbField *TQsStbRecordSet::AddField(const QString &Name, bool Unique, bool Null)
{
    // The field is complete before it enters the list, so a refused name leaves the set unchanged.
    // Existing records are not extended: they read as empty in the new field until SetValue grows
    // them. The returned pointer remains the set's property.
    auto field = std::make_unique<TQsStbField>(this);
    field->SetName(Name);
    field->SetUnique(Unique);
    field->SetNull(Null);
    FFields.push_back(std::move(field));
    return FFields.back().get();
}

void TQsStbRecordSet::ClearFields()
{
    // Frees the fields, so pointers obtained from GetField or AddField end here. Records keep
    // their values, now without names.
    FFields.clear();
}

TQsStbRecord *TQsStbRecordSet::GetRecord(int Index) const
{
    return dynamic_cast<TQsStbRecord *>(GetItem(Index));
}

int TQsStbRecordSet::IndexOfRecord(const TQsStbRecord *Record) const
{
    return IndexOf(Record);
}

TQsStbRecord *TQsStbRecordSet::AddRecord(const QStringList &Values)
{
    auto record = std::make_unique<TQsStbRecord>(this);
    QStringList values = Values;
    // Short lists are filled up, longer ones are not cut: with 3 fields, {"a"} becomes {"a", "",
    // ""}.
    while (values.size() < FieldCount())
        values << QString();
    // Values go in before Add, so that the check for repeated values sees them. The unique_ptr
    // still owns the record during Add and frees it if that raises.
    record->SetValues(values);
    Add(record.get());
    return record.release();
}

void TQsStbRecordSet::RemoveIncompleteRecords()
{
    for (int i = 0; i < RecordCount();) {
        const TQsStbRecord *record = GetRecord(i);
        // Both tests are needed, because a blank record is complete when every field may be null.
        // After a deletion the next record moves to position i, so i advances only past a record
        // that is kept.
        if (record->IsBlank() || !record->IsComplete())
            Delete(i);
        else
            ++i;
    }
}

// Except is the record being checked, which must not collide with itself; null compares against
// every record.
bool TQsStbRecordSet::HasValue(int FieldIndex, const QString &Text, const TQsStbRecord *Except) const
{
    for (int i = 0; i < RecordCount(); ++i) {
        const TQsStbRecord *record = GetRecord(i);
        if (record != Except && SameText(record->GetValue(FieldIndex), Text))
            return true;
    }
    return false;
}

int TQsStbRecordSet::Add(TObject *Item)
{
    return AddChildOfKind<TQsStbRecord>(this, Item);
}

void TQsStbRecordSet::Insert(int Index, TObject *Item)
{
    InsertChildOfKind<TQsStbRecord>(this, Index, Item);
}

void TQsStbRecordSet::Assign(const TObject *Source)
{
    if (Source == this)
        return;
    TBaseItem::Assign(Source);
    const auto *source = dynamic_cast<const TQsStbRecordSet *>(Source);
    if (!source)
        return;
    FName = source->FName;
    FCaption = source->FCaption;
    FVisible = source->FVisible;
    FInverted = source->FInverted;
    // Fields are replaced before the records are copied, because each new record sizes its value
    // list by the set's field count.
    ClearFields();
    for (const auto &field : source->FFields) {
        FFields.push_back(std::make_unique<TQsStbField>(this));
        FFields.back()->Assign(field.get());
    }
    CopyChildren<TQsStbRecord>(this, source);
}

bool TQsStbRecordSet::IsSame(const TObject *Item) const
{
    Q_UNUSED(Item);
    return false;
}

TQsStbRecord *TQsStbRecordSet::FindKeyRecord(const QString &Key, int &ValueIndex) const
{
    // In an inverted table each record is one property: one column holds its name, another its
    // value. A record with "A" and "5" in those columns makes GetPropValue("A") return "5".
    // Without both columns nothing can be found.
    const int keyIndex = IndexOfField(QsStbXml::PropNameField.toString());
    ValueIndex = IndexOfField(QsStbXml::ValueField.toString());
    if (keyIndex < 0 || ValueIndex < 0)
        return nullptr;
    for (int i = 0; i < RecordCount(); ++i)
        if (SameText(GetRecord(i)->GetValue(keyIndex), Key))
            return GetRecord(i);
    return nullptr;
}

int TQsStbRecordSet::GetPropValue(const QString &Name, QVariant &Value) const
{
    if (!FInverted)
        return TBaseItem::GetPropValue(Name, Value);
    Value = QString();
    int valueIndex = -1;
    const TQsStbRecord *record = FindKeyRecord(Name, valueIndex);
    if (!record)
        return -1;
    Value = record->GetValue(valueIndex);
    return 0;
}

int TQsStbRecordSet::SetPropValue(const QString &Name, const QVariant &Value)
{
    if (!FInverted)
        return TBaseItem::SetPropValue(Name, Value);
    int valueIndex = -1;
    TQsStbRecord *record = FindKeyRecord(Name, valueIndex);
    // An unknown key is refused, not added as a new record.
    if (!record)
        return -1;
    record->SetValue(valueIndex, Value.toString());
    return 0;
}

int TQsStbRecordSet::SaveToStream(QIODevice *Stream)
{
    WriteStep(this, u": Write Attribute Error!", [&] {
        WriteXmlAttrText(Stream, QsStbXml::NameAttr, FName);
        WriteXmlAttrText(Stream, QsStbXml::CaptionAttr, FCaption);
        WriteXmlAttrBool(Stream, QsStbXml::VisibleAttr, FVisible);
        WriteXmlAttrBool(Stream, QsStbXml::InvertedAttr, FInverted);
        WriteXmlText(Stream, u">");
    });
    // Records come before fields, so on reading back they meet a set without fields. This works
    // because the record reader takes values by position; looking up field names there would break
    // it.
    for (int i = 0; i < RecordCount(); ++i)
        WriteChildElement(Stream, this, u": TKtStbRecordSet Write TKtStbRecord Error!", QsStbXml::RecordTag,
                          GetRecord(i));
    for (const auto &field : FFields)
        WriteChildElement(Stream, this, u": TKtStbRecordSet Write TKtStbField Error!", QsStbXml::FieldTag,
                          field.get());
    return 0;
}

int TQsStbRecordSet::ReadFromXMLNode(const QDomElement &Node)
{
    // Everything is read and checked before the set changes, so a damaged node leaves it
    // as it was.
    const QString name = Node.tagName();
    QString caption;
    bool visible = FVisible;
    bool inverted = FInverted;
    QDomElement fieldList;
    QDomElement dataList;
    RuleReadStep(Node, [&] {
        CheckStbName(QStringLiteral("数据表名"), name);
        GetXmlAttrText(Node, QsStbXml::Caption.toString(), caption);
        GetXmlAttrBool(Node, QsStbXml::Visible.toString(), visible);
        GetXmlAttrBool(Node, QsStbXml::Inverted.toString(), inverted);
        fieldList = ChildElement(Node, QsStbXml::FieldList);
        if (fieldList.isNull())
            throw EQsError(MissingListText(name, QsStbXml::FieldList));
        dataList = ChildElement(Node, QsStbXml::DataList);
        if (dataList.isNull())
            throw EQsError(MissingListText(name, QsStbXml::DataList));
    });
    std::vector<std::unique_ptr<TQsStbField>> fields;
    for (QDomElement node = fieldList.firstChildElement(); !node.isNull(); node = node.nextSiblingElement()) {
        fields.push_back(std::make_unique<TQsStbField>(this));
        // Wrapped per field, so the error carries the line of that field's node, not of the
        // table's.
        RuleReadStep(node, [&] { fields.back()->ReadFromXMLNode(node); });
    }

    FName = name;
    FCaption = caption;
    FVisible = visible;
    FInverted = inverted;
    // The old records go before the fields their positions refer to, and the new fields must stand
    // before the loop below, since each record looks up its attributes by their names.
    Clear();
    FFields = std::move(fields);
    // A stored table is read as it stands: its values are filled in after the record has
    // joined the set, so the uniqueness check of new records does not apply.
    for (QDomElement node = dataList.firstChildElement(); !node.isNull(); node = node.nextSiblingElement()) {
        auto *record = new TQsStbRecord(this);
        Add(record);
        record->ReadFromXMLNode(node);
    }
    return 0;
}

int TQsStbRecordSet::SaveToXMLNode(QDomElement Parent)
{
    CheckWritable();
    // This removes the records from the set in memory as well as from the output. It comes after
    // CheckWritable, so a table that is refused loses nothing.
    RemoveIncompleteRecords();
    QDomDocument document = Parent.ownerDocument();
    QDomElement node = document.createElement(FName);
    SetXmlAttrText(node, QsStbXml::Caption.toString(), XmlStorableText(FCaption));
    SetXmlAttrBool(node, QsStbXml::Visible.toString(), FVisible);
    SetXmlAttrBool(node, QsStbXml::Inverted.toString(), FInverted);
    // Both lists are written even when empty, because ReadFromXMLNode rejects a table that lacks
    // either.
    QDomElement fieldList = document.createElement(QsStbXml::FieldList.toString());
    for (const auto &field : FFields)
        field->SaveToXMLNode(fieldList);
    node.appendChild(fieldList);
    QDomElement dataList = document.createElement(QsStbXml::DataList.toString());
    for (int i = 0; i < RecordCount(); ++i)
        GetRecord(i)->SaveToXMLNode(dataList);
    node.appendChild(dataList);
    Parent.appendChild(node);
    return 0;
}

void TQsStbRecordSet::CheckWritable() const
{
    if (FName.isEmpty())
        throw EQsError(QStringLiteral("数据表没有名称，无法保存"));
    // Fields are counted from 1 in the message: index 0 is reported as field 1.
    for (int i = 0; i < FieldCount(); ++i)
        if (GetField(i)->GetName().isEmpty())
            throw EQsError(QStringLiteral("数据表“%1”的第%2个字段没有名称，无法保存").arg(FName, QString::number(i + 1)));
}

int TQsStbRecordSet::SaxStartElement(const QString &TagName, const TSaxAttributes &Attributes,
                                     TObject *&Child)
{
    Child = nullptr;
    if (TagName.isEmpty()) {
        SetName(SaxAttrText(Attributes, QsStbXml::NameAttr));
        FCaption = SaxAttrText(Attributes, QsStbXml::CaptionAttr);
        FVisible = IsTrueText(SaxAttrText(Attributes, QsStbXml::VisibleAttr));
        FInverted = IsTrueText(SaxAttrText(Attributes, QsStbXml::InvertedAttr));
        return saOk;
    }
    // The readers below are called with an empty tag name and then hand back no child, so this
    // pointer just fills the parameter.
    TObject *ignored = nullptr;
    if (IsTag(TagName, QsStbXml::RecordTag)) {
        // Joins the set before its values are read, as a stored record does in the file form.
        auto record = std::make_unique<TQsStbRecord>(this);
        Add(record.get());
        TQsStbRecord *added = record.release();
        try {
            added->SaxStartElement(QString(), Attributes, ignored);
        } catch (...) {
            // Takes the half-read record out of the set again before the failure goes on to stop
            // the load.
            Remove(added);
            throw;
        }
        // The handler stacks the child and sends it the events that follow, up to the end tag that
        // pops it.
        Child = added;
    } else if (IsTag(TagName, QsStbXml::FieldTag)) {
        auto field = std::make_unique<TQsStbField>(this);
        // Unlike a record, a field reads its attributes before it joins; if one is missing, the
        // set has not changed.
        field->SaxStartElement(QString(), Attributes, ignored);
        FFields.push_back(std::move(field));
        Child = FFields.back().get();
    }
    return saOk;
}

int TQsStbRecordSet::SaxEndElement(const QString &TagName, int &Action)
{
    if (IsTag(TagName, QsStbXml::RecordSetTag))
        Action = eaPop;
    return 0;
}

// ---- TQsStbFile -------------------------------------------------------------------------

TQsStbFile::TQsStbFile() = default;

TQsStbFile::~TQsStbFile() = default;

void TQsStbFile::SetCaption(const QString &Value)
{
    // The caption is the tag of the root element in the document form, hence the check as a name.
    CheckStbName(QStringLiteral("表文件标题"), Value);
    FCaption = Value;
}

int TQsStbFile::LoadFromFile(const QString &FileName)
{
    // A missing file is an answer, -1, while one that cannot be read or is damaged raises; in
    // either case the tables held now are kept.
    if (!QFileInfo::exists(FileName))
        return -1;
    QDomDocument document;
    QString error;
    if (!LoadSettingsDocument(FileName, document, error))
        throw EQsError(error);
    // The record sets are read into a file of their own and taken over only when the whole
    // document has been read.
    TQsStbFile staging;
    try {
        staging.ReadDocument(document.documentElement());
    } catch (const EQsError &e) {
        throw EQsError(QStringLiteral("文件“%1”的内容有误：%2").arg(FileName, e.Message()));
    }
    Clear();
    FCaption = staging.FCaption;
    while (staging.Count() > 0) {
        // Extract hands the set over without freeing it. Each pass takes item 0 and shortens the
        // staging list by one, so the order is kept and the loop ends.
        TObject *set = staging.Extract(staging.GetItem(0));
        // The owner must change because staging is destroyed on return. The cast relies on Add
        // taking in nothing but record sets.
        static_cast<TQsStbRecordSet *>(set)->SetOwner(this);
        Add(set);
    }
    // Remembered after a complete load; SaveToFile falls back to it when given no name.
    FFileName = FileName;
    return 0;
}

void TQsStbFile::ReadDocument(const QDomElement &Root)
{
    RuleReadStep(Root, [&] { SetCaption(Root.tagName()); });
    for (QDomElement node = Root.firstChildElement(); !node.isNull(); node = node.nextSiblingElement()) {
        // Read before it is added, so a damaged table is freed by the unique_ptr and does not
        // reach the list.
        auto set = std::make_unique<TQsStbRecordSet>(this);
        set->ReadFromXMLNode(node);
        Add(set.get());
        set.release();
    }
}

int TQsStbFile::SaveToFile(const QString &FileName)
{
    // Saving under another name does not change FFileName, so a later save without a name still
    // goes to the earlier file.
    const QString target = FileName.isEmpty() ? FFileName : FileName;
    if (target.isEmpty() || IsReadOnlyFile(QFileInfo(target)))
        return -1;
    // Checked whole before anything changes: a table the file form cannot hold is not
    // half written, and its incomplete records stay.
    if (FCaption.isEmpty())
        throw EQsError(QStringLiteral("表文件没有标题，无法保存"));
    for (int i = 0; i < RecordSetCount(); ++i)
        GetRecordSet(i)->CheckWritable();

    QDomDocument document = NewSettingsDocument(FCaption);
    QDomElement root = document.documentElement();
    // From here on incomplete records are gone from the tables in memory, whether or not the write
    // below succeeds.
    for (int i = 0; i < RecordSetCount(); ++i)
        GetRecordSet(i)->SaveToXMLNode(root);
    QString error;
    if (!SaveSettingsDocument(target, document, error))
        throw EQsError(QStringLiteral("保存文件“%1”失败：%2").arg(target, error));
    return 0;
}

TQsStbRecordSet *TQsStbFile::GetRecordSet(int Index) const
{
    return dynamic_cast<TQsStbRecordSet *>(GetItem(Index));
}

TQsStbRecordSet *TQsStbFile::FindRecordSet(const QString &Name) const
{
    for (int i = 0; i < RecordSetCount(); ++i)
        if (SameText(GetRecordSet(i)->GetName(), Name))
            return GetRecordSet(i);
    return nullptr;
}

TQsStbRecordSet *TQsStbFile::AddRecordSet(const QString &Name)
{
    auto set = std::make_unique<TQsStbRecordSet>(this);
    // Named before it is added, so an illegal name raises with the file unchanged. Whether the
    // name is already used is not checked; FindRecordSet returns the first match.
    set->SetName(Name);
    Add(set.get());
    return set.release();
}

int TQsStbFile::Add(TObject *Item)
{
    return AddChildOfKind<TQsStbRecordSet>(this, Item);
}

void TQsStbFile::Insert(int Index, TObject *Item)
{
    InsertChildOfKind<TQsStbRecordSet>(this, Index, Item);
}

void TQsStbFile::Assign(const TObject *Source)
{
    if (Source == this)
        return;
    TBaseItem::Assign(Source);
    const auto *source = dynamic_cast<const TQsStbFile *>(Source);
    if (!source)
        return;
    FCaption = source->FCaption;
    // The copy takes the path too, so saving it without a name writes to the source's file.
    FFileName = source->FFileName;
    CopyChildren<TQsStbRecordSet>(this, source);
}

bool TQsStbFile::IsSame(const TObject *Item) const
{
    Q_UNUSED(Item);
    return false;
}

int TQsStbFile::SaveToStream(QIODevice *Stream)
{
    WriteStep(this, u": Write Attribute Error!", [&] {
        WriteXmlAttrText(Stream, QsStbXml::FileNameAttr, FFileName);
        WriteXmlAttrText(Stream, QsStbXml::CaptionAttr, FCaption);
        WriteXmlText(Stream, u">");
    });
    for (int i = 0; i < RecordSetCount(); ++i)
        WriteChildElement(Stream, this, u": TKtStbFile Write TKtStbRecordSet Error!", QsStbXml::RecordSetTag,
                          GetRecordSet(i));
    return 0;
}

int TQsStbFile::SaxStartElement(const QString &TagName, const TSaxAttributes &Attributes,
                                TObject *&Child)
{
    Child = nullptr;
    // Its own element reaches the file with an empty name from a parent, or by name when
    // the file is the root of the document read.
    if (TagName.isEmpty() || IsTag(TagName, QsStbXml::FileTag)) {
        FFileName = SaxAttrText(Attributes, QsStbXml::FileNameAttr);
        SetCaption(SaxAttrText(Attributes, QsStbXml::CaptionAttr));
        return saOk;
    }
    if (IsTag(TagName, QsStbXml::RecordSetTag)) {
        auto set = std::make_unique<TQsStbRecordSet>(this);
        TObject *ignored = nullptr;
        // The set's attributes are read while the unique_ptr holds it, so a missing one frees the
        // set and adds nothing.
        set->SaxStartElement(QString(), Attributes, ignored);
        Add(set.get());
        Child = set.release();
    }
    // Tags of other names are passed over without a child, so elements nested in them are sent to
    // this object too.
    return saOk;
}

int TQsStbFile::SaxEndElement(const QString &TagName, int &Action)
{
    // When the file is the root of the document, this leaves the handler's object stack empty,
    // which is in order because no element follows the root's end tag.
    if (IsTag(TagName, QsStbXml::FileTag))
        Action = eaPop;
    return 0;
}
