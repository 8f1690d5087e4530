#pragma once

#include <QString>
#include <QStringList>

class QWidget;
class TQsSubItem;

// What the project windows and the docked panels ask of the main window. The main window
// implements it and installs itself for its lifetime (SetMainServices); windows below the
// main window reach it only through MainServices(), which is nullptr when no main window
// runs (tests of a lone project window, the report reader).
class IQsMainServices
{
public:
    virtual ~IQsMainServices() = default;

    // Opens a project file in its own window, or brings its window forward.
    virtual void OpenProjectFile(const QString &path) = 0;
    // Whether a project window's document has this file (as the file system compares).
    virtual bool IsFileOpen(const QString &path) const = 0;
    // Whether a project window's project has this name.
    virtual bool IsProjectNameOpen(const QString &name) const = 0;
    // Name, with "_新" appended while an open document's file name equals it (100 at most).
    virtual QString MakeUniqueProjectName(const QString &name) const = 0;
    // Toggle the notation (creator) rows of every project window but the sender.
    virtual void ApplyNotationToOthers(QWidget *sender) = 0;
    virtual void ApplyCreatorToOthers(QWidget *sender) = 0;
    // The active project window, or nullptr.
    virtual QWidget *ActiveProjectWindow() const = 0;
    // Shows the item's characteristics when the characteristics panel is showing.
    virtual void ShowItemCharacters(TQsSubItem *item) = 0;
    // False for a null list; otherwise the list receives the navigator's specialty names.
    virtual bool GetSpecialtyList(QStringList *list) const = 0;
    // The shared save dialog: the chosen path, or an empty text when cancelled.
    virtual QString SaveFileDlg(QWidget *parent, const QString &caption, const QString &fileName,
                                const QString &filter) = 0;
};

IQsMainServices *MainServices();
// Installs the main window's services (not owned); nullptr removes them. Returns the
// previous ones.
IQsMainServices *SetMainServices(IQsMainServices *services);
