#include "tstQsReportFixture.h"

#include "unQsReportRenderer.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include "qsTestSupport.h"
#include "unPlatformPaths.h"
#include "unSafeWrite.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace QsReportTest;

namespace {

// Pages beyond the window wait in the store: memory holds a window of them, every page comes
// back whole in any order, a page changed through its reference keeps the change, and the
// page-count mark is filled in pages that were out of memory. The report file and the XML
// are those of the same pages held in memory.
TEST(PreparedPages, StreamThroughAWindowAndComeBackWhole)
{
    const int count = 3 * QsPreparedPageWindow + 7;
    auto fill = [](TQsPreparedReport &R) {
        const int f = R.FontIndex({QStringLiteral("宋体"), 9, 0});
        for (int p = 0; p < count; ++p) {
            TQsPreparedPage &page = R.AddPage(794, 1123, QStringLiteral("A4"), 0);
            for (int i = 0; i < 40; ++i) {
                TQsDisplayItem it;
                it.Font = f;
                it.Rect = QRectF(10 + i, 20.25 + p, 100, 18);
                it.Text = QStringLiteral("第%1页第%2项 共%3页").arg(p).arg(i).arg(QChar(0xE000));
                it.Frame = quint8(i % 16);
                page.Items.push_back(it);
            }
        }
        std::vector<int> all(static_cast<size_t>(count));
        for (int p = 0; p < count; ++p)
            all[size_t(p)] = p;
        R.ReplaceMark(QChar(0xE000), QString::number(count), all);
    };
    TQsPreparedReport report;
    fill(report);
    EXPECT_EQ(report.PageCount(), count);
    EXPECT_LE(report.ResidentPageCount(), QsPreparedPageWindow);
    for (int p : {count - 1, 0, 5, count / 2, 1, count - 2}) {
        const TQsPreparedPage &page = report.Page(p);
        ASSERT_EQ(page.Items.size(), 40u) << p;
        EXPECT_EQ(page.Items[7].Text, QStringLiteral("第%1页第7项 共%2页").arg(p).arg(count));
        EXPECT_DOUBLE_EQ(page.Items[7].Rect.top(), 20.25 + p);
        EXPECT_EQ(page.Items[7].Frame, 7);
    }
    report.Page(3).Items[0].Text = QStringLiteral("改过");
    for (int p = 0; p < count; ++p)
        report.Page(p); // every page through memory once more
    EXPECT_EQ(report.Page(3).Items[0].Text, QStringLiteral("改过"));
    EXPECT_LE(report.ResidentPageCount(), QsPreparedPageWindow);

    // The same pages through the report file.
    TQsPreparedReport back;
    QString error;
    ASSERT_TRUE(back.LoadFromData(report.SaveToData(), error)) << error.toStdString();
    EXPECT_EQ(back.PageCount(), count);
    EXPECT_LE(back.ResidentPageCount(), QsPreparedPageWindow);
    EXPECT_EQ(back.ToXml(), report.ToXml());
    EXPECT_TRUE(back.PageText(count - 1).contains(QStringLiteral("第%1页第39项").arg(count - 1)));

    // Copied, the copy streams too and holds the same pages.
    const TQsPreparedReport copy(report);
    EXPECT_LE(copy.ResidentPageCount(), QsPreparedPageWindow);
    EXPECT_EQ(copy.ToXml(), report.ToXml());

    // Moved, the pages go along; cleared, nothing is left.
    TQsPreparedReport moved(std::move(back));
    EXPECT_EQ(moved.Page(10).Items[1].Text, QStringLiteral("第10页第1项 共%1页").arg(count));
    moved.Clear();
    EXPECT_EQ(moved.PageCount(), 0);
}

// A long report: three records a page, each of several texts of its own, and the page
// count on every page (filled in pages that were out of memory then).
void PrepareLongReport(TQsReport &Report, TCountDataset &Rows)
{
    Report.AddDataset(&Rows.Dataset);
    Report.OnGetValue = [&Rows](const QString &Name, QVariant &V) {
        V = QStringLiteral("%1 行%2 ＝ %3").arg(Name).arg(Rows.Dataset.RecNo()).arg(Rows.Dataset.RecNo() * 7.25);
    };
    auto data = MakeBand(TQsBandKind::MasterData, "[甲]", 320, "M");
    for (const char *field : {"[乙]", "[丙]", "[丁]", "[戊]", "[己]"}) {
        TQsReportObject text = TextObj(QString::fromUtf8(field), 300, 18);
        text.Rect.moveTop(data.Objects.size() * 20.0);
        data.Objects.push_back(text);
    }
    Report.Template().Bands = {MakeBand(TQsBandKind::PageHeader, "工程量计算书"), data,
                               MakeBand(TQsBandKind::PageFooter, "第 [Page#] 页 共 [TotalPages#] 页")};
}

QString PdfText(const QString &Pdf)
{
    QProcess text;
    text.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), Pdf, QStringLiteral("-")});
    return text.waitForFinished(120000) ? QString::fromUtf8(text.readAllStandardOutput()) : QString();
}

} // namespace

// Pages of large pictures leave memory sooner than the window of pages says: what the pages
// in memory hold stays within its bound, whatever the pages hold, and every page comes back
// whole.
TEST(PreparedPages, PagesOfLargePicturesKeepMemoryWithinItsBound)
{
    constexpr qsizetype kPicture = 8 << 20;
    constexpr int kPages = 30;
    const qint64 bound = QsPreparedWindowBytes + kPicture + 4096;
    TQsPreparedReport report;
    qint64 most = 0;
    for (int p = 0; p < kPages; ++p) {
        TQsPreparedPage &page = report.AddPage(794, 1123, QStringLiteral("A4"), 0);
        TQsDisplayItem it;
        it.Kind = TQsItemKind::Image;
        it.Text = QStringLiteral("png");
        it.Data = QByteArray(kPicture, char(p));
        page.Items.push_back(it);
        most = std::max(most, report.ResidentBytes());
    }
    EXPECT_LE(most, bound);
    EXPECT_LT(report.ResidentPageCount(), kPages / 2);
    for (int p : {0, kPages - 1, 7, 8, 0}) {
        const TQsPreparedPage &page = report.Page(p);
        ASSERT_EQ(page.Items.size(), 1u) << p;
        EXPECT_TRUE(page.Items[0].Data == QByteArray(kPicture, char(p))) << p;
        EXPECT_LE(report.ResidentBytes(), bound);
    }
    EXPECT_TRUE(report.StoreError().isEmpty()) << report.StoreError().toStdString();
}

// The pages that leave memory go to the private temporary folder. When that folder's disk
// fills, the preparation stops with a message that names it, and so does the reading of a
// report file; whatever does come through, printed to PDF and saved as a report file, is
// every page as a run on a folder with room makes it. Never an empty page.
TEST(PreparedPages, AFullTemporaryFolderStopsThePreparationAndLosesNoPage)
{
    constexpr int Records = 3000; // 1,000 pages
    QTemporaryDir out;
    TQsReport wanted;
    TCountDataset wantedRows(QStringLiteral("M"), Records);
    PrepareLongReport(wanted, wantedRows);
    QString error;
    ASSERT_TRUE(wanted.PrepareReport(&error)) << error.toStdString();
    ASSERT_EQ(wanted.Prepared().PageCount(), Records / 3);
    const QByteArray wantedXml = wanted.Prepared().ToXml();
    const QByteArray wantedFile = wanted.Prepared().SaveToData();
    const QString wantedVpx = out.filePath(QStringLiteral("报表.vpx"));
    ASSERT_TRUE(wanted.Prepared().SaveToFile(wantedVpx, error)) << error.toStdString();

    struct TCase
    {
        const char *Name;
        qint64 Bytes;
        bool Fits;
    };
    QsTest::TChildCases cases;
    for (const TCase &c : {TCase{"a temporary folder too small for the pages", 128 * 1024, false},
                           TCase{"a temporary folder with room", 64 * 1024 * 1024, true}}) {
        const QString pdf = out.filePath(QStringLiteral("%1.pdf").arg(c.Fits));
        cases.Check(c.Name, QsTest::RunOnSmallFileSystem(c.Bytes, [&](const QString &Folder) -> QString {
                        qputenv("TMPDIR", QFile::encodeName(Folder));
                        const QString full = TemporaryFolderFailureMessage(TWriteFailure::NoSpace, PrivateTempFolder());
                        TQsReport report;
                        TCountDataset rows(QStringLiteral("M"), Records);
                        PrepareLongReport(report, rows);
                        QString why;
                        if (!report.PrepareReport(&why)) {
                            if (c.Fits || why != full)
                                return QStringLiteral("preparation refused: ") + why;
                            if (report.Prepared().PageCount() != 0)
                                return QStringLiteral("pages kept after the refusal");
                        } else {
                            if (!c.Fits)
                                return QStringLiteral("the pages were all kept on a disk too small for them");
                            if (report.Prepared().ToXml() != wantedXml)
                                return QStringLiteral("the pages differ from those made with room");
                            if (!TQsReportRenderer(report.Prepared()).WritePdf(pdf, why))
                                return QStringLiteral("PDF: ") + why;
                            const QString vpx = out.filePath(QStringLiteral("再存.vpx"));
                            if (!report.Prepared().SaveToFile(vpx, why))
                                return QStringLiteral("report file: ") + why;
                            QFile saved(vpx);
                            if (!saved.open(QIODevice::ReadOnly) || saved.readAll() != wantedFile)
                                return QStringLiteral("the report file differs from the one made with room");
                        }
                        // The reader's loader keeps its pages in the same store.
                        TQsPreparedReport back;
                        if (!back.LoadFromFile(wantedVpx, why)) {
                            if (c.Fits || why != full)
                                return QStringLiteral("report file refused: ") + why;
                            if (back.PageCount() != 0)
                                return QStringLiteral("pages kept after the report file was refused");
                        } else if (!c.Fits) {
                            return QStringLiteral("the report file's pages were all kept on a disk too small for them");
                        } else if (back.ToXml() != wantedXml) {
                            return QStringLiteral("the report file reads back other pages");
                        }
                        return {};
                    }));
        // Every page of the PDF printed whole: its footer and its first record.
        if (c.Fits && QFileInfo::exists(pdf) && !QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty()) {
            const QString text = PdfText(pdf);
            for (int page = 1; page <= Records / 3; ++page) {
                ASSERT_TRUE(text.contains(QStringLiteral("第 %1 页 共 %2 页").arg(page).arg(Records / 3))) << page;
                ASSERT_TRUE(text.contains(QStringLiteral("甲 行%1 ").arg((page - 1) * 3))) << page;
            }
        }
    }
    EXPECT_GT(cases.Ran(), 0) << "no small file system can be made here";
}

// Every field of every kind of item leaves memory and comes back bit for bit: many looks and
// places on one page (more than the tables start with), items that share them, a signed
// zero, texts with a surrogate pair, a NUL and none at all, image bytes, and a page without
// items.
TEST(PreparedPages, EveryFieldOfEveryItemComesBackFromTheStore)
{
    auto item = [](int P, int I) {
        TQsDisplayItem it;
        it.Kind = TQsItemKind(I % 4);
        it.HAlign = quint8(I % 3);
        it.VAlign = quint8((I / 3) % 3);
        it.Frame = quint8(I % 16);
        it.Wrap = I % 5 == 0;
        it.Font = I % 7;
        it.Color = 0xff000000u | quint32(I * 2654435761u % 0xffffff);
        it.Background = I % 6 ? 0 : 0x80ffee00u;
        it.PenWidth = float(I % 4) * 0.5f;
        // A column of its own for one item in three, a row of its own for one in five.
        const double x = I % 3 ? 10 * (I % 9) : 1000 + I * 0.125;
        const double y = I % 5 ? 20.25 * (I / 5) + P : -0.0;
        it.Rect = QRectF(x, y, I % 2 ? 100 : 33.3, I % 11 ? 18 : 0.1 * I);
        if (I % 13 == 4)
            it.Text = QString();
        else if (I % 13 == 5)
            it.Text = QStringLiteral("𠀋a") + QChar(0) + QStringLiteral("b");
        else if (I % 13 == 6)
            it.Text = QStringLiteral("m² %1 °C ÿ").arg(I) + QChar(0); // (kept a byte a character)
        else
            it.Text = QStringLiteral("第%1页第%2项").arg(P).arg(I % 17);
        if (it.Kind == TQsItemKind::Image)
            it.Data = QByteArray(I % 50, char(I));
        return it;
    };
    const int count = QsPreparedPageWindow + 20;
    const int items = 300;
    TQsPreparedReport report;
    for (int p = 0; p < count; ++p) {
        TQsPreparedPage &page = report.AddPage(794, 1123, QStringLiteral("A4"), 0);
        if (p != 7)
            for (int i = 0; i < items; ++i)
                page.Items.push_back(item(p, i));
    }
    ASSERT_TRUE(report.StoreError().isEmpty());
    ASSERT_LT(report.ResidentPageCount(), count);
    for (int p = 0; p < count; ++p) {
        const TQsPreparedPage &page = report.Page(p);
        ASSERT_EQ(page.Items.size(), p == 7 ? 0u : size_t(items)) << p;
        for (int i = 0; i < int(page.Items.size()); ++i) {
            const TQsDisplayItem &got = page.Items[size_t(i)];
            const TQsDisplayItem want = item(p, i);
            SCOPED_TRACE(testing::Message() << "page " << p << " item " << i);
            ExpectSameItem(got, want);
        }
    }
    EXPECT_GT(report.RestoredPageCount(), 0);
    EXPECT_FALSE(report.PagesLost());
}

// Every field of every kind of item, through the store and back, as it was to the bit.
TEST(PreparedPages, ComeBackFromTheStoreWithEveryField)
{
    QByteArray picture(3000, '\0');
    for (int i = 0; i < picture.size(); ++i)
        picture[i] = char(i * 7);
    // A picture that deflate cannot pack (as a PNG or JPEG of a photo), which the store keeps
    // as it is between the deflated rest of its page.
    QByteArray photo(200 * 1024, '\0');
    quint32 seed = 12345;
    for (char &c : photo) {
        seed ^= seed << 13;
        seed ^= seed >> 17;
        seed ^= seed << 5;
        c = char(seed >> 24);
    }
    auto items = [&](int Page) {
        std::vector<TQsDisplayItem> list;
        TQsDisplayItem text;
        text.Kind = TQsItemKind::Text;
        text.HAlign = 2;
        text.VAlign = 0;
        text.Frame = 13;
        text.Wrap = true;
        text.Font = 1;
        text.Color = 0x80123456;
        text.Background = 0xff00ff00;
        text.PenWidth = 0.3f;
        text.Rect = QRectF(1.0 / 3 + Page, 2.0 / 7, 100.125, 1e-9);
        text.Text = QStringLiteral("第%1页 𠀀 \r\n\t&<>").arg(Page);
        list.push_back(text);
        TQsDisplayItem line;
        line.Kind = TQsItemKind::Line;
        line.Color = 0xff0000ff;
        line.PenWidth = 2.5f;
        line.Rect = QRectF(QPointF(5, 600.1), QPointF(-3, 2));
        list.push_back(line);
        TQsDisplayItem rect;
        rect.Kind = TQsItemKind::Rect;
        rect.PenWidth = 0;
        rect.Background = 0x11223344;
        rect.Rect = QRectF(-1e6, 1e6, 0, 0);
        list.push_back(rect);
        TQsDisplayItem image;
        image.Kind = TQsItemKind::Image;
        image.Text = QStringLiteral("png");
        image.Data = picture;
        image.Rect = QRectF(7, 8, 9, 10);
        list.push_back(image);
        list.push_back(TQsDisplayItem()); // an empty text
        if (Page % 2) {
            image.Data = photo;
            image.Data[Page] = char(Page); // (each page's own)
            list.push_back(image);
            list.push_back(text);
            list.push_back(image);
        }
        return list;
    };
    TQsPreparedReport report;
    const int count = 2 * QsPreparedPageWindow + 3;
    for (int p = 0; p < count; ++p)
        report.AddPage(794, 1123, QStringLiteral("A4"), 0).Items = items(p);
    ASSERT_LE(report.ResidentPageCount(), QsPreparedPageWindow);
    for (int p : {0, count - 1, 1, QsPreparedPageWindow + 1}) {
        const std::vector<TQsDisplayItem> want = items(p);
        const TQsPreparedPage &page = report.Page(p);
        ASSERT_EQ(page.Items.size(), want.size()) << p;
        for (size_t i = 0; i < want.size(); ++i) {
            SCOPED_TRACE(testing::Message() << p << ' ' << i);
            QsReportTest::ExpectSameItem(page.Items[i], want[i]);
        }
    }
}

// Blank pages, a report's first ones among them, leave memory and come back blank, and go
// into the report file and out of it as blank pages.
TEST(PreparedPages, BlankPagesGoToTheStoreAndComeBack)
{
    constexpr int kPages = 1000;
    TQsPreparedReport report;
    for (int p = 0; p < kPages; ++p) {
        TQsPreparedPage &page = report.AddPage(794, 1123, QStringLiteral("A4"), 0);
        if (p % 100 == 99) { // a page with something on it now and then
            TQsDisplayItem line;
            line.Kind = TQsItemKind::Line;
            line.Rect = QRectF(QPointF(0, p), QPointF(100, p));
            page.Items.push_back(line);
        }
    }
    ASSERT_LE(report.ResidentPageCount(), QsPreparedPageWindow);
    for (int p = 0; p < kPages; ++p)
        ASSERT_EQ(report.Page(p).Items.size(), p % 100 == 99 ? 1u : 0u) << p;
    EXPECT_TRUE(report.StoreError().isEmpty()) << report.StoreError().toStdString();
    EXPECT_GT(report.RestoredPageCount(), 0);
    TQsPreparedReport back;
    QString error;
    ASSERT_TRUE(back.LoadFromData(report.SaveToData(), error)) << error.toStdString();
    ASSERT_EQ(back.PageCount(), kPages);
    EXPECT_EQ(back.ToXml(), report.ToXml());
    EXPECT_TRUE(back.Page(0).Items.empty());
    EXPECT_EQ(back.Page(kPages - 1).Items.size(), 1u);
}
