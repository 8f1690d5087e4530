#pragma once

#include <QString>
#include <QWidget>

#include <memory>

class QSplitter;
class QTreeWidget;
class TObject;
class TQsClipBoard;
class TQsDocument;
class TQsProject;
class TQsSubSection;

// The window of one open project, a sub-window of the main window that frees itself when
// it closes. It shows the project's sub-sections and, for the chosen one, its list and
// quota items with their sub-specs, expressions and quantities (read-only here).
class TfrmProject : public QWidget
{
    Q_OBJECT

public:
    explicit TfrmProject(QWidget *parent = nullptr);
    ~TfrmProject() override;

    // Loads the file into the window's document. A missing file leaves the window empty
    // (a new project that will be saved under that path): true. A file that cannot be read
    // is reported ("读取文件失败！") and the answer is false; the caller closes the window.
    bool OpenFile(const QString &path);
    // The document becomes new under this name (a restored auto-save copy): the first save
    // asks for a file.
    void SetNewDocumentName(const QString &name);

    // Save writes the document's file (a new document asks for one through the main
    // window's save dialog); SaveAs always asks. Both report their outcome in a box.
    bool Save();
    bool SaveAs();
    // The timed backup: a copy of the project in the folder of the setting
    // "AutoBackUpDirectory", under the file's name (the project's name for a new one); the
    // document stays as it is. False when it could not be written (reported).
    bool AutoBackup();

    TQsDocument *GetDocument() const { return FDocument.get(); }
    TQsProject *GetProject() const;
    // "清单" or "定额".
    QString GetCostPattern() const;
    bool GetAuditMode() const;
    // The name of the document's file without folders, else the window caption.
    QString DisplayName() const;

    // The calculation book's notation and creator rows, and a sub-section pasted from the
    // main window's clipboard: the calculation book of the project window handles them;
    // this window shows no such rows and takes no paste.
    void ToggleNotationRows() {}
    void ToggleCreatorRows() {}
    void PasteSection(TQsClipBoard *, TObject *, TObject *, TObject *) {}

    // Rebuilds the sub-section tree and shows the chosen sub-section again.
    void RebuildSectionTree();
    void ShowSection(TQsSubSection *section);

    QTreeWidget *SectionTree = nullptr;
    QTreeWidget *ItemList = nullptr;

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    bool SaveTo(const QString &fileName, const QString &failure);
    QString AskFileName(const QString &title);
    void UpdateCaption();

    std::unique_ptr<TQsDocument> FDocument;
    QSplitter *FSplitter = nullptr;
};
