#pragma once

// What the clipboard holds for a paste into a grid or a box: a block of spreadsheet cells
// (its size, shown texts and raw values from the text, HTML or XML Spreadsheet forms), and
// the rule for a box that takes one value.

#include <QList>
#include <QString>
#include <QStringList>

class QLineEdit;
class QMimeData;

namespace QsSheetPaste {

// The Windows clipboard name a MIME format stands for: the value of
// application/x-qt-windows-mime;value="..." or of a windows_formatname="..." parameter
// (the names LibreOffice gives its formats); the empty text for other formats.
QString WindowsFormatName(const QString &MimeFormat);
// True when Data offers a block of spreadsheet cells: a Biff format (by its Windows name,
// ignoring case: Biff, Biff3, Biff4, Biff5, Biff8, Biff12), an "XML Spreadsheet" format or
// HTML that holds a table. Plain text alone is no block.
bool OffersSheetBlock(const QMimeData *Data);
// True when Data offers text that may be a table of values (tabs between values, a line
// for each row), as a text editor or a web page copies it.
bool OffersText(const QMimeData *Data);
// Rows and columns of the block as the "XML Spreadsheet" form gives them (the table's
// ss:ExpandedRowCount and ss:ExpandedColumnCount); 0 x 0 when absent or unreadable.
void XmlSpreadsheetSize(const QByteArray &Xml, int &Rows, int &Cols);
// Rows and columns of the first table of an HTML text as a browser lays it out: its rows,
// and the most places one of them takes (cells spanning columns or rows counted where they
// stand).
void HtmlTableSize(const QString &Html, int &Rows, int &Cols);
// The size from the clipboard's XML Spreadsheet form, else from its HTML forms.
void BlockSize(const QMimeData *Data, int &Rows, int &Cols);
// Splits Text at Separator: an empty text gives no parts; one separator at the very end is
// dropped first ("a\tb\t" gives a and b; "a\t\tb" gives a, an empty part and b).
QStringList SplitText(const QString &Text, const QString &Separator);
// The lines of the clipboard text, each split into its values at tabs. Lines end at
// "\r\n" (Windows spreadsheets) or at "\n" (those of this desktop).
QList<QStringList> TextValues(const QString &Text);
// A pasted value as a parameter expression: a number in its plain decimal form, also one
// a spreadsheet shows with thousands separators ("1,234.50", "-1,234,567.891"); anything
// else (text, "50%", "1,23") the empty expression.
QString PastedExpr(const QString &Value);
// The raw values of the cells of the first table of an HTML text, by row and column: the
// value a spreadsheet keeps beside the text it shows ("sdval", or "x:num" with a value), a
// null text for a cell without one. A cell spanning columns or rows stands in its first
// place; the places it covers are null. <th> cells count as <td> cells, and closing tags
// that HTML lets a writer leave out may be missing.
QList<QStringList> HtmlRawValues(const QString &Html);
// The raw values of the clipboard's first HTML form that holds a table, laid over Shown (the
// block's values as ShownValues gives them): a place keeps its raw value only where the
// table's cell there shows the same text. Empty without a table, or where the table has
// another number of rows than Shown: the text form then stands alone.
QList<QStringList> RawValuesFor(const QMimeData *Data, const QList<QStringList> &Shown);
// The number a parameter cell takes from a pasted value: the shown text where it reads as a
// number ("3.13" kept 3.125 pastes 3.13, "1,234.50" pastes 1234.5), else the raw value kept
// beside it ("50%" kept as 0.5), else the empty expression.
QString PastedNumber(const QString &Shown, const QString &Raw);
// The texts of the cells of the first table of an HTML text, by row and column, as a
// browser shows them: tags dropped, character references read, blanks run together. Cells
// stand where HtmlRawValues places them, the places a spanning cell covers empty.
QList<QStringList> HtmlCellTexts(const QString &Html);
// The values of the clipboard's block as its cells show them, by row: the text form split
// as TextValues splits it, or, without a text form, the cells of the first HTML table.
QList<QStringList> ShownValues(const QMimeData *Data);
// The block the text can fill: its lines (as TextValues counts them), and the most values
// one line holds, a value left empty by a closing tab included.
void TextCapacity(const QString &Text, qint64 &Rows, qint64 &Cols);
// A block larger than this is pasted only after the user agreed.
inline constexpr qint64 AskAboveRows = 10000;
inline constexpr qint64 AskAboveCols = 256;

// The text a paste into a box of one value (a cell's editor, a box for a number or an
// expression) takes from Data: the clipboard's text with the one line end that ends a
// copied cell dropped, or, without a text form, the one cell of the first HTML table.
// False, after the user was told, when Data holds several cells (a tab or a line break in
// the text, more than one cell in the table) or nothing that is text; several cells are
// never joined into one value. A clipboard with nothing on it answers false without a word.
bool OneValuePasteText(const QMimeData *Data, QString &Text);
// What the user is told when several cells were to go into one.
QString SeveralCellsMessage();

// Makes a line edit paste by OneValuePasteText whichever way the user pastes: the paste
// keys, its context menu's 粘贴, the middle button and a drop.
void PasteOneValueInto(QLineEdit *Edit);

} // namespace QsSheetPaste
