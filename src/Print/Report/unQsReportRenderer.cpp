#include "unQsReportRenderer.h"

#include "unQsReport.h"
#include "unSafeWrite.h"

#include <QImage>
#include <QPageLayout>
#include <QPainter>
#include <QPdfWriter>
#include <QPrintDialog>
#include <QPrinter>

#include <vector>

namespace {

// Horizontal room between a text and its frame.
constexpr double kTextGap = 2;

QPageLayout LayoutOf(const TQsPreparedPage &P)
{
    const double wMm = P.Width / QsPxPerMm;
    const double hMm = P.Height / QsPxPerMm;
    const bool landscape = wMm > hMm;
    const QPageSize size(landscape ? QSizeF(hMm, wMm) : QSizeF(wMm, hMm), QPageSize::Millimeter, QString(),
                         QPageSize::ExactMatch);
    return QPageLayout(size, landscape ? QPageLayout::Landscape : QPageLayout::Portrait, QMarginsF(0, 0, 0, 0));
}

class TFontCache
{
public:
    TFontCache(const QList<TQsFontSpec> &Fonts, double DeviceDpi) : FFonts(Fonts), FDpi(DeviceDpi), FCache(size_t(Fonts.size())) {}

    const QFont &Font(int Index)
    {
        auto &slot = FCache[size_t(Index)];
        if (!slot.Made) {
            const TQsFontSpec &f = FFonts[Index];
            slot.Font = QFont(f.Name);
            // Sizes are points of a 96-dpi page; the painter's transform does the rest.
            slot.Font.setPointSizeF(f.Size * 96.0 / FDpi);
            slot.Font.setBold(f.Style & fsBoldBit);
            slot.Font.setItalic(f.Style & fsItalicBit);
            slot.Font.setUnderline(f.Style & fsUnderlineBit);
            slot.Made = true;
        }
        return slot.Font;
    }

private:
    struct TSlot
    {
        QFont Font;
        bool Made = false;
    };
    const QList<TQsFontSpec> &FFonts;
    double FDpi;
    std::vector<TSlot> FCache;
};

void DrawItems(QPainter &P, const TQsPreparedReport &Report, const TQsPreparedPage &Page, TFontCache &Fonts,
               int HitItem)
{
    QPen pen(Qt::black);
    for (size_t i = 0; i < Page.Items.size(); ++i) {
        const TQsDisplayItem &it = Page.Items[i];
        switch (it.Kind) {
        case TQsItemKind::Text: {
            if (qAlpha(it.Background))
                P.fillRect(it.Rect, QColor::fromRgba(it.Background));
            if (int(i) == HitItem)
                P.fillRect(it.Rect, QColor(255, 230, 0, 160));
            if (!it.Text.isEmpty() && it.Font >= 0 && it.Font < Report.Fonts().size()) {
                P.setFont(Fonts.Font(it.Font));
                pen.setColor(QColor::fromRgba(it.Color));
                pen.setWidthF(1);
                P.setPen(pen);
                int flags = it.HAlign == 1 ? Qt::AlignHCenter : it.HAlign == 2 ? Qt::AlignRight : Qt::AlignLeft;
                flags |= it.VAlign == 0 ? Qt::AlignTop : it.VAlign == 2 ? Qt::AlignBottom : Qt::AlignVCenter;
                if (it.Wrap)
                    flags |= Qt::TextWordWrap;
                P.drawText(it.Rect.adjusted(kTextGap, 0, -kTextGap, 0), flags, it.Text);
            }
            if (it.Frame && it.PenWidth > 0) {
                pen.setColor(Qt::black);
                pen.setWidthF(it.PenWidth);
                P.setPen(pen);
                const QRectF &r = it.Rect;
                if (it.Frame & 1) P.drawLine(r.topLeft(), r.bottomLeft());
                if (it.Frame & 2) P.drawLine(r.topLeft(), r.topRight());
                if (it.Frame & 4) P.drawLine(r.topRight(), r.bottomRight());
                if (it.Frame & 8) P.drawLine(r.bottomLeft(), r.bottomRight());
            }
            break;
        }
        case TQsItemKind::Line:
            pen.setColor(QColor::fromRgba(it.Color));
            pen.setWidthF(it.PenWidth);
            P.setPen(pen);
            P.drawLine(it.Rect.topLeft(), it.Rect.bottomRight());
            break;
        case TQsItemKind::Rect:
            if (qAlpha(it.Background))
                P.fillRect(it.Rect, QColor::fromRgba(it.Background));
            if (it.PenWidth > 0) {
                pen.setColor(QColor::fromRgba(it.Color));
                pen.setWidthF(it.PenWidth);
                P.setPen(pen);
                P.setBrush(Qt::NoBrush);
                P.drawRect(it.Rect);
            }
            break;
        case TQsItemKind::Image: {
            QImage image;
            if (image.loadFromData(it.Data, it.Text == u"png" ? "PNG" : "JPEG"))
                P.drawImage(it.Rect, image);
            break;
        }
        }
    }
}

// Draws pages onto a paged device: the page size follows each page.
bool DrawPages(QPagedPaintDevice &Device, const TQsPreparedReport &Report, int From, int To, QString &Error)
{
    const int count = Report.PageCount();
    if (From < 1)
        From = 1;
    if (To < 1 || To > count)
        To = count;
    if (count == 0 || From > To) {
        Error = QStringLiteral("没有可输出的页。");
        return false;
    }
    Device.setPageLayout(LayoutOf(Report.Page(From - 1)));
    QPainter painter;
    if (!painter.begin(&Device)) {
        Error = QStringLiteral("无法开始输出。");
        return false;
    }
    const double dpi = Device.logicalDpiY();
    TFontCache fonts(Report.Fonts(), dpi);
    const double scale = Device.logicalDpiX() / 96.0;
    for (int i = From - 1; i < To; ++i) {
        if (i > From - 1) {
            Device.setPageLayout(LayoutOf(Report.Page(i)));
            if (!Device.newPage()) {
                Error = QStringLiteral("无法开始新的一页。");
                painter.end();
                return false;
            }
        }
        painter.save();
        painter.scale(scale, scale);
        DrawItems(painter, Report, Report.Page(i), fonts, -1);
        painter.restore();
    }
    return painter.end();
}

} // namespace

TQsReportRenderer::TQsReportRenderer(const TQsPreparedReport &Report) : FReport(Report)
{
    InstallReportFontSubstitutes();
}

void TQsReportRenderer::DrawPage(QPainter &Painter, int Index, double Scale, const TQsFindHit &Hit) const
{
    if (Index < 0 || Index >= FReport.PageCount())
        return;
    const double dpi = Painter.device() ? Painter.device()->logicalDpiY() : 96;
    TFontCache fonts(FReport.Fonts(), dpi);
    Painter.save();
    Painter.scale(Scale, Scale);
    const TQsPreparedPage &page = FReport.Page(Index);
    Painter.fillRect(QRectF(0, 0, page.Width, page.Height), Qt::white);
    DrawItems(Painter, FReport, page, fonts, Hit.Page == Index ? Hit.Item : -1);
    Painter.restore();
}

bool TQsReportRenderer::WritePdf(const QString &FileName, QString &Error, int From, int To) const
{
    TSafeFileWriter writer(FileName);
    if (!writer.Open()) {
        Error = QStringLiteral("无法写入文件“%1”：%2").arg(FileName, writer.ErrorString());
        return false;
    }
    bool ok = false;
    {
        QPdfWriter pdf(writer.Device());
        pdf.setResolution(288);
        pdf.setCreator(QStringLiteral("Tabulon2009"));
        pdf.setPageMargins(QMarginsF(0, 0, 0, 0));
        ok = DrawPages(pdf, FReport, From, To, Error);
    }
    if (!ok || !writer.Commit()) {
        if (Error.isEmpty())
            Error = writer.ErrorString();
        writer.Abort();
        Error = QStringLiteral("无法写入文件“%1”：%2").arg(FileName, Error);
        return false;
    }
    return true;
}

bool TQsReportRenderer::Print(QPrinter &Printer) const
{
    Printer.setFullPage(true);
    int from = 0, to = 0;
    if (Printer.printRange() == QPrinter::PageRange) {
        from = Printer.fromPage();
        to = Printer.toPage();
    }
    QString error;
    return DrawPages(Printer, FReport, from, to, error);
}

bool PrintReport(const TQsPreparedReport &Report, QPrinter &Printer, bool ShowDialog, QWidget *Parent)
{
    if (Report.PageCount() == 0)
        return false;
    if (ShowDialog) {
        Printer.setFromTo(1, Report.PageCount());
        QPrintDialog dialog(&Printer, Parent);
        dialog.setWindowTitle(QStringLiteral("打印"));
        dialog.setMinMax(1, Report.PageCount());
        if (dialog.exec() != QDialog::Accepted)
            return false;
    }
    return TQsReportRenderer(Report).Print(Printer);
}
