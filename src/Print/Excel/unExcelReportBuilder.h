#pragma once

// Walks the rows of a data view and writes the bands of an Excel template report: the
// title, the data rows (grouped by the template's group keys, with group heads and level
// footers), the summary; then the page setup and the save.

#include "unExcelReport.h"

#include <QHash>
#include <QVariant>

#include <functional>
#include <vector>

class ICorvexDataView;
class IPropAccess;
class TObject;

// FieldName is the bare field name; Value holds what was found so far and may be changed;
// Column is the output column of the placeholder (-1 when not asked for, -2 when the row
// has no property of that name while groups are compared); Row is the row object (null
// for "SysDate").
using TExcelFieldValueEvent = std::function<void(const QString &FieldName, QVariant &Value, int Column, TObject *Row)>;
// False skips the Data band of the row in a grouped report.
using TExcelDataRowEvent = std::function<bool(ICorvexDataView *View, int RowIndex)>;

class TExcelReportBuilder
{
public:
    TExcelReportBuilder();
    ~TExcelReportBuilder();

    TExcelFieldValueEvent OnFieldValue;
    TExcelDataRowEvent OnDataRow;

    void ResetResult() { FReport.ResetResult(); }
    void ReleaseBooks() { FReport.ReleaseBooks(); }
    void SetFirstSheetNumber(int N) { FReport.SetFirstSheetNumber(N); }
    void SetSectionCount(int N) { FReport.SetSectionCount(N); }
    void SetSheetName(const QString &Name) { FReport.SetSheetName(Name); }

    // Builds one report from the template file into ResultFile. Raises EQsError on a
    // template that cannot be read, a bad footer marker or a result that cannot be saved;
    // the progress window is gone in every case.
    void Build(ICorvexDataView *View, const QString &TemplateFile, bool Landscape, int Bits, const QString &ResultFile);

    TExcelReport &Report() { return FReport; }

    // "[!Name_CGM1" -> "Name": the name handed to the value callback.
    static QString BareFieldName(const QString &Placeholder);

private:
    void EmitBand(const QString &Band, bool Level = false);
    void EmitGroupedRows();
    int CompareGroupValues();
    TObject *CurrentRow() const;
    // A placeholder's field name without "[!" and its bare name, worked out once.
    struct TFieldNames
    {
        QString Name;
        QString Bare;
    };
    const TFieldNames &FieldNames(const QString &Placeholder);
    QVariant GetFieldValue(const QString &Placeholder, const TFieldNames &Names);
    // The current row's field access, asked of the row once however many fields it fills.
    const IPropAccess *RowAccess(TObject *Row);
    // The fields of a band in the template's order, with their names.
    struct TBandField
    {
        QString Placeholder;
        TFieldNames Names;
        bool Picture = false;
    };
    const std::vector<TBandField> &BandFields(const QString &Band);

    TExcelReport FReport;
    ICorvexDataView *FView = nullptr;
    int FRow = 0;
    int FChangedLevel = -1;
    int FFooterLevel = 0;
    // Set while the footers after the last row are written.
    bool FLastGroupEnded = false;
    // A group key: its placeholder, names, the level its change starts (-1 for none, as
    // for a key without a level number) and whether it starts one at all; the value stored.
    struct TGroupKey
    {
        QString Placeholder;
        TFieldNames Names;
        bool Levelled = false;
        int Level = -1;
        QString Stored;
    };
    std::vector<TGroupKey> FGroupKeys;
    QHash<QString, TFieldNames> FFieldNames;
    QHash<QString, std::vector<TBandField>> FBandFields;
    TObject *FAccessRow = nullptr;
    const IPropAccess *FAccess = nullptr;
};
