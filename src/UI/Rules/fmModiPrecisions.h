#pragma once

// The project precision dialog: edits the precision rules of one project in place. A copy
// of the rules taken when the list is bound lets "取消" undo everything done here, the
// imports and the restores of the system rules too. A line above the tabs says whose rules
// these are; a project without rules of its own rounds every quantity to the digits of no
// rule, and the line says so.

#include "fmPrecisionsBase.h"

#include <memory>

class QLabel;
class TQsPrecisionList;

class TfrmModiPrecisions : public TfrmPrecisionsBase
{
    Q_OBJECT

public:
    explicit TfrmModiPrecisions(QWidget *Parent = nullptr);
    ~TfrmModiPrecisions() override;

    // The project's list (not owned; it must outlive the dialog).
    void SetPrecisionList(TQsPrecisionList *List);
    // Where "恢复默认精度" reads the system rules from; the system precision file unless a
    // caller says otherwise.
    void SetSystemFile(const QString &FileName) { FSystemFile = FileName; }

    TQsPrecisionList *PrecisionList() const override { return FList; }

    // Where the rules shown come from, or, for a project without rules, what is in force.
    QLabel *lblSource = nullptr;
    QPushButton *btnExport = nullptr;
    QPushButton *btnImport = nullptr;
    QPushButton *btnRestore = nullptr;
    QPushButton *btnOK = nullptr;
    QPushButton *btnCancel = nullptr;

protected:
    void reject() override;

private:
    void AcImportPrjPreExecute();
    void AcUpdateSysPreExecute();
    void AcSaveAndExitExecute();
    // The list replaced by the rules of FileName; false, the list as it was, when the
    // file does not read.
    bool ReloadFrom(const QString &FileName);
    // The tabs of the list, Index shown, and lblSource saying what they are.
    void ShowRules(int Index);

    TQsPrecisionList *FList = nullptr;
    std::unique_ptr<TQsPrecisionList> FBackup;
    QString FSystemFile;
};
