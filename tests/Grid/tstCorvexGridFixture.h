#pragma once

// A shown window with a data-bound grid over a list of business rows, for the widget tests
// of the grid, its editing and its in-place editors.

#include "CorvexGrid.h"
#include "tstGridModel.h"
#include "unCorvexDataProvider.h"
#include "unMessageService.h"
#include "unPlainDataView.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

// 2024-03-05 as a day number (days since 1899-12-30).
constexpr double GridMarch5 = 45356;

// Types Text into Widget as key presses of its characters (QTest's key clicks know Latin-1
// only).
inline void TypeChars(QWidget *Widget, const QString &Text)
{
    for (QChar c : Text) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(Widget, &press);
        QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(Widget, &release);
    }
}

// Opens the editor of (Col, Row) with F2, as a user does, the caret at the end of its text.
inline void OpenEditorAtEnd(TCorvexGrid *Grid, int Col, int Row)
{
    Grid->setFocus();
    Grid->SetCol(Col);
    Grid->SetRow(Row);
    QTest::keyClick(Grid, Qt::Key_F2);
    ASSERT_TRUE(Grid->InplaceEditor() && Grid->InplaceEditor()->isVisible());
    Grid->InplaceEditor()->setCursorPosition(int(Grid->InplaceEditor()->text().size()));
}

// Columns, in grid order: Code, Qty, Price, Done (check box), When (date), Note (a text).
enum TFixtureCol { colCode, colQty, colPrice, colDone, colWhen, colNote };

class CorvexGridFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        for (const char *code : {"a", "b", "c", "d", "e", "f"}) {
            TTestRow *row = List.AddRow(QString::fromUtf8(code));
            row->SetQty(int(List.Count()) * 10);
            row->SetWhenText(QStringLiteral("m") + QString::fromUtf8(code));
            row->SetWhen(GridMarch5);
        }
        List.Row(1)->SetDone(true);

        auto *fields = Provider.Fields();
        fields->AddField(QStringLiteral("Code"), cdpString, QStringLiteral("Code"));
        fields->AddField(QStringLiteral("Qty"), cdpInteger, QStringLiteral("Qty"));
        fields->AddField(QStringLiteral("Price"), cdpFloat, QStringLiteral("Price"));
        fields->AddField(QStringLiteral("Done"), cdpBoolean, QStringLiteral("Done"));
        fields->AddField(QStringLiteral("When"), cdpDate, QStringLiteral("When"));
        fields->AddField(QStringLiteral("Note"), cdpString, QStringLiteral("WhenText"));

        auto *layout = new QVBoxLayout(&Window);
        Grid = new TCorvexGrid;
        Grid->setObjectName(QStringLiteral("cvgTest"));
        Other = new QLineEdit;
        layout->addWidget(Grid);
        layout->addWidget(Other);
        Grid->SetBorderStyle(bsNone);
        AddColumn(QStringLiteral("Code"), QStringLiteral("编号"), 80);
        AddColumn(QStringLiteral("Qty"), QStringLiteral("数量"), 60);
        AddColumn(QStringLiteral("Price"), QStringLiteral("单价"), 60);
        AddColumn(QStringLiteral("Done"), QStringLiteral("完成"), 40)->SetButtonStyle(cgbsCheckBox);
        AddColumn(QStringLiteral("When"), QStringLiteral("日期"), 90)->SetButtonStyle(cgbsDateTime);
        AddColumn(QStringLiteral("Note"), QStringLiteral("备注"), 120);
        Grid->SetFixedCols(0);
        Grid->SetOptions(Grid->Options() + goEditing);
        View.SetDataObject(&List);
        Bind(&View);

        Window.resize(640, 400);
        Window.show();
        Window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&Window));
        Grid->setFocus();
        ASSERT_TRUE(Grid->hasFocus());
    }

    void TearDown() override
    {
        // The grid goes before the provider and the view it refers to.
        delete Grid;
        Grid = nullptr;
    }

    TCorvexColumn *AddColumn(const QString &field, const QString &caption, int width)
    {
        TCorvexColumn *column = Grid->Columns()->Add();
        column->SetFieldName(field);
        column->Title()->SetCaption(caption);
        column->SetWidth(width);
        return column;
    }

    void Bind(ICorvexDataView *view)
    {
        Provider.SetDataView(view);
        if (auto *support = dynamic_cast<ICorvexDataProviderSupport *>(view))
            support->SetProvider(&Provider);
        Grid->SetDataProvider(&Provider);
        Provider.SetComponentView(Grid);
        ASSERT_EQ(Provider.DataBind(), 0);
    }

    QWidget *ViewPort() const { return Grid->viewport(); }
    QPoint Center(int col, int row) const { return Grid->CellRect(col, row).center(); }
    void Click(int col, int row, Qt::KeyboardModifiers mods = {})
    {
        QTest::mouseClick(ViewPort(), Qt::LeftButton, mods, Center(col, row));
    }
    TCorvexGridInplaceEdit *Editor() const { return Grid->InplaceEditor(); }
    bool EditorShown() const { return Editor() && Editor()->isVisible(); }
    // Makes (col, row) current and opens its editor as F2 does.
    void OpenEditor(int col, int row)
    {
        Grid->setFocus();
        Grid->SetCol(col);
        Grid->SetRow(row);
        QTest::keyClick(Grid, Qt::Key_F2);
        ASSERT_TRUE(EditorShown());
        ASSERT_TRUE(Editor()->hasFocus());
    }
    TTestRow *RowObject(int dataRow) const { return List.Row(dataRow); }

    TTestRow List{QStringLiteral("L")};
    TPlainDataView View;
    TCorvexDataProvider Provider;
    QWidget Window;
    TCorvexGrid *Grid = nullptr;
    QLineEdit *Other = nullptr;
};
