#pragma once

#include <QAnyStringView>
#include <QByteArray>
#include <QByteArrayView>
#include <QDomElement>
#include <QDomNode>
#include <QString>
#include <QStringView>

#include <memory>
#include <type_traits>

class QIODevice;

// The XML text of every persisted business class is written by hand, piece by piece,
// straight into a device. An element writer writes "<" and the element name; the object
// writes its attributes as ` NAME="value"`, then ">" and its children; the writer closes
// with "</NAME>". No element writer writes an XML declaration.
//
// Texts stay Unicode until the last step: WriteXmlText encodes them for the file.

// 1: the writers produce UTF-8. Any other value: GB2312 bytes, for the GB2312 tender exports,
// with every character GB2312 cannot hold written as a numeric character reference.
extern int XmlOutputMode;

// Sets XmlOutputMode for one export and puts the previous value back however the export
// ends, failures included.
class TXmlOutputModeGuard
{
public:
    explicit TXmlOutputModeGuard(int mode) : FSaved(XmlOutputMode) { XmlOutputMode = mode; }
    ~TXmlOutputModeGuard() { XmlOutputMode = FSaved; }
    TXmlOutputModeGuard(const TXmlOutputModeGuard &) = delete;
    TXmlOutputModeGuard &operator=(const TXmlOutputModeGuard &) = delete;

private:
    int FSaved;
};

// The message of every failed write; the element writers above wrap it in their own.
inline constexpr QStringView SXmlWriteDiskError = u"保存时发生异常,请检查系统盘磁盘空间是否足够!";

// ---- Text forms -------------------------------------------------------------------------

// The five markup characters become entity references. Characters XML 1.0 cannot hold are
// left out (control characters, U+FFFE, U+FFFF, unpaired surrogates), except NUL, which
// becomes a blank as it always has. Tab, line feed and carriage return become "&#9;",
// "&#10;" and "&#13;": a parser would turn them into blanks inside an attribute value, and
// a carriage return into a line feed anywhere, so they are kept as references.
QString XmlEscapeText(const QString &S);

// For as long as it lives, the escapers of this thread (XmlEscapeText and the attribute
// writers) write a character XML 1.0 cannot hold as U+FFFD instead of leaving it out, and
// count it: for the files a peer reads, where the user is told once what was replaced
// (XmlReplacedNotice). Scopes nest; an inner one's count adds to the outer one's.
class TXmlReplacementScope
{
public:
    TXmlReplacementScope();
    ~TXmlReplacementScope();
    TXmlReplacementScope(const TXmlReplacementScope &) = delete;
    TXmlReplacementScope &operator=(const TXmlReplacementScope &) = delete;
    qsizetype Count() const { return FCount; }
    // One more character written as U+FFFD (the escapers count them).
    void Add() { ++FCount; }

private:
    TXmlReplacementScope *FOuter;
    qsizetype FCount = 0;
};
// What an export says once when Count characters were written as U+FFFD.
QString XmlReplacedNotice(qsizetype Count);

QString BoolToTF(bool Value);
// "T" or "TRUE" in any case; everything else is false.
bool IsTrueText(QStringView S);
QString IntToXmlText(int Value);
// The general 15-digit number text ("NAN", "INF", "-INF" included).
QString FloatToXmlText(double Value);
// "NAN", "INF", "-INF" in any case, or a decimal number; raises EConvertError otherwise.
double XmlTextToFloat(const QString &S);

// ---- Writers ----------------------------------------------------------------------------

// Raises EQsError with SXmlWriteDiskError unless every byte was written; an empty text
// writes nothing.
void WriteStreamText(QIODevice *Stream, QByteArrayView Text);

// Gathers what WriteStreamText writes to one device, for as long as the batch lives, in a
// block of memory that goes to the device in one call when it is full and when Flush is
// called: a project file is hundreds of thousands of small writes. Everything written to the
// device while the batch lives must pass WriteStreamText (every writer here does), and the
// device is neither read nor moved meanwhile. Flush raises as WriteStreamText does; what is
// not flushed when the batch ends is dropped, as after a failed write. Batches for other
// devices may live inside one; each keeps its own device's writes in order.
class TXmlWriteBatch
{
public:
    explicit TXmlWriteBatch(QIODevice *Stream);
    ~TXmlWriteBatch();
    TXmlWriteBatch(const TXmlWriteBatch &) = delete;
    TXmlWriteBatch &operator=(const TXmlWriteBatch &) = delete;

    QIODevice *Stream() const { return FStream; }
    TXmlWriteBatch *Outer() const { return FOuter; }
    void Append(QByteArrayView Text);
    void Flush();

private:
    static constexpr qsizetype BlockSize = 64 * 1024;
    QIODevice *FStream;
    TXmlWriteBatch *FOuter;
    std::unique_ptr<char[]> FBlock;
    qsizetype FUsed = 0;
};

// Mode 1 writes UTF-8, any other mode GB2312 with numeric character references for what GB2312
// lacks (references only mean something in values and text, where every character beyond
// ASCII stands; markup is ASCII). Failures raise as WriteStreamText does.
void WriteXmlText(QIODevice *Stream, QAnyStringView Text, int Mode = XmlOutputMode);
// The GB2312 bytes of an XML text whose every character beyond ASCII stands in a value or
// a text: what GB2312 lacks becomes a numeric character reference (what mode 0 writes).
QByteArray XmlTextToGb2312(const QString &Text);

// One attribute, ` Name="value"`, in XmlOutputMode. A text goes through XmlEscapeText,
// a Boolean through BoolToTF, a number through IntToXmlText or FloatToXmlText.
void WriteXmlAttrText(QIODevice *Stream, QAnyStringView Name, const QString &Value);
void WriteXmlAttrBool(QIODevice *Stream, QAnyStringView Name, bool Value);
void WriteXmlAttrInt(QIODevice *Stream, QAnyStringView Name, int Value);
void WriteXmlAttrFloat(QIODevice *Stream, QAnyStringView Name, double Value);

// A Boolean attribute takes a bool, not a number or a pointer that would turn into one;
// a whole-number attribute takes no floating-point value or bool.
template <typename T>
void WriteXmlAttrBool(QIODevice *, QAnyStringView, T) = delete;
template <typename T>
    requires std::is_floating_point_v<T> || std::is_same_v<T, bool>
void WriteXmlAttrInt(QIODevice *, QAnyStringView, T) = delete;

// ---- Stream search and header routines --------------------------------------------------
//
// Byte searches over a random-access device, read in blocks so that a large project file
// is never loaded whole. Each leaves the device's position as it found it, unless said
// otherwise. An absent pattern gives -1 or an empty value; nothing here raises except a
// failed write.

// Offset of the first occurrence of Pattern at or after the current position, or -1
// (also for an empty pattern, and for a device that is not open or cannot seek).
qint64 FindInStream(QIODevice *Stream, QByteArrayView Pattern);

// The bytes [StartPos, EndPos) of Source, appended to Dest at Dest's position (which
// moves on past them). A range beyond Source's end stops at the end.
void CopyStreamRange(QIODevice *Source, QIODevice *Dest, qint64 EndPos, qint64 StartPos);

// From the current position: the text between `Name="` and the next double quote, decoded
// as UTF-8; empty when either is missing.
void ReadStreamAttr(QIODevice *Stream, QByteArrayView Name, QString &Value);

// Finds "<" + Tag and the next ">" and copies what stands between them (the element's
// attributes) to Dest. 0 when copied; -1 when the element or its ">" is missing, Dest
// then untouched.
int ReadElementHead(QIODevice *Source, QIODevice *Dest, QByteArrayView Tag);

// The attribute Name of a head read by ReadElementHead is "T" in any case.
bool IsStreamFlagTrue(const QByteArray &Head, QByteArrayView Name);

// Overwrites the byte right after the first Pattern (from the current position) with "T"
// or "F" and leaves the device after that byte. Without Pattern nothing is written and
// the position stays. Patching the header flags therefore takes ENCRYPT before COMPRESS:
// the second search starts where the first patch ended.
void PatchStreamFlag(QIODevice *Stream, QByteArrayView Pattern, bool Flag);

// ---- DOM attribute routines -------------------------------------------------------------
//
// For the settings-type files read and written as documents. The getters never raise:
// 0 when the attribute was read, -1 for a null node or a missing attribute.

void SetXmlAttrText(QDomElement Node, const QString &Name, const QString &Value);
void SetXmlAttrBool(QDomElement Node, const QString &Name, bool Value);
void SetXmlAttrInt(QDomElement Node, const QString &Name, int Value);

// A null node leaves Value untouched; a missing attribute empties it.
int GetXmlAttrText(const QDomElement &Node, const QString &Name, QString &Value);
// "true"/"yes" and "false"/"no" in any case; otherwise true exactly when the text starts
// with T, Y, t or y (so "1" and the empty text are false). -1 leaves Value untouched.
int GetXmlAttrBool(const QDomElement &Node, const QString &Name, bool &Value);
// A whole decimal number (leading blanks and a sign allowed, 32 bits): 0. Otherwise the
// 1-based position of the character that stopped the conversion (one past the end for a
// text that ends too early), and Value 0. -1 leaves Value untouched.
int GetXmlAttrInt(const QDomElement &Node, const QString &Name, int &Value);

// The first child, in document order, whose node name is exactly Name; a null node when
// there is none.
void FindXmlChildNode(const QDomNode &Node, const QString &Name, QDomNode &Child);
