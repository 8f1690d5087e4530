#include "unQsDblWrapTextHandler.h"

#include "unGbkCodec.h"

#include <algorithm>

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

// The code point at Index and the number of characters it takes.
char32_t CodePointAt(QStringView Text, qsizetype Index, qsizetype &Chars)
{
    const char16_t c = Text[Index].unicode();
    if (QChar::isHighSurrogate(c) && Index + 1 < Text.size() && Text[Index + 1].isLowSurrogate()) {
        Chars = 2;
        return QChar::surrogateToUcs4(c, Text[Index + 1].unicode());
    }
    Chars = 1;
    return c;
}

// The byte positions of a line: a double-byte character takes two, any other one.
int BytePositions(QStringView Text)
{
    int bytes = 0;
    for (qsizetype i = 0; i < Text.size();) {
        qsizetype chars = 1;
        if (Text[i].unicode() < 0x80)
            ++bytes;
        else
            bytes += GbkCharLength(CodePointAt(Text, i, chars)) == 2 ? 2 : 1;
        i += chars;
    }
    return bytes;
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

// The sides never meet: each is cut on its own over the same byte positions, the longer
// side's line setting the count for both. A position where a side has no byte closes its
// line only when the line is already full (a line too narrow for the carried tail), and
// then again at each such position.
void TQsDblWrapTextHandler::WrapSide(TSide &Side, const QString *Lines, qsizetype Count, qsizetype LineCount,
                                     const std::vector<int> &Positions, bool Expression)
{
    Side.Output.clear();
    Side.Lines = 0;
    Side.Record.Reset();
    Side.LineNo = 1;
    Side.Capacity = GetLineCharCount(1);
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
    TQsWrapCharRecord &record = Side.Record;
    qsizetype pos = 0;
    for (qsizetype i = 0; i < LineCount; ++i) {
        const int lineZeros = !Expression || i >= Count ? 0 : oneLine ? zeros : int(Lines[i].count(QChar(0)));
        const qsizetype length = i < Count ? Lines[i].size() - lineZeros : 0;
        const qsizetype end = pos + length;
        int bytes = lineZeros;
        while (pos < end) {
            const char16_t c = view[pos].unicode();
            if (c < 0x80) {
                // A run of single-byte characters of one kind goes in as far as the line has
                // room: a line can only close where it fills up.
                const bool number = IsNumberChar(c);
                qsizetype runEnd = pos + 1;
                while (runEnd < end && view[runEnd].unicode() < 0x80 && IsNumberChar(view[runEnd].unicode()) == number)
                    ++runEnd;
                qsizetype left = runEnd - pos;
                while (left > 0) {
                    const int room = Side.Capacity - record.LineLength;
                    const int take = room > 0 ? int(std::min<qsizetype>(left, room)) : 1;
                    record.AddRun(number ? TQsWrapCharRecord::rkNumber : TQsWrapCharRecord::rkOther, take);
                    pos += take;
                    left -= take;
                    bytes += take;
                    // The run is whole: past its end comes no number of the same run.
                    CheckBreak(Side, view, number && left > 0);
                }
                continue;
            }
            qsizetype chars = 1;
            const char32_t cp = CodePointAt(view, pos, chars);
            pos += chars;
            const bool nextIsNumber = pos < end && IsNumberChar(view[pos].unicode());
            if (GbkCharLength(cp) == 2) {
                // Both bytes belong to the character's run, so no break falls between them.
                record.AddChar(TQsWrapCharRecord::rkDoubleByte, int(chars));
                CheckBreak(Side, view, false);
                record.AddChar(TQsWrapCharRecord::rkDoubleByte, 0);
                bytes += 2;
            } else {
                record.AddChar(TQsWrapCharRecord::rkOther, int(chars));
                bytes += 1;
            }
            CheckBreak(Side, view, nextIsNumber);
        }
        for (int idle = bytes; idle < Positions[size_t(i)] && record.LineLength >= Side.Capacity; ++idle)
            CheckBreak(Side, view, false);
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
