#pragma once

#include "unQsPreparedReport.h"
#include "unQsVpxFormat.h"

#include <QList>
#include <QString>
#include <QStringView>
#include <QXmlStreamReader>

#include <vector>

class QIODevice;
class TQsVpxInflateDevice;

// A number as the engine writes it ("-12.5", "3"): digits with an optional sign and decimal
// places, turned into the double that QStringView::toDouble gives (a whole number of at most
// 15 digits divided by an exact power of ten rounds once, as the full conversion does), at a
// fraction of its cost; anything else goes to the full conversion.
double VpxParseNumber(QStringView Text, bool &Ok);

// A whole number as the engine writes it, as QStringView::toInt reads it.
int VpxParseInt(QStringView Text, bool &Ok);

// A text item's fields, as read and checked.
inline void VpxSetTextFields(TQsDisplayItem &It, int Font, int HAlign, int VAlign, int Wrap, int Frame, double Pen)
{
    It.Kind = TQsItemKind::Text;
    It.Font = Font;
    It.HAlign = quint8(HAlign);
    It.VAlign = quint8(VAlign);
    It.Wrap = Wrap;
    It.Frame = quint8(Frame);
    It.PenWidth = float(Pen);
}

// Reads the payload piece by piece: the root and the font table first, then pages as many
// as asked for, then the end. Every count and size is checked as it arrives, so a file that
// holds more than the bounds is refused at the first excess.
class TQsVpxReader
{
public:
    TQsVpxReader(QIODevice *Device, TQsVpxInflateDevice *Stream) : FXml(Device), FStream(Stream) {}

    bool ReadHead(QList<TQsFontSpec> &Fonts);
    // Appends up to MaxPages pages; Done tells whether the root ended.
    bool ReadPages(std::vector<TQsPreparedPage> &Pages, int MaxPages, int FontCount, int &PagesSoFar, bool &Done);
    const QString &Detail() const { return FDetail; }
    bool Fail(const QString &What);

private:
    void Allow(qint64 Bytes);
    // The value of attribute Name of the current element. The engine writes the attributes
    // in the order they are read, so the one after the last found is looked at first.
    QStringView Value(const QString &Name);
    void TakeAttributes();
    bool Num(const QString &Name, double &V, double Min = -QsVpxMaxCoord, double Max = QsVpxMaxCoord);
    bool Int(const QString &Name, int &V, int Min, int Max);
    bool Color(const QString &Name, QRgb &C, bool AllowEmpty);
    bool Rect(QRectF &R);
    // The text of the current element, refused beyond Limit characters before it is all
    // gathered.
    bool ElementText(QString &Text, qsizetype Limit);
    bool ReadFonts(QList<TQsFontSpec> &Fonts);
    bool ReadPage(TQsPreparedPage &Page, int FontCount);
    bool ReadEnd();

    QXmlStreamReader FXml;
    TQsVpxInflateDevice *FStream;
    QXmlStreamAttributes FAttrs;
    qsizetype FNextAttr = 0;
    QString FDetail;
};
