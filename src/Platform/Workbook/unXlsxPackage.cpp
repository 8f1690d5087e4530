// Reading and writing the .xlsx package: the zip entries and their XML.

#include "unWorkbook.h"
#include "unXlsxXml.h"
#include "unXlsxZip.h"

#include "unPlatformPaths.h"
#include "unSafeWrite.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QXmlStreamReader>

#include <zip.h>

#include <algorithm>
#include <cerrno>
#include <memory>

using XlsxXml::TXmlOut;

namespace {

// Reads an .xlsx package into a workbook and writes a workbook back as one. Loading opens the zip,
// follows its relationships to the workbook part, then reads styles, shared strings and sheets in
// turn, since cells refer to shared strings by index. Saving goes the other way: the small parts
// first, then each sheet, then the shared strings, whose numbering is settled only while the
// sheets are written. A sheet may have sent its early rows to a temporary file already,
// compressed, and saving splices them into the sheet's entry. Steps that write leave their cause
// in errno, so it is read before other calls.
const char MainNs[] = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
const char RelNs[] = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
const char PackageRelNs[] = "http://schemas.openxmlformats.org/package/2006/relationships";

// No part of a workbook we read may unpack to more than this.
constexpr qint64 MaxPartSize = qint64(512) << 20;

// Lets a unique_ptr own the archive. zip_discard closes it without writing anything back, which
// suits a file that was opened only to be read, and it runs on every way out of Load.
struct TZipCloser
{
    void operator()(zip_t *Zip) const
    {
        if (Zip)
            zip_discard(Zip);
    }
};
using TZipPtr = std::unique_ptr<zip_t, TZipCloser>;

// The text from zip_error_strerror belongs to the error object, so it is copied into a QString
// before zip_error_fini releases it.
QString ZipErrorText(int Code)
{
    zip_error_t error;
    zip_error_init_with_code(&error, Code);
    const QString text = QString::fromLocal8Bit(zip_error_strerror(&error));
    zip_error_fini(&error);
    return text;
}

// The entry's bytes; false when it is missing, unreadable or larger than MaxPartSize.
bool ReadEntry(zip_t *Zip, const QString &Name, QByteArray &Data)
{
    // Data starts empty, but after a failed read it may hold the bytes gathered so far, so callers
    // go by the result and not by what Data contains.
    Data.clear();
    // The lookup ignores case, so a part named "xl/Workbook.xml" is still found when the
    // relationships spell it "xl/workbook.xml".
    const zip_int64_t index = zip_name_locate(Zip, Name.toUtf8().constData(), ZIP_FL_NOCASE);
    if (index < 0)
        return false;
    zip_file_t *file = zip_fopen_index(Zip, zip_uint64_t(index), 0);
    if (!file)
        return false;
    char buffer[65536];
    bool ok = true;
    for (;;) {
        const zip_int64_t got = zip_fread(file, buffer, sizeof buffer);
        if (got < 0) {
            ok = false;
            break;
        }
        if (got == 0)
            break;
        // The limit is checked against the bytes really unpacked, before they are added, so it
        // holds whatever size the archive states for the entry. Data never grows past MaxPartSize,
        // which is 536,870,912 bytes.
        if (Data.size() + got > MaxPartSize) {
            ok = false;
            break;
        }
        Data.append(buffer, qsizetype(got));
    }
    zip_fclose(file);
    return ok;
}

// Finds an attribute by its name without the prefix. The link from a sheet to its part is usually
// written r:id, but the prefix is the file's own choice. "sheetId" is a different local name and
// is not mistaken for it. Returns an empty string when there is no such attribute.
QString AttributeByLocalName(const QXmlStreamAttributes &Attributes, QStringView Name)
{
    for (const QXmlStreamAttribute &attribute : Attributes)
        if (attribute.name() == Name)
            return attribute.value().toString();
    return {};
}

// Gathers the text of a string item (<si> or <is>): plain <t>, or the runs of rich text.
QString ReadStringItem(QXmlStreamReader &Reader)
{
    QString text;
    // The reader stands on the item's start tag, which counts as depth 1, and the loop ends on the
    // matching end tag. readElementText consumes the end tag of a <t> itself, so that branch takes
    // its level off again at once; otherwise the loop would run on into the next item.
    int depth = 1;
    // Text inside <rPh> is a reading aid and not part of the value. Runs "ab" and "cd" followed by
    // a phonetic "x" give "abcd".
    bool inPhonetic = false;
    while (depth > 0 && !Reader.atEnd()) {
        const auto token = Reader.readNext();
        if (token == QXmlStreamReader::StartElement) {
            ++depth;
            if (Reader.name() == u"rPh")
                inPhonetic = true;
            else if (Reader.name() == u"t" && !inPhonetic)
                text += XlsxXml::DecodeXString(Reader.readElementText()), --depth;
        } else if (token == QXmlStreamReader::EndElement) {
            --depth;
            if (Reader.name() == u"rPh")
                inPhonetic = false;
        }
    }
    return text;
}

} // namespace

// ---- Reading -----------------------------------------------------------------------------

class TXlsxReader
{
public:
    // Serves one load of one book. The book and the archive are borrowed and must outlive the
    // reader. Shared strings and the budget counters are kept across all sheets, while the shared
    // formulas start afresh with each sheet.
    TXlsxReader(TWorkbook &Book, zip_t *Zip) : FBook(Book), FZip(Zip) {}
    bool Read(QString &Error);

private:
    bool ReadRelationships(const QString &Path, QHash<QString, QString> &Targets, QHash<QString, QString> *Types = nullptr);
    bool ReadSharedStrings(const QString &Path, QString &Error);
    bool ReadSheet(TWorksheet &Sheet, const QByteArray &Xml, QString &Error);
    void ReadCell(TWorksheet &Sheet, QXmlStreamReader &Reader, int Row, int &Column);
    // Must be asked before a row or cell is created in the sheet, because it works out the growth
    // from the sizes the sheet has at that moment.
    bool Afford(TWorksheet &Sheet, int Row, int Column);

public:
    // The file is damaged (or made to exhaust the reader): the message says so.
    bool Damaged = false;

private:
    TWorkbook &FBook;
    zip_t *FZip;
    // A sheet keeps its cells row by row up to each row's last cell. What the rows and
    // cells of the book take is held to a budget that grows with the cells the file
    // really holds, so that a few cells far apart cannot claim the memory of millions.
    qint64 FSlots = 0;
    qint64 FCellsRead = 0;
    // Set when Afford refuses. ReadCell has no result to return, so ReadSheet looks at this flag
    // after each child of a row and gives up there.
    bool FOverBudget = false;
    std::vector<quint32> FShared; // shared string index -> pool index
    // The formula text of a shared group together with the cell it was written for. Both are
    // needed to move the formula to the group's other cells.
    struct TSharedFormula
    {
        QString Formula;
        int Row = 0;
        int Column = 0;
    };
    QHash<int, TSharedFormula> FSharedFormulas;
};

// Fills Targets, and Types when asked for, under the same relationship id, so a caller can search
// by type and then look up the target. False means that the part is missing or its XML broken;
// entries read before the break stay in the tables.
bool TXlsxReader::ReadRelationships(const QString &Path, QHash<QString, QString> &Targets, QHash<QString, QString> *Types)
{
    QByteArray xml;
    if (!ReadEntry(FZip, Path, xml))
        return false;
    QXmlStreamReader reader(xml);
    while (!reader.atEnd()) {
        if (reader.readNext() == QXmlStreamReader::StartElement && reader.name() == u"Relationship") {
            const auto attributes = reader.attributes();
            const QString id = attributes.value(QLatin1String("Id")).toString();
            Targets.insert(id, attributes.value(QLatin1String("Target")).toString());
            if (Types)
                Types->insert(id, attributes.value(QLatin1String("Type")).toString());
        }
    }
    return !reader.hasError();
}

// Puts each string item into the book's pool and records its pool index at the item's own
// position. An empty item still takes a place, since cells name the items by counting from 0 and
// one left out would shift all the later texts.
bool TXlsxReader::ReadSharedStrings(const QString &Path, QString &Error)
{
    QByteArray xml;
    if (!ReadEntry(FZip, Path, xml))
        return true; // a book without texts has no shared strings
    QXmlStreamReader reader(xml);
    while (!reader.atEnd()) {
        if (reader.readNext() == QXmlStreamReader::StartElement && reader.name() == u"si")
            FShared.push_back(FBook.Intern(ReadStringItem(reader)));
    }
    if (reader.hasError()) {
        Error = QStringLiteral("共享字符串表无法读取：%1").arg(reader.errorString());
        return false;
    }
    return true;
}

// Reads one <c> and leaves the reader at its end tag. Column comes in as the place for a cell
// without a reference and goes out as the place after this one: after "C5" it is 4, so a following
// cell with no reference lands in D. Only the column of the reference is used; the row is the one
// the caller is in.
void TXlsxReader::ReadCell(TWorksheet &Sheet, QXmlStreamReader &Reader, int Row, int &Column)
{
    const auto attributes = Reader.attributes();
    const QStringView ref = attributes.value(QLatin1String("r"));
    if (!ref.isEmpty()) {
        const TCellAddress address = ParseCellAddress(ref);
        if (address.IsValid())
            Column = address.Column;
    }
    // The element has to be skipped even when the cell is refused, or the caller's loop would go
    // on among the cell's children. Nothing is created in the sheet here, and Afford is asked only
    // once the column is known to be in range.
    if (Column < 1 || Column > XlsxMaxColumns || !Afford(Sheet, Row, Column)) {
        Reader.skipCurrentElement();
        return;
    }
    // The children are gathered first and applied afterwards, because what <v> means depends on
    // this type, and a formula may come before its value.
    const QString type = attributes.value(QLatin1String("t")).toString();
    const int style = attributes.value(QLatin1String("s")).toInt();
    QString value;
    bool hasValue = false;
    QString formula;
    QString inlineText;
    bool hasInline = false;
    while (Reader.readNextStartElement()) {
        const QStringView name = Reader.name();
        if (name == u"v") {
            value = Reader.readElementText();
            hasValue = true;
        } else if (name == u"f") {
            const auto fa = Reader.attributes();
            const bool shared = fa.value(QLatin1String("t")) == u"shared";
            const int si = fa.value(QLatin1String("si")).toInt();
            // readElementText moves the reader past the formula, so the attributes it needs were
            // taken just before.
            formula = Reader.readElementText();
            if (shared) {
                if (!formula.isEmpty()) {
                    // A shared formula that carries text is the group's pattern. It is stored with
                    // its own cell, and a later pattern with the same si replaces it.
                    FSharedFormulas.insert(si, {formula, Row, Column});
                } else {
                    // A member without text takes the pattern moved by its distance from the
                    // pattern's cell. With "A2+B2" stored at C2, the cell C5 lies three rows lower
                    // and needs "A5+B5". The pattern has to come first in the file; if none is
                    // known, the cell keeps its value and gets no formula.
                    const auto it = FSharedFormulas.constFind(si);
                    if (it != FSharedFormulas.cend())
                        formula = MoveFormula(it->Formula, it->Row, it->Column, Row, Column);
                }
            }
        } else if (name == u"is") {
            inlineText = ReadStringItem(Reader);
            hasInline = true;
        } else {
            Reader.skipCurrentElement();
        }
    }
    TCell &cell = Sheet.CellRef(Row, Column);
    // A missing style attribute reads as 0, and a negative one is raised to 0 before the
    // conversion, which would otherwise turn it into a huge index.
    cell.Style = quint32(std::max(0, style));
    if (type == u"s") {
        // The value is a position in the shared strings, turned here into the book's pool index. A
        // position outside the table sets no text, so the cell is left with its style and any
        // formula.
        const qsizetype index = value.toLongLong();
        if (hasValue && index >= 0 && index < qsizetype(FShared.size())) {
            cell.Kind = TCellKind::Text;
            cell.Text = FShared[size_t(index)];
        }
    } else if (type == u"inlineStr") {
        cell.Kind = TCellKind::Text;
        // The text normally sits in an <is> child. When there is none, whatever <v> held is taken
        // instead.
        cell.Text = FBook.Intern(hasInline ? inlineText : value);
    } else if (type == u"str" || type == u"d") {
        // "str" is the stored text result of a formula and "d" a date in text form. Both are kept
        // as the text they are, without a look at the shared strings.
        if (hasValue) {
            cell.Kind = TCellKind::Text;
            cell.Text = FBook.Intern(value);
        }
    } else if (type == u"b") {
        if (hasValue) {
            cell.Kind = TCellKind::Boolean;
            // Both spellings of an XML boolean count as true: "1", and "true" in any case.
            // Everything else becomes 0.
            cell.Number = value.trimmed() == u"1" || value.trimmed().compare(u"true", Qt::CaseInsensitive) == 0;
        }
    } else if (type == u"e") {
        cell.Kind = TCellKind::Error;
        cell.Text = FBook.Intern(value);
    } else if (hasValue) {
        // With no type, or one not handled above, the value is read as a number. Text that does
        // not parse sets neither kind nor number.
        bool ok = false;
        const double number = value.toDouble(&ok);
        if (ok) {
            cell.Kind = TCellKind::Number;
            cell.Number = number;
        }
    }
    // The formula is added beside the stored result and does not replace it, so a formula cell has
    // both. Index 0 in this field stands for no formula, which is why an empty one is not stored.
    if (!formula.isEmpty())
        cell.Formula = FBook.Intern(formula);
    ++Column;
}

namespace {

// Slots (a row or a cell kept) every book may take, and further slots per cell it holds.
constexpr qint64 FreeSlots = qint64(4) << 20;
// The factor leaves room for gaps: each cell read allows 16 slots, so ordinary sheets with some
// empty columns stay well inside the budget, while the fixed part above covers small files with
// far-off cells.
constexpr qint64 SlotsPerCell = 16;
// Entries of the index of merged areas a sheet may take, and its large areas (each
// merge of a large area looks at every area).
constexpr qint64 MaxMergeIndexLoad = qint64(1) << 20;
constexpr int MaxLargeMerges = 4096;

} // namespace

// Charges a cell, or with Column 0 just a row, for the storage it would add: the rows up to Row
// and the cells up to Column in that row. A place that exists already costs nothing. The totals
// run over the whole book, so many sheets cannot each claim the full free share.
bool TXlsxReader::Afford(TWorksheet &Sheet, int Row, int Column)
{
    ++FCellsRead;
    const qint64 rows = Sheet.FRows.size();
    qint64 growth = std::max<qint64>(0, Row - rows);
    // A row not yet kept has no cells, and reading FRows at its index would go out of bounds.
    const qint64 cells = Row <= rows ? qint64(Sheet.FRows[size_t(Row - 1)].Cells.size()) : 0;
    growth += std::max<qint64>(0, Column - cells);
    // A lone cell in column 16384 of each new row costs 1 + 16384 = 16385 slots but adds only 16
    // to the budget. After 256 such rows 4,194,560 slots are taken of 4,198,400; the 257th would
    // need 4,210,945 of 4,198,416 and is refused. A refused cell is not added to FSlots.
    if (FSlots + growth > FreeSlots + SlotsPerCell * FCellsRead) {
        FOverBudget = true;
        return false;
    }
    FSlots += growth;
    return true;
}

// Reads one worksheet part in the order of its elements. readNextStartElement goes through the
// children of the current element only, so each branch must consume its element to the end tag, by
// its own loop or by skipCurrentElement. A branch that did not would make the outer loop take
// inner elements for sheet-level ones.
bool TXlsxReader::ReadSheet(TWorksheet &Sheet, const QByteArray &Xml, QString &Error)
{
    const auto overBudget = [&] {
        Damaged = true;
        Error = QStringLiteral("工作表“%1”的单元格远多于文件所含的内容。").arg(Sheet.Name());
        return false;
    };
    // The si numbers count within one sheet, so a pattern left over from the previous sheet would
    // give its formula to the wrong cells.
    FSharedFormulas.clear();
    QXmlStreamReader reader(Xml);
    TPageSetup &page = Sheet.FPageSetup;
    if (!reader.readNextStartElement() || reader.name() != u"worksheet") {
        Error = QStringLiteral("工作表“%1”不是工作表的内容。").arg(Sheet.Name());
        return false;
    }
    while (reader.readNextStartElement()) {
        const QStringView name = reader.name();
        const auto attributes = reader.attributes();
        if (name == u"sheetFormatPr") {
            bool ok = false;
            const double height = attributes.value(QLatin1String("defaultRowHeight")).toDouble(&ok);
            // An absent attribute does not parse and leaves ok false, so the sheet keeps its own
            // default for it.
            if (ok && height > 0)
                Sheet.FDefaultRowHeight = height;
            const double width = attributes.value(QLatin1String("defaultColWidth")).toDouble(&ok);
            if (ok && width > 0)
                Sheet.FDefaultColumnWidth = width;
            else {
                // Used only when no usable defaultColWidth is given. A baseColWidth of 8 gives a
                // default width of 8.7109375.
                const double base = attributes.value(QLatin1String("baseColWidth")).toDouble(&ok);
                if (ok && base > 0)
                    Sheet.FDefaultColumnWidth = base + 0.7109375;
            }
            reader.skipCurrentElement();
        } else if (name == u"cols") {
            while (reader.readNextStartElement()) {
                if (reader.name() == u"col") {
                    const auto ca = reader.attributes();
                    // Missing or odd bounds are pulled into range, and last is never below first:
                    // min 0 becomes 1, and a max of 3 with a min of 5 becomes 5. Each run
                    // therefore covers at least one column.
                    const int first = std::clamp(ca.value(QLatin1String("min")).toInt(), 1, XlsxMaxColumns);
                    const int last = std::clamp(ca.value(QLatin1String("max")).toInt(), first, XlsxMaxColumns);
                    const double width = ca.value(QLatin1String("width")).toDouble();
                    const bool hidden = ca.value(QLatin1String("hidden")) == u"1" || ca.value(QLatin1String("hidden")) == u"true";
                    // A run to the last column sets no widths of its own beyond the used ones.
                    const int stop = last - first > 1024 ? first + 1024 : last;
                    // A run whose ends lie more than 1024 apart is applied to its first 1025
                    // columns: min 1 and max 16384 stop at 1025, while min 5 and max 30 are set in
                    // full.
                    for (int c = first; c <= stop; ++c) {
                        if (width > 0)
                            Sheet.SetColumnWidth(c, width);
                        if (hidden)
                            Sheet.SetColumnHidden(c, true);
                    }
                }
                reader.skipCurrentElement();
            }
        } else if (name == u"sheetData") {
            int row = 0;
            while (reader.readNextStartElement()) {
                if (reader.name() != u"row") {
                    reader.skipCurrentElement();
                    continue;
                }
                const auto ra = reader.attributes();
                const int r = ra.value(QLatin1String("r")).toInt();
                // A row without a number follows the one before it. After row 7 such a row is 8,
                // and the first of a sheet is 1.
                row = r > 0 ? r : row + 1;
                if (row > XlsxMaxRows) {
                    Error = QStringLiteral("工作表“%1”的行号超出范围。").arg(Sheet.Name());
                    return false;
                }
                bool ok = false;
                const double height = ra.value(QLatin1String("ht")).toDouble(&ok);
                const bool hidden = ra.value(QLatin1String("hidden")) == u"1" || ra.value(QLatin1String("hidden")) == u"true";
                // Setting a height or hiding a row creates the row, so it has to be paid for
                // first. A row with neither costs nothing here; its cells are charged one by one
                // in ReadCell.
                if (((ok && height > 0) || hidden) && !Afford(Sheet, row, 0))
                    return overBudget();
                // A height marked as custom is kept even if it equals the default. One that is not
                // marked is kept only when it differs from the default, so ordinary rows stay
                // without a height of their own. This relies on sheetFormatPr standing before the
                // rows, as the format orders it.
                if (ok && height > 0 && (ra.value(QLatin1String("customHeight")) == u"1" || ra.value(QLatin1String("customHeight")) == u"true"))
                    Sheet.RowRef(row).Height = height;
                else if (ok && height > 0 && height != Sheet.FDefaultRowHeight)
                    Sheet.RowRef(row).Height = height;
                if (hidden)
                    Sheet.RowRef(row).Hidden = true;
                int column = 1;
                while (reader.readNextStartElement()) {
                    if (reader.name() == u"c")
                        ReadCell(Sheet, reader, row, column);
                    else
                        reader.skipCurrentElement();
                    // Checked after each cell, so that the rest of an oversized sheet is not read
                    // through just to be refused.
                    if (FOverBudget)
                        return overBudget();
                }
            }
        } else if (name == u"mergeCells") {
            while (reader.readNextStartElement()) {
                if (reader.name() == u"mergeCell") {
                    const TCellRange range = ParseRange(reader.attributes().value(QLatin1String("ref")));
                    if (range.IsValid())
                        Sheet.Merge(range);
                    // Looked at after each merge, not at the end, because the cost of merging
                    // grows with the areas already there. Stopping early keeps both the index and
                    // the time within limits.
                    if (Sheet.MergeIndexLoad() > MaxMergeIndexLoad || Sheet.LargeMergeCount() > MaxLargeMerges) {
                        Damaged = true;
                        Error = QStringLiteral("工作表“%1”的合并单元格过多。").arg(Sheet.Name());
                        return false;
                    }
                }
                reader.skipCurrentElement();
            }
        } else if (name == u"printOptions") {
            page.PrintGridlines = attributes.value(QLatin1String("gridLines")) == u"1" || attributes.value(QLatin1String("gridLines")) == u"true";
            reader.skipCurrentElement();
        } else if (name == u"pageMargins") {
            page.SetMargins(attributes.value(QLatin1String("left")).toDouble(), attributes.value(QLatin1String("right")).toDouble(),
                            attributes.value(QLatin1String("top")).toDouble(), attributes.value(QLatin1String("bottom")).toDouble(),
                            attributes.value(QLatin1String("header")).toDouble(), attributes.value(QLatin1String("footer")).toDouble());
            reader.skipCurrentElement();
        } else if (name == u"pageSetup") {
            // Absent numbers read as 0. The writer puts out paper size and scale only above 0, so
            // 0 serves as "not set" for both.
            page.PaperSize = attributes.value(QLatin1String("paperSize")).toInt();
            page.Scale = attributes.value(QLatin1String("scale")).toInt();
            const QStringView orientation = attributes.value(QLatin1String("orientation"));
            page.Orientation = orientation == u"landscape" ? TPageSetup::Landscape
                               : orientation == u"portrait" ? TPageSetup::Portrait
                                                             : TPageSetup::DefaultOrientation;
            reader.skipCurrentElement();
        } else if (name == u"headerFooter") {
            while (reader.readNextStartElement()) {
                if (reader.name() == u"oddHeader")
                    page.OddHeader = reader.readElementText();
                else if (reader.name() == u"oddFooter")
                    page.OddFooter = reader.readElementText();
                else
                    reader.skipCurrentElement();
            }
        } else if (name == u"rowBreaks" || name == u"colBreaks") {
            // Both lists have the same shape, and the element's name decides which one is filled.
            // The name is looked at before the inner loop moves the reader on.
            const bool rows = name == u"rowBreaks";
            while (reader.readNextStartElement()) {
                if (reader.name() == u"brk") {
                    // The file names the last row or column before the break, the sheet the first
                    // one after it. An id of 20 becomes a break at 21, and saving subtracts the 1
                    // again.
                    const int id = reader.attributes().value(QLatin1String("id")).toInt();
                    if (rows)
                        Sheet.AddRowBreak(id + 1);
                    else
                        Sheet.AddColumnBreak(id + 1);
                }
                reader.skipCurrentElement();
            }
        } else {
            reader.skipCurrentElement();
        }
    }
    // Broken XML makes readNextStartElement return false just as a normal end does, so the loops
    // above end quietly and only this check tells the two apart.
    if (reader.hasError()) {
        Error = QStringLiteral("工作表“%1”无法读取：%2").arg(Sheet.Name(), reader.errorString());
        return false;
    }
    return true;
}

// Reads the whole book. The shared strings must be loaded before any sheet, since cells look their
// texts up at once, and the defined names come last, since they refer to sheets by position. On
// false the book may be partly filled; Load clears it.
bool TXlsxReader::Read(QString &Error)
{
    QHash<QString, QString> rootTargets;
    QHash<QString, QString> rootTypes;
    QString bookPath = QStringLiteral("xl/workbook.xml");
    if (ReadRelationships(QStringLiteral("_rels/.rels"), rootTargets, &rootTypes)) {
        for (auto it = rootTypes.cbegin(); it != rootTypes.cend(); ++it)
            if (it.value().endsWith(QStringLiteral("/officeDocument"))) {
                // Zip entries have no leading slash, so an absolute target "/xl/workbook.xml" is
                // looked up as "xl/workbook.xml". Without a usable root relationship the usual
                // path set above is tried.
                const QString target = rootTargets.value(it.key());
                bookPath = target.startsWith(QLatin1Char('/')) ? target.mid(1) : target;
            }
    }
    QByteArray bookXml;
    if (!ReadEntry(FZip, bookPath, bookXml)) {
        Error = QStringLiteral("文件中没有工作簿的内容(%1)。").arg(bookPath);
        return false;
    }
    const QString bookFolder = QFileInfo(bookPath).path();
    // The relationships of a part lie in a _rels folder beside it: "xl/workbook.xml" has its own
    // in "xl/_rels/workbook.xml.rels".
    const QString relsPath = bookFolder + QStringLiteral("/_rels/") + QFileInfo(bookPath).fileName() + QStringLiteral(".rels");
    QHash<QString, QString> targets;
    QHash<QString, QString> types;
    // The result is not needed. Without this part the styles and strings are looked for at their
    // usual paths below, and a sheet whose id finds no target fails later with a message that
    // names it.
    ReadRelationships(relsPath, targets, &types);
    // Turns a target into an entry name. A relative one counts from the workbook's folder:
    // "worksheets/sheet1.xml" becomes "xl/worksheets/sheet1.xml", and cleanPath works out any ".."
    // in it, which the zip lookup would not.
    auto resolve = [&bookFolder](const QString &target) {
        if (target.startsWith(QLatin1Char('/')))
            return target.mid(1);
        return QDir::cleanPath(bookFolder + QLatin1Char('/') + target);
    };
    QString stylesPath = bookFolder + QStringLiteral("/styles.xml");
    QString stringsPath = bookFolder + QStringLiteral("/sharedStrings.xml");
    for (auto it = types.cbegin(); it != types.cend(); ++it) {
        if (it.value().endsWith(QStringLiteral("/styles")))
            stylesPath = resolve(targets.value(it.key()));
        else if (it.value().endsWith(QStringLiteral("/sharedStrings")))
            stringsPath = resolve(targets.value(it.key()));
    }

    struct TSheetEntry
    {
        QString Name;
        QString Part;
    };
    std::vector<TSheetEntry> sheets;
    struct TNameEntry
    {
        QString Name;
        int Local = -1;
        QString Text;
    };
    std::vector<TNameEntry> names;
    int activeTab = 0;
    QXmlStreamReader reader(bookXml);
    // Sheets and names are only collected here. A sheet goes into the book once its own part has
    // been found, in the order of this list, which is also the order that localSheetId and
    // activeTab count in.
    while (!reader.atEnd()) {
        if (reader.readNext() != QXmlStreamReader::StartElement)
            continue;
        const auto attributes = reader.attributes();
        if (reader.name() == u"sheet") {
            const QString id = AttributeByLocalName(attributes, u"id");
            // A sheet's name is of the format's escaped kind, as a string item's text.
            const QString name = XlsxXml::DecodeXString(attributes.value(QLatin1String("name")).toString());
            sheets.push_back({name, resolve(targets.value(id))});
        } else if (reader.name() == u"workbookView") {
            activeTab = attributes.value(QLatin1String("activeTab")).toInt();
        } else if (reader.name() == u"definedName") {
            bool ok = false;
            int local = attributes.value(QLatin1String("localSheetId")).toInt(&ok);
            // -1 marks a name that belongs to the whole book. It cannot be 0, which is the first
            // sheet.
            if (!ok)
                local = -1;
            const QString name = attributes.value(QLatin1String("name")).toString();
            names.push_back({name, local, reader.readElementText()});
        }
    }
    if (reader.hasError()) {
        Error = QStringLiteral("工作簿(workbook.xml)无法读取：%1").arg(reader.errorString());
        return false;
    }
    QByteArray stylesXml;
    if (ReadEntry(FZip, stylesPath, stylesXml) && !FBook.FStyles.Read(stylesXml, &Error))
        return false;
    if (!ReadSharedStrings(stringsPath, Error))
        return false;
    for (const TSheetEntry &entry : sheets) {
        QByteArray xml;
        if (!ReadEntry(FZip, entry.Part, xml)) {
            Error = QStringLiteral("工作表“%1”的内容缺失或过大。").arg(entry.Name);
            return false;
        }
        TWorksheet *sheet = FBook.AddSheet(entry.Name);
        if (!ReadSheet(*sheet, xml, Error))
            return false;
    }
    for (const TNameEntry &name : names) {
        TWorksheet *sheet = FBook.Sheet(name.Local);
        // The sheet part of "'Sheet'!$B$1:$K$9", part by part.
        auto areas = [](const QString &text) {
            QStringList parts;
            for (const QString &part : text.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
                const qsizetype bang = part.lastIndexOf(QLatin1Char('!'));
                parts.append(part.mid(bang + 1).trimmed());
            }
            return parts;
        };
        if (sheet && name.Name.compare(u"_xlnm.Print_Area", Qt::CaseInsensitive) == 0) {
            const QStringList parts = areas(name.Text);
            // Only the first area is kept, without its dollar signs: "$B$1:$K$9" is stored as
            // "B1:K9". The writer puts the signs back.
            sheet->FPageSetup.PrintArea = parts.value(0).remove(QLatin1Char('$'));
        } else if (sheet && name.Name.compare(u"_xlnm.Print_Titles", Qt::CaseInsensitive) == 0) {
            for (const QString &part : areas(name.Text)) {
                if (part.isEmpty())
                    continue;
                // The first character after an optional "$" tells the two kinds apart: "$1:$3"
                // begins with a digit and repeats rows, "$A:$B" repeats columns. Both may occur in
                // one name, hence the loop.
                const QChar first = part.at(part.front() == u'$' && part.size() > 1 ? 1 : 0);
                if (first.isDigit())
                    sheet->FPageSetup.PrintTitleRows = part;
                else
                    sheet->FPageSetup.PrintTitleColumns = part;
            }
        } else {
            // Names with no meaning here, and print names tied to no sheet of the book, are kept
            // with their text unchanged so that saving writes them back.
            FBook.FOtherNames.push_back({name.Name, name.Local, name.Text});
        }
    }
    FBook.SetActiveSheet(activeTab);
    return true;
}

// Replaces the book's content with that of the file. Whatever was there is dropped at once, and a
// failure clears the book again, so a caller never sees one that is half read. The file's path is
// recorded only on success.
bool TWorkbook::Load(const QString &File, QString *Error)
{
    Clear();
    QString error;
    auto fail = [&](const QString &message) {
        Clear();
        if (Error)
            *Error = message;
        return false;
    };
    // The old format is not a zip archive, so it is recognised before zip_open, and the user gets
    // a message about the format instead of one about damage.
    if (IsLegacyWorkbook(File))
        return fail(LegacyFormatMessage(File));
    int code = 0;
    TZipPtr zip(zip_open(QFile::encodeName(File).constData(), ZIP_RDONLY, &code));
    if (!zip) {
        if (!QFileInfo::exists(File))
            return fail(QStringLiteral("文件“%1”不存在。").arg(File));
        return fail(QStringLiteral("“%1”不是 .xlsx 工作簿，或已损坏：%2").arg(QFileInfo(File).fileName(), ZipErrorText(code)));
    }
    // Declared after the archive's owner and so destroyed before it, which keeps the reader's
    // borrowed pointer valid throughout.
    TXlsxReader reader(*this, zip.get());
    if (!reader.Read(error)) {
        if (reader.Damaged)
            return fail(QStringLiteral("“%1”不是 .xlsx 工作簿，或已损坏：%2").arg(QFileInfo(File).fileName(), error));
        return fail(QStringLiteral("“%1”无法读取：%2").arg(QFileInfo(File).fileName(), error));
    }
    if (FSheets.empty())
        return fail(QStringLiteral("“%1”中没有工作表。").arg(QFileInfo(File).fileName()));
    FFilePath = File;
    return true;
}

// ---- Writing -----------------------------------------------------------------------------

namespace {

// A workbook is put together in the private temporary folder (its streamed rows, its
// package). What failed there, from the step's error number: a write cut short carries
// none, and a folder with next to no room left then counts as full.
TWriteFailure StagingFailure(int Error, const QString &Folder)
{
    TWriteFailure failure = WriteFailureOf(Error);
    if (failure == TWriteFailure::None || failure == TWriteFailure::Other) {
        const qint64 free = FreeDiskSpace(Folder);
        // Less than 1,048,576 bytes free is taken as a full disk. A negative figure means that the
        // space is not known and proves nothing. The result is never None, so a failed step always
        // reports some cause.
        failure = free >= 0 && free < (1 << 20) ? TWriteFailure::NoSpace : TWriteFailure::Other;
    }
    return failure;
}

// The message of such a failure: the cause and the folder as every writer says them, else
// Otherwise (which names the step).
QString StagingMessage(TWriteFailure Failure, const QString &Folder, const QString &Otherwise)
{
    const QString said = TemporaryFolderFailureMessage(Failure, Folder);
    return said.isEmpty() ? Otherwise : said;
}

QString AbsoluteArea(const QString &Area)
{
    // "B1:K9" -> "$B$1:$K$9"; row ("1:3") and column ("A:B") spans take "$" before each end.
    QStringList ends = Area.split(QLatin1Char(':'));
    for (QString &end : ends) {
        // Existing dollar signs go first, because print titles are stored with theirs: "$1"
        // becomes "1" and then "$1" again, not "$$1".
        end.remove(QLatin1Char('$'));
        const TCellAddress address = ParseCellAddress(end);
        if (address.IsValid())
            end = CellName(address.Row, address.Column, true);
        else
            end.prepend(QLatin1Char('$'));
    }
    return ends.join(QLatin1Char(':'));
}

// A run of equal R1C1 formulas down one column, written once as a shared formula.
struct TSharedRun
{
    // The si number of the run in the file. The cell in FirstRow carries the formula and the
    // range; the others refer to it by this number alone.
    int Index = 0;
    int FirstRow = 0;
    int LastRow = 0;
};

// Packs a cell's place into one hash key, the row above the lowest 16 bits: row 3, column 2 gives
// 3 * 65536 + 2 = 196610. Column numbers stay well below 65536, so no two cells share a key.
quint64 Key(int Row, int Column)
{
    return (quint64(quint32(Row)) << 16) | quint32(Column);
}

// A <t> of a string item; blanks at its ends and line breaks are kept.
void WriteTextElement(TXmlOut &out, const QString &Text)
{
    // An XML reader of this format may drop outer blanks unless xml:space says otherwise. An empty
    // text is tested first, as it has no front or back to look at.
    const bool keepSpace = !Text.isEmpty() && (Text.front().isSpace() || Text.back().isSpace() || Text.contains(u'\n'));
    out << (keepSpace ? "<t xml:space=\"preserve\">" : "<t>");
    out.XString(Text);
    out << "</t>";
}

// One <row> of the sheet data. With the shared-string tables a text cell refers to the
// shared strings, without them (rows written as a stream) it holds its text inline.
void WriteRowXml(TXmlOut &out, const TWorkbook &Book, int row, const TWorksheet::TRowData &data,
                 const QHash<quint64, TSharedRun> *SharedFormulas, std::vector<qint32> *SharedIndex,
                 std::vector<quint32> *SharedOrder)
{
    // A row with no height, not hidden and with nothing but empty cells is left out altogether.
    // Because each row states its number, leaving one out moves nothing.
    bool any = data.Height > 0 || data.Hidden;
    for (const TCell &cell : data.Cells)
        if (cell.Kind != TCellKind::Blank || cell.Formula || cell.Style) {
            any = true;
            break;
        }
    if (!any)
        return;
    out << "<row r=\"" << row << "\"";
    if (data.Height > 0) {
        out << " ht=\"";
        out.Number(data.Height);
        out << "\" customHeight=\"1\"";
    }
    if (data.Hidden)
        out << " hidden=\"1\"";
    out << ">";
    for (size_t c = 0; c < data.Cells.size(); ++c) {
        const TCell &cell = data.Cells[c];
        if (cell.Kind == TCellKind::Blank && !cell.Formula && !cell.Style)
            continue;
        const int column = int(c) + 1;
        out << "<c r=\"";
        out.CellName(row, column);
        out << "\"";
        if (cell.Style)
            out << " s=\"" << int(cell.Style) << "\"";
        const bool formula = cell.Formula != 0;
        // SharedIndex and SharedOrder have to be passed together or both be null: the first one
        // decides how texts are written, and the second is used without a check of its own.
        const bool inlineText = !SharedIndex && !formula && cell.Kind == TCellKind::Text;
        switch (cell.Kind) {
        case TCellKind::Text:
            // A formula's text result goes directly into <v> as "str" and takes no place in the
            // shared strings, with or without the tables.
            out << (formula ? " t=\"str\"" : inlineText ? " t=\"inlineStr\"" : " t=\"s\"");
            break;
        case TCellKind::Boolean:
            out << " t=\"b\"";
            break;
        case TCellKind::Error:
            out << " t=\"e\"";
            break;
        default:
            break;
        }
        // A styled empty cell is one closed tag with no value. An empty cell with a formula goes
        // on, to write the formula without a stored result.
        if (cell.Kind == TCellKind::Blank && !formula) {
            out << "/>";
            continue;
        }
        out << ">";
        if (formula) {
            // Streamed rows come without a table, so the iterator is an empty one then. The test
            // for the table comes first in the condition below and keeps that iterator from being
            // compared.
            const auto it = SharedFormulas ? SharedFormulas->constFind(Key(row, column))
                                           : QHash<quint64, TSharedRun>::const_iterator();
            if (!SharedFormulas || it == SharedFormulas->cend()) {
                out << "<f>";
                out.Text(Book.StringAt(cell.Formula));
                out << "</f>";
            } else if (it->FirstRow == row) {
                // The top cell of a run states the range and the text. A run over rows 2 to 5 of
                // column C writes ref="C2:C5" here, and the three cells under it carry only the
                // number. The rows are written from top to bottom, so a reader meets the text
                // first.
                out << "<f t=\"shared\" ref=\"" << RangeName(TCellRange{row, column, it->LastRow, column})
                    << "\" si=\"" << it->Index << "\">";
                out.Text(Book.StringAt(cell.Formula));
                out << "</f>";
            } else {
                out << "<f t=\"shared\" si=\"" << it->Index << "\"/>";
            }
        }
        switch (cell.Kind) {
        case TCellKind::Number:
            out << "<v>";
            out.Number(cell.Number);
            out << "</v>";
            break;
        case TCellKind::Boolean:
            out << "<v>" << (cell.Number != 0 ? "1" : "0") << "</v>";
            break;
        case TCellKind::Error:
            out << "<v>";
            out.Text(Book.StringAt(cell.Text));
            out << "</v>";
            break;
        case TCellKind::Text:
            if (formula) {
                out << "<v>";
                out.Text(Book.StringAt(cell.Text));
                out << "</v>";
            } else if (inlineText) {
                out << "<is>";
                WriteTextElement(out, Book.StringAt(cell.Text));
                out << "</is>";
            } else {
                // Gives a text its number at first use. If pool entry 7 is the first text met, its
                // slot changes from -1 to 0 and SharedOrder begins with 7; further cells with
                // entry 7 also write 0. The writer of the shared strings follows SharedOrder, so
                // the numbers match.
                qint32 &index = (*SharedIndex)[cell.Text];
                if (index < 0) {
                    index = qint32(SharedOrder->size());
                    SharedOrder->push_back(cell.Text);
                }
                out << "<v>" << index << "</v>";
            }
            break;
        case TCellKind::Blank:
            break;
        }
        out << "</c>";
    }
    out << "</row>";
}

} // namespace

// Writes the rows above Row, as far as they exist, to a compressed temporary file and frees their
// cells. Rows already written are not written again, so Row may be given in growing steps; one
// that adds nothing returns true at once. The caller must be done with those rows, since their
// cells are gone afterwards.
bool TWorksheet::StreamRowsBefore(int Row, QString *Error, TWriteFailure *Failure)
{
    const int last = std::min(Row - 1, int(FRows.size()));
    if (last <= FStreamedRows)
        return true;
    // The cause first, read before the message's making can change it.
    const QString staging = PrivateTempFolder();
    const auto fail = [this, Error, Failure, &staging] {
        const TWriteFailure failure = StagingFailure(errno, staging);
        if (Failure)
            *Failure = failure;
        if (Error)
            *Error = StagingMessage(failure, staging,
                                    QStringLiteral("写文件失败：%1").arg(FStream->fileName().isEmpty() ? staging : FStream->fileName()));
        return false;
    };
    if (!FStream) {
        FStream = std::make_unique<QTemporaryFile>(staging + QStringLiteral("xlsx-rows-XXXXXX"));
        errno = 0;
        // The message needs the stream's file name, so it is made before the reset. The reset
        // leaves no stream behind, so the next call tries to open one anew and a save does not
        // find an unopened file.
        if (!FStream->open()) {
            fail();
            FStream.reset();
            return false;
        }
        FDeflater = std::make_unique<XlsxZip::TDeflater>();
    }
    // Pool indexes of the texts and formulas in the dropped cells, one entry for each use, so a
    // text in three cells is listed three times. Index 0 is left out.
    std::vector<quint32> texts;
    // Cleared so that a number left over from an earlier call is not taken for the cause of a
    // failed write.
    errno = 0;
    {
        XlsxZip::TDeflateDevice device(FDeflater.get(), FStream.get());
        TXmlOut out(&device);
        for (int row = FStreamedRows + 1; row <= last; ++row) {
            TRowData &data = FRows[size_t(row - 1)];
            // Without the tables each row stands on its own, with inline texts and full formulas.
            // The numbering of shared strings does not exist until the save, long after this row
            // has been compressed.
            WriteRowXml(out, *FBook, row, data, nullptr, nullptr, nullptr);
            int first = 0;
            int lastColumn = 0;
            for (size_t c = 0; c < data.Cells.size(); ++c) {
                const TCell &cell = data.Cells[c];
                if (cell.Kind != TCellKind::Blank || cell.Formula || cell.Style) {
                    if (!first)
                        first = int(c) + 1;
                    lastColumn = int(c) + 1;
                }
                if (cell.Text)
                    texts.push_back(cell.Text);
                if (cell.Formula)
                    texts.push_back(cell.Formula);
            }
            if (first) {
                // The extent of the filled cells has to be noted now, as the cells are about to
                // go. Row 2 with columns 3 to 5 and then row 4 with columns 1 to 2 give rows 2 to
                // 4, columns 1 to 5. A row with only a height does not extend it.
                if (!FStreamedRange.IsValid())
                    FStreamedRange = {row, first, row, lastColumn};
                FStreamedRange.LastRow = row;
                FStreamedRange.FirstColumn = std::min(FStreamedRange.FirstColumn, first);
                FStreamedRange.LastColumn = std::max(FStreamedRange.LastColumn, lastColumn);
            }
            // Swapping with an empty vector gives the memory back, where clear() would keep it
            // reserved. The row itself stays in FRows, so row numbers still match their positions.
            std::vector<TCell>().swap(data.Cells);
        }
        // The part ends on a byte boundary: the save puts the sheet's head before it and
        // its other rows after it.
        if (!out.Flush() || !FDeflater->Finish(false, FStream.get()) || !FStream->flush())
            return fail();
    }
    // Moved on only after everything was flushed. The strings are released after that too, since
    // the rows were written from them.
    FStreamedRows = last;
    FBook->ReleaseStrings(texts);
    return true;
}

// Appends the streamed rows, still compressed, to Device and reports what the entry's totals need.
// With no streamed rows it writes nothing and returns true with zeros, which leave the combined
// checksum and sizes unchanged.
bool TWorksheet::CopyStreamedRows(QIODevice *Device, quint32 &Crc, quint64 &Size, quint64 &CompressedSize) const
{
    Crc = 0;
    Size = CompressedSize = 0;
    if (!FStream)
        return true;
    if (!FStream->flush())
        return false;
    // Reads through a second handle, so the stream's own position stays at its end and more rows
    // can follow after a save. The flush before it makes sure that this handle sees all the bytes.
    QFile copy(FStream->fileName());
    if (!copy.open(QIODevice::ReadOnly))
        return false;
    char buffer[1 << 16];
    for (;;) {
        const qint64 got = copy.read(buffer, sizeof buffer);
        if (got < 0)
            return false;
        if (got == 0)
            break;
        if (Device->write(buffer, got) != got)
            return false;
    }
    Crc = FDeflater->Crc();
    Size = FDeflater->Size();
    CompressedSize = FDeflater->CompressedSize();
    return true;
}

// Writes the whole package to ZipPath. The book itself is not changed; the numbering of shared
// strings lives in local tables. Order matters: the sheets fill those tables, so the shared
// strings part can only come after the last sheet.
bool TWorkbook::WritePackage(const QString &ZipPath, QString *Error, int *Cause) const
{
    // Cause: the system's error number of the step that failed, read before anything else
    // can change it.
    auto fail = [Error, Cause](const QString &message, int error = errno) {
        if (Error)
            *Error = message;
        if (Cause)
            *Cause = error;
        return false;
    };
    XlsxZip::TZipWriter zip;
    // The step's error number first, before the message's making can change it.
    auto zipFail = [&fail, &zip] {
        // Asking for the error text may change errno, and the order in which a call's arguments
        // are evaluated is not fixed, so the number is saved in a statement of its own.
        const int error = errno;
        return fail(zip.ErrorString(), error);
    };
    errno = 0;
    if (!zip.Open(ZipPath))
        return zipFail();

    // One slot for each entry of the string pool, with -1 for a text that no cell has used yet.
    // Only texts given a number reach the file.
    std::vector<qint32> sharedIndex(FStrings.size(), -1);
    std::vector<quint32> sharedOrder;
    const int sheetCount = int(FSheets.size());

    QString book = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<workbook xmlns=\"%1\" "
                                  "xmlns:r=\"%2\"><bookViews><workbookView activeTab=\"%3\"/></bookViews><sheets>")
                       .arg(QLatin1String(MainNs), QLatin1String(RelNs))
                       .arg(std::clamp(FActiveSheet, 0, std::max(0, sheetCount - 1)));
    QString rels = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<Relationships xmlns=\"%1\">")
                       .arg(QLatin1String(PackageRelNs));
    QString types = QStringLiteral(
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
        "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
        "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
        "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
        "<Override PartName=\"/xl/workbook.xml\" "
        "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml\"/>"
        "<Override PartName=\"/xl/styles.xml\" "
        "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml\"/>"
        "<Override PartName=\"/xl/sharedStrings.xml\" "
        "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sharedStrings+xml\"/>");
    QString names;
    for (int s = 0; s < sheetCount; ++s) {
        const TWorksheet &sheet = *FSheets[size_t(s)];
        // In one step: a name's own "%1" stays as it is. A sheet's name is of the format's
        // escaped kind, which readers resolve: its own "_x0041_" goes escaped.
        book += QStringLiteral("<sheet name=\"%1\" sheetId=\"%2\" r:id=\"rId%2\"/>")
                    .arg(XlsxXml::EscapeXString(sheet.Name()), QString::number(s + 1));
        // The sheets take rId1 up to their count, and the styles and shared strings the two after
        // that: with three sheets they are rId4 and rId5. The same numbers are used for the sheet
        // entries in the workbook part, so all three places must change together.
        rels += QStringLiteral("<Relationship Id=\"rId%1\" "
                               "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet\" "
                               "Target=\"worksheets/sheet%1.xml\"/>")
                    .arg(s + 1);
        types += QStringLiteral("<Override PartName=\"/xl/worksheets/sheet%1.xml\" "
                                "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml\"/>")
                     .arg(s + 1);
        const QString prefix = QuotedSheetName(sheet.Name()) + QLatin1Char('!');
        const TPageSetup &page = sheet.PageSetup();
        // localSheetId counts sheets from 0, unlike sheetId above. The area goes in with the last
        // arg call, so a "%1" in a sheet's name is not taken for a place to fill.
        if (!page.PrintArea.isEmpty())
            names += QStringLiteral("<definedName name=\"_xlnm.Print_Area\" localSheetId=\"%1\">%2</definedName>")
                         .arg(s)
                         .arg(XlsxXml::Escape(prefix + AbsoluteArea(page.PrintArea)));
        // Columns and rows to repeat share one defined name, joined by a comma. Reading splits
        // them again and tells them apart by their first character.
        QStringList titles;
        if (!page.PrintTitleColumns.isEmpty())
            titles.append(prefix + AbsoluteArea(page.PrintTitleColumns));
        if (!page.PrintTitleRows.isEmpty())
            titles.append(prefix + AbsoluteArea(page.PrintTitleRows));
        if (!titles.isEmpty())
            names += QStringLiteral("<definedName name=\"_xlnm.Print_Titles\" localSheetId=\"%1\">%2</definedName>")
                         .arg(s)
                         .arg(XlsxXml::Escape(titles.join(QLatin1Char(','))));
    }
    for (const TDefinedName &name : FOtherNames) {
        names += QStringLiteral("<definedName name=\"%1\"").arg(XlsxXml::Escape(name.Name));
        if (name.LocalSheet >= 0)
            names += QStringLiteral(" localSheetId=\"%1\"").arg(name.LocalSheet);
        names += QLatin1Char('>') + XlsxXml::Escape(name.Text) + QStringLiteral("</definedName>");
    }
    book += QStringLiteral("</sheets>");
    if (!names.isEmpty())
        book += QStringLiteral("<definedNames>") + names + QStringLiteral("</definedNames>");
    // The results saved with the formulas are only the last known ones, so fullCalcOnLoad asks the
    // program that opens the book to work them all out again.
    book += QStringLiteral("<calcPr calcId=\"191029\" fullCalcOnLoad=\"1\"/></workbook>");
    rels += QStringLiteral("<Relationship Id=\"rId%1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles\" "
                           "Target=\"styles.xml\"/>"
                           "<Relationship Id=\"rId%2\" "
                           "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/sharedStrings\" "
                           "Target=\"sharedStrings.xml\"/></Relationships>")
                .arg(sheetCount + 1)
                .arg(sheetCount + 2);
    types += QStringLiteral("</Types>");
    const QByteArray rootRels = QByteArrayLiteral(
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
        "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
        "<Relationship Id=\"rId1\" "
        "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" "
        "Target=\"xl/workbook.xml\"/></Relationships>");

    const std::pair<const char *, QByteArray> parts[] = {{"[Content_Types].xml", types.toUtf8()},
                                                         {"_rels/.rels", rootRels},
                                                         {"xl/workbook.xml", book.toUtf8()},
                                                         {"xl/_rels/workbook.xml.rels", rels.toUtf8()},
                                                         {"xl/styles.xml", FStyles.Write()}};
    for (const auto &[name, data] : parts)
        if (!zip.AddEntry(QByteArray(name), data))
            return zipFail();

    for (int s = 0; s < sheetCount; ++s) {
        const TWorksheet &sheet = *FSheets[size_t(s)];
        // The sheet's entry: its head, the rows streamed while it was built (compressed
        // then), its other rows and its tail, as one deflate stream.
        if (!zip.BeginEntry(QStringLiteral("xl/worksheets/sheet%1.xml").arg(s + 1).toUtf8()))
            return zipFail();
        // Head and tail each have their own compressor, because the rows between them were
        // compressed earlier by another. The three outputs are laid end to end, and only the tail
        // closes the stream.
        XlsxZip::TDeflater headPart;
        XlsxZip::TDeflater tailPart;
        XlsxZip::TDeflateDevice headDevice(&headPart, zip.Device());
        XlsxZip::TDeflateDevice tailDevice(&tailPart, zip.Device());

        // Shared formulas: runs of two or more cells down a column with one R1C1 form.
        QHash<quint64, TSharedRun> shared;
        {
            struct TOpen
            {
                int First = 0;
                int Last = 0;
                QString R1C1;
            };
            QHash<int, TOpen> open;
            std::vector<std::pair<int, TOpen>> runs;
            // Streamed rows have no cells any more, so runs are found only among rows still in
            // memory. Those rows are also the only ones written with this table.
            const auto &rows = sheet.Rows();
            for (size_t r = 0; r < rows.size(); ++r) {
                const auto &cells = rows[r].Cells;
                for (size_t c = 0; c < cells.size(); ++c) {
                    if (!cells[c].Formula)
                        continue;
                    const int row = int(r) + 1;
                    const int column = int(c) + 1;
                    // Relative references look the same in this form wherever they stand: "A2+B2"
                    // in C2 and "A3+B3" in C3 both read RC[-2]+RC[-1]. Comparing these texts is
                    // what finds copies of one formula.
                    const QString r1c1 = FormulaToR1C1(FStrings[cells[c].Formula], row, column);
                    auto it = open.find(column);
                    // A run grows only by the row directly beneath it. With equal formulas in rows
                    // 2 to 4 and another in row 5, the run 2 to 4 is stored when row 5 is met, and
                    // row 5 opens a new one. An empty row in between ends a run too.
                    if (it != open.end() && it->Last == row - 1 && it->R1C1 == r1c1) {
                        it->Last = row;
                        continue;
                    }
                    if (it != open.end() && it->Last > it->First)
                        runs.push_back({column, *it});
                    open.insert(column, {row, row, r1c1});
                }
            }
            // Runs that reach the last formula of their column were not closed by a later one and
            // are collected here. The hash gives them in no fixed order, which does no harm, as
            // the numbers only have to differ.
            for (auto it = open.cbegin(); it != open.cend(); ++it)
                if (it->Last > it->First)
                    runs.push_back({it.key(), *it});
            int index = 0;
            for (const auto &[column, run] : runs) {
                for (int row = run.First; row <= run.Last; ++row)
                    shared.insert(Key(row, column), {index, run.First, run.Last});
                ++index;
            }
        }

        TXmlOut out(&headDevice);
        // The format prescribes the order of the elements in a worksheet, from sheetPr down to
        // colBreaks. A new element must be put at its proper place in this sequence, not just
        // anywhere.
        out << "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<worksheet xmlns=\"" << MainNs
            << "\" xmlns:r=\"" << RelNs << "\">";
        if (sheet.PageSetup().FitToPage)
            out << "<sheetPr><pageSetUpPr fitToPage=\"1\"/></sheetPr>";
        const TCellRange used = sheet.UsedRange();
        out << "<dimension ref=\"" << (used.IsValid() ? RangeName(used) : QStringLiteral("A1")) << "\"/>";
        out << "<sheetViews><sheetView" << (s == FActiveSheet ? " tabSelected=\"1\"" : "") << " workbookViewId=\"0\"/></sheetViews>";
        out << "<sheetFormatPr defaultRowHeight=\"" << XlsxXml::NumberText(sheet.DefaultRowHeight())
            << "\" customHeight=\"1\" defaultColWidth=\"" << XlsxXml::NumberText(sheet.DefaultColumnWidth()) << "\"/>";
        const auto &columns = sheet.Columns();
        bool colsOpen = false;
        // Neighbouring columns with equal width and visibility become one <col>. If columns 1 to 3
        // are 10 wide and column 4 has nothing set, this writes min 1 and max 3 and skips column
        // 4. The index last is already the next column, since the vector counts from 0.
        for (int c = 1; c <= int(columns.size());) {
            const auto &data = columns[size_t(c - 1)];
            int last = c;
            while (last < int(columns.size()) && columns[size_t(last)].Width == data.Width
                   && columns[size_t(last)].Hidden == data.Hidden)
                ++last;
            if (data.Width > 0 || data.Hidden) {
                // Opened only when a column needs it, because an empty <cols> is not allowed by
                // the format.
                if (!colsOpen) {
                    out << "<cols>";
                    colsOpen = true;
                }
                // The element is written for a hidden column too, even if it has no width of its
                // own; it then states the sheet's default without marking it as custom.
                const double width = data.Width > 0 ? data.Width : sheet.DefaultColumnWidth();
                out << "<col min=\"" << c << "\" max=\"" << last << "\" width=\"" << XlsxXml::NumberText(width) << "\"";
                if (data.Width > 0)
                    out << " customWidth=\"1\"";
                if (data.Hidden)
                    out << " hidden=\"1\"";
                out << "/>";
            }
            c = last + 1;
        }
        if (colsOpen)
            out << "</cols>";

        out << "<sheetData>";
        // Rows streamed while the sheet was built come first, as they were written.
        quint32 rowsCrc = 0;
        quint64 rowsSize = 0;
        quint64 rowsCompressed = 0;
        // The order is fixed: the writer's buffered text goes to the compressor, the compressor's
        // rest to the zip, and only then the streamed rows. If anything of the head were still
        // held back, it would land behind the rows.
        if (!out.Flush() || !headPart.Finish(false, zip.Device())
            || !sheet.CopyStreamedRows(zip.Device(), rowsCrc, rowsSize, rowsCompressed)) {
            const int error = errno;
            return fail(QStringLiteral("工作表“%1”的行无法写出：%2").arg(sheet.Name(), zip.ErrorString()), error);
        }
        out.SetDevice(&tailDevice);
        const auto &rows = sheet.Rows();
        // StreamedRows counts the rows already copied, so as an index it points at the first one
        // that is left: with 100 streamed, the loop starts at index 100, which is row 101.
        for (size_t r = size_t(sheet.StreamedRows()); r < rows.size(); ++r)
            WriteRowXml(out, *this, int(r) + 1, rows[r], &shared, &sharedIndex, &sharedOrder);
        out << "</sheetData>";

        const auto &merges = sheet.MergedAreas();
        if (!merges.empty()) {
            // A copy is sorted, by row and then column, since the sheet's own list must stay as it
            // is in a const save. The same areas give the same output in whatever order they were
            // merged.
            std::vector<TCellRange> sorted = merges;
            std::sort(sorted.begin(), sorted.end(), [](const TCellRange &a, const TCellRange &b) {
                return std::tie(a.FirstRow, a.FirstColumn) < std::tie(b.FirstRow, b.FirstColumn);
            });
            out << "<mergeCells count=\"" << int(sorted.size()) << "\">";
            for (const TCellRange &area : sorted)
                out << "<mergeCell ref=\"" << RangeName(area) << "\"/>";
            out << "</mergeCells>";
        }
        const TPageSetup &page = sheet.PageSetup();
        if (page.PrintGridlines)
            out << "<printOptions gridLines=\"1\"/>";
        out << "<pageMargins left=\"" << XlsxXml::NumberText(page.LeftMargin) << "\" right=\""
            << XlsxXml::NumberText(page.RightMargin) << "\" top=\"" << XlsxXml::NumberText(page.TopMargin) << "\" bottom=\""
            << XlsxXml::NumberText(page.BottomMargin) << "\" header=\"" << XlsxXml::NumberText(page.HeaderMargin)
            << "\" footer=\"" << XlsxXml::NumberText(page.FooterMargin) << "\"/>";
        // Written only if at least one setting differs from "not set", and each attribute again
        // only when its own value is set, so the reading program applies its defaults to the rest.
        if (page.PaperSize > 0 || page.Orientation != TPageSetup::DefaultOrientation || page.Scale > 0 || page.FitToPage) {
            out << "<pageSetup";
            if (page.PaperSize > 0)
                out << " paperSize=\"" << page.PaperSize << "\"";
            if (page.Scale > 0)
                out << " scale=\"" << page.Scale << "\"";
            if (page.FitToPage)
                out << " fitToWidth=\"" << std::max(0, page.FitToWidth) << "\" fitToHeight=\"" << std::max(0, page.FitToHeight) << "\"";
            if (page.Orientation != TPageSetup::DefaultOrientation)
                out << " orientation=\"" << (page.Orientation == TPageSetup::Landscape ? "landscape" : "portrait") << "\"";
            out << "/>";
        }
        if (!page.OddHeader.isEmpty() || !page.OddFooter.isEmpty()) {
            out << "<headerFooter>";
            if (!page.OddHeader.isEmpty()) {
                out << "<oddHeader>";
                out.Text(page.OddHeader);
                out << "</oddHeader>";
            }
            if (!page.OddFooter.isEmpty()) {
                out << "<oddFooter>";
                out.Text(page.OddFooter);
                out << "</oddFooter>";
            }
            out << "</headerFooter>";
        }
        // Writes one list of breaks, or nothing for an empty list. max is the last position along
        // the break, counted from 0, so row breaks get the last column and column breaks the last
        // row.
        auto breaks = [&out](const char *name, const std::vector<int> &list, int max) {
            if (list.empty())
                return;
            out << "<" << name << " count=\"" << int(list.size()) << "\" manualBreakCount=\"" << int(list.size()) << "\">";
            for (int at : list)
                out << "<brk id=\"" << (at - 1) << "\" max=\"" << max << "\" man=\"1\"/>";
            out << "</" << name << ">";
        };
        breaks("rowBreaks", sheet.RowBreaks(), XlsxMaxColumns - 1);
        breaks("colBreaks", sheet.ColumnBreaks(), XlsxMaxRows - 1);
        out << "</worksheet>";
        if (!out.Flush() || !tailPart.Finish(true, zip.Device()))
            return zipFail();
        // The checksum covers the uncompressed bytes of the whole entry, yet each piece was summed
        // by itself. Joining two sums needs the length of the second piece, and the pieces must be
        // joined in the order in which they lie in the file.
        const quint32 crc = XlsxZip::CombineCrc(XlsxZip::CombineCrc(headPart.Crc(), rowsCrc, rowsSize), tailPart.Crc(),
                                                tailPart.Size());
        if (!zip.EndEntry(crc, headPart.CompressedSize() + rowsCompressed + tailPart.CompressedSize(),
                          headPart.Size() + rowsSize + tailPart.Size()))
            return zipFail();
    }

    // Shared strings, in the order the sheets first used them.
    {
        if (!zip.BeginEntry("xl/sharedStrings.xml"))
            return zipFail();
        XlsxZip::TDeflater part;
        XlsxZip::TDeflateDevice device(&part, zip.Device());
        TXmlOut out(&device);
        out << "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<sst xmlns=\"" << MainNs << "\" count=\""
            << int(sharedOrder.size()) << "\" uniqueCount=\"" << int(sharedOrder.size()) << "\">";
        // The position of an item is the number that cells refer to, so the list may be neither
        // sorted nor shortened here. The part is written even if empty, because the content types
        // and relationships already name it.
        for (quint32 index : sharedOrder) {
            out << "<si>";
            WriteTextElement(out, FStrings[index]);
            out << "</si>";
        }
        out << "</sst>";
        if (!out.Flush() || !part.Finish(true, zip.Device()) || !zip.EndEntry(part.Crc(), part.CompressedSize(), part.Size()))
            return zipFail();
    }
    // Closing can still fail, so its result decides whether the package counts as written.
    if (!zip.Close())
        return zipFail();
    return true;
}


// Builds the complete package in a temporary folder and copies it to File only when it is
// finished, so an error while building does not touch the existing workbook. A book without sheets
// gets one first, which stays in the book. FFilePath changes only after the copy succeeded.
bool TWorkbook::Save(const QString &File, QString *Error, bool *NoSpace, TWriteFailure *Failure)
{
    if (NoSpace)
        *NoSpace = false;
    if (Failure)
        *Failure = TWriteFailure::None;
    auto fail = [Error, Failure](const QString &message, TWriteFailure cause = TWriteFailure::Other) {
        if (Error)
            *Error = message;
        if (Failure)
            *Failure = cause;
        return false;
    };
    // The name "a.xlsx" does not end in ".xls", so only the old extension is refused here.
    if (File.endsWith(QStringLiteral(".xls"), Qt::CaseInsensitive))
        return fail(QStringLiteral("不能保存为旧格式的 .xls 工作簿，请使用 .xlsx。"));
    if (FSheets.empty())
        AddSheet();
    // The package is put together in a folder of its own in the private temporary folder. A
    // full disk there, or a folder that may not be written, is said naming that folder, since
    // the workbook's own place is not at fault (NoSpace stays false: the target has room).
    const QString staging = PrivateTempFolder();
    auto stagingFail = [&](int cause, const QString &otherwise) {
        const TWriteFailure failure = StagingFailure(cause, staging);
        return fail(StagingMessage(failure, staging, otherwise), failure);
    };
    errno = 0;
    // The folder is removed with its contents when this object goes out of scope, whichever way
    // the function ends. It must therefore live until the copy is done.
    QTemporaryDir work(staging + QStringLiteral("xlsx-XXXXXX"));
    if (!work.isValid()) {
        const int cause = errno;
        return stagingFail(cause, QStringLiteral("无法建立临时文件夹：%1").arg(staging));
    }
    const QString zipPath = work.filePath(QStringLiteral("book.xlsx"));
    QString error;
    int cause = 0;
    // WritePackage returns the error number it caught at the failing step. errno itself may have
    // changed by now, so the number is what gets judged.
    if (!WritePackage(zipPath, &error, &cause))
        return stagingFail(cause, QStringLiteral("工作簿无法写出：%1").arg(error));

    TWriteFailure copied = TWriteFailure::None;
    // From here on a failure concerns the target and not the temporary folder, so the copy's own
    // message and cause are passed on, and NoSpace is left for the copy to set.
    if (!SafeCopyFile(zipPath, File, &error, NoSpace, {}, &copied))
        return fail(error, copied);
    FFilePath = File;
    return true;
}
