// The three input panels as a user works them: a click into a cell of the calculation
// book, then clicks on the panels' buttons, cells and previews (and Enter), each step
// checked on the item's stored expression and quantity. The character map's pages are
// edited through its real dialogs and checked in the file it writes.

#include "tstProjectWindowFixture.h"

#include "UnQsColorList.h"
#include "fmCharMap.h"
#include "fmFormalChar.h"
#include "fmInsertChar.h"
#include "fmNewSpec.h"
#include "fmVirtualKeyBd.h"
#include "qsTestSupport.h"
#include "tstCorvexGridFixture.h"
#include "tstQsModalDriver.h"
#include "unQsCalcBookGrid.h"
#include "unQsXmlDocFile.h"

#include <QDockWidget>
#include <QFile>
#include <QHBoxLayout>
#include <QVBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabBar>
#include <QTableWidget>
#include <QTest>
#include <QToolButton>

namespace {

const QString kSymbolFile = QStringLiteral("用户特殊符号配置.xml");

// A project window and the three panels side by side in one window, as the main window
// holds them; the window is the one in front.
class InputPanels : public ProjectWindowTest
{
protected:
    void SetUp() override
    {
        ProjectWindowTest::SetUp();
        ShowNotationRows = true;
        ShowCreatorRows = true;
        FSavedColors = GlobalColorList;
        ASSERT_EQ(Colors.LoadDefineFile(QsTest::ProgramDataPath(QStringLiteral("系统数据/ColorDefine.xml"))), 0);
        GlobalColorList = &Colors;
        QDir().mkpath(ProgramFolder + QStringLiteral("系统数据"));
    }
    void TearDown() override
    {
        Host.reset();
        GlobalColorList = FSavedColors;
        ProjectWindowTest::TearDown();
    }

    // The symbol pages file of the test.
    void WriteSymbols(const QString &Pages)
    {
        QFile File(SymbolPath());
        ASSERT_TRUE(File.open(QIODevice::WriteOnly | QIODevice::Truncate));
        File.write((QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?><Pages>") + Pages +
                    QStringLiteral("</Pages>"))
                       .toUtf8());
    }
    QString SymbolPath() const { return ProgramFolder + QStringLiteral("系统数据/") + kSymbolFile; }

    void Open()
    {
        Host = std::make_unique<QWidget>();
        auto *layout = new QVBoxLayout(Host.get());
        Window = new TfrmProject(Host.get());
        ASSERT_TRUE(Window->OpenFile(WriteProject(QStringLiteral("东区.qsf"))));
        Window->setMinimumHeight(450);
        layout->addWidget(Window, 3);
        auto *panels = new QHBoxLayout;
        layout->addLayout(panels, 2);
        Dock = new QDockWidget(QStringLiteral("常用字符"), Host.get());
        CharMap = new TfrmCharMap(Dock);
        Dock->setWidget(CharMap);
        panels->addWidget(Dock, 2);
        Symbols = new TfrmFormalChar(Host.get());
        panels->addWidget(Symbols, 2);
        Keys = new TfrmVirtualKeyBd(Host.get());
        panels->addWidget(Keys, 1);
        Host->resize(1500, 800);
        Host->show();
        Host->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(Host.get()));
        Main.Active = Window;
    }

    TQsCalcBookGrid *Grid() const { return Window->cvgCalcBook; }
    QLineEdit *Editor() const { return Grid()->InplaceEditor(); }
    TQsSubItem *Item(int Index) const { return Window->ShownSubSection()->Row(Index); }
    int HeadRow(const TObject *Item) const
    {
        return Grid()->DataRowToRow(Window->CalcBookView()->FirstExprRowIndex(Item));
    }
    int Col(const QString &Field) const
    {
        for (int c = 0; c < Grid()->ColCount(); ++c)
            if (Grid()->FieldOfCol(c) == Field)
                return c;
        return -1;
    }
    // A click into the expression of the first item, the caret put at its end with End.
    void ClickFirstExpression()
    {
        const QRect Rect = Grid()->CellRect(Col(QStringLiteral("ExprNotain")), HeadRow(Item(0)));
        QTest::mouseClick(Grid()->viewport(), Qt::LeftButton, {}, QPoint(Rect.left() + 4, Rect.center().y()));
        ASSERT_TRUE(Editor() && Editor()->isVisible());
        QTest::keyClick(Editor(), Qt::Key_End);
    }
    void Type(const QString &Text) { TypeChars(QApplication::focusWidget(), Text); }
    void ClickSymbol(const QString &Caption)
    {
        QToolButton *Button = Symbols->Button(Caption);
        ASSERT_NE(Button, nullptr) << Caption.toStdString();
        QTest::mouseClick(Button, Qt::LeftButton);
    }
    void ClickKey(const char *Name)
    {
        QToolButton *Button = Keys->Button(QString::fromLatin1(Name));
        ASSERT_NE(Button, nullptr) << Name;
        QTest::mouseClick(Button, Qt::LeftButton);
    }
    // A click on a cell of the character map.
    void ClickCharCell(int Row, int Column)
    {
        QTableWidget *Cells = CharMap->sgChar;
        const QRect Rect = Cells->visualRect(Cells->model()->index(Row, Column));
        ASSERT_FALSE(Rect.isEmpty());
        QTest::mouseClick(Cells->viewport(), Qt::LeftButton, {}, Rect.center());
    }
    QString Stored() const { return Item(0)->StoredCalcExpression(); }
    double Quantity() const { return Item(0)->ReadQuantity(); }
    QStringList Tabs() const
    {
        QStringList Names;
        for (int i = 0; i < CharMap->tcChar->count(); ++i)
            Names << CharMap->tcChar->tabText(i);
        return Names;
    }
    // Answers the next "新建分类" with a name and a length.
    static void AnswerNewSpec(const QString &Name, int Length)
    {
        QsTest::WhenModal([Name, Length](QWidget *Modal) {
            auto *Dialog = qobject_cast<TfrmNewSpec *>(Modal);
            ASSERT_NE(Dialog, nullptr);
            QsTest::TypeText(Dialog->edtName, Name);
            Dialog->sedLength->setValue(Length);
            QTest::mouseClick(Dialog->btnOK, Qt::LeftButton);
        });
    }
    static void AnswerInsertChar(const QString &Text)
    {
        QsTest::WhenModal([Text](QWidget *Modal) {
            auto *Dialog = qobject_cast<TfrmInsertChar *>(Modal);
            ASSERT_NE(Dialog, nullptr);
            QsTest::TypeText(Dialog->edtChar, Text);
            QTest::mouseClick(Dialog->btnOK, Qt::LeftButton);
        });
    }

    TQsColorList Colors;
    std::unique_ptr<QWidget> Host;
    TfrmProject *Window = nullptr;
    QDockWidget *Dock = nullptr;
    TfrmCharMap *CharMap = nullptr;
    TfrmFormalChar *Symbols = nullptr;
    TfrmVirtualKeyBd *Keys = nullptr;

private:
    TQsColorList *FSavedColors = nullptr;
};

TEST_F(InputPanels, CommonSymbolsGoThroughLiveEntry)
{
    Open();
    ASSERT_EQ(Stored(), QStringLiteral("2*3"));
    struct Case
    {
        const char *Typed;    // typed before the click
        const char *Caption;
        const char *After;    // typed after it
        const char *Stored;
        double Quantity;
    };
    const Case Cases[] = {
        {"*", "π", "", "2*3*3.14", 18.84},
        // The caret goes after the inserted text; Left puts it between the brackets.
        {"+", "SQRT()", "", "2*3+_SQRT()", -1},
        // Brackets go in as they are, without the pair typing adds.
        {"-", "(", "1)", "2*3-(1)", 5},
        {"*", "(", "", "2*3*(", -1},
    };
    for (const Case &C : Cases) {
        SCOPED_TRACE(C.Caption);
        Item(0)->SetPropValue(QStringLiteral("CalcExpression"), QStringLiteral("2*3"));
        Window->GetProject()->Calculate();
        Window->RefreshCalcBook(nullptr);
        ClickFirstExpression();
        Type(QString::fromUtf8(C.Typed));
        ClickSymbol(QString::fromUtf8(C.Caption));
        Type(QString::fromUtf8(C.After));
        EXPECT_EQ(Stored(), QString::fromUtf8(C.Stored));
        if (C.Quantity >= 0)
            EXPECT_NEAR(Quantity(), C.Quantity, 1e-9);
        // The editor kept the focus; the caret stands after what went in.
        EXPECT_EQ(QApplication::focusWidget(), Editor());
        EXPECT_EQ(Editor()->cursorPosition(), Editor()->text().size());
        QTest::keyClick(Editor(), Qt::Key_Escape);
    }
    // The square root's argument typed between its brackets.
    Item(0)->SetPropValue(QStringLiteral("CalcExpression"), QStringLiteral("2*3"));
    Window->GetProject()->Calculate();
    Window->RefreshCalcBook(nullptr);
    ClickFirstExpression();
    Type(QStringLiteral("+"));
    ClickSymbol(QStringLiteral("SQRT()"));
    QTest::keyClick(Editor(), Qt::Key_Left);
    Type(QStringLiteral("16"));
    EXPECT_EQ(Stored(), QStringLiteral("2*3+_SQRT(16)"));
    EXPECT_DOUBLE_EQ(Quantity(), 10);
    EXPECT_TRUE(Window->GetProject()->GetModified());
    // A cell that may not be edited (the quantity) takes nothing.
    QTest::keyClick(Editor(), Qt::Key_Escape);
    Window->GetProject()->SetModified(false);
    const QRect Rect = Grid()->CellRect(Col(QStringLiteral("Quantity")), HeadRow(Item(0)));
    QTest::mouseClick(Grid()->viewport(), Qt::LeftButton, {}, QPoint(Rect.left() + 4, Rect.center().y()));
    ClickSymbol(QStringLiteral("π"));
    EXPECT_EQ(Stored(), QStringLiteral("2*3+_SQRT(16)"));
    EXPECT_FALSE(Window->GetProject()->GetModified());
    EXPECT_EQ(Symbols->Button(QStringLiteral("√()"))->toolTip(), QStringLiteral("平方根函数"));
    EXPECT_EQ(Symbols->Button(QStringLiteral("^"))->toolTip(), QStringLiteral("幂"));
}

TEST_F(InputPanels, TheKeyboardPressesItsKeysInTheEditor)
{
    Open();
    ClickFirstExpression();
    for (const char *Name : {"btnMultiply", "btnNumFour", "btnDecimal", "btnNumFive"})
        ClickKey(Name);
    EXPECT_EQ(Stored(), QStringLiteral("2*3*4.5"));
    EXPECT_DOUBLE_EQ(Quantity(), 27);
    ClickKey("btnBack");
    ClickKey("btnBack");
    EXPECT_EQ(Stored(), QStringLiteral("2*3*4"));
    ClickKey("btnHome");
    ClickKey("btnDelete");
    EXPECT_EQ(Stored(), QStringLiteral("*3*4"));
    ClickKey("btnNumNine");
    EXPECT_EQ(Stored(), QStringLiteral("9*3*4"));
    EXPECT_DOUBLE_EQ(Quantity(), 108);
    EXPECT_EQ(QApplication::focusWidget(), Editor());

    // The codes of the buttons, and nothing for a name of no button.
    EXPECT_EQ(VirtualKeyOfButton(QStringLiteral("btnNumZero")), 96);
    EXPECT_EQ(VirtualKeyOfButton(QStringLiteral("btnPgDown")), 34);
    EXPECT_EQ(VirtualKeyOfButton(QStringLiteral("btnSpace")), 0);
    EXPECT_EQ(PressedKeyOf(0).Key, 0);

    // Without a project window in front nothing is sent.
    Main.Active = nullptr;
    ClickKey("btnNumOne");
    EXPECT_EQ(Stored(), QStringLiteral("9*3*4"));
}

TEST_F(InputPanels, TheCharacterMapShowsPagesByTheirLength)
{
    WriteSymbols(QStringLiteral("<CharPage Name=\"单\" Length=\"1\"><CharVal>α</CharVal></CharPage>"
                                "<CharPage Name=\"三\" Length=\"3\"><CharVal>m²</CharVal><CharVal>m³</CharVal></CharPage>"
                                "<CharPage Name=\"零\" Length=\"0\"/>"
                                "<CharPage Name=\"十二\" Length=\"12\"/>"
                                "<CharPage Name=\"字\" Length=\"abc\"/>"));
    Open();
    ASSERT_TRUE(CharMap->DocumentLoaded());
    EXPECT_EQ(Tabs(), QStringList({"单", "三", "零", "十二", "字"}));
    struct Case
    {
        int Tab;
        int Columns;
        int Width;
    };
    // Lengths outside 1 to 9 (and a text) are taken as the nearest of them.
    for (const Case &C : {Case{0, 22, 20}, Case{1, 7, 60}, Case{2, 22, 20}, Case{3, 2, 180}, Case{4, 22, 20}}) {
        SCOPED_TRACE(C.Tab);
        QTest::mouseClick(CharMap->tcChar, Qt::LeftButton, {}, CharMap->tcChar->tabRect(C.Tab).center());
        ASSERT_EQ(CharMap->tcChar->currentIndex(), C.Tab);
        EXPECT_EQ(CharMap->sgChar->columnCount(), C.Columns);
        EXPECT_EQ(CharMap->sgChar->columnWidth(0), C.Width);
        EXPECT_EQ(CharMap->sgChar->rowCount(), 10);
    }
    QTest::mouseClick(CharMap->tcChar, Qt::LeftButton, {}, CharMap->tcChar->tabRect(1).center());
    EXPECT_EQ(CharMap->sgChar->item(0, 1)->text(), QStringLiteral("m³"));

    // An entry shows large over its cell and may be deleted; an empty cell hides it.
    EXPECT_FALSE(CharMap->tbDelete->isEnabled());
    ClickCharCell(0, 1);
    EXPECT_TRUE(CharMap->stextChar->isVisible());
    EXPECT_EQ(CharMap->stextChar->text(), QStringLiteral("m³"));
    EXPECT_TRUE(CharMap->tbDelete->isEnabled());
    ClickCharCell(0, 2);
    EXPECT_FALSE(CharMap->stextChar->isVisible());
    EXPECT_FALSE(CharMap->tbDelete->isEnabled());

    // "插入(I)" on the empty cell puts nothing in.
    ClickFirstExpression();
    QTest::mouseClick(CharMap->cmdInsert, Qt::LeftButton);
    EXPECT_EQ(Stored(), QStringLiteral("2*3"));
    EXPECT_FALSE(Window->GetProject()->GetModified());
}

// A page whose attribute name and a symbol in CDATA GBK cannot hold: one symbol deleted and
// "保存" pressed, the file is written so that it reads back whole, and shows again.
TEST_F(InputPanels, SymbolsGbkCannotHoldOutsideTextsSurviveASave)
{
    WriteSymbols(QStringLiteral("<CharPage Name=\"符\" Length=\"2\" 기호=\"가\"><CharVal>α</CharVal>"
                                "<CharVal><![CDATA[😀]]></CharVal><CharVal>β</CharVal></CharPage>"));
    Open();
    ASSERT_TRUE(CharMap->DocumentLoaded());
    ASSERT_EQ(CharMap->PageEntries(), QStringList({"α", "😀", "β"}));
    ClickCharCell(0, 0);
    Messages.Answer({mrYes});
    QTest::mouseClick(CharMap->tbDelete, Qt::LeftButton);
    QTest::mouseClick(CharMap->cmdOK, Qt::LeftButton);
    EXPECT_EQ(Messages.Texts(), QStringList({"是否删除当前选择的字符？"}));
    QFile File(SymbolPath());
    ASSERT_TRUE(File.open(QIODevice::ReadOnly));
    EXPECT_TRUE(File.readAll().startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"));
    Messages.Clear();
    Dock->close();
    Dock->show();
    EXPECT_TRUE(Messages.Texts().isEmpty()) << Messages.Texts().join('|').toStdString();
    EXPECT_EQ(Tabs(), QStringList({"符"}));
    EXPECT_EQ(CharMap->PageEntries(), QStringList({"😀", "β"}));
    QDomDocument Saved;
    QString Error;
    ASSERT_TRUE(LoadSettingsDocument(SymbolPath(), Saved, Error)) << Error.toStdString();
    EXPECT_EQ(Saved.documentElement().firstChildElement().attribute(QStringLiteral("기호")), QStringLiteral("가"));
}

TEST_F(InputPanels, AMissingOrDamagedSymbolFileIsNoFailure)
{
    // Missing: an empty document, pages may be added and saved.
    Open();
    EXPECT_TRUE(CharMap->DocumentLoaded());
    EXPECT_EQ(CharMap->tcChar->count(), 0);
    EXPECT_FALSE(CharMap->tbInsert->isEnabled());
    EXPECT_TRUE(Messages.Texts().isEmpty());
    AnswerNewSpec(QStringLiteral("符号"), 2);
    QTest::mouseClick(CharMap->tbNewSpec, Qt::LeftButton);
    EXPECT_EQ(Tabs(), QStringList({"符号"}));
    QTest::mouseClick(CharMap->cmdOK, Qt::LeftButton);
    QDomDocument Saved;
    QString Error;
    ASSERT_TRUE(LoadSettingsDocument(SymbolPath(), Saved, Error)) << Error.toStdString();
    EXPECT_EQ(Saved.documentElement().firstChildElement(QStringLiteral("CharPage")).attribute(QStringLiteral("Length")),
              QStringLiteral("2"));

    // Damaged: said so, shown empty, and nothing can write over the file. A processing
    // instruction whose target ends in a character no name may hold is read by the parser
    // but cannot be written back so that it reads again: such a file is damaged too, so
    // that no panel opens that could never save.
    const QByteArray Pages("<Pages><CharPage Name=\"a\" Length=\"1\"><CharVal>α</CharVal></CharPage></Pages>");
    for (const QByteArray &Damaged :
         {QByteArray("<?xml version=\"1.0\"?><Pages><CharPage Name=\"a\" Length=\"1\">"),
          "<?xml version=\"1.0\"?><?x\x01?>" + Pages, "<?xml version=\"1.0\"?>\n" + Pages + "<?x\x01?>",
          QByteArray("<?xml version=\"1.0\"?><Pages><?x\x01?><CharPage Name=\"a\" Length=\"1\"/></Pages>")}) {
        SCOPED_TRACE(Damaged.toStdString());
        Dock->close();
        {
            QFile File(SymbolPath());
            ASSERT_TRUE(File.open(QIODevice::WriteOnly | QIODevice::Truncate));
            File.write(Damaged);
        }
        Messages.Clear();
        Dock->show();
        ASSERT_EQ(Messages.Texts().size(), 1);
        EXPECT_TRUE(Messages.Texts().at(0).startsWith(QStringLiteral("常用字符文件无法读取"))) << Messages.Texts().at(0).toStdString();
        EXPECT_EQ(CharMap->tcChar->count(), 0);
        EXPECT_FALSE(CharMap->tbNewSpec->isEnabled());
        EXPECT_FALSE(CharMap->cmdOK->isEnabled());
        QFile File(SymbolPath());
        ASSERT_TRUE(File.open(QIODevice::ReadOnly));
        EXPECT_EQ(File.readAll(), Damaged);
    }
    // An instruction the parser writes back as it read it is no damage: the file loads and saves.
    Dock->close();
    WriteSymbols(QStringLiteral("<?keep this?><CharPage Name=\"a\" Length=\"1\"><CharVal>α</CharVal></CharPage>"));
    Messages.Clear();
    Dock->show();
    EXPECT_TRUE(Messages.Texts().isEmpty()) << Messages.Texts().join('|').toStdString();
    EXPECT_EQ(Tabs(), QStringList({"a"}));
}

TEST_F(InputPanels, AnEntryGoesInThroughLiveEntry)
{
    WriteSymbols(QStringLiteral("<CharPage Name=\"加\" Length=\"2\"><CharVal>+5</CharVal><CharVal>*2</CharVal>"
                                "<CharVal>长度</CharVal></CharPage>"));
    Open();
    ClickFirstExpression();
    // "插入(I)".
    ClickCharCell(0, 0);
    QTest::mouseClick(CharMap->cmdInsert, Qt::LeftButton);
    EXPECT_EQ(Stored(), QStringLiteral("2*3+5"));
    EXPECT_DOUBLE_EQ(Quantity(), 11);
    EXPECT_EQ(QApplication::focusWidget(), Editor());
    EXPECT_EQ(Editor()->cursorPosition(), Editor()->text().size());
    EXPECT_EQ(CharMap->TargetGrid(), Grid());
    // Enter in the cells.
    ClickCharCell(0, 1);
    QTest::keyClick(CharMap->sgChar, Qt::Key_Return);
    EXPECT_EQ(Stored(), QStringLiteral("2*3+5*2"));
    EXPECT_DOUBLE_EQ(Quantity(), 16);
    // A click on the preview; a double click puts the entry in once.
    ClickFirstExpression();
    QTest::keyClick(Editor(), Qt::Key_Home);
    ClickCharCell(0, 0);
    ASSERT_TRUE(CharMap->stextChar->isVisible());
    QTest::mouseDClick(CharMap->stextChar, Qt::LeftButton);
    EXPECT_EQ(Stored(), QStringLiteral("+52*3+5*2"));
    // The editor, hidden by the click into the panel, came back with its caret.
    EXPECT_EQ(Editor()->cursorPosition(), 2);
    EXPECT_DOUBLE_EQ(Quantity(), 166);
}

TEST_F(InputPanels, TheTargetGridGoneDoesNoHarm)
{
    WriteSymbols(QStringLiteral("<CharPage Name=\"加\" Length=\"2\"><CharVal>+1</CharVal></CharPage>"));
    Open();
    ClickFirstExpression();
    ClickCharCell(0, 0);
    QTest::mouseClick(CharMap->cmdInsert, Qt::LeftButton);
    ASSERT_EQ(Stored(), QStringLiteral("2*3+1"));
    ASSERT_EQ(CharMap->TargetGrid(), Grid());

    // The window closes while the panel holds its grid; another one comes in front whose
    // grids have not had the focus.
    delete Window;
    Window = nullptr;
    EXPECT_EQ(CharMap->TargetGrid(), nullptr);
    auto *Other = new TfrmProject(Host.get());
    ASSERT_TRUE(Other->OpenFile(WriteProject(QStringLiteral("西区.qsf"))));
    static_cast<QBoxLayout *>(Host->layout())->insertWidget(0, Other);
    Main.Active = Other;
    ClickCharCell(0, 0);
    QTest::mouseClick(CharMap->cmdInsert, Qt::LeftButton);
    QTest::keyClick(CharMap->sgChar, Qt::Key_Return);
    EXPECT_EQ(Other->ShownSubSection()->Row(0)->StoredCalcExpression(), QStringLiteral("2*3"));
    EXPECT_FALSE(Other->GetProject()->GetModified());
    Main.Active = nullptr;
    QTest::mouseClick(CharMap->cmdInsert, Qt::LeftButton);
    ClickSymbol(QStringLiteral("π"));
    ClickKey("btnNumOne");
}

TEST_F(InputPanels, PagesAndEntriesAreEditedAndSavedOnlyOnSave)
{
    WriteSymbols(QStringLiteral("<CharPage Name=\"Alpha\" Length=\"1\"><CharVal>α</CharVal><CharVal>β</CharVal></CharPage>"
                                "<CharPage Name=\"单位\" Length=\"2\"><CharVal>m²</CharVal></CharPage>"));
    const QByteArray Before = [&] {
        QFile File(SymbolPath());
        return File.open(QIODevice::ReadOnly) ? File.readAll() : QByteArray();
    }();
    Open();

    // A new page goes before the current one and is shown.
    QTest::mouseClick(CharMap->tcChar, Qt::LeftButton, {}, CharMap->tcChar->tabRect(1).center());
    AnswerNewSpec(QStringLiteral("  钢筋 "), 3);
    QTest::mouseClick(CharMap->tbNewSpec, Qt::LeftButton);
    EXPECT_EQ(Tabs(), QStringList({"Alpha", "钢筋", "单位"}));
    EXPECT_EQ(CharMap->tcChar->currentIndex(), 1);
    EXPECT_EQ(CharMap->sgChar->columnCount(), 7);
    // A name that differs only in letter case is refused.
    AnswerNewSpec(QStringLiteral("ALPHA"), 1);
    QTest::mouseClick(CharMap->tbNewSpec, Qt::LeftButton);
    EXPECT_EQ(Messages.Texts(), QStringList({"已经存在相同的类别名称！"}));
    EXPECT_EQ(CharMap->PageCount(), 3);
    // An empty name keeps the dialog open with its message; Cancel then adds nothing.
    Messages.Clear();
    QsTest::WhenModal([](QWidget *Modal) {
        auto *Dialog = qobject_cast<TfrmNewSpec *>(Modal);
        ASSERT_NE(Dialog, nullptr);
        QsTest::TypeText(Dialog->edtName, QStringLiteral("   "));
        QTest::mouseClick(Dialog->btnOK, Qt::LeftButton);
        EXPECT_TRUE(Dialog->isVisible());
        QTest::mouseClick(Dialog->btnCancel, Qt::LeftButton);
    });
    QTest::mouseClick(CharMap->tbNewSpec, Qt::LeftButton);
    EXPECT_EQ(Messages.Texts(), QStringList({"请填入新建类别名称！"}));
    EXPECT_EQ(CharMap->PageCount(), 3);

    // Entries: too long, a duplicate (exact comparison), before the selected one, at the end.
    QTest::mouseClick(CharMap->tcChar, Qt::LeftButton, {}, CharMap->tcChar->tabRect(0).center());
    Messages.Clear();
    struct Case
    {
        const char *Text;
        int SelectColumn;    // the cell clicked first; -1 for none
        const char *Message;
        QStringList Entries;
    };
    const Case Cases[] = {
        {"γδ", -1, "插入的字符超出本分类的长度限制！", {"α", "β"}},
        {"β", -1, "本分类中已经包含该字符！", {"α", "β"}},
        {"Β", 1, "", {"α", "Β", "β"}},
        {"γ", 5, "", {"α", "Β", "β", "γ"}},
    };
    for (const Case &C : Cases) {
        SCOPED_TRACE(C.Text);
        if (C.SelectColumn >= 0)
            ClickCharCell(0, C.SelectColumn);
        AnswerInsertChar(QString::fromUtf8(C.Text));
        QTest::mouseClick(CharMap->tbInsert, Qt::LeftButton);
        EXPECT_EQ(Messages.Texts(), C.Message[0] ? QStringList({QString::fromUtf8(C.Message)}) : QStringList());
        EXPECT_EQ(CharMap->PageEntries(), C.Entries);
        Messages.Clear();
    }
    // Deleting the selected entry asks; the entry after it moves into the cell.
    ClickCharCell(0, 1);
    Messages.Answer({mrYes});
    QTest::mouseClick(CharMap->tbDelete, Qt::LeftButton);
    EXPECT_EQ(Messages.Texts(), QStringList({"是否删除当前选择的字符？"}));
    EXPECT_EQ(CharMap->PageEntries(), QStringList({"α", "β", "γ"}));
    EXPECT_TRUE(CharMap->tbDelete->isEnabled());
    // The last one: its cell is empty after it.
    ClickCharCell(0, 2);
    Messages.Answer({mrYes});
    QTest::mouseClick(CharMap->tbDelete, Qt::LeftButton);
    EXPECT_EQ(CharMap->PageEntries(), QStringList({"α", "β"}));
    EXPECT_FALSE(CharMap->tbDelete->isEnabled());

    // Closing the panel without "保存" drops it all; a dock hidden to be tabbed does not.
    Dock->hide();
    Dock->show();
    EXPECT_EQ(CharMap->PageCount(), 3);
    Dock->close();
    EXPECT_FALSE(CharMap->DocumentLoaded());
    Dock->show();
    EXPECT_EQ(Tabs(), QStringList({"Alpha", "单位"}));
    QFile File(SymbolPath());
    ASSERT_TRUE(File.open(QIODevice::ReadOnly));
    EXPECT_EQ(File.readAll(), Before);
    File.close();

    // Deleting the last page selects the one before it; "保存" writes the document, which
    // the next showing reads.
    Messages.Clear();
    QTest::mouseClick(CharMap->tcChar, Qt::LeftButton, {}, CharMap->tcChar->tabRect(1).center());
    Messages.Answer({mrNo, mrYes});
    QTest::mouseClick(CharMap->tbDelSpec, Qt::LeftButton);
    EXPECT_EQ(CharMap->PageCount(), 2);
    QTest::mouseClick(CharMap->tbDelSpec, Qt::LeftButton);
    EXPECT_EQ(Messages.Texts(), QStringList({"是否删除当前的字符分类？", "是否删除当前的字符分类？"}));
    EXPECT_EQ(Tabs(), QStringList({"Alpha"}));
    EXPECT_EQ(CharMap->tcChar->currentIndex(), 0);
    AnswerInsertChar(QStringLiteral("ω"));
    QTest::mouseClick(CharMap->tbInsert, Qt::LeftButton);
    QTest::mouseClick(CharMap->cmdOK, Qt::LeftButton);
    EXPECT_FALSE(CharMap->DocumentModified());
    Dock->close();
    Dock->show();
    EXPECT_EQ(Tabs(), QStringList({"Alpha"}));
    EXPECT_EQ(CharMap->PageEntries(), QStringList({"α", "β", "ω"}));
    // The file keeps its own document element.
    QDomDocument Saved;
    QString Error;
    ASSERT_TRUE(LoadSettingsDocument(SymbolPath(), Saved, Error));
    EXPECT_EQ(Saved.documentElement().tagName(), QStringLiteral("Pages"));
}

TEST_F(InputPanels, TheShippedSymbolPagesFitTheirLengths)
{
    QDomDocument Shipped;
    QString Error;
    ASSERT_TRUE(LoadSettingsDocument(QsTest::ProgramDataPath(QStringLiteral("系统数据/") + kSymbolFile), Shipped, Error))
        << Error.toStdString();
    QStringList Names;
    for (QDomElement Page = Shipped.documentElement().firstChildElement(QStringLiteral("CharPage")); !Page.isNull();
         Page = Page.nextSiblingElement(QStringLiteral("CharPage"))) {
        const QString Name = Page.attribute(QStringLiteral("Name"));
        EXPECT_FALSE(Names.contains(Name, Qt::CaseInsensitive)) << Name.toStdString();
        Names << Name;
        bool Ok = false;
        const int Length = Page.attribute(QStringLiteral("Length")).toInt(&Ok);
        EXPECT_TRUE(Ok && Length >= 1 && Length <= 9) << Name.toStdString();
        for (QDomElement Entry = Page.firstChildElement(QStringLiteral("CharVal")); !Entry.isNull();
             Entry = Entry.nextSiblingElement(QStringLiteral("CharVal")))
            EXPECT_LE(Entry.text().size(), Length) << Entry.text().toStdString();
    }
    EXPECT_GE(Names.size(), 3);
}

} // namespace
