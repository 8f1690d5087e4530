#pragma once

// The settings tables: a small table database kept as XML. A file (TQsStbFile) holds
// named record sets; a record set (TQsStbRecordSet) holds its fields (TQsStbField: a name,
// a unique flag, a may-be-blank flag) and its records (TQsStbRecord: one text per field,
// in field order). A record set can serve as a key-value table (Inverted): its records
// are rows of a "PropName" and a "Value" field, and reading a property by name reads the
// value of the row with that key.
//
// Two persistent forms:
// - the file form, a GB2312 XML document read and written whole through the DOM: the
//   root element is named by the file's Caption, each record set is a child element named
//   by its Name with a "FIELD" list of "字段" elements and a "DATA" list of "数据" elements,
//   one attribute per field named by the field;
// - the inline form, written as attributes and child elements into a stream (elements
//   "STBFILE", "STBRECSET", "STBRECORD", "STBFIELD") and read back through SAX events,
//   for a table embedded in another document.
//
// Because record-set and field names become element and attribute names of the file form,
// a name must be a valid XML name (without ":") made of characters GBK can hold; a setter
// refuses any other non-empty name. The empty name of an object not named yet is allowed in
// memory and in the inline form, but the file form refuses to write it.

#include "unBaseItem.h"
#include "unQsBaseItem.h"

#include <QDomElement>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <memory>
#include <vector>

class TQsStbRecordSet;
class TQsStbFile;

namespace QsStbXml {
// The key and value fields of an inverted record set.
inline constexpr QStringView PropNameField = u"PropName";
inline constexpr QStringView ValueField = u"Value";
// The file form.
inline constexpr QStringView Caption = u"CAPTION";
inline constexpr QStringView Visible = u"VISIBLE";
inline constexpr QStringView Inverted = u"INVERTED";
inline constexpr QStringView FieldList = u"FIELD";
inline constexpr QStringView DataList = u"DATA";
inline constexpr QStringView FieldItem = u"字段";
inline constexpr QStringView DataItem = u"数据";
inline constexpr QStringView Name = u"NAME";
inline constexpr QStringView Unique = u"UNIQUE";
inline constexpr QStringView Null = u"NULL";
// The inline form.
inline constexpr QStringView FileTag = u"STBFILE";
inline constexpr QStringView RecordSetTag = u"STBRECSET";
inline constexpr QStringView RecordTag = u"STBRECORD";
inline constexpr QStringView FieldTag = u"STBFIELD";
inline constexpr QStringView FileNameAttr = u"FN";
inline constexpr QStringView CaptionAttr = u"CP";
inline constexpr QStringView NameAttr = u"NM";
inline constexpr QStringView VisibleAttr = u"VS";
inline constexpr QStringView InvertedAttr = u"IV";
inline constexpr QStringView ValuesAttr = u"VL";
inline constexpr QStringView FieldNameAttr = u"FN";
inline constexpr QStringView UniqueAttr = u"UQ";
inline constexpr QStringView NullAttr = u"NL";
} // namespace QsStbXml

// True when Name can stand as an element or attribute name of the file form: an XML name
// without ":" whose every character GBK holds.
bool IsValidStbName(const QString &Name);

// ---- Field ------------------------------------------------------------------------------

class TQsStbField : public TBaseItem, public IQsXmlStorable
{
    Q_GADGET
    QS_GADGET_META

public:
    // Owner is the record set whose field list will hold the field.
    explicit TQsStbField(TQsStbRecordSet *Owner = nullptr);

    QString GetName() const { return FName; }
    // Raises EQsError for a non-empty name that IsValidStbName refuses.
    void SetName(const QString &Value);
    // No two records of the set may hold the same value here (compared ignoring case).
    bool GetUnique() const { return FUnique; }
    void SetUnique(bool Value) { FUnique = Value; }
    // The value may be blank.
    bool GetNull() const { return FNull; }
    void SetNull(bool Value) { FNull = Value; }

    // Copies Name, Unique and Null of another field.
    void Assign(const TObject *Source) override;
    bool IsSame(const TObject *Item) const override;

    // IQsXmlStorable. SaveToXMLNode appends a "字段" element to Parent; ReadFromXMLNode
    // reads one.
    int SaveToStream(QIODevice *Stream) override;
    int ReadFromXMLNode(const QDomElement &Node) override;
    int SaveToXMLNode(QDomElement Parent) override;
    int SaxStartElement(const QString &TagName, const TSaxAttributes &Attributes,
                        TObject *&Child) override;
    int SaxEndElement(const QString &TagName, int &Action) override;

private:
    QString FName;
    bool FUnique = false;
    bool FNull = false;
};

// ---- Record -----------------------------------------------------------------------------

class TQsStbRecord : public TBaseItem, public IQsXmlStorable
{
    Q_GADGET
    QS_GADGET_META

public:
    // A record of RecordSet (its owner, not yet in its list) with one empty value per field.
    explicit TQsStbRecord(TQsStbRecordSet *RecordSet = nullptr);
    ~TQsStbRecord() override;

    TQsStbRecordSet *RecordSet() const;

    // Empty outside the values.
    QString GetValue(int Index) const;
    // Ignored for an index that is neither a value nor a field of the record set (a record
    // read before its set had all its fields grows to the field's position).
    void SetValue(int Index, const QString &Text);
    const QStringList &Values() const { return FValues; }
    // The values as they are given, whatever the fields.
    void SetValues(const QStringList &Values);
    int ValueCount() const { return int(FValues.size()); }

    // Every value is blank (empty after trimming); true without values.
    bool IsBlank() const;
    // Every field that may not be blank holds a value that is not blank.
    bool IsComplete() const;

    // Copies the base values and the values of another record, as they stand.
    void Assign(const TObject *Source) override;
    bool IsSame(const TObject *Item) const override;
    // Refuses (EQsError) a record whose value in a unique field another record of the
    // set already holds, compared ignoring case; blank values are left to the blank check.
    void CheckInsertSender(TObject *Sender, int Index) override;

    // By field name, ignoring case: -1 and an empty text when the set has no such field.
    int GetPropValue(const QString &Name, QVariant &Value) const override;
    // -1 when the set has no such field, when the field is unique and another record holds
    // the text (ignoring case), or when the field may not be blank and the text is blank;
    // otherwise the text is stored as it is and the result is 0.
    int SetPropValue(const QString &Name, const QVariant &Value) override;

    // IQsXmlStorable. SaveToXMLNode appends a "数据" element to Parent; ReadFromXMLNode
    // reads one.
    int SaveToStream(QIODevice *Stream) override;
    int ReadFromXMLNode(const QDomElement &Node) override;
    int SaveToXMLNode(QDomElement Parent) override;
    int SaxStartElement(const QString &TagName, const TSaxAttributes &Attributes,
                        TObject *&Child) override;
    int SaxEndElement(const QString &TagName, int &Action) override;

private:
    QStringList FValues;
};

// ---- Record set -------------------------------------------------------------------------

class TQsStbRecordSet : public TBaseItem, public IQsXmlStorable
{
    Q_GADGET
    QS_GADGET_META

public:
    explicit TQsStbRecordSet(TQsStbFile *Owner = nullptr);
    ~TQsStbRecordSet() override;

    // The element name in the file form. Raises EQsError for a non-empty name that
    // IsValidStbName refuses.
    QString GetName() const { return FName; }
    void SetName(const QString &Value);
    // The page title in the settings window.
    QString GetCaption() const { return FCaption; }
    void SetCaption(const QString &Value) { FCaption = Value; }
    // Whether the settings window shows the page; true when created.
    bool GetVisible() const { return FVisible; }
    void SetVisible(bool Value) { FVisible = Value; }
    // A key-value table ("PropName", "Value"); false when created.
    bool GetInverted() const { return FInverted; }
    void SetInverted(bool Value) { FInverted = Value; }

    int FieldCount() const { return int(FFields.size()); }
    // Null outside the range.
    TQsStbField *GetField(int Index) const;
    // The first field whose name equals Name ignoring case; null or -1 when none.
    TQsStbField *FindField(const QString &Name) const;
    int IndexOfField(const QString &Name) const;
    // Appends a field; raises EQsError for a name IsValidStbName refuses.
    TQsStbField *AddField(const QString &Name, bool Unique, bool Null);
    void ClearFields();

    int RecordCount() const { return Count(); }
    // Null outside the range.
    TQsStbRecord *GetRecord(int Index) const;
    // -1 when Record is not a record of this set.
    int IndexOfRecord(const TQsStbRecord *Record) const;
    // Appends a new record holding Values (missing ones empty); raises EQsError, adding
    // nothing, when a value breaks a unique field.
    TQsStbRecord *AddRecord(const QStringList &Values = {});
    // Deletes, in order, every record that is blank or not complete.
    void RemoveIncompleteRecords();

    // Only records are taken into the list.
    int Add(TObject *Item) override;
    void Insert(int Index, TObject *Item) override;

    // Base values, Name, Caption, Visible, Inverted, then copies of the fields and records
    // in place of this set's own.
    void Assign(const TObject *Source) override;
    bool IsSame(const TObject *Item) const override;

    // A set that is not inverted answers its published properties. An inverted set answers
    // the "Value" of the first record whose "PropName" equals Name ignoring case; -1 (and an
    // empty text) when either field or the key is missing. Writing changes the value of an
    // existing key only; no record is added and no check applies.
    int GetPropValue(const QString &Name, QVariant &Value) const override;
    int SetPropValue(const QString &Name, const QVariant &Value) override;

    // IQsXmlStorable. SaveToXMLNode drops the incomplete records, then appends the set's
    // element to Parent; ReadFromXMLNode replaces fields and records by those of Node and
    // raises EQsError when Node lacks "FIELD" or "DATA".
    int SaveToStream(QIODevice *Stream) override;
    int ReadFromXMLNode(const QDomElement &Node) override;
    int SaveToXMLNode(QDomElement Parent) override;
    int SaxStartElement(const QString &TagName, const TSaxAttributes &Attributes,
                        TObject *&Child) override;
    int SaxEndElement(const QString &TagName, int &Action) override;

    // Raises EQsError when the file form cannot hold the set: an unnamed set or field.
    void CheckWritable() const;
    // True when another record than Except holds Text in field FieldIndex, ignoring case.
    bool HasValue(int FieldIndex, const QString &Text, const TQsStbRecord *Except) const;

private:
    TQsStbRecord *FindKeyRecord(const QString &Key, int &ValueIndex) const;

    QString FName;
    QString FCaption;
    bool FVisible = true;
    bool FInverted = false;
    std::vector<std::unique_ptr<TQsStbField>> FFields;
};

// ---- File -------------------------------------------------------------------------------

class TQsStbFile : public TBaseItem, public IQsXmlStorable
{
    Q_GADGET
    QS_GADGET_META

public:
    TQsStbFile();
    ~TQsStbFile() override;

    // The root element name of the file form. Raises EQsError for a non-empty caption that
    // IsValidStbName refuses.
    QString GetCaption() const { return FCaption; }
    void SetCaption(const QString &Value);
    // The file last loaded, and the one an unnamed save writes.
    QString GetFileName() const { return FFileName; }
    void SetFileName(const QString &Value) { FFileName = Value; }

    // -1 when the file does not exist. Otherwise the record sets are replaced by those of
    // the file, FileName becomes the file and the result is 0. A file that cannot be read,
    // is no well-formed XML or holds a record set without "FIELD" or "DATA" raises EQsError
    // naming the file and the line; the table is then left exactly as it was.
    int LoadFromFile(const QString &FileName);
    // An empty name writes the remembered file (FileName is not changed either way). -1
    // when there is no name at all or the file exists and is read-only. The incomplete
    // records are dropped first, from memory too. A table the file form cannot hold (no
    // caption, an unnamed set or field) or a failed write raises EQsError; the previous
    // file then stays whole.
    int SaveToFile(const QString &FileName = QString());

    int RecordSetCount() const { return Count(); }
    // Null outside the range.
    TQsStbRecordSet *GetRecordSet(int Index) const;
    // The first record set whose name equals Name ignoring case; null when none.
    TQsStbRecordSet *FindRecordSet(const QString &Name) const;
    // Appends a new record set; raises EQsError for a name IsValidStbName refuses.
    TQsStbRecordSet *AddRecordSet(const QString &Name);

    // Only record sets are taken into the list.
    int Add(TObject *Item) override;
    void Insert(int Index, TObject *Item) override;

    // Base values, Caption, FileName, then copies of the record sets in place of its own.
    void Assign(const TObject *Source) override;
    bool IsSame(const TObject *Item) const override;

    // IQsXmlStorable: the inline form. The document form is LoadFromFile and SaveToFile.
    int SaveToStream(QIODevice *Stream) override;
    int SaxStartElement(const QString &TagName, const TSaxAttributes &Attributes,
                        TObject *&Child) override;
    int SaxEndElement(const QString &TagName, int &Action) override;

private:
    // Reads the record sets of Root into this (empty) file.
    void ReadDocument(const QDomElement &Root);

    QString FCaption;
    QString FFileName;
};
