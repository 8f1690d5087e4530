#pragma once

// One row list over every printed sub-section of a project, for the Excel report builder:
// calculation-book lines, the merged summary of each sub-section, or each sub-section's
// items unmerged. Every row carries the project name and its sub-section name. Also the
// functions that turn a print-list entry ("【" category "】" name) into a template path.

#include "unQsPrintDataWithRemarkView.h"

#include <QStringList>

#include <deque>

class TQsProject;
class TQsSubSection;
class TQsSummaryList;

// Fills List with the merged summary of Section's items for printing, numbering its lines
// from 1 in ItemSort (the printed 序号). The section's own summary list (the one the
// project window shows, in the user's order) is left alone.
void BuildPrintSummary(TQsSubSection *Section, TQsSummaryList &List);

class TQsAllPrintDataItemList : public TQsPrintDataItemWithRemarkList
{
    Q_GADGET
    QS_GADGET_META

public:
    using TQsPrintDataItemWithRemarkList::TQsPrintDataItemWithRemarkList;

    QString ReportName;

    // One row per display line holding both its notation and its expression line; only the
    // first line for an audit report ("_审核").
    void CreateRows(TQsSubItem *Item, const QStringList &NotationLines, int LineCount,
                    const QStringList &ExpressionLines) override;
};

class TQsAllPrintDataView : public TQsPrintDataWithRemarkView
{
    Q_GADGET
    QS_GADGET_META

public:
    TQsAllPrintDataView();
    ~TQsAllPrintDataView() override;

    // The project (0, then CollectSections); -1 and nothing changed for anything else.
    int SetDataObject(TObject *Obj) override;
    // The project name and the names of its sub-sections: 1, or 0 without a project.
    int CollectSections();
    void SetSummaryMode(bool Value) { FSummaryMode = Value; }
    void SetMergeItems(bool Value) { FMergeItems = Value; }
    bool GetSummaryMode() const { return FSummaryMode; }
    bool GetMergeItems() const { return FMergeItems; }
    // Sets the width, the shape and the report name from a report's name, as the Excel
    // export does before each rebuild ("横向" 500 pixels, else 330; "汇总" summary;
    // "不合并" unmerged).
    void SetupForReport(const QString &ReportName);
    const QString &ProjectName() const { return FProjectName; }
    const QStringList &SectionNames() const { return FSectionNames; }
    // The sub-sections the last rebuild printed (those marked for printing).
    int PrintedSectionCount() const { return FPrintedSections; }

    // 0, or -1 without a project.
    int Rebuild() override;

    // The rows as the Excel export reads them: in order, from the first on, made as they are
    // asked for, in the order a rebuild makes them, and let go of well behind the one asked
    // for last (a long book is never held whole). StartStream frees the rows of the last
    // rebuild and counts the printed sub-sections; meanwhile GetRowObject answers the
    // stream's rows (null for one let go), and GetRowCount the rows made so far, having made
    // the one after the furthest asked for while any follows: a reader asking it at every
    // row learns the whole count only at the end. The next Rebuild ends the stream.
    void StartStream();
    TObject *StreamRow(int Index);
    TObject *GetRowObject(int Index) override;
    int GetRowCount() override;
    // Rows held by the stream now (for tests).
    int StreamHeldRows() const { return FStreamEnd - FStreamFirst; }

protected:
    std::unique_ptr<TQsPrintDataItemList> MakeRowList() override;
    void BuildRows(std::vector<std::unique_ptr<TQsPrintDataItemList>> &Lists, std::vector<TObject *> &Rows) override;

private:
    // The rows of one step of the stream and what they live in: a header, a sub-section's
    // summary lines, or an item's (or sub-spec's) row list.
    struct TStreamPart
    {
        std::vector<TObject *> Rows;
        std::unique_ptr<TQsSubItem> Header;
        std::unique_ptr<TQsSummaryList> Summary;
        std::unique_ptr<TQsPrintDataItemList> List;
    };
    // Where the stream stands: a sub-section (its rows started or not), the child of it
    // whose rows follow and the sub-spec under that child (-1: the child itself is next).
    struct TSectionCursor
    {
        int Section = 0;
        bool Started = false;
        int Child = 0;
        int SubSpec = -1;
        IList *Source = nullptr;
        QString SubName;
    };
    // Makes the next part of the stream; false after the last.
    bool NextStreamPart(TStreamPart &Part);
    // Makes the parts of the stream up to row Index (all of them when fewer follow).
    void MakeStreamRows(int Index);
    int CountPrintedSections() const;
    // Gives an item or a summary line the project's name and its sub-section's.
    void NameRow(TObject *Row, const QString &SubName) const;
    TQsSubItem *MakeSectionHeader(int Index);
    void AddSectionHeader(int Index, std::vector<TObject *> &Rows);

    TQsProject *FProject = nullptr;
    QString FProjectName;
    QStringList FSectionNames;
    bool FSummaryMode = false;
    bool FMergeItems = false;
    int FPrintedSections = 0;
    // The header rows of sub-sections without items, owned here until the next rebuild.
    std::vector<std::unique_ptr<TQsSubItem>> FHeaders;
    // The merged summaries printed, one per sub-section (the view's rows point into them).
    std::vector<std::unique_ptr<TQsSummaryList>> FSummaries;
    // The stream: the parts held, their rows numbered from FStreamFirst to FStreamEnd.
    bool FStreaming = false;
    bool FStreamDone = true;
    std::deque<TStreamPart> FStreamParts;
    TSectionCursor FSectionCursor;
    int FStreamFirst = 0;
    int FStreamEnd = 0;
    // One past the furthest row asked for.
    int FStreamNext = 0;
};

// Print-list entries: prefix, "【", category, "】", name.
QString MakeReportEntry(const QString &Category, const QString &Name);
// The reports folder + "打印模板库/" + prefix + category + "/" + name + ".fr3"; empty for an
// entry without "【" or without "】" after it, or one whose parts would leave the template
// library (a "/", "\" or "..").
QString GetReportTemplatePath(const QString &Entry);
bool ReportTemplateExists(const QString &Entry);
// The text after the first "】", or the whole entry.
QString GetReportDisplayName(const QString &Entry);

// The reports folder (program folder + "报表/") and its template library.
QString ReportFolder();
QString ReportTemplateFolder();

namespace QsPrintConst {
inline const QString DefaultTemplate = QStringLiteral("default");
inline const QString DictFileName = QStringLiteral("Print.dict");
inline const QString FavouriteFileName = QStringLiteral("FavouriteRpt.xml");
inline const QString TemplateExt = QStringLiteral(".fr3");
inline const QString SchemeExt = QStringLiteral(".sch");
inline const QString ReportFolderName = QStringLiteral("报表/");
inline const QString TemplateFolderName = QStringLiteral("打印模板库/");
} // namespace QsPrintConst
