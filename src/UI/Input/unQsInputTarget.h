#pragma once

// Where the docked input panels (character map, common symbols, on-screen keyboard) send
// what the user picks: the grid editor of the project window in front, as if the user had
// typed it there, so that the live entry of the calculation book writes and calculates it.

#include <QString>

class QWidget;
class TCorvexGrid;
class TCorvexInplaceEdit;
class TfrmProject;

// The main window's active project window; null when none is in front.
TfrmProject *ActiveProjectForm();

// The grid that had the focus last in the window (itself or through its editor); null when
// no grid of the window has had it.
TCorvexGrid *FocusedGridOf(const TfrmProject *Window);

// The grid's editor, shown on the current cell and focused, ready for text from a panel.
// An editor that a click into a panel has hidden opens again on its cell, with the caret
// back where it was while the cell's text is what the editor had. Null when the grid
// cannot show an editor now (no current cell, a cell that may not be edited, a hidden
// grid).
TCorvexInplaceEdit *ReadyEditor(TCorvexGrid *Grid);

// Inserts Text at the caret of the grid's editor (ReadyEditor), the caret after it, the
// editor's change event fired and the editor focused. False when nothing was inserted (no
// editor, an empty text, a cell that may not be changed).
bool InsertIntoGrid(TCorvexGrid *Grid, const QString &Text);

// A panel that comes into view docked narrower than Width (what it needs to show its
// buttons or cells without scrolling) widens its dock to that, as far as the main window
// has room; a floating or wide enough dock stays as it is.
void WidenDockToFit(QWidget *Panel, int Width);

// The widget the panel's buttons go on: inside a frameless scrolling area that fills the
// panel, so that a narrow or low place (a small screen, the navigator beside it) scrolls
// the buttons rather than squeezing them over each other.
QWidget *ScrollingContent(QWidget *Panel);
