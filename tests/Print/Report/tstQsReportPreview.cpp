#include "tstQsReportFixture.h"

#include "unQsReportPreview.h"

#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

using namespace QsReportTest;

namespace {

TQsPreparedReport Pages(int Rows, double RowHeight = 20)
{
    TQsReport report;
    TCountDataset rows("D", Rows);
    report.AddDataset(&rows.Dataset);
    report.OnGetValue = [&](const QString &, QVariant &V) { V = QStringLiteral("第%1行").arg(rows.Dataset.RecNo()); };
    report.Template().Bands = {MakeBand(TQsBandKind::DetailData, "[x]", RowHeight, "D"),
                               MakeBand(TQsBandKind::PageFooter, "第 [Page#] 页 共 [TotalPages#] 页")};
    report.PrepareReport();
    return report.Prepared();
}

TEST(ReportPreview, PagesZoomAndFind)
{
    const TQsPreparedReport report = Pages(200); // 4 pages of 51 rows
    TQsReportPreview preview;
    preview.resize(900, 700);
    preview.show();
    QSignalSpy changed(&preview, &TQsReportPreview::PageChanged);
    preview.SetReport(&report);
    ASSERT_EQ(preview.PageCount(), 4);
    EXPECT_EQ(preview.PageNo(), 1);

    preview.SetZoomMode(TQsZoomMode::PageWidth);
    EXPECT_NEAR(preview.Zoom() * report.Page(0).Width, preview.viewport()->width() - 24, 1);
    preview.SetZoomMode(TQsZoomMode::WholePage);
    EXPECT_LE(preview.Zoom() * report.Page(0).Height, preview.viewport()->height());
    preview.SetZoom(1.5);
    EXPECT_DOUBLE_EQ(preview.Zoom(), 1.5);

    preview.Last();
    EXPECT_EQ(preview.PageNo(), 4);
    preview.Prior();
    EXPECT_EQ(preview.PageNo(), 3);
    preview.First();
    EXPECT_EQ(preview.PageNo(), 1);
    preview.GoToPage(99);
    EXPECT_EQ(preview.PageNo(), 4);
    EXPECT_GE(changed.count(), 4);
    QTest::keyClick(&preview, Qt::Key_Home);
    EXPECT_EQ(preview.PageNo(), 1);

    // Find, then find next: page 2 holds rows 51 to 101, and "第101行" only once.
    ASSERT_TRUE(preview.Find("第101行"));
    EXPECT_EQ(preview.CurrentHit().Page, 1);
    EXPECT_EQ(preview.PageNo(), 2);
    ASSERT_TRUE(preview.Find("共 4 页"));
    EXPECT_EQ(preview.CurrentHit().Page, 1);
    ASSERT_TRUE(preview.FindNext());
    EXPECT_EQ(preview.CurrentHit().Page, 2);
    EXPECT_FALSE(preview.Find("不在报表里"));
    EXPECT_FALSE(preview.CurrentHit().IsValid());

    // The view draws what is in sight.
    const QImage shot = preview.viewport()->grab().toImage();
    EXPECT_EQ(shot.pixelColor(shot.width() / 2, shot.height() / 2), QColor(Qt::white));

    preview.Clear();
    EXPECT_EQ(preview.PageCount(), 0);
    EXPECT_EQ(preview.PageNo(), 0);
}

// The first page in sight, on page edges with the gaps between them: at the top of a page,
// inside it, in the gap below it, and far down a long report where the gaps add up to
// more than a page.
TEST(ReportPreview, TheFirstPageInViewIsFoundOnTheRealPageEdges)
{
    for (const double zoom : {0.25, 0.5, 1.0, 2.0, 10.0}) {
        SCOPED_TRACE(zoom);
        std::vector<double> tops, bottoms;
        double y = 12;
        for (int i = 0; i < 400; ++i) {
            tops.push_back(y);
            y += 1122.52 * zoom;
            bottoms.push_back(y);
            y += 12;
        }
        for (int i = 0; i < 400; ++i) {
            EXPECT_EQ(FirstPageInView(tops, bottoms, tops[size_t(i)]), i);
            EXPECT_EQ(FirstPageInView(tops, bottoms, tops[size_t(i)] + 1), i);
            EXPECT_EQ(FirstPageInView(tops, bottoms, bottoms[size_t(i)] - 0.5), i);
            EXPECT_EQ(FirstPageInView(tops, bottoms, bottoms[size_t(i)] + 6), std::min(i + 1, 399));
        }
        EXPECT_EQ(FirstPageInView(tops, bottoms, 0), 0);
        EXPECT_EQ(FirstPageInView(tops, bottoms, y + 1000), 399);
    }
    EXPECT_EQ(FirstPageInView({}, {}, 100), 0);
}

// A report of 400 pages shows every page it is moved to, at every zoom: its white paper, never
// the empty background.
TEST(ReportPreview, EveryPageOfALongReportIsDrawnAtEveryZoom)
{
    const TQsPreparedReport report = Pages(2000, 200); // 5 rows a page
    ASSERT_EQ(report.PageCount(), 400);
    TQsReportPreview preview;
    preview.resize(700, 500);
    preview.show();
    preview.SetReport(&report);
    for (const double zoom : {0.25, 0.5, 1.0, 2.0, 10.0}) {
        preview.SetZoom(zoom);
        for (const int page : {1, 48, 49, 50, 94, 95, 96, 200, 333, 399, 400}) {
            SCOPED_TRACE(QStringLiteral("zoom %1, page %2").arg(zoom).arg(page).toStdString());
            preview.GoToPage(page);
            EXPECT_EQ(preview.PageNo(), page);
            const QImage shot = preview.viewport()->grab().toImage();
            int white = 0;
            for (int y = 0; y < shot.height(); y += 2)
                for (int x = 0; x < shot.width(); x += 2)
                    white += shot.pixelColor(x, y) == QColor(Qt::white);
            EXPECT_GT(white, 1000);
        }
        preview.Last();
        preview.verticalScrollBar()->setValue(preview.verticalScrollBar()->maximum());
        EXPECT_EQ(preview.PageNo(), 400);
    }
}

TEST(ReportPreview, ThumbnailsAreDrawnWhenAsked)
{
    const TQsPreparedReport report = Pages(2000);
    TQsReportPreview preview;
    TQsThumbnailView *thumbs = preview.CreateThumbnails(nullptr);
    std::unique_ptr<TQsThumbnailView> owner(thumbs);
    preview.SetReport(&report);
    auto *model = qobject_cast<TQsThumbnailModel *>(thumbs->model());
    ASSERT_TRUE(model);
    EXPECT_EQ(model->rowCount(), report.PageCount());
    EXPECT_EQ(model->Rendered(), 0);
    const QPixmap first = model->data(model->index(0), Qt::DecorationRole).value<QPixmap>();
    EXPECT_EQ(first.width(), 120);
    model->data(model->index(0), Qt::DecorationRole);
    EXPECT_EQ(model->Rendered(), 1);
}

} // namespace
