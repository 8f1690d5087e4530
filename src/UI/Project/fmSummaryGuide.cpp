/*
 * Lets the user tick sub-sections of a project and creates one summary section from them. Setup
 * must run first: it builds the tree and remembers the project. From then on each tick updates the
 * list of chosen paths through NodeChanged, and GenerateClicked hands that list, a name and the
 * merge choice to the project's section list. The new section is made before the dialog closes
 * with OK.
 */
#include "fmSummaryGuide.h"

#include "fmInputBoxes.h"
#include "unMessageService.h"
#include "unQsProject.h"
#include "unQsSubSection.h"
#include "unQsSubSectionList.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

constexpr int PathRole = Qt::UserRole;

// Gives null both for a missing project and for a list of another type, so callers test the
// result.
TQsSubSectionList *SectionsOf(TQsProject *Project)
{
    return Project ? dynamic_cast<TQsSubSectionList *>(Project->GetSubSectionList()) : nullptr;
}

} // namespace

// Keeps each path at most once, in the order of ticking; repeating a tick or an untick changes
// nothing.
void SetSummaryChoice(QStringList &Chosen, const QString &Path, bool Ticked)
{
    if (Ticked) {
        if (!Chosen.contains(Path))
            Chosen.append(Path);
    } else {
        Chosen.removeAll(Path);
    }
}

TfrmSummaryGuide::TfrmSummaryGuide(QWidget *Parent) : QDialog(Parent)
{
    setObjectName(QStringLiteral("frmSummaryGuide"));
    setWindowTitle(QStringLiteral("工程量汇总分部生成向导"));
    tvSummary = new QTreeWidget(this);
    tvSummary->setObjectName(QStringLiteral("tvSummary"));
    tvSummary->setHeaderHidden(true);
    CheckBox1 = new QCheckBox(QStringLiteral("是否合并相同定额项"), this);
    CheckBox1->setObjectName(QStringLiteral("CheckBox1"));
    CheckBox1->setChecked(true);
    BtnOK = new QPushButton(QStringLiteral("生成"), this);
    BtnOK->setObjectName(QStringLiteral("BtnOK"));
    BtnOK->setDefault(true);
    BtnCancel = new QPushButton(QStringLiteral("退出"), this);
    BtnCancel->setObjectName(QStringLiteral("BtnCancel"));

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(CheckBox1);
    buttons->addStretch(1);
    buttons->addWidget(BtnOK);
    buttons->addWidget(BtnCancel);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("请勾选要汇总的分部："), this));
    layout->addWidget(tvSummary, 1);
    layout->addLayout(buttons);
    resize(420, 460);

    connect(tvSummary, &QTreeWidget::itemChanged, this, &TfrmSummaryGuide::NodeChanged);
    connect(BtnOK, &QPushButton::clicked, this, &TfrmSummaryGuide::GenerateClicked);
    connect(BtnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

void TfrmSummaryGuide::Setup(TQsProject *Project)
{
    FProject = Project;
    FChosen.clear();
    // Filling the tree changes items, and each change would otherwise run NodeChanged on a
    // half-built node.
    const QSignalBlocker block(tvSummary);
    tvSummary->clear();
    if (!Project)
        return;
    auto *root = new QTreeWidgetItem(tvSummary, {Project->GetName()});
    // The path is what NodeChanged later reads back and collects; the visible name is for display
    // only.
    root->setData(0, PathRole, Project->GetIDPath());
    root->setFlags(root->flags() | Qt::ItemIsUserCheckable);
    root->setCheckState(0, Qt::Unchecked);
    if (TQsSubSectionList *sections = SectionsOf(Project))
        for (int i = 0; i < sections->Count(); ++i)
            if (TQsSubSection *section = sections->Section(i)) {
                auto *node = new QTreeWidgetItem(root, {section->GetName()});
                node->setData(0, PathRole, section->GetIDPath());
                node->setFlags(node->flags() | Qt::ItemIsUserCheckable);
                node->setCheckState(0, Qt::Unchecked);
            }
    tvSummary->expandAll();
    tvSummary->setCurrentItem(root);
}

bool TfrmSummaryGuide::Merge() const
{
    return CheckBox1->isChecked();
}

// Runs on a change of any node, and setCheckState below makes it run again for each child whose
// state really changes. With sub-section B already ticked, ticking the project adds the project's
// own path and then A's, giving B, project, A; B sends no signal because it does not change.
// Sub-sections have no children here, so the recursion ends after one level.
void TfrmSummaryGuide::NodeChanged(QTreeWidgetItem *Node)
{
    const bool ticked = Node->checkState(0) == Qt::Checked;
    SetSummaryChoice(FChosen, Node->data(0, PathRole).toString(), ticked);
    // The project node ticks or unticks every sub-section (each then reports itself).
    for (int i = 0; i < Node->childCount(); ++i)
        Node->child(i)->setCheckState(0, ticked ? Qt::Checked : Qt::Unchecked);
}

void TfrmSummaryGuide::GenerateClicked()
{
    if (FChosen.isEmpty()) {
        ShowInformation(QStringLiteral("请选择要汇总的分部！"));
        return;
    }
    TQsSubSectionList *sections = SectionsOf(FProject);
    if (!sections)
        return;
    QString name = QStringLiteral("汇总分部");
    // Cancelling the name returns to the guide with the ticks kept and nothing created.
    if (!TfrmInputBox::Execute(QStringLiteral("输入"), QStringLiteral("请输入汇总后分部的名称"), name,
                               TfrmInputBox::kfFreeText, this))
        return;
    // Merge is read only now, so the check box counts as it stands when the name is confirmed.
    FCreated = sections->CreateSummarySection(name, FChosen, Merge());
    accept();
}

bool ShowSummaryGuide(TQsProject *Project, QWidget *Parent)
{
    TfrmSummaryGuide guide(Parent);
    guide.Setup(Project);
    // Blocks until the guide closes; true means GenerateClicked ran through to its end.
    return guide.exec() == QDialog::Accepted;
}
