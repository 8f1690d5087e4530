#pragma once

// The texts a widget paints, as the user sees them: each drawn text with its font and
// where it starts and ends on the widget, taken from a paint device that records what is
// drawn instead of drawing it.

#include <QFontMetricsF>
#include <QGuiApplication>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QTextItem>
#include <QWidget>

#include <memory>
#include <vector>

struct TPaintedText
{
    QString Text;
    QFont Font;
    qreal Left = 0;    // where the text starts and ends, in widget coordinates
    qreal Right = 0;
    qreal Baseline = 0;
    // The part of the widget the painter let the text show in (the cell it was clipped to).
    QRectF Clip;
};

class TTextRecordingDevice : public QPaintDevice
{
public:
    TTextRecordingDevice(const QSize &Size) : FSize(Size), FEngine(std::make_unique<TEngine>(this)) {}
    QPaintEngine *paintEngine() const override { return FEngine.get(); }
    const std::vector<TPaintedText> &Texts() const { return FTexts; }

protected:
    int metric(PaintDeviceMetric Metric) const override
    {
        const QScreen *screen = QGuiApplication::primaryScreen();
        const int dpi = screen ? int(screen->logicalDotsPerInch()) : 96;
        switch (Metric) {
        case PdmWidth: return FSize.width();
        case PdmHeight: return FSize.height();
        case PdmDpiX:
        case PdmDpiY:
        case PdmPhysicalDpiX:
        case PdmPhysicalDpiY: return dpi;
        case PdmWidthMM: return FSize.width() * 254 / (dpi * 10);
        case PdmHeightMM: return FSize.height() * 254 / (dpi * 10);
        case PdmNumColors: return 0xffffff;
        case PdmDepth: return 32;
        case PdmDevicePixelRatio: return 1;
        case PdmDevicePixelRatioScaled: return int(devicePixelRatioFScale());
        default: return 0;
        }
    }

private:
    class TEngine : public QPaintEngine
    {
    public:
        explicit TEngine(TTextRecordingDevice *Device) : QPaintEngine(AllFeatures), FDevice(Device) {}
        bool begin(QPaintDevice *) override { return true; }
        bool end() override { return true; }
        void updateState(const QPaintEngineState &) override {}
        void drawPixmap(const QRectF &, const QPixmap &, const QRectF &) override {}
        void drawPolygon(const QPointF *, int, PolygonDrawMode) override {}
        void drawPath(const QPainterPath &) override {}
        void drawTextItem(const QPointF &At, const QTextItem &Item) override
        {
            const QTransform toDevice = painter()->deviceTransform();
            const qreal width = QFontMetricsF(Item.font(), FDevice).horizontalAdvance(Item.text());
            const QPointF left = toDevice.map(At);
            TPaintedText text{Item.text(), Item.font(), left.x(), toDevice.map(At + QPointF(width, 0)).x(), left.y(), {}};
            if (painter()->hasClipping())
                text.Clip = toDevice.map(painter()->clipPath()).boundingRect();
            else
                text.Clip = QRectF(QPointF(0, 0), QSizeF(FDevice->width(), FDevice->height()));
            FDevice->FTexts.push_back(text);
        }
        Type type() const override { return User; }

    private:
        TTextRecordingDevice *FDevice;
    };

    QSize FSize;
    std::unique_ptr<TEngine> FEngine;
    std::vector<TPaintedText> FTexts;
};

// Everything Widget paints now, as texts.
inline std::vector<TPaintedText> PaintedTexts(QWidget *Widget)
{
    TTextRecordingDevice device(Widget->size());
    Widget->render(&device, QPoint(), QRegion(), QWidget::DrawChildren);
    return device.Texts();
}

// True when the drawn text lies wholly inside the part it may show in: nothing of it is
// cut off by the clip (a pixel of the font's side bearing aside).
inline bool ShownWhole(const TPaintedText &Text)
{
    return Text.Left >= Text.Clip.left() - 1 && Text.Right <= Text.Clip.right() + 1;
}

// True when nothing of the drawn text's ink lies above or below the part it may show in (the
// bottom of a bracket or of a Chinese character cut off by its row), to half a pixel.
inline bool ShownWholeUpright(const TPaintedText &Text)
{
    const QRectF ink = QFontMetricsF(Text.Font).tightBoundingRect(Text.Text);
    return ink.isEmpty()
           || (Text.Baseline + ink.top() >= Text.Clip.top() - 0.5 && Text.Baseline + ink.bottom() <= Text.Clip.bottom() + 0.5);
}
