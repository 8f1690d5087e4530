#include "unQsDblWrapTextHandler.h"

#include "unGbkCodec.h"

#include <algorithm>

// ---- TQsWrapCharRecord ------------------------------------------------------------------

void TQsWrapCharRecord::Reset()
{
    RunKind = rkOther;
    DoubleByteRun = 0;
    NumberRun = 0;
    Line.clear();
    LineLength = 0;
    Carry.clear();
    CarryLength = 0;
}

void TQsWrapCharRecord::AddChar(TRunKind Kind, QStringView Text)
{
    if (Kind == rkDoubleByte) {
        if (RunKind == rkDoubleByte) {
            ++DoubleByteRun;
        } else {
            DoubleByteRun = 1;
            RunKind = rkDoubleByte;
        }
    } else {
        if (RunKind == rkDoubleByte)
            DoubleByteRun = 0;
        if (Kind == rkNumber) {
            if (RunKind == rkNumber) {
                ++NumberRun;
            } else {
                NumberRun = 1;
                RunKind = rkNumber;
            }
        } else {
            RunKind = rkOther;
        }
    }
    Line.append(Text);
    ++LineLength;
}

void TQsWrapCharRecord::BreakLine(bool NextIsNumber, QString &LineText)
{
    Carry.clear();
    CarryLength = 0;
    // The characters of a carried tail: the first byte of a double-byte character is its
    // whole character, and number bytes are ASCII characters.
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
    if (CarryLength > 0) {
        carriedChars = std::min(carriedChars, Line.size());
        Carry = Line.right(carriedChars);
        Line.chop(carriedChars);
    }
    LineText = Line;
}

void TQsWrapCharRecord::CarryOver()
{
    Line = Carry;
    LineLength = CarryLength;
    Carry.clear();
    CarryLength = 0;
}

// ---- TQsDblWrapTextHandler --------------------------------------------------------------

TQsDblWrapTextHandler::TQsDblWrapTextHandler() = default;

TQsDblWrapTextHandler::~TQsDblWrapTextHandler() = default;

void TQsDblWrapTextHandler::Clear()
{
    FNotation.Output.clear();
    FExpression.Output.clear();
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

void TQsDblWrapTextHandler::SplitUnits(QStringView Text, bool SkipZero, std::vector<TUnit> &Units)
{
    Units.clear();
    Units.reserve(size_t(Text.size()) * 2);
    const qsizetype size = Text.size();
    for (qsizetype i = 0; i < size; ++i) {
        char32_t cp = Text[i].unicode();
        qsizetype chars = 1;
        if (QChar::isHighSurrogate(cp) && i + 1 < size && Text[i + 1].isLowSurrogate()) {
            cp = QChar::surrogateToUcs4(Text[i], Text[i + 1]);
            chars = 2;
        }
        const QStringView character = Text.mid(i, chars);
        i += chars - 1;
        if (GbkCharLength(cp) == 2) {
            // Both bytes of a double-byte character belong to its run, whatever their
            // values, so no break ever falls between them.
            Units.push_back({TQsWrapCharRecord::rkDoubleByte, false, character});
            Units.push_back({TQsWrapCharRecord::rkDoubleByte, false, QStringView()});
            continue;
        }
        const bool number = (cp >= u'0' && cp <= u'9') || cp == u'.';
        Units.push_back({number ? TQsWrapCharRecord::rkNumber : TQsWrapCharRecord::rkOther, SkipZero && cp == 0,
                         character});
    }
}

void TQsDblWrapTextHandler::CheckBreak(TSide &Side, bool NextIsNumber)
{
    if (Side.Record.LineLength < Side.Capacity)
        return;
    QString line;
    Side.Record.BreakLine(NextIsNumber, line);
    Side.Output.append(line);
    ++Side.LineNo;
    Side.Capacity = GetLineCharCount(Side.LineNo);
    Side.Record.CarryOver();
}

void TQsDblWrapTextHandler::WrapTexts(const QStringList &NotationLines, const QStringList &ExpressionLines)
{
    TSide *const sides[] = {&FNotation, &FExpression};
    for (TSide *side : sides) {
        side->Output.clear();
        side->Record.Reset();
        side->LineNo = 1;
        side->Capacity = GetLineCharCount(1);
    }
    const qsizetype lineCount = std::max(NotationLines.size(), ExpressionLines.size());
    for (qsizetype i = 0; i < lineCount; ++i) {
        SplitUnits(i < NotationLines.size() ? QStringView(NotationLines[i]) : QStringView(), false, FNotation.Units);
        SplitUnits(i < ExpressionLines.size() ? QStringView(ExpressionLines[i]) : QStringView(), true,
                   FExpression.Units);
        const size_t positions = std::max(FNotation.Units.size(), FExpression.Units.size());
        for (size_t j = 0; j < positions; ++j)
            for (TSide *side : sides) {
                const std::vector<TUnit> &units = side->Units;
                if (j < units.size() && !units[j].Skip)
                    side->Record.AddChar(units[j].Kind, units[j].Text);
                const bool nextIsNumber = j + 1 < units.size() && units[j + 1].Kind == TQsWrapCharRecord::rkNumber;
                CheckBreak(*side, nextIsNumber);
            }
        if (i + 1 == lineCount)
            break;
        // The joints between input lines: three blanks beside " + ". The last byte added is
        // a separator, so a break here carries nothing.
        static const QString blank = QStringLiteral(" ");
        static const QString plus = QStringLiteral("+");
        for (int k = 0; k < 3; ++k) {
            FNotation.Record.AddChar(TQsWrapCharRecord::rkOther, blank);
            CheckBreak(FNotation, false);
            FExpression.Record.AddChar(TQsWrapCharRecord::rkOther, k == 1 ? plus : blank);
            CheckBreak(FExpression, false);
        }
    }
    for (TSide *side : sides)
        if (side->Record.LineLength > 0)
            side->Output.append(side->Record.Line);
}
