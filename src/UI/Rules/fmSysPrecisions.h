#pragma once

// The system precision dialog: edits a copy of the system precision file, "Precision.prs"
// in the settings folder, which every new project copies. "确定" saves it; "导入" loads
// another precision file into the dialog and "导出" writes the edited rules to a file.

#include "fmPrecisionsBase.h"

#include <memory>

class TQsPrecisionList;

class TfrmSysPrecisions : public TfrmPrecisionsBase
{
    Q_OBJECT

public:
    explicit TfrmSysPrecisions(QWidget *Parent = nullptr);
    ~TfrmSysPrecisions() override;

    // Fills the dialog from a precision file; a file that does not read leaves the list
    // empty (the list has said why), and "确定" then asks before it writes over the file.
    void LoadFile(const QString &FileName);
    // Where "确定" saves; the system precision file unless a caller says otherwise.
    void SetSystemFile(const QString &FileName) { FSystemFile = FileName; }

    TQsPrecisionList *PrecisionList() const override { return FList.get(); }

    QPushButton *btnOpen = nullptr;
    QPushButton *btnSaveAs = nullptr;
    QPushButton *btnOK = nullptr;
    QPushButton *btnCancel = nullptr;

protected:
    void reject() override;

private:
    void AcOpenExecute();
    void AcSaveAndExitExecute();

    std::unique_ptr<TQsPrecisionList> FList;
    QString FSystemFile;
};
