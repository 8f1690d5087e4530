/*
 * Tests the workbook layer through its public calls: a book is built in memory, saved to a
 * temporary folder, and loaded into a second book whose cells, styles, merges and page setup are
 * compared with what went in. FillSample supplies the common book for the round trip, for the
 * element order and for several of the failure tests. Other tests stay in memory and check
 * copying, merging, sheet names and row heights. The failure tests make a place full, read-only or
 * closed to writing, then check the message, the reported cause and, where a file already existed,
 * that it still loads.
 */
#include "unWorkbook.h"

#include "qsTestSupport.h"
#include "unPlatformPaths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// A book with something of every kind the layer keeps.
void FillSample(TWorkbook &Book)
{
    // The round-trip test reads this layout back by position and the element-order test needs its
    // merges, row break, header and page settings, so a change here has to be followed there.
    TWorksheet *sheet = Book.AddSheet(QStringLiteral("计算书"));
    TWorkbookStyles &styles = Book.Styles();
    TCellStyleSpec title;
    title.FontSize = 16;
    title.Bold = true;
    title.HAlign = THorizontalAlign::Center;
    title.VAlign = TVerticalAlign::Center;
    const int titleStyle = styles.AddStyle(title);
    TCellStyleSpec body;
    body.FontSize = 9;
    body.Border = true;
    body.Wrap = true;
    const int bodyStyle = styles.AddStyle(body);
    // Copying body first means the two styles differ only in the number format, so a layer that
    // compared styles without it would merge them.
    TCellStyleSpec money = body;
    money.NumberFormat = QStringLiteral("0.000");
    const int moneyStyle = styles.AddStyle(money);

    sheet->SetText(1, 2, QStringLiteral("工程量计算书"));
    sheet->SetStyle(1, 2, titleStyle);
    sheet->Merge(ParseRange(u"B1:E1"));
    // Spaces at both ends and the characters XML reserves: a writer that trimmed or did not escape
    // would be caught when this text is read back.
    sheet->SetText(2, 2, QStringLiteral(" 前后有空格 <&> \"引号\" "));
    sheet->SetNumber(2, 3, 1234.5678);
    sheet->SetStyle(2, 3, moneyStyle);
    sheet->SetValue(2, 4, true);
    sheet->SetNumber(2, 5, -0.1);
    // Column B holds r and column C its double, so the stored result is the true one: row 4 has
    // B4*2 with 8. Seen from their own cells the four formulas are the same, RC[-1]*2.
    for (int r = 3; r <= 6; ++r) {
        sheet->SetNumber(r, 2, r);
        sheet->SetFormula(r, 3, QStringLiteral("B%1*2").arg(r), r * 2); // a shared run
        sheet->SetStyle(r, 2, bodyStyle);
    }
    // The leading equals sign is not part of the formula: the round trip expects SUM(C3:C6) back.
    sheet->SetFormula(7, 3, QStringLiteral("=SUM(C3:C6)"));
    sheet->SetText(8, 2, QStringLiteral("第一行\n第二行"));
    // No value is set in row 9, so this merge alone takes the used range down to B1:E9.
    sheet->Merge(ParseRange(u"B8:B9"));
    sheet->SetColumnWidth(2, 30.5);
    sheet->SetColumnHidden(1, true);
    sheet->SetDefaultRowHeight(14.25);
    sheet->SetRowHeight(1, 32);
    sheet->SetRowHeight(8, 27.75);
    sheet->AddRowBreak(5);
    TPageSetup &page = sheet->PageSetup();
    page.PaperSize = 9;
    page.Orientation = TPageSetup::Landscape;
    // The last two numbers are the header and footer margins. The zero footer has to come back as
    // 0 and not as some default.
    page.SetMargins(0.394, 0.394, 0.394, 0.394, 0.9, 0);
    page.PrintGridlines = false;
    page.SetRightHeader(QStringLiteral("第&P页 共&N页"));
    page.PrintArea = QStringLiteral("B1:E9");
    page.PrintTitleRows = QStringLiteral("$1:$3");
    page.FitToPage = true;
    page.FitToWidth = 1;
    page.FitToHeight = 0;
    Book.AddSheet(QStringLiteral("Sheet2"))->SetText(1, 1, QStringLiteral("second"));
}

TEST(Workbook, RoundTripKeepsValuesFormulasStylesMergesHeightsAndPageSetup)
{
    // The file name is not plain ASCII, so the path handling of saving and loading is tried along
    // with the contents.
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("样例.xlsx"));
    TWorkbook book;
    FillSample(book);
    QString error;
    ASSERT_TRUE(book.Save(file, &error)) << error.toStdString();
    // A successful save must leave no neighbour file with a tilde after its name.
    EXPECT_FALSE(QFileInfo::exists(file + QLatin1Char('~')));

    // Loading into a fresh book makes sure that what is compared comes from the file and not from
    // memory.
    TWorkbook back;
    ASSERT_TRUE(back.Load(file, &error)) << error.toStdString();
    // Asserted rather than expected, because the lines below use sheets 0 and 1 without asking
    // whether they exist.
    ASSERT_EQ(back.SheetCount(), 2);
    const TWorksheet *sheet = back.Sheet(0);
    EXPECT_EQ(sheet->Name(), QStringLiteral("计算书"));
    EXPECT_EQ(back.Sheet(1)->Text(1, 1), QStringLiteral("second"));

    EXPECT_EQ(sheet->Value(1, 2), QVariant(QStringLiteral("工程量计算书")));
    EXPECT_EQ(sheet->Value(2, 2).toString(), QStringLiteral(" 前后有空格 <&> \"引号\" "));
    EXPECT_EQ(sheet->Kind(2, 3), TCellKind::Number);
    EXPECT_DOUBLE_EQ(sheet->Value(2, 3).toDouble(), 1234.5678);
    EXPECT_EQ(sheet->Value(2, 4), QVariant(true));
    EXPECT_DOUBLE_EQ(sheet->Value(2, 5).toDouble(), -0.1);
    EXPECT_FALSE(sheet->Value(2, 6).isValid()); // a blank cell reads as null
    EXPECT_EQ(sheet->Text(8, 2), QStringLiteral("第一行\n第二行"));

    for (int r = 3; r <= 6; ++r) {
        EXPECT_EQ(sheet->Formula(r, 3), QStringLiteral("B%1*2").arg(r));
        EXPECT_EQ(sheet->FormulaR1C1(r, 3), QStringLiteral("RC[-1]*2"));
        EXPECT_DOUBLE_EQ(sheet->Value(r, 3).toDouble(), r * 2);
    }
    EXPECT_EQ(sheet->Formula(7, 3), QStringLiteral("SUM(C3:C6)"));

    const TWorkbookStyles &styles = back.Styles();
    // The trip may neither add nor drop a style. The next check goes further: the cell's style
    // number itself stays the same, so numbers can be compared between the two books.
    EXPECT_EQ(styles.Count(), book.Styles().Count());
    EXPECT_EQ(sheet->Style(1, 2), book.Sheet(0)->Style(1, 2));
    EXPECT_DOUBLE_EQ(styles.FontSize(sheet->Style(1, 2)), 16);
    EXPECT_TRUE(styles.IsBold(sheet->Style(1, 2)));
    EXPECT_EQ(styles.HAlign(sheet->Style(1, 2)), THorizontalAlign::Center);
    EXPECT_DOUBLE_EQ(styles.FontSize(sheet->Style(3, 2)), 9);
    EXPECT_TRUE(styles.Wraps(sheet->Style(3, 2)));
    EXPECT_EQ(styles.NumberFormat(sheet->Style(2, 3)), QStringLiteral("0.000"));
    EXPECT_EQ(styles.FontName(0), QStringLiteral("宋体"));

    ASSERT_EQ(sheet->MergedAreas().size(), 2u);
    // C1:E1 is only a part of the merge B1:E1 and still counts as inside. B7:B8 sticks out of
    // B8:B9 at the top, and B2 touches no merge.
    EXPECT_TRUE(sheet->InsideOneMergedArea(ParseRange(u"C1:E1")));
    EXPECT_TRUE(sheet->InsideOneMergedArea(ParseRange(u"B8:B9")));
    EXPECT_FALSE(sheet->InsideOneMergedArea(ParseRange(u"B7:B8")));
    EXPECT_FALSE(sheet->InsideOneMergedArea(ParseRange(u"B2")));

    EXPECT_DOUBLE_EQ(sheet->ColumnWidth(2), 30.5);
    // Column 3 was given no width, so it answers with the default. Row 2 does the same below with
    // the default height of 14.25.
    EXPECT_DOUBLE_EQ(sheet->ColumnWidth(3), sheet->DefaultColumnWidth());
    EXPECT_TRUE(sheet->ColumnHidden(1));
    EXPECT_DOUBLE_EQ(sheet->DefaultRowHeight(), 14.25);
    EXPECT_DOUBLE_EQ(sheet->RowHeight(1), 32);
    EXPECT_DOUBLE_EQ(sheet->RowHeight(8), 27.75);
    EXPECT_DOUBLE_EQ(sheet->RowHeight(2), 14.25);
    EXPECT_EQ(sheet->UsedRange(), ParseRange(u"B1:E9"));
    EXPECT_EQ(sheet->RowBreaks(), std::vector<int>{5});

    const TPageSetup &page = sheet->PageSetup();
    EXPECT_EQ(page.PaperSize, 9);
    EXPECT_EQ(page.Orientation, TPageSetup::Landscape);
    EXPECT_DOUBLE_EQ(page.LeftMargin, 0.394);
    EXPECT_DOUBLE_EQ(page.BottomMargin, 0.394);
    EXPECT_DOUBLE_EQ(page.HeaderMargin, 0.9);
    EXPECT_DOUBLE_EQ(page.FooterMargin, 0);
    EXPECT_FALSE(page.PrintGridlines);
    EXPECT_EQ(page.RightHeader(), QStringLiteral("第&P页 共&N页"));
    EXPECT_EQ(page.PrintArea, QStringLiteral("B1:E9"));
    EXPECT_EQ(page.PrintTitleRows, QStringLiteral("$1:$3"));
}

// The spreadsheet schema fixes the order of a worksheet's child elements, and Excel treats a file
// that breaks it as damaged, even when a more lenient reader accepts it.
TEST(Workbook, WorksheetChildrenStandInTheSchemasOrder)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("order.xlsx"));
    TWorkbook book;
    FillSample(book);
    ASSERT_TRUE(book.Save(file));
    QProcess unzip;
    // Read the sheet part back through the layer's own reader of zip entries is not
    // public; python's zipfile is at hand wherever the openpyxl check runs.
    unzip.start(QStringLiteral("/usr/bin/python3"),
                {QStringLiteral("-c"), QStringLiteral("import sys,zipfile;sys.stdout.buffer.write(zipfile.ZipFile(sys.argv[1]).read('xl/worksheets/sheet1.xml'))"),
                 file});
    // When python3 cannot be started, waitForFinished returns false as well, so a machine without
    // it skips the test instead of failing.
    if (!unzip.waitForFinished(20000) || unzip.exitCode() != 0)
        GTEST_SKIP() << "python3 is not at hand";
    const QString xml = QString::fromUtf8(unzip.readAllStandardOutput());
    const char *order[] = {"<sheetPr", "<dimension", "<sheetViews", "<sheetFormatPr", "<cols", "<sheetData", "<mergeCells",
                           "<pageMargins", "<pageSetup", "<headerFooter", "<rowBreaks"};
    // Starting at -1 makes the loop check presence as well as order: indexOf gives -1 for a
    // missing element, and -1 is not greater than any earlier position. FillSample must therefore
    // cause every element in the list to be written.
    qsizetype last = -1;
    for (const char *element : order) {
        const qsizetype at = xml.indexOf(QLatin1String(element));
        ASSERT_GT(at, last) << element;
        last = at;
    }
}

// Streaming moves finished rows out of memory before the save. The test follows three interned
// strings through it by their numbers: one used in a single streamed row, one also used in a row
// that stays, and one formula.
TEST(Workbook, StreamedRowsAreSavedInPlaceAndTheirTextsLeaveMemory)
{
    TWorkbook book;
    TWorksheet *sheet = book.AddSheet(QStringLiteral("流"));
    sheet->SetText(1, 2, QStringLiteral("只此一处"));
    sheet->SetText(2, 2, QStringLiteral("共用"));
    sheet->SetNumber(2, 3, 2.5);
    sheet->SetFormula(3, 3, QStringLiteral("C2*2"), 5);
    sheet->SetRowHeight(3, 30);
    // The numbers have to be read now, since the cells of rows 1 to 3 are gone after streaming.
    const quint32 alone = sheet->CellAt(1, 2)->Text;
    const quint32 shared = sheet->CellAt(2, 2)->Text;
    const quint32 formula = sheet->CellAt(3, 3)->Formula;
    // Row 5 is not streamed, so this second use keeps the shared text alive when row 2 leaves.
    sheet->SetText(5, 2, QStringLiteral("共用"));
    sheet->Merge(ParseRange(u"B5:C5"));
    // The bound is exclusive: 4 streams rows 1 to 3, which is the count expected next.
    ASSERT_TRUE(sheet->StreamRowsBefore(4));
    EXPECT_EQ(sheet->StreamedRows(), 3);
    EXPECT_TRUE(sheet->IsBlank(1, 2));
    // The text had its only use in row 1, so its place is empty once that row is streamed.
    EXPECT_TRUE(book.StringAt(alone).isEmpty());
    EXPECT_EQ(book.StringAt(shared), QStringLiteral("共用"));
    // Interning a text that is still held finds its old number instead of storing it twice.
    EXPECT_EQ(book.Intern(QStringLiteral("共用")), shared);
    EXPECT_TRUE(book.StringAt(formula).isEmpty());
    const quint32 fresh = book.Intern(QStringLiteral("新的"));
    EXPECT_TRUE(fresh == alone || fresh == formula) << fresh; // a freed place serves again
    // The used range still starts at row 1, although rows 1 to 3 no longer hold cells in memory.
    EXPECT_EQ(sheet->UsedRange(), (TCellRange{1, 2, 5, 3}));
    // Puts the reused string place to work after streaming. If the streamed rows referred to the
    // place instead of carrying their own text, the saved file would show this text in row 1 or as
    // the formula of row 3.
    sheet->SetText(6, 2, QStringLiteral("新的"));
    ASSERT_TRUE(sheet->StreamRowsBefore(4)); // nothing more to stream

    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("流.xlsx"));
    for (int save = 0; save < 2; ++save) { // a streamed sheet can be saved more than once
        ASSERT_TRUE(book.Save(file));
        TWorkbook back;
        ASSERT_TRUE(back.Load(file));
        const TWorksheet *read = back.Sheet(0);
        EXPECT_EQ(read->Text(1, 2), QStringLiteral("只此一处"));
        EXPECT_EQ(read->Text(2, 2), QStringLiteral("共用"));
        EXPECT_EQ(read->Value(2, 3).toDouble(), 2.5);
        EXPECT_EQ(read->Formula(3, 3), QStringLiteral("C2*2"));
        EXPECT_EQ(read->RowHeight(3), 30);
        EXPECT_EQ(read->Text(5, 2), QStringLiteral("共用"));
        EXPECT_EQ(read->Text(6, 2), QStringLiteral("新的"));
        EXPECT_EQ(read->MergedAreas().size(), 1u);
    }
}

// Style numbers belong to one book, so copying between books has to translate them. Two source
// books with equal styles must end up sharing the same numbers in the target.
TEST(Workbook, StylesOfSeveralBooksMeetWithoutDuplicates)
{
    TWorkbook a;
    TWorkbook b;
    TCellStyleSpec bold;
    bold.Bold = true;
    bold.FontSize = 10;
    TCellStyleSpec wrap;
    wrap.Wrap = true;
    wrap.Border = true;
    for (TWorkbook *book : {&a, &b}) {
        TWorksheet *sheet = book->AddSheet(QStringLiteral("模板"));
        sheet->SetText(1, 1, QStringLiteral("x"));
        sheet->SetStyle(1, 1, book->Styles().AddStyle(bold));
        sheet->SetText(2, 1, QStringLiteral("y"));
        sheet->SetStyle(2, 1, book->Styles().AddStyle(wrap));
    }
    // Adding the same style again finds the first one.
    EXPECT_EQ(a.Styles().AddStyle(bold), a.Sheet(0)->Style(1, 1));

    TWorkbook result;
    TWorksheet *out = result.AddSheet(QStringLiteral("结果"));
    const int before = result.Styles().Count();
    // The last two arguments are the row and column where the top left cell lands: the first copy
    // fills A1:A2, the second A3:A4.
    out->CopyRange(*a.Sheet(0), ParseRange(u"A1:A2"), 1, 1);
    const int afterFirst = result.Styles().Count();
    out->CopyRange(*b.Sheet(0), ParseRange(u"A1:A2"), 3, 1);
    // The first copy brings the bold and the wrapped style, two new ones. The second finds both
    // already there and adds nothing.
    EXPECT_EQ(afterFirst, before + 2);
    EXPECT_EQ(result.Styles().Count(), afterFirst);
    EXPECT_EQ(out->Style(1, 1), out->Style(3, 1));
    EXPECT_EQ(out->Style(2, 1), out->Style(4, 1));
    EXPECT_TRUE(result.Styles().IsBold(out->Style(3, 1)));
    EXPECT_TRUE(result.Styles().Wraps(out->Style(4, 1)));
    EXPECT_EQ(out->Text(3, 1), QStringLiteral("x"));
}

TEST(Workbook, CopyRangeBringsMergesAndMovesFormulas)
{
    TWorkbook book;
    TWorksheet *from = book.AddSheet(QStringLiteral("T"));
    from->SetText(2, 2, QStringLiteral("head"));
    from->Merge(ParseRange(u"B2:C2"));
    from->SetFormula(3, 3, QStringLiteral("B3*$B$1"));
    from->Merge(ParseRange(u"D5:D6")); // outside the copied range: stays behind
    TWorksheet *to = book.AddSheet(QStringLiteral("O"));
    // The range moves from row 2 to row 10 in the same column, eight rows down. C3 lands in row 11
    // and its B3 becomes B11, while the absolute $B$1 stays as it is.
    to->CopyRange(*from, ParseRange(u"B2:C3"), 10, 2);
    EXPECT_EQ(to->Text(10, 2), QStringLiteral("head"));
    EXPECT_TRUE(to->InsideOneMergedArea(ParseRange(u"B10:C10")));
    EXPECT_EQ(to->Formula(11, 3), QStringLiteral("B11*$B$1"));
    EXPECT_EQ(to->MergedAreas().size(), 1u);
}

TEST(Workbook, MergingTakesInTheAreasItMeets)
{
    TWorkbook book;
    TWorksheet *sheet = book.AddSheet();
    sheet->Merge(ParseRange(u"B2:B3"));
    sheet->Merge(ParseRange(u"B2:B4")); // grows the vertical merge, as merging down a column does
    ASSERT_EQ(sheet->MergedAreas().size(), 1u);
    EXPECT_EQ(sheet->MergedAreas().front(), ParseRange(u"B2:B4"));
    // A4:C4 crosses B2:B4 only in B4, yet the result is the rectangle around both: rows 2 to 4,
    // columns A to C. Areas that overlap would otherwise stand side by side, which a worksheet
    // does not allow.
    sheet->Merge(ParseRange(u"A4:C4"));
    ASSERT_EQ(sheet->MergedAreas().size(), 1u);
    EXPECT_EQ(sheet->MergedAreas().front(), ParseRange(u"A2:C4"));
    // One cell inside an area is enough to dissolve the whole of it.
    sheet->Unmerge(ParseRange(u"B3"));
    EXPECT_TRUE(sheet->MergedAreas().empty());
    EXPECT_FALSE(sheet->MergedAreaAt(3, 2).has_value());
}

TEST(Workbook, SheetsAreAddedDeletedAndRenamedByTheNameRules)
{
    TWorkbook book;
    TWorksheet *first = book.AddSheet(QStringLiteral("分部"));
    TWorksheet *second = book.AddSheet(QStringLiteral("分部_2"));
    EXPECT_EQ(book.AddSheet(QStringLiteral("分部"))->Name(), QStringLiteral("Sheet3")); // taken: a free name
    // 31 characters is the longest name taken. SHEET3 is refused because letter case does not make
    // it differ from Sheet3, whereas the sheet's own current name is accepted.
    const struct {
        QString Name;
        bool Accepted;
    } cases[] = {
        {QString(31, u'名'), true},
        {QString(32, u'名'), false},
        {QStringLiteral("a[b"), false}, {QStringLiteral("a]b"), false}, {QStringLiteral("a:b"), false},
        {QStringLiteral("a*b"), false}, {QStringLiteral("a?b"), false}, {QStringLiteral("a/b"), false},
        {QStringLiteral("a\\b"), false}, {QStringLiteral("'ab"), false}, {QStringLiteral(""), false},
        {QStringLiteral("分部_2"), false}, {QStringLiteral("SHEET3"), false}, {QStringLiteral("分部"), true},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(first->Rename(c.Name), c.Accepted) << c.Name.toStdString();
        EXPECT_EQ(first->Name(), c.Accepted ? c.Name : first->Name());
        // Puts the starting name back, so that an accepted case does not change what the next one
        // meets.
        first->Rename(QStringLiteral("分部"));
    }
    EXPECT_EQ(first->Name(), QStringLiteral("分部"));
    EXPECT_TRUE(book.DeleteSheet(0));
    // Compares the pointer taken before the deletion: removing a sheet moves the others up by
    // index but leaves their objects where they are.
    EXPECT_EQ(book.Sheet(0), second);
    EXPECT_FALSE(book.DeleteSheet(5));
    // Inserting at 0 pushes the sheets behind it on by one, which is why second is found at index
    // 1 afterwards.
    EXPECT_EQ(book.AddSheet(QStringLiteral("前"), 0)->Name(), QStringLiteral("前"));
    EXPECT_EQ(book.IndexOf(second), 1);
}

// A name with characters no sheet name holds loses them; a sheet that asks for the name
// as it stands keeps it, whichever came first, and the cleaned one moves on to its next
// free variant.
TEST(Workbook, ASheetThatAskedForACleanNameKeepsIt)
{
    // Two different control characters, so the asked names differ while both clean to the same
    // one.
    const QString x1 = QStringLiteral("表\x01名");
    const QString x2 = QStringLiteral("表\x02名");
    // Names lists the sheets in book order after the last step, not as they were when added. With
    // two cleaned names and then the clean one, the first sheet ends at (3), because (2) is
    // already held by the second. For long names the limit of 31 counts UTF-16 units: 28
    // characters and the three of "(2)" just fit. The emoji takes two units, so a cut at 28 would
    // split it, and 27 are kept.
    const struct {
        const char *Case;
        QStringList Asked;  // added in turn; "=N:name" renames sheet N instead
        QStringList Names;
    } cases[] = {
        {"cleaned, then clean", {x1, QStringLiteral("表名")}, {QStringLiteral("表名(2)"), QStringLiteral("表名")}},
        {"clean, then cleaned", {QStringLiteral("表名"), x1}, {QStringLiteral("表名"), QStringLiteral("表名(2)")}},
        {"a rename to the clean name", {x1, QStringLiteral("其他"), QStringLiteral("=1:表名")},
         {QStringLiteral("表名(2)"), QStringLiteral("表名")}},
        {"two cleaned, then clean", {x1, x2, QStringLiteral("表名")},
         {QStringLiteral("表名(3)"), QStringLiteral("表名(2)"), QStringLiteral("表名")}},
        {"a variant asked for as it stands", {QStringLiteral("表名"), x1, QStringLiteral("表名(2)")},
         {QStringLiteral("表名"), QStringLiteral("表名(3)"), QStringLiteral("表名(2)")}},
        {"letter case ignored", {QStringLiteral("a\x01" "B"), QStringLiteral("AB")}, {QStringLiteral("aB(2)"), QStringLiteral("AB")}},
        {"clean names do not give way", {QStringLiteral("表名"), QStringLiteral("表名")}, {QStringLiteral("表名"), QStringLiteral("Sheet2")}},
        {"renamed to what it has: no longer cleaned", {x1, QStringLiteral("=0:表名"), QStringLiteral("表名")},
         {QStringLiteral("表名"), QStringLiteral("Sheet2")}},
        {"a long name's variant", {QString(31, u'名') + QChar(u'\x01'), QString(31, u'名')},
         {QString(28, u'名') + QStringLiteral("(2)"), QString(31, u'名')}},
        // The cut before "(2)" would fall inside the emoji: the emoji goes whole.
        {"a long name's variant cut before an emoji",
         {QString(27, u'名') + QStringLiteral("😀"), QString(27, u'名') + QStringLiteral("😀\x01")},
         {QString(27, u'名') + QStringLiteral("😀"), QString(27, u'名') + QStringLiteral("(2)")}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Case);
        TWorkbook book;
        for (const QString &asked : c.Asked) {
            // The sheet number is a single digit at position 1 and the name starts at position 3,
            // so a rename step can reach sheets 0 to 9 only.
            if (asked.startsWith(u'='))
                EXPECT_TRUE(book.Sheet(asked.mid(1, 1).toInt())->Rename(asked.mid(3)));
            else
                book.AddSheet(asked);
        }
        // Collected after the last step, because a later sheet can change the name of an earlier
        // one.
        QStringList names;
        for (int s = 0; s < book.SheetCount(); ++s)
            names << book.Sheet(s)->Name();
        EXPECT_EQ(names, c.Names);
    }
}

TEST(Workbook, LegacyAndDamagedFilesAreRefusedWithAMessage)
{
    QTemporaryDir dir;
    TWorkbook book;
    QString error;
    const QString legacy = dir.filePath(QStringLiteral("旧.xls"));
    QFile f(legacy);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // Eight signature bytes and 504 zeros make 512 bytes, with nothing behind the signature that
    // could be read as a workbook.
    f.write(QByteArray::fromHex("d0cf11e0a1b11ae1") + QByteArray(504, '\0'));
    f.close();
    EXPECT_FALSE(book.Load(legacy, &error));
    EXPECT_TRUE(error.contains(QStringLiteral(".xlsx"))) << error.toStdString();
    // The signature alone, whatever the extension says.
    const QString disguised = dir.filePath(QStringLiteral("disguised.xlsx"));
    // The same bytes under the accepted extension: the refusal has to come from the content, and
    // the message still has to tell the user to save as .xlsx.
    QFile::copy(legacy, disguised);
    EXPECT_FALSE(book.Load(disguised, &error));
    EXPECT_TRUE(error.contains(QStringLiteral("另存为 .xlsx")));

    const QString damaged = dir.filePath(QStringLiteral("damaged.xlsx"));
    QFile g(damaged);
    ASSERT_TRUE(g.open(QIODevice::WriteOnly));
    g.write("PK\x03\x04 not really a zip");
    g.close();
    EXPECT_FALSE(book.Load(damaged, &error));
    EXPECT_FALSE(error.isEmpty());
    // A failed load must not leave half-read sheets in the book.
    EXPECT_EQ(book.SheetCount(), 0);

    // A truncated workbook: the first half of a good one.
    TWorkbook good;
    FillSample(good);
    const QString whole = dir.filePath(QStringLiteral("whole.xlsx"));
    ASSERT_TRUE(good.Save(whole));
    QFile w(whole);
    ASSERT_TRUE(w.open(QIODevice::ReadOnly));
    const QByteArray bytes = w.readAll();
    const QString half = dir.filePath(QStringLiteral("half.xlsx"));
    QFile h(half);
    ASSERT_TRUE(h.open(QIODevice::WriteOnly));
    // A zip keeps its directory at the end, so the first half has real entries but no list of
    // them.
    h.write(bytes.left(bytes.size() / 2));
    h.close();
    EXPECT_FALSE(book.Load(half, &error));
    // Saving refuses the old extension too, and the message check makes sure that this is the
    // reason given.
    EXPECT_FALSE(book.Save(dir.filePath(QStringLiteral("x.xls")), &error));
    EXPECT_TRUE(error.contains(QStringLiteral(".xlsx")));
}

TEST(Workbook, AFailedSaveLeavesThePreviousFileWhole)
{
    // The superuser can write into a folder whatever its rights say, so the save would succeed and
    // prove nothing.
    if (geteuid() == 0)
        GTEST_SKIP() << "the folder rights do not bind the superuser; the small file system case covers it";
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("只读"));
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString file = folder + QStringLiteral("/book.xlsx");
    TWorkbook book;
    FillSample(book);
    ASSERT_TRUE(book.Save(file));
    // The folder is about to lose its write right while the old file keeps its own. A save that
    // wrote straight into the file would therefore still get through and alter it; one that needs
    // a new file beside it fails.
    const qint64 size = QFileInfo(file).size();
    ::chmod(QFile::encodeName(folder).constData(), 0500);
    book.Sheet(0)->SetText(50, 2, QStringLiteral("more"));
    QString error;
    // Expected rather than asserted: an assert would leave the test before the rights are given
    // back, and the temporary folder could then not be cleaned up.
    EXPECT_FALSE(book.Save(file, &error));
    ::chmod(QFile::encodeName(folder).constData(), 0700);
    EXPECT_EQ(QFileInfo(file).size(), size);
    TWorkbook back;
    EXPECT_TRUE(back.Load(file));
}

TEST(Workbook, ASaveWithoutRoomLeavesThePreviousFileWhole)
{
    // The work reports by the text it returns: empty means it went well, anything else says what
    // went wrong. No answer at all means the small file system could not be made.
    const auto answer = QsTest::RunOnSmallFileSystem(256 * 1024, [](const QString &folder) -> QString {
        const QString file = folder + QStringLiteral("/book.xlsx");
        TWorkbook book;
        FillSample(book);
        if (!book.Save(file))
            return QStringLiteral("the small book was not written");
        const qint64 size = QFileInfo(file).size();
        // Texts that do not pack: more than the file system holds.
        TWorksheet *sheet = book.Sheet(0);
        // A fixed seed gives the same texts on each run, and the unsigned arithmetic wraps by
        // definition. The shift drops the low bits, which repeat quickly in such a generator.
        // 160000 characters out of 20000 carry about 14.3 bits each, some 285000 bytes even when
        // packed tightly, against 262144 on the file system.
        quint32 seed = 1;
        for (int r = 1; r <= 4000; ++r) {
            QString text;
            for (int i = 0; i < 40; ++i) {
                seed = seed * 1103515245u + 12345u;
                text += QChar(0x4e00 + int((seed >> 8) % 20000));
            }
            // Starts at row 21, below the sample's own rows.
            sheet->SetText(r + 20, 2, text);
        }
        QString error;
        bool noSpace = false;
        if (book.Save(file, &error, &noSpace))
            return QStringLiteral("the large book was written");
        if (!noSpace)
            return QStringLiteral("not reported as lack of room: ") + error;
        if (QFileInfo(file).size() != size)
            return QStringLiteral("the previous file changed");
        // An equal size does not prove equal contents, so the old file is also loaded.
        TWorkbook back;
        if (!back.Load(file))
            return QStringLiteral("the previous file no longer reads");
        return {};
    });
    if (!answer)
        GTEST_SKIP() << "no small file system can be made here";
    EXPECT_TRUE(answer->isEmpty()) << answer->toStdString();
}

// A full disk is told as the disk where it is: the workbook's own place, or the private
// temporary folder where the package is put together while the workbook's place has room.
TEST(Workbook, AFullDiskIsToldWhereItIs)
{
    const auto fill = [](const QString &Folder) {
        QFile fill(Folder + QStringLiteral("/fill"));
        fill.open(QIODevice::WriteOnly);
        const QByteArray block(4096, 'x');
        // Flushing after each block pushes it out of QFile's buffer, so the lack of room shows at
        // once and the loop ends. A write into the buffer alone could still report success.
        while (fill.write(block) == block.size() && fill.flush()) {
        }
    };
    // Made before a case changes TMPDIR, so this folder lies in the ordinary temporary place and
    // has room.
    QTemporaryDir roomy;
    QsTest::TChildCases cases;
    cases.Check("the workbook's place full", QsTest::RunOnSmallFileSystem(256 * 1024, [&](const QString &Folder) -> QString {
                    const QString file = Folder + QStringLiteral("/pk.xlsx");
                    fill(Folder);
                    TWorkbook book;
                    FillSample(book);
                    QString error;
                    // Starts at the opposite of the wanted answer, so a save that forgot to set it
                    // would be noticed. The second case starts at true for the same reason.
                    bool noSpace = false;
                    TWriteFailure failure = TWriteFailure::None;
                    if (book.Save(file, &error, &noSpace, &failure))
                        return QStringLiteral("written");
                    if (error != QStringLiteral("磁盘空间不足，无法保存文件：") + file || !noSpace ||
                        failure != TWriteFailure::NoSpace)
                        return error;
                    return {};
                }));
    cases.Check("the temporary folder full", QsTest::RunOnSmallFileSystem(256 * 1024, [&](const QString &Folder) -> QString {
                    // TMPDIR has to point at the small file system before the private folder is
                    // asked for, since that path is the one the message must name.
                    qputenv("TMPDIR", QFile::encodeName(Folder));
                    const QString staging = PrivateTempFolder();
                    fill(Folder);
                    const QString file = roomy.filePath(QStringLiteral("pk.xlsx"));
                    TWorkbook book;
                    FillSample(book);
                    QString error;
                    bool noSpace = true;
                    TWriteFailure failure = TWriteFailure::None;
                    if (book.Save(file, &error, &noSpace, &failure))
                        return QStringLiteral("written");
                    // The cause is still NoSpace, but noSpace must be false: that flag speaks only
                    // of the place the workbook is saved to.
                    if (error != QStringLiteral("磁盘空间不足，无法写入临时文件夹：") + staging || noSpace ||
                        failure != TWriteFailure::NoSpace)
                        return error;
                    return QFileInfo::exists(file) ? QStringLiteral("a file at the target") : QString();
                }));
    // A single place that cannot be made is tolerated. If neither case ran, the test fails instead
    // of passing without having checked anything.
    EXPECT_GT(cases.Ran(), 0) << "no small file system can be made here";
}

TEST(Workbook, ContentHeightFollowsLinesAndFontSize)
{
    TWorkbook book;
    TWorksheet *sheet = book.AddSheet();
    TCellStyleSpec wrap;
    wrap.Wrap = true;
    wrap.FontSize = 11;
    const int style = book.Styles().AddStyle(wrap);
    sheet->SetColumnWidth(2, 10);
    // Each of the ten characters counts as two units of column width. Two lines of 14.25 at font
    // size 11 give the 28.5 expected below.
    sheet->SetText(1, 2, QStringLiteral("一二三四五六七八九十")); // 20 units in 10: two lines
    sheet->SetStyle(1, 2, style);
    EXPECT_DOUBLE_EQ(sheet->ContentHeight(1), 28.5);
    // No wrapping style is set on this row: written line breaks count by themselves. The empty row
    // 3 falls back to the default height.
    sheet->SetText(2, 2, QStringLiteral("a\nb\nc"));
    EXPECT_DOUBLE_EQ(sheet->ContentHeight(2), 3 * 14.25);
    EXPECT_DOUBLE_EQ(sheet->ContentHeight(3), sheet->DefaultRowHeight());
}

} // namespace

// Rows streamed into the private temporary folder and the package put together there: a
// failure there is one message that names its cause and the folder, never the system's
// raw text ("Unknown error" for a write cut short at the largest file the system takes),
// and a small file system that is read-only is not taken for a full one.
TEST(Workbook, AFailureInTheTemporaryFolderNamesItsCause)
{
    enum TSetup { Full, ReadOnly, LargestFile, NoRights };
    // Prepares one kind of failure in Folder, then runs the same work and compares what was said.
    // An empty result means that everything matched.
    const auto run = [](const QString &Folder, TSetup Setup) -> QString {
        qputenv("TMPDIR", QFile::encodeName(Folder));
        const QString staging = PrivateTempFolder();
        QString wanted;
        TWriteFailure cause = TWriteFailure::NoSpace;
        switch (Setup) {
        case Full: {
            QFile fill(Folder + QStringLiteral("/fill"));
            fill.open(QIODevice::WriteOnly);
            const QByteArray block(4096, 'x');
            while (fill.write(block) == block.size() && fill.flush()) {
            }
            wanted = QStringLiteral("磁盘空间不足，无法写入临时文件夹：") + staging;
            break;
        }
        // The staging path was taken above while the file system could still be written. Only then
        // is it made read-only.
        case ReadOnly:
            if (!QsTest::MakeReadOnly(Folder))
                return QStringLiteral("not remounted");
            wanted = QStringLiteral("临时文件夹是只读的，无法写入：") + staging;
            cause = TWriteFailure::ReadOnly;
            break;
        // Nothing is prepared here, because the limit is set around the work itself further down.
        // A write stopped by it is expected to be told as lack of space.
        case LargestFile:
            wanted = QStringLiteral("磁盘空间不足，无法写入临时文件夹：") + staging;
            break;
        case NoRights:
            ::chmod(QFile::encodeName(staging).constData(), 0500);
            wanted = QStringLiteral("没有写入权限，无法写入临时文件夹：") + staging;
            cause = TWriteFailure::NoRights;
            break;
        }
        QStringList said;
        // Gives the fault two chances to show, first while streaming rows and then while saving,
        // and notes the message and cause of both.
        const auto work = [&] {
            TWorkbook book;
            TWorksheet *sheet = book.AddSheet();
            QString error;
            TWriteFailure failure = TWriteFailure::None;
            bool streamed = true;
            // Stops at the first failed stream, so error and failure still describe that one. The
            // factor 7919 spreads the numbers over 0 to 10006 (row 1 gives 7919, row 2 gives
            // 5831), which keeps the texts from repeating between neighbouring rows.
            for (int r = 1; r <= 4000 && streamed; ++r) {
                for (int c = 1; c <= 8; ++c)
                    sheet->SetText(r, c, QStringLiteral("墙体 %1").arg(r * 7919 % 10007 + c));
                if (r % 500 == 0)
                    streamed = sheet->StreamRowsBefore(r + 1, &error, &failure);
            }
            said << (streamed ? QStringLiteral("all rows streamed") : error) << QString::number(int(failure));
            // The path is spelled out because TMPDIR now points at the failing place, and a
            // default temporary folder would be made there. The target itself must have room.
            QTemporaryDir roomy(QStringLiteral("/tmp/wb-XXXXXX"));
            bool noSpace = true;
            said << (book.Save(roomy.filePath(QStringLiteral("pk.xlsx")), &error, &noSpace, &failure) ? QStringLiteral("saved") : error)
                 << QString::number(int(failure)) << (noSpace ? QStringLiteral("target full") : QString());
        };
        // The limit covers only the work, so the preparation above is not cut short by it.
        if (Setup == LargestFile)
            QsTest::WithFileSizeLimit(20000, work);
        else
            work();
        // Streaming and saving must give the same message and the same cause. The last entry is
        // empty when the target was not reported as full.
        const QStringList expected = {wanted, QString::number(int(cause)), wanted, QString::number(int(cause)), QString()};
        return said == expected ? QString() : said.join(u'|');
    };
    QsTest::TChildCases cases;
    const std::pair<const char *, TSetup> onSmallFileSystem[] = {{"full", Full}, {"read-only", ReadOnly}, {"largest file", LargestFile}};
    for (const auto &place : onSmallFileSystem)
        cases.Check(place.first,
                    QsTest::RunOnSmallFileSystem(256 * 1024, [&](const QString &Folder) { return run(Folder, place.second); }));
    // Run with ordinary user rights, since rights on a folder do not hold back the superuser. It
    // needs no small file system, so a plain temporary folder will do.
    cases.Check("no rights", QsTest::RunWithUserRights([&] {
                    QTemporaryDir folder;
                    return run(folder.path(), NoRights);
                }));
    EXPECT_GT(cases.Ran(), 0) << "none of the places could be made here";
}
