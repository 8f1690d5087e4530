#pragma once

// "工程量汇总分部生成向导": a new sub-section that sums up the ticked sub-sections, with equal
// quota items merged or each item copied with its quantity.

#include <QDialog>
#include <QStringList>

class QCheckBox;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;
class TQsProject;
class TQsSubSection;

// Adds Path to Chosen when ticked (once), removes it otherwise.
void SetSummaryChoice(QStringList &Chosen, const QString &Path, bool Ticked);

class TfrmSummaryGuide : public QDialog
{
    Q_OBJECT

public:
    explicit TfrmSummaryGuide(QWidget *Parent = nullptr);

    // The project node and one node per sub-section, none ticked.
    void Setup(TQsProject *Project);
    // The ID paths of the ticked nodes (the project's own when its node is ticked: the
    // creation looks only for the sub-sections' paths).
    const QStringList &Chosen() const { return FChosen; }
    bool Merge() const;
    // The sub-section made by "生成", or null.
    TQsSubSection *Created() const { return FCreated; }

    QTreeWidget *Tree() const { return tvSummary; }
    QCheckBox *MergeBox() const { return CheckBox1; }
    QPushButton *OkButton() const { return BtnOK; }
    QPushButton *CancelButton() const { return BtnCancel; }

private:
    void NodeChanged(QTreeWidgetItem *Node);
    void GenerateClicked();

    TQsProject *FProject = nullptr;
    TQsSubSection *FCreated = nullptr;
    QStringList FChosen;
    QTreeWidget *tvSummary = nullptr;
    QCheckBox *CheckBox1 = nullptr;
    QPushButton *BtnOK = nullptr;
    QPushButton *BtnCancel = nullptr;
};

// Shows the wizard modally over Project; true when it made a summary sub-section.
bool ShowSummaryGuide(TQsProject *Project, QWidget *Parent = nullptr);
