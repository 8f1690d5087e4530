// What the calculation book's cells show and take in a window as a user meets it: the
// numbers of the first screen of a large book are whole (or the overflow mark) at the
// screens people use, and a text pasted into an open cell editor goes in as typing it
// would, in one step, however long.

#include "tstProjectWindowFixture.h"

#include "bchQsCalcBook.h"
#include "tstCorvexGridFixture.h"
#include "tstPaintedTexts.h"
#include "unQsCalcBookGrid.h"

#include <QAction>
#include <QClipboard>
#include <QInputMethodEvent>
#include <QLineEdit>

namespace {

class BookCellText : public ProjectWindowTest
{
protected:
    void SetUp() override
    {
        ProjectWindowTest::SetUp();
        ShowNotationRows = true;
        ShowCreatorRows = true;
    }
    void TearDown() override
    {
        Window.reset();
        ProjectWindowTest::TearDown();
    }

    void Open(const QString &Path, const QSize &Size = QSize(1400, 700))
    {
        Window.reset();
        Window = std::make_unique<TfrmProject>();
        ASSERT_TRUE(Window->OpenFile(Path));
        Window->resize(Size);
        Window->show();
        Window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(Window.get()));
    }
    TQsCalcBookGrid *Grid() const { return Window->cvgCalcBook; }
    int Col(const QString &Field) const
    {
        for (int c = 0; c < Grid()->ColCount(); ++c)
            if (Grid()->FieldOfCol(c) == Field)
                return c;
        return -1;
    }
    TQsSubItem *Item(int Index) const { return Window->ShownSubSection()->Row(Index); }
    int HeadRow(const TObject *Of) const { return Grid()->DataRowToRow(Window->CalcBookView()->FirstExprRowIndex(Of)); }
    QLineEdit *Editor() const { return Grid()->InplaceEditor(); }
    void OpenEditor(const QString &Field, int Row)
    {
        Grid()->setFocus();
        Grid()->SetCol(Col(Field));
        Grid()->SetRow(Row);
        QTest::keyClick(Grid(), Qt::Key_F2);
        ASSERT_TRUE(Editor() && Editor()->isVisible());
    }
    // A book shaped as the large book of the benchmarks, saved.
    QString WriteLargeBook()
    {
        TQsDocument Doc;
        TQsProject *Project = Doc.GetProject();
        Project->SetName(QStringLiteral("大项目"));
        BuildCalcBook(*Project, TQsCalcBookShape{600, 300});
        // Quantities to eight decimals, as wide as a project's own rules may make them.
        const QString Rules = Folder + QStringLiteral("Precision.prs");
        QFile File(Rules);
        EXPECT_TRUE(File.open(QIODevice::WriteOnly));
        File.write("<?xml version=\"1.0\" encoding=\"GB2312\"?>\n<TLSTRULE>\n <RULE CODE=\"Qty\" NAME=\"Qty\" LX=\"F\">\n"
                   "  <DECIDE CONDNAME=\"\" DEFARATE=\"-8\">-8</DECIDE>\n </RULE>\n</TLSTRULE>\n");
        File.close();
        Project->GetPrecisionList()->LoadFromFile(Rules);
        QsItemTree::Recalculate(*Project);
        const QString Path = Folder + QStringLiteral("大项目.qsf");
        int NotSaved = 1;
        EXPECT_EQ(Doc.Save(Path, NotSaved), 0);
        return Path;
    }

    std::unique_ptr<TfrmProject> Window;
};

bool IsMark(const QString &Text)
{
    return !Text.isEmpty() && Text == QString(Text.size(), QLatin1Char('#'));
}

// The first screen of a large book as it opens at 1024x768 and 1366x768: every number the
// grid paints lies whole inside its cell, the first item's quantity among them, and one
// quantity at least was too wide for its column as it stands, so the screen had to fit it.
TEST_F(BookCellText, TheFirstScreenShowsNoCutNumber)
{
    const QString Path = WriteLargeBook();
    int TooWide = 0;
    for (const QSize Size : {QSize(1024, 768), QSize(1366, 768)}) {
        Open(Path, Size);
        const int Quantity = Col(QStringLiteral("Quantity"));
        ASSERT_GE(Quantity, 0);
        Grid()->viewport()->repaint();
        const int First = HeadRow(Item(0));
        const QString FirstQuantity = Grid()->GetCellText(Quantity, First);
        ASSERT_TRUE(IsNumberText(FirstQuantity)) << FirstQuantity.toStdString();
        bool FirstShown = false;
        for (const TPaintedText &Text : PaintedTexts(Grid()->viewport())) {
            if (!IsMark(Text.Text) && !IsNumberText(Text.Text))
                continue;
            EXPECT_TRUE(ShownWhole(Text)) << Text.Text.toStdString() << " at " << Size.width();
            FirstShown = FirstShown || Text.Text == FirstQuantity || IsMark(Text.Text);
        }
        EXPECT_TRUE(FirstShown) << FirstQuantity.toStdString() << " at " << Size.width();
        // The quantities of the rows shown, measured in the grid's font against their cells.
        const QFontMetrics Metrics(Grid()->font());
        for (int Row = Grid()->TopRow(); Row < Grid()->TopRow() + Grid()->VisibleRowCount(); ++Row) {
            const QString Shown = Grid()->GetCellText(Quantity, Row);
            if (IsNumberText(Shown) && Metrics.horizontalAdvance(Shown) > Grid()->CellRect(Quantity, Row).width() - 3)
                ++TooWide;
        }
        // The tool tip of a quantity has the whole number.
        QTest::mouseMove(Grid()->viewport(), Grid()->CellRect(Quantity, First).center());
        EXPECT_EQ(Grid()->viewport()->toolTip(), FirstQuantity);
    }
    EXPECT_GT(TooWide, 0);
}

// A pasted text leaves every cell of the book as the same text typed key by key leaves it
// (brackets paired and stepped over, signs full-width in expression rows only, the
// pre-audit quantity's and the symbol's own key rules), as the item stores it.
TEST_F(BookCellText, APasteStoresWhatTypingStores)
{
    const QString Path = WriteProject(QStringLiteral("东区.qsf"));
    struct TCase
    {
        const char *Field;
        int RowFromHead;   // 0 the expression row, 1 the notation row below it
        int Caret;         // -1: everything selected
        const char *Pasted;
    };
    const TCase Cases[] = {
        {"ExprNotain", 0, 3, "*4+【墙】-1\r\n"},
        {"ExprNotain", 0, 1, "+[长"},
        {"ExprNotain", 0, 0, "{x}5/2*"},
        {"ExprNotain", 1, 0, "a+b*【注】"},
        {"PreQuantity", 0, -1, "-5-.5x"},
        {"Symbol", 0, -1, "a-b1_c"},
    };
    const auto Stored = [this] {
        TQsSubItem *Dig = Item(0);
        return QStringList{Dig->StoredCalcExpression(), Dig->StoredNotation(), Dig->GetSymbol(), Dig->GetPreQuantity()};
    };
    for (const TCase &Case : Cases) {
        const QString Field = QString::fromUtf8(Case.Field);
        const QString Pasted = QString::fromUtf8(Case.Pasted);
        // Typed key by key (an input method's commit still types so), Ctrl+V, and the
        // window's paste command (the editor's context menu and the ribbon).
        QStringList Results[3];
        for (int Way = 0; Way < 3; ++Way) {
            Open(Path);
            FindColumnByFieldName(*Grid()->Columns(), QStringLiteral("PreQuantity"))->SetVisible(true);
            OpenEditor(Field, HeadRow(Item(0)) + Case.RowFromHead);
            if (Case.Caret < 0)
                Editor()->selectAll();
            else
                Editor()->setCursorPosition(Case.Caret);
            if (Way == 0) {
                QInputMethodEvent Typed(QString(), {});
                Typed.setCommitString(Pasted);
                QApplication::sendEvent(Editor(), &Typed);
            } else {
                QGuiApplication::clipboard()->setText(Pasted);
                if (Way == 1)
                    QTest::keyClick(Editor(), Qt::Key_V, Qt::ControlModifier);
                else
                    Window->ProjectAction(QStringLiteral("actPaste"))->trigger();
            }
            QTest::keyClick(Editor(), Qt::Key_Return);
            Results[Way] = Stored();
        }
        EXPECT_EQ(Results[1], Results[0]) << Case.Field << " " << Case.Pasted;
        EXPECT_EQ(Results[2], Results[0]) << Case.Field << " " << Case.Pasted;
    }
    EXPECT_TRUE(Messages.Shown().isEmpty());
}

// 100,000 characters of one line pasted into an expression: the remark brackets come in
// their ASCII form, and the item stores the whole of it and calculates it. (Text of several
// lines is refused in an open editor, as SeveralCellsPastedIntoAnOpenBookCellAreRefused shows.)
TEST_F(BookCellText, AHundredThousandCharactersPasteIntoAnExpression)
{
    Open(WriteProject(QStringLiteral("东区.qsf")));
    QString Pasted;
    int Terms = 0;
    for (; Pasted.size() < 100000 - 16; ++Terms)
        Pasted += QStringLiteral("+1.5*%1【墙】").arg(Terms % 10);
    // Zeros up to the length, as one more term.
    Pasted += QLatin1Char('+') + QString(100000 - Pasted.size() - 1, QLatin1Char('0'));
    ASSERT_EQ(Pasted.size(), 100000);
    const QString Expected =
        QStringLiteral("2*3") + QString(Pasted).replace(u'【', u'[').replace(u'】', u']');

    OpenEditor(QStringLiteral("ExprNotain"), HeadRow(Item(0)));
    Editor()->setCursorPosition(int(Editor()->text().size()));
    QGuiApplication::clipboard()->setText(Pasted);
    QTest::keyClick(Editor(), Qt::Key_V, Qt::ControlModifier);
    TQsSubItem *Dig = Item(0);
    EXPECT_EQ(Dig->StoredCalcExpression(), Expected);
    double Sum = 0;
    for (int i = 0; i < Terms; ++i)
        Sum += 1.5 * (i % 10);
    EXPECT_NEAR(Dig->GetQuantity(), 6 + Sum, 1e-6);
    EXPECT_TRUE(Messages.Shown().isEmpty());
    QTest::keyClick(Editor(), Qt::Key_Return);
    EXPECT_EQ(Item(0)->StoredCalcExpression(), Expected);
}

} // namespace
