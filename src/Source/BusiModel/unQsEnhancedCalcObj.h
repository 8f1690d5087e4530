#pragma once

#include "unQsCalcObjBase.h"

// The calculator of the list and quota items and their sub-specs. Besides the
// bracketed form it reads names written without brackets, Chinese names included, so that
// an expression can use the symbols of other items directly: 长*宽+[a.b].
//
// A name begins with an ASCII letter, a CJK ideograph, any other character that GBK writes
// in two bytes, or "["; it runs up to the first of # ( ) * + , - / ^ _ { and the full-width
// ， 。 ； ： ？, so blanks, digits, full stops and "]" belong to it (a b is one name, and
// [a.b] keeps its brackets for the scope). Blanks at its end do not belong to it.
class TEnhancedCalcObj : public TQsCalcObjBase
{
    Q_GADGET
    QS_GADGET_META

public:
    TEnhancedCalcObj() = default;

    // The name is the text after the leading "[" up to the first "]"; a name that itself
    // begins with "[" gets its "]" back. PI is π; every other name goes to the scope.
    int ResolveName(const QString &token, int evaluate, double &value) override;

protected:
    TNameRead ReadName(QStringView text, qsizetype &pos, TConversion &c) override;
};

// The item calculator of the program; exists between InitQsEnhancedCalcObjUnit and
// FreeQsEnhancedCalcObjUnit. Its function events stay unassigned, so item expressions have
// the built-in functions only. The start-up of the environment switches its recording on.
extern TEnhancedCalcObj *GlobalEnhancedCalcObj;
void InitQsEnhancedCalcObjUnit();
void FreeQsEnhancedCalcObjUnit();
