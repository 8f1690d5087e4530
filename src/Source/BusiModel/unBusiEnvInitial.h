#pragma once

#include <QString>

class TQsClipBoard;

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
// the first string cipher, the class factory, the registration of the business classes,
// the other two string ciphers. Each step is skipped when its global exists already.
void InitBusiUnits();
// Frees what InitBusiUnits made, in the reverse order, and the database factory that its
// first use made.
void FreeBusiUnits();

// Sets ProgramFolder and TempFolder, loads the main settings table and takes the switches
// from it, creates and fills the option list, the colour list and the Excel function table,
// and switches variable recording on for the enhanced calculator.
void InitBusiEnv();
// Frees the colour list, the main settings table, the option list and the Excel function
// table, in this order.
void FreeBusiEnv();

// Registers, in this order, the business classes that clipboards and persisted lists create
// by name: TQsProject, TQsPrjSurvey, TQsSubSection, TQsSubItem, TQsSubSpec, TQsWorkRow.
void RegisterBusiItemClasses();

// The take-over of the stored yes/no texts of "DispSubSpecSumExpr" and "RememberCheckState"
// (record set "SYSDEF"): a switch is on exactly when its text is "是". The start-up does this,
// and the defaults dialog again after each change.
void ApplySysDefSwitches(const QString &dispSubSpecSumExpr, const QString &rememberCheckState);

// The in-program clipboards of the project windows: sub-sections, list and quota items,
// sub-specifications. They exist between CreateClipBoards and FreeClipBoards.
extern TQsClipBoard *SectionClipBoard;
extern TQsClipBoard *SubItemClipBoard;
extern TQsClipBoard *SubSpecClipBoard;
void CreateClipBoards();
void FreeClipBoards();
