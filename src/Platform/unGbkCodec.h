#pragma once

#include <QByteArray>
#include <QString>

#include <functional>

// The system code page of the program is GBK (code page 936). Everything that is counted
// "in bytes" (the grid caret, line wrapping, the length limits of fields) counts GBK bytes.

// A character that GBK cannot hold is written as "?" unless a replacement is given.
QByteArray ToGbk(const QString &text);
QByteArray ToGbk(const QString &text, const std::function<QByteArray(char32_t)> &unmappable);
// GB2312 (EUC-CN) bytes, what a document declared "GB2312" may hold: GBK's characters
// beyond GB2312 (traditional forms, the euro sign, ...) go through unmappable as well,
// and a lone surrogate too; without a replacement each becomes "?".
QByteArray ToGb2312(const QString &text, const std::function<QByteArray(char32_t)> &unmappable);
QString FromGbk(const QByteArray &bytes);
// Length of the text in GBK bytes: 1 for ASCII, 2 for a GBK double-byte character, and
// 1 for a character GBK cannot hold (it becomes "?").
int GbkLength(const QString &text);
namespace GbkDetail {
// The GBK length of every code point of the basic plane, made on first use.
const quint8 *LengthTable();
} // namespace GbkDetail

// The GBK length of one character: 1 for ASCII and GBK's single-byte euro sign, 2 for a
// GBK double-byte character, 0 for a character GBK cannot hold (a code point outside the
// basic plane, a lone surrogate). Looked up in a table of the basic plane made once; the
// wrapping and the caret ask it for every character.
inline int GbkCharLength(char32_t cp)
{
    if (cp < 0x80)
        return 1;
    if (cp >= 0x10000)
        return 0;
    static const quint8 *const table = GbkDetail::LengthTable();
    return table[cp];
}
// True when GBK holds every character of the text.
bool IsGbkText(const QString &text);

// The encoding named in an XML declaration (upper-cased), or an empty text when the
// document declares none.
QByteArray DeclaredXmlEncoding(const QByteArray &document);
// Decodes an XML document to text: UTF-8 (with or without a byte-order mark) unless it
// declares GB2312, GBK or CP936 (read as GBK), GB18030, or another encoding the system's
// converters know.
QString DecodeXmlDocument(const QByteArray &document);
// The bytes of Text in the encoding Declared (as DeclaredXmlEncoding gives it), so that
// DecodeXmlDocument reads the text back: UTF-8 for none; the GBK family with a character
// reference for a character the code page lacks. False when the encoding is not known
// here or lacks a character of the text (Bytes is then undefined).
bool EncodeXmlDocument(const QString &text, const QByteArray &declared, QByteArray &bytes);
