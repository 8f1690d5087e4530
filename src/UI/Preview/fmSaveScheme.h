#pragma once

// "保存打印方案": the folder of the scheme library and the name under which the print list
// is saved as a print scheme. OK refuses empty boxes, naming them; the characters that
// cannot stand in a file name are ignored as they are typed.

#include <QDialog>
#include <QStringList>

class QComboBox;
class QLineEdit;
class QPushButton;

class TfrmSaveScheme : public QDialog
{
    Q_OBJECT

public:
    explicit TfrmSaveScheme(QWidget *Parent = nullptr);

    // The library's sub-folders, in listing order; the first is selected.
    void SetFolders(const QStringList &Folders);
    // The trimmed texts of the two boxes.
    QString FolderName() const;
    QString SchemeName() const;

    QComboBox *cbbDirName = nullptr;
    QLineEdit *edtFileName = nullptr;
    QPushButton *sbYes = nullptr;
    QPushButton *sbNo = nullptr;

    void sbYesClick();

protected:
    bool eventFilter(QObject *Watched, QEvent *Event) override;
};
