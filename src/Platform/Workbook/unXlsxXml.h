#pragma once

// Small pieces of XML text work shared by the workbook reader and writer.

#include <QByteArray>
#include <QString>

class QIODevice;
class QXmlStreamReader;

namespace XlsxXml {

// Text for an attribute value or element content: & < > " escaped; characters XML cannot
// hold (controls other than tab, line feed and carriage return, lone surrogates) dropped.
QString Escape(const QString &Text);
QString Unescape(const QString &Text);
// The shortest text that reads back as the same double.
QString NumberText(double Value);
// The element the reader stands on (a start element), with everything inside it, written
// anew in one canonical form; the reader is left on its end element.
QString ElementXml(QXmlStreamReader &Reader);

// Buffered UTF-8 output to a device, for the parts written as a stream.
class TXmlOut
{
public:
    explicit TXmlOut(QIODevice *Device) : FDevice(Device) { FBuffer.reserve(1 << 20); }
    ~TXmlOut() { Flush(); }
    TXmlOut &operator<<(const char *Text)
    {
        FBuffer.append(Text);
        Check();
        return *this;
    }
    TXmlOut &operator<<(const QString &Text)
    {
        FBuffer.append(Text.toUtf8());
        Check();
        return *this;
    }
    TXmlOut &operator<<(int Value);
    // A number in its shortest form that reads back the same (NumberText).
    void Number(double Value);
    // A cell's A1 name ("B12").
    void CellName(int Row, int Column);
    // Escaped text (as Escape), encoded straight into the buffer.
    void Text(QStringView Text);
    bool Flush();
    // Goes on writing to Device, what was written so far flushed to the device before.
    bool SetDevice(QIODevice *Device)
    {
        const bool flushed = Flush();
        FDevice = Device;
        return flushed;
    }
    bool Failed() const { return FFailed; }

private:
    void Check()
    {
        if (FBuffer.size() >= (1 << 20))
            Flush();
    }
    QIODevice *FDevice;
    QByteArray FBuffer;
    bool FFailed = false;
};

} // namespace XlsxXml
