#pragma once

// Excel template reports. A template is a workbook whose first sheet is laid out as the
// report should look: column A marks the band of each row ("Title", "PageHead",
// "GroupHead", "Data", "GroupFoot", "GroupFoot1", ..., "PageFoot", "Summary"), and cells
// hold field placeholders "[!Name" with optional suffixes (_CGroupN, _CGM, _CAM, _Dyn,
// _Pic). TExcelReport works on the workbooks: it copies bands to the output sheet,
// replaces placeholders, merges equal cells down a column, fits row heights, breaks pages
// and saves. TExcelReportBuilder (unExcelReportBuilder) decides which band to write when.

#include "unWorkbook.h"

#include <QElapsedTimer>
#include <QHash>
#include <QList>
#include <QPair>
#include <QString>
#include <QVariant>

#include <memory>

// Option bits of a build.
enum : int {
    ExcelOneWorkbook = 1,    // every report of an export into one result workbook
    ExcelOwnWorkbook = 2,    // the report's sheet goes into the template's own workbook
    ExcelGroupPageBreak = 4, // a page break at every group end
    ExcelSheetPerGroup = 8,  // a new worksheet for every group
    ExcelFitHeights = 16,    // row heights follow the content of filled cells
};

class TExcelReport
{
public:
    TExcelReport();
    ~TExcelReport();

    static const QStringList &BandNames();
    static QString ProgressTitle() { return QStringLiteral("正在构造Excel报表..."); }

    void SetBits(int Bits) { FBits = Bits; }
    int Bits() const { return FBits; }
    void SetLandscape(bool Landscape) { FLandscape = Landscape; }
    void SetFirstSheetNumber(int N) { FSheetCounter = N; }
    void SetSectionCount(int N) { FSectionCount = N; }
    void SetSheetName(const QString &Name) { FSheetBaseName = Name; }
    // Empties the result workbook; the next build that collects reports reloads it.
    void ResetResult();
    // Lets go of both workbooks (the result and the template's) with the rows they
    // streamed to temporary files: an export that is over, or has failed, keeps nothing.
    void ReleaseBooks();

    // Loads the template, finds the paging column, prepares the output sheet and
    // collects the fields. Raises EQsError when the template cannot be read.
    void Open(const QString &TemplateFile);
    // Copies a band to the next output rows: the rows whose column A is exactly Band, or
    // with Level >= 0 the footer block of that level. False when the band is not found.
    bool CopyBand(const QString &Band, int Level = -1);
    // Replaces the placeholder in the rows copied last. A number written alone in a cell
    // of the General format takes a format with the decimals of its text.
    void ReplaceField(const QString &Placeholder, const QVariant &Value);
    // Fits the heights of the rows copied last that their fields asked for, each once.
    void FitCopiedRows();
    // Goes on to a new output sheet while the section count allows one; false when the
    // output stays on the current sheet.
    bool NextSheet();
    void SetupPage();
    void SetBlockPageBreaks();
    // Saves the result (ResultFile) and removes the working copies. Raises EQsError when
    // the file cannot be written; the file at ResultFile is then as it was.
    void Finish(const QString &ResultFile);
    // Hides the progress window (also when a build fails).
    void CloseProgress();

    // The template's fields: (band, placeholder) in the order collected.
    const QList<QPair<QString, QString>> &Fields() const { return FFields; }
    bool HasFields(const QString &Band) const;
    bool HasGroups() const;
    // The template has rows marked "Title".
    bool HasTitleRows() const;
    // The largest level number after "GroupFoot" in column A, 0 when there is none.
    int HighestFooterLevel() const;
    bool ColumnNumbers() const { return FColumnNumbers; }
    // The first column from B of the rows copied last whose text is exactly Placeholder;
    // -1 when none or when the template has no "_Dyn".
    int PlaceholderColumn(const QString &Placeholder) const;
    int PagingColumn() const { return FPagingColumn; }
    int NextRow() const { return FNextRow; }
    TWorksheet *OutputSheet() const { return FOutput; }
    TWorksheet *TemplateSheet() const { return FTemplate; }
    TWorkbook *ResultBook() const { return FResultBook.get(); }
    TWorkbook *TemplateBook() const { return FTemplateBook.get(); }

    // Rows of the template that form a band: exact match of the column-A text within the
    // rows 1 to Window; with Level >= 0 the level footer. false when none.
    bool FindBand(const QString &Band, int Level, int Window, int &First, int &Last) const;
    // The template rows whose marker contains Band (field collection).
    bool FindBandLoosely(const QString &Band, int Window, int &First, int &Last) const;

private:
    void CollectFields();
    void FindPagingColumn();
    TWorksheet *AddOutputSheet(TWorkbook *Book);
    void NameOutputSheet(TWorksheet *Sheet);
    void FitMergedCellHeight(int Row, int Column);
    void FitRowKeepingHeight(int Row);
    enum : quint8 { FitKeepHeight = 1, FitToContent = 2 };
    void MarkRowToFit(int Row, quint8 How);
    int NumberStyle(int Style, double Value);
    void MergeWithAbove(int Row, int Column, const QString &Placeholder);
    bool MergeAllowedByTemplate(int Column, const QString &Placeholder, bool &NeedsParentCheck);
    // Streams the output rows before the next one (all final); raises EQsError when they
    // cannot be written, a full disk said as the save says it.
    void StreamFinishedRows();
    void ShowProgress(bool Force = false);
    TWorkbook *OutputBook() const;

    std::unique_ptr<TWorkbook> FTemplateBook;
    std::unique_ptr<TWorkbook> FResultBook;
    TWorksheet *FTemplate = nullptr;
    TWorksheet *FOutput = nullptr;
    QHash<quint32, int> FStyleCache; // template style -> output book style
    int FNextRow = 1;
    int FBandFirst = 0;
    int FBandLast = 0;
    int FCopiedFirst = 0;
    int FCopiedLast = 0;
    int FTemplateColumns = 0;
    bool FLandscape = false;
    int FBits = 0;
    int FPagingColumn = -1;
    int FSheetCounter = 1;
    int FSectionCount = 0;
    QString FSheetBaseName;
    QString FTemplateFile;
    QString FLastBand;
    bool FLastBandIsData = false;
    bool FLastBandIsHeadOrFoot = false;
    // Band -> its template rows (first, last; 0 when there is none), for the bands without
    // a level.
    QHash<QString, QPair<int, int>> FBandRows;
    QList<QPair<QString, QString>> FFields;
    bool FColumnNumbers = false;
    bool FStreamRows = false; // no merge field and no paging column look back at earlier rows
    bool FResultReady = false;
    bool FProgressShown = false;
    QElapsedTimer FProgressTimer;
    // What the template says about merging each placeholder: 0 not allowed, 1 allowed,
    // 2 allowed when the column to the left continues its block.
    QHash<QString, int> FMergeRule;
    // The cells of each template band that hold a placeholder (Row: the offset in the band),
    // and those of the rows copied last (Row: the output row), where fields are replaced.
    struct TPlaceholderCell
    {
        int Row = 0;
        int Column = 0;
        QString Template; // the template's text
        bool Words = false; // placeholders among words
        bool Filled = false; // a placeholder alone that its field has filled
    };
    QHash<quint64, std::vector<TPlaceholderCell>> FBandPlaceholders;
    std::vector<TPlaceholderCell> FCopiedPlaceholders;
    // Per row copied last: how its height is fitted once its fields are in.
    std::vector<quint8> FRowsToFit;
    // (style, decimals) -> the style with that number format, in the output book.
    QHash<quint64, int> FNumberStyles;
};
