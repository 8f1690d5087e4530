/*
 * Holds the text arithmetic behind typing in the calculation book: editing around a caret,
 * filtering keys, measuring text in GBK bytes, and converting or checking field values. Around a
 * rebuild of the wrapped rows, CaretToBytePos turns the caret into a byte offset; LocateCaretRow
 * then finds the row and uses BytePosToCaret to turn the remainder back into characters.
 * ExprEditorKey answers nothing when the editor should handle the key itself, while
 * CalcBookKeyFilter answers a null QChar to drop it.
 */
#include "unQsLiveEntry.h"

#include "unGbkCodec.h"
#include "unNumberText.h"
#include "UnQsColorList.h"
#include "unQsBaseItem.h"

#include <limits>

namespace {

// The operator signs come from the business model's one table of them.
bool IsWideSign(QChar C)
{
    return ExprSignToHalfWidth(C) != C;
}

// The full-width sign of an ASCII operator key; nothing for any other key.
QChar FullWidthSign(QChar Key)
{
    const QChar Sign = ExprSignToFullWidth(Key);
    return Sign != Key ? Sign : QChar();
}

// CaretAfter counts from the start of Piece: "[]" put into "ab" at caret 1 with CaretAfter 1 gives
// "a[]b" and caret 2.
TLiveKeyEdit InsertAt(const QString &Text, int Caret, const QString &Piece, int CaretAfter)
{
    TLiveKeyEdit Edit;
    Edit.Text = Text.left(Caret) + Piece + Text.mid(Caret);
    Edit.Caret = Caret + CaretAfter;
    return Edit;
}

} // namespace

int WeightedLength(const QString &Text)
{
    int Length = 0;
    for (QChar C : Text)
        Length += IsWideSign(C) ? 2 : 1;
    return Length;
}

std::optional<TLiveKeyEdit> ExprEditorKey(const QString &Text, int Caret, QChar Key, bool SignsFullWidth,
                                          int SelectionStart, int SelectionLength)
{
    Caret = qBound(0, Caret, int(Text.size()));
    // A start outside the text or a length of zero counts as no selection, and the key is then
    // handled at the caret.
    if (SelectionStart >= 0 && SelectionLength > 0 && SelectionStart < Text.size()) {
        const int Start = SelectionStart;
        const int Length = qMin(SelectionLength, int(Text.size()) - Start);
        const QString Selected = Text.mid(Start, Length);
        // With "a+b" wholly selected, "[" gives "[a+b]" and caret 0 + 1 + 3 + 1 = 5, behind the
        // closing bracket.
        const auto Around = [&](const QString &Open, const QString &Close) {
            return TLiveKeyEdit{Text.left(Start) + Open + Selected + Close + Text.mid(Start + Length),
                                Start + int(Open.size()) + Length + int(Close.size())};
        };
        if (Key == u'[')
            return Around(QStringLiteral("["), QStringLiteral("]"));
        if (Key == u'{')
            return Around(QStringLiteral("{"), QStringLiteral("}"));
        if (Key == u'｛')
            return Around(QStringLiteral("｛"), QStringLiteral("｝"));
        if (SignsFullWidth) {
            const QChar Sign = FullWidthSign(Key);
            if (!Sign.isNull())
                return TLiveKeyEdit{Text.left(Start) + Sign + Text.mid(Start + Length), Start + 1};
        }
        // Any other key replaces the selection as the editor does it.
        return std::nullopt;
    }
    // A closing bracket typed right before the same one (the pair put it there) steps over
    // it, as the natural keys of "3{长}*2" mean.
    if ((Key == u']' || Key == u'}' || Key == u'｝') && Caret < Text.size() && Text.at(Caret) == Key)
        return TLiveKeyEdit{Text, Caret + 1};
    if (Key == u'[')
        return InsertAt(Text, Caret, QStringLiteral("[]"), 1);
    if (Key == u'{')
        return InsertAt(Text, Caret, QStringLiteral("{}"), 1);
    if (Key == u'｛')
        return InsertAt(Text, Caret, QStringLiteral("｛｝"), 1);
    if (SignsFullWidth) {
        const QChar Sign = FullWidthSign(Key);
        if (!Sign.isNull())
            return InsertAt(Text, Caret, QString(Sign), 1);
    }
    return std::nullopt;
}

QChar CalcBookKeyFilter(const QString &FieldName, QChar Key, const QString &Text, int Caret, int SelectionLength)
{
    if (FieldName == u"PreQuantity") {
        const ushort Code = Key.unicode();
        if (Code == 8 || Code == 13 || Key == u'.' || (Key >= u'0' && Key <= u'9'))
            return Key;
        // A sign only in front, and only one: the range check accepts negative values.
        if (Key == u'-' && Caret == 0 && (SelectionLength > 0 || !Text.startsWith(u'-')))
            return Key;
        return {};
    }
    if (FieldName == u"ItemCode")
        return Key == u' ' ? QChar() : Key;
    // Two full-width bracket styles are mapped to the ASCII pair, which ExprEditorKey completes
    // and steps over.
    if (FieldName == u"ExprNotain") {
        if (Key == u'【' || Key == u'［')
            return u'[';
        if (Key == u'】' || Key == u'］')
            return u']';
    }
    return Key;
}

// Explicit ranges keep out letters and digits beyond ASCII, which QChar's own tests would accept;
// a leading digit passes here, since one key does not tell its place in the name.
bool SymbolKeyAccepted(QChar Key)
{
    return (Key >= u'0' && Key <= u'9') || (Key >= u'A' && Key <= u'Z') || (Key >= u'a' && Key <= u'z');
}

int CaretToBytePos(const QString &Text, int CharPos, bool IsExprRow)
{
    CharPos = qBound(0, CharPos, int(Text.size()));
    // A caret between the halves of a surrogate pair counts the whole character.
    if (CharPos > 0 && CharPos < Text.size() && Text.at(CharPos - 1).isHighSurrogate())
        ++CharPos;
    const QString Before = Text.left(CharPos);
    return GbkLength(IsExprRow ? ToDisplaySigns(Before) : Before);
}

int BytePosToCaret(const QString &Text, int Bytes)
{
    int Count = 0;
    int Chars = 0;
    const int Size = int(Text.size());
    // A character is counted whole once begun: for "a长b" and 2 bytes, "a" makes 1, "长" makes 3,
    // and the answer is 2 characters.
    while (Chars < Size && Count < Bytes) {
        const QChar C = Text.at(Chars);
        int Step = 1;
        char32_t Cp = C.unicode();
        if (C.isHighSurrogate() && Chars + 1 < Size && Text.at(Chars + 1).isLowSurrogate()) {
            Cp = QChar::surrogateToUcs4(C, Text.at(Chars + 1));
            Step = 2;
        }
        // A character GBK lacks is written as "?": one byte.
        const int Len = qMax(1, GbkCharLength(Cp));
        Count += Len;
        Chars += Step;
    }
    return Chars;
}

TCaretPlace LocateCaretRow(const std::vector<TCaretRow> &Rows, int BytePos, bool IsExprKind)
{
    int Count = 0;
    for (size_t I = 0; I < Rows.size(); ++I) {
        const TCaretRow &Row = Rows[I];
        if (Row.IsExpr != IsExprKind)
            continue;
        const int Length = GbkLength(Row.DisplayText);
        // With two rows of the kind, 4 and 6 bytes long, offset 7 lands in the second at byte 3;
        // offset 4 still belongs to the first, at its end. The returned index also counts the
        // skipped rows of the other kind.
        if (Count + Length >= BytePos)
            return {int(I) + 1, BytePosToCaret(Row.DisplayText, BytePos - Count)};
        Count += Length;
    }
    return {2, 0};
}

int RowOfKind(const std::vector<TCaretRow> &Rows, bool IsExprKind, int N)
{
    int Found = -1;
    for (size_t I = 0; I < Rows.size(); ++I) {
        if (Rows[I].IsExpr != IsExprKind)
            continue;
        Found = int(I);
        // N falls by one at each match: for N = 1 the first match lowers it to 0 and the second
        // stops the loop. If the rows run out first, Found keeps the last match.
        if (N-- <= 0)
            break;
    }
    return Found;
}

QString PreQuantityRangeMessage()
{
    return QStringLiteral("审前工程量的值为[-999999999999, 999999999999]间的数值！");
}

bool IsPreQuantityInRange(const QString &Value)
{
    double Number = 0;
    if (!TryStrToFloat(Value.trimmed(), Number))
        return false;
    // Both limits are included, and a NaN would fail the comparisons and be refused.
    return Number >= -PreQuantityLimit && Number <= PreQuantityLimit;
}

QString SymbolLeadingDigitMessage()
{
    return QStringLiteral("请以a~z或A~Z之间的字符为首字定义变量名！");
}

QString SymbolTakenMessage(const QString &Name)
{
    return QStringLiteral("变量名 ") + Name + QStringLiteral(" 已被定义，请重新指定变量名！");
}

QString ImpTypeFromDisplay(const QString &Value)
{
    if (Value == u"清单")
        return QStringLiteral("Listing");
    if (Value == u"定额")
        return QStringLiteral("Quota");
    return Value;
}

// Not a full inverse of ImpTypeFromDisplay: "Manual" shows as empty, and an empty text converts
// back to empty, not to "Manual".
QString ImpTypeToDisplay(const QString &Value)
{
    if (Value == u"Listing")
        return QStringLiteral("清单");
    if (Value == u"Quota")
        return QStringLiteral("定额");
    if (Value == u"Manual")
        return {};
    return Value;
}

QString ItemCodeWithoutBlanks(const QString &Value)
{
    QString Result = Value;
    Result.remove(u' ');
    return Result;
}

std::optional<int> ColorTextForeground(const QString &ColorText)
{
    // A value no colour can take marks "no FGC entry".
    constexpr int NoColor = std::numeric_limits<int>::min();
    TQsCellStyle Style;
    Style.FontColor = NoColor;
    // The call can succeed without touching FontColor, and then the marker is still there; both
    // that and a failed call answer nothing.
    if (!ApplyColorValue(ColorText, Style) || Style.FontColor == NoColor)
        return std::nullopt;
    return Style.FontColor;
}
