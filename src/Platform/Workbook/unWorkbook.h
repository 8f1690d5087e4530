#pragma once

// Workbooks in the .xlsx format (Office Open XML spreadsheets): a zip of XML parts, read and
// written through libzip. A workbook holds worksheets of typed cells (numbers, texts,
// booleans, error values) with plain formulas, styles kept by their index in the book's
// style table, column widths, row heights, merged areas, page breaks and the page setup
// with the print area and the print titles. A legacy binary .xls workbook is refused.
//
// Worksheets keep their cells compactly (texts and formulas live once in the book's string
// pool); a sheet built row by row sends its finished rows out compressed as it goes, and a
// save writes the package as a stream, so a sheet of some hundred thousand rows is never
// built as one document in memory nor written out uncompressed. The finished file is put
// in place through the safe writer: a failed save leaves the previous file whole.

#include "unCellRef.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <memory>
#include <optional>
#include <vector>

enum class TWriteFailure; // unSafeWrite.h

class TWorkbook;

enum class TCellKind : quint8 { Blank, Number, Text, Boolean, Error };

enum class THorizontalAlign : quint8 { General, Left, Center, Right };
enum class TVerticalAlign : quint8 { Bottom, Center, Top };

// What a new style asks for; AddStyle finds an equal one before it makes one.
struct TCellStyleSpec
{
    QString FontName = QStringLiteral("宋体");
    double FontSize = 11;
    bool Bold = false;
    bool Italic = false;
    THorizontalAlign HAlign = THorizontalAlign::General;
    TVerticalAlign VAlign = TVerticalAlign::Bottom;
    bool Wrap = false;
    bool Border = false; // a thin line on all four sides
    QString NumberFormat; // empty: General
};

// The style table of a book ("cellXfs" and the fonts, fills, borders and number formats
// they use). A cell's style is an index into it; 0 is the book's default style.
class TWorkbookStyles
{
public:
    TWorkbookStyles();

    int Count() const { return int(FXfs.size()); }
    double FontSize(int Style) const;
    QString FontName(int Style) const;
    bool IsBold(int Style) const;
    bool Wraps(int Style) const;
    THorizontalAlign HAlign(int Style) const;
    QString NumberFormat(int Style) const;

    int AddStyle(const TCellStyleSpec &Spec);
    // Style with the number format Code instead of its own (found or added).
    int WithNumberFormat(int Style, const QString &Code);
    // The index in this table of style Style of another book's table, added when there is
    // no equal one yet: several books' styles meet in one without duplicates.
    int ImportStyle(const TWorkbookStyles &From, int Style);

    // Parsing and writing styles.xml (used by TWorkbook).
    bool Read(const QByteArray &Xml, QString *Error);
    QByteArray Write() const;

private:
    struct TXf
    {
        int NumFmt = 0;
        int Font = 0;
        int Fill = 0;
        int Border = 0;
        int XfId = 0;
        QString Attributes; // further attributes, as written (' name="value"'...)
        QString Children;   // the child elements (alignment, protection), as written
        bool Wrap = false;  // the alignment wraps text (read once from Children)
    };
    int FindOrAddPart(QStringList &Parts, const QString &Xml);
    int FindOrAddNumFmt(const QString &Code);
    int FindOrAddXf(const TXf &Xf);
    const TXf *Xf(int Style) const;
    QString FontPart(int Style) const;

    QStringList FFonts;
    QStringList FFills;
    QStringList FBorders;
    QHash<int, QString> FNumFmts; // custom formats by id (164 and above, or as read)
    std::vector<TXf> FXfs;
    QHash<QString, int> FXfIndex;
    QString FCellStyleXfs; // kept as read
    QString FCellStyles;
    QString FDxfs;
    mutable std::vector<double> FFontSizes; // by font, -1 until read
};

struct TPageSetup
{
    enum TOrientation { DefaultOrientation, Portrait, Landscape };
    int PaperSize = 0; // 0: not set; 9 is A4
    TOrientation Orientation = DefaultOrientation;
    int Scale = 0;     // 0: not set
    // Fit to pages: the print is scaled to FitToWidth pages across and FitToHeight down
    // (0: as many as it takes).
    bool FitToPage = false;
    int FitToWidth = 1;
    int FitToHeight = 1;
    bool HasMargins = false;
    double LeftMargin = 0.7; // inches
    double RightMargin = 0.7;
    double TopMargin = 0.75;
    double BottomMargin = 0.75;
    double HeaderMargin = 0.3;
    double FooterMargin = 0.3;
    bool PrintGridlines = false;
    QString OddHeader; // the header and footer codes as stored ("&L...&C...&R...")
    QString OddFooter;
    QString PrintArea;      // "B1:K40" (no sheet name); a defined name of the book
    QString PrintTitleRows; // "$1:$3"
    QString PrintTitleColumns;

    void SetMargins(double Left, double Right, double Top, double Bottom, double Header, double Footer);
    // The right part of the page header, the left and centre parts kept.
    void SetRightHeader(const QString &Text);
    QString RightHeader() const;
};

struct TCell
{
    double Number = 0;
    quint32 Text = 0;    // string pool index of a text or error value
    quint32 Formula = 0; // string pool index of the A1 formula, 0 for none
    quint32 Style = 0;
    TCellKind Kind = TCellKind::Blank;
};

class QIODevice;
class QTemporaryFile;
namespace XlsxZip {
class TDeflater;
}

class TWorksheet
{
public:
    TWorksheet(TWorkbook *Book, const QString &Name);
    ~TWorksheet();

    TWorkbook *Workbook() const { return FBook; }
    const QString &Name() const { return FName; }
    // Refused (false, name unchanged) as TWorkbook::CheckSheetName refuses it. The name is
    // cleaned as AddSheet cleans it, and a sheet that has it only by cleaning makes way.
    bool Rename(const QString &Name);

    // A blank cell reads as an invalid (null) variant; numbers as double, texts as
    // QString, booleans as bool; an error value as its text.
    QVariant Value(int Row, int Column) const;
    TCellKind Kind(int Row, int Column) const;
    bool IsBlank(int Row, int Column) const { return Kind(Row, Column) == TCellKind::Blank; }
    // The cell as text: a text as it is, a number in its shortest form, "TRUE"/"FALSE".
    QString Text(int Row, int Column) const;
    // A null variant blanks the cell (its style stays); a double, integer, bool or text
    // sets that kind; anything else is stored as its text. The formula is cleared.
    void SetValue(int Row, int Column, const QVariant &Value);
    void SetNumber(int Row, int Column, double Value);
    void SetText(int Row, int Column, const QString &Value);

    // The A1 formula without "=", empty for none. A leading "=" is dropped; Cached, when
    // given, is the value the formula last gave (as SetValue takes it), else the cached
    // value stays as it is.
    QString Formula(int Row, int Column) const;
    void SetFormula(int Row, int Column, const QString &Formula, const QVariant &Cached = QVariant());
    QString FormulaR1C1(int Row, int Column) const;
    void SetFormulaR1C1(int Row, int Column, const QString &Formula);

    int Style(int Row, int Column) const;
    void SetStyle(int Row, int Column, int Style);
    void ClearCell(int Row, int Column);

    // Rows and columns that hold a cell (a value, formula or style); invalid when none.
    TCellRange UsedRange() const;
    int LastRow() const;
    int LastColumn() const;

    double DefaultColumnWidth() const { return FDefaultColumnWidth; }
    void SetDefaultColumnWidth(double Width) { FDefaultColumnWidth = Width; }
    double ColumnWidth(int Column) const; // in characters
    void SetColumnWidth(int Column, double Width);
    bool ColumnHidden(int Column) const;
    void SetColumnHidden(int Column, bool Hidden);

    double DefaultRowHeight() const { return FDefaultRowHeight; }
    void SetDefaultRowHeight(double Height) { FDefaultRowHeight = Height; }
    // In points; the default height for a row without its own.
    double RowHeight(int Row) const;
    bool HasRowHeight(int Row) const;
    void SetRowHeight(int Row, double Height);
    // The height the row's content needs: its lines (and wrapped lines) at its fonts'
    // sizes; merged cells do not count. The default height for an empty row.
    double ContentHeight(int Row) const;
    void FitRowHeight(int Row) { SetRowHeight(Row, ContentHeight(Row)); }

    const std::vector<TCellRange> &MergedAreas() const { return FMerges; }
    // Merges the range into one area; areas it meets are taken into it.
    void Merge(const TCellRange &Range);
    void Unmerge(const TCellRange &Range);
    std::optional<TCellRange> MergedAreaAt(int Row, int Column) const;
    // The range lies inside one merged area (a single cell only when it is merged).
    bool InsideOneMergedArea(const TCellRange &Range) const;
    // The entries the merged areas take in the sheet's index of them (a reader's budget).
    qint64 MergeIndexLoad() const { return FMergeIndexLoad; }
    int LargeMergeCount() const { return FLargeMerges; }

    // Page breaks stand before the row (column) given, so 1 is never one.
    const std::vector<int> &RowBreaks() const { return FRowBreaks; }
    void AddRowBreak(int Row);
    bool HasRowBreak(int Row) const;
    const std::vector<int> &ColumnBreaks() const { return FColumnBreaks; }
    void AddColumnBreak(int Column);

    TPageSetup &PageSetup() { return FPageSetup; }
    const TPageSetup &PageSetup() const { return FPageSetup; }

    // Copies the cells of Source (a range of another or the same sheet, of any book) to the
    // block starting at (DestRow, DestColumn): values, formulas (relative references follow),
    // styles (taken into this book's table) and the merged areas inside the range. Row
    // heights and column widths are the caller's. A caller that copies from one sheet of
    // another book again and again keeps StyleCache (source style -> style here) for it.
    void CopyRange(const TWorksheet &From, const TCellRange &Source, int DestRow, int DestColumn,
                   QHash<quint32, int> *StyleCache = nullptr);

    // Streaming a sheet that is built row by row: the rows before Row are final. They are
    // written out now, compressed as the package holds them (to a file of the private
    // temporary folder, which the save copies into the package as it stands), and leave
    // memory with the texts that no other cell uses; they read as blank afterwards and must
    // not be written again. Merged areas, page breaks and the page setup stay in memory.
    // False with the reason when the rows cannot be written (Failure: its cause).
    bool StreamRowsBefore(int Row, QString *Error = nullptr, TWriteFailure *Failure = nullptr);
    // The rows streamed so far (1 to StreamedRows()).
    int StreamedRows() const { return FStreamedRows; }
    // Appends the streamed rows' compressed XML to Device (the save): a deflate stream's
    // part that ends on a byte boundary; with the CRC and the size of the XML it holds.
    bool CopyStreamedRows(QIODevice *Device, quint32 &Crc, quint64 &Size, quint64 &CompressedSize) const;

    // Internals for the reader and writer.
    const TCell *CellAt(int Row, int Column) const;
    struct TRowData
    {
        std::vector<TCell> Cells; // by column - 1
        double Height = 0;        // 0: the default height
        bool Hidden = false;
    };
    const std::vector<TRowData> &Rows() const { return FRows; }
    struct TColumnData
    {
        double Width = 0; // 0: the default width
        bool Hidden = false;
    };
    const std::vector<TColumnData> &Columns() const { return FColumns; }

private:
    friend class TWorkbook;
    friend class TXlsxReader;
    TCell &CellRef(int Row, int Column);
    TRowData &RowRef(int Row);
    TColumnData &ColumnRef(int Column);
    void IndexMerge(int Index, bool Add = true);
    int MergeIndexAt(int Row, int Column) const;
    std::vector<int> AreasMeeting(const TCellRange &Range) const;

    TWorkbook *FBook;
    QString FName;
    QString FAskedName; // the name asked for, when FName is what cleaning made of it
    std::vector<TRowData> FRows;
    std::vector<TColumnData> FColumns;
    double FDefaultColumnWidth = 9;
    double FDefaultRowHeight = 14.25;
    std::vector<TCellRange> FMerges;
    // Merged areas are found by their cells when they are small (cell -> index into
    // FMerges), else by the bands of rows they cross (band -> indexes), so that an area as
    // large as the whole sheet costs no more than its bands.
    QHash<quint64, int> FMergeOfCell;
    QHash<int, std::vector<int>> FMergeBands;
    qint64 FMergeIndexLoad = 0; // entries of both indexes
    int FLargeMerges = 0;       // areas indexed by their bands
    std::vector<int> FRowBreaks;
    std::vector<int> FColumnBreaks;
    TPageSetup FPageSetup;
    std::unique_ptr<QTemporaryFile> FStream;
    std::unique_ptr<XlsxZip::TDeflater> FDeflater; // the streamed rows' compression, kept open
    int FStreamedRows = 0;
    TCellRange FStreamedRange; // the used range of the streamed rows
};

class TWorkbook
{
public:
    TWorkbook();
    ~TWorkbook();
    TWorkbook(const TWorkbook &) = delete;
    TWorkbook &operator=(const TWorkbook &) = delete;

    // Replaces the book by the file's content; false with the reason (the book then stays
    // empty). A legacy .xls file is refused with LegacyFormatMessage.
    bool Load(const QString &File, QString *Error = nullptr);
    // Writes the book through the safe writer; false with the reason. NoSpace tells
    // whether the workbook's file system lacked room, Failure what the cause was (the
    // workbook's place, or the private temporary folder where it is put together: the
    // reason then names that folder, and a full one there leaves NoSpace false).
    bool Save(const QString &File, QString *Error = nullptr, bool *NoSpace = nullptr,
              TWriteFailure *Failure = nullptr);
    // Removes every sheet and style; the book is as new.
    void Clear();
    // The file last loaded or saved.
    const QString &FilePath() const { return FFilePath; }

    int SheetCount() const { return int(FSheets.size()); }
    TWorksheet *Sheet(int Index) const; // 0-based; nullptr outside
    TWorksheet *Sheet(const QString &Name) const;
    int IndexOf(const TWorksheet *Sheet) const;
    // A new sheet at Index (appended when outside 0..count); an empty or refused name
    // gives the first free "SheetN". A name asked for as it stands is taken from a sheet
    // that has it only by cleaning (CleanSheetName), which takes its next free variant:
    // which of the two came first makes no difference.
    TWorksheet *AddSheet(const QString &Name = {}, int Index = -1);
    bool DeleteSheet(int Index);
    int ActiveSheet() const { return FActiveSheet; }
    void SetActiveSheet(int Index);

    // Why a sheet name is refused (empty when it is accepted): empty, 32 characters or
    // more, one of [ ] : * ? / \, a leading or trailing apostrophe, or the name of
    // another sheet of the book (letter case ignored).
    QString CheckSheetName(const QString &Name, const TWorksheet *Self = nullptr) const;
    // Name without the characters no sheet name can hold (control characters, U+FFFE,
    // U+FFFF, half of a surrogate pair), which AddSheet and Rename leave out; when that
    // makes it the name of another sheet, it takes the first free "(2)", "(3)", ... at its
    // end, so that two names differing only in those characters stay two sheets.
    QString CleanSheetName(const QString &Name, const TWorksheet *Self = nullptr) const;

    TWorkbookStyles &Styles() { return FStyles; }
    const TWorkbookStyles &Styles() const { return FStyles; }

    // The book's strings; index 0 is the empty text.
    quint32 Intern(const QString &Text);
    const QString &StringAt(quint32 Index) const { return FStrings[Index]; }
    // Frees those of Candidates that no cell of the book (streamed rows aside) uses any
    // longer; their indexes serve new strings.
    void ReleaseStrings(const std::vector<quint32> &Candidates);

    static QString LegacyFormatMessage(const QString &File);
    // The file is a legacy binary workbook (by its extension or its content).
    static bool IsLegacyWorkbook(const QString &File);

private:
    friend class TWorksheet;
    friend class TXlsxReader;
    struct TDefinedName
    {
        QString Name;
        int LocalSheet = -1;
        QString Text;
    };
    bool WritePackage(const QString &ZipPath, QString *Error, int *Cause) const;
    // Names Sheet (a sheet of the book) as Asked, cleaned; false, nothing changed, when the
    // book refuses the name.
    bool GiveSheetName(TWorksheet &Sheet, const QString &Asked);
    // Another sheet than Self has the name (letter case ignored).
    bool NameTaken(const QString &Name, const TWorksheet *Self) const;

    std::vector<std::unique_ptr<TWorksheet>> FSheets;
    TWorkbookStyles FStyles;
    std::vector<QString> FStrings;
    QHash<QString, quint32> FStringIndex;
    std::vector<quint32> FFreeStrings;
    std::vector<TDefinedName> FOtherNames;
    int FActiveSheet = 0;
    QString FFilePath;
};
