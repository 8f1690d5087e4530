/*
 * Turns a project's sub-sections into one flat sequence of report rows and maps print-list entries
 * to template paths. Rows are made in one of two ways: Rebuild fills the whole list through
 * BuildRows, while StartStream sets a cursor that NextStreamPart advances piece by piece as
 * StreamRow and GetRowCount ask for rows. Both ways share the mode flags, the section names and
 * the order of rows, so a change to one walk must be made in the other too. SetDataObject has to
 * succeed before either yields rows, and the flags set by SetupForReport count only for rows made
 * afterwards.
 */
#include "unQsAllPrintDataView.h"

#include "gloQsConst.h"
#include "unNumberText.h"
#include "unQsProject.h"
#include "unQsSubItem.h"
#include "unQsSubSection.h"
#include "unQsSummary.h"

#include <QFileInfo>

// ---- TQsAllPrintDataItemList ---------------------------------------------------------------

namespace {

// Each line of Text without the blanks at its end.
QString TrimTrailingBlanks(const QString &Text)
{
    // Text of one line skips the split and join, and comes back as it stands when there is nothing
    // to cut. Both the ASCII blank and the full-width one (U+3000) count as blanks, in any
    // mixture.
    if (!Text.contains(u'\n')) {
        qsizetype end = Text.size();
        while (end > 0 && (Text[end - 1] == u' ' || Text[end - 1] == u'\u3000'))
            --end;
        return end == Text.size() ? Text : Text.left(end);
    }
    // Empty lines survive the split and the join, so the number of lines stays the same: "a \n\nb"
    // becomes "a\n\nb".
    QStringList lines = Text.split(u'\n');
    for (QString &line : lines) {
        qsizetype end = line.size();
        while (end > 0 && (line[end - 1] == u' ' || line[end - 1] == u'\u3000'))
            --end;
        line.truncate(end);
    }
    return lines.join(u'\n');
}

} // namespace

void TQsAllPrintDataItemList::CreateRows(TQsSubItem *Item, const QStringList &NotationLines, int LineCount,
                                         const QStringList &ExpressionLines)
{
    Clear();
    QStringList notation = NotationLines, expression = ExpressionLines;
    // The joining works on the local copies, as the caller's lists are const, and has to come
    // before the loop, which reads only the first entry of each list for an audit report.
    if (IsAuditReport(ReportName))
        JoinAuditLines(notation, expression);
    // An item without display lines still gets one row, with its fields filled in and blank texts.
    // When one side has fewer lines than the other, its missing lines become empty strings in the
    // loop below.
    const int lines = IsAuditReport(ReportName) ? 1 : std::max(1, LineCount);
    const bool correct = Item->GetCalculated() && Item->GetStoredError() == QsCheckErr::ceCorrect;
    for (int k = 0; k < lines; ++k) {
        auto row = std::make_unique<TQsPrintDataItem>();
        // Only the first row of an item carries its fields; the rows after it are continuation
        // lines with texts, names and the correctness flag.
        if (k == 0)
            FillItemFields(row.get(), Item);
        row->SetIsCalcCorrect(correct);
        row->SetPrjName(Item->GetPrjName());
        row->SetSubName(Item->GetSubName());
        // The notation's lines are padded with blanks to the expression's length for the
        // side-by-side wrap; a workbook cell holds the text alone.
        row->StoreTexts(k < notation.size() ? TrimTrailingBlanks(notation[k]) : QString(),
                        k < expression.size() ? ExprSignsToHalfWidth(expression[k]) : QString());
        row->SetOwner(this);
        FRows.push_back(std::move(row));
    }
}

// ---- TQsAllPrintDataView -------------------------------------------------------------------

TQsAllPrintDataView::TQsAllPrintDataView() = default;

TQsAllPrintDataView::~TQsAllPrintDataView()
{
    // Members are destroyed before the base class, so the base's rows are emptied here, while the
    // headers and summaries they point into still exist.
    AssignRows({});
}

int TQsAllPrintDataView::SetDataObject(TObject *Obj)
{
    // The cast also gives null for a null Obj, so passing null does not detach the current
    // project: it returns -1 and the old one stays.
    auto *project = dynamic_cast<TQsProject *>(Obj);
    if (!project)
        return -1;
    FProject = project;
    TBaseDataView::SetDataObject(project);
    CollectSections();
    return 0;
}

int TQsAllPrintDataView::CollectSections()
{
    if (!FProject)
        return 0;
    // The names are a snapshot: neither Rebuild nor StartStream takes them again, so a renamed
    // sub-section shows its old name until this runs once more.
    FSectionNames.clear();
    FProjectName = FProject->GetName();
    auto *sections = dynamic_cast<IList *>(FProject->GetSubSectionList());
    // An entry that is not a sub-section still adds an empty name, which keeps index i of
    // FSectionNames equal to index i of the project's list.
    for (int i = 0; sections && i < sections->Count(); ++i)
        if (auto *section = dynamic_cast<TQsSubSection *>(sections->GetItem(i)))
            FSectionNames << section->GetName();
        else
            FSectionNames << QString();
    return 1;
}

void TQsAllPrintDataView::SetupForReport(const QString &ReportName)
{
    SetReportName(ReportName);
    SetLineWidth(ReportName.contains(QStringLiteral("横向")) ? 500 : 330);
    SetSummaryMode(ReportName.contains(QStringLiteral("汇总")));
    // Merging has an effect only together with summary mode. A name with none of the three marks
    // gives width 330, calculation-book lines, and a merge flag that is set but unused.
    SetMergeItems(!ReportName.contains(QStringLiteral("不合并")));
}

std::unique_ptr<TQsPrintDataItemList> TQsAllPrintDataView::MakeRowList()
{
    auto list = std::make_unique<TQsAllPrintDataItemList>(FLineWidth);
    // CreateRows reads this name to recognise an audit report, so it must be set before the list
    // is loaded.
    list->ReportName = FReportName;
    return list;
}

int TQsAllPrintDataView::Rebuild()
{
    // Leaving stream mode comes first, so that GetRowObject and GetRowCount answer from the base
    // class's rows again, even when the rebuild ends with -1.
    FStreaming = false;
    FStreamDone = true;
    FStreamParts.clear();
    FStreamFirst = FStreamEnd = 0;
    if (!FProject || GetDataObject() != FProject) {
        ReplaceRows({}, {});
        FHeaders.clear();
        FSummaries.clear();
        return -1;
    }
    std::vector<std::unique_ptr<TQsPrintDataItemList>> lists;
    std::vector<TObject *> rows;
    // The old rows go before the new ones are made: a long book's rows are not held twice.
    ReplaceRows({}, {});
    // Cleared only after the rows are gone, since rows may point into both. BuildRows then fills
    // them anew.
    FHeaders.clear();
    FSummaries.clear();
    BuildRows(lists, rows);
    ReplaceRows(std::move(lists), std::move(rows));
    return 0;
}

// The caller takes ownership of the returned item; both callers put it straight into a unique_ptr.
TQsSubItem *TQsAllPrintDataView::MakeSectionHeader(int Index)
{
    auto header = std::make_unique<TQsSubItem>();
    header->SetPrjName(FProjectName);
    header->SetSubName(Index < FSectionNames.size() ? FSectionNames[Index] : QString());
    header->SetIsDivideItem(true);
    return header.release();
}

void TQsAllPrintDataView::AddSectionHeader(int Index, std::vector<TObject *> &Rows)
{
    // Growth of FHeaders moves the unique_ptrs but not the items behind them, so row pointers
    // taken earlier stay valid.
    FHeaders.emplace_back(MakeSectionHeader(Index));
    Rows.push_back(FHeaders.back().get());
}

void TQsAllPrintDataView::NameRow(TObject *Row, const QString &SubName) const
{
    // Without merging, Row is the project's own item, so the names are written into the project's
    // data and not into a copy. An object of neither type is left as it is.
    if (auto *item = dynamic_cast<TQsSubItem *>(Row)) {
        item->SetPrjName(FProjectName);
        item->SetSubName(SubName);
    } else if (auto *summary = dynamic_cast<TQsSummaryItem *>(Row)) {
        summary->SetPrjName(FProjectName);
        summary->SetSubName(SubName);
    }
}

// Walks the sections without making any rows, so that PrintedSectionCount is right from the start
// of a stream and not only at its end.
int TQsAllPrintDataView::CountPrintedSections() const
{
    // As a rebuild counts them: up to the first entry that is not a sub-section.
    auto *sections = FProject ? dynamic_cast<IList *>(FProject->GetSubSectionList()) : nullptr;
    int printed = 0;
    for (int i = 0; sections && i < sections->Count(); ++i) {
        auto *section = dynamic_cast<TQsSubSection *>(sections->GetItem(i));
        if (!section)
            break;
        if (section->GetIsPrint())
            ++printed;
    }
    return printed;
}

void TQsAllPrintDataView::StartStream()
{
    ReplaceRows({}, {});
    FHeaders.clear();
    FSummaries.clear();
    FStreamParts.clear();
    FSectionCursor = TSectionCursor();
    FStreamFirst = FStreamEnd = FStreamNext = 0;
    FStreaming = true;
    // Without a usable project the stream is over before it begins. MakeStreamRows then never
    // calls NextStreamPart, which uses FProject without checking it.
    FStreamDone = !FProject || GetDataObject() != FProject;
    FPrintedSections = FStreamDone ? 0 : CountPrintedSections();
}

// Each call resumes at the cursor and returns one part. For a calculation-book item with two
// sub-specs, the first call returns the item's rows, the second and third the rows of the
// sub-specs, and the fourth moves on to the next child. A part can have no rows, when AcceptRow
// refuses every line of a summary; true means only that the walk goes on.
bool TQsAllPrintDataView::NextStreamPart(TStreamPart &Part)
{
    auto *sections = dynamic_cast<IList *>(FProject->GetSubSectionList());
    if (!sections)
        return false;
    TSectionCursor &at = FSectionCursor;
    const bool merged = FSummaryMode && FMergeItems;
    while (true) {
        if (!at.Started) {
            if (at.Section >= sections->Count())
                return false;
            auto *section = dynamic_cast<TQsSubSection *>(sections->GetItem(at.Section));
            if (!section)
                return false;
            if (!section->GetIsPrint()) {
                ++at.Section;
                continue;
            }
            // The cursor keeps this plain pointer between calls, so the sub-section must stay
            // alive while its rows are streamed.
            at.Source = section;
            if (merged) {
                Part.Summary = std::make_unique<TQsSummaryList>();
                BuildPrintSummary(section, *Part.Summary);
                // This pointer into Part is used only within the current call: merging implies
                // summary mode, and both the empty case and the summary case below reset Started
                // before returning.
                at.Source = Part.Summary.get();
            }
            at.Started = true;
            at.Child = 0;
            at.SubSpec = -1;
            at.SubName = at.Section < FSectionNames.size() ? FSectionNames[at.Section] : section->GetName();
            // The header stands in for a source with no entries at all. A sub-section whose
            // entries are all refused by AcceptRow gets no header.
            if (at.Source->Count() == 0) {
                Part.Header.reset(MakeSectionHeader(at.Section));
                Part.Rows.push_back(Part.Header.get());
                at.Started = false;
                ++at.Section;
                return true;
            }
            if (FSummaryMode) {
                // A summary's rows are the lines themselves: one part for the sub-section.
                for (int c = 0; c < at.Source->Count(); ++c) {
                    TObject *child = at.Source->GetItem(c);
                    // AcceptRow is asked before NameRow changes the child, and refused children
                    // are named as well; BuildRows keeps the same order.
                    const bool accept = AcceptRow(child);
                    NameRow(child, at.SubName);
                    if (accept)
                        Part.Rows.push_back(child);
                }
                at.Started = false;
                ++at.Section;
                return true;
            }
        }
        // The child's own rows went out in an earlier call. SubSpec steps on before the return, so
        // the next call starts at the following entry; entries that are not sub-items are passed
        // over.
        if (at.SubSpec >= 0) {
            auto *item = dynamic_cast<TQsSubItem *>(at.Source->GetItem(at.Child));
            while (item && at.SubSpec < item->Count())
                if (auto *spec = dynamic_cast<TQsSubItem *>(item->GetItem(at.SubSpec++))) {
                    spec->SetPrjName(FProjectName);
                    spec->SetSubName(at.SubName);
                    Part.List = LoadRowList(spec);
                    return true;
                }
            ++at.Child;
            at.SubSpec = -1;
        }
        while (at.Child < at.Source->Count()) {
            TObject *child = at.Source->GetItem(at.Child);
            const bool accept = AcceptRow(child);
            NameRow(child, at.SubName);
            // A refused child takes its sub-specs with it, as SubSpec stays at -1 and the walk
            // goes to the next child.
            if (!accept) {
                ++at.Child;
                continue;
            }
            at.SubSpec = 0;
            Part.List = LoadRowList(child);
            return true;
        }
        at.Started = false;
        ++at.Section;
    }
}

void TQsAllPrintDataView::MakeStreamRows(int Index)
{
    // A loop, because one part may bring no rows or too few. It may also overshoot: with
    // FStreamEnd at 10 and Index 10, a part of 25 rows moves the end to 35.
    while (Index >= FStreamEnd && !FStreamDone) {
        TStreamPart part;
        if (!NextStreamPart(part)) {
            FStreamDone = true;
            break;
        }
        // The row pointers are gathered before the part is moved into the deque; they remain valid
        // because the move hands over the list itself, not its rows.
        if (part.List)
            for (int i = 0; i < part.List->Count(); ++i)
                part.Rows.push_back(part.List->Row(i));
        FStreamEnd += int(part.Rows.size());
        FStreamParts.push_back(std::move(part));
    }
}

TObject *TQsAllPrintDataView::StreamRow(int Index)
{
    // The builder reads a row, and at a group's end the one before it: the parts wholly
    // this far behind the row asked for go.
    constexpr int kKeptBehind = 64;
    if (!FStreaming || Index < 0)
        return nullptr;
    FStreamNext = std::max(FStreamNext, Index + 1);
    MakeStreamRows(Index);
    // Only whole parts go, from the front. For Index 100 the limit is 36: a part with rows 0 to 29
    // ends at 30 and is dropped, the next with rows 30 to 39 ends at 40 and stays. Dropped rows
    // are freed and not made again, so a reader must not hold on to them.
    while (!FStreamParts.empty() && FStreamFirst + int(FStreamParts.front().Rows.size()) <= Index - kKeptBehind) {
        FStreamFirst += int(FStreamParts.front().Rows.size());
        FStreamParts.pop_front();
    }
    if (Index < FStreamFirst || Index >= FStreamEnd)
        return nullptr;
    int start = FStreamEnd;
    // Searched from the back, where a reader going forward usually is. With FStreamEnd 40 and a
    // last part of 10 rows, start becomes 30 and Index 33 is row 3 of that part.
    for (auto part = FStreamParts.rbegin(); part != FStreamParts.rend(); ++part) {
        start -= int(part->Rows.size());
        if (Index >= start)
            return part->Rows[size_t(Index - start)];
    }
    return nullptr;
}

TObject *TQsAllPrintDataView::GetRowObject(int Index)
{
    return FStreaming ? StreamRow(Index) : TQsPrintDataWithRemarkView::GetRowObject(Index);
}

int TQsAllPrintDataView::GetRowCount()
{
    if (!FStreaming)
        return TQsPrintDataWithRemarkView::GetRowCount();
    // The count exceeds the furthest row asked for as long as another follows, so a loop that
    // tests its index against GetRowCount at each step ends exactly after the last row.
    MakeStreamRows(FStreamNext);
    return FStreamEnd;
}

void TQsAllPrintDataView::BuildRows(std::vector<std::unique_ptr<TQsPrintDataItemList>> &Lists,
                                    std::vector<TObject *> &Rows)
{
    auto *sections = dynamic_cast<IList *>(FProject->GetSubSectionList());
    if (!sections)
        return;
    const bool merged = FSummaryMode && FMergeItems;
    FPrintedSections = 0;
    for (int i = 0; i < sections->Count(); ++i) {
        auto *section = dynamic_cast<TQsSubSection *>(sections->GetItem(i));
        if (!section)
            return;
        if (!section->GetIsPrint())
            continue;
        ++FPrintedSections;
        IList *source = section;
        if (merged) {
            // Rows point at the lines of this list, so it is kept in FSummaries until the next
            // Rebuild or StartStream, not in a local.
            FSummaries.push_back(std::make_unique<TQsSummaryList>());
            BuildPrintSummary(section, *FSummaries.back());
            source = FSummaries.back().get();
        }
        if (source->Count() == 0)
            AddSectionHeader(i, Rows);
        const QString subName = i < FSectionNames.size() ? FSectionNames[i] : section->GetName();
        for (int c = 0; c < source->Count(); ++c) {
            TObject *child = source->GetItem(c);
            const bool accept = AcceptRow(child);
            NameRow(child, subName);
            if (!accept)
                continue;
            // In summary mode the child itself is the row: no row list is made for it and its
            // sub-specs are not visited.
            if (FSummaryMode) {
                Rows.push_back(child);
                continue;
            }
            AddItemRows(child, Lists, Rows);
            auto *item = dynamic_cast<TQsSubItem *>(child);
            // Sub-specs follow their item directly and are not put to AcceptRow here; the item's
            // acceptance covers them.
            for (int s = 0; item && s < item->Count(); ++s)
                if (auto *spec = dynamic_cast<TQsSubItem *>(item->GetItem(s))) {
                    spec->SetPrjName(FProjectName);
                    spec->SetSubName(subName);
                    AddItemRows(spec, Lists, Rows);
                }
        }
    }
}

void BuildPrintSummary(TQsSubSection *Section, TQsSummaryList &List)
{
    // Cleared before the null check, so a null Section leaves an empty list and not the lines of
    // an earlier call.
    List.Clear();
    if (!Section)
        return;
    std::vector<TQsSubItem *> rows;
    rows.reserve(size_t(Section->Count()));
    for (int i = 0; i < Section->Count(); ++i)
        rows.push_back(Section->Row(i));
    List.AddSubItems(rows);
    // The number is the line's position in the list, so a null line would leave a gap in the
    // numbering.
    for (int i = 0; i < List.Count(); ++i)
        if (TQsSummaryItem *line = List.Line(i))
            line->SetItemSort(QString::number(i + 1));
}

// ---- Print-list entries --------------------------------------------------------------------

QString ReportFolder()
{
    // Plain concatenation adds no separator, so ProgramFolder has to end with one.
    return ProgramFolder + QsPrintConst::ReportFolderName;
}

QString ReportTemplateFolder()
{
    return ReportFolder() + QsPrintConst::TemplateFolderName;
}

QString MakeReportEntry(const QString &Category, const QString &Name)
{
    // The entry has no prefix, so GetReportTemplatePath looks for its template directly under the
    // category's folder.
    return QStringLiteral("【") + Category + QStringLiteral("】") + Name;
}

QString GetReportTemplatePath(const QString &Entry)
{
    const qsizetype open = Entry.indexOf(QStringLiteral("【"));
    if (open < 0)
        return QString();
    // The search starts after the opening bracket, so a closing one that stands before it is
    // ignored.
    const qsizetype close = Entry.indexOf(QStringLiteral("】"), open + 1);
    if (close < 0)
        return QString();
    // For "x【A】B" open is 1 and close is 3, which gives "x", "A" and "B". Prefix and category are
    // joined without a separator, so the path ends in "xA/B.fr3".
    const QString prefix = Entry.left(open);
    const QString category = Entry.mid(open + 1, close - open - 1);
    const QString name = Entry.mid(close + 1);
    // Entries come from print schemes and lists on disk: none may lead out of the library.
    for (const QString &part : {prefix, category, name})
        if (part.contains(u'/') || part.contains(u'\\') || part.contains(QStringLiteral("..")))
            return QString();
    if (name.isEmpty())
        return QString();
    return ReportTemplateFolder() + prefix + category + u'/' + name + QsPrintConst::TemplateExt;
}

bool ReportTemplateExists(const QString &Entry)
{
    const QString path = GetReportTemplatePath(Entry);
    // A folder that happens to bear the template's name does not count as a template.
    return !path.isEmpty() && QFileInfo(path).isFile();
}

QString GetReportDisplayName(const QString &Entry)
{
    // Looks for the closing bracket alone, so it is more lenient than GetReportTemplatePath: "A】B"
    // is displayed as "B" but has no template path.
    const qsizetype close = Entry.indexOf(QStringLiteral("】"));
    return close < 0 ? Entry : Entry.mid(close + 1);
}
