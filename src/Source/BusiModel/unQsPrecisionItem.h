#pragma once

#include "UnQsRule.h"
#include "unQsRuleItem.h"

#include "unCondSet.h"
#include "unQsBaseItem.h"

#include <QString>

#include <memory>

// One precision rule: for the field named by Code ("Qty"), the rule decides the rounding
// position, the exponent of the power of ten that values are rounded to (-2 hundredths,
// -3 thousandths, 0 units). The rule's values are whole numbers; any other text is refused
// when it is set or read.
class TQsPrecisionItem : public TQsRuleItem
{
    Q_GADGET
    QS_GADGET_META

public:
    TQsPrecisionItem();
    ~TQsPrecisionItem() override;

    // From another TQsPrecisionItem: Code, Name and a copy of the rule.
    void Assign(const TObject *Source);

    // Project-file form: CODE, NAME, ">" and the rule's DECIDE. A rule without branches
    // writes its DECIDE only when it holds a value or a default.
    int SaveToStream(QIODevice *Stream) override;

    int SaxStartElement(const QString &TagName, const TSaxAttributes &Attributes, TObject *&Child) override;
    int SaxEndElement(const QString &TagName, int &Action) override;
    int SaxCharacters(const QString &TagName, const QString &Text) override;
};
