/*
 * Gives each test a calculation-book view bound to Section of the inherited project, with notation
 * and creator rows shown and the sub-spec sum expression off. A test changes items, calls Rebuild,
 * and then reads the rows through RowAt, Column or Read. SetUp has to save the three switches
 * before it sets them, because TearDown writes the saved values back.
 */
#pragma once

// A small project with one sub-section, its calculation-book view, and the switches of the
// view put back after each test.

#include "tstQsItemTree.h"

#include "gloQsConst.h"
#include "unMessageService.h"
#include "unQsCalcExprBookDataView.h"

#include <QStringList>

#include <gtest/gtest.h>

#include <ostream>

inline void PrintTo(const QString &text, std::ostream *os)
{
    *os << '"' << text.toStdString() << '"';
}

class CalcBookTest : public QsItemTree::ItemTreeTest
{
protected:
    void SetUp() override
    {
        QsItemTree::ItemTreeTest::SetUp();
        FSavedNotation = ShowNotationRows;
        FSavedCreator = ShowCreatorRows;
        FSavedDisp = DispSubSpecSumExpr;
        ShowNotationRows = true;
        ShowCreatorRows = true;
        DispSubSpecSumExpr = false;
        View.SetDataObject(Section);
    }
    void TearDown() override
    {
        ShowNotationRows = FSavedNotation;
        ShowCreatorRows = FSavedCreator;
        DispSubSpecSumExpr = FSavedDisp;
    }

    // Recalculation comes before the view's own rebuild, so the rows are made from current
    // results.
    int Rebuild(int Width = 330)
    {
        View.SetWidth(Width);
        QsItemTree::Recalculate(Project);
        return View.Rebuild();
    }
    // Gives null for a row of another type, so check the result before passing it to Read.
    TQsCalcExprBookRowItem *RowAt(int Index) { return dynamic_cast<TQsCalcExprBookRowItem *>(View.GetRowObject(Index)); }
    // The text of the expression column of every row of the view; a blank row is "<blank>".
    QStringList Column(const QString &Field = QStringLiteral("ExprNotain"))
    {
        QStringList texts;
        for (int i = 0; i < View.GetRowCount(); ++i) {
            TObject *row = View.GetRowObject(i);
            if (dynamic_cast<TQsItemCreator *>(row)) {
                texts << QStringLiteral("<blank>");
                continue;
            }
            QVariant value;
            const auto *access = dynamic_cast<const IPropAccess *>(row);
            texts << (access && access->GetPropValue(Field, value) == 0 ? value.toString() : QStringLiteral("<none>"));
        }
        return texts;
    }
    static QVariant Read(const TQsCalcExprBookRowItem *Row, const char *Name)
    {
        QVariant value;
        // EXPECT, not ASSERT, because a fatal assertion cannot be used in a function that returns
        // a value.
        EXPECT_EQ(Row->GetPropValue(QString::fromLatin1(Name), value), 0) << Name;
        return value;
    }

    TScriptedMessageService Messages;
    TQsCalcExprBookDataView View;

private:
    bool FSavedNotation = true;
    bool FSavedCreator = true;
    bool FSavedDisp = false;
};
