#pragma once

// "删除清单/定额": deletes from one sub-section the list or quota items of the same kind as
// the picked ones; the tree lists the related items, ticked for deletion.

#include "unQsSameKindItems.h"

#include <QDialog>

#include <functional>

class QListWidget;
class QPushButton;
class QRadioButton;
class QTreeWidget;
class QTreeWidgetItem;

class TFrmDeleteQDDE : public QDialog
{
    Q_OBJECT

public:
    explicit TFrmDeleteQDDE(QWidget *Parent = nullptr);

    // Items: the ticked sub items of the calculation book (or the one under the cursor);
    // neither they nor the sub-section are owned.
    void Prepare(const QList<TQsSubItem *> &Items, TQsSubSection *SubSection);

    // Moves the caller's grid to an item chosen in the tree.
    std::function<void(TQsSubItem *Item, QTreeWidgetItem *Node)> OnLocateItem;

    QRadioButton *ListingButton() const { return rbQD; }
    QRadioButton *QuotaButton() const { return rbDE; }
    QListWidget *PickedList() const { return lstQDDEList; }
    QTreeWidget *Tree() const { return rzctQDDEListCheckTree; }
    QPushButton *OkButton() const { return btnOk; }
    QPushButton *CancelButton() const { return btnCancle; }
    const TQsSameKindDeletion &Deletion() const { return FDeletion; }

protected:
    void reject() override;

private:
    void SwitchMode(TQsSameKindMode Mode);
    void FillPickedList();
    void RefreshTree();
    void TreeItemChanged(QTreeWidgetItem *Node);
    void OkClicked();

    TQsSameKindDeletion FDeletion;
    bool FFilling = false;
    QRadioButton *rbQD = nullptr;
    QRadioButton *rbDE = nullptr;
    QListWidget *lstQDDEList = nullptr;
    QTreeWidget *rzctQDDEListCheckTree = nullptr;
    QPushButton *btnOk = nullptr;
    QPushButton *btnCancle = nullptr;
};
