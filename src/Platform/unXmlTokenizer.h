#pragma once

#include "unSaxLayer.h"

#include <QByteArray>

// Our own XML reader for the SAX layer: it scans UTF-8 bytes in place and hands the same
// events to a content handler that the layer always gave (local names, attributes with their
// namespaces resolved, text gathered per run, comments and processing instructions silent,
// nothing outside the root element). Project files repeat the same few dozen element and
// attribute names in every row, so names are kept in a table and cost no allocation after
// their first use.
//
// Document type declarations are not read here: a document that has one (it can only stand
// before the root element) is answered with XmlNeedsDtd before any event has been given, so
// that the caller can hand the whole document to a reader that processes it.

enum TXmlTokenizeResult
{
    XmlParsed,   // read to its end
    XmlFailed,   // not well-formed, or stopped by the handler; see the error
    XmlNeedsDtd, // has a document type declaration; nothing was given to the handler
};

// Document holds UTF-8, a byte-order mark allowed. The encoding named in the XML declaration
// must be UTF-8 unless IgnoreDeclaredEncoding is set (the bytes were converted to UTF-8 from
// the declared encoding already).
TXmlTokenizeResult XmlTokenize(const QByteArray &Document, bool IgnoreDeclaredEncoding,
                               ISaxContentHandler &Handler, TSaxError *Error);

// XmlTokenize of a document that is read once and dropped: as the reader passes the bytes,
// whole steps of ReleaseStep bytes (a multiple of the page size, aligned to it) are given
// back to the system, whose pages then serve what the handler builds; the bytes given back
// read as zeros afterwards. The events, the errors and their places are those of
// XmlTokenize. Nothing is given back of a document shorter than two steps or of one whose
// bytes another array shares.
TXmlTokenizeResult XmlTokenizeReleasing(const QByteArray &Document, bool IgnoreDeclaredEncoding,
                                        ISaxContentHandler &Handler, TSaxError *Error, qsizetype ReleaseStep);
