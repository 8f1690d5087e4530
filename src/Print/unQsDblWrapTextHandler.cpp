#include "unQsDblWrapTextHandler.h"

#include "unGbkCodec.h"

#include <algorithm>
#include <initializer_list>
#include <utility>

// ---- TQsWrapCharRecord ------------------------------------------------------------------

void TQsWrapCharRecord::Reset()
{
    RunKind = rkOther;
    DoubleByteRun = 0;
    NumberRun = 0;
    LineStart = 0;
    LineEnd = 0;
    LineLength = 0;
    CarryStart = 0;
    CarryLength = 0;
}

void TQsWrapCharRecord::BreakLine(bool NextIsNumber, QStringView Text, QString &LineText)
{
    CloseLine(NextIsNumber);
    LineText = Text.mid(LineStart, CarryStart - LineStart).toString();
}

void TQsWrapCharRecord::CloseLine(bool NextIsNumber)
{
    CarryLength = 0;
    // The characters of a carried tail: the first byte of a double-byte character is its
    // whole character (one of the basic plane), and number bytes are ASCII characters.
    qsizetype carriedChars = 0;
    if (RunKind == rkDoubleByte && DoubleByteRun % 2 == 1) {
        LineLength -= 1;
        CarryLength = 1;
        carriedChars = 1;
    } else if (RunKind == rkNumber && NextIsNumber && NumberRun < LineLength) {
        LineLength -= NumberRun;
        CarryLength = NumberRun;
        carriedChars = NumberRun;
    }
    CarryStart = LineEnd - std::min(carriedChars, LineEnd - LineStart);
}

void TQsWrapCharRecord::CarryOver()
{
    LineStart = CarryStart;
    LineLength = CarryLength;
    CarryStart = LineEnd;
    CarryLength = 0;
}

// ---- TQsDblWrapTextHandler --------------------------------------------------------------

TQsDblWrapTextHandler::TQsDblWrapTextHandler() = default;

TQsDblWrapTextHandler::~TQsDblWrapTextHandler() = default;

void TQsDblWrapTextHandler::Clear()
{
    FNotation.Output.clear();
    FExpression.Output.clear();
    FNotation.Lines = 0;
    FExpression.Lines = 0;
    FLineWidths.clear();
}

void TQsDblWrapTextHandler::AddLineWidth(int Width)
{
    FLineWidths.push_back(Width);
}

int TQsDblWrapTextHandler::GetLineWidth(int LineNo) const
{
    if (FLineWidths.empty())
        return 0;
    const size_t index = size_t(std::clamp(LineNo - 1, 0, int(FLineWidths.size()) - 1));
    return FLineWidths[index];
}

int TQsDblWrapTextHandler::CharCountOfWidth(int Width)
{
    // Width / 6.2 = 10 * Width / 62; one below the exact quotient when it is whole.
    if (Width <= 0)
        return 0;
    return int((qint64(Width) * 10 - 1) / 62);
}

int TQsDblWrapTextHandler::GetLineCharCount(int LineNo) const
{
    return CharCountOfWidth(GetLineWidth(LineNo));
}

namespace {

bool IsNumberChar(char32_t C)
{
    return (C >= u'0' && C <= u'9') || C == u'.';
}

// The characters a side is cut from, as the wrapping reads them: a text as it stands, a
// text whose ASCII characters stand for others (an expression counted in the signs it is
// shown with), or blanks.
struct TPlainChars
{
    QStringView Text;
    qsizetype size() const { return Text.size(); }
    char16_t operator[](qsizetype Index) const { return Text[Index].unicode(); }
};

struct TMappedChars
{
    QStringView Text;
    const char16_t *AsciiMap;
    qsizetype size() const { return Text.size(); }
    char16_t operator[](qsizetype Index) const
    {
        const char16_t c = Text[Index].unicode();
        return c < 0x80 ? AsciiMap[c] : c;
    }
};

struct TBlankChars
{
    qsizetype Count;
    qsizetype size() const { return Count; }
    char16_t operator[](qsizetype) const { return u' '; }
};

// The code point at Index and the number of characters it takes.
template <class TChars>
char32_t CodePointAt(const TChars &Text, qsizetype Index, qsizetype &Chars)
{
    const char16_t c = Text[Index];
    if (QChar::isHighSurrogate(c) && Index + 1 < Text.size() && QChar::isLowSurrogate(Text[Index + 1])) {
        Chars = 2;
        return QChar::surrogateToUcs4(c, Text[Index + 1]);
    }
    Chars = 1;
    return c;
}

// The byte positions of a line: a double-byte character takes two, any other one.
int BytePositions(QStringView Text)
{
    int bytes = 0;
    const TPlainChars chars{Text};
    for (qsizetype i = 0; i < Text.size();) {
        qsizetype taken = 1;
        if (Text[i].unicode() < 0x80)
            ++bytes;
        else
            bytes += GbkCharLength(CodePointAt(chars, i, taken)) == 2 ? 2 : 1;
        i += taken;
    }
    return bytes;
}

// How a side's byte counter reads an ASCII character (as it stands or as it is shown).
enum TByteKind : quint8 { bkSingle = 0, bkNumber = 1, bkDouble = 2 };

void FillAsciiKinds(quint8 *Kinds, const char16_t *AsciiMap)
{
    for (char16_t c = 0; c < 0x80; ++c) {
        const char16_t shown = AsciiMap ? AsciiMap[c] : c;
        Kinds[c] = shown < 0x80 ? (IsNumberChar(shown) ? bkNumber : bkSingle)
                                : (GbkCharLength(shown) == 2 ? bkDouble : bkSingle);
    }
}

// The lines of a side counted: those closed, the bytes on the one still open, and the
// side's byte positions.
struct TLineCount
{
    int Lines = 0;
    int Open = 0;
    int Bytes = 0;
};

// One text of a side onto lines of Capacity bytes (2 or more), counted by the rules that
// AddChars cuts by: a double-byte character cut after its first byte moves whole onto
// the next line, and so does a number cut before its end unless it fills the whole line;
// nothing else is carried. Between breaks only the bytes are added.
void CountSide(QStringView Text, const quint8 *AsciiKinds, int Capacity, TLineCount &Count)
{
    const char16_t *chars = Text.utf16();
    const qsizetype size = Text.size();
    const auto isNumber = [&](qsizetype Index) { return chars[Index] < 0x80 && AsciiKinds[chars[Index]] == bkNumber; };
    const quint8 *lengths = GbkDetail::LengthTable();
    int lines = Count.Lines;
    int open = Count.Open;
    int bytes = Count.Bytes;
    for (qsizetype i = 0; i < size;) {
        // The characters that cannot fill the line, two bytes each at most, are added at
        // once, up to a surrogate (a pair is one character of one byte).
        if (const qsizetype safe = (Capacity - 1 - open) / 2; safe >= 4) {
            const qsizetype stop = std::min(size, i + safe);
            int added = 0;
            qsizetype k = i;
            for (; k < stop; ++k) {
                const char16_t c = chars[k];
                if ((c & 0xF800) == 0xD800)
                    break;
                added += c < 0x80 ? (AsciiKinds[c] == bkDouble ? 2 : 1) : (lengths[c] == 2 ? 2 : 1);
            }
            open += added;
            bytes += added;
            i = k;
            if (k == stop)
                continue;
        }
        const char16_t c = chars[i++];
        TByteKind kind = bkSingle;
        if (c < 0x80) {
            kind = TByteKind(AsciiKinds[c]);
        } else {
            char32_t cp = c;
            if (QChar::isHighSurrogate(c) && i < size && QChar::isLowSurrogate(chars[i]))
                cp = QChar::surrogateToUcs4(c, chars[i++]);
            if (GbkCharLength(cp) == 2)
                kind = bkDouble;
        }
        if (kind == bkDouble) {
            bytes += 2;
            if (++open >= Capacity) {
                ++lines;
                open = 1;
            }
            if (++open >= Capacity) {
                ++lines;
                open = 0;
            }
            continue;
        }
        ++bytes;
        if (++open < Capacity)
            continue;
        ++lines;
        int carried = 0;
        if (kind == bkNumber && i < size && isNumber(i)) {
            int run = 1;
            for (qsizetype k = i - 2; k >= 0 && isNumber(k); --k)
                ++run;
            if (run < open)
                carried = run;
        }
        open = carried;
    }
    Count = TLineCount{lines, open, bytes};
}

const QString kNotationJoint = QStringLiteral("   ");
const QString kExpressionJoint = QStringLiteral(" + ");

} // namespace

void TQsDblWrapTextHandler::BreakSide(TSide &Side, QStringView Text, bool NextIsNumber)
{
    if (FCountOnly) {
        Side.Record.CloseLine(NextIsNumber);
    } else {
        QString line;
        Side.Record.BreakLine(NextIsNumber, Text, line);
        Side.Output.append(line);
    }
    ++Side.Lines;
    ++Side.LineNo;
    Side.Capacity = GetLineCharCount(Side.LineNo);
    Side.Record.CarryOver();
}

void TQsDblWrapTextHandler::StartSide(TSide &Side)
{
    Side.Output.clear();
    Side.Lines = 0;
    Side.Record.Reset();
    Side.LineNo = 1;
    Side.Capacity = GetLineCharCount(1);
}

// Text[Pos .. End) onto the side's lines; View is the side's text the closed lines are
// taken from (unused while only counting).
template <class TChars>
void TQsDblWrapTextHandler::AddChars(TSide &Side, const TChars &Text, QStringView View, qsizetype Pos, qsizetype End,
                                     int &Bytes)
{
    TQsWrapCharRecord &record = Side.Record;
    qsizetype pos = Pos;
    while (pos < End) {
        const char16_t c = Text[pos];
        if (c < 0x80) {
            // A run of single-byte characters of one kind goes in as far as the line has
            // room: a line can only close where it fills up.
            const bool number = IsNumberChar(c);
            qsizetype runEnd = pos + 1;
            while (runEnd < End && Text[runEnd] < 0x80 && IsNumberChar(Text[runEnd]) == number)
                ++runEnd;
            qsizetype left = runEnd - pos;
            while (left > 0) {
                const int room = Side.Capacity - record.LineLength;
                const int take = room > 0 ? int(std::min<qsizetype>(left, room)) : 1;
                record.AddRun(number ? TQsWrapCharRecord::rkNumber : TQsWrapCharRecord::rkOther, take);
                pos += take;
                left -= take;
                Bytes += take;
                // The run is whole: past its end comes no number of the same run.
                CheckBreak(Side, View, number && left > 0);
            }
            continue;
        }
        qsizetype chars = 1;
        const char32_t cp = CodePointAt(Text, pos, chars);
        pos += chars;
        const bool nextIsNumber = pos < End && IsNumberChar(Text[pos]);
        if (GbkCharLength(cp) == 2) {
            // Both bytes belong to the character's run, so no break falls between them.
            record.AddChar(TQsWrapCharRecord::rkDoubleByte, int(chars));
            CheckBreak(Side, View, false);
            record.AddChar(TQsWrapCharRecord::rkDoubleByte, 0);
            Bytes += 2;
        } else {
            record.AddChar(TQsWrapCharRecord::rkOther, int(chars));
            Bytes += 1;
        }
        CheckBreak(Side, View, nextIsNumber);
    }
}

void TQsDblWrapTextHandler::IdleBreaks(TSide &Side, QStringView View, int Bytes, int Positions)
{
    for (int idle = Bytes; idle < Positions && Side.Record.LineLength >= Side.Capacity; ++idle)
        CheckBreak(Side, View, false);
}

// The sides never meet: each is cut on its own over the same byte positions, the longer
// side's line setting the count for both. A position where a side has no byte closes its
// line only when the line is already full (a line too narrow for the carried tail), and
// then again at each such position.
void TQsDblWrapTextHandler::WrapSide(TSide &Side, const QString *Lines, qsizetype Count, qsizetype LineCount,
                                     const std::vector<int> &Positions, bool Expression)
{
    StartSide(Side);
    if (LineCount == 0)
        return;
    // The side's text: its lines and the joints between them, in one piece. A zero
    // character of the expression is never added: it takes its position and nothing else.
    QString text;
    int zeros = 0;   // of the one line, when there is one
    const bool oneLine = LineCount == 1;
    if (oneLine && Count == 1) {
        text = Lines[0];
        if (Expression && text.contains(QChar(0))) {
            zeros = int(text.count(QChar(0)));
            text.remove(QChar(0));
        }
    } else if (!oneLine) {
        const QString &joint = Expression ? kExpressionJoint : kNotationJoint;
        for (qsizetype i = 0; i < LineCount; ++i) {
            if (i < Count)
                text += Expression ? QString(Lines[i]).remove(QChar(0)) : Lines[i];
            if (i + 1 < LineCount)
                text += joint;
        }
    }
    const QStringView view(text);
    const TPlainChars chars{view};
    TQsWrapCharRecord &record = Side.Record;
    qsizetype pos = 0;
    for (qsizetype i = 0; i < LineCount; ++i) {
        const int lineZeros = !Expression || i >= Count ? 0 : oneLine ? zeros : int(Lines[i].count(QChar(0)));
        const qsizetype length = i < Count ? Lines[i].size() - lineZeros : 0;
        int bytes = lineZeros;
        AddChars(Side, chars, view, pos, pos + length, bytes);
        pos += length;
        IdleBreaks(Side, view, bytes, Positions[size_t(i)]);
        if (i + 1 == LineCount)
            break;
        // The joint: the last byte added is a separator, so a break here carries nothing.
        for (int k = 0; k < 3; ++k) {
            record.AddChar(TQsWrapCharRecord::rkOther, 1);
            CheckBreak(Side, view, false);
        }
        pos += 3;
    }
    if (record.LineLength > 0) {
        ++Side.Lines;
        // A text that makes one line is that line: it is shared, not copied.
        if (FCountOnly)
            return;
        if (record.LineStart == 0 && record.LineEnd == text.size())
            Side.Output.append(text);
        else
            Side.Output.append(view.mid(record.LineStart, record.LineEnd - record.LineStart).toString());
    }
}

int TQsDblWrapTextHandler::CountLines(QStringView Notation, QStringView Expression, const char16_t *AsciiMap)
{
    // Every character takes at most two bytes: texts that short make one line, or none.
    const int capacity = GetLineCharCount(1);
    if (capacity > 0 && 2 * std::max(Notation.size(), Expression.size()) <= capacity)
        return Notation.isEmpty() && Expression.isEmpty() ? 0 : 1;
    // As WrapTexts cuts the expression (without its zero characters, which only take
    // positions) and the notation with the blanks that make it as long.
    QString withoutZeros;
    int bytesE = 0;
    if (Expression.contains(QChar(0))) {
        withoutZeros = Expression.toString();
        bytesE = int(withoutZeros.count(QChar(0)));
        withoutZeros.remove(QChar(0));
        Expression = withoutZeros;
    }
    if (FLineWidths.size() == 1 && capacity >= 2) {
        if (FKindsMap != AsciiMap || !FKindsMade) {
            FillAsciiKinds(FShownKinds.data(), AsciiMap);
            FillAsciiKinds(FPlainKinds.data(), nullptr);
            FKindsMap = AsciiMap;
            FKindsMade = true;
        }
        TLineCount expression{0, 0, bytesE};
        CountSide(Expression, FShownKinds.data(), capacity, expression);
        TLineCount notation;
        CountSide(Notation, FPlainKinds.data(), capacity, notation);
        // The blanks that make the notation as long as the expression.
        if (expression.Bytes > notation.Bytes) {
            const int open = notation.Open + (expression.Bytes - notation.Bytes);
            notation.Lines += open / capacity;
            notation.Open = open % capacity;
        }
        return std::max(notation.Lines + (notation.Open > 0 ? 1 : 0), expression.Lines + (expression.Open > 0 ? 1 : 0));
    }
    // Narrower lines than two bytes, or lines of several widths: cut as WrapTexts cuts.
    const bool counting = FCountOnly;
    FCountOnly = true;
    StartSide(FExpression);
    AddChars(FExpression, TMappedChars{Expression, AsciiMap}, QStringView(), 0, Expression.size(), bytesE);
    StartSide(FNotation);
    int bytesN = 0;
    AddChars(FNotation, TPlainChars{Notation}, QStringView(), 0, Notation.size(), bytesN);
    if (bytesE > bytesN) {
        int blanks = 0;
        AddChars(FNotation, TBlankChars{bytesE - bytesN}, QStringView(), 0, bytesE - bytesN, blanks);
        bytesN = bytesE;
    }
    const int positions = std::max(bytesN, bytesE);
    for (auto [side, bytes] : {std::pair{&FNotation, bytesN}, std::pair{&FExpression, bytesE}}) {
        IdleBreaks(*side, QStringView(), bytes, positions);
        if (side->Record.LineLength > 0)
            ++side->Lines;
    }
    FCountOnly = counting;
    return std::max(FNotation.Lines, FExpression.Lines);
}

void TQsDblWrapTextHandler::Wrap(const QString *Notation, qsizetype NotationCount, const QString *Expression,
                                 qsizetype ExpressionCount)
{
    const qsizetype lineCount = std::max(NotationCount, ExpressionCount);
    FPositions.assign(size_t(lineCount), 0);
    for (qsizetype i = 0; i < lineCount; ++i) {
        const int notation = i < NotationCount ? BytePositions(Notation[i]) : 0;
        const int expression = i < ExpressionCount ? BytePositions(Expression[i]) : 0;
        FPositions[size_t(i)] = std::max(notation, expression);
    }
    WrapSide(FNotation, Notation, NotationCount, lineCount, FPositions, false);
    WrapSide(FExpression, Expression, ExpressionCount, lineCount, FPositions, true);
}

void TQsDblWrapTextHandler::WrapTexts(const QStringList &NotationLines, const QStringList &ExpressionLines)
{
    Wrap(NotationLines.constData(), NotationLines.size(), ExpressionLines.constData(), ExpressionLines.size());
}

void TQsDblWrapTextHandler::WrapTexts(const QString &Notation, const QString &Expression)
{
    Wrap(&Notation, 1, &Expression, 1);
}
