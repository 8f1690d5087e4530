#pragma once

// "History.xml" of the system-data folder: one small XML file that several features share,
// each owning one section under the document element:
//
//   <HISTORY>
//    <HISPRJLIST><PATH>...</PATH>...</HISPRJLIST>          recent projects
//    <PREVIEW><PRNLIST><ITEM>...</ITEM></PRNLIST>            the print list
//             <EXPORTPATH><ITEM>...</ITEM></EXPORTPATH></PREVIEW>   report export folders
//    <EXPORTEXCEL><EXPORTPATH><ITEM>...</ITEM></EXPORTPATH></EXPORTEXCEL>  work book exports
//    <TENDEREXPORT><XML05><ITEM>...</ITEM></XML05>...</TENDEREXPORT>  tender export folders
//   </HISTORY>
//
// A feature rewrites its own section only: the new section text is put in place of the old
// one and every other byte of the file stays as it was (encoding, layout, other sections,
// comments). A missing file is created with all sections, a missing section is added to
// its parent, and the file is replaced through the safe writer. A file that cannot be read
// as XML is never written over: the other features' sections would be lost with it.

#include <QString>
#include <QStringList>
#include <QStringView>

namespace QsHistoryXml {
inline constexpr QStringView FileName = u"History.xml";
// The document element of a file the program creates; a shipped file may name its root
// differently, the sections are found below whatever root it has.
inline constexpr QStringView Root = u"HISTORY";
inline constexpr QStringView RecentProjects = u"HISPRJLIST";
inline constexpr QStringView RecentPath = u"PATH";
inline constexpr QStringView Preview = u"PREVIEW";
inline constexpr QStringView PrintList = u"PRNLIST";
inline constexpr QStringView ExportPath = u"EXPORTPATH";
inline constexpr QStringView ExportExcel = u"EXPORTEXCEL";
// One section per tender export (XML05, XML08, XML11, SL, SS), each with the folder of the
// last export of that kind.
inline constexpr QStringView TenderExports = u"TENDEREXPORT";
inline constexpr QStringView Item = u"ITEM";
} // namespace QsHistoryXml

// ProgramFolder + "系统数据/History.xml".
QString HistoryFilePath();

// The texts of the child elements of the section at SectionPath (element names from a
// child of the root downwards, e.g. {"PREVIEW", "PRNLIST"}), in document order. A missing
// file or section gives an empty list and true; a file that is no well-formed XML gives
// false with the reason in Error.
bool ReadHistorySection(const QString &FileName, const QStringList &SectionPath, QStringList &Values,
                        QString *Error = nullptr);

// Makes the section at SectionPath hold one element ChildName per value, in order, and
// leaves the rest of the file byte for byte as it was. False, with the reason in Error,
// when the file cannot be read as XML or cannot be written; the file is then unchanged.
bool WriteHistorySection(const QString &FileName, const QStringList &SectionPath, const QString &ChildName,
                         const QStringList &Values, QString *Error = nullptr);
