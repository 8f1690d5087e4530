#pragma once

#include "UnQsRule.h"

#include "unCondSet.h"
#include "unQsBaseItem.h"

#include <QString>

#include <memory>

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
// ...) the rule decides a colour-and-font text (see UnQsColorList.h). Code and Name are
// the rule's Code and Name as well: setting one sets the other, as reading sets both, so
// the file always carries the item's own texts.
class TQsColorItem : public TObject, public IQsXmlStorable
{
    Q_GADGET
    QS_GADGET_META
    Q_PROPERTY(QString Code READ GetCode WRITE SetCode)
    Q_PROPERTY(QString Name READ GetName WRITE SetName)

public:
    TQsColorItem();
    TQsColorItem(const TQsColorItem &) = delete;
    TQsColorItem &operator=(const TQsColorItem &) = delete;
    ~TQsColorItem() override;

    // The owned rule, which the colour window edits in place.
    TQsRule *GetRule() const { return FRule.get(); }
    // Value cleared, then the rule decides. Never raises.
    bool Decide(const TCondSet *Conds, QString &Value) const;
    // The decision the grids make: an empty condition set "Color" / "颜色".
    bool DecideDefault(QString &Value) const;

    QString GetCode() const { return FCode; }
    void SetCode(const QString &Value);
    QString GetName() const { return FName; }
    void SetName(const QString &Value);

    // Colour rules live in the colour definition file only; they have no project-file form.
    int SaveToStream(QIODevice *Stream) override;
    // Document form on the RULE element: CODE, NAME, LX and the DECIDE tree.
    int ReadFromXMLSysNode(const QDomElement &Node) override;
    int SaveToXMLSysNode(QDomElement Node) override;

    int SaxStartElement(const QString &TagName, const QXmlStreamAttributes &Attributes, TObject *&Child) override;
    int SaxEndElement(const QString &TagName, int &Action) override;

private:
    std::unique_ptr<TQsColorRule> FRule;
    QString FCode;
    QString FName;
};

// The condition set of the grids' colour decisions.
namespace ColorCond {
inline constexpr QStringView SetCode = u"Color";
inline constexpr QStringView SetName = u"颜色";
} // namespace ColorCond
