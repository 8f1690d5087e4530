#pragma once

// The users' own column layouts of the data-bound grids: order, visibility and widths of
// the columns and whether a single click opens the cell editor. One settings file holds the
// layouts of every grid saved into it, one element per grid under the document element:
//
//   <USERGRIDDEFINE>
//     <TfrmProject.cvgCalcBook MouseDownEnterEditorMode="F">
//       <Columns>
//         <Column FieldName="..." Width="120" Visible="T"/>   (Width -1 while hidden)
//       </Columns>
//     </TfrmProject.cvgCalcBook>
//   </USERGRIDDEFINE>
//
// The grid's element is named after the class of the form that owns it and the grid's own
// name. The document routines leave loading and saving to the caller; the file routines
// below do both for the shell.

#include <QDomDocument>
#include <QString>
#include <QStringView>

class TCorvexColumn;
class TCorvexGrid;
class TCorvexGridColumns;

// The names of the layout format.
namespace GridLayoutXml {
inline constexpr QStringView Root = u"USERGRIDDEFINE";
inline constexpr QStringView MouseDownEnterEditorMode = u"MouseDownEnterEditorMode";
inline constexpr QStringView Columns = u"Columns";
inline constexpr QStringView Column = u"Column";
inline constexpr QStringView FieldName = u"FieldName";
inline constexpr QStringView Width = u"Width";
inline constexpr QStringView Visible = u"Visible";
} // namespace GridLayoutXml

// In the settings folder "系统数据/".
inline constexpr QStringView GridLayoutFileName = u"用户自定义Grid格式.xml";

// Widths read from a layout are kept within these bounds, so that a hand-edited or damaged
// file can neither make a shown column vanish nor push the others off any screen.
inline constexpr int GridLayoutMinWidth = 8;
inline constexpr int GridLayoutMaxWidth = 4000;

// The owner's class name, a full stop and the grid's object name. The owner is the nearest
// ancestor widget of one of the program's own classes (Qt's classes, whose names start with
// "Q", are the panels and splitters in between), else the top-level widget. Empty when the
// grid has no parent, no name, or the key would be no valid XML element name.
QString GridLayoutKey(const TCorvexGrid *Grid);

// Writes Grid's layout into Doc, under its document element whatever that is called
// (a new "USERGRIDDEFINE" when Doc has none); the elements of other grids stay as they are
// and a previous layout of this grid is replaced. 0; -1 when the grid has no key (nothing
// written).
int SaveGridLayout(TCorvexGrid *Grid, QDomDocument &Doc);

// Applies Doc's layout for Grid. -1 when Doc has no document element; otherwise 0, also when
// Doc holds nothing for this grid. The columns the layout names come first, in its order;
// the grid's other columns follow in their previous order and keep their widths and
// visibility, and names the grid lacks are skipped. A repeated name takes the next grid
// column of that name, or is skipped when there is none.
int LoadGridLayout(TCorvexGrid *Grid, const QDomDocument &Doc);

// ProgramFolder + "系统数据/用户自定义Grid格式.xml".
QString GridLayoutFilePath();

// Applies the layout file to Grid. A missing file is no error (0, nothing changes). A file
// that cannot be read or does not parse is ignored with one warning and gives -1; the grid
// then keeps the layout it has.
int LoadGridLayoutFile(TCorvexGrid *Grid, const QString &FileName);

// Saves Grid's layout into the layout file, keeping the layouts of the other grids in it.
// Every attribute is written in the format's order (FieldName, Width, Visible), so a file
// that did not change is written byte for byte the same.
// -1 after one warning when the existing file cannot be read or does not parse (it is left
// as it is, with the layouts it may still hold), when the grid has no key or when writing
// fails (the safe writer leaves the previous file whole); else 0.
int SaveGridLayoutFile(TCorvexGrid *Grid, const QString &FileName);
