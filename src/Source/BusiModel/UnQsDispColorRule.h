#pragma once

// The editing tree of the colour rules, through which the colour definition dialog shows
// and changes them: one root per colour item of a colour list, one node per branch of its
// rule, and for every leaf its colour-and-font text taken apart into background, font
// colour, style, name and size, each beside its default. The tree refers to the colour
// list's own rules and branches: MakeValues writes the edited texts into them at once.
//
// The dialog's grid reads and writes the nodes by field: "COL" is the text of the tree
// column (the branch value of a node, the rule's name or first condition on a root),
// "BGC", "FGC", "FtName", "FtStyle" (as its Chinese name) and "FtSize" those of a leaf.

#include "UnQsColorList.h"
#include "unQsDispRule.h"

#include <QString>
#include <QStringList>

class IRuleBranch;
class TRule;
class TRuleBranch;

class TQsColorNode : public TQsRuleNode
{
    Q_GADGET
    QS_GADGET_META
    Q_PROPERTY(int BGC READ GetBGC WRITE SetBGC)
    Q_PROPERTY(int FGC READ GetFGC WRITE SetFGC)
    Q_PROPERTY(QString FtName READ GetFtName WRITE SetFtName)
    Q_PROPERTY(int FtSize READ GetFtSize WRITE SetFtSize)
    Q_PROPERTY(int DefBGC READ GetDefBGC)
    Q_PROPERTY(int DefFGC READ GetDefFGC)
    Q_PROPERTY(QString DefFtName READ GetDefFtName)
    Q_PROPERTY(int DefFtSize READ GetDefFtSize)

public:
    TQsColorNode();
    ~TQsColorNode() override;

    // A leaf takes the branch's colour-and-font texts apart (see TQsRuleNode).

    // Writes every leaf's colour-and-font text, in the written order, into its branch (a
    // root without branches into its rule). The defaults are never written back.
    void MakeValues() override;

    int GetPropValue(const QString &Name, QVariant &Value) const override;
    // 0 when a leaf took the value; -1 on a node with children, for an unknown name or a
    // value that does not read ("Value" and "DefValue" take only numbers).
    int SetPropValue(const QString &Name, const QVariant &Value) override;

    int GetBGC() const { return FStyle.Background; }
    void SetBGC(int Value) { FStyle.Background = Value; }
    int GetFGC() const { return FStyle.FontColor; }
    void SetFGC(int Value) { FStyle.FontColor = Value; }
    int GetFtStyle() const { return FStyle.FontStyle; }
    void SetFtStyle(int Value) { FStyle.FontStyle = Value & 3; }
    QString GetFtName() const { return FStyle.FontName; }
    void SetFtName(const QString &Value) { FStyle.FontName = Value; }
    int GetFtSize() const { return FStyle.FontSize; }
    void SetFtSize(int Value) { FStyle.FontSize = Value; }
    int GetDefBGC() const { return FDefStyle.Background; }
    int GetDefFGC() const { return FDefStyle.FontColor; }
    int GetDefFtStyle() const { return FDefStyle.FontStyle; }
    QString GetDefFtName() const { return FDefStyle.FontName; }
    int GetDefFtSize() const { return FDefStyle.FontSize; }
    const TQsCellStyle &Style() const { return FStyle; }
    const TQsCellStyle &DefStyle() const { return FDefStyle; }

protected:
    TQsRuleNode *NewNode() const override;
    // Value and DefValue, each taken apart into its fields.
    void TakeValues(const QString &Value, const QString &DefValue) override;
    // The colour-and-font text of the fields, and the node's Value set to it.
    QString BuildValue();
    // The leaf reading of the fields by name; false for a name it does not know.
    bool ReadLeafField(const QString &Name, QVariant &Value) const;

    TQsCellStyle FStyle;
    TQsCellStyle FDefStyle;
};

// The rule of one colour item.
class TQsColorRoot : public TQsColorNode, public TQsRuleCondNames
{
    Q_GADGET
    QS_GADGET_META
    Q_PROPERTY(QString Code READ GetCode)
    Q_PROPERTY(QString Name READ GetName)

public:
    TQsColorRoot();
    ~TQsColorRoot() override;

    void LoadFromRule(TRule *Rule);

    QString ColumnToCondName(const QString &Name) const override
    {
        return TQsRuleCondNames::ColumnToCondName(Name);
    }
    QString CondNameToColumn(const QString &Name) const override
    {
        return TQsRuleCondNames::CondNameToColumn(Name);
    }
    void MakeValues() override;
    int GetPropValue(const QString &Name, QVariant &Value) const override;

    QString GetCode() const { return FCode; }
    QString GetName() const { return FName; }
    TRule *Rule() const { return FRule; }

private:
    QString FCode;
    QString FName;
    TRule *FRule = nullptr;
};

// The root of the editing tree: one root per colour item of a colour list.
class TQsColorRoots : public TQsColorNode
{
    Q_GADGET
    QS_GADGET_META

public:
    TQsColorRoots();
    ~TQsColorRoots() override;

    // Replaces the tree by the rules of List (not owned; it must outlive the tree).
    void LoadFromColorList(TQsColorList *List);
    void MakeValues() override;
    // "COL" answers "自定义颜色列表".
    int GetPropValue(const QString &Name, QVariant &Value) const override;

    TQsColorList *ColorList() const { return FColorList; }

private:
    TQsColorList *FColorList = nullptr;
};
