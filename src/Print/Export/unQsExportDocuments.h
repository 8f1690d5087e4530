#pragma once

// The four export files of a project, whole: the tender bill lists of the 2005, 2008 and
// 2011 provincial guidelines, the tender-list file ".sl" and the engineering information
// exchange file ".ss". Each writer reads the project and changes nothing in it.
//
// - 2005: no declaration, the GCZJWJ element around the 2005 bill, UTF-8.
// - 2008, 2011: the GB2312 declaration, the GCZJWJ element around the 2008 bill (the 2011
//   one with the labour price difference), GB2312 with character references for what
//   GB2312 lacks.
// - ".sl": the tender-list document (root INVITEBIDDINGPROJECT) in GB2312, compressed
//   (4-byte little-endian length, zlib stream), enciphered with the tender-list cipher
//   and written as Base64 text.
// - ".ss": a UTF-8 wrapper (ZentroDoc) whose CDATA section holds the tender-project
//   document, compressed and enciphered with the exchange-file cipher, as Base64 text.

#include "unQsExportFileManager.h"

#include <QByteArray>
#include <QDomDocument>
#include <QString>

class QIODevice;
class TEnCryption;
class TQsProject;

// The 2005 bill (between the GCZJWJ tags), in the global output mode.
void ExportBidListXml05(TQsProject *Project, QIODevice *Stream);

// The guideline names of the GCZJWJ element.
QString GuidelineFileName05();
QString GuidelineFileName(TQsGuideline Guideline);

// The whole files of the provincial lists, into Stream. The output mode is set for the
// file and put back afterwards, also when writing fails.
void WriteTenderBill05(TQsProject *Project, QIODevice *Stream);
void WriteTenderBill08(TQsProject *Project, QIODevice *Stream, TQsGuideline Guideline);

// The tender-list document: INVITEBIDDINGPROJECT with the survey, the single project and
// its sub-sections, and the main materials.
void ExportTenderListXml(TQsProject *Project, QDomElement Root);
QDomDocument BuildTenderListDocument(TQsProject *Project);
// The saved form of the tender-list document: the declaration (version 1.0, encoding
// GB2312), a line feed and the elements without whitespace; attributes in the order the
// document's elements give them, texts escaped, empty elements as "<NAME/>". As Unicode
// text; TenderListDocumentBytes gives its GB2312 bytes.
QString SaveTenderListDocument(const QDomDocument &Document);
QByteArray TenderListDocumentBytes(TQsProject *Project);
// The ".sl" file's text, with Cipher (the tender-list cipher).
QByteArray TenderListFileText(TQsProject *Project, TEnCryption &Cipher);

// The ".ss" payload: the tender-project document (UTF-8), compressed, enciphered with
// Cipher (the exchange-file cipher), as Base64 text.
QByteArray BuildExchangePayload(TQsProject *Project, TEnCryption &Cipher);
// The whole ".ss" file around a payload.
void WriteExchangeFile(TQsProject *Project, const QByteArray &Payload, QIODevice *Stream);
