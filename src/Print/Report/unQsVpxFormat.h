#pragma once

// The report file ".vpx": the prepared pages of a report, as the report reader opens them.
//
//   bytes  "QSVPX" 0x1A, the version byte (1), the length of the XML payload (4 bytes,
//          little-endian), then the zlib stream of the UTF-8 XML:
//   <vpx version="1"><fonts><f id= name= size= style=/>...</fonts>
//     <page w= h= paper= orient=><t x= y= w= h= f= ha= va= wrap= fc= bg= frame= fw=>text</t>
//       <l x1= y1= x2= y2= w= c=/><r x= y= w= h= lw= c= fill=/><i type= x= y= w= h=>base64</i>
//     </page>...</vpx>

#include <QByteArray>
#include <QString>

#include <cstddef>

// The report file's bounds: what the engine writes, and so all that it reads. A file that
// claims more is refused before anything is allocated; one that holds more is refused at
// the first excess, before the rest is inflated.
inline constexpr quint32 QsVpxMaxPayload = 1024u * 1024u * 1024u; // 1 GiB of XML
inline constexpr int QsVpxMaxPages = 100000;
inline constexpr int QsVpxMaxFonts = 10000;
inline constexpr int QsVpxMaxItemsPerPage = 20000;  // a dense A3 page holds a few thousand
inline constexpr int QsVpxMaxTextLength = 65536;    // characters of one text item
inline constexpr int QsVpxMaxImageBytes = 16 << 20; // one picture
// What one page may hold in all: characters of its texts and bytes of its pictures.
inline constexpr qint64 QsVpxMaxPageText = 1 << 20;
inline constexpr qint64 QsVpxMaxPageImageBytes = 32 << 20;
// How many bytes one byte of a zlib stream can give at the most: 258, the longest match, for
// two codes of one bit each. A report packs as tight as its pages repeat (tens of thousands
// of pages of one kind of row pack past 100 to 1), so no tighter bound holds for what the
// engine writes; a claim beyond this one is more than the file's stream can hold. What a
// file may cost the reader is bounded otherwise: by the payload's bound, by the bounds of
// each element, page and count as they are read, and by the page store, which keeps all but
// a window of the pages out of memory.
inline constexpr qint64 QsVpxMaxInflation = 1032;
inline constexpr quint8 QsVpxVersion = 1;
// The payload is deflated in pieces of about this many bytes, cut after the page that
// fills one.
inline constexpr size_t QsVpxPieceBytes = size_t(1) << 20;

// The file's first bytes, and the length of its header (the magic, the version, the length).
inline constexpr char QsVpxMagic[6] = {'Q', 'S', 'V', 'P', 'X', 0x1A};
inline constexpr int QsVpxHeaderSize = 11;
// The report file's compression level (libdeflate's).
inline constexpr int QsVpxFileLevel = 5;
// The largest coordinate a page may hold, either way.
inline constexpr double QsVpxMaxCoord = 1e6;
// What one element of the payload may take, escapes and attributes included: a text of
// the longest kind in its worst escaped form, and a picture as Base64.
inline constexpr qint64 QsVpxElementBytes = qint64(QsVpxMaxTextLength) * 6 + 4096;
inline constexpr qint64 QsVpxImageElementBytes = (qint64(QsVpxMaxImageBytes) + 2) / 3 * 4 + 4096;
// These are the bounds of both readers. The fast reader counts an element's bytes from its
// first; the general reader counts them as its XML reader asks for them, and that reader and
// the devices under it ask ahead of where it stands (8 KB, and 16 KB for each device's
// buffer): the inflating stream gives it an element's bound and this much more, so that
// neither refuses what the writer writes, and the general reader, which takes over where the
// fast one stops, never refuses what the fast one would read.
inline constexpr qint64 QsVpxReadAhead = 64 * 1024;

// The payload's length that a header (a file's first QsVpxHeaderSize bytes) claims.
quint32 VpxClaimedLength(const QByteArray &Head);
// What is wrong with a file's header for a file of Compressed bytes after it; empty when
// nothing is. A claim beyond the payload's bound is more than the engine ever writes, and
// one beyond what Compressed bytes can give is a lie.
QString VpxHeaderFault(const QByteArray &Head, qint64 Compressed);
