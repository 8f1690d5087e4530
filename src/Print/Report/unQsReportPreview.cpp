#include "unQsReportPreview.h"

#include "unQsReportTemplate.h"

#include <QKeyEvent>
#include <QListView>
#include <QPageSetupDialog>
#include <QPainter>
#include <QPrinter>
#include <QScrollBar>
#include <QWheelEvent>

#include <algorithm>
#include <limits>

namespace {
constexpr double kGap = 12;        // between pages and around them, view pixels
constexpr int kThumbWidth = 120;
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

void TQsReportPreview::SetReport(const TQsPreparedReport *Report)
{
    FReport = Report;
    FHit = TQsFindHit();
    FFindText.clear();
    FPageNo = PageCount() ? 1 : 0;
    if (FThumbs)
        FThumbs->SetReport(Report);
    UpdateLayout();
    verticalScrollBar()->setValue(0);
    horizontalScrollBar()->setValue(0);
    viewport()->update();
    emit PageChanged(FPageNo);
}

void TQsReportPreview::PagesAdded()
{
    const int scroll = verticalScrollBar()->value();
    if (!FPageNo && PageCount())
        FPageNo = 1;
    UpdateLayout(int(FTops.size()));
    verticalScrollBar()->setValue(scroll);
    if (FThumbs)
        FThumbs->PagesAdded();
    viewport()->update();
    // The page count is part of what a page change tells.
    emit PageChanged(FPageNo);
}

void TQsReportPreview::SetZoom(double Factor)
{
    FMode = TQsZoomMode::Factor;
    const int page = FPageNo;
    FZoom = qBound(QsPreviewMinZoom, Factor, QsPreviewMaxZoom);
    UpdateLayout();
    GoToPage(page);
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
    const int count = PageCount();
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

void TQsReportPreview::paintEvent(QPaintEvent *)
{
    QPainter p(viewport());
    if (!FReport)
        return;
    const double top = verticalScrollBar()->value();
    const double bottom = top + viewport()->height();
    TQsReportRenderer renderer(*FReport);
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
        renderer.DrawPage(p, i, FZoom, FHit);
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

QListView *TQsReportPreview::CreateThumbnails(QWidget *Parent)
{
    auto *view = new QListView(Parent);
    FThumbs = new TQsThumbnailModel(view);
    FThumbs->SetReport(FReport);
    view->setModel(FThumbs);
    // One column of pages, each with its number below it.
    view->setViewMode(QListView::IconMode);
    view->setFlow(QListView::TopToBottom);
    view->setWrapping(false);
    view->setMovement(QListView::Static);
    view->setSpacing(6);
    view->setUniformItemSizes(true);
    view->setIconSize(QSize(kThumbWidth, kThumbWidth * 3 / 2));
    view->setFixedWidth(kThumbWidth + 40);
    connect(view, &QListView::clicked, this, [this](const QModelIndex &I) { GoToPage(I.row() + 1); });
    connect(this, &TQsReportPreview::PageChanged, view, [view, this](int Page) {
        if (Page > 0 && FThumbs)
            view->setCurrentIndex(FThumbs->index(Page - 1));
    });
    return view;
}

void TQsThumbnailModel::SetReport(const TQsPreparedReport *Report)
{
    beginResetModel();
    FReport = Report;
    FRows = Report ? Report->PageCount() : 0;
    FCache.clear();
    endResetModel();
}

void TQsThumbnailModel::PagesAdded()
{
    const int count = FReport ? FReport->PageCount() : 0;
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
    if (Role != Qt::DecorationRole)
        return QVariant();
    if (QPixmap *cached = FCache.object(Index.row()))
        return *cached;
    const TQsPreparedPage &page = FReport->Page(Index.row());
    const double scale = kThumbWidth / page.Width;
    auto *pixmap = new QPixmap(kThumbWidth, int(page.Height * scale));
    pixmap->fill(Qt::white);
    QPainter p(pixmap);
    TQsReportRenderer(*FReport).DrawPage(p, Index.row(), scale);
    p.end();
    ++FRendered;
    const QPixmap copy = *pixmap;
    FCache.insert(Index.row(), pixmap);
    return copy;
}
