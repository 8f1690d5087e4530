#pragma once

// The print data module: connects a project to the report engine. It holds the report,
// seven datasets over the project's print views and the print variable dictionary, and
// answers every report variable ("category_name") from the current record of the dataset
// of its category, reading the field the dictionary names for it.
//
// Preparing a report never changes the project: the views are built from it each time a
// dataset starts (a calculation book's rows as its records are reached, the rows behind let
// go), so a report prints the project as it stands at preparation time.

#include "unQsReport.h"
#include "unVariable.h"

#include <QHash>
#include <QString>
#include <QVariant>

#include <memory>
#include <vector>

class TPlainDataView;
class TQsPrintDataView;
class TQsProject;
class TQsSubSection;
class TQsSummaryList;

class TdmPrint
{
public:
    // Loads the dictionary from DictFile (the program's "报表/打印模板库/Print.dict" when
    // empty); a missing or damaged one shows its box once and the module goes on with what
    // was read.
    explicit TdmPrint(const QString &DictFile = QString());
    ~TdmPrint();
    TdmPrint(const TdmPrint &) = delete;
    TdmPrint &operator=(const TdmPrint &) = delete;

    TQsReport Report;

    TQsUserDataset dstSubSectionList{QStringLiteral("dstSubSectionList")};
    TQsUserDataset dstCalcExprRowVertical{QStringLiteral("dstCalcExprRowVertical")};
    TQsUserDataset dstCalcExprRowHorizontal{QStringLiteral("dstCalcExprRowHorizontal")};
    TQsUserDataset dstCalcExprRowVerticalNoRemark{QStringLiteral("dstCalcExprRowVerticalNoRemark")};
    TQsUserDataset dstCalcExprRowHorizontalNoRemark{QStringLiteral("dstCalcExprRowHorizontalNoRemark")};
    TQsUserDataset dstSectionSummary{QStringLiteral("dstSectionSummary")};
    TQsUserDataset dstSubItemSummary{QStringLiteral("dstSubItemSummary")};

    // False for null; otherwise remembered (not owned).
    bool SetProject(TQsProject *Project);
    TQsProject *Project() const { return FProject; }
    // The print-list entry being generated (the with-remark rows test it for "_审核").
    void SetCurrentReportName(const QString &Name);
    const QString &CurrentReportName() const { return FReportName; }

    // Loads a template; false with LastError() when it is missing or damaged (the report
    // keeps its previous template then). The variables are declared again from the
    // dictionary: a heading " " + category per category, then its variables.
    bool LoadTemplate(const QString &FileName);
    const QString &LastError() const { return FLastError; }
    // The built-in report (used until a template loads).
    void LoadBuiltInReport();
    // The report designer over the loaded template, modal; its preview prepares the
    // template being designed with the module's project. True when the template was saved.
    bool DesignReport(class QWidget *Parent = nullptr);
    // What the designer's preview calls: prepares Template with the project into Pages;
    // the module's own template and pages are left as they were.
    bool PrepareDesign(const TQsReportTemplate &Template, TQsPreparedReport &Pages, QString &Error);

    // Prepares the pages from the project; false with LastError() without a project or
    // when the template names a dataset the module does not have.
    bool PrepareReport();

    const TDictionary &Dictionary() const { return FDictionary; }
    // The OnGetValue handler: nothing is set without a project or for a name the
    // dictionary does not hold; a value the source cannot give becomes "" or 0 by the
    // variable's data type.
    void ReportGetValue(const QString &VarName, QVariant &Value);

    // The views (for the preview's Excel export and for tests).
    TQsPrintDataView *ViewVertical() const { return FVertical.get(); }
    TQsPrintDataView *ViewHorizontal() const { return FHorizontal.get(); }
    TQsPrintDataView *ViewVerticalNoRemark() const { return FVerticalNoRemark.get(); }
    TQsPrintDataView *ViewHorizontalNoRemark() const { return FHorizontalNoRemark.get(); }

private:
    void SetupDatasets();
    void DeclareVariables();
    TQsSubSection *CurrentSection() const;
    int SectionCount() const;
    // The view behind a detail dataset, bound to the current sub-section at record 0 (and
    // rebuilt then, or, for a calculation book, streamed from there).
    void BindDetail(TQsUserDataset &Dataset, class TBaseDataView &View, int Kind, bool &Eof);

    TQsProject *FProject = nullptr;
    TDictionary FDictionary;
    QString FReportName;
    QString FLastError;
    std::unique_ptr<TQsPrintDataView> FHorizontal;
    std::unique_ptr<TQsPrintDataView> FHorizontalNoRemark;
    std::unique_ptr<TQsPrintDataView> FVertical;
    std::unique_ptr<TQsPrintDataView> FVerticalNoRemark;
    std::unique_ptr<TPlainDataView> FSummaryView;
    std::unique_ptr<TPlainDataView> FItemView;
    // The merged summary printed: the module's own, so that the list the project window
    // shows (with the user's sort) is never touched by printing.
    std::unique_ptr<TQsSummaryList> FSummaryList;
    // The detail datasets whose view is to be bound and rebuilt at their next record 0
    // (set by First, so a view is built once per master record).
    std::vector<TQsUserDataset *> FUnbound;
    // Each variable name asked for: the dictionary's variable (null: none) and the source
    // of its category.
    struct TVariableSource
    {
        const TVariable *Variable = nullptr;
        int Source = 0;
        // The variable's field as the calculation book's rows answer it.
        QString RowFieldName;
        int RowField = 0;
    };
    QHash<QString, TVariableSource> FVariableSources;
};

// The message shown when the dictionary cannot be read.
// The global module, made by the program at start-up (null until then).
extern TdmPrint *dmPrint;

inline const QString QsDictErrorMessage = QStringLiteral("无法读取变量字典！请检查该文件是否被破坏。");
