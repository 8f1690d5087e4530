#pragma once

// The calculation-book grid: a TCorvexGrid whose cell rules, key filters and shortcuts
// are those of the calculation book. What a row is comes from RowFacts (the project
// window answers it from the calculation-book view); what the keys and buttons start
// goes out through the events below.

#include "CorvexGrid.h"
#include "unQsCalcBookRules.h"

#include <functional>

class TQsCalcBookGrid : public TCorvexGrid
{
    Q_OBJECT

public:
    explicit TQsCalcBookGrid(QWidget *Parent = nullptr);

    // The field of a grid column; empty outside the columns.
    QString FieldOfCol(int ACol) const;
    // The field of the current column.
    QString CurrentField() const { return FieldOfCol(Col()); }
    // The grid's editor, created when first asked for.
    TCorvexInplaceEdit *Editor();

    // What the rules know of a grid row (a title row or a row past the data: rkNone).
    std::function<TCalcBookRowFacts(int GridRow)> RowFacts;
    // The project's pricing kind ("清单" lets ImpType be edited).
    std::function<QString()> CostPattern;
    // The pick lists' sources: the unit codes and the library's specialties.
    std::function<QStringList()> UnitCodes;
    std::function<QStringList()> Specialties;

    // What "粘贴子目" and "粘贴子规格" may do on the current row now: Ctrl+V runs the one
    // that is enabled.
    std::function<TPasteStates()> PasteStates;
    // A shortcut of the item commands (copy, cut, paste, delete the checked items).
    std::function<void(TCalcBookShortcut Shortcut)> OnShortcut;
    // The work book of a grid row's item (or of the blank row) is asked for: a click, F2 or
    // Enter on its cell.
    std::function<void(int GridRow)> OnWorkBook;
    // The editor's text changed (typed, pasted, or a bracket or sign put in by the key
    // rules): the live path writes it.
    std::function<void()> OnEditorTextChanged;

    // The key rules of the expression editor, as the editor's key-press event runs them:
    // a bracket pair or a full-width sign put in at the caret. True when the key was used.
    bool ExprEditorKeyPress(QChar &Key);
    // The same rules and the grid's key filter for one character of a pasted text, on the
    // text the characters before it left.
    void PastedKeyRules(TTypedText &State, QChar &Key) const;

protected:
    TCorvexInplaceEdit *CreateEditor() override;

private:
    TCalcBookRowFacts FactsOf(int GridRow) const;
    // Whether "+", "-", "*" and "/" go into the current row's expression as full-width signs.
    bool SignsFullWidth() const;
    void HookEditor(TCorvexInplaceEdit *Edit);
    // A left click: from now on the editor of an editable column puts the caret at the end
    // of its text; the work book cell opens the work book.
    void MouseDownRules(Qt::MouseButton Button, int X, int Y);
    // Ctrl+C, Ctrl+X, Ctrl+V, Delete and the arrow keys across display lines.
    void KeyDownRules(int &Key, Qt::KeyboardModifiers Shift);
};
