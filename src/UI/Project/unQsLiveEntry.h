#pragma once

// The text rules of live expression entry in the calculation book: what a key does to the
// editor's text, how the caret is carried across a rebuild of the wrapped rows (as a GBK
// byte offset into the item's whole text), and the checks of the fields that are written
// when their cell is left. Plain functions of texts and numbers, so the project window
// and its tests share one definition.

#include "unQsBaseItem.h"

#include <QChar>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

// 2 for each of "＋", "－", "×", "÷", 1 for any other character.
int WeightedLength(const QString &Text);

// The display form of an expression text is ToDisplaySigns (unQsBaseItem): the rows show
// it and the caret is measured in it, by one rule of annotation brackets.

// The result of a key in the expression editor: the new text and caret, or nothing when
// the key goes on to the editor unchanged.
struct TLiveKeyEdit
{
    QString Text;
    int Caret = 0;
};
// "[" "{" "｛" insert their pair with the caret between; on an expression row or a blank
// row, "+" "-" "*" "/" insert their full-width sign; "]" "}" "｝" right before the same
// bracket move the caret over it. Caret is a character position within
// Text (clamped). A selection of SelectionLength characters from SelectionStart keeps its
// text: an opening bracket puts the pair around it, the caret after the closing one; a sign
// takes its place, as any other typed character does.
std::optional<TLiveKeyEdit> ExprEditorKey(const QString &Text, int Caret, QChar Key, bool SignsFullWidth,
                                          int SelectionStart = -1, int SelectionLength = 0);

// The grid's key filter of the calculation book, by the field clicked last. Returns the
// key to pass on (possibly mapped), or QChar() to drop it. Text is the editor's and Caret
// where the key goes (the start of a selection it replaces), used where a key is allowed
// only at a place (the sign of a pre-audit quantity).
QChar CalcBookKeyFilter(const QString &FieldName, QChar Key, const QString &Text = {}, int Caret = 0,
                        int SelectionLength = 0);
// In "Symbol" only ASCII letters and digits are accepted.
bool SymbolKeyAccepted(QChar Key);

// Bytes of the first CharPos characters of Text in GBK, taken in display form for an
// expression row. Clamped to the text.
int CaretToBytePos(const QString &Text, int CharPos, bool IsExprRow);
// The number of characters of Text whose GBK form is at most Bytes long, a double-byte
// character never split (a caret inside one goes after it).
int BytePosToCaret(const QString &Text, int Bytes);

// One row of an item's row list as the caret search sees it.
struct TCaretRow
{
    bool IsExpr = false;
    QString DisplayText;
};
struct TCaretPlace
{
    // Position of the row in the list, counted from 1; 0 when no row holds the offset.
    int RowIndex = 0;
    // Character position within that row.
    int Caret = 0;
};
// The row of the given kind that holds the byte offset BytePos of the item's whole text,
// and the caret within it: the first row whose running byte count reaches BytePos.
// When no row holds it, RowIndex is 2 and Caret 0.
TCaretPlace LocateCaretRow(const std::vector<TCaretRow> &Rows, int BytePos, bool IsExprKind);
// The place in Rows (from 0) of the Nth row of the kind (N from 0), the last row of that
// kind when there are fewer; -1 when Rows has none of it. An item's head row, where its
// code, name and unit are typed, is its first expression row: RowOfKind(Rows, true, 0).
int RowOfKind(const std::vector<TCaretRow> &Rows, bool IsExprKind, int N);

// ---- Checks of the fields written when their cell is left ------------------------------

inline constexpr double PreQuantityLimit = 999999999999.0;
// "审前工程量的值为[-999999999999, 999999999999]间的数值！"
QString PreQuantityRangeMessage();
// True when Value reads as a number within the allowed range.
bool IsPreQuantityInRange(const QString &Value);

enum class TSymbolCheck { Ok, LeadingDigit, Taken };
// "请以a~z或A~Z之间的字符为首字定义变量名！"
QString SymbolLeadingDigitMessage();
// "变量名 " + Name + " 已被定义，请重新指定变量名！"
QString SymbolTakenMessage(const QString &Name);

// "清单" -> "Listing", "定额" -> "Quota"; anything else unchanged.
QString ImpTypeFromDisplay(const QString &Value);
// "Listing" -> "清单", "Quota" -> "定额", "Manual" -> empty; anything else unchanged.
QString ImpTypeToDisplay(const QString &Value);
// Every blank removed.
QString ItemCodeWithoutBlanks(const QString &Value);

// Entry "FGC" of a colour-and-font text ("BGC=…;FGC=…;"), when present and a number.
std::optional<int> ColorTextForeground(const QString &ColorText);
