#pragma once

// The characteristics panel (docked as "项目特征"): the characteristics of the bill-list
// item under the cursor of the active project window, with a drop-down of the texts the
// library offers for each, and the description (项目特征描述) built from them, from the
// item's quota names, or typed. The description lines live in the item's characteristic
// list and are saved with the project.
//
// The panel keeps the item through a watch: once the item is gone (its row deleted, its
// project closed) the panel forgets it, empties itself and its commands are off, so
// nothing it does can reach a freed project.

#include "unGuardedPtr.h"

#include <QStringList>
#include <QWidget>

#include <functional>
#include <memory>

class QAction;
class QLineEdit;
class QPlainTextEdit;
class QTimer;
class QToolButton;
class TCorvexDataProvider;
class TCorvexGrid;
class TPlainDataView;
class TQsCharactorItem;
class TQsProject;
class TQsSubItem;

// Whether the panel's commands work on Item: a bill-list item that still exists.
bool CharacterCommandsEnabled(const TQsSubItem *Item);
// The lines "全部" adds: each characteristic with a content, numbered from 1 in list order.
QStringList AllCharacterLines(const TQsSubItem &Item);
// The line of one characteristic at grid row Row ("3.名称:内容"); empty without content.
QString CharacterLine(int Row, const TQsCharactorItem &Character);
// The lines "定额名称" adds: the names of the item's quotas, numbered from 1.
QStringList QuotaNameLines(TQsSubItem &Item);

class TFrmProjectCharacter : public QWidget
{
    Q_OBJECT
public:
    explicit TFrmProjectCharacter(QWidget *parent = nullptr);
    ~TFrmProjectCharacter() override;

    // Binds the panel to the item (null, or a quota item, empties it and turns the
    // commands off).
    void ShowCharacters(TQsSubItem *SubItem);
    // Empties the display and lets the item go: the commands are off and the memo is
    // read-only until an item is shown again.
    void ClearCharacters();

    // The item bound, null once it is gone.
    TQsSubItem *BoundItem() const { return FSubItem.Get(); }

    // Marks the item's project modified. Unset, the project itself is told (its
    // SetModified).
    std::function<void(TQsSubItem *Item)> OnMarkProjectModified;

    // The commands.
    void actSingleExecute();
    void actAllExecute();
    void actDENameExecute();
    // Checks that the item still exists (the commands' enable rule); forgets it when not.
    void UpdateActions();

    QLineEdit *CodeEdit() const { return edtNo; }
    QLineEdit *NameEdit() const { return edtName; }
    QPlainTextEdit *DescriptionMemo() const { return mmoProjectCharater; }
    TCorvexGrid *Grid() const { return cvgProjectCharacter; }
    QAction *SingleAction() const { return actSingle; }
    QAction *AllAction() const { return actAll; }
    QAction *QuotaNamesAction() const { return actDEName; }
    int CurrentRow() const { return FCurrentRow; }

protected:
    void showEvent(QShowEvent *Event) override;

private:
    void BuildWindow();
    void BindGrid(TObject *List);
    void ClearDisplay();
    void SetActionsEnabled(bool Enabled);
    // The item when the commands may work on it; forgets an item that is gone.
    TQsSubItem *LiveItem();
    void AppendDescriptionLine(const QString &Line);
    // Stores the memo's non-empty lines as the description.
    void StoreDescription(TQsSubItem *Item);
    void MarkProjectModified(TQsSubItem *Item);
    TQsCharactorItem *GetCurrentCharacter();
    void MemoChanged();

    QLineEdit *edtNo;
    QLineEdit *edtName;
    QPlainTextEdit *mmoProjectCharater;
    TCorvexGrid *cvgProjectCharacter;
    std::unique_ptr<TCorvexDataProvider> cdpProjectCharater;
    std::unique_ptr<TPlainDataView> FDataView;
    QAction *actSingle;
    QAction *actAll;
    QAction *actDEName;
    QTimer *FIdleTimer;
    TGuardedPtr<TQsSubItem> FSubItem;
    int FCurrentRow = 1;
    bool FFilling = false;
};
