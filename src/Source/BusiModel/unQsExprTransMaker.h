#pragma once

// The forms of expressions and work-sheet formulas beyond the stored one.
//
// Expressions are stored with the ASCII signs + - * / and shown with ＋ － × ÷. A
// work-sheet column holds one formula for all its rows, with references in square
// brackets ("[长]*[宽]"); the translators give, for one row, the formula with each
// reference replaced by what the row answers for it: its display form, its printed form
// (values with the names as remarks) and its Excel form (cell addresses).

#include "unCalcObj.h"
#include "unObject.h"
#include "unQsBaseItem.h"
#include "unQsExprTransHandlerIntf.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

// ---- Sign conversion and deciphering ----------------------------------------------------

// + - * / become ＋ － × ÷, for showing and printing stored expressions.
inline QString ExprSignsToDisplay(const QString &S)
{
    return ExprSignsToFullWidth(S);
}
// ＋ － × ÷ become + - * /; items store their calculation expressions through it.
inline QString ExprSignsToAscii(const QString &S)
{
    return ExprSignsToHalfWidth(S);
}

// A text the program keeps enciphered for display (the splash text), deciphered with
// DisplayTextCipher; the bytes are in the system code page. Raises EQsError for a text
// that is no cipher text, and EAssertionFailed before the ciphers are created.
QByteArray DecipherDisplayText(const QString &S);

// ---- Formula tokens ---------------------------------------------------------------------

enum TQsFormulaToken : int {
    ftError = -1,      // beyond the end, or a text no token begins with
    ftNumber = 0,      // digits and full stops, an optional "%"; signed after a start, "(" or ","
    ftOperator = 1,    // + - * / ^
    ftOpen = 2,        // (
    ftClose = 3,       // )
    ftReference = 4,   // [name], nested brackets counted, brackets included
    ftFunction = 5,    // "_" and what follows up to the next "("
    ftSeparator = 6,   // a blank or ","
    ftIdentifier = 7,  // an ASCII letter and the ASCII letters and digits after it
    ftRemark = 8,      // an item's remark, its brackets included: only where a walk asks for it
};

// The token at Pos (0-based), which moves past it. ftError beyond the end, for a character
// no token begins with (a Chinese character among them), for a number with two full
// stops and for a reference that does not close.
int NextFormulaToken(const QString &Text, int &Pos, QString &Token);
// The same without making the token: it is Text from the Pos given up to the Pos left.
int NextFormulaTokenEnd(const QString &Text, int &Pos);
// A "+" or "-" outside every round bracket.
bool HasTopLevelSign(const QString &S);

// The remark brackets of a style: 0 "{" "}", 1 "｛" "｝", any other "[" "]".
void RemarkBrackets(int Style, QString &Open, QString &Close);

// ---- The translators --------------------------------------------------------------------

// The display and printed forms of a column's formula for one row. A formula that does
// not tokenise (see NextFormulaToken) is given back unchanged; nothing raises.
class TQsExprTransMaker : public TObject
{
    Q_GADGET
    QS_GADGET_META

public:
    TQsExprTransMaker() = default;
    TQsExprTransMaker(const TQsExprTransMaker &) = delete;
    TQsExprTransMaker &operator=(const TQsExprTransMaker &) = delete;

    // The work-sheet column translated for (not owned).
    TQsBaseItem *GetColumn() const { return FColumn; }
    void SetColumn(TQsBaseItem *Column);

    // The mode handed to the row with each reference.
    virtual int GetMode() const;

    // Operators * and / shown as × and ÷, each reference replaced by the row's display
    // form of it. A nil row leaves the formula as it is.
    void Translate(IQsExprTransHandler *Row, const QString &Expr, QString &Text);
    // As Translate, and each reference followed by its name, each identifier by its value,
    // in the remark brackets of Style: with [长] = 2, "[长]*3" becomes "2{长}×3".
    void TranslateExpr(IQsExprTransHandler *Row, const QString &Expr, QString &Text, quint8 Style);
    // As TranslateExpr for an item's calculation expression, whose remarks stand in the
    // brackets of Style: a remark (from its opening bracket to the next closing one, as the
    // calculation reads it) is copied as it was typed, never read as a reference. A remark
    // left open or a closing bracket outside one leaves the expression unchanged.
    void TranslateItemExpr(IQsExprTransHandler *Item, const QString &Expr, QString &Text, quint8 Style);

protected:
    // Called after the column changed.
    virtual void ColumnChanged() {}

    // What stands for the reference Token (brackets included) of a formula: for a plain
    // name what Ask(handler, name) gives through Row; for a dotted name what the handler
    // of the last scope reached through Row's IScript gives for the last segment, or the
    // token itself when a scope is missing or does not offer THandler.
    template <class THandler, class TAsk>
    static QString ResolveReference(THandler *Row, const QString &Token, TAsk &&Ask);

    // Replacement R of a reference put in round brackets when it holds a top-level sign,
    // except when the brackets are there already ("(" written, ")" next) and when the
    // reference is the whole formula. PosAfter is where the formula goes on after it.
    static QString BracketReplacement(const QString &R, const QString &Written, const QString &Expr, int PosAfter);

    // Runs over the tokens of Expr; Emit(Kind, Token, PosAfter, Output) appends the
    // translation of each, Token a view into Expr. False (Output then meaningless) at a
    // token of kind ftError. With a RemarkOpen, what runs from it to the next RemarkClose
    // is one token of kind ftRemark, and a RemarkClose outside a remark is an error.
    template <class TEmit>
    static bool WalkFormula(const QString &Expr, QString &Output, TEmit &&Emit);
    template <class TEmit>
    static bool WalkFormula(const QString &Expr, QString &Output, QChar RemarkOpen, QChar RemarkClose, TEmit &&Emit);

private:
    // Translate, with Remarks TranslateExpr, and with ItemRemarks as well TranslateItemExpr.
    void TranslateDisplay(IQsExprTransHandler *Row, const QString &Expr, QString &Text, bool Remarks, quint8 Style,
                          bool ItemRemarks = false);

    TQsBaseItem *FColumn = nullptr;
};

// The translator each column owns for its display: it takes the mode from the
// IQsExprTransControl of the column's root, looked up when the column is set.
class TQsExprTransMakerEx : public TQsExprTransMaker
{
    Q_GADGET
    QS_GADGET_META

public:
    int GetMode() const override;

protected:
    void ColumnChanged() override;

private:
    IQsExprTransControl *FControl = nullptr;
};

// ---- Template members -------------------------------------------------------------------

template <class THandler, class TAsk>
QString TQsExprTransMaker::ResolveReference(THandler *Row, const QString &Token, TAsk &&Ask)
{
    const QString name = Token.mid(1, Token.size() - 2);
    if (!name.contains(u'.'))
        return Ask(Row, name);
    const QStringList segments = name.split(u'.');
    IScript *scope = dynamic_cast<IScript *>(Row);
    for (qsizetype i = 0; scope && i + 1 < segments.size(); ++i)
        scope = scope->GetSubScript(segments.at(i));
    auto *handler = dynamic_cast<THandler *>(scope);
    if (!handler)
        return Token;
    return Ask(handler, segments.last());
}

template <class TEmit>
bool TQsExprTransMaker::WalkFormula(const QString &Expr, QString &Output, TEmit &&Emit)
{
    return WalkFormula(Expr, Output, QChar(), QChar(), std::forward<TEmit>(Emit));
}

template <class TEmit>
bool TQsExprTransMaker::WalkFormula(const QString &Expr, QString &Output, QChar RemarkOpen, QChar RemarkClose,
                                    TEmit &&Emit)
{
    Output.clear();
    // Most tokens are copied as they stand: room for them all at once.
    Output.reserve(Expr.size() + Expr.size() / 4 + 16);
    int pos = 0;
    while (pos < Expr.size()) {
        const int start = pos;
        int kind = ftError;
        if (!RemarkOpen.isNull() && Expr.at(pos) == RemarkOpen) {
            const qsizetype end = Expr.indexOf(RemarkClose, pos + 1);
            if (end < 0)
                return false;
            pos = int(end) + 1;
            kind = ftRemark;
        } else if (RemarkOpen.isNull() || Expr.at(pos) != RemarkClose) {
            kind = NextFormulaTokenEnd(Expr, pos);
        }
        if (kind == ftError)
            return false;
        Emit(kind, QStringView(Expr).mid(start, pos - start), pos, Output);
    }
    return true;
}
