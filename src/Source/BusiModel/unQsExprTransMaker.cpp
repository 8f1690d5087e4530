/*
 * Splits formula text into tokens and rebuilds a formula for one row, with references swapped for
 * the row's own text. The public Translate methods differ only in the flags they hand to
 * TranslateDisplay, which runs WalkFormula and lets a callback turn tokens into output.
 * WalkFormula steps with NextFormulaTokenEnd, whose Pos is both input and result; a kind of
 * ftError ends the walk and the formula goes back as it came. The mode sent with each question
 * comes from GetMode, which TQsExprTransMakerEx takes from the root of its column, so SetColumn
 * has to come before translating for a mode other than 0.
 */
#include "unQsExprTransMaker.h"

#include "unEnCryption.h"
#include "unGbkCodec.h"
#include "unQsError.h"

namespace {

bool IsAsciiLetter(QChar c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

bool IsAsciiDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

// Digits and full stops from Pos, then a "%" when one follows; false for two full stops.
bool ReadNumber(const QString &Text, int &Pos)
{
    int stops = 0;
    while (Pos < Text.size() && (IsAsciiDigit(Text.at(Pos)) || Text.at(Pos) == u'.')) {
        if (Text.at(Pos) == u'.')
            ++stops;
        ++Pos;
    }
    if (Pos < Text.size() && Text.at(Pos) == u'%')
        ++Pos;
    // The whole run is read before it is refused, so "1.2.3" is one bad number, not "1.2" with a
    // rest.
    return stops <= 1;
}

QString AskDisplayRef(IQsExprTransHandler *Handler, const QString &Name, int Mode)
{
    QString text;
    Handler->TranslateRef(Name, QsColumnRefKind, text, Mode);
    return text;
}

QStringView DisplayOperator(QStringView Token)
{
    if (Token == u"*")
        return u"×";
    if (Token == u"/")
        return u"÷";
    return Token;
}

} // namespace

QByteArray DecipherDisplayText(const QString &S)
{
    QS_ASSERT(DisplayTextCipher, QStringLiteral("显示文字的密码器尚未创建"), "BusiModel/unQsExprTransMaker");
    return DisplayTextCipher->DecodeString(FromGbk(ToGbk(S)));
}

int NextFormulaToken(const QString &Text, int &Pos, QString &Token)
{
    Token.clear();
    const int start = Pos;
    const int kind = NextFormulaTokenEnd(Text, Pos);
    if (kind != ftError)
        Token = Text.mid(start, Pos - start);
    return kind;
}

int NextFormulaTokenEnd(const QString &Text, int &Pos)
{
    if (Pos < 0 || Pos >= Text.size())
        return ftError;
    const QChar c = Text.at(Pos);
    int kind = ftError;
    if (c == u' ' || c == u',') {
        ++Pos;
        kind = ftSeparator;
    } else if (c == u'(') {
        ++Pos;
        kind = ftOpen;
    } else if (c == u')') {
        ++Pos;
        kind = ftClose;
    } else if (c == u'*' || c == u'/' || c == u'^') {
        ++Pos;
        kind = ftOperator;
    } else if (c == u'+' || c == u'-') {
        // Only the character directly before decides whether a sign may belong to a number. "(-3%"
        // gives "(" and the number "-3%", while in "2*-3" or "( -3" the "-" is an operator and "3"
        // a number of its own.
        const bool signPlace = Pos == 0 || Text.at(Pos - 1) == u'(' || Text.at(Pos - 1) == u',';
        ++Pos;
        kind = ftOperator;
        if (signPlace && Pos < Text.size() && IsAsciiDigit(Text.at(Pos)))
            kind = ReadNumber(Text, Pos) ? ftNumber : ftError;
    } else if (IsAsciiDigit(c)) {
        kind = ReadNumber(Text, Pos) ? ftNumber : ftError;
    } else if (IsAsciiLetter(c)) {
        ++Pos;
        while (Pos < Text.size() && (IsAsciiLetter(Text.at(Pos)) || IsAsciiDigit(Text.at(Pos))))
            ++Pos;
        kind = ftIdentifier;
    } else if (c == u'[') {
        // Counting depth keeps "[a[1]]" one token; a missing "]" runs Pos to the end with depth
        // above 0, which is an error.
        int depth = 0;
        while (Pos < Text.size()) {
            const QChar d = Text.at(Pos++);
            if (d == u'[')
                ++depth;
            else if (d == u']' && --depth == 0)
                break;
        }
        kind = depth == 0 ? ftReference : ftError;
    } else if (c == u'_') {
        // The "(" is left for the next call: "_INT(2)" gives "_INT" and then ftOpen. Without any
        // "(" the rest of the text is the name.
        const qsizetype open = Text.indexOf(u'(', Pos);
        Pos = open < 0 ? int(Text.size()) : int(open);
        kind = ftFunction;
    }
    return kind;
}

// A leading sign counts too: "-3" and "2+3" give true, "(2+3)*4" gives false.
bool HasTopLevelSign(const QString &S)
{
    int depth = 0;
    for (QChar c : S) {
        if (c == u'(')
            ++depth;
        else if (c == u')')
            --depth;
        else if ((c == u'+' || c == u'-') && depth < 1)
            return true;
    }
    return false;
}

// Each bracket is a single character, which TranslateDisplay relies on when it takes at(0) as the
// remark mark.
void RemarkBrackets(int Style, QString &Open, QString &Close)
{
    switch (Style) {
    case 0:
        Open = QStringLiteral("{");
        Close = QStringLiteral("}");
        break;
    case 1:
        Open = QStringLiteral("｛");
        Close = QStringLiteral("｝");
        break;
    default:
        Open = QStringLiteral("[");
        Close = QStringLiteral("]");
        break;
    }
}

// ---- TQsExprTransMaker ------------------------------------------------------------------

void TQsExprTransMaker::SetColumn(TQsBaseItem *Column)
{
    FColumn = Column;
    // Called after the assignment because an override reads the new column through GetColumn().
    ColumnChanged();
}

int TQsExprTransMaker::GetMode() const
{
    return 0;
}

QString TQsExprTransMaker::BracketReplacement(const QString &R, const QString &Written, const QString &Expr,
                                              int PosAfter)
{
    // With [a] = "1+2", "[a]*3" has to become "(1+2)×3", or the sign would bind differently from
    // the stored formula. "([a])" and a lone "[a]" need no further pair.
    if (!HasTopLevelSign(R))
        return R;
    const bool inBrackets = Written.endsWith(u'(') && PosAfter < Expr.size() && Expr.at(PosAfter) == u')';
    const bool wholeFormula = Written.isEmpty() && PosAfter >= Expr.size();
    if (inBrackets || wholeFormula)
        return R;
    return u'(' + R + u')';
}

void TQsExprTransMaker::Translate(IQsExprTransHandler *Row, const QString &Expr, QString &Text)
{
    TranslateDisplay(Row, Expr, Text, false, 0);
}

void TQsExprTransMaker::TranslateExpr(IQsExprTransHandler *Row, const QString &Expr, QString &Text, quint8 Style)
{
    TranslateDisplay(Row, Expr, Text, true, Style);
}

void TQsExprTransMaker::TranslateItemExpr(IQsExprTransHandler *Item, const QString &Expr, QString &Text, quint8 Style)
{
    TranslateDisplay(Item, Expr, Text, true, Style, true);
}

void TQsExprTransMaker::TranslateDisplay(IQsExprTransHandler *Row, const QString &Expr, QString &Text, bool Remarks,
                                         quint8 Style, bool ItemRemarks)
{
    // Set first, so that a null Row or a failed walk leaves the formula as written.
    Text = Expr;
    if (!Row)
        return;
    const int mode = GetMode();
    const auto ask = [mode](IQsExprTransHandler *handler, const QString &name) {
        return AskDisplayRef(handler, name, mode);
    };
    QString open, close;
    RemarkBrackets(Style, open, close);
    QString output;
    // Tokens that stand as they are written are copied a stretch at a time: Expr up to
    // copied is in the output, and from there up to the token being read it is still to go.
    qsizetype copied = 0;
    const auto copyUpTo = [&](QString &out, qsizetype End) {
        if (End > copied)
            out += QStringView(Expr).mid(copied, End - copied);
        copied = End;
    };
    // A null mark turns remarks off in WalkFormula. With marks set, they are tested before tokens,
    // so in the "[" style a "[" opens a remark and not a reference.
    const QChar remarkOpen = ItemRemarks ? open.at(0) : QChar();
    const QChar remarkClose = ItemRemarks ? close.at(0) : QChar();
    const bool ok = WalkFormula(Expr, output, remarkOpen, remarkClose, [&](int kind, QStringView token, int posAfter, QString &out) {
        const bool shown = kind == ftOperator && token.size() == 1 && (token[0] == u'*' || token[0] == u'/');
        // Nothing is lost by returning: the token stays pending behind copied and goes out with
        // the next stretch, typed remarks included.
        if (!shown && kind != ftReference && !(kind == ftIdentifier && Remarks))
            return;
        // The pending text must be in out before the replacement is made, since BracketReplacement
        // looks at the end of out for a "(". Moving copied to posAfter then drops the token's
        // written form.
        copyUpTo(out, posAfter - token.size());
        copied = posAfter;
        if (shown) {
            out += DisplayOperator(token);
        } else if (kind == ftReference) {
            const QString reference = token.toString();
            out += BracketReplacement(ResolveReference(Row, reference, ask), out, Expr, posAfter);
            if (Remarks) {
                // The name after the reference's last full stop.
                const QStringView name = QStringView(reference).mid(1, reference.size() - 2);
                // Without a full stop lastIndexOf gives -1, so the cut starts at 0 and keeps the
                // whole name.
                out += open + name.mid(name.lastIndexOf(u'.') + 1).toString() + close;
            }
        } else {
            const QString name = token.toString();
            out += name + open + AskDisplayRef(Row, name, mode) + close;
        }
    });
    if (ok) {
        // Adds what follows the last replaced token, such as the "3" of "[a]*3".
        copyUpTo(output, Expr.size());
        Text = output;
    }
}

// ---- TQsExprTransMakerEx ----------------------------------------------------------------

int TQsExprTransMakerEx::GetMode() const
{
    return FControl ? FControl->GetTransMode() : 0;
}

void TQsExprTransMakerEx::ColumnChanged()
{
    // Cleared first, so that a null column or a root without the interface falls back to mode 0
    // instead of keeping the former control.
    FControl = nullptr;
    if (TQsBaseItem *column = GetColumn())
        FControl = dynamic_cast<IQsExprTransControl *>(column->GetRoot());
}
