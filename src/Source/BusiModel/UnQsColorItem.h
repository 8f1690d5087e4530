#pragma once

#include "UnQsRule.h"
#include "unQsRuleItem.h"

#include "unCondSet.h"

#include <QString>

// The decision rule of a colour item. The grids decide it with an empty condition set, so
// here a level's ELSECONDVAL branch answers whenever no other branch of the level matches,
// also when the set holds no condition of that level's name: that branch is the rule's
// default colour. (The precision rules keep the stricter fallback of their base class.)
class TQsColorRule : public TQsRule
{
    Q_GADGET
    QS_GADGET_META

public:
    explicit TQsColorRule(const QString &Code = QString(), const QString &Name = QString());
    ~TQsColorRule() override;

protected:
    TBranchMatch MatchBranch(const TRuleBranch &Branch, const TCondSet *Conds) const override;
};

// One colour rule: for the grid element named by Code ("caption", "CurCell", "ExprWrong"
// ...) the rule decides a colour-and-font text (see UnQsColorList.h).
class TQsColorItem : public TQsRuleItem
{
    Q_GADGET
    QS_GADGET_META

public:
    TQsColorItem();
    ~TQsColorItem() override;

    // The decision the grids make: an empty condition set "Color" / "颜色".
    bool DecideDefault(QString &Value) const;

    // Colour rules live in the colour definition file only; they have no project-file form.
    int SaveToStream(QIODevice *Stream) override;
    int SaxStartElement(const QString &TagName, const TSaxAttributes &Attributes, TObject *&Child) override;
    int SaxEndElement(const QString &TagName, int &Action) override;
};

// The condition set of the grids' colour decisions.
namespace ColorCond {
inline constexpr QStringView SetCode = u"Color";
inline constexpr QStringView SetName = u"颜色";
} // namespace ColorCond
