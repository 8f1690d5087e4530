#pragma once

// One row list over every printed sub-section of a project, for the Excel report builder:
// calculation-book lines, the merged summary of each sub-section, or each sub-section's
// items unmerged. Every row carries the project name and its sub-section name. Also the
// functions that turn a print-list entry ("【" category "】" name) into a template path.

#include "unQsPrintDataWithRemarkView.h"

#include <QStringList>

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

protected:
    std::unique_ptr<TQsPrintDataItemList> MakeRowList() override;
    void BuildRows(std::vector<std::unique_ptr<TQsPrintDataItemList>> &Lists, std::vector<TObject *> &Rows) override;

private:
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
