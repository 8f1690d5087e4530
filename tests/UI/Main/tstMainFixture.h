#pragma once

#include "fmMain.h"
#include "gloQsErrMsg.h"
#include "unMessageService.h"
#include "unQsClock.h"
#include "unQsInputService.h"

#include <QList>
#include <QPair>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

class TfrmProject;
class TQsProject;

// The main window on a program folder of the test's own: a settings table the test writes,
// the shipped option table, colour rules, function table and history file, nothing else.
// Message and input boxes are answered by script; the timers run on a manual clock. The
// program's units are up for the whole test program (as between the entry's start-up and
// shut-down).
class MainWindowTest : public ::testing::Test
{
protected:
    using TSettings = QList<QPair<QString, QString>>;

    void SetUp() override;
    void TearDown() override;

    // Writes the settings table (record set SYSDEF) with these keys.
    void WriteSettings(const TSettings &settings);
    // The main window as the entry makes it: created, started, shown, first show done.
    TfrmMain *Start(const QStringList &arguments = {});
    // A project file (enciphered, as the program writes it) with sections of items.
    // Adjust, when given, changes the project before it is saved.
    QString MakeProject(const QString &fileName, const QString &projectName, int sections = 2,
                        const std::function<void(TQsProject *)> &adjust = {});
    // A project priced by Pattern whose library year is Year.
    QString MakePricedProject(const QString &fileName, const QString &pattern, const QString &year);
    // A second edition: a copy of the test's library under the name of another year.
    void AddEdition(const QString &name);
    QString Path(const QString &relative) const;
    QString DataPath(const QString &name) const;
    // The auto-save files in the auto-save folder.
    QStringList AutoSaveFiles() const;
    void ClearAutoSaveFiles() const;
    // The start on a project file of one item ("东区.qsf", in Folder when given), whose
    // expression "2*3" is then typed into through the keys: "+5" at its end. Answers the
    // project's window, or nullptr when it did not come out so.
    TfrmProject *StartOnAChangedProject(const QString &Folder = QString());
    // Closes the window, answering the save question with Answer when it is asked.
    void CloseWindow(TfrmProject *window, int answer = mrNo);

    // What reached the error collector, line by line (its window would block).
    QStringList Errors() const { return FErrors; }

    QTemporaryDir FDir;
    TScriptedMessageService FMessages;
    TScriptedInputService FInput;
    TManualClock FClock;
    std::unique_ptr<TfrmMain> FMain;

private:
    TErrMsgShower FSavedShower;
    QStringList FErrors;
    QByteArray FSavedFolder;
    bool FHadFolder = false;
};

QByteArray ReadAll(const QString &path);
void WriteAll(const QString &path, const QByteArray &bytes);
