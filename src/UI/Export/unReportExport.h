#pragma once

// The report exports of the print preview, apart from the window: the report file of the
// report on screen (".vpx", the report engine's prepared pages) and the Excel workbooks
// (".xlsx") built from the Excel templates with the rows of the all-sections print view.
// The preview owns one exporter and hands it what it needs: its print list, the project,
// the view, the engine's save of the prepared pages and the way to show an entry.
//
// Every file is written through the safe writer: a temporary beside the target, renamed
// over it when whole, so a failed export leaves the previous file as it was. The working
// copies of the templates live in the private temporary folder.

#include "unExcelReportBuilder.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QVariant>

#include <functional>

class ICorvexDataView;
class TObject;
class TQsAllPrintDataView;
class TQsProject;

// One entry of the print list: "【category】name" and its check mark.
struct TExportListEntry
{
    QString Entry;
    bool Checked = false;
};

enum TExportOption { ExportShown = 0, ExportChecked = 1, ExportAll = 2 };

class TReportExporter
{
public:
    TReportExporter();
    ~TReportExporter();

    TQsProject *Project = nullptr;
    TQsAllPrintDataView *View = nullptr; // bound to the project by the owner
    // The template database file; empty: 系统数据/ReportFormsExcelData.FDB.
    QString TemplateDatabase;
    // Saves the prepared pages of the report on screen to File; false with the reason.
    std::function<bool(const QString &File, QString *Error)> SavePreparedReport;
    // Makes an entry of the print list the selected one (it is shown).
    std::function<void(int Index)> SelectEntry;
    // The name of the report on screen, as the print data module holds it.
    std::function<QString()> CurrentReportName;

    // Folder + Name + Extension. True when the file was written.
    bool ExportReportFile(const QString &Folder, const QString &Name, const QString &Extension, bool AutoOverwrite);
    // Option 0: the report on screen into Folder + Name + ".xlsx"; 1 and 2: the checked or
    // all entries, into that one workbook (bit 1) or each into Folder + its display name +
    // ".xlsx". True when at least one report was written.
    bool ExportExcelByTemplates(const QList<TExportListEntry> &Entries, int Option, const QString &Folder,
                                const QString &Name, bool AutoOverwrite, int Bits);

    // The builder's callbacks.
    void GetTemplateFieldValue(const QString &FieldName, QVariant &Value, int Column, TObject *Row);
    bool IsDataRow(ICorvexDataView *View, int RowIndex);

    TExcelReportBuilder &Builder() { return FBuilder; }
    // The file names an export writes (the wizard's list shows them).
    static QString WorkbookExtension() { return QStringLiteral(".xlsx"); }

private:
    // Prepares the view for report R; answers the landscape flag.
    bool PrepareView(const QString &Report);
    bool ConfirmOverwrite(const QString &File, bool AutoOverwrite) const;

    TExcelReportBuilder FBuilder;
    QHash<QString, QString> FUpperNames; // a template field's name -> as compared
    QString FLastSubName;
    int FLineCounter = 0;
};
