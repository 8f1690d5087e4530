// The users' grid layouts: saving a grid's columns into the layout document, applying a
// document to a grid, and the layout file.

#include "CorvexGrid.h"
#include "unCorvexGridLayout.h"
#include "unMessageService.h"
#include "unQsXmlDocFile.h"

#include <QFile>
#include <QTemporaryDir>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>

// Two forms of the program's own, so that their class names key the layouts.
class TfrmLayoutProbe : public QWidget
{
    Q_OBJECT
};

// Differs from the other form in its class name alone, so a grid called cvgTest gets the key
// TfrmOtherProbe.cvgTest here and TfrmLayoutProbe.cvgTest there. Each form needs its own Q_OBJECT:
// without it the meta-object would give the class name of the base, QWidget.
class TfrmOtherProbe : public QWidget
{
    Q_OBJECT
};

namespace {

// A grid named Name on a panel of Form, with columns of the given field names, 50 wide and
// 10 more per place.
TCorvexGrid *AddGrid(QWidget *Form, const QString &Name, const QStringList &FieldNames)
{
    // The grid sits one level below the form, so a key made from its direct parent would start
    // with QWidget and fail the key test. The parents own panel and grid: both are freed with
    // Form, and a test may also delete the grid earlier.
    auto *panel = new QWidget(Form);
    auto *grid = new TCorvexGrid(panel);
    grid->setObjectName(Name);
    // Each column gets a width of its own, so a width that lands on the wrong column shows up.
    // Five columns get 50, 60, 70, 80 and 90.
    int width = 50;
    for (const QString &fieldName : FieldNames) {
        TCorvexColumn *column = grid->Columns()->Add();
        column->SetFieldName(fieldName);
        column->SetWidth(width);
        width += 10;
    }
    return grid;
}

// Lists the field names by present position. A field name borne by two columns appears twice, so
// the result can be compared with an expected list as a whole.
QStringList Order(const TCorvexGrid *Grid)
{
    QStringList names;
    for (int i = 0; i < Grid->Columns()->Count(); ++i)
        names << Grid->Columns()->GetColumn(i)->FieldName();
    return names;
}

// The column still belongs to the grid. Callers use the result without a null check, so FieldName
// must be one the grid was built with.
TCorvexColumn *Col(const TCorvexGrid *Grid, const QString &FieldName)
{
    return FindColumnByFieldName(*Grid->Columns(), FieldName);
}

// A layout document for TfrmLayoutProbe.cvgTest with the given "Columns" children.
QDomDocument LayoutDoc(const QString &ColumnsXml, const QString &GridAttrs = QString())
{
    QDomDocument doc;
    // The placeholders run against the parameter order: %1 takes GridAttrs and %2 takes
    // ColumnsXml. Both go in through a single arg() call, so a percent sign followed by a digit
    // inside either text is not taken for a further placeholder.
    const QString text = QStringLiteral("<USERGRIDDEFINE><TfrmLayoutProbe.cvgTest %1><Columns>%2</Columns>"
                                        "</TfrmLayoutProbe.cvgTest></USERGRIDDEFINE>")
                             .arg(GridAttrs, ColumnsXml);
    // EXPECT rather than ASSERT, because the ASSERT macros return without a value and this
    // function must return a document. Malformed test XML is reported here, and the test then goes
    // on with what it got.
    EXPECT_TRUE(doc.setContent(text));
    return doc;
}

// A file that cannot be opened gives an empty array, which fails a comparison with non-empty
// bytes. The file is opened without text translation, so line ends are compared exactly as they
// were written.
QByteArray ReadAll(const QString &FileName)
{
    QFile file(FileName);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// googletest builds a new fixture for each test, so neither grids nor collected messages carry
// over from one test to the next.
class GridLayoutTest : public ::testing::Test
{
protected:
    // Every call adds another grid to the same form. The table tests reuse the default name and so
    // delete each grid before the next row, which keeps one grid per key on the form.
    TCorvexGrid *NewGrid(const QStringList &FieldNames, const QString &Name = QStringLiteral("cvgTest"))
    {
        return AddGrid(&Form, Name, FieldNames);
    }

    // Owns, through their panels, the grids that NewGrid makes, so tests need not free them.
    TfrmLayoutProbe Form;
    // Collects what the layout code reports to the user. Tests count the entries in Shown() to
    // prove that a step stayed silent or gave exactly one message.
    TScriptedMessageService Messages;
};

// With the widths from AddGrid, A is designed 50 wide, B 60 and C 70. Later expectations rest on
// these numbers.
const QStringList ABC = {QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")};
// Split at the commas, this gives five columns with the designed widths 序号 50, 编号 60, 名称 70, 工程量
// 80 and 单位 90.
const QString CalcBookFields = QStringLiteral("序号,编号,名称,工程量,单位");

TEST_F(GridLayoutTest, TheKeyIsTheOwningFormsClassAndTheGridsName)
{
    EXPECT_EQ(GridLayoutKey(NewGrid(ABC, QStringLiteral("cvgCalcBook"))), QStringLiteral("TfrmLayoutProbe.cvgCalcBook"));
    // Without a name, or with one no element may bear, the grid has no layout of its own.
    EXPECT_EQ(GridLayoutKey(NewGrid(ABC, QString())), QString());
    EXPECT_EQ(GridLayoutKey(NewGrid(ABC, QStringLiteral("a b"))), QString());
    // This grid has a usable name but no parent, so the empty key can come only from the missing
    // form.
    TCorvexGrid orphan;
    orphan.setObjectName(QStringLiteral("cvgAlone"));
    EXPECT_EQ(GridLayoutKey(&orphan), QString());
    QDomDocument doc;
    // A refused save must leave the document alone. The document starts empty, and not even a root
    // element may be created before the key is found to be missing.
    EXPECT_EQ(SaveGridLayout(&orphan, doc), -1);
    EXPECT_TRUE(doc.documentElement().isNull());
}

TEST_F(GridLayoutTest, ASavedLayoutAppliesToAnotherGrid)
{
    TCorvexGrid *source = NewGrid(CalcBookFields.split(u','));
    // The order becomes 工程量, 序号, 编号, 名称, 单位. The designed widths travel with their columns, so the
    // first column is now 80 wide.
    source->Columns()->Move(3, 0);                  // 工程量 first
    Col(source, QStringLiteral("名称"))->SetWidth(240);
    Col(source, QStringLiteral("单位"))->SetVisible(false);
    source->SetMouseDownEnterEditorMode(true);

    QDomDocument doc;
    ASSERT_EQ(SaveGridLayout(source, doc), 0);
    const QDomElement gridNode = doc.documentElement().firstChildElement();
    EXPECT_EQ(doc.documentElement().tagName(), QStringLiteral("USERGRIDDEFINE"));
    EXPECT_EQ(gridNode.tagName(), QStringLiteral("TfrmLayoutProbe.cvgTest"));
    EXPECT_EQ(gridNode.attribute(QStringLiteral("MouseDownEnterEditorMode")), QStringLiteral("T"));
    // 单位 was last and the move did not touch its place, so the last Column element is the hidden
    // one.
    const QDomElement hidden = gridNode.firstChildElement(QStringLiteral("Columns")).lastChildElement();
    EXPECT_EQ(hidden.tagName(), QStringLiteral("Column"));
    EXPECT_EQ(hidden.attribute(QStringLiteral("FieldName")), QStringLiteral("单位"));
    // A hidden column is written with the width -1 instead of its stored 90. On loading, -1 means
    // that the width is left as it is.
    EXPECT_EQ(hidden.attribute(QStringLiteral("Width")), QStringLiteral("-1"));
    EXPECT_EQ(hidden.attribute(QStringLiteral("Visible")), QStringLiteral("F"));

    // The same grid on a new form, as designed.
    TfrmLayoutProbe form;
    // The form's class and the grid's name match those of the source, so both grids have the same
    // key. The columns start in the designed order and widths, so what differs from the design
    // afterwards came from the document.
    TCorvexGrid *target = AddGrid(&form, QStringLiteral("cvgTest"), CalcBookFields.split(u','));
    ASSERT_EQ(LoadGridLayout(target, doc), 0);
    EXPECT_EQ(Order(target), Order(source));
    for (int i = 0; i < source->Columns()->Count(); ++i) {
        const TCorvexColumn *expected = source->Columns()->GetColumn(i);
        const TCorvexColumn *got = target->Columns()->GetColumn(i);
        EXPECT_EQ(got->Width(), expected->Width()) << got->FieldName().toStdString();
        EXPECT_EQ(got->Visible(), expected->Visible()) << got->FieldName().toStdString();
    }
    EXPECT_TRUE(target->MouseDownEnterEditorMode());
    // The hidden column keeps the width it was designed with: the file holds none for it.
    EXPECT_EQ(Col(target, QStringLiteral("单位"))->StoredWidth(), 90);
    // The grid itself follows its columns.
    EXPECT_EQ(target->GetColWidths(3), 240);
    // Grid index 0 now shows 工程量 with its designed 80, and index 3 above shows 名称 with the changed
    // 240. Updating the column objects alone, without the grid's own widths, would fail here.
    EXPECT_EQ(target->GetColWidths(0), 80);
}

TEST_F(GridLayoutTest, LayoutsOfTwoGridsInOneDocumentStayApart)
{
    TCorvexGrid *first = NewGrid(ABC);
    TfrmOtherProbe otherForm;
    TCorvexGrid *second = AddGrid(&otherForm, QStringLiteral("cvgTest"), ABC);   // same name, other form
    TCorvexGrid *third = NewGrid(ABC, QStringLiteral("cvgSummary"));                // same form, other name
    // Each grid gets a state of its own: first becomes C, A, B, second becomes B, C, A, and third
    // keeps its order but changes its flag. A mix-up between keys therefore shows in at least one
    // check below.
    first->Columns()->Move(2, 0);
    second->Columns()->Move(0, 2);
    third->SetMouseDownEnterEditorMode(true);

    QDomDocument doc;
    for (TCorvexGrid *grid : {first, second, third})
        ASSERT_EQ(SaveGridLayout(grid, doc), 0);
    // Saving a grid again replaces its own list and nothing else.
    Col(first, QStringLiteral("A"))->SetWidth(77);
    ASSERT_EQ(SaveGridLayout(first, doc), 0);

    const QDomElement root = doc.documentElement();
    // The fourth save must replace the element of the first grid. Appending would leave four
    // children here, and adding to the old list would give six Column elements or two Columns
    // below.
    EXPECT_EQ(root.childNodes().count(), 3);
    const QDomElement firstNode = root.firstChildElement(QStringLiteral("TfrmLayoutProbe.cvgTest"));
    EXPECT_EQ(firstNode.elementsByTagName(QStringLiteral("Column")).count(), 3);
    EXPECT_EQ(firstNode.elementsByTagName(QStringLiteral("Columns")).count(), 1);

    struct Row { const char *name; QWidget *form; QString gridName; QStringList order; bool mouseDown; };
    // New forms of the same classes, holding grids that were never moved, so the expected orders
    // can come only from the document.
    TfrmLayoutProbe freshForm;
    TfrmOtherProbe freshOther;
    const Row rows[] = {
        {"first", &freshForm, QStringLiteral("cvgTest"), {"C", "A", "B"}, false},
        {"second", &freshOther, QStringLiteral("cvgTest"), {"B", "C", "A"}, false},
        {"third", &freshForm, QStringLiteral("cvgSummary"), ABC, true},
    };
    for (const Row &row : rows) {
        TCorvexGrid *grid = AddGrid(row.form, row.gridName, ABC);
        EXPECT_EQ(LoadGridLayout(grid, doc), 0) << row.name;
        EXPECT_EQ(Order(grid), row.order) << row.name;
        EXPECT_EQ(grid->MouseDownEnterEditorMode(), row.mouseDown) << row.name;
    }
    // The form now holds two grids with the key TfrmLayoutProbe.cvgTest, and both read the same
    // element. The width 77 in place of the designed 50 shows that the second save of the first
    // grid reached the document.
    TCorvexGrid *again = AddGrid(&freshForm, QStringLiteral("cvgTest"), ABC);
    LoadGridLayout(again, doc);
    EXPECT_EQ(Col(again, QStringLiteral("A"))->Width(), 77);
}

TEST_F(GridLayoutTest, ColumnOrderFromTheLayout)
{
    struct Row { const char *name; QStringList grid; QString columns; QStringList order; };
    // Puts the name into the attribute as it stands, without escaping, so it suits only plain
    // ASCII names free of markup characters.
    auto col = [](const char *fieldName) { return QStringLiteral("<Column FieldName=\"%1\"/>").arg(QLatin1String(fieldName)); };
    // Listed names are placed first, in the order of the list, and the columns left over follow in
    // grid order. For A, B, C, D, E with C, A, E listed, the result is C, A, E and then B, D. An
    // entry uses up the column it finds: in C, C, B the second C has no column left and is
    // skipped, which gives C, B, A.
    const Row rows[] = {
        {"unknown names are skipped", ABC, col("B") + col("X") + col("A"), {"B", "A", "C"}},
        {"named columns first, the others after them in their order", {"A", "B", "C", "D"}, col("D") + col("A"),
         {"D", "A", "B", "C"}},
        {"one named column", {"A", "B", "C", "D"}, col("C"), {"C", "A", "B", "D"}},
        {"several left out", {"A", "B", "C", "D", "E"}, col("C") + col("A") + col("E"), {"C", "A", "E", "B", "D"}},
        {"a column added after saving follows the saved ones", {"A", "N", "B", "C"}, col("C") + col("B") + col("A"),
         {"C", "B", "A", "N"}},
        {"names match case-sensitively", ABC, col("c") + col("B"), {"B", "A", "C"}},
        {"a repeated name takes the next column of that name", {"A", "B", "A"}, col("B") + col("A") + col("A"),
         {"B", "A", "A"}},
        {"a repeated name without a second column is skipped", ABC, col("C") + col("C") + col("B"), {"C", "B", "A"}},
        {"entries without a field name are skipped", ABC, QStringLiteral("<Column/>") + col("C") + col("A"), {"C", "A", "B"}},
        {"any element name is read", ABC, QStringLiteral("<Col FieldName=\"C\"/><x FieldName=\"A\"/>"),
         {"C", "A", "B"}},
    };
    for (const Row &row : rows) {
        TCorvexGrid *grid = NewGrid(row.grid);
        EXPECT_EQ(LoadGridLayout(grid, LayoutDoc(row.columns)), 0) << row.name;
        EXPECT_EQ(Order(grid), row.order) << row.name;
        // Entries that match no column must not create one, and columns that the layout leaves out
        // must not be dropped, so the count stays that of the designed grid.
        EXPECT_EQ(grid->ColCount(), row.grid.size()) << row.name;
        delete grid;
    }
}

TEST_F(GridLayoutTest, WidthsAreClampedAndBadOnesIgnored)
{
    struct Row { const char *name; QString attrs; int width; bool visible; };
    // Column B is designed 60 wide, so an expected 60 means that the Width attribute had no
    // effect. -1 is a marker and is not clamped, while 0 and -300 rise to the minimum and 999999
    // drops to the maximum. 99999999999 is above 2147483647, the largest 32-bit int, and counts as
    // unreadable rather than as huge. A bad width does not stop Visible from being read.
    const Row rows[] = {
        {"a width", QStringLiteral("Width=\"120\""), 120, true},
        {"-1 keeps the width", QStringLiteral("Width=\"-1\" Visible=\"T\""), 60, true},
        {"zero", QStringLiteral("Width=\"0\""), GridLayoutMinWidth, true},
        {"negative", QStringLiteral("Width=\"-300\""), GridLayoutMinWidth, true},
        {"huge", QStringLiteral("Width=\"999999\""), GridLayoutMaxWidth, true},
        {"beyond 32 bits", QStringLiteral("Width=\"99999999999\""), 60, true},
        {"no number, still hidden", QStringLiteral("Width=\"wide\" Visible=\"F\""), 60, false},
        {"hidden with a width", QStringLiteral("Width=\"130\" Visible=\"no\""), 130, false},
    };
    for (const Row &row : rows) {
        TCorvexGrid *grid = NewGrid(ABC);
        // Only the entry for B carries the attributes under test. A is listed after it, so a
        // loaded list gives B, A, C, which differs from the designed order.
        const QDomDocument doc = LayoutDoc(QStringLiteral("<Column FieldName=\"B\" %1/><Column FieldName=\"A\"/>").arg(row.attrs));
        ASSERT_EQ(LoadGridLayout(grid, doc), 0) << row.name;
        const TCorvexColumn *b = Col(grid, QStringLiteral("B"));
        EXPECT_EQ(Order(grid), (QStringList{"B", "A", "C"})) << row.name;   // moved whatever its width
        // The stored width is checked because two rows hide the column, and the width behind the
        // hidden state must be right as well.
        EXPECT_EQ(b->StoredWidth(), row.width) << row.name;
        EXPECT_EQ(b->Visible(), row.visible) << row.name;
        delete grid;
    }
}

TEST_F(GridLayoutTest, TheSingleClickEditorFlag)
{
    struct Row { const char *name; QString attrs; bool before; bool after; };
    // In the first two rows the grid starts with the opposite of the expected value, so doing
    // nothing would fail. An absent attribute is tried from both states, so applying a default of
    // either kind would fail too.
    const Row rows[] = {
        {"yes", QStringLiteral("MouseDownEnterEditorMode=\"yes\""), false, true},
        {"F", QStringLiteral("MouseDownEnterEditorMode=\"F\""), true, false},
        {"absent keeps true", QString(), true, true},
        {"absent keeps false", QString(), false, false},
    };
    for (const Row &row : rows) {
        TCorvexGrid *grid = NewGrid(ABC);
        grid->SetMouseDownEnterEditorMode(row.before);
        // The column list is empty, which leaves the attribute as the only thing this layout can
        // change.
        LoadGridLayout(grid, LayoutDoc(QString(), row.attrs));
        EXPECT_EQ(grid->MouseDownEnterEditorMode(), row.after) << row.name;
        delete grid;
    }
}

TEST_F(GridLayoutTest, DocumentsWithoutThisGridChangeNothing)
{
    TCorvexGrid *grid = NewGrid(ABC);
    // The flag starts as true because the document for cvgOther carries F. Reading that grid's
    // element by mistake would switch it off.
    grid->SetMouseDownEnterEditorMode(true);
    struct Row { const char *name; QString text; int result; };
    // The results tell two cases apart: -1 for a document without a root element, and 0 for one
    // that has a root but nothing to apply to this grid.
    const Row rows[] = {
        {"no document element", QString(), -1},
        {"another grid", QStringLiteral("<USERGRIDDEFINE><TfrmLayoutProbe.cvgOther MouseDownEnterEditorMode=\"F\">"
                                        "<Columns><Column FieldName=\"C\"/></Columns></TfrmLayoutProbe.cvgOther>"
                                        "</USERGRIDDEFINE>"),
         0},
        {"no Columns", QStringLiteral("<USERGRIDDEFINE><TfrmLayoutProbe.cvgTest/></USERGRIDDEFINE>"), 0},
    };
    for (const Row &row : rows) {
        QDomDocument doc;
        // The row without text skips the parsing, so its document stays without a document
        // element.
        if (!row.text.isEmpty()) {
            ASSERT_TRUE(doc.setContent(row.text)) << row.name;
        }
        EXPECT_EQ(LoadGridLayout(grid, doc), row.result) << row.name;
        EXPECT_EQ(Order(grid), ABC) << row.name;
        EXPECT_TRUE(grid->MouseDownEnterEditorMode()) << row.name;
    }
}

TEST_F(GridLayoutTest, AnotherRootIsReadAndWrittenThroughIt)
{
    QDomDocument doc;
    ASSERT_TRUE(doc.setContent(QStringLiteral("<Layouts><Keep/><TfrmLayoutProbe.cvgTest><Columns>"
                                              "<Column FieldName=\"C\"/><Column FieldName=\"A\"/></Columns></TfrmLayoutProbe.cvgTest>"
                                              "</Layouts>")));
    TCorvexGrid *grid = NewGrid(ABC);
    ASSERT_EQ(LoadGridLayout(grid, doc), 0);
    EXPECT_EQ(Order(grid), (QStringList{"C", "A", "B"}));
    // The save has to reuse the root it finds, whatever its name, and replace the grid's element
    // inside it. Two children remain, Keep and the grid, and a second root or a second grid
    // element would break the checks below.
    ASSERT_EQ(SaveGridLayout(grid, doc), 0);
    EXPECT_EQ(doc.documentElement().tagName(), QStringLiteral("Layouts"));
    EXPECT_EQ(doc.documentElement().childNodes().count(), 2);
    EXPECT_FALSE(doc.documentElement().firstChildElement(QStringLiteral("Keep")).isNull());
}

TEST_F(GridLayoutTest, TheFileRoundTripsInGb2312AndKeepsOtherGrids)
{
    QTemporaryDir dir;
    // The file lies in a temporary directory that QTemporaryDir removes at the end of the test, so
    // no layout file of the user is touched.
    const QString fileName = dir.filePath(GridLayoutFileName.toString());
    TCorvexGrid *grid = NewGrid(CalcBookFields.split(u','));
    TCorvexGrid *summary = NewGrid(ABC, QStringLiteral("cvgSummary"));
    // The order becomes 序号, 单位, 编号, 名称, 工程量. The summary grid becomes B, C, A.
    grid->Columns()->Move(4, 1);
    summary->Columns()->Move(0, 2);

    EXPECT_EQ(LoadGridLayoutFile(grid, fileName), 0);   // no file yet: nothing to apply
    ASSERT_EQ(SaveGridLayoutFile(grid, fileName), 0);
    // The second grid goes into the same file. The save must take over the layouts already there,
    // or the first grid would come back in its designed order below.
    ASSERT_EQ(SaveGridLayoutFile(summary, fileName), 0);
    EXPECT_TRUE(Messages.Shown().isEmpty());
    const QByteArray bytes = ReadAll(fileName);
    EXPECT_TRUE(bytes.startsWith("<?xml version=\"1.0\" encoding=\"GB2312\"?>"));
    // Three characters take six bytes here, where UTF-8 would need nine, so the bytes really
    // follow the encoding that the declaration names.
    EXPECT_TRUE(bytes.contains("\xb9\xa4\xb3\xcc\xc1\xbf"));   // 工程量 in GBK

    TfrmLayoutProbe form;
    TCorvexGrid *loaded = AddGrid(&form, QStringLiteral("cvgTest"), CalcBookFields.split(u','));
    TCorvexGrid *loadedSummary = AddGrid(&form, QStringLiteral("cvgSummary"), ABC);
    ASSERT_EQ(LoadGridLayoutFile(loaded, fileName), 0);
    ASSERT_EQ(LoadGridLayoutFile(loadedSummary, fileName), 0);
    EXPECT_EQ(Order(loaded), Order(grid));
    EXPECT_EQ(Order(loadedSummary), Order(summary));
    EXPECT_TRUE(Messages.Shown().isEmpty());

    // Markup characters and characters GBK lacks come back as they were.
    const QStringList marks = {QStringLiteral("a\"b"), QStringLiteral("<&>"), QStringLiteral("\U0001D11E€")};
    // The names are stored as attribute values, so the quote, the angle bracket and the ampersand
    // have to be escaped. U+1D11E takes two UTF-16 units in a QString and must come back as one
    // character.
    TCorvexGrid *marked = NewGrid(marks, QStringLiteral("cvgMarks"));
    marked->Columns()->Move(2, 0);
    ASSERT_EQ(SaveGridLayoutFile(marked, fileName), 0);
    TCorvexGrid *loadedMarks = AddGrid(&form, QStringLiteral("cvgMarks"), marks);
    ASSERT_EQ(LoadGridLayoutFile(loadedMarks, fileName), 0);
    // A name that came back altered would match no column and be skipped. The third column would
    // then stay in its designed place instead of coming first.
    EXPECT_EQ(Order(loadedMarks), Order(marked));
    EXPECT_TRUE(Messages.Shown().isEmpty());
}

TEST_F(GridLayoutTest, TheFileIsWrittenInTheFormatsAttributeOrder)
{
    QTemporaryDir dir;
    const QString fileName = dir.filePath(GridLayoutFileName.toString());
    // Another grid's layout, written by hand with its attributes in another order.
    const QByteArray handWritten = "<?xml version=\"1.0\" encoding=\"GB2312\"?>\n<USERGRIDDEFINE>"
                                   "<TfrmOtherProbe.cvgTest Note=\"x\" MouseDownEnterEditorMode=\"T\"><Columns>"
                                   "<Column Visible=\"F\" Width=\"-1\" FieldName=\"B\" Extra=\"1\"/>"
                                   "</Columns></TfrmOtherProbe.cvgTest></USERGRIDDEFINE>";
    {
        // The inner block closes the file before the save reads it, so the bytes are flushed and
        // the file is no longer held open.
        QFile file(fileName);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_EQ(file.write(handWritten), handWritten.size());
    }
    TCorvexGrid *grid = NewGrid(ABC);
    Col(grid, QStringLiteral("B"))->SetVisible(false);
    ASSERT_EQ(SaveGridLayoutFile(grid, fileName), 0);
    // Known attributes come first in a fixed order, FieldName, Width, Visible for a column, and
    // unknown ones such as Note and Extra are kept behind them. The other grid stays in its place,
    // and the new grid is added after it. Each level is indented by one space.
    const QByteArray expected = "<?xml version=\"1.0\" encoding=\"GB2312\"?>\n"
                                "<USERGRIDDEFINE>\n"
                                " <TfrmOtherProbe.cvgTest MouseDownEnterEditorMode=\"T\" Note=\"x\">\n"
                                "  <Columns>\n"
                                "   <Column FieldName=\"B\" Width=\"-1\" Visible=\"F\" Extra=\"1\"/>\n"
                                "  </Columns>\n"
                                " </TfrmOtherProbe.cvgTest>\n"
                                " <TfrmLayoutProbe.cvgTest MouseDownEnterEditorMode=\"F\">\n"
                                "  <Columns>\n"
                                "   <Column FieldName=\"A\" Width=\"50\" Visible=\"T\"/>\n"
                                "   <Column FieldName=\"B\" Width=\"-1\" Visible=\"F\"/>\n"
                                "   <Column FieldName=\"C\" Width=\"70\" Visible=\"T\"/>\n"
                                "  </Columns>\n"
                                " </TfrmLayoutProbe.cvgTest>\n"
                                "</USERGRIDDEFINE>\n";
    EXPECT_EQ(ReadAll(fileName), expected);
    // Saved again unchanged, the file is the same to the byte.
    ASSERT_EQ(SaveGridLayoutFile(grid, fileName), 0);
    // The second save reads back its own indented output. White space or a declaration that piled
    // up with each save would show here.
    EXPECT_EQ(ReadAll(fileName), expected);
    EXPECT_TRUE(Messages.Shown().isEmpty());
}

TEST_F(GridLayoutTest, ADamagedFileIsIgnoredWithOneWarningAndKept)
{
    QTemporaryDir dir;
    const QString fileName = dir.filePath(GridLayoutFileName.toString());
    // The text breaks off inside a closing tag, after a complete entry for C. Applying the part
    // that can be read would move C to the front, so the order check below would notice it.
    const QByteArray damaged = "<?xml version=\"1.0\" encoding=\"GB2312\"?>\n<USERGRIDDEFINE><TfrmLayoutProbe.cvgTest>"
                               "<Columns><Column FieldName=\"C\"/></Colu";
    {
        QFile file(fileName);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_EQ(file.write(damaged), damaged.size());
    }
    TCorvexGrid *grid = NewGrid(ABC);
    grid->SetMouseDownEnterEditorMode(true);

    // A damaged file gives -1 and a warning, unlike a missing file, which gives 0 and no message.
    EXPECT_EQ(LoadGridLayoutFile(grid, fileName), -1);
    ASSERT_EQ(Messages.Shown().size(), 1);
    EXPECT_EQ(Messages.Shown().front().Kind, TMsgKind::Warning);
    EXPECT_TRUE(Messages.Shown().front().Text.contains(fileName));
    // Nothing may be applied in part: order, width and flag are all still those set before the
    // load.
    EXPECT_EQ(Order(grid), ABC);
    EXPECT_EQ(Col(grid, QStringLiteral("A"))->Width(), 50);
    EXPECT_TRUE(grid->MouseDownEnterEditorMode());

    // Saving over it would lose what the file may still hold: it is left for the user.
    Messages.Clear();
    // The save has to read the file before it writes, since it keeps the layouts of other grids.
    // When that reading fails, it must stop before the file is opened for writing, and the bytes
    // stay as they were.
    EXPECT_EQ(SaveGridLayoutFile(grid, fileName), -1);
    EXPECT_EQ(Messages.Shown().size(), 1);
    EXPECT_EQ(ReadAll(fileName), damaged);
}

} // namespace

#include "tstCorvexGridLayout.moc"
