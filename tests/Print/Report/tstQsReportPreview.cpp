#include "tstQsReportFixture.h"

#include "unQsReportPreview.h"

#include <QListView>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

using namespace QsReportTest;

namespace {

TQsPreparedReport Pages(int Rows)
{
    TQsReport report;
    TCountDataset rows("D", Rows);
    report.AddDataset(&rows.Dataset);
    report.OnGetValue = [&](const QString &, QVariant &V) { V = QStringLiteral("第%1行").arg(rows.Dataset.RecNo()); };
    report.Template().Bands = {MakeBand(TQsBandKind::DetailData, "[x]", 20, "D"),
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

TEST(ReportPreview, ThumbnailsAreDrawnWhenAsked)
{
    const TQsPreparedReport report = Pages(2000);
    TQsReportPreview preview;
    QListView *thumbs = preview.CreateThumbnails(nullptr);
    std::unique_ptr<QListView> owner(thumbs);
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
