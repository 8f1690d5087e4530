#include "unBusiEnvInitial.h"

#include "unOptionList.h"

#include "gloQsConst.h"
#include "unCalcObj.h"
#include "unEnCryption.h"
#include "unPlatformPaths.h"
#include "unUniDACDB.h"

TQsClipBoard *SectionClipBoard = nullptr;
TQsClipBoard *SubItemClipBoard = nullptr;
TQsClipBoard *SubSpecClipBoard = nullptr;

// Steps marked "TO BUILD" wait for their class; each becomes one call at its place, so that
// the order stays as it is written here.

void InitBusiUnits()
{
    InitCalcObjUnit();
    // TO BUILD: the rule readers' shared string stack (TQsStringStack).
    InitQsConstUnit();
    // TO BUILD: GlobalEnhancedCalcObj (TEnhancedCalcObj).
    CreateGlobalEnCryption();
    // TO BUILD: the class factory (TQsBaseItemFactory) and the table of business item kinds
    // (TQsSysBusiItemInfo).
    RegisterBusiItemClasses();
    CreateTextCiphers();
}

void FreeBusiUnits()
{
    FreeUniDACFactory();
    FreeTextCiphers();
    // TO BUILD: free the table of business item kinds, then the class factory.
    FreeGlobalEnCryption();
    // TO BUILD: free GlobalEnhancedCalcObj.
    FreeQsConstUnit();
    // TO BUILD: free the rule readers' string stack.
    FreeCalcObjUnit();
}

void ApplySysDefSwitches(const QString &dispSubSpecSumExpr, const QString &rememberCheckState)
{
    DispSubSpecSumExpr = dispSubSpecSumExpr == SettingYes;
    RememberCheckState = rememberCheckState == SettingYes;
}

void InitBusiEnv()
{
    ProgramFolder = IncludeTrailingSlash(DetectProgramFolder());
    TempFolder = IncludeTrailingSlash(PrivateTempFolder().trimmed());
    if (TempFolder.isEmpty())
        TempFolder = ProgramFolder;

    // TO BUILD: the main settings table (TQsStbFile), kept for the whole run, loaded from
    // SystemDataFilePath(SettingsFileName); a file that is missing or damaged is reported
    // and start-up goes on with an empty table. Then, from its record set SettingsRecordSet:
    //   ApplySysDefSwitches(<value of "DispSubSpecSumExpr">, <value of "RememberCheckState">);

    CreateGlobalOptionList();
    // TO BUILD: the coded options
    // "门名称列表", "窗名称列表", "连窗门名称列表", "建筑类别", "结构质式", "编制类型",
    // "工程唯一性清单", "默认手填量清单", "楼层性质列表", "单位列表" from the option table
    // "SysData.stb" of the system-data folder, "定额专业编号" from the library database and
    // "中文输入法" from the installed input methods.

    // TO BUILD: the colour list (TQsColorList), read from SystemDataFilePath("ColorDefine.xml").

    // TO BUILD: the Excel function table (TQsExcelFuncTranslate), which loads
    // SystemDataFilePath(ExcelFuncFileName) when it is made.

    // TO BUILD: variable recording on for GlobalEnhancedCalcObj (SetRecordVariables(true)).
}

void FreeBusiEnv()
{
    // TO BUILD: free the colour list.
    // TO BUILD: free the main settings table.
    FreeGlobalOptionList();
    // TO BUILD: free the Excel function table.
}

void RegisterBusiItemClasses()
{
    // TO BUILD: with the class factory, in this order: TQsProject, TQsPrjSurvey,
    // TQsSubSection, TQsSubItem, TQsSubSpec, TQsWorkRow.
}

void CreateClipBoards()
{
    // TO BUILD: SectionClipBoard, SubItemClipBoard, SubSpecClipBoard (TQsClipBoard), in this
    // order.
}

void FreeClipBoards()
{
    // TO BUILD: free SectionClipBoard, SubItemClipBoard, SubSpecClipBoard, in this order,
    // and set each to nullptr.
}
