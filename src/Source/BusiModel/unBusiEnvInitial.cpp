/*
 * Builds and tears down the business model's shared state in two stages: first the unit globals,
 * then the environment that depends on folders and stored settings. The environment stage fixes
 * the folder paths, loads the settings table into SysStbFile and then draws the switches, the
 * database password and the preferred library from it. The option lists come from a second table,
 * from a library database and from the input methods. Later steps read globals that earlier ones
 * set, so the order of calls matters. A settings or option table that cannot be read is reported
 * to the user, and start-up goes on.
 */
#include "unBusiEnvInitial.h"

#include "unOptionList.h"

#include "gloQsConst.h"
#include "unCalcObj.h"
#include "unEnCryption.h"
#include "unInputMethodNames.h"
#include "unMessageService.h"
#include "unPlatformPaths.h"
#include "unQnWorkDirReader.h"
#include "unQsBaseItemFactory.h"
#include "unQsClipBoard.h"
#include "unQsProject.h"
#include "unQsPrjSurvey.h"
#include "unQsSubItem.h"
#include "unQsSubSection.h"
#include "unQsSubSpec.h"
#include "unQsSysBusiItemInfo.h"
#include "unQsWorkRow.h"
#include "UnQsColorList.h"
#include "unQsError.h"
#include "unQsEnhancedCalcObj.h"
#include "unQsExcelFuncTranslate.h"
#include "unQsRuleBranch.h"
#include "unQsStbFile.h"
#include "unUniDACDB.h"

#include <QDir>
#include <QFileInfo>

#include <memory>

TQsStbFile *SysStbFile = nullptr;

TQsClipBoard *SectionClipBoard = nullptr;
TQsClipBoard *SubItemClipBoard = nullptr;
TQsClipBoard *SubSpecClipBoard = nullptr;

// Steps marked "TO BUILD" wait for their class; each becomes one call at its place, so that
// the order stays as it is written here.

void InitBusiUnits()
{
    // Must come before InitQsConstUnit, which asserts that GlobalCalcObj exists and then changes
    // its remark handling.
    InitCalcObjUnit();
    InitQsRuleBranchUnit();
    InitQsConstUnit();
    InitQsEnhancedCalcObjUnit();
    CreateGlobalEnCryption();
    CreateBaseItemFactory();
    CreateSysBusiItemInfo();
    // Needs the factory from CreateBaseItemFactory; without it the registration returns silently
    // and no class is registered.
    RegisterBusiItemClasses();
    CreateTextCiphers();
}

void FreeBusiUnits()
{
    FreeUniDACFactory();
    FreeTextCiphers();
    FreeSysBusiItemInfo();
    FreeBaseItemFactory();
    FreeGlobalEnCryption();
    FreeQsEnhancedCalcObjUnit();
    FreeQsConstUnit();
    FreeQsRuleBranchUnit();
    FreeCalcObjUnit();
}

// The comparison is exact: "是" turns a switch on, while "是" followed by a space, or an empty text,
// turns it off. At start-up a missing key arrives here as an empty text, so RememberCheckState
// then becomes false although InitQsConstUnit started it as true.
void ApplySysDefSwitches(const QString &dispSubSpecSumExpr, const QString &rememberCheckState)
{
    DispSubSpecSumExpr = dispSubSpecSumExpr == SettingYes;
    RememberCheckState = rememberCheckState == SettingYes;
}

void InitBusiEnv()
{
    // Set before anything else because SystemDataFilePath and LibraryFolderPath, used by the later
    // steps, put this folder in front of the names they build.
    ProgramFolder = IncludeTrailingSlash(DetectProgramFolder());
    TempFolder = IncludeTrailingSlash(PrivateTempFolder().trimmed());
    if (TempFolder.isEmpty())
        TempFolder = ProgramFolder;

    LoadSysStbFile();
    QString dispSubSpecSumExpr;
    QString rememberCheckState;
    // The result is not tested: GetSysDefSetting empties the text when it finds nothing, and
    // ApplySysDefSwitches takes an empty text as off.
    GetSysDefSetting(QStringLiteral("DispSubSpecSumExpr"), dispSubSpecSumExpr);
    GetSysDefSetting(QStringLiteral("RememberCheckState"), rememberCheckState);
    ApplySysDefSwitches(dispSubSpecSumExpr, rememberCheckState);
    // A library built with another password opens with the one the settings give.
    QString password;
    // A key that is present with an empty text still returns true, hence the second test: an empty
    // setting leaves the current password alone. This has to precede LoadOptionLists, which may
    // open a library database.
    if (GetSysDefSetting(QStringLiteral("DatabasePassword"), password) && !password.isEmpty())
        SetDatabasePassword(password);

    CreateGlobalOptionList();
    LoadOptionLists();

    CreateColorList();

    CreateExcelFuncTable();

    // The items copy the variables of each calculation from it.
    if (GlobalEnhancedCalcObj)
        GlobalEnhancedCalcObj->SetRecordVariables(true);

    // The guard keeps an existing reader, so a repeated start-up does not leak it or read the list
    // again.
    if (!WorkDirReader)
        WorkDirReader = new TQnWorkDirReader;
}

void FreeBusiEnv()
{
    FreeColorList();
    delete SysStbFile;
    // With the pointer null, GetSysDefSetting answers false instead of reading a deleted table.
    SysStbFile = nullptr;
    FreeGlobalOptionList();
    FreeExcelFuncTable();
    delete WorkDirReader;
    WorkDirReader = nullptr;
}

namespace {

// The table as shipped, remembering no file: a save without a name writes nothing.
void LoadShippedSettings(TQsStbFile &Table)
{
    try {
        TQsStbFile shipped;
        if (shipped.LoadFromFile(ShippedSettingsFile.toString()) == 0)
            Table.Assign(&shipped);
    } catch (const EQsError &) {
        // The program's own copy always reads; without it the table stays empty.
    }
    // Stands after the try block so that the name is cleared on both paths, whether the shipped
    // copy was taken over or raised an EQsError.
    Table.SetFileName(QString());
}

} // namespace

void LoadSysStbFile()
{
    const QString path = SystemDataFilePath(SettingsFileName);
    auto *table = new TQsStbFile;
    delete SysStbFile;
    // The global is replaced before loading starts, so it points to a valid table on each way out,
    // even an empty one. The old table is gone by now: pointers to it or to its record sets must
    // not be kept across this call.
    SysStbFile = table;
    const QString goOn = QStringLiteral("本次运行使用默认设置。");
    try {
        if (table->LoadFromFile(path) != 0) {
            ShowError(QStringLiteral("找不到系统设置文件“%1”，").arg(path) + goOn);
            LoadShippedSettings(*table);
            return;
        }
    } catch (const EQsError &e) {
        ShowError(e.Message() + QStringLiteral("\r该文件保持原样，") + goOn);
        LoadShippedSettings(*table);
        return;
    }
    // A file can load without error and still lack the settings record set. It is then treated
    // like a failed load: the shipped settings replace its contents, and the file name is
    // forgotten.
    if (!table->FindRecordSet(SettingsRecordSet.toString())) {
        ShowError(QStringLiteral("系统设置文件“%1”中没有数据表“%2”，").arg(path, SettingsRecordSet) + goOn);
        LoadShippedSettings(*table);
    }
}

bool GetSysDefSetting(const QString &Key, QString &Value)
{
    Value.clear();
    const TQsStbRecordSet *set = SysStbFile ? SysStbFile->FindRecordSet(SettingsRecordSet.toString()) : nullptr;
    QVariant value;
    // The null test comes first, so GetPropValue is called only on a record set that was found;
    // its result 0 means the key was found.
    if (!set || set->GetPropValue(Key, value) != 0)
        return false;
    Value = value.toString();
    return true;
}

namespace {

// The coded options and where "SysData.stb" keeps them.
struct TStbOptionSource
{
    QStringView Option;
    QStringView RecordSet;
    QStringView CodeField;
    QStringView TextField;
};

// Where the code and text columns are the same, an item's code equals its text: a unit "m" in
// "单位列表" becomes the item ("m", "m"). "建筑类别" instead takes its code from "编号" and its text from
// "名称".
constexpr TStbOptionSource StbOptionSources[] = {
    {u"门名称列表", u"DOORNAMELIST", u"名称", u"名称"},
    {u"窗名称列表", u"WINDOWNAMELIST", u"名称", u"名称"},
    {u"连窗门名称列表", u"WINDOWDOORNAMELIST", u"名称", u"名称"},
    {u"建筑类别", u"BUILD", u"编号", u"名称"},
    {u"结构质式", u"STRUCT", u"编号", u"名称"},
    {u"编制类型", u"BZTYPE", u"编号", u"名称"},
    {u"工程唯一性清单", u"UNIQUELISTING", u"清单编码", u"清单编码"},
    {u"默认手填量清单", u"MANUALLISTING", u"清单编码", u"清单编码"},
    {u"楼层性质列表", u"FLOORTYPELIST", u"楼层性质", u"楼层性质"},
    {u"单位列表", u"UNITLIST", u"单位", u"单位"},
};

} // namespace

int LoadOptionLists()
{
    if (!GlobalOptionList)
        return 0;
    TQsStbFile table;
    // Stays false both when the file is missing, which passes without a message, and when loading
    // raises an error, which shows a warning. The fills from this table below are then skipped.
    bool loaded = false;
    try {
        loaded = table.LoadFromFile(SystemDataFilePath(OptionTableFileName)) == 0;
    } catch (const EQsError &e) {
        ShowWarning(e.Message() + QStringLiteral("\r选项列表将为空。"));
    }
    // The options exist even without their table, so that every user finds them (empty).
    for (const TStbOptionSource &source : StbOptionSources) {
        const QString name = source.Option.toString();
        TOption *option = GlobalOptionList->FindOption(name);
        if (!option)
            option = GlobalOptionList->CreateOption(name);
        if (loaded)
            FillOptionFromStb(option, &table, source.RecordSet.toString(), source.CodeField.toString(),
                              source.TextField.toString());
    }

    // The specialty numbers of the quota codes in tender exports: the library's own table
    // when there is a library, else the option table's.
    TOption *specialties = GlobalOptionList->FindOption(QuotaSpecNoOption.toString());
    if (!specialties)
        specialties = GlobalOptionList->CreateOption(QuotaSpecNoOption.toString());
    // Read quietly: a library that cannot be opened is reported once, by the navigator
    // that opens it next.
    const QString library = StartUpLibraryDbPath();
    // Lives until the function returns, so it covers the database calls made by FillOptionFromDB
    // in the next condition.
    const TQuietDBErrors quiet;
    // The test for an empty path comes first, so no database is asked for when no library was
    // found. Any nonzero result of the fill leads to the fallback.
    if (library.isEmpty() || FillOptionFromDB(specialties, library, QString(), QStringLiteral("\"QuotaSpec\""),
                                              QStringLiteral("SpecName"), QStringLiteral("SpecNo"),
                                              QStringLiteral("SpecSno")) != 0) {
        if (loaded)
            FillOptionFromStb(specialties, &table, QStringLiteral("QUOTASPEC"), QStringLiteral("专业名称"),
                              QStringLiteral("专业编号"));
    }

    TOption *imes = GlobalOptionList->FindOption(ImeOption.toString());
    if (!imes)
        imes = GlobalOptionList->CreateOption(ImeOption.toString());
    FillOptionFromImes(imes, InstalledInputMethodNames());
    return 0;
}

int FillOptionFromImes(TOption *Option, const QStringList &Names)
{
    if (!Option)
        return 0;
    for (int i = 0; i < Names.size(); ++i)
        Option->AddItem(QString::number(i + 1), Names.at(i));
    return 0;
}

QString StartUpLibraryDbPath()
{
    const auto dbOf = [](const QString &library) {
        const QString folder = LibraryFolderPath(library);
        // Without the test for an empty folder, a refused library name would leave the bare
        // database name, a path relative to the working directory.
        const QString db = folder.isEmpty() ? QString() : folder + LibraryDbName.toString();
        return !db.isEmpty() && QFileInfo(db).isFile() ? db : QString();
    };
    QString preferred;
    // Needs the settings table to be loaded already. A named library without a database file does
    // not end the search; the folders are tried next.
    if (GetSysDefSetting(QStringLiteral("DefQDDE"), preferred)) {
        const QString db = dbOf(preferred.trimmed());
        if (!db.isEmpty())
            return db;
    }
    const QDir libraries(ProgramFolder + LibraryFolder.toString());
    for (const QString &library : libraries.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name)) {
        const QString db = dbOf(library);
        if (!db.isEmpty())
            return db;
    }
    return QString();
}

int FillOptionFromStb(TOption *Option, const TQsStbFile *StbFile, const QString &RecordSetName,
                      const QString &CodeField, const QString &TextField)
{
    const TQsStbRecordSet *set = StbFile ? StbFile->FindRecordSet(RecordSetName) : nullptr;
    if (!set || !Option)
        return -1;
    for (int i = 0; i < set->RecordCount(); ++i) {
        // Declared inside the loop so that a record lacking a field cannot inherit the value of
        // the record before it.
        QVariant code;
        QVariant text;
        set->GetRecord(i)->GetPropValue(CodeField, code);
        set->GetRecord(i)->GetPropValue(TextField, text);
        // Trimming serves only the test. A text of spaces is skipped, but " m " is added with its
        // spaces, unlike in FillOptionFromDB, which trims what it stores.
        if (!text.toString().trimmed().isEmpty())
            Option->AddItem(code.toString(), text.toString());
    }
    return 0;
}

int FillOptionFromDB(TOption *Option, const QString &DatabasePath, const QString &ConnectionKey,
                     const QString &TableOrSelect, const QString &CodeField, const QString &TextFields,
                     const QString &OrderField)
{
    Q_UNUSED(ConnectionKey);
    if (!Option)
        return -1;
    // The database belongs to the factory and is not deleted here; FreeBusiUnits releases it by
    // way of FreeUniDACFactory.
    TBaseDB *db = GetUniDACFactory()->GetDB(DatabasePath);
    if (!db)
        return -1;
    // The statement is the program's own text (a table it names, or a query it wrote): no
    // value of a user or a file is in it.
    const bool isQuery = TableOrSelect.contains(QLatin1String("SELECT ")) && TableOrSelect.contains(QLatin1String(" FROM "));
    // The table name goes in unchanged, so the caller supplies its quotation marks, while
    // OrderField is quoted here. OrderField has no effect when a whole query is given.
    const QString sql = isQuery ? TableOrSelect
                                : QStringLiteral("select * from ") + TableOrSelect + QStringLiteral(" order by ")
                                      + QuoteDBIdentifier(OrderField);
    std::unique_ptr<TDBQuery> query(db->OpenQuery(sql));
    if (!query)
        return -1;
    const int codeIndex = query->FieldIndex(CodeField);
    QList<int> textIndexes;
    // "A + B" yields the column indexes of A and B, in that order; row values "12" and " x " then
    // give the text "12x".
    for (const QString &name : TextFields.split(QLatin1Char('+')))
        textIndexes << query->FieldIndex(name.trimmed());
    if (codeIndex < 0 || textIndexes.contains(-1))
        return -1;
    // The -1 returns all lie above this line, so a failure reported by this function leaves the
    // option's earlier items in place.
    Option->Clear();
    for (; !query->Eof(); query->Next()) {
        QString text;
        for (int index : textIndexes)
            text += query->Value(index).toString().trimmed();
        Option->AddItem(query->Value(codeIndex).toString().trimmed(), text);
    }
    return 0;
}

void RegisterBusiItemClasses()
{
    if (!GlobalBaseItemFactory)
        return;
    // A class registered already answers -1 and stays as it is, so a second start-up
    // changes nothing.
    GlobalBaseItemFactory->RegisterClass(TQsItemClass::Of<TQsProject>());
    GlobalBaseItemFactory->RegisterClass(TQsItemClass::Of<TQsPrjSurvey>());
    GlobalBaseItemFactory->RegisterClass(TQsItemClass::Of<TQsSubSection>());
    GlobalBaseItemFactory->RegisterClass(TQsItemClass::Of<TQsSubItem>());
    GlobalBaseItemFactory->RegisterClass(TQsItemClass::Of<TQsSubSpec>());
    GlobalBaseItemFactory->RegisterClass(TQsItemClass::Of<TQsWorkRow>());
}

void CreateClipBoards()
{
    // The loop runs over the addresses of the globals, since assigning to copies of the pointers
    // would leave the globals null. A clipboard that exists already is kept with its contents.
    for (TQsClipBoard **clipBoard : {&SectionClipBoard, &SubItemClipBoard, &SubSpecClipBoard})
        if (!*clipBoard)
            *clipBoard = new TQsClipBoard;
}

void FreeClipBoards()
{
    for (TQsClipBoard **clipBoard : {&SectionClipBoard, &SubItemClipBoard, &SubSpecClipBoard}) {
        // Deleting a null pointer does nothing, so this may run without CreateClipBoards or twice.
        // Resetting the pointer lets CreateClipBoards make a new clipboard later.
        delete *clipBoard;
        *clipBoard = nullptr;
    }
}
