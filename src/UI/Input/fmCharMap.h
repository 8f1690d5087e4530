#pragma once

// The character map (docked as "常用字符"): pages of characters and short strings that the
// user keeps in "系统数据/用户特殊符号配置.xml", one tab per page. A click on an entry shows
// it large over its cell; a click on that preview, "插入(I)" or Enter puts the entry in at
// the caret of the grid editor last used in the project window in front. Pages and entries
// are added and deleted in the loaded document, which only "保存" writes back.
//
// The symbol pages file: any document element, holding "CharPage" elements (attributes
// "Name", unique ignoring case, and "Length", the most UTF-16 code units an entry may have,
// 1 to 9) in order, each holding "CharVal" elements whose text is an entry.

#include "unGuardedPtr.h"

#include <QDomDocument>
#include <QDomElement>
#include <QElapsedTimer>
#include <QLabel>
#include <QList>
#include <QString>
#include <QWidget>

#include <functional>

class QDockWidget;
class QPushButton;
class QTabBar;
class QTableWidget;
class QToolButton;
class TCorvexGrid;

// A page's "Length" as the panel uses it: a number outside 1 to 9 is taken as the nearest
// of them, a text that is no number as 1.
int CharPageLength(const QDomElement &Page);
// The grid's columns for entries of that length: 22 div Length (22, 11, 7, 5, 4, 3, 3, 2, 2).
int CharMapColumns(int Length);
// The width of a column: 20 pixels for each code unit of Length.
int CharMapColumnWidth(int Length);

// The large preview of the selected entry; a click puts it in.
class TQsCharPreview : public QLabel
{
    Q_OBJECT
public:
    explicit TQsCharPreview(QWidget *Parent);
    std::function<void()> OnClick;

protected:
    void mousePressEvent(QMouseEvent *Event) override;
    void mouseDoubleClickEvent(QMouseEvent *Event) override;

private:
    void Pressed();

    QElapsedTimer FLastPress;
};

class TfrmCharMap : public QWidget
{
    Q_OBJECT
public:
    explicit TfrmCharMap(QWidget *Parent = nullptr);
    ~TfrmCharMap() override;

    // Loads the file (a missing one is an empty document; a damaged one is reported and
    // shown empty, with editing and "保存" off so that it is not written over), one tab per
    // page, and shows the current page.
    void FormShow();
    // Drops the document (changes not saved are lost) and clears the tabs.
    void FormClose();
    bool DocumentLoaded() const { return FLoaded; }
    bool DocumentModified() const { return FModified; }
    QString FileName() const;

    // The entries of the page shown; the page's name and length.
    QStringList PageEntries() const;
    int PageCount() const;

    // The grid the last insertion went to; null once it is gone.
    TCorvexGrid *TargetGrid() const { return FTarget.Get(); }

    QTabBar *tcChar = nullptr;
    QTableWidget *sgChar = nullptr;
    TQsCharPreview *stextChar = nullptr;
    QToolButton *tbNewSpec = nullptr;
    QToolButton *tbDelSpec = nullptr;
    QToolButton *tbInsert = nullptr;
    QToolButton *tbDelete = nullptr;
    QPushButton *cmdInsert = nullptr;
    QPushButton *cmdOK = nullptr;
    QPushButton *cmdExit = nullptr;

protected:
    void showEvent(QShowEvent *Event) override;
    void closeEvent(QCloseEvent *Event) override;
    bool eventFilter(QObject *Watched, QEvent *Event) override;

private:
    QList<QDomElement> Pages() const;
    QDomElement CurrentPage() const;
    static QList<QDomElement> EntriesOf(const QDomElement &Page);
    // Shows the page of the current tab (none: an empty grid).
    void ShowPage();
    // How many columns of a page of entries of Length stand in the grid's width.
    int FittingColumns(int Length) const;
    void sgCharSelectCell(int Row, int Col);
    // The selected entry at the caret of the target grid's editor.
    void InsertSelected();
    void tbNewSpecClick();
    void tbDelSpecClick();
    void tbInsertClick();
    void tbDeleteClick();
    void cmdOKClick();
    void UpdateTools();
    // The dock the panel sits in closes the panel with it.
    void WatchDock();

    QDomDocument FDocument;
    QDomElement FRoot;
    bool FLoaded = false;
    bool FModified = false;
    // The file could not be read: nothing may be saved over it.
    bool FReadFailed = false;
    int FEntryCount = 0;
    int FColumns = 1;
    // The entry's index of the cell selected last; -1 when that cell holds none.
    int FSelIndex = -1;
    QString FLastSelText;
    TGuardedPtr<TCorvexGrid> FTarget;
    QDockWidget *FDock = nullptr;
};
