#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>

class TOption;
class TQsClipBoard;
class TQsStbFile;

// Start-up and shut-down of the business model, as explicit calls in a fixed order.
//
//   main():       InitBusiUnits()                     ... FreeBusiUnits()
//   main window:  CreateClipBoards(), InitBusiEnv(),  ... FreeClipBoards(), FreeBusiEnv()
//                 HookExtraExprFunctions(GlobalCalcObj)
//
// The units' globals exist from InitBusiUnits to FreeBusiUnits; the environment (path
// variables, settings, option and colour lists, the Excel function table) from InitBusiEnv
// to FreeBusiEnv, which the main window runs once, before any project window opens.

// The program-wide globals of the business units, in their fixed order: the calculators
// (GlobalCalcObj, then the constants with NameValueCalcObj, then the enhanced calculator),
// the first string cipher, the class factory and the table of business item kinds, the
// registration of the business classes, the other two string ciphers. Each step is skipped
// when its global exists already.
void InitBusiUnits();
// Frees what InitBusiUnits made, in the reverse order, and the database factory that its
// first use made.
void FreeBusiUnits();

// Sets ProgramFolder and TempFolder, loads the main settings table and takes the switches
// and the database password from it, creates and fills the option list, the colour list
// and the Excel function table, switches variable recording on for the enhanced calculator
// and reads the recent-projects list (WorkDirReader).
void InitBusiEnv();
// Frees the colour list, the main settings table, the option list, the Excel function
// table and the recent-projects list, in this order.
void FreeBusiEnv();

// Registers, in this order, the business classes that clipboards and persisted lists create
// by name: TQsProject, TQsPrjSurvey, TQsSubSection, TQsSubItem, TQsSubSpec, TQsWorkRow.
void RegisterBusiItemClasses();

// The main settings table "Tabulum2009.stb" of the system-data folder, from InitBusiEnv to
// FreeBusiEnv.
extern TQsStbFile *SysStbFile;
// Replaces SysStbFile by the table loaded from the program folder (the start-up, and the
// settings dialog after it has saved). A missing or damaged file, or one without the
// record set "SYSDEF", is reported in one error box and start-up goes on with the defaults:
// after a failed load the table holds the settings as shipped (ShippedSettingsFile) and
// remembers no file, so an unnamed save cannot write over the damaged file.
void LoadSysStbFile();
// The settings table as shipped with the program, built into it.
inline constexpr QStringView ShippedSettingsFile = u":/shipped/Tabulum2009.stb";
// The value of Key in the record set "SYSDEF" of SysStbFile; false, with an empty Value,
// when the table, the record set or the key is missing.
bool GetSysDefSetting(const QString &Key, QString &Value);

// The option table of the system-data folder, from which the coded options are filled.
inline constexpr QStringView OptionTableFileName = u"SysData.stb";
// Fills GlobalOptionList: each coded option from its record set of "SysData.stb" (a missing
// file or record set leaves the option empty; a damaged file is reported once), the option
// "定额专业编号" from the start-up library (the specialty name as code, its number as text;
// the record set "QUOTASPEC" of "SysData.stb" when there is no library database), and
// "中文输入法" from the installed input methods. Returns 0.
int LoadOptionLists();
// Adds to Option, for each record of the record set RecordSetName (any case), the item
// (the value of CodeField, the value of TextField) when the text is not blank; the option
// itself refuses blank and repeated codes. -1 when the record set does not exist.
int FillOptionFromStb(TOption *Option, const TQsStbFile *StbFile, const QString &RecordSetName,
                      const QString &CodeField, const QString &TextField);

// Adds one item per input method name: the code its position from 1 as decimal text.
// Returns 0.
int FillOptionFromImes(TOption *Option, const QStringList &Names);
// Fills Option from a library database: the query TableOrSelect when it holds both "SELECT "
// and " FROM " (as written, case-sensitive), else every column of the table TableOrSelect
// (a quoted identifier, given with its quotation marks) ordered by the column OrderField.
// Per row the code is the trimmed CodeField and the text the trimmed values of the fields
// that TextFields names, joined by "+", run together. The option is cleared only once the
// query has opened. 0 on success; -1 without a database, when the query fails or a field is
// missing (the database layer has shown its message; items added before stay).
// ConnectionKey is not used.
int FillOptionFromDB(TOption *Option, const QString &DatabasePath, const QString &ConnectionKey,
                     const QString &TableOrSelect, const QString &CodeField, const QString &TextFields,
                     const QString &OrderField);
// The library whose specialty numbers fill the option "定额专业编号" at start-up: the one
// the setting "DefQDDE" names, else the first library folder (by name) that holds its
// database. Empty when there is none.
QString StartUpLibraryDbPath();

// The take-over of the stored yes/no texts of "DispSubSpecSumExpr" and "RememberCheckState"
// (record set "SYSDEF"): a switch is on exactly when its text is "是". The start-up does this,
// and the defaults dialog again after each change.
void ApplySysDefSwitches(const QString &dispSubSpecSumExpr, const QString &rememberCheckState);

// The in-program clipboards of the project windows: sub-sections, list and quota items,
// sub-specs. They exist between CreateClipBoards and FreeClipBoards.
extern TQsClipBoard *SectionClipBoard;
extern TQsClipBoard *SubItemClipBoard;
extern TQsClipBoard *SubSpecClipBoard;
void CreateClipBoards();
void FreeClipBoards();
