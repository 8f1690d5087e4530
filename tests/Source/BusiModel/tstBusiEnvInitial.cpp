/*
 * Checks how the business layer comes up and goes down through its global objects. InitBusiUnits
 * creates the calculators, ciphers, item factory and item kinds; InitBusiEnv then sets the paths
 * and fills settings, options and colours from data files; FreeBusiEnv and FreeBusiUnits undo this
 * in reverse. BusiStartUp clears the units around its tests, and BusiEnvFolder adds a temporary
 * program folder where a test puts missing, damaged or special tables before it calls InitBusiEnv.
 * Message boxes end up in a scripted service, so that reports can be counted. The globals belong
 * to the process, so these tests cannot run side by side in it.
 */
#include "unBusiEnvInitial.h"
#include "unOptionList.h"

#include "UnQsColorList.h"
#include "gloQsConst.h"
#include "tstValueScope.h"
#include "unCalcObj.h"
#include "unEnCryption.h"
#include "unMessageService.h"
#include "unPlatformPaths.h"
#include "unQsBaseItemFactory.h"
#include "unQsClipBoard.h"
#include "unQsError.h"
#include "unQsExcelFuncTranslate.h"
#include "unQsEnhancedCalcObj.h"
#include "unQsFuncExprCalcObj.h"
#include "unQsStbFile.h"
#include "unQsSysBusiItemInfo.h"
#include "unQnWorkDirReader.h"
#include "unUniDACDB.h"

#include "../Storage/tstDatabaseFixture.h"
#include "tstSettingsTable.h"

#include "qsTestSupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using BusiGlobalTest::TValueScope;

// Every test starts with no business unit set up, and leaves the units as it found them.
class BusiStartUp : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // GlobalCalcObj stands for the whole set of units here. It has to be looked at before
        // FreeBusiUnits sets it to null.
        FWasUp = GlobalCalcObj != nullptr;
        FreeBusiUnits();
    }
    // Also runs after a test that stopped at a failed ASSERT, and after one that has freed
    // everything itself, so both Free calls must cope with nothing being there. The environment
    // goes first because it was set up on top of the units.
    void TearDown() override
    {
        FreeBusiEnv();
        FreeBusiUnits();
        if (FWasUp)
            InitBusiUnits();
    }

    // Uses EXPECT throughout, so that one run names each global left behind instead of stopping at
    // the first. The path and library names count as globals too and must be empty again.
    static void ExpectNoGlobals()
    {
        EXPECT_EQ(GlobalCalcObj, nullptr);
        EXPECT_EQ(NameValueCalcObj, nullptr);
        EXPECT_EQ(GlobalEnhancedCalcObj, nullptr);
        EXPECT_EQ(GlobalEnCryption, nullptr);
        EXPECT_EQ(DisplayTextCipher, nullptr);
        EXPECT_EQ(TenderListCipher, nullptr);
        EXPECT_EQ(GlobalBaseItemFactory, nullptr);
        EXPECT_EQ(GlobalSysBusiItemInfo, nullptr);
        EXPECT_TRUE(ProgramFolder.isEmpty());
        EXPECT_TRUE(TempFolder.isEmpty());
        EXPECT_TRUE(CurrentLibraryName.isEmpty());
    }

    // Lives as long as the fixture object, from before SetUp until after TearDown, so messages
    // from either of them are caught as well.
    TScriptedMessageService FMessages;

private:
    bool FWasUp = false;
};

} // namespace

TEST_F(BusiStartUp, UnitsComeUpInOrderAndGoDownWithoutTrace)
{
    ExpectNoGlobals();
    InitBusiUnits();
    ASSERT_NE(GlobalCalcObj, nullptr);
    ASSERT_NE(NameValueCalcObj, nullptr);
    EXPECT_NE(NameValueCalcObj, GlobalCalcObj);
    // The two calculators differ in two settings: the global one keeps brace remarks and records
    // nothing, which shows as a null RecordedVars; the other removes remarks and records.
    EXPECT_FALSE(GlobalCalcObj->StripRemarks());
    EXPECT_TRUE(NameValueCalcObj->StripRemarks());
    EXPECT_EQ(GlobalCalcObj->RecordedVars(), nullptr);
    EXPECT_NE(NameValueCalcObj->RecordedVars(), nullptr);
    // The item calculator: brace remarks removed, recording on (the rows learn from it
    // which symbols they read).
    ASSERT_NE(GlobalEnhancedCalcObj, nullptr);
    // The cast to the base class lets the pointers be compared. It must be a third object, because
    // a shared one would mix up the recorded variables of two users.
    EXPECT_NE(static_cast<TCalcObj *>(GlobalEnhancedCalcObj), GlobalCalcObj);
    EXPECT_NE(static_cast<TCalcObj *>(GlobalEnhancedCalcObj), NameValueCalcObj);
    EXPECT_TRUE(GlobalEnhancedCalcObj->StripRemarks());
    EXPECT_EQ(GlobalEnhancedCalcObj->Separator(), QStringLiteral("."));
    EXPECT_NE(GlobalEnhancedCalcObj->RecordedVars(), nullptr);
    EXPECT_NE(GlobalEnCryption, nullptr);
    EXPECT_NE(DisplayTextCipher, nullptr);
    EXPECT_NE(TenderListCipher, nullptr);
    // The factory with the six business classes, and the ten kinds of items.
    ASSERT_NE(GlobalBaseItemFactory, nullptr);
    EXPECT_EQ(GlobalBaseItemFactory->Count(), 6);
    ASSERT_NE(GlobalSysBusiItemInfo, nullptr);
    EXPECT_EQ(GlobalSysBusiItemInfo->Count(), 10);
    EXPECT_FALSE(DispSubSpecSumExpr);
    EXPECT_TRUE(RememberCheckState);
    EXPECT_TRUE(EncryptProjectFile);
    EXPECT_TRUE(CompressProjectFile);

    // A second start-up keeps what is there.
    TCalcObj *const calc = GlobalCalcObj;
    TCalcObj *const recorder = NameValueCalcObj;
    TEnhancedCalcObj *const enhanced = GlobalEnhancedCalcObj;
    TQsBaseItemFactory *const factory = GlobalBaseItemFactory;
    TQsSysBusiItemInfo *const kinds = GlobalSysBusiItemInfo;
    InitBusiUnits();
    EXPECT_EQ(GlobalCalcObj, calc);
    EXPECT_EQ(NameValueCalcObj, recorder);
    EXPECT_EQ(GlobalEnhancedCalcObj, enhanced);
    EXPECT_EQ(GlobalBaseItemFactory, factory);
    // Still six, so the second call did not register the classes again in the factory it kept.
    EXPECT_EQ(GlobalBaseItemFactory->Count(), 6);
    EXPECT_EQ(GlobalSysBusiItemInfo, kinds);

    // The option list and the Excel function table live from the environment's start-up
    // to its shut-down only; the table is the shipped one, read at once.
    EXPECT_EQ(GlobalOptionList, nullptr);
    EXPECT_EQ(GlobalExcelFuncTranslate, nullptr);
    EXPECT_EQ(GlobalColorList, nullptr);
    InitBusiEnv();
    EXPECT_NE(GlobalOptionList, nullptr);
    // The colour list holds the shipped rules.
    ASSERT_NE(GlobalColorList, nullptr);
    ASSERT_NE(GlobalColorList->FindByName(u"CurCell"), nullptr);
    TQsCellStyle current;
    // True means that a rule of that name was found and applied to the style passed in.
    EXPECT_TRUE(GlobalColorList->ApplyCellColors(u"CurCell", current));
    ASSERT_NE(GlobalEnhancedCalcObj->RecordedVars(), nullptr);
    ASSERT_NE(GlobalExcelFuncTranslate, nullptr);
    EXPECT_EQ(GlobalExcelFuncTranslate->FileName(), SystemDataFilePath(ExcelFuncFileName));
    EXPECT_GT(GlobalExcelFuncTranslate->Count(), 0);
    // The calculator's function names start with an underscore, Excel's do not.
    EXPECT_EQ(ExcelFuncNameOf(QStringLiteral("_SQRT")), QStringLiteral("SQRT"));
    // Set by hand, so that the check for an empty name in ExpectNoGlobals has something to prove
    // after the shut-down.
    CurrentLibraryName = QStringLiteral("13清单定额库");
    FreeBusiEnv();
    EXPECT_EQ(GlobalOptionList, nullptr);
    EXPECT_EQ(GlobalExcelFuncTranslate, nullptr);
    EXPECT_EQ(GlobalColorList, nullptr);
    FreeBusiUnits();
    ExpectNoGlobals();

    // And the whole round can run again.
    InitBusiUnits();
    EXPECT_NE(NameValueCalcObj, nullptr);
    EXPECT_FALSE(GlobalCalcObj->StripRemarks());
    FreeBusiUnits();
    ExpectNoGlobals();
    // Covers both rounds: a start-up on the shipped files must not report anything. The texts are
    // printed if it does.
    EXPECT_TRUE(FMessages.Texts().isEmpty()) << qPrintable(FMessages.Texts().join(u'\n'));
}

TEST_F(BusiStartUp, TheMainWindowsClipBoardsComeAndGo)
{
    CreateClipBoards();
    ASSERT_NE(SectionClipBoard, nullptr);
    ASSERT_NE(SubItemClipBoard, nullptr);
    ASSERT_NE(SubSpecClipBoard, nullptr);
    EXPECT_NE(SectionClipBoard, SubItemClipBoard);
    EXPECT_NE(SubItemClipBoard, SubSpecClipBoard);
    EXPECT_TRUE(SectionClipBoard->IsEmpty());
    TQsClipBoard *const sections = SectionClipBoard;
    CreateClipBoards();
    EXPECT_EQ(SectionClipBoard, sections) << "a second start-up keeps them";
    FreeClipBoards();
    EXPECT_EQ(SectionClipBoard, nullptr);
    EXPECT_EQ(SubItemClipBoard, nullptr);
    EXPECT_EQ(SubSpecClipBoard, nullptr);
    // Everything is null by now, and a second call has to pass quietly.
    FreeClipBoards();
}

TEST_F(BusiStartUp, ConstantsNeedTheCalculatorFirst)
{
    // SetUp has freed the units, so there is no GlobalCalcObj yet. NameValueCalcObj staying null
    // shows that the check comes before anything is created.
    EXPECT_THROW(InitQsConstUnit(), EAssertionFailed);
    EXPECT_EQ(NameValueCalcObj, nullptr);
}

TEST_F(BusiStartUp, RemarksAndRecordedVariables)
{
    InitBusiUnits();
    // The scope answers the calculators' questions for variables: A is 2 and B is 3 in both halves
    // of the test.
    TValueScope scope{{QStringLiteral("A"), 2}, {QStringLiteral("B"), 3}};
    double value = 0;

    // The recording calculator removes brace remarks itself and lists each variable once.
    EXPECT_EQ(NameValueCalcObj->Calc(&scope, QStringLiteral("[A]*[B]{长×宽}+[A]"), value), 0);
    // 2*3+2, with the remark dropped. A is read twice here but recorded once, in the order of
    // first use.
    EXPECT_EQ(value, 8);
    ASSERT_NE(NameValueCalcObj->RecordedVars(), nullptr);
    EXPECT_EQ(*NameValueCalcObj->RecordedVars(), (QStringList{QStringLiteral("A=2"), QStringLiteral("B=3")}));

    // The global calculator leaves braces to the expressions, which remove remarks in their
    // own bracket style first: a brace left in the text is an expression error.
    EXPECT_EQ(GlobalCalcObj->Calc(&scope, QStringLiteral("[A]*[B]"), value), 0);
    EXPECT_EQ(value, 6);
    // Calc returns 0 on success and -1 on an error; the same text gave 0 on the recording
    // calculator above.
    EXPECT_EQ(GlobalCalcObj->Calc(&scope, QStringLiteral("[A]*[B]{长×宽}"), value), -1);
}

TEST_F(BusiStartUp, EnvironmentSetsThePathVariables)
{
    InitBusiUnits();
    InitBusiEnv();
    // The folder ends in a slash, so file names can be appended to it directly, as the expected
    // settings path below does.
    EXPECT_EQ(ProgramFolder, IncludeTrailingSlash(DetectProgramFolder()));
    EXPECT_TRUE(ProgramFolder.endsWith(u'/'));
    EXPECT_EQ(TempFolder, PrivateTempFolder());
    EXPECT_TRUE(TempFolder.endsWith(u'/'));
    EXPECT_EQ(SystemDataFilePath(SettingsFileName),
              ProgramFolder + QStringLiteral("系统数据/Tabulum2009.stb"));

    // The environment hooks nothing: the extra functions wait for the main window.
    EXPECT_FALSE(GlobalCalcObj->OnGetFuncParamCount);
    EXPECT_FALSE(GlobalCalcObj->OnCalcFunc);
    // Hooks just the calculator it is given. From here _POWER(2,3) gives 8 on the global
    // calculator, while the recording one keeps both of its callbacks empty.
    HookExtraExprFunctions(GlobalCalcObj);
    double value = 0;
    EXPECT_EQ(GlobalCalcObj->Calc(nullptr, QStringLiteral("_POWER(2,3)"), value), 0);
    EXPECT_EQ(value, 8);
    EXPECT_FALSE(NameValueCalcObj->OnGetFuncParamCount);
    EXPECT_FALSE(NameValueCalcObj->OnCalcFunc);

    // The item calculator has the built-in functions only, and records what it reads.
    EXPECT_FALSE(GlobalEnhancedCalcObj->OnGetFuncParamCount);
    EXPECT_FALSE(GlobalEnhancedCalcObj->OnCalcFunc);
    // The formula that has just worked on the hooked calculator is an error here, since _POWER is
    // not among the built-in functions.
    EXPECT_EQ(GlobalEnhancedCalcObj->Calc(nullptr, QStringLiteral("_POWER(2,3)"), value), -1);
    TValueScope scope{{QStringLiteral("长"), 2}, {QStringLiteral("宽"), 3}};
    // _MAX(2,3)*3 is 9. Variable names stand without brackets here, and 宽 is read twice but
    // recorded once.
    EXPECT_EQ(GlobalEnhancedCalcObj->Calc(&scope, QStringLiteral("_MAX(长,宽)*宽"), value), 0);
    EXPECT_EQ(value, 9);
    ASSERT_NE(GlobalEnhancedCalcObj->RecordedVars(), nullptr);
    EXPECT_EQ(*GlobalEnhancedCalcObj->RecordedVars(), (QStringList{QStringLiteral("长=2"), QStringLiteral("宽=3")}));
}

TEST(SysDefSwitches, OnExactlyForTheYesText)
{
    // A switch is on for exactly 是: a blank before or after it turns the switch off, and so do
    // True and 1. The mixed rows show that neither text affects the other switch.
    const struct
    {
        const char *dispSubSpecSumExpr;
        const char *rememberCheckState;
        bool disp;
        bool remember;
    } rows[] = {
        {"是", "是", true, true},
        {"否", "否", false, false},
        {"是", "", true, false},
        {"", "是", false, true},
        {" 是", "是 ", false, false},
        {"True", "1", false, false},
    };
    // This test has no fixture to put the globals back, so it saves both switches and restores
    // them at the end.
    const bool savedDisp = DispSubSpecSumExpr;
    const bool savedRemember = RememberCheckState;
    for (const auto &row : rows) {
        SCOPED_TRACE(row.dispSubSpecSumExpr);
        ApplySysDefSwitches(QString::fromUtf8(row.dispSubSpecSumExpr), QString::fromUtf8(row.rememberCheckState));
        EXPECT_EQ(DispSubSpecSumExpr, row.disp);
        EXPECT_EQ(RememberCheckState, row.remember);
    }
    DispSubSpecSumExpr = savedDisp;
    RememberCheckState = savedRemember;
}

// ---- The settings tables of the environment ---------------------------------------------

TEST_F(BusiStartUp, EnvironmentFillsTheSwitchesAndOptionsFromTheShippedTables)
{
    InitBusiUnits();
    // The start values, which the shipped settings turn round.
    EXPECT_FALSE(DispSubSpecSumExpr);
    EXPECT_TRUE(RememberCheckState);
    InitBusiEnv();
    ASSERT_NE(SysStbFile, nullptr);
    EXPECT_EQ(SysStbFile->GetFileName(), SystemDataFilePath(SettingsFileName));
    EXPECT_TRUE(DispSubSpecSumExpr);
    EXPECT_FALSE(RememberCheckState);
    QString value;
    // The key is asked for in small letters on purpose: the lookup does not mind capitals, and
    // AutoSaveInterval finds the same value.
    EXPECT_TRUE(GetSysDefSetting(QStringLiteral("autosaveinterval"), value));
    EXPECT_EQ(value, QStringLiteral("10"));
    // A missing key returns false and also empties the value, which still held 10 from the call
    // before. A caller cannot go on with an old value by accident.
    EXPECT_FALSE(GetSysDefSetting(QStringLiteral("NoSuchKey"), value));
    EXPECT_TRUE(value.isEmpty());

    // Each option holds its record set's records: the code field as code, the text field
    // as text.
    TQsStbFile table;
    // The table is read a second time, apart from the environment, to have something to compare
    // the options with.
    ASSERT_EQ(table.LoadFromFile(SystemDataFilePath(OptionTableFileName)), 0);
    // The last two numbers are field positions in a record. With 0 and 0 the one field serves as
    // both code and text; with 0 and 1 the code is followed by its name.
    const struct
    {
        const char *option;
        const char *recordSet;
        int codeField;
        int textField;
    } rows[] = {
        {"门名称列表", "DOORNAMELIST", 0, 0},       {"窗名称列表", "WINDOWNAMELIST", 0, 0},
        {"连窗门名称列表", "WINDOWDOORNAMELIST", 0, 0}, {"建筑类别", "BUILD", 0, 1},
        {"结构质式", "STRUCT", 0, 1},               {"编制类型", "BZTYPE", 0, 1},
        {"工程唯一性清单", "UNIQUELISTING", 0, 0},   {"默认手填量清单", "MANUALLISTING", 0, 0},
        {"楼层性质列表", "FLOORTYPELIST", 0, 0},     {"单位列表", "UNITLIST", 0, 0},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.option);
        const TOption *option = GlobalOptionList->FindOption(QString::fromUtf8(row.option));
        ASSERT_NE(option, nullptr);
        const TQsStbRecordSet *set = table.FindRecordSet(QString::fromUtf8(row.recordSet));
        ASSERT_NE(set, nullptr);
        ASSERT_GT(set->RecordCount(), 0);
        // Filling an option can skip records, as the FillOptionFromStb test shows. Equal counts
        // rule that out here, and without them the loop would compare items and records that do
        // not belong together.
        ASSERT_EQ(option->Count(), set->RecordCount());
        for (int i = 0; i < option->Count(); ++i) {
            EXPECT_EQ(option->GetItem(i)->GetCode(), set->GetRecord(i)->GetValue(row.codeField));
            EXPECT_EQ(option->GetItem(i)->GetText(), set->GetRecord(i)->GetValue(row.textField));
        }
    }
    EXPECT_EQ(GlobalOptionList->FindOption(QStringLiteral("建筑类别"))->TextOf(QStringLiteral("01")),
              QStringLiteral("住宅建筑"));
    // The default kind of estimate is one the option offers.
    ASSERT_TRUE(GetSysDefSetting(QStringLiteral("DefBzType"), value));
    // The setting holds the text of an item, not its code. CodeOf gives an empty code for a text
    // that the option does not have.
    EXPECT_FALSE(GlobalOptionList->FindOption(QStringLiteral("编制类型"))->CodeOf(value).isEmpty());
    EXPECT_TRUE(FMessages.Texts().isEmpty()) << qPrintable(FMessages.Texts().join(u'\n'));

    FreeBusiEnv();
    EXPECT_EQ(SysStbFile, nullptr);
    // Without the settings table the lookup has to answer false, even for a key that was there a
    // moment ago.
    EXPECT_FALSE(GetSysDefSetting(QStringLiteral("AutoSaveInterval"), value));
}

namespace {

// The environment on a program folder of the test's own; the folder of the run comes back
// afterwards.
class BusiEnvFolder : public BusiStartUp
{
protected:
    // The variable must name the temporary folder before InitBusiEnv looks for its files.
    // InitBusiEnv itself is left to the tests, which first put their tables in place.
    void SetUp() override
    {
        BusiStartUp::SetUp();
        // Kept apart from the value, because qgetenv gives an empty result both for a variable
        // that is empty and for one that is not set. Both are saved before the first ASSERT, since
        // TearDown runs even if SetUp fails there.
        FHadFolder = qEnvironmentVariableIsSet("QS_PROGRAM_FOLDER");
        FSavedFolder = qgetenv("QS_PROGRAM_FOLDER");
        ASSERT_TRUE(QDir(FDir.path()).mkpath(SystemDataFolder.toString()));
        qputenv("QS_PROGRAM_FOLDER", QFile::encodeName(FDir.path()));
        InitBusiUnits();
    }
    void TearDown() override
    {
        // The environment is shut down while the variable still names the temporary folder; the
        // old value comes back after that.
        BusiStartUp::TearDown();
        if (FHadFolder)
            qputenv("QS_PROGRAM_FOLDER", FSavedFolder);
        else
            qunsetenv("QS_PROGRAM_FOLDER");
    }

    // SystemDataFolder brings its own closing slash, so the name follows it directly.
    QString DataPath(QStringView name) const
    {
        return FDir.path() + u'/' + SystemDataFolder.toString() + name.toString();
    }
    // QFile::copy does not overwrite, so a file already there has to be removed first. The ASSERT
    // leaves this helper but not the calling test, which goes on with the failure noted.
    void CopyShipped(QStringView name) const
    {
        ASSERT_TRUE(QFile::copy(QsTest::ProgramDataPath(SystemDataFolder.toString() + name.toString()), DataPath(name)));
    }
    // Replaces an existing file. The file is closed when the helper returns, so the bytes are on
    // disk before InitBusiEnv reads them.
    void WriteData(QStringView name, const QByteArray &bytes) const
    {
        QFile file(DataPath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    // Picks messages by a piece of their text, usually a full path. This way the reports about one
    // table can be counted even when other tables are missing too.
    QStringList MessagesNaming(const QString &text) const
    {
        return FMessages.Texts().filter(text);
    }

    // Removed with its contents when the fixture object goes, which is after TearDown.
    QTemporaryDir FDir;

private:
    bool FHadFolder = false;
    QByteArray FSavedFolder;
};

// A file that cannot be opened gives empty bytes, so comparing with known contents also fails when
// the file has disappeared.
QByteArray ReadAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A settings file that did not read leaves the program on the settings as shipped, never
// on empty ones, and the table names no file, so that nothing is written over the one that
// did not read.
void ExpectShippedSettings()
{
    ASSERT_NE(SysStbFile, nullptr);
    EXPECT_TRUE(SysStbFile->GetFileName().isEmpty());
    ASSERT_NE(SysStbFile->FindRecordSet(QStringLiteral("Creator")), nullptr);
    QVariant creator;
    // GetPropValue returns 0 when it has found the property, and hands the value out through its
    // last argument.
    EXPECT_EQ(SysStbFile->FindRecordSet(QStringLiteral("Creator"))->GetPropValue(QStringLiteral("ShowCreator"), creator), 0);
    EXPECT_EQ(creator.toString(), QStringLiteral("是"));
    QString value;
    EXPECT_TRUE(GetSysDefSetting(QStringLiteral("AutoSaveInterval"), value));
    EXPECT_EQ(value, QStringLiteral("10"));
    EXPECT_TRUE(DispSubSpecSumExpr);
    EXPECT_FALSE(RememberCheckState);
    // With no file name in the table there is nowhere to save to, and the call must say so with
    // -1.
    EXPECT_EQ(SysStbFile->SaveToFile(), -1);
}

} // namespace

TEST_F(BusiEnvFolder, MissingTablesAreReportedOnceAndStartUpGoesOn)
{
    InitBusiEnv();
    const QString settings = DataPath(SettingsFileName);
    EXPECT_EQ(MessagesNaming(settings).size(), 1) << qPrintable(FMessages.Texts().join(u'\n'));
    // The count above does not look at the kind of box, so the box that names the settings file is
    // checked here to be an error.
    for (const TMessageRequest &box : FMessages.Shown()) {
        if (box.Text.contains(settings)) {
            EXPECT_EQ(box.Kind, TMsgKind::Error);
        }
    }
    ExpectShippedSettings();
    // A missing option table is no error: the options are there, empty.
    EXPECT_TRUE(MessagesNaming(DataPath(OptionTableFileName)).isEmpty());
    ASSERT_NE(GlobalOptionList->FindOption(QStringLiteral("单位列表")), nullptr);
    EXPECT_EQ(GlobalOptionList->FindOption(QStringLiteral("单位列表"))->Count(), 0);
    // An empty table that names no file writes nothing.
    EXPECT_EQ(SysStbFile->SaveToFile(), -1);
    // Neither the start-up nor the attempts to save may have created the missing file.
    EXPECT_FALSE(QFileInfo::exists(settings));
}

TEST_F(BusiEnvFolder, DamagedSettingsTableIsReportedAndLeftAsItIs)
{
    // SYSDEF and FIELD are still open when Settings is closed. That is the fifth line of the text,
    // and the report must name it.
    const QByteArray damaged = "<?xml version=\"1.0\" encoding=\"GB2312\"?>\n<Settings>\n <SYSDEF>\n  <FIELD>\n</Settings>\n";
    WriteData(SettingsFileName, damaged);
    // A good option table stands beside the damaged settings, to show at the end that one failure
    // does not stop the other table from being read.
    CopyShipped(OptionTableFileName);
    InitBusiEnv();

    const QString settings = DataPath(SettingsFileName);
    const QStringList reports = MessagesNaming(settings);
    ASSERT_EQ(reports.size(), 1) << qPrintable(FMessages.Texts().join(u'\n'));
    EXPECT_TRUE(reports.first().contains(QStringLiteral("第5行"))) << qPrintable(reports.first());
    ExpectShippedSettings();
    EXPECT_EQ(ReadAll(settings), damaged);
    // The option table is read all the same.
    EXPECT_GT(GlobalOptionList->FindOption(QStringLiteral("单位列表"))->Count(), 0);
}

TEST_F(BusiEnvFolder, SettingsWithoutSysdefAreReported)
{
    // This file is well formed and loads, but has no SYSDEF record set. The report therefore names
    // the missing set instead of a line.
    TQsStbFile table;
    table.SetCaption(QStringLiteral("系统默认参数"));
    table.AddRecordSet(QStringLiteral("Other"))->AddField(QStringLiteral("PropName"), true, false);
    ASSERT_EQ(table.SaveToFile(DataPath(SettingsFileName)), 0);
    InitBusiEnv();
    const QStringList reports = MessagesNaming(DataPath(SettingsFileName));
    ASSERT_EQ(reports.size(), 1);
    EXPECT_TRUE(reports.first().contains(SettingsRecordSet));
    // Taken before ExpectShippedSettings, which tries to save the table. The comparison afterwards
    // shows that this attempt did not touch the file.
    const QByteArray written = ReadAll(DataPath(SettingsFileName));
    ExpectShippedSettings();
    EXPECT_EQ(ReadAll(DataPath(SettingsFileName)), written);
}

TEST_F(BusiEnvFolder, DamagedOptionTableLeavesTheOptionsEmpty)
{
    CopyShipped(SettingsFileName);
    // Correct XML this time, but the record set on the third line has no fields. The table reader
    // refuses it, and its report gives the line as well.
    WriteData(OptionTableFileName, "<?xml version=\"1.0\" encoding=\"GB2312\"?>\n<T>\n <BUILD/>\n</T>\n");
    InitBusiEnv();
    EXPECT_TRUE(MessagesNaming(DataPath(SettingsFileName)).isEmpty());
    const QStringList reports = MessagesNaming(DataPath(OptionTableFileName));
    ASSERT_EQ(reports.size(), 1) << qPrintable(FMessages.Texts().join(u'\n'));
    EXPECT_TRUE(reports.first().contains(QStringLiteral("第3行"))) << qPrintable(reports.first());
    ASSERT_NE(GlobalOptionList->FindOption(QStringLiteral("建筑类别")), nullptr);
    EXPECT_EQ(GlobalOptionList->FindOption(QStringLiteral("建筑类别"))->Count(), 0);
    // The shipped settings turn this switch on, so they were applied although the option table
    // failed.
    EXPECT_TRUE(DispSubSpecSumExpr);
}

TEST_F(BusiEnvFolder, ColourFileProblemsAreReportedAndTheGridsKeepTheirColours)
{
    // The settings and option tables are missing in this folder too. Looking for this path keeps
    // their reports out of the counts.
    const QString colours = DataPath(ColorDefineFileName);
    const QString readError = QStringLiteral("读取颜色定义文件出错！");

    // Missing: one report, an empty list.
    InitBusiEnv();
    QStringList reports = MessagesNaming(colours);
    ASSERT_EQ(reports.size(), 1) << qPrintable(FMessages.Texts().join(u'\n'));
    EXPECT_TRUE(reports.first().startsWith(readError));
    ASSERT_NE(GlobalColorList, nullptr);
    EXPECT_EQ(GlobalColorList->Count(), 0);
    TQsCellStyle style;
    EXPECT_FALSE(GlobalColorList->ApplyCellColors(u"caption", style));
    // When no rule is found the style passed in stays untouched, here still the default one.
    EXPECT_EQ(style, TQsCellStyle());
    // Ends the round, so that the next InitBusiEnv reads the file anew instead of keeping the list
    // it has.
    FreeBusiEnv();

    // Damaged: reported, the file left as it is.
    const QByteArray damaged = "<?xml version=\"1.0\" encoding=\"GB2312\"?>\n<TLSTRULE>\n <RULE CODE=\"caption\">\n";
    WriteData(ColorDefineFileName, damaged);
    // Earlier reports name the same path and would be counted again.
    FMessages.Clear();
    InitBusiEnv();
    reports = MessagesNaming(colours);
    ASSERT_EQ(reports.size(), 1) << qPrintable(FMessages.Texts().join(u'\n'));
    EXPECT_TRUE(reports.first().startsWith(readError));
    EXPECT_EQ(GlobalColorList->Count(), 0);
    EXPECT_EQ(ReadAll(colours), damaged);
    FreeBusiEnv();

    // The shipped file, beside a program of its own.
    ASSERT_TRUE(QFile::remove(colours));
    CopyShipped(ColorDefineFileName);
    FMessages.Clear();
    InitBusiEnv();
    EXPECT_TRUE(MessagesNaming(colours).isEmpty());
    EXPECT_NE(GlobalColorList->FindByName(u"ExprWrong"), nullptr);
}

TEST(FillOptionFromStb, BlankTextsAddNothingAndTheOptionRefusesBadCodes)
{
    TQsStbFile table;
    // Two of the five records below get in. 02 has a blank text, the third has no code, and the
    // second 01 is a duplicate, so the first one keeps its text.
    TQsStbRecordSet *set = table.AddRecordSet(QStringLiteral("BUILD"));
    set->AddField(QStringLiteral("编号"), false, true);
    set->AddField(QStringLiteral("名称"), false, true);
    set->AddRecord({QStringLiteral("01"), QStringLiteral("住宅")});
    set->AddRecord({QStringLiteral("02"), QStringLiteral("  ")});
    set->AddRecord({QString(), QStringLiteral("无编号")});
    set->AddRecord({QStringLiteral("01"), QStringLiteral("重复")});
    set->AddRecord({QStringLiteral("03"), QStringLiteral(" 商业 ")});

    TOption option(QStringLiteral("建筑类别"));
    // The set is found although its name is given in small letters. Skipped records are no error:
    // the result is still 0.
    EXPECT_EQ(FillOptionFromStb(&option, &table, QStringLiteral("build"), QStringLiteral("编号"),
                                QStringLiteral("名称")),
              0);
    ASSERT_EQ(option.Count(), 2);
    EXPECT_EQ(option.TextOf(QStringLiteral("01")), QStringLiteral("住宅"));
    // Blanks decide whether a text counts as empty, but they are not cut from a text that is kept.
    EXPECT_EQ(option.TextOf(QStringLiteral("03")), QStringLiteral(" 商业 "));

    // A missing record set gives -1, and the option keeps the two items it had.
    EXPECT_EQ(FillOptionFromStb(&option, &table, QStringLiteral("STRUCT"), QStringLiteral("编号"),
                                QStringLiteral("名称")),
              -1);
    EXPECT_EQ(option.Count(), 2);
}

// ---- Options from elsewhere, the database password, the recent-projects list ------------

namespace {

void WriteSettings(const QString &path, const QList<QPair<QString, QString>> &values)
{
    QsTest::WriteSettingsTable(path, values);
}

} // namespace

TEST_F(BusiEnvFolder, SpecialtyNumbersComeFromTheStartUpLibrary)
{
    // The path the start-up must arrive at: the value of DefQDDE names the middle folder, the file
    // name is the same for the library in use.
    const QString library = FDir.path() + QStringLiteral("/清单定额库/13清单定额库/清单定额数据库.FDB");
    ASSERT_TRUE(QDir().mkpath(QFileInfo(library).path()));
    QString error;
    // The schema script comes first, because the second one puts rows into the tables it creates.
    ASSERT_TRUE(QsTest::BuildDatabase(library,
                                      {QsTest::ShippedScript(QStringLiteral("清单定额库/源/LibrarySchema.sql")),
                                       QsTest::ShippedScript(QStringLiteral("清单定额库/源/13清单定额库.sql"))},
                                      true, &error))
        << qPrintable(error);
    // Written before InitBusiEnv, which takes the name of the library from here.
    WriteSettings(DataPath(SettingsFileName), {{QStringLiteral("DefQDDE"), QStringLiteral("13清单定额库")}});
    InitBusiEnv();
    EXPECT_EQ(StartUpLibraryDbPath(), library);

    // The specialty name is the code and its number the text, in the library's order.
    const TOption *numbers = GlobalOptionList->FindOption(QStringLiteral("定额专业编号"));
    ASSERT_NE(numbers, nullptr);
    ASSERT_EQ(numbers->Count(), 11);
    EXPECT_EQ(numbers->GetItem(0)->GetCode(), QStringLiteral("清单"));
    // An item without a number stays in the list with an empty text, unlike in FillOptionFromStb,
    // where a blank text adds nothing.
    EXPECT_EQ(numbers->GetItem(0)->GetText(), QString());
    EXPECT_EQ(numbers->TextOf(QStringLiteral("建筑工程")), QStringLiteral("01"));
    EXPECT_EQ(numbers->TextOf(QStringLiteral("闽2017市政工程")), QStringLiteral("08"));

    // FillOptionFromDB: several text fields are joined without separator; a statement whose
    // keywords are not in capitals is taken for a table name and fails; a missing field and
    // a missing database give -1 as well.
    TOption option(QStringLiteral("定额专业"));
    // The plus sign separates field names and is not part of the result: 01 and 建筑工程 become
    // 01建筑工程.
    EXPECT_EQ(FillOptionFromDB(&option, library, QString(), QStringLiteral("\"QuotaSpec\""), QStringLiteral("SpecName"),
                               QStringLiteral("SpecNo+SpecName"), QStringLiteral("SpecSno")),
              0);
    EXPECT_EQ(option.TextOf(QStringLiteral("建筑工程")), QStringLiteral("01建筑工程"));
    EXPECT_EQ(FillOptionFromDB(&option, library, QString(),
                               QStringLiteral("SELECT \"SpecName\", \"SpecNo\" FROM \"QuotaSpec\" WHERE \"SpecVis\" = 0"),
                               QStringLiteral("SpecName"), QStringLiteral("SpecNo"), QString()),
              0);
    ASSERT_EQ(option.Count(), 2) << "a result clears the option first";
    EXPECT_EQ(option.TextOf(QStringLiteral("电力35KV(预)")), QStringLiteral("10"));
    FMessages.Clear();
    // The columns are the database, the table or statement, the code field and the text fields.
    // The option still holds two items from the last good call, by which a failed one can be seen
    // to change nothing.
    const QStringList failing[] = {
        {library, QStringLiteral("select * from \"QuotaSpec\""), QStringLiteral("SpecName"), QStringLiteral("SpecNo")},
        {library, QStringLiteral("\"QuotaSpec\""), QStringLiteral("SpecName"), QStringLiteral("SpecNo+NoSuchField")},
        {FDir.path() + QStringLiteral("/无此库.FDB"), QStringLiteral("\"QuotaSpec\""), QStringLiteral("SpecName"),
         QStringLiteral("SpecNo")},
    };
    for (const QStringList &row : failing) {
        SCOPED_TRACE(qPrintable(row.at(1) + u' ' + row.at(3)));
        EXPECT_EQ(FillOptionFromDB(&option, row.at(0), QString(), row.at(1), row.at(2), row.at(3),
                                   QStringLiteral("SpecSno")),
                  -1);
        EXPECT_EQ(option.Count(), 2) << "a failure leaves the option as it was";
    }
}

TEST_F(BusiEnvFolder, WithoutALibraryTheOptionTableGivesTheSpecialtyNumbers)
{
    CopyShipped(SettingsFileName);
    // The specialties come from the QUOTASPEC record set of the option table when there is no
    // library to ask. The temporary folder has none, so the library path stays empty.
    TQsStbFile options;
    options.SetCaption(QStringLiteral("系统数据"));
    TQsStbRecordSet *set = options.AddRecordSet(QStringLiteral("QUOTASPEC"));
    set->AddField(QStringLiteral("专业名称"), false, true);
    set->AddField(QStringLiteral("专业编号"), false, true);
    set->AddRecord({QStringLiteral("建筑工程"), QStringLiteral("01")});
    set->AddRecord({QStringLiteral("安装工程"), QStringLiteral("03")});
    ASSERT_EQ(options.SaveToFile(DataPath(OptionTableFileName)), 0);
    InitBusiEnv();
    EXPECT_TRUE(StartUpLibraryDbPath().isEmpty());
    const TOption *numbers = GlobalOptionList->FindOption(QStringLiteral("定额专业编号"));
    ASSERT_NE(numbers, nullptr);
    ASSERT_EQ(numbers->Count(), 2);
    EXPECT_EQ(numbers->TextOf(QStringLiteral("安装工程")), QStringLiteral("03"));
    // Looks just for messages about .stb files; whether the missing library is reported is left
    // open here.
    EXPECT_TRUE(FMessages.Texts().filter(QStringLiteral(".stb")).isEmpty()) << qPrintable(FMessages.Texts().join(u'\n'));
}

TEST_F(BusiEnvFolder, InputMethodsPasswordAndRecentProjectsAtStartUp)
{
    // Both variables and the password belong to the whole process, so the test keeps them and puts
    // them back at the end.
    const QByteArray savedIm = qgetenv("QT_IM_MODULE");
    const QByteArray savedModifiers = qgetenv("XMODIFIERS");
    const QString savedPassword = DatabasePassword();
    WriteSettings(DataPath(SettingsFileName), {{QStringLiteral("DatabasePassword"), QStringLiteral("另一个口令")}});
    const QString history = DataPath(u"History.xml");
    const QString project = FDir.path() + QStringLiteral("/工程.qsf");
    // Lies in the data folder before the first start-up, since the list of recent projects is read
    // from there in each round.
    WriteData(u"History.xml", "<H>\n <HISPRJLIST>\n  <PATH>" + project.toUtf8() + "</PATH>\n </HISPRJLIST>\n</H>\n");

    // The input method comes from QT_IM_MODULE, or from the name after @im= in XMODIFIERS when the
    // first is empty. The value compose adds no entry to the list.
    const struct
    {
        const char *Im;
        const char *Modifiers;
        QStringList Names;
    } rows[] = {
        {"fcitx", "", {QStringLiteral("fcitx")}},
        {"", "@im=ibus", {QStringLiteral("ibus")}},
        {"compose", "", {}},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.Im);
        qputenv("QT_IM_MODULE", row.Im);
        qputenv("XMODIFIERS", row.Modifiers);
        // A whole start-up per row, because the option is filled from the variables at that time.
        // FreeBusiEnv at the end of the loop clears the way for the next one.
        InitBusiEnv();
        const TOption *imes = GlobalOptionList->FindOption(QStringLiteral("中文输入法"));
        ASSERT_NE(imes, nullptr);
        ASSERT_EQ(imes->Count(), row.Names.size());
        for (int i = 0; i < imes->Count(); ++i) {
            // The code is a running number from 1, the text is the name of the input method.
            EXPECT_EQ(imes->GetItem(i)->GetCode(), QString::number(i + 1));
            EXPECT_EQ(imes->GetItem(i)->GetText(), row.Names.at(i));
        }
        EXPECT_EQ(DatabasePassword(), QStringLiteral("另一个口令"));
    EXPECT_TRUE(FMessages.Texts().filter(QStringLiteral("Tabulum2009")).isEmpty());
        ASSERT_NE(WorkDirReader, nullptr);
        EXPECT_EQ(WorkDirReader->FileName(), history);
        EXPECT_EQ(WorkDirReader->Paths(), QStringList{project});
        FreeBusiEnv();
        // The reader goes with the environment, so the next round has to create it and read the
        // list again.
        EXPECT_EQ(WorkDirReader, nullptr);
    }
    qputenv("QT_IM_MODULE", savedIm);
    qputenv("XMODIFIERS", savedModifiers);
    SetDatabasePassword(savedPassword);
}
