/*
 * Shows the picked entries on the left and the entries related to the current one on the right,
 * and deletes those that stay ticked. FDeletion holds the mode, the picked items and the reference
 * index; the widgets are refilled from it after each change. Prepare must run before the dialog is
 * shown. Ticks are written to the items at once, so OK ends in Finish and any other way out in
 * Cancel.
 */
#include "fmDeleteQDDE.h"

#include "unMessageService.h"
#include "unQsSubItem.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

QString ItemText(const TQsSubItem *Item)
{
    return Item->GetItemCode() + QStringLiteral(" | ") + Item->GetItemName();
}

// The root carries no pointer, so its empty data converts to null; callers use that to tell it
// from an item's node. The node does not own the item.
TQsSubItem *NodeItem(const QTreeWidgetItem *Node)
{
    return Node ? static_cast<TQsSubItem *>(Node->data(0, Qt::UserRole).value<void *>()) : nullptr;
}

QString CaptionOf(TQsSameKindMode Mode)
{
    return Mode == TQsSameKindMode::Listing ? QStringLiteral("删除同类清单") : QStringLiteral("删除同类定额");
}

} // namespace

TFrmDeleteQDDE::TFrmDeleteQDDE(QWidget *Parent) : QDialog(Parent)
{
    setObjectName(QStringLiteral("FrmDeleteQDDE"));
    setWindowTitle(QStringLiteral("删除清单/定额"));
    rbQD = new QRadioButton(QStringLiteral("清单"), this);
    rbQD->setObjectName(QStringLiteral("rbQD"));
    rbQD->setChecked(true);
    rbDE = new QRadioButton(QStringLiteral("定额"), this);
    rbDE->setObjectName(QStringLiteral("rbDE"));
    auto *modes = new QButtonGroup(this);
    modes->addButton(rbQD);
    modes->addButton(rbDE);
    lstQDDEList = new QListWidget(this);
    lstQDDEList->setObjectName(QStringLiteral("lstQDDEList"));
    rzctQDDEListCheckTree = new QTreeWidget(this);
    rzctQDDEListCheckTree->setObjectName(QStringLiteral("rzctQDDEListCheckTree"));
    rzctQDDEListCheckTree->setHeaderHidden(true);
    rzctQDDEListCheckTree->setColumnCount(1);
    btnOk = new QPushButton(QStringLiteral("确定"), this);
    btnOk->setObjectName(QStringLiteral("btnOk"));
    btnCancle = new QPushButton(QStringLiteral("取消"), this);
    btnCancle->setObjectName(QStringLiteral("btnCancle"));

    auto *modeRow = new QHBoxLayout;
    modeRow->addWidget(rbQD);
    modeRow->addWidget(rbDE);
    modeRow->addStretch(1);
    auto *left = new QVBoxLayout;
    left->addLayout(modeRow);
    left->addWidget(new QLabel(QStringLiteral("选中的清单/定额："), this));
    left->addWidget(lstQDDEList, 1);
    auto *right = new QVBoxLayout;
    right->addWidget(new QLabel(QStringLiteral("同类项（勾选的将被删除）："), this));
    right->addWidget(rzctQDDEListCheckTree, 1);
    auto *lists = new QHBoxLayout;
    lists->addLayout(left, 2);
    lists->addLayout(right, 3);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(btnOk);
    buttons->addWidget(btnCancle);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(lists, 1);
    layout->addLayout(buttons);
    resize(620, 400);

    // clicked is sent for user clicks but not for setChecked, so Prepare can set the buttons
    // without running SwitchMode.
    connect(rbQD, &QRadioButton::clicked, this, [this] { SwitchMode(TQsSameKindMode::Listing); });
    connect(rbDE, &QRadioButton::clicked, this, [this] { SwitchMode(TQsSameKindMode::Quota); });
    // Ignores the row changes caused by refilling the list, and row -1, which means no current
    // row.
    connect(lstQDDEList, &QListWidget::currentRowChanged, this, [this](int row) {
        if (FFilling || row < 0)
            return;
        FDeletion.SetReferenceIndex(row);
        RefreshTree();
    });
    // The root, or the null node of an emptied tree, gives no item, so only item nodes are
    // located.
    connect(rzctQDDEListCheckTree, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem *node) {
        if (TQsSubItem *item = NodeItem(node); item && OnLocateItem)
            OnLocateItem(item, node);
    });
    connect(rzctQDDEListCheckTree, &QTreeWidget::itemChanged, this, &TFrmDeleteQDDE::TreeItemChanged);
    connect(btnOk, &QPushButton::clicked, this, &TFrmDeleteQDDE::OkClicked);
    connect(btnCancle, &QPushButton::clicked, this, &TFrmDeleteQDDE::reject);
}

// FDeletion settles the mode from the items, so the buttons and caption are set from it
// afterwards. When it allows just one mode, both buttons are disabled.
void TFrmDeleteQDDE::Prepare(const QList<TQsSubItem *> &Items, TQsSubSection *SubSection)
{
    FDeletion.Prepare(Items, SubSection);
    const bool listing = FDeletion.Mode() == TQsSameKindMode::Listing;
    (listing ? rbQD : rbDE)->setChecked(true);
    rbQD->setEnabled(FDeletion.CanSwitchMode());
    rbDE->setEnabled(FDeletion.CanSwitchMode());
    setWindowTitle(CaptionOf(FDeletion.Mode()));
    FillPickedList();
    RefreshTree();
}

// SetMode comes first, because both refills read their contents from FDeletion.
void TFrmDeleteQDDE::SwitchMode(TQsSameKindMode Mode)
{
    FDeletion.SetMode(Mode);
    setWindowTitle(CaptionOf(Mode));
    FillPickedList();
    RefreshTree();
}

// Clearing, adding and selecting rows all may send currentRowChanged. FFilling keeps these from
// overwriting the reference index; the callers refresh the tree themselves.
void TFrmDeleteQDDE::FillPickedList()
{
    FFilling = true;
    lstQDDEList->clear();
    for (const TQsSubItem *item : FDeletion.PickedOfMode())
        lstQDDEList->addItem(ItemText(item));
    lstQDDEList->setCurrentRow(FDeletion.ReferenceIndex());
    FFilling = false;
}

// Takes the ticks from the items, which keep them while the tree is rebuilt. FFilling stops
// setCheckState from writing them back through TreeItemChanged.
void TFrmDeleteQDDE::RefreshTree()
{
    FFilling = true;
    rzctQDDEListCheckTree->clear();
    const QList<TQsSubItem *> related = FDeletion.RelatedItems();
    if (!related.isEmpty()) {
        auto *root = new QTreeWidgetItem(rzctQDDEListCheckTree,
                                         {FDeletion.Mode() == TQsSameKindMode::Listing ? QStringLiteral("所有关联清单项")
                                                                                     : QStringLiteral("所有关联定额项")});
        // The root's box follows its children and passes a click on to them: with two of three
        // ticked it shows as partly checked, and ticking it ticks all three.
        root->setFlags(root->flags() | Qt::ItemIsUserCheckable | Qt::ItemIsAutoTristate);
        for (TQsSubItem *item : related) {
            auto *node = new QTreeWidgetItem(root, {ItemText(item)});
            node->setFlags(node->flags() | Qt::ItemIsUserCheckable);
            node->setData(0, Qt::UserRole, QVariant::fromValue<void *>(item));
            node->setCheckState(0, item->GetDelQDDESelected() ? Qt::Checked : Qt::Unchecked);
        }
        rzctQDDEListCheckTree->expandAll();
    }
    FFilling = false;
}

// A child writes its own state to its item. Its change may report the root too, and the loop then
// just stores the same states again.
void TFrmDeleteQDDE::TreeItemChanged(QTreeWidgetItem *Node)
{
    if (FFilling || !Node)
        return;
    if (TQsSubItem *item = NodeItem(Node)) {
        item->SetDelQDDESelected(Node->checkState(0) == Qt::Checked);
        return;
    }
    // The root: every item takes the state of its node (which the root set).
    for (int i = 0; i < Node->childCount(); ++i)
        if (TQsSubItem *item = NodeItem(Node->child(i)))
            item->SetDelQDDESelected(Node->child(i)->checkState(0) == Qt::Checked);
}

void TFrmDeleteQDDE::OkClicked()
{
    const QString question = FDeletion.Mode() == TQsSameKindMode::Listing ? QStringLiteral("确定删除同类清单及清单下的定额？")
                                                                         : QStringLiteral("确定删除同类定额？");
    // Declining returns to the dialog with the ticks kept.
    if (!ConfirmYesNo(question))
        return;
    rzctQDDEListCheckTree->clear();   // its nodes point at items about to go
    lstQDDEList->clear();
    FDeletion.Finish();
    accept();
}

// The cancel button, Escape and the window's close button all come through here, so Cancel runs on
// each of them; accept does not pass this way.
void TFrmDeleteQDDE::reject()
{
    FDeletion.Cancel();
    QDialog::reject();
}
