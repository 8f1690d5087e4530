#pragma once

// The line a font's text takes: the tallest ascent and descent of the faces that draw it, the
// font's own face and the one that draws its Chinese when that is another (a Latin face
// named in a setting or template, its Chinese coming from a fallback). A face's metrics alone
// give a line too short for the Chinese drawn with it: a row sized so cuts the bottom of its
// Chinese text, and a Latin-only text laid out by its own line stands higher than a Chinese
// one beside it.
//
// Inline, for the libraries that link Qt Gui (this folder's library is Qt Core only).

#include <QFont>
#include <QFontMetricsF>
#include <QPaintDevice>
#include <QString>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

struct TFontLineBox
{
    qreal Ascent = 0;
    qreal Descent = 0;
    qreal Leading = 0;
    // How far the ink of its characters reaches below the baseline: a face's glyphs (and a
    // bold made from a regular face) may reach below its descent.
    qreal InkDescent = 0;

    qreal Height() const { return Ascent + Descent; }
    // Whole pixels that hold the line and its ink from its top.
    int PixelHeight() const { return int(std::ceil(Ascent + std::max(Descent, InkDescent) - 1e-6)); }
    // The height of Lines lines one below the other, each a leading below the one before
    // and on a whole pixel (as a text's lines are drawn).
    qreal BlockHeight(qsizetype Lines) const
    {
        qreal height = 0;
        for (qsizetype i = 0; i < Lines; ++i)
            height = (i > 0 ? std::ceil(height + Leading) : height) + Height();
        return height;
    }
};

// Measured on Device (null: the screen), as Font's text is drawn there.
inline TFontLineBox FontLineBox(const QFont &Font, const QPaintDevice *Device = nullptr)
{
    // (Without a device, the font's own resolution: the one QTextLayout takes too.)
    const QFontMetricsF metrics = Device ? QFontMetricsF(Font, Device) : QFontMetricsF(Font);
    TFontLineBox box{metrics.ascent(), metrics.descent(), metrics.leading()};
    // Latin letters with ascenders and descenders, brackets and a Chinese character: every
    // face the line may draw with.
    const QString sample = QStringLiteral("Ag[]工国");
    box.InkDescent = std::max<qreal>(0, metrics.tightBoundingRect(sample).bottom());
    QTextLayout layout(sample, Font, Device);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    if (line.isValid()) {
        line.setLineWidth(1e6);
        box.Ascent = std::max(box.Ascent, line.ascent());
        box.Descent = std::max(box.Descent, line.descent());
    }
    layout.endLayout();
    return box;
}
