#pragma once

// What the two precision dialogs ("精度编辑") share: one tab per precision item of a list
// and, below the tabs, the tree grid of the item's rule, with its condition values level by
// level and at the leaves the number of digits. The rule trees are made for a tab when it
// is first shown and kept until the list is reloaded, so edits on other tabs survive a
// change of tab; they reach the rules only through MakeAllValues.

#include <QDialog>

#include <functional>
#include <memory>
#include <vector>

class QHBoxLayout;
class QPushButton;
class QTabBar;
class TCompDataView;
class TCorvexDataProvider;
class TCorvexGrid;
class TQsPrecisionList;
class TQsRuleRoot;

class TfrmPrecisionsBase : public QDialog
{
    Q_OBJECT

public:
    ~TfrmPrecisionsBase() override;

    // The file dialogs: caption, start folder and filter in, the chosen file out (empty when
    // cancelled). Tests answer them; without one the platform's dialog asks.
    using TFileDialog = std::function<QString(QWidget *Parent, const QString &Caption, const QString &Folder,
                                              const QString &Filter)>;
    TFileDialog OpenDialog;
    TFileDialog SaveDialog;

    // The list the dialog edits; null before one is given.
    virtual TQsPrecisionList *PrecisionList() const = 0;
    // The rule tree of a tab; null while the tab has not been shown.
    TQsRuleRoot *RuleRoot(int Index) const;

    QTabBar *tcPrecisions = nullptr;
    TCorvexGrid *cgPrecisions = nullptr;

protected:
    // CellColors: the grid's cells take the program's colour rules.
    TfrmPrecisionsBase(bool CellColors, QWidget *Parent);

    // The button row under the grid; subclasses add their buttons to it.
    QHBoxLayout *ButtonRow() const { return FButtons; }
    QPushButton *AddButton(const QString &Name, const QString &Caption, const std::function<void()> &Command);

    // Frees every rule tree, then one tab per item of the list (none for an empty list),
    // with Index selected when it exists, else the first, and shown.
    void RebuildTabs(int Index = 0);
    // Creates the tab's tree when it has none and shows it in the grid.
    void ShowTab(int Index);
    // Leaves the grid's editor, keeping what was typed.
    void EndEditing();
    // Writes every tree's values into its rule.
    void MakeAllValues();
    // The trees and the grid's rows go; the grid shows nothing.
    void FreeRoots();

    // "导出": the file chosen, an existing one replaced only after the user agreed, the
    // edits written into the rules, the list saved and "导出成功！" said.
    void ExportPrecisions(const QString &Caption);
    // "取消"'s question; true when the user wants to leave without saving.
    bool ConfirmCancel() const;
    // The chosen file of OpenDialog or SaveDialog, starting in the settings folder.
    QString ChooseFile(bool Save, const QString &Caption) const;

private:
    void BuildGrid(bool CellColors);
    void Bind(TQsRuleRoot *Root);

    std::unique_ptr<TCorvexDataProvider> FProvider;
    std::unique_ptr<TCompDataView> FDataView;
    std::vector<std::unique_ptr<TQsRuleRoot>> FRoots;
    QHBoxLayout *FButtons = nullptr;
    bool FRebuilding = false;
};

// The precision files: "精度文件(*.pbf;*.prs)|*.pbf;*.prs" to open, ".prs" or ".pbf" to save.
QString PrecisionOpenFilter();
QString PrecisionSaveFilter();
// "Precision.prs" in the settings folder.
QString SystemPrecisionFile();
