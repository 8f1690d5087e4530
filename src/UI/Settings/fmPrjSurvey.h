#pragma once

// "工程概况": the survey of one project as a property grid of ten rows, one per survey
// field, with the row's number, its caption and its value. The compiler and auditor rows
// may be guarded by the edit password: typing into them asks for it once per opening of
// the dialog, and their "..." button sets or changes it. The edit password locks this
// window only; nothing in the project file is protected by it.

#include <QDialog>

#include <memory>

class QPushButton;
class TCorvexDataProvider;
class TCorvexGrid;
class TObjPropDataView;
class TQsDocument;
class TQsPrjSurvey;

class TfrmPrjSurvey : public QDialog
{
    Q_OBJECT

public:
    explicit TfrmPrjSurvey(QWidget *Parent = nullptr);
    ~TfrmPrjSurvey() override;

    // The document whose project's survey the grid shows; call before the dialog shows.
    void SetDocument(TQsDocument *Document);
    TQsDocument *Document() const { return FDocument; }

    // Set once the edit password was given in this dialog; the lock lives as long as it.
    bool Unlocked() const { return FUnlocked; }
    // Whether typing into the current row goes on without asking for the password.
    bool Editable() const { return FEditable; }
    // The survey property a grid row shows; empty outside the rows.
    QString PropertyOfRow(int ARow) const;

    TCorvexGrid *cvgPrjSurvey = nullptr;
    QPushButton *btnExit = nullptr;

private:
    void BuildGrid();
    void Bind();
    TQsPrjSurvey *Survey() const;
    void MarkModified();
    // The editor's text changed: a protected row asks for the password first.
    void EditorChanged();
    // The "..." button of a guarded row: sets or changes the edit password.
    void PasswordButtonClick();
    // A new project name: refused (with its message) when empty, too long or not usable as
    // a file name.
    bool AcceptProjectName(const QString &Name);

    TQsDocument *FDocument = nullptr;
    std::unique_ptr<TCorvexDataProvider> FProvider;
    std::unique_ptr<TObjPropDataView> FDataView;
    bool FUnlocked = false;
    bool FEditable = true;
    bool FAsking = false;
};
