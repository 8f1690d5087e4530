#pragma once

// Small pieces of XML text work shared by the workbook reader and writer.

#include <QByteArray>
#include <QString>

#include <cstring>
#include <memory>

class QIODevice;
class QXmlStreamReader;

namespace XlsxXml {

// Text for an attribute value or element content: & < > " escaped; characters XML cannot
// hold (controls other than tab, line feed and carriage return, lone surrogates) dropped.
QString Escape(const QString &Text);
QString Unescape(const QString &Text);
// A string item's text as written by TXmlOut::XString, its "_xHHHH_" escapes resolved.
QString DecodeXString(const QString &Text);
// Text as TXmlOut::XString writes it, for an attribute of the workbook format's escaped
// kind (a sheet's name) or element content.
QString EscapeXString(const QString &Text);
// The shortest text that reads back as the same double.
QString NumberText(double Value);
// The element the reader stands on (a start element), with everything inside it, written
// anew in one canonical form; the reader is left on its end element.
QString ElementXml(QXmlStreamReader &Reader);

// Buffered UTF-8 output to a device, for the parts written as a stream.
class TXmlOut
{
public:
    explicit TXmlOut(QIODevice *Device) : FDevice(Device), FData(new char[Capacity]) {}
    ~TXmlOut() { Flush(); }
    TXmlOut &operator<<(const char *Text)
    {
        Append(Text, qsizetype(strlen(Text)));
        return *this;
    }
    TXmlOut &operator<<(const QString &Text)
    {
        const QByteArray utf8 = Text.toUtf8();
        Append(utf8.constData(), utf8.size());
        return *this;
    }
    TXmlOut &operator<<(int Value);
    // A number in its shortest form that reads back the same (NumberText).
    void Number(double Value);
    // A cell's A1 name ("B12").
    void CellName(int Row, int Column);
    // Escaped text (as Escape), encoded straight into the buffer.
    void Text(QStringView Text);
    // The text of a string item (<t>), every character kept: those XML cannot hold, and a
    // carriage return, which readers would take for a line feed, go as the workbook
    // format's "_xHHHH_" escapes, and a "_" that would begin such an escape as "_x005F_".
    void XString(QStringView Text);
    // False once a write to the device has failed (what was written since is dropped).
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
    static constexpr qsizetype Capacity = 1 << 20;
    // Room for Bytes more (at most Capacity).
    char *Room(qsizetype Bytes)
    {
        if (FSize + Bytes > Capacity)
            Flush();
        return FData.get() + FSize;
    }
    void Append(const char *Data, qsizetype Size);
    QIODevice *FDevice;
    std::unique_ptr<char[]> FData;
    qsizetype FSize = 0;
    bool FFailed = false;
};

} // namespace XlsxXml
