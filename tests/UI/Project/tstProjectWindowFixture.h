#pragma once

// A project window over a project file in a temporary folder, with the program folder
// there too (the backup copies land in it) and a stand-in main window that answers the
// save dialog and tells which files other windows have open.

#include "fmProject.h"
#include "gloQsConst.h"
#include "tstQsItemTree.h"
#include "unBusiEnvInitial.h"
#include "unMainServicesIntf.h"
#include "unMessageService.h"
#include "unProgressService.h"
#include "unQsCalcExprBookDataView.h"
#include "unQsDocument.h"
#include "unQsProject.h"
#include "unQsSubItem.h"
#include "unQsSubSection.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

class TFakeMainServices : public IQsMainServices
{
public:
    TFakeMainServices() { FPrevious = SetMainServices(this); }
    ~TFakeMainServices() override { SetMainServices(FPrevious); }

    void OpenProjectFile(const QString &) override {}
    bool IsFileOpen(const QString &path) const override
    {
        for (const QString &Open : OpenFiles)
            if (QFileInfo(Open).absoluteFilePath().compare(QFileInfo(path).absoluteFilePath(), Qt::CaseInsensitive) == 0)
                return true;
        return false;
    }
    bool IsProjectNameOpen(const QString &name) const override { return OpenNames.contains(name); }
    QString MakeUniqueProjectName(const QString &name) const override
    {
        QString Result = name;
        while (OpenNames.contains(Result))
            Result += QStringLiteral("_新");
        return Result;
    }
    void ApplyNotationToOthers(QWidget *) override {}
    void ApplyCreatorToOthers(QWidget *) override {}
    QWidget *ActiveProjectWindow() const override { return Active; }
    void ShowItemCharacters(TQsSubItem *) override {}
    bool GetSpecialtyList(QStringList *list) const override { return list != nullptr; }
    QString SaveFileDlg(QWidget *, const QString &caption, const QString &fileName, const QString &filter) override
    {
        DialogCaptions << caption;
        DialogProposals << fileName;
        DialogFilters << filter;
        return SaveAnswers.isEmpty() ? QString() : SaveAnswers.takeFirst();
    }

    QStringList OpenFiles;
    QStringList OpenNames;
    QWidget *Active = nullptr;
    QStringList SaveAnswers;
    QStringList DialogCaptions;
    QStringList DialogProposals;
    QStringList DialogFilters;

private:
    IMessageService *FMessagePrevious = nullptr;
    IQsMainServices *FPrevious = nullptr;
};

class ProjectWindowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        QsItemTree::StartItemCalculation();
        // A window takes the view switches from the settings, and they are process-wide.
        FSavedNotation = ShowNotationRows;
        FSavedCreator = ShowCreatorRows;
        ASSERT_TRUE(Dir.isValid());
        FOldProgramFolder = ProgramFolder;
        ProgramFolder = Dir.path() + QStringLiteral("/program/");
        QDir().mkpath(ProgramFolder);
        Folder = Dir.path() + QStringLiteral("/work/");
        QDir().mkpath(Folder);
    }
    void TearDown() override
    {
        ProgramFolder = FOldProgramFolder;
        ShowNotationRows = FSavedNotation;
        ShowCreatorRows = FSavedCreator;
    }

    // A saved project "样例" with one section and two quota items: 2*3 and 1+1.
    QString WriteProject(const QString &FileName, const QString &Version = QString())
    {
        TQsDocument Doc;
        TQsProject *Project = Doc.GetProject();
        Project->SetName(QStringLiteral("样例"));
        TQsSubSection *Section = QsItemTree::AddSection(*Project, QStringLiteral("土方工程"));
        QsItemTree::AddQuota(Section, QStringLiteral("挖土"), QStringLiteral("2*3"));
        QsItemTree::AddQuota(Section, QStringLiteral("回填"), QStringLiteral("1+1"));
        QsItemTree::Recalculate(*Project);
        if (!Version.isEmpty())
            Project->SetFileVersion(Version);
        const QString Path = Folder + FileName;
        int NotSaved = 1;
        EXPECT_EQ(Doc.Save(Path, NotSaved), 0);
        EXPECT_EQ(NotSaved, 0);
        return Path;
    }
    QString BackupFolder() const { return ProgramFolder + QStringLiteral("工程文件/工程备份/"); }

    QTemporaryDir Dir;
    QString Folder;
    TScriptedMessageService Messages;
    TRecordingProgressService Progress;
    TFakeMainServices Main;

private:
    QString FOldProgramFolder;
    bool FSavedNotation = true;
    bool FSavedCreator = true;
};
