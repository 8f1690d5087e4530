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
#include "unQsSubSpec.h"
#include "unCorvexDataProvider.h"
#include "unQsCalcBookGrid.h"
#include "unQsProjectWiring.h"

#include <QCoreApplication>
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

// What the event loop of a box does to a project window behind it: the book paints, and
// the main window's idle update reads the current row; every row's cells are read, as a
// paint of a long book would. A row left on a freed item is caught there by the sanitizers.
inline void ReadAsAnEventLoopWould(TfrmProject &Window)
{
    QCoreApplication::processEvents();
    Window.cvgCalcBook->viewport()->repaint();
    (void)Window.IsQuotaRowSelected();
    (void)Window.Wiring()->CanInsertNote();
    (void)Window.CanPasteItems();
    (void)Window.Wiring()->CurrentRow();
    TCorvexDataProvider *Rows = Window.cdpCalcBook;
    for (int Row = 0; Row < Rows->GetRowCount(); ++Row)
        for (const char *Field : {"ItemCode", "ItemName", "ExprNotain", "Quantity", "Units"}) {
            QString Text;
            Rows->GetText(Row, QString::fromLatin1(Field), Text);
        }
}

// The list and quota items the book's rows show, in row order (their sub-specs left out).
inline QList<TQsSubItem *> ItemsOfRows(TfrmProject &Window)
{
    QList<TQsSubItem *> Items;
    for (TQsSubItem *Item : Window.CalcBookView()->ShownItems())
        if (!dynamic_cast<TQsSubSpec *>(Item))
            Items << Item;
    return Items;
}

// The items of a sub-section, in order.
inline QList<TQsSubItem *> ItemsOf(const TQsSubSection *Section)
{
    QList<TQsSubItem *> Items;
    for (int I = 0; Section && I < Section->Count(); ++I)
        Items << Section->Row(I);
    return Items;
}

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
