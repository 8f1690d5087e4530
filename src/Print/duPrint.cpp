/*
 * Supplies a report engine with records and values from a project, through callbacks set on the
 * report's datasets. The sub-section dataset is the master: its record number is an index into the
 * project's sub-section list, and the detail datasets bind their views to the sub-section it
 * stands on. The engine's First marks a detail dataset as unbound, its end test at record 0 then
 * binds the view, and ReportGetValue reads fields from the rows of that view. A project must be
 * set before pages are prepared, and the calculation views are emptied again afterwards.
 */
#include "duPrint.h"

#include "unMessageService.h"
#include "unPlainDataView.h"
#include "unQsAllPrintDataView.h"
#include "unQsPrintDataNoRemarkView.h"
#include "unQsPrintDataView.h"
#include "unQsPrintDataWithRemarkView.h"
#include "unQsHeapTopKept.h"
#include "unQsPrjSurvey.h"
#include "unQsProject.h"
#include "unQsReportDesigner.h"
#include "unQsSubSection.h"
#include "unQsSummary.h"

#include <QDateTime>

#include <algorithm>

TdmPrint *dmPrint = nullptr;

namespace {

// The variable categories the module answers, with the dataset behind each.
enum TSource { srSection, srVertical, srHorizontal, srVerticalNoRemark, srHorizontalNoRemark, srSummary, srItems, srSurvey, srNone };

// Ties a category name, kept as UTF-8 bytes, to the source that answers it.
struct TCategorySource
{
    const char *Name;
    TSource Source;
};

// Whole names are compared, so "分部" does not catch the longer names that begin with it and the
// order of the entries does not matter.
const TCategorySource kCategories[] = {
    {"分部", srSection},
    {"纵向计算书行", srVertical},
    {"横向计算书行", srHorizontal},
    {"纵向无注释计算书行", srVerticalNoRemark},
    {"横向无注释计算书行", srHorizontalNoRemark},
    {"分部汇兑", srSummary},
    {"分部汇总(不合并相同项)", srItems},
    {"项目概况", srSurvey},
};

// Gives srNone for a category outside the table; ReportGetValue then reads no source and falls
// back to the default of the variable's data type.
TSource SourceOf(const QString &Category)
{
    for (const TCategorySource &c : kCategories)
        if (Category.compare(QString::fromUtf8(c.Name), Qt::CaseInsensitive) == 0)
            return c.Source;
    return srNone;
}

// Unassigned, the empty text, a number equal to 0 or false.
bool IsEmptyValue(const QVariant &V)
{
    // Must come before the switch: a null string or number counts as empty whatever its type.
    if (!V.isValid() || V.isNull())
        return true;
    switch (V.typeId()) {
    // The type is known to be QString here, so the text is looked at in place instead of being
    // copied out. The text "0" is not empty; only a numeric 0 is.
    case QMetaType::QString: return static_cast<const QString *>(V.constData())->isEmpty();
    case QMetaType::Bool: return !V.toBool();
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float: return V.toDouble() == 0;
    // Other types, a date for instance, count as filled once they are not null.
    default: return false;
    }
}

// The value of one business object's field, or an invalid value.
QVariant FieldOf(TObject *Obj, const QString &Field)
{
    QVariant v;
    // A book asks its rows for every field of every record: the cast to the rows' own class
    // compares two types, where the cast across to the interface searches the hierarchy.
    IPropAccess *access = nullptr;
    if (auto *row = dynamic_cast<TQsPrintDataItem *>(Obj))
        access = row;
    else
        access = dynamic_cast<IPropAccess *>(Obj);
    // GetPropValue reports success with 0. A null Obj passes both casts as null and ends, like an
    // object without the interface, in the invalid value below.
    if (access && access->GetPropValue(Field, v) == 0)
        return v;
    return QVariant();
}

// The categories and variables of the built-in report.
const char *const kBuiltInVariables[][2] = {
    {"项目", "编号"}, {"项目", "名称"},
    {"项目概况", "项目名称"}, {"项目概况", "招标人"}, {"项目概况", "招标人法人"}, {"项目概况", "投标人"},
    {"项目概况", "投标人法人"}, {"项目概况", "编制单位"}, {"项目概况", "编制人"}, {"项目概况", "编制类型"},
    {"项目概况", "编制人证号"}, {"项目概况", "编制日期"}, {"项目概况", "审核人"}, {"项目概况", "审核人证号"},
    {"项目概况", "审核单位"}, {"项目概况", "负责人"}, {"项目概况", "建设单位法人代码"}, {"项目概况", "建设单位"},
    {"项目概况", "建设单位法人"}, {"项目概况", "中介机构法人"}, {"项目概况", "设计单位"}, {"项目概况", "施工单位"},
    {"项目概况", "结构制式"}, {"项目概况", "建筑类别"},
    {"分部", "名称"},
    {"纵向计算书行", "序号"}, {"纵向计算书行", "定额编号"}, {"纵向计算书行", "定额名称"}, {"纵向计算书行", "单位"},
    {"纵向计算书行", "数量"}, {"纵向计算书行", "注释"}, {"纵向计算书行", "计算式"},
    {"横向计算书行", "序号"}, {"横向计算书行", "定额编号"}, {"横向计算书行", "定额名称"}, {"横向计算书行", "单位"},
    {"横向计算书行", "数量"}, {"横向计算书行", "注释"}, {"横向计算书行", "计算式"},
    {"纵向无注释计算书行", "序号"}, {"纵向无注释计算书行", "定额编号"}, {"纵向无注释计算书行", "定额名称"},
    {"纵向无注释计算书行", "单位"}, {"纵向无注释计算书行", "数量"}, {"纵向无注释计算书行", "计算式"},
    {"横向无注释计算书行", "序号"}, {"横向无注释计算书行", "定额编号"}, {"横向无注释计算书行", "定额名称"},
    {"横向无注释计算书行", "单位"}, {"横向无注释计算书行", "数量"}, {"横向无注释计算书行", "计算式"},
    {"汇兑分部", "序号"}, {"汇兑分部", "编号"}, {"汇兑分部", "名称"}, {"汇兑分部", "工程量"},
    {"汇兑分部", "单位"}, {"汇兑分部", "相同项"}, {"汇兑分部", "部位"},
};

// The cell sits at the top of its band with a full frame; callers move the rectangle or clear
// Frame where they need something else.
TQsReportObject Cell(double X, double W, double H, const QString &Text, TQsHAlign Align = TQsHAlign::Left,
                     bool Bold = false)
{
    TQsReportObject o;
    o.Rect = QRectF(X, 0, W, H);
    o.Text = Text;
    o.HAlign = Align;
    o.Bold = Bold;
    o.Frame = flAll;
    return o;
}

} // namespace

TdmPrint::TdmPrint(const QString &DictFile)
{
    FHorizontal = std::make_unique<TQsPrintDataWithRemarkView>();
    FHorizontalNoRemark = std::make_unique<TQsPrintDataNoRemarkView>();
    FVertical = std::make_unique<TQsPrintDataWithRemarkView>();
    FVerticalNoRemark = std::make_unique<TQsPrintDataNoRemarkView>();
    FSummaryView = std::make_unique<TPlainDataView>();
    FItemView = std::make_unique<TPlainDataView>();
    FSummaryList = std::make_unique<TQsSummaryList>();
    FHorizontal->SetLineWidth(500);
    FHorizontalNoRemark->SetLineWidth(500);
    FVertical->SetLineWidth(330);
    FVerticalNoRemark->SetLineWidth(330);
    const QString dict = DictFile.isEmpty() ? ReportTemplateFolder() + QsPrintConst::DictFileName : DictFile;
    if (!FDictionary.LoadFromFile(dict))
        ShowError(QsDictErrorMessage);
    // The views have to exist by now, because the dataset callbacks keep plain pointers to them.
    // For the same reason a view must not be replaced later without setting the callbacks again.
    SetupDatasets();
    LoadBuiltInReport();
}

TdmPrint::~TdmPrint()
{
    // Report is declared before the datasets and so is destroyed after them; the pointers it was
    // given by AddDataset are dropped while they still point to live objects.
    Report.ClearDatasets();
    FProject = nullptr;
}

// Null leaves the project set earlier in place. Nothing is rebuilt here: views already bound keep
// their object until their dataset next starts.
bool TdmPrint::SetProject(TQsProject *Project)
{
    if (!Project)
        return false;
    FProject = Project;
    return true;
}

// Only the calculation book views take the name; the two summary views do not.
void TdmPrint::SetCurrentReportName(const QString &Name)
{
    FReportName = Name;
    for (TQsPrintDataView *v : {FVertical.get(), FHorizontal.get(), FVerticalNoRemark.get(), FHorizontalNoRemark.get()})
        v->SetReportName(Name);
}

int TdmPrint::SectionCount() const
{
    auto *list = FProject ? dynamic_cast<IList *>(FProject->GetSubSectionList()) : nullptr;
    return list ? list->Count() : 0;
}

// Null without a project, past the last sub-section, or when the list item is not a TQsSubSection.
TQsSubSection *TdmPrint::CurrentSection() const
{
    auto *list = FProject ? dynamic_cast<IList *>(FProject->GetSubSectionList()) : nullptr;
    if (!list || dstSubSectionList.IsEof())
        return nullptr;
    return dynamic_cast<TQsSubSection *>(list->GetItem(dstSubSectionList.RecNo()));
}

void TdmPrint::SetupDatasets()
{
    // Sub-sections not marked for printing are skipped as the dataset moves.
    auto skipUnprinted = [this](TQsUserDataset &D) {
        // Moves forward until a sub-section to be printed, or to the record equal to the count
        // when none is left, which the end test reads as the end. With three sub-sections of which
        // only the last is printed, record 0 becomes 2; with none printed it becomes 3. A list
        // item that is not a sub-section is passed over too.
        auto *list = FProject ? dynamic_cast<IList *>(FProject->GetSubSectionList()) : nullptr;
        while (list && D.RecNo() < list->Count()) {
            auto *section = dynamic_cast<TQsSubSection *>(list->GetItem(D.RecNo()));
            if (section && section->GetIsPrint())
                break;
            D.SetRecNo(D.RecNo() + 1);
        }
    };
    // Skipping here as well as in OnNext covers the first record, which no Next leads to.
    // Repeating it is harmless, since a printed sub-section stops it at once. The helper is
    // captured by value because it is a local that is gone when the callbacks run.
    dstSubSectionList.OnCheckEOF = [this, skipUnprinted](TQsUserDataset &D, bool &Eof) {
        skipUnprinted(D);
        // With no sub-sections the count less one is -1, so record 0 is already past the end.
        Eof = !FProject || D.RecNo() > SectionCount() - 1;
    };
    dstSubSectionList.OnNext = [skipUnprinted](TQsUserDataset &D) { skipUnprinted(D); };

    struct TDetail
    {
        TQsUserDataset *Dataset;
        TBaseDataView *View;
        int Kind; // 0 calculation book, 1 summary, 2 items
    };
    // Kind 0 must go only with a TQsPrintDataView: the callbacks and BindDetail cast to that class
    // without checking.
    const TDetail details[] = {
        {&dstCalcExprRowVertical, FVertical.get(), 0},
        {&dstCalcExprRowHorizontal, FHorizontal.get(), 0},
        {&dstCalcExprRowVerticalNoRemark, FVerticalNoRemark.get(), 0},
        {&dstCalcExprRowHorizontalNoRemark, FHorizontalNoRemark.get(), 0},
        {&dstSectionSummary, FSummaryView.get(), 1},
        {&dstSubItemSummary, FItemView.get(), 2},
    };
    for (const TDetail &d : details) {
        // Copied out of the table for the callbacks, which outlive this local array.
        TBaseDataView *view = d.View;
        const int kind = d.Kind;
        d.Dataset->OnCheckEOF = [this, view, kind](TQsUserDataset &D, bool &Eof) { BindDetail(D, *view, kind, Eof); };
        // The lines of one item make a block: a record continues the one before it unless
        // it is the first line of an item (the one that carries the quantity).
        if (kind == 0)
            d.Dataset->OnCheckContinues = [view](TQsUserDataset &D, bool &Continues) {
                // Looks at the second row of the record's pair: record 3 is rows 6 and 7, and row
                // 7 decides. A missing row does not continue anything.
                const TQsPrintDataItem *row = static_cast<TQsPrintDataView *>(view)->StreamPrintRow(2 * D.RecNo() + 1);
                Continues = row && !row->GetShowQuantity();
            };
        d.Dataset->OnFirst = [this](TQsUserDataset &D) {
            // Entered once at most, so that the single erase in BindDetail clears the mark even
            // after several First calls.
            if (std::find(FUnbound.begin(), FUnbound.end(), &D) == FUnbound.end())
                FUnbound.push_back(&D);
        };
    }
    for (TQsUserDataset *d : {&dstSubSectionList, &dstCalcExprRowVertical, &dstCalcExprRowHorizontal,
                              &dstCalcExprRowVerticalNoRemark, &dstCalcExprRowHorizontalNoRemark, &dstSectionSummary,
                              &dstSubItemSummary})
        Report.AddDataset(d);
}

// Answers the end test of a detail dataset and binds its view on the way. For a calculation book,
// record r exists only if row 2r+1 does: with 7 rows, records 0 to 2 ask for rows 1, 3 and 5, and
// record 3 asks for row 7 and ends the dataset. The other kinds have one row for each record.
void TdmPrint::BindDetail(TQsUserDataset &Dataset, TBaseDataView &View, int Kind, bool &Eof)
{
    // Set first, so that the early return below leaves the dataset empty.
    Eof = true;
    if (!FProject || dstSubSectionList.IsEof())
        return;
    // The engine asks at record 0 more than once (before the detail band and as it starts);
    // the view is built on the first question after First.
    const auto unbound = std::find(FUnbound.begin(), FUnbound.end(), &Dataset);
    if (Dataset.RecNo() == 0 && unbound != FUnbound.end()) {
        // Taken off before the view is built, so later questions at record 0 use the rows already
        // there instead of starting over.
        FUnbound.erase(unbound);
        TQsSubSection *section = CurrentSection();
        // The summary view shows a list computed from the sub-section, which has to be filled
        // before the view is given it; the other views read the sub-section itself.
        if (Kind == 1) {
            BuildPrintSummary(section, *FSummaryList);
            View.SetDataObject(FSummaryList.get());
        } else
            View.SetDataObject(section);
        // A calculation book's rows are made as the records are reached, so that the first
        // pages of a long sub-section come before its last rows are made.
        if (Kind == 0)
            static_cast<TQsPrintDataView &>(View).StartStream();
        else
            View.Rebuild();
    }
    // Two rows make one record of a calculation book; an odd last row has no partner.
    if (Kind == 0)
        Eof = !static_cast<TQsPrintDataView &>(View).StreamRow(2 * Dataset.RecNo() + 1);
    else
        Eof = Dataset.RecNo() > View.GetRowCount() - 1;
}

// Resolves the name to a variable and a source, reads the current record of that source, then
// replaces an empty result by the default of the data type.
void TdmPrint::ReportGetValue(const QString &VarName, QVariant &Value)
{
    if (!FProject)
        return;
    // What a name stands for is looked up once (a book asks the same few names for every
    // record): the dictionary is read when the module is made and does not change.
    auto known = FVariableSources.constFind(VarName);
    // Names the dictionary lacks are kept as well, with a null variable, so they too are searched
    // for only once.
    if (known == FVariableSources.constEnd()) {
        const TVariable *found = FDictionary.FindVariable(VarName);
        // The category is the text before the first underscore: "分部_名称" gives "分部". A name without
        // an underscore is taken whole.
        const TSource source = found ? SourceOf(VarName.left(VarName.indexOf(u'_'))) : srNone;
        TVariableSource resolved;
        resolved.Variable = found;
        resolved.Source = int(source);
        if (found) {
            resolved.RowFieldName = found->FieldName.trimmed();
            resolved.RowField = TQsPrintDataItem::FieldOfName(resolved.RowFieldName);
        }
        // Inserting can move the table's entries, so the work goes on with the iterator that
        // insert returns.
        known = FVariableSources.insert(VarName, resolved);
    }
    const TVariable *var = known->Variable;
    if (!var)
        return;
    const QString &field = var->FieldName;
    // The value is made where the caller wants it.
    QVariant &v = Value;
    // Cleared only once the variable is known, so an unknown name leaves the caller's value alone.
    // From here on, a source that gives nothing leaves an invalid value for the default at the
    // end.
    v = QVariant();
    // A row's field by the name resolved once, or nothing.
    const auto rowField = [&known](const TQsPrintDataItem *Row, QVariant &Out) {
        // FieldValue reports success with 0; on failure the output is reset, so nothing left from
        // the other row of the pair shows through.
        if (!Row || Row->FieldValue(TQsPrintDataItem::TField(known->RowField), known->RowFieldName, Out) != 0)
            Out = QVariant();
    };
    // Record r stands for rows 2r and 2r+1; the first row's value wins unless it is empty. For
    // record 2, a 0 in row 4 and 12.5 in row 5 give 12.5.
    auto pairValue = [&](TQsUserDataset &D, TQsPrintDataView &View) {
        if (D.IsEof())
            return;
        const int r = D.RecNo();
        rowField(View.StreamPrintRow(2 * r), v);
        if (IsEmptyValue(v))
            rowField(View.StreamPrintRow(2 * r + 1), v);
        // Matters for data types other than 0 and 1, which get no default below: they end with an
        // invalid value instead of a 0 or an empty text.
        if (IsEmptyValue(v))
            v = QVariant();
    };
    // One row for each record here, with no pairing; a row that is not a TQsBaseItem gives
    // nothing.
    auto rowValue = [&](TQsUserDataset &D, TBaseDataView &View) {
        if (!D.IsEof())
            if (auto *item = dynamic_cast<TQsBaseItem *>(View.GetRowObject(D.RecNo())))
                v = FieldOf(item, field);
    };
    switch (TSource(known->Source)) {
    case srSection:
        if (TQsSubSection *section = CurrentSection())
            v = FieldOf(section, field);
        break;
    case srVertical: pairValue(dstCalcExprRowVertical, *FVertical); break;
    case srHorizontal: pairValue(dstCalcExprRowHorizontal, *FHorizontal); break;
    case srVerticalNoRemark: pairValue(dstCalcExprRowVerticalNoRemark, *FVerticalNoRemark); break;
    case srHorizontalNoRemark: pairValue(dstCalcExprRowHorizontalNoRemark, *FHorizontalNoRemark); break;
    case srSummary: rowValue(dstSectionSummary, *FSummaryView); break;
    case srItems: rowValue(dstSubItemSummary, *FItemView); break;
    case srSurvey:
        if (TQsPrjSurvey *survey = FProject->GetPrjSurvey()) {
            v = FieldOf(survey, field);
            // The date is turned into text in a fixed pattern; a value that does not convert to a
            // date becomes the empty text and so takes the default below.
            if (field.compare(QLatin1String("BzDate"), Qt::CaseInsensitive) == 0 && v.isValid()) {
                const QDateTime at = v.toDateTime();
                v = at.isValid() ? at.toString(QStringLiteral("yyyy-MM-dd")) : QString();
            }
        }
        break;
    case srNone: break;
    }
    // The data type decides, not the type of the value read: a number 0 under data type 0 becomes
    // the empty text and prints blank, while an empty text under data type 1 becomes 0.
    if (IsEmptyValue(v)) {
        if (var->DataType == 0)
            v = QString();
        else if (var->DataType == 1)
            v = 0;
    }
}

void TdmPrint::DeclareVariables()
{
    Report.ClearVariables();
    for (int c = 0; c < FDictionary.CategoryCount(); ++c) {
        const TCategory *category = FDictionary.Categories(c);
        // The same heading text must go to AddCategory and AddVariable, since it is what puts a
        // variable under its category.
        const QString heading = QLatin1Char(' ') + category->Name;
        Report.AddCategory(heading);
        for (int v = 0; v < category->VariableCount(); ++v)
            Report.AddVariable(heading, category->Variables(v)->Name);
    }
}

bool TdmPrint::LoadTemplate(const QString &FileName)
{
    FLastError.clear();
    if (!Report.LoadFromFile(FileName, FLastError))
        return false;
    // Reached only after a successful load, so a failed one leaves the declared variables as they
    // were along with the previous template.
    DeclareVariables();
    Report.OnGetValue = [this](const QString &Name, QVariant &Value) { ReportGetValue(Name, Value); };
    return true;
}

bool TdmPrint::PrepareReport()
{
    FLastError.clear();
    if (!FProject) {
        FLastError = QStringLiteral("没有要打印的工程。");
        return false;
    }
    // The heap's top is kept until the rows below have gone too: what the preparation took
    // is given back to the system at once, the rows with the rest.
    const TQsHeapTopKept heap;
    const bool ok = Report.PrepareReport(&FLastError);
    // The pages hold what they print: the last sub-section's rows go rather than stay beside
    // the pages while they are shown, printed or written (a view is rebuilt when a report
    // next reads it).
    for (TQsPrintDataView *view :
         {FVertical.get(), FHorizontal.get(), FVerticalNoRemark.get(), FHorizontalNoRemark.get()}) {
        // The object is taken away before the rebuild, which then has no sub-section to make rows
        // from. This also runs when the preparation failed.
        view->SetDataObject(nullptr);
        view->Rebuild();
    }
    return ok;
}

bool TdmPrint::DesignReport(QWidget *Parent)
{
    // The leading :: picks the free function; the plain name would find this member.
    return ::DesignReport(Report, [this](const TQsReportTemplate &Template, TQsPreparedReport &Pages, QString &Error) {
        return PrepareDesign(Template, Pages, Error);
    }, Parent);
}

// Borrows the module's report for the preview: its template and pages are put aside, the design is
// prepared in their place, and both are put back whether or not that worked. LastError afterwards
// speaks of the preview.
bool TdmPrint::PrepareDesign(const TQsReportTemplate &Template, TQsPreparedReport &Pages, QString &Error)
{
    // A copy, since the SetTemplate below replaces the template this comes from.
    const TQsReportTemplate own = Report.Template();
    const QString file = Report.FileName();
    TQsPreparedReport ownPages;
    // Leaves the report with an empty set of pages to prepare into, while its own wait in
    // ownPages.
    std::swap(ownPages, Report.Prepared());
    Report.SetTemplate(Template, file);
    const bool ok = PrepareReport();
    // The order of the two swaps counts: the first hands the new pages to the caller and the
    // second brings the module's own back. What Pages held before ends up in ownPages and goes
    // with it.
    std::swap(Pages, Report.Prepared());
    std::swap(ownPages, Report.Prepared());
    Report.SetTemplate(own, file);
    Error = FLastError;
    return ok;
}

void TdmPrint::LoadBuiltInReport()
{
    TQsReportTemplate tpl;
    tpl.Page.SetPaper(QStringLiteral("A4"));
    tpl.Page.LeftMm = 15;
    auto band = [&](TQsBandKind kind, double h) -> TQsReportBand & {
        // The reference points into tpl. Below, each band is finished before the next is asked
        // for; keep it so, as adding a band may move the others.
        TQsReportBand &b = tpl.EnsureBand(kind);
        b.Height = h;
        return b;
    };
    const double w = tpl.Page.ContentRectPx().width();
    TQsReportObject title = Cell(0, w, 40, QStringLiteral("工程量计算书"), TQsHAlign::Center, true);
    title.Frame = 0;
    title.FontName = QStringLiteral("黑体");
    title.FontSize = 18;
    band(TQsBandKind::ReportTitle, 44).Objects = {title};
    TQsReportObject project = Cell(0, w, 22, QStringLiteral("工程名称：[项目概况_项目名称]"));
    project.Frame = 0;
    // Seven columns: index, code, name, unit, quantity, notation, expression.
    const double cols[7] = {36, 90, 150, 40, 70, 130, w - 516};
    const char *heads[7] = {"序号", "定额编号", "定额名称", "单位", "数量", "注释", "计算式"};
    const char *vars[7] = {"序号", "定额编号", "定额名称", "单位", "数量", "注释", "计算式"};
    // The height of 44 holds two lines of 22: the project name and, under it, the column headings.
    TQsReportBand &header = band(TQsBandKind::PageHeader, 44);
    header.Objects = {project};
    double x = 0;
    // The first six columns take 516 (36 + 90 + 150 + 40 + 70 + 130) and start at 0, 36, 126, 276,
    // 316 and 386; the last starts at 516 and takes the rest, so the row ends exactly at w.
    for (int i = 0; i < 7; ++i) {
        TQsReportObject head = Cell(x, cols[i], 22, QString::fromUtf8(heads[i]), TQsHAlign::Center, true);
        head.Rect.moveTop(22);
        header.Objects.push_back(head);
        x += cols[i];
    }
    TQsReportBand &master = band(TQsBandKind::MasterData, 22);
    // Bands find their dataset by its user name, so renaming a dataset breaks the templates that
    // name it.
    master.DataSet = dstSubSectionList.UserName();
    master.Objects = {Cell(0, w, 22, QStringLiteral("[分部_名称]"), TQsHAlign::Left, true)};
    TQsReportBand &detail = band(TQsBandKind::DetailData, 20);
    detail.DataSet = dstCalcExprRowVertical.UserName();
    x = 0;
    for (int i = 0; i < 7; ++i) {
        // Quantity is set to the right, index and unit are centred, the remaining columns go to
        // the left.
        const TQsHAlign align = i == 4 ? TQsHAlign::Right : i == 0 || i == 3 ? TQsHAlign::Center : TQsHAlign::Left;
        // Yields texts such as "[纵向计算书行_数量]", whose part before the underscore has to match a name
        // in kCategories.
        detail.Objects.push_back(
            Cell(x, cols[i], 20, QStringLiteral("[纵向计算书行_%1]").arg(QString::fromUtf8(vars[i])), align));
        x += cols[i];
    }
    TQsReportObject pages = Cell(0, w, 24, QStringLiteral("第 [Page#] 页 共 [TotalPages#] 页"), TQsHAlign::Center);
    pages.Frame = 0;
    band(TQsBandKind::PageFooter, 24).Objects = {pages};
    Report.SetTemplate(tpl);
    Report.ClearVariables();
    // This only declares the names to the report. Their values still go through the dictionary, so
    // a name it lacks is left unset by ReportGetValue.
    for (const auto &v : kBuiltInVariables)
        Report.AddVariable(QString::fromUtf8(v[0]), QString::fromUtf8(v[0]) + u'_' + QString::fromUtf8(v[1]));
    Report.OnGetValue = [this](const QString &Name, QVariant &Value) { ReportGetValue(Name, Value); };
}
