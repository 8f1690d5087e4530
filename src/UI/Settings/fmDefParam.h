#pragma once

// "默认参数维护": the editor of a settings table file. One page per record set (its tab
// hidden when the set is not to be shown), one grid row per setting with its number, its
// caption and its value; the value cell is edited with the control its record's GridType
// names (plain text, check box, "..." button, drop-down list, calendar). The dialog works
// on a copy of the file of its own: opening it writes nothing, nothing reaches the file
// before "确定", which writes only the values changed here, put by key into the file as it
// is on disk then, and a file that cannot be written keeps the dialog open with every
// change in it.
//
// A few keys have their own rules: the numbers of the auto-save and auto-backup are
// checked before they are stored, the backup folder, the input method and the library
// are chosen (never typed), the default save folder is offered to be created.

#include <QDialog>
#include <QHash>
#include <QPair>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

class QPushButton;
class QTabWidget;
class TCorvexDataProvider;
class TCorvexGrid;
class TPlainDataView;
class TQsStbFile;
class TQsStbRecord;
class TQsStbRecordSet;

class TfrmDefParam : public QDialog
{
    Q_OBJECT

public:
    explicit TfrmDefParam(QWidget *Parent = nullptr);
    ~TfrmDefParam() override;

    // Builds the pages from the file; false, after its error box, when the file is missing
    // or cannot be read (the dialog then has no pages and must not be shown).
    bool LoadSettings(const QString &FileName);
    QString FileName() const { return FFileName; }
    // The dialog's own copy of the file.
    TQsStbFile *Settings() const { return FSettings.get(); }

    int PageCount() const { return int(FPages.size()); }
    TCorvexGrid *PageGrid(int Index) const;
    // The key ("PropName") of a grid row of a page; empty outside the data rows.
    QString KeyOfRow(int Page, int ARow) const;
    // The grid row of a key on a page; -1 when the page does not show it.
    int RowOfKey(int Page, const QString &Key) const;

    // The choosers behind the "..." buttons; tests answer them. Each returns the chosen
    // path, or an empty text when the user cancelled.
    std::function<QString(QWidget *Parent, const QString &Title, const QString &Start)> ChooseFolder;
    std::function<QString(QWidget *Parent, const QString &Filter, const QString &Start)> ChooseFile;
    // The system precision editor behind the button of "DefPrecisionList"; without one the
    // button does nothing.
    std::function<void(QWidget *Parent)> EditPrecisions;

    QTabWidget *pcMain = nullptr;
    QPushButton *btnOK = nullptr;
    QPushButton *btnCancel = nullptr;

private:
    struct TPage;

    void ClearPages();
    void AddPage(TQsStbRecordSet *Set);
    // Puts the focus into the grid of page Index (a page that has one).
    void FocusPageGrid(int Index);
    void HookGrid(TPage &Page);
    TQsStbRecord *RecordOfRow(const TPage &Page, int DataRow) const;
    // "确定": pending edits are stored, the copy is written; a failure keeps the dialog.
    void SaveAndClose();
    // A new default save folder that does not exist is offered to be created.
    void OfferToCreateFolder(const QString &Path);
    void ButtonClick(TPage &Page, int ARow, QString &Value, bool &Changed);

    std::unique_ptr<TQsStbFile> FSettings;
    QString FFileName;
    std::vector<std::unique_ptr<TPage>> FPages;
    // The value of each setting as it was loaded, by record set and key (upper case).
    QHash<QPair<QString, QString>, QString> FLoadedValues;
    // Values refused so far.
    int FRefusals = 0;
};

// Checks a typed value of one of the numeric settings ("AutoSaveInterval",
// "AutoBackUpInterval", "AutoBackUpCount"): the text trimmed must be an integer within the
// key's range. True for a key without a rule (Value left as typed); for a number, Value
// becomes the integer's text. False with the refusal's message in Message.
bool CheckNumericSetting(const QString &Key, QString &Value, QString &Message);
