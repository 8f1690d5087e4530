/*
 * Rewrites a column formula as Excel text token by token: references become the addresses the row
 * supplies, function names go through the program-wide table, and other tokens are copied.
 */
#include "unQsExcelExprTransMaker.h"

#include "unQsExcelFuncTranslate.h"

void TQsExcelExprTransMakerEx::Translate(IQsExcelExprTransHandler *Row, const QString &Expr, QString &Text, int A,
                                         int B)
{
    // Set before either early way out. The new formula grows in a separate string, so a walk that
    // fails midway cannot leave half of it in Text.
    Text = Expr;
    if (!Row)
        return;
    const int mode = GetMode();
    const auto ask = [mode, A, B](IQsExcelExprTransHandler *handler, const QString &name) {
        QString text;
        handler->GetExcelRef(name, QsColumnRefKind, text, A, B, mode);
        return text;
    };
    QString output;
    const bool ok = WalkFormula(Expr, output, [&](int kind, QStringView token, int posAfter, QString &out) {
        if (kind == ftReference)
            out += BracketReplacement(ResolveReference(Row, token.toString(), ask), out, Expr, posAfter);
        else if (kind == ftFunction)
            out += ExcelFuncNameOf(token.toString());
        else
            out += token;
    });
    if (ok)
        Text = output.isEmpty() ? QString() : u'=' + output;
}
