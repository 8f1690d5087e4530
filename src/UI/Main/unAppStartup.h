#pragma once

#include <QString>

class TfrmKtErrMsg;
class TfrmMsg;

// The program's start-up and shut-down, in the order the entry block (apps/Tabulon2009)
// runs them:
//
//   InitProgramUnits()      the business units (calculators, ciphers, class factory and the
//                           registration of the business classes), the progress window, the
//                           error window, the recent-documents menu object, the message
//                           boxes with the program's button texts, the skins and the fonts
//   splash, TfrmMain + InitMainWindow, show, event loop, delete the main window
//   FreeProgramUnits()      the same in the reverse order
//
// The environment (settings, option lists, colour list, recent projects, clipboards) is
// the main window's: it comes and goes with it.

void InitProgramUnits();
void FreeProgramUnits();
bool ProgramUnitsUp();

// The print data module dmPrint, made after the main window as the start-up sequence has
// it (a damaged Print.dict says so once), and freed before the units go.
void CreatePrintModule();
void FreePrintModule();

// The shared progress window and the error collector's window, while the units are up.
TfrmMsg *ProgressWindow();
TfrmKtErrMsg *ErrorWindow();

// The splash's start-up text, kept enciphered with the program and deciphered here.
QString StartUpText();

class TfrmMain;

// With QS_SCREENSHOT_DIR set, the program takes pictures of its windows once the main
// window has opened its files (main.png, appmenu.png, progress.png, about.png, layouts.png,
// project.png, ribbon-1.png to ribbon-7.png, popup-tree.png, popup-book.png, details.png,
// summary.png, panels.png, preview.png, settings.png, feedback.png, upgrade.png in that folder) and then quits. With
// QS_SCREENSHOT_PREVIEW_ONLY set to a file name, only the print preview is taken, under it. With
// QS_SCREENSHOT_PRINT_ONLY set to a suffix, the preview with its print list hidden and the report
// designer with its preview (preview-nolist-, designer-, designer-preview-<suffix>.png).
// scripts/screenshot runs it so under Xvfb.
void ScheduleScreenshotsIfAsked(TfrmMain *window);
