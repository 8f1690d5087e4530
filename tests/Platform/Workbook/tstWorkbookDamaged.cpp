// Workbooks made to exhaust the reader: a few kilobytes that claim millions of cells.

#include "qsTestSupport.h"
#include "unWorkbook.h"

#include <QFile>
#include <QTemporaryDir>

#include <zip.h>

#include <gtest/gtest.h>

namespace {

// A package of one sheet whose sheetData and mergeCells are given.
bool WriteBook(const QString &File, const QByteArray &SheetData, const QByteArray &Merges = {})
{
    // The three parts hang together by id and path: the sheet's r:id "rId1" picks the relationship
    // of that Id, whose target is taken from xl/, giving xl/worksheets/sheet1.xml. No content
    // types part is written, and the corners test below loads such a package all the same.
    const QByteArray book =
        "<?xml version=\"1.0\"?><workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
        "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"><sheets>"
        "<sheet name=\"S\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>";
    const QByteArray rels =
        "<?xml version=\"1.0\"?><Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
        "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet\" "
        "Target=\"worksheets/sheet1.xml\"/></Relationships>";
    QByteArray sheet = "<?xml version=\"1.0\"?><worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
                       "<sheetData>"
                       + SheetData + "</sheetData>";
    if (!Merges.isEmpty())
        sheet += "<mergeCells>" + Merges + "</mergeCells>";
    sheet += "</worksheet>";
    int code = 0;
    // ZIP_TRUNCATE drops what an earlier call left under the same name, as the bombs are written
    // one after another to one file.
    zip_t *zip = zip_open(QFile::encodeName(File).constData(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    if (!zip)
        return false;
    const std::pair<const char *, const QByteArray *> parts[] = {
        {"xl/workbook.xml", &book}, {"xl/_rels/workbook.xml.rels", &rels}, {"xl/worksheets/sheet1.xml", &sheet}};
    for (const auto &[name, data] : parts) {
        // The last argument 0 leaves the bytes owned by the caller. libzip reads them only in
        // zip_close, so book, rels and sheet must live until then.
        zip_source_t *source = zip_source_buffer(zip, data->constData(), zip_uint64_t(data->size()), 0);
        // The archive takes a source over only when the add succeeds; after a failed add it is
        // still ours to free. zip_source_free accepts null.
        if (!source || zip_file_add(zip, name, source, ZIP_FL_OVERWRITE) < 0) {
            zip_source_free(source);
            zip_discard(zip);
            return false;
        }
    }
    return zip_close(zip) == 0;
}

QByteArray Rows(int Count, const QByteArray &Cells)
{
    QByteArray rows;
    // Each "#" in Cells becomes the row number, so "XFD#" in row 3 gives XFD3. The copy is needed
    // because replace changes the array it is called on.
    for (int r = 1; r <= Count; ++r)
        rows += "<row r=\"" + QByteArray::number(r) + "\">" + QByteArray(Cells).replace("#", QByteArray::number(r)) + "</row>";
    return rows;
}

struct TBomb
{
    const char *Name;
    QByteArray SheetData;
    QByteArray Merges;
};

// Each is refused as a damaged file, leaves the book empty and the file as it was, and
// does so within a small address space and a few seconds.
TEST(WorkbookDamaged, CellsFarApartOrMergesWithoutEndAreRefusedInBoundedMemory)
{
    QByteArray manyMerges;
    // Each area is 78 columns wide (A to BZ) and has a row to itself, so none overlap; together
    // they cover 5000 * 78 = 390,000 cells.
    for (int r = 1; r <= 5000; ++r)
        manyMerges += "<mergeCell ref=\"A" + QByteArray::number(r) + ":BZ" + QByteArray::number(r) + "\"/>";
    // XFD is column 16,384. Rows stored out to their last cell would need 5000 * 16,384 =
    // 81,920,000 places for 5,000 or 10,000 real cells.
    const TBomb bombs[] = {
        {"one cell in the last column of every row", Rows(5000, "<c r=\"XFD#\"><v>1</v></c>"), {}},
        {"cells in the first and the last column", Rows(5000, "<c r=\"A#\"><v>1</v></c><c r=\"XFD#\"><v>2</v></c>"), {}},
        {"thousands of wide merged areas", "<row r=\"1\"><c r=\"A1\"><v>1</v></c></row>", manyMerges},
    };
    QTemporaryDir dir;
    for (const TBomb &bomb : bombs) {
        SCOPED_TRACE(bomb.Name);
        const QString file = dir.filePath(QStringLiteral("bomb.xlsx"));
        ASSERT_TRUE(WriteBook(file, bomb.SheetData, bomb.Merges));
        QFile in(file);
        ASSERT_TRUE(in.open(QIODevice::ReadOnly));
        const QByteArray before = in.readAll();
        // Closed so that the same QFile can be opened again after the load and read from its
        // start.
        in.close();
        EXPECT_LT(before.size(), 64 * 1024);

        TWorkbook book;
        QString error;
        EXPECT_FALSE(book.Load(file, &error));
        EXPECT_TRUE(error.startsWith(QStringLiteral("“bomb.xlsx”不是 .xlsx 工作簿，或已损坏："))) << error.toStdString();
        EXPECT_EQ(book.SheetCount(), 0);
        ASSERT_TRUE(in.open(QIODevice::ReadOnly));
        EXPECT_EQ(in.readAll(), before);
        in.close();

        // The load is repeated under a limit of 768 << 20 = 805,306,368 bytes. A refusal gives the
        // empty string, and the comparison is made only if an answer came back.
        const auto answer = QsTest::RunWithinBounds(qint64(768) << 20, 20, [&]() -> QString {
            TWorkbook child;
            QString why;
            return child.Load(file, &why) ? QStringLiteral("loaded") : QString();
        });
        if (answer)
            EXPECT_EQ(*answer, QString());
    }
}

// What the bounds let through: a merge of the whole sheet, cells at its far corners, and
// many small merged areas, all found where they are.
TEST(WorkbookDamaged, WholeSheetMergeAndFarCornersStillRead)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("corners.xlsx"));
    QByteArray merges = "<mergeCell ref=\"A1:XFD1048576\"/>";
    ASSERT_TRUE(WriteBook(file,
                          "<row r=\"1\"><c r=\"A1\"><v>1</v></c><c r=\"XFD1\"><v>2</v></c></row>"
                          "<row r=\"1048576\"><c r=\"A1048576\"><v>3</v></c></row>",
                          merges));
    TWorkbook book;
    QString error;
    ASSERT_TRUE(book.Load(file, &error)) << error.toStdString();
    const TWorksheet *sheet = book.Sheet(0);
    EXPECT_EQ(sheet->Value(1, XlsxMaxColumns).toDouble(), 2);
    EXPECT_EQ(sheet->Value(XlsxMaxRows, 1).toDouble(), 3);
    // Row 500000, column 9000 holds no cell of its own, so the area must be found from its bounds.
    const auto area = sheet->MergedAreaAt(500000, 9000);
    ASSERT_TRUE(area.has_value());
    EXPECT_EQ(*area, ParseRange(u"A1:XFD1048576"));
    // The merge covers 1,048,576 rows, so a load that grew by one for each covered row would fail
    // here.
    EXPECT_LT(sheet->MergeIndexLoad(), 100000);
}

TEST(WorkbookDamaged, MergedAreasLargeAndSmallAreFoundAfterMergesAndUnmerges)
{
    TWorkbook book;
    TWorksheet *sheet = book.AddSheet(QStringLiteral("S"));
    sheet->Merge(ParseRange(u"A1:B2"));      // small
    sheet->Merge(ParseRange(u"D1:D200"));    // large, several bands
    sheet->Merge(ParseRange(u"F10:Z10"));    // small
    sheet->Merge(ParseRange(u"A300:AZ400")); // large
    // Lookups take the row first, then the column, both from 1: (150, 4) is D150 and (350, 40) is
    // AN350.
    EXPECT_EQ(*sheet->MergedAreaAt(2, 2), ParseRange(u"A1:B2"));
    EXPECT_EQ(*sheet->MergedAreaAt(150, 4), ParseRange(u"D1:D200"));
    EXPECT_EQ(*sheet->MergedAreaAt(350, 40), ParseRange(u"A300:AZ400"));
    // The first area goes; the last takes its place and is still found.
    sheet->Unmerge(ParseRange(u"A1"));
    // Unmerging the single cell A1 removed the whole of A1:B2.
    EXPECT_FALSE(sheet->MergedAreaAt(1, 1).has_value());
    EXPECT_EQ(*sheet->MergedAreaAt(400, 52), ParseRange(u"A300:AZ400"));
    EXPECT_EQ(*sheet->MergedAreaAt(10, 20), ParseRange(u"F10:Z10"));
    // A merge meeting two areas takes them in.
    sheet->Merge(ParseRange(u"D10:F10"));
    // D10:F10 meets D1:D200 at D10 and F10:Z10 at F10. The result is the rectangle around all
    // three, D1:Z200, whose cell Z10 is looked up.
    EXPECT_EQ(*sheet->MergedAreaAt(10, 26), ParseRange(u"D1:Z200"));
    EXPECT_EQ(sheet->MergedAreas().size(), 2u);
    sheet->Unmerge(ParseRange(u"A1:AZ400"));
    EXPECT_TRUE(sheet->MergedAreas().empty());
    // Removing the areas must also clear their index entries, those of large areas included.
    EXPECT_EQ(sheet->MergeIndexLoad(), 0);
    EXPECT_FALSE(sheet->MergedAreaAt(150, 4).has_value());
}

} // namespace
