#pragma once

// The cutting of an item's notation and expression into display lines of a fixed pixel
// width, line for line in parallel, so that the n-th notation line stands beside the n-th
// expression line. The calculation-book grid and every print view of the calculation book
// wrap with it; each owner makes its own handler and gives it its own width.
//
// Text is measured in GBK bytes, every byte taking the same width of 6.2 pixels. A line
// never ends inside a double-byte character: one that would be cut moves whole onto the
// next line. A number ("0" to "9" and ".") that would be cut at the end of a line moves
// whole onto the next line too, unless it fills the whole line. A character that GBK
// cannot hold keeps its place and counts as one byte (the "?" the code page would make of
// it), so nothing of the text is lost by wrapping.

#include "unObject.h"

#include <QString>
#include <QStringList>
#include <QStringView>

#include <array>
#include <vector>

// The state of one side (notation or expression) while its lines are built. The units it
// adds are bytes; a double-byte character is added as its two bytes one after the other.
// The line is a stretch of the side's text, so building it copies nothing.
class TQsWrapCharRecord : public TObject
{
    Q_GADGET
    QS_GADGET_META

public:
    // The kind of run the last added byte belongs to.
    enum TRunKind : quint8 { rkOther = 0, rkNumber = 1, rkDoubleByte = 2 };

    void Reset();
    // Appends one byte of Kind; Chars is how many characters of the text it takes into the
    // line (its whole character for the first byte, none for the second byte of a
    // double-byte character).
    void AddChar(TRunKind Kind, int Chars)
    {
        if (Kind == rkDoubleByte) {
            DoubleByteRun = RunKind == rkDoubleByte ? DoubleByteRun + 1 : 1;
        } else {
            if (RunKind == rkDoubleByte)
                DoubleByteRun = 0;
            if (Kind == rkNumber)
                NumberRun = RunKind == rkNumber ? NumberRun + 1 : 1;
        }
        RunKind = Kind;
        LineEnd += Chars;
        ++LineLength;
    }
    // Count single-byte characters of Kind (other or number) one after the other, as
    // Count calls of AddChar would add them.
    void AddRun(TRunKind Kind, int Count)
    {
        if (RunKind == rkDoubleByte)
            DoubleByteRun = 0;
        if (Kind == rkNumber)
            NumberRun = RunKind == rkNumber ? NumberRun + Count : Count;
        RunKind = Kind;
        LineEnd += Count;
        LineLength += Count;
    }
    // Closes the line, cutting a tail off into the carry: the first byte of a double-byte
    // character, or a number that NextIsNumber says goes on past the break. LineText is the
    // closed line, taken from Text, the side's text.
    void BreakLine(bool NextIsNumber, QStringView Text, QString &LineText);
    // BreakLine without taking the line's text.
    void CloseLine(bool NextIsNumber);
    // Starts the next line with the tail cut off at the last break.
    void CarryOver();

    TRunKind RunKind = rkOther;
    // Consecutive double-byte bytes of the current run, counted from its first byte across
    // line breaks: odd means the line ends on the first byte of a character.
    int DoubleByteRun = 0;
    int NumberRun = 0;
    // The line being built: the characters LineStart up to LineEnd of the side's text, in
    // LineLength bytes.
    qsizetype LineStart = 0;
    qsizetype LineEnd = 0;
    int LineLength = 0;
    // The tail cut off at the last break: the characters from CarryStart up to LineEnd.
    qsizetype CarryStart = 0;
    int CarryLength = 0;
};

class TQsDblWrapTextHandler : public TObject
{
    Q_GADGET
    QS_GADGET_META

public:
    TQsDblWrapTextHandler();
    TQsDblWrapTextHandler(const TQsDblWrapTextHandler &) = delete;
    TQsDblWrapTextHandler &operator=(const TQsDblWrapTextHandler &) = delete;
    ~TQsDblWrapTextHandler() override;

    // Empties both outputs and the widths.
    void Clear();
    // The width in pixels of the next line: the first call gives line 1, the next line 2.
    void AddLineWidth(int Width);
    double GetCharWidth() const { return 6.2; }
    // The width of line LineNo (from 1); a line beyond the widths added takes the last one,
    // and with no width added at all every line is 0 pixels wide.
    int GetLineWidth(int LineNo) const;
    // The bytes that fit on line LineNo: the width divided by 6.2 and floored, where the
    // divisor is the double nearest to 6.2, which lies slightly above it; so a width that
    // is a whole multiple of 31 pixels holds one byte fewer than the exact quotient (31
    // gives 4, 496 gives 79). Computed with integers: 150 gives 24, 330 gives 53, 498 and
    // 500 give 80, anything under 7 gives 0.
    int GetLineCharCount(int LineNo) const;
    static int CharCountOfWidth(int Width);

    // Fills WrappedNotation and WrappedExpression. Consecutive input lines run on within
    // one output text: notation lines joined by three blanks, expression lines by " + ".
    // The two outputs may differ in length; empty inputs give two empty outputs.
    void WrapTexts(const QStringList &NotationLines, const QStringList &ExpressionLines);
    // The same for one notation line and one expression line, as the callers have them.
    void WrapTexts(const QString &Notation, const QString &Expression);

    const QStringList &WrappedNotation() const { return FNotation.Output; }
    const QStringList &WrappedExpression() const { return FExpression.Output; }
    // The lines of each side of the last wrap, with or without their texts.
    int NotationLineCount() const { return FNotation.Lines; }
    int ExpressionLineCount() const { return FExpression.Lines; }
    // The lines WrapTexts(Notation, ExpressionShown) makes, with ExpressionShown the
    // expression with each ASCII character C read as AsciiMap[C], counted without making
    // the texts: for a caller that must know how many lines an item takes before it shows
    // them. AsciiMap maps to characters of the basic plane, none a surrogate. Both outputs
    // are left empty.
    int CountLines(QStringView Notation, QStringView Expression, const char16_t *AsciiMap);
    // While set, a wrap only counts the lines: both outputs stay empty.
    void SetCountOnly(bool Value) { FCountOnly = Value; }
    bool CountOnly() const { return FCountOnly; }

    // The screen font the lines are meant for; measuring does not use it.
    static QString FontName() { return QStringLiteral("宋体"); }
    static int FontSize() { return 9; }
    static int FontCharset() { return 134; }

private:
    struct TSide
    {
        TQsWrapCharRecord Record;
        QStringList Output;
        int Lines = 0;
        int LineNo = 1;
        int Capacity = 0;
    };

    void Wrap(const QString *Notation, qsizetype NotationCount, const QString *Expression,
              qsizetype ExpressionCount);
    // One side's lines: Lines[0 .. Count) of the LineCount input lines, each taking
    // Positions[i] byte positions (the longer of the two sides' line i).
    void WrapSide(TSide &Side, const QString *Lines, qsizetype Count, qsizetype LineCount,
                  const std::vector<int> &Positions, bool Expression);
    // After a byte position: closes the side's line once it has reached its capacity.
    void CheckBreak(TSide &Side, QStringView Text, bool NextIsNumber)
    {
        if (Side.Record.LineLength >= Side.Capacity)
            BreakSide(Side, Text, NextIsNumber);
    }
    void BreakSide(TSide &Side, QStringView Text, bool NextIsNumber);
    void StartSide(TSide &Side);
    template <class TChars>
    void AddChars(TSide &Side, const TChars &Text, QStringView View, qsizetype Pos, qsizetype End, int &Bytes);
    // The side's breaks at the positions past its own Bytes up to Positions.
    void IdleBreaks(TSide &Side, QStringView View, int Bytes, int Positions);

    TSide FNotation;
    TSide FExpression;
    std::vector<int> FLineWidths;
    std::vector<int> FPositions;
    bool FCountOnly = false;
    // How CountLines reads each ASCII character of the texts, for the last map it was given.
    std::array<quint8, 128> FShownKinds{};
    std::array<quint8, 128> FPlainKinds{};
    const char16_t *FKindsMap = nullptr;
    bool FKindsMade = false;
};
