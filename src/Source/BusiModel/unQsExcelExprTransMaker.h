#pragma once

#include "unQsExprTransMaker.h"

// The translator each column owns for the work-book export: the column's formula for one
// row as an Excel formula, each reference replaced by the address the row gives for it
// and each function name by its Excel name (the program-wide TQsExcelFuncTranslate).
class TQsExcelExprTransMakerEx : public TQsExprTransMakerEx
{
    Q_GADGET
    QS_GADGET_META

public:
    // "=" and the formula, operators left as they are; the empty text for an empty
    // formula. A nil row, or a formula that does not tokenise, leaves Text as Expr. A and
    // B are handed on to the row, as the offsets of the sheet in the workbook.
    void Translate(IQsExcelExprTransHandler *Row, const QString &Expr, QString &Text, int A, int B);
    using TQsExprTransMaker::Translate;
};
