/*
 * Builds the text pieces of workbook XML and reads them back, either as QString values or as UTF-8
 * gathered in the buffer of TXmlOut. Plain escaping drops what XML cannot hold, while the XString
 * functions keep it as "_xHHHH_" escapes. SplitXString decides where those escapes go for both
 * EscapeXString and TXmlOut::XString, so the two agree, and DecodeXString reverses that layer
 * alone, leaving entities such as "&amp;" as they are. The writing methods of TXmlOut reserve
 * space through Room, write there and then advance FSize. Flush hands the buffer to the device,
 * and a failed write stays recorded in FFailed.
 */
#include "unXlsxXml.h"

#include <QIODevice>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <charconv>
#include <cstring>

namespace XlsxXml {

QString Escape(const QString &Text)
{
    QString out;
    out.reserve(Text.size() + 8);
    const qsizetype n = Text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar ch = Text[i];
        const char16_t u = ch.unicode();
        if (u == u'&')
            out += QLatin1String("&amp;");
        else if (u == u'<')
            out += QLatin1String("&lt;");
        else if (u == u'>')
            out += QLatin1String("&gt;");
        else if (u == u'"')
            out += QLatin1String("&quot;");
        else if (u < 0x20 && u != u'\t' && u != u'\n' && u != u'\r')
            continue;
        else if (u == 0xFFFE || u == 0xFFFF)
            continue;
        else if (ch.isHighSurrogate()) {
            // A pair is copied whole and the index moved past its low half, which the branch for
            // lone low surrogates would otherwise drop.
            if (i + 1 < n && Text[i + 1].isLowSurrogate()) {
                out += ch;
                out += Text[++i];
            }
        } else if (ch.isLowSurrogate())
            continue;
        else
            out += ch;
    }
    return out;
}

// Resolves the five named entities only; numeric references such as "&#10;" stay as they stand.
QString Unescape(const QString &Text)
{
    if (!Text.contains(QLatin1Char('&')))
        return Text;
    QString out = Text;
    out.replace(QLatin1String("&lt;"), QLatin1String("<"));
    out.replace(QLatin1String("&gt;"), QLatin1String(">"));
    out.replace(QLatin1String("&quot;"), QLatin1String("\""));
    out.replace(QLatin1String("&apos;"), QLatin1String("'"));
    // The ampersand goes last: "&amp;lt;" must become "&lt;", and replacing it first would let a
    // later step turn that into "<".
    out.replace(QLatin1String("&amp;"), QLatin1String("&"));
    return out;
}

QString NumberText(double Value)
{
    char buffer[32];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, Value);
    return QString::fromLatin1(buffer, result.ptr - buffer);
}

namespace {

// Expects the reader on a start element and returns with it on the matching end element. Each
// nested call consumes its child's end element, so the one this loop meets is its own. Text made
// only of whitespace is left out, and so are comments and processing instructions.
void CopyElement(QXmlStreamReader &Reader, QXmlStreamWriter &Writer)
{
    Writer.writeStartElement(Reader.qualifiedName().toString());
    for (const QXmlStreamAttribute &attribute : Reader.attributes())
        Writer.writeAttribute(attribute.qualifiedName().toString(), attribute.value().toString());
    while (!Reader.atEnd()) {
        const auto token = Reader.readNext();
        if (token == QXmlStreamReader::StartElement)
            CopyElement(Reader, Writer);
        else if (token == QXmlStreamReader::Characters && !Reader.isWhitespace())
            Writer.writeCharacters(Reader.text().toString());
        else if (token == QXmlStreamReader::EndElement)
            break;
    }
    Writer.writeEndElement();
}

} // namespace

QString ElementXml(QXmlStreamReader &Reader)
{
    QString xml;
    QXmlStreamWriter writer(&xml);
    CopyElement(Reader, writer);
    return xml;
}

void TXmlOut::Append(const char *Data, qsizetype Size)
{
    // Data larger than the whole buffer goes straight to the device, after a flush so that earlier
    // output keeps its place. Data of exactly Capacity still fits once Room has emptied the
    // buffer.
    if (Size > Capacity) {
        if (Flush() && FDevice->write(Data, Size) != Size)
            FFailed = true;
        return;
    }
    memcpy(Room(Size), Data, size_t(Size));
    FSize += Size;
}

TXmlOut &TXmlOut::operator<<(int Value)
{
    // Room only makes space; FSize must be advanced by what was really written. Sixteen bytes hold
    // any 32-bit int, the longest being "-2147483648" with 11.
    char *at = Room(16);
    FSize += std::to_chars(at, at + 16, Value).ptr - at;
    return *this;
}

void TXmlOut::Number(double Value)
{
    char *at = Room(32);
    FSize += std::to_chars(at, at + 32, Value).ptr - at;
}

void TXmlOut::CellName(int Row, int Column)
{
    // Columns count from 1, in a base 26 that has no zero digit, hence the c - 1. Letters come out
    // last first: 28 gives 'B' and leaves 1, which gives 'A', so the name is "AB" after the
    // reversal below. A column of zero or less yields no letters.
    char letters[8];
    int count = 0;
    for (int c = Column; c > 0 && count < int(sizeof letters); c = (c - 1) / 26)
        letters[count++] = char('A' + (c - 1) % 26);
    char *at = Room(24);
    char *out = at;
    while (count > 0)
        *out++ = letters[--count];
    // Measured from at, not out, so that the letters are counted along with the row number.
    FSize += std::to_chars(out, at + 24, Row).ptr - at;
}

void TXmlOut::Text(QStringView Text)
{
    // Every character takes at most six bytes ("&quot;"; UTF-8 takes three, or four for a
    // pair): the buffer is flushed when fewer than that are left.
    char *out = Room(8);
    // While the loop runs, out is the true end of the data and FSize lags behind. FSize is
    // therefore brought up to date before Flush, and out is set back to the start of the emptied
    // buffer.
    const auto room = [this, &out] {
        if (out - FData.get() + 8 > Capacity) {
            FSize = out - FData.get();
            Flush();
            out = FData.get() + FSize;
        }
    };
    const auto put = [&out](const char *Entity, int Length) {
        memcpy(out, Entity, size_t(Length));
        out += Length;
    };
    const qsizetype n = Text.size();
    for (qsizetype i = 0; i < n; ++i) {
        room();
        const char16_t u = Text[i].unicode();
        if (u < 0x80) {
            if (u == u'&')
                put("&amp;", 5);
            else if (u == u'<')
                put("&lt;", 4);
            else if (u == u'>')
                put("&gt;", 4);
            else if (u == u'"')
                put("&quot;", 6);
            else if (u >= 0x20 || u == u'\t' || u == u'\n' || u == u'\r')
                *out++ = char(u);
        } else if (u < 0x800) {
            *out++ = char(0xC0 | (u >> 6));
            *out++ = char(0x80 | (u & 0x3F));
        } else if (QChar::isHighSurrogate(u)) {
            if (i + 1 < n && Text[i + 1].isLowSurrogate()) {
                // Joins the two halves into one code point, as UTF-8 needs four bytes for it
                // rather than three for each half: D83D DE00 becomes 1F600, written F0 9F 98 80.
                const char32_t code = QChar::surrogateToUcs4(u, Text[++i].unicode());
                *out++ = char(0xF0 | (code >> 18));
                *out++ = char(0x80 | ((code >> 12) & 0x3F));
                *out++ = char(0x80 | ((code >> 6) & 0x3F));
                *out++ = char(0x80 | (code & 0x3F));
            }
        } else if (!QChar::isLowSurrogate(u) && u != 0xFFFE && u != 0xFFFF) {
            *out++ = char(0xE0 | (u >> 12));
            *out++ = char(0x80 | ((u >> 6) & 0x3F));
            *out++ = char(0x80 | (u & 0x3F));
        }
    }
    // Hands the end position back to the shared buffer state; without it the text since the last
    // flush would be overwritten by the next write.
    FSize = out - FData.get();
}

namespace {

bool IsHexDigit(char16_t C)
{
    return (C >= u'0' && C <= u'9') || (C >= u'a' && C <= u'f') || (C >= u'A' && C <= u'F');
}

// "_x" followed by four hexadecimal digits stands at I.
bool EscapeStartAt(QStringView Text, qsizetype I)
{
    // The length test comes first, as it guards the indexing after it. The six characters may end
    // the text; EscapeFormAt asks for a seventh.
    if (I + 6 > Text.size() || Text[I] != u'_' || Text[I + 1] != u'x')
        return false;
    for (qsizetype k = I + 2; k < I + 6; ++k)
        if (!IsHexDigit(Text[k].unicode()))
            return false;
    return true;
}

// "_x" followed by four hexadecimal digits and "_" stands at I.
bool EscapeFormAt(QStringView Text, qsizetype I)
{
    return EscapeStartAt(Text, I) && I + 6 < Text.size() && Text[I + 6] == u'_';
}

// The character at I goes as its escape: XML cannot hold it (a pair of surrogates it can),
// or it is a carriage return, which readers would take for a line feed.
bool GoesEscaped(QStringView Text, qsizetype I)
{
    const char16_t u = Text[I].unicode();
    if ((u < 0x20 && u != u'\t' && u != u'\n') || u == 0xFFFE || u == 0xFFFF)
        return true;
    // A half is judged by its neighbour, so both halves of a proper pair answer false and a run is
    // never cut between them.
    if (QChar::isHighSurrogate(u))
        return !(I + 1 < Text.size() && Text[I + 1].isLowSurrogate());
    if (QChar::isLowSurrogate(u))
        return !(I > 0 && Text[I - 1].isHighSurrogate());
    return false;
}

// Text in the workbook format's escaped form, piece by piece: Run(From, Length) for each
// run XML holds as it is, Escape(Code) for each character that goes as "_xHHHH_".
template <typename TRun, typename TEscape>
void SplitXString(QStringView Text, TRun Run, TEscape Escape)
{
    const qsizetype n = Text.size();
    // Start of the run not yet handed on. Runs may be empty, as when two escaped characters are
    // adjacent or the text ends with one.
    qsizetype from = 0;
    for (qsizetype i = 0; i < n; ++i) {
        // For example "_x0041" followed by a carriage return would come out as "_x0041_x000D_" and
        // decode to "A" and "x000D_". With the first "_" escaped it is "_x005F_x0041_x000D_",
        // which decodes to the original.
        const bool literalEscape = Text[i] == u'_' && EscapeStartAt(Text, i) && i + 6 < n
                                   && (Text[i + 6] == u'_' || GoesEscaped(Text, i + 6));
        // A literal escape's "_" goes as the escape of "_": the text's own "_x0041_", and its
        // "_x0041" before a character whose escape would supply the closing "_".
        if (literalEscape || GoesEscaped(Text, i)) {
            Run(from, i - from);
            Escape(Text[i].unicode());
            from = i + 1;
        }
    }
    Run(from, n - from);
}

const char EscapeHex[] = "0123456789ABCDEF";

} // namespace

QString EscapeXString(const QString &Text)
{
    QString out;
    SplitXString(
        Text, [&](qsizetype From, qsizetype Length) { out += Escape(Text.sliced(From, Length)); },
        [&](char16_t Code) {
            out += QLatin1String("_x");
            // Takes the four digits from the highest down, so a carriage return gives "_x000D_".
            for (int shift = 12; shift >= 0; shift -= 4)
                out += QLatin1Char(EscapeHex[(Code >> shift) & 0xF]);
            out += QLatin1Char('_');
        });
    return out;
}

void TXmlOut::XString(QStringView Text)
{
    // The parameter hides the method of the same name, hence this->Text for the runs.
    SplitXString(
        Text, [&](qsizetype From, qsizetype Length) { this->Text(Text.sliced(From, Length)); },
        [&](char16_t Code) {
            // There is no terminating zero, so the length is passed to Append explicitly.
            const char form[7] = {'_', 'x', EscapeHex[(Code >> 12) & 0xF], EscapeHex[(Code >> 8) & 0xF],
                                  EscapeHex[(Code >> 4) & 0xF], EscapeHex[Code & 0xF], '_'};
            Append(form, 7);
        });
}

QString DecodeXString(const QString &Text)
{
    if (!Text.contains(QLatin1String("_x")))
        return Text;
    QString out;
    out.reserve(Text.size());
    const qsizetype n = Text.size();
    for (qsizetype i = 0; i < n; ++i) {
        if (EscapeFormAt(Text, i)) {
            out += QChar(char16_t(QStringView(Text).sliced(i + 2, 4).toUInt(nullptr, 16)));
            // With the loop's own step this passes all seven characters. The closing "_" must not
            // be looked at again: in "_x005F_x0041_" it would seem to begin a second escape, where
            // the result has to be "_x0041_".
            i += 6;
        } else {
            out += Text[i];
        }
    }
    return out;
}

bool TXmlOut::Flush()
{
    if (FSize > 0 && !FFailed && FDevice->write(FData.get(), FSize) != FSize)
        FFailed = true;
    // The buffer is emptied even after a failure, so Room can still promise space and callers may
    // go on writing; that output is discarded.
    FSize = 0;
    return !FFailed;
}

} // namespace XlsxXml
