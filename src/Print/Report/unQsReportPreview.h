#pragma once

// The preview of prepared pages: its own scrolling page view (only the pages in sight are
// drawn, so a report of thousands of pages scrolls at once), zoom by factor, by page width
// and by whole page, paging, find over the texts of the pages, page setup, and thumbnails
// drawn when they come into sight.

#include "unQsPreparedReport.h"
#include "unQsReportRenderer.h"

#include <QAbstractItemView>
#include <QAbstractListModel>
#include <QAbstractScrollArea>
#include <QCache>
#include <QPageLayout>
#include <QPixmap>

#include <vector>

class TQsThumbnailView;

enum class TQsZoomMode { Factor, PageWidth, WholePage };

// The zoom factors the preview shows, 1 being 100 %.
inline constexpr double QsPreviewMinZoom = 0.1;
inline constexpr double QsPreviewMaxZoom = 10.0;

// The index of the first page in sight when the view's top edge is at Top: Tops and Bottoms
// are the pages' edges in view pixels, gaps between them included, in page order.
int FirstPageInView(const std::vector<double> &Tops, const std::vector<double> &Bottoms, double Top);

class TQsReportPreview : public QAbstractScrollArea
{
    Q_OBJECT

public:
    explicit TQsReportPreview(QWidget *Parent = nullptr);

    // Shows Report (not owned; it must outlive the preview or be cleared first); the view
    // is cleared first and starts on page 1. Shown: as for PagesAdded.
    void SetReport(const TQsPreparedReport *Report, int Shown = -1);
    void Clear();
    // The shown report has grown by pages at its end (a report file still being read, a
    // report still being prepared): they join the view, which stays where it is. Only the
    // new pages are laid out, from the sizes kept beside the page index, unless they change
    // the zoom of a fitted view. Count: the pages to show, those after still being made
    // (-1: all). Until every page is made, a figure on them that waits for the last one
    // (the page total) shows as "…".
    void PagesAdded(int Count = -1);
    // Pages laid out so far (for tests and benchmarks).
    qint64 PagesLaidOut() const { return FLaidOut; }
    const TQsPreparedReport *Report() const { return FReport; }

    double Zoom() const { return FZoom; }
    void SetZoom(double Factor); // 1 = 100 %
    void SetZoomMode(TQsZoomMode Mode);
    TQsZoomMode ZoomMode() const { return FMode; }

    // The pages shown (those laid out).
    int PageCount() const { return int(FTops.size()); }
    // From 1; 0 without pages.
    int PageNo() const { return FPageNo; }
    void First() { GoToPage(1); }
    void Prior() { GoToPage(FPageNo - 1); }
    void Next() { GoToPage(FPageNo + 1); }
    void Last() { GoToPage(PageCount()); }
    void GoToPage(int PageNo);

    // Finds Text from the start of the current page on (any case unless CaseSensitive);
    // false when nothing is found. FindNext goes on after the last hit, wrapping once.
    bool Find(const QString &Text, bool CaseSensitive = false);
    bool FindNext();
    // Looks for Text on page Page (from 0) from its item FromItem on, and shows the first
    // hit there; false when the page holds none. A caller that finds through a long report
    // a few pages at a time goes through the pages with it.
    bool FindOnPage(const QString &Text, bool CaseSensitive, int Page, int FromItem);
    TQsFindHit CurrentHit() const { return FHit; }

    // The page setup dialog over the current page's layout; true when accepted (the
    // caller prepares again or, in the reader, the pages are only scaled to fit).
    bool PageSetup();
    // The layout the page setup dialog was last accepted with.
    const QPageLayout &PageLayout() const { return FLayout; }

    // The thumbnails beside the pages (made on the first call, owned by the preview's
    // parent layout of the caller).
    TQsThumbnailView *CreateThumbnails(QWidget *Parent);

signals:
    void PageChanged(int PageNo);
    // The pages are drawn at another zoom: one set, or a fitted one that the view's size
    // or a wider or taller page changed.
    void ZoomChanged(double Zoom);
    void PageSetupChanged(const QPageLayout &Layout);

protected:
    void paintEvent(QPaintEvent *Event) override;
    void resizeEvent(QResizeEvent *Event) override;
    void scrollContentsBy(int Dx, int Dy) override;
    void wheelEvent(QWheelEvent *Event) override;
    void keyPressEvent(QKeyEvent *Event) override;

private:
    double PageTop(int Index) const;      // in view pixels at the current zoom
    // Lays out the pages from From on (all of them from 0); the ones before keep their place
    // unless the zoom changes.
    void UpdateLayout(int From = 0);
    bool ShowHitOn(int Page, int FromItem);
    void UpdatePageNo();
    bool FindFrom(int Page, int Item);

    const TQsPreparedReport *FReport = nullptr;
    double FZoom = 1;
    TQsZoomMode FMode = TQsZoomMode::PageWidth;
    int FPageNo = 0;
    TQsFindHit FHit;
    QString FFindText;
    bool FFindCase = false;
    QPageLayout FLayout;
    std::vector<double> FTops;    // page edges in view pixels at the current zoom, gaps included
    std::vector<double> FBottoms;
    int FShown = -1;              // the pages to show while the report grows; -1: all
    double FWidest = 0;           // of the pages laid out, page pixels
    double FTallest = 0;
    qint64 FLaidOut = 0;
    class TQsThumbnailModel *FThumbs = nullptr;
};

// The thumbnails: one row per page, each image drawn when the view first asks for it.
// ThumbnailSizeRole answers the size of a page's image from the page's size, without
// drawing it.
class TQsThumbnailModel : public QAbstractListModel
{
    Q_OBJECT

public:
    explicit TQsThumbnailModel(QObject *Parent = nullptr) : QAbstractListModel(Parent), FCache(200) {}
    // Rows: the preview's pages shown (-1: all of Report's).
    void SetReport(const TQsPreparedReport *Report, int Rows = -1);
    // The rows up to Count (the preview's pages shown).
    void PagesAdded(int Count);
    int rowCount(const QModelIndex &Parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &Index, int Role) const override;
    int Rendered() const { return FRendered; }

    static constexpr int ThumbnailSizeRole = Qt::UserRole + 1;

private:
    const TQsPreparedReport *FReport = nullptr;
    int FRows = 0;
    mutable QCache<int, QPixmap> FCache;
    mutable int FRendered = 0;
};

// The thumbnails in one column, each page's image with its number below it. The rows are
// laid out from the image sizes the model gives, and rows that join at the end are laid
// out alone: a file read a few pages at a time costs the same per slice however many pages
// came before (a list view lays out every row again on each insert).
class TQsThumbnailView : public QAbstractItemView
{
    Q_OBJECT

public:
    explicit TQsThumbnailView(QWidget *Parent = nullptr);

    QRect visualRect(const QModelIndex &Index) const override;
    void scrollTo(const QModelIndex &Index, ScrollHint Hint = EnsureVisible) override;
    QModelIndex indexAt(const QPoint &Point) const override;
    void reset() override;
    // Rows laid out so far (for tests and benchmarks).
    qint64 RowsLaidOut() const { return FLaidOut; }

protected:
    QModelIndex moveCursor(CursorAction Action, Qt::KeyboardModifiers Modifiers) override;
    int horizontalOffset() const override { return 0; }
    int verticalOffset() const override;
    bool isIndexHidden(const QModelIndex &) const override { return false; }
    void setSelection(const QRect &Rect, QItemSelectionModel::SelectionFlags Flags) override;
    QRegion visualRegionForSelection(const QItemSelection &Selection) const override;
    void rowsInserted(const QModelIndex &Parent, int Start, int End) override;
    void updateGeometries() override;
    void paintEvent(QPaintEvent *Event) override;
    void changeEvent(QEvent *Event) override;

private:
    // Lays out the rows from From on; the rows before keep their place.
    void LayOut(int From);
    // The row whose place holds view pixel Y (the content's, not the viewport's), or -1.
    int RowAt(int Y) const;

    // The rows' edges in content pixels; the spacing lies between a row's bottom and the
    // next row's top.
    std::vector<double> FTops;
    std::vector<double> FBottoms;
    qint64 FLaidOut = 0;
};
