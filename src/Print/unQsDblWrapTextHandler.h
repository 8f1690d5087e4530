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

#include <vector>

// The state of one side (notation or expression) while its lines are built. The units it
// adds are bytes; a double-byte character is added as its two bytes one after the other.
class TQsWrapCharRecord : public TObject
{
    Q_GADGET
    QS_GADGET_META

public:
    // The kind of run the last added byte belongs to.
    enum TRunKind : quint8 { rkOther = 0, rkNumber = 1, rkDoubleByte = 2 };

    void Reset();
    // Appends one byte of Kind; Text is the character it begins (empty for the second byte
    // of a double-byte character, which was appended with the first).
    void AddChar(TRunKind Kind, QStringView Text);
    // Closes the line, cutting a tail off into the carry: the first byte of a double-byte
    // character, or a number that NextIsNumber says goes on past the break.
    void BreakLine(bool NextIsNumber, QString &LineText);
    // Starts the next line with the tail cut off at the last break.
    void CarryOver();

    TRunKind RunKind = rkOther;
    // Consecutive double-byte bytes of the current run, counted from its first byte across
    // line breaks: odd means the line ends on the first byte of a character.
    int DoubleByteRun = 0;
    int NumberRun = 0;
    QString Line;
    int LineLength = 0;
    QString Carry;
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

    const QStringList &WrappedNotation() const { return FNotation.Output; }
    const QStringList &WrappedExpression() const { return FExpression.Output; }

    // The screen font the lines are meant for; measuring does not use it.
    static QString FontName() { return QStringLiteral("宋体"); }
    static int FontSize() { return 9; }
    static int FontCharset() { return 134; }

private:
    // One byte of a side's current input line.
    struct TUnit
    {
        TQsWrapCharRecord::TRunKind Kind;
        bool Skip;          // a zero character of the expression, which is never added
        QStringView Text;   // the character this byte begins; empty for a second byte
    };
    struct TSide
    {
        TQsWrapCharRecord Record;
        QStringList Output;
        int LineNo = 1;
        int Capacity = 0;
        // The bytes of the current input line.
        std::vector<TUnit> Units;
    };

    static void SplitUnits(QStringView Text, bool SkipZero, std::vector<TUnit> &Units);
    // After a byte position: closes the side's line once it has reached its capacity.
    void CheckBreak(TSide &Side, bool NextIsNumber);

    TSide FNotation;
    TSide FExpression;
    std::vector<int> FLineWidths;
};
