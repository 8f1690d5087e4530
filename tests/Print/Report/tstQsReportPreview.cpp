#include "tstQsReportFixture.h"

#include "unQsReportPreview.h"

#include <QApplication>
#include <QMouseEvent>
#include <QScreen>
#include <QScrollBar>
#include <QWheelEvent>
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

// A tall page whose items reach past their cells: framed rows (some painted), texts taller
// than their cells above and below them, lines across the page, thick frames, the find's
// hit, a figure that waits for the page total, and texts drawn late in the list over
// frames that a painted cell further down draws first.
TQsPreparedReport TallPage()
{
    TQsPreparedReport report;
    const int font = report.FontIndex({QStringLiteral("宋体"), 10, 0});
    const int big = report.FontIndex({QStringLiteral("黑体"), 16, 1});
    TQsPreparedPage &page = report.AddPage(794, 1200, QStringLiteral("A4"), 0);
    const auto text = [&](QRectF Rect, const QString &Text, quint8 VAlign, bool Wrap = false, quint8 Frame = 0,
                          QRgb Background = 0) {
        TQsDisplayItem it;
        it.Font = font;
        it.Rect = Rect;
        it.Text = Text;
        it.VAlign = VAlign;
        it.Wrap = Wrap;
        it.Frame = Frame;
        it.Background = Background;
        page.Items.push_back(it);
        return int(page.Items.size()) - 1;
    };
    for (int row = 0; row < 28; ++row) {
        const double y = 20 + 40 * row;
        text(QRectF(20, y, 120, 40), QStringLiteral("%1").arg(row + 1), 1, false, 15,
             row % 7 == 3 ? qRgb(220, 235, 255) : 0);
        text(QRectF(140, y, 500, 40), QStringLiteral("第%1行 人工挖基坑 3.75×8.60＋1.00×2").arg(row + 1), 1, false, 15);
    }
    const QString lines = QStringLiteral("上一\n上二\n上三\n上四\n上五\n上六\n上七\n上八");
    const QString wrapped = QStringLiteral("很长的一段文字在窄格里折成许多行向上下伸出格子 15×8.59＋MAX(1.98,3.80)");
    for (const double y : {180.0, 470.0, 760.0, 1050.0}) {
        text(QRectF(660, y, 120, 14), lines, 2);              // reaches up from its cell
        text(QRectF(660, y - 120, 40, 16), wrapped, 1, true);  // both ways
        text(QRectF(700, y - 150, 30, 10), wrapped, 0, true);  // down
    }
    // Lines across the page (upright: a slanting one is cut by the view's edge a pixel
    // apart from where a taller view cuts it).
    for (const QRectF &across : {QRectF(10, 30, 0, 1150), QRectF(785, 1190, 0, -1185)}) {
        TQsDisplayItem line;
        line.Kind = TQsItemKind::Line;
        line.Rect = across;
        line.PenWidth = 2;
        page.Items.push_back(line);
    }
    for (const double y : {118.0, 612.0}) {
        TQsDisplayItem frame;
        frame.Kind = TQsItemKind::Rect;
        frame.Rect = QRectF(30, y, 700, 3);
        frame.PenWidth = 20;
        page.Items.push_back(frame);
    }
    TQsDisplayItem title;
    title.Font = big;
    title.Rect = QRectF(200, 300, 400, 30);
    title.Text = QStringLiteral("工程量计算书 第 \uE000 页");
    title.HAlign = 1;
    page.Items.push_back(title);
    // Last in the list: framed cells near the top, a painted cell at the foot of the page
    // (what draws their frames), then texts over those frames.
    for (const double y : {60.0, 560.0})
        text(QRectF(400, y, 200, 30), QString(), 1, false, 15);
    text(QRectF(20, 1170, 300, 20), QStringLiteral("底部"), 1, false, 0, qRgb(255, 240, 200));
    for (const double y : {90.0, 590.0})
        text(QRectF(420, y - 6, 160, 12), QStringLiteral("压在框线上的字 ABC"), 1);
    return report;
}

// The pixels of two pictures of one size that are not the same.
int PixelsThatDiffer(const QImage &A, const QImage &B)
{
    int differ = 0;
    for (int y = 0; y < A.height(); ++y)
        for (int x = 0; x < A.width(); ++x)
            differ += A.pixel(x, y) != B.pixel(x, y);
    return differ;
}

// What the view does not show of a page is not drawn: every pixel it shows is the pixel of
// the whole page drawn, whatever the zoom, the scroll, the part repainted and the find's hit.
TEST(ReportPreview, WhatIsOutOfSightIsNotDrawnAndNothingInSightChanges)
{
    const TQsPreparedReport report = TallPage();
    for (const double zoom : {0.6, 1.0, 1.7}) {
        // The whole page in one view, and a view of a few rows.
        TQsReportPreview whole, part;
        for (TQsReportPreview *preview : {&whole, &part}) {
            preview->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
            preview->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        }
        whole.resize(900, int(1200 * zoom) + 60);
        part.resize(900, 260);
        for (TQsReportPreview *preview : {&whole, &part}) {
            preview->show();
            preview->SetReport(&report);
            preview->SetZoom(zoom);
        }
        for (const bool hit : {false, true}) {
            if (hit) {
                ASSERT_TRUE(whole.Find(QStringLiteral("底部")));
                ASSERT_TRUE(part.Find(QStringLiteral("底部")));
            }
            whole.verticalScrollBar()->setValue(0);
            const QImage all = whole.viewport()->grab().toImage();
            const int width = part.viewport()->width();
            for (const int scroll : {0, 37, 255, 480, 731, 1000, 1700}) {
                if (scroll > part.verticalScrollBar()->maximum())
                    continue;
                part.verticalScrollBar()->setValue(scroll);
                for (const QRect shown : {part.viewport()->rect(), QRect(0, 90, width, 31)}) {
                    SCOPED_TRACE(QStringLiteral("zoom %1, scroll %2, rows %3-%4%5")
                                     .arg(zoom).arg(scroll).arg(shown.top()).arg(shown.bottom())
                                     .arg(hit ? ", with the hit" : "").toStdString());
                    const QImage seen = part.viewport()->grab(shown).toImage();
                    const QImage expected = all.copy(shown.translated(0, scroll));
                    ASSERT_EQ(seen.size(), expected.size());
                    EXPECT_EQ(PixelsThatDiffer(seen, expected), 0);
                }
            }
        }
    }
}

// Scrolled as a user scrolls it (a line at a time with the arrow keys down the whole page,
// the wheel, the scroll bar's handle dragged), the view draws of the page only what it
// shows: what is on the screen at every step is the page drawn whole at that scroll.
TEST(ReportPreview, ScrolledByKeysTheWheelAndTheHandleTheScreenShowsThePageWhole)
{
    const TQsPreparedReport report = TallPage();
    TQsReportPreview preview;
    preview.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    preview.resize(900, 300);
    preview.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&preview));
    preview.SetReport(&report);
    preview.SetZoom(1.3);
    preview.setFocus();
    QScrollBar *bar = preview.verticalScrollBar();
    ASSERT_GT(bar->maximum(), 1000);

    QWidget *view = preview.viewport();
    const auto screenShowsThePageWhole = [&](const QString &Step) {
        QApplication::processEvents();
        SCOPED_TRACE(QStringLiteral("%1, scroll %2").arg(Step).arg(bar->value()).toStdString());
        const QPoint at = view->mapTo(&preview, QPoint(0, 0));
        const QImage screen = preview.screen()
                                  ->grabWindow(preview.winId(), at.x(), at.y(), view->width(), view->height())
                                  .toImage()
                                  .convertToFormat(QImage::Format_RGB32);
        // The whole page drawn, the view's part of it cut out.
        TQsReportPreview whole;
        whole.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        whole.resize(900, 1200 * 1.3 + 60);
        whole.SetReport(&report);
        whole.SetZoom(1.3);
        const QImage all = whole.viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
        const QImage expected = all.copy(QRect(QPoint(0, bar->value()), view->size()));
        ASSERT_EQ(screen.size(), expected.size());
        EXPECT_EQ(PixelsThatDiffer(screen, expected), 0);
    };
    while (bar->value() < bar->maximum()) {
        const int before = bar->value();
        QTest::keyClick(&preview, Qt::Key_Down);
        ASSERT_GT(bar->value(), before);
        screenShowsThePageWhole(QStringLiteral("a line down"));
    }
    for (const int notches : {1, 2, 3, 5}) {
        const QPoint centre = view->rect().center();
        QWheelEvent wheel(centre, view->mapToGlobal(centre), QPoint(), QPoint(0, 120 * notches), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(view, &wheel);
        screenShowsThePageWhole(QStringLiteral("wheel %1 up").arg(notches));
    }
    const QPoint from(bar->width() / 2, bar->height() / 3);
    QTest::mousePress(bar, Qt::LeftButton, Qt::NoModifier, from);
    for (int dy = 4; dy <= 40; dy += 4) {
        const QPointF to(from + QPoint(0, dy));
        QMouseEvent move(QEvent::MouseMove, to, bar->mapToGlobal(to), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(bar, &move);
        screenShowsThePageWhole(QStringLiteral("handle dragged %1 pixels").arg(dy));
    }
    QTest::mouseRelease(bar, Qt::LeftButton, Qt::NoModifier, from + QPoint(0, 40));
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
