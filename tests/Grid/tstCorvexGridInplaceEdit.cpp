// The in-place editors: pick list, calendar, ellipsis button and check box, their pop-ups
// keeping the focus in the editor, and text arriving in one piece checked like typing.

#include "tstCorvexGridFixture.h"

#include <QClipboard>
#include <QInputMethodEvent>
#include <QMimeData>
#include <QScreen>
#include <QTableView>
#include <QWheelEvent>

namespace {

class CorvexGridEditors : public CorvexGridFixture
{
protected:
    void SetUp() override
    {
        CorvexGridFixture::SetUp();
        TCorvexColumn *code = Grid->Columns()->GetColumn(colCode);
        code->SetButtonStyle(cgbsDropDown);
        code->SetDropDownRows(3);
        Grid->Columns()->GetColumn(colPrice)->SetButtonStyle(cgbsEllipsis);
        Grid->OnPickListGetOption = [this](QObject *Sender, int, int, const QString &FieldName, QStringList &APickList,
                                           quint32 &ADropDownRow) {
            EXPECT_EQ(Sender, Grid);
            EXPECT_EQ(FieldName, QStringLiteral("Code"));
            EXPECT_EQ(ADropDownRow, 3u);
            if (FailPickList)
                throw EQsError(QStringLiteral("选项失败"));
            APickList = Items;
        };
    }

    QWidget *FocusNow() const { return QApplication::focusWidget(); }
    TPopupListBox *PickList() const { return Editor()->PickList(); }
    QPoint ItemCenter(int row) const
    {
        return PickList()->visualItemRect(PickList()->item(row)).center();
    }
    void AltDown() { QTest::keyClick(Editor(), Qt::Key_Down, Qt::AltModifier); }

    QStringList Items{QStringLiteral("apple"), QStringLiteral("banana"), QStringLiteral("bottle"),
                      QStringLiteral("cherry")};
    bool FailPickList = false;
};

TEST_F(CorvexGridEditors, APickListIsChosenFromByKeys)
{
    OpenEditor(colCode, 1);
    EXPECT_EQ(Editor()->EditStyle(), TCorvexEditStyle::PickList);
    AltDown();
    ASSERT_TRUE(Editor()->ListVisible());
    ASSERT_TRUE(PickList()->isVisible());
    EXPECT_EQ(FocusNow(), Editor());
    // Three rows of four items, below the cell and as wide as it.
    EXPECT_EQ(PickList()->height(), 3 * PickList()->ItemHeight() + 4);
    EXPECT_GE(PickList()->width(), Editor()->width());
    EXPECT_EQ(PickList()->pos(), Editor()->mapToGlobal(QPoint(0, Editor()->height())));

    QTest::keyClick(Editor(), Qt::Key_Down);
    QTest::keyClick(Editor(), Qt::Key_Down);
    EXPECT_EQ(PickList()->currentItem()->text(), QStringLiteral("banana"));
    EXPECT_EQ(Editor()->GetText(), QStringLiteral("a"));
    // Enter takes the item and stays in the cell; the next Enter writes it.
    QTest::keyClick(Editor(), Qt::Key_Return);
    EXPECT_FALSE(PickList()->isVisible());
    ASSERT_TRUE(EditorShown());
    EXPECT_EQ(Editor()->GetText(), QStringLiteral("banana"));
    EXPECT_EQ(RowObject(0)->GetCode(), QStringLiteral("a"));
    QTest::keyClick(Editor(), Qt::Key_Return);
    EXPECT_EQ(RowObject(0)->GetCode(), QStringLiteral("banana"));

    // Typed characters search the open list; Esc closes it and keeps the text.
    OpenEditor(colCode, 2);
    AltDown();
    TypeChars(Editor(), QStringLiteral("bo"));
    EXPECT_EQ(PickList()->currentItem()->text(), QStringLiteral("bottle"));
    EXPECT_EQ(Editor()->GetText(), QStringLiteral("b"));
    QTest::keyClick(Editor(), Qt::Key_Escape);
    EXPECT_FALSE(PickList()->isVisible());
    ASSERT_TRUE(EditorShown());
    EXPECT_EQ(Editor()->GetText(), QStringLiteral("b"));
    // Alt+Up opens and accepts as well; the list opens on the item the cell shows.
    Editor()->ReplaceTextByUser(QStringLiteral("cherry"));
    QTest::keyClick(Editor(), Qt::Key_Up, Qt::AltModifier);
    ASSERT_TRUE(PickList()->isVisible());
    EXPECT_EQ(PickList()->currentItem()->text(), QStringLiteral("cherry"));
    QTest::keyClick(Editor(), Qt::Key_Up);
    QTest::keyClick(Editor(), Qt::Key_Up, Qt::AltModifier);
    EXPECT_EQ(Editor()->GetText(), QStringLiteral("bottle"));
}

TEST_F(CorvexGridEditors, TheListSearchesWhatWasTypedWithinTwoSeconds)
{
    TPopupListBox list(Editor());
    list.addItems({QStringLiteral("Apple"), QStringLiteral("banana"), QStringLiteral("Bottle"), QStringLiteral("bob"),
                   QStringLiteral("cherry")});
    struct TStep
    {
        QChar Key;
        qint64 Time;
        const char *Search;
        const char *Selected;
    };
    const TStep steps[] = {
        {QLatin1Char('b'), 1000, "b", "banana"},
        {QLatin1Char('o'), 2500, "bo", "Bottle"},   // ignoring case, from the top
        {QLatin1Char('b'), 4000, "bob", "bob"},
        {QLatin1Char('c'), 6500, "c", "cherry"},    // a pause of more than two seconds
        {QLatin1Char('\b'), 6600, "", "cherry"},
        {QLatin1Char('a'), 6700, "a", "Apple"},
    };
    for (const TStep &step : steps) {
        SCOPED_TRACE(step.Search);
        EXPECT_TRUE(list.SearchKey(step.Key, step.Time));
        EXPECT_EQ(list.SearchText(), QString::fromUtf8(step.Search));
        EXPECT_EQ(list.currentItem()->text(), QString::fromUtf8(step.Selected));
    }
    for (int i = 0; i < 40; ++i)
        list.SearchKey(QLatin1Char('x'), 7000 + i);
    EXPECT_EQ(list.SearchText().size(), 32);
    EXPECT_FALSE(list.SearchKey(QLatin1Char('\t'), 8000));
}

TEST_F(CorvexGridEditors, TheMouseChoosesAndAClickElsewhereCancels)
{
    OpenEditor(colCode, 3);
    AltDown();
    ASSERT_TRUE(PickList()->isVisible());
    QTest::mouseClick(PickList()->viewport(), Qt::LeftButton, {}, ItemCenter(1));
    EXPECT_FALSE(PickList()->isVisible());
    EXPECT_EQ(Editor()->GetText(), QStringLiteral("banana"));
    EXPECT_EQ(FocusNow(), Editor());

    // Pressing the button and dragging into the list picks the item released on.
    const QPoint button = Editor()->ButtonRect().center();
    QTest::mousePress(Editor(), Qt::LeftButton, {}, button);
    ASSERT_TRUE(PickList()->isVisible());
    EXPECT_TRUE(Editor()->ButtonPressed());
    const QPoint onApple = Editor()->mapFromGlobal(PickList()->viewport()->mapToGlobal(ItemCenter(0)));
    QTest::mouseMove(Editor(), onApple);
    QTest::mouseRelease(Editor(), Qt::LeftButton, {}, onApple);
    EXPECT_FALSE(PickList()->isVisible());
    EXPECT_EQ(Editor()->GetText(), QStringLiteral("apple"));
    EXPECT_FALSE(Editor()->ButtonPressed());

    // A press on the button of an open list closes it; a press elsewhere too, taking nothing.
    QTest::mouseClick(Editor(), Qt::LeftButton, {}, button);
    ASSERT_TRUE(PickList()->isVisible());
    QTest::mouseClick(Editor(), Qt::LeftButton, {}, button);
    EXPECT_FALSE(PickList()->isVisible());
    AltDown();
    QTest::keyClick(Editor(), Qt::Key_Down);
    QTest::mouseClick(Other, Qt::LeftButton);
    EXPECT_FALSE(PickList()->isVisible());
    EXPECT_EQ(Editor()->GetText(), QStringLiteral("apple"));
}

TEST_F(CorvexGridEditors, NearTheBottomOfTheScreenTheListOpensAboveTheCell)
{
    const QRect screen = Window.screen()->geometry();
    Window.move(screen.left() + 10, screen.bottom() - 150);
    QApplication::processEvents();
    OpenEditor(colCode, Grid->RowCount() - 1);
    AltDown();
    ASSERT_TRUE(PickList()->isVisible());
    EXPECT_EQ(PickList()->y() + PickList()->height(), Editor()->mapToGlobal(QPoint(0, 0)).y());
    EXPECT_EQ(PickList()->x(), Editor()->mapToGlobal(QPoint(0, 0)).x());
}

TEST_F(CorvexGridEditors, ADoubleClickWritesTheNextItemAtOnce)
{
    Items = QStringList{QStringLiteral("x"), QStringLiteral("y"), QStringLiteral("z")};
    OpenEditor(colCode, 2);
    QStringList written;
    for (int i = 0; i < 4; ++i) {
        QTest::mouseDClick(Editor(), Qt::LeftButton, {}, QPoint(5, 5));
        written << RowObject(1)->GetCode();
    }
    EXPECT_EQ(written, (QStringList{"x", "y", "z", "x"}));
    EXPECT_EQ(Editor()->selectedText(), QStringLiteral("x"));
    EXPECT_TRUE(EditorShown());
}

TEST_F(CorvexGridEditors, AClickOpensAPickListCellWithItsListDown)
{
    Grid->SetMouseDownEnterEditorMode(true);
    Click(colCode, 4);
    ASSERT_TRUE(EditorShown());
    EXPECT_TRUE(PickList()->isVisible());
    EXPECT_EQ(FocusNow(), Editor());
}

TEST_F(CorvexGridEditors, TheCalendarTakesAndGivesFourDigitYears)
{
    OpenEditor(colWhen, 1);
    EXPECT_EQ(Editor()->GetText(), QStringLiteral("2024-03-05"));
    AltDown();
    TPopupMonthCalendar *calendar = Editor()->Calendar();
    ASSERT_TRUE(calendar && calendar->isVisible());
    EXPECT_EQ(FocusNow(), Editor());
    EXPECT_EQ(calendar->selectedDate(), QDate(2024, 3, 5));
    EXPECT_EQ(calendar->size(), calendar->minimumSizeHint());
    QTest::keyClick(Editor(), Qt::Key_Right);
    QTest::keyClick(Editor(), Qt::Key_Return);
    EXPECT_FALSE(calendar->isVisible());
    EXPECT_EQ(Editor()->GetText(), QStringLiteral("2024-03-06"));
    QTest::keyClick(Editor(), Qt::Key_Return);
    EXPECT_EQ(RowObject(0)->GetWhen(), GridMarch5 + 1);

    // A text that is no date with a four-digit year opens on today; Esc keeps the text.
    OpenEditor(colWhen, 2);
    Editor()->ReplaceTextByUser(QStringLiteral("05/03/24"));
    AltDown();
    EXPECT_EQ(calendar->selectedDate(), QDate::currentDate());
    QTest::keyClick(Editor(), Qt::Key_Escape);
    EXPECT_EQ(Editor()->GetText(), QStringLiteral("05/03/24"));

    // The wheel steps a day; a click on a day takes it.
    Editor()->ReplaceTextByUser(QStringLiteral("2024/12/31"));
    AltDown();
    auto *view = calendar->findChild<QTableView *>();
    ASSERT_TRUE(view);
    const QPoint inside = view->viewport()->rect().center();
    QWheelEvent wheel(inside, view->viewport()->mapToGlobal(inside), QPoint(), QPoint(0, -120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(view->viewport(), &wheel);
    EXPECT_EQ(calendar->selectedDate(), QDate(2025, 1, 1));
    const QRect day = view->visualRect(view->model()->index(3, 3));
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, day.center());
    EXPECT_FALSE(calendar->isVisible());
    EXPECT_EQ(Editor()->GetText(), calendar->selectedDate().toString(QStringLiteral("yyyy-MM-dd")));
    EXPECT_EQ(FocusNow(), Editor());
}

TEST_F(CorvexGridEditors, TheEllipsisButtonCallsTheForm)
{
    struct TClick
    {
        int Col;
        int Row;
        QString Field;
        QString Value;
    };
    std::vector<TClick> clicks;
    int changes = 0;
    Grid->OnChange = [&](QObject *) { ++changes; };
    Grid->OnEditButtonClick = [&](QObject *, int ACol, int ARow, const QString &FieldName, QString &Value,
                                  bool &SetDataChanged) {
        clicks.push_back({ACol, ARow, FieldName, Value});
        Value = QStringLiteral("12.5");
        SetDataChanged = clicks.size() == 1;
    };
    OpenEditor(colPrice, 2);
    EXPECT_EQ(Editor()->EditStyle(), TCorvexEditStyle::Ellipsis);
    const QRect button = Editor()->ButtonRect();
    EXPECT_EQ(button.width(), Editor()->ButtonWidth());
    EXPECT_EQ(button.right(), Editor()->width() - 1);
    EXPECT_EQ(Editor()->textMargins().right(), Editor()->ButtonWidth());
    QTest::mouseClick(Editor(), Qt::LeftButton, {}, button.center());
    ASSERT_EQ(clicks.size(), 1u);
    EXPECT_EQ(clicks[0].Col, colPrice);
    EXPECT_EQ(clicks[0].Row, 2);
    EXPECT_EQ(clicks[0].Field, QStringLiteral("Price"));
    EXPECT_EQ(clicks[0].Value, QStringLiteral("0"));
    EXPECT_EQ(Editor()->GetText(), QStringLiteral("12.5"));
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(RowObject(1)->GetPrice(), 0);

    // Ctrl+Enter presses the button and stays in the cell; so does a double click.
    QTest::keyClick(Editor(), Qt::Key_Return, Qt::ControlModifier);
    QTest::mouseDClick(Editor(), Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(clicks.size(), 3u);
    EXPECT_EQ(Grid->Col(), colPrice);
    EXPECT_EQ(Grid->Row(), 2);
    QTest::keyClick(Editor(), Qt::Key_Return);
    EXPECT_EQ(RowObject(1)->GetPrice(), 12.5);

    // The plain editor has no button.
    OpenEditor(colNote, 2);
    EXPECT_TRUE(Editor()->ButtonRect().isEmpty());
    EXPECT_EQ(Editor()->textMargins().right(), 0);
}

TEST_F(CorvexGridEditors, PastedComposedAndDroppedTextPassTheKeyFilters)
{
    // Quantities take digits only, and the form turns "【" "】" into "[" "]".
    Grid->OnGetCanEditAcceptKey = [](QObject *, int, int, const QString &FieldName, QChar Key, bool &CanAccept) {
        if (FieldName == QLatin1String("Qty"))
            CanAccept = Key.isDigit();
    };
    Grid->OnKeyPress = [](QObject *, QChar &Key) {
        if (Key == QChar(0x3010))
            Key = QLatin1Char('[');
        else if (Key == QChar(0x3011))
            Key = QLatin1Char(']');
    };
    OpenEditor(colQty, 2);
    Editor()->selectAll();
    QGuiApplication::clipboard()->setText(QStringLiteral("1a2\n"));
    QTest::keyClick(Editor(), Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(Editor()->GetText(), QStringLiteral("12"));

    QInputMethodEvent composed(QString(), {});
    composed.setCommitString(QStringLiteral("3b4"));
    QApplication::sendEvent(Editor(), &composed);
    EXPECT_EQ(Editor()->GetText(), QStringLiteral("1234"));

    Editor()->end(false);
    auto *mime = new QMimeData;
    mime->setText(QStringLiteral("5z"));
    const QPoint end(Editor()->width() - 20, 5);
    QDragEnterEvent enter(end, Qt::CopyAction, mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(Editor(), &enter);
    QDropEvent drop(end, Qt::CopyAction, mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(Editor(), &drop);
    EXPECT_EQ(Editor()->GetText(), QStringLiteral("12345"));
    delete mime;
    QTest::keyClick(Editor(), Qt::Key_Return);
    EXPECT_EQ(RowObject(1)->GetQty(), 12345);

    OpenEditor(colNote, 2);
    Editor()->selectAll();
    QGuiApplication::clipboard()->setText(QStringLiteral("【备注】"));
    QTest::keyClick(Editor(), Qt::Key_Insert, Qt::ShiftModifier);
    EXPECT_EQ(Editor()->GetText(), QStringLiteral("[备注]"));

    // A check-box cell knows its keys whichever way they come.
    OpenEditor(colDone, 4);
    QInputMethodEvent yes(QString(), {});
    yes.setCommitString(QStringLiteral("y"));
    QApplication::sendEvent(Editor(), &yes);
    EXPECT_EQ(Editor()->GetText(), QStringLiteral("是"));
}

// A paste goes in with one change, and leaves what the same text typed key by key (here
// committed by an input method, which still types it so) leaves: the same text, the same
// caret.
TEST_F(CorvexGridEditors, APasteLeavesWhatTypingItLeaves)
{
    Grid->OnGetCanEditAcceptKey = [](QObject *, int, int, const QString &FieldName, QChar Key, bool &CanAccept) {
        if (FieldName == QLatin1String("Qty"))
            CanAccept = Key.isDigit();
    };
    Grid->OnKeyPress = [](QObject *, QChar &Key) {
        if (Key == QChar(0x3010))
            Key = QLatin1Char('[');
        else if (Key == QChar(0x3011))
            Key = QLatin1Char(']');
    };
    int changes = 0;
    struct TCase
    {
        int Col;
        int Row;
        int SelStart;   // -1: the caret at Caret, nothing selected
        int SelLength;
        int Caret;
        QString Pasted;
    };
    const TCase cases[] = {
        // The line end that closes a spreadsheet's cell drops out, at the caret.
        {colNote, 1, -1, 0, 1, QStringLiteral("x y\r\n")},
        // Over a selection, through the grid's key filter.
        {colNote, 2, 1, 1, 0, QStringLiteral("【备注】")},
        // Refused keys drop out.
        {colQty, 3, 0, 2, 0, QStringLiteral("1a23\n")},
        {colQty, 4, -1, 0, 0, QStringLiteral("abc")},
        // Beyond the basic plane, and a lone half of a pair.
        {colNote, 5, -1, 0, 0, QStringLiteral("a\U0001F600b") + QChar(0xD83D)},
        // A check-box cell takes its keys one after the other: y, n, a toggle.
        {colDone, 4, -1, 0, 0, QStringLiteral("xyn ")},
    };
    for (const TCase &c : cases) {
        const auto start = [&] {
            OpenEditor(c.Col, c.Row);
            Editor()->OnChange = [&changes](QObject *) { ++changes; };
            if (c.SelStart >= 0)
                Editor()->setSelection(c.SelStart, c.SelLength);
            else
                Editor()->setCursorPosition(c.Caret);
        };
        start();
        const QString before = Editor()->text();
        QInputMethodEvent typed(QString(), {});
        typed.setCommitString(c.Pasted);
        QApplication::sendEvent(Editor(), &typed);
        const QString keyText = Editor()->text();
        const int keyCaret = Editor()->cursorPosition();
        QTest::keyClick(Editor(), Qt::Key_Escape);

        start();
        ASSERT_EQ(Editor()->text(), before) << c.Pasted.toStdString();
        changes = 0;
        QGuiApplication::clipboard()->setText(c.Pasted);
        QTest::keyClick(Editor(), Qt::Key_V, Qt::ControlModifier);
        EXPECT_EQ(Editor()->text(), keyText) << c.Pasted.toStdString();
        EXPECT_EQ(Editor()->cursorPosition(), keyCaret) << c.Pasted.toStdString();
        EXPECT_EQ(changes, keyText == before ? 0 : 1) << c.Pasted.toStdString();
        QTest::keyClick(Editor(), Qt::Key_Escape);
    }
    // The paste is one step of the editor's undo.
    OpenEditor(colNote, 1);
    Editor()->setCursorPosition(1);
    QGuiApplication::clipboard()->setText(QStringLiteral("长宽"));
    QTest::keyClick(Editor(), Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(Editor()->text(), QStringLiteral("m长宽a"));
    Editor()->undo();
    EXPECT_EQ(Editor()->text(), QStringLiteral("ma"));
}

// A text of several cells, parted by tabs or line breaks, pasted or dropped into an open
// editor, is refused with a message and the editor keeps its text: the values are never
// joined into one. A grid that takes blocks gets them first; it may also change what a
// single cell puts in.
TEST_F(CorvexGridEditors, SeveralCellsAreNeverJoinedIntoOneValue)
{
    TScriptedMessageService messages;
    const QString refusal = QStringLiteral("剪贴板中的内容有多个单元格（含制表符或换行），不能粘贴到一个单元格中。内容未粘贴。");
    const struct
    {
        const char *Text;
        bool Several;
    } texts[] = {{"2.5\t4", true},  {"2.5\n4", true},    {"2.5\r\n4\r\n", true}, {"2.5\r4", true}, {"\t", true},
                 {"2.5\r\n", false}, {"2.5\n", false}, {"2.5", false},            {"", false},      {"\n", false}};
    for (const auto &t : texts) {
        SCOPED_TRACE(t.Text);
        const QString text = QString::fromLatin1(t.Text);
        EXPECT_EQ(IsSeveralCellsText(text), t.Several);
        if (!t.Several)
            continue;
        messages.Clear();
        OpenEditor(colNote, 1);
        Editor()->selectAll();
        QGuiApplication::clipboard()->setText(text);
        QTest::keyClick(Editor(), Qt::Key_V, Qt::ControlModifier);
        EXPECT_EQ(messages.Texts(), QStringList{refusal});
        EXPECT_EQ(Editor()->text(), QStringLiteral("ma"));
        EXPECT_EQ(Editor()->selectedText(), QStringLiteral("ma"));
    }
    // Dropped from another program.
    messages.Clear();
    auto mime = std::make_unique<QMimeData>();
    mime->setText(QStringLiteral("1\t2"));
    const QPoint at(5, 5);
    QDragEnterEvent enter(at, Qt::CopyAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(Editor(), &enter);
    QDropEvent drop(at, Qt::CopyAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(Editor(), &drop);
    EXPECT_EQ(messages.Texts(), QStringList{refusal});
    EXPECT_EQ(Editor()->text(), QStringLiteral("ma"));
    QTest::keyClick(Editor(), Qt::Key_Escape);

    // The grid's own block paste; then a single value the grid puts in its own form.
    QStringList taken;
    Grid->OnEditorPaste = [&taken](QObject *, const QMimeData *Data, QString &Text) {
        if (IsSeveralCellsText(Text)) {
            taken << Data->text();
            return true;
        }
        Text = Text.trimmed().toUpper();
        return false;
    };
    messages.Clear();
    OpenEditor(colNote, 1);
    Editor()->selectAll();
    QGuiApplication::clipboard()->setText(QStringLiteral("1\t2\n3\t4\n"));
    QTest::keyClick(Editor(), Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(taken, QStringList{QStringLiteral("1\t2\n3\t4\n")});
    EXPECT_TRUE(messages.Shown().isEmpty());
    EXPECT_EQ(Editor()->text(), QStringLiteral("ma"));
    QGuiApplication::clipboard()->setText(QStringLiteral(" x\n"));
    QTest::keyClick(Editor(), Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(Editor()->text(), QStringLiteral("X"));
    Grid->OnEditorPaste = nullptr;
}

// A text longer than a cell holds is not pasted, and the user is told; one that fits goes
// in whole, however long.
TEST_F(CorvexGridEditors, APasteBeyondWhatACellHoldsIsRefused)
{
    TScriptedMessageService messages;
    OpenEditor(colNote, 1);
    Editor()->setCursorPosition(0);
    const int room = TCorvexInplaceEdit::DefaultTextLimit - int(Editor()->text().size());
    QGuiApplication::clipboard()->setText(QString(room + 1, QLatin1Char('7')));
    QTest::keyClick(Editor(), Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(Editor()->text(), QStringLiteral("ma"));
    ASSERT_EQ(messages.Shown().size(), 1);
    EXPECT_TRUE(messages.Shown().front().Text.contains(QString::number(TCorvexInplaceEdit::DefaultTextLimit)));

    QGuiApplication::clipboard()->setText(QString(room, QLatin1Char('7')));
    QTest::keyClick(Editor(), Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(Editor()->text().size(), TCorvexInplaceEdit::DefaultTextLimit);
    EXPECT_TRUE(Editor()->text().endsWith(QStringLiteral("7ma")));
    EXPECT_EQ(messages.Shown().size(), 1);
    QTest::keyClick(Editor(), Qt::Key_Return);
    EXPECT_EQ(RowObject(0)->GetWhenText().size(), TCorvexInplaceEdit::DefaultTextLimit);
}

TEST_F(CorvexGridEditors, FailuresInTheEditorAreShown)
{
    TScriptedMessageService messages;
    FailPickList = true;
    OpenEditor(colCode, 2);
    AltDown();
    EXPECT_EQ(messages.Texts(), QStringList{QStringLiteral("选项失败")});
    EXPECT_FALSE(Editor()->ListVisible());
    ASSERT_TRUE(EditorShown());
    FailPickList = false;
    AltDown();
    EXPECT_TRUE(Editor()->ListVisible());
}

} // namespace
