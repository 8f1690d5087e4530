#include "unQsReportPreview.h"

#include "unQsReportTemplate.h"

#include <QKeyEvent>
#include <QPageSetupDialog>
#include <QPaintEvent>
#include <QPainter>
#include <QPrinter>
#include <QScrollBar>
#include <QStyleOption>
#include <QWheelEvent>

#include <algorithm>
#include <limits>

namespace {
constexpr double kGap = 12;        // between pages and around them, view pixels
constexpr int kThumbWidth = 120;

// A figure that the preparation fills in once every page is made (the page total) stands
// in the private use area until then.
bool WaitsForTotal(const TQsDisplayItem &It)
{
    return It.Kind == TQsItemKind::Text
           && std::any_of(It.Text.begin(), It.Text.end(), [](QChar C) { return C.category() == QChar::Other_PrivateUse; });
}

// The lines a text item's text can take: without wrapping, one and one more per line
// break; wrapped, at most one per character.
int TextLinesAtMost(const TQsDisplayItem &It)
{
    if (It.Wrap)
        return std::max(1, int(It.Text.size()));
    int lines = 1;
    for (const QChar c : It.Text)
        if (c == u'\n' || c == QChar::LineSeparator || c == QChar::ParagraphSeparator)
            ++lines;
    return lines;
}

// True when what It draws may fall between Top and Bottom (page pixels). Fills, frames
// and lines stay within their rectangle and their pen; a text, which is not clipped to its
// cell, is bounded by its alignment and its lines, each taken at three times its font's
// size, with as much again for glyphs that reach past their line.
bool ItemMayReach(const TQsPreparedReport &Report, const TQsDisplayItem &It, double Top, double Bottom, double Slack)
{
    const QRectF &r = It.Rect;
    const double pen = std::max(0.0, double(It.PenWidth));
    double top = std::min(r.top(), r.bottom()) - pen - Slack;
    double bottom = std::max(r.top(), r.bottom()) + pen + Slack;
    if (It.Kind == TQsItemKind::Text && !It.Text.isEmpty()) {
        const bool hasFont = It.Font >= 0 && It.Font < Report.Fonts().size();
        const double em = (hasFont ? Report.Fonts()[It.Font].Size : 72.0) * 96.0 / 72.0;
        const double line = 3 * std::max(em, 1.0);
        const double height = std::max(r.height(), TextLinesAtMost(It) * line);
        double from = r.top(), to = r.top() + height;
        if (It.VAlign == 2) {
            from = r.bottom() - height;
            to = r.bottom();
        } else if (It.VAlign != 0) {
            from = r.center().y() - height / 2;
            to = r.center().y() + height / 2;
        }
        top = std::min(top, from - line - Slack);
        bottom = std::max(bottom, to + line + Slack);
    }
    // What cannot be placed (a bound that is no number) is drawn as it always was.
    return !(bottom < Top || top > Bottom);
}

// Whatever paints an area is drawn over the frames before it, which are drawn first: an
// item left out that would have done so leaves a mark that draws nothing in its place.
bool PaintsOverFrames(const TQsDisplayItem &It, bool Highlight)
{
    return It.Kind != TQsItemKind::Text || qAlpha(It.Background) || Highlight;
}

// Draws page Index of Report, or of it what may show between Top and Bottom (page pixels;
// the rest is not drawn, which is what a page taller than the view saves). Slack: how far
// past its rectangle an item's pixels may reach, in page pixels. Until every page is made,
// a figure that waits for the last one shows "…" in its place.
void DrawShownPage(const TQsPreparedReport &Report, QPainter &P, int Index, double Scale, const TQsFindHit &Hit = {},
                   double Top = -std::numeric_limits<double>::infinity(),
                   double Bottom = std::numeric_limits<double>::infinity(), double Slack = 0)
{
    const TQsPreparedPage &page = Report.Page(Index);
    const int hitItem = Hit.Page == Index ? Hit.Item : -1;
    const bool whole = Top <= 0 && Bottom >= page.Height;
    std::vector<int> kept;
    bool waiting = false, leftOut = false;
    if (!whole)
        kept.reserve(page.Items.size());
    for (size_t i = 0; i < page.Items.size(); ++i) {
        const TQsDisplayItem &it = page.Items[i];
        if (whole || ItemMayReach(Report, it, Top, Bottom, Slack)) {
            waiting = waiting || WaitsForTotal(it);
            if (!whole)
                kept.push_back(int(i));
        } else {
            leftOut = true;
            // -1 stands for the mark of an item left out that paints over the frames.
            if (PaintsOverFrames(it, int(i) == hitItem) && (kept.empty() || kept.back() != -1))
                kept.push_back(-1);
        }
    }
    if (!waiting && !leftOut) {
        TQsReportRenderer(Report).DrawPage(P, Index, Scale, Hit);
        return;
    }
    TQsPreparedReport shown;
    for (const TQsFontSpec &font : Report.Fonts())
        shown.FontIndex(font);
    TQsPreparedPage &copy = shown.AddPage(page.Width, page.Height, page.Paper, page.Orientation);
    TQsFindHit hit;
    if (leftOut) {
        TQsDisplayItem mark;
        mark.Kind = TQsItemKind::Rect;
        mark.PenWidth = 0;
        copy.Items.reserve(kept.size());
        for (const int i : kept) {
            if (i == hitItem)
                hit = {0, int(copy.Items.size())};
            copy.Items.push_back(i < 0 ? mark : page.Items[size_t(i)]);
        }
    } else {
        copy.Items = page.Items;
        if (hitItem >= 0)
            hit = {0, hitItem};
    }
    if (waiting)
        for (TQsDisplayItem &item : copy.Items)
            if (WaitsForTotal(item))
                for (QChar &ch : item.Text)
                    if (ch.category() == QChar::Other_PrivateUse)
                        ch = u'…';
    TQsReportRenderer(shown).DrawPage(P, 0, Scale, hit);
}
} // namespace

TQsReportPreview::TQsReportPreview(QWidget *Parent) : QAbstractScrollArea(Parent)
{
    viewport()->setBackgroundRole(QPalette::Dark);
    viewport()->setAutoFillBackground(true);
    setFocusPolicy(Qt::StrongFocus);
    verticalScrollBar()->setSingleStep(40);
}

void TQsReportPreview::Clear()
{
    SetReport(nullptr);
}

void TQsReportPreview::SetReport(const TQsPreparedReport *Report, int Shown)
{
    FReport = Report;
    FShown = Shown;
    FHit = TQsFindHit();
    FFindText.clear();
    UpdateLayout();
    FPageNo = PageCount() ? 1 : 0;
    if (FThumbs)
        FThumbs->SetReport(Report, PageCount());
    verticalScrollBar()->setValue(0);
    horizontalScrollBar()->setValue(0);
    viewport()->update();
    emit PageChanged(FPageNo);
}

void TQsReportPreview::PagesAdded(int Count)
{
    const int scroll = verticalScrollBar()->value();
    const size_t before = FTops.size();
    const double zoom = FZoom;
    FShown = Count;
    const int all = FReport ? FReport->PageCount() : 0;
    UpdateLayout(std::min(int(FTops.size()), Count < 0 ? all : std::min(Count, all)));
    if (!FPageNo && PageCount())
        FPageNo = 1;
    verticalScrollBar()->setValue(scroll);
    if (FThumbs)
        FThumbs->PagesAdded(PageCount());
    // Pages that come in below the view leave what it shows as it was: it is painted again
    // only when the first of them reaches into it or the zoom moved every page (a file
    // read in slices would otherwise paint its first page again after every slice).
    const bool below = FZoom == zoom && FTops.size() >= before
                       && (FTops.size() == before || FTops[before] - verticalScrollBar()->value() > viewport()->height());
    if (!below)
        viewport()->update();
    // The page count is part of what a page change tells.
    emit PageChanged(FPageNo);
}

void TQsReportPreview::SetZoom(double Factor)
{
    FMode = TQsZoomMode::Factor;
    const int page = FPageNo;
    const double before = FZoom;
    FZoom = qBound(QsPreviewMinZoom, Factor, QsPreviewMaxZoom);
    UpdateLayout();
    GoToPage(page);
    if (FZoom != before)
        emit ZoomChanged(FZoom);
}

void TQsReportPreview::SetZoomMode(TQsZoomMode Mode)
{
    FMode = Mode;
    const int page = FPageNo;
    UpdateLayout();
    GoToPage(page);
}

double TQsReportPreview::PageTop(int Index) const
{
    return Index >= 0 && Index < int(FTops.size()) ? FTops[size_t(Index)] : 0;
}

int FirstPageInView(const std::vector<double> &Tops, const std::vector<double> &Bottoms, double Top)
{
    // The last page that starts at or above Top, or the one after it when Top lies in the
    // gap below it.
    auto after = std::upper_bound(Tops.begin(), Tops.end(), Top);
    int i = std::max(0, int(after - Tops.begin()) - 1);
    if (i < int(Bottoms.size()) && Bottoms[size_t(i)] < Top && i + 1 < int(Tops.size()))
        ++i;
    return i;
}

void TQsReportPreview::UpdateLayout(int From)
{
    const int all = FReport ? FReport->PageCount() : 0;
    const int count = FShown < 0 ? all : std::min(FShown, all);
    From = std::clamp(From, 0, int(FTops.size()));
    if (From == 0)
        FWidest = FTallest = 0;
    for (int i = From; i < count; ++i) {
        const QSizeF size = FReport->PageSize(i);
        FWidest = std::max(FWidest, size.width());
        FTallest = std::max(FTallest, size.height());
    }
    const double zoom = FZoom;
    const QSize room = viewport()->size();
    if (FMode == TQsZoomMode::PageWidth && FWidest > 0)
        FZoom = qBound(QsPreviewMinZoom, (room.width() - 2 * kGap) / FWidest, QsPreviewMaxZoom);
    else if (FMode == TQsZoomMode::WholePage && FTallest > 0)
        FZoom = qBound(QsPreviewMinZoom,
                       std::min((room.width() - 2 * kGap) / FWidest, (room.height() - 2 * kGap) / FTallest),
                       QsPreviewMaxZoom);
    // A wider or taller page that changes a fitted zoom moves every page.
    if (FZoom != zoom)
        From = 0;
    // The tops and bottoms of the pages in view pixels at this zoom, the gaps included.
    FTops.resize(size_t(From));
    FBottoms.resize(size_t(From));
    double y = From ? FBottoms.back() + kGap : kGap;
    FTops.reserve(size_t(count));
    FBottoms.reserve(size_t(count));
    for (int i = From; i < count; ++i) {
        FTops.push_back(y);
        y += FReport->PageSize(i).height() * FZoom;
        FBottoms.push_back(y);
        y += kGap;
    }
    FLaidOut += count - From;
    // A scroll bar counts in int: a report longer than that at a high zoom ends there.
    const int total = int(std::min(y, double(std::numeric_limits<int>::max())));
    verticalScrollBar()->setRange(0, std::max(0, total - room.height()));
    verticalScrollBar()->setPageStep(room.height());
    horizontalScrollBar()->setRange(0, std::max(0, int(FWidest * FZoom + 2 * kGap) - room.width()));
    horizontalScrollBar()->setPageStep(room.width());
    if (FZoom != zoom)
        emit ZoomChanged(FZoom);
}

void TQsReportPreview::GoToPage(int PageNo)
{
    if (!PageCount())
        return;
    PageNo = qBound(1, PageNo, PageCount());
    verticalScrollBar()->setValue(int(PageTop(PageNo - 1) - kGap));
    if (FPageNo != PageNo) {
        FPageNo = PageNo;
        emit PageChanged(FPageNo);
    }
    viewport()->update();
}

void TQsReportPreview::UpdatePageNo()
{
    if (!PageCount())
        return;
    // The page that holds the middle of the view.
    const double mid = verticalScrollBar()->value() + viewport()->height() / 2.0;
    const int page = std::max(1, int(std::upper_bound(FTops.begin(), FTops.end(), mid) - FTops.begin()));
    if (page != FPageNo) {
        FPageNo = page;
        emit PageChanged(FPageNo);
    }
}

void TQsReportPreview::paintEvent(QPaintEvent *Event)
{
    QPainter p(viewport());
    if (!FReport)
        return;
    const double top = verticalScrollBar()->value();
    const double bottom = top + viewport()->height();
    // Of each page, what the paint shows (the part of the view it repaints), with room for
    // a pen's antialiased edge.
    const QRect shown = Event->rect();
    // Only the pages in sight: the first one is found by halving the page list.
    for (int i = FirstPageInView(FTops, FBottoms, top); i < PageCount(); ++i) {
        const double y = PageTop(i);
        if (y > bottom)
            break;
        const TQsPreparedPage &page = FReport->Page(i);
        if (y + page.Height * FZoom < top)
            continue;
        p.save();
        p.translate(kGap - horizontalScrollBar()->value(), y - top);
        p.fillRect(QRectF(3, 3, page.Width * FZoom, page.Height * FZoom), QColor(0, 0, 0, 60));
        const double offset = y - top;
        DrawShownPage(*FReport, p, i, FZoom, FHit, (shown.top() - offset) / FZoom, (shown.bottom() + 1 - offset) / FZoom,
                      2 / FZoom);
        p.restore();
    }
}

void TQsReportPreview::resizeEvent(QResizeEvent *Event)
{
    QAbstractScrollArea::resizeEvent(Event);
    const int page = FPageNo;
    UpdateLayout();
    if (FMode != TQsZoomMode::Factor && page)
        GoToPage(page);
}

void TQsReportPreview::scrollContentsBy(int, int)
{
    UpdatePageNo();
    viewport()->update();
}

void TQsReportPreview::wheelEvent(QWheelEvent *Event)
{
    if (Event->modifiers() & Qt::ControlModifier) {
        SetZoom(FZoom * (Event->angleDelta().y() > 0 ? 1.1 : 1 / 1.1));
        Event->accept();
        return;
    }
    QAbstractScrollArea::wheelEvent(Event);
}

void TQsReportPreview::keyPressEvent(QKeyEvent *Event)
{
    switch (Event->key()) {
    case Qt::Key_PageDown: Next(); break;
    case Qt::Key_PageUp: Prior(); break;
    case Qt::Key_Home: First(); break;
    case Qt::Key_End: Last(); break;
    case Qt::Key_F3: FindNext(); break;
    default: QAbstractScrollArea::keyPressEvent(Event); return;
    }
    Event->accept();
}

bool TQsReportPreview::ShowHitOn(int Page, int FromItem)
{
    const Qt::CaseSensitivity cs = FFindCase ? Qt::CaseSensitive : Qt::CaseInsensitive;
    const auto &items = FReport->Page(Page).Items;
    for (int i = std::max(0, FromItem); i < int(items.size()); ++i)
        if (items[size_t(i)].Kind == TQsItemKind::Text && items[size_t(i)].Text.contains(FFindText, cs)) {
            FHit = {Page, i};
            const QRectF r = items[size_t(i)].Rect;
            GoToPage(Page + 1);
            verticalScrollBar()->setValue(int(PageTop(Page) + r.top() * FZoom - viewport()->height() / 3.0));
            viewport()->update();
            return true;
        }
    return false;
}

bool TQsReportPreview::FindOnPage(const QString &Text, bool CaseSensitive, int Page, int FromItem)
{
    if (!FReport || Text.isEmpty() || Page < 0 || Page >= PageCount())
        return false;
    FFindText = Text;
    FFindCase = CaseSensitive;
    return ShowHitOn(Page, FromItem);
}

bool TQsReportPreview::FindFrom(int Page, int Item)
{
    const int count = PageCount();
    if (!count || FFindText.isEmpty())
        return false;
    // Through every page once, from the starting point round to it again.
    for (int n = 0; n <= count; ++n)
        if (ShowHitOn((Page + n) % count, n == 0 ? Item : 0))
            return true;
    FHit = TQsFindHit();
    viewport()->update();
    return false;
}

bool TQsReportPreview::Find(const QString &Text, bool CaseSensitive)
{
    FFindText = Text;
    FFindCase = CaseSensitive;
    return FindFrom(std::max(0, FPageNo - 1), 0);
}

bool TQsReportPreview::FindNext()
{
    if (!FHit.IsValid())
        return FindFrom(std::max(0, FPageNo - 1), 0);
    return FindFrom(FHit.Page, FHit.Item + 1);
}

bool TQsReportPreview::PageSetup()
{
    QPrinter printer;
    if (FReport && FPageNo) {
        const TQsPreparedPage &page = FReport->Page(FPageNo - 1);
        const bool landscape = page.Width > page.Height;
        const double w = page.Width / QsPxPerMm, h = page.Height / QsPxPerMm;
        printer.setPageLayout(QPageLayout(QPageSize(landscape ? QSizeF(h, w) : QSizeF(w, h), QPageSize::Millimeter),
                                          landscape ? QPageLayout::Landscape : QPageLayout::Portrait, QMarginsF()));
    }
    QPageSetupDialog dialog(&printer, this);
    dialog.setWindowTitle(QStringLiteral("页面设置"));
    if (dialog.exec() != QDialog::Accepted)
        return false;
    FLayout = printer.pageLayout();
    emit PageSetupChanged(FLayout);
    return true;
}

TQsThumbnailView *TQsReportPreview::CreateThumbnails(QWidget *Parent)
{
    auto *view = new TQsThumbnailView(Parent);
    FThumbs = new TQsThumbnailModel(view);
    FThumbs->SetReport(FReport, PageCount());
    view->setModel(FThumbs);
    view->setIconSize(QSize(kThumbWidth, kThumbWidth * 3 / 2));
    view->setFixedWidth(kThumbWidth + 40);
    connect(view, &QAbstractItemView::clicked, this, [this](const QModelIndex &I) { GoToPage(I.row() + 1); });
    connect(this, &TQsReportPreview::PageChanged, view, [view, this](int Page) {
        if (Page > 0 && FThumbs)
            view->setCurrentIndex(FThumbs->index(Page - 1));
    });
    return view;
}

void TQsThumbnailModel::SetReport(const TQsPreparedReport *Report, int Rows)
{
    beginResetModel();
    FReport = Report;
    FRows = !Report ? 0 : Rows < 0 ? Report->PageCount() : std::min(Rows, Report->PageCount());
    FCache.clear();
    endResetModel();
}

void TQsThumbnailModel::PagesAdded(int Count)
{
    const int count = FReport ? std::min(Count, FReport->PageCount()) : 0;
    if (count <= FRows)
        return;
    beginInsertRows(QModelIndex(), FRows, count - 1);
    FRows = count;
    endInsertRows();
}

int TQsThumbnailModel::rowCount(const QModelIndex &Parent) const
{
    return Parent.isValid() || !FReport ? 0 : FRows;
}

QVariant TQsThumbnailModel::data(const QModelIndex &Index, int Role) const
{
    if (!FReport || !Index.isValid())
        return QVariant();
    if (Role == Qt::DisplayRole)
        return QStringLiteral("第 %1 页").arg(Index.row() + 1);
    if (Role == ThumbnailSizeRole) {
        const QSizeF page = FReport->PageSize(Index.row());
        return page.width() > 0 ? QSize(kThumbWidth, int(page.height() * kThumbWidth / page.width())) : QSize();
    }
    if (Role != Qt::DecorationRole)
        return QVariant();
    if (QPixmap *cached = FCache.object(Index.row()))
        return *cached;
    const TQsPreparedPage &page = FReport->Page(Index.row());
    const double scale = kThumbWidth / page.Width;
    auto *pixmap = new QPixmap(kThumbWidth, int(page.Height * scale));
    pixmap->fill(Qt::white);
    QPainter p(pixmap);
    DrawShownPage(*FReport, p, Index.row(), scale);
    p.end();
    ++FRendered;
    const QPixmap copy = *pixmap;
    FCache.insert(Index.row(), pixmap);
    return copy;
}

namespace {
constexpr int kThumbSpacing = 8;   // above each thumbnail and below its number, view pixels
} // namespace

TQsThumbnailView::TQsThumbnailView(QWidget *Parent) : QAbstractItemView(Parent)
{
    setSelectionMode(QAbstractItemView::SingleSelection);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setTextElideMode(Qt::ElideRight);
}

void TQsThumbnailView::reset()
{
    QAbstractItemView::reset();
    LayOut(0);
}

void TQsThumbnailView::rowsInserted(const QModelIndex &Parent, int Start, int End)
{
    QAbstractItemView::rowsInserted(Parent, Start, End);
    if (Parent.isValid())
        return;
    // Rows before the end (never from the pages' model) move the rows after them.
    LayOut(Start < int(FTops.size()) ? Start : int(FTops.size()));
}

void TQsThumbnailView::changeEvent(QEvent *Event)
{
    QAbstractItemView::changeEvent(Event);
    // The number below each image takes a line of the font.
    if (Event->type() == QEvent::FontChange)
        LayOut(0);
}

void TQsThumbnailView::LayOut(int From)
{
    const int rows = model() ? model()->rowCount(rootIndex()) : 0;
    From = std::clamp(From, 0, std::min(int(FTops.size()), rows));
    FTops.resize(size_t(From));
    FBottoms.resize(size_t(From));
    FTops.reserve(size_t(rows));
    FBottoms.reserve(size_t(rows));
    // Each row: the image (the icon size, or the page's own shape within its width), then a
    // line for the page number.
    const int text = fontMetrics().height() + 6;
    double y = From ? FBottoms.back() + 2 * kThumbSpacing : kThumbSpacing;
    for (int row = From; row < rows; ++row) {
        QSize image = model()->index(row, 0, rootIndex()).data(TQsThumbnailModel::ThumbnailSizeRole).toSize();
        if (!image.isValid())
            image = iconSize();
        FTops.push_back(y);
        y += std::min(image.height(), iconSize().height()) + text;
        FBottoms.push_back(y);
        y += 2 * kThumbSpacing;
    }
    FLaidOut += rows - From;
    updateGeometries();
    viewport()->update();
}

void TQsThumbnailView::updateGeometries()
{
    const double total = FBottoms.empty() ? 0 : FBottoms.back() + kThumbSpacing;
    const int height = viewport()->height();
    verticalScrollBar()->setSingleStep(40);
    verticalScrollBar()->setPageStep(height);
    verticalScrollBar()->setRange(0, std::max(0, int(std::min(total, double(std::numeric_limits<int>::max()))) - height));
    QAbstractItemView::updateGeometries();
}

int TQsThumbnailView::verticalOffset() const
{
    return verticalScrollBar()->value();
}

int TQsThumbnailView::RowAt(int Y) const
{
    if (FTops.empty())
        return -1;
    const int row = FirstPageInView(FTops, FBottoms, Y);
    return Y >= FTops[size_t(row)] && Y < FBottoms[size_t(row)] ? row : -1;
}

QRect TQsThumbnailView::visualRect(const QModelIndex &Index) const
{
    if (!Index.isValid() || Index.parent() != rootIndex() || Index.row() >= int(FTops.size()))
        return QRect();
    const size_t row = size_t(Index.row());
    const int top = int(FTops[row]) - verticalOffset();
    return QRect(0, top, viewport()->width(), int(FBottoms[row] - FTops[row]));
}

QModelIndex TQsThumbnailView::indexAt(const QPoint &Point) const
{
    const int row = RowAt(Point.y() + verticalOffset());
    return row < 0 || !model() ? QModelIndex() : model()->index(row, 0, rootIndex());
}

void TQsThumbnailView::scrollTo(const QModelIndex &Index, ScrollHint Hint)
{
    const QRect rect = visualRect(Index);
    if (rect.isEmpty())
        return;
    const int height = viewport()->height();
    const int top = rect.top() + verticalOffset();
    int value = verticalScrollBar()->value();
    switch (Hint) {
    case PositionAtTop:
        value = top - kThumbSpacing;
        break;
    case PositionAtBottom:
        value = top + rect.height() + kThumbSpacing - height;
        break;
    case PositionAtCenter:
        value = top + rect.height() / 2 - height / 2;
        break;
    case EnsureVisible:
        if (rect.top() < 0)
            value = top - kThumbSpacing;
        else if (rect.bottom() >= height)
            value = top + rect.height() + kThumbSpacing - height;
        break;
    }
    verticalScrollBar()->setValue(value);
}

QModelIndex TQsThumbnailView::moveCursor(CursorAction Action, Qt::KeyboardModifiers)
{
    const int rows = int(FTops.size());
    if (!rows)
        return QModelIndex();
    const int current = currentIndex().isValid() ? currentIndex().row() : 0;
    const int perPage = std::max(1, viewport()->height() / std::max(1, int(FBottoms[0] - FTops[0]) + kThumbSpacing));
    int row = current;
    switch (Action) {
    case MoveUp:
    case MovePrevious:
    case MoveLeft:
        row = current - 1;
        break;
    case MoveDown:
    case MoveNext:
    case MoveRight:
        row = current + 1;
        break;
    case MovePageUp:
        row = current - perPage;
        break;
    case MovePageDown:
        row = current + perPage;
        break;
    case MoveHome:
        row = 0;
        break;
    case MoveEnd:
        row = rows - 1;
        break;
    }
    return model()->index(std::clamp(row, 0, rows - 1), 0, rootIndex());
}

void TQsThumbnailView::setSelection(const QRect &Rect, QItemSelectionModel::SelectionFlags Flags)
{
    const QRect rect = Rect.normalized();
    int first = RowAt(rect.top() + verticalOffset());
    int last = RowAt(rect.bottom() + verticalOffset());
    if (first < 0 && last < 0)
        return;
    first = first < 0 ? last : first;
    last = last < 0 ? first : last;
    selectionModel()->select(QItemSelection(model()->index(first, 0, rootIndex()), model()->index(last, 0, rootIndex())),
                             Flags);
}

QRegion TQsThumbnailView::visualRegionForSelection(const QItemSelection &Selection) const
{
    QRegion region;
    for (const QItemSelectionRange &range : Selection)
        for (int row = range.top(); row <= range.bottom(); ++row)
            region += visualRect(model()->index(row, 0, rootIndex()));
    return region;
}

void TQsThumbnailView::paintEvent(QPaintEvent *Event)
{
    QPainter painter(viewport());
    if (FTops.empty() || !model())
        return;
    const int offset = verticalOffset();
    const QRect area = Event->rect();
    const QFontMetrics metrics = fontMetrics();
    const QPalette::ColorGroup group = isEnabled() ? QPalette::Active : QPalette::Disabled;
    for (int row = FirstPageInView(FTops, FBottoms, area.top() + offset); row < int(FTops.size()); ++row) {
        if (FTops[size_t(row)] - offset > area.bottom())
            break;
        const QModelIndex index = model()->index(row, 0, rootIndex());
        const QRect rect = visualRect(index);
        const bool selected = selectionModel() && selectionModel()->isSelected(index);
        // The page's image in the middle of the row, with its edge (a white page on the white
        // list), then its number below it.
        QSize size = index.data(TQsThumbnailModel::ThumbnailSizeRole).toSize();
        if (!size.isValid())
            size = iconSize();
        size = size.boundedTo(iconSize());
        const QRect image(rect.left() + (rect.width() - size.width()) / 2, rect.top(), size.width(), size.height());
        painter.drawPixmap(image, index.data(Qt::DecorationRole).value<QPixmap>());
        if (selected) {
            QColor tint = palette().color(group, QPalette::Highlight);
            tint.setAlpha(80);
            painter.fillRect(image, tint);
        }
        painter.setPen(palette().color(group, selected ? QPalette::Highlight : QPalette::Mid));
        painter.drawRect(image.adjusted(-1, -1, 0, 0));
        const QString label = index.data(Qt::DisplayRole).toString();
        const int width = metrics.horizontalAdvance(label) + 8;
        const QRect text(rect.left() + (rect.width() - width) / 2, image.bottom() + 4, width, metrics.height() + 2);
        if (selected)
            painter.fillRect(text, palette().color(group, QPalette::Highlight));
        painter.setPen(palette().color(group, selected ? QPalette::HighlightedText : QPalette::Text));
        painter.drawText(text, Qt::AlignCenter, label);
        if (index == currentIndex() && hasFocus()) {
            QStyleOptionFocusRect focus;
            focus.initFrom(this);
            focus.rect = text;
            focus.backgroundColor = palette().color(group, selected ? QPalette::Highlight : QPalette::Base);
            style()->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, &painter, this);
        }
    }
}
