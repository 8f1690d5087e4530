#pragma once

#include <QFileInfo>
#include <QString>
#include <QStringView>

class TCalcObj;

// What the whole program shares as fixed texts and program-wide values: the names of the
// data folders and files, extensions, versions, settings record sets, a few switches, the
// path variables of the running program and the variable-recording calculator. Every other
// unit takes these names from here instead of spelling them again.
//
// Folder names end with "/" and are joined to ProgramFolder (which ends with "/" too) by
// plain concatenation; extensions begin with a full stop. The folders keep their Chinese
// names, which the shipped data uses.

// ---- Path variables ---------------------------------------------------------------------

// The folder that holds the data folders, ending with "/"; empty until the start-up of the
// business environment sets it.
extern QString ProgramFolder;
// The private temporary folder of this user, ending with "/" (ProgramFolder when there is
// none): working copies of project files, exports, auto-save copies and their recovery.
extern QString TempFolder;
// The library folder the user opened in the library navigator (a sub-folder of
// LibraryFolder); empty until one is opened.
extern QString CurrentLibraryName;

// ---- Program-wide switches --------------------------------------------------------------

// Whether an item summed from its sub-specs shows its expression (true) or only
// its value in the calculation book and the print views.
extern bool DispSubSpecSumExpr;
// Whether the check marks of the calculation book stay after the checked items are copied.
extern bool RememberCheckState;
// The ENCRYPT and COMPRESS flags that the project file container writes into its header.
extern bool EncryptProjectFile;
extern bool CompressProjectFile;

// The calculator of expressions whose items keep a name-value list: it records every
// variable it reads. Exists between InitQsConstUnit and FreeQsConstUnit.
extern TCalcObj *NameValueCalcObj;

// ---- Versions and file names ------------------------------------------------------------

// Written as FILEVER by every save, whatever version was read; versions compare as texts.
inline constexpr QStringView FileFormatVersion = u"1.00.0005";
inline constexpr QStringView ProgramVersion = u"V2.13.04(180801)";
// The auto-save copy of an open project, and what the recovery at start looks for.
inline constexpr QStringView AutoSaveExt = u".ktconsv";

inline constexpr QStringView SystemDataFolder = u"系统数据/";
inline constexpr QStringView SettingsFileName = u"Tabulum2009.stb";
// Record sets of the main settings file: the program's default settings, and the keys
// "ShowListingCode", "ShowIndex", "ShowNotation", "ShowCreator" of the calculation book's
// optional columns (shown when "是").
inline constexpr QStringView SettingsRecordSet = u"SYSDEF";
inline constexpr QStringView SettingsKeyField = u"PropName";
inline constexpr QStringView ListCodeSettings = u"LstCode";
inline constexpr QStringView IndexSettings = u"Idx";
inline constexpr QStringView NotationSettings = u"Notation";
inline constexpr QStringView CreatorSettings = u"Creator";
// The value of a yes/no setting that means yes; any other value is no.
inline constexpr QStringView SettingYes = u"是";

inline constexpr QStringView PrecisionFileName = u"Precision.prs";
inline constexpr QStringView ConcreteQuotaFileName = u"可砼换算定额.txt";
inline constexpr QStringView ExcelFuncFileName = u"ExcelFuncTrans.xml";
inline constexpr QStringView ReportTemplateDbName = u"ReportFormsExcelData.FDB";

// Saved window layouts lie in LayoutFolder below the system-data folder; the factory
// layout lies in the system-data folder itself.
inline constexpr QStringView LayoutFolder = u"布局文件/";
inline constexpr QStringView DefaultLayoutFileName = u"OriginalDocking.cfg";
inline constexpr QStringView LayoutExt = u".cfg";

// One sub-folder per quota and bill library, each holding LibraryDbName.
inline constexpr QStringView LibraryFolder = u"清单定额库/";
inline constexpr QStringView LibraryDbName = u"清单定额数据库.FDB";

inline constexpr QStringView SheetTemplateFolder = u"表格模板/";
inline constexpr QStringView SheetTemplateExt = u".wbt";
inline constexpr QStringView SystemTemplateFolder = u"系统模板/";
inline constexpr QStringView UserTemplateFolder = u"自定义模板/";

inline constexpr QStringView ExchangeFileExt = u".ss";
// The user's guide and the version notes in the program folder, as pages the desktop's
// browser opens (the build makes them from docs/guide.md and docs/changes.md).
inline constexpr QStringView HelpFileName = u"启衡计算书帮助文件.html";
inline constexpr QStringView VersionNotesFileName = u"版本说明.html";

// Options of the program-wide option list that the start-up fills from elsewhere than the
// option table: the specialty numbers of the library (the specialty name as code, its
// number as text) and the installed input methods.
inline constexpr QStringView QuotaSpecNoOption = u"定额专业编号";
inline constexpr QStringView ImeOption = u"中文输入法";

// The word of the same-quota marker: in a bill row's expression, the number in front of the
// marker is replaced by the quantity of the quota row below.
inline constexpr QStringView SameQuotaWord = u"同定额";

// ---- Paths ------------------------------------------------------------------------------

// True when Name can stand as one component of a path without leaving its folder: not
// empty, not ".", no "/" or "\", no "..", no control characters.
bool IsSafePathName(QStringView name);

// ProgramFolder + "系统数据/" + FileName; empty when FileName is not a safe name.
QString SystemDataFilePath(QStringView fileName);
// ProgramFolder + "系统数据/布局文件/" + FileName; empty when FileName is not a safe name.
QString LayoutFilePath(QStringView fileName);
// ProgramFolder + "清单定额库/" + LibraryName + "/"; empty when LibraryName is not a safe
// name (an empty one included).
QString LibraryFolderPath(QStringView libraryName);
// The database of the library the user opened; empty while none is open or when the
// library name is not a safe name.
QString CurrentLibraryDbPath();

// ---- File checks ------------------------------------------------------------------------

// False when the name holds one of the characters " / : < > ? \ |, a control character
// (NUL, a tab, a line break, DEL and the other C0 and C1 codes) or half of a surrogate
// pair. The name's characters are tested, not the bytes of some code page: every other
// character passes, those beyond GBK and beyond the basic plane too. The asterisk passes,
// and so does an empty name.
bool IsValidFileName(const QString &name);
// True when the file system that holds TargetPath (or its nearest existing folder) has at
// least as many bytes free as FileName is long, and when it cannot tell its free space
// (a save is not refused on a guess). Raises EQsError when FileName cannot be read.
bool HasEnoughDiskSpace(const QString &fileName, const QString &targetPath);
// False for a network path: "\\" or "//" anywhere, or a leading "\".
bool IsLocalPath(const QString &path);
// True for a folder entry other than "." and "..".
bool IsSubDirectory(const QFileInfo &entry);
// True when the file exists and cannot be opened for reading, is a folder, or another open
// file holds a lock on it (the way programs here mark a file as open). Never raises.
bool IsFileInUse(const QString &fileName);

// Text := the same-quota word in the remark brackets of Style (0 "{" "}", 1 "｛" "｝",
// 2 "[" "]"); any other style leaves Text alone.
void SameQuotaMarker(int style, QString &text);

// ---- Start-up and shut-down -------------------------------------------------------------

// Runs after the calculator unit has created GlobalCalcObj: the global calculator stops
// removing brace remarks itself (expressions remove remarks in their own bracket style
// before they calculate), and NameValueCalcObj is created with variable recording on. The
// switches take their start values.
void InitQsConstUnit();
// Frees NameValueCalcObj and clears the path variables.
void FreeQsConstUnit();
